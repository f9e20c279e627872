/*
 * Compares FTRAN and BTRAN on random bases with dense solves, once for each combination of basis
 * and solve mode. A single seeded generator supplies the matrix, the head and then the right-hand
 * sides, so changing the order of the draws changes the data of a case. The sparse vectors are
 * reused throughout, and the work space is checked after the last solve.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LuTestSupport.h"

namespace mipsolver::test {
namespace {

// The share is the probability that a position takes a matrix column instead of its slack.
struct SolveCase {
    int32_t rows;
    int32_t maxPerColumn;
    double structuralShare;
    uint32_t seed;
};

class LuSolveForms : public ::testing::TestWithParam<std::tuple<SolveCase, int32_t>> {};

// Builds names such as n200_k8_s4_Chosen. The structural share is left out, so two cases must
// differ in rows, column bound or seed to keep their names unique.
std::string caseName(const ::testing::TestParamInfo<LuSolveForms::ParamType>& info) {
    const SolveCase& c = std::get<0>(info.param);
    // Indexed by the mode value, so the order has to follow the LuMode constants; -1 is handled
    // apart.
    static const char* kModes[] = {"Dfs", "Sort", "SemiSparse", "Dense"};
    const int32_t mode = std::get<1>(info.param);
    return "n" + std::to_string(c.rows) + "_k" + std::to_string(c.maxPerColumn) + "_s" + std::to_string(c.seed) +
           "_" + (mode < 0 ? "Chosen" : kModes[mode]);
}

// Right-hand sides: unit vectors, a few random sparse ones and a dense one.
std::vector<std::vector<std::pair<int32_t, double>>> rightHandSides(int32_t n, std::mt19937& rng) {
    std::vector<std::vector<std::pair<int32_t, double>>> result;
    std::uniform_int_distribution<int32_t> index(0, n - 1);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int r = 0; r < 6; ++r) result.push_back({{index(rng), 1.0}});
    for (int r = 0; r < 4; ++r) {
        std::vector<std::pair<int32_t, double>> v;
        std::vector<bool> used(static_cast<size_t>(n));
        // The four vectors make 1, 6, 11 and 16 draws. Repeated indices are skipped, so a vector
        // can end up shorter, but it holds each index at most once.
        for (int k = 0; k < 1 + r * 5; ++k) {
            const int32_t i = index(rng);
            if (used[i]) continue;
            used[i] = true;
            v.emplace_back(i, value(rng));
        }
        result.push_back(v);
    }
    std::vector<std::pair<int32_t, double>> dense;
    for (int32_t i = 0; i < n; ++i) dense.emplace_back(i, value(rng));
    result.push_back(dense);
    return result;
}

TEST_P(LuSolveForms, FtranAndBtranMatchDenseSolves) {
    const SolveCase c = std::get<0>(GetParam());
    const int32_t mode = std::get<1>(GetParam());
    std::mt19937 rng(c.seed);
    const int32_t columns = c.rows;
    LuWorld world(c.rows, RandomColumns(c.rows, columns, c.maxPerColumn, rng));
    Lu lu(&world.env, &world.matrix);
    lu.Reset(c.rows);
    std::vector<int32_t> head = RandomHead(c.rows, columns, c.structuralShare, rng);
    FactorWithRepair(lu, head);
    ASSERT_TRUE(lu.IsFactorValid());
    // With -1 the choice is left to Lu, which is the case named Chosen.
    lu.ForceSolveMode(mode);
    const DenseFactor basis(DenseBasis(world.matrix, c.rows, head), c.rows);
    ASSERT_TRUE(basis.IsSound());

    SparseVector<double> rhs(world.env, c.rows, PoolRows, true);
    SparseVector<double> result(world.env, c.rows, PoolRows, true);
    // Eleven right-hand sides, each solved in two directions with both swap settings, give 44
    // solves on one factor.
    for (const auto& items : rightHandSides(c.rows, rng)) {
        std::vector<double> dense(static_cast<size_t>(c.rows), 0.0);
        rhs.Clear();
        for (const auto& [i, v] : items) {
            rhs.Set(i, v);
            dense[i] = v;
        }
        for (const bool transpose : {false, true}) {
            // The right-hand side is not refilled between the four solves, so a solve that altered
            // it, with or without swap, would spoil the following comparisons.
            for (const bool swap : {false, true}) {
                // Copied afresh each time because the dense solve overwrites its argument with the
                // solution.
                std::vector<double> expected = dense;
                basis.Solve(transpose, expected);
                if (transpose)
                    lu.Btran(rhs, result, LuSlotRowOfInverse, 1e-14, swap);
                else
                    lu.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, swap);
                EXPECT_LT(MaxRelativeError(ToDense(result, c.rows), expected), 1e-10)
                    << (transpose ? "BTRAN" : "FTRAN") << " with " << items.size() << " entries";
                // The position map of the result stays valid.
                for (int32_t p = 0; p < result.Nnz(); ++p)
                    ASSERT_EQ(result.PositionOf(result.Items()[p].index), p);
            }
        }
    }
    // Checked once at the end, so marks or nonzeros left behind by one of the solves show up here,
    // even if the results agreed.
    EXPECT_TRUE(lu.IsBitmapClear());
    EXPECT_TRUE(RowZeroPoolsClean(world.env, c.rows));
}

const SolveCase kSolveCases[] = {
    {50, 3, 0.5, 1},   {50, 6, 0.9, 2},    {200, 4, 0.5, 3},   {200, 8, 0.7, 4},
    {700, 4, 0.5, 5},  {700, 5, 0.95, 6},  {2000, 4, 0.5, 7},  {2000, 3, 0.8, 8},
};

// Eight bases times four modes make 32 tests. Forcing a mode exercises it also where Lu would have
// chosen another for that density.
INSTANTIATE_TEST_SUITE_P(RandomBases, LuSolveForms,
                         ::testing::Combine(::testing::ValuesIn(kSolveCases),
                                            ::testing::Values(-1, LuModeDfs, LuModeSemiSparse, LuModeDense)),
                         caseName);

}  // namespace
}  // namespace mipsolver::test
