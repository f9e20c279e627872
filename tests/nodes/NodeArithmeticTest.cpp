/*
 * Checks the scalar arithmetic that nodes rely on. The compensated functions return the rounded
 * double result and write the rounding error through e, while the extended integer functions carry
 * undefined and infinite codes through sums and products. Table rows hold two operands and the
 * expected result.
 */
#include "nodes/NodeArithmetic.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

constexpr int64_t U = kIntUndefined;
constexpr int64_t PI = kIntPlusInfinity;
constexpr int64_t MI = kIntMinusInfinity;

TEST(NodeArithmeticTest, CompensatedAdditions) {
    double e = -1.0;
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16, and the lost
    // 1.0 lands in e.
    EXPECT_EQ(compensatedAdd(1e16, 1.0, e), 1e16);
    EXPECT_EQ(e, 1.0);
    EXPECT_EQ(compensatedAdd(1.5, 2.25, e), 3.75);
    EXPECT_EQ(e, 0.0);
    EXPECT_TRUE(std::isinf(compensatedAdd(1e308, 1e308, e)));
    EXPECT_EQ(e, 0.0);
    EXPECT_EQ(compensatedSub(1e16, -1.0, e), 1e16);
    EXPECT_EQ(e, 1.0);
    EXPECT_TRUE(std::isnan(compensatedSub(std::nan(""), 1.0, e)));
    EXPECT_EQ(e, 0.0);

    // Branch 3 (no operand above c in both places): 1 + (2 - 3).
    EXPECT_EQ(compensatedAddSub(1.0, 2.0, 3.0, e), 0.0);
    EXPECT_EQ(e, 0.0);
    // Branch 1: (1e16 + 1e16) - 1 rounds, and the error reports it.
    double r = compensatedAddSub(1e16, 1e16, 1.0, e);
    EXPECT_EQ(r, 2e16);
    // The exact result is 2e16 - 1, below the rounded one, so the error is given as a positive
    // size and not as a signed correction.
    EXPECT_EQ(e, 1.0);
    // Branch 2: (1e16 - 3) + 1 keeps c on the large operand: 1e16 - 3 rounds to 1e16 - 4.
    volatile double big = 1e16;
    r = compensatedAddSub(big, 1.0, 3.0, e);
    EXPECT_EQ(r, (big - 3.0) + 1.0);
    EXPECT_GT(e, 0.0);
}

struct IntCase {
    int64_t a;
    int64_t b;
    int64_t expected;
};

TEST(NodeArithmeticTest, ExtendedAdd) {
    const std::vector<IntCase> cases = {
        {U, 5, U},  {5, U, U},  {PI, MI, U}, {MI, PI, U}, {PI, 5, PI},
        {5, PI, PI}, {MI, -7, MI}, {-7, MI, MI}, {PI, PI, PI}, {3, 4, 7},
    };
    for (const IntCase& c : cases) EXPECT_EQ(extendedAdd(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(NodeArithmeticTest, ExtendedMul) {
    const int64_t p30 = int64_t{1} << 30;
    const int64_t p31 = int64_t{1} << 31;
    const int64_t p62 = int64_t{1} << 62;
    // Products saturate once their size reaches 2^62: 2^30 * 2^31 = 2^61 is kept, while 2^31 *
    // 2^31 becomes plus infinity. Undefined wins even over zero.
    const std::vector<IntCase> cases = {
        {-3, PI, MI},
        {p30, p31, int64_t{1} << 61},
        {p31, p31, PI},
        {-p31, p31, MI},
        {-p31, -p31, PI},
        {1, p62, PI},
        {U, 0, U},
        {0, U, U},
        {6, -7, -42},
        {MI, MI, PI},
        // A zero operand gives 0 even against a huge or infinite operand.
        {0, p62, 0},
        {0, PI, 0},
        {MI, 0, 0},
    };
    for (const IntCase& c : cases) EXPECT_EQ(extendedMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(NodeArithmeticTest, CountLeadingZeros) {
    EXPECT_EQ(countLeadingZeros64(0), 64u);
    EXPECT_EQ(countLeadingZeros64(1), 63u);
    EXPECT_EQ(countLeadingZeros64(~uint64_t{0}), 0u);
    // With bit 40 the highest one set, 63 - 40 = 23 zeros remain above it.
    EXPECT_EQ(countLeadingZeros64(uint64_t{1} << 40), 23u);
}

}  // namespace
}  // namespace tarvek
