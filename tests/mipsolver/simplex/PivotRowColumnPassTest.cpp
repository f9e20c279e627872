#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "LuTestSupport.h"
#include "SimplexTestSupport.h"
#include "matrix/Matrix.h"
#include "model/StatusKey.h"
#include "simplex/Simplex.h"
#include "solution/MipSolution.h"

namespace mipsolver {
namespace {

using test::PivotWorld;
using test::SimplexWorld;

// The column pass of the pivot row gives every value exactly as the sum
// 0 - rho_i1 a_i1j - rho_i2 a_i2j - ... over the column's stored entries, in
// increasing column order, whatever the column count modulo the columns it
// handles together and however unequal the column lengths; basic columns
// other than the leaving one are left out unless asked for.
TEST(PivotRowColumnPassTest, ValuesAreTheInOrderSumsToTheBit) {
    for (const int32_t n : {1, 2, 3, 5, 61, 62, 63, 64}) {
        for (const bool includeBasic : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "columns " << n << ", basic " << includeBasic);
            const int32_t m = 40;
            PivotWorld pw(m, n, 7u + static_cast<uint32_t>(n));
            SimplexWorld& w = *pw.w;
            int32_t leaving = 0;
            for (const int32_t v : pw.Head()) leaving = v >= m ? v : leaving;
            // Dense rho: the column pass.
            SparseVector<double> rho(w.world.env, m, PoolRows, true);
            std::vector<double> r(m, 0.0);
            std::uniform_real_distribution<double> value(-3.0, 3.0);
            for (int32_t i = 0; i < m; ++i) {
                r[i] = value(pw.rng) / 7.0;
                rho.AppendNew(i, r[i]);
            }
            SparseVector<double> alpha(w.world.env, n, PoolColumns, true);
            w.simplex->CalcPivotRow(w.world.matrix, w.rowMatrix, rho, alpha, leaving, 1e-12, includeBasic);
            const Matrix& a = w.world.matrix;
            const int8_t* kx = w.solution.GetKxConst();
            int32_t p = 0;
            for (int32_t j = 0; j < n; ++j) {
                if (!includeBasic && kx[j] == VnlStaBa && j != leaving - m) continue;
                double sum = 0.0;
                for (int64_t e = a.GetBegins()[j]; e < a.GetBegins()[j] + a.GetLengths()[j]; ++e)
                    sum -= r[a.GetIndices()[e]] * a.GetValues()[e];
                if (!(std::fabs(sum) > 1e-12)) continue;
                ASSERT_LT(p, alpha.Nnz()) << j;
                EXPECT_EQ(alpha.Items()[p].index, j);
                EXPECT_EQ(alpha.Items()[p].value, sum) << j;
                ++p;
            }
            EXPECT_EQ(p, alpha.Nnz());
        }
    }
}

}  // namespace
}  // namespace mipsolver
