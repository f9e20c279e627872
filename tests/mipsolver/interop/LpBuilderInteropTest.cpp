// Linear relaxations built from local-search models, written out and solved
// by the peers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PeerSolvers.h"
#include "search/LpBuilder.h"
#include "../../moves/MoveTestSupport.h"

namespace tarvek {
namespace {

using mipsolver::test::PeerResult;
using testing::SearchState;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "lpbuilder-" + std::to_string(getpid()) + "-" + name;
}

// Builds over every decision and writes the LP to the file.
void buildAndWrite(SearchState& s, const std::string& path) {
    LpBuilder lp(*s.structure);
    lp.selectAllBoolDecisions();
    lp.selectAllIntDecisions();
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    lp.ownSolver().WriteProblem(path.c_str());
}

// The best value of a 0/1 knapsack by dynamic programming over capacities.
int64_t knapsackOptimum(const std::vector<int64_t>& weight, const std::vector<int64_t>& value, int64_t capacity) {
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    for (size_t i = 0; i < weight.size(); ++i)
        for (int64_t c = capacity; c >= weight[i]; --c) best[c] = std::max(best[c], best[c - weight[i]] + value[i]);
    return best[capacity];
}

TEST(LpBuilderInteropTest, KnapsackOfFiftyItemsSolvedByCbc) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    SearchState s;
    uint32_t draw = 2024;
    std::vector<uint32_t> items;
    std::vector<int64_t> weight, value;
    for (int i = 0; i < 50; ++i) {
        items.push_back(s.b.boolDecision());
        weight.push_back(1 + randomBelow(draw, 30));
        value.push_back(1 + randomBelow(draw, 40));
    }
    const int64_t capacity = 250;
    s.b.constraint(s.b.binary(kindLeq, s.b.scalarSum(items, weight), s.b.constant(capacity)));
    s.b.objective(s.b.scalarSum(items, value), 1);
    s.build();
    const std::string path = tempPath("knapsack.lp");
    buildAndWrite(s, path);
    const PeerResult cbc = mipsolver::test::RunCbc(path);
    std::remove(path.c_str());
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    // The LP minimizes minus the maximized objective.
    EXPECT_NEAR(cbc.objective, -static_cast<double>(knapsackOptimum(weight, value, capacity)), 1e-6);
}

// min max(x, y) + f(x), f convex through (0, 4), (2, 0), (10, 8), with
// x >= y and x + y >= 4 over [0, 10]^2: x >= 2, so the cost is x + (x - 2)
// from x = 2 on, and the optimum is 2 at x = y = 2.
TEST(LpBuilderInteropTest, MaximumAndConvexPiecewiseCostSolvedByGlpsol) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 10.0);
    const uint32_t y = s.b.floatDecision(0.0, 10.0);
    const double inf = std::numeric_limits<double>::infinity();
    const uint32_t maximum = s.b.node(kindDoubleMax, {x, y}, {doubleToWord(-inf)});
    const uint32_t xs = s.b.node(kindDoubleConstArray, {}, {doubleToWord(0.0), doubleToWord(2.0), doubleToWord(10.0)});
    const uint32_t ys = s.b.node(kindDoubleConstArray, {}, {doubleToWord(4.0), doubleToWord(0.0), doubleToWord(8.0)});
    const uint32_t cost = s.b.node(kindPiecewise, {xs, ys, x});
    s.b.constraint(s.b.binary(kindDoubleGeq, x, y));
    const uint32_t sum = s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)});
    s.b.constraint(s.b.binary(kindDoubleGeq, sum, s.b.doubleConstant(4.0)));
    s.b.objective(s.b.node(kindDoubleSum, {maximum, cost}, {doubleToWord(0.0)}));
    s.build();
    const std::string path = tempPath("maxpiecewise.lp");
    buildAndWrite(s, path);
    const PeerResult glpk = mipsolver::test::RunGlpsol(path, "--lp");
    std::remove(path.c_str());
    ASSERT_TRUE(glpk.optimal) << glpk.output;
    EXPECT_NEAR(glpk.objective, 2.0, 1e-6);
}

}  // namespace
}  // namespace tarvek
