#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// The scalar arithmetic operators that are not aggregates: absolute value,
// distance, integer remainder, double division and power. None keeps state:
// each value is recomputed from its one or two operands, and the picks tell
// the search which operand to move, and which way, to push the value.

// |a| of one operand: integer (T = long long, -inf gives +inf) or double
// (T = double, either zero gives +0.0).
template <typename T>
class NodeAbs final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

// |a - b| of two operands; the integer version subtracts with wrap-around,
// the infinities taking part as plain numbers.
template <typename T>
class NodeDistance final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

// a mod b of the truncating division (the sign of a); undefined for a zero
// divisor.
class NodeModulo final : public NodeValue<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

// a / b in IEEE arithmetic: a zero divisor gives an infinity, 0 / 0 NaN.
class NodeDoubleDivide final : public NodeValue<double> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

// safePow of the base (operand 0) and the exponent (operand 1).
class NodeDoublePow final : public NodeValue<double> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

extern template class NodeAbs<long long>;
extern template class NodeAbs<double>;
extern template class NodeDistance<long long>;
extern template class NodeDistance<double>;

}  // namespace tarvek
