/*
 * Accepts or rejects moves by comparing the tentative objective with the mean of its values at
 * recent improvements. notify() feeds a ring buffer and a running sum per objective, refresh()
 * switches the strategy off on a long plateau or too few improvements, and decide() draws against
 * a probability that falls with the distance from the latest recorded value.
 */
#include "search/AnnealingStrategy.h"

#include <cmath>
#include <ostream>

#include "kernel/Numeric.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/Heuristic.h"
#include "search/Random.h"

namespace tarvek {

AnnealingStrategy::AnnealingStrategy(Heuristic* owner) : heuristic(owner) {
    const size_t objectives = heuristic->dag->graph().objectives.size();
    windows.resize(objectives);
    sums.resize(objectives);
    setWindowSize(2);
}

// n must be at least 1, since slots are taken modulo n; a size of 1 turns the recording off and
// makes decide() reject.
void AnnealingStrategy::setWindowSize(uint32_t n) {
    windowSize = n;
    for (std::vector<double>& window : windows) window.resize(n, 0.0);
    clear();
}

void AnnealingStrategy::reset() {
    nbDegradingMoves = 0;
    lastProbability = 0;
    clear();
}

void AnnealingStrategy::clear() {
    for (double& s : sums) s = 0;
    for (std::vector<double>& window : windows) std::fill(window.begin(), window.end(), 0.0);
    plateau = 0;
    nbImprovements = 0;
    active = windowSize != 1;
    objectiveIndex = heuristic->objectiveIndex;
}

void AnnealingStrategy::refresh() {
    if (plateau > plateauLength) active = false;
    if (nbImprovements < windowSize) active = false;
    // Tested last: a change of objective empties the windows and, through clear(), sets active
    // again unless the window size is 1.
    if (heuristic->objectiveIndex != objectiveIndex) clear();
}

double AnnealingStrategy::objectiveValue(uint32_t i, bool tentative) const {
    const Dag& dag = *heuristic->dag;
    const uint32_t node = dag.graph().objectives[i];
    return tentative ? dag.doubleTValue(node) : dag.doubleValue(node);
}

bool AnnealingStrategy::isAboveLevelLimit(uint32_t i) const {
    const Dag& dag = *heuristic->dag;
    const Propagation& propagation = dag.propagation();
    return propagation.restricted() && dag.level(dag.graph().objectives[i]) > propagation.levelLimit();
}

void AnnealingStrategy::recordWindow() {
    const auto slot = static_cast<uint32_t>(nbImprovements % windowSize);
    for (uint32_t i = 0; i < windows.size(); ++i) {
        // Stops at the first objective above the level limit, so later objectives keep their old
        // entries too.
        if (isAboveLevelLimit(i)) break;
        const double old = windows[i][slot];
        const double value = objectiveValue(i, false);
        windows[i][slot] = value;
        // Replacing the old entry keeps the sum in step with the window without adding it up
        // again.
        sums[i] = sums[i] - old + value;
    }
}

void AnnealingStrategy::notify(Move&, MoveOutcome outcome) {
    if (windowSize == 1) return;
    if (outcome == MoveOutcome::Improved) {
        // Counted before recording, so nbImprovements % windowSize names the slot just written,
        // which decide() relies on.
        ++nbImprovements;
        plateau = 0;
        active = true;
        recordWindow();
    } else {
        ++plateau;
    }
}

bool AnnealingStrategy::decide(MoveOutcome& out, Move&) {
    if (!active) {
        out = MoveOutcome::Rejected;
        return true;
    }
    const uint32_t i = heuristic->objectiveIndex;
    if (isAboveLevelLimit(i)) return false;
    const double mean = sums[i] / windowSize;
    const double c = objectiveValue(i, true);
    const bool minimise = heuristic->dag->graph().directions[i] == 0;
    const bool worseThanMean = minimise ? c > mean : c < mean;
    // The tolerance lets a value that equals the mean up to rounding go on to the draw.
    if (worseThanMean && !approxEqual(c, mean, 1e-6)) {
        out = MoveOutcome::Rejected;
        return true;
    }
    // The latest recorded value. When minimising with window values 110 and then 100, the mean is
    // 105 and d is 100; c = 102 gives f = 2 / 5 = 0.4 and p of about 0.67, while c = 107 was
    // already rejected above.
    const double d = windows[i][nbImprovements % windowSize];
    const auto r = static_cast<float>(randomUnit(*heuristic->seed));
    const double f = (c - d) / (mean - d);
    const double p = safeExp(-std::fabs(f));
    // f is 0/0 when c, d and the mean coincide. A NaN p would fail r <= p and leave the move
    // undecided, so it is rejected here.
    if (std::isnan(p)) {
        out = MoveOutcome::Rejected;
        return true;
    }
    lastProbability = p;
    if (r <= p) {
        ++nbDegradingMoves;
        out = MoveOutcome::Accepted;
        return true;
    }
    return false;
}

bool AnnealingStrategy::redecide(MoveOutcome& out, Move&) {
    out = MoveOutcome::Accepted;
    return true;
}

void AnnealingStrategy::print(std::ostream& out) const {
    out << "annealing window size: " << windowSize << ", plateau length: " << plateauLength << std::endl;
    out << "degradation activated: " << (active ? "yes" : "no") << ", nb degrading moves: " << nbDegradingMoves
        << ", last degradation probability: " << lastProbability << std::endl;
}

}  // namespace tarvek
