#pragma once

#include <cmath>
#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/DoubleSelectors.h"
#include "nodes/Subset.h"

namespace tarvek {

// Membership predicates of the double minima and maxima, in the form
// pred(dag, node, position). Every comparison is a plain IEEE comparison
// without tolerance: NaN equals nothing (not even NaN) and +0.0 equals -0.0.
// Terms are plain products (never truncated), so an operand is a support only
// when its term equals the node's stored (truncated) value bit for bit.

// Supports: the operand's tentative term equals the node's tentative value.
inline bool isDoubleSupport(const Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleTValue(dag.operand(i, k)) == dag.doubleTValue(i);
}
inline bool isWeightedDoubleSupport(const Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleTValue(dag.operand(i, k)) * coefficientEntry(dag.graph(), i, k) == dag.doubleTValue(i);
}
// The same on committed values: whether a changed operand was a support.
inline bool isCommittedDoubleSupport(const Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleValue(dag.operand(i, k)) == dag.doubleValue(i);
}
inline bool isCommittedWeightedDoubleSupport(const Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleValue(dag.operand(i, k)) * coefficientEntry(dag.graph(), i, k) == dag.doubleValue(i);
}

// Candidates: operands whose reachable term lies beyond the node's tentative
// value t, while t itself is strictly inside the node's bound on that side.
// A maximum's increase candidate can reach a term above t.
inline bool isDoubleIncreaseCandidate(const Dag& dag, uint32_t i, uint32_t k) {
    double t = dag.doubleTValue(i);
    if (std::isnan(t) || t >= dag.upperBoundAsDouble(i)) return false;
    return t < dag.upperBoundAsDouble(dag.operand(i, k));
}
// A minimum's decrease candidate can reach a term below t.
inline bool isDoubleDecreaseCandidate(const Dag& dag, uint32_t i, uint32_t k) {
    double t = dag.doubleTValue(i);
    if (std::isnan(t) || t <= dag.lowerBoundAsDouble(i)) return false;
    return t > dag.lowerBoundAsDouble(dag.operand(i, k));
}
// Weighted forms: a negative (or zero) coefficient reaches its extreme term
// from the operand's opposite bound.
inline bool isWeightedDoubleIncreaseCandidate(const Dag& dag, uint32_t i, uint32_t k) {
    double t = dag.doubleTValue(i);
    if (std::isnan(t) || t >= dag.upperBoundAsDouble(i)) return false;
    double c = coefficientEntry(dag.graph(), i, k);
    uint32_t o = dag.operand(i, k);
    double b = c > 0.0 ? dag.upperBoundAsDouble(o) : dag.lowerBoundAsDouble(o);
    return t < b * c;
}
inline bool isWeightedDoubleDecreaseCandidate(const Dag& dag, uint32_t i, uint32_t k) {
    double t = dag.doubleTValue(i);
    if (std::isnan(t) || t <= dag.lowerBoundAsDouble(i)) return false;
    double c = coefficientEntry(dag.graph(), i, k);
    uint32_t o = dag.operand(i, k);
    double b = c > 0.0 ? dag.lowerBoundAsDouble(o) : dag.upperBoundAsDouble(o);
    return t > b * c;
}

// Empties a subset without releasing anything.
template <typename S>
void clearSubset(S& s, uint32_t n) {
    if constexpr (requires { s.array; }) {
        (void)n;
        s.top = 0;
    } else {
        s.init(n);
    }
}

// Brings the candidate subset of a double minimum (IsMax false) or maximum
// (IsMax true) up to date when the node commits: called while the node's
// committed value is still the old one and its tentative value the new one.
// A candidate predicate depends only on the node's value and on fixed bounds
// and coefficients: when the value moves away from the node's bound more
// positions qualify and only the non-members need a test; when it moves
// towards the bound only the members need one.
template <bool IsMax, typename S, typename Pred>
void refreshDoubleCandidates(S& s, Dag& dag, uint32_t i, Pred pred) {
    const uint32_t n = dag.operandCount(i);
    double x = dag.doubleTValue(i);
    if (std::isnan(x) || (IsMax ? x >= dag.upperBoundAsDouble(i) : x <= dag.lowerBoundAsDouble(i))) {
        clearSubset(s, n);
        return;
    }
    double v = dag.doubleValue(i);
    if (std::isnan(v)) {
        dag.fillSubset(s, i, pred);
    } else if (IsMax ? x < v : x > v) {
        dag.addMembersWhere(s, i, pred);
    } else if (IsMax ? x > v : x < v) {
        dag.removeMembersUnless(s, i, pred);
    }
}

template <typename S>
void refreshDoubleIncreaseCandidates(S& s, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<true>(s, dag, i, isDoubleIncreaseCandidate);
}
template <typename S>
void refreshWeightedDoubleIncreaseCandidates(S& s, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<true>(s, dag, i, isWeightedDoubleIncreaseCandidate);
}
template <typename S>
void refreshDoubleDecreaseCandidates(S& s, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<false>(s, dag, i, isDoubleDecreaseCandidate);
}
template <typename S>
void refreshWeightedDoubleDecreaseCandidates(S& s, Dag& dag, uint32_t i) {
    refreshDoubleCandidates<false>(s, dag, i, isWeightedDoubleDecreaseCandidate);
}

}  // namespace tarvek
