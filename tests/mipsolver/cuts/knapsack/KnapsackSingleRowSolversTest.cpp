/*
 * Checks single-row knapsack solvers on fixed examples and on seeded random problems, mostly
 * through the KnapsackSolver facade. A problem passes through Init, then Solve for the best
 * profit, then one ItemSelected query per item to read the answer back. Fixed examples pin the
 * exact selection. Random rounds compare the profit with an independent reference and then
 * recompute it from the selection, since several selections can be equally good.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "../KnapsackReference.h"
#include "cuts/knapsack/Knapsack64ItemsSolver.h"
#include "cuts/knapsack/KnapsackBruteForceSolver.h"
#include "cuts/knapsack/KnapsackDynamicProgrammingSolver.h"
#include "cuts/knapsack/KnapsackSolver.h"

namespace operations_research {
namespace {

using mipsolver::test::dpKnapsack;
using mipsolver::test::enumerateKnapsack;

// Holds one profit per item, one weight list per row and one capacity per row, so weights and
// capacities must have equal length.
struct Problem {
    KnapsackProfits profits;
    KnapsackWeights weights;
    KnapsackCapacities capacities;
};

Problem oneRow(std::vector<int64_t> profits, std::vector<int64_t> weights, int64_t capacity) {
    // The inner braces turn the flat weight list and the single capacity into the one-row form
    // that Init takes.
    return {std::move(profits), {std::move(weights)}, {capacity}};
}

// Call it after Solve, with n equal to the number of items given to Init. This overload serves
// solvers used directly, the next one the facade.
std::vector<bool> selection(const BaseKnapsackSolver& solver, size_t n) {
    std::vector<bool> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = solver.ItemSelected(static_cast<int32_t>(i));
    return s;
}

std::vector<bool> selection(const KnapsackSolver& solver, size_t n) {
    std::vector<bool> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = solver.ItemSelected(static_cast<int32_t>(i));
    return s;
}

// The profit of a selection, or -1 when it overfills a row.
int64_t profitOf(const Problem& p, const std::vector<bool>& s) {
    for (size_t r = 0; r < p.weights.size(); ++r) {
        int64_t a = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i]) a += p.weights[r][i];
        // With non-negative profits, -1 cannot equal an expected value, so one comparison checks
        // both feasibility and profit. The table of worked examples contains a real profit of -1
        // and therefore compares selections instead.
        if (a > p.capacities[r]) return -1;
    }
    int64_t profit = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i]) profit += p.profits[i];
    return profit;
}

// The length of selected also tells how many items are read back, so it must match the problem's
// item count.
struct SolverCase {
    const char* name;
    int32_t kind;
    Problem problem;
    int64_t best;
    std::vector<bool> selected;
};

// The worked examples of the single-row solvers.
TEST(KnapsackSingleRowSolversTest, WorkedExamples) {
    // In the negative case the subset sums are 0, -1, 5 and 4; read as unsigned, -1 is the largest
    // 64-bit value and wins. In the dynamic programming case items 0 and 1 weigh 2 + 3 = 5 and
    // earn 3 + 4 = 7. In the last case items 0 and 1 weigh 0 + 10 and earn 10, while items 1 and 2
    // together would weigh 13, over the capacity of 11.
    const std::vector<SolverCase> cases = {
        // Two subsets reach 11; the one with the smaller mask (items 0 and 1) is found first.
        {"brute force tie", KnapsackSolver::BruteForce, oneRow({6, 5, 5}, {5, 5, 4}, 10), 11, {true, true, false}},
        {"brute force no items", KnapsackSolver::BruteForce, oneRow({}, {}, 5), 0, {}},
        // Sums are compared as unsigned: a negative profit sum beats every positive one.
        {"brute force negative profit", KnapsackSolver::BruteForce, oneRow({-1, 5}, {1, 1}, 2), -1, {true, false}},
        {"dynamic programming", KnapsackSolver::DynamicProgramming, oneRow({3, 4, 5}, {2, 3, 4}, 5), 7,
         {true, true, false}},
        {"dynamic programming capacity 0", KnapsackSolver::DynamicProgramming, oneRow({3, 4}, {2, 3}, 0), 0,
         {false, false}},
        {"64 items, a free item ranks first", KnapsackSolver::Items64, oneRow({1, 9, 4}, {0, 10, 3}, 11), 10,
         {true, true, false}},
    };
    for (const SolverCase& c : cases) {
        SCOPED_TRACE(c.name);
        KnapsackSolver solver(c.kind, "test");
        solver.Init(c.problem.profits, c.problem.weights, c.problem.capacities);
        EXPECT_EQ(solver.Solve(), c.best);
        EXPECT_EQ(selection(solver, c.selected.size()), c.selected);
    }
}

TEST(KnapsackSingleRowSolversTest, SixtyFourItemsHeavierThanTheCapacitySelectNothing) {
    std::vector<int64_t> profits(64), weights(64);
    for (int i = 0; i < 64; ++i) {
        profits[i] = 10 + i;
        // Weights run from 20 to 26, so even the lightest item exceeds the capacity of 19.
        weights[i] = 20 + i % 7;
    }
    Knapsack64ItemsSolver solver("");
    solver.Init(profits, {weights}, {19});
    EXPECT_EQ(solver.Solve(), 0);
    EXPECT_EQ(selection(solver, 64), std::vector<bool>(64, false));
}

TEST(KnapsackSingleRowSolversTest, BruteForceRefusesMoreThanThirtyItems) {
    KnapsackBruteForceSolver solver("");
    const std::vector<int64_t> ones(31, 1);
    // The refusal comes from Init, before any call to Solve.
    EXPECT_THROW(solver.Init(ones, {ones}, {5}), std::out_of_range);
}

TEST(KnapsackSingleRowSolversTest, FacadeKeepsTheNameAndRefusesUnknownKinds) {
    EXPECT_EQ(KnapsackDynamicProgrammingSolver("dp").GetName(), "dp");
    EXPECT_THROW(KnapsackSolver(4, "x"), std::invalid_argument);
    EXPECT_THROW(KnapsackSolver(-1, "x"), std::invalid_argument);
}

// Without real profit bounds the facade fixes nothing and forwards every
// question; a second Solve without Init returns the fixed profit, 0 here.
TEST(KnapsackSingleRowSolversTest, FacadeOverASingleRowSolverForwards) {
    // At capacity 5, item 2 alone earns 9 and beats items 0 and 1, which earn 8. At capacity 7,
    // items 0 and 2 weigh exactly 7 and earn 14.
    const Problem p = oneRow({5, 3, 9}, {3, 2, 4}, 5);
    KnapsackSolver solver(KnapsackSolver::BruteForce, "");
    solver.Init(p.profits, p.weights, p.capacities);
    EXPECT_EQ(solver.Solve(), 9);
    EXPECT_EQ(selection(solver, 3), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(solver.Solve(), 0);
    // A new Init makes it solvable again.
    solver.Init(p.profits, p.weights, {7});
    EXPECT_EQ(solver.Solve(), 14);
}

// Seeded random non-negative single rows: every single-row solver equals the
// exhaustive enumeration (brute force up to 20 items, the 64-item search and
// dynamic programming against the plain programme up to 64).
class SingleRowRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(SingleRowRandomTest, SolversMatchTheReferences) {
    // All problems of a seed come from one generator, so adding or removing a draw changes every
    // later problem.
    std::mt19937_64 rng(GetParam());
    for (int round = 0; round < 40; ++round) {
        const int n = static_cast<int>(rng() % 21);
        const int64_t range = round % 2 ? 10 : 1000;
        Problem p;
        p.weights.resize(1);
        int64_t total = 0;
        for (int i = 0; i < n; ++i) {
            const int64_t w = static_cast<int64_t>(rng() % range);
            // Every third round the profits follow the weights closely (correlated).
            const int64_t profit = round % 3 == 0 ? w + static_cast<int64_t>(rng() % 5) : static_cast<int64_t>(rng() % range);
            p.profits.push_back(profit);
            p.weights[0].push_back(w);
            total += w;
        }
        // The capacity lies between 0 and the total weight, both included, so a row may admit only
        // weightless items or all of them.
        p.capacities = {total == 0 ? 0 : static_cast<int64_t>(rng() % (total + 1))};
        const int64_t expected = enumerateKnapsack(p.profits, p.weights, p.capacities).best;
        for (int32_t kind : {KnapsackSolver::DynamicProgramming, KnapsackSolver::BruteForce, KnapsackSolver::Items64}) {
            // Every further item doubles the subsets; 15 items already give 32768.
            if (kind == KnapsackSolver::BruteForce && n > 15) continue;
            if (kind == KnapsackSolver::Items64 && n == 0) continue;
            SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind << " n " << n);
            KnapsackSolver solver(kind, "");
            solver.Init(p.profits, p.weights, p.capacities);
            EXPECT_EQ(solver.Solve(), expected);
            // An optimal profit alone is not enough: the reported items must fit and add up to it.
            EXPECT_EQ(profitOf(p, selection(solver, n)), expected);
        }
    }
    // The 64-item search and dynamic programming beyond enumeration.
    for (int round = 0; round < 20; ++round) {
        // Gives 16 to 64 items, the upper end being the most the 64-item solver is given here.
        const int n = 16 + static_cast<int>(rng() % 49);
        Problem p;
        p.weights.resize(1);
        int64_t total = 0;
        for (int i = 0; i < n; ++i) {
            const int64_t w = 1 + static_cast<int64_t>(rng() % 100);
            p.weights[0].push_back(w);
            // In odd rounds the profit is the weight plus 10, so efficiencies lie close together
            // for heavy items: 110/100 against 109/99.
            p.profits.push_back(round % 2 ? w + 10 : 1 + static_cast<int64_t>(rng() % 100));
            total += w;
        }
        // Half the total weight rules out taking everything, so the solvers have to choose.
        p.capacities = {total / 2};
        const int64_t expected = dpKnapsack(p.profits, p.weights[0], p.capacities[0]);
        for (int32_t kind : {KnapsackSolver::DynamicProgramming, KnapsackSolver::Items64}) {
            SCOPED_TRACE(testing::Message() << "large round " << round << " kind " << kind);
            KnapsackSolver solver(kind, "");
            solver.Init(p.profits, p.weights, p.capacities);
            EXPECT_EQ(solver.Solve(), expected);
            EXPECT_EQ(profitOf(p, selection(solver, n)), expected);
        }
    }
}

// Each seed runs 40 small and 20 large rounds, 240 problems in all.
INSTANTIATE_TEST_SUITE_P(Seeds, SingleRowRandomTest, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace operations_research
