// The dynamic constraint nodes one kind at a time: values and slacks, the
// candidate sets and what parents learn, the flips with their draws and
// refusals, the subset kind chosen by the operand count, and the checks.

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "ConstraintTreeTestSupport.h"
#include "kernel/KernelError.h"
#include "search/Random.h"
#include "structures/ConstraintAggregates.h"

namespace tarvek::testing {
namespace {

// The state after k draws from s.
uint32_t drawn(uint32_t s, int k) {
    // s is a copy, so the caller's seed does not advance. Comparing the fixture's seed with
    // drawn(before, k) checks how many random numbers an operation consumed.
    for (int i = 0; i < k; ++i) nextRandom(s);
    return s;
}

// Runs the node's own consistency check and returns the message of the KernelError it throws, or
// an empty string when it passes. Another type of exception is not caught and fails the test.
std::string checkMessage(const DynamicConstraintNode& node) {
    try {
        node.check();
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        return e.message();
    }
    return "";
}

// --- Boolean decisions ---

TEST(ConstraintNodesTest, AFlippedDecisionRefusesEveryFlipButReportsItsDirection) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    t.b.constraint(t.b.node(kindOr, {x, y}));
    t.close();
    DynamicConstraintNode& dx = t.dyn(x);
    // The first flip takes x from 0 to 1 and marks it as flipped, after which each further flip is
    // refused, including the one back to 0.
    ASSERT_TRUE(dx.flip(t.seed, false));
    EXPECT_EQ(dx.getValue(), 1);
    EXPECT_FALSE(dx.flip(t.seed, false));
    EXPECT_FALSE(dx.flipToDecrease(t.seed, false));
    EXPECT_FALSE(dx.flipToIncrease(t.seed, false));
    // The candidate counts follow the value and not the refusal: at 1 the decision still reports
    // one way down and none up.
    EXPECT_EQ(dx.nbDecreaseCandidates(), 1u);
    EXPECT_EQ(dx.nbIncreaseCandidates(), 0u);
    EXPECT_EQ(t.dyn(t.graph().constraints[0]).getValue(), 1);
    // The or was violated while both operands were 0. The flip reached it through the parent
    // update, with no separate evaluation step.
    EXPECT_TRUE(t.structure->violated.empty());
}

TEST(ConstraintNodesTest, FlippingACommittedOneTellsTheParentsItCanRiseAgain) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t a = t.b.node(kindAnd, {x, y});
    t.b.constraint(a);
    t.close();
    t.commit({{x, 1}, {y, 1}});
    // The cast to a reference throws std::bad_cast if the tree chose another subset kind. With two
    // operands the mask over unsigned char is expected.
    auto& conjunction = dynamic_cast<DynamicConstraintNodeAnd<SubsetMask<unsigned char>>&>(t.dyn(a));
    EXPECT_EQ(conjunction.getValue(), 1);
    // A true and has no false operand, so there is nothing to raise.
    EXPECT_EQ(conjunction.unblockers.count(), 0u);
    ASSERT_TRUE(t.dyn(x).flip(t.seed, true));
    EXPECT_EQ(t.dyn(x).getValue(), 0);
    EXPECT_TRUE(t.dyn(x).reportsIncrease);
    EXPECT_FALSE(t.dyn(x).reportsDecrease);
    EXPECT_EQ(conjunction.getValue(), 0);
    // x is operand 0. The second argument is the number of operands of the node, here 2.
    EXPECT_TRUE(conjunction.unblockers.contains(0, 2));
    // The violated set holds tree indices, so the graph node has to be translated with index()
    // first.
    EXPECT_TRUE(t.structure->violated.contains(t.index(a)));
}

// --- Comparisons ---

TEST(ConstraintNodesTest, ALeqOverAConstantActsThroughItsOtherOperand) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t s = t.b.sum({x, y});
    const uint32_t leq = t.b.binary(kindLeq, t.b.constant(1), s);  // 1 <= x + y
    t.b.constraint(leq);
    t.close();
    DynamicConstraintNode& node = t.dyn(leq);
    EXPECT_EQ(node.getValue(), 0);
    // The choice may depend on a random draw, so it is repeated to show that the constant side is
    // not picked.
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t child = kNoConstraintNode;
        bool up = false;
        ASSERT_TRUE(node.pickChild(t.seed, true, child, up));
        EXPECT_EQ(child, t.index(s));
        EXPECT_TRUE(up);  // operand 1 rises to raise the comparison
    }
    // flip falls through to the sum whatever the coin says.
    for (uint32_t k = 0; k < 8; ++k) {
        ASSERT_TRUE(node.flip(t.seed, false));
        // Without the undo the two decisions would be used up after two rounds, since a flipped
        // decision refuses to move again.
        t.structure->undoFlips();
    }
    // Compares the whole structure after the flips were taken back, so a leftover from an undone
    // flip would show here.
    EXPECT_TRUE(checkTrees(*t.structure, "after the flips"));
}

TEST(ConstraintNodesTest, ALeqAtZeroSlackHoldsAndRefusesAStrictRaise) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t leq = t.b.binary(kindLeq, t.b.sum({x, y}), t.b.constant(1));
    t.b.constraint(leq);
    t.close();
    t.commit({{x, 1}});
    auto& node = dynamic_cast<DynamicConstraintNodeLeq&>(t.dyn(leq));
    // The slack is operand 1 minus operand 0, here 1 - (1 + 0) = 0, and a Leq holds from slack 0
    // upwards.
    EXPECT_EQ(node.slack, 0);
    EXPECT_EQ(node.getValue(), 1);
    const uint32_t before = t.seed;
    // The comparison already holds, so a strict raise has nothing to gain. The unchanged seed
    // shows that it refuses before drawing.
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(t.seed, before);
    // Without strict it still raises the slack: x goes down.
    bool flipped = false;
    // A single try may fail, since y is at 0 and the constant cannot move. The loop allows up to
    // sixteen tries, and just x can go down.
    for (uint32_t k = 0; k < 16 && !flipped; ++k) flipped = node.flipToIncrease(t.seed, false);
    ASSERT_TRUE(flipped);
    // With x back at 0 the slack is 1 - 0 = 1.
    EXPECT_EQ(node.slack, 1);
    EXPECT_TRUE(t.isFlipped(x));
}

TEST(ConstraintNodesTest, ALeqUpdateFromOperandZeroLowersTheSlackAndReportsTheBreak) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // The last argument of sum() is its constant, so the sum starts at 3 and the slack is 4 - 3 =
    // 1.
    const uint32_t leq = t.b.binary(kindLeq, t.b.sum({x, y}, 3), t.b.constant(4));
    const uint32_t top = t.b.node(kindAnd, {leq, x});
    t.b.constraint(top);
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeLeq&>(t.dyn(leq));
    auto& conjunction = dynamic_cast<DynamicConstraintNodeAnd<SubsetMask<unsigned char>>&>(t.dyn(top));
    ASSERT_EQ(node.slack, 1);
    // Closing may reorder the operands of the and, so the position is looked up and not assumed.
    const uint32_t position = t.graph().operandsOf(top)[0] == leq ? 0 : 1;
    // Calls the update directly, as if operand 0 had gone from 3 to 5. The slack drops by 2, from
    // 1 to -1, while the sum node itself stays as it was.
    node.childChanged(0, 3, 5, false, false);
    EXPECT_EQ(node.slack, -1);
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_TRUE(node.reportsIncrease);
    EXPECT_FALSE(node.reportsDecrease);
    // x was already false and the comparison has now joined it, so two operands hold the and down.
    EXPECT_EQ(conjunction.blocking, 2u);
    EXPECT_TRUE(conjunction.unblockers.contains(position, 2));
}

// One row: the comparison kind, the slack forced into the node, and the value the node must then
// report.
struct DoubleSlackCase {
    uint8_t kind;
    double slack;
    int64_t value;
};

TEST(ConstraintNodesTest, DoubleComparisonsHoldWithinATolerance) {
    // For both kinds the slack is operand 1 minus operand 0, so Leq tolerates a slightly negative
    // one and Geq a slightly positive one. The rows place the limit between 5e-7 and 2e-6. A NaN
    // slack holds for neither kind.
    const std::vector<DoubleSlackCase> cases = {
        {kindDoubleLeq, -5e-7, 1}, {kindDoubleLeq, -2e-6, 0}, {kindDoubleLeq, 0.0, 1},
        {kindDoubleGeq, 5e-7, 1},  {kindDoubleGeq, 2e-6, 0},  {kindDoubleGeq, -3.0, 1},
        {kindDoubleLeq, std::nan(""), 0}, {kindDoubleGeq, std::nan(""), 0},
    };
    for (const DoubleSlackCase& c : cases) {
        TreeFixture t;
        const uint32_t x = t.b.boolDecision();
        const uint32_t s = t.b.node(kindDoubleSum, {x}, {doubleToWord(0.0)});
        const uint32_t top = t.b.binary(c.kind, s, t.b.doubleConstant(0.0));
        t.b.constraint(top);
        t.close();
        if (c.kind == kindDoubleLeq) {
            auto& node = dynamic_cast<DynamicConstraintNodeDoubleLeq&>(t.dyn(top));
            // The slack is overwritten in place, so the operands no longer match it. This isolates
            // getValue(), which depends on the slack.
            node.slack = c.slack;
            EXPECT_EQ(node.getValue(), c.value) << c.slack;
        } else {
            auto& node = dynamic_cast<DynamicConstraintNodeDoubleGeq&>(t.dyn(top));
            node.slack = c.slack;
            EXPECT_EQ(node.getValue(), c.value) << c.slack;
        }
    }
}

TEST(ConstraintNodesTest, AnEqualityOverAConstantCountsAndActsOnOneSide) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t s = t.b.sum({x, y});
    const uint32_t eq = t.b.binary(kindEq, s, t.b.constant(2));
    t.b.constraint(eq);
    t.close();
    DynamicConstraintNode& node = t.dyn(eq);
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_EQ(node.nbIncreaseCandidates(), 2u);  // the sum's two ways up, the constant's none
    EXPECT_EQ(node.nbDecreaseCandidates(), 0u);
    // The seed is compared as well, to show that the refusal happens before a random number is
    // drawn.
    uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToDecrease(t.seed, false));  // broken already
    EXPECT_EQ(t.seed, before);
    while (node.getValue() == 0) ASSERT_TRUE(node.flipToIncrease(t.seed, true));
    // The sum must reach 2, so both decisions have to be flipped before the loop ends.
    EXPECT_TRUE(t.isFlipped(x) && t.isFlipped(y));
    before = t.seed;
    EXPECT_FALSE(node.flipToIncrease(t.seed, false));  // holds, whatever strict
    EXPECT_EQ(t.seed, before);
    // With both decisions at 1, lowering either one breaks the equality. The constant adds no way.
    EXPECT_EQ(node.nbDecreaseCandidates(), 2u);
    EXPECT_TRUE(checkTrees(*t.structure, "equality reached"));
}

TEST(ConstraintNodesTest, AGeqThatHoldsStillActsUnlessStrict) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t geq = t.b.binary(kindGeq, t.b.sum({x, y}), t.b.constant(0));
    // 0 >= 0 already holds while both decisions can still rise, so strict is what separates the
    // two calls below.
    t.b.constraint(geq);
    t.close();
    DynamicConstraintNode& node = t.dyn(geq);
    ASSERT_EQ(node.getValue(), 1);
    const uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(t.seed, before);
    EXPECT_TRUE(node.flipToIncrease(t.seed, false));  // raises operand 0
    // Raising the sum by one step flips exactly one of the two decisions.
    EXPECT_EQ(t.structure->flipped.count(), 1u);
}

TEST(ConstraintNodesTest, ADoubleEqualityHoldsWithinTheToleranceAndCountsTheRightSides) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // Each side is a double sum over a single decision, so both sides can move, unlike an equality
    // with a constant.
    const uint32_t s = t.b.node(kindDoubleSum, {x}, {doubleToWord(0.0)});
    const uint32_t u = t.b.node(kindDoubleSum, {y}, {doubleToWord(0.0)});
    const uint32_t eq = t.b.binary(kindDoubleEq, s, u);
    t.b.constraint(eq);
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeDoubleEq&>(t.dyn(eq));
    t.commit({{y, 1}});
    // The slack is operand 1 minus operand 0: u = 1 and s = 0.
    EXPECT_EQ(node.slack, 1.0);
    // Operand 1 is the larger: operand 0 rises or operand 1 falls.
    EXPECT_EQ(node.nbIncreaseCandidates(), 2u);
    // Forced by hand to try values the 0/1 operands cannot produce. 5e-7 counts as equal and 1e-3
    // does not.
    node.slack = 5e-7;
    EXPECT_EQ(node.getValue(), 1);
    node.slack = 1e-3;
    EXPECT_EQ(node.getValue(), 0);
}

// --- And ---

TEST(ConstraintNodesTest, AnAndOfOneOperandDrawsNothing) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t a = t.b.node(kindAnd, {x});
    t.b.constraint(a);
    t.close();
    DynamicConstraintNode& node = t.dyn(a);
    uint32_t before = t.seed;
    // With a single operand there is nothing to choose between, so no random number is used.
    ASSERT_TRUE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(t.seed, before);
    EXPECT_EQ(node.getValue(), 1);
    EXPECT_EQ(node.nbDecreaseCandidates(), 1u);
    uint32_t child = kNoConstraintNode;
    // Starts at the opposite of the expected answer, so the check below proves that pickChild
    // wrote it.
    bool up = true;
    before = t.seed;
    ASSERT_TRUE(node.pickChild(t.seed, false, child, up));
    EXPECT_EQ(t.seed, before);
    EXPECT_EQ(child, t.index(x));
    EXPECT_FALSE(up);
}

TEST(ConstraintNodesTest, AnAndFalseThroughAConstantCannotRise) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // The constant 0 keeps the and false whatever x and y do.
    const uint32_t a = t.b.node(kindAnd, {x, y, t.b.constant(0)});
    const uint32_t top = t.b.node(kindOr, {a, t.b.boolDecision()});
    t.b.constraint(top);
    t.close();
    // With x and y at 1 the constant is the one false operand left.
    t.commit({{x, 1}, {y, 1}});
    auto& node = dynamic_cast<DynamicConstraintNodeAnd<SubsetMask<unsigned char>>&>(t.dyn(a));
    // blocking counts each false operand, while unblockers lists those that could rise. The
    // constant is in the first and not in the second, which is why every raise below is refused.
    EXPECT_EQ(node.blocking, 1u);
    EXPECT_EQ(node.unblockers.count(), 0u);
    EXPECT_FALSE(node.flip(t.seed, false));
    EXPECT_FALSE(node.flipToIncrease(t.seed, false));
    uint32_t child = kNoConstraintNode;
    bool up = false;
    // pickChild has to agree with the flips: it reports failure and does not offer the constant.
    EXPECT_FALSE(node.pickChild(t.seed, true, child, up));
    EXPECT_TRUE(t.structure->flipped.empty());
    // Strict lowering of a false and refuses without a draw.
    const uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToDecrease(t.seed, true));
    EXPECT_EQ(t.seed, before);
    EXPECT_TRUE(checkTrees(*t.structure, "false and"));
}

TEST(ConstraintNodesTest, ATrueAndCountsItsOperandsDownAndRefusesAStrictRaise) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t z = t.b.boolDecision();
    const uint32_t a = t.b.node(kindAnd, {x, y, z});
    t.b.constraint(a);
    t.close();
    t.commit({{x, 1}, {y, 1}, {z, 1}});
    DynamicConstraintNode& node = t.dyn(a);
    // Nothing is left to raise in a true and, while each of its three operands can bring it down.
    EXPECT_EQ(node.nbIncreaseCandidates(), 0u);
    EXPECT_EQ(node.nbDecreaseCandidates(), 3u);
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    ASSERT_TRUE(node.flipToDecrease(t.seed, true));
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_TRUE(t.structure->violated.contains(t.index(a)));
    // A second false operand changes the count only.
    auto& conjunction = dynamic_cast<DynamicConstraintNodeAnd<SubsetMask<unsigned char>>&>(node);
    // The strict lowering picked one of the three at random, so the loop looks for one that has
    // not moved and flips that too.
    for (uint32_t d : {x, y, z}) {
        if (!t.isFlipped(d)) {
            ASSERT_TRUE(t.dyn(d).flip(t.seed, false));
            break;
        }
    }
    EXPECT_EQ(conjunction.blocking, 2u);
    // Both flipped operands are listed although they now refuse to move, since the set follows the
    // direction a child reports and not whether it was flipped.
    EXPECT_EQ(conjunction.unblockers.count(), 2u);
    // The constraint was already violated after the first false operand, so the second must not
    // add it again.
    EXPECT_EQ(t.structure->violated.count(), 1u);
    EXPECT_TRUE(checkTrees(*t.structure, "true and"));
}

// --- Or ---

TEST(ConstraintNodesTest, AnOrTrueThroughAConstantCannotFall) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t o = t.b.node(kindOr, {x, t.b.constant(1)});
    const uint32_t top = t.b.node(kindAnd, {o, t.b.boolDecision()});
    t.b.constraint(top);
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeOr<SubsetMask<unsigned char>>&>(t.dyn(o));
    // In an or, blocking counts the true operands. Here that is the constant, which cannot fall,
    // so unblockers stays empty.
    EXPECT_EQ(node.blocking, 1u);
    EXPECT_EQ(node.unblockers.count(), 0u);
    EXPECT_FALSE(node.flipToDecrease(t.seed, false));
    // The undirected flip is refused as well, because the or is true and the one move worth making
    // would lower it.
    EXPECT_FALSE(node.flip(t.seed, false));
    EXPECT_TRUE(t.structure->flipped.empty());
}

// A child becomes movable without changing its value: the or keeps its value
// 1 when x turns true, so its parent never hears that it can now be lowered.
// The parents' sets follow what their children last reported, and the
// checks accept that state.
TEST(ConstraintNodesTest, AChildThatBecomesMovableWithoutAValueChangeKeepsItsParentsAsTheyWere) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // The constant keeps this node at 1 whatever x does, so flipping x changes its candidates and
    // not its value.
    const uint32_t inner = t.b.node(kindOr, {x, t.b.constant(1)});
    const uint32_t outer = t.b.node(kindOr, {inner, y});
    const uint32_t count = t.b.sum({inner, y});
    t.b.constraint(outer);
    // The sum of two 0/1 operands cannot exceed 2, so this constraint holds throughout and merely
    // brings the sum into the trees.
    t.b.constraint(t.b.binary(kindLeq, count, t.b.constant(2)));
    t.close();
    auto& in = dynamic_cast<DynamicConstraintNodeOr<SubsetMask<unsigned char>>&>(t.dyn(inner));
    auto& out = dynamic_cast<DynamicConstraintNodeOr<SubsetMask<unsigned char>>&>(t.dyn(outer));
    auto& sum = dynamic_cast<DynamicConstraintNodeSum<SubsetMask<unsigned char>>&>(t.dyn(count));
    // The sum has the same two operands as the outer or, so this position is used for both.
    const uint32_t position = t.graph().operandsOf(outer)[0] == inner ? 0 : 1;
    ASSERT_TRUE(t.dyn(x).flip(t.seed, false));
    EXPECT_EQ(in.nbDecreaseCandidates(), 1u);
    EXPECT_FALSE(out.unblockers.contains(position, 2));
    EXPECT_FALSE(sum.decreaseCandidates.contains(position, 2));
    // The outer or and the sum each lack an entry for a child that could now be lowered, and the
    // check must still pass.
    EXPECT_EQ(checkMessage(out), "");
    EXPECT_EQ(checkMessage(sum), "");
    EXPECT_TRUE(checkTrees(*t.structure, "flag-only change below"));
    // Committed, the same state holds.
    t.structure->undoFlips();
    // Undoing first returns x to 0, so the commit reaches the same values by the other path,
    // through the evaluation.
    t.commit({{x, 1}});
    EXPECT_TRUE(checkTrees(*t.structure, "after the commit"));
}

TEST(ConstraintNodesTest, AFalseOrCountsItsOperandsUpAndTriesThreeTimes) {
    TreeFixture t;
    std::vector<uint32_t> xs;
    for (int k = 0; k < 5; ++k) xs.push_back(t.b.boolDecision());
    const uint32_t o = t.b.node(kindOr, xs);
    t.b.constraint(o);
    t.close();
    DynamicConstraintNode& node = t.dyn(o);
    EXPECT_EQ(node.getValue(), 0);
    // Each of the five false operands could make the or true on its own.
    EXPECT_EQ(node.nbIncreaseCandidates(), 5u);
    EXPECT_TRUE(t.structure->violated.contains(t.index(o)));
    ASSERT_TRUE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(node.getValue(), 1);
    // Just the operand that was raised is true, so it is the one way down.
    EXPECT_EQ(node.nbDecreaseCandidates(), 1u);
    EXPECT_TRUE(t.structure->violated.empty());
    // Strict: nothing more to do.
    const uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(t.seed, before);
}

// --- Sums ---

TEST(ConstraintNodesTest, ASumOfFalseDecisionsCanOnlyRise) {
    TreeFixture t;
    std::vector<uint32_t> xs;
    for (int k = 0; k < 6; ++k) xs.push_back(t.b.boolDecision());
    const uint32_t s = t.b.sum(xs);
    t.b.constraint(t.b.binary(kindGeq, s, t.b.constant(6)));
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeSum<SubsetMask<unsigned char>>&>(t.dyn(s));
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_EQ(node.nbIncreaseCandidates(), 6u);
    // Every decision is at 0 and the weights are 1, so no operand can lower the sum.
    EXPECT_EQ(node.nbDecreaseCandidates(), 0u);
    ASSERT_TRUE(node.flipToIncrease(t.seed, true));
    EXPECT_EQ(node.getValue(), 1);
    // The raised decision leaves the increase set and enters the decrease set: 6 and 0 become 5
    // and 1.
    EXPECT_EQ(node.nbIncreaseCandidates(), 5u);
    EXPECT_EQ(node.nbDecreaseCandidates(), 1u);
    EXPECT_EQ(checkMessage(node), "");
}

TEST(ConstraintNodesTest, OneOperandSumsDrawNothingToChooseIt) {
    for (uint8_t kind : {kindSum, kindScalarSum, kindDoubleSum, kindDoubleScalarSum}) {
        TreeFixture t;
        const uint32_t x = t.b.boolDecision();
        std::vector<int64_t> coefficients;
        // The unweighted kinds take just their constant. The weighted ones take a weight per
        // operand first, which gives 2x + 0 here.
        if (kind == kindSum) coefficients = {0};
        if (kind == kindScalarSum) coefficients = {2, 0};
        if (kind == kindDoubleSum) coefficients = {doubleToWord(0.0)};
        if (kind == kindDoubleScalarSum) coefficients = {doubleToWord(2.0), doubleToWord(0.0)};
        const uint32_t s = t.b.node(kind, {x}, coefficients);
        const bool isDouble = kind == kindDoubleSum || kind == kindDoubleScalarSum;
        // The comparison and its constant must be of the same number type as the sum, so the
        // double kinds get a double Leq.
        t.b.constraint(t.b.binary(isDouble ? kindDoubleLeq : kindLeq, s, isDouble ? t.b.doubleConstant(5) : t.b.constant(5)));
        t.close();
        DynamicConstraintNode& node = t.dyn(s);
        uint32_t before = t.seed;
        ASSERT_TRUE(node.flip(t.seed, false)) << nodeKindName(kind);
        EXPECT_EQ(t.seed, before) << nodeKindName(kind);
        // Frees x again, since the flips tried next would otherwise be refused for a decision that
        // has already moved.
        t.structure->undoFlips();
        before = t.seed;
        // No way down: the fallback takes the only operand, which cannot fall.
        EXPECT_FALSE(node.flipToDecrease(t.seed, false)) << nodeKindName(kind);
        EXPECT_EQ(t.seed, before) << nodeKindName(kind);
        ASSERT_TRUE(node.flipToIncrease(t.seed, false)) << nodeKindName(kind);
        EXPECT_EQ(t.seed, before) << nodeKindName(kind);
        EXPECT_TRUE(t.isFlipped(x));
        uint32_t child = kNoConstraintNode;
        bool up = false;
        before = t.seed;
        // pickChild chooses without flipping, so it answers for x although x has moved already. x
        // is at 1, so the direction is down.
        ASSERT_TRUE(node.pickChild(t.seed, false, child, up));
        EXPECT_EQ(t.seed, before);
        EXPECT_FALSE(up);
    }
}

TEST(ConstraintNodesTest, RaisingASumWithoutCandidatesFallsBackUnlessStrict) {
    TreeFixture t;
    std::vector<uint32_t> xs;
    for (int k = 0; k < 4; ++k) xs.push_back(t.b.boolDecision());
    const uint32_t s = t.b.sum(xs);
    t.b.constraint(t.b.binary(kindLeq, s, t.b.constant(4)));
    t.close();
    // With all four decisions at 1 the sum is at its maximum and its increase set is empty.
    t.commit({{xs[0], 1}, {xs[1], 1}, {xs[2], 1}, {xs[3], 1}});
    DynamicConstraintNode& node = t.dyn(s);
    ASSERT_EQ(node.nbIncreaseCandidates(), 0u);
    uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    // Strict gives up as soon as the increase set is empty, before drawing.
    EXPECT_EQ(t.seed, before);
    // Without strict: one draw for the operand, which cannot rise.
    EXPECT_FALSE(node.flipToIncrease(t.seed, false));
    // Exactly one draw: it selects the operand, and the failed attempt adds none.
    EXPECT_EQ(t.seed, drawn(before, 1));
    EXPECT_TRUE(t.structure->flipped.empty());
}

// Four equalities that cannot be repaired any more stay in the sum's increase
// set (their value did not change when they became stuck): a strict raise
// tries three members, draws twice per try (member, coin), then gives up.
TEST(ConstraintNodesTest, ThreeFailedMembersEndARaiseEvenWhenOthersRemain) {
    TreeFixture t;
    std::vector<uint32_t> equalities;
    std::vector<std::pair<uint32_t, int64_t>> ones;
    for (int k = 0; k < 4; ++k) {
        const uint32_t x = t.b.boolDecision();
        const uint32_t y = t.b.boolDecision();
        // Two booleans cannot add up to 3, so these equalities stay false. At the start their sums
        // can still rise, so they do count as candidates.
        equalities.push_back(t.b.binary(kindEq, t.b.sum({x, y}), t.b.constant(3)));
        ones.push_back({x, 1});
        ones.push_back({y, 1});
    }
    const uint32_t s = t.b.sum(equalities);
    t.b.constraint(t.b.binary(kindGeq, s, t.b.constant(1)));
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeSum<SubsetMask<unsigned char>>&>(t.dyn(s));
    ASSERT_EQ(node.nbIncreaseCandidates(), 4u);
    // All eight decisions are set before a single propagation, which takes each inner sum from 0
    // straight to 2.
    for (auto [d, v] : ones) t.dag->setDecisionValue(d, v);
    t.dag->propagate(-1);
    t.dag->commit();
    // The equalities went from false to false, so they reported nothing and the outer set still
    // lists all four.
    EXPECT_EQ(node.nbIncreaseCandidates(), 4u);
    for (uint32_t e : equalities) EXPECT_EQ(t.dyn(e).nbIncreaseCandidates(), 0u);
    const uint32_t before = t.seed;
    EXPECT_FALSE(node.flipToIncrease(t.seed, true));
    // Three tries at two draws each make six. The fourth member is not tried.
    EXPECT_EQ(t.seed, drawn(before, 6));
    EXPECT_TRUE(checkTrees(*t.structure, "stuck equalities"));
}

TEST(ConstraintNodesTest, AZeroCoefficientNeverEntersASetNorMovesTheSum) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // This is 0x + 2y + 1, so the sum starts at 1.
    const uint32_t s = t.b.scalarSum({x, y}, {0, 2}, 1);
    const uint32_t leq = t.b.binary(kindLeq, s, t.b.constant(2));
    t.b.constraint(leq);
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeScalarSum<SubsetMask<unsigned char>>&>(t.dyn(s));
    auto& comparison = dynamic_cast<DynamicConstraintNodeLeq&>(t.dyn(leq));
    EXPECT_FALSE(node.increaseCandidates.contains(0, 2));
    EXPECT_FALSE(node.decreaseCandidates.contains(0, 2));
    EXPECT_TRUE(node.increaseCandidates.contains(1, 2));
    // Flipping x still reaches the sum as a child update, but adds 0 to it: the sum stays 1 and
    // the slack stays 2 - 1 = 1.
    ASSERT_TRUE(t.dyn(x).flip(t.seed, false));
    EXPECT_EQ(node.getValue(), 1);
    EXPECT_EQ(comparison.slack, 1);
    EXPECT_FALSE(node.decreaseCandidates.contains(0, 2));
    // The fallback without strict lowers a zero-coefficient position.
    EXPECT_EQ(node.sign(0), 0);
}

TEST(ConstraintNodesTest, AnOperandThatMovesBothWaysSitsInBothSets) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t inner = t.b.sum({x, y});
    const uint32_t outer = t.b.scalarSum({inner, t.b.boolDecision()}, {-3, 1}, 0);
    t.b.constraint(t.b.binary(kindGeq, outer, t.b.constant(-1)));
    t.close();
    // With x at 1 and y at 0 the inner sum is 1 and can move either way, so under the weight -3 it
    // can both lower and raise the outer sum.
    t.commit({{x, 1}});
    auto& node = dynamic_cast<DynamicConstraintNodeScalarSum<SubsetMask<unsigned char>>&>(t.dyn(outer));
    const uint32_t position = t.graph().operandsOf(outer)[0] == inner ? 0 : 1;
    EXPECT_TRUE(node.increaseCandidates.contains(position, 2));
    EXPECT_TRUE(node.decreaseCandidates.contains(position, 2));
    uint32_t child = kNoConstraintNode;
    bool up = true;
    // Under a negative coefficient the sum rises when the operand falls.
    while (!(node.pickChild(t.seed, true, child, up) && child == t.index(inner))) {}
    // up tells how the child should move, not the sum: raising -3 * inner means lowering inner.
    EXPECT_FALSE(up);
}

// A weighted sum draws its flip among its listed children; one whose
// operands are not all leaves has none and goes to operand 0 without a draw.
TEST(ConstraintNodesTest, AWeightedSumFlipsAmongItsListedChildren) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t z = t.b.boolDecision();
    const uint32_t leaves = t.b.scalarSum({x, y, z}, {1, 2, 3}, 0);
    const uint32_t inner = t.b.binary(kindLeq, leaves, t.b.constant(4));
    // One operand is a comparison and the other a decision, so this sum is not made of leaves
    // alone.
    const uint32_t upper = t.b.scalarSum({inner, z}, {5, 1}, 0);
    t.b.constraint(t.b.binary(kindGeq, upper, t.b.constant(1)));
    t.close();
    EXPECT_EQ(t.tree.staticNodes[t.index(leaves)]->children.size(), 3u);
    EXPECT_TRUE(t.tree.staticNodes[t.index(upper)]->children.empty());
    // Operand 0 of the upper sum is z (the lower node index).
    ASSERT_EQ(t.graph().operandsOf(upper)[0], z);
    uint32_t before = t.seed;
    ASSERT_TRUE(t.dyn(upper).flip(t.seed, false));
    // No draw is made, because operand 0 is taken directly when the list of children is empty.
    EXPECT_EQ(t.seed, before);
    EXPECT_TRUE(t.isFlipped(z));
    t.structure->undoFlips();
    before = t.seed;
    ASSERT_TRUE(t.dyn(leaves).flip(t.seed, false));
    // One draw picks among the three listed children.
    EXPECT_EQ(t.seed, drawn(before, 1));
}

TEST(ConstraintNodesTest, AMemberTooManyPassesTheCheckAMissingOneDoesNot) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // This is 2x - y, with both decisions at 0: x can raise it and y can lower it.
    const uint32_t ws = t.b.scalarSum({x, y}, {2, -1}, 0);
    const uint32_t us = t.b.sum({x, y});
    t.b.constraint(t.b.binary(kindLeq, ws, t.b.constant(1)));
    t.b.constraint(t.b.binary(kindLeq, us, t.b.constant(1)));
    t.close();
    auto& weighted = dynamic_cast<DynamicConstraintNodeScalarSum<SubsetMask<unsigned char>>&>(t.dyn(ws));
    auto& unit = dynamic_cast<DynamicConstraintNodeSum<SubsetMask<unsigned char>>&>(t.dyn(us));
    weighted.decreaseCandidates.add(0, 2);  // x at 0 under +2 cannot lower the sum
    EXPECT_EQ(checkMessage(weighted), "");
    // x at 0 under weight +2 can raise the sum, so it has to be in this set and its absence must
    // be reported.
    weighted.increaseCandidates.remove(0, 2);
    EXPECT_EQ(checkMessage(weighted), "check() : 1 " + std::to_string(t.index(ws)));
    unit.increaseCandidates.remove(1, 2);
    // The unweighted sum words its message differently: it names the type and ends with the
    // position of the missing operand.
    EXPECT_EQ(checkMessage(unit), "DynamicConstraintNodeSum::check() : 1 " + std::to_string(t.index(us)) + " 1");
    // The set is repaired first, otherwise the check would stop at the missing member again and
    // not get to the wrong total.
    unit.increaseCandidates.add(1, 2);
    // Both decisions are at 0, so the true total is 0 and the stored 7 disagrees.
    unit.sum = 7;
    EXPECT_EQ(checkMessage(unit), "DynamicConstraintNodeSum::check() : 2");
}

// Sums and logical nodes without operands: nothing to flip, and no draw.
// The evaluation refuses them, so the trees meet them only in a graph no Dag
// is built on: here a second graph's trees run beside the fixture's Dag (the
// empty nodes are constraints themselves and read nothing from it).
TEST(ConstraintNodesTest, NodesWithoutOperandsFlipNothing) {
    TreeFixture t;
    t.b.constraint(t.b.node(kindOr, {t.b.boolDecision(), t.b.boolDecision()}));
    t.close();
    ModelBuilder other;
    std::vector<uint32_t> empty;
    for (uint8_t kind : {kindSum, kindScalarSum, kindDoubleSum, kindDoubleScalarSum, kindAnd, kindOr}) {
        const bool isDouble = kind == kindDoubleSum || kind == kindDoubleScalarSum;
        std::vector<int64_t> coefficients;
        // Without operands the coefficient list holds just the constant, so the sums are worth 1.
        // The and and or take no coefficients.
        if (kind != kindAnd && kind != kindOr) coefficients = {isDouble ? doubleToWord(1.0) : 1};
        empty.push_back(other.node(kind, {}, coefficients));
        other.constraint(empty.back());
    }
    other.objective(empty[0]);
    other.close();
    StaticConstraintTree trees;
    trees.build(other.graph());
    AutonomousStructure structure(t.dag.get(), nullptr, &trees, &t.seed);  // not enabled: nothing built yet
    // The graph must be replaced before build(), so that the nodes are created for the second
    // graph, the one the trees were built from.
    structure.graph = &other.graph();
    structure.build();
    ASSERT_EQ(structure.nodes.size(), empty.size());
    for (const auto& node : structure.nodes) {
        const char* kind = nodeKindName(other.graph().kind[node->getStaticNode().node]);
        const uint32_t before = t.seed;
        // Both modes are tried, because the non-strict fallback to some operand has none to fall
        // back to here.
        for (bool strict : {false, true}) {
            EXPECT_FALSE(node->flip(t.seed, strict)) << kind;
            EXPECT_FALSE(node->flipToIncrease(t.seed, strict)) << kind;
            EXPECT_FALSE(node->flipToDecrease(t.seed, strict)) << kind;
            uint32_t child = kNoConstraintNode;
            bool up = false;
            EXPECT_FALSE(node->pickChild(t.seed, strict, child, up)) << kind;
        }
        // One comparison after both rounds covers all eight calls: none of them may draw.
        EXPECT_EQ(t.seed, before) << kind;
        EXPECT_EQ(checkMessage(*node), "") << kind;
    }
}

TEST(ConstraintNodesTest, DoubleWeightsWithinTheBandCountAsZero) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t z = t.b.boolDecision();
    const uint32_t s = t.b.node(kindDoubleScalarSum, {x, y, z},
                                {doubleToWord(5e-7), doubleToWord(1e-6), doubleToWord(-1e-6), doubleToWord(0.0)});
    t.b.constraint(t.b.binary(kindDoubleLeq, s, t.b.doubleConstant(1)));
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeDoubleScalarSum<SubsetMask<unsigned char>>&>(t.dyn(s));
    // 5e-7 lies inside the band and counts as zero, while 1e-6 itself already counts as a weight,
    // in either sign.
    EXPECT_EQ(node.sign(0), 0);
    EXPECT_EQ(node.sign(1), 1);
    EXPECT_EQ(node.sign(2), -1);
    EXPECT_FALSE(node.increaseCandidates.contains(0, 3));
    EXPECT_TRUE(node.increaseCandidates.contains(1, 3));
    // The operand is at 0 and can rise, which lowers the sum under its negative weight.
    EXPECT_TRUE(node.decreaseCandidates.contains(2, 3));
    EXPECT_EQ(node.getValue(), 0);
    ASSERT_TRUE(t.dyn(x).flip(t.seed, false));
    // The tiny weight is ignored for the candidate sets but not for the total, which still moves
    // by 5e-7.
    EXPECT_DOUBLE_EQ(node.getDoubleValue(), 5e-7);
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_FALSE(node.decreaseCandidates.contains(0, 3));
}

TEST(ConstraintNodesTest, ADoubleSumReportsItsOldAndNewSums) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t s = t.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.5)});
    const uint32_t leq = t.b.binary(kindDoubleLeq, s, t.b.doubleConstant(1.0));
    t.b.constraint(leq);
    t.close();
    auto& node = dynamic_cast<DynamicConstraintNodeDoubleSum<SubsetMask<unsigned char>>&>(t.dyn(s));
    auto& comparison = dynamic_cast<DynamicConstraintNodeDoubleLeq&>(t.dyn(leq));
    EXPECT_DOUBLE_EQ(node.getDoubleValue(), 0.5);
    // getValue() gives 0 for a double sum of 0.5, so the real total has to be read with
    // getDoubleValue().
    EXPECT_EQ(node.getValue(), 0);
    EXPECT_DOUBLE_EQ(comparison.slack, 0.5);
    ASSERT_TRUE(node.flipToIncrease(t.seed, true));
    EXPECT_DOUBLE_EQ(node.getDoubleValue(), 1.5);
    // The constant 0.5 plus one raised decision gives 1.5, so the slack is 1.0 - 1.5 = -0.5 and
    // the constraint breaks.
    EXPECT_DOUBLE_EQ(comparison.slack, -0.5);
    EXPECT_TRUE(t.structure->violated.contains(t.index(leq)));
    // A change lost to rounding updates the sets and tells nobody.
    node.sum = 1e17;
    const double slack = comparison.slack;
    // Near 1e17 neighbouring doubles are 16 apart, so subtracting 1 gives the same number. The
    // flags still apply: operand 1 now reports that it can rise and not fall.
    node.childChanged(1, 1, 0, true, false);
    EXPECT_EQ(node.sum, 1e17);
    EXPECT_EQ(comparison.slack, slack);
    EXPECT_FALSE(node.decreaseCandidates.contains(1, 2));
}

// Slacks, differences and sums wrap modulo 2^64 like the evaluation's sums,
// without signed overflow (the sanitizer builds check the arithmetic).
TEST(ConstraintNodesTest, ExtremeValuesWrapWithoutOverflow) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Two above the minimum, so the constant is extreme without being the smallest value itself.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min() + 2;
    const uint32_t s = t.b.sum({x, y}, kMax);
    const uint32_t ws = t.b.scalarSum({x, y}, {kMax, kMin}, kMin);
    const uint32_t leq = t.b.binary(kindLeq, s, t.b.constant(kMin));
    const uint32_t eq = t.b.binary(kindEq, t.b.constant(kMin), ws);
    const uint32_t geq = t.b.binary(kindGeq, ws, s);
    t.b.constraint(t.b.node(kindOr, {leq, eq, geq}));
    t.close();
    auto wrapped = [](int64_t a, int64_t b) {
        // Unsigned addition wraps by definition, and the conversion back keeps the bits. Adding
        // two int64_t directly could overflow, which is undefined behaviour.
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    };
    auto wrappedDifference = [](int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    };
    auto& comparison = dynamic_cast<DynamicConstraintNodeLeq&>(t.dyn(leq));
    auto& equality = dynamic_cast<DynamicConstraintNodeEq&>(t.dyn(eq));
    // The third round asks for x again. The flip is refused, which isFlipped(d) accepts, and the
    // values must still match.
    for (uint32_t d : {x, y, x}) {
        ASSERT_TRUE(t.dyn(d).flip(t.seed, false) || t.isFlipped(d));
        const int64_t vx = t.isFlipped(x) ? 1 : 0;
        const int64_t vy = t.isFlipped(y) ? 1 : 0;
        // With x alone flipped, the largest value plus 1 wraps to the smallest one.
        const int64_t sum = wrapped(wrapped(kMax, vx), vy);
        EXPECT_EQ(t.dyn(s).getValue(), sum);
        // The products cannot overflow, since vx and vy are 0 or 1. With both flipped, kMin + kMax
        // is 1, and adding kMin again gives the minimum plus 3.
        const int64_t weighted = wrapped(wrapped(kMin, vx * kMax), vy * kMin);
        EXPECT_EQ(t.dyn(ws).getValue(), weighted);
        // With x alone flipped the sum is the minimum, so the slack is (minimum + 2) - minimum =
        // 2. Before any flip it would wrap to 3.
        EXPECT_EQ(comparison.slack, wrappedDifference(kMin, sum));
        // The constant is operand 0 here, so it is the one subtracted.
        EXPECT_EQ(equality.slack, wrappedDifference(weighted, kMin));
        EXPECT_EQ(checkMessage(comparison), "");
        EXPECT_EQ(checkMessage(equality), "");
        EXPECT_EQ(checkMessage(t.dyn(ws)), "");
    }
}

// --- Subset kinds by operand count ---

template <typename S>
bool isKind(uint8_t kind, const DynamicConstraintNode& node) {
    // typeid compares the exact dynamic type, so a node built over another subset kind does not
    // match. The default branch stands for the double scalar sum, which means kind must be one of
    // the six kinds used here.
    switch (kind) {
        case kindAnd: return typeid(node) == typeid(DynamicConstraintNodeAnd<S>);
        case kindOr: return typeid(node) == typeid(DynamicConstraintNodeOr<S>);
        case kindSum: return typeid(node) == typeid(DynamicConstraintNodeSum<S>);
        case kindScalarSum: return typeid(node) == typeid(DynamicConstraintNodeScalarSum<S>);
        case kindDoubleSum: return typeid(node) == typeid(DynamicConstraintNodeDoubleSum<S>);
        default: return typeid(node) == typeid(DynamicConstraintNodeDoubleScalarSum<S>);
    }
}

TEST(ConstraintNodesTest, TheSubsetKindFollowsTheOperandCount) {
    struct Case {
        uint32_t n;
        // A pointer to one instance of isKind, so each row can carry the subset type it expects
        // although the types differ.
        bool (*matches)(uint8_t, const DynamicConstraintNode&);
    };
    // The sizes sit on the limits. Eight operands fill an unsigned char and the ninth needs a
    // wider mask. 64 fill the widest single mask, 65 need two blocks of 64 and 1024 fill sixteen.
    // From 1025 on the set is an array of positions.
    const std::vector<Case> cases = {
        {8, isKind<SubsetMask<unsigned char>>},       {9, isKind<SubsetMask<unsigned short>>},
        {64, isKind<SubsetMask<unsigned long long>>}, {65, isKind<SubsetBits<2>>},
        {1024, isKind<SubsetBits<16>>},              {1025, isKind<Subset<unsigned short>>},
    };
    for (uint8_t kind : {kindAnd, kindOr, kindSum, kindScalarSum, kindDoubleSum, kindDoubleScalarSum}) {
        for (const Case& c : cases) {
            TreeFixture t;
            std::vector<uint32_t> xs;
            std::vector<int64_t> coefficients;
            const bool isDouble = kind == kindDoubleSum || kind == kindDoubleScalarSum;
            for (uint32_t k = 0; k < c.n; ++k) {
                xs.push_back(t.b.boolDecision());
                // The weights cycle through 1, 2 and 3, so no operand drops out with a zero
                // weight.
                if (kind == kindScalarSum) coefficients.push_back(1 + k % 3);
                if (kind == kindDoubleScalarSum) coefficients.push_back(doubleToWord(0.5));
            }
            if (kind == kindSum || kind == kindScalarSum) coefficients.push_back(0);
            if (isDouble) coefficients.push_back(doubleToWord(0.0));
            const uint32_t a = t.b.node(kind, xs, coefficients);
            // Wraps the node in a comparison of its own number type. An and or an or is compared
            // with 1, the largest value it can take, and the sums with 2.
            t.b.constraint(isDouble ? t.b.binary(kindDoubleGeq, a, t.b.doubleConstant(2))
                                    : t.b.binary(kindGeq, a, t.b.constant(kind == kindAnd || kind == kindOr ? 1 : 2)));
            t.close();
            EXPECT_TRUE(c.matches(kind, t.dyn(a))) << nodeKindName(kind) << " of " << c.n;
        }
    }
}

TEST(ConstraintNodesTest, SixtyFiveThousandOperandsTakeTheWideArrays) {
    // The two sizes sit on either side of the switch: 65535 is the largest value of a 16-bit
    // unsigned short, and from that count on the wider element type is used.
    for (uint32_t n : {65534u, 65535u}) {
        TreeFixture t;
        std::vector<uint32_t> xs;
        for (uint32_t k = 0; k < n; ++k) xs.push_back(t.b.boolDecision());
        const uint32_t s = t.b.sum(xs);
        t.b.constraint(t.b.binary(kindLeq, s, t.b.constant(1)));
        t.close();
        if (n == 65534) EXPECT_TRUE(isKind<Subset<unsigned short>>(kindSum, t.dyn(s)));
        else EXPECT_TRUE(isKind<Subset<unsigned int>>(kindSum, t.dyn(s)));
        // All decisions are at 0, so every operand must be in the set. This shows that the large
        // sizes are filled completely.
        EXPECT_EQ(t.dyn(s).nbIncreaseCandidates(), n);
    }
}

// --- Shared children ---

TEST(ConstraintNodesTest, IntersectSortedStopsPastTheLimit) {
    struct Case {
        std::vector<uint32_t> list;
        std::vector<uint32_t> allowed;
        uint32_t limit;
        std::vector<uint32_t> out;
    };
    // The search ends once more matches than the limit are found, so limit 1 gives up to two: {3,
    // 7} and not 9. With limit 5 the same lists give all three. Other rows cover an empty allowed
    // list, ranges that do not overlap and a match near the end of a long list.
    const std::vector<Case> cases = {
        {{1, 3, 5, 7, 9}, {2, 4, 6, 8}, 1, {}},
        {{1, 3, 5, 7, 9}, {3, 7, 9}, 1, {3, 7}},
        {{1, 3, 5, 7, 9}, {3, 7, 9}, 5, {3, 7, 9}},
        {{4}, {1, 2, 3, 4}, 1, {4}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 40, 41}, {0, 41, 50}, 1, {41}},
        {{2, 4}, {}, 1, {}},
        {{10, 20, 30}, {1, 2, 3}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out;
        // The first two arguments are the inclusive ends of the searched range, so the size minus
        // 1 requires a list that is not empty.
        DynamicConstraintNode::intersectSorted(0, static_cast<uint32_t>(c.list.size()) - 1, c.list, c.allowed, out,
                                               c.limit);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ConstraintNodesTest, CollectSharedDrawsOnlyAmongTwoChildrenOrMore) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t one = t.b.sum({x});
    const uint32_t two = t.b.sum({x, y});
    // The operands of this comparison are a sum and a constant, not decisions, so it has no
    // children of its own to share.
    const uint32_t none = t.b.binary(kindLeq, two, t.b.constant(1));
    t.b.constraint(t.b.node(kindAnd, {none, t.b.binary(kindLeq, one, t.b.constant(1))}));
    t.close();
    std::vector<uint32_t> out;
    const std::vector<uint32_t> allowed = {t.index(x), t.index(y)};
    uint32_t before = t.seed;
    t.dyn(one).collectShared(t.seed, allowed, out, 1);
    EXPECT_EQ(t.seed, before);
    EXPECT_EQ(out, (std::vector<uint32_t>{t.index(x)}));
    out.clear();
    t.dyn(two).collectShared(t.seed, allowed, out, 1);
    // Two children cost one draw, where a single child cost none.
    EXPECT_EQ(t.seed, drawn(before, 1));
    // Both come back although the limit is 1, because the collection stops after passing the limit
    // and not on reaching it.
    EXPECT_EQ(out, allowed);
    out.clear();
    // The seed moved in the call before, so the reference is taken again.
    before = t.seed;
    t.dyn(none).collectShared(t.seed, allowed, out, 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(t.seed, before);
}

}  // namespace
}  // namespace tarvek::testing
