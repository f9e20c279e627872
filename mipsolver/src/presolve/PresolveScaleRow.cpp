/*
 * Multiplies one row by a nonzero factor r and keeps everything tied to that row consistent: its
 * bounds and bound key, optionally its entries in both matrices and its activity bounds, and the
 * stored solutions. Apply notes the row, the factor and whether it touched the matrix; Postsolve
 * uses these to apply the inverse, and skips the matrix if Apply did. A negative factor reverses
 * the inequality, which is why keys, bounds, activities and statuses trade their lower and upper
 * sides.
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

void PresolveScaleRow::Apply(PresolveScaleRow* record, int32_t i, double r, PresolveStatistics* stats,
                             PresolveWorkWrapper& w, bool scaleMatrix, bool updateActivities) {
    record->scaleMatrix = scaleMatrix;
    record->row = i;
    record->factor = r;
    RowColData& rows = *w.rowData;
    const uint8_t key = rows.GetBoundKeys()[i];
    const double l = rows.GetLowerBounds()[i], u = rows.GetUpperBounds()[i];
    w.engine->StampRow(i);
    w.engine->UpdateLogicsForVariable(i, 0);
    if (r > 0) {
        if (HasLowerBound(key)) rows.SetLowerBound(i, l * r);
        if (HasUpperBound(key)) rows.SetUpperBound(i, u * r);
    } else if (key == VnlBndLo) {
        // With r = -2, a row with lower bound 4 becomes one with upper bound -8. The key change is
        // reported before the new key is stored, and the side the new key lacks keeps its old
        // number, so a bound may be read only if the key has it.
        w.OnRowKeyChange(i, VnlBndLo, VnlBndUp, stats, false, 0, 0);
        rows.SetBoundKey(i, VnlBndUp);
        rows.SetUpperBound(i, l * r);
    } else if (key == VnlBndUp) {
        w.OnRowKeyChange(i, VnlBndUp, VnlBndLo, stats, false, 0, 0);
        rows.SetBoundKey(i, VnlBndLo);
        rows.SetLowerBound(i, u * r);
    } else if (key == VnlBndRa || key == VnlBndFx) {
        // Both new bounds come from the saved l and u, so the first write cannot spoil the second:
        // [1, 3] times -2 gives [-6, -2].
        rows.SetLowerBound(i, u * r);
        rows.SetUpperBound(i, l * r);
    }
    if (scaleMatrix) {
        Matrix& rm = *w.rowMatrix;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            rm.EditValues()[b + e] *= r;
            ScaleMirrorEntry(*w.colMatrix, rm.GetIndices()[b + e], i, r);
        }
    }
    if (updateActivities) {
        w.rowMinActivity[i] *= r;
        w.rowMaxActivity[i] *= r;
        // After a negative factor the scaled minimum is the larger number: 2 and 5 times -1 give
        // -2 and -5, which the swap puts in order. The counts of infinite contributions must
        // change sides with them.
        if (r < 0) {
            std::swap(w.rowMinActivity[i], w.rowMaxActivity[i]);
            std::swap(w.rowMinInfinite[i], w.rowMaxInfinite[i]);
        }
    }
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& sol) {
        if (HoldsPrimal(sol)) {
            sol.GetXs()[i] *= r;
            if (r < 0) SwapLowerUpperStatus(sol.GetKs()[i]);
        }
        if (HoldsDual(sol)) {
            // The duals go the opposite way to the row, so that the product of a coefficient and
            // its dual stays the same.
            sol.GetY()[i] /= r;
            sol.GetYs()[i] /= r;
        }
    });
    w.engine->RecordReduction(PresolveTypeScaleRow);
}

void PresolveScaleRow::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const int32_t i = row;
    const double r = factor;
    c.presolve->UpdateLogicsForVariable(i, 0);
    RowColData& rows = *c.rowData;
    const double h = 1.0 / r;
    const uint8_t key = rows.GetBoundKeys()[i];
    const double l = rows.GetLowerBounds()[i], u = rows.GetUpperBounds()[i];
    if (h > 0) {
        if (HasLowerBound(key)) rows.SetLowerBound(i, l * h);
        if (HasUpperBound(key)) rows.SetUpperBound(i, u * h);
    } else {
        // The key read here is that of the scaled row: with r = -2 an upper bound -8 times -0.5
        // gives back the lower bound 4.
        if (HasUpperBound(key)) rows.SetLowerBound(i, u * h);
        if (HasLowerBound(key)) rows.SetUpperBound(i, l * h);
        // Both tests use the saved key, so the second cannot turn back what the first has just
        // flipped.
        if (key == VnlBndLo) rows.SetBoundKey(i, VnlBndUp);
        if (key == VnlBndUp) rows.SetBoundKey(i, VnlBndLo);
    }
    if (scaleMatrix) {
        Matrix& rm = *c.rowMatrix;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            rm.EditValues()[b + e] *= h;
            ScaleMirrorEntry(*c.colMatrix, rm.GetIndices()[b + e], i, h);
        }
    }
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& sol) {
        if (HoldsPrimal(sol)) {
            sol.GetXs()[i] /= r;
            if (r < 0) SwapLowerUpperStatus(sol.GetKs()[i]);
        }
        if (HoldsDual(sol)) {
            sol.GetY()[i] *= r;
            sol.GetYs()[i] *= r;
        }
    });
}

}  // namespace mipsolver
