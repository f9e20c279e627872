/*
 * Evaluates the math and rounding nodes on small graphs, mostly one node over a constant, and
 * compares the result with a table. Each test builds its nodes, names an objective and then
 * constructs an Evaluation, which computes the values, so an out-of-range rounding already throws
 * there. One test provokes the same error inside a move and checks that the dag returns to its
 * committed state. The last tests arm a probe below the node and look at which direction a pick
 * request has when it arrives there.
 */
#include "nodes/NodeMathFunction.h"

#include <gtest/gtest.h>

#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

struct DoubleCase {
    uint8_t kind;
    double x;
    double expected;
};

TEST(NodeMathFunctionTest, DoubleFunctionValues) {
    // Arguments outside a function's domain give NaN instead of an error: log of -1, sqrt of -4,
    // and sine or cosine of an infinity. Log of 0 is the limit, minus infinity.
    const std::vector<DoubleCase> cases = {
        {kindDoubleLog, 0.0, -kInf},      {kindDoubleLog, -1.0, kNaN},      {kindDoubleLog, kInf, kInf},
        {kindDoubleLog, 1.0, 0.0},        {kindDoubleExp, -kInf, 0.0},      {kindDoubleExp, 0.0, 1.0},
        {kindDoubleExp, kNaN, kNaN},      {kindDoubleSqrt, -4.0, kNaN},     {kindDoubleSqrt, 9.0, 3.0},
        {kindDoubleSqrt, kInf, kInf},     {kindDoubleSin, kInf, kNaN},      {kindDoubleCos, -kInf, kNaN},
        {kindDoubleCos, 0.0, 1.0},        {kindDoubleTan, kNaN, kNaN},      {kindDoubleTan, 0.0, 0.0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " of " + std::to_string(c.x));
        ModelBuilder b;
        const uint32_t n = b.node(c.kind, {b.doubleConstant(c.x)});
        b.objective(n);
        Evaluation e(b);
        // NaN compares unequal to itself, so these rows need their own test.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(e.doubleValue(n)));
        } else {
            // The comparison is exact, which works because the rows use points with exact results,
            // such as 3 for the square root of 9.
            EXPECT_EQ(e.doubleValue(n), c.expected);
        }
    }
}

TEST(NodeMathFunctionTest, SignedZerosPassThroughSqrtAndSin) {
    ModelBuilder b;
    const uint32_t sq = b.node(kindDoubleSqrt, {b.doubleConstant(-0.0)});
    const uint32_t sn = b.node(kindDoubleSin, {b.doubleConstant(-0.0)});
    b.objective(sq);
    b.objective(sn);
    Evaluation e(b);
    // -0.0 == 0.0 holds, so an equality check would miss a lost sign; signbit sees it.
    EXPECT_TRUE(std::signbit(e.doubleValue(sq)));
    EXPECT_TRUE(std::signbit(e.doubleValue(sn)));
}

// Separate from DoubleCase because the rounding nodes take a double but yield an integer.
struct RoundingCase {
    uint8_t kind;
    double x;
    int64_t expected;
};

TEST(NodeMathFunctionTest, RoundingsWithTheirTolerance) {
    // The ceil rows place the tolerance between 0.0000005, which is ignored (2.0000005 gives 2),
    // and 0.000002, which counts (2.000002 gives 3). Floor mirrors this just below 3. Halves round
    // upwards, so 2.5 gives 3 and -2.5 gives -2, and 2.4999995 is close enough to a half to give
    // 3. NaN becomes the undefined integer.
    const std::vector<RoundingCase> cases = {
        {kindDoubleCeil, 2.0000005, 2},  {kindDoubleCeil, 2.000002, 3},   {kindDoubleCeil, -2.5, -2},
        {kindDoubleFloor, 2.9999995, 3}, {kindDoubleFloor, 2.999998, 2},  {kindDoubleFloor, -2.5, -3},
        {kindDoubleRound, 2.5, 3},       {kindDoubleRound, -2.5, -2},     {kindDoubleRound, 2.4999995, 3},
        {kindDoubleRound, 2.49999, 2},   {kindDoubleRound, -0.4, 0},      {kindDoubleCeil, kNaN, kIntUndefined},
        {kindDoubleFloor, kNaN, kIntUndefined}, {kindDoubleRound, kNaN, kIntUndefined},
        {kindDoubleFloor, 4611686018427387904.0, int64_t{1} << 62},
    };
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " of " + std::to_string(c.x));
        ModelBuilder b;
        const uint32_t n = b.node(c.kind, {b.doubleConstant(c.x)});
        b.objective(n);
        Evaluation e(b);
        EXPECT_EQ(e.value(n), c.expected);
    }
}

TEST(NodeMathFunctionTest, RoundingOfAnUndefinedIntegerIsUndefined) {
    ModelBuilder b;
    // The child is an integer here, so its undefined marker has to be recognised and passed on,
    // not rounded like an ordinary number.
    const uint32_t n = b.node(kindDoubleFloor, {b.constant(kIntUndefined)});
    b.objective(n);
    Evaluation e(b);
    EXPECT_EQ(e.value(n), kIntUndefined);
}

TEST(NodeMathFunctionTest, RoundingOutOfRangeThrowsWhileTheDagIsBuilt) {
    struct Case {
        uint8_t kind;
        double x;
        const char* message;
    };
    // A 64-bit integer ends near 9.22e18, so 1e19 cannot be represented. Infinities throw as well,
    // unlike NaN, which gives an undefined result. Round reports with the wording of floor, while
    // ceil has its own.
    const std::vector<Case> cases = {
        {kindDoubleFloor, 1e19, "Invalid floor operation (out of bounds)"},
        {kindDoubleRound, -1e19, "Invalid floor operation (out of bounds)"},
        {kindDoubleRound, kInf, "Invalid floor operation (out of bounds)"},
        {kindDoubleCeil, 1e19, "Invalid ceil operation (out of bounds)"},
        {kindDoubleCeil, -kInf, "Invalid ceil operation (out of bounds)"},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        b.objective(b.node(c.kind, {b.doubleConstant(c.x)}));
        // The Evaluation is built inside the lambda because its constructor is what throws.
        KernelError error = kernelErrorOf([&] { Evaluation e(b); });
        EXPECT_EQ(error.code(), QZ_ERROR_SOLVER);
        EXPECT_EQ(error.message(), c.message);
    }
}

TEST(NodeMathFunctionTest, RoundingOutOfRangeDuringAMoveRollsTheMoveBack) {
    ModelBuilder b;
    // The upper bound is far beyond the integer range, so 1e19 is a legal value for x and the
    // failure comes from the floor node, not from the decision.
    const uint32_t x = b.floatDecision(0.0, 1e300);
    const uint32_t other = b.intDecision(0, 10);
    const uint32_t f = b.node(kindDoubleFloor, {x});
    b.objective(b.sum({f, other}));
    Evaluation e(b);
    e.setDouble(x, 4.5);
    ASSERT_EQ(e.value(f), 4);
    Dag& dag = e.dag();
    // A second, harmless change in the same move shows that the rollback also covers decisions the
    // failing node does not read.
    dag.setDecisionValue(other, 3);
    // setDecisionValue takes the value as a word, so the double is converted first.
    dag.setDecisionValue(x, doubleToWord(1e19));
    KernelError error = kernelErrorOf([&] { dag.propagate(-1); });
    EXPECT_EQ(error.code(), QZ_ERROR_SOLVER);
    EXPECT_EQ(error.message(), "Invalid floor operation (out of bounds)");
    // Nothing of the move is left: every value is back to the committed one.
    for (uint32_t i = 0; i < dag.nodeCount(); ++i) {
        EXPECT_EQ(dag.value(i), dag.tValue(i)) << i;
        EXPECT_FALSE(dag.propagation().isScheduled(i)) << i;
    }
    EXPECT_TRUE(dag.isCorrectlyCommitted());
    // The dag must still accept moves after the error. With x back at 4.5 the floor is 4, and the
    // objective becomes 4 + 3 = 7.
    e.set({{other, 3}});
    EXPECT_EQ(e.value(f) + 3, e.value(dag.graph().objectives[0]));
}

TEST(NodeMathFunctionTest, OperandChecks) {
    {
        ModelBuilder b;
        EXPECT_EQ(checkMessage(b, b.node(kindDoubleExp, {b.constant(1), b.constant(2)})),
                  "Node double_exp must have exactly one child.");
    }
    {
        ModelBuilder b;
        // An array constant is neither an integer nor a double, so it passes the check on the
        // number of children and fails the one on the domain.
        const uint32_t array = b.node(kindIntConstArray, {}, {1, 2});
        EXPECT_EQ(checkMessage(b, b.node(kindDoubleRound, {array})),
                  "Child of double_round must have an integer or double domain.");
    }
}

TEST(NodeMathFunctionPickTest, DirectionsByFunction) {
    struct Case {
        uint8_t kind;
        int64_t offset;  // probe value offset + 1
        Asked decrease;
        Asked increase;
        Asked change;
    };
    // Increasing functions and roundings hand the wanted direction on to their child. Sine, cosine
    // and tangent turn a wish for less or more into a plain change. Offset 3 puts the probe at 4,
    // and offset -4 puts it at -3, where log has no value to lower or raise.
    const std::vector<Case> cases = {
        {kindDoubleExp, 0, Asked::decrease, Asked::increase, Asked::change},
        {kindDoubleSqrt, 3, Asked::decrease, Asked::increase, Asked::change},
        {kindDoubleLog, 3, Asked::decrease, Asked::increase, Asked::change},
        // log of -3: undefined, and only a rise can help.
        {kindDoubleLog, -4, Asked::fail, Asked::fail, Asked::increase},
        {kindDoubleSin, 0, Asked::change, Asked::change, Asked::change},
        {kindDoubleCos, 0, Asked::change, Asked::change, Asked::change},
        {kindDoubleTan, 0, Asked::change, Asked::change, Asked::change},
        {kindDoubleFloor, 0, Asked::decrease, Asked::increase, Asked::change},
        {kindDoubleRound, 0, Asked::decrease, Asked::increase, Asked::change},
        {kindDoubleCeil, 0, Asked::decrease, Asked::increase, Asked::change},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " " + std::to_string(c.offset));
        ModelBuilder b;
        const Probe p = Probe::make(b, c.offset);
        const uint32_t n = b.node(c.kind, {p.node});
        b.objective(n);
        Evaluation e(b);
        // Arming needs the Evaluation, so it comes after the graph is built and before the first
        // request.
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
        EXPECT_EQ(askedChange(e.dag(), n, p), c.change);
    }
}

TEST(NodeMathFunctionPickTest, AnUndefinedExpAnswersNoPick) {
    ModelBuilder b;
    const Probe p = Probe::make(b, 0);
    // Modulo by zero gives an undefined integer, which exp turns into NaN. The assertion below
    // confirms this before the picks are tried.
    const uint32_t ex = b.node(kindDoubleExp, {b.node(kindModulo, {p.node, b.constant(0)})});
    b.objective(ex);
    Evaluation e(b);
    p.arm(e);
    ASSERT_TRUE(std::isnan(e.doubleValue(ex)));
    uint32_t d = 0;
    uint32_t seed = 7;
    // Without a defined value there is no direction to follow, so both requests must report
    // failure, even though a probe lies below.
    EXPECT_FALSE(e.dag().pickDecrease(ex, d, seed));
    EXPECT_FALSE(e.dag().pickIncrease(ex, d, seed));
}

}  // namespace
}  // namespace tarvek
