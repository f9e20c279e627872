// The flat calls that the language bindings wrap, timed from C++ as the
// reference for their benchmarks (bench/java/TarvekJniBench.java runs this
// program beside its own figures):
// - qz_get_state on a closed model, in ns per call (best of 5 rounds);
// - native-function calls per second with 1, 2, 4 and 8 workers: call(f, x, b)
//   maximised for 2,000,000 iterations, f reading its integer argument with
//   qz_buffer_get_int_value.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "BenchSize.h"
#include "FlatBenchSupport.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

// Set by --small.
bool gSmall = false;

using Clock = std::chrono::steady_clock;

// Per-thread counters of native-function calls, one cache line each.
struct alignas(64) Counter {
    std::atomic<int64_t> calls{0};
};
std::array<Counter, 64> counters;
std::atomic<uint32_t> nextCounter{0};

double countingNative(BSolver* s, ExternalBuffer* buffer, void*) {
    thread_local Counter& mine = counters[nextCounter++ % counters.size()];
    mine.calls.fetch_add(1, std::memory_order_relaxed);
    return static_cast<double>(qz_buffer_get_int_value(s, buffer, 0));
}

int expression(BSolver* s, QzOperator op, std::initializer_list<int> operands) {
    const int e = qz_create_expression(s, op);
    for (int operand : operands) qz_expr_add_operand(s, e, operand);
    return e;
}

void timeGetState() {
    BSolver* s = qz_create_solver();
    qz_add_objective(s, qz_create_expression(s, QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    qz_set_verbosity(s, 0);
    qz_close(s);
    const int64_t kCalls = gSmall ? 200000 : 20000000;
    double best = std::numeric_limits<double>::infinity();
    int64_t sink = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int64_t i = 0; i < kCalls; ++i) sink += qz_get_state(s);
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls);
    }
    std::printf("qz_get_state: %.2f ns per call (best of 5 x %lld, check %lld)\n", best,
                static_cast<long long>(kCalls), static_cast<long long>(sink % 7));
    qz_delete_solver(s);
}

void timeNativeFunction(int workers) {
    BSolver* s = qz_create_solver();
    const int x = expression(s, QZ_OP_INT, {qz_create_int_constant(s, 0), qz_create_int_constant(s, 1000000)});
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int f = qz_create_native_function(s, &countingNative, nullptr);
    qz_add_objective(s, expression(s, QZ_OP_CALL, {f, x, b}), QZ_OBJECTIVE_MAXIMIZE);
    qz_set_verbosity(s, 0);
    qz_close(s);
    qz_set_nb_threads(s, workers);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), gSmall ? 20000 : 2000000);
    for (Counter& c : counters) c.calls = 0;
    const auto start = Clock::now();
    qz_solve(s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int64_t calls = 0;
    for (const Counter& c : counters) calls += c.calls.load();
    std::printf("native function: %d worker(s), %lld calls in %.3f s: %.0f calls per second\n", workers,
                static_cast<long long>(calls), seconds, static_cast<double>(calls) / seconds);
    qz_delete_solver(s);
}

}  // namespace

int main(int argc, char** argv) {
    gSmall = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    timeGetState();
    for (int workers : {1, 2, 4, 8}) timeNativeFunction(workers);
    return 0;
}
