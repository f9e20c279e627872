#pragma once

// A small linear program written out in full: a dense constraint matrix and
// one bound key, bounds and cost per row and per column, filled into the
// caller's objects as an optimize driver holds them.

#include <cstdint>
#include <vector>

#include "matrix/Matrix.h"
#include "rowcol/RowColData.h"

namespace mipsolver::test {

using Dense = std::vector<std::vector<double>>;

struct Bounded {
    uint8_t key;
    double lower, upper, cost;
};

// Appends one entry per element of the list.
inline void FillBounded(RowColData& data, const std::vector<Bounded>& list) {
    data.Append(static_cast<int32_t>(list.size()));
    for (size_t k = 0; k < list.size(); ++k) {
        const auto i = static_cast<int32_t>(k);
        data.SetBoundKey(i, list[k].key);
        data.SetLowerBound(i, list[k].lower);
        data.SetUpperBound(i, list[k].upper);
        data.SetCost(i, list[k].cost);
    }
}

// Appends m rows, then the n columns of a (its nonzero entries).
inline void AppendDenseColumns(Matrix& matrix, const Dense& a, int32_t m, int32_t n) {
    matrix.AddRows(m);
    for (int32_t j = 0; j < n; ++j) {
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (int32_t i = 0; i < m; ++i)
            if (a[i][j] != 0.0) {
                idx.push_back(i);
                val.push_back(a[i][j]);
            }
        matrix.AppendColumn(static_cast<int32_t>(idx.size()), idx.data(), val.data(), false);
    }
}

}  // namespace mipsolver::test
