// The logical and/or aggregates: values with undefined operands, the kept
// positions after commits and rollbacks, the picks with their draws, the
// subset kinds by operand count, the operand checks and the dump.

#include <gtest/gtest.h>

#include "nodes/NodeAndTemplate.h"
#include "nodes/NodeOrTemplate.h"
#include "search/Random.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
using testing::members;

using And8 = NodeAndTemplate<SubsetMask<unsigned char>>;
using Or8 = NodeOrTemplate<SubsetMask<unsigned char>>;

constexpr int64_t U = kIntUndefined;

// Operand values: 0, 1, or U for an undefined boolean operand.
struct ValueCase {
    std::vector<int64_t> operands;
    int64_t andValue;
    int64_t orValue;
};

class LogicalValueTest : public ::testing::TestWithParam<ValueCase> {};

// Builds the same operand list under an and, then under an or, so one case checks two nodes. With
// {1, 0, 1} the and is 0 and the or is 1. With {0, U} both are U: a 0 doesn't settle the and while
// another operand is undefined.
TEST_P(LogicalValueTest, ValueFollowsOperandsAndUndefinedDominates) {
    const ValueCase& c = GetParam();
    // A new model per kind keeps the two nodes from sharing decisions or a committed state.
    for (uint8_t kind : {kindAnd, kindOr}) {
        AggregateModel m;
        std::vector<uint32_t> ops;
        uint32_t undefinedInt = m.b.constant(U);
        for (int64_t v : c.operands) {
            uint32_t x = m.b.boolDecision();
            // An undefined boolean: equality with the undefined constant.
            ops.push_back(v == U ? m.b.binary(kindEq, x, undefinedInt) : x);
        }
        uint32_t node = m.b.node(kind, ops);
        Dag& dag = m.open(node);
        // Only ones are written. A boolean decision opens at 0, so zeros need no move, and an
        // undefined operand is an equality node here, not a decision that could be set.
        for (size_t k = 0; k < ops.size(); ++k) {
            if (c.operands[k] == 1) dag.setDecisionValue(ops[k], 1);
        }
        // The commit must follow the propagation, because value() reads the committed side while
        // tValue() reads the tentative one.
        dag.propagate(-1);
        dag.commit();
        EXPECT_EQ(dag.value(node), kind == kindAnd ? c.andValue : c.orValue);
        EXPECT_TRUE(dag.node(node).isCorrectlyCommitted(dag, node));
    }
}

// The pairs {0, U} and {1, U} matter most: each holds the operand that would decide an and or an
// or on its own, yet both results are expected to be undefined. The single {1} covers the smallest
// operand list the node accepts.
INSTANTIATE_TEST_SUITE_P(Cases, LogicalValueTest,
                         ::testing::Values(ValueCase{{1, 1, 1}, 1, 1}, ValueCase{{1, 0, 1}, 0, 1},
                                           ValueCase{{0, 0}, 0, 0}, ValueCase{{0, U}, U, U},
                                           ValueCase{{1, U}, U, U}, ValueCase{{1}, 1, 1}));

// Separates two kinds of state: tFalsesCount follows a move at once, while falsePositions changes
// only at a commit. A rollback therefore has the counter and the value to restore, but no
// positions.
TEST(NodeAndTemplate, CountsAndPositionsAcrossCommitAndRollback) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision(), z = m.b.boolDecision();
    uint32_t node = m.b.node(kindAnd, {x, y, z});
    Dag& dag = m.open(node);
    // The cast is unchecked, so it relies on three operands selecting the eight-bit mask. A change
    // of the operand count beyond 8 needs another alias.
    auto& n = static_cast<And8&>(dag.node(node));
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_EQ(members(n.falsePositions, 3), (std::vector<uint32_t>{0, 1, 2}));

    m.commitMove({{x, 1}, {y, 1}, {z, 1}});
    EXPECT_EQ(dag.value(node), 1);
    EXPECT_EQ(n.tFalsesCount, 0u);
    EXPECT_TRUE(members(n.falsePositions, 3).empty());

    // A rejected move: the counter and the value come back, the positions never moved.
    m.move({{y, 0}});
    // One of three operands is now 0, so the tentative count is 1, while the kept positions still
    // describe the committed state, where no operand is false.
    EXPECT_EQ(n.tFalsesCount, 1u);
    EXPECT_EQ(dag.tValue(node), 0);
    EXPECT_TRUE(members(n.falsePositions, 3).empty());
    dag.rollback();
    EXPECT_EQ(n.tFalsesCount, 0u);
    EXPECT_EQ(dag.tValue(node), 1);

    // A committed one changes the positions at the changed operand only.
    m.commitMove({{z, 0}});
    // Only z went to 0, and z is operand 2. The set holds operand positions, not node ids.
    EXPECT_EQ(members(n.falsePositions, 3), (std::vector<uint32_t>{2}));
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// Takes x through undefined to 1, then through undefined to 0. Leaving the undefined state must
// restore both the value and the kept positions, whichever defined value comes next.
TEST(NodeAndTemplate, UndefinedOperandMarksTheNodeAndRecovers) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindAnd, {x, y});
    Dag& dag = m.open(node);
    auto& n = static_cast<And8&>(dag.node(node));
    m.commitMove({{x, U}, {y, 1}});
    EXPECT_EQ(dag.value(node), U);
    // An undefined operand isn't counted as false: with (U, 1) the count is 0, just as for a true
    // and. The count alone therefore can't give the value.
    EXPECT_EQ(n.tFalsesCount, 0u);
    m.commitMove({{x, 1}});
    EXPECT_EQ(dag.value(node), 1);
    m.commitMove({{x, U}});
    // Going from U to 0 has to add position 0, although the operand was not a 1 before the move.
    m.commitMove({{x, 0}});
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_EQ(members(n.falsePositions, 2), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// Picks write the chosen decision and advance the seed by reference, so comparing the seed
// afterwards shows whether, and how, a pick drew. The first half has a false and with one false
// operand, the second half a true and.
TEST(NodeAndTemplate, Picks) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision(), z = m.b.boolDecision();
    uint32_t node = m.b.node(kindAnd, {x, y, z});
    Dag& dag = m.open(node);
    m.commitMove({{x, 1}, {z, 1}});  // only y is false

    uint32_t seed = 12345;
    uint32_t decision = 0;
    EXPECT_TRUE(dag.node(node).pickIncrease(dag, node, decision, seed));
    EXPECT_EQ(decision, y);
    EXPECT_EQ(seed, 12345u) << "a single false operand is asked without a draw";
    EXPECT_FALSE(dag.node(node).pickDecrease(dag, node, decision, seed)) << "a false and cannot be lowered";
    // Candidates to increase are the false operands, here 1; candidates to decrease are all 3
    // operands. The second number does not depend on the node's value: it is 3 even though
    // pickDecrease has just refused.
    EXPECT_EQ(dag.node(node).nbIncreaseCandidates(dag, node), 1u);
    EXPECT_EQ(dag.node(node).nbDecreaseCandidates(dag, node), 3u);
    // The result is an operand position, so 1 means y.
    EXPECT_EQ(dag.node(node).randomIncreaseCandidate(dag, node, seed), 1u);

    m.commitMove({{y, 1}});
    EXPECT_FALSE(dag.node(node).pickIncrease(dag, node, decision, seed));
    EXPECT_EQ(dag.node(node).randomIncreaseCandidate(dag, node, seed), kNoPosition);
    // A true and draws one operand uniformly and asks it to decrease.
    uint32_t expectedSeed = seed;
    // The draw is repeated on a copy of the seed: randomChoice over 3 gives a position, and
    // operand() turns it into a node id. The equal seeds below show that the pick consumed the
    // same draw.
    const uint32_t expected = dag.operand(node, randomChoice(expectedSeed, 3));
    EXPECT_TRUE(dag.node(node).pickDecrease(dag, node, decision, seed));
    EXPECT_EQ(decision, expected);
    EXPECT_EQ(seed, expectedSeed);
    // A true and changes through a random operand.
    uint32_t seedCopy = seed;
    uint32_t viaDag = 0;
    // Running the Dag's own random pick on a copied seed gives the reference answer; the node must
    // reach the same decision and leave the same seed.
    ASSERT_TRUE(dag.pickChangeRandomOperand(node, viaDag, seedCopy));
    EXPECT_TRUE(dag.node(node).pickChange(dag, node, decision, seed));
    EXPECT_EQ(decision, viaDag);
    EXPECT_EQ(seed, seedCopy);
}

// An undefined and has no direction to move in, so both directed picks refuse without touching the
// seed. Only the undirected pick goes on to an operand.
TEST(NodeAndTemplate, UndefinedNodeChangesThroughARandomOperand) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindAnd, {x, y});
    Dag& dag = m.open(node);
    m.commitMove({{x, U}});  // (undefined, 0): undefined
    uint32_t seed = 99, copy = 99, decision = 0, viaDag = 0;
    EXPECT_FALSE(dag.node(node).pickIncrease(dag, node, decision, seed));
    EXPECT_FALSE(dag.node(node).pickDecrease(dag, node, decision, seed));
    EXPECT_EQ(seed, 99u);
    // Success isn't assumed here: the node has to return whatever the Dag's random pick returns
    // for the same seed, and consume the same draws.
    const bool expected = dag.pickChangeRandomOperand(node, viaDag, copy);
    EXPECT_EQ(dag.node(node).pickChange(dag, node, decision, seed), expected);
    EXPECT_EQ(seed, copy);
}

// Mirrors the and: here the true operands are the ones kept and counted. A false or rises through
// a random operand, and a true one falls through one of its true operands.
TEST(NodeOrTemplate, PositionsPicksAndCandidates) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision(), z = m.b.boolDecision();
    uint32_t node = m.b.node(kindOr, {x, y, z});
    Dag& dag = m.open(node);
    auto& n = static_cast<Or8&>(dag.node(node));
    uint32_t seed = 7, decision = 0;
    EXPECT_EQ(dag.value(node), 0);
    EXPECT_FALSE(n.pickDecrease(dag, node, decision, seed));
    uint32_t copy = seed, viaDag = 0;
    ASSERT_TRUE(dag.pickIncreaseRandomOperand(node, viaDag, copy));
    EXPECT_TRUE(n.pickIncrease(dag, node, decision, seed));
    EXPECT_EQ(decision, viaDag);
    EXPECT_EQ(seed, copy);

    m.commitMove({{y, 1}, {z, 1}});
    EXPECT_EQ(members(n.truePositions, 3), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(n.tTruesCount, 2u);
    EXPECT_FALSE(n.pickIncrease(dag, node, decision, seed)) << "a true or cannot be raised";
    // With (0, 1, 1) the two true operands are the candidates to decrease, while all three count
    // as candidates to increase.
    EXPECT_EQ(n.nbDecreaseCandidates(dag, node), 2u);
    EXPECT_EQ(n.nbIncreaseCandidates(dag, node), 3u);
    // The seed carries over from round to round, so the draws vary. Either true operand is a valid
    // answer, but x, which is 0, must never come out.
    for (int r = 0; r < 20; ++r) {
        ASSERT_TRUE(n.pickDecrease(dag, node, decision, seed));
        EXPECT_TRUE(decision == y || decision == z);
        ASSERT_TRUE(n.pickChange(dag, node, decision, seed)) << "a true or changes by lowering a true operand";
        EXPECT_TRUE(decision == y || decision == z);
    }

    m.move({{y, 0}, {z, 0}});
    EXPECT_EQ(dag.tValue(node), 0);
    dag.rollback();
    EXPECT_EQ(n.tTruesCount, 2u);
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// Seventy positions don't fit one 64-bit word. Position 3 lies in the first word; 66 and 69 are
// bits 2 and 5 of the second, so counting and drawing must both cross the word boundary.
TEST(NodeOrTemplate, SeventyOperandsUseTwoBitWords) {
    AggregateModel m;
    std::vector<uint32_t> ops;
    for (int k = 0; k < 70; ++k) ops.push_back(m.b.boolDecision());
    uint32_t node = m.b.node(kindOr, ops);
    Dag& dag = m.open(node);
    // The checked cast makes the subset kind part of the test: another kind gives null, and the
    // assertion stops before it is used.
    auto* n = dynamic_cast<NodeOrTemplate<SubsetBits<2>>*>(&dag.node(node));
    ASSERT_NE(n, nullptr);
    m.commitMove({{ops[3], 1}, {ops[66], 1}, {ops[69], 1}});
    EXPECT_EQ(n->nbDecreaseCandidates(dag, node), 3u);
    EXPECT_EQ(n->truePositions.count(), 3u);
    uint32_t seed = 1;
    for (int r = 0; r < 30; ++r) {
        uint32_t k = n->randomDecreaseCandidate(dag, node, seed);
        EXPECT_TRUE(k == 3 || k == 66 || k == 69) << k;
    }
}

// The rows sit on both sides of the limits: 8 and 9, 64 and 65, 1024 and 1025. Moving a limit in
// the node's factory means changing the matching pair here.
TEST(NodeAndTemplate, SubsetKindFollowsOperandCount) {
    struct Case {
        int n;
        // The subset type is a template argument, so each row needs its own dynamic_cast. A lambda
        // without captures converts to this plain function pointer.
        bool (*isKind)(Node&);
    };
    const Case cases[] = {
        {8, [](Node& x) { return dynamic_cast<NodeAndTemplate<SubsetMask<unsigned char>>*>(&x) != nullptr; }},
        {9, [](Node& x) { return dynamic_cast<NodeAndTemplate<SubsetMask<unsigned short>>*>(&x) != nullptr; }},
        {64, [](Node& x) { return dynamic_cast<NodeAndTemplate<SubsetMask<unsigned long long>>*>(&x) != nullptr; }},
        {65, [](Node& x) { return dynamic_cast<NodeAndTemplate<SubsetBits<2>>*>(&x) != nullptr; }},
        {1024, [](Node& x) { return dynamic_cast<NodeAndTemplate<SubsetBits<16>>*>(&x) != nullptr; }},
        {1025, [](Node& x) { return dynamic_cast<NodeAndTemplate<Subset<unsigned short>>*>(&x) != nullptr; }},
    };
    for (const Case& c : cases) {
        AggregateModel m;
        uint32_t x = m.b.boolDecision();
        // The same decision fills all n positions, so one move flips the whole operand list. In
        // the last row a single change has to clear 1025 false positions before the and becomes 1.
        uint32_t node = m.b.node(kindAnd, std::vector<uint32_t>(c.n, x));
        Dag& dag = m.open(node);
        EXPECT_TRUE(c.isKind(dag.node(node))) << c.n;
        m.commitMove({{x, 1}});
        EXPECT_EQ(dag.value(node), 1);
        EXPECT_TRUE(dag.node(node).isCorrectlyCommitted(dag, node));
    }
}

// The checks run when the Dag is made, not when the node is added: building the node stays outside
// the lambda, and only the opening is expected to fail.
TEST(NodeAndTemplate, OperandChecks) {
    using testing::expectKernelError;
    {
        AggregateModel m;
        uint32_t node = m.b.node(kindAnd, {});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Node and must contain at least one child.");
    }
    {
        // The integer operand at position 2 is reported; the one after it is never examined.
        AggregateModel m;
        uint32_t a = m.b.boolDecision(), b = m.b.boolDecision();
        uint32_t i1 = m.b.intDecision(0, 5), i2 = m.b.intDecision(0, 5);
        uint32_t node = m.b.node(kindOr, {a, b, i1, i2});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Child #2 of or must have a boolean domain.");
    }
    {
        AggregateModel m;
        uint32_t a = m.b.boolDecision();
        uint32_t node = m.b.node(kindAnd, {a});
        m.b.constraint(node);
        m.b.objective(m.b.sum({a}));
        DagFixedFields& g = m.b.close();
        // The type is overwritten after close() so that the Dag meets an integer operand under a
        // node that was built with a boolean one. The node is also a constraint, and the expected
        // message names it that way.
        g.valueType[a] = valueInteger;
        expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                          "Child #0 of Constraint:and must have a boolean domain.");
    }
}

// Spacing is part of the expected text: there is a blank after the equals sign in the committed
// labels, but none in tTruesCount.
TEST(NodeOrTemplate, DumpLabels) {
    AggregateModel m;
    uint32_t x = m.b.boolDecision(), y = m.b.boolDecision();
    uint32_t node = m.b.node(kindOr, {x, y});
    Dag& dag = m.open(node);
    m.commitMove({{y, 1}});
    const std::string text = testing::printed(dag, node);
    EXPECT_NE(text.find("truePositionsCorrectlyCommitted= 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("truePositions= 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("truesCount= 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tTruesCount=1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarvek
