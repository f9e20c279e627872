#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/NodeArithmetic.h"

namespace tarvek {

// Double bound arithmetic that never cuts off a value the exact computation
// could reach: a sum whose floating-point result is inexact is widened in
// the requested direction by its error estimate and a small slack. An exact
// sum is returned as computed, so sums of integral values stay exact. (The
// integer bounds use boundAdd and boundNegate of kernel/Numeric.h.)

// Directions of the outward operations: any positive value rounds up.
inline constexpr double kRoundUp = std::numeric_limits<double>::infinity();
inline constexpr double kRoundDown = -std::numeric_limits<double>::infinity();

// Widens the sum s of x and y, computed with the error estimate err, so that
// the true sum lies inside: by err plus 2^(k-29) for the largest binary
// exponent k of x, y and s, then with the low mantissa bits cleared.
inline double outwardRound(double s, double err, double x, double y, double direction) {
    if (err == 0.0 || std::isnan(s) || std::isinf(s)) return s;
    int k = 0;
    int exponent = 0;
    std::frexp(x, &k);
    std::frexp(y, &exponent);
    k = std::max(k, exponent);
    std::frexp(s, &exponent);
    k = std::max(k, exponent);
    const double slack = std::ldexp(1.0, k - 29);
    return truncate(direction > 0 ? s + err + slack : s - err - slack);
}

inline double outwardAdd(double a, double b, double direction) {
    double err = 0.0;
    const double s = compensatedAdd(a, b, err);
    return outwardRound(s, err, a, b, direction);
}

inline double outwardSub(double a, double b, double direction) {
    double err = 0.0;
    const double s = compensatedSub(a, b, err);
    return outwardRound(s, err, a, b, direction);
}

// What is left for one term of a sum bounded by [lo, hi] once every other
// term takes its extreme value: totalUpper (totalLower) is the sum of all the
// terms' upper (lower) bounds, share the term's own. An infinite bound of the
// sum leaves that side open.
inline double remainderLower(double lo, double totalUpper, double share) {
    return lo == kRoundDown ? lo : outwardSub(lo, outwardSub(totalUpper, share, kRoundUp), kRoundDown);
}
inline double remainderUpper(double hi, double totalLower, double share) {
    return hi == kRoundUp ? hi : outwardSub(hi, outwardSub(totalLower, share, kRoundDown), kRoundUp);
}
inline int64_t remainderLower(int64_t lo, int64_t totalUpper, int64_t share) {
    return lo == kIntMinusInfinity ? lo : boundAdd(lo, boundNegate(boundAdd(totalUpper, boundNegate(share))));
}
inline int64_t remainderUpper(int64_t hi, int64_t totalLower, int64_t share) {
    return hi == kIntPlusInfinity ? hi : boundAdd(hi, boundNegate(boundAdd(totalLower, boundNegate(share))));
}

// The integer bounds of "x >= b" and "x <= c" (b, c finite doubles) for an
// integer x, as the model compares them (tolerant on doubles): the smallest
// k with k >= b, the largest k with k <= c. Rounded inwards, so that every
// integer within the bounds satisfies the comparison. False when the bound
// lies outside the 64-bit range.
inline bool integerAtLeast(double b, int64_t& k) {
    const double f = std::ceil(b - kTolerance);
    if (!(f > -0x1p63 && f < 0x1p63)) return false;
    k = static_cast<int64_t>(f);
    if (!tolerantGeq(static_cast<double>(k), b)) ++k;
    return true;
}
inline bool integerAtMost(double c, int64_t& k) {
    const double f = std::floor(c + kTolerance);
    if (!(f > -0x1p63 && f < 0x1p63)) return false;
    k = static_cast<int64_t>(f);
    if (!tolerantLeq(static_cast<double>(k), c)) --k;
    return true;
}

// Extremes of four values; NaN when any is NaN.
inline double doubleMin4(double a, double b, double c, double d) { return doubleMin(doubleMin(a, b), doubleMin(c, d)); }
inline double doubleMax4(double a, double b, double c, double d) { return doubleMax(doubleMax(a, b), doubleMax(c, d)); }

}  // namespace tarvek
