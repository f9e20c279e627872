#pragma once

#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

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

// Dual fixing of the continuous column singletons of one row sum a(k) x(k)
// <= rhs, element by element (candidates: flag 1). A candidate whose cost
// makes it want to use the row is fixed at its upper bound when the row has
// room for it there, or at its lower bound when the row has none left; the
// candidates are taken in the order of their cost per unit of row, each
// then counted at its upper bound. With allowImpliedUpper a candidate
// without an upper bound first gets the one the row implies. A second
// phase does the same for candidates that use the row by decreasing. Keys
// and bounds are edited in place; an implied upper bound below the lower
// one sets infeasible. VnlRetPosBug for a candidate whose key is not Lo,
// Ra or Fx when its turn comes.
void PresolveRowDualFixing(Env* env, double rhs, const int32_t* candidateFlags, double* costs, uint8_t* keys,
                           double* lowers, double* uppers, int32_t count, const double* coefficients,
                           int32_t* changeCount, int32_t* changeCounters, bool* infeasible, bool allowImpliedUpper,
                           double tolCoefficient, double tolFix, double tolCost);

// Work arrays of PresolveRowDualFixing, kept by a caller that fixes row
// after row so that their storage is reused.
struct RowDualFixingScratch {
    std::vector<double> coefficients;
    std::vector<uint8_t> flipped;
    std::vector<std::pair<double, int32_t>> order;
    void Reserve(size_t n) {
        coefficients.reserve(n);
        flipped.reserve(n);
        order.reserve(n);
    }
};

// The same, with the work arrays of `scratch`.
void PresolveRowDualFixing(Env* env, double rhs, const int32_t* candidateFlags, double* costs, uint8_t* keys,
                           double* lowers, double* uppers, int32_t count, const double* coefficients,
                           int32_t* changeCount, int32_t* changeCounters, bool* infeasible, bool allowImpliedUpper,
                           double tolCoefficient, double tolFix, double tolCost, RowDualFixingScratch& scratch);

}  // namespace mipsolver
