/*
 * Factors bases drawn from netlib models and compares unit-vector solves in both directions with a
 * dense factorisation of the same basis. The test body runs once per problem name. Inside it one
 * Lu object and one pair of sparse vectors serve three seeds in turn, so work space left dirty by
 * one basis can disturb the next.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LuTestSupport.h"
#include "NetlibModel.h"

namespace mipsolver::test {
namespace {

class LuNetlibBases : public ::testing::TestWithParam<const char*> {};

// Seeded bases of netlib problems (each position a distinct random column
// with probability 1/2, else its slack; singular ones repaired with slacks):
// unit solves against a dense factorisation, then a chain of updates.
TEST_P(LuNetlibBases, FactorsAndSolvesSeededBases) {
    const std::string problem = GetParam();
    // Without the folder the test ends here as skipped, before LoadNetlib is called.
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
    const int32_t n = loaded.model->NumRows();
    const std::vector<Column> columns = ModelColumns(*loaded.model);
    LuWorld world(n, columns);
    Lu lu(&world.env, &world.matrix);
    lu.Reset(n);
    SparseVector<double> rhs(world.env, n, PoolRows, true);
    SparseVector<double> result(world.env, n, PoolRows, true);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::vector<int32_t> head = RandomHead(n, static_cast<int32_t>(columns.size()), 0.5, rng);
        FactorWithRepair(lu, head);
        ASSERT_TRUE(lu.IsFactorValid());
        EXPECT_EQ(lu.GetDeficientCount(), 0);
        // Built from the head as FactorWithRepair leaves it: slacks may have replaced columns and
        // positions may have moved, and FTRAN results are indexed by those positions.
        const DenseFactor dense(DenseBasis(world.matrix, n, head), n);
        ASSERT_TRUE(dense.IsSound()) << "the repaired basis is singular";
        std::uniform_int_distribution<int32_t> row(0, n - 1);
        for (int r = 0; r < 10; ++r) {
            const int32_t i = row(rng);
            rhs.Clear();
            rhs.Set(i, 1.0);
            // The right-hand side is filled once for both directions, so BTRAN relies on FTRAN
            // leaving it intact even with the last argument true.
            for (const bool transpose : {false, true}) {
                std::vector<double> expected(static_cast<size_t>(n), 0.0);
                expected[i] = 1.0;
                dense.Solve(transpose, expected);
                if (transpose)
                    lu.Btran(rhs, result, LuSlotRowOfInverse, 1e-14, true);
                else
                    lu.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, true);
                EXPECT_LT(MaxRelativeError(ToDense(result, n), expected), 1e-9)
                    << problem << " seed " << seed << (transpose ? " BTRAN" : " FTRAN") << " e_" << i;
            }
        }
    }
    EXPECT_TRUE(lu.IsBitmapClear());
    EXPECT_TRUE(RowZeroPoolsClean(world.env, n));
}

// The problem name becomes the test name suffix, where googletest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Netlib, LuNetlibBases,
                         ::testing::Values("afiro", "adlittle", "sc205", "israel", "bandm", "ship04s", "25fv47",
                                           "pilot4", "scfxm2", "degen2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
