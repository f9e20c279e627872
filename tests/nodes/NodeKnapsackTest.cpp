// Knapsack nodes: the greedy profit-ordered state, its repair after exclusion
// flips and linked-operand changes, the item nodes, the picks and the
// violation counts.

#include "nodes/NodeKnapsack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/Numeric.h"

#include "nodes/ViolationCounter.h"
#include "search/Random.h"
#include "search/Transaction.h"
#include "KnapsackModel.h"

namespace tarvek {
namespace {

using testing::ItemKind;
using testing::ItemSpec;
using testing::KnapsackModel;
using testing::KnapsackState;

// Three boolean items with weights 3, 2, 4 and profits 6, 2, 2 (already in
// profit order), capacity [0, 5].
std::vector<ItemSpec<long long>> threeBooleans() {
    return {{3, 6.0}, {2, 2.0}, {4, 2.0}};
}

TEST(NodeKnapsackTest, GreedyInitialStateAndExclusion) {
    KnapsackModel<long long> m(threeBooleans(), 0, 5);
    NodeKnapsack<long long>& k = m.node();
    EXPECT_EQ(m.item(0), 1);
    EXPECT_EQ(m.item(1), 1);
    EXPECT_EQ(m.item(2), 0);
    EXPECT_EQ(k.sum(), 5);
    EXPECT_EQ(k.left(), 2);
    EXPECT_EQ(k.right(), 1);
    EXPECT_EQ(m.dag->value(m.itemNodes[0]), 1);
    EXPECT_EQ(m.dag->value(m.itemNodes[2]), 0);

    // Excluding the first item frees 3 units, but the third item (weight 4)
    // cannot use them: 3 / 4 truncates to 0.
    m.exclude({{0, true}});
    EXPECT_EQ(k.tSum(), 2);
    EXPECT_EQ(m.item(0), 0);
    EXPECT_EQ(m.item(1), 1);
    EXPECT_EQ(m.item(2), 0);
    // The item nodes follow before the commit.
    EXPECT_EQ(m.dag->tValue(m.itemNodes[0]), 0);
    m.dag->commit();
    EXPECT_EQ(k.sum(), 2);
    EXPECT_TRUE(k.excluded(m.position(0)));
    EXPECT_EQ(m.dag->value(m.itemNodes[0]), 0);
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
    EXPECT_TRUE(m.dag->isCorrectlyCommitted());
}

TEST(NodeKnapsackTest, RollbackRestoresTheCommittedStateExactly) {
    KnapsackModel<long long> m({{3, 6.0}, {2, 2.0}, {4, 2.0}, {1, 0.5}, {5, 3.0}}, 0, 9);
    NodeKnapsack<long long>& k = m.node();
    uint32_t seed = 5;
    for (int step = 0; step < 100; ++step) {
        KnapsackState<long long> before = KnapsackState<long long>::of(k);
        uint32_t item = randomBelow(seed, 5);
        m.exclude({{item, !k.excluded(m.position(item))}});
        if (randomCoin(seed)) {
            m.dag->commit();
        } else {
            m.dag->rollback();
            EXPECT_EQ(KnapsackState<long long>::of(k), before) << step;
            for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(k.tItemValue(p), k.itemValue(p));
            EXPECT_EQ(k.tSum(), k.sum());
            EXPECT_EQ(k.tLeft(), k.left());
        }
        ASSERT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack)) << step;
        ASSERT_TRUE(m.dag->isCorrectlyCommitted()) << step;
        EXPECT_TRUE(k.changedItems().empty());
        EXPECT_TRUE(k.exclusionChanges().empty());
    }
}

TEST(NodeKnapsackTest, ViolationCountsWithoutAmounts) {
    // Capacity [7, 9] cannot be reached by the items 3 and 2: violated.
    KnapsackModel<long long> m({{3, 6.0}, {2, 2.0}}, 7, 9);
    NodeKnapsack<long long>& k = m.node();
    EXPECT_EQ(k.sum(), 5);
    EXPECT_TRUE(k.isValueViolated(*m.dag, m.knapsack));
    ViolationCounter c;
    k.addViolation(*m.dag, m.knapsack, c);
    EXPECT_EQ(c.nbViolatedConstraints, 1u);
    EXPECT_EQ(c.nbViolatedExpressions, 1u);
    EXPECT_EQ(c.intViolation, 0);
    EXPECT_EQ(c.doubleViolation, 0.0);
    EXPECT_EQ(m.dag->committedViolations().nbViolatedConstraints, 1u);
    // Excluding an item leaves it violated; the delta is 0.
    m.exclude({{1, true}});
    ViolationCounter d;
    k.addViolationDelta(*m.dag, m.knapsack, d);
    EXPECT_EQ(d.nbViolatedConstraints, 0u);
    m.dag->rollback();
}

TEST(NodeKnapsackTest, ItemThatMayBeZeroAndIntegerClamp) {
    // An integer item in [2, 5] switched by its own private switch: 0 is
    // allowed although outside its bounds. It rests at its minimum and the
    // repair raises it to its maximum; capacity [0, 20].
    ItemSpec<long long> a{3, 1.0, 2, 5, ItemKind::Int, true, false};
    KnapsackModel<long long> m({a}, 0, 20);
    NodeKnapsack<long long>& k = m.node();
    EXPECT_EQ(m.item(0), 5);  // raised to its maximum: 15 <= 20
    EXPECT_EQ(m.dag->value(m.switches[0]), 1);
    m.exclude({{0, true}});
    EXPECT_EQ(m.item(0), 0);
    EXPECT_EQ(m.dag->tValue(m.switches[0]), 0);
    EXPECT_EQ(m.dag->tValue(m.itemNodes[0]), 0);
    m.dag->commit();
    m.exclude({{0, false}});
    EXPECT_EQ(m.item(0), 5);
    m.dag->commit();
    EXPECT_EQ(k.sum(), 15);
}

TEST(NodeKnapsackTest, ItemNodesClampIntoTheirOwnBounds) {
    ItemSpec<double> a{2.0, 1.0, 0.0, 10.0, ItemKind::Double};
    ItemSpec<long long> b{1, 1.0, 0, 10, ItemKind::Int};
    KnapsackModel<double> md({a}, 0.0, 9.0);
    const uint32_t item = md.itemNodes[0];
    md.b.graph().lowerBound[item] = doubleToWord(0.5);
    md.b.graph().upperBound[item] = doubleToWord(3.7);
    EXPECT_DOUBLE_EQ(md.node().itemDoubleValue(0), 4.5);
    EXPECT_DOUBLE_EQ(static_cast<NodeKnapsackDouble&>(md.dag->node(item)).computeTValue(*md.dag, item), 3.7);
    KnapsackModel<long long> mi({b}, 0, 7);
    const uint32_t intItem = mi.itemNodes[0];
    mi.b.graph().lowerBound[intItem] = 0;
    mi.b.graph().upperBound[intItem] = 4;
    EXPECT_EQ(mi.node().itemIntValue(0), 7);
    EXPECT_EQ(static_cast<NodeKnapsackInt&>(mi.dag->node(intItem)).computeTValue(*mi.dag, intItem), 4);
}

// A float item takes the place of its decision, whose bounds it has: the
// amount the knapsack gives it at an end of a fractional range is the value
// the item node passes on, so that the knapsack's sum is the model's.
TEST(NodeKnapsackTest, FloatItemsKeepTheFractionalPartsOfTheirBounds) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double lower, upper, weight, profit, capacityLower, capacityUpper;
        double amount;  // where the greedy state puts the item
    };
    const std::vector<Case> cases = {
        {0.5, 3.7, 2.0, 1.0, 0.0, 9.0, 3.7},
        {-2.5, -0.3, 1.0, 1.0, -10.0, -2.5, -2.5},
        {0.0, 1e-3, 1.0, 1.0, 0.0, 5.0, 1e-3},
        // A weight of -79266 that only the last fifth of the range meets
        // the capacity with.
        {0.0, 0.2041, -79266.0, 1.0, -kInf, -11102.15189783684, 0.2041},
        {4.75, 5.5, 1.0, 1.0, 0.0, 100.0, 5.5},
        {-7.5, -4.25, 1.0, -1.0, -100.0, 100.0, -7.5},
        {0.0, 1e6 + 0.25, 1.0, 1.0, 0.0, 2e6, 1e6 + 0.25},
        {0.0, 10.0, 2.0, 1.0, 0.0, 9.0, 4.5},
    };
    for (const Case& c : cases) {
        const std::string what = "[" + std::to_string(c.lower) + ", " + std::to_string(c.upper) + "] weight " +
                                 std::to_string(c.weight);
        KnapsackModel<double> m({{c.weight, c.profit, c.lower, c.upper, ItemKind::Double}}, c.capacityLower,
                                c.capacityUpper);
        const uint32_t item = m.itemNodes[0];
        m.b.graph().lowerBound[item] = doubleToWord(c.lower);
        m.b.graph().upperBound[item] = doubleToWord(c.upper);
        EXPECT_DOUBLE_EQ(m.node().itemDoubleValue(0), c.amount) << what;
        const double passed = static_cast<NodeKnapsackDouble&>(m.dag->node(item)).computeTValue(*m.dag, item);
        EXPECT_DOUBLE_EQ(passed, c.amount) << what;
        EXPECT_NEAR(m.node().sum(), c.weight * passed, 1e-9 * std::fabs(c.weight * c.upper)) << what;
        EXPECT_FALSE(m.node().isValueViolated(*m.dag, m.knapsack)) << what;
    }
}

// An item whose whole range weighs less than the tolerance in the sum
// (0.0004198 at weight -0.001041: 4.4e-7) still has two ends: the greedy
// state takes it to the one its objective prefers, as it does any item,
// where telling its ends apart by their contributions alone left it at rest
// at the other (12345 per unit in the objective: 5.18 lost).
TEST(NodeKnapsackTest, ItemsOfTinyWeightReachTheEndTheirObjectivePrefers) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double weight, profit, lower, upper, capacityLower, capacityUpper;
        double amount;
    };
    const std::vector<Case> cases = {
        {-0.001041, -12345.0, 0.0, 0.0004198, -kInf, 10.0, 0.0},
        {5e-4, 3.0, 0.0, 1e-3, -kInf, 10.0, 1e-3},
        {1e-7, -1.0, -2.5, -0.3, -10.0, 10.0, -2.5},
    };
    for (const Case& c : cases) {
        const std::string what = "weight " + std::to_string(c.weight) + " profit " + std::to_string(c.profit);
        KnapsackModel<double> m({{c.weight, c.profit, c.lower, c.upper, ItemKind::Double}}, c.capacityLower,
                                c.capacityUpper);
        EXPECT_DOUBLE_EQ(m.item(0), c.amount) << what;
        EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack)) << what;
        EXPECT_FALSE(m.node().isValueViolated(*m.dag, m.knapsack)) << what;
    }
}

// A load holds the amounts asked for: 0.3 below its bound of 748111.94 at
// weight 228.6, an item's contribution is its maximal one within the
// tolerance, and held at that bound as the prefix of the state the sum
// moved by 68.9, past a side 10 above the requested amounts' sum and 40
// beyond the side's tolerance.
TEST(NodeKnapsackTest, RequestedAmountsNearAnEndAreHeldAsAsked) {
    const double upper = 748111.94463668123;
    const double asked = 748111.64343233185;
    const double far = 5027237.75;
    // In the order of gain per weight: the item near its bound, one at its
    // bound, one between its bounds (the left frontier), and one of
    // negative weight at its bound that carries the sum back to about 2e7.
    KnapsackModel<double> m({{228.6, 1.0, 0.0, upper, ItemKind::Double},
                             {1.0, 0.002, 0.0, 10.0, ItemKind::Double},
                             {1.0, 0.001, 0.0, 10.0, ItemKind::Double},
                             {-30.01, -1e-4, 0.0, far, ItemKind::Double}},
                            -std::numeric_limits<double>::infinity(), 228.6 * asked + 15.0 - 30.01 * far + 10.0);
    NodeKnapsack<double>& k = m.node();
    const std::vector<double> wanted = {asked, 10.0, 5.0, far};
    std::vector<double> values(4), switches(4, 0.0);
    for (uint32_t c = 0; c < 4; ++c) values[m.position(c)] = wanted[c];
    ASSERT_EQ(m.position(0), 0u);
    ASSERT_EQ(m.position(2), 2u);
    EXPECT_TRUE(k.requestItemValues(values, switches));
    m.dag->propagation().markChanged(*m.dag, m.knapsack);
    m.dag->propagate(-1);
    m.dag->commit();
    for (uint32_t c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(m.item(c), wanted[c]) << c;
    EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack)) << "sum " << k.sum();
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
}

// An integer item of a double knapsack gets its amount back from a
// contribution by a division, which lands within rounding of the whole
// amount and often just below it (45.681 / 15.227 = 2.9999999999999996):
// cut toward zero, a load of 3 held 2, and an item put at its bound of 3
// stopped at 2.
TEST(NodeKnapsackTest, IntegerItemsOfADoubleKnapsackTakeWholeAmountsExactly) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const double w : {-7.173, 15.227, 29.778, -62.809}) {
        for (const double wanted : {-5.0, -3.0, 3.0, 5.0}) {
            const std::string what = "weight " + std::to_string(w) + ", amount " + std::to_string(wanted);
            KnapsackModel<double> m({{w, 1.0, -5.0, 5.0, ItemKind::Int}}, -kInf, kInf);
            NodeKnapsack<double>& k = m.node();
            const std::vector<double> values = {wanted}, switches = {0.0};
            EXPECT_TRUE(k.requestItemValues(values, switches)) << what;
            m.dag->propagation().markChanged(*m.dag, m.knapsack);
            m.dag->propagate(-1);
            m.dag->commit();
            EXPECT_EQ(m.item(0), wanted) << what;
            EXPECT_EQ(m.dag->value(m.itemNodes[0]), static_cast<int64_t>(wanted)) << what;
            EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack)) << what;
        }
    }
}

// An item with a switch of its own reads an amount within the tolerance of
// 0 as off: such an amount is 0 in the knapsack's sum too, which is then the
// model's (weight times the quantity times its switch). Lowered from 5
// toward a contribution of 0.05 at weight 1e5, the item would otherwise
// hold 5e-7, count 0.05 against the lower side, and leave the model's row
// at 0.
TEST(NodeKnapsackTest, AnAmountItsSwitchReadsAsOffAddsNothing) {
    KnapsackModel<double> m({{1e5, -1.0, 0.0, 5.0, ItemKind::Double, true}}, 0.05, 1e6);
    NodeKnapsack<double>& k = m.node();
    const double quantity = m.dag->doubleValue(m.itemNodes[0]);
    const double modelSum = 1e5 * quantity * static_cast<double>(m.dag->value(static_cast<uint32_t>(m.switches[0])));
    EXPECT_NEAR(k.sum(), modelSum, 1e-9);
    EXPECT_EQ(k.isValueViolated(*m.dag, m.knapsack), modelSum < 0.05 - 1e-6);
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
}

TEST(NodeKnapsackTest, DoubleItemChangeWithinToleranceIsNoChange) {
    ItemSpec<double> a{1.0, 1.0, 0.0, 10.0, ItemKind::Double};
    KnapsackModel<double> m({a}, 0.0, 4.0);
    NodeKnapsack<double>& k = m.node();
    EXPECT_DOUBLE_EQ(k.itemValue(0), 4.0);
    // Raising the capacity by less than the tolerance leaves the item alone.
    m.b.graph();
    NodeKnapsackStructure<double>& s = *m.structure;
    s.upper = 4.0 + 1e-8;
    m.dag->propagation().markChanged(*m.dag, m.knapsack);
    m.dag->propagate(-1);
    EXPECT_TRUE(k.changedItems().empty());
    m.dag->rollback();
    s.upper = 6.0;
    m.dag->propagation().markChanged(*m.dag, m.knapsack);
    m.dag->propagate(-1);
    EXPECT_EQ(k.changedItems().size(), 1u);
    EXPECT_DOUBLE_EQ(k.tItemValue(0), 6.0);
    m.dag->rollback();
    EXPECT_DOUBLE_EQ(k.tItemValue(0), 4.0);
}

TEST(NodeKnapsackTest, SharedSwitchOperandReevaluatesItsItem) {
    // The second item is a product with a boolean decision operand.
    ItemSpec<long long> a{2, 4.0, 0, 3, ItemKind::Int};
    ItemSpec<long long> b{1, 1.0, 0, 3, ItemKind::Int, false, true};
    KnapsackModel<long long> m({a, b}, 0, 8);
    NodeKnapsack<long long>& k = m.node();
    // Switch at 0: the product item stays 0; the first item takes 6 of 8.
    EXPECT_EQ(m.item(0), 3);
    EXPECT_EQ(m.item(1), 0);
    m.dag->setDecisionValue(static_cast<uint32_t>(m.switches[1]), 1);
    m.dag->propagate(-1);
    EXPECT_EQ(m.item(1), 2);
    EXPECT_EQ(k.tSum(), 8);
    m.dag->commit();
    EXPECT_EQ(m.dag->value(m.itemNodes[1]), 2);
    m.dag->setDecisionValue(static_cast<uint32_t>(m.switches[1]), 0);
    m.dag->propagate(-1);
    EXPECT_EQ(m.item(1), 0);
    m.dag->commit();
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
}

TEST(NodeKnapsackTest, FixedPartEntersTheSum) {
    KnapsackModel<long long> m(threeBooleans(), 0, 5, true, 2, -3, 3);
    NodeKnapsack<long long>& k = m.node();
    EXPECT_EQ(k.sum(), 5);
    m.dag->setDecisionValue(static_cast<uint32_t>(m.fixed), 2);  // +4
    m.dag->propagate(-1);
    // The repair lowers the items to make room: 4 + 0 fits only with item 0 out.
    EXPECT_LE(k.tSum(), 5);
    m.dag->commit();
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
    m.dag->setDecisionValue(static_cast<uint32_t>(m.fixed), -3);
    m.dag->propagate(-1);
    m.dag->rollback();
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
}

// A fixed part far from the items' scale, a decision near the end of an
// unbounded domain (9e18, then infinite), moved there and back: the kept sum
// of a double knapsack is the items' sum again, not the rounding left by
// the large term, nor NaN (inf - inf) for good, and the row holds again.
TEST(NodeKnapsackTest, AFixedPartFarFromTheItemsLeavesTheDoubleSumExact) {
    constexpr double kHuge = std::numeric_limits<double>::max();
    const std::vector<ItemSpec<double>> items = {{0.25, 1.0, 1.0, 2.0, ItemKind::Double},
                                                 {0.5, 1.0, 1.0, 2.0, ItemKind::Double},
                                                 {0.75, 1.0, 1.0, 2.0, ItemKind::Double}};
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    KnapsackModel<double> m(items, -kInfinity, 10.0, true, 1.0, 0, 0, std::make_pair(-kInfinity, kInfinity));
    NodeKnapsack<double>& k = m.node();
    const auto fixAt = [&](double x) {
        m.dag->setDecisionValue(static_cast<uint32_t>(m.fixed), static_cast<int64_t>(doubleToWord(x)));
        m.dag->propagate(-1);
        m.dag->commit();
    };
    // What the items add, at most 0.25 * 2 + 0.5 * 2 + 0.75 * 2 = 3.
    const auto itemSum = [&] { return 0.25 * m.item(0) + 0.5 * m.item(1) + 0.75 * m.item(2); };
    fixAt(0.0);
    ASSERT_DOUBLE_EQ(k.sum(), itemSum());
    for (const double far : {9e18, -9e18, kInfinity, kHuge, -kInfinity}) {
        SCOPED_TRACE(far);
        fixAt(far);
        if (far > 0) {
            EXPECT_TRUE(k.isValueViolated(*m.dag, m.knapsack));
        }
        fixAt(2.0);
        EXPECT_DOUBLE_EQ(k.sum(), 2.0 + itemSum());
        EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack));
        EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
    }
}

TEST(NodeKnapsackTest, Picks) {
    // No fixed part and no free item: nothing to pick.
    ItemSpec<long long> intItem{2, 1.0, 0, 1, ItemKind::Int};
    KnapsackModel<long long> none({intItem}, 5, 9);
    ASSERT_TRUE(none.node().isValueViolated(*none.dag, none.knapsack));
    uint32_t seed = 77;
    uint32_t decision = 0;
    EXPECT_FALSE(none.node().pickIncrease(*none.dag, none.knapsack, decision, seed));
    EXPECT_EQ(seed, 77u);

    // A single candidate (the fixed part) is taken without a draw; below the
    // lower bound with a positive coefficient the fixed part must rise.
    KnapsackModel<long long> fixed({intItem}, 5, 9, true, 2, -3, 3);
    ASSERT_TRUE(fixed.node().isValueViolated(*fixed.dag, fixed.knapsack));
    seed = 77;
    uint32_t before = seed;
    bool picked = fixed.node().pickIncrease(*fixed.dag, fixed.knapsack, decision, seed);
    EXPECT_EQ(seed, before);
    // The fixed part is an integer decision: the Dag's picks never answer it.
    EXPECT_FALSE(picked);

    // A zero fixed coefficient cannot move the sum: the pick fails without
    // dividing by it.
    KnapsackModel<long long> zero({intItem}, 5, 9, true, 0, -3, 3);
    ASSERT_TRUE(zero.node().isValueViolated(*zero.dag, zero.knapsack));
    EXPECT_FALSE(zero.node().pickIncrease(*zero.dag, zero.knapsack, decision, seed));
    KnapsackModel<double> zeroDouble({{2.0, 1.0, 0.0, 1.0, ItemKind::Double}}, 5.0, 9.0, true, 0.0, -3, 3);
    ASSERT_TRUE(zeroDouble.node().isValueViolated(*zeroDouble.dag, zeroDouble.knapsack));
    EXPECT_FALSE(zeroDouble.node().pickIncrease(*zeroDouble.dag, zeroDouble.knapsack, decision, seed));

    // A satisfied knapsack answers no pick.
    KnapsackModel<long long> fine(threeBooleans(), 0, 5);
    EXPECT_FALSE(fine.node().pickIncrease(*fine.dag, fine.knapsack, decision, seed));
}

TEST(NodeKnapsackTest, ZeroWeightsDoNotTrap) {
    // Integer and double items of weight 0 (and weight -1 against the
    // smallest integer) evaluate without a division trap.
    KnapsackModel<long long> m({{0, 1.0, 0, 3, ItemKind::Int}, {-1, -1.0, 0, 3, ItemKind::Int}, {2, 1.0}}, 0, 5);
    EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack));
    m.exclude({{2, true}});
    m.dag->commit();
    EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack));
    KnapsackModel<double> d({{0.0, 1.0, 0.0, 3.0, ItemKind::Double}, {2.0, 1.0}}, 0.0, 5.0);
    EXPECT_TRUE(d.node().isCorrectlyCommitted(*d.dag, d.knapsack));
    EXPECT_FALSE(std::isnan(d.node().sum()));
}

// Values given from outside the search (the MIP task's solution) become the
// node's state: for booleans every subset can be held (the items at 0
// excluded, the others at their maximal contribution), so the committed
// items are the requested ones, the sum is theirs, and the state survives a
// save into the thread's solution and a load into a fresh walk.
TEST(NodeKnapsackTest, RequestedItemValuesOfBooleansBecomeTheState) {
    const std::vector<ItemSpec<long long>> items = {{3, 6.0}, {2, 2.0}, {4, 2.0}, {1, 0.5}, {5, 3.0}};
    const long long weights[] = {3, 2, 4, 1, 5};
    for (uint32_t mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE(mask);
        KnapsackModel<long long> m(items, 0, 9);
        NodeKnapsack<long long>& k = m.node();
        std::vector<long long> values(5), switches(5, 0);
        long long sum = 0;
        for (uint32_t c = 0; c < 5; ++c) {
            values[m.position(c)] = (mask >> c) & 1;
            sum += weights[c] * ((mask >> c) & 1);
        }
        EXPECT_TRUE(k.requestItemValues(values, switches));
        m.dag->propagation().markChanged(*m.dag, m.knapsack);
        m.dag->propagate(-1);
        m.dag->commit();
        for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(m.dag->value(m.itemNodes[c]), (mask >> c) & 1) << c;
        EXPECT_EQ(k.sum(), sum);
        EXPECT_EQ(k.isValueViolated(*m.dag, m.knapsack), sum > 9);
        ASSERT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
        ASSERT_TRUE(m.dag->isCorrectlyCommitted());
        m.dag->transaction().commit();
        Dag fresh(m.b.graph(), new IncrementalSolution(*m.root));
        fresh.loadSolution(*m.incremental);
        for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(fresh.value(m.itemNodes[c]), (mask >> c) & 1) << c;
        EXPECT_TRUE(fresh.isCorrectlyCommitted());
    }
}

// Integer items: values at a prefix of maxima, a suffix of minima and a few
// between are held exactly; values that the state cannot hold (partial
// amounts all along) are refused, and the node keeps a state of its own.
TEST(NodeKnapsackTest, RequestedIntegerValuesAreHeldWhenTheStateCanHoldThem) {
    const std::vector<ItemSpec<long long>> items = {{1, 5.0, 0, 4, ItemKind::Int}, {1, 4.0, 0, 4, ItemKind::Int},
                                                    {1, 3.0, 0, 4, ItemKind::Int}, {1, 2.0, 0, 4, ItemKind::Int},
                                                    {1, 1.0, 0, 4, ItemKind::Int}, {1, 0.5, 0, 4, ItemKind::Int}};
    const std::vector<long long> zero(6, 0);
    {
        KnapsackModel<long long> m(items, 0, 30);
        std::vector<long long> held = {4, 4, 2, 1, 0, 0};
        std::vector<long long> values(6);
        for (uint32_t c = 0; c < 6; ++c) values[m.position(c)] = held[c];
        EXPECT_TRUE(m.node().requestItemValues(values, zero));
        m.dag->propagation().markChanged(*m.dag, m.knapsack);
        m.dag->propagate(-1);
        m.dag->commit();
        for (uint32_t c = 0; c < 6; ++c) EXPECT_EQ(m.item(c), held[c]) << c;
        EXPECT_EQ(m.node().sum(), 11);
        EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack));
    }
    {
        KnapsackModel<long long> m(items, 0, 30);
        std::vector<long long> scattered = {1, 3, 2, 3, 1, 2};
        std::vector<long long> values(6);
        for (uint32_t c = 0; c < 6; ++c) values[m.position(c)] = scattered[c];
        EXPECT_FALSE(m.node().requestItemValues(values, zero));
        m.dag->propagation().markChanged(*m.dag, m.knapsack);
        m.dag->propagate(-1);
        m.dag->commit();
        EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack));
        EXPECT_TRUE(m.dag->isCorrectlyCommitted());
    }
}

// An integer item of negative weight takes whole amounts only: raised into
// the room the upper side leaves, its contribution must stay at most that
// side, rounded away from it, not toward zero. The item is worth -1 per
// unit (its ratio +1/6: raising its contribution of -6 per unit is a gain)
// and rests at 6 (-36); the side -13 leaves room for 23, which the amount
// 2 (-12) would overshoot.
TEST(NodeKnapsackTest, NegativeWeightIntegerItemsRoundWithinTheRoom) {
    {
        KnapsackModel<long long> m({{-6, -1.0, 0, 6, ItemKind::Int}}, kIntMinusInfinity, -13);
        NodeKnapsack<long long>& k = m.node();
        EXPECT_EQ(m.item(0), 3);
        EXPECT_EQ(k.sum(), -18);
        EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack));
    }
    {
        KnapsackModel<double> m({{-6.0, -1.0, 0.0, 6.0, ItemKind::Int}}, -std::numeric_limits<double>::infinity(),
                                -13.0);
        NodeKnapsack<double>& k = m.node();
        EXPECT_DOUBLE_EQ(m.item(0), 3.0);
        EXPECT_DOUBLE_EQ(k.sum(), -18.0);
        EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack));
    }
    // Lowered to make room, it must shed at least what the sum lies past
    // the upper side: the item of weight -6 worth -1 per unit rests at 0
    // once raised, and a fixed part of 25 against the side 20 asks for 5,
    // that is 1 unit (-6), where the quotient truncated toward zero gives 0
    // units and leaves the row broken.
    {
        KnapsackModel<long long> m({{-6, -1.0, 0, 6, ItemKind::Int}}, kIntMinusInfinity, 20, true, 1, 0, 30);
        NodeKnapsack<long long>& k = m.node();
        EXPECT_EQ(m.item(0), 0);
        m.dag->setDecisionValue(static_cast<uint32_t>(m.fixed), 25);
        m.dag->propagate(-1);
        EXPECT_EQ(m.item(0), 1);
        EXPECT_EQ(k.tSum(), 19);
        m.dag->commit();
        EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack));
    }
    // The same with positive weights and a lower side: an item of weight 6
    // that the objective wants small must reach 13 with 3 units (18).
    {
        KnapsackModel<long long> m({{6, -1.0, 0, 6, ItemKind::Int}}, 13, kIntPlusInfinity);
        NodeKnapsack<long long>& k = m.node();
        EXPECT_EQ(k.sum(), 18);
        EXPECT_FALSE(k.isValueViolated(*m.dag, m.knapsack));
    }
}

// A load puts the items between the new frontiers at rest, also those that
// the state before it held at explicit amounts beside its own frontiers:
// after a first state with partial amounts at the positions left + 1 and
// right - 1, a second one whose frontiers lie outside them is loaded
// exactly.
TEST(NodeKnapsackTest, ALoadSettlesTheItemsThePreviousStateHeldExplicitly) {
    std::vector<ItemSpec<long long>> items;
    for (int c = 0; c < 8; ++c) items.push_back({1, 8.0 - c, 0, 4, ItemKind::Int});
    KnapsackModel<long long> m(items, 0, 40);
    const std::vector<long long> zero(8, 0);
    const auto load = [&](const std::vector<long long>& wanted) {
        std::vector<long long> values(8);
        for (uint32_t c = 0; c < 8; ++c) values[m.position(c)] = wanted[c];
        EXPECT_TRUE(m.node().requestItemValues(values, zero));
        m.dag->propagation().markChanged(*m.dag, m.knapsack);
        m.dag->propagate(-1);
        m.dag->commit();
        for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(m.item(c), wanted[c]) << c;
        EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.knapsack));
    };
    load({4, 2, 1, 0, 0, 1, 3, 0});
    load({2, 0, 0, 0, 0, 0, 0, 1});
}

// A load may leave the free items at 0 included, where their place in the
// order gives them 0: the repair that follows raises them into the room as
// the node's own start does. From all zeros that is the greedy state of a
// fresh node; values the state cannot hold so are refused and leave the
// node as it was.
TEST(NodeKnapsackTest, ZerosLoadedIncludedAreFilledByTheNextRepair) {
    KnapsackModel<long long> fresh(threeBooleans(), 0, 5);
    KnapsackModel<long long> m(threeBooleans(), 0, 5);
    NodeKnapsack<long long>& k = m.node();
    const std::vector<long long> zero(3, 0);
    ASSERT_TRUE(k.requestItemValues(zero, zero, false));
    m.dag->propagation().markChanged(*m.dag, m.knapsack);
    m.dag->propagate(-1);
    m.dag->commit();
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(m.item(c), 0) << c;
    for (uint32_t p = 0; p < 3; ++p) EXPECT_FALSE(k.excluded(p)) << p;
    m.dag->propagation().markChanged(*m.dag, m.knapsack);
    m.dag->propagate(-1);
    m.dag->commit();
    EXPECT_EQ(KnapsackState<long long>::of(k), KnapsackState<long long>::of(fresh.node()));
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
    // Every other item of eight chosen: included at 0 between items at
    // their maxima, the unchosen ones are more than the state can hold
    // explicitly; excluded, they are held.
    std::vector<ItemSpec<long long>> eight;
    for (int c = 0; c < 8; ++c) eight.push_back({1, 8.0 - c});
    KnapsackModel<long long> wide(eight, 0, 20);
    NodeKnapsack<long long>& w = wide.node();
    const KnapsackState<long long> wideBefore = KnapsackState<long long>::of(w);
    const std::vector<long long> none(8, 0);
    std::vector<long long> values(8);
    for (uint32_t c = 0; c < 8; ++c) values[wide.position(c)] = (c + 1) % 2;
    EXPECT_FALSE(w.requestItemValues(values, none, false));
    wide.dag->propagation().markChanged(*wide.dag, wide.knapsack);
    wide.dag->propagate(-1);
    wide.dag->commit();
    EXPECT_EQ(KnapsackState<long long>::of(w), wideBefore);
    EXPECT_TRUE(w.requestItemValues(values, none));
    wide.dag->propagation().markChanged(*wide.dag, wide.knapsack);
    wide.dag->propagate(-1);
    wide.dag->commit();
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(wide.item(c), (c + 1) % 2) << c;
}

}  // namespace
}  // namespace tarvek
