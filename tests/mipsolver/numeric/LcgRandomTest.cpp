/*
 * Pins the linear congruential generator to known draws and checks its extreme draws, default
 * state and reseeding. For the extremes, a helper inverts the step to find the seed whose next
 * state is the wanted one.
 */
#include <gtest/gtest.h>

#include "numeric/LcgRandom.h"

namespace mipsolver {
namespace {

// The state whose next step yields target: x = (target - c) * a^-1 (mod 2^32).
uint32_t stateBefore(uint32_t target) {
    const uint32_t a = 1664525u;
    uint32_t inverse = a;  // Newton's iteration doubles the correct low bits
    // An odd number is its own inverse in the low 3 bits; these grow to 6, 12, 24 and 48, so five
    // rounds cover all 32.
    for (int k = 0; k < 5; ++k) inverse *= 2u - a * inverse;
    return (target - 1013904223u) * inverse;
}

TEST(LcgRandomTest, TheFirstDrawsOfSeed1234) {
    LcgRandom random(1234);
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.7143076675544995);
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.20701311957417667);
    EXPECT_DOUBLE_EQ(random.NextDouble(), 0.7495418268952247);
}

TEST(LcgRandomTest, TheExtremeDraws) {
    LcgRandom top(stateBefore(4294967295u));
    // Even the all-ones state must draw less than 1.
    EXPECT_EQ(top.NextDouble(), 2147483646.0 / 2147483647.0);
    EXPECT_EQ(top.State(), 4294967295u);
    LcgRandom bottom(stateBefore(0));
    EXPECT_EQ(bottom.NextDouble(), 0.0);
}

TEST(LcgRandomTest, BitsAndSeeds) {
    LcgRandom random;
    EXPECT_EQ(random.State(), 1u);
    const bool bit = random.NextBit();
    EXPECT_EQ(bit, ((1u * 1664525u + 1013904223u) >> 31) != 0);
    random.SetSeed(1234);
    LcgRandom fresh(1234);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(random.NextDouble(), fresh.NextDouble());
}

}  // namespace
}  // namespace mipsolver
