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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "search/Transaction.h"

// --- Allocation counting: every operator new of the process goes through here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> gAllocations{0};
}

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

struct Thread {
    IncrementalSolution* solution = nullptr;
    std::unique_ptr<Dag> dag;
    double seconds = 0;
    uint64_t moves = 0;
};

void runMoves(Thread& t, const Workload& w, uint32_t seed, uint64_t moves, bool rollbackOnly) {
    Dag& dag = *t.dag;
    const uint32_t n = static_cast<uint32_t>(w.decisions.size());
    auto start = std::chrono::steady_clock::now();
    for (uint64_t m = 0; m < moves; ++m) {
        uint32_t changes = 1 + randomBelow(seed, 3);
        for (uint32_t c = 0; c < changes; ++c) {
            uint32_t d = w.decisions[randomBelow(seed, n)];
            int64_t v = w.maxValue == 1 ? 1 - dag.value(d) : randomInRange(seed, 0, w.maxValue);
            dag.setDecisionValue(d, v);
        }
        dag.propagate(-1);
        if (!rollbackOnly && m % 10 == 0) {
            dag.commit();
            if (m % 1000 == 0) dag.transaction().commit();
        } else {
            dag.rollback();
        }
    }
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.moves = moves;
}

struct Figures {
    double perThread;
    double allocationsPerMove;
};

Figures measure(std::vector<Thread>& threads, const Workload& w, uint32_t count, uint64_t moves, bool rollbackOnly) {
    std::vector<std::thread> workers;
    uint64_t before = gAllocations.load();
    for (uint32_t k = 0; k < count; ++k) {
        workers.emplace_back(runMoves, std::ref(threads[k]), std::cref(w), 7919u * (k + 1), moves, rollbackOnly);
    }
    for (std::thread& worker : workers) worker.join();
    uint64_t after = gAllocations.load();
    // std::thread itself allocates its state once per thread.
    double allocations = static_cast<double>(after - before) - count;
    double rate = 0;
    for (uint32_t k = 0; k < count; ++k) rate += static_cast<double>(threads[k].moves) / threads[k].seconds;
    return {rate / count, std::max(0.0, allocations) / static_cast<double>(moves * count)};
}

int run(Workload& w, uint64_t moves) {
    const uint32_t maxThreads = 8;
    auto t1 = std::chrono::steady_clock::now();
    RootSolution root(w.graph);
    std::vector<Thread> threads(maxThreads);
    for (Thread& t : threads) {
        t.solution = new IncrementalSolution(root);  // owned by the root
        t.dag = std::make_unique<Dag>(w.graph, t.solution);
    }
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%u Dags built in %.2f s; %llu moves per thread and configuration\n", maxThreads,
                std::chrono::duration<double>(t2 - t1).count(), static_cast<unsigned long long>(moves));
    std::printf("threads  moves/s/thread (1 in 10 committed)  rolled-back moves/s/thread  allocations/move\n");
    for (uint32_t count : {1u, 2u, 4u, 8u}) {
        Figures mixed = measure(threads, w, count, moves, false);
        Figures rolled = measure(threads, w, count, moves, true);
        std::printf("%7u  %34.0f  %26.0f  %16.4f\n", count, mixed.perThread, rolled.perThread,
                    std::max(mixed.allocationsPerMove, rolled.allocationsPerMove));
    }
    for (Thread& t : threads) {
        if (!t.dag->isCorrectlyCommitted()) {
            std::printf("inconsistent state after the moves\n");
            return 1;
        }
        t.dag.reset();
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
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
