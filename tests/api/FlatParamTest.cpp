// The parameter functions of the flat interface: every check with its report
// and neutral value, the values they set, the parameter and solver texts and
// the log file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

// Checks the parameter functions of the flat interface on a pair of solvers, Env, that hold the
// same small model, one still open and one closed. A table of wrong calls is run twice: with a
// fresh pair for each row, to check report and return value, and on one shared pair, to show that
// nothing was changed. The remaining tests set values and read them back through the flat getters,
// the kernel's parameter object or the printed texts. Which of the two solvers a test uses
// matters, because most run parameters can only be set once the model is closed.
constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr long long kMaxLong = std::numeric_limits<long long>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reading is allowed in two states and setting in one, so getters report this text where the
// matching setters report kOnlyStopped.
const std::string kPausedOrStopped =
    "This method is only allowed in states Paused or Stopped (the model must be closed and the solver must be paused "
    "or stopped).";

// Solvers over the same model, open and closed, and a closed model holding no
// objective of the kind the bound functions ask for:
//   0 x = bool, 1 = 5, 2 = 2.5, 3 = 1; objectives: #1 maximised (integer),
//   #2 minimised (double), #3 maximised (boolean).
struct Env {
    BSolver* open = nullptr;
    BSolver* closed = nullptr;

    // The creation order fixes the handles 0 to 3. The tests address objectives by position, not
    // by handle: objective 0 is the 5, objective 1 is the 2.5 and objective 2 is the 1. Changing
    // the order here changes the messages, bounds and printed texts that the tests expect.
    static void build(BSolver* s) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const int five = qz_create_int_constant(s, 5);
        const int half = qz_create_double_constant(s, 2.5);
        const int one = qz_create_int_constant(s, 1);
        // Makes x a constraint, so it has to be true, which leaves the model exactly one feasible
        // solution.
        qz_add_constraint(s, x);
        qz_add_objective(s, five, QZ_OBJECTIVE_MAXIMIZE);
        qz_add_objective(s, half, QZ_OBJECTIVE_MINIMIZE);
        qz_add_objective(s, one, QZ_OBJECTIVE_MAXIMIZE);
    }
    // Both solvers get the same model, so a difference between them in a test comes from the state
    // alone. The close moves the second one from modelling to stopped.
    Env() {
        open = qz_create_solver();
        closed = qz_create_solver();
        build(open);
        build(closed);
        qz_close(closed);
    }
    ~Env() {
        qz_delete_solver(open);
        qz_delete_solver(closed);
    }
    // The destructor deletes both handles, so a copy would delete them a second time.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
};

using Case = MisuseCase<Env>;

// Takes the limits as text, which lets one helper serve int limits and 64-bit ones such as
// 9223372036854775807.
std::string rangeMessage(const std::string& name, const std::string& min, const std::string& max) {
    return name + " must be an integer between " + min + " and " + max + ".";
}

// Each row holds the function's name, a call on an Env, the neutral return value as text, the
// error code and the message. The calls are stored, not made, so the caller decides on which Env
// they run. The rows follow the order in which a function makes its checks: null handle, then
// state, then arguments. A new check belongs in the group whose turn it is.
std::vector<Case> misuseCases() {
    const std::string verbosity = "Verbosity must be 0, 1 or 2.";
    // Builds the message for a setter of the wrong kind. The second argument is the kind the
    // parameter really holds: setting the boolean iis with a string, for example, ends in "is a
    // boolean: 0 or 1".
    const auto incompatible = [](const std::string& name, const std::string& holds) {
        return "Incompatible advanced parameter type. (advanced parameter '" + name + "' is " + holds + ")";
    };
    // The kind of the objective's expression decides which pair of bound functions accepts it.
    // Objective 1 holds 2.5 and is refused by the integer pair; objectives 0 and 2 hold 5 and 1
    // and are refused by the double pair.
    const std::string mustBeInt = "Cannot use this method. The given expression must be boolean or integer.";
    const std::string mustBeDouble = "Cannot use this method. The given expression must be double.";
    // Several rows are wrong in two ways at once, to show which check wins. A null handle with 0
    // threads reports the handle. Seed -1 on the open model reports the state, and so does
    // objective 7, which does not exist. Only the same seed on the closed model reaches the range
    // check. Where a range has two ends, the values lie just outside them, such as 0 and 1025
    // threads. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int.
    return {
        // A null handle comes first everywhere.
        {"qz_set_seed", CALL_VOID(qz_set_seed(nullptr, 1)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_get_seed", CALL(qz_get_seed(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_nb_threads", CALL_VOID(qz_set_nb_threads(nullptr, 0)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_get_nb_threads", CALL(qz_get_nb_threads(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_annealing_level", CALL_VOID(qz_set_annealing_level(nullptr, 1)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_get_annealing_level", CALL(qz_get_annealing_level(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_verbosity", CALL_VOID(qz_set_verbosity(nullptr, 3)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_get_verbosity", CALL(qz_get_verbosity(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_time_between_displays", CALL_VOID(qz_set_time_between_displays(nullptr, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_get_time_between_displays", CALL(qz_get_time_between_displays(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_time_between_ticks", CALL_VOID(qz_set_time_between_ticks(nullptr, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_get_time_between_ticks", CALL(qz_get_time_between_ticks(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_iteration_between_ticks", CALL_VOID(qz_set_iteration_between_ticks(nullptr, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_get_iteration_between_ticks", CALL(qz_get_iteration_between_ticks(nullptr)), "-1", QZ_ERROR_API,
         kNullSolver},
        {"qz_set_log_file", CALL_VOID(qz_set_log_file(nullptr, "a.log")), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_get_log_file", CALL(qz_get_log_file(nullptr, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(nullptr, "iis", 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_set_advanced_str_param", CALL_VOID(qz_set_advanced_str_param(nullptr, "dumpFile", "a")), kVoid,
         QZ_ERROR_API, kNullSolver},
        {"qz_set_int_objective_bound", CALL_VOID(qz_set_int_objective_bound(nullptr, 0, 1)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_set_double_objective_bound", CALL_VOID(qz_set_double_objective_bound(nullptr, 1, 1.0)), kVoid,
         QZ_ERROR_API, kNullSolver},
        {"qz_get_int_objective_bound", CALL(qz_get_int_objective_bound(nullptr, 0)), "0", QZ_ERROR_API, kNullSolver},
        {"qz_get_double_objective_bound", CALL(qz_get_double_objective_bound(nullptr, 1)), "0", QZ_ERROR_API,
         kNullSolver},
        {"qz_param_to_string", CALL(qz_param_to_string(nullptr, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},

        // The state comes before the arguments: run parameters and bounds are
        // set only while stopped, read only while paused or stopped.
        {"qz_set_seed", CALL_VOID(qz_set_seed(env.open, -1)), kVoid, QZ_ERROR_API, kOnlyStopped},
        {"qz_get_seed", CALL(qz_get_seed(env.open)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_set_nb_threads", CALL_VOID(qz_set_nb_threads(env.open, 4)), kVoid, QZ_ERROR_API, kOnlyStopped},
        {"qz_get_nb_threads", CALL(qz_get_nb_threads(env.open)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_set_annealing_level", CALL_VOID(qz_set_annealing_level(env.open, 4)), kVoid, QZ_ERROR_API, kOnlyStopped},
        {"qz_get_annealing_level", CALL(qz_get_annealing_level(env.open)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_set_time_between_displays", CALL_VOID(qz_set_time_between_displays(env.open, 0)), kVoid, QZ_ERROR_API,
         kOnlyStopped},
        {"qz_get_time_between_displays", CALL(qz_get_time_between_displays(env.open)), "-1", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_set_time_between_ticks", CALL_VOID(qz_set_time_between_ticks(env.open, 2)), kVoid, QZ_ERROR_API,
         kOnlyStopped},
        {"qz_get_time_between_ticks", CALL(qz_get_time_between_ticks(env.open)), "-1", QZ_ERROR_API, kPausedOrStopped},
        {"qz_set_iteration_between_ticks", CALL_VOID(qz_set_iteration_between_ticks(env.open, 2)), kVoid,
         QZ_ERROR_API, kOnlyStopped},
        {"qz_get_iteration_between_ticks", CALL(qz_get_iteration_between_ticks(env.open)), "-1", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_set_int_objective_bound", CALL_VOID(qz_set_int_objective_bound(env.open, 7, 1)), kVoid, QZ_ERROR_API,
         kOnlyStopped},
        {"qz_set_double_objective_bound", CALL_VOID(qz_set_double_objective_bound(env.open, 1, 1.0)), kVoid,
         QZ_ERROR_API, kOnlyStopped},
        {"qz_get_int_objective_bound", CALL(qz_get_int_objective_bound(env.open, 0)), "0", QZ_ERROR_API,
         kPausedOrStopped},
        {"qz_get_double_objective_bound", CALL(qz_get_double_objective_bound(env.open, 1)), "0", QZ_ERROR_API,
         kPausedOrStopped},

        // Ranges.
        {"qz_set_seed", CALL_VOID(qz_set_seed(env.closed, -1)), kVoid, QZ_ERROR_API, "Argument seed must be positive."},
        {"qz_set_nb_threads", CALL_VOID(qz_set_nb_threads(env.closed, 0)), kVoid, QZ_ERROR_API,
         rangeMessage("Number of threads", "1", "1024")},
        {"qz_set_nb_threads", CALL_VOID(qz_set_nb_threads(env.closed, 1025)), kVoid, QZ_ERROR_API,
         rangeMessage("Number of threads", "1", "1024")},
        {"qz_set_annealing_level", CALL_VOID(qz_set_annealing_level(env.closed, 10)), kVoid, QZ_ERROR_API,
         rangeMessage("Annealing level", "0", "9")},
        {"qz_set_annealing_level", CALL_VOID(qz_set_annealing_level(env.closed, -1)), kVoid, QZ_ERROR_API,
         rangeMessage("Annealing level", "0", "9")},
        {"qz_set_time_between_displays", CALL_VOID(qz_set_time_between_displays(env.closed, 0)), kVoid, QZ_ERROR_API,
         rangeMessage("TimeBetweenDisplays", "1", "65535")},
        {"qz_set_time_between_displays", CALL_VOID(qz_set_time_between_displays(env.closed, 65536)), kVoid,
         QZ_ERROR_API, rangeMessage("TimeBetweenDisplays", "1", "65535")},
        {"qz_set_time_between_ticks", CALL_VOID(qz_set_time_between_ticks(env.closed, 0)), kVoid, QZ_ERROR_API,
         rangeMessage("TimeBetweenTicks", "1", "2147483647")},
        {"qz_set_iteration_between_ticks", CALL_VOID(qz_set_iteration_between_ticks(env.closed, 0)), kVoid,
         QZ_ERROR_API, rangeMessage("IterationBetweenTicks", "1", "9223372036854775807")},
        {"qz_set_verbosity", CALL_VOID(qz_set_verbosity(env.open, 3)), kVoid, QZ_ERROR_API, verbosity},
        {"qz_set_verbosity", CALL_VOID(qz_set_verbosity(env.closed, -7)), kVoid, QZ_ERROR_API, verbosity},
        {"qz_set_verbosity", CALL_VOID(qz_set_verbosity(env.closed, 20)), kVoid, QZ_ERROR_API, verbosity},

        // Advanced parameters of another type; null texts.
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.open, "dumpFile", 1)), kVoid, QZ_ERROR_MODEL,
         incompatible("dumpFile", "a string")},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.closed, "moveSwapWeights", 1)), kVoid,
         QZ_ERROR_MODEL, incompatible("moveSwapWeights", "a list of integers")},
        {"qz_set_advanced_str_param", CALL_VOID(qz_set_advanced_str_param(env.open, "iis", "1")), kVoid,
         QZ_ERROR_MODEL, incompatible("iis", "a boolean: 0 or 1")},
        {"qz_set_advanced_str_param", CALL_VOID(qz_set_advanced_str_param(env.open, "syncIterations", "1")), kVoid,
         QZ_ERROR_MODEL, incompatible("syncIterations", "a 64-bit integer")},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.open, nullptr, 1)), kVoid, QZ_ERROR_API,
         "Argument name cannot be null."},
        {"qz_set_advanced_str_param", CALL_VOID(qz_set_advanced_str_param(env.open, nullptr, "a")), kVoid,
         QZ_ERROR_API, "Argument name cannot be null."},
        {"qz_set_advanced_str_param", CALL_VOID(qz_set_advanced_str_param(env.open, "dumpFile", nullptr)), kVoid,
         QZ_ERROR_API, "Argument value cannot be null."},

        // Advanced parameters that the solver cannot run with every value of:
        // refused when set, with the range, not at the next close or solve.
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.open, "maxPriority", 0)), kVoid,
         QZ_ERROR_MODEL, "Invalid value (0) for advanced parameter maxPriority : must be strictly positive."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.closed, "maxPriority", -2147483647 - 1)), kVoid,
         QZ_ERROR_MODEL, "Invalid value (-2147483648) for advanced parameter maxPriority : must be strictly positive."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.open, "rulesSize", -5)), kVoid, QZ_ERROR_MODEL,
         "Invalid value (-5) for advanced parameter rulesSize : must be 0 or strictly larger than 1."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.closed, "rulesSize", 1)), kVoid, QZ_ERROR_MODEL,
         "Invalid value (1) for advanced parameter rulesSize : must be 0 or strictly larger than 1."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.closed, "targetingLevel", 1000000)), kVoid,
         QZ_ERROR_MODEL, "Invalid value (1000000) for advanced parameter targetingLevel : must be between 0 and 10."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.open, "targetingLevel", 11)), kVoid,
         QZ_ERROR_MODEL, "Invalid value (11) for advanced parameter targetingLevel : must be between 0 and 10."},
        {"qz_set_advanced_param", CALL_VOID(qz_set_advanced_param(env.closed, "targetingLevel", -1)), kVoid,
         QZ_ERROR_MODEL, "Invalid value (-1) for advanced parameter targetingLevel : must be between 0 and 10."},

        // Objective bounds: index, then type, then NaN.
        {"qz_set_int_objective_bound", CALL_VOID(qz_set_int_objective_bound(env.closed, 3, 1)), kVoid, QZ_ERROR_API,
         "Objective with index 3 does not exist. Only indices from 0 to 2 are currently allowed."},
        {"qz_get_int_objective_bound", CALL(qz_get_int_objective_bound(env.closed, -1)), "0", QZ_ERROR_API,
         "Objective with index -1 does not exist. Only indices from 0 to 2 are currently allowed."},
        {"qz_set_int_objective_bound", CALL_VOID(qz_set_int_objective_bound(env.closed, 1, 1)), kVoid, QZ_ERROR_MODEL,
         mustBeInt},
        {"qz_get_int_objective_bound", CALL(qz_get_int_objective_bound(env.closed, 1)), "0", QZ_ERROR_MODEL,
         mustBeInt},
        {"qz_set_double_objective_bound", CALL_VOID(qz_set_double_objective_bound(env.closed, 0, 1.0)), kVoid,
         QZ_ERROR_MODEL, mustBeDouble},
        {"qz_set_double_objective_bound", CALL_VOID(qz_set_double_objective_bound(env.closed, 2, 1.0)), kVoid,
         QZ_ERROR_MODEL, mustBeDouble},
        {"qz_get_double_objective_bound", CALL(qz_get_double_objective_bound(env.closed, 0)), "0", QZ_ERROR_MODEL,
         mustBeDouble},
        {"qz_get_double_objective_bound", CALL(qz_get_double_objective_bound(env.closed, 5)), "0", QZ_ERROR_API,
         "Objective with index 5 does not exist. Only indices from 0 to 2 are currently allowed."},
        {"qz_set_double_objective_bound",
         CALL_VOID(qz_set_double_objective_bound(env.closed, 1, std::numeric_limits<double>::quiet_NaN())), kVoid,
         QZ_ERROR_MODEL, "Cannot use NaN (Not a Number) as objective bound."},

        // Text out with a null buffer of positive size.
        {"qz_param_to_string", CALL(qz_param_to_string(env.open, nullptr, 4)), "-1", QZ_ERROR_API,
         "Argument buffer cannot be null."},
    };
}

class FlatParamTest : public ApiTest {
protected:
    // Fetches a text from any function with this signature, so that the parameter text and the
    // solver text share one helper. The first call only measures and the second fills a buffer
    // with one byte more for the terminator, which is cut off again at the end.
    static std::string text(int (*function)(BSolver*, char*, int), BSolver* solver) {
        const int length = function(solver, nullptr, 0);
        // A negative length means the call was refused. Returning here keeps it from being
        // converted to a huge unsigned size.
        if (length < 0) return "<error>";
        std::string out(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(function(solver, out.data(), length + 1), length);
        out.resize(static_cast<size_t>(length));
        return out;
    }
};

TEST_F(FlatParamTest, EveryCheckReportsAndReturnsTheNeutralValue) {
    int index = 0;
    // The vector returned by misuseCases lives until the loop ends, so the reference c stays valid
    // in each round.
    for (const Case& c : misuseCases()) {
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.function + ": " + c.message);
        // A new pair for each row, so that no row depends on what an earlier one did to a solver.
        Env env;
        // Building and closing the pair must not have reported anything; the report checked below
        // then belongs to the call under test.
        expectNoReport();
        // The result is compared as text, which lets void, int, 64-bit and double functions share
        // one table.
        EXPECT_EQ(c.call(env), c.neutral);
        expectReport(c.code, c.message, "tarvek::" + c.function);
    }
}

TEST_F(FlatParamTest, AFailedCheckChangesNothing) {
    Env env;
    // Taken before any wrong call, on both solvers, since the rows use the open one as well as the
    // closed one.
    const std::string openBefore = text(qz_param_to_string, env.open);
    const std::string closedBefore = text(qz_param_to_string, env.closed);
    // Unlike the test above, this runs all rows on one pair, so a change left by any of them would
    // still be there at the end. The return values are ignored here.
    for (const Case& c : misuseCases()) c.call(env);
    // The wrong calls have left their reports behind; they are dropped so that the final check
    // sees only what the getters cause.
    reports().clear();
    EXPECT_EQ(text(qz_param_to_string, env.open), openBefore);
    EXPECT_EQ(text(qz_param_to_string, env.closed), closedBefore);
    // Verbosity and the display and tick intervals do not appear in the short parameter text, so a
    // change to them would escape the comparison above. They are read one by one and must still
    // have their defaults.
    EXPECT_EQ(qz_get_verbosity(env.closed), 1);
    EXPECT_EQ(qz_get_iteration_between_ticks(env.closed), 10000);
    EXPECT_EQ(qz_get_time_between_displays(env.closed), 1);
    // The bounds must still be the ones that closing derived from the constants 5 and 2.5.
    EXPECT_EQ(qz_get_int_objective_bound(env.closed, 0), 5);
    EXPECT_EQ(qz_get_double_objective_bound(env.closed, 1), 2.5);
    expectNoReport();
}

TEST_F(FlatParamTest, RunParametersReadBackWhatWasSet) {
    // Hides the file's Case alias inside this test. Values are held as long long, so that the int
    // parameters and the 64-bit iteration interval fit in the same table.
    struct Case {
        const char* what;
        std::function<void(BSolver*, long long)> set;
        std::function<long long(BSolver*)> get;
        // Read before the first set. All rows share one solver, so this also shows that setting
        // the parameters of earlier rows left this one alone.
        long long defaultValue;
        std::vector<long long> values;
    };
    // The values include the ends of the accepted ranges, the counterpart of the values just
    // outside them in misuseCases: 1 and 1024 threads, annealing levels 0 and 9, 65535 for the
    // displays. Where a lower end is missing, as for displays and ticks, it is the default. The
    // casts to int lose nothing, as each value in those rows fits. Verbosity is not a plain range:
    // 7, 17 and 107 are taken, while 3 and 20 are refused.
    const std::vector<Case> cases = {
        {"seed", [](BSolver* s, long long v) { qz_set_seed(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_seed(s); }, 0, {0, 17, kMaxInt}},
        {"threads", [](BSolver* s, long long v) { qz_set_nb_threads(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_nb_threads(s); }, 2, {1, 1024, 8}},
        {"annealing", [](BSolver* s, long long v) { qz_set_annealing_level(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_annealing_level(s); }, 1, {0, 9, 5}},
        {"displays", [](BSolver* s, long long v) { qz_set_time_between_displays(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_time_between_displays(s); }, 1, {65535, 3}},
        {"ticks", [](BSolver* s, long long v) { qz_set_time_between_ticks(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_time_between_ticks(s); }, 1, {kMaxInt, 60}},
        {"iteration ticks", [](BSolver* s, long long v) { qz_set_iteration_between_ticks(s, v); },
         [](BSolver* s) -> long long { return qz_get_iteration_between_ticks(s); }, 10000, {kMaxLong, 1, 500}},
        {"verbosity", [](BSolver* s, long long v) { qz_set_verbosity(s, static_cast<int>(v)); },
         [](BSolver* s) -> long long { return qz_get_verbosity(s); }, 1, {0, 2, 7, 17, 107, 1}},
    };
    Env env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The closed solver is needed here: on an open model most of these getters would report
        // the state and return -1.
        EXPECT_EQ(c.get(env.closed), c.defaultValue);
        for (long long v : c.values) {
            c.set(env.closed, v);
            // Read after each single set, so a value that was ignored shows up even if a later one
            // is taken.
            EXPECT_EQ(c.get(env.closed), v);
        }
    }
    expectNoReport();
}

TEST_F(FlatParamTest, VerbosityLogFileAndAdvancedParametersWorkWhileModelling) {
    Env env;
    // These setters have no state check that stops them on an open model, unlike the seed or the
    // number of threads.
    qz_set_verbosity(env.open, 27);
    EXPECT_EQ(qz_get_verbosity(env.open), 27);
    qz_set_advanced_param(env.open, "iis", 1);
    qz_set_advanced_str_param(env.open, "dumpFile", "a.qzm");
    // Reads the value from the kernel's parameter object, which shows that the flat setter reached
    // the solver itself.
    EXPECT_TRUE(env.open->param().getBoolAdvancedParam("iis"));
    EXPECT_EQ(env.open->param().getStrAdvancedParam("dumpFile"), "a.qzm");
    // With no log file set the length is 0 and there is no report, which differs from the -1 of a
    // refused call.
    EXPECT_EQ(qz_get_log_file(env.open, nullptr, 0), 0);
    expectNoReport();
}

TEST_F(FlatParamTest, AdvancedParameterSetters) {
    Env env;
    // A reference into the solver: what the flat calls set below is visible through it at once.
    BParam& param = env.closed->param();
    // An unknown name is refused with MODEL and changes nothing.
    qz_set_advanced_param(env.closed, "noSuchParam", 3);
    expectReport(QZ_ERROR_MODEL, "The advanced parameter 'noSuchParam' does not exist",
                 "tarvek::qz_set_advanced_param");
    qz_set_advanced_str_param(env.closed, "noSuchParam", "x");
    expectReport(QZ_ERROR_MODEL, "The advanced parameter 'noSuchParam' does not exist",
                 "tarvek::qz_set_advanced_str_param");
    qz_set_advanced_param(env.closed, "", 3);
    expectReport(QZ_ERROR_MODEL, "The advanced parameter '' does not exist", "tarvek::qz_set_advanced_param");
    EXPECT_EQ(param.modifiedAdvancedParamsToString(), "");

    // The setter takes an int, but this parameter is stored as a 64-bit integer, so it is read
    // with the long getter. The one setter serves int, 64-bit and boolean parameters.
    qz_set_advanced_param(env.closed, "syncIterations", 5);
    EXPECT_EQ(param.getLongAdvancedParam("syncIterations"), 5);
    // Negative values are refused only for parameters with a range of their own, such as
    // targetingLevel; this one takes -2.
    qz_set_advanced_param(env.closed, "restartingLevel", -2);
    EXPECT_EQ(param.getIntAdvancedParam("restartingLevel"), -2);
    // For a boolean parameter 0 reads back as false.
    qz_set_advanced_param(env.closed, "amplifierEnabled", 0);
    EXPECT_FALSE(param.getBoolAdvancedParam("amplifierEnabled"));
    qz_set_advanced_str_param(env.closed, "dumpGlobalLpFile", "relaxation.mps.gz");
    EXPECT_EQ(param.getStrAdvancedParam("dumpGlobalLpFile"), "relaxation.mps.gz");
    // The ends of the ranges are accepted.
    for (const auto& [name, value] : {std::pair<const char*, int>{"maxPriority", 1}, {"rulesSize", 0}, {"rulesSize", 2},
                                      {"targetingLevel", 0}, {"targetingLevel", 10}}) {
        // Set on the open solver on purpose: the listing of the closed one, compared below, must
        // show only the four parameters set above. For rulesSize both 0 and 2 are taken, while the
        // 1 between them is refused in misuseCases.
        qz_set_advanced_param(env.open, name, value);
        EXPECT_EQ(env.open->param().getIntAdvancedParam(name), value) << name;
    }
    expectNoReport();
    // The listing is sorted by name, not by the order of the calls: syncIterations was set first
    // and comes last. The refused name noSuchParam does not appear.
    EXPECT_EQ(param.modifiedAdvancedParamsToString(),
              "\nAdvanced params:\n"
              "  amplifierEnabled = false\n"
              "  dumpGlobalLpFile = relaxation.mps.gz\n"
              "  restartingLevel = -2\n"
              "  syncIterations = 5\n");
}

// An empty dump file, or one no writer takes, broke every later solve: it
// is refused when set, and the solver keeps solving.
TEST_F(FlatParamTest, ADumpFileNoWriterTakesIsRefusedWhenSet) {
    Env env;
    for (const char* name : {"dumpFile", "dumpGlobalLpFile"}) {
        for (const char* value : {"", "x.txt"}) {
            qz_set_advanced_str_param(env.closed, name, value);
            // Stops the test when the count is wrong, because front() below needs an element.
            // Exactly one report per refused value is expected.
            ASSERT_EQ(reports().size(), 1u) << name << " " << value;
            EXPECT_EQ(reports().front().code, QZ_ERROR_FILE);
            // Finding the text at position 0 makes this a prefix test: the message may go on after
            // the parameter's name, and that part is left open.
            EXPECT_EQ(reports().front().message.find("The output file format is not recognized for [" +
                                                     std::string(value) + "] (advanced parameter '" + name + "'"),
                      0u)
                << reports().front().message;
            reports().clear();
        }
    }
    EXPECT_EQ(env.closed->param().modifiedAdvancedParamsToString(), "");
    qz_set_verbosity(env.closed, 0);
    qz_set_advanced_param(env.closed, "global", 1);
    // With no phase there is no time or iteration limit, so the solve has to end by itself. The
    // constraint forces the only decision, x, to true and all objectives are constants, so the one
    // feasible solution is also the optimum.
    qz_solve(env.closed);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(env.closed), QZ_STATUS_OPTIMAL);
}

TEST_F(FlatParamTest, ObjectiveBoundsReadBackTheSlot) {
    Env env;
    // Closing sets a constant objective's bound to its value.
    EXPECT_EQ(qz_get_int_objective_bound(env.closed, 0), 5);
    EXPECT_EQ(qz_get_double_objective_bound(env.closed, 1), 2.5);
    EXPECT_EQ(qz_get_int_objective_bound(env.closed, 2), 1);

    // A bound set by hand replaces the one from closing and is not checked against the objective:
    // -9 is kept although the expression is the constant 5.
    qz_set_int_objective_bound(env.closed, 0, -9);
    EXPECT_EQ(qz_get_int_objective_bound(env.closed, 0), -9);
    // The expression here is the constant 1, yet the bound is not clipped to 0 or 1; the largest
    // 64-bit value comes back whole.
    qz_set_int_objective_bound(env.closed, 2, kMaxLong);
    EXPECT_EQ(qz_get_int_objective_bound(env.closed, 2), kMaxLong);
    // Infinities are accepted in both directions. Of the special double values only NaN is
    // refused, in misuseCases.
    qz_set_double_objective_bound(env.closed, 1, kInf);
    EXPECT_EQ(qz_get_double_objective_bound(env.closed, 1), kInf);
    qz_set_double_objective_bound(env.closed, 1, -kInf);
    EXPECT_EQ(qz_get_double_objective_bound(env.closed, 1), -kInf);
    // An eighth has an exact binary form, so comparing with plain equality is correct.
    qz_set_double_objective_bound(env.closed, 1, -0.125);
    EXPECT_EQ(qz_get_double_objective_bound(env.closed, 1), -0.125);
    expectNoReport();
}

TEST_F(FlatParamTest, ParameterText) {
    Env env;
    // With the model open no objective has a bound.
    EXPECT_EQ(text(qz_param_to_string, env.open),
              "Param: \n"
              "  no time limit, no iteration limit\n"
              "  seed = 0, nb threads = 2, annealing level = 1\n"
              "\n"
              "Objectives:\n"
              "  Obj 0: maximize, no bound\n"
              "  Obj 1: minimize, no bound\n"
              "  Obj 2: maximize, no bound\n");

    // The run parameters need the closed solver, and each gets a value other than its default, so
    // that a line printing defaults would be noticed.
    qz_set_seed(env.closed, 12);
    qz_set_nb_threads(env.closed, 4);
    qz_set_annealing_level(env.closed, 0);
    qz_set_advanced_param(env.closed, "preprocessingEnabled", 0);
    std::vector<int32_t> weights = {1, 2, 3};
    // Goes through the kernel's parameter object because the flat int setter refuses a list, as
    // the moveSwapWeights row in misuseCases shows.
    env.closed->param().setIntListAdvancedParam("moveSwapWeights", weights);
    // Limits belong to phases. The first line of the parameter text shows their totals, which with
    // a single phase are simply its own 30 seconds and 1000 iterations.
    const int phase = qz_add_phase(env.closed);
    qz_phase_set_time_limit(env.closed, phase, 30);
    qz_phase_set_iteration_limit(env.closed, phase, 1000);
    expectNoReport();
    // Closing has given each objective its constant as bound, where the open model showed none.
    // The advanced parameters come sorted by name, so moveSwapWeights precedes
    // preprocessingEnabled although it was set later.
    EXPECT_EQ(text(qz_param_to_string, env.closed),
              "Param: \n"
              "  time limit = 30 sec, iteration limit = 1000\n"
              "  seed = 12, nb threads = 4, annealing level = 0\n"
              "\n"
              "Objectives:\n"
              "  Obj 0: maximize, bound = 5\n"
              "  Obj 1: minimize, bound = 2.5\n"
              "  Obj 2: maximize, bound = 1\n"
              "\n"
              "Advanced params:\n"
              "  moveSwapWeights = {1, 2, 3}\n"
              "  preprocessingEnabled = false\n");

    // Two enabled phases of the largest time limit overflow the sum: no limit.
    qz_phase_set_time_limit(env.closed, phase, kMaxInt);
    const int second = qz_add_phase(env.closed);
    // Twice 2147483647 is 4294967294, more than an int can hold. The iteration limits are added
    // separately and do not overflow: 1000 + 5 = 1005.
    qz_phase_set_time_limit(env.closed, second, kMaxInt);
    qz_phase_set_iteration_limit(env.closed, second, 5);
    // The first 48 characters are the title line, 8 with its line break, and the line with the
    // limits, 40 with its own. The rest of the text is not looked at.
    EXPECT_EQ(text(qz_param_to_string, env.closed).substr(0, 48), "Param: \n  no time limit, iteration limit = 1005\n");
}

TEST_F(FlatParamTest, FullListingFromVerbosityTwenty) {
    Env env;
    qz_set_advanced_param(env.open, "iis", 1);
    const std::string shortText = text(qz_param_to_string, env.open);
    // The section is 31 characters long: 18 for the blank line and the heading, 13 for the line
    // with iis. The same number is used below to cut the section off again.
    EXPECT_EQ(shortText.substr(shortText.size() - 31), "\nAdvanced params:\n  iis = true\n");

    // Both values lie above the threshold of 20, where the list of changed parameters gives way to
    // the list of all of them.
    for (int verbosity : {27, 107}) {
        qz_set_verbosity(env.open, verbosity);
        const std::string full = text(qz_param_to_string, env.open);
        // The part before the advanced parameters stays the same; only the last section is
        // exchanged for the kernel's full listing.
        EXPECT_EQ(full, shortText.substr(0, shortText.size() - 31) + env.open->param().allAdvancedParamsToString());
        // In the full listing an M in front of the name marks a parameter that was changed. It
        // stands inside the indentation, so the names stay aligned, and the unchanged
        // finalCheckEnabled and global have spaces there.
        EXPECT_NE(full.find("\n  Other\n      finalCheckEnabled = false\n      global = false\n    M iis = true\n"),
                  std::string::npos);
    }
    // Going back below 20 brings back the short form, so the text depends on the verbosity at the
    // time of the call.
    qz_set_verbosity(env.open, 17);
    EXPECT_EQ(text(qz_param_to_string, env.open), shortText);
}

TEST_F(FlatParamTest, SolverTextJoinsModelParametersAndPhases) {
    Env env;
    // Does for the model text what the text helper does for the others, but without checking that
    // both calls return the same length.
    auto modelText = [](BSolver* s) {
        std::string out(static_cast<size_t>(qz_model_to_string(s, nullptr, 0)) + 1, '\0');
        out.resize(static_cast<size_t>(qz_model_to_string(s, out.data(), static_cast<int>(out.size()))));
        return out;
    };
    // The solver text is the three parts joined without separators, in the order model,
    // parameters, phases. It is compared with the single functions, so this test need not change
    // when their layout does.
    EXPECT_EQ(text(qz_solver_to_string, env.open),
              modelText(env.open) + text(qz_param_to_string, env.open) + "Phases:\n  (no phases)\n");

    // Each qz_add_phase returns the new phase's index, which is passed on directly; the order of
    // these calls gives the phases 0, 1 and 2.
    qz_phase_set_time_limit(env.closed, qz_add_phase(env.closed), 10);
    const int second = qz_add_phase(env.closed);
    // Chooses objective 0. Phase 0 makes no choice and is printed with objective 2, the last of
    // the three.
    qz_phase_set_optimized_objective(env.closed, second, 0);
    // A disabled phase is printed without limits or objective.
    qz_phase_set_enabled(env.closed, qz_add_phase(env.closed), false);
    expectNoReport();
    const std::string solverText = text(qz_solver_to_string, env.closed);
    EXPECT_EQ(solverText, modelText(env.closed) + text(qz_param_to_string, env.closed) +
                              "Phases:\n"
                              "  Phase 0: time limit = 10 sec, no iteration limit, optimized objective = 2\n"
                              "  Phase 1: no time limit, no iteration limit, optimized objective = 0\n"
                              "  Phase 2: phase disabled\n");
    // rfind with start position 0 can only match at the beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(solverText.rfind("Model: \n", 0), 0u);

    // Text out: the length without a buffer, then the strncpy rule.
    char small[6] = {'#', '#', '#', '#', '#', '#'};
    // Five of the six bytes are offered. They receive "Model" without a terminator, the sixth
    // keeps its '#', and the return value is the length of the whole text, not of the part
    // written.
    EXPECT_EQ(qz_solver_to_string(env.closed, small, 5), static_cast<int>(solverText.size()));
    EXPECT_EQ(std::string(small, 6), "Model#");
}

// Gives each test an empty directory for its log files. The directory is named after the test, so
// the tests of this fixture do not share one, and it is removed when the test is over.
class FlatLogFileTest : public FlatParamTest {
protected:
    void SetUp() override {
        FlatParamTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) / (std::string("flatlog_") + info->name());
        // Clears what an interrupted earlier run may have left, since TearDown did not get to run
        // then.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The Env of a test is a local of its body and is already destroyed here, so no solver is
        // left that could still hold a log file in the directory.
        std::filesystem::remove_all(dir_);
        FlatParamTest::TearDown();
    }
    // Reads the file as bytes, so that line ends are compared as they were written. A file that
    // cannot be opened gives an empty text, not an error.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::filesystem::path dir_;
};

TEST_F(FlatLogFileTest, LogFileIsWrittenAndReadBack) {
    Env env;
    const std::string file = (dir_ / "solve.log").string();
    qz_set_log_file(env.closed, file.c_str());
    expectNoReport();

    EXPECT_EQ(qz_get_log_file(env.closed, nullptr, 0), static_cast<int>(file.size()));
    char buffer[4] = {'#', '#', '#', '#'};
    // The full length is returned even though only three characters fit. The fourth byte keeps its
    // '#', as no terminator is added when the text is cut.
    EXPECT_EQ(qz_get_log_file(env.closed, buffer, 3), static_cast<int>(file.size()));
    EXPECT_EQ(std::string(buffer, 4), file.substr(0, 3) + "#");
    // One byte more than the path, which is just enough for the terminator that EXPECT_STREQ
    // needs.
    std::vector<char> whole(file.size() + 1, '#');
    EXPECT_EQ(qz_get_log_file(env.closed, whole.data(), static_cast<int>(whole.size())),
              static_cast<int>(file.size()));
    EXPECT_STREQ(whole.data(), file.c_str());

    // Everything the solver prints reaches the log file as well.
    ::testing::internal::CaptureStdout();
    // The text goes to standard output and to the log file; capturing the output keeps it out of
    // the test's own.
    env.closed->param().logger().write("Phase 0:\n");
    ::testing::internal::GetCapturedStdout();
    // The solver still has the log file in use at this point, so the text must have reached the
    // file without waiting for it to be closed.
    EXPECT_EQ(read(file), "Phase 0:\n");

    // A null path closes the log file; what follows is no longer logged.
    qz_set_log_file(env.closed, nullptr);
    EXPECT_EQ(qz_get_log_file(env.closed, nullptr, 0), 0);
    ::testing::internal::CaptureStdout();
    env.closed->param().logger().write("after\n");
    ::testing::internal::GetCapturedStdout();
    // The earlier content is kept: closing the log file neither empties nor removes it, and
    // "after" went to standard output only.
    EXPECT_EQ(read(file), "Phase 0:\n");
    expectNoReport();
}

TEST_F(FlatLogFileTest, UnwritableLogFileIsReported) {
    Env env;
    const std::string good = (dir_ / "good.log").string();
    // The directory in between is never created, so the file cannot be opened for writing.
    const std::string bad = (dir_ / "no-such-dir" / "x.log").string();
    qz_set_log_file(env.open, good.c_str());
    qz_set_log_file(env.open, bad.c_str());
    // One report for the two calls: setting the good path must succeed silently, and only the
    // second call may fail.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].code, QZ_ERROR_FILE);
    EXPECT_EQ(reports()[0].function, "tarvek::qz_set_log_file");
    // Looks only for the quoted path, so the wording around it may change without breaking the
    // test.
    EXPECT_NE(reports()[0].message.find("'" + bad + "'"), std::string::npos) << reports()[0].message;
    reports().clear();
    // The previous log file stays in use.
    EXPECT_EQ(qz_get_log_file(env.open, nullptr, 0), static_cast<int>(good.size()));
}

}  // namespace
}  // namespace tarvek
