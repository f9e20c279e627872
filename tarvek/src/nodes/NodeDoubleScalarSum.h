#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "nodes/NodeValue.h"
#include "nodes/Subset.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// Common type of every double sum, unit or weighted, over every subset kind:
// callers that handle all instances alike (the targeting visitor) use it.
class NodeDoubleScalarSum : public NodeValue<double> {
public:
    // Coefficient of operand k: 1.0 for a unit sum, entry k of the node's
    // coefficient list for a weighted sum.
    virtual double coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) = 0;

protected:
    // Operand checks of the double sums; a weighted sum needs its n
    // coefficients and the constant.
    static void checkSumChildren(Dag& dag, uint32_t i, bool weighted);
};

// constant + sum of coefficient(k) * operand(k), evaluated incrementally.
//
// The node keeps a running sum (not truncated) with an estimate of the
// rounding error accumulated in it since it was last computed from scratch.
// Each changed operand adds its delta against its committed term with a
// compensated add-subtract; once the accumulated error could change the
// published, truncated value, the sum is recomputed from all operands (or,
// while the propagation defers recomputations, the drift is reported so that
// the heuristic re-evaluates the move exactly before accepting it).
//
// notMinPositions and notMaxPositions hold, for the committed state, the
// operands whose term can still go down and up; the picks and the candidate
// operations of the search rest on them.
template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeDoubleScalarSumTemplate final : public NodeDoubleScalarSum {
public:
    static constexpr bool kWeighted = CoefficientSelector::kWeighted;

    // Both subsets empty (Subset<T> kinds sized for the node's operands).
    NodeDoubleScalarSumTemplate(const DagFixedFields& graph, uint32_t i);

    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void commit(Dag& dag, uint32_t i) override;
    void commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void print(Dag& dag, uint32_t i, std::ostream& out) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    uint32_t nbIncreaseCandidates(Dag& dag, uint32_t i) override;
    uint32_t nbDecreaseCandidates(Dag& dag, uint32_t i) override;
    uint32_t increaseCandidate(Dag& dag, uint32_t i, uint32_t k) override;
    uint32_t decreaseCandidate(Dag& dag, uint32_t i, uint32_t k) override;
    bool isIncreaseCandidate(Dag& dag, uint32_t i, uint32_t position) override;
    bool isDecreaseCandidate(Dag& dag, uint32_t i, uint32_t position) override;
    uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override;
    uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    double coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) override;

    // Read access to the incremental state, for checks and tests.
    const S& notMinPositions() const { return notMinPositions_; }
    const S& notMaxPositions() const { return notMaxPositions_; }
    double tExtendedValue() const { return tExtendedValue_; }
    double tExtendedError() const { return tExtendedError_; }
    double extendedValue() const { return extendedValue_; }
    double extendedError() const { return extendedError_; }

private:
    // The term of operand k from its tentative (committed) value.
    double tTerm(const Dag& dag, uint32_t i, uint32_t k) const;
    double term(const Dag& dag, uint32_t i, uint32_t k) const;
    bool withinRoundingOfFreshSum(Dag& dag, uint32_t i);
    // Constant plus every tentative term, compensated, with its error estimate.
    double fullSum(const Dag& dag, uint32_t i, double& error) const;
    static bool isMinPredicate(Dag& dag, uint32_t i, uint32_t k);
    static bool isMaxPredicate(Dag& dag, uint32_t i, uint32_t k);

    S notMinPositions_;
    S notMaxPositions_;
    double tExtendedValue_ = 0.0;
    double tExtendedError_ = 0.0;
    double extendedValue_ = 0.0;
    double extendedError_ = 0.0;
};

// The twenty instances: both selector pairs over the ten subset kinds.

#define TARVEK_DOUBLE_SUM_EXTERN(S)                                                                   \
    extern template class NodeDoubleScalarSumTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector>; \
    extern template class NodeDoubleScalarSumTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector>;
TARVEK_SUBSET_KINDS(TARVEK_DOUBLE_SUM_EXTERN)
#undef TARVEK_DOUBLE_SUM_EXTERN

}  // namespace tarvek
