// Iterations per second per search thread of whole solves through the flat
// interface, on 1, 2, 4, 8 and 16 threads, for two models: a 0/1 knapsack of
// 1,000 items and a graph colouring with one boolean per vertex and colour.
// Every thread runs a fixed number of iterations; the figure is that number
// divided by the wall time of the solve (thread preparation excluded, as the
// solve prints it separately). Below each rate, the per-thread efficiency:
// the rate per thread at k threads divided by the rate on one thread.
//
// Usage: SolveBench [iterations per thread] (default 300000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FlatBenchSupport.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

using bench::constant;
using bench::expression;
using bench::nextRandom;

// 1,000 items, weights 5..54, values 1..100, capacity a third of the total weight.
BSolver* knapsack() {
    BSolver* s = qz_create_solver();
    uint32_t seed = 17;
    const int weight = qz_create_expression(s, QZ_OP_SUM);
    const int value = qz_create_expression(s, QZ_OP_SUM);
    long long total = 0;
    for (int i = 0; i < 1000; ++i) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const long long w = 5 + nextRandom(seed) % 50;
        const long long v = 1 + nextRandom(seed) % 100;
        total += w;
        qz_expr_add_operand(s, weight, expression(s, QZ_OP_PROD, {constant(s, w), x}));
        qz_expr_add_operand(s, value, expression(s, QZ_OP_PROD, {constant(s, v), x}));
    }
    qz_add_constraint(s, expression(s, QZ_OP_LEQ, {weight, constant(s, total / 3)}));
    qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
    return s;
}

double iterationsPerThreadSecond(BSolver* (*build)(), int threads, long long iterations) {
    BSolver* s = build();
    qz_set_verbosity(s, 0);
    qz_close(s);
    qz_set_nb_threads(s, threads);
    const int phase = qz_add_phase(s);
    // The phase runs until every thread has done its iterations.
    qz_phase_set_iteration_limit(s, phase, iterations);
    // Warm-up solve: builds the thread environments, which later solves reuse.
    qz_phase_set_enabled(s, phase, false);
    qz_solve(s);
    qz_phase_set_enabled(s, phase, true);
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const long long moves = qz_stats_get_nb_moves(s, phase);
    qz_delete_solver(s);
    return static_cast<double>(moves) / threads / elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const long long iterations = argc > 1 ? std::atoll(argv[1]) : 300000;
    struct Model {
        const char* name;
        BSolver* (*build)();
    };
    const Model models[] = {{"knapsack, 1000 items", &knapsack}, {"graph colouring, 200 x 8 booleans", &bench::colouring}};
    std::printf("iterations per second per thread (%lld iterations per thread)\n", iterations);
    std::printf("%-36s %12s %12s %12s %12s %12s\n", "model", "1 thread", "2 threads", "4 threads", "8 threads",
                "16 threads");
    for (const Model& m : models) {
        std::printf("%-36s", m.name);
        std::vector<double> rates;
        for (int threads : {1, 2, 4, 8, 16}) {
            rates.push_back(iterationsPerThreadSecond(m.build, threads, iterations));
            std::printf(" %12.0f", rates.back());
            std::fflush(stdout);
        }
        std::printf("\n%-36s", "  efficiency");
        for (double rate : rates) std::printf(" %12.2f", rate / rates.front());
        std::printf("\n");
    }
    return 0;
}
