#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "AllocationFailure.h"
#include "KnapsackReference.h"
#include "cuts/KnapsackHelp.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"

namespace mipsolver {
namespace {

// A problem in the helper's terms: profits, rows of weights, capacities, and
// optionally item types (binary when empty).
struct HelpProblem {
    std::vector<double> profits;
    std::vector<std::vector<double>> rows;
    std::vector<double> capacities;
    std::vector<uint8_t> types{};
};

struct HelpResult {
    bool solved = false;
    double objective = 0;
    std::vector<double> solution;
};

// Loads the problem into the helper.
void load(KnapsackHelp& help, const HelpProblem& p) {
    const int32_t n = static_cast<int32_t>(p.profits.size());
    const int32_t rows = static_cast<int32_t>(p.rows.size());
    help.Resize(rows, n);
    help.SetProfits(p.profits.data());
    for (int32_t r = 0; r < rows; ++r) {
        help.SetRowWeights(r, p.rows[r].data());
        help.SetCapacity(r, p.capacities[r]);
    }
    // Resize keeps the entries of earlier problems: every item is set.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t type = p.types.empty() ? uint8_t{VnlVarTypeBin} : p.types[i];
        help.SetItem(i, type, VnlBndRa, 0, type == VnlVarTypeBin ? 1 : 5);
    }
}

// Loads the problem into the helper and solves it.
HelpResult solveWith(KnapsackHelp& help, const HelpProblem& p) {
    load(help, p);
    const int32_t n = static_cast<int32_t>(p.profits.size());
    HelpResult result;
    result.solved = help.Solve();
    if (result.solved) {
        result.objective = help.GetObjective();
        result.solution.assign(n, -1);
        help.GetSolution(result.solution.data());
    }
    return result;
}

class KnapsackHelpTest : public ::testing::Test {
protected:
    void SetUp() override { env.GetMemory()->Resize(40, 40, 80); }

    HelpResult solve(const HelpProblem& p) { return solveWith(help, p); }

    Env env{nullptr};
    KnapsackHelp help{&env};
};

struct HelpCase {
    const char* name;
    HelpProblem problem;
    bool solved;
    double objective;
    std::vector<double> solution;
};

void expectCase(const HelpCase& c, const HelpResult& r) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(r.solved, c.solved);
    if (!c.solved) return;
    EXPECT_NEAR(r.objective, c.objective, 1e-9);
    EXPECT_EQ(r.solution, c.solution);
}

TEST_F(KnapsackHelpTest, WorkedExamples) {
    const std::vector<HelpCase> cases = {
        {"subset sum", {{3, 5, 7}, {{3, 5, 7}}, {11}}, true, 10, {1, 0, 1}},
        {"brute force", {{5, 3, 9}, {{3, 2, 4}}, {5}}, true, 9, {0, 0, 1}},
        // The first item frees capacity at no loss: it is taken, and the second fits.
        {"a negative weight", {{0, 6}, {{-2, 3}}, {1}}, true, 6, {1, 1}},
        // Profits scale by 4; the objective stays in the given units.
        {"fractional profits", {{0.5, 1.25, 0.5}, {{1, 2, 1}}, {2}}, true, 1.25, {0, 1, 0}},
        // floor(4.9999995 + 1e-6) = 5: both items fit.
        {"capacity just below an integer", {{1, 1}, {{2, 3}}, {4.9999995}}, true, 2, {1, 1}},
        {"an integer item", {{1, 1}, {{1, 1}}, {1}, {VnlVarTypeBin, VnlVarTypeInt}}, false, 0, {}},
        {"no items", {{}, {{}}, {0}}, true, 0, {}},
        {"two rows", {{10, 6, 5}, {{5, 4, 3}, {1, 9, 1}}, {10, 9}}, true, 15, {1, 0, 1}},
        {"two rows, an integer item", {{10, 6}, {{5, 4}, {1, 9}}, {10, 9}, {VnlVarTypeBin, VnlVarTypeInt}}, false, 0,
         {}},
        {"two decimals", {{1.25, 2.5, 0.75}, {{0.3, 0.45, 0.2}}, {0.5}}, true, 2.5, {0, 1, 0}},
        {"fractional subset sum", {{0.5, 0.25, 0.75}, {{0.5, 0.25, 0.75}}, {1}}, true, 1, {0, 1, 1}},
    };
    for (const HelpCase& c : cases) expectCase(c, solve(c.problem));
}

// The faults the helper must not have.
TEST_F(KnapsackHelpTest, NegativeWeightsAndProfits) {
    const std::vector<HelpCase> cases = {
        // Complementing the first item would give it profit -5; taking it is right.
        {"profit with a negative weight", {{5, 1}, {{-2, 1}}, {0}}, true, 6, {1, 1}},
        // A negative weight at a loss is complemented: out unless it buys room.
        {"a loss that frees capacity", {{-1, 10}, {{-4, 5}}, {1}}, true, 9, {1, 1}},
        {"a loss that frees nothing needed", {{-1, 10}, {{-4, 5}}, {5}}, true, 10, {0, 1}},
        // Costs capacity and loses profit: never chosen.
        {"a pure loss", {{-3, 4}, {{1, 1}}, {2}}, true, 4, {0, 1}},
        // The smallest activity, -1, is above the capacity: no selection fits.
        {"an unreachable capacity", {{-1, 1}, {{-1, 2}}, {-3}}, false, 0, {}},
        {"an unreachable capacity, real data", {{-1, 1}, {{-0.1 * std::sqrt(2.0), 2}}, {-3}}, false, 0, {}},
        {"subset sum with negatives", {{-2, 3, 4}, {{-2, 3, 4}}, {3}}, true, 3, {0, 1, 0}},
        {"two rows with a negative item", {{-1, 5, 4}, {{-2, 3, 3}, {-1, 2, 2}}, {4, 3}}, true, 8, {1, 1, 1}},
        // Weights of both signs in one item: no complementing helps the search.
        {"two rows, an item of mixed signs", {{1, 5}, {{-2, 3}, {1, 2}}, {4, 3}}, false, 0, {}},
        // A capacity that binds nothing, even an infinite one.
        {"an infinite capacity", {{1, 2}, {{3, 4}}, {HUGE_VAL}}, true, 3, {1, 1}},
        {"a capacity beyond 2^62", {{1, 2, 3}, {{3, 4, 5}}, {1e30}}, true, 6, {1, 1, 1}},
        {"a minus infinite capacity", {{1, 2}, {{3, 4}}, {-HUGE_VAL}}, false, 0, {}},
        {"a profit that is not a number", {{NAN, 2}, {{3, 4}}, {5}}, false, 0, {}},
    };
    for (const HelpCase& c : cases) expectCase(c, solve(c.problem));
}

// Weights 1e-9 and 1e10 scale by 1e9 to 1e19, beyond the int64 range: the
// list is not scalable and goes to the real-valued search, without converting
// anything out of range.
TEST_F(KnapsackHelpTest, ScaledValuesBeyondTheIntegerRange) {
    expectCase({"scaled to 1e19", {{1, 2}, {{1e-9, 1e10}}, {5e9}}, true, 1, {1, 0}},
               solve({{1, 2}, {{1e-9, 1e10}}, {5e9}}));
    expectCase({"scaled to 1e19, both fit", {{1, 2}, {{1e-9, 1e10}}, {2e10}}, true, 3, {1, 1}},
               solve({{1, 2}, {{1e-9, 1e10}}, {2e10}}));
    // A subset-sum row that cannot be scaled is not solved.
    EXPECT_FALSE(solve({{1e-9, 1e10}, {{1e-9, 1e10}}, {5e9}}).solved);
    // Each weight 2^61 fits, their sum does not: not scalable either; the
    // real-valued search takes the three most profitable.
    const double big = std::ldexp(1.0, 61);
    HelpProblem p{{}, {{}}, {3 * big}};
    for (int i = 0; i < 20; ++i) {
        p.profits.push_back(i + 1);
        p.rows[0].push_back(big);
    }
    HelpResult r = solve(p);
    ASSERT_TRUE(r.solved);
    EXPECT_EQ(r.objective, 20 + 19 + 18);
    // Profits whose sum leaves the range, with two rows: no solver for it.
    HelpProblem q{{big, big, big}, {{1, 1, 1}, {1, 1, 1}}, {2, 2}};
    EXPECT_FALSE(solve(q).solved);
}

TEST_F(KnapsackHelpTest, ItemsWithoutRowsAreNotSolved) {
    help.Resize(0, 3);
    const double profits[] = {1, 2, 3};
    help.SetProfits(profits);
    EXPECT_FALSE(help.Solve());
    // Neither rows nor items: the empty selection.
    help.Resize(0, 0);
    EXPECT_TRUE(help.Solve());
    EXPECT_EQ(help.GetObjective(), 0);
}

TEST_F(KnapsackHelpTest, TheWorkLimitEndsASubsetSumSearch) {
    KnapsackHelp limited(&env);
    limited.SetWorkLimit(5);
    const HelpProblem p{{3, 5, 7, 9, 11}, {{3, 5, 7, 9, 11}}, {20}};
    const HelpResult r = solveWith(limited, p);
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(limited.GetObjective(), 0);
    EXPECT_GE(limited.GetWorkCounter(), 5);
    limited.SetWorkLimit(std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(solveWith(limited, p).solved);
    EXPECT_EQ(limited.GetObjective(), 20);
}

// The solvers allocate from the standard heap: whichever allocation fails, the
// helper raises Exc with VnlRetSpace and a trace, and stays usable.
TEST_F(KnapsackHelpTest, AnAllocationFailureBecomesExcSpace) {
    const std::vector<HelpProblem> problems = {
        {{5, 3, 9}, {{3, 2, 4}}, {5}},                      // brute force
        {{10, 6, 5}, {{5, 4, 3}, {1, 9, 1}}, {10, 9}},      // generic
    };
    for (const HelpProblem& p : problems) {
        int failures = 0;
        for (int64_t k = 0; k < 200; ++k) {
            load(help, p);
            test::FailNewAfter(k);
            try {
                help.Solve();
            } catch (const Exc& e) {
                EXPECT_EQ(e.code, VnlRetSpace);
                EXPECT_GE(TraceRecordCount(&e), 1u);
                ++failures;
            }
            const bool failed = test::NewFailed();
            test::DisarmNewFailure();
            if (!failed) break;
        }
        EXPECT_GT(failures, 0);
        const HelpResult r = solve(p);
        EXPECT_TRUE(r.solved);
    }
}

TEST_F(KnapsackHelpTest, AHelperIsReusable) {
    // Profits that scale by 4, then a smaller problem with integral profits.
    expectCase({"first", {{0.25, 0.5}, {{1, 1}}, {1}}, true, 0.5, {0, 1}}, solve({{0.25, 0.5}, {{1, 1}}, {1}}));
    expectCase({"second", {{2}, {{1}}, {1}}, true, 2, {1}}, solve({{2}, {{1}}, {1}}));
    expectCase({"third", {{-1, 10}, {{-4, 5}}, {1}}, true, 9, {1, 1}}, solve({{-1, 10}, {{-4, 5}}, {1}}));
    expectCase({"fourth", {{1, 10}, {{4, 5}}, {5}}, true, 10, {0, 1}}, solve({{1, 10}, {{4, 5}}, {5}}));
}

// More than 64 items: the real-valued search, against a plain programme, with
// work arrays from the pools or of their own when the pools are too short.
TEST_F(KnapsackHelpTest, LongRowsUseTheRealValuedSearch) {
    std::mt19937_64 rng(77);
    for (int n : {65, 100, 300}) {
        std::vector<int64_t> iw(n), ip(n);
        HelpProblem p{{}, {{}}, {}};
        int64_t total = 0;
        for (int i = 0; i < n; ++i) {
            iw[i] = 1 + static_cast<int64_t>(rng() % 100);
            ip[i] = iw[i] + static_cast<int64_t>(rng() % 20);
            p.profits.push_back(static_cast<double>(ip[i]));
            p.rows[0].push_back(static_cast<double>(iw[i]));
            total += iw[i];
        }
        p.capacities = {static_cast<double>(total / 3)};
        const HelpResult r = solve(p);
        ASSERT_TRUE(r.solved) << n;
        EXPECT_DOUBLE_EQ(r.objective, static_cast<double>(test::dpKnapsack(ip, iw, total / 3))) << n;
        EXPECT_GT(help.GetWorkCounter(), 0);
    }
    for (int32_t c = 0; c < 3; ++c) EXPECT_FALSE(env.GetMemory()->CheckInUse(c, false));
}

// A long row of integral profits with many equal ratios: a bound a fraction
// above the best profit prunes nothing unless bounds are rounded down to
// integers; with them the search ends well within the limit.
TEST_F(KnapsackHelpTest, IntegralProfitsBoundTheRealValuedSearch) {
    std::mt19937_64 rng(7);
    const int n = 1000;
    std::vector<int64_t> iw(n), ip(n);
    HelpProblem p{{}, {{}}, {}};
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        // Weights and profits 1..10: the search without rounding takes over
        // ten million bound evaluations here, with it about five thousand.
        iw[i] = 1 + static_cast<int64_t>(rng() % 10);
        ip[i] = 1 + static_cast<int64_t>(rng() % 10);
        p.profits.push_back(static_cast<double>(ip[i]));
        p.rows[0].push_back(static_cast<double>(iw[i]));
        total += iw[i];
    }
    p.capacities = {static_cast<double>(total / 2)};
    env.GetMemory()->Resize(1, n, n + 2);
    help.SetWorkLimit(1000000);
    const HelpResult r = solve(p);
    ASSERT_TRUE(r.solved);
    EXPECT_EQ(r.objective, static_cast<double>(test::dpKnapsack(ip, iw, total / 2)));
}

// Seeded random knapsacks of up to 20 items and one to three rows, with
// integral, two-decimal and real data, negative weights and profits: whenever
// the helper reports a solution, it satisfies the rows within 1e-6 and its
// objective is the enumerated optimum; every feasible single-row problem is
// solved.
class KnapsackHelpRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(KnapsackHelpRandomTest, MatchesEnumeration) {
    Env env(nullptr);
    env.GetMemory()->Resize(30, 30, 60);
    KnapsackHelp help(&env);
    std::mt19937_64 rng(GetParam());
    int multiRowSolved = 0;
    int multiRowTried = 0;
    for (int round = 0; round < 150; ++round) {
        const int n = static_cast<int>(rng() % 21);
        const int rows = round % 3 == 0 ? 1 + static_cast<int>(rng() % 3) : 1;
        const int kind = round % 4;  // 0, 1 integral; 2 two decimals; 3 real
        const bool subsetSum = rows == 1 && round % 5 == 0;
        const auto draw = [&](double scale) {
            const double u = static_cast<double>(rng() % 2001) - 1000.0;  // -1000..1000
            if (kind <= 1) return std::round(u / 1000.0 * scale);
            if (kind == 2) return std::round(u / 1000.0 * scale * 100) / 100;
            return u / 1000.0 * scale * (1 + std::sqrt(2.0) * 1e-3);
        };
        HelpProblem p;
        p.rows.resize(rows);
        for (int i = 0; i < n; ++i) p.profits.push_back(draw(20));
        // Most items keep one sign across the rows, some mix them.
        std::vector<double> sign(n);
        for (int i = 0; i < n; ++i) sign[i] = rng() % 4 == 0 ? -1 : 1;
        for (int r = 0; r < rows; ++r) {
            double low = 0, high = 0;
            for (int i = 0; i < n; ++i) {
                double w = subsetSum ? p.profits[i] : std::fabs(draw(15));
                if (!subsetSum) w *= rng() % 40 == 0 ? -sign[i] : sign[i];
                p.rows[r].push_back(w);
                (w < 0 ? low : high) += w;
            }
            // Capacities from a little below the smallest activity to the largest.
            const double t = static_cast<double>(rng() % 1001) / 1000.0;
            double c = low - 1 + t * (high - low + 1);
            if (kind <= 1) c = std::floor(c);
            if (kind == 2) c = std::floor(c * 100) / 100;
            p.capacities.push_back(c);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " rows " << rows << " kind " << kind);
        const HelpResult r = solveWith(help, p);
        // Data of two decimals make every sum a multiple of 0.01, so both
        // tolerances find the same optimum there; real data may differ.
        const test::Enumerated exact = test::enumerateKnapsack(p.profits, p.rows, p.capacities, 1e-9);
        const test::Enumerated slack = test::enumerateKnapsack(p.profits, p.rows, p.capacities, 1e-6);
        // A subset-sum row of real data cannot be scaled and is not solved.
        if (rows == 1 && exact.feasible && !(subsetSum && kind == 3)) {
            EXPECT_TRUE(r.solved);
        }
        if (rows > 1) {
            ++multiRowTried;
            multiRowSolved += r.solved;
        }
        if (!r.solved) continue;
        ASSERT_TRUE(slack.feasible);
        double objective = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(r.solution[i] == 0 || r.solution[i] == 1);
            objective += r.solution[i] * p.profits[i];
        }
        for (int row = 0; row < rows; ++row) {
            double activity = 0;
            for (int i = 0; i < n; ++i) activity += r.solution[i] * p.rows[row][i];
            EXPECT_LE(activity, p.capacities[row] + 1e-6);
        }
        EXPECT_NEAR(r.objective, objective, 1e-9);
        EXPECT_LE(objective, slack.best + 1e-9);
        if (exact.feasible) {
            EXPECT_GE(objective, exact.best - 1e-7);
        }
    }
    // The several-row problems are not all given up on.
    EXPECT_GT(multiRowSolved, multiRowTried / 5);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KnapsackHelpRandomTest, ::testing::Values(41, 42, 43, 44, 45, 46));

}  // namespace
}  // namespace mipsolver
