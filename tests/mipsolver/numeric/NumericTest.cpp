/*
 * Checks the numeric helpers on small tables of hand-worked numbers: merging bound pairs, judging
 * whether a tightening is worth taking, saturating conversions, integrality, the multipliers that
 * make values and rows integral, and simple reductions. A bound pair is a key with two numbers,
 * and a number counts only where the key says that its side exists. The memo test takes the row
 * search without a memo as the reference for the search with one.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "model/BoundKey.h"
#include "numeric/Numeric.h"

namespace mipsolver {
namespace {

struct Bounds {
    uint8_t key;
    double lo;
    double up;
};

// Compares both numbers even where the key does not use them, so the tables below also pin what is
// left behind in an unused side.
bool operator==(const Bounds& a, const Bounds& b) { return a.key == b.key && a.lo == b.lo && a.up == b.up; }
// Lets gtest print a pair that differs; the key goes through int because a uint8_t would print as
// a character.
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
    return out << "(" << int(b.key) << ", " << b.lo << ", " << b.up << ")";
}

const double kCandidates[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};

TEST(NumericTest, NarrowingBounds) {
    struct Case {
        const char* name;
        Bounds start;
        Bounds by;
        bool changed;
        Bounds result;
    };
    // Narrowing intersects the two pairs and derives the key anew: a lower bound 0 met by an upper
    // bound 5 becomes ranged, and a range that closes at 3 becomes fixed. A gain of 1e-7 lies
    // under the tolerance 1e-6, so neither the number nor the key changes. A free pair has no side
    // to narrow by.
    const Case cases[] = {
        {"lower only by upper only", {VnlBndLo, 0, 0}, {VnlBndUp, 0, 5}, true, {VnlBndRa, 0, 5}},
        {"ranged to a point", {VnlBndRa, 0, 5}, {VnlBndRa, 3, 3}, true, {VnlBndFx, 3, 3}},
        {"within the tolerance", {VnlBndLo, 0, 0}, {VnlBndLo, 1e-7, 0}, false, {VnlBndLo, 0, 0}},
        {"free gets a lower bound", {VnlBndFr, 0, 0}, {VnlBndLo, 2, 0}, true, {VnlBndLo, 2, 0}},
        {"upper gets a lower bound", {VnlBndUp, 0, 4}, {VnlBndLo, 2, 0}, true, {VnlBndRa, 2, 4}},
        {"a looser pair changes nothing", {VnlBndRa, 1, 2}, {VnlBndRa, 0, 3}, false, {VnlBndRa, 1, 2}},
        {"by a free pair", {VnlBndRa, 1, 2}, {VnlBndFr, -5, 5}, false, {VnlBndRa, 1, 2}},
    };
    for (const Case& c : cases) {
        Bounds b = c.start;
        EXPECT_EQ(narrowBoundsByKey(b.key, b.lo, b.up, c.by.key, c.by.lo, c.by.up, 1e-6), c.changed) << c.name;
        EXPECT_EQ(b, c.result) << c.name;
    }
}

TEST(NumericTest, WideningBounds) {
    struct Case {
        const char* name;
        Bounds start;
        Bounds by;
        bool keepSides;
        bool changed;
        Bounds result;
    };
    // Widening keeps a side only if both pairs have it. In the second case the other pair has no
    // lower side: the key drops to upper only, the old 1 stays in lo and the unused 99 is not
    // taken over. With keepSides the lower side survives at 1 and only the upper one moves, to 4.
    // Lower only and upper only share no side, which leaves the column free.
    const Case cases[] = {
        {"fixed by ranged", {VnlBndFx, 2, 2}, {VnlBndRa, 1, 3}, false, true, {VnlBndRa, 1, 3}},
        {"lower side dropped", {VnlBndRa, 1, 3}, {VnlBndUp, 99, 4}, false, true, {VnlBndUp, 1, 4}},
        {"sides kept", {VnlBndRa, 1, 3}, {VnlBndUp, 99, 4}, true, true, {VnlBndRa, 1, 4}},
        {"lower only becomes free", {VnlBndLo, 1, 0}, {VnlBndUp, 0, 4}, false, true, {VnlBndFr, 1, 0}},
        {"tighter pair", {VnlBndRa, 1, 3}, {VnlBndRa, 2, 2.5}, false, false, {VnlBndRa, 1, 3}},
    };
    for (const Case& c : cases) {
        Bounds b = c.start;
        EXPECT_EQ(widenBoundsByKey(b.key, b.lo, b.up, c.by.key, c.by.lo, c.by.up, 1e-6, c.keepSides), c.changed)
            << c.name;
        EXPECT_EQ(b, c.result) << c.name;
    }
}

TEST(NumericTest, SignificantTightenings) {
    // An integer variable with a lower bound: by more than abs.
    EXPECT_FALSE(isLowerTighteningSignificant(0, VnlVarTypeInt, VnlBndLo, 3, 0, 3 + 1e-7, 0.5, 1e-6));
    // The relative factor 0.5 plays no part for an integer variable, or a step of 2e-6 would be
    // far too small.
    EXPECT_TRUE(isLowerTighteningSignificant(0, VnlVarTypeInt, VnlBndLo, 3, 0, 3 + 2e-6, 0.5, 1e-6));
    // A continuous one: also by rel times max(|lo|, 1).
    EXPECT_FALSE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndLo, 100, 0, 115, 0.2, 1e-6));
    // The margin is 0.2 * 100 = 20: the step of 15 above falls short, 21 passes.
    EXPECT_TRUE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndLo, 100, 0, 121, 0.2, 1e-6));
    // There is no lower bound yet, so even -1e9 is a gain.
    EXPECT_TRUE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndUp, 0, 10, -1e9, 0.2, 1e-6));
    // Ranged: meeting the upper bound counts; else the margin is min(|lo|, up - lo).
    EXPECT_TRUE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndRa, 0, 10, 10 - 1e-7, 0.9, 1e-6));
    // The margin is 0.2 * min(100, 4) = 0.8: a step of 0.5 is too small, 0.9 is enough.
    EXPECT_FALSE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndRa, 100, 104, 100.5, 0.2, 1e-6));
    EXPECT_TRUE(isLowerTighteningSignificant(0, VnlVarTypeCont, VnlBndRa, 100, 104, 100.9, 0.2, 1e-6));
    // The mirror.
    EXPECT_FALSE(isUpperTighteningSignificant(0, VnlVarTypeCont, VnlBndUp, 0, 100, 85, 0.2, 1e-6));
    EXPECT_TRUE(isUpperTighteningSignificant(0, VnlVarTypeCont, VnlBndUp, 0, 100, 79, 0.2, 1e-6));
    EXPECT_TRUE(isUpperTighteningSignificant(0, VnlVarTypeBin, VnlBndRa, 0, 1, 0, 0.2, 1e-6));
    EXPECT_TRUE(isUpperTighteningSignificant(0, VnlVarTypeCont, VnlBndRa, 0, 10, 1e-7, 0.9, 1e-6));
    // With a reference interval.
    EXPECT_TRUE(isLowerTighteningSignificantEx(0, VnlVarTypeCont, VnlBndLo, 0, 0, 1e-5, DBL_MAX, 0, 0.5, 1e-6));
    // With the reference number 5, a new lower bound of 3 is refused and 6, which passes it, is
    // accepted; a relative factor of 0.0 lets 3 count as well. For upper bounds the other number
    // takes this part: with 1, the bound 3 is refused and 0.5 accepted, and with -DBL_MAX the 3
    // counts.
    EXPECT_FALSE(isLowerTighteningSignificantEx(0, VnlVarTypeCont, VnlBndLo, 0, 0, 3, 5, 0, 0.5, 1e-6));
    EXPECT_TRUE(isLowerTighteningSignificantEx(0, VnlVarTypeCont, VnlBndLo, 0, 0, 6, 5, 0, 0.5, 1e-6));
    EXPECT_TRUE(isLowerTighteningSignificantEx(0, VnlVarTypeCont, VnlBndLo, 0, 0, 3, 5, 0, 0.0, 1e-6));
    EXPECT_FALSE(isUpperTighteningSignificantEx(0, VnlVarTypeCont, VnlBndUp, 0, 10, 3, 10, 1, 0.5, 1e-6));
    EXPECT_TRUE(isUpperTighteningSignificantEx(0, VnlVarTypeCont, VnlBndUp, 0, 10, 0.5, 10, 1, 0.5, 1e-6));
    EXPECT_TRUE(isUpperTighteningSignificantEx(0, VnlVarTypeCont, VnlBndUp, 0, 10, 3, 10, -DBL_MAX, 0.5, 1e-6));
}

TEST(NumericTest, SaturatingConversions) {
    // A plain cast of an out-of-range value or a NaN is undefined behaviour, so the functions have
    // to catch these first. The border needs care: 9223372036854775808.0 is 2^63, one more than
    // INT64_MAX, which no double holds exactly, so a test for "greater than the limit converted to
    // double" would let it through.
    const struct {
        double x;
        int32_t i32;
        int64_t i64;
    } cases[] = {{2.9, 2, 2},
                 {-2.9, -2, -2},
                 {2147483647.5, INT32_MAX, 2147483647},
                 {-2147483649.0, INT32_MIN, -2147483649LL},
                 {1e300, INT32_MAX, INT64_MAX},
                 {-1e300, INT32_MIN, INT64_MIN},
                 {9223372036854775808.0, INT32_MAX, INT64_MAX},
                 {-9223372036854775808.0, INT32_MIN, INT64_MIN},
                 {INFINITY, INT32_MAX, INT64_MAX},
                 {NAN, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(saturateToInt32(c.x), c.i32) << c.x;
        EXPECT_EQ(saturateToInt64(c.x), c.i64) << c.x;
    }
}

TEST(NumericTest, Integrality) {
    // Halves round away from zero in both directions.
    EXPECT_EQ(nearestInteger(2.5), 3.0);
    EXPECT_EQ(nearestInteger(-2.5), -3.0);
    EXPECT_EQ(nearestInteger(-0.4), 0.0);
    EXPECT_FALSE(isIntegral(2.5, 0));
    EXPECT_TRUE(isIntegral(-3 + 1e-12, 1e-10));
    EXPECT_FALSE(isIntegral(NAN, 1));
    // Zero is an integer, but a zero product is refused, in line with 0.0 having no multiplier in
    // the next test.
    EXPECT_FALSE(isIntegralProduct(0.0, 3, 1e-9));
    EXPECT_TRUE(isIntegralProduct(1.0 / 3, 3, 1e-9));
}

TEST(NumericTest, IntegralMultipliers) {
    // 10 is not among the candidates: it is reached as 1 * 10, which the last argument permits.
    // Without powers of ten no candidate makes 0.3 integral, and the answer is -1.
    EXPECT_EQ(findIntegralMultiplier(0.3, 19, kCandidates, 1e10, 1e-10, true), 10.0);
    EXPECT_EQ(findIntegralMultiplier(0.3, 19, kCandidates, 1e10, 1e-10, false), -1.0);
    EXPECT_EQ(findIntegralMultiplier(0.0, 19, kCandidates, 1e10, 1e-10, true), -1.0);
    EXPECT_EQ(findIntegralMultiplier(0.25, 19, kCandidates, 1e10, 1e-10, false), 4.0);
    EXPECT_EQ(findIntegralMultiplier(0.0123, 19, kCandidates, 1e3, 1e-10, true), -1.0);
    // 0.0123 needs 10^4 to become 123: the limit 1e3 above ends the search too early, while a
    // multiplier equal to the limit is still allowed.
    EXPECT_EQ(findIntegralMultiplier(0.0123, 19, kCandidates, 1e4, 1e-10, true), 1e4);
    // A negative candidate never passes the limit by powers of ten: it is
    // tried as it stands only.
    const double negative[] = {-2.0};
    EXPECT_EQ(findIntegralMultiplier(0.3, 1, negative, 1e10, 1e-10, true), -1.0);
    // -2 turns 0.5 into -1, but the multiplier comes back positive.
    EXPECT_EQ(findIntegralMultiplier(0.5, 1, negative, 1e10, 1e-10, true), 2.0);
}

TEST(NumericTest, GreatestCommonDivisors) {
    // Rounding and dropping the sign come first: this is the divisor of 12 and 18.
    EXPECT_EQ(gcdOfRounded(12.4, -18), 6.0);
    EXPECT_EQ(gcdOfRounded(0, 7), 7.0);
    EXPECT_EQ(gcdOfRounded(0, 0), 0.0);
    EXPECT_EQ(lcmOfRounded(4, 6), 12.0);
    // Values up to 1e10 and beyond, where 32 bits no longer hold them.
    EXPECT_EQ(gcdOfRounded(1e10, 4e9), 2e9);
    EXPECT_EQ(lcmOfRounded(1e10, 3e9), 3e10);
    EXPECT_EQ(gcdOfRounded(6e18, 4e18), 2e18);
    // Both values exceed the 64-bit integer range, so the divisor cannot be found by converting
    // them to int64_t.
    EXPECT_EQ(gcdOfRounded(3e20, 2e20), 1e20);
    EXPECT_TRUE(std::isnan(gcdOfRounded(NAN, 4)));
    EXPECT_TRUE(std::isnan(gcdOfRounded(INFINITY, 4)));
    const double values[] = {4, 6, 10};
    // A scale of 0 leaves the values as they are instead of wiping them out; 1.5 turns them into
    // 6, 9 and 15, with divisor 3.
    EXPECT_EQ(gcdOfScaledValues(3, values, 0), 2.0);
    EXPECT_EQ(gcdOfScaledValues(3, values, 1.5), 3.0);
    EXPECT_EQ(gcdOfScaledValues(0, values, 1), 1.0);
}

TEST(NumericTest, RowIntegerScales) {
    struct Case {
        const char* name;
        std::vector<double> row;
        double scale;
    };
    // The scale combines the multipliers of the entries: 0.1, 0.25 and 0.2 need 10, 4 and 5, whose
    // least common multiple is 20. Zeros ask for nothing, so an empty or all-zero row gets 1, and
    // one entry without a multiplier makes the whole row -1.
    const Case cases[] = {
        {"integral", {2, 4, 6}, 1},
        {"multiples of the first", {0.5, 1.5}, 2},
        {"all zero", {0, 0}, 1},
        {"empty", {}, 1},
        {"thirds and sevenths", {1.0 / 3, 1.0 / 7}, 21},
        {"tenths and quarters", {0, 0.1, 0.25, 0.2}, 20},
        {"no multiplier", {M_PI, 1}, -1},
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.row.size());
        EXPECT_DOUBLE_EQ(findRowIntegerScale(n, c.row.data(), 19, kCandidates, 1e10, 1e-10, true), c.scale)
            << c.name;
    }
    // The indices pick 1/7 and 1/3 only; 9 and 5 are not part of the row.
    const double dense[] = {9, 1.0 / 3, 5, 1.0 / 7};
    const int32_t indices[] = {3, 1};
    EXPECT_DOUBLE_EQ(findIndexedRowIntegerScale(2, indices, dense, 19, kCandidates, 1e10, 1e-10, true), 21);
}

// A memo of four slots, shared by rows drawn from twenty values, sees many
// values meet in one slot: each answer must still be the plain search's.
TEST(NumericTest, RowIntegerScalesWithAMemoMatchThePlainSearch) {
    std::vector<double> pool;
    for (double q : {3.0, 7.0, 10.0, 12.0, 25.0, 1000.0}) pool.push_back(1.0 / q);
    for (double q : {3.0, 9.0, 11.0, 16.0}) pool.push_back(2.0 / q);
    for (int k = 1; k <= 4; ++k) pool.push_back(k * M_PI);  // no multiplier
    for (int k = 1; k <= 6; ++k) pool.push_back(k + 0.5);
    double values[4] = {};
    double multipliers[4] = {};
    // The slots are not reset between trials, so later rows meet what earlier ones left there,
    // including results of failed searches.
    IntegralMultiplierMemo memo{values, multipliers, 4};
    std::mt19937 rng(8128);
    int32_t failures = 0, scaled = 0;
    for (int32_t trial = 0; trial < 2000; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 5);
        std::vector<double> row;
        for (int32_t k = 0; k < n; ++k) row.push_back((rng() % 2 ? 1.0 : -1.0) * pool[rng() % pool.size()]);
        const double plain = findRowIntegerScale(n, row.data(), 19, kCandidates, 1e10, 1e-10, true);
        const double kept = findRowIntegerScale(n, row.data(), 19, kCandidates, 1e10, 1e-10, true, memo);
        ASSERT_EQ(plain, kept) << "trial " << trial;
        failures += plain < 0 ? 1 : 0;
        scaled += plain > 1 ? 1 : 0;
    }
    // Both answers of the search occur.
    EXPECT_GT(failures, 100);
    EXPECT_GT(scaled, 100);
}

TEST(NumericTest, Reductions) {
    const double x[] = {3, -4, 0, 12};
    EXPECT_EQ(sumOfSquares(4, x), 169.0);
    EXPECT_EQ(sumOfSquares(0, x), 0.0);
    EXPECT_EQ(maxAbs(4, x), 12.0);
    const double withNan[] = {-2, NAN, 1};
    // The NaN is passed over, wherever it stands between numbers, and a negative count below acts
    // like an empty array.
    EXPECT_EQ(maxAbs(3, withNan), 2.0);
    EXPECT_EQ(maxAbs(-1, x), 0.0);
    const int32_t sorted[] = {1, 1, 2, 5};
    const int32_t unsorted[] = {1, 3, 2};
    EXPECT_TRUE(isSortedAscending(sorted, 4));
    EXPECT_FALSE(isSortedAscending(unsorted, 3));
    EXPECT_TRUE(isSortedAscending(nullptr, 0));
    EXPECT_EQ(correctDigits(1, 1), 15);
    // Equal numbers stop at 15 digits although their error is 0. The count turns negative for a
    // large gap, as for 0 against 50, and a NaN gets the fixed low value -308.
    EXPECT_EQ(correctDigits(100, 101), 3);
    EXPECT_EQ(correctDigits(0, 5), 0);
    EXPECT_EQ(correctDigits(0, 50), -1);
    EXPECT_EQ(correctDigits(0, NAN), -308);
}

}  // namespace
}  // namespace mipsolver
