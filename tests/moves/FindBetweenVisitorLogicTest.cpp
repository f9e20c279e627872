// Rules of the interval walk for the boolean operators, the comparisons, the
// conditionals, the array lookups and the list and set operators.

#include <gtest/gtest.h>

#include <vector>

#include "kernel/ValueWord.h"
#include "../nodes/ListModel.h"
#include "TargetingTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// --- Boolean operators ---

TEST(FindBetweenLogicTest, BooleanOperators) {
    SearchState s;
    const uint32_t b0 = s.b.boolDecision();
    const uint32_t b1 = s.b.boolDecision();
    const uint32_t b2 = s.b.boolDecision();
    const uint32_t b3 = s.b.boolDecision();
    const uint32_t notB0 = s.b.node(kindNot, {b0});
    const uint32_t either = s.b.node(kindOr, {b0, b1});
    const uint32_t both = s.b.node(kindAnd, {b2, b3});
    const uint32_t odd = s.b.node(kindXor, {b0, b1}, {0});
    s.b.objective(s.b.sum({notB0, either, both, odd}));
    s.build();
    // not b0 is 1: a target holding it fails; false asks b0 to be 1.
    EXPECT_EQ(stepInt(s, notB0, 1, 1), ended());
    EXPECT_EQ(stepInt(s, notB0, 0, 0), to(b0, 1, 1));
    // Raising an "or" raises one of its operands.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, either, 1, 1); }), (std::set<Handed>{to(b0, 1, 1), to(b1, 1, 1)}));
    EXPECT_EQ(stepInt(s, either, 0, 0), ended());
    // Lowering an "and" lowers one of its operands at 1.
    s.commitValues({{b2, 1}, {b3, 1}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, both, 0, 0); }), (std::set<Handed>{to(b2, 0, 0), to(b3, 0, 0)}));
    // A xor changes one operand, whatever its value.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, odd, 0, 0); }), (std::set<Handed>{to(b0, 1, 1), to(b1, 1, 1)}));
}

// --- Comparisons ---

TEST(FindBetweenLogicTest, GreaterOrEqualMovesTheSideThatCan) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t stuck = s.b.intDecision(0, 3);
    const uint32_t y = s.b.intDecision(0, 10);
    const uint32_t geq = s.b.binary(kindGeq, x, y);
    const uint32_t stuckGeq = s.b.binary(kindGeq, stuck, y);
    s.b.objective(s.b.sum({geq, stuckGeq}));
    s.build();
    s.commitValues({{x, 3}, {stuck, 3}, {y, 5}});
    // x at its upper bound: y to [-inf, 3] (within y's bounds).
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, stuckGeq, 1, 1); }), (std::set<Handed>{to(y, 0, 3)}));
    // Otherwise a coin: y down (it can fall) or x up to [5, +inf].
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, geq, 1, 1); }), (std::set<Handed>{to(y, 0, 3), to(x, 5, 10)}));
    // Already true: nothing to do.
    s.commitValues({{x, 7}});
    EXPECT_EQ(stepInt(s, geq, 1, 1), ended());
    // Made false with the strict margin: y above 7 or x below 5.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, geq, 0, 0); }), (std::set<Handed>{to(y, 8, 10), to(x, 0, 4)}));
}

TEST(FindBetweenLogicTest, LessThanReadsCommittedValuesTheOthersTentativeOnes) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t y = s.b.intDecision(0, 10);
    const uint32_t lt = s.b.binary(kindLt, x, y);
    const uint32_t leq = s.b.binary(kindLeq, x, y);
    s.b.objective(s.b.sum({lt, leq}));
    s.build();
    s.commitValues({{x, 5}, {y, 3}});
    // y moves to 7 in the current move, not yet committed.
    s.dag->setDecisionValue(y, 7);
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, lt, 1, 1); }), (std::set<Handed>{to(y, 6, 10), to(x, 0, 2)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, leq, 1, 1); }), (std::set<Handed>{to(y, 5, 10), to(x, 0, 7)}));
    s.dag->rollback();
}

TEST(FindBetweenLogicTest, EqualityMovesOneSideOntoTheOther) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t high = s.b.intDecision(0, 2);
    const uint32_t y = s.b.intDecision(0, 10);
    const uint32_t eq = s.b.binary(kindEq, x, y);
    const uint32_t stuckEq = s.b.binary(kindEq, high, y);
    const uint32_t neq = s.b.binary(kindNeq, x, y);
    const uint32_t neqConstant = s.b.binary(kindNeq, x, s.b.constant(6));
    s.b.objective(s.b.sum({eq, stuckEq, neq, neqConstant}));
    s.build();
    s.commitValues({{x, 2}, {high, 2}, {y, 6}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, eq, 1, 1); }), (std::set<Handed>{to(x, 6, 6), to(y, 2, 2)}));
    // x cannot rise: y comes down onto it.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, stuckEq, 1, 1); }), (std::set<Handed>{to(y, 2, 2)}));
    // Made false, a picked side onto the other; never onto the constant.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, neq, 0, 0); }), (std::set<Handed>{to(x, 6, 6), to(y, 2, 2)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, neqConstant, 0, 0); }), (std::set<Handed>{to(x, 6, 6)}));
}

TEST(FindBetweenLogicTest, DoubleComparisonsUseTheToleranceAsMargin) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 1.0);
    const uint32_t y = s.b.floatDecision(0.0, 10.0);
    const uint32_t gt = s.b.binary(kindDoubleGt, x, y);
    const uint32_t eq = s.b.binary(kindDoubleEq, x, y);
    s.b.objective(s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)}));
    s.b.objective(s.b.sum({gt, eq}));
    s.build();
    s.commitValues({{x, doubleToWord(1.0)}, {y, doubleToWord(2.0)}});
    // x is at its upper bound: y falls below it by the margin.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, gt, 1, 1); }), (std::set<Handed>{toDouble(y, 0.0, 1.0 - 1e-6)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, eq, 1, 1); }), (std::set<Handed>{toDouble(y, 1.0, 1.0)}));
}

// --- Conditionals ---

TEST(FindBetweenLogicTest, ConditionalTargetsTheActiveBranchOrFlipsTheCondition) {
    SearchState s;
    const uint32_t c = s.b.boolDecision();
    const uint32_t fixedC = s.b.boolDecision();
    const uint32_t a = s.b.intDecision(0, 10);
    const uint32_t b = s.b.intDecision(0, 10);
    const uint32_t fixedB = s.b.intDecision(3, 3);
    const uint32_t open = s.b.node(kindIf, {c, a, b});
    const uint32_t flipOnly = s.b.node(kindIf, {c, a, fixedB});
    const uint32_t closed = s.b.node(kindIf, {fixedC, a, fixedB});
    s.b.objective(s.b.sum({open, flipOnly, closed}));
    s.bounds.emplace_back(fixedC, 0, 0);
    s.build();
    s.commitValues({{a, 5}, {b, 1}});
    // c is 0: b is active and can take 5, or c flips (a holds 5 already).
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, open, 5, 5); }), (std::set<Handed>{to(b, 5, 5), to(c, 1, 1)}));
    // The active branch is fixed: only the flip helps.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, flipOnly, 5, 5); }), (std::set<Handed>{to(c, 1, 1)}));
    // A target the inactive branch does not hold, with the active one fixed.
    EXPECT_EQ(stepInt(s, flipOnly, 7, 7), ended());
    // Fixed branch and fixed condition: nothing.
    EXPECT_EQ(stepInt(s, closed, 5, 5), ended());
}

// --- Array lookups ---

TEST(FindBetweenLogicTest, MonotoneConstantArraysAreSearchedFromTheIndex) {
    SearchState s;
    const uint32_t i = s.b.intDecision(0, 3);
    const uint32_t beyond = s.b.intDecision(5, 9);
    const uint32_t below = s.b.intDecision(-5, -1);
    const uint32_t wide = s.b.intDecision(-3, 10);
    const uint32_t rising = s.b.node(kindIntConstArray, {}, {10, 20, 30, 40});
    const uint32_t falling = s.b.node(kindIntConstArray, {}, {40, 30, 20, 10});
    const uint32_t doubles = s.b.node(kindDoubleConstArray, {},
                                      {doubleToWord(0.5), doubleToWord(1.5), doubleToWord(2.5)});
    const uint32_t at = s.b.node(kindAt, {rising, i});
    const uint32_t atFalling = s.b.node(kindAt, {falling, i});
    const uint32_t atBeyond = s.b.node(kindAt, {rising, beyond});
    const uint32_t atBelow = s.b.node(kindAt, {rising, below});
    const uint32_t atWide = s.b.node(kindAt, {rising, wide});
    const uint32_t atDouble = s.b.node(kindDoubleAt, {doubles, i});
    s.b.objective(s.b.sum({at, atFalling, atBeyond, atBelow, atWide}));
    s.b.objective(atDouble);
    s.build();
    // 25 lies between positions 1 and 2: each end of the target picks one by
    // its own coin.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 25, 25); }),
              (std::set<Handed>{to(i, 1, 1), to(i, 2, 2), to(i, 1, 2)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 5, 5); }), (std::set<Handed>{to(i, 0, 0)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 20, 30); }), (std::set<Handed>{to(i, 1, 2)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 99, 99); }), (std::set<Handed>{to(i, 3, 3)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, atFalling, 30, 30); }), (std::set<Handed>{to(i, 1, 1)}));
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, atDouble, 1.5, 1.5); }), (std::set<Handed>{to(i, 1, 1)}));
    // An index domain outside the array: the plain index target, no read
    // outside the constants.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, atBeyond, 25, 25); }), (std::set<Handed>{to(beyond, 5, 9)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, atBelow, 25, 25); }), (std::set<Handed>{to(below, -5, -1)}));
    // A domain reaching past both ends is searched inside the array only;
    // the guess (10, brought back to the last position) holds 40 exactly,
    // but only bisection answers an exact hit.
    s.commitValues({{wide, 10}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, atWide, 40, 45); }),
              (std::set<Handed>{to(wide, 2, 3), to(wide, 3, 3)}));
}

TEST(FindBetweenLogicTest, ArraysOfExpressionsTargetTheElementOrTheIndex) {
    SearchState s;
    const uint32_t x0 = s.b.intDecision(0, 10);
    const uint32_t x1 = s.b.intDecision(0, 10);
    const uint32_t i = s.b.intDecision(0, 2);
    const uint32_t values = s.b.node(kindIntArray, {x0, x1, s.b.constant(7)});
    const uint32_t at = s.b.node(kindAt, {values, i});
    s.b.objective(at);
    s.build();
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 5, 5); }), (std::set<Handed>{to(x0, 5, 5), to(i, 0, 2)}));
    // A constant element cannot take the target: the index moves.
    s.commitValues({{i, 2}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, at, 5, 5); }), (std::set<Handed>{to(i, 0, 2)}));
}

// --- Lists and sets ---

TEST(FindBetweenLogicTest, ListRulesNameAListAndAPosition) {
    SearchState s;
    const uint32_t list = addList(s.b, 5);
    const uint32_t empty = addList(s.b, 3);
    const uint32_t p = s.b.intDecision(0, 4);
    const uint32_t at = s.b.node(kindListAt, {list, p});
    const uint32_t indexOf4 = s.b.node(kindIndexOf, {list, s.b.constant(4)});
    const uint32_t indexOf3 = s.b.node(kindIndexOf, {list, s.b.constant(3)});
    const uint32_t count = s.b.node(kindCount, {list});
    const uint32_t countEmpty = s.b.node(kindCount, {empty});
    s.b.objective(s.b.sum({at, indexOf4, indexOf3, count, countEmpty}));
    s.build();
    setList(*s.dag, list, {2, 4});
    s.dag->commit();
    s.commitValues({{p, 3}});
    auto walk = [&](uint32_t n, int64_t lo, int64_t hi) { return walkInt(s, n, lo, hi); };
    Found r = walk(at, 1, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.decision, list);
    EXPECT_EQ(r.dlo, 3);
    r = walk(indexOf4, 0, 0);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.dlo, 1);
    EXPECT_FALSE(walk(indexOf3, 0, 0).found);  // 3 is in no position
    // Growing the list adds at its end; shrinking removes its last element.
    r = walk(count, 3, 5);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.dlo, 2);
    r = walk(count, 0, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.dlo, 1);
    // An empty list with target [0, 0] can neither grow below it nor shrink.
    EXPECT_FALSE(walk(countEmpty, 0, 0).found);
    EXPECT_TRUE(walk(countEmpty, 1, 1).found);
}

TEST(FindBetweenLogicTest, FamiliesNameTheListHoldingAnElement) {
    SearchState s;
    const uint32_t l0 = addList(s.b, 4);
    const uint32_t l1 = addList(s.b, 4);
    const uint32_t family = s.b.node(kindDisjoint, {l0, l1});
    const uint32_t e = s.b.intDecision(0, 3);
    const uint32_t where = s.b.node(kindWhere, {family, e});
    s.b.constraint(family);
    s.b.objective(s.b.sum({where}));
    s.build();
    setList(*s.dag, l0, {1});
    setList(*s.dag, l1, {3, 2});
    s.dag->commit();
    s.commitValues({{e, 2}});
    Found r = walkInt(s, where, 0, 0);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.decision, l1);
    EXPECT_EQ(r.dlo, 1);
    s.commitValues({{e, 0}});  // held by no list
    EXPECT_FALSE(walkInt(s, where, 1, 1).found);
    // The family itself names one of its lists, with no position.
    std::set<uint32_t> lists;
    for (uint32_t k = 1; k <= 32; ++k) {
        s.seed = k * 2654435761u;
        r = walkInt(s, family, 1, 1);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.dlo, UINT32_MAX);
        lists.insert(r.decision);
    }
    EXPECT_EQ(lists, (std::set<uint32_t>{l0, l1}));
}

}  // namespace
}  // namespace tarvek
