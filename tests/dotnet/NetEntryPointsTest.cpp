// Drives libtarveknativenet.so the way a .NET runtime does: the library is
// loaded with dlopen, every CSharp_* entry point resolved with dlsym, and the
// entry points called through pointer types that mirror the marshalled
// signatures: 32-bit integers for booleans and the phase flag, void* handles,
// char* buffers with their sizes, extern "C" callbacks with user-data
// addresses.
//
// With --bench it prints the cost of one CSharp_get_state call through its
// pointer beside a direct qz_get_state, and the rate of native-function calls
// with 1 and 4 workers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/qzapi.h"

namespace {

// ---- The library, as platform invoke sees it ----

class NetLibrary {
public:
    // The function-local static is built on first use, and C++ makes that initialisation safe
    // across threads, so worker threads may call net() from inside a callback. If the constructor
    // throws, the next call tries again. The class never calls dlclose, so resolved addresses stay
    // usable until the process ends.
    static const NetLibrary& get() {
        static const NetLibrary library;
        return library;
    }
    // Returns null for a name that cannot be found. The export test relies on that, while entry()
    // turns it into an exception.
    void* symbol(const std::string& name) const { return dlsym(handle_, name.c_str()); }
    // The entry point CSharp_<name>, called as a function of the argument
    // types given and the result type R.
    template <typename R, typename... Args>
    R call(const std::string& name, Args... args) const {
        // Args is deduced by value from the arguments, and nothing checks the result against the
        // real signature. A 64-bit parameter therefore needs int64_t{1} rather than 1, a null
        // needs a cast to its pointer type, and a string literal decays to const char*. Each call
        // also builds a string and runs dlsym, so timed code resolves the pointer once through
        // entry() instead.
        return entry<R, Args...>(name)(args...);
    }
    template <typename R, typename... Args>
    auto entry(const std::string& name) const {
        void* address = symbol("CSharp_" + name);
        // Stops before a null address can be called, and names the missing symbol in the message.
        if (address == nullptr) throw std::runtime_error("no entry point CSharp_" + name);
        return reinterpret_cast<R (*)(Args...)>(address);
    }

private:
    // RTLD_NOW resolves the library's undefined functions during dlopen, so a missing dependency
    // fails here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup
    // for libraries loaded later, so they are reached through this handle.
    NetLibrary() : handle_(dlopen(TARVEKNATIVENET_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
    }
    void* handle_;
};

const NetLibrary& net() { return NetLibrary::get(); }

using Handle = void*;

// The marshalled forms of the callbacks.
extern "C" {
// The typedefs sit inside extern "C" so that the pointer types carry C language linkage, like the
// functions passed through them.
typedef void (*ExceptionCallback)(int32_t code, const char* message, const char* file, const char* function,
                                  int32_t line, void* userData);
typedef void (*SolverCallback)(Handle solver, int32_t type, void* userData);
typedef double (*NativeFunction)(Handle solver, Handle buffer, void* userData);
}

// Codes of the flat interfaces, as the .NET side writes them.
constexpr int32_t kOpBool = 0, kOpFloat = 1, kOpSum = 3, kOpProd = 5, kOpEq = 8, kOpLeq = 11, kOpInt = 36,
                  kOpList = 38, kOpCall = 44;
// The black-box family numbers its operators separately: float is 2 here and 1 above, call is 5
// here and 44 above. A code from one family must not be passed to the other.
constexpr int32_t kBBOpFloat = 2, kBBOpCall = 5;
constexpr int32_t kMinimize = 0, kMaximize = 1;
constexpr int32_t kPhaseStarted = 0, kPhaseEnded = 1, kIterationTicked = 4;
constexpr int32_t kModeling = 0, kPaused = 2, kStopped = 3;

// ---- Exception callbacks ----

struct Report {
    // The texts are held as std::string copies, so a report can be examined after the callback has
    // returned, whatever becomes of the library's char pointers.
    int32_t code;
    std::string message;
    std::string file;
    std::string function;
    void* userData;
};

// Guards reports, which recordReport appends to on whichever thread the library calls it from,
// while the test thread drains it.
std::mutex reportMutex;
std::vector<Report> reports;
// Only the address matters: it is registered as user data, and expectReport checks that the same
// pointer comes back.
int userTag = 0;

// The message, file and function pointers must not be null, because each one constructs a
// std::string. The line number is accepted to match the signature and dropped.
extern "C" void recordReport(int32_t code, const char* message, const char* file, const char* function, int32_t,
                             void* userData) {
    std::lock_guard lock(reportMutex);
    reports.push_back({code, message, file, function, userData});
}

extern "C" void throwingReport(int32_t, const char*, const char*, const char*, int32_t, void*) {
    throw std::runtime_error("thrown by the exception callback");
}

// Hands over the reports and leaves the list empty in one locked step, so a report is seen by one
// check only and none is lost between reading and clearing.
std::vector<Report> takeReports() {
    std::lock_guard lock(reportMutex);
    return std::exchange(reports, {});
}

// Fixture that records errors from both solver families. The helpers drain the shared list, so a
// test has to consume each report it provokes with expectReport before the next check; one left
// behind fails TearDown.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops reports left from an earlier test, so the counts in this one start from zero.
        takeReports();
        net().call<void>("set_exception_callback", &recordReport, static_cast<void*>(&userTag));
        net().call<void>("bb_set_exception_callback", &recordReport, static_cast<void*>(&userTag));
    }
    void TearDown() override {
        // The callback is registered without a solver handle, so it outlives any solver the test
        // deletes and has to be removed explicitly. The typed null makes Args deduce a function
        // pointer, not std::nullptr_t.
        net().call<void>("set_exception_callback", ExceptionCallback{nullptr}, static_cast<void*>(nullptr));
        net().call<void>("bb_set_exception_callback", ExceptionCallback{nullptr}, static_cast<void*>(nullptr));
        // Runs after both callbacks are gone, so it catches whatever the test produced and did not
        // expect.
        EXPECT_TRUE(takeReports().empty());
    }
    static void expectReport(int32_t code, const std::string& message, const std::string& function) {
        const std::vector<Report> all = takeReports();
        // Exactly one report is required. ASSERT leaves only this helper, which protects the
        // all[0] accesses below; the calling test carries on after the failure.
        ASSERT_EQ(all.size(), 1u) << message;
        EXPECT_EQ(all[0].code, code);
        EXPECT_EQ(all[0].message, message);
        EXPECT_EQ(all[0].function, function);
        EXPECT_EQ(all[0].userData, &userTag);
    }
    static void expectNoReport() {
        const std::vector<Report> all = takeReports();
        // The streamed message is evaluated only when the assertion fails, so front() is not
        // reached on an empty vector.
        EXPECT_TRUE(all.empty()) << all.front().message;
    }

    // A text through the two-call convention of a (handle, ..., char*, int) entry point.
    template <typename... Args>
    static std::string text(const std::string& name, Args... args) {
        // The first call passes no buffer and asks only for the length, which excludes a
        // terminator; the second fills a string of exactly that length. For the name "x", n is 1
        // and one character is written.
        const int32_t n = net().call<int32_t>(name, args..., static_cast<char*>(nullptr), int32_t{0});
        // A negative length is the library's error result. The marker lets a caller tell a failure
        // from an empty text, and the error report is still waiting in the list.
        if (n < 0) return "<error>";
        std::string out(static_cast<size_t>(n), '\0');
        EXPECT_EQ(net().call<int32_t>(name, args..., out.data(), n), n);
        return out;
    }
};

// Builders of the model families.
Handle createSolver() { return net().call<Handle>("create_solver"); }
void deleteSolver(Handle s) { net().call<void>("delete_solver", s); }
// A constant is an expression with an index of its own, so it counts in nb_expressions and can be
// used as an operand.
int32_t intConstant(Handle s, int64_t v) { return net().call<int32_t>("create_int_constant", s, v); }
// Operands are added in list order, which fixes their meaning: for an int or float decision the
// lower bound comes first, then the upper. Constants created inside the braces exist before the
// expression itself, so their indices are lower.
int32_t expression(Handle s, int32_t op, std::initializer_list<int32_t> operands = {}) {
    const int32_t e = net().call<int32_t>("create_expression", s, op);
    for (int32_t o : operands) net().call<void>("expr_add_operand", s, e, o);
    return e;
}

// ---- Every name and nothing else ----

TEST(NetEntryPoints, EveryEntryPointResolvesAndTheFlatFunctionsStayInside) {
    // The list holds one full symbol name per line, prefix included, so names go to symbol()
    // directly. If the file cannot be opened the list stays empty, and the count check below fails
    // instead of the loop passing over nothing.
    std::ifstream list(TARVEK_NET_ENTRYPOINTS);
    std::vector<std::string> names;
    for (std::string name; std::getline(list, name);) {
        if (!name.empty()) names.push_back(name);
    }
    EXPECT_EQ(names.size(), 181u);
    for (const std::string& name : names) EXPECT_NE(net().symbol(name), nullptr) << name;
    // The flat functions must not be visible from outside the library; only the CSharp_ layer is
    // meant to be looked up by name.
    for (const char* inner : {"qz_create_solver", "qzbb_create_solver", "qz_solve"}) {
        EXPECT_EQ(net().symbol(inner), nullptr) << inner;
    }
}

// ---- The families, each once, with the edge cases of the marshalling ----

TEST_F(NetTest, ModelAndExpressions) {
    Handle s = createSolver();
    ASSERT_NE(s, nullptr);
    const int32_t x = expression(s, kOpBool);
    const int32_t y = expression(s, kOpInt, {intConstant(s, 2), intConstant(s, 9)});
    const int32_t sum = expression(s, kOpSum, {x, y});
    const int32_t leq = expression(s, kOpLeq, {sum, intConstant(s, 8)});
    net().call<void>("expr_set_name", s, x, "x");
    net().call<void>("add_constraint", s, leq);
    net().call<void>("add_objective", s, sum, kMaximize);
    EXPECT_EQ(net().call<int32_t>("get_expression_with_name", s, "x"), x);
    // Constants count too: x, 2, 9, y, the sum, 8 and the comparison make 7. Only x and y are
    // decisions, so y is decision 1 although its expression index is 3.
    EXPECT_EQ(net().call<int32_t>("nb_expressions", s), 7);
    EXPECT_EQ(net().call<int32_t>("nb_decisions", s), 2);
    EXPECT_EQ(net().call<int32_t>("get_decision", s, 1), y);
    EXPECT_EQ(net().call<int32_t>("expr_nb_operands", s, sum), 2);
    EXPECT_EQ(net().call<int32_t>("expr_get_operand", s, sum, 1), y);
    EXPECT_EQ(net().call<int32_t>("expr_get_operator", s, leq), kOpLeq);
    EXPECT_EQ(net().call<int32_t>("expr_is_named", s, x), 1);
    EXPECT_EQ(net().call<int32_t>("expr_is_decision", s, sum), 0);
    EXPECT_EQ(net().call<int32_t>("expr_is_constraint", s, leq), 1);
    EXPECT_EQ(text("expr_get_name", s, x), "x");

    // A buffer of size 0 is left alone and the length comes back.
    char buffer[8];
    std::memset(buffer, '*', sizeof buffer);
    // The returned 37 is the full length of the text compared two lines below, reported even
    // though nothing may be written. The asterisks would reveal a stray character or terminator.
    EXPECT_EQ(net().call<int32_t>("expr_to_string", s, x, buffer, int32_t{0}), 37);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '*'));
    EXPECT_EQ(text("expr_to_string", s, x), "expression #0 (type = bool, name = x)");

    // A second constraint removed by its expression; the constraint count follows.
    const int32_t eq = expression(s, kOpEq, {x, intConstant(s, 1)});
    net().call<void>("add_constraint", s, eq);
    EXPECT_EQ(net().call<int32_t>("nb_constraints", s), 2);
    // Takes the expression index, not the position in the constraint list. The first constraint
    // keeps position 0.
    net().call<void>("remove_constraint_with_expr", s, eq);
    EXPECT_EQ(net().call<int32_t>("nb_constraints", s), 1);
    EXPECT_EQ(net().call<int32_t>("get_constraint", s, 0), leq);

    // is_closed widens the boolean to exactly 1.
    EXPECT_EQ(net().call<int32_t>("is_closed", s), 0);
    net().call<void>("close", s);
    EXPECT_EQ(net().call<int32_t>("is_closed", s), 1);
    // Queried on the closed model: a sum of a boolean and an integer is typed as integer, not as
    // double.
    EXPECT_EQ(net().call<int32_t>("expr_check_index", s, sum), 1);
    EXPECT_EQ(net().call<int32_t>("expr_is_int", s, sum), 1);
    EXPECT_EQ(net().call<int32_t>("expr_is_double", s, sum), 0);
    EXPECT_EQ(net().call<int32_t>("nb_objectives", s), 1);
    EXPECT_EQ(net().call<int32_t>("get_objective_direction", s, 0), kMaximize);
    EXPECT_EQ(net().call<int32_t>("get_state", s), kStopped);
    EXPECT_NE(text("model_to_string", s).find("Model"), std::string::npos);
    expectNoReport();
    deleteSolver(s);
}

TEST_F(NetTest, ParametersAndPhases) {
    Handle s = createSolver();
    const int32_t x = expression(s, kOpBool);
    net().call<void>("add_objective", s, x, kMaximize);
    net().call<void>("set_verbosity", s, int32_t{0});
    net().call<void>("close", s);
    net().call<void>("set_seed", s, int32_t{11});
    net().call<void>("set_nb_threads", s, int32_t{3});
    // 2^40 does not fit in 32 bits; a parameter narrowed to int32_t on the way would come back as
    // 0.
    net().call<void>("set_iteration_between_ticks", s, int64_t{1} << 40);
    net().call<void>("set_advanced_param", s, "restartingLevel", int32_t{5});
    EXPECT_EQ(net().call<int32_t>("get_seed", s), 11);
    EXPECT_EQ(net().call<int32_t>("get_nb_threads", s), 3);
    EXPECT_EQ(net().call<int64_t>("get_iteration_between_ticks", s), int64_t{1} << 40);
    EXPECT_EQ(net().call<int32_t>("advanced_param_is_set", s, "restartingLevel"), 1);
    EXPECT_EQ(net().call<int32_t>("advanced_param_is_set", s, "iis"), 0);
    // The last argument is a fallback. A parameter that has been set returns its own value, 5, and
    // an unknown name returns the fallback, -7, without raising a report.
    EXPECT_EQ(net().call<int32_t>("get_advanced_param", s, "restartingLevel", int32_t{-7}), 5);
    EXPECT_EQ(net().call<int32_t>("get_advanced_param", s, "unknown", int32_t{-7}), -7);
    // dumpFile was not set here, yet it has a built-in value that wins over the fallback. Only the
    // unknown name below yields "default".
    EXPECT_EQ(text("get_advanced_str_param", s, "dumpFile", "default"), "dump.qzm.gz");
    EXPECT_EQ(text("get_advanced_str_param", s, "unknown", "default"), "default");
    // A boolean objective takes the integer bound.
    net().call<void>("set_int_objective_bound", s, int32_t{0}, int64_t{1});
    EXPECT_EQ(net().call<int64_t>("get_int_objective_bound", s, int32_t{0}), 1);
    expectNoReport();

    // The phase flag arrives as a 32-bit integer: 256 is true.
    const int32_t p = net().call<int32_t>("add_phase", s);
    EXPECT_EQ(net().call<int32_t>("phase_check_index", s, p), 1);
    net().call<void>("phase_set_enabled", s, p, int32_t{0});
    EXPECT_EQ(net().call<int32_t>("phase_is_enabled", s, p), 0);
    // The low byte of 256 is zero, so reading the flag as a one-byte boolean would switch the
    // phase off and the next check would see 0.
    net().call<void>("phase_set_enabled", s, p, int32_t{256});
    EXPECT_EQ(net().call<int32_t>("phase_is_enabled", s, p), 1);
    // Larger than the int32_t maximum of 2147483647, so the limit has to travel as 64 bits in both
    // directions.
    net().call<void>("phase_set_iteration_limit", s, p, int64_t{3000000000});
    net().call<void>("phase_set_time_limit", s, p, int32_t{60});
    EXPECT_EQ(net().call<int64_t>("phase_get_iteration_limit", s, p), 3000000000);
    EXPECT_EQ(net().call<int32_t>("phase_get_time_limit", s, p), 60);
    EXPECT_EQ(net().call<int32_t>("nb_phases", s), 1);
    EXPECT_NE(text("phase_to_string", s, p).find("60"), std::string::npos);
    EXPECT_NE(text("param_to_string", s).find("11"), std::string::npos);
    expectNoReport();
    deleteSolver(s);
}

// ---- A solve with a callback and a native function on 4 workers ----

struct SolveProbe {
    // Expression index of the integer decision, filled in by nativeModel so that the test can read
    // its value after the solve.
    int32_t x = -1;
    // Guards the vectors below, which are filled from the solving thread and from the workers. The
    // two counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<std::thread::id> callbackThreads;
    std::vector<int32_t> callbackStates;
    std::vector<std::thread::id> nativeThreads;
    std::atomic<int64_t> nativeCalls{0};
    // Number of the native call that should interrupt the solve. Calls are counted from 1, so -1
    // matches none of them.
    std::atomic<int64_t> interruptAt{-1};
    // The argument types at the first call: is_bool, is_int, is_double of x and of b.
    std::vector<int32_t> types;
};

extern "C" void probeCallback(Handle s, int32_t, void* data) {
    auto* probe = static_cast<SolveProbe*>(data);
    std::lock_guard lock(probe->mutex);
    probe->callbackThreads.push_back(std::this_thread::get_id());
    // Calls back into the library from inside its own callback, so the test also covers reading
    // the state during a solve.
    probe->callbackStates.push_back(net().call<int32_t>("get_state", s));
}

extern "C" double probeNative(Handle s, Handle buffer, void* data) {
    auto* probe = static_cast<SolveProbe*>(data);
    // The atomic increment gives each call its own number, so at most one call can match
    // interruptAt even with 4 workers.
    const int64_t n = ++probe->nativeCalls;
    const int64_t x = net().call<int64_t>("buffer_get_int_value", s, buffer, int32_t{0});
    const int64_t b = net().call<int64_t>("buffer_get_int_value", s, buffer, int32_t{1});
    {
        std::lock_guard lock(probe->mutex);
        const auto self = std::this_thread::get_id();
        // Keeps each thread once, however many calls it makes, which the subtraction in the test
        // depends on.
        if (std::find(probe->nativeThreads.begin(), probe->nativeThreads.end(), self) == probe->nativeThreads.end()) {
            probe->nativeThreads.push_back(self);
        }
        // Tested under the lock, so exactly one call records the types. The buffer size goes
        // first, then three flags per argument, seven entries in all.
        if (probe->types.empty()) {
            probe->types.push_back(net().call<int32_t>("buffer_size", s, buffer));
            for (int32_t k = 0; k < 2; ++k) {
                for (const char* test : {"buffer_is_bool", "buffer_is_int", "buffer_is_double"}) {
                    probe->types.push_back(net().call<int32_t>(test, s, buffer, k));
                }
            }
        }
    }
    // Made after the lock scope has closed, so the probe's mutex is not held while the library
    // handles the interrupt.
    if (n == probe->interruptAt.load()) net().call<void>("interrupt", s, "interrupted by the host");
    // Grows with both arguments, so the maximum is 50 + 1 = 51 and the test can expect x to end at
    // 50.
    return static_cast<double>(x + b);
}

// int x in [0, 50] and bool b; call(f, x, b) maximised, f the probe's
// native function; a phase of the given iterations on the given threads.
Handle nativeModel(SolveProbe& probe, int32_t threads, int64_t iterations) {
    // The solver keeps the probe's address as user data, so the probe must outlive the solver. The
    // caller owns the returned handle and has to delete it.
    Handle s = createSolver();
    const int32_t x = expression(s, kOpInt, {intConstant(s, 0), intConstant(s, 50)});
    const int32_t b = expression(s, kOpBool);
    const int32_t f = net().call<int32_t>("create_native_function", s, &probeNative, static_cast<void*>(&probe));
    // The function is the first operand and its arguments follow. The buffer holds only the
    // arguments, so x is at position 0 and b at position 1.
    const int32_t call = expression(s, kOpCall, {f, x, b});
    net().call<void>("add_objective", s, call, kMaximize);
    net().call<void>("set_verbosity", s, int32_t{0});
    net().call<void>("close", s);
    // Thread count and phase are set after close, while objective and expressions come before it.
    net().call<void>("set_nb_threads", s, threads);
    const int32_t p = net().call<int32_t>("add_phase", s);
    net().call<void>("phase_set_iteration_limit", s, p, iterations);
    probe.x = x;
    return s;
}

TEST_F(NetTest, SolveWithACallbackAndANativeFunctionOnFourWorkers) {
    SolveProbe probe;
    Handle s = nativeModel(probe, 4, 20000);
    // One tick per 5000 of the 20000 iterations gives 20000 / 5000 = 4 ticks; with one phase start
    // and one phase end that makes the 6 callbacks expected below.
    net().call<void>("set_iteration_between_ticks", s, int64_t{5000});
    for (int32_t type : {kPhaseStarted, kPhaseEnded, kIterationTicked}) {
        net().call<void>("add_callback", s, type, &probeCallback, static_cast<void*>(&probe));
    }
    // Discards anything recorded while the model was built, so the counts cover only the solve.
    probe.nativeThreads.clear();
    probe.nativeCalls = 0;
    net().call<void>("solve", s);
    expectNoReport();

    // Callbacks on the solving thread, in state PAUSED: start, 4 ticks, end.
    EXPECT_EQ(probe.callbackThreads.size(), 6u);
    for (std::thread::id id : probe.callbackThreads) EXPECT_EQ(id, std::this_thread::get_id());
    for (int32_t state : probe.callbackStates) EXPECT_EQ(state, kPaused);
    // Native functions on the workers as well.
    EXPECT_GE(probe.nativeThreads.size() -
                  static_cast<size_t>(std::count(probe.nativeThreads.begin(), probe.nativeThreads.end(),
                                                 std::this_thread::get_id())),
              1u);
    EXPECT_GT(probe.nativeCalls.load(), 1000);
    // x (integer) then b (boolean, an integer too).
    EXPECT_EQ(probe.types, (std::vector<int32_t>{2, 0, 1, 0, 1, 1, 0}));

    // Statistics and solution.
    EXPECT_EQ(net().call<int64_t>("stats_get_nb_iterations", s, int32_t{0}), 20000);
    const int64_t moves = net().call<int64_t>("stats_get_nb_moves", s, int32_t{-1});
    EXPECT_EQ(moves, net().call<int64_t>("stats_get_nb_accepted_moves", s, int32_t{-1}) +
                         net().call<int64_t>("stats_get_nb_rejected_moves", s, int32_t{-1}));
    EXPECT_GE(net().call<double>("stats_get_percent_accepted_moves", s, int32_t{-1}), 0.0);
    EXPECT_NE(text("stats_to_string", s, int32_t{-1}).find("20000"), std::string::npos);
    EXPECT_NE(text("solver_info", s).find("itr"), std::string::npos);
    EXPECT_EQ(net().call<int64_t>("expr_get_int_value", s, probe.x), 50);
    EXPECT_EQ(net().call<int32_t>("check_paused_or_stopped", s), 1);
    EXPECT_EQ(net().call<int32_t>("check_not_running", s), 1);

    // Callbacks removed: by function alone, and by function and user data.
    EXPECT_EQ(net().call<int32_t>("remove_callback", s, kPhaseStarted, &probeCallback), 1);
    EXPECT_EQ(net().call<int32_t>("remove_callback_2", s, kPhaseEnded, &probeCallback, static_cast<void*>(&probe)),
              1);
    EXPECT_EQ(net().call<int32_t>("remove_callback", s, kPhaseStarted, &probeCallback), 0);

    // An interrupt from a native function on a worker ends the next solve.
    probe.interruptAt = probe.nativeCalls.load() + 100;
    net().call<void>("solve", s);
    // The report names qz_solve, not the interrupt function, and carries the text given to
    // interrupt. The solver ends in the stopped state and still has to be deleted.
    expectReport(3, "interrupted by the host", "tarvek::qz_solve");
    EXPECT_EQ(net().call<int32_t>("get_state", s), kStopped);
    deleteSolver(s);
}

TEST_F(NetTest, SolutionCollectionsInconsistencyAndEnvironment) {
    Handle s = createSolver();
    const int32_t list = expression(s, kOpList, {intConstant(s, 4)});
    const int32_t z = expression(s, kOpFloat);
    net().call<void>("expr_add_operand", s, z, net().call<int32_t>("create_double_constant", s, -1.5));
    net().call<void>("expr_add_operand", s, z, net().call<int32_t>("create_double_constant", s, 2.0));
    net().call<void>("add_objective", s, z, kMinimize);
    net().call<void>("set_verbosity", s, int32_t{0});
    net().call<void>("close", s);
    net().call<void>("collection_add", s, list, int64_t{3});
    net().call<void>("collection_add", s, list, int64_t{1});
    // 0.25 is exact in binary, so the value can be compared with EXPECT_EQ after its round trip.
    net().call<void>("expr_set_double_value", s, z, 0.25);
    EXPECT_EQ(net().call<int64_t>("collection_count", s, list), 2);
    // The list keeps insertion order: 3 was added first, so position 1 holds 1.
    EXPECT_EQ(net().call<int64_t>("collection_get", s, list, int32_t{1}), 1);
    EXPECT_EQ(text("collection_to_string", s, list), "{ 3, 1 }");
    EXPECT_EQ(net().call<double>("expr_get_double_value", s, z), 0.25);
    EXPECT_EQ(net().call<int32_t>("expr_is_collection", s, list), 1);
    net().call<void>("clear_solution", s);
    EXPECT_EQ(net().call<int64_t>("collection_count", s, list), 0);
    // Clearing sends the float back to its lower bound, -1.5, and not to 0, although 0 lies within
    // its range.
    EXPECT_EQ(net().call<double>("expr_get_double_value", s, z), -1.5);
    EXPECT_EQ(net().call<int32_t>("get_solution_status", s), 3);

    // The environment goes to a file and comes back into an empty solver.
    const std::string path = ::testing::TempDir() + "net_environment.qzm";
    net().call<void>("save_environment", s, path.c_str());
    Handle loaded = createSolver();
    // The path string has to stay alive for both the save and the load, since only its c_str()
    // pointer crosses the boundary.
    net().call<void>("load_environment", loaded, path.c_str());
    EXPECT_EQ(net().call<int32_t>("nb_expressions", loaded), net().call<int32_t>("nb_expressions", s));
    std::remove(path.c_str());
    deleteSolver(loaded);

    // An inconsistent model: x == 0 and x == 1.
    Handle bad = createSolver();
    const int32_t x = expression(bad, kOpBool);
    net().call<void>("add_constraint", bad, expression(bad, kOpEq, {x, intConstant(bad, 0)}));
    net().call<void>("add_constraint", bad, expression(bad, kOpEq, {x, intConstant(bad, 1)}));
    net().call<void>("add_objective", bad, x, kMaximize);
    net().call<void>("set_verbosity", bad, int32_t{0});
    net().call<void>("close", bad);
    net().call<void>("compute_inconsistency", bad);
    // Neither constraint conflicts alone; only together do they exclude both values of x, so both
    // are causes.
    EXPECT_EQ(net().call<int32_t>("nb_causes", bad), 2);
    // Comparing the sums of the two pairs of expression indices leaves the order of the causes
    // open.
    EXPECT_EQ(net().call<int32_t>("cause", bad, int32_t{0}) + net().call<int32_t>("cause", bad, int32_t{1}),
              net().call<int32_t>("get_constraint", bad, int32_t{0}) +
                  net().call<int32_t>("get_constraint", bad, int32_t{1}));
    EXPECT_NE(text("inconsistency_to_string", bad), "<error>");
    expectNoReport();
    deleteSolver(bad);
    deleteSolver(s);
}

// ---- Errors and versions ----

TEST_F(NetTest, ErrorsReachTheCallbackOrStaySilent) {
    // The neutral value of an index or count is -1. The report names the flat function behind the
    // entry point, not the CSharp_ name.
    EXPECT_EQ(net().call<int32_t>("nb_phases", Handle{nullptr}), -1);
    expectReport(0, "Argument solver cannot be null.", "tarvek::qz_nb_phases");
    EXPECT_EQ(net().call<int32_t>("bb_get_seed", Handle{nullptr}), -1);
    expectReport(0, "Argument solver cannot be null.", "tarvekblackbox::qzbb_get_seed");
    // A widened boolean reads 0 after an error.
    EXPECT_EQ(net().call<int32_t>("is_closed", Handle{nullptr}), 0);
    expectReport(0, "Argument solver cannot be null.", "tarvek::qz_is_closed");

    // Without a callback, errors are silent.
    net().call<void>("set_exception_callback", ExceptionCallback{nullptr}, static_cast<void*>(&userTag));
    net().call<void>("bb_set_exception_callback", ExceptionCallback{nullptr}, static_cast<void*>(&userTag));
    EXPECT_EQ(net().call<int32_t>("nb_phases", Handle{nullptr}), -1);
    EXPECT_EQ(net().call<int32_t>("bb_get_seed", Handle{nullptr}), -1);
    expectNoReport();

    // A callback that throws: the exception stays in the library, and the
    // entry point returns the neutral value.
    net().call<void>("set_exception_callback", &throwingReport, static_cast<void*>(nullptr));
    net().call<void>("bb_set_exception_callback", &throwingReport, static_cast<void*>(nullptr));
    // None of these calls can leave a report, because throwingReport replaced recordReport.
    // Integer results read -1 and a check reads 0, as they do without a throw.
    EXPECT_EQ(net().call<int32_t>("get_expression_with_name", Handle{nullptr}, "x"), -1);
    EXPECT_EQ(net().call<int32_t>("check_not_running", Handle{nullptr}), 0);
    EXPECT_EQ(net().call<int32_t>("bb_create_int_constant", Handle{nullptr}, int64_t{1}), -1);
}

TEST_F(NetTest, VersionFunctions) {
    EXPECT_EQ(net().call<int32_t>("major_version"), 7);
    EXPECT_EQ(net().call<int32_t>("bb_major_version"), 7);
    EXPECT_EQ(net().call<int32_t>("minor_version"), 0);
    EXPECT_EQ(net().call<int32_t>("bb_minor_version"), 0);
    EXPECT_EQ(net().call<int32_t>("build_date"), 20170728);
    EXPECT_EQ(net().call<int32_t>("version_code"), 70);
    EXPECT_EQ(text("version"), "7.0.20170728-Linux64");
    EXPECT_EQ(text("bb_version"), "7.0.20170728-Linux64");
    EXPECT_EQ(text("platform"), "Linux64");
    const std::string copyright = text("copyright");
    EXPECT_NE(copyright.find("Copyright"), std::string::npos);
    EXPECT_NE(text("info").find(copyright), std::string::npos);
    char buffer[6];
    std::memset(buffer, '*', sizeof buffer);
    // The result is the full length, 20, although only 4 characters fit. The buffer receives
    // "7.0." without a terminator, and the fifth byte keeps its asterisk.
    EXPECT_EQ(net().call<int32_t>("version", buffer, int32_t{4}), 20);
    EXPECT_EQ(std::string(buffer, 5), "7.0.*");
}

// ---- The black-box solver ----

struct BlackBoxProbe {
    // Filled in evaluation order, one entry per call, so the size doubles as the evaluation count.
    std::vector<double> values;
    std::vector<std::thread::id> threads;
    std::vector<int32_t> types;
};

extern "C" double blackBox(Handle s, Handle buffer, void* data) {
    auto* probe = static_cast<BlackBoxProbe*>(data);
    // Unlike probeNative, this function appends without a lock, so it relies on evaluations that
    // do not overlap and on the test reading the probe only after the solve has returned.
    const double x = net().call<double>("bb_buffer_get_double_value", s, buffer, int32_t{0});
    const double y = net().call<double>("bb_buffer_get_double_value", s, buffer, int32_t{1});
    if (probe->types.empty()) {
        probe->types = {net().call<int32_t>("bb_buffer_size", s, buffer),
                        net().call<int32_t>("bb_buffer_is_bool", s, buffer, int32_t{0}),
                        net().call<int32_t>("bb_buffer_is_int", s, buffer, int32_t{0}),
                        net().call<int32_t>("bb_buffer_is_double", s, buffer, int32_t{0})};
    }
    // A bowl with its minimum of 0 at x = 1, y = -2, inside both ranges; at (0, 0) it gives 1 + 4
    // = 5.
    const double value = (x - 1.0) * (x - 1.0) + (y + 2.0) * (y + 2.0);
    probe->values.push_back(value);
    probe->threads.push_back(std::this_thread::get_id());
    return value;
}

TEST_F(NetTest, BlackBoxSolve) {
    Handle s = net().call<Handle>("bb_create_solver");
    // Creates a float decision and attaches its lower bound before its upper one; the order of the
    // operands decides which is which.
    auto floatVar = [&](double lower, double upper) {
        const int32_t v = net().call<int32_t>("bb_create_expression", s, kBBOpFloat);
        net().call<void>("bb_expr_add_operand", s, v, net().call<int32_t>("bb_create_double_constant", s, lower));
        net().call<void>("bb_expr_add_operand", s, v, net().call<int32_t>("bb_create_double_constant", s, upper));
        return v;
    };
    const int32_t x = floatVar(-5, 5);
    const int32_t y = floatVar(-5, 5);
    BlackBoxProbe probe;
    const int32_t f = net().call<int32_t>("bb_create_native_function", s, &blackBox, static_cast<void*>(&probe));
    const int32_t call = net().call<int32_t>("bb_create_expression", s, kBBOpCall);
    for (int32_t operand : {f, x, y}) net().call<void>("bb_expr_add_operand", s, call, operand);
    net().call<void>("bb_add_objective", s, call, kMinimize);
    EXPECT_EQ(net().call<int32_t>("bb_is_closed", s), 0);
    net().call<void>("bb_close", s);
    EXPECT_EQ(net().call<int32_t>("bb_is_closed", s), 1);
    net().call<void>("bb_set_seed", s, int32_t{5});
    // Exactly three evaluations are expected after the solve, which keeps the test short. The 60
    // set on the next line must not be reached first.
    net().call<void>("bb_set_evaluation_limit", s, int32_t{3});
    net().call<void>("bb_set_time_limit", s, int32_t{60});
    EXPECT_EQ(net().call<int32_t>("bb_get_evaluation_limit", s), 3);
    EXPECT_EQ(net().call<int32_t>("bb_get_state", s), kStopped);
    net().call<void>("bb_solve", s);
    expectNoReport();

    // Stops the test on a wrong count, so min_element below does not run on an empty range and get
    // dereferenced.
    ASSERT_EQ(probe.values.size(), 3u);
    // The function runs on a thread other than the one that called bb_solve, so code inside it
    // must not depend on the caller's thread-local state.
    for (std::thread::id id : probe.threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(probe.types, (std::vector<int32_t>{2, 0, 0, 1}));
    // The best point is the best evaluation, and its decisions give it back.
    const double best = *std::min_element(probe.values.begin(), probe.values.end());
    EXPECT_EQ(net().call<double>("bb_expr_get_double_value", s, call), best);
    const double bx = net().call<double>("bb_expr_get_double_value", s, x);
    const double by = net().call<double>("bb_expr_get_double_value", s, y);
    // Repeats the formula of blackBox in the same form, so the rounding agrees and exact equality
    // is a fair check that x and y belong to the best value.
    EXPECT_EQ((bx - 1.0) * (bx - 1.0) + (by + 2.0) * (by + 2.0), best);
    EXPECT_EQ(net().call<int32_t>("bb_expr_is_double", s, x), 1);
    EXPECT_EQ(net().call<int32_t>("bb_check_not_running", s), 1);
    net().call<void>("bb_delete_solver", s);
}

// ---- Benchmark ----

// Per-thread counters of native-function calls, one cache line each.
struct alignas(64) Counter {
    std::atomic<int64_t> calls{0};
};
std::array<Counter, 64> counters;
std::atomic<uint32_t> nextCounter{0};

extern "C" double countingNative(Handle s, Handle buffer, void* data) {
    // Each thread takes the next slot on its first call and keeps it for life. The 65th thread
    // wraps round to slot 0, so a slot may be shared and the increment has to stay atomic.
    thread_local Counter& mine = counters[nextCounter++ % counters.size()];
    // Relaxed order is enough because the counter guards no other data; no increment is lost.
    mine.calls.fetch_add(1, std::memory_order_relaxed);
    // The user data is not an object but the address of the entry point itself, so the timed path
    // does no name lookup.
    auto getInt = reinterpret_cast<int64_t (*)(Handle, Handle, int32_t)>(data);
    return static_cast<double>(getInt(s, buffer, 0));
}

// calls must not be zero. The duration is converted to floating-point nanoseconds before dividing,
// so fractions of a nanosecond survive.
double nanosecondsPerCall(int64_t calls, const std::chrono::steady_clock::duration& elapsed) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

int runBenchmark() {
    using Clock = std::chrono::steady_clock;
    // One call of CSharp_get_state through its pointer, beside qz_get_state
    // called directly, each on a closed model of its own library.
    auto getState = net().entry<int32_t, Handle>("get_state");
    Handle viaNet = createSolver();
    net().call<void>("add_objective", viaNet, expression(viaNet, kOpBool), kMaximize);
    net().call<void>("set_verbosity", viaNet, int32_t{0});
    net().call<void>("close", viaNet);
    // Uses the functions linked into this program, a separate copy from the one behind the dlopen
    // handle, so the two solver handles must not be mixed.
    tarvek::BSolver* direct = tarvek::qz_create_solver();
    const int d = tarvek::qz_create_expression(direct, tarvek::QZ_OP_BOOL);
    tarvek::qz_add_objective(direct, d, tarvek::QZ_OBJECTIVE_MAXIMIZE);
    tarvek::qz_set_verbosity(direct, 0);
    tarvek::qz_close(direct);
    constexpr int64_t kCalls = 20000000;
    double bestNet = std::numeric_limits<double>::infinity();
    double bestDirect = std::numeric_limits<double>::infinity();
    // Adds up the results so the loops have an effect that must be computed; the sum reaches the
    // output as the check value. If each call returns 3, the stopped state, 200 million calls give
    // 600000000, and the remainder by 7 is 5.
    int64_t sink = 0;
    // The two loops alternate within each round, so slow changes in machine speed touch both.
    // Keeping the lowest of five filters out rounds disturbed by other work.
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (int64_t i = 0; i < kCalls; ++i) sink += getState(viaNet);
        bestNet = std::min(bestNet, nanosecondsPerCall(kCalls, Clock::now() - start));
        start = Clock::now();
        for (int64_t i = 0; i < kCalls; ++i) sink += tarvek::qz_get_state(direct);
        bestDirect = std::min(bestDirect, nanosecondsPerCall(kCalls, Clock::now() - start));
    }
    std::printf("get_state: %.2f ns per call through CSharp_get_state, %.2f ns direct (ratio %.3f; best of 5 x %lld, "
                "check %lld)\n",
                bestNet, bestDirect, bestNet / bestDirect, static_cast<long long>(kCalls),
                static_cast<long long>(sink % 7));
    tarvek::qz_delete_solver(direct);
    deleteSolver(viaNet);

    // Native-function calls per second: call(f, x, b) maximised, f reading
    // its argument through CSharp_buffer_get_int_value.
    auto getInt = net().entry<int64_t, Handle, Handle, int32_t>("buffer_get_int_value");
    for (int32_t workers : {1, 4}) {
        Handle s = createSolver();
        const int32_t x = expression(s, kOpInt, {intConstant(s, 0), intConstant(s, 1000000)});
        const int32_t b = expression(s, kOpBool);
        // Passes the function address through the void* user data. Converting between the two is
        // something POSIX platforms support, and dlsym depends on the same.
        const int32_t f = net().call<int32_t>("create_native_function", s, &countingNative,
                                              reinterpret_cast<void*>(getInt));
        net().call<void>("add_objective", s, expression(s, kOpCall, {f, x, b}), kMaximize);
        net().call<void>("set_verbosity", s, int32_t{0});
        net().call<void>("close", s);
        net().call<void>("set_nb_threads", s, workers);
        const int32_t p = net().call<int32_t>("add_phase", s);
        net().call<void>("phase_set_iteration_limit", s, p, int64_t{2000000});
        // Only the counts are reset. Threads that already own a slot keep it, and summing the
        // whole array afterwards makes it irrelevant which slots a run used.
        for (Counter& c : counters) c.calls = 0;
        // Model building and phase setup are finished by now, so the rate covers the solve alone.
        const auto start = Clock::now();
        net().call<void>("solve", s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        int64_t calls = 0;
        for (const Counter& c : counters) calls += c.calls.load();
        std::printf("native function: %d worker%s, %lld calls in %.3f s: %.0f calls per second\n", workers,
                    workers == 1 ? "" : "s", static_cast<long long>(calls), seconds,
                    static_cast<double>(calls) / seconds);
        deleteSolver(s);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Checked before GoogleTest sees the arguments, so with --bench no test runs and test
        // flags have no effect.
        if (std::strcmp(argv[i], "--bench") == 0) return runBenchmark();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
