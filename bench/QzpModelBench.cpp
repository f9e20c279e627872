// Models built through QZP beside the same models built through the flat
// interface: a knapsack of 1,000,000 items (sum[i in ...](w[i] * x[i])) and
// a 1,000 x 1,000 assignment with its 2,000 constraints, each built and
// closed, with seconds and peak memory (every part runs in a child process
// of its own, so that the peaks are its own); then a model whose objective
// calls a QZP native function of two arguments, solved for a few seconds on
// 1, 4 and 8 threads: native evaluations per second.
// Usage: QzpModelBench [scale] (1 = the full sizes; 10 = a tenth).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "QzpBenchSupport.h"
#include "api/qzapi.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VModel.h"
#include "modeler/VTarvek.h"
#include "modeler/VirtualMachine.h"
#include "modules/QzModule.h"

using namespace tarvek;
using namespace tarvek::qzp;
using bench::peakMemoryMiB;
using bench::seconds;

namespace {

// Weights lie in 1 to 100, prices in 1 to 97 and costs in 1 to 50; weight(3) is 1 + 23757 % 100 =
// 58. The QZP programs below repeat these formulas as text, so a change must be made in both
// places or the two sides build different models. The products need 64 bits: 999,999 * 104729 is
// about 10^11.
int64_t weight(int64_t i) { return 1 + (i * 7919) % 100; }
int64_t price(int64_t i) { return 1 + (i * 104729) % 97; }
int64_t cost(int64_t i, int64_t j) { return 1 + (i * 31 + j * 17) % 50; }

// Wall seconds of the two timed stages. Preparing the data and deleting the solver are left out of
// both.
struct Figures {
    double build = 0;
    double close = 0;
};

// Runs `work` in a child process of its own.
void forked(const std::function<void()>& work) {
    // Text still buffered at the fork would be copied into the child and printed twice, so it is
    // flushed first. The child ends with _exit, which neither flushes stdio nor runs the parent's
    // exit handlers, so it flushes its own output before that.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        work();
        std::fflush(stdout);
        ::_exit(0);
    }
    // Waiting here runs the children one after another, so they neither compete for the processor
    // nor mix their lines.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Runs a part in a child process; prints its figures and the child's peak memory.
void inChild(const char* label, const std::function<Figures()>& part) {
    // The peak is read in the child after the part has returned. It is a high-water mark, so it
    // still includes memory the part has freed, and also its input data.
    forked([&] {
        Figures f = part();
        std::printf("  %-26s build %7.3f s  close %7.3f s  total %7.3f s  peak %6ld MiB\n", label, f.build, f.close,
                    f.build + f.close, peakMemoryMiB());
    });
}

// ---- Through the flat interface ----

Figures flatKnapsack(int64_t n) {
    std::vector<int64_t> w(static_cast<size_t>(n));
    std::vector<int64_t> v(static_cast<size_t>(n));
    // The data is ready before the clock starts, just as the QZP side runs input() untimed.
    for (int64_t i = 0; i < n; ++i) {
        w[i] = weight(i);
        v[i] = price(i);
    }
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    auto start = std::chrono::steady_clock::now();
    int totalWeight = qz_create_expression(s, QZ_OP_SUM);
    int totalValue = qz_create_expression(s, QZ_OP_SUM);
    // Each item becomes one boolean and two products, constant times x, one for each sum. The sums
    // exist beforehand and grow by one operand per item.
    for (int64_t i = 0; i < n; ++i) {
        int x = qz_create_expression(s, QZ_OP_BOOL);
        int a = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, a, qz_create_int_constant(s, w[i]));
        qz_expr_add_operand(s, a, x);
        qz_expr_add_operand(s, totalWeight, a);
        int b = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, b, qz_create_int_constant(s, v[i]));
        qz_expr_add_operand(s, b, x);
        qz_expr_add_operand(s, totalValue, b);
    }
    int fits = qz_create_expression(s, QZ_OP_LEQ);
    qz_expr_add_operand(s, fits, totalWeight);
    // The weights run through all of 1 to 100 in every 100 items, 50.5 on average, so a capacity
    // of 25 per item admits about half of the total weight.
    qz_expr_add_operand(s, fits, qz_create_int_constant(s, 25 * n));
    qz_add_constraint(s, fits);
    qz_add_objective(s, totalValue, QZ_OBJECTIVE_MAXIMIZE);
    Figures f;
    f.build = seconds(start);
    start = std::chrono::steady_clock::now();
    // The constraint and the objective are in place before the model is closed, and closing is
    // timed by itself.
    qz_close(s);
    f.close = seconds(start);
    qz_delete_solver(s);
    return f;
}

Figures flatAssignment(int64_t n) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    auto start = std::chrono::steady_clock::now();
    std::vector<int> x(static_cast<size_t>(n * n));
    for (int64_t k = 0; k < n * n; ++k) x[k] = qz_create_expression(s, QZ_OP_BOOL);
    // A single constant serves as the right side of all 2n equalities.
    int one = qz_create_int_constant(s, 1);
    for (int by = 0; by < 2; ++by) {
        for (int64_t i = 0; i < n; ++i) {
            int line = qz_create_expression(s, QZ_OP_SUM);
            // Variables are stored row by row. The first pass sums row i, the second sums column
            // i: with n = 1000, i = 2 and j = 3 it reads x[2003] in the first pass and x[3002] in
            // the second.
            for (int64_t j = 0; j < n; ++j) qz_expr_add_operand(s, line, x[by == 0 ? i * n + j : j * n + i]);
            int eq = qz_create_expression(s, QZ_OP_EQ);
            qz_expr_add_operand(s, eq, line);
            qz_expr_add_operand(s, eq, one);
            qz_add_constraint(s, eq);
        }
    }
    int total = qz_create_expression(s, QZ_OP_SUM);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            int p = qz_create_expression(s, QZ_OP_PROD);
            // The cost is computed within the timed build, one constant for each cell.
            qz_expr_add_operand(s, p, qz_create_int_constant(s, cost(i, j)));
            qz_expr_add_operand(s, p, x[i * n + j]);
            qz_expr_add_operand(s, total, p);
        }
    }
    qz_add_objective(s, total, QZ_OBJECTIVE_MINIMIZE);
    Figures f;
    f.build = seconds(start);
    start = std::chrono::steady_clock::now();
    qz_close(s);
    f.close = seconds(start);
    qz_delete_solver(s);
    return f;
}

// ---- Through QZP ----

// The data functions and `model` of a program; input() is not timed.
const char* kKnapsackProgram = R"(
function input() {
    for [i in 0..n - 1] {
        w[i] = 1 + (i * 7919) % 100;
        v[i] = 1 + (i * 104729) % 97;
    }
}

function model() {
    for [i in 0..n - 1] x[i] <- bool();
    constraint sum[i in 0..n - 1](w[i] * x[i]) <= 25 * n;
    maximize sum[i in 0..n - 1](v[i] * x[i]);
}
)";

// The same model as flatAssignment: n row sums and n column sums equal to 1, and the same cost
// formula. Keep the two in step, or their figures no longer compare.
const char* kAssignmentProgram = R"(
function input() {
    for [i in 0..n - 1][j in 0..n - 1] c[i][j] = 1 + (i * 31 + j * 17) % 50;
}

function model() {
    for [i in 0..n - 1][j in 0..n - 1] x[i][j] <- bool();
    for [i in 0..n - 1] constraint sum[j in 0..n - 1](x[i][j]) == 1;
    for [j in 0..n - 1] constraint sum[i in 0..n - 1](x[i][j]) == 1;
    minimize sum[i in 0..n - 1][j in 0..n - 1](c[i][j] * x[i][j]);
}
)";

// The global calls counts the evaluations and is what nativeEvaluations reads back, so its name
// must stay the same there. The objective has 100 native terms; for x = 10 and i = 7 a term is 9 +
// 10 % 7 = 12.
const char* kNativeProgram = R"(
use qz;

function cost(a, b) {
    calls += 1;
    return (a - b) * (a - b) + a % 7;
}

function model() {
    calls = 0;
    local f <- nativeFunction(cost);
    for [i in 0..99] x[i] <- int(0, 100);
    minimize sum[i in 0..99](call(f, x[i], i));
}
)";

// A runtime with the program compiled into its main module and n set.
struct Program {
    // Owns the registry through which the module, its globals and the solver are reached, so a
    // pointer from solver() is for use only while this object lives.
    VirtualMachine machine;

    Program(const char* source, int64_t n) {
        std::string path = "/tmp/qzp_model_bench_" + std::to_string(::getpid()) + ".qzp";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when it is loaded below.
        std::ofstream(path) << source;
        ModuleRegistry& rt = machine.registry();
        // n is stored before the load, so it is already defined when the program's code first
        // runs.
        rt.mainModule()->storeGlobal(rt.intern("n"), Value::integer(n));
        rt.loadFileInto(rt.mainModule(), rt.intern(path));
        std::remove(path.c_str());
        qz_set_verbosity(solver(), 0);
    }
    BSolver* solver() { return qzModule(machine.registry()).tarvek().solver(); }
    void call(const char* name) {
        ModuleRegistry& rt = machine.registry();
        std::optional<uint32_t> f = rt.mainModule()->findGlobal(rt.intern(name));
        // A name the program does not define is skipped silently, so a misspelt one shows up as a
        // build time near zero.
        if (!f) return;
        Value receiver;
        Value result;
        // There are no arguments, so the pointer is just past receiver and only the slot before it
        // exists, the same layout as for a call with arguments.
        machine.callFunction(result, rt.mainModule()->globalValue(*f), &receiver + 1, 0);
        result.release();
    }
    // Reads the integer field directly: the global must exist and hold an integer.
    int64_t global(const char* name) {
        ModuleRegistry& rt = machine.registry();
        return rt.mainModule()->globalValue(*rt.mainModule()->findGlobal(rt.intern(name))).i;
    }
};

Figures qzpModel(const char* source, int64_t n) {
    Program p(source, n);
    // Filling the data arrays stays outside the timing, so build covers only the statements of
    // model().
    p.call("input");
    auto start = std::chrono::steady_clock::now();
    p.call("model");
    Figures f;
    f.build = seconds(start);
    start = std::chrono::steady_clock::now();
    // Closes through the QZP module's own model object, where the flat functions call qz_close.
    qzModule(p.machine.registry()).model().close();
    f.close = seconds(start);
    return f;
}

void nativeEvaluations(int threads, int secondsLimit) {
    // The native program does not use n, so 0 is passed.
    Program p(kNativeProgram, 0);
    p.call("model");
    BSolver* s = p.solver();
    qzModule(p.machine.registry()).model().close();
    // Threads, seed and the time-limited phase are set after the close and before the solve. The
    // fixed seed keeps the runs alike apart from their thread count.
    qz_set_nb_threads(s, threads);
    qz_set_seed(s, 1);
    int phase = qz_add_phase(s);
    qz_phase_set_time_limit(s, phase, secondsLimit);
    // Evaluations made while building or closing are already in the counter, so they are
    // subtracted to leave those of the solve.
    int64_t before = p.global("calls");
    auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    double elapsed = seconds(start);
    int64_t calls = p.global("calls") - before;
    // The rate divides by the measured time, not by the limit, since the solve may end earlier or
    // later than that.
    std::printf("  %d thread(s): %10lld evaluations in %5.2f s = %10.0f evaluations/s\n", threads,
                static_cast<long long>(calls), elapsed, static_cast<double>(calls) / elapsed);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // The argument divides the sizes. Zero, a negative number or text that is no number becomes 1,
    // which gives the full sizes and avoids a division by zero.
    int64_t scale = argc > 1 ? std::max<int64_t>(1, std::atoll(argv[1])) : small ? 100 : 1;
    const int64_t items = 1000000 / scale;
    // The divisor applies to the side, so the assignment shrinks with its square: at 10 the side
    // is 100, with 10,000 variables and 200 constraints.
    const int64_t side = 1000 / scale;
    std::printf("QzpModelBench: knapsack of %lld items, assignment %lld x %lld\n", static_cast<long long>(items),
                static_cast<long long>(side), static_cast<long long>(side));
    std::printf("Knapsack (sum[i in ...](w[i] * x[i])):\n");
    inChild("flat interface (C calls)", [&] { return flatKnapsack(items); });
    inChild("QZP program", [&] { return qzpModel(kKnapsackProgram, items); });
    std::printf("Assignment (%lld constraints):\n", static_cast<long long>(2 * side));
    inChild("flat interface (C calls)", [&] { return flatAssignment(side); });
    inChild("QZP program", [&] { return qzpModel(kAssignmentProgram, side); });
    std::printf("QZP native function of two arguments in the objective (evaluated under the interpreter lock):\n");
    // Each thread count gets a fresh process and model, so no run starts from the solution or the
    // counter of another.
    for (int threads : {1, 4, 8}) forked([&] { nativeEvaluations(threads, small ? 1 : 3); });
    return 0;
}
