// Solves of box-constrained continuous models with the gradient,
// quasi-Newton and coordinate-search moves: the chained Rosenbrock function
// and a bound-constrained quadratic whose optimum the test computes itself,
// with the defaults and with each move alone; and the models that get no
// such move.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "../support/BoxQuadratic.h"
#include "../support/WeberPoint.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"
#include "search/Transaction.h"

namespace tarvek {
namespace {

// The eight switches of the continuous moves, in pool order, with the
// display name of the move each one adds on a 10-decision model.
struct ContinuousMoveCase {
    const char* parameter;
    const char* name;
};

const std::vector<ContinuousMoveCase> kMoves = {
    {"moveFloatGradientEnabled", "Gradient"},
    {"moveFloatDirectGradientEnabled", "DirectGradient"},
    {"moveFloatDirectGradientSubEnabled", "5-DirectGradientSub"},
    {"moveFloatSOLSEnabled", "SOLS"},
    {"moveFloatSOLSSubEnabled", "5-SOLSSub"},
    {"moveFloatConjugateGradientEnabled", "ConjugateGradient"},
    {"moveFloatLBFGSEnabled", "3-steps L-BFGS"},
    {"moveFloatBFGSEnabled", "3-steps L-BFGS"},
};

struct Model {
    BSolver* s = qz_create_solver();
    Model() { qz_set_verbosity(s, 0); }
    ~Model() { qz_delete_solver(s); }

    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {dc(lo), dc(hi)}); }
    int square(int e) { return make(QZ_OP_POW, {e, qz_create_int_constant(s, 2)}); }
    int sum(const std::vector<int>& terms) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (int t : terms) qz_expr_add_operand(s, e, t);
        return e;
    }

    // Only the given continuous move (none: the defaults), one thread, a seed.
    void configure(const char* only, int seed) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        if (only == nullptr) return;
        qz_set_advanced_param(s, "moveFloatDiversification", 0);
        for (const ContinuousMoveCase& m : kMoves) qz_set_advanced_param(s, m.parameter, 0);
        qz_set_advanced_param(s, only, 1);
    }
    // A phase of the given iteration budget; the search ends earlier once
    // its walk reaches the objective bound.
    void solve(long long iterations, double bound) {
        qz_set_double_objective_bound(s, 0, bound);
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, iterations);
        qz_solve(s);
    }
    long long iterations() { return qz_stats_get_nb_iterations(s, 0); }
    std::vector<std::string> poolNames() {
        std::vector<std::string> names;
        if (s->threadEnvCount() == 0) return names;
        for (const auto& move : s->threadEnv(0).heuristic->movePool->moves()) names.push_back(move->name());
        return names;
    }
};

// Sum over i < 9 of 100 (x[i+1] - x[i]^2)^2 + (1 - x[i])^2 on [-5, 10]^10.
struct Rosenbrock : Model {
    std::vector<int> x;
    int objective;

    explicit Rosenbrock(bool classicStart) {
        for (int i = 0; i < 10; ++i) x.push_back(floatVar(-5, 10));
        std::vector<int> terms;
        for (int i = 0; i + 1 < 10; ++i) {
            const int gap = make(QZ_OP_SUB, {x[i + 1], square(x[i])});
            terms.push_back(make(QZ_OP_PROD, {dc(100), square(gap)}));
            terms.push_back(square(make(QZ_OP_SUB, {dc(1), x[i]})));
        }
        objective = sum(terms);
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        for (int i = 0; i < 10; ++i) qz_expr_set_double_value(s, x[i], classicStart ? (i % 2 == 0 ? -1.2 : 1.0) : -5.0);
    }
    double value() { return qz_expr_get_double_value(s, objective); }
};

using testing::quadraticCentres;
using testing::quadraticOptimum;

// The quadratic of BoxQuadratic.h on [0, 1]^10, minimised, or its opposite
// maximised.
struct Quadratic : Model {
    int objective;

    explicit Quadratic(bool maximise) {
        std::vector<int> x;
        for (int i = 0; i < 10; ++i) x.push_back(floatVar(0, 1));
        std::vector<int> terms;
        for (int i = 0; i < 10; ++i) {
            const int gap = make(QZ_OP_SUB, {x[i], dc(quadraticCentres()[i])});
            terms.push_back(make(QZ_OP_PROD, {dc(i + 1), square(gap)}));
        }
        for (int i = 0; i + 1 < 10; ++i) terms.push_back(square(make(QZ_OP_SUB, {x[i], x[i + 1]})));
        objective = maximise ? make(QZ_OP_SUB, {dc(0), sum(terms)}) : sum(terms);
        qz_add_objective(s, objective, maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }
    // The value of f (not of -f).
    double f(bool maximise) {
        const double v = qz_expr_get_double_value(s, objective);
        return maximise ? -v : v;
    }
};

TEST(ContinuousSolveTest, TheQuadraticsOptimumIsTheOneComputedApart) {
    EXPECT_NEAR(quadraticOptimum(), 13.4044708824, 1e-9);
}

// The search stops once its walk is below half the target: the best
// solution it reports then holds at most the target. From (-1.2, 1, ...)
// some seeds first reach the local minimum near f = 3.987, where the
// conjugate-gradient move fails at every attempt: only the flips, given the
// weight it loses, take the walk out, well within the limit.
TEST(ContinuousSolveTest, DefaultsReachRosenbrockFromBothStarts) {
    for (bool classic : {false, true}) {
        for (int seed = 1; seed <= 6; ++seed) {
            Rosenbrock r(classic);
            r.configure(nullptr, seed);
            r.solve(10000, 5e-5);
            const std::string where = "seed " + std::to_string(seed) + (classic ? " from (-1.2, 1, ...)" : " from -5");
            EXPECT_LE(r.value(), 1e-4) << where;
            EXPECT_LT(r.iterations(), 10000) << where;
            // Work in the context's units (a decision set, 2n a gradient, the
            // amplifier's decisions): the conjugate-gradient move takes the
            // quasi-Newton step of its own steps, and at the local minimum the
            // failing search is not paid for again at every attempt (about
            // 240,000 units on seed 5 when it was). An L-BFGS takes 1,320 and
            // 2,010 units from these starts; these runs take at most 3,700.
            EXPECT_LT(r.s->threadEnv(0).continuousContext->totalEvaluations, 8000u) << where;
        }
    }
}

TEST(ContinuousSolveTest, EachGradientMoveAloneReachesRosenbrock) {
    const struct {
        const char* parameter;
        long long iterations;
    } cases[] = {
        {"moveFloatConjugateGradientEnabled", 2000},
        {"moveFloatLBFGSEnabled", 1000},
        {"moveFloatGradientEnabled", 30000},
    };
    for (const auto& c : cases) {
        for (bool classic : {false, true}) {
            Rosenbrock r(classic);
            r.configure(c.parameter, 1);
            r.solve(c.iterations, 5e-5);
            EXPECT_LE(r.value(), 1e-4) << c.parameter << (classic ? " from (-1.2, 1, ...)" : " from -5");
            EXPECT_LT(r.iterations(), c.iterations) << c.parameter;
        }
    }
}

// A walk that reaches the objective bound through decreases the heuristic
// counts as none (each below its tolerance) ends the search: the solution
// kept is that walk, not the best solution of the last counted improvement.
TEST(ContinuousSolveTest, TheWalkThatReachesTheBoundIsTheSolutionKept) {
    Rosenbrock r(false);
    r.configure("moveFloatSOLSEnabled", 1);
    r.solve(100000, 5e-5);
    EXPECT_LT(r.iterations(), 100000);
    EXPECT_LE(r.value(), 5e-5 + 1e-6);
}

// (1 - x)^2 + 100 (y - x^2)^2 on x in [-2, 0.5], y in [-1, 3]: the first
// square is at least (1 - 0.5)^2 = 0.25 there, the bound the close infers,
// and (0.5, 0.25) attains it. With several threads the first to reach the
// bound ends the run; the others hold points the search ranks as good (two
// values below 1 rank equal within 1e-6 of each other), 0.2500017 beside
// 0.2500008 on two threads and seed 0. The answer was the one found at the
// smaller iteration count, outside the bound's tolerance: FEASIBLE on 19 runs
// of 20. The answer is the point at the bound, OPTIMAL.
TEST(ContinuousSolveTest, AStopAtTheBoundAnswersWithThePointAtTheBound) {
    const double bound = (1 - 0.5) * (1 - 0.5);
    for (const int threads : {2, 4}) {
        for (int seed = 0; seed < 4; ++seed) {
            Model m;
            const int x = m.floatVar(-2, 0.5);
            const int y = m.floatVar(-1, 3);
            const int gap = m.make(QZ_OP_SUB, {y, m.make(QZ_OP_PROD, {x, x})});
            const int objective =
                m.sum({m.square(m.make(QZ_OP_SUB, {m.dc(1), x})), m.make(QZ_OP_PROD, {m.dc(100), m.square(gap)})});
            qz_add_objective(m.s, objective, QZ_OBJECTIVE_MINIMIZE);
            qz_close(m.s);
            qz_set_nb_threads(m.s, threads);
            qz_set_seed(m.s, seed);
            qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 1000000);
            qz_solve(m.s);
            const std::string where = std::to_string(threads) + " threads, seed " + std::to_string(seed);
            EXPECT_LT(qz_stats_get_nb_iterations(m.s, 0), 1000000) << where << ": the bound ends the run";
            EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL) << where;
            EXPECT_NEAR(qz_expr_get_double_value(m.s, objective), bound, kTolerance) << where;
        }
    }
}

// The heuristic judges objective values equal within its tolerance (1e-6 of
// their magnitudes, 2.7e-5 here): a solve stops once its walk is that close
// to the bound given (the optimum), and keeps the walk unless its best
// solution is within that tolerance of it. So the solve is judged at two
// tolerances; the moves themselves reach 1e-6 (ContinuousMovesTest).
TEST(ContinuousSolveTest, EachMoveAloneReachesTheQuadraticsOptimum) {
    const double optimum = quadraticOptimum();
    for (const ContinuousMoveCase& m : kMoves) {
        for (bool maximise : {false, true}) {
            Quadratic q(maximise);
            q.configure(m.parameter, 1);
            q.solve(10000, maximise ? -optimum : optimum);
            const std::string where = std::string(m.parameter) + (maximise ? " maximising -f" : " minimising f");
            EXPECT_NEAR(q.f(maximise), optimum, 2 * kTolerance * 2 * optimum) << where;
            EXPECT_LT(q.iterations(), 10000) << where;
            EXPECT_EQ(q.poolNames(), std::vector<std::string>{m.name}) << m.parameter;
        }
    }
}

// The Weber point: the sum of the distances to 30 fixed points, over
// [-10, 20]^2, from the lower bounds. Near the optimum the decreases are far
// below the heuristic's tolerance and then below the objective's own
// resolution, so the walk gets there by steps judged on the gradient, and
// the best solution follows it; the point must be Weiszfeld's.
constexpr double kWeberGradientNorm = 1e-6;

TEST(ContinuousSolveTest, DefaultsReachTheWeberPoint) {
    const testing::WeberInstance w = testing::weberInstance();
    const auto [wx, wy] = testing::weiszfeldPoint(w);
    ASSERT_LT(testing::weberGradientNorm(w, wx, wy), 1e-9) << "Weiszfeld's point is the optimum";
    for (int seed = 1; seed <= 3; ++seed) {
        Model m;
        const int x = m.floatVar(-10, 20);
        const int y = m.floatVar(-10, 20);
        std::vector<int> terms;
        for (size_t i = 0; i < w.a.size(); ++i) {
            const int dx = m.square(m.make(QZ_OP_SUB, {x, m.dc(w.a[i])}));
            const int dy = m.square(m.make(QZ_OP_SUB, {y, m.dc(w.b[i])}));
            terms.push_back(m.make(QZ_OP_SQRT, {m.sum({dx, dy})}));
        }
        qz_add_objective(m.s, m.sum(terms), QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
        m.configure(nullptr, seed);
        m.solve(20000, 0);
        const double px = qz_expr_get_double_value(m.s, x);
        const double py = qz_expr_get_double_value(m.s, y);
        EXPECT_LT(testing::weberGradientNorm(w, px, py), kWeberGradientNorm) << "seed " << seed;
        EXPECT_LT(std::hypot(px - wx, py - wy), 1e-5) << "seed " << seed;
    }
}

// Without the gradient moves only the float flips improve, and the
// amplifier extends each improving flip. Its work goes into the continuous
// units: one per decision it sets, at most 6 trials per amplification, so
// at most 6 k units after an improving k-flip (a bisection to 1e-4 would take
// about 15 trials).
TEST(ContinuousSolveTest, TheAmplifiersWorkIsCountedAndBounded) {
    for (int seed = 1; seed <= 3; ++seed) {
        Rosenbrock r(false);
        r.configure(nullptr, seed);
        qz_set_advanced_param(r.s, "moveFloatIntensification", 0);
        r.solve(3000, 5e-5);
        uint64_t bound = 0;
        uint64_t improvements = 0;
        for (const auto& move : r.s->threadEnv(0).heuristic->movePool->moves()) {
            const std::string& name = move->name();
            const size_t dash = name.find("-Float");
            const uint64_t k = dash == std::string::npos ? 10 : std::stoul(name.substr(0, dash));
            bound += 6 * k * move->nbImprovements;
            improvements += move->nbImprovements;
        }
        const uint64_t units = r.s->threadEnv(0).continuousContext->totalEvaluations;
        EXPECT_GT(improvements, 10u) << "seed " << seed;
        EXPECT_GT(units, improvements) << "seed " << seed << ": counted";
        EXPECT_LE(units, bound) << "seed " << seed << ": bounded";
    }
}

std::atomic<int> callsBeforeFailure{-1};

// (x - 3)^2, failing at the call the counter reaches 0 on.
double failingSquare(BSolver* s, ExternalBuffer* buffer, void*) {
    if (callsBeforeFailure.fetch_sub(1) == 0) throw std::runtime_error("native function failed");
    const double x = qz_buffer_get_double_value(s, buffer, 0);
    return (x - 3) * (x - 3);
}

void armFailure(BSolver*, QzCallbackType, void*) { callsBeforeFailure = 37; }

class ContinuousSolveErrorTest : public ApiTest {};

// An error in the middle of a coordinate-search attempt, whose trials are
// committed as they go, leaves the thread's state whole: the attempt's
// transaction is closed and the next solve starts from a consistent walk.
TEST_F(ContinuousSolveErrorTest, AnErrorInsideACoordinateSearchLeavesTheThreadUsable) {
    Model m;
    const int x = m.floatVar(-10, 10);
    const int call = m.make(QZ_OP_CALL, {qz_create_native_function(m.s, &failingSquare, nullptr), x});
    qz_add_objective(m.s, call, QZ_OBJECTIVE_MINIMIZE);
    qz_close(m.s);
    m.configure("moveFloatSOLSEnabled", 1);
    qz_add_callback(m.s, QZ_CALLBACK_PHASE_STARTED, &armFailure, nullptr);
    m.solve(1000, -1);
    expectReport(QZ_ERROR_INTERNAL, "native function failed", "tarvek::qz_solve");
    ThreadEnv& env = m.s->threadEnv(0);
    EXPECT_EQ(&env.dag->transaction(), &env.dag->baseTransaction());
    EXPECT_TRUE(env.dag->isCorrectlyCommitted());

    qz_remove_callback_2(m.s, QZ_CALLBACK_PHASE_STARTED, &armFailure, nullptr);
    callsBeforeFailure = -1000000000;
    m.solve(1000, 1e-8);
    expectNoReport();
    const double value = qz_expr_get_double_value(m.s, x);
    EXPECT_NEAR(value, 3.0, 1e-3);
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(m.s, call), (value - 3) * (value - 3));
}

// The continuous moves come after the float flips, in the switches' order,
// with or without the diversification moves; none without intensification.
TEST(ContinuousSolveTest, PoolOrderAndSwitches) {
    std::vector<std::string> allEight;
    for (const ContinuousMoveCase& m : kMoves) allEight.push_back(m.name);
    {
        Quadratic q(false);
        q.configure(nullptr, 1);
        q.solve(1, -1e300);
        const std::vector<std::string> names = q.poolNames();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "ConjugateGradient");
        EXPECT_EQ(std::count(names.begin(), names.end(), "ConjugateGradient"), 1);
        EXPECT_GT(names.size(), 1u) << "the float flips stay";
    }
    {
        Quadratic q(false);
        q.configure("moveFloatGradientEnabled", 1);
        for (const ContinuousMoveCase& m : kMoves) qz_set_advanced_param(q.s, m.parameter, 1);
        q.solve(1, -1e300);
        EXPECT_EQ(q.poolNames(), allEight);
    }
    {
        Quadratic q(false);
        q.configure(nullptr, 1);
        for (const ContinuousMoveCase& m : kMoves) qz_set_advanced_param(q.s, m.parameter, 1);
        qz_set_advanced_param(q.s, "moveFloatIntensification", 0);
        q.solve(1, -1e300);
        for (const std::string& name : q.poolNames()) {
            EXPECT_EQ(std::find(allEight.begin(), allEight.end(), name), allEight.end()) << name;
        }
        EXPECT_NE(q.s->threadEnv(0).continuousContext, nullptr) << "the context exists all the same";
    }
}

// Only a model with one objective, no constraint and only float decisions
// gets the context and the continuous moves.
TEST(ContinuousSolveTest, OnlyBoxConstrainedContinuousModelsGetTheContext) {
    enum Variant { plain, extraBoolean, constraint, twoObjectives, maximised };
    for (Variant v : {plain, extraBoolean, constraint, twoObjectives, maximised}) {
        Model m;
        const int x = m.floatVar(0, 4);
        const int y = m.floatVar(-1, 1);
        const int f = m.sum({m.square(m.make(QZ_OP_SUB, {x, m.dc(1)})), m.square(y)});
        const int objective = v == extraBoolean ? m.make(QZ_OP_SUM, {f, m.make(QZ_OP_BOOL)}) : f;
        qz_add_objective(m.s, objective, v == maximised ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
        // Not a bound of one decision, which closing would turn into its bounds.
        if (v == constraint) qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, {x, y}), m.dc(3)}));
        if (v == twoObjectives) qz_add_objective(m.s, y, QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
        m.configure(nullptr, 1);
        m.solve(1, v == maximised ? 1e300 : -1e300);
        const bool expected = v == plain || v == maximised;
        const ContinuousContext* context = m.s->threadEnv(0).continuousContext.get();
        EXPECT_EQ(context != nullptr, expected) << v;
        const std::vector<std::string> names = m.poolNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "ConjugateGradient"), expected ? 1 : 0) << v;
        if (context != nullptr) {
            EXPECT_EQ(context->sign, v == maximised ? -1 : 1);
        }
    }
}

}  // namespace
}  // namespace tarvek
