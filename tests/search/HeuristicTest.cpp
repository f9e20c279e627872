// The local-search task on a thread's state: turns, budgets, the drawing list
// of the pool, the move filter and the 64-bit iteration counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "kernel/KernelError.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/MipSolver.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveSimpleKFlip.h"
#include "search/CostBudget.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/SearchClock.h"
#include "search/SolveInterrupt.h"
#include "../moves/MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// Twelve booleans, at most four of them set, their count maximised.
struct Thread {
    SearchState s{99};
    std::vector<uint32_t> x;
    std::unique_ptr<HeuristicAutoAnnealing> h;

    Thread() {
        for (int i = 0; i < 12; ++i) x.push_back(s.b.boolDecision());
        const uint32_t total = s.b.sum(x);
        s.b.constraint(s.b.binary(kindLeq, total, s.b.constant(4)));
        s.b.objective(total, 1);
        s.build();
        h = std::make_unique<HeuristicAutoAnnealing>(s.dag.get(), &s.seed, s.incremental);
    }
    ~Thread() { h.reset(); }

    void addFlip(uint32_t size, uint32_t weight) {
        h->movePool->add(std::make_unique<MoveSimpleKFlip>(size, weight, 0, s.structure.get()));
    }
    // Readies a phase as the run control does.
    void startPhase(uint64_t iterations) {
        h->nbIterations = 0;
        h->prepare();
        h->iterationLimit = iterations;
    }
};

struct TurnLog : TaskCallback {
    int before = 0;
    int after = 0;
    int iterations = 0;
    void beforeRun() override { ++before; }
    void afterRun() override { ++after; }
    void afterIteration() override { ++iterations; }
};

// A run control that asks for its checks at given iteration counts and
// records the counts at which they come; at the first it moves the alert.
struct ScheduledChecks : TaskCallback {
    Heuristic* h = nullptr;
    std::vector<uint64_t> due;
    std::vector<uint64_t> seen;
    std::atomic<uint32_t> alert{0};
    void ask() {
        uint64_t next = Heuristic::kNeverIteration;
        for (uint64_t d : due) {
            if (d > h->nbIterations) next = std::min(next, d);
        }
        h->setRunControlDue(next, Heuristic::kNeverTime);
    }
    void beforeRun() override { ask(); }
    void afterRun() override {}
    void afterIteration() override {
        seen.push_back(h->nbIterations);
        if (seen.size() == 1) alert.fetch_add(1);
        ask();
    }
};

// Search clocks that count their reads.
std::atomic<int64_t> clockReads{0};
int64_t frozenClock() {
    ++clockReads;
    return 5000;
}
int64_t slowClock() { return 100 * ++clockReads; }
// 100 ms per read from the frozen clock's time on.
int64_t jumpingClock() { return 5000 + 100 * ++clockReads; }

TEST(HeuristicTest, AModelWithoutObjectiveIsRefused) {
    SearchState s;
    s.b.constraint(s.b.binary(kindLeq, s.b.boolDecision(), s.b.constant(1)));
    try {
        s.build();
        HeuristicAutoAnnealing h(s.dag.get(), &s.seed, s.incremental);
        ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
        // The Dag refuses first when it finds no objective; either refusal
        // comes with code INTERNAL.
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
    }
}

TEST(HeuristicTest, ATurnRunsItsIterationBudgetAndChecksWhatIsDueExactly) {
    Thread t;
    t.addFlip(1, 1);
    ScheduledChecks checks;
    checks.h = t.h.get();
    checks.due = {50, 120};
    t.h->addCallback(&checks);
    t.h->setAlert(&checks.alert);
    t.startPhase(200);
    t.h->objectiveIndex = 0;
    t.h->setOptimizedLevel(0);
    t.h->run();
    // The alert moved at 50 wakes the turn after the next iteration.
    EXPECT_EQ(checks.seen, (std::vector<uint64_t>{50, 51, 120}));
    EXPECT_EQ(t.h->nbIterations, 200u);
    EXPECT_TRUE(t.h->isDone());
    EXPECT_FALSE(t.h->stopRequested);
    t.h->removeCallback(&checks);
    t.h->setAlert(nullptr);
}

// A run control whose checks are all due: each one pauses the turn until the
// one given, which stops it (none: pauses only).
struct PausingControl : TaskCallback {
    Heuristic* h = nullptr;
    int stopAt = -1;
    int checks = 0;
    void beforeRun() override {}
    void afterRun() override {}
    void afterIteration() override {
        if (checks++ == stopAt) h->stop();
        else h->pause();
    }
};

// A move's solve under way polls the turn's checks: a pause of the run
// control (a display, a tick) lets it finish and ends the turn after it; a
// stop ends it at the poll that hears it, pause or not before it.
TEST(HeuristicTest, APauseLetsASolveUnderWayFinishAndAStopEndsIt) {
    for (int stopAt : {-1, 0, 2}) {
        Thread t;
        t.addFlip(1, 1);
        PausingControl control;
        control.h = t.h.get();
        control.stopAt = stopAt;
        t.h->addCallback(&control);
        t.startPhase(100);
        t.h->setRunControlDue(Heuristic::kNeverIteration, 0);
        std::vector<bool> answers;
        for (int poll = 0; poll < 4; ++poll) answers.push_back(t.h->interruptDue());
        std::vector<bool> expected(4, false);
        for (int poll = std::max(stopAt, 0); stopAt >= 0 && poll < 4; ++poll) expected[poll] = true;
        EXPECT_EQ(answers, expected) << "stop at check " << stopAt;
        // Either way the turn ends after the iteration.
        EXPECT_TRUE(t.h->stopRequested) << "stop at check " << stopAt;
        // A stop is heard once: the polls after it ask nothing more.
        EXPECT_EQ(control.checks, stopAt >= 0 ? stopAt + 1 : 4) << "stop at check " << stopAt;
        t.h->removeCallback(&control);
    }
}

// A run control that stops the turn at its first check.
struct StoppingControl : TaskCallback {
    Heuristic* h = nullptr;
    int checks = 0;
    void beforeRun() override {}
    void afterRun() override {}
    void afterIteration() override {
        ++checks;
        h->stop();
    }
};

// A move's solver hears the turn's checks through a SolveInterrupt: the clock
// is read at the first call after listen, then when a countdown of calls runs
// out, which doubles while the clock stands still and falls to one call when
// it jumps; a moved alert counter (a stop from another thread) is heard at
// the call after it, whatever the countdown, and once.
TEST(HeuristicTest, ASolveInterruptReadsTheClockByACountdownAndHearsTheAlertAtOnce) {
    Thread t;
    t.startPhase(100);
    // The phase starts at the test clocks' time 0.
    t.h->startTime = 0;
    std::atomic<uint32_t> alert{0};
    t.h->setAlert(&alert);
    mipsolver::MipSolver solver;
    const auto interrupted = [&] { return solver.GetHandle().rootEnv->GetInterrupt(); };
    SolveInterrupt interrupt;
    interrupt.listen(t.h.get());
    const auto calls = [&](int n, int64_t (*clock)()) {
        setSearchClock(clock);
        clockReads = 0;
        for (int k = 0; k < n; ++k) interrupt.Callback(&solver, mipsolver::VnlWhereTick);
        setSearchClock(nullptr);
        return clockReads.load();
    };
    // Reads at calls 1, 2, 4, ..., 64, then every 64 calls: 21 of 1000.
    const int64_t frozenReads = calls(1000, &frozenClock);
    EXPECT_GE(frozenReads, 1000 / static_cast<int64_t>(SolveInterrupt::kMaxStride));
    EXPECT_LE(frozenReads, 1000 / static_cast<int64_t>(SolveInterrupt::kMaxStride) + 8);
    // A clock 100 ms further at each read: after at most a countdown, a read
    // at every call.
    const int64_t slowReads = calls(200, &jumpingClock);
    EXPECT_GE(slowReads, 200 - static_cast<int64_t>(SolveInterrupt::kMaxStride));
    EXPECT_LE(slowReads, 200);
    EXPECT_FALSE(interrupted());
    // Back to long countdowns, then the alert moves between two reads: the
    // checks run at the call after it, once, and not at every call after.
    calls(1000, &frozenClock);
    TurnLog log;
    t.h->addCallback(&log);
    alert.fetch_add(1);
    EXPECT_GE(calls(10, &frozenClock), 1);
    EXPECT_GE(log.iterations, 1);
    EXPECT_LE(log.iterations, 2);
    EXPECT_FALSE(t.h->stopRequested);
    t.h->removeCallback(&log);
    EXPECT_FALSE(interrupted());
    // Now the run control stops the search when it hears the alert.
    StoppingControl control;
    control.h = t.h.get();
    t.h->addCallback(&control);
    EXPECT_FALSE(interrupted());
    alert.fetch_add(1);
    EXPECT_EQ(calls(1, &frozenClock), 1);
    EXPECT_EQ(control.checks, 1);
    EXPECT_TRUE(t.h->stopRequested);
    EXPECT_TRUE(interrupted());
    t.h->removeCallback(&control);
    // A spent budget is heard at the first call after listen, however long
    // the countdown was.
    solver.GetHandle().rootEnv->ClearInterrupt();
    t.startPhase(100);
    t.h->setAlert(nullptr);
    calls(1000, &frozenClock);
    EXPECT_FALSE(interrupted());
    t.h->timeLimit = 0;
    interrupt.listen(t.h.get());
    EXPECT_EQ(calls(1, &frozenClock), 1);
    EXPECT_TRUE(interrupted());
    // The poll the solver calls in place of its dispatch runs the same checks
    // and interrupts the solver it was handed out for.
    solver.GetHandle().rootEnv->ClearInterrupt();
    interrupt.listen(t.h.get());
    const mipsolver::MipSolverCallback::Poll poll = interrupt.DirectPoll(&solver);
    ASSERT_NE(poll, nullptr);
    EXPECT_FALSE(interrupted());
    setSearchClock(&frozenClock);
    EXPECT_EQ(poll(mipsolver::VnlWhereTick, nullptr, &interrupt), 0);
    setSearchClock(nullptr);
    EXPECT_TRUE(interrupted());
    // Without a search nothing is read and nothing interrupted.
    solver.GetHandle().rootEnv->ClearInterrupt();
    interrupt.listen(nullptr);
    EXPECT_EQ(calls(100, &frozenClock), 0);
    EXPECT_FALSE(interrupted());
}

// Between due checks the clock is read only when the countdown runs out: when
// iterations are short the countdown doubles, when the clock moves by more
// than a tick between two reads it shrinks, down to a read per iteration.
TEST(HeuristicTest, TheClockIsReadByACountdownPacedByTheClock) {
    struct Case {
        const char* name;
        int64_t (*clock)();
        int64_t maxReads;
        int64_t minReads;
    };
    const Case cases[] = {{"a clock that does not move", &frozenClock, 40, 1}, {"100 ms per read", &slowClock, 20100, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSearchClock(c.clock);
        clockReads = 0;
        {
            Thread t;
            t.addFlip(1, 1);
            t.startPhase(20000);
            t.h->startTime = searchNow();
            t.h->objectiveIndex = 0;
            t.h->setOptimizedLevel(0);
            t.h->run();
            EXPECT_EQ(t.h->nbIterations, 20000u);
        }
        EXPECT_LE(clockReads.load(), c.maxReads);
        EXPECT_GE(clockReads.load(), c.minReads);
        setSearchClock(nullptr);
    }
}

// A time due is seen at the first read of the clock that reaches it.
TEST(HeuristicTest, ATimeLimitEndsTheTurnAtTheFirstCheckPastIt) {
    setSearchClock(&slowClock);
    clockReads = 0;
    {
        Thread t;
        t.addFlip(1, 1);
        t.startPhase(1000000);
        t.h->startTime = searchNow();
        t.h->timeLimit = 1000;  // ten reads of this clock
        t.h->objectiveIndex = 0;
        t.h->setOptimizedLevel(0);
        t.h->run();
        EXPECT_LT(t.h->nbIterations, 1000000u);
        EXPECT_GE(t.h->turnClock() - t.h->startTime, 1000);
        EXPECT_LT(t.h->turnClock() - t.h->startTime, 1100);
    }
    setSearchClock(nullptr);
}

TEST(HeuristicTest, EveryWeightZeroEndsTheTurnWithoutDrawing) {
    Thread t;
    t.addFlip(1, 0);
    t.addFlip(2, 0);
    TurnLog log;
    t.h->addCallback(&log);
    t.startPhase(1000);
    const uint32_t seedBefore = t.s.seed;
    EXPECT_EQ(t.h->movePool->size(), 2u);
    EXPECT_TRUE(t.h->movePool->active().empty());
    EXPECT_FALSE(t.h->hasDrawableMove());
    t.h->run();
    EXPECT_EQ(t.h->nbIterations, 0u);
    EXPECT_EQ(log.before, 1);
    EXPECT_EQ(log.after, 1);
    EXPECT_TRUE(t.h->isDone());
    EXPECT_EQ(t.s.seed, seedBefore);
    t.h->removeCallback(&log);
}

TEST(HeuristicTest, PoolListsMovesByWeightAndRefusesAPositionBeyondIt) {
    Thread t;
    t.addFlip(1, 3);
    t.addFlip(2, 0);
    t.addFlip(3, 2);
    EXPECT_TRUE(t.h->movePool->active().empty());
    t.h->movePool->rebuildActive();
    const auto& active = t.h->movePool->active();
    ASSERT_EQ(active.size(), 5u);
    EXPECT_EQ(active[0], &t.h->movePool->get(0));
    EXPECT_EQ(active[2], &t.h->movePool->get(0));
    EXPECT_EQ(active[3], &t.h->movePool->get(2));
    try {
        t.h->movePool->get(3);
        ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), "The asked move (idx 3) is not in the pool");
    }
    std::ostringstream table;
    t.h->movePool->printStatistics(table);
    EXPECT_EQ(table.str().substr(0, 2 + 25 + 10), "  Heur. stats                   moves");
    EXPECT_NE(table.str().find("  2-SimpleFlip                      0         0         0         0       0\n"),
              std::string::npos)
        << table.str();
}

TEST(HeuristicTest, FilterKeepsTheWeightsWhenEveryScoreIsZero) {
    Thread t;
    t.addFlip(1, 3);
    t.addFlip(2, 5);
    t.startPhase(10000);
    for (const auto& move : t.h->movePool->moves()) {
        move->nbAttempted = 100;
        move->nbInfeasibles = 100;
    }
    t.h->moveFilter->refilter();
    EXPECT_EQ(t.h->movePool->get(0).rate, 3u);
    EXPECT_EQ(t.h->movePool->get(1).rate, 5u);
}

TEST(HeuristicTest, FilterMovesWeightTowardsTheMovesThatImprove) {
    Thread t;
    t.addFlip(1, 4);
    t.addFlip(2, 4);
    t.startPhase(10000);
    Move& good = t.h->movePool->get(0);
    Move& bad = t.h->movePool->get(1);
    good.nbAttempted = 100;
    good.nbAccepted = 60;
    good.nbImprovements = 30;
    bad.nbAttempted = 100;
    bad.nbAccepted = 1;
    t.h->moveFilter->refilter();
    EXPECT_EQ(good.rate + bad.rate, 8u);
    EXPECT_EQ(good.rate, 5u);  // one unit per donor and filtering
}

// A move that improved often early and now fails at every attempt (a
// gradient move stuck at a local minimum) must lose weight to a move that
// keeps improving now and then, and every further failure must lower its
// score, never raise it.
TEST(HeuristicTest, FilterTakesWeightFromAMoveThatKeepsFailing) {
    Thread t;
    t.addFlip(1, 48);
    t.addFlip(2, 1);
    t.startPhase(10000);
    Move& stuck = t.h->movePool->get(0);
    Move& steady = t.h->movePool->get(1);
    steady.nbAttempted = 1000;
    steady.nbAccepted = 6;
    steady.nbImprovements = 6;
    double previous = std::numeric_limits<double>::infinity();
    for (uint32_t failures : {100u, 1000u, 20000u}) {
        stuck.nbAttempted = 400 + failures;
        stuck.nbAccepted = 330;
        stuck.nbImprovements = 212;
        stuck.nbInfeasibles = failures;
        stuck.rate = 48;
        steady.rate = 1;
        t.h->moveFilter->refilter();
        const double score = t.h->moveFilter->scores[0];
        EXPECT_LT(score, previous) << failures;
        previous = score;
        if (failures == 20000) {
            EXPECT_GT(t.h->moveFilter->scores[1], score);
            EXPECT_LT(stuck.rate, 48u);
            EXPECT_GT(steady.rate, 1u);
        }
    }
}

TEST(HeuristicTest, IterationCountsPassTwoToThe32) {
    Thread t;
    t.addFlip(1, 1);
    t.startPhase(0);
    const uint64_t base = uint64_t{1} << 32;
    t.h->nbIterations = base - 3;
    t.h->iterationLimit = base + 2;
    t.h->moveFilter->lastFilterIteration = base - 3;
    t.h->run();
    EXPECT_EQ(t.h->nbIterations, base + 2);
    // No filtering within 1000 iterations of the last one, even across 2^32.
    EXPECT_EQ(t.h->moveFilter->lastFilterIteration, base - 3);
    EXPECT_TRUE(t.h->isDone());
}

TEST(HeuristicTest, AnnealingWindowOfOneNeverDegrades) {
    Thread t;
    t.addFlip(1, 1);
    t.h->annealing.setWindowSize(1);
    EXPECT_FALSE(t.h->annealing.active);
    Move& move = t.h->movePool->get(0);
    t.h->annealing.notify(move, MoveOutcome::Improved);
    EXPECT_EQ(t.h->annealing.nbImprovements, 0u);
    MoveOutcome out = MoveOutcome::Accepted;
    EXPECT_TRUE(t.h->annealing.decide(out, move));
    EXPECT_EQ(out, MoveOutcome::Rejected);
}

// A restart begins when a run longer than the minimum had its best value
// before the given share of the run (integer percentage).
TEST(HeuristicTest, RestartBeginsWhenTheRunsBestCameEarly) {
    struct Case {
        uint32_t ratio;
        uint64_t run;
        uint64_t lastImprovement;
        bool restarts;
    };
    const std::vector<Case> cases = {
        {30, 100001, 30000, true},   // 30000*100/100001 = 29
        {30, 100001, 30001, false},  // 30
        {30, 100000, 0, false},      // the run must exceed the minimum
        {0, 200000, 0, false},       // restartingLevel 0: never
        {30, 200000, 59999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ratio << " " << c.run << " " << c.lastImprovement);
        Thread t;
        t.addFlip(1, 1);
        t.startPhase(10);
        t.h->objectiveIndex = 0;
        t.h->setOptimizedLevel(1);
        ASSERT_FALSE(t.h->hasViolatedConstraints());
        RestartStrategy& r = t.h->restart;
        r.reset();
        r.ratio = c.ratio;
        r.run = c.run;
        r.lastImprovementInRun = c.lastImprovement;
        r.notify(t.h->movePool->get(0), MoveOutcome::Rejected);
        EXPECT_EQ(r.restarting, c.restarts);
        EXPECT_EQ(r.nbRestarts, c.restarts ? 1u : 0u);
        EXPECT_EQ(r.run, c.run + 1);
    }
}

TEST(HeuristicTest, StatisticsTextHoldsThePoolRulesAndStrategies) {
    Thread t;
    t.addFlip(1, 1);
    t.startPhase(10);
    const std::string text = t.h->statisticsText();
    for (const char* piece : {"  Heur. stats", "move filter exploration enabled: yes\nmove filter period: 1000\n",
                              "0 restart\n", "Feasibility Restarting ratio: 5, min iterations between restarts: 100000, "
                                             "feasibility restarting size: 20\n",
                              "annealing window size: 2, plateau length: 1000000\n"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin\n" << text;
    }
}

// A move that costs as much as a hundred flips at every attempt and never
// finds anything, like a sub-MIP around a walk it cannot improve.
class FruitlessSolve final : public Move {
public:
    FruitlessSolve(uint32_t rate, Dag* dag, uint32_t* seed) : Move(rate, dag, seed) {
        costly = true;
        costGroup = 1;
    }
    bool perform() override {
        lastCost = kCost;
        return false;
    }
    static constexpr double kCost = 100.0;
};

// Drawn nine times in ten, the fruitless costly move would take 99% of the
// work; its budget leaves it about a third (half the ordinary work), yet it
// is still tried, and the iterations it gives way in go to the flips.
TEST(HeuristicTest, AFruitlessCostlyMoveTakesAboutAThirdOfTheWork) {
    Thread t;
    t.addFlip(1, 1);
    t.h->movePool->add(std::make_unique<FruitlessSolve>(9, t.s.dag.get(), &t.s.seed));
    t.startPhase(200000);
    t.h->objectiveIndex = 0;
    t.h->setOptimizedLevel(0);
    t.h->run();
    const Move& flip = t.h->movePool->get(0);
    const Move& solve = t.h->movePool->get(1);
    ASSERT_EQ(t.h->nbIterations, 200000u);
    const double ordinary = static_cast<double>(flip.nbAttempted);
    EXPECT_GT(ordinary, 0.9 * 200000);
    // A third of the work is half the ordinary work; the trial of the first
    // attempts and of each new level comes on top, and the attempt that
    // takes the balance below zero.
    const double trials = (2 * (CostBudget::kTrial + 1) + 1) * FruitlessSolve::kCost;
    EXPECT_LE(solve.totalCost, 0.5 * ordinary + trials);
    EXPECT_GE(solve.totalCost, 0.4 * ordinary);
    EXPECT_DOUBLE_EQ(solve.totalCost, FruitlessSolve::kCost * static_cast<double>(solve.nbAttempted));
}

// The budget alone: a move of cost 200 tried at every tenth ordinary attempt,
// improving at every k-th of its attempts. At least once in kRefund attempts
// it pays for itself and is never refused; never improving, it is held to a
// third of the work; in between, it gets more than that and less than all.
TEST(CostBudgetTest, TheShareFollowsImprovementsPerUnitOfCost) {
    struct Case {
        uint64_t period;  // 0: never improves
        double minShare;
        double maxShare;
        bool neverRefused;
    };
    // Every try admitted: 200 units of work per 9 ordinary attempts.
    const double all = 200.0 / (200.0 + 9.0);
    for (const Case c : {Case{1, all, all, true}, Case{8, all, all, true}, Case{32, 0.9, all, false},
                         Case{0, 0.30, 0.34, false}, Case{128, 0.36, 0.80, false}}) {
        CostBudget budget;
        budget.reset(1.0);
        uint64_t ordinary = 0, attempts = 0, refused = 0;
        double work = 0;
        for (int step = 0; step < 1000000; ++step) {
            if (step % 10 == 9) {
                if (budget.admits(ordinary)) {
                    ++attempts;
                    work += 200.0;
                    budget.charge(ordinary, 200.0, c.period != 0 && attempts % c.period == 0);
                    continue;
                }
                ++refused;
            }
            ++ordinary;
        }
        const double share = work / (work + static_cast<double>(ordinary));
        EXPECT_GE(share, c.minShare - 1e-3) << "period " << c.period;
        EXPECT_LE(share, c.maxShare + 1e-3) << "period " << c.period;
        if (c.neverRefused) {
            EXPECT_EQ(refused, 0u) << "period " << c.period;
        }
    }
}

}  // namespace
}  // namespace tarvek
