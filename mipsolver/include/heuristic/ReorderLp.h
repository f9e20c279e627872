#pragma once

#include <cstdint>
#include <vector>

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class RowColData;

// Puts a node LP into a new row and column order: new row j is old row
// rowOrder[j] and new column j old column colOrder[j] (an empty order is the
// identity). The row and column data and the solution take nNewRows and
// nNewCols entries; only the first nBasisRows rows and nBasisCols columns
// enter the new basis head (basic rows first, then basic columns, each in
// new order; head entries of columns are nBasisRows + column) and, unless
// keepMatrices, the rebuilt matrices. Basic values are not carried over.
// Everything is built on new objects and exchanged at the end, so a failure
// leaves the LP in its old order.
void ReorderLp(Env& env, const std::vector<int32_t>& rowOrder, const std::vector<int32_t>& colOrder,
               int32_t nNewRows, int32_t nNewCols, int32_t nBasisRows, int32_t nBasisCols, RowColData& rowData,
               RowColData& colData, Matrix& rowMatrix, Matrix& colMatrix, MipSolution& solution, bool keepMatrices);

}  // namespace mipsolver
