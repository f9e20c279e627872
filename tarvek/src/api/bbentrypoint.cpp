// The black-box flat interface: each function checks the handle, then the
// state, then its other arguments, and runs inside the frame of EntryFrame.h
// with the black-box exception callback. Reports name this file and the
// function as "tarvekblackbox::" + its name.
#include <cmath>
#include <limits>
#include <string>

#include "api/EntryFrame.h"
#include "api/Version.h"
#include "api/qzbbapi.h"
#include "blackbox/BBExternalBuffer.h"
#include "blackbox/BBModel.h"
#include "blackbox/BBOperator.h"
#include "blackbox/BBSolver.h"
#include "blackbox/BlackBoxSolver.h"

namespace tarvekblackbox {

namespace {

// The two interfaces share their codes and state values, so the frame's
// checks serve both.
template <typename A, typename B>
constexpr bool sameValue(A a, B b) {
    // Goes through int because the two arguments have different enum types, which have no common
    // type to compare in directly.
    return static_cast<int>(a) == static_cast<int>(b);
}
// Reporting casts a plain int code to QzBBErrorCode, and that cast keeps its meaning just as long
// as these pairs are equal. A code changed on one side stops the build here.
static_assert(sameValue(QZBB_ERROR_API, tarvek::QZ_ERROR_API) && sameValue(QZBB_ERROR_MODEL, tarvek::QZ_ERROR_MODEL) &&
              sameValue(QZBB_ERROR_SOLVER, tarvek::QZ_ERROR_SOLVER) &&
              sameValue(QZBB_ERROR_INTERNAL, tarvek::QZ_ERROR_INTERNAL));
// The state function below turns a black-box state into a tarvek::QzState with a bare cast, so
// these four values have to match as well.
static_assert(sameValue(QZBB_STATE_MODELING, tarvek::QZ_STATE_MODELING) &&
              sameValue(QZBB_STATE_RUNNING, tarvek::QZ_STATE_RUNNING) &&
              sameValue(QZBB_STATE_PAUSED, tarvek::QZ_STATE_PAUSED) &&
              sameValue(QZBB_STATE_STOPPED, tarvek::QZ_STATE_STOPPED));

// Fixed text handed to the callback as the file name, so a report doesn't depend on the path the
// compiler was given.
constexpr const char* kFile = "src/api/bbentrypoint.cpp";

// The process-wide black-box exception callback pair, both null at start.
struct CallbackPair {
    QzBBExceptionCallback callback = nullptr;
    void* userData = nullptr;
};

// Returns a reference to a function-local static, so the setter and the reporter share one pair.
// It is initialised on first use, which avoids any dependence on static initialisation order.
CallbackPair& callbackPair() {
    static CallbackPair pair;
    return pair;
}

// Policy type given to the shared frame as a template argument. The frame supplies code, message,
// function and line; this type adds the file, the qualified name and the user data.
struct BlackboxReporter {
    static void report(int code, const char* message, const char* function, int line) {
        // Works on a copy, so a callback that installs another callback while it runs doesn't
        // change the pair used for this report.
        const CallbackPair pair = callbackPair();
        // With no callback installed the report is dropped, and the caller has just the function's
        // return value to go by.
        if (pair.callback == nullptr) return;
        // The string is local, so the function pointer passed to the callback is valid only during
        // the call; a callback that keeps the name must copy it.
        const std::string qualified = std::string("tarvekblackbox::") + function;
        pair.callback(static_cast<QzBBErrorCode>(code), message, kFile, qualified.c_str(), line, pair.userData);
    }
};

// Result is deduced from the neutral argument, so its type has to be the return type of the entry
// point: 0LL for long long, or an explicit template argument where nullptr is passed. Callers pass
// __func__ outside their lambda, because inside it the name would be that of the lambda's call
// operator.
template <typename Result, typename Body>
Result entry(const char* function, int line, Result neutral, Body&& body) {
    return tarvek::runEntryWith<BlackboxReporter>(function, line, neutral, std::forward<Body>(body));
}

template <typename Body>
void voidEntry(const char* function, int line, Body&& body) {
    tarvek::runVoidEntryWith<BlackboxReporter>(function, line, std::forward<Body>(body));
}

// The state the checks see. A solve may read STOPPED before it has ended
// (after a stop or an interrupt) while its thread and driver still use the
// solver: until it returns, the checks take it as RUNNING.
tarvek::QzState state(const BBSolver& solver) {
    // isSolving takes precedence over the stored state. If a stop has already set STOPPED but
    // solve has not returned, this still yields RUNNING, so deletion and parameter changes are
    // refused.
    return solver.isSolving() ? tarvek::QZ_STATE_RUNNING : static_cast<tarvek::QzState>(solver.state());
}

void checkSolver(const BBSolver* solver) { tarvek::checkNotNull(solver, "solver"); }

// The valid range depends on the model's current expression count, so an index is checked again on
// each call. Callers cast expr to uint32_t after this check; a negative value cast earlier would
// become a huge index.
void checkExpression(const BBSolver& solver, int expr) {
    tarvek::checkExpression(expr, solver.model().expressionCount());
}

// Zero passes and -1 is refused. The argument name goes into the message, so it should be the name
// the user of the interface knows.
void checkNotNegative(int value, const char* argumentName) {
    if (value < 0) throw blackboxException(QZBB_ERROR_API, "Argument ", argumentName, " must be positive.");
}

// The buffer, not null, and a position within it.
const BBExternalBuffer& checkBuffer(const BBExternalBuffer* buffer, int pos) {
    // The null check has to come first, since the index check below already reads the buffer's
    // size.
    tarvek::checkNotNull(buffer, "buffer");
    tarvek::checkIndex("Pos", pos, buffer->size());
    return *buffer;
}

// The value readers' type check of the expression's operator.
void checkValueType(const BBModel& model, int expr, uint8_t accepted, const char* typeName) {
    // Tests the result mask of the operator, not the type mask of this one expression. One common
    // bit is enough: with BB_BOOLEAN | BB_INTEGER accepted, an operator yielding either of them
    // passes.
    if ((resultType(model.op(static_cast<uint32_t>(expr))) & accepted) == 0) {
        throw blackboxException(QZBB_ERROR_MODEL, "Cannot use this method. The given expression must be ", typeName, ".");
    }
}

// After the value readers' checks of the solution: PS and the record.
uint64_t solutionSlot(const BBSolver& solver, int expr) {
    // Constants never get here, because both readers answer them from the model first. That is why
    // a constant can be read while modeling, whereas other expressions need a paused or stopped
    // solver with a solution.
    tarvek::checkStatePausedOrStopped(state(solver));
    if (!solver.hasSolution()) throw BlackboxException(QZBB_ERROR_API, "The solver has no solution");
    // The slot is 64 raw bits. The caller picks the interpretation: an integer cast for integers
    // and booleans, a bit_cast for doubles.
    return solver.slot(static_cast<uint32_t>(expr));
}

// A double constant read as an integer: truncated toward zero, saturated.
int64_t truncated(double x) {
    // Minus 2^63 is exactly representable as a double and as int64_t, so including it in the
    // comparison loses nothing.
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    // The limit is 2^63, one above the largest int64_t, because that largest value has no exact
    // double. Casting 2^63 or more would be undefined, so 1e19 gives the maximum instead.
    if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int64_t>(x);
}

}  // namespace

extern "C" {

// ---- Exception callback and version ----

void qzbb_set_exception_callback(QzBBExceptionCallback callback, void* userData) {
    CallbackPair& pair = callbackPair();
    pair.callback = callback;
    pair.userData = userData;
}

int qzbb_version(char* buffer, int size) {
    return entry(__func__, __LINE__, -1, [&] { return tarvek::copyStringToBuffer(tarvek::kVersionText, buffer, size); });
}

// ---- Solver lifecycle ----

BBSolver* qzbb_create_solver(void) {
    // The template argument is spelled out because nullptr alone would deduce std::nullptr_t as
    // the result type. The constructor runs inside the frame, so an exception from it is handled
    // there.
    return entry<BBSolver*>(__func__, __LINE__, nullptr, [] { return new BBSolver(); });
}

void qzbb_delete_solver(BBSolver* solver) {
    // A null handle is accepted silently, as with the delete operator, and leads to no report.
    if (solver == nullptr) return;
    voidEntry(__func__, __LINE__, [&] {
        // Uses the adjusted state, so a solver that reads STOPPED while its solve is still
        // returning is not freed under the thread that uses it.
        tarvek::checkNotRunning(state(*solver));
        delete solver;
    });
}

QzBBState qzbb_get_state(BBSolver* solver) {
    return entry(__func__, __LINE__, QZBB_STATE_MODELING, [&] {
        checkSolver(solver);
        // Returns the solver's own state, not the adjusted one. A caller can therefore read
        // STOPPED here while another function still refuses the solver as running.
        return solver->state();
    });
}

void qzbb_close(BBSolver* solver) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        // The model is checked before the solver closes it, so an exception from the check leaves
        // the solver in the modeling state.
        solver->model().check();
        solver->close();
    });
}

bool qzbb_is_closed(BBSolver* solver) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkNotRunning(state(*solver));
        return solver->model().isClosed();
    });
}

void qzbb_solve(BBSolver* solver) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkStateStopped(state(*solver));
        // The optimiser remembers its launch, so a second solve of the same model is refused even
        // though the solver is stopped again.
        if (solver->optimiser()->isLaunched()) {
            throw BlackboxException(QZBB_ERROR_API, "BlackBoxSolver can only be launched one time on a given model.");
        }
        solver->solve();
    });
}

void qzbb_stop(BBSolver* solver) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // There is no state check, because the call is meant to arrive while a solve is running,
        // usually from another thread or from a callback.
        solver->stop();
    });
}

void qzbb_interrupt(BBSolver* solver, const char* message) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // A null message is replaced here, so the solver gets a real string in either case.
        solver->interrupt(message == nullptr ? "Unknown" : message);
    });
}

// ---- Modeling ----

int qzbb_create_int_constant(BBSolver* solver, long long value) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        return static_cast<int>(solver->model().createIntConstant(value));
    });
}

int qzbb_create_double_constant(BBSolver* solver, double value) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        return static_cast<int>(solver->model().createDoubleConstant(value));
    });
}

int qzbb_create_expression(BBSolver* solver, QzBBOperator op) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        // A constant needs a value, which this function has no argument for, so it is refused
        // before the model is touched.
        if (op == QZBB_OP_CONST) {
            throw BlackboxException(QZBB_ERROR_MODEL,
                                    "Cannot create constants with this method. Use 'createConstant' instead.");
        }
        return static_cast<int>(solver->model().createExpression(static_cast<int>(op)));
    });
}

int qzbb_create_native_function(BBSolver* solver, QzBBNativeFunctionPtr function, void* userData) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        // The function pointer is cast to const void* just so that the common null check can take
        // it; the original pointer is what the model gets.
        tarvek::checkNotNull(reinterpret_cast<const void*>(function), "func");
        tarvek::checkModeling(state(*solver));
        // The count is read before creation, so the first function passes with 0 and a second one
        // is refused without changing the model.
        if (solver->model().nativeFunctionCount() != 0) {
            throw BlackboxException(QZBB_ERROR_API, "Only one native function is allowed");
        }
        return static_cast<int>(solver->model().createNativeFunction(function, userData));
    });
}

void qzbb_expr_add_operand(BBSolver* solver, int expr, int operand) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        // Both indices are checked before either is cast and before the model is changed, so a bad
        // operand leaves the expression as it was.
        checkExpression(*solver, expr);
        checkExpression(*solver, operand);
        solver->model().addOperand(static_cast<uint32_t>(expr), static_cast<uint32_t>(operand));
    });
}

void qzbb_add_objective(BBSolver* solver, int expr, QzBBObjectiveDirection direction) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkModeling(state(*solver));
        checkExpression(*solver, expr);
        BBModel& model = solver->model();
        // The objective has to be a call expression. This test precedes the one on the objective
        // count, so a wrong expression is reported as such even when an objective exists.
        if (model.op(static_cast<uint32_t>(expr)) != QZBB_OP_CALL) {
            throw BlackboxException(QZBB_ERROR_API, "The given expression must be of type O_Call");
        }
        if (model.objectiveCount() != 0) throw BlackboxException(QZBB_ERROR_API, "Only one objective is allowed");
        model.addObjective(static_cast<uint32_t>(expr), static_cast<int>(direction));
    });
}

// ---- Parameters ----

void qzbb_set_seed(BBSolver* solver, int seed) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // The setters below need a stopped solver while the getters also accept a paused one, so
        // parameters can be read but not changed during a pause.
        tarvek::checkStateStopped(state(*solver));
        checkNotNegative(seed, "seed");
        solver->setSeed(seed);
    });
}

int qzbb_get_seed(BBSolver* solver) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        return solver->seed();
    });
}

void qzbb_set_time_limit(BBSolver* solver, int seconds) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkStateStopped(state(*solver));
        checkNotNegative(seconds, "limit");
        solver->setTimeLimit(seconds);
    });
}

int qzbb_get_time_limit(BBSolver* solver) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        return solver->timeLimit();
    });
}

void qzbb_set_evaluation_limit(BBSolver* solver, int limit) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkStateStopped(state(*solver));
        checkNotNegative(limit, "limit");
        solver->setEvaluationLimit(limit);
    });
}

int qzbb_get_evaluation_limit(BBSolver* solver) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        return solver->evaluationLimit();
    });
}

void qzbb_set_objective_bound(BBSolver* solver, double bound) {
    voidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        tarvek::checkStateStopped(state(*solver));
        // NaN compares false with every number, so it could never act as a bound. Infinities are
        // let through to the solver.
        if (std::isnan(bound)) {
            throw BlackboxException(QZBB_ERROR_MODEL, "Cannot use NaN (Not a Number) as objective bound.");
        }
        solver->setObjectiveBound(bound);
    });
}

// ---- Expressions and results ----

bool qzbb_expr_check_index(BBSolver* solver, int expr) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        // Has no state check, so an index can be tested in any state. The result is true or a
        // reported failure with the neutral false.
        tarvek::checkIndex("exprIndex", expr, solver->model().expressionCount());
        return true;
    });
}

bool qzbb_expr_is_bool(BBSolver* solver, int expr) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        checkExpression(*solver, expr);
        return solver->model().typeMask(static_cast<uint32_t>(expr)) == BB_BOOLEAN;
    });
}

bool qzbb_expr_is_int(BBSolver* solver, int expr) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        checkExpression(*solver, expr);
        const uint8_t mask = solver->model().typeMask(static_cast<uint32_t>(expr));
        // Booleans count as integers here, so both this function and qzbb_expr_is_bool return true
        // for a boolean expression.
        return mask == BB_BOOLEAN || mask == BB_INTEGER;
    });
}

bool qzbb_expr_is_double(BBSolver* solver, int expr) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        checkExpression(*solver, expr);
        return solver->model().typeMask(static_cast<uint32_t>(expr)) == BB_DOUBLE;
    });
}

long long qzbb_expr_get_int_value(BBSolver* solver, int expr) {
    // The lambda's return type is explicit because its returns differ: int64_t is long on 64-bit
    // Linux, which is not the same type as long long, and deduction would fail.
    return entry(__func__, __LINE__, 0LL, [&]() -> long long {
        checkSolver(solver);
        tarvek::checkNotRunning(state(*solver));
        checkExpression(*solver, expr);
        const BBModel& model = solver->model();
        checkValueType(model, expr, BB_BOOLEAN | BB_INTEGER, "boolean or integer");
        const auto e = static_cast<uint32_t>(expr);
        // A constant's value is stored in the model, so it needs neither a solve nor a solution.
        if (model.op(e) == QZBB_OP_CONST) {
            // The operator check cannot tell a double constant from an integer one, so the choice
            // is made here by the expression's own mask; 2.9 is read as 2.
            return model.typeMask(e) == BB_DOUBLE ? truncated(model.constantDoubleValue(e)) : model.constantIntValue(e);
        }
        return static_cast<long long>(solutionSlot(*solver, expr));
    });
}

double qzbb_expr_get_double_value(BBSolver* solver, int expr) {
    return entry(__func__, __LINE__, 0.0, [&] {
        checkSolver(solver);
        tarvek::checkNotRunning(state(*solver));
        checkExpression(*solver, expr);
        const BBModel& model = solver->model();
        checkValueType(model, expr, BB_DOUBLE, "double");
        const auto e = static_cast<uint32_t>(expr);
        if (model.op(e) == QZBB_OP_CONST) return model.constantDoubleValue(e);
        // Reinterprets the bits and does not convert them. The slot of 1.0 holds
        // 4607182418800017408 as an integer, and a numeric cast would return that number.
        return std::bit_cast<double>(solutionSlot(*solver, expr));
    });
}

bool qzbb_check_paused_or_stopped(BBSolver* solver) {
    // Lets a caller test the state through the frame: a failed check goes to the exception
    // callback, and true means it passed.
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkStatePausedOrStopped(state(*solver));
        return true;
    });
}

bool qzbb_check_not_running(BBSolver* solver) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        tarvek::checkNotRunning(state(*solver));
        return true;
    });
}

// ---- Arguments of the native function ----

int qzbb_buffer_size(BBSolver* solver, BBExternalBuffer* buffer) {
    return entry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        tarvek::checkNotNull(buffer, "buffer");
        return static_cast<int>(buffer->size());
    });
}

bool qzbb_buffer_is_bool(BBSolver* solver, BBExternalBuffer* buffer, int pos) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        // checkBuffer runs before type is called and before the result is used, so a null buffer
        // or a bad position is reported first. The solver's state isn't checked, since a native
        // function runs during a solve.
        return checkBuffer(buffer, pos).type(static_cast<uint32_t>(pos)) == BBExternalBuffer::kBoolean;
    });
}

bool qzbb_buffer_is_int(BBSolver* solver, BBExternalBuffer* buffer, int pos) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        // Strict, unlike qzbb_expr_is_int: a boolean entry gives false here, although
        // qzbb_buffer_get_int_value will read it.
        return checkBuffer(buffer, pos).type(static_cast<uint32_t>(pos)) == BBExternalBuffer::kInteger;
    });
}

bool qzbb_buffer_is_double(BBSolver* solver, BBExternalBuffer* buffer, int pos) {
    return entry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        return checkBuffer(buffer, pos).type(static_cast<uint32_t>(pos)) == BBExternalBuffer::kDouble;
    });
}

long long qzbb_buffer_get_int_value(BBSolver* solver, BBExternalBuffer* buffer, int pos) {
    // The neutral -1 is also a possible value, so a caller can't detect a failure from the result
    // alone.
    return entry(__func__, __LINE__, -1LL, [&]() -> long long {
        checkSolver(solver);
        const BBExternalBuffer& b = checkBuffer(buffer, pos);
        const int32_t type = b.type(static_cast<uint32_t>(pos));
        if (type != BBExternalBuffer::kBoolean && type != BBExternalBuffer::kInteger) {
            throw BlackboxException(QZBB_ERROR_API, "Cannot use this method. The value is not an integer or a boolean");
        }
        return b.intValue(static_cast<uint32_t>(pos));
    });
}

double qzbb_buffer_get_double_value(BBSolver* solver, BBExternalBuffer* buffer, int pos) {
    return entry(__func__, __LINE__, -1.0, [&] {
        checkSolver(solver);
        const BBExternalBuffer& b = checkBuffer(buffer, pos);
        // Integers and booleans are not converted to double; such an entry has to be read with the
        // integer function.
        if (b.type(static_cast<uint32_t>(pos)) != BBExternalBuffer::kDouble) {
            throw BlackboxException(QZBB_ERROR_API, "Cannot use this method. The value is not a double");
        }
        return b.doubleValue(static_cast<uint32_t>(pos));
    });
}

}  // extern "C"

}  // namespace tarvekblackbox
