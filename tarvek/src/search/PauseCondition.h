#pragma once

#include <cstdint>

namespace tarvek {

class BSolver;
class Heuristic;
class Parallelizer;

// Decides when the search threads end their turns so that the solving thread
// can act between rounds. mustPause runs on the workers and only reads; they
// ask it when the iteration count or the clock time the condition names as
// due has come (a turn schedules its checks by them). isDue and fire run on
// the solving thread while every worker is idle, and fire is the only writer
// of the threshold.
class PauseCondition {
public:
    // Whether the thread must end its turn, the clock reading now.
    virtual bool mustPause(const Heuristic& thread, int64_t now) const = 0;
    // The iteration count of a thread, and the clock time, from which
    // mustPause may answer true; UINT64_MAX and INT64_MAX when never.
    virtual uint64_t dueIteration() const { return UINT64_MAX; }
    virtual int64_t dueTime() const { return INT64_MAX; }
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
    bool mustPause(const Heuristic& thread, int64_t) const override { return enabled && countReached(thread); }
    uint64_t dueIteration() const override { return enabled ? static_cast<uint64_t>(next) : UINT64_MAX; }
    bool isDue() const override { return enabled && allThreadsReached(); }
    void fire() override;
    void reset() override;
};

// DISPLAY callbacks every time-between-displays seconds.
class DisplayCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic&, int64_t now) const override { return enabled && now >= next; }
    int64_t dueTime() const override { return enabled ? next : INT64_MAX; }
    bool isDue() const override;
    void fire() override;
    void reset() override;
};

// TIME_TICKED callbacks every time-between-ticks seconds.
class TimeTickCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic&, int64_t now) const override { return enabled && now >= next; }
    int64_t dueTime() const override { return enabled ? next : INT64_MAX; }
    bool isDue() const override;
    void fire() override;
    void reset() override;
};

// ITERATION_TICKED callbacks every iterations-between-ticks iterations.
class IterationTickCondition final : public ThresholdCondition {
public:
    using ThresholdCondition::ThresholdCondition;
    bool mustPause(const Heuristic& thread, int64_t) const override { return enabled && countReached(thread); }
    uint64_t dueIteration() const override { return enabled ? static_cast<uint64_t>(next) : UINT64_MAX; }
    bool isDue() const override { return enabled && allThreadsReached(); }
    void fire() override;
    void reset() override;
};

// A flag that nothing raises: it never pauses and never fires.
class BestSolutionCondition final : public PauseCondition {
public:
    explicit BestSolutionCondition(BSolver* solver) : solver(solver) {}
    bool mustPause(const Heuristic&, int64_t) const override { return raised; }
    uint64_t dueIteration() const override { return raised ? 0 : UINT64_MAX; }
    bool isDue() const override { return raised; }
    void fire() override {}
    void reset() override { raised = false; }

    BSolver* solver;
    bool raised = false;
};

}  // namespace tarvek
