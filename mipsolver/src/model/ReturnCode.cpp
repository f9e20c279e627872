/*
 * Maps a numeric return code to its symbolic name and to a sentence for the user. Both texts sit
 * side by side in one constant table whose position is the code itself, so a lookup is a range
 * check followed by an array access. The two public functions share one lookup helper and differ
 * only in the field they hand out. The strings are literals with static lifetime, so a caller may
 * keep the pointer but must not free it. A code without a text gives a null pointer, which a
 * caller has to test before printing.
 */
#include "model/ReturnCode.h"

#include <iterator>

namespace mipsolver {
namespace {

// One table row. Both pointers are null together for a code that is not assigned, so a null name
// means a null description too; a new entry should keep that pairing, because the two lookups are
// expected to agree on which codes exist.
struct CodeText {
    // Spelled exactly like the enumerator, so that a log line can be matched with the constant in
    // the source.
    const char* name;
    const char* description;
};

// Indexed by code; the unassigned codes 5 and 6 have no entry.
constexpr CodeText kCodes[] = {
    {"VnlRetOk", "This value is returned from MipSolver API function calls when no errors occurred."},
    {"VnlRetNoSol",
     "A function was called which required a solution to be present in the MipSolver model, but no solution "
     "exists."},
    {"VnlRetSpace",
     "MipSolver requested a block of memory from the system, which were not allocated. Please check available "
     "memory ressources on your machine."},
    {"VnlRetSpaceLeak",
     "MipSolver has detected that some allocated memory was not freed. Please check you have freed all allocated "
     "memory. If the error persist please contact support. since the error could be a internal bug. "},
    {"VnlRetNumerical",
     "Numerical issues occured during the optimization phase. This can be caused by a badly scaled model i.e., "
     "very large and (or) very small coefficeients in the input data. Please check this is not the case and report "
     "this problem instance to support."},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"VnlRetNoFile", "MipSolver could not find the specified file, please check the path."},
    {"VnlRetExtFile", "Unsupported file extension, please consult the manual."},
    {"VnlRetOpenFile", "MipSolver could not open the specified file, please check read permissions."},
    {"VnlRetReadLpFile",
     "The read module could not read the specified LP file, either it has invalid LP structure or the file does "
     "not have read permissions."},
    {"VnlRetReadMpsFile",
     "The read module could not read the specified MPS file, either it has invalid MPS structure or the file does "
     "not have read permissions."},
    {"VnlRetReadNetFile",
     "The read module could not read the specified NET file, either it has invalid NET structure or the file does "
     "not have read permissions."},
    {"VnlRetReadSolFile",
     "The read module could not read the specified SOL file, either it has invalid SOL structure or the file does "
     "not have read permissions."},
    {"VnlRetWriteLpFile", "The write module could not write the specified LP file, please check write permissions."},
    {"VnlRetWriteMpsFile",
     "The write module could not write the specified MPS file, please check write permissions."},
    {"VnlRetWriteNetFile",
     "The write module could not write the specified NET file, please check write permissions."},
    {"VnlRetWriteSolFile",
     "The write module could not write the specified SOL file, please check write permissions."},
    {"VnlRetGzip", "MipSolver could not compress or decompress a file, please contact support."},
    {"VnlRetArrayLength", "In a MipSolver API call a array length was not long enough."},
    {"VnlRetIndexLarge",
     "In a MipSolver API call an index exceeded the maximum allowed value i.e., i larger than numcon or j larger "
     "than numvar."},
    {"VnlRetIndexSmall",
     "In a MipSolver API call an index was less than the minimum allowed value i.e., i less than zero or j less "
     "than zero."},
    {"VnlRetIndexDup",
     "In a MipSolver API call an index was entered more than once, when only allowed to be entered one time."},
    {"VnlRetNameDup", "In a MipSolver API call a item was given a name already taken."},
    {"VnlRetFromToWrong", "MipSolver found a argument from larger than corresponding to."},
    {"VnlRetBeginWrong", "MipSolver found wrong begin argument."},
    {"VnlRetNullPtr", "MipSolver found a null pointer in input data."},
    {"VnlRetNan", "A not a number (NAN) was detected in input data."},
    {"VnlRetBasisSingular",
     "MipSolver reported a basis to be singular in a call where it is expected to be a non-singular basis "
     "provided by the user."},
    {"VnlRetNotNet",
     "The read problem is not presented in a pure network form i.e., with only two nz in each variable with a "
     "value of one and minus one."},
    {"VnlRetTimeLimit",
     "The maximum time limit imposed by the user was reached and the optimizer was stopped prematurely."},
    {"VnlRetObjLimit",
     "The objective limit imposed by the user was reached and the optimizer was stopped prematurely."},
    {"VnlRetUserTerm", "MipSolver optimizer was stopped by request from user."},
    {"VnlRetPosBug",
     "Some internal sanity check in MipSolver failed and indicates a bug in MipSolver, please contact support."},
    {"VnlRetUtf8Conversion",
     "MipSolver has detected a error in converting unicode in UTF format. The file or string is not valid UTF8."},
    {"VnlRetSimIterLimit",
     "MipSolver optimizer stopped by maximum iteration limit in the simplex optimizer and the optimizer was "
     "stopped prematurely."},
    {"VnlRetBasisSolvesNotInitialized",
     "The basis could not be initialized for solves. Could be caused by no solution present."},
    {"VnlRetWrongBasisHead",
     "A incorrect index in basis head was found. Could be caused by incorrect use of solve with basis functions "
     "i.e., missing initialization of basis head."},
    {"VnlRetMaxNodes",
     "MipSolver optimizer stopped by maximum processed nodes limit in the mixed integer optimizer."},
    {"VnlRetUnSupport", "MipSolver optimizer detected an unsupported feature."},
    {"VnlRetUnkError", "MipSolver optimizer detected an unspecified error."},
    {"VnlRetMipGap", "MipSolver mixed integer optimizer stopped on gap limit."},
    {"VnlRetMipMaxNumSol",
     "MipSolver mixed integer optimizer stopped on on user specified limit of found integer solutions."},
    {"VnlRetBoundError",
     "An error in specified bound data for either constraints (and) or variables were detected."},
    {"VnlRetHTTP400", "HTTP transfer code. The request was not in the expected format."},
    {"VnlRetHTTP401",
     "HTTP transfer code. You are not authenticated. Ensure that the authorization request header is present."},
    {"VnlRetHTTP403", "HTTP transfer code. You are not authorized to access the given resource."},
    {"VnlRetHTTP404", "HTTP transfer code. The resource with the specified identifier cannot be found."},
    {"VnlRetHTTPUnkown",
     "HTTP transfer code. Failed to unkown HTTP error, please check the log for the exact cause."},
    {"VnlRetHTTPTimeout", "HTTP transfer timed out. Please check the log for the exact cause."},
    {"VnlRetCloudNoAgents", "There is no agents available for the given job or task."},
    {"VnlRetInterrupted",
     "MipSolver optimizer was interrupted, primarily used internally when a thread is told to stop gracefully."},
    {"VnlRetUserError", "MipSolver detected an user error. Please check the log output for further details."},
    {"VnlRetUserMisplacedCallback",
     "MipSolver detected an user callback in a place not allowed. Please check the log output for further "
     "details."},
};
// Ties the table to the enumeration: the highest code must be the last index. Adding a code at the
// end without a text, or dropping one of the null placeholders, stops the build here. The check
// sees only the count, so two entries in swapped order would still compile and give wrong texts;
// insert a new entry at the position of its value.
static_assert(std::size(kCodes) == VnlRetUserMisplacedCallback + 1);

// Turns a code into its table row, or null when the code lies outside the table. Codes 5 and 6 are
// inside it, so they yield a valid row whose fields are null; callers reach the same null result
// by either way.
const CodeText* find(int32_t code) {
    // The size is cast to a signed type so that both comparisons are signed. A negative code is
    // caught by the first test, before it could be used as an index, and the first code past the
    // end by the second.
    if (code < 0 || code >= static_cast<int32_t>(std::size(kCodes))) return nullptr;
    return &kCodes[code];
}

}  // namespace

// Gives the symbolic name, for example VnlRetNoFile for code 7, which is the eighth row because
// counting starts at 0 and the two placeholders take part in it. The result is null for -1, for 5
// and for any code past the last row.
const char* VnlRetName(int32_t code) {
    const CodeText* text = find(code);
    // The row is tested before its field is read, since an out-of-range code has no row at all.
    return text ? text->name : nullptr;
}

// Gives the long text under the same rules as the name: a static string, or null for an unknown or
// unassigned code. Streaming that null as a C string would be undefined, so test it first.
const char* VnlRetDescription(int32_t code) {
    const CodeText* text = find(code);
    return text ? text->description : nullptr;
}

}  // namespace mipsolver
