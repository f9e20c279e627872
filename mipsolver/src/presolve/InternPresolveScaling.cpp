// Scaling of a MIP toward integers: factors for the rows, the continuous
// columns and the objective that make entries integral where that is cheap,
// keep their range moderate and give rows non-negative sides; then the
// bounds of all-integer rows are rounded.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "numeric/Numeric.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

constexpr int32_t kKindScaling = 62;
constexpr int32_t kKindImpliedIntegers = 34;
// Rows or columns scanned between two polls of the stop: a scan of a few
// thousand entries, far below the 0.5 s a stop may take.
constexpr int32_t kStopPollRows = 1024;
// The window of coefficients a continuous column may have in an equation
// that makes it integer, and the largest row factor taken for it.
constexpr double kImpliedMinCoefficient = 0.001;
// The zero-cost column singleton pass's bounds on a cost and on the
// coefficient it folds.
constexpr double kZeroCostSingleton = 1e-10;
constexpr double kFoldableCoefficient = 1e-4;
constexpr double kImpliedMaxCoefficient = 100000;
constexpr double kImpliedMaxRowScale = 1000;
// The denominators an integral multiplier is sought among (10 is left to
// the powers of ten).
constexpr double kDenominators[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};
constexpr int32_t kDenominatorCount = 19;
// Multipliers above this are not taken.
constexpr double kMaxMultiplier = 1e8;
// A multiplier must leave entries within this magnitude.
constexpr double kMaxScaled = 10000;
// Entries below this relative to the largest are badly scaled.
constexpr double kSmallRatio = 0.001;
// Integral within this after a multiplier.
constexpr double kMultiplierTolerance = 1e-8;
// A cost that a factor leaves below this multiple of the dual tolerance is
// read as zero by the LP.
constexpr double kCostFloorMultiple = 10.0;
// The share of a side that is its round-off.
constexpr double kSideRoundOff = 1e-9;

double roundHalfAway(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// The multiplier that makes every value an integer multiple of the first:
// |1 / first| (1 when that exceeds the largest multiplier), 0 when the
// first is zero or some value is not such a multiple, or when it would take
// some value past the largest scaled magnitude. A value that the
// multiplier takes to nearly 0 is no multiple: beside a first value of
// 1e9, a cost of 1e-4 would become 1e-13, which the LP cannot tell from 0;
// and beside a first value of 2.8e-7 a row's 7500 would become 2.7e10.
template <class Values>
double firstValueMultiplier(const Values& values, double zero) {
    if (values.empty() || std::fabs(values.front()) <= zero) return 0.0;
    const double f = std::fabs(1.0 / values.front());
    for (double v : values) {
        if (std::fabs(v) <= zero) continue;
        if (std::fabs(v * f) < 0.5 || !isIntegral(v * f, kMultiplierTolerance)) return 0.0;
        if (f > 1.0 && std::fabs(v * f) > kMaxScaled) return 0.0;
    }
    return f < kMaxMultiplier ? f : 1.0;
}

// The least common multiple of the values' own integral multipliers; -1
// when a value has none or the multiple would scale some value past the
// largest scaled magnitude.
template <class Values>
double commonMultiplier(const Values& values, double zero) {
    double m = 1.0, maxAbs = -DBL_MAX;
    for (double v : values) {
        if (std::fabs(v) <= zero) continue;
        maxAbs = std::max(maxAbs, std::fabs(v));
        const double k =
            findIntegralMultiplier(v, kDenominatorCount, kDenominators, kMaxMultiplier, kMultiplierTolerance, true);
        if (k < 0) return -1.0;
        m = lcmOfRounded(m, k);
    }
    if (m > 1.0 && maxAbs * m > kMaxScaled) return -1.0;
    return m;
}

// A multiplier making every value integral, at most 1 when none within the
// limits.
template <class Values>
double integralMultiplier(const Values& values, double zero) {
    const double f = firstValueMultiplier(values, zero);
    return f != 0.0 ? f : commonMultiplier(values, zero);
}

}  // namespace

int32_t InternPresolve::ScaleToIntegers(PresolveWorkWrapper& w) {
    if (decided() || (CheckStop(), stopRequested_) || !MayReduce()) {
        RecordReduction(kKindScaling);
        return 0;
    }
    const int32_t m = numRows_, n = numCols_;
    const Matrix& cm = *matrix_;
    const Matrix& rm = *matrixT_;
    const uint8_t* types = colData_->GetTypes();
    const double intTol = 100 * tolPrimal_;
    const auto scaleIntegral = [&](double x) { return isIntegral(std::fabs(x), intTol); };
    MemVector<double> s{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    MemVector<double> t{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    MemVector<double> values{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    s.assign(static_cast<size_t>(m), 1.0);
    t.assign(static_cast<size_t>(n), 1.0);
    double c = 1.0;
    int32_t total = 0, structural = 0;
    // The multipliers are applied only at the end: a stop polled on the way
    // (every kStopPollRows rows or columns) abandons them and leaves the
    // problem as it was.
    int32_t untilPoll = kStopPollRows;
    const auto stopped = [&] {
        if (--untilPoll > 0) return false;
        untilPoll = kStopPollRows;
        CheckStop();
        return stopRequested_;
    };
    const auto abandoned = [&] {
        RecordReduction(kKindScaling);
        return 0;
    };

    for (int32_t k = 0; k < 3; ++k) {
        int32_t changes = 0;
        if (k == 0) {
            // Continuous columns with entries of one magnitude become unit
            // columns; a column with only an upper bound is mirrored.
            for (int32_t j = 0; j < n; ++j) {
                if (stopped()) return abandoned();
                if (w.ColumnCount(j) <= 0 || IsIntegerType(types[j])) continue;
                double o = 0.0;
                bool same = true;
                const int64_t b = cm.GetBegins()[j];
                for (int32_t e = 0; e < cm.GetLengths()[j] && same; ++e) {
                    const int32_t i = cm.GetIndices()[b + e];
                    if (w.RowCount(i) <= 0) continue;
                    const double v = std::fabs(s[i] * cm.GetValues()[b + e] * t[j]);
                    if (v == 0.0) continue;
                    if (o == 0.0) o = v;
                    else if (std::fabs(v - o) > tolZero_) same = false;
                }
                if (same && o != 0.0 && std::fabs(o - 1) > tolZero_) t[j] /= o, ++changes;
                if (t[j] > 0 && colData_->GetBoundKeys()[j] == VnlBndUp) t[j] = -t[j];
            }
            // The objective. Both sweeps read the costs as they stand (the
            // second one does not see the multiplier of the first): a
            // divisor is taken only from costs that are integral already.
            double outerO = 1.0;
            for (int sweep = 0; sweep < 2; ++sweep) {
                double N = 0;
                int32_t R = 0, S = 0, U = 0;
                values.clear();
                for (int32_t j = 0; j < n; ++j) {
                    if (w.ColumnCount(j) <= 0) continue;
                    const double P = colData_->GetCosts()[j] / t[j];
                    values.push_back(P);
                    if (std::fabs(P) <= tolZero_) continue;
                    ++U;
                    if (scaleIntegral(P)) {
                        ++S;
                        N = N == 0 ? roundHalfAway(std::fabs(P)) : gcdOfRounded(N, P);
                    }
                    if (IsIntegerType(types[j])) ++R;
                }
                if (sweep == 0) {
                    if (R == S) continue;
                    double b = firstValueMultiplier(values, tolZero_);
                    if (b == 0.0) {
                        double O = 0.0, pMin = 1e30;
                        for (double P : values)
                            if (std::fabs(P) > tolDual_) O = std::max(O, std::fabs(P)), pMin = std::min(pMin, std::fabs(P));
                        outerO = O;
                        b = commonMultiplier(values, tolZero_);
                        // Small costs of a moderate range: the smallest
                        // becomes 1, whatever multiple was found.
                        if (O != 0.0 && pMin > 1e-9 && pMin < kSmallRatio && O / pMin < kMaxScaled) b = 1.0 / pMin;
                    }
                    if (b > 0 && std::fabs(b - 1) > 1e-6) c *= b, ++changes, ++structural;
                } else if (U == S && R == S && N > 1.5) {
                    c /= N, ++changes, ++structural;
                } else if (outerO > kMaxScaled) {
                    c *= 0.001, ++changes, ++structural;
                }
            }
        }
        // The rows.
        for (int32_t i = 0; i < m; ++i) {
            if (stopped()) return abandoned();
            const uint8_t key = rowData_->GetBoundKeys()[i];
            if (w.RowCount(i) <= 0 || key == VnlBndFr) continue;
            const int64_t b = rm.GetBegins()[i];
            const int32_t length = rm.GetLengths()[i];
            int32_t U = 0, S = 0, R = 0, Q = 0;
            double X = 0, W = DBL_MAX, h = 0, V = 0;
            const auto gather = [&] {
                U = S = R = Q = 0;
                X = 0, W = DBL_MAX, h = 0, V = 0;
                values.clear();
                for (int32_t e = 0; e < length; ++e) {
                    const int32_t j = rm.GetIndices()[b + e];
                    if (w.ColumnCount(j) <= 0) continue;
                    const double v = s[i] * rm.GetValues()[b + e] * t[j];
                    if (std::fabs(v) <= tolZero_) continue;
                    values.push_back(v);
                    const double a = std::fabs(v);
                    ++U;
                    X = std::max(X, a);
                    W = std::min(W, a);
                    const bool integral = scaleIntegral(v);
                    if (integral) ++S, h = h == 0 ? roundHalfAway(a) : gcdOfRounded(h, a);
                    if (IsIntegerType(types[j])) {
                        ++R;
                        if (integral) ++Q, V = V == 0 ? roundHalfAway(a) : gcdOfRounded(V, a);
                    }
                }
            };
            gather();
            if (U == 0) continue;
            for (int32_t q = 0; q < 2; ++q) {
                double d = 1.0;
                const auto ruleD = [&] {
                    if (R != 0 && S != 0 && W > kSmallRatio && X < kMaxScaled) return 1.0;
                    if (X <= 1 || W / X > kSmallRatio) return 1.0 / X;
                    if (W >= kSmallRatio && X >= kMaxScaled) return std::max(kSmallRatio / W, 1.0 / X);
                    if (W >= 1e-7 && W <= kSmallRatio) return std::min(0.01 / W, 1000 * X);
                    return 1.0;
                };
                if (R == 0) {
                    d = ruleD();
                } else if (S == R && S == U) {
                    d = 1.0;
                } else if (Q == R && V > 1.5) {
                    const double Y = S == U && W > kSmallRatio && X < kMaxScaled ? h : V;
                    if (W / V > kSmallRatio) d = 1.0 / Y;
                    else if (W >= kSmallRatio && X >= kMaxScaled) d = std::max({kSmallRatio / W, 1.0 / X, 1.0 / Y});
                    else d = ruleD();
                } else {
                    d = ruleD();
                }
                const bool applied = d != 1.0;
                if (applied) {
                    s[i] *= d, ++changes, ++structural;
                    gather();
                }
                if (q == 0 && !applied) {
                    if (R == 0 || R == S) continue;
                    const double multiplier = integralMultiplier(values, tolZero_);
                    if (multiplier <= 1.0) break;
                    s[i] *= multiplier, ++changes, ++structural;
                    gather();
                }
            }
            if (R > 0 && R == U && R == S && h > 1.5) {
                s[i] /= h, ++changes, ++structural;
                gather();
            }
            // The sign: rows get non-negative sides where they can.
            const double x = s[i];
            const bool hasL = HasLowerBound(key), hasU = HasUpperBound(key);
            const double l = rowData_->GetLowerBounds()[i], u = rowData_->GetUpperBounds()[i];
            int verdict = 0;  // 1 keep, -1 flip, 0 vote
            if (x > 0) {
                if (hasL && x * l > -tolPrimal_) verdict = 1;
                else if (hasU && x * u < -tolPrimal_) verdict = -1;
                else if (key == VnlBndUp) verdict = 1;
                else if (key == VnlBndLo) verdict = -1;
                else if (key == VnlBndRa)
                    verdict = std::fabs(u) > std::fabs(l) + tolPrimal_ ? 1 : std::fabs(l) > std::fabs(u) + tolPrimal_ ? -1 : 0;
            } else {
                if (hasU && u < -tolPrimal_) verdict = 1;
                else if (hasL && l > tolPrimal_) verdict = -1;
                else if (key == VnlBndUp) verdict = -1;
                else if (key == VnlBndLo) verdict = 1;
                else verdict = std::fabs(l) > std::fabs(u) + tolPrimal_ ? 1 : std::fabs(u) > std::fabs(l) + tolPrimal_ ? -1 : 0;
            }
            if (verdict == 0) {
                int32_t p = 0, nn = 0;
                for (int32_t e = 0; e < length; ++e) {
                    const int32_t j = rm.GetIndices()[b + e];
                    if (w.ColumnCount(j) <= 0) continue;
                    const double v = x * rm.GetValues()[b + e] * t[j];
                    if (v > tolZero_) ++p;
                    else if (v < -tolZero_) ++nn;
                }
                verdict = p >= nn ? 1 : -1;
            }
            if (verdict < 0) s[i] = -s[i], ++changes, ++structural;
        }
        total += changes;
        if (k > 0 && changes == 0) break;
    }
    // No factor may take a cost the model has into the dual tolerance: a
    // column whose cost the LP reads as zero there is left wherever the
    // solve stops, whatever its range makes of the cost (0.0373 times 0.001
    // for costs of 76225 beside it, and divided by the 569 of its only
    // entry, is 6.6e-8 over a range of 183,000), and a cost of 1.5e-4 on an
    // integer in the objective alone was 1.5e-7 and lost.
    const double costFloor = kCostFloorMultiple * tolDual_;
    if (c < 1.0) {
        double smallest = DBL_MAX;
        for (int32_t j = 0; j < n; ++j) {
            const double cost = std::fabs(colData_->GetCosts()[j]);
            if ((w.ColumnCount(j) > 0 || colData_->GetBoundKeys()[j] != VnlBndFx) && cost > tolZero_)
                smallest = std::min(smallest, cost);
        }
        if (smallest != DBL_MAX && c * smallest < costFloor) c = std::min(1.0, costFloor / smallest);
        if (std::fabs(c - 1.0) <= 1e-6) c = 1.0;
    }
    if (structural == 0) {
        for (int32_t j = 0; j < n; ++j) {
            const double cost = std::fabs(colData_->GetCosts()[j] * c);
            if (std::fabs(t[j]) < 1.0 && cost > tolZero_ && cost * std::fabs(t[j]) < costFloor)
                t[j] = t[j] > 0 ? 1.0 : -1.0;
        }
    }
    // Nor may a row factor take into the dual tolerance the cost of a column
    // that improves without end over its entry in the row: where that
    // column is basic through the row, the ratio is the reduced cost of the
    // row's slack, which the LP reads as zero however far the slack may go.
    // A demand row of 800 x beside 1e8 and 3e-7, lifted by 3333 so that its
    // smallest entry reached 0.001, and a cost of -3 times the objective's
    // 0.001 left -3 / 800 at 1.1e-9: the relaxation, unbounded along x, was
    // solved to an optimum and the model proved optimal.
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t key = rowData_->GetBoundKeys()[i];
        if (w.RowCount(i) <= 0 || key == VnlBndFr) continue;
        double cap = DBL_MAX;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            const double a = rm.GetValues()[b + e];
            const double cost = colData_->GetCosts()[j];
            if (w.ColumnCount(j) <= 0 || std::fabs(a) <= tolZero_ || std::fabs(cost) <= tolZero_) continue;
            const uint8_t k = colData_->GetBoundKeys()[j];
            if (cost < 0.0 ? HasUpperBound(k) : HasLowerBound(k)) continue;
            const double ratio = std::fabs(cost / a);
            cap = std::min(cap, c * ratio / std::min(ratio, costFloor));
        }
        // By a power of two, as below.
        if (std::fabs(s[i]) > cap) {
            s[i] = std::copysign(std::exp2(std::floor(std::log2(cap))), s[i]);
            ++total;
        }
    }
    if (c != 1.0) {
        PresolveScaleObj* record = NewScaleObj();
        ApplyOrRelease(record, [&] { PresolveScaleObj::Apply(record, c, runStats_, w); });
        Push(record);
    }
    // No row is scaled down past the tolerance its stated form is held to,
    // 1 + |side| times the primal tolerance: the LP and the reductions hold
    // a row to the primal tolerance in its scaled units, and 12100 x2 -
    // 32.095 x0 = 96.29, its side moved to 12196.29 by a shift of x2 and the
    // row divided by 12100, was held to 0.012 in its own units, a hundred
    // times what its side allows, and a point that missed it by 0.005 was
    // returned as optimal. A row of integers with integral entries is left
    // as the division by the entries' divisor made it: its activity moves in
    // whole steps, which no tolerance blurs, and the divisor is what proves
    // a side between two steps infeasible.
    const auto integralRow = [&](int32_t i) {
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            if (w.ColumnCount(j) <= 0) continue;
            const double v = s[i] * rm.GetValues()[b + e] * t[j];
            if (std::fabs(v) <= tolZero_) continue;
            if (!IsIntegerType(types[j]) || !scaleIntegral(v)) return false;
        }
        return true;
    };
    if (origSaved_ && statedRowSide_.size() == static_cast<size_t>(m)) {
        for (int32_t i = 0; i < m; ++i) {
            const auto k = static_cast<size_t>(i);
            const uint8_t key = rowData_->GetBoundKeys()[i];
            if (w.RowCount(i) <= 0 || key == VnlBndFr || integralRow(i)) continue;
            const double side = statedRowSide_[k];
            const double before = k < rowScales_.size() ? std::fabs(rowScales_[k]) : 1.0;
            const double least = 1.0 / (1.0 + side);
            // By a power of two: integral entries stay integral, and the
            // postsolve's division gives the row back exactly.
            if (before * std::fabs(s[i]) < least) {
                s[i] *= std::exp2(std::ceil(std::log2(least / (before * std::fabs(s[i])))));
                ++total;
            }
        }
    }
    if (total > 0) {
        if (structural > 0) std::fill(t.begin(), t.end(), 1.0);
        PresolveScaleAll* record = NewScaleAll();
        ApplyOrRelease(record, [&] { PresolveScaleAll::Apply(record, s.data(), t.data(), runStats_, w); });
        Push(record);
    }
    if (total > 0) {
        rowScales_.resize(static_cast<size_t>(m), 1.0);
        for (int32_t i = 0; i < m; ++i) rowScales_[static_cast<size_t>(i)] *= s[i];
    }
    roundIntegerRowBounds(w);
    RecordReduction(kKindScaling);
    return total;
}

void InternPresolve::roundIntegerRowBounds(PresolveWorkWrapper& w) {
    const Matrix& rm = *matrixT_;
    const uint8_t* types = colData_->GetTypes();
    for (int32_t i = 0; i < numRows_ && !decided() && MayReduce(); ++i) {
        const uint8_t key = rowData_->GetBoundKeys()[i];
        if (w.RowCount(i) <= 0 || key == VnlBndFr) continue;
        // Only rows whose entries are integers to round-off: an entry off an
        // integer by more (1.00005 x <= 2.5) makes rounded bounds cut off
        // integer points (x = 2).
        bool integral = true;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i] && integral; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            const double a = rm.GetValues()[b + e];
            if (w.ColumnCount(j) <= 0 || std::fabs(a) <= tolZero_) continue;
            integral = IsIntegerType(types[j]) && isIntegral(std::fabs(a), tolZero_);
        }
        if (!integral) continue;
        const bool hasL = HasLowerBound(key), hasU = HasUpperBound(key);
        const double l = rowData_->GetLowerBounds()[i], u = rowData_->GetUpperBounds()[i];
        // A side may be off an integer by the round-off of the row as
        // stated, within the primal tolerance, which the row's factor has
        // multiplied (a column fixed within the bound tolerance in
        // 0.05a + 0.05b + y = 36 leaves a + b = 2.0000024 once the row is
        // times 20): rounded at the integrality tolerance alone, that side
        // would pass the integer and prove a feasible model infeasible.
        // But never by more than the row as stated allows in its units, past
        // the round-off of the side: a row scaled to integers moves in whole
        // steps of 1e8 times its stated units, and -420.12 x1 - 0.00675642 x3
        // = -0.00676, whose side was rounded onto x3 = 1, was met by a point
        // missing it by 3.6e-6.
        const double roundOff = kSideRoundOff * std::max({1.0, hasL ? std::fabs(l) : 0.0, hasU ? std::fabs(u) : 0.0});
        const double tol = std::max(roundOff, std::min(std::max(tolInt_, rowTolerance(i)), StatedRowTolerance(i)));
        const double nl = hasL ? std::ceil(l - tol) : l, nu = hasU ? std::floor(u + tol) : u;
        if (!((hasL && std::fabs(l - nl) > tolInt_) || (hasU && std::fabs(u - nu) > tolInt_))) continue;
        uint8_t newKey = key;
        if (key == VnlBndFx || key == VnlBndRa) {
            if (nl > nu + tolPrimal_) {
                SetPrimalInfeasible();
                return;
            }
            if (key == VnlBndRa && std::fabs(nu - nl) < tolPrimal_) newKey = VnlBndFx;
        }
        PresolveTightBounds* record = NewTightBounds();
        ApplyOrRelease(record,
                       [&] { PresolveTightBounds::Apply(record, i, newKey, nl, nu, true, runStats_, w, true); });
        Push(record);
    }
}

int32_t InternPresolve::FindImpliedIntegers(PresolveWorkWrapper& w) {
    int32_t conversions = 0;
    if (decided() || (CheckStop(), stopRequested_) || !MayReduce()) {
        RecordReduction(kKindImpliedIntegers);
        return 0;
    }
    const int32_t m = numRows_;
    const Matrix& cm = *matrix_;
    const Matrix& rm = *matrixT_;
    const auto presolveInts = [&](size_t size) {
        MemVector<int32_t> v{MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
        v.assign(size, 0);
        return v;
    };
    MemVector<int32_t> nInt = presolveInts(m), nIntegral = presolveInts(m), nTiny = presolveInts(m);
    MemVector<uint8_t> listed{MemStl<uint8_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    listed.assign(static_cast<size_t>(m), 0);
    MemVector<int32_t> list = presolveInts(0);
    MemVector<double> magnitudes{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    // What the zero-cost column singleton pass would take (its candidate
    // test, with the row's side of it).
    const auto foldableSingleton = [&](int32_t i, int32_t j, double a) {
        return w.ColumnCount(j) == 1 && std::fabs(a) > kFoldableCoefficient &&
               std::fabs(colData_->GetCosts()[j]) < kZeroCostSingleton &&
               std::fabs(rowData_->GetCosts()[i]) < kZeroCostSingleton && !hotstartPrimal_;
    };
    const auto oneFree = [&](int32_t i) { return nInt[i] == w.RowCount(i) - nTiny[i] - 1; };
    const auto addToList = [&](int32_t i) {
        if (!listed[i]) listed[i] = 1, list.push_back(i);
    };
    const auto removeFromList = [&](int32_t i) {
        if (!listed[i]) return;
        listed[i] = 0;
        list.erase(std::find(list.begin(), list.end(), i));
    };
    // Counts row i; returns its continuous coefficient (0 when none).
    const auto count = [&](int32_t i) {
        nInt[i] = nIntegral[i] = nTiny[i] = 0;
        double h = 0.0;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            if (w.ColumnCount(j) <= 0) continue;
            const double a = rm.GetValues()[b + e];
            if (std::fabs(a) <= tolZero_) {
                ++nTiny[i];
            } else if (IsIntegerType(colData_->GetTypes()[j])) {
                ++nInt[i];
                if (isIntegral(a, tolZero_)) ++nIntegral[i];
            } else if (colData_->GetBoundKeys()[j] == VnlBndFx) {
                // A fixed continuous column adds a value that need not be
                // integral: counted neither way, it keeps the row from having
                // one free entry.
            } else if (foldableSingleton(i, j, a)) {
                // Not a candidate: the zero-cost singleton pass folds such a
                // column into its row's sides, which keeps the row's integral
                // terms as they are. Made integer it would stay in the
                // problem, an integer slack that locks its row both ways and
                // leaves rounding heuristics nothing to round against.
            } else {
                h = a;
            }
        }
        return h;
    };
    for (int32_t i = 0; i < m; ++i) {
        if (w.RowCount(i) <= 0 || rowData_->GetBoundKeys()[i] != VnlBndFx) continue;
        const double h = count(i);
        if (std::fabs(h) > kImpliedMinCoefficient && std::fabs(h) < kImpliedMaxCoefficient && oneFree(i)) addToList(i);
    }
    // The free entry of row i and the magnitudes of the others.
    const auto freeEntry = [&](int32_t i, double& coefficient) {
        int32_t u = -1;
        magnitudes.clear();
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            if (w.ColumnCount(j) <= 0) continue;
            const double a = rm.GetValues()[b + e];
            if (!IsIntegerType(colData_->GetTypes()[j]) && std::fabs(a) > tolZero_ &&
                std::fabs(a) < kImpliedMaxCoefficient) {
                if (u >= 0) ThrowExc(VnlRetPosBug);
                u = j;
                coefficient = a;
            } else if (std::fabs(a) > tolZero_) {
                magnitudes.push_back(std::fabs(a));
            }
        }
        return u;
    };
    const auto rowScale = [&] {
        return findRowIntegerScale(static_cast<int32_t>(magnitudes.size()), magnitudes.data(), kDenominatorCount,
                                   kDenominators, kImpliedMaxRowScale, tolZero_, true);
    };
    const auto scaleRow = [&](int32_t i, double factor) {
        PresolveScaleRow* record = NewScaleRow();
        ApplyOrRelease(record, [&] { PresolveScaleRow::Apply(record, i, factor, runStats_, w, true, true); });
        Push(record);
        // The row's tolerance follows its units.
        rowScales_.resize(static_cast<size_t>(numRows_), 1.0);
        rowScales_[static_cast<size_t>(i)] *= factor;
    };
    while (!list.empty() && MayReduce() && !decided()) {
        const int32_t i = list.front();
        listed[i] = 0;
        list.front() = list.back();
        list.pop_back();
        double U = 0.0;
        if (oneFree(i) && nIntegral[i] < nInt[i]) {
            const int32_t u = freeEntry(i, U);
            if (u >= 0) {
                const double factor = rowScale();
                if (factor > 0 && factor != 1.0) {
                    scaleRow(i, factor);
                    count(i);
                }
            }
        }
        if (!(oneFree(i) && nIntegral[i] >= nInt[i])) continue;
        const int32_t u = freeEntry(i, U);
        if (u < 0) continue;
        double factor = 1.0;
        const double r = rowData_->GetLowerBounds()[i];
        if (r != 0.0 && !isIntegral(r, tolZero_)) {
            magnitudes.push_back(std::fabs(r));
            factor = rowScale();
            if (factor <= 0) continue;
            if (factor != 1.0) scaleRow(i, factor);
        }
        const double v = std::fabs(factor * U);
        double G = 1.0;
        // A factor that takes the column's cost into the dual tolerance is
        // not taken, and the column stays continuous: the LP reads such a
        // cost as zero and stops wherever the column is (a cost of 1e-4
        // divided by the 13028 of its entry, over a range of 462,000, left
        // the relaxation's optimum 0.41 short and was returned as optimal).
        const double cost = std::fabs(colData_->GetCosts()[u]);
        if (std::fabs(v - 1) > tolZero_ && v > 1 && cost > tolZero_ && cost / v < kCostFloorMultiple * tolDual_)
            continue;
        if (std::fabs(v - 1) > tolZero_) {
            G = 1.0 / v;
            PresolveScaleVar* record = NewScaleVar();
            ApplyOrRelease(record, [&] { PresolveScaleVar::Apply(record, u, G, runStats_, w, true, true); });
            Push(record);
            const uint8_t key = colData_->GetBoundKeys()[u];
            const double l = colData_->GetLowerBounds()[u], up = colData_->GetUpperBounds()[u];
            const double nl = HasLowerBound(key) ? std::ceil(l - tolInt_) : l;
            const double nu = HasUpperBound(key) ? std::floor(up + tolInt_) : up;
            if ((HasLowerBound(key) && std::fabs(nl - l) > tolInt_) || (HasUpperBound(key) && std::fabs(nu - up) > tolInt_)) {
                if (HasLowerBound(key) && HasUpperBound(key) && nl > nu + tolPrimal_) {
                    SetPrimalInfeasible();
                    break;
                }
                PresolveTightBounds* tight = NewTightBounds();
                ApplyOrRelease(tight,
                               [&] { PresolveTightBounds::Apply(tight, u, key, nl, nu, false, runStats_, w, true); });
                Push(tight);
            }
        }
        const uint8_t key = colData_->GetBoundKeys()[u];
        const double l = colData_->GetLowerBounds()[u], up = colData_->GetUpperBounds()[u];
        const uint8_t type = key == VnlBndRa && std::fabs(up - 1) < tolPrimal_ && std::fabs(l) < tolPrimal_
                                 ? VnlVarTypeBin
                                 : VnlVarTypeInt;
        PresolveConvert2Int* record = NewConvert2Int();
        ApplyOrRelease(record, [&] { PresolveConvert2Int::Apply(record, u, type, runStats_, w); });
        Push(record);
        ++conversions;
        // The rows of the converted column have one free entry fewer.
        const int64_t b = cm.GetBegins()[u];
        for (int32_t e = 0; e < cm.GetLengths()[u]; ++e) {
            const int32_t L = cm.GetIndices()[b + e];
            if (w.RowCount(L) <= 0 || rowData_->GetBoundKeys()[L] != VnlBndFx) continue;
            const double h = count(L);
            const bool candidate = oneFree(L) && std::fabs(h) > kImpliedMinCoefficient &&
                                   std::fabs(h) < kImpliedMaxCoefficient;
            if (candidate) addToList(L);
            else removeFromList(L);
        }
    }
    RecordReduction(kKindImpliedIntegers);
    return conversions;
}

}  // namespace mipsolver
