#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "preprocess/BackwardBoundRules.h"
#include "preprocess/ForwardBoundRules.h"

namespace tarvek {

class BModel;
class BoundStore;

// One-pass walks of the bound rules over a whole model. None of them
// iterates to a fixpoint: each expression is visited at most once per walk,
// with explicit stacks and queues so that deep models cannot overflow the
// call stack.

// Decides which expressions every solution must define: the constraints,
// the objectives and what they strictly evaluate. Required expressions get
// their active bit cleared; one whose bounds are already undefined is
// recorded as emptied.
class RequiredMarker {
public:
    explicit RequiredMarker(BoundStore& store);

    // Sets every active bit, then clears those of the constraints and of
    // everything they strictly evaluate.
    void markFromConstraints();
    // The same from the objectives; an objective that was already required
    // gets its constraint-reached bit.
    void markFromObjectives();
    // Clears e's active bit and queues e, unless the bit is clear already.
    void markRequired(uint32_t e);

private:
    // The operands a required expression strictly evaluates: the condition
    // of an if, the indices of an access (not the array), all of any other.
    void drain();

    BoundStore& store_;
    const BModel& model_;
    std::vector<uint32_t> queue_;
};

// The forward rules over the whole model, operands before users, once each:
// decides first whether each expression may be undefined, then computes its
// bounds. With fixed marking, an expression whose bounds close and that has
// that value at every point of the decisions' domains gets its fixed bit.
class ForwardSweep {
public:
    ForwardSweep(BoundStore& store, bool markFixed);

    // Walks everything reachable from the roots; expressions local to a
    // function body are passed over, and so is what only they reach. The
    // expressions are listed into `order`, when given, as their rules run.
    void run(const std::vector<uint32_t>& roots, std::vector<uint32_t>* order = nullptr);
    // Runs the rules in an order an earlier walk from the same roots listed.
    // The walk's order depends only on the model, not on the bounds, so this
    // visits what the walk would, in the same order, without its stack and
    // its random reads of every operand's state.
    void replay(std::span<const uint32_t> order);

private:
    void visit(uint32_t r);
    void keepOperandBounds(uint32_t r);
    void markIfConstant(uint32_t r);

    BoundStore& store_;
    const BModel& model_;
    ForwardBoundRules rules_;
    bool markFixed_;
    std::vector<uint8_t> state_;
    std::vector<uint32_t> stack_;
    // With fixed marking: the expressions that may be undefined at some
    // point of the decisions' domains, or whose bounds may rest on a
    // narrowing that assumed a constraint holds.
    Bitset uncertain_;
    // The operands' bounds before the rule of their user ran.
    std::vector<int64_t> operandBounds_;
};

// The backward rules from the seeds down, breadth first, once each: an
// expression reached from several parents is narrowed by the first only.
class BackwardSweep {
public:
    explicit BackwardSweep(BoundStore& store);

    // Every constraint forced true and queued, in model order.
    void seedConstraints();
    // Every objective queued, in model order; no bound is imposed.
    void seedObjectives();
    void run();

private:
    void enqueue(uint32_t e);

    BoundStore& store_;
    const BModel& model_;
    BackwardBoundRules rules_;
    std::vector<uint32_t> queue_;
    std::vector<uint8_t> state_;
};

}  // namespace tarvek
