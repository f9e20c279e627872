#pragma once

#include "search/Task.h"

namespace tarvek {

class Heuristic;
class LoadableSolution;
class MipTask;
class MipThreadEnv;
class Parallelizer;
class ThreadEnv;

// What a pool worker runs: one task bound to its thread environment and the
// Parallelizer. run catches whatever the task throws and records it in the
// Parallelizer, so nothing leaves a worker.
class RunningTask {
public:
    RunningTask(Task* task, Parallelizer* parallelizer) : task_(task), parallelizer_(parallelizer) {}
    virtual ~RunningTask() = default;
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;

    void run() noexcept;

protected:
    // Runs the work; whatever it throws is recorded in the Parallelizer.
    template <typename Work>
    void guarded(Work&& work) noexcept;

    Task* task_;
    Parallelizer* parallelizer_;
};

// A search thread's heuristic as the run control drives it: it ends the turn
// when the Parallelizer's flags or a pause condition say so, and reports the
// first heuristic of a phase whose turn ended by itself.
class RunningHeuristic final : public TaskCallback, public RunningTask {
public:
    // Registers itself as a callback of the heuristic.
    RunningHeuristic(Heuristic* heuristic, ThreadEnv* env, Parallelizer* parallelizer);
    // Unregisters itself and stops the heuristic.
    ~RunningHeuristic() override;

    void beforeRun() override;
    void afterRun() override;
    void afterIteration() override;

    // A turn of the heuristic, or, once after loadNext, the load of a
    // solution into the thread's Dag followed by the heuristic's updateBest:
    // the threads take in a spread solution at the same time, each on its
    // own worker, instead of one after another on the solving thread.
    void run() noexcept;
    // The solution is read, never written, while the load runs.
    void loadNext(LoadableSolution* solution) { pendingLoad_ = solution; }

    Heuristic& heuristic() const { return *heuristic_; }
    ThreadEnv& env() const { return *env_; }

    // While a proof of unboundedness waits: whether the thread's best is
    // feasible and not the one last checked for the answer (told by its
    // objective value, which each new best of an unbounded objective moves).
    bool holdsUncheckedSolution() const;
    // By the solving thread, between rounds, once the best failed the check.
    void markBestChecked();

private:
    // Pauses the turn while a proof of the LP/MIP task waits on the solving
    // thread's verdict, and asks for that verdict when this thread holds a
    // solution the proof of unboundedness waits on.
    bool heedPendingProof();

    Heuristic* heuristic_;
    ThreadEnv* env_;
    LoadableSolution* pendingLoad_ = nullptr;
    bool bestChecked_ = false;
    int64_t checkedObjective_ = 0;
};

// The LP/MIP task as the run control drives it: the task is stopped (and its
// solve interrupted) once an error, a stop request or the end of a phase is
// flagged; a solution that attains the proven bound ends the phase.
class RunningMipTask final : public TaskCallback, public RunningTask {
public:
    // Registers itself as a callback of the task.
    RunningMipTask(MipTask* task, MipThreadEnv* env, Parallelizer* parallelizer);
    // Unregisters itself and stops the task.
    ~RunningMipTask() override;

    void beforeRun() override;
    void afterRun() override;
    void afterIteration() override;

    MipTask& task() const { return *mipTask_; }
    MipThreadEnv& env() const { return *env_; }

private:
    MipTask* mipTask_;
    MipThreadEnv* env_;
};

}  // namespace tarvek
