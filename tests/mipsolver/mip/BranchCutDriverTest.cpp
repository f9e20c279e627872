// The branch-and-cut driver's parts on a hand-built problem: the solution
// exchange, the status repair, the final status, the gaps and the items.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "../tree/TreeWorkerWorld.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

WorkerProblem Small() {
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, -1.0 - j);
    p.AddRow(VnlBndUp, -1e30, 6.5);
    for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1.0 + j);
    return p;
}

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exc& e) {
        return e.code;
    }
    return 0;
}

struct DriverWorld {
    explicit DriverWorld(bool maximise = false)
        : world(Small()),
          primal(&world.env),
          infeasible(&world.env),
          dual(&world.env),
          farkas(&world.env),
          tree(&world.env, nullptr, nullptr, nullptr) {
        if (maximise) world.intPrm.Entry(VnlPrmIntObjSense).value = VnlObjSenseMax;
        driver = std::make_unique<BranchCut>(&world.env, &world.env, world.p.m, world.p.n, &world.intPrm,
                                             &world.dbPrm, &world.rows, &world.cols, 0.0, &world.colMatrix,
                                             &world.rowMatrix, &world.solution, &primal, &infeasible, &dual, &farkas,
                                             &tree, nullptr, nullptr, &world.intInfo, &world.dbInfo, 0, nullptr,
                                             nullptr, nullptr, nullptr);
    }
    // A primal and dual solution with the given column values.
    MipSolution Point(double x0, double x1, double x2, double y) {
        MipSolution s(&world.env);
        s.AddRows(world.p.m);
        s.AddColumns(world.p.n);
        s.SetSlackBasis(world.rows, world.cols);
        double* x = s.GetXx();
        x[0] = x0;
        x[1] = x1;
        x[2] = x2;
        s.GetXs()[0] = x0 + 2 * x1 + 3 * x2;
        s.GetY()[0] = y;
        s.SetDefined();
        return s;
    }
    TreeWorkerWorld world;
    MipSolutionPool primal, infeasible, dual, farkas;
    Tree tree;
    std::unique_ptr<BranchCut> driver;
};

// The harvest walks the worker's pool of new dual solutions: a master pool at
// its capacity refuses or pushes out entries, which is no internal error.
TEST(BranchCutDriverTest, HarvestingMoreDualSolutionsThanTheMasterHoldsIsNoError) {
    DriverWorld d;
    d.driver->CreateWorkers(1);
    TreeWorker& w = *d.tree.GetWorker(0);
    ASSERT_EQ(d.dual.GetCapacity(), 10);
    for (int32_t k = 0; k < 15; ++k) {
        MipSolution s = d.Point(k % 5, (k / 5) % 5, 0, -1.0 - k);
        ASSERT_TRUE(w.GetNodeDualPool().Insert(s, d.world.rows, d.world.cols, 0.0, nullptr, k, 17, true));
    }
    ASSERT_EQ(w.GetNodeDualPool().GetNumSolutions(), 15);
    EXPECT_EQ(CodeOf([&] { d.driver->HarvestDualSolutions(w); }), 0);
    EXPECT_EQ(d.dual.GetNumSolutions(), 10);
    EXPECT_EQ(d.dual.GetSense(), 1);
}

TEST(BranchCutDriverTest, IntegerSolutionStatusesFollowTheirValues) {
    DriverWorld d;
    MipSolution s = d.Point(4, 0, 1e-8 + 2, 0);
    int8_t* kx = s.GetKx();
    kx[0] = VnlStaFx;  // at its upper bound 4 with key Ra: Up
    kx[1] = VnlStaFx;  // at its lower bound 0: Lo
    kx[2] = VnlStaUp;  // far below its upper bound 4: Sb
    s.GetKs()[0] = VnlStaLo;  // row key Up, activity 10 beyond the bound 6.5: Up
    d.driver->AdjustSolutionStatuses(s);
    EXPECT_EQ(s.GetKxConst()[0], VnlStaUp);
    EXPECT_EQ(s.GetKxConst()[1], VnlStaLo);
    EXPECT_EQ(s.GetKxConst()[2], VnlStaSb);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaUp);
    // A column at its upper bound with status Fx and key Up becomes Up.
    d.world.cols.SetBoundKey(0, VnlBndUp);
    MipSolution t = d.Point(4, 0, 0, 0);
    t.GetKx()[0] = VnlStaFx;
    d.driver->AdjustSolutionStatuses(t);
    EXPECT_EQ(t.GetKxConst()[0], VnlStaUp);
}

TEST(BranchCutDriverTest, FinalStatusFromThePoolAndTheRoot) {
    DriverWorld d;
    EXPECT_EQ(d.driver->SetFinalStatus(false), 0);
    EXPECT_EQ(d.primal.GetStatus(), VnlSolStatUnk);
    EXPECT_EQ(d.driver->SetFinalStatus(true), VnlSolStatIntUnBndInf);
    EXPECT_EQ(d.world.intInfo.entries[VnlInfoIntMipSolSta].value, VnlSolStatIntUnBndInf);
    ASSERT_TRUE(d.primal.Insert(d.Point(1, 1, 1, 0), d.world.rows, d.world.cols, 0.0, nullptr, 0, 0, true));
    ASSERT_TRUE(d.primal.Insert(d.Point(1, 0, 1, 0), d.world.rows, d.world.cols, 0.0, nullptr, 0, 0, true));
    // The root is not closed: integer feasible, every solution too.
    EXPECT_EQ(d.driver->SetFinalStatus(false), VnlSolStatIntFeas);
    EXPECT_EQ(d.primal.GetSolution(0)->GetStatus(), VnlSolStatIntFeas);
    EXPECT_EQ(d.primal.GetSolution(1)->GetStatus(), VnlSolStatIntFeas);
    EXPECT_EQ(d.driver->SetFinalStatus(true), VnlSolStatIntUnBndInf);
}

TEST(BranchCutDriverTest, GapsTimesAndOriginsFollowTheirRules) {
    DriverWorld d;
    BranchCut& b = *d.driver;
    EXPECT_EQ(b.AbsoluteGap(false, 0.0), DBL_MAX);  // no incumbent
    b.SetDbStat(0, 0.0);
    b.SetDbStat(1, 0.0);
    EXPECT_EQ(b.RelativeGap(false, 0.0), 0.0);
    b.SetDbStat(1, 1.0);
    EXPECT_EQ(b.RelativeGap(false, 0.0), 100.0);  // percent
    EXPECT_EQ(b.GetDbStat(9), 100.0);
    b.SetDbStat(10, 0.5);
    EXPECT_LE(b.GetDbStat(11), 0.5);  // never above the user cutoff
    EXPECT_EQ(CodeOf([&] { b.GetTimeInfo(VnlInfoDbPrimObj, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { b.GetBestOrigin(); }), VnlRetPosBug);
    b.AddActivityTime(12, 2.0);
    b.SetPrevActivityTime(12, 1.0);
    EXPECT_EQ(b.GetTimeInfo(VnlInfoDbMipSubMippingTime, true), 3.0);
    EXPECT_EQ(b.GetTimeInfo(VnlInfoDbMipHeuristicSubMipTime, false), 2.0);
    // Before any incumbent the gaps are DBL_MAX whatever the statistics hold.
    b.ExportStatistics(d.world.intInfo, d.world.dbInfo);
    EXPECT_EQ(d.world.dbInfo.entries[VnlInfoDbMipGapRel].value, DBL_MAX);
    EXPECT_EQ(d.world.intInfo.entries[VnlInfoIntMipIntFeas].value, 0);
}

TEST(BranchCutDriverTest, AMaximisationExportsBoundsInTheUsersSense) {
    DriverWorld d(true);
    BranchCut& b = *d.driver;
    b.SetDbStat(0, -8.0);
    b.SetDbStat(1, -6.0);
    b.SetIntStat(75, 1);
    b.ExportStatistics(d.world.intInfo, d.world.dbInfo);
    EXPECT_EQ(d.world.dbInfo.entries[VnlInfoDbMipBoundInt].value, 6.0);
    EXPECT_EQ(d.world.dbInfo.entries[VnlInfoDbMipBoundLP].value, 8.0);
    EXPECT_EQ(d.world.dbInfo.entries[VnlInfoDbMipGapAbs].value, 2.0);
    EXPECT_EQ(d.world.dbInfo.entries[VnlInfoDbMipGapRel].value, 25.0);
    EXPECT_EQ(d.world.intInfo.entries[VnlInfoIntMipSolSta].value, VnlSolStatIntFeas);
}

TEST(BranchCutDriverTest, WorkerSlotsAndTheShareOfOneWorker) {
    DriverWorld d;
    d.driver->CreateWorkers(1);
    EXPECT_EQ(d.driver->GetIntStat(0, false), 1);
    EXPECT_EQ(d.driver->GetWorkerState(0), WorkerState::New);
    // No queued node: no idle worker is offered unless any.
    EXPECT_EQ(d.driver->FindIdleWorker(false), nullptr);
    EXPECT_EQ(d.driver->FindIdleWorker(true), d.tree.GetWorker(0));
    EXPECT_FALSE(d.driver->HasFinishedWorker());
    d.driver->StopWorkers();
    EXPECT_EQ(d.driver->GetWorkerState(0), WorkerState::New);
    EXPECT_EQ(CodeOf([&] { d.driver->GetWorkerResult(d.tree.GetWorker(0)); }), VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
