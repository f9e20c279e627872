// Bound tightening from one linear row's activity bounds, and its use with
// the objective under a known cutoff of the MIP: no solution worth keeping
// has an objective above the cutoff, so c^T x <= g is one more row.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "numeric/Numeric.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Bounds and sides beyond this count as infinite for the objective row.
constexpr double kObjectiveInfinity = 1e10;
// A new bound may not exceed this in magnitude (scaled by the coefficient)
// when it comes from the only infinite contribution of a side.
constexpr double kBoundGuard = 1e5;
constexpr double kBoundGuardCap = 1e6;
// Candidates below this in magnitude are zero.
constexpr double kZeroCandidate = 1e-9;
// Activities above this in magnitude loosen a candidate by their round-off.
constexpr double kLargeActivity = 1e8;
constexpr double kActivityRoundOff = 1e-9;
// The relative safety margin of the objective's activity bounds.
constexpr double kObjectiveMargin = 1e-8;

}  // namespace

InternPresolve::BoundLog::BoundLog(Env* env, int32_t columns)
    : cols(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModulePresolve)),
      keys(MemStl<uint8_t>(&env->GetMemory()->Manager(), MemModulePresolve)),
      lowers(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)),
      uppers(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)),
      seen(MemStl<uint8_t>(&env->GetMemory()->Manager(), MemModulePresolve)) {
    seen.assign(static_cast<size_t>(columns), 0);
}

void InternPresolve::BoundLog::Enter(int32_t j, uint8_t key, double lower, double upper) {
    if (seen[j]) return;
    seen[j] = 1;
    cols.push_back(j);
    keys.push_back(key);
    lowers.push_back(lower);
    uppers.push_back(upper);
}

bool InternPresolve::TightenFromActivity(BoundLog& log, int32_t j, double a, int32_t& count, bool& fromLower,
                                         bool& fromUpper, RowColData& cols, ActivityRow& row, double tolFeas,
                                         double tolInt, double tolFix, double inf) {
    const uint8_t type = cols.GetTypes()[j];
    const bool integer = IsIntegerType(type);
    for (int side = 0; side < 2; ++side) {
        // Side 0 takes the row's lower side against the maximum activity,
        // side 1 its upper side against the minimum.
        if (side == 0 ? !(row.loFinite && row.lo > -inf) : !(row.upFinite && row.up < inf)) continue;
        const uint8_t key = cols.GetBoundKeys()[j];
        const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
        const bool lowerInfinite = !HasLowerBound(key) || l < -inf;
        const bool upperInfinite = !HasUpperBound(key) || u > inf;
        const bool newLower = (side == 0) == (a > 0);
        const int32_t infCount = side == 0 ? row.maxInf : row.minInf;
        const double act = side == 0 ? row.maxAct : row.minAct;
        const double rhs = side == 0 ? row.lo : row.up;
        double v;
        if (infCount == 0) {
            // The activity holds the column at the bound opposite the one
            // being derived.
            v = (rhs - act) / a + (newLower ? u : l);
        } else if (infCount == 1 && (newLower ? upperInfinite : lowerInfinite)) {
            v = (rhs - act) / a;
            const bool finiteAlready = newLower ? !lowerInfinite : !upperInfinite;
            const double m = std::min(kBoundGuard / std::fabs(a), kBoundGuardCap);
            if (finiteAlready && (newLower ? !(v < m) : !(v > -m))) continue;
        } else {
            if (side == 1) break;
            continue;
        }
        if (std::fabs(v) < kZeroCandidate) v = 0.0;
        if (std::fabs(act) > kLargeActivity && v != 0.0) v += (newLower ? -1 : 1) * std::fabs(act) * kActivityRoundOff;
        if (integer) v = newLower ? std::ceil(v - tolInt) : std::floor(v + tolInt);
        if (newLower) {
            if (!isLowerTighteningSignificant(j, type, key, l, u, v, 0.0, 1e-6) || !(v > -inf)) continue;
            if (HasLowerBound(key) && !(v > l + 1e-12)) continue;
            ++count;
            (side == 0 ? fromLower : fromUpper) = true;
            if (HasUpperBound(key) && v > u) {
                if (v - u > 100 * tolFeas) return false;
                v = u;
            }
            const double old = lowerInfinite ? 0.0 : l;
            if (lowerInfinite) --(a > 0 ? row.minInf : row.maxInf);
            log.Enter(j, key, l, u);
            cols.SetLowerBound(j, v);
            uint8_t k = key == VnlBndFr ? VnlBndLo : key == VnlBndLo ? VnlBndLo : VnlBndRa;
            if (k == VnlBndRa && std::fabs(v - u) < tolFix) {
                k = VnlBndFx;
                const double at = side == 0 ? u : v;
                cols.SetLowerBound(j, at);
                cols.SetUpperBound(j, at);
            }
            cols.SetBoundKey(j, k);
            (a > 0 ? row.minAct : row.maxAct) += a * (v - old);
        } else {
            if (!isUpperTighteningSignificant(j, type, key, l, u, v, 1.0, 1e-6) || !(v < inf)) continue;
            if (HasUpperBound(key) && !(v < u - 1e-12)) continue;
            ++count;
            (side == 0 ? fromLower : fromUpper) = true;
            if (HasLowerBound(key) && v < l) {
                if (l - v > 100 * tolFeas) return false;
                v = l;
            }
            const double old = upperInfinite ? 0.0 : u;
            if (upperInfinite) --(a > 0 ? row.maxInf : row.minInf);
            log.Enter(j, key, l, u);
            cols.SetUpperBound(j, v);
            uint8_t k = key == VnlBndFr ? VnlBndUp : key == VnlBndUp ? VnlBndUp : VnlBndRa;
            if (k == VnlBndRa && std::fabs(l - v) < tolFix) {
                k = VnlBndFx;
                cols.SetUpperBound(j, l);
            }
            cols.SetBoundKey(j, k);
            (a > 0 ? row.maxAct : row.minAct) += a * (v - old);
        }
    }
    return true;
}

void InternPresolve::TightenByObjectiveCutoff(PresolveWorkWrapper& w, PresolveStatistics* stats, int32_t& count) {
    count = 0;
    // The cutoff is in the user's sense; the engine minimises.
    const double cutoff = dblParams_->Value(VnlPrmDbMipCutOff);
    const bool maximise = intParams_->Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    double g = objectiveScale_ * objectiveFactor_ * (maximise ? -cutoff : cutoff) - objOffset_;
    if (g >= DBL_MAX) return;
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    if (stop()) return;
    RowColData& cols = *colData_;
    struct Term {
        int32_t col;
        double cost;
    };
    MemVector<Term> terms{MemStl<Term>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    ActivityRow row{false, true, -DBL_MAX, 0.0, 0.0, 0.0, 0, 0};
    for (int32_t j = 0; j < numCols_; ++j) {
        const uint8_t key = cols.GetBoundKeys()[j];
        const double c = cols.GetCosts()[j];
        if (key == VnlBndFx || std::fabs(c) < tolZero_) continue;
        terms.push_back({j, c});
        const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
        const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
        if (c > 0) {
            if (hasLo) row.minAct += c * l; else ++row.minInf;
            if (hasUp) row.maxAct += c * u; else ++row.maxInf;
        } else {
            if (hasUp) row.minAct += c * u; else ++row.minInf;
            if (hasLo) row.maxAct += c * l; else ++row.maxInf;
        }
    }
    // An objective with integral costs on integer columns only takes
    // multiples of their common divisor: the cutoff rounds down to one.
    double unit = 0.0;
    bool allIntegral = true;
    for (const Term& t : terms) {
        if (!IsIntegerType(cols.GetTypes()[t.col])) {
            allIntegral = false;
            continue;
        }
        if (unit >= 0 && isIntegral(t.cost, tolZero_)) {
            unit = unit == 0.0 ? std::round(std::fabs(t.cost)) : gcdOfRounded(unit, t.cost);
        } else {
            unit = -1.0;
            allIntegral = false;
        }
    }
    if (!terms.empty() && allIntegral && unit > 0) g = std::floor(g / unit + tolInt_) * unit;
    row.up = g;
    row.maxAct += std::fabs(row.maxAct) * kObjectiveMargin;
    row.minAct -= std::fabs(row.minAct) * kObjectiveMargin;
    BoundLog log(env_, numCols_);
    if (row.minInf < 2 || row.maxInf < 2) {
        if (row.minInf == 0 && 100 * tolPrimal_ + g < row.minAct) SetPrimalInfeasible();
        bool fromLower = false, fromUpper = false;
        for (const Term& t : terms) {
            if (stop()) break;
            if (std::fabs(t.cost) <= 1e-15) continue;
            if (!TightenFromActivity(log, t.col, t.cost, count, fromLower, fromUpper, cols, row, tolPrimal_, tolInt_,
                                     tolBound_, kObjectiveInfinity))
                SetPrimalInfeasible();
        }
    }
    const bool cutShort = stop();
    // Every change goes back and is made again through its record, newest
    // entry first, so that postsolve can undo it.
    for (size_t k = log.cols.size(); k-- > 0;) {
        const int32_t j = log.cols[k];
        const uint8_t key = cols.GetBoundKeys()[j];
        const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
        const uint8_t oldKey = log.keys[k];
        const double oldL = log.lowers[k], oldU = log.uppers[k];
        cols.SetBoundKey(j, oldKey);
        cols.SetLowerBound(j, oldL);
        cols.SetUpperBound(j, oldU);
        if (cutShort || !MayReduce()) continue;
        if (key == VnlBndLo || key == VnlBndUp || key == VnlBndFr || (key == VnlBndRa && u - l >= tolBound_)) {
            PresolveTightBounds* record = NewTightBounds();
            ApplyOrRelease(record,
                           [&] { PresolveTightBounds::Apply(record, j, key, l, u, false, stats, w, true); });
            Push(record);
        } else {
            const bool atLower = HasLowerBound(oldKey) && std::fabs(l - oldL) < tolPrimal_;
            PresolveFixVariable* record = NewFixVariable();
            ApplyOrRelease(record, [&] {
                PresolveFixVariable::Apply(record, j, stats, w, true, true, oldKey, oldL, oldU, atLower, false, false);
            });
            Push(record);
        }
    }
}

}  // namespace mipsolver
