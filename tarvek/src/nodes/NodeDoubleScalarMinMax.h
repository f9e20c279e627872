#pragma once

#include <cstdint>
#include <limits>

#include "nodes/Dag.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "nodes/NodeScalarMax.h"
#include "nodes/NodeScalarMaxTemplate.h"
#include "nodes/NodeScalarMinTemplate.h"
#include "nodes/Subset.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// The minimum (IsMax false) or maximum (IsMax true) of a constant and of the
// (optionally weighted) values of the operands, evaluated incrementally.
//
// supports holds the operands whose term equals the node's value; the
// candidate set holds the operands whose term can still pass the node's value
// away from the node's bound (below a minimum, above a maximum). Both describe
// the committed state. During a move the node folds the changed terms into
// one extreme and counts how many committed supports changed: a changed term
// at or beyond the committed value decides the new value at once, and when
// every changed term moved inward the value can only change if every support
// moved, the one case that rescans the operands.
template <bool IsMax, typename S, typename ConstantSelector, typename CoefficientSelector, typename Base>
class DoubleExtremumTemplate : public Base {
public:
    static constexpr bool kWeighted = CoefficientSelector::kWeighted;

    // Empty subsets (Subset<T> kinds sized for the node's operands), rest state.
    DoubleExtremumTemplate(const DagFixedFields& graph, uint32_t i);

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
    uint32_t nbSupports() override;
    uint32_t randomSupport(uint32_t& seed, uint32_t n) override;
    double coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) override;

    // Read access to the incremental state, for checks and tests.
    const S& supports() const { return supports_; }
    // decreaseCandidates of a minimum, increaseCandidates of a maximum.
    const S& candidates() const { return candidates_; }
    // minimumOfModifiedNodes of a minimum, maximumOfModifiedNodes of a maximum.
    double extremeOfModifiedNodes() const { return extremeOfModified_; }
    uint32_t modifiedSupportsCount() const { return modifiedSupportsCount_; }
    bool childrenModified() const { return childrenModified_; }

private:
    static constexpr double kRestExtreme =
        IsMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    static bool isSupport(Dag& dag, uint32_t i, uint32_t k);
    static bool isCommittedSupport(Dag& dag, uint32_t i, uint32_t k);
    static bool isCandidate(Dag& dag, uint32_t i, uint32_t k);
    // Draws a member of the set and asks its operand to move the term up
    // (raise) or down.
    bool pickThrough(Dag& dag, uint32_t i, const S& set, bool raise, uint32_t& decision, uint32_t& seed);
    void toRestState();
    // The sets on each side: raising a minimum means raising a support,
    // lowering it means lowering a candidate; a maximum mirrors this.
    const S& increaseSide() const { return IsMax ? candidates_ : supports_; }
    const S& decreaseSide() const { return IsMax ? supports_ : candidates_; }

    S supports_;
    S candidates_;
    double extremeOfModified_ = kRestExtreme;
    uint32_t modifiedSupportsCount_ = 0;
    bool childrenModified_ = false;
};

template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeScalarMinTemplate<S, ConstantSelector, CoefficientSelector, double> final
    : public DoubleExtremumTemplate<false, S, ConstantSelector, CoefficientSelector, NodeScalarMin<double>> {
public:
    using DoubleExtremumTemplate<false, S, ConstantSelector, CoefficientSelector,
                                 NodeScalarMin<double>>::DoubleExtremumTemplate;
};

template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeScalarMaxTemplate<S, ConstantSelector, CoefficientSelector, double> final
    : public DoubleExtremumTemplate<true, S, ConstantSelector, CoefficientSelector, NodeScalarMax<double>> {
public:
    using DoubleExtremumTemplate<true, S, ConstantSelector, CoefficientSelector,
                                 NodeScalarMax<double>>::DoubleExtremumTemplate;
};

#define TARVEK_DOUBLE_EXTREMUM_EXTERN(S)                                                                          \
    extern template class DoubleExtremumTemplate<false, S, DoubleConstantSelector, DoubleOneCoefficientSelector,  \
                                                 NodeScalarMin<double>>;                                          \
    extern template class DoubleExtremumTemplate<false, S, DoubleCoefficientConstantSelector,                     \
                                                 DoubleCoefficientSelector, NodeScalarMin<double>>;               \
    extern template class DoubleExtremumTemplate<true, S, DoubleConstantSelector, DoubleOneCoefficientSelector,   \
                                                 NodeScalarMax<double>>;                                          \
    extern template class DoubleExtremumTemplate<true, S, DoubleCoefficientConstantSelector,                      \
                                                 DoubleCoefficientSelector, NodeScalarMax<double>>;
TARVEK_SUBSET_KINDS(TARVEK_DOUBLE_EXTREMUM_EXTERN)
#undef TARVEK_DOUBLE_EXTREMUM_EXTERN

}  // namespace tarvek
