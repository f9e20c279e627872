#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "LuTestSupport.h"

namespace mipsolver::test {
namespace {

struct UpdateCase {
    int32_t rows;
    int32_t maxPerColumn;
    uint32_t seed;
    int32_t mode;
};

class LuUpdateChain : public ::testing::TestWithParam<UpdateCase> {};

// The leaving position for an entering column whose FTRAN is result: a
// random one among the entries of at least half the largest magnitude, as a
// ratio test with threshold pivoting would leave (an update chain on tiny
// pivots loses accuracy by design, and a simplex refactorises then); -1 when
// no entry reaches 1e-6. candidates is work space.
int32_t chooseLeaving(const SparseVector<double>& result, std::mt19937& rng, std::vector<int32_t>& candidates) {
    double largest = 0.0;
    for (int32_t p = 0; p < result.Nnz(); ++p) largest = std::max(largest, std::fabs(result.Items()[p].value));
    if (largest < 1e-6) return -1;
    candidates.clear();
    for (int32_t p = 0; p < result.Nnz(); ++p)
        if (std::fabs(result.Items()[p].value) >= 0.5 * largest) candidates.push_back(result.Items()[p].index);
    return candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
}

// Brings random nonbasic variables (structural columns and slacks) into the
// basis through the Forrest-Tomlin update,
// then compares solves with the updated factor against a dense factorisation
// of the basis the updates produced.
TEST_P(LuUpdateChain, SolvesMatchTheNewBasisAfterTwoHundredReplacements) {
    const UpdateCase c = GetParam();
    std::mt19937 rng(c.seed);
    const int32_t n = c.rows;
    const int32_t columns = 2 * n;
    LuWorld world(n, RandomColumns(n, columns, c.maxPerColumn, rng));
    Lu lu(&world.env, &world.matrix);
    lu.Reset(n);
    std::vector<int32_t> head = RandomHead(n, columns, 0.5, rng);
    FactorWithRepair(lu, head);
    ASSERT_TRUE(lu.IsFactorValid());
    lu.ForceSolveMode(c.mode);

    std::vector<bool> basic(static_cast<size_t>(n + columns), false);
    for (int32_t v : head) basic[v] = true;
    std::uniform_int_distribution<int32_t> position(0, n - 1);
    std::uniform_int_distribution<int32_t> variable(0, n + columns - 1);

    SparseVector<double> column(world.env, n, PoolRows, true);
    SparseVector<double> result(world.env, n, PoolRows, true);
    SparseVector<double> spike(world.env, n, PoolRows, true);
    std::vector<int32_t> candidates;
    int32_t updates = 0;
    for (int32_t attempt = 0; updates < 200; ++attempt) {
        ASSERT_LT(attempt, 20000) << "too few usable pivots";
        const int32_t entering = variable(rng);
        if (basic[entering]) continue;
        LoadVariable(world.matrix, n, entering, column);
        lu.FtranForUpdate(column, result, spike, LuSlotEnteringColumn, 1e-12);
        const int32_t q = chooseLeaving(result, rng, candidates);
        if (q < 0) continue;
        const double alpha = result.FindValue(q);
        const int32_t leaving = lu.GetHeadEntry(q);
        ASSERT_EQ(lu.Update(q, entering, alpha, spike, 1e-12), 0) << "update " << updates;
        ASSERT_EQ(spike.Nnz(), 0);
        ASSERT_EQ(lu.GetHeadEntry(q), entering);
        basic[leaving] = false;
        basic[entering] = true;
        ++updates;
    }
    EXPECT_EQ(lu.GetUpdateCount(), 200);

    const std::vector<int32_t> newHead(lu.GetHead(), lu.GetHead() + n);
    const DenseFactor dense(DenseBasis(world.matrix, n, newHead), n);
    ASSERT_TRUE(dense.IsSound());
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    SparseVector<double> rhs(world.env, n, PoolRows, true);
    for (int r = 0; r < 8; ++r) {
        std::vector<double> d(static_cast<size_t>(n), 0.0);
        rhs.Clear();
        const int32_t entries = r < 4 ? 1 : (r < 7 ? 10 : n);
        for (int32_t k = 0; k < entries; ++k) {
            const int32_t i = entries == n ? k : position(rng);
            if (d[i] != 0.0) continue;
            d[i] = value(rng);
            rhs.Set(i, d[i]);
        }
        for (const bool transpose : {false, true}) {
            std::vector<double> expected = d;
            dense.Solve(transpose, expected);
            if (transpose)
                lu.Btran(rhs, result, LuSlotRowOfInverse, 1e-14, true);
            else
                lu.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, true);
            EXPECT_LT(MaxRelativeError(ToDense(result, n), expected), 1e-9)
                << (transpose ? "BTRAN" : "FTRAN") << " with " << entries << " entries";
        }
    }
    EXPECT_TRUE(lu.IsBitmapClear());
    EXPECT_TRUE(RowZeroPoolsClean(world.env, n));

    // A refactorisation of the updated head agrees with the updated factor.
    std::vector<int32_t> again = newHead;
    ASSERT_EQ(lu.Factor(again.data(), false), 0);
    EXPECT_EQ(lu.GetUpdateCount(), 0);
}

std::string updateCaseName(const ::testing::TestParamInfo<UpdateCase>& info) {
    static const char* kModes[] = {"Dfs", "Sort", "SemiSparse", "Dense"};
    return "n" + std::to_string(info.param.rows) + "_s" + std::to_string(info.param.seed) + "_" +
           (info.param.mode < 0 ? "Chosen" : kModes[info.param.mode]);
}

const UpdateCase kUpdateCases[] = {
    {60, 3, 11, -1},          {300, 4, 12, -1},          {300, 4, 12, LuModeDfs},
    {300, 4, 12, LuModeSemiSparse}, {300, 4, 12, LuModeDense}, {1000, 5, 13, -1},
};

INSTANTIATE_TEST_SUITE_P(RandomBases, LuUpdateChain, ::testing::ValuesIn(kUpdateCases), updateCaseName);

// One simplex-like stretch of the factor's life: factorise a head, bring 120
// random nonbasic variables in through updates (leaving positions with large
// pivots), then refactorise the head the updates produced. The test's own
// arrays are taken before, so that the cycle itself needs no memory of its own.
struct FactorCycle {
    FactorCycle(Env& env, const Matrix& matrix, int32_t n, int32_t columns)
        : matrix(matrix), n(n), columns(columns), column(env, n, PoolRows, true), result(env, n, PoolRows, true),
          spike(env, n, PoolRows, true), basic(static_cast<size_t>(n + columns)) {
        candidates.reserve(static_cast<size_t>(n));
    }

    // The number of updates made; -1 when an update or a factorisation failed.
    int32_t Run(Lu& lu, std::vector<int32_t>& head, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> variable(0, n + columns - 1);
        FactorWithRepair(lu, head);
        if (!lu.IsFactorValid()) return -1;
        std::fill(basic.begin(), basic.end(), false);
        for (int32_t i = 0; i < n; ++i) basic[lu.GetHeadEntry(i)] = true;
        int32_t updates = 0;
        for (int32_t attempt = 0; updates < 120 && attempt < 20000; ++attempt) {
            const int32_t entering = variable(rng);
            if (basic[entering]) continue;
            LoadVariable(matrix, n, entering, column);
            lu.FtranForUpdate(column, result, spike, LuSlotEnteringColumn, 1e-12);
            const int32_t q = chooseLeaving(result, rng, candidates);
            if (q < 0) continue;
            const int32_t leaving = lu.GetHeadEntry(q);
            if (lu.Update(q, entering, result.FindValue(q), spike, 1e-12) != 0) return -1;
            basic[leaving] = false;
            basic[entering] = true;
            ++updates;
        }
        std::copy(lu.GetHead(), lu.GetHead() + n, head.begin());
        FactorWithRepair(lu, head);
        return lu.IsFactorValid() ? updates : -1;
    }

    const Matrix& matrix;
    int32_t n, columns;
    SparseVector<double> column, result, spike;
    std::vector<bool> basic;
    std::vector<int32_t> candidates;
};

// Once a factor of one dimension has been through a cycle of factorisation,
// updates and refactorisation, the same cycle again allocates nothing: no
// request reaches the C heap behind the memory manager, nor the global
// operator new. The stores, the L row copy and the elimination's heaps keep
// what they took.
TEST(LuUpdateAllocation, AWarmCycleOfUpdatesAndRefactorisationsAllocatesNothing) {
    for (const int32_t mode : {-1, static_cast<int32_t>(LuModeDense)}) {
        SCOPED_TRACE(mode);
        std::mt19937 rng(31);
        const int32_t n = 300;
        const int32_t columns = 2 * n;
        const std::vector<Column> data = RandomColumns(n, columns, 4, rng);
        const std::vector<int32_t> start = RandomHead(n, columns, 0.7, rng);
        RootEnv root;
        Env env(&root, CountingHeap::Heap());
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(n, columns, n + columns);
        Matrix matrix(&env, MemModuleMatrix);
        AppendColumns(matrix, n, data);
        Lu lu(&env, &matrix);
        lu.Reset(n);
        lu.ForceSolveMode(mode);
        FactorCycle cycle(env, matrix, n, columns);
        std::vector<int32_t> head = start;
        ASSERT_EQ(cycle.Run(lu, head, 7), 120);
        const std::vector<int32_t> warmHead = head;

        head = start;
        const uint64_t before = CountingHeap::Allocations();
        FailNewAfter(0);
        const int32_t updates = cycle.Run(lu, head, 7);
        DisarmNewFailure();
        EXPECT_FALSE(NewFailed());
        EXPECT_EQ(updates, 120);
        EXPECT_EQ(CountingHeap::Allocations(), before);
        // The same work: the kept capacities change no result.
        EXPECT_EQ(head, warmHead);
    }
}

}  // namespace
}  // namespace mipsolver::test
