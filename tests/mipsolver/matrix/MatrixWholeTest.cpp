// Orientation, transposition and whole-matrix operations of the sparse matrix.
#include <gtest/gtest.h>

#include <vector>

#include "ExcCapture.h"
#include "MatrixChecks.h"
#include "matrix/Matrix.h"
#include "model/Env.h"
#include "numeric/Numeric.h"

namespace mipsolver::test {
namespace {

// Fixture for operations that touch a Matrix as a whole. Each test keeps the expected result in a
// Dense, which has no orientation or pending insertions, and compares through ExpectCoefficients,
// so a case can change the storage form and still be checked by value.
class MatrixWholeTest : public ::testing::Test {
protected:
    // The 2 x 3 matrix with a(0, 2) = 5 and a(1, 0) = 7.
    Dense small() {
        Dense d(2, 3);
        d.at(0, 2) = 5.0;
        d.at(1, 0) = 7.0;
        return d;
    }
    // Repeats exactly for the same shape and seed, because the unsigned arithmetic wraps modulo
    // 2^32. Tests rely on this when they call it a second time to rebuild an expected matrix
    // instead of keeping a copy.
    Dense random(int32_t rows, int32_t cols, uint32_t seed) {
        Dense d(rows, cols);
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits select 6 of 16 values, so about three eighths of the positions
                // are set. The value lies between -4 and 4 and can itself be 0, so a chosen
                // position may still hold no nonzero.
                if ((seed >> 28) < 6) d.at(i, j) = double((seed >> 20) % 9) - 4.0;
            }
        return d;
    }
    // Looks at the used length of each vector, starting at its begin, so spare room between
    // vectors does not matter.
    bool sorted(const Matrix& m) {
        for (int32_t k = 0; k < m.GetNumVectors(); ++k)
            if (!isSortedAscending(m.GetIndices() + m.GetBegins()[k], m.GetLengths()[k])) return false;
        return true;
    }

    Env env{nullptr};
};

TEST_F(MatrixWholeTest, SwitchOrientationKeepsTheCoefficients) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, small(), true);
    // Vector 0 was column 0 with the entry (1, 7.0). After the switch it is row 0 with the entry
    // (2, 5.0), while the shape stays 2 x 3.
    m.SwitchOrientation();
    EXPECT_FALSE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumRows(), 2);
    EXPECT_EQ(m.GetNumCols(), 3);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{2, 5.0}}));
    EXPECT_EQ(VectorOf(m, 1), (Entries{{0, 7.0}}));
    EXPECT_EQ(m.GetVectorExtra(), 0);

    const Dense d = random(7, 5, 3);
    Matrix r(&env, MemModuleMatrix);
    Fill(r, d, true);
    r.ShuffleVectors();
    // The first switch gives row-major form and the second returns to column-major. Indices must
    // then ascend in every vector, whatever order ShuffleVectors left behind.
    r.SwitchOrientation();
    r.SwitchOrientation();
    EXPECT_TRUE(r.IsColumnMajor());
    EXPECT_TRUE(sorted(r));
    ExpectCoefficients(r, d);
}

TEST_F(MatrixWholeTest, SetOrientationFlagReinterpretsAsTheTranspose) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, small(), true);
    const int32_t* indices = m.GetIndices();
    // The three column vectors are now read as three rows, so the shape becomes 3 x 2 and the 5 at
    // (0, 2) is found at (2, 0). This differs from SwitchOrientation, which keeps the coefficients
    // where they are.
    m.SetOrientationFlag(false);
    EXPECT_EQ(m.GetNumRows(), 3);
    EXPECT_EQ(m.GetNumCols(), 2);
    EXPECT_EQ(m.GetCache().GetNumVectors(), 3);
    EXPECT_EQ(m.GetIndices(), indices);  // nothing moved
    ExpectCoefficients(m, small().transposed());

    m.SetCoefficient(0, 0, 1.0, true);
    m.SetOrientationFlag(false);  // the current value: nothing merged
    EXPECT_EQ(m.GetNumPending(), 1);
}

TEST_F(MatrixWholeTest, MakeTransposeByOrientationAndFlag) {
    const Dense d = small();
    struct Case {
        bool sourceColwise;
        bool flag;
        bool resultColwise;
        bool transposed;
    };
    // The flag matters for a column-major source alone: true gives a column-major transpose, false
    // gives the same coefficients in row-major form. A row-major source gives the same
    // coefficients in column-major form with either flag.
    const Case cases[] = {
        {true, true, true, true},
        {true, false, false, false},
        {false, true, true, false},
        {false, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sourceColwise << k.flag);
        Matrix s(&env, MemModuleMatrix);
        Fill(s, d, k.sourceColwise);
        // Leaves an insertion pending in the source. MakeTranspose has to merge it first,
        // otherwise the 2 at (1, 1) would be missing from the result; the source ends up merged
        // too.
        s.SetCoefficient(1, 1, 2.0, true);
        Dense want = d;
        want.at(1, 1) = 2.0;
        Matrix t(&env, MemModuleMatrix);
        // The target starts with a 4 x 1 shape of its own, so the checks below also show that the
        // old shape is replaced.
        t.AddRows(4);
        t.AddColumns(1);
        t.SetCoefficient(0, 0, 9.0, true);  // dropped
        t.MakeTranspose(s, k.flag);
        EXPECT_EQ(t.IsColumnMajor(), k.resultColwise);
        EXPECT_EQ(s.GetNumPending(), 0);
        EXPECT_EQ(t.GetNumPending(), 0);
        ExpectCoefficients(t, k.transposed ? want.transposed() : want);
        ExpectCoefficients(s, want);
        EXPECT_TRUE(sorted(t));
        // Into itself: the same result.
        s.MakeTranspose(s, k.flag);
        ExpectCoefficients(s, k.transposed ? want.transposed() : want);
    }
}

TEST_F(MatrixWholeTest, TransposeOfAMatrixWithoutEntries) {
    Matrix s(&env, MemModuleMatrix);
    s.AddRows(6);
    s.AddColumns(2);
    Matrix t(&env, MemModuleMatrix);
    t.MakeTranspose(s, true);
    EXPECT_EQ(t.GetNumVectors(), 6);
    EXPECT_EQ(t.GetMaxVectors(), 6);
    // Six vectors need seven begins, since the last one marks the end of the storage. The loop
    // therefore includes index 6.
    for (int32_t k = 0; k <= 6; ++k) EXPECT_EQ(t.GetBegins()[k], 0);
}

TEST_F(MatrixWholeTest, TransposeReusesLargeEnoughStorage) {
    const Dense d = random(20, 20, 11);
    Matrix s(&env, MemModuleMatrix);
    Fill(s, d, true);
    Matrix t(&env, MemModuleMatrix);
    t.MakeTranspose(s, true);
    const int32_t* indices = t.GetIndices();
    const int64_t* begins = t.GetBegins();
    // The second result has the same size as the first, so both arrays must stay at their
    // addresses.
    t.MakeTranspose(s, true);
    EXPECT_EQ(t.GetIndices(), indices);
    EXPECT_EQ(t.GetBegins(), begins);
    ExpectCoefficients(t, d.transposed());
}

TEST_F(MatrixWholeTest, AppendRowsOfInEveryOrientation) {
    const Dense top = random(4, 3, 5);
    const Dense bottom = random(2, 3, 6);
    Dense both(6, 3);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 3; ++j) both.at(i, j) = i < 4 ? top.at(i, j) : bottom.at(i - 4, j);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        Matrix m(&env, MemModuleMatrix);
        Matrix o(&env, MemModuleMatrix);
        // Bit 0 of c sets the orientation of the upper matrix and bit 1 that of the appended one.
        // With c = 2, a row-major matrix receives a column-major one.
        Fill(m, top, c & 1);
        Fill(o, bottom, c & 2);
        m.AppendRowsOf(o);
        // In row-major form the append raises the number of vectors from 4 to 6, so the cache is
        // brought to the new count before the matrix is checked.
        m.SyncCacheSize();
        ExpectStorageConsistent(m);
        ExpectCoefficients(m, both);
        ExpectCoefficients(o, bottom);

        Matrix wide(&env, MemModuleMatrix);
        Fill(wide, random(2, 4, 7), c & 2);
        // Four columns do not fit below three. The call must fail before it changes the upper
        // matrix.
        EXPECT_EQ(CodeOf([&] { m.AppendRowsOf(wide); }), VnlRetPosBug);
        ExpectCoefficients(m, both);

        // Two rows without columns below a matrix without columns.
        Matrix none(&env, MemModuleMatrix);
        Matrix rowsOnly(&env, MemModuleMatrix);
        Fill(none, Dense(1, 0), c & 1);
        Fill(rowsOnly, Dense(2, 0), c & 2);
        none.AppendRowsOf(rowsOnly);
        none.SyncCacheSize();
        // With no entries to count, the 1 + 2 rows must come from the shapes.
        EXPECT_EQ(none.GetNumRows(), 3);
        EXPECT_EQ(none.GetNumCols(), 0);
    }
}

TEST_F(MatrixWholeTest, AppendTransposeOfStacksTheColumnsAsRows) {
    for (bool otherColwise : {true, false}) {
        const Dense top = random(1, 3, 8);
        const Dense o = random(3, 2, 9);
        Matrix m(&env, MemModuleMatrix);
        Matrix other(&env, MemModuleMatrix);
        Fill(m, top, true);
        Fill(other, o, otherColwise);
        // The 3 x 2 matrix contributes its two columns as rows of length 3 below the single row,
        // which gives 3 x 3.
        m.AppendTransposeOf(other);
        Dense want(3, 3);
        for (int32_t j = 0; j < 3; ++j) want.at(0, j) = top.at(0, j);
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) want.at(1 + i, j) = o.at(j, i);
        ExpectCoefficients(m, want);
        ExpectCoefficients(other, o);
        // The argument is left column-major with sorted vectors even if it came in row-major, so a
        // caller must not count on its orientation surviving a successful call.
        EXPECT_TRUE(other.IsColumnMajor());
        EXPECT_TRUE(sorted(other));

        // Columns of this matrix other than other's rows: refused, nothing changed.
        Matrix tall(&env, MemModuleMatrix);
        Fill(tall, random(4, 2, 10), otherColwise);
        EXPECT_EQ(CodeOf([&] { m.AppendTransposeOf(tall); }), VnlRetPosBug);
        ExpectCoefficients(tall, random(4, 2, 10));
        // A refused call keeps the orientation as well, so the size check has to come before any
        // switch of the argument.
        EXPECT_EQ(tall.IsColumnMajor(), otherColwise);
        ExpectCoefficients(m, want);
    }
}

TEST_F(MatrixWholeTest, AssignIgnoresPendingInsertionsCopyFromMergesThem) {
    Matrix s(&env, MemModuleMatrix);
    Fill(s, small(), true);
    s.SetCoefficient(0, 0, 3.0, true);
    Matrix a(&env, MemModuleMatrix);
    a.AddRows(2);
    a.AddColumns(1);
    a.SetCoefficient(1, 0, 4.0, true);
    // Takes the stored entries alone: the pending 3 at (0, 0) does not arrive and stays pending in
    // the source. The target loses its own shape and its pending 4.
    a.Assign(s);
    EXPECT_EQ(a.GetNumPending(), 0);
    ExpectCoefficients(a, small());
    EXPECT_EQ(s.GetNumPending(), 1);

    Matrix c(&env, MemModuleMatrix);
    // Changes its source: the pending 3 is merged there before the copy is made.
    c.CopyFrom(s);
    Dense want = small();
    want.at(0, 0) = 3.0;
    ExpectCoefficients(c, want);
    EXPECT_EQ(s.GetNumPending(), 0);
}

TEST_F(MatrixWholeTest, ClearLeavesAnEmptyColumnMajorMatrixWithItsRatios) {
    Matrix m(&env, MemModuleMatrix);
    m.SetVectorSpareRatio(0.1);
    m.SetTotalSpareRatio(0.2);
    Fill(m, small(), false);
    m.SetCoefficient(0, 0, 1.0, true);
    // Starts from a row-major matrix with an insertion pending, so orientation, shape and pending
    // list all have something to reset. The two spare ratios are settings and survive.
    m.Clear();
    EXPECT_TRUE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumRows(), 0);
    EXPECT_EQ(m.GetNumCols(), 0);
    EXPECT_EQ(m.GetVectorSpareRatio(), 0.1);
    EXPECT_EQ(m.GetTotalSpareRatio(), 0.2);
    EXPECT_EQ(m.GetVectorExtra(), 0);
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(m.GetCache().GetNumVectors(), 0);
    // The begins array must stay readable with no vectors, although the index array is gone.
    EXPECT_EQ(m.GetBegins()[0], 0);
    EXPECT_EQ(m.GetIndices(), nullptr);
}

TEST_F(MatrixWholeTest, SwapMergesBothThenExchanges) {
    Matrix a(&env, MemModuleMatrix);
    Matrix b(&env, MemModuleMatrix);
    Fill(a, small(), true);
    Fill(b, random(3, 3, 2), false);
    a.SetCoefficient(0, 0, 1.0, true);
    b.SetCoefficient(2, 2, 6.0, true);
    Dense wantA = random(3, 3, 2);
    wantA.at(2, 2) = 6.0;
    Dense wantB = small();
    wantB.at(0, 0) = 1.0;
    a.Swap(b);
    EXPECT_EQ(a.GetNumPending() + b.GetNumPending(), 0);
    ExpectCoefficients(a, wantA);
    ExpectCoefficients(b, wantB);
    // Orientation travels with the contents: b was filled row-major, so a is row-major afterwards.
    EXPECT_FALSE(a.IsColumnMajor());
    EXPECT_EQ(a.GetEnv(), &env);
}

TEST_F(MatrixWholeTest, CompactRemovesTheRoomInsideSlots) {
    const Dense d = random(9, 6, 4);
    Matrix m(&env, MemModuleMatrix);
    Fill(m, d, true);
    const int64_t capacity = m.GetMaxNonzeros();
    std::vector<Entries> before;
    // Entries are copied out by value because Compact may move them within the storage.
    for (int32_t k = 0; k < m.GetNumVectors(); ++k) before.push_back(VectorOf(m, k));
    m.Compact();
    // With no gaps left, the end marker equals the number of stored entries. The capacity stays as
    // it was, so the freed room is kept at the end.
    EXPECT_EQ(m.GetBegins()[m.GetNumVectors()], m.GetStoredNonzeros());
    for (int32_t k = 0; k < m.GetNumVectors(); ++k) {
        EXPECT_EQ(m.GetBegins()[k + 1] - m.GetBegins()[k], m.GetLengths()[k]);
        EXPECT_EQ(VectorOf(m, k), before[size_t(k)]);
    }
    EXPECT_EQ(m.GetMaxNonzeros(), capacity);
}

TEST_F(MatrixWholeTest, CountMinorEntriesCountsTheRowsOfAColumnMajorMatrix) {
    const Dense d = random(5, 7, 12);
    Matrix m(&env, MemModuleMatrix);
    Fill(m, d, true);
    int32_t* counts = m.CountMinorEntries();
    for (int32_t i = 0; i < 5; ++i) {
        int32_t want = 0;
        // A position that random set to 0 adds nothing to the expected count.
        for (int32_t j = 0; j < 7; ++j) want += d.at(i, j) != 0.0;
        EXPECT_EQ(counts[i], want);
    }
    // The array of counts is handed back to the matrix that supplied it.
    m.ReleaseCounts(counts);
}

TEST_F(MatrixWholeTest, PublicOperationsCheckTheCacheFirst) {
    Matrix s(&env, MemModuleMatrix);
    Fill(s, small(), true);
    Matrix copy(s);  // its cache serves no vector yet
    EXPECT_EQ(CodeOf([&] { copy.SwitchOrientation(); }), VnlRetPosBug);
    EXPECT_TRUE(copy.IsColumnMajor());
    EXPECT_EQ(CodeOf([&] { copy.SetCoefficient(0, 0, 1.0, true); }), VnlRetPosBug);
    // Here s itself is in order and the argument is not, so Swap has to check both sides.
    EXPECT_EQ(CodeOf([&] { s.Swap(copy); }), VnlRetPosBug);
    // Once the cache size matches the vectors, the switch refused above goes through with the
    // copied coefficients intact.
    copy.SyncCacheSize();
    copy.SwitchOrientation();
    ExpectCoefficients(copy, small());
}

}  // namespace
}  // namespace mipsolver::test
