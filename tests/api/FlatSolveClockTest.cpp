// Time-driven behaviour of a solve on a stepped clock: every read of the
// search clock advances it by one millisecond, so that with one thread the
// time limits, displays and time ticks fall at reproducible iterations.
#include <atomic>
#include <vector>

#include "ApiTestSupport.h"
#include "search/SearchClock.h"

namespace tarvek {
namespace {

std::atomic<int64_t> clockMillis{1000000};

int64_t steppedClock() { return clockMillis.fetch_add(1); }

struct Tick {
    QzCallbackType type;
    long long iterations;
};

struct Ticks {
    std::vector<Tick> seen;
    int64_t jumpAtFirstTick = 0;
    static void record(BSolver* s, QzCallbackType type, void* data) {
        auto* t = static_cast<Ticks*>(data);
        t->seen.push_back({type, qz_stats_get_nb_iterations(s, -1)});
        if (type == QZ_CALLBACK_TIME_TICKED && t->jumpAtFirstTick != 0) {
            clockMillis += t->jumpAtFirstTick;
            t->jumpAtFirstTick = 0;
        }
    }
    std::vector<long long> at(QzCallbackType type) const {
        std::vector<long long> r;
        for (const Tick& t : seen) {
            if (t.type == type) r.push_back(t.iterations);
        }
        return r;
    }
};

class FlatSolveClockTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        setSearchClock(&steppedClock);
    }
    void TearDown() override {
        setSearchClock(nullptr);
        ApiTest::TearDown();
    }

    // 40 booleans, at most 15 set, their weighted sum maximised.
    BSolver* model() {
        BSolver* s = qz_create_solver();
        const int total = qz_create_expression(s, QZ_OP_SUM);
        const int count = qz_create_expression(s, QZ_OP_SUM);
        for (int i = 0; i < 40; ++i) {
            const int x = qz_create_expression(s, QZ_OP_BOOL);
            const int p = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, p, qz_create_int_constant(s, 1 + i % 7));
            qz_expr_add_operand(s, p, x);
            qz_expr_add_operand(s, total, p);
            qz_expr_add_operand(s, count, x);
        }
        const int leq = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, leq, count);
        qz_expr_add_operand(s, leq, qz_create_int_constant(s, 15));
        qz_add_constraint(s, leq);
        qz_add_objective(s, total, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_verbosity(s, 0);
        qz_set_nb_threads(s, 1);
        return s;
    }
};

TEST_F(FlatSolveClockTest, ATimeLimitAndItsTicksFallAtReproducibleIterations) {
    auto run = [&](Ticks& t) {
        BSolver* s = model();
        const int p = qz_add_phase(s);
        qz_phase_set_time_limit(s, p, 3);
        qz_add_callback(s, QZ_CALLBACK_TIME_TICKED, &Ticks::record, &t);
        qz_add_callback(s, QZ_CALLBACK_DISPLAY, &Ticks::record, &t);
        qz_solve(s);
        const long long iterations = qz_stats_get_nb_iterations(s, p);
        EXPECT_EQ(qz_stats_get_running_time(s, p), 3);
        qz_delete_solver(s);
        return iterations;
    };
    Ticks first;
    Ticks second;
    const long long a = run(first);
    const long long b = run(second);
    expectNoReport();
    EXPECT_EQ(a, b);
    EXPECT_GT(a, 0);
    // One display and one tick per elapsed second, the display first.
    ASSERT_EQ(first.at(QZ_CALLBACK_TIME_TICKED).size(), 3u);
    EXPECT_EQ(first.at(QZ_CALLBACK_DISPLAY), first.at(QZ_CALLBACK_TIME_TICKED));
    EXPECT_EQ(first.at(QZ_CALLBACK_TIME_TICKED), second.at(QZ_CALLBACK_TIME_TICKED));
    const std::vector<long long> ticks = first.at(QZ_CALLBACK_TIME_TICKED);
    EXPECT_LT(ticks[0], ticks[1]);
    EXPECT_LT(ticks[1], ticks[2]);
}

TEST_F(FlatSolveClockTest, ARoundThatOverranSeveralPeriodsFiresOncePerPeriodWithoutIterating) {
    BSolver* s = model();
    const int p = qz_add_phase(s);
    qz_phase_set_time_limit(s, p, 6);
    Ticks t;
    t.jumpAtFirstTick = 2500;  // the clock leaps over two more thresholds
    qz_add_callback(s, QZ_CALLBACK_TIME_TICKED, &Ticks::record, &t);
    qz_solve(s);
    expectNoReport();
    const std::vector<long long> ticks = t.at(QZ_CALLBACK_TIME_TICKED);
    // Thresholds at 1, 2, ..., 6 s: the leap passes 2 and 3 at once, which
    // fire right after the first, in rounds that run no iteration.
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[1], ticks[0]);
    EXPECT_EQ(ticks[2], ticks[0]);
    EXPECT_LT(ticks[2], ticks[3]);
    qz_delete_solver(s);
}

// Time budgets accumulate over the phases: a disabled phase passes on its
// whole limit, but a disabled phase without limit passes on nothing: the
// phases that run keep the limits the parameter text prints.
TEST_F(FlatSolveClockTest, UnusedTimeOfEarlierPhasesIsAddedToLaterOnes) {
    struct Case {
        const char* name;
        std::vector<int> limits;
        std::vector<bool> enabled;
        std::vector<int> expected;  // running time of each phase in seconds
        int stopAtTick;             // a tick callback stops the solve there, or 0
    };
    const std::vector<Case> cases = {
        {"two enabled phases", {2, 3}, {true, true}, {2, 3}, 0},
        {"a disabled phase between two", {2, 5, 2}, {true, false, true}, {2, 0, 7}, 0},
        // The stop at the fourth tick would end a phase whose limit was lifted.
        {"a disabled phase without limit", {2147483647, 2}, {false, true}, {0, 2}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSolver* s = model();
        for (size_t k = 0; k < c.limits.size(); ++k) {
            const int p = qz_add_phase(s);
            qz_phase_set_time_limit(s, p, c.limits[k]);
            qz_phase_set_enabled(s, p, c.enabled[k]);
        }
        struct Stopper {
            int ticks = 0;
            int stopAt = 0;
            static void tick(BSolver* solver, QzCallbackType, void* data) {
                auto* st = static_cast<Stopper*>(data);
                if (++st->ticks == st->stopAt) qz_stop(solver);
            }
        } stopper;
        if (c.stopAtTick != 0) {
            stopper.stopAt = c.stopAtTick;
            qz_add_callback(s, QZ_CALLBACK_TIME_TICKED, &Stopper::tick, &stopper);
        }
        qz_solve(s);
        expectNoReport();
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(qz_stats_get_running_time(s, static_cast<int>(k)), c.expected[k]) << "phase " << k;
        }
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
