// Netlib problems through the tarvek solve with the LP/MIP task ("global"):
// the task's optimum is read back as a feasible solution and, the
// relaxation being exact, ends the solve OPTIMAL at the optimum CLP finds on
// the same file, long before the time limit. Solves of up to a minute: label
// long. Beside them, the netlib files with a right-hand side on the objective
// row, solved in a moment: the objective's value holds the constant as CLP
// and CBC read it (minus that right-hand side), not as GLPK does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "api/qzapi.h"

namespace mipsolver::test {
namespace {

using namespace tarvek;

constexpr int kTimeLimit = 120;

class GlobalNetlibLongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GlobalNetlibLongTest, EndsOptimalAtTheLpOptimum) {
    const std::string path = tarvek::test::NetlibPath(GetParam());
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    const PeerResult clp = RunClp(path);
    ASSERT_TRUE(clp.optimal) << clp.output;

    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.c_str());
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 2);
    qz_set_seed(s, 1);
    const int phase = qz_add_phase(s);
    qz_phase_set_time_limit(s, phase, kTimeLimit);
    qz_solve(s);
    const QzSolutionStatus status = qz_get_solution_status(s);
    const double objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    const int seconds = qz_stats_get_running_time(s, phase);
    qz_delete_solver(s);

    EXPECT_EQ(status, QZ_STATUS_OPTIMAL);
    // The file's objective constant, if any, is the same for both.
    EXPECT_NEAR(objective, clp.objective, 1e-6 * std::max(1.0, std::fabs(clp.objective)));
    EXPECT_LT(seconds, kTimeLimit / 2);
}

// e226 has the right-hand side -7.113 on its objective row, grow7 has 0.
class GlobalNetlibObjectiveConstantTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GlobalNetlibObjectiveConstantTest, TheOptimumHoldsTheConstantAsClpAndCbcReadIt) {
    const std::string path = tarvek::test::NetlibPath(GetParam());
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable() || !PeersAvailable()) GTEST_SKIP() << "clp, cbc or glpsol is not installed";
    const PeerResult clp = RunClp(path);
    const PeerResult cbc = RunCbc(path);
    ASSERT_TRUE(clp.optimal) << clp.output;
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    ASSERT_TRUE(CloseRelative(cbc.objective, clp.objective, 1e-6)) << cbc.objective << " " << clp.objective;

    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.c_str());
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, 1);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 1000000);
    qz_solve(s);
    const QzSolutionStatus status = qz_get_solution_status(s);
    const double objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);

    EXPECT_EQ(status, QZ_STATUS_OPTIMAL);
    EXPECT_NEAR(objective, clp.objective, 1e-6 * std::max(1.0, std::fabs(clp.objective)));
    // GLPK takes the right-hand side itself as the constant: its optimum is
    // ours plus twice the right-hand side (e226: -25.86 beside -11.64).
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(GetParam());
    const PeerResult glpk = RunGlpsol(path, "--freemps");
    ASSERT_TRUE(glpk.optimal) << glpk.output;
    EXPECT_NEAR(glpk.objective - 2 * loaded.glpkObjectiveConstant, objective,
                1e-6 * std::max(1.0, std::fabs(objective)));
}

INSTANTIATE_TEST_SUITE_P(Netlib, GlobalNetlibObjectiveConstantTest, ::testing::Values("e226", "grow7"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Netlib, GlobalNetlibLongTest, ::testing::Values("pilot4", "greenbea", "pilot", "80bau3b", "share1b"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace mipsolver::test
