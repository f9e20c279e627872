#pragma once

#include <cstdint>

namespace tarvek {

class BSolver;
class Heuristic;
class Parallelizer;

// Decides when the search threads end their turns so that the solving thread
// can act between rounds. mustPause runs on the workers after every iteration
// and only reads; isDue and fire run on the solving thread while every worker
// is idle, and fire is the only writer of the threshold.
class PauseCondition {
public:
    virtual bool mustPause(const Heuristic& thread) const = 0;
    virtual bool isDue() const = 0;
    virtual void fire() = 0;
    // Reads the parameters once, when the solve starts.
    virtual void reset() = 0;
    virtual ~PauseCondition() = default;
};

// A threshold on the iterations of every thread, or on the wall clock.
class ThresholdCondition : public PauseCondition {
public:
    ThresholdCondition(Parallelizer* parallelizer, BSolver* solver) : parallelizer(parallelizer), solver(solver) {}

    Parallelizer* parallelizer;
    BSolver* solver;
    bool enabled = false;
    int64_t period = 0;
    int64_t next = 0;

protected:
    // Every thread's count has reached next.
    bool allThreadsReached() const;
    bool countReached(const Heuristic& thread) const;
    // The solver has a callback of the type when the solve starts.
    bool hasCallbackOfType(int type) const;
};

// Spreads the best solution every "syncIterations" iterations.
class SynchronizationCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic& thread) const override { return enabled && countReached(thread); }
    bool isDue() const override { return enabled && allThreadsReached(); }
    void fire() override;
    void reset() override;
};

// DISPLAY callbacks every time-between-displays seconds.
class DisplayCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic&) const override;
    bool isDue() const override;
    void fire() override;
    void reset() override;
};

// TIME_TICKED callbacks every time-between-ticks seconds.
class TimeTickCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic&) const override;
    bool isDue() const override;
    void fire() override;
    void reset() override;
};

// ITERATION_TICKED callbacks every iterations-between-ticks iterations.
class IterationTickCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic& thread) const override { return enabled && countReached(thread); }
    bool isDue() const override { return enabled && allThreadsReached(); }
    void fire() override;
    void reset() override;
};

// A flag that nothing raises: it never pauses and never fires.
class BestSolutionCondition final : public PauseCondition {
public:
    explicit BestSolutionCondition(BSolver* solver) : solver(solver) {}
    bool mustPause(const Heuristic&) const override { return raised; }
    bool isDue() const override { return raised; }
    void fire() override {}
    void reset() override { raised = false; }

    BSolver* solver;
    bool raised = false;
};

}  // namespace tarvek
