/*
 * Moves a feasible state to another one by turning off a member of a randomly drawn assignment sum
 * and then repairing the sums this unbalances. perform draws the sums, setMember changes one
 * decision and count keeps the tallies and the set of unbalanced sums in step. The tallies are not
 * read from the Dag: they start at 1, which holds only because perform refuses a violated state,
 * and they must be back at 1 when it returns.
 */
#include "moves/MoveSetPartition.h"

#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

MoveSetPartition::MoveSetPartition(BasicMoveStructure* basic)
    : Move(1, basic->dag, basic->seed), structure(basic) {
    name_ = "SetPartition";
    const DagFixedFields& g = dag_->graph();
    const auto sums = static_cast<uint32_t>(basic->fixedFields->assignmentSums.size(g.lastPriority));
    // Sized over all levels, because positions in the class index it, while perform draws only
    // from the sums of the optimised level.
    counts.assign(sums, 1);
    unbalanced.init(sums);
    touched.init(static_cast<uint32_t>(g.booleanDecisions.size(g.lastPriority)));
}

// Keeps `unbalanced` equal to the sums whose count differs from 1: going from 1 to 0 inserts the
// sum, going back to 1 removes it.
void MoveSetPartition::count(uint32_t y, int32_t delta) {
    counts[y] += delta;
    if (counts[y] == 1) unbalanced.remove(y);
    else unbalanced.insert(y);
}

void MoveSetPartition::setMember(uint32_t x, bool bit) {
    const DagFixedFields& g = dag_->graph();
    const auto k = static_cast<uint32_t>(g.booleanDecisions.indexOf(x));
    // A decision gets one try per perform. It is marked before the counts are tested, so a refused
    // one is not tried again either, and repairs can't undo each other in a loop.
    if (touched.contains(k)) return;
    touched.insert(k);
    const NodeClass& assignments = structure->fixedFields->assignmentSums;
    const uint32_t level = optimisedLevel();
    const DecisionSums& record = structure->fixedFields->recordOf(x);
    const int32_t delta = bit ? 1 : -1;
    for (size_t i = 0; i < record.boolSums.size(); ++i) {
        const uint32_t sum = record.boolSums[i];
        if (!assignments.contains(sum) || dag_->level(sum) > level) continue;
        const auto y = static_cast<uint32_t>(assignments.indexOf(sum));
        count(y, delta);
        // Two members at 1 are tolerated, since a later repair can turn one off. If the second of
        // three sums goes from 2 to 3, the first two get their count back and the third was never
        // touched.
        if (counts[y] <= 2) continue;
        // A third member at 1: the decision is not set and its counts go back.
        for (size_t j = 0; j <= i; ++j) {
            const uint32_t back = record.boolSums[j];
            if (!assignments.contains(back) || dag_->level(back) > level) continue;
            count(static_cast<uint32_t>(assignments.indexOf(back)), -delta);
        }
        return;
    }
    // Reached once all the sums have accepted the change, so a refusal issues nothing to the
    // propagation.
    const int64_t word = bit ? 1 : 0;
    if (word != dag_->value(x)) dag_->propagation().setIntValue(*dag_, x, word);
}

bool MoveSetPartition::perform() {
    if (dag_->propagation().violatedPartition().classEnd(Propagation::kViolatedOther) != 0) return false;
    const NodeClass& assignments = structure->fixedFields->assignmentSums;
    const auto n = static_cast<uint32_t>(assignments.size(optimisedLevel()));
    if (n == 0) return false;
    const uint32_t s = assignments.node(randomChoice(*seed_, n));
    const uint32_t d = dag_->node(s).randomDecreaseCandidate(*dag_, s, *seed_);
    if (d == UINT32_MAX) return false;
    setMember(dag_->operand(s, d), false);
    // A round is spent even when no candidate is found or setMember refuses, which bounds the
    // loop. Example: x leaves sum A, now at 0; turning on y, a member of A and B, gives A = 1 and
    // B = 2; turning off the other member of B ends it.
    for (int32_t repair = 0; repair < maxRepairs && !unbalanced.empty(); ++repair) {
        const uint32_t y = unbalanced.member(randomChoice(*seed_, unbalanced.count()));
        const uint32_t sum = assignments.node(y);
        Node& node = dag_->node(sum);
        if (counts[y] > 1) {
            const uint32_t p = node.randomDecreaseCandidate(*dag_, sum, *seed_);
            if (p != UINT32_MAX) setMember(dag_->operand(sum, p), false);
        } else if (counts[y] < 1) {
            const uint32_t p = node.randomIncreaseCandidate(*dag_, sum, *seed_);
            if (p != UINT32_MAX) setMember(dag_->operand(sum, p), true);
        }
    }
    touched.clear();
    if (unbalanced.empty()) return true;
    // The counts are restored through the set, so this must precede the clear. Sums outside the
    // set are already at 1.
    for (uint32_t y : unbalanced) counts[y] = 1;
    unbalanced.clear();
    return false;
}

}  // namespace tarvek
