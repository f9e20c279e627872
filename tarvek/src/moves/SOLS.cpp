/*
 * Runs a line-search strategy over a continuous context as one move inside a transaction. attempt
 * pushes the transaction and, on a normal return, leaves it open; recordOutcome must follow to
 * commit or roll back and then pop it. In between, reference values come from the transaction's
 * parent solution. SOLSSub takes the same path over a window of the coordinates.
 */
#include "moves/SOLS.h"

#include <algorithm>

#include "moves/ContinuousContext.h"
#include "moves/LineSearch.h"
#include "nodes/Dag.h"

namespace tarvek {

// --- SOLS ---

bool SOLS::applies(const ContinuousContext& context) { return fits(context, 80000); }

SOLS::SOLS(ContinuousContext* owner) : SOLS(owner, "SOLS") {}

SOLS::SOLS(ContinuousContext* owner, const std::string& name)
    : ContinuousMove(owner, name), transaction(*owner->dag, nullptr) {}

// True only when the objective strictly fell. A window of 0 keeps the whole list. After an
// exception the transaction is already popped, so recordOutcome must not follow.
bool SOLS::attempt(uint32_t window) {
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    transaction.push();
    // Gives the context its whole list back, also on an error.
    struct WindowScope {
        ContinuousContext& c;
        bool open;
        // Runs after the result is computed or, on an error, after the handler has abandoned the
        // transaction, because scope is declared outside the try block.
        ~WindowScope() {
            if (!open) return;
            c.active = c.n;
            c.coordinateWindow->exchange();
        }
    } scope{c, window > 0};
    try {
        c.evaluations = 0;
        const double before = c.committedObjective();
        if (window > 0) {
            c.coordinateWindow->advance(window);
            c.coordinateWindow->exchange();
        }
        strategy = search.bestStrategy();
        search.runStrategy(strategy);
        c.f0 = before;
        c.f1 = c.committedObjective();
        search.recordScore(strategy, search.strategyScores);
        return c.f0 > c.f1;
    } catch (...) {
        // Every change of the attempt is undone and the transaction popped
        // before the error passes on, whatever failed.
        transaction.abandon();
        throw;
    }
}

bool SOLS::perform() { return attempt(0); }

bool SOLS::propagate(uint32_t) { return true; }

bool SOLS::propagateAll() { return true; }

// An improvement counts as accepted too.
void SOLS::recordOutcome(MoveOutcome outcome) {
    ++nbAttempted;
    switch (outcome) {
        case MoveOutcome::Rejected:
            ++nbRejected;
            break;
        case MoveOutcome::Infeasible:
            ++nbInfeasibles;
            break;
        case MoveOutcome::Improved:
            ++nbImprovements;
            ++nbAccepted;
            break;
        case MoveOutcome::Accepted:
            ++nbAccepted;
            break;
    }
    const bool keep = outcome == MoveOutcome::Improved || outcome == MoveOutcome::Accepted;
    try {
        if (keep) transaction.commit();
        else transaction.rollBack();
    } catch (...) {
        transaction.abandon();
        throw;
    }
    // Not reached on an error, where abandon has already popped.
    transaction.pop();
}

int64_t SOLS::referenceObjectiveValue(uint32_t i) {
    const Solution* below = transaction.parent();
    return below != nullptr ? below->objectiveValues()[i] : Move::referenceObjectiveValue(i);
}

ViolationCounter SOLS::referenceState() {
    const Solution* below = transaction.parent();
    return below != nullptr ? below->violation() : Move::referenceState();
}

// --- SOLSSub ---

bool SOLSSub::applies(const ContinuousContext& context) { return fits(context, UINT64_MAX); }

// A graph size of 200000 gives 5 parts, so n = 1000 yields 200; below 120000 there are 2 parts.
// The result is at least 1 unless n is 0.
uint32_t SOLSSub::windowSize(const ContinuousContext& context) {
    const uint64_t parts = std::max<uint64_t>(2, context.graphSize() / 40000);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(1, context.n / parts), context.n));
}

SOLSSub::SOLSSub(ContinuousContext* owner)
    : SOLS(owner, formatMoveName(windowSize(*owner), "SOLSSub")), K(windowSize(*owner)) {}

// Reports true even without an improvement, unlike SOLS::perform.
bool SOLSSub::perform() {
    attempt(K);
    return true;
}

}  // namespace tarvek
