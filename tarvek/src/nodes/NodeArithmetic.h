#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/Numeric.h"

namespace tarvek {

// Arithmetic on node values: the compensated double additions with which
// double sums keep an estimate of their rounding error, and the extended
// integer addition and multiplication, which saturate to the infinities
// instead of wrapping. (Integer sums and products wrap instead; they use
// wrappingAdd and wrappingMul.)

// Number of leading zero bits of x, 64 for 0.
constexpr uint32_t countLeadingZeros64(uint64_t x) { return static_cast<uint32_t>(std::countl_zero(x)); }

// a + b; error receives an estimate of the rounding error (0 when the sum is
// NaN or infinite).
inline double compensatedAdd(double a, double b, double& error) {
    error = 0.0;
    double r = a + b;
    if (std::isnan(r) || std::isinf(r)) return r;
    if (!(r - a == b)) error = std::fabs(r - a - b);
    if (!(r - b == a)) error = std::fmax(error, std::fabs(r - b - a));
    return r;
}

// a - b with the same error estimate.
inline double compensatedSub(double a, double b, double& error) {
    error = 0.0;
    double d = a - b;
    if (std::isnan(d) || std::isinf(d)) return d;
    if (!(a - d == b)) error = std::fabs(a - d - b);
    if (!(d + b == a)) error = std::fmax(error, std::fabs(d + b - a));
    return d;
}

// a + b - c, ordering the two steps by magnitude so that c is taken from the
// operand that loses least precision; error is the sum of both steps' errors.
inline double compensatedAddSub(double a, double b, double c, double& error) {
    double e1 = 0.0;
    double e2 = 0.0;
    double r;
    double fa = std::fabs(a);
    double fb = std::fabs(b);
    double fc = std::fabs(c);
    if (fa > fc && fb > fc) {
        r = compensatedSub(compensatedAdd(a, b, e1), c, e2);
    } else if (fa > fb && fc > fb) {
        r = compensatedAdd(compensatedSub(a, c, e1), b, e2);
    } else {
        r = compensatedAdd(a, compensatedSub(b, c, e1), e2);
    }
    error = e1 + e2;
    return r;
}

// a + b on the extended integer domain: undefined propagates, opposite
// infinities give undefined, an infinity absorbs a finite operand. Finite
// operands are added modulo 2^64 (callers add values of the model's range).
constexpr int64_t extendedAdd(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (a == kIntPlusInfinity) return b == kIntMinusInfinity ? kIntUndefined : kIntPlusInfinity;
    if (a == kIntMinusInfinity) return b == kIntPlusInfinity ? kIntUndefined : kIntMinusInfinity;
    if (b == kIntPlusInfinity) return kIntPlusInfinity;
    if (b == kIntMinusInfinity) return kIntMinusInfinity;
    return wrappingAdd(a, b);
}

// a * b on the extended integer domain. When the highest set bits of the two
// magnitudes add up to 62 or more the product is taken as too large and
// saturates to the infinity of its sign (a conservative test: 1 * 2^62
// already saturates); the infinities take part as the large integers they are
// encoded as. A zero operand gives 0 whatever the other (defined) operand.
constexpr int64_t extendedMul(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (a == 0 || b == 0) return 0;
    auto magnitude = [](int64_t x) { return x < 0 ? uint64_t{0} - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); };
    uint32_t ia = 63 - countLeadingZeros64(magnitude(a));
    uint32_t ib = 63 - countLeadingZeros64(magnitude(b));
    if (ia + ib < 62) return a * b;
    return (a > 0) == (b > 0) ? kIntPlusInfinity : kIntMinusInfinity;
}

}  // namespace tarvek
