/*
 * Deletes rows and columns that no longer matter from the matrices, the row and column data and
 * the kept solutions, and renumbers the rest without gaps. Apply picks free rows without cost and
 * columns fixed at 0 without cost, saves their entries and types, and then cuts everything to the
 * smaller size. Postsolve reverses this by merging the saved vectors back into the column matrix,
 * rebuilding the row matrix from it and spreading data and solutions over the full numbering. The
 * saved lists and indices use the full numbering and ascending order of the lists, which both
 * directions depend on.
 */
#include "presolve/PresolveCompress.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveStatistics.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

template <class T>
MemStl<T> presolveAlloc(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve);
}

// Appends the stored major vector k of m to starts/indices/values.
void saveVector(const Matrix& m, int32_t k, MemVector<int64_t>& starts, MemVector<int32_t>& indices,
                MemVector<double>& values) {
    const int64_t b = m.GetBegins()[k];
    const int32_t n = m.GetLengths()[k];
    indices.insert(indices.end(), m.GetIndices() + b, m.GetIndices() + b + n);
    values.insert(values.end(), m.GetValues() + b, m.GetValues() + b + n);
    // Records the end of this vector, which is also the start of the next one; the caller must
    // have put a leading 0 into starts.
    starts.push_back(static_cast<int64_t>(indices.size()));
}

// Guards both directions: a matrix in the wrong orientation or size would make the index lists
// point at the wrong rows or columns.
void checkShape(const Matrix& colMatrix, int32_t rows, int32_t cols) {
    if (!colMatrix.IsColumnMajor() || colMatrix.GetNumRows() != rows || colMatrix.GetNumCols() != cols)
        ThrowExc(VnlRetPosBug);
}

}  // namespace

PresolveCompress::PresolveCompress(Env* env)
    : PresolveAction(PresolveTypeCompress),
      rowList(presolveAlloc<int32_t>(env)),
      colList(presolveAlloc<int32_t>(env)),
      colStarts(presolveAlloc<int64_t>(env)),
      colIndices(presolveAlloc<int32_t>(env)),
      colValues(presolveAlloc<double>(env)),
      rowStarts(presolveAlloc<int64_t>(env)),
      rowIndices(presolveAlloc<int32_t>(env)),
      rowValues(presolveAlloc<double>(env)),
      rowTypes(presolveAlloc<uint8_t>(env)),
      colTypes(presolveAlloc<uint8_t>(env)) {}

void PresolveCompress::Apply(PresolveCompress* record, PresolveStatistics* stats, PresolveWorkWrapper& w) {
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    const int32_t R = *w.numRows;
    const int32_t C = *w.numCols;
    checkShape(cm, R, C);
    const RowColData& rows = *w.rowData;
    const RowColData& cols = *w.colData;
    // A free row without cost neither restricts nor prices anything, and a column fixed at 0
    // without cost adds nothing to rows or objective. The scans run upwards, so both lists are
    // ascending.
    for (int32_t i = 0; i < R; ++i)
        if (rows.GetBoundKeys()[i] == VnlBndFr && rows.GetCosts()[i] == 0.0) record->rowList.push_back(i);
    for (int32_t j = 0; j < C; ++j)
        if (cols.GetBoundKeys()[j] == VnlBndFx && cols.GetLowerBounds()[j] == 0.0 && cols.GetCosts()[j] == 0.0)
            record->colList.push_back(j);
    const int32_t r = static_cast<int32_t>(record->rowList.size());
    const int32_t c = static_cast<int32_t>(record->colList.size());
    record->removedRows = r;
    record->removedCols = c;
    // The leading 0 is stored even when nothing is removed, so that starts[k] to starts[k + 1]
    // delimits saved vector k.
    record->rowStarts.push_back(0);
    record->colStarts.push_back(0);
    if (r + c > 0) {
        // Holds the count before deletion for now; the count afterwards is subtracted below, so
        // 100 before and 88 after leave 12.
        record->removedNonzeros = cm.GetNumNonzeros();
        // Room for every saved vector at once instead of growth per vector.
        int64_t rowEntries = 0, colEntries = 0;
        for (int32_t i : record->rowList) rowEntries += rm.GetLengths()[i];
        for (int32_t j : record->colList) colEntries += cm.GetLengths()[j];
        record->rowStarts.reserve(static_cast<size_t>(r) + 1);
        record->rowIndices.reserve(static_cast<size_t>(rowEntries));
        record->rowValues.reserve(static_cast<size_t>(rowEntries));
        record->rowTypes.reserve(static_cast<size_t>(r));
        record->colStarts.reserve(static_cast<size_t>(c) + 1);
        record->colIndices.reserve(static_cast<size_t>(colEntries));
        record->colValues.reserve(static_cast<size_t>(colEntries));
        record->colTypes.reserve(static_cast<size_t>(c));
        // Saving has to come before any deletion, while both matrices still have the full
        // numbering. An entry where a deleted row meets a deleted column is saved twice, once with
        // each.
        for (int32_t i : record->rowList) {
            saveVector(rm, i, record->rowStarts, record->rowIndices, record->rowValues);
            record->rowTypes.push_back(rows.GetTypes()[i]);
        }
        for (int32_t j : record->colList) {
            saveVector(cm, j, record->colStarts, record->colIndices, record->colValues);
            record->colTypes.push_back(cols.GetTypes()[j]);
        }
        if (r > 0) {
            // Deleting rows leaves the column numbers alone, so colList is still valid for the
            // second step.
            cm.DeleteRows(r, record->rowList.data());
            w.rowData->Remove(r, record->rowList.data());
            ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool,
                            [&](MipSolution& s) { s.DeleteRows(r, record->rowList.data()); });
        }
        if (c > 0) {
            cm.DeleteColumns(c, record->colList.data());
            w.colData->Remove(c, record->colList.data());
            ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool,
                            [&](MipSolution& s) { s.DeleteColumns(c, record->colList.data()); });
        }
        // Only the column matrix was cut. Its deletions have to be carried out before the row
        // matrix is rebuilt as its transpose, or the two would disagree.
        cm.FlushPending();
        cm.SyncCacheSize();
        rm.SyncCacheSize();
        rm.MakeTranspose(cm, true);
        record->removedNonzeros -= cm.GetNumNonzeros();
        PresolveStatistics& s = stats[1];
        // These rows and columns stop being counted as free and fixed ones; Postsolve adds the
        // same numbers back.
        s.SetCounter(PresolveStatistics::RowsFr, s.GetCounter(PresolveStatistics::RowsFr) - r);
        s.SetCounter(PresolveStatistics::ColsFx, s.GetCounter(PresolveStatistics::ColsFx) - c);
        const int32_t extraRows = PresolveStatistics::kCounters + PresolveStatistics::kExtraRemovedRows;
        const int32_t extraCols = PresolveStatistics::kCounters + PresolveStatistics::kExtraRemovedCols;
        s.SetCounter(extraRows, s.GetCounter(extraRows) - r);
        s.SetCounter(extraCols, s.GetCounter(extraCols) - c);
    }
    // Checked even when nothing was removed: matrix, data and every kept solution must agree on
    // the new size.
    checkShape(cm, R - r, C - c);
    if (w.rowData->GetCount() != R - r || w.colData->GetCount() != C - c) ThrowExc(VnlRetPosBug);
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (s.GetNumRows() != R - r || s.GetNumCols() != C - c) ThrowExc(VnlRetPosBug);
    });
    if (r + c > 0 && w.engine->IsMipMode() && w.engine->GetLogics()) {
        // Kept rows first, then kept columns; a deleted variable lands past
        // the end and is dropped. The store and the branching history move
        // to the new numbering, so that a restart's search keeps what was
        // learnt before it.
        MemVector<int32_t> map{presolveAlloc<int32_t>(w.engine->GetEnv())};
        // Starts with every variable marked as deleted. With 3 rows, 2 columns, row 1 and column 0
        // removed, the map becomes 0, 3, 1, 3, 2, where 3 is the first position past the end.
        map.assign(static_cast<size_t>(R) + C, (R - r) + (C - c));
        int32_t next = 0;
        // A single pointer into rowList is enough because the list is ascending; the column loop
        // below works the same way.
        for (int32_t i = 0, k = 0; i < R; ++i) {
            if (k < r && record->rowList[k] == i) ++k; else map[i] = next++;
        }
        for (int32_t j = 0, k = 0; j < C; ++j) {
            if (k < c && record->colList[k] == j) ++k; else map[R + j] = next++;
        }
        w.engine->CompressLinkedTables(map.data(), R - r, C - c);
    }
    *w.numRows -= r;
    *w.numCols -= c;
    w.engine->RecordReduction(PresolveTypeCompress);
}

void PresolveCompress::Postsolve(PresolveStatistics* stats, PostsolveContext& ctx) {
    const int32_t r = removedRows;
    const int32_t c = removedCols;
    // Nothing was deleted, so the numbering is already the full one.
    if (r + c == 0) return;
    // Still the compressed sizes; N and M are the full ones. Both pairs are needed until the
    // context is updated near the end.
    const int32_t Rc = *ctx.numRows;
    const int32_t Cc = *ctx.numCols;
    Matrix& cm = *ctx.colMatrix;
    checkShape(cm, Rc, Cc);
    const int32_t N = Rc + r;
    const int32_t M = Cc + c;
    PresolveStatistics& s = stats[1];
    s.SetCounter(PresolveStatistics::RowsFr, s.GetCounter(PresolveStatistics::RowsFr) + r);
    s.SetCounter(PresolveStatistics::ColsFx, s.GetCounter(PresolveStatistics::ColsFx) + c);
    const int32_t extraRows = PresolveStatistics::kCounters + PresolveStatistics::kExtraRemovedRows;
    const int32_t extraCols = PresolveStatistics::kCounters + PresolveStatistics::kExtraRemovedCols;
    s.SetCounter(extraRows, s.GetCounter(extraRows) + r);
    s.SetCounter(extraCols, s.GetCounter(extraCols) + c);

    Env* env = ctx.env;
    MemManager* mm = &env->GetMemory()->Manager();
    // Kept rows and columns in the full numbering; -1 marks a deleted one
    // in the maps from full to compressed.
    MemVector<int32_t> keptRows{MemStl<int32_t>(mm, MemModulePresolve)};
    MemVector<int32_t> keptCols{MemStl<int32_t>(mm, MemModulePresolve)};
    // Gives a deleted column its position in colList, which is also the number of its saved
    // vector; a kept column holds -1.
    MemVector<int32_t> deletedColPos{MemStl<int32_t>(mm, MemModulePresolve)};
    deletedColPos.assign(M, -1);
    {
        MemVector<uint8_t> rowDeleted{MemStl<uint8_t>(mm, MemModulePresolve)};
        rowDeleted.assign(N, 0);
        for (int32_t i : rowList) rowDeleted[i] = 1;
        for (int32_t i = 0; i < N; ++i)
            if (!rowDeleted[i]) keptRows.push_back(i);
        for (int32_t k = 0; k < c; ++k) deletedColPos[colList[k]] = k;
        for (int32_t j = 0; j < M; ++j)
            if (deletedColPos[j] < 0) keptCols.push_back(j);
    }
    // A mismatch means that the problem was resized since Apply and that the saved numbering no
    // longer fits.
    if (static_cast<int32_t>(keptRows.size()) != Rc || static_cast<int32_t>(keptCols.size()) != Cc)
        ThrowExc(VnlRetPosBug);
    if (ctx.presolve && ctx.presolve->IsMipMode() && ctx.presolve->GetLogics()) {
        // The facts and the history of the compressed problem in the full
        // numbering.
        MemVector<int32_t> map{MemStl<int32_t>(mm, MemModulePresolve)};
        // The reverse of the map in Apply, from compressed to full, with columns placed after all
        // N rows. In the example of 3 rows and 2 columns it is 0, 2, 4.
        map.reserve(static_cast<size_t>(Rc) + Cc);
        for (int32_t i : keptRows) map.push_back(i);
        for (int32_t j : keptCols) map.push_back(N + j);
        ctx.presolve->ExpandLinkedTables(map.data(), N, M);
    }

    // Entries of deleted rows in kept columns, grouped by column.
    MemVector<int64_t> extraStart{MemStl<int64_t>(mm, MemModulePresolve)};
    // Counting sort by column. Each count goes one slot too high, so the running sum turns slot j
    // into the start of column j and slot j + 1 into its end. Counts of 2, 0 and 1 give 0, 2, 2,
    // 3.
    extraStart.assign(M + 1, 0);
    for (int64_t e = 0; e < rowStarts[r]; ++e)
        if (deletedColPos[rowIndices[e]] < 0) ++extraStart[rowIndices[e] + 1];
    for (int32_t j = 0; j < M; ++j) extraStart[j + 1] += extraStart[j];
    MemVector<int32_t> extraRow{MemStl<int32_t>(mm, MemModulePresolve)};
    MemVector<double> extraVal{MemStl<double>(mm, MemModulePresolve)};
    extraRow.resize(extraStart[M]);
    extraVal.resize(extraStart[M]);
    {
        // A copy that advances as entries are placed, so that extraStart itself still holds the
        // column limits for the rebuild below.
        MemVector<int64_t> fill(extraStart.begin(), extraStart.end() - 1, MemStl<int64_t>(mm, MemModulePresolve));
        for (int32_t k = 0; k < r; ++k)
            for (int64_t e = rowStarts[k]; e < rowStarts[k + 1]; ++e) {
                const int32_t j = rowIndices[e];
                // The saved column has this entry too; taking it from both sides would put it into
                // the matrix twice.
                if (deletedColPos[j] >= 0) continue;  // restored with the deleted column
                extraRow[fill[j]] = rowList[k];
                extraVal[fill[j]++] = rowValues[e];
            }
    }

    // The full matrix by columns, each column in increasing row order.
    const int64_t nz = cm.GetNumNonzeros() + extraStart[M] + colStarts[c];
    MemVector<int64_t> begins{MemStl<int64_t>(mm, MemModulePresolve)};
    MemVector<int32_t> indices{MemStl<int32_t>(mm, MemModulePresolve)};
    MemVector<double> values{MemStl<double>(mm, MemModulePresolve)};
    begins.reserve(M + 1);
    indices.reserve(nz);
    values.reserve(nz);
    begins.push_back(0);
    // From the run's memory manager, as the other work arrays: no heap
    // request per postsolve.
    MemVector<std::pair<int32_t, double>> column{MemStl<std::pair<int32_t, double>>(mm, MemModulePresolve)};
    // Number of the next kept column in the compressed matrix; it advances only when a kept column
    // has been read.
    int32_t compressed = 0;
    for (int32_t j = 0; j < M; ++j) {
        column.clear();
        if (deletedColPos[j] >= 0) {
            const int32_t k = deletedColPos[j];
            // Saved with full row numbers, so they need no mapping, unlike the entries of kept
            // columns below.
            for (int64_t e = colStarts[k]; e < colStarts[k + 1]; ++e) column.emplace_back(colIndices[e], colValues[e]);
        } else {
            const int64_t b = cm.GetBegins()[compressed];
            for (int32_t e = 0; e < cm.GetLengths()[compressed]; ++e)
                column.emplace_back(keptRows[cm.GetIndices()[b + e]], cm.GetValues()[b + e]);
            for (int64_t e = extraStart[j]; e < extraStart[j + 1]; ++e) column.emplace_back(extraRow[e], extraVal[e]);
            ++compressed;
        }
        // Needed because entries of restored rows were appended behind the kept ones. Kept rows 0
        // and 2 followed by restored row 1 must become 0, 1, 2.
        std::sort(column.begin(), column.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [i, a] : column) {
            indices.push_back(i);
            values.push_back(a);
        }
        begins.push_back(static_cast<int64_t>(indices.size()));
    }
    // The old storage can go now, as every entry has been copied into the new arrays.
    cm.ReleaseStorage(false);
    cm.MakeCopyEq(true, N, M, static_cast<int64_t>(indices.size()), values.data(), indices.data(), begins.data(),
                  nullptr);
    cm.SyncCacheSize();
    ctx.rowMatrix->SyncCacheSize();
    ctx.rowMatrix->MakeTranspose(cm, true);

    // Row and column data in the full numbering: deleted rows free with the
    // widest bounds, deleted columns fixed at 0; the records that freed or
    // fixed them put back their own data.
    constexpr double kWidest = std::numeric_limits<double>::max();
    // In place, from the last entry down, as restoreSolution does.
    const auto relay = [&](RowColData& data, int32_t full, const MemVector<int32_t>& kept, uint8_t key,
                           double lower, double upper, const MemVector<uint8_t>& types) {
        // Makes room at the end for the deleted entries; the old ones still sit at the front in
        // compressed order.
        data.Append(full - static_cast<int32_t>(kept.size()));
        int32_t next = static_cast<int32_t>(kept.size()) - 1;
        int32_t deleted = static_cast<int32_t>(types.size()) - 1;
        // Going down, next never exceeds k, so no entry is overwritten before it has been read.
        // With kept 0 and 2 out of 3, position 2 takes entry 1, position 1 is filled in as
        // deleted, and position 0 keeps entry 0.
        for (int32_t k = full - 1; k >= 0; --k) {
            if (next >= 0 && kept[next] == k) {
                data.SetType(k, data.GetTypes()[next]);
                data.SetBoundKey(k, data.GetBoundKeys()[next]);
                data.SetLowerBound(k, data.GetLowerBounds()[next]);
                data.SetUpperBound(k, data.GetUpperBounds()[next]);
                data.SetCost(k, data.GetCosts()[next]);
                data.SetBranchWeight(k, data.GetBranchWeights()[next]);
                --next;
            } else {
                // The types were saved in the order of the ascending list, so reading them from
                // the back matches the downward walk.
                data.SetType(k, types[deleted--]);
                data.SetBoundKey(k, key);
                data.SetLowerBound(k, lower);
                data.SetUpperBound(k, upper);
                data.SetCost(k, 0.0);
                data.SetBranchWeight(k, 1.0);
            }
        }
    };
    // Without deleted rows the row data already has its full numbering; the same holds for the
    // columns.
    if (r > 0) relay(*ctx.rowData, N, keptRows, VnlBndFr, -kWidest, kWidest, rowTypes);
    if (c > 0) relay(*ctx.colData, M, keptCols, VnlBndFx, 0.0, 0.0, colTypes);
    *ctx.numRows = N;
    *ctx.numCols = M;
    ForEachSolution(ctx.solution, ctx.pool1, ctx.pool2, ctx.pool3,
                    [&](MipSolution& sol) { restoreSolution(sol, keptRows.data(), keptCols.data(), N, M); });
}

void PresolveCompress::restoreSolution(MipSolution& s, const int32_t* keptRows, const int32_t* keptCols,
                                       int32_t fullRows, int32_t fullCols) const {
    const int32_t r = removedRows;
    const int32_t c = removedCols;
    // Read before the solution grows and written back at the end, so that resizing cannot change
    // what the solution claims about itself.
    const int32_t status = s.GetStatus();
    const bool defined = s.IsDefined();
    if (r > 0) s.AddRows(r);
    if (c > 0) s.AddColumns(c);
    // The array pointers are fetched below, after both resizes, since growing a solution may move
    // its arrays.
    const bool primal = HoldsPrimal(s);
    const bool dual = HoldsDual(s);
    // In place, from the last position down: a kept entry moves from its
    // compressed position to its full one, never below it, so every entry
    // is read before a later step writes over it.
    if (r > 0) {
        int8_t* ks = primal ? s.GetKs() : nullptr;
        double* xs = primal ? s.GetXs() : nullptr;
        double* y = dual ? s.GetY() : nullptr;
        double* ys = dual ? s.GetYs() : nullptr;
        // Last kept row in compressed numbering; it falls to -1 when no kept row is left, which
        // the test in the loop allows for.
        int32_t next = fullRows - r - 1;
        for (int32_t i = fullRows - 1; i >= 0; --i) {
            const bool kept = next >= 0 && keptRows[next] == i;
            if (primal) {
                // A restored row is free, so it gets the status of a variable resting on no bound,
                // and its multipliers are 0.
                ks[i] = kept ? ks[next] : int8_t(VnlStaSb);
                xs[i] = kept ? xs[next] : 0.0;
            }
            if (dual) {
                y[i] = kept ? y[next] : 0.0;
                ys[i] = kept ? ys[next] : 0.0;
            }
            if (kept) --next;
        }
    }
    if (c > 0) {
        int8_t* kx = primal ? s.GetKx() : nullptr;
        double* xx = primal ? s.GetXx() : nullptr;
        double* rc = dual ? s.GetRc() : nullptr;
        // Same walk as for the rows, with the last kept column as its starting point.
        int32_t next = fullCols - c - 1;
        for (int32_t j = fullCols - 1; j >= 0; --j) {
            const bool kept = next >= 0 && keptCols[next] == j;
            if (primal) {
                // Matches the column data written by Postsolve, where a deleted column is fixed at
                // 0.
                kx[j] = kept ? kx[next] : int8_t(VnlStaFx);
                xx[j] = kept ? xx[next] : 0.0;
            }
            if (dual) rc[j] = kept ? rc[next] : 0.0;
            if (kept) --next;
        }
    }
    s.SetStatus(status);
    // A solution that was not defined before must not become so merely by being expanded.
    if (!defined) return;
    s.SetDefined();
}

}  // namespace mipsolver
