/*
 * Recomputes a double sum from its operands' tentative values and tells, from their committed
 * values, which terms can still move down or up. Both recomputations start at the constant and
 * carry an error estimate beside the running sum. Tentative and committed weighted terms pass
 * through one helper, so both are rounded alike.
 */
#include "nodes/DoubleSumOperations.h"

#include <cmath>

#include "kernel/ValueWord.h"
#include "nodes/NodeArithmetic.h"

namespace tarvek {

namespace {

double coefficientAt(const Dag& dag, uint32_t i, uint32_t k) { return wordToDouble(dag.coefficientWord(i, k)); }

// A coefficient of 1 bypasses truncate, so such an operand adds the same term as in a unit sum.
double weighted(double x, double c) { return c == 1.0 ? x : truncate(x * c); }

}  // namespace

double sumTValues(const Dag& dag, uint32_t i, double& error) {
    // Resets whatever the caller passed in; without operands the result is the constant with error
    // 0.
    error = 0.0;
    double s = coefficientAt(dag, i, 0);
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        double step = 0.0;
        s = compensatedAdd(s, dag.doubleTValue(dag.operand(i, k)), step);
        error = step + error;
    }
    return s;
}

double sumWeightedTValues(const Dag& dag, uint32_t i, double& error) {
    error = 0.0;
    const uint32_t n = dag.operandCount(i);
    double s = coefficientAt(dag, i, n);
    for (uint32_t k = 0; k < n; ++k) {
        double step = 0.0;
        s = compensatedAdd(s, weightedTValue(dag, i, k), step);
        error = step + error;
    }
    return s;
}

double weightedTValue(const Dag& dag, uint32_t i, uint32_t k) {
    return weighted(dag.doubleTValue(dag.operand(i, k)), coefficientAt(dag, i, k));
}

double weightedValue(const Dag& dag, uint32_t i, uint32_t k) {
    return weighted(dag.doubleValue(dag.operand(i, k)), coefficientAt(dag, i, k));
}

bool NodeDoubleScalarSumPredicates::isNotMinPosition(Dag& dag, uint32_t i, uint32_t k) {
    const uint32_t j = dag.operand(i, k);
    const double x = dag.doubleValue(j);
    // NaN fails every comparison, so it needs its own test to count as a member.
    return std::isnan(x) || x > dag.lowerBoundAsDouble(j);
}

bool NodeDoubleScalarSumPredicates::isNotMaxPosition(Dag& dag, uint32_t i, uint32_t k) {
    const uint32_t j = dag.operand(i, k);
    const double x = dag.doubleValue(j);
    return std::isnan(x) || x < dag.upperBoundAsDouble(j);
}

bool NodeDoubleScalarSumPredicates::isWeightedNotMinPosition(Dag& dag, uint32_t i, uint32_t k) {
    const uint32_t j = dag.operand(i, k);
    const double x = dag.doubleValue(j);
    // Decided before the coefficient is read, so an undefined operand is a member even with
    // coefficient 0.
    if (std::isnan(x)) return true;
    const double c = coefficientAt(dag, i, k);
    // With c = -2 and x = 5 in bounds 0 to 5, the term -10 is already lowest: x < 5 fails, so k is
    // no member.
    return (c > 0 && x > dag.lowerBoundAsDouble(j)) || (c < 0 && x < dag.upperBoundAsDouble(j));
}

bool NodeDoubleScalarSumPredicates::isWeightedNotMaxPosition(Dag& dag, uint32_t i, uint32_t k) {
    const uint32_t j = dag.operand(i, k);
    const double x = dag.doubleValue(j);
    if (std::isnan(x)) return true;
    const double c = coefficientAt(dag, i, k);
    // The same operand passes here, since x > 0 lets the term rise from -10 to 0.
    return (c > 0 && x < dag.upperBoundAsDouble(j)) || (c < 0 && x > dag.lowerBoundAsDouble(j));
}

}  // namespace tarvek
