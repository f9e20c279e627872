#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

// Helpers of the reductions that substitute columns out and so change matrix
// entries. Both matrices of presolve are column-major: the column matrix
// holds column j as its major vector j, the row matrix row i as its major
// vector i. Entries are written into the storage at once rather than left
// pending, because the nested records and the work view read stored entries.

// a(i, j) = x in both matrices (0 removes the entry).
inline void SetMatrixEntry(Matrix& colMatrix, Matrix& rowMatrix, int32_t i, int32_t j, double x) {
    colMatrix.SetCoefficient(i, j, x, false);
    rowMatrix.SetCoefficient(j, i, x, false);
}

// A sum of two terms is taken for an exact zero when it is below this share
// of the larger term: what is left is the round-off of the two (rows that
// the model states twice reach presolve with coefficients that differ in
// their twelfth digit, one of them divided by a factor and multiplied back),
// and kept as a coefficient it would be read as a row of its own, such as
// 3.6e-12 x = 2.9e-11 that fixes x at 8 far outside its bounds.
constexpr double kCancellation = 1e-9;

// The drop tolerance for adding `added` to an entry that holds `old`: the
// absolute floor, or the round-off share of the larger term.
inline double CancellationTolerance(double old, double added, double floor) {
    return std::max(floor, kCancellation * std::max(std::fabs(old), std::fabs(added)));
}

// side - shift, exactly 0 when the two cancel to within their round-off.
inline double ShiftedSide(double side, double shift) {
    const double v = side - shift;
    return std::fabs(v) <= kCancellation * std::max(std::fabs(side), std::fabs(shift)) ? 0.0 : v;
}

// The margin by which a bound that a row derives for an integer column may
// pass an integer and still be rounded back to it: the multiple of the
// integrality tolerance, but never more than lets the row (or the bound
// that the column stands for) miss its side by the primal tolerance once
// the row has left the problem, relative to a side past 1. The bound is
// side / coefficient, so the miss is the margin times the coefficient:
// 1e6 z >= 36 gives z >= 3.6e-5, which the integrality margin alone rounded
// to z >= 0, and the point z = 0 broke the row by 36.
inline double IntegerRoundingMargin(double integralityMargin, double tolPrimal, double side, double coefficient) {
    const double rowMargin = tolPrimal * std::max(1.0, std::fabs(side)) / std::fabs(coefficient);
    return std::min(integralityMargin, rowMargin);
}

// Copies the stored major vector k (a column of the column matrix, a row of
// the row matrix) into the arrays, which have room for it; returns its
// length.
inline int32_t CopyMajor(const Matrix& m, int32_t k, int32_t* indices, double* values) {
    const int64_t b = m.GetBegins()[k];
    const int32_t n = m.GetLengths()[k];
    for (int32_t e = 0; e < n; ++e) {
        indices[e] = m.GetIndices()[b + e];
        values[e] = m.GetValues()[b + e];
    }
    return n;
}

// A storage row of an elimination matrix (its major vector k), pending
// insertions applied, into the vectors.
inline void ReadStorageRow(Matrix& elim, int32_t k, MemVector<int32_t>& indices, MemVector<double>& values) {
    const size_t room =
        static_cast<size_t>(elim.GetStoredLength(k)) + static_cast<size_t>(elim.GetCache().GetList(k).count);
    indices.resize(room);
    values.resize(room);
    int32_t n = 0;
    elim.GetColumn(k, n, indices.data(), values.data());
    indices.resize(static_cast<size_t>(n));
    values.resize(static_cast<size_t>(n));
}

// Undoes the nested record on top of the stack, which must have the type.
inline void UndoNestedRecord(PostsolveContext& c, PresolveStatistics* stats, int32_t type) {
    if (c.actionStack->empty() || c.actionStack->back()->GetType() != type) ThrowExc(VnlRetPosBug);
    PresolveAction* nested = c.actionStack->back();
    c.actionStack->pop_back();
    try {
        nested->Postsolve(stats, c);
    } catch (...) {
        c.presolve->ReleaseAction(nested);
        throw;
    }
    c.presolve->ReleaseAction(nested);
}

}  // namespace mipsolver
