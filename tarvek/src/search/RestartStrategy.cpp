/*
 * Detects when the local search has stopped progressing and then makes it climb, taking feasible
 * moves even when they worsen the state. One strategy watches the value of the objective being
 * optimized, the other the violation counter while constraints are violated. In both, notify sees
 * each move's outcome, measures how long ago the run last improved and switches the climb on; from
 * then on decide imposes the outcome of moves. Once enough moves have been accepted, notify ends
 * the climb and beginRun starts a new run from the state reached. The counts of restarts outlive a
 * run and are cleared only by reset.
 */
#include "search/RestartStrategy.h"

#include <iostream>
#include <ostream>
#include <sstream>

#include "kernel/Logger.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/Heuristic.h"

namespace tarvek {

namespace {

// Improved counts as accepted too, so both outcomes bring a climb nearer to its end.
constexpr bool isAccepted(MoveOutcome outcome) {
    return outcome == MoveOutcome::Accepted || outcome == MoveOutcome::Improved;
}

// False without a logger, so a caller that gets true may dereference heuristic->logger.
bool verboseAt(const Heuristic* heuristic, int32_t level) {
    return heuristic->logger != nullptr && heuristic->logger->verbosity() >= level;
}

// Whether a violation record is strictly better than another, in the order of
// the moves' infeasibility comparison.
bool isStateBetter(const ViolationCounter& a, const ViolationCounter& b) {
    // Yields 1 when x is the smaller, so a positive r means that a is less violated.
    auto cmp = [](auto x, auto y) { return x < y ? 1 : (y < x ? -1 : 0); };
    int32_t r = cmp(a.nbViolatedFamilies, b.nbViolatedFamilies);
    if (r == 0) r = cmp(a.nbViolatedEqualities, b.nbViolatedEqualities);
    // With equally many violated equalities, at least one, the amounts of equality violation
    // settle the answer alone. For 2 equalities on each side and eqIntViolation 5 against 7, r is
    // 1 and a is better, whatever the remaining fields hold.
    if (r == 0 && a.nbViolatedEqualities != 0) {
        r = cmp(a.eqIntViolation, b.eqIntViolation);
        if (r == 0) r = cmp(a.eqDoubleViolation, b.eqDoubleViolation);
        return r > 0;
    }
    if (r == 0) r = cmp(a.nbViolatedConstraints, b.nbViolatedConstraints);
    if (r == 0) r = cmp(a.nbViolatedExpressions, b.nbViolatedExpressions);
    if (r == 0 && a.nbViolatedExpressions != 0) {
        r = cmp(a.intViolation, b.intViolation);
        if (r == 0) r = cmp(a.doubleViolation, b.doubleViolation);
    }
    return r > 0;
}

void writeRestartLine(Heuristic* heuristic, uint64_t nbRestarts) {
    if (verboseAt(heuristic, 50)) heuristic->logger->write("Restarting #" + std::to_string(nbRestarts) + "\n");
}

}  // namespace

// ---- RestartStrategy ----

RestartStrategy::RestartStrategy(Heuristic* owner) : heuristic(owner) { beginRun(); }

// Needs heuristic->dag whenever the optimized level is not 0, also when called from the
// constructor. The baseline is the present objective value, not the best ever found: after a
// climb, improvement is measured from the worse point it reached.
void RestartStrategy::beginRun() {
    run = 0;
    lastImprovementInRun = 0;
    acceptedInRestart = 0;
    restarting = false;
    objectiveIndex = heuristic->objectiveIndex;
    levelZero = heuristic->optimizedLevel() == 0;
    // At level 0 runBest keeps its old value; notify returns before reading it there.
    if (!levelZero) runBest = heuristic->dag->value(heuristic->dag->graph().objectives[objectiveIndex]);
}

void RestartStrategy::reset() {
    nbRestartingIterations = 0;
    nbRestarts = 0;
    beginRun();
}

// runBest belongs to one objective, so a change of objective, or entering or leaving level 0, must
// begin a new run before values are compared again. This also ends a climb in progress.
void RestartStrategy::refresh() {
    if (heuristic->objectiveIndex != objectiveIndex || (heuristic->optimizedLevel() == 0) != levelZero) beginRun();
}

// Returns false, with out untouched, when no climb is on and the caller has to judge the move
// itself; true means that out holds the verdict.
bool RestartStrategy::decide(MoveOutcome& out, Move& move) {
    if (!restarting) return false;
    const uint32_t i = heuristic->objectiveIndex;
    // Objective i is evaluated at level i + 1, after the constraints of level 0: for i = 2 the
    // move is propagated up to level 3.
    if (!move.propagate(i + 1)) {
        out = MoveOutcome::Infeasible;
        return true;
    }
    out = move.isObjectiveBetter(i) ? MoveOutcome::Improved : MoveOutcome::Accepted;
    return true;
}

// Doubles that agree within the 1e-6 tolerance count as equal, so numerical noise doesn't pass for
// progress and postpone a restart.
bool RestartStrategy::isBetterThanRunBest(int64_t v) const {
    const Dag& dag = *heuristic->dag;
    const uint32_t i = heuristic->objectiveIndex;
    const uint32_t node = dag.graph().objectives[i];
    const bool minimise = dag.graph().directions[i] == 0;
    if (dag.type(node) == valueDouble) {
        const double x = wordToDouble(v);
        const double best = wordToDouble(runBest);
        if (approxEqual(x, best, 1e-6)) return false;
        return minimise ? x < best : x > best;
    }
    return minimise ? v < runBest : v > runBest;
}

void RestartStrategy::notify(Move&, MoveOutcome outcome) {
    // These iterations lengthen the run but neither improve it nor advance a climb, which stays on
    // until a later call.
    if (heuristic->hasViolatedConstraints() || heuristic->optimizedLevel() == 0) {
        ++run;
        return;
    }
    const Dag& dag = *heuristic->dag;
    const int64_t v = dag.value(dag.graph().objectives[heuristic->objectiveIndex]);
    if (restarting) {
        ++nbRestartingIterations;
        if (isAccepted(outcome)) ++acceptedInRestart;
        // Only accepted moves bring the end nearer. With restartSize 3, the outcomes Accepted,
        // Infeasible, Improved, Accepted end the climb at the fourth call and add 4 to
        // nbRestartingIterations.
        if (acceptedInRestart < restartSize) return;
        pathEnd = v;
        if (verboseAt(heuristic, 50)) std::cout << pathText() << std::endl;  // never to the log file
        beginRun();
        return;
    }
    if (isBetterThanRunBest(v)) {
        runBest = v;
        lastImprovementInRun = run;
        ++run;
        return;
    }
    // Restarts when the last improvement lies too early in the run: at iteration 300 of 1000 the
    // quotient is 30, so any ratio above 30 triggers. An improvement is recorded before run is
    // incremented, so the quotient stays below 100.
    if (run > minRunLength && lastImprovementInRun * 100 / run < ratio) {
        ++nbRestarts;
        restarting = true;
        writeRestartLine(heuristic, nbRestarts);
        pathStart = v;
        lastRunBestIteration = lastImprovementInRun;
        lastRunLength = run;
        // Kept because pathText may be called after the search has moved to another objective,
        // whose type could differ.
        pathObjective = heuristic->objectiveIndex;
    }
    ++run;
}

std::string RestartStrategy::pathText() const {
    std::ostringstream text;
    text << "last climbing path: ";
    const Dag& dag = *heuristic->dag;
    const uint32_t node = dag.graph().objectives[pathObjective];
    switch (dag.type(node)) {
        case valueDouble:
            text << wordToDouble(pathStart) << " --> " << wordToDouble(pathEnd);
            break;
        case valueBoolean:
        case valueInteger:
            text << pathStart << " --> " << pathEnd;
            break;
        default:
            text << "(unknown)";
            break;
    }
    return text.str();
}

void RestartStrategy::print(std::ostream& out) const {
    out << "Restarting ratio: " << ratio << ", min iterations between restarts: " << minRunLength
        << ", restarting size: " << restartSize << std::endl;
    out << "Nb iterations in run: " << run << ", last improvement in run: " << lastImprovementInRun << std::endl;
    if (nbRestarts == 0) {
        out << "0 restart" << std::endl;
        return;
    }
    out << nbRestarts << " restarts with " << nbRestartingIterations << " restarting iterations, "
        << "last run: " << lastRunLength << " iterations, while best was obtained at iteration #"
        << lastRunBestIteration << std::endl;
    out << pathText() << std::endl;
}

// ---- FeasRestartStrategy ----

FeasRestartStrategy::FeasRestartStrategy(Heuristic* owner) : heuristic(owner) { beginRun(); }

// Takes the committed violations as the new baseline, even if the climb left them worse than
// before.
void FeasRestartStrategy::beginRun() {
    run = 0;
    lastImprovementInRun = 0;
    acceptedInRestart = 0;
    restarting = false;
    runBest = heuristic->dag->committedViolations();
}

void FeasRestartStrategy::reset() {
    nbRestarts = 0;
    nbRestartingIterations = 0;
    beginRun();
}

// Begins a new run only while the heuristic has done no iteration; later calls leave the run as it
// is.
void FeasRestartStrategy::refresh() {
    if (heuristic->nbIterations == 0) beginRun();
}

bool FeasRestartStrategy::decide(MoveOutcome& out, Move& move) {
    if (!restarting) return false;
    // Level 0 is enough here, since violations are counted on nodes of that level only.
    if (!move.propagate(0)) {
        out = MoveOutcome::Infeasible;
        return true;
    }
    out = move.isBetter() ? MoveOutcome::Improved : MoveOutcome::Accepted;
    return true;
}

void FeasRestartStrategy::notify(Move&, MoveOutcome outcome) {
    // Feasible iterations are ignored altogether: unlike in RestartStrategy::notify, run doesn't
    // advance.
    if (!heuristic->hasViolatedConstraints()) return;
    const ViolationCounter m = heuristic->dag->committedViolations();
    if (restarting) {
        ++nbRestartingIterations;
        if (isAccepted(outcome)) ++acceptedInRestart;
        if (acceptedInRestart < restartSize) return;
        pathEnd = m;
        if (verboseAt(heuristic, 50)) std::cout << pathText() << std::endl;  // never to the log file
        beginRun();
        return;
    }
    if (isStateBetter(m, runBest)) {
        runBest = m;
        lastImprovementInRun = run;
        ++run;
        return;
    }
    if (run > minRunLength && lastImprovementInRun * 100 / run < ratio) {
        ++nbRestarts;
        restarting = true;
        writeRestartLine(heuristic, nbRestarts);
        pathStart = m;
        lastRunLength = run;
        lastRunBestIteration = lastImprovementInRun;
    }
    ++run;
}

std::string FeasRestartStrategy::pathText() const {
    return "last feasibility climbing path: " + pathStart.toString() + " --> " + pathEnd.toString();
}

void FeasRestartStrategy::print(std::ostream& out) const {
    out << "Feasibility Restarting ratio: " << ratio << ", min iterations between restarts: " << minRunLength
        << ", feasibility restarting size: " << restartSize << std::endl;
    out << "Nb iterations in feasibility run: " << run << ", last improvement in run: " << lastImprovementInRun
        << std::endl;
    // The last-run figures and the path start are written when a restart begins, so they are left
    // out while the count is 0, also after reset, which doesn't clear them.
    if (nbRestarts == 0) {
        out << "0 restart" << std::endl;
        return;
    }
    out << nbRestarts << " feasibility restarts with " << nbRestartingIterations << " restarting iterations, "
        << "last run: " << lastRunLength << " iterations, while best was obtained at iteration #"
        << lastRunBestIteration << std::endl;
    out << pathText() << std::endl;
}

}  // namespace tarvek
