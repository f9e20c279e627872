#include "presolve/PresolveColumnDuplicates.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

void PresolveColumnDupElim::Apply(PresolveColumnDupElim* record, int32_t j0, int32_t k, double r,
                                  PresolveStatistics*, PresolveWorkWrapper& w) {
    RowColData& cols = *w.colData;
    record->removed = j0;
    record->removedKey = cols.GetBoundKeys()[j0];
    record->removedLower = cols.GetLowerBounds()[j0];
    record->removedUpper = cols.GetUpperBounds()[j0];
    record->removedCost = cols.GetCosts()[j0];
    record->kept = k;
    record->keptKey = cols.GetBoundKeys()[k];
    record->keptLower = cols.GetLowerBounds()[k];
    record->keptUpper = cols.GetUpperBounds()[k];
    record->keptCost = cols.GetCosts()[k];
    w.engine->UpdateLogicsForVariable(*w.numRows + j0, 1);
    w.engine->UpdateLogicsForVariable(*w.numRows + k, 1);
    record->ratio = r;
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool,
                    [&](MipSolution& s) { MergeSolution(record, s, w); });
    cols.SetBoundKey(j0, VnlBndFx);
    cols.SetLowerBound(j0, 0.0);
    cols.SetUpperBound(j0, 0.0);
    cols.SetCost(j0, 0.0);
    w.engine->RecordReduction(PresolveTypeColumnDupElim);
}

void PresolveColumnDupElim::MergeSolution(PresolveColumnDupElim* record, MipSolution& s, PresolveWorkWrapper& w) {
    const int32_t j0 = record->removed, k = record->kept;
    const double r = record->ratio;
    const RowColData& cols = *w.colData;
    if (HoldsPrimal(s)) {
        double* xx = s.GetXx();
        double* xs = s.GetXs();
        const double v = xx[j0];
        if (v != 0.0) {
            const Matrix& m = *w.colMatrix;
            for (int32_t c : {j0, k}) {
                const double scale = c == j0 ? -v : v * r;
                const int64_t b = m.GetBegins()[c];
                for (int32_t e = 0; e < m.GetLengths()[c]; ++e)
                    xs[m.GetIndices()[b + e]] += scale * m.GetValues()[b + e];
            }
        }
        xx[k] += r * v;
        xx[j0] = 0.0;
        int8_t* kx = s.GetKx();
        if (kx[j0] == VnlStaBa || kx[k] == VnlStaBa)
            kx[k] = VnlStaBa;
        else if (kx[j0] == VnlStaSb || kx[k] == VnlStaSb)
            kx[k] = VnlStaSb;
        const uint8_t key = cols.GetBoundKeys()[k];
        if (kx[k] != VnlStaBa && kx[k] != VnlStaSb) {
            if (HasLowerBound(key) && std::fabs(xx[k] - cols.GetLowerBounds()[k]) < w.tolPrimal) kx[k] = VnlStaLo;
            if (kx[k] != VnlStaBa && kx[k] != VnlStaSb && HasUpperBound(key) &&
                std::fabs(xx[k] - cols.GetUpperBounds()[k]) < w.tolPrimal)
                kx[k] = VnlStaUp;
        }
        kx[j0] = VnlStaFx;
    }
    if (HoldsDual(s)) s.GetRc()[j0] -= cols.GetCosts()[j0];
}

void PresolveColumnDupElim::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& cols = *c.colData;
    const int32_t j0 = removed, k = kept;
    const double r = ratio;
    cols.SetBoundKey(j0, removedKey);
    cols.SetLowerBound(j0, removedLower);
    cols.SetUpperBound(j0, removedUpper);
    cols.SetCost(j0, removedCost);
    cols.SetBoundKey(k, keptKey);
    cols.SetLowerBound(k, keptLower);
    cols.SetUpperBound(k, keptUpper);
    cols.SetCost(k, keptCost);
    c.presolve->UpdateLogicsForVariable(*c.numRows + j0, 1);
    c.presolve->UpdateLogicsForVariable(*c.numRows + k, 1);
    const double tolP = c.tolPrimal;
    const bool jLo = HasLowerBound(removedKey), jUp = HasUpperBound(removedKey);
    const bool kLo = HasLowerBound(keptKey), kUp = HasUpperBound(keptKey);
    const auto insideK = [&](double v, double margin) {
        return (!kLo || v >= keptLower - margin) && (!kUp || v <= keptUpper + margin);
    };
    const auto insideJ = [&](double v, double margin) {
        return (!jLo || v >= removedLower - margin) && (!jUp || v <= removedUpper + margin);
    };
    // Status of k from where its value lies.
    const auto boundStatus = [&](double v) -> int8_t {
        if (kLo && std::fabs(v - keptLower) <= tolP) return VnlStaLo;
        if (kUp && std::fabs(v - keptUpper) <= tolP) return VnlStaUp;
        return VnlStaSb;
    };
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        // rc(j0) = c(j0) - a(j0)'y = r (c(k) - a(k)'y).
        if (HoldsDual(s)) s.GetRc()[j0] = r * s.GetRcConst()[k];
        if (!HoldsPrimal(s)) return;
        double* xx = s.GetXx();
        int8_t* kx = s.GetKx();
        const double merged = xx[k];
        // j0 may stay at 0 when that is one of its bounds (or it is free):
        // it is then nonbasic and k keeps the merged value's status. Inside
        // its bounds it would be a nonbasic column off its bounds, so it is
        // split like any other value.
        const bool j0AtLower = jLo && std::fabs(xx[j0] - removedLower) <= tolP;
        const bool j0AtUpper = jUp && std::fabs(xx[j0] - removedUpper) <= tolP;
        if (insideJ(xx[j0], 0.0) && insideK(xx[k], 0.0) && (j0AtLower || j0AtUpper || (!jLo && !jUp))) {
            kx[j0] = j0AtLower ? VnlStaLo : j0AtUpper ? VnlStaUp : VnlStaSb;
            return;
        }
        const auto place = [&](bool atLower) {
            if (atLower ? !jLo : !jUp) ThrowExc(VnlRetPosBug);
            xx[j0] = atLower ? removedLower : removedUpper;
            kx[j0] = atLower ? VnlStaLo : VnlStaUp;
            xx[k] = merged - r * xx[j0];
        };
        const auto splitBasic = [&] {
            if (!jLo && !jUp && !kLo && !kUp) {
                xx[j0] = 0.0;
                kx[j0] = VnlStaSb;
                return;
            }
            if (jLo && insideK(merged - r * removedLower, tolP)) {
                place(true);
                return;
            }
            if (jUp && insideK(merged - r * removedUpper, tolP)) {
                place(false);
                return;
            }
            if (kLo) {
                const double F = std::max({std::fabs(merged), std::fabs(keptLower), 1.0});
                const double v = ((merged / F - keptLower / F) * F) / r;
                if (insideJ(v, tolP)) {
                    xx[k] = keptLower;
                    kx[k] = VnlStaLo;
                    xx[j0] = v;
                    kx[j0] = VnlStaBa;
                    return;
                }
            }
            if (kUp) {
                const double E = std::max({std::fabs(merged), std::fabs(keptUpper), 1.0});
                const double v = ((merged / E - keptUpper / E) * E) / r;
                if (insideJ(v, tolP)) {
                    xx[k] = keptUpper;
                    kx[k] = VnlStaUp;
                    xx[j0] = v;
                    kx[j0] = VnlStaBa;
                    return;
                }
            }
            const auto violation = [&](double bound) {
                const double v = merged - r * bound;
                return std::max(kLo ? keptLower - v : 0.0, kUp ? v - keptUpper : 0.0);
        };
        bool atLower;
        if (jLo && jUp)
            atLower = violation(removedLower) < violation(removedUpper);
        else
            atLower = jLo;
        place(atLower);
        };
        switch (kx[k]) {
            case VnlStaLo:
            case VnlStaUp: {
                // x' at an end: j0 at the bound that made it. A later
                // reduction may have put the end elsewhere (a bound j0
                // lacks); the split is then made as for a basic x'.
                const bool atLower = (kx[k] == VnlStaLo) == (r > 0);
                if (atLower ? jLo : jUp) {
                    place(atLower);
                    kx[k] = boundStatus(xx[k]);
                } else {
                    kx[k] = VnlStaBa;
                    splitBasic();
                    if (kx[k] == VnlStaBa && boundStatus(xx[k]) != VnlStaSb) kx[k] = boundStatus(xx[k]);
                }
                break;
            }
            case VnlStaSb: {
                const bool jFree = !jLo && !jUp, kFree = !kLo && !kUp;
                if (kFree) {
                    xx[j0] = 0.0;
                    kx[j0] = jLo && std::fabs(removedLower) <= tolP   ? VnlStaLo
                             : jUp && std::fabs(removedUpper) <= tolP ? VnlStaUp
                                                                      : VnlStaSb;
                } else if (jFree) {
                    kx[j0] = VnlStaSb;
                    xx[k] = kLo ? keptLower : keptUpper;
                    kx[k] = kLo ? VnlStaLo : VnlStaUp;
                    xx[j0] = (merged - xx[k]) / r;
                } else {
                    if (kLo && jLo)
                        place(true);
                    else if (jUp)
                        place(false);
                    else
                        place(true);
                    kx[k] = boundStatus(xx[k]);
                    // A merged value beyond what k takes with j0 at that
                    // bound (k's range is part of the merged one) is split
                    // as a basic one would be, so that both keep their
                    // bounds; the column left between its bounds stays
                    // superbasic.
                    if (!insideK(xx[k], tolP)) {
                        kx[k] = VnlStaBa;
                        splitBasic();
                        if (kx[j0] == VnlStaBa) kx[j0] = VnlStaSb;
                        if (kx[k] == VnlStaBa) kx[k] = boundStatus(xx[k]);
                    }
                }
                break;
            }
            case VnlStaBa:
                splitBasic();
                break;
            default:
                break;
        }
        // A status that does not fit the merged value (none at all, as a
        // heuristic's point may carry, or one a later reduction left stale)
        // must not leave a column outside its own bounds: two binaries
        // merged at 2 are not one binary at 2. The value is split as a
        // superbasic one is.
        if (kx[k] != VnlStaBa && (!insideJ(xx[j0], tolP) || !insideK(xx[k], tolP))) {
            kx[k] = VnlStaBa;
            splitBasic();
            if (kx[j0] == VnlStaBa) kx[j0] = VnlStaSb;
            if (kx[k] == VnlStaBa) kx[k] = boundStatus(xx[k]);
        }
    });
}

}  // namespace mipsolver
