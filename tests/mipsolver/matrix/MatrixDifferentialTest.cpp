// Random sequences of the public matrix operations on both orientations,
// checked after every step against a dense reference: the effective
// coefficients, the storage invariants and one cache list per vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "MatrixChecks.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// Applies each random operation to a Matrix and, in plain loops, to a Dense reference, then
// requires both to agree. The test body builds a random start and calls step repeatedly; step
// picks one operation, updates both sides and makes the checks special to it, while the body runs
// the checks that hold after any operation. All choices come from one generator seeded by the test
// parameter, so adding, removing or reordering a draw changes everything a seed does afterwards. A
// fatal assertion leaves only the function it is in, so the body must ask for failures after step
// returns.
class MatrixDifferentialTest : public ::testing::TestWithParam<uint32_t> {
protected:
    using Rng = std::mt19937;

    // Both ends are included and lo must not exceed hi, so callers picking a position have to rule
    // out an empty dimension first.
    int32_t uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    // Values with many zeros and repeats among them.
    double value() {
        // Two of the eight are zero, so about a quarter of the writes delete or store a zero. All
        // eight are exact in binary, which lets the checks compare with == and no tolerance.
        static const double kValues[] = {0.0, 0.0, 1.0, -2.0, 3.5, 7.0, 0.25, -1.0};
        return kValues[uniform(0, 7)];
    }
    double nonzero() {
        double x;
        do x = value();
        while (x == 0.0);
        return x;
    }
    // k distinct numbers of [0, n) in random order.
    std::vector<int32_t> distinct(int32_t n, int32_t k) {
        std::vector<int32_t> all(static_cast<size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        std::shuffle(all.begin(), all.end(), rng);
        // Asking for more than n numbers yields all n, so callers must use the size of the result
        // and not k.
        all.resize(static_cast<size_t>(std::min(n, k)));
        return all;
    }
    // A vector of random entries over [0, dim); repeated indices only when
    // they are to be merged. Returns the effective (index -> value) map.
    std::map<int32_t, double> vectorEntries(int32_t dim, bool merge, std::vector<int32_t>& idx,
                                            std::vector<double>& val) {
        idx.clear();
        val.clear();
        std::map<int32_t, double> effective;
        if (dim <= 0) return effective;
        // The length may exceed dim, which leaves room for repeats. With dim 3 and length 5 the
        // pool holds 3 indices, and positions 3 and 4 can be filled only by repeating an earlier
        // one.
        const int32_t length = uniform(0, std::min(dim + 2, 12));
        std::vector<int32_t> pool = distinct(dim, length);
        for (int32_t p = 0; p < length; ++p) {
            const int32_t i = merge && chance(0.3) && !idx.empty() ? idx[uniform(0, int32_t(idx.size()) - 1)]
                              : p < int32_t(pool.size())           ? pool[p]
                                                                   : -1;
            // The pool is used up and no repeat was drawn, so the vector ends here, shorter than
            // planned.
            if (i < 0) break;
            if (!merge && effective.count(i)) continue;
            idx.push_back(i);
            val.push_back(value());
            // A repeated index overwrites the earlier value, the same last-one-wins rule the
            // matrix must follow when it merges. Zeros are recorded too, so a later zero cancels
            // an earlier value.
            effective[i] = val.back();
        }
        return effective;
    }

    // A matrix of random coefficients in a random orientation, some of them
    // still pending.
    void randomMatrix(Matrix& m, Dense& d, int32_t rows, int32_t cols, bool pending) {
        // The reference is built first and copied into the matrix with immediate writes. The
        // optional deferred writes then go to both sides, so d holds the effective coefficients
        // and not the stored ones.
        d = Dense(rows, cols);
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                if (chance(0.3)) d.at(i, j) = nonzero();
        Fill(m, d, chance(0.5));
        // Without a row or a column there is no position to draw.
        if (pending && rows > 0 && cols > 0)
            for (int t = 0; t < 5; ++t) {
                const int32_t i = uniform(0, rows - 1);
                const int32_t j = uniform(0, cols - 1);
                // This value may be zero, so some of the pending insertions delete entries that
                // Fill stored.
                d.at(i, j) = value();
                m.SetCoefficient(i, j, d.at(i, j), true);
            }
    }

    void step(Matrix& m, Dense& d);

    Rng rng{GetParam()};
    Env env{nullptr};
};

void MatrixDifferentialTest::step(Matrix& m, Dense& d) {
    // The dimensions before the operation. Cases that append keep using them as the index of the
    // first new row or column after d has been resized.
    const int32_t rows = d.rows;
    const int32_t cols = d.cols;
    const bool filled = rows > 0 && cols > 0;
    std::vector<int32_t> idx;
    std::vector<double> val;
    // Drawn on every step, whether or not the chosen case uses it.
    const bool merge = chance(0.5);
    // Thirty equally likely outcomes. Frequent operations own several labels, such as deferred
    // sets with 3 of 30, and default stands for 29 alone.
    switch (uniform(0, 29)) {
        case 0:
        case 1:
        case 2:
            if (filled) {
                // Deferred sets, zeros and repeats included, on few positions.
                const int32_t n = uniform(1, 40);
                for (int32_t t = 0; t < n; ++t) {
                    // Half of the draws stay within the first three rows, so positions repeat
                    // often and the lists collect duplicates to sweep.
                    const int32_t i = uniform(0, (chance(0.5) ? std::min(rows, 3) : rows) - 1);
                    const int32_t j = uniform(0, cols - 1);
                    d.at(i, j) = value();
                    m.SetCoefficient(i, j, d.at(i, j), true);
                }
            }
            break;
        case 3:
        case 4:
            if (filled) {
                const int32_t n = uniform(1, 6);
                for (int32_t t = 0; t < n; ++t) {
                    const int32_t i = uniform(0, rows - 1);
                    const int32_t j = uniform(0, cols - 1);
                    d.at(i, j) = value();
                    // Mixing both kinds lets an immediate write meet older insertions for the same
                    // position, which it has to drop.
                    m.SetCoefficient(i, j, d.at(i, j), chance(0.5));
                }
            }
            break;
        case 5:
            m.FlushPending();
            ASSERT_EQ(m.GetNumPending(), 0);
            break;
        case 6:
            // A sweep discards only superseded insertions, so the reference stays as it is.
            m.SweepPending();
            break;
        case 7:
            // Storage is converted but the coefficients keep their positions, hence no change to
            // d.
            m.SwitchOrientation();
            break;
        case 8:
            // Only the meaning of the storage flips: what was column k is now read as row k, so
            // the reference has to be transposed.
            m.SetOrientationFlag(!m.IsColumnMajor());
            d = d.transposed();
            break;
        case 9: {
            const bool flag = chance(0.5);
            // Worked out before the call, since it depends on the orientation m has now. The
            // coefficients are transposed only when the flag is set and m is column-major.
            const Dense expected = flag && m.IsColumnMajor() ? d.transposed() : d;
            if (chance(0.5)) {
                // Source and target may be the same object, so this path must not overwrite
                // entries it has yet to read.
                m.MakeTranspose(m, flag);
            } else {
                Matrix t(&env, MemModuleMatrix);
                t.MakeTranspose(m, flag);
                // The source has to keep its coefficients; this is checked before the swap
                // replaces them.
                ExpectCoefficients(m, d);
                m.Swap(t);
            }
            d = expected;
            break;
        }
        case 10: {
            // May name rows beyond the matrix: they are added.
            const auto effective = vectorEntries(rows + uniform(0, 2), merge, idx, val);
            m.AppendColumn(int32_t(idx.size()), idx.data(), val.data(), merge);
            // The highest index named sets the new row count, even if its value is zero: with 5
            // rows, an entry at row 6 gives 7.
            const int32_t grown = idx.empty() ? rows : std::max(rows, *std::max_element(idx.begin(), idx.end()) + 1);
            d.resize(grown, cols + 1);
            for (auto [i, x] : effective) d.at(i, cols) = x;
            break;
        }
        case 11: {
            // The mirror of the column case: an index past the last column adds columns.
            const auto effective = vectorEntries(cols + uniform(0, 2), merge, idx, val);
            m.AppendRow(int32_t(idx.size()), idx.data(), val.data(), merge);
            const int32_t grown = idx.empty() ? cols : std::max(cols, *std::max_element(idx.begin(), idx.end()) + 1);
            d.resize(rows + 1, grown);
            for (auto [j, x] : effective) d.at(rows, j) = x;
            break;
        }
        case 12: {
            const int32_t n = uniform(0, 3);
            std::vector<int64_t> starts{0};
            std::vector<int32_t> allIdx;
            std::vector<double> allVal;
            std::vector<std::map<int32_t, double>> effective;
            for (int32_t k = 0; k < n; ++k) {
                // These entries stay below cols, so a block append adds rows only.
                effective.push_back(vectorEntries(cols, merge, idx, val));
                allIdx.insert(allIdx.end(), idx.begin(), idx.end());
                allVal.insert(allVal.end(), val.begin(), val.end());
                starts.push_back(int64_t(allIdx.size()));
            }
            m.AppendRows(n, starts.data(), allIdx.data(), allVal.data(), merge);
            d.resize(rows + n, cols);
            for (int32_t k = 0; k < n; ++k)
                for (auto [j, x] : effective[k]) d.at(rows + k, j) = x;
            break;
        }
        case 13: {
            // Zero is a legal count and must leave the matrix as it was.
            const int32_t n = uniform(0, 4);
            if (chance(0.5)) {
                m.AddRows(n);
                d.resize(rows + n, cols);
            } else {
                m.AddColumns(n);
                d.resize(rows, cols + n);
            }
            break;
        }
        case 14: {
            // Delete listed or last rows or columns.
            const bool byRows = chance(0.5);
            const int32_t dim = byRows ? rows : cols;
            // Caps the deletion at 3 and protects small matrices: a dimension of 10 may lose up to
            // 3, one of 4 or 5 at most 1, and one of 3 or less nothing. The bound is therefore not
            // negative even for dimension 0.
            const int32_t n = uniform(0, std::min(std::max(dim - 4, dim / 4), 3));
            std::vector<int32_t> list;
            if (chance(0.5)) {
                // The list comes in random order, so deletion must not rely on sorted input.
                list = distinct(dim, n);
                byRows ? m.DeleteRows(n, list.data()) : m.DeleteColumns(n, list.data());
            } else {
                for (int32_t t = dim - n; t < dim; ++t) list.push_back(t);
                byRows ? m.DeleteLastRows(n) : m.DeleteLastColumns(n);
            }
            Dense kept(byRows ? rows - n : rows, byRows ? cols : cols - n);
            const std::set<int32_t> gone(list.begin(), list.end());
            // ki and kj number the survivors and advance only past kept rows and columns. Deleting
            // row 1 of 4 sends rows 0, 2 and 3 to 0, 1 and 2.
            for (int32_t i = 0, ki = 0; i < rows; ++i) {
                if (byRows && gone.count(i)) continue;
                for (int32_t j = 0, kj = 0; j < cols; ++j) {
                    if (!byRows && gone.count(j)) continue;
                    kept.at(ki, kj++) = d.at(i, j);
                }
                ++ki;
            }
            d = kept;
            break;
        }
        case 15:
            if (filled) {
                if (chance(0.5)) {
                    const int32_t j = uniform(0, cols - 1);
                    const auto effective = vectorEntries(rows, merge, idx, val);
                    m.SetColumn(j, int32_t(idx.size()), idx.data(), val.data(), merge);
                    // Setting a column replaces it whole: rows the new entries don't name become
                    // zero, including those that had pending insertions.
                    for (int32_t i = 0; i < rows; ++i) d.at(i, j) = effective.count(i) ? effective.at(i) : 0.0;
                } else {
                    const int32_t i = uniform(0, rows - 1);
                    const auto effective = vectorEntries(cols, merge, idx, val);
                    m.SetRow(i, int32_t(idx.size()), idx.data(), val.data(), merge);
                    for (int32_t j = 0; j < cols; ++j) d.at(i, j) = effective.count(j) ? effective.at(j) : 0.0;
                }
            }
            break;
        case 16:
            if (filled) {
                const bool byColumns = chance(0.5);
                const int32_t majors = byColumns ? cols : rows;
                const int32_t minors = byColumns ? rows : cols;
                const std::vector<int32_t> list = distinct(majors, uniform(1, 3));
                // Only SetColumns takes separate lengths, so rows are always passed without them.
                const bool withLengths = byColumns && chance(0.5);
                std::vector<int64_t> starts{0};
                std::vector<int32_t> lengths, allIdx;
                std::vector<double> allVal;
                for (int32_t v : list) {
                    auto effective = vectorEntries(minors, merge, idx, val);
                    allIdx.insert(allIdx.end(), idx.begin(), idx.end());
                    allVal.insert(allVal.end(), val.begin(), val.end());
                    lengths.push_back(int32_t(idx.size()));
                    if (withLengths) {
                        // A tail the given length leaves out.
                        allIdx.push_back(0);
                        // 99.0 is not among the values drawn elsewhere, so a tail entry read by
                        // mistake shows up as a wrong coefficient in row 0.
                        allVal.push_back(99.0);
                    }
                    // The start counts the tail as well: a first vector of two entries has length
                    // 2, but the next one starts at 3.
                    starts.push_back(int64_t(allIdx.size()));
                    for (int32_t r = 0; r < minors; ++r) {
                        const double x = effective.count(r) ? effective.at(r) : 0.0;
                        byColumns ? d.at(r, v) = x : d.at(v, r) = x;
                    }
                }
                if (byColumns)
                    m.SetColumns(int32_t(list.size()), list.data(), starts.data(), allIdx.data(), allVal.data(),
                                 withLengths ? lengths.data() : nullptr, merge);
                else
                    m.SetRows(int32_t(list.size()), list.data(), starts.data(), allIdx.data(), allVal.data(), merge);
            }
            break;
        case 17:
            if (chance(0.5)) {
                m.SortVectors(0, nullptr);
            } else {
                // Numbers are drawn from the major vectors, which are rows or columns depending on
                // the current orientation.
                const std::vector<int32_t> list = distinct(m.GetNumVectors(), 2);
                m.SortVectors(int32_t(list.size()), list.data());
            }
            break;
        case 18:
            // Reordering entries inside vectors moves no coefficient, so d is left alone here and
            // after sorting.
            m.ShuffleVectors();
            break;
        case 19: {
            // A sub-matrix of the stored entries, then assigned back. The
            // major list (columns of a column-major source) may repeat.
            m.FlushPending();
            const bool colwise = m.IsColumnMajor();
            // Minor indices are drawn without repeats. Major ones may repeat and may outnumber the
            // source by two, so one source vector can be copied several times; an empty dimension
            // gives an empty list.
            auto list = [&](int32_t dim, bool major) {
                if (!major) return distinct(dim, uniform(dim / 2, dim));
                std::vector<int32_t> l(static_cast<size_t>(dim > 0 ? uniform(dim / 2, dim + 2) : 0));
                for (int32_t& v : l) v = uniform(0, dim - 1);
                return l;
            };
            std::vector<int32_t> rl = list(rows, !colwise);
            std::vector<int32_t> cl = list(cols, colwise);
            const int32_t nr = int32_t(rl.size());
            const int32_t nc = int32_t(cl.size());
            // A null row list stands for all rows in their natural order. It is tried only where
            // rows are the minor dimension and all were drawn, and the list is then reset to 0, 1,
            // 2, ... so that the expected matrix is built in that same order.
            const bool allRows = chance(0.2) && nr == rows && colwise;
            if (allRows) std::iota(rl.begin(), rl.end(), 0);
            const bool valid = (nr > 0 && nc > 0) ? m.GetNumVectors() > 0 && m.GetVectorDim() > 0 : true;
            if (!valid) break;
            Matrix sub(m, nr, allRows ? nullptr : rl.data(), nc, cl.data(), chance(0.5) ? 0.0 : 0.3, uniform(0, 2));
            Dense expected(nr, nc);
            for (int32_t a = 0; a < nr; ++a)
                for (int32_t b = 0; b < nc; ++b) expected.at(a, b) = d.at(rl[a], cl[b]);
            // Gives the new matrix one cache list per vector before its coefficients are read.
            sub.SyncCacheSize();
            ExpectStorageConsistent(sub);
            ExpectCoefficients(sub, expected);
            m.Assign(sub);
            d = expected;
            break;
        }
        case 20: {
            // AppendRowsOf is internal: merged before, cache synced after.
            Matrix other(&env, MemModuleMatrix);
            Dense o;
            // Built with as many columns as m, and with nothing pending because the append works
            // on stored entries.
            randomMatrix(other, o, uniform(0, 3), cols, false);
            m.FlushPending();
            m.AppendRowsOf(other);
            m.SyncCacheSize();
            d.resize(rows + o.rows, cols);
            for (int32_t i = 0; i < o.rows; ++i)
                for (int32_t j = 0; j < cols; ++j) d.at(rows + i, j) = o.at(i, j);
            break;
        }
        case 21: {
            Matrix other(&env, MemModuleMatrix);
            Dense o;
            // The row count of other equals the column count of m, so its transpose fits below m
            // and adds o.cols rows. Its insertions are left pending and must arrive too.
            randomMatrix(other, o, cols, uniform(0, 3), true);
            m.AppendTransposeOf(other);
            // The source keeps its coefficients but ends up column-major, whichever way it was
            // laid out before.
            ExpectCoefficients(other, o);
            EXPECT_TRUE(other.IsColumnMajor());
            d.resize(rows + o.cols, cols);
            for (int32_t i = 0; i < o.cols; ++i)
                for (int32_t j = 0; j < cols; ++j) d.at(rows + i, j) = o.at(j, i);
            break;
        }
        case 22: {
            Matrix other(&env, MemModuleMatrix);
            Dense o;
            randomMatrix(other, o, uniform(2, 10), uniform(2, 10), true);
            if (chance(0.5)) {
                // A copy carries the pending insertions along, so the full reference o applies.
                m.CopyFrom(other);
                d = o;
            } else {
                m.Assign(other);  // the stored entries only
                // Assign leaves insertions behind, so o would be wrong here; the reference is
                // rebuilt from what other has in storage.
                d = StoredEntries(other);
            }
            break;
        }
        case 23:
            // Clearing happens in about one step of 150, a few times per run, so that most steps
            // work on a filled matrix.
            if (chance(0.2)) {
                m.Clear();
                d = Dense();
            }
            break;
        case 24:
            m.FlushPending();
            m.Compact();
            // Each slot is at least as long as its vector, so an end equal to the stored count
            // proves that no slack is left anywhere.
            ASSERT_EQ(m.GetBegins()[m.GetNumVectors()], m.GetStoredNonzeros());
            break;
        case 25:
            if (filled) {
                // Extraction: the vector's nonzeros, pending insertions applied.
                const bool column = chance(0.5);
                const int32_t k = uniform(0, (column ? cols : rows) - 1);
                // An upper bound taken before the call: room for every stored and pending entry,
                // whatever the extraction writes along the way.
                const auto room = size_t(rows + cols) + size_t(m.GetNumPending()) + size_t(m.GetStoredNonzeros());
                std::vector<int32_t> out(room);
                std::vector<double> outVal(room);
                int32_t length = -1;
                column ? m.GetColumn(k, length, out.data(), outVal.data())
                       : m.GetRow(k, length, out.data(), outVal.data());
                std::map<int32_t, double> got;
                // emplace reports false for an index already present, so an entry returned twice
                // fails here.
                for (int32_t p = 0; p < length; ++p) ASSERT_TRUE(got.emplace(out[p], outVal[p]).second);
                std::map<int32_t, double> want;
                for (int32_t r = 0; r < (column ? rows : cols); ++r) {
                    const double x = column ? d.at(r, k) : d.at(k, r);
                    if (x != 0.0) want[r] = x;
                }
                // want leaves out zeros, so an extracted zero fails as surely as a missing entry.
                ASSERT_EQ(got, want);
                // Extracting a column requires column-major storage, and a row row-major, so the
                // call switches orientation when needed.
                ASSERT_EQ(m.IsColumnMajor(), column);
            }
            break;
        case 26:
            if (filled) {
                const bool column = chance(0.5);
                const int32_t k = uniform(0, (column ? cols : rows) - 1);
                const int32_t length = column ? m.GetColumnLength(k) : m.GetRowLength(k);
                // Length queries merge first, so nothing may be pending once they return.
                ASSERT_EQ(m.GetNumPending(), 0);
                int64_t want = 0;
                for (int32_t r = 0; r < (column ? rows : cols); ++r) want += (column ? d.at(r, k) : d.at(k, r)) != 0.0;
                // Explicit zeros appended are stored too.
                ASSERT_GE(length, want);
                // Stored lengths are indexed by major vector, so this holds only if the query has
                // also turned the matrix to the matching orientation.
                ASSERT_EQ(length, m.GetStoredLength(k));
            }
            break;
        case 27: {
            const int64_t nz = m.GetNumNonzeros();
            ASSERT_EQ(m.GetNumPending(), 0);
            // The count may exceed that of the reference because appended zeros occupy storage.
            // The next check skips zeros on both sides and can therefore demand equality.
            ASSERT_GE(nz, d.nonzeros());
            ASSERT_EQ(StoredEntries(m).nonzeros(), d.nonzeros());
            break;
        }
        case 28:
            // Capacity calls must not alter a coefficient, so none of these branches touches the
            // reference.
            switch (uniform(0, 3)) {
                case 0:
                    m.ReserveNonzeros(m.GetStoredNonzeros() + uniform(0, 50));
                    break;
                case 1:
                    m.ReleaseCache();
                    break;
                case 2:
                    m.ReserveMajor(m.GetNumVectors() + uniform(0, 4));
                    break;
                default:
                    m.ReserveRows(rows + uniform(0, 4));
                    break;
            }
            break;
        default:
            if (chance(0.5)) {
                m.MakeColumnMajor();
                ASSERT_TRUE(m.IsColumnMajor());
            } else {
                m.MakeRowMajor();
                ASSERT_FALSE(m.IsColumnMajor());
            }
            break;
    }
}

TEST_P(MatrixDifferentialTest, RandomOperationsKeepTheCoefficients) {
    Matrix m(&env, MemModuleMatrix);
    // Zero leaves no room to insert, which forces storage to be re-laid; the larger ratios let
    // insertions use free slots. The two ratios are drawn independently, giving nine combinations.
    static const double kSpares[] = {0.0, 0.15, 0.5};
    m.SetVectorSpareRatio(kSpares[uniform(0, 2)]);
    m.SetTotalSpareRatio(kSpares[uniform(0, 2)]);
    Dense d;
    randomMatrix(m, d, uniform(0, 10), uniform(0, 10), true);
    for (int t = 0; t < 600; ++t) {
        // Adds the step number to every failure message, which with the seed locates the failing
        // operation.
        SCOPED_TRACE(t);
        step(m, d);
        if (HasFatalFailure()) return;
        // Keep the matrix small: shrink it when it has grown.
        if (d.rows > 16) {
            // Beyond 16 rows the matrix is cut back to 10, so 18 rows lose the last 8. This bounds
            // the cost of comparing every coefficient at every step, and it exercises deletion on
            // larger matrices.
            m.DeleteLastRows(d.rows - 10);
            d.resize(10, d.cols);
        }
        if (d.cols > 16) {
            m.DeleteLastColumns(d.cols - 10);
            d.resize(d.rows, 10);
        }
        ExpectStorageConsistent(m);
        ExpectCacheConsistent(m);
        ExpectCoefficients(m, d);
        // The three checks assert inside helpers, which return only from themselves, so the loop
        // has to be stopped here.
        if (HasFatalFailure()) return;
        if (m.GetNumPending() == 0) {
            // Without pending insertions the stored entries are the matrix.
            const Dense stored = StoredEntries(m);
            // Both are laid out row by row with the same dimensions, so comparing the arrays
            // compares every position; explicit stored zeros look the same as absent entries.
            ASSERT_EQ(stored.a, d.a);
        }
    }
}

// Range leaves out its end, so the seeds are 1 to 40, each a separate test of 600 steps.
INSTANTIATE_TEST_SUITE_P(Seeds, MatrixDifferentialTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace mipsolver::test
