/*
 * Judges a move by propagating it one level at a time and stopping at the first comparison that
 * settles it, so later levels are not propagated for a move decided early. Returning false leaves
 * out unset and passes the move to the next strategy in the chain.
 */
#include "search/DecisionStrategies.h"

#include <algorithm>

#include "moves/Move.h"
#include "search/Heuristic.h"

namespace tarvek {

bool FeasibilityStrategy::decide(MoveOutcome& out, Move& move) {
    if (!move.propagate(0)) {
        out = MoveOutcome::Infeasible;
        return true;
    }
    if (move.isBetter()) {
        out = MoveOutcome::Improved;
        return true;
    }
    if (move.referenceState().nbViolatedExpressions > 0) {
        out = move.isWorse() ? MoveOutcome::Rejected : MoveOutcome::Accepted;
        return true;
    }
    if (move.isWorse()) {
        out = MoveOutcome::Infeasible;
        return true;
    }
    // An equal violation on a feasible walk settles nothing, so the objectives decide.
    return false;
}

bool PreviousObjectivesStrategy::decide(MoveOutcome& out, Move& move) {
    const uint32_t last = heuristic->lastLevel();
    for (uint32_t i = 0; i < heuristic->objectiveIndex; ++i) {
        // Objective i is compared after propagating to level i + 1, capped at the last level: with
        // last at 2, objectives 0, 1 and 2 use levels 1, 2 and 2.
        if (!move.propagate(std::min(i + 1, last))) {
            out = MoveOutcome::Infeasible;
            return true;
        }
        if (move.isObjectiveWorse(i)) {
            out = MoveOutcome::Rejected;
            return true;
        }
        if (move.isObjectiveBetter(i)) {
            out = MoveOutcome::Improved;
            return true;
        }
    }
    return false;
}

bool CurrentObjectiveStrategy::decide(MoveOutcome& out, Move& move) {
    const uint32_t i = heuristic->objectiveIndex;
    if (!move.propagate(std::min(i + 1, heuristic->lastLevel()))) {
        out = MoveOutcome::Infeasible;
        return true;
    }
    if (move.isObjectiveWorse(i)) return false;
    out = move.isObjectiveBetter(i) ? MoveOutcome::Improved : MoveOutcome::Accepted;
    return true;
}

}  // namespace tarvek
