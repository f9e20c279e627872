// The solve driver: preparation of the search threads, the search itself
// through the Parallelizer, and what a solve prints.
#include <iomanip>
#include <mutex>
#include <sstream>

#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/BStatistics.h"
#include "kernel/KernelError.h"
#include "kernel/Logger.h"
#include "kernel/TransformedModel.h"
#include "preprocess/BoundStore.h"
#include "preprocess/CpEngine.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"
#include "search/Parallelizer.h"
#include "search/ThreadEnv.h"

namespace tarvek {

namespace {

// The progress "<text> p% ..." of step i of n, overwriting the line on the
// console and on a line of its own in the log file.
void writeStepProgress(Logger& logger, const char* text, size_t i, size_t n) {
    const auto percent = static_cast<int>(static_cast<double>(i) * 100.0 / static_cast<double>(n));
    logger.writeProgress(std::string(text) + std::to_string(percent) + "% ...");
}

// Runs work; an error that a node of the search's graph raised (a rounding
// out of the integer range) names the model expression the node states: the
// node's index means nothing to the caller.
template <typename Work>
decltype(auto) namingNodes(BSolver& solver, const TransformedModel& kernel, Work&& work) {
    try {
        return work();
    } catch (const KernelError& e) {
        if (e.node() < 0 || static_cast<uint32_t>(e.node()) >= kernel.graph.nodeCount) throw;
        bool above = false;
        const int32_t expr = kernel.expressionOfNode(static_cast<uint32_t>(e.node()), above);
        if (expr < 0) throw;
        throw KernelError(e.code(), e.message() + " in " + (above ? "a part of " : "") +
                                        solver.expressionCulprit(static_cast<uint32_t>(expr)));
    }
}

}  // namespace

void BSolver::checkPhaseObjectives() const {
    if (phases_.empty()) return;
    const uint32_t count = model_->objectiveCount();
    for (const auto& phase : phases_) {
        if (!phase->enabled) continue;
        const int32_t i = phase->optimizedObjective;
        if (i < 0 || static_cast<uint32_t>(i) >= count) throw indexError("Objective", i, count);
    }
}

void BSolver::solve() {
    // From here to the return the solve is under way, with or without a
    // Parallelizer: the state reads RUNNING and a stop is kept.
    {
        std::unique_lock lock(runLock_);
        solving_ = true;
        stopPending_ = false;
        interruptPending_.reset();
    }
    struct Solving {
        BSolver& solver;
        ~Solving() {
            std::unique_lock lock(solver.runLock_);
            solver.solving_ = false;
        }
    } solving{*this};
    param_->checkAll();
    Logger& logger = param_->logger();
    const int32_t v = logger.verbosity();
    if (param_->getBoolAdvancedParam("iis")) {
        computeInconsistency();
        if (v >= 2) logger.write(inconsistency_->toString() + "\n");
        return;
    }
    checkPhaseObjectives();
    checkGlobalLpDumpFile();
    dumpModelIfAsked();
    for (auto& phase : phases_) phase->resetStatistics();
    if (phases_.empty()) {
        BPhase& phase = addPhase();
        phase.optimizedObjective = static_cast<int32_t>(model_->objectiveCount()) - 1;
    }
    TransformedModel& kernel = *model_->transformedModel();
    if (!kernel.emptiedExpressions.empty()) {
        if (v >= 1) {
            logger.write("\n");
            logger.write(toString());
            logger.write("Inconsistent model.\n");
        }
        return;
    }
    if (namingNodes(*this, kernel, [this] { return initThreads(); })) {
        if (v >= 1) {
            logger.write("\n");
            logger.write(toString());
            logger.write("\n");
            // Asked for a proof that the LP/MIP task cannot give: said before the search.
            if (mipThreadEnv_ && !mipThreadEnv_->note.empty()) logger.write(mipThreadEnv_->note + "\n");
        }
        if (v >= 10) logger.write(kernel.graph.statisticsText() + "\n");
        namingNodes(*this, kernel, [this] { runSearch(); });
        // An exact relaxation proven infeasible proves the model has no
        // solution, unless the search holds one: a point that meets every
        // constraint refutes the proof, and the solve keeps the point.
        if (mipThreadEnv_ && mipThreadEnv_->task && mipThreadEnv_->task->provedInfeasible()) {
            solution_->computeStatus();
            const QzSolutionStatus held = solution_->status();
            if (held == QZ_STATUS_FEASIBLE || held == QZ_STATUS_OPTIMAL) {
                if (v >= 1) logger.write("\nMIP task's proof of infeasibility refuted by a search solution.\n");
            } else {
                solution_->setInconsistent(true);
            }
        }
        // An unbounded model has no optimum to report: its status stays that
        // of the best solution found, and the log says why the run ended.
        if (mipThreadEnv_ && mipThreadEnv_->task && mipThreadEnv_->task->provedUnbounded() && v >= 1) {
            logger.write("\nUnbounded objective: the MIP task found a solution and an unbounded linear relaxation.\n");
        }
        keepHeldPoints();
        solution_->settleSearchResult();
    } else {
        // Stopped while the threads were prepared: no search, the solution
        // stays as it was; an interrupt ends the solve with its reason.
        std::shared_lock lock(runLock_);
        if (interruptPending_) throw KernelError(QZ_ERROR_CALLBACK, *interruptPending_);
    }
    if (v >= 1) logger.write(summaryText() + "\n");
    if (!param_->getBoolAdvancedParam("finalCheckEnabled")) return;
    if (v >= 1) logger.write("Checking solution...\n");
    solution_->finalCheck();
    if (v >= 1) logger.write("Checked.\n");
}

void BSolver::keepHeldPoints() {
    const std::unique_ptr<HeldPoint> start = std::move(startPoint_);
    if (solution_->isInconsistent()) return;
    if (start) start->keepIfBetter(*this, *model_, *solution_);
    MipTask* task = mipThreadEnv_ ? mipThreadEnv_->task.get() : nullptr;
    if (task == nullptr || task->unheldPoint().empty()) return;
    // The task's own walk, with the values of its columns where the walk
    // could not take them.
    BSolution base(this, model_.get());
    base.reset();
    TransformedModel& kernel = *model_->transformedModel();
    kernel.extractSolution(*task->bestSolution, base, true);
    HeldPoint incumbent;
    incumbent.capture(base, kernel, task->unheldPoint());
    incumbent.keepIfBetter(*this, *model_, *solution_);
}

void BSolver::computeInconsistency() {
    BoundStore store(*this);
    CpEngine engine(store);
    engine.computeInconsistencyCore(*inconsistency_);
}

void BSolver::runSearch() {
    auto parallelizer = std::make_unique<Parallelizer>(this);
    {
        std::unique_lock lock(runLock_);
        // An interrupt sent while the threads were prepared ends the solve
        // here, as it would have ended the search; after a stop no phase starts.
        if (interruptPending_) throw KernelError(QZ_ERROR_CALLBACK, *interruptPending_);
        running_.store(parallelizer.get(), std::memory_order_release);
        if (stopPending_) parallelizer->requestStop();
    }
    // Retired under the exclusive lock before it is deleted, also when the
    // run throws: qz_stop and qz_get_state from other threads then find no
    // Parallelizer rather than one being destroyed.
    struct Retire {
        BSolver& solver;
        ~Retire() {
            std::unique_lock lock(solver.runLock_);
            solver.running_.store(nullptr, std::memory_order_release);
        }
    } retire{*this};
    parallelizer->run();
}


bool BSolver::preparationCut() const {
    std::shared_lock lock(runLock_);
    return stopPending_ || interruptPending_.has_value();
}

bool BSolver::initThreads() {
    // On a large model each environment takes a noticeable time to build and
    // to load: a stop is looked for before each, so that it is honoured
    // within one of them.
    Logger& logger = param_->logger();
    const bool show = logger.verbosity() >= 1;
    const auto t = static_cast<size_t>(param_->nbThreads());
    while (threadEnvs_.size() > t) threadEnvs_.pop_back();
    if (show) logger.write("Initialize threads 0% ...");
    for (size_t i = threadEnvs_.size(); i < t; ++i) {
        if (preparationCut()) return false;
        if (show) writeStepProgress(logger, "Initialize threads ", i, t);
        try {
            threadEnvs_.push_back(std::make_unique<ThreadEnv>(*this));
        } catch (const PreparationCut&) {
            return false;
        }
    }
    const bool global = param_->getBoolAdvancedParam("global");
    if (global && preparationCut()) return false;
    if (global) {
        if (show) logger.writeProgress("Initialize threads 99% ...");
        mipThreadEnv_.reset();
        mipThreadEnv_ = std::make_unique<MipThreadEnv>(*this);
    }
    if (show) {
        logger.writeProgress("Initialize threads 100% ...");
        logger.write("\n");
    }
    TransformedModel& kernel = *model_->transformedModel();
    if (show) logger.write("Push initial solutions 0% ...");
    const size_t count = threadEnvs_.size();
    bool held = true;
    startPoint_.reset();
    for (size_t j = 0; j < count; ++j) {
        if (preparationCut()) return false;
        if (show) writeStepProgress(logger, "Push initial solution ", j, count);
        threadEnvs_[j]->applyObjectiveBounds();
        held = kernel.loadSolution(*solution_, *threadEnvs_[j]->heuristic) && held;
    }
    if (global) {
        if (show) writeStepProgress(logger, "Push initial solution ", 99, 100);
        held = kernel.loadSolution(*solution_, *mipThreadEnv_->task) && held;
    }
    if (!held) {
        startPoint_ = std::make_unique<HeldPoint>();
        startPoint_->capture(*solution_, *model_);
    }
    if (show) {
        logger.writeProgress("Push initial solutions 100% ...");
        logger.write("\n");
    }
    return true;
}

std::string BSolver::progressText(int32_t objective) {
    // The totals of all phases, summed as the statistics sum them (running
    // time in 32 bits), so that the line agrees with qz_stats_get_running_time.
    const int32_t seconds = statistics_->getRunningTime(BStatistics::kAllPhases);
    const int64_t iterations = statistics_->getNbIterations(BStatistics::kAllPhases);
    std::ostringstream text;
    text << "[" << std::setw(3) << seconds << " sec, " << std::setw(7) << iterations << " itr] : "
         << solution_->toString(objective, static_cast<uint32_t>(param_->getIntAdvancedParam("nbDisplayedObjs")));
    if (param_->logger().verbosity() >= 2) text << " || " << statistics_->getInfo(BStatistics::kAllPhases);
    return text.str();
}

std::string BSolver::summaryText() {
    const int32_t seconds = statistics_->getRunningTime(BStatistics::kAllPhases);
    const int64_t iterations = statistics_->getNbIterations(BStatistics::kAllPhases);
    const int64_t moves = statistics_->getNbMoves(BStatistics::kAllPhases);
    std::ostringstream text;
    text << "\n"
         << iterations << " iterations, " << moves << " moves performed in " << seconds << " seconds\n";
    solution_->computeStatus();
    const QzSolutionStatus status = solution_->status();
    switch (status) {
        case QZ_STATUS_INCONSISTENT:
            text << "Inconsistent model.";
            break;
        case QZ_STATUS_INFEASIBLE:
            text << "Infeasible solution: ";
            break;
        case QZ_STATUS_FEASIBLE:
            text << "Feasible solution: ";
            break;
        case QZ_STATUS_OPTIMAL:
            text << "Optimal solution: ";
            break;
    }
    text << solution_->toString(-1, static_cast<uint32_t>(param_->getIntAdvancedParam("nbDisplayedObjs")));
    const bool gap = (status == QZ_STATUS_FEASIBLE && param_->getBoolAdvancedParam("global")) ||
                     param_->getBoolAdvancedParam("printGap");
    if (gap) text << "\n" << model_->transformedModel()->boundText(*solution_);
    return text.str();
}

namespace {

// The per-thread statistics (verbosity 100) and the progress line (1).
void printThreadsAndProgress(BSolver& solver) {
    Logger& logger = solver.param().logger();
    if (logger.verbosity() >= 100) {
        for (size_t i = 0; i < solver.threadEnvCount(); ++i) {
            logger.write(solver.threadEnv(i).heuristic->statisticsText() + "\n");
        }
    }
    if (logger.verbosity() < 1) return;
    int32_t objective = -1;
    if (const Parallelizer* running = solver.runningParallelizer()) {
        const auto k = static_cast<size_t>(running->phaseIndex);
        if (k < solver.phases().size()) objective = solver.phases()[k]->optimizedObjective;
    }
    logger.write(solver.progressText(objective) + "\n");
}

}  // namespace

void printPhaseStart(BSolver* solver, QzCallbackType, void*) {
    Logger& logger = solver->param().logger();
    if (logger.verbosity() >= 1) {
        const Parallelizer* running = solver->runningParallelizer();
        logger.write("\nPhase " + std::to_string(running != nullptr ? running->phaseIndex : 0) + ":\n");
    }
    printThreadsAndProgress(*solver);
}

void printProgress(BSolver* solver, QzCallbackType, void*) { printThreadsAndProgress(*solver); }

}  // namespace tarvek
