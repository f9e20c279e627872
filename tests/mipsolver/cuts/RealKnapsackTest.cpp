#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "KnapsackReference.h"
#include "cuts/RealKnapsack.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

struct RealRun {
    std::vector<int32_t> indices;
    std::vector<double> weights, profits;
    std::vector<int32_t> bestVector;
    double best = -1;
    bool done = false;
    int64_t work = 0;
};

RealRun run(Env& env, std::vector<double> weights, std::vector<double> profits, double capacity,
            int64_t limit = kNoLimit) {
    RealRun r;
    const int32_t n = static_cast<int32_t>(weights.size());
    for (int32_t i = 0; i < n; ++i) r.indices.push_back(i);
    r.weights = std::move(weights);
    r.profits = std::move(profits);
    r.bestVector.assign(n, -1);
    r.done = SolveRealKnapsack(env, n, r.indices.data(), capacity, r.weights.data(), r.profits.data(), r.best,
                               r.bestVector.data(), limit, r.work);
    return r;
}

class RealKnapsackTest : public ::testing::Test {
protected:
    void SetUp() override { env.GetMemory()->Resize(10, 10, 20); }
    Env env{nullptr};
};

// Ratios 1.25, 1.33, 1.5: ranked last to first; the search records 7, then 8.
TEST_F(RealKnapsackTest, RanksAndSolvesTheWorkedExample) {
    const RealRun r = run(env, {4, 3, 2}, {5, 4, 3}, 6);
    EXPECT_TRUE(r.done);
    EXPECT_DOUBLE_EQ(r.best, 8);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(r.weights, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(r.profits, (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(r.bestVector, (std::vector<int32_t>{1, 0, 1}));
}

TEST_F(RealKnapsackTest, RankedItemsKeepTheirOrder) {
    const RealRun r = run(env, {2, 3, 4}, {3, 4, 5}, 6);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(r.best, 8);
    EXPECT_EQ(r.bestVector, (std::vector<int32_t>{1, 0, 1}));
    // Ranking costs four passes over the items when it happens, one otherwise.
    const RealRun unranked = run(env, {4, 3, 2}, {5, 4, 3}, 6);
    EXPECT_EQ(unranked.work - r.work, 9);
}

TEST_F(RealKnapsackTest, Tolerances) {
    // An item that overfills the residual capacity by less than 1e-8 fits.
    EXPECT_DOUBLE_EQ(run(env, {1 + 5e-9}, {2}, 1).best, 2);
    EXPECT_DOUBLE_EQ(run(env, {1 + 5e-8}, {2}, 1).best, 0);
    // A leaf better by only 5e-11 does not replace the first one found.
    const RealRun r = run(env, {1, 1.05, 0.5}, {1, 1 + 5e-11, 0.4}, 1.06);
    EXPECT_DOUBLE_EQ(r.best, 1);
    EXPECT_EQ(r.bestVector, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(RealKnapsackTest, EdgeCapacities) {
    // A negative capacity admits nothing and ends at once.
    RealRun r = run(env, {1, 2}, {1, 2}, -0.5);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.bestVector, (std::vector<int32_t>{0, 0}));
    // A capacity beyond every weight takes everything, an infinite one too.
    r = run(env, {1, 2}, {1, 2}, HUGE_VAL);
    EXPECT_TRUE(r.done);
    EXPECT_DOUBLE_EQ(r.best, 3);
    EXPECT_EQ(r.bestVector, (std::vector<int32_t>{1, 1}));
    r = run(env, {}, {}, 3);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.best, 0);
}

TEST_F(RealKnapsackTest, TheWorkLimitEndsTheSearch) {
    const RealRun full = run(env, {4, 3, 2}, {5, 4, 3}, 6);
    ASSERT_TRUE(full.done);
    EXPECT_TRUE(run(env, {4, 3, 2}, {5, 4, 3}, 6, full.work + 1).done);
    EXPECT_FALSE(run(env, {4, 3, 2}, {5, 4, 3}, 6, full.work).done);
}

// More items than the work arrays of the pools hold: the routine takes arrays
// of its own and leaves the pools as it found them.
TEST_F(RealKnapsackTest, ProblemsLongerThanThePools) {
    std::mt19937_64 rng(5);
    std::vector<double> weights, profits;
    std::vector<int64_t> iw, ip;
    for (int i = 0; i < 60; ++i) {
        iw.push_back(1 + static_cast<int64_t>(rng() % 50));
        ip.push_back(1 + static_cast<int64_t>(rng() % 50));
        weights.push_back(static_cast<double>(iw.back()));
        profits.push_back(static_cast<double>(ip.back()));
    }
    const RealRun r = run(env, weights, profits, 400);
    EXPECT_TRUE(r.done);
    EXPECT_DOUBLE_EQ(r.best, static_cast<double>(test::dpKnapsack(ip, iw, 400)));
    for (int32_t c = 0; c < 3; ++c) EXPECT_FALSE(env.GetMemory()->CheckInUse(c, false));
}

// Seeded random real data against enumeration: the best profit lies between
// the optimum at the exact capacity and the optimum at the search's slack.
TEST_F(RealKnapsackTest, MatchesEnumeration) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> value(0.01, 10.0);
    for (int round = 0; round < 200; ++round) {
        const int n = static_cast<int>(rng() % 17);
        std::vector<double> weights(n), profits(n);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            weights[i] = value(rng);
            profits[i] = round % 2 ? weights[i] + value(rng) / 10 : value(rng);
            total += weights[i];
        }
        const double capacity = total * (0.1 + 0.8 * (rng() % 1000) / 1000.0);
        const RealRun r = run(env, weights, profits, capacity);
        ASSERT_TRUE(r.done);
        const double exact = test::enumerateKnapsack(profits, {weights}, {capacity}, 0).best;
        const double slack = test::enumerateKnapsack(profits, {weights}, {capacity}, 1e-7).best;
        EXPECT_GE(r.best, exact - 1e-7) << "round " << round;
        EXPECT_LE(r.best, slack + 1e-9) << "round " << round;
        double w = 0, p = 0;
        for (int k = 0; k < n; ++k) {
            w += r.bestVector[k] * r.weights[k];
            p += r.bestVector[k] * r.profits[k];
        }
        EXPECT_LE(w, capacity + 1e-7);
        EXPECT_NEAR(p, r.best, 1e-9);
    }
}

}  // namespace
}  // namespace mipsolver
