#pragma once

#include <cstdint>

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class RowColData;

// Bound propagation over rows: tightens the working column bounds from the
// activity bounds of the rows (starting with the first startRows entries of
// queue, or every row for -1), at most rows * workFactor row visits, then
// relaxes the tightened bounds again by mode and repairs the statuses of the
// solution (when given). Changed columns are appended to changedList, each
// once, counting up changedCount; directionMarks (when given) say per row
// which bounds it tightened. An infeasible problem leaves the working data
// as the reference data are. The queue and the list hold rows and columns.
//
// The propagation itself is not built yet: the working data keep the
// bounds they hold, no column is reported changed and the marks are zero.
void PresolveBoundShift(Env* env, int32_t startRows, int32_t* queue, int32_t* changedCount, int32_t* changedList,
                        int32_t* directionMarks, int32_t rows, int32_t cols, const RowColData* referenceRows,
                        const RowColData* referenceCols, RowColData* workRows, RowColData* workCols,
                        const Matrix* colMatrix, const Matrix* rowMatrix, MipSolution* solution, int32_t workFactor,
                        int32_t mode, double tol, bool integerRounding);

}  // namespace mipsolver
