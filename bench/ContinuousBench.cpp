// Cost and reach of the continuous moves.
//
// Sweeps: on the chained Rosenbrock function with 100,000 decisions (and
// with 10, to show that a directional derivative does not grow with the
// graph), nanoseconds per visited node of a reverse sweep (the gradient) and
// microseconds per forward first-order sweep (partialDerivative) at random
// decisions, with the allocations they make.
//
// Attempts: allocations per attempt of each of the eight moves, after a
// warm-up, on Rosenbrock-1000.
//
// Solves: iterations, evaluations (work units of the continuous context:
// one per decision set, 2n per gradient, with the decisions the amplifier
// sets) and seconds of one-thread solves
// until the walk reaches the target of the checks: Rosenbrock-10 at 1e-4
// from the lower bounds and from (-1.2, 1, ...), and the bound-constrained
// quadratic at its optimum (reached: within two of the solver's tolerances,
// 1e-6 of the values' magnitudes), minimising f and maximising -f; with the
// defaults (seeds 1 to 5) and with each move alone, each with its work as a
// multiple of NLopt LD_LBFGS's on the same problem. Then NLopt's figures
// (evaluations: calls of the function with its gradient; units: 3n a call).
//
// Usage: ContinuousBench [sweeps] [derivatives] (default 20, 100000)
#include <nlopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"
#include "moves/ContinuousContext.h"
#include "moves/DerivativeEngine.h"
#include "moves/FloatGradient.h"
#include "moves/LBFGS.h"
#include "moves/SOLS.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "search/ThreadEnv.h"

using namespace tarvek;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --- Models through the flat interface ---

struct Model {
    // Owned: the destructor deletes it, together with the graph that graph() hands out by
    // reference, so a Model must outlive whatever points into either.
    BSolver* s = qz_create_solver();
    // Expression ids of the float decisions in creation order; later used to set starting values
    // and to read the solution.
    std::vector<int> x;
    int objective = -1;

    Model() { qz_set_verbosity(s, 0); }
    ~Model() { qz_delete_solver(s); }
    // A copy would hold the same solver pointer and delete it a second time, so the builders take
    // a Model by reference.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Operands are appended in list order, which matters for QZ_OP_SUB (left minus right) and
    // QZ_OP_FLOAT (lower bound, then upper). Nested make calls in the list run first, so an
    // operand exists before the expression that uses it.
    int make(QzOperator op, std::initializer_list<int> operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }
    int square(int e) { return make(QZ_OP_POW, {e, qz_create_int_constant(s, 2)}); }
    // The graph of the transformed model, not the expressions as entered; it is read here only
    // after a builder has called qz_close.
    const DagFixedFields& graph() { return s->model().transformedModel()->graph; }
};

// Sum over i < n - 1 of 100 (x[i+1] - x[i]^2)^2 + (1 - x[i])^2 on [-5, 10]^n.
void buildRosenbrock(Model& m, int n) {
    for (int i = 0; i < n; ++i) m.x.push_back(m.make(QZ_OP_FLOAT, {m.dc(-5), m.dc(10)}));
    // Created empty and filled by the loop with two terms per neighbouring pair: 2(n - 1)
    // operands, so 18 for n = 10.
    m.objective = qz_create_expression(m.s, QZ_OP_SUM);
    for (int i = 0; i + 1 < n; ++i) {
        // The gap is 0 when x[i+1] equals x[i]^2. At the start with all decisions at -5 it is -5 -
        // 25 = -30, so the product below is 100 * 900 = 90000 and the other term 6^2 = 36.
        const int gap = m.make(QZ_OP_SUB, {m.x[i + 1], m.square(m.x[i])});
        qz_expr_add_operand(m.s, m.objective, m.make(QZ_OP_PROD, {m.dc(100), m.square(gap)}));
        qz_expr_add_operand(m.s, m.objective, m.square(m.make(QZ_OP_SUB, {m.dc(1), m.x[i]})));
    }
    qz_add_objective(m.s, m.objective, QZ_OBJECTIVE_MINIMIZE);
    // Closing comes after the objective is added. Starting values, seed, parameters and phases are
    // set by the callers after this point.
    qz_close(m.s);
}

// Five of the ten centres lie outside [0, 1], so without the coupling terms those decisions would
// end on a bound. Shared by the solver's model and the NLopt function, which must describe the
// same f.
const double kCentres[] = {-0.5, 1.5, 0.3, -0.2, 0.8, 1.2, 0.1, 0.6, -1, 0.4};
// The least value of f over the box, as a literal: it gives the objective bound, the target and
// NLopt's stop value. Changing the centres, the weights or the coupling terms means recomputing
// it.
const double kQuadraticOptimum = 13.4044708824;
// The slack is relative to the optimum, and it applies to f itself, also when the model maximises
// -f.
const double kQuadraticTarget = kQuadraticOptimum * (1 + 4 * kTolerance);

void buildQuadratic(Model& m, bool maximise) {
    for (int i = 0; i < 10; ++i) m.x.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(1)}));
    const int f = qz_create_expression(m.s, QZ_OP_SUM);
    for (int i = 0; i < 10; ++i) {
        const int gap = m.make(QZ_OP_SUB, {m.x[i], m.dc(kCentres[i])});
        // The weights run from 1 to 10, so the curvature differs by a factor of ten between the
        // first and the last decision before the coupling terms are added.
        qz_expr_add_operand(m.s, f, m.make(QZ_OP_PROD, {m.dc(i + 1), m.square(gap)}));
    }
    for (int i = 0; i + 1 < 10; ++i) qz_expr_add_operand(m.s, f, m.square(m.make(QZ_OP_SUB, {m.x[i], m.x[i + 1]})));
    // Written as 0 - f, which keeps the same best point and flips the sign of the value; solve()
    // flips it back before comparing.
    m.objective = maximise ? m.make(QZ_OP_SUB, {m.dc(0), f}) : f;
    qz_add_objective(m.s, m.objective, maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(m.s);
}

// The Weber point of 30 points of [0, 10]^2: the sum of the distances to
// them, minimised over (x, y) in [-10, 20]^2, from the lower bounds.
struct Weber {
    std::vector<double> a, b;
    Weber() {
        // A fixed start value gives the same 30 points on each run. The unsigned product below
        // wraps modulo 2^32 by definition, which the generator relies on.
        uint32_t s = 20240917;
        auto unit = [&s] {
            s = s * 1664525u + 1013904223u;
            // Drops the low 8 bits and divides the remaining 24 by 2^24 = 16777216, so the result
            // is in [0, 1) and exact in a double.
            return static_cast<double>(s >> 8) / 16777216.0;
        };
        for (int i = 0; i < 30; ++i) {
            // Two separate statements fix the order of the draws: first a[i], then b[i].
            a.push_back(10 * unit());
            b.push_back(10 * unit());
        }
    }
    // The gradient of a sum of distances is the sum of the unit vectors from the points to (x, y).
    // It vanishes at a minimum that is not itself one of the points, so it checks a solution
    // without relying on weiszfeld().
    double gradientNorm(double x, double y) const {
        double gx = 0;
        double gy = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const double r = std::hypot(x - a[i], y - b[i]);
            gx += (x - a[i]) / r;
            gy += (y - b[i]) / r;
        }
        return std::hypot(gx, gy);
    }
    // Weiszfeld's iteration from the centroid until the point stays put.
    std::pair<double, double> weiszfeld() const {
        double x = 0;
        double y = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            // The divisor is the number of points the constructor draws; the two have to change
            // together for this to remain the centroid.
            x += a[i] / 30;
            y += b[i] / 30;
        }
        for (int k = 0; k < 100000; ++k) {
            double sx = 0, sy = 0, sw = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                const double r = std::hypot(x - a[i], y - b[i]);
                // Each point is weighted by the inverse of its distance; sx / sw and sy / sw are
                // then the weighted mean, which is the next iterate.
                sx += a[i] / r;
                sy += b[i] / r;
                sw += 1 / r;
            }
            // Exact equality is intended: the loop ends when a step reproduces the same two
            // doubles. The cap on k ends it if rounding keeps the last bits moving.
            if (sx / sw == x && sy / sw == y) break;
            x = sx / sw;
            y = sy / sw;
        }
        return {x, y};
    }
};

void buildWeber(Model& m, const Weber& w) {
    // The box is wider than the [0, 10]^2 that holds the points, so the minimum is interior and
    // the gradient norm there can be compared with 0.
    for (int i = 0; i < 2; ++i) m.x.push_back(m.make(QZ_OP_FLOAT, {m.dc(-10), m.dc(20)}));
    m.objective = qz_create_expression(m.s, QZ_OP_SUM);
    for (size_t i = 0; i < w.a.size(); ++i) {
        const int dx = m.square(m.make(QZ_OP_SUB, {m.x[0], m.dc(w.a[i])}));
        const int dy = m.square(m.make(QZ_OP_SUB, {m.x[1], m.dc(w.b[i])}));
        qz_expr_add_operand(m.s, m.objective, m.make(QZ_OP_SQRT, {m.make(QZ_OP_SUM, {dx, dy})}));
    }
    qz_add_objective(m.s, m.objective, QZ_OBJECTIVE_MINIMIZE);
    qz_close(m.s);
}

// --- Sweeps ---

// The nodes the reverse sweep reaches: the objective and everything below it.
uint32_t coneSize(const DagFixedFields& g, uint32_t objective) {
    std::vector<uint8_t> seen(g.nodeCount, 0);
    std::vector<uint32_t> stack{objective};
    // A node is marked when it is pushed, not when it is popped, so an operand shared by several
    // parents enters the stack once and is counted once. The explicit stack also keeps deep graphs
    // from using up the call stack.
    seen[objective] = 1;
    uint32_t count = 0;
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        ++count;
        for (uint32_t o : g.operandsOf(node)) {
            if (!seen[o]) {
                seen[o] = 1;
                stack.push_back(o);
            }
        }
    }
    return count;
}

void measureSweeps(int n, uint32_t sweeps, uint32_t derivatives, const bench::Table& table) {
    // Declared first and so destroyed last: the dags and the context below refer to its graph.
    Model m;
    buildRosenbrock(m, n);
    const DagFixedFields& g = m.graph();
    bench::ThreadDags dags(g, 1);
    Dag& dag = dags[0];
    uint32_t seed = 12345;
    ContinuousContext context(&dag, &seed);
    for (uint32_t j = 0; j < context.n; ++j) {
        // Spreads the decisions over a range from -2 to 2, well inside [-5, 10], so the sweeps run
        // at a generic point rather than at a bound. The commit follows once they are all set.
        dag.propagation().setDoubleValue(dag, context.floatDecision(j), -2 + 4 * randomUnit(seed));
    }
    dag.commit();
    DerivativeEngine& engine = *context.derivativeEngine;
    // One untimed call of each kind, so that work done only on first use stays out of the timings
    // and the allocation counts.
    engine.gradient();
    engine.partialDerivative(0);
    const uint32_t visited = coneSize(g, context.objective);

    uint64_t allocations = bench::allocationCount();
    auto start = Clock::now();
    for (uint32_t r = 0; r < sweeps; ++r) engine.gradient();
    const double sweepSeconds = secondsSince(start);
    const uint64_t sweepAllocations = bench::allocationCount() - allocations;

    allocations = bench::allocationCount();
    start = Clock::now();
    // The sum of the derivatives is used after the timing, so the compiler cannot discard the
    // calls as unused.
    double sink = 0;
    for (uint32_t r = 0; r < derivatives; ++r) sink += engine.partialDerivative(randomBelow(seed, context.n));
    const double derivativeSeconds = secondsSince(start);
    const uint64_t derivativeAllocations = bench::allocationCount() - allocations;
    if (sink == 42) std::printf(" ");
    // Example: 20 sweeps in 0.1 s over 500,000 visited nodes give 1e9 * 0.1 / (20 * 500,000) = 10
    // ns per node and 5,000 us per gradient. The last column is the total over both loops, not a
    // count per sweep.
    table.printRow({n, static_cast<double>(g.nodeCount), static_cast<double>(visited),
                    1e9 * sweepSeconds / (static_cast<double>(sweeps) * visited), 1e6 * sweepSeconds / sweeps,
                    1e6 * derivativeSeconds / derivatives,
                    static_cast<double>(sweepAllocations + derivativeAllocations)});
}

// --- Allocations per attempt ---

struct MoveKind {
    const char* name;
    // A factory rather than a move, because each measurement builds its move on a context of its
    // own.
    std::function<std::unique_ptr<Move>(ContinuousContext*)> make;
};

const std::vector<MoveKind>& moveKinds() {
    static const std::vector<MoveKind> kinds = {
        {"Gradient", [](ContinuousContext* c) { return std::make_unique<FloatGradient>(c); }},
        {"DirectGradient", [](ContinuousContext* c) { return std::make_unique<FloatDirectGradient>(c); }},
        {"DirectGradientSub", [](ContinuousContext* c) { return std::make_unique<FloatDirectGradientSub>(c); }},
        {"SOLS", [](ContinuousContext* c) { return std::make_unique<SOLS>(c); }},
        {"SOLSSub", [](ContinuousContext* c) { return std::make_unique<SOLSSub>(c); }},
        {"ConjugateGradient", [](ContinuousContext* c) { return std::make_unique<FloatConjugateGradient>(c); }},
        {"L-BFGS", [](ContinuousContext* c) { return std::make_unique<LBFGS>(c); }},
        {"BFGS", [](ContinuousContext* c) { return std::make_unique<BFGS>(c); }},
    };
    return kinds;
}

// An attempt as the heuristic drives it, kept when it lowers the objective.
void attempt(Dag& dag, Move& move, uint32_t objective) {
    // A move that finds no step returns before any propagation, and the outcome is still reported
    // to it.
    if (!move.perform()) {
        move.recordOutcome(MoveOutcome::Infeasible);
        return;
    }
    // Must precede the comparison, which reads the objective's value after the change.
    move.propagateAll();
    // The reference is stored as a raw word and has to be converted to a double. The comparison is
    // strict: an equal objective counts as rejected.
    const bool lower = dag.doubleTValue(objective) < wordToDouble(move.referenceObjectiveValue(0));
    move.recordOutcome(lower ? MoveOutcome::Improved : MoveOutcome::Rejected);
}

void measureAttempts(const bench::Table& table, int n, int warmUp, uint32_t attempts) {
    Model m;
    buildRosenbrock(m, n);
    const DagFixedFields& g = m.graph();
    for (const MoveKind& kind : moveKinds()) {
        bench::ThreadDags dags(g, 1);
        Dag& dag = dags[0];
        // Dag, seed and context are new for each kind, so no move starts from the point or the
        // random sequence another one left behind.
        uint32_t seed = 777;
        ContinuousContext context(&dag, &seed);
        std::unique_ptr<Move> move = kind.make(&context);
        // Run before the counter is read, so that buffers growing during the first attempts are
        // not charged to the measured ones.
        for (int k = 0; k < warmUp; ++k) attempt(dag, *move, context.objective);
        const uint64_t before = bench::allocationCount();
        const auto start = Clock::now();
        for (uint32_t k = 0; k < attempts; ++k) attempt(dag, *move, context.objective);
        const double seconds = secondsSince(start);
        // An average, which can be a fraction: 3 allocations in 200 attempts print as 0.015.
        table.printRow({kind.name, 1e6 * seconds / attempts,
                        static_cast<double>(bench::allocationCount() - before) / attempts});
    }
}

// --- Solves ---

struct Switches {
    const char* name;
    const char* only;  // null: the defaults
};

// One parameter per move, in the order of moveKinds(). Each string serves both as the parameter to
// set and as the label of its row.
const char* const kSwitches[] = {
    "moveFloatGradientEnabled", "moveFloatDirectGradientEnabled", "moveFloatDirectGradientSubEnabled",
    "moveFloatSOLSEnabled",     "moveFloatSOLSSubEnabled",        "moveFloatConjugateGradientEnabled",
    "moveFloatLBFGSEnabled",    "moveFloatBFGSEnabled",
};

// The bound is in the sense of the model's objective, so it is negative for max -f, while the
// target is in terms of f. For Rosenbrock the bound, 5e-5, is half the target, so a run that stops
// at its bound passes with a margin.
struct Problem {
    const char* name;
    std::function<void(Model&)> build;
    double bound;   // the walk stops there
    double target;  // for the figure's check, on the value of f
    bool maximised;
};

struct SolveFigures {
    double iterations = 0;
    double evaluations = 0;
    double seconds = 0;
    double worst = 0;  // the largest f over the runs
};

// Iterations, evaluations and seconds are means over the seeds, but worst keeps the largest f, so
// one failing seed shows in the row.
SolveFigures solve(const Problem& p, const char* only, int firstSeed, int seeds, long long budget) {
    SolveFigures figures;
    figures.worst = -INFINITY;
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        // A new model per seed: no solution or statistic carries over from the run before.
        Model m;
        p.build(m);
        qz_set_nb_threads(m.s, 1);
        qz_set_seed(m.s, seed);
        if (only != nullptr) {
            // Everything is switched off first and the chosen move switched on last. The loop also
            // clears that move's own switch, so the order matters.
            qz_set_advanced_param(m.s, "moveFloatDiversification", 0);
            for (const char* s : kSwitches) qz_set_advanced_param(m.s, s, 0);
            qz_set_advanced_param(m.s, only, 1);
        }
        qz_set_double_objective_bound(m.s, 0, p.bound);
        const int phase = qz_add_phase(m.s);
        // Ends the runs that do not get to the bound.
        qz_phase_set_iteration_limit(m.s, phase, budget);
        const auto start = Clock::now();
        qz_solve(m.s);
        figures.seconds += secondsSince(start);
        figures.iterations += static_cast<double>(qz_stats_get_nb_iterations(m.s, 0));
        // With one thread, environment 0 did all the work. It belongs to the solver, so it is read
        // before m goes out of scope; without a continuous context the run adds 0 evaluations.
        const ContinuousContext* context = m.s->threadEnv(0).continuousContext.get();
        figures.evaluations += context != nullptr ? static_cast<double>(context->totalEvaluations) : 0;
        const double v = qz_expr_get_double_value(m.s, m.objective);
        // For max -f the value -13.4 becomes 13.4, so a larger number is worse in both senses.
        figures.worst = std::max(figures.worst, p.maximised ? -v : v);
    }
    figures.iterations /= seeds;
    figures.evaluations /= seeds;
    figures.seconds /= seeds;
    return figures;
}

// The order is relied on in main: indices 0 and 1 are the Rosenbrock starts, matching peer[0] and
// peer[1], and the two quadratics share peer[2].
std::vector<Problem> problems() {
    auto start = [](bool classic) {
        // Captures classic by value, since the returned builder is called after start() and
        // problems() have returned.
        return [classic](Model& m) {
            buildRosenbrock(m, 10);
            for (int i = 0; i < 10; ++i) {
                qz_expr_set_double_value(m.s, m.x[i], classic ? (i % 2 == 0 ? -1.2 : 1.0) : -5.0);
            }
        };
    };
    return {
        {"Rosenbrock-10 from -5", start(false), 5e-5, 1e-4, false},
        {"Rosenbrock-10 from (-1.2, 1)", start(true), 5e-5, 1e-4, false},
        {"quadratic, min f", [](Model& m) { buildQuadratic(m, false); }, kQuadraticOptimum, kQuadraticTarget, false},
        {"quadratic, max -f", [](Model& m) { buildQuadratic(m, true); }, -kQuadraticOptimum, kQuadraticTarget, true},
    };
}

// --- NLopt ---

struct NloptProblem {
    int n;
    std::function<double(const double*, double*)> f;
};

double callObjective(unsigned, const double* x, double* gradient, void* data) {
    // The cast must name exactly the pair type that runNlopt passes as data. Its second member
    // counts the calls, from which the work units are derived.
    auto& p = *static_cast<std::pair<NloptProblem*, long>*>(data);
    ++p.second;
    return p.first->f(x, gradient);
}

double rosenbrock(const double* x, double* g, int n) {
    double f = 0;
    // Cleared first because each term adds to two neighbouring entries. NLopt may pass a null
    // gradient, in which case only f is computed.
    if (g != nullptr) std::fill(g, g + n, 0.0);
    for (int i = 0; i + 1 < n; ++i) {
        const double gap = x[i + 1] - x[i] * x[i];
        f += 100 * gap * gap + (1 - x[i]) * (1 - x[i]);
        if (g != nullptr) {
            // Example at (-1.2, 1): gap = 1 - 1.44 = -0.44, f = 19.36 + 4.84 = 24.2, g[0] = -211.2
            // - 4.4 = -215.6 and g[1] = -88.
            g[i] += -400 * gap * x[i] - 2 * (1 - x[i]);
            g[i + 1] += 200 * gap;
        }
    }
    return f;
}

double quadratic(const double* x, double* g) {
    double f = 0;
    if (g != nullptr) std::fill(g, g + 10, 0.0);
    for (int i = 0; i < 10; ++i) {
        f += (i + 1) * (x[i] - kCentres[i]) * (x[i] - kCentres[i]);
        if (g != nullptr) g[i] += 2 * (i + 1) * (x[i] - kCentres[i]);
    }
    for (int i = 0; i + 1 < 10; ++i) {
        f += (x[i] - x[i + 1]) * (x[i] - x[i + 1]);
        if (g != nullptr) {
            // The coupling term pulls its two decisions in opposite directions: with x[i] - x[i+1]
            // = 0.5, g[i] gains 1 and g[i+1] loses 1.
            g[i] += 2 * (x[i] - x[i + 1]);
            g[i + 1] -= 2 * (x[i] - x[i + 1]);
        }
    }
    return f;
}

struct NloptFigures {
    double calls = 0;
    double units = 0;
    double seconds = 0;
    double f = 0;
    int result = 0;
};

// The start is taken by value because NLopt writes its result into it; the caller's vector keeps
// the starting point.
NloptFigures runNlopt(NloptProblem problem, std::vector<double> x, double lo, double hi, double stop) {
    // Points at the local copy of the problem, which lives until nlopt_optimize has returned.
    std::pair<NloptProblem*, long> data{&problem, 0};
    nlopt_opt opt = nlopt_create(NLOPT_LD_LBFGS, static_cast<unsigned>(problem.n));
    nlopt_set_lower_bounds1(opt, lo);
    nlopt_set_upper_bounds1(opt, hi);
    nlopt_set_min_objective(opt, callObjective, &data);
    nlopt_set_stopval(opt, stop);
    nlopt_set_maxeval(opt, 100000);
    // Zero turns these tolerances off, so the run is meant to end at the stop value or at the
    // evaluation cap, not on a small step.
    nlopt_set_ftol_abs(opt, 0);
    nlopt_set_xtol_rel(opt, 0);
    NloptFigures figures;
    const auto start = Clock::now();
    figures.result = static_cast<int>(nlopt_optimize(opt, x.data(), &figures.f));
    figures.seconds = secondsSince(start);
    nlopt_destroy(opt);
    figures.calls = static_cast<double>(data.second);
    // A call sets n decisions (n units) and takes a gradient (2n units): 50 calls at n = 10 make
    // 1,500 units, comparable with totalEvaluations.
    figures.units = figures.calls * 3 * problem.n;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // A count on the command line wins over the smaller default of a small run.
    const uint32_t sweeps = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : small ? 2 : 20;
    const uint32_t derivatives = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : small ? 1000 : 100000;
    const long long weberIterations = small ? 2000 : 100000;

    std::printf("Derivative sweeps on chained Rosenbrock (%u gradients, %u directional derivatives)\n", sweeps,
                derivatives);
    const bench::Table sweepTable({{"decisions"}, {"nodes"}, {"visited"}, {"ns/node", 2}, {"us/gradient", 1},
                                   {"us/partial", 3}, {"allocations"}});
    sweepTable.printHeader();
    for (int n : {10, small ? 1000 : 100000}) measureSweeps(n, sweeps, derivatives, sweepTable);

    const int attemptsN = small ? 100 : 1000;
    const int warmUp = small ? 10 : 100;
    const uint32_t measured = small ? 20 : 200;
    std::printf("\nAttempts on Rosenbrock-%d after %d of warm-up (%u measured)\n", attemptsN, warmUp, measured);
    const bench::Table attemptTable({{"move", bench::Table::kText}, {"us/attempt", 1}, {"allocations", 3}});
    attemptTable.printHeader();
    measureAttempts(attemptTable, attemptsN, warmUp, measured);

    // The peer first: each solve row gives its work as a multiple of the
    // peer's on the same problem.
    std::vector<double> low(10, -5.0);
    std::vector<double> classic(10);
    // The same alternating start that problems() gives the solver; the ratio to NLopt's work is
    // only meaningful while both agree.
    for (int i = 0; i < 10; ++i) classic[i] = i % 2 == 0 ? -1.2 : 1.0;
    auto rosen = NloptProblem{10, [](const double* x, double* g) { return rosenbrock(x, g, 10); }};
    const NloptFigures peer[] = {
        runNlopt(rosen, low, -5, 10, 5e-5),
        runNlopt(rosen, classic, -5, 10, 5e-5),
        runNlopt(NloptProblem{10, quadratic}, std::vector<double>(10, 0.0), 0, 1, kQuadraticOptimum + 1e-6),
    };
    const char* const peerNames[] = {"Rosenbrock-10 from -5", "Rosenbrock-10 from (-1.2, 1)", "quadratic"};

    std::printf("\nSolves to the targets (one thread; defaults: mean over seeds 1-5; f: the worst run;\n"
                "x LBFGS: evaluations over NLopt LD_LBFGS's units on the problem)\n");
    const bench::Table solveTable({{"problem", bench::Table::kText}, {"moves", bench::Table::kText},
                                   {"iterations", 0}, {"evaluations", 0}, {"x LBFGS", 1}, {"seconds", 4}, {"f", 9},
                                   {"reached", bench::Table::kText}});
    solveTable.printHeader();
    const std::vector<Problem> solved = problems();
    double worstRosenbrock = 0;  // the largest multiple over the Rosenbrock starts and seeds
    for (size_t k = 0; k < solved.size(); ++k) {
        const Problem& p = solved[k];
        // Maps k = 2 and k = 3 to the one quadratic peer.
        const double peerUnits = peer[std::min<size_t>(k, 2)].units;
        auto row = [&](const char* label, const char* only, int firstSeed, int seeds) {
            // A small run uses a single seed and a smaller budget whatever the caller passes.
            const SolveFigures f = solve(p, only, firstSeed, small ? 1 : seeds, small ? 2000 : 100000);
            solveTable.printRow({p.name, label, f.iterations, f.evaluations, f.evaluations / peerUnits, f.seconds,
                                 f.worst, f.worst <= p.target ? "yes" : "no"});
            // Tests the seeds argument, which stays 5 for the defaults row even in a small run.
            // Only the per-seed rows count, so a small run leaves the worst multiple at 0.
            if (k < 2 && only == nullptr && seeds == 1) {
                worstRosenbrock = std::max(worstRosenbrock, f.evaluations / peerUnits);
            }
        };
        row("defaults", nullptr, 1, 5);
        // Each seed of the defaults on its own: every one must reach the target.
        const char* const seedLabels[] = {"seed 1", "seed 2", "seed 3", "seed 4", "seed 5"};
        for (int seed = 1; seed <= 5 && !small; ++seed) row(seedLabels[seed - 1], nullptr, seed, 1);
        // A small run stops at the defaults row and skips the moves on their own.
        if (small) continue;
        for (const char* s : kSwitches) row(s, s, 1, 1);
    }

    std::printf("\nRosenbrock-10, defaults: worst multiple of NLopt LD_LBFGS's units over both starts and seeds 1-5: "
                "%.2f\n", worstRosenbrock);

    std::printf("\nWeber point of 30 points (defaults, one thread, %lld iterations; the point and the\n"
                "gradient norm against Weiszfeld's iteration)\n", weberIterations);
    const Weber weber;
    // Computed once; the solves below are measured by their distance from this point.
    const auto [wx, wy] = weber.weiszfeld();
    const bench::Table weberTable({{"seed"}, {"iterations", 0}, {"evaluations", 0}, {"seconds", 4},
                                   {"distance", 12}, {"gradient norm", 12}});
    weberTable.printHeader();
    for (int seed = 1; seed <= (small ? 1 : 3); ++seed) {
        Model m;
        buildWeber(m, weber);
        qz_set_nb_threads(m.s, 1);
        qz_set_seed(m.s, seed);
        const int phase = qz_add_phase(m.s);
        // No objective bound is set for this problem, so this limit sets how long the walk goes on
        // refining the point.
        qz_phase_set_iteration_limit(m.s, phase, weberIterations);
        const auto start = Clock::now();
        qz_solve(m.s);
        const double seconds = secondsSince(start);
        const double x = qz_expr_get_double_value(m.s, m.x[0]);
        const double y = qz_expr_get_double_value(m.s, m.x[1]);
        const ContinuousContext* context = m.s->threadEnv(0).continuousContext.get();
        weberTable.printRow({seed, static_cast<double>(qz_stats_get_nb_iterations(m.s, 0)),
                             static_cast<double>(context->totalEvaluations), seconds, std::hypot(x - wx, y - wy),
                             weber.gradientNorm(x, y)});
    }

    std::printf("\nNLopt LD_LBFGS to the same targets (evaluations: calls; units: calls x 3n)\n");
    const bench::Table nloptTable({{"problem", bench::Table::kText}, {"calls"}, {"units"}, {"seconds", 4},
                                   {"f", 9}, {"result"}});
    nloptTable.printHeader();
    for (int k = 0; k < 3; ++k) {
        // The last value is NLopt's return code: positive for a normal stop, negative for a
        // failure.
        nloptTable.printRow({peerNames[k], peer[k].calls, peer[k].units, peer[k].seconds, peer[k].f, peer[k].result});
    }
    return 0;
}
