#include "search/RunningTask.h"

#include <exception>
#include <mutex>
#include <shared_mutex>

#include "search/Heuristic.h"
#include "search/Parallelizer.h"

namespace tarvek {

void RunningTask::run() noexcept {
    try {
        task_->run();
    } catch (const KernelError& e) {
        parallelizer_->recordError(e);
    } catch (const std::exception& e) {
        parallelizer_->recordError(KernelError(QZ_ERROR_INTERNAL, e.what()));
    } catch (...) {
        parallelizer_->recordError(KernelError(QZ_ERROR_INTERNAL, "Internal thread error"));
    }
}

RunningHeuristic::RunningHeuristic(Heuristic* heuristic, ThreadEnv* env, Parallelizer* parallelizer)
    : RunningTask(heuristic, parallelizer), heuristic_(heuristic), env_(env) {
    heuristic->addCallback(this);
}

RunningHeuristic::~RunningHeuristic() {
    heuristic_->removeCallback(this);
    heuristic_->stop();
}

void RunningHeuristic::beforeRun() {
    if (parallelizer_->mustPause(*heuristic_)) heuristic_->stop();
}

void RunningHeuristic::afterIteration() {
    const Parallelizer& p = *parallelizer_;
    if (p.errorRaised.load(std::memory_order_relaxed) || p.stopRequested.load(std::memory_order_relaxed) ||
        p.mustPause(*heuristic_) ||
        (p.phaseFinished.load(std::memory_order_acquire) &&
         heuristic_->nbIterations >= p.firstFinishIterations.load(std::memory_order_relaxed))) {
        heuristic_->stop();
    }
}

void RunningHeuristic::afterRun() {
    if (!heuristic_->isDone()) return;
    std::unique_lock lock(parallelizer_->mutex);
    if (!parallelizer_->phaseFinished.load(std::memory_order_relaxed)) {
        parallelizer_->firstFinishIterations.store(heuristic_->nbIterations, std::memory_order_relaxed);
        parallelizer_->phaseFinished.store(true, std::memory_order_release);
    }
}

}  // namespace tarvek
