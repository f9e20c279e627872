/*
 * Checks a phase on its own, built with a null first argument: how it starts, how it prints and
 * how it takes in the counters of the solving threads. The largest value of each integer type
 * means that there is no limit, and the text depends on exactly that value. Each store replaces
 * the earlier statistics, except that the iteration count does not fall until a reset.
 */
#include "kernel/BPhase.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(BPhaseTest, NewPhaseIsEnabledWithoutLimits) {
    BPhase phase(nullptr, 3, 1);
    EXPECT_EQ(phase.index, 3);
    EXPECT_EQ(phase.optimizedObjective, 1);
    // Spelled out as numbers instead of through the BPhase constants, so a change to those
    // constants fails here.
    EXPECT_EQ(phase.timeLimit, 2147483647);
    EXPECT_EQ(phase.iterationLimit, 9223372036854775807LL);
    EXPECT_TRUE(phase.enabled);
    EXPECT_EQ(phase.runningTime, 0);
    EXPECT_EQ(phase.nbIterations + phase.nbMoves + phase.nbAcceptedMoves + phase.nbImprovingMoves +
                  phase.nbInfeasibleMoves,
              0);
}

TEST(BPhaseTest, Text) {
    struct Case {
        int32_t timeLimit;
        int64_t iterationLimit;
        bool enabled;
        int32_t objective;
        const char* text;
    };
    const int32_t noTime = BPhase::kNoTimeLimit;
    const int64_t noIterations = BPhase::kNoIterationLimit;
    // 0 is a real limit and gets printed, as does one below the maximum; only the maximum itself
    // reads as no limit. A disabled phase prints neither limits nor objective.
    const std::vector<Case> cases = {
        {noTime, noIterations, true, 2, "no time limit, no iteration limit, optimized objective = 2"},
        {10, noIterations, true, 0, "time limit = 10 sec, no iteration limit, optimized objective = 0"},
        {0, 0, true, 0, "time limit = 0 sec, iteration limit = 0, optimized objective = 0"},
        {noTime - 1, noIterations - 1, true, 1,
         "time limit = 2147483646 sec, iteration limit = 9223372036854775806, optimized objective = 1"},
        {noTime, 5000, true, -1, "no time limit, iteration limit = 5000, optimized objective = -1"},
        {10, 20, false, 0, "phase disabled"},
        {noTime, noIterations, false, 0, "phase disabled"},
    };
    for (const Case& c : cases) {
        BPhase phase(nullptr, 0, c.objective);
        phase.timeLimit = c.timeLimit;
        phase.iterationLimit = c.iterationLimit;
        phase.enabled = c.enabled;
        EXPECT_EQ(phase.toString(), c.text);
    }
}

TEST(BPhaseTest, StoreStatisticsSumsThreadsAndKeepsSlowestTime) {
    BPhase phase(nullptr, 0, 0);
    phase.nbMoves = 123;  // overwritten, not accumulated
    // The order is moves, accepted, improving and infeasible moves, then milliseconds. Moves add
    // up to 1000 + 2000 = 3000, but times do not: the slower thread's 2999 is kept.
    const std::vector<PhaseThreadCounters> threads = {
        {1000, 300, 100, 50, 2999},
        {2000, 700, 200, 100, 1500},
    };
    phase.storeStatistics(threads, 2000);
    EXPECT_EQ(phase.runningTime, 2);  // 2999 ms truncated
    EXPECT_EQ(phase.nbIterations, 2000);
    EXPECT_EQ(phase.nbMoves, 3000);
    EXPECT_EQ(phase.nbAcceptedMoves, 1000);
    EXPECT_EQ(phase.nbImprovingMoves, 300);
    EXPECT_EQ(phase.nbInfeasibleMoves, 150);

    // A thread whose clock went backwards does not make the time negative.
    const std::vector<PhaseThreadCounters> late = {{5, 1, 0, 0, -40}};
    phase.storeStatistics(late, 5);
    EXPECT_EQ(phase.runningTime, 0);
    EXPECT_EQ(phase.nbMoves, 5);
    // The best solution moved to a thread that counted fewer iterations: the
    // count shown does not go back.
    EXPECT_EQ(phase.nbIterations, 2000);
    // The count moves on only when the new one is larger: 5 left it at 2000, 2500 replaces it.
    phase.storeStatistics(threads, 2500);
    EXPECT_EQ(phase.nbIterations, 2500);

    // Unlike a store with a lower count, a reset does bring the iterations back to 0.
    phase.resetStatistics();
    EXPECT_EQ(phase.runningTime, 0);
    EXPECT_EQ(phase.nbIterations, 0);
    EXPECT_EQ(phase.nbMoves, 0);
    EXPECT_EQ(phase.nbAcceptedMoves, 0);
    EXPECT_EQ(phase.nbImprovingMoves, 0);
    EXPECT_EQ(phase.nbInfeasibleMoves, 0);
}

}  // namespace
}  // namespace tarvek
