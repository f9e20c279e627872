#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "search/ImprovementRecord.h"
#include "search/MovePool.h"
#include "search/Task.h"

namespace tarvek {

class HeuristicStrategy;
class Move;
enum class MoveOutcome : uint32_t;

// The local search of one thread: each iteration draws a move from the pool,
// lets it change the Dag tentatively, asks the decision chain for its outcome
// and commits or rolls it back through the move; the thread's best solution
// follows the walk whenever the walk gets strictly better. It also chooses
// the optimised priority level (lexicographic objectives), stops at the
// objective bounds and amplifies improving steps on numeric decisions.
class Heuristic : public Task {
public:
    static constexpr int64_t kNoTimeLimit = 2147483647;
    static constexpr uint64_t kNoIterationLimit = (uint64_t{1} << 63) - 1;

    // Throws KernelError INTERNAL "At least one objective is needed." for a
    // model without objective.
    Heuristic(Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution);
    ~Heuristic() override;

    void run() override;
    void stop() override { stopRequested = true; }
    void prepare() override;

    // One iteration.
    void iterate();
    // Commits the walk into the best solution when it is strictly better;
    // switches to the objective search when the walk has become feasible.
    void updateBest();
    // Makes level the priority level the propagation optimises.
    void setOptimizedLevel(uint32_t level);
    bool isObjectiveBoundReached(uint32_t i) const;
    bool allObjectiveBoundsReached() const;
    // The turn cannot go on: budget spent, bounds reached, or nothing to draw.
    bool isDone() const;
    // Whether a move can be drawn: an empty drawing list (no move, or every
    // weight 0) ends the turn instead of being read.
    bool hasDrawableMove() const { return !movePool->active().empty(); }
    // Tightens the bound of objective 0 with a proven bound (NaN: nothing).
    void setObjectiveBound(double x);
    // Whether objective i of the best solution has reached its bound.
    bool isObjectiveAtBound(uint32_t i) const;
    // The committed walk has violated constraints.
    bool hasViolatedConstraints() const;

    void registerStrategy(HeuristicStrategy* strategy);
    void printStatistics(std::ostream& out) const;
    std::string statisticsText() const;

    // The level the propagation optimises.
    uint32_t optimizedLevel() const;
    uint32_t lastLevel() const;

    std::vector<int64_t> objectiveBounds;
    std::vector<HeuristicStrategy*> strategies;
    ImprovementRecord amplifier;
    std::unique_ptr<MovePool> movePool;
    bool stopRequested = false;
    uint32_t objectiveIndex;
    int64_t timeLimit = kNoTimeLimit;
    uint64_t iterationLimit = kNoIterationLimit;
    bool amplifierEnabled = false;

private:
    MoveOutcome decide(Move& move);
    MoveOutcome redecide(Move& move);
    bool amplify();
    // Adds f times the recorded steps to the walk's decisions, tentatively.
    void applyAmplification(double f);
    // Whether the amplified change improves the walk.
    bool amplificationImproves();
    bool boundReached(uint32_t i, int64_t value) const;
    void trace(const std::string& line) const;
};

}  // namespace tarvek
