#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// The conditional: operand 0 (boolean) selects operand 1 when non-zero and
// operand 2 when zero; an undefined condition gives an undefined value. T is
// long long when both branches are boolean or integer, double otherwise.
// The picks either move the selected branch or switch the condition, chosen
// from the branch values, the selected branch's bounds and a coin.
template <typename T>
class NodeIf final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;

private:
    // The directed picks; down selects pickDecrease.
    bool pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down);
};

extern template class NodeIf<long long>;
extern template class NodeIf<double>;

}  // namespace tarvek
