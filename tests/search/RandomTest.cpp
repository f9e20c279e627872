/*
 * Checks the random draws against values worked out by hand and against the generator state they
 * leave behind. Every draw advances a 32-bit state held by the caller, so the number of steps
 * taken matters as much as the result: one step more or less would change all later draws from the
 * same seed.
 */
#include "search/Random.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// From state 0 the multiplication vanishes and the first result is the increment itself, which
// makes the derived draws easy to compute. The state is set back to 0 before each of them for that
// reason.
TEST(RandomTest, GeneratorStepAndDerivedDraws) {
    uint32_t s = 0;
    EXPECT_EQ(nextRandom(s), 1013904223u);
    EXPECT_EQ(s, 1013904223u);
    // 1013904223 * 1664525 + 1013904223 mod 2^32.
    uint32_t expected = static_cast<uint32_t>(1013904223ull * 1664525ull + 1013904223ull);
    EXPECT_EQ(nextRandom(s), expected);

    s = 0;
    // (10 * 1013904223) >> 32 = 2.
    EXPECT_EQ(randomBelow(s, 10), 2u);
    s = 0;
    EXPECT_FALSE(randomCoin(s));  // 1013904223 < 2^31
    s = 5;
    uint32_t before = s;
    // A choice among one element has a known answer and leaves the state untouched.
    EXPECT_EQ(randomChoice(s, 1), 0u);
    EXPECT_EQ(s, before);
}

// An empty or reversed range returns its lower bound without a draw, so (9, 3) gives 9. Any other
// range tested here, such as 0 to 1, costs exactly one step.
TEST(RandomTest, RandomInRangeBoundsAndDrawCount) {
    uint32_t s = 99;
    EXPECT_EQ(randomInRange(s, 7, 7), 7);
    EXPECT_EQ(randomInRange(s, 9, 3), 9);
    EXPECT_EQ(s, 99u);
    // A width of 2^32 wraps to 0: no draw.
    EXPECT_EQ(randomInRange(s, 0, 4294967295ll), 0);
    EXPECT_EQ(s, 99u);

    uint32_t t = 99;
    uint32_t expectedState = t;
    nextRandom(expectedState);
    int64_t v = randomInRange(t, 0, 1);
    EXPECT_TRUE(v == 0 || v == 1);
    EXPECT_EQ(t, expectedState);

    std::set<int64_t> seen;
    for (int k = 0; k < 2000; ++k) {
        int64_t x = randomInRange(t, -3, 4);
        ASSERT_GE(x, -3);
        ASSERT_LE(x, 4);
        seen.insert(x);
    }
    // The range from -3 to 4 has 8 values; both ends must turn up.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(RandomTest, SampleDrawsDistinctValues) {
    SampleTable table;
    for (uint32_t seed : {1u, 2u, 77u, 4000000000u}) {
        for (uint32_t n : {1u, 2u, 5u, 20u}) {
            for (uint32_t count = 0; count <= n; ++count) {
                uint32_t s = seed;
                // The filler 999 lies outside every n used, so a slot left unwritten fails the
                // range check. The table is shared by all calls, so entries of one sample must not
                // leak into the next.
                std::vector<uint32_t> out(count, 999);
                randomSample(s, n, count, out.data(), table);
                std::set<uint32_t> distinct(out.begin(), out.end());
                ASSERT_EQ(distinct.size(), count) << "n=" << n << " count=" << count;
                for (uint32_t x : out) ASSERT_LT(x, n);
            }
        }
    }
    // n = 1 writes 0 without drawing.
    uint32_t s = 42;
    uint32_t one = 7;
    randomSample(s, 1, 1, &one, table);
    EXPECT_EQ(one, 0u);
    EXPECT_EQ(s, 42u);
}

TEST(RandomTest, SampleIsAShuffleOfTheVirtualArray) {
    // Replay the partial Fisher-Yates on a real array: the table form must
    // give the same draws.
    for (uint32_t seed : {3u, 11u, 123456u}) {
        const uint32_t n = 30;
        const uint32_t count = 12;
        uint32_t s1 = seed;
        uint32_t s2 = seed;
        std::vector<uint32_t> a(n);
        std::iota(a.begin(), a.end(), 0u);
        std::vector<uint32_t> expected;
        uint32_t m = n;
        for (uint32_t i = 0; i < count; ++i) {
            // The drawn element is taken and the last one fills its place: a draw of 4 from 30
            // yields 4 and puts 29 there. A single remaining element would need no draw.
            uint32_t d = m > 1 ? randomBelow(s1, m) : 0;
            --m;
            expected.push_back(a[d]);
            a[d] = a[m];
        }
        std::vector<uint32_t> out(count);
        randomSample(s2, n, count, out.data());
        EXPECT_EQ(out, expected);
        EXPECT_EQ(s1, s2);
    }
}

TEST(RandomTest, SampleOfEverythingIsAPermutationAndReproducible) {
    uint32_t s1 = 5;
    uint32_t s2 = 5;
    std::vector<uint32_t> a(16);
    std::vector<uint32_t> b(16);
    randomSample(s1, 16, 16, a.data());
    randomSample(s2, 16, 16, b.data());
    EXPECT_EQ(a, b);
    std::sort(a.begin(), a.end());
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(a[k], k);
}

TEST(RandomTest, GaussianIsFiniteAndRoughlyStandard) {
    uint32_t s = 2024;
    double sum = 0.0;
    double sumSq = 0.0;
    const int count = 20000;
    for (int k = 0; k < count; ++k) {
        float g = randomGaussian(s);
        // The seed is fixed, so the statistics below come out the same on every run.
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sumSq += static_cast<double>(g) * g;
    }
    double mean = sum / count;
    double variance = sumSq / count - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.05);
    EXPECT_NEAR(variance, 1.0, 0.05);
    // Two draws per attempt.
    uint32_t a = 9;
    uint32_t b = 9;
    randomGaussian(a);
    nextRandom(b);
    nextRandom(b);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tarvek
