#include "presolve/PresolveTightBounds.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Adds (sign +1) or removes (-1) a column's contribution to a row's
// activity bounds.
void contribute(PresolveWorkWrapper& w, int32_t row, double a, uint8_t key, double lower, double upper, int sign) {
    if (a == 0.0) return;
    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
    double& minAct = w.rowMinActivity[row];
    double& maxAct = w.rowMaxActivity[row];
    int32_t& minInf = w.rowMinInfinite[row];
    int32_t& maxInf = w.rowMaxInfinite[row];
    if (a > 0) {
        if (hasLo) minAct += sign * a * lower; else minInf += sign;
        if (hasUp) maxAct += sign * a * upper; else maxInf += sign;
    } else {
        if (hasLo) maxAct += sign * a * lower; else maxInf += sign;
        if (hasUp) minAct += sign * a * upper; else minInf += sign;
    }
}

}  // namespace

void PresolveTightBounds::Apply(PresolveTightBounds* record, int32_t index, uint8_t newKey, double newLower,
                                double newUpper, bool isRow, PresolveStatistics* stats, PresolveWorkWrapper& w,
                                bool updateActivities) {
    RowColData& data = isRow ? *w.rowData : *w.colData;
    record->isRow = isRow;
    record->index = index;
    if (isRow)
        w.StampRow(index);
    else
        w.StampColumn(index);
    record->key = data.GetBoundKeys()[index];
    record->lower = data.GetLowerBounds()[index];
    record->upper = data.GetUpperBounds()[index];
    // A range narrower than the tolerance is fixed at the side that did not
    // move, a bound of the problem as it stood. When both sides moved (a
    // propagation closing in on a point from both ends), which of them is
    // the point is not known: fixed at the lower one, 8.4999995696 for 8.5,
    // the column left the equations through it short of their sides, and
    // the empty row they became proved a feasible model infeasible. Such a
    // range stays a range.
    const bool lowerMoved = !HasLowerBound(record->key) || newLower != record->lower;
    const bool upperMoved = !HasUpperBound(record->key) || newUpper != record->upper;
    if (newKey == VnlBndRa && std::fabs(newUpper - newLower) < w.tolPrimal && !(lowerMoved && upperMoved) &&
        (isRow || w.NarrowRangeFixes(index, newLower, newUpper))) {
        newKey = VnlBndFx;
        if (upperMoved)
            newUpper = newLower;
        else
            newLower = newUpper;
    }
    if (isRow)
        w.OnRowKeyChange(index, record->key, newKey, stats, false, 0, 0);
    else
        w.OnColumnKeyChange(index, record->key, newKey, stats, false, 0, 0);
    data.SetBoundKey(index, newKey);
    data.SetLowerBound(index, newLower);
    data.SetUpperBound(index, newUpper);
    const int32_t variable = isRow ? index : *w.numRows + index;
    w.engine->LogicsOnBoundChange(variable, data.GetTypes()[index], record->key, record->lower, record->upper,
                                  data.GetTypes()[index], newKey, newLower, newUpper);
    if (!isRow && updateActivities) {
        const Matrix& m = *w.colMatrix;
        const int64_t b = m.GetBegins()[index];
        for (int32_t e = 0; e < m.GetLengths()[index]; ++e) {
            const int32_t i = m.GetIndices()[b + e];
            const double a = m.GetValues()[b + e];
            w.StampRow(i);
            contribute(w, i, a, record->key, record->lower, record->upper, -1);
            contribute(w, i, a, newKey, newLower, newUpper, +1);
        }
    }
    w.engine->RecordReduction(PresolveTypeTightBounds);
}

void PresolveTightBounds::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& data = isRow ? *c.rowData : *c.colData;
    data.SetBoundKey(index, key);
    data.SetLowerBound(index, lower);
    data.SetUpperBound(index, upper);
    const double t = c.tolPrimal;
    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        int8_t& status = isRow ? s.GetKs()[index] : s.GetKx()[index];
        const double x = isRow ? s.GetXsConst()[index] : s.GetXxConst()[index];
        // A status at a bound the restored key lacks is no longer valid.
        if (status == VnlStaLo && !hasLo) status = VnlStaSb;
        if (status == VnlStaUp && !hasUp) status = VnlStaSb;
        if (status == VnlStaBa) return;
        if ((!hasLo || x - lower > t) && (!hasUp || upper - x > t)) {
            status = VnlStaSb;
        } else if (status == VnlStaFx && key != VnlBndFx) {
            if ((key == VnlBndLo || key == VnlBndRa) && std::fabs(x - lower) < t)
                status = VnlStaLo;
            else if ((key == VnlBndUp || key == VnlBndRa) && std::fabs(x - upper) < t)
                status = VnlStaUp;
            else
                status = VnlStaSb;
        }
    });
}

}  // namespace mipsolver
