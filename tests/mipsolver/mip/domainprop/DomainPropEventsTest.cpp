// Bound and type changes of a DomainProp on small hand-made problems: the
// effects each event must have, those it must not have, the position checks,
// the debug-solution check and the counters.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "../logics/LogicsTestSupport.h"
#include "DomainPropWorld.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "mip/logics/Logics.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

std::vector<int32_t> items(const IntIndexList& list) { return {list.Items(), list.Items() + list.Nnz()}; }

// Two rows over three columns:
//   r0: 3 x0 - 2 x1 +   x2 in [-10, 20]   (Ra)
//   r1:   x0 + 4 x1          <= 8          (Up)
// x0 Int [0, 4] cost 2, x1 Cont Lo >= 2 cost -1, x2 Bin [0, 1] cost 0.
Problem smallProblem() {
    Problem p;
    p.AddRow(VnlBndRa, -10, 20);
    p.AddRow(VnlBndUp, -kInf, 8);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, 2.0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 2, kInf, -1.0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 3);
    p.Set(0, 1, -2);
    p.Set(0, 2, 1);
    p.Set(1, 0, 1);
    p.Set(1, 1, 4);
    return p;
}

// Empties both queues: a restore with nothing saved.
void emptyQueues(DomainProp& d) { d.RestoreQueues(); }

TEST(DomainPropEventsTest, AnUnchangedKeyAndValueDoesNothingNotEvenQueueing) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    emptyQueues(d);
    A::SetObjectiveChanged(d, false);
    const int64_t work = d.GetWork();
    const std::vector<double> minActivity(A::minActivity(d).begin(), A::minActivity(d).end());
    for (int32_t j = 0; j < p.n; ++j) {
        d.ChangeBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], p.colKey[j], p.colLo[j], p.colUp[j], true, true);
        d.SetBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], true, true);
    }
    EXPECT_EQ(A::rowQueue(d).Nnz(), 0);
    EXPECT_EQ(A::colQueue(d).Nnz(), 0);
    EXPECT_EQ(A::changedCols(d).Nnz(), 0);
    EXPECT_EQ(A::changedRows(d).Nnz(), 0);
    EXPECT_FALSE(A::objectiveChanged(d));
    EXPECT_EQ(d.GetWork(), work);
    EXPECT_EQ(std::vector<double>(A::minActivity(d).begin(), A::minActivity(d).end()), minActivity);
    // A lower bound the key does not use is no change either.
    d.ChangeBound(p.m + 1, VnlBndLo, 2, 7, VnlBndLo, 2, 99, true, true);
    EXPECT_EQ(A::colQueue(d).Nnz(), 0);
    EXPECT_EQ(d.GetWork(), work);
}

TEST(DomainPropEventsTest, LoToUpAddsOneInfiniteTermToTheMinimumOfRowsWithPositiveCoefficients) {
    Problem p = smallProblem();
    // x1 Lo >= 2 turns Up <= 5; x1 has a = -2 in r0 and a = 4 in r1.
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    const double min1 = A::minActivity(d)[1];
    const int32_t minInf1 = A::minActivityInf(d)[1];
    const int32_t maxInf1 = A::maxActivityInf(d)[1];
    const int32_t maxInf0 = A::maxActivityInf(d)[0];
    d.ChangeBound(p.m + 1, VnlBndLo, 2, kInf, VnlBndUp, -kInf, 5, true, true);
    // r1 (a = 4 > 0): one more infinite term in its minimum, which loses 4 * 2.
    EXPECT_EQ(A::minActivityInf(d)[1], minInf1 + 1);
    EXPECT_DOUBLE_EQ(A::minActivity(d)[1], min1 - 8.0);
    // Its maximum gains 4 * 5 in place of an infinite term.
    EXPECT_EQ(A::maxActivityInf(d)[1], maxInf1 - 1);
    // r0 (a = -2 < 0): the lower bound fed the maximum, now infinite.
    EXPECT_EQ(A::maxActivityInf(d)[0], maxInf0 + 1);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, FixingThenUnfixingRestoresLengthsFixedActivityAndCounts) {
    struct Case {
        const char* name;
        int32_t column;
        double value;
        double divisorAfter;  // of row 0
    };
    // An integer column with an integral coefficient leaves divisor 1, a
    // continuous one leaves it unknown.
    const std::vector<Case> cases = {{"integer column", 0, 3.0, 1.0}, {"continuous column", 1, 4.5, -1.0}};
    for (const Case& c : cases) {
        const Problem p = smallProblem();
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const std::vector<int32_t> rowLength(A::rowLength(d).begin(), A::rowLength(d).end());
        const std::vector<double> fixed(A::fixedActivity(d).begin(), A::fixedActivity(d).end());
        const std::vector<int32_t> ints(A::integerCount(d).begin(), A::integerCount(d).end());
        const std::vector<int32_t> nonUnit(A::nonUnitCount(d).begin(), A::nonUnitCount(d).end());
        const int32_t pos = p.m + c.column;
        d.SetBound(pos, VnlBndFx, c.value, c.value, true, true);
        EXPECT_EQ(A::rowLength(d)[0], rowLength[0] - 1) << c.name;
        EXPECT_EQ(A::colLength(d)[c.column], 0) << c.name;
        EXPECT_EQ(A::rowDivisor(d)[0], -1.0) << c.name;
        EXPECT_EQ(Mismatch(d, p, w), "") << c.name;
        d.SetBound(pos, p.colKey[c.column], p.colLo[c.column], p.colUp[c.column], true, true);
        EXPECT_EQ(std::vector<int32_t>(A::rowLength(d).begin(), A::rowLength(d).end()), rowLength) << c.name;
        EXPECT_EQ(std::vector<double>(A::fixedActivity(d).begin(), A::fixedActivity(d).end()), fixed) << c.name;
        EXPECT_EQ(std::vector<int32_t>(A::integerCount(d).begin(), A::integerCount(d).end()), ints) << c.name;
        EXPECT_EQ(std::vector<int32_t>(A::nonUnitCount(d).begin(), A::nonUnitCount(d).end()), nonUnit) << c.name;
        EXPECT_EQ(A::rowDivisor(d)[0], c.divisorAfter) << c.name;
        EXPECT_EQ(Mismatch(d, p, w), "") << c.name;
    }
}

TEST(DomainPropEventsTest, AFixedColumnRefixedMovesItsRowsAndTheOffsetByTheDifference) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetBound(p.m + 0, VnlBndFx, 1, 1, true, true);
    const double f0 = A::fixedActivity(d)[0], f1 = A::fixedActivity(d)[1], offset = A::objectiveOffset(d);
    d.SetBound(p.m + 0, VnlBndFx, 3, 3, true, true);
    EXPECT_EQ(A::fixedActivity(d)[0], f0 + 2 * 3);
    EXPECT_EQ(A::fixedActivity(d)[1], f1 + 2 * 1);
    EXPECT_EQ(A::objectiveOffset(d), offset + 2 * 2.0);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, ABinaryUnfixedTwiceIsListedTwice) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    for (int k = 0; k < 2; ++k) {
        d.SetBound(p.m + 2, VnlBndFx, 1, 1, true, true);
        d.SetBound(p.m + 2, VnlBndRa, 0, 1, true, true);
    }
    EXPECT_EQ(std::vector<int32_t>(A::unfixedBinaries(d).begin(), A::unfixedBinaries(d).end()),
              (std::vector<int32_t>{p.m + 2, p.m + 2}));
}

TEST(DomainPropEventsTest, AnUnrecordedChangeMovesTheDataButNotTheChangedSets) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    emptyQueues(d);
    A::SetObjectiveChanged(d, false);
    d.ChangeBound(p.m + 0, VnlBndRa, 0, 4, VnlBndRa, 1, 3, false, true);
    EXPECT_EQ(Mismatch(d, p, w), "");
    // The activity updates still queue the column and its rows.
    EXPECT_EQ(items(A::colQueue(d)), std::vector<int32_t>{0});
    EXPECT_EQ(A::rowQueue(d).Nnz(), 2);
    EXPECT_EQ(A::changedCols(d).Nnz(), 0);
    EXPECT_FALSE(A::objectiveChanged(d));
    // A row's unrecorded change joins the changed rows only through its duals.
    d.ChangeBound(0, VnlBndRa, -10, 20, VnlBndRa, -5, 20, false, true);
    EXPECT_EQ(A::changedRows(d).Nnz(), 0);
    d.ChangeBound(0, VnlBndRa, -5, 20, VnlBndLo, -5, kInf, false, true);
    EXPECT_EQ(items(A::changedRows(d)), std::vector<int32_t>{0});
    // A recorded real change joins the sets and marks the objective.
    d.ChangeBound(p.m + 0, VnlBndRa, 1, 3, VnlBndRa, 1, 2, true, true);
    EXPECT_EQ(items(A::changedCols(d)), std::vector<int32_t>{0});
    EXPECT_TRUE(A::objectiveChanged(d));
}

TEST(DomainPropEventsTest, AFreeRowGivenNewBoundsIsQueuedByItsDualUpdate) {
    Problem p = smallProblem();
    p.rowKey[1] = VnlBndFr;
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    emptyQueues(d);
    d.ChangeBound(1, VnlBndFr, -kInf, kInf, VnlBndFr, -3, 3, true, true);
    EXPECT_EQ(items(A::rowQueue(d)), std::vector<int32_t>{1});
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, FreeingAndUnfreeingARowMovesItsEntriesAndKeepsItsFixedActivity) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetBound(p.m + 1, VnlBndFx, 2, 2, true, true);
    d.SetBound(0, VnlBndFr, -kInf, kInf, true, true);
    EXPECT_EQ(A::rowLength(d)[0], 0);
    EXPECT_EQ(A::colLength(d)[0], 1);
    EXPECT_EQ(A::fixedActivity(d)[0], -4.0);
    EXPECT_EQ(A::minActivityInf(d)[0] + A::maxActivityInf(d)[0], 0);
    EXPECT_EQ(Mismatch(d, p, w), "");
    // Fixing a column of the free row changes its fixed activity only.
    d.SetBound(p.m + 2, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(A::fixedActivity(d)[0], -3.0);
    EXPECT_EQ(A::minActivity(d)[0], 0.0);
    d.SetBound(0, VnlBndUp, -kInf, 5, true, true);
    EXPECT_EQ(A::rowLength(d)[0], 1);
    EXPECT_EQ(A::colLength(d)[0], 2);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, PositionsAreCheckedBeforeAnythingChanges) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    emptyQueues(d);
    // The last row reaches the row event, the next position column 0.
    d.ChangeBound(p.m - 1, VnlBndUp, -kInf, 8, VnlBndUp, -kInf, 7, true, true);
    EXPECT_EQ(w.dp->GetRowData()->GetUpperBounds()[p.m - 1], 7.0);
    d.ChangeBound(p.m, VnlBndRa, 0, 4, VnlBndRa, 0, 3, true, true);
    EXPECT_EQ(w.dp->GetColumnData()->GetUpperBounds()[0], 3.0);
    const int64_t work = d.GetWork();
    const int32_t queued = A::rowQueue(d).Nnz() + A::colQueue(d).Nnz();
    for (int32_t bad : {-1, -7, p.m + p.n, p.m + p.n + 5}) {
        size_t records = 0;
        EXPECT_EQ(CodeOf([&] { d.ChangeBound(bad, VnlBndLo, 0, 0, VnlBndFx, 1, 1, true, true); }, &records), 33)
            << bad;
        EXPECT_GE(records, 1u);
        EXPECT_EQ(CodeOf([&] { d.SetBound(bad, VnlBndFx, 1, 1, true, true); }), 33) << bad;
        EXPECT_EQ(CodeOf([&] { d.ChangeType(bad, VnlVarTypeCont, VnlVarTypeInt, true); }), 33) << bad;
        EXPECT_EQ(CodeOf([&] { d.SetType(bad, VnlVarTypeInt, true); }), 33) << bad;
    }
    EXPECT_EQ(d.GetWork(), work);
    EXPECT_EQ(A::rowQueue(d).Nnz() + A::colQueue(d).Nnz(), queued);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, ARowTypeChangeChangesNothing) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    emptyQueues(d);
    d.ChangeType(0, VnlVarTypeCont, VnlVarTypeInt, true);
    d.SetType(1, VnlVarTypeBin, true);
    EXPECT_EQ(A::changedRows(d).Nnz() + A::changedCols(d).Nnz() + A::rowQueue(d).Nnz() + A::colQueue(d).Nnz(), 0);
    EXPECT_EQ(w.dp->GetRowData()->GetTypes()[0], VnlVarTypeCont);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, TypeChangesKeepEqualityCandidatesDivisorsAndObjectiveCounts) {
    // r0: x0 + x1 + x2 = 4 with x0, x1 Int and x2 Cont (cost 0); r1: 2 x0 +
    // 0.5 x1 + 6 x3 <= 9 with x3 Int of cost 3.
    Problem p;
    p.AddRow(VnlBndFx, 4, 4);
    p.AddRow(VnlBndUp, -kInf, 9);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 3.0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    p.Set(0, 2, 1);
    p.Set(1, 0, 2);
    p.Set(1, 1, 0.5);
    p.Set(1, 3, 6);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    EXPECT_EQ(items(A::equalityCandidates(d)), std::vector<int32_t>{0});
    // The continuous column turning integer takes the row out; back, in again.
    d.ChangeType(p.m + 2, VnlVarTypeCont, VnlVarTypeInt, false);
    EXPECT_EQ(A::equalityCandidates(d).Nnz(), 0);
    d.SetType(p.m + 2, VnlVarTypeCont, false);
    EXPECT_EQ(items(A::equalityCandidates(d)), std::vector<int32_t>{0});
    // An integral coefficient leaving the integers makes the divisor unknown;
    // a fractional one leaves it.
    EXPECT_EQ(A::rowDivisor(d)[1], 2.0);
    d.SetType(p.m + 1, VnlVarTypeCont, false);
    EXPECT_EQ(A::rowDivisor(d)[1], 2.0);
    d.SetType(p.m + 0, VnlVarTypeCont, false);
    EXPECT_EQ(A::rowDivisor(d)[1], -1.0);
    EXPECT_EQ(Mismatch(d, p, w), "");
    // A cost-0 column's type leaves the objective counts; a costed one moves
    // them and voids the objective grid.
    const int32_t ints = A::objIntegerCount(d);
    d.SetType(p.m + 2, VnlVarTypeInt, false);
    EXPECT_EQ(A::objIntegerCount(d), ints);
    EXPECT_EQ(A::objectiveStep(d), 3.0);
    d.SetType(p.m + 3, VnlVarTypeCont, true);
    EXPECT_EQ(A::objIntegerCount(d), ints - 1);
    EXPECT_EQ(A::objectiveStep(d), 0.0);
    // Marking puts the column and its rows into the changed sets; the old
    // type is logged once.
    EXPECT_EQ(items(A::changedCols(d)), std::vector<int32_t>{3});
    EXPECT_EQ(items(A::changedRows(d)), std::vector<int32_t>{1});
    d.SetType(p.m + 3, VnlVarTypeBin, true);
    EXPECT_EQ(A::colTypeLog(d).GetValue(3), static_cast<char>(VnlVarTypeInt));
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, AFixedColumnsTypeChangeLeavesTheObjectiveCounts) {
    Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetBound(p.m + 1, VnlBndFx, 2, 2, true, true);
    const int32_t ints = A::objIntegerCount(d);
    d.SetType(p.m + 1, VnlVarTypeInt, true);
    EXPECT_EQ(A::objIntegerCount(d), ints);
    EXPECT_EQ(Mismatch(d, p, w), "");
    d.SetBound(p.m + 1, VnlBndLo, 2, kInf, true, true);
    EXPECT_EQ(A::objIntegerCount(d), ints + 1);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, StoredZeroCoefficientsAreInNoCount) {
    Problem p;
    p.AddRow(VnlBndFx, 1, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 0.0);
    p.Set(0, 1, 1.0);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    EXPECT_EQ(A::rowLength(d)[0], 2);
    d.SetType(p.m + 0, VnlVarTypeBin, false);
    EXPECT_EQ(A::integerCount(d)[0], 1);
    EXPECT_EQ(A::binaryCount(d)[0], 0);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

TEST(DomainPropEventsTest, CountersAreReadAndSetWithinTheirRange) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetWorkLimit(77);
    for (int32_t k = 0; k < DomainProp::kNumCounters; ++k) d.SetCounter(k, d.GetCounter(k) + k + 1);
    for (int32_t bad : {-1, 21}) {
        EXPECT_EQ(CodeOf([&] { d.SetCounter(bad, 5); }), 33);
        EXPECT_EQ(CodeOf([&] { d.GetCounter(bad); }), 33);
    }
    for (int32_t k = 0; k < DomainProp::kNumCounters; ++k) EXPECT_EQ(d.GetCounter(k), k + 1);
    EXPECT_EQ(d.GetWorkLimit(), 77);
}

TEST(DomainPropEventsTest, MarkAllChangedTakesNonFreeRowsAndNonFixedColumnsInOrder) {
    Problem p = smallProblem();
    p.rowKey = {VnlBndFr, VnlBndFr};
    p.colKey[1] = VnlBndFx;
    p.colUp[1] = p.colLo[1];
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetBound(p.m + 2, VnlBndFx, 0, 0, true, true);
    d.MarkAllChanged();
    EXPECT_EQ(A::changedRows(d).Nnz(), 0);
    EXPECT_EQ(items(A::changedCols(d)), std::vector<int32_t>{0});
}

// ---- The logical structures ---------------------------------------------------

TEST(DomainPropEventsTest, WithLogicsInUseFixingsOfBinariesReachBothStores) {
    // Three binaries x0, x1, x2 (positions 1, 2, 3 after one row) and an
    // integer x3, in a cover "at most one of x0, x1, x2" in each store.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 1);
    for (int j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 0.0);
    for (int j = 0; j < 4; ++j) p.Set(0, j, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    Logics global(&w.env, p.m, p.n), local(&w.env, p.m, p.n);
    for (Logics* store : {&global, &local})
        ASSERT_TRUE(addCover(store->GetCoverGraph(), {pos(1), pos(2), pos(3)}, 1));
    d.SetLogics(&global, true);
    d.SetLogics(&local, false);
    EXPECT_EQ(d.GetLogics(true), &global);
    EXPECT_EQ(d.GetLogics(false), &local);
    const auto tight = [](Logics& s) { return s.GetCoverGraph().GetTightCovers().size(); };
    const auto violated = [](Logics& s) { return s.GetCoverGraph().GetViolatedCovers().size(); };
    // Switched off, nothing is told.
    d.SetBound(1 + 0, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(tight(global) + tight(local), 0u);
    d.SetBound(1 + 0, VnlBndRa, 0, 1, true, true);
    d.SetUseLogics(true);
    // x0 = 1 makes the cover tight in both; x1 = 1 violates it.
    d.SetBound(1 + 0, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(tight(global), 1u);
    EXPECT_EQ(tight(local), 1u);
    d.SetBound(1 + 1, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(violated(global), 1u);
    EXPECT_EQ(violated(local), 1u);
    // Refixing x1 at 0 is an unfixing at 1 and a fixing at 0; a refixing at
    // the same value tells nothing.
    d.SetBound(1 + 1, VnlBndFx, 0, 0, true, true);
    EXPECT_EQ(violated(global) + violated(local), 0u);
    EXPECT_EQ(tight(global), 1u);
    d.ChangeBound(1 + 1, VnlBndFx, 0, 0, VnlBndFx, 0, 7, true, true);
    EXPECT_EQ(tight(global), 1u);
    // Unfixing x0 leaves the cover loose; the integer column is not a
    // literal of any cover and is passed as no binary.
    d.SetBound(1 + 0, VnlBndRa, 0, 1, true, true);
    EXPECT_EQ(tight(global) + tight(local), 0u);
    d.SetBound(1 + 3, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(tight(global) + tight(local), 0u);
    // A local store alone is enough.
    d.SetLogics(nullptr, true);
    d.SetBound(1 + 2, VnlBndFx, 1, 1, true, true);
    EXPECT_EQ(tight(local), 1u);
    EXPECT_EQ(tight(global), 0u);
    global.CheckConsistency();
    local.CheckConsistency();
}

// ---- The debug solution -------------------------------------------------------

// The small problem with r1 <= 20, so that its bounds hold the debug
// solution below.
Problem debugProblem() {
    Problem p = smallProblem();
    p.rowUp[1] = 20;
    return p;
}

struct DebugWorld {
    explicit DebugWorld(const Problem& p) : w(p), solution(&w.env), log(w.env) {
        solution.AddRows(p.m);
        solution.AddColumns(p.n);
        // x = (2, 3, 1): r0 = 6 - 6 + 1 = 1, r1 = 2 + 12 = 14.
        const double x[] = {2, 3, 1};
        for (int32_t j = 0; j < p.n; ++j) solution.GetXx()[j] = x[j];
        solution.GetXs()[0] = 1;
        solution.GetXs()[1] = 14;
        w.dp->SetDebugSolution(&solution);
    }
    DomainPropWorld w;
    MipSolution solution;
    LogCapture log;
};

TEST(DomainPropEventsTest, ABoundExcludingTheDebugSolutionIsLoggedAndRaised) {
    struct Case {
        const char* name;
        int32_t position;
        uint8_t key;
        double lo, up;
        bool raises;
        const char* first;   // the first log line holds this
        const char* second;  // and the second this
    };
    const double v = 3.0;  // x1
    const std::vector<Case> cases = {
        {"lower just within", 2 + 1, VnlBndLo, v + 1e-6, kInf, false, "", ""},
        {"lower beyond", 2 + 1, VnlBndLo, v + 2e-6, kInf, true, "Bound change violating debug sol lo : ", "-org : 1"},
        {"upper just within", 2 + 1, VnlBndUp, -kInf, v - 1e-6, false, "", ""},
        {"upper beyond", 2 + 1, VnlBndRa, 0, v - 2e-6, true, "Bound change violating debug sol up : ", "-org : 1"},
        {"fixed above", 2 + 0, VnlBndFx, 3, 3, true, "Bound change violating debug sol lo : ", "-org : 0"},
        {"fixed below", 2 + 0, VnlBndFx, 1, 1, true, "Bound change violating debug sol up : ", "-org : 0"},
        {"row", 1, VnlBndRa, 15, 20, true, "Bound change violating debug sol lo : ", "-slack : 1"},
        {"free", 1, VnlBndFr, 100, -100, false, "", ""},
    };
    for (const Case& c : cases) {
        DebugWorld dw(debugProblem());
        DomainProp& d = *dw.w.dp;
        const RowColData& data = c.position < 2 ? *d.GetRowData() : *d.GetColumnData();
        const int32_t k = c.position < 2 ? c.position : c.position - 2;
        const uint8_t key = data.GetBoundKeys()[k];
        const double lo = data.GetLowerBounds()[k];
        EXPECT_EQ(CodeOf([&] { d.SetBound(c.position, c.key, c.lo, c.up, true, true); }), c.raises ? 33 : 0)
            << c.name;
        if (!c.raises) continue;
        const std::vector<std::string> lines = dw.log.Lines();
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_NE(lines[0].find(c.first), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[0].find(" sol : "), std::string::npos) << c.name;
        EXPECT_NE(lines[1].find(c.second), std::string::npos) << c.name << ": " << lines[1];
        EXPECT_EQ(dw.log.pieces[0].level, 4) << c.name;
        // The working data keeps the old state.
        EXPECT_EQ(data.GetBoundKeys()[k], key) << c.name;
        EXPECT_EQ(data.GetLowerBounds()[k], lo) << c.name;
    }
}

TEST(DomainPropEventsTest, ADebugSolutionOfOtherDimensionsMakesEveryEventRaise) {
    DebugWorld dw(debugProblem());
    DomainProp& d = *dw.w.dp;
    dw.solution.AddColumns(1);
    EXPECT_EQ(CodeOf([&] { d.SetBound(2, VnlBndRa, 0, 3, true, true); }), 33);
    EXPECT_EQ(CodeOf([&] { d.SetBound(0, VnlBndRa, -10, 30, true, true); }), 33);
    EXPECT_EQ(CodeOf([&] { d.CheckAllAgainstDebugSolution(); }), 33);
    d.SetDebugSolution(nullptr);
    EXPECT_EQ(CodeOf([&] { d.CheckAllAgainstDebugSolution(); }), 33);
    EXPECT_EQ(CodeOf([&] { d.SetBound(2, VnlBndRa, 0, 3, true, true); }), 0);
}

TEST(DomainPropEventsTest, CheckAllAgainstTheDebugSolutionFindsTheFirstExcludingBound) {
    DebugWorld dw(debugProblem());
    DomainProp& d = *dw.w.dp;
    EXPECT_EQ(CodeOf([&] { d.CheckAllAgainstDebugSolution(); }), 0);
    // The owner's data may hold what the working copy never checked.
    d.SetDebugSolution(nullptr);
    d.SetBound(2 + 2, VnlBndFx, 0, 0, true, true);
    d.SetDebugSolution(&dw.solution);
    EXPECT_EQ(CodeOf([&] { d.CheckAllAgainstDebugSolution(); }), 33);
    const std::vector<std::string> lines = dw.log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("-org : 2"), std::string::npos);
}

// ---- Memory ------------------------------------------------------------------------

TEST(DomainPropEventsTest, ItsVectorsAreCountedUnderTheTreeWorkersModuleAndItsListsGoBackClean) {
    const Problem p = smallProblem();
    DomainPropWorld w(p);
    const MemStatistics& stats = w.env.GetMemory()->Manager().Statistics();
    EXPECT_GT(stats.CurBytes(MemModuleMipTreeWorkers), 0);
    w.dp.reset();
    EXPECT_EQ(stats.CurBytes(MemModuleMipTreeWorkers), 0);
    for (int32_t category : {PoolRows, PoolColumns}) EXPECT_FALSE(w.env.GetMemory()->CheckInUse(category, false));
    // The pools' marks come back clean: a new list over them holds nothing.
    IntIndexList fresh(w.env, p.m, PoolRows, true);
    for (int32_t i = 0; i < p.m; ++i) EXPECT_LT(fresh.PositionOf(i), 0);
}

TEST(DomainPropEventsTest, PoolsTooSmallForTheProblemAreRefused) {
    RootEnv root;
    Env env(&root);
    env.GetMemory()->Resize(1, 1, 2);
    PrmDbTable db;
    db.SetDefaults();
    RowColData rows(&env), cols(&env);
    Matrix colMatrix(&env, MemModuleMatrix), rowMatrix(&env, MemModuleMatrix);
    EXPECT_EQ(CodeOf([&] { DomainProp d(&env, 5, 1, &rows, &cols, 0.0, &colMatrix, &rowMatrix, nullptr, &db); }), 33);
    EXPECT_FALSE(env.GetMemory()->CheckInUse(PoolRows, false));
    EXPECT_FALSE(env.GetMemory()->CheckInUse(PoolColumns, false));
}

}  // namespace
}  // namespace mipsolver::test
