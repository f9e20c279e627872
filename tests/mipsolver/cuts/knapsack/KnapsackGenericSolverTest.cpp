#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>

#include "../KnapsackReference.h"
#include "cuts/knapsack/KnapsackGenericSolver.h"
#include "cuts/knapsack/KnapsackPropagator.h"
#include "cuts/knapsack/KnapsackSolver.h"

namespace operations_research {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

std::vector<bool> selection(const KnapsackSolver& solver, size_t n) {
    std::vector<bool> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = solver.ItemSelected(static_cast<int32_t>(i));
    return s;
}

TEST(KnapsackGenericSolverTest, RatioBound) {
    EXPECT_EQ(RatioBound(3, 5, 2), 7);
    EXPECT_EQ(RatioBound(-7, 1, 2), -3);  // integers truncate toward zero
    EXPECT_EQ(HighestBit(0), 0);
    EXPECT_EQ(HighestBit(1), 0);
    EXPECT_EQ(HighestBit(6), 2);
    EXPECT_EQ(HighestBit(-1), 63);
    // Highest bits adding up to 61 still multiply exactly.
    const int64_t a = (int64_t{1} << 31) - 1, b = (int64_t{1} << 30) + 5;
    EXPECT_EQ(RatioBound(a, b, 7), static_cast<int64_t>(static_cast<__int128>(a) * b / 7));
    // Beyond, the quotient is rounded to nearest in double precision: 2^62 / 3
    // lands on the double nearest to 1537228672809129301.33.
    const int64_t big = RatioBound(int64_t{1} << 31, int64_t{1} << 31, 3);
    EXPECT_EQ(big, 1537228672809129216);
    EXPECT_EQ(RatioBound(5, int64_t{1} << 60, 5), int64_t{1} << 60);
    // A quotient beyond the int64 range is held at its end.
    EXPECT_EQ(RatioBound(int64_t{1} << 62, int64_t{1} << 62, 1), std::numeric_limits<int64_t>::max());
}

// Capacity 10, items (profit, weight) (10, 5), (6, 4), (5, 3): ranked 0, 2, 1.
TEST(KnapsackGenericSolverTest, CapacityPropagatorBoundsTheWorkedExample) {
    FixingState state{std::vector<bool>(3, false), std::vector<bool>(3, false)};
    KnapsackCapacityPropagator propagator(10, state);
    propagator.Init({10, 6, 5}, {5, 4, 3});
    EXPECT_EQ(propagator.ProfitLowerBound(), kMin);
    propagator.ComputeBounds();
    EXPECT_EQ(propagator.ProfitLowerBound(), 15);
    // The item before the break gives 6 - RatioBound(2, 5, 3) = 3; nothing follows it.
    EXPECT_EQ(propagator.ProfitUpperBound(), 18);
    EXPECT_EQ(propagator.NextItem(), 1);
    // Fix item 2 out: items 0 and 1 fill the row exactly; no break position.
    state.fixed[2] = true;
    EXPECT_TRUE(propagator.Apply(false, {2, false}));
    propagator.ComputeBounds();
    EXPECT_EQ(propagator.ProfitLowerBound(), 16);
    EXPECT_EQ(propagator.ProfitUpperBound(), 16);
    EXPECT_EQ(propagator.NextItem(), 1);
    // Fixing item 0 in consumes its weight; a second in-fixing overfills.
    state.fixed[0] = state.value[0] = true;
    EXPECT_TRUE(propagator.Apply(false, {0, true}));
    EXPECT_EQ(propagator.CurrentProfit(), 10);
    state.fixed[1] = state.value[1] = true;
    EXPECT_TRUE(propagator.Apply(false, {1, true}));
    EXPECT_FALSE(propagator.Apply(false, {0, true}));
}

TEST(KnapsackGenericSolverTest, ItemsThatWeighNothingRankFirstAndNeverBreak) {
    FixingState state{std::vector<bool>(3, false), std::vector<bool>(3, false)};
    KnapsackCapacityPropagator propagator(4, state);
    propagator.Init({10, 1, 2}, {5, 0, 0});
    propagator.ComputeBounds();
    EXPECT_EQ(propagator.ProfitLowerBound(), 3);
    EXPECT_EQ(propagator.NextItem(), 0);
}

TEST(KnapsackGenericSolverTest, NodePathMeetsAtTheDeepestCommonAncestor) {
    const BranchNode root{0, nullptr, {-1, true}, 0, 0, 0};
    const BranchNode a{1, &root, {0, false}, 0, 0, 1};
    const BranchNode b{1, &root, {0, true}, 0, 0, 1};
    const BranchNode a1{2, &a, {1, true}, 0, 0, 2};
    const BranchNode a11{3, &a1, {2, false}, 0, 0, -1};
    const BranchNode a2{2, &a, {1, false}, 0, 0, -1};
    struct Case {
        const BranchNode* from;
        const BranchNode* to;
        const BranchNode* ancestor;
    };
    for (const Case& c : std::vector<Case>{{&a11, &a2, &a},
                                           {&a2, &a11, &a},
                                           {&a11, &b, &root},
                                           {&a1, &a11, &a1},
                                           {&root, &a11, &root},
                                           {&b, &b, &b}}) {
        const NodePath path = MakeNodePath(*c.from, *c.to);
        EXPECT_EQ(path.from, c.from);
        EXPECT_EQ(path.to, c.to);
        EXPECT_EQ(path.ancestor, c.ancestor);
    }
}

TEST(KnapsackGenericSolverTest, SolvesTheWorkedExample) {
    KnapsackGenericSolver solver("");
    solver.Init({10, 6, 5}, {{5, 4, 3}}, {10});
    EXPECT_EQ(solver.Solve(), 16);
    EXPECT_TRUE(solver.ItemSelected(0));
    EXPECT_TRUE(solver.ItemSelected(1));
    EXPECT_FALSE(solver.ItemSelected(2));
    EXPECT_THROW(solver.ItemSelected(3), std::out_of_range);
}

TEST(KnapsackGenericSolverTest, NoItemsSolveToZero) {
    KnapsackGenericSolver solver("");
    solver.Init({}, {{}}, {5});
    EXPECT_EQ(solver.Solve(), 0);
}

TEST(KnapsackGenericSolverTest, WithoutRowsSolveRaisesOutOfRange) {
    KnapsackGenericSolver solver("");
    solver.Init({1, 2}, {}, {});
    EXPECT_THROW(solver.Solve(), std::out_of_range);
}

TEST(KnapsackGenericSolverTest, ProfitBounds) {
    KnapsackGenericSolver solver("");
    solver.Init({10, 6, 5, 4}, {{5, 4, 3, 11}}, {10});
    int64_t lower = 0, upper = 0;
    // Right after Init the master has computed no bound yet.
    solver.GetProfitBounds(0, false, &lower, &upper);
    EXPECT_EQ(lower, kMin);
    EXPECT_EQ(upper, 11);  // items 2 and 1 fill 7 of 10; item 3 (weight 11) adds nothing
    // The lower bound is the one the previous call computed.
    solver.GetProfitBounds(0, true, &lower, &upper);
    EXPECT_EQ(lower, 11);
    EXPECT_EQ(upper, 18);
    // An item heavier than the capacity cannot be in.
    solver.GetProfitBounds(3, true, &lower, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 0);
    // The fixings are undone: the solve sees the whole problem.
    EXPECT_EQ(solver.Solve(), 16);
}

TEST(KnapsackGenericSolverTest, TwoRowsGiveLowerBoundZero) {
    KnapsackGenericSolver solver("");
    solver.Init({10, 6, 5}, {{5, 4, 3}, {1, 9, 1}}, {10, 9});
    int64_t lower = -1, upper = -1;
    solver.GetProfitBounds(1, false, &lower, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(solver.Solve(), 15);
    EXPECT_TRUE(solver.ItemSelected(0));
    EXPECT_FALSE(solver.ItemSelected(1));
    EXPECT_TRUE(solver.ItemSelected(2));
}

// Capacity 10, items (10, 5) and (1, 6): the bounds show that item 0 is in and
// item 1 out, so the facade answers without running the search.
TEST(KnapsackGenericSolverTest, FacadeFixesEveryItemByTheBounds) {
    KnapsackSolver solver("generic");
    solver.Init({10, 1}, {{5, 6}}, {10});
    EXPECT_EQ(solver.Solve(), 10);
    EXPECT_EQ(selection(solver, 2), (std::vector<bool>{true, false}));
    // Nothing was left to the solver: a second solve gives the fixed profit again.
    EXPECT_EQ(solver.Solve(), 10);
}

// Item 0 is forced in by the bounds; items of equal efficiency are not, and
// go to the solver as a reduced problem whose answer maps back. A second
// Solve returns only the fixed profit.
TEST(KnapsackGenericSolverTest, FacadeSolvesTheReducedProblem) {
    KnapsackSolver solver("");
    solver.Init({100, 3, 4, 5}, {{10, 3, 4, 5}}, {17});
    EXPECT_EQ(solver.Solve(), 107);
    EXPECT_EQ(selection(solver, 4), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(solver.Solve(), 100);
}

// Seeded random problems of one to three rows of non-negative integers: the
// generic solver, alone and behind the facade, equals the enumeration.
class GenericRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(GenericRandomTest, MatchesEnumeration) {
    std::mt19937_64 rng(GetParam());
    for (int round = 0; round < 60; ++round) {
        const int n = static_cast<int>(rng() % 15);
        const int rows = 1 + static_cast<int>(rng() % 3);
        KnapsackProfits profits;
        KnapsackWeights weights(rows);
        KnapsackCapacities capacities;
        const int64_t range = round % 2 ? 8 : 100;
        for (int i = 0; i < n; ++i) profits.push_back(static_cast<int64_t>(rng() % range));
        for (int r = 0; r < rows; ++r) {
            int64_t total = 0;
            for (int i = 0; i < n; ++i) {
                weights[r].push_back(static_cast<int64_t>(rng() % range));
                total += weights[r].back();
            }
            capacities.push_back(static_cast<int64_t>(rng() % (total / 2 + 2)));
        }
        const int64_t expected = mipsolver::test::enumerateKnapsack(profits, weights, capacities).best;
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " rows " << rows);
        KnapsackGenericSolver direct("");
        direct.Init(profits, weights, capacities);
        EXPECT_EQ(direct.Solve(), expected);
        KnapsackSolver facade("");
        facade.Init(profits, weights, capacities);
        EXPECT_EQ(facade.Solve(), expected);
        const std::vector<bool> s = selection(facade, n);
        int64_t profit = 0;
        for (int i = 0; i < n; ++i) profit += s[i] ? profits[i] : 0;
        EXPECT_EQ(profit, expected);
        for (int r = 0; r < rows; ++r) {
            int64_t activity = 0;
            for (int i = 0; i < n; ++i) activity += s[i] ? weights[r][i] : 0;
            EXPECT_LE(activity, capacities[r]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GenericRandomTest, ::testing::Values(11, 12, 13, 14));

}  // namespace
}  // namespace operations_research
