#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// Base of the six comparisons of two operands a (operand 0) and b (operand
// 1), over integer or boolean operands (T = long long) or over operands of
// any numeric type compared as doubles with the tolerance (T = double). The
// value is boolean; undefined when an operand is undefined. When the node's
// bounds require it to be true (or false) and it is not, its violation
// measures how far the operands are from satisfying the requirement.
template <typename T>
class NodeComparison : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    int64_t intViolation(Dag& dag, uint32_t i) override;
    double doubleViolation(Dag& dag, uint32_t i) override;
    int64_t intTViolation(Dag& dag, uint32_t i) override;
    double doubleTViolation(Dag& dag, uint32_t i) override;

    // How far a and b are from making the comparison hold (or fail when
    // mustBeFalse); the integer amount may be undefined.
    virtual T violationAmount(T a, T b, bool mustBeFalse) const = 0;
    virtual bool compare(T a, T b) const = 0;

protected:
    // The violation of the committed (tentative) state: 0 within bounds.
    int64_t intViolationOf(Dag& dag, uint32_t i, bool tentative);
    double doubleViolationOf(Dag& dag, uint32_t i, bool tentative);
};

template <typename T>
class NodeEq final : public NodeComparison<T> {
public:
    void addViolation(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

template <typename T>
class NodeNeq final : public NodeComparison<T> {
public:
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

// a >= b and a > b share their picks: raising a - b makes them true.
template <typename T>
class NodeGeq : public NodeComparison<T> {
public:
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

template <typename T>
class NodeGt final : public NodeGeq<T> {
public:
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

// a <= b and a < b share their picks: lowering a - b makes them true.
template <typename T>
class NodeLeq : public NodeComparison<T> {
public:
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

template <typename T>
class NodeLt final : public NodeLeq<T> {
public:
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    T violationAmount(T a, T b, bool mustBeFalse) const override;
    bool compare(T a, T b) const override;
};

// Logical negation of one integer or boolean operand: 0 gives 1, any other
// defined value 0.
class NodeNot final : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
};

extern template class NodeComparison<long long>;
extern template class NodeComparison<double>;
extern template class NodeEq<long long>;
extern template class NodeEq<double>;
extern template class NodeNeq<long long>;
extern template class NodeNeq<double>;
extern template class NodeGeq<long long>;
extern template class NodeGeq<double>;
extern template class NodeGt<long long>;
extern template class NodeGt<double>;
extern template class NodeLeq<long long>;
extern template class NodeLeq<double>;
extern template class NodeLt<long long>;
extern template class NodeLt<double>;

}  // namespace tarvek
