#include "nodes/DoubleExtremeOperations.h"

namespace tarvek {

namespace {

double coefficientAt(const Dag& dag, uint32_t i, uint32_t k) { return wordToDouble(dag.coefficientWord(i, k)); }

// The best term of operand k in the node's direction, against t.
template <bool kMax, bool kWeighted>
bool isCandidate(Dag& dag, uint32_t i, uint32_t k) {
    const double t = dag.doubleTValue(i);
    if (std::isnan(t)) return false;
    if (kMax ? t >= dag.upperBoundAsDouble(i) : t <= dag.lowerBoundAsDouble(i)) return false;
    const uint32_t j = dag.operand(i, k);
    if constexpr (!kWeighted) {
        return kMax ? t < dag.upperBoundAsDouble(j) : t > dag.lowerBoundAsDouble(j);
    } else {
        const double a = coefficientAt(dag, i, k);
        // The bound that moves the term the node's way; a zero (or NaN)
        // coefficient takes the lower bound for a maximum, the upper for a minimum.
        const bool upper = kMax == (a > 0.0);
        const double b = upper ? dag.upperBoundAsDouble(j) : dag.lowerBoundAsDouble(j);
        return kMax ? t < b * a : t > b * a;
    }
}

}  // namespace

bool isDoubleSupport(Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleTValue(dag.operand(i, k)) == dag.doubleTValue(i);
}

bool isWeightedDoubleSupport(Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleTValue(dag.operand(i, k)) * coefficientAt(dag, i, k) == dag.doubleTValue(i);
}

bool isCommittedDoubleSupport(Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleValue(dag.operand(i, k)) == dag.doubleValue(i);
}

bool isCommittedWeightedDoubleSupport(Dag& dag, uint32_t i, uint32_t k) {
    return dag.doubleValue(dag.operand(i, k)) * coefficientAt(dag, i, k) == dag.doubleValue(i);
}

bool isDoubleIncreaseCandidate(Dag& dag, uint32_t i, uint32_t k) { return isCandidate<true, false>(dag, i, k); }
bool isWeightedDoubleIncreaseCandidate(Dag& dag, uint32_t i, uint32_t k) { return isCandidate<true, true>(dag, i, k); }
bool isDoubleDecreaseCandidate(Dag& dag, uint32_t i, uint32_t k) { return isCandidate<false, false>(dag, i, k); }
bool isWeightedDoubleDecreaseCandidate(Dag& dag, uint32_t i, uint32_t k) { return isCandidate<false, true>(dag, i, k); }

}  // namespace tarvek
