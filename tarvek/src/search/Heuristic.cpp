#include "search/Heuristic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "kernel/KernelError.h"
#include "kernel/Logger.h"
#include "kernel/Numeric.h"
#include "kernel/ObjectiveBound.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/HeuristicStrategy.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/SearchClock.h"
#include "search/StateComparison.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

const DagFixedFields& graphOf(Dag* dag) {
    if (dag->graph().objectives.empty()) {
        throw KernelError(QZ_ERROR_INTERNAL, "At least one objective is needed.");
    }
    return dag->graph();
}

}  // namespace

Heuristic::Heuristic(Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution)
    : Task(dag, seed, bestSolution), movePool(std::make_unique<MovePool>()) {
    const DagFixedFields& g = graphOf(dag);
    objectiveIndex = static_cast<uint32_t>(g.objectives.size()) - 1;
    prepare();
    objectiveBounds.resize(g.objectives.size());
    for (size_t k = 0; k < g.objectives.size(); ++k) {
        const bool maximise = g.directions[k] == 1;
        if (dag->type(g.objectives[k]) == valueDouble) {
            const double inf = std::numeric_limits<double>::infinity();
            objectiveBounds[k] = doubleToWord(maximise ? inf : -inf);
        } else {
            objectiveBounds[k] = maximise ? kIntPlusInfinity : kIntMinusInfinity;
        }
    }
}

Heuristic::~Heuristic() = default;

void Heuristic::registerStrategy(HeuristicStrategy* strategy) {
    strategies.push_back(strategy);
    strategy->reset();
}

void Heuristic::prepare() {
    stopRequested = false;
    pauseOnly_ = false;
    movePool->resetStatistics();
    ordinaryAttempts_ = 0;
    // The idle share of the costly moves: equal parts per kind, and per move
    // within a kind.
    std::map<uint32_t, uint32_t> kinds;
    for (const auto& move : movePool->moves())
        if (move->costly) ++kinds[move->costGroup];
    for (const auto& move : movePool->moves())
        if (move->costly) move->budget.reset(1.0 / static_cast<double>(kinds.size() * kinds[move->costGroup]));
    for (HeuristicStrategy* s : strategies) s->reset();
}

uint32_t Heuristic::optimizedLevel() const { return dag->propagation().levelLimit(); }

uint32_t Heuristic::lastLevel() const { return dag->graph().lastPriority; }

bool Heuristic::hasViolatedConstraints() const {
    const IndexedSet& partition = dag->propagation().violatedPartition();
    return partition.classCount() > Propagation::kViolatedOther &&
           partition.classEnd(Propagation::kViolatedOther) != 0;
}

void Heuristic::run() {
    stopRequested = false;
    pauseOnly_ = false;
    turnClock_ = searchNow();
    lastCheck_ = turnClock_;
    // Read before the run control looks at its flags, so that a flag set
    // after that look still wakes the turn.
    seenAlert_ = alert_->load(std::memory_order_acquire);
    for (TaskCallback* c : callbacks) c->beforeRun();
    // The turn is one batch of native-function evaluations (ExternalBuffer):
    // whatever a host kept across them is given back however the turn ends.
    struct Batch {
        ExternalBuffer& buffer;
        explicit Batch(ExternalBuffer& b) : buffer(b) { buffer.beginBatch(); }
        ~Batch() { buffer.endBatch(); }
    } batch(dag->externalBuffer());
    walkChanged_ = true;
    if (!stopRequested && !budgetSpent(turnClock_)) {
        checkAt_ = std::min(dueIteration(), nbIterations + stride_);
        for (;;) {
            if (walkChanged_) {
                walkChanged_ = false;
                if (allObjectiveBoundsReached()) {
                    // The walk may have got there by decreases too small to
                    // count as improvements: it becomes the best solution.
                    updateBest();
                    break;
                }
            }
            if (!hasDrawableMove()) break;
            iterate();
            ++nbIterations;
            if ((nbIterations >= checkAt_ || alert_->load(std::memory_order_relaxed) != seenAlert_) && !checkpoint()) {
                break;
            }
        }
    }
    for (TaskCallback* c : callbacks) c->afterRun();
    stopRequested = false;
    pauseOnly_ = false;
}

bool Heuristic::checkpoint() {
    dag->externalBuffer().checkpoint();
    const int64_t now = searchNow();
    turnClock_ = now;
    const uint32_t alert = alert_->load(std::memory_order_acquire);
    if (nbIterations >= dueIteration() || now >= dueTime() || alert != seenAlert_) {
        seenAlert_ = alert;
        if (budgetSpent(now)) return false;
        for (TaskCallback* c : callbacks) c->afterIteration();
        if (stopRequested) return false;
    }
    pace(now);
    return true;
}

bool Heuristic::interruptDue() {
    // After a pause, a stop or the budget's end may still come during the
    // solve: the checks go on.
    if (!stopRequested || pauseOnly_) {
        const int64_t now = searchNow();
        turnClock_ = now;
        if (budgetSpent(now)) {
            stop();
        } else if (now >= dueTime() || alert_->load(std::memory_order_acquire) != seenAlert_) {
            // The alert stays unseen, so that the turn's own check after
            // this iteration hears it too.
            for (TaskCallback* c : callbacks) c->afterIteration();
        }
    }
    // The next check comes right after the iteration.
    if (stopRequested) checkAt_ = nbIterations;
    return stopRequested && !pauseOnly_;
}

void Heuristic::pace(int64_t now) {
    stride_ = pacedStride(stride_, now - lastCheck_, kMaxStride);
    lastCheck_ = now;
    checkAt_ = std::min(dueIteration(), nbIterations + stride_);
}

MoveOutcome Heuristic::decide(Move& move) {
    MoveOutcome out = MoveOutcome::Rejected;
    for (HeuristicStrategy* s : strategies) {
        if (s->decide(out, move)) return out;
    }
    return MoveOutcome::Rejected;
}

MoveOutcome Heuristic::redecide(Move& move) {
    MoveOutcome out = MoveOutcome::Rejected;
    for (HeuristicStrategy* s : strategies) {
        if (s->redecide(out, move)) return out;
    }
    return MoveOutcome::Rejected;
}

void Heuristic::iterate() {
    for (HeuristicStrategy* s : strategies) s->refresh();
    const std::vector<Move*>& active = movePool->active();
    const auto n = static_cast<uint32_t>(active.size());
    if (n == 0) return;  // nothing to draw: the turn ends at the loop's next test
    Move* drawn = active[randomChoice(*seed, n)];
    // A costly move the budget does not admit now gives way to another
    // draw; when the draws keep meeting costly moves, the iteration passes
    // without an attempt (and counts as an ordinary one for the budget, so
    // that a pool of costly moves alone still runs).
    for (uint32_t redraw = 0; drawn->costly && !drawn->budget.admits(ordinaryAttempts_); ++redraw) {
        if (redraw == kCostlyRedraws) {
            ++ordinaryAttempts_;
            return;
        }
        drawn = active[randomChoice(*seed, n)];
    }
    Move& move = *drawn;
    if (move.costly) move.lastCost = 1.0;
    if (!move.perform()) {
        move.recordOutcome(MoveOutcome::Infeasible);
        recordCost(move, false);
        return;
    }
    Propagation& propagation = dag->propagation();
    if (move.allowsApproximateEvaluation()) propagation.setRecomputeOnDrift(false);
    MoveOutcome outcome = decide(move);
    propagation.setRecomputeOnDrift(true);
    const bool kept = outcome == MoveOutcome::Accepted || outcome == MoveOutcome::Improved;
    if (kept && propagation.driftDetected()) {
        propagation.restartFromDecisions(*dag);
        outcome = redecide(move);
    }
    if (outcome == MoveOutcome::Improved) {
        if (logger != nullptr && logger->verbosity() >= 1000) {
            trace(move.describeState() + " ---> " + dag->toString() + "\t(Improvement by " + move.name() + ")");
        }
        if (amplifierEnabled && move.amplifiable) {
            amplifier.clear();
            move.collectChanges(amplifier);
        }
    }
    move.recordOutcome(outcome);
    if (outcome == MoveOutcome::Accepted || outcome == MoveOutcome::Improved) walkChanged_ = true;
    for (HeuristicStrategy* s : strategies) s->notify(move, outcome);
    const uint64_t bests = bestChanges_;
    if (outcome == MoveOutcome::Accepted && bestFollowsWalk) updateBest();
    if (outcome == MoveOutcome::Improved) {
        updateBest();
        if (amplifierEnabled && !amplifier.changes().empty() && (move.amplifiable || !amplifiesOwnStepOnly) &&
            amplify()) {
            if (logger != nullptr && logger->verbosity() >= 1000) trace("Amplified up to  ---> " + dag->toString());
            updateBest();
        }
    }
    // What a costly move finds is judged by the best solution: improving a
    // walk that the annealing took away from the best, back to where the
    // search has been, finds nothing.
    recordCost(move, bestChanges_ != bests);
}

void Heuristic::recordCost(Move& move, bool improved) {
    if (!move.costly) {
        ++ordinaryAttempts_;
        return;
    }
    move.totalCost += move.lastCost;
    move.budget.charge(ordinaryAttempts_, move.lastCost, improved);
}

void Heuristic::updateBest() {
    const uint32_t n = bestSolution->violation().nbViolatedExpressions != 0 ? 0 : objectiveIndex + 1;
    Transaction& transaction = dag->transaction();
    const int32_t rank = transaction.compare(*bestSolution, n);
    if (rank > 0 || (rank == 0 && bestFollowsWalk && n > 0 && walkNotAboveBest(n))) {
        bestIteration = nbIterations;
        bestTime = elapsed();
        transaction.commit();
        // A tie the best takes from the walk is no new best: it earns an
        // expensive move no refund.
        if (rank > 0) ++bestChanges_;
        onBestSolutionChanged();
    }
    Propagation& propagation = dag->propagation();
    if (!hasViolatedConstraints() && (!propagation.cutOff() || optimizedLevel() == 0)) {
        setOptimizedLevel(std::min(objectiveIndex + 1, lastLevel()));
        propagation.setCutOff(true);
    }
}

void Heuristic::setOptimizedLevel(uint32_t level) {
    const bool verbose = logger != nullptr && logger->verbosity() >= 100;
    if (verbose) {
        trace("Change optimized priority to " + std::to_string(level) + " (dag is " +
              (hasViolatedConstraints() ? "infeasible" : "feasible") + ")");
        trace(" Current best best solution had " + std::to_string(bestSolution->nbObjectiveValues()) +
              " computed objectives.");
    }
    Propagation& propagation = dag->propagation();
    const uint32_t old = propagation.levelLimit();
    propagation.setLevelLimit(level);
    if (level != old)
        for (const auto& move : movePool->moves()) move->budget.renew();
    if (old < dag->graph().lastUsedPriority && level > old) {
        dag->initNodes(old + 1);
        Transaction& transaction = dag->transaction();
        transaction.recordObjectives();
        bestIteration = nbIterations;
        bestTime = elapsed();
        transaction.commit();
        ++bestChanges_;
        onBestSolutionChanged();
    }
    if (verbose) {
        trace(" Now best solution has " + std::to_string(bestSolution->nbObjectiveValues()) + " computed objectives.");
    }
}

namespace {

// Four units of the last bit that double values keep (37 fraction bits).
constexpr double kObjectiveNoise = 0x1p-35;

}  // namespace

bool Heuristic::walkNotAboveBest(uint32_t n) const {
    const DagFixedFields& g = dag->graph();
    const std::vector<int64_t>& best = bestSolution->objectiveValues();
    if (bestSolution->nbObjectiveValues() < n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t node = g.objectives[i];
        if (dag->type(node) != valueDouble) return false;
        const double walk = wordToDouble(dag->value(node));
        const double kept = wordToDouble(best[i]);
        // Within the rounding of the objective's values (a few units of the
        // last of the 37 bits they keep), a walk is no worse.
        const double noise = std::fabs(kept) * kObjectiveNoise;
        if (!(g.directions[i] == 1 ? walk >= kept - noise : walk <= kept + noise)) return false;
    }
    return true;
}

bool Heuristic::boundReached(uint32_t i, int64_t v) const {
    const DagFixedFields& g = dag->graph();
    // The bound already holds what the graph knows of the objective's node:
    // the solution's status compares with the same bound by the same rule.
    return reachesObjectiveBound(dag->type(g.objectives[i]) == valueDouble, g.directions[i] == 1,
                                 static_cast<uint64_t>(v), static_cast<uint64_t>(objectiveBounds[i]));
}

bool Heuristic::isObjectiveBoundReached(uint32_t i) const {
    if (i >= dag->graph().objectives.size()) return false;
    return boundReached(i, dag->value(dag->graph().objectives[i]));
}

bool Heuristic::allObjectiveBoundsReached() const {
    if (hasViolatedConstraints()) return false;
    for (uint32_t i = 0; i <= objectiveIndex; ++i) {
        if (!isObjectiveBoundReached(i)) return false;
    }
    return true;
}

bool Heuristic::bestReachesObjectiveBounds() const {
    const Solution& best = *bestSolution;
    if (best.violation().nbViolatedExpressions != 0 || best.nbObjectiveValues() <= objectiveIndex) return false;
    for (uint32_t i = 0; i <= objectiveIndex; ++i) {
        if (!boundReached(i, best.objectiveValues()[i])) return false;
    }
    return true;
}

bool Heuristic::isDone() const {
    return nbIterations >= iterationLimit || elapsed() >= timeLimit || allObjectiveBoundsReached() ||
           !hasDrawableMove();
}

void Heuristic::setObjectiveBound(double x) {
    const DagFixedFields& g = dag->graph();
    const uint32_t node = g.objectives[0];
    const bool minimise = g.directions[0] == 0;
    int64_t& cell = objectiveBounds[0];
    if (dag->type(node) == valueDouble) {
        if (std::isnan(x)) return;
        const double b = wordToDouble(cell);
        if (approxEqual(x, b, kTolerance)) return;
        if (minimise ? x > b : x < b) cell = doubleToWord(x);
        return;
    }
    const int64_t a = inwardIntegralBound(x, minimise);
    if (a == kIntUndefined) return;
    if (minimise ? a > cell : a < cell) cell = a;
}

// An amplified step that would carry a decision to an infinity, or past
// the range of its numbers, goes no further: no solution holds such a value,
// and the step stops at the last finite point that improved (false). On a
// side without bound it stops at the search horizon, where the doubled
// step no longer improves.
bool Heuristic::applyAmplification(double f) {
    const DagFixedFields& g = dag->graph();
    Propagation& propagation = dag->propagation();
    if (amplifierWork != nullptr) *amplifierWork += amplifier.changes().size();
    for (const ImprovementRecord::Change& change : amplifier.changes()) {
        const uint32_t node = decisionNode(g, change.position);
        if (propagation.isScheduled(node)) continue;
        if (dag->type(node) == valueDouble) {
            const double delta = wordToDouble(change.newValue) - wordToDouble(change.oldValue);
            double x = wordToDouble(dag->value(node)) + f * delta;
            x = std::clamp(x, g.doubleLowerBound(node), g.doubleUpperBound(node));
            if (!std::isfinite(x)) return false;
            propagation.setDoubleValue(*dag, node, g.withinSearchHorizon(node, x, wordToDouble(dag->value(node))));
        } else if (dag->type(node) == valueInteger) {
            const double delta = static_cast<double>(change.newValue) - static_cast<double>(change.oldValue);
            const int64_t committed = dag->value(node);
            int64_t v = floorToInt64(static_cast<double>(committed) + f * delta + 0.5);
            v = std::clamp(v, g.lowerBound[node], g.upperBound[node]);
            if (v == kIntMinusInfinity || v == kIntPlusInfinity || v == kIntUndefined) return false;
            v = g.withinSearchHorizon(node, v, committed);
            if (v != committed) propagation.setIntValue(*dag, node, v);
        }
    }
    return true;
}

bool Heuristic::amplificationImproves() {
    dag->ruleEngine().propagate();
    if (!dag->propagate(0)) return false;
    const int state = compareViolationRecords(dag->tentativeViolations(), dag->committedViolations());
    if (state != 0) return state < 0;
    if (hasViolatedConstraints() || optimizedLevel() == 0) return false;
    const uint32_t last = lastLevel();
    for (uint32_t i = 0; i <= objectiveIndex; ++i) {
        dag->ruleEngine().propagate();
        dag->propagate(static_cast<int32_t>(std::min(i + 1, last)));
        const int64_t committed = dag->value(dag->graph().objectives[i]);
        if (isObjectiveBetter(*dag, i, committed)) return true;
        if (isObjectiveWorse(*dag, i, committed)) return false;
    }
    return false;
}

bool Heuristic::amplify() {
    double c = 1.0;
    double lo = 0.0;
    double hi = 2.0;
    uint32_t trials = 0;
    auto attempt = [&](double f) {
        ++trials;
        if (applyAmplification(f) && amplificationImproves()) {
            dag->ruleEngine().nextChange = 0;
            dag->commit();
            return true;
        }
        dag->rollback();
        return false;
    };
    for (;;) {
        if (trials >= amplifierTrials) return c != 1.0;
        if (!attempt(hi - c)) break;
        lo = c;
        c = hi;
        hi = 2 * hi;
        if (std::isinf(c)) return c != 1.0;
    }
    while (!approxEqual(hi, lo, 1e-4) && trials < amplifierTrials) {
        const double up = (hi + c) / 2;
        const double down = (lo + c) / 2;
        if (attempt(up - c)) {
            lo = c;
            c = up;
        } else if (attempt(down - c)) {
            hi = c;
            c = down;
        } else {
            lo = down;
            hi = up;
        }
    }
    return c != 1.0;
}

void Heuristic::trace(const std::string& line) const {
    if (logger != nullptr) logger->write(line + "\n");
}

void Heuristic::printStatistics(std::ostream& out) const {
    movePool->printStatistics(out);
    dag->ruleEngine().printStatistics(out);
    for (const HeuristicStrategy* s : strategies) s->print(out);
}

std::string Heuristic::statisticsText() const {
    std::ostringstream out;
    printStatistics(out);
    return out.str();
}

}  // namespace tarvek
