#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "LuTestSupport.h"
#include "SimplexTestSupport.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "simplex/SelectSteepestEdge.h"

namespace mipsolver::test {
namespace {

using Pricing = PricingWorld<SelectSteepestEdge>;

// Random pivots (leaving position at random, entering variable with the
// largest pivot among a few nonbasic ones) with the exact update, against
// the weights recomputed from scratch after each pivot; the basic values
// move by alpha * delta and the objective with them.
class SelectSteepestEdgeWeights : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SelectSteepestEdgeWeights, FollowRandomPivotsExactly) {
    const int32_t m = 30, n = 45;
    PivotWorld pw(m, n, GetParam());
    SimplexWorld& w = *pw.w;
    for (int32_t j = 0; j < n; ++j) w.cols.SetCost(j, 1.0 + j % 5);
    Pricing p(w);
    std::vector<double> exact = ExactEdgeWeights(w.world.matrix, m, pw.Head());
    std::copy(exact.begin(), exact.end(), p.pricing.GetWeights());
    std::mt19937 rng(GetParam() + 100);
    const double* rowCosts = w.rowView.GetCosts();
    const double* colCosts = w.colView.GetCosts();
    double worst = 0.0;
    int32_t pivots = 0;
    for (int32_t pivot = 0; pivot < 25; ++pivot) {
        SCOPED_TRACE(pivot);
        std::vector<int32_t> head = pw.Head();
        const int32_t r = std::uniform_int_distribution<int32_t>(0, m - 1)(rng);
        const bool toLower = pivot % 2 == 0;
        SparseVector<double> rho(w.world.env, m, PoolRows, true);
        w.simplex->SimCalcUpdatedRowBInv(r, toLower ? -1.0 : 1.0, rho, 1e-14);
        double rhoNorm2 = 0.0;
        for (int32_t k = 0; k < rho.Nnz(); ++k) rhoNorm2 += rho.Items()[k].value * rho.Items()[k].value;
        // The entering variable: the largest |alpha_r| among nonbasic ones.
        int32_t q = -1;
        double best = 0.0;
        for (int32_t v = 0; v < m + n; ++v) {
            if (std::find(head.begin(), head.end(), v) != head.end()) continue;
            SparseVector<double> column(w.world.env, m, PoolRows, true);
            SparseVector<double> spike(w.world.env, m, PoolRows, true);
            double d = 0.0;
            w.simplex->CalcUpdatedColumn(v, w.world.matrix, column, spike, d, 1e-14);
            if (std::fabs(column.GetValue(r)) > best) {
                best = std::fabs(column.GetValue(r));
                q = v;
            }
        }
        // Row r of B^-1 can miss every nonbasic column: then no pivot there.
        if (q < 0) continue;
        ++pivots;
        SparseVector<double> alpha(w.world.env, m, PoolRows, true);
        SparseVector<double> spike(w.world.env, m, PoolRows, true);
        double d = 0.0;
        w.simplex->CalcUpdatedColumn(q, w.world.matrix, alpha, spike, d, 1e-14);
        const double alphaR = alpha.GetValue(r);
        ASSERT_EQ(w.simplex->UpdateFactor(r, q, alphaR, spike), 0);
        const int32_t leaving = head[r];
        if (leaving >= m) w.solution.GetKx()[leaving - m] = VnlStaLo;
        if (q >= m) w.solution.GetKx()[q - m] = VnlStaBa;
        w.solution.GetBasisHead()[r] = q;
        head[r] = q;

        const std::vector<double> xbBefore(w.solution.GetXbConst(), w.solution.GetXbConst() + m);
        const double objectiveBefore = p.progress.objective;
        const double delta = 0.5;
        double acc = 0.0;
        p.pricing.UpdateWeights(toLower, rho, alpha, r, delta, alphaR, rhoNorm2, 1e-6, rowCosts, colCosts, acc,
                                false);

        exact = ExactEdgeWeights(w.world.matrix, m, head);
        for (int32_t i = 0; i < m; ++i) {
            const double error = std::fabs(p.pricing.GetWeights()[i] - exact[i]) / std::max(1.0, exact[i]);
            worst = std::max(worst, error);
            EXPECT_LT(error, 1e-9) << "position " << i;
        }
        // Basic values and objective (costs through the new head).
        double objectiveChange = -(q < m ? rowCosts[q] : colCosts[q - m]) * alphaR * delta;
        double expectedAcc = (q < m ? rowCosts[q] : colCosts[q - m]) * alphaR;
        for (int32_t i = 0; i < m; ++i) {
            const double a = alpha.GetValue(i);
            const double c = head[i] < m ? rowCosts[head[i]] : colCosts[head[i] - m];
            EXPECT_DOUBLE_EQ(w.solution.GetXbConst()[i], xbBefore[i] + a * delta) << i;
            objectiveChange += c * a * delta;
            expectedAcc -= a * c;
        }
        EXPECT_NEAR(p.progress.objective - objectiveBefore, objectiveChange, 1e-9 * std::max(1.0, std::fabs(objectiveChange)));
        EXPECT_NEAR(acc, expectedAcc, 1e-9 * std::max(1.0, std::fabs(expectedAcc)));
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GE(pivots, 15);
    // The solves of the updates leave the zero-filled pools clean.
    EXPECT_TRUE(RowZeroPoolsClean(w.world.env, m));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SelectSteepestEdgeWeights, ::testing::Values(3u, 11u, 19u));

TEST(SelectSteepestEdgeTest, ScoresFollowInfeasibilityWeightAndBonuses) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    const int32_t m = 4;
    Pricing p(w);
    std::fill(p.pricing.GetWeights(), p.pricing.GetWeights() + m, 4.0);
    const double tol = 1e-6;
    const double tolDual = w.prmDb.Value(VnlPrmDbSimTolDual);
    int32_t* head = w.solution.GetBasisHead();
    double* xb = w.solution.GetXb();
    struct Case {
        const char* name;
        int32_t variable;  // basic at position 0
        double value;
        double expected;  // score over the draw b: a function of b
        double (*bonus)(double b);
    };
    auto none = [](double) { return 1.0; };
    // With all branch weights 1 the integer bonus has u = 2.
    const Case cases[] = {
        {"row at the tolerance", 2, -1e-6, 0.0, none},
        {"row just above: cubed", 2, -2e-6, 8e-18 / 2.0, none},
        {"below 100 tol: cubed", 2, -99e-6, std::pow(99e-6, 3) / 2.0, none},
        {"at 100 tol: squared", 2, -(100.0 * tol), std::pow(100.0 * tol, 2) / 2.0, none},
        {"below 1000 tol: squared", 2, -999e-6, std::pow(999e-6, 2) / 2.0, none},
        {"at 1000 tol: linear", 2, -(1000.0 * tol), 1000.0 * tol / 2.0, none},
        {"free row never", 3, 1e6, 0.0, none},
        {"fixed row", 0, 3.0, 2.0 / 2.0, [](double b) { return 1.0 + 0.1 * b; }},
        {"ranged row above", 1, 2.5, 0.5 / 2.0, [](double b) { return 1.0 + 0.05 * b; }},
        {"column of three entries", m + 1, -0.5, 0.5 / 2.0, [](double b) { return 1.0 + 0.15 * b; }},
        {"fixed column", m + 2, 0.0, 1.0 / 2.0, [](double b) { return 1.0 + 2.0 * b; }},
        {"ranged column", m + 3, 1.25, 0.25 / 2.0, [](double b) { return 1.0 + 0.05 * b; }},
        // Integer columns: the fractionality of the infeasibility x.
        {"binary at 0.3", m + 4, -0.3, 0.3 / 2.0, [](double) { return 1.0 + 1.3 * 2.0; }},
        {"binary at 0.31", m + 4, -0.31, 0.31 / 2.0, [](double) { return 1.0 + 1.5 * 2.0; }},
        {"binary at 0.05", m + 4, -0.05, 0.05 / 2.0, [](double) { return 1.0 + 2.0; }},
        {"binary whole", m + 4, -2.0, 2.0 / 2.0, none},
        {"integer at 0.15", m + 0, -1.15, 1.15 / 2.0, [](double) { return 1.0 + 0.5 * 2.0; }},
        {"integer at 0.5", m + 0, -0.5, 0.5 / 2.0, [](double) { return 1.0 + 0.7 * 2.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        head[0] = c.variable;
        xb[0] = c.value;
        LcgRandom replica = w.world.env.GetRandom();
        p.pricing.UpdateRow(0, tol);
        if (c.expected == 0.0) {
            EXPECT_EQ(p.pricing.GetCandidateCount(), 0);
            EXPECT_EQ(p.pricing.GetTop().Count(), 0);
            continue;
        }
        const double b = 0.2 + 0.8 * replica.NextDouble();
        ASSERT_EQ(p.pricing.GetCandidateCount(), 1);
        EXPECT_DOUBLE_EQ(p.pricing.GetCandidates().GetValue(0), c.expected * c.bonus(b));
        EXPECT_EQ(p.pricing.GetTop().KeyOf(0), p.pricing.GetCandidates().GetValue(0));
    }
    // The binary bonus at a fractionality of exactly tolDual: none.
    head[0] = m + 4;
    xb[0] = -tolDual;
    p.pricing.UpdateRow(0, tolDual / 10.0);
    EXPECT_EQ(p.pricing.GetCandidates().GetValue(0), tolDual * tolDual * tolDual / 2.0);
    // A value that is not a number is no candidate.
    p.pricing.PriceRow(0, std::numeric_limits<double>::quiet_NaN(), tol);
    EXPECT_EQ(p.pricing.GetCandidateCount(), 0);
}

TEST(SelectSteepestEdgeTest, InitStartsFromStoredWeightsUnderModeOne) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    const double stored[] = {0.0, 1e60, std::numeric_limits<double>::quiet_NaN(), 2.5};
    w.lu.SetEdgeWeightsAndStatus(stored, 1);
    {
        Pricing p(w);
        const double* weights = p.pricing.GetWeights();
        EXPECT_EQ(weights[0], 1e-4);
        EXPECT_EQ(weights[1], 1e50);
        EXPECT_EQ(weights[2], 1e50);
        EXPECT_EQ(weights[3], 2.5);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(p.pricing.GetRowIds()[i], i);
    }
    w.lu.SetWeightStatus(4);
    Pricing p(w);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(p.pricing.GetWeights()[i], 1.0);
}

TEST(SelectSteepestEdgeTest, PivotEdgesZeroStepAndSingleEntryColumn) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    w.simplex->PrepareFactor();
    ASSERT_EQ(w.simplex->Refactor(true, false, true, nullptr, false), 0);
    Pricing p(w);
    std::fill(p.pricing.GetWeights(), p.pricing.GetWeights() + 4, 3.0);
    double* xb = w.solution.GetXb();
    for (int32_t i = 0; i < 4; ++i) xb[i] = 0.5;
    SparseVector<double> rho(w.world.env, 4, PoolRows, true), alpha(w.world.env, 4, PoolRows, true);
    rho.AppendNew(1, 2.0);
    rho.AppendNew(2, 1.0);
    alpha.AppendNew(1, 4.0);
    alpha.AppendNew(3, -2.0);
    double acc = 0.0;
    // delta 0: only the weight of r changes (to rhoNorm2 / alphaR^2), no
    // basic value moves.
    p.pricing.UpdateWeights(true, rho, alpha, 1, 0.0, 4.0, 5.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(),
                            acc, false);
    EXPECT_EQ(p.pricing.GetWeights()[1], 5.0 / 16.0);
    for (const int32_t i : {0, 2, 3}) EXPECT_EQ(p.pricing.GetWeights()[i], 3.0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(xb[i], 0.5);
    // A single-entry column: no solve; a tiny weight is raised to 1e-4.
    SparseVector<double> single(w.world.env, 4, PoolRows, true);
    single.AppendNew(2, 1e4);
    p.pricing.UpdateWeights(false, rho, single, 2, 1.0, 1e4, 5.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(),
                            acc, false);
    EXPECT_EQ(p.pricing.GetWeights()[2], 1e-4);
    EXPECT_EQ(xb[2], 0.5 + 1e4);
    // UpdatePrimal moves values but no weight.
    p.pricing.UpdatePrimal(alpha, 1, 1.0, 4.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(), acc, false);
    EXPECT_EQ(xb[1], 4.5);
    EXPECT_EQ(xb[3], -1.5);
    EXPECT_EQ(p.pricing.GetWeights()[1], 5.0 / 16.0);
    EXPECT_EQ(p.pricing.GetWeights()[3], 3.0);
    // With noPrimal nothing moves.
    p.pricing.UpdatePrimal(alpha, 1, 1.0, 4.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(), acc, true);
    EXPECT_EQ(xb[1], 4.5);
}

// Scores without a random bonus (the slack of a row with a lower bound, a
// one-entry integer column and a one-entry binary column at whole values)
// tie when violation and weight agree. The quick choice of the sparse factor
// keeps the one on top among equal scores (the first priced), gives way only
// to a larger score, keeps a maximum that falls back to a tie, and when the
// maximum leaves takes the lowest position of the equal ones left.
TEST(SelectSteepestEdgeTest, QuickChoiceAmongEqualScoresKeepsTheOneOnTop) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    const int32_t m = 4;
    Pricing p(w);
    int32_t* head = w.solution.GetBasisHead();
    double* xb = w.solution.GetXb();
    head[0] = m + 4;  // binary column, lower bound 0
    head[1] = m + 0;  // integer column, lower bound 0
    head[2] = 2;      // slack of row 2, lower bound 0
    head[3] = 3;      // slack of the free row
    for (int32_t i = 0; i < 3; ++i) xb[i] = -2.0;
    xb[3] = -5.0;
    const double tol = 1e-6;
    for (const int32_t i : {3, 2, 1, 0}) p.pricing.UpdateRow(i, tol);
    ASSERT_EQ(p.pricing.GetCandidateCount(), 3);
    EXPECT_EQ(p.pricing.GetCandidates().GetValue(0), p.pricing.GetCandidates().GetValue(2));
    EXPECT_EQ(p.pricing.GetCandidates().GetValue(1), p.pricing.GetCandidates().GetValue(2));
    EXPECT_EQ(p.pricing.Choose(), 2);
    xb[1] = -3.0;
    p.pricing.UpdateRow(1, tol);
    EXPECT_EQ(p.pricing.Choose(), 1);
    xb[1] = -2.0;
    p.pricing.UpdateRow(1, tol);
    EXPECT_EQ(p.pricing.Choose(), 1);
    xb[1] = 0.0;
    p.pricing.UpdateRow(1, tol);
    EXPECT_EQ(p.pricing.Choose(), 0);
    xb[0] = 0.5;
    p.pricing.UpdateRow(0, tol);
    EXPECT_EQ(p.pricing.Choose(), 2);
    EXPECT_EQ(p.pricing.GetLastChoice(), -1);
}

TEST(SelectSteepestEdgeTest, PermuteMovesRowsAndChooseTakesTheHeapTopOnASparseFactor) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    Pricing p(w);
    // Slack basis: rows 0 (fixed at 1) and 2 (lower 0) violated.
    double* xb = w.solution.GetXb();
    xb[0] = 5.0;   // 4 above
    xb[1] = 1.0;   // inside
    xb[2] = -1.0;  // 1 below
    xb[3] = 7.0;   // free
    EXPECT_EQ(p.pricing.Choose(), -1);
    EXPECT_EQ(p.pricing.GetLastChoice(), -1);
    p.pricing.Rebuild(1e-6);
    ASSERT_EQ(p.pricing.GetCandidateCount(), 2);
    // The slack factor has no fill: the heap top, last choice untouched.
    EXPECT_EQ(p.pricing.Choose(), 0);
    EXPECT_EQ(p.pricing.GetLastChoice(), -1);
    double* weights = p.pricing.GetWeights();
    for (int32_t i = 0; i < 4; ++i) weights[i] = 1.0 + i;
    const int32_t map[] = {2, 0, 3, 1};
    p.pricing.Permute(map);
    EXPECT_EQ(xb[2], 5.0);
    EXPECT_EQ(xb[0], 1.0);
    EXPECT_EQ(xb[3], -1.0);
    EXPECT_EQ(xb[1], 7.0);
    EXPECT_EQ(weights[2], 1.0);
    EXPECT_EQ(weights[3], 3.0);
    EXPECT_EQ(p.pricing.GetRowIds()[2], 0);
    EXPECT_EQ(p.pricing.GetRowIds()[3], 2);
    EXPECT_GT(p.pricing.GetCandidates().GetValue(2), 0.0);
    EXPECT_GT(p.pricing.GetCandidates().GetValue(3), 0.0);
    EXPECT_EQ(p.pricing.GetCandidates().GetValue(0), 0.0);
    EXPECT_TRUE(p.pricing.GetTop().Contains(2) && p.pricing.GetTop().Contains(3));
    EXPECT_EQ(p.pricing.GetTop().TopId(), 2);
    // The pivot log keys a position by the row it carries.
    p.pricing.RecordPivot(3, true, 1.5, 1, 10);
    EXPECT_EQ(p.log.ToLower().count[2], 1);
    EXPECT_EQ(p.log.ToLower().workSum[2], 10.0);
}

}  // namespace
}  // namespace mipsolver::test
