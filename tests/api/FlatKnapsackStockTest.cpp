// Knapsack and stock structures found at close, as a caller of the flat
// interface sees them: the kernel statistics printed at verbosity 17, the
// solutions' values, their status and the final check.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

namespace tarvek {
namespace {

class FlatKnapsackStockTest : public ApiTest, public FlatModel {
protected:
    FlatKnapsackStockTest() { qz_set_advanced_param(s, "finalCheckEnabled", 1); }
    // Closes the model and gives it one phase of the iterations, on one thread.
    static void closeFor(BSolver* solver, long long iterations) {
        qz_close(solver);
        qz_set_nb_threads(solver, 1);
        qz_add_phase(solver);
        qz_phase_set_iteration_limit(solver, 0, iterations);
    }
    // Solves at verbosity 17: the printed text; the final check's complaints
    // (on standard error) must be none, and nothing is reported.
    std::string solveVerbose(BSolver* solver) {
        qz_set_verbosity(solver, 17);
        ::testing::internal::CaptureStderr();
        std::string out = captured([solver] { qz_solve(solver); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        qz_set_verbosity(solver, 0);
        expectNoReport();
        return out;
    }
    // The count of a node kind in the kernel statistics, 0 when not listed.
    static int count(const std::string& out, const std::string& kind) {
        const size_t at = out.find("\n  " + kind + "=");
        return at == std::string::npos ? 0 : std::stoi(out.substr(at + kind.size() + 4));
    }
    std::vector<int> bools(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(make(QZ_OP_BOOL));
        return out;
    }
    std::vector<int> ints(int n, long long lo, long long hi) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(intVar(lo, hi));
        return out;
    }
    int sumOf(const std::vector<int>& terms) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (int t : terms) qz_expr_add_operand(s, e, t);
        return e;
    }
    // Maximises the sum of (i + 1) * x_i.
    void maximiseRanked(const std::vector<int>& x) {
        std::vector<int> weighted;
        for (size_t i = 0; i < x.size(); ++i)
            weighted.push_back(make(QZ_OP_PROD, {ic(static_cast<long long>(i) + 1), x[i]}));
        qz_add_objective(s, sumOf(weighted), QZ_OBJECTIVE_MAXIMIZE);
    }
    long long total(const std::vector<int>& x) {
        long long t = 0;
        for (int e : x) t += qz_expr_get_int_value(s, e);
        return t;
    }
};

// sum(b1..b5) <= 3 over private booleans is one knapsack of five boolean
// items, and the comparison leaves the graph; with four booleans the
// comparison stays.
TEST_F(FlatKnapsackStockTest, FiveBooleansUnderACapacityAreAKnapsack) {
    const std::vector<int> b = bools(5);
    qz_add_constraint(s, make(QZ_OP_LEQ, {sumOf(b), ic(3)}));
    maximiseRanked(b);
    closeFor(s, 2000);
    const std::string out = solveVerbose(s);
    EXPECT_EQ(count(out, "knapsack"), 1) << out;
    EXPECT_EQ(count(out, "knapsack_bool"), 5) << out;
    EXPECT_EQ(count(out, "leq"), 0) << out;
    EXPECT_EQ(count(out, "variables"), 0) << out;
    EXPECT_LE(total(b), 3);
    // The three largest ranks: 5 + 4 + 3.
    EXPECT_EQ(qz_expr_get_int_value(s, qz_get_objective(s, 0)), 12);
    EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE);
}

TEST_F(FlatKnapsackStockTest, FourBooleansKeepTheirComparison) {
    const std::vector<int> b = bools(4);
    qz_add_constraint(s, make(QZ_OP_LEQ, {sumOf(b), ic(3)}));
    maximiseRanked(b);
    closeFor(s, 200);
    const std::string out = solveVerbose(s);
    EXPECT_EQ(count(out, "knapsack"), 0) << out;
    EXPECT_EQ(count(out, "knapsack_bool"), 0) << out;
    EXPECT_EQ(count(out, "leq"), 1) << out;
}

// Integer items under a capacity of 3.5 are an integer knapsack whose
// capacity is 3, not 4: maximised, no solution selects 4. Over 2.5 the
// capacity is 3, not 2: minimised, no solution selects 2.
TEST_F(FlatKnapsackStockTest, AFractionalCapacityOverIntegersIsRoundedInwards) {
    for (QzObjectiveDirection direction : {QZ_OBJECTIVE_MAXIMIZE, QZ_OBJECTIVE_MINIMIZE}) {
        SCOPED_TRACE(direction);
        FlatModel m;
        qz_set_advanced_param(m.s, "finalCheckEnabled", 1);
        std::vector<int> x;
        for (int i = 0; i < 6; ++i) x.push_back(m.intVar(0, 2));
        const int sum = m.make(QZ_OP_SUM);
        for (int e : x) qz_expr_add_operand(m.s, sum, e);
        // Both together would make an equality knapsack, which is not worth one.
        if (direction == QZ_OBJECTIVE_MAXIMIZE) qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {sum, m.dc(3.5)}));
        else qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.dc(2.5), sum}));
        const int ranked = m.make(QZ_OP_SUM);
        for (int i = 0; i < 6; ++i) qz_expr_add_operand(m.s, ranked, m.make(QZ_OP_PROD, {m.ic(i + 1), x[i]}));
        qz_add_objective(m.s, ranked, direction);
        closeFor(m.s, 3000);
        for (int seed : {1, 2, 3}) {
            qz_set_seed(m.s, seed);
            const std::string out = solveVerbose(m.s);
            EXPECT_EQ(count(out, "knapsack"), 1) << out;
            EXPECT_EQ(count(out, "knapsack_int"), 6) << out;
            EXPECT_EQ(count(out, "leq"), 0) << out;
            long long selected = 0;
            for (int e : x) selected += qz_expr_get_int_value(m.s, e);
            EXPECT_EQ(selected, 3);
            EXPECT_EQ(qz_expr_get_int_value(m.s, sum), 3);
            // 2 * 6 + 5 maximised, 2 * 1 + 2 minimised.
            EXPECT_EQ(qz_expr_get_int_value(m.s, ranked), direction == QZ_OBJECTIVE_MAXIMIZE ? 17 : 4);
        }
    }
}

// A big-M of 1e20 over integer items closes; that root simply gets no
// knapsack, and its comparison stays and holds.
TEST_F(FlatKnapsackStockTest, ABoundBeyondTheIntegerRangeLeavesTheComparison) {
    const std::vector<int> x = ints(6, 0, 5);
    const int sum = sumOf(x);
    qz_add_constraint(s, make(QZ_OP_LEQ, {sum, dc(1e20)}));
    qz_add_constraint(s, make(QZ_OP_GEQ, {sum, dc(-1e20)}));
    const std::vector<int> b = bools(5);
    qz_add_constraint(s, make(QZ_OP_LEQ, {sumOf(b), ic(2)}));
    qz_add_objective(s, sumOf({sum, sumOf(b)}), QZ_OBJECTIVE_MAXIMIZE);
    closeFor(s, 2000);
    expectNoReport();
    const std::string out = solveVerbose(s);
    EXPECT_EQ(count(out, "knapsack"), 1) << out;
    EXPECT_EQ(count(out, "knapsack_bool"), 5) << out;
    EXPECT_EQ(count(out, "knapsack_int"), 0) << out;
    EXPECT_LE(total(b), 2);
}

// Weights whose products overflow 64 bits give no knapsack: the
// comparison stays in the graph and is evaluated as the model does.
TEST_F(FlatKnapsackStockTest, AnOverflowingWeightLeavesTheComparison) {
    const std::vector<int> b = bools(5);
    std::vector<int> weighted;
    for (int x : b)
        weighted.push_back(make(QZ_OP_PROD, {ic(4), make(QZ_OP_PROD, {ic(INT64_MAX / 2), x})}));
    qz_add_constraint(s, make(QZ_OP_LEQ, {sumOf(weighted), ic(0)}));
    maximiseRanked(b);
    closeFor(s, 200);
    const std::string out = solveVerbose(s);
    EXPECT_EQ(count(out, "knapsack"), 0) << out;
    EXPECT_EQ(count(out, "leq"), 1) << out;
}

// A chain top = a + f4, a = b + f3, b = c + f2, c = f0 + f1 with bounds on b
// and c: one stock node and its value node stand for the chain, and the
// level bounds leave the graph; the flows stay decisions.
TEST_F(FlatKnapsackStockTest, AChainOfBoundedLevelsIsAStock) {
    for (QzObjectiveDirection direction : {QZ_OBJECTIVE_MAXIMIZE, QZ_OBJECTIVE_MINIMIZE}) {
        SCOPED_TRACE(direction);
        FlatModel m;
        qz_set_advanced_param(m.s, "finalCheckEnabled", 1);
        std::vector<int> f;
        for (int i = 0; i < 5; ++i) f.push_back(m.intVar(-5, 5));
        auto sum2 = [&](int a, int b) { return m.make(QZ_OP_SUM, {a, b}); };
        const int c = sum2(f[0], f[1]);
        const int b = sum2(c, f[2]);
        const int a = m.make(QZ_OP_SUB, {b, f[3]});
        const int top = sum2(a, f[4]);
        qz_add_constraint(m.s, m.make(QZ_OP_GEQ, {c, m.ic(2)}));
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {c, m.ic(6)}));
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {b, m.ic(3)}));
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.ic(1), b}));
        qz_add_objective(m.s, top, direction);
        closeFor(m.s, 1);
        for (long long iterations : {1LL, 10LL, 5000LL}) {
            SCOPED_TRACE(iterations);
            qz_phase_set_iteration_limit(m.s, 0, iterations);
            const std::string out = solveVerbose(m.s);
            EXPECT_EQ(count(out, "stock"), 1) << out;
            EXPECT_EQ(count(out, "stock_int"), 1) << out;
            EXPECT_EQ(count(out, "variables"), 5) << out;
            EXPECT_EQ(count(out, "leq") + count(out, "geq"), 0) << out;
            long long v[5];
            for (int i = 0; i < 5; ++i) v[i] = qz_expr_get_int_value(m.s, f[i]);
            const long long vc = v[0] + v[1];
            const long long vb = vc + v[2];
            EXPECT_EQ(qz_expr_get_int_value(m.s, top), vb - v[3] + v[4]);
            if (qz_get_solution_status(m.s) == QZ_STATUS_INFEASIBLE) continue;
            EXPECT_GE(vc, 2);
            EXPECT_LE(vc, 6);
            EXPECT_GE(vb, 1);
            EXPECT_LE(vb, 3);
        }
        // b at most 3, then -(-5) + 5: 13; c at least 2 and f2 at least -5:
        // b at least 1, then -5 - 5: -9.
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
        EXPECT_EQ(qz_expr_get_int_value(m.s, top), direction == QZ_OBJECTIVE_MAXIMIZE ? 13 : -9);
    }
}

// A stock top that is also bounded over private booleans stays a stock: the
// knapsack step does not take a root another step defines, whose level
// bounds only the stock node enforces.
TEST_F(FlatKnapsackStockTest, AStockTopIsNotTakenByAKnapsack) {
    const std::vector<int> f = bools(8);
    const int c = sumOf({f[0], f[1]});
    const int b = sumOf({c, f[2]});
    const int a = sumOf({b, f[3]});
    // Five private booleans reach the top through a: enough for a knapsack.
    const int top = sumOf({a, f[4], f[5], f[6], f[7]});
    qz_add_constraint(s, make(QZ_OP_GEQ, {c, ic(1)}));
    qz_add_constraint(s, make(QZ_OP_LEQ, {b, ic(2)}));
    qz_add_constraint(s, make(QZ_OP_LEQ, {top, ic(3)}));
    maximiseRanked(f);
    closeFor(s, 5000);
    const std::string out = solveVerbose(s);
    EXPECT_EQ(count(out, "stock"), 1) << out;
    EXPECT_EQ(count(out, "knapsack"), 0) << out;
    const long long vc = qz_expr_get_int_value(s, f[0]) + qz_expr_get_int_value(s, f[1]);
    EXPECT_GE(vc, 1);
    EXPECT_LE(vc + qz_expr_get_int_value(s, f[2]), 2);
    EXPECT_LE(total(f), 3);
    EXPECT_EQ(qz_expr_get_int_value(s, top), total(f));
    // f2 for c, then f7 and f8: 2 + 7 + 8.
    EXPECT_EQ(qz_expr_get_int_value(s, qz_get_objective(s, 0)), 17);
}

// Switched quantities: item i adds w_i * y_i when its switch b_i is on, y_i
// in 0..3, and gains v_i * y_i, less a fee f_i for being switched on when
// fees are charged. Without fees the switches are private to the knapsack;
// with them they are shared, read by the knapsack as operands. Every solve
// keeps the capacity and the best one found matches the optimum enumerated
// over all 5^6 item states.
TEST_F(FlatKnapsackStockTest, SwitchedQuantitiesReachTheEnumeratedOptimum) {
    const long long w[6] = {2, 3, 4, 5, 6, 7};
    const long long v[6] = {3, 5, 4, 8, 9, 10};
    const long long capacity = 23;
    for (bool fees : {false, true}) {
        SCOPED_TRACE(fees);
        const long long fee[6] = {fees ? 4 : 0, fees ? 1 : 0, fees ? 2 : 0, fees ? 6 : 0, fees ? 3 : 0, fees ? 9 : 0};
        long long optimum = 0;
        for (int code = 0; code < 15625; ++code) {
            long long used = 0;
            long long gain = 0;
            for (int i = 0, c = code; i < 6; ++i, c /= 5) {
                if (c % 5 == 0) continue;  // switched off
                const long long y = c % 5 - 1;
                used += w[i] * y;
                gain += v[i] * y - fee[i];
            }
            if (used <= capacity) optimum = std::max(optimum, gain);
        }
        FlatModel m;
        qz_set_advanced_param(m.s, "finalCheckEnabled", 1);
        std::vector<int> b;
        std::vector<int> y;
        const int load = m.make(QZ_OP_SUM);
        const int objective = m.make(QZ_OP_SUM);
        for (int i = 0; i < 6; ++i) {
            b.push_back(m.make(QZ_OP_BOOL));
            y.push_back(m.intVar(0, 3));
            const int product = m.make(QZ_OP_PROD, {b[i], y[i]});
            qz_expr_add_operand(m.s, load, m.make(QZ_OP_PROD, {m.ic(w[i]), product}));
            qz_expr_add_operand(m.s, objective, m.make(QZ_OP_PROD, {m.ic(v[i]), product}));
            if (fees) qz_expr_add_operand(m.s, objective, m.make(QZ_OP_PROD, {m.ic(-fee[i]), b[i]}));
        }
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {load, m.ic(capacity)}));
        qz_add_objective(m.s, objective, QZ_OBJECTIVE_MAXIMIZE);
        closeFor(m.s, 20000);
        long long best = 0;
        for (int seed : {1, 2, 3}) {
            SCOPED_TRACE(seed);
            qz_set_seed(m.s, seed);
            const std::string out = solveVerbose(m.s);
            EXPECT_EQ(count(out, "knapsack"), 1) << out;
            EXPECT_EQ(count(out, "knapsack_int"), 6) << out;
            EXPECT_EQ(count(out, "knapsack_bool"), fees ? 0 : 6) << out;
            EXPECT_EQ(count(out, "boolean"), fees ? 6 : 0) << out;
            EXPECT_EQ(count(out, "leq"), 0) << out;
            long long used = 0;
            long long value = 0;
            for (int i = 0; i < 6; ++i) {
                const long long on = qz_expr_get_int_value(m.s, b[i]);
                used += w[i] * on * qz_expr_get_int_value(m.s, y[i]);
                value += on * (v[i] * qz_expr_get_int_value(m.s, y[i]) - fee[i]);
            }
            EXPECT_LE(used, capacity);
            EXPECT_EQ(qz_expr_get_int_value(m.s, objective), value);
            best = std::max(best, value);
        }
        EXPECT_EQ(best, optimum);
    }
}

// ---- Solve level: 0/1 knapsacks against dynamic programming ----

// 1,000 items, weights and values uniform in 1..100, capacity half the total
// weight; the weights halved as doubles in the double variant.
struct RandomKnapsack {
    std::vector<long long> weights;
    std::vector<long long> values;
    long long capacity = 0;
    explicit RandomKnapsack(int n, uint64_t seed) {
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            weights.push_back(1 + static_cast<long long>((seed >> 33) % 100));
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            values.push_back(1 + static_cast<long long>((seed >> 33) % 100));
            total += weights.back();
        }
        capacity = total / 2;
    }
    long long optimum() const {
        std::vector<long long> best(static_cast<size_t>(capacity) + 1, 0);
        for (size_t i = 0; i < weights.size(); ++i)
            for (long long c = capacity; c >= weights[i]; --c)
                best[c] = std::max(best[c], best[c - weights[i]] + values[i]);
        return best[capacity];
    }
};

TEST_F(FlatKnapsackStockTest, AThousandItemKnapsackEndsNearItsOptimum) {
    const RandomKnapsack k(1000, 2024);
    const long long optimum = k.optimum();
    for (bool halved : {false, true}) {
        SCOPED_TRACE(halved);
        FlatModel m;
        qz_set_advanced_param(m.s, "finalCheckEnabled", 1);
        const int weight = m.make(QZ_OP_SUM);
        const int value = m.make(QZ_OP_SUM);
        std::vector<int> items;
        for (size_t i = 0; i < k.weights.size(); ++i) {
            const int x = m.make(QZ_OP_BOOL);
            items.push_back(x);
            const int w = halved ? m.dc(static_cast<double>(k.weights[i]) / 2) : m.ic(k.weights[i]);
            qz_expr_add_operand(m.s, weight, m.make(QZ_OP_PROD, {w, x}));
            qz_expr_add_operand(m.s, value, m.make(QZ_OP_PROD, {m.ic(k.values[i]), x}));
        }
        const int capacity = halved ? m.dc(static_cast<double>(k.capacity) / 2) : m.ic(k.capacity);
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {weight, capacity}));
        qz_add_objective(m.s, value, QZ_OBJECTIVE_MAXIMIZE);
        closeFor(m.s, 100000);
        qz_set_seed(m.s, 5);
        const std::string out = solveVerbose(m.s);
        EXPECT_EQ(count(out, halved ? "double_knapsack" : "knapsack"), 1) << out;
        long long used = 0;
        long long gained = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (qz_expr_get_int_value(m.s, items[i]) == 0) continue;
            used += k.weights[i];
            gained += k.values[i];
        }
        EXPECT_LE(used, k.capacity);
        EXPECT_EQ(qz_expr_get_int_value(m.s, value), gained);
        EXPECT_GE(static_cast<double>(gained), 0.995 * static_cast<double>(optimum))
            << "optimum " << optimum << ", reached " << gained;
    }
}

}  // namespace
}  // namespace tarvek
