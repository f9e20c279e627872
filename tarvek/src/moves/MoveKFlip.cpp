/*
 * Flips booleans in three ways that differ in how they treat the sums holding them. The plain flip
 * takes booleans outside equality sums, the swap pairs each flip with an opposite one in a shared
 * sum, and the slack move shifts the one of an assignment onto its slack operand. The candidate
 * lists and the record of sums per decision come from the fixed fields of the move structure, and
 * the first two moves can let targeting choose some of the decisions.
 */
#include "moves/MoveKFlip.h"

#include "kernel/KernelError.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

MoveKFlip::MoveKFlip(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveKFlip(size, moveRate, percent, basic, "Flip") {}

MoveKFlip::MoveKFlip(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic,
                     const char* baseName)
    : Move(moveRate, basic->dag, basic->seed), k(size), targetingPercent(percent), structure(basic) {
    if (percent > 100) throw KernelError(QZ_ERROR_INTERNAL, "Targeting rate must be smaller than 100.");
    name_ = formatMoveName(k, baseName);
    indices.reserve(k);
}

// Each targeting attempt that fails is made up for by a random draw, so with k = 3 and one
// targeted flip two more candidates are drawn. Candidates that are not relevant are passed over
// without a replacement.
bool MoveKFlip::perform() {
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const std::vector<uint32_t>& candidates = fields.boolsOutsideEqualitySums;
    if (candidates.size() < k) return false;
    uint32_t targeted = 0;
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) {
        for (uint32_t r = 0; r < k; ++r) {
            uint32_t d = TargetingContext::kNone;
            if (!structure->targeting->pickDecisionForViolation(d) || !isRelevant(d)) continue;
            // The kind is tested first, so the record of sums is read for booleans only. A
            // decision in an equality sum is refused because flipping it alone would change that
            // sum.
            if (dag_->graph().kind[d] != kindBoolean || fields.recordOf(d).nbEqualitySums() != 0) continue;
            flip(d);
            ++targeted;
        }
    }
    drawIndices(static_cast<uint32_t>(candidates.size()), k - targeted, indices);
    for (uint32_t p : indices) {
        const uint32_t d = candidates[p];
        if (isRelevant(d)) flip(d);
    }
    return true;
}

// --- MoveKSwap ---

MoveKSwap::MoveKSwap(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveKFlip(size, moveRate, percent, basic, "Swap") {}

bool MoveKSwap::perform() {
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const std::vector<uint32_t>& candidates = fields.boolsInFewEqualitySums;
    // Each of the k swaps takes two booleans. The cast makes the product 64-bit where size_t is,
    // instead of wrapping in 32 bits.
    if (candidates.size() < 2 * static_cast<size_t>(k)) return false;
    uint32_t targeted = TargetingContext::kNone;
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) {
        uint32_t d = TargetingContext::kNone;
        if (structure->targeting->pickDecisionForViolation(d) && dag_->graph().kind[d] == kindBoolean) {
            const DecisionSums& record = fields.recordOf(d);
            // Same condition as for a swap in general: a boolean sum to find a partner in, and no
            // second equality sum that the swap would leave unbalanced.
            if (!record.boolSums.empty() && record.nbEqualitySums() <= 1) targeted = d;
        }
    }
    // The targeted decision takes the place of one random draw, which keeps the total at k swaps.
    const uint32_t draws = targeted == TargetingContext::kNone ? k : k - 1;
    drawIndices(static_cast<uint32_t>(candidates.size()), draws, indices);
    if (targeted != TargetingContext::kNone) flipWithPartner(targeted);
    for (uint32_t p : indices) flipWithPartner(candidates[p]);
    return true;
}

// A decision without a boolean sum, or without a partner in the chosen one, is flipped alone.
void MoveKSwap::flipWithPartner(uint32_t d) {
    if (!isRelevant(d)) return;
    flip(d);
    const DecisionSums& record = structure->fixedFields->recordOf(d);
    const uint32_t sums = static_cast<uint32_t>(record.boolSums.size());
    if (sums == 0) return;
    // The equality sum, listed last, when there is one; else any of them.
    const uint32_t slot = record.nbNonEqualitySums < sums ? sums - 1 : randomChoice(*seed_, sums);
    // The partner is a position within the sum, not a node, so it goes through operand before it
    // is flipped.
    const uint32_t partner = pickPartner(d, slot);
    if (isRelevant(d) && partner != TargetingContext::kNone) flip(dag_->operand(record.boolSums[slot], partner));
}

// Opposite directions are paired: when d can raise the sum the partner must lower it, and the
// reverse. In 1 + 0 + 0, a second operand going to 1 needs the first one to go to 0.
uint32_t MoveKSwap::pickPartner(uint32_t d, uint32_t slot) {
    const DecisionSums& record = structure->fixedFields->recordOf(d);
    const uint32_t sum = record.boolSums[slot];
    Node& node = dag_->node(sum);
    if (node.isIncreaseCandidate(*dag_, sum, record.boolSumPositions[slot]))
        return node.randomDecreaseCandidate(*dag_, sum, *seed_);
    return node.randomIncreaseCandidate(*dag_, sum, *seed_);
}

// --- MoveToSlack ---

MoveToSlack::MoveToSlack(uint32_t size, uint32_t moveRate, BasicMoveStructure* basic)
    : MoveKFlip(size, moveRate, 0, basic, "MoveToSlack") {}

// Assignments are drawn with replacement, so one may come up twice in the k rounds. The result is
// true even if each drawn assignment already had its one on the slack.
bool MoveToSlack::perform() {
    const auto& slacks = structure->fixedFields->assignmentSlacks;
    if (dag_->propagation().violatedPartition().classEnd(Propagation::kViolatedOther) == 0) return false;
    // No assignment with a slack: nothing to move.
    if (slacks.empty()) return false;
    for (uint32_t r = 0; r < k; ++r) {
        const auto [sum, slackPosition] = slacks[randomChoice(*seed_, static_cast<uint32_t>(slacks.size()))];
        const uint32_t one = dag_->node(sum).randomDecreaseCandidate(*dag_, sum, *seed_);
        if (one == slackPosition) continue;
        // With no operand to lower, only the slack is raised.
        if (one != TargetingContext::kNone) flip(dag_->operand(sum, one));
        const uint32_t slack = dag_->operand(sum, slackPosition);
        // The slack is flipped only from 0, since a flip from 1 would take the one away from it.
        if (dag_->value(slack) == 0) flip(slack);
    }
    return true;
}

}  // namespace tarvek
