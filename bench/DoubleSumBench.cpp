// Moves per second of the incremental evaluation on the double-sum workload
// W2: 10,000 float decisions in [0, 100], 2,000 constraints "weighted double
// sum of 50 decisions <= bound" with weights from 0.001 to 1000, and the
// objective the double sum of those sums. A move sets 1 to 3 decisions to new
// values and propagates to the last level; one move in ten is committed, the
// others rolled back. Each thread owns its Dag over the shared graph. Prints
// moves per second per thread on 1, 2, 4 and 8 threads, the same for moves
// that are all rolled back, heap allocations per move, and how often a sum
// had to be recomputed from scratch because of rounding drift.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace {

using namespace tarvek;

constexpr uint32_t kDecisions = 10000;
constexpr uint32_t kConstraints = 2000;
constexpr uint32_t kTermsPerSum = 50;
constexpr double kMaxValue = 100.0;

struct Workload {
    DagFixedFields graph;
    std::vector<uint32_t> decisions;
};

void buildW2(Workload& w) {
    DagFixedFields& g = w.graph;
    uint32_t zero = g.addDoubleConstant(0.0);
    uint32_t top = g.addDoubleConstant(kMaxValue);
    for (uint32_t k = 0; k < kDecisions; ++k) w.decisions.push_back(g.addNode(kindFloat, {zero, top}));
    uint32_t seed = 12345;
    std::vector<uint32_t> sums;
    std::vector<uint32_t> operands(kTermsPerSum);
    std::vector<int64_t> coefficients(kTermsPerSum + 1);
    for (uint32_t c = 0; c < kConstraints; ++c) {
        for (uint32_t t = 0; t < kTermsPerSum; ++t) {
            operands[t] = w.decisions[randomBelow(seed, kDecisions)];
            // Weights over six orders of magnitude, either sign.
            double weight = std::pow(10.0, static_cast<double>(randomBelow(seed, 7)) - 3.0) * (1.0 + randomUnit(seed));
            if (randomCoin(seed)) weight = -weight;
            coefficients[t] = doubleToWord(truncate(weight));
        }
        coefficients[kTermsPerSum] = doubleToWord(0.0);
        uint32_t s = g.addNode(kindDoubleScalarSum, operands, coefficients);
        sums.push_back(s);
        uint32_t bound = g.addDoubleConstant(1000.0);
        g.constraints.push_back(g.addNode(kindDoubleLeq, {s, bound}));
    }
    std::vector<int64_t> noConstant = {doubleToWord(0.0)};
    g.addObjective(g.addNode(kindDoubleSum, sums, noConstant), 0);
    g.closeGraph(8);
    for (uint32_t d : w.decisions) {
        g.lowerBound[d] = doubleToWord(0.0);
        g.upperBound[d] = doubleToWord(kMaxValue);
    }
    g.closeSearchData();
}

// A move sets 1 to 3 decisions to random values.
void changeDecisions(Dag& dag, uint32_t& seed, const std::vector<uint32_t>& decisions) {
    const uint32_t n = static_cast<uint32_t>(decisions.size());
    uint32_t changes = 1 + randomBelow(seed, 3);
    for (uint32_t c = 0; c < changes; ++c) {
        double x = kMaxValue * randomUnit(seed);
        dag.setDecisionValue(decisions[randomBelow(seed, n)], doubleToWord(x));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 1000000;
    auto t0 = std::chrono::steady_clock::now();
    Workload w;
    buildW2(w);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("W2: %u float decisions, %u double-sum constraints of %u terms, %u nodes; graph built in %.2f s\n",
                kDecisions, kConstraints, kTermsPerSum, w.graph.nodeCount,
                std::chrono::duration<double>(t1 - t0).count());

    const uint32_t maxThreads = 8;
    bench::ThreadDags dags(w.graph, maxThreads);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%u Dags built in %.2f s\n", maxThreads, std::chrono::duration<double>(t2 - t1).count());
    std::printf("%llu moves per thread and configuration\n\n", static_cast<unsigned long long>(moves));
    bench::printThreadTable(dags, moves,
                            [&](Dag& dag, uint32_t& seed) { changeDecisions(dag, seed, w.decisions); });

    // The same walk with recomputation deferred, as the heuristic runs its
    // moves: how often a move would have to be evaluated again exactly.
    {
        Dag& dag = dags[0];
        dag.propagation().setRecomputeOnDrift(false);
        uint32_t seed = 424242;
        const uint64_t probe = std::min<uint64_t>(moves, 200000);
        uint64_t drifted = 0;
        for (uint64_t m = 0; m < probe; ++m) {
            changeDecisions(dag, seed, w.decisions);
            dag.propagate(-1);
            drifted += dag.propagation().driftDetected();
            dag.rollback();
        }
        dag.propagation().setRecomputeOnDrift(true);
        std::printf("\nmoves that reported drift with recomputation deferred: %llu of %llu (%.4f%%)\n",
                    static_cast<unsigned long long>(drifted), static_cast<unsigned long long>(probe),
                    100.0 * static_cast<double>(drifted) / static_cast<double>(probe));
    }

    if (!dags.allCorrectlyCommitted()) {
        std::printf("inconsistent state after the moves\n");
        return 1;
    }
    return 0;
}
