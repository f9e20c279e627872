// QZP front end and compiled programs: compiles a generated source file of
// about a million lines (functions with loops, maps, try/catch and lambdas)
// and prints lines per second, code words and peak memory; then runs three
// compiled programs (a loop summing 1..n, recursive fib, building a map) and
// prints instructions per second beside Lua 5.4 running the same programs.
// Usage: QzpCompileBench [scale] (1 = the full sizes).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchSize.h"
#include "QzpBenchSupport.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VirtualMachine.h"

using namespace tarvek::qzp;
using bench::peakMemoryMiB;
using bench::seconds;

namespace {

// One function of 50 lines.
void writeFunction(std::ofstream& out, int k) {
    // The text spans exactly 50 newlines, which ties the function count to the line count. The
    // number k goes into the function's name, the thrown message, the result index and the global
    // read in the return, so the functions differ in names and constants. The source only defines
    // these functions and has no call to them, so their bodies are compiled but not run.
    out << "function f" << k << "(n, m) {\n"
        << "    local s = 0;\n"
        << "    local t = {};\n"
        << "    local names = {a = 1, b = 2, \"c\": 3, 4: \"four\"};\n"
        << "    for [i in 1..n : i % 3 != 0] {\n"
        << "        s += i * 2 - 1;\n"
        << "        t[i] = s % 7;\n"
        << "    }\n"
        << "    for [key, value in names] {\n"
        << "        if (value is int) {\n"
        << "            s = s + value;\n"
        << "        } else {\n"
        << "            s = s - 1;\n"
        << "        }\n"
        << "    }\n"
        << "    local add = x => x + s;\n"
        << "    local twice = (a, b) => add(a) * 2 + b;\n"
        << "    local g = function(v) { return v * 3; };\n"
        << "    try {\n"
        << "        if (m == nil) throw \"missing m \" + " << k << ";\n"
        << "        s += twice(m, 1) + g(2);\n"
        << "    } catch (e) {\n"
        << "        s = -1;\n"
        << "    }\n"
        << "    local j = 0;\n"
        << "    while (j < 10) {\n"
        << "        j += 1;\n"
        << "        if (j == 5) continue;\n"
        << "        if (j > 8) break;\n"
        << "        t.last = j;\n"
        << "    }\n"
        << "    do {\n"
        << "        j -= 1;\n"
        << "    } while (j > 0);\n"
        << "    grid[r in 1..3][c in 1..3] = r * 10 + c;\n"
        << "    local total = 0;\n"
        << "    for [r, row in grid][c in row] {\n"
        << "        total += c;\n"
        << "    }\n"
        << "    local text = \"value: \" + s + \", total: \" + total;\n"
        << "    local flag = s > 0 && total > 0 || s < -100;\n"
        << "    local pick = flag ? s : total;\n"
        << "    local copy[i in 0..3] = t[i];\n"
        << "    result[" << k << "] = {s, total, pick, text};\n"
        << "    // a comment line\n"
        << "    /* a block\n"
        << "       comment */\n"
        << "    return pick + f" << (k > 0 ? k - 1 : 0) << "Value;\n"
        << "}\n"
        << "\n";
}

// The program is placed between single quotes for the shell, so it must not contain one itself. It
// has to print its own elapsed seconds and then its result; timing inside Lua keeps the start of
// the shell and interpreter out of the figure. A missing lua5.4 prints nothing to the pipe, the
// scan finds no two numbers, and -1 is returned.
double luaSeconds(const std::string& program, double& result) {
    std::string command = "lua5.4 -e '" + program + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double t = -1;
    if (std::fscanf(pipe, "%lf %lf", &t, &result) != 2) t = -1;
    pclose(pipe);
    return t;
}

// Runs f(n) of the module and returns the result's text.
std::string call(VirtualMachine& vm, VModule& module, const char* name, int64_t n) {
    // The call passes args + 1, so the empty Value in front gives the slot just before the first
    // argument a place in this array.
    Value args[2] = {Value(), Value::integer(n)};
    Value result;
    // The name must be a global of the module, because the lookup result is dereferenced directly.
    vm.callFunction(result, module.globalValue(*module.findGlobal(vm.registry().intern(name))), args + 1, 1);
    AutoRef<VString> text(result.toString(vm.registry()));
    result.release();
    // The characters are copied into the returned string before text gives up its reference, so
    // the caller holds nothing that belongs to the machine.
    return std::string(text->view());
}

// The instructions argument is a count worked out by the caller from n, not one measured by the
// machine. If the compiler starts to emit other code for a program, the formula at the call has to
// be reconsidered. Our time also covers turning the result into text, a single step after the loop
// or recursion.
void runProgram(VirtualMachine& vm, VModule& module, const char* name, int64_t n, double instructions,
                const std::string& lua, double target) {
    auto start = std::chrono::steady_clock::now();
    std::string value = call(vm, module, name, n);
    double t = seconds(start);
    std::printf("%s(%lld) = %s: %.3f s, %.1f M instructions/s", name, static_cast<long long>(n), value.c_str(), t,
                instructions / t / 1e6);
    double luaResult = 0;
    double tl = luaSeconds(lua, luaResult);
    // Both the -1 of a failed run and a time of zero go to the other branch, which keeps the
    // division valid.
    if (tl > 0) {
        std::printf("; lua5.4 %.3f s, QZP / Lua = %.2f (target <= %.1f)\n", tl, t / tl, target);
    } else {
        std::printf("; lua5.4 not available\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    double scale = argc > 1 ? std::atof(argv[1]) : small ? 0.001 : 1.0;
    // At scale 1 this gives 20000 functions of 50 lines plus 3 header lines, 1,000,003 lines;
    // --small uses 0.001, which gives 20 functions and 1,003 lines.
    const int functions = static_cast<int>(20000 * scale);
    std::string path = "/tmp/QzpCompileBench_" + std::to_string(getpid()) + ".qzp";
    {
        // The inner scope closes the stream, so the whole text is on disk before it is read back
        // and compiled.
        std::ofstream out(path);
        out << "use io;\nuse math;\n\n";
        for (int k = 0; k < functions; ++k) writeFunction(out, k);
    }
    // Lines are counted from the written file, so the rate stays right when writeFunction changes
    // length.
    long lines = 0;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) ++lines;
    }

    VirtualMachine vm;
    ModuleRegistry& rt = vm.registry();
    // The registry may hold code blocks already. Remembering the count lets the sum below cover
    // just the blocks that this load adds.
    size_t blocksBefore = rt.codeBlockCount();
    VModule* module = rt.createModule(rt.intern("generated"));
    auto start = std::chrono::steady_clock::now();
    rt.loadFileInto(module, rt.intern(path));
    // The time covers reading the file as well as compiling it.
    double t = seconds(start);
    std::remove(path.c_str());
    size_t words = 0;
    for (size_t b = blocksBefore; b < rt.codeBlockCount(); ++b) words += rt.codeBlock(static_cast<uint32_t>(b))->instructions.size();
    std::printf("QZP compile benchmark (scale %g)\n", scale);
    std::printf("compiled %ld lines (%d functions, %zu code blocks) in %.3f s: %.0f lines/s (target >= 300000)\n",
                lines, functions, rt.codeBlockCount() - blocksBefore, t, lines / t);
    std::printf("code: %zu instruction words, %zu constants; peak memory %ld MiB\n", words, vm.constantCount(),
                peakMemoryMiB());

    VModule* programs = rt.createModule(rt.intern("programs"));
    const char* source =
        "function sumTo(n) { local s = 0; for [i in 1..n] s += i; return s; }\n"
        "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
        "function build(n) { local m = {}; for [i in 0..n - 1] m[i] = i; return m.count(); }\n";
    std::string programPath = "/tmp/QzpCompileBenchPrograms_" + std::to_string(getpid()) + ".qzp";
    {
        std::ofstream out(programPath);
        out << source;
    }
    rt.loadFileInto(programs, rt.intern(programPath));
    std::remove(programPath.c_str());

    const int64_t sumN = static_cast<int64_t>(100'000'000 * scale);
    // Per pass: OP_LOCAL_ADD_LOCAL and OP_FOR_LOOP (the count of the unfused
    // sequence, OP_FOR, two pushes, OP_ADD, OP_LOCAL_ASSG and OP_GOTO, is
    // kept as the measure of work).
    runProgram(vm, *programs, "sumTo", sumN, 6.0 * static_cast<double>(sumN),
               "local t = os.clock() local s = 0 for i = 1, " + std::to_string(sumN) +
                   " do s = s + i end io.write(os.clock() - t, \" \", s)",
               1.2);
    // The size switches between two values instead of scaling, because the number of calls grows
    // exponentially with the argument.
    const int fibN = scale >= 1 ? 30 : 25;
    double a = 0, b = 1;
    // Steps through the Fibonacci numbers: after fibN + 1 passes a holds F(fibN + 1), with F(1) =
    // F(2) = 1. For 30 that is F(31) = 1,346,269.
    for (int k = 0; k < fibN + 1; ++k) {
        double c = a + b;
        a = b;
        b = c;
    }
    // fib(n) makes 2 F(n + 1) - 1 calls in all. For n = 30 that is 2,692,537.
    double calls = 2 * a - 1;
    // Each call that is not a leaf makes two more, so leaves exceed the other calls by one:
    // 1,346,269 against 1,346,268 for n = 30.
    double leaves = (calls + 1) / 2;
    // A leaf runs 6 instructions (test, return n), any other call 16.
    runProgram(vm, *programs, "fib", fibN, 6.0 * leaves + 16.0 * (calls - leaves),
               "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local t = os.clock() "
               "local r = fib(" + std::to_string(fibN) + ") io.write(os.clock() - t, \" \", r)", 1.2);
    // Lua's # does not count key 0, so its program adds 1 to reach the same n entries that count()
    // reports. With n = 10,000 the keys run to 9,999, # gives 9,999 and the printed result is
    // 10,000.
    const int64_t mapN = static_cast<int64_t>(10'000'000 * scale);
    // Per pass: OP_LOCAL_INDEX_MANIP, three pushes, OP_INDEX_ASSG, OP_FOR_LOOP
    // (counted as the unfused OP_FOR and OP_GOTO).
    runProgram(vm, *programs, "build", mapN, 7.0 * static_cast<double>(mapN),
               "local t = os.clock() local m = {} for i = 0, " + std::to_string(mapN - 1) +
                   " do m[i] = i end io.write(os.clock() - t, \" \", #m + 1)",
               1.5);
    std::printf("peak memory: %ld MiB\n", peakMemoryMiB());
    return 0;
}
