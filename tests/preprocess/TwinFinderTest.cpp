/*
 * Checks the pass that folds two decisions linked by an equality constraint into one root. Most
 * tests create decisions, post equalities, call findTwins() directly, and then read the outcome in
 * two places: the representative links and the bound store. The number returned counts the
 * equalities absorbed, not the decisions that remain. The last test closes the whole model instead
 * and inspects the graph built from it.
 */
#include "preprocess/TwinFinder.h"

#include <string>

#include "PassFixture.h"
#include "preprocess/DirectionPattern.h"

namespace tarvek {
namespace {

class TwinFinderTest : public PassFixture {
protected:
    uint32_t equal(uint32_t a, uint32_t b) { return constrain(QZ_OP_EQ, a, b); }
    // The fixed bit alone would not tell a true constraint from a false one, so both bounds must
    // be 1 as well.
    bool satisfied(uint32_t c) { return store().fixed(c) && store().lower(c) == 1 && store().upper(c) == 1; }
    std::pair<int64_t, int64_t> bounds(uint32_t e) { return {store().lower(e), store().upper(e)}; }
};

TEST_F(TwinFinderTest, TwoIntegersShareOneRootAndTheirBounds) {
    const uint32_t x = intVar(0, 10);
    const uint32_t y = intVar(5, 20);
    const uint32_t c = equal(x, y);
    EXPECT_EQ(pre().findTwins(), 1u);
    // Neither side is fixed, so the first operand x becomes the root.
    EXPECT_EQ(pre().representativeOf(y), x);
    EXPECT_EQ(pre().representativeOf(x), x);
    // [0, 10] and [5, 20] meet in [5, 10], and both expressions must read that range afterwards.
    EXPECT_EQ(bounds(x), std::make_pair(int64_t{5}, int64_t{10}));
    EXPECT_EQ(bounds(y), std::make_pair(int64_t{5}, int64_t{10}));
    EXPECT_TRUE(satisfied(c));
}

TEST_F(TwinFinderTest, AChainOfBooleansEndsAtOneRoot) {
    const uint32_t x = boolVar();
    const uint32_t y = boolVar();
    const uint32_t z = boolVar();
    equal(x, y);
    equal(y, z);
    EXPECT_EQ(pre().findTwins(), 2u);
    // Reads the links directly instead of through representativeOf: y and z must each point at x
    // in one step.
    for (uint32_t e : {x, y, z}) EXPECT_EQ(pre().representative[e], x);
}

TEST_F(TwinFinderTest, DecisionsOfDifferentKindsAreNoTwins) {
    const uint32_t x = floatVar(0, 10);
    const uint32_t y = intVar(0, 10);
    const uint32_t b = boolVar();
    const uint32_t c = equal(x, y);
    // The integer has the same two values as a boolean, yet the kinds differ and the pair is
    // refused.
    const uint32_t d = equal(b, intVar(0, 1));
    EXPECT_EQ(pre().findTwins(), 0u);
    EXPECT_EQ(pre().representativeOf(y), y);
    // A refused equality must stay open, since nothing else would keep the two sides equal.
    EXPECT_FALSE(store().fixed(c));
    EXPECT_FALSE(store().fixed(d));
}

// Both fixed, to different values: the constraint cannot hold.
TEST_F(TwinFinderTest, TwoFixedDecisionsOfDifferentValuesMakeTheModelInconsistent) {
    const uint32_t x = intVar(3, 3);
    const uint32_t y = intVar(4, 4);
    const uint32_t c = equal(x, y);
    const uint32_t u = floatVar(2.5, 2.5);
    const uint32_t v = floatVar(2.5, 2.5);
    equal(u, v);
    pre().inferNaNs();  // the constraints must hold
    EXPECT_EQ(pre().findTwins(), 2u);
    // Only 3 = 4 is recorded as emptied; 2.5 = 2.5 holds. Both equalities are still counted above.
    EXPECT_EQ(store().emptied, std::vector<uint32_t>{c});
    // Each fixed root stays a root.
    EXPECT_EQ(pre().representativeOf(y), y);
    EXPECT_EQ(pre().representativeOf(v), v);
}

// A fixed decision stays the root: its value is what the graph keeps.
TEST_F(TwinFinderTest, AFixedDecisionStaysTheRoot) {
    const uint32_t x = intVar(0, 9);
    const uint32_t y = intVar(4, 4);
    equal(x, y);
    EXPECT_EQ(pre().findTwins(), 1u);
    // The first operand does not win here: x gives way to the fixed y and takes over its value 4.
    EXPECT_EQ(pre().representativeOf(x), y);
    EXPECT_EQ(bounds(x), std::make_pair(int64_t{4}, int64_t{4}));
    EXPECT_TRUE(store().fixed(x));
}

TEST_F(TwinFinderTest, ADecisionWithAPatternIsNoTwin) {
    const uint32_t x = floatVar(0, 10);
    const uint32_t y = floatVar(0, 10);
    const uint32_t c = equal(x, y);
    // Kind and range agree, so the registered pattern is the only thing that stops the merge. It
    // has to be in place before the pass runs.
    pre().registerPattern(x, std::make_unique<DirectionPattern>(x, 1));
    EXPECT_EQ(pre().findTwins(), 0u);
    EXPECT_FALSE(store().fixed(c));
}

TEST_F(TwinFinderTest, ARepeatedEqualityIsSatisfiedAndCountedAgain) {
    const uint32_t x = intVar(0, 9);
    const uint32_t y = intVar(0, 9);
    equal(x, y);
    const uint32_t again = equal(y, x);
    // The second equality joins two decisions that already share a root. It merges nothing new,
    // but it is counted and satisfied too.
    EXPECT_EQ(pre().findTwins(), 2u);
    EXPECT_TRUE(satisfied(again));
}

TEST_F(TwinFinderTest, TheCountLineIsPrintedEvenForNoTwin) {
    equal(intVar(0, 9), floatVar(0, 9));
    solver.param().setVerbosity(107);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pre().findTwins(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n0 twins found.\n");
}

// A unary merged into x, then x merged into its twin y: the chain from the
// unary has two links, yet the graph has one decision node for x and y,
// used by the unary's user.
TEST_F(TwinFinderTest, ExpressionsMergedIntoATwinUseItsRootNode) {
    const uint32_t x = intVar(0, 9);
    const uint32_t y = intVar(0, 9);
    const uint32_t z = intVar(0, 9);
    const uint32_t unary = expr(QZ_OP_SUM, {x, ic(0)}, kTypeInt);
    model().addConstraint(expr(QZ_OP_EQ, {y, x}, kTypeBool));
    model().addConstraint(expr(QZ_OP_LEQ, {expr(QZ_OP_SUM, {unary, z}, kTypeInt), ic(12)}, kTypeBool));
    model().addObjective(expr(QZ_OP_SUM, {y, z}, kTypeInt), 1);
    close();
    EXPECT_EQ(nodeOf(x), nodeOf(y));
    uint32_t decisions = 0;
    for (uint32_t n = 0; n < graph().nodeCount; ++n) decisions += isDecisionKind(graph().kind[n]);
    // One node shared by x and y, and one for z.
    EXPECT_EQ(decisions, 2u);
    // The equality is absorbed by the merge. The sum can reach 9 + 9 = 18, so its limit of 12
    // still matters and stays.
    EXPECT_EQ(graph().constraints.size(), 1u);
}

}  // namespace
}  // namespace tarvek
