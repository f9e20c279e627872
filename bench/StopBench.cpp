// How soon a solve returns after a stop that arrives while it is still
// preparing its threads: a knapsack of one million booleans on 16 threads
// (each thread builds its evaluation state and its moves over the whole
// model), qz_stop called from another thread 0.3 s after qz_solve began. The
// figure is the time from the stop to the return of qz_solve; the whole solve
// and the preparation of an unstopped solve are printed beside it.
//
// Usage: StopBench [items] [threads] [stop after, in seconds]
//        (default: 1000000 16 0.3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "BenchSize.h"
#include "FlatBenchSupport.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

using Clock = std::chrono::steady_clock;

using bench::nextRandom;

// n items: weights 5..54, values 1..100, capacity a third of the total
// weight, the total value maximised.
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

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct PhaseStart {
    Clock::time_point at;
    bool seen = false;
    static void onStart(BSolver*, QzCallbackType, void* data) {
        auto* self = static_cast<PhaseStart*>(data);
        if (!self->seen) self->at = Clock::now();
        self->seen = true;
    }
};

// One solve of a fresh model, stopped after `stopAfter` seconds; with a
// negative delay, stopped at its first phase start instead (the preparation
// alone).
void run(int items, int threads, double stopAfter) {
    BSolver* s = knapsack(items);
    qz_set_nb_threads(s, threads);
    // Long enough that only the stop ends a stopped solve; an unstopped one
    // ends at its first phase start (see below).
    qz_phase_set_time_limit(s, qz_add_phase(s), 600);
    PhaseStart phase;
    qz_add_callback(s, QZ_CALLBACK_PHASE_STARTED, &PhaseStart::onStart, &phase);
    Clock::time_point stoppedAt{};
    std::thread stopper;
    const Clock::time_point start = Clock::now();
    if (stopAfter >= 0) {
        stopper = std::thread([&] {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(stopAfter)));
            stoppedAt = Clock::now();
            qz_stop(s);
        });
    } else {
        // The preparation alone: the phase is stopped as soon as it starts.
        qz_add_callback(s, QZ_CALLBACK_PHASE_STARTED, [](BSolver* solver, QzCallbackType, void*) { qz_stop(solver); },
                        nullptr);
    }
    qz_solve(s);
    const Clock::time_point end = Clock::now();
    if (stopper.joinable()) stopper.join();  // stoppedAt is read after this
    if (stopAfter >= 0) {
        std::printf("%9d %8d %10.2f %14.3f %10.3f %10s\n", items, threads, stopAfter, seconds(end - stoppedAt),
                    seconds(end - start), phase.seen ? "yes" : "no");
    } else {
        std::printf("%9d %8d %10s %14s %10.3f %10s   (preparation: %.3f s)\n", items, threads, "-", "-",
                    seconds(end - start), phase.seen ? "yes" : "no", seconds(phase.at - start));
    }
    std::fflush(stdout);
    qz_delete_solver(s);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const int items = argc > 1 ? std::atoi(argv[1]) : (small ? 20000 : 1000000);
    const int threads = argc > 2 ? std::atoi(argv[2]) : (small ? 4 : 16);
    const double stopAfter = argc > 3 ? std::atof(argv[3]) : (small ? 0.05 : 0.3);
    std::printf("%9s %8s %10s %14s %10s %10s\n", "items", "threads", "stop (s)", "stop->end (s)", "solve (s)",
                "searched");
    run(items, threads, -1);
    run(items, threads, stopAfter);
    return 0;
}
