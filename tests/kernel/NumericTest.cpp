/*
 * Checks the numeric helpers with tables of operands and expected results: tolerant comparison,
 * minimum and maximum, mathematical functions, integer arithmetic and conversions between double
 * and int64_t. Integers carry three reserved codes: kIntUndefined is the smallest int64_t,
 * kIntMinusInfinity the value just above it and kIntPlusInfinity the largest. Several helpers must
 * honour these codes while the wrapping ones treat them as plain numbers. Results where NaN or the
 * sign of a zero matters go through sameDouble, and one rounding table serves both the saturating
 * and the throwing conversions.
 */
#include "kernel/Numeric.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"

namespace tarvek {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
// Exactly representable as a double but one above the largest int64_t. Converting that largest
// integer to double rounds up to this value.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Callers rely on these being usable in constant expressions.
static_assert(wrappingNeg(kIntPlusInfinity) == kIntMinusInfinity);
// Infinity minus the same infinity has no meaningful value, although plain subtraction of the two
// codes would give 0.
static_assert(extendedSub(kIntPlusInfinity, kIntPlusInfinity) == kIntUndefined);
static_assert(approxEqual(1000.0, 1000.0015, kTolerance));
// The literal has no exact double and rounds to -2^63, which is also what converting the code
// gives.
static_assert(int64ToDouble(kIntMinusInfinity) == -9223372036854775807.0);

// Exact double identity: NaN matches any NaN, and the sign of a zero counts.
::testing::AssertionResult sameDouble(double expected, double actual) {
    // The NaN test comes first because NaN never equals itself; the sign bits are compared because
    // -0.0 == 0.0 holds.
    bool same = std::isnan(expected) ? std::isnan(actual)
                                     : (expected == actual && std::signbit(expected) == std::signbit(actual));
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << (std::signbit(expected) ? " (negative)" : "")
                                         << ", got " << actual << (std::signbit(actual) ? " (negative)" : "");
}

struct ApproxCase {
    double a;
    double b;
    double tolerance;
    bool equal;
};

// In the relative rows the limit is the tolerance times the sum of both magnitudes, and the
// difference must stay below it. For 1 and 3 at 0.5 the limit is 2, equal to the difference, so
// they differ; for 1 and 2.5 the difference 1.5 is below 1.75. With a zero operand the bare
// tolerance is the limit: 0 and 2 at 1.5 differ, although the relative test would accept 2 against
// 3.
TEST(NumericTest, ApproxEqualIsSymmetricAndFollowsTheTolerantRule) {
    const std::vector<ApproxCase> cases = {
        // Against zero: absolute and strict.
        {0.0, 1e-7, 1e-6, true},
        {0.0, 1e-6, 1e-6, false},
        {0.0, -9.99e-7, 1e-6, true},
        {-0.0, 0.0, 1e-6, true},
        // Both below the tolerance.
        {1e-7, -1e-7, 1e-6, true},
        {9e-7, -9e-7, 1e-6, true},
        {2e-6, 5e-7, 1e-6, false},
        // Absolute difference while both magnitudes are below 1 ...
        {0.5, 0.5000005, 1e-6, true},
        {0.5, 0.5000015, 1e-6, false},
        {0.9999, 0.9999015, 1e-6, false},
        // ... relative difference as soon as one reaches 1.
        {1.0, 1.0000015, 1e-6, true},
        {1.0, 0.9999985, 1e-6, true},
        {1000.0, 1000.0015, 1e-6, true},
        {1000.0, 1000.0025, 1e-6, false},
        {-1000.0, -1000.0015, 1e-6, true},
        {1e12, 1e12 + 1.0, 1e-6, true},
        {1e12, -1e12, 1e-6, false},
        // A tighter tolerance, as some callers pass.
        {1.0, 1.000000005, 1e-8, true},
        {0.0, 5e-8, 1e-8, false},
        // Infinities and NaN.
        {kInf, kInf, 1e-6, true},
        {-kInf, -kInf, 1e-6, true},
        {kInf, -kInf, 1e-6, false},
        {kInf, 0.0, 1e-6, false},
        {kInf, 1e308, 1e-6, false},
        {-kInf, -1.0, 1e-6, false},
        {kNaN, kNaN, 1e-6, false},
        {kNaN, 1.0, 1e-6, false},
        {kNaN, 0.0, 1e-6, false},
        // A product that underflows to zero counts as zero.
        {1e-200, 3e-200, 1e-6, true},
        // Exact binary fractions: a difference equal to the tolerance is not
        // equal, on the absolute path and on the relative one.
        {0.5, 0.75, 0.25, false},
        {0.5, 0.6875, 0.25, true},
        {1.0, 3.0, 0.5, false},
        {1.0, 2.5, 0.5, true},
        // A zero operand always takes the absolute test, never the relative one.
        {0.0, 2.0, 1.5, false},
        {0.0, 1.25, 1.5, true},
    };
    for (const ApproxCase& c : cases) {
        EXPECT_EQ(approxEqual(c.a, c.b, c.tolerance), c.equal) << c.a << " ~ " << c.b << " within " << c.tolerance;
        // The swapped call catches a rule that scales by one operand only.
        EXPECT_EQ(approxEqual(c.b, c.a, c.tolerance), c.equal) << c.b << " ~ " << c.a << " within " << c.tolerance;
    }
}

// Expected answers of the four comparisons for one pair. Nearly equal values set both leq and geq
// and neither lt nor gt.
struct OrderCase {
    double a;
    double b;
    bool leq;
    bool geq;
    bool lt;
    bool gt;
};

// With NaN all four answers are false, so lt cannot be written as the negation of geq. The pair 0
// and 1e-6 differs by the tolerance itself, which no longer counts as equal, so lt holds.
TEST(NumericTest, TolerantComparisonsTreatNearlyEqualValuesAsEqual) {
    const std::vector<OrderCase> cases = {
        {1.0, 1.0 + 1e-7, true, true, false, false},
        {1.0 + 1e-7, 1.0, true, true, false, false},
        {1.0, 2.0, true, false, true, false},
        {2.0, 1.0, false, true, false, true},
        {1000.0, 1000.0015, true, true, false, false},
        {1000.0, 1000.0025, true, false, true, false},
        {0.0, 1e-6, true, false, true, false},
        {-0.0, 0.0, true, true, false, false},
        {kInf, kInf, true, true, false, false},
        {-kInf, kInf, true, false, true, false},
        {1e308, kInf, true, false, true, false},
        {kNaN, 1.0, false, false, false, false},
        {1.0, kNaN, false, false, false, false},
        {kNaN, kNaN, false, false, false, false},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(tolerantLeq(c.a, c.b), c.leq) << c.a << " <= " << c.b;
        EXPECT_EQ(tolerantGeq(c.a, c.b), c.geq) << c.a << " >= " << c.b;
        EXPECT_EQ(tolerantLt(c.a, c.b), c.lt) << c.a << " < " << c.b;
        EXPECT_EQ(tolerantGt(c.a, c.b), c.gt) << c.a << " > " << c.b;
    }
}

struct MinMaxCase {
    double a;
    double b;
    double max;
    double min;
};

// A NaN on either side must win, and equal operands must give the second. std::max returns the
// first of two equal operands and gives 3 for (3, NaN), while std::fmax ignores a single NaN, so
// neither can stand in here.
TEST(NumericTest, DoubleMaxAndMinPropagateNaN) {
    const std::vector<MinMaxCase> cases = {
        {1.0, 3.0, 3.0, 1.0},
        {3.0, 1.0, 3.0, 1.0},
        {kNaN, 3.0, kNaN, kNaN},
        {3.0, kNaN, kNaN, kNaN},
        {kNaN, kNaN, kNaN, kNaN},
        {-kInf, 3.0, 3.0, -kInf},
        {kInf, -kInf, kInf, -kInf},
        // Equal operands give the second one, which shows on signed zeros.
        {-0.0, 0.0, 0.0, 0.0},
        {0.0, -0.0, -0.0, -0.0},
    };
    for (const MinMaxCase& c : cases) {
        // A plain equality check would fail on the expected NaN rows and could not tell the two
        // zeros apart.
        EXPECT_TRUE(sameDouble(c.max, doubleMax(c.a, c.b))) << "doubleMax(" << c.a << ", " << c.b << ")";
        EXPECT_TRUE(sameDouble(c.min, doubleMin(c.a, c.b))) << "doubleMin(" << c.a << ", " << c.b << ")";
    }
}

// The name is carried beside the function pointer because the pointer alone would not identify the
// function in a failure message.
struct MathCase {
    const char* name;
    double (*function)(double);
    double x;
    double expected;
};

// Arguments outside a function's domain give NaN, and the limits give infinities or zeros. The
// edge lies below zero, not at it: the root of -0.0 is -0.0 and the logarithm of either zero is
// minus infinity, while -1 gives NaN in both.
TEST(NumericTest, MathFunctionsAreTotal) {
    const std::vector<MathCase> cases = {
        {"safeSqrt", safeSqrt, -1.0, kNaN},
        {"safeSqrt", safeSqrt, -kInf, kNaN},
        {"safeSqrt", safeSqrt, kNaN, kNaN},
        {"safeSqrt", safeSqrt, -0.0, -0.0},
        {"safeSqrt", safeSqrt, 0.0, 0.0},
        {"safeSqrt", safeSqrt, kInf, kInf},
        {"safeSqrt", safeSqrt, 6.25, 2.5},
        {"safeLog", safeLog, 0.0, -kInf},
        {"safeLog", safeLog, -0.0, -kInf},
        {"safeLog", safeLog, -1.0, kNaN},
        {"safeLog", safeLog, -kInf, kNaN},
        {"safeLog", safeLog, kNaN, kNaN},
        {"safeLog", safeLog, kInf, kInf},
        {"safeLog", safeLog, 1.0, 0.0},
        {"safeExp", safeExp, -kInf, 0.0},
        {"safeExp", safeExp, kInf, kInf},
        {"safeExp", safeExp, kNaN, kNaN},
        {"safeExp", safeExp, 0.0, 1.0},
        {"safeExp", safeExp, -0.0, 1.0},
        {"safeSin", safeSin, kInf, kNaN},
        {"safeSin", safeSin, -kInf, kNaN},
        {"safeSin", safeSin, kNaN, kNaN},
        {"safeSin", safeSin, -0.0, -0.0},
        {"safeSin", safeSin, 0.0, 0.0},
        {"safeCos", safeCos, kInf, kNaN},
        {"safeCos", safeCos, -kInf, kNaN},
        {"safeCos", safeCos, kNaN, kNaN},
        {"safeCos", safeCos, -0.0, 1.0},
        {"safeTan", safeTan, kInf, kNaN},
        {"safeTan", safeTan, -kInf, kNaN},
        {"safeTan", safeTan, kNaN, kNaN},
        {"safeTan", safeTan, 0.0, 0.0},
    };
    for (const MathCase& c : cases) {
        EXPECT_TRUE(sameDouble(c.expected, c.function(c.x))) << c.name << "(" << c.x << ")";
    }
    // Ordinary finite arguments are the C library's results.
    for (double x : {0.3, 1.0, 2.0, 100.0}) {
        // The comparisons are exact, so a helper that used another formula or rounding than the
        // standard function would fail here.
        EXPECT_EQ(safeSqrt(x), std::sqrt(x));
        EXPECT_EQ(safeLog(x), std::log(x));
        EXPECT_EQ(safeExp(x), std::exp(x));
        EXPECT_EQ(safeSin(x), std::sin(x));
        EXPECT_EQ(safeCos(x), std::cos(x));
        EXPECT_EQ(safeTan(x), std::tan(x));
    }
}

struct PowCase {
    double a;
    double b;
    double expected;
};

// Some pairs match several rules and the order decides. (NaN, 0) is NaN, not 1, and minus infinity
// to -0.5 is 0, not the NaN of a fractional exponent on a negative base. Three results depart from
// std::pow, which gives 1 for (1, NaN), -0 for minus infinity to -3 and plus infinity for minus
// infinity to 0.5.
TEST(NumericTest, SafePowAppliesItsRulesInOrder) {
    const std::vector<PowCase> cases = {
        // NaN first, even before the zero exponent.
        {kNaN, 0.0, kNaN},
        {0.0, kNaN, kNaN},
        {1.0, kNaN, kNaN},
        // Zero exponent.
        {kInf, 0.0, 1.0},
        {-kInf, 0.0, 1.0},
        {0.0, 0.0, 1.0},
        {-5.0, -0.0, 1.0},
        // Unit exponent returns the base unchanged.
        {-kInf, 1.0, -kInf},
        {-0.0, 1.0, -0.0},
        {5.0, 1.0, 5.0},
        // Minus infinity to a negative power is +0, odd powers included.
        {-kInf, -2.0, 0.0},
        {-kInf, -3.0, 0.0},
        {-kInf, -0.5, 0.0},
        // Negative base with a fractional exponent.
        {-8.0, 1.0 / 3.0, kNaN},
        {-2.0, 0.5, kNaN},
        {-kInf, 0.5, kNaN},
        // Integral exponents on negative bases, infinite exponents included.
        {-2.0, 3.0, -8.0},
        {-2.0, -2.0, 0.25},
        {-kInf, 3.0, -kInf},
        {-2.0, kInf, kInf},
        {-0.5, kInf, 0.0},
        {-0.5, -kInf, kInf},
        // The rest is the library pow.
        {2.0, 10.0, 1024.0},
        {4.0, 0.5, 2.0},
        {0.0, -1.0, kInf},
        {kInf, -1.0, 0.0},
    };
    for (const PowCase& c : cases) {
        EXPECT_TRUE(sameDouble(c.expected, safePow(c.a, c.b))) << "safePow(" << c.a << ", " << c.b << ")";
    }
}

// Also used for boundAdd, where expected is the sum instead of the difference.
struct SubCase {
    int64_t a;
    int64_t b;
    int64_t expected;
};

// Undefined on either side wins over the infinities. Next, an infinite left operand keeps its sign
// unless the right one is the same infinity, and an infinite right operand gives the opposite
// infinity. In the wrapping rows, 2^63 - 2 minus -5 is 2^63 + 3, which comes round to -2^63 + 3.
TEST(NumericTest, ExtendedSubHandlesReservedCodes) {
    const std::vector<SubCase> cases = {
        {kIntUndefined, 5, kIntUndefined},
        {5, kIntUndefined, kIntUndefined},
        {kIntUndefined, kIntPlusInfinity, kIntUndefined},
        {kIntPlusInfinity, kIntUndefined, kIntUndefined},
        {kIntMinusInfinity, kIntUndefined, kIntUndefined},
        {kIntPlusInfinity, kIntPlusInfinity, kIntUndefined},
        {kIntMinusInfinity, kIntMinusInfinity, kIntUndefined},
        {kIntPlusInfinity, kIntMinusInfinity, kIntPlusInfinity},
        {kIntPlusInfinity, 5, kIntPlusInfinity},
        {kIntPlusInfinity, -5, kIntPlusInfinity},
        {kIntMinusInfinity, kIntPlusInfinity, kIntMinusInfinity},
        {kIntMinusInfinity, 5, kIntMinusInfinity},
        {5, kIntMinusInfinity, kIntPlusInfinity},
        {5, kIntPlusInfinity, kIntMinusInfinity},
        {7, 10, -3},
        {-7, -10, 3},
        {0, 0, 0},
        // Finite operands wrap around without an overflow test.
        {kIntPlusInfinity - 1, -5, kInt64Min + 3},
        {kIntMinusInfinity + 1, 3, kInt64Max},
    };
    for (const SubCase& c : cases) {
        EXPECT_EQ(extendedSub(c.a, c.b), c.expected) << "extendedSub(" << c.a << ", " << c.b << ")";
    }
}

// Bound sums saturate instead of wrapping; a finite sum that lands on a
// reserved code reads as that code.
TEST(NumericTest, BoundAddSaturatesAndKeepsReservedCodes) {
    // Twice 2^62 is 2^63, one more than int64_t holds, so that sum saturates. Twice -2^62 is
    // -2^63, which still fits and happens to be the code of undefined; only one step lower does
    // the sum overflow to minus infinity.
    const int64_t twoTo62 = int64_t{1} << 62;
    // Opposite infinities cancel to 0, unlike in extendedSub, where equal infinities give
    // undefined. Otherwise an infinity absorbs a finite operand: plus infinity and -7 stay plus
    // infinity instead of becoming a large finite number.
    const std::vector<SubCase> cases = {
        {kIntPlusInfinity, kIntMinusInfinity, 0},
        {kIntMinusInfinity, kIntPlusInfinity, 0},
        {twoTo62, twoTo62, kIntPlusInfinity},
        {-twoTo62, -twoTo62, kIntUndefined},  // the exact sum -2^63
        {-twoTo62, -twoTo62 - 1, kIntMinusInfinity},
        {kIntUndefined, 5, kIntUndefined},
        {5, kIntUndefined, kIntUndefined},
        {kIntPlusInfinity, kIntPlusInfinity, kIntPlusInfinity},
        {kIntMinusInfinity, kIntMinusInfinity, kIntMinusInfinity},
        {kIntPlusInfinity, -7, kIntPlusInfinity},
        {-7, kIntMinusInfinity, kIntMinusInfinity},
        {kIntPlusInfinity - 1, 1, kIntPlusInfinity},  // lands on the code of plus infinity
        {kIntPlusInfinity - 1, 2, kIntPlusInfinity},
        {kIntMinusInfinity + 1, -1, kIntMinusInfinity},
        {kIntMinusInfinity + 1, -2, kIntUndefined},
        {kIntMinusInfinity + 1, -3, kIntMinusInfinity},
        {7, -10, -3},
        {0, 0, 0},
    };
    for (const SubCase& c : cases) {
        EXPECT_EQ(boundAdd(c.a, c.b), c.expected) << "boundAdd(" << c.a << ", " << c.b << ")";
    }
    EXPECT_EQ(boundNegate(kIntPlusInfinity), kIntMinusInfinity);
    EXPECT_EQ(boundNegate(kIntMinusInfinity), kIntPlusInfinity);
    // -2^63 has no positive counterpart in 64 bits, so undefined is its own negation.
    EXPECT_EQ(boundNegate(kIntUndefined), kIntUndefined);
    EXPECT_EQ(boundNegate(-4), 4);
}

// Only undefined is special: the largest integer and its negation are values,
// as the model's own evaluation reads them.
TEST(NumericTest, Int64ToDoubleMapsUndefinedToNaNAndRoundsEveryOtherValue) {
    // Large integers lose their last digits: 2^53 + 1 lies halfway between two doubles and goes to
    // the even one, 2^53. Near the ends several integers share one double, so plus infinity and
    // its predecessor both become 2^63 and cannot be told apart afterwards.
    const std::vector<std::pair<int64_t, double>> cases = {
        {kIntUndefined, kNaN},
        {kIntMinusInfinity, -kTwoPow63},
        {kIntPlusInfinity, kTwoPow63},
        {0, 0.0},
        {-1, -1.0},
        {int64_t{1} << 62, 4.611686018427388e18},
        {(int64_t{1} << 53) + 1, 9007199254740992.0},
        {kIntPlusInfinity - 1, kTwoPow63},
        {kIntMinusInfinity + 1, -kTwoPow63},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_TRUE(sameDouble(expected, int64ToDouble(value))) << "int64ToDouble(" << value << ")";
    }
}

// Expected floor and ceiling of x, with the reserved integer codes standing for results that
// saturate or are undefined.
struct RoundCase {
    double x;
    int64_t floor;
    int64_t ceil;
};

// Rounding cases shared by the saturating and the checked conversions: where
// the saturating one gives an infinity, the checked one throws.
const std::vector<RoundCase>& roundCases() {
    // Built once, on the first call, and handed out by reference. With the slack, 2.9999995 is
    // 5e-7 below 3 and floors to 3, while 2.999998 is 2e-6 below and floors to 2. The largest
    // finite rows are 2^63 - 1024, the last double before 2^63, since doubles of that size are
    // 1024 apart.
    static const std::vector<RoundCase> cases = {
        // The slack pulls values within 1e-6 of an integer onto it.
        {2.9999995, 3, 3},
        {2.999998, 2, 3},
        {3.0000005, 3, 3},
        {3.000002, 3, 4},
        {-2.9999995, -3, -3},
        {-3.0000005, -3, -3},
        {-2.5, -3, -2},
        {0.9999999, 1, 1},
        {1e-7, 0, 0},
        {0.0, 0, 0},
        {-0.0, 0, 0},
        // The largest doubles inside the 64-bit range stay finite.
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784},
        {-9223372036854774784.0, -9223372036854774784, -9223372036854774784},
        // At and beyond 2^63 the result saturates.
        {kTwoPow63, kIntPlusInfinity, kIntPlusInfinity},
        {-kTwoPow63, kIntMinusInfinity, kIntMinusInfinity},
        {1e19, kIntPlusInfinity, kIntPlusInfinity},
        {1e30, kIntPlusInfinity, kIntPlusInfinity},
        {-1e30, kIntMinusInfinity, kIntMinusInfinity},
        {kInf, kIntPlusInfinity, kIntPlusInfinity},
        {-kInf, kIntMinusInfinity, kIntMinusInfinity},
        {kNaN, kIntUndefined, kIntUndefined},
    };
    return cases;
}

TEST(NumericTest, FloorAndCeilToInt64RoundWithSlackAndSaturate) {
    for (const RoundCase& c : roundCases()) {
        EXPECT_EQ(floorToInt64(c.x), c.floor) << "floorToInt64(" << c.x << ")";
        EXPECT_EQ(ceilToInt64(c.x), c.ceil) << "ceilToInt64(" << c.x << ")";
    }
}

// An integral double into an integer interval whose ends may be the integer
// infinities: 2^63 (the double nearest the largest integer) and -2^63 stay
// within the interval, as do the infinities, and NaN is undefined.
TEST(NumericTest, IntegralWithinHoldsEveryDoubleInsideTheInterval) {
    // Both ends of the interval belong to it.
    struct Case {
        double x;
        int64_t lower, upper, expected;
    };
    const int64_t big = kIntPlusInfinity, small = kIntMinusInfinity;
    // Doubles of 2^63 and above have no int64_t value, and C++ leaves such a cast undefined, so
    // the range must be settled before the cast. -2^63 could be cast, but the result would be the
    // code of undefined; limiting it to the lower end gives minus infinity instead. 2^53 lies
    // inside and passes through exactly.
    const Case cases[] = {
        {3.0, -2, 4, 3},
        {7.0, -2, 4, 4},
        {-9.0, -2, 4, -2},
        {0x1p63, small, big, big},
        {0x1p63, -5, 6, 6},
        {-0x1p63, small, big, small},
        {-0x1p63, -5, 6, -5},
        {kInf, 0, big, big},
        {-kInf, small, 0, small},
        {1e300, 2, 9, 9},
        {-4.0, small, big, -4},
        {9007199254740992.0, small, big, 9007199254740992LL},
        {kNaN, small, big, kIntUndefined},
    };
    for (const Case& c : cases)
        EXPECT_EQ(integralWithin(c.x, c.lower, c.upper), c.expected)
            << c.x << " in [" << c.lower << ", " << c.upper << "]";
}

// Runs a checked conversion and returns the error it throws; fails if it returns.
template <typename Conversion>
KernelError errorOf(Conversion conversion, double x) {
    try {
        int64_t result = conversion(x);
        // FAIL would return without a value, which a function with a result does not allow, so the
        // failure is recorded and control goes on to the return at the end.
        ADD_FAILURE() << "no error for " << x << ", returned " << result;
    } catch (const KernelError& error) {
        return error;
    }
    // The code -1 differs from the one the callers expect, so their own checks fail as well.
    return KernelError(-1, "");
}

TEST(NumericTest, CheckedFloorAndCeilThrowOutsideTheRange) {
    for (const RoundCase& c : roundCases()) {
        // An infinity in the table marks a row that must throw. The NaN row holds kIntUndefined
        // and takes the other branch: the checked conversions return that code and do not throw.
        if (c.floor == kIntPlusInfinity || c.floor == kIntMinusInfinity) {
            KernelError error = errorOf(checkedFloor, c.x);
            EXPECT_EQ(error.code(), QZ_ERROR_SOLVER) << "checkedFloor(" << c.x << ")";
            EXPECT_EQ(error.message(), "Invalid floor operation (out of bounds)") << "checkedFloor(" << c.x << ")";
        } else {
            EXPECT_EQ(checkedFloor(c.x), c.floor) << "checkedFloor(" << c.x << ")";
        }
        // Judged apart from the floor, so a row may later throw in one direction and not in the
        // other.
        if (c.ceil == kIntPlusInfinity || c.ceil == kIntMinusInfinity) {
            KernelError error = errorOf(checkedCeil, c.x);
            EXPECT_EQ(error.code(), QZ_ERROR_SOLVER) << "checkedCeil(" << c.x << ")";
            EXPECT_EQ(error.message(), "Invalid ceil operation (out of bounds)") << "checkedCeil(" << c.x << ")";
        } else {
            EXPECT_EQ(checkedCeil(c.x), c.ceil) << "checkedCeil(" << c.x << ")";
        }
    }
    // Pins the number behind the name, so renumbering the error codes fails here.
    EXPECT_EQ(QZ_ERROR_SOLVER, 5);
    // what() has to carry the same text as message(), which the loop above compares.
    EXPECT_STREQ(errorOf(checkedFloor, 1e19).what(), "Invalid floor operation (out of bounds)");
    EXPECT_STREQ(errorOf(checkedCeil, kInf).what(), "Invalid ceil operation (out of bounds)");
}

// One pair of operands with its wrapped sum, difference and product.
struct WrapCase {
    int64_t a;
    int64_t b;
    int64_t sum;
    int64_t difference;
    int64_t product;
};

// Overflow of signed integers is undefined in C++, so these results cannot come from the bare
// operators on int64_t. They are the exact results modulo 2^64: the largest value squared is 2^126
// - 2^64 + 1, which leaves 1, and 2^32 squared is 2^64, which leaves 0.
TEST(NumericTest, WrappingArithmeticWrapsAtTheInt64Limits) {
    constexpr int64_t kTwoPow32 = int64_t{1} << 32;
    const std::vector<WrapCase> cases = {
        {3, -5, -2, 8, -15},
        {kInt64Max, 1, kInt64Min, kInt64Max - 1, kInt64Max},
        {kInt64Min, 1, kInt64Min + 1, kInt64Max, kInt64Min},
        {kInt64Min, -1, kInt64Max, kInt64Min + 1, kInt64Min},
        {kInt64Max, kInt64Max, -2, 0, 1},
        {kInt64Min, kInt64Min, 0, 0, 0},
        {kInt64Max, kInt64Min, -1, -1, kInt64Min},
        {kInt64Max, 2, kInt64Min + 1, kInt64Max - 2, -2},
        {kTwoPow32, kTwoPow32, int64_t{1} << 33, 0, 0},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrappingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(wrappingSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
        EXPECT_EQ(wrappingMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    }

    // The infinity codes lie symmetrically around zero, so plain negation swaps them, and -2^63
    // wraps back to itself. All three codes thus come out right from the same arithmetic as
    // ordinary values.
    const std::vector<std::pair<int64_t, int64_t>> negations = {
        {0, 0},
        {5, -5},
        {kInt64Min, kInt64Min},  // undefined stays undefined
        {kIntMinusInfinity, kIntPlusInfinity},
        {kIntPlusInfinity, kIntMinusInfinity},
    };
    for (const auto& [value, negated] : negations) {
        EXPECT_EQ(wrappingNeg(value), negated) << "-" << value;
    }
}

}  // namespace
}  // namespace tarvek
