/*
 * Changes the bounds of rows and columns during presolve, keeping the old key and values in a
 * record from which Postsolve restores them. Dropping a bound changes the key alone; the bound
 * values stay in place, and the key decides which of them count. Some reductions push a second
 * record of their own, and the two are undone in a fixed order. The last reduction instead shifts
 * an integer column of width one onto [0, 1], which also moves the objective constant, the row
 * bounds and the stored solutions. Postsolve code here expects the problem in the state its Apply
 * left, so records must be undone in reverse order.
 */
#include "presolve/PresolveImpliedBounds.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// The index is stored as passed in, local to the row or the column data; a caller that numbers
// rows and columns together has to overwrite it.
void save(ImpliedBoundRecord& record, const RowColData& data, int32_t index) {
    record.index = index;
    record.key = data.GetBoundKeys()[index];
    record.lower = data.GetLowerBounds()[index];
    record.upper = data.GetUpperBounds()[index];
}

void restore(const ImpliedBoundRecord& record, RowColData& data) {
    data.SetBoundKey(record.index, record.key);
    data.SetLowerBound(record.index, record.lower);
    data.SetUpperBound(record.index, record.upper);
}

}  // namespace

// ---- Implied free row -----------------------------------------------------

void PresolveImpliedFreeRow::Apply(PresolveImpliedFreeRow* record, int32_t row, PresolveStatistics* stats,
                                   PresolveWorkWrapper& w) {
    RowColData& rows = *w.rowData;
    save(*record, rows, row);
    rows.SetBoundKey(row, VnlBndFr);
    w.OnRowKeyChange(row, record->key, VnlBndFr, stats, false, 0, 0);
    // Once its key is free the row constrains nothing, so a nested free row record does the actual
    // removal, including the move of the row's cost into the columns.
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    w.engine->ApplyOrRelease(freeRow, [&] { PresolveFreeRow::Apply(freeRow, row, stats, w, false, true); });
    w.engine->PushNested(freeRow);
    w.engine->RecordReduction(PresolveTypeImpliedFreeRow);
}

// The nested free row record must be on top of the stack when this one is undone; anything else
// there is an internal error. It is popped, undone and released here, so the caller's loop does
// not meet it again.
void PresolveImpliedFreeRow::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    if (c.actionStack->empty() || c.actionStack->back()->GetType() != PresolveTypeFreeRow) ThrowExc(VnlRetPosBug);
    PresolveAction* nested = c.actionStack->back();
    c.actionStack->pop_back();
    nested->Postsolve(stats, c);
    c.presolve->ReleaseAction(nested);
    // The nested record has by now rebuilt the row's activity and duals, and what is left is to
    // give the row its old key and bounds.
    restore(*this, *c.rowData);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (HoldsPrimal(s)) s.GetKs()[index] = VnlStaBa;
    });
}

// ---- Implied bounded row --------------------------------------------------

void PresolveImpliedBndRow::Apply(PresolveImpliedBndRow* record, int32_t row, bool lowerSide,
                                  PresolveStatistics* stats, PresolveWorkWrapper& w) {
    RowColData& rows = *w.rowData;
    save(*record, rows, row);
    const uint8_t key = record->key;
    // The side named by lowerSide is dropped and the other one kept if it exists. A row with range
    // [2, 8] and lowerSide set becomes <= 8, while a row that had just a lower bound becomes free.
    const uint8_t newKey = lowerSide ? (HasUpperBound(key) ? VnlBndUp : VnlBndFr)
                                     : (HasLowerBound(key) ? VnlBndLo : VnlBndFr);
    w.OnRowKeyChange(row, key, newKey, stats, false, 0, 0);
    rows.SetBoundKey(row, newKey);
    w.engine->RecordReduction(PresolveTypeImpliedBndRow);
}

void PresolveImpliedBndRow::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& rows = *c.rowData;
    restore(*this, rows);
    // The old and the new state passed here are the same, both being the restored one.
    c.presolve->LogicsOnBoundChange(index, rows.GetTypes()[index], key, lower, upper, rows.GetTypes()[index], key,
                                    lower, upper);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        int8_t& k = s.GetKs()[index];
        // While one side was dropped, a nonbasic row could only be reported at the remaining bound
        // or off it. With the equality back, a nonbasic row takes the fixed status; a basic one
        // stays basic.
        if (key == VnlBndFx && k != VnlStaBa) k = VnlStaFx;
    });
}

// ---- Implied free column --------------------------------------------------

void PresolveImpliedFreeVar::Apply(PresolveImpliedFreeVar* record, int32_t column, PresolveStatistics* stats,
                                   PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& cols = *w.colData;
    save(*record, cols, column);
    cols.SetBoundKey(column, VnlBndFr);
    // A free column has no bound to rest on, so a nonbasic status such as "at lower" would be
    // meaningless and becomes superbasic. The value of x does not change.
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (HoldsPrimal(s) && s.GetKxConst()[column] != VnlStaBa) s.GetKx()[column] = VnlStaSb;
    });
    w.OnColumnKeyChange(column, record->key, VnlBndFr, stats, false, 0, 0);
    cols.SetBoundKey(column, VnlBndFr);
    if (updateActivities)
        w.engine->UpdateRowActivities(column, record->key, record->lower, record->upper, VnlBndFr, record->lower,
                                      record->upper, w);
    // Rows and columns share one numbering here, rows first, which is why the column index is
    // offset by the number of rows.
    w.engine->LogicsOnBoundChange(*w.numRows + column, cols.GetTypes()[column], record->key, record->lower,
                                  record->upper, cols.GetTypes()[column], VnlBndFr, record->lower, record->upper);
    w.engine->RecordReduction(PresolveTypeImpliedFreeVar);
}

void PresolveImpliedFreeVar::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    restore(*this, *c.colData);
    const double tP = c.tolPrimal;
    // Undoes the superbasic status where the restored bounds allow it. With bounds [0, 5], x = 5
    // becomes "at upper", while x = 2.5 matches neither bound and stays superbasic. The lower
    // bound is tested first and wins when both lie within the tolerance. Basic columns are left
    // alone.
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        int8_t& k = s.GetKx()[index];
        if (k != VnlStaSb) return;
        const double x = s.GetXxConst()[index];
        if (HasLowerBound(key) && std::fabs(x - lower) < tP)
            k = VnlStaLo;
        else if (HasUpperBound(key) && std::fabs(upper - x) < tP)
            k = VnlStaUp;
    });
}

// ---- Implied bound of a row or column -------------------------------------

void PresolveImpliedBndVar::Apply(PresolveImpliedBndVar* record, int32_t variable, bool dropLower,
                                  PresolveStatistics* stats, PresolveWorkWrapper& w, bool updateActivities) {
    // The variable is numbered with rows first: with 10 rows, 4 is row 4 and 13 is column 3.
    const int32_t rows = *w.numRows;
    const bool isRow = variable < rows;
    RowColData& data = isRow ? *w.rowData : *w.colData;
    const int32_t index = isRow ? variable : variable - rows;
    const uint8_t key = data.GetBoundKeys()[index];
    // Both sides must exist beforehand, because the new key keeps exactly one of them and is
    // chosen without looking at the old key.
    if (key != VnlBndRa && key != VnlBndFx) ThrowExc(VnlRetPosBug);
    save(*record, data, index);
    // Replaces the local index stored by save with the joint number, from which Postsolve tells a
    // row from a column. For this reason Postsolve cannot use the restore helper.
    record->index = variable;
    const uint8_t newKey = dropLower ? VnlBndUp : VnlBndLo;
    const double l = data.GetLowerBounds()[index], u = data.GetUpperBounds()[index];
    if (isRow) {
        w.OnRowKeyChange(index, key, newKey, stats, false, 0, 0);
        data.SetBoundKey(index, newKey);
    } else {
        w.OnColumnKeyChange(index, key, newKey, stats, false, 0, 0);
        // A binary with one bound is no binary: it becomes a general
        // integer first, and that record, just below this one, is undone
        // right after it.
        if (data.GetTypes()[index] == VnlVarTypeBin) {
            PresolveConvert2Int* convert = w.engine->NewConvert2Int();
            w.engine->ApplyOrRelease(convert,
                                     [&] { PresolveConvert2Int::Apply(convert, index, VnlVarTypeInt, stats, w); });
            w.engine->PushNested(convert);
        }
        data.SetBoundKey(index, newKey);
        // The same l and u are passed as old and new values; the activity bounds change because
        // the new key no longer counts one of them.
        if (updateActivities) w.engine->UpdateRowActivities(index, key, l, u, newKey, l, u, w);
    }
    w.engine->LogicsOnBoundChange(variable, data.GetTypes()[index], key, l, u, data.GetTypes()[index], newKey, l, u);
    w.engine->RecordReduction(PresolveTypeImpliedBndVar);
}

void PresolveImpliedBndVar::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const int32_t rows = *c.numRows;
    const bool isRow = index < rows;
    RowColData& data = isRow ? *c.rowData : *c.colData;
    const int32_t k = isRow ? index : index - rows;
    // Solutions need no work here: Apply changed neither values nor statuses for the dropped
    // bound.
    data.SetBoundKey(k, key);
    data.SetLowerBound(k, lower);
    data.SetUpperBound(k, upper);
}

// ---- Integer column onto [0, 1] -------------------------------------------

void PresolveConvert2Bin::Apply(PresolveConvert2Bin* record, int32_t column, PresolveStatistics* stats,
                                PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& cols = *w.colData;
    RowColData& rows = *w.rowData;
    const uint8_t key = cols.GetBoundKeys()[column];
    const double l = cols.GetLowerBounds()[column], u = cols.GetUpperBounds()[column];
    // The shift onto [0, 1] is valid only for a range of width one. [3, 4] qualifies and [3, 5]
    // throws, as does any other kind of bound.
    if (key != VnlBndRa || std::fabs(u - l - 1) > w.tolPrimal) ThrowExc(VnlRetPosBug);
    record->column = column;
    record->oldType = cols.GetTypes()[column];
    record->oldKey = key;
    record->lower = l;
    record->upper = u;
    w.OnColumnKeyChange(column, VnlBndRa, VnlBndRa, stats, true, record->oldType, VnlVarTypeBin);
    cols.SetType(column, VnlVarTypeBin);
    // The column is replaced by x = l + x' with x' in [0, 1]. Its cost on the fixed part l goes
    // into the objective constant: for l = 3 and cost 5 that is 15.
    cols.SetLowerBound(column, 0.0);
    cols.SetUpperBound(column, 1.0);
    *w.objConstant += cols.GetCosts()[column] * l;
    w.StampColumn(column);
    const Matrix& m = *w.colMatrix;
    const int64_t b = m.GetBegins()[column];
    const int32_t length = m.GetLengths()[column];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t i = m.GetIndices()[b + e];
        const double a = m.GetValues()[b + e];
        const uint8_t rk = rows.GetBoundKeys()[i];
        if (rk == VnlBndFr) continue;
        w.StampRow(i);
        // The fixed part a * l moves to the right-hand side. With l = 3 and a = 2, a row <= 10
        // becomes <= 4.
        if (HasLowerBound(rk)) rows.SetLowerBound(i, rows.GetLowerBounds()[i] - a * l);
        if (HasUpperBound(rk)) rows.SetUpperBound(i, rows.GetUpperBounds()[i] - a * l);
        if (updateActivities && a != 0.0) {
            // Old contribution a l .. a u, new one 0 .. a: the sums move by
            // -a l, and the range keeps its width.
            w.rowMinActivity[i] -= a * l;
            w.rowMaxActivity[i] -= a * l;
        }
    }
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        // Stored points follow the same substitution, and row activities drop by a * l just as the
        // row bounds did, so the distance to each bound is kept. Duals and reduced costs do not
        // depend on the shift.
        s.GetXx()[column] -= l;
        double* xs = s.GetXs();
        for (int32_t e = 0; e < length; ++e)
            if (rows.GetBoundKeys()[m.GetIndices()[b + e]] != VnlBndFr) xs[m.GetIndices()[b + e]] -= m.GetValues()[b + e] * l;
    });
    w.engine->LogicsOnBoundChange(*w.numRows + column, record->oldType, VnlBndRa, l, u, VnlVarTypeBin, VnlBndRa, 0.0,
                                  1.0);
    w.engine->RecordReduction(PresolveTypeConvert2Bin);
}

void PresolveConvert2Bin::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& cols = *c.colData;
    RowColData& rows = *c.rowData;
    // While the column is still the shifted binary: its cliques and covers
    // speak of that binary and lose it.
    c.presolve->UpdateLogicsForVariable(*c.numRows + column, 1);
    // The record holds the original bounds, so they are written back rather than computed from 0
    // and 1, which avoids rounding.
    cols.SetType(column, oldType);
    cols.SetBoundKey(column, oldKey);
    cols.SetLowerBound(column, lower);
    cols.SetUpperBound(column, upper);
    *c.objConstant -= cols.GetCosts()[column] * lower;
    const Matrix& m = *c.colMatrix;
    const int64_t b = m.GetBegins()[column];
    const int32_t length = m.GetLengths()[column];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t i = m.GetIndices()[b + e];
        const double a = m.GetValues()[b + e];
        const uint8_t rk = rows.GetBoundKeys()[i];
        if (rk == VnlBndFr) continue;
        // Adds back what Apply subtracted. Free rows are skipped in both directions, so a row's
        // key must be the same here as it was in Apply.
        if (HasLowerBound(rk)) rows.SetLowerBound(i, rows.GetLowerBounds()[i] + a * lower);
        if (HasUpperBound(rk)) rows.SetUpperBound(i, rows.GetUpperBounds()[i] + a * lower);
    }
    const double t = c.tolPrimal;
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        double& x = s.GetXx()[column];
        x += lower;
        // A status that claims a bound is checked against the shifted value. With bounds [3, 4],
        // "at upper" fits x = 4 but not x = 3, which turns superbasic; the same holds the other
        // way round for "at lower".
        int8_t& k = s.GetKx()[column];
        if (k == VnlStaLo && x > lower + t)
            k = VnlStaSb;
        else if (k == VnlStaUp && x < upper - t)
            k = VnlStaSb;
        double* xs = s.GetXs();
        for (int32_t e = 0; e < length; ++e)
            if (rows.GetBoundKeys()[m.GetIndices()[b + e]] != VnlBndFr) xs[m.GetIndices()[b + e]] += m.GetValues()[b + e] * lower;
    });
}

}  // namespace mipsolver
