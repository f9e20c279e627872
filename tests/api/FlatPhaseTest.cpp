// The phase and statistics functions of the flat interface: every check with
// its report and neutral value, the phase settings and the statistics of one
// phase or of all (-1).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BPhase.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

// Default time limit of a new phase. A phase whose time limit equals this value is described as
// having "no time limit".
constexpr int kMaxInt = std::numeric_limits<int>::max();
// Default iteration limit of a new phase. It reads as "no iteration limit", while one less is
// printed as an ordinary number.
constexpr long long kMaxLong = std::numeric_limits<long long>::max();

// Expected from the phase and statistics readers when the model is open. The setters and
// qz_add_phase are stricter and are matched against kOnlyStopped instead.
const std::string kPausedOrStopped =
    "This method is only allowed in states Paused or Stopped (the model must be closed and the solver must be paused "
    "or stopped).";

// An open model, the same model closed with two phases, and the same model
// closed without phases: 0 x = bool (constraint), 1 = 5, 2 = 2.5; objectives
// #1 maximised and #2 minimised.
struct Env {
    // Has no phases either, so a call on it with phase 0 is wrong twice. The rows expecting a
    // state message therefore also prove that the state is checked before the index.
    BSolver* open = nullptr;
    // Two phases and two objectives, so 0 and 1 are the valid indices for both, and 2 is the first
    // invalid one.
    BSolver* phased = nullptr;
    // Gives the "collection is empty" wording, and shows that the selector -1 is accepted even
    // when there is no phase to add up.
    BSolver* bare = nullptr;

    // The order of the two qz_add_objective calls fixes the objective indices 0 and 1 that the
    // tests rely on.
    static void build(BSolver* s) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_add_constraint(s, x);
        qz_add_objective(s, qz_create_int_constant(s, 5), QZ_OBJECTIVE_MAXIMIZE);
        qz_add_objective(s, qz_create_double_constant(s, 2.5), QZ_OBJECTIVE_MINIMIZE);
    }
    // The order matters: build() fills the models while they are still open, and qz_add_phase is
    // refused on an open model, so both calls come after qz_close. The objectives must also exist
    // before the phases, because a new phase takes the last objective as its own.
    Env() {
        open = qz_create_solver();
        phased = qz_create_solver();
        bare = qz_create_solver();
        for (BSolver* s : {open, phased, bare}) build(s);
        qz_close(phased);
        qz_close(bare);
        qz_add_phase(phased);
        qz_add_phase(phased);
    }
    // Env owns the three handles, and deletes them whether their model is open or closed.
    ~Env() {
        qz_delete_solver(open);
        qz_delete_solver(phased);
        qz_delete_solver(bare);
    }
    // A copy would hold the same raw handles and delete each solver a second time.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
};

using Case = MisuseCase<Env>;

// Tail of the message for a bad index in env.phased. The text before it varies:
// qz_phase_check_index says "phaseIndex with index N", the other functions "Phase with index N".
// The upper bound 1 comes from the two phases added in Env, so a third phase there would change
// this text and make the rows with index 2 valid.
const std::string kPhaseRange = " does not exist. Only indices from 0 to 1 are currently allowed.";
// Replaces the range when there is no phase at all, since no index could be offered.
const std::string kEmpty = " does not exist. The collection is empty.";

// Each row holds the function name, the call, its expected result as text, the error code and the
// message. The calls are stored and run later, because env exists only once a test passes one in.
// Several rows pass more than one bad argument to pin the order of the checks: the iteration limit
// -1 on env.open reports the state, with phase 5 it reports the phase, and only with phase 0 does
// it report the limit itself.
std::vector<Case> misuseCases() {
    std::vector<Case> cases = {
        {"qz_solver_to_string", CALL(qz_solver_to_string(nullptr, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_check_paused_or_stopped", CALL(qz_check_paused_or_stopped(nullptr)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_check_paused_or_stopped", CALL(qz_check_paused_or_stopped(env.open)), "false", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_add_phase", CALL(qz_add_phase(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_add_phase", CALL(qz_add_phase(env.open)), "-1", QZ_ERROR_API, kOnlyStopped},
        {"qz_nb_phases", CALL(qz_nb_phases(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_nb_phases", CALL(qz_nb_phases(env.open)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_phase_check_index", CALL(qz_phase_check_index(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_phase_check_index", CALL(qz_phase_check_index(env.phased, 2)), "false", QZ_ERROR_API,
         "phaseIndex with index 2" + kPhaseRange},
        {"qz_phase_check_index", CALL(qz_phase_check_index(env.phased, -1)), "false", QZ_ERROR_API,
         "phaseIndex with index -1" + kPhaseRange},
        {"qz_phase_check_index", CALL(qz_phase_check_index(env.open, 0)), "false", QZ_ERROR_API,
         "phaseIndex with index 0" + kEmpty},

        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(nullptr, 0, 0)), kVoid,
         QZ_ERROR_API, kNullSolver},
        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(env.open, 0, 0)), kVoid,
         QZ_ERROR_API, kOnlyStopped},
        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(env.phased, 2, 9)), kVoid,
         QZ_ERROR_API, "Phase with index 2" + kPhaseRange},
        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(env.bare, 0, 0)), kVoid,
         QZ_ERROR_API, "Phase with index 0" + kEmpty},
        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(env.phased, 0, 2)), kVoid,
         QZ_ERROR_API, "Objective with index 2 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_phase_set_optimized_objective", CALL_VOID(qz_phase_set_optimized_objective(env.phased, 0, -1)), kVoid,
         QZ_ERROR_API, "Objective with index -1 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_phase_get_optimized_objective", CALL(qz_phase_get_optimized_objective(nullptr, 0)), "-1", QZ_ERROR_API,
         kNullSolver},
        {"qz_phase_get_optimized_objective", CALL(qz_phase_get_optimized_objective(env.open, 0)), "-1", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_phase_get_optimized_objective", CALL(qz_phase_get_optimized_objective(env.phased, -1)), "-1",
         QZ_ERROR_API, "Phase with index -1" + kPhaseRange},

        {"qz_phase_set_iteration_limit", CALL_VOID(qz_phase_set_iteration_limit(nullptr, 0, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_phase_set_iteration_limit", CALL_VOID(qz_phase_set_iteration_limit(env.open, 0, -1)), kVoid,
         QZ_ERROR_API, kOnlyStopped},
        {"qz_phase_set_iteration_limit", CALL_VOID(qz_phase_set_iteration_limit(env.phased, 5, -1)), kVoid,
         QZ_ERROR_API, "Phase with index 5" + kPhaseRange},
        {"qz_phase_set_iteration_limit", CALL_VOID(qz_phase_set_iteration_limit(env.phased, 0, -1)), kVoid,
         QZ_ERROR_API, "Argument iterationLimit must be positive."},
        {"qz_phase_get_iteration_limit", CALL(qz_phase_get_iteration_limit(nullptr, 0)), "-1", QZ_ERROR_API,
         kNullSolver},
        {"qz_phase_get_iteration_limit", CALL(qz_phase_get_iteration_limit(env.phased, 2)), "-1", QZ_ERROR_API,
         "Phase with index 2" + kPhaseRange},

        {"qz_phase_set_time_limit", CALL_VOID(qz_phase_set_time_limit(nullptr, 0, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_phase_set_time_limit", CALL_VOID(qz_phase_set_time_limit(env.open, 0, 1)), kVoid, QZ_ERROR_API,
         kOnlyStopped},
        {"qz_phase_set_time_limit", CALL_VOID(qz_phase_set_time_limit(env.phased, 1, -1)), kVoid, QZ_ERROR_API,
         "Argument timeLimit must be positive."},
        {"qz_phase_get_time_limit", CALL(qz_phase_get_time_limit(nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_phase_get_time_limit", CALL(qz_phase_get_time_limit(env.open, 0)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_phase_get_time_limit", CALL(qz_phase_get_time_limit(env.bare, 0)), "-1", QZ_ERROR_API,
         "Phase with index 0" + kEmpty},

        {"qz_phase_set_enabled", CALL_VOID(qz_phase_set_enabled(nullptr, 0, false)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_phase_set_enabled", CALL_VOID(qz_phase_set_enabled(env.open, 0, false)), kVoid, QZ_ERROR_API,
         kOnlyStopped},
        {"qz_phase_set_enabled", CALL_VOID(qz_phase_set_enabled(env.phased, 2, false)), kVoid, QZ_ERROR_API,
         "Phase with index 2" + kPhaseRange},
        {"qz_phase_is_enabled", CALL(qz_phase_is_enabled(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_phase_is_enabled", CALL(qz_phase_is_enabled(env.open, 0)), "false", QZ_ERROR_API, kPausedOrStopped},
        {"qz_phase_is_enabled", CALL(qz_phase_is_enabled(env.phased, 2)), "false", QZ_ERROR_API,
         "Phase with index 2" + kPhaseRange},

        {"qz_phase_to_string", CALL(qz_phase_to_string(nullptr, 0, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_phase_to_string", CALL(qz_phase_to_string(env.open, 0, nullptr, 0)), "-1", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_phase_to_string", CALL(qz_phase_to_string(env.phased, -1, nullptr, 0)), "-1", QZ_ERROR_API,
         "Phase with index -1" + kPhaseRange},
        {"qz_phase_to_string", CALL(qz_phase_to_string(env.phased, 0, nullptr, 3)), "-1", QZ_ERROR_API,
         "Argument buffer cannot be null."},

        {"qz_stats_to_string", CALL(qz_stats_to_string(nullptr, -1, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_stats_to_string", CALL(qz_stats_to_string(env.open, -1, nullptr, 0)), "-1", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_stats_to_string", CALL(qz_stats_to_string(env.phased, 2, nullptr, 0)), "-1", QZ_ERROR_API,
         "Phase with index 2" + kPhaseRange},
        {"qz_stats_to_string", CALL(qz_stats_to_string(env.bare, 0, nullptr, 0)), "-1", QZ_ERROR_API,
         "Phase with index 0" + kEmpty},
    };

    // Every statistics getter: null handle, state, then the selector, which
    // accepts -1 but not -2 or the phase count.
    struct Getter {
        // Also forms the expected origin of the report, once "tarvek::" is put in front.
        const char* name;
        // Takes the solver and the phase selector. Turning the result into text with show lets
        // counts and percentages share one signature.
        std::function<std::string(BSolver*, int)> call;
        // Text form of the value returned on failure, "-1" for the percentages as well as for the
        // counts.
        const char* neutral;
    };
    const std::vector<Getter> getters = {
        {"qz_stats_get_running_time", [](BSolver* s, int p) { return show(qz_stats_get_running_time(s, p)); }, "-1"},
        {"qz_stats_get_nb_iterations", [](BSolver* s, int p) { return show(qz_stats_get_nb_iterations(s, p)); }, "-1"},
        {"qz_stats_get_nb_moves", [](BSolver* s, int p) { return show(qz_stats_get_nb_moves(s, p)); }, "-1"},
        {"qz_stats_get_nb_accepted_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_nb_accepted_moves(s, p)); }, "-1"},
        {"qz_stats_get_nb_improving_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_nb_improving_moves(s, p)); }, "-1"},
        {"qz_stats_get_nb_rejected_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_nb_rejected_moves(s, p)); }, "-1"},
        {"qz_stats_get_nb_infeasible_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_nb_infeasible_moves(s, p)); }, "-1"},
        {"qz_stats_get_percent_accepted_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_percent_accepted_moves(s, p)); }, "-1"},
        {"qz_stats_get_percent_improving_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_percent_improving_moves(s, p)); }, "-1"},
        {"qz_stats_get_percent_rejected_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_percent_rejected_moves(s, p)); }, "-1"},
        {"qz_stats_get_percent_infeasible_moves",
         [](BSolver* s, int p) { return show(qz_stats_get_percent_infeasible_moves(s, p)); }, "-1"},
    };
    // Adds five rows per getter, 55 for the eleven above. The index rows use -2 rather than -1,
    // because -1 is the valid selector for all phases.
    for (const Getter& g : getters) {
        // The lambdas below capture this copy by value. They outlive the function inside the
        // returned table, whereas g and getters are gone by then.
        auto call = g.call;
        cases.push_back({g.name, [call](Env&) { return call(nullptr, -1); }, g.neutral, QZ_ERROR_API, kNullSolver});
        cases.push_back(
            {g.name, [call](Env& env) { return call(env.open, -1); }, g.neutral, QZ_ERROR_API, kPausedOrStopped});
        cases.push_back({g.name, [call](Env& env) { return call(env.phased, -2); }, g.neutral, QZ_ERROR_API,
                         "Phase with index -2" + kPhaseRange});
        cases.push_back({g.name, [call](Env& env) { return call(env.phased, 2); }, g.neutral, QZ_ERROR_API,
                         "Phase with index 2" + kPhaseRange});
        // -2 is refused on a solver without phases too, with the empty wording instead of a range.
        cases.push_back({g.name, [call](Env& env) { return call(env.bare, -2); }, g.neutral, QZ_ERROR_API,
                         "Phase with index -2" + kEmpty});
    }
    return cases;
}

// Adds helpers that fetch a whole text through the two-call protocol: a null buffer of size 0 asks
// for the length, then a second call fills a buffer of the right size.
class FlatPhaseTest : public ApiTest {
protected:
    static std::string phaseText(BSolver* solver, int phase) {
        // A null buffer is accepted only because the size is 0; with size 3 the same call is an
        // error in the table above.
        const int length = qz_phase_to_string(solver, phase, nullptr, 0);
        // Must come before the cast below, which would turn -1 into a huge size.
        if (length < 0) return "<error>";
        // The returned length leaves out the terminating null, hence the extra character. It is
        // cut off again by the resize, as it would otherwise count in the comparison with the
        // expected text.
        std::string out(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(qz_phase_to_string(solver, phase, out.data(), length + 1), length);
        out.resize(static_cast<size_t>(length));
        return out;
    }
    // Same protocol as phaseText. Here phase may also be -1, for the statistics of all phases
    // together.
    static std::string statsText(BSolver* solver, int phase) {
        const int length = qz_stats_to_string(solver, phase, nullptr, 0);
        if (length < 0) return "<error>";
        std::string out(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(qz_stats_to_string(solver, phase, out.data(), length + 1), length);
        out.resize(static_cast<size_t>(length));
        return out;
    }
};

TEST_F(FlatPhaseTest, EveryCheckReportsAndReturnsTheNeutralValue) {
    // Tells apart the rows that test the same function, since many names occur several times in
    // the table.
    int index = 0;
    for (const Case& c : misuseCases()) {
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.function + ": " + c.message);
        // A fresh Env per row keeps one row from influencing the next.
        Env env;
        // Building the Env must itself be silent, so that the report checked below can come only
        // from the call under test.
        expectNoReport();
        EXPECT_EQ(c.call(env), c.neutral);
        expectReport(c.code, c.message, "tarvek::" + c.function);
    }
}

TEST_F(FlatPhaseTest, AFailedCheckChangesNothing) {
    Env env;
    // Here all rows share one Env, unlike in the test above, so a change made by any refused call
    // would still be visible at the end.
    for (const Case& c : misuseCases()) c.call(env);
    // Drops the reports that the refused calls have just produced, so that the final
    // expectNoReport covers only the reads below.
    reports().clear();
    EXPECT_EQ(qz_nb_phases(env.phased), 2);
    EXPECT_EQ(qz_nb_phases(env.bare), 0);
    for (int p : {0, 1}) {
        // This one text covers both limits, the objective and the enabled flag, because a disabled
        // phase would read "phase disabled".
        EXPECT_EQ(phaseText(env.phased, p), "no time limit, no iteration limit, optimized objective = 1");
    }
    expectNoReport();
}

TEST_F(FlatPhaseTest, NewPhasesAreNumberedAndOptimiseTheLastObjective) {
    Env env;
    EXPECT_TRUE(qz_check_paused_or_stopped(env.bare));
    EXPECT_EQ(qz_nb_phases(env.bare), 0);
    // The return value is the index of the new phase, counted from 0.
    EXPECT_EQ(qz_add_phase(env.bare), 0);
    EXPECT_EQ(qz_add_phase(env.bare), 1);
    EXPECT_EQ(qz_nb_phases(env.bare), 2);
    EXPECT_TRUE(qz_phase_check_index(env.bare, 1));
    // The model has objectives 0 and 1, so the default is 1, the last of them.
    EXPECT_EQ(qz_phase_get_optimized_objective(env.bare, 1), 1);
    EXPECT_EQ(qz_phase_get_time_limit(env.bare, 0), kMaxInt);
    EXPECT_EQ(qz_phase_get_iteration_limit(env.bare, 0), kMaxLong);
    EXPECT_TRUE(qz_phase_is_enabled(env.bare, 0));
    EXPECT_EQ(phaseText(env.bare, 0), "no time limit, no iteration limit, optimized objective = 1");
    // The index check needs no closed model.
    EXPECT_FALSE(qz_phase_check_index(env.open, 0));
    // The failed index check on env.open left a report, which would make expectNoReport fail at
    // the end.
    reports().clear();
    // Phases stay when the model is reopened, and are checked there too.
    qz_open(env.bare);
    EXPECT_TRUE(qz_phase_check_index(env.bare, 1));
    expectNoReport();
}

TEST_F(FlatPhaseTest, SettingsReadBack) {
    Env env;
    BSolver* s = env.phased;
    // Zero is an accepted limit, distinct from no limit, and the text prints it as 0. The refused
    // values in the table above are negative.
    qz_phase_set_time_limit(s, 0, 0);
    qz_phase_set_iteration_limit(s, 0, 0);
    qz_phase_set_optimized_objective(s, 0, 0);
    EXPECT_EQ(qz_phase_get_time_limit(s, 0), 0);
    EXPECT_EQ(qz_phase_get_iteration_limit(s, 0), 0);
    EXPECT_EQ(qz_phase_get_optimized_objective(s, 0), 0);
    EXPECT_EQ(phaseText(s, 0), "time limit = 0 sec, iteration limit = 0, optimized objective = 0");

    qz_phase_set_time_limit(s, 1, 10);
    EXPECT_EQ(phaseText(s, 1), "time limit = 10 sec, no iteration limit, optimized objective = 1");
    // The largest iteration limit that still counts as a limit: one more would be kMaxLong and
    // read as none.
    qz_phase_set_iteration_limit(s, 1, kMaxLong - 1);
    // Setting the maximum removes the limit of 10 seconds set just before.
    qz_phase_set_time_limit(s, 1, kMaxInt);
    EXPECT_EQ(phaseText(s, 1), "no time limit, iteration limit = 9223372036854775806, optimized objective = 1");

    qz_phase_set_enabled(s, 1, false);
    EXPECT_FALSE(qz_phase_is_enabled(s, 1));
    // The disabled text replaces the whole description, limits and objective included.
    EXPECT_EQ(phaseText(s, 1), "phase disabled");
    qz_phase_set_enabled(s, 1, true);
    EXPECT_TRUE(qz_phase_is_enabled(s, 1));
    // The settings of phase 0 were not touched by those of phase 1.
    EXPECT_EQ(phaseText(s, 0), "time limit = 0 sec, iteration limit = 0, optimized objective = 0");

    // Text out of a phase: the strncpy rule and the full length.
    char small[4] = {'#', '#', '#', '#'};
    // The result is the full length of 64 although only 3 characters fit. A caller can thus detect
    // truncation by comparing it with the buffer size.
    EXPECT_EQ(qz_phase_to_string(s, 0, small, 3), 64);
    // The three bytes are filled with "tim" and no terminating null is added. The fourth byte lies
    // beyond the given size and keeps its '#'. The string is built with an explicit length because
    // the buffer is not terminated.
    EXPECT_EQ(std::string(small, 4), "tim#");
    expectNoReport();
}

TEST_F(FlatPhaseTest, StatisticsBeforeAnySolveReadZero) {
    Env env;
    for (BSolver* s : {env.bare, env.phased}) {
        for (int selector : {-1, 0}) {
            // env.bare has no phase 0, so asking for it would be reported as an error. That leaves
            // three combinations: all phases on both solvers, and phase 0 on env.phased.
            if (selector == 0 && s == env.bare) continue;
            SCOPED_TRACE(selector);
            EXPECT_EQ(qz_stats_get_running_time(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_iterations(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_moves(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_accepted_moves(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_improving_moves(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_rejected_moves(s, selector), 0);
            EXPECT_EQ(qz_stats_get_nb_infeasible_moves(s, selector), 0);
            // With zero moves a plain division would give NaN, which equals nothing, so this also
            // proves that the case of no moves yields 0.
            EXPECT_EQ(qz_stats_get_percent_accepted_moves(s, selector), 0.0);
            EXPECT_EQ(qz_stats_get_percent_improving_moves(s, selector), 0.0);
            EXPECT_EQ(qz_stats_get_percent_rejected_moves(s, selector), 0.0);
            EXPECT_EQ(qz_stats_get_percent_infeasible_moves(s, selector), 0.0);
            EXPECT_EQ(statsText(s, selector),
                      "running time = 0 sec, nb iterations = 0, nb moves = 0\n"
                      "accepted = 0 (0%), improving = 0 (0%)\n"
                      "rejected = 0 (0%), infeasible = 0 (0%)\n");
        }
    }
    expectNoReport();
}

TEST_F(FlatPhaseTest, StatisticsOfEachPhaseAndOfAll) {
    Env env;
    BSolver* s = env.phased;
    // What the search leaves behind after running both phases.
    const std::vector<PhaseThreadCounters> first = {{1000, 300, 100, 50, 1200}, {2000, 700, 200, 100, 1999}};
    // The counters are stored directly, so no solve is needed. Each entry is one thread: moves,
    // accepted, improving and infeasible moves, then its time in milliseconds. The iteration count
    // is passed separately.
    s->phase(0).storeStatistics(first, 2000);
    const std::vector<PhaseThreadCounters> second = {{1000, 0, 0, 850, 2500}};
    s->phase(1).storeStatistics(second, 1000);

    // Counts are summed over the threads: 1000 + 2000 = 3000 moves and 300 + 700 = 1000 accepted.
    // Rejected is the rest, 3000 - 1000 = 2000, and the 150 infeasible moves are part of it. Times
    // are not summed: 1200 and 1999 ms would make 3 seconds, but the phase reports 1.
    EXPECT_EQ(statsText(s, 0),
              "running time = 1 sec, nb iterations = 2000, nb moves = 3000\n"
              "accepted = 1000 (33.3333%), improving = 300 (10%)\n"
              "rejected = 2000 (66.6667%), infeasible = 150 (5%)\n");
    // 2500 ms reads as 2, as the fraction of a second is dropped.
    EXPECT_EQ(qz_stats_get_running_time(s, 1), 2);
    EXPECT_EQ(qz_stats_get_nb_rejected_moves(s, 1), 1000);
    // 850 of 1000 moves. All 1000 count as rejected as well, so these shares are not meant to add
    // up to 100.
    EXPECT_EQ(qz_stats_get_percent_infeasible_moves(s, 1), 85.0);

    // The phases' whole seconds are added, 1 + 2 = 3. Adding the milliseconds first, 1999 + 2500 =
    // 4499, would give 4.
    EXPECT_EQ(qz_stats_get_running_time(s, -1), 3);
    EXPECT_EQ(qz_stats_get_nb_iterations(s, -1), 3000);
    EXPECT_EQ(qz_stats_get_nb_moves(s, -1), 4000);
    EXPECT_EQ(qz_stats_get_nb_accepted_moves(s, -1), 1000);
    EXPECT_EQ(qz_stats_get_nb_improving_moves(s, -1), 300);
    EXPECT_EQ(qz_stats_get_nb_rejected_moves(s, -1), 3000);
    EXPECT_EQ(qz_stats_get_nb_infeasible_moves(s, -1), 1000);
    // Computed from the totals, 1000 of 4000 moves, and not as the mean of the phases' 33.3333%
    // and 0%.
    EXPECT_DOUBLE_EQ(qz_stats_get_percent_accepted_moves(s, -1), 25.0);
    EXPECT_DOUBLE_EQ(qz_stats_get_percent_improving_moves(s, -1), 7.5);
    EXPECT_DOUBLE_EQ(qz_stats_get_percent_rejected_moves(s, -1), 75.0);
    // 150 + 850 = 1000 infeasible moves out of 4000, again weighted by moves rather than averaged
    // from 5% and 85%.
    EXPECT_DOUBLE_EQ(qz_stats_get_percent_infeasible_moves(s, -1), 25.0);
    EXPECT_EQ(statsText(s, -1),
              "running time = 3 sec, nb iterations = 3000, nb moves = 4000\n"
              "accepted = 1000 (25%), improving = 300 (7.5%)\n"
              "rejected = 3000 (75%), infeasible = 1000 (25%)\n");
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
