#include "nodes/NodeDoubleScalarSum.h"

#include <cmath>
#include <ostream>
#include <limits>

#include "kernel/KernelError.h"
#include "nodes/DoubleSumOperations.h"
#include "nodes/NodeArithmetic.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

// --- Shared by every double sum ---

namespace {

// Coefficient k of node i read from the graph: 1.0 for unit selectors.
template <typename KS>
double graphCoefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) {
    if constexpr (KS::kWeighted) return wordToDouble(graph.coefficients[static_cast<size_t>(graph.coefficientStart[i]) + k]);
    else return 1.0;
}

}  // namespace

void NodeDoubleScalarSum::checkSumChildren(Dag& dag, uint32_t i, bool weighted) {
    const DagFixedFields& g = dag.graph();
    const uint32_t n = g.operandCount(i);
    if (n == 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must contain at least one child.");
    const uint32_t m = g.coefficientCount(i);
    if (m != 1 && m != n + 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i),
                          " must have the same number of children and coefficients plus a constant");
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t t = dag.type(g.operands[static_cast<size_t>(g.operandStart[i]) + k]);
        if (t != valueBoolean && t != valueInteger && t != valueDouble) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", g.nodeToString(i),
                              " must have an integer or a double domain.");
        }
    }
    // A weighted sum reads n coefficients and the constant after them: a
    // single entry would make it read past its own entries. Refused after the
    // operand scan, so that the messages of the shared checks keep their order.
    if (weighted && m != n + 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i),
                          " must have the same number of children and coefficients plus a constant");
    }
}

// --- Template ---

template <typename S, typename CS, typename KS>
NodeDoubleScalarSumTemplate<S, CS, KS>::NodeDoubleScalarSumTemplate(const DagFixedFields& graph, uint32_t i) {
    const uint32_t n = graph.operandCount(i);
    notMinPositions_.init(n);
    notMaxPositions_.init(n);
}

template <typename S, typename CS, typename KS>
double NodeDoubleScalarSumTemplate<S, CS, KS>::tTerm(const Dag& dag, uint32_t i, uint32_t k) const {
    if constexpr (kWeighted) return weightedTValue(dag, i, k);
    else return dag.doubleTValue(dag.operand(i, k));
}

template <typename S, typename CS, typename KS>
double NodeDoubleScalarSumTemplate<S, CS, KS>::term(const Dag& dag, uint32_t i, uint32_t k) const {
    if constexpr (kWeighted) return weightedValue(dag, i, k);
    else return dag.doubleValue(dag.operand(i, k));
}

template <typename S, typename CS, typename KS>
double NodeDoubleScalarSumTemplate<S, CS, KS>::fullSum(const Dag& dag, uint32_t i, double& error) const {
    if constexpr (kWeighted) return sumWeightedTValues(dag, i, error);
    else return sumTValues(dag, i, error);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::isMinPredicate(Dag& dag, uint32_t i, uint32_t k) {
    if constexpr (kWeighted) return NodeDoubleScalarSumPredicates::isWeightedNotMinPosition(dag, i, k);
    else return NodeDoubleScalarSumPredicates::isNotMinPosition(dag, i, k);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::isMaxPredicate(Dag& dag, uint32_t i, uint32_t k) {
    if constexpr (kWeighted) return NodeDoubleScalarSumPredicates::isWeightedNotMaxPosition(dag, i, k);
    else return NodeDoubleScalarSumPredicates::isNotMaxPosition(dag, i, k);
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::checkChildren(Dag& dag, uint32_t i) {
    checkSumChildren(dag, i, kWeighted);
}

template <typename S, typename CS, typename KS>
double NodeDoubleScalarSumTemplate<S, CS, KS>::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t n = dag.operandCount(i);
    double s = CS::constant(dag, i, n);
    for (uint32_t k = 0; k < n; ++k) s += tTerm(dag, i, k);
    return std::isfinite(s) ? truncate(s) : s;
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::init(Dag& dag, uint32_t i) {
    NodeValue<double>::init(dag, i);
    dag.fillSubset(notMinPositions_, i, isMinPredicate);
    dag.fillSubset(notMaxPositions_, i, isMaxPredicate);
    double e = 0.0;
    double s = fullSum(dag, i, e);
    tExtendedValue_ = extendedValue_ = s;
    tExtendedError_ = extendedError_ = e;
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) {
    // The delta is always taken against the committed term: the running sum
    // holds every change since the last commit or rollback.
    double a = term(dag, i, position);
    double b = tTerm(dag, i, position);
    double d = 0.0;
    tExtendedValue_ = compensatedAddSub(tExtendedValue_, b, a, d);
    tExtendedError_ = d + tExtendedError_;
    if (tExtendedError_ == 0.0) return;
    // The accumulated error cannot change the published value.
    if (truncate(tExtendedValue_) == truncate(tExtendedValue_ + tExtendedError_)) return;
    Propagation& propagation = dag.propagation();
    if (propagation.recomputeOnDrift()) tExtendedValue_ = std::numeric_limits<double>::quiet_NaN();
    else propagation.setDriftDetected(true);
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::update(Dag& dag, uint32_t i) {
    if (std::isfinite(tExtendedValue_) && std::isfinite(extendedValue_)) {
        dag.setTValue(i, doubleToWord(truncate(tExtendedValue_)));
        return;
    }
    double e = 0.0;
    double s = fullSum(dag, i, e);
    tExtendedValue_ = s;
    tExtendedError_ = e;
    dag.setTValue(i, doubleToWord(truncate(s)));
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::commit(Dag& dag, uint32_t i) {
    extendedValue_ = tExtendedValue_;
    extendedError_ = tExtendedError_;
    NodeValue<double>::commit(dag, i);
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) {
    const uint32_t n = dag.operandCount(i);
    if (isMinPredicate(dag, i, position)) notMinPositions_.add(position, n);
    else notMinPositions_.remove(position, n);
    if (isMaxPredicate(dag, i, position)) notMaxPositions_.add(position, n);
    else notMaxPositions_.remove(position, n);
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::rollback(Dag& dag, uint32_t i) {
    tExtendedValue_ = extendedValue_;
    tExtendedError_ = extendedError_;
    NodeValue<double>::rollback(dag, i);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    return (NodeValue<double>::isCorrectlyCommitted(dag, i) || withinRoundingOfFreshSum(dag, i)) &&
           dag.checkSubset(notMinPositions_, i, isMinPredicate) && dag.checkSubset(notMaxPositions_, i, isMaxPredicate);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::withinRoundingOfFreshSum(Dag& dag, uint32_t i) {
    // Terms that cancel leave both the running sum and a fresh left-to-right
    // sum off by rounding that scales with the magnitude of the terms, not of
    // the result; differences within that bound are not a faulty update.
    const uint32_t n = dag.operandCount(i);
    const double constant = CS::constant(dag, i, n);
    double fresh = constant;
    double magnitude = std::fabs(constant);
    for (uint32_t k = 0; k < n; ++k) {
        const double t = tTerm(dag, i, k);
        fresh += t;
        magnitude += std::fabs(t);
    }
    const double v = dag.doubleValue(i);
    if (!std::isfinite(v) || !std::isfinite(fresh) || !std::isfinite(magnitude)) return false;
    constexpr double kUnitRoundoff = 0x1p-52;
    return std::fabs(v - fresh) <= 4.0 * (n + 1) * kUnitRoundoff * magnitude + kTolerance;
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::print(Dag& dag, uint32_t i, std::ostream& out) {
    NodeValue<double>::print(dag, i, out);
    out << "extendedValue=" << extendedValue_ << std::endl;
    out << "truncate(extendedValue)=" << truncate(extendedValue_) << std::endl;
    bool same = truncate(computeTValue(dag, i)) == truncate(extendedValue_);
    out << "truncate(extendedValue)=truncate(computeTValue)" << (same ? 1 : 0) << std::endl;
    out << "notMinPositionsIsCorrectlyCommitted=" << (dag.checkSubset(notMinPositions_, i, isMinPredicate) ? 1 : 0)
              << std::endl;
    out << "notMaxPositionsIsCorrectlyCommitted=" << (dag.checkSubset(notMaxPositions_, i, isMaxPredicate) ? 1 : 0)
              << std::endl;
    const uint32_t n = dag.operandCount(i);
    printSubset(out, "notMinPositions=", notMinPositions_, n);
    printSubset(out, "notMaxPositions=", notMaxPositions_, n);
    const DagFixedFields& g = dag.graph();
    const uint32_t m = g.coefficientCount(i);
    for (uint32_t j = 0; j < m; ++j) out << "data[" << j << "]=" << wordToDouble(dag.coefficientWord(i, j)) << " " << std::endl;
    out << std::endl;
}

template <typename S, typename CS, typename KS>
void NodeDoubleScalarSumTemplate<S, CS, KS>::accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) {
    visitor.visitDoubleScalarSumTemplate(*this, i);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i) || notMinPositions_.count() == 0) return false;
    uint32_t k = notMinPositions_.randomMember(seed, dag.operandCount(i));
    uint32_t o = dag.operand(i, k);
    // A negative coefficient turns the operand's increase into a decrease of the term.
    if (kWeighted && KS::coefficient(dag, i, k) < 0.0) return dag.pickIncrease(o, decision, seed);
    return dag.pickDecrease(o, decision, seed);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (dag.isUndefined(i) || notMaxPositions_.count() == 0) return false;
    uint32_t k = notMaxPositions_.randomMember(seed, dag.operandCount(i));
    uint32_t o = dag.operand(i, k);
    if (kWeighted && KS::coefficient(dag, i, k) < 0.0) return dag.pickDecrease(o, decision, seed);
    return dag.pickIncrease(o, decision, seed);
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return dag.pickChangeRandomOperand(i, decision, seed);
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::nbIncreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) {
    return notMaxPositions_.count();
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::nbDecreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) {
    return notMinPositions_.count();
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::increaseCandidate(Dag& dag, uint32_t i, uint32_t k) {
    return notMaxPositions_.rankElement(k, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::decreaseCandidate(Dag& dag, uint32_t i, uint32_t k) {
    return notMinPositions_.rankElement(k, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::isIncreaseCandidate(Dag& dag, uint32_t i, uint32_t position) {
    return notMaxPositions_.contains(position, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
bool NodeDoubleScalarSumTemplate<S, CS, KS>::isDecreaseCandidate(Dag& dag, uint32_t i, uint32_t position) {
    return notMinPositions_.contains(position, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) {
    return notMaxPositions_.randomMember(seed, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
uint32_t NodeDoubleScalarSumTemplate<S, CS, KS>::randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) {
    return notMinPositions_.randomMember(seed, dag.operandCount(i));
}

template <typename S, typename CS, typename KS>
double NodeDoubleScalarSumTemplate<S, CS, KS>::coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) {
    return graphCoefficient<KS>(graph, i, k);
}

#define TARVEK_DOUBLE_SUM_INSTANCE(S)                                                                     \
    template class NodeDoubleScalarSumTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector>; \
    template class NodeDoubleScalarSumTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector>;
TARVEK_SUBSET_KINDS(TARVEK_DOUBLE_SUM_INSTANCE)
#undef TARVEK_DOUBLE_SUM_INSTANCE

}  // namespace tarvek
