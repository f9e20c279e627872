#pragma once

#include <cstdint>
#include <vector>

#include "nodes/NodeList.h"

namespace tarvek {

// The arrays of the model. A constant array keeps its elements as the node's
// coefficients in the graph (integers for kinds 29 and 30, doubles for 31);
// a value array's elements are its operands (kinds 26 to 28); an array of
// arrays (kind 25) has arrays as operands and answers their node indices.
// Positions passed to value and tValue are not checked: callers stay below
// size.

// Constant array: nothing to check, evaluate, commit or roll back.
template <typename T>
class NodeConstArray final : public NodeList<T> {
public:
    void evaluate(Dag&, uint32_t) override {}
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    int64_t size(Dag& dag, uint32_t i) override;
    int64_t tSize(Dag& dag, uint32_t i) override { return size(dag, i); }
    const std::vector<uint32_t>* modifiedIndices(Dag&, uint32_t) override { return nullptr; }
    T value(Dag& dag, uint32_t i, int64_t p) override;
    T tValue(Dag& dag, uint32_t i, int64_t p) override { return value(dag, i, p); }
};

// An array over operands: records the positions whose operand changed during
// the current move (a position reported twice is listed twice), forgets them
// at commit and rollback.
template <typename T>
class NodeModifiableArray : public NodeList<T> {
public:
    void init(Dag& dag, uint32_t i) override;
    void evaluate(Dag&, uint32_t) override {}
    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void print(Dag& dag, uint32_t i, std::ostream& out) override;
    int64_t size(Dag& dag, uint32_t i) override;
    int64_t tSize(Dag& dag, uint32_t i) override { return size(dag, i); }
    const std::vector<uint32_t>* modifiedIndices(Dag&, uint32_t) override { return &modifiedIndices_; }

    std::vector<uint32_t> modifiedIndices_;
};

// Array of boolean or integer operands (T = long long) or of operands read
// as doubles (T = double).
template <typename T>
class NodeValueArray final : public NodeModifiableArray<T> {
public:
    T value(Dag& dag, uint32_t i, int64_t p) override;
    T tValue(Dag& dag, uint32_t i, int64_t p) override;
};

// Array of arrays: its elements are the node indices of its operands.
class NodeArrayOfArrays final : public NodeModifiableArray<unsigned int> {
public:
    unsigned int value(Dag& dag, uint32_t i, int64_t p) override;
    unsigned int tValue(Dag& dag, uint32_t i, int64_t p) override { return value(dag, i, p); }
};

extern template class NodeConstArray<long long>;
extern template class NodeConstArray<double>;
extern template class NodeModifiableArray<long long>;
extern template class NodeModifiableArray<double>;
extern template class NodeModifiableArray<unsigned int>;
extern template class NodeValueArray<long long>;
extern template class NodeValueArray<double>;

}  // namespace tarvek
