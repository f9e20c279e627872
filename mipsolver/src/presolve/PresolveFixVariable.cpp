/*
 * Takes a column out of the problem at one of its bounds, or at zero if it is free, by
 * substituting its value. The cost term moves into the objective constant and the matrix terms
 * into the row sides, after which the column stands fixed at zero with zero cost. The record keeps
 * the old key, bounds and cost, from which postsolve derives the value again, reverses the shifts
 * and gives the solutions the column's value, reduced cost and status. Both directions walk the
 * column's entries in the column matrix.
 */
#include "presolve/PresolveFixVariable.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

double PresolveFixVariable::FixedValue() const {
    if (key == VnlBndFr) return 0.0;
    return atLower ? lower : upper;
}

// The old key and bounds passed in serve only the activity update and the final logics call; the
// fixed value and the record come from the bounds stored in the column on entry.
void PresolveFixVariable::Apply(PresolveFixVariable* record, int32_t column, PresolveStatistics* stats,
                                PresolveWorkWrapper& w, bool countRowsIfFixed, bool updateActivities, uint8_t oldKey,
                                double oldLower, double oldUpper, bool atLower, bool readByCopy, bool noLogics) {
    RowColData& cols = *w.colData;
    RowColData& rows = *w.rowData;
    const uint8_t key = cols.GetBoundKeys()[column];
    // The chosen side must have a bound: a column with only an upper bound cannot be fixed with
    // atLower set.
    if (key != VnlBndFr && !(atLower ? HasLowerBound(key) : HasUpperBound(key))) ThrowExc(VnlRetPosBug);
    record->column = column;
    record->atLower = atLower;
    record->readByCopy = readByCopy;
    record->key = key;
    record->lower = cols.GetLowerBounds()[column];
    record->upper = cols.GetUpperBounds()[column];
    record->cost = cols.GetCosts()[column];
    // A column that was already fixed on entry lowers the row counts only if the caller asks for
    // it, while the nonzero total drops either way.
    const bool dropCounts = key != VnlBndFx || countRowsIfFixed;
    if (key != VnlBndFx) {
        w.OnColumnKeyChange(column, key, VnlBndFx, stats, false, 0, 0);
        cols.SetBoundKey(column, VnlBndFx);
    }
    w.SetColumnCount(column, 0, stats);
    cols.SetLowerBound(column, 0.0);
    cols.SetUpperBound(column, 0.0);
    // Read from the record, because the column's own bounds are already zero here.
    const double v = record->FixedValue();
    const double cost = record->cost;
    *w.objConstant += v * cost;
    cols.SetCost(column, 0.0);
    // Reduced costs carry the cost the column no longer has; only solutions
    // with duals have them.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, nullptr, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[column] -= cost;
    });

    w.StampColumn(column);
    const Matrix& m = *w.colMatrix;
    const int64_t begin = m.GetBegins()[column];
    const int32_t length = m.GetLengths()[column];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t i = m.GetIndices()[begin + e];
        const double a = m.GetValues()[begin + e];
        const uint8_t rowKey = rows.GetBoundKeys()[i];
        // A free row has no side to shift and its counts and activities are left alone; only the
        // solutions' activities below are adjusted for it.
        if (rowKey != VnlBndFr) {
            w.StampRow(i);
            const double oldRowLower = rows.GetLowerBounds()[i];
            const double oldRowUpper = rows.GetUpperBounds()[i];
            // A column in [2, 5] fixed at its lower bound with coefficient 4 turns a row side of
            // 10 into 10 - 4 * 2 = 2.
            if (HasLowerBound(rowKey)) rows.SetLowerBound(i, oldRowLower - a * v);
            if (HasUpperBound(rowKey)) rows.SetUpperBound(i, oldRowUpper - a * v);
            if (!noLogics)
                w.engine->LogicsOnBoundChange(i, rows.GetTypes()[i], rowKey, oldRowLower, oldRowUpper,
                                              rows.GetTypes()[i], rowKey, rows.GetLowerBounds()[i],
                                              rows.GetUpperBounds()[i]);
            if (dropCounts) w.SetRowCount(i, w.RowCount(i) - 1, stats, false);
            --*w.presolvedNumNonzeros;
            // The column's whole contribution goes, since the row sides have absorbed a * v. A
            // missing bound was counted rather than summed: with a = -2 and bounds [1, inf), the
            // maximum activity rises by 2 and the minimum's infinite count drops by one.
            if (updateActivities && a != 0.0) {
                const bool hasLo = HasLowerBound(oldKey);
                const bool hasUp = HasUpperBound(oldKey);
                if (a > 0) {
                    if (hasLo) w.rowMinActivity[i] -= a * oldLower; else --w.rowMinInfinite[i];
                    if (hasUp) w.rowMaxActivity[i] -= a * oldUpper; else --w.rowMaxInfinite[i];
                } else {
                    if (hasLo) w.rowMaxActivity[i] -= a * oldLower; else --w.rowMaxInfinite[i];
                    if (hasUp) w.rowMinActivity[i] -= a * oldUpper; else --w.rowMinInfinite[i];
                }
            }
        }
        // Uses the solution's own value of the column, which need not equal v, so this must come
        // before that value is zeroed after the loop.
        ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
            if (HoldsPrimal(s)) s.GetXs()[i] -= a * s.GetXxConst()[column];
        });
    }
    --*w.presolvedNumCols;
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        s.GetKx()[column] = VnlStaFx;
        s.GetXx()[column] = 0.0;
    });
    // The logics are told the real value v, not the zero now stored as the column's bounds.
    if (!noLogics)
        w.engine->LogicsOnBoundChange(*w.numRows + column, cols.GetTypes()[column], oldKey, oldLower, oldUpper,
                                      cols.GetTypes()[column], VnlBndFx, v, v);
    w.engine->RecordReduction(PresolveTypeFixVariable);
}

void PresolveFixVariable::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const double v = FixedValue();
    RowColData& cols = *c.colData;
    RowColData& rows = *c.rowData;
    cols.SetBoundKey(column, key);
    cols.SetLowerBound(column, lower);
    cols.SetUpperBound(column, upper);
    cols.SetCost(column, cost);
    *c.objConstant -= v * cost;
    const Matrix& m = *c.colMatrix;
    const int64_t begin = m.GetBegins()[column];
    const int32_t length = m.GetLengths()[column];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t i = m.GetIndices()[begin + e];
        const double a = m.GetValues()[begin + e];
        const uint8_t rowKey = rows.GetBoundKeys()[i];
        const double oldRowLower = rows.GetLowerBounds()[i];
        const double oldRowUpper = rows.GetUpperBounds()[i];
        if (HasLowerBound(rowKey)) rows.SetLowerBound(i, oldRowLower + a * v);
        if (HasUpperBound(rowKey)) rows.SetUpperBound(i, oldRowUpper + a * v);
        c.presolve->LogicsOnBoundChange(i, rows.GetTypes()[i], rowKey, oldRowLower, oldRowUpper, rows.GetTypes()[i],
                                        rowKey, rows.GetLowerBounds()[i], rows.GetUpperBounds()[i]);
    }
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        // Starting from the cost gives the status choice below a sign to go by even when the
        // solution holds no duals. With duals, the reduced cost is rebuilt as cost minus the sum
        // of a * y, so the row duals must already be in place.
        double reduced = cost;
        if (HoldsDual(s)) {
            const double* y = s.GetYConst();
            for (int32_t e = 0; e < length; ++e) reduced -= m.GetValues()[begin + e] * y[m.GetIndices()[begin + e]];
            s.GetRc()[column] = reduced;
        }
        if (!HoldsPrimal(s)) return;
        double* xs = s.GetXs();
        for (int32_t e = 0; e < length; ++e) xs[m.GetIndices()[begin + e]] += m.GetValues()[begin + e] * v;
        s.GetXx()[column] = v;
        // When the two bounds lie closer together than the primal tolerance, the sign of the
        // reduced cost picks the side instead of atLower, so that status and dual agree; the value
        // stays v.
        int8_t status;
        if (key == VnlBndFx)
            status = VnlStaFx;
        else if (key == VnlBndFr)
            status = VnlStaSb;
        else if (key == VnlBndRa && upper - lower < c.tolPrimal)
            status = reduced >= 0.0 ? VnlStaLo : VnlStaUp;
        else
            status = atLower ? VnlStaLo : VnlStaUp;
        s.GetKx()[column] = status;
    });
}

}  // namespace mipsolver
