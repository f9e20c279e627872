// The implication statistics of a binary candidate from the implications its
// values have in a worker's logical store: fixings at a bound, the cost of
// the moves they force and the moved fractional integers.
#include <gtest/gtest.h>

#include <vector>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// One row, then binaries x0 (the candidate), x1 and x2 and a continuous x3.
WorkerProblem ImplicationProblem() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    p.AddRow(VnlBndUp, -1e30, 3);
    for (int32_t j = 0; j < 4; ++j) p.Set(0, j, 1.0);
    return p;
}

struct Statistics {
    double aRef = -1, bRef = -1;
    std::vector<double> aDown, bDown, aUp, bUp;
};

Statistics Prepare(TreeWorker& w, bool withCandidate) {
    const MemStl<double> alloc(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipBranch);
    MemVector<double> aDown(alloc), bDown(alloc), aUp(alloc), bUp(alloc);
    w.GetFracVars().clear();
    if (withCandidate) w.GetFracVars().push_back(1);
    Statistics s;
    BranchSelector& b = w.GetBranching();
    b.PrepareImplicationStatistics(w.GetGlobalLogics(), s.aRef, s.bRef, aDown, bDown, aUp, bUp, true);
    b.PrepareImplicationStatistics(w.GetLocalLogics(), s.aRef, s.bRef, aDown, bDown, aUp, bUp, false);
    s.aDown.assign(aDown.begin(), aDown.end());
    s.bDown.assign(bDown.begin(), bDown.end());
    s.aUp.assign(aUp.begin(), aUp.end());
    s.bUp.assign(bUp.begin(), bUp.end());
    return s;
}

TEST(ImplicationStatistics, FixingsMovesAndReferences) {
    struct Case {
        const char* name;
        double implied;  // x0 = 0 implies x1 >= 1 (position 2); its LP value
        double aDown, bDown;
    };
    const Case cases[] = {
        // x1 already at its upper bound 1: the implication fixes it there.
        {"met, fixed at the upper bound", 1.0, 1.0, 0.0},
        // x1 at 0.3 must move by 0.7; fresh pseudocosts have the gain mean
        // 1.0, so B grows by (0 + 1.0 / 1.0) x 0.7, and A by 5 for a moved
        // fractional binary.
        {"not met, fractional binary", 0.3, 5.0, 0.7},
        // At 0 it moves by a whole unit but is not fractional.
        {"not met, integral binary", 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(ImplicationProblem());
        TreeWorker& w = world.AddWorker();
        w.GetNodeSolution().GetXx()[0] = 0.5;
        w.GetNodeSolution().GetXx()[1] = c.implied;
        ASSERT_EQ(w.GetGlobalLogics().AddImplication(1, 0, 2, VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 1.0, false), 1)
            << c.name;
        const Statistics s = Prepare(w, true);
        ASSERT_EQ(s.aDown.size(), 5u) << c.name;
        EXPECT_DOUBLE_EQ(s.aDown[1], c.aDown) << c.name;
        EXPECT_DOUBLE_EQ(s.bDown[1], c.bDown) << c.name;
        // Nothing is implied by x0 = 1, nor for the other positions.
        EXPECT_EQ(s.aUp[1], 0.0) << c.name;
        EXPECT_EQ(s.bUp[1], 0.0) << c.name;
        for (size_t p : {0u, 2u, 3u, 4u}) EXPECT_EQ(s.aDown[p] + s.bDown[p], 0.0) << c.name << " position " << p;
        // Means over the one candidate, both directions: sum / 2.
        EXPECT_DOUBLE_EQ(s.aRef, std::max(c.aDown, 1e-12) / 2.0) << c.name;
        EXPECT_DOUBLE_EQ(s.bRef, std::max(c.bDown, 1e-12) / 2.0) << c.name;
    }
}

TEST(ImplicationStatistics, EmptyListsAndCandidatesWithoutImplications) {
    TreeWorkerWorld world(ImplicationProblem());
    TreeWorker& w = world.AddWorker();
    w.GetNodeSolution().GetXx()[0] = 0.5;
    // No fractional candidate: the references are 1e-12, the arrays zeros.
    Statistics s = Prepare(w, false);
    EXPECT_EQ(s.aRef, 1e-12);
    EXPECT_EQ(s.bRef, 1e-12);
    EXPECT_EQ(s.aDown, std::vector<double>(5, 0.0));
    // A binary candidate without implications: 1e-12 / (2 x 1).
    s = Prepare(w, true);
    EXPECT_EQ(s.aRef, 1e-12 / 2.0);
    EXPECT_EQ(s.bRef, 1e-12 / 2.0);
}

}  // namespace
}  // namespace mipsolver::test
