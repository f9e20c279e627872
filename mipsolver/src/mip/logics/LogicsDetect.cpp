// The Logics store's detection entry points: the dimension checks, then the
// builder of each step.
#include "matrix/Matrix.h"
#include "mip/logics/ImplicationDetection.h"
#include "mip/logics/Logics.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

// The store's variable numbering depends on both sizes, so input of any other shape is refused
// before a builder runs. Both containers must also report exactly m and n entries.
void Logics::checkDimensions(int32_t m, int32_t n, const RowColData& rows, const RowColData& columns) const {
    if (m != numRows_ || n != numColumns_ || rows.GetCount() != m || columns.GetCount() != n) ThrowInternalError();
}

namespace {

// The builders read the row-wise matrix's stored entries row by row.
void checkRowMatrix(const Matrix& rowMatrix, int32_t m, int32_t n) {
    // With no rows there are no entries to read, so any matrix passes here, even one that is
    // column-major or sized differently.
    if (m == 0) return;
    // Entries still pending count as a failure too, because a read of the stored entries would not
    // include them.
    if (rowMatrix.IsColumnMajor() || rowMatrix.GetNumRows() != m || rowMatrix.GetNumCols() != n ||
        rowMatrix.GetNumPending() != 0)
        ThrowInternalError();
}

}  // namespace

// The dimension check comes before the matrix check, and both run before Guarded, so bad input
// throws before the builder has touched the store. This step and FindImplications pass the whole
// store to their builder.
int64_t Logics::FindVariableBounds(Env* env, int32_t m, int32_t n, const RowColData& rows,
                                   const RowColData& columns, const Matrix& columnMatrix, const Matrix& rowMatrix,
                                   double tol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    return Guarded([&] { return DeriveVariableBounds(env, *this, m, n, rows, columns, columnMatrix, rowMatrix, tol); });
}

// Takes the same arguments and checks as FindVariableBounds. The int64_t that the builder returns
// is handed back unchanged.
int64_t Logics::FindImplications(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                                 const Matrix& columnMatrix, const Matrix& rowMatrix, double tol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    return Guarded([&] { return DeriveImplications(env, *this, m, n, rows, columns, columnMatrix, rowMatrix, tol); });
}

// The builder receives only cliqueGraph_ to fill, not the whole store as in the two steps above.
int64_t Logics::FindCliques(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                            const Matrix& columnMatrix, const Matrix& rowMatrix, double tol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    return Guarded([&] {
        return CliqueGraph::FindCliquesFromRows(env, cliqueGraph_, m, n, rows, columns, columnMatrix, rowMatrix, tol);
    });
}

// Works on the same cliqueGraph_ that FindCliques fills, so cliques found earlier are there to
// extend. It takes a second tolerance, primalTol, alongside tol.
int64_t Logics::ExtendCliques(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                              const Matrix& columnMatrix, const Matrix& rowMatrix, double tol, double primalTol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    return Guarded([&] {
        return CliqueGraph::ExtendCliquesFromRows(env, cliqueGraph_, m, n, rows, columns, columnMatrix, rowMatrix,
                                                  tol, primalTol);
    });
}

// The counterpart of FindCliques for covers: the builder gets coverGraph_ and leaves the clique
// graph out of its arguments.
int64_t Logics::FindCovers(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                           const Matrix& columnMatrix, const Matrix& rowMatrix, double tol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    return Guarded([&] {
        return CoverGraph::FindCoversFromRows(env, coverGraph_, m, n, rows, columns, columnMatrix, rowMatrix, tol,
                                              nullptr);
    });
}

int64_t Logics::ExtendCovers(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                             const Matrix& columnMatrix, const Matrix& rowMatrix, double tol, double primalTol) {
    checkDimensions(m, n, rows, columns);
    checkRowMatrix(rowMatrix, m, n);
    // The lambda spells out its return type, so the builder's result becomes an int64_t before
    // Guarded passes it on.
    return Guarded([&]() -> int64_t {
        return CoverGraph::ExtendCoversFromRows(env, coverGraph_, m, n, rows, columns, columnMatrix, rowMatrix, tol,
                                                primalTol, nullptr);
    });
}

}  // namespace mipsolver
