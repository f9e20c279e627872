#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/ReturnCode.h"

namespace mipsolver {

class EnvBase;

// One site that an error passed through on its way out.
struct ExcTraceRecord {
    // Built from (file, function, line), in that order.
    ExcTraceRecord(const char* file, const char* function, int32_t line);

    // Writes the record as three error lines of the environment's log.
    void Print(EnvBase& env) const;

    std::string function;
    std::string file;
    int32_t line;
};

// The trace of an error: the creating site's record first, then one record per
// routine the error passed through, innermost first. Lives on the ordinary heap.
class ExcVnlData {
public:
    ExcVnlData() = default;
    // A trace holding one record.
    ExcVnlData(const char* file, const char* function, int32_t line);

    // Appends a record built from the three values.
    void Add(const char* file, const char* function, int32_t line);

    const std::vector<ExcTraceRecord>& Records() const { return records_; }
    size_t Size() const { return records_.size(); }

private:
    std::vector<ExcTraceRecord> records_;
};

// The error of the LP/MIP solver: a return code and a trace shared by every
// copy of the error, so that a record appended through any copy is seen by all.
class Exc : public std::exception {
public:
    // An error with the code and no trace.
    explicit Exc(int32_t code) noexcept : code(code) {}

    // An error with the code and the given trace attached.
    Exc(int32_t code, ExcVnlData trace);

    // An error with the code and a fresh trace of one empty record, as every
    // creating site of the solver makes it.
    static Exc WithTrace(int32_t code);

    // Appends one record, unless the trace was stopped or the error has none.
    // When appending fails, stops the trace and throws a copy of the error in
    // place of the failure.
    void AddTrace(const char* file, const char* function, int32_t line);

    // The trace, or null when the error has none.
    const ExcVnlData* GetTraceRecords() const { return trace_.get(); }

    // Throws a copy: same code, same flag, same shared trace.
    [[noreturn]] void RethrowCopy() const;

    // The name of the return code.
    const char* what() const noexcept override;

    // Set once appending a record failed; later sites add nothing.
    bool traceStopped = false;
    int32_t code;
    // The errno of a file operation that failed, 0 for any other error.
    int32_t systemError = 0;

private:
    std::shared_ptr<ExcVnlData> trace_;
};

// Records in the error's trace; 0 for a null error or one without a trace.
size_t TraceRecordCount(const Exc* error);

// Throws an error with the code and a trace of one empty record.
[[noreturn]] void ThrowExc(int32_t code);

// ThrowExc for a file operation that failed with the errno.
[[noreturn]] void ThrowFileExc(int32_t code, int32_t systemError);

// Throws the internal error (VnlRetPosBug) with a trace of one empty record.
[[noreturn]] void ThrowInternalError();

// The solver's own assertion: a failed check raises the internal error.
#define MIP_CHECK(condition)                                      \
    do {                                                          \
        if (!(condition)) ::mipsolver::ThrowInternalError();      \
    } while (0)

// Applies the error convention of every solver routine that can fail to the
// exception being handled, from inside a catch-all handler: running out of
// memory becomes a new error VnlRetSpace, an error passing through gains one
// trace record and goes on unchanged, anything else becomes a new error
// VnlRetPosBug.
[[noreturn]] void RaiseGuarded();

// Runs body under the error convention (RaiseGuarded).
template <class Body>
decltype(auto) Guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        RaiseGuarded();
    }
}

// What the facade hands the core instead of an Exc: the return code alone.
class MipSolverException : public std::exception {
public:
    explicit MipSolverException(const Exc& error) noexcept : code_(error.code), systemError_(error.systemError) {}
    int32_t GetCode() const { return code_; }
    // The errno of a file operation that failed, 0 for any other error.
    int32_t GetSystemError() const { return systemError_; }
    const char* what() const noexcept override;

private:
    int32_t code_;
    int32_t systemError_;
};

}  // namespace mipsolver
