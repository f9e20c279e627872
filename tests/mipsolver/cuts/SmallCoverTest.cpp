/*
 * Checks the search for small covers, sets of items whose total weight exceeds the capacity.
 * FindSmallCover is run on a table of hand-made cases and on random sorted weights, where it
 * returns one cover of two to five items. FindCoverOfThree is called directly to see how it counts
 * work and how it collects several triples in one array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cuts/SmallCover.h"

namespace mipsolver {
namespace {

struct SmallCoverCase {
    const char* name;
    std::vector<double> weights;
    double capacity;
    std::vector<double> values;  // empty: none
    int64_t workLimit;
    // Doubles as the expected return value: a size above 0 means the call must report a cover.
    int32_t size;                 // 0: none
    std::vector<int32_t> cover;   // indices
};

TEST(SmallCoverTest, FindsTheBestCoverOfTheSmallestSize) {
    // Covering is strict: with capacity 8, 5 + 4 = 9 covers and 5 + 3 = 8 does not. With values,
    // the pair must also break x0 + x1 <= 1: 1 + 1 does, 0.5 + 0.4 does not.
    const std::vector<SmallCoverCase> cases = {
        {"pair without values", {5, 4, 3}, 8, {}, 1000, 2, {0, 1}},
        {"triple when no pair covers", {3, 3, 3}, 8, {}, 1000, 3, {0, 1, 2}},
        {"pair chosen by the LP point", {5, 4, 3}, 8, {1, 1, 0.2}, 1000, 2, {0, 1}},
        {"pair not violated at the point", {5, 4, 3}, 8, {0.5, 0.4, 0.2}, 1000, 0, {}},
        {"no work allowed", {5, 4, 3}, 8, {}, 0, 0, {}},
        {"four items", {3, 3, 3, 3, 1}, 11, {}, 1000, 4, {0, 1, 2, 3}},
        {"five items", {2, 2, 2, 2, 2}, 9.5, {}, 1000, 5, {0, 1, 2, 3, 4}},
        {"six needed: none", {2, 2, 2, 2, 2, 2}, 11, {}, 1000, 0, {}},
    };
    for (const SmallCoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.weights.size());
        std::vector<int32_t> indices(n);
        for (int32_t i = 0; i < n; ++i) indices[i] = i;
        // Starting from -1 shows that the call itself writes 0 when it finds nothing.
        int32_t size = -1;
        int32_t out[5] = {-1, -1, -1, -1, -1};
        double outWeights[5] = {};
        const bool found = FindSmallCover(n, indices.data(), c.weights.data(), c.capacity,
                                          c.values.empty() ? nullptr : c.values.data(), size, out, outWeights,
                                          c.workLimit, true);
        EXPECT_EQ(found, c.size > 0);
        EXPECT_EQ(size, c.size);
        if (c.size > 0) {
            std::vector<int32_t> got(out, out + size);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.cover);
        }
    }
}

TEST(SmallCoverTest, WorkLimitOfOneStopsAfterTheFirstSet) {
    const double weights[] = {3, 3, 3, 3};
    const int32_t indices[] = {0, 1, 2, 3};
    int64_t work = 0;
    int32_t found = 0;
    int32_t out[6];
    // The first triple covers: one set examined and recorded.
    EXPECT_TRUE(FindCoverOfThree(4, indices, weights, 8, nullptr, found, 2, out, nullptr, work, 1, true));
    // All four triples weigh 9 and out has room for two, so a count of one comes from the work
    // limit.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(work, 2);
}

TEST(SmallCoverTest, CollectModeRecordsMinimalCoversInOrder) {
    const double weights[] = {5, 4, 3, 2};
    // Indices that differ from the positions show that out receives the caller's indices.
    const int32_t indices[] = {10, 11, 12, 13};
    int64_t work = 0;
    int32_t found = 0;
    int32_t out[9];
    double outWeights[9];
    ASSERT_TRUE(FindCoverOfThree(4, indices, weights, 8, nullptr, found, 3, out, outWeights, work, 100, true));
    // {5,4} covers already, so no triple starting with it; {5,3,2} covers.
    ASSERT_EQ(found, 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{10, 12, 13}));
    EXPECT_EQ(std::vector<int32_t>(out + 3, out + 6), (std::vector<int32_t>{11, 12, 13}));
}

// Every recorded set of sorted random weights covers and is minimal.
TEST(SmallCoverTest, RandomCoversAreMinimal) {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t n = 3 + static_cast<int32_t>(gen() % 8);
        std::vector<double> w(n);
        for (double& x : w) x = 1 + gen() % 20;
        std::sort(w.begin(), w.end(), std::greater<double>());
        double total = 0;
        for (double x : w) total += x;
        const double capacity = std::floor(total * (0.2 + 0.5 * (gen() % 100) / 100.0));
        std::vector<int32_t> indices(n);
        for (int32_t i = 0; i < n; ++i) indices[i] = i;
        int32_t size = 0;
        int32_t out[5];
        double outWeights[5];
        if (!FindSmallCover(n, indices.data(), w.data(), capacity, nullptr, size, out, outWeights, 100000, true))
            continue;
        double sum = 0;
        // Removing the lightest item leaves the heaviest proper subset, so if that one does not
        // cover, no smaller one does.
        double lightest = 1e30;
        for (int32_t k = 0; k < size; ++k) {
            sum += w[out[k]];
            lightest = std::min(lightest, w[out[k]]);
        }
        // Weights and capacity are integers and the capacity stays below 140, so t is under 0.015
        // and cannot decide a comparison by itself.
        const double t = (std::fabs(capacity) + 1) * 1e-4;
        EXPECT_GT(sum, capacity + t);
        EXPECT_LE(sum - lightest, capacity + t);
    }
}

}  // namespace
}  // namespace mipsolver
