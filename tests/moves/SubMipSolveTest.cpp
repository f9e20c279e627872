// The sub-MIP move at solve level: MIPLIB 3 models searched on one thread
// without the LP/MIP task, seeds 1 to 3 and iteration limits, end feasible
// within 2% of CBC's optimum (run in the test), or end feasible with at most
// half the median gap of the search without the move.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PeerSolvers.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

struct Instance {
    const char* name;
    long long iterations;
};

// The relative gap to CBC's optimum after a search of the file with the
// given seed and iteration limit; infinite when the search ends infeasible.
double searchGap(const std::string& path, double optimum, int seed, long long iterations, int subMip = 1) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.c_str());
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, seed);
    qz_set_advanced_param(s, "moveSubMipEnabled", subMip);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), iterations);
    qz_solve(s);
    const bool feasible = qz_get_solution_status(s) >= QZ_STATUS_FEASIBLE;
    const double value = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);
    return feasible ? std::fabs(value - optimum) / std::max(1.0, std::fabs(optimum)) : INFINITY;
}

void expectWithinTwoPercent(const Instance& instance) {
    const std::string path = std::string("/work/shared/data/miplib3/") + instance.name + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const mipsolver::test::PeerResult cbc = mipsolver::test::RunCbc(path);
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    for (int seed = 1; seed <= 3; ++seed) {
        const double gap = searchGap(path, cbc.objective, seed, instance.iterations);
        EXPECT_LE(gap, 0.02) << instance.name << ", seed " << seed << ": gap " << gap << " to " << cbc.objective;
    }
}

// A few seconds per seed.
class SubMipSolveTest : public ::testing::TestWithParam<Instance> {};

TEST_P(SubMipSolveTest, EndsWithinTwoPercentOfCbcsOptimum) { expectWithinTwoPercent(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Miplib3, SubMipSolveTest, ::testing::Values(Instance{"bell5", 3000}, Instance{"gt2", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Up to a minute and more per seed: every attempt solves the root node of the
// whole model.
class SubMipSolveLongTest : public ::testing::TestWithParam<Instance> {};

TEST_P(SubMipSolveLongTest, EndsWithinTwoPercentOfCbcsOptimum) { expectWithinTwoPercent(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Miplib3, SubMipSolveLongTest,
                         ::testing::Values(Instance{"p0201", 3000}, Instance{"egout", 3000}, Instance{"p0282", 3000},
                                           Instance{"vpm2", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Under the same iteration limit, seeds 1 to 3: every search with the
// sub-MIP move ends feasible, and its median gap is at most half the median
// gap without the move (infinite where those end infeasible).
// fixnet6 needs the longest run: until the search is feasible, the
// 500-decision sub-models around its point are infeasible and the move's
// weight falls, so the move starts to pay only after the search alone has
// found a point.
class SubMipHalvesTheGapLongTest : public ::testing::TestWithParam<Instance> {};

TEST_P(SubMipHalvesTheGapLongTest, EndsFeasibleWithAtMostHalfTheMedianGap) {
    const Instance& instance = GetParam();
    const std::string path = std::string("/work/shared/data/miplib3/") + instance.name + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const mipsolver::test::PeerResult cbc = mipsolver::test::RunCbc(path);
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    std::vector<double> with, without;
    for (int seed = 1; seed <= 3; ++seed) {
        with.push_back(searchGap(path, cbc.objective, seed, instance.iterations, 1));
        without.push_back(searchGap(path, cbc.objective, seed, instance.iterations, 0));
        EXPECT_TRUE(std::isfinite(with.back())) << instance.name << ", seed " << seed << " ends infeasible";
    }
    EXPECT_LE(median(with), median(without) / 2) << "median gap " << median(with) << " with the move, "
                                                  << median(without) << " without";
}

INSTANTIATE_TEST_SUITE_P(Miplib3, SubMipHalvesTheGapLongTest,
                         ::testing::Values(Instance{"khb05250", 20000}, Instance{"p0548", 3000},
                                           Instance{"dcmulti", 3000}, Instance{"fixnet6", 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvek
