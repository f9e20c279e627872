// Storage and construction of the sparse matrix.
#include "matrix/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AllocationFailure.h"
#include "ExcCapture.h"
#include "MatrixChecks.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// Pins how the matrix lays out, copies, cuts, swaps and releases its storage, and what happens
// when memory runs out. Vectors lie in slots that may be wider than their entries: begins holds
// the slot starts plus a closing one, and lengths holds the used part. Coefficients set with the
// pending flag wait in a cache beside this storage until they are merged, so tests read stored and
// effective values separately. Matrices built by copying, cutting or MakeCopyEq get SyncCacheSize
// before the cache is put to use. Expected slot widths are worked out from the spare ratios and
// the fixed extra.
class MatrixTest : public ::testing::Test {
protected:
    // Includes the closing start, so a matrix without vectors gives {0}. The begins array must
    // exist: after ReleaseStorage it is null and this must not be called.
    std::vector<int64_t> begins(const Matrix& m) {
        return {m.GetBegins(), m.GetBegins() + m.GetNumVectors() + 1};
    }

    Env env{nullptr};
};

TEST_F(MatrixTest, ANewMatrixIsEmptyAndColumnMajor) {
    Matrix m(&env, MemModuleMatrix);
    EXPECT_TRUE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumRows(), 0);
    EXPECT_EQ(m.GetNumCols(), 0);
    EXPECT_EQ(begins(m), std::vector<int64_t>{0});
    EXPECT_EQ(m.GetMaxVectors(), 0);
    EXPECT_EQ(m.GetMaxNonzeros(), 0);
    EXPECT_EQ(m.GetVectorSpareRatio(), 0.15);
    EXPECT_EQ(m.GetTotalSpareRatio(), 0.15);
    EXPECT_EQ(m.GetVectorExtra(), 0);
    EXPECT_EQ(m.GetCache().GetNumVectors(), 0);
    EXPECT_EQ(m.GetLengths(), nullptr);
    EXPECT_EQ(m.GetIndices(), nullptr);
}

TEST_F(MatrixTest, ArraysAreChargedToTheModuleAndGivenBack) {
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    {
        // Charged to another module than the rest of the tests use, so bytes booked under a fixed
        // module would show in the last check. The inner scope destroys the matrix before the
        // totals are read.
        Matrix m(&env, MemModuleOther);
        AppendColumns(m, 3, {{{0, 1.0}, {2, 2.0}}, {{1, 3.0}}});
        EXPECT_GT(stats.CurBytes(MemModuleOther), 0);
    }
    EXPECT_EQ(stats.CurBytes(MemModuleOther), 0);
    EXPECT_EQ(stats.CurBytes(MemModuleMatrix), 0);
}

TEST_F(MatrixTest, CopyOfACompactMatrixWithoutWholeSpareIsExact) {
    Matrix s(&env, MemModuleMatrix);
    // Set before the columns are appended. Just the total ratio is set by hand, yet after Compact
    // both ratios read 0 in the copy.
    s.SetTotalSpareRatio(0.0);
    AppendColumns(s, 4, {{{0, 1.0}, {3, 2.0}}, {}, {{2, 5.0}}});
    s.Compact();
    Matrix c(s);
    EXPECT_EQ(c.GetMaxVectors(), 3);
    EXPECT_EQ(c.GetMaxNonzeros(), 3);
    EXPECT_EQ(c.GetVectorSpareRatio(), 0.0);
    EXPECT_EQ(c.GetTotalSpareRatio(), 0.0);
    EXPECT_EQ(begins(c), (std::vector<int64_t>{0, 2, 2, 3}));
    c.SyncCacheSize();
    ExpectStorageConsistent(c);
    ExpectCoefficients(c, StoredEntries(s));
}

TEST_F(MatrixTest, CopyWithRoomKeepsTheSourceSlots) {
    // Lengths 1, 1, 2, 2 take slots 2, 2, 3, 3: begin_[4] = 10.
    Matrix s(&env, MemModuleMatrix);
    // With the ratio of 0.15 a slot is the length plus the spare rounded up: 1 + ceil(0.15) = 2
    // and 2 + ceil(0.3) = 3, so 2 + 2 + 3 + 3 = 10.
    const int64_t starts[] = {0, 1, 2, 4, 6};
    const int32_t idx[] = {0, 1, 0, 2, 1, 2};
    const double val[] = {1, 2, 3, 4, 5, 6};
    // A new matrix already owns a begins array, so it is released before MakeCopyEq lays out a new
    // one.
    s.ReleaseStorage(false);
    s.MakeCopyEq(true, 3, 4, 6, val, idx, starts, nullptr);
    ASSERT_EQ(s.GetBegins()[4], 10);
    // The release left the cache without vectors. It has to match the four new ones before a
    // pending coefficient can be parked there.
    s.SyncCacheSize();
    s.SetCoefficient(0, 0, 9.0, true);  // pending: not copied
    Matrix c(s);
    EXPECT_EQ(begins(c), begins(s));
    EXPECT_EQ(c.GetMaxVectors(), 5);
    EXPECT_EQ(c.GetMaxNonzeros(), 12);
    EXPECT_EQ(c.GetVectorSpareRatio(), 0.15);
    EXPECT_EQ(c.GetVectorExtra(), 0);
    EXPECT_EQ(c.GetNumPending(), 0);
    // The source would answer 9.0 through its pending entry. The copy has the stored 1.0.
    EXPECT_EQ(c.GetStoredCoefficient(0, 0), 1.0);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(VectorOf(c, k), VectorOf(s, k));
}

TEST_F(MatrixTest, CopyOfAnEmptyMatrix) {
    Matrix s(&env, MemModuleMatrix);
    // The source has a begins array but no lengths, indices or values, so the copy has to cope
    // with null arrays.
    Matrix c(s);
    EXPECT_EQ(begins(c), std::vector<int64_t>{0});
    EXPECT_EQ(c.GetLengths(), nullptr);
    EXPECT_EQ(c.GetIndices(), nullptr);
    EXPECT_EQ(c.GetValues(), nullptr);
}

TEST_F(MatrixTest, SubMatrixTakesTheListedRowsInListOrder) {
    Matrix s(&env, MemModuleMatrix);
    AppendColumns(s, 3, {{{0, 1.0}, {2, 2.0}}, {{1, 3.0}, {2, 4.0}}});
    // Source row 2 becomes row 0 and source row 0 becomes row 1. Entries keep the source order
    // inside a vector, so column 0 reads index 1 before index 0. Row 1 is not listed and its entry
    // 3.0 is dropped.
    const int32_t rows[] = {2, 0};
    Matrix sub(s, 2, rows, 2, nullptr, 0.0, 0);
    sub.SyncCacheSize();
    EXPECT_TRUE(sub.IsColumnMajor());
    EXPECT_EQ(VectorOf(sub, 0), (Entries{{1, 1.0}, {0, 2.0}}));
    EXPECT_EQ(VectorOf(sub, 1), (Entries{{0, 4.0}}));
    EXPECT_EQ(sub.GetMaxNonzeros(), 3);  // compact without spare settings
}

TEST_F(MatrixTest, SubMatrixOfARowMajorSourceIsRowMajor) {
    Matrix s(&env, MemModuleMatrix);
    AppendColumns(s, 3, {{{0, 1.0}, {2, 2.0}}, {{1, 3.0}, {2, 4.0}}});
    s.MakeRowMajor();
    // In a row-major source the rows are the vectors, so repeating row 2 just copies that vector
    // twice. The result has rows 4.0, 3.0, 4.0 in its one column.
    const int32_t rows[] = {2, 1, 2};  // the major list may repeat
    const int32_t cols[] = {1};
    Matrix sub(s, 3, rows, 1, cols, 0.15, 0);
    sub.SyncCacheSize();
    EXPECT_FALSE(sub.IsColumnMajor());
    EXPECT_EQ(sub.GetNumRows(), 3);
    EXPECT_EQ(sub.GetNumCols(), 1);
    Dense want(3, 1);
    want.at(0, 0) = 4.0;
    want.at(1, 0) = 3.0;
    want.at(2, 0) = 4.0;
    ExpectCoefficients(sub, want);
}

TEST_F(MatrixTest, SubMatrixFailuresAndEmptyShapes) {
    Matrix s(&env, MemModuleMatrix);
    AppendColumns(s, 3, {{{0, 1.0}}, {{1, 3.0}}});
    // Rows are the inner indices of this column-major source. A repeated row would need two new
    // numbers for one old index, so it is refused.
    const int32_t repeatedRows[] = {1, 1};
    EXPECT_EQ(CodeOf([&] { Matrix sub(s, 2, repeatedRows, 2, nullptr, 0.0, 0); }), VnlRetPosBug);
    const int32_t outside[] = {3};
    EXPECT_EQ(CodeOf([&] { Matrix sub(s, 1, outside, 2, nullptr, 0.0, 0); }), VnlRetPosBug);
    const int32_t badColumn[] = {2};
    EXPECT_EQ(CodeOf([&] { Matrix sub(s, 3, nullptr, 1, badColumn, 0.0, 0); }), VnlRetPosBug);
    Matrix empty(&env, MemModuleMatrix);
    // A null list stands for the leading vectors, and the count is still checked: one row and one
    // column are more than an empty matrix has.
    EXPECT_EQ(CodeOf([&] { Matrix sub(empty, 1, nullptr, 1, nullptr, 0.0, 0); }), VnlRetPosBug);

    // Columns are the vectors here, so a repeat is allowed and gives two equal columns.
    const int32_t repeatedColumns[] = {1, 1};
    Matrix twice(s, 3, nullptr, 2, repeatedColumns, 0.0, 0);
    twice.SyncCacheSize();
    EXPECT_EQ(VectorOf(twice, 0), VectorOf(twice, 1));

    // With no rows wanted, the result takes the requested three columns although the source has
    // two. It gets four zero starts and no entry arrays.
    Matrix none(s, 0, nullptr, 3, nullptr, 0.0, 0);
    EXPECT_TRUE(none.IsColumnMajor());
    EXPECT_EQ(none.GetNumRows(), 0);
    EXPECT_EQ(none.GetNumCols(), 3);
    EXPECT_EQ(begins(none), (std::vector<int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(none.GetIndices(), nullptr);
}

TEST_F(MatrixTest, SubMatrixSlotsFollowItsSpareSettings) {
    Matrix s(&env, MemModuleMatrix);
    AppendColumns(s, 4, {{{0, 1.0}, {1, 2.0}, {3, 3.0}}});
    Matrix spare(s, 4, nullptr, 1, nullptr, 0.5, 1);
    EXPECT_EQ(spare.GetBegins()[1], 6);  // 3 + ceil(1.5) + 1
    EXPECT_EQ(spare.GetMaxNonzeros(), 6);  // trunc(1.5 x 3 + 1 + 1)
    Matrix tight(s, 4, nullptr, 1, nullptr, 0.0, 0);
    EXPECT_EQ(tight.GetBegins()[1], 3);
    EXPECT_EQ(tight.GetMaxNonzeros(), 3);
}

TEST_F(MatrixTest, MakeCopyEqLaysOutBySlotRule) {
    Matrix m(&env, MemModuleMatrix);
    // Lengths 2, 0 and 5 get slots 2 + ceil(0.3) = 3, 0, and 5 + ceil(0.75) = 6, so the starts are
    // 0, 3, 3, 9. An empty vector gets no spare room.
    const int64_t starts[] = {0, 2, 2, 7};
    const int32_t idx[] = {0, 1, 0, 1, 2, 3, 4};
    const double val[] = {1, 2, 3, 4, 5, 6, 7};
    m.ReleaseStorage(false);
    m.MakeCopyEq(true, 5, 3, 7, val, idx, starts, nullptr);
    EXPECT_EQ(begins(m), (std::vector<int64_t>{0, 3, 3, 9}));
    EXPECT_EQ(m.GetMaxVectors(), 4);
    EXPECT_EQ(m.GetMaxNonzeros(), 11);
    EXPECT_EQ(VectorOf(m, 2), (Entries{{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}}));

    Matrix none(&env, MemModuleMatrix);
    none.ReleaseStorage(false);
    // With zero vectors the null entry arrays are accepted, and no spare capacity is added.
    none.MakeCopyEq(true, 4, 0, 0, nullptr, nullptr, starts, nullptr);
    EXPECT_EQ(begins(none), std::vector<int64_t>{0});
    EXPECT_EQ(none.GetMaxVectors(), 0);
    EXPECT_EQ(none.GetMaxNonzeros(), 0);
}

TEST_F(MatrixTest, RegrowVectorsKeepsValuesAndPendingInsertions) {
    Matrix m(&env, MemModuleMatrix);
    // Must come before the columns are appended, so that the lengths 2, 1, 1 carry no spare room
    // of their own into the expected slots.
    m.SetVectorSpareRatio(0.0);
    AppendColumns(m, 4, {{{0, 1.0}, {1, 2.0}}, {{2, 3.0}}, {{3, 4.0}}});
    m.SetCoefficient(3, 0, 8.0, true);
    const Dense before = StoredEntries(m);
    // Added to the lengths 2, 1, 1 this gives slots 2, 2, 1. Column 0 gets no extra room, so its
    // pending entry at row 3 has to stay pending.
    const int32_t more[] = {0, 1, 0};
    m.RegrowVectors(more);
    EXPECT_EQ(begins(m), (std::vector<int64_t>{0, 2, 4, 5}));
    EXPECT_EQ(StoredEntries(m).a, before.a);
    EXPECT_EQ(m.GetNumPending(), 1);
    EXPECT_EQ(m.GetCoefficient(3, 0), 8.0);
}

TEST_F(MatrixTest, ReleaseStorageAndTheCache) {
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 2, {{{0, 1.0}}, {{1, 1.0}}});
    m.SetCoefficient(1, 0, 3.0, true);
    // The flag decides the fate of the cache: with true the storage goes but the pending entry
    // survives, with false the cache is emptied as well.
    m.ReleaseStorage(true);
    EXPECT_EQ(m.GetBegins(), nullptr);
    EXPECT_EQ(m.GetCache().GetNumVectors(), 2);
    EXPECT_EQ(m.GetNumPending(), 1);
    m.ReleaseStorage(false);
    EXPECT_EQ(m.GetCache().GetNumVectors(), 0);
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(m.GetLengths(), nullptr);
    EXPECT_EQ(m.GetIndices(), nullptr);
    EXPECT_EQ(m.GetValues(), nullptr);
}

TEST_F(MatrixTest, SwapContentsExchangesAllButEnvironmentAndScratch) {
    Matrix a(&env, MemModuleMatrix);
    Matrix b(&env, MemModuleOther);
    AppendColumns(a, 2, {{{1, 5.0}}});
    a.SetCoefficient(0, 0, 2.0, true);
    // Swapping a matrix with itself must lose neither the stored nor the pending entry.
    a.SwapContents(a);
    EXPECT_EQ(a.GetCoefficient(0, 0), 2.0);
    a.SwapContents(b);
    // The module travels with the arrays, so they are given back to the module they were charged
    // to.
    EXPECT_EQ(a.GetModule(), MemModuleOther);
    EXPECT_EQ(b.GetModule(), MemModuleMatrix);
    EXPECT_EQ(a.GetNumCols(), 0);
    EXPECT_EQ(b.GetCoefficient(1, 0), 5.0);
    // This value was still pending in a, so the swap has to carry the cache along with the
    // storage.
    EXPECT_EQ(b.GetCoefficient(0, 0), 2.0);
    EXPECT_EQ(b.GetEnv(), &env);
}

TEST_F(MatrixTest, ExtendDimensions) {
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 2, {{{0, 1.0}}, {}});
    // A value of -1 leaves that dimension as it is.
    m.ExtendDimensions(-1, -1, true);
    EXPECT_EQ(m.GetNumRows(), 2);
    EXPECT_EQ(m.GetNumCols(), 2);
    // One column is fewer than the two present. The call may grow a dimension but refuses to
    // shrink it, and leaves the size untouched.
    EXPECT_EQ(CodeOf([&] { m.ExtendDimensions(-1, 1, true); }), VnlRetPosBug);
    EXPECT_EQ(m.GetNumCols(), 2);
    m.ExtendDimensions(5, 4, true);
    EXPECT_EQ(m.GetNumRows(), 5);
    EXPECT_EQ(m.GetNumCols(), 4);
}

TEST_F(MatrixTest, AppendRoomAddsTheExtraEvenWithoutSpare) {
    Matrix s(&env, MemModuleMatrix);
    AppendColumns(s, 5, {{{0, 1.0}}});
    // Ratio 0 and a fixed extra of 3, so the appended vector of four entries should get a slot of
    // 4 + 0 + 3 = 7.
    Matrix m(s, 5, nullptr, 1, nullptr, 0.0, 3);
    m.Reserve(3, 30);
    const int32_t idx[] = {0, 1, 2, 3};
    const double val[] = {1, 1, 1, 1};
    m.AppendMajor(4, idx, val, false);
    EXPECT_EQ(m.GetBegins()[2] - m.GetBegins()[1], 7);
}

TEST_F(MatrixTest, MergeFlagKeepsFirstPlaceAndLastValue) {
    Matrix m(&env, MemModuleMatrix);
    m.AddRows(6);
    // Row 3 comes twice: it keeps its first place, ahead of row 5, and takes its last value, 4.0.
    const int32_t idx[] = {3, 5, 3};
    const double val[] = {1.0, 2.0, 4.0};
    m.AppendColumn(3, idx, val, true);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{3, 4.0}, {5, 2.0}}));
    // Appending may name indices beyond the matrix, merged or not.
    const int32_t far[] = {9, 9};
    const double twice[] = {1.0, 2.0};
    m.AppendColumn(2, far, twice, true);
    // Row 9 makes the matrix grow from 6 to 10 rows. Growth covers large indices, while a negative
    // one is refused.
    EXPECT_EQ(m.GetNumRows(), 10);
    EXPECT_EQ(VectorOf(m, 1), (Entries{{9, 2.0}}));
    const int32_t negative[] = {1, -1};
    EXPECT_EQ(CodeOf([&] { m.AppendColumn(2, negative, twice, true); }), VnlRetPosBug);
}

TEST_F(MatrixTest, AppendingStoresZerosAndNaN) {
    Matrix m(&env, MemModuleMatrix);
    m.AddRows(3);
    const int32_t idx[] = {0, 1, 2};
    const double val[] = {0.0, NAN, 1.0};
    m.AppendColumn(3, idx, val, false);
    // The explicit zero counts as an entry, unlike in SetColumn, which skips zeros.
    EXPECT_EQ(m.GetStoredLength(0), 3);
    // NaN differs from itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(m.GetStoredCoefficient(1, 0)));
}

TEST_F(MatrixTest, StoredCoefficientIgnoresPendingAndChecksIndices) {
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 2, {{{0, 1.0}}});
    m.SetCoefficient(0, 0, 5.0, true);
    EXPECT_EQ(m.GetStoredCoefficient(0, 0), 1.0);
    // The matrix is 2 x 1, so (1, 0) is inside and merely absent, which reads as 0.0. Row 2 and
    // column 1 are outside and raise an error.
    EXPECT_EQ(m.GetStoredCoefficient(1, 0), 0.0);
    EXPECT_EQ(CodeOf([&] { m.GetStoredCoefficient(2, 0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { m.GetStoredCoefficient(0, 1); }), VnlRetPosBug);
}

TEST_F(MatrixTest, EveryRefusedAllocationRaisesOutOfMemoryAndLeaksNothing) {
    // The k-th heap request of a run of operations is refused, for every k
    // until the run gets through.
    for (int64_t k = 0;; ++k) {
        // A new environment for every k, so that no memory kept from an earlier round changes
        // which request is the k-th.
        Env heapEnv(nullptr, CountingHeap::Heap());
        const MemStatistics& stats = heapEnv.GetMemory()->Manager().Statistics();
        int32_t code;
        {
            Matrix s(&heapEnv, MemModuleMatrix);
            s.AddRows(80);
            s.AddColumns(30);
            // The positions repeat after 240 steps, the least common multiple of 80 and 30, so
            // later values overwrite earlier ones. Two of three calls go through the pending
            // cache, which gives the operations below both kinds of entries to handle.
            for (int32_t t = 0; t < 600; ++t) s.SetCoefficient((t * 7) % 80, (t * 11) % 30, t + 1.0, t % 3 != 0);
            // Counting starts after s is built, so k numbers the requests made inside the lambda.
            CountingHeap::Reset();
            CountingHeap::Refuse(k);
            // The matrices inside are locals: an exception destroys those already finished, and a
            // constructor that fails must clean up after itself.
            code = CodeOf([&] {
                Matrix sub(s, 40, nullptr, 30, nullptr, 0.2, 1);
                Matrix copy(s);
                Matrix t(&heapEnv, MemModuleMatrix);
                t.MakeTranspose(s, true);
                s.SwitchOrientation();
                const int32_t idx[] = {0, 5, 79};
                const double val[] = {1.0, 2.0, 3.0};
                for (int32_t c = 0; c < 20; ++c) s.AppendColumn(3, idx, val, true);
                s.SetCoefficient(3, 3, 7.0, true);
                s.FlushPending();
            });
            // Ends the refusal before s is destroyed and before the next round builds its
            // environment.
            CountingHeap::Reset();
        }
        // By now s is gone too, so anything still allocated under the module was leaked by the
        // interrupted run.
        EXPECT_EQ(stats.CurAllocs(MemModuleMatrix), 0) << "refused request " << k;
        // A code of 0 means the run finished without an exception, which ends the loop. The lower
        // bound on k guards against a run that barely touched the heap.
        if (code == 0) {
            EXPECT_GT(k, 10);  // the run makes many heap requests
            break;
        }
        // ASSERT leaves the test at once. With EXPECT, a wrong code would let the loop carry on to
        // the next k.
        ASSERT_EQ(code, VnlRetSpace) << "refused request " << k;
    }
}

}  // namespace
}  // namespace mipsolver::test
