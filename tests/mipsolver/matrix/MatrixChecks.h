#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "matrix/Matrix.h"

namespace mipsolver::test {

// A dense matrix the tests compare a Matrix with.
struct Dense {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> a;

    Dense() = default;
    Dense(int32_t r, int32_t c) : rows(r), cols(c), a(static_cast<size_t>(r) * c, 0.0) {}
    double& at(int32_t i, int32_t j) { return a[static_cast<size_t>(i) * cols + j]; }
    double at(int32_t i, int32_t j) const { return a[static_cast<size_t>(i) * cols + j]; }

    Dense transposed() const {
        Dense t(cols, rows);
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j) t.at(j, i) = at(i, j);
        return t;
    }
    void resize(int32_t r, int32_t c) {
        Dense grown(r, c);
        for (int32_t i = 0; i < std::min(rows, r); ++i)
            for (int32_t j = 0; j < std::min(cols, c); ++j) grown.at(i, j) = at(i, j);
        *this = grown;
    }
    int64_t nonzeros() const {
        int64_t n = 0;
        for (double x : a) n += x != 0.0;
        return n;
    }
};

// The storage invariants: slots in order and within capacity, lengths within
// slots, nz_ their sum, every index inside the minor dimension.
inline void ExpectStorageConsistent(const Matrix& m) {
    ASSERT_LE(m.GetNumVectors(), m.GetMaxVectors());
    const int64_t* begin = m.GetBegins();
    ASSERT_NE(begin, nullptr);
    ASSERT_EQ(begin[0], 0);
    int64_t sum = 0;
    for (int32_t k = 0; k < m.GetNumVectors(); ++k) {
        const int32_t size = m.GetLengths()[k];
        ASSERT_GE(size, 0);
        ASSERT_LE(begin[k] + size, begin[k + 1]) << "vector " << k;
        for (int64_t p = begin[k]; p < begin[k] + size; ++p) {
            ASSERT_GE(m.GetIndices()[p], 0);
            ASSERT_LT(m.GetIndices()[p], m.GetVectorDim());
        }
        sum += size;
    }
    ASSERT_LE(begin[m.GetNumVectors()], m.GetMaxNonzeros());
    ASSERT_EQ(sum, m.GetStoredNonzeros());
}

// The cache invariants: one list per major vector, pending count the sum of
// the lists, the dirty list exactly the vectors with insertions, every
// pending index inside the minor dimension.
inline void ExpectCacheConsistent(const Matrix& m) {
    const MatrixCache& cache = m.GetCache();
    ASSERT_EQ(cache.GetNumVectors(), m.GetNumVectors());
    int64_t pending = 0;
    std::set<int32_t> dirty;
    for (uint32_t k = cache.GetDirtyList().head; k != kListEnd; k = cache.VectorHooks()[k].next)
        dirty.insert(static_cast<int32_t>(k));
    ASSERT_EQ(static_cast<int64_t>(dirty.size()), cache.GetDirtyList().count);
    for (int32_t k = 0; k < cache.GetNumVectors(); ++k) {
        const PendingList& list = cache.GetList(k);
        int64_t walked = 0;
        for (uint32_t node = list.tail; node != kListEnd; node = cache.Nodes()[node].prev) {
            ++walked;
            ASSERT_LE(walked, int64_t(list.count));
            ASSERT_LT(cache.Nodes()[node].index, m.GetVectorDim());
            ASSERT_GE(cache.Nodes()[node].index, 0);
        }
        ASSERT_EQ(walked, int64_t(list.count));
        ASSERT_EQ(dirty.count(k) == 1, list.count > 0) << "vector " << k;
        pending += int64_t(list.count);
    }
    ASSERT_EQ(pending, cache.GetNumPending());
    ASSERT_EQ(cache.GetNodesFreed(), cache.GetFreeCount());
}

// Every effective coefficient equals the reference.
inline void ExpectCoefficients(const Matrix& m, const Dense& d) {
    ASSERT_EQ(m.GetNumRows(), d.rows);
    ASSERT_EQ(m.GetNumCols(), d.cols);
    for (int32_t i = 0; i < d.rows; ++i)
        for (int32_t j = 0; j < d.cols; ++j) ASSERT_EQ(m.GetCoefficient(i, j), d.at(i, j)) << "(" << i << ", " << j << ")";
}

// The stored entries alone (pending insertions ignored) as a dense matrix.
inline Dense StoredEntries(const Matrix& m) {
    Dense d(m.GetNumRows(), m.GetNumCols());
    for (int32_t k = 0; k < m.GetNumVectors(); ++k)
        for (int64_t p = m.GetBegins()[k]; p < m.GetBegins()[k] + m.GetLengths()[k]; ++p) {
            const int32_t r = m.GetIndices()[p];
            if (m.IsColumnMajor())
                d.at(r, k) = m.GetValues()[p];
            else
                d.at(k, r) = m.GetValues()[p];
        }
    return d;
}

// A matrix of the dense one's coefficients set immediately, column-major or
// row-major; its cache sized.
inline void Fill(Matrix& m, const Dense& d, bool colwise) {
    m.Clear();
    m.AddRows(d.rows);
    m.AddColumns(d.cols);
    if (!colwise) m.MakeRowMajor();
    for (int32_t i = 0; i < d.rows; ++i)
        for (int32_t j = 0; j < d.cols; ++j)
            if (d.at(i, j) != 0.0) m.SetCoefficient(i, j, d.at(i, j), false);
}

using Entries = std::vector<std::pair<int32_t, double>>;

// The stored entries of major vector k, in storage order.
inline Entries VectorOf(const Matrix& m, int32_t k) {
    Entries e;
    for (int64_t p = m.GetBegins()[k]; p < m.GetBegins()[k] + m.GetLengths()[k]; ++p)
        e.emplace_back(m.GetIndices()[p], m.GetValues()[p]);
    return e;
}

// Appends the given rows and then one column per entry list, entries in the
// order given.
inline void AppendColumns(Matrix& m, int32_t rows, const std::vector<Entries>& cols) {
    m.AddRows(rows);
    for (const Entries& c : cols) {
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (auto [r, x] : c) idx.push_back(r), val.push_back(x);
        m.AppendColumn(int32_t(idx.size()), idx.data(), val.data(), false);
    }
}

// Compressed columns (or rows) of a dense matrix, zeros left out.
struct Compressed {
    std::vector<int64_t> starts{0};
    std::vector<int32_t> indices;
    std::vector<double> values;
};

inline Compressed Compress(const Dense& d, bool colwise) {
    Compressed c;
    const int32_t majors = colwise ? d.cols : d.rows;
    const int32_t minors = colwise ? d.rows : d.cols;
    for (int32_t k = 0; k < majors; ++k) {
        for (int32_t r = 0; r < minors; ++r) {
            const double x = colwise ? d.at(r, k) : d.at(k, r);
            if (x == 0.0) continue;
            c.indices.push_back(r);
            c.values.push_back(x);
        }
        c.starts.push_back(static_cast<int64_t>(c.indices.size()));
    }
    return c;
}

}  // namespace mipsolver::test
