#pragma once

#include <cstdint>
#include <vector>

#include "structures/StaticConstraintTree.h"

namespace tarvek {

class AutonomousStructure;

// The per-thread working copy of a static constraint node. It holds the value
// its graph node takes when the decisions of the structure's flipped set are
// flipped and every other decision keeps its committed value, and knows which
// operands can still move it up or down. Changes enter at the boolean
// decisions and travel up at once: a node whose value changes tells each
// parent through notifyParents, with two flags saying whether it can still be
// raised or lowered by flips below it. Moves ask the nodes to flip a decision
// below them in a wanted direction.
//
// Random draws use the thread's state (passed by reference); strict asks an
// operation to do nothing when the node is already in the wanted state.
class DynamicConstraintNode {
public:
    DynamicConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);
    virtual ~DynamicConstraintNode() = default;
    DynamicConstraintNode(const DynamicConstraintNode&) = delete;
    DynamicConstraintNode& operator=(const DynamicConstraintNode&) = delete;

    // The operand at position changed value; updates the node and reports
    // its own change. The base converts to doubles and calls childChangedDouble.
    virtual void childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                              bool canDecrease);
    virtual void childChangedDouble(uint32_t position, double oldValue, double newValue, bool canIncrease,
                                    bool canDecrease);
    const StaticConstraintNode& getStaticNode() const;
    // The current value: 0 or 1 for the logical kinds, the sum for integer
    // sums, 0 for double sums (read getDoubleValue).
    virtual int64_t getValue() const { return 0; }
    virtual double getDoubleValue() const { return static_cast<double>(getValue()); }
    // Flips one boolean decision below this node; true when one was flipped.
    virtual bool flip(uint32_t& seed, bool strict) = 0;
    // Flips a decision chosen so that the node's value rises (falls).
    virtual bool flipToIncrease(uint32_t& seed, bool strict) = 0;
    virtual bool flipToDecrease(uint32_t& seed, bool strict) = 0;
    // The number of ways to raise (lower) the node; 0 when it cannot move so.
    virtual uint32_t nbIncreaseCandidates() const = 0;
    virtual uint32_t nbDecreaseCandidates() const = 0;
    // One step down: the child (by static index) and its direction that
    // move this node as asked; false when the node is already there or no
    // child qualifies.
    virtual bool pickChild(uint32_t& seed, bool increase, uint32_t& childIndex, bool& childIncrease);
    // Appends the boolean decisions of this node that lie in allowed (sorted)
    // and can move in direction.
    virtual void collectMovable(bool direction, const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out,
                                uint32_t limit);
    // Appends children of this node (its static node's children list) that
    // also lie in allowed (sorted); a node without listed children appends
    // nothing and draws nothing.
    virtual void collectShared(uint32_t& seed, const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out,
                               uint32_t limit);
    // Recomputes the kept state from the children; throws KernelError
    // INTERNAL naming the kind and the static index on a mismatch.
    virtual void check() const = 0;

    // Reports a value change of this node to its parents, and to the
    // structure's violated set when it is a model constraint. Nothing when
    // the two values are equal.
    void notifyParents(int64_t oldValue, int64_t newValue, bool canIncrease, bool canDecrease);
    // The same for a double value, without touching the violated set; a NaN
    // on either side is a change.
    void notifyParentsDouble(double oldValue, double newValue, bool canIncrease, bool canDecrease);
    // Static index of the operand at position, none when it has no static
    // node or the position is none.
    uint32_t childIndex(uint32_t position) const;
    // The operand's current value: its dynamic node's, else its committed value.
    int64_t childValue(uint32_t position) const;
    double childDoubleValue(uint32_t position) const;
    // The child at position flipped to increase (decrease); false when it has
    // no dynamic node.
    bool increaseChild(uint32_t position, uint32_t& seed, bool strict);
    bool decreaseChild(uint32_t position, uint32_t& seed, bool strict);
    // Appends to out the values common to list[first .. last] and allowed
    // (both ascending), by a leapfrog of galloping searches; stops once out
    // holds more than limit entries.
    static void intersectSorted(uint32_t first, uint32_t last, const std::vector<uint32_t>& list,
                                const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out, uint32_t limit);

    AutonomousStructure* structure;
    // What the node last told its parents it can do (at creation: its
    // candidate counts). A node tells its parents only about value changes,
    // so a parent's candidate sets follow these flags, not the live counts;
    // the parents' checks compare with them.
    bool reportsIncrease = false;
    bool reportsDecrease = false;

protected:
    // The dynamic node of the operand at position, null when it has none.
    DynamicConstraintNode* child(uint32_t position) const;
    // The graph node of the operand at position.
    uint32_t operandNode(uint32_t position) const;
    // The number of operands of the graph node.
    uint32_t operandCount() const;
    // Whether the operand at position has a dynamic node that last reported
    // it can rise (fall): what the checks of the aggregates expect a
    // candidate set to hold.
    bool childReportsIncrease(uint32_t position) const;
    bool childReportsDecrease(uint32_t position) const;
    // increaseChild when up is set, else decreaseChild.
    bool moveChild(uint32_t position, uint32_t& seed, bool strict, bool up);
    // The operand's nbIncreaseCandidates when up is set, else its
    // nbDecreaseCandidates; 0 without a dynamic node.
    uint32_t childCandidates(uint32_t position, bool up) const;
    // The flip of the two-operand comparisons: a coin chooses the operand
    // tried first; the other is tried when the first cannot flip.
    bool flipEitherOperand(uint32_t& seed, bool strict);
    // The operand a comparison steps down to: operand c for a coin c, the
    // other one when operand c has no dynamic node; false when neither has.
    bool pickComparisonOperand(uint32_t& seed, uint32_t& c, uint32_t& childIndex) const;

    // What the walk of changes reads of the static node, kept in the node
    // so that a visit touches the node and its parents' entries only: its
    // parents, its index, its graph node, whether that is a constraint.
    const StaticConstraintTree::Parent* parents_;
    uint32_t parentCount_;
    uint32_t index_;
    uint32_t node_;
    bool constraint_;
};

// Throws KernelError INTERNAL with the message text followed by the static
// index (when it is not kNoConstraintNode) and the position (when it is not
// kNoConstraintNode), separated by blanks.
[[noreturn]] void constraintCheckFailed(const char* text, uint32_t index = kNoConstraintNode,
                                        uint32_t position = kNoConstraintNode);

}  // namespace tarvek
