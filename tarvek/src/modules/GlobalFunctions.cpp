/*
 * Implements the functions that program code can call without a module name: string work, files
 * and console, maps, errors and solver access. A handler receives its own function object, the
 * argument array and the argument count. Apart from map and the print pair, which take any number
 * of arguments, handlers check the count before they read args, then the kinds, and then hand the
 * work to the string, map, stream or solver object. Failed checks leave by exception, so code
 * after a check may rely on it. The function object leads to the runtime, and through it to the
 * io, charset and qz modules. registerGlobalFunctions binds the table of handlers first and the
 * expression builders after it.
 */
#include "modules/GlobalFunctions.h"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/QzpWords.h"
#include "modeler/VMap.h"
#include "modeler/VNode.h"
#include "modeler/VQzVector.h"
#include "modeler/VTarvek.h"
#include "modules/CharsetModule.h"
#include "modules/ExpressionBuilders.h"
#include "modules/IOModule.h"
#include "modules/MapModule.h"
#include "modules/NativeBinding.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

using native_detail::throwArgumentCount;
using native_detail::throwArgumentKind;
using native_detail::throwTooManyArguments;

// ---- The handlers' own checks ----

void exactly(const VNativeFunction& f, uint32_t expected, uint32_t n) {
    if (n != expected) throwArgumentCount(f, expected, n);
}

// Both limits are inclusive. With least = 0 the first test can't be true, since n is unsigned, so
// only the upper limit counts.
void between(const VNativeFunction& f, uint32_t least, uint32_t most, uint32_t n) {
    if (n < least) {
        throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' takes at least ", least,
                          " argument(s) but ", n, " were provided.");
    }
    if (n > most) throwTooManyArguments(f, most, n);
}

ModuleRegistry& runtimeOf(const VNativeFunction& f) { return f.runtime(); }

// The kind test must come before the cast: as<VString>() is reached only for a value of the
// runtime's string type. The index i is zero-based and is used for the error text too. The other
// argument helpers follow the same pattern.
VString* stringArg(const VNativeFunction& f, const Value* args, uint32_t i) {
    if (!args[i].hasType(runtimeOf(f).stringType())) throwArgumentKind(f, args[i], "'string'", i);
    return args[i].as<VString>();
}

int64_t intArg(const VNativeFunction& f, const Value* args, uint32_t i) {
    if (!args[i].isInt()) throwArgumentKind(f, args[i], "'int'", i);
    return args[i].i;
}

VMap* mapArg(const VNativeFunction& f, const Value* args, uint32_t i) {
    if (!args[i].hasType(runtimeOf(f).mapType())) throwArgumentKind(f, args[i], "'map'", i);
    return args[i].as<VMap>();
}

// The expression type belongs to the qz module, not to the runtime's basic types, so the test goes
// through qzModule().
VNode* nodeArg(const VNativeFunction& f, const Value* args, uint32_t i) {
    if (!args[i].hasType(qzModule(runtimeOf(f)).nodeType())) throwArgumentKind(f, args[i], "'qzexpression'", i);
    return args[i].as<VNode>();
}

// For the stream functions, which name the expected argument in words. Being noreturn, it can
// close a branch or guard a cast with no return after it. The index is printed as it is, so the
// first argument appears as "argument #0".
[[noreturn]] void throwStreamKind(const VNativeFunction& f, const Value& v, const char* expected, uint32_t i) {
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' cannot handle argument of type '",
                      v.typeName(), "'. ", expected, " for argument #", i, ".");
}

IOModule& io(const VNativeFunction& f) { return *runtimeOf(f).io(); }

// The reader of argument 0, or the io module's own standard input without one.
VStreamReader* readerArg(const VNativeFunction& f, const Value* args, uint32_t n) {
    // This is the only count check of the read functions: readInt() with n = 0 reads standard
    // input, readInt(r) with n = 1 reads r, and n = 2 throws.
    between(f, 0, 1, n);
    if (n == 0) return io(f).standardInput();
    if (!args[0].hasType(io(f).readerType())) throwStreamKind(f, args[0], "A stream reader is expected", 0);
    return args[0].as<VStreamReader>();
}

QzModule& qz(const VNativeFunction& f) { return qzModule(runtimeOf(f)); }

// ---- String functions ----

Value split(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 2, n);
    // The string is fetched in a statement of its own so that argument 0 is checked before
    // argument 1. If both have the wrong kind, the error names argument 0. The other handlers with
    // several strings keep this order too.
    VString* s = stringArg(f, args, 0);
    return Value::object(s->split(*stringArg(f, args, 1)));
}

Value toStringFunction(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(args[0].toString(runtimeOf(f)));
}

Value toInt(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    VString* s = stringArg(f, args, 0);
    // The text is passed as a begin and end pair; which texts are accepted is decided by
    // stringToInt alone.
    return Value::integer(stringToInt(s->begin(), s->end()));
}

Value toDouble(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    VString* s = stringArg(f, args, 0);
    return Value::real(stringToDouble(s->begin(), s->end()));
}

Value trim(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(stringArg(f, args, 0)->trim());
}

Value length(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::integer(stringArg(f, args, 0)->length());
}

Value substring(VNativeFunction& f, Value* args, uint32_t n) {
    between(f, 2, 3, n);
    VString* s = stringArg(f, args, 0);
    int64_t start = intArg(f, args, 1);
    // The two-argument form has its own call, because args[2] may not be read when n is 2.
    if (n == 2) return Value::object(s->substring(start));
    return Value::object(s->substring(start, intArg(f, args, 2)));
}

Value startsWith(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 2, n);
    VString* s = stringArg(f, args, 0);
    return Value::boolean(s->startsWith(*stringArg(f, args, 1)));
}

Value endsWith(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 2, n);
    VString* s = stringArg(f, args, 0);
    return Value::boolean(s->endsWith(*stringArg(f, args, 1)));
}

Value lowerCase(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(stringArg(f, args, 0)->toLowerCase());
}

Value upperCase(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(stringArg(f, args, 0)->toUpperCase());
}

Value replace(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 3, n);
    VString* s = stringArg(f, args, 0);
    VString* search = stringArg(f, args, 1);
    return Value::object(s->replace(*search, *stringArg(f, args, 2)));
}

// ---- Files and console ----

Value openRead(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    VString* name = stringArg(f, args, 0);
    // Each opened file gets a new decoder from the default charset, so readers share no decoding
    // state. The name has been checked by now, so a wrong argument creates no decoder.
    return Value::object(io(f).openRead(name, runtimeOf(f).charset()->defaultCharset()->newDecoder()));
}

// One body for openWrite and openAppend, which differ only in the mode letter, 'w' or 'a'.
template <char kMode>
Value openWriter(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    VString* name = stringArg(f, args, 0);
    // Makes a zero-terminated one-letter string from the template parameter. The array is local,
    // so the pointer is valid only until this handler returns.
    constexpr char mode[2] = {kMode, 0};
    return Value::object(io(f).openWriter(name, mode, runtimeOf(f).charset()->defaultCharset()->newEncoder()));
}

Value eof(VNativeFunction& f, Value* args, uint32_t n) {
    // Demands the argument that readerArg would treat as optional, so eof() without a reader is an
    // error and doesn't fall back to standard input.
    exactly(f, 1, n);
    return Value::boolean(readerArg(f, args, n)->eof());
}

// Accepts both stream kinds, so it tests the types itself instead of using readerArg, and has no
// default stream.
Value close(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    if (args[0].hasType(io(f).readerType())) {
        args[0].as<VStreamReader>()->close();
    } else if (args[0].hasType(io(f).writerType())) {
        args[0].as<VStreamWriter>()->close();
    } else {
        throwStreamKind(f, args[0], "A stream reader or a file writer is expected", 0);
    }
    return Value();
}

Value readInt(VNativeFunction& f, Value* args, uint32_t n) {
    return Value::integer(readerArg(f, args, n)->readInt());
}

Value readDouble(VNativeFunction& f, Value* args, uint32_t n) {
    return Value::real(readerArg(f, args, n)->readDouble());
}

Value readString(VNativeFunction& f, Value* args, uint32_t n) {
    return Value::object(readerArg(f, args, n)->readString());
}

Value readln(VNativeFunction& f, Value* args, uint32_t n) { return Value::object(readerArg(f, args, n)->readln()); }

// print (kLine false) or println: to the file-writer given first, else to the
// io module's own standard output.
template <bool kLine>
Value printValues(VNativeFunction& f, Value* args, uint32_t n) {
    VStreamWriter* target = io(f).standardOutput();
    // Only the first argument can select the target; a writer further back is passed on as a value
    // to print. For print(w, "a", 1), n goes from 3 to 2 and args then starts at "a". println(w)
    // leaves n = 0. Only the local pointer and count move, the caller's array stays as it is.
    if (n > 0 && args[0].hasType(io(f).writerType())) {
        target = args[0].as<VStreamWriter>();
        ++args;
        --n;
    }
    if (kLine) {
        target->println(args, n);
    } else {
        target->print(args, n);
    }
    return Value();
}

// ---- Maps ----

Value map(VNativeFunction& f, Value* args, uint32_t n) { return Value::object(runtimeOf(f).map().map(args, n)); }

Value add(VNativeFunction& f, Value* args, uint32_t n) {
    // Equal limits still give two different errors: one argument reports "at least 2", three
    // report too many.
    between(f, 2, 2, n);
    mapArg(f, args, 0)->add(args[1]);
    return Value();
}

// Maps and solver collections are counted at once and give an int. They are tested before
// isReference(), so that only the remaining references reach the expression builder, which checks
// its operand itself and yields a value for the model. Other values, such as plain numbers, throw.
// This double role is why "count" is bound here and not among the global builders.
Value count(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    const Value& x = args[0];
    if (x.hasType(runtimeOf(f).mapType())) return Value::integer(x.as<VMap>()->count());
    if (x.hasType(qz(f).collectionType())) return Value::integer(x.as<VSolverCollection>()->count());
    if (x.isReference()) return buildExpression(QZ_OP_COUNT, f, args, n);
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(),
                      "' can only handle argument of type map or qzexpression");
}

Value keys(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(mapArg(f, args, 0)->keys());
}

Value values(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return Value::object(mapArg(f, args, 0)->values());
}

// Never returns normally. The given text becomes the whole message, with no function name added; a
// non-string argument raises the usual kind error instead.
Value error(VNativeFunction& f, Value* args, uint32_t n) {
    between(f, 0, 1, n);
    if (n == 0) throw KernelError(QZ_ERROR_MODELER, "(error)");
    throw KernelError(QZ_ERROR_MODELER, std::string(stringArg(f, args, 0)->view()));
}

// ---- The solver ----

Value setValue(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 2, n);
    // The value is not checked here; the node decides whether it accepts it.
    nodeArg(f, args, 0)->setValue(args[1]);
    return Value();
}

Value getValue(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 1, n);
    return nodeArg(f, args, 0)->getValue();
}

Value setObjectiveBound(VNativeFunction& f, Value* args, uint32_t n) {
    exactly(f, 2, n);
    int64_t objective = intArg(f, args, 0);
    if (!args[1].isNumber()) throwArgumentKind(f, args[1], "'int' or 'double'", 1);
    // The range is tested on the 64-bit value before the cast. Otherwise 4294967296 would be
    // narrowed to 0 and the bound would go to objective 0. Negative values within 32 bits pass
    // this test.
    if (objective < INT32_MIN || objective > INT32_MAX) native_detail::throwArgumentOutOfBounds(0);
    qz(f).tarvek().getParam()->setObjectiveBound(static_cast<int32_t>(objective), args[1]);
    return Value();
}

Value getSolutionStatus(VNativeFunction& f, Value*, uint32_t n) {
    exactly(f, 0, n);
    BSolver* solver = qz(f).tarvek().solver();
    // The solver state is checked before the status is read; keep this order.
    qz_check_paused_or_stopped(solver);
    return Value::integer(qz_get_solution_status(solver));
}

Value computeInconsistency(VNativeFunction& f, Value*, uint32_t n) {
    exactly(f, 0, n);
    return Value::object(qz(f).tarvek().computeInconsistency());
}

// Pairs the name visible to programs with its handler.
struct GlobalEntry {
    const char* name;
    RawNativeFunction function;
};

// The handlers with their own checks, in registration order; the expression
// builders follow.
constexpr GlobalEntry kHandlers[] = {
    {"split", &split},
    {"toString", &toStringFunction},
    {"toInt", &toInt},
    {"toDouble", &toDouble},
    {"trim", &trim},
    {"length", &length},
    {"substring", &substring},
    {"startsWith", &startsWith},
    {"endsWith", &endsWith},
    {"lowerCase", &lowerCase},
    {"upperCase", &upperCase},
    {"replace", &replace},
    {"openRead", &openRead},
    {"openWrite", &openWriter<'w'>},
    {"openAppend", &openWriter<'a'>},
    {"eof", &eof},
    {"close", &close},
    {"readInt", &readInt},
    {"readDouble", &readDouble},
    {"readString", &readString},
    {"readln", &readln},
    {"print", &printValues<false>},
    {"println", &printValues<true>},
    {"map", &map},
    {"add", &add},
    {"count", &count},
    {"keys", &keys},
    {"values", &values},
    {"error", &error},
    {"setValue", &setValue},
    {"getValue", &getValue},
    {"setObjectiveBound", &setObjectiveBound},
    {"getSolutionStatus", &getSolutionStatus},
    {"computeInconsistency", &computeInconsistency},
};

// A new handler needs this number raised, and its name added at the same position in
// kGlobalFunctionNames.
static_assert(std::size(kHandlers) == 34);

}  // namespace

void registerGlobalFunctions(VModule& module) {
    // 34 handlers and 43 builders give the 77 names. Only the totals are compared, so a wrong
    // order or a misspelt name still compiles.
    static_assert(std::size(kHandlers) + 43 == kGlobalFunctionNames.size());
    NativeTableBuilder builder(module);
    // The same builder is used for both groups, so the expression builders are bound to the same
    // module, right after the handlers.
    for (const GlobalEntry& entry : kHandlers) builder.function(entry.name, entry.function);
    registerGlobalBuilders(builder);
}

}  // namespace tarvek::qzp
