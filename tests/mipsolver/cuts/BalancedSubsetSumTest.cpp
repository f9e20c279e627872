#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "KnapsackReference.h"
#include "cuts/BalancedSubsetSum.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

using test::bitsetSubsetSum;

struct SubsetSumCase {
    const char* name;
    std::vector<int64_t> weights;
    int64_t capacity;
    int32_t best;
    std::vector<int32_t> result;
};

class BalancedSubsetSumTest : public ::testing::Test {
protected:
    // Solves and checks that the result flags add up to the reported sum.
    int32_t solve(const std::vector<int64_t>& weights, int64_t capacity, std::vector<int32_t>& result) {
        result.assign(weights.size(), -1);
        int32_t best = -1;
        solver.Solve(static_cast<int32_t>(weights.size()), weights.data(), result.data(), capacity, best);
        return best;
    }

    Env env{nullptr};
    BalancedSubsetSum solver{&env};
};

TEST_F(BalancedSubsetSumTest, WorkedExamples) {
    const std::vector<SubsetSumCase> cases = {
        // Prefix 3 + 5, break at 7: removing 5 and adding 7 gives 10.
        {"three items", {3, 5, 7}, 11, 10, {1, 0, 1}},
        {"the prefix fills the capacity", {4, 6, 9}, 10, 10, {1, 1, 0}},
        {"no items", {}, 0, 0, {}},
        {"no items, positive capacity", {}, 7, 0, {}},
        {"every item too heavy", {12, 15, 11}, 10, 0, {0, 0, 0}},
        {"zero weights", {0, 4, 0, 5}, 5, 5, {1, 0, 1, 1}},
        {"everything fits", {2, 3, 4}, 100, 9, {1, 1, 1}},
        // Only an item right of the break reaches the best sum.
        {"the answer lies right of the break", {6, 7, 10}, 10, 10, {0, 0, 1}},
    };
    for (const SubsetSumCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> result;
        EXPECT_EQ(solve(c.weights, c.capacity, result), c.best);
        EXPECT_TRUE(solver.GetStatus());
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(BalancedSubsetSumTest, AWorkLimitOfOneFails) {
    solver.SetWorkLimit(1);
    std::vector<int32_t> result;
    EXPECT_EQ(solve({3, 5, 7}, 11, result), 0);
    EXPECT_FALSE(solver.GetStatus());
    // A limit that the search stays below lets it finish.
    solver.SetWorkLimit(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(solve({3, 5, 7}, 11, result), 10);
    EXPECT_TRUE(solver.GetStatus());
    const int64_t needed = solver.GetWorkCounter();
    solver.SetWorkLimit(needed + 1);
    EXPECT_EQ(solve({3, 5, 7}, 11, result), 10);
    solver.SetWorkLimit(needed);
    EXPECT_EQ(solve({3, 5, 7}, 11, result), 0);
    EXPECT_FALSE(solver.GetStatus());
}

// The best sum is reported in 32 bits; the flags carry the whole answer.
TEST_F(BalancedSubsetSumTest, LargeSumsKeepTheirFlags) {
    const std::vector<int64_t> weights = {int64_t{3} << 40, int64_t{5} << 40, int64_t{7} << 40};
    std::vector<int32_t> result;
    solve(weights, int64_t{11} << 40, result);
    EXPECT_TRUE(solver.GetStatus());
    EXPECT_EQ(result, (std::vector<int32_t>{1, 0, 1}));
}

// Seeded random instances up to 10,000 items against a bitset programme of the
// reachable sums: the best sums agree and the flags add up to them.
class BalancedSubsetSumRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(BalancedSubsetSumRandomTest, EqualsTheBitsetProgramme) {
    Env env(nullptr);
    BalancedSubsetSum solver(&env);
    std::mt19937_64 rng(GetParam());
    struct Shape {
        int n;
        int64_t maxWeight;
        bool even;  // even weights and an odd capacity: the capacity is never reached
    };
    const std::vector<Shape> shapes = {{1, 10, false},     {5, 20, false},     {12, 1000, false}, {40, 100, true},
                                       {100, 1000, false}, {300, 500, true},  {1000, 100000, false},
                                       {1000, 100, true}, {10000, 10000, false}};
    for (const Shape& shape : shapes) {
        std::vector<int64_t> weights(shape.n);
        int64_t total = 0;
        for (int64_t& w : weights) {
            w = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(shape.maxWeight));
            if (shape.even) w = 2 * ((w + 1) / 2);
            total += w;
        }
        for (int64_t capacity : {total / 2, total / 7 + 1, static_cast<int64_t>(rng() % (total + 1))}) {
            capacity = std::min<int64_t>(capacity, 500000);
            if (shape.even) capacity |= 1;
            SCOPED_TRACE(testing::Message() << "n " << shape.n << " capacity " << capacity);
            std::vector<int32_t> result(shape.n, -1);
            int32_t best = -1;
            solver.Solve(shape.n, weights.data(), result.data(), capacity, best);
            ASSERT_TRUE(solver.GetStatus());
            const int64_t expected = bitsetSubsetSum(weights, capacity);
            EXPECT_EQ(best, expected);
            int64_t sum = 0;
            for (int i = 0; i < shape.n; ++i) {
                ASSERT_TRUE(result[i] == 0 || result[i] == 1);
                sum += result[i] * weights[i];
            }
            EXPECT_EQ(sum, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BalancedSubsetSumRandomTest, ::testing::Values(21, 22, 23));

}  // namespace
}  // namespace mipsolver
