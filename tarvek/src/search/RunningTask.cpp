#include "search/RunningTask.h"

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "nodes/Dag.h"
#include "search/Heuristic.h"
#include "search/MipTask.h"
#include "search/Parallelizer.h"

namespace tarvek {

template <typename Work>
void RunningTask::guarded(Work&& work) noexcept {
    try {
        work();
    } catch (const KernelError& e) {
        parallelizer_->recordError(e);
    } catch (const std::exception& e) {
        parallelizer_->recordError(KernelError(QZ_ERROR_INTERNAL, e.what()));
    } catch (...) {
        parallelizer_->recordError(KernelError(QZ_ERROR_INTERNAL, "Internal thread error"));
    }
}

void RunningTask::run() noexcept {
    guarded([this] { task_->run(); });
}

RunningHeuristic::RunningHeuristic(Heuristic* heuristic, ThreadEnv* env, Parallelizer* parallelizer)
    : RunningTask(heuristic, parallelizer), heuristic_(heuristic), env_(env) {
    heuristic->addCallback(this);
    heuristic->setAlert(&parallelizer->alert);
}

RunningHeuristic::~RunningHeuristic() {
    heuristic_->removeCallback(this);
    heuristic_->setAlert(nullptr);
    heuristic_->setRunControlDue(Heuristic::kNeverIteration, Heuristic::kNeverTime);
    heuristic_->stop();
}

void RunningHeuristic::run() noexcept {
    if (pendingLoad_ == nullptr) {
        RunningTask::run();
        return;
    }
    LoadableSolution* solution = std::exchange(pendingLoad_, nullptr);
    guarded([&] {
        heuristic_->dag->loadSolution(*solution);
        heuristic_->updateBest();
    });
}

void RunningHeuristic::beforeRun() {
    // A stop or an error recorded before this turn began moved the alert
    // counter before the turn read it: the turn must see the flags here.
    const Parallelizer& p = *parallelizer_;
    if (p.errorRaised.load(std::memory_order_relaxed) || p.stopRequested.load(std::memory_order_relaxed) ||
        p.mustPause(*heuristic_, heuristic_->turnClock())) {
        heuristic_->stop();
    }
    heuristic_->setRunControlDue(parallelizer_->dueIteration(*heuristic_), parallelizer_->dueTime());
}

void RunningHeuristic::afterIteration() {
    const Parallelizer& p = *parallelizer_;
    if (p.errorRaised.load(std::memory_order_relaxed) || p.stopRequested.load(std::memory_order_relaxed) ||
        (p.phaseFinished.load(std::memory_order_acquire) &&
         heuristic_->nbIterations >= p.firstFinishIterations.load(std::memory_order_relaxed))) {
        heuristic_->stop();
        return;
    }
    if (p.mustPause(*heuristic_, heuristic_->turnClock())) {
        // The end of the search's time stops a move's solve under way; a
        // display, a tick or a synchronisation waits for it.
        if (p.searchEnded(heuristic_->turnClock())) heuristic_->stop();
        else heuristic_->pause();
        return;
    }
    heuristic_->setRunControlDue(p.dueIteration(*heuristic_), p.dueTime());
}

void RunningHeuristic::afterRun() {
    if (heuristic_->isDone()) parallelizer_->finishPhase(heuristic_->nbIterations);
}

RunningMipTask::RunningMipTask(MipTask* task, MipThreadEnv* env, Parallelizer* parallelizer)
    : RunningTask(task, parallelizer), mipTask_(task), env_(env) {
    task->addCallback(this);
}

RunningMipTask::~RunningMipTask() {
    mipTask_->removeCallback(this);
    mipTask_->stop();
}

void RunningMipTask::beforeRun() { afterIteration(); }

void RunningMipTask::afterIteration() {
    // Called at every event of the LP/MIP solver, presolve's per-row polls
    // included: relaxed loads of the flags, no lock. A flag raised meanwhile
    // is seen at the next event, and the run control stops the task itself
    // when it ends a phase.
    const Parallelizer& p = *parallelizer_;
    if (p.errorRaised.load(std::memory_order_relaxed) || p.stopRequested.load(std::memory_order_relaxed) ||
        p.phaseFinished.load(std::memory_order_relaxed)) {
        mipTask_->stop();
    }
}

void RunningMipTask::afterRun() {
    // A proof about the whole model ends every phase: no search can find a
    // solution of an infeasible model, nor an optimum of an unbounded one.
    if (mipTask_->provedInfeasible() || mipTask_->provedUnbounded()) {
        parallelizer_->finishRunAtMipProof();
    } else if (mipTask_->reachedBound() || mipTask_->unheldPointReachesBound()) {
        parallelizer_->finishPhaseAtMipBound();
    }
}

}  // namespace tarvek
