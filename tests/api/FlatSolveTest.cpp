// Solves through the flat interface: status of a tiny model, callback order
// and states over phases, stop requests, limits, worker errors, determinism
// and a knapsack on several threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ApiTestSupport.h"
#include "../support/CappedChild.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "nodes/Dag.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

// x + y == 1, maximise x.
struct TinyModel {
    BSolver* s = qz_create_solver();
    int x = -1;
    int y = -1;
    TinyModel() {
        x = qz_create_expression(s, QZ_OP_BOOL);
        y = qz_create_expression(s, QZ_OP_BOOL);
        int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        int eq = qz_create_expression(s, QZ_OP_EQ);
        qz_expr_add_operand(s, eq, sum);
        qz_expr_add_operand(s, eq, qz_create_int_constant(s, 1));
        qz_add_constraint(s, eq);
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_verbosity(s, 0);
    }
    ~TinyModel() { qz_delete_solver(s); }
};

// A 0/1 knapsack with pseudo-random weights and values: one boolean per item,
// the weight at most the capacity, the value maximised. Its objective bound
// (the sum of all values) is out of reach, so a phase runs its whole budget.
struct Knapsack {
    BSolver* s = qz_create_solver();
    std::vector<int> items;
    std::vector<long long> weights;
    int weight = -1;
    int value = -1;
    long long capacity = 0;
    explicit Knapsack(int n, uint32_t seed = 7) {
        weight = qz_create_expression(s, QZ_OP_SUM);
        value = qz_create_expression(s, QZ_OP_SUM);
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const long long w = 5 + (seed >> 16) % 40;
            seed = seed * 1103515245u + 12345u;
            const long long v = 1 + (seed >> 16) % 60;
            const int x = qz_create_expression(s, QZ_OP_BOOL);
            items.push_back(x);
            weights.push_back(w);
            total += w;
            qz_expr_add_operand(s, weight, product(w, x));
            qz_expr_add_operand(s, value, product(v, x));
        }
        capacity = total / 3;
        const int fits = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, fits, weight);
        qz_expr_add_operand(s, fits, qz_create_int_constant(s, capacity));
        qz_add_constraint(s, fits);
        qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_verbosity(s, 0);
    }
    ~Knapsack() { qz_delete_solver(s); }
    int product(long long c, int x) {
        const int p = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, p, qz_create_int_constant(s, c));
        qz_expr_add_operand(s, p, x);
        return p;
    }
    std::vector<long long> decisions() const {
        std::vector<long long> values;
        for (int x : items) values.push_back(qz_expr_get_int_value(s, x));
        return values;
    }
};

class FlatSolveTest : public ApiTest {};

// A search thread the system cannot create (no address space left for its
// stack, as under `ulimit -v`) ends the solve with an error through the
// callback, not the host with an abort: the threads already started are
// joined, and the same solver solves again on fewer threads.
TEST_F(FlatSolveTest, AThreadThatCannotBeCreatedIsAnErrorAndTheHostLives) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#endif
    // Stacks of 64 MiB under 1 GiB of room: at most 16 of the 512 threads fit.
    const std::string failure = testing::runCappedChild(uint64_t{1} << 30, size_t{64} << 20, []() -> std::string {
        TinyModel m;
        const int phase = qz_add_phase(m.s);
        qz_phase_set_iteration_limit(m.s, phase, 100);
        const size_t threads = testing::threadCount();
        qz_set_nb_threads(m.s, 512);
        qz_solve(m.s);
        if (reports().size() != 1) return "reports of the solve on 512 threads: " + std::to_string(reports().size());
        const Report r = reports().front();
        reports().clear();
        if (r.code != QZ_ERROR_SOLVER || r.function != "tarvek::qz_solve" ||
            r.message.rfind("Cannot start thread ", 0) != 0 ||
            r.message.find(" of 512 of the search: ") == std::string::npos) {
            return "report " + std::to_string(r.code) + " of " + r.function + ": " + r.message;
        }
        if (testing::threadCount() != threads) {
            return "threads left running: " + std::to_string(testing::threadCount() - threads);
        }
        if (qz_get_state(m.s) != QZ_STATE_STOPPED) return "state " + std::to_string(qz_get_state(m.s));
        qz_set_nb_threads(m.s, 2);
        qz_solve(m.s);
        if (!reports().empty()) return "the solve on 2 threads: " + reports().front().message;
        if (qz_get_solution_status(m.s) != QZ_STATUS_OPTIMAL || qz_expr_get_int_value(m.s, m.x) != 1) {
            return "the solve on 2 threads ended with status " + std::to_string(qz_get_solution_status(m.s));
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST_F(FlatSolveTest, TinyModelEndsOptimal) {
    TinyModel m;
    qz_solve(m.s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_expr_get_int_value(m.s, m.x), 1);
    EXPECT_EQ(qz_expr_get_int_value(m.s, m.y), 0);
    EXPECT_EQ(qz_get_state(m.s), QZ_STATE_STOPPED);
    EXPECT_EQ(qz_nb_phases(m.s), 1);
    // A second solve reuses the environments and starts from the solution.
    qz_solve(m.s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_nb_phases(m.s), 1);
}

// The information text gains a value line, or "is violated", once a solve has
// built the thread environments; reopening the model drops them again.
TEST_F(FlatSolveTest, ExpressionInfoShowsValuesAfterASolve) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int f = qz_create_expression(s, QZ_OP_FLOAT);
    qz_expr_add_operand(s, f, qz_create_double_constant(s, 0.25));
    qz_expr_add_operand(s, f, qz_create_double_constant(s, 0.25));
    const int notX = qz_create_expression(s, QZ_OP_NOT);
    qz_expr_add_operand(s, notX, x);
    qz_add_constraint(s, notX);
    qz_add_objective(s, f, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    auto info = [&](int e) {
        char buffer[256];
        const int n = qz_expr_info(s, e, buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(n));
    };
    EXPECT_EQ(info(x), "  decision : true, constraint : false, objective : false\n");
    qz_solve(s);
    EXPECT_EQ(info(x), "  decision : true, constraint : false, objective : false\n  value = 0\n");
    EXPECT_EQ(info(f), "  decision : true, constraint : false, objective : true\n  value = 0.25\n");
    EXPECT_EQ(info(notX), "  decision : false, constraint : true, objective : false\n  value = 1\n");
    qz_expr_set_int_value(s, x, 1);
    EXPECT_EQ(info(notX), "  decision : false, constraint : true, objective : false\n  is violated\n");
    qz_open(s);
    EXPECT_EQ(info(notX), "  decision : false, constraint : true, objective : false\n");
    expectNoReport();
    qz_delete_solver(s);
}

// Every callback call: its type, the state it saw and the phase statistics.
struct Event {
    QzCallbackType type;
    QzState state;
    long long iterations;
};

struct Recorder {
    std::vector<Event> events;
    bool stopAtFirstTick = false;
    static void record(BSolver* s, QzCallbackType type, void* data) {
        auto* r = static_cast<Recorder*>(data);
        const int phase = qz_nb_phases(s) - 1;
        r->events.push_back({type, qz_get_state(s), qz_stats_get_nb_iterations(s, -1)});
        (void)phase;
        if (r->stopAtFirstTick && type == QZ_CALLBACK_ITERATION_TICKED) qz_stop(s);
    }
    int count(QzCallbackType type) const {
        int n = 0;
        for (const Event& e : events) n += e.type == type;
        return n;
    }
};

TEST_F(FlatSolveTest, CallbacksRunPausedInPhaseOrderWithIterationTicks) {
    Knapsack k(30);
    qz_set_nb_threads(k.s, 1);
    qz_set_iteration_between_ticks(k.s, 1000);
    const int p0 = qz_add_phase(k.s);
    const int p1 = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p0, 5000);
    qz_phase_set_iteration_limit(k.s, p1, 8000);
    Recorder r;
    for (QzCallbackType t : {QZ_CALLBACK_PHASE_STARTED, QZ_CALLBACK_PHASE_ENDED, QZ_CALLBACK_ITERATION_TICKED}) {
        qz_add_callback(k.s, t, &Recorder::record, &r);
    }
    qz_solve(k.s);
    expectNoReport();

    // Phase 0: start, ticks at 1000 .. 5000, end. Phase 1 keeps the tick
    // threshold where phase 0 left it while its count restarts at 0: ticks
    // at 6000, 7000 and 8000 of phase 1.
    std::vector<QzCallbackType> expected = {QZ_CALLBACK_PHASE_STARTED};
    for (int i = 0; i < 5; ++i) expected.push_back(QZ_CALLBACK_ITERATION_TICKED);
    expected.push_back(QZ_CALLBACK_PHASE_ENDED);
    expected.push_back(QZ_CALLBACK_PHASE_STARTED);
    for (int i = 0; i < 3; ++i) expected.push_back(QZ_CALLBACK_ITERATION_TICKED);
    expected.push_back(QZ_CALLBACK_PHASE_ENDED);
    ASSERT_EQ(r.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.events[i].type, expected[i]) << "event " << i;
        EXPECT_EQ(r.events[i].state, QZ_STATE_PAUSED) << "event " << i;
    }
    EXPECT_EQ(r.events[1].iterations, 1000);
    EXPECT_EQ(r.events[5].iterations, 5000);
    EXPECT_EQ(r.events[9].iterations, 5000 + 7000);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, p0), 5000);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, p1), 8000);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
}

TEST_F(FlatSolveTest, TimeTicksAndDisplaysComeOncePerElapsedSecond) {
    Knapsack k(50);
    qz_set_nb_threads(k.s, 2);
    const int p = qz_add_phase(k.s);
    qz_phase_set_time_limit(k.s, p, 2);
    Recorder r;
    for (QzCallbackType t : {QZ_CALLBACK_PHASE_STARTED, QZ_CALLBACK_PHASE_ENDED, QZ_CALLBACK_DISPLAY,
                             QZ_CALLBACK_TIME_TICKED}) {
        qz_add_callback(k.s, t, &Recorder::record, &r);
    }
    qz_solve(k.s);
    expectNoReport();
    ASSERT_GE(r.events.size(), 4u);
    EXPECT_EQ(r.events.front().type, QZ_CALLBACK_PHASE_STARTED);
    EXPECT_EQ(r.events.back().type, QZ_CALLBACK_PHASE_ENDED);
    // Two seconds of search: one or two thresholds passed (the clock counts
    // whole seconds), each firing the display before the tick.
    const int ticks = r.count(QZ_CALLBACK_TIME_TICKED);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2);
    EXPECT_EQ(r.count(QZ_CALLBACK_DISPLAY), ticks);
    for (size_t i = 1; i + 1 < r.events.size(); i += 2) {
        EXPECT_EQ(r.events[i].type, QZ_CALLBACK_DISPLAY);
        EXPECT_EQ(r.events[i + 1].type, QZ_CALLBACK_TIME_TICKED);
    }
    for (const Event& e : r.events) EXPECT_EQ(e.state, QZ_STATE_PAUSED);
}

TEST_F(FlatSolveTest, StopFromACallbackEndsTheSolveAfterTheCurrentPhase) {
    Knapsack k(30);
    qz_set_nb_threads(k.s, 2);
    qz_set_iteration_between_ticks(k.s, 2000);
    qz_add_phase(k.s);
    qz_add_phase(k.s);
    Recorder r;
    r.stopAtFirstTick = true;
    for (QzCallbackType t : {QZ_CALLBACK_PHASE_STARTED, QZ_CALLBACK_PHASE_ENDED, QZ_CALLBACK_ITERATION_TICKED}) {
        qz_add_callback(k.s, t, &Recorder::record, &r);
    }
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 1);
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_ENDED), 1);
    EXPECT_EQ(r.count(QZ_CALLBACK_ITERATION_TICKED), 1);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, 0), 2000);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, 1), 0);
    EXPECT_NE(qz_get_solution_status(k.s), QZ_STATUS_INFEASIBLE);
}

TEST_F(FlatSolveTest, StopFromAnotherThreadEndsAnUnlimitedSolve) {
    Knapsack k(200);
    qz_set_nb_threads(k.s, 3);
    std::atomic<bool> done{false};
    std::atomic<bool> sawSearch{false};
    std::thread stopper([&] {
        // Asks until the solve is under way (the state leaves STOPPED), then
        // stops it.
        while (!done.load()) {
            const QzState state = qz_get_state(k.s);
            if (state == QZ_STATE_RUNNING || state == QZ_STATE_PAUSED) {
                sawSearch = true;
                qz_stop(k.s);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    qz_solve(k.s);
    done = true;
    stopper.join();
    expectNoReport();
    EXPECT_TRUE(sawSearch.load());
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
    // The stop may arrive before the first round: the phase then ends with
    // no iteration, its solution still the starting one.
    EXPECT_NE(qz_get_solution_status(k.s), QZ_STATUS_INFEASIBLE);
    // A stop on a stopped solver does nothing and reports nothing.
    qz_stop(k.s);
    expectNoReport();
}

// The first evaluation of a native function on the solving thread happens
// while qz_solve prepares the threads: the state then reads RUNNING, and a
// stop sent there ends the solve as soon as they are prepared.
struct Preparation {
    BSolver* solver = nullptr;
    std::thread::id solvingThread;
    bool stopped = false;
    QzState seen = QZ_STATE_MODELING;
    static double native(BSolver*, ExternalBuffer*, void* data) {
        auto* p = static_cast<Preparation*>(data);
        if (!p->stopped && std::this_thread::get_id() == p->solvingThread) {
            p->stopped = true;
            p->seen = qz_get_state(p->solver);
            qz_stop(p->solver);
        }
        return 1.0;
    }
};

TEST_F(FlatSolveTest, StopWhileThreadsArePreparedEndsTheSolveAfterThem) {
    Knapsack k(30);
    qz_open(k.s);
    Preparation preparation{k.s, std::this_thread::get_id()};
    const int f = qz_create_native_function(k.s, &Preparation::native, &preparation);
    const int call = qz_create_expression(k.s, QZ_OP_CALL);
    qz_expr_add_operand(k.s, call, f);
    qz_expr_add_operand(k.s, call, k.items[0]);
    qz_add_objective(k.s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(k.s);
    qz_set_nb_threads(k.s, 2);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 5000);
    Recorder r;
    qz_add_callback(k.s, QZ_CALLBACK_PHASE_STARTED, &Recorder::record, &r);
    qz_solve(k.s);
    expectNoReport();
    EXPECT_TRUE(preparation.stopped);
    EXPECT_EQ(preparation.seen, QZ_STATE_RUNNING);
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 0);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, -1), 0);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
    // The stop belonged to that solve: the next one runs its phase.
    preparation.stopped = true;
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 1);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, -1), 5000);
}

// On a large model each thread's preparation takes long: a stop sent during
// the first one ends the solve before the others are built or loaded (each
// would evaluate the native function on the solving thread again).
struct CountingPreparation {
    BSolver* solver = nullptr;
    std::thread::id solvingThread;
    bool armed = true;
    int callsAfterStop = -1;
    static double native(BSolver*, ExternalBuffer*, void* data) {
        auto* p = static_cast<CountingPreparation*>(data);
        if (std::this_thread::get_id() != p->solvingThread || !p->armed) return 1.0;
        if (p->callsAfterStop < 0) {
            qz_stop(p->solver);
            p->callsAfterStop = 0;
        } else {
            ++p->callsAfterStop;
        }
        return 1.0;
    }
};

TEST_F(FlatSolveTest, AStopWhileThreadsArePreparedEndsThePreparation) {
    Knapsack k(30);
    qz_open(k.s);
    CountingPreparation preparation{k.s, std::this_thread::get_id()};
    const int call = qz_create_expression(k.s, QZ_OP_CALL);
    qz_expr_add_operand(k.s, call, qz_create_native_function(k.s, &CountingPreparation::native, &preparation));
    qz_expr_add_operand(k.s, call, k.items[0]);
    qz_add_objective(k.s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(k.s);
    qz_set_nb_threads(k.s, 8);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 5000);
    Recorder r;
    qz_add_callback(k.s, QZ_CALLBACK_PHASE_STARTED, &Recorder::record, &r);
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(preparation.callsAfterStop, 0);
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 0);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
    // The next solve prepares what is missing and searches.
    preparation.armed = false;
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 1);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, -1), 5000);
}

// A host that keeps a resource across the native calls of a search turn
// (qz_buffer_keep_until_batch_end) gets it back on the thread that kept it,
// at a checkpoint when it asks to or at the end of the turn: none is still
// kept when qz_solve returns, and outside a turn nothing can be kept.
struct KeepingHost {
    BSolver* solver = nullptr;
    std::atomic<int> kept{0};        // resources out now
    std::atomic<long> keeps{0};      // keeps granted
    std::atomic<long> refused{0};    // keeps refused (no batch)
    std::atomic<long> checkpointReleases{0};
    std::atomic<long> finalReleases{0};
    std::atomic<long> wrongThread{0};
    std::atomic<long> calls{0};
    static thread_local const KeepingHost* holder;  // the host whose resource this thread keeps
    static thread_local int checkpoints;
    static int release(void* data, int final) {
        auto* host = static_cast<KeepingHost*>(data);
        if (holder != host) ++host->wrongThread;
        // Gives it back at every third checkpoint, and always at the end.
        if (final == 0 && ++checkpoints % 3 != 0) return 0;
        holder = nullptr;
        --host->kept;
        ++(final != 0 ? host->finalReleases : host->checkpointReleases);
        return 1;
    }
    static double native(BSolver* s, ExternalBuffer* buffer, void* data) {
        auto* host = static_cast<KeepingHost*>(data);
        ++host->calls;
        if (holder != host) {
            if (qz_buffer_keep_until_batch_end(s, buffer, &KeepingHost::release, host)) {
                holder = host;
                ++host->kept;
                ++host->keeps;
            } else {
                ++host->refused;
            }
        }
        return static_cast<double>(qz_buffer_get_int_value(s, buffer, 0));
    }
};
thread_local const KeepingHost* KeepingHost::holder = nullptr;
thread_local int KeepingHost::checkpoints = 0;

TEST_F(FlatSolveTest, ResourcesKeptAcrossATurnComeBackOnTheirThread) {
    Knapsack k(40);
    qz_open(k.s);
    KeepingHost host;
    host.solver = k.s;
    const int call = qz_create_expression(k.s, QZ_OP_CALL);
    qz_expr_add_operand(k.s, call, qz_create_native_function(k.s, &KeepingHost::native, &host));
    qz_expr_add_operand(k.s, call, k.value);
    qz_add_objective(k.s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(k.s);
    qz_phase_set_iteration_limit(k.s, qz_add_phase(k.s), 40000);
    for (int threads : {1, 4}) {
        qz_set_nb_threads(k.s, threads);
        qz_solve(k.s);
        expectNoReport();
        EXPECT_EQ(host.kept.load(), 0) << threads << " threads";
        EXPECT_EQ(host.wrongThread.load(), 0);
        EXPECT_GT(host.keeps.load(), 0);
        EXPECT_EQ(host.keeps.load(), host.checkpointReleases.load() + host.finalReleases.load());
    }
    // The evaluation while qz_solve prepares the threads is no batch.
    EXPECT_GT(host.refused.load(), 0);
    // Several checkpoints per turn: some resources came back at one.
    EXPECT_GT(host.checkpointReleases.load(), 0);
    // Far fewer keeps than calls: the resource served a batch of calls.
    EXPECT_LT(host.keeps.load() * 10, host.calls.load());
    // The objective is the native function's value of the solution's value.
    EXPECT_EQ(qz_expr_get_double_value(k.s, call), static_cast<double>(qz_expr_get_int_value(k.s, k.value)));
}

// An interrupt sent while the threads are prepared ends the solve as soon as
// they are, with its reason, and the next solve runs normally.
TEST_F(FlatSolveTest, InterruptWhileThreadsArePreparedEndsTheSolveAfterThem) {
    struct Interrupter {
        BSolver* solver = nullptr;
        std::thread::id solvingThread;
        bool armed = true;
        static double native(BSolver*, ExternalBuffer*, void* data) {
            auto* p = static_cast<Interrupter*>(data);
            if (p->armed && std::this_thread::get_id() == p->solvingThread) {
                p->armed = false;
                qz_interrupt(p->solver, "host gave up");
            }
            return 1.0;
        }
    };
    Knapsack k(30);
    qz_open(k.s);
    Interrupter interrupter{k.s, std::this_thread::get_id()};
    const int call = qz_create_expression(k.s, QZ_OP_CALL);
    qz_expr_add_operand(k.s, call, qz_create_native_function(k.s, &Interrupter::native, &interrupter));
    qz_expr_add_operand(k.s, call, k.items[0]);
    qz_add_objective(k.s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(k.s);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 2000);
    Recorder r;
    qz_add_callback(k.s, QZ_CALLBACK_PHASE_STARTED, &Recorder::record, &r);
    qz_solve(k.s);
    expectReport(QZ_ERROR_CALLBACK, "host gave up", "tarvek::qz_solve");
    EXPECT_FALSE(interrupter.armed);
    EXPECT_EQ(r.count(QZ_CALLBACK_PHASE_STARTED), 0);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, -1), 2000);
}

// However large "neighborhoodSize", preparing a thread costs what the move
// weight lists hold (at INT_MAX it used to take minutes).
TEST_F(FlatSolveTest, HugeNeighborhoodSizeBuildsTheSamePortfolioAtOnce) {
    auto portfolio = [](int neighborhoodSize) {
        TinyModel m;
        qz_set_advanced_param(m.s, "neighborhoodSize", neighborhoodSize);
        qz_set_nb_threads(m.s, 2);
        qz_set_verbosity(m.s, 107);
        const int p = qz_add_phase(m.s);
        qz_phase_set_iteration_limit(m.s, p, 10);
        ::testing::internal::CaptureStdout();
        qz_solve(m.s);
        const std::string text = ::testing::internal::GetCapturedStdout();
        const size_t from = text.find("Phase 0:");
        return text.substr(from, text.find("[", from) - from);
    };
    const std::string bounded = portfolio(32);
    EXPECT_NE(bounded.find("Flip"), std::string::npos) << bounded;
    EXPECT_EQ(portfolio(2147483647), bounded);
    expectNoReport();
}

// A knapsack window as large as the integers reserves what the widest sum
// can fill (it used to reserve room for 2^31 candidates on every thread).
TEST_F(FlatSolveTest, HugeKnapsackWindowReservesWhatTheSumsHold) {
    BSolver* s = qz_create_solver();
    const int weight = qz_create_expression(s, QZ_OP_SUM);
    const int value = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 1; i <= 6; ++i) {
        const int x = qz_create_expression(s, QZ_OP_FLOAT);
        qz_expr_add_operand(s, x, qz_create_double_constant(s, 0.0));
        qz_expr_add_operand(s, x, qz_create_double_constant(s, 1.0));
        for (const auto& [sum, c] : {std::pair{weight, i}, std::pair{value, 7 - i}}) {
            const int term = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, term, qz_create_int_constant(s, c));
            qz_expr_add_operand(s, term, x);
            qz_expr_add_operand(s, sum, term);
        }
    }
    const int fits = qz_create_expression(s, QZ_OP_LEQ);
    qz_expr_add_operand(s, fits, weight);
    qz_expr_add_operand(s, fits, qz_create_int_constant(s, 5));
    qz_add_constraint(s, fits);
    qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_set_nb_threads(s, 2);
    qz_set_advanced_param(s, "moveKnapsackSize", 2147483647);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 2000);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_FEASIBLE);
    qz_delete_solver(s);
}

// The totals a progress line prints, read at every callback of a solve on
// several threads over several phases, only grow.
TEST_F(FlatSolveTest, TotalsShownDuringASolveNeverDecrease) {
    Knapsack k(60);
    qz_set_nb_threads(k.s, 4);
    qz_set_iteration_between_ticks(k.s, 300);
    for (int i = 0; i < 3; ++i) qz_phase_set_iteration_limit(k.s, qz_add_phase(k.s), 4000);
    struct Totals {
        std::vector<std::pair<long long, long long>> seen;  // iterations, moves
        static void record(BSolver* s, QzCallbackType, void* data) {
            static_cast<Totals*>(data)->seen.emplace_back(qz_stats_get_nb_iterations(s, -1),
                                                          qz_stats_get_nb_moves(s, -1));
        }
    } totals;
    for (QzCallbackType t : {QZ_CALLBACK_PHASE_STARTED, QZ_CALLBACK_PHASE_ENDED, QZ_CALLBACK_ITERATION_TICKED}) {
        qz_add_callback(k.s, t, &Totals::record, &totals);
    }
    qz_solve(k.s);
    expectNoReport();
    totals.seen.emplace_back(qz_stats_get_nb_iterations(k.s, -1), qz_stats_get_nb_moves(k.s, -1));
    ASSERT_GT(totals.seen.size(), 6u);
    for (size_t i = 1; i < totals.seen.size(); ++i) {
        EXPECT_GE(totals.seen[i].first, totals.seen[i - 1].first) << "iterations at callback " << i;
        EXPECT_GE(totals.seen[i].second, totals.seen[i - 1].second) << "moves at callback " << i;
    }
}

// Ten times a level is computed without overflow: 429496730 used to wrap
// to a targeting rate of 4, and INT_MAX overflowed a signed product. The
// flat setter refuses such targeting levels (code 2, the range); stored in
// the parameter object anyway, they fail the solve, not wrap.
TEST_F(FlatSolveTest, LevelsWhoseTenfoldLeavesTheRangeNeverWrap) {
    for (int level : {429496730, 2147483647}) {
        TinyModel m;
        qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 100);
        qz_set_advanced_param(m.s, "targetingLevel", level);
        expectReport(QZ_ERROR_MODEL,
                     "Invalid value (" + std::to_string(level) +
                         ") for advanced parameter targetingLevel : must be between 0 and 10.",
                     "tarvek::qz_set_advanced_param");
        m.s->param().setAdvancedParam("targetingLevel", level);
        qz_solve(m.s);
        expectReport(QZ_ERROR_INTERNAL, "Targeting rate must be smaller than 100.", "tarvek::qz_solve");
        qz_set_advanced_param(m.s, "targetingLevel", 5);
        qz_set_advanced_param(m.s, "restartingLevel", level);
        qz_solve(m.s);
        expectNoReport();
        EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    }
    // The list moves take the same rate (UBSan saw their signed product).
    BSolver* s = qz_create_solver();
    const int list = qz_create_expression(s, QZ_OP_LIST);
    qz_expr_add_operand(s, list, qz_create_int_constant(s, 6));
    const int count = qz_create_expression(s, QZ_OP_COUNT);
    qz_expr_add_operand(s, count, list);
    qz_add_objective(s, count, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    s->param().setAdvancedParam("targetingLevel", 2147483647);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 200);
    qz_solve(s);
    expectNoReport();
    EXPECT_GT(qz_stats_get_nb_iterations(s, -1), 0);
    qz_delete_solver(s);
}

TEST_F(FlatSolveTest, StateAndStopFromAnotherThreadWhileSolvesComeAndGo) {
    // The other thread reaches each Parallelizer only while it is published:
    // never one being deleted at the end of a solve.
    Knapsack k(30);
    qz_set_nb_threads(k.s, 2);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 3000);
    std::atomic<bool> done{false};
    std::atomic<int> invalid{0};
    std::thread other([&] {
        while (!done.load()) {
            const QzState state = qz_get_state(k.s);
            if (state != QZ_STATE_STOPPED && state != QZ_STATE_RUNNING && state != QZ_STATE_PAUSED) ++invalid;
            qz_stop(k.s);
        }
    });
    for (int i = 0; i < 40; ++i) qz_solve(k.s);
    done = true;
    other.join();
    expectNoReport();
    EXPECT_EQ(invalid.load(), 0);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
}

TEST_F(FlatSolveTest, IterationLimitsAccumulateOverPhases) {
    Knapsack k(40);
    qz_set_nb_threads(k.s, 2);
    const int p0 = qz_add_phase(k.s);
    const int off = qz_add_phase(k.s);
    const int p2 = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p0, 3000);
    qz_phase_set_iteration_limit(k.s, off, 2000);
    qz_phase_set_enabled(k.s, off, false);
    qz_phase_set_iteration_limit(k.s, p2, 1000);
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, p0), 3000);
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, off), 0);
    // The disabled phase passes its whole limit on.
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, p2), 3000);
    EXPECT_EQ(qz_stats_get_nb_moves(k.s, p0), 2 * 3000);
}

TEST_F(FlatSolveTest, TimeLimitEndsThePhase) {
    Knapsack k(100);
    qz_set_nb_threads(k.s, 2);
    const int p = qz_add_phase(k.s);
    qz_phase_set_time_limit(k.s, p, 1);
    qz_solve(k.s);
    expectNoReport();
    // The clock counts whole seconds: the phase ends in the second after it
    // started, having run some iterations.
    EXPECT_LE(qz_stats_get_running_time(k.s, p), 2);
    EXPECT_GT(qz_stats_get_nb_iterations(k.s, p), 0);
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
}

std::atomic<bool> nativeArmed{false};

double throwingNative(BSolver* s, ExternalBuffer* buffer, void*) {
    if (nativeArmed.load()) throw std::runtime_error("native function failed");
    return static_cast<double>(qz_buffer_get_int_value(s, buffer, 0));
}

void armNative(BSolver*, QzCallbackType, void*) { nativeArmed = true; }

TEST_F(FlatSolveTest, AWorkerErrorReachesTheCallerAndTheSolverStaysUsable) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_INT);
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 100));
    const int f = qz_create_native_function(s, &throwingNative, nullptr);
    const int call = qz_create_expression(s, QZ_OP_CALL);
    qz_expr_add_operand(s, call, f);
    qz_expr_add_operand(s, call, x);
    qz_add_objective(s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_set_nb_threads(s, 2);
    const int p = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, p, 5000);
    qz_add_callback(s, QZ_CALLBACK_PHASE_STARTED, &armNative, nullptr);
    nativeArmed = false;
    qz_solve(s);
    expectReport(QZ_ERROR_INTERNAL, "native function failed", "tarvek::qz_solve");
    EXPECT_EQ(qz_get_state(s), QZ_STATE_STOPPED);

    qz_remove_callback_2(s, QZ_CALLBACK_PHASE_STARTED, &armNative, nullptr);
    nativeArmed = false;
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_expr_get_int_value(s, x), 100);
    // Nothing bounds a native function's value: the best is only feasible.
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_FEASIBLE);
    qz_delete_solver(s);
}

// A host function whose value changes at every call, as a clock or a
// counter of the host would: the search takes each value it returns as the
// node's value, and no check of ours may call it again and blame us.
std::atomic<int> nativeCalls{0};

double changingNative(BSolver* s, ExternalBuffer* buffer, void*) {
    return static_cast<double>(qz_buffer_get_int_value(s, buffer, 0)) + (nativeCalls++ % 3);
}

TEST_F(FlatSolveTest, ANativeFunctionWhoseValueChangesBetweenCallsIsNotBlamed) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_INT);
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
    qz_expr_add_operand(s, x, qz_create_int_constant(s, 100));
    const int call = qz_create_expression(s, QZ_OP_CALL);
    qz_expr_add_operand(s, call, qz_create_native_function(s, &changingNative, nullptr));
    qz_expr_add_operand(s, call, x);
    qz_add_objective(s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_set_nb_threads(s, 2);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 20000);
    qz_solve(s);
    expectNoReport();
    EXPECT_GT(nativeCalls.load(), 1000);
    qz_delete_solver(s);
}

// Without the preprocessing, a boolean decision that is itself a constraint
// keeps both values: the search may set it false, the constraint is then
// violated, and every count of the evaluation stays exact.
TEST_F(FlatSolveTest, ADecisionThatIsAConstraintAndItsNegationSolveWithoutPreprocessing) {
    BSolver* s = qz_create_solver();
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int y = qz_create_expression(s, QZ_OP_BOOL);
    const int notX = qz_create_expression(s, QZ_OP_NOT);
    qz_expr_add_operand(s, notX, x);
    qz_add_constraint(s, x);
    qz_add_constraint(s, notX);
    qz_add_objective(s, y, QZ_OBJECTIVE_MAXIMIZE);
    qz_set_advanced_param(s, "preprocessingEnabled", 0);
    qz_set_advanced_param(s, "finalCheckEnabled", 1);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 5000);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE);
    EXPECT_NE(qz_expr_is_violated(s, x), qz_expr_is_violated(s, notX));
    qz_delete_solver(s);
}

// A host function that gives up (qz_interrupt) and then fails: the caller
// learns the first cause, not the internal error that followed from it.
struct GivingUp {
    BSolver* solver = nullptr;
    std::thread::id solvingThread;
    int workerCalls = 0;
    static double native(BSolver*, ExternalBuffer*, void* data) {
        auto* g = static_cast<GivingUp*>(data);
        if (std::this_thread::get_id() == g->solvingThread) return 1.0;
        if (++g->workerCalls < 10) return static_cast<double>(g->workerCalls % 5);
        qz_interrupt(g->solver, "host gave up");
        throw std::runtime_error("later failure");
    }
};

TEST_F(FlatSolveTest, ALaterErrorDoesNotHideTheFirstCause) {
    Knapsack k(30);
    qz_open(k.s);
    GivingUp g{k.s, std::this_thread::get_id()};
    const int call = qz_create_expression(k.s, QZ_OP_CALL);
    qz_expr_add_operand(k.s, call, qz_create_native_function(k.s, &GivingUp::native, &g));
    qz_expr_add_operand(k.s, call, k.items[0]);
    qz_add_objective(k.s, call, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(k.s);
    qz_set_nb_threads(k.s, 1);
    qz_phase_set_iteration_limit(k.s, qz_add_phase(k.s), 100000);
    qz_solve(k.s);
    expectReport(QZ_ERROR_CALLBACK, "host gave up", "tarvek::qz_solve");
    EXPECT_EQ(g.workerCalls, 10);
}

void throwingTick(BSolver*, QzCallbackType, void*) { throw std::runtime_error("callback refused"); }

TEST_F(FlatSolveTest, ACallbackErrorEndsTheSolveAndTheSolverStaysUsable) {
    Knapsack k(30);
    qz_set_nb_threads(k.s, 2);
    qz_set_iteration_between_ticks(k.s, 500);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 5000);
    qz_add_callback(k.s, QZ_CALLBACK_ITERATION_TICKED, &throwingTick, nullptr);
    qz_solve(k.s);
    expectReport(QZ_ERROR_INTERNAL, "callback refused", "tarvek::qz_solve");
    EXPECT_EQ(qz_get_state(k.s), QZ_STATE_STOPPED);
    qz_remove_callback_2(k.s, QZ_CALLBACK_ITERATION_TICKED, &throwingTick, nullptr);
    qz_solve(k.s);
    expectNoReport();
    EXPECT_EQ(qz_stats_get_nb_iterations(k.s, p), 5000);
}

TEST_F(FlatSolveTest, SameSeedAndOneThreadGiveTheSameSearch) {
    struct Run {
        std::vector<long long> decisions;
        std::vector<long long> statistics;
    };
    auto solveOnce = [](uint32_t seed) {
        Knapsack k(60);
        qz_set_nb_threads(k.s, 1);
        qz_set_seed(k.s, static_cast<int>(seed));
        const int p = qz_add_phase(k.s);
        qz_phase_set_iteration_limit(k.s, p, 20000);
        qz_solve(k.s);
        Run r;
        r.decisions = k.decisions();
        r.statistics = {qz_stats_get_nb_iterations(k.s, p), qz_stats_get_nb_moves(k.s, p),
                        qz_stats_get_nb_accepted_moves(k.s, p), qz_stats_get_nb_improving_moves(k.s, p),
                        qz_stats_get_nb_infeasible_moves(k.s, p), qz_expr_get_int_value(k.s, k.value)};
        return r;
    };
    const Run a = solveOnce(3);
    const Run b = solveOnce(3);
    expectNoReport();
    EXPECT_EQ(a.decisions, b.decisions);
    EXPECT_EQ(a.statistics, b.statistics);
    EXPECT_GT(a.statistics[2], 0);
}

TEST_F(FlatSolveTest, KnapsackOnFourThreadsPassesTheFinalCheck) {
    Knapsack k(20);
    qz_set_nb_threads(k.s, 4);
    qz_set_advanced_param(k.s, "finalCheckEnabled", 1);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 20000);
    ::testing::internal::CaptureStderr();
    qz_solve(k.s);
    const std::string complaints = ::testing::internal::GetCapturedStderr();
    expectNoReport();
    EXPECT_EQ(complaints, "");
    const QzSolutionStatus status = qz_get_solution_status(k.s);
    EXPECT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << status;
    long long load = 0;
    const std::vector<long long> chosen = k.decisions();
    for (size_t i = 0; i < chosen.size(); ++i) load += chosen[i] * k.weights[i];
    EXPECT_LE(load, k.capacity);
    EXPECT_EQ(qz_expr_get_int_value(k.s, k.weight), load);
    EXPECT_EQ(qz_stats_get_nb_moves(k.s, p), 4 * 20000);
}

// The threads load synchronised and spread solutions each on its own worker:
// afterwards every thread's evaluation state is the same solution, committed
// correctly, and it is the one the solver reports.
TEST_F(FlatSolveTest, SpreadSolutionsReachEveryThreadIntact) {
    Knapsack k(60, 11);
    qz_set_nb_threads(k.s, 4);
    qz_set_advanced_param(k.s, "syncIterations", 300);
    for (int p = 0; p < 2; ++p) qz_phase_set_iteration_limit(k.s, qz_add_phase(k.s), 3000);
    qz_solve(k.s);
    expectNoReport();
    ASSERT_EQ(k.s->threadEnvCount(), 4u);
    Dag& first = *k.s->threadEnv(0).dag;
    for (size_t t = 0; t < 4; ++t) {
        Dag& dag = *k.s->threadEnv(t).dag;
        EXPECT_TRUE(dag.isCorrectlyCommitted()) << "thread " << t;
        for (uint32_t i = 0; i < dag.nodeCount(); ++i) ASSERT_EQ(dag.value(i), first.value(i)) << "thread " << t;
    }
    long long load = 0;
    const std::vector<long long> chosen = k.decisions();
    for (size_t i = 0; i < chosen.size(); ++i) load += chosen[i] * k.weights[i];
    EXPECT_EQ(qz_expr_get_int_value(k.s, k.weight), load);
    EXPECT_EQ(first.value(first.graph().objectives[0]), qz_expr_get_int_value(k.s, k.value));
}

// Move counts beyond 2^32 reach the phase's statistics whole.
TEST_F(FlatSolveTest, MoveCountsBeyondTwoToThe32ReachTheStatistics) {
    Knapsack k(20);
    qz_set_nb_threads(k.s, 1);
    const int p = qz_add_phase(k.s);
    qz_phase_set_iteration_limit(k.s, p, 3000);
    struct Bump {
        bool done = false;
        static void tick(BSolver* s, QzCallbackType, void* data) {
            auto* b = static_cast<Bump*>(data);
            if (b->done) return;
            b->done = true;
            for (const auto& move : s->threadEnv(0).heuristic->movePool->moves()) {
                move->nbAccepted += uint64_t{1} << 32;
                move->nbAttempted += uint64_t{1} << 32;
            }
        }
    } bump;
    qz_add_callback(k.s, QZ_CALLBACK_ITERATION_TICKED, &Bump::tick, &bump);
    qz_set_iteration_between_ticks(k.s, 1000);
    qz_solve(k.s);
    expectNoReport();
    ASSERT_TRUE(bump.done);
    const long long moves = static_cast<long long>(k.s->threadEnv(0).heuristic->movePool->size());
    EXPECT_GE(qz_stats_get_nb_accepted_moves(k.s, p), moves << 32);
    EXPECT_LT(qz_stats_get_nb_accepted_moves(k.s, p), (moves << 32) + 3000);
}

TEST_F(FlatSolveTest, ListDecisionsGoIntoTheSearchAndComeBack) {
    // A list decision next to a boolean: the list moves start from the
    // content it was given and the maximised count brings every element in;
    // the solution found comes back through extraction.
    BSolver* s = qz_create_solver();
    const int list = qz_create_expression(s, QZ_OP_LIST);
    qz_expr_add_operand(s, list, qz_create_int_constant(s, 6));
    const int count = qz_create_expression(s, QZ_OP_COUNT);
    qz_expr_add_operand(s, count, list);
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int total = qz_create_expression(s, QZ_OP_SUM);
    qz_expr_add_operand(s, total, count);
    qz_expr_add_operand(s, total, b);
    qz_add_objective(s, total, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    for (long long v : {4, 1, 3}) qz_collection_add(s, list, v);
    const int p = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, p, 500);
    qz_solve(s);
    expectNoReport();
    ASSERT_EQ(qz_collection_count(s, list), 6);
    std::vector<long long> elements;
    for (int k = 0; k < 6; ++k) elements.push_back(qz_collection_get(s, list, k));
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, (std::vector<long long>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(qz_expr_get_int_value(s, b), 1);
    EXPECT_EQ(qz_expr_get_int_value(s, total), 7);
    qz_delete_solver(s);
}

TEST_F(FlatSolveTest, AmplificationCarriesAnImprovingStepToTheBound) {
    struct Result {
        long long x;
        long long iterations;
    };
    auto run = [](int amplifier) {
        BSolver* s = qz_create_solver();
        const int x = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, x, qz_create_int_constant(s, 0));
        qz_expr_add_operand(s, x, qz_create_int_constant(s, 1000000000));
        const int y = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, y, qz_create_int_constant(s, 0));
        qz_expr_add_operand(s, y, qz_create_int_constant(s, 1000000000));
        const int total = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, total, x);
        qz_expr_add_operand(s, total, y);
        qz_add_objective(s, total, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_verbosity(s, 0);
        qz_set_nb_threads(s, 1);
        qz_set_advanced_param(s, "amplifierEnabled", amplifier);
        // Targeted steps towards the objective would reach the bound too, and
        // so would the flips to a bound inside the integer sequences and the
        // sub-MIP move's solve of this linear model.
        qz_set_advanced_param(s, "targetingLevel", 0);
        qz_set_advanced_param(s, "moveSequenceEnabled", 0);
        qz_set_advanced_param(s, "moveSubMipEnabled", 0);
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, 200);
        qz_solve(s);
        Result r{qz_expr_get_int_value(s, total), qz_stats_get_nb_iterations(s, p)};
        qz_delete_solver(s);
        return r;
    };
    // Each improving step is extended along its direction until it stops
    // improving: the decisions end at their upper bounds, which random
    // values alone do not reach.
    const Result amplified = run(1);
    const Result plain = run(0);
    expectNoReport();
    EXPECT_EQ(amplified.x, 2000000000);
    EXPECT_LT(plain.x, 2000000000);
    EXPECT_GT(plain.x, 0);
}

TEST_F(FlatSolveTest, SolverInfoNeedsASolveFirst) {
    TinyModel m;
    char buffer[256];
    EXPECT_EQ(qz_solver_info(m.s, buffer, sizeof buffer), -1);
    expectReport(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.",
                 "tarvek::qz_solver_info");
    EXPECT_EQ(qz_stats_info(m.s, -1, buffer, sizeof buffer), -1);
    expectReport(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.",
                 "tarvek::qz_stats_info");
    // The solve comes before the phase selector: a bad selector reads the same.
    EXPECT_EQ(qz_stats_info(m.s, 7, buffer, sizeof buffer), -1);
    expectReport(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.",
                 "tarvek::qz_stats_info");
    qz_solve(m.s);
    const int n = qz_solver_info(m.s, buffer, sizeof buffer);
    expectNoReport();
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)).rfind("[  0 sec, ", 0), 0u) << buffer;
    EXPECT_NE(std::string(buffer).find("obj = 1"), std::string::npos) << buffer;
    EXPECT_GT(qz_stats_info(m.s, 0, buffer, sizeof buffer), 0);
    EXPECT_EQ(qz_stats_info(m.s, 1, buffer, sizeof buffer), -1);
    expectReport(QZ_ERROR_API, "Phase with index 1 does not exist. Only indices from 0 to 0 are currently allowed.",
                 "tarvek::qz_stats_info");
    // Reopening deletes the thread environments.
    qz_open(m.s);
    qz_close(m.s);
    EXPECT_EQ(qz_solver_info(m.s, buffer, sizeof buffer), -1);
    reports().clear();
}

TEST_F(FlatSolveTest, SolveChecksStateAndPhaseObjectives) {
    BSolver* s = qz_create_solver();
    qz_solve(s);
    expectReport(QZ_ERROR_API, kOnlyStopped, "tarvek::qz_solve");
    qz_solve(nullptr);
    expectReport(QZ_ERROR_API, kNullSolver, "tarvek::qz_solve");
    qz_delete_solver(s);

    TinyModel m;
    const int p = qz_add_phase(m.s);
    qz_phase_set_optimized_objective(m.s, p, 0);
    const int off = qz_add_phase(m.s);
    qz_phase_set_enabled(m.s, off, false);
    qz_solve(m.s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
}

}  // namespace
}  // namespace tarvek
