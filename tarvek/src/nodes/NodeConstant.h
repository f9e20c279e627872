#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// Integer (kind 5) and double (kind 34) constants: the node's entry in the
// graph's constant table. They answer no pick and never change after init.
template <typename T>
class NodeConstant final : public NodeValue<T> {
public:
    // A constant needs its entry in the constant table.
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
};

extern template class NodeConstant<long long>;
extern template class NodeConstant<double>;

}  // namespace tarvek
