// The dense finish of the nucleus against the sparse elimination to the end:
// the same solves on random bases, and the same repair of singular bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "LuTestSupport.h"

namespace mipsolver::test {
namespace {

// A factor that eliminates its nucleus sparsely to the end, and one that
// turns dense as soon as a nucleus is left.
struct FactorPair {
    FactorPair(LuWorld& world, int32_t n) : sparse(&world.env, &world.matrix), dense(&world.env, &world.matrix) {
        sparse.Reset(n);
        dense.Reset(n);
        sparse.SetDenseThreshold(Lu::kDenseNever);
        dense.SetDenseThreshold(0.0);
    }
    Lu sparse;
    Lu dense;
};

// B x = a for a right-hand side given by row, the result keyed by variable
// (the two factors place the variables at different positions).
std::vector<double> ftranByVariable(Lu& lu, Env& env, int32_t n, int32_t variables, const std::vector<double>& a) {
    SparseVector<double> rhs(env, n, PoolRows, true);
    SparseVector<double> result(env, n, PoolRows, true);
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != 0.0) rhs.Set(i, a[i]);
    lu.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
    std::vector<double> x(static_cast<size_t>(variables), 0.0);
    const std::vector<double> byPosition = ToDense(result, n);
    for (int32_t p = 0; p < n; ++p) x[lu.GetHeadEntry(p)] = byPosition[p];
    return x;
}

// B^T y = c_B for costs given by variable; y is keyed by row.
std::vector<double> btranOfCosts(Lu& lu, Env& env, int32_t n, const std::vector<double>& cost) {
    SparseVector<double> rhs(env, n, PoolRows, true);
    SparseVector<double> result(env, n, PoolRows, true);
    for (int32_t p = 0; p < n; ++p)
        if (cost[lu.GetHeadEntry(p)] != 0.0) rhs.Set(p, cost[lu.GetHeadEntry(p)]);
    lu.Btran(rhs, result, LuSlotRowOfInverse, 1e-14, false);
    return ToDense(result, n);
}

// Both factors of the head solve alike: forward solves of unit vectors and
// of a few basis columns, backward solves of random costs.
void expectSameSolves(FactorPair& pair, LuWorld& world, int32_t n, int32_t columns, std::mt19937& rng) {
    const int32_t variables = n + columns;
    std::uniform_int_distribution<int32_t> row(0, n - 1);
    std::uniform_real_distribution<double> cost(-3.0, 3.0);
    for (int k = 0; k < 6; ++k) {
        std::vector<double> a(static_cast<size_t>(n), 0.0);
        if (k % 2 == 0) {
            a[row(rng)] = 1.0;
        } else {
            // A basis column: its solve is a unit vector keyed by the variable.
            const int32_t v = pair.sparse.GetHeadEntry(row(rng));
            if (v < n) {
                a[v] = -1.0;
            } else {
                const Matrix& m = world.matrix;
                for (int64_t e = m.GetBegins()[v - n]; e < m.GetBegins()[v - n] + m.GetLengths()[v - n]; ++e)
                    a[m.GetIndices()[e]] += m.GetValues()[e];
            }
        }
        const std::vector<double> expected = ftranByVariable(pair.sparse, world.env, n, variables, a);
        EXPECT_LT(MaxRelativeError(ftranByVariable(pair.dense, world.env, n, variables, a), expected), 1e-9)
            << "FTRAN " << k;
        std::vector<double> c(static_cast<size_t>(variables), 0.0);
        for (double& x : c) x = cost(rng);
        EXPECT_LT(MaxRelativeError(btranOfCosts(pair.dense, world.env, n, c), btranOfCosts(pair.sparse, world.env, n, c)),
                  1e-9)
            << "BTRAN " << k;
    }
    EXPECT_TRUE(pair.dense.IsBitmapClear());
    EXPECT_TRUE(RowZeroPoolsClean(world.env, n));
}

struct DensityCase {
    int32_t rows;
    double density;   // the share of a column's rows it holds, on average
    double structural;  // the share of basis positions holding a column
};

// Random bases of 50 to 3,000 rows, 0.1% to 50% dense: the dense factor
// gives the sparse factor's solves to 1e-9, and both are sound.
TEST(LuDenseNucleusTest, GivesTheSparseSolvesOnRandomBases) {
    const DensityCase cases[] = {
        {50, 0.5, 0.9}, {50, 0.05, 0.9}, {200, 0.1, 0.8}, {300, 0.02, 0.9},
        {1000, 0.005, 0.8}, {1000, 0.003, 0.95}, {3000, 0.001, 0.95},
    };
    for (const DensityCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, density " + std::to_string(c.density));
        std::mt19937 rng(static_cast<uint32_t>(c.rows) * 31 + 7);
        const int32_t columns = c.rows;
        const int32_t perColumn = std::max(2, static_cast<int32_t>(std::lround(2.0 * c.density * c.rows)));
        LuWorld world(c.rows, RandomColumns(c.rows, columns, perColumn, rng));
        FactorPair pair(world, c.rows);
        std::vector<int32_t> head = RandomHead(c.rows, columns, c.structural, rng);
        FactorWithRepair(pair.sparse, head);
        ASSERT_TRUE(pair.sparse.IsFactorValid());
        EXPECT_EQ(pair.sparse.GetDenseNucleusSize(), 0);
        std::vector<int32_t> same = head;
        ASSERT_EQ(pair.dense.Factor(same.data(), false), 0);
        EXPECT_GT(pair.dense.GetDenseNucleusSize(), 0) << "no nucleus left to go dense";
        expectSameSolves(pair, world, c.rows, columns, rng);
        // Not just alike: right, as LAPACK solves the basis.
        if (c.rows <= 300) {
            const DenseFactor reference(DenseBasis(world.matrix, c.rows, same), c.rows);
            ASSERT_TRUE(reference.IsSound());
            std::vector<double> e(static_cast<size_t>(c.rows), 0.0);
            e[0] = 1.0;
            SparseVector<double> rhs(world.env, c.rows, PoolRows, true);
            SparseVector<double> result(world.env, c.rows, PoolRows, true);
            rhs.Set(0, 1.0);
            pair.dense.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
            reference.Solve(false, e);
            EXPECT_LT(MaxRelativeError(ToDense(result, c.rows), e), 1e-9);
        }
    }
}

// A dense nucleus of 12 rows with dependent columns: the dense factor finds
// as many deficient pairs as the sparse one, and the repaired basis solves
// as LAPACK does. A nearly twin column is no deficiency for either.
TEST(LuDenseNucleusTest, RepairsSingularBasesAsTheSparseEliminationDoes) {
    constexpr int32_t n = 12;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(0.5, 4.0);
    std::vector<Column> columns(n);
    for (Column& c : columns)
        for (int32_t i = 0; i < n; ++i) c.emplace_back(i, std::round(value(rng) * 4.0) / 4.0);
    const auto nearly = [&](int32_t a, double eps) {
        Column c = columns[a];
        c[3].second += eps;
        return c;
    };
    // Entries only in rows 0 and 1: three such columns have rank two.
    const Column top1 = {{0, 1.0}, {1, 2.0}};
    const Column top2 = {{0, 3.0}, {1, -1.0}};
    const Column top3 = {{0, -2.0}, {1, 0.5}};
    struct Case {
        const char* name;
        std::vector<Column> extra;  // columns n, n + 1, ... replacing positions 0, 1, ...
        int32_t deficient;
    };
    const Case cases[] = {
        {"twin column", {columns[5]}, 1},
        {"two twin columns", {columns[5], columns[9]}, 2},
        {"three columns in two rows", {top1, top2, top3}, 1},
        {"nearly a twin column", {nearly(5, 1e-6)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Column> all = columns;
        all.insert(all.end(), c.extra.begin(), c.extra.end());
        LuWorld world(n, all);
        FactorPair pair(world, n);
        std::vector<int32_t> head(n);
        for (int32_t p = 0; p < n; ++p) head[p] = n + p;
        for (size_t k = 0; k < c.extra.size(); ++k) head[k] = n + n + static_cast<int32_t>(k);
        for (Lu* lu : {&pair.sparse, &pair.dense}) {
            SCOPED_TRACE(lu == &pair.dense ? "dense" : "sparse");
            std::vector<int32_t> given = head;
            const int32_t status = lu->Factor(given.data(), false);
            EXPECT_EQ(status, c.deficient > 0 ? 1 : 0);
            EXPECT_EQ(lu->GetDeficientCount(), c.deficient);
            given = head;
            FactorWithRepair(*lu, given);
            ASSERT_TRUE(lu->IsFactorValid());
            const DenseFactor reference(DenseBasis(world.matrix, n, given), n);
            ASSERT_TRUE(reference.IsSound());
            for (int32_t i = 0; i < n; ++i) {
                SparseVector<double> rhs(world.env, n, PoolRows, true);
                SparseVector<double> result(world.env, n, PoolRows, true);
                rhs.Set(i, 1.0);
                std::vector<double> expected(static_cast<size_t>(n), 0.0);
                expected[i] = 1.0;
                lu->Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
                reference.Solve(false, expected);
                EXPECT_LT(MaxRelativeError(ToDense(result, n), expected), 1e-7) << "FTRAN e_" << i;
            }
        }
        EXPECT_GT(pair.dense.GetDenseNucleusSize(), 0);
    }
}

}  // namespace
}  // namespace mipsolver::test
