// The constraint trees of the constraint-guided moves, on 1, 4 and 8 threads
// (each thread with its own Dag and structure over the shared graph):
// 1. 100,000 booleans with 60,000 clauses x + y - z >= 0 and 2,000
//    cardinality bounds "sum of 50 <= 25": ns per flip of a decision through
//    the trees and its undo, and heap allocations per flip.
// 2. DagMovesBench's walk (1 to 3 flips, one commit in ten) on SolveBench's
//    graph colouring, without and with the structure listening: commits per
//    second per thread, the ratio of the two, and the ns of the structure's
//    beforeCommit per changed boolean.
// 3. The bin packing of the solve test (40 bins of capacity 100, 120 items
//    cut from the bins, 90 % fill), seeds 1 to 5 on one thread: iterations
//    and seconds to a feasible packing with and without the tree moves.
//
// Usage: ConstraintTreeBench [flips per thread] [moves per thread]
//        (defaults 2000000 and 1000000; 0 leaves the workload out)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "FlatBenchSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/Random.h"
#include "search/ThreadEnv.h"
#include "structures/AutonomousStructure.h"
#include "structures/ConstraintNodes.h"
#include "../tests/support/BinPackingInstance.h"

namespace {

using namespace tarvek;

// An entry above kMaxThreads would make flipTable index past the structures it prepares, so the
// two constants change together.
constexpr uint32_t kThreadCounts[] = {1, 4, 8};
constexpr uint32_t kMaxThreads = 8;

// --- 1. Flips and undos ---

constexpr uint32_t kBooleans = 100000;
constexpr uint32_t kClauses = 60000;
constexpr uint32_t kCardinalities = 2000;
constexpr uint32_t kCardinalitySize = 50;

// Fills g and closes it. The seed is fixed, so each run builds the same graph. Operands are drawn
// with replacement: a clause or a sum can name the same boolean twice, and a boolean can end up in
// none of them.
void buildClauses(DagFixedFields& g) {
    std::vector<uint32_t> x;
    for (uint32_t k = 0; k < kBooleans; ++k) x.push_back(g.addNode(kindBoolean, {}));
    const uint32_t zero = g.addIntConstant(0);
    uint32_t seed = 4242;
    for (uint32_t c = 0; c < kClauses; ++c) {
        const std::vector<uint32_t> operands = {x[randomBelow(seed, kBooleans)], x[randomBelow(seed, kBooleans)],
                                                x[randomBelow(seed, kBooleans)]};
        // One coefficient per operand, then the constant term. With x = 0, y = 0, z = 1 the sum is
        // 0 + 0 - 1 + 0 = -1, which breaks the clause.
        const std::vector<int64_t> coefficients = {1, 1, -1, 0};
        g.constraints.push_back(g.addNode(kindGeq, {g.addNode(kindScalarSum, operands, coefficients), zero}));
    }
    std::vector<uint32_t> sums;
    const uint32_t bound = g.addIntConstant(kCardinalitySize / 2);
    std::vector<uint32_t> operands(kCardinalitySize);
    const std::vector<int64_t> noConstant = {0};
    for (uint32_t c = 0; c < kCardinalities; ++c) {
        for (uint32_t& o : operands) o = x[randomBelow(seed, kBooleans)];
        sums.push_back(g.addNode(kindSum, operands, noConstant));
        g.constraints.push_back(g.addNode(kindLeq, {sums.back(), bound}));
    }
    // The objective reads the same sum nodes as the cardinality bounds, so a flip that changes one
    // of these sums reaches both.
    g.addObjective(g.addNode(kindSum, sums, noConstant), 0);
    g.closeGraph(8);
    g.closeSearchData();
}

// A thread's structure over its Dag, started from a random committed assignment.
struct ThreadTrees {
    std::unique_ptr<AutonomousStructure> structure;
    // The structure is given the address of this seed, so a ThreadTrees must stay where it is
    // while its structure lives.
    uint32_t seed;
};

// Builds one graph and one static tree, gives each of the kMaxThreads threads its own Dag and
// structure over them, then times flip and undo pairs for each thread count. A run on fewer
// threads uses the first structures of the same set.
void flipTable(uint64_t flips) {
    DagFixedFields graph;
    const auto t0 = std::chrono::steady_clock::now();
    buildClauses(graph);
    StaticConstraintTree tree;
    // This graph is built without a solver, so the tree is enabled and built here by hand, once
    // the graph is closed.
    tree.enabled = true;
    tree.build(graph);
    // The time printed below covers both the graph and the tree.
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("1. %u booleans, %u clauses x + y - z >= 0, %u sums of %u <= %u: %zu tree nodes, built in %.2f s\n",
                kBooleans, kClauses, kCardinalities, kCardinalitySize, kCardinalitySize / 2, tree.staticNodes.size(),
                std::chrono::duration<double>(t1 - t0).count());
    bench::ThreadDags dags(graph, kMaxThreads);
    std::vector<ThreadTrees> threads(kMaxThreads);
    for (uint32_t k = 0; k < kMaxThreads; ++k) {
        threads[k].seed = 7919u * (k + 1);
        // Created before the random start is committed, so that it is already listening when that
        // commit comes.
        threads[k].structure = std::make_unique<AutonomousStructure>(&dags[k], nullptr, &tree, &threads[k].seed);
        for (uint32_t p = 0; p < kBooleans; ++p) {
            // A decision whose coin fails is not set and keeps its initial value.
            if (randomCoin(threads[k].seed)) dags[k].setDecisionValue(graph.booleanDecisions.node(p), 1);
        }
        dags[k].propagate(-1);
        dags[k].commit();
    }
    std::vector<uint32_t> decisions;  // positions of the decisions in the trees
    // Booleans without a node have a null entry and are left out. The positions come from thread 0
    // but index the boolNodes of every thread, which relies on all the structures being made from
    // the same tree.
    for (DynamicConstraintNodeBool* b : threads[0].structure->boolNodes) {
        if (b != nullptr) decisions.push_back(b->decision());
    }
    const auto held = static_cast<uint32_t>(decisions.size());
    std::printf("   %u decisions in the trees; %llu flips and undos per thread\n", held,
                static_cast<unsigned long long>(flips));
    const bench::Table table{{"threads"}, {"ns/flip+undo", 1}, {"allocations/flip", 4}};
    table.printHeader();
    for (uint32_t count : kThreadCounts) {
        const bench::MoveFigures f = bench::measureThreads(count, flips, [&](uint32_t k) {
            AutonomousStructure& s = *threads[k].structure;
            uint32_t& seed = threads[k].seed;
            const std::vector<DynamicConstraintNodeBool*>& nodes = s.boolNodes;
            for (uint64_t m = 0; m < flips; ++m) {
                // The decision's node in this thread's structure.
                nodes[decisions[randomBelow(seed, held)]]->flip(seed, false);
                // Undoing after each flip keeps the starting assignment in place, so the measured
                // cost does not drift with the number of flips.
                s.undoFlips();
            }
        });
        // The rate is per thread: 2,000,000 pairs per second on each thread print as 500 ns.
        table.printRow({count, 1e9 / f.movesPerSecond, f.allocationsPerMove});
    }
    // Checked after all the timing, so that the check does not enter the figures.
    for (ThreadTrees& t : threads) t.structure->check();
    // The structures point to the Dags, the tree and their seeds, so they are destroyed while
    // those still exist.
    threads.clear();
    std::printf("\n");
}

// --- 2. The structure following the commits of a walk ---

// Times the structure's beforeCommit and counts the booleans each commit changes.
class TimedListener : public DagListener {
public:
    // The inner structure is not owned and must outlive this listener.
    explicit TimedListener(AutonomousStructure* inner) : inner_(inner) {}
    void beforeCommit(Dag& dag) override {
        const DagFixedFields& g = dag.graph();
        // Counted before the clock starts, so that the scan is not charged to the structure.
        // Decisions of other kinds add 0.
        for (uint32_t d : dag.propagation().changedDecisions()) booleans += g.kind[d] == kindBoolean;
        const auto start = std::chrono::steady_clock::now();
        inner_->beforeCommit(dag);
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    // Passed on untimed, so that the structure receives the same calls as if it were registered
    // itself.
    void afterCommit(Dag& dag) override { inner_->afterCommit(dag); }
    void refresh(Dag& dag) override { inner_->refresh(dag); }

    double nanoseconds = 0;
    uint64_t booleans = 0;

private:
    AutonomousStructure* inner_;
};

// The values index figures in walkTable (None 0, Plain 1, Timed 2), so their order matters.
enum class Listening { None, Plain, Timed };

// Runs the same kind of walk three times per thread count: with no listener, with the structure
// listening, and with a timer in front of it. The first two give the rates and their ratio, the
// third only the nanoseconds per changed boolean, so the clock calls do not slow the rates shown.
void walkTable(uint64_t moves) {
    BSolver* s = bench::colouring();
    qz_set_verbosity(s, 0);
    qz_close(s);
    // The kernel and its graph belong to the solver, so nothing may use them after
    // qz_delete_solver below.
    TransformedModel& kernel = *s->model().transformedModel();
    const DagFixedFields& graph = kernel.graph;
    std::printf("2. graph colouring, 200 x 8 booleans: %u nodes, %zu tree nodes\n", graph.nodeCount,
                kernel.constraintTree.staticNodes.size());
    std::printf("   %llu moves per thread, 1 to 3 flips, one in ten committed\n",
                static_cast<unsigned long long>(moves));
    const uint32_t booleans = static_cast<uint32_t>(graph.booleanDecisions.size(graph.lastPriority));
    auto change = [&](Dag& dag, uint32_t& seed) {
        const uint32_t flips = 1 + randomBelow(seed, 3);
        for (uint32_t f = 0; f < flips; ++f) {
            const uint32_t d = graph.booleanDecisions.node(randomBelow(seed, booleans));
            // Turns 0 into 1 and 1 into 0. The draws are independent, so one move can pick the
            // same boolean more than once.
            dag.setDecisionValue(d, 1 - dag.tValue(d));
        }
    };
    const bench::Table table{{"threads"},           {"commits/s/thread", 0},
                             {"with structure", 0}, {"ratio", 3},
                             {"ns/changed bool", 1}, {"allocations/move", 4}};
    table.printHeader();
    for (uint32_t count : kThreadCounts) {
        bench::MoveFigures figures[3];
        double nanoseconds = 0;
        uint64_t changed = 0;
        for (Listening mode : {Listening::None, Listening::Plain, Listening::Timed}) {
            // Each mode gets new Dags and the same starting seeds, so no mode inherits the state
            // another one left.
            bench::ThreadDags dags(graph, count);
            std::vector<uint32_t> seeds(count);
            std::vector<std::unique_ptr<AutonomousStructure>> structures(count);
            std::vector<std::unique_ptr<TimedListener>> timers(count);
            for (uint32_t k = 0; k < count; ++k) {
                seeds[k] = 7919u * (k + 1);
                // Leaves the structure and the timer null, which the loop after the measurement
                // tests for.
                if (mode == Listening::None) continue;
                structures[k] = std::make_unique<AutonomousStructure>(&dags[k], nullptr, &kernel.constraintTree, &seeds[k]);
                if (mode == Listening::Timed) {
                    timers[k] = std::make_unique<TimedListener>(structures[k].get());
                    // The structure registers itself when constructed. It is taken out here
                    // because the timer forwards to it, and it would otherwise handle each commit
                    // twice.
                    dags[k].propagation().removeListener(structures[k].get());
                    dags[k].propagation().addListener(timers[k].get());
                }
            }
            figures[static_cast<int>(mode)] = bench::measureThreads(count, moves, [&](uint32_t k) {
                bench::runMoves(dags[k], moves, seeds[k], false, change);
            });
            for (uint32_t k = 0; k < count; ++k) {
                if (timers[k]) {
                    nanoseconds += timers[k]->nanoseconds;
                    changed += timers[k]->booleans;
                    // Restores the structure's own registration before the timer is destroyed, so
                    // the Dag keeps no pointer to a dead listener.
                    dags[k].propagation().removeListener(timers[k].get());
                    dags[k].propagation().addListener(structures[k].get());
                }
                if (structures[k]) structures[k]->check();
            }
        }
        // One move in ten is committed, so 1,000,000 moves per second are 100,000 commits per
        // second.
        const double without = figures[0].movesPerSecond / 10;
        const double with = figures[1].movesPerSecond / 10;
        // A ratio of 0.8 means that listening costs a fifth of the commit rate. The nanoseconds
        // and the changed booleans are both summed over the threads, so their quotient is an
        // average per boolean, not elapsed time.
        table.printRow({count, without, with, with / without, nanoseconds / static_cast<double>(changed),
                        std::max(figures[0].allocationsPerMove, figures[1].allocationsPerMove)});
    }
    qz_delete_solver(s);
    std::printf("\n");
}

// --- 3. Time to a feasible bin packing ---

struct Feasibility {
    bool found;
    double seconds;
    unsigned long long iterations;
};

// Solves the instance of this seed once. The two tree moves are switched together, while the
// knapsack pattern is off in both variants, so a pair of runs differs only in those moves.
Feasibility solveBinPacking(uint32_t seed, bool treeMoves) {
    const auto instance = testing::BinPackingInstance::generate(seed);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "knapsackPatternEnabled", 0);
    qz_set_advanced_param(s, "moveBinPackingEnabled", treeMoves ? 1 : 0);
    qz_set_advanced_param(s, "moveEjectionChainEnabled", treeMoves ? 1 : 0);
    instance.build(s);
    qz_close(s);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, static_cast<int>(seed));
    // The limit ends a run that finds no packing.
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 10000000);
    // Only qz_solve is timed; building and closing the model are not.
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Feasibility f{qz_get_solution_status(s) == QZ_STATUS_OPTIMAL, seconds,
                        static_cast<unsigned long long>(s->threadEnv(0).heuristic->bestIteration)};
    qz_delete_solver(s);
    return f;
}

void feasibilityTable(uint32_t seeds) {
    std::printf("3. bin packing, 40 bins of 100, 120 items at 90 %% fill (4,800 booleans), one thread:\n");
    std::printf("   iterations and seconds to a feasible packing (solve included)\n");
    const bench::Table table{{"seed"}, {"with trees", 0}, {"seconds", 3}, {"without", 0}, {"seconds ", 3}};
    table.printHeader();
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const Feasibility with = solveBinPacking(seed, true);
        const Feasibility without = solveBinPacking(seed, false);
        // The row is still printed in this case, and its figures then do not measure the time to a
        // packing.
        if (!with.found || !without.found) std::printf("   seed %u: no packing found\n", seed);
        table.printRow({seed, with.iterations, with.seconds, without.iterations, without.seconds});
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    // An argument that is not a number reads as 0 and so leaves the table out, like an explicit 0.
    const uint64_t flips = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 20000 : 2000000;
    const uint64_t moves = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : small ? 10000 : 1000000;
    if (flips > 0) flipTable(flips);
    if (moves > 0) walkTable(moves);
    // Runs whatever the arguments are, since neither count applies to it; the small mode only cuts
    // the seeds from five to one.
    feasibilityTable(small ? 1 : 5);
    return 0;
}
