// The steepest-edge weights a saved LP state gives back to the basis factor:
// the saved weight of each variable the basis names, the factor's own where
// a basis position names no variable, and nothing at all when the worker
// does not keep its weights.
#include <gtest/gtest.h>

#include <vector>

#include "ExcCapture.h"
#include "TreeWorkerWorld.h"

namespace mipsolver::test {
namespace {

// x0, x1 continuous in [0, 5] with costs 1 and 3; r0: x0 + 2 x1 >= 1,
// r1: x0 - x1 <= 4.
WorkerProblem TwoRows() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 3);
    p.AddRow(VnlBndLo, 1, 1e30);
    p.AddRow(VnlBndUp, -1e30, 4);
    p.Set(0, 0, 1);
    p.Set(0, 1, 2);
    p.Set(1, 0, 1);
    p.Set(1, 1, -1);
    return p;
}

// Solves the LP, then leaves one basic variable (x0) for two basis
// positions, so that the repaired head's second position names no variable,
// and saves that state with the factor weights 2 and 9.
void SaveHeadWithAnEmptyPosition(TreeWorker& w) {
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), r), TreeWorker::LpOptimal);
    MipSolution& lp = w.GetLpSolution();
    for (int32_t i = 0; i < 2; ++i) lp.GetKs()[i] = VnlStaLo;
    for (int32_t q = 0; q < w.GetNumLpCols(); ++q) lp.GetKx()[q] = VnlStaLo;
    lp.GetKx()[0] = VnlStaBa;
    w.RepairLpBasisHead();
    ASSERT_EQ(lp.GetBasisHeadConst()[0], w.GetNumLpRows() + 0);
    ASSERT_EQ(lp.GetBasisHeadConst()[1], w.NoVariableEntry());
    ASSERT_EQ(w.GetLu().GetDimension(), 2);
    const double atSave[2] = {2.0, 9.0};
    w.GetLu().SetEdgeWeights(atSave);
    w.SaveLpState();
}

TEST(TreeWorkerLpStateTest, ARestoredBasisTakesItsSavedWeightsAndKeepsTheFactorsWhereItNamesNothing) {
    TreeWorkerWorld world(TwoRows());
    TreeWorker& w = world.AddWorker();
    SaveHeadWithAnEmptyPosition(w);
    const double later[2] = {3.0, 5.0};
    w.GetLu().SetEdgeWeights(later);
    ASSERT_EQ(CodeOf([&] { w.RestoreLpState(false); }), 0);
    // Position 0 names x0: the weight it had when the state was saved.
    EXPECT_EQ(w.GetLu().GetEdgeWeights()[0], 2.0);
    // Position 1 names no variable: the factor's weight stays.
    EXPECT_EQ(w.GetLu().GetEdgeWeights()[1], 5.0);
    EXPECT_EQ(w.GetLpSolution().GetBasisHeadConst()[1], w.NoVariableEntry());
}

TEST(TreeWorkerLpStateTest, WithoutKeptWeightsARestoreLeavesTheFactorsWeights) {
    TreeWorkerWorld world(TwoRows());
    TreeWorker& w = world.AddWorker();
    SaveHeadWithAnEmptyPosition(w);
    w.SetKeepEdgeWeights(false);
    const double later[2] = {3.0, 5.0};
    w.GetLu().SetEdgeWeights(later);
    w.RestoreLpState(false);
    EXPECT_EQ(w.GetLu().GetEdgeWeights()[0], 3.0);
    EXPECT_EQ(w.GetLu().GetEdgeWeights()[1], 5.0);
}

}  // namespace
}  // namespace mipsolver::test
