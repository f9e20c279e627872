#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/Numeric.h"

namespace tarvek {

// Arithmetic of the targeting rules on the extended integer domain
// (undefined, -inf, finite values, +inf). Unlike the node arithmetic, which
// wraps, a finite result beyond the finite range saturates to the infinity of
// its sign: a target computed from large values stays on the side it belongs
// to instead of changing sign, and nothing overflows.
namespace target {

inline constexpr bool isInfinite(int64_t v) { return v == kIntPlusInfinity || v == kIntMinusInfinity; }
inline constexpr bool isFinite(int64_t v) { return v != kIntUndefined && !isInfinite(v); }

// An exact value brought back onto the domain.
inline constexpr int64_t saturate(__int128 v) {
    if (v >= static_cast<__int128>(kIntPlusInfinity)) return kIntPlusInfinity;
    if (v <= static_cast<__int128>(kIntMinusInfinity)) return kIntMinusInfinity;
    return static_cast<int64_t>(v);
}

// -a: the infinities swap, undefined stays.
inline constexpr int64_t negate(int64_t a) { return boundNegate(a); }

// a + b: undefined if either is, or for opposite infinities; an infinity
// absorbs a finite operand.
inline constexpr int64_t add(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (isInfinite(a)) return isInfinite(b) && a != b ? kIntUndefined : a;
    if (isInfinite(b)) return b;
    return saturate(static_cast<__int128>(a) + b);
}

// a - b.
inline constexpr int64_t sub(int64_t a, int64_t b) { return add(a, negate(b)); }

// a * b: 0 when either is 0, the infinities taking part by their sign.
inline constexpr int64_t mul(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (a == 0 || b == 0) return 0;
    if (isInfinite(a) || isInfinite(b)) return (a > 0) == (b > 0) ? kIntPlusInfinity : kIntMinusInfinity;
    return saturate(static_cast<__int128>(a) * b);
}

// a - f * b, exact for finite operands (the product is not saturated first).
inline constexpr int64_t subProduct(int64_t a, int64_t f, int64_t b) {
    if (isFinite(a) && isFinite(f) && isFinite(b)) return saturate(static_cast<__int128>(a) - static_cast<__int128>(f) * b);
    return sub(a, mul(f, b));
}

// a / b rounded down (floor) or up (ceil): undefined for an undefined operand,
// for two infinities and for b = 0; an infinite a keeps (b > 0) or swaps
// (b < 0) its sign; a finite a over an infinite b gives 0.
inline constexpr int64_t divide(int64_t a, int64_t b, bool ceiling) {
    if (a == kIntUndefined || b == kIntUndefined || b == 0) return kIntUndefined;
    if (isInfinite(a)) return isInfinite(b) ? kIntUndefined : (b > 0 ? a : negate(a));
    if (isInfinite(b)) return 0;
    // Finite operands: the quotient of two values of the finite range is
    // finite except (min + 1) / -1, which __int128 holds.
    const __int128 q = static_cast<__int128>(a) / b;
    const bool inexact = static_cast<__int128>(a) % b != 0;
    const bool negative = (a < 0) != (b < 0);
    if (inexact && ceiling && !negative) return saturate(q + 1);
    if (inexact && !ceiling && negative) return saturate(q - 1);
    return saturate(q);
}
inline constexpr int64_t divFloor(int64_t a, int64_t b) { return divide(a, b, false); }
inline constexpr int64_t divCeil(int64_t a, int64_t b) { return divide(a, b, true); }

// a + 1 and a - 1 for finite values; the reserved codes are kept.
inline constexpr int64_t next(int64_t a) { return isFinite(a) ? add(a, 1) : a; }
inline constexpr int64_t previous(int64_t a) { return isFinite(a) ? add(a, -1) : a; }

// A double brought onto the domain by truncation toward zero: NaN gives
// undefined, values beyond the range the infinities.
inline int64_t fromDouble(double x) {
    if (x != x) return kIntUndefined;
    return numeric_detail::saturateIntegral(std::trunc(x));
}

}  // namespace target

}  // namespace tarvek
