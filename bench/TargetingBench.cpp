// Cost of the targeting search.
//
// Picks: 10,000 violated comparisons x_k-chain <= c_k, each over a chain of
// depth 1, 8 or 32 (alternately e + 7 and 2e - 3) above an integer decision
// x_k; a targeted pick walks from the comparison down the chain to x_k and a
// value for it (what the satisfaction search does for a violated constraint).
// Prints nanoseconds, walk steps and allocations per pick, per depth.
//
// Solves: iterations per second of a one-thread solve through the flat
// interface at "targetingLevel" 0, 5 and 10, on twenty equalities (linear
// over 10^9-wide integers, |u - v|, max, iif, squares[i], x / y, floor) and a
// 0/1 knapsack objective whose bound is out of reach, so that every solve
// runs its whole budget.
//
// Usage: TargetingBench [picks per depth] [solve iterations] (default 1000000, 300000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/DagFixedFields.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"

using namespace tarvek;

namespace {

// The divisor of the step average and the period of the timed loop: 1,000,000 picks visit each
// comparison 100 times, 10,000 visit each once.
constexpr uint32_t kComparisons = 10000;
constexpr int64_t kStart = 500000;

// The chain's value above x.
int64_t chainValue(int64_t x, uint32_t depth) {
    // Must alternate exactly as the graph built in measurePicks, since the right-hand sides are
    // derived from it. Two steps turn x into 2x + 11, so depth 1 gives 500007 from kStart, depth 8
    // gives 8000165 and depth 32 gives 32768720885, which needs the 64-bit type.
    for (uint32_t j = 0; j < depth; ++j) x = j % 2 == 0 ? x + 7 : 2 * x - 3;
    return x;
}

// The time and allocations are averages over the timed picks, while the steps come from a separate
// untimed walk of each comparison.
struct PickFigures {
    double nanoseconds;
    double steps;
    double allocations;
};

// Builds a graph of independent chains, puts every decision at kStart so that all comparisons are
// violated, then times satisfy() over them in turn. picks is a divisor of the results, so it must
// be above zero.
PickFigures measurePicks(uint32_t depth, uint64_t picks) {
    DagFixedFields g;
    std::vector<uint32_t> decisions;
    std::vector<uint32_t> comparisons;
    const uint32_t lo = g.addIntConstant(0);
    const uint32_t hi = g.addIntConstant(1000000);
    for (uint32_t k = 0; k < kComparisons; ++k) {
        const uint32_t x = g.addNode(kindInteger, {lo, hi});
        uint32_t e = x;
        for (uint32_t j = 0; j < depth; ++j)
            e = j % 2 == 0 ? g.addNode(kindSum, {e}, {7}) : g.addNode(kindScalarSum, {e}, {2, -3});
        // Violated at x = kStart by a few thousand.
        const uint32_t c = g.addIntConstant(chainValue(kStart, depth) - 1000 - k);
        // The excess is 1000 + k, so 1000 to 10999. At depth 1 the last comparison needs x to fall
        // to 489001, and deeper chains need a smaller move, so a satisfying value exists within
        // 0..1000000 for each one.
        const uint32_t leq = g.addNode(kindLeq, {e, c});
        g.constraints.push_back(leq);
        decisions.push_back(x);
        comparisons.push_back(leq);
    }
    g.addObjective(decisions[0], 0);
    g.closeGraph(8);
    // The same range as the lo and hi operands; the two must be changed together.
    for (uint32_t x : decisions) {
        g.lowerBound[x] = 0;
        g.upperBound[x] = 1000000;
    }
    g.closeSearchData();
    // Declared before dag, as is g, so that both are destroyed after it.
    RootSolution root(g);
    Dag dag(g, new IncrementalSolution(root));
    // The picks below write their result to locals and the loop never applies it, so it leaves
    // this assignment, and with it the violations, in place.
    for (uint32_t x : decisions) dag.setDecisionValue(x, kStart);
    dag.commit();
    // Passed by address, so it must live as long as targeting; the fixed start makes runs
    // repeatable.
    uint32_t seed = 7919;
    TargetingContext targeting(&dag, nullptr, &seed);

    // Steps of one walk per comparison, counted on the interval visitor.
    uint64_t steps = 0;
    FindBetweenVisitor& walk = targeting.betweenVisitor;
    for (uint32_t n : comparisons) {
        // Asks for the comparison to take a value in 1..1, that is, to become true.
        walk.startInt(n, 1, 1);
        while (!walk.done()) {
            walk.step();
            ++steps;
        }
        if (!walk.found) std::fprintf(stderr, "a walk found nothing at depth %u\n", depth);
    }

    uint64_t found = 0;
    // Read after the counting walks, so that their allocations stay out of the figure.
    const uint64_t before = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t p = 0; p < picks; ++p) {
        uint32_t decision = 0;
        int64_t value = 0;
        // Summing the results also gives the check below something to compare with picks; a
        // shortfall is reported but the figures are still returned.
        found += targeting.satisfy(comparisons[p % kComparisons], decision, value) ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t allocations = bench::allocationCount() - before;
    if (found != picks) std::fprintf(stderr, "%llu picks of %llu found nothing\n",
                                     static_cast<unsigned long long>(picks - found),
                                     static_cast<unsigned long long>(picks));
    return {seconds * 1e9 / static_cast<double>(picks), static_cast<double>(steps) / kComparisons,
            static_cast<double>(allocations) / static_cast<double>(picks)};
}

// --- The solve ---

void onError(QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    // Ending the process here is why the qz_ calls below carry no error checks of their own.
    std::exit(1);
}

// Shorthand for building expressions in one solver. Every Builder starts from the same seed, so
// each call of equalitiesWithKnapsack gives the same instance, provided the order of the draws is
// kept.
struct Builder {
    BSolver* s;
    uint32_t seed = 20240917;
    long long draw(long long lo, long long hi) {
        // Relies on unsigned wraparound modulo 2^32. The range hi - lo + 1 must fit in 32 bits;
        // the widest used here is 1000000001.
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<long long>(seed % static_cast<uint32_t>(hi - lo + 1));
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int dc(double v) { return qz_create_double_constant(s, v); }
    // Operands are appended in list order, which matters for division, iif and array access. An
    // empty list leaves the node open for operands added later, as for the sums and the array.
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int intVar(long long lo, long long hi) { return make(QZ_OP_INT, {ic(lo), ic(hi)}); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {dc(lo), dc(hi)}); }
    void equal(int a, int b) { qz_add_constraint(s, make(QZ_OP_EQ, {a, b})); }
};

BSolver* equalitiesWithKnapsack() {
    Builder b{qz_create_solver()};
    qz_set_verbosity(b.s, 0);
    const long long G = 1000000000;
    for (long long a : {3LL, -11LL, 17LL, 2LL}) {
        const int x = b.intVar(0, G);
        // The right side is computed from a drawn x, so a solution exists: with a = -11 and a draw
        // of 5 the target is -48.
        b.equal(b.make(QZ_OP_SUM, {b.make(QZ_OP_PROD, {b.ic(a), x}), b.ic(7)}), b.ic(a * b.draw(0, G) + 7));
    }
    for (int k = 0; k < 3; ++k) {
        const int u = b.intVar(0, G), v = b.intVar(0, G);
        b.equal(b.make(QZ_OP_DIST, {u, v}), b.ic(b.draw(0, G)));
        b.equal(b.make(QZ_OP_MAX, {b.intVar(0, G), b.intVar(0, G), b.intVar(0, G)}), b.ic(b.draw(1, G)));
        // The condition is a free boolean, so only the branch it selects has to equal the target.
        b.equal(b.make(QZ_OP_IIF, {b.make(QZ_OP_BOOL), b.intVar(0, G), b.intVar(0, G)}), b.ic(b.draw(1, G)));
    }
    const int squares = b.make(QZ_OP_ARRAY);
    for (long long k = 0; k < 10000; ++k) qz_expr_add_operand(b.s, squares, b.ic(k * k));
    // The squares are distinct, so one index alone fits each target: 7052 for 49730704 and 1234
    // for 1522756.
    for (long long root : {7052LL, 1234LL}) b.equal(b.make(QZ_OP_AT, {squares, b.intVar(0, 9999)}), b.ic(root * root));
    // Both quotients are within reach, as 7.25 / 1 and 1 / 2.5, and the lower bound of 1 keeps the
    // divisor from zero.
    for (double q : {7.25, 0.4}) b.equal(b.make(QZ_OP_DIV, {b.floatVar(1, 1000), b.floatVar(1, 1000)}), b.dc(q));
    for (int k = 0; k < 3; ++k) b.equal(b.make(QZ_OP_FLOOR, {b.floatVar(0, 1e6)}), b.ic(b.draw(0, 999999)));
    // 200 items, weights 5..54, values 1..100, capacity a third of the total.
    const int weight = b.make(QZ_OP_SUM);
    const int value = b.make(QZ_OP_SUM);
    long long total = 0;
    for (int i = 0; i < 200; ++i) {
        const int x = b.make(QZ_OP_BOOL);
        const long long w = b.draw(5, 54);
        total += w;
        qz_expr_add_operand(b.s, weight, b.make(QZ_OP_PROD, {b.ic(w), x}));
        qz_expr_add_operand(b.s, value, b.make(QZ_OP_PROD, {b.ic(b.draw(1, 100)), x}));
    }
    // Added after the loop because the capacity needs the full total; the integer division rounds
    // it down.
    qz_add_constraint(b.s, b.make(QZ_OP_LEQ, {weight, b.ic(total / 3)}));
    qz_add_objective(b.s, value, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(b.s);
    return b.s;
}

// Solves a fresh copy of the model, and owns and deletes the solver that equalitiesWithKnapsack
// returns. The clock covers qz_solve alone, not the building.
double solveRate(int level, long long iterations, bool& feasible) {
    BSolver* s = equalitiesWithKnapsack();
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, 3);
    // The one setting that differs between calls; model, seed and thread count stay the same, so
    // the rates are comparable.
    qz_set_advanced_param(s, "targetingLevel", level);
    const int p = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, p, iterations);
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Uses the iterations the phase reports rather than the limit. This and the status must be
    // read before the solver is deleted.
    const double rate = static_cast<double>(qz_stats_get_nb_iterations(s, p)) / seconds;
    feasible = qz_get_solution_status(s) != QZ_STATUS_INFEASIBLE;
    qz_delete_solver(s);
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // A number on the command line takes precedence over the small size.
    const uint64_t picks = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 10000 : 1000000;
    const long long iterations = argc > 2 ? std::atoll(argv[2]) : small ? 3000 : 300000;
    qz_set_exception_callback(&onError, nullptr);

    std::printf("Targeted picks on %u violated comparisons (%llu picks per depth)\n", kComparisons,
                static_cast<unsigned long long>(picks));
    const bench::Table picksTable{{"depth"}, {"ns/pick", 1}, {"steps/pick", 1}, {"allocations/pick", 4}};
    picksTable.printHeader();
    for (uint32_t depth : {1u, 8u, 32u}) {
        const PickFigures f = measurePicks(depth, picks);
        picksTable.printRow({depth, f.nanoseconds, f.steps, f.allocations});
    }

    std::printf("\nSolve of twenty equalities and a knapsack objective, one thread, %lld iterations\n", iterations);
    const bench::Table solveTable{{"targetingLevel"}, {"iterations/s"}, {"feasible", bench::Table::kText}};
    solveTable.printHeader();
    for (int level : {0, 5, 10}) {
        bool feasible = false;
        const double rate = solveRate(level, iterations, feasible);
        solveTable.printRow({level, rate, feasible ? "yes" : "no"});
    }
    return 0;
}
