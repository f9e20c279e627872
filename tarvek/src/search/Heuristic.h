#pragma once

#include <algorithm>
#include <atomic>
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

// The calls between two clock reads after a read `gap` milliseconds after the
// last one: no tick means the reads can be further apart (twice, up to
// `maxStride`), several ticks that they must come closer, by as much as the
// gap says at once.
inline uint64_t pacedStride(uint64_t stride, int64_t gap, uint64_t maxStride) {
    if (gap <= 0) return std::min(stride * 2, maxStride);
    if (gap > 1) return std::max<uint64_t>(stride / static_cast<uint64_t>(gap), 1);
    return stride;
}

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

    // One turn. A turn looks up from its iterations only when something may
    // be due: an iteration count (the budget, or what the run control asks
    // for), a clock time (the budget, or what the run control asks for), or a
    // change of the alert counter (a stop, an error, another thread ending
    // the phase). Between those the clock is read only when a countdown of
    // iterations runs out, paced so that this happens about once a
    // millisecond whatever an iteration costs: a short iteration costs no
    // clock read and a long one cannot hide a deadline for long.
    void run() override;
    void stop() override {
        stopRequested = true;
        pauseOnly_ = false;
    }
    // Ends the turn after the iteration under way, for a pause of the run
    // control (a display, a tick, a synchronisation): unlike a stop, it lets
    // a move's solve under way finish.
    void pause() {
        if (!stopRequested) pauseOnly_ = true;
        stopRequested = true;
    }
    void prepare() override;

    // From the run control, in beforeRun and afterIteration: the iteration
    // count and the clock time at which it wants its next afterIteration
    // (kNeverIteration, kNeverTime: none).
    static constexpr uint64_t kNeverIteration = UINT64_MAX;
    static constexpr int64_t kNeverTime = INT64_MAX;
    void setRunControlDue(uint64_t iteration, int64_t time) {
        controlDueIteration_ = iteration;
        controlDueTime_ = time;
    }
    // The counter whose changes wake the turn after its current iteration
    // (not owned; null: none).
    void setAlert(const std::atomic<uint32_t>* alert) { alert_ = alert != nullptr ? alert : &kNoAlert; }
    // The clock as read at the start of the turn or at its latest check.
    int64_t turnClock() const { return turnClock_; }

    // One iteration.
    void iterate();
    // The turn's stop and time checks, run from inside a long iteration (a
    // move's LP solve) on the heuristic's thread: true when the turn must
    // end, the iteration under way included (a stop, the time limit, the end
    // of the search); a pause ends the turn right after that iteration and
    // answers false, so that the solve's work is not thrown away.
    bool interruptDue();
    // The alert counter (a stop or an error raised by another thread moves
    // it) and its value when the turn last heard it: a move's solve looks at
    // them between its clock reads.
    const std::atomic<uint32_t>& alert() const { return *alert_; }
    uint32_t seenAlert() const { return seenAlert_; }
    // Commits the walk into the best solution when it is strictly better;
    // switches to the objective search when the walk has become feasible.
    void updateBest();
    // Makes level the priority level the propagation optimises.
    void setOptimizedLevel(uint32_t level);
    bool isObjectiveBoundReached(uint32_t i) const;
    bool allObjectiveBoundsReached() const;
    // Whether the best solution is feasible and its objectives 0 to
    // objectiveIndex reach their bounds, by the rule of the answer's status.
    bool bestReachesObjectiveBounds() const;
    // The turn cannot go on: budget spent, bounds reached, or nothing to draw.
    bool isDone() const;
    // Whether a move can be drawn: an empty drawing list (no move, or every
    // weight 0) ends the turn instead of being read.
    bool hasDrawableMove() const { return !movePool->active().empty(); }
    // Tightens the bound of objective 0 with a proven bound (NaN: nothing).
    void setObjectiveBound(double x);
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
    // Where the amplifier adds its work, one unit per decision it sets (the
    // continuous moves' counter on a continuous model; null: not counted).
    uint64_t* amplifierWork = nullptr;
    // The most trials one amplification runs; continuous models bound it,
    // since the gradient moves refine a step better than a bisection does.
    uint32_t amplifierTrials = UINT32_MAX;
    // Whether only an amplifiable improving move is amplified. Otherwise the
    // amplifier also extends, after any improving move, the last amplifiable
    // one's step; on a continuous model that step is stale once a gradient
    // move has moved the point, and its trials only cost work.
    bool amplifiesOwnStepOnly = false;
    // Whether the best solution also follows the walk through decreases the
    // tolerance ranks as ties: on a continuous model the gradient moves make
    // such decreases near an optimum, and the point they reach is the answer.
    bool bestFollowsWalk = false;

private:
    // Draws made for one iteration while they meet costly moves the budget
    // does not admit.
    static constexpr uint32_t kCostlyRedraws = 8;
    // The attempt's work into the budget of the costly moves.
    void recordCost(Move& move, bool improved);
    // Attempts of ordinary moves in the phase (and iterations without an
    // attempt), the clock of the costly moves' budgets.
    uint64_t ordinaryAttempts_ = 0;
    // New best solutions committed so far.
    uint64_t bestChanges_ = 0;
    MoveOutcome decide(Move& move);
    MoveOutcome redecide(Move& move);
    bool amplify();
    // Adds f times the recorded steps to the walk's decisions, tentatively;
    // false when a decision would leave the finite numbers.
    bool applyAmplification(double f);
    // Whether the amplified change improves the walk.
    bool amplificationImproves();
    bool boundReached(uint32_t i, int64_t value) const;
    // The walk's double objectives 0 to n-1 are each no worse than the best
    // solution's, up to the rounding of their values.
    bool walkNotAboveBest(uint32_t n) const;
    void trace(const std::string& line) const;
    // The budget of the phase is spent at this clock time.
    bool budgetSpent(int64_t now) const { return nbIterations >= iterationLimit || now - startTime >= timeLimit; }
    uint64_t dueIteration() const { return std::min(controlDueIteration_, iterationLimit); }
    int64_t dueTime() const { return std::min(controlDueTime_, startTime + timeLimit); }
    // Runs when the countdown has run out or the alert changed; false ends the turn.
    bool checkpoint();
    // Sets the next countdown from the gap since the previous clock read.
    void pace(int64_t now);

    static constexpr uint64_t kMaxStride = uint64_t{1} << 20;
    static inline const std::atomic<uint32_t> kNoAlert{0};
    uint64_t controlDueIteration_ = kNeverIteration;
    int64_t controlDueTime_ = kNeverTime;
    // stopRequested was set by pause alone.
    bool pauseOnly_ = false;
    // The countdown: the iteration count of the next check, and how many
    // iterations apart unscheduled checks are.
    uint64_t checkAt_ = 0;
    uint64_t stride_ = 1;
    int64_t turnClock_ = 0;
    int64_t lastCheck_ = 0;
    const std::atomic<uint32_t>* alert_ = &kNoAlert;
    uint32_t seenAlert_ = 0;
    // The committed walk changed since the bounds were last tested.
    bool walkChanged_ = true;
};

}  // namespace tarvek
