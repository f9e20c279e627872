#pragma once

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
