#pragma once

// Filling a problem's parts from plain lists: the column-wise matrix from
// column lists, row or column data from packed elements. Needs nothing of
// GoogleTest, so that benchmarks share it with the tests.

#include <cstdint>
#include <utility>
#include <vector>

#include "matrix/Matrix.h"
#include "rowcol/RowColData.h"
#include "rowcol/RowColElem.h"

namespace mipsolver::test {

using Column = std::vector<std::pair<int32_t, double>>;

// Appends the rows, then the columns (pending entries merged).
inline void AppendColumns(Matrix& matrix, int32_t rows, const std::vector<Column>& columns) {
    matrix.AddRows(rows);
    for (const Column& c : columns) {
        std::vector<int32_t> index;
        std::vector<double> value;
        for (const auto& [i, v] : c) {
            index.push_back(i);
            value.push_back(v);
        }
        matrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
    }
    matrix.FlushPending();
}

// Appends one entry per element: bound key, cost and bounds.
inline void FillRowColData(RowColData& store, const std::vector<RowColElem>& data) {
    store.Append(static_cast<int32_t>(data.size()));
    for (size_t i = 0; i < data.size(); ++i) {
        store.SetBoundKey(static_cast<int32_t>(i), data[i].key);
        store.SetCost(static_cast<int32_t>(i), data[i].cost);
        store.SetLowerBound(static_cast<int32_t>(i), data[i].lower);
        store.SetUpperBound(static_cast<int32_t>(i), data[i].upper);
    }
}

}  // namespace mipsolver::test
