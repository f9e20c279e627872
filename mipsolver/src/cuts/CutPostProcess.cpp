/*
 * Strengthens a cut row in three ways: it scales the row towards integer coefficients, shrinks
 * coefficients of integer columns, and derives column bounds from the row. The first two rewrite
 * the key, the sides and the entries in place, while the third leaves the row alone and writes to
 * the worker's bound stores. Shrinking and bound derivation both rest on Activity sums, which have
 * to follow each change of a coefficient or bound. The variants for sparse vectors copy the
 * entries into scratch arrays and call the array versions.
 */
#include "cuts/CutPostProcess.h"

#include <algorithm>
#include <cmath>

#include "cuts/cutpool/CutWorker.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/cuts";
constexpr int32_t kPoolColumns = 1;
// The multipliers tried for a coefficient, each also times powers of ten.
constexpr double kMultipliers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};
constexpr int32_t kMultiplierCount = sizeof(kMultipliers) / sizeof(kMultipliers[0]);
// Limits both the factor of the first trial and the multipliers searched for single coefficients.
constexpr double kLargestMultiplier = 1e8;
// How close to an integer a scaled coefficient must come while a factor is being looked for.
constexpr double kMultiplierTol = 1e-8;
// A scaled row whose largest coefficient would pass this is left unscaled.
constexpr double kLargestScaledCoef = 1e4;
// Bounds beyond this magnitude count as infinite in bound propagation.
constexpr double kInfiniteBound = 1e12;

bool isInteger(uint8_t type) { return IsIntegerType(type); }

// Minimal and maximal activity of a row, each a finite part and a count of
// infinite contributions.
struct Activity {
    // The finite parts leave out infinite contributions, so they are the true activity only while
    // the matching count is 0. With a count of 1 the finite part is the activity of all the other
    // entries, which TightenBoundsFromRowEx makes use of.
    double minFinite = 0.0;
    double maxFinite = 0.0;
    int32_t minInf = 0;
    int32_t maxInf = 0;

    // Adds (sign +1) or removes (-1) the contribution of a.x with x in [l, u]
    // (infinite sides given as +-inf).
    void Account(double a, double l, double u, int32_t sign) {
        // A negative a reaches its minimum at the upper bound: a = -2 with x in [0, 3] adds -6 to
        // the minimum and 0 to the maximum. A removal must pass the same a, l and u that were
        // added, or the sums and counts drift.
        const double atMin = a > 0 ? l : u;
        const double atMax = a > 0 ? u : l;
        if (std::isinf(atMin))
            minInf += sign;
        else
            minFinite += sign * a * atMin;
        if (std::isinf(atMax))
            maxInf += sign;
        else
            maxFinite += sign * a * atMax;
    }
};

// The bounds of column j as +-inf where the key lacks a side, or where the
// bound lies beyond the given magnitude.
void columnBounds(const RowColData& columns, int32_t j, double limit, double& l, double& u) {
    // Coefficient tightening passes INFINITY as the limit, which keeps each stored bound as it is;
    // bound propagation passes kInfiniteBound and drops the huge ones.
    const uint8_t k = columns.GetBoundKeys()[j];
    l = HasLowerBound(k) ? columns.GetLowerBounds()[j] : -INFINITY;
    u = HasUpperBound(k) ? columns.GetUpperBounds()[j] : INFINITY;
    if (l < -limit) l = -INFINITY;
    if (u > limit) u = INFINITY;
}

}  // namespace

// Looks for one factor d for the whole row. It is built from absolute values, so it stays positive
// and neither side changes direction. The number of entries stays the same, and entries at or
// below t have no say in the choice of d.
void ScaleToIntegral(Env& /*env*/, uint8_t& key, double& lower, double& upper, int32_t& length, int32_t* indices,
                     double* values, const RowColData& columns, double intTol, double t, IntegralMultiplierMemo* memo) {
    const uint8_t* types = columns.GetTypes();
    double d = 1.0;
    int32_t c = 0;
    int32_t ni = 0;
    int32_t nz = 0;
    double g = 0.0;
    // The first pass counts with d = 1 and may pick a factor; the second only counts again under
    // that factor, so that c, ni, nz and g describe the scaled row.
    for (int32_t pass = 0; pass < 2; ++pass) {
        c = ni = nz = 0;
        g = 0.0;
        int32_t first = -1;
        double largest = 0.0;
        for (int32_t k = 0; k < length; ++k) {
            const double v = std::fabs(d * values[k]);
            if (v <= t) continue;
            if (first < 0) first = k;
            largest = std::max(largest, v);
            ++c;
            if (isInteger(types[indices[k]])) ++ni;
            if (isIntegral(v, 1000.0 * t)) {
                ++nz;
                g = gcdOfRounded(g, v);
            }
        }
        // There is no search on the second pass, when the two counts agree, or for a row without
        // an entry above t.
        if (pass != 0 || ni == nz || first < 0) continue;
        // First trial: the factor that makes the first coefficient 1.
        const double o = std::fabs(1.0 / (d * values[first]));
        bool all = true;
        for (int32_t k = 0; k < length && all; ++k) {
            const double v = std::fabs(d * values[k]);
            if (v > t) all = isIntegral(v * o, kMultiplierTol);
        }
        if (all) {
            if (o > 1.0 && o < kLargestMultiplier) d *= o;
            continue;
        }
        // Otherwise the least common multiple of per-coefficient multipliers.
        double m = 1.0;
        // If 0.5 and 1/3 get the multipliers 2 and 3, m is 6 and the coefficients become 3 and 2.
        // The first trial fails on this pair, as its factor 2 turns 1/3 into 2/3.
        bool found = true;
        for (int32_t k = 0; k < length && found; ++k) {
            const double v = std::fabs(d * values[k]);
            if (v <= t) continue;
            const double mk =
                memo ? findIntegralMultiplier(v, kMultiplierCount, kMultipliers, kLargestMultiplier, kMultiplierTol,
                                              true, *memo)
                     : findIntegralMultiplier(v, kMultiplierCount, kMultipliers, kLargestMultiplier, kMultiplierTol,
                                              true);
            // A negative result means no multiplier was found. One such coefficient ends the
            // search, and the row keeps its scale.
            if (mk < 0) {
                found = false;
                break;
            }
            m = lcmOfRounded(m, mk);
        }
        if (found && m > 1.0 && largest * m <= kLargestScaledCoef) d *= m;
    }
    // The sides may be rounded only if each entry above t has an integer column and an integral
    // coefficient, because only then is the activity an integer. An empty row fails through c > 0.
    const bool integral = c > 0 && nz == c && ni == c;
    // Dividing by the common divisor is what lets the rounding below gain something: 2x + 4y <= 7
    // becomes x + 2y <= 3.5 and then x + 2y <= 3.
    if (integral && g > 1.5) d /= g;
    if (d != 1.0) {
        for (int32_t k = 0; k < length; ++k) values[k] *= d;
        // A side that the key lacks is not scaled, since it may hold a placeholder such as the
        // -DBL_MAX passed by SeparateTightCoeff.
        if (HasLowerBound(key)) lower *= d;
        if (HasUpperBound(key)) upper *= d;
    }
    if (integral) {
        // The tolerance stops noise from moving a side by a whole unit: with intTol 1e-6, a lower
        // side of 3.0000001 stays 3 and does not become 4.
        if (HasLowerBound(key)) lower = std::ceil(lower - intTol);
        if (HasUpperBound(key)) upper = std::floor(upper + intTol);
        // Rounding can part the sides of an equation; it is then a range.
        if (key == VnlBndFx && lower != upper) key = VnlBndRa;
    }
}

// Shrinks the coefficient of an integer column when one step of x away from its bound already
// makes the side redundant. For 5x + y >= 3 with x in [0, 1] and y in [0, 4] the minimum activity
// is 0, the slack is 3, and 5 can drop to 3. No integer point within the column bounds is lost.
// Entries can be removed and reordered, so length may come back smaller, even 0.
void TightenCoefficients(Env& /*env*/, uint8_t& key, double& lower, double& upper, int32_t& length,
                         int32_t* indices, double* values, const RowColData& columns, double delta, double t) {
    if (key == VnlBndFr || length <= 0) return;
    const uint8_t* types = columns.GetTypes();
    Activity act;
    for (int32_t k = 0; k < length; ++k) {
        double l;
        double u;
        columnBounds(columns, indices[k], INFINITY, l, u);
        act.Account(values[k], l, u, +1);
    }
    const bool lowerSide = HasLowerBound(key);
    const bool upperSide = HasUpperBound(key);
    bool changed = true;
    // Sweeps go on until one changes nothing. A side can be used only while its activity is
    // finite, so the loop is pointless once both activities have infinite parts.
    while (changed && (act.minInf == 0 || act.maxInf == 0)) {
        changed = false;
        int32_t k = 0;
        while (k < length) {
            const double a = values[k];
            const int32_t j = indices[k];
            if (!isInteger(types[j]) || std::fabs(a) <= t) {
                ++k;
                continue;
            }
            const double slackLo = lower - act.minFinite;  // room of the lower side
            const double slackUp = act.maxFinite - upper;  // room of the upper side
            // The slack must clearly exceed both the tolerance and the rounding error of a large
            // side, otherwise the new coefficient would be mostly noise.
            const bool useLo =
                lowerSide && act.minInf == 0 && slackLo > std::max(100.0 * delta, 1e-10 * std::fabs(lower));
            const bool useUp =
                upperSide && act.maxInf == 0 && slackUp > std::max(100.0 * delta, 1e-10 * std::fabs(upper));
            bool haveLo = false;
            bool haveUp = false;
            double cand = 0.0;
            if (a > 0) {
                if (useLo && a > slackLo) {
                    haveLo = true;
                    cand = slackLo;
                }
                if (useUp && a > slackUp) {
                    cand = haveLo ? std::max(cand, slackUp) : slackUp;
                    haveUp = true;
                }
            } else {
                if (useLo && a < -slackLo) {
                    haveLo = true;
                    cand = -slackLo;
                }
                if (useUp && a < -slackUp) {
                    cand = haveLo ? std::min(cand, -slackUp) : -slackUp;
                    haveUp = true;
                }
            }
            // Both sides share one coefficient, so on a two-sided row each must allow the change,
            // and cand is then the smaller of the two shrinks: a = 6 with slacks 3 and 4 becomes
            // 4. Passing this test also means that the bounds multiplied into the sides below are
            // finite, because useLo and useUp require an infinite count of 0.
            const bool ok = (lowerSide && upperSide) ? (haveLo && haveUp) : (haveLo || haveUp);
            // The magnitude has to fall by more than delta, which also keeps the sweeps from
            // repeating on tiny changes.
            const bool lowers = a > 0 ? cand < a - delta : cand > a + delta;
            if (!ok || !lowers) {
                ++k;
                continue;
            }
            double l;
            double u;
            columnBounds(columns, j, INFINITY, l, u);
            const double newA = std::fabs(cand) < t ? 0.0 : cand;
            const double step = newA - a;
            // A positive coefficient takes the lower side at the lower bound and
            // the upper side at the upper bound; a negative one the other way.
            if (lowerSide) lower += step * (a > 0 ? l : u);
            if (upperSide) upper += step * (a > 0 ? u : l);
            // The old contribution is taken out before the coefficient changes. Sides and
            // activities move by the same amount, so the slacks seen by the next entries stay
            // valid.
            act.Account(a, l, u, -1);
            changed = true;
            if (newA == 0.0) {
                // The last entry moves into the gap, and k is not advanced so that this entry is
                // examined too.
                --length;
                indices[k] = indices[length];
                values[k] = values[length];
                continue;
            }
            values[k] = newA;
            act.Account(newA, l, u, +1);
            ++k;
        }
    }
    // The two sides shift by different column bounds, so an equation can turn into a range.
    if (key == VnlBndFx && lower != upper) key = VnlBndRa;
}

// Same as the Ex version with globalAtRoot set, so at the root local bounds are offered to the
// global store as well.
void TightenBoundsFromRow(CutWorker& worker, uint8_t key, double lower, double upper, int32_t length,
                          const int32_t* indices, const double* values, bool local, bool lpIndexed, int32_t& count,
                          double feasTol, double intTol) {
    TightenBoundsFromRowEx(worker, key, lower, upper, length, indices, values, local, lpIndexed, count, feasTol,
                           intTol, true);
}

// For each entry, bounds x by what the row leaves once the other entries take their most
// favourable values. The count is reset at the start and rises with each bound handed to write.
// New bounds enter the activity at once, so later entries profit from earlier ones.
void TightenBoundsFromRowEx(CutWorker& worker, uint8_t key, double lower, double upper, int32_t length,
                            const int32_t* indices, const double* values, bool local, bool lpIndexed,
                            int32_t& count, double feasTol, double intTol, bool globalAtRoot) {
    count = 0;
    // A bound is only as valid as the bounds it is derived from, so global bounds are written only
    // from global column bounds, except at the root, where atRoot passes local results on.
    const RowColData& columns =
        !local ? worker.GetGlobalColBounds() : (lpIndexed ? worker.GetLpColBounds() : worker.GetLocalColBounds());
    const int32_t* lpToCol = lpIndexed ? worker.GetLpToColMap() : nullptr;
    const int32_t m = worker.GetNumRows();
    const bool atRoot = worker.IsAtRoot() && globalAtRoot;
    Activity act;
    for (int32_t k = 0; k < length; ++k) {
        double l;
        double u;
        columnBounds(columns, indices[k], kInfiniteBound, l, u);
        act.Account(values[k], l, u, +1);
    }
    // Sides beyond kInfiniteBound say nothing useful and are ignored, which also covers -DBL_MAX.
    const bool lowerSide = HasLowerBound(key) && lower > -kInfiniteBound;
    const bool upperSide = HasUpperBound(key) && upper < kInfiniteBound;

    // Writes a new bound of position pos; returns whether the worker took it.
    auto write = [&](int32_t pos, double value, bool isLower) {
        // Without local, the value goes to the global store and then to the local one, whatever
        // the global store answered; the answer returned is the global one.
        double v = value;
        if (!local) {
            const bool changed = isLower ? worker.TightenGlobalLower(pos, v, true)
                                         : worker.TightenGlobalUpper(pos, v, true);
            double w = value;
            if (isLower)
                worker.TightenLocalLower(pos, w, false, false, true, true);
            else
                worker.TightenLocalUpper(pos, w, false, false, true, true);
            return changed;
        }
        return isLower ? worker.TightenLocalLower(pos, v, atRoot, false, true, true)
                       : worker.TightenLocalUpper(pos, v, atRoot, false, true, true);
    };

    for (int32_t k = 0; k < length; ++k) {
        const double a = values[k];
        if (a == 0.0) continue;
        const int32_t j = indices[k];
        // The entry's bounds as this call has left them: the worker's store
        // need not show a written bound at once.
        double l;
        double u;
        columnBounds(columns, j, kInfiniteBound, l, u);
        const uint8_t type = columns.GetTypes()[j];
        for (int32_t side = 0; side < 2; ++side) {
            // side 0: the row's lower side against the maximal activity;
            // side 1: the upper side against the minimal activity.
            if (side == 0 ? !lowerSide : !upperSide) continue;
            const double rhs = side == 0 ? lower : upper;
            const double finite = side == 0 ? act.maxFinite : act.minFinite;
            const int32_t inf = side == 0 ? act.maxInf : act.minInf;
            // Lower side with a > 0 and upper side with a < 0 bound x from below.
            const bool newIsLower = (side == 0) == (a > 0);
            // The bound of x at which it meets the activity used.
            const double own = (side == 0) == (a > 0) ? u : l;
            // Adding own cancels the column's own share of the activity. For 2x + y <= 7 with x in
            // [0, 10] and y in [1, 5] the minimum activity is 1 and own is 0, so x <= 0 + (7 - 1)
            // / 2 = 3.
            double nb;
            if (inf == 0) {
                nb = own + (rhs - finite) / a;
            } else if (inf == 1 && std::isinf(own)) {
                // The only infinite contribution is the column's own, so finite already covers
                // just the other entries and there is nothing to cancel.
                nb = (rhs - finite) / a;
                // Such a bound is taken only if the side it replaces is finite and the value stays
                // within a cap that shrinks as the coefficient grows: a = 50 gives min(2000, 1e6)
                // = 2000.
                const double cap = std::min(1e5 / std::fabs(a), 1e6);
                if (newIsLower ? !(std::isfinite(l) && nb < cap) : !(std::isfinite(u) && nb > -cap)) continue;
            } else {
                // Another entry is unbounded in the direction needed, so the row implies nothing
                // for this column.
                continue;
            }
            if (std::fabs(nb) < 1e-9) nb = 0.0;
            // Large activities carry rounding error, so the bound is loosened in proportion: a
            // finite part of 1e9 moves it outward by 1.
            if (std::fabs(finite) > 1e8 && nb != 0.0) nb += (newIsLower ? -1e-9 : 1e-9) * std::fabs(finite);
            if (isInteger(type)) nb = newIsLower ? std::ceil(nb - intTol) : std::floor(nb + intTol);
            if (!std::isfinite(nb) || std::fabs(nb) > kInfiniteBound) continue;
            // The key is rebuilt from l and u because the stored key may not yet reflect a bound
            // written for side 0.
            const uint8_t ck = std::isfinite(l) ? (std::isfinite(u) ? VnlBndRa : VnlBndLo)
                                                : (std::isfinite(u) ? VnlBndUp : VnlBndFr);
            const double cl = l;
            const double cu = u;
            if (newIsLower) {
                if (!isLowerTighteningSignificant(j, type, ck, cl, cu, nb, 0.2, 1e-6)) continue;
                if (std::isfinite(l) && !(nb > l + 1e-12)) continue;
                if (std::isfinite(u) && nb > u) {
                    // A new bound slightly past the opposite one is clipped to it, while a clear
                    // conflict ends the call. With feasTol 1e-6 and u = 3, 3.00005 becomes 3 and
                    // 3.001 returns. Bounds written earlier stay in place, and count still
                    // includes them.
                    if (nb > u + 100.0 * feasTol) return;
                    nb = u;
                }
            } else {
                if (!isUpperTighteningSignificant(j, type, ck, cl, cu, nb, 0.2, 1e-6)) continue;
                if (std::isfinite(u) && !(nb < u - 1e-12)) continue;
                if (std::isfinite(l) && nb < l) {
                    if (nb < l - 100.0 * feasTol) return;
                    nb = l;
                }
            }
            ++count;
            // The entry must leave the activity under its old bounds and return under the new
            // ones, or the sums no longer match l and u.
            act.Account(a, l, u, -1);
            if (newIsLower)
                l = nb;
            else
                u = nb;
            act.Account(a, l, u, +1);
            // The activity works with the row's own indices, but the worker is addressed by
            // problem column, so LP indices are translated only for the write.
            const int32_t column = lpToCol ? lpToCol[j] : j;
            write(m + column, nb, newIsLower);
        }
    }
}

// Copies the row out, scales the arrays and rebuilds the row from them. The row must be cleared
// before the pairs are appended, or the old entries would remain beside the scaled ones.
void ScaleRowToIntegral(Env& env, uint8_t& key, double& lower, double& upper, SparseVector<double>& row,
                        const RowColData& columns, double intTol, double coefThreshold, IntegralMultiplierMemo* memo) {
    Guarded([&] {
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        int32_t n = row.Nnz();
        MIP_CHECK(n == 0 || (idx.Get() && val.Get()));
        for (int32_t k = 0; k < n; ++k) {
            idx[k] = row.Items()[k].index;
            val[k] = row.Items()[k].value;
        }
        ScaleToIntegral(env, key, lower, upper, n, idx.Get(), val.Get(), columns, intTol, coefThreshold, memo);
        row.Clear();
        row.AppendPairs(n, idx.Get(), val.Get());
    });
}

// Works like ScaleRowToIntegral, except that n can shrink on the way: the rebuilt row holds only
// the entries that are left, possibly in another order.
void TightenRowCoefficients(Env& env, uint8_t& key, double& lower, double& upper, SparseVector<double>& row,
                            const RowColData& columns, double feasTol, double coefThreshold) {
    Guarded([&] {
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        int32_t n = row.Nnz();
        MIP_CHECK(n == 0 || (idx.Get() && val.Get()));
        for (int32_t k = 0; k < n; ++k) {
            idx[k] = row.Items()[k].index;
            val[k] = row.Items()[k].value;
        }
        TightenCoefficients(env, key, lower, upper, n, idx.Get(), val.Get(), columns, feasTol, coefThreshold);
        row.Clear();
        row.AppendPairs(n, idx.Get(), val.Get());
    });
}

// The row is only read here. Its indices must be LP columns when lpIndexed is set and problem
// columns otherwise.
void TightenBoundsFromVector(CutWorker& worker, uint8_t key, double lower, double upper,
                             const SparseVector<double>& row, bool local, bool lpIndexed, int32_t& count,
                             double feasTol, double intTol) {
    Guarded([&] {
        Env& env = worker.GetEnv();
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        const int32_t n = row.Nnz();
        MIP_CHECK(n == 0 || (idx.Get() && val.Get()));
        for (int32_t k = 0; k < n; ++k) {
            idx[k] = row.Items()[k].index;
            val[k] = row.Items()[k].value;
        }
        TightenBoundsFromRow(worker, key, lower, upper, n, idx.Get(), val.Get(), local, lpIndexed, count, feasTol,
                             intTol);
    });
}

}  // namespace mipsolver
