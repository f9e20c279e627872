#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kernel/KernelError.h"
#include "search/PauseCondition.h"
#include "search/RunningTask.h"
#include "search/ThreadPool.h"

namespace tarvek {

class BPhase;
class BSolver;
class Heuristic;
class IncrementalSolution;
class LoadableSolution;
class Solution;
class ThreadEnv;

// One solve over the solver's thread environments: the phases in order, each
// a sequence of synchronised rounds in which every search thread takes one
// turn on a pool worker while the solving thread waits; between rounds the
// solving thread alone fires the pause conditions that are due (spreading of
// the best solution, DISPLAY and tick callbacks). At the end the best
// solution is spread to every thread and handed to the solver. With
// "global" set, the LP/MIP task runs on a worker of its own through all
// phases: its solution replaces the threads' best at the end when strictly
// better, and its proven bound tightens the objective bounds.
//
// The flags are written under the exclusive lock of mutex, and every write
// that a running turn must see at once also moves the alert counter, which
// the turns watch after every iteration; they read the flags with atomic
// loads then, so that a turn takes no lock per iteration. A stop request may
// come from any thread.
class Parallelizer {
public:
    explicit Parallelizer(BSolver* solver);
    virtual ~Parallelizer();
    Parallelizer(const Parallelizer&) = delete;
    Parallelizer& operator=(const Parallelizer&) = delete;

    // Runs the solve; returns after the last phase or a stop request, throws a
    // copy of a worker's error.
    void run();
    // From any thread: the running turns end after their current iteration
    // and no further phase starts.
    void requestStop();
    // Records a worker's error (the last one recorded wins).
    void recordError(const KernelError& error);
    // From any thread: records a CALLBACK error with the reason, as a
    // worker's error, so that the solve ends with it at its next check.
    void interrupt(const std::string& reason);
    // A task ended its turn by itself: the first to do so in a phase sets
    // phaseFinished with its iteration count.
    void finishPhase(uint64_t iterations);
    // The LP/MIP task's solution attains its proven bound: the current phase
    // ends after the current turns, and so does every later one at once.
    void finishPhaseAtMipBound();
    // Ends the run: the LP/MIP task proved the model unbounded and a
    // solution is at hand, or its proof of infeasibility stands.
    void finishRunAtMipProof();
    // What the LP/MIP task proved of the whole model, waiting on what the
    // threads hold. A proof of infeasibility stands only when no thread holds
    // a solution (one that meets every constraint refutes it, and the run
    // goes on to its limits): the turns pause so that the solving thread can
    // tell. A proof of unboundedness whose own point misses a row ends the
    // run once a thread holds a solution that passes the answer's own check;
    // a thread that holds one not yet checked asks for the check
    // (UnboundednessCheck), and the turns pause for it.
    enum class PendingProof : uint8_t { None, Infeasibility, Unboundedness, UnboundednessCheck };
    void awaitVerdictOn(PendingProof proof);
    // From a worker, while a proof of unboundedness waits.
    void requestProofCheck();

    // Workers running a heuristic turn; RUNNING when not 0, PAUSED when 0.
    uint32_t nbBusyWorkers() const { return heuristicPool_->nbBusyWorkers(); }

    // --- For the running tasks and the pause conditions ---
    bool mustPause(const Heuristic& thread, int64_t now) const;
    // The search's time is over (a pause that is the end of the phase).
    bool searchEnded(int64_t now) const { return now >= searchEnd(); }
    // The iteration count of the thread, and the clock time, at which a
    // pause condition or the first finish of the phase may stop its turn.
    uint64_t dueIteration(const Heuristic& thread) const;
    int64_t dueTime() const;
    void synchronizeSolutions();
    void callCallbacks(QzCallbackType type);
    uint32_t threadCount() const { return static_cast<uint32_t>(runningHeuristics_.size()); }
    Heuristic& heuristic(uint32_t i) const { return runningHeuristics_[i]->heuristic(); }
    // The thread environment holding the best solution (ties: the one whose
    // objectives reach their bounds, then the smaller iteration count, then
    // the lower thread).
    ThreadEnv& bestThreadEnv() const;
    // The heuristic of bestThreadEnv.
    Heuristic& bestHeuristic() const;
    // Overwrites a phase's statistics from the heuristics' counters.
    void refreshStatistics(BPhase& phase) const;

    int32_t phaseIndex = 0;
    std::atomic<uint64_t> firstFinishIterations{0};
    std::atomic<bool> errorRaised{false};
    std::atomic<bool> phaseFinished{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<PendingProof> pendingProof{PendingProof::None};
    // Moves whenever one of the flags above is set.
    std::atomic<uint32_t> alert{0};
    mutable std::shared_mutex mutex;

private:
    void runPhase(uint32_t k);
    void initPhase(uint32_t k);
    bool isPhaseOver() const;
    void runRound();
    void fireDueConditions();
    // Between rounds: settles a pending proof by what the threads hold.
    void settlePendingProof();
    // Whether the solution passes the answer's own check: the constraints
    // at the full precision of the decisions' values, which the search's
    // rounded values can miss at the edge of a row's tolerance.
    bool passesAnswerCheck(const IncrementalSolution& solution);
    // The end of a run whose model the LP/MIP task proved unbounded: the
    // best solution that passes the answer's check, the task's or a
    // thread's; false when there is none, for the usual choice.
    bool finishUnbounded();
    void spreadSolution(Solution& solution);
    // The given threads load the solution, each on its worker; rethrows a
    // worker's error.
    void loadOnWorkers(LoadableSolution& solution, const std::vector<RunningHeuristic*>& threads);
    void copyIntoRoot(Solution& solution);
    void finish();
    [[noreturn]] void throwStoredError();
    // The LP/MIP task of the solver's MIP environment when "global" is set.
    void createRunningMipTask();
    // Stops the LP/MIP task and waits until its worker is idle.
    void stopMipTask() noexcept;
    // The proven bound of the LP/MIP task to every heuristic and the kernel.
    void spreadMipBound();
    void setFlag(std::atomic<bool>& flag, bool value);

    BSolver* solver_;
    std::unique_ptr<ThreadPool<RunningHeuristic>> heuristicPool_;
    std::vector<std::unique_ptr<RunningHeuristic>> runningHeuristics_;
    std::vector<std::unique_ptr<PauseCondition>> pauseConditions_;
    std::unique_ptr<ThreadPool<RunningMipTask>> mipPool_;
    std::unique_ptr<RunningMipTask> runningMipTask_;
    // Set under the exclusive lock of mutex once the LP/MIP task attained its
    // bound: a phase that starts afterwards is over at once (the task may
    // finish before the first phase has even started).
    std::atomic<bool> mipBoundReached_{false};
    std::vector<RunningHeuristic*> loading_;
    // The time between rounds counts against the phase: the rounds of a
    // phase with a time limit end early enough for the spread of the best
    // solution that closes the phase to end by the limit, judging by the
    // last spread or synchronisation (the threads' loads of a solution); the
    // time kept for it is at most a tenth of the budget, so that a spread
    // far cheaper than the estimate cannot cut the phase much short.
    int64_t searchEnd() const {
        return phaseDeadline_ == INT64_MAX ? INT64_MAX
                                           : phaseDeadline_ - std::min(lastSpreadMillis_, phaseBudget_ / 10);
    }
    // A spread that costs little (the threads were level already) lowers
    // the estimate only by half.
    void noteSpread(int64_t millis) { lastSpreadMillis_ = std::max(millis, lastSpreadMillis_ / 2); }
    // When the time budget of the current phase is spent, on the search
    // clock, and how long that budget is.
    int64_t phaseDeadline_ = INT64_MAX;
    int64_t phaseBudget_ = 0;
    int64_t lastSpreadMillis_ = 0;
    // Stores the error unless keepCause and an error that is not internal is
    // stored already.
    void storeError(const KernelError& error, bool keepCause);
    KernelError storedError_{QZ_ERROR_INTERNAL, ""};
};

}  // namespace tarvek
