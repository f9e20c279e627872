#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "nodes/NodeList.h"
#include "nodes/NodeResizableList.h"
#include "nodes/NodeValue.h"

namespace tarvek {

// A user function (lambda) of the model: its operands are its parameters
// (NodeFunArg) and, last, the root of its body. The Dag evaluates it on
// demand (Dag::callFunction): it writes the arguments into the parameters,
// evaluates the body in order and reads this node's value, the body's value.
// Function, parameter and body nodes are scratch space of those calls; the
// propagation never evaluates them.
template <typename T>
class NodeFunction final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    // Nothing: the value exists only during a call.
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// A parameter of a user function; its value is written by each call.
template <typename T>
class NodeFunArg final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// A call f(a_1, ..., a_k): operand 0 is the function, then the arguments in
// parameter order. Not incremental: every update calls the function again.
template <typename T>
class NodeFunCall final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    std::vector<int64_t> arguments_;
};

// An integer interval [first, end) to iterate over; it has no value.
class NodeRange final : public NodeIterable<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void evaluate(Dag&, uint32_t) override {}
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

    // Takes the bounds from the operands' tentative values.
    void begin(Dag& dag, uint32_t i) override;
    // False when a bound is undefined.
    bool hasNext(Dag& dag, uint32_t i) override;
    long long next(Dag& dag, uint32_t i) override;

private:
    int64_t current_ = 0;
    int64_t end_ = 0;
};

// The aggregates of a function over ranges: operands 0 .. m-2 are ranges,
// iterated nested (operand 0 outermost), the last is the function (for
// double aggregates also a native function). Each value of an outer range
// starts the inner level again from initialValue; an undefined term (NaN)
// ends the aggregate with the undefined value. Not incremental.
template <typename T>
class NodeFunNary : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;

    virtual T initialValue() const = 0;
    virtual T combine(T a, T b) const = 0;

private:
    T applyFunction(Dag& dag, uint32_t f);

    std::vector<NodeIterable<long long>*> iterables_;
    std::vector<int64_t> arguments_;
    // Partial results of the levels during an evaluation.
    std::vector<T> partial_;
};

template <typename T>
class NodeFunSum final : public NodeFunNary<T> {
public:
    T initialValue() const override { return T{}; }
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

template <typename T>
class NodeFunProduct final : public NodeFunNary<T> {
public:
    T initialValue() const override { return T{1}; }
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

template <typename T>
class NodeFunMin final : public NodeFunNary<T> {
public:
    T initialValue() const override;
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

template <typename T>
class NodeFunMax final : public NodeFunNary<T> {
public:
    T initialValue() const override;
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

class NodeFunAnd final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 1; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

class NodeFunOr final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 0; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

class NodeFunXor final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 0; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// The array whose element i is f(i), or f(i, previous element) with 0 before
// the first, for every i of a range (operand 0); operand 1 is the function
// (for double arrays also a native function). Every update computes the
// whole sequence again into the tentative list state.
template <typename T>
class NodeFunArray final : public NodeResizableList<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;

private:
    template <typename Emit>
    void fill(Dag& dag, uint32_t i, Emit emit);

    NodeIterable<long long>* iterable_ = nullptr;
    std::vector<int64_t> arguments_;
};

extern template class NodeFunction<long long>;
extern template class NodeFunction<double>;
extern template class NodeFunArg<long long>;
extern template class NodeFunArg<double>;
extern template class NodeFunCall<long long>;
extern template class NodeFunCall<double>;
extern template class NodeFunNary<long long>;
extern template class NodeFunNary<double>;
extern template class NodeFunArray<long long>;
extern template class NodeFunArray<double>;

}  // namespace tarvek
