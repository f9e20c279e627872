/*
 * Checks the approximate steepest edge pricing: how its reference weights change with a pivot, how
 * violated basic positions become scored candidates, and how Choose picks among them.
 * UpdateWeights moves the basic values and the weights together and notes the changed positions in
 * a touched list, which a periodic reset uses to set weights back to 1. Permute then has to carry
 * weights, touched list and row ids to the new positions alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SimplexTestSupport.h"
#include "model/BoundKey.h"
#include "simplex/SelectApproximateSteepestEdge.h"

namespace mipsolver::test {
namespace {

using Pricing = PricingWorld<SelectApproximateSteepestEdge>;

// The cases sit on both sides of each threshold, so a step that moved by one candidate would show:
// 99 still gives 20, 100 already gives 50.
TEST(SelectApproximateSteepestEdgeTest, ResetIntervalGrowsWithTheCandidates) {
    const struct {
        int32_t b;
        int32_t interval;
    } cases[] = {{0, 20},     {99, 20},    {100, 50},   {499, 50},   {500, 60},   {999, 60},  {1000, 100},
                 {1999, 100}, {2000, 150}, {4999, 150}, {5000, 300}, {7999, 300}, {8000, 500}};
    for (const auto& c : cases) EXPECT_EQ(SelectApproximateSteepestEdge::ResetInterval(c.b), c.interval) << c.b;
}

// One pivot at position 0 moving position 1: the two branches of the
// update, the floor of 1, the reset of huge weights, and f + 1 at the pivot.
TEST(SelectApproximateSteepestEdgeTest, WeightUpdateBranches) {
    // With the pivot element 2, f = rhoNorm2 / 4, so 20 gives f = 5 and the pivot weight 6. The
    // second case is then 10 + 1 * (5 - 2) = 13 and the third 9 * (5 - 1) = 36. In the fourth, f =
    // 0.5 gives 4 * (0.5 - 1) = -2, which the floor lifts to 1.
    const struct {
        const char* name;
        double weight;  // of position 1 before
        double a;       // alpha_1
        double rhoNorm2;
        double expected;  // of position 1 after
        double pivotWeight;
    } cases[] = {
        {"w equal to a^2: first branch, same value", 4.0, 2.0, 12.0, 8.0, 4.0},
        {"w above a^2: w + a^2 (f - 2)", 10.0, 1.0, 20.0, 13.0, 6.0},
        {"w below a^2: a^2 (f - 1)", 2.0, 3.0, 20.0, 36.0, 6.0},
        {"below 1 is raised to 1", 1.0, 2.0, 2.0, 1.0, 1.5},
        {"above 1e50 goes back to 1", 1e51, 1.0, 20.0, 1.0, 6.0},
        {"rhoNorm2 = alphaR^2 gives the pivot weight 2", 1.0, 0.5, 4.0, 1.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreWorld sw;
        SimplexWorld& w = sw.w;
        Pricing p(w);
        // Iteration 1 is no multiple of 21, so no periodic reset hides the result of the update.
        p.progress.iterations = 1;
        p.pricing.GetWeights()[1] = c.weight;
        SparseVector<double> alpha(w.world.env, 4, PoolRows, true);
        alpha.AppendNew(0, 2.0);
        alpha.AppendNew(1, c.a);
        double acc = 0.0;
        p.pricing.UpdateWeights(alpha, 0, 1.0, 2.0, c.rhoNorm2, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(), acc,
                                false);
        EXPECT_EQ(p.pricing.GetWeights()[1], c.expected);
        EXPECT_EQ(p.pricing.GetWeights()[0], c.pivotWeight);
        // Position 2 has no entry in alpha and must keep its weight; only the positions 0 and 1
        // count as touched.
        EXPECT_EQ(p.pricing.GetWeights()[2], 1.0);
        EXPECT_EQ(p.pricing.GetTouched().Nnz(), 2);
        EXPECT_EQ(w.solution.GetXbConst()[1], c.a);
    }
}

TEST(SelectApproximateSteepestEdgeTest, ZeroStepTouchesNothingAndResetsComeAtTheirIteration) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    Pricing p(w);
    double* weights = p.pricing.GetWeights();
    std::fill(weights, weights + 4, 1.0);
    SparseVector<double> alpha(w.world.env, 4, PoolRows, true);
    alpha.AppendNew(2, 2.0);
    alpha.AppendNew(1, 3.0);
    alpha.AppendNew(3, 1.0);
    double acc = 0.0;
    const double* rowCosts = w.rowView.GetCosts();
    const double* colCosts = w.colView.GetCosts();
    // delta 0: only the pivot's weight (f + 1 = 3), nothing touched.
    p.progress.iterations = 5;
    p.pricing.UpdateWeights(alpha, 2, 0.0, 2.0, 8.0, 1e-6, rowCosts, colCosts, acc, false);
    EXPECT_EQ(weights[2], 3.0);
    EXPECT_EQ(weights[1], 1.0);
    EXPECT_EQ(p.pricing.GetTouched().Nnz(), 0);
    // A step: positions 1, 2 and 3 change and are touched.
    p.progress.iterations = 6;
    p.pricing.UpdateWeights(alpha, 2, 1.0, 2.0, 8.0, 1e-6, rowCosts, colCosts, acc, false);
    EXPECT_EQ(weights[1], 9.0);  // a^2 (f - 1) = 9 * 1
    EXPECT_EQ(p.pricing.GetTouched().Nnz(), 3);
    // Fewer than 100 candidates: resets at multiples of 21. At 20 none ...
    SparseVector<double> pivotOnly(w.world.env, 4, PoolRows, true);
    pivotOnly.AppendNew(0, 1.0);
    p.progress.iterations = 20;
    // This pivot adds position 0 to the touched 1, 2 and 3, and the 9 of position 1 survives.
    p.pricing.UpdateWeights(pivotOnly, 0, 1.0, 1.0, 1.0, 1e-6, rowCosts, colCosts, acc, false);
    EXPECT_EQ(weights[1], 9.0);
    EXPECT_EQ(p.pricing.GetTouched().Nnz(), 4);
    // ... at 21 the touched weights go back to 1 before this pivot's update.
    p.progress.iterations = 21;
    // The order shows in position 0: it ends at 4 / 1 + 1 = 5, where a reset after the update
    // would leave 1. The touched list is emptied too, so it holds just this pivot's position
    // afterwards.
    p.pricing.UpdateWeights(pivotOnly, 0, 1.0, 1.0, 4.0, 1e-6, rowCosts, colCosts, acc, false);
    EXPECT_EQ(weights[1], 1.0);
    EXPECT_EQ(weights[3], 1.0);
    EXPECT_EQ(weights[0], 5.0);
    EXPECT_EQ(p.pricing.GetTouched().Nnz(), 1);
}

TEST(SelectApproximateSteepestEdgeTest, FixedColumnsGainLessAndTheChoiceIsAlwaysKept) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    const int32_t m = 4;
    Pricing p(w);
    int32_t* head = w.solution.GetBasisHead();
    double* xb = w.solution.GetXb();
    EXPECT_EQ(p.pricing.Choose(), -1);
    EXPECT_EQ(p.pricing.GetLastChoice(), -1);
    // The fixed column 2 at 0 (1 below): (1 / sqrt(1)) (1 + 0.1 b), b = 0.1 + 0.8 u.
    head[1] = m + 2;
    xb[1] = 0.0;
    // A copy of the generator, taken before UpdateRow draws from the original, yields the same
    // number and makes the random bonus predictable.
    LcgRandom replica = w.world.env.GetRandom();
    p.pricing.UpdateRow(1, 1e-6);
    const double b = 0.1 + 0.8 * replica.NextDouble();
    EXPECT_DOUBLE_EQ(p.pricing.GetCandidates().GetValue(1), 1.0 + 0.1 * b);
    // Row 0 fixed at 1, at 5: the larger violation wins the scan.
    xb[0] = 5.0;
    p.pricing.UpdateRow(0, 1e-6);
    // The violation is 4 against 1, and the other candidate's bonus of at most 0.09 cannot make up
    // for that.
    EXPECT_EQ(p.pricing.Choose(), 0);
    EXPECT_EQ(p.pricing.GetLastChoice(), 0);
    // The last choice stands in at tolDual: the other candidate is taken.
    EXPECT_EQ(p.pricing.Choose(), 1);
    EXPECT_EQ(p.pricing.GetLastChoice(), 1);
    // Not above the tolerance: out of the list.
    xb[1] = 1.0;
    p.pricing.UpdateRow(1, 1e-6);
    EXPECT_EQ(p.pricing.GetCandidateCount(), 1);
}

TEST(SelectApproximateSteepestEdgeTest, PermuteMovesBasicValuesUnlessKept) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    Pricing p(w);
    double* xb = w.solution.GetXb();
    double* weights = p.pricing.GetWeights();
    for (int32_t i = 0; i < 4; ++i) {
        xb[i] = 10.0 + i;
        weights[i] = 1.0 + i;
    }
    SparseVector<double> alpha(w.world.env, 4, PoolRows, true);
    alpha.AppendNew(3, 1.0);
    alpha.AppendNew(1, 1.0);
    double acc = 0.0;
    p.progress.iterations = 1;
    p.pricing.UpdateWeights(alpha, 1, 0.0, 1.0, 1.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(), acc, false);
    // The zero step above touches nothing; this tiny but nonzero one puts 3 and 1 on the touched
    // list, in alpha's order. It also shifts the basic values slightly, so the copies to compare
    // with are taken afterwards.
    p.pricing.UpdateWeights(alpha, 3, 1e-9, 1.0, 1.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(), acc, false);
    ASSERT_EQ(p.pricing.GetTouched().Nnz(), 2);
    const std::vector<double> before(xb, xb + 4);
    const std::vector<double> weightsBefore(weights, weights + 4);
    const int32_t map[] = {1, 2, 3, 0};
    p.pricing.Permute(map, true);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(xb[i], before[i]);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(weights[map[i]], weightsBefore[i]);
    // The touched list keeps its order while its entries are mapped: 3 becomes 0 and 1 becomes 2.
    EXPECT_EQ(p.pricing.GetTouched().Items()[0], 0);
    EXPECT_EQ(p.pricing.GetTouched().Items()[1], 2);
    EXPECT_EQ(p.pricing.GetTouched().PositionOf(3), -1);
    EXPECT_EQ(p.pricing.GetRowIds()[1], 0);
    // The first call left the basic values in place, so the copy still serves as the starting
    // point here. Row 0 moves on from position 1 to 2.
    p.pricing.Permute(map, false);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(xb[map[i]], before[i]);
    EXPECT_EQ(p.pricing.GetRowIds()[2], 0);
}

}  // namespace
}  // namespace mipsolver::test
