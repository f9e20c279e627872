#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kernel/NodeStructure.h"

namespace tarvek {

// One item of a knapsack constraint: a decision (or the quantity of a product)
// whose weighted amount enters the knapsack's sum.
template <typename T>
struct KnapsackItem {
    // Graph node of the item's quantity (knapsack_bool, knapsack_int or knapsack_double).
    int32_t itemNode = -1;
    // Boolean that switches the item off: -1 for decision items, the private
    // switch node for exclusive products, the shared boolean expression for
    // shared products.
    int32_t switchNode = -1;
    // Position of the switch among the knapsack node's operands (shared
    // products), -1 otherwise.
    int32_t operandPosition = -1;
    // Index in the structure's item list: creation order before finalize,
    // sorted order after.
    int32_t position = -1;
    T lower{};
    T upper{};
    T weight{};
    // Objective the item's expression occurs in, -1 for none.
    int32_t objective = -1;
    // Its coefficient there, signed so that larger is better.
    double objectiveCoefficient = 0.0;
    // The quantity takes integer values (boolean and integer items).
    bool isInteger = false;
    // The item has a boolean switch of its own (a boolean decision item or an
    // exclusive product): it may be 0 even when 0 lies outside [lower, upper].
    bool hasOwnSwitch = false;
};

// Read-only description of one knapsack constraint
//   lower <= fixedCoefficient * fixedNode + sum of weight_i * amount_i <= upper
// with its items sorted by objective gain per unit of weight, best first, and
// the tables that answer the search in constant time. Built by the knapsack
// rewriting, finalized once, then owned by the kernel graph and read by every
// thread's knapsack node and knapsack moves.
template <typename T>
class NodeKnapsackStructure : public NodeStructure {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    // An absent bound: the integer infinities, or the double ones.
    static constexpr T minusInfinity() {
        if constexpr (std::is_same_v<T, long long>) return std::numeric_limits<long long>::min() + 1;
        else return -std::numeric_limits<double>::infinity();
    }
    static constexpr T plusInfinity() {
        if constexpr (std::is_same_v<T, long long>) return std::numeric_limits<long long>::max();
        else return std::numeric_limits<double>::infinity();
    }

    void setIndex(int32_t i) { index_ = i; }
    int32_t index() const { return index_; }
    // The graph numbers its structured nodes through the collection index.
    void setCollectionIndex(int32_t i) override { setIndex(i); }
    int32_t collectionIndex() const override { return index_; }

    // Nothing to prepare before the items are added.
    void prepare() {}

    // Sorts the items (unstable: equal items keep no defined order), gives
    // each its sorted position and fills the translation tables; n is the
    // operand count of the knapsack node.
    void finalize(uint32_t n);

    // True when item a comes before item b: larger objective coefficient per
    // unit of weight first (the quotient, whatever the signs of the
    // weights); zero-coefficient items after every item of positive ratio
    // and before every item of negative ratio. Comparisons are strict, so a
    // NaN never precedes.
    static bool precedes(const KnapsackItem<T>& a, const KnapsackItem<T>& b);

    uint32_t itemCount() const { return static_cast<uint32_t>(items.size()); }

    int32_t fixedNode = -1;
    T fixedCoefficient{};
    T lower = minusInfinity();
    T upper = plusInfinity();
    std::vector<KnapsackItem<T>> items;
    // Per operand of the knapsack node: the position of the item it switches,
    // -1 for the fixed-part operand and operands that switch no item.
    std::vector<int32_t> operandItems;
    // Ascending positions of the items with their own switch and an operand position.
    std::vector<int32_t> doublySwitchedItems;
    // Ascending positions of the items with their own switch and no operand
    // position: the items whose selection a move may flip freely.
    std::vector<int32_t> freeItems;
    // Entry p: the sorted position of the item created at position p.
    std::vector<int32_t> sortedPositions;

private:
    int32_t index_ = -1;
};

extern template class NodeKnapsackStructure<long long>;
extern template class NodeKnapsackStructure<double>;

}  // namespace tarvek
