#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// The element of an array that index expressions select: operand 0 is an
// array or an array of arrays, operands 1 .. k the indices, one per nesting
// level, the last indexing the innermost array. An unresolvable path or an
// index out of range gives the undefined value (NaN for T = double), never
// an error. Recomputed from scratch whenever the array or an index changes.
// The picks use the shapes of constant arrays to move the last index the
// right way, and otherwise move the selected element or an index.
template <typename T>
class NodeAt final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;

private:
    bool pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down);
};

extern template class NodeAt<long long>;
extern template class NodeAt<double>;

}  // namespace tarvek
