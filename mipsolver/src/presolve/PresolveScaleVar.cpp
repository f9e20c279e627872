/*
 * Replaces a column's variable x by x / s for a nonzero s, so the column's cost and coefficients
 * are multiplied by s and its bounds divided by it, which leaves each product of coefficient and
 * value unchanged. Apply also carries the change into the row activity bounds and the stored
 * solutions, as its flags ask. Postsolve runs the same substitution with 1 / s, and touches the
 * matrices only if Apply scaled them.
 */
#include <cmath>
#include <utility>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Adds sign times the contribution of a x (x with key and bounds l, u) to
// the activity bounds of row i.
void contribute(PresolveWorkWrapper& w, int32_t i, double a, uint8_t key, double l, double u, int sign) {
    // A bound the key lacks is counted in the infinite counters and not added to the activity.
    // With a = -2 and x in [1, 3], the upper bound gives the minimum -6 and the lower bound the
    // maximum -2.
    if (a == 0.0) return;
    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
    if (a > 0) {
        if (hasLo) w.rowMinActivity[i] += sign * a * l; else w.rowMinInfinite[i] += sign;
        if (hasUp) w.rowMaxActivity[i] += sign * a * u; else w.rowMaxInfinite[i] += sign;
    } else {
        if (hasUp) w.rowMinActivity[i] += sign * a * u; else w.rowMinInfinite[i] += sign;
        if (hasLo) w.rowMaxActivity[i] += sign * a * l; else w.rowMaxInfinite[i] += sign;
    }
}

}  // namespace

void PresolveScaleVar::Apply(PresolveScaleVar* record, int32_t j, double s, PresolveStatistics* stats,
                             PresolveWorkWrapper& w, bool scaleMatrix, bool updateActivities) {
    record->scaleMatrix = scaleMatrix;
    record->column = j;
    record->factor = s;
    RowColData& cols = *w.colData;
    const uint8_t key = cols.GetBoundKeys()[j];
    const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
    w.engine->StampColumn(j);
    w.engine->UpdateLogicsForVariable(*w.numRows + j, 1);
    cols.SetCost(j, cols.GetCosts()[j] * s);
    uint8_t newKey = key;
    if (s > 0) {
        if (HasLowerBound(key)) cols.SetLowerBound(j, l / s);
        if (HasUpperBound(key)) cols.SetUpperBound(j, u / s);
    } else {
        // Dividing by a negative s swaps the sides: with s = -2, an upper bound 8 becomes a lower
        // bound -4. Ranges and fixed columns keep their key, and only one-sided columns need a new
        // one.
        if (HasUpperBound(key)) cols.SetLowerBound(j, u / s);
        if (HasLowerBound(key)) cols.SetUpperBound(j, l / s);
        if (key == VnlBndLo || key == VnlBndUp) {
            newKey = key == VnlBndLo ? VnlBndUp : VnlBndLo;
            w.OnColumnKeyChange(j, key, newKey, stats, false, 0, 0);
            cols.SetBoundKey(j, newKey);
        }
    }
    // A side that newKey lacks may still hold an old number here; contribute reads only the sides
    // the key has.
    const double nl = cols.GetLowerBounds()[j], nu = cols.GetUpperBounds()[j];
    Matrix& cm = *w.colMatrix;
    const int64_t b = cm.GetBegins()[j];
    const int32_t n = cm.GetLengths()[j];
    for (int32_t e = 0; e < n; ++e) {
        const int32_t i = cm.GetIndices()[b + e];
        const double G = cm.GetValues()[b + e];
        // The scaled coefficient is worked out even when the matrix is left alone, because the
        // activity update needs it.
        const double H = G * s;
        if (scaleMatrix) {
            cm.EditValues()[b + e] = H;
            ScaleMirrorEntry(*w.rowMatrix, i, j, s);
        }
        if (updateActivities && w.rowData->GetBoundKeys()[i] != VnlBndFr) {
            // The old contribution leaves with the old key and bounds, and the new one enters with
            // the new ones. Both must use matching coefficient and bounds, or the infinite
            // counters would drift.
            contribute(w, i, G, key, l, u, -1);
            contribute(w, i, H, newKey, nl, nu, +1);
        }
    }
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& sol) {
        if (HoldsPrimal(sol)) {
            // The reduced cost goes the other way to the value, multiplied by s like the cost.
            sol.GetXx()[j] /= s;
            if (s < 0) SwapLowerUpperStatus(sol.GetKx()[j]);
        }
        if (HoldsDual(sol)) sol.GetRc()[j] *= s;
    });
    w.engine->RecordReduction(PresolveTypeScaleVar);
}

void PresolveScaleVar::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const int32_t j = column;
    const double s = factor;
    c.presolve->UpdateLogicsForVariable(*c.numRows + j, 1);
    RowColData& cols = *c.colData;
    const double h = 1.0 / s;
    cols.SetCost(j, h * cols.GetCosts()[j]);
    const uint8_t key = cols.GetBoundKeys()[j];
    const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
    if (h > 0) {
        // Dividing by h multiplies by s: after s = 2, a bound 4 over 0.5 gives 8 again.
        if (HasLowerBound(key)) cols.SetLowerBound(j, l / h);
        if (HasUpperBound(key)) cols.SetUpperBound(j, u / h);
    } else {
        if (HasUpperBound(key)) cols.SetLowerBound(j, u / h);
        if (HasLowerBound(key)) cols.SetUpperBound(j, l / h);
        // As the saved key is tested, only one of these two flips can happen.
        if (key == VnlBndLo) cols.SetBoundKey(j, VnlBndUp);
        if (key == VnlBndUp) cols.SetBoundKey(j, VnlBndLo);
    }
    if (scaleMatrix) {
        Matrix& cm = *c.colMatrix;
        const int64_t b = cm.GetBegins()[j];
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
            cm.EditValues()[b + e] *= h;
            ScaleMirrorEntry(*c.rowMatrix, cm.GetIndices()[b + e], j, h);
        }
    }
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& sol) {
        if (HoldsPrimal(sol)) {
            sol.GetXx()[j] *= s;
            if (s < 0) SwapLowerUpperStatus(sol.GetKx()[j]);
        }
        if (HoldsDual(sol)) sol.GetRc()[j] /= s;
    });
}

}  // namespace mipsolver
