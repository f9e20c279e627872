#include "search/RunningTask.h"

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "nodes/Dag.h"
#include "search/Heuristic.h"
#include "search/IncrementalSolution.h"
#include "search/MipTask.h"
#include "search/Parallelizer.h"

namespace tarvek {

namespace {

int64_t firstObjectiveWord(const Solution& s) { return s.nbObjectiveValues() == 0 ? 0 : s.objectiveValues()[0]; }

}  // namespace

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
    heedPendingProof();
    heuristic_->setRunControlDue(parallelizer_->dueIteration(*heuristic_), parallelizer_->dueTime());
}

bool RunningHeuristic::heedPendingProof() {
    switch (parallelizer_->pendingProof.load(std::memory_order_acquire)) {
        case Parallelizer::PendingProof::None:
            return false;
        case Parallelizer::PendingProof::Unboundedness:
            if (!holdsUncheckedSolution()) return false;
            parallelizer_->requestProofCheck();
            break;
        case Parallelizer::PendingProof::Infeasibility:
        case Parallelizer::PendingProof::UnboundednessCheck:
            break;
    }
    heuristic_->pause();
    return true;
}

bool RunningHeuristic::holdsUncheckedSolution() const {
    const Solution& best = *heuristic_->bestSolution;
    if (best.violation().nbViolatedExpressions != 0) return false;
    return !bestChecked_ || checkedObjective_ != firstObjectiveWord(best);
}

void RunningHeuristic::markBestChecked() {
    bestChecked_ = true;
    checkedObjective_ = firstObjectiveWord(*heuristic_->bestSolution);
}

void RunningHeuristic::afterIteration() {
    const Parallelizer& p = *parallelizer_;
    if (p.errorRaised.load(std::memory_order_relaxed) || p.stopRequested.load(std::memory_order_relaxed) ||
        (p.phaseFinished.load(std::memory_order_acquire) &&
         heuristic_->nbIterations >= p.firstFinishIterations.load(std::memory_order_relaxed))) {
        heuristic_->stop();
        return;
    }
    if (heedPendingProof()) return;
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
    // What the threads hold decides when: a solution of theirs refutes a
    // proof of infeasibility, and is the answer to an unbounded model whose
    // own point the task could not make meet every row.
    if (mipTask_->provedInfeasible()) {
        parallelizer_->awaitVerdictOn(Parallelizer::PendingProof::Infeasibility);
    } else if (mipTask_->provedUnbounded() && mipTask_->isReadBackFeasible()) {
        parallelizer_->finishRunAtMipProof();
    } else if (mipTask_->provedUnbounded()) {
        parallelizer_->awaitVerdictOn(Parallelizer::PendingProof::Unboundedness);
    } else if (mipTask_->reachedBound() || mipTask_->unheldPointReachesBound()) {
        parallelizer_->finishPhaseAtMipBound();
    }
}

}  // namespace tarvek
