// Earlier strong-branching trials re-examined against a better cutoff:
// children that became cut off fix their variable to the sibling, and an
// integral child beside a newly cut-off one finishes the node.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// One row over an integer column x0 in [0, 9] (position 1), a binary x1 and
// a continuous x2 without upper bound, so that the objective has no finite
// maximum and no grid: the cutoff is the incumbent.
WorkerProblem TrialProblem() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 9, 1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, 1.5);
    p.AddRow(VnlBndUp, -1e30, 20);
    p.Set(0, 0, 1.0);
    p.Set(0, 1, 1.0);
    return p;
}

TEST(StrongBranchApply, CutOffChildrenFixTheirVariable) {
    struct Case {
        const char* name;
        double cutoff;
        int32_t result;
        double lower, upper;
        int64_t tightened;
        bool chosenCleared;
    };
    // The trial of x0 at 4.5: down child solved at 10, up child at 12.
    const Case cases[] = {
        {"cutoff above both", 13.0, 0, 0.0, 9.0, 0, false},
        {"up child cut off", 11.0, 0, 0.0, 4.0, 1, true},
        {"both cut off", 10.0, 0, 5.0, 4.0, 2, true},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(TrialProblem());
        TreeWorker& w = world.AddWorker();
        w.SetDbCounter(TreeWorker::DbIncumbentLimit, DBL_MAX);
        w.SetDbCounter(TreeWorker::DbIncumbent, c.cutoff);
        ASSERT_EQ(w.GetDbCounter(TreeWorker::DbCutoff), c.cutoff) << c.name;
        BranchSelector& s = w.GetBranching();
        s.AddTrial(1, 4.5, 5, 5, 10.0, 12.0);
        int32_t chosen = 1;
        StrongBoundCounts counts;
        EXPECT_EQ(s.ApplyStrongBranchResults(chosen, counts), c.result) << c.name;
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(1, key, lower, upper);
        EXPECT_EQ(lower, c.lower) << c.name;
        EXPECT_EQ(upper, c.upper) << c.name;
        EXPECT_EQ(counts.total, c.tightened) << c.name;
        EXPECT_EQ(counts.colLowerTightened + counts.colUpperTightened, c.tightened) << c.name;
        EXPECT_EQ(chosen, c.chosenCleared ? -1 : 1) << c.name;
        // Applied once, a trial is not applied again.
        counts = StrongBoundCounts();
        EXPECT_EQ(s.ApplyStrongBranchResults(chosen, counts), 0) << c.name;
        EXPECT_EQ(counts.total, 0) << c.name;
    }
}

TEST(StrongBranchApply, AnIntegralChildBesideANewlyCutOffOneFinishesTheNode) {
    TreeWorkerWorld world(TrialProblem());
    TreeWorker& w = world.AddWorker();
    Node* node = world.tree->GetRoot();
    w.SetCurrentNode(node);
    node->SetBound(3.0);
    w.SetDbCounter(TreeWorker::DbIncumbentLimit, DBL_MAX);
    w.SetDbCounter(TreeWorker::DbIncumbent, 8.0);
    ASSERT_EQ(w.GetDbCounter(TreeWorker::DbCutoff), 8.0);
    BranchSelector& s = w.GetBranching();
    // The first trial finishes the node; the second is never looked at.
    s.AddTrial(1, 4.5, 1, 5, 7.0, 9.0);
    s.AddTrial(2, 0.5, 5, 5, 20.0, 20.0);
    int32_t chosen = 2;
    StrongBoundCounts counts;
    EXPECT_EQ(s.ApplyStrongBranchResults(chosen, counts), BranchSelector::BranchSolved);
    EXPECT_EQ(node->GetBound(), 8.0);  // max(3, 7, cutoff 8)
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(counts.total, 0);
    uint8_t key;
    double lower, upper;
    w.GetLocalBound(2, key, lower, upper);
    EXPECT_EQ(upper, 1.0);
}

}  // namespace
}  // namespace mipsolver::test
