// Arithmetic of the targeting rules on the extended integer domain: the
// reserved codes, rounding of quotients of either sign, and saturation where
// plain 64-bit arithmetic would overflow.

#include "moves/TargetArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvek {
namespace {

constexpr int64_t U = kIntUndefined;
constexpr int64_t NI = kIntMinusInfinity;
constexpr int64_t PI = kIntPlusInfinity;
constexpr int64_t kMax = kIntPlusInfinity - 1;  // the largest finite value

TEST(TargetArithmeticTest, QuotientsRoundDownOrUp) {
    struct Case {
        int64_t a, b, floor, ceil;
    };
    const std::vector<Case> cases = {
        {15, 2, 7, 8},       {-11, 2, -6, -5},  {11, -2, -6, -5},  {-11, -2, 5, 6},
        {16, 2, 8, 8},       {0, -3, 0, 0},     {PI, 2, PI, PI},   {PI, -2, NI, NI},
        {NI, 3, NI, NI},     {7, PI, 0, 0},     {PI, PI, U, U},    {U, 2, U, U},
        {5, U, U, U},        {5, 0, U, U},
        // The smallest finite value over -1: the largest one, no overflow.
        {NI + 1, -1, kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        EXPECT_EQ(target::divFloor(c.a, c.b), c.floor);
        EXPECT_EQ(target::divCeil(c.a, c.b), c.ceil);
    }
}

TEST(TargetArithmeticTest, SumsDifferencesAndProductsSaturate) {
    EXPECT_EQ(target::add(kMax, 1), PI);
    EXPECT_EQ(target::add(NI + 1, -1), NI);
    EXPECT_EQ(target::add(PI, NI), U);
    EXPECT_EQ(target::add(PI, -5), PI);
    EXPECT_EQ(target::add(U, 0), U);
    EXPECT_EQ(target::sub(NI + 1, kMax), NI);
    EXPECT_EQ(target::sub(PI, PI), U);
    EXPECT_EQ(target::sub(3, NI), PI);
    EXPECT_EQ(target::mul(3000000000000000000, 4), PI);
    EXPECT_EQ(target::mul(-3000000000000000000, 4), NI);
    EXPECT_EQ(target::mul(0, PI), 0);
    EXPECT_EQ(target::mul(-2, PI), NI);
    EXPECT_EQ(target::negate(PI), NI);
    EXPECT_EQ(target::negate(U), U);
    // a - f b is exact when only the product leaves the range.
    EXPECT_EQ(target::subProduct(-4000000000000000000, 3, -4000000000000000000), 8000000000000000000);
    EXPECT_EQ(target::subProduct(5, 2, PI), NI);
    EXPECT_EQ(target::next(kMax), PI);
    EXPECT_EQ(target::next(PI), PI);
    EXPECT_EQ(target::previous(U), U);
    EXPECT_EQ(target::fromDouble(-2.7), -2);
    EXPECT_EQ(target::fromDouble(1e300), PI);
    EXPECT_EQ(target::fromDouble(std::nan("")), U);
}

}  // namespace
}  // namespace tarvek
