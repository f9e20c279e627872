// The unit and weighted integer minima and maxima: supports and candidates
// after commits, rescans when every support moved, undefined operands,
// saturation of the terms, the picks with their draws, the checks and the
// dump.

#include <gtest/gtest.h>

#include "nodes/NodeScalarMaxTemplate.h"
#include "nodes/NodeScalarMinTemplate.h"
#include "search/Random.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
using testing::members;
using S8 = SubsetMask<unsigned char>;
using Max8 = NodeScalarMaxTemplate<S8, IntConstantSelector, IntOneCoefficientSelector, long long>;
using Min8 = NodeScalarMinTemplate<S8, IntConstantSelector, IntOneCoefficientSelector, long long>;
using WMax8 = NodeScalarMaxTemplate<S8, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
using WMin8 = NodeScalarMinTemplate<S8, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
using V = std::vector<uint32_t>;

constexpr int64_t U = kIntUndefined;
// The two infinities are the neutral constants: a maximum with minus infinity or a minimum with
// plus infinity is decided by its operands alone.
constexpr int64_t kPlus = kIntPlusInfinity;
constexpr int64_t kMinus = kIntMinusInfinity;

// Maximum (3, 5, 5) with constant -inf over decisions in [0, 9].
struct MaxOfThree {
    AggregateModel m;
    uint32_t x0, x1, x2, node;
    Dag* dag;
    Max8* n;
    // The decisions and the node must exist before the model is opened, and dag and n are set from
    // what the open returns. The default constant loses against any operand; a test passes a
    // larger one to make the constant win.
    MaxOfThree(int64_t constant = kMinus) {
        x0 = m.b.intDecision(0, 9);
        x1 = m.b.intDecision(0, 9);
        x2 = m.b.intDecision(0, 9);
        node = m.b.node(kindMax, {x0, x1, x2}, {constant});
        dag = &m.open(node);
        n = &static_cast<Max8&>(dag->node(node));
        m.commitMove({{x0, 3}, {x1, 5}, {x2, 5}});
    }
};

TEST(NodeScalarMaxTemplate, SupportsFollowCommits) {
    MaxOfThree t;
    Dag& dag = *t.dag;
    EXPECT_EQ(dag.value(t.node), 5);
    // Supports are the operands whose term equals the value, here the two fives. The value can
    // drop only after all of them have moved.
    EXPECT_EQ(members(t.n->supports, 3), (V{1, 2}));

    // One support of two lowered: the value stays, no rescan needed.
    t.m.move({{t.x1, 4}});
    // One of two supports has moved. The count is below the number of supports, so another operand
    // still holds the 5.
    EXPECT_EQ(t.n->modifiedSupportsCount, 1u);
    EXPECT_EQ(dag.tValue(t.node), 5);
    dag.rollback();
    // The counter and the flag belong to the move, so a rollback must reset them; otherwise the
    // next move would start with one support already counted as gone.
    EXPECT_EQ(t.n->modifiedSupportsCount, 0u);
    EXPECT_FALSE(t.n->childrenModified);
    EXPECT_TRUE(t.n->isCorrectlyCommitted(dag, t.node));

    // Both supports lowered: the node rescans.
    t.m.move({{t.x1, 4}, {t.x2, 4}});
    // The count reaches the number of supports, so nothing vouches for the 5 any more; the
    // operands are read again: max(3, 4, 4) = 4.
    EXPECT_EQ(dag.tValue(t.node), 4);
    dag.rollback();

    // Raising a non-support above the value needs no rescan either.
    t.m.commitMove({{t.x0, 7}});
    EXPECT_EQ(dag.value(t.node), 7);
    // The value rose past the old supports, so the set is replaced, not extended.
    EXPECT_EQ(members(t.n->supports, 3), (V{0}));
    EXPECT_TRUE(t.n->isCorrectlyCommitted(dag, t.node));
}

// An unchanged value does not mean unchanged supports. Had operand 1 stayed in the set at 4,
// moving operand 2 would count as one support of two and the node would keep a 5 that no operand
// has.
TEST(NodeScalarMaxTemplate, LastSupportRemovedAfterAnUnchangedCommit) {
    MaxOfThree t;
    Dag& dag = *t.dag;
    // The value does not change, but operand 1 stops being a support.
    t.m.commitMove({{t.x1, 4}});
    EXPECT_EQ(dag.value(t.node), 5);
    EXPECT_EQ(members(t.n->supports, 3), (V{2}));
    // Removing the last support must rescan.
    t.m.commitMove({{t.x2, 2}});
    // The operands are now (3, 4, 2).
    EXPECT_EQ(dag.value(t.node), 4);
    EXPECT_EQ(members(t.n->supports, 3), (V{1}));
    // An operand that rises to the value without changing it becomes a support.
    t.m.commitMove({{t.x0, 4}});
    EXPECT_EQ(members(t.n->supports, 3), (V{0, 1}));
    EXPECT_TRUE(t.n->isCorrectlyCommitted(dag, t.node));
}

// When the constant alone gives the value, no operand is a support, and there is nobody to ask for
// a decrease.
TEST(NodeScalarMaxTemplate, ConstantAboveEveryOperand) {
    MaxOfThree t(10);
    Dag& dag = *t.dag;
    EXPECT_EQ(dag.value(t.node), 10);
    EXPECT_TRUE(members(t.n->supports, 3).empty());
    uint32_t seed = 1, decision = 0;
    EXPECT_FALSE(t.n->pickDecrease(dag, t.node, decision, seed));
    // Even at its upper bound, 9, the operand stays below the constant 10.
    t.m.commitMove({{t.x0, 9}});
    EXPECT_EQ(dag.value(t.node), 10);
    EXPECT_TRUE(t.n->isCorrectlyCommitted(dag, t.node));
}

// While the node is undefined, its supports are the undefined operands instead of those equal to
// the value. Directed picks are refused without a draw, and a change goes to one of the supports,
// since only they can make the node defined.
TEST(NodeScalarMaxTemplate, UndefinedOperands) {
    AggregateModel m;
    uint32_t a = m.b.boolDecision(), b = m.b.boolDecision(), c = m.b.boolDecision();
    uint32_t node = m.b.node(kindMax, {a, b, c}, {kMinus});
    Dag& dag = m.open(node);
    auto& n = static_cast<Max8&>(dag.node(node));
    m.commitMove({{a, U}, {c, U}});
    EXPECT_EQ(dag.value(node), U);
    EXPECT_EQ(members(n.supports, 3), (V{0, 2}));
    uint32_t seed = 77, decision = 0;
    EXPECT_FALSE(n.pickDecrease(dag, node, decision, seed));
    EXPECT_FALSE(n.pickIncrease(dag, node, decision, seed));
    EXPECT_EQ(seed, 77u);
    for (int r = 0; r < 10; ++r) {
        ASSERT_TRUE(n.pickChange(dag, node, decision, seed));
        EXPECT_TRUE(decision == a || decision == c) << "an undefined operand is asked";
    }
    // Defining one of the two leaves the node undefined; defining both rescans.
    m.move({{a, 1}});
    // c is still undefined, so one support of two remains and the value cannot be known yet.
    EXPECT_EQ(dag.tValue(node), U);
    dag.rollback();
    m.commitMove({{a, 0}, {c, 1}});
    // b keeps its 0, so the operands are (0, 0, 1) and the last one becomes the sole support.
    EXPECT_EQ(dag.value(node), 1);
    EXPECT_EQ(members(n.supports, 3), (V{2}));
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// A term whose magnitude reaches 2^62 becomes an infinity of its sign; 2^62 - 1 is kept as it is.
// In the weighted form the product is what counts: 2^31 * 2^31 saturates although it would fit in
// 64 bits, while 2^30 * 2^31 = 2^61 stays exact. A negative coefficient turns plus infinity into
// minus infinity.
TEST(NodeScalarMaxTemplate, SaturatedTerms) {
    const int64_t big = int64_t{1} << 62;
    struct Case {
        uint8_t kind;
        std::vector<int64_t> operands;
        std::vector<int64_t> coefficients;  // empty: unit form
        int64_t expected;
    };
    const Case cases[] = {
        {kindMax, {big, 1}, {}, kPlus},
        {kindMax, {big - 1, 1}, {}, big - 1},
        {kindMin, {-big, 1}, {}, kMinus},
        {kindMin, {-big + 1, 1}, {}, -big + 1},
        {kindScalarMax, {kPlus, 1}, {2, 1}, kPlus},
        {kindScalarMin, {kPlus, 1}, {-1, 1}, kMinus},
        {kindScalarMax, {int64_t{1} << 31, 0}, {int64_t{1} << 31, 1}, kPlus},  // conservative: 2^62
        {kindScalarMax, {int64_t{1} << 30, 0}, {int64_t{1} << 31, 1}, int64_t{1} << 61},
        {kindScalarMax, {kPlus, -5}, {0, 1}, 0},  // 0 times an infinity is 0
    };
    for (const Case& c : cases) {
        AggregateModel m;
        std::vector<uint32_t> ops;
        for (int64_t v : c.operands) ops.push_back(m.b.constant(v));
        std::vector<int64_t> coefs = c.coefficients;
        const bool isMax = c.kind == kindMax || c.kind == kindScalarMax;
        // The constant follows the coefficients as the last entry. The neutral infinity keeps it
        // from deciding the result.
        coefs.push_back(isMax ? kMinus : kPlus);
        // The unit kinds take the constant alone, the weighted ones a coefficient per operand
        // before it.
        uint32_t node = m.b.node(c.kind, ops, c.coefficients.empty() ? std::vector<int64_t>{coefs.back()} : coefs);
        Dag& dag = m.open(node);
        EXPECT_EQ(dag.value(node), c.expected) << int(c.kind) << " " << c.operands[0];
        EXPECT_TRUE(dag.node(node).isCorrectlyCommitted(dag, node));
    }
}

// Candidates are the operands that could lift the maximum, those whose upper bound is strictly
// above the value. The set must follow the value both ways: it gains operands when the value falls
// and loses them when it rises.
TEST(NodeScalarMaxTemplate, CandidateRefreshByDirection) {
    AggregateModel m;
    // Upper bounds 3, 6, 9 and 12.
    uint32_t x0 = m.b.intDecision(0, 9), x1 = m.b.intDecision(0, 3), x2 = m.b.intDecision(0, 6);
    uint32_t x3 = m.b.intDecision(0, 12);
    uint32_t node = m.b.node(kindMax, {x0, x1, x2, x3}, {kMinus});
    Dag& dag = m.open(node);
    auto& n = static_cast<Max8&>(dag.node(node));
    m.commitMove({{x0, 9}});
    // x0 has upper bound 9, equal to the value, so it cannot raise the maximum and is left out.
    EXPECT_EQ(members(n.candidates, 4), (V{3}));
    // Falling from 9 to 4 adds exactly the operands with 4 < ub <= 9.
    m.commitMove({{x0, 4}});
    EXPECT_EQ(members(n.candidates, 4), (V{0, 2, 3}));
    // Rising back removes them.
    m.commitMove({{x0, 9}});
    EXPECT_EQ(members(n.candidates, 4), (V{3}));
    // From an undefined value the subset is rebuilt.
    m.commitMove({{x1, U}});
    // With an undefined value there is no number to compare the bounds with.
    EXPECT_TRUE(members(n.candidates, 4).empty());
    m.commitMove({{x1, 0}, {x0, 2}});
    // The value is 2, below even the smallest upper bound, 3.
    EXPECT_EQ(members(n.candidates, 4), (V{0, 1, 2, 3}));
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
    // A support that moves without changing the value leaves the supports;
    // the candidates stay.
    m.commitMove({{x2, 2}});
    // x2 rises to the value 2 and joins x0 without changing the maximum.
    EXPECT_EQ(members(n.supports, 4), (V{0, 2}));
    m.commitMove({{x2, 1}});
    EXPECT_EQ(members(n.supports, 4), (V{0}));
    EXPECT_EQ(members(n.candidates, 4), (V{0, 1, 2, 3}));
}

// The node's own bounds decide whether a change has one possible direction. With bounds (-inf, 1)
// the value 1 can only fall, so the pick goes to the support that holds it up. With (0, 5) it is
// at neither bound and with (1, 1) at both; the pick then fails and leaves the seed untouched.
TEST(NodeScalarMaxTemplate, PickChangeByBounds) {
    struct Case {
        int64_t lower, upper;  // the node's own bounds
        bool picks;            // pickChange answers (one generator step)
    };
    // Maximum of two booleans at value 1.
    for (const Case& c : {Case{kMinus, 1, true}, Case{0, 5, false}, Case{1, 1, false}}) {
        AggregateModel m;
        uint32_t a = m.b.boolDecision(), b = m.b.boolDecision();
        uint32_t node = m.b.node(kindMax, {a, b}, {kMinus});
        // The bounds are set on the graph's fixed fields inside the open, not derived from the
        // operands.
        Dag& dag = m.open(node, [&](DagFixedFields& g) {
            g.lowerBound[node] = c.lower;
            g.upperBound[node] = c.upper;
        });
        auto& n = static_cast<Max8&>(dag.node(node));
        m.commitMove({{a, 1}});
        if (c.upper == 1) {
            EXPECT_TRUE(members(n.candidates, 2).empty()) << "a maximum at its upper bound has no candidate";
            uint32_t seed = 4, decision = 0;
            EXPECT_FALSE(n.pickIncrease(dag, node, decision, seed));
        }
        // The expected seed is advanced by hand below, so a comparison at the end counts the draws
        // exactly.
        uint32_t seed = 1000, expectedSeed = 1000, decision = 0;
        const bool picked = n.pickChange(dag, node, decision, seed);
        EXPECT_EQ(picked, c.picks) << c.lower << " " << c.upper;
        if (c.picks) {
            nextRandom(expectedSeed);  // the step, then a single support: no draw
            EXPECT_EQ(decision, a);
        }
        EXPECT_EQ(seed, expectedSeed);
    }
    {
        // A minimum at its lower bound raises through a support.
        AggregateModel m;
        uint32_t a = m.b.boolDecision(), b = m.b.boolDecision();
        // a stays at 0 and b moves to 1, so the minimum sits on its lower bound 0 with a as the
        // single support. Here too the pick costs one generator step and no draw among supports.
        uint32_t node = m.b.node(kindMin, {a, b}, {kPlus});
        Dag& dag = m.open(node, [&](DagFixedFields& g) { g.lowerBound[node] = 0; });
        m.commitMove({{b, 1}});
        uint32_t seed = 1000, expectedSeed = 1000, decision = 0;
        ASSERT_TRUE(dag.node(node).pickChange(dag, node, decision, seed));
        nextRandom(expectedSeed);
        EXPECT_EQ(decision, a);
        EXPECT_EQ(seed, expectedSeed);
    }
}

// For a minimum the roles swap: supports are what an increase must move, and candidates are the
// operands whose lower bound is below the value.
TEST(NodeScalarMinTemplate, MirrorOfTheMaximum) {
    AggregateModel m;
    uint32_t x0 = m.b.intDecision(0, 9), x1 = m.b.intDecision(0, 9), x2 = m.b.intDecision(0, 9);
    uint32_t node = m.b.node(kindMin, {x0, x1, x2}, {kPlus});
    Dag& dag = m.open(node);
    auto& n = static_cast<Min8&>(dag.node(node));
    m.commitMove({{x0, 2}, {x1, 2}, {x2, 8}});
    EXPECT_EQ(dag.value(node), 2);
    // The two operands at 2 hold the minimum down; the 8 does not.
    EXPECT_EQ(n.nbIncreaseCandidates(dag, node), 2u);
    EXPECT_EQ(members(n.candidates, 3), (V{0, 1, 2})) << "every operand can fall below 2";
    m.move({{x0, 5}});
    // x1 still holds the value 2, so raising x0 alone changes nothing.
    EXPECT_EQ(dag.tValue(node), 2);
    dag.rollback();
    m.commitMove({{x0, 5}, {x1, 5}});
    EXPECT_EQ(dag.value(node), 5);
    EXPECT_EQ(members(n.supports, 3), (V{0, 1}));
    uint32_t seed = 9;
    // Repeated draws must stay within the supports; operand 2, at 8, would not help.
    for (int r = 0; r < 10; ++r) {
        uint32_t k = n.randomIncreaseCandidate(dag, node, seed);
        EXPECT_TRUE(k == 0 || k == 1);
    }
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// A term's best value depends on the sign of the coefficient: 2 * x0 is largest at the upper
// bound, 2 * 5 = 10, but -3 * x1 at the lower bound, -3 * -2 = 6. At (1, -1) the terms are 2 and
// 3, so the value is 3 with operand 1 as support, and both best terms lie above it.
TEST(NodeScalarMaxTemplate, WeightedSupportsCandidatesAndPicks) {
    AggregateModel m;
    uint32_t x0 = m.b.intDecision(0, 5), x1 = m.b.intDecision(-2, 4);
    uint32_t node = m.b.node(kindScalarMax, {x0, x1}, {2, -3, kMinus});
    Dag& dag = m.open(node, [&](DagFixedFields& g) { g.upperBound[node] = 10; });
    auto& n = static_cast<WMax8&>(dag.node(node));
    m.commitMove({{x0, 1}, {x1, -1}});
    EXPECT_EQ(dag.value(node), 3);
    EXPECT_EQ(members(n.supports, 2), (V{1}));
    EXPECT_EQ(members(n.candidates, 2), (V{0, 1}));  // best terms 10 and 6
    EXPECT_EQ(n.coefficient(dag.graph(), node, 1), -3);
    m.commitMove({{x1, -2}});
    EXPECT_EQ(dag.value(node), 6);
    // Operand 1 has reached its best term, 6, which is now the value, so it can no longer raise
    // the maximum; it remains the support.
    EXPECT_EQ(members(n.candidates, 2), (V{0}));
    EXPECT_EQ(members(n.supports, 2), (V{1}));
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

// Supports and candidates are chosen by term, and the request is then turned around for a negative
// coefficient.
TEST(NodeScalarMaxTemplate, WeightedPicksFollowTheCoefficientSign) {
    {
        // Maximum of (-3 b0, -1 b1) at b = (0, 1): value 0, support b0, which
        // lowers the maximum by increasing.
        AggregateModel m;
        uint32_t b0 = m.b.boolDecision(), b1 = m.b.boolDecision();
        uint32_t node = m.b.node(kindScalarMax, {b0, b1}, {-3, -1, kMinus});
        Dag& dag = m.open(node);
        m.commitMove({{b1, 1}});
        EXPECT_EQ(dag.value(node), 0);
        uint32_t seed = 2, decision = 0;
        // The terms are 0 and -1. Setting b0 to 1 takes its term to -3 and the maximum down to -1.
        ASSERT_TRUE(dag.node(node).pickDecrease(dag, node, decision, seed));
        EXPECT_EQ(decision, b0);
        // A single support is taken without a draw.
        EXPECT_EQ(seed, 2u);
    }
    {
        // Minimum with coefficient -1 on an operand with upper bound 7: its
        // best term is -7, a decrease candidate asked to increase.
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 7), b = m.b.boolDecision();
        uint32_t node = m.b.node(kindScalarMin, {x, b}, {-1, 1, kPlus});
        Dag& dag = m.open(node);
        auto& n = static_cast<WMin8&>(dag.node(node));
        m.commitMove({{x, 2}});  // terms -2 and 0
        EXPECT_EQ(dag.value(node), -2);
        // x can bring its term down to -7, below the value -2. The term of b is at best 0, so b is
        // no candidate.
        EXPECT_EQ(members(n.candidates, 2), (V{0}));
        uint32_t seed = 1;
        // The candidate is found; the pick further down fails because of what the operand is, not
        // for lack of a candidate.
        EXPECT_EQ(n.randomDecreaseCandidate(dag, node, seed), 0u);
        uint32_t decision = 0;
        EXPECT_FALSE(n.pickDecrease(dag, node, decision, seed)) << "an integer decision answers no pick";
    }
    {
        // A zero coefficient: never an increase candidate of a maximum at 0 or above.
        AggregateModel m;
        uint32_t x = m.b.intDecision(-5, 5), y = m.b.intDecision(0, 3);
        // The term of x is 0 whatever x is, so moving x has no effect on the node.
        uint32_t node = m.b.node(kindScalarMax, {x, y}, {0, 1, kMinus});
        Dag& dag = m.open(node);
        auto& n = static_cast<WMax8&>(dag.node(node));
        m.commitMove({{y, 1}});
        EXPECT_EQ(dag.value(node), 1);
        // The best term of x, 0, is below the value 1, while y can reach 3.
        EXPECT_EQ(members(n.candidates, 2), (V{1}));
        m.commitMove({{y, 0}});
        EXPECT_EQ(members(n.supports, 2), (V{0, 1})) << "a zero term at a value of 0 is a support";
        // A best term of 0 is not strictly above the value 0, so x stays out although it is a
        // support.
        EXPECT_EQ(members(n.candidates, 2), (V{1}));
    }
}

// Ties are judged on terms, not on operand values: 2 * 3 and 3 * 2 both give 6, so both operands
// are supports.
TEST(NodeScalarMaxTemplate, TiesThroughDifferentCoefficients) {
    AggregateModel m;
    uint32_t x = m.b.intDecision(0, 3), y = m.b.intDecision(0, 2);
    uint32_t node = m.b.node(kindScalarMax, {x, y}, {2, 3, kMinus});
    Dag& dag = m.open(node);
    auto& n = static_cast<WMax8&>(dag.node(node));
    m.commitMove({{x, 3}, {y, 2}});
    EXPECT_EQ(members(n.supports, 2), (V{0, 1}));
    m.move({{x, 1}});
    EXPECT_EQ(n.modifiedSupportsCount, 1u);
    // The term of y still gives 6 after that of x fell to 2.
    EXPECT_EQ(dag.tValue(node), 6);
    dag.rollback();
    m.move({{x, 1}, {y, 1}});
    // Both supports moved, so the terms are compared again: max(2, 3) = 3.
    EXPECT_EQ(dag.tValue(node), 3);
    dag.rollback();
    EXPECT_TRUE(n.isCorrectlyCommitted(dag, node));
}

TEST(NodeScalarMaxTemplate, OperandAndCoefficientChecks) {
    using testing::expectKernelError;
    {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3), y = m.b.intDecision(0, 3), z = m.b.intDecision(0, 3);
        // The unit form takes the constant alone; three entries for three operands look like
        // coefficients with no constant after them.
        uint32_t node = m.b.node(kindMax, {x, y, z}, {1, 2, 3});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL,
                          "Node max must have the same number of children and coefficients");
    }
    {
        // The weighted forms read n coefficients and the constant: a single
        // entry is refused instead of read past.
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3), y = m.b.intDecision(0, 3);
        uint32_t node = m.b.node(kindScalarMin, {x, y}, {1});
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL,
                          "Node scalar_min must have the same number of children and coefficients");
    }
    {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3), f = m.b.floatDecision(0, 1);
        uint32_t node = m.b.node(kindMin, {x, f}, {0});
        // The position in the message counts from zero, so #1 is the float operand f.
        expectKernelError([&] { m.open(node); }, QZ_ERROR_INTERNAL, "Child #1 of min must have an integer domain.");
    }
    {
        // The check of the double minima and maxima accepts doubles but not a
        // coefficient run of 2 for three operands.
        AggregateModel m;
        uint32_t x = m.b.floatDecision(0, 1), y = m.b.floatDecision(0, 1), z = m.b.intDecision(0, 1);
        // The check is called directly on product nodes, which serve just as holders of children
        // and of a coefficient run: one entry passes, two are refused. The open stands outside the
        // expected error, so it must accept both nodes.
        uint32_t ok = m.b.node(kindDoubleProduct, {x, y, z}, {doubleToWord(1.0)});
        uint32_t bad = m.b.node(kindDoubleProduct, {x, y, z}, {doubleToWord(1.0), doubleToWord(2.0)});
        Dag& dag = m.open(m.b.node(kindDoubleProduct, {ok, bad}, {doubleToWord(1.0)}));
        EXPECT_NO_THROW(checkDoubleExtremeChildren(dag, ok));
        expectKernelError([&] { checkDoubleExtremeChildren(dag, bad); }, QZ_ERROR_INTERNAL,
                          "Node double_product must have the same number of children and coefficients");
    }
}

// The dumps are searched for fragments instead of compared whole, so that other lines may change
// freely.
TEST(NodeScalarMaxTemplate, DumpHasDataLineForTheMaximumOnly) {
    for (uint8_t kind : {kindScalarMax, kindScalarMin}) {
        AggregateModel m;
        uint32_t x = m.b.intDecision(0, 3), y = m.b.intDecision(0, 3);
        uint32_t node = m.b.node(kind, {x, y}, {2, 3, 7});
        Dag& dag = m.open(node);
        const std::string text = testing::printed(dag, node);
        // Both kinds print their data entries, but the line holding the word data alone appears
        // for the maximum only.
        EXPECT_EQ(text.find("\ndata\n") != std::string::npos, kind == kindScalarMax) << text;
        // Entry 2 is the constant 7, after the coefficients 2 and 3; the empty line behind it ends
        // the list.
        EXPECT_NE(text.find("data[2]=7 \n\n"), std::string::npos) << text;
        EXPECT_NE(text.find("supportsCorrectlyCommitted=1\n"), std::string::npos) << text;
        EXPECT_NE(text.find("childrenModified=0\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tarvek
