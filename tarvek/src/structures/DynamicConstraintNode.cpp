/*
 * Carries value changes up the constraint trees and gives the node kinds their shared means of
 * reading, moving and choosing operands. A change enters through notifyParents or
 * notifyParentsDouble and reaches each parent's childChanged or childChangedDouble, which may
 * notify in turn until a value stays the same. On the way, nodes that are constraints are put into
 * or taken out of the structure's violated set. Operands without a tree node are read from the dag
 * and cannot be moved. The last part collects the entries that a node's child list has in common
 * with an allowed list, both of them sorted.
 */
#include "structures/DynamicConstraintNode.h"

#include <sstream>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"

namespace tarvek {

// Does not return. An index or position equal to kNoConstraintNode is left out of the message, so
// index 7 with position 2 appends "7 2" to the text and index 7 alone appends "7".
void constraintCheckFailed(const char* text, uint32_t index, uint32_t position) {
    std::ostringstream message;
    message << text;
    if (index != kNoConstraintNode) message << index;
    if (position != kNoConstraintNode) message << ' ' << position;
    throw KernelError(QZ_ERROR_INTERNAL, message.str());
}

// Lets a node that overrides only the double version receive integer changes as well. Integers
// beyond 2^53 may be rounded on the way.
void DynamicConstraintNode::childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                                         bool canDecrease) {
    childChangedDouble(position, static_cast<double>(oldValue), static_cast<double>(newValue), canIncrease,
                       canDecrease);
}

// Ends the fallback chain: a node that overrides neither version ignores its operands.
void DynamicConstraintNode::childChangedDouble(uint32_t, double, double, bool, bool) {}

// Leaves the output arguments untouched, so callers may read them only after a true result.
bool DynamicConstraintNode::pickChild(uint32_t&, bool, uint32_t&, bool&) { return false; }

void DynamicConstraintNode::collectMovable(bool, const std::vector<uint32_t>&, std::vector<uint32_t>&, uint32_t) {}

// Keeps a raw pointer into the tree's parent list, so the tree must outlive the node and that list
// must not move. A constraintIndex other than -1 marks the node as a constraint, whose value
// notifyParents then tracks in the violated set.
DynamicConstraintNode::DynamicConstraintNode(AutonomousStructure& s, const StaticConstraintNode& staticNode)
    : structure(&s),
      parents_(s.tree->parentsOf(staticNode.index).data()),
      parentCount_(static_cast<uint32_t>(s.tree->parentsOf(staticNode.index).size())),
      index_(staticNode.index),
      node_(staticNode.node),
      constraint_(s.graph->constraintIndex[staticNode.node] != -1) {}

const StaticConstraintNode& DynamicConstraintNode::getStaticNode() const { return *structure->tree->staticNodes[index_]; }

void DynamicConstraintNode::notifyParents(int64_t oldValue, int64_t newValue, bool canIncrease, bool canDecrease) {
    // Ends the upward walk. The directions reported earlier also stay as they were, even if what
    // the node can do has changed meanwhile.
    if (oldValue == newValue) return;
    AutonomousStructure& s = *structure;
    if (constraint_) {
        if (newValue == 0) s.violated.insert(index_);
        else s.violated.remove(index_);
    }
    // Stored before the parents run, so that childReportsIncrease and childReportsDecrease agree
    // with the arguments they receive.
    reportsIncrease = canIncrease;
    reportsDecrease = canDecrease;
    const std::span<const StaticConstraintTree::Parent> parents(parents_, parentCount_);
    // The parents lie anywhere in memory: ask for all of them before the
    // first is updated.
    for (const StaticConstraintTree::Parent& p : parents) __builtin_prefetch(s.nodes[p.index].get());
    // The walk is depth first. A node above two changed parents is updated once through each of
    // them, and between the two it holds a value that reflects only the first.
    for (const StaticConstraintTree::Parent& p : parents) {
        s.nodes[p.index]->childChanged(p.position, oldValue, newValue, canIncrease, canDecrease);
    }
}

// Works like notifyParents but leaves the violated set alone, as that is kept from integer values.
void DynamicConstraintNode::notifyParentsDouble(double oldValue, double newValue, bool canIncrease,
                                                bool canDecrease) {
    if (oldValue == newValue) return;  // false when either is NaN
    AutonomousStructure& s = *structure;
    reportsIncrease = canIncrease;
    reportsDecrease = canDecrease;
    const std::span<const StaticConstraintTree::Parent> parents(parents_, parentCount_);
    for (const StaticConstraintTree::Parent& p : parents) {
        s.nodes[p.index]->childChangedDouble(p.position, oldValue, newValue, canIncrease, canDecrease);
    }
}

uint32_t DynamicConstraintNode::operandNode(uint32_t position) const {
    const DagFixedFields& g = *structure->graph;
    // The operands of all nodes share one array, and operandStart gives where this node's begin:
    // with a start of 10, position 2 is entry 12. The start is widened first so that the addition
    // cannot wrap in 32 bits.
    return g.operands[static_cast<size_t>(g.operandStart[node_]) + position];
}

uint32_t DynamicConstraintNode::operandCount() const { return structure->graph->operandCount(node_); }

// Gives kNoConstraintNode both for an absent position and for an operand outside the tree, such as
// a constant.
uint32_t DynamicConstraintNode::childIndex(uint32_t position) const {
    if (position == kNoConstraintNode) return kNoConstraintNode;
    return structure->tree->nodeIndex[operandNode(position)];
}

DynamicConstraintNode* DynamicConstraintNode::child(uint32_t position) const {
    const uint32_t c = childIndex(position);
    return c == kNoConstraintNode ? nullptr : structure->nodes[c].get();
}

// A tree node answers with its current value, flips included. Other operands give their committed
// value from the dag.
int64_t DynamicConstraintNode::childValue(uint32_t position) const {
    if (const DynamicConstraintNode* c = child(position)) return c->getValue();
    return structure->dag->value(operandNode(position));
}

double DynamicConstraintNode::childDoubleValue(uint32_t position) const {
    if (const DynamicConstraintNode* c = child(position)) return c->getDoubleValue();
    return structure->dag->doubleValue(operandNode(position));
}

bool DynamicConstraintNode::increaseChild(uint32_t position, uint32_t& seed, bool strict) {
    DynamicConstraintNode* c = child(position);
    return c != nullptr && c->flipToIncrease(seed, strict);
}

bool DynamicConstraintNode::decreaseChild(uint32_t position, uint32_t& seed, bool strict) {
    DynamicConstraintNode* c = child(position);
    return c != nullptr && c->flipToDecrease(seed, strict);
}

// Returns what the operand last announced through a notification, not a fresh evaluation;
// childCandidates asks for the present counts instead.
bool DynamicConstraintNode::childReportsIncrease(uint32_t position) const {
    const DynamicConstraintNode* c = child(position);
    return c != nullptr && c->reportsIncrease;
}

bool DynamicConstraintNode::childReportsDecrease(uint32_t position) const {
    const DynamicConstraintNode* c = child(position);
    return c != nullptr && c->reportsDecrease;
}

bool DynamicConstraintNode::moveChild(uint32_t position, uint32_t& seed, bool strict, bool up) {
    return up ? increaseChild(position, seed, strict) : decreaseChild(position, seed, strict);
}

uint32_t DynamicConstraintNode::childCandidates(uint32_t position, bool up) const {
    const DynamicConstraintNode* c = child(position);
    if (c == nullptr) return 0;
    return up ? c->nbIncreaseCandidates() : c->nbDecreaseCandidates();
}

// One coin chooses which operand goes first, and the other is tried if that one is missing or
// refuses. A failed first attempt may already have advanced the seed.
bool DynamicConstraintNode::flipEitherOperand(uint32_t& seed, bool strict) {
    const uint32_t c = randomCoin(seed) ? 1 : 0;
    DynamicConstraintNode* first = child(c);
    if (first != nullptr && first->flip(seed, strict)) return true;
    DynamicConstraintNode* second = child(1 - c);
    return second != nullptr && second->flip(seed, strict);
}

// Tests only that the operand has a tree node, not that it can move. If the coin falls on a
// constant, the other operand is taken. After a false result, index is kNoConstraintNode.
bool DynamicConstraintNode::pickComparisonOperand(uint32_t& seed, uint32_t& c, uint32_t& index) const {
    c = randomCoin(seed) ? 1 : 0;
    index = childIndex(c);
    if (index != kNoConstraintNode) return true;
    c = 1 - c;
    index = childIndex(c);
    return index != kNoConstraintNode;
}

void DynamicConstraintNode::collectShared(uint32_t& seed, const std::vector<uint32_t>& allowed,
                                          std::vector<uint32_t>& out, uint32_t limit) {
    const std::vector<uint32_t>& children = getStaticNode().children;
    const auto n = static_cast<uint32_t>(children.size());
    // Must come before the draw and before n - 1, which would wrap for an empty list.
    if (n == 0) return;
    // The draw is part of the thread's sequence of draws even though a
    // merge over the whole list does not need a starting place.
    randomChoice(seed, n);
    intersectSorted(0, n - 1, children, allowed, out, limit);
}

namespace {

// The first place in a[from .. last] whose entry is at least v, when a[last]
// is: probes at doubling distances from `from`, then a binary search inside
// the bracket.
uint32_t gallop(const std::vector<uint32_t>& a, uint32_t from, uint32_t last, uint32_t v) {
    // In 1, 3, 5, 7, 9, 11, 13 with v = 10, the probes hit places 1, 3 and then 6, clipped to
    // last. The search between 4 and 6 returns place 5, which holds 11.
    if (a[from] >= v) return from;
    uint32_t below = from;  // a[below] < v
    uint32_t step = 1;
    uint32_t probe = from;
    do {
        below = probe;
        // Comparing the remaining distance with the step keeps below + step from passing last or
        // overflowing.
        probe = last - below > step ? below + step : last;
        step *= 2;
    } while (a[probe] < v);
    uint32_t lo = below + 1;
    uint32_t hi = probe;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (a[mid] < v) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

// Both lists must be ascending, and last is inclusive. Each side in turn offers its next entry and
// the other gallops to it, so long stretches without a match are skipped. From 2, 5, 9 and 5, 9,
// 12 it appends 5, then 9.
void DynamicConstraintNode::intersectSorted(uint32_t first, uint32_t last, const std::vector<uint32_t>& list,
                                            const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out,
                                            uint32_t limit) {
    if (allowed.empty()) return;
    const auto end = static_cast<uint32_t>(allowed.size());
    uint32_t i = first;
    uint32_t j = 0;
    while (j < end && i <= last) {
        const uint32_t v = list[i];
        // Besides ending early, this secures what gallop relies on: with a last entry below v, its
        // probing loop would never finish. The test of w against list[last] does the same for the
        // other side.
        if (v > allowed[end - 1]) return;
        j = gallop(allowed, j, end - 1, v);
        if (allowed[j] == v) {
            out.push_back(v);
            // Stops once out holds limit + 1 entries, so a caller can tell a full result from one
            // that was cut off. Entries already in out count towards the limit.
            if (out.size() > limit) return;
            ++j;
        }
        ++i;
        if (j == end || i > last) return;
        const uint32_t w = allowed[j];
        if (w > list[last]) return;
        i = gallop(list, i, last, w);
        if (list[i] == w) {
            out.push_back(w);
            if (out.size() > limit) return;
            ++i;
        }
        ++j;
    }
}

}  // namespace tarvek
