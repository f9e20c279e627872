// Stops of solves with "global": the LP/MIP task may be deep in presolve, in
// a cut round, in a sub-MIP or in its LP when the stop comes, and the solve
// must still return at once. qiu (MIPLIB 3), whose root cut rounds are long,
// is stopped 1 s after its phase began, by qz_stop from another thread and
// by the phase's time limit, 20 times. The bound asserted is wide (3 s, on a
// loaded machine; the benchmark StopBench prints the delays themselves), and
// a stopped solve may call its solution optimal only at the known optimum.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../support/StoppedSolve.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

// The optimum of qiu (MIPLIB 3).
constexpr double kQiuOptimum = -132.873137;
constexpr auto kStopAfter = std::chrono::seconds(1);
// Far above the 0.5 s a stop takes, so that only a solve deaf to the stop
// fails, not a slow machine.
constexpr double kWideMarginSeconds = 3.0;

TEST(GlobalStopLongTest, QiuStoppedAfterOneSecondReturnsAtOnceWithoutAFalseProof) {
    const std::filesystem::path path = "/work/shared/data/miplib3/qiu.mps.gz";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    for (int run = 0; run < 20; ++run) {
        const bool byTimeLimit = run % 2 == 1;
        SCOPED_TRACE("run " + std::to_string(run) + (byTimeLimit ? ", time limit" : ", qz_stop"));
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, path.string().c_str());
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 2);
        qz_set_seed(s, run + 1);
        const testing::StoppedSolve stopped = testing::solveStoppedAfter(s, kStopAfter, byTimeLimit);
        ASSERT_TRUE(stopped.started);
        EXPECT_LT(stopped.delay, kWideMarginSeconds);
        const double objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
        if (qz_get_solution_status(s) == QZ_STATUS_OPTIMAL) {
            EXPECT_NEAR(objective, kQiuOptimum, 1e-4);
        }
        EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
