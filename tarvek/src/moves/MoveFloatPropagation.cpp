/*
 * Changes double decisions by giving the shared PropagationMoveEngine a starting decision and
 * direction, letting it repair the comparisons this would break, then applying the result. The two
 * moves differ in their start: one picks a decision, the other a comparison and then a decision
 * that shifts it. Both return early on failure with engine state left in place, so recordOutcome
 * must run between attempts to empty it.
 */
#include "moves/MoveFloatPropagation.h"

#include "kernel/NodeKind.h"
#include "moves/PropagationMoveEngine.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

MoveFloatPropagationBase::MoveFloatPropagationBase(uint32_t percent, bool strictMode, PropagationMoveEngine* e,
                                                   const char* name)
    : Move(1, e->dag, e->structure->seed), engine(e), targetingPercent(percent), strict(strictMode) {
    name_ = name;
}

void MoveFloatPropagationBase::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    engine->reset();
}

double MoveFloatPropagationBase::weight() { return 0.1; }

MoveFloatPropagation::MoveFloatPropagation(uint32_t percent, bool strictMode, PropagationMoveEngine* e)
    : MoveFloatPropagationBase(percent, strictMode, e, "MoveFloatPropagation") {}

bool MoveFloatPropagation::perform() {
    const uint32_t n = dag_->nbScalarDecisions();
    if (n == 0) return false;
    const DagFixedFields& g = dag_->graph();
    uint32_t d = kNone;
    int64_t target = 0;
    if (targetingPercent > 0 && drawTargeting(targetingPercent) &&
        !engine->structure->targeting->guidedPick(d, target)) {
        // A failed guided pick may have written d, so it is cleared to force the random draw
        // below.
        d = kNone;
    }
    if (d == kNone) d = g.scalarDecisionClasses.kth(randomChoice(*seed_, n), static_cast<int32_t>(optimisedLevel()));
    // The kNone test comes first because d indexes g.kind right after it.
    if (d == kNone || g.kind[d] != kindFloat || !isRelevant(d)) return false;
    int32_t dir = 1;
    // A decision whose two bounds coincide takes this branch and gets direction 1.
    if (dag_->isAtLowerBound(d)) dir = 1;
    else if (dag_->isAtUpperBound(d)) dir = -1;
    else dir = randomCoin(*seed_) ? 1 : -1;
    engine->start(d, dir);
    if (!engine->repair(strict)) return false;
    return engine->apply(*this);
}

MoveFloatPropagation2::MoveFloatPropagation2(uint32_t percent, bool strictMode, PropagationMoveEngine* e)
    : MoveFloatPropagationBase(percent, strictMode, e, "MoveFloatPropagation2") {}

bool MoveFloatPropagation2::perform() {
    const NodeClass& comparisons = engine->structure->fixedFields->doubleComparisons;
    const auto count = static_cast<uint32_t>(comparisons.size(optimisedLevel()));
    if (count == 0) return false;
    const uint32_t c = comparisons.node(randomChoice(*seed_, count));
    if (!dag_->isConstraint(c)) return false;
    // Registered before the search and the repair, so that the engine does not try to hold still
    // the comparison this move sets out to shift.
    engine->fixedComparisons.insert(c);
    const double dir = randomCoin(*seed_) ? -1.0 : 1.0;
    double y = 0.0;
    uint32_t d = kNone;
    if (!engine->findCompensation(c, dir, strict, y, d)) return false;
    // The start step is the signed y found for d, not a unit direction as in MoveFloatPropagation.
    engine->start(d, y);
    if (!engine->repair(strict)) return false;
    return engine->apply(*this);
}

}  // namespace tarvek
