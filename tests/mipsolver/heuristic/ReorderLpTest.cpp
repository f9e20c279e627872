// LP reordering on solved node LPs: the identity order changes nothing but
// the order of the basis head, a random permutation followed by its inverse
// gives the same LP, solution and basis head back, and the basis-room limits
// and keepMatrices do what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "HeuristicWorld.h"
#include "NetlibModel.h"
#include "heuristic/ReorderLp.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// A copy of a worker's node LP that reordering may change.
struct LpCopy {
    // The members are values, not references, so several copies can be built from one solved
    // worker and reordered separately while the worker still supplies the starting state for the
    // next.
    explicit LpCopy(TreeWorker& w)
        : rows(w.GetLpRowBounds()), cols(w.GetLpColBounds()), byRow(w.GetLpRowMatrix()), byCol(w.GetLpColMatrix()),
          solution(w.GetLpSolution()) {
        byRow.SyncCacheSize();
        byCol.SyncCacheSize();
    }
    RowColData rows, cols;
    Matrix byRow, byCol;
    MipSolution solution;
};

// Empty order vectors stand for the identity, and rows and columns can be ordered independently.
// basisRows and basisCols limit how many leading rows and columns have basis room; passing the
// full counts leaves nothing out.
void Reorder(Env& env, LpCopy& lp, const std::vector<int32_t>& rowOrder, const std::vector<int32_t>& colOrder,
             int32_t basisRows, int32_t basisCols, bool keep = false) {
    ReorderLp(env, rowOrder, colOrder, lp.rows.GetCount(), lp.cols.GetCount(), basisRows, basisCols, lp.rows,
              lp.cols, lp.byRow, lp.byCol, lp.solution, keep);
}

// Entries of every major vector, sorted.
std::vector<std::set<std::pair<int32_t, double>>> Entries(const Matrix& a) {
    // Sets make the comparison blind to the order in which a vector stores its entries, which a
    // reordering may change. Two entries with the same index and value would collapse into one.
    std::vector<std::set<std::pair<int32_t, double>>> out(static_cast<size_t>(a.GetNumVectors()));
    // Each vector is read from its begin for its own length, not up to the next begin, so gaps
    // between vectors do not matter.
    for (int32_t k = 0; k < a.GetNumVectors(); ++k)
        for (int64_t e = a.GetBegins()[k]; e < a.GetBegins()[k] + a.GetLengths()[k]; ++e)
            out[static_cast<size_t>(k)].insert({a.GetIndices()[e], a.GetValues()[e]});
    return out;
}

// The ASSERT returns from this helper only, which keeps the loop from indexing past the shorter
// array; the calling test goes on. Values are compared exactly because reordering only moves them
// and does no arithmetic.
void ExpectSameData(const RowColData& a, const RowColData& b, const char* what) {
    ASSERT_EQ(a.GetCount(), b.GetCount()) << what;
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        EXPECT_EQ(a.GetTypes()[i], b.GetTypes()[i]) << what << " " << i;
        EXPECT_EQ(a.GetBoundKeys()[i], b.GetBoundKeys()[i]) << what << " " << i;
        EXPECT_EQ(a.GetLowerBounds()[i], b.GetLowerBounds()[i]) << what << " " << i;
        EXPECT_EQ(a.GetUpperBounds()[i], b.GetUpperBounds()[i]) << what << " " << i;
        EXPECT_EQ(a.GetCosts()[i], b.GetCosts()[i]) << what << " " << i;
    }
}

// The basis head is compared slot by slot, so both sides need the same head order, not merely the
// same basic variables.
void ExpectSameLp(const LpCopy& a, const LpCopy& b) {
    ExpectSameData(a.rows, b.rows, "row");
    ExpectSameData(a.cols, b.cols, "column");
    EXPECT_EQ(Entries(a.byRow), Entries(b.byRow));
    EXPECT_EQ(Entries(a.byCol), Entries(b.byCol));
    const int32_t m = a.rows.GetCount(), n = a.cols.GetCount();
    EXPECT_EQ(a.solution.GetStatus(), b.solution.GetStatus());
    EXPECT_TRUE(std::equal(a.solution.GetKsConst(), a.solution.GetKsConst() + m, b.solution.GetKsConst()));
    EXPECT_TRUE(std::equal(a.solution.GetKxConst(), a.solution.GetKxConst() + n, b.solution.GetKxConst()));
    EXPECT_TRUE(std::equal(a.solution.GetXsConst(), a.solution.GetXsConst() + m, b.solution.GetXsConst()));
    EXPECT_TRUE(std::equal(a.solution.GetXxConst(), a.solution.GetXxConst() + n, b.solution.GetXxConst()));
    EXPECT_TRUE(std::equal(a.solution.GetYConst(), a.solution.GetYConst() + m, b.solution.GetYConst()));
    EXPECT_TRUE(std::equal(a.solution.GetRcConst(), a.solution.GetRcConst() + n, b.solution.GetRcConst()));
    EXPECT_TRUE(std::equal(a.solution.GetBasisHeadConst(), a.solution.GetBasisHeadConst() + m,
                           b.solution.GetBasisHeadConst()));
}

// The argument must hold each index from 0 to size - 1 once. For order {2, 0, 1}, inv[2] = 0,
// inv[0] = 1 and inv[1] = 2, giving {1, 2, 0}. Reordering by order and then by inv puts original
// item order[inv[i]] = i back at position i.
std::vector<int32_t> Inverse(const std::vector<int32_t>& order) {
    std::vector<int32_t> inv(order.size());
    for (size_t k = 0; k < order.size(); ++k) inv[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    return inv;
}

class ReorderLpMiplib : public ::testing::TestWithParam<const char*> {};

TEST_P(ReorderLpMiplib, IdentityAndPermutationWithInverse) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(GetParam());
    HeuristicWorld h(ProblemOf(*loaded.model));
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    Env& env = *h.w.GetLpEnv();
    const LpCopy original(h.w);
    const int32_t m = original.rows.GetCount(), n = original.cols.GetCount();

    // The identity: everything as it was, the head basic rows first, then
    // basic columns, each in index order.
    LpCopy identity(h.w);
    Reorder(env, identity, {}, {}, m, n);
    ExpectSameData(identity.rows, original.rows, "row");
    ExpectSameData(identity.cols, original.cols, "column");
    EXPECT_EQ(Entries(identity.byRow), Entries(original.byRow));
    EXPECT_EQ(Entries(identity.byCol), Entries(original.byCol));
    std::vector<int32_t> head;
    for (int32_t i = 0; i < m; ++i)
        if (original.solution.GetKsConst()[i] == VnlStaBa) head.push_back(i);
    // The head numbers rows and columns in one range: row i is i and column j is m + j. With m =
    // 10, column 3 appears as 13.
    for (int32_t j = 0; j < n; ++j)
        if (original.solution.GetKxConst()[j] == VnlStaBa) head.push_back(m + j);
    // A basis has one variable per row. The check also keeps the std::equal below within the m
    // entries of the head.
    ASSERT_EQ(static_cast<int32_t>(head.size()), m);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), identity.solution.GetBasisHeadConst()));
    // The same basic variables as the solved LP's head.
    std::vector<int32_t> solved(original.solution.GetBasisHeadConst(), original.solution.GetBasisHeadConst() + m);
    // The solver may leave its head in any order, whereas the expected one is already ascending,
    // since every row index is below m and the columns start at m.
    std::sort(solved.begin(), solved.end());
    EXPECT_EQ(solved, head);

    // A permutation and its inverse give the identity's result back.
    std::mt19937 rng(3);
    std::vector<int32_t> rowOrder(static_cast<size_t>(m)), colOrder(static_cast<size_t>(n));
    std::iota(rowOrder.begin(), rowOrder.end(), 0);
    std::iota(colOrder.begin(), colOrder.end(), 0);
    // The fixed seed repeats the same permutations from run to run with a given standard library.
    // Both shuffles draw from one engine, so swapping them would change both orders.
    std::shuffle(rowOrder.begin(), rowOrder.end(), rng);
    std::shuffle(colOrder.begin(), colOrder.end(), rng);
    LpCopy permuted(h.w);
    Reorder(env, permuted, rowOrder, colOrder, m, n);
    // Row k of the permuted LP is the original row rowOrder[k].
    for (int32_t k = 0; k < std::min(m, 20); ++k) {
        EXPECT_EQ(permuted.rows.GetUpperBounds()[k], original.rows.GetUpperBounds()[rowOrder[k]]);
        EXPECT_EQ(permuted.solution.GetXsConst()[k], original.solution.GetXsConst()[rowOrder[k]]);
        EXPECT_EQ(permuted.byRow.GetLengths()[k], original.byRow.GetLengths()[rowOrder[k]]);
    }
    Reorder(env, permuted, Inverse(rowOrder), Inverse(colOrder), m, n);
    // The comparison is with the identity result, not the original, because reordering rebuilds
    // the head in index order and the solved head may differ from that.
    ExpectSameLp(permuted, identity);
}

// GoogleTest accepts only letters, digits and underscores in parameterised test names, so a model
// name with other characters would need converting here.
INSTANTIATE_TEST_SUITE_P(Miplib3, ReorderLpMiplib, ::testing::Values("p0033", "p0201", "mod008", "bell5"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(ReorderLp, BasisRoomAndKeptMatrices) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib("p0201");
    HeuristicWorld h(ProblemOf(*loaded.model));
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    Env& env = *h.w.GetLpEnv();
    const LpCopy original(h.w);
    const int32_t m = original.rows.GetCount(), n = original.cols.GetCount();
    int32_t lastBasic = -1;
    for (int32_t j = 0; j < n; ++j)
        if (original.solution.GetKxConst()[j] == VnlStaBa) lastBasic = j;
    // Without a basic column the index stays -1, which could not serve as a column limit or array
    // index below.
    ASSERT_GE(lastBasic, 0);

    // Only the columns before the last basic one have basis room: it keeps
    // its data and value but leaves the head and the matrices.
    LpCopy limited(h.w);
    // The limit is a count, so it excludes the column of that index: with lastBasic = 7, columns 0
    // to 6 have room and column 7 is the first without.
    Reorder(env, limited, {}, {}, m, lastBasic);
    EXPECT_EQ(limited.cols.GetCount(), n);
    EXPECT_EQ(limited.solution.GetXxConst()[lastBasic], original.solution.GetXxConst()[lastBasic]);
    // The status stays basic although the head no longer lists the column, so under a limit the
    // statuses and the head need not agree.
    EXPECT_EQ(limited.solution.GetKxConst()[lastBasic], VnlStaBa);
    const int32_t* head = limited.solution.GetBasisHeadConst();
    EXPECT_EQ(std::count(head, head + m, m + lastBasic), 0);
    EXPECT_EQ(limited.byCol.GetNumVectors(), lastBasic);
    // The row-wise matrix keeps its rows but must lose the entries of columns without room, to
    // match the shortened column-wise one.
    for (int32_t i = 0; i < limited.byRow.GetNumVectors(); ++i)
        for (int64_t e = limited.byRow.GetBegins()[i]; e < limited.byRow.GetBegins()[i] + limited.byRow.GetLengths()[i];
             ++e)
            EXPECT_LT(limited.byRow.GetIndices()[e], lastBasic);

    // keepMatrices: the data and solution follow the order, the matrices
    // stay as they were.
    std::vector<int32_t> reversed(static_cast<size_t>(n));
    // With n = 5 this gives {4, 3, 2, 1, 0}, so position 0 takes old column 4. A reversal is its
    // own inverse.
    for (int32_t j = 0; j < n; ++j) reversed[static_cast<size_t>(j)] = n - 1 - j;
    LpCopy kept(h.w);
    Reorder(env, kept, {}, reversed, m, n, true);
    // After this call the column data and the matrix use different numberings: column 0 of the
    // data belongs to vector n - 1 of byCol.
    EXPECT_EQ(Entries(kept.byCol), Entries(original.byCol));
    EXPECT_EQ(kept.cols.GetCosts()[0], original.cols.GetCosts()[n - 1]);
    EXPECT_EQ(kept.solution.GetXxConst()[0], original.solution.GetXxConst()[n - 1]);
}

}  // namespace
}  // namespace mipsolver::test
