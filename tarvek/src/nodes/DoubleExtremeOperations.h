#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// Support and candidate operations of the double minima and maxima, in the
// predicate form (dag, node i, position k) of the subset operations. Values
// and bounds are read as doubles (integer codes through int64ToDouble); the
// coefficient a_k of a weighted node is entry k of its run read as a double.
// Every comparison is a plain IEEE comparison without tolerance: NaN equals
// nothing and makes any comparison false; +0 equals -0.

// Operand k's tentative (weighted) value equals the node's tentative value.
bool isDoubleSupport(Dag& dag, uint32_t i, uint32_t k);
bool isWeightedDoubleSupport(Dag& dag, uint32_t i, uint32_t k);
// The same on committed values: a changed operand was a committed support.
bool isCommittedDoubleSupport(Dag& dag, uint32_t i, uint32_t k);
bool isCommittedWeightedDoubleSupport(Dag& dag, uint32_t i, uint32_t k);
// Maximum: the node's tentative value t is defined and below its own upper
// bound, and the best term operand k can reach within its bounds lies above
// t (a zero coefficient takes the lower bound).
bool isDoubleIncreaseCandidate(Dag& dag, uint32_t i, uint32_t k);
bool isWeightedDoubleIncreaseCandidate(Dag& dag, uint32_t i, uint32_t k);
// Minimum: the mirror, with the lower bounds.
bool isDoubleDecreaseCandidate(Dag& dag, uint32_t i, uint32_t k);
bool isWeightedDoubleDecreaseCandidate(Dag& dag, uint32_t i, uint32_t k);

// Refreshes a candidate subset at commit, while the node's committed value v
// still holds the old value and its tentative value t the new one. A
// candidate predicate depends only on t and on fixed bounds and
// coefficients: moving away from the node's bound only adds candidates
// (only the non-members are tested), moving towards it only removes some
// (only the members are tested).
template <bool kMax, typename S, typename Pred>
void refreshDoubleCandidates(S& subset, Dag& dag, uint32_t i, Pred predicate) {
    const double t = dag.doubleTValue(i);
    if (std::isnan(t)) {
        emptySubset(subset);
        return;
    }
    if (kMax ? t >= dag.upperBoundAsDouble(i) : t <= dag.lowerBoundAsDouble(i)) {
        emptySubset(subset);
        return;
    }
    const double v = dag.doubleValue(i);
    if (std::isnan(v)) dag.fillSubset(subset, i, predicate);
    else if (kMax ? t < v : t > v) dag.addMembersWhere(subset, i, predicate);
    else if (kMax ? t > v : t < v) dag.removeMembersUnless(subset, i, predicate);
}

template <typename S>
void refreshDoubleIncreaseCandidates(S& subset, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<true>(subset, dag, i, isDoubleIncreaseCandidate);
}
template <typename S>
void refreshWeightedDoubleIncreaseCandidates(S& subset, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<true>(subset, dag, i, isWeightedDoubleIncreaseCandidate);
}
template <typename S>
void refreshDoubleDecreaseCandidates(S& subset, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<false>(subset, dag, i, isDoubleDecreaseCandidate);
}
template <typename S>
void refreshWeightedDoubleDecreaseCandidates(S& subset, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<false>(subset, dag, i, isWeightedDoubleDecreaseCandidate);
}

}  // namespace tarvek
