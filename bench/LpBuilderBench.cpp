// The linear-relaxation builder on two models: the workload W1 of
// DagMovesBench (100,000 integer decisions in [0, 1000], 2,000 constraints
// "weighted sum of 50 decisions <= bound", the objective the sum of those
// sums) and a 0/1 knapsack of 1,000 items. Prints microseconds and heap
// allocations per reset, per random selection (at most 500 decisions) and
// per buildAndLoad of that selection, then the same for a build over all
// decisions.

#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "model/MipSolver.h"
#include "nodes/Dag.h"
#include "search/LpBuilder.h"
#include "search/Random.h"

namespace {

using namespace tarvek;
using Clock = std::chrono::steady_clock;

// The seed is fixed, so the drawn operands and coefficients do not vary between runs. Operands are
// drawn with replacement, so a sum may hold the same decision twice.
void buildW1(DagFixedFields& g) {
    constexpr uint32_t kDecisions = 100000, kConstraints = 2000, kTerms = 50;
    constexpr int64_t kMax = 1000;
    const uint32_t zero = g.addIntConstant(0);
    const uint32_t top = g.addIntConstant(kMax);
    std::vector<uint32_t> decisions;
    for (uint32_t k = 0; k < kDecisions; ++k) decisions.push_back(g.addNode(kindInteger, {zero, top}));
    uint32_t seed = 12345;
    std::vector<uint32_t> sums, operands(kTerms);
    // One entry longer than the operands: the last slot is the constant term of the sum, set to 0
    // below.
    std::vector<int64_t> coefficients(kTerms + 1);
    for (uint32_t c = 0; c < kConstraints; ++c) {
        for (uint32_t t = 0; t < kTerms; ++t) {
            operands[t] = decisions[randomBelow(seed, kDecisions)];
            // Coefficients run from 1 to 9, with a mean of 5, which the bound of the constraint
            // relies on.
            coefficients[t] = 1 + randomBelow(seed, 9);
        }
        coefficients[kTerms] = 0;
        sums.push_back(g.addNode(kindScalarSum, operands, coefficients));
        // The bound is 50 * 5 * 1000 / 2 = 125,000, half of what an average sum reaches with all
        // its decisions at 1000. The constraint can therefore bind without forcing the decisions
        // to 0.
        g.constraints.push_back(g.addNode(kindLeq, {sums.back(), g.addIntConstant(kTerms * 5 * kMax / 2)}));
    }
    std::vector<int64_t> noConstant = {0};
    // The objective takes the same sum nodes that the constraints use, so the graph holds each
    // weighted sum once.
    g.addObjective(g.addNode(kindSum, sums, noConstant), 0);
    g.closeGraph(8);
    // The bound arrays are indexed by node id, not by position in the decision list.
    for (uint32_t d : decisions) {
        g.lowerBound[d] = 0;
        g.upperBound[d] = kMax;
    }
    g.closeSearchData();
}

// Weights and values are drawn in turn from one fixed seed, each from 1 to 100. The capacity is
// 1000 * 50 / 4 = 12,500, about a quarter of the expected total weight of 50,500, so only part of
// the items fits.
void buildKnapsack(DagFixedFields& g) {
    constexpr uint32_t kItems = 1000;
    uint32_t seed = 777;
    std::vector<uint32_t> items;
    std::vector<int64_t> weights, values;
    for (uint32_t k = 0; k < kItems; ++k) {
        items.push_back(g.addNode(kindBoolean, {}));
        weights.push_back(1 + randomBelow(seed, 100));
        values.push_back(1 + randomBelow(seed, 100));
    }
    // Both coefficient lists need a closing constant term, as in the sums of W1.
    weights.push_back(0);
    values.push_back(0);
    const uint32_t weight = g.addNode(kindScalarSum, items, weights);
    g.constraints.push_back(g.addNode(kindLeq, {weight, g.addIntConstant(kItems * 50 / 4)}));
    g.addObjective(g.addNode(kindScalarSum, items, values), 1);
    g.closeGraph(8);
    g.closeSearchData();
}

// Holds totals over the rounds, not means; the caller divides by the number of rounds when
// printing.
struct Figure {
    double micros = 0;
    double allocations = 0;
    void add(Clock::time_point start, uint64_t allocationsBefore) {
        // The clock is read before the allocation counter, so this counter read stays out of the
        // measured time.
        micros += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        allocations += static_cast<double>(bench::allocationCount() - allocationsBefore);
    }
};

// Both round counts must be positive, because they are the divisors of the printed means.
void measure(const char* name, const DagFixedFields& graph, int rounds, int fullRounds) {
    bench::ThreadDags dags(graph, 1);
    Dag& dag = dags[0];
    dag.propagation().setRestricted(false);
    // The builder receives the address of this seed, so it is declared before the builder and
    // lives longer.
    uint32_t seed = 4242;
    LpBuilder lp(graph, &dag, &seed);
    mipsolver::MipSolver& solver = lp.ownSolver();
    Figure reset, select, build, full;
    int32_t columns = 0, rows = 0, fullColumns = 0, fullRows = 0;
    // A first round outside the figures lets every buffer reach its size.
    for (int r = -1; r < rounds; ++r) {
        Clock::time_point t = Clock::now();
        uint64_t a = bench::allocationCount();
        lp.reset();
        if (r >= 0) reset.add(t, a);
        t = Clock::now();
        a = bench::allocationCount();
        lp.selectRandomDecisions();
        if (r >= 0) select.add(t, a);
        t = Clock::now();
        a = bench::allocationCount();
        if (!lp.buildAndLoad(solver, 0, false)) std::printf("%s: unusable bounds\n", name);
        if (r >= 0) build.add(t, a);
        // Overwritten in each round, so the printed size is that of the last random selection, not
        // a mean.
        columns = lp.numColumns();
        rows = lp.numRows();
    }
    for (int r = -1; r < fullRounds; ++r) {
        lp.reset();
        lp.selectAllBoolDecisions();
        lp.selectAllIntDecisions();
        lp.selectAllFloatDecisions();
        // The clock starts after the reset and the three selections, so only the build and load
        // over all decisions is measured. Neither model has float decisions; that selection keeps
        // the routine independent of the model.
        const Clock::time_point t = Clock::now();
        const uint64_t a = bench::allocationCount();
        lp.buildAndLoad(solver, 0, false);
        if (r >= 0) full.add(t, a);
        fullColumns = lp.numColumns();
        fullRows = lp.numRows();
    }
    // The warm-up round, r = -1, is in neither the totals nor these divisors.
    const double n = rounds, m = fullRounds;
    std::printf("%s\n", name);
    std::printf("  reset                         %10.1f us %10.1f allocations\n", reset.micros / n, reset.allocations / n);
    std::printf("  random selection (500)        %10.1f us %10.1f allocations\n", select.micros / n, select.allocations / n);
    std::printf("  buildAndLoad of it            %10.1f us %10.1f allocations  (%d columns, %d rows)\n",
                build.micros / n, build.allocations / n, columns, rows);
    std::printf("  buildAndLoad, all decisions   %10.1f us %10.1f allocations  (%d columns, %d rows)\n", full.micros / m,
                full.allocations / m, fullColumns, fullRows);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    DagFixedFields w1;
    buildW1(w1);
    // Full builds of W1 cover 100,000 decisions and get 3 rounds, against 50 for the 1,000 items
    // of the knapsack.
    measure("W1 (100,000 integer decisions, 2,000 sums of 50)", w1, small ? 2 : 200, small ? 1 : 3);
    DagFixedFields knapsack;
    buildKnapsack(knapsack);
    measure("Knapsack (1,000 items)", knapsack, small ? 2 : 200, small ? 1 : 50);
    return 0;
}
