// The interval walk: its target setters and choosers, the decision rules, the
// end of every walk, and the rules of the numeric node classes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/ValueWord.h"
#include "nodes/NodeStock.h"
#include "TargetingTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Target setters ---

TEST(FindBetweenSettersTest, DoubleTargetsOnIntegerNodesRoundInwardWithTheSlack) {
    SearchState s;
    const uint32_t x = s.b.intDecision(-10, 10);
    s.b.objective(s.b.sum({x}));
    s.build();
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    struct Case {
        double a, b;
        int64_t lo, hi;
    };
    const std::vector<Case> cases = {
        {2.3, 2.7, 3, 2},                       // empty after rounding; the clamp keeps it
        {2.0000004, 4.9999996, 2, 5},           // within the slack of 2 and 5
        {-kDoubleInf, kDoubleInf, -10, 10},     // the node's own bounds
        {-1e30, 1e30, -10, 10},                 // beyond the integer range
        {-3.5, 99.0, -3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        v.setTargetDouble(x, c.a, c.b);
        EXPECT_EQ(v.cursor, static_cast<int32_t>(x));
        EXPECT_EQ(v.lo, c.lo);
        EXPECT_EQ(v.hi, c.hi);
    }
    v.setTargetDouble(x, kNaN, 1.0);
    EXPECT_TRUE(v.done());
    EXPECT_FALSE(v.found);
}

TEST(FindBetweenSettersTest, IntegerTargetsOnDoubleNodesAndCollections) {
    SearchState s;
    const uint32_t f = s.b.floatDecision(0.0, 5.0);
    const uint32_t ints = s.b.node(kindIntConstArray, {}, {1, 2});
    s.b.objective(s.b.node(kindDoubleSum, {f}, {doubleToWord(0.0)}));
    s.build();
    EXPECT_EQ(stepInt(s, f, -3, 7).cursor, FindBetweenVisitor::kEnd);  // a decision is accepted at once
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.setTargetInt(f, -3, 7);
    EXPECT_EQ(v.cursor, static_cast<int32_t>(f));
    EXPECT_EQ(wordToDouble(v.lo), 0.0);
    EXPECT_EQ(wordToDouble(v.hi), 5.0);
    v.setTargetInt(ints, 0, 1);
    EXPECT_TRUE(v.done());
    v.setTargetDouble(ints, 0.0, 1.0);
    EXPECT_TRUE(v.done());
    EXPECT_FALSE(v.found);
}

TEST(FindBetweenSettersTest, TargetChangeOfAnIntegerNode) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t f = s.b.floatDecision(-1.0, 2.0);
    s.b.objective(s.b.sum({x}));
    s.b.objective(s.b.node(kindDoubleSum, {f}, {doubleToWord(0.0)}));
    s.build();
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    auto change = [&](uint32_t n) {
        return outcomes(s, [&] {
            v.targetChange(n);
            return handed(v);
        });
    };
    struct Case {
        int64_t value;
        std::set<Handed> expected;
    };
    const std::vector<Case> cases = {
        {5, {to(x, 0, 4), to(x, 6, 10)}},  // inside: a coin between below and above
        {1, {to(x, 2, 10)}},               // a single value below: always above
        {10, {to(x, 0, 9)}},               // at the upper bound: below
        {0, {to(x, 1, 10)}},               // at the lower bound: above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        s.commitValues({{x, c.value}});
        EXPECT_EQ(change(x), c.expected);
    }
    EXPECT_EQ(change(f), (std::set<Handed>{toDouble(f, -1.0, 2.0)}));
    // Below and above a double: one tolerance away, inside the bounds.
    s.commitValues({{f, doubleToWord(0.5)}});
    v.targetBelow(f);
    EXPECT_EQ(handed(v), toDouble(f, -1.0, 0.5 - 1e-6));
    v.targetAbove(f);
    EXPECT_EQ(handed(v), toDouble(f, 0.5 + 1e-6, 2.0));
    s.commitValues({{f, doubleToWord(2.0)}});
    v.targetAbove(f);
    EXPECT_EQ(handed(v), toDouble(f, 2.0, 2.0));
}

TEST(FindBetweenSettersTest, IntervalChoosersPreferTheIntervalThatFits) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t f = s.b.floatDecision(0.0, 10.0);
    s.b.objective(s.b.sum({x}));
    s.b.objective(s.b.node(kindDoubleSum, {f}, {doubleToWord(0.0)}));
    s.build();
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    auto chooseInt = [&](int64_t a, int64_t b, int64_t c, int64_t d) {
        return outcomes(s, [&] {
            v.chooseIntInterval(x, a, b, c, d);
            return handed(v);
        });
    };
    EXPECT_EQ(chooseInt(-5, -1, 2, 3), (std::set<Handed>{to(x, 2, 3)}));
    EXPECT_EQ(chooseInt(2, 3, 8, 12), (std::set<Handed>{to(x, 2, 3)}));
    // Neither fits: a coin, each clamped into the bounds.
    EXPECT_EQ(chooseInt(-5, -1, 12, 14), (std::set<Handed>{to(x, 0, 0), to(x, 10, 10)}));
    EXPECT_EQ(chooseInt(2, 4, 6, 8), (std::set<Handed>{to(x, 2, 4), to(x, 6, 8)}));
    EXPECT_EQ(chooseInt(3, 3, 6, 8), (std::set<Handed>{to(x, 6, 8)}));        // a single value loses the coin
    auto chooseDouble = [&](double a, double b, double c, double d) {
        return outcomes(s, [&] {
            v.chooseDoubleInterval(f, a, b, c, d);
            return handed(v);
        });
    };
    // Touching a bound does not fit a double interval.
    EXPECT_EQ(chooseDouble(0.0, 1.0, 2.0, 3.0), (std::set<Handed>{toDouble(f, 2.0, 3.0)}));
    EXPECT_EQ(chooseDouble(1.0, 2.0, 3.0, 4.0), (std::set<Handed>{toDouble(f, 1.0, 2.0), toDouble(f, 3.0, 4.0)}));
}

// --- Decision rules ---

TEST(FindBetweenDecisionTest, BooleanDecisionsAlreadyInTheTargetFail) {
    SearchState s;
    const uint32_t b = s.b.boolDecision();
    s.b.objective(s.b.sum({b}));
    s.build();
    s.commitValues({{b, 1}});
    Found r = walkInt(s, b, 1, 1);
    EXPECT_FALSE(r.found);
    r = walkInt(s, b, 0, 1);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.decision, b);
    EXPECT_EQ(r.dlo, 0);
    EXPECT_EQ(r.dhi, 1);
    r = walkInt(s, b, 0, 0);
    EXPECT_TRUE(r.found);
}

TEST(FindBetweenDecisionTest, ADecisionChangedInTheMoveIsNeverAcceptedAgain) {
    SearchState s;
    const uint32_t b = s.b.boolDecision();
    const uint32_t x = s.b.intDecision(0, 9);
    const uint32_t f = s.b.floatDecision(0.0, 9.0);
    s.b.objective(s.b.sum({b, x}));
    s.b.objective(s.b.node(kindDoubleSum, {f}, {doubleToWord(0.0)}));
    s.build();
    for (uint32_t d : {b, x, f}) {
        EXPECT_TRUE(walkInt(s, d, 1, 1).found) << d;
        s.dag->setDecisionValue(d, d == f ? doubleToWord(4.0) : 1);
        EXPECT_FALSE(walkInt(s, d, 1, 1).found) << d;
        s.dag->rollback();
    }
}

TEST(FindBetweenDecisionTest, EveryWalkEnds) {
    SearchState s;
    const uint32_t row = s.b.node(kindIntConstArray, {}, {1, 2});
    const uint32_t rows = s.b.node(kindArrayOfArrays, {row});
    const uint32_t i = s.b.intDecision(0, 0);
    const uint32_t j = s.b.intDecision(0, 1);
    const uint32_t c = s.b.constant(4);
    s.b.objective(s.b.sum({s.b.node(kindAt, {rows, i, j}), c}));
    s.build();
    // A class whose rule is to fail (a constant).
    EXPECT_FALSE(walkInt(s, c, 5, 5).found);
    // A class whose accept calls no rule at all: the cursor does not move,
    // and the step ends the walk instead of spinning.
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.startInt(j, 0, 0);
    v.cursor = static_cast<int32_t>(rows);
    v.step();
    EXPECT_TRUE(v.done());
    EXPECT_FALSE(v.found);
}

// --- Sums, products, extremes ---

TEST(FindBetweenNumbersTest, IntegerSumMapsTheTargetThroughTheChosenTerm) {
    // 2x + 3y + 1 at x = 2, y = 1: value 8.
    SearchState s;
    const uint32_t x = s.b.intDecision(-10, 10);
    const uint32_t y = s.b.intDecision(-10, 10);
    const uint32_t sum = s.b.scalarSum({x, y}, {2, 3}, 1);
    s.b.objective(sum);
    s.build();
    s.commitValues({{x, 2}, {y, 1}});
    struct Case {
        int64_t lo, hi;
        std::set<Handed> expected;
    };
    const std::vector<Case> cases = {
        {20, 20, {to(x, 8, 8), to(y, 5, 5)}},    // x: rest 4, (20 - 4) / 2
        {19, 20, {to(x, 8, 8), to(y, 5, 5)}},    // x: [ceil(15/2), floor(16/2)]
        {-7, -5, {to(x, -5, -5), to(y, -4, -4)}},  // x: [ceil(-11/2), floor(-9/2)]
        {8, 8, {ended()}},                       // already there: no direction open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        EXPECT_EQ(outcomes(s, [&] { return stepInt(s, sum, c.lo, c.hi); }), c.expected);
    }
}

TEST(FindBetweenNumbersTest, IntegerSumOfHugeTermsComputesWithoutOverflow) {
    // 2x + 3y at x = 4e18, y = -4e18: 3y lies beyond the 64-bit range, the
    // sum (-4e18) does not. To reach 0 only y can rise: 3y = -8e18, which no
    // integer meets, so the target is the empty [ceil, floor] of -8e18 / 3.
    SearchState s;
    const int64_t big = 4000000000000000000;
    const uint32_t x = s.b.intDecision(-big, big);
    const uint32_t y = s.b.intDecision(-big, big);
    const uint32_t sum = s.b.scalarSum({x, y}, {2, 3}, 0);
    s.b.objective(sum);
    s.build();
    s.commitValues({{x, big}, {y, -big}});
    ASSERT_EQ(s.dag->value(sum), -big);
    EXPECT_EQ(stepInt(s, sum, 0, 0), to(y, -2666666666666666666, -2666666666666666667));
}

TEST(FindBetweenNumbersTest, DoubleSumScalesTheWeight) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-10.0, 10.0);
    const uint32_t y = s.b.floatDecision(0.0, 0.0);
    const uint32_t sum = s.b.node(kindDoubleScalarSum, {x, y},
                                  {doubleToWord(2.0), doubleToWord(3.0), doubleToWord(1.0)});
    s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(-100.0)));  // violated
    s.b.objective(sum);
    s.build();
    s.commitValues({{x, doubleToWord(1.0)}});
    // 2x + 3y + 1 = 3; to [7, 9] through x: [(7 - 1) / 2, (9 - 1) / 2].
    const Handed h = stepDouble(s, sum, 7.0, 9.0);
    EXPECT_EQ(h, toDouble(x, 3.0, 4.0));
    EXPECT_EQ(s.targeting->betweenVisitor.weight, 2.0);
}

TEST(FindBetweenNumbersTest, IntegerMaximumAndMinimum) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t y = s.b.intDecision(0, 10);
    const uint32_t maximum = s.b.node(kindMax, {x, y}, {kIntMinusInfinity});
    const uint32_t minimum = s.b.node(kindMin, {x, y}, {kIntPlusInfinity});
    s.b.objective(s.b.sum({maximum, minimum}));
    s.build();
    s.commitValues({{x, 2}, {y, 5}});
    // Raising the maximum: any operand that can pass it takes the whole target.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, maximum, 8, 8); }), (std::set<Handed>{to(x, 8, 8), to(y, 8, 8)}));
    // Lowering it: its support.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, maximum, 3, 3); }), (std::set<Handed>{to(y, 3, 3)}));
    // Lowering the minimum: an operand below its current value; raising it:
    // an operand up to its bound.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, minimum, 1, 1); }), (std::set<Handed>{to(x, 1, 1), to(y, 1, 4)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, minimum, 4, 4); }), (std::set<Handed>{to(x, 4, 10)}));
}

TEST(FindBetweenNumbersTest, ProductsDivideByTheOtherFactors) {
    SearchState s;
    std::vector<uint32_t> four;
    std::vector<uint32_t> five;
    for (int k = 0; k < 4; ++k) four.push_back(s.b.floatDecision(-100.0, 100.0));
    for (int k = 0; k < 5; ++k) five.push_back(s.b.floatDecision(-100.0, 100.0));
    const uint32_t p4 = s.b.node(kindDoubleProduct, four, {doubleToWord(1.0)});
    const uint32_t p5 = s.b.node(kindDoubleProduct, five, {doubleToWord(1.0)});
    const uint32_t x = s.b.intDecision(-20, 20);
    const uint32_t y = s.b.intDecision(-20, 20);
    const uint32_t ip = s.b.node(kindProduct, {x, y}, {2});
    s.b.objective(s.b.node(kindDoubleSum, {p4, p5}, {doubleToWord(0.0)}));
    s.b.objective(ip);
    s.build();
    s.commitValues({{four[1], doubleToWord(2.0)}, {four[2], doubleToWord(3.0)}, {four[3], doubleToWord(4.0)}});
    // Four operands: the one at 0 divides by the other three (24); an
    // operand not at 0 sees the product 0 and fails.
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, p4, 48.0, 48.0); }),
              (std::set<Handed>{toDouble(four[0], 2.0, 2.0), ended()}));
    // Five operands at 0: too many to multiply one by one.
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, p5, 1.0, 1.0); }), (std::set<Handed>{ended()}));
    // 2xy at x = 3, y = -2: x's factor is -4, y's 6.
    s.commitValues({{x, 3}, {y, -2}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, ip, 24, 24); }), (std::set<Handed>{to(x, -6, -6), to(y, 4, 4)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, ip, 7, 13); }), (std::set<Handed>{to(x, -3, -2), to(y, 2, 2)}));
}

// --- Division, modulo, absolute value, distance ---

TEST(FindBetweenNumbersTest, DivisionWithANumeratorAtZeroChangesTheNumerator) {
    SearchState s;
    const uint32_t a = s.b.floatDecision(-100.0, 100.0);
    const uint32_t b = s.b.floatDecision(-100.0, 100.0);
    const uint32_t q = s.b.binary(kindDoubleDivide, a, b);
    s.b.objective(q);
    s.build();
    s.commitValues({{a, doubleToWord(0.0)}, {b, doubleToWord(4.0)}});
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, q, 2.0, 3.0); }), (std::set<Handed>{toDouble(a, 8.0, 12.0)}));
    // A denominator at 0 too: nothing to scale by.
    s.commitValues({{b, doubleToWord(0.0)}});
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, q, 2.0, 3.0); }), (std::set<Handed>{ended()}));
    // 6 / 4 must fall to [0.5, 1]: a down to [2, 4] or b up to [6, 12].
    s.commitValues({{a, doubleToWord(6.0)}, {b, doubleToWord(4.0)}});
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, q, 0.5, 1.0); }),
              (std::set<Handed>{toDouble(a, 2.0, 4.0), toDouble(b, 6.0, 12.0)}));
}

TEST(FindBetweenNumbersTest, ModuloMakesAZeroModulusNonZeroFirst) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 100);
    const uint32_t m = s.b.intDecision(-5, 5);
    const uint32_t mod = s.b.binary(kindModulo, x, m);
    s.b.objective(mod);
    s.build();
    s.commitValues({{x, 17}, {m, 0}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, mod, 1, 1); }), (std::set<Handed>{to(m, -5, -1), to(m, 1, 5)}));
    // 17 mod 5 = 2 to 4: m to [0, 18] (within its bounds), or x shifted by
    // 2 into the next quotient (24; the single value 19 loses the coin).
    s.commitValues({{m, 5}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, mod, 4, 4); }), (std::set<Handed>{to(m, 0, 5), to(x, 24, 24)}));
    // 17 mod 5 to [3, 4]: x to [18, 19] or [23, 24].
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, mod, 3, 4); }),
              (std::set<Handed>{to(m, 0, 5), to(x, 18, 19), to(x, 23, 24)}));
}

TEST(FindBetweenNumbersTest, AbsoluteValueAndDistanceTargetBothSides) {
    SearchState s;
    const uint32_t x = s.b.intDecision(-10, 10);
    const uint32_t f = s.b.floatDecision(-10.0, 10.0);
    const uint32_t absX = s.b.node(kindAbs, {x});
    const uint32_t absF = s.b.node(kindDoubleAbs, {f});
    const uint32_t distance = s.b.binary(kindDistance, x, s.b.constant(5));
    s.b.objective(s.b.sum({absX, distance}));
    s.b.objective(absF);
    s.build();
    s.commitValues({{x, 1}, {f, doubleToWord(1.0)}});
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, absX, 3, 4); }), (std::set<Handed>{to(x, 3, 4), to(x, -4, -3)}));
    // A single value on the positive side loses the coin to the negative one.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, absX, 3, 3); }), (std::set<Handed>{to(x, -3, -3)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, absX, 0, 2); }), (std::set<Handed>{to(x, -2, 2)}));
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, absX, -3, -1); }), (std::set<Handed>{ended()}));
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, absF, 2.0, 3.0); }),
              (std::set<Handed>{toDouble(f, 2.0, 3.0), toDouble(f, -3.0, -2.0)}));
    // |x - 5| in [2, 3] with the constant fixed: x in [7, 8] or [2, 3].
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, distance, 2, 3); }), (std::set<Handed>{to(x, 7, 8), to(x, 2, 3)}));
    // At 8 the upper side is cut by x's bound: only [2, 3] fits.
    EXPECT_EQ(outcomes(s, [&] { return stepInt(s, distance, 5, 6); }), (std::set<Handed>{to(x, -1, 0)}));
}

// --- Functions ---

TEST(FindBetweenNumbersTest, FunctionsInvertTheirTarget) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-100.0, 100.0);
    const uint32_t free = s.b.floatDecision(-kDoubleInf, kDoubleInf);
    const uint32_t sqrtX = s.b.node(kindDoubleSqrt, {x});
    const uint32_t expFree = s.b.node(kindDoubleExp, {free});
    const uint32_t logX = s.b.node(kindDoubleLog, {x});
    const uint32_t powX = s.b.binary(kindDoublePow, x, s.b.doubleConstant(3.0));
    s.b.objective(s.b.node(kindDoubleSum, {sqrtX, expFree, logX, powX}, {doubleToWord(0.0)}));
    s.build();
    s.commitValues({{x, doubleToWord(1.0)}});
    EXPECT_EQ(stepDouble(s, sqrtX, -4.0, 9.0), toDouble(x, 0.0, 81.0));
    EXPECT_EQ(stepDouble(s, sqrtX, -4.0, -1.0), ended());
    EXPECT_EQ(stepDouble(s, expFree, -1.0, std::exp(1.0)), toDouble(free, -kDoubleInf, 1.0));
    EXPECT_EQ(stepDouble(s, expFree, -2.0, 0.0), ended());
    EXPECT_EQ(stepDouble(s, logX, 0.0, 1.0), toDouble(x, 1.0, std::exp(1.0)));
    EXPECT_EQ(stepDouble(s, powX, 0.0, 8.0), ended());  // the lower end must be positive
    const Handed cube = stepDouble(s, powX, 1.0, 8.0);
    EXPECT_EQ(cube.cursor, static_cast<int32_t>(x));
    EXPECT_NEAR(cube.loDouble(), 1.0, 1e-12);
    EXPECT_NEAR(cube.hiDouble(), 2.0, 1e-12);
}

// Both ends of a rounding node's target, once stored in the operand (which
// truncates doubles), round to the target under the node's own tolerance,
// at every magnitude; the interval is close to the whole preimage.
TEST(FindBetweenNumbersTest, RoundingTargetsEndInsideThePreimage) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-2e9, 2e9);
    const uint32_t floorX = s.b.node(kindDoubleFloor, {x});
    const uint32_t ceilX = s.b.node(kindDoubleCeil, {x});
    const uint32_t roundX = s.b.node(kindDoubleRound, {x});
    s.b.objective(s.b.sum({floorX, ceilX, roundX}));
    s.build();
    auto roundedAt = [&](uint32_t node, double v) {
        s.dag->setDecisionValue(x, doubleToWord(v));
        s.dag->propagate(-1);
        const int64_t r = s.dag->tValue(node);
        s.dag->rollback();
        return r;
    };
    struct Case {
        uint32_t node;
        double width;
    };
    for (const Case& c : {Case{floorX, 1.0}, Case{ceilX, 1.0}, Case{roundX, 1.0}}) {
        for (int64_t k : {int64_t{3}, int64_t{0}, int64_t{-7}, int64_t{123457}, int64_t{-99999}, int64_t{1000000000}}) {
            SCOPED_TRACE(std::to_string(c.node) + " at " + std::to_string(k));
            const Handed h = stepInt(s, c.node, k, k);
            ASSERT_EQ(h.cursor, static_cast<int32_t>(x));
            EXPECT_EQ(roundedAt(c.node, h.loDouble()), k);
            EXPECT_EQ(roundedAt(c.node, h.hiDouble()), k);
            EXPECT_GT(h.hiDouble() - h.loDouble(), c.width - 1e-4 - std::fabs(static_cast<double>(k)) * 1e-10);
        }
    }
}

TEST(FindBetweenNumbersTest, SineAtZeroKeepsThePrincipalPreimages) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-100.0, 100.0);
    const uint32_t sine = s.b.node(kindDoubleSin, {x});
    s.b.objective(sine);
    s.build();
    const double a = std::asin(0.5);
    const double b = std::asin(0.6);
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, sine, 0.5, 0.6); }),
              (std::set<Handed>{toDouble(x, a, b), toDouble(x, kPi - b, kPi - a)}));
    EXPECT_EQ(stepDouble(s, sine, 1.5, 2.0), ended());
    // Away from 0 the preimage shifts by whole periods.
    s.commitValues({{x, doubleToWord(7.0)}});
    for (const Handed& h : outcomes(s, [&] { return stepDouble(s, sine, 0.5, 0.5); })) {
        ASSERT_EQ(h.cursor, static_cast<int32_t>(x));
        EXPECT_NEAR(std::sin(h.loDouble()), 0.5, 1e-9);
    }
}

TEST(FindBetweenNumbersTest, PiecewiseFollowsTheShapeOfItsValues) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 10.0);
    const uint32_t xs = s.b.node(kindDoubleConstArray, {}, {doubleToWord(0.0), doubleToWord(10.0)});
    const uint32_t rising = s.b.node(kindDoubleConstArray, {}, {doubleToWord(0.0), doubleToWord(5.0)});
    const uint32_t falling = s.b.node(kindDoubleConstArray, {}, {doubleToWord(5.0), doubleToWord(0.0)});
    const uint32_t up = s.b.node(kindPiecewise, {xs, rising, x});
    const uint32_t down = s.b.node(kindPiecewise, {xs, falling, x});
    s.b.objective(s.b.node(kindDoubleSum, {up, down}, {doubleToWord(0.0)}));
    s.build();
    s.commitValues({{x, doubleToWord(4.0)}});
    // Both at 2 (and 3); raising the rising one moves x above 4, raising the
    // falling one moves it below.
    EXPECT_EQ(stepDouble(s, up, 4.0, 5.0), toDouble(x, 4.0 + 1e-6, 10.0));
    EXPECT_EQ(stepDouble(s, down, 4.0, 5.0), toDouble(x, 0.0, 4.0 - 1e-6));
    EXPECT_EQ(stepDouble(s, up, 0.0, 1.0), toDouble(x, 0.0, 4.0 - 1e-6));
}

TEST(FindBetweenNumbersTest, StockValueMovesOneFlowWithinItsLevelBounds) {
    SearchState s;
    const uint32_t f0 = s.b.floatDecision(-10.0, 10.0);
    const uint32_t f1 = s.b.floatDecision(-10.0, 10.0);
    auto* structure = new NodeStockStructure<double>();
    structure->lowerBounds = {0.0, 0.0};
    structure->upperBounds = {5.0, 8.0};
    structure->shapeTree(2);
    std::vector<int64_t> coefficients;
    s.b.graph().addStructure(structure, coefficients);
    const uint32_t stock = s.b.node(kindDoubleStock, {f0, f1}, coefficients);
    const uint32_t total = s.b.node(kindStockDouble, {stock});
    structure->valueNode = static_cast<int32_t>(total);
    s.b.constraint(stock);
    s.b.objective(total);
    s.build();
    s.commitValues({{f0, doubleToWord(1.0)}, {f1, doubleToWord(2.0)}});
    // The final level 3 to [6, 7]: f0 to [4, 5] (its level bound caps it at
    // 5), f1 to [5, 6].
    EXPECT_EQ(outcomes(s, [&] { return stepDouble(s, total, 6.0, 7.0); }),
              (std::set<Handed>{toDouble(f0, 4.0, 5.0), toDouble(f1, 5.0, 6.0)}));
}

}  // namespace
}  // namespace tarvek
