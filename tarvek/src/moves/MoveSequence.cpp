/*
 * Chains up to k smaller moves inside a nested transaction and presents them as one move. perform
 * pushes the transaction and leaves it open on a normal return, and recordOutcome then commits it
 * or rolls it back through close. Meanwhile running_ makes the reference values come from the
 * parent transaction, so the chain as a whole is judged against the state before its first step.
 */
#include "moves/MoveSequence.h"

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "search/Heuristic.h"
#include "search/ImprovementRecord.h"
#include "search/Random.h"

namespace tarvek {

MoveSequence::MoveSequence(const std::string& baseName, uint32_t size, uint32_t accepted, uint32_t percent,
                           Dag* evaluation, uint32_t* randomState)
    : Move(1, evaluation, randomState),
      targetingPercent(percent),
      k(size),
      tolerance(accepted),
      transaction(*evaluation, nullptr) {
    if (percent > 100) throw KernelError(QZ_ERROR_INTERNAL, "Targeting rate must be smaller than 100.");
    name_ = formatMoveName(k, baseName);
}

void MoveSequence::resetPools() {
    firstMoves.resetStatistics();
    nextMoves.resetStatistics();
}

// Without a heuristic the index is 0, so perform compares the first objective alone.
uint32_t MoveSequence::currentObjective() const { return heuristic == nullptr ? 0 : heuristic->objectiveIndex; }

// Once the transaction is pushed, recordOutcome must follow whether the result is true or false,
// or the transaction and the changed cut-off flag stay in place. The early return for an empty
// pool comes before the push and needs no closing.
bool MoveSequence::perform() {
    if (firstMoves.size() == 0 || nextMoves.size() == 0) return false;
    transaction.push();
    running_ = true;
    Propagation& propagation = dag_->propagation();
    savedStopFlag = propagation.cutOff();
    propagation.setCutOff(false);
    nbAcceptedSteps = 0;
    nbSteps = 0;
    try {
        for (uint32_t s = 0; s < k; ++s) {
            step();
            // A positive comparison with the parent ends the chain at once, even after one
            // accepted step. Otherwise at least two accepted steps are needed.
            if (transaction.compare(*transaction.parent(), currentObjective() + 1) > 0) return true;
        }
    } catch (...) {
        // A step that throws (a native function of the host) fails the whole
        // sequence: the steps taken are undone and the Dag gets its
        // transaction back before the error passes on.
        dag_->rollback();
        close(false);
        throw;
    }
    return nbAcceptedSteps >= 2;
}

// Both paths clear running_ and restore the cut-off flag saved by perform. If the commit or
// rollback throws, the transaction is abandoned instead of popped.
void MoveSequence::close(bool keep) {
    try {
        if (keep) transaction.commit();
        else transaction.rollBack();
    } catch (...) {
        transaction.abandon();
        running_ = false;
        current = nullptr;
        dag_->propagation().setCutOff(savedStopFlag);
        throw;
    }
    transaction.pop();
    running_ = false;
    current = nullptr;
    dag_->propagation().setCutOff(savedStopFlag);
}

void MoveSequence::step() {
    const std::vector<Move*>& tickets = (nbSteps == 0 ? firstMoves : nextMoves).active();
    // Counted before the test for an empty pool, so a first step without active moves still lets
    // the next one use nextMoves.
    ++nbSteps;
    if (tickets.empty()) return;
    current = tickets[randomChoice(*seed_, static_cast<uint32_t>(tickets.size()))];
    MoveOutcome outcome = MoveOutcome::Infeasible;
    if (current->perform()) {
        dag_->ruleEngine().propagate();
        outcome = decideStep(*current);
        if (outcome == MoveOutcome::Accepted || outcome == MoveOutcome::Improved) ++nbAcceptedSteps;
    }
    // The chosen move gets an outcome even when its perform failed, which counts as infeasible.
    current->recordOutcome(outcome);
}

MoveOutcome MoveSequence::decideStep(Move& move) {
    const DagFixedFields& g = dag_->graph();
    // A decision changes once per attempt: a later step cannot undo an earlier one.
    for (uint32_t d : dag_->propagation().changedDecisions()) {
        // The log is keyed by a decision's position among the decisions, so the node is converted
        // first.
        if (transaction.isDecisionLogged(g.decisionClasses.positionOf(d))) return MoveOutcome::Rejected;
    }
    if (!move.propagate(0)) return MoveOutcome::Infeasible;
    if (dag_->propagation().levelLimit() == 0) return MoveOutcome::Accepted;
    // The count is taken before this step: with a tolerance of 1 the first two accepted steps may
    // worsen the solution, and from the third on a worse one is rejected.
    if (nbAcceptedSteps <= tolerance) return MoveOutcome::Accepted;
    return move.isWorseThanSolution(transaction, currentObjective()) ? MoveOutcome::Rejected : MoveOutcome::Accepted;
}

// Each step was already propagated in decideStep, so nothing is left to do for the chain.
bool MoveSequence::propagate(uint32_t) { return true; }

bool MoveSequence::propagateAll() { return true; }

void MoveSequence::recordOutcome(MoveOutcome outcome) {
    ++nbAttempted;
    switch (outcome) {
        case MoveOutcome::Rejected:
            ++nbRejected;
            break;
        case MoveOutcome::Infeasible:
            ++nbInfeasibles;
            break;
        case MoveOutcome::Accepted:
            ++nbAccepted;
            break;
        case MoveOutcome::Improved:
            ++nbImprovements;
            // An improvement also counts as accepted, so nbAccepted includes nbImprovements.
            ++nbAccepted;
            break;
        default:
            break;
    }
    // Not running means that perform stopped before the push, so there is no transaction to close.
    if (!running_) return;
    close(outcome == MoveOutcome::Accepted || outcome == MoveOutcome::Improved);
}

// While the chain runs, the reference is the parent's value, which the steps in the nested
// transaction are measured against.
int64_t MoveSequence::referenceObjectiveValue(uint32_t i) {
    return running_ ? transaction.parent()->objectiveValues()[i] : Move::referenceObjectiveValue(i);
}

ViolationCounter MoveSequence::referenceState() {
    return running_ ? transaction.parent()->violation() : Move::referenceState();
}

void MoveSequence::collectChanges(ImprovementRecord& record) {
    const DagFixedFields& g = dag_->graph();
    for (const Transaction::LogEntry& e : transaction.decisionLog()) {
        const uint32_t d = decisionNode(g, e.index);
        // List decisions are left out, because the record takes one value before and one after per
        // decision.
        if (g.kind[d] == kindList) continue;
        record.add(*dag_, e.index, dag_->value(d), e.previous);
    }
}

}  // namespace tarvek
