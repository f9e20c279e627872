// Iterations per second per search thread of whole solves through the flat
// interface, on 1, 2, 4, 8 and 16 threads, for two models: a 0/1 knapsack of
// 1,000 items and a graph colouring with one boolean per vertex and colour.
// Every thread runs a fixed number of iterations; the figure is that number
// divided by the wall time of the solve (thread preparation excluded, as the
// solve prints it separately). Below each rate, the per-thread efficiency:
// the rate per thread at k threads divided by the rate on one thread.
//
// Then the structures found at close: on one thread, 100,000 iterations of
// a 1,000-item knapsack (weights and values in 1..100, capacity half the
// total weight) with the knapsack pattern on and off, each with its rate and
// its gap to the optimum computed by dynamic programming; the close time of
// a 1,000,000-item knapsack; and the close time and rate of a 1,000-period
// stock model with the stock pattern on and off.
//
// Then the MIPLIB 3 files of /work/shared/data/miplib3 (--small: p0033, p0201
// and p0548; a model named with --miplib NAME: that one alone), one thread,
// seed 1, a 1 s limit each: the iterations per second with the default moves
// and with the sub-MIP and LP-guided moves off ("moveSubMipEnabled" and
// "moveFloatSimplexEnabled" 0), their ratio (target: at least 0.5 on every
// model) and the objective of each run (-: infeasible). Then p0548's objective
// after 1 s on seeds 1-3 with the default moves (target: within 10% of
// its optimum 8691).
//
// --seconds N gives the MIPLIB runs N seconds instead of 1.
//
// Usage: SolveBench [--small] [--miplib NAME | --miplib-only] [--seconds N] [iterations per thread]
//        (default 300000)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"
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

// ---- Structures found at close ----

struct KnapsackData {
    std::vector<long long> weights;
    std::vector<long long> values;
    long long capacity = 0;
    explicit KnapsackData(int n) {
        uint32_t seed = 23;
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            weights.push_back(1 + nextRandom(seed) % 100);
            values.push_back(1 + nextRandom(seed) % 100);
            total += weights.back();
        }
        capacity = total / 2;
    }
    long long optimum() const {
        std::vector<long long> best(static_cast<size_t>(capacity) + 1, 0);
        for (size_t i = 0; i < weights.size(); ++i)
            for (long long c = capacity; c >= weights[i]; --c)
                best[c] = std::max(best[c], best[c - weights[i]] + values[i]);
        return best[capacity];
    }
};

BSolver* knapsackOf(const KnapsackData& data, bool pattern) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "knapsackPatternEnabled", pattern ? 1 : 0);
    const int weight = qz_create_expression(s, QZ_OP_SUM);
    const int value = qz_create_expression(s, QZ_OP_SUM);
    for (size_t i = 0; i < data.weights.size(); ++i) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_add_operand(s, weight, expression(s, QZ_OP_PROD, {constant(s, data.weights[i]), x}));
        qz_expr_add_operand(s, value, expression(s, QZ_OP_PROD, {constant(s, data.values[i]), x}));
    }
    qz_add_constraint(s, expression(s, QZ_OP_LEQ, {weight, constant(s, data.capacity)}));
    qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
    return s;
}

// 1,000 periods: level_t = level_t-1 + in_t - out_t within [0, 50], flows in
// 0..10, buying at a cost and selling at a price that vary over time.
BSolver* stock(bool pattern) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "stockPatternEnabled", pattern ? 1 : 0);
    uint32_t seed = 31;
    const int profit = qz_create_expression(s, QZ_OP_SUM);
    int level = constant(s, 0);
    for (int t = 0; t < 1000; ++t) {
        const int in = expression(s, QZ_OP_INT, {constant(s, 0), constant(s, 10)});
        const int out = expression(s, QZ_OP_INT, {constant(s, 0), constant(s, 10)});
        const long long price = 10 + nextRandom(seed) % 20;
        level = expression(s, QZ_OP_SUM, {level, in, expression(s, QZ_OP_PROD, {constant(s, -1), out})});
        qz_add_constraint(s, expression(s, QZ_OP_GEQ, {level, constant(s, 0)}));
        qz_add_constraint(s, expression(s, QZ_OP_LEQ, {level, constant(s, 50)}));
        qz_expr_add_operand(s, profit, expression(s, QZ_OP_PROD, {constant(s, price), out}));
        qz_expr_add_operand(s, profit, expression(s, QZ_OP_PROD, {constant(s, -price - 1 + 2 * (t % 2)), in}));
    }
    qz_add_objective(s, profit, QZ_OBJECTIVE_MAXIMIZE);
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
    double closeSeconds;
    double rate;
    long long objective;
};

// Closes and solves on one thread for the given iterations (none: close only).
Run closeAndSolve(BSolver* s, long long iterations) {
    auto start = std::chrono::steady_clock::now();
    qz_close(s);
    Run run{secondsSince(start), 0.0, 0};
    if (iterations > 0) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 3);
        const int phase = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, phase, iterations);
        start = std::chrono::steady_clock::now();
        qz_solve(s);
        run.rate = static_cast<double>(qz_stats_get_nb_iterations(s, phase)) / secondsSince(start);
        run.objective = qz_expr_get_int_value(s, qz_get_objective(s, 0));
    }
    qz_delete_solver(s);
    return run;
}

void structures(bool small) {
    const long long kIterations = small ? 2000 : 100000;
    std::printf("\nstructures found at close (one thread, %lld iterations)\n", kIterations);
    const KnapsackData data(1000);
    const long long optimum = data.optimum();
    for (bool pattern : {true, false}) {
        const Run run = closeAndSolve(knapsackOf(data, pattern), kIterations);
        std::printf("knapsack, 1000 items, pattern %-3s  %12.0f it/s  value %lld of %lld, gap %.3f%%\n",
                    pattern ? "on" : "off", run.rate, run.objective, optimum,
                    100.0 * static_cast<double>(optimum - run.objective) / static_cast<double>(optimum));
    }
    const int items = small ? 10000 : 1000000;
    const KnapsackData million(items);
    for (bool pattern : {true, false}) {
        const Run big = closeAndSolve(knapsackOf(million, pattern), 0);
        std::printf("knapsack, %d items, pattern %-3s close %.2f s\n", items, pattern ? "on" : "off", big.closeSeconds);
    }
    for (bool pattern : {true, false}) {
        const Run run = closeAndSolve(stock(pattern), kIterations);
        std::printf("stock, 1000 periods, pattern %-3s    close %.3f s  %12.0f it/s  profit %lld\n",
                    pattern ? "on" : "off", run.closeSeconds, run.rate, run.objective);
    }
}

// ---- MIPLIB 3: the costly moves' toll on the search's rate ----

constexpr const char* kMiplibFolder = "/work/shared/data/miplib3/";
// The time limit of the MIPLIB rows' runs (--seconds N).
int miplibSeconds = 1;

struct MiplibRun {
    double rate;
    double objective;
    bool feasible;
};

// One thread, the given seed, the rows' time limit; the moves that solve an LP or a
// MIP at each attempt on or off.
MiplibRun miplibRun(const std::string& path, int seed, bool costlyMoves) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.c_str());
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, seed);
    qz_set_advanced_param(s, "moveSubMipEnabled", costlyMoves ? 1 : 0);
    qz_set_advanced_param(s, "moveFloatSimplexEnabled", costlyMoves ? 1 : 0);
    const int phase = qz_add_phase(s);
    qz_phase_set_time_limit(s, phase, miplibSeconds);
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    MiplibRun run{static_cast<double>(qz_stats_get_nb_iterations(s, phase)) / secondsSince(start), 0.0,
                  qz_get_solution_status(s) >= QZ_STATUS_FEASIBLE};
    run.objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);
    return run;
}

void miplib(bool small, const char* only) {
    std::vector<std::string> names;
    if (only != nullptr) {
        names.push_back(only);
    } else if (small) {
        names = {"p0033", "p0201", "p0548"};
    } else {
        if (!std::filesystem::exists(kMiplibFolder)) {
            std::printf("\nMIPLIB 3: %s is absent\n", kMiplibFolder);
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(kMiplibFolder)) {
            const std::string file = entry.path().filename().string();
            const std::string suffix = ".mps.gz";
            if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(file.substr(0, file.size() - suffix.size()));
        }
        std::sort(names.begin(), names.end());
    }
    std::printf("\nMIPLIB 3, one thread, seed 1, %d s: iterations per second with the default moves and with the\n"
                "sub-MIP and LP-guided moves off (target: ratio at least 0.5), and the objectives reached\n",
                miplibSeconds);
    std::printf("%-10s %12s %12s %7s %16s %16s\n", "model", "default", "off", "ratio", "objective", "objective off");
    double worst = INFINITY;
    for (const std::string& name : names) {
        const std::string path = kMiplibFolder + name + ".mps.gz";
        if (!std::filesystem::exists(path)) {
            std::printf("%-10s absent\n", name.c_str());
            continue;
        }
        const MiplibRun with = miplibRun(path, 1, true);
        const MiplibRun without = miplibRun(path, 1, false);
        const double ratio = with.rate / without.rate;
        worst = std::min(worst, ratio);
        char a[32], b[32];
        std::snprintf(a, sizeof a, with.feasible ? "%.6g" : "-", with.objective);
        std::snprintf(b, sizeof b, without.feasible ? "%.6g" : "-", without.objective);
        std::printf("%-10s %12.0f %12.0f %7.2f %16s %16s\n", name.c_str(), with.rate, without.rate, ratio, a, b);
        std::fflush(stdout);
    }
    std::printf("smallest ratio %.2f\n", worst);
    const std::string p0548 = std::string(kMiplibFolder) + "p0548.mps.gz";
    if (!std::filesystem::exists(p0548)) return;
    std::printf("p0548 after %d s, default moves (optimum 8691, target within 10%%):", miplibSeconds);
    for (int seed = 1; seed <= 3; ++seed) {
        const MiplibRun run = miplibRun(p0548, seed, true);
        if (run.feasible)
            std::printf("  seed %d: %.0f (%+.1f%%)", seed, run.objective, 100.0 * (run.objective - 8691) / 8691);
        else
            std::printf("  seed %d: infeasible", seed);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    // --miplib NAME: that MIPLIB row alone; --miplib-only: the MIPLIB rows alone.
    const char* only = nullptr;
    bool miplibOnly = false;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--miplib") == 0 && k + 1 < argc) {
            only = argv[++k];
            miplibOnly = true;
        } else if (std::strcmp(argv[k], "--miplib-only") == 0) {
            miplibOnly = true;
        } else if (std::strcmp(argv[k], "--seconds") == 0 && k + 1 < argc) {
            miplibSeconds = std::max(1, std::atoi(argv[++k]));
        } else {
            argv[kept++] = argv[k];
        }
    }
    argc = kept;
    if (miplibOnly) {
        miplib(small, only);
        return 0;
    }
    const long long iterations = argc > 1 ? std::atoll(argv[1]) : small ? 3000 : 300000;
    struct Model {
        const char* name;
        BSolver* (*build)();
    };
    const Model models[] = {{"knapsack, 1000 items", &knapsack},
                            {"graph colouring, 200 x 8 booleans", [] { return bench::colouring(); }}};
    std::printf("iterations per second per thread (%lld iterations per thread)\n", iterations);
    std::printf("%-36s %12s %12s %12s %12s %12s\n", "model", "1 thread", "2 threads", "4 threads", "8 threads",
                "16 threads");
    for (const Model& m : models) {
        std::printf("%-36s", m.name);
        std::vector<double> rates;
        for (int threads : {1, 2, 4, 8, 16}) {
            if (small && threads > 4) break;
            rates.push_back(iterationsPerThreadSecond(m.build, threads, iterations));
            std::printf(" %12.0f", rates.back());
            std::fflush(stdout);
        }
        std::printf("\n%-36s", "  efficiency");
        for (double rate : rates) std::printf(" %12.2f", rate / rates.front());
        std::printf("\n");
    }
    structures(small);
    miplib(small, nullptr);
    return 0;
}
