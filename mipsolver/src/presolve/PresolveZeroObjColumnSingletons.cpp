#include "presolve/PresolveZeroObjColumnSingletons.h"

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

void PresolveZeroObjColumnSingletons::Apply(PresolveZeroObjColumnSingletons* record, int32_t j, int32_t i, double a,
                                            PresolveStatistics* stats, PresolveWorkWrapper& w,
                                            bool updateActivities) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    const uint8_t key = cols.GetBoundKeys()[j];
    if (key == VnlBndFx) ThrowExc(VnlRetPosBug);
    const uint8_t savedRowKey = rows.GetBoundKeys()[i];
    if (savedRowKey == VnlBndFr) ThrowExc(VnlRetPosBug);
    record->column = j;
    record->columnKey = key;
    record->columnLower = cols.GetLowerBounds()[j];
    record->columnUpper = cols.GetUpperBounds()[j];
    record->columnCost = cols.GetCosts()[j];
    record->coefficient = a;
    record->row = i;
    record->rowKey = savedRowKey;
    record->rowLower = rows.GetLowerBounds()[i];
    record->rowUpper = rows.GetUpperBounds()[i];

    uint8_t rk = savedRowKey;
    double rl = record->rowLower, ru = record->rowUpper;
    const double l = record->columnLower, u = record->columnUpper;
    const bool positive = a >= 0;
    // The column's lower side moves the row's side it relaxes by a l; a
    // missing lower side drops that side.
    // Drops one side of the row: `side` is the key that keeps only the
    // other side (Lo keeps the lower one).
    const auto dropSide = [&](uint8_t keeps) {
        const uint8_t loses = keeps == VnlBndLo ? VnlBndUp : VnlBndLo;
        if (rk == loses) rk = VnlBndFr;
        else if (rk == VnlBndRa || rk == VnlBndFx) rk = keeps;
    };
    if (HasLowerBound(key)) {
        if (rk == VnlBndFx) rk = VnlBndRa;
        if (positive && (rk == VnlBndUp || rk == VnlBndRa)) ru -= a * l;
        if (!positive && (rk == VnlBndLo || rk == VnlBndRa)) rl -= a * l;
    } else {
        dropSide(positive ? VnlBndLo : VnlBndUp);
    }
    if (HasUpperBound(key)) {
        if (rk == VnlBndFx) rk = VnlBndRa;
        if (positive && (rk == VnlBndLo || rk == VnlBndRa)) rl -= a * u;
        if (!positive && (rk == VnlBndUp || rk == VnlBndRa)) ru -= a * u;
    } else {
        dropSide(positive ? VnlBndUp : VnlBndLo);
    }
    if (rk == VnlBndRa && std::fabs(ru - rl) < w.tolPrimal) {
        rk = VnlBndFx;
        if (rl == record->rowLower)
            ru = rl;
        else
            rl = ru;
    }
    if (rk != savedRowKey) w.OnRowKeyChange(i, savedRowKey, rk, stats, false, 0, 0);
    rows.SetBoundKey(i, rk);
    rows.SetLowerBound(i, rl);
    rows.SetUpperBound(i, ru);
    // The column's bounds are the row's sides as stated: a x - s = 0 with
    // s >= -103468 is a x >= -103468, held to that side's tolerance, and a
    // scaling that takes the row for one of side 0 keeps it at entries of
    // 1e5, where the reduced cost of its slack along a ray falls under the
    // dual tolerance and an unbounded LP ends optimal.
    if (HasLowerBound(key)) w.engine->NoteStatedSide(i, a * l);
    if (HasUpperBound(key)) w.engine->NoteStatedSide(i, a * u);
    w.engine->LogicsOnBoundChange(i, rows.GetTypes()[i], savedRowKey, record->rowLower, record->rowUpper,
                                  rows.GetTypes()[i], rk, rl, ru);

    // The column leaves the kept solutions at 0.
    const Matrix& cm = *w.colMatrix;
    const int64_t b = cm.GetBegins()[j];
    const double tP = w.tolPrimal;
    const double cost = record->columnCost;
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[j] -= cost;
        if (!HoldsPrimal(s)) return;
        double* xs = s.GetXs();
        const double x = s.GetXxConst()[j];
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) xs[cm.GetIndices()[b + e]] -= cm.GetValues()[b + e] * x;
        int8_t& k = s.GetKs()[i];
        if (k != VnlStaBa && rk == VnlBndFx) k = VnlStaFx;
        if (k == VnlStaLo && !HasLowerBound(rk)) k = VnlStaSb;
        if (k == VnlStaUp && !HasUpperBound(rk)) k = VnlStaSb;
        if (k == VnlStaFx && rk != VnlBndFx) k = VnlStaSb;
        if (k == VnlStaSb) {
            if (HasLowerBound(rk) && std::fabs(xs[i] - rl) < tP) k = VnlStaLo;
            if (HasUpperBound(rk) && std::fabs(ru - xs[i]) < tP) k = VnlStaUp;
        }
        s.GetKx()[j] = VnlStaFx;
        s.GetXx()[j] = 0.0;
    });
    cols.SetBoundKey(j, VnlBndFx);
    cols.SetLowerBound(j, 0.0);
    cols.SetUpperBound(j, 0.0);
    cols.SetCost(j, 0.0);
    // The column leaves through its row, not at 0: what the Logics store
    // knows about it goes (telling it "fixed at 0" would let it conclude
    // about the column's partners from a value the column never takes).
    w.engine->UpdateLogicsForVariable(*w.numRows + j, 0);
    w.SetColumnCount(j, 0, stats);
    w.SetRowCount(i, w.RowCount(i) - 1, stats, false);
    --*w.presolvedNumNonzeros;
    --*w.presolvedNumCols;
    w.OnColumnKeyChange(j, key, VnlBndFx, stats, false, 0, 0);
    if (updateActivities) w.engine->UpdateRowActivities(j, key, l, u, VnlBndFx, 0.0, 0.0, w);
    w.engine->RecordReduction(PresolveTypeZeroObjColumnSingletons);
}

void PresolveZeroObjColumnSingletons::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& cols = *c.colData;
    RowColData& rows = *c.rowData;
    cols.SetBoundKey(column, columnKey);
    cols.SetLowerBound(column, columnLower);
    cols.SetUpperBound(column, columnUpper);
    // The cost was below the zero threshold, but the caller's data come
    // back as they were.
    cols.SetCost(column, columnCost);
    rows.SetBoundKey(row, rowKey);
    rows.SetLowerBound(row, rowLower);
    rows.SetUpperBound(row, rowUpper);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) { RestoreSolution(s, c); });
}

void PresolveZeroObjColumnSingletons::RestoreSolution(MipSolution& s, PostsolveContext& c) const {
    const double tP = c.tolPrimal, tD = c.tolDual;
    const double a = coefficient;
    const int32_t i = row, j = column;
    double dj = 0.0;
    if (HoldsDual(s)) {
        dj = columnCost - s.GetYConst()[i] * a;
        s.GetRc()[j] = dj;
    }
    if (!HoldsPrimal(s)) return;
    double& xs = s.GetXs()[i];
    double& x = s.GetXx()[j];
    int8_t& ks = s.GetKs()[i];
    int8_t& kx = s.GetKx()[j];
    const bool rowLo = HasLowerBound(rowKey), rowUp = HasUpperBound(rowKey);
    const bool colLo = HasLowerBound(columnKey), colUp = HasUpperBound(columnKey);
    x = 0.0;
    double shift = 0.0;
    if (rowLo && xs < rowLower - tP) shift = rowLower - xs;
    if (rowUp && xs > rowUpper - tP) shift = rowUpper - xs;
    xs += shift;
    x += shift / a;
    double clip = 0.0;
    if (colLo && x < columnLower - tP) clip = columnLower - x;
    if (colUp && x > columnUpper - tP) clip = columnUpper - x;
    x += clip;
    xs += clip * a;
    kx = VnlStaUn;
    const auto rowInside = [&](double v) {
        return (!rowLo || v - rowLower > tP) && (!rowUp || rowUpper - v > tP);
    };
    const auto colInside = [&](double v) {
        return (!colLo || v - columnLower > tP) && (!colUp || columnUpper - v > tP);
    };
    if (rowInside(xs) && colInside(x)) {
        // Both strictly inside: one of them goes onto a bound so that the
        // solution stays basic.
        const auto rowKeeps = [&](double t) {
            return (!rowLo || t - rowLower > -tP) && (!rowUp || rowUpper - t > -tP);
        };
        const auto colKeeps = [&](double z) {
            return (!colLo || z - columnLower > -tP) && (!colUp || columnUpper - z > -tP);
        };
        double d;
        if (colLo && (d = columnLower - x) != 0.0 && rowKeeps(d * a + xs)) {
            x += d, xs += d * a;
        } else if (colUp && (d = columnUpper - x) != 0.0 && rowKeeps(d * a + xs)) {
            x += d, xs += d * a;
        } else if (rowLo && (d = rowLower - xs) != 0.0 && colKeeps(d / a + x)) {
            xs += d, x += d / a;
        } else if (rowUp && (d = rowUpper - xs) != 0.0 && colKeeps(d / a + x)) {
            xs += d, x += d / a;
        }
    }
    if ((ks == VnlStaLo && std::fabs(xs - rowLower) > tP) || (ks == VnlStaUp && std::fabs(xs - rowUpper) > tP))
        ks = VnlStaBa;
    const bool colAtBound = (colLo && x - columnLower <= tP) || (colUp && columnUpper - x <= tP);
    if (ks == VnlStaBa && !colAtBound) {
        kx = VnlStaBa;
        ks = VnlStaUn;
    }
    const bool mip = c.presolve->IsMipMode();
    const auto fromKey = [&](uint8_t key, double v, double lo, double up, double d) -> int8_t {
        int8_t k;
        switch (key) {
            case VnlBndLo:
                k = VnlStaLo;
                break;
            case VnlBndUp:
                k = VnlStaUp;
                break;
            case VnlBndFx:
                k = VnlStaFx;
                break;
            case VnlBndFr:
                k = VnlStaSb;
                break;
            default:
                k = d > tD ? VnlStaLo : d < -tD ? VnlStaUp : std::fabs(v - lo) < std::fabs(v - up) ? VnlStaLo : VnlStaUp;
        }
        if (mip && ((k == VnlStaLo && std::fabs(v - lo) > tP) || (k == VnlStaUp && std::fabs(v - up) > tP)))
            k = VnlStaSb;
        return k;
    };
    const double ysi = HoldsDual(s) ? s.GetYsConst()[i] : 0.0;
    if (kx != VnlStaBa) kx = fromKey(columnKey, x, columnLower, columnUpper, dj);
    if (ks != VnlStaBa) ks = fromKey(rowKey, xs, rowLower, rowUpper, ysi);
}

}  // namespace mipsolver
