#include "nodes/NodeDoubleScalarMinMax.h"

#include <cmath>
#include <ostream>
#include <limits>

#include "kernel/KernelError.h"
#include "nodes/DoubleExtremeOperations.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"

namespace tarvek {

#define TARVEK_EXTREMUM_TEMPLATE template <bool IsMax, typename S, typename CS, typename KS, typename Base>
#define TARVEK_EXTREMUM DoubleExtremumTemplate<IsMax, S, CS, KS, Base>

TARVEK_EXTREMUM_TEMPLATE
TARVEK_EXTREMUM::DoubleExtremumTemplate(const DagFixedFields& graph, uint32_t i) {
    const uint32_t n = graph.operandCount(i);
    supports_.init(n);
    candidates_.init(n);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isSupport(Dag& dag, uint32_t i, uint32_t k) {
    if constexpr (kWeighted) return isWeightedDoubleSupport(dag, i, k);
    else return isDoubleSupport(dag, i, k);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isCommittedSupport(Dag& dag, uint32_t i, uint32_t k) {
    if constexpr (kWeighted) return isCommittedWeightedDoubleSupport(dag, i, k);
    else return isCommittedDoubleSupport(dag, i, k);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isCandidate(Dag& dag, uint32_t i, uint32_t k) {
    if constexpr (IsMax) {
        if constexpr (kWeighted) return isWeightedDoubleIncreaseCandidate(dag, i, k);
        else return isDoubleIncreaseCandidate(dag, i, k);
    } else {
        if constexpr (kWeighted) return isWeightedDoubleDecreaseCandidate(dag, i, k);
        else return isDoubleDecreaseCandidate(dag, i, k);
    }
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::toRestState() {
    extremeOfModified_ = kRestExtreme;
    modifiedSupportsCount_ = 0;
    childrenModified_ = false;
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::checkChildren(Dag& dag, uint32_t i) {
    // A weighted node reads n coefficients and the constant after them: a
    // shorter list would make it read past its own entries.
    const uint32_t n = dag.operandCount(i);
    if (kWeighted && n > 0 && dag.graph().coefficientCount(i) != n + 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i),
                          " must have the same number of children and coefficients");
    }
    Base::checkChildren(dag, i);
}

TARVEK_EXTREMUM_TEMPLATE
double TARVEK_EXTREMUM::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t n = dag.operandCount(i);
    double r = CS::constant(dag, i, n);
    for (uint32_t k = 0; k < n; ++k) {
        double x = dag.doubleTValue(dag.operand(i, k));
        if (std::isnan(x)) return x;
        // Weighted terms are plain products, never truncated.
        double t = kWeighted ? x * KS::coefficient(dag, i, k) : x;
        if (std::isnan(r) || std::isnan(t)) {
            r = std::numeric_limits<double>::quiet_NaN();
        } else if (IsMax ? !(t < r) : !(t > r)) {
            // An equal term replaces r: the later operand wins a tie (+0.0 against -0.0).
            r = t;
        }
    }
    return r;
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::init(Dag& dag, uint32_t i) {
    NodeValue<double>::init(dag, i);
    dag.fillSubset(supports_, i, isSupport);
    dag.fillSubset(candidates_, i, isCandidate);
    toRestState();
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) {
    childrenModified_ = true;
    double x = dag.doubleTValue(child);
    double t = kWeighted ? x * KS::coefficient(dag, i, position) : x;
    // One undefined operand makes the extreme NaN until the next commit or rollback.
    extremeOfModified_ = IsMax ? doubleMax(extremeOfModified_, t) : doubleMin(extremeOfModified_, t);
    if (isCommittedSupport(dag, i, position)) ++modifiedSupportsCount_;
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::update(Dag& dag, uint32_t i) {
    if (!childrenModified_) return;
    const double m = extremeOfModified_;
    if (std::isnan(m)) {
        dag.setTValue(i, doubleToWord(m));
        return;
    }
    if (dag.isUndefined(i)) {
        // No operand supports an undefined value, so this always rescans.
        if (modifiedSupportsCount_ < supports_.count()) return;
        dag.setTValue(i, doubleToWord(truncate(computeTValue(dag, i))));
        return;
    }
    const double v = dag.doubleValue(i);
    // Every unchanged term lies at or beyond v, so a changed term that reached
    // v decides the new value.
    if (IsMax ? m >= v : m <= v) {
        dag.setTValue(i, doubleToWord(truncate(m)));
        return;
    }
    // Every changed term moved inward: an unchanged support still holds v.
    if (modifiedSupportsCount_ != supports_.count()) return;
    dag.setTValue(i, doubleToWord(truncate(computeTValue(dag, i))));
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::commit(Dag& dag, uint32_t i) {
    const double v = dag.doubleValue(i);
    const double x = dag.doubleTValue(i);
    if (!(v == x)) {
        // The value moved: every operand may have joined or left the
        // supports. The candidates follow the value (refreshed while the
        // committed value still holds the old one).
        dag.fillSubset(supports_, i, isSupport);
        if constexpr (IsMax) {
            if constexpr (kWeighted) refreshWeightedDoubleIncreaseCandidates(candidates_, dag, i);
            else refreshDoubleIncreaseCandidates(candidates_, dag, i);
        } else {
            if constexpr (kWeighted) refreshWeightedDoubleDecreaseCandidates(candidates_, dag, i);
            else refreshDoubleDecreaseCandidates(candidates_, dag, i);
        }
    }
    NodeValue<double>::commit(dag, i);
    toRestState();
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) {
    // When the node's value moves, its own commit rebuilds the supports.
    if (!(dag.doubleValue(i) == dag.doubleTValue(i))) return;
    const uint32_t n = dag.operandCount(i);
    if (isSupport(dag, i, position)) supports_.add(position, n);
    else supports_.remove(position, n);
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::rollback(Dag& dag, uint32_t i) {
    NodeValue<double>::rollback(dag, i);
    toRestState();
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    return NodeValue<double>::isCorrectlyCommitted(dag, i) && dag.checkSubset(supports_, i, isSupport) &&
           dag.checkSubset(candidates_, i, isCandidate) && modifiedSupportsCount_ == 0 &&
           extremeOfModified_ == kRestExtreme;
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::print(Dag& dag, uint32_t i, std::ostream& out) {
    NodeValue<double>::print(dag, i, out);
    const uint32_t n = dag.operandCount(i);
    out << "supportsCorrectlyCommitted=" << (dag.checkSubset(supports_, i, isSupport) ? 1 : 0) << std::endl;
    out << (IsMax ? "increaseCandidatesCorrectlyInitialized=" : "decreaseCandidatesCorrectlyInitialized=")
              << (dag.checkSubset(candidates_, i, isCandidate) ? 1 : 0) << std::endl;
    printSubset(out, "supports=", supports_, n);
    printSubset(out, IsMax ? "increaseCandidates=" : "decreaseCandidates=", candidates_, n);
    out << "modifiedSupportsCount=" << modifiedSupportsCount_ << std::endl;
    out << (IsMax ? "maximumOfModifiedNodes=" : "minimumOfModifiedNodes=") << extremeOfModified_ << std::endl;
    out << "childrenModified=" << (childrenModified_ ? 1 : 0) << std::endl;
    if (IsMax) out << "data" << std::endl;
    const DagFixedFields& g = dag.graph();
    const uint32_t m = g.coefficientCount(i);
    for (uint32_t j = 0; j < m; ++j) out << "data[" << j << "]=" << wordToDouble(dag.coefficientWord(i, j)) << " " << std::endl;
    out << std::endl;
}

TARVEK_EXTREMUM_TEMPLATE
void TARVEK_EXTREMUM::accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) {
    if constexpr (IsMax) visitor.visitDoubleScalarMaxTemplate(*this, i);
    else visitor.visitDoubleScalarMinTemplate(*this, i);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::pickThrough(Dag& dag, uint32_t i, const S& set, bool raise, uint32_t& decision,
                                  uint32_t& seed) {
    if (dag.isUndefined(i) || set.count() == 0) return false;
    uint32_t k = set.randomMember(seed, dag.operandCount(i));
    uint32_t o = dag.operand(i, k);
    // A negative coefficient reverses the direction; zero counts as non-negative.
    if (kWeighted && KS::coefficient(dag, i, k) < 0.0) raise = !raise;
    return raise ? dag.pickIncrease(o, decision, seed) : dag.pickDecrease(o, decision, seed);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickThrough(dag, i, decreaseSide(), false, decision, seed);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickThrough(dag, i, increaseSide(), true, decision, seed);
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i)) {
        // supports is empty while the value is undefined: no decision.
        if (supports_.count() == 0) return false;
        uint32_t k = supports_.randomMember(seed, dag.operandCount(i));
        return dag.pickChange(dag.operand(i, k), decision, seed);
    }
    const bool atUpper = dag.isAtUpperBound(i);
    const bool atLower = dag.isAtLowerBound(i);
    if (atUpper && !atLower) {
        nextRandom(seed);
        return pickDecrease(dag, i, decision, seed);
    }
    if (atLower && !atUpper) {
        nextRandom(seed);
        return pickIncrease(dag, i, decision, seed);
    }
    return false;
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::nbIncreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) {
    return increaseSide().count();
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::nbDecreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) {
    return decreaseSide().count();
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::increaseCandidate(Dag& /*dag*/, uint32_t /*i*/, uint32_t /*k*/) {
    return 0;
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::decreaseCandidate(Dag& /*dag*/, uint32_t /*i*/, uint32_t /*k*/) {
    return 0;
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isIncreaseCandidate(Dag& /*dag*/, uint32_t /*i*/, uint32_t /*position*/) {
    return false;
}

TARVEK_EXTREMUM_TEMPLATE
bool TARVEK_EXTREMUM::isDecreaseCandidate(Dag& /*dag*/, uint32_t /*i*/, uint32_t /*position*/) {
    return false;
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) {
    return increaseSide().randomMember(seed, dag.operandCount(i));
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) {
    return decreaseSide().randomMember(seed, dag.operandCount(i));
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::nbSupports() {
    return supports_.count();
}

TARVEK_EXTREMUM_TEMPLATE
uint32_t TARVEK_EXTREMUM::randomSupport(uint32_t& seed, uint32_t n) {
    return supports_.randomMember(seed, n);
}

TARVEK_EXTREMUM_TEMPLATE
double TARVEK_EXTREMUM::coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) {
    if constexpr (kWeighted) return wordToDouble(graph.coefficients[static_cast<size_t>(graph.coefficientStart[i]) + k]);
    else return 1.0;
}

#undef TARVEK_EXTREMUM
#undef TARVEK_EXTREMUM_TEMPLATE

#define TARVEK_DOUBLE_EXTREMUM_INSTANCE(S)                                                                              \
    template class DoubleExtremumTemplate<false, S, DoubleConstantSelector, DoubleOneCoefficientSelector,               \
                                          NodeScalarMin<double>>;                                                       \
    template class DoubleExtremumTemplate<false, S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector,       \
                                          NodeScalarMin<double>>;                                                       \
    template class DoubleExtremumTemplate<true, S, DoubleConstantSelector, DoubleOneCoefficientSelector,                \
                                          NodeScalarMax<double>>;                                                       \
    template class DoubleExtremumTemplate<true, S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector,        \
                                          NodeScalarMax<double>>;
TARVEK_SUBSET_KINDS(TARVEK_DOUBLE_EXTREMUM_INSTANCE)
#undef TARVEK_DOUBLE_EXTREMUM_INSTANCE

}  // namespace tarvek
