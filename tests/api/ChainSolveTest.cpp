// Solves whose structure the moves that keep sums are made for: assignments
// (every row and column an exactly-one sum) and an integer transportation
// problem (supplies and demands as equalities), each compared with an
// optimum computed here independently: by enumeration, by the Hungarian
// method and by a min-cost flow.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "ApiTestSupport.h"
#include "../support/Hungarian.h"

namespace tarvek {
namespace {

using Matrix = std::vector<std::vector<long long>>;

// Costs in [lo, hi) from a fixed linear congruential generator.
Matrix randomCosts(uint32_t seed, size_t rows, size_t columns, long long lo, long long hi) {
    Matrix c(rows, std::vector<long long>(columns));
    for (auto& row : c) {
        for (long long& x : row) {
            seed = seed * 1664525u + 1013904223u;
            x = lo + static_cast<long long>((static_cast<uint64_t>(seed >> 8) * static_cast<uint64_t>(hi - lo)) >> 24);
        }
    }
    return c;
}

// The cheapest assignment by enumerating every permutation.
long long enumeratedAssignment(const Matrix& c) {
    std::vector<size_t> p(c.size());
    std::iota(p.begin(), p.end(), 0);
    long long best = std::numeric_limits<long long>::max();
    do {
        long long total = 0;
        for (size_t i = 0; i < p.size(); ++i) total += c[i][p[i]];
        best = std::min(best, total);
    } while (std::next_permutation(p.begin(), p.end()));
    return best;
}

// The cheapest transportation plan by successive shortest paths
// (Bellman-Ford on the residual graph, augmenting by the bottleneck).
long long minCostTransportation(const Matrix& cost, const std::vector<long long>& supply,
                                const std::vector<long long>& demand) {
    const size_t m = supply.size(), n = demand.size();
    const size_t source = m + n, sink = m + n + 1, nodes = m + n + 2;
    struct Arc {
        size_t to;
        long long capacity;
        long long cost;
        size_t reverse;
    };
    std::vector<std::vector<Arc>> g(nodes);
    auto addArc = [&](size_t a, size_t b, long long capacity, long long c) {
        g[a].push_back({b, capacity, c, g[b].size()});
        g[b].push_back({a, 0, -c, g[a].size() - 1});
    };
    const long long big = std::accumulate(supply.begin(), supply.end(), 0LL);
    for (size_t i = 0; i < m; ++i) addArc(source, i, supply[i], 0);
    for (size_t j = 0; j < n; ++j) addArc(m + j, sink, demand[j], 0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) addArc(i, m + j, big, cost[i][j]);
    long long total = 0;
    while (true) {
        const long long inf = std::numeric_limits<long long>::max() / 4;
        std::vector<long long> dist(nodes, inf);
        std::vector<size_t> fromNode(nodes, nodes), fromArc(nodes, 0);
        dist[source] = 0;
        for (size_t round = 0; round + 1 < nodes; ++round) {
            bool changed = false;
            for (size_t a = 0; a < nodes; ++a) {
                if (dist[a] == inf) continue;
                for (size_t k = 0; k < g[a].size(); ++k) {
                    const Arc& arc = g[a][k];
                    if (arc.capacity > 0 && dist[a] + arc.cost < dist[arc.to]) {
                        dist[arc.to] = dist[a] + arc.cost;
                        fromNode[arc.to] = a;
                        fromArc[arc.to] = k;
                        changed = true;
                    }
                }
            }
            if (!changed) break;
        }
        if (dist[sink] == inf) break;
        long long push = inf;
        for (size_t v = sink; v != source; v = fromNode[v]) push = std::min(push, g[fromNode[v]][fromArc[v]].capacity);
        for (size_t v = sink; v != source; v = fromNode[v]) {
            Arc& arc = g[fromNode[v]][fromArc[v]];
            arc.capacity -= push;
            g[v][arc.reverse].capacity += push;
            total += push * arc.cost;
        }
    }
    return total;
}

// A model of rows x columns decisions with one equality per row and column,
// its objective the weighted sum of the decisions.
struct Grid {
    BSolver* s = qz_create_solver();
    std::vector<std::vector<int>> x;
    int objective = -1;

    ~Grid() { qz_delete_solver(s); }

    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }

    // Booleans (upper 0) or integers in [0, upper].
    Grid(const Matrix& cost, long long upper, const std::vector<long long>& rowTotals,
         const std::vector<long long>& columnTotals) {
        const size_t rows = cost.size(), columns = cost[0].size();
        x.assign(rows, std::vector<int>(columns));
        for (auto& row : x) {
            for (int& e : row) e = upper == 0 ? make(QZ_OP_BOOL, {}) : make(QZ_OP_INT, {ic(0), ic(upper)});
        }
        for (size_t i = 0; i < rows; ++i) {
            qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, x[i]), ic(rowTotals[i])}));
        }
        for (size_t j = 0; j < columns; ++j) {
            std::vector<int> column;
            for (size_t i = 0; i < rows; ++i) column.push_back(x[i][j]);
            qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, column), ic(columnTotals[j])}));
        }
        std::vector<int> terms;
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j) terms.push_back(make(QZ_OP_PROD, {ic(cost[i][j]), x[i][j]}));
        objective = make(QZ_OP_SUM, terms);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }

    // One thread, a fixed seed, at most the given number of iterations. The
    // sub-MIP move, whose root-node solves of these small linear models
    // would take the place of the chain moves (and most of the time), stays
    // out.
    void solve(long long iterations) {
        qz_set_verbosity(s, 0);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 7);
        qz_set_advanced_param(s, "moveSubMipEnabled", 0);
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, iterations);
        qz_solve(s);
    }
    bool feasible() { return qz_get_solution_status(s) >= QZ_STATUS_FEASIBLE; }
    long long value() { return qz_expr_get_int_value(s, objective); }
};

std::vector<long long> ones(size_t n) { return std::vector<long long>(n, 1); }

class ChainSolveTest : public ApiTest {};

TEST_F(ChainSolveTest, EightByEightAssignmentReachesTheEnumeratedOptimum) {
    const Matrix cost = randomCosts(2024, 8, 8, 1, 100);
    const long long optimum = enumeratedAssignment(cost);
    Grid g(cost, 0, ones(8), ones(8));
    g.solve(500000);
    expectNoReport();
    ASSERT_TRUE(g.feasible());
    EXPECT_EQ(g.value(), optimum);
}

TEST_F(ChainSolveTest, ThirtyByThirtyAssignmentEndsWithinTwoPercentOfTheHungarianOptimum) {
    const Matrix cost = randomCosts(77, 30, 30, 100, 200);
    const long long optimum = testing::hungarianAssignment(cost);
    // The method agrees with the enumeration on the small instance.
    const Matrix small = randomCosts(2024, 8, 8, 1, 100);
    ASSERT_EQ(testing::hungarianAssignment(small), enumeratedAssignment(small));
    Grid g(cost, 0, ones(30), ones(30));
    g.solve(1000000);
    expectNoReport();
    ASSERT_TRUE(g.feasible());
    EXPECT_GE(g.value(), optimum);
    EXPECT_LE(static_cast<double>(g.value()), 1.02 * static_cast<double>(optimum)) << "optimum " << optimum;
}

TEST_F(ChainSolveTest, TransportationFromTheNorthWestCornerEndsWithinOnePercentOfTheMinCostFlow) {
    const std::vector<long long> supply = {35, 50, 40, 45, 30, 60};
    const std::vector<long long> demand = {20, 45, 30, 35, 25, 40, 30, 35};
    ASSERT_EQ(std::accumulate(supply.begin(), supply.end(), 0LL), std::accumulate(demand.begin(), demand.end(), 0LL));
    const Matrix cost = randomCosts(31, 6, 8, 3, 40);
    const long long optimum = minCostTransportation(cost, supply, demand);
    Grid g(cost, 100, supply, demand);
    // The north-west corner rule: fill cell by cell, moving right when a
    // column is served and down when a row is exhausted.
    std::vector<long long> left = supply, need = demand;
    for (size_t i = 0, j = 0; i < supply.size() && j < demand.size();) {
        const long long q = std::min(left[i], need[j]);
        qz_expr_set_int_value(g.s, g.x[i][j], q);
        left[i] -= q;
        need[j] -= q;
        if (left[i] == 0) ++i;
        else ++j;
    }
    g.solve(500000);
    expectNoReport();
    ASSERT_TRUE(g.feasible());
    EXPECT_GE(g.value(), optimum);
    EXPECT_LE(static_cast<double>(g.value()), 1.01 * static_cast<double>(optimum)) << "optimum " << optimum;
}

// The integer sequences cannot take a targeting rate above 100: level 11 is
// refused when set (code 2), and the integer-only model solves with level 10.
TEST_F(ChainSolveTest, TargetingLevelElevenIsRefusedBeforeTheSolveOfAnIntegerModel) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_INT);
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 9));
    const int y = qz_create_expression(s, QZ_OP_INT);
    qz_expr_add_operand(s, y, qz_create_int_constant(s, 0));
    qz_expr_add_operand(s, y, qz_create_int_constant(s, 9));
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    qz_expr_add_operand(s, sum, x);
    qz_expr_add_operand(s, sum, y);
    const int leq = qz_create_expression(s, QZ_OP_LEQ);
    qz_expr_add_operand(s, leq, sum);
    qz_expr_add_operand(s, leq, qz_create_int_constant(s, 12));
    qz_add_constraint(s, leq);
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_set_nb_threads(s, 1);
    qz_set_advanced_param(s, "targetingLevel", 11);
    expectReport(QZ_ERROR_MODEL, "Invalid value (11) for advanced parameter targetingLevel : must be between 0 and 10.",
                 "tarvek::qz_set_advanced_param");
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 100);
    qz_set_advanced_param(s, "targetingLevel", 10);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_expr_get_int_value(s, sum), 12);
    qz_delete_solver(s);
}

}  // namespace
}  // namespace tarvek
