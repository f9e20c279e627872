/*
 * Checks the state a Lu object keeps around its numerics: clamped parameters, the choice of solve
 * mode, what Reset and CopyFrom retain, and the status codes of Update. Each test builds its own
 * environment and objects. Where a factor is needed, a seeded random head goes through
 * FactorWithRepair first, and each Update is preceded by an FtranForUpdate that supplies its
 * spike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "LuTestSupport.h"

namespace mipsolver::test {
namespace {

TEST(LuOwnerTest, ParameterClampsAndTheHypersparseLimit) {
    LuWorld world(30, {});
    Lu lu(&world.env, &world.matrix);
    lu.Reset(30);
    const struct {
        // NaN has to end at the upper bound 0.95; a clamp that let it through would fail, since
        // NaN equals nothing.
        double in, out;
    } tolerances[] = {{1.0, 0.95}, {0.0, 1e-5}, {0.3, 0.3}, {std::numeric_limits<double>::quiet_NaN(), 0.95}};
    for (const auto& t : tolerances) {
        lu.SetMarkowitzTolerance(t.in);
        EXPECT_EQ(lu.GetMarkowitzTolerance(), t.out) << t.in;
    }
    const struct {
        // The upper bound is the dimension given to Reset: 1000 comes back as 30.
        int32_t in, out;
    } limits[] = {{0, 1}, {1, 1}, {2, 2}, {1000, 30}};
    for (const auto& l : limits) {
        lu.SetSearchLimit(l.in);
        EXPECT_EQ(lu.GetSearchLimit(), l.out) << l.in;
    }
    lu.SetUpdateLimit(-5);
    EXPECT_EQ(lu.GetUpdateLimit(), 0);

    const struct {
        // Sizes on both sides of a step pin its boundary: 9999 rows give 400 but 10000 give 500,
        // and 99999 give 2000 but 100000 give 3000.
        int32_t n, limit;
    } sparse[] = {{100, 6},      {9999, 400},   {10000, 500},  {49999, 1600},
                  {50000, 2000}, {99999, 2000}, {100000, 3000}, {200000, 4000}};
    for (const auto& s : sparse) {
        RootEnv root;
        Env env(&root);
        env.GetMemory()->Resize(s.n, 1, s.n + 1);
        // Nothing is factorised here, so the matrix pointer can be null.
        Lu big(&env, nullptr);
        big.Reset(s.n);
        EXPECT_EQ(big.HypersparseLimit(), s.limit) << s.n;
    }
}

// Before any solve of a slot the prediction is four times the input count:
// below the hypersparse limit T a solve runs Dfs, below a tenth of the rows
// SemiSparse, else Dense.
TEST(LuOwnerTest, FreshSolveModeChoice) {
    const struct {
        int32_t n, count, mode;
    } cases[] = {
        {5000, 50, LuModeDfs},           // 200 < T = 300
        {5000, 100, LuModeSemiSparse},   // 400 < 500
        {5000, 150, LuModeDense},        // 600
        {200000, 7500, LuModeDense},     // 30000 >= 20000
        {200000, 999, LuModeDfs},        // 3996 < T = 4000
    };
    for (const auto& c : cases) {
        RootEnv root;
        Env env(&root);
        env.GetMemory()->Resize(c.n, 1, c.n + 1);
        // A new Lu per case keeps the slots free of earlier solves, which the factor of four
        // depends on.
        Lu lu(&env, nullptr);
        lu.Reset(c.n);
        EXPECT_EQ(lu.ChooseSolveModeU(LuSlotEnteringColumn, c.count), c.mode) << c.n << " " << c.count;
        EXPECT_EQ(lu.ChooseSolveModeL(LuSlotRowOfInverse, c.count), c.mode) << c.n << " " << c.count;
    }
}

// Reset with an unchanged dimension keeps factor, weights and weight status; with another
// dimension it drops them. The values 7.0 and 2 are markers that differ from the 1.0 and 5 found
// after the drop.
TEST(LuOwnerTest, ResetAndCopyKeepOrDropTheFactor) {
    std::mt19937 rng(9);
    LuWorld world(40, RandomColumns(40, 40, 4, rng));
    Lu lu(&world.env, &world.matrix);
    lu.Reset(40);
    std::vector<int32_t> head = RandomHead(40, 40, 0.6, rng);
    FactorWithRepair(lu, head);
    lu.GetEdgeWeights()[3] = 7.0;
    lu.SetWeightStatus(2);
    lu.Reset(40);
    EXPECT_TRUE(lu.IsFactorValid());
    EXPECT_EQ(lu.GetEdgeWeights()[3], 7.0);
    EXPECT_EQ(lu.GetWeightStatus(), 2);

    // A copy of a valid factor solves like the original.
    Lu copy(&world.env, &world.matrix);
    // The target had no Reset of its own; CopyFrom brings the dimension along.
    copy.CopyFrom(lu);
    ASSERT_TRUE(copy.IsFactorValid());
    SparseVector<double> rhs(world.env, 40, PoolRows, true);
    SparseVector<double> a(world.env, 40, PoolRows, true);
    SparseVector<double> b(world.env, 40, PoolRows, true);
    rhs.Set(5, 1.0);
    rhs.Set(17, -2.0);
    lu.Ftran(rhs, a, LuSlotEnteringColumn, 1e-14, nullptr, false);
    copy.Ftran(rhs, b, LuSlotEnteringColumn, 1e-14, nullptr, false);
    // Compared exactly, without a tolerance: the copy must reproduce the same floating-point
    // results from the same right-hand side.
    EXPECT_EQ(ToDense(a, 40), ToDense(b, 40));

    // Of an invalid factor only the weights, growth and statistics come.
    lu.SetFactorValid(false);
    Lu other(&world.env, &world.matrix);
    other.CopyFrom(lu);
    EXPECT_FALSE(other.IsFactorValid());
    EXPECT_EQ(other.GetDimension(), 40);
    EXPECT_EQ(other.GetEdgeWeights()[3], 7.0);

    lu.Reset(20);
    EXPECT_FALSE(lu.IsFactorValid());
    EXPECT_EQ(lu.GetEdgeWeights()[3], 1.0);
    EXPECT_EQ(lu.GetWeightStatus(), 5);
}

// The update's status codes on one factor: sound, unstable (the pivot
// disagrees with alpha), singular (the entering column repeats a basic
// one), and the refactorisation due past the update limit.
TEST(LuOwnerTest, UpdateStatuses) {
    std::mt19937 rng(21);
    const int32_t n = 30;
    LuWorld world(n, RandomColumns(n, 2 * n, 3, rng));
    Lu lu(&world.env, &world.matrix);
    lu.Reset(n);
    SparseVector<double> column(world.env, n, PoolRows, true);
    SparseVector<double> result(world.env, n, PoolRows, true);
    SparseVector<double> spike(world.env, n, PoolRows, true);
    std::vector<int32_t> head;
    // Each call draws a different basis because the generator moves on. The lambda must return
    // void, as a failing ASSERT_TRUE expands to a plain return.
    const auto factor = [&] {
        head = RandomHead(n, 2 * n, 0.5, rng);
        FactorWithRepair(lu, head);
        ASSERT_TRUE(lu.IsFactorValid());
    };
    // Prepares the entering variable's spike; the largest entry's position.
    const auto enter = [&](int32_t v, double& alpha) {
        column.Clear();
        if (v < n) {
            // A slack's column is minus the unit vector of its row, matching the slack basis -I.
            column.Set(v, -1.0);
        } else {
            for (int64_t e = world.matrix.GetBegins()[v - n]; e < world.matrix.GetBegins()[v - n] + world.matrix.GetLengths()[v - n]; ++e)
                column.Set(world.matrix.GetIndices()[e], world.matrix.GetValues()[e]);
        }
        // The result serves to pick the pivot, while the spike is kept for Update. Both belong to
        // the current factor, so this has to run again after each basis change.
        lu.FtranForUpdate(column, result, spike, LuSlotEnteringColumn, 1e-12);
        // Stays -1 if the result has no nonzero entry, which callers catch with ASSERT_GE. On ties
        // the first entry wins.
        int32_t q = -1;
        alpha = 0.0;
        for (int32_t p = 0; p < result.Nnz(); ++p)
            if (std::fabs(result.Items()[p].value) > std::fabs(alpha)) {
                alpha = result.Items()[p].value;
                q = result.Items()[p].index;
            }
        return q;
    };
    // Searches down from the last of the 3n variables (89 for n = 30) for a nonempty column
    // outside the basis. The loop has no lower end: 30 basic variables cannot cover 60 columns,
    // but one of the remaining columns must have an entry.
    const auto nonbasic = [&] {
        for (int32_t v = 2 * n + n - 1;; --v) {
            bool basic = false;
            for (int32_t p = 0; p < n; ++p) basic = basic || lu.GetHeadEntry(p) == v;
            if (!basic && world.matrix.GetLengths()[v - n] > 0) return v;
        }
    };

    factor();
    double alpha = 0.0;
    int32_t v = nonbasic();
    int32_t q = enter(v, alpha);
    ASSERT_GE(q, 0);
    // A relative disagreement of 1e-5 between the given alpha and the pivot is enough for status
    // 5. The factor is then invalid and the spike emptied.
    EXPECT_EQ(lu.Update(q, v, alpha * (1.0 + 1e-5), spike, 1e-12), 5);
    EXPECT_FALSE(lu.IsFactorValid());
    EXPECT_EQ(spike.Nnz(), 0);

    factor();
    // The basic variable of position 0 entering again at another position.
    const int32_t repeated = lu.GetHeadEntry(0);
    // Called for the spike alone. Solving with the column already basic at position 0 gives the
    // unit vector of position 0, so its entry at position 1 is zero apart from rounding.
    enter(repeated, alpha);
    // The alpha of 1.0 disagrees with that zero pivot too, yet the singular status 1 is expected
    // rather than 5.
    EXPECT_EQ(lu.Update(1, repeated, 1.0, spike, 1e-12), 1);
    EXPECT_FALSE(lu.IsFactorValid());
    EXPECT_EQ(spike.Nnz(), 0);

    factor();
    lu.SetUpdateLimit(2);
    // With a limit of 2 the first three updates still return 0; the fourth and fifth return 4.
    // Status 4 does not reject the update: the count reaches 5 and the factor stays valid.
    const int32_t expected[] = {0, 0, 0, 4, 4};
    for (const int32_t status : expected) {
        v = nonbasic();
        q = enter(v, alpha);
        ASSERT_GE(q, 0);
        const int64_t nnzBefore = lu.GetBasisNnz();
        // Read before Update, which puts the entering variable at this position.
        const int32_t leaving = lu.GetHeadEntry(q);
        // A slack counts as one entry, so a column of three entries replacing a slack raises the
        // basis count by 2.
        const auto length = [&](int32_t var) { return var < n ? 1 : world.matrix.GetLengths()[var - n]; };
        EXPECT_EQ(lu.Update(q, v, alpha, spike, 1e-12), status);
        EXPECT_EQ(lu.GetBasisNnz(), nnzBefore + length(v) - length(leaving));
    }
    EXPECT_EQ(lu.GetUpdateCount(), 5);
    EXPECT_TRUE(lu.IsFactorValid());
}

}  // namespace
}  // namespace mipsolver::test
