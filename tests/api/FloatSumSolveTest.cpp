// A separable quadratic over floats under one equality sum, solved to the
// optimum computed here from its optimality conditions: 20 floats in [0, 8],
// sum of x = 60, minimise the sum of w_i (x_i - i/2)^2 with w_i = 1 + (i mod 3).
// The moves that keep sums carry the search once the equality holds.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BSolver.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

constexpr int kCount = 20;
constexpr double kTotal = 60.0;
constexpr double kUpper = 8.0;

double weight(int i) { return 1.0 + i % 3; }
double centre(int i) { return i / 2.0; }

// The minimum by the optimality conditions: x_i = clamp(i/2 - mu / (2 w_i), 0, 8)
// with the multiplier mu of the sum found by bisection (the sum of x falls as
// mu grows).
double quadraticOptimum() {
    auto point = [](double mu, int i) { return std::clamp(centre(i) - mu / (2 * weight(i)), 0.0, kUpper); };
    double lo = -1000.0, hi = 1000.0;
    for (int round = 0; round < 200; ++round) {
        const double mu = (lo + hi) / 2;
        double total = 0;
        for (int i = 1; i <= kCount; ++i) total += point(mu, i);
        (total > kTotal ? lo : hi) = mu;
    }
    double value = 0;
    for (int i = 1; i <= kCount; ++i) {
        const double d = point(lo, i) - centre(i);
        value += weight(i) * d * d;
    }
    return value;
}

struct Quadratic {
    BSolver* s = qz_create_solver();
    std::vector<int> x;
    int objective = -1;

    ~Quadratic() { qz_delete_solver(s); }

    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }

    explicit Quadratic(bool pivotPattern) {
        qz_set_verbosity(s, 0);
        std::vector<int> terms;
        for (int i = 1; i <= kCount; ++i) {
            x.push_back(make(QZ_OP_FLOAT, {dc(0.0), dc(kUpper)}));
            const int gap = make(QZ_OP_SUB, {x.back(), dc(centre(i))});
            terms.push_back(make(QZ_OP_PROD, {dc(weight(i)), gap, gap}));
        }
        qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, x), dc(kTotal)}));
        objective = make(QZ_OP_SUM, terms);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_set_advanced_param(s, "pivotPatternEnabled", pivotPattern ? 1 : 0);
        qz_close(s);
    }

    void solve(int seed, long long iterations) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, iterations);
        qz_solve(s);
    }
    // The improvements each move of the one thread's pool made, by name.
    long long improvements(const std::string& name) {
        long long total = 0;
        for (const auto& move : s->threadEnv(0).heuristic->movePool->moves())
            if (move->name() == name) total += static_cast<long long>(move->nbImprovements);
        return total;
    }
};

class FloatSumSolveTest : public ApiTest {};

TEST_F(FloatSumSolveTest, OptimumOfTheConditionsIsTheKnownValue) { EXPECT_NEAR(quadraticOptimum(), 184.75, 1e-9); }

// From x_i = 3 (feasible) and from the default start, with and without the
// pivot pattern, seeds 1 to 5: within 0.1 % of the optimum in 200,000
// iterations.
TEST_F(FloatSumSolveTest, SeparableQuadraticUnderOneEqualityReachesItsOptimum) {
    const double optimum = quadraticOptimum();
    for (bool pivotPattern : {true, false}) {
        for (bool fromThree : {true, false}) {
            for (int seed = 1; seed <= 5; ++seed) {
                Quadratic q(pivotPattern);
                if (fromThree)
                    for (int e : q.x) qz_expr_set_double_value(q.s, e, 3.0);
                q.solve(seed, 200000);
                expectNoReport();
                const std::string label = std::string(pivotPattern ? "pivot" : "no pivot") + (fromThree ? ", x = 3" : ", default") + ", seed " + std::to_string(seed);
                ASSERT_GE(qz_get_solution_status(q.s), QZ_STATUS_FEASIBLE) << label;
                const double value = qz_expr_get_double_value(q.s, q.objective);
                EXPECT_GE(value, optimum - 1e-6) << label;
                EXPECT_LE(value, optimum * 1.001) << label;
                long long newMoves = 0;
                for (const char* name : {"FloatIncreaseInSum", "FloatExchangeInSum", "MoveFloatMortage", "MoveFloatClique",
                                         "MoveFloatPropagation", "MoveFloatPropagation2"})
                    newMoves += q.improvements(name);
                EXPECT_GT(newMoves, 0) << label;
            }
        }
    }
}

}  // namespace
}  // namespace tarvek
