/*
 * Supplies the behaviour a node class gets when it overrides nothing: empty hooks, zero violation,
 * no picks and no candidates, with update falling back on a full evaluate. The real work here is
 * deciding whether a change reaches the parents, testing values against bounds, and adding
 * violation amounts to the counters, either as committed totals or as the difference a move makes.
 */
#include "nodes/Node.h"

#include <ostream>

#include "nodes/Dag.h"
#include "nodes/NodeVisitor.h"
#include "nodes/ViolationCounter.h"
#include "search/Propagation.h"

namespace tarvek {

namespace {

// A violation amount as the counters take it: an undefined integer amount
// (two infinities of the same sign compared) counts as 1.
int64_t countedAmount(int64_t amount) { return amount == kIntUndefined ? 1 : amount; }

}  // namespace

void Node::checkChildren(Dag&, uint32_t) {}
void Node::init(Dag&, uint32_t) {}
void Node::update(Dag& dag, uint32_t i) { evaluate(dag, i); }

void Node::propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) {
    if (dag.isFixedType(i)) return;
    uint8_t t = dag.type(i);
    if (t <= valueInteger) {
        // A node whose tentative value came back to the committed one stops the propagation here,
        // so its parents are not notified on its account.
        if (dag.value(i) == dag.tValue(i)) return;
    } else if (t == valueDouble) {
        // A NaN on either side counts as a change.
        if (wordToDouble(dag.value(i)) == wordToDouble(dag.tValue(i))) return;
    } else if (!propagation.isScheduled(i)) {
        // The other types are not compared by value: having been scheduled stands for having
        // changed.
        return;
    }
    propagation.notifyParents(dag, i, from, to);
}

void Node::childChanged(Dag&, uint32_t, uint32_t, uint32_t) {}
void Node::commit(Dag&, uint32_t) {}
void Node::commitChild(Dag&, uint32_t, uint32_t, uint32_t) {}
void Node::rollback(Dag&, uint32_t) {}
// The default answers true without checking anything, so print shows 1 for a class that does not
// override it.
bool Node::isCorrectlyCommitted(Dag&, uint32_t) { return true; }

void Node::print(Dag& dag, uint32_t i, std::ostream& out) {
    out << std::endl;
    out << std::endl;
    out << "Id= " << i << std::endl;
    out << "Operator= " << dag.graph().nodeToString(i) << std::endl;
    out << "isCorrectlyCommitted=" << (isCorrectlyCommitted(dag, i) ? 1 : 0) << std::endl;
}

// Undefined is settled before the bounds are looked at: a tolerated undefined value is not
// violated, an untolerated one is, whatever the bounds.
bool Node::isTValueViolated(Dag& dag, uint32_t i) {
    if (dag.isTValueUndefined(i)) return !dag.isUndefinedTolerated(i);
    return dag.isOutOfBounds(i, dag.tValue(i));
}

bool Node::isValueViolated(Dag& dag, uint32_t i) {
    if (dag.isValueUndefined(i)) return !dag.isUndefinedTolerated(i);
    return dag.isOutOfBounds(i, dag.value(i));
}

void Node::addViolation(Dag& dag, uint32_t i, ViolationCounter& c) {
    int64_t a = countedAmount(intViolation(dag, i));
    double d = doubleViolation(dag, i);
    c.intViolation = wrappingAdd(c.intViolation, a);
    c.doubleViolation += d;
    // An expression counts once even when both its amounts are positive.
    if (a >= 1 || d > 0) {
        ++c.nbViolatedExpressions;
        if (dag.isConstraint(i)) ++c.nbViolatedConstraints;
    }
}

// Needs the committed and tentative values side by side, so it belongs before commit or rollback.
// Going from amount 5 to 2 adds -3 and leaves the counts alone; going from 5 to 0 adds -5 and
// lowers the expression count by one. Amounts pass through countedAmount as in addViolation, so
// totals and differences stay on the same scale.
void Node::addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) {
    int64_t a = countedAmount(intViolation(dag, i));
    double d = doubleViolation(dag, i);
    int64_t ta = countedAmount(intTViolation(dag, i));
    double td = doubleTViolation(dag, i);
    c.intViolation = wrappingAdd(c.intViolation, wrappingSub(ta, a));
    c.doubleViolation += td - d;
    uint32_t now = (ta > 0 || td > 0) ? 1 : 0;
    uint32_t before = (a > 0 || d > 0) ? 1 : 0;
    if (now != before) {
        c.nbViolatedExpressions += now - before;  // wraps to a decrement when it falls
        if (dag.isConstraint(i)) c.nbViolatedConstraints += now - before;
    }
}

void Node::accept(Dag&, NodeVisitor&, uint32_t) {}
// Returning false leaves decision and seed as the caller passed them.
bool Node::pickDecrease(Dag&, uint32_t, uint32_t&, uint32_t&) { return false; }
bool Node::pickIncrease(Dag&, uint32_t, uint32_t&, uint32_t&) { return false; }
bool Node::pickChange(Dag&, uint32_t, uint32_t&, uint32_t&) { return false; }
int64_t Node::intViolation(Dag&, uint32_t) { return 0; }
double Node::doubleViolation(Dag&, uint32_t) { return 0.0; }
int64_t Node::intTViolation(Dag&, uint32_t) { return 0; }
double Node::doubleTViolation(Dag&, uint32_t) { return 0.0; }
uint32_t Node::nbIncreaseCandidates(Dag&, uint32_t) { return 0; }
uint32_t Node::nbDecreaseCandidates(Dag&, uint32_t) { return 0; }
// This 0 is only a filler and looks like a real operand position, so callers must check the
// candidate count first.
uint32_t Node::increaseCandidate(Dag&, uint32_t, uint32_t) { return 0; }
uint32_t Node::decreaseCandidate(Dag&, uint32_t, uint32_t) { return 0; }
bool Node::isIncreaseCandidate(Dag&, uint32_t, uint32_t) { return false; }
bool Node::isDecreaseCandidate(Dag&, uint32_t, uint32_t) { return false; }
// No candidates: the "none" position, never a position that could be used.
uint32_t Node::randomIncreaseCandidate(Dag&, uint32_t, uint32_t&) { return kNoPosition; }
uint32_t Node::randomDecreaseCandidate(Dag&, uint32_t, uint32_t&) { return kNoPosition; }

}  // namespace tarvek
