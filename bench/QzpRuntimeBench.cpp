// Speed of the QZP runtime: map appends and reads in array mode, string-key
// inserts and lookups, splitting a large text, and hand-assembled bytecode (a
// loop summing 1..n and a recursive fib) on the virtual machine, with the
// same fib run by the Lua 5.4 interpreter beside it when lua5.4 is installed.
//
// Usage: QzpRuntimeBench [scale]   (scale 1 = the full sizes; 0.1 for a quick run)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "QzpBenchSupport.h"
#include "modeler/VMap.h"
#include "modeler/VirtualMachine.h"

using namespace tarvek::qzp;
using bench::peakMemoryMiB;
using bench::seconds;

namespace {

// Appends 0 to n-1 and reads them back by index, timing each loop apart. The printed check is the
// sum of the values read, n(n-1)/2, so n = 10 must give 45; it also keeps the reads from being
// dropped as unused.
void mapInts(VirtualMachine& vm, int64_t n) {
    AutoRef<VMap> map(new VMap(vm.registry().mapType()));
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) map->add(Value::integer(i));
    double append = seconds(start);
    start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += map->get(Value::integer(i)).i;
    double read = seconds(start);
    std::printf("map of %lld ints: append %.2f ns/op, read by index %.2f ns/op (target <= 5)  [check %lld]\n",
                static_cast<long long>(n), append * 1e9 / n, read * 1e9 / n, static_cast<long long>(sum));
}

// Keys and probes are filled in the same order with equal text in separate objects, so a lookup
// has to match by content and not by address. The two vectors hold the strings while raw pointers
// from get() go into the map.
void stringKeys(VirtualMachine& vm, int64_t n) {
    ModuleRegistry& rt = vm.registry();
    std::vector<AutoRef<VString>> keys;
    std::vector<AutoRef<VString>> probes;  // equal content, other objects
    for (int64_t i = 0; i < n; ++i) {
        // The multiplier shares no factor with the modulus, so all keys differ as long as n is at
        // most 1000003, which the full size of 1,000,000 respects. For example i = 1 gives key7919
        // and i = 127 gives 1005713 % 1000003, key5710. Duplicates would overwrite entries and
        // make the map smaller than n.
        std::string text = "key" + std::to_string(i * 7919 % 1000003);
        keys.emplace_back(VString::make(rt, text));
        probes.emplace_back(VString::make(rt, text));
    }
    // Lookups then run in another order than the inserts. The fixed seed repeats that order from
    // run to run.
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(1));
    AutoRef<VMap> map(new VMap(rt.mapType()));
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) map->set(Value::object(keys[i].get()), Value::integer(i));
    double insert = seconds(start);
    start = std::chrono::steady_clock::now();
    int64_t found = 0;
    // A stored value is an integer, so nil can only mean a missing key; found must end equal to n.
    for (int64_t i = 0; i < n; ++i) found += !map->get(Value::object(probes[i].get())).isNil();
    double lookup = seconds(start);
    std::printf("map of %lld string keys: insert %.1f ns/op, lookup %.1f ns/op (target <= 200)  [found %lld]\n",
                static_cast<long long>(n), insert * 1e9 / n, lookup * 1e9 / n, static_cast<long long>(found));
}

void splitText(VirtualMachine& vm, size_t bytes) {
    ModuleRegistry& rt = vm.registry();
    std::string text;
    // The loop below may pass the limit by one line of at most 26 bytes (5 letters and space, 20
    // digits, newline), so 32 spare bytes avoid a reallocation.
    text.reserve(bytes + 32);
    for (int64_t i = 0; text.size() < bytes; ++i) text += "line " + std::to_string(i) + "\n";
    AutoRef<VString> s(VString::make(rt, text));
    AutoRef<VString> newline(VString::make(rt, "\n"));
    auto start = std::chrono::steady_clock::now();
    AutoRef<VMap> pieces(s->split(*newline));
    double t = seconds(start);
    std::printf("split of %.1f MB into %lld lines: %.1f ns/line, %.0f MB/s\n", text.size() / 1e6,
                static_cast<long long>(pieces->count()), t * 1e9 / pieces->count(), text.size() / 1e6 / t);
}

// f(n): s = 0; for i in 1..n: s = s + i; return s  (6 instructions per turn).
VUserFunction* sumFunction(VirtualMachine& vm) {
    ModuleRegistry& rt = vm.registry();
    auto block = std::make_unique<CodeBlock>();
    CodeBlock& w = *block;
    // Local 1 is n, local 2 is s and local 3 is i; local 0 is not used by the code. That makes
    // four slots for one argument.
    w.nbArgs = 1;
    w.nbLocals = 4;
    w.emit(OP_PUSH_INT, 0);
    w.emit(OP_LOCAL_ASSG, 2);
    w.emit(OP_PUSH_INT, 1);
    w.emit(OP_LOCAL_PUSH, 1);
    w.emit(OP_RANGE);
    w.emit(OP_ITERATOR);
    // Jump operands are instruction indexes counted from 0, and the extension takes an index of
    // its own. FOR sits at 6 and its extension, naming local 3, at 7; the body runs from 8 to the
    // GOTO at 12, and 13 is the exit. Inserting an instruction means renumbering both the 13 here
    // and the 6 in the GOTO.
    w.emit(OP_FOR, 13);
    w.emitExtension(3);
    w.emit(OP_LOCAL_PUSH, 2);
    w.emit(OP_LOCAL_PUSH, 3);
    w.emit(OP_ADD);
    w.emit(OP_LOCAL_ASSG, 2);
    w.emit(OP_GOTO, 6);
    w.emit(OP_LOCAL_PUSH, 2);
    w.emit(OP_RETURN);
    // The raw pointer is taken before the move, since block gives up its ownership on the next
    // line.
    CodeBlock* code = block.get();
    rt.addCodeBlock(std::move(block));
    auto* f = new VUserFunction(*rt.mainModule(), rt.intern("sumTo"), code);
    rt.mainModule()->storeGlobal(rt.intern("sumTo"), Value::object(f));
    return f;
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), calling itself through its global.
VUserFunction* fibFunction(VirtualMachine& vm) {
    ModuleRegistry& rt = vm.registry();
    VModule& main = *rt.mainModule();
    // The global gets its index first, holding nil, because the bytecode below needs that index
    // before the function object exists.
    uint32_t self = main.addGlobal(rt.intern("fib"), Value());
    auto block = std::make_unique<CodeBlock>();
    CodeBlock& w = *block;
    w.nbArgs = 1;
    w.nbLocals = 2;
    w.emit(OP_LOCAL_PUSH, 1);
    w.emit(OP_PUSH_INT, 2);
    w.emit(OP_LT);
    // When n < 2 holds, execution falls through to return n; otherwise it goes on at index 6, the
    // first push of the global. A leaf therefore runs indexes 0 to 5, and any other call runs 0 to
    // 3 and 6 to 17.
    w.emit(OP_BRANCH_TRUE, 6);
    w.emit(OP_LOCAL_PUSH, 1);
    w.emit(OP_RETURN);
    w.emit(OP_GLOBAL_NIL_PUSH, self);
    w.emit(OP_LOCAL_PUSH, 1);
    w.emit(OP_PUSH_INT, 1);
    w.emit(OP_SUB);
    w.emit(OP_CALL, 1);
    w.emit(OP_GLOBAL_NIL_PUSH, self);
    w.emit(OP_LOCAL_PUSH, 1);
    w.emit(OP_PUSH_INT, 2);
    w.emit(OP_SUB);
    w.emit(OP_CALL, 1);
    w.emit(OP_ADD);
    w.emit(OP_RETURN);
    CodeBlock* code = block.get();
    rt.addCodeBlock(std::move(block));
    auto* f = new VUserFunction(main, rt.intern("fib"), code);
    // This fills the nil slot reserved above. It must happen before the first call, or the
    // recursion would find nil where it expects the function.
    main.setGlobalValue(self, Value::object(f));
    return f;
}

// The argument lies behind one nil cell and is passed as args + 1, in line with the bytecode,
// where the parameter is local 1. The integer field of the result is read without a type check,
// which suits sumTo and fib because both return integers.
int64_t callWith(VirtualMachine& vm, VUserFunction* f, int64_t n) {
    Value args[2] = {Value(), Value::integer(n)};
    Value result;
    vm.callUserFunction(result, f, args + 1, 1);
    return result.i;
}

// Calls of fib(n): 2 fib(n + 1) - 1.
int64_t fibCalls(int n) {
    int64_t a = 0, b = 1;
    // a and b are neighbouring Fibonacci numbers, and after n + 1 steps a is F(n + 1). For n = 3,
    // a is 3 and the result 5: fib of 3, 2, 1, 0 and 1.
    for (int k = 0; k < n + 1; ++k) {
        int64_t c = a + b;
        a = b;
        b = c;
    }
    return 2 * a - 1;
}

double luaFib(int n) {
    // Lua takes the time itself around the call, so starting the shell and the interpreter is not
    // counted.
    std::string command = "lua5.4 -e 'function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                          "local t = os.clock() local r = fib(" +
                          std::to_string(n) + ") io.write(os.clock() - t, \" \", r)' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double t = -1;
    long long r = 0;
    // Without lua5.4 the shell still starts but prints nothing to the pipe, so fewer than two
    // fields are read and the result is -1, as when popen fails.
    if (std::fscanf(pipe, "%lf %lld", &t, &r) != 2) t = -1;
    pclose(pipe);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // A scale on the command line wins over the small setting. At 0.001 the runs shrink to 10,000
    // ints, 1,000 keys and 50,000 bytes.
    double scale = argc > 1 ? std::atof(argv[1]) : small ? 0.001 : 1.0;
    VirtualMachine vm;
    std::printf("QZP runtime benchmark (scale %g)\n", scale);
    mapInts(vm, static_cast<int64_t>(10'000'000 * scale));
    stringKeys(vm, static_cast<int64_t>(1'000'000 * scale));
    splitText(vm, static_cast<size_t>(50'000'000 * scale));

    VUserFunction* sum = sumFunction(vm);
    int64_t n = static_cast<int64_t>(100'000'000 * scale);
    uint64_t allocations = bench::allocationCount();
    auto start = std::chrono::steady_clock::now();
    int64_t total = callWith(vm, sum, n);
    double t = seconds(start);
    // Each turn runs FOR, two pushes, ADD, the assignment and GOTO. The other 9 are the six before
    // the loop, the last FOR that leaves it, and the final push and return.
    double instructions = 6.0 * static_cast<double>(n) + 9;
    std::printf("loop summing 1..%lld: %.3f s, %.1f M instructions/s (target >= 150), %llu allocations  [%lld]\n",
                static_cast<long long>(n), t, instructions / t / 1e6,
                static_cast<unsigned long long>(bench::allocationCount() - allocations), static_cast<long long>(total));

    VUserFunction* fib = fibFunction(vm);
    const int fibN = scale >= 1 ? 30 : 25;
    callWith(vm, fib, 20);  // the value stack and call stack reach their size
    allocations = bench::allocationCount();
    start = std::chrono::steady_clock::now();
    int64_t value = callWith(vm, fib, fibN);
    double tq = seconds(start);
    int64_t calls = fibCalls(fibN);
    // Each inner call makes two more, so there is one leaf more than inner calls. For fib(3), 5
    // calls split into 3 leaves and 2 inner calls: 18 + 32 = 50 instructions.
    double leaves = static_cast<double>(calls + 1) / 2;  // 6 instructions each, the other calls 16
    double fibInstructions = 6.0 * leaves + 16.0 * (static_cast<double>(calls) - leaves);
    std::printf("fib(%d) = %lld: %.3f s, %.1f ns/call, %.1f M instructions/s, %llu allocations\n", fibN,
                static_cast<long long>(value), tq, tq * 1e9 / calls, fibInstructions / tq / 1e6,
                static_cast<unsigned long long>(bench::allocationCount() - allocations));
    double tl = luaFib(fibN);
    // luaFib reports failure as -1, so the ratio is formed only from a real time.
    if (tl > 0) {
        std::printf("lua5.4 fib(%d): %.3f s; QZP / Lua = %.2f (target <= 2)\n", fibN, tl, tq / tl);
    } else {
        std::printf("lua5.4 not available: no side-by-side fib\n");
    }
    std::printf("peak memory: %ld MiB\n", peakMemoryMiB());
    return 0;
}
