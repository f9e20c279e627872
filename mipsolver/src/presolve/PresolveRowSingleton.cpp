#include "presolve/PresolveRowSingleton.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Coefficients at or below this magnitude are no entry.
constexpr double kZeroEntry = 1e-12;
// Beyond any bound a column can hold.
constexpr double kInfiniteValue = 1e30;
// Integer bounds are rounded inward with this multiple of the integrality
// tolerance as margin.
constexpr double kRoundingMargin = 100.0;

// Takes the nested record of the given type off the top of the stack, undoes
// it and gives it back.
void undoNested(PostsolveContext& c, PresolveStatistics* stats, int32_t type) {
    if (c.actionStack->empty() || c.actionStack->back()->GetType() != type) ThrowExc(VnlRetPosBug);
    PresolveAction* nested = c.actionStack->back();
    c.actionStack->pop_back();
    nested->Postsolve(stats, c);
    c.presolve->ReleaseAction(nested);
}

}  // namespace

void PresolveRowSingleton::Apply(PresolveRowSingleton* record, int32_t row, PresolveStatistics* stats,
                                 PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    record->row = row;
    const uint8_t rowKey = rows.GetBoundKeys()[row];
    if (rowKey == VnlBndFr) ThrowExc(VnlRetPosBug);
    const Matrix& rm = *w.rowMatrix;
    int32_t j = -1;
    double a = 0.0;
    const int64_t b = rm.GetBegins()[row];
    for (int32_t e = 0; e < rm.GetLengths()[row] && j < 0; ++e) {
        const int32_t k = rm.GetIndices()[b + e];
        if (cols.GetBoundKeys()[k] != VnlBndFx && std::fabs(rm.GetValues()[b + e]) > kZeroEntry)
            j = k, a = rm.GetValues()[b + e];
    }
    if (j < 0) ThrowExc(VnlRetPosBug);
    const double L = rows.GetLowerBounds()[row], U = rows.GetUpperBounds()[row];
    const uint8_t key = cols.GetBoundKeys()[j];
    const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
    record->column = j;
    record->rowKey = rowKey;
    record->rowLower = L;
    record->rowUpper = U;
    record->rowCost = rows.GetCosts()[row];
    record->columnKey = key;
    record->columnLower = l;
    record->columnUpper = u;
    record->coefficient = a;

    const bool integer = IsIntegerType(cols.GetTypes()[j]);
    const double margin = kRoundingMargin * w.tolInt;
    double nl = l, nu = u;
    bool lowerAdded = false, lowerTightened = false, upperAdded = false, upperTightened = false;
    // x is side / a: the row leaves, so its rounding may not miss the side
    // by more than the row's tolerance.
    const auto newLower = [&](double x) {
        if (integer) x = std::ceil(x - IntegerRoundingMargin(margin, w.tolPrimal, x * a, a));
        if (HasLowerBound(key) && key != VnlBndFx) {
            if (x > l) nl = x, lowerTightened = true;
        } else if (!HasLowerBound(key)) {
            nl = x, lowerAdded = true;
        }
    };
    const auto newUpper = [&](double y) {
        if (integer) y = std::floor(y + IntegerRoundingMargin(margin, w.tolPrimal, y * a, a));
        if (HasUpperBound(key) && key != VnlBndFx) {
            if (y < u) nu = y, upperTightened = true;
        } else if (!HasUpperBound(key)) {
            nu = y, upperAdded = true;
        }
    };
    if (a > kZeroEntry) {
        if (HasLowerBound(rowKey)) newLower(L / a);
        if (HasUpperBound(rowKey)) newUpper(U / a);
    } else if (a < -kZeroEntry) {
        if (HasLowerBound(rowKey)) newUpper(L / a);
        if (HasUpperBound(rowKey)) newLower(U / a);
    } else {
        ThrowExc(VnlRetPosBug);
    }
    const bool hasLower = HasLowerBound(key) || lowerAdded;
    const bool hasUpper = HasUpperBound(key) || upperAdded;
    // An integer whose row, once its other columns are fixed, meets no
    // integer value at the rounding margin is not yet proved infeasible: the
    // row's side holds what the fixed terms left of it, and the row as
    // stated allows its own tolerance. The integer nearest the row's value
    // within the column's bounds is taken when it meets the row there (an
    // equation of side 353590 left 0.01 x = 1.8e-4, 0.018 from x = 0).
    if (integer && hasLower && hasUpper && nl > nu + w.tolPrimal) {
        const double tolInt = w.tolInt;
        const double lowest = HasLowerBound(key) ? std::ceil(l - tolInt) : -kInfiniteValue;
        const double highest = HasUpperBound(key) ? std::floor(u + tolInt) : kInfiniteValue;
        const auto miss = [&](double x) {
            const double activity = a * x;
            double m = 0.0;
            if (HasLowerBound(rowKey)) m = std::max(m, L - activity);
            if (HasUpperBound(rowKey)) m = std::max(m, activity - U);
            return m;
        };
        const double from = a > 0 ? (HasLowerBound(rowKey) ? L / a : U / a) : (HasUpperBound(rowKey) ? U / a : L / a);
        double best = NAN, bestMiss = INFINITY;
        for (const double candidate : {std::floor(from), std::ceil(from), nl, nu}) {
            const double x = std::min(std::max(candidate, lowest), highest);
            if (!(x >= lowest && x <= highest) || !std::isfinite(x)) continue;
            const double m = miss(x);
            if (m < bestMiss) best = x, bestMiss = m;
        }
        if (std::isfinite(best) && bestMiss <= w.engine->RowSideTolerance(row)) {
            if (lowerAdded || !HasLowerBound(key)) lowerAdded = true;
            else lowerTightened = best > l;
            if (upperAdded || !HasUpperBound(key)) upperAdded = true;
            else upperTightened = best < u;
            nl = nu = best;
        }
    }
    // A row that its column meets within the row's tolerance all over the
    // column's range says nothing more of it; in a MIP it leaves the range
    // as it is when its exact side would close it (bounds met, crossed or
    // nearer than the bound tolerance): that side only carries the
    // round-off of the columns fixed before. 2.4e-6 x0 = b, whose side held
    // a column fixed within 5.7e-12 of its range, pinned x0 to one end of a
    // range 2.4e-6 wide, and x0 times 5808 in another row then held an
    // integer of coefficient 0.0015 at the end of its range that is not
    // optimal.
    if (!integer && w.engine->IsMipMode() && HasLowerBound(key) && HasUpperBound(key) && key != VnlBndFx &&
        hasLower && hasUpper && nu - nl < w.tolPrimal2) {
        const double tol = w.engine->RowSideTolerance(row);
        const double least = std::min(a * l, a * u), most = std::max(a * l, a * u);
        const bool metEverywhere =
            (!HasLowerBound(rowKey) || least >= L - tol) && (!HasUpperBound(rowKey) || most <= U + tol);
        if (metEverywhere) {
            nl = l, nu = u;
            lowerAdded = lowerTightened = upperAdded = upperTightened = false;
        }
    }
    // A continuous column whose row, once its other columns left, meets its
    // bounds only within the row's tolerance keeps the part of its range
    // where it does: a row stated twice, once times 1e3, left 2.9e-8 x =
    // -2.3e-7 from the round-off of the first copy's substitution, whose
    // exact point x = -8 lies outside x's bounds [-6, -3.72] though the row
    // is met within its tolerance on all of them.
    if (!integer && hasLower && hasUpper && nl > nu + w.tolPrimal) {
        const double tol = w.engine->RowSideTolerance(row);
        nl = l, nu = u;
        lowerAdded = lowerTightened = upperAdded = upperTightened = false;
        if (a > 0) {
            if (HasLowerBound(rowKey)) newLower((L - tol) / a);
            if (HasUpperBound(rowKey)) newUpper((U + tol) / a);
        } else {
            if (HasLowerBound(rowKey)) newUpper((L - tol) / a);
            if (HasUpperBound(rowKey)) newLower((U + tol) / a);
        }
    }
    if (hasLower && hasUpper && nl > nu + w.tolPrimal) {
        w.engine->DeclareBoundConflict();
        return;
    }

    rows.SetBoundKey(row, VnlBndFr);
    w.OnRowKeyChange(row, rowKey, VnlBndFr, stats, false, 0, 0);
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    w.engine->ApplyOrRelease(freeRow, [&] { PresolveFreeRow::Apply(freeRow, row, stats, w, false, true); });
    record->rowFreed = true;
    w.engine->PushNested(freeRow);

    uint8_t newKey = key;
    if (lowerAdded || upperAdded) {
        if (key == VnlBndUp && lowerAdded) newKey = VnlBndRa;
        else if (key == VnlBndLo && upperAdded) newKey = VnlBndRa;
        else if (key == VnlBndFr) newKey = lowerAdded && upperAdded ? VnlBndRa : lowerAdded ? VnlBndLo : VnlBndUp;
        w.OnColumnKeyChange(j, key, newKey, stats, false, 0, 0);
        cols.SetBoundKey(j, newKey);
    }
    if (lowerAdded || lowerTightened) cols.SetLowerBound(j, nl);
    if (upperAdded || upperTightened) cols.SetUpperBound(j, nu);
    const bool any = lowerAdded || lowerTightened || upperAdded || upperTightened;
    if (newKey == VnlBndRa && cols.GetUpperBounds()[j] - cols.GetLowerBounds()[j] < w.tolPrimal2 &&
        w.NarrowRangeFixes(j, cols.GetLowerBounds()[j], cols.GetUpperBounds()[j])) {
        const bool atLower = upperAdded || (upperTightened && !lowerAdded && !lowerTightened);
        PresolveFixVariable* fix = w.engine->NewFixVariable();
        w.engine->ApplyOrRelease(fix, [&] {
            PresolveFixVariable::Apply(fix, j, stats, w, true, updateActivities, key, l, u, atLower, false, false);
        });
        record->columnFixed = true;
        w.engine->PushNested(fix);
    } else {
        if (any)
            w.engine->LogicsOnBoundChange(*w.numRows + j, cols.GetTypes()[j], key, l, u, cols.GetTypes()[j], newKey,
                                          cols.GetLowerBounds()[j], cols.GetUpperBounds()[j]);
        const uint8_t type = cols.GetTypes()[j];
        if ((type == VnlVarTypeInt || type == VnlVarTypeSemiInt) && (newKey == VnlBndRa || newKey == VnlBndFx) &&
            std::fabs(cols.GetLowerBounds()[j]) < 1e-6 && std::fabs(cols.GetUpperBounds()[j] - 1) < 1e-6 &&
            newKey == VnlBndRa) {
            PresolveConvert2Bin* convert = w.engine->NewConvert2Bin();
            w.engine->ApplyOrRelease(convert, [&] { PresolveConvert2Bin::Apply(convert, j, stats, w, true); });
            w.engine->PushNested(convert);
            record->columnConverted = true;
        }
        if (updateActivities && any)
            w.engine->UpdateRowActivities(j, key, l, u, newKey, cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], w);
    }
    w.engine->LogicsOnBoundChange(row, rows.GetTypes()[row], rowKey, L, U, rows.GetTypes()[row], VnlBndFr,
                                  rows.GetLowerBounds()[row], rows.GetUpperBounds()[row]);
    w.engine->RecordReduction(PresolveTypeRowSingleton);
}

void PresolveRowSingleton::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    RowColData& cols = *c.colData;
    RowColData& rows = *c.rowData;
    if (columnConverted) undoNested(c, stats, PresolveTypeConvert2Bin);
    if (cols.GetBoundKeys()[column] == VnlBndFx && columnFixed) undoNested(c, stats, PresolveTypeFixVariable);
    const uint8_t key = cols.GetBoundKeys()[column];
    const double l = cols.GetLowerBounds()[column], u = cols.GetUpperBounds()[column];
    const double tP = c.tolPrimal;
    const bool lowerAdded = HasLowerBound(key) && !HasLowerBound(columnKey);
    const bool lowerTightened = HasLowerBound(key) && HasLowerBound(columnKey) && l > columnLower + tP;
    const bool upperAdded = HasUpperBound(key) && !HasUpperBound(columnKey);
    const bool upperTightened = HasUpperBound(key) && HasUpperBound(columnKey) && columnUpper - tP > u;
    cols.SetBoundKey(column, columnKey);
    cols.SetLowerBound(column, columnLower);
    cols.SetUpperBound(column, columnUpper);
    if (rowFreed) {
        undoNested(c, stats, PresolveTypeFreeRow);
        rows.SetBoundKey(row, rowKey);
        rows.SetLowerBound(row, rowLower);
        rows.SetUpperBound(row, rowUpper);
        rows.SetCost(row, rowCost);
    }
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        RestoreSolution(s, lowerAdded, upperAdded, lowerTightened, upperTightened, c);
    });
}

void PresolveRowSingleton::RestoreSolution(MipSolution& s, bool lowerAdded, bool upperAdded, bool lowerTightened,
                                           bool upperTightened, PostsolveContext& c) const {
    const double tP = c.tolPrimal, tD = c.tolDual;
    const double a = coefficient;
    const double ci = rowCost;
    const int32_t j = column, i = row;
    if (!HoldsPrimal(s)) {
        // The slack is basic again: its dual is 0, so the row's dual is the
        // one its cost gives, and the column's reduced cost follows the
        // change of the row's dual.
        if (rowFreed) {
            double* y = s.GetY();
            const double change = -ci - y[i];
            y[i] = -ci;
            s.GetYs()[i] = 0.0;
            s.GetRc()[j] -= change * a;
        }
        return;
    }
    const bool duals = HoldsDual(s);
    int8_t* kx = s.GetKx();
    int8_t* ks = s.GetKs();
    const double x = s.GetXxConst()[j];
    bool moved = false;
    if (columnFixed && columnKey != VnlBndFx && kx[j] != VnlStaBa) {
        if (HasLowerBound(columnKey) && std::fabs(columnLower - x) < tP)
            kx[j] = VnlStaLo;
        else if (HasUpperBound(columnKey) && std::fabs(columnUpper - x) < tP)
            kx[j] = VnlStaUp;
        else
            kx[j] = VnlStaBa, moved = true;
    }
    if (rowFreed) {
        if ((lowerAdded || lowerTightened) && kx[j] == VnlStaLo) kx[j] = VnlStaBa, moved = true;
        if ((upperAdded || upperTightened) && kx[j] == VnlStaUp) kx[j] = VnlStaBa, moved = true;
        if (kx[j] != VnlStaBa && duals) {
            // The column's reduced cost with the slack basic; a wrong sign
            // at its bound means the row's bound is the active one.
            const double d = s.GetRcConst()[j];
            if ((kx[j] == VnlStaLo && d < -tD) || (kx[j] == VnlStaUp && d > tD)) kx[j] = VnlStaBa, moved = true;
        }
        if (moved) {
            const double xs = s.GetXsConst()[i];
            switch (rowKey) {
                case VnlBndFx:
                    ks[i] = VnlStaFx;
                    break;
                case VnlBndRa:
                    ks[i] = std::fabs(xs - rowLower) < std::fabs(xs - rowUpper) ? VnlStaLo : VnlStaUp;
                    break;
                case VnlBndLo:
                    ks[i] = VnlStaLo;
                    break;
                case VnlBndUp:
                    ks[i] = VnlStaUp;
                    break;
                default:
                    ThrowExc(VnlRetPosBug);
            }
        }
        if (duals) {
            double* y = s.GetY();
            double* ys = s.GetYs();
            double* d = s.GetRc();
            if (kx[j] == VnlStaBa && moved) {
                const double h = d[j] / a;
                y[i] += h;
                ys[i] += h;
                d[j] = 0.0;
                if (ks[i] == VnlStaBa) ThrowExc(VnlRetPosBug);
            }
            if (ks[i] == VnlStaBa) {
                const double change = -ci - y[i];
                y[i] = -ci;
                ys[i] = 0.0;
                d[j] -= change * a;
            }
        }
    }
    const double xs = s.GetXsConst()[i];
    if ((ks[i] == VnlStaLo && std::fabs(xs - rowLower) > tP) || (ks[i] == VnlStaUp && std::fabs(xs - rowUpper) > tP))
        ks[i] = VnlStaSb;
}

}  // namespace mipsolver
