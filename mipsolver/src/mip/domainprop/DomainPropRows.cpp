// The row steps of domain propagation: column bounds derived from one row's
// activity, the objective read as one more row against the cutoff, and the
// rows left with no or with one active entry.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"
#include "smartptr/SmartPtr.h"
#include "model/StatusKey.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/domainprop";

// A logged old key of this value marks an entry as already replayed.
constexpr char kReplayed = 127;

// A row passes the filter when no filter solution is set or its slack is
// basic there.
bool passesFilter(const MipSolution* filter, int32_t row) {
    return !filter || filter->GetKsConst()[row] == VnlStaBa;
}

}  // namespace

void DomainProp::ComputeRowActivity(int32_t row, int32_t* maxInf, int32_t* minInf, double* maxAct, double* minAct) {
    const Vector v = vectorOf(rowMatrix, row);
    const int32_t n = rowLength[row];
    const uint8_t* keys = colData.GetBoundKeys();
    const double* lowers = colData.GetLowerBounds();
    const double* uppers = colData.GetUpperBounds();
    work += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t j = v.idx[e];
        const double a = v.val[e];
        // Bounds beyond the infinity bound count as missing here, as in the
        // derivation that reads these sums.
        const bool upFinite = HasUpperBound(keys[j]) && uppers[j] <= infinityBound;
        const bool loFinite = HasLowerBound(keys[j]) && lowers[j] >= -infinityBound;
        if (a > 0.0) {
            if (upFinite) *maxAct += a * uppers[j]; else ++*maxInf;
            if (loFinite) *minAct += a * lowers[j]; else ++*minInf;
        } else if (a < 0.0) {
            if (upFinite) *minAct += a * uppers[j]; else ++*minInf;
            if (loFinite) *maxAct += a * lowers[j]; else ++*maxInf;
        }
    }
}

int32_t DomainProp::PropagateSingleRow(int32_t row, IntIndexList& changed, SparseVector<char>& keyLog,
                                       SparseVector<double>& lowerLog, SparseVector<double>& upperLog) {
    return Guarded([&]() -> int32_t {
        const uint8_t rk = rowData.GetBoundKeys()[row];
        if (rk == VnlBndFr) return PropUnchanged;
        if (minActivityInf[row] > 1 && maxActivityInf[row] > 1) return PropUnchanged;
        const bool hasLo = HasLowerBound(rk);
        const bool hasUp = HasUpperBound(rk);
        const double rlo = rowData.GetLowerBounds()[row];
        const double rup = rowData.GetUpperBounds()[row];

        // The quick filter on the kept activities and the load-time ranges:
        // a row that cannot tighten anything is left before any walk.
        const double minA = minActivity[row] + fixedActivity[row];
        const double maxA = maxActivity[row] + fixedActivity[row];
        const double p = maxPosRange[row];
        const double n = minNegRange[row];
        const bool maxFew = maxActivityInf[row] <= 1;
        const bool minFew = minActivityInf[row] <= 1;
        const bool process =
            (maxActivityInf[row] == 0 && hasLo && maxA + std::fabs(maxA) * 1e-8 < rlo - 100.0 * primalTol) ||
            (minActivityInf[row] == 0 && hasUp && rup + 100.0 * primalTol < minA - std::fabs(minA) * 1e-8) ||
            p == -DBL_MAX || n == DBL_MAX ||
            (maxFew && hasLo && (p == DBL_MAX || p + rlo - maxA > 0.0)) ||
            (minFew && hasUp && (p == DBL_MAX || rup - p - minA < 0.0)) ||
            (maxFew && hasLo && (n == -DBL_MAX || rlo - n - maxA > 0.0)) ||
            (minFew && hasUp && (n == -DBL_MAX || n + rup - minA < 0.0));
        if (!process) return PropUnchanged;

        const Vector v = vectorOf(rowMatrix, row);
        const int32_t len = rowLength[row];
        const double INF = infinityBound;
        const bool lowerSideOpen = hasLo && rlo > -INF, upperSideOpen = hasUp && rup < INF;
        // The kept reach against the kept activities: every entry has two
        // finite bounds, so the walks below would see no infinite term, and
        // the kept sums (none of them cancelled down to a sliver) differ from
        // theirs by far less than the margin: every entry's reach then fits
        // its side's slack and nothing is derived.
        const bool useReach = eventlessDepth == 0;
        if (useReach && rowReach[row] >= 0.0 && staleActivityRows.PositionOf(row) < 0) {
            const double reach = rowReach[row];
            const double margin =
                1e-6 * (1.0 + reach + std::max(std::fabs(minA), std::fabs(maxA)) + (hasLo ? std::fabs(rlo) : 0.0) +
                        (hasUp ? std::fabs(rup) : 0.0));
            if ((!lowerSideOpen || reach + margin <= maxA - rlo) && (!upperSideOpen || reach + margin <= rup - minA)) {
#ifndef NDEBUG
                checkRowReach(row, reach, lowerSideOpen, upperSideOpen);
#endif
                work += 2 * static_cast<int64_t>(len);
                return PropUnchanged;
            }
        }

        // The row's activity, as ComputeRowActivity sums it; on the way, the
        // largest reach |a| (U - L) of the entries the walk below would pass
        // over on that test alone, and whether any entry is not such a one.
        uint8_t* types = colData.EditTypes();
        uint8_t* keys = colData.EditBoundKeys();
        double* lowers = colData.EditLowerBounds();
        double* uppers = colData.EditUpperBounds();
        int32_t maxInf = 0, minInf = 0;
        double maxAct = 0.0, minAct = 0.0;
        double largestReach = 0.0, keptReach = 0.0;
        bool anyOther = false, anyOtherKept = false;
        work += len;
        for (int32_t e = 0; e < len; ++e) {
            const int32_t j = v.idx[e];
            const double a = v.val[e];
            const uint8_t k = keys[j];
            const double L = lowers[j], U = uppers[j];
            const bool hasL = HasLowerBound(k), hasU = HasUpperBound(k);
            const bool upFinite = hasU && U <= infinityBound;
            const bool loFinite = hasL && L >= -infinityBound;
            if (a > 0.0) {
                if (upFinite) maxAct += a * U; else ++maxInf;
                if (loFinite) minAct += a * L; else ++minInf;
            } else if (a < 0.0) {
                if (upFinite) minAct += a * U; else ++minInf;
                if (loFinite) maxAct += a * L; else ++maxInf;
            }
            const bool integer = IsIntegerType(types[j]);
            const bool whole = !integer || wholeBounds(L, U);
            if (hasL && hasU && (whole || noRounding)) {
                const double reach = std::fabs(a) * (U - L);
                largestReach = std::max(largestReach, reach);
                if (whole && upFinite && loFinite)
                    keptReach = std::max(keptReach, reach);
                else
                    anyOtherKept = true;
            } else {
                anyOther = anyOtherKept = true;
            }
        }
        // The walk below only tightens, to integral bounds for an integer
        // when rounding: the reach found covers the row after it, and before
        // it should a conflict give the old bounds back.
        if (useReach) rowReach[row] = anyOtherKept ? -1.0 : keptReach;
        maxAct += fixedActivity[row];
        minAct += fixedActivity[row];
        if (minInf >= 2 && maxInf >= 2) return PropUnchanged;
        if (maxInf == 0 && hasLo && maxAct + std::fabs(maxAct) * 1e-8 < rlo - 100.0 * primalTol)
            return PropInfeasible;
        if (minInf == 0 && hasUp && rup + 100.0 * primalTol < minAct - std::fabs(minAct) * 1e-8)
            return PropInfeasible;

        work += len;
        int32_t count = 0;
        bool lowerSide = false, upperSide = false;
        // Nothing changes before the walk's first derivation: when every
        // entry passes the walk's own test below, the walk derives nothing.
        if (!anyOther && (!lowerSideOpen || maxInf != 0 || largestReach <= maxAct - rlo) &&
            (!upperSideOpen || minInf != 0 || largestReach <= rup - minAct))
            return PropUnchanged;
        for (int32_t e = 0; e < len; ++e) {
            // A column with both bounds finite gets a bound from a side only
            // when that side's activity has no infinite term and its range
            // times |a| exceeds the side's slack: most entries of a long row
            // are passed over here, without a division.
            const int32_t j = v.idx[e];
            const uint8_t k = keys[j];
            if (HasLowerBound(k) && HasUpperBound(k)) {
                const double L = lowers[j], U = uppers[j];
                const bool roundable = IsIntegerType(types[j]) && !noRounding;
                if (!roundable || wholeBounds(L, U)) {
                    const double reach = std::fabs(v.val[e]) * (U - L);
                    const bool lowerQuiet = !lowerSideOpen || maxInf != 0 || reach <= maxAct - rlo;
                    const bool upperQuiet = !upperSideOpen || minInf != 0 || reach <= rup - minAct;
                    if (lowerQuiet && upperQuiet) continue;
                }
            }
            const int32_t r = DeriveColumnBounds(changed, keyLog, lowerLog, upperLog, j, v.val[e], &count,
                                                 &lowerSide, &upperSide, types, keys, lowers, uppers, &maxInf,
                                                 &minInf, &maxAct, &minAct, hasLo, hasUp, rlo, rup);
            if (r == PropInfeasible) return PropInfeasible;
        }
        // Unrounded integer bounds may be fractional.
        if (useReach && noRounding && count > 0) rowReach[row] = -1.0;
        return PropUnchanged;
    });
}

void DomainProp::checkRowReach(int32_t row, double reach, bool lowerSideOpen, bool upperSideOpen) const {
    const Vector v = vectorOf(rowMatrix, row);
    const uint8_t* types = colData.GetTypes();
    const uint8_t* keys = colData.GetBoundKeys();
    const double* lowers = colData.GetLowerBounds();
    const double* uppers = colData.GetUpperBounds();
    double maxAct = 0.0, minAct = 0.0;
    for (int32_t e = 0; e < rowLength[row]; ++e) {
        const int32_t j = v.idx[e];
        const double a = v.val[e];
        if (!reachEligible(types[j], keys[j], lowers[j], uppers[j]) || std::fabs(a) * (uppers[j] - lowers[j]) > reach)
            ThrowInternalError();
        maxAct += a * (a > 0.0 ? uppers[j] : lowers[j]);
        minAct += a * (a > 0.0 ? lowers[j] : uppers[j]);
    }
    maxAct += fixedActivity[row];
    minAct += fixedActivity[row];
    if ((lowerSideOpen && reach > maxAct - rowData.GetLowerBounds()[row]) ||
        (upperSideOpen && reach > rowData.GetUpperBounds()[row] - minAct))
        ThrowInternalError();
}

int32_t DomainProp::DeriveColumnBounds(IntIndexList& changed, SparseVector<char>& keyLog,
                                       SparseVector<double>& lowerLog, SparseVector<double>& upperLog, int32_t j,
                                       double a, int32_t* count, bool* lowerSideUsed, bool* upperSideUsed,
                                       uint8_t* types, uint8_t* keys, double* lowers, double* uppers,
                                       int32_t* maxInf, int32_t* minInf, double* maxAct, double* minAct,
                                       bool rowHasLower, bool rowHasUpper, double rowLower, double rowUpper) {
    const double INF = infinityBound;
    const double lim = std::min(1e5 / std::fabs(a), 1e6);
    const int32_t position = numRows + j;
    const bool integer = IsIntegerType(types[j]);
    // A point may miss the row by the primal tolerance, which moves j by that
    // much over |a|: an integer's bound rounds within it, and only a crossing
    // past it proves the row infeasible. With 0.0167 x, a side held 4.5e-7
    // short by a column fixed at one end of its narrow range put x's bound at
    // 2.99997, which rounded to 2 cut off x = 3 and the model's every point.
    const double rowSlack = primalTol / std::fabs(a);
    const double roundingTol = std::max(integralityTol, rowSlack);
    const double crossingTol = std::max(100.0 * primalTol, rowSlack);
    // Side 0 reads the row's lower bound against the maximum activity, side 1
    // its upper bound against the minimum.
    for (int32_t side = 0; side < 2; ++side) {
        const uint8_t k = keys[j];
        const double L = lowers[j];
        const double U = uppers[j];
        const bool hasL = HasLowerBound(k);
        const bool hasU = HasUpperBound(k);
        const bool lInf = !hasL || L < -INF;
        const bool uInf = !hasU || U > INF;
        const bool lowerRowSide = side == 0;
        if (lowerRowSide ? !(rowHasLower && rowLower > -INF) : !(rowHasUpper && rowUpper < INF)) continue;
        const int32_t inf = lowerRowSide ? *maxInf : *minInf;
        const double A = lowerRowSide ? *maxAct : *minAct;
        const double rb = lowerRowSide ? rowLower : rowUpper;
        // The row's lower side raises a lower bound for a > 0 and lowers an
        // upper bound for a < 0; its upper side the other way round.
        const bool newLower = (a > 0.0) == lowerRowSide;
        // The bound of j that this side's activity holds: U for a new lower
        // with a > 0 (max side), L for a new upper with a > 0 (min side), ...
        const bool ownIsUpper = newLower;
        const bool ownInf = ownIsUpper ? uInf : lInf;
        const double own = ownIsUpper ? U : L;
        double t;
        if (inf == 0) {
            t = (rb - A) / a + own;
        } else if (inf == 1 && ownInf) {
            t = (rb - A) / a;
            // A bound from the activity alone is trusted only while moderate.
            if (newLower ? (hasL && t >= lim) : (hasU && t <= -lim)) continue;
        } else {
            continue;
        }
        if (std::fabs(t) < 1e-9) t = 0.0;
        if (std::fabs(A) > 1e8 && t != 0.0) t += (newLower ? -1.0 : 1.0) * std::fabs(A) * 1e-9;
        if (!noRounding && integer) t = newLower ? std::ceil(t - roundingTol) : std::floor(t + roundingTol);
        if (!integer && rowSlack > primalTol) {
            // A point that meets the row within the primal tolerance lies up
            // to that over |a| past the exact bound, more than the bound's own
            // tolerance once |a| < 1. Where a row holds the column with a
            // coefficient b so much larger that moving the point onto the
            // bound would miss that row by more than the 100 times the
            // tolerance taken here for a crossing within it, the bound gives
            // way by the excess. With 0.02608 x beside 248.9 x in a second
            // row, a side that presolve had closed onto one end of a range
            // 2.9e-9 wide gave the exact bound x >= 3.00000008 while the
            // second row held x <= 3 within 4e-9: the point x = 3, which
            // misses the first row by 2.1e-9, lay outside the bound and the
            // node LP was proved infeasible.
            const bool significant = newLower ? IsLowerTighteningSignificant(position, types[j], k, L, U, t)
                                              : IsUpperTighteningSignificant(position, types[j], k, L, U, t);
            if (!significant) continue;
            const Vector column = vectorOf(colMatrix, j);
            work += column.len;
            double largest = 0.0;
            for (int32_t e = 0; e < column.len; ++e) largest = std::max(largest, std::fabs(column.val[e]));
            const double excess = rowSlack - primalTol;
            if (largest * excess > 100.0 * primalTol) t += newLower ? -excess : excess;
        }
        if (newLower) {
            if (!IsLowerTighteningSignificant(position, types[j], k, L, U, t)) continue;
            if (!(t > -INF && (!hasL || t > L + 1e-12))) continue;
        } else {
            if (!IsUpperTighteningSignificant(position, types[j], k, L, U, t)) continue;
            if (!(t < INF && (!hasU || t < U - 1e-12))) continue;
        }
        ++*count;
        (lowerRowSide ? *lowerSideUsed : *upperSideUsed) = true;
        if (newLower && hasU && t > U) {
            if (U - t < -crossingTol) return PropInfeasible;
            t = U;
        }
        if (!newLower && hasL && t < L) {
            if (t - L < -crossingTol) return PropInfeasible;
            t = L;
        }
        // The side of j that changes feeds the minimum (lower bound, a > 0;
        // upper bound, a < 0) or the maximum.
        const bool feedsMin = newLower == (a > 0.0);
        int32_t& fedInf = feedsMin ? *minInf : *maxInf;
        double& fedAct = feedsMin ? *minAct : *maxAct;
        double old = newLower ? L : U;
        if (newLower ? lInf : uInf) {
            --fedInf;
            old = 0.0;
        }
        if (changed.PositionOf(position) < 0) {
            changed.Add(position);
            keyLog.AppendNew(position, static_cast<char>(k));
            lowerLog.AppendNew(position, L);
            upperLog.AppendNew(position, U);
        }
        uint8_t nk;
        double nl = L, nu = U;
        bool check;
        if (newLower) {
            nl = t;
            switch (k) {
                case VnlBndLo:
                case VnlBndFr:
                    nk = VnlBndLo;
                    check = false;
                    break;
                case VnlBndFx:
                    nk = a > 0.0 ? VnlBndRa : VnlBndFx;
                    check = true;
                    break;
                default:  // Up, Ra
                    nk = VnlBndRa;
                    check = true;
                    break;
            }
            if (check && IsFixingWidth(j, std::fabs(nl - nu))) {
                nk = VnlBndFx;
                if (a > 0.0) nl = nu; else nu = nl;
            }
        } else {
            nu = t;
            switch (k) {
                case VnlBndUp:
                case VnlBndFr:
                    nk = VnlBndUp;
                    check = false;
                    break;
                case VnlBndFx:
                    nk = VnlBndFx;
                    check = true;
                    break;
                default:  // Lo, Ra
                    nk = VnlBndRa;
                    check = true;
                    break;
            }
            if (check && IsFixingWidth(j, std::fabs(nl - nu))) {
                nk = VnlBndFx;
                nu = nl;
            }
        }
        keys[j] = nk;
        lowers[j] = nl;
        uppers[j] = nu;
        RowColElem& elem = colData.EditElems()[j];
        elem.key = nk;
        elem.lower = nl;
        elem.upper = nu;
        fedAct += (t - old) * a;
    }
    return PropUnchanged;
}

void DomainProp::restoreLoggedColumns(const IntIndexList& changed, const SparseVector<char>& keyLog,
                                      const SparseVector<double>& lowerLog, const SparseVector<double>& upperLog) {
    uint8_t* keys = colData.EditBoundKeys();
    double* lowers = colData.EditLowerBounds();
    double* uppers = colData.EditUpperBounds();
    RowColElem* elems = colData.EditElems();
    for (int32_t p = 0; p < changed.Nnz(); ++p) {
        const int32_t q = changed.Items()[p];
        const char k = keyLog.GetValue(q);
        if (k == kReplayed) continue;
        if (q < numRows) ThrowInternalError();
        const int32_t j = q - numRows;
        keys[j] = elems[j].key = static_cast<uint8_t>(k);
        lowers[j] = elems[j].lower = lowerLog.GetValue(q);
        uppers[j] = elems[j].upper = upperLog.GetValue(q);
    }
}

void DomainProp::noteObjectiveReach(double c, uint8_t type, uint8_t key, double L, double U, double* largest,
                                    bool* other) {
    if (HasLowerBound(key) && HasUpperBound(key) && (!IsIntegerType(type) || wholeBounds(L, U)))
        *largest = std::max(*largest, std::fabs(c) * (U - L));
    else
        *other = true;
}

int32_t DomainProp::PropagateObjectiveRow(IntIndexList& changed, SparseVector<char>& keyLog,
                                          SparseVector<double>& lowerLog, SparseVector<double>& upperLog) {
    return Guarded([&]() -> int32_t {
        const double cutoff = GetObjectiveCutoff();
        if (cutoff >= DBL_MAX) {
            objectiveChanged = false;
            return PropUnchanged;
        }
        changed.Clear();
        keyLog.Clear();
        lowerLog.Clear();
        upperLog.Clear();
        uint8_t* types = colData.EditTypes();
        uint8_t* keys = colData.EditBoundKeys();
        double* lowers = colData.EditLowerBounds();
        double* uppers = colData.EditUpperBounds();
        int32_t maxInf = objMaxInf;
        int32_t minInf = objMinInf;
        double M = objectiveOffset + objMaxActivity;
        M += std::fabs(M) * 1e-8;
        double m = objectiveOffset + objMinActivity;
        m -= std::fabs(m) * 1e-8;
        int32_t result = PropUnchanged;
        if (minInf <= 1 || maxInf <= 1) {
            if (minInf == 0 && m > cutoff + 100.0 * primalTol) return PropCutoff;
            const int32_t n = objectiveSupport.Nnz();
            work += n;
            const double* costs = colData.GetCosts();
            int32_t count = 0;
            bool lowerSide = false, upperSide = false;
            // The kept largest reach: when it fits the slack, every column
            // passes the test below and nothing is derived.
            const bool quiet =
                objSpanKnown && (!(cutoff < infinityBound) || minInf != 0 || objSpan <= cutoff - m);
            double largestReach = 0.0;
            bool anyOther = false;
#ifndef NDEBUG
            // Checked builds make sure the kept reach covers the support.
            if (quiet) {
                for (int32_t p = 0; p < n; ++p) {
                    const int32_t j = objectiveSupport.Items()[p];
                    noteObjectiveReach(costs[j], types[j], keys[j], lowers[j], uppers[j], &largestReach,
                                       &anyOther);
                }
                if (anyOther || largestReach > objSpan) ThrowInternalError();
            }
#endif
            for (int32_t p = 0; p < n && !quiet; ++p) {
                const int32_t j = objectiveSupport.Items()[p];
                const double c = costs[j];
                if (std::fabs(c) > 1e-15) {
                    // As in the single-row derivation: a column with finite
                    // bounds whose range times |c| stays within the cutoff's
                    // slack gets nothing.
                    const uint8_t k = keys[j];
                    bool passed = false;
                    if (HasLowerBound(k) && HasUpperBound(k)) {
                        const double L = lowers[j], U = uppers[j];
                        const bool roundable = IsIntegerType(types[j]) && !noRounding;
                        passed = (!roundable || wholeBounds(L, U)) &&
                                 (!(cutoff < infinityBound) || minInf != 0 || std::fabs(c) * (U - L) <= cutoff - m);
                    }
                    if (!passed) {
                        const int32_t r = DeriveColumnBounds(changed, keyLog, lowerLog, upperLog, j, c, &count,
                                                             &lowerSide, &upperSide, types, keys, lowers, uppers,
                                                             &maxInf, &minInf, &M, &m, false, true, -DBL_MAX, cutoff);
                        if (r == PropInfeasible) return PropInfeasible;
                    }
                }
                noteObjectiveReach(c, types[j], keys[j], lowers[j], uppers[j], &largestReach, &anyOther);
            }
            if (!quiet) {
                objSpan = largestReach;
                objSpanKnown = !anyOther;
            }
        }
        const int32_t n = changed.Nnz();
        work += n;
        if (result == PropUnchanged && n >= 1) result = PropChanged;
        const auto bump = [&](int32_t index) { ++counters[index]; };
        // Replayed from the last change to the first; the event reads the old
        // values from the logs.
        for (int32_t p = n - 1; p >= 0; --p) {
            const int32_t q = changed.Items()[p];
            const char logged = keyLog.GetValue(q);
            if (logged == kReplayed) continue;
            const int32_t j = q - numRows;
            const uint8_t k0 = static_cast<uint8_t>(logged);
            const double l0 = lowerLog.GetValue(q);
            const double u0 = upperLog.GetValue(q);
            uint8_t k = keys[j];
            const double l = lowers[j];
            double u = uppers[j];
            const uint8_t type = types[j];
            const bool integer = IsIntegerType(type);
            if (k == VnlBndRa && IsFixingWidth(j, std::fabs(u - l))) {
                bump(type == VnlVarTypeBin ? 10 : (integer ? 9 : 8));
                k = VnlBndFx;
                u = l;
            }
            if (k0 != k) {
                bump(4);
                if (integer) bump(5);
            }
            if (k == VnlBndFx) {
                bump(8);
                if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) bump(9);
                if (type == VnlVarTypeBin) bump(10);
            } else {
                bump(6);
                if (integer) bump(7);
            }
            bump(19);
            ChangeBound(q, k0, l0, u0, k, l, u, true, true);
            result = PropChanged;
            keyLog.Set(q, kReplayed);
        }
        objectiveChanged = false;
        return result;
    });
}

int32_t DomainProp::ProcessEmptyRows() {
    return Guarded([&]() -> int32_t {
        const int32_t count = emptyRows.Nnz();
        if (count == 0) return PropUnchanged;
        work += count;
        SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
        std::copy(emptyRows.Items(), emptyRows.Items() + count, rows.Get());
        const double* colLowers = colData.GetLowerBounds();
        // The sum of coefficient times lower bound over the row's entries: all
        // of them belong to fixed columns.
        const auto fixedSum = [&](int32_t r) {
            const Vector v = vectorOf(rowMatrix, r);
            work += v.len;
            double f = 0.0;
            for (int32_t e = 0; e < v.len; ++e) f += v.val[e] * colLowers[v.idx[e]];
            return f;
        };
        int32_t result = PropUnchanged;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t r = rows[p];
            const uint8_t k = rowData.GetBoundKeys()[r];
            if (rowLength[r] != 0 || k == VnlBndFr) continue;
            const double l = rowData.GetLowerBounds()[r];
            const double u = rowData.GetUpperBounds()[r];
            const auto violated = [&](double F) {
                return (HasLowerBound(k) && l > F + primalTol) || (HasUpperBound(k) && u < F - primalTol);
            };
            if (violated(fixedActivity[r])) {
                // The kept sum may have drifted: recount before giving up.
                fixedActivity[r] = fixedSum(r);
                if (violated(fixedActivity[r])) return PropInfeasible;
            }
            if (rowStep) {
                if (!passesFilter(rowFilter, r) || result != PropUnchanged) continue;
                fixedActivity[r] = fixedSum(r);
                ChangeBound(r, k, l, u, VnlBndFr, l, u, true, true);
            } else {
                if (!altRowStep || result != PropUnchanged || k == VnlBndFx) continue;
                const double F = fixedActivity[r] = fixedSum(r);
                ChangeBound(r, k, l, u, VnlBndFx, F, F, true, true);
            }
            ++counters[11];
            ++counters[16];
            result = PropChanged;
        }
        return result;
    });
}

int32_t DomainProp::ProcessSingletonRows() {
    return Guarded([&]() -> int32_t {
        const int32_t count = singletonRows.Nnz();
        if (count == 0) return PropUnchanged;
        work += count;
        SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
        std::copy(singletonRows.Items(), singletonRows.Items() + count, rows.Get());
        int32_t result = PropUnchanged;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t r = rows[p];
            const uint8_t kr = rowData.GetBoundKeys()[r];
            if (rowLength[r] != 1 || kr == VnlBndFr) continue;
            const double lr = rowData.GetLowerBounds()[r];
            const double ur = rowData.GetUpperBounds()[r];
            const Vector v = vectorOf(rowMatrix, r);
            const int32_t c = v.idx[0];
            const double a = v.val[0];
            const double* colLowers = colData.GetLowerBounds();
            double F = 0.0;
            work += v.len;
            for (int32_t e = 1; e < v.len; ++e) F += v.val[e] * colLowers[v.idx[e]];
            fixedActivity[r] = F;

            const uint8_t k0 = colData.GetBoundKeys()[c];
            const double l0 = colData.GetLowerBounds()[c];
            const double u0 = colData.GetUpperBounds()[c];
            const uint8_t type = colData.GetTypes()[c];
            double t = -DBL_MAX, o = DBL_MAX;
            if (a > coefEps) {
                if (HasLowerBound(kr)) t = (lr - F) / a;
                if (HasUpperBound(kr)) o = (ur - F) / a;
            } else if (a < -coefEps) {
                if (HasLowerBound(kr)) o = (lr - F) / a;
                if (HasUpperBound(kr)) t = (ur - F) / a;
            }
            if (IsIntegerType(type)) {
                // Rounded within what a miss of the row by the primal
                // tolerance moves the column by, as the rows of many
                // columns are.
                const double roundingTol = std::max(integralityTol, primalTol / std::fabs(a));
                if (t > -DBL_MAX) t = std::ceil(t - roundingTol);
                if (o < DBL_MAX) o = std::floor(o + roundingTol);
            }
            uint8_t kc = k0;
            double lc = l0, uc = u0;
            bool lowerChanged = false;
            if (t > -DBL_MAX) {
                if (!HasLowerBound(kc)) {
                    kc = kc == VnlBndUp ? VnlBndRa : VnlBndLo;
                    lc = t;
                    lowerChanged = true;
                } else if (lc < t - primalTol) {
                    lc = t;
                    lowerChanged = true;
                }
            }
            bool apply = true;
            if (o < DBL_MAX) {
                if (HasUpperBound(kc)) {
                    if (uc > o + primalTol)
                        uc = o;
                    else if (!lowerChanged)
                        apply = false;
                } else {
                    kc = kc == VnlBndLo ? VnlBndRa : VnlBndUp;
                    uc = o;
                }
            } else if (!lowerChanged) {
                apply = false;
            }
            if (apply) {
                // The row may be missed by the primal tolerance, which moves
                // its column by that over |a|.
                if (kc == VnlBndRa && lc > uc + std::max(primalTol, primalTol / std::fabs(a))) return PropInfeasible;
                if (kc == VnlBndRa && IsFixingWidth(c, uc - lc)) {
                    ++counters[type == VnlVarTypeBin ? 10 : (IsIntegerType(type) ? 9 : 8)];
                    // The bound that did not move gives the value.
                    if (lc == l0) uc = lc; else lc = uc;
                    kc = VnlBndFx;
                }
                ChangeBound(numRows + c, k0, l0, u0, kc, lc, uc, true, true);
                ++counters[14];
                result = PropChanged;
            }
            if (rowStep && passesFilter(rowFilter, r)) {
                ChangeBound(r, kr, lr, ur, VnlBndFr, lr, ur, true, true);
                ++counters[11];
                result = PropChanged;
            }
        }
        return result;
    });
}

}  // namespace mipsolver
