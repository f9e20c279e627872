// Moves per second of the incremental evaluation on the aggregate workloads:
//   W2: 70,000 boolean decisions, 1,000 constraints "or of 1,000 of them" and
//       the objective "and of all 70,000"; a move flips 1 to 3 booleans.
//   MaxMin: 100,000 integer decisions in [0, 1000], 2,000 "max of 50 of them"
//       and 2,000 "min of 50 of them", half of them bounded by a constraint,
//       and the objective the sum of all of them; a move sets 1 to 3
//       decisions to random values.
// A move propagates to the last level; one in ten is committed, the others
// rolled back. Each thread owns its Dag over the shared graph. Prints moves
// per second per thread on 1, 2, 4 and 8 threads, the same for moves that are
// all rolled back, and heap allocations per move.
//
// Usage: AggregateMovesBench [moves per thread and configuration] [w2|maxmin]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace {

using namespace tarvek;

struct Workload {
    const char* name = "";
    DagFixedFields graph;
    std::vector<uint32_t> decisions;
    int64_t maxValue = 1;  // decisions take values in [0, maxValue]
};

void buildW2(Workload& w) {
    constexpr uint32_t kBooleans = 70000;
    constexpr uint32_t kOrs = 1000;
    constexpr uint32_t kOrWidth = 1000;
    w.name = "W2";
    w.maxValue = 1;
    DagFixedFields& g = w.graph;
    for (uint32_t k = 0; k < kBooleans; ++k) w.decisions.push_back(g.addNode(kindBoolean, {}));
    uint32_t seed = 4242;
    std::vector<uint32_t> operands(kOrWidth);
    for (uint32_t c = 0; c < kOrs; ++c) {
        for (uint32_t t = 0; t < kOrWidth; ++t) operands[t] = w.decisions[randomBelow(seed, kBooleans)];
        g.constraints.push_back(g.addNode(kindOr, operands, {}));
    }
    g.addObjective(g.addNode(kindAnd, w.decisions, {}), 1);
    g.closeGraph(8);
    g.closeSearchData();
    std::printf("W2: %u booleans, %u or constraints of %u operands, one and of %u; %u nodes\n", kBooleans, kOrs,
                kOrWidth, kBooleans, g.nodeCount);
}

void buildMaxMin(Workload& w) {
    constexpr uint32_t kDecisions = 100000;
    constexpr uint32_t kEach = 2000;
    constexpr uint32_t kWidth = 50;
    w.name = "MaxMin";
    w.maxValue = 1000;
    DagFixedFields& g = w.graph;
    uint32_t zero = g.addIntConstant(0);
    uint32_t top = g.addIntConstant(w.maxValue);
    for (uint32_t k = 0; k < kDecisions; ++k) w.decisions.push_back(g.addNode(kindInteger, {zero, top}));
    uint32_t seed = 777;
    std::vector<uint32_t> extremes;
    std::vector<uint32_t> operands(kWidth);
    for (uint32_t c = 0; c < 2 * kEach; ++c) {
        for (uint32_t t = 0; t < kWidth; ++t) operands[t] = w.decisions[randomBelow(seed, kDecisions)];
        const bool isMax = c % 2 == 0;
        std::vector<int64_t> constant = {isMax ? kIntMinusInfinity : kIntPlusInfinity};
        uint32_t e = g.addNode(isMax ? kindMax : kindMin, operands, constant);
        extremes.push_back(e);
        if (c % 4 < 2) {
            uint32_t bound = g.addIntConstant(isMax ? 950 : 50);
            g.constraints.push_back(isMax ? g.addNode(kindLeq, {e, bound}) : g.addNode(kindGeq, {e, bound}));
        }
    }
    std::vector<int64_t> noConstant = {0};
    g.addObjective(g.addNode(kindSum, extremes, noConstant), 0);
    g.closeGraph(8);
    for (uint32_t d : w.decisions) {
        g.lowerBound[d] = 0;
        g.upperBound[d] = w.maxValue;
    }
    g.closeSearchData();
    std::printf("MaxMin: %u decisions, %u max and %u min of %u operands; %u nodes\n", kDecisions, kEach, kEach,
                kWidth, g.nodeCount);
}

// A move changes 1 to 3 decisions: a boolean flips, an integer takes a
// random value.
void changeDecisions(Dag& dag, uint32_t& seed, const Workload& w) {
    const uint32_t n = static_cast<uint32_t>(w.decisions.size());
    uint32_t changes = 1 + randomBelow(seed, 3);
    for (uint32_t c = 0; c < changes; ++c) {
        uint32_t d = w.decisions[randomBelow(seed, n)];
        int64_t v = w.maxValue == 1 ? 1 - dag.value(d) : randomInRange(seed, 0, w.maxValue);
        dag.setDecisionValue(d, v);
    }
}

int run(Workload& w, uint64_t moves) {
    const uint32_t maxThreads = 8;
    auto t1 = std::chrono::steady_clock::now();
    bench::ThreadDags dags(w.graph, maxThreads);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%u Dags built in %.2f s; %llu moves per thread and configuration\n", maxThreads,
                std::chrono::duration<double>(t2 - t1).count(), static_cast<unsigned long long>(moves));
    bench::printThreadTable(dags, moves, [&](Dag& dag, uint32_t& seed) { changeDecisions(dag, seed, w); });
    if (!dags.allCorrectlyCommitted()) {
        std::printf("inconsistent state after the moves\n");
        return 1;
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 200000;
    const char* only = argc > 2 ? argv[2] : nullptr;
    int status = 0;
    if (!only || std::strcmp(only, "w2") == 0) {
        Workload w;
        buildW2(w);
        status |= run(w, moves);
    }
    if (!only || std::strcmp(only, "maxmin") == 0) {
        Workload w;
        buildMaxMin(w);
        status |= run(w, moves);
    }
    return status;
}
