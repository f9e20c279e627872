// The propagation steps on small problems whose answers are worked out by
// hand: single rows, the cutoff and the objective row, empty and singleton
// rows, empty columns, implied integers, covers, cliques and implications,
// dual bounds, and the edge cases of the probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "DomainPropSnapshot.h"
#include "DomainPropWorld.h"
#include "mip/logics/Logics.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

// The logs a caller of the single-row derivation owns.
struct Logs {
    explicit Logs(DomainPropWorld& w)
        : changed(w.env, w.dp->GetNumRows() + w.dp->GetNumCols(), PoolRowsAndColumns, true),
          keys(w.env, w.dp->GetNumRows() + w.dp->GetNumCols(), PoolRowsAndColumns, true),
          lowers(w.env, w.dp->GetNumRows() + w.dp->GetNumCols(), PoolRowsAndColumns, true),
          uppers(w.env, w.dp->GetNumRows() + w.dp->GetNumCols(), PoolRowsAndColumns, true) {}
    int32_t Row(DomainProp& d, int32_t row) { return d.PropagateSingleRow(row, changed, keys, lowers, uppers); }
    IntIndexList changed;
    SparseVector<char> keys;
    SparseVector<double> lowers;
    SparseVector<double> uppers;
};

double lower(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetLowerBounds()[j]; }
double upper(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetUpperBounds()[j]; }
uint8_t key(const DomainProp& d, int32_t j) { return d.GetColumnData()->GetBoundKeys()[j]; }
uint8_t rowKey(const DomainProp& d, int32_t i) { return d.GetRowData()->GetBoundKeys()[i]; }

// ---- Single rows -------------------------------------------------------------------

TEST(DomainPropStepsTest, SingleRowExamples) {
    {
        // 2x + y >= 4 on [0, 1]: infeasible before any change.
        Problem p;
        p.AddRow(VnlBndLo, 4, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
        p.Set(0, 0, 2);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        Logs logs(w);
        EXPECT_EQ(logs.Row(*w.dp, 0), PropInfeasible);
        EXPECT_EQ(logs.changed.Nnz(), 0);
        EXPECT_EQ(upper(*w.dp, 0), 1.0);
    }
    {
        // x + y <= 1.5 over integers in [0, 5]: both at most 1, logged once.
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 1.5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5);
        p.Set(0, 0, 1);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        Logs logs(w);
        EXPECT_EQ(logs.Row(*w.dp, 0), PropUnchanged);
        EXPECT_EQ(upper(*w.dp, 0), 1.0);
        EXPECT_EQ(upper(*w.dp, 1), 1.0);
        ASSERT_EQ(logs.changed.Nnz(), 2);
        for (int32_t q : {1, 2}) {
            EXPECT_EQ(logs.keys.GetValue(q), static_cast<char>(VnlBndRa));
            EXPECT_EQ(logs.lowers.GetValue(q), 0.0);
            EXPECT_EQ(logs.uppers.GetValue(q), 5.0);
        }
        // The stored activities are not touched: only a replay moves them.
        EXPECT_EQ(A::maxActivity(*w.dp)[0], 10.0);
    }
    {
        // A Fr column gets Lo from the lower side, then Ra from the upper:
        // 1 <= x + y <= 3 with y in [0, 1] gives x in [0, 3].
        Problem p;
        p.AddRow(VnlBndRa, 1, 3);
        p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
        p.Set(0, 0, 1);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        Logs logs(w);
        EXPECT_EQ(logs.Row(*w.dp, 0), PropUnchanged);
        EXPECT_EQ(key(*w.dp, 0), VnlBndRa);
        EXPECT_EQ(lower(*w.dp, 0), 0.0);
        EXPECT_EQ(upper(*w.dp, 0), 3.0);
        EXPECT_EQ(logs.keys.GetValue(1), static_cast<char>(VnlBndFr));
    }
    {
        // A lower bound above the upper by less than 100 x the tolerance is
        // clamped and fixes the column: x + y >= 2 + 1e-5, y in [0, 1], x in
        // [0, 1].
        Problem p;
        p.AddRow(VnlBndLo, 2 + 1e-5, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
        p.Set(0, 0, 1);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        Logs logs(w);
        EXPECT_EQ(logs.Row(*w.dp, 0), PropUnchanged);
        EXPECT_EQ(key(*w.dp, 0), VnlBndFx);
        EXPECT_EQ(lower(*w.dp, 0), 1.0);
        EXPECT_EQ(upper(*w.dp, 0), 1.0);
    }
}

// Continuous rows: a derived bound equals the exact bound from the row and
// the other columns' load-time bounds, and every bound the row improves by
// more than the absolute tolerance is derived.
TEST(DomainPropStepsTest, ContinuousBoundsEqualTheExactOnes) {
    int32_t derivedCount = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-5.0, 5.0);
        Problem p;
        const int32_t n = 2 + static_cast<int32_t>(rng() % 4);
        std::vector<double> x(n);
        for (int32_t j = 0; j < n; ++j) {
            double a = u(rng), b = u(rng);
            if (a > b) std::swap(a, b);
            const int draw = static_cast<int>(rng() % 10);
            const uint8_t k = draw < 7 ? VnlBndRa : draw == 7 ? VnlBndLo : draw == 8 ? VnlBndUp : VnlBndFr;
            p.AddCol(VnlVarTypeCont, k, HasLowerBound(k) ? a : -kInf, HasUpperBound(k) ? b : kInf);
            x[j] = HasLowerBound(k) ? (HasUpperBound(k) ? (a + b) / 2 : a + 1) : (HasUpperBound(k) ? b - 1 : 0.0);
        }
        double act = 0.0;
        std::vector<double> coefficient(n);
        for (int32_t j = 0; j < n; ++j) {
            coefficient[j] = (rng() % 2 ? 1.0 : -1.0) * std::uniform_real_distribution<double>(0.5, 3.0)(rng);
            act += coefficient[j] * x[j];
        }
        const int draw = static_cast<int>(rng() % 3);
        const double lo = act - std::uniform_real_distribution<double>(0.0, 2.0)(rng);
        const double up = act + std::uniform_real_distribution<double>(0.0, 2.0)(rng);
        if (draw == 0) p.AddRow(VnlBndLo, lo, kInf);
        else if (draw == 1) p.AddRow(VnlBndUp, -kInf, up);
        else p.AddRow(VnlBndRa, lo, up);
        for (int32_t j = 0; j < n; ++j) p.Set(0, j, coefficient[j]);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetProbeSwitch(true);  // any improvement above 1e-6 counts
        Logs logs(w);
        ASSERT_EQ(logs.Row(d, 0), PropUnchanged) << "seed " << seed;
        // The exact bounds: the row's side against the others' extreme
        // activity over their load-time bounds.
        for (int32_t j = 0; j < n; ++j) {
            double exactLo = -DBL_MAX, exactUp = DBL_MAX;
            for (int32_t side = 0; side < 2; ++side) {
                const uint8_t rk = p.rowKey[0];
                if (side == 0 ? !HasLowerBound(rk) : !HasUpperBound(rk)) continue;
                // Side 0: a_j x_j >= rlo - max(others); side 1: a_j x_j <= rup - min(others).
                double others = 0.0;
                bool finite = true;
                for (int32_t k = 0; k < n && finite; ++k) {
                    if (k == j) continue;
                    const double a = coefficient[k];
                    const bool wantMax = side == 0;
                    const bool useUpper = (a > 0) == wantMax;
                    const bool has = useUpper ? HasUpperBound(p.colKey[k]) : HasLowerBound(p.colKey[k]);
                    if (!has) finite = false;
                    else others += a * (useUpper ? p.colUp[k] : p.colLo[k]);
                }
                if (!finite) continue;
                const double t = ((side == 0 ? p.rowLo[0] : p.rowUp[0]) - others) / coefficient[j];
                const bool givesLower = (coefficient[j] > 0) == (side == 0);
                if (givesLower) exactLo = std::max(exactLo, t);
                else exactUp = std::min(exactUp, t);
            }
            const bool hadLo = HasLowerBound(p.colKey[j]), hadUp = HasUpperBound(p.colKey[j]);
            const uint8_t k = key(d, j);
            if (exactLo > -DBL_MAX && (!hadLo || exactLo > p.colLo[j] + 1e-6)) {
                ASSERT_TRUE(HasLowerBound(k)) << "seed " << seed << " column " << j;
                EXPECT_NEAR(lower(d, j), std::min(exactLo, hadUp ? p.colUp[j] : DBL_MAX), 1e-9) << "seed " << seed;
                ++derivedCount;
            } else if (hadLo) {
                EXPECT_EQ(lower(d, j), p.colLo[j]) << "seed " << seed << " column " << j;
            }
            if (exactUp < DBL_MAX && (!hadUp || exactUp < p.colUp[j] - 1e-6)) {
                ASSERT_TRUE(HasUpperBound(k)) << "seed " << seed << " column " << j;
                EXPECT_NEAR(upper(d, j), std::max(exactUp, hadLo ? p.colLo[j] : -DBL_MAX), 1e-9) << "seed " << seed;
                ++derivedCount;
            } else if (hadUp) {
                EXPECT_EQ(upper(d, j), p.colUp[j]) << "seed " << seed << " column " << j;
            }
        }
    }
    EXPECT_GT(derivedCount, 1000);
}

// ---- The cutoff and the objective row --------------------------------------------------

// Integer (or continuous) columns with the given costs, bounded in [0, 10].
Problem costProblem(const std::vector<double>& costs, uint8_t type = VnlVarTypeInt) {
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    for (double c : costs) {
        const int32_t j = p.AddCol(type, VnlBndRa, 0, 10, c);
        p.Set(0, j, 1);
    }
    return p;
}

TEST(DomainPropStepsTest, CutoffExamples) {
    const struct {
        std::vector<double> costs;
        uint8_t type;
        double limit;
        double cutoff;       // the limit as the incumbent's value
        double ownerCutoff;  // the limit as the owner's cutoff
    } cases[] = {
        // On the grid the incumbent's value loses a step, the owner's
        // cutoff keeps its own grid value.
        {{2, 4}, VnlVarTypeInt, 10, 8.2, 10.2},
        {{1, 3}, VnlVarTypeInt, 10, 9.1, 10.1},
        {{0.5, 1.5}, VnlVarTypeInt, 10, 9.55, 10.05},
        // Within the integrality tolerance above a grid value: that value.
        {{1, 3}, VnlVarTypeInt, 1e-6, -0.9, 0.1},
        // A continuous cost column: the limit itself.
        {{2, 4}, VnlVarTypeCont, 10, 10, 10},
        // Far from the grid's resolution only the rounding applies.
        {{1, 1}, VnlVarTypeInt, 1e9, 1e9, 1e9},
        // A limit between grid points keeps the grid value just below it.
        {{2, 4}, VnlVarTypeInt, 9, 8.2, 8.2},
        {{2, 4}, VnlVarTypeInt, 9.5, 8.2, 8.2},
    };
    for (const auto& c : cases) {
        Problem p = costProblem(c.costs, c.type);
        if (c.limit > 1e6) p.colUp[0] = p.colUp[1] = 1e9;
        DomainPropWorld w(p);
        w.dp->SetIncumbentLimit(c.limit);
        EXPECT_NEAR(w.dp->GetObjectiveCutoff(), c.ownerCutoff, 1e-9) << c.costs[0] << " " << c.limit;
        w.dp->SetIncumbentLimit(DBL_MAX);
        w.dp->SetObjectiveLimit(c.limit);
        EXPECT_NEAR(w.dp->GetObjectiveCutoff(), c.cutoff, 1e-9) << c.costs[0] << " " << c.limit;
        // Both: the smaller.
        w.dp->SetIncumbentLimit(c.limit);
        EXPECT_NEAR(w.dp->GetObjectiveCutoff(), std::min(c.cutoff, c.ownerCutoff), 1e-9) << c.limit;
    }
    // No limit and a bounded objective of maximum 100: 100.1.
    Problem p = costProblem({4, 6});
    DomainPropWorld w(p);
    EXPECT_NEAR(w.dp->GetObjectiveCutoff(), 100.1, 1e-12);
}

TEST(DomainPropStepsTest, FailedScaleSearchRunsOncePerCallAndThenEveryHundredCalls) {
    std::vector<double> costs;
    for (int32_t j = 0; j < 60; ++j) costs.push_back(std::sqrt(j + 2.0));
    Problem p = costProblem(costs);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetIncumbentLimit(50);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(d.GetObjectiveCutoff(), std::min(50.0, 1e9));
    EXPECT_EQ(d.GetObjectiveScaleSearches(), 1);
    A::SetPropagationCalls(d, 1);
    d.GetObjectiveCutoff();
    A::SetPropagationCalls(d, 99);
    d.GetObjectiveCutoff();
    EXPECT_EQ(d.GetObjectiveScaleSearches(), 1);
    A::SetPropagationCalls(d, 100);
    d.GetObjectiveCutoff();
    d.GetObjectiveCutoff();
    EXPECT_EQ(d.GetObjectiveScaleSearches(), 2);
    // A small support searches once in each call.
    Problem small = costProblem({std::sqrt(2.0), std::sqrt(3.0)});
    DomainPropWorld v(small);
    v.dp->SetIncumbentLimit(5);
    v.dp->GetObjectiveCutoff();
    v.dp->GetObjectiveCutoff();
    A::SetPropagationCalls(*v.dp, 1);
    v.dp->GetObjectiveCutoff();
    EXPECT_EQ(v.dp->GetObjectiveScaleSearches(), 2);
}

TEST(DomainPropStepsTest, CutoffTestsOfASingleBound) {
    // min 2x + 3y, x, y integer in [0, 10], incumbent 10: cutoff 9.1.
    Problem p = costProblem({2, 3});
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetObjectiveLimit(10);
    EXPECT_TRUE(d.LowerBoundViolatesCutoff(1, 5));   // 2 * 5 = 10 > 9.1
    EXPECT_FALSE(d.LowerBoundViolatesCutoff(1, 4));  // 8
    EXPECT_FALSE(d.UpperBoundViolatesCutoff(1, 0));  // a positive cost never
    EXPECT_FALSE(d.LowerBoundViolatesCutoff(0, 100)); // a row never
}

TEST(DomainPropStepsTest, ObjectiveRow) {
    {
        // No cutoff: 0, and the objective is marked handled.
        Problem p = costProblem({1, 1});
        p.colUp[0] = kInf;
        p.colKey[0] = VnlBndLo;
        DomainPropWorld w(p);
        Logs logs(w);
        EXPECT_EQ(A::DeriveFromObjective(*w.dp, logs.changed, logs.keys, logs.lowers, logs.uppers), PropUnchanged);
        EXPECT_FALSE(A::objectiveChanged(*w.dp));
    }
    {
        // min x + y over integers in [0, 10] with incumbent 3: cutoff 2.1
        // bounds both by 2, replayed as bound changes.
        Problem p = costProblem({1, 1});
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetObjectiveLimit(3);
        Logs logs(w);
        const int64_t replayed = d.GetCounter(19);
        EXPECT_EQ(A::DeriveFromObjective(d, logs.changed, logs.keys, logs.lowers, logs.uppers), PropChanged);
        EXPECT_EQ(upper(d, 0), 2.0);
        EXPECT_EQ(upper(d, 1), 2.0);
        EXPECT_EQ(d.GetCounter(19) - replayed, 2);
        EXPECT_EQ(A::changedCols(d).Nnz(), 2);
        EXPECT_EQ(A::objMaxActivity(d), 4.0);
        EXPECT_EQ(d.MeasureDrift().mismatches, 0);
        EXPECT_FALSE(A::objectiveChanged(d));
    }
    {
        // The minimum 2 passes the objective limit 1: 1.
        Problem p = costProblem({1, 1});
        p.colLo[0] = p.colLo[1] = 1;
        DomainPropWorld w(p);
        w.dp->SetObjectiveLimit(1);
        Logs logs(w);
        EXPECT_EQ(A::DeriveFromObjective(*w.dp, logs.changed, logs.keys, logs.lowers, logs.uppers), PropCutoff);
    }
}

// ---- Empty and singleton rows, empty columns -----------------------------------------

TEST(DomainPropStepsTest, EmptyRows) {
    {
        // x0 + x1 >= 1 with both fixed at 0: violated.
        Problem p;
        p.AddRow(VnlBndLo, 1, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndFx, 0, 0);
        p.AddCol(VnlVarTypeCont, VnlBndFx, 0, 0);
        p.Set(0, 0, 1);
        p.Set(0, 1, 1);
        DomainPropWorld w(p);
        EXPECT_EQ(w.dp->ProcessEmptyRows(), PropInfeasible);
    }
    // Two satisfied empty rows: the first is freed now, the second in the
    // next call; with only the alternative switch on, a ranged row gets fixed
    // at its activity.
    Problem p;
    p.AddRow(VnlBndRa, 0, 5);
    p.AddRow(VnlBndLo, 1, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndFx, 2, 2);
    p.Set(0, 0, 1);
    p.Set(1, 0, 1);
    {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        EXPECT_EQ(d.ProcessEmptyRows(), PropChanged);
        EXPECT_EQ(rowKey(d, 0), VnlBndFr);
        EXPECT_EQ(rowKey(d, 1), VnlBndLo);
        EXPECT_EQ(d.ProcessEmptyRows(), PropChanged);
        EXPECT_EQ(rowKey(d, 1), VnlBndFr);
        EXPECT_EQ(d.ProcessEmptyRows(), PropUnchanged);
        EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    }
    {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        d.SetRowSwitch(false);
        d.SetAltRowSwitch(true);
        EXPECT_EQ(d.ProcessEmptyRows(), PropChanged);
        EXPECT_EQ(rowKey(d, 0), VnlBndFx);
        EXPECT_EQ(d.GetRowData()->GetLowerBounds()[0], 2.0);
        EXPECT_EQ(d.GetRowData()->GetUpperBounds()[0], 2.0);
    }
}

TEST(DomainPropStepsTest, SingletonRows) {
    {
        // 2x <= 5 on an integer in [0, 10]: x <= 2, and the row is freed.
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 5);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10);
        p.Set(0, 0, 2);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        EXPECT_EQ(d.ProcessSingletonRows(), PropChanged);
        EXPECT_EQ(upper(d, 0), 2.0);
        EXPECT_EQ(rowKey(d, 0), VnlBndFr);
        EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    }
    {
        // A narrowing to a width below the tolerance fixes at the bound that
        // did not move: x >= 3 - 1e-8 on [0, 3].
        Problem p;
        p.AddRow(VnlBndLo, 3 - 1e-8, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 3);
        p.Set(0, 0, 1);
        DomainPropWorld w(p);
        EXPECT_EQ(w.dp->ProcessSingletonRows(), PropChanged);
        EXPECT_EQ(key(*w.dp, 0), VnlBndFx);
        EXPECT_EQ(lower(*w.dp, 0), 3.0);
    }
    {
        // Crossing bounds: x >= 4 on [0, 3].
        Problem p;
        p.AddRow(VnlBndLo, 4, kInf);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 3);
        p.Set(0, 0, 1);
        DomainPropWorld w(p);
        EXPECT_EQ(w.dp->ProcessSingletonRows(), PropInfeasible);
    }
}

TEST(DomainPropStepsTest, EmptyColumns) {
    // Columns without entries: the cost decides.
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
    p.Set(0, 0, 1);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, -1);  // 1: unbounded
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf);  // 2: at 0
    p.AddCol(VnlVarTypeCont, VnlBndUp, -kInf, 7, 1e-12);  // 3: at its upper bound
    p.AddCol(VnlVarTypeCont, VnlBndRa, 2, 6, 3);  // 4: at its lower bound
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    const int64_t before = d.GetCounter(17);
    // The unbounded column comes first; the last handled is fixed: 5.
    EXPECT_EQ(d.FixEmptyColumns(), PropChanged);
    EXPECT_EQ(key(d, 1), VnlBndLo);
    EXPECT_EQ(key(d, 2), VnlBndFx);
    EXPECT_EQ(lower(d, 2), 0.0);
    EXPECT_EQ(lower(d, 3), 7.0);
    EXPECT_EQ(lower(d, 4), 2.0);
    EXPECT_EQ(d.GetCounter(17) - before, 4);
    // Met again alone: 3.
    EXPECT_EQ(d.FixEmptyColumns(), PropDualInfeasible);
    EXPECT_EQ(d.MeasureDrift().mismatches, 0);
}

TEST(DomainPropStepsTest, EmptyColumnAtNoBoundOfTheDebugSolutionStaysFree) {
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1);
    p.Set(0, 0, 1);
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf);   // debug value 2.5
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 4);          // debug value 1.5
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 4);          // debug value 4
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    MipSolution solution(&w.env);
    solution.AddRows(p.m);
    solution.AddColumns(p.n);
    const double x[] = {0.5, 2.5, 1.5, 4};
    for (int32_t j = 0; j < p.n; ++j) solution.GetXx()[j] = x[j];
    solution.GetXs()[0] = 0.5;
    d.SetDebugSolution(&solution);
    EXPECT_EQ(d.FixEmptyColumns(), PropChanged);
    EXPECT_EQ(key(d, 1), VnlBndFr);
    EXPECT_EQ(key(d, 2), VnlBndRa);
    EXPECT_EQ(key(d, 3), VnlBndFx);
    EXPECT_EQ(lower(d, 3), 4.0);
    d.SetDebugSolution(nullptr);
}

// ---- Implied integers ----------------------------------------------------------------------

// An equation over one continuous column x (first) and integer columns.
Problem equation(double rhs, double xCoefficient, const std::vector<double>& integerCoefficients, double xLo = 0,
                 double xUp = 10) {
    Problem p;
    p.AddRow(VnlBndFx, rhs, rhs);
    p.AddCol(VnlVarTypeCont, VnlBndRa, xLo, xUp);
    p.Set(0, 0, xCoefficient);
    for (double a : integerCoefficients) {
        const int32_t j = p.AddCol(VnlVarTypeInt, VnlBndRa, -10, 10);
        p.Set(0, j, a);
    }
    return p;
}

TEST(DomainPropStepsTest, ImpliedIntegers) {
    const struct {
        Problem p;
        int32_t result;
        bool integer;
        double lo, up;
    } cases[] = {
        {equation(4, 1, {2}, 0.3, 5.9), PropChanged, true, 1, 5},
        {equation(3, 2, {1}), PropUnchanged, false, 0, 10},
        {equation(12, 3, {6, 9}), PropChanged, true, 0, 10},
        {equation(4.5, 1, {2}), PropUnchanged, false, 0, 10},
        {equation(4, 1, {2}, 0.2, 0.8), PropInfeasible, true, 0.2, 0.8},
        // A coefficient integral only within the looser tolerance: y = 1
        // forces x = 4 / 3, so x is not integer.
        {equation(6, 3, {2.000001, 6}), PropUnchanged, false, 0, 10},
        // 8.4 as the kernel holds it, times 20: 167.9999999993 is within
        // 1e-9 of 168, yet y = -4 puts x 2.8e-9 off the integers, and x
        // counted integer had a fixed node LP proved infeasible at the
        // optimum. The same for a two-entry row and for a side off an
        // integer by as little.
        {equation(320, 1, {167.99999999930151, 100}, -1752, 1250), PropUnchanged, false, -1752, 1250},
        {equation(0, 1, {167.99999999930151}, -1752, 1250), PropUnchanged, false, -1752, 1250},
        {equation(320.0000000028, 1, {168, 100}, -1752, 1250), PropUnchanged, false, -1752, 1250},
    };
    for (const auto& c : cases) {
        DomainPropWorld w(c.p);
        DomainProp& d = *w.dp;
        ASSERT_EQ(A::equalityCandidates(d).Nnz(), 1);
        const int64_t found = d.GetCounter(20);
        EXPECT_EQ(d.DetectImpliedIntegers(), c.result) << c.p.rowLo[0];
        EXPECT_EQ(d.GetColumnData()->GetTypes()[0] == VnlVarTypeInt, c.integer) << c.p.rowLo[0];
        EXPECT_EQ(d.GetCounter(20) - found, c.integer ? 1 : 0);
        EXPECT_EQ(lower(d, 0), c.lo);
        EXPECT_EQ(upper(d, 0), c.up);
        if (c.result != PropInfeasible) {
            EXPECT_EQ(A::equalityCandidates(d).Nnz(), 0);
            const DomainPropDrift drift = d.MeasureDrift();
            EXPECT_EQ(drift.mismatches, 0) << drift.firstQuantity << " " << drift.firstIndex;
        }
    }
}

// ---- Covers, cliques and implications ----------------------------------------------------

// x0 + x1 + x2 <= 1 over binaries, and y <= 4 x3 with y in [0, 4].
struct CliqueWorld {
    static Problem problem() {
        Problem p;
        p.AddRow(VnlBndUp, -kInf, 1);
        p.AddRow(VnlBndUp, -kInf, 0);
        for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1);
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 4);
        for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1);
        p.Set(1, 4, 1);
        p.Set(1, 3, -4);
        return p;
    }
    CliqueWorld() : p(problem()), w(p), logics(&w.env, p.m, p.n) {
        logics.FindVariableBounds(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, 1e-10);
        logics.FindImplications(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, 1e-10);
        logics.FindCliques(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, 1e-10);
        w.dp->SetLogics(&logics, true);
        w.dp->SetUseLogics(true);
    }
    void fix(int32_t j, double v) { w.dp->SetBound(p.m + j, VnlBndFx, v, v, true, true); }
    Problem p;
    DomainPropWorld w;
    Logics logics;
};

TEST(DomainPropStepsTest, TightCliqueFixesItsFreeMembers) {
    CliqueWorld c;
    DomainProp& d = *c.w.dp;
    c.fix(0, 1);
    int32_t fixes = 0;
    EXPECT_EQ(d.PropagateLogics(&fixes, INT64_MAX), PropChanged);
    EXPECT_EQ(fixes, 2);
    EXPECT_EQ(key(d, 1), VnlBndFx);
    EXPECT_EQ(upper(d, 1), 0.0);
    EXPECT_EQ(upper(d, 2), 0.0);
    EXPECT_EQ(d.PropagateLogics(&fixes, INT64_MAX), PropUnchanged);
    EXPECT_EQ(d.MeasureDrift().mismatches, 0);
}

TEST(DomainPropStepsTest, ViolatedCliqueIsInfeasible) {
    CliqueWorld c;
    c.w.dp->SetUseLogics(false);
    c.fix(0, 1);
    c.fix(1, 1);
    c.w.dp->SetUseLogics(true);
    // The store learns the fixings afterwards.
    c.logics.GetCliqueGraph().FixVariable(c.p.m + 0, 1);
    c.logics.GetCliqueGraph().FixVariable(c.p.m + 1, 1);
    int32_t fixes = 0;
    EXPECT_EQ(c.w.dp->PropagateLogics(&fixes, INT64_MAX), PropInfeasible);
    EXPECT_EQ(fixes, 0);
    // Off: nothing.
    c.w.dp->SetUseLogics(false);
    EXPECT_EQ(c.w.dp->PropagateLogics(&fixes, INT64_MAX), PropUnchanged);
}

// The clique's counts follow the fixings in force through fixings, refixings,
// crossed fixings (lower bound 1 over upper bound 0, as a tightening past the
// other bound leaves them), the clique step's recount and the fixings it
// makes: a fixed key counts at its lower bound, the value the unfixing takes
// back. Freeing every member brings the counts back to zero.
TEST(DomainPropStepsTest, CliqueCountsFollowTheFixingsThroughRecountsAndReverts) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        CliqueWorld c;
        DomainProp& d = *c.w.dp;
        const CoverList& covers = c.logics.GetCliqueGraph().GetCovers();
        ASSERT_FALSE(covers.empty());
        const auto recount = [&](const Cover& C, int32_t& ones, int32_t& zeros) {
            ones = zeros = 0;
            for (int32_t s = 0; s < C.GetNumMembers(); ++s) {
                const int32_t j = C.GetMemberIndices()[static_cast<size_t>(s)] - c.p.m;
                if (key(d, j) != VnlBndFx) continue;
                const bool one = C.IsPositive(s) ? lower(d, j) == 1.0 : lower(d, j) == 0.0;
                ++(one ? ones : zeros);
            }
        };
        std::mt19937 rng(seed);
        for (int32_t step = 0; step < 40; ++step) {
            const int32_t j = static_cast<int32_t>(rng() % 3);
            switch (rng() % 5) {
                case 0:
                    c.fix(j, 0.0);
                    break;
                case 1:
                    c.fix(j, 1.0);
                    break;
                case 2:
                    d.SetBound(c.p.m + j, VnlBndFx, 1.0, 0.0, true, true);
                    break;
                case 3:
                    d.SetBound(c.p.m + j, VnlBndRa, 0.0, 1.0, true, true);
                    break;
                default: {
                    int32_t fixes = 0;
                    d.PropagateLogics(&fixes, INT64_MAX);
                    break;
                }
            }
            for (const Cover* C : covers) {
                if (!C) continue;
                int32_t ones = 0, zeros = 0;
                recount(*C, ones, zeros);
                ASSERT_EQ(C->GetNumFixedOne(), ones) << "step " << step;
                ASSERT_EQ(C->GetNumFixedZero(), zeros) << "step " << step;
            }
        }
        for (int32_t j = 0; j < 3; ++j) d.SetBound(c.p.m + j, VnlBndRa, 0.0, 1.0, true, true);
        for (const Cover* C : covers) {
            if (!C) continue;
            EXPECT_EQ(C->GetNumFixedOne(), 0);
            EXPECT_EQ(C->GetNumFixedZero(), 0);
        }
    }
}

TEST(DomainPropStepsTest, ImplicationsOfAFixedBinary) {
    {
        // x0 = 1 implies x1 = x2 = 0 through the clique.
        CliqueWorld c;
        DomainProp& d = *c.w.dp;
        c.w.dp->SetUseLogics(false);
        c.fix(0, 1);
        int32_t applied = 0, newSide = 0, fixed = 0, fixedInteger = 0;
        EXPECT_EQ(d.PropagateImplications(&applied, &newSide, &fixed, &fixedInteger, INT64_MAX, true), PropChanged);
        EXPECT_EQ(upper(d, 1), 0.0);
        EXPECT_EQ(upper(d, 2), 0.0);
        EXPECT_EQ(fixed, 2);
        EXPECT_EQ(fixedInteger, 2);
        EXPECT_EQ(A::unfixedBinaries(d).size(), 0u);
        EXPECT_EQ(d.MeasureDrift().mismatches, 0);
    }
    {
        // No fixed binary in the queue: nothing.
        CliqueWorld c;
        int32_t applied = 0, newSide = 0, fixed = 0, fixedInteger = 0;
        EXPECT_EQ(c.w.dp->PropagateImplications(&applied, &newSide, &fixed, &fixedInteger, INT64_MAX, false),
                  PropUnchanged);
        EXPECT_EQ(applied, 0);
    }
}

// ---- Dual bounds -----------------------------------------------------------------------------

TEST(DomainPropStepsTest, DualBoundsFromSingletons) {
    // In the equation r: 2 x0 + x1 + y = 1, x0 (Lo, cost 3) gives y_r <= 1.5;
    // x1 (Up, cost 2) gives y_r >= 2: crossing.
    Problem p;
    p.AddRow(VnlBndFx, 1, 1);
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 3);
    p.AddCol(VnlVarTypeCont, VnlBndUp, -kInf, 0, 2);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    p.Set(0, 0, 2);
    p.Set(0, 1, 1);
    p.Set(0, 2, 1);
    p.Set(1, 3, 1);
    p.Set(1, 2, 1);
    {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        IntIndexList rows(w.env, p.m, PoolRows, true);
        EXPECT_EQ(d.DualBoundsFromSingleton(0, rows), PropChanged);
        EXPECT_EQ(A::dualUpper(d)[0], 1.5);
        EXPECT_EQ(A::dualUpperSource(d)[0], p.m + 0);
        EXPECT_EQ(d.DualBoundsFromSingleton(1, rows), PropDualInfeasible);
        EXPECT_EQ(A::dualLower(d)[0], 2.0);
        EXPECT_EQ(rows.Nnz(), 1);
    }
    {
        DomainPropWorld w(p);
        IntIndexList rows(w.env, p.m, PoolRows, true);
        EXPECT_EQ(w.dp->PropagateDualBounds(rows), PropDualInfeasible);
        // With the pass off nothing happens.
        DomainPropWorld v(p);
        v.dp->SetContinuousPass(false);
        IntIndexList rows2(v.env, p.m, PoolRows, true);
        EXPECT_EQ(v.dp->PropagateDualBounds(rows2), PropUnchanged);
        EXPECT_EQ(rows2.Nnz(), 0);
    }
}

TEST(DomainPropStepsTest, DualBoundsFromAColumn) {
    // x (Lo, cost 1) in r0 (Lo: y0 >= 0) and r1 (Ra: y1 free) with
    // coefficients 1 and 2: 1 y0 + 2 y1 <= 1 gives y1 <= (1 - 0) / 2 = 0.5
    // from the one infinite term being y1's own.
    Problem p;
    p.AddRow(VnlBndLo, 0, kInf);
    p.AddRow(VnlBndRa, -5, 5);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0);
    p.Set(0, 0, 1);
    p.Set(1, 0, 2);
    p.Set(1, 1, 1);
    p.Set(0, 1, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    IntIndexList rows(w.env, p.m, PoolRows, true);
    EXPECT_EQ(d.DualBoundsFromColumn(0, rows), PropChanged);
    EXPECT_EQ(A::dualUpperSource(d)[1], p.m + 0);
    EXPECT_DOUBLE_EQ(A::dualUpper(d)[1], 0.5);
    // The column has spent its condition.
    EXPECT_EQ(A::dualMinInf(d)[0], -1);
    EXPECT_EQ(A::dualMaxInf(d)[0], -1);
    EXPECT_LT(A::dualCandidates(d).PositionOf(0), 0);
}

// ---- Probe edge cases -------------------------------------------------------------------------

TEST(DomainPropStepsTest, ProbeEdgeCases) {
    // x0 + x1 <= 1 over binaries, min -x0 - x1 with incumbent -1.
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    p.AddCol(VnlVarTypeBin, VnlBndFx, 1, 1, 0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    SparseVector<char> keys(w.env, p.n, PoolColumns, true);
    SparseVector<double> lowers(w.env, p.n, PoolColumns, true);
    SparseVector<double> uppers(w.env, p.n, PoolColumns, true);
    const Snapshot before = Snapshot::Of(d);
    uint8_t cut = 0;
    // A row position, a too deep call and a fixed column: true at once.
    EXPECT_TRUE(d.ProbeLowerBound(0, 1, 0, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_TRUE(d.ProbeLowerBound(p.m + 0, 1, 3, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_TRUE(d.ProbeUpperBound(p.m + 2, 0, 0, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    // x0 >= 1 implies x1 <= 0, recorded.
    EXPECT_TRUE(d.ProbeLowerBound(p.m + 0, 1, 0, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_EQ(cut, 0);
    ASSERT_EQ(keys.Nnz(), 1);
    EXPECT_EQ(keys.Items()[0].index, 1);
    EXPECT_EQ(uppers.GetValue(1), 0.0);
    // With maxDepth 1 nothing is derived.
    keys.Clear();
    EXPECT_TRUE(d.ProbeLowerBound(p.m + 0, 1, 0, 1, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_EQ(keys.Nnz(), 0);
    EXPECT_EQ(before.Difference(Snapshot::Of(d), true), "");
    // With incumbent -1 the cutoff is -1.9: x0 <= 0 leaves the objective's
    // minimum at -1, past it; the column is not changed, the answer is true.
    d.SetObjectiveLimit(-1);
    EXPECT_TRUE(d.ProbeUpperBound(p.m + 0, 0, 0, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_EQ(cut, 1);
    // With the flag already set nothing is changed or derived.
    keys.Clear();
    EXPECT_TRUE(d.ProbeLowerBound(p.m + 0, 1, 0, 3, 30, 1000, &keys, &lowers, &uppers, &cut));
    EXPECT_EQ(keys.Nnz(), 0);
    EXPECT_EQ(before.Difference(Snapshot::Of(d), true), "");
}

}  // namespace
}  // namespace mipsolver::test
