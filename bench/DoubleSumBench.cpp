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
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "search/Transaction.h"

// --- Allocation counting: every operator new of the process goes through here.
// The replacements pair malloc with free, which the compiler cannot see.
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

struct Thread {
    IncrementalSolution* solution = nullptr;
    std::unique_ptr<Dag> dag;
    double seconds = 0;
    uint64_t moves = 0;
};

// Runs the moves of one thread; every tenth is committed unless rollbackOnly.
void runMoves(Thread& t, const std::vector<uint32_t>& decisions, uint32_t seed, uint64_t moves, bool rollbackOnly) {
    Dag& dag = *t.dag;
    const uint32_t n = static_cast<uint32_t>(decisions.size());
    auto start = std::chrono::steady_clock::now();
    for (uint64_t m = 0; m < moves; ++m) {
        uint32_t changes = 1 + randomBelow(seed, 3);
        for (uint32_t c = 0; c < changes; ++c) {
            double x = kMaxValue * randomUnit(seed);
            dag.setDecisionValue(decisions[randomBelow(seed, n)], doubleToWord(x));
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
    double perThread;  // moves per second per thread (mean over threads)
    double allocationsPerMove;
};

Figures measure(std::vector<Thread>& threads, const std::vector<uint32_t>& decisions, uint32_t count,
                uint64_t moves, bool rollbackOnly) {
    std::vector<std::thread> workers;
    uint64_t before = gAllocations.load();
    for (uint32_t k = 0; k < count; ++k) {
        workers.emplace_back(runMoves, std::ref(threads[k]), std::cref(decisions), 7919u * (k + 1), moves,
                             rollbackOnly);
    }
    for (std::thread& w : workers) w.join();
    uint64_t after = gAllocations.load();
    // std::thread itself allocates its state once per thread.
    double allocations = static_cast<double>(after - before) - count;
    double rate = 0;
    for (uint32_t k = 0; k < count; ++k) rate += static_cast<double>(threads[k].moves) / threads[k].seconds;
    return {rate / count, std::max(0.0, allocations) / static_cast<double>(moves * count)};
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    auto t0 = std::chrono::steady_clock::now();
    Workload w;
    buildW2(w);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("W2: %u float decisions, %u double-sum constraints of %u terms, %u nodes; graph built in %.2f s\n",
                kDecisions, kConstraints, kTermsPerSum, w.graph.nodeCount,
                std::chrono::duration<double>(t1 - t0).count());

    const uint32_t maxThreads = 8;
    RootSolution root(w.graph);
    std::vector<Thread> threads(maxThreads);
    for (Thread& t : threads) {
        t.solution = new IncrementalSolution(root);  // owned by the root
        t.dag = std::make_unique<Dag>(w.graph, t.solution);
    }
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%u Dags built in %.2f s\n", maxThreads, std::chrono::duration<double>(t2 - t1).count());
    std::printf("%llu moves per thread and configuration\n\n", static_cast<unsigned long long>(moves));
    std::printf("threads  moves/s/thread (1 in 10 committed)  rolled-back moves/s/thread  allocations/move\n");
    for (uint32_t count : {1u, 2u, 4u, 8u}) {
        Figures mixed = measure(threads, w.decisions, count, moves, false);
        Figures rolled = measure(threads, w.decisions, count, moves, true);
        std::printf("%7u  %34.0f  %26.0f  %16.4f\n", count, mixed.perThread, rolled.perThread,
                    std::max(mixed.allocationsPerMove, rolled.allocationsPerMove));
    }

    // The same walk with recomputation deferred, as the heuristic runs its
    // moves: how often a move would have to be evaluated again exactly.
    {
        Dag& dag = *threads[0].dag;
        dag.propagation().setRecomputeOnDrift(false);
        uint32_t seed = 424242;
        const uint64_t probe = std::min<uint64_t>(moves, 200000);
        uint64_t drifted = 0;
        for (uint64_t m = 0; m < probe; ++m) {
            uint32_t changes = 1 + randomBelow(seed, 3);
            for (uint32_t c = 0; c < changes; ++c) {
                double x = kMaxValue * randomUnit(seed);
                dag.setDecisionValue(w.decisions[randomBelow(seed, kDecisions)], doubleToWord(x));
            }
            dag.propagate(-1);
            drifted += dag.propagation().driftDetected();
            dag.rollback();
        }
        dag.propagation().setRecomputeOnDrift(true);
        std::printf("\nmoves that reported drift with recomputation deferred: %llu of %llu (%.4f%%)\n",
                    static_cast<unsigned long long>(drifted), static_cast<unsigned long long>(probe),
                    100.0 * static_cast<double>(drifted) / static_cast<double>(probe));
    }

    for (Thread& t : threads) {
        if (!t.dag->isCorrectlyCommitted()) {
            std::printf("inconsistent state after the moves\n");
            return 1;
        }
        t.dag.reset();
    }
    return 0;
}
