// The flat functions of the shared libraries beyond those of the command-line
// program: interrupts with a reason, removal of a callback by its function,
// the advanced-parameter readers, the name lookup, removal of a constraint by
// its expression, the expression text, the host's origin of expressions, the
// argument types of native functions, the reset of the solution and the
// version numbers and texts.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzbbapi.h"
#include "kernel/BSolver.h"
#include "kernel/ExternalBuffer.h"

namespace tarvek {
namespace {

// What the native function of a NativeModel does and saw.
struct Probe {
    // Called with the solver and the number of calls so far (this one included).
    void (*onCall)(BSolver* s, int calls) = nullptr;
    // Atomic because several workers can evaluate at once and the tests read the count without
    // taking the mutex. The two vectors below are not atomic: they are written under the mutex.
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    // The answers of qz_buffer_is_bool, _is_int and _is_double per argument,
    // at the first call.
    std::vector<std::vector<bool>> types;

    // Native function behind the model's call expression. It records the calling thread and the
    // argument types, runs the hook, and returns argument 0, so that the objective of a
    // NativeModel is simply the value of x.
    static double function(BSolver* s, ExternalBuffer* buffer, void* data) {
        auto* probe = static_cast<Probe*>(data);
        // The atomic increment gives every call its own number, even with several workers. A hook
        // that compares with one number, such as 500, therefore fires exactly once per probe.
        const int n = ++probe->calls;
        {
            // The lock covers the two vectors and ends with this block, before the hook runs. A
            // hook that calls back into the solver or takes its time does not hold up the other
            // workers.
            std::lock_guard lock(probe->mutex);
            if (std::find(probe->threads.begin(), probe->threads.end(), std::this_thread::get_id()) ==
                probe->threads.end()) {
                probe->threads.push_back(std::this_thread::get_id());
            }
            // Filled by whichever call gets the lock first, which need not be call number 1. Later
            // calls find the vector filled and leave it alone, so it holds one row per argument of
            // a single call.
            if (probe->types.empty()) {
                for (int i = 0; i < qz_buffer_size(s, buffer); ++i) {
                    probe->types.push_back({qz_buffer_is_bool(s, buffer, i), qz_buffer_is_int(s, buffer, i),
                                            qz_buffer_is_double(s, buffer, i)});
                }
            }
        }
        // Runs after the recording, so an interrupt sent from here leaves this call counted and
        // its thread noted.
        if (probe->onCall != nullptr) probe->onCall(s, n);
        return static_cast<double>(qz_buffer_get_int_value(s, buffer, 0));
    }
};

// int x in [0, 100], bool b and float y in [0, 1]; call(f, x, b, y)
// maximised, f the probe's function. Nothing bounds a native function's
// value, so every phase runs its whole budget.
struct NativeModel {
    // Created by the member initializer, hence before the constructor body uses it. The three
    // indices stay at -1 until the body assigns them.
    BSolver* s = qz_create_solver();
    int x = -1;
    int b = -1;
    int y = -1;
    // Builds, closes and configures the model, so a test has to add at least its phases before
    // solving. The address of the probe goes to the solver as user data: the probe must outlive
    // the model, which the tests ensure by declaring it first.
    NativeModel(Probe& probe, int threads) {
        x = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
        qz_expr_add_operand(s, x, qz_create_int_constant(s, 100));
        b = qz_create_expression(s, QZ_OP_BOOL);
        y = qz_create_expression(s, QZ_OP_FLOAT);
        qz_expr_add_operand(s, y, qz_create_double_constant(s, 0.0));
        qz_expr_add_operand(s, y, qz_create_double_constant(s, 1.0));
        const int call = qz_create_expression(s, QZ_OP_CALL);
        // The function is the first operand of the call and its arguments follow. They arrive in
        // the buffer without the function: x at position 0, b at 1 and y at 2.
        qz_expr_add_operand(s, call, qz_create_native_function(s, &Probe::function, &probe));
        qz_expr_add_operand(s, call, x);
        qz_expr_add_operand(s, call, b);
        qz_expr_add_operand(s, call, y);
        qz_add_objective(s, call, QZ_OBJECTIVE_MAXIMIZE);
        qz_set_verbosity(s, 0);
        qz_close(s);
        qz_set_nb_threads(s, threads);
    }
    ~NativeModel() { qz_delete_solver(s); }
    // Returns the index of the phase, which the tests need later to read that phase's iteration
    // count.
    int addPhase(long long iterations) {
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, iterations);
        return p;
    }
};

// Two callbacks that do nothing and differ only in which function they are, so that the tests can
// tell whether removal looks at the function.
void noop(BSolver*, QzCallbackType, void*) {}
void other(BSolver*, QzCallbackType, void*) {}

// ---- Checks: every failure reports and returns the neutral value ----

// An open model, the same model closed, an empty model and two argument
// buffers (none and three values):
//   0 x = bool (named "x"), 1 = 3, 2 = 7, 3 = int(3, 7), 4 = sum(x, #3),
//   5 = leq(#4, 7) (constraint); objective #4 maximised.
struct Env {
    BSolver* open = nullptr;
    BSolver* closed = nullptr;
    BSolver* empty = nullptr;
    // Stays empty, so that even position 0 is out of range.
    ExternalBuffer none;
    ExternalBuffer three;

    // The order of creation matters, since the cases name expressions by literal index: x comes
    // first and gets 0, the integer is created before its two bounds, and the sum and the
    // comparison follow as 4 and 5. Inserting an expression here shifts these numbers. Index 8 is
    // used as one that does not exist.
    static void build(BSolver* s) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_set_name(s, x, "x");
        const int y = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, y, qz_create_int_constant(s, 3));
        qz_expr_add_operand(s, y, qz_create_int_constant(s, 7));
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        const int leq = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, leq, sum);
        qz_expr_add_operand(s, leq, qz_create_int_constant(s, 7));
        qz_add_constraint(s, leq);
        qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    }
    // Both models are built by the same function, so an index means the same expression in the
    // open and in the closed one. The third solver gets no expression at all, which makes even
    // index 0 invalid there.
    Env() {
        open = qz_create_solver();
        closed = qz_create_solver();
        empty = qz_create_solver();
        build(open);
        build(closed);
        qz_close(closed);
        // Three integer entries make 0 to 2 the valid positions, the range quoted in the expected
        // messages. Positions 3 and -1 are the nearest ones outside it.
        for (int i = 0; i < 3; ++i) three.add(ExternalBuffer::kTagInt, 0);
    }
    ~Env() {
        qz_delete_solver(open);
        qz_delete_solver(closed);
        qz_delete_solver(empty);
    }
};

using Case = MisuseCase<Env>;

const std::string kNullName = "Argument name cannot be null.";
// Builds the text reported when a parameter is read with the reader of another type. For "iis" and
// "a boolean: 0 or 1" it ends in (advanced parameter 'iis' is a boolean: 0 or 1).
std::string incompatible(const std::string& name, const std::string& holds) {
    return "Incompatible advanced parameter type. (advanced parameter '" + name + "' is " + holds + ")";
}
const std::string kBadType = "The given type is not valid";
const std::string kEmptyBuffer = "Pos with index 0 does not exist. The collection is empty.";
const std::string kPastThree = "Pos with index 3 does not exist. Only indices from 0 to 2 are currently allowed.";
const std::string kMinusOneOfThree =
    "Pos with index -1 does not exist. Only indices from 0 to 2 are currently allowed.";

// A release function that is not null, for the cases where the solver or the buffer is the null
// argument. With a null here as well, the row could not show which check comes first.
int keepNothing(void*, int) { return 1; }

// One row per failing check: the function's name, the call, its neutral result as text, the error
// code and the message. Some rows pass several bad arguments and so fix the order of the checks;
// qz_set_expression_origin with three nulls must complain about the solver. A null text buffer is
// an error only with a size above 0: the rows with size 0 fail for another reason, while sizes 4
// and 1 give the buffer message.
std::vector<Case> cases() {
    // A valid callback type, so that the rows using it fail because of the null solver or the null
    // callback and not because of the type.
    const auto tick = QZ_CALLBACK_ITERATION_TICKED;
    return {
        {"qz_interrupt", CALL_VOID(qz_interrupt(nullptr, "reason")), kVoid, QZ_ERROR_API, kNullSolver},

        {"qz_remove_callback", CALL(qz_remove_callback(nullptr, tick, noop)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_remove_callback", CALL(qz_remove_callback(env.open, tick, nullptr)), "false", QZ_ERROR_API,
         "Argument callback cannot be null."},
        {"qz_remove_callback", CALL(qz_remove_callback(env.open, static_cast<QzCallbackType>(5), noop)), "false",
         QZ_ERROR_API, kBadType},
        {"qz_remove_callback", CALL(qz_remove_callback(env.closed, static_cast<QzCallbackType>(-1), noop)), "false",
         QZ_ERROR_API, kBadType},

        {"qz_advanced_param_is_set", CALL(qz_advanced_param_is_set(nullptr, "iis")), "false", QZ_ERROR_API,
         kNullSolver},
        {"qz_advanced_param_is_set", CALL(qz_advanced_param_is_set(env.open, nullptr)), "false", QZ_ERROR_API,
         kNullName},
        {"qz_get_advanced_param", CALL(qz_get_advanced_param(nullptr, "iis", 5)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_advanced_param", CALL(qz_get_advanced_param(env.open, nullptr, 5)), "-1", QZ_ERROR_API, kNullName},
        {"qz_get_advanced_param", CALL(qz_get_advanced_param(env.open, "syncIterations", 5)), "-1", QZ_ERROR_MODEL,
         incompatible("syncIterations", "a 64-bit integer")},
        {"qz_get_advanced_param", CALL(qz_get_advanced_param(env.closed, "dumpFile", 5)), "-1", QZ_ERROR_MODEL,
         incompatible("dumpFile", "a string")},
        {"qz_get_advanced_param", CALL(qz_get_advanced_param(env.open, "move2ForkCycleWeights", 5)), "-1",
         QZ_ERROR_MODEL, incompatible("move2ForkCycleWeights", "a list of integers")},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(nullptr, "dumpFile", "", nullptr, 0)), "-1",
         QZ_ERROR_API, kNullSolver},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(env.open, nullptr, "", nullptr, 0)), "-1",
         QZ_ERROR_API, kNullName},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(env.open, "dumpFile", nullptr, nullptr, 0)),
         "-1", QZ_ERROR_API, "Argument defaultValue cannot be null."},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(env.open, "iis", "", nullptr, 0)), "-1",
         QZ_ERROR_MODEL, incompatible("iis", "a boolean: 0 or 1")},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(env.open, "restartingLevel", "", nullptr, 0)),
         "-1", QZ_ERROR_MODEL, incompatible("restartingLevel", "a 32-bit integer")},
        {"qz_get_advanced_str_param", CALL(qz_get_advanced_str_param(env.open, "dumpFile", "", nullptr, 4)), "-1",
         QZ_ERROR_API, "Argument buffer cannot be null."},

        {"qz_get_expression_with_name", CALL(qz_get_expression_with_name(nullptr, "x")), "-1", QZ_ERROR_API,
         kNullSolver},
        {"qz_get_expression_with_name", CALL(qz_get_expression_with_name(env.open, nullptr)), "-1", QZ_ERROR_API,
         kNullName},
        {"qz_get_expression_with_name", CALL(qz_get_expression_with_name(env.open, "")), "-1", QZ_ERROR_API,
         "Argument name cannot be an empty string."},
        {"qz_get_expression_with_name", CALL(qz_get_expression_with_name(env.empty, "x")), "-1", QZ_ERROR_API,
         "No operator found with name 'x'."},
        {"qz_get_expression_with_name", CALL(qz_get_expression_with_name(env.closed, "X")), "-1", QZ_ERROR_API,
         "No operator found with name 'X'."},

        {"qz_remove_constraint_with_expr", CALL_VOID(qz_remove_constraint_with_expr(nullptr, 5)), kVoid,
         QZ_ERROR_API, kNullSolver},
        {"qz_remove_constraint_with_expr", CALL_VOID(qz_remove_constraint_with_expr(env.closed, 5)), kVoid,
         QZ_ERROR_API, kOnlyModeling},
        {"qz_remove_constraint_with_expr", CALL_VOID(qz_remove_constraint_with_expr(env.open, 8)), kVoid,
         QZ_ERROR_API, kNoExpression},
        {"qz_remove_constraint_with_expr", CALL_VOID(qz_remove_constraint_with_expr(env.open, -1)), kVoid,
         QZ_ERROR_API, kNoExpression},

        {"qz_expr_to_string", CALL(qz_expr_to_string(nullptr, 0, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_expr_to_string", CALL(qz_expr_to_string(env.closed, 8, nullptr, 0)), "-1", QZ_ERROR_API,
         kNoExpression},
        {"qz_expr_to_string", CALL(qz_expr_to_string(env.empty, 0, nullptr, 0)), "-1", QZ_ERROR_API, kNoExpression},
        {"qz_expr_to_string", CALL(qz_expr_to_string(env.open, 0, nullptr, 1)), "-1", QZ_ERROR_API,
         "Argument buffer cannot be null."},

        {"qz_buffer_is_bool", CALL(qz_buffer_is_bool(nullptr, &env.three, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_buffer_is_bool", CALL(qz_buffer_is_bool(env.open, nullptr, 0)), "false", QZ_ERROR_API,
         "Argument buffer cannot be null."},
        {"qz_buffer_is_bool", CALL(qz_buffer_is_bool(env.open, &env.none, 0)), "false", QZ_ERROR_API, kEmptyBuffer},
        {"qz_buffer_is_bool", CALL(qz_buffer_is_bool(env.open, &env.three, 3)), "false", QZ_ERROR_API, kPastThree},
        {"qz_buffer_is_bool", CALL(qz_buffer_is_bool(env.open, &env.three, -1)), "false", QZ_ERROR_API,
         kMinusOneOfThree},
        {"qz_buffer_is_double", CALL(qz_buffer_is_double(nullptr, &env.three, 0)), "false", QZ_ERROR_API,
         kNullSolver},
        {"qz_buffer_is_double", CALL(qz_buffer_is_double(env.closed, nullptr, 0)), "false", QZ_ERROR_API,
         "Argument buffer cannot be null."},
        {"qz_buffer_is_double", CALL(qz_buffer_is_double(env.open, &env.none, 0)), "false", QZ_ERROR_API,
         kEmptyBuffer},
        {"qz_buffer_is_double", CALL(qz_buffer_is_double(env.open, &env.three, 3)), "false", QZ_ERROR_API,
         kPastThree},

        {"qz_set_expression_origin", CALL_VOID(qz_set_expression_origin(nullptr, nullptr, nullptr)), kVoid,
         QZ_ERROR_API, kNullSolver},

        {"qz_clear_solution", CALL_VOID(qz_clear_solution(nullptr)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_clear_solution", CALL_VOID(qz_clear_solution(env.open)), kVoid, QZ_ERROR_API, kOnlyStopped},
        {"qz_clear_solution", CALL_VOID(qz_clear_solution(env.empty)), kVoid, QZ_ERROR_API, kOnlyStopped},

        {"qz_buffer_keep_until_batch_end",
         CALL(qz_buffer_keep_until_batch_end(nullptr, &env.three, &keepNothing, nullptr)), "false", QZ_ERROR_API,
         kNullSolver},
        {"qz_buffer_keep_until_batch_end",
         CALL(qz_buffer_keep_until_batch_end(env.open, nullptr, &keepNothing, nullptr)), "false", QZ_ERROR_API,
         "Argument buffer cannot be null."},
        {"qz_buffer_keep_until_batch_end", CALL(qz_buffer_keep_until_batch_end(env.open, &env.three, nullptr, nullptr)),
         "false", QZ_ERROR_API, "Argument release cannot be null."},

        {"qz_version", CALL(qz_version(nullptr, 3)), "-1", QZ_ERROR_API, "Argument buffer cannot be null."},
        {"qz_platform", CALL(qz_platform(nullptr, 3)), "-1", QZ_ERROR_API, "Argument buffer cannot be null."},
        {"qz_copyright", CALL(qz_copyright(nullptr, 3)), "-1", QZ_ERROR_API, "Argument buffer cannot be null."},
    };
}

// The fixture adds nothing to ApiTest; the derived class gives these tests a suite name of their
// own.
class FlatLibraryTest : public ApiTest {};

TEST_F(FlatLibraryTest, EveryCheckReportsAndReturnsTheNeutralValue) {
    int index = 0;
    for (const Case& c : cases()) {
        // The trace names the row by its position, counted from 0, and by function and message.
        // Several rows share a function, so its name alone would not identify the failing one.
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.function + ": " + c.message);
        // Every row gets new solvers and buffers, so a call that did change something cannot
        // influence the rows after it.
        Env env;
        // Building the models must not report anything itself; otherwise the report checked below
        // could come from the setup instead of the call.
        expectNoReport();
        EXPECT_EQ(c.call(env), c.neutral);
        expectReport(c.code, c.message, "tarvek::" + c.function);
    }
}

TEST_F(FlatLibraryTest, AFailedCheckChangesNothing) {
    Env env;
    // Here all rows share one Env and their results are dropped, as the test above checks them.
    // What counts is the state left behind after the whole series, including calls that would have
    // removed a constraint or cleared a solution.
    for (const Case& c : cases()) c.call(env);
    // The rows left one report after another; they are discarded so that the final check sees just
    // what the readers below may report.
    reports().clear();
    EXPECT_EQ(qz_nb_constraints(env.open), 1);
    EXPECT_EQ(qz_nb_constraints(env.closed), 1);
    EXPECT_TRUE(qz_expr_is_constraint(env.open, 5));
    EXPECT_EQ(qz_get_expression_with_name(env.open, "x"), 0);
    EXPECT_EQ(qz_get_state(env.open), QZ_STATE_MODELING);
    expectNoReport();
}

// ---- Interrupts ----

// At the first iteration tick, the callback interrupts with each reason in turn.
struct Interrupter {
    // May contain a null pointer, which stands for an interrupt without a reason and is reported
    // as "Unknown".
    std::vector<const char*> reasons;
    int ticks = 0;
    int phaseStarts = 0;
    // Registered for two event types with the same data, so it tells them apart by the type
    // argument.
    static void onEvent(BSolver* s, QzCallbackType type, void* data) {
        auto* self = static_cast<Interrupter*>(data);
        if (type == QZ_CALLBACK_PHASE_STARTED) ++self->phaseStarts;
        // The order of the two conditions matters: a phase start leaves at the first one and does
        // not touch the tick count. The first tick sees 0, raises it to 1 and goes on to
        // interrupt; a second tick would see 1, raise it to 2 and return.
        if (type != QZ_CALLBACK_ITERATION_TICKED || self->ticks++ != 0) return;
        // All reasons are sent within one callback, before the solver gets control back. With
        // "first" and "second" the later call replaces the reason of the earlier one.
        for (const char* reason : self->reasons) qz_interrupt(s, reason);
    }
};

TEST_F(FlatLibraryTest, AnInterruptFromACallbackEndsTheSolveWithTheLastReason) {
    struct Row {
        std::vector<const char*> reasons;
        std::string reported;
    };
    const std::vector<Row> rows = {
        {{nullptr}, "Unknown"},
        {{"first", "second"}, "second"},
        {{"out of memory in the host"}, "out of memory in the host"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        Probe probe;
        NativeModel m(probe, 2);
        // Two phases, so that an interrupt in the first can be seen to cancel the second too. With
        // a tick every 1000 iterations, the first tick falls well before the limit of 20000.
        const int p0 = m.addPhase(20000);
        const int p1 = m.addPhase(20000);
        qz_set_iteration_between_ticks(m.s, 1000);
        Interrupter interrupter{row.reasons};
        qz_add_callback(m.s, QZ_CALLBACK_PHASE_STARTED, &Interrupter::onEvent, &interrupter);
        // The same function and data are registered under a second type. That lets the test drop
        // the tick entry later while the phase starts are still counted.
        qz_add_callback(m.s, QZ_CALLBACK_ITERATION_TICKED, &Interrupter::onEvent, &interrupter);
        qz_solve(m.s);
        // The interrupt itself reports nothing; the reason surfaces as an error of qz_solve, with
        // the callback error code.
        expectReport(QZ_ERROR_CALLBACK, row.reported, "tarvek::qz_solve");
        // The solve ended right after the callback: no further tick, no
        // further phase.
        EXPECT_EQ(interrupter.ticks, 1);
        // A value of 2 would mean that the second phase was still started after the interrupt.
        EXPECT_EQ(interrupter.phaseStarts, 1);
        EXPECT_EQ(qz_get_state(m.s), QZ_STATE_STOPPED);

        // Nothing of the interrupt stays behind: the next solve runs both phases.
        qz_remove_callback(m.s, QZ_CALLBACK_ITERATION_TICKED, &Interrupter::onEvent);
        qz_solve(m.s);
        expectNoReport();
        // One start from the interrupted solve plus two from the complete one.
        EXPECT_EQ(interrupter.phaseStarts, 3);
        // The exact limit is expected, not just a lower bound: the objective is unbounded, so no
        // proof of optimality can end a phase early, and iterations of the interrupted solve must
        // not be counted in.
        EXPECT_EQ(qz_stats_get_nb_iterations(m.s, p0), 20000);
        EXPECT_EQ(qz_stats_get_nb_iterations(m.s, p1), 20000);
    }
}

// Interrupted before the first round: every turn starts after the interrupt
// and must end before its first iteration.
struct StartInterrupter {
    Probe* probe;
    // Remains -1 if the callback never runs, which the test catches by asking for a value of at
    // least 0.
    int callsAtInterrupt = -1;
    static void onStart(BSolver* s, QzCallbackType, void* data) {
        auto* self = static_cast<StartInterrupter*>(data);
        // Read before the interrupt is sent. Taken afterwards, the count could already include
        // evaluations that the interrupt should have prevented, and the comparison in the test
        // would miss them.
        self->callsAtInterrupt = self->probe->calls.load();
        qz_interrupt(s, "at the start");
    }
};

TEST_F(FlatLibraryTest, AnInterruptAtThePhaseStartEndsTheSolveBeforeAnyIteration) {
    Probe probe;
    NativeModel m(probe, 4);
    // A limit this high cannot be reached in a reasonable time, so a solve that returns promptly
    // was ended by the interrupt.
    m.addPhase(1000000000);
    StartInterrupter interrupter{&probe};
    qz_add_callback(m.s, QZ_CALLBACK_PHASE_STARTED, &StartInterrupter::onStart, &interrupter);
    qz_solve(m.s);
    expectReport(QZ_ERROR_CALLBACK, "at the start", "tarvek::qz_solve");
    EXPECT_GE(interrupter.callsAtInterrupt, 0);
    // Compared with the count at the interrupt and not with 0, because the function may already
    // have been evaluated before the callback, for instance when the starting solution was loaded.
    EXPECT_EQ(probe.calls.load(), interrupter.callsAtInterrupt);
}

TEST_F(FlatLibraryTest, AnInterruptFromANativeFunctionOnAWorkerEndsTheSolve) {
    Probe probe;
    // The lambda captures nothing, as it must to convert to the plain function pointer of the
    // probe. It is set before the model exists, since evaluations can happen before the search and
    // are counted too.
    probe.onCall = [](BSolver* s, int calls) {
        if (calls == 500) qz_interrupt(s, "the host function failed");
    };
    NativeModel m(probe, 4);
    m.addPhase(1000000000);
    // Forgets threads noted while the model was set up, so that the list describes this solve. The
    // list of types and the call count are kept.
    probe.threads.clear();
    qz_solve(m.s);
    expectReport(QZ_ERROR_CALLBACK, "the host function failed", "tarvek::qz_solve");
    EXPECT_EQ(qz_get_state(m.s), QZ_STATE_STOPPED);
    // The interrupt is sent from within call 500, so fewer calls would mean that it came from
    // somewhere else.
    EXPECT_GE(probe.calls.load(), 500);
    // The workers end their turns at their next iteration.
    EXPECT_LT(probe.calls.load(), 100000);
    // The search evaluates on its workers (the solving thread evaluates too,
    // when it loads the starting solution).
    std::lock_guard lock(probe.mutex);
    // Number of recorded threads other than this one. A thread is recorded at most once, so the
    // count taken off is 0 or 1: four workers plus the solving thread would give 5 - 1 = 4. The
    // cast matches the signed result of std::count to the unsigned size, and the difference cannot
    // wrap because the count never exceeds the size.
    EXPECT_GE(probe.threads.size() - static_cast<size_t>(std::count(probe.threads.begin(), probe.threads.end(),
                                                                      std::this_thread::get_id())),
              1u);
}

TEST_F(FlatLibraryTest, AnInterruptOutsideASolveIsIgnored) {
    Probe probe;
    NativeModel m(probe, 2);
    const int p = m.addPhase(3000);
    // Sent to a closed model before its solve. The interrupt must be dropped and not stored, or
    // the solve below would end early with this reason.
    qz_interrupt(m.s, "too early");
    qz_interrupt(m.s, nullptr);
    // A second solver covers the state in which the model is still being built.
    BSolver* open = qz_create_solver();
    qz_interrupt(open, "modeling");
    qz_delete_solver(open);
    expectNoReport();
    qz_solve(m.s);
    expectNoReport();
    // The full 3000 iterations show that neither early interrupt shortened the search.
    EXPECT_EQ(qz_stats_get_nb_iterations(m.s, p), 3000);
    qz_interrupt(m.s, "too late");
    expectNoReport();
}

// Another thread interrupts without pause while solves start and end: it
// reaches each search only while the search is published, never one being
// deleted, and every solve ends either normally or with that interrupt.
TEST_F(FlatLibraryTest, InterruptsFromAnotherThreadRaceTheEndsOfSolves) {
    Probe probe;
    NativeModel m(probe, 2);
    m.addPhase(2000);
    // Shared between the two threads, hence atomic; with a plain bool the loop would be a data
    // race and might never see the change.
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load()) qz_interrupt(m.s, "from another thread");
    });
    // Many short solves instead of a long one: what is tested are the moments when a search begins
    // and ends, and 40 solves give 40 of each.
    for (int i = 0; i < 40; ++i) qz_solve(m.s);
    done = true;
    // Must come before the model, the flag and the reports are used up: the thread refers to m and
    // done by reference, and a std::thread that is still joinable when destroyed terminates the
    // program.
    other.join();
    // How many solves were hit depends on timing, so the number of reports is left open, from none
    // to one per solve. What they contain is not: any other code, message or function is a
    // failure.
    for (const Report& r : reports()) {
        EXPECT_EQ(r.code, QZ_ERROR_CALLBACK);
        EXPECT_EQ(r.message, "from another thread");
        EXPECT_EQ(r.function, "tarvek::qz_solve");
    }
    reports().clear();
    EXPECT_EQ(qz_get_state(m.s), QZ_STATE_STOPPED);
}

// ---- Callbacks ----

TEST_F(FlatLibraryTest, RemoveCallbackTakesTheFirstEntryOfTypeAndFunction) {
    BSolver* s = qz_create_solver();
    int a = 0;
    int b = 0;
    int c = 0;
    // The solver may hold callbacks of its own from the start. The test remembers how many and
    // looks at the entries after them, so it does not depend on that number.
    const size_t defaults = s->callbackCount();
    const auto tick = QZ_CALLBACK_ITERATION_TICKED;
    // Four entries chosen so that a wrong match shows: the same type and function twice with
    // different data, the same function under another type, and the same type and data with
    // another function.
    qz_add_callback(s, tick, noop, &a);
    qz_add_callback(s, QZ_CALLBACK_DISPLAY, noop, &c);
    qz_add_callback(s, tick, noop, &b);
    qz_add_callback(s, tick, other, &a);
    struct Entry {
        QzCallbackType type;
        QzSolverCallback function;
        void* userData;
        // Compares type, function and user data, as the vector comparisons below require.
        bool operator==(const Entry&) const = default;
    };
    // Reads the solver's list anew at every call, in its order, so the comparisons check both
    // which entries remain and how they are arranged.
    auto added = [&] {
        std::vector<Entry> entries;
        for (size_t i = defaults; i < s->callbackCount(); ++i) {
            entries.push_back({s->callbackType(i), s->callbackFunction(i), s->callbackUserData(i)});
        }
        return entries;
    };
    // Whatever the user data; the later entries keep their order.
    EXPECT_TRUE(qz_remove_callback(s, tick, noop));
    // Of the two tick entries with noop, the older one with &a is gone and the one with &b
    // remains. The display entry was not matched although it has the same function.
    EXPECT_EQ(added(), (std::vector<Entry>{{QZ_CALLBACK_DISPLAY, noop, &c}, {tick, noop, &b}, {tick, other, &a}}));
    qz_add_objective(s, qz_create_expression(s, QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    // Removal also works on a closed, stopped model, and now takes the second tick entry with
    // noop.
    EXPECT_TRUE(qz_remove_callback(s, tick, noop));
    EXPECT_EQ(added(), (std::vector<Entry>{{QZ_CALLBACK_DISPLAY, noop, &c}, {tick, other, &a}}));
    // Both parts of the key still occur in the list, tick with other and noop with display, but
    // not together. Finding nothing is an ordinary answer: false, without a report.
    EXPECT_FALSE(qz_remove_callback(s, tick, noop));
    EXPECT_FALSE(qz_remove_callback(s, QZ_CALLBACK_PHASE_ENDED, other));
    expectNoReport();
    EXPECT_TRUE(qz_remove_callback(s, QZ_CALLBACK_DISPLAY, noop));
    EXPECT_EQ(added(), (std::vector<Entry>{{tick, other, &a}}));
    // The solver's own callbacks have survived all the removals.
    EXPECT_EQ(s->callbackCount(), defaults + 1);
    qz_delete_solver(s);
}

// A callback runs in state PAUSED: removing a callback is refused there,
// while the readers that only refuse RUNNING answer.
struct PausedProbe {
    // Starts as true, so that the false expected by the test can only come from the refused call.
    bool removed = true;
    int restartingLevel = -1;
    int named = -1;
    // Tries to remove its own entry, which does exist, so the refusal is due to the state and not
    // to a failed search. The default of -5 differs from both the initial -1 and the real value 3,
    // which keeps the three outcomes apart.
    static void onStart(BSolver* s, QzCallbackType type, void* data) {
        auto* self = static_cast<PausedProbe*>(data);
        self->removed = qz_remove_callback(s, type, &PausedProbe::onStart);
        self->restartingLevel = qz_get_advanced_param(s, "restartingLevel", -5);
        self->named = qz_get_expression_with_name(s, "x");
    }
};

TEST_F(FlatLibraryTest, InsideACallbackRemovalIsRefusedAndTheReadersAnswer) {
    Probe probe;
    NativeModel m(probe, 1);
    // The constructor has already closed the model, so it is opened again to give x the name that
    // the callback looks up.
    qz_open(m.s);
    qz_expr_set_name(m.s, m.x, "x");
    qz_close(m.s);
    m.addPhase(100);
    PausedProbe paused;
    qz_add_callback(m.s, QZ_CALLBACK_PHASE_STARTED, &PausedProbe::onStart, &paused);
    // Taken after the callback was added, so an unchanged count means that the entry is still
    // there.
    const size_t count = m.s->callbackCount();
    qz_solve(m.s);
    expectReport(QZ_ERROR_API,
                 "This method is only allowed in states Modeling or Stopped (the model must not be closed or the "
                 "solver must be stopped).",
                 "tarvek::qz_remove_callback");
    EXPECT_FALSE(paused.removed);
    EXPECT_EQ(paused.restartingLevel, 3);
    EXPECT_EQ(paused.named, m.x);
    EXPECT_EQ(m.s->callbackCount(), count);
}

// ---- Advanced parameters ----

std::string strParam(BSolver* s, const char* name, const char* defaultValue) {
    // Two calls: the first passes no buffer and size 0 and yields the length, the second fills a
    // string of exactly that length. For "dump.qzm.gz" that is 11 bytes. No terminator is needed
    // from the function, as std::string keeps its own.
    const int n = qz_get_advanced_str_param(s, name, defaultValue, nullptr, 0);
    // Must be tested before the cast, which would turn -1 into an enormous size.
    if (n < 0) return "<error>";
    std::string text(static_cast<size_t>(n), '\0');
    qz_get_advanced_str_param(s, name, defaultValue, text.data(), n);
    return text;
}

TEST_F(FlatLibraryTest, AdvancedParameterReaders) {
    BSolver* s = qz_create_solver();
    // An unknown name: not set, and the defaults given.
    EXPECT_FALSE(qz_advanced_param_is_set(s, "noSuchParameter"));
    // An unknown name is not an error for the readers: they hand back the caller's default and
    // report nothing.
    EXPECT_EQ(qz_get_advanced_param(s, "noSuchParameter", 42), 42);
    EXPECT_EQ(strParam(s, "noSuchParameter", "fallback"), "fallback");
    EXPECT_EQ(strParam(s, "noSuchParameter", ""), "");

    // Known parameters read their values; set means different from the default.
    EXPECT_EQ(qz_get_advanced_param(s, "restartingLevel", 42), 3);
    // The integer reader also serves boolean parameters and gives 0 or 1. The default of 42 is
    // ignored because the parameter exists.
    EXPECT_EQ(qz_get_advanced_param(s, "iis", 42), 0);
    EXPECT_EQ(strParam(s, "dumpFile", "fallback"), "dump.qzm.gz");
    // Whether a parameter is set can be asked for every type, also for the 64-bit integer and the
    // list, whose values qz_get_advanced_param refuses to read.
    for (const char* name : {"restartingLevel", "iis", "dumpFile", "syncIterations", "move2ForkCycleWeights"}) {
        EXPECT_FALSE(qz_advanced_param_is_set(s, name)) << name;
    }
    qz_set_advanced_param(s, "restartingLevel", 5);
    qz_set_advanced_param(s, "iis", 1);
    qz_set_advanced_param(s, "syncIterations", 7);
    qz_set_advanced_str_param(s, "dumpFile", "mine.qzm");
    EXPECT_EQ(qz_get_advanced_param(s, "restartingLevel", 42), 5);
    EXPECT_EQ(qz_get_advanced_param(s, "iis", 42), 1);
    EXPECT_EQ(strParam(s, "dumpFile", "fallback"), "mine.qzm");
    // The list parameter is left out because nothing above has set it.
    for (const char* name : {"restartingLevel", "iis", "dumpFile", "syncIterations"}) {
        EXPECT_TRUE(qz_advanced_param_is_set(s, name)) << name;
    }

    // Set back to the default value: no longer set.
    qz_set_advanced_param(s, "restartingLevel", 3);
    qz_set_advanced_param(s, "iis", 0);
    qz_set_advanced_str_param(s, "dumpFile", "dump.qzm.gz");
    // Being set is judged by the value, not by whether a setter was called. syncIterations is
    // missing here because it keeps its 7.
    for (const char* name : {"restartingLevel", "iis", "dumpFile"}) {
        EXPECT_FALSE(qz_advanced_param_is_set(s, name)) << name;
    }
    expectNoReport();
    qz_delete_solver(s);
}

// ---- The model ----

TEST_F(FlatLibraryTest, NameLookupFollowsTheNames) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int y = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "first");
    qz_expr_set_name(s, y, "second");
    EXPECT_EQ(qz_get_expression_with_name(s, "first"), x);
    EXPECT_EQ(qz_get_expression_with_name(s, "second"), y);
    // Renaming has to do two things to the lookup: add the new name and drop the old one. A stale
    // entry would make the lookup of "first" below succeed.
    qz_expr_set_name(s, x, "renamed");
    EXPECT_EQ(qz_get_expression_with_name(s, "renamed"), x);
    expectNoReport();
    EXPECT_EQ(qz_get_expression_with_name(s, "first"), -1);
    expectReport(QZ_ERROR_API, "No operator found with name 'first'.", "tarvek::qz_get_expression_with_name");
    qz_add_objective(s, y, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    // Names can still be looked up once the model is closed.
    EXPECT_EQ(qz_get_expression_with_name(s, "second"), y);
    expectNoReport();
    qz_delete_solver(s);
}

TEST_F(FlatLibraryTest, RemoveConstraintWithExprKeepsTheOrderOfTheOthers) {
    BSolver* s = qz_create_solver();
    std::vector<int> c;
    for (int i = 0; i < 4; ++i) {
        c.push_back(qz_create_expression(s, QZ_OP_BOOL));
        qz_add_constraint(s, c.back());
    }
    // Never added as a constraint; it serves as the expression whose removal must have no effect,
    // and later as the objective.
    const int free = qz_create_expression(s, QZ_OP_BOOL);
    auto constraints = [&] {
        std::vector<int> list;
        // Asks for the number of constraints in every round and lists them by position, so the
        // result shows their order as well.
        for (int i = 0; i < qz_nb_constraints(s); ++i) list.push_back(qz_get_constraint(s, i));
        return list;
    };
    qz_remove_constraint_with_expr(s, c[1]);
    EXPECT_EQ(constraints(), (std::vector<int>{c[0], c[2], c[3]}));
    EXPECT_FALSE(qz_expr_is_constraint(s, c[1]));
    // An expression that is no constraint, or no longer one: nothing happens.
    qz_remove_constraint_with_expr(s, free);
    qz_remove_constraint_with_expr(s, c[1]);
    EXPECT_EQ(constraints(), (std::vector<int>{c[0], c[2], c[3]}));
    // Listed again, it comes last.
    qz_add_constraint(s, c[1]);
    // The list before this call is c[0], c[2], c[3], c[1]; taking out the first entry moves the
    // others up without reordering them.
    qz_remove_constraint_with_expr(s, c[0]);
    EXPECT_EQ(constraints(), (std::vector<int>{c[2], c[3], c[1]}));
    expectNoReport();
    // The change takes effect at the next close.
    qz_add_objective(s, free, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_nb_constraints(s), 3);
    // The three remaining constraints force their booleans to 1. c[0] is left out because nothing
    // constrains it any more, so either value would be right.
    for (int k : {c[1], c[2], c[3]}) EXPECT_EQ(qz_expr_get_int_value(s, k), 1);
    qz_delete_solver(s);
}

TEST_F(FlatLibraryTest, ExprToStringFollowsTheCopyRule) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "abcd");
    const int y = qz_create_expression(s, QZ_OP_INT);
    const std::string named = "expression #0 (type = bool, name = abcd)";
    // The numbers 40, 41 and 24 below all rest on this length. ASSERT stops the test here if the
    // text is changed without them.
    ASSERT_EQ(named.size(), 40u);

    char buffer[64];
    // Filled with a visible character so that bytes the function leaves alone can be told from
    // bytes it writes, zeros included.
    std::memset(buffer, '*', sizeof buffer);
    // With size 0 nothing is written, yet the full length is returned; the next check compares all
    // 64 bytes. A caller can thus ask for the length first.
    EXPECT_EQ(qz_expr_to_string(s, x, buffer, 0), 40);
    EXPECT_EQ(std::string(buffer, 64), std::string(64, '*'));
    EXPECT_EQ(qz_expr_to_string(s, x, nullptr, 0), 40);
    // Cut: size bytes, no terminator.
    EXPECT_EQ(qz_expr_to_string(s, x, buffer, 10), 40);
    // Ten bytes of text, and the eleventh is still the filler: neither text nor a terminator was
    // written past the given size.
    EXPECT_EQ(std::string(buffer, 11), "expression*");
    // Exactly the length: the whole text, still no terminator.
    EXPECT_EQ(qz_expr_to_string(s, x, buffer, 40), 40);
    EXPECT_EQ(std::string(buffer, 41), named + "*");
    // Longer: the rest of the buffer is zeroed.
    EXPECT_EQ(qz_expr_to_string(s, x, buffer, 64), 40);
    // Reading up to the first zero works here because the size exceeds the length; after the cut
    // copies above it would have run on into the filler.
    EXPECT_EQ(std::string(buffer), named);
    // The 64 - 40 = 24 bytes after the text are all zero, not just the first of them.
    EXPECT_EQ(std::string(buffer + 40, 24), std::string(24, '\0'));
    // An expression without a name drops the name part altogether, leaving 26 characters. The rest
    // of the longer text from before is overwritten with zeros.
    EXPECT_EQ(qz_expr_to_string(s, y, buffer, 64), 26);
    EXPECT_STREQ(buffer, "expression #1 (type = int)");
    expectNoReport();
    qz_delete_solver(s);
}

// ---- Native-function arguments ----

TEST_F(FlatLibraryTest, ArgumentTypesInANativeCall) {
    Probe probe;
    NativeModel m(probe, 1);
    m.addPhase(10);
    qz_solve(m.s);
    expectNoReport();
    // Arguments x (integer), b (boolean), y (double): a boolean is an integer too.
    std::lock_guard lock(probe.mutex);
    // One row per argument, each holding the answers for boolean, integer and double in that
    // order. The comparison also fixes the number of arguments at three, without the function
    // itself.
    const std::vector<std::vector<bool>> expected = {{false, true, false}, {true, true, false}, {false, false, true}};
    EXPECT_EQ(probe.types, expected);
}

// ---- The solution ----

TEST_F(FlatLibraryTest, ClearSolutionGivesTheDecisionsTheirInitialValues) {
    BSolver* s = qz_create_solver();
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int x = qz_create_expression(s, QZ_OP_INT);
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 3));
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 9));
    const int z = qz_create_expression(s, QZ_OP_FLOAT);
    qz_expr_add_operand(s, z, qz_create_double_constant(s, -2.5));
    qz_expr_add_operand(s, z, qz_create_double_constant(s, 4.0));
    const int list = qz_create_expression(s, QZ_OP_LIST);
    // The single operand gives the range of the list: its elements come from 0 to 4, so the 4 and
    // 1 added below are valid.
    qz_expr_add_operand(s, list, qz_create_int_constant(s, 5));
    const int count = qz_create_expression(s, QZ_OP_COUNT);
    qz_expr_add_operand(s, count, list);
    // total = b + x + count(list) must reach 8.
    const int total = qz_create_expression(s, QZ_OP_SUM);
    for (int e : {b, x, count}) qz_expr_add_operand(s, total, e);
    const int reaches = qz_create_expression(s, QZ_OP_GEQ);
    qz_expr_add_operand(s, reaches, total);
    qz_expr_add_operand(s, reaches, qz_create_int_constant(s, 8));
    qz_add_constraint(s, reaches);
    qz_add_objective(s, z, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);

    // Values chosen to land exactly on the bound: 1 + 5 + 2 list elements = 8, which satisfies the
    // constraint. All of them differ from the initial values, so the reset below is visible in
    // each decision.
    qz_expr_set_int_value(s, b, 1);
    qz_expr_set_int_value(s, x, 5);
    qz_expr_set_double_value(s, z, 1.5);
    qz_collection_add(s, list, 4);
    qz_collection_add(s, list, 1);
    EXPECT_EQ(qz_expr_get_int_value(s, total), 8);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_FEASIBLE);

    // Allowed on a stopped solver, hence after the close. Numbers return to the lower end of their
    // range, here 0, 3 and -2.5, and the list becomes empty.
    qz_clear_solution(s);
    EXPECT_EQ(qz_expr_get_int_value(s, b), 0);
    EXPECT_EQ(qz_expr_get_int_value(s, x), 3);
    EXPECT_EQ(qz_expr_get_double_value(s, z), -2.5);
    EXPECT_EQ(qz_collection_count(s, list), 0);
    // The other values are computed again from the cleared decisions.
    EXPECT_EQ(qz_expr_get_int_value(s, total), 3);
    // The cleared values give 0 + 3 + 0 = 3, below the required 8. Clearing does not look for a
    // feasible solution; it may leave an infeasible one, and that is no error.
    EXPECT_TRUE(qz_expr_is_violated(s, reaches));
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE);
    expectNoReport();

    // After a solve, too; the model and the parameters stay as they are.
    const int p = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, p, 2000);
    qz_solve(s);
    // The search has to repair the violated constraint first, so the clearing that follows again
    // starts from a feasible solution.
    EXPECT_EQ(qz_expr_is_violated(s, reaches), false);
    qz_clear_solution(s);
    EXPECT_EQ(qz_expr_get_double_value(s, z), -2.5);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE);
    // Clearing touches values alone: the model is still closed, and the phase is there with its
    // limit.
    EXPECT_TRUE(qz_is_closed(s));
    EXPECT_EQ(qz_nb_phases(s), 1);
    EXPECT_EQ(qz_phase_get_iteration_limit(s, p), 2000);
    expectNoReport();
    qz_delete_solver(s);
}

// ---- Version ----

std::string text(int (*function)(char*, int)) {
    // The same two calls as for string parameters: length first, then a buffer of exactly that
    // size. The second call must return the same length.
    const int n = function(nullptr, 0);
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(function(out.data(), n), n);
    return out;
}

TEST_F(FlatLibraryTest, VersionNumbersAndTextsAgree) {
    // The expected values are literals, so they have to be changed together with the version. The
    // text checked below is made of the same parts: major, minor, build date and platform.
    EXPECT_EQ(qz_major_version(), 7);
    EXPECT_EQ(qz_minor_version(), 0);
    EXPECT_EQ(qz_build_date(), 20170728);
    EXPECT_EQ(qz_version_code(), 70);
    EXPECT_EQ(text(qz_version), "7.0.20170728-Linux64");
    EXPECT_EQ(text(qz_platform), "Linux64");
    // The black-box library has its own version function, which must give exactly the same text.
    EXPECT_EQ(text(tarvekblackbox::qzbb_version), text(qz_version));
    // The banner names the platform and carries the copyright notice.
    const std::string banner = text(qz_info);
    EXPECT_NE(banner.find("(Linux64, build 20170728)"), std::string::npos) << banner;
    const std::string copyright = text(qz_copyright);
    EXPECT_NE(copyright.find("Copyright"), std::string::npos);
    // The notice must appear in the banner word for word, so the two cannot be edited separately.
    EXPECT_NE(banner.find(copyright), std::string::npos) << banner;

    char buffer[8];
    std::memset(buffer, '*', sizeof buffer);
    // The copy rule holds for these texts too: 4 bytes are written, the fifth keeps its filler,
    // and the full length of 20 is returned.
    EXPECT_EQ(qz_version(buffer, 4), 20);
    EXPECT_EQ(std::string(buffer, 5), "7.0.*");
    // Seven characters in eight bytes: the remaining byte is zeroed, which makes the buffer a
    // proper C string for the next check.
    EXPECT_EQ(qz_platform(buffer, 8), 7);
    EXPECT_STREQ(buffer, "Linux64");
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
