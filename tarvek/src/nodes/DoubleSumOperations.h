#pragma once

#include <cstdint>

#include "nodes/Dag.h"

namespace tarvek {

// Operations on the evaluation state that the double sums use: the full
// recomputation of their extended sum (the sum together with an estimate of
// its accumulated rounding error), the term of one weighted operand, and the
// predicates of their two position subsets. Node i is a double sum: a unit
// sum reads its constant from the first entry of its coefficient run, a
// weighted one the coefficient of operand k from entry k and the constant
// from entry n. Values and bounds are read as doubles (integer codes through
// int64ToDouble). Nothing here allocates or throws.

// The unit sum over the tentative values, added one operand at a time in
// position order from the constant with compensatedAdd; error receives the
// sum of the step estimates. Not truncated.
double sumTValues(const Dag& dag, uint32_t i, double& error);
// The same for the weighted sum, adding weightedTValue of every operand.
double sumWeightedTValues(const Dag& dag, uint32_t i, double& error);
// The term of operand k from its tentative (committed) value: the value
// itself when the coefficient is exactly 1, else truncate(value x coefficient).
double weightedTValue(const Dag& dag, uint32_t i, uint32_t k);
double weightedValue(const Dag& dag, uint32_t i, uint32_t k);

// Membership of position k in the double sums' subsets, from the committed
// value of operand k and its bounds, strictly and without tolerance; an
// undefined (NaN) operand is a member of both subsets of either form.
struct NodeDoubleScalarSumPredicates {
    // Unit form: the operand lies above its lower bound (below its upper bound).
    static bool isNotMinPosition(Dag& dag, uint32_t i, uint32_t k);
    static bool isNotMaxPosition(Dag& dag, uint32_t i, uint32_t k);
    // Weighted form: the term c x can still decrease (increase); never for a
    // zero or NaN coefficient on a defined operand.
    static bool isWeightedNotMinPosition(Dag& dag, uint32_t i, uint32_t k);
    static bool isWeightedNotMaxPosition(Dag& dag, uint32_t i, uint32_t k);
};

}  // namespace tarvek
