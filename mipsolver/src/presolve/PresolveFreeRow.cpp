/*
 * Takes a row out of the problem and later puts it back. Apply records the row's cost, folds cost
 * times coefficient into the cost of the columns that are not fixed, and clears the row's duals
 * once their effect has moved into the reduced costs. Postsolve relies on that record and on the
 * row's entries still being stored in the row matrix. It takes the cost back out of the columns
 * and rebuilds the row's activity, status and duals.
 */
#include "presolve/PresolveFreeRow.h"

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

void PresolveFreeRow::Apply(PresolveFreeRow* record, int32_t row, PresolveStatistics* stats, PresolveWorkWrapper& w,
                            bool readByCopy, bool updateColumnCounts) {
    if (row < 0 || row >= *w.numRows) ThrowExc(VnlRetPosBug);
    record->row = row;
    record->readByCopy = readByCopy;
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    const double c = rows.GetCosts()[row];
    record->cost = c;
    rows.SetCost(row, 0.0);
    w.SetRowCount(row, 0, stats, false);
    const Matrix& m = *w.rowMatrix;
    const int64_t begin = m.GetBegins()[row];
    const int32_t length = m.GetLengths()[row];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t j = m.GetIndices()[begin + e];
        const double a = m.GetValues()[begin + e];
        if (cols.GetBoundKeys()[j] == VnlBndFx) {
            // A fixed column keeps its cost and its count; just the dual term y * a of the
            // vanishing row moves into its reduced cost.
            ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
                if (HoldsDual(s)) s.GetRc()[j] += s.GetYConst()[row] * a;
            });
            continue;
        }
        if (updateColumnCounts) w.SetColumnCount(j, w.ColumnCount(j) - 1, stats);
        --*w.presolvedNumNonzeros;
        // The row cost prices the row's activity, so it can be carried by the columns instead:
        // with c = 3 and a = 2 the column's cost rises by 6.
        if (c != 0.0) cols.SetCost(j, cols.GetCosts()[j] + c * a);
        // A MIP's dual pool holds rays, which are homogeneous: the row's cost
        // is no part of them.
        const bool rays = w.engine->IsMipMode();
        ForEachSolution(w.solution, w.primalPool, rays ? nullptr : w.dualPool, nullptr, [&](MipSolution& s) {
            if (HoldsDual(s)) s.GetRc()[j] += a * c + s.GetYConst()[row] * a;
        });
        ForEachSolution(nullptr, rays ? w.dualPool : nullptr, w.rayPool, nullptr, [&](MipSolution& s) {
            if (HoldsDual(s)) s.GetRc()[j] += s.GetYConst()[row] * a;
        });
    }
    --*w.presolvedNumRows;
    // The duals can be cleared only after the loop, which reads the row's y for each entry.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (HoldsDual(s)) {
            s.GetY()[row] = 0.0;
            s.GetYs()[row] = 0.0;
        }
        if (HoldsPrimal(s)) s.GetKs()[row] = VnlStaSb;
    });
    w.engine->RecordReduction(PresolveTypeFreeRow);
}

void PresolveFreeRow::Postsolve(PresolveStatistics*, PostsolveContext& ctx) {
    RowColData& rows = *ctx.rowData;
    RowColData& cols = *ctx.colData;
    rows.SetCost(row, cost);
    const Matrix& m = *ctx.rowMatrix;
    const int64_t begin = m.GetBegins()[row];
    const int32_t length = m.GetLengths()[row];
    if (cost != 0.0) {
        for (int32_t e = 0; e < length; ++e) {
            const int32_t j = m.GetIndices()[begin + e];
            // This is the same test as in Apply, so the cost leaves just those columns that
            // received it.
            if (cols.GetBoundKeys()[j] != VnlBndFx) cols.SetCost(j, cols.GetCosts()[j] - cost * m.GetValues()[begin + e]);
        }
    }
    ForEachSolution(ctx.solution, ctx.pool1, ctx.pool2, ctx.pool3, [&](MipSolution& s) {
        if (HoldsPrimal(s)) {
            const double* xx = s.GetXxConst();
            double activity = 0.0;
            for (int32_t e = 0; e < length; ++e) activity += m.GetValues()[begin + e] * xx[m.GetIndices()[begin + e]];
            s.GetXs()[row] = activity;
            s.GetKs()[row] = VnlStaBa;
        }
        if (HoldsDual(s)) {
            // This dual leaves the reduced costs untouched: with cost 3 and a = 2 the column cost
            // has just dropped by 6, and y * a = -6 makes up for it in cost minus y * a.
            s.GetY()[row] = -cost;
            s.GetYs()[row] = 0.0;
        }
    });
}

}  // namespace mipsolver
