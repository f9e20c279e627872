/*
 * Supplies the tolerance-based arithmetic used on bounds and rows: merging and comparing bounds by
 * key, finding a factor that makes a row's values integral, and small vector helpers. The scale
 * searches share one template that first tries cheap answers and then combines a multiplier per
 * value through the greatest common divisor. The functions keep no state of their own; the only
 * memory between calls is the memo a caller passes in.
 */
#include "numeric/Numeric.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>

#include "model/BoundKey.h"

namespace mipsolver {
namespace {

double fractionalDistance(double x) { return std::fabs(x - nearestInteger(x)); }

// The integer-scale search of a row whose k-th value is value(k), k < n.
// With a memo, the multiplier of a value found before is read from it.
template <class Value>
double findScale(int32_t n, const Value& value, int32_t candidateCount, const double* candidates,
                 double maxMultiplier, double tol, bool powersOfTen, IntegralMultiplierMemo* memo = nullptr) {
    // The two cheap answers first: every value integral, or every value an
    // integral multiple of the first nonzero one.
    int32_t first = 0;
    while (first < n && value(first) == 0.0) ++first;
    // A row of zeros skips both tests and the loop below, and gets scale 1.
    if (first < n) {
        bool allIntegral = isIntegral(value(first), tol);
        // With 0.5 and 1.5 the factor is 2 and the products are 1 and 3, so 2 is returned without
        // a candidate search. A value of 0 in s later marks this idea as failed.
        double s = std::fabs(1.0 / value(first));
        for (int32_t i = first; i < n; ++i) {
            const double v = value(i);
            if (v == 0.0) continue;
            if (allIntegral && fractionalDistance(v) > tol) {
                allIntegral = false;
                if (s == 0.0) break;
            }
            if (s != 0.0 && fractionalDistance(s * v) > tol) {
                s = 0.0;
                if (!allIntegral) break;
            }
        }
        if (allIntegral) return 1.0;
        if (s != 0.0) return s;
    }
    double m = 1.0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = value(i);
        if (v == 0.0) continue;
        const double e = memo ? findIntegralMultiplier(v, candidateCount, candidates, maxMultiplier, tol, powersOfTen,
                                                       *memo)
                              : findIntegralMultiplier(v, candidateCount, candidates, maxMultiplier, tol, powersOfTen);
        // One value without a multiplier makes the whole row fail.
        if (e < 0) return -1.0;
        // Least common multiple of the factors so far: 2 for 0.5 and 3 for 1/3 give 6. Dividing
        // before multiplying keeps the intermediate small.
        m = m / gcdOfRounded(m, e) * e;
    }
    return m;
}

}  // namespace

// Intersects the first range with the second and reports whether it changed. A side that exists on
// both must improve by more than tol, while a side the first range lacks is taken over at once.
// For example, [0, 10] met with a lower bound of 3 becomes [3, 10].
bool narrowBoundsByKey(uint8_t& k, double& lo, double& up, uint8_t k2, double lo2, double up2, double tol) {
    bool changed = false;
    if (HasLowerBound(k2)) {
        if (HasLowerBound(k)) {
            if (lo2 > lo + tol) {
                lo = lo2;
                changed = true;
            }
        } else {
            k = k == VnlBndUp ? VnlBndRa : VnlBndLo;
            lo = lo2;
            changed = true;
        }
    }
    if (HasUpperBound(k2)) {
        if (HasUpperBound(k)) {
            if (up2 < up - tol) {
                up = up2;
                changed = true;
            }
        } else {
            k = k == VnlBndLo ? VnlBndRa : VnlBndUp;
            up = up2;
            changed = true;
        }
    }
    // A range that has just closed to less than tol becomes fixed; an unchanged one keeps its key.
    if (changed && k == VnlBndRa && std::fabs(lo - up) < tol) k = VnlBndFx;
    return changed;
}

// Widens the first range to cover the second: [2, 5] with [0, 4] becomes [0, 5]. A side missing in
// the second range is dropped from the first unless keepSides is set.
bool widenBoundsByKey(uint8_t& k, double& lo, double& up, uint8_t k2, double lo2, double up2, double tol,
                      bool keepSides) {
    bool changed = false;
    if (HasLowerBound(k2)) {
        if (HasLowerBound(k) && lo > lo2 + tol) {
            lo = lo2;
            changed = true;
        }
    } else if (HasLowerBound(k) && !keepSides) {
        k = k == VnlBndLo ? VnlBndFr : VnlBndUp;
        changed = true;
    }
    if (HasUpperBound(k2)) {
        if (HasUpperBound(k) && up2 - tol > up) {
            up = up2;
            changed = true;
        }
    } else if (HasUpperBound(k) && !keepSides) {
        k = k == VnlBndUp ? VnlBndFr : VnlBndLo;
        changed = true;
    }
    // A fixed key allows a single value, so after moving one side it has to become a range.
    if (changed && k == VnlBndFx) k = VnlBndRa;
    return changed;
}

bool isLowerTighteningSignificant(int32_t, uint8_t t, uint8_t k, double lo, double up, double nl, double rel,
                                  double abs) {
    if (HasLowerBound(k) && !(nl > lo + abs)) return false;
    if (IsIntegerType(t) || !HasLowerBound(k)) return true;
    double s = std::fabs(lo);
    if (k == VnlBndRa || k == VnlBndFx) {
        if (std::fabs(up - nl) < abs) return true;
        // A narrow range lowers the measure, so that a step small beside the bound but large
        // beside the width still counts.
        s = std::min(std::fabs(lo), up - lo);
    }
    return nl > lo + std::max(s, 1.0) * rel;
}

// Mirror image of the lower test, measured from the upper bound downwards.
bool isUpperTighteningSignificant(int32_t, uint8_t t, uint8_t k, double lo, double up, double nu, double rel,
                                  double abs) {
    if (HasUpperBound(k) && !(up - abs > nu)) return false;
    if (IsIntegerType(t) || !HasUpperBound(k)) return true;
    double s = std::fabs(up);
    if (k == VnlBndRa || k == VnlBndFx) {
        if (std::fabs(nu - lo) < abs) return true;
        s = std::min(std::fabs(up), up - lo);
    }
    return up - std::max(s, 1.0) * rel > nu;
}

bool isLowerTighteningSignificantEx(int32_t, uint8_t t, uint8_t k, double lo, double up, double nl, double A,
                                    double B, double rel, double abs) {
    if (HasLowerBound(k) && !(nl > lo + abs)) return false;
    // These extreme values leave nothing to compare with, so the absolute step alone decides.
    if (A == DBL_MAX || B == -DBL_MAX) return true;
    if (IsIntegerType(t) || rel == 0.0) return true;
    if (HasUpperBound(k) && std::fabs(up - nl) <= abs) return true;
    return nl > A + abs;
}

bool isUpperTighteningSignificantEx(int32_t, uint8_t t, uint8_t k, double lo, double up, double nu, double A,
                                    double B, double rel, double abs) {
    if (HasUpperBound(k) && !(up - abs > nu)) return false;
    if (A == DBL_MAX || B == -DBL_MAX) return true;
    if (IsIntegerType(t) || rel == 0.0) return true;
    if (HasLowerBound(k) && std::fabs(nu - lo) <= abs) return true;
    return nu < B - abs;
}

bool isIntegralProduct(double x, double m, double tol) { return x != 0.0 && fractionalDistance(x * m) <= tol; }

// Tries the candidates in the given order, then their products with powers of ten up to
// maxMultiplier. With 0.125 and the single candidate 1, the products 0.125, 1.25 and 12.5 fail and
// 125 passes, giving 1000. The result is -1 when nothing fits or x is 0.
double findIntegralMultiplier(double x, int32_t n, const double* candidates, double maxMultiplier, double tol,
                              bool powersOfTen) {
    if (x == 0.0) return -1.0;
    for (int32_t i = 0; i < n; ++i)
        if (isIntegralProduct(x, candidates[i], tol)) return std::fabs(candidates[i]);
    if (!powersOfTen) return -1.0;
    for (int32_t i = 0; i < n; ++i) {
        // Only a positive candidate grows by the powers of ten towards the limit.
        if (!(candidates[i] > 0.0)) continue;
        for (double m = candidates[i]; m <= maxMultiplier; m *= 10.0)
            if (fractionalDistance(m * x) <= tol) return m;
    }
    return -1.0;
}

// Only x is the key of the memo. Use one memo with the same candidates, limit, tolerance and
// powersOfTen, or an answer found under other settings comes back. Failures are stored as -1 as
// well.
double findIntegralMultiplier(double x, int32_t n, const double* candidates, double maxMultiplier, double tol,
                              bool powersOfTen, IntegralMultiplierMemo& memo) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // The mask needs a memo size that is a power of two. Values sharing a slot overwrite each
    // other, which costs a new search but no wrong answer, as the value is compared first.
    const uint32_t slot = static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & (memo.size - 1);
    // An empty slot holds 0, which is never looked up (0 has no multiplier
    // and returns at once).
    if (x != 0.0 && memo.values[slot] == x) return memo.multipliers[slot];
    const double e = findIntegralMultiplier(x, n, candidates, maxMultiplier, tol, powersOfTen);
    memo.values[slot] = x;
    memo.multipliers[slot] = e;
    return e;
}

// Greatest common divisor of the rounded magnitudes; 12 and -18 give 6, and 0 with 5 gives 5. An
// infinite or NaN input gives NaN.
double gcdOfRounded(double a, double b) {
    double x = nearestInteger(std::fabs(a));
    double y = nearestInteger(std::fabs(b));
    if (!std::isfinite(x) || !std::isfinite(y)) return NAN;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (x < kTwoTo63 && y < kTwoTo63)
        return static_cast<double>(std::gcd(static_cast<uint64_t>(x), static_cast<uint64_t>(y)));
    // Beyond 64 bits every double is an integer and fmod is exact.
    while (y != 0.0) {
        const double r = std::fmod(x, y);
        x = y;
        y = r;
    }
    return x;
}

// 4 and 6 give 4 / 2 * 6 = 12.
double lcmOfRounded(double a, double b) { return a / gcdOfRounded(a, b) * b; }

double gcdOfScaledValues(int32_t n, const double* v, double s) {
    if (n < 1) return 1.0;
    const double scale = s != 0.0 ? s : 1.0;
    double g = nearestInteger(std::fabs(scale * v[0]));
    // Stops once the divisor is 1, since no further value can lower it.
    for (int32_t i = 1; i < n && g != 1.0; ++i) g = gcdOfRounded(g, scale * v[i]);
    return g;
}

double findRowIntegerScale(int32_t n, const double* v, int32_t candidateCount, const double* candidates,
                           double maxMultiplier, double tol, bool powersOfTen) {
    return findScale(
        n, [v](int32_t k) { return v[k]; }, candidateCount, candidates, maxMultiplier, tol, powersOfTen);
}

double findRowIntegerScale(int32_t n, const double* v, int32_t candidateCount, const double* candidates,
                           double maxMultiplier, double tol, bool powersOfTen, IntegralMultiplierMemo& memo) {
    return findScale(
        n, [v](int32_t k) { return v[k]; }, candidateCount, candidates, maxMultiplier, tol, powersOfTen, &memo);
}

double findIndexedRowIntegerScale(int32_t count, const int32_t* indices, const double* v, int32_t candidateCount,
                                  const double* candidates, double maxMultiplier, double tol, bool powersOfTen) {
    return findScale(
        count, [indices, v](int32_t k) { return v[indices[k]]; }, candidateCount, candidates, maxMultiplier, tol,
        powersOfTen);
}

double sumOfSquares(int32_t n, const double* x) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return sum;
}

// A NaN entry is passed over, because its comparison is false; an empty vector gives 0.
double maxAbs(int32_t n, const double* x) {
    double largest = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double a = std::fabs(x[i]);
        if (a > largest) largest = a;
    }
    return largest;
}

// Equal neighbours count as sorted.
bool isSortedAscending(const int32_t* p, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        if (p[i] < p[i - 1]) return false;
    return true;
}

int32_t correctDigits(double a, double b) {
    const double r = std::fabs(a - b) / (std::fabs(a) + 1.0);
    // A NaN or infinite difference agrees in no digit.
    if (!(r <= DBL_MAX)) return -308;
    // 999 against 999.5 gives 0.5 / 1000 = 5e-4, whose logarithm of about -3.3 is floored to -4,
    // so 4 digits. The floor of 1e-15 keeps equal inputs from reaching the logarithm of 0.
    return static_cast<int32_t>(-std::floor(std::log10(std::max(r, 1e-15))));
}

}  // namespace mipsolver
