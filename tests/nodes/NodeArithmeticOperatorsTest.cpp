/*
 * Checks the arithmetic nodes (absolute value, distance, modulo, division and power) in three
 * ways: the value they compute, the message given for a wrong operand list, and the move they ask
 * of an operand when they should fall, rise or just change. Value and pick tests build a graph,
 * register the nodes in objectives and read them through an Evaluation; operand checks pass the
 * builder to checkMessage instead. Pick tests put a Probe in an operand's place and arm it once
 * the Evaluation exists. A probe made with offset k has the value k + 1, which is why the offsets
 * look one too low.
 */
#include "nodes/NodeArithmeticOperators.h"

#include <gtest/gtest.h>

#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

constexpr int64_t U = kIntUndefined;
constexpr int64_t PINF = kIntPlusInfinity;
constexpr int64_t MINF = kIntMinusInfinity;

struct IntCase {
    uint8_t kind;
    std::vector<int64_t> operands;
    int64_t expected;
};

TEST(NodeArithmeticTest, IntegerValues) {
    // Modulo takes the sign of the dividend: -7 = -2 * 3 - 1 gives -1, and 7 by -3 gives 1. A zero
    // divisor gives the undefined code, as does an undefined operand of any kind listed.
    const std::vector<IntCase> cases = {
        {kindAbs, {-5}, 5},
        {kindAbs, {7}, 7},
        {kindAbs, {MINF}, PINF},
        {kindAbs, {PINF}, PINF},
        {kindAbs, {U}, U},
        {kindDistance, {3, 10}, 7},
        {kindDistance, {10, 3}, 7},
        {kindDistance, {U, 3}, U},
        {kindDistance, {3, U}, U},
        // The infinities are plain numbers here: +inf - (-inf) wraps to -2...
        {kindDistance, {PINF, MINF}, 2},
        // ... and a difference that lands on the undefined code is undefined.
        {kindDistance, {MINF, 1}, U},
        {kindModulo, {-7, 3}, -1},
        {kindModulo, {7, -3}, 1},
        {kindModulo, {-7, -3}, -1},
        {kindModulo, {7, 3}, 1},
        {kindModulo, {5, 0}, U},
        {kindModulo, {U, 3}, U},
        {kindModulo, {5, U}, U},
        {kindModulo, {MINF, -1}, 0},
        {kindModulo, {0, 4}, 0},
    };
    for (const IntCase& c : cases) {
        // The trace shows only the first operand, so rows such as modulo of 5 by 0 and of 5 by U
        // print the same label.
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " " + std::to_string(c.operands[0]));
        ModelBuilder b;
        std::vector<uint32_t> ops;
        for (int64_t v : c.operands) ops.push_back(b.constant(v));
        const uint32_t n = b.node(c.kind, ops);
        b.objective(n);
        Evaluation e(b);
        EXPECT_EQ(e.value(n), c.expected);
        // The node has no decision below it and no move was made, so the tentative value must
        // equal the committed one.
        EXPECT_EQ(e.dag().tValue(n), c.expected);
    }
}

struct DoubleCase {
    uint8_t kind;
    std::vector<double> operands;
    double expected;
};

TEST(NodeArithmeticTest, DoubleValues) {
    // Division follows floating-point rules: 1 / 0 is infinite and 0 / 0 is NaN. Power departs
    // from std::pow in one row: std::pow(NaN, 0) is 1, but the node must give NaN, so the NaN test
    // has to come before the library call. A negative base with exponent 1/3 has no real result
    // and gives NaN.
    const std::vector<DoubleCase> cases = {
        {kindDoubleAbs, {-2.5}, 2.5},
        {kindDoubleAbs, {-kInf}, kInf},
        {kindDoubleAbs, {kNaN}, kNaN},
        {kindDoubleDistance, {1.5, -2.0}, 3.5},
        {kindDoubleDistance, {kNaN, 1.0}, kNaN},
        {kindDoubleDivide, {1.0, 0.0}, kInf},
        {kindDoubleDivide, {-1.0, 0.0}, -kInf},
        {kindDoubleDivide, {0.0, 0.0}, kNaN},
        {kindDoubleDivide, {7.0, 2.0}, 3.5},
        {kindDoublePow, {-8.0, 1.0 / 3.0}, kNaN},
        {kindDoublePow, {-8.0, 3.0}, -512.0},
        {kindDoublePow, {-kInf, -2.0}, 0.0},
        {kindDoublePow, {kInf, 0.0}, 1.0},
        {kindDoublePow, {0.0, 0.0}, 1.0},
        {kindDoublePow, {kNaN, 0.0}, kNaN},
        {kindDoublePow, {2.0, kNaN}, kNaN},
        {kindDoublePow, {2.0, 10.0}, 1024.0},
        {kindDoublePow, {0.0, -1.0}, kInf},
    };
    for (const DoubleCase& c : cases) {
        // Absolute value has a single operand, so the label prints 0 in place of the second one
        // instead of reading past the end of the vector.
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " " + std::to_string(c.operands[0]) + " " +
                     std::to_string(c.operands.size() > 1 ? c.operands[1] : 0.0));
        ModelBuilder b;
        std::vector<uint32_t> ops;
        for (double v : c.operands) ops.push_back(b.doubleConstant(v));
        const uint32_t n = b.node(c.kind, ops);
        b.objective(n);
        Evaluation e(b);
        const double v = e.doubleValue(n);
        // NaN compares unequal to itself, so an expected NaN needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v)) << v;
        } else {
            EXPECT_EQ(v, c.expected);
        }
    }
}

// 0.0 and -0.0 compare equal, so the value check alone would accept a negative zero; signbit is
// what tells them apart.
TEST(NodeArithmeticTest, AbsOfNegativeZeroIsPositiveZero) {
    ModelBuilder b;
    const uint32_t n = b.node(kindDoubleAbs, {b.doubleConstant(-0.0)});
    b.objective(n);
    Evaluation e(b);
    EXPECT_EQ(e.doubleValue(n), 0.0);
    EXPECT_FALSE(std::signbit(e.doubleValue(n)));
}

// Integer operands are converted before the computation. The undefined code becomes NaN, but the
// minus-infinity code stays a very large negative number, so its distance to 1.0 is finite, 2^63
// after rounding. 1 / 4 gives 0.25, where integer division would give 0.
TEST(NodeArithmeticTest, DoubleNodesReadIntegerOperands) {
    ModelBuilder b;
    const uint32_t undefinedDividend = b.node(kindDoubleDivide, {b.constant(U), b.constant(2)});
    const uint32_t infiniteDistance = b.node(kindDoubleDistance, {b.constant(MINF), b.doubleConstant(1.0)});
    const uint32_t quarter = b.node(kindDoubleDivide, {b.constant(1), b.constant(4)});
    for (uint32_t n : {undefinedDividend, infiniteDistance, quarter}) b.objective(n);
    Evaluation e(b);
    EXPECT_TRUE(std::isnan(e.doubleValue(undefinedDividend)));
    // The minus-infinity code is read as the integer it is.
    EXPECT_EQ(e.doubleValue(infiniteDistance), 9223372036854775808.0);
    EXPECT_EQ(e.doubleValue(quarter), 0.25);
}

TEST(NodeArithmeticTest, OperandChecks) {
    struct Case {
        uint8_t kind;
        int operands;      // number of operands
        bool doubleFirst;  // the first operand is a double constant
        bool doubleSecond;
        std::string expected;
    };
    // The expected strings are compared whole, including the two blanks after "Children of". A
    // wrong operand count is reported by itself, as in the rows with one operand too many or too
    // few, where all operands are integers.
    const std::vector<Case> cases = {
        {kindAbs, 2, false, false, "Node abs must have exactly one child."},
        {kindAbs, 1, true, false, "First child of abs must have an integer domain."},
        {kindDoubleAbs, 0, false, false, "Node double_abs must have exactly one child."},
        {kindDistance, 1, false, false, "Node distance must have exactly two children."},
        {kindDistance, 2, true, false, "First child of distance must have an integer domain."},
        {kindDistance, 2, false, true, "Second child of distance must have an integer domain."},
        {kindDoubleDistance, 3, false, false, "Node double_distance must have exactly two children."},
        {kindModulo, 3, false, false, "Node modulo must have exactly two children."},
        {kindModulo, 2, false, true, "Children of  modulo must have an integer domain."},
        {kindDoubleDivide, 1, false, false, "Node double_divide must have exactly two children."},
        {kindDoublePow, 1, false, false, "Node double_pow must have exactly two children."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ModelBuilder b;
        std::vector<uint32_t> ops;
        for (int k = 0; k < c.operands; ++k) {
            // Only the first two operands can be doubles. The row {kindDistance, 2, false, true}
            // builds distance(2, 1.5), which must blame the second child.
            const bool dbl = (k == 0 && c.doubleFirst) || (k == 1 && c.doubleSecond);
            ops.push_back(dbl ? b.doubleConstant(1.5) : b.constant(2));
        }
        EXPECT_EQ(checkMessage(b, b.node(c.kind, ops)), c.expected);
    }
}

// Double nodes accept integers as well as doubles, so a wrong type has to be something that isn't
// a number: a constant array takes the place of one operand, and the others stay valid.
TEST(NodeArithmeticTest, OperandChecksRefuseNonNumericOperands) {
    struct Case {
        uint8_t kind;
        int arrayAt;  // position of the array operand
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kindDoubleAbs, 0, "First child of double_abs must have an integer domain or a double domain."},
        {kindDoubleDistance, 1, "Second child of double_distance must have an integer domain or a double domain."},
        {kindDoubleDivide, 0, "Children of  double_divide must have an integer or a double domain."},
        {kindDoublePow, 0, "Child of double_pow must have an integer or double domain."},
        // The exponent is read as a number too.
        {kindDoublePow, 1, "Child of double_pow must have an integer or double domain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ModelBuilder b;
        const uint32_t array = b.node(kindIntConstArray, {}, {1, 2});
        std::vector<uint32_t> ops;
        // Of the kinds in this table, double_abs alone takes one operand. Giving it two would
        // trigger the count message before the type is looked at.
        const int n = c.kind == kindDoubleAbs ? 1 : 2;
        for (int k = 0; k < n; ++k) ops.push_back(k == c.arrayAt ? array : b.doubleConstant(2.0));
        EXPECT_EQ(checkMessage(b, b.node(c.kind, ops)), c.expected);
    }
}

// --- Picks ---

TEST(NodeArithmeticPickTest, IntegerAbsFollowsTheSignOfItsOperand) {
    struct Case {
        int64_t offset;  // the probe's value is offset + 1
        Asked decrease;
        Asked increase;
    };
    // At -3 the absolute value 3 falls when the operand rises to -2 and grows when it falls to -4;
    // at 5 it is the other way round. At 0 either direction would raise it, and the node is
    // expected to choose down.
    const std::vector<Case> cases = {
        {-4, Asked::increase, Asked::decrease},  // operand -3
        {4, Asked::decrease, Asked::increase},   // operand 5
        {-1, Asked::fail, Asked::decrease},      // operand 0: nothing lowers |0|
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ModelBuilder b;
        const Probe p = Probe::make(b, c.offset);
        const uint32_t n = b.node(kindAbs, {p.node});
        b.objective(n);
        Evaluation e(b);
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
        // A change without direction is passed to the operand as a change too, whatever the
        // operand's sign.
        EXPECT_EQ(askedChange(e.dag(), n, p), Asked::change);
    }
}

TEST(NodeArithmeticPickTest, DoubleAbsFollowsTheSignOfItsOperand) {
    struct Case {
        double offset;
        Asked decrease;
        Asked increase;
    };
    // The probe is an integer sum; its value offset + 1 is read as a double.
    const std::vector<Case> cases = {
        {-4, Asked::increase, Asked::decrease},
        {4, Asked::decrease, Asked::increase},
        {-1, Asked::fail, Asked::decrease},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        // The offset goes back to an integer for the probe; nothing is lost, as the values in the
        // table are whole.
        const Probe p = Probe::make(b, static_cast<int64_t>(c.offset));
        const uint32_t n = b.node(kindDoubleAbs, {p.node});
        b.objective(n);
        Evaluation e(b);
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
    }
}

TEST(NodeArithmeticPickTest, ModuloOfAZeroDividendMovesItBySignOfTheDivisor) {
    struct Case {
        int64_t divisor;
        Asked decrease;
        Asked increase;
    };
    const std::vector<Case> cases = {
        {5, Asked::decrease, Asked::increase},
        {-5, Asked::increase, Asked::decrease},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        ModelBuilder b;
        const Probe p = Probe::make(b, -1);  // dividend 0
        // The divisor is a constant, so the probe in the dividend is the only operand that can
        // receive a request.
        const uint32_t n = b.node(kindModulo, {p.node, b.constant(c.divisor)});
        b.objective(n);
        Evaluation e(b);
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
        EXPECT_EQ(askedChange(e.dag(), n, p), Asked::change);
    }
}

// Reaches the undefined value by three routes: a zero divisor, an undefined operand, and an
// undefined result passed up from a node below. None of them leaves a value to compare with, so a
// directed pick must fail even though the probe itself could move.
TEST(NodeArithmeticPickTest, UndefinedValuesAnswerNoDirectedPick) {
    ModelBuilder b;
    const Probe p = Probe::make(b, 3);
    const uint32_t mod = b.node(kindModulo, {p.node, b.constant(0)});
    const uint32_t dist = b.node(kindDistance, {p.node, b.constant(U)});
    // This modulo by zero exists only to give the absolute value an undefined operand.
    const uint32_t abs = b.node(kindAbs, {b.node(kindModulo, {p.node, b.constant(0)})});
    b.objective(b.sum({mod, dist, abs}));
    Evaluation e(b);
    p.arm(e);
    for (uint32_t n : {mod, dist, abs}) {
        EXPECT_EQ(askedDecrease(e.dag(), n, p), Asked::fail);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), Asked::fail);
    }
}

TEST(NodeArithmeticPickTest, DistanceNarrowsAndWidens) {
    ModelBuilder b;
    const Probe p = Probe::make(b, 2);  // 3
    const uint32_t far = b.node(kindDistance, {p.node, b.constant(10)});
    const uint32_t same = b.node(kindDistance, {p.node, b.constant(3)});
    // The distance is about 1e-10: not exactly 0, but small enough to count as 0 when the node is
    // asked to shrink.
    const uint32_t doubleSame = b.node(kindDoubleDistance, {p.node, b.doubleConstant(3.0000000001)});
    b.objective(b.sum({far, same}));
    b.objective(doubleSame);
    Evaluation e(b);
    p.arm(e);
    // 3 against 10: narrowing raises the first operand, widening lowers it.
    EXPECT_EQ(askedDecrease(e.dag(), far, p), Asked::increase);
    // Lowering the probe from 3 to 2 takes the distance to 10 from 7 to 8.
    EXPECT_EQ(askedIncrease(e.dag(), far, p), Asked::decrease);
    EXPECT_EQ(askedDecrease(e.dag(), same, p), Asked::fail);
    // A double distance within the tolerance of 0 cannot shrink.
    EXPECT_EQ(askedDecrease(e.dag(), doubleSame, p), Asked::fail);
}

TEST(NodeArithmeticPickTest, DivideOfZeroByZeroAsksTheDivisor) {
    ModelBuilder b;
    const Probe divisor = Probe::make(b, -1);  // 0
    // The dividend is a constant 0, so only the divisor can lead away from 0 / 0.
    const uint32_t n = b.node(kindDoubleDivide, {b.constant(0), divisor.node});
    b.objective(n);
    Evaluation e(b);
    divisor.arm(e);
    // The picks below are about a NaN result, so the test stops here if the quotient is anything
    // else.
    ASSERT_TRUE(std::isnan(e.doubleValue(n)));
    EXPECT_EQ(askedChange(e.dag(), n, divisor), Asked::change);
    EXPECT_EQ(askedDecrease(e.dag(), n, divisor), Asked::fail);
}

// With a dividend of 0 the sign of the divisor sets the direction. Raising the dividend to 1 gives
// 0.25 over 4 but -0.25 over -4, so the requests for the negative divisor are reversed.
TEST(NodeArithmeticPickTest, DivideOfAZeroDividendMovesTheDividend) {
    ModelBuilder b;
    const Probe dividend = Probe::make(b, -1);  // 0
    const uint32_t positive = b.node(kindDoubleDivide, {dividend.node, b.doubleConstant(4.0)});
    const uint32_t negative = b.node(kindDoubleDivide, {dividend.node, b.doubleConstant(-4.0)});
    b.objective(positive);
    b.objective(negative);
    Evaluation e(b);
    dividend.arm(e);
    EXPECT_EQ(askedDecrease(e.dag(), positive, dividend), Asked::decrease);
    EXPECT_EQ(askedIncrease(e.dag(), positive, dividend), Asked::increase);
    EXPECT_EQ(askedDecrease(e.dag(), negative, dividend), Asked::increase);
    EXPECT_EQ(askedIncrease(e.dag(), negative, dividend), Asked::decrease);
    EXPECT_EQ(askedChange(e.dag(), positive, dividend), Asked::change);
}

// From 2^3 = 8, lowering the base gives 1 and lowering the exponent gives 4, so either operand can
// serve a decrease; raising them gives 27 or 16. The node chooses by a coin, and the test predicts
// that coin for each seed.
TEST(NodeArithmeticPickTest, PowMovesTheBaseOrTheExponentByACoin) {
    ModelBuilder b;
    const Probe base = Probe::make(b, 1);      // 2
    const Probe exponent = Probe::make(b, 2);  // 3
    const uint32_t n = b.node(kindDoublePow, {base.node, exponent.node});
    b.objective(n);
    Evaluation e(b);
    base.arm(e);
    exponent.arm(e);
    ASSERT_EQ(e.doubleValue(n), 8.0);
    std::set<uint32_t> decreases;
    std::set<uint32_t> increases;
    for (uint32_t s = 1; s <= 64; ++s) {
        uint32_t seed = s * 2654435761u;
        // The coin is the top bit of one multiply-and-add step on the seed, wrapping at 32 bits.
        // It must be computed before the pick, which takes the seed by reference, and has to stay
        // in step with the generator the node uses.
        const bool coin = (seed * 1664525u + 1013904223u) >> 31;
        // The start value is no probe's decision, so a pick that reports success without writing
        // its result fails the comparison below.
        uint32_t d = UINT32_MAX;
        ASSERT_TRUE(e.dag().pickDecrease(n, d, seed));
        // Base above 1: a set coin lowers the exponent, a clear one the base.
        EXPECT_EQ(d, coin ? exponent.down : base.down);
        decreases.insert(d);
        // The seed is set back so that the increase meets the same coin as the decrease did.
        seed = s * 2654435761u;
        ASSERT_TRUE(e.dag().pickIncrease(n, d, seed));
        EXPECT_EQ(d, coin ? exponent.up : base.up);
        increases.insert(d);
    }
    // Two different answers in each set show that the 64 seeds produced both sides of the coin;
    // otherwise one branch would go untested.
    EXPECT_EQ(decreases.size(), 2u);
    EXPECT_EQ(increases.size(), 2u);
}

// Below 1 the power falls as the exponent grows: 0.5^2 = 0.25, and 0.5^3 = 0.125. The exponent is
// therefore asked to rise for a decrease, the opposite of the case with base 2.
TEST(NodeArithmeticPickTest, PowBelowOneRaisesTheExponentToDecrease) {
    ModelBuilder b;
    const Probe exponent = Probe::make(b, 1);  // 2
    const uint32_t n = b.node(kindDoublePow, {b.doubleConstant(0.5), exponent.node});
    b.objective(n);
    Evaluation e(b);
    exponent.arm(e);
    for (uint32_t s = 1; s <= 32; ++s) {
        uint32_t seed = s * 2654435761u;
        const bool coin = (seed * 1664525u + 1013904223u) >> 31;
        uint32_t d = UINT32_MAX;
        // The fixed base cannot move: only a set coin finds the exponent.
        EXPECT_EQ(e.dag().pickDecrease(n, d, seed), coin);
        // With a clear coin the pick fails on the constant base and does not turn to the exponent
        // instead, so there is no decision to compare.
        if (coin) {
            EXPECT_EQ(d, exponent.up);
        }
    }
}

}  // namespace
}  // namespace tarvek
