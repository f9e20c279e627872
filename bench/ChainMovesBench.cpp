// Cost of the moves that keep sums, per attempt (perform, propagation to the
// last level, rollback), with the heap allocations per attempt after a
// warm-up.
//
// Booleans: n x n assignments (every row and column an exactly-one sum,
// committed at a permutation) with 1-SimpleFlip as the reference, 4-Cycle
// and 8-50-1-Roll; and 4-Path over as many booleans in rows and columns
// under "at most 1".
// Flows: n x n transportation models (integer flows in [0, n], every supply
// and demand n as an equality, every flow committed at 1) with 3-MoveIntKPath,
// 4-MoveIntCycle and 4-MoveIntSequence, and the same over float flows with
// 4-MoveFloatKPath.
//
// Sizes n = 100 and n = 1000 (10^4 and 10^6 decisions).
//
// Usage: ChainMovesBench [attempts per move] (default 200000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "moves/MoveAssignmentBlocks.h"
#include "moves/MoveChain.h"
#include "moves/MoveFloatKPath.h"
#include "moves/MoveSequence.h"
#include "moves/MoveSimpleKFlip.h"
#include "moves/PathBuilder.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

using namespace tarvek;

namespace {

void onError(QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

enum class Grid { Assignment, AtMostOne, IntegerFlows, FloatFlows };

// An n x n model through the flat interface, closed, with a thread
// environment holding its starting point.
struct Model {
    BSolver* s = qz_create_solver();
    std::unique_ptr<ThreadEnv> env;

    int make(QzOperator op, const std::vector<int>& operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }

    Model(Grid kind, int n) {
        qz_set_verbosity(s, 0);
        const bool flows = kind == Grid::IntegerFlows || kind == Grid::FloatFlows;
        const long long total = n;  // every supply and demand
        std::vector<std::vector<int>> x(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n)));
        for (auto& row : x) {
            for (int& e : row) {
                if (kind == Grid::IntegerFlows) e = make(QZ_OP_INT, {ic(0), ic(total)});
                else if (kind == Grid::FloatFlows) e = make(QZ_OP_FLOAT, {qz_create_double_constant(s, 0), qz_create_double_constant(s, total)});
                else e = make(QZ_OP_BOOL);
            }
        }
        const QzOperator comparison = kind == Grid::AtMostOne ? QZ_OP_LEQ : QZ_OP_EQ;
        const long long side = flows ? total : 1;
        auto constrain = [&](const std::vector<int>& members) {
            qz_add_constraint(s, make(comparison, {make(QZ_OP_SUM, members), ic(side)}));
        };
        for (int i = 0; i < n; ++i) constrain(x[static_cast<size_t>(i)]);
        for (int j = 0; j < n; ++j) {
            std::vector<int> column;
            for (int i = 0; i < n; ++i) column.push_back(x[static_cast<size_t>(i)][static_cast<size_t>(j)]);
            constrain(column);
        }
        std::vector<int> terms;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) terms.push_back(make(QZ_OP_PROD, {ic((7 * i + 3 * j) % 11 + 1), x[static_cast<size_t>(i)][static_cast<size_t>(j)]}));
        qz_add_objective(s, make(QZ_OP_SUM, terms), QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        // The starting point: a permutation for the booleans, every flow
        // at 1 (each can go up or down, so every cycle can close).
        for (int i = 0; i < n; ++i) {
            if (!flows) {
                qz_expr_set_int_value(s, x[static_cast<size_t>(i)][static_cast<size_t>((i * 7 + 3) % n)], 1);
                continue;
            }
            for (int e : x[static_cast<size_t>(i)]) {
                if (kind == Grid::FloatFlows) qz_expr_set_double_value(s, e, 1.0);
                else qz_expr_set_int_value(s, e, 1);
            }
        }
        env = std::make_unique<ThreadEnv>(*s);
        s->model().transformedModel()->loadSolution(s->solution(), *env->heuristic);
    }
    ~Model() {
        env.reset();
        qz_delete_solver(s);
    }
};

struct Figures {
    double nanoseconds;
    double allocations;
    double built;
};

// Attempts of one move: perform, propagate to the last level, roll back
// (one in ten committed when it keeps the constraints, as a search would).
Figures measure(Model& m, Move& move, uint64_t attempts) {
    Dag& dag = *m.env->dag;
    uint64_t built = 0;
    auto attempt = [&](uint64_t k) {
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        ++built;
        const bool feasible = move.propagateAll();
        const bool keep = feasible && k % 10 == 0 && dag.tentativeViolations().nbViolatedConstraints == 0;
        move.recordOutcome(keep ? MoveOutcome::Accepted : MoveOutcome::Rejected);
    };
    const uint64_t warmUp = attempts / 10 + 100;
    for (uint64_t k = 0; k < warmUp; ++k) attempt(k);
    built = 0;
    const uint64_t before = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < attempts; ++k) attempt(k);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t allocations = bench::allocationCount() - before;
    if (!dag.isCorrectlyCommitted()) std::fprintf(stderr, "%s left the Dag inconsistent\n", move.name().c_str());
    return {seconds * 1e9 / static_cast<double>(attempts), static_cast<double>(allocations) / static_cast<double>(attempts),
            static_cast<double>(built) / static_cast<double>(attempts)};
}

void row(const char* model, int n, Move& move, const Figures& f) {
    std::printf("%-12s %5d x %-5d %-20s %12.0f %12.4f %10.2f\n", model, n, n, move.name().c_str(), f.nanoseconds,
                f.allocations, f.built);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&onError, nullptr);
    const uint64_t attempts = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 200000;
    std::printf("%-12s %-13s %-20s %12s %12s %10s\n", "model", "size", "move", "ns/attempt", "allocs/att.",
                "built");
    const std::vector<int> sizes = small ? std::vector<int>{10, 30} : std::vector<int>{100, 1000};
    for (int n : sizes) {
        const uint64_t count = n == 1000 ? attempts / 4 : attempts;
        {
            Model m(Grid::Assignment, n);
            BasicMoveStructure* st = m.env->basicMoveStructure.get();
            MoveSimpleKFlip flip(1, 1, 0, st);
            MoveKCycle cycle(4, 1, 0, st);
            MoveKRoll roll(8, 50, 1, 1, 0, st);
            for (Move* move : std::initializer_list<Move*>{&flip, &cycle, &roll}) row("assignment", n, *move, measure(m, *move, count));
        }
        {
            Model m(Grid::AtMostOne, n);
            MoveKPath path(4, 1, 0, m.env->basicMoveStructure.get());
            row("at most one", n, path, measure(m, path, count));
        }
        {
            Model m(Grid::IntegerFlows, n);
            PathBuilder* paths = m.env->intChains.get();
            MoveIntKPath path(3, 1, 0, paths);
            MoveIntKCycle cycle(4, 1, 0, paths);
            auto sequence = buildIntSequence(4, 2, 0, m.env->basicMoveStructure.get(), paths);
            for (Move* move : std::initializer_list<Move*>{&path, &cycle}) row("int flows", n, *move, measure(m, *move, count));
            row("int flows", n, *sequence, measure(m, *sequence, count / 10));
        }
        {
            Model m(Grid::FloatFlows, n);
            MoveFloatKPath path(4, 1, 0, m.env->floatChains.get());
            row("float flows", n, path, measure(m, path, count));
        }
    }
    return 0;
}
