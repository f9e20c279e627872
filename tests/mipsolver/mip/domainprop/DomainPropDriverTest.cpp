// The propagation driver on small problems worked out by hand: its frame
// (cutoff on entry, work limit, the reset after a conflict), the row step's
// forcing, redundant and integral rows, the dual step, the covers and cliques
// of a linked store, and the self-test's tolerances.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "DomainPropWorld.h"
#include "memmanager/MemStl.h"
#include "ExcCapture.h"
#include "mip/logics/Logics.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

struct Call {
    int32_t status = 0, changes = 0, newFinite = 0, fixings = 0, integerFixings = 0;
};

Call propagate(DomainProp& d) {
    Call c;
    c.status = d.DoDomainPropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings);
    return c;
}

double lower(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetLowerBounds()[j]; }
double upper(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetUpperBounds()[j]; }
uint8_t key(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetBoundKeys()[j]; }

TEST(DomainPropDriverTest, FrameCutoffOnEntryWorkLimitAndQuietProblems) {
    // min x + y over [1, 5] each with the objective limit 1: the minimum 2
    // passes the cutoff on entry.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 100);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 1);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetObjectiveLimit(1);
        const int64_t cutoffs = d.GetCounter(3);
        EXPECT_EQ(propagate(d).status, PropCutoff);
        EXPECT_EQ(d.GetCounter(3) - cutoffs, 1);
        EXPECT_EQ(d.GetCounter(0), 1);
    }
    {
        // A work limit of 0 runs no step.
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetWorkLimit(0);
        const Call c = propagate(d);
        EXPECT_EQ(c.status, PropUnchanged);
        EXPECT_EQ(c.changes + c.fixings, 0);
        EXPECT_EQ(d.GetRowData()->GetBoundKeys()[0], VnlBndUp);
    }
    {
        // Without a limit the redundant row is freed and the columns fixed
        // at the bounds their costs prefer: 5; a second call finds nothing.
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const Call c = propagate(d);
        EXPECT_EQ(c.status, PropChanged);
        EXPECT_EQ(d.GetRowData()->GetBoundKeys()[0], VnlBndFr);
        EXPECT_EQ(key(d, 0), VnlBndFx);
        EXPECT_EQ(lower(d, 0), 1.0);
        EXPECT_EQ(c.fixings, 0);  // empty columns count in counter 17
        w.AdoptWorking();
        EXPECT_EQ(propagate(d).status, PropUnchanged);
        EXPECT_EQ(A::rowQueue(d).Nnz() + A::colQueue(d).Nnz(), 0);
    }
}

TEST(DomainPropDriverTest, ForcingRowsFixEveryColumn) {
    // x - y <= -5 with x in [0, 5], y in [0, 5]: only x = 0, y = 5.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, -5);
    p.AddRow(VnlBndUp, -kInf, 100);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
    p.Set(0, 0, 1);
    p.Set(0, 1, -1);
    p.Set(1, 0, 1);
    p.Set(1, 2, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    const Call c = propagate(d);
    EXPECT_EQ(c.status, PropChanged);
    EXPECT_EQ(key(d, 0), VnlBndFx);
    EXPECT_EQ(lower(d, 0), 0.0);
    EXPECT_EQ(key(d, 1), VnlBndFx);
    EXPECT_EQ(lower(d, 1), 5.0);
    EXPECT_GE(c.fixings, 2);
    EXPECT_GE(c.integerFixings, 2);
    // Beyond the side by more than the tolerance: infeasible, and the
    // working data equal the owner's again.
    Problem q = p;
    q.rowUp[0] = -5 - 1e-5;
    DomainPropWorld v(q);
    EXPECT_EQ(propagate(*v.dp).status, PropInfeasible);
    EXPECT_EQ(key(*v.dp, 0), VnlBndRa);
    EXPECT_EQ(v.dp->GetRowData()->GetBoundKeys()[0], VnlBndUp);
}

TEST(DomainPropDriverTest, IntegralRows) {
    {
        // x1 + x2 = 2.5 over integers: infeasible.
        Problem p;
        p.AddRow(VnlBndFx, 2.5, 2.5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.Set(0, 0, 1);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        EXPECT_EQ(propagate(*w.dp).status, PropInfeasible);
    }
    {
        // 0.5 x1 + 1.5 x2 <= 2.2 over integers: the side becomes 2.0, so x2
        // is at most 1 (from 2.2 it would be 1 as well) and x1 at most 4.
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 2.2);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.Set(0, 0, 0.5);
        p.Set(0, 1, 1.5);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const int64_t roundings = d.GetCounter(15);
        EXPECT_EQ(propagate(d).status, PropChanged);
        EXPECT_EQ(d.GetRowData()->GetUpperBounds()[0], 2.0);
        EXPECT_EQ(d.GetCounter(15) - roundings, 1);
        EXPECT_EQ(upper(d, 0), 4.0);
        EXPECT_EQ(upper(d, 1), 1.0);
    }
}

TEST(DomainPropDriverTest, DualStepFixesColumnsNoRowKeepsFromTheirCost) {
    // x (cost 1) in x + y <= 10: nothing keeps x from falling to its lower
    // bound; with key Up it falls without end.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 10);
    p.AddRow(VnlBndLo, -100, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 2, kInf, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 20, 0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    p.Set(1, 1, 1);
    {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const int64_t dualFixings = d.GetCounter(18);
        EXPECT_EQ(propagate(d).status, PropChanged);
        EXPECT_EQ(key(d, 0), VnlBndFx);
        EXPECT_EQ(lower(d, 0), 2.0);
        EXPECT_GE(d.GetCounter(18) - dualFixings, 1);
    }
    Problem q = p;
    q.colKey[0] = VnlBndUp;
    q.colLo[0] = -kInf;
    q.colUp[0] = 5;
    DomainPropWorld w(q);
    EXPECT_EQ(propagate(*w.dp).status, PropDualInfeasible);
    EXPECT_EQ(key(*w.dp, 0), VnlBndUp);
}

TEST(DomainPropDriverTest, CliquesOfALinkedStore) {
    // x0 + x1 + x2 <= 1 over binaries; x3 free of it.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 1);
    p.AddRow(VnlBndUp, -kInf, 5);
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1);
    p.Set(1, 3, 1);
    p.Set(1, 0, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    Logics store(&w.env, p.m, p.n);
    store.FindCliques(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, 1e-10);
    d.SetLogics(&store, true);
    d.SetUseLogics(true);
    propagate(d);
    w.AdoptWorking();
    d.SetBound(p.m + 0, VnlBndFx, 1, 1, true, true);
    w.cols.SetBoundKey(0, VnlBndFx);
    w.cols.SetLowerBound(0, 1);
    w.cols.SetUpperBound(0, 1);
    EXPECT_EQ(propagate(d).status, PropChanged);
    EXPECT_EQ(key(d, 1), VnlBndFx);
    EXPECT_EQ(upper(d, 1), 0.0);
    EXPECT_EQ(upper(d, 2), 0.0);
    // A violated clique: infeasible.
    DomainPropWorld v(p);
    Logics other(&v.env, p.m, p.n);
    other.FindCliques(&v.env, p.m, p.n, v.rows, v.cols, v.colMatrix, v.rowMatrix, 1e-10);
    v.dp->SetBound(p.m + 0, VnlBndFx, 1, 1, true, true);
    v.dp->SetBound(p.m + 1, VnlBndFx, 1, 1, true, true);
    other.GetCliqueGraph().FixVariable(p.m + 0, 1);
    other.GetCliqueGraph().FixVariable(p.m + 1, 1);
    v.dp->SetLogics(&other, true);
    v.dp->SetUseLogics(true);
    EXPECT_EQ(propagate(*v.dp).status, PropInfeasible);
}

TEST(DomainPropDriverTest, SelfTestTolerances) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 5000);
    p.AddRow(VnlBndUp, -kInf, 5);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1000, 2000);
    p.AddCol(VnlVarTypeCont, VnlBndFx, 2, 2);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    p.Set(1, 2, 1);
    const struct {
        int kind;
        double value;
        bool passes;
    } cases[] = {
        {0, 1000.00005, true},  // a sum within 0.001
        {0, 1000.002, false},
        {1, 2.0005, true},      // a fixed activity within 0.001
        {1, 2.002, false},
        {2, 0, false},          // a singleton row left out of its list
    };
    for (const auto& c : cases) {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        EXPECT_EQ(CodeOf([&] { d.CheckConsistency(true); }), 0);
        if (c.kind == 0) A::SetMinActivity(d, 0, c.value);
        if (c.kind == 1) A::SetFixedActivity(d, 0, c.value);
        if (c.kind == 2) A::LeaveSingletonList(d, 1);
        EXPECT_EQ(CodeOf([&] { d.CheckConsistency(false); }), c.passes ? 0 : 33) << c.kind << " " << c.value;
        if (c.passes) {
            // Everything ends queued.
            EXPECT_EQ(A::rowQueue(d).Nnz(), 2);
        }
    }
    // With the owner's data compared: a working key the owner does not have.
    DomainPropWorld w(p);
    w.dp->SetBound(p.m + 2, VnlBndFx, 0, 0, true, true);
    EXPECT_EQ(CodeOf([&] { w.dp->CheckConsistency(false); }), 0);
    EXPECT_EQ(CodeOf([&] { w.dp->CheckConsistency(true); }), 33);
}

// The scaled rounding of integral rows runs in the first 100 calls and then
// in calls 199, 299, ...; the switch ends every call as it began.
TEST(DomainPropDriverTest, RowRoundingSchedule) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 2.2);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
    p.Set(0, 0, 0.5);
    p.Set(0, 1, 1.5);
    const struct {
        int64_t callsBefore;
        bool rounded;
    } cases[] = {{0, true}, {99, true}, {100, false}, {149, false}, {198, true}, {298, true}, {299, false}};
    for (const auto& c : cases) {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetCounter(0, c.callsBefore);
        propagate(d);
        EXPECT_EQ(d.GetRowData()->GetUpperBounds()[0] == 2.0, c.rounded) << c.callsBefore;
        EXPECT_TRUE(A::divisorSwitch(d)) << c.callsBefore;
    }
}

// The lighter calls: the quick one has no cutoff test, probing's has.
TEST(DomainPropDriverTest, LighterCalls) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 100);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 1);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    Call c;
    {
        DomainPropWorld w(p);
        w.dp->SetObjectiveLimit(1);
        EXPECT_NE(w.dp->QuickPropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings, 5), PropCutoff);
    }
    {
        DomainPropWorld w(p);
        w.dp->SetObjectiveLimit(1);
        EXPECT_EQ(w.dp->ProbePropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings, 5), PropCutoff);
    }
    {
        // The quick call frees the redundant row.
        DomainPropWorld w(p);
        EXPECT_EQ(w.dp->QuickPropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings, 5), PropChanged);
        EXPECT_EQ(w.dp->GetRowData()->GetBoundKeys()[0], VnlBndFr);
    }
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// Probe sets its own switches for the trial propagation and detaches the
// counter arrays; whatever the owner had set, the getters read it back after
// the probe, and the arrays again decide the significance tests.
TEST(DomainPropDriverTest, ProbeGivesBackEverySwitchAndTheCounterArrays) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 4);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, -1);
    p.Set(0, 0, 3);
    p.Set(0, 1, 1);
    struct Settings {
        bool rowSwitch, altRowSwitch, continuousPass, continuousRounds, useLogics, probeSwitch, arrays;
        int64_t workLimit;
        int32_t rowMode;
    };
    const Settings table[] = {
        {true, false, true, true, false, false, false, INT64_MAX, 1},
        {false, true, false, false, true, true, true, 1000, 0},
        {true, true, false, true, false, true, true, 7, 0},
        {false, false, true, false, true, false, true, INT64_MAX, 1},
    };
    for (const Settings& s : table) {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const MemStl<double> allocator(&w.env.GetMemory()->Manager(), MemModuleMipTreeWorkers);
        // Recorded values that make a raise of column 1's lower bound to 2.5
        // insignificant (the high reference is 3), where the plain test takes it.
        MemVector<double> rowLow(1, 0.0, allocator), rowHigh(1, 0.0, allocator);
        MemVector<double> colLow(2, 0.0, allocator), colHigh(2, 3.0, allocator);
        d.SetRowSwitch(s.rowSwitch);
        d.SetAltRowSwitch(s.altRowSwitch);
        d.SetContinuousPass(s.continuousPass);
        d.SetContinuousRounds(s.continuousRounds);
        d.SetUseLogics(s.useLogics);
        d.SetProbeSwitch(s.probeSwitch);
        d.SetWorkLimit(s.workLimit);
        if (s.arrays) d.SetCounterArrays(&rowLow, &rowHigh, &colLow, &colHigh);
        int32_t rowIdx[2][2], colIdx[2][3];
        uint8_t rowTypes[2][2], rowKeys[2][2], colTypes[2][3], colKeys[2][3];
        double rowLo[2][2], rowUp[2][2], colLo[2][3], colUp[2][3];
        DomainPropProbeSide sides[2];
        for (int32_t k = 0; k < 2; ++k)
            sides[k] = {0,          0,         rowIdx[k], rowTypes[k], rowKeys[k], rowLo[k], rowUp[k], 0,
                        colIdx[k], colTypes[k], colKeys[k], colLo[k], colUp[k], 0,       0,        0,
                        0};
        DomainPropProbeSide& down = sides[0];
        DomainPropProbeSide& up = sides[1];
        d.Probe(&w.rows, &w.cols, p.m + 0, 0, 1, &down, &up, 1, 5, s.rowMode);
        EXPECT_EQ(d.GetRowSwitch(), s.rowSwitch);
        EXPECT_EQ(d.GetAltRowSwitch(), s.altRowSwitch);
        EXPECT_EQ(d.GetContinuousPass(), s.continuousPass);
        EXPECT_EQ(d.GetContinuousRounds(), s.continuousRounds);
        EXPECT_EQ(d.GetUseLogics(), s.useLogics);
        EXPECT_EQ(d.GetProbeSwitch(), s.probeSwitch);
        EXPECT_EQ(d.GetWorkLimit(), s.workLimit);
        const MemVector<double>*a = nullptr, *b = nullptr, *c = nullptr, *e = nullptr;
        d.GetCounterArrays(&a, &b, &c, &e);
        EXPECT_EQ(a, s.arrays ? &rowLow : nullptr);
        EXPECT_EQ(b, s.arrays ? &rowHigh : nullptr);
        EXPECT_EQ(c, s.arrays ? &colLow : nullptr);
        EXPECT_EQ(e, s.arrays ? &colHigh : nullptr);
        if (!s.probeSwitch) {
            EXPECT_EQ(d.IsLowerTighteningSignificant(p.m + 1, VnlVarTypeCont, VnlBndRa, 0, 10, 2.5), !s.arrays);
        }
    }
}

// The quick call does not round derived integer bounds; a column left
// without rows afterwards is still fixed at an integer. -3 x <= -1 gives
// x >= 1/3, frees the row (now redundant), and the cost sends x down: to 1,
// not to 1/3, which would cut every integer point.
TEST(DomainPropDriverTest, QuickCallFixesAnEmptiedIntegerColumnAtAnInteger) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, -1);
    p.AddCol(VnlVarTypeInt, VnlBndLo, -2, kInf, 1);
    p.Set(0, 0, -3);
    for (const uint8_t type : {VnlVarTypeInt, VnlVarTypeCont}) {
        p.colType[0] = type;
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        Call c;
        c.status = d.QuickPropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings, 5);
        ASSERT_EQ(c.status, PropChanged);
        EXPECT_EQ(key(d, 0), VnlBndFx);
        EXPECT_DOUBLE_EQ(lower(d, 0), type == VnlVarTypeInt ? 1.0 : 1.0 / 3.0);
        EXPECT_EQ(lower(d, 0), upper(d, 0));
        EXPECT_EQ(CodeOf([&] { d.CheckConsistency(false); }), 0);
    }
}

// Large terms of inexact coefficients that come and go leave rounding in a
// kept activity; when they have all gone back to 0 the activity is 0 with no
// sliver left once a call ends (the drift target is 1e-9 of the terms).
TEST(DomainPropDriverTest, ActivitiesCancelledToNothingAreExactAfterACall) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 1e12);
    const int32_t n = 6;
    for (int32_t j = 0; j < n; ++j) {
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0);
        p.Set(0, j, 0.1 * (j + 1) / 3.0);
    }
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    std::mt19937 rng(5);
    for (int32_t step = 0; step < 4000; ++step) {
        const int32_t j = static_cast<int32_t>(rng() % n);
        d.SetBound(p.m + j, VnlBndRa, 0.0, 1e5 * (1.0 + static_cast<double>(rng() % 1000) / 7.0), true, true);
    }
    for (int32_t j = 0; j < n; ++j) d.SetBound(p.m + j, VnlBndRa, 0.0, 0.0, true, true);
    const double before = A::maxActivity(d)[0];
    Call c;
    c.status = d.QuickPropagation(&c.changes, &c.newFinite, &c.fixings, &c.integerFixings, 1);
    EXPECT_NE(before, 0.0);  // the sliver the rounding left
    EXPECT_EQ(A::maxActivity(d)[0], 0.0);
    EXPECT_LE(d.MeasureDrift().largestSumDrift, 1e-12);
}

}  // namespace
}  // namespace mipsolver::test
