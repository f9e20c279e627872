// Flat functions over the values of expressions in the solver's solution:
// reading and setting values, violation and undefinedness, the type tests,
// the information text and the causes of the inconsistency core.
#include <bit>
#include <string>

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Operator.h"

namespace tarvek {

namespace {

// MODEL "Cannot use this method. The given expression must be <types>."
// unless the inferred type of the expression is one of the mask.
void checkExpressionType(const BSolver& solver, uint32_t expr, uint8_t mask) {
    // The test is a bit intersection, so one shared bit is enough: with kTypeBoolOrInt both a
    // boolean and an integer expression pass. A type of 0 shares no bit and fails for every mask.
    if ((solver.model().record(expr).type & mask) == 0) {
        throw kernelError(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be ",
                          describeTypeMask(mask), ".");
    }
}

// Computes the value of the expression and refuses an undefined one.
uint64_t definedValue(BSolver& solver, uint32_t expr) {
    // The order matters: the value is computed first, then tested for undefinedness, and its word
    // is read only after that test. The solver is taken non-const because computing works on its
    // solution.
    BSolution& solution = solver.solution();
    solution.computeValue(expr);
    if (solution.isUndefined(expr)) {
        throw kernelError(QZ_ERROR_API, "Expression ", static_cast<int>(expr),
                          " has no valid value (arithmetic or out of bounds exception).");
    }
    // The raw 64-bit word is returned without its type; the caller must have checked the type to
    // know whether it holds an integer or the bits of a double.
    return solution.word(expr);
}

// Looks at the operator and not at the type, so an integer expression that is computed from others
// passes checkExpressionType and is refused here.
void checkDecision(const BSolver& solver, uint32_t expr) {
    if (Operator::get(solver.model().record(expr).op).isDecision == 0) {
        throw KernelError(QZ_ERROR_API, "Only decisions can be set.");
    }
}

// The six type tests share their checks: a closed model, no running search.
template <typename Test>
bool typeTest(const char* function, int line, BSolver* solver, int expr, Test test) {
    // The function name and line come from the caller because __func__ and __LINE__ written here
    // would name this template for all six tests.
    return runEntry(function, line, false, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkExpression(*solver, expr);
        return test(solver->model().record(static_cast<uint32_t>(expr)).type);
    });
}

}  // namespace

extern "C" {

long long qz_expr_get_int_value(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, 0LL, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        // The index is checked while still signed. After the cast below, -1 would be 4294967295,
        // and the later steps use the result to index the model without a check of their own here.
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        // Booleans are read through this function too; there is no separate getter for them here.
        checkExpressionType(*solver, e, kTypeBoolOrInt);
        return static_cast<long long>(definedValue(*solver, e));
    });
}

double qz_expr_get_double_value(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, 0.0, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        checkExpressionType(*solver, e, kTypeDouble);
        // The word holds the bits of the double, so it is reinterpreted and not converted. For 1.5
        // the word is 0x3FF8000000000000; a numeric cast would give about 4.6e18 instead.
        return std::bit_cast<double>(definedValue(*solver, e));
    });
}

bool qz_expr_is_violated(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkExpression(*solver, expr);
        return solver->solution().isViolated(static_cast<uint32_t>(expr));
    });
}

bool qz_expr_is_undefined(BSolver* solver, int expr) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        // Computes first, as definedValue does, but hands the undefined state back as the answer
        // where definedValue throws. A caller can therefore ask here before reading a value.
        solver->solution().computeValue(e);
        return solver->solution().isUndefined(e);
    });
}

void qz_expr_set_int_value(BSolver* solver, int expr, long long value) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // Setting needs a stopped solver, whereas the getters also accept a paused one.
        checkStateStopped(*solver);
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        // The type is tested before the decision rule, so a double expression that is not a
        // decision gets the type message and not "Only decisions can be set."
        checkExpressionType(*solver, e, kTypeBoolOrInt);
        checkDecision(*solver, e);
        solver->solution().setIntValue(e, value);
    });
}

void qz_expr_set_double_value(BSolver* solver, int expr, double value) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        checkExpression(*solver, expr);
        const uint32_t e = static_cast<uint32_t>(expr);
        // Integer decisions are refused here and not converted; they have to go through
        // qz_expr_set_int_value.
        checkExpressionType(*solver, e, kTypeDouble);
        checkDecision(*solver, e);
        solver->solution().setDoubleValue(e, value);
    });
}

int qz_expr_info(BSolver* solver, int expr, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkExpression(*solver, expr);
        // The text is taken from the model and no value is computed first, so an undefined
        // expression is not refused here.
        return copyStringToBuffer(solver->model().expressionInfo(static_cast<uint32_t>(expr)), buffer, size);
    });
}

bool qz_expr_is_array(BSolver* solver, int expr) {
    // The type tests compare for equality where checkExpressionType intersects bits, so a type
    // must match exactly.
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeArray; });
}

bool qz_expr_is_collection(BSolver* solver, int expr) {
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeCollection; });
}

bool qz_expr_is_function(BSolver* solver, int expr) {
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeFunction; });
}

bool qz_expr_is_bool(BSolver* solver, int expr) {
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeBool; });
}

bool qz_expr_is_int(BSolver* solver, int expr) {
    // A boolean counts as an integer, so a boolean expression answers true both here and in
    // qz_expr_is_bool. This matches qz_expr_get_int_value, which accepts the same two types.
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeInt || t == kTypeBool; });
}

bool qz_expr_is_double(BSolver* solver, int expr) {
    // False for integer expressions, in line with qz_expr_get_double_value, which refuses them.
    return typeTest(__func__, __LINE__, solver, expr, [](uint8_t t) { return t == kTypeDouble; });
}

int qz_nb_causes(BSolver* solver) {
    return runEntry(__func__, __LINE__, 0, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        // This count is the bound that qz_cause checks its position against.
        return static_cast<int>(solver->inconsistency().causeCount());
    });
}

int qz_cause(BSolver* solver, int position) {
    return runEntry(__func__, __LINE__, 0, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        const BInconsistency& core = solver->inconsistency();
        // The signed position is checked before it is cast to unsigned. With no causes in the
        // core, no position is valid.
        checkIndex("Cause", position, core.causeCount());
        return static_cast<int>(core.cause(static_cast<uint32_t>(position)));
    });
}

int qz_inconsistency_to_string(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return copyStringToBuffer(solver->inconsistency().toString(), buffer, size);
    });
}

}  // extern "C"

}  // namespace tarvek
