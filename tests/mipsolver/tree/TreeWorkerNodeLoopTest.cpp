// Branch and bound through the node loop: MIPLIB 3 optima against CBC, and
// seeded small MIPs (minimised and maximised; feasible, infeasible and
// integer infeasible) against an enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "DepthFirstHarness.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"

namespace mipsolver::test {
namespace {

// ---- MIPLIB 3 ------------------------------------------------------------------

struct MiplibCase {
    const char* model;
    double optimum;
    int64_t nodeLimit;
};
void PrintTo(const MiplibCase& c, std::ostream* os) { *os << c.model; }

// Plain depth-first branch and bound (most fractional variable, no cuts; the
// LP-solution heuristics and dives as the node loop runs them) reaches the
// optimum CBC finds in the same run, and the optimum it knows of, within its
// node limit; with withCuts the cut rounds run at every node as the switches'
// defaults ask.
void ExpectCbcOptimum(const MiplibCase& c, bool withCuts = false) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    // CBC with its cuts and heuristics off, as the search here runs.
    const CbcRun cbc = RunCbcWith(tarvek::test::MiplibPath(c.model), "-cuts off -heuristics off");
    ASSERT_TRUE(cbc.optimal) << c.model;
    EXPECT_NEAR(cbc.objective, c.optimum, 1e-6 * std::max(1.0, std::fabs(c.optimum)));
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(c.model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    if (!withCuts) world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    TreeWorker& w = world.AddWorker();
    HarnessOptions options;
    options.nodeLimit = c.nodeLimit;
    const HarnessResult r = RunDepthFirst(world, w, options);
    ASSERT_EQ(r.status, HarnessResult::Optimal) << c.model << " after " << r.nodes << " nodes";
    EXPECT_TRUE(CloseRelative(r.objective, cbc.objective, 1e-6))
        << c.model << ": " << r.objective << " against CBC's " << cbc.objective << " (" << r.nodes << " nodes)";
    std::printf("%s%s: %lld nodes, %lld LP iterations\n", c.model, withCuts ? " with cuts" : "",
                static_cast<long long>(r.nodes), static_cast<long long>(r.lpIterations));
}

const auto kCaseName = [](const ::testing::TestParamInfo<MiplibCase>& info) { return std::string(info.param.model); };

class NodeLoopMiplib : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(NodeLoopMiplib, DepthFirstReachesCbcOptimum) { ExpectCbcOptimum(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Miplib3, NodeLoopMiplib,
                         ::testing::Values(MiplibCase{"p0033", 3089, 20000}, MiplibCase{"p0201", 7615, 50000}),
                         kCaseName);

// The same two with cut rounds and filtering at every node.
class NodeLoopMiplibCuts : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(NodeLoopMiplibCuts, DepthFirstWithCutsReachesCbcOptimum) { ExpectCbcOptimum(GetParam(), true); }
INSTANTIATE_TEST_SUITE_P(Miplib3, NodeLoopMiplibCuts,
                         ::testing::Values(MiplibCase{"p0033", 3089, 20000}, MiplibCase{"p0201", 7615, 50000}),
                         kCaseName);

// lseu with cut rounds at every node (local cuts travel with the node
// records). Plain depth-first search on mod008 with the root's cuts finds
// its incumbents later than without them and passes the node limit.
class NodeLoopMiplibCutsLongTest : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(NodeLoopMiplibCutsLongTest, DepthFirstWithCutsReachesCbcOptimum) { ExpectCbcOptimum(GetParam(), true); }
INSTANTIATE_TEST_SUITE_P(Miplib3, NodeLoopMiplibCutsLongTest, ::testing::Values(MiplibCase{"lseu", 1120, 400000}),
                         kCaseName);

// The two that take 10^5 nodes and more.
class NodeLoopMiplibLongTest : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(NodeLoopMiplibLongTest, DepthFirstReachesCbcOptimum) { ExpectCbcOptimum(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Miplib3, NodeLoopMiplibLongTest,
                         ::testing::Values(MiplibCase{"mod008", 307, 400000}, MiplibCase{"lseu", 1120, 400000}),
                         kCaseName);

// ---- Heuristics after a node LP -----------------------------------------------

// Knapsack rows over binaries and small integers whose costs follow their
// weights (so that the LP bound is weak), all integral: the objective lies
// on the integers, and a rounded LP solution one unit above a node's LP
// bound cuts the node off.
WorkerProblem IntegralKnapsacks(uint32_t seed) {
    std::mt19937 rng(seed);
    WorkerProblem p;
    const int32_t n = 24 + static_cast<int32_t>(rng() % 8);
    const int32_t m = 3 + static_cast<int32_t>(rng() % 3);
    std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int32_t j = 0; j < n; ++j) {
        double weight = 0;
        for (int32_t i = 0; i < m; ++i)
            if (rng() % 3 != 0) weight += a[i][j] = static_cast<double>(5 + rng() % 16);
        const bool binary = rng() % 5 != 0;
        p.AddCol(binary ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0, binary ? 1 : 2,
                 -std::floor(weight / m) - static_cast<double>(rng() % 4));
    }
    for (int32_t i = 0; i < m; ++i) {
        double sum = 0;
        for (int32_t j = 0; j < n; ++j) sum += a[i][j];
        const int32_t r = p.AddRow(VnlBndUp, -1e30, std::floor(0.5 * sum));
        for (int32_t j = 0; j < n; ++j)
            if (a[i][j] != 0.0) p.Set(r, j, a[i][j]);
    }
    return p;
}

struct BetterEvents {
    int32_t atNode = 0;
    static int32_t Count(int32_t where, void*, void* user) {
        if (where == VnlWhereOptMipBetterIntSolFound) ++static_cast<BetterEvents*>(user)->atNode;
        return 0;
    }
};

// A node below the root whose LP solve improved the incumbent through the
// LP-solution heuristics (origins 2 to 4) is reported to the callback with
// event 32 also when that incumbent prunes the node at once. The root's
// heuristics are off, so that the tree finds the incumbents.
TEST(NodeLoopHeuristics, AnImprovingLpHeuristicIsReportedAtTheNodeItPrunes) {
    int32_t pruned = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TreeWorkerWorld world(IntegralKnapsacks(seed));
        world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
        for (const int32_t root : {VnlPrmIntMipRootHeuristicSins, VnlPrmIntMipRootHeuristicDiving,
                                   VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipRootHeuristicRens})
            world.intPrm.Entry(root).value = 0;
        BetterEvents events;
        TreeWorkerSetup setup = world.Setup();
        setup.callback = BetterEvents::Count;
        setup.callbackUserData = &events;
        TreeWorker& w = *world.tree->AddWorker(setup);
        double before = DBL_MAX;
        HarnessOptions options;
        options.nodeLimit = 3000;
        options.afterNode = [&](Node* node, int32_t result) {
            const MipSolutionPool& found = w.GetNodeSolutionPool();
            bool fromLp = false;
            for (int32_t k = 0; k < found.GetNumSolutions(); ++k) {
                const int32_t origin = found.GetWhere(k);
                fromLp |= origin >= 2 && origin <= 4 && found.GetObjective(k) < before - 1e-6;
            }
            if (!node->IsRoot() && result == TreeWorker::NodePrunedByBound && fromLp) {
                ++pruned;
                EXPECT_GE(events.atNode, 1) << "node " << node->GetNumber();
            }
            const MipSolutionPool& pool = w.GetIncumbentPool();
            before = pool.GetNumSolutions() > 0 ? pool.GetObjective(0) : DBL_MAX;
            events.atNode = 0;
        };
        const HarnessResult r = RunDepthFirst(world, w, options);
        ASSERT_EQ(r.status, HarnessResult::Optimal);
        if (HasFailure()) break;
    }
    EXPECT_GT(pruned, 0);
    std::printf("nodes pruned by an LP heuristic's incumbent: %d\n", pruned);
}

}  // namespace
}  // namespace mipsolver::test
