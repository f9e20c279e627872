#pragma once

#include <cstdint>
#include <iosfwd>

namespace tarvek {

class Dag;
class NodeVisitor;
class Propagation;
struct ViolationCounter;

// Base of every expression node of a thread's evaluation state. A node object
// carries behaviour, not values: every operation receives the Dag and the
// node's index, reads the node's kind, operands, coefficients and bounds from
// the shared kernel graph and its committed and tentative values from the
// Dag. Only nodes that keep incremental structures have data members.
//
// The propagation drives the operations of a move in a fixed order on which
// every incremental class relies: childChanged for each changed operand, then
// update and propagateChange rank by rank; then either commit (after
// commitChild for each changed operand) or rollback.
class Node {
public:
    virtual ~Node() = default;

    // Throws KernelError INTERNAL when the operands do not suit the class.
    virtual void checkChildren(Dag& dag, uint32_t i);
    // Sets the committed and tentative values from the operands' committed
    // values and builds the incremental structures. Operands are initialised first.
    virtual void init(Dag& dag, uint32_t i);
    // Leaves the tentative value correct for the operands' tentative values,
    // using what childChanged recorded since the last commit or rollback.
    virtual void update(Dag& dag, uint32_t i);
    // Recomputes the tentative value from scratch.
    virtual void evaluate(Dag& dag, uint32_t i) = 0;
    // Tells the parents in the level window [from, to] when the tentative
    // value differs from the committed one.
    virtual void propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to);
    // The operand at the given position changed its tentative value.
    virtual void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child);
    // Makes the tentative state the committed one.
    virtual void commit(Dag& dag, uint32_t i);
    // The operand at the given position has just committed.
    virtual void commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t child);
    // Makes the tentative state equal to the committed one again.
    virtual void rollback(Dag& dag, uint32_t i);
    // True when the committed state equals a from-scratch evaluation.
    virtual bool isCorrectlyCommitted(Dag& dag, uint32_t i);
    // Debug dump of the node's state to the caller's stream.
    virtual void print(Dag& dag, uint32_t i, std::ostream& out);
    // Whether the tentative (committed) value violates the node's bounds.
    virtual bool isTValueViolated(Dag& dag, uint32_t i);
    virtual bool isValueViolated(Dag& dag, uint32_t i);
    // Adds the committed violation of the node to the counter.
    virtual void addViolation(Dag& dag, uint32_t i, ViolationCounter& counter);
    // Adds tentative minus committed violation to the counter.
    virtual void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter);
    // Calls the visitor's operation for the node's class.
    virtual void accept(Dag& dag, NodeVisitor& visitor, uint32_t i);
    // The picks name a decision whose change moves this node's value in the
    // named direction; they draw from the caller's generator and ask their
    // operands only through the Dag's picks, which bound the recursion.
    virtual bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed);
    virtual bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed);
    virtual bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed);
    // Violation amounts, 0 when not violated and positive otherwise.
    virtual int64_t intViolation(Dag& dag, uint32_t i);
    virtual double doubleViolation(Dag& dag, uint32_t i);
    virtual int64_t intTViolation(Dag& dag, uint32_t i);
    virtual double doubleTViolation(Dag& dag, uint32_t i);
    // Operand positions whose increase can raise the node (increase
    // candidates) or whose decrease can lower it (decrease candidates).
    virtual uint32_t nbIncreaseCandidates(Dag& dag, uint32_t i);
    virtual uint32_t nbDecreaseCandidates(Dag& dag, uint32_t i);
    virtual uint32_t increaseCandidate(Dag& dag, uint32_t i, uint32_t k);
    virtual uint32_t decreaseCandidate(Dag& dag, uint32_t i, uint32_t k);
    virtual bool isIncreaseCandidate(Dag& dag, uint32_t i, uint32_t position);
    virtual bool isDecreaseCandidate(Dag& dag, uint32_t i, uint32_t position);
    // A random candidate position, all ones when there is none.
    virtual uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed);
    virtual uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed);
};

}  // namespace tarvek
