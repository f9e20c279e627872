// The loading steps, both rebuilds and the dual bookkeeping of a DomainProp on
// small problems whose values are worked out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "DomainPropWorld.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

TEST(DomainPropRebuildTest, LoadingCountsVariablesSetsRangesAndWalksNothingOnTheCounter) {
    // r0: 2 x0 - 3 x1 + x2 (x0 Ra [1, 4], x1 Ra [0, 2], x2 Lo); r1: x0 - x3
    // (x3 fixed); r2: 4 x0 (Ra only on the positive side).
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 10);
    p.AddRow(VnlBndUp, -kInf, 10);
    p.AddRow(VnlBndUp, -kInf, 10);
    p.rowType[1] = VnlVarTypeInt;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 1, 4, 0.0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndFx, 2, 2, 0.0);
    p.Set(0, 0, 2);
    p.Set(0, 1, -3);
    p.Set(0, 2, 1);
    p.Set(1, 0, 1);
    p.Set(1, 3, -1);
    p.Set(2, 0, 4);
    DomainPropWorld w(p);
    const DomainProp& d = *w.dp;
    EXPECT_EQ(A::numIntegerVars(d), 3);  // row 1, x0, x1
    EXPECT_EQ(A::numBinaryVars(d), 1);
    EXPECT_EQ(d.GetWork(), 0);
    // r0: a > 0 over x0 (Ra) and x2 (Lo: infinite range); a < 0 over x1.
    EXPECT_EQ(A::maxPosRange(d)[0], DBL_MAX);
    EXPECT_EQ(A::minNegRange(d)[0], -3.0);
    // r1: the fixed column is skipped: no negative entry.
    EXPECT_EQ(A::maxPosRange(d)[1], 3.0);
    EXPECT_EQ(A::minNegRange(d)[1], DBL_MAX);
    EXPECT_EQ(A::maxPosRange(d)[2], 12.0);
    // Everything is queued.
    EXPECT_EQ(A::rowQueue(d).Nnz(), 3);
    EXPECT_EQ(A::colQueue(d).Nnz(), 3);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropRebuildTest, RebuildEdgeCases) {
    // No columns: nothing moves.
    {
        Problem p;
        p.AddRow(VnlBndLo, 1, kInf);
        DomainPropWorld w(p);
        EXPECT_EQ(A::minActivity(*w.dp)[0], 0.0);
        EXPECT_EQ(A::minActivityInf(*w.dp)[0] + A::maxActivityInf(*w.dp)[0], 0);
        EXPECT_EQ(A::objectiveStep(*w.dp), 0.0);
        EXPECT_EQ(A::emptyRows(*w.dp).Nnz(), 1);
    }
    // A fixed column adds to the fixed activity of all its rows, free ones
    // included, and stays out of the objective support; a free column with
    // coefficient 2 adds an infinite term to both sides.
    {
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 5);
        p.AddRow(VnlBndFr, -kInf, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndFx, 1.5, 1.5, 3.0);
        p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 0.0);
        p.Set(0, 0, 2);
        p.Set(1, 0, -4);
        p.Set(0, 1, 2);
        p.objConstant = 0.5;
        DomainPropWorld w(p);
        const DomainProp& d = *w.dp;
        EXPECT_EQ(A::fixedActivity(d)[0], 3.0);
        EXPECT_EQ(A::fixedActivity(d)[1], -6.0);
        EXPECT_EQ(A::objectiveSupport(d).Nnz(), 0);
        EXPECT_EQ(A::objectiveOffset(d), 0.5 + 4.5);
        EXPECT_EQ(A::minActivityInf(d)[0], 1);
        EXPECT_EQ(A::maxActivityInf(d)[0], 1);
        EXPECT_EQ(A::minActivity(d)[0], 0.0);
        EXPECT_EQ(A::maxActivity(d)[0], 0.0);
    }
    // An integer column with coefficient 0.5 is one non-integral entry and
    // leaves the divisor of the others.
    {
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
        p.Set(0, 0, 0.5);
        p.Set(0, 1, 4);
        p.Set(0, 2, 6);
        DomainPropWorld w(p);
        EXPECT_EQ(A::nonIntegralCount(*w.dp)[0], 1);
        EXPECT_EQ(A::rowDivisor(*w.dp)[0], 2.0);
        EXPECT_EQ(A::integerCount(*w.dp)[0], 3);
        EXPECT_EQ(A::nonUnitCount(*w.dp)[0], 3);
    }
    // Integer costs 4 and 6 give the step 2; a continuous cost voids it.
    {
        Problem p;
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 4.0);
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -6.0);
        DomainPropWorld w(p);
        EXPECT_EQ(A::objectiveStep(*w.dp), 2.0);
        EXPECT_EQ(A::objIntegerCount(*w.dp), 2);
        EXPECT_EQ(A::objIntegralCount(*w.dp), 2);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 1.0);
        DomainPropWorld v(p);
        EXPECT_EQ(A::objectiveStep(*v.dp), 0.0);
        EXPECT_EQ(A::objIntegralCount(*v.dp), 2);
    }
}

TEST(DomainPropRebuildTest, RowDualBoundsFollowTheKeys) {
    struct Case {
        uint8_t key;
        double cost;
        int32_t lowerSource, upperSource;  // -1 infinite, 0 the row
        double lower, upper;
    };
    const std::vector<Case> cases = {
        {VnlBndLo, 0.0, 0, -1, 0.0, 0.0}, {VnlBndUp, 2.0, -1, 0, 0.0, -2.0}, {VnlBndRa, 2.0, -1, -1, 0.0, 0.0},
        {VnlBndFx, 2.0, -1, -1, 0.0, 0.0}, {VnlBndFr, 3.0, 0, 0, -3.0, -3.0}, {VnlBndFr, 0.0, 0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Problem p;
        p.AddRow(c.key, -1, 1, c.cost);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
        p.Set(0, 0, 1);
        DomainPropWorld w(p);
        const DomainProp& d = *w.dp;
        EXPECT_EQ(A::dualLowerSource(d)[0], c.lowerSource) << int(c.key);
        EXPECT_EQ(A::dualUpperSource(d)[0], c.upperSource) << int(c.key);
        EXPECT_EQ(A::dualLower(d)[0], c.lower) << int(c.key);
        EXPECT_EQ(A::dualUpper(d)[0], c.upper) << int(c.key);
    }
}

// r0: x0 + 1e-10 x1 - x2 >= 0 (Lo); r1: x0 + x2 <= 4 (Up); all columns Ra.
Problem dualProblem() {
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddRow(VnlBndUp, -kInf, 4);
    for (int j = 0; j < 3; ++j) p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1e-10);
    p.Set(0, 2, -1);
    p.Set(1, 0, 1);
    p.Set(1, 2, 1);
    return p;
}

TEST(DomainPropRebuildTest, ARowLosingItsLowerDualBoundAddsInfiniteTermsToItsColumns) {
    const Problem p = dualProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    // x0: r0 lower side (finite) feeds the minimum, r0's upper side
    // (infinite) the maximum; r1 the other way: min finite + infinite.
    EXPECT_EQ(A::dualMinInf(d)[0], 1);
    EXPECT_EQ(A::dualMaxInf(d)[0], 1);
    EXPECT_EQ(A::dualCandidates(d).PositionOf(0), -1);
    EXPECT_GE(A::dualCandidates(d).PositionOf(2), 0);
    // x1's only coefficient is too small for the dual data: no term at all.
    EXPECT_EQ(A::dualMinInf(d)[1] + A::dualMaxInf(d)[1], 0);
    EXPECT_GE(A::dualCandidates(d).PositionOf(1), 0);
    d.RestoreQueues();
    d.SetBound(0, VnlBndRa, 0, 3, true, true);
    // r0 Lo -> Ra: x0 (a = 1) gets one more infinite term in its minimum; x2
    // (a = -1) in its maximum.
    EXPECT_EQ(A::dualMinInf(d)[0], 2);
    EXPECT_EQ(A::dualMaxInf(d)[2], 1);
    // x2's minimum was infinite already (r0's upper side, r1's lower side):
    // with both sides infinite it is no dual candidate any more.
    EXPECT_EQ(A::dualMinInf(d)[2], 2);
    EXPECT_EQ(A::dualCandidates(d).PositionOf(2), -1);
    EXPECT_EQ(Mismatch(d, p, w), "");
    // The tiny coefficient's column is queued by the dual change all the same.
    EXPECT_GE(A::colQueue(d).PositionOf(1), 0);
    // The logs hold each column's value before its first change only.
    EXPECT_EQ(A::dualMinInfLog(d).GetValue(0), 1);
    d.SetBound(0, VnlBndFr, -kInf, kInf, true, true);
    d.SetBound(0, VnlBndLo, 0, kInf, true, true);
    EXPECT_EQ(A::dualMinInfLog(d).GetValue(0), 1);
    EXPECT_EQ(A::dualMinInfLog(d).Nnz(), 2);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropRebuildTest, ACostedRowFreedAndUnfreedKeepsItsColumnsDualActivities) {
    // A free row's dual bounds are in none of its columns' sums: freeing and
    // unfreeing a row with a slack cost moves them by the row's own terms only.
    Problem p = dualProblem();
    p.rowCost[1] = 2.0;
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    const double max0 = A::dualMaxActivity(d)[0];
    d.SetBound(1, VnlBndFr, -kInf, kInf, true, true);
    EXPECT_EQ(Mismatch(d, p, w), "");
    d.SetBound(1, VnlBndUp, -kInf, 4, true, true);
    EXPECT_EQ(A::dualMaxActivity(d)[0], max0);
    EXPECT_EQ(Mismatch(d, p, w), "");
    d.SetBound(1, VnlBndFr, -kInf, kInf, true, true);
    d.SetBound(1, VnlBndLo, 0, kInf, true, true);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropRebuildTest, UnpushedDualChangesWaitForTheRebuild) {
    const Problem p = dualProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    const int32_t minInf0 = A::dualMinInf(d)[0];
    d.ChangeBound(0, VnlBndLo, 0, kInf, VnlBndRa, 0, 3, true, false);
    // The row's bounds follow its key; its columns do not.
    EXPECT_EQ(A::dualLowerSource(d)[0], -1);
    EXPECT_EQ(A::dualMinInf(d)[0], minInf0);
    EXPECT_NE(Mismatch(d, p, w), "");
    // The comparison knows the columns are behind and checks the rest.
    EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    d.RebuildDualBounds();
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropRebuildTest, TheComparisonFindsAWrongValueAndLeavesTheObjectAlone) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 9);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
    p.Set(0, 0, 6);
    p.Set(0, 1, 9);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    // 3 divides the exact divisor; 2 does not.
    A::SetRowDivisor(d, 0, 1.0);
    EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    A::SetRowDivisor(d, 0, 2.0);
    const DomainPropDrift drift = d.MeasureDrift();
    EXPECT_EQ(drift.mismatches, 1);
    EXPECT_STREQ(drift.firstQuantity, "rowDivisor");
    EXPECT_EQ(drift.firstIndex, 0);
    EXPECT_EQ(A::rowDivisor(d)[0], 2.0);
}

}  // namespace
}  // namespace mipsolver::test
