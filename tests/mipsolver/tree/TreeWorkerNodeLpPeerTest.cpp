// The node LP after each of 200 seeded bound changes against CLP on the LP
// written out: the hot-started solve and CLP agree on the outcome and, when
// optimal, on the objective (a few seconds a model: 200 CLP runs each).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "TreeWorkerWorld.h"

namespace mipsolver::test {
namespace {

// Checks warm-started node solves against an independent solver over a long run of single bound
// changes on one shared worker. Each round tightens one column's local bound, solves, writes the
// LP out for CLP while the change is still in place, then puts the bound back and solves again.
// That last solve matters because the next round picks its column and its branching value from the
// node solution it leaves.
class TreeWorkerNodeLpClpTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

TEST_P(TreeWorkerNodeLpClpTest, EveryBranchedLpAgreesWithClp) {
    const std::string model = GetParam();
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult hot;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), hot), TreeWorker::LpOptimal) << model;
    // The model name and the process id keep tests that run in parallel from overwriting each
    // other's file.
    const std::string path =
        ::testing::TempDir() + "/treeworker_peer_" + model + "_" + std::to_string(getpid()) + ".lp";
    std::mt19937 rng(11);
    int32_t optimal = 0, infeasible = 0;
    for (int32_t change = 0; change < 200; ++change) {
        // A fractional integer column of the current solution, or any column;
        // a branching change towards either side.
        const int32_t m = w.GetNumRows();
        std::vector<int32_t> fractional;
        for (int32_t j = 0; j < w.GetNumCols(); ++j) {
            const double x = w.GetNodeSolution().GetXxConst()[j];
            if (world.p.colType[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6) fractional.push_back(j);
        }
        const int32_t j = fractional.empty() ? static_cast<int32_t>(rng() % static_cast<uint32_t>(w.GetNumCols()))
                                             : fractional[rng() % fractional.size()];
        Bound b;
        // Variables are numbered rows first, so column j is m + j. The bound is kept here for the
        // undo at the end of the round.
        w.GetLocalBound(m + j, b.key, b.lower, b.upper);
        const double x = w.GetNodeSolution().GetXxConst()[j];
        const bool down = rng() % 2 == 0;
        // With bounds [0, 1] and x = 0.4, down gives [0, 0] and up gives [1, 1]. The 1e-9 pushes
        // an integral x off its value: x = 1 going down gives floor(1 - 1e-9) = 0, and going up
        // gives 2, which the upper bound clips to 1.
        const double lo = down ? b.lower : std::min(b.upper, std::ceil(x + 1e-9));
        const double up = down ? std::max(b.lower, std::floor(x - 1e-9)) : b.upper;
        w.SetLocalBound(m + j, lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lo, up, false, true, true, true,
                        true);
        const int32_t code = w.SolveNodeLp(TreeWorker::NodeLpRequest(), hot);
        ASSERT_TRUE(code == TreeWorker::LpOptimal || code == TreeWorker::LpInfeasible)
            << model << " change " << change << ": outcome " << code;
        WriteNodeLp(w, path);
        const PeerResult clp = RunClp(path);
        // Removed before the checks, since a failing ASSERT leaves the test at once.
        std::remove(path.c_str());
        if (code == TreeWorker::LpOptimal) {
            ++optimal;
            ASSERT_TRUE(clp.optimal) << model << " change " << change << ": " << clp.output;
            // The worker's objective includes the LP's constant offset and CLP's does not, so it
            // is subtracted first.
            EXPECT_TRUE(CloseRelative(hot.objective - w.GetLpObjOffset(), clp.objective, 1e-6))
                << model << " change " << change << ": " << hot.objective - w.GetLpObjOffset() << " against CLP's "
                << clp.objective;
        } else {
            ++infeasible;
            EXPECT_FALSE(clp.optimal) << model << " change " << change << ": CLP finds " << clp.objective;
        }
        // The change undone: back to the root's optimum, hot.
        w.SetLocalBound(m + j, b.key, b.lower, b.upper, false, true, true, true, true);
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), hot), TreeWorker::LpOptimal);
    }
    EXPECT_GT(optimal, 0) << model;
    RecordProperty("optimal", optimal);
    RecordProperty("infeasible", infeasible);
}

INSTANTIATE_TEST_SUITE_P(Models, TreeWorkerNodeLpClpTest, ::testing::Values("p0033", "p0201", "lseu", "mod008"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
