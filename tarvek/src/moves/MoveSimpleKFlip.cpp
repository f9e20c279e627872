/*
 * Changes a few randomly drawn decisions at once. MoveSimpleKFlip::perform is the common skeleton
 * of the flip family: it counts candidates, may ask the targeting search for one decision, draws
 * the others and applies them, and the subclasses replace the virtual steps. The small flip and
 * the flip to a bound have their own loop over drawn integer decisions. In both forms the values
 * go to the propagation as they are chosen, and the return value tells whether there is a change
 * to evaluate.
 */
#include "moves/MoveSimpleKFlip.h"

#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"

namespace tarvek {

MoveSimpleKFlip::MoveSimpleKFlip(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveSimpleKFlip(size, moveRate, percent, basic, "SimpleFlip") {}

MoveSimpleKFlip::MoveSimpleKFlip(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic,
                                 const char* baseName)
    : Move(moveRate, basic->dag, basic->seed), k(size), targetingPercent(percent), structure(basic) {
    name_ = formatMoveName(k, baseName);
    // The buffer is filled again by each perform; reserving k entries here avoids an allocation in
    // the search loop.
    indices.reserve(k);
}

bool MoveSimpleKFlip::perform() {
    const uint32_t n = candidateCount();
    // With fewer than k candidates there are not k different positions to draw, so the move gives
    // up before changing anything.
    if (n < k) return false;
    uint32_t target = TargetingContext::kNone;
    int64_t value = 0;
    // A failed search resets the target, whatever pickTarget may have written to it, and the move
    // falls back to k random draws.
    if (targetingPercent > 0 && drawTargeting(targetingPercent) && !pickTarget(target, value))
        target = TargetingContext::kNone;
    // The test on k protects the k - 1 below, which would wrap around for an unsigned 0.
    const bool targeted = target != TargetingContext::kNone && k > 0;
    drawIndices(n, targeted ? k - 1 : k, indices);
    bool issued = false;
    if (targeted) issued = applyTarget(target, value);
    // The call stands on the left of the || so that it runs for each drawn decision. The other way
    // round, the first success would skip the rest.
    for (uint32_t p : indices) issued = applyDrawn(candidate(p)) || issued;
    return result(issued);
}

uint32_t MoveSimpleKFlip::candidateCount() { return dag_->nbBoolDecisions(); }

uint32_t MoveSimpleKFlip::candidate(uint32_t position) { return dag_->graph().booleanDecisions.node(position); }

// A boolean has one other value, so the targeting search returns just the decision and the value
// stays unset.
bool MoveSimpleKFlip::pickTarget(uint32_t& decision, int64_t&) {
    return structure->targeting->pickDecisionForViolation(decision);
}

bool MoveSimpleKFlip::applyTarget(uint32_t decision, int64_t) {
    flip(decision);
    return true;
}

// Decisions that are not relevant are passed over, not replaced by another draw, so fewer than k
// may change.
bool MoveSimpleKFlip::applyDrawn(uint32_t decision) {
    if (!isRelevant(decision)) return false;
    flip(decision);
    return true;
}

bool MoveSimpleKFlip::result(bool issued) { return issued; }

// --- MoveIntSimpleKFlip ---

MoveIntSimpleKFlip::MoveIntSimpleKFlip(uint32_t size, uint32_t moveRate, uint32_t percent,
                                       BasicMoveStructure* basic)
    : MoveSimpleKFlip(size, moveRate, percent, basic, "IntSimpleFlip") {}

uint32_t MoveIntSimpleKFlip::candidateCount() { return dag_->nbIntDecisions(); }

uint32_t MoveIntSimpleKFlip::candidate(uint32_t position) { return dag_->graph().integerDecisions.node(position); }

bool MoveIntSimpleKFlip::pickTarget(uint32_t& decision, int64_t& value) {
    return structure->targeting->guidedPick(decision, value);
}

bool MoveIntSimpleKFlip::applyTarget(uint32_t decision, int64_t value) {
    // The targeting search may fail to set the value. Its answer counts as issued or not, but
    // result below ignores it for integers.
    return structure->targeting->trySetDecision(*this, decision, value, true);
}

bool MoveIntSimpleKFlip::applyDrawn(uint32_t decision) {
    setRandomValue(decision);
    return true;
}

// applyDrawn reports true without comparing values, so the flag says little here. The list of
// changed decisions tells whether something moved.
bool MoveIntSimpleKFlip::result(bool) { return !dag_->propagation().changedDecisions().empty(); }

// --- MoveFloatSimpleKFlip ---

MoveFloatSimpleKFlip::MoveFloatSimpleKFlip(uint32_t size, uint32_t moveRate, uint32_t percent,
                                           BasicMoveStructure* basic)
    : MoveIntSimpleKFlip(size, moveRate, percent, basic) {
    // Replaces the name given by the integer constructor, which the base class had already
    // formatted.
    name_ = formatMoveName(k, "FloatSimpleFlip");
}

uint32_t MoveFloatSimpleKFlip::candidateCount() { return dag_->nbScalarDecisions(); }

uint32_t MoveFloatSimpleKFlip::candidate(uint32_t position) {
    // Scalar decisions are spread over several classes, so the position is resolved across them,
    // up to the optimised level, instead of by an index into one class.
    return dag_->graph().scalarDecisionClasses.kth(position, static_cast<int32_t>(optimisedLevel()));
}

bool MoveFloatSimpleKFlip::applyTarget(uint32_t decision, int64_t value) {
    // Checked before the value is tried, a step the integer version does not have.
    if (!isRelevant(decision)) return false;
    return MoveIntSimpleKFlip::applyTarget(decision, value);
}

// --- MoveFloatNormalKFlip ---

MoveFloatNormalKFlip::MoveFloatNormalKFlip(uint32_t size, uint32_t moveRate, uint32_t percent,
                                           BasicMoveStructure* basic)
    : MoveIntSimpleKFlip(size, moveRate, percent, basic) {
    name_ = formatMoveName(k, "FloatNormalFlip");
}

uint32_t MoveFloatNormalKFlip::candidateCount() { return dag_->nbFloatDecisions(); }

uint32_t MoveFloatNormalKFlip::candidate(uint32_t position) { return dag_->graph().floatDecisions.node(position); }

// Only the drawn decisions take a normal step. A targeted one still receives the value found by
// the integer version's guided pick.
bool MoveFloatNormalKFlip::applyDrawn(uint32_t decision) {
    setNormalValue(decision);
    return true;
}

// --- MoveIntSmallFlip ---

MoveIntSmallFlip::MoveIntSmallFlip(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : Move(moveRate, basic->dag, basic->seed), k(size), targetingPercent(percent), structure(basic) {
    name_ = formatMoveName(k, formatMoveName(1, "IntSmallFlip"));
    indices.reserve(k);
}

bool MoveIntSmallFlip::perform() {
    const uint32_t n = dag_->nbIntDecisions();
    if (n < k) return false;
    drawIndices(n, k, indices);
    for (uint32_t p : indices) {
        const uint32_t d = dag_->graph().integerDecisions.node(p);
        if (!isRelevant(d)) continue;
        const int64_t lower = dag_->lowerBound(d);
        const int64_t upper = dag_->upperBound(d);
        const int64_t v = dag_->value(d);
        bool up;
        // The bounds are tested before the coin, so that a decision on a bound moves inwards. If
        // both bounds are equal, the room is 0 and the value stays as it is.
        if (v == lower) up = true;
        else if (v == upper) up = false;
        else up = !randomCoin(*seed_);
        // One step, or onto the bound when the room left is smaller. The room
        // is counted on unsigned words: it can exceed the int64 range.
        const uint64_t room = up ? static_cast<uint64_t>(upper) - static_cast<uint64_t>(v)
                                 : static_cast<uint64_t>(v) - static_cast<uint64_t>(lower);
        int64_t next;
        // Comparing the room with the step, rather than adding first, avoids overflow near the
        // ends of the int64 range. With step 5, value 8 and upper bound 10 the room is 2, so the
        // result is 10.
        if (up) next = room >= static_cast<uint64_t>(step) ? v + step : upper;
        else next = room >= static_cast<uint64_t>(step) ? v - step : lower;
        next = dag_->graph().withinSearchHorizon(d, next, v);
        dag_->propagation().setIntValue(*dag_, d, next);
    }
    return !dag_->propagation().changedDecisions().empty();
}

// --- MoveIntFlipToBound ---

MoveIntFlipToBound::MoveIntFlipToBound(BasicMoveStructure* basic)
    : Move(8, basic->dag, basic->seed), structure(basic) {
    // Size and rate are fixed for this move, 1 and 8, so the builders pass only the structure.
    name_ = formatMoveName(1, "IntFlipToBound");
    indices.reserve(1);
}

bool MoveIntFlipToBound::perform() {
    const uint32_t n = dag_->nbIntDecisions();
    if (n < k) return false;
    drawIndices(n, k, indices);
    for (uint32_t p : indices) {
        const uint32_t d = dag_->graph().integerDecisions.node(p);
        if (!isRelevant(d)) continue;
        const int64_t lower = dag_->lowerBound(d);
        const int64_t upper = dag_->upperBound(d);
        const int64_t v = dag_->value(d);
        int64_t next;
        // From a bound the jump goes to the other one: in 0 to 10, a value of 0 becomes 10. When
        // both bounds are equal it lands on the same value.
        if (v == lower) next = upper;
        else if (v == upper) next = lower;
        else next = randomCoin(*seed_) ? lower : upper;
        // A side without bound has its end at the search horizon.
        next = dag_->graph().withinSearchHorizon(d, next, v);
        dag_->propagation().setIntValue(*dag_, d, next);
    }
    // Covers irrelevant draws and jumps that end where they began: neither leaves a changed
    // decision, and the move reports failure.
    return !dag_->propagation().changedDecisions().empty();
}

}  // namespace tarvek
