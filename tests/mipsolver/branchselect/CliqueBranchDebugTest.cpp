// Clique branching with a known solution: the two list children must keep
// it between them. A clique that the known solution violates (two of its
// literals true) loses it, and the branching reports an internal error.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "../tree/TreeWorkerWorld.h"
#include "ExcCapture.h"
#include "branchselect/BranchSelector.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// Four binaries in one loose row, and a clique over all four in the global
// store; the node holds x = (0.5, 0.3, 0.2, 0).
class CliqueBranchDebugTest : public ::testing::Test {
protected:
    CliqueBranchDebugTest() : world(problem()), w(world.AddWorker()), debug(&world.env) {
        const int32_t m = w.GetNumRows();
        Clique clique(w.GetEnv(), m + w.GetNumCols());
        int32_t members[] = {m, m + 1, m + 2, m + 3};
        int32_t signs[] = {1, 1, 1, 1};
        clique.SetMembers(4, members, signs, -1);
        EXPECT_TRUE(w.GetGlobalLogics().GetCliqueGraph().AddClique(clique));
        const double x[4] = {0.5, 0.3, 0.2, 0.0};
        for (int32_t j = 0; j < 4; ++j) w.GetNodeSolution().GetXx()[j] = x[j];
        w.GetNodeSolution().GetXs()[0] = 1.0;
        debug.AddRows(1);
        debug.AddColumns(4);
        w.SetDbCounter(8, DBL_MAX);
    }
    static WorkerProblem problem() {
        WorkerProblem p;
        for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0 - j);
        p.AddRow(VnlBndUp, -1e30, 10);
        for (int32_t j = 0; j < 4; ++j) p.Set(0, j, 1.0);
        return p;
    }
    void useDebug(const std::vector<double>& x, bool active) {
        double activity = 0.0;
        for (int32_t j = 0; j < 4; ++j) {
            debug.GetXx()[j] = x[static_cast<size_t>(j)];
            activity += x[static_cast<size_t>(j)];
        }
        debug.GetXs()[0] = activity;
        w.SetDebugSolution(&debug, -10.0);
        w.SetDebugSolutionActive(active);
    }
    // Branches on the clique through x0 (position 1); the result code of
    // the call (0, or the code of the exception).
    int32_t branch(bool& described) {
        bool down = false, up = false;
        BranchSelector& s = w.GetBranching();
        s.Reset();
        const int32_t code = CodeOf([&] { described = s.BranchOnClique(1, 0.5, 0.0, 0.0, down, up); });
        described = described && down && up;
        return code;
    }

    TreeWorkerWorld world;
    TreeWorker& w;
    MipSolution debug;
};

TEST_F(CliqueBranchDebugTest, AKnownSolutionInTheNodeMustLieInOneChild) {
    struct Case {
        const char* name;
        std::vector<double> x;
        bool active;
        int32_t code;
    };
    const Case cases[] = {
        {"x1 true: in the child that keeps x1", {0, 1, 0, 0}, true, 0},
        {"all false: in both children", {0, 0, 0, 0}, true, 0},
        {"x0 and x1 true: in neither child", {1, 1, 0, 0}, true, 33},
        {"the same with the checks off", {1, 1, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        useDebug(c.x, c.active);
        bool described = false;
        EXPECT_EQ(branch(described), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_TRUE(described) << c.name;
        }
        // The trial fixings are taken back: every member is free again.
        for (int32_t p = 1; p <= 4; ++p) {
            uint8_t key;
            double lower, upper;
            w.GetLocalBound(p, key, lower, upper);
            EXPECT_EQ(key, VnlBndRa) << c.name << " position " << p;
            EXPECT_EQ(lower, 0.0) << c.name;
            EXPECT_EQ(upper, 1.0) << c.name;
        }
        EXPECT_EQ(w.IsDebugSolutionActive(), c.active) << c.name;
    }
}

// A node that already excludes the known solution (here by a row bound it
// violates) is not a loss of the split: it is reported where that bound was
// set.
TEST_F(CliqueBranchDebugTest, ANodeWithoutTheKnownSolutionIsNotChecked) {
    useDebug({1, 1, 0, 0}, true);
    w.SetDebugSolutionActive(false);
    w.SetLocalBound(0, VnlBndUp, -1e30, 1.5, false, true, false, false, false);
    w.SetDebugSolutionActive(true);
    bool described = false;
    EXPECT_EQ(branch(described), 0);
    EXPECT_TRUE(described);
}

}  // namespace
}  // namespace mipsolver::test
