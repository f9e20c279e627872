/*
 * Builds a small model around one piecewise node per case and checks three things: the value it
 * interpolates, the operand shapes it refuses and the request it passes on to its argument. A case
 * first builds the two arrays and the argument, then the node, makes it an objective, and hands
 * the builder to an Evaluation, which values are read from. The steering tests put a probe in the
 * argument's place, arm it on the evaluation, and read which request reaches it when the node is
 * asked to decrease, increase or change.
 */
#include "nodes/NodePiecewise.h"

#include <gtest/gtest.h>

#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// A node's payload is a run of 64-bit integer words, so a double must go through doubleToWord;
// pushing it directly would convert 2.5 to the integer 2.
uint32_t doubleArray(ModelBuilder& b, const std::vector<double>& xs) {
    std::vector<int64_t> words;
    for (double x : xs) words.push_back(doubleToWord(x));
    return b.node(kindDoubleConstArray, {}, words);
}

struct LookupCase {
    std::vector<double> xs;
    std::vector<double> ys;
    double v;
    // NaN here stands for an undefined result.
    double expected;
};

// Between two breakpoints the value is interpolated: in X and Y, 15 lies halfway from 10 to 20, so
// it gives 100 + 0.5 * (50 - 100) = 75. Outside the first and last breakpoint the result is
// undefined rather than extrapolated.
TEST(NodePiecewiseTest, LookupsAtAndBetweenBreakpoints) {
    const std::vector<double> X = {0, 10, 20};
    const std::vector<double> Y = {0, 100, 50};
    const std::vector<double> JX = {0, 1, 1, 2};
    const std::vector<double> JY = {0, 5, 10, 20};
    const std::vector<LookupCase> cases = {
        {X, Y, 5, 50},     {X, Y, 10, 100},   {X, Y, 15, 75},    {X, Y, 20, 50},   {X, Y, 0, 0},
        {X, Y, -1, kNaN},  {X, Y, 21, kNaN},  {X, Y, kNaN, kNaN},
        // A repeated breakpoint is a jump: the last occurrence wins.
        {JX, JY, 1, 10},   {JX, JY, 0.5, 2.5}, {JX, JY, 1.5, 15}, {JX, JY, 2, 20},
        // Two points: the straight line, both ends included.
        {{-1, 3}, {4, -4}, -1, 4}, {{-1, 3}, {4, -4}, 3, -4}, {{-1, 3}, {4, -4}, 1, 0},
        // A jump at the first breakpoint.
        {{2, 2, 4}, {1, 3, 7}, 2, 3},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.v);
        ModelBuilder b;
        const uint32_t n = b.node(kindPiecewise, {doubleArray(b, c.xs), doubleArray(b, c.ys), b.doubleConstant(c.v)});
        b.objective(n);
        Evaluation e(b);
        // NaN compares unequal to itself, so an undefined result needs its own test.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(e.doubleValue(n))) << e.doubleValue(n);
        } else {
            EXPECT_DOUBLE_EQ(e.doubleValue(n), c.expected);
        }
    }
}

// The decision may range over [-5, 25], wider than the breakpoints 0 to 20, so that 21 is a legal
// argument with an undefined result.
TEST(NodePiecewiseTest, IntegerArraysAndArguments) {
    ModelBuilder b;
    const uint32_t xs = b.node(kindIntConstArray, {}, {0, 10, 20});
    const uint32_t ys = b.node(kindIntConstArray, {}, {0, 100, 50});
    const uint32_t x = b.intDecision(-5, 25);
    const uint32_t n = b.node(kindPiecewise, {xs, ys, x});
    const uint32_t undefinedArgument = b.node(kindPiecewise, {xs, ys, b.constant(kIntUndefined)});
    b.objective(n);
    b.objective(undefinedArgument);
    Evaluation e(b);
    e.set({{x, 15}});
    // The integer arrays still give a double result, with the same halfway interpolation from 100
    // to 50.
    EXPECT_EQ(e.doubleValue(n), 75.0);
    e.set({{x, 21}});
    EXPECT_TRUE(std::isnan(e.doubleValue(n)));
    EXPECT_TRUE(std::isnan(e.doubleValue(undefinedArgument)));
}

// Shapes 1 to 5 depart from a valid set of operands, two constant arrays of length 2 and an
// integer argument, in one way each. The texts are compared whole, spacing included.
TEST(NodePiecewiseTest, OperandChecks) {
    struct Case {
        int shape;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, "Node piecewise must have exactly three children."},
        {1, "Child #3 of  piecewise must have an integer or double domain."},
        {2, "Child #1 of piecewise must be a const array."},
        {3, "Child #2 of piecewise must be a const array."},
        {4, "Children #1 and #2 of piecewise must be arrays of same length."},
        {5, "Children #1 and #2 of piecewise must contain at least two elements."},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        uint32_t xs = b.node(kindIntConstArray, {}, {0, 1});
        uint32_t ys = b.node(kindIntConstArray, {}, {0, 1});
        uint32_t arg = b.constant(0);
        std::vector<uint32_t> ops;
        switch (c.shape) {
            case 0: ops = {xs, ys}; break;
            case 1: ops = {xs, ys, b.node(kindIntConstArray, {}, {3})}; break;
            // An array computed from operands is refused although its length, 2, would fit.
            case 2: ops = {b.node(kindIntArray, {arg, arg}), ys, arg}; break;
            case 3: ops = {xs, arg, arg}; break;
            case 4: ops = {xs, b.node(kindIntConstArray, {}, {0, 1, 2}), arg}; break;
            // Both arrays shrink together; shortening one alone would meet the length comparison
            // instead.
            case 5: ops = {b.node(kindIntConstArray, {}, {0}), b.node(kindIntConstArray, {}, {0}), arg}; break;
        }
        EXPECT_EQ(checkMessage(b, b.node(kindPiecewise, ops)), c.expected);
    }
}

// For a valley such as (5, 1, 7) over (0, 10, 20), the side of the argument decides. At 15 the
// values rise to the right, so a decrease of the node asks the argument to decrease; at 4 they
// fall to the right, so it asks for an increase. On the valley itself neither side is lower, and a
// plain change is asked.
TEST(NodePiecewisePickTest, TheShapeOfTheValuesSteersTheArgument) {
    struct Case {
        std::vector<double> ys;
        int64_t argument;  // the probe's value
        Asked decrease;
        Asked increase;
    };
    const std::vector<Case> cases = {
        {{0, 5, 9}, 12, Asked::decrease, Asked::increase},   // increasing
        {{9, 5, 0}, 12, Asked::increase, Asked::decrease},   // decreasing
        // Valley at index 1 (breakpoint 10): decrease heads for the valley;
        // with no peak, an increase asks for any change.
        {{5, 1, 7}, 15, Asked::decrease, Asked::change},
        {{5, 1, 7}, 4, Asked::increase, Asked::change},
        {{5, 1, 7}, 10, Asked::change, Asked::change},
        // Peak at index 1: increase heads for the peak.
        {{1, 9, 2}, 15, Asked::change, Asked::decrease},
        {{1, 9, 2}, 4, Asked::change, Asked::increase},
        // Neither monotone nor single-turning.
        {{0, 1, 0, 1}, 4, Asked::change, Asked::change},
        {{3, 3, 3}, 4, Asked::change, Asked::change},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ys[1]) + " at " + std::to_string(c.argument));
        ModelBuilder b;
        // The case at 10 needs the probe exactly on the middle breakpoint when it is asked: one
        // below, it would be left of the valley.
        const Probe p = Probe::make(b, c.argument - 1);
        std::vector<double> xs = {0, 10, 20};
        // Four values need a fourth breakpoint, since arrays of unequal length are refused.
        if (c.ys.size() == 4) xs.push_back(30);
        const uint32_t n = b.node(kindPiecewise, {doubleArray(b, xs), doubleArray(b, c.ys), p.node});
        b.objective(n);
        Evaluation e(b);
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
        // A change has no direction, so it passes through whatever the shape of the values.
        EXPECT_EQ(askedChange(e.dag(), n, p), Asked::change);
    }
}

// The probe's argument lies far beyond the last breakpoint, 10, so the node is undefined. There is
// no slope to follow and a directed request fails, while a change can still bring the argument
// back into range.
TEST(NodePiecewisePickTest, OutsideTheBreakpointsOnlyAChangeIsAsked) {
    ModelBuilder b;
    const Probe p = Probe::make(b, 40);
    const uint32_t n = b.node(kindPiecewise, {doubleArray(b, {0, 10}), doubleArray(b, {0, 1}), p.node});
    b.objective(n);
    Evaluation e(b);
    p.arm(e);
    ASSERT_TRUE(std::isnan(e.doubleValue(n)));
    EXPECT_EQ(askedDecrease(e.dag(), n, p), Asked::fail);
    EXPECT_EQ(askedIncrease(e.dag(), n, p), Asked::fail);
    EXPECT_EQ(askedChange(e.dag(), n, p), Asked::change);
}

}  // namespace
}  // namespace tarvek
