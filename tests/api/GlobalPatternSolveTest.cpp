// The "global" solve of linear models whose decisions the preprocessing
// patterns took: a knapsack (its items held by one knapsack node), two
// knapsacks sharing a fixed part, an assignment, decisions defined by the
// direction pattern (the rounded minimum of their upper bounds) and a stock
// chain. With every pattern on, the MIP task's relaxation is the model, so
// the solve ends OPTIMAL at the optimum that the test enumerates, long before
// its time limit.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/NodeKind.h"
#include "kernel/TransformedModel.h"

namespace tarvek {
namespace {

// A model under construction through the flat interface.
struct Builder {
    BSolver* s;
    int make(QzOperator op, const std::vector<int>& operands) const {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) const { return qz_create_int_constant(s, v); }
    int dc(double v) const { return qz_create_double_constant(s, v); }
    int boolean() const { return make(QZ_OP_BOOL, {}); }
    int integer(long long lo, long long hi) const { return make(QZ_OP_INT, {ic(lo), ic(hi)}); }
    int times(long long c, int e) const { return make(QZ_OP_PROD, {ic(c), e}); }
    int sum(const std::vector<int>& terms) const { return make(QZ_OP_SUM, terms); }
    void atMost(int e, long long c) const { qz_add_constraint(s, make(QZ_OP_LEQ, {e, ic(c)})); }
};

struct PatternCase {
    const char* name;
    // Builds the model and returns its objective's optimum, enumerated.
    std::function<double(const Builder&, int& objective)> build;
    // Whether the preprocessing took the decisions as the case means it to.
    std::function<bool(const TransformedModel&)> patternUsed;
};

bool hasKind(const TransformedModel& k, uint8_t kind) {
    return std::find(k.graph.kind.begin(), k.graph.kind.end(), kind) != k.graph.kind.end();
}

// Maximise sum v_i x_i over ten booleans under sum w_i x_i <= 60.
double knapsack(const Builder& b, int& objective) {
    const long long v[] = {12, 7, 19, 4, 15, 9, 11, 6, 14, 8};
    const long long w[] = {20, 9, 31, 5, 22, 13, 17, 8, 21, 12};
    std::vector<int> x, weighted, valued;
    for (int i = 0; i < 10; ++i) {
        x.push_back(b.boolean());
        weighted.push_back(b.times(w[i], x.back()));
        valued.push_back(b.times(v[i], x.back()));
    }
    b.atMost(b.sum(weighted), 60);
    objective = b.sum(valued);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MAXIMIZE);
    long long best = 0;
    for (int mask = 0; mask < 1024; ++mask) {
        long long value = 0, weight = 0;
        for (int i = 0; i < 10; ++i)
            if ((mask >> i) & 1) value += v[i], weight += w[i];
        if (weight <= 60) best = std::max(best, value);
    }
    return static_cast<double>(best);
}

// Two knapsacks of five booleans and an integer item in [0, 3] each, which
// share z in [0, 2] as their fixed part: z weighs 4 in the first and 5 in
// the second, and is worth 6.
double sharedKnapsacks(const Builder& b, int& objective) {
    const long long w[2][6] = {{7, 5, 9, 4, 6, 3}, {6, 8, 3, 7, 5, 4}};
    const long long v[2][6] = {{9, 6, 11, 5, 7, 4}, {8, 10, 4, 9, 6, 5}};
    const long long zw[2] = {4, 5};
    const long long cap[2] = {20, 22};
    const int z = b.integer(0, 2);
    std::vector<int> valued = {b.times(6, z)};
    for (int k = 0; k < 2; ++k) {
        std::vector<int> weighted = {b.times(zw[k], z)};
        for (int i = 0; i < 6; ++i) {
            const int x = i < 5 ? b.boolean() : b.integer(0, 3);
            weighted.push_back(b.times(w[k][i], x));
            valued.push_back(b.times(v[k][i], x));
        }
        b.atMost(b.sum(weighted), cap[k]);
    }
    objective = b.sum(valued);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MAXIMIZE);
    // Each knapsack alone for each z: the best of its 32 x 4 points.
    long long best = 0;
    for (long long zv = 0; zv <= 2; ++zv) {
        long long total = 6 * zv;
        bool feasible = true;
        for (int k = 0; k < 2; ++k) {
            long long part = -1;
            for (int mask = 0; mask < 32; ++mask)
                for (long long q = 0; q <= 3; ++q) {
                    long long weight = zw[k] * zv + w[k][5] * q, value = v[k][5] * q;
                    for (int i = 0; i < 5; ++i)
                        if ((mask >> i) & 1) weight += w[k][i], value += v[k][i];
                    if (weight <= cap[k]) part = std::max(part, value);
                }
            if (part < 0) feasible = false;
            total += part;
        }
        if (feasible) best = std::max(best, total);
    }
    return static_cast<double>(best);
}

// Five switched quantities b_i * y_i (b_i boolean, y_i an integer in
// [1, 3]) under sum w_i b_i y_i <= 17: worth v_i per unit, at a setup cost
// f_i per switch in use, so that the switches are also used outside the
// knapsack (its shared products).
double switchedItems(const Builder& b, int& objective) {
    const long long w[5] = {3, 4, 2, 5, 3};
    const long long v[5] = {5, 6, 3, 8, 4};
    const long long f[5] = {4, 3, 2, 6, 1};
    std::vector<int> weighted, terms;
    for (int i = 0; i < 5; ++i) {
        const int on = b.boolean();
        const int amount = b.make(QZ_OP_PROD, {on, b.integer(1, 3)});
        weighted.push_back(b.times(w[i], amount));
        terms.push_back(b.times(v[i], amount));
        terms.push_back(b.times(-f[i], on));
    }
    b.atMost(b.sum(weighted), 17);
    objective = b.sum(terms);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MAXIMIZE);
    long long best = std::numeric_limits<long long>::min();
    for (int code = 0; code < 1024; ++code) {
        long long weight = 0, value = 0;
        for (int i = 0; i < 5; ++i) {
            const long long q = (code >> (2 * i)) & 3;  // 0: off, else the quantity
            weight += w[i] * q;
            value += v[i] * q - (q > 0 ? f[i] : 0);
        }
        if (weight <= 17) best = std::max(best, value);
    }
    return static_cast<double>(best);
}

// A set cover at unit costs written as doubles (1.0), as an MPS file gives
// stein27's: the model reads its objective as a double, the graph computes
// it as an integer sum (coefficients of 1), and the proven bound must reach
// the solution's
// status in the model's form (once it was stored as an integer word and read
// back as the bits of a double, and the proven optimum stayed FEASIBLE).
double integralDoubleObjective(const Builder& b, int& objective) {
    const double cost[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    const int covers[7][3] = {{0, 1, 7}, {1, 2, 4}, {2, 3, 5}, {0, 3, 6}, {4, 5, 6}, {5, 6, 7}, {0, 2, 6}};
    std::vector<int> x, costs;
    for (int j = 0; j < 8; ++j) {
        x.push_back(b.boolean());
        costs.push_back(b.dc(cost[j]));
    }
    for (const auto& row : covers)
        qz_add_constraint(b.s, b.make(QZ_OP_GEQ, {b.sum({x[row[0]], x[row[1]], x[row[2]]}), b.ic(1)}));
    // The scalar product of two arrays, as the MPS reader writes a row.
    objective = b.make(QZ_OP_SCALAR, {b.make(QZ_OP_ARRAY, costs), b.make(QZ_OP_ARRAY, x)});
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MINIMIZE);
    double best = 1e9;
    for (int mask = 0; mask < 256; ++mask) {
        bool ok = true;
        for (const auto& row : covers) ok = ok && (((mask >> row[0]) | (mask >> row[1]) | (mask >> row[2])) & 1);
        if (!ok) continue;
        double c = 0;
        for (int j = 0; j < 8; ++j)
            if ((mask >> j) & 1) c += cost[j];
        best = std::min(best, c);
    }
    return best;
}

// Give each of four workers one of four tasks at the least total cost.
double assignment(const Builder& b, int& objective) {
    const long long cost[4][4] = {{9, 2, 7, 8}, {6, 4, 3, 7}, {5, 8, 1, 8}, {7, 6, 9, 4}};
    int a[4][4];
    for (auto& row : a)
        for (int& x : row) x = b.boolean();
    std::vector<int> costed;
    for (int i = 0; i < 4; ++i) {
        std::vector<int> row, column;
        for (int j = 0; j < 4; ++j) {
            row.push_back(a[i][j]);
            column.push_back(a[j][i]);
            costed.push_back(b.times(cost[i][j], a[i][j]));
        }
        qz_add_constraint(b.s, b.make(QZ_OP_EQ, {b.sum(row), b.ic(1)}));
        qz_add_constraint(b.s, b.make(QZ_OP_EQ, {b.sum(column), b.ic(1)}));
    }
    objective = b.sum(costed);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MINIMIZE);
    int p[4] = {0, 1, 2, 3};
    long long best = std::numeric_limits<long long>::max();
    do {
        long long c = 0;
        for (int i = 0; i < 4; ++i) c += cost[i][p[i]];
        best = std::min(best, c);
    } while (std::next_permutation(p, p + 4));
    return static_cast<double>(best);
}

// x_j integers in [0, 3] with sum x <= 6; y_i integers in [0, 5], wanted
// larger by the objective and bounded only by y_i <= 1.5 x_a + 0.5 x_b, so
// that the direction pattern defines y_i as the rounded minimum of its
// bounds. Maximise sum (i + 2) y_i - sum (j + 1) x_j (the x terms with
// negative weights, so that the x are wanted smaller).
double directionObjective(const Builder& b, int& objective) {
    std::vector<int> x;
    for (int j = 0; j < 4; ++j) x.push_back(b.integer(0, 3));
    b.atMost(b.sum(x), 6);
    std::vector<int> terms;
    for (int i = 0; i < 5; ++i) {
        const int y = b.integer(0, 5);
        const int bound =
            b.sum({b.make(QZ_OP_PROD, {b.dc(1.5), x[i % 4]}), b.make(QZ_OP_PROD, {b.dc(0.5), x[(i + 1) % 4]})});
        qz_add_constraint(b.s, b.make(QZ_OP_LEQ, {y, bound}));
        terms.push_back(b.times(i + 2, y));
    }
    for (int j = 0; j < 4; ++j) terms.push_back(b.times(-(j + 1), x[j]));
    objective = b.sum(terms);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MAXIMIZE);
    long long best = std::numeric_limits<long long>::min();
    for (int code = 0; code < 256; ++code) {
        int xv[4];
        int total = 0;
        for (int j = 0; j < 4; ++j) total += xv[j] = (code >> (2 * j)) & 3;
        if (total > 6) continue;
        long long value = 0;
        for (int i = 0; i < 5; ++i) {
            const double bound = 1.5 * xv[i % 4] + 0.5 * xv[(i + 1) % 4];
            value += (i + 2) * std::min(5LL, static_cast<long long>(std::floor(bound)));
        }
        for (int j = 0; j < 4; ++j) value -= (j + 1) * xv[j];
        best = std::max(best, value);
    }
    return static_cast<double>(best);
}

// Produce p_t in [0, 6] in five periods at cost c_t against demands d_t,
// the stock level_t = level_(t-1) + p_t - d_t held within [0, 5].
double stockChain(const Builder& b, int& objective) {
    const long long d[5] = {3, 5, 2, 6, 4};
    const long long c[5] = {4, 6, 3, 7, 5};
    std::vector<int> p, costed;
    int level = -1;
    for (int t = 0; t < 5; ++t) {
        p.push_back(b.integer(0, 6));
        const int flow = b.make(QZ_OP_SUB, {p.back(), b.ic(d[t])});
        level = t == 0 ? flow : b.sum({level, flow});
        qz_add_constraint(b.s, b.make(QZ_OP_GEQ, {level, b.ic(0)}));
        qz_add_constraint(b.s, b.make(QZ_OP_LEQ, {level, b.ic(5)}));
        costed.push_back(b.times(c[t], p.back()));
    }
    objective = b.sum(costed);
    qz_add_objective(b.s, objective, QZ_OBJECTIVE_MINIMIZE);
    long long best = std::numeric_limits<long long>::max();
    for (int code = 0; code < 16807; ++code) {
        long long stock = 0, cost = 0;
        bool ok = true;
        for (int t = 0, k = code; t < 5 && ok; ++t, k /= 7) {
            stock += k % 7 - d[t];
            cost += c[t] * (k % 7);
            ok = stock >= 0 && stock <= 5;
        }
        if (ok) best = std::min(best, cost);
    }
    return static_cast<double>(best);
}

class GlobalPatternSolveTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(GlobalPatternSolveTest, EndsOptimalAtTheEnumeratedOptimumWithThePatternsOn) {
    const PatternCase& c = GetParam();
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    Builder b{s};
    int objective = -1;
    const double optimum = c.build(b, objective);
    qz_close(s);
    EXPECT_TRUE(c.patternUsed(*s->model().transformedModel()));
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 2);
    qz_set_seed(s, 1);
    const int phase = qz_add_phase(s);
    qz_phase_set_time_limit(s, phase, 30);
    qz_solve(s);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    const double value = qz_expr_is_double(s, objective) ? qz_expr_get_double_value(s, objective)
                                                         : static_cast<double>(qz_expr_get_int_value(s, objective));
    EXPECT_NEAR(value, optimum, 1e-6);
    // Ended by the proof, not by the limit.
    EXPECT_LT(qz_stats_get_running_time(s, phase), 15);
    qz_delete_solver(s);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, GlobalPatternSolveTest,
    ::testing::Values(
        PatternCase{"knapsack", knapsack, [](const TransformedModel& k) { return k.intKnapsacks.size() == 1; }},
        PatternCase{"shared_knapsacks", sharedKnapsacks,
                    [](const TransformedModel& k) { return k.intKnapsacks.size() == 2; }},
        PatternCase{"switched_items", switchedItems,
                    [](const TransformedModel& k) { return k.intKnapsacks.size() == 1; }},
        PatternCase{"integral_double_objective", integralDoubleObjective,
                    [](const TransformedModel& k) {
                        return k.model->record(k.model->objective(0)).type == kTypeDouble &&
                               (k.graph.valueType[k.graph.objectives[0]] & 0x7F) != valueDouble;
                    }},
        PatternCase{"assignment", assignment, [](const TransformedModel&) { return true; }},
        PatternCase{"direction", directionObjective,
                    [](const TransformedModel& k) { return !k.graph.directionNodes.empty(); }},
        PatternCase{"stock", stockChain, [](const TransformedModel& k) { return hasKind(k, kindStock); }}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvek
