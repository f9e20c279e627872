// Adding, appending, deleting and replacing rows and columns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ExcCapture.h"
#include "MatrixChecks.h"
#include "matrix/Matrix.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// Checks adding, appending, deleting and replacing whole rows and columns, in both orientations.
// Most tests fill a matrix from a dense pattern, change it and compare it with a dense matrix
// changed by hand. Each operation also has a rule for the coefficients waiting in the pending
// cache: it keeps them, merges them into storage or drops those of a replaced vector.
// GetNumPending tells these apart, so it is read right after the operation. Reads through
// GetCoefficient include pending values and cannot show where a value lives.
class MatrixVectorsTest : public ::testing::Test {
protected:
    // a(i, j) = 10 i + j + 1 where i + j is even, else 0: every vector differs.
    Dense pattern(int32_t r, int32_t c) {
        Dense d(r, c);
        // For example a(1, 1) = 10 + 1 + 1 = 12 while a(0, 1) stays 0. The smallest value set is
        // 1, so a set entry cannot be mistaken for an absent one.
        for (int32_t i = 0; i < r; ++i)
            for (int32_t j = 0; j < c; ++j)
                if ((i + j) % 2 == 0) d.at(i, j) = 10.0 * i + j + 1;
        return d;
    }

    Env env{nullptr};
};

// ---- Adding and appending ------------------------------------------------

TEST_F(MatrixVectorsTest, AddingRowsKeepsPendingAddingColumnsToRowMajorMerges) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 4), true);
    // Adding zero rows or columns must be harmless.
    m.AddRows(0);
    m.AddColumns(0);
    EXPECT_EQ(m.GetNumRows(), 3);
    m.SetCoefficient(1, 1, 9.0, true);
    // In a column-major matrix new rows add no vectors, so there are still four and the pending
    // entry can wait.
    m.AddRows(5);
    EXPECT_EQ(m.GetNumRows(), 8);
    EXPECT_EQ(m.GetNumVectors(), 4);
    EXPECT_EQ(m.GetNumPending(), 1);
    m.AddColumns(1);  // column-major: still pending
    EXPECT_EQ(m.GetNumPending(), 1);

    Matrix r(&env, MemModuleMatrix);
    Fill(r, pattern(3, 4), false);
    r.SetCoefficient(1, 1, 9.0, true);
    // In a row-major matrix the columns are the inner indices, and adding them merges what is
    // pending.
    r.AddColumns(5);
    EXPECT_EQ(r.GetNumPending(), 0);
    EXPECT_EQ(r.GetNumCols(), 9);
    EXPECT_EQ(r.GetCoefficient(1, 1), 9.0);
}

TEST_F(MatrixVectorsTest, TheFirstAppendedColumnOfAnEmptyMatrix) {
    Matrix m(&env, MemModuleMatrix);
    std::vector<int32_t> rows(10);
    std::vector<double> vals(10, 1.0);
    // Ten entries get a slot of 10 + ceil(1.5) = 12. The matrix has no rows yet, so the append
    // also sets the row count, to the highest index plus one.
    for (int32_t i = 0; i < 10; ++i) rows[i] = i;
    m.AppendColumn(10, rows.data(), vals.data(), false);
    EXPECT_EQ(m.GetMaxVectors(), 2);
    EXPECT_EQ(m.GetBegins()[0], 0);
    EXPECT_EQ(m.GetBegins()[1], 12);
    EXPECT_EQ(m.GetMaxNonzeros(), 14);
    EXPECT_EQ(m.GetNumRows(), 10);

    Matrix small(&env, MemModuleMatrix);
    small.AddRows(5);
    const int32_t far[] = {9};
    const double one[] = {1.0};
    small.AppendColumn(1, far, one, false);
    EXPECT_EQ(small.GetNumRows(), 10);
}

TEST_F(MatrixVectorsTest, AppendingAlongTheOrientationKeepsPendingAcrossItMerges) {
    const int32_t idx[] = {0, 2};
    const double vals[] = {1.0, 2.0};
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 3), true);
    // The pattern has a zero at (1, 0), so this waits as a new entry rather than replacing a
    // stored one.
    m.SetCoefficient(1, 0, 4.0, true);
    m.AppendColumn(2, idx, vals, false);
    EXPECT_EQ(m.GetNumPending(), 1);
    EXPECT_EQ(m.GetCoefficient(1, 0), 4.0);

    Matrix r(&env, MemModuleMatrix);
    Fill(r, pattern(3, 3), false);
    r.SetCoefficient(1, 0, 4.0, true);
    // Appending a row merges first, even here where the matrix is already row-major. Appending a
    // column above left the pending entry alone.
    r.AppendRow(2, idx, vals, false);
    EXPECT_EQ(r.GetNumPending(), 0);
    EXPECT_EQ(r.GetCoefficient(1, 0), 4.0);
    EXPECT_EQ(r.GetCoefficient(3, 2), 2.0);
}

TEST_F(MatrixVectorsTest, AppendRowsWithRepeatsMerged) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(2, 4), true);
    // Row spans are [0, 3), [3, 3) and [3, 5). The middle one is empty and still yields a row.
    // Repeats are merged inside one row: column 3 keeps its first place and its last value, 4.0.
    const int64_t starts[] = {0, 3, 3, 5};
    const int32_t cols[] = {3, 1, 3, 0, 5};
    const double vals[] = {1.0, 2.0, 4.0, 7.0, 8.0};
    m.AppendRows(3, starts, cols, vals, true);
    EXPECT_FALSE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumRows(), 5);
    // The matrix had four columns. Index 5 in the last row widens it to six.
    EXPECT_EQ(m.GetNumCols(), 6);
    EXPECT_EQ(VectorOf(m, 2), (Entries{{3, 4.0}, {1, 2.0}}));
    EXPECT_EQ(VectorOf(m, 3), Entries{});
    EXPECT_EQ(VectorOf(m, 4), (Entries{{0, 7.0}, {5, 8.0}}));
    ExpectStorageConsistent(m);
}

TEST_F(MatrixVectorsTest, Reservations) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 3), true);
    m.SetCoefficient(0, 1, 1.0, true);
    m.ReserveRows(50);  // column-major: merges only
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_LT(m.GetMaxVectors(), 50);
    m.ReserveMajor(40);
    EXPECT_EQ(m.GetMaxVectors(), 40);
    m.MakeRowMajor();
    // Now the rows are the vectors, so the same call that merely merged before really reserves.
    m.ReserveRows(60);
    EXPECT_EQ(m.GetMaxVectors(), 60);
    ExpectCoefficients(m, [&] {
        Dense d = pattern(3, 3);
        d.at(0, 1) = 1.0;
        return d;
    }());
}

// ---- Deleting ------------------------------------------------------------------

TEST_F(MatrixVectorsTest, DeletingNothingStillMerges) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 3), true);
    m.SetCoefficient(0, 1, 5.0, true);
    // A null list is fine with a count of zero. The call still merges the pending entry, so code
    // that deletes a possibly empty list can count on an empty cache afterwards.
    m.DeleteColumns(0, nullptr);
    m.DeleteLastRows(0);
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(m.GetNumCols(), 3);
}

TEST_F(MatrixVectorsTest, DeleteListedColumnsOfAColumnMajorMatrix) {
    Matrix m(&env, MemModuleMatrix);
    const Dense d = pattern(4, 5);
    Fill(m, d, true);
    // The list need not be ascending. Columns 1, 3 and 4 remain and keep their order.
    const int32_t list[] = {2, 0};
    m.DeleteColumns(2, list);
    EXPECT_EQ(m.GetNumCols(), 3);
    EXPECT_EQ(m.GetBegins()[0], 0);
    EXPECT_EQ(m.GetIndices()[0], 1);  // old column 1 starts the storage
    Dense want(4, 3);
    for (int32_t i = 0; i < 4; ++i) {
        want.at(i, 0) = d.at(i, 1);
        want.at(i, 1) = d.at(i, 3);
        want.at(i, 2) = d.at(i, 4);
    }
    ExpectCoefficients(m, want);
    ExpectStorageConsistent(m);
}

TEST_F(MatrixVectorsTest, DeleteRowsRenumbersAndKeepsOrder) {
    Matrix m(&env, MemModuleMatrix);
    m.AddRows(4);
    const int32_t rows[] = {3, 1, 0, 2};
    const double vals[] = {3.0, 1.0, 0.5, 2.0};
    m.AppendColumn(4, rows, vals, false);
    // Without row 1, rows 2 and 3 become 1 and 2. The entries keep their unsorted storage order,
    // so index 2 still comes first.
    const int32_t list[] = {1};
    m.DeleteRows(1, list);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{2, 3.0}, {0, 0.5}, {1, 2.0}}));
    // Drops rows 1 and 2 of the three that are left, so one entry remains.
    m.DeleteLastRows(2);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{0, 0.5}}));
    EXPECT_EQ(m.GetNumRows(), 1);
}

TEST_F(MatrixVectorsTest, DeletingEverything) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 4), true);
    m.DeleteLastColumns(4);
    EXPECT_EQ(m.GetNumCols(), 0);
    EXPECT_EQ(m.GetNumRows(), 3);
    EXPECT_EQ(m.GetMaxVectors(), 0);
    EXPECT_EQ(m.GetIndices(), nullptr);

    Matrix r(&env, MemModuleMatrix);
    Fill(r, pattern(3, 4), true);
    // The columns are the vectors and survive, now empty: five starts, all 0, and no entry arrays.
    const int32_t all[] = {2, 0, 1};
    r.DeleteRows(3, all);
    EXPECT_EQ(r.GetNumRows(), 0);
    EXPECT_EQ(r.GetNumCols(), 4);
    EXPECT_EQ(r.GetIndices(), nullptr);
    for (int32_t k = 0; k <= 4; ++k) EXPECT_EQ(r.GetBegins()[k], 0);
    // And it grows again.
    r.AddRows(2);
    r.SetCoefficient(1, 3, 2.0, false);
    EXPECT_EQ(r.GetCoefficient(1, 3), 2.0);
}

TEST_F(MatrixVectorsTest, DeletingTheLastColumnsFreesRoomAfterTheNewLast) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(7, 5), true);
    m.DeleteLastColumns(2);
    // Column 2 has entries on rows 0, 2, 4 and 6, so L is 4 and the closing start lies ceil(4.6) =
    // 5 past its own start. Read after the deletion, when column 2 is the last.
    const int32_t L = m.GetLengths()[2];
    EXPECT_EQ(m.GetBegins()[3], m.GetBegins()[2] + int64_t(std::ceil(1.15 * L)));
    ExpectCoefficients(m, [&] {
        Dense d = pattern(7, 5);
        d.resize(7, 3);
        return d;
    }());
}

TEST_F(MatrixVectorsTest, DeletionsInARowMajorMatrix) {
    const Dense d = pattern(5, 6);
    Matrix m(&env, MemModuleMatrix);
    Fill(m, d, false);
    // Rows are the vectors here and columns the inner indices, so the two calls cover both ways of
    // deleting. Both lists are out of order on purpose to show that order does not matter.
    const int32_t rows[] = {4, 1};
    const int32_t cols[] = {0, 5, 3};
    m.DeleteRows(2, rows);
    m.DeleteColumns(3, cols);
    EXPECT_FALSE(m.IsColumnMajor());
    Dense want(3, 3);
    const int32_t keptRows[] = {0, 2, 3};
    const int32_t keptCols[] = {1, 2, 4};
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t b = 0; b < 3; ++b) want.at(a, b) = d.at(keptRows[a], keptCols[b]);
    ExpectCoefficients(m, want);
    ExpectStorageConsistent(m);
}

// ---- Replacing ---------------------------------------------------------------------

TEST_F(MatrixVectorsTest, SetRowOfLengthZeroEmptiesTheRowAndItsPending) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 4), false);
    // The pattern has no entry at (0, 1). Were this pending value merged after the row is emptied,
    // it would come back to life.
    m.SetCoefficient(0, 1, 5.0, true);
    m.SetRow(0, 0, nullptr, nullptr, false);
    for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(m.GetCoefficient(0, j), 0.0);
    EXPECT_EQ(m.GetNumPending(), 0);
}

TEST_F(MatrixVectorsTest, ReplacementDropsZerosKeepsNaNAndParksWhatDoesNotFit) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(6, 2), true);  // column 1 stores rows 1, 3, 5
    // Two switches return to column-major order and give the slots the width the rule asks for,
    // whatever room Fill left.
    m.SwitchOrientation();
    m.SwitchOrientation();  // laid out afresh by the slot rule
    // Measured before the replacement, since what fits depends on the slot width found then.
    const int64_t slot = m.GetBegins()[2] - m.GetBegins()[1];
    const int32_t rows[] = {0, 1, 2, 3, 4, 5};
    // Without the zero on row 1 five values remain. Rows 0, 2, 3 and 4 fill the slot of four and
    // row 5 goes to the cache. NaN is not equal to zero, so it is kept.
    const double vals[] = {1.0, 0.0, NAN, 4.0, 5.0, 6.0};
    m.SetColumn(1, 6, rows, vals, false);
    ASSERT_EQ(slot, 4);  // ceil(3 x 1.15)
    EXPECT_EQ(VectorOf(m, 1).size(), 4u);
    EXPECT_EQ(m.GetStoredLength(1), 4);
    EXPECT_EQ(m.GetIndices()[m.GetBegins()[1] + 2], 3);  // input order, the zero skipped
    EXPECT_EQ(m.GetNumPending(), 1);                     // row 5 waits
    EXPECT_TRUE(std::isnan(m.GetCoefficient(2, 1)));
    EXPECT_EQ(m.GetCoefficient(5, 1), 6.0);
    // Row 1 had an entry before. The zero in the input removes it, as the whole column is
    // replaced.
    EXPECT_EQ(m.GetCoefficient(1, 1), 0.0);
}

TEST_F(MatrixVectorsTest, SetRowSwitchesToRowMajorAndMergesRepeats) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 6), true);
    const int32_t cols[] = {3, 5, 3};
    const double vals[] = {1.0, 2.0, 4.0};
    m.SetRow(1, 3, cols, vals, true);
    EXPECT_FALSE(m.IsColumnMajor());
    EXPECT_EQ(VectorOf(m, 1), (Entries{{3, 4.0}, {5, 2.0}}));
}

TEST_F(MatrixVectorsTest, ReplacingRefusesIndicesOutsideTheMatrix) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 2), true);
    const Dense before = pattern(3, 2);
    // The first index is valid and the second is not, so the comparison below also shows that no
    // part of the input was written before the refusal.
    const int32_t far[] = {0, 3};
    const int32_t negative[] = {-1};
    const double vals[] = {1.0, 2.0};
    // Repeats are handled on one path and not on the other, and both must reject bad indices.
    for (bool merge : {true, false}) {
        EXPECT_EQ(CodeOf([&] { m.SetColumn(0, 2, far, vals, merge); }), VnlRetPosBug);
        EXPECT_EQ(CodeOf([&] { m.SetColumn(0, 1, negative, vals, merge); }), VnlRetPosBug);
    }
    // The column index is checked even when there is nothing to write.
    EXPECT_EQ(CodeOf([&] { m.SetColumn(2, 0, nullptr, nullptr, false); }), VnlRetPosBug);
    ExpectCoefficients(m, before);
    ExpectCacheConsistent(m);
}

TEST_F(MatrixVectorsTest, SetColumnsTakesOnlyTheGivenLengths) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(4, 3), true);
    const int32_t list[] = {2, 0};
    const int64_t starts[] = {0, 3, 5};
    const int32_t rows[] = {0, 1, 2, 3, 0};
    const double vals[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    // Column 2 takes two entries from position 0 and column 0 takes one from position 3. The
    // values 3.0 and 5.0 lie inside the spans given by starts but beyond the lengths, so they are
    // ignored.
    const int32_t lengths[] = {2, 1};
    m.SetColumns(2, list, starts, rows, vals, lengths, false);
    Dense want = pattern(4, 3);
    for (int32_t i = 0; i < 4; ++i) want.at(i, 0) = want.at(i, 2) = 0.0;
    want.at(0, 2) = 1.0;
    want.at(1, 2) = 2.0;
    want.at(3, 0) = 4.0;
    ExpectCoefficients(m, want);
}

TEST_F(MatrixVectorsTest, SetRowsRefusesABadRowAfterDroppingEarlierPending) {
    Matrix m(&env, MemModuleMatrix);
    Fill(m, pattern(3, 3), false);
    m.SetCoefficient(0, 0, 7.0, true);
    // Row 0 is valid and row 3 is outside the matrix.
    const int32_t list[] = {0, 3};
    const int64_t starts[] = {0, 1, 2};
    const int32_t cols[] = {1, 1};
    const double vals[] = {1.0, 1.0};
    EXPECT_EQ(CodeOf([&] { m.SetRows(2, list, starts, cols, vals, false); }), VnlRetPosBug);
    // The refused call is not undone completely: the pending 7.0 of row 0 is gone, while its
    // stored value 1.0 has not been replaced. A caller that catches the error must not expect the
    // earlier state.
    EXPECT_EQ(m.GetNumPending(), 0);
    EXPECT_EQ(m.GetCoefficient(0, 0), pattern(3, 3).at(0, 0));
}

TEST_F(MatrixVectorsTest, PendingThresholdOfTheReplacements) {
    // 100 rows and 50 columns: more than 7500 pending insertions are merged.
    for (int64_t target : {7500, 7501}) {
        Matrix m(&env, MemModuleMatrix);
        m.AddRows(100);
        m.AddColumns(50);
        // The positions repeat after 100 x 50 = 5000 calls, so getting to 7500 depends on a second
        // pending insertion at the same place being counted again.
        for (int64_t t = 0; m.GetNumPending() < target; ++t)
            m.SetCoefficient(int32_t(t % 100), int32_t((t / 100) % 50), double(t % 7 + 1), true);
        ASSERT_EQ(m.GetNumPending(), target);
        // Must be read before the replacement, which drops the pending entries of its own column
        // and, below the threshold, leaves the others alone.
        const int64_t ofColumn = m.GetCache().GetList(49).count;
        m.SetColumn(49, 0, nullptr, nullptr, false);
        EXPECT_EQ(m.GetNumPending(), target == 7501 ? 0 : target - ofColumn) << target;
    }
    // Below 20 rows and columns together the threshold is 1000.
    Matrix s(&env, MemModuleMatrix);
    s.AddRows(5);
    s.AddColumns(2);
    std::vector<int32_t> rows(1001, 0);
    std::vector<double> vals(1001, 1.0);
    for (int32_t t = 0; t < 1001; ++t) rows[t] = t % 5;
    // The column has no room, so all 1001 values go to the cache, repeated rows included. The
    // threshold is tested before they are parked, so this call leaves them there.
    s.SetColumn(0, 1001, rows.data(), vals.data(), false);  // all parked
    EXPECT_EQ(s.GetNumPending(), 1001);
    // This replacement finds 1001 pending, more than 1000, and merges them. By the product alone
    // the threshold would be 50 x 7 = 350.
    s.SetColumn(1, 0, nullptr, nullptr, false);
    EXPECT_EQ(s.GetNumPending(), 0);
    EXPECT_EQ(s.GetCoefficient(4, 0), 1.0);
}

TEST_F(MatrixVectorsTest, PendingThresholdIsFormedIn64Bits) {
    // 50 x (rows + columns) beyond the 32-bit range: no merge at 1001 pending.
    Matrix m(&env, MemModuleMatrix);
    // 50 x 43000002 = 2150000100 is above 2147483647. Wrapped to 32 bits it would turn negative,
    // and the 1001 pending entries would be merged.
    m.AddRows(43000000);
    m.AddColumns(2);
    std::vector<int32_t> rows(1001);
    std::vector<double> vals(1001, 1.0);
    // The largest index is 1000 x 40000 = 40000000, below the 43000000 rows.
    for (int32_t t = 0; t < 1001; ++t) rows[t] = t * 40000;
    m.SetColumn(0, 1001, rows.data(), vals.data(), false);
    m.SetColumn(1, 1, rows.data(), vals.data(), false);
    // 1001 from the first column plus one from the second, so no merge took place between the
    // calls.
    EXPECT_EQ(m.GetNumPending(), 1002);
}

TEST_F(MatrixVectorsTest, ListReplacementReservesForItsGrowth) {
    Matrix m(&env, MemModuleMatrix);
    // The columns start with 20 entries each and are replaced by 40 each, so together they grow
    // from 60 to 120.
    Fill(m, pattern(40, 3), true);
    std::vector<int32_t> rows;
    std::vector<double> vals;
    std::vector<int64_t> starts{0};
    const int32_t list[] = {0, 1, 2};
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t i = 0; i < 40; ++i) rows.push_back(i), vals.push_back(k + 1.0);
        starts.push_back(int64_t(rows.size()));
    }
    m.ReleaseCache();  // no node room left: the growth must be reserved
    m.SetColumns(3, list, starts.data(), rows.data(), vals.data(), nullptr, false);
    // New entries may end up in the slots or in the cache, so both capacities together have to
    // hold 3 x 40 = 120.
    EXPECT_GE(m.GetMaxNonzeros() + m.GetCache().GetMaxNodes(), 120);
    Dense want(40, 3);
    for (int32_t i = 0; i < 40; ++i)
        for (int32_t k = 0; k < 3; ++k) want.at(i, k) = k + 1.0;
    ExpectCoefficients(m, want);
}

}  // namespace
}  // namespace mipsolver::test
