/*
 * Merges constraint rows that are multiples of one another into one representative row per group,
 * and later hands activities, statuses and duals back to the original rows. Apply collects
 * candidate rows, lets the matrix find parallel groups, intersects the scaled bounds on the
 * representative and turns the merged members into free rows. Postsolve restores the saved bounds,
 * then picks in each solution the row whose own bound explains the representative's status or
 * dual. The two halves communicate through the record's arrays, so both must use the same factor
 * convention: the representative's row equals the factor times the member's row.
 */
#include "presolve/PresolveRowDuplicates.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// Factors outside this range are too far from 1 to merge bounds safely.
constexpr double kMinFactor = 1e-5;
constexpr double kMaxFactor = 1e7;

}  // namespace

// Apart from groupStarts, the arrays run in parallel over one position p, while groupStarts[g] to
// groupStarts[g + 1] - 1 are the positions of group g. Starts of 0, 2, 5 thus describe two groups
// with five positions in total.
PresolveRowDuplicates::PresolveRowDuplicates(Env* e)
    : PresolveAction(PresolveTypeRowDuplicates),
      env(e),
      groupStarts(presolveVector<int32_t>(e)),
      members(presolveVector<int32_t>(e)),
      factors(presolveVector<double>(e)),
      merged(presolveVector<uint8_t>(e)),
      savedKeys(presolveVector<uint8_t>(e)),
      savedLowers(presolveVector<double>(e)),
      savedUppers(presolveVector<double>(e)) {}

void PresolveRowDuplicates::Apply(PresolveRowDuplicates* record, PresolveStatistics* stats, PresolveWorkWrapper& w) {
    record->env = w.env;
    InternPresolve& engine = *w.engine;
    RowColData& rows = *w.rowData;
    const bool protectBasis = engine.IsHotstartPrimal() && w.hasSolution && w.solution && HoldsPrimal(*w.solution);
    MemVector<int32_t> candRows = presolveVector<int32_t>(w.env);
    MemVector<int32_t> candCols = presolveVector<int32_t>(w.env);
    // Rows with a cost stay out because the bound and dual arithmetic below carries no cost term.
    for (int32_t i = 0; i < *w.numRows; ++i)
        if (w.RowCount(i) > 0 && rows.GetCosts()[i] == 0.0) candRows.push_back(i);
    if (candRows.empty()) return;
    for (int32_t j = 0; j < *w.numCols; ++j)
        if (w.ColumnCount(j) > 0) candCols.push_back(j);
    const auto nCand = static_cast<int32_t>(candRows.size());
    // Sized for the worst case, in which each candidate lands in a group; the arrays shrink to the
    // real total once the groups are known.
    record->groupStarts.assign(nCand + 1, 0);
    record->members.assign(nCand, 0);
    record->factors.assign(nCand, 0.0);
    Matrix& rm = *w.rowMatrix;
    rm.FlushPending();
    int32_t groups = 0;
    rm.FindParallelVectors(nCand, candRows.data(), static_cast<int32_t>(candCols.size()), candCols.data(), groups,
                           record->groupStarts.data(), record->members.data(), record->factors.data());
    record->groupCount = groups;
    if (groups == 0) return;
    const int32_t total = record->groupStarts[groups];
    record->members.resize(total);
    record->factors.resize(total);
    record->groupStarts.resize(groups + 1);
    record->merged.assign(total, 0);
    record->savedKeys.resize(total);
    record->savedLowers.resize(total);
    record->savedUppers.resize(total);
    // The bounds are saved before the merge loop changes them, and also for members that end up
    // unmerged, so Postsolve can restore the whole group without distinguishing them.
    for (int32_t p = 0; p < total; ++p) {
        const int32_t i = record->members[p];
        record->savedKeys[p] = rows.GetBoundKeys()[i];
        record->savedLowers[p] = rows.GetLowerBounds()[i];
        record->savedUppers[p] = rows.GetUpperBounds()[i];
    }

    MemVector<int32_t> toFree = presolveVector<int32_t>(w.env);
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t start = record->groupStarts[g], end = record->groupStarts[g + 1];
        const int32_t rep = record->members[start];
        // The representative counts as merged itself, which makes it the first choice when
        // Postsolve looks for the row that owns the dual.
        record->merged[start] = 1;
        const uint8_t oldKey = rows.GetBoundKeys()[rep];
        // K, L and U hold the running intersection. L or U means something only while K has that
        // side, so a newly gained side overwrites the value instead of being compared with it.
        uint8_t K = oldKey;
        double L = rows.GetLowerBounds()[rep], U = rows.GetUpperBounds()[rep];
        for (int32_t p = start + 1; p < end; ++p) {
            const int32_t m = record->members[p];
            const double f = record->factors[p];
            // Merging makes the member's slack basic, so when a primal hotstart is to be kept, a
            // member with any other status retains its own row.
            if (protectBasis && w.solution->GetKsConst()[m] != VnlStaBa) continue;
            // Written as a negated test so that a NaN factor is rejected along with zero and the
            // limits themselves. A skipped member keeps merged at 0, and Postsolve passes over it.
            if (!(std::fabs(f) > kMinFactor && std::fabs(f) < kMaxFactor)) continue;
            const uint8_t key = rows.GetBoundKeys()[m];
            const double lo = rows.GetLowerBounds()[m], up = rows.GetUpperBounds()[m];
            bool hasL = false, hasU = false;
            double l = 0.0, u = 0.0;
            // Member bounds are multiplied by f to reach the representative's scale. With x + y <=
            // 10 as representative and 2x + 2y <= 12 as member, f is 0.5, u becomes 6 and U drops
            // from 10 to 6.
            if (f > 0) {
                if (HasLowerBound(key)) hasL = true, l = f * lo;
                if (HasUpperBound(key)) hasU = true, u = f * up;
            } else {
                // A negative factor swaps the sides: a member range of [1, 3] with f = -2 gives l
                // = -6 and u = -2.
                if (HasUpperBound(key)) hasL = true, l = f * up;
                if (HasLowerBound(key)) hasU = true, u = f * lo;
            }
            if (hasL) {
                if (HasLowerBound(K)) {
                    L = std::max(L, l);
                } else {
                    K = K == VnlBndUp ? VnlBndRa : VnlBndLo;
                    L = l;
                }
            }
            if (hasU) {
                if (HasUpperBound(K)) {
                    U = std::min(U, u);
                } else {
                    K = K == VnlBndLo ? VnlBndRa : VnlBndUp;
                    U = u;
                }
            }
            // The member's row stands for (1 / f) times the representative's:
            // its dual y_m times a_m is y_m / f times a_rep.
            ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
                if (!HoldsDual(s)) return;
                double* y = s.GetY();
                double* ys = s.GetYs();
                // Keeps the sum of dual times row unchanged: with f = 0.5, a member dual of 3 adds
                // 6 to the representative.
                y[rep] += y[m] / f;
                ys[rep] = y[rep];
                y[m] = 0.0;
                ys[m] = 0.0;
            });
            record->merged[p] = 1;
            // Freeing waits until all groups have their merged bounds. A member that was already
            // free contributed no bound and needs no key change.
            if (key != VnlBndFr) toFree.push_back(m);
        }
        w.OnRowKeyChange(rep, oldKey, K, stats, false, 0, 0);
        rows.SetBoundKey(rep, K);
        rows.SetLowerBound(rep, L);
        rows.SetUpperBound(rep, U);
        engine.UpdateLogicsForVariable(rep, 0);
    }
    for (int32_t m : toFree) {
        PresolveFreeRow* free = engine.NewFreeRow();
        engine.ApplyOrRelease(free, [&] { PresolveFreeRow::Apply(free, m, stats, w, false, true); });
        engine.PushNested(free);
        ++record->freedRows;
        ++engine.KindCounter(InternPresolve::kCountDuplicateRows);
        engine.UpdateLogicsForVariable(m, 0);
        w.OnRowKeyChange(m, rows.GetBoundKeys()[m], VnlBndFr, stats, false, 0, 0);
        rows.SetBoundKey(m, VnlBndFr);
    }
    // Every representative with two sides is checked, an equation too: one
    // that took a bound excluding its value is infeasible.
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t rep = record->members[record->groupStarts[g]];
        const uint8_t K = rows.GetBoundKeys()[rep];
        if (K != VnlBndRa && K != VnlBndFx) continue;
        const double L = rows.GetLowerBounds()[rep], U = rows.GetUpperBounds()[rep];
        // An equation at 5 that took a lower bound of 7 ends with L = 7 and U = 5 and stops here.
        // A crossing smaller than the tolerance is closed to an equation below, with L as the
        // value.
        if (L > U + w.tolPrimal) {
            engine.SetPrimalInfeasible();
            return;
        }
        if (std::fabs(L - U) < w.tolPrimal && (K == VnlBndRa || L != U)) {
            if (K != VnlBndFx) {
                w.OnRowKeyChange(rep, K, VnlBndFx, stats, false, 0, 0);
                rows.SetBoundKey(rep, VnlBndFx);
            }
            rows.SetUpperBound(rep, L);
            ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
                // A nonbasic row now sits on an equation, so a lower or upper status would no
                // longer fit its key.
                if (HoldsPrimal(s) && s.GetKsConst()[rep] != VnlStaBa) s.GetKs()[rep] = VnlStaFx;
            });
        }
    }
    engine.RecordReduction(PresolveTypeRowDuplicates);
}

void PresolveRowDuplicates::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& rows = *c.rowData;
    const int32_t total = groupCount > 0 ? groupStarts[groupCount] : 0;
    for (int32_t p = 0; p < total; ++p) {
        const int32_t i = members[p];
        rows.SetBoundKey(i, savedKeys[p]);
        rows.SetLowerBound(i, savedLowers[p]);
        rows.SetUpperBound(i, savedUppers[p]);
    }
    const double tolP = c.tolPrimal, tolD = c.tolDual;
    // Tells whether a row with this key may carry dual g: nonnegative for a lower bound,
    // nonpositive for an upper one, up to the tolerance, either sign for ranges and equations, and
    // none for a free row.
    const auto admits = [&](uint8_t key, double g) {
        switch (key) {
            case VnlBndLo: return g > -tolD;
            case VnlBndUp: return g < tolD;
            case VnlBndRa:
            case VnlBndFx: return true;
            default: return false;
        }
    };
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        for (int32_t g = 0; g < groupCount; ++g) {
            const int32_t start = groupStarts[g], end = groupStarts[g + 1];
            const int32_t r0 = members[start];
            const bool duals = HoldsDual(s);
            const double d = duals ? s.GetYConst()[r0] : 0.0;
            if (!HoldsPrimal(s)) {
                // Without primal values no activity can show which bound is active, so the dual's
                // sign alone decides, and a negligible dual stays where it is.
                if (std::fabs(d) < tolD) continue;
                for (int32_t p = start; p < end; ++p) {
                    if (!merged[p]) continue;
                    // Reverses the division in Apply: a representative dual of 6 with factor 0.5
                    // is a member dual of 3.
                    const double gm = d * factors[p];
                    if (!admits(savedKeys[p], gm)) continue;
                    const int32_t m = members[p];
                    if (m != r0) {
                        s.GetY()[m] = gm;
                        s.GetYs()[m] = gm;
                        s.GetY()[r0] = 0.0;
                        s.GetYs()[r0] = 0.0;
                    }
                    break;
                }
                continue;
            }
            double* xs = s.GetXs();
            int8_t* ks = s.GetKs();
            // Read before the statuses are overwritten, since it decides whether the group needs a
            // nonbasic row at all.
            const int8_t r0Status = ks[r0];
            // The member's row is the representative's divided by its factor.
            for (int32_t p = start + 1; p < end; ++p) {
                if (!merged[p]) continue;
                xs[members[p]] = xs[r0] / factors[p];
                ks[members[p]] = VnlStaBa;
            }
            ks[r0] = VnlStaBa;
            if (r0Status == VnlStaBa) continue;
            for (int32_t p = start; p < end; ++p) {
                if (!merged[p]) continue;
                const int32_t m = members[p];
                const uint8_t key = savedKeys[p];
                // Without duals d is 0, so both sign tests below pass and the activity alone
                // selects the bound. In the example with sides 10 and 12, an activity of 6 on the
                // representative is 12 on the member, which therefore becomes the row at its upper
                // bound.
                const double gm = d * factors[p];
                int8_t status = -1;
                if (HasLowerBound(key) && std::fabs(xs[m] - savedLowers[p]) <= tolP && gm > -tolD)
                    status = key == VnlBndFx ? VnlStaFx : VnlStaLo;
                else if (HasUpperBound(key) && std::fabs(xs[m] - savedUppers[p]) <= tolP && gm < tolD)
                    status = key == VnlBndFx ? VnlStaFx : VnlStaUp;
                if (status < 0) continue;
                ks[m] = status;
                if (duals && m != r0) {
                    s.GetY()[m] = gm;
                    s.GetYs()[m] = gm;
                    s.GetY()[r0] = 0.0;
                    s.GetYs()[r0] = 0.0;
                }
                // Stopping at the first match leaves one nonbasic row in the group, as the single
                // representative had, and keeps the dual from being handed out twice.
                break;
            }
        }
    });
}

}  // namespace mipsolver
