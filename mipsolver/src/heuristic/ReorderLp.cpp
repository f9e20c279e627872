// The node LP in a new row and column order, its basis carried over by
// status: whatever was basic stays basic at its new place.
#include "heuristic/ReorderLp.h"

#include "matrix/Matrix.h"
#include "memmanager/MemManager.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Builds reordered, possibly shortened copies of the row data, column data, solution and, unless
// told to keep them, both matrices, then swaps them into the caller's objects. Position j of a
// copy is filled from position order[j] of the source, so the old objects must stay untouched
// until the copying is done; that is why the swaps come last. The matrices are cut to the basis
// counts, while bounds and solution values take the new row and column counts.
void copyEntry(RowColData& to, int32_t t, const RowColData& from, int32_t f) {
    to.SetType(t, from.GetTypes()[f]);
    to.SetBoundKey(t, from.GetBoundKeys()[f]);
    to.SetCost(t, from.GetCosts()[f]);
    to.SetLowerBound(t, from.GetLowerBounds()[f]);
    to.SetUpperBound(t, from.GetUpperBounds()[f]);
    to.SetBranchWeight(t, from.GetBranchWeights()[f]);
}

// The order's first count entries (the identity for an empty order).
std::vector<int32_t> prefixOf(const std::vector<int32_t>& order, int32_t count) {
    std::vector<int32_t> out(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) out[static_cast<size_t>(k)] = order.empty() ? k : order[static_cast<size_t>(k)];
    return out;
}

// The listed major vectors (LP rows of the row-wise matrix, LP columns of
// the column-wise one) over the listed minor indices, in list order. A
// row-wise matrix may be held as the column-major storage of its transpose.
Matrix subMatrix(const Matrix& source, const std::vector<int32_t>& major, const std::vector<int32_t>& minor) {
    const auto nMajor = static_cast<int32_t>(major.size());
    const auto nMinor = static_cast<int32_t>(minor.size());
    // Column-major storage takes the two index lists in the opposite order: for 3 listed rows and
    // 5 listed columns of a row-wise matrix held this way, the call passes 5 first and then 3.
    if (source.IsColumnMajor()) return Matrix(source, nMinor, minor.data(), nMajor, major.data(), 0.0, 0);
    return Matrix(source, nMajor, major.data(), nMinor, minor.data(), 0.0, 0);
}

}  // namespace

void ReorderLp(Env& env, const std::vector<int32_t>& rowOrder, const std::vector<int32_t>& colOrder,
               int32_t nNewRows, int32_t nNewCols, int32_t nBasisRows, int32_t nBasisCols, RowColData& rowData,
               RowColData& colData, Matrix& rowMatrix, Matrix& colMatrix, MipSolution& solution, bool keepMatrices) {
    Guarded([&] {
        // Kept aside because the solution's contents are exchanged for those of fresh at the end;
        // it is set again after that swap.
        const int32_t status = solution.GetStatus();
        const auto rowAt = [&](int32_t j) { return rowOrder.empty() ? j : rowOrder[static_cast<size_t>(j)]; };
        const auto colAt = [&](int32_t j) { return colOrder.empty() ? j : colOrder[static_cast<size_t>(j)]; };
        RowColData newRows(&env, rowData.GetModule());
        RowColData newCols(&env, colData.GetModule());
        newRows.Append(nNewRows);
        newCols.Append(nNewCols);
        MipSolution fresh(&env);
        fresh.AddRows(nNewRows);
        fresh.AddColumns(nNewCols);
        int32_t* head = fresh.GetBasisHead();
        // Next free slot of the basis head, shared by both loops: basic rows are entered first,
        // basic columns follow.
        int32_t filled = 0;
        const int8_t* ks = solution.GetKsConst();
        const double* xs = solution.GetXsConst();
        const double* y = solution.GetYConst();
        const double* ys = solution.GetYsConst();
        for (int32_t j = 0; j < nNewRows; ++j) {
            const int32_t p = rowAt(j);
            copyEntry(newRows, j, rowData, p);
            // A value array the old solution lacks is skipped, leaving the entry as AddRows made
            // it.
            if (ks) fresh.GetKs()[j] = ks[p];
            if (xs) fresh.GetXs()[j] = xs[p];
            if (y && fresh.GetYConst()) fresh.GetY()[j] = y[p];
            if (ys && fresh.GetYsConst()) fresh.GetYs()[j] = ys[p];
            // Rows at or beyond nBasisRows keep their status but never enter the head. The test on
            // filled keeps the writes within nNewRows entries.
            if (ks && j < nBasisRows && ks[p] == VnlStaBa && filled < nNewRows) head[filled++] = j;
        }
        const int8_t* kx = solution.GetKxConst();
        const double* xx = solution.GetXxConst();
        const double* rc = solution.GetRcConst();
        for (int32_t j = 0; j < nNewCols; ++j) {
            const int32_t p = colAt(j);
            copyEntry(newCols, j, colData, p);
            if (kx) fresh.GetKx()[j] = kx[p];
            if (xx) fresh.GetXx()[j] = xx[p];
            if (rc && fresh.GetRcConst()) fresh.GetRc()[j] = rc[p];
            // The head numbers columns after the basis rows, not after the new rows: with
            // nBasisRows = 4, column 2 is entered as 6.
            if (kx && j < nBasisCols && kx[p] == VnlStaBa && filled < nNewRows) head[filled++] = nBasisRows + j;
        }
        if (!keepMatrices) {
            // The index lists reach only to the basis counts, so rows and columns past them get
            // bounds and values here but no matrix entries.
            const std::vector<int32_t> rows = prefixOf(rowOrder, nBasisRows);
            const std::vector<int32_t> cols = prefixOf(colOrder, nBasisCols);
            Matrix byRow = subMatrix(rowMatrix, rows, cols);
            Matrix byCol = subMatrix(colMatrix, cols, rows);
            byRow.SyncCacheSize();
            byCol.SyncCacheSize();
            // Both submatrices are finished before either swap, since each is built from the
            // caller's old matrix.
            rowMatrix.Swap(byRow);
            colMatrix.Swap(byCol);
        }
        rowData.Swap(newRows);
        colData.Swap(newCols);
        if (solution.IsDefined()) fresh.SetDefined();
        solution.Swap(fresh);
        solution.SetStatus(status);
    });
}

}  // namespace mipsolver
