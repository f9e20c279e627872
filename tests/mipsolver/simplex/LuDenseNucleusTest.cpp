// The dense finish of the nucleus against the sparse elimination to the end:
// the same solves on random bases, and the same repair of singular bases; and
// the dense U stage reading the nucleus's block against the same stage
// reading the line stores, along chains of updates.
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

// The entries of a solve in the order the solve gave them.
std::vector<std::pair<int32_t, double>> items(const SparseVector<double>& v) {
    std::vector<std::pair<int32_t, double>> out;
    for (int32_t p = 0; p < v.Nnz(); ++p) out.emplace_back(v.Items()[p].index, v.Items()[p].value);
    return out;
}

struct UpdateChainCase {
    int32_t rows;
    int32_t maxPerColumn;
    uint32_t seed;
    double randomLeaving;  // the share of updates that leave at a random usable position
    double pairShare;      // the share of entering columns made of two basic nucleus columns
};

// Columns u + 0.5 v of two variables basic in the nucleus of the factored
// head, u pivoted before v and v before the last position: entering one in
// place of u, the spike ends inside the nucleus, so that the rotation puts
// the leaving column among the nucleus's columns.
std::vector<Column> pairColumns(const std::vector<Column>& columns, const Lu& lu, int32_t n, int32_t count,
                                std::mt19937& rng) {
    const int32_t first = n - lu.GetDenseNucleusSize();
    std::vector<Column> out;
    if (n - 1 - first < 2) return out;
    std::uniform_int_distribution<int32_t> position(first, n - 2);
    const auto columnOf = [&](int32_t v) { return v < n ? Column{{v, -1.0}} : columns[v - n]; };
    for (int32_t k = 0; k < count; ++k) {
        int32_t t = position(rng), m = position(rng);
        if (t == m) continue;
        if (t > m) std::swap(t, m);
        std::vector<double> dense(static_cast<size_t>(n), 0.0);
        for (const auto& [i, x] : columnOf(lu.GetHeadEntry(t))) dense[i] += x;
        for (const auto& [i, x] : columnOf(lu.GetHeadEntry(m))) dense[i] += 0.5 * x;
        Column c;
        for (int32_t i = 0; i < n; ++i)
            if (dense[i] != 0.0) c.emplace_back(i, dense[i]);
        out.push_back(c);
    }
    return out;
}

// A factor fresh from its factorisation reads U's dense nucleus from the
// block; a copy of it reads the line stores. With every stage dense, both
// give the same forward and transposed solves and spikes to the last bit and
// in the same order, along chains of updates that leave positions before, inside and
// after the nucleus, and again after both refactorise.
TEST(LuDenseNucleusTest, BlockGivesTheLineStoresSolvesAlongUpdateChains) {
    const UpdateChainCase cases[] = {
        {60, 12, 41, 0.0, 0.0},  {60, 12, 42, 0.7, 0.0},  {60, 12, 46, 0.0, 0.6},  {250, 20, 43, 0.5, 0.3},
        {600, 30, 44, 0.3, 0.5}, {600, 6, 45, 0.5, 0.3},
    };
    for (const UpdateChainCase& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.rows) + ", seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const int32_t n = c.rows;
        std::vector<Column> all = RandomColumns(n, 2 * n, c.maxPerColumn, rng);
        std::vector<int32_t> head = RandomHead(n, 2 * n, 0.8, rng);
        {
            // The same head factorises the same way with the pair columns
            // added, which only enter later.
            LuWorld probeWorld(n, all);
            Lu probe(&probeWorld.env, &probeWorld.matrix);
            probe.Reset(n);
            probe.SetDenseThreshold(0.0);
            FactorWithRepair(probe, head);
            // Factorised again from the sound head as the world below does.
            std::vector<int32_t> given = head;
            ASSERT_EQ(probe.Factor(given.data(), false), 0);
            if (c.pairShare > 0.0) {
                const std::vector<Column> pairs = pairColumns(all, probe, n, 200, rng);
                all.insert(all.end(), pairs.begin(), pairs.end());
            }
        }
        const int32_t columns = static_cast<int32_t>(all.size());
        const int32_t firstPair = 3 * n;
        LuWorld world(n, all);
        Lu block(&world.env, &world.matrix);
        Lu lines(&world.env, &world.matrix);
        block.Reset(n);
        block.SetDenseThreshold(0.0);
        // Every nucleus keeps its block, however small.
        block.SetDenseBlockMinimum(1);
        ASSERT_EQ(block.Factor(head.data(), false), 0);
        std::vector<bool> basic(static_cast<size_t>(n + columns), false);
        for (int32_t v : head) basic[v] = true;
        std::uniform_int_distribution<int32_t> variable(0, 3 * n - 1);
        std::uniform_int_distribution<int32_t> pairVariable(firstPair, n + columns - 1);
        std::uniform_int_distribution<int32_t> position(0, n - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        SparseVector<double> column(world.env, n, PoolRows, true);
        SparseVector<double> rhs(world.env, n, PoolRows, true);
        SparseVector<double> a(world.env, n, PoolRows, true);
        SparseVector<double> b(world.env, n, PoolRows, true);
        SparseVector<double> spikeA(world.env, n, PoolRows, true);
        SparseVector<double> spikeB(world.env, n, PoolRows, true);
        int32_t compared = 0;
        // In the dense forms and the bitmap forms, which hand the nucleus's
        // positions to the block as well.
        const auto compareSolves = [&](int32_t updates) {
            for (const int32_t mode : {LuModeDense, LuModeSemiSparse}) {
                block.ForceSolveMode(mode);
                lines.ForceSolveMode(mode);
                for (const int32_t entries : {1, 3, n / 10, n}) {
                    rhs.Clear();
                    for (int32_t k = 0; k < entries; ++k) {
                        const int32_t i = entries == n ? k : position(rng);
                        if (rhs.FindValue(i) == 0.0) rhs.Set(i, value(rng));
                    }
                    const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(entries) +
                                             " entries after " + std::to_string(updates) + " updates";
                    block.Ftran(rhs, a, LuSlotPrimalRefine, 1e-14, nullptr, false);
                    lines.Ftran(rhs, b, LuSlotPrimalRefine, 1e-14, nullptr, false);
                    EXPECT_EQ(items(a), items(b)) << "forward, " << what;
                    block.Btran(rhs, a, LuSlotRowOfInverse, 1e-14, false);
                    lines.Btran(rhs, b, LuSlotRowOfInverse, 1e-14, false);
                    EXPECT_EQ(items(a), items(b)) << "transposed, " << what;
                    ++compared;
                }
            }
            block.ForceSolveMode(LuModeDense);
            lines.ForceSolveMode(LuModeDense);
        };
        for (int32_t round = 0; round < 2; ++round) {
            ASSERT_GT(block.GetDenseNucleusSize(), 0) << "no nucleus left to go dense";
            lines.CopyFrom(block);
            block.ForceSolveMode(LuModeDense);
            lines.ForceSolveMode(LuModeDense);
            compareSolves(0);
            int32_t updates = 0;
            for (int32_t attempt = 0; updates < 80; ++attempt) {
                ASSERT_LT(attempt, 20000) << "too few usable pivots";
                const bool pair = columns + n > firstPair && unit(rng) < c.pairShare;
                const int32_t entering = pair ? pairVariable(rng) : variable(rng);
                if (basic[entering]) continue;
                LoadVariable(world.matrix, n, entering, column);
                block.FtranForUpdate(column, a, spikeA, LuSlotEnteringColumn, 1e-12);
                lines.FtranForUpdate(column, b, spikeB, LuSlotEnteringColumn, 1e-12);
                ASSERT_EQ(items(a), items(b)) << "entering column after " << updates << " updates";
                ASSERT_EQ(items(spikeA), items(spikeB)) << "spike after " << updates << " updates";
                double largest = 0.0;
                int32_t q = -1;
                for (int32_t p = 0; p < a.Nnz(); ++p) {
                    if (std::fabs(a.Items()[p].value) > largest) {
                        largest = std::fabs(a.Items()[p].value);
                        q = a.Items()[p].index;
                    }
                }
                if (a.Nnz() > 0 && unit(rng) < c.randomLeaving) {
                    // Any position whose pivot is not too small.
                    const int32_t p = std::uniform_int_distribution<int32_t>(0, a.Nnz() - 1)(rng);
                    if (std::fabs(a.Items()[p].value) >= 0.1 * largest) q = a.Items()[p].index;
                }
                if (largest < 1e-3) {
                    spikeA.Clear();
                    spikeB.Clear();
                    continue;
                }
                const double alpha = a.FindValue(q);
                const int32_t leaving = block.GetHeadEntry(q);
                const int32_t status = block.Update(q, entering, alpha, spikeA, 1e-12);
                ASSERT_EQ(lines.Update(q, entering, alpha, spikeB, 1e-12), status);
                if (status != 0) break;
                basic[leaving] = false;
                basic[entering] = true;
                ++updates;
                compareSolves(updates);
            }
            std::vector<int32_t> again(block.GetHead(), block.GetHead() + n);
            block.ForceSolveMode(-1);
            FactorWithRepair(block, again);
            std::fill(basic.begin(), basic.end(), false);
            for (int32_t v : again) basic[v] = true;
        }
        EXPECT_GT(compared, 100);
        EXPECT_TRUE(block.IsBitmapClear());
        EXPECT_TRUE(RowZeroPoolsClean(world.env, n));
    }
}

}  // namespace
}  // namespace mipsolver::test
