// How soon a solve returns after a stop.
//
// First, a stop that arrives while the solve is still preparing its threads:
// a knapsack of one million booleans on 16 threads (each thread builds its
// evaluation state and its moves over the whole model), qz_stop called from
// another thread 0.3 s after qz_solve began. The figure is the time from the
// stop to the return of qz_solve; the whole solve and the preparation of an
// unstopped solve are printed beside it.
//
// Second, stops of solves with "global", whose LP/MIP task may be deep in
// presolve, a cut round, a sub-MIP or its LP when the stop comes: qiu
// (MIPLIB 3, from shared/data/miplib3) and a colouring model of 6,300
// booleans and about 80,000 rows (300 vertices, 3,800 edges, 21 colours),
// each stopped 1 s and 2 s after its phase started, by the phase's time limit
// and by qz_stop from another thread, 20 times each. The figures are the median and
// the largest delay from the stop to the return of qz_solve.
//
// Usage: StopBench [items] [threads] [stop after, in seconds]
//        (default: 1000000 16 0.3; the first part only)
//        StopBench global [runs] [threads] [stop after, in whole seconds] [model]
//                    (default: 20 2, stopped after 1 s and after 2 s, both
//                    models; the second part only)
//        StopBench                            (both parts)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/StoppedSolve.h"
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

// ---- Stops of solves with "global" ----

// The MIPLIB 3 file of the named model, empty when no known folder holds it.
std::string miplibFile(const char* name) {
    for (const char* folder : {"../shared/data/miplib3", "../../shared/data/miplib3", "../../../shared/data/miplib3",
                               "/work/shared/data/miplib3"}) {
        const std::filesystem::path path = std::filesystem::path(folder) / (std::string(name) + ".mps.gz");
        if (std::filesystem::exists(path)) return path.string();
    }
    return {};
}

// A model to stop: a fresh closed solver each time, null when it is absent.
struct StopModel {
    const char* name;
    BSolver* (*make)(bool small);
};

BSolver* qiu(bool) {
    const std::string file = miplibFile("qiu");
    if (file.empty()) return nullptr;
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, file.c_str());
    return s;
}

BSolver* colouring(bool small) {
    BSolver* s = small ? bench::colouring(100, 600, 10) : bench::colouring(300, 3800, 21);
    qz_set_verbosity(s, 0);
    qz_close(s);
    return s;
}

// One solve with "global" stopped stopAfter seconds after its phase began,
// by the phase's time limit or by qz_stop: the delay from the stop to the
// return, in seconds; negative when the solve ended before the stop.
double stoppedGlobalSolve(BSolver* s, int threads, int stopAfter, bool byTimeLimit) {
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, threads);
    qz_set_seed(s, 1);
    const testing::StoppedSolve run = testing::solveStoppedAfter(s, std::chrono::seconds(stopAfter), byTimeLimit);
    return run.started && run.delay >= 0.0 ? run.delay : -1.0;
}

void runGlobal(int runs, int threads, int stopAfter, const char* only, bool small) {
    std::printf("\nglobal, %d threads, stopped %d s after the phase began\n", threads, stopAfter);
    std::printf("%-10s %-12s %5s %8s %14s %14s\n", "model", "stop", "runs", "early", "median (s)", "max (s)");
    const StopModel models[] = {{"qiu", &qiu}, {"colouring", &colouring}};
    for (const StopModel& model : models) {
        if (only != nullptr && std::strcmp(only, model.name) != 0) continue;
        for (const bool byTimeLimit : {true, false}) {
            std::vector<double> delays;
            int early = 0;
            for (int r = 0; r < runs; ++r) {
                BSolver* s = model.make(small);
                if (s == nullptr) break;
                const double d = stoppedGlobalSolve(s, threads, stopAfter, byTimeLimit);
                qz_delete_solver(s);
                if (d < 0) ++early;
                else delays.push_back(d);
            }
            if (delays.empty() && early == 0) {
                std::printf("%-10s %-12s %5s   (absent)\n", model.name, byTimeLimit ? "time limit" : "qz_stop", "-");
                continue;
            }
            std::sort(delays.begin(), delays.end());
            const double median = delays.empty() ? 0.0 : delays[delays.size() / 2];
            const double largest = delays.empty() ? 0.0 : delays.back();
            std::printf("%-10s %-12s %5d %8d %14.3f %14.3f\n", model.name, byTimeLimit ? "time limit" : "qz_stop",
                        runs, early, median, largest);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const bool globalOnly = argc > 1 && std::strcmp(argv[1], "global") == 0;
    if (!globalOnly) {
        const int items = argc > 1 ? std::atoi(argv[1]) : (small ? 20000 : 1000000);
        const int threads = argc > 2 ? std::atoi(argv[2]) : (small ? 4 : 16);
        const double stopAfter = argc > 3 ? std::atof(argv[3]) : (small ? 0.05 : 0.3);
        std::printf("%9s %8s %10s %14s %10s %10s\n", "items", "threads", "stop (s)", "stop->end (s)", "solve (s)",
                    "searched");
        run(items, threads, -1);
        run(items, threads, stopAfter);
    }
    if (globalOnly || argc <= 1) {
        const int runs = globalOnly && argc > 2 ? std::atoi(argv[2]) : (small ? 2 : 20);
        const int threads = globalOnly && argc > 3 ? std::atoi(argv[3]) : 2;
        const char* only = globalOnly && argc > 5 ? argv[5] : nullptr;
        if (globalOnly && argc > 4) {
            runGlobal(runs, threads, std::atoi(argv[4]), only, small);
        } else {
            // At 1 s qiu's task may still be in presolve or its first LP, at
            // 2 s it is in its root cut rounds.
            runGlobal(runs, threads, 1, only, small);
            if (!small) runGlobal(runs, threads, 2, only, small);
        }
    }
    return 0;
}
