// Moves per second of the incremental evaluation on the workload W1:
// 100,000 integer decisions in [0, 1000], 2,000 constraints "weighted sum of
// 50 decisions <= bound", and the objective the sum of those sums. A move
// changes 1 to 3 decisions and propagates to the last level; one move in ten
// is committed, the others rolled back. Each thread owns its Dag over the
// shared graph. Prints moves per second per thread on 1, 2, 4 and 8 threads,
// the same for moves that are all rolled back, and heap allocations per move.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace {

using namespace tarvek;

constexpr uint32_t kDecisions = 100000;
constexpr uint32_t kConstraints = 2000;
constexpr uint32_t kTermsPerSum = 50;
constexpr int64_t kMaxValue = 1000;

struct Workload {
    DagFixedFields graph;
    std::vector<uint32_t> decisions;
};

void buildW1(Workload& w) {
    DagFixedFields& g = w.graph;
    uint32_t zero = g.addIntConstant(0);
    uint32_t top = g.addIntConstant(kMaxValue);
    for (uint32_t k = 0; k < kDecisions; ++k) w.decisions.push_back(g.addNode(kindInteger, {zero, top}));
    uint32_t seed = 12345;
    std::vector<uint32_t> sums;
    std::vector<uint32_t> operands(kTermsPerSum);
    std::vector<int64_t> coefficients(kTermsPerSum + 1);
    for (uint32_t c = 0; c < kConstraints; ++c) {
        for (uint32_t t = 0; t < kTermsPerSum; ++t) {
            operands[t] = w.decisions[randomBelow(seed, kDecisions)];
            coefficients[t] = 1 + randomBelow(seed, 9);
        }
        coefficients[kTermsPerSum] = 0;
        uint32_t s = g.addNode(kindScalarSum, operands, coefficients);
        sums.push_back(s);
        uint32_t bound = g.addIntConstant(kTermsPerSum * 5 * kMaxValue / 2);
        g.constraints.push_back(g.addNode(kindLeq, {s, bound}));
    }
    std::vector<int64_t> noConstant = {0};
    g.addObjective(g.addNode(kindSum, sums, noConstant), 0);
    g.closeGraph(8);
    for (uint32_t d : w.decisions) {
        g.lowerBound[d] = 0;
        g.upperBound[d] = kMaxValue;
    }
    g.closeSearchData();
}

// A move changes 1 to 3 decisions to random values.
void changeDecisions(Dag& dag, uint32_t& seed, const std::vector<uint32_t>& decisions) {
    const uint32_t n = static_cast<uint32_t>(decisions.size());
    uint32_t changes = 1 + randomBelow(seed, 3);
    for (uint32_t c = 0; c < changes; ++c) {
        dag.setDecisionValue(decisions[randomBelow(seed, n)], randomInRange(seed, 0, kMaxValue));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 1000000;
    auto t0 = std::chrono::steady_clock::now();
    Workload w;
    buildW1(w);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("W1: %u decisions, %u constraints of %u terms, %u nodes; graph built in %.2f s\n", kDecisions,
                kConstraints, kTermsPerSum, w.graph.nodeCount, std::chrono::duration<double>(t1 - t0).count());

    const uint32_t maxThreads = 8;
    bench::ThreadDags dags(w.graph, maxThreads);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%u Dags built in %.2f s\n", maxThreads, std::chrono::duration<double>(t2 - t1).count());
    std::printf("%llu moves per thread and configuration\n\n", static_cast<unsigned long long>(moves));
    bench::printThreadTable(dags, moves,
                            [&](Dag& dag, uint32_t& seed) { changeDecisions(dag, seed, w.decisions); });
    if (!dags.allCorrectlyCommitted()) {
        std::printf("inconsistent state after the moves\n");
        return 1;
    }
    return 0;
}
