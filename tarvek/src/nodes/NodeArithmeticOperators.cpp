#include "nodes/NodeArithmeticOperators.h"

#include <cmath>
#include <type_traits>

#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"

namespace tarvek {

namespace {

bool isIntegerOperand(Dag& dag, uint32_t node) { return dag.type(node) <= valueInteger; }
bool isNumericOperand(Dag& dag, uint32_t node) { return dag.type(node) <= valueDouble; }

void requireOperandCount(Dag& dag, uint32_t i, uint32_t count, const char* ending) {
    if (dag.operandCount(i) != count) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), ending);
    }
}

// |x| on the extended integers: -inf gives +inf, undefined stays undefined.
int64_t extendedAbs(int64_t x) { return x < 0 && x != kIntUndefined ? wrappingNeg(x) : x; }

}  // namespace

// --- NodeAbs ---

template <typename T>
void NodeAbs<T>::checkChildren(Dag& dag, uint32_t i) {
    requireOperandCount(dag, i, 1, " must have exactly one child.");
    const uint32_t a = dag.operand(i, 0);
    if constexpr (std::is_same_v<T, double>) {
        if (!isNumericOperand(dag, a)) {
            throw kernelError(QZ_ERROR_INTERNAL, "First child of ", dag.graph().nodeToString(i),
                              " must have an integer domain or a double domain.");
        }
    } else if (!isIntegerOperand(dag, a)) {
        throw kernelError(QZ_ERROR_INTERNAL, "First child of ", dag.graph().nodeToString(i),
                          " must have an integer domain.");
    }
}

template <typename T>
T NodeAbs<T>::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t a = dag.operand(i, 0);
    if constexpr (std::is_same_v<T, double>) {
        const double x = dag.doubleTValue(a);
        if (x == 0.0) return 0.0;
        return std::fabs(x);
    } else {
        return extendedAbs(dag.tValue(a));
    }
}

template <typename T>
void NodeAbs<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitAbsDouble(*this, i);
    else visitor.visitAbsInt(*this, i);
}

template <typename T>
bool NodeAbs<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t a = dag.operand(i, 0);
    if constexpr (std::is_same_v<T, double>) {
        const double x = dag.doubleValue(a);
        if (dag.isUndefined(i) || x == 0.0) return false;
        return x > 0.0 ? dag.pickDecrease(a, decision, seed) : dag.pickIncrease(a, decision, seed);
    } else {
        const int64_t x = dag.value(a);
        if (dag.value(i) == kIntUndefined || x == 0) return false;
        return x < 0 ? dag.pickIncrease(a, decision, seed) : dag.pickDecrease(a, decision, seed);
    }
}

template <typename T>
bool NodeAbs<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t a = dag.operand(i, 0);
    bool towardsZeroOrBelow;
    if constexpr (std::is_same_v<T, double>) {
        if (dag.isUndefined(i)) return false;
        towardsZeroOrBelow = dag.doubleValue(a) <= 0.0;
    } else {
        if (dag.value(i) == kIntUndefined) return false;
        towardsZeroOrBelow = dag.value(a) <= 0;
    }
    return towardsZeroOrBelow ? dag.pickDecrease(a, decision, seed) : dag.pickIncrease(a, decision, seed);
}

template <typename T>
bool NodeAbs<T>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return dag.pickChange(dag.operand(i, 0), decision, seed);
}

// --- NodeDistance ---

template <typename T>
void NodeDistance<T>::checkChildren(Dag& dag, uint32_t i) {
    requireOperandCount(dag, i, 2, " must have exactly two children.");
    static const char* const kPosition[2] = {"First child of ", "Second child of "};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t a = dag.operand(i, k);
        if constexpr (std::is_same_v<T, double>) {
            if (!isNumericOperand(dag, a)) {
                throw kernelError(QZ_ERROR_INTERNAL, kPosition[k], dag.graph().nodeToString(i),
                                  " must have an integer domain or a double domain.");
            }
        } else if (!isIntegerOperand(dag, a)) {
            throw kernelError(QZ_ERROR_INTERNAL, kPosition[k], dag.graph().nodeToString(i),
                              " must have an integer domain.");
        }
    }
}

template <typename T>
T NodeDistance<T>::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t a = dag.operand(i, 0);
    const uint32_t b = dag.operand(i, 1);
    if constexpr (std::is_same_v<T, double>) {
        return std::fabs(dag.doubleTValue(b) - dag.doubleTValue(a));
    } else {
        const int64_t x = dag.tValue(a);
        const int64_t y = dag.tValue(b);
        if (x == kIntUndefined || y == kIntUndefined) return kIntUndefined;
        return extendedAbs(wrappingSub(x, y));
    }
}

template <typename T>
void NodeDistance<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitDistanceDouble(*this, i);
    else visitor.visitDistanceInt(*this, i);
}

template <typename T>
bool NodeDistance<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if constexpr (std::is_same_v<T, double>) {
        const double v = dag.doubleValue(i);
        if (std::isnan(v) || approxEqual(v, 0.0, kTolerance)) return false;
        return dag.pickNarrowDoubleDifference(i, decision, seed);
    } else {
        const int64_t v = dag.value(i);
        if (v == kIntUndefined || v == 0) return false;
        return dag.pickNarrowDifference(i, decision, seed);
    }
}

template <typename T>
bool NodeDistance<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) return false;
    if constexpr (std::is_same_v<T, double>) return dag.pickWidenDoubleDifference(i, decision, seed);
    else return dag.pickWidenDifference(i, decision, seed);
}

template <typename T>
bool NodeDistance<T>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return dag.pickChangeRandomOperand(i, decision, seed);
}

// --- NodeModulo ---

void NodeModulo::checkChildren(Dag& dag, uint32_t i) {
    requireOperandCount(dag, i, 2, " must have exactly two children.");
    for (uint32_t k = 0; k < 2; ++k) {
        if (!isIntegerOperand(dag, dag.operand(i, k))) {
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", dag.graph().nodeToString(i),
                              " must have an integer domain.");
        }
    }
}

long long NodeModulo::computeTValue(Dag& dag, uint32_t i) {
    const int64_t a = dag.tValue(dag.operand(i, 0));
    const int64_t b = dag.tValue(dag.operand(i, 1));
    if (a == kIntUndefined || b == kIntUndefined || b == 0) return kIntUndefined;
    // The one overflowing quotient, INT64_MIN / -1, needs the undefined code
    // as dividend, which was excluded above.
    return a % b;
}

void NodeModulo::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitModulo(*this, i); }

bool NodeModulo::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.value(i) == kIntUndefined) return false;
    const uint32_t dividend = dag.operand(i, 0);
    if (dag.value(dividend) != 0) return dag.pickChangeRandomOperand(i, decision, seed);
    const int64_t divisor = dag.value(dag.operand(i, 1));
    return divisor > 0 ? dag.pickDecrease(dividend, decision, seed) : dag.pickIncrease(dividend, decision, seed);
}

bool NodeModulo::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.value(i) == kIntUndefined) return false;
    const uint32_t dividend = dag.operand(i, 0);
    if (dag.value(dividend) != 0) return dag.pickChangeRandomOperand(i, decision, seed);
    const int64_t divisor = dag.value(dag.operand(i, 1));
    return divisor > 0 ? dag.pickIncrease(dividend, decision, seed) : dag.pickDecrease(dividend, decision, seed);
}

bool NodeModulo::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t dividend = dag.operand(i, 0);
    const int64_t a = dag.value(dividend);
    if (a != kIntUndefined && a != 0) return dag.pickChangeRandomOperand(i, decision, seed);
    return dag.pickChange(dividend, decision, seed);
}

// --- NodeDoubleDivide ---

void NodeDoubleDivide::checkChildren(Dag& dag, uint32_t i) {
    requireOperandCount(dag, i, 2, " must have exactly two children.");
    for (uint32_t k = 0; k < 2; ++k) {
        if (!isNumericOperand(dag, dag.operand(i, k))) {
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", dag.graph().nodeToString(i),
                              " must have an integer or a double domain.");
        }
    }
}

double NodeDoubleDivide::computeTValue(Dag& dag, uint32_t i) {
    return dag.doubleTValue(dag.operand(i, 0)) / dag.doubleTValue(dag.operand(i, 1));
}

void NodeDoubleDivide::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitDoubleDivide(*this, i); }

namespace {

// The divisor counts as positive only clearly above zero.
bool isPositiveDivisor(double y) { return y > 0.0 && !approxEqual(y, 0.0, kTolerance); }

}  // namespace

bool NodeDoubleDivide::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) return false;
    const uint32_t dividend = dag.operand(i, 0);
    const bool zero = approxEqual(dag.doubleValue(dividend), 0.0, kTolerance);
    if (isPositiveDivisor(dag.doubleValue(dag.operand(i, 1)))) {
        return zero ? dag.pickDecrease(dividend, decision, seed) : dag.pickDecreaseDoubleDifference(i, decision, seed);
    }
    return zero ? dag.pickIncrease(dividend, decision, seed) : dag.pickIncreaseDoubleDifference(i, decision, seed);
}

bool NodeDoubleDivide::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) return false;
    const uint32_t dividend = dag.operand(i, 0);
    const bool zero = approxEqual(dag.doubleValue(dividend), 0.0, kTolerance);
    if (isPositiveDivisor(dag.doubleValue(dag.operand(i, 1)))) {
        return zero ? dag.pickIncrease(dividend, decision, seed) : dag.pickIncreaseDoubleDifference(i, decision, seed);
    }
    return zero ? dag.pickDecrease(dividend, decision, seed) : dag.pickDecreaseDoubleDifference(i, decision, seed);
}

bool NodeDoubleDivide::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t dividend = dag.operand(i, 0);
    const uint32_t divisor = dag.operand(i, 1);
    const double x = dag.doubleValue(dividend);
    if (dag.isUndefined(i)) {
        // A NaN quotient of a defined dividend comes from the divisor (0 / 0
        // or a NaN divisor).
        if (!std::isnan(x)) return dag.pickChange(divisor, decision, seed);
        const double y = dag.doubleValue(divisor);
        if (!std::isnan(y) && !approxEqual(y, 0.0, kTolerance)) return dag.pickChange(dividend, decision, seed);
        return dag.pickChangeRandomOperand(i, decision, seed);
    }
    if (approxEqual(x, 0.0, kTolerance)) return dag.pickChange(dividend, decision, seed);
    return dag.pickChangeRandomOperand(i, decision, seed);
}

// --- NodeDoublePow ---

void NodeDoublePow::checkChildren(Dag& dag, uint32_t i) {
    requireOperandCount(dag, i, 2, " must have exactly two children.");
    // Both operands are read as numbers, so the exponent is checked as well
    // as the base.
    for (uint32_t k = 0; k < 2; ++k) {
        if (!isNumericOperand(dag, dag.operand(i, k))) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child of ", dag.graph().nodeToString(i),
                              " must have an integer or double domain.");
        }
    }
}

double NodeDoublePow::computeTValue(Dag& dag, uint32_t i) {
    return safePow(dag.doubleTValue(dag.operand(i, 0)), dag.doubleTValue(dag.operand(i, 1)));
}

void NodeDoublePow::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitDoublePow(*this, i); }

bool NodeDoublePow::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) return false;
    const uint32_t base = dag.operand(i, 0);
    const uint32_t exponent = dag.operand(i, 1);
    const double x = dag.doubleValue(base);
    if (randomCoin(seed)) {
        // Above 1 a smaller exponent lowers the power, below 1 a larger one.
        if (x >= 1.0 && !dag.isAtLowerBoundDefined(exponent)) return dag.pickDecrease(exponent, decision, seed);
        if (x < 1.0 && !dag.isAtUpperBoundDefined(exponent)) return dag.pickIncrease(exponent, decision, seed);
    }
    if (!dag.isAtLowerBoundDefined(base)) return dag.pickDecrease(base, decision, seed);
    return false;
}

bool NodeDoublePow::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) return false;
    const uint32_t base = dag.operand(i, 0);
    const uint32_t exponent = dag.operand(i, 1);
    const double x = dag.doubleValue(base);
    if (randomCoin(seed)) {
        if (x >= 1.0 && !dag.isAtUpperBoundDefined(exponent)) return dag.pickIncrease(exponent, decision, seed);
        if (x < 1.0 && !dag.isAtLowerBoundDefined(exponent)) return dag.pickDecrease(exponent, decision, seed);
    }
    if (!dag.isAtUpperBoundDefined(base)) return dag.pickIncrease(base, decision, seed);
    return false;
}

bool NodeDoublePow::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t base = dag.operand(i, 0);
    const uint32_t exponent = dag.operand(i, 1);
    if (randomCoin(seed) && !dag.isFixed(base)) return dag.pickChange(base, decision, seed);
    if (dag.isFixed(exponent)) return false;
    return dag.pickChange(exponent, decision, seed);
}

template class NodeAbs<long long>;
template class NodeAbs<double>;
template class NodeDistance<long long>;
template class NodeDistance<double>;

}  // namespace tarvek
