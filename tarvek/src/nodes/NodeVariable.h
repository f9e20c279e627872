#pragma once

#include <type_traits>

#include "nodes/NodeValue.h"

namespace tarvek {

// Boolean decision (kind 0): its value is whatever the search sets. The only
// node whose picks answer itself, so that every pick of the graph ends at a
// boolean decision.
class NodeBooleanVar final : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    long long computeTValue(Dag& dag, uint32_t i) override { return dag.tValue(i); }
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) override { addBoundViolationDelta(dag, i, c); }
};

// Integer (kind 1) and float (kind 2) decisions; their two operands are the
// constants of their bounds. They answer no pick.
template <typename T>
class NodeValueVariable final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    // Clamps the current value into the bounds; the operand check is not run
    // here (a solution load or the model close has placed the value).
    void init(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) override {
        if constexpr (std::is_same_v<T, long long>) this->addBoundViolationDelta(dag, i, c);
        else Node::addViolationDelta(dag, i, c);
    }
};

extern template class NodeValueVariable<long long>;
extern template class NodeValueVariable<double>;

}  // namespace tarvek
