#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvek {

// Reserved codes of the integer domain. Under plain signed comparison
// undefined < minus infinity < every finite value < plus infinity, and
// two's-complement negation swaps the infinities and keeps undefined.
inline constexpr int64_t kIntUndefined = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kIntMinusInfinity = std::numeric_limits<int64_t>::min() + 1;
inline constexpr int64_t kIntPlusInfinity = std::numeric_limits<int64_t>::max();

// Standard tolerance of double comparisons.
inline constexpr double kTolerance = 1e-6;

// These helpers sit in the innermost loops of evaluation and search: every one
// is inline, allocates nothing and makes at most one C library call. All are
// total (undefined in, undefined out) except checkedFloor and checkedCeil.

namespace numeric_detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// -2^63 and 2^63: the first doubles outside the int64 range. Every double
// strictly between them is at least 1024 away, so a rounded finite result
// never lands on a reserved code.
inline constexpr double kInt64RangeLow = -9223372036854775808.0;
inline constexpr double kInt64RangeHigh = 9223372036854775808.0;

// constexpr stand-ins for std::isnan and std::fabs (not constexpr before C++23).
constexpr bool isNaN(double x) { return x != x; }
constexpr double magnitude(double x) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63));
}

// The throwing paths of the checked conversions, kept out of line so that the
// inline fast path stays small.
[[noreturn]] void throwFloorOutOfBounds();
[[noreturn]] void throwCeilOutOfBounds();

// Maps an integral double onto the integer domain, saturating to the infinities.
inline int64_t saturateIntegral(double y) {
    if (y <= kInt64RangeLow) return kIntMinusInfinity;
    if (y >= kInt64RangeHigh) return kIntPlusInfinity;
    return static_cast<int64_t>(y);
}

}  // namespace numeric_detail

// ---------------------------------------------------------------------------
// Wrapping integer arithmetic: two's-complement wrap-around, computed on
// uint64_t so that overflow is defined. Reserved codes get no special care.

// a + b modulo 2^64.
constexpr int64_t wrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// a - b modulo 2^64.
constexpr int64_t wrappingSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// a * b modulo 2^64.
constexpr int64_t wrappingMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// -a modulo 2^64: swaps the two infinities and keeps undefined.
constexpr int64_t wrappingNeg(int64_t a) {
    return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(a));
}

// ---------------------------------------------------------------------------
// Tolerant comparisons of doubles.

// Tolerant equality: absolute difference below 1 in magnitude or against a
// zero operand, relative difference otherwise; every test against tolerance is
// strict. NaN equals nothing; an infinity equals only itself.
constexpr bool approxEqual(double a, double b, double tolerance) {
    using numeric_detail::magnitude;
    if (numeric_detail::isNaN(a) || numeric_detail::isNaN(b)) return false;
    if (a == b) return true;
    double d = magnitude(a - b);
    // A zero product (a zero operand, or underflow) makes the relative test
    // meaningless; an infinity times zero is NaN and does not count.
    if (a * b == 0.0) return d < tolerance;
    double absA = magnitude(a);
    double absB = magnitude(b);
    if (absA < tolerance && absB < tolerance) return true;
    if (!(absA < 1.0 && absB < 1.0)) d /= absA + absB;
    return d < tolerance;
}

// a <= b within the standard tolerance.
constexpr bool tolerantLeq(double a, double b) { return a <= b || approxEqual(a, b, kTolerance); }

// a >= b within the standard tolerance.
constexpr bool tolerantGeq(double a, double b) { return a >= b || approxEqual(a, b, kTolerance); }

// a < b by more than the standard tolerance.
constexpr bool tolerantLt(double a, double b) { return a < b && !approxEqual(a, b, kTolerance); }

// a > b by more than the standard tolerance.
constexpr bool tolerantGt(double a, double b) { return a > b && !approxEqual(a, b, kTolerance); }

// The larger of a and b; NaN if either is NaN. For equal operands (+0.0 and
// -0.0 included) the result is b.
constexpr double doubleMax(double a, double b) {
    if (numeric_detail::isNaN(a) || numeric_detail::isNaN(b)) return numeric_detail::kNaN;
    return a > b ? a : b;
}

// The smaller of a and b; NaN if either is NaN. For equal operands the result is b.
constexpr double doubleMin(double a, double b) {
    if (numeric_detail::isNaN(a) || numeric_detail::isNaN(b)) return numeric_detail::kNaN;
    return a < b ? a : b;
}

// ---------------------------------------------------------------------------
// Mathematical functions, total over the double domain.

// Square root: NaN below zero, a signed zero returned unchanged.
inline double safeSqrt(double x) {
    if (x < 0.0 || numeric_detail::isNaN(x)) return numeric_detail::kNaN;
    if (x == 0.0) return x;
    if (x == numeric_detail::kInf) return x;
    return std::sqrt(x);
}

// Natural logarithm: NaN below zero, -inf at either zero.
inline double safeLog(double x) {
    if (x < 0.0 || numeric_detail::isNaN(x)) return numeric_detail::kNaN;
    if (x == numeric_detail::kInf) return x;
    if (x == 0.0) return -numeric_detail::kInf;
    return std::log(x);
}

// Exponential: +0 at -inf, +inf at +inf.
inline double safeExp(double x) {
    if (x == -numeric_detail::kInf) return 0.0;
    if (x == numeric_detail::kInf) return x;
    if (numeric_detail::isNaN(x)) return numeric_detail::kNaN;
    return std::exp(x);
}

// Sine: NaN at the infinities, a signed zero returned unchanged.
inline double safeSin(double x) {
    if (numeric_detail::magnitude(x) == numeric_detail::kInf || numeric_detail::isNaN(x)) {
        return numeric_detail::kNaN;
    }
    if (x == 0.0) return x;
    return std::sin(x);
}

// Cosine: NaN at the infinities.
inline double safeCos(double x) {
    if (numeric_detail::magnitude(x) == numeric_detail::kInf || numeric_detail::isNaN(x)) {
        return numeric_detail::kNaN;
    }
    return std::cos(x);
}

// Tangent: NaN at the infinities.
inline double safeTan(double x) {
    if (numeric_detail::magnitude(x) == numeric_detail::kInf || numeric_detail::isNaN(x)) {
        return numeric_detail::kNaN;
    }
    return std::tan(x);
}

// a raised to b: NaN for any NaN operand (even with b = 0), 1 for b = 0, a for
// b = 1, +0 for -inf to a negative power, NaN for a negative base with a
// fractional exponent; otherwise the C library pow.
inline double safePow(double a, double b) {
    if (numeric_detail::isNaN(a) || numeric_detail::isNaN(b)) return numeric_detail::kNaN;
    if (b == 0.0) return 1.0;
    if (b == 1.0) return a;
    // Small integer powers by multiplication: the square exactly as the
    // library's pow rounds it, and without its cost.
    if (b == 2.0) return a * a;
    if (b == 3.0) return a * a * a;
    if (b == 4.0) {
        const double s = a * a;
        return s * s;
    }
    if (a == -numeric_detail::kInf && b < 0.0) return 0.0;
    double integralPart;
    std::modf(b, &integralPart);
    if (a < 0.0 && integralPart != b) return numeric_detail::kNaN;
    return std::pow(a, b);
}

// ---------------------------------------------------------------------------
// Integer domain and conversions.

// a - b on the integer domain: undefined propagates, inf - inf is undefined,
// an infinite operand decides the result, finite operands wrap.
constexpr int64_t extendedSub(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (a == kIntPlusInfinity) return b == kIntPlusInfinity ? kIntUndefined : kIntPlusInfinity;
    if (a == kIntMinusInfinity) return b == kIntMinusInfinity ? kIntUndefined : kIntMinusInfinity;
    if (b == kIntMinusInfinity) return kIntPlusInfinity;
    if (b == kIntPlusInfinity) return kIntMinusInfinity;
    return wrappingSub(a, b);
}

// a + b for bounds on the integer domain: undefined propagates, an infinity
// absorbs a finite operand, opposite infinities cancel to 0, and a finite sum
// beyond the int64 range saturates to the infinity of its sign. A finite sum
// that lands on a reserved code reads as that code (-2^62 + -2^62 is
// undefined), which bound narrowing then ignores.
constexpr int64_t boundAdd(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    const bool infiniteA = a == kIntPlusInfinity || a == kIntMinusInfinity;
    const bool infiniteB = b == kIntPlusInfinity || b == kIntMinusInfinity;
    if (infiniteA != infiniteB) return infiniteA ? a : b;
    if (infiniteA && a == b) return a;
    const int64_t c = wrappingAdd(a, b);
    if (a < 0 && b < 0 && (c > a || c > b)) return kIntMinusInfinity;
    if (a > 0 && b > 0 && (c < a || c < b)) return kIntPlusInfinity;
    return c;
}

// -a for bounds: swaps the infinities, keeps undefined.
constexpr int64_t boundNegate(int64_t a) { return wrappingNeg(a); }

// The double of an integer-domain value: NaN for undefined, the nearest
// double for every other value. The two infinity codes are values here, as
// the model's evaluation reads them (-9.2233720368547758e18 and
// 9.2233720368547758e18), so that the search and the solution compute the
// same doubles from the same integers.
constexpr double int64ToDouble(int64_t v) {
    if (v == kIntUndefined) return numeric_detail::kNaN;
    return static_cast<double>(v);
}

// The double of a bound on the integer domain, where the infinity codes mean
// "no bound": the infinities for them, NaN for undefined, the nearest double
// for every other bound.
constexpr double boundToDouble(int64_t v) {
    if (v == kIntMinusInfinity) return -numeric_detail::kInf;
    if (v == kIntPlusInfinity) return numeric_detail::kInf;
    return int64ToDouble(v);
}

// The double of one side of an integer-domain interval: only that side's
// infinity code means "no bound" (a lower bound of minus infinity, an upper
// bound of plus infinity); the other code is the value it stands for, as the
// model's evaluation reads it (a constant at the largest integer has it as
// its lower bound).
constexpr double lowerBoundToDouble(int64_t v) {
    return v == kIntMinusInfinity ? -numeric_detail::kInf : int64ToDouble(v);
}
constexpr double upperBoundToDouble(int64_t v) {
    return v == kIntPlusInfinity ? numeric_detail::kInf : int64ToDouble(v);
}

// Rounds down after adding the tolerance as slack (so 2.9999995 gives 3);
// NaN gives undefined, results beyond the int64 range the matching infinity.
inline int64_t floorToInt64(double x) {
    if (numeric_detail::isNaN(x)) return kIntUndefined;
    return numeric_detail::saturateIntegral(std::floor(x + kTolerance));
}

// Rounds up after subtracting the tolerance as slack (so 3.0000005 gives 3);
// NaN gives undefined, results beyond the int64 range the matching infinity.
inline int64_t ceilToInt64(double x) {
    if (numeric_detail::isNaN(x)) return kIntUndefined;
    return numeric_detail::saturateIntegral(std::ceil(x - kTolerance));
}

// An integral double as an integer of [lower, upper]: values beyond the
// int64 range saturate before the conversion, so that an end of 2^63 (the
// double nearest the largest integer) never leaves it; NaN gives undefined.
inline int64_t integralWithin(double x, int64_t lower, int64_t upper) {
    if (numeric_detail::isNaN(x)) return kIntUndefined;
    int64_t v = kIntMinusInfinity;
    if (x >= numeric_detail::kInt64RangeHigh) v = kIntPlusInfinity;
    else if (x > numeric_detail::kInt64RangeLow) v = static_cast<int64_t>(x);
    return v < lower ? lower : v > upper ? upper : v;
}

// floorToInt64 for the floor and round operators, but a result beyond the int64
// range (an infinite argument included) throws KernelError SOLVER
// "Invalid floor operation (out of bounds)".
inline int64_t checkedFloor(double x) {
    if (numeric_detail::isNaN(x)) return kIntUndefined;
    double y = std::floor(x + kTolerance);
    if (y <= numeric_detail::kInt64RangeLow || y >= numeric_detail::kInt64RangeHigh) {
        numeric_detail::throwFloorOutOfBounds();
    }
    return static_cast<int64_t>(y);
}

// ceilToInt64 for the ceil operator, but a result beyond the int64 range (an
// infinite argument included) throws KernelError SOLVER
// "Invalid ceil operation (out of bounds)".
inline int64_t checkedCeil(double x) {
    if (numeric_detail::isNaN(x)) return kIntUndefined;
    double y = std::ceil(x - kTolerance);
    if (y <= numeric_detail::kInt64RangeLow || y >= numeric_detail::kInt64RangeHigh) {
        numeric_detail::throwCeilOutOfBounds();
    }
    return static_cast<int64_t>(y);
}

}  // namespace tarvek
