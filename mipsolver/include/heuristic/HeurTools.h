#pragma once

#include <cstdint>

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class RowColData;

// Tries to make an integer solution cheaper by pair moves: after rounding its
// integer columns (and finding every row within tau), each integer column in
// a random order looks for a later partner whose simultaneous unit move
// lowers the objective and leaves every row within tau of its bounds. True
// only when some pair move was made and every row of the result holds; the
// result's row activities and column values are then in rowValues (m) and
// colValues (n). The work limit counts candidate steps, partners and matrix
// entries examined. Problem indexing throughout; colMatrix is by columns.
bool PairShiftImprove(Env& env, int32_t m, int32_t n, const RowColData& rowData, const RowColData& colData,
                      const Matrix& colMatrix, const MipSolution& solution, double* rowValues, double* colValues,
                      double tau, int64_t workLimit);

}  // namespace mipsolver
