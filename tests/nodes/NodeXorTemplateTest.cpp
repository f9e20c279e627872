// The xor aggregate: true-term counts through moves, the constant term, the
// picks, the check of its coefficient run and the dump.

#include <gtest/gtest.h>

#include "nodes/NodeXorTemplate.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
using Xor8 = NodeXorTemplate<SubsetMask<unsigned char>, IntConstantSelector>;
constexpr int64_t U = kIntUndefined;

TEST(NodeXorTemplate, CountsFollowTheMoves) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision(), z = m.b.boolDecision();
    uint32_t node = m.b.node(kindXor, {x, y, z}, {0});
    Dag& dag = m.open(node);
    auto& n = static_cast<Xor8&>(dag.node(node));
    m.commitMove({{x, 1}, {y, 1}});
    // Two true terms are even, hence 0; the tentative third one below makes the count odd and the
    // value 1.
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_EQ(n.truesCount, 2u);
    EXPECT_EQ(n.tTruesCount, 2u);
    m.move({{z, 1}});
    EXPECT_EQ(n.tTruesCount, 3u);
    EXPECT_EQ(dag.tValue(node), 1);
    dag.rollback();
    EXPECT_EQ(n.tTruesCount, 2u);
    EXPECT_EQ(dag.tValue(node), 0);
    // Undefined and back: the counts of the defined terms are not disturbed.
    m.commitMove({{x, U}});
    EXPECT_EQ(dag.value(node), U);
    // The count drops to y alone. It cannot by itself show that x is undefined, so a count of 1
    // does not mean value 1 here.
    EXPECT_EQ(n.truesCount, 1u);
    m.commitMove({{x, 1}});
    EXPECT_EQ(n.truesCount, 2u);
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

TEST(NodeXorTemplate, ConstantTerm) {
    struct Case {
        int64_t constant;
        int64_t value;
        uint32_t count;
    };
    // A nonzero constant counts as one true term whatever its size, so 7 acts like 1. An undefined
    // one adds nothing to the count but makes the value undefined.
    for (const Case& c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{7, 1, 1}, Case{U, U, 0}}) {
        AggregateModel m;
        uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
        uint32_t node = m.b.node(kindXor, {x, y}, {c.constant});
        Dag& dag = m.open(node);
        auto& n = static_cast<Xor8&>(dag.node(node));
        EXPECT_EQ(dag.value(node), c.value) << c.constant;
        EXPECT_EQ(n.truesCount, c.count) << c.constant;
        // One more true operand flips the parity: from 1 to 0 with constant 1 or 7, from 0 to 1
        // with constant 0.
        m.commitMove({{x, 1}});
        // An undefined constant keeps the node undefined for good.
        EXPECT_EQ(dag.value(node), c.constant == U ? U : 1 - c.value) << c.constant;
        EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
    }
}

TEST(NodeXorTemplate, Picks) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindXor, {x, y}, {0});
    Dag& dag = m.open(node);
    m.commitMove({{x, 1}});  // value 1
    uint32_t seed = 5, decision = 0;
    // The value is 1, the most a xor can reach.
    EXPECT_FALSE(dag.node(node).pickIncrease(dag, node, decision, seed));
    EXPECT_EQ(seed, 5u) << "no draw for a pick that cannot help";
    // A second seed with the same state goes through the Dag's own random operand pick. Equal
    // decisions and equal final seeds show that the node's pick makes the same draws.
    uint32_t copy = seed, viaDag = 0;
    const bool expected = dag.pickChangeRandomOperand(node, viaDag, copy);
    EXPECT_EQ(dag.node(node).pickDecrease(dag, node, decision, seed), expected);
    EXPECT_EQ(decision, viaDag);
    EXPECT_EQ(seed, copy);
    copy = seed;
    dag.pickChangeRandomOperand(node, viaDag, copy);
    dag.node(node).pickChange(dag, node, decision, seed);
    EXPECT_EQ(decision, viaDag);
    EXPECT_EQ(seed, copy);
    EXPECT_EQ(dag.node(node).nbIncreaseCandidates(dag, node), 0u);
}

TEST(NodeXorTemplate, CoefficientRunAndOperandChecks) {
    using testing::expectKernelError;
    {
        // Without its constant entry the node would read another node's
        // coefficients: refused before anything reads the run.
        AggregateModel m;
        uint32_t x = m.b.boolDecision();
        uint32_t node = m.b.node(kindXor, {x}, {});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Node xor must have 1 coefficient entry.");
    }
    {
        AggregateModel m;
        uint32_t x = m.b.boolDecision(), i = m.b.intDecision(0, 3);
        uint32_t node = m.b.node(kindXor, {x, i}, {0});
        // x passes at position 0, so the message names position 1, the integer decision.
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Child #1 of xor must have a boolean domain.");
    }
    {
        AggregateModel m;
        // The constant alone does not make a xor; at least one operand is needed.
        uint32_t node = m.b.node(kindXor, {}, {0});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Node xor must contain at least one child.");
    }
}

TEST(NodeXorTemplate, DumpLabels) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindXor, {x, y}, {1});
    Dag& dag = m.open(node);
    const std::string text = testing::printed(dag, node);
    // Both decisions start at 0, so the single true term is the constant. Committed, tentative and
    // recomputed counts agree as no move was made.
    EXPECT_NE(text.find("truesCount=1\ntTruesCount=1\ncomputeTTruesCount=1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarvek
