#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/DoubleSelectors.h"
#include "nodes/NodeArithmetic.h"

namespace tarvek {

// Terms and full sums of the double sums. An operand's value is read as a
// double (boolean and integer operands through int64ToDouble, so undefined
// becomes NaN and the integer infinities the double ones).

// The term of operand k of weighted sum i from the operand's tentative value:
// the value itself when the coefficient is exactly 1.0, else truncate(value *
// coefficient), so that a weight of 1 leaves the operand's bits untouched.
inline double weightedTValue(const Dag& dag, uint32_t i, uint32_t k) {
    double x = dag.doubleTValue(dag.operand(i, k));
    double c = DoubleCoefficientSelector::coefficient(dag.graph(), i, k);
    return c == 1.0 ? x : truncate(x * c);
}

// The same term from the operand's committed value.
inline double weightedValue(const Dag& dag, uint32_t i, uint32_t k) {
    double x = dag.doubleValue(dag.operand(i, k));
    double c = DoubleCoefficientSelector::coefficient(dag.graph(), i, k);
    return c == 1.0 ? x : truncate(x * c);
}

// Constant (first entry) plus the tentative values of the operands of unit sum
// i, added one at a time in operand order with compensatedAdd; error receives
// the sum of the step estimates. Not truncated.
inline double sumTValues(const Dag& dag, uint32_t i, double& error) {
    error = 0.0;
    double s = DoubleConstantSelector::constant(dag.graph(), i);
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        double step = 0.0;
        s = compensatedAdd(s, dag.doubleTValue(dag.operand(i, k)), step);
        error = step + error;
    }
    return s;
}

// Constant (last entry) plus the weighted tentative terms of weighted sum i,
// with the same error estimate.
inline double sumWeightedTValues(const Dag& dag, uint32_t i, double& error) {
    error = 0.0;
    double s = DoubleCoefficientConstantSelector::constant(dag.graph(), i);
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        double step = 0.0;
        s = compensatedAdd(s, weightedTValue(dag, i, k), step);
        error = step + error;
    }
    return s;
}

}  // namespace tarvek
