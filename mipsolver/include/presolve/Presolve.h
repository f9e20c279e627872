#pragma once

#include <cstdint>

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class PresolveWorkWrapper;
class RowColData;

// The tightest bounds the rows of column j imply for it, from the rows'
// activity bounds (finite parts and counts of infinite contributions), with
// the row giving each (-1 and -1e50 or 1e50 where no row bounds that side).
// Free rows and rows with two or more infinite terms on both sides give
// nothing.
void PresolveImpliedColumnBounds(int32_t j, const double* minActivity, const double* maxActivity,
                                 const int32_t* minInfinite, const int32_t* maxInfinite, int32_t* lowerRow,
                                 int32_t* upperRow, double* impliedLower, double* impliedUpper,
                                 PresolveWorkWrapper& wrapper, bool readPending);

// Bound propagation over rows: tightens the working column bounds from the
// activity bounds of the rows (starting with the first startRows entries of
// queue, or every row for -1), at most rows * workFactor row visits, then
// relaxes the tightened bounds again by mode and repairs the statuses of the
// solution (when given). Changed columns are appended to changedList, each
// once, counting up changedCount; directionMarks (when given) say per row
// which bounds it tightened. An infeasible problem leaves the working data
// as the reference data are. The queue and the list hold rows and columns.
// Mode 0 fixes ranges that closed within 1e-12; mode 1 gives back 0.1 of a
// significant tightening; mode 2 and above widen a tightened range again by
// a random amount that shrinks with the column's number of entries, within
// the reference bounds. Rows are drawn from the queue at random (the
// environment's generator), so a run is repeatable for a given seed.
void PresolveBoundShift(Env* env, int32_t startRows, int32_t* queue, int32_t* changedCount, int32_t* changedList,
                        int32_t* directionMarks, int32_t rows, int32_t cols, const RowColData* referenceRows,
                        const RowColData* referenceCols, RowColData* workRows, RowColData* workCols,
                        const Matrix* colMatrix, const Matrix* rowMatrix, MipSolution* solution, int32_t workFactor,
                        int32_t mode, double tol, bool integerRounding);

}  // namespace mipsolver
