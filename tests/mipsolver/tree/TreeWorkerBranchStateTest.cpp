// Around branching: the saved and exported LP state, the repair of fixed
// statuses, the reference LP cuts, the implications between binaries and
// the heuristic dispatch's follow-up with its callback.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "DepthFirstHarness.h"
#include "ExcCapture.h"

namespace mipsolver::test {
namespace {

// x0 + x1 + x2 <= 1.5 over three binaries and an integer column x3 in
// [0, 10] with x3 - 4 x0 >= 0.
WorkerProblem Small() {
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 1.5);
    for (int32_t j = 0; j < 3; ++j) p.Set(r, j, 1);
    const int32_t s = p.AddRow(VnlBndLo, 0, 1e30);
    p.Set(s, 3, 1);
    p.Set(s, 0, -4);
    return p;
}

TEST(BranchState, ExportAndSaveWithAndWithoutKeptWeights) {
    for (bool keep : {true, false}) {
        TreeWorkerWorld world(Small());
        TreeWorker& w = world.AddWorker();
        TreeWorker::NodeLpResult lr;
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
        w.SetKeepEdgeWeights(keep);
        MipSolution solution(w.GetEnv());
        Lu factor(w.GetLpEnv(), &w.GetLpColMatrix());
        MemVector<double> weights(MemStl<double>(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipTreeWorkers));
        bool pv = false, dv = false, lv = false;
        w.ExportLpState(solution, factor, weights, pv, dv, lv);
        EXPECT_EQ(weights.size(), static_cast<size_t>(w.GetNumRows() + w.GetCutRowRoom() + w.GetNumCols()));
        EXPECT_TRUE(pv && dv && lv);
        // The weight of every basis entry is exported, kept weights or not.
        const int32_t* head = w.GetLpSolution().GetBasisHeadConst();
        const double* luWeights = w.GetLu().GetEdgeWeights();
        ASSERT_NE(luWeights, nullptr);
        for (int32_t i = 0; i < w.GetNumLpRowsWithCuts(); ++i) {
            const int32_t e = head[i];
            if (e == w.NoVariableEntry()) continue;
            const int32_t slot = e < w.GetNumLpRows()
                                     ? w.GetLpToRowMap()[static_cast<size_t>(e)]
                                     : w.GetNumRows() + w.GetLpToColMap()[static_cast<size_t>(e - w.GetNumLpRowsWithCuts())];
            EXPECT_EQ(weights[static_cast<size_t>(slot)], luWeights[i]) << i;
        }
        // Saving without the factor keeps no usable factor: restoring it
        // leaves the factor to be made again; with it, the factor is back.
        w.SaveLpState(false, false);
        w.RestoreLpState(true);
        EXPECT_FALSE(w.IsLuStartValid());
        w.FactorNodeLp(false);
        w.SaveLpState(true, false);
        w.RestoreLpState(true);
        EXPECT_TRUE(w.IsLuStartValid());
        // An imported state is the state: solve again from it in no
        // iterations.
        w.ImportLpState(solution, factor, weights, pv, dv, lv);
        EXPECT_TRUE(w.IsPrimalStartValid() && w.IsDualStartValid() && w.IsLuStartValid());
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
        EXPECT_EQ(lr.iterations, 0);
    }
}

TEST(BranchState, RepairFixedStatuses) {
    struct Case {
        double value, reducedCost;
        int8_t status;
    };
    // In [0, 1]: at 0.3 nearer the lower bound, at 0.7 the upper; at 0.5 the
    // reduced cost decides.
    const Case cases[] = {{0.3, 0.0, VnlStaLo}, {0.7, 0.0, VnlStaUp}, {0.5, 1.0, VnlStaLo}, {0.5, -1.0, VnlStaUp}};
    for (const Case& c : cases) {
        TreeWorkerWorld world(Small());
        TreeWorker& w = world.AddWorker();
        MipSolution& node = w.GetNodeSolution();
        node.GetKx()[1] = VnlStaFx;
        node.GetXx()[1] = c.value;
        node.GetRc()[1] = c.reducedCost;
        // A fixed column whose key is fixed keeps its status.
        w.SetLocalBound(w.GetNumRows() + 2, VnlBndFx, 1, 1, false, true, true, true, true);
        node.GetKx()[2] = VnlStaFx;
        w.RepairFixedStatuses();
        EXPECT_EQ(node.GetKxConst()[1], c.status) << c.value << " " << c.reducedCost;
        EXPECT_EQ(node.GetKxConst()[2], VnlStaFx);
        const int32_t lp = w.GetColToLpMap()[1];
        if (lp >= 0 && lp < w.GetNumLpCols()) {
            EXPECT_EQ(w.GetLpSolution().GetKxConst()[lp], c.status);
        }
    }
}

TEST(BranchState, ReferenceLpCuts) {
    TreeWorkerWorld world(Small());
    TreeWorker& w = world.AddWorker();
    ASSERT_EQ(w.GetNumLpCuts(), 0);
    // Id 0 where the LP has no cut either: nothing to restore, the node LP
    // stays current.
    ASSERT_TRUE(w.IsNodeLpCurrent());
    w.SetRefLpCut(1, 0, 0);
    EXPECT_TRUE(w.IsNodeLpCurrent());
    EXPECT_EQ(w.GetRefLpCutIds()[1], 0u);
    // A cut id in the first slot after the LP's cuts: the cuts must follow.
    w.SetRefLpCut(0, 0, 77);
    EXPECT_FALSE(w.IsNodeLpCurrent());
    EXPECT_EQ(w.GetRefLpCutIds()[0], 77u);
    EXPECT_EQ(CodeOf([&] { w.SetRefLpCut(w.GetCutRowRoom(), 0, 1); }), 33);
    // The node start resets the reference to the LP's (empty) list.
    w.ResetRefLpCutIds();
    EXPECT_EQ(w.GetRefLpCutIds()[0], 0u);
}

// ---- Implications --------------------------------------------------------------------

TEST(BranchState, GlobalImplications) {
    TreeWorkerWorld world(Small());
    TreeWorker& w = world.AddWorker();
    const int32_t m = w.GetNumRows();
    const int32_t a = m + 1, t = m + 2;
    // Not binary: an internal error.
    EXPECT_EQ(CodeOf([&] { w.AddGlobalImplication(m + 3, 0, 0, a, 1.0, nullptr); }), 33);
    // a = 1 implies t >= 1: nothing holds for both values yet.
    bool changed = false;
    EXPECT_TRUE(w.AddGlobalImplication(a, 1, 0, t, 1.0, &changed));
    EXPECT_FALSE(changed);
    Bound b;
    w.GetGlobalBound(t, b.key, b.lower, b.upper);
    EXPECT_EQ(b.lower, 0.0);
    // Offered again, the clique graph already implies it: no news.
    EXPECT_FALSE(w.AddGlobalImplication(a, 1, 0, t, 1.0, &changed));
    EXPECT_FALSE(changed);
    // a = 0 implies t >= 1 too: t = 1 whatever a is, globally and locally.
    EXPECT_TRUE(w.AddGlobalImplication(a, 0, 0, t, 1.0, &changed));
    EXPECT_TRUE(changed);
    w.GetGlobalBound(t, b.key, b.lower, b.upper);
    EXPECT_EQ(b.lower, 1.0);
    w.GetLocalBound(t, b.key, b.lower, b.upper);
    EXPECT_EQ(b.lower, 1.0);
}

TEST(BranchState, ImplicationsOfFixedBinariesReachTheBounds) {
    TreeWorkerWorld world(Small());
    TreeWorker& w = world.AddWorker();
    const int32_t m = w.GetNumRows();
    // At most one of x0, x1, x2 is 1 (their row allows 1.5).
    w.GetGlobalLogics().FindCliques(w.GetEnv(), m, w.GetNumCols(), w.GetLocalRowBounds(), w.GetLocalColBounds(),
                                    w.GetColMatrix(), w.GetRowMatrix(), 1e-10);
    w.SetLocalBound(m + 0, VnlBndFx, 1, 1, false, true, true, true, true);
    int32_t applied = 0, newSide = 0, fixed = 0, fixedInteger = 0;
    EXPECT_EQ(w.PropagateImplications(&applied, &newSide, &fixed, &fixedInteger), 5);
    EXPECT_GE(applied, 1);
    Bound b;
    w.GetLocalBound(m + 1, b.key, b.lower, b.upper);
    EXPECT_EQ(b.upper, 0.0);
    // At the first implied bound that tightened the call ends; the next
    // call goes on until nothing is left.
    for (int32_t k = 0; k < 3 && w.PropagateImplications(&applied, &newSide, &fixed, &fixedInteger) == 5; ++k) {
    }
    w.GetLocalBound(m + 2, b.key, b.lower, b.upper);
    EXPECT_EQ(b.upper, 0.0);
    EXPECT_EQ(w.PropagateImplications(&applied, &newSide, &fixed, &fixedInteger), 0);
    // Fixing both x1 and x0 at 1 contradicts the clique.
    TreeWorkerWorld world2(Small());
    TreeWorker& v = world2.AddWorker();
    v.GetGlobalLogics().FindCliques(v.GetEnv(), m, v.GetNumCols(), v.GetLocalRowBounds(), v.GetLocalColBounds(),
                                    v.GetColMatrix(), v.GetRowMatrix(), 1e-10);
    v.SetLocalBound(m + 0, VnlBndFx, 1, 1, false, true, true, true, true);
    v.SetLocalBound(m + 1, VnlBndFx, 1, 1, false, true, true, true, true);
    EXPECT_EQ(v.PropagateImplications(&applied, &newSide, &fixed, &fixedInteger), 2);
}

// ---- Heuristic dispatch ---------------------------------------------------------------

struct Seen {
    int32_t calls = 0;
    int32_t resultField = 0;
    int32_t answer = 0;
};

int32_t BetterCallback(int32_t where, void* data, void* user) {
    if (!user || where != VnlWhereOptMipBetterIntSolFound) return 0;
    Seen& s = *static_cast<Seen*>(user);
    ++s.calls;
    static_cast<TreeWorker::CallbackContext*>(data)->result = s.resultField;
    return s.answer;
}

TEST(BranchState, HeuristicDispatch) {
    struct Case {
        int32_t kind, resultField, answer;
        int32_t outcome, calls;
    };
    const Case cases[] = {
        {7, 0, 0, 0, 0},  // no step, no improvement: nothing
        {2, 9, 0, 9, 1},  // the result field 9 stops the dispatch
        {2, 4, 0, 0, 1},  // another result field is ignored there
        {2, 0, 1, 9, 1},  // a stop asked by the callback
        {3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(Small());
        Seen seen;
        seen.resultField = c.resultField;
        seen.answer = c.answer;
        TreeWorkerSetup setup = world.Setup();
        setup.callback = BetterCallback;
        setup.callbackUserData = &seen;
        TreeWorker& w = *world.tree->AddWorker(setup);
        // Kind 2 comes after an improvement: an incumbent exists.
        MipSolution s(w.GetNodeSolution());
        s.GetXx()[3] = 0;
        ASSERT_TRUE(w.AddSolution(s, 0, 0.0, true, false, true, false));
        EXPECT_EQ(w.RunHeuristics(c.kind, 0, 0), c.outcome) << "kind " << c.kind;
        EXPECT_EQ(seen.calls, c.calls) << "kind " << c.kind;
    }
    // RINS needs an incumbent.
    TreeWorkerWorld world(Small());
    TreeWorker& w = world.AddWorker();
    EXPECT_EQ(CodeOf([&] { w.RunNodeRins(0, 0); }), 33);
}

}  // namespace
}  // namespace mipsolver::test
