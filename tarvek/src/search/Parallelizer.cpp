#include "search/Parallelizer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ObjectiveBound.h"
#include "kernel/SolutionLoader.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/IncrementalSolution.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"
#include "search/RootSolution.h"
#include "search/SearchClock.h"
#include "search/ThreadEnv.h"
#include "search/Transaction.h"

namespace tarvek {

Parallelizer::Parallelizer(BSolver* solver) : solver_(solver) {
    const auto threads = static_cast<uint32_t>(solver->param().nbThreads());
    heuristicPool_ = std::make_unique<ThreadPool<RunningHeuristic>>(threads);
    pauseConditions_.push_back(std::make_unique<SynchronizationCondition>(this, solver));
    pauseConditions_.push_back(std::make_unique<DisplayCondition>(this, solver));
    pauseConditions_.push_back(std::make_unique<TimeTickCondition>(this, solver));
    pauseConditions_.push_back(std::make_unique<IterationTickCondition>(this, solver));
    pauseConditions_.push_back(std::make_unique<BestSolutionCondition>(solver));
    for (auto& condition : pauseConditions_) condition->reset();
    runningHeuristics_.reserve(threads);
    for (uint32_t i = 0; i < threads; ++i) {
        ThreadEnv& env = solver->threadEnv(i);
        runningHeuristics_.push_back(std::make_unique<RunningHeuristic>(env.heuristic.get(), &env, this));
    }
}

Parallelizer::~Parallelizer() {
    setFlag(stopRequested, true);
    // The rounds always end idle; waiting again costs nothing and keeps the
    // running tasks alive until no worker can touch them.
    heuristicPool_->waitIdle();
    stopMipTask();
    pauseConditions_.clear();
    runningHeuristics_.clear();
    runningMipTask_.reset();
    mipPool_.reset();
    heuristicPool_.reset();
}

void Parallelizer::setFlag(std::atomic<bool>& flag, bool value) {
    std::unique_lock lock(mutex);
    flag.store(value, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::finishPhase(uint64_t iterations) {
    std::unique_lock lock(mutex);
    if (phaseFinished.load(std::memory_order_relaxed)) return;
    firstFinishIterations.store(iterations, std::memory_order_relaxed);
    phaseFinished.store(true, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::finishPhaseAtMipBound() {
    std::unique_lock lock(mutex);
    mipBoundReached_.store(true, std::memory_order_release);
    if (phaseFinished.load(std::memory_order_relaxed)) return;
    firstFinishIterations.store(0, std::memory_order_relaxed);
    phaseFinished.store(true, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::requestStop() { setFlag(stopRequested, true); }

void Parallelizer::finishRunAtMipProof() {
    std::unique_lock lock(mutex);
    stopRequested.store(true, std::memory_order_release);
    phaseFinished.store(true, std::memory_order_release);
    pendingProof.store(PendingProof::None, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::awaitVerdictOn(PendingProof proof) {
    std::unique_lock lock(mutex);
    pendingProof.store(proof, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::requestProofCheck() {
    std::unique_lock lock(mutex);
    if (pendingProof.load(std::memory_order_relaxed) != PendingProof::Unboundedness) return;
    pendingProof.store(PendingProof::UnboundednessCheck, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::settlePendingProof() {
    const PendingProof proof = pendingProof.load(std::memory_order_acquire);
    if (proof == PendingProof::None) return;
    if (proof == PendingProof::Infeasibility) {
        bool held = false;
        for (const auto& running : runningHeuristics_) {
            held = held || running->heuristic().bestSolution->violation().nbViolatedExpressions == 0;
        }
        if (!held) {
            finishRunAtMipProof();
            return;
        }
        // Refuted: the search goes on as if nothing had been proved.
        std::unique_lock lock(mutex);
        pendingProof.store(PendingProof::None, std::memory_order_release);
        return;
    }
    for (const auto& running : runningHeuristics_) {
        if (!running->holdsUncheckedSolution()) continue;
        if (passesAnswerCheck(*running->heuristic().bestSolution)) {
            finishRunAtMipProof();
            return;
        }
        running->markBestChecked();
    }
    std::unique_lock lock(mutex);
    pendingProof.store(PendingProof::Unboundedness, std::memory_order_release);
}

bool Parallelizer::passesAnswerCheck(const IncrementalSolution& solution) {
    BSolution trial(solver_, &solver_->model());
    trial.reset();
    solver_->model().transformedModel()->extractSolution(solution, trial, true);
    try {
        trial.computeStatus();
    } catch (const std::exception&) {
        // A point whose values cannot all be computed (a native function
        // failing there) is no answer.
        return false;
    }
    return trial.status() == QZ_STATUS_FEASIBLE || trial.status() == QZ_STATUS_OPTIMAL;
}

void Parallelizer::recordError(const KernelError& error) { storeError(error, true); }

// An interrupt is the caller's own request: its last reason is the one reported.
void Parallelizer::interrupt(const std::string& reason) { storeError(KernelError(QZ_ERROR_CALLBACK, reason), false); }

void Parallelizer::storeError(const KernelError& error, bool keepCause) {
    std::unique_lock lock(mutex);
    // The first error is the cause; what other threads meet after it (an
    // internal error among them) would hide it. Only a caller's error
    // replaces an internal one, which may be its consequence.
    if (keepCause && errorRaised.load(std::memory_order_relaxed) &&
        (storedError_.code() != QZ_ERROR_INTERNAL || error.code() == QZ_ERROR_INTERNAL)) {
        return;
    }
    storedError_ = error;
    errorRaised.store(true, std::memory_order_release);
    alert.fetch_add(1, std::memory_order_release);
}

void Parallelizer::throwStoredError() {
    std::shared_lock lock(mutex);
    throw KernelError(storedError_);
}

bool Parallelizer::mustPause(const Heuristic& thread, int64_t now) const {
    if (now >= searchEnd()) return true;
    for (const auto& condition : pauseConditions_) {
        if (condition->mustPause(thread, now)) return true;
    }
    return false;
}

uint64_t Parallelizer::dueIteration(const Heuristic&) const {
    uint64_t due = Heuristic::kNeverIteration;
    for (const auto& condition : pauseConditions_) due = std::min(due, condition->dueIteration());
    if (phaseFinished.load(std::memory_order_acquire)) {
        due = std::min(due, firstFinishIterations.load(std::memory_order_relaxed));
    }
    return due;
}

int64_t Parallelizer::dueTime() const {
    // A proof of unboundedness waits on a solution of a thread: the turns
    // look at their best at every check of the clock.
    const PendingProof proof = pendingProof.load(std::memory_order_acquire);
    if (proof == PendingProof::Unboundedness || proof == PendingProof::UnboundednessCheck) return INT64_MIN;
    int64_t due = searchEnd();
    for (const auto& condition : pauseConditions_) due = std::min(due, condition->dueTime());
    return due;
}

void Parallelizer::run() {
    {
        // A stop requested before the run (while the solve driver prepared
        // the threads) is kept: the run then starts no phase.
        std::unique_lock lock(mutex);
        errorRaised.store(false);
        phaseFinished.store(false);
        pendingProof.store(PendingProof::None);
        mipBoundReached_.store(false);
    }
    createRunningMipTask();
    // However the run is left, the LP/MIP task is stopped and awaited.
    struct MipTaskStop {
        Parallelizer& p;
        ~MipTaskStop() { p.stopMipTask(); }
    } mipTaskStop{*this};
    for (auto& running : runningHeuristics_) {
        Heuristic& h = running->heuristic();
        h.bestIteration = h.nbIterations;
        h.bestTime = h.elapsed();
        h.dag->transaction().commit();
        h.onBestSolutionChanged();
    }
    if (runningMipTask_) mipPool_->push(runningMipTask_.get());
    const auto phaseCount = static_cast<int32_t>(solver_->phases().size());
    phaseIndex = 0;
    while (phaseIndex < phaseCount) {
        if (stopRequested.load(std::memory_order_acquire)) break;
        if (errorRaised.load(std::memory_order_acquire)) throwStoredError();
        runPhase(static_cast<uint32_t>(phaseIndex));
        ++phaseIndex;
    }
    setFlag(phaseFinished, true);
    stopMipTask();
    if (errorRaised.load(std::memory_order_acquire)) throwStoredError();
    finish();
}

void Parallelizer::createRunningMipTask() {
    runningMipTask_.reset();
    MipThreadEnv* env = solver_->mipThreadEnv();
    if (!solver_->param().getBoolAdvancedParam("global") || env == nullptr) return;
    if (!mipPool_) mipPool_ = std::make_unique<ThreadPool<RunningMipTask>>(1);
    runningMipTask_ = std::make_unique<RunningMipTask>(env->task.get(), env, this);
}

void Parallelizer::stopMipTask() noexcept {
    if (!runningMipTask_) return;
    // The flag makes a task that has not begun its run stop at its start.
    setFlag(phaseFinished, true);
    runningMipTask_->task().stop();
    mipPool_->waitIdle();
}

void Parallelizer::spreadMipBound() {
    if (!runningMipTask_) return;
    const double x = runningMipTask_->task().bound();
    for (auto& running : runningHeuristics_) running->heuristic().setObjectiveBound(x);
    solver_->model().transformedModel()->updateObjectiveBound(x);
}

void Parallelizer::runPhase(uint32_t k) {
    if (!solver_->phase(k).enabled) return;
    initPhase(k);
    {
        std::unique_lock lock(mutex);
        phaseFinished.store(mipBoundReached_.load());
        firstFinishIterations.store(0);
    }
    callCallbacks(QZ_CALLBACK_PHASE_STARTED);
    while (!isPhaseOver() && !stopRequested.load(std::memory_order_acquire) && searchNow() < searchEnd()) {
        runRound();
        if (errorRaised.load(std::memory_order_acquire)) throwStoredError();
        settlePendingProof();
        fireDueConditions();
    }
    spreadSolution(*bestHeuristic().bestSolution);
    callCallbacks(QZ_CALLBACK_PHASE_ENDED);
}

void Parallelizer::initPhase(uint32_t k) {
    // What earlier phases left unused (a disabled phase all of its limit) is
    // added to this phase's budgets. A disabled phase without a limit passes
    // nothing on: it must not lift the limits of the phases that run.
    int64_t time = 0;
    bool timeLimited = true;
    __int128 iterations = 0;
    bool iterationLimited = true;
    for (uint32_t j = 0; j <= k; ++j) {
        const BPhase& p = solver_->phase(j);
        const bool skipped = !p.enabled;
        if (timeLimited && !(skipped && p.timeLimit == BPhase::kNoTimeLimit)) {
            if (p.timeLimit == BPhase::kNoTimeLimit) {
                timeLimited = false;
            } else {
                time += int64_t{p.timeLimit} - p.runningTime;
            }
        }
        if (iterationLimited && !(skipped && p.iterationLimit == BPhase::kNoIterationLimit)) {
            if (p.iterationLimit == BPhase::kNoIterationLimit) {
                iterationLimited = false;
            } else {
                iterations += static_cast<__int128>(p.iterationLimit) - p.nbIterations;
            }
        }
    }
    const int64_t timeBudget = timeLimited ? std::max<int64_t>(time, 0) * 1000 : Heuristic::kNoTimeLimit;
    uint64_t iterationBudget = Heuristic::kNoIterationLimit;
    if (iterationLimited) {
        iterations = std::clamp<__int128>(iterations, 0, static_cast<__int128>(Heuristic::kNoIterationLimit));
        iterationBudget = static_cast<uint64_t>(iterations);
    }

    const BPhase& phase = solver_->phase(k);
    phaseDeadline_ = timeLimited ? searchNow() + timeBudget : Heuristic::kNeverTime;
    phaseBudget_ = timeBudget;
    uint32_t x = static_cast<uint32_t>(solver_->param().seed());
    for (auto& running : runningHeuristics_) {
        Heuristic& h = running->heuristic();
        x = x * 1664525u + 1013904223u;
        *h.seed = static_cast<uint32_t>((uint64_t{x} * 2147483647u) >> 32);
        const int64_t now = searchNow();
        h.nbIterations = 0;
        h.startTime = now;
        h.bestTime = now;
        h.bestIteration = 0;
        h.prepare();
        h.objectiveIndex = static_cast<uint32_t>(phase.optimizedObjective);
        // Every reader of the phase's objective indexes the search's own list.
        if (h.objectiveIndex >= h.dag->graph().objectives.size()) {
            throw kernelError(QZ_ERROR_INTERNAL, "Objective with index ", phase.optimizedObjective,
                              " of phase ", k, " is not searched.");
        }
        if (h.hasViolatedConstraints()) {
            h.setOptimizedLevel(0);
        } else {
            h.setOptimizedLevel(std::min(h.objectiveIndex + 1, h.lastLevel()));
            h.dag->propagation().setCutOff(true);
        }
        h.timeLimit = timeBudget;
        h.iterationLimit = iterationBudget;
    }
}

bool Parallelizer::isPhaseOver() const {
    const bool finished = phaseFinished.load(std::memory_order_acquire);
    const uint64_t firstFinish = firstFinishIterations.load(std::memory_order_relaxed);
    for (const auto& running : runningHeuristics_) {
        const Heuristic& h = running->heuristic();
        if (h.nbIterations < h.iterationLimit && h.elapsed() < h.timeLimit && !h.allObjectiveBoundsReached() &&
            h.hasDrawableMove() && (!finished || h.nbIterations < firstFinish)) {
            return false;
        }
    }
    return true;
}

void Parallelizer::runRound() {
    for (auto& running : runningHeuristics_) heuristicPool_->push(running.get());
    heuristicPool_->waitIdle();
}

void Parallelizer::fireDueConditions() {
    for (auto& condition : pauseConditions_) {
        if (condition->isDue()) condition->fire();
    }
}

ThreadEnv& Parallelizer::bestThreadEnv() const {
    uint32_t b = 0;
    const Heuristic* best = &runningHeuristics_[0]->heuristic();
    const uint32_t n = best->objectiveIndex + 1;
    for (uint32_t i = 1; i < runningHeuristics_.size(); ++i) {
        const Heuristic& h = runningHeuristics_[i]->heuristic();
        const int32_t c = h.bestSolution->compare(*best->bestSolution, n);
        bool better = c >= 1;
        if (c == 0) {
            // The ranking holds equal two values below 1 within 1e-6 of each
            // other, of which only one may lie within the tolerance of the
            // bound (0.2500008 and 0.2500017 against 0.25): the one at its
            // bounds is the better answer, OPTIMAL where the other is not.
            const bool atBounds = h.bestReachesObjectiveBounds();
            better = atBounds != best->bestReachesObjectiveBounds() ? atBounds : h.bestIteration < best->bestIteration;
        }
        if (better) {
            b = i;
            best = &h;
        }
    }
    return runningHeuristics_[b]->env();
}

Heuristic& Parallelizer::bestHeuristic() const { return *bestThreadEnv().heuristic; }

void Parallelizer::copyIntoRoot(Solution& solution) {
    SolutionLoader& loader = solver_->solutionLoader();
    RootSolution& root = solver_->rootSolution();
    loader.collectDifferences(solution, root);
    loader.copyValues(solution, root);
    loader.clear();
}

void Parallelizer::loadOnWorkers(LoadableSolution& solution, const std::vector<RunningHeuristic*>& threads) {
    for (RunningHeuristic* running : threads) {
        running->loadNext(&solution);
        heuristicPool_->push(running);
    }
    heuristicPool_->waitIdle();
    if (errorRaised.load(std::memory_order_acquire)) throwStoredError();
}

void Parallelizer::synchronizeSolutions() {
    // A synchronisation that would not end before the rounds of the phase
    // end is left out: the end of the phase spreads the best solution anyway.
    const int64_t start = searchNow();
    if (start + lastSpreadMillis_ >= searchEnd()) return;
    Heuristic& best = bestHeuristic();
    IncrementalSolution& s = *best.bestSolution;
    const uint32_t n = best.objectiveIndex + 1;
    loading_.clear();
    for (auto& running : runningHeuristics_) {
        if (running->heuristic().bestSolution->compare(s, n) < 0) loading_.push_back(running.get());
    }
    loadOnWorkers(s, loading_);
    copyIntoRoot(s);
    if (!loading_.empty()) noteSpread(searchNow() - start);
}

void Parallelizer::spreadSolution(Solution& solution) {
    const int64_t start = searchNow();
    auto& loadable = static_cast<LoadableSolution&>(solution);
    // The thread that owns the solution loads it last, alone: its updateBest
    // may write the solution that the others read.
    RunningHeuristic* owner = nullptr;
    loading_.clear();
    for (auto& running : runningHeuristics_) {
        if (running->heuristic().bestSolution == &solution) owner = running.get();
        else loading_.push_back(running.get());
    }
    loadOnWorkers(loadable, loading_);
    if (owner != nullptr) {
        Heuristic& h = owner->heuristic();
        h.dag->loadSolution(loadable);
        h.updateBest();
    }
    copyIntoRoot(solution);
    noteSpread(searchNow() - start);
}

void Parallelizer::callCallbacks(QzCallbackType type) {
    if (phaseIndex >= 0 && static_cast<size_t>(phaseIndex) < solver_->phases().size()) {
        solver_->phase(static_cast<size_t>(phaseIndex)).refreshStatistics();
    }
    solver_->model().transformedModel()->extractSolution(bestHeuristic(), solver_->solution());
    // Counted again after every call: a callback may register or remove others.
    for (size_t i = 0; i < solver_->callbackCount(); ++i) {
        if (solver_->callbackType(i) == type) solver_->callbackFunction(i)(solver_, type, solver_->callbackUserData(i));
    }
}

void Parallelizer::refreshStatistics(BPhase& phase) const {
    std::vector<PhaseThreadCounters> counters;
    counters.reserve(runningHeuristics_.size());
    for (const auto& running : runningHeuristics_) {
        const Heuristic& h = running->heuristic();
        PhaseThreadCounters c;
        c.iterations = static_cast<int64_t>(h.nbIterations);
        for (const auto& move : h.movePool->moves()) {
            c.acceptedMoves += static_cast<int64_t>(move->nbAccepted);
            c.improvingMoves += static_cast<int64_t>(move->nbImprovements);
            c.infeasibleMoves += static_cast<int64_t>(move->nbInfeasibles);
        }
        c.elapsedMillis = static_cast<int32_t>(std::min<int64_t>(h.elapsed(), INT32_MAX));
        counters.push_back(c);
    }
    phase.storeStatistics(counters, static_cast<int64_t>(bestHeuristic().nbIterations));
}

namespace {

// How far past the proven bound, relative to it, a search solution must lie
// to refute it. The search meets each row within its tolerance, which buys
// an objective a little past the exact relaxation's bound (2e-6 past it
// with a row's 1e-6 coefficient on a column at 500); a wrong proof cuts off
// the optimum by a whole step of the model's data.
constexpr double kRefutationMargin = 1e-4;
// How far past the exact optimum at its integers, relative to it, a search
// solution that reaches the search's bound must lie to give way to that
// exact point. Giving way costs nothing but the tolerance's gain, so the
// margin is that of an optimum the solve may claim: a point 2e-5 past the
// exact optimum (a row of terms near 6e6 missed by 1.7) ended OPTIMAL
// within the refutation's margin.
constexpr double kGiveWayMargin = 1e-5;

double firstObjective(const Solution& s) {
    const DagFixedFields& graph = s.graph();
    const int64_t v = s.objectiveValues()[0];
    return (graph.valueType[graph.objectives[0]] & 0x7F) == valueDouble ? wordToDouble(v) : static_cast<double>(v);
}

// Whether objective value a lies past b, in the objective's sense, by more
// than margin relative to b.
bool liesPast(const Solution& s, double a, double b, double margin) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    const double past = s.graph().directions[0] == 1 ? a - b : b - a;
    return past > margin * std::max(1.0, std::fabs(b));
}

// Whether the feasible search solution found lies past the bound that the
// read-back of the MIP task attains, by more than the margin, and either
// meets every row exactly or the relaxation's exact optimum with found's
// integers lies past the bound too. The search meets a row within its
// tolerance relative to the row's operands: a row whose terms nearly cancel
// with its side (9.6 x - 579000 b >= -578989, where b = 1 leaves 9.6 x >=
// 11) is then missed by 1.2, a tenth of its own room, and a huge cost on the
// column it frees buys an objective well past the optimum (0.4% on such a
// model). That solution refutes nothing; the exact solve tells the two
// apart. A solution that needs no tolerance refutes the bound by itself,
// also where the relaxation the proof came from is the fault.
bool refutesBound(const LoadableSolution& found, MipTask& task, bool exact) {
    const Solution& readBack = *task.bestSolution;
    if (found.violation().nbViolatedExpressions != 0 || found.nbObjectiveValues() == 0 ||
        readBack.nbObjectiveValues() == 0)
        return false;
    const double b = firstObjective(readBack);
    if (!liesPast(found, firstObjective(found), b, kRefutationMargin)) return false;
    return exact || liesPast(found, task.optimumAtIntegersOf(found), b, kRefutationMargin);
}

// Whether the feasible search solution found attains the search's bound on
// the objective h holds only through the tolerance of its rows: the
// relaxation's exact optimum with found's integers lies short of found by
// more than the margin. A row whose terms nearly cancel with its side
// (9.65 a - 579000 b + 8.24 x >= -578989.33, where a = b = 1 leaves
// 8.24 x >= 1.02) is met with x = 0, a miss of 1.02 within its tolerance of
// 1.2, and a cost of 5631 on x then buys the bound that the columns' own
// bounds give the objective, 0.4% past the optimum. Such a point proves
// nothing, and ended OPTIMAL when the search met that bound before the
// task's proof.
bool reachesBoundOnlyWithinTolerance(const LoadableSolution& found, const Heuristic& h, MipTask& task) {
    if (found.violation().nbViolatedExpressions != 0 || found.nbObjectiveValues() == 0 || h.objectiveBounds.empty())
        return false;
    const DagFixedFields& graph = found.graph();
    const bool isDouble = (graph.valueType[graph.objectives[0]] & 0x7F) == valueDouble;
    if (!reachesObjectiveBound(isDouble, graph.directions[0] == 1, static_cast<uint64_t>(found.objectiveValues()[0]),
                               static_cast<uint64_t>(h.objectiveBounds[0])))
        return false;
    return liesPast(found, firstObjective(found), task.optimumAtIntegersOf(found), kGiveWayMargin);
}

}  // namespace

bool Parallelizer::finishUnbounded() {
    MipTask& task = runningMipTask_->task();
    const auto objectives = static_cast<uint32_t>(task.bestSolution->graph().objectives.size());
    // The search's own ranking first, the check only for what would win: a
    // point at the edge of a row's tolerance, which the answer's check
    // finds infeasible, gives way to the next best.
    IncrementalSolution* chosen = nullptr;
    for (const auto& running : runningHeuristics_) {
        IncrementalSolution* s = running->heuristic().bestSolution;
        if (s->violation().nbViolatedExpressions != 0) continue;
        if (chosen != nullptr && s->compare(*chosen, objectives) < 1) continue;
        if (passesAnswerCheck(*s)) chosen = s;
    }
    IncrementalSolution& mip = *task.bestSolution;
    const bool taskPoint = task.isReadBackFeasible() && (chosen == nullptr || mip.compare(*chosen, objectives) >= 1);
    if (taskPoint) chosen = &mip;
    if (chosen == nullptr) return false;
    spreadSolution(*chosen);
    // A thread whose own best ranks above the answer keeps it: the answer
    // comes from the chosen solution itself.
    solver_->model().transformedModel()->extractSolution(*chosen, solver_->solution(), taskPoint);
    return true;
}

void Parallelizer::finish() {
    if (runningMipTask_ && runningMipTask_->task().provedUnbounded() && finishUnbounded()) return;
    Heuristic& h = bestHeuristic();
    Solution* best = h.bestSolution;
    bool mipOptimum = false;
    bool exactPoint = false;
    bool boundRefuted = false;
    if (runningMipTask_) {
        MipTask& task = runningMipTask_->task();
        Solution& mip = *task.bestSolution;
        const auto objectives = static_cast<uint32_t>(mip.graph().objectives.size());
        // Whatever the task proved, a search solution that meets every row
        // exactly owes nothing to the search's tolerance: strictly better
        // than the read-back it is the answer, and it never gives way to
        // the relaxation's optimum at its integers. The proof bounds nothing
        // it passes (a relaxation that held a comparison under a sum at its
        // current value proved 12 where 20 is the optimum). The search's Dag
        // is loaded with that solution to tell; the spread below loads every
        // Dag anyway.
        bool exact = false;
        if (best->violation().nbViolatedExpressions == 0) {
            h.dag->loadSolution(*h.bestSolution);
            exact = meetsEveryRowExactly(*h.dag);
        }
        const bool exactAhead = exact && best->compare(mip, objectives) >= 1;
        // A read-back that attains the proven bound is an optimum, whatever
        // the search's absolute tolerance makes of its rows with large
        // terms: it is kept, and the solution's own check gives its status,
        // unless a search solution well past it refutes the bound, which
        // then bounds nothing.
        const bool reached = task.reachedBound();
        boundRefuted = reached && refutesBound(*h.bestSolution, task, exact);
        mipOptimum = reached && !boundRefuted && !exactAhead;
        if (mipOptimum || mip.compare(*best, objectives) >= 1) {
            best = &mip;
        } else if (!exact && reachesBoundOnlyWithinTolerance(*h.bestSolution, h, task) &&
                   task.readBackPointAtIntegers()) {
            // A search solution that reaches the bound only through its
            // tolerance gives way to the exact optimum at its integers,
            // which the task solved to tell: a point that meets every row,
            // left to its own status.
            exactPoint = true;
            best = &mip;
        }
    }
    spreadSolution(*best);
    if (!boundRefuted) spreadMipBound();
    TransformedModel& model = *solver_->model().transformedModel();
    if (mipOptimum || exactPoint) model.extractSolution(*runningMipTask_->task().bestSolution, solver_->solution(), true);
    else model.extractSolution(bestHeuristic(), solver_->solution());
}

}  // namespace tarvek
