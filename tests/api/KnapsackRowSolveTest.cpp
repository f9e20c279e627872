// Random knapsack rows with weights of both signs, general integers and
// switched quantities, solved through the flat interface with the knapsack
// pattern on and judged against enumeration: with "global" every feasible
// model ends OPTIMAL at its optimum and every other one INCONSISTENT; the
// search alone returns only points that meet the row, and never a point
// worse than the optimum it was started from.

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "FlatKnapsackRow.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"

namespace tarvek {
namespace {

using test::FlatKnapsackRow;
using test::RandomKnapsackRow;

// What a solved row must satisfy whatever the status: a returned point meets
// the row and its objective is the point's; OPTIMAL is the optimum.
void expectSound(FlatKnapsackRow& m, const RandomKnapsackRow& r, const std::string& what) {
    const QzSolutionStatus status = qz_get_solution_status(m.s);
    if (status != QZ_STATUS_FEASIBLE && status != QZ_STATUS_OPTIMAL) return;
    const std::vector<long long> a = m.amounts();
    EXPECT_TRUE(r.feasible(a)) << what << ": the point misses the row, sum " << r.rowSum(a);
    EXPECT_EQ(qz_expr_get_int_value(m.s, m.objective), r.objective(a)) << what;
    if (status == QZ_STATUS_OPTIMAL) {
        EXPECT_EQ(r.objective(a), r.optimum) << what << ": OPTIMAL off the optimum";
    }
}

struct Tally {
    int solved = 0, inconsistent = 0, knapsacks = 0;
};

// With "global" the relaxation of a knapsack is the model: a feasible model
// ends OPTIMAL at its optimum, an infeasible one INCONSISTENT. A row that
// the preprocessing takes otherwise (a pinned row whose products its bound
// inference fixes, which the pivot pattern then solves for a decision) has
// no exact relaxation: it only has to end sound.
Tally solveGlobal(const std::vector<uint64_t>& seeds) {
    Tally t;
    for (const uint64_t seed : seeds) {
        const RandomKnapsackRow r(seed);
        const std::string what = "seed " + std::to_string(seed) + " " + r.describe();
        FlatKnapsackRow m(r);
        const bool knapsack = m.isKnapsack();
        t.knapsacks += knapsack;
        // The MIP task's proof ends the phase of a knapsack long before the
        // limit; the other shapes run to it, and a short one serves them.
        m.solve(true, knapsack ? 5000000 : 50000, static_cast<int>(seed % 7));
        expectSound(m, r, what);
        const QzSolutionStatus status = qz_get_solution_status(m.s);
        if (!r.hasSolution) {
            ++t.inconsistent;
            EXPECT_TRUE(status == QZ_STATUS_INCONSISTENT || (!knapsack && status == QZ_STATUS_INFEASIBLE))
                << what << ": status " << status;
            continue;
        }
        ++t.solved;
        EXPECT_NE(status, QZ_STATUS_INCONSISTENT) << what;
        if (!knapsack) continue;
        EXPECT_EQ(status, QZ_STATUS_OPTIMAL) << what << ": optimum " << r.optimum;
        if (status == QZ_STATUS_OPTIMAL || status == QZ_STATUS_FEASIBLE) {
            EXPECT_EQ(qz_expr_get_int_value(m.s, m.objective), r.optimum) << what;
        }
    }
    return t;
}

Tally solveGlobal(uint64_t first, uint64_t last) {
    std::vector<uint64_t> seeds;
    for (uint64_t seed = first; seed < last; ++seed) seeds.push_back(seed);
    return solveGlobal(seeds);
}

TEST(KnapsackRowSolveTest, GlobalSolvesEndOptimalAtTheEnumeratedOptimum) {
    const Tally t = solveGlobal(1, 301);
    std::printf("solved %d, inconsistent %d, knapsacks %d\n", t.solved, t.inconsistent, t.knapsacks);
    // The shapes are knapsacks, and most have a solution.
    EXPECT_GE(t.knapsacks, 255);
    EXPECT_GE(t.solved, 240);
    EXPECT_GE(t.inconsistent, 10);
}

// Rows whose preprocessing fixed items, each once ended FEASIBLE at its
// optimum with "global": the relaxation read a fixed part computed from
// constants alone (18 * 3 - 18 * 0 of two fixed items) as an inexact
// current value and proved nothing (658, 1850, 2494); a quantity whose
// switch the preprocessing fixed on kept 0 among the amounts of its column
// ([0, 2] for a quantity fixed at 2), and the relaxation's bound 28 lay
// past the optimum 27 (2393).
TEST(KnapsackRowSolveTest, RelaxationsOverFixedItemsAreExact) {
    const Tally t = solveGlobal({658, 1850, 2393, 2494});
    EXPECT_EQ(t.knapsacks, 4);
    EXPECT_EQ(t.solved, 4);
}

TEST(KnapsackRowSolveLongTest, GlobalSolvesEndOptimalAtTheEnumeratedOptimum) {
    const Tally t = solveGlobal(301, 3301);
    std::printf("solved %d, inconsistent %d, knapsacks %d\n", t.solved, t.inconsistent, t.knapsacks);
    EXPECT_GE(t.knapsacks, 2550);
    EXPECT_GE(t.inconsistent, 100);
}

// The search alone, from the solver's own start and from the optimum: every
// point it returns meets the row, and started from the optimum it returns
// the optimum's value (no point it held is lost for a worse one).
void searchFrom(uint64_t first, uint64_t last) {
    for (uint64_t seed = first; seed < last; ++seed) {
        const RandomKnapsackRow r(seed);
        if (!r.hasSolution) continue;
        const std::string what = "seed " + std::to_string(seed) + " " + r.describe();
        {
            FlatKnapsackRow m(r);
            m.solve(false, 20000, static_cast<int>(seed % 7));
            expectSound(m, r, what);
        }
        FlatKnapsackRow m(r);
        m.start(r.best);
        m.solve(false, 2000, static_cast<int>(seed % 7));
        expectSound(m, r, what + " from its optimum");
        const QzSolutionStatus status = qz_get_solution_status(m.s);
        EXPECT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << what << ": status " << status;
        EXPECT_EQ(qz_expr_get_int_value(m.s, m.objective), r.optimum) << what << " from its optimum";
    }
}

TEST(KnapsackRowSolveTest, TheSearchKeepsTheOptimumItStartsFrom) { searchFrom(1, 301); }

TEST(KnapsackRowSolveLongTest, TheSearchKeepsTheOptimumItStartsFrom) { searchFrom(301, 3301); }

// Five items under sum w x <= 15 with three negative weights and a general
// integer (x1 in [0, 6]), maximising sum v x: optimum 56 at x = (1, any, 1,
// 1, 1). Every feasible point given as the start of a short search comes
// back at least as good; the optimum comes back with "global" too, proved.
struct FiveItems {
    static constexpr long long w[5] = {-19, -6, -7, 11, 21};
    static constexpr long long v[5] = {0, 0, 3, 30, 23};
    FlatModel m;
    std::vector<int> x;
    int total = -1;
    FiveItems() {
        const int load = m.make(QZ_OP_SUM);
        total = m.make(QZ_OP_SUM);
        for (int i = 0; i < 5; ++i) {
            x.push_back(i == 1 ? m.intVar(0, 6) : m.make(QZ_OP_BOOL));
            qz_expr_add_operand(m.s, load, m.make(QZ_OP_PROD, {m.ic(w[i]), x.back()}));
            qz_expr_add_operand(m.s, total, m.make(QZ_OP_PROD, {m.ic(v[i]), x.back()}));
        }
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {load, m.ic(15)}));
        qz_add_objective(m.s, total, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(m.s);
        qz_set_nb_threads(m.s, 1);
        qz_add_phase(m.s);
    }
    void solve(const std::vector<long long>& start, bool global, long long iterations) {
        for (int i = 0; i < 5; ++i) qz_expr_set_int_value(m.s, x[i], start[i]);
        qz_set_advanced_param(m.s, "global", global ? 1 : 0);
        qz_phase_set_iteration_limit(m.s, 0, iterations);
        qz_phase_set_time_limit(m.s, 0, 60);
        qz_solve(m.s);
    }
};

TEST(KnapsackRowSolveTest, ASearchFromAFeasiblePointEndsAtLeastAsGood) {
    FiveItems k;
    ASSERT_EQ(k.m.s->model().transformedModel()->intKnapsacks.size(), 1u);
    int starts = 0;
    for (int code = 0; code < 16 * 7; ++code) {
        std::vector<long long> a = {code & 1, code / 16, (code >> 1) & 1, (code >> 2) & 1, (code >> 3) & 1};
        long long load = 0, value = 0;
        for (int i = 0; i < 5; ++i) load += FiveItems::w[i] * a[i], value += FiveItems::v[i] * a[i];
        if (load > 15) continue;
        ++starts;
        SCOPED_TRACE("start value " + std::to_string(value) + ", code " + std::to_string(code));
        k.solve(a, false, 100);
        const QzSolutionStatus status = qz_get_solution_status(k.m.s);
        EXPECT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << status;
        EXPECT_GE(qz_expr_get_int_value(k.m.s, k.total), value);
        long long kept = 0;
        for (int i = 0; i < 5; ++i) kept += FiveItems::w[i] * qz_expr_get_int_value(k.m.s, k.x[i]);
        EXPECT_LE(kept, 15);
    }
    EXPECT_GT(starts, 40);
}

TEST(KnapsackRowSolveTest, TheFiveItemKnapsackEndsOptimalAt56WithGlobal) {
    for (const std::vector<long long>& start : {std::vector<long long>{0, 0, 0, 0, 0}, {1, 0, 1, 1, 1}, {1, 6, 1, 0, 0}}) {
        for (int seed : {0, 1, 2}) {
            SCOPED_TRACE(seed);
            FiveItems k;
            qz_set_seed(k.m.s, seed);
            k.solve(start, true, 5000000);
            EXPECT_EQ(qz_get_solution_status(k.m.s), QZ_STATUS_OPTIMAL);
            EXPECT_EQ(qz_expr_get_int_value(k.m.s, k.total), 56);
        }
    }
}

// A start at the decisions' initial values (every boolean at 0) is a point
// the knapsack takes and then fills as its own start does: before any move
// the solution holds at least the items that fit in their order of gain
// per unit of weight, taken until the first that does not fit.
TEST(KnapsackRowSolveTest, AStartAtTheInitialValuesIsFilledBeforeTheFirstMove) {
    FlatModel m;
    std::vector<long long> w, v;
    uint64_t state = 7;
    const auto next = [&state](long long n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<long long>((state >> 33) % static_cast<uint64_t>(n));
    };
    const int load = m.make(QZ_OP_SUM);
    const int total = m.make(QZ_OP_SUM);
    long long weight = 0;
    for (int i = 0; i < 40; ++i) {
        w.push_back(1 + next(50));
        v.push_back(1 + next(50));
        weight += w.back();
        const int x = m.make(QZ_OP_BOOL);
        qz_expr_add_operand(m.s, load, m.make(QZ_OP_PROD, {m.ic(w.back()), x}));
        qz_expr_add_operand(m.s, total, m.make(QZ_OP_PROD, {m.ic(v.back()), x}));
    }
    const long long capacity = weight / 2;
    qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {load, m.ic(capacity)}));
    qz_add_objective(m.s, total, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(m.s);
    ASSERT_EQ(m.s->model().transformedModel()->intKnapsacks.size(), 1u);
    std::vector<int> order(40);
    for (int i = 0; i < 40; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return v[a] * w[b] > v[b] * w[a]; });
    long long room = capacity, prefix = 0;
    for (int i : order) {
        if (w[i] > room) break;
        room -= w[i];
        prefix += v[i];
    }
    qz_set_nb_threads(m.s, 1);
    qz_add_phase(m.s);
    qz_phase_set_iteration_limit(m.s, 0, 0);
    qz_solve(m.s);
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_FEASIBLE);
    EXPECT_GE(qz_expr_get_int_value(m.s, total), prefix);
    EXPECT_LE(qz_expr_get_int_value(m.s, load), capacity);
}


// A double row over float decisions whose domains reach the largest double
// (a missing bound stated through the flat interface) or over integers
// declared without bounds (the integer infinities), each item held by rows
// of its own. The bound store tightens the items to their rows, so the row
// becomes a knapsack over finite ends; its items' values must reach the
// decisions, whose declared domains no double holds (the integer
// infinities read as doubles are 2^63, outside the integers). The integers
// once ended with undefined values and every row broken. The references:
// the fractional knapsack (every item at its lower end, then the room
// filled in order of value per weight) and the enumerated integer optimum.
TEST(KnapsackRowSolveTest, ARowOverItemsWithoutFiniteEndsSolvesAsASum) {
    constexpr double kHuge = std::numeric_limits<double>::max();
    const double w[6] = {3, 5, 2, 7, 4, 6}, v[6] = {4, 9, 1, 8, 5, 3}, lo[6] = {-2, 0, 1, -1, 0, 2},
                 hi[6] = {4, 3, 5, 2, 6, 3};
    const double capacity = 30;
    double room = capacity, fractional = 0;
    for (int i = 0; i < 6; ++i) room -= w[i] * lo[i], fractional += v[i] * lo[i];
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return v[a] / w[a] > v[b] / w[b]; });
    for (int i : order) {
        const double take = std::min(hi[i] - lo[i], room / w[i]);
        room -= take * w[i];
        fractional += take * v[i];
    }
    double whole = -kHuge;
    std::vector<double> a(lo, lo + 6);
    while (true) {
        double load = 0, value = 0;
        for (int i = 0; i < 6; ++i) load += w[i] * a[i], value += v[i] * a[i];
        if (load <= capacity) whole = std::max(whole, value);
        int i = 0;
        while (i < 6 && ++a[i] > hi[i]) a[i] = lo[i], ++i;
        if (i == 6) break;
    }
    for (const bool integers : {false, true}) {
        SCOPED_TRACE(integers ? "integers without bounds" : "floats up to the largest double");
        FlatModel m;
        const int load = m.make(QZ_OP_SUM);
        const int total = m.make(QZ_OP_SUM);
        std::vector<int> x;
        for (int i = 0; i < 6; ++i) {
            x.push_back(integers ? m.intVar(LLONG_MIN + 1, LLONG_MAX) : m.floatVar(-kHuge, kHuge));
            qz_add_constraint(m.s, m.make(QZ_OP_GEQ, {x[i], m.dc(lo[i])}));
            qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {x[i], m.dc(hi[i])}));
            qz_expr_add_operand(m.s, load, m.make(QZ_OP_PROD, {m.dc(w[i]), x[i]}));
            qz_expr_add_operand(m.s, total, m.make(QZ_OP_PROD, {m.dc(v[i]), x[i]}));
        }
        qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {load, m.dc(capacity)}));
        qz_add_objective(m.s, total, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(m.s);
        qz_set_nb_threads(m.s, 1);
        qz_set_advanced_param(m.s, "global", 1);
        const int phase = qz_add_phase(m.s);
        qz_phase_set_iteration_limit(m.s, phase, 2000000);
        qz_phase_set_time_limit(m.s, phase, 60);
        qz_solve(m.s);
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
        const double optimum = integers ? whole : fractional;
        EXPECT_NEAR(qz_expr_get_double_value(m.s, total), optimum, 1e-6 * optimum);
        double kept = 0, value = 0;
        for (int i = 0; i < 6; ++i) {
            const double xi = integers ? static_cast<double>(qz_expr_get_int_value(m.s, x[i]))
                                       : qz_expr_get_double_value(m.s, x[i]);
            EXPECT_GE(xi, lo[i] - 1e-9) << i;
            EXPECT_LE(xi, hi[i] + 1e-9) << i;
            kept += w[i] * xi;
            value += v[i] * xi;
        }
        EXPECT_LE(kept, capacity + 1e-6);
        EXPECT_NEAR(value, optimum, 1e-6 * optimum);
    }
}

}  // namespace
}  // namespace tarvek
