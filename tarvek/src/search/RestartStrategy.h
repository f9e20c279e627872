#pragma once

#include <cstdint>

#include "nodes/ViolationCounter.h"
#include "search/HeuristicStrategy.h"

namespace tarvek {

class Heuristic;

// Stagnation watch on the phase's objective once the walk is feasible: a run
// longer than minRunLength whose best value came before ratio percent of it
// starts a restart, during which every move that keeps the constraints is
// accepted until restartSize moves were accepted; then a new run begins from
// wherever the walk stands.
class RestartStrategy final : public HeuristicStrategy {
public:
    explicit RestartStrategy(Heuristic* heuristic);

    void reset() override;
    void refresh() override;
    bool decide(MoveOutcome& out, Move& move) override;
    void notify(Move& move, MoveOutcome outcome) override;
    void print(std::ostream& out) const override;

    Heuristic* heuristic;
    uint32_t ratio = 5;
    uint64_t minRunLength = 100000;
    uint64_t restartSize = 20;
    uint64_t run = 0;
    uint64_t lastImprovementInRun = 0;
    bool restarting = false;
    uint64_t acceptedInRestart = 0;
    int64_t runBest = 0;
    uint32_t objectiveIndex = 0;
    bool levelZero = true;
    uint64_t nbRestarts = 0;
    uint64_t nbRestartingIterations = 0;
    int64_t pathStart = 0;
    int64_t pathEnd = 0;
    uint32_t pathObjective = 0;
    uint64_t lastRunBestIteration = 0;
    uint64_t lastRunLength = 0;

private:
    void beginRun();
    // v strictly better than the run's best, in the objective's direction.
    bool isBetterThanRunBest(int64_t v) const;
    std::string pathText() const;
};

// The same scheme on the infeasibility while the walk is infeasible.
class FeasRestartStrategy final : public HeuristicStrategy {
public:
    explicit FeasRestartStrategy(Heuristic* heuristic);

    void reset() override;
    void refresh() override;
    bool decide(MoveOutcome& out, Move& move) override;
    void notify(Move& move, MoveOutcome outcome) override;
    void print(std::ostream& out) const override;

    Heuristic* heuristic;
    uint32_t ratio = 5;
    uint64_t minRunLength = 100000;
    uint64_t restartSize = 20;
    uint64_t run = 0;
    uint64_t lastImprovementInRun = 0;
    bool restarting = false;
    uint64_t acceptedInRestart = 0;
    ViolationCounter runBest;
    uint64_t nbRestarts = 0;
    uint64_t nbRestartingIterations = 0;
    ViolationCounter pathStart;
    ViolationCounter pathEnd;
    uint64_t lastRunBestIteration = 0;
    uint64_t lastRunLength = 0;

private:
    void beginRun();
    std::string pathText() const;
};

}  // namespace tarvek
