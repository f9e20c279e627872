// What the strong-branching loop hands to each child evaluation: trial
// propagation only with node presolve above level 2 and within a work limit
// of three passes over the LP's entries plus one per column, and the node's
// bound as the children's start, from which their gains are measured.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// Integers x, y in [0, K]; binaries z1, z2 and continuous v1, v2 in [0, 1]
// and w1, w2 in [0, 0.1] (which keep the rows' activities off the integers,
// so that their sides are not rounded):
//   x - y - (2K + 1) z1 + w1 >= 0.5 - (2K + 1),   y - x + w2 >= -0.5,
//   2 z1 - v1 <= 1,   2 z2 - v2 <= 1,   minimise -z1 - z2 + 0.6 (v1 + v2).
// The LP takes z1 = z2 = 0.5. With z1 = 1 the first two rows hold LP points
// (x = y + 0.5) but no integer one: propagation raises the lower bounds of
// x and y by one in turn (and lowers the upper bounds likewise) until they
// cross, some 4K entries walked, while the work limit is 3 x 11 entries + 8
// columns.
WorkerProblem PingPong(double K) {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, K, 0);
    const int32_t y = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, K, 0);
    const int32_t z1 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    const int32_t z2 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    const int32_t v1 = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.6);
    const int32_t v2 = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.6);
    const int32_t w1 = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 0.1, 0);
    const int32_t w2 = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 0.1, 0);
    const double M = 2 * K + 1;
    const int32_t r1 = p.AddRow(VnlBndLo, 0.5 - M, 1e30);
    p.Set(r1, x, 1);
    p.Set(r1, y, -1);
    p.Set(r1, z1, -M);
    p.Set(r1, w1, 1);
    const int32_t r2 = p.AddRow(VnlBndLo, -0.5, 1e30);
    p.Set(r2, y, 1);
    p.Set(r2, x, -1);
    p.Set(r2, w2, 1);
    const int32_t r3 = p.AddRow(VnlBndUp, -1e30, 1);
    p.Set(r3, z1, 2);
    p.Set(r3, v1, -1);
    const int32_t r4 = p.AddRow(VnlBndUp, -1e30, 1);
    p.Set(r4, z2, 2);
    p.Set(r4, v2, -1);
    return p;
}

constexpr int32_t kZ1 = 4 + 2, kZ2 = 4 + 3;  // positions: 4 rows, then the columns

struct Selection {
    const StrongBranchElem* z1 = nullptr;
    const StrongBranchElem* z2 = nullptr;
    double lpObjective = 0.0;
};

// The root LP solved, then one selection over z1 and z2 (both never
// strong-branched, so both are evaluated) with the node's bound lifted by
// boundLift above the LP objective.
Selection SelectOnce(TreeWorkerWorld& world, TreeWorker& w, double boundLift) {
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    TreeWorker::NodeLpResult lr;
    EXPECT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    Selection out;
    out.lpObjective = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                        w.GetLpRowBounds(), w.GetLpColBounds(), w.GetLpObjOffset(),
                                                        false);
    world.tree->GetRoot()->SetBound(out.lpObjective + boundLift);
    EXPECT_NEAR(w.GetNodeSolution().GetXxConst()[2], 0.5, 1e-9);
    EXPECT_NEAR(w.GetNodeSolution().GetXxConst()[3], 0.5, 1e-9);
    MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
    MemVector<int32_t> positions{MemStl<int32_t>(manager, MemModuleMipTreeWorkers)};
    MemVector<double> parts{MemStl<double>(manager, MemModuleMipTreeWorkers)};
    MemVector<double> none{MemStl<double>(manager, MemModuleMipTreeWorkers)};
    for (const int32_t p : {kZ1, kZ2}) {
        positions.push_back(p);
        parts.push_back(0.5);
    }
    BranchSelector& s = w.GetBranching();
    s.SelectBranch(VnlMipBranchAuto, positions, parts, none, none, false, false, 0, 6);
    for (const StrongBranchElem& e : s.GetStrongBranchElems()) {
        if (e.position == kZ1) out.z1 = &e;
        if (e.position == kZ2) out.z2 = &e;
    }
    return out;
}

TEST(StrongBranchLoop, TrialPropagationFollowsTheNodePresolveLevelAndTheWorkLimit) {
    struct Case {
        const char* name;
        double K;
        int32_t level;  // VnlPrmIntMipLocalNodePresolve
        bool upProvenEmpty;
    };
    const Case cases[] = {
        {"a short chain: propagation empties the up child", 1, 10, true},
        {"the same at level 3", 1, 3, true},
        {"level 2: no trial propagation, the up child's LP is feasible", 1, 2, false},
        {"level 0 likewise", 1, 0, false},
        {"a long chain: the work limit stops propagation before it proves anything", 1000, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeWorkerWorld world(PingPong(c.K));
        world.intPrm.Entry(VnlPrmIntMipLocalNodePresolve).value = c.level;
        TreeWorker& w = world.AddWorker();
        const Selection s = SelectOnce(world, w, 0.0);
        ASSERT_NE(s.z1, nullptr);
        if (c.upProvenEmpty) {
            EXPECT_EQ(s.z1->upOutcome, 6);
            // The dead child fixes z1 to its down side.
            uint8_t key;
            double lower, upper;
            w.GetLocalBound(kZ1, key, lower, upper);
            EXPECT_EQ(upper, 0.0);
        } else {
            EXPECT_TRUE(s.z1->upOutcome == 1 || s.z1->upOutcome == 5) << s.z1->upOutcome;
        }
    }
}

// A node whose bound lies above its LP objective measures the children's
// gains from the bound: z2's down child (z2 = 0) has the value -0.5.
TEST(StrongBranchLoop, ChildGainsAreMeasuredFromTheNodeBound) {
    for (const double lift : {0.0, 0.05, 0.2}) {
        SCOPED_TRACE("bound lifted by " + std::to_string(lift));
        TreeWorkerWorld world(PingPong(1000));
        TreeWorker& w = world.AddWorker();
        const Selection s = SelectOnce(world, w, lift);
        ASSERT_NE(s.z2, nullptr);
        ASSERT_TRUE(s.z2->downOutcome == 1 || s.z2->downOutcome == 5) << s.z2->downOutcome;
        EXPECT_NEAR(s.z2->downValue, -0.5, 1e-9);
        EXPECT_NEAR(s.z2->downGain, -0.5 - (s.lpObjective + lift), 1e-9);
    }
}

}  // namespace
}  // namespace mipsolver::test
