#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
struct ViolationCounter;

// Comparisons of a Dag's tentative state with a reference state, as the
// acceptance strategies judge a move. The reference is whatever the move
// compares against: the committed state for a plain move, the state before
// its first step for a move that commits part-way.

// The tentative value of objective i is strictly worse (better) than the
// reference word in the objective's direction. Integers compare exactly;
// doubles within the tolerance are equal, a NaN value is worse than a number
// and a number better than NaN.
bool isObjectiveWorse(const Dag& dag, uint32_t i, int64_t reference);
bool isObjectiveBetter(const Dag& dag, uint32_t i, int64_t reference);

// The tentative violation record is lexicographically worse (better) than the
// reference: violated families, violated equalities (and, when there are any,
// their totals and nothing further), violated constraints, violated
// expressions, then the integer and double totals.
bool isStateWorse(const Dag& dag, const ViolationCounter& reference);
bool isStateBetter(const Dag& dag, const ViolationCounter& reference);
// The same order between two records: > 0 when a is worse than b, < 0 when
// better, 0 when they rank equal.
int compareViolationRecords(const ViolationCounter& a, const ViolationCounter& b);

// Whether node i's committed value violates it: false above level 0 and for
// nodes that no constraint or objective counts.
bool isNodeViolated(Dag& dag, uint32_t i);
// Whether node i's committed value lies below its lower bound (doubles
// outside the tolerance).
bool isBelowLowerBound(const Dag& dag, uint32_t i);

}  // namespace tarvek
