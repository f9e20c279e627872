#include "preprocess/NodeKnapsackStructure.h"
#include "preprocess/NodeStockStructure.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvek {
namespace {

KnapsackItem<long long> item(long long weight, double coefficient, bool ownSwitch = false, int32_t operand = -1) {
    KnapsackItem<long long> it;
    it.weight = weight;
    it.objectiveCoefficient = coefficient;
    it.hasOwnSwitch = ownSwitch;
    it.operandPosition = operand;
    it.lower = 0;
    it.upper = 1;
    return it;
}

TEST(NodeKnapsackStructureTest, PrecedesOrdersByRatioWithZeroBetweenSigns) {
    using S = NodeKnapsackStructure<long long>;
    // Ratio 3 before ratio 1.
    EXPECT_TRUE(S::precedes(item(2, 6), item(4, 4)));
    EXPECT_FALSE(S::precedes(item(4, 4), item(2, 6)));
    // A zero coefficient comes after a positive ratio and before a negative one.
    EXPECT_TRUE(S::precedes(item(1, 1), item(1, 0)));
    EXPECT_TRUE(S::precedes(item(1, 0), item(2, -2)));
    EXPECT_FALSE(S::precedes(item(2, -2), item(1, 0)));
    // Equal ratios: neither precedes.
    EXPECT_FALSE(S::precedes(item(1, 2), item(2, 4)));
    EXPECT_FALSE(S::precedes(item(2, 4), item(1, 2)));
}

// Weights of both signs: the ratio decides, not the cross products, which
// flip the comparison when exactly one weight is negative. An item that
// lowers the sum and raises the objective (weight -7, coefficient 3, ratio
// -3/7) comes after the items that fill the capacity best and after those
// of ratio 0; the order is a chain with no cycle, and the sort follows it.
TEST(NodeKnapsackStructureTest, MixedSignWeightsAreOrderedByTheirRatio) {
    using S = NodeKnapsackStructure<long long>;
    const KnapsackItem<long long> fills = item(11, 30);     // 2.73
    const KnapsackItem<long long> fillsLess = item(21, 23); // 1.10
    const KnapsackItem<long long> frees = item(-19, 0);     // 0
    const KnapsackItem<long long> gains = item(-7, 3);      // -0.43
    const KnapsackItem<long long> sheds = item(-4, -8);     // 2
    EXPECT_TRUE(S::precedes(fills, gains));
    EXPECT_FALSE(S::precedes(gains, fills));
    EXPECT_TRUE(S::precedes(fillsLess, gains));
    EXPECT_TRUE(S::precedes(frees, gains));
    EXPECT_TRUE(S::precedes(fills, sheds));
    EXPECT_TRUE(S::precedes(sheds, fillsLess));
    EXPECT_FALSE(S::precedes(fillsLess, sheds));
    S s;
    for (const auto& it : {gains, frees, fillsLess, sheds, fills}) s.items.push_back(it);
    s.finalize(0);
    std::vector<long long> weights;
    for (const auto& it : s.items) weights.push_back(it.weight);
    EXPECT_EQ(weights, (std::vector<long long>{11, -4, 21, -19, -7}));
    for (size_t i = 0; i + 1 < s.items.size(); ++i) EXPECT_FALSE(S::precedes(s.items[i + 1], s.items[i])) << i;
}

TEST(NodeKnapsackStructureTest, NaNCoefficientNeverPrecedesAndSortStaysSound) {
    using S = NodeKnapsackStructure<double>;
    KnapsackItem<double> a;
    a.weight = 1.0;
    a.objectiveCoefficient = std::numeric_limits<double>::quiet_NaN();
    KnapsackItem<double> b;
    b.weight = 1.0;
    b.objectiveCoefficient = 1.0;
    EXPECT_FALSE(S::precedes(a, b));
    EXPECT_FALSE(S::precedes(b, a));
    S s;
    for (int k = 0; k < 40; ++k) s.items.push_back(k % 3 == 0 ? a : b);
    s.finalize(0);
    std::vector<int32_t> seen = s.sortedPositions;
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < 40; ++k) EXPECT_EQ(seen[static_cast<size_t>(k)], k);
}

TEST(NodeKnapsackStructureTest, FinalizeFillsTheTables) {
    NodeKnapsackStructure<long long> s;
    s.fixedNode = 7;
    // Created in this order; ratios 1, 3, 0, 2 (the third is a shared product
    // switched by operand 2, the second an integer item without a switch).
    s.items.push_back(item(2, 2, true));          // ratio 1, free
    s.items.push_back(item(1, 3, false));         // ratio 3
    s.items.push_back(item(5, 0, false, 2));      // ratio 0, shared product
    s.items.push_back(item(3, 6, true));          // ratio 2, free
    s.finalize(3);
    ASSERT_EQ(s.itemCount(), 4u);
    // Sorted: ratio 3, 2, 1, 0.
    EXPECT_EQ(s.sortedPositions, (std::vector<int32_t>{2, 0, 3, 1}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s.items[i].position, static_cast<int32_t>(i));
    EXPECT_EQ(s.items[0].weight, 1);
    EXPECT_EQ(s.items[3].weight, 5);
    EXPECT_EQ(s.freeItems, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(s.doublySwitchedItems.empty());
    // Operand 0 is the fixed part, operand 1 switches nothing, operand 2 the shared product.
    EXPECT_EQ(s.operandItems, (std::vector<int32_t>{-1, -1, 3}));
}

TEST(NodeKnapsackStructureTest, OwnSwitchWithOperandIsDoublySwitched) {
    NodeKnapsackStructure<double> s;
    KnapsackItem<double> a;
    a.weight = 1.0;
    a.objectiveCoefficient = 1.0;
    a.hasOwnSwitch = true;
    a.operandPosition = 0;
    s.items.push_back(a);
    s.finalize(1);
    EXPECT_EQ(s.doublySwitchedItems, (std::vector<int32_t>{0}));
    EXPECT_TRUE(s.freeItems.empty());
    EXPECT_EQ(s.operandItems, (std::vector<int32_t>{0}));
}

TEST(NodeKnapsackStructureTest, CollectionIndexIsTheStructureIndex) {
    NodeKnapsackStructure<long long> s;
    EXPECT_EQ(s.index(), -1);
    NodeStructure& base = s;
    base.setCollectionIndex(4);
    EXPECT_EQ(s.index(), 4);
    EXPECT_EQ(base.collectionIndex(), 4);
    EXPECT_EQ(s.lower, std::numeric_limits<long long>::min() + 1);
    EXPECT_EQ(s.upper, std::numeric_limits<long long>::max());
}

TEST(NodeStockStructureTest, TreeShapes) {
    struct Case {
        uint32_t n;
        int32_t treeSize;
        int32_t firstLeaf;
        std::vector<uint32_t> leaves;
    };
    std::vector<Case> cases = {
        {1, 1, 0, {0}},
        {2, 3, 1, {1, 2}},
        {3, 5, 3, {3, 4, 2}},
        {4, 7, 3, {3, 4, 5, 6}},
        {5, 9, 7, {7, 8, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        NodeStockStructure<long long> s;
        s.lowerBounds.assign(c.n, 0);
        s.upperBounds.assign(c.n, 0);
        s.shapeTree(c.n);
        EXPECT_EQ(s.treeSize, c.treeSize) << c.n;
        EXPECT_EQ(s.firstLeaf, c.firstLeaf) << c.n;
        for (uint32_t k = 0; k < c.n; ++k) EXPECT_EQ(s.leafPosition(k), c.leaves[k]) << c.n << " " << k;
    }
}

}  // namespace
}  // namespace tarvek
