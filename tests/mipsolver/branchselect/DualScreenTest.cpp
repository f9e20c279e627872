// The screens by stored dual solutions and Farkas rays: a child whose
// bound from a stored solution reaches the incumbent (or whose ray value
// reaches 0.001) is dropped, its sibling kept, and the node's LP must be
// solved again; without an incumbent only the rays are looked at.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// One row over an integer column x0 in [0, 9] (position 1) and a continuous
// x1 without upper bound.
WorkerProblem ScreenProblem() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 9, 1);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, 1.5);
    p.AddRow(VnlBndUp, -1e30, 20);
    p.Set(0, 0, 1.0);
    p.Set(0, 1, 1.0);
    return p;
}

TEST(DualScreen, AStoredSolutionOrRayDropsAChild) {
    struct Case {
        const char* name;
        double incumbent;     // DBL_MAX: none
        bool ray;             // the stored solution is a Farkas ray
        double objective, rc;  // its value and reduced cost of x0
        int32_t result;
        double lower, upper;  // x0's bounds afterwards
    };
    const Case cases[] = {
        // 1 + (-2)(4 - 9) = 11 >= 5: the down child goes.
        {"down child pruned", 5.0, false, 1.0, -2.0, 5, 5.0, 9.0},
        // 1 + 2 (5 - 0) = 11 >= 5: the up child goes.
        {"up child pruned", 5.0, false, 1.0, 2.0, 5, 0.0, 4.0},
        // 1 + 2 (5 - 0) = 11 below an incumbent of 20: nothing.
        {"bound below the incumbent", 20.0, false, 1.0, 2.0, 0, 0.0, 9.0},
        // Without an incumbent the dual solutions are not looked at.
        {"no incumbent", DBL_MAX, false, 1.0, -2.0, 0, 0.0, 9.0},
        // A ray: 0.0005 + (-1e-4)(4 - 9) = 0.001 shows the down child
        // infeasible, with or without an incumbent.
        {"ray, no incumbent", DBL_MAX, true, 0.0005, -1e-4, 5, 5.0, 9.0},
        {"ray below 0.001", DBL_MAX, true, 0.0004, -1e-4, 0, 0.0, 9.0},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(ScreenProblem());
        TreeWorker& w = world.AddWorker();
        world.driver.SetDbStat(1, DBL_MAX);
        world.driver.SetDbStat(10, DBL_MAX);
        world.driver.SetDbStat(12, 1.0);
        w.ReceiveDriverStatistics(world.driver);
        if (c.incumbent < DBL_MAX) w.SetDbCounter(TreeWorker::DbIncumbent, c.incumbent);
        w.GetNodeSolution().GetXx()[0] = 4.5;
        MipSolution s(w.GetNodeSolution());
        s.DropPart(2);
        s.GetYs()[0] = 0.0;
        s.GetRc()[0] = c.rc;
        s.GetRc()[1] = 0.0;
        MipSolutionPool& pool = c.ray ? w.GetFarkasRayPool() : w.GetDualSolutionPool();
        ASSERT_TRUE(pool.Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
        w.RefreshDualPools(10, 10, false, false);
        pool.SetObjective(0, c.objective, false);
        const MemStl<int32_t> ai(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipBranch);
        const MemStl<double> ad(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipBranch);
        MemVector<int32_t> positions(ai);
        MemVector<double> parts(ad), none(ad);
        positions.push_back(1);
        parts.push_back(0.5);
        BranchSelector& b = w.GetBranching();
        EXPECT_EQ(b.SelectBranch(0, positions, parts, none, none, false, true, 0, 6), c.result) << c.name;
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(1, key, lower, upper);
        EXPECT_EQ(lower, c.lower) << c.name;
        EXPECT_EQ(upper, c.upper) << c.name;
        // A screened node gets no children; otherwise x0 is branched on.
        EXPECT_EQ(b.GetNumChildren(), c.result == 0 ? 2 : 0) << c.name;
    }
}

}  // namespace
}  // namespace mipsolver::test
