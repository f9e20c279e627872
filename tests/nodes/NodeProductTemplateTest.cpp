// The integer and double products: zeros and undefined operands through
// moves, wrapped products and the division that would trap, the factor the
// targeting reads, the picks and the operand checks.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nodes/NodeDoubleProductTemplate.h"
#include "nodes/NodeProductTemplate.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
using Product8 = NodeProductTemplate<SubsetMask<unsigned char>, IntConstantSelector>;
// Tests move this value into decisions directly, although it lies outside their declared ranges.
constexpr int64_t U = kIntUndefined;

// The node keeps the product of its nonzero factors next to a count of zeros, so a zero does not
// destroy what the others contribute. With coefficient 2, (3, 4) gives 24; y = 0 leaves the kept
// product at 2 * 3 = 6 with one zero, and the value is 0; y = 5 then gives 6 * 5 = 30.
TEST(NodeProductTemplate, ZerosAreCountedApart) {
    AggregateModel m;
    uint32_t x = m.b.intDecision(-10, 10), y = m.b.intDecision(-10, 10);
    uint32_t node = m.b.node(kindProduct, {x, y}, {2});
    Dag& dag = m.open(node);
    // The cast is unchecked: it holds only while the Dag builds exactly this instantiation for two
    // operands. It gives access to the counters, which the generic node interface does not offer
    // here.
    auto& n = static_cast<Product8&>(dag.node(node));
    m.commitMove({{x, 3}, {y, 4}});
    EXPECT_EQ(dag.value(node), 24);
    m.commitMove({{y, 0}});
    EXPECT_EQ(n.tZerosCount, 1u);
    EXPECT_EQ(n.tProductWithoutZerosAndNaN_, 6);
    EXPECT_EQ(dag.value(node), 0);
    m.commitMove({{y, 5}});
    EXPECT_EQ(dag.value(node), 30);
    EXPECT_EQ(n.zerosCount, 0u);
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// Zeros and undefined operands are counted separately, and a nonzero undefined count decides the
// value first: (0, undefined) is undefined, not 0.
TEST(NodeProductTemplate, UndefinedWinsOverZeroAndRollsBack) {
    AggregateModel m;
    uint32_t x = m.b.intDecision(-10, 10), y = m.b.intDecision(-10, 10);
    uint32_t node = m.b.node(kindProduct, {x, y}, {1});
    Dag& dag = m.open(node);
    auto& n = static_cast<Product8&>(dag.node(node));
    m.commitMove({{y, U}});  // (0, undefined)
    EXPECT_EQ(dag.value(node), U);
    EXPECT_EQ(n.NaNCount, 1u);
    EXPECT_EQ(n.zerosCount, 1u);
    // Both counts drop to zero in one move, after which the value is 1 * 2 * 7 = 14.
    m.commitMove({{y, 7}, {x, 2}});
    EXPECT_EQ(dag.value(node), 14);
    // The move is left uncommitted, so it shows in the tentative count and value; the rollback
    // must put both back to the committed state.
    m.move({{x, U}});
    EXPECT_EQ(n.tNaNCount, 1u);
    EXPECT_EQ(dag.tValue(node), U);
    dag.rollback();
    EXPECT_EQ(n.tNaNCount, 0u);
    EXPECT_EQ(dag.tValue(node), 14);
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

TEST(NodeProductTemplate, WrappedProductsAndTheTrappingDivision) {
    // 2^62 is one doubling below the point where a signed 64-bit integer overflows.
    const int64_t big = int64_t{1} << 62;
    {
        // The kept product reaches -2^63 exactly with a factor -1 in it; the
        // factor then changes: dividing -2^63 by -1 would trap.
        AggregateModel m;
        uint32_t x = m.b.intDecision(-2, 1), y = m.b.intDecision(-1, 1);
        uint32_t node = m.b.node(kindProduct, {x, y}, {-big});
        Dag& dag = m.open(node);
        auto& n = static_cast<Product8&>(dag.node(node));
        // -2^62 * 1 * -1 = 2^62, which still fits.
        m.commitMove({{x, 1}, {y, -1}});
        EXPECT_EQ(dag.value(node), big);
        // -2^62 * -2 * -1 = -2^63, the smallest 64-bit integer. It fits exactly, so no overflow
        // warns that the next division is special.
        m.commitMove({{x, -2}});
        EXPECT_EQ(n.productWithoutZerosAndNaN_, std::numeric_limits<int64_t>::min());
        m.commitMove({{y, 1}});
        // Taking the old factor out would need -2^63 / -1 = 2^63, one more than the largest
        // integer. The new product is 2^63 too and wraps, so the expected value comes from a
        // computation over the operands.
        EXPECT_EQ(dag.value(node), n.computeTValue(dag, node));
        EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
        // Leaving the wrapped state must give the exact product again, with nothing carried over
        // from the wrap.
        m.commitMove({{y, -1}, {x, 1}});
        EXPECT_EQ(dag.value(node), big);
        EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
    }
    {
        // A product that wrapped is recomputed from the operands, not divided.
        AggregateModel m;
        uint32_t x = m.b.intDecision(1, int64_t{1} << 40), y = m.b.intDecision(1, int64_t{1} << 40);
        uint32_t node = m.b.node(kindProduct, {x, y}, {int64_t{1} << 30});
        Dag& dag = m.open(node);
        auto& n = static_cast<Product8&>(dag.node(node));
        // 2^40 * 3 * 2^30 = 3 * 2^70, a multiple of 2^64, so it wraps to 0 although no operand is
        // zero.
        m.commitMove({{x, int64_t{1} << 40}, {y, 3}});
        EXPECT_EQ(dag.value(node), wrappingMul(int64_t{3} << 40, int64_t{1} << 30));
        m.commitMove({{y, 5}});
        EXPECT_EQ(dag.value(node), wrappingMul(int64_t{5} << 40, int64_t{1} << 30));
        // 7 * 5 * 2^30 fits again. Dividing the wrapped 0 by the old factor 2^40 would keep it at
        // 0 for good; multiplying the operands afresh gives 35 * 2^30.
        m.commitMove({{x, 7}});
        EXPECT_EQ(dag.value(node), int64_t{35} << 30);
        EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
    }
}

TEST(NodeProductTemplate, FactorForTheTargetingAndPicks) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.intDecision(0, 9);
    uint32_t node = m.b.node(kindProduct, {x, y}, {3});
    Dag& dag = m.open(node);
    auto& n = static_cast<Product8&>(dag.node(node));
    m.commitMove({{y, 5}});  // (0, 5)
    // x is the zero, so the factor next to it is 3 * 5 = 15. For operand 1 the answer is 15 as
    // well: its own 5 is not divided out.
    EXPECT_EQ(n.productWithoutZerosAndNaN(dag.graph(), node, 0), 15);
    EXPECT_EQ(n.productWithoutZerosAndNaN(dag.graph(), node, 1), 15);

    // The Dag's random operand pick runs first, on a copy of the seed. An equal answer and an
    // equal final seed show that the node's pick takes the same path and draws as often. The
    // chosen decisions are not compared.
    uint32_t seed = 3, copy = 3, decision = 0, viaDag = 0;
    const bool expected = dag.pickChangeRandomOperand(node, viaDag, copy);
    EXPECT_EQ(n.pickIncrease(dag, node, decision, seed), expected);
    EXPECT_EQ(seed, copy);
    m.commitMove({{y, U}});
    seed = 3;
    EXPECT_FALSE(n.pickIncrease(dag, node, decision, seed));
    EXPECT_FALSE(n.pickDecrease(dag, node, decision, seed));
    EXPECT_EQ(seed, 3u) << "an undefined product does not draw";
    // The candidate count agrees with the refusal: an undefined product offers nothing to
    // increase.
    EXPECT_EQ(n.nbIncreaseCandidates(dag, node), 0u);
}

// The operands are checked while the model is opened, so the open is what must throw; building the
// node with bad data is accepted.
TEST(NodeProductTemplate, OperandChecks) {
    using testing::expectKernelError;
    {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3);
        uint32_t node = m.b.node(kindProduct, {x}, {0});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Coefficient must be non-null");
    }
    {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3);
        uint32_t node = m.b.node(kindProduct, {x}, {});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Node product must have 1 coefficient entry.");
    }
    {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3), f = m.b.floatDecision(0, 1);
        uint32_t node = m.b.node(kindProduct, {x, f}, {1});
        // Child #1 is the second operand, the float one: this message counts from zero.
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Child #1 of product must have an integer domain.");
    }
    {
        AggregateModel m;
        // The coefficient is valid, so the empty child list is the fault reported.
        uint32_t node = m.b.node(kindDoubleProduct, {}, {doubleToWord(1.0)});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL,
                          "Node double_product must contain at least one child.");
    }
    {
        AggregateModel m;
        uint32_t x = m.b.floatDecision(0, 1);
        uint32_t node = m.b.node(kindDoubleProduct, {x}, {});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL,
                          "Node double_product must have 1 coefficient entry.");
    }
}

// The order of multiplication shows in the first case: 1e308 * 10 overflows to infinity and the
// later 0.1 cannot bring it back, whereas multiplying by 0.1 earlier would give a finite 1e308.
TEST(NodeDoubleProductTemplate, FloatingPointRules) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double constant;
        std::vector<double> operands;
        double expected;  // NaN: undefined
    };
    const Case cases[] = {
        {1.0, {1e308, 10.0, 0.1}, inf},  // strictly left to right
        {0.0, {3.0, 2.0}, 0.0},          // a zero constant is accepted
        {0.0, {inf}, std::nan("")},      // 0 times infinity
        {2.0, {1.5, -2.0}, -6.0},
    };
    for (const Case& c : cases) {
        AggregateModel m;
        std::vector<uint32_t> ops;
        for (double x : c.operands) ops.push_back(m.b.doubleConstant(x));
        uint32_t node = m.b.node(kindDoubleProduct, ops, {doubleToWord(c.constant)});
        Dag& dag = m.open(node);
        const double v = dag.doubleValue(node);
        // An undefined double is a NaN, which an equality check would reject even when it is the
        // expected result.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v));
        else EXPECT_EQ(v, c.expected);
        EXPECT_TRUE(dag.node(node).isCorrectlyCommitted(dag, node));
    }
    {
        // An integer operand holding the largest integer multiplies by its
        // value, as the model's evaluation reads it.
        AggregateModel m;
        uint32_t node = m.b.node(kindDoubleProduct, {m.b.constant(kIntPlusInfinity)}, {doubleToWord(2.0)});
        Dag& dag = m.open(node);
        // The double literal rounds to 2^63, so the product is the finite 2^64. The integer
        // infinity does not turn into a floating-point one.
        EXPECT_EQ(dag.doubleValue(node), 2 * 9223372036854775807.0);
    }
}

// A move carries raw words: the float decision takes an encoded double and the boolean a plain 1,
// giving 3 * 1.5 * 1 = 4.5.
TEST(NodeDoubleProductTemplate, MovesAndPicks) {
    AggregateModel m;
    uint32_t x = m.b.floatDecision(-2.0, 2.0), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindDoubleProduct, {x, y}, {doubleToWord(3.0)});
    Dag& dag = m.open(node);
    m.commitMove({{x, doubleToWord(1.5)}, {y, 1}});
    EXPECT_EQ(dag.doubleValue(node), 4.5);
    // A tentative zero makes the product 0; the rollback must bring back 4.5, which could not be
    // found by dividing the zero out.
    m.move({{y, 0}});
    EXPECT_EQ(dag.doubleTValue(node), 0.0);
    dag.rollback();
    EXPECT_EQ(dag.doubleTValue(node), 4.5);
    // The double product's decrease is held to the Dag's random operand pick in the same way:
    // equal answers from equal seeds, and as many draws.
    uint32_t seed = 11, copy = 11, decision = 0, viaDag = 0;
    const bool expected = dag.pickChangeRandomOperand(node, viaDag, copy);
    EXPECT_EQ(dag.node(node).pickDecrease(dag, node, decision, seed), expected);
    EXPECT_EQ(seed, copy);
}

}  // namespace
}  // namespace tarvek
