#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "nodes/Node.h"
#include "nodes/NodeValue.h"
#include "preprocess/NodeStockStructure.h"

namespace tarvek {

// A stock chain compiled into one node: the running sum of its flows must stay
// inside per-step bounds. Its total node reads the final level through this
// interface.
class NodeGenericStock : public Node {
public:
    // The final level (the root of the sum tree); 0 for a double stock.
    virtual long long totalIntValue() const = 0;
    // The final level as a double.
    virtual double totalDoubleValue() const = 0;
};

// The stock node over flows x_0 .. x_(n-1) with levels S_j = x_0 + ... + x_j
// bounded by the structure. A segment tree in heap layout keeps, per run of
// flows, their sum, the smallest headroom (upper_j - S'_j) and the largest
// shortfall (lower_j - S'_j) with S' the running sum inside the run, so a
// changed flow costs one leaf and one combination per level. The trees always
// describe the tentative state; the committed state is the violation flag and
// amount plus a journal of the leaves overwritten since the last commit, which
// rollback replays.
template <typename T>
class NodeStock final : public NodeGenericStock {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;
    void propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) override;
    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    bool isTValueViolated(Dag& dag, uint32_t i) override;
    bool isValueViolated(Dag& dag, uint32_t i) override;
    void addViolation(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

    long long totalIntValue() const override;
    double totalDoubleValue() const override;

    // The tentative state of the roots.
    T totalSum() const { return sumTree_[0]; }
    T headroom() const { return headroomTree_[0]; }
    T shortfall() const { return shortfallTree_[0]; }
    // Whether the trees' tentative state violates a level bound.
    bool tentativelyViolated() const;
    // The larger of the excesses over the bounds, 0 when not violated.
    T violationAmount() const;
    const NodeStockStructure<T>& structure() const { return *structure_; }

private:
    struct JournalEntry {
        uint32_t position;
        T value;
    };

    static T combineSum(T a, T b);
    static T combineMin(T left, T right, T leftSum);
    static T combineMax(T left, T right, T leftSum);
    static T difference(T a, T b);
    static bool same(T a, T b);

    // The lower bound of level k (no bound: minus infinity).
    T lowerBound(uint32_t k) const;
    // Writes flow k's leaf; with walk, recombines every ancestor up to the root.
    void setLeaf(uint32_t k, T x, bool walk);
    void combine(uint32_t p);

    const NodeStockStructure<T>* structure_ = nullptr;
    bool violated_ = false;
    T violation_{};
    std::vector<T> shortfallTree_;
    std::vector<T> headroomTree_;
    std::vector<T> sumTree_;
    std::vector<JournalEntry> journal_;
};

// The final level of an integer stock chain.
class NodeStockInt final : public NodeValue<long long> {
public:
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeGenericStock* stock_ = nullptr;
};

// The final level of a double stock chain.
class NodeStockDouble final : public NodeValue<double> {
public:
    void init(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeGenericStock* stock_ = nullptr;
};

extern template class NodeStock<long long>;
extern template class NodeStock<double>;

}  // namespace tarvek
