// Solves through the black-box flat interface that end in the initial design
// (no sub-solve runs): the exact design, evaluation limits, bounds, NaN
// results, what is copied back; stop, interrupt and delete from the native
// function and from other threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BBApiTestSupport.h"
#include "api/qzbbapi.h"

namespace tarvekblackbox {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One argument as the native function received it.
struct Argument {
    int code;  // 1 boolean, 2 integer, 4 double
    long long intValue;
    double doubleValue;
    bool operator==(const Argument& o) const {
        return code == o.code && (code == 4 ? std::bit_cast<uint64_t>(doubleValue) == std::bit_cast<uint64_t>(o.doubleValue)
                                            : intValue == o.intValue);
    }
};

std::ostream& operator<<(std::ostream& out, const Argument& a) {
    return out << "{" << a.code << ", " << (a.code == 4 ? std::to_string(a.doubleValue) : std::to_string(a.intValue))
               << "}";
}

// The native function of a test: records every call's arguments and returns
// what the body makes of them (the call number counts from 1).
struct Probe {
    std::function<double(BBSolver*, BBExternalBuffer*, int call)> body;
    std::vector<std::vector<Argument>> calls;
    std::vector<double> values;
    std::atomic<int> count{0};

    static double function(BBSolver* s, BBExternalBuffer* b, void* userData) {
        Probe& p = *static_cast<Probe*>(userData);
        std::vector<Argument> arguments;
        for (int i = 0; i < qzbb_buffer_size(s, b); ++i) {
            if (qzbb_buffer_is_double(s, b, i)) {
                arguments.push_back({4, 0, qzbb_buffer_get_double_value(s, b, i)});
            } else {
                arguments.push_back({qzbb_buffer_is_bool(s, b, i) ? 1 : 2, qzbb_buffer_get_int_value(s, b, i), 0.0});
            }
        }
        p.calls.push_back(arguments);
        const int call = p.count.load() + 1;
        const double value = p.body ? p.body(s, b, call) : 0.0;
        p.values.push_back(value);
        p.count.store(call);
        return value;
    }
};

// Three floats in [0, 1]; the call is the objective.
struct ThreeFloats {
    BBSolver* s = qzbb_create_solver();
    Probe probe;
    int call;

    explicit ThreeFloats(QzBBObjectiveDirection direction = QZBB_OBJECTIVE_MINIMIZE) {
        BBBuilder m{s};
        const int x = m.floatVar(0, 1);
        const int y = m.floatVar(0, 1);
        const int z = m.floatVar(0, 1);
        call = m.objective(Probe::function, &probe, {x, y, z}, direction);
        qzbb_close(s);
    }
    ~ThreeFloats() { qzbb_delete_solver(s); }
};

// The generator of the optimiser, written out: x * 1664525 + 1013904223 mod 2^32.
struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    double real() { return static_cast<float>(static_cast<double>((uint64_t{next()} * 2147483647u) >> 32) / 2147483647.0); }
    uint64_t below(uint64_t n) { return (uint64_t{next()} * n) >> 32; }
    uint64_t bits64() {
        const uint64_t high = next();
        return (high << 32) | next();
    }
};

class BBFlatSolveTest : public BBApiTest {};

TEST_F(BBFlatSolveTest, TheDesignOfAFixedSeedAndWhatIsCopiedBack) {
    BBSolver* s = qzbb_create_solver();
    BBBuilder m{s};
    const int outsideBool = m.boolVar();
    const int i1 = m.intVar(0, 25);
    const int x1 = m.floatVar(-5, 10);
    const int b = m.boolVar();
    const int x2 = qzbb_create_expression(s, QZBB_OP_FLOAT);
    qzbb_expr_add_operand(s, x2, qzbb_create_int_constant(s, 0));
    qzbb_expr_add_operand(s, x2, qzbb_create_int_constant(s, 10));
    const int i2 = m.intVar(5, 5);
    const int i3 = m.intVar(0, 4294967295LL);
    const int i4 = m.intVar(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    const int outsideInt = m.intVar(-3, 4);
    const int outsideFloat = m.floatVar(2.5, 5);
    Probe probe;
    // The value: a mix that makes one design point the best.
    probe.body = [](BBSolver* s, BBExternalBuffer* b, int) {
        return std::fabs(qzbb_buffer_get_double_value(s, b, 1) - 1.0) + static_cast<double>(qzbb_buffer_get_int_value(s, b, 0));
    };
    const int call = m.objective(Probe::function, &probe, {i1, x1, b, x2, i2, i3, i4});
    qzbb_close(s);
    qzbb_set_seed(s, 12345);
    // Seven variables: the Gaussian model's seven points, and no iteration.
    qzbb_set_evaluation_limit(s, 7);
    qzbb_solve(s);
    expectNoReport();

    // Doubles first (x1, x2), then integers (i1, b, i2, i3, i4); arguments in
    // operand order; booleans and integers with the integer code.
    Lcg lcg{12345};
    std::vector<std::vector<Argument>> expected;
    for (int point = 0; point < 7; ++point) {
        const double v1 = -5.0 + 15.0 * lcg.real();
        const double v2 = 0.0 + 10.0 * lcg.real();
        const auto w1 = static_cast<long long>(lcg.below(26));
        const auto wb = static_cast<long long>(lcg.below(2));
        // [0, 2^32 - 1] and the whole int64 range take 64 random bits each.
        const auto w3 = static_cast<long long>(lcg.bits64() >> 32);
        // A point holds its coordinates as doubles: beyond 2^53 an integer
        // arrives rounded (and within its bounds).
        const double wide = static_cast<double>(static_cast<long long>(uint64_t{1} << 63 ^ lcg.bits64()));
        const long long w4 = wide >= 0x1p63 ? std::numeric_limits<long long>::max() : static_cast<long long>(wide);
        expected.push_back({{2, w1, 0}, {4, 0, v1}, {2, wb, 0}, {4, 0, v2}, {2, 5, 0}, {2, w3, 0}, {2, w4, 0}});
    }
    ASSERT_EQ(probe.calls.size(), 7u);
    EXPECT_EQ(probe.calls, expected);

    // The wide ranges are covered, not pinned to their lower bound.
    bool wideAboveZero = false;
    bool negative = false;
    bool positive = false;
    for (const auto& c : probe.calls) {
        wideAboveZero = wideAboveZero || c[5].intValue > 0;
        negative = negative || c[6].intValue < 0;
        positive = positive || c[6].intValue > 0;
    }
    EXPECT_TRUE(wideAboveZero);
    EXPECT_TRUE(negative && positive);

    // The best point is copied back; decisions outside the call read their
    // lower bound (a bool reads 0).
    size_t best = 0;
    for (size_t i = 1; i < probe.values.size(); ++i) {
        if (probe.values[i] < probe.values[best]) best = i;
    }
    const std::vector<Argument>& a = probe.calls[best];
    EXPECT_EQ(qzbb_expr_get_double_value(s, call), probe.values[best]);
    EXPECT_EQ(qzbb_expr_get_int_value(s, i1), a[0].intValue);
    EXPECT_EQ(qzbb_expr_get_double_value(s, x1), a[1].doubleValue);
    EXPECT_EQ(qzbb_expr_get_int_value(s, b), a[2].intValue);
    EXPECT_EQ(qzbb_expr_get_double_value(s, x2), a[3].doubleValue);
    EXPECT_EQ(qzbb_expr_get_int_value(s, i2), 5);
    EXPECT_EQ(qzbb_expr_get_int_value(s, i3), a[5].intValue);
    EXPECT_EQ(qzbb_expr_get_int_value(s, i4), a[6].intValue);
    EXPECT_EQ(qzbb_expr_get_int_value(s, outsideBool), 0);
    EXPECT_EQ(qzbb_expr_get_int_value(s, outsideInt), -3);
    EXPECT_EQ(qzbb_expr_get_double_value(s, outsideFloat), 2.5);
    EXPECT_EQ(qzbb_get_state(s), QZBB_STATE_STOPPED);
    expectNoReport();
    qzbb_delete_solver(s);
}

TEST_F(BBFlatSolveTest, EvaluationLimitsBoundsAndNaNResults) {
    struct Run {
        std::string name;
        int limit;
        double bound;  // NaN: none
        QzBBObjectiveDirection direction;
        std::function<double(int call)> value;
        int calls;      // exactly
        bool copied;    // a finite value was found and copied back
    };
    const std::vector<Run> runs = {
        // The whole first batch of the design is evaluated, past the limit.
        {"limit 2 of 3", 2, kNaN, QZBB_OBJECTIVE_MINIMIZE, [](int c) { return c; }, 3, true},
        {"limit 0", 0, kNaN, QZBB_OBJECTIVE_MINIMIZE, [](int c) { return c; }, 0, false},
        // A best value strictly better than the bound ends the run after the design.
        {"bound beaten", 100, 4.0, QZBB_OBJECTIVE_MINIMIZE, [](int c) { return c; }, 3, true},
        {"bound beaten, maximising", 100, -4.0, QZBB_OBJECTIVE_MAXIMIZE, [](int c) { return -c; }, 3, true},
        // NaN and infinite values count but are drawn anew: 3 + 3 + 3 calls.
        {"NaN", 7, kNaN, QZBB_OBJECTIVE_MINIMIZE, [](int) { return kNaN; }, 9, false},
        {"infinities", 7, kNaN, QZBB_OBJECTIVE_MINIMIZE, [](int c) { return c % 2 ? kInf : -kInf; }, 9, false},
        // Four NaN values, then finite ones: the second batch keeps 2 points,
        // the third draws the one missing.
        {"NaN then finite", 7, kNaN, QZBB_OBJECTIVE_MINIMIZE, [](int c) { return c <= 4 ? kNaN : 10.0 - c; }, 7, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        ThreeFloats m(run.direction);
        m.probe.body = [&](BBSolver*, BBExternalBuffer*, int call) { return run.value(call); };
        qzbb_set_evaluation_limit(m.s, run.limit);
        if (!std::isnan(run.bound)) qzbb_set_objective_bound(m.s, run.bound);
        qzbb_solve(m.s);
        expectNoReport();
        EXPECT_EQ(m.probe.count.load(), run.calls);
        if (run.copied) {
            // The best value in the direction, and the point that gave it.
            size_t best = 0;
            for (size_t i = 1; i < m.probe.values.size(); ++i) {
                const double v = m.probe.values[i];
                if (std::isfinite(v) && (!std::isfinite(m.probe.values[best]) ||
                                         (run.direction == QZBB_OBJECTIVE_MINIMIZE ? v < m.probe.values[best]
                                                                                   : v > m.probe.values[best]))) {
                    best = i;
                }
            }
            EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), m.probe.values[best]);
            EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), m.probe.calls[best][0].doubleValue);
            EXPECT_EQ(qzbb_expr_get_double_value(m.s, 6), m.probe.calls[best][2].doubleValue);
        } else {
            EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 0.0);
            EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), 0.0);
        }
        expectNoReport();
    }
}

TEST_F(BBFlatSolveTest, ADirectionOtherThanZeroMaximises) {
    ThreeFloats m(static_cast<QzBBObjectiveDirection>(7));
    m.probe.body = [](BBSolver* s, BBExternalBuffer* b, int) { return qzbb_buffer_get_double_value(s, b, 0); };
    qzbb_set_evaluation_limit(m.s, 3);
    qzbb_solve(m.s);
    double largest = -kInf;
    for (double v : m.probe.values) largest = std::max(largest, v);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), largest);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), largest);
    expectNoReport();
}

TEST_F(BBFlatSolveTest, ChecksAndBufferFunctionsInsideTheNativeFunction) {
    BBSolver* s = qzbb_create_solver();
    BBBuilder m{s};
    const int b = m.boolVar();
    const int y = m.intVar(-2, 2);
    const int x = m.floatVar(0, 1);
    Probe probe;
    std::vector<Report> seen;
    probe.body = [&](BBSolver* solver, BBExternalBuffer* buffer, int call) {
        if (call != 1) return 0.0;
        EXPECT_EQ(qzbb_get_state(solver), QZBB_STATE_RUNNING);
        EXPECT_FALSE(qzbb_is_closed(solver));
        EXPECT_FALSE(qzbb_check_not_running(solver));
        EXPECT_FALSE(qzbb_check_paused_or_stopped(solver));
        EXPECT_EQ(qzbb_expr_get_int_value(solver, y), 0);
        qzbb_solve(solver);
        qzbb_set_seed(solver, 1);
        // A bool arrives as an integer.
        EXPECT_FALSE(qzbb_buffer_is_bool(solver, buffer, 0));
        EXPECT_TRUE(qzbb_buffer_is_int(solver, buffer, 0));
        EXPECT_TRUE(qzbb_buffer_is_double(solver, buffer, 2));
        EXPECT_FALSE(qzbb_buffer_is_int(solver, buffer, 5));
        EXPECT_EQ(qzbb_buffer_get_double_value(solver, buffer, 1), -1.0);
        EXPECT_EQ(qzbb_buffer_get_int_value(solver, buffer, 2), -1);
        EXPECT_FALSE(qzbb_buffer_is_double(solver, buffer, -1));
        seen = reports();
        reports().clear();
        return 0.0;
    };
    m.objective(Probe::function, &probe, {b, y, x});
    qzbb_close(s);
    qzbb_set_evaluation_limit(s, 1);
    qzbb_solve(s);
    expectNoReport();
    reports() = seen;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"qzbb_is_closed", kNotRunning},
        {"qzbb_check_not_running", kNotRunning},
        {"qzbb_check_paused_or_stopped", kPausedOrStopped},
        {"qzbb_expr_get_int_value", kNotRunning},
        {"qzbb_solve", kOnlyStopped},
        {"qzbb_set_seed", kOnlyStopped},
        {"qzbb_buffer_is_int", "Pos with index 5 does not exist. Only indices from 0 to 2 are currently allowed."},
        {"qzbb_buffer_get_double_value", "Cannot use this method. The value is not a double"},
        {"qzbb_buffer_get_int_value", "Cannot use this method. The value is not an integer or a boolean"},
        {"qzbb_buffer_is_double", "Pos with index -1 does not exist. Only indices from 0 to 2 are currently allowed."},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        reports() = {seen[i]};
        expectReport(QZBB_ERROR_API, expected[i].second, expected[i].first);
    }
    qzbb_delete_solver(s);
}

TEST_F(BBFlatSolveTest, InterruptFromInsideTheNativeFunctionReportsSolverAndCopiesNothing) {
    ThreeFloats m;
    // Finite values: without the interrupt they would be copied back.
    m.probe.body = [](BBSolver* s, BBExternalBuffer*, int call) {
        if (call == 2) qzbb_interrupt(s, "boom");
        // The driver sees the error at once; it must still wait for this
        // evaluation before it reports and returns.
        if (call == 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return static_cast<double>(call);
    };
    qzbb_solve(m.s);
    // The batch under way is completed, then the run ends.
    EXPECT_EQ(m.probe.count.load(), 3);
    expectReport(QZBB_ERROR_SOLVER, "boom", "qzbb_solve");
    EXPECT_EQ(qzbb_get_state(m.s), QZBB_STATE_STOPPED);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 0.0);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), 0.0);
    // The model was solved once.
    qzbb_solve(m.s);
    expectReport(QZBB_ERROR_API, "BlackBoxSolver can only be launched one time on a given model.", "qzbb_solve");
}

TEST_F(BBFlatSolveTest, AnInterruptBeforeTheSolveIsReportedAfterIt) {
    ThreeFloats m;
    qzbb_interrupt(m.s, nullptr);
    expectNoReport();
    EXPECT_EQ(qzbb_get_state(m.s), QZBB_STATE_STOPPED);
    qzbb_set_evaluation_limit(m.s, 3);
    qzbb_solve(m.s);
    EXPECT_EQ(m.probe.count.load(), 3);
    expectReport(QZBB_ERROR_SOLVER, "Unknown", "qzbb_solve");
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 0.0);
}

TEST_F(BBFlatSolveTest, AStopBeforeTheSolveHasNoEffect) {
    ThreeFloats m;
    m.probe.body = [](BBSolver*, BBExternalBuffer*, int call) { return 1.0 / call; };
    qzbb_stop(m.s);
    qzbb_set_evaluation_limit(m.s, 3);
    qzbb_solve(m.s);
    EXPECT_EQ(m.probe.count.load(), 3);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 1.0 / 3);
    expectNoReport();
}

// Runs the action on another thread while the native function waits at the
// given call, so that it lands at a known point of the solve.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool done = false;

    void arriveAndWait() {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [this] { return done; });
    }
    void waitForArrival() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return arrived; });
    }
    void release() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
};

TEST_F(BBFlatSolveTest, StopAndDeleteFromAnotherThreadDuringTheSolve) {
    ThreeFloats m;
    Rendezvous r;
    m.probe.body = [&](BBSolver*, BBExternalBuffer*, int call) {
        if (call == 2) r.arriveAndWait();
        return 10.0 - call;
    };
    std::thread other([&] {
        r.waitForArrival();
        qzbb_stop(m.s);
        // The solve reads STOPPED but still uses the solver: deleting it,
        // reading values it is about to copy and setting parameters it reads
        // are refused until it returns.
        EXPECT_EQ(qzbb_get_state(m.s), QZBB_STATE_STOPPED);
        qzbb_delete_solver(m.s);
        EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), 0.0);
        qzbb_set_evaluation_limit(m.s, 1);
        r.release();
    });
    qzbb_solve(m.s);
    other.join();
    ASSERT_EQ(reports().size(), 3u);
    const std::vector<Report> refused = reports();
    reports() = {refused[0]};
    expectReport(QZBB_ERROR_API, kNotRunning, "qzbb_delete_solver");
    reports() = {refused[1]};
    expectReport(QZBB_ERROR_API, kNotRunning, "qzbb_expr_get_double_value");
    reports() = {refused[2]};
    expectReport(QZBB_ERROR_API, kOnlyStopped, "qzbb_set_evaluation_limit");
    // The batch under way is completed and the best point copied back.
    EXPECT_EQ(m.probe.count.load(), 3);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 7.0);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, 0), m.probe.calls[2][0].doubleValue);
    expectNoReport();
}

TEST_F(BBFlatSolveTest, DeleteFromInsideTheNativeFunctionIsRefused) {
    ThreeFloats m;
    m.probe.body = [&](BBSolver* s, BBExternalBuffer*, int) {
        qzbb_delete_solver(s);
        return 1.0;
    };
    qzbb_set_evaluation_limit(m.s, 3);
    qzbb_solve(m.s);
    ASSERT_EQ(reports().size(), 3u);
    reports().resize(1);
    expectReport(QZBB_ERROR_API, kNotRunning, "qzbb_delete_solver");
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 1.0);
}

TEST_F(BBFlatSolveTest, StopFromAnotherThreadEndsAnEndlessDesign) {
    ThreeFloats m;
    // Never a finite value: the design would draw forever.
    m.probe.body = [](BBSolver*, BBExternalBuffer*, int) { return kNaN; };
    std::thread stopper([&] {
        while (m.probe.count.load() < 300) std::this_thread::yield();
        qzbb_stop(m.s);
    });
    qzbb_solve(m.s);
    stopper.join();
    expectNoReport();
    const int calls = m.probe.count.load();
    EXPECT_GE(calls, 300);
    EXPECT_EQ(calls % 3, 0);
    EXPECT_EQ(qzbb_get_state(m.s), QZBB_STATE_STOPPED);
    EXPECT_EQ(qzbb_expr_get_double_value(m.s, m.call), 0.0);
}

TEST_F(BBFlatSolveTest, ConcurrentInterruptsReportOneOfTheirMessages) {
    ThreeFloats m;
    m.probe.body = [](BBSolver*, BBExternalBuffer*, int) { return kNaN; };
    auto interrupter = [&](const char* message) {
        return std::thread([&m, message] {
            while (m.probe.count.load() < 30) std::this_thread::yield();
            qzbb_interrupt(m.s, message);
            qzbb_get_state(m.s);
        });
    };
    std::thread first = interrupter("first");
    std::thread second = interrupter("second");
    qzbb_solve(m.s);
    first.join();
    second.join();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_THAT(reports().front().message, ::testing::AnyOf("first", "second"));
    reports().clear();
}

TEST_F(BBFlatSolveTest, ATimeLimitOfZeroStopsAtTheFirstPoll) {
    ThreeFloats m;
    m.probe.body = [](BBSolver*, BBExternalBuffer*, int) { return kNaN; };
    qzbb_set_time_limit(m.s, 0);
    qzbb_solve(m.s);
    expectNoReport();
    EXPECT_GT(m.probe.count.load(), 0);
    EXPECT_EQ(qzbb_get_state(m.s), QZBB_STATE_STOPPED);
}

TEST_F(BBFlatSolveTest, TheSolvePrintsBannerProgressWaitAndFinalLine) {
    ThreeFloats m;
    m.probe.body = [](BBSolver*, BBExternalBuffer*, int call) { return 12.3456 + call; };
    qzbb_set_evaluation_limit(m.s, 3);
    ::testing::internal::CaptureStdout();
    qzbb_solve(m.s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // A poll's line comes between the first and the waiting line unless the
    // design ended before the driver's first look.
    ASSERT_GE(all.size(), 5u) << out;
    EXPECT_EQ(all[0], "Tarvek black-box solver 7.0 (Linux64, build 20170728)");
    EXPECT_EQ(all[1], "Copyright (C) 2017 the Tarvek authors.");
    EXPECT_THAT(all[2], ::testing::MatchesRegex(R"(\[  [01] sec,     [0-3] calls\] : obj = +(inf|1[0-9.]+))"));
    for (size_t i = 3; i + 2 < all.size(); ++i) {
        EXPECT_THAT(all[i], ::testing::MatchesRegex(R"(\[ +[0-9]+ sec, +[0-3] calls\] : obj = +[0-9.inf]+)"));
    }
    EXPECT_EQ(all[all.size() - 2], "Waiting for the last evaluation to terminate...");
    EXPECT_THAT(all.back(), ::testing::MatchesRegex(R"(\[ +[01] sec,     3 calls\] : obj =      13\.3456)"));
    expectNoReport();
}

}  // namespace
}  // namespace tarvekblackbox
