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

}  // namespace
}  // namespace mipsolver::test
