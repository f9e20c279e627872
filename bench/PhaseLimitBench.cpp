// How closely a solve keeps its time limit on large models: for a knapsack of
// one million booleans (and one of 100,000 items), the wall time from the
// PHASE_STARTED to the PHASE_ENDED callback of a phase with a time limit, on
// 1, 4, 8 and 16 threads, beside the limit; also the whole qz_solve (thread
// preparation included) and how many iterations the phase ran.
//
// Usage: PhaseLimitBench [items] [limit in seconds] [threads...]
//        (default: 1000000 10 1 4 8 16, then 100000 1 16)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSize.h"
#include "FlatBenchSupport.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

using Clock = std::chrono::steady_clock;

using bench::nextRandom;

// n items: weights 5..54, values 1..100, capacity a third of the total
// weight, the total value maximised; one weighted sum each.
BSolver* knapsack(int n) {
    BSolver* s = qz_create_solver();
    uint32_t seed = 17;
    const int weight = qz_create_expression(s, QZ_OP_SCALAR);
    const int value = qz_create_expression(s, QZ_OP_SCALAR);
    const int weights = qz_create_expression(s, QZ_OP_ARRAY);
    const int values = qz_create_expression(s, QZ_OP_ARRAY);
    const int items = qz_create_expression(s, QZ_OP_ARRAY);
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        const long long w = 5 + nextRandom(seed) % 50;
        total += w;
        qz_expr_add_operand(s, items, qz_create_expression(s, QZ_OP_BOOL));
        qz_expr_add_operand(s, weights, qz_create_int_constant(s, w));
        qz_expr_add_operand(s, values, qz_create_int_constant(s, 1 + nextRandom(seed) % 100));
    }
    qz_expr_add_operand(s, weight, weights);
    qz_expr_add_operand(s, weight, items);
    qz_expr_add_operand(s, value, values);
    qz_expr_add_operand(s, value, items);
    const int leq = qz_create_expression(s, QZ_OP_LEQ);
    qz_expr_add_operand(s, leq, weight);
    qz_expr_add_operand(s, leq, qz_create_int_constant(s, total / 3));
    qz_add_constraint(s, leq);
    qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
    qz_set_verbosity(s, 0);
    qz_close(s);
    return s;
}

struct Times {
    Clock::time_point started;
    Clock::time_point ended;
    static void onStart(BSolver*, QzCallbackType, void* data) { static_cast<Times*>(data)->started = Clock::now(); }
    static void onEnd(BSolver*, QzCallbackType, void* data) { static_cast<Times*>(data)->ended = Clock::now(); }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void run(int items, int limit, int threads) {
    BSolver* s = knapsack(items);
    qz_set_nb_threads(s, threads);
    if (std::getenv("BENCH_VERBOSE")) qz_set_verbosity(s, 1);
    qz_phase_set_time_limit(s, qz_add_phase(s), limit);
    Times t;
    qz_add_callback(s, QZ_CALLBACK_PHASE_STARTED, &Times::onStart, &t);
    qz_add_callback(s, QZ_CALLBACK_PHASE_ENDED, &Times::onEnd, &t);
    const Clock::time_point start = Clock::now();
    qz_solve(s);
    const Clock::time_point end = Clock::now();
    const double phase = seconds(t.ended - t.started);
    std::printf("%9d %6d %8d %10.2f %+9.2f %10.2f %12lld\n", items, limit, threads, phase, phase - limit,
                seconds(end - start), qz_stats_get_nb_iterations(s, 0));
    std::fflush(stdout);
    qz_delete_solver(s);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    std::printf("%9s %6s %8s %10s %9s %10s %12s\n", "items", "limit", "threads", "phase (s)", "over (s)", "solve (s)",
                "iterations");
    if (argc > 3) {
        for (int k = 3; k < argc; ++k) run(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[k]));
        return 0;
    }
    if (small) {
        for (int threads : {1, 4}) run(10000, 1, threads);
        return 0;
    }
    for (int threads : {1, 4, 8, 16}) run(1000000, 10, threads);
    run(100000, 1, 16);
    return 0;
}
