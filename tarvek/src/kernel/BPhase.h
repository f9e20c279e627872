#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvek {

class BSolver;

// What one search thread counted during the current run of a phase, as the
// search engine hands it to BPhase::storeStatistics.
struct PhaseThreadCounters {
    int64_t iterations = 0;       // iterations of the thread's heuristic, one move tried per iteration
    int64_t acceptedMoves = 0;    // accepted or improving outcomes, summed over its moves
    int64_t improvingMoves = 0;
    int64_t infeasibleMoves = 0;
    int32_t elapsedMillis = 0;    // time since the thread started the phase
};

// One optimisation phase: the objective it optimises, its limits, whether it
// runs, and the statistics of its most recent run. The settings are plain
// fields, checked by the flat interface and read by the search at the start
// of the phase; the statistics are written by the search.
class BPhase {
public:
    static constexpr int32_t kNoTimeLimit = std::numeric_limits<int32_t>::max();
    static constexpr int64_t kNoIterationLimit = std::numeric_limits<int64_t>::max();

    // An enabled phase without limits.
    BPhase(BSolver* solver, int32_t index, int32_t optimizedObjective);

    int32_t index;
    int32_t timeLimit = kNoTimeLimit;  // seconds
    int32_t optimizedObjective;
    int64_t iterationLimit = kNoIterationLimit;
    bool enabled = true;

    BSolver* solver;

    // Statistics of the most recent run.
    int32_t runningTime = 0;  // whole seconds, slowest thread
    int64_t nbIterations = 0; // of the thread holding the best solution
    int64_t nbMoves = 0;      // all threads
    int64_t nbAcceptedMoves = 0;
    int64_t nbImprovingMoves = 0;
    int64_t nbInfeasibleMoves = 0;

    // Sets the six statistics to zero, as a new solve does.
    void resetStatistics();
    // Overwrites the statistics from the heuristics of the running solve.
    void refreshStatistics();
    // Overwrites the statistics from the counters of every search thread and
    // the iteration count of the best-ranked heuristic. The best-ranked
    // thread may change for one that counted less: the iterations shown never
    // go below those shown before in the same run.
    void storeStatistics(std::span<const PhaseThreadCounters> threads, int64_t bestIterations);

    // "phase disabled", or "time limit = 10 sec, no iteration limit, optimized objective = 0".
    std::string toString() const;
};

using PhaseList = std::vector<std::unique_ptr<BPhase>>;

}  // namespace tarvek
