// The per-selection statistics of the branching selector: a selection that
// finds nothing to branch on is recorded with the node's bound, one that
// never strong-branches is not, and the running totals are the sums of the
// records.
#include <gtest/gtest.h>

#include <cfloat>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// One row over an integer column in [0, 9] and a binary one.
WorkerProblem TwoColumns() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 9, 1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddRow(VnlBndUp, -1e30, 20);
    p.Set(0, 0, 1.0);
    p.Set(0, 1, 1.0);
    return p;
}

TEST(BranchCallStats, ASelectionWithoutCandidatesIsRecordedAndOneWithoutStrongBranchingIsNot) {
    TreeWorkerWorld world(TwoColumns());
    TreeWorker& w = world.AddWorker();
    Node* node = world.tree->GetRoot();
    w.SetCurrentNode(node);
    node->SetBound(3.0);
    MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
    MemVector<int32_t> positions{MemStl<int32_t>(manager, MemModuleMipTreeWorkers)};
    MemVector<double> none{MemStl<double>(manager, MemModuleMipTreeWorkers)};
    BranchSelector& s = w.GetBranching();
    ASSERT_TRUE(s.GetCallStatistics().empty());

    // Nothing to branch on: no child, and a record of zeros with the bound.
    for (int32_t call = 1; call <= 2; ++call) {
        EXPECT_EQ(s.SelectBranch(0, positions, none, none, none, false, false, 0, 6), 0);
        EXPECT_EQ(s.GetNumChildren(), 0);
        ASSERT_EQ(s.GetCallStatistics().size(), static_cast<size_t>(call));
        const BranchCallStats& r = s.GetCallStatistics().back();
        EXPECT_EQ(r.candidates, 0);
        EXPECT_EQ(r.strongBranched, 0);
        EXPECT_EQ(r.infeasibleChildren + r.cutoffChildren + r.solvedChildren, 0);
        EXPECT_EQ(r.strongIterations, 0);
        EXPECT_EQ(r.nodeBound, 3.0);
    }

    // Two candidates without extra work: children, but nothing was
    // strong-branched, so nothing is recorded.
    w.GetNodeSolution().GetXx()[0] = 4.5;
    w.GetNodeSolution().GetXx()[1] = 0.5;
    positions.push_back(1);
    positions.push_back(2);
    EXPECT_EQ(s.SelectBranch(0, positions, none, none, none, false, true, 0, 6), 0);
    EXPECT_EQ(s.GetNumChildren(), 2);
    EXPECT_EQ(s.GetCallStatistics().size(), 2u);
    EXPECT_EQ(s.GetTotalCandidates(), 0);
}

TEST(BranchCallStats, TheTotalsAddTheFirstSixFieldsOfEveryRecord) {
    TreeWorkerWorld world(TwoColumns());
    TreeWorker& w = world.AddWorker();
    BranchSelector& s = w.GetBranching();
    s.AddCallStatistics({7, 3, 1, 2, 2, 140, 5.5});
    s.AddCallStatistics({4, 1, 0, 1, 0, 30, -2.0});
    ASSERT_EQ(s.GetCallStatistics().size(), 2u);
    EXPECT_EQ(s.GetCallStatistics()[1].nodeBound, -2.0);
    EXPECT_EQ(s.GetTotalCandidates(), 11);
    EXPECT_EQ(s.GetTotalStrongBranched(), 4);
    EXPECT_EQ(s.GetTotalInfeasibleChildren(), 1);
    EXPECT_EQ(s.GetTotalCutoffChildren(), 3);
    EXPECT_EQ(s.GetTotalSolvedChildren(), 2);
    EXPECT_EQ(s.GetTotalStrongIterations(), 170);
    // The records are the selector's own: the worker's iteration count of a
    // call comes from the iterations actually spent.
    EXPECT_EQ(s.GetIterationTotal(), 0);
}

}  // namespace
}  // namespace mipsolver::test
