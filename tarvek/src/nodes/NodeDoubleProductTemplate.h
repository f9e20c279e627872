#pragma once

#include <cstdint>
#include <ostream>

#include "kernel/ValueWord.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "nodes/NodeProduct.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// Double product of a constant factor and boolean, integer or double
// operands, recomputed in full whenever the node is evaluated, strictly left
// to right from the constant; NaN, infinities and zeros follow the
// floating-point rules. The node keeps no state.
template <typename S, typename ConstantSelector>
class NodeDoubleProductTemplate final : public NodeDoubleProduct {
public:
    NodeDoubleProductTemplate(Dag& /*dag*/, uint32_t /*i*/) {}

    double computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        double p = ConstantSelector::constant(dag, i, n);
        for (uint32_t k = 0; k < n; ++k) p *= dag.doubleTValue(dag.operand(i, k));
        return p;
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeValue<double>::print(dag, i, out);
        const auto data = dag.graph().coefficientsOf(i);
        for (size_t e = 0; e < data.size(); ++e) {
            out << "data[" << e << "]=" << wordToDouble(data[e]) << " " << std::endl;
        }
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override {
        visitor.visitDoubleProductTemplate(*this, i);
    }

    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.isUndefined(i)) return false;
        return dag.pickChangeRandomOperand(i, decision, seed);
    }
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return pickDecrease(dag, i, decision, seed);
    }
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return dag.pickChangeRandomOperand(i, decision, seed);
    }
};

#define TARVEK_DECLARE_DOUBLE_PRODUCT(S) extern template class NodeDoubleProductTemplate<S, DoubleConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_DOUBLE_PRODUCT)
#undef TARVEK_DECLARE_DOUBLE_PRODUCT

}  // namespace tarvek
