// The queues, the exports, the activity queries and the significance tests of
// a DomainProp.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "DomainPropWorld.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

std::vector<int32_t> items(const IntIndexList& list) { return {list.Items(), list.Items() + list.Nnz()}; }

// Three rows over three columns, all coefficients 1 unless said:
//   r0: x0 + x1      <= 6      (Up)
//   r1: x1 + 2 x2    in [1, 9] (Ra)
//   r2: x0 - x2      >= -3     (Lo)
// x0 Cont [0, 10], x1 Cont [1, 5], x2 Int [0, 3].
Problem queryProblem() {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 6);
    p.AddRow(VnlBndRa, 1, 9);
    p.AddRow(VnlBndLo, -3, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, 1.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, -1.0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    p.Set(1, 1, 1);
    p.Set(1, 2, 2);
    p.Set(2, 0, 1);
    p.Set(2, 2, -1);
    return p;
}

struct Export {
    int32_t count = 0;
    std::vector<int32_t> idx;
    std::vector<uint8_t> types, keys;
    std::vector<double> lows, ups;
};

Export exportOf(const DomainProp& d, bool rows, bool working) {
    const int32_t n = rows ? d.GetNumRows() : d.GetNumCols();
    Export e;
    e.idx.assign(n, -7);
    e.types.assign(n, 99);
    e.keys.assign(n, 99);
    e.lows.assign(n, -7.5);
    e.ups.assign(n, -7.5);
    auto f = rows ? (working ? &DomainProp::GetPropagatedRows : &DomainProp::GetChangedRows)
                   : (working ? &DomainProp::GetPropagatedColumns : &DomainProp::GetChangedColumns);
    e.count = (d.*f)(e.idx.data(), e.types.data(), e.keys.data(), e.lows.data(), e.ups.data());
    return e;
}

TEST(DomainPropQueriesTest, QueuesAreSavedAndRestored) {
    DomainPropWorld w(queryProblem());
    DomainProp& d = *w.dp;
    // Nothing saved yet: a restore empties both queues.
    EXPECT_EQ(A::rowQueue(d).Nnz(), 3);
    d.RestoreQueues();
    EXPECT_EQ(A::rowQueue(d).Nnz() + A::colQueue(d).Nnz(), 0);
    d.SetBound(3 + 1, VnlBndRa, 2, 5, true, true);
    d.SaveQueues();
    const std::vector<int32_t> rows1 = items(A::rowQueue(d)), cols1 = items(A::colQueue(d));
    d.SetBound(3 + 2, VnlBndRa, 1, 3, true, true);
    d.SaveQueues();
    const std::vector<int32_t> rows2 = items(A::rowQueue(d)), cols2 = items(A::colQueue(d));
    EXPECT_NE(rows1, rows2);
    d.RestoreQueues();
    d.SetBound(3 + 0, VnlBndRa, 0, 9, true, true);
    // The second save holds, as often as it is restored.
    for (int k = 0; k < 2; ++k) {
        d.RestoreQueues();
        EXPECT_EQ(items(A::rowQueue(d)), rows2);
        EXPECT_EQ(items(A::colQueue(d)), cols2);
    }
}

TEST(DomainPropQueriesTest, ExportsSkipWhatWentBackAndKeepTypeChanges) {
    const Problem p = queryProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    // Nothing changed: count 0, arrays untouched.
    for (bool rows : {true, false})
        for (bool working : {true, false}) {
            const Export e = exportOf(d, rows, working);
            EXPECT_EQ(e.count, 0);
            EXPECT_EQ(e.idx[0], -7);
            EXPECT_EQ(e.lows[0], -7.5);
        }
    // Row 1 changed and changed back; row 2 changed; column 0's type alone;
    // column 1's bound.
    d.SetBound(1, VnlBndRa, 2, 9, true, true);
    d.SetBound(1, VnlBndRa, 1, 9, true, true);
    d.SetBound(2, VnlBndLo, -1, kInf, true, true);
    d.SetType(3 + 0, VnlVarTypeInt, true);
    d.SetBound(3 + 1, VnlBndFx, 4, 4, true, true);
    EXPECT_EQ(items(A::changedRows(d)), (std::vector<int32_t>{1, 2, 0}));
    const Export ownerRows = exportOf(d, true, false);
    ASSERT_EQ(ownerRows.count, 1);
    EXPECT_EQ(ownerRows.idx[0], 2);
    EXPECT_EQ(ownerRows.keys[0], VnlBndLo);
    EXPECT_EQ(ownerRows.lows[0], -3.0);
    const Export workRows = exportOf(d, true, true);
    ASSERT_EQ(workRows.count, 1);
    EXPECT_EQ(workRows.lows[0], -1.0);
    const Export ownerCols = exportOf(d, false, false);
    ASSERT_EQ(ownerCols.count, 2);
    EXPECT_EQ(ownerCols.idx[0], 0);
    EXPECT_EQ(ownerCols.types[0], VnlVarTypeCont);
    EXPECT_EQ(ownerCols.idx[1], 1);
    EXPECT_EQ(ownerCols.keys[1], VnlBndRa);
    EXPECT_EQ(ownerCols.lows[1], 1.0);
    EXPECT_EQ(ownerCols.ups[1], 5.0);
    const Export workCols = exportOf(d, false, true);
    ASSERT_EQ(workCols.count, 2);
    EXPECT_EQ(workCols.types[0], VnlVarTypeInt);
    EXPECT_EQ(workCols.keys[0], VnlBndRa);
    EXPECT_EQ(workCols.keys[1], VnlBndFx);
    EXPECT_EQ(workCols.lows[1], 4.0);
    EXPECT_EQ(workCols.ups[1], 4.0);
    // Exporting empties nothing.
    EXPECT_EQ(A::changedCols(d).Nnz(), 2);
}

TEST(DomainPropQueriesTest, ResetToSourcePutsTheOwnersDataBack) {
    const Problem p = queryProblem();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    // Nothing changed: the reset does nothing.
    d.RestoreQueues();
    const int64_t work = d.GetWork();
    d.ResetToSource(true);
    EXPECT_EQ(d.GetWork(), work);
    EXPECT_EQ(A::rowQueue(d).Nnz() + A::colQueue(d).Nnz(), 0);
    // Row 2 ends with key Lo and another upper value: it agrees with the
    // owner.
    d.SetBound(2, VnlBndRa, -3, 50, true, true);
    d.SetBound(2, VnlBndLo, -3, 77, true, true);
    d.SetBound(0, VnlBndRa, 2, 6, true, true);
    d.SetBound(3 + 1, VnlBndFx, 2, 2, true, true);
    d.SetBound(3 + 2, VnlBndRa, 1, 2, true, true);
    d.SetType(3 + 2, VnlVarTypeCont, true);
    d.SetType(3 + 2, VnlVarTypeBin, true);
    d.RestoreQueues();
    d.ResetToSource(true);
    EXPECT_EQ(d.GetRowData()->GetUpperBounds()[2], 77.0);
    EXPECT_EQ(d.GetRowData()->GetBoundKeys()[0], VnlBndUp);
    EXPECT_EQ(d.GetColumnData()->GetBoundKeys()[1], VnlBndRa);
    EXPECT_EQ(d.GetColumnData()->GetLowerBounds()[2], 0.0);
    EXPECT_EQ(d.GetColumnData()->GetTypes()[2], VnlVarTypeInt);
    EXPECT_EQ(Mismatch(d, p, w), "");
    // The reset records nothing: the changed sets and type log stay.
    EXPECT_EQ(A::changedCols(d).Nnz(), 2);
    EXPECT_EQ(A::colTypeLog(d).Nnz(), 1);
    // Every export now reads equal values.
    EXPECT_EQ(exportOf(d, false, true).count, 0);
    EXPECT_EQ(exportOf(d, true, true).count, 0);
}

TEST(DomainPropQueriesTest, ImpliedRangesOfRowsAndColumns) {
    // r0: 3 x0 + z in [-100, 100], x0 Int [0, 1], z Cont [4, 5]: activity
    // [4, 8], divisor 3.
    Problem p;
    p.AddRow(VnlBndRa, -100, 100);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 1, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 4, 5, 0.0);
    p.Set(0, 0, 3);
    p.Set(0, 1, 1);
    DomainPropWorld w(p);
    double up, lo, step;
    w.dp->GetImpliedRange(0, &up, &lo, &step);
    EXPECT_EQ(lo, 3.0);
    EXPECT_EQ(up, 9.0);

    // x0 in [0, 10] of r0: x0 + x1 <= 6 with x1 in [1, 5]: upper 5.
    DomainPropWorld q(queryProblem());
    q.dp->GetImpliedRange(3 + 0, &up, &lo, &step);
    EXPECT_EQ(up, 5.0);
    // r2: x0 - x2 >= -3 leaves x0's lower bound at 0.
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(step, 1.0);
    // x2 Int in [0, 3] of r1: x1 + 2 x2 <= 9 with x1 >= 1 gives 2 x2 <= 8;
    // r1 >= 1 with x1 <= 5 gives nothing; r2 gives x2 <= x0 + 3 <= 13. Row
    // r1's divisor 2 over x2's coefficient 2 makes the step 1.
    q.dp->GetImpliedRange(3 + 2, &up, &lo, &step);
    EXPECT_EQ(up, 3.0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(step, 1.0);
    // A row without bounds or finite activity stays unbounded.
    Problem f;
    f.AddRow(VnlBndFr, -kInf, kInf);
    f.AddRow(VnlBndLo, 0, kInf);
    f.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0.0);
    f.Set(1, 0, 1);
    DomainPropWorld fw(f);
    fw.dp->GetImpliedRange(1, &up, &lo, &step);
    EXPECT_EQ(up, DBL_MAX);
    EXPECT_EQ(lo, 0.0);
}

TEST(DomainPropQueriesTest, IntegralRows) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 5);  // 2 x0 + x1: integral
    p.AddRow(VnlBndUp, -kInf, 5);  // empty
    p.AddRow(VnlBndUp, -kInf, 5);  // x0 + 0.5 x2 with x2 fixed at 1: fixed activity 0.5
    p.AddRow(VnlBndUp, -kInf, 5);  // x0 + x3 with x3 continuous
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0.0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.0);
    p.AddCol(VnlVarTypeInt, VnlBndFx, 1, 1, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 2);
    p.Set(0, 1, 1);
    p.Set(2, 0, 1);
    p.Set(2, 2, 0.5);
    p.Set(3, 0, 1);
    p.Set(3, 3, 1);
    DomainPropWorld w(p);
    EXPECT_TRUE(w.dp->IsRowIntegral(0));
    EXPECT_FALSE(w.dp->IsRowIntegral(1));
    EXPECT_FALSE(w.dp->IsRowIntegral(2));
    EXPECT_FALSE(w.dp->IsRowIntegral(3));
}

TEST(DomainPropQueriesTest, LocksCountOnlyRowsThatCanBind) {
    DomainPropWorld w(queryProblem());
    DomainProp& d = *w.dp;
    int32_t up = -1, down = -1;
    // x1 (a = 1 in r0 and r1): r0 max 15 > 6 binds an increase; r1 range
    // [1, 11] reaches past 9 (up) but its minimum 1 is not below 1 - tol.
    d.CountLocks(1, &up, &down);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 0);
    // Loose rows lock nothing.
    Problem p;
    p.AddRow(VnlBndRa, -100, 100);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 5);
    DomainPropWorld loose(p);
    loose.dp->CountLocks(0, &up, &down);
    EXPECT_EQ(up + down, 0);
}

TEST(DomainPropQueriesTest, LockScoresWeighRowsTightInTheSolution) {
    const Problem p = queryProblem();
    DomainPropWorld w(p);
    MipSolution s(&w.env);
    s.AddRows(p.m);
    s.AddColumns(p.n);
    // r0 at its upper bound 6, r1 at its lower bound 1, r2 loose.
    s.GetXs()[0] = 6;
    s.GetXs()[1] = 1;
    s.GetXs()[2] = 0;
    // x1: a = 1 in r0 (tight above: blocks an increase) and r1 (tight
    // below: blocks a decrease). Each row weighs length + 2 integers + 4
    // binaries: r0 2, r1 2 + 2.
    EXPECT_EQ(w.dp->UpLockScore(3 + 1, s), 2.0);
    EXPECT_EQ(w.dp->DownLockScore(3 + 1, s), 4.0);
    EXPECT_EQ(w.dp->UpLockScore(0, s), 0.0);
    w.dp->SetBound(3 + 1, VnlBndFx, 2, 2, true, true);
    EXPECT_EQ(w.dp->DownLockScore(3 + 1, s), 0.0);
}

TEST(DomainPropQueriesTest, TrialBoundsAgainstEveryRow) {
    struct Case {
        const char* name;
        int32_t position;
        bool upper;
        double x;
        bool feasible;
    };
    // r0: x0 + x1 <= 6 (min 1); r1: x1 + 2 x2 in [1, 9]; r2: x0 - x2 >= -3.
    const std::vector<Case> cases = {
        {"x1 lower 5 keeps r0 (min 5)", 3 + 1, false, 5.0, true},
        {"x1 lower 6.5 breaks r0 (min 6.5)", 3 + 1, false, 6.5, false},
        {"x2 lower 4.5 breaks r1 (min 10)", 3 + 2, false, 4.5, false},
        {"x0 upper -4 breaks r2 (max -4 + 0 < -3)", 3 + 0, true, -4.0, false},
        {"x0 upper -3 keeps r2", 3 + 0, true, -3.0, true},
        {"x1 upper 0 keeps r1 (max 6)", 3 + 1, true, 0.0, true},
        {"x2 upper -1 keeps r1 (max 3)", 3 + 2, true, -1.0, true},
        {"x2 upper -3 breaks r1 (max -1 < 1)", 3 + 2, true, -3.0, false},
        {"rows are always feasible", 1, true, -100.0, true},
    };
    DomainPropWorld w(queryProblem());
    for (const Case& c : cases) {
        const bool got = c.upper ? w.dp->IsUpperBoundFeasible(c.position, c.x) : w.dp->IsLowerBoundFeasible(c.position, c.x);
        EXPECT_EQ(got, c.feasible) << c.name;
    }
    // A fixed column is feasible whatever the trial.
    w.dp->SetBound(3 + 0, VnlBndFx, 1, 1, true, true);
    EXPECT_TRUE(w.dp->IsUpperBoundFeasible(3 + 0, -100.0));
}

TEST(DomainPropQueriesTest, ATrialBoundReplacesTheColumnsOwnInfiniteTerm) {
    // r0: x0 + x1 >= 4 with x0 Lo >= 0 (no upper bound) and x1 in [0, 1]: the
    // maximum is infinite through x0 alone, so an upper bound x on x0 is
    // tested: x + 1 >= 4.
    Problem p;
    p.AddRow(VnlBndLo, 4, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    DomainPropWorld w(p);
    EXPECT_FALSE(w.dp->IsUpperBoundFeasible(1 + 0, 2.0));
    EXPECT_TRUE(w.dp->IsUpperBoundFeasible(1 + 0, 3.0));
    // A column with a zero coefficient in a row whose other column is
    // unbounded is not that row's infinite term: the row does not block it.
    Problem z;
    z.AddRow(VnlBndLo, 4, kInf);
    z.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0.0);
    z.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0.0);
    z.Set(0, 0, 0.0);
    z.Set(0, 1, 1.0);
    DomainPropWorld zw(z);
    EXPECT_TRUE(zw.dp->IsUpperBoundFeasible(1 + 0, 0.0));
}

TEST(DomainPropQueriesTest, ObjectiveMinimumAndIntegrality) {
    // The only objective column is free below: the minimum is -infinity.
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndUp, -kInf, 4, 1.0);
    p.Set(0, 0, 1);
    DomainPropWorld w(p);
    EXPECT_EQ(w.dp->GetObjectiveMinActivity(), -DBL_MAX);
    EXPECT_FALSE(w.dp->AllObjectiveIntegral());
    w.dp->SetBound(1, VnlBndRa, -2, 4, true, true);
    EXPECT_EQ(w.dp->GetObjectiveMinActivity(), -2.0);
    // No objective columns: all integral.
    Problem e;
    e.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
    DomainPropWorld ew(e);
    EXPECT_TRUE(ew.dp->AllObjectiveIntegral());
}

TEST(DomainPropQueriesTest, SignificanceOfDerivedBounds) {
    DomainPropWorld w(queryProblem());
    DomainProp& d = *w.dp;
    struct Case {
        const char* name;
        int32_t position;
        uint8_t type, key;
        double lo, up, bound;
        bool lowerSide;
        bool probe, refs;
        bool expected;
    };
    const double refLow = 2.0, refHigh = 3.0;  // every position's recorded values
    const std::vector<Case> cases = {
        {"continuous, too little", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 0.1, true, false, false, false},
        {"continuous, enough", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 2.5, true, false, false, true},
        {"integer, any 1e-6 gain", 3, VnlVarTypeInt, VnlBndRa, 0, 10, 0.5, true, false, false, true},
        {"no gain at all", 3, VnlVarTypeInt, VnlBndRa, 0, 10, 1e-7, true, false, false, false},
        {"no lower bound before", 3, VnlVarTypeCont, VnlBndUp, -kInf, 10, -50, true, false, false, true},
        {"nearly fixing", 3, VnlVarTypeCont, VnlBndRa, 0, 0.5, 0.5 - 1e-7, true, false, false, true},
        {"probe: any 1e-6 gain", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 2e-6, true, true, false, true},
        {"upper continuous too little", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 9.5, false, false, false, false},
        {"upper continuous enough", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 7.5, false, false, false, true},
        {"refs: lower below the high reference", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 2.9, true, false, true, false},
        {"refs: lower above the high reference", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 3.1, true, false, true, true},
        {"refs: upper above the low reference", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 2.1, false, false, true, false},
        {"refs: upper below the low reference", 3, VnlVarTypeCont, VnlBndRa, 0, 10, 1.9, false, false, true, true},
        {"refs: rows read the row arrays", 1, VnlVarTypeCont, VnlBndRa, 0, 10, 3.1, true, false, true, true},
    };
    const MemStl<double> allocator(&w.env.GetMemory()->Manager(), MemModuleMipTreeWorkers);
    MemVector<double> rowLow(3, refLow, allocator), rowHigh(3, refHigh, allocator);
    MemVector<double> colLow(3, refLow, allocator), colHigh(3, refHigh, allocator);
    for (const Case& c : cases) {
        d.SetProbeSwitch(c.probe);
        if (c.refs)
            d.SetReferenceArrays(&rowLow, &rowHigh, &colLow, &colHigh);
        else
            d.SetReferenceArrays(nullptr, nullptr, nullptr, nullptr);
        const bool got = c.lowerSide ? d.IsLowerTighteningSignificant(c.position, c.type, c.key, c.lo, c.up, c.bound)
                                     : d.IsUpperTighteningSignificant(c.position, c.type, c.key, c.lo, c.up, c.bound);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Attached arrays with nothing recorded (low DBL_MAX, high -DBL_MAX):
    // every continuous change past 1e-6 counts.
    d.SetProbeSwitch(false);
    std::fill(colLow.begin(), colLow.end(), DBL_MAX);
    std::fill(colHigh.begin(), colHigh.end(), -DBL_MAX);
    d.SetReferenceArrays(&rowLow, &rowHigh, &colLow, &colHigh);
    EXPECT_TRUE(d.IsLowerTighteningSignificant(3, VnlVarTypeCont, VnlBndRa, 0, 10, 2e-6));
    EXPECT_FALSE(d.IsLowerTighteningSignificant(3, VnlVarTypeCont, VnlBndRa, 0, 10, 5e-7));
    const MemVector<double>*a, *b, *c, *e;
    d.GetReferenceArrays(&a, &b, &c, &e);
    EXPECT_EQ(a, &rowLow);
    EXPECT_EQ(e, &colHigh);
}

TEST(DomainPropQueriesTest, SwitchesAndLimits) {
    DomainPropWorld w(queryProblem());
    DomainProp& d = *w.dp;
    A::SetObjectiveChanged(d, false);
    d.SetObjectiveLimit(DBL_MAX);
    EXPECT_TRUE(A::objectiveChanged(d));
    A::SetObjectiveChanged(d, false);
    d.SetIncumbentLimit(12.0);
    EXPECT_TRUE(A::objectiveChanged(d));
    EXPECT_TRUE(d.GetRowSwitch());
    EXPECT_FALSE(d.GetAltRowSwitch());
    EXPECT_TRUE(d.GetContinuousPass());
    EXPECT_TRUE(d.GetContinuousRounds());
    EXPECT_FALSE(d.GetUseLogics());
    EXPECT_EQ(d.GetWorkLimit(), INT64_MAX);
    d.SetRowSwitch(false);
    d.SetContinuousRounds(false);
    EXPECT_FALSE(d.GetRowSwitch());
    EXPECT_FALSE(d.GetContinuousRounds());
    EXPECT_EQ(d.GetLogics(true), nullptr);
    EXPECT_EQ(d.GetRowCounts(), &A::rowLength(d));
    EXPECT_EQ(d.GetDualMaxInfCounts(), &A::dualMaxInf(d));
}

}  // namespace
}  // namespace mipsolver::test
