// Single coefficients, merging of pending insertions, capacities and the
// extraction of vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExcCapture.h"
#include "MatrixChecks.h"
#include "matrix/Matrix.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// Exercises the two ways a single coefficient is written: deferred (last argument true), which
// parks an insertion in the cache, and immediate, which changes storage at once. The tests compare
// effective reads with the stored entries and the pending lists, and so pin down which calls
// merge, sweep or leave insertions alone. A new matrix here is column-major, so the vector numbers
// passed to VectorOf and pendingOf are columns. Order inside a test matters, because some queries
// merge as a side effect and change what the next line sees.
class MatrixCoefficientsTest : public ::testing::Test {
protected:
    // Walks the list from its tail through prev and then reverses the result, so callers can write
    // the expected entries in list order.
    Entries pendingOf(const Matrix& m, int32_t k) {
        Entries e;
        const MatrixCache& c = m.GetCache();
        for (uint32_t node = c.GetList(k).tail; node != kListEnd; node = c.Nodes()[node].prev)
            e.emplace_back(c.Nodes()[node].index, c.Nodes()[node].value);
        std::reverse(e.begin(), e.end());
        return e;
    }
    void shape(Matrix& m, int32_t rows, int32_t cols) {
        m.AddRows(rows);
        m.AddColumns(cols);
    }

    Env env{nullptr};
};

TEST_F(MatrixCoefficientsTest, DeferredCoefficientsAreReadBeforeTheyAreMerged) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 5, 5);
    m.SetCoefficient(2, 3, 5.0, true);
    EXPECT_EQ(m.GetCoefficient(2, 3), 5.0);
    EXPECT_EQ(m.GetStoredNonzeros(), 0);
    // GetNumNonzeros merges before it counts, so the stored count of 0 has to be checked before
    // this line and the pending count of 0 after it.
    EXPECT_EQ(m.GetNumNonzeros(), 1);
    EXPECT_EQ(m.GetNumPending(), 0);

    m.SetCoefficient(1, 1, 5.0, true);
    m.SetCoefficient(1, 1, 7.0, true);
    EXPECT_EQ(m.GetNumNonzeros(), 2);
    // Of two deferred writes to one position the later wins: 7.0 is stored once and 5.0 is gone.
    EXPECT_EQ(VectorOf(m, 1), (Entries{{1, 7.0}}));
}

TEST_F(MatrixCoefficientsTest, APendingZeroDeletesAStoredEntry) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 2);
    m.SetCoefficient(0, 1, 1.0, false);
    m.SetCoefficient(1, 1, 4.0, false);
    m.SetCoefficient(2, 1, 2.0, false);
    m.SetCoefficient(1, 1, 0.0, true);
    EXPECT_EQ(m.GetCoefficient(1, 1), 0.0);
    // Reads already see the pending zero, yet the entry still occupies storage: the count goes
    // from 3 to 2 only at the flush.
    EXPECT_EQ(m.GetStoredNonzeros(), 3);
    m.FlushPending();
    EXPECT_EQ(m.GetStoredNonzeros(), 2);
    EXPECT_EQ(m.GetStoredCoefficient(1, 1), 0.0);
}

TEST_F(MatrixCoefficientsTest, AnImmediateWriteDropsThePositionsPendingInsertions) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 3);
    m.SetCoefficient(1, 2, 5.0, true);
    m.SetCoefficient(0, 2, 9.0, true);
    m.SetCoefficient(1, 2, 6.0, false);
    EXPECT_EQ(m.GetCoefficient(1, 2), 6.0);
    // Only the insertion at row 1 is released; the one at row 0 of the same column stays. Had the
    // old 5.0 survived, the flush below would write it over the newer 6.0.
    EXPECT_EQ(pendingOf(m, 2), (Entries{{0, 9.0}}));
    EXPECT_EQ(m.GetCache().GetNodesFreed(), 1);
    m.FlushPending();
    EXPECT_EQ(m.GetCoefficient(1, 2), 6.0);
    EXPECT_EQ(m.GetCoefficient(0, 2), 9.0);
    // The last insertion of a vector gone: it leaves the dirty list.
    m.SetCoefficient(2, 0, 1.0, true);
    m.SetCoefficient(2, 0, 3.0, false);
    EXPECT_FALSE(m.GetCache().IsDirty(0));
}

TEST_F(MatrixCoefficientsTest, ImmediateZeros) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 5, 1);
    for (int32_t i : {0, 2, 4}) m.SetCoefficient(i, 0, i + 1.0, false);
    m.SetCoefficient(1, 0, 0.0, false);  // absent: nothing
    EXPECT_EQ(m.GetStoredNonzeros(), 3);
    m.SetCoefficient(2, 0, 0.0, false);
    // Rows 0, 2 and 4 received 1.0, 3.0 and 5.0. Removing row 2 leaves the other two entries in
    // order, with no gap between them.
    EXPECT_EQ(VectorOf(m, 0), (Entries{{0, 1.0}, {4, 5.0}}));
    EXPECT_EQ(m.GetStoredNonzeros(), 2);
}

TEST_F(MatrixCoefficientsTest, AnImmediateInsertionIntoAFullVectorReLaysTheStorage) {
    Matrix m(&env, MemModuleMatrix);
    // With both spare ratios at zero, a merge leaves no free slot behind a vector, which the
    // insertion into column 0 below depends on.
    m.SetVectorSpareRatio(0.0);
    m.SetTotalSpareRatio(0.0);
    shape(m, 6, 3);
    const int32_t rows[] = {1, 4};
    const double vals[] = {1.0, 4.0};
    m.SetColumn(0, 2, rows, vals, false);  // no room in its slot: both parked
    m.FlushPending();
    m.SetCoefficient(5, 1, 8.0, false);
    m.SetCoefficient(0, 2, 3.0, true);
    const int64_t begin1 = m.GetBegins()[1];
    m.SetCoefficient(2, 0, 2.0, false);  // column 0 has no free slot
    // Column 0 has to grow from two entries to three, so the start of column 1 must move.
    EXPECT_NE(m.GetBegins()[1], begin1);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{1, 1.0}, {2, 2.0}, {4, 4.0}}));
    EXPECT_EQ(VectorOf(m, 1), (Entries{{5, 8.0}}));
    // Re-laying the storage is not a merge: the insertion parked for column 2 is still pending
    // afterwards.
    EXPECT_EQ(pendingOf(m, 2), (Entries{{0, 3.0}}));
    ExpectStorageConsistent(m);
}

TEST_F(MatrixCoefficientsTest, FlushWithoutPendingKeepsTheStorage) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 4, 3);
    for (int32_t j = 0; j < 3; ++j) m.SetCoefficient(j, j, 1.0, false);
    // Three columns have four begins, the last one being the end of the final slot. Equal begins
    // and an unchanged index pointer together show that nothing was rebuilt.
    const std::vector<int64_t> before(m.GetBegins(), m.GetBegins() + 4);
    const int32_t* indices = m.GetIndices();
    m.FlushPending();
    EXPECT_EQ(std::vector<int64_t>(m.GetBegins(), m.GetBegins() + 4), before);
    EXPECT_EQ(m.GetIndices(), indices);
}

TEST_F(MatrixCoefficientsTest, FlushRebuildsBySlotRuleAndDropsStoredZerosOfPendingVectors) {
    Matrix s(&env, MemModuleMatrix);
    shape(s, 4, 2);
    // Null lists take all 4 rows and both columns of the empty source, so the two vectors appended
    // below become numbers 2 and 3.
    Matrix m(s, 4, nullptr, 2, nullptr, 0.15, 2);  // vecextra 2
    m.SyncCacheSize();
    const int32_t rows[] = {0, 1};
    const double vals[] = {0.0, 5.0};
    m.Reserve(4, 20);
    m.AppendMajor(2, rows, vals, false);
    m.AppendMajor(2, rows, vals, false);
    m.SyncCacheSize();
    m.SetCoefficient(3, 2, 7.0, true);
    m.FlushPending();
    EXPECT_EQ(m.GetVectorExtra(), 0);
    EXPECT_EQ(VectorOf(m, 2), (Entries{{1, 5.0}, {3, 7.0}}));  // its stored zero dropped
    EXPECT_EQ(VectorOf(m, 3), (Entries{{0, 0.0}, {1, 5.0}}));  // kept: no pending insertion
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t L = m.GetLengths()[k];
        // Width follows from length alone once the extra is 0: the vectors of length 2 get
        // ceil(2.3) = 3 slots and the empty ones get 0.
        EXPECT_EQ(m.GetBegins()[k + 1] - m.GetBegins()[k], int64_t(std::ceil(L * 1.15)));
    }
}

TEST_F(MatrixCoefficientsTest, TheCallThatFindsTooManyInsertionsSweepsFirst) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 2, 10);
    // Ten vectors allow 100 insertions before a sweep is due. The 101st goes over that limit, but
    // only the next call acts on it, so all 101 are still pending after the loop.
    for (int32_t t = 0; t < 101; ++t) m.SetCoefficient(0, t % 10, double(t), true);
    EXPECT_EQ(m.GetCache().GetAddsSinceSweep(), 101);
    EXPECT_EQ(m.GetNumPending(), 101);
    m.SetCoefficient(1, 0, 1.0, true);
    EXPECT_EQ(m.GetCache().GetAddsSinceSweep(), 1);
    EXPECT_EQ(m.GetNumPending(), 11);  // one per position after the sweep, then the new one
    // Column 3 was written at t = 3, 13, ..., 93, and the sweep keeps the newest.
    EXPECT_EQ(m.GetCoefficient(0, 3), 93.0);
}

TEST_F(MatrixCoefficientsTest, MergeInsideSetCoefficientNeedsMoreThanTenThousandReleasedNodes) {
    struct Case {
        int32_t vectors;
        bool merged;
    };
    // Repeats of one position: the sweep after 10 x vectors insertions
    // releases all but one of them.
    for (const Case& k : {Case{900, false}, Case{2000, true}}) {
        Matrix m(&env, MemModuleMatrix);
        shape(m, 1, k.vectors);
        // One call more than it takes to pass the limit, so the last call sweeps. With 900
        // vectors, 9001 insertions shrink to 1 and 9000 nodes are released, too few to merge; the
        // new insertion makes 2 pending. With 2000 vectors 20000 are released, the survivor is
        // stored and only the new insertion is pending.
        const int32_t calls = 10 * k.vectors + 2;
        for (int32_t t = 1; t <= calls; ++t) m.SetCoefficient(0, 0, double(t), true);
        EXPECT_EQ(m.GetStoredNonzeros() == 1, k.merged) << k.vectors;
        EXPECT_EQ(m.GetNumPending(), k.merged ? 1 : 2);
        EXPECT_EQ(m.GetCoefficient(0, 0), double(calls));
    }
}

TEST_F(MatrixCoefficientsTest, ReleaseCacheThenDeferAgain) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 10);
    m.SetCoefficient(0, 0, 1.0, true);
    m.ReleaseCache();
    EXPECT_EQ(m.GetCache().GetMaxNodes(), 0);
    // The insertion was moved to storage before the nodes were given up, so releasing the cache
    // loses no coefficient.
    EXPECT_EQ(m.GetStoredCoefficient(0, 0), 1.0);
    m.SetCoefficient(2, 9, 4.0, true);
    // The next deferred write allocates the pool again by itself; no call to size it is needed.
    EXPECT_EQ(m.GetCache().GetMaxNodes(), 30);
    EXPECT_EQ(m.GetCoefficient(2, 9), 4.0);
}

TEST_F(MatrixCoefficientsTest, ReserveNonzerosSizesPoolAndStorage) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 10);
    m.SetCoefficient(0, 0, 1.0, true);
    m.ReserveNonzeros(1000);
    EXPECT_EQ(m.GetCache().GetMaxNodes(), 201);
    EXPECT_GE(m.GetMaxNonzeros(), 1000);
    EXPECT_EQ(m.GetNumPending(), 0);
    // Reserving merges first, so the coefficient is now found in storage and nothing is pending.
    EXPECT_EQ(m.GetStoredCoefficient(0, 0), 1.0);
}

TEST_F(MatrixCoefficientsTest, PositionsOutsideTheMatrixAreRefusedOnBothPaths) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 2);
    for (bool deferred : {true, false}) {
        // Row 3 and column 2 are the first positions past the end, and -1 lies before the start.
        // Both paths must report the same code.
        EXPECT_EQ(CodeOf([&] { m.SetCoefficient(3, 0, 1.0, deferred); }), VnlRetPosBug);
        EXPECT_EQ(CodeOf([&] { m.SetCoefficient(0, 2, 1.0, deferred); }), VnlRetPosBug);
        EXPECT_EQ(CodeOf([&] { m.SetCoefficient(-1, 0, 1.0, deferred); }), VnlRetPosBug);
    }
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(CodeOf([&] { m.GetCoefficient(0, 2); }), VnlRetPosBug);
    // Still usable: later sweeps and merges find nothing out of range.
    for (int32_t t = 0; t < 50; ++t) m.SetCoefficient(t % 3, t % 2, 1.0, true);
    // t % 3 and t % 2 together repeat every 6 steps and cover all 6 positions, so 50 writes end as
    // 6 entries.
    EXPECT_EQ(m.GetNumNonzeros(), 6);
}

TEST_F(MatrixCoefficientsTest, GetColumnAppliesTheColumnsPendingInsertions) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 5, 2);
    m.SetCoefficient(1, 1, 1.0, false);
    m.SetCoefficient(4, 1, 4.0, false);
    for (auto [r, x] : Entries{{4, 0.0}, {2, 2.0}, {2, 3.0}}) m.SetCoefficient(r, 1, x, true);
    const int64_t nz = m.GetStoredNonzeros();
    int32_t length = -1;
    int32_t rows[8];
    double vals[8];
    m.GetColumn(1, length, rows, vals);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(vals[0], 1.0);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(vals[1], 3.0);
    // Extraction also changes the matrix: the pending zero has deleted the stored entry of row 4,
    // hence one stored nonzero fewer.
    EXPECT_EQ(VectorOf(m, 1), (Entries{{1, 1.0}}));
    EXPECT_EQ(m.GetStoredNonzeros(), nz - 1);
    // The two insertions for row 2 have become one, but it stays pending; GetColumn reports it
    // without storing it.
    EXPECT_EQ(pendingOf(m, 1), (Entries{{2, 3.0}}));
    EXPECT_EQ(CodeOf([&] { m.GetColumn(2, length, rows, vals); }), VnlRetPosBug);
}

TEST_F(MatrixCoefficientsTest, LengthsAndOrientationOnDemand) {
    Matrix m(&env, MemModuleMatrix);
    shape(m, 3, 4);
    m.SetCoefficient(0, 1, 1.0, true);
    m.SetCoefficient(2, 1, 2.0, true);
    m.MakeRowMajor();
    // Asking for a column length turns the row-major matrix back to column-major; a row length
    // below does the opposite. Code that holds storage pointers must not keep them across these
    // queries.
    EXPECT_EQ(m.GetColumnLength(1), 2);
    EXPECT_TRUE(m.IsColumnMajor());
    m.SetCoefficient(2, 3, 1.0, true);
    EXPECT_EQ(m.GetRowLength(2), 2);
    EXPECT_FALSE(m.IsColumnMajor());
    m.SetCoefficient(1, 1, 5.0, true);
    m.MakeRowMajor();  // already row-major: only merges
    EXPECT_FALSE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(m.GetStoredCoefficient(1, 1), 5.0);
}

}  // namespace
}  // namespace mipsolver::test
