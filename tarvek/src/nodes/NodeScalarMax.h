#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/NodeValue.h"

namespace tarvek {

// Operand check of the double minima and maxima: at least one operand, a
// coefficient run of 1 or n + 1 entries, boolean, integer or double operands.
// (The integer ones share the check of the integer sums.)
void checkDoubleExtremeChildren(Dag& dag, uint32_t i);

// Abstract base of every maximum template, integer (T = long long) and double.
// Besides the node protocol it exposes its supports (the operand positions
// whose term equals the node's value) and the coefficient of each position,
// which the targeting visitors divide by.
template <typename T>
class NodeScalarMax : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    // Number of supports.
    virtual uint32_t nbSupports() = 0;
    // A uniformly drawn support, all bits set when there is none.
    virtual uint32_t randomSupport(uint32_t& seed, uint32_t n) = 0;
    // The coefficient of the operand at the position.
    virtual T coefficient(const DagFixedFields& graph, uint32_t i, uint32_t position) = 0;
};

// Abstract base of every minimum template; the same operations.
template <typename T>
class NodeScalarMin : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    virtual uint32_t nbSupports() = 0;
    virtual uint32_t randomSupport(uint32_t& seed, uint32_t n) = 0;
    virtual T coefficient(const DagFixedFields& graph, uint32_t i, uint32_t position) = 0;
};

extern template class NodeScalarMax<long long>;
extern template class NodeScalarMax<double>;
extern template class NodeScalarMin<long long>;
extern template class NodeScalarMin<double>;

}  // namespace tarvek
