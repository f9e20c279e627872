/*
 * Removes a column whose live entry sits in an equality row by solving that row for the column.
 * Apply moves the column's cost into the objective constant and a cost on the row, then frees the
 * row through a nested PresolveFreeRow and leaves the column fixed at 0 without cost. Postsolve
 * undoes the nested action first, puts the row's data back, and RestoreSolution computes the
 * column's value from the row. The nested action must therefore be on top of the action stack when
 * Postsolve starts.
 */
#include "presolve/PresolveColumnSingleton.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

void PresolveColumnSingleton::Apply(PresolveColumnSingleton* record, int32_t j, PresolveStatistics* stats,
                                    PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    const Matrix& cm = *w.colMatrix;
    int32_t i = -1;
    double a = 0.0;
    const int64_t b = cm.GetBegins()[j];
    // Takes the first entry in a live row and stops there; entries in removed rows are passed
    // over.
    for (int32_t e = 0; e < cm.GetLengths()[j] && i < 0; ++e)
        if (w.RowCount(cm.GetIndices()[b + e]) > 0) i = cm.GetIndices()[b + e], a = cm.GetValues()[b + e];
    if (i < 0) ThrowExc(VnlRetPosBug);
    const uint8_t key = cols.GetBoundKeys()[j];
    // The row must be an equality, or it would not determine the column. The column's own bounds
    // are not tested: once the row is free nothing enforces them, so they must already follow from
    // the row and its other columns.
    if (key == VnlBndFx || rows.GetBoundKeys()[i] != VnlBndFx) ThrowExc(VnlRetPosBug);
    record->column = j;
    record->columnKey = key;
    record->columnLower = cols.GetLowerBounds()[j];
    record->columnUpper = cols.GetUpperBounds()[j];
    record->row = i;
    record->coefficient = a;
    record->rowKey = VnlBndFx;
    record->rowLower = rows.GetLowerBounds()[i];
    record->rowUpper = rows.GetUpperBounds()[i];
    const double ci = rows.GetCosts()[i];
    const double cj = cols.GetCosts()[j];
    record->rowCost = ci;
    // Cost per unit of right-hand side after substituting the column, including the row's own
    // cost. For 2x + y = 6 with cost 4 on x and none on the row, h is 2 and the constant grows by
    // 12.
    const double h = cj / a + ci;
    record->rowDual = h;
    record->slackStatus = VnlStaFx;
    record->rhs = record->rowLower;
    *w.objConstant += h * record->rhs;
    // As a cost on the row's activity this cancels the column's cost and charges the other
    // columns. In the example it is -2, since 4x = 12 - 2y.
    const double substituted = -(cj / a);
    if (std::isnan(substituted)) ThrowExc(VnlRetNan);
    rows.SetCost(i, substituted);
    rows.SetBoundKey(i, VnlBndFr);
    w.OnRowKeyChange(i, VnlBndFx, VnlBndFr, stats, false, 0, 0);
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    w.engine->ApplyOrRelease(freeRow, [&] { PresolveFreeRow::Apply(freeRow, i, stats, w, false, true); });
    record->rowFreed = true;
    w.engine->PushNested(freeRow);
    w.engine->LogicsOnBoundChange(i, rows.GetTypes()[i], VnlBndFx, record->rowLower, record->rowUpper,
                                  rows.GetTypes()[i], VnlBndFr, rows.GetLowerBounds()[i], rows.GetUpperBounds()[i]);
    // Cleared only after the free-row step has run with it. PresolveCompress deletes a free row
    // only when its cost is zero.
    rows.SetCost(i, 0.0);

    // The column leaves at 0: the kept solutions lose its contribution.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (HoldsDual(s)) {
            s.GetY()[i] = 0.0;
            s.GetYs()[i] = 0.0;
            s.GetRc()[j] = 0.0;
        }
        if (!HoldsPrimal(s)) return;
        const double x = s.GetXxConst()[j];
        double* xs = s.GetXs();
        // Dead rows are included, so that the stored activities keep matching the stored values
        // once x is set to 0.
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) xs[cm.GetIndices()[b + e]] -= cm.GetValues()[b + e] * x;
        s.GetKx()[j] = VnlStaFx;
        s.GetXx()[j] = 0.0;
    });
    // Fixed at 0 with zero cost is the state in which PresolveCompress picks the column up for
    // deletion.
    cols.SetBoundKey(j, VnlBndFx);
    cols.SetLowerBound(j, 0.0);
    cols.SetUpperBound(j, 0.0);
    cols.SetCost(j, 0.0);
    // The column leaves through its row, not at 0: what the Logics store
    // knows about it goes (telling it "fixed at 0" would let it conclude
    // about the column's partners from a value the column never takes).
    w.engine->UpdateLogicsForVariable(*w.numRows + j, 0);
    w.OnColumnKeyChange(j, key, VnlBndFx, stats, false, 0, 0);
    // The activities go first, as clearing the count below would make this test fail.
    if (updateActivities && w.ColumnCount(j) > 0)
        w.engine->UpdateRowActivities(j, key, record->columnLower, record->columnUpper, VnlBndFx, 0.0, 0.0, w);
    if (w.ColumnCount(j) > 0) w.SetColumnCount(j, 0, stats);
    --*w.presolvedNumCols;
    w.engine->RecordReduction(PresolveTypeColumnSingleton);
}

void PresolveColumnSingleton::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    RowColData& cols = *c.colData;
    RowColData& rows = *c.rowData;
    cols.SetBoundKey(column, columnKey);
    cols.SetLowerBound(column, columnLower);
    cols.SetUpperBound(column, columnUpper);
    // The nested action goes before the row's data is written back, so the saved key, bounds and
    // cost have the last word.
    if (rowFreed) {
        if (c.actionStack->empty() || c.actionStack->back()->GetType() != PresolveTypeFreeRow)
            ThrowExc(VnlRetPosBug);
        PresolveAction* nested = c.actionStack->back();
        c.actionStack->pop_back();
        nested->Postsolve(stats, c);
        c.presolve->ReleaseAction(nested);
    }
    rows.SetCost(row, rowCost);
    rows.SetBoundKey(row, rowKey);
    rows.SetLowerBound(row, rowLower);
    rows.SetUpperBound(row, rowUpper);
    *c.objConstant -= rhs * rowDual;
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) { RestoreSolution(s, c); });
}

void PresolveColumnSingleton::RestoreSolution(MipSolution& s, PostsolveContext& c) const {
    if (HoldsPrimal(s)) {
        double* xx = s.GetXx();
        // Zeroed first so that the sum covers the other columns only. With 2x + y = 6 and y = 2
        // this gives x = (6 - 2) / 2 = 2.
        xx[column] = 0.0;
        const Matrix& rm = *c.rowMatrix;
        const int64_t b = rm.GetBegins()[row];
        double sum = 0.0;
        for (int32_t e = 0; e < rm.GetLengths()[row]; ++e) sum += rm.GetValues()[b + e] * xx[rm.GetIndices()[b + e]];
        xx[column] = (rhs - sum) / coefficient;
        s.GetXs()[row] = rhs;
        s.GetKs()[row] = slackStatus;
        // The column becomes basic while the row's slack is fixed, so the restored row brings
        // exactly one basic variable.
        s.GetKx()[column] = VnlStaBa;
    }
    if (HoldsDual(s)) {
        // A basic column has reduced cost 0. The row's y is read, not computed, so it must be in
        // place by now; ys differs from it by the row's own cost.
        s.GetRc()[column] = 0.0;
        s.GetYs()[row] = s.GetYConst()[row] + rowCost;
    }
}

}  // namespace mipsolver
