/*
 * Tests comparison and negation nodes: their values, how far they are from a required result, and
 * which decision a pick names to change them. A single comparison of constants covers values and
 * violation amounts, with its bounds set before the Dag is built. Other tests move real decisions,
 * commit, and read the violation totals or the new value. Undefined operands make a comparison
 * undefined and give it a violation of 1, even when no result is required.
 */
#include "nodes/NodeComparison.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

constexpr int64_t U = kIntUndefined;
constexpr int64_t PI = kIntPlusInfinity;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Hold requires the comparison to be 1, Fail requires it to be 0, and Free leaves the bounds
// alone.
enum class Must { Hold, Fail, Free };

// A comparison of two constants, alone as the objective, with bounds that make
// it a requirement (or none).
struct Comparison {
    ModelBuilder b;
    uint32_t node = 0;
    // Declared after the builder, so it is destroyed first, while the builder it was made from
    // still exists.
    std::unique_ptr<Dag> dag;

    // With doubles false, the operands are cut to int64_t. Large codes such as the infinities
    // should go through the integer constructor below, which does not pass them through a double.
    Comparison(uint8_t kind, bool doubles, double a, double b2, Must must) {
        uint32_t ca = doubles ? b.doubleConstant(a) : b.constant(static_cast<int64_t>(a));
        uint32_t cb = doubles ? b.doubleConstant(b2) : b.constant(static_cast<int64_t>(b2));
        init(kind, ca, cb, must);
    }
    Comparison(uint8_t kind, int64_t a, int64_t b2, Must must) { init(kind, b.constant(a), b.constant(b2), must); }
    // The order matters: the objective is added before the graph is closed, and the bounds are
    // written before the Dag is built, because the tests read its committed violations without
    // making a move.
    void init(uint8_t kind, uint32_t ca, uint32_t cb, Must must) {
        node = b.binary(kind, ca, cb);
        b.objective(node);
        DagFixedFields& g = b.close();
        if (must == Must::Hold) g.lowerBound[node] = 1;
        if (must == Must::Fail) g.upperBound[node] = 0;
        dag = std::make_unique<Dag>(g, nullptr);
    }
    int64_t value() { return dag->value(node); }
    int64_t intViolation() { return dag->node(node).intViolation(*dag, node); }
    double doubleViolation() { return dag->node(node).doubleViolation(*dag, node); }
};

struct IntCase {
    uint8_t kind;
    int64_t a;
    int64_t b;
    Must must;
    int64_t value;
    int64_t violation;
};

TEST(NodeComparisonTest, IntegerValuesAndViolations) {
    // An integer violation is the distance the operands must close to give the required result. 3
    // >= 7 must hold and lacks 7 - 3 = 4. 7 >= 3 must fail, which needs 7 < 3, so the strict side
    // adds one: 7 - 3 + 1 = 5.
    const std::vector<IntCase> cases = {
        {kindGeq, 3, 7, Must::Hold, 0, 4},
        {kindGeq, 7, 3, Must::Fail, 1, 5},
        {kindLt, 7, 3, Must::Hold, 0, 5},
        {kindLt, 3, 7, Must::Fail, 1, 4},
        {kindGt, 3, 3, Must::Hold, 0, 1},
        {kindGt, 9, 3, Must::Fail, 1, 6},
        {kindLeq, 9, 3, Must::Hold, 0, 6},
        {kindLeq, 3, 3, Must::Fail, 1, 1},
        {kindEq, 3, 10, Must::Hold, 0, 7},
        {kindEq, 10, 3, Must::Hold, 0, 7},
        {kindEq, 4, 4, Must::Fail, 1, 1},          // whatever the operands
        {kindNeq, 4, 4, Must::Hold, 0, 1},
        {kindNeq, 2, 9, Must::Fail, 1, 7},
        {kindNeq, U, 9, Must::Free, U, 1},        // undefined is outside any bounds
        {kindEq, 3, 100, Must::Free, 0, 0},        // within its bounds: no violation
        {kindGeq, U, 2, Must::Hold, U, 1},         // undefined operand: undefined value, violation 1
        {kindGeq, 2, U, Must::Fail, U, 1},
        {kindGeq, PI, 5, Must::Fail, 1, PI},       // +inf - 5 + 1 stays +inf
        {kindGt, kIntMinusInfinity, 5, Must::Hold, 0, PI},
        // Two equal infinities: the amount is undefined, reported as such.
        {kindGeq, PI, PI, Must::Fail, 1, U},
        // The plain wrapping difference of Eq hits the undefined code.
        {kindEq, PI, -1, Must::Hold, 0, U},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        Comparison cmp(c.kind, c.a, c.b, c.must);
        EXPECT_EQ(cmp.value(), c.value);
        EXPECT_EQ(cmp.intViolation(), c.violation);
        // Integer and double amounts are kept apart, so an integer comparison adds nothing to the
        // double one.
        EXPECT_EQ(cmp.doubleViolation(), 0.0);
        // The counters take an undefined amount as 1; an undefined constant
        // is itself a violated node of amount 1.
        const ViolationCounter& counter = cmp.dag->committedViolations();
        const uint32_t undefinedConstants = (c.a == U) + (c.b == U);
        // Counts the comparison itself, if violated, plus one for each undefined constant below
        // it.
        EXPECT_EQ(counter.nbViolatedExpressions, (c.violation != 0 ? 1u : 0u) + undefinedConstants);
        EXPECT_EQ(counter.intViolation, (c.violation == U ? 1 : c.violation) + undefinedConstants);
        // The equality count depends on the node kind and not on the side that is violated: 4 == 4
        // that must fail still counts as a violated equality.
        if (c.kind == kindEq) {
            EXPECT_EQ(counter.nbViolatedEqualities, c.violation != 0 ? 1u : 0u);
        }
    }
}

struct DoubleCase {
    uint8_t kind;
    double a;
    double b;
    Must must;
    int64_t value;
    double violation;
};

TEST(NodeComparisonTest, DoubleValuesAndViolations) {
    const double close = 1.0000005;  // equal to 1 within the tolerance
    // Equality uses a tolerance, so 1.0 and 1.0000005 are equal and neither is strictly less. The
    // tolerance grows with the operands: 1e9 and 1e9 + 1 also count as equal. When that >= must
    // fail, a - b is -1, and the amount is raised to 1e-6 instead of going negative.
    const std::vector<DoubleCase> cases = {
        {kindDoubleEq, 1.0, close, Must::Free, 1, 0.0},
        {kindDoubleNeq, 1.0, close, Must::Free, 0, 0.0},
        {kindDoubleLt, 1.0, close, Must::Free, 0, 0.0},
        {kindDoubleLeq, 1.0, close, Must::Free, 1, 0.0},
        {kindDoubleGt, 1.0, close, Must::Free, 0, 0.0},
        {kindDoubleGeq, close, 1.0, Must::Free, 1, 0.0},
        {kindDoubleGt, 2.0, 2.0, Must::Hold, 0, (2.0 + 1e-6) - 2.0},
        {kindDoubleLt, 2.0, 2.0, Must::Hold, 0, 2.0 - (2.0 - 1e-6)},
        {kindDoubleGeq, 1.0, 4.0, Must::Hold, 0, 3.0},
        {kindDoubleLeq, 4.0, 1.5, Must::Hold, 0, 2.5},
        {kindDoubleEq, 1.0, 4.0, Must::Hold, 0, 3.0},
        {kindDoubleEq, 4.0, 4.0, Must::Fail, 1, 1.0},
        {kindDoubleNeq, 4.0, 4.0, Must::Hold, 0, 1.0},
        {kindDoubleNeq, 1.0, 4.5, Must::Fail, 1, 3.5},
        {kindDoubleGt, 5.0, 4.0, Must::Fail, 1, 1.0},
        {kindDoubleLt, 1.0, 4.0, Must::Fail, 1, 3.0},
        // Equal within the tolerance and on the wrong side: violated by the
        // tolerance, never reported as satisfied.
        {kindDoubleGeq, 2.0, 2.0, Must::Fail, 1, 1e-6},
        {kindDoubleLeq, 2.0, 2.0, Must::Fail, 1, 1e-6},
        {kindDoubleGeq, 1e9, 1e9 + 1, Must::Fail, 1, 1e-6},
        {kindDoubleEq, NaN, 1.0, Must::Hold, U, 1.0},
        {kindDoubleLeq, 1.0, NaN, Must::Free, U, 1.0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(std::string(nodeKindName(c.kind)) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        Comparison cmp(c.kind, true, c.a, c.b, c.must);
        EXPECT_EQ(cmp.value(), c.value);
        // The two strict cases at 2.0 spell out (2.0 + 1e-6) - 2.0 and its mirror because the
        // rounding near 2 is far larger than this macro allows around 1e-6.
        EXPECT_DOUBLE_EQ(cmp.doubleViolation(), c.violation);
        EXPECT_EQ(cmp.intViolation(), 0);
        const uint32_t undefinedConstants = std::isnan(c.a) + std::isnan(c.b);
        EXPECT_EQ(cmp.dag->committedViolations().nbViolatedExpressions, (c.violation > 0 ? 1u : 0u) + undefinedConstants);
    }
}

TEST(NodeComparisonTest, MixedOperandsCompareAsDoubles) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 10);
    // An integer decision against a double constant: 3 and 3.0000001 are within the tolerance, so
    // x = 3 counts as equal.
    uint32_t e = b.binary(kindDoubleEq, x, b.doubleConstant(3.0000001));
    b.objective(e);
    Dag dag(b.close(), nullptr);
    EXPECT_EQ(dag.value(e), 0);
    dag.setDecisionValue(x, 3);
    dag.commit();
    EXPECT_EQ(dag.value(e), 1);
}

TEST(NodeComparisonTest, NegationOfIntegers) {
    // Only 0 negates to 1. Any other defined value, negative ones included, gives 0, and undefined
    // stays undefined.
    for (auto [operand, expected] : std::vector<std::pair<int64_t, int64_t>>{{5, 0}, {0, 1}, {1, 0}, {-3, 0}, {U, U}}) {
        ModelBuilder b;
        uint32_t n = b.node(kindNot, {b.constant(operand)});
        b.objective(n);
        Dag dag(b.close(), nullptr);
        EXPECT_EQ(dag.value(n), expected) << operand;
    }
}

TEST(NodeComparisonTest, EqualityTotalsFollowMoves) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 10);
    uint32_t y = b.intDecision(0, 10);
    uint32_t e = b.binary(kindEq, x, y);
    uint32_t l = b.binary(kindLeq, x, b.constant(4));
    b.constraint(e);
    b.constraint(l);
    b.objective(b.sum({x, y}));
    Dag dag(b.close(), nullptr);
    EXPECT_EQ(dag.committedViolations().nbViolatedExpressions, 0u);
    dag.setDecisionValue(x, 7);
    dag.commit();
    // Bound by reference and read again after the second commit, so it shows the updated totals
    // without being fetched anew.
    const ViolationCounter& c = dag.committedViolations();
    EXPECT_EQ(c.nbViolatedExpressions, 2u);
    EXPECT_EQ(c.nbViolatedConstraints, 2u);
    EXPECT_EQ(c.nbViolatedEqualities, 1u);
    // x is 7 and y still 0, so the equality is off by 7. The bound x <= 4 is off by 3, which
    // enters only the overall sum.
    EXPECT_EQ(c.eqIntViolation, 7);
    EXPECT_EQ(c.intViolation, 7 + 3);
    // The partition puts the equality in its own class.
    EXPECT_EQ(dag.propagation().violatedPartition().classOf(e), Propagation::kViolatedEquality);
    EXPECT_EQ(dag.propagation().violatedPartition().classOf(l), Propagation::kViolatedOther);
    dag.setDecisionValue(y, 7);
    // With both at 7 the equality is met and leaves the totals, while x <= 4 stays violated as the
    // one remaining expression.
    dag.commit();
    EXPECT_EQ(c.nbViolatedEqualities, 0u);
    EXPECT_EQ(c.eqIntViolation, 0);
    EXPECT_EQ(c.nbViolatedExpressions, 1u);
    EXPECT_EQ(dag.propagation().violatedPartition().classOf(e), Propagation::kNotViolated);
}

// --- Picks ---

// Two boolean decisions compared, with the comparison as a constraint.
struct PickModel {
    ModelBuilder b;
    uint32_t p;
    uint32_t q;
    uint32_t c;
    std::unique_ptr<Dag> dag;
    // Sets both decisions and commits them, so that a pick starts from the chosen pair and not
    // from the initial values.
    PickModel(uint8_t kind, int64_t pv, int64_t qv) {
        p = b.boolDecision();
        q = b.boolDecision();
        c = b.binary(kind, p, q);
        b.constraint(c);
        b.objective(b.sum({p, q}));
        dag = std::make_unique<Dag>(b.close(), nullptr);
        dag->setDecisionValue(p, pv);
        dag->setDecisionValue(q, qv);
        dag->commit();
    }
};

TEST(NodeComparisonTest, PicksFailWithoutDrawingWhenTheValueIsAlreadyThere) {
    PickModel m(kindLt, 1, 0);  // p < q is false
    // Arbitrary markers: if either variable changes, the failed pick has drawn a random number or
    // written an answer.
    uint32_t seed = 77;
    uint32_t d = 999;
    // The comparison is already 0, its lowest value, so there is nothing to decrease.
    EXPECT_FALSE(m.dag->pickDecrease(m.c, d, seed));
    EXPECT_EQ(seed, 77u);
    EXPECT_EQ(d, 999u);
    PickModel e(kindEq, 1, 0);
    EXPECT_FALSE(e.dag->pickDecrease(e.c, d, seed));
    EXPECT_EQ(seed, 77u);
}

TEST(NodeComparisonTest, PicksNameADecisionThatHelps) {
    // p <= q false (1 > 0): lowering p - b helps. q is at 0 so q can rise or p fall.
    for (uint32_t s0 : {1u, 2u, 3u, 4u, 5u, 6u}) {
        PickModel m(kindLeq, 1, 0);
        uint32_t seed = s0;
        uint32_t d = 0;
        ASSERT_TRUE(m.dag->pickIncrease(m.c, d, seed));
        EXPECT_TRUE(d == m.p || d == m.q);
        // Applying the answer makes the comparison true.
        m.dag->setDecisionValue(d, 1 - m.dag->value(d));
        m.dag->commit();
        EXPECT_EQ(m.dag->value(m.c), 1);
    }
    // p == q false: narrowing from a > b lowers a or raises b.
    PickModel e(kindEq, 1, 0);
    uint32_t seed = 9;
    uint32_t d = 0;
    ASSERT_TRUE(e.dag->pickChange(e.c, d, seed));
    e.dag->setDecisionValue(d, 1 - e.dag->value(d));
    e.dag->commit();
    EXPECT_EQ(e.dag->value(e.c), 1);
    // p != q false at (1, 1): any operand change helps; a random operand is asked.
    PickModel n(kindNeq, 1, 1);
    seed = 9;
    ASSERT_TRUE(n.dag->pickIncrease(n.c, d, seed));
    // The seed must have moved, because choosing between the two operands takes a draw.
    EXPECT_NE(seed, 9u);
    // Both start at 1, so clearing either one gives (0, 1) or (1, 0), and the operands differ.
    n.dag->setDecisionValue(d, 0);
    n.dag->commit();
    EXPECT_EQ(n.dag->value(n.c), 1);
}

TEST(NodeComparisonTest, UndefinedComparisonAsksARandomOperandForAChange) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t c = b.binary(kindGeq, p, b.constant(U));
    b.objective(c);
    Dag dag(b.close(), nullptr);
    ASSERT_EQ(dag.value(c), U);
    // Counts the draws that fell on p. The other operand is a constant, which has no decision to
    // offer.
    int answered = 0;
    for (uint32_t s0 = 0; s0 < 40; ++s0) {
        uint32_t seed = s0;
        uint32_t d = 0;
        if (dag.pickChange(c, d, seed)) {
            EXPECT_EQ(d, p);
            ++answered;
        }
        EXPECT_NE(seed, s0);  // an operand and a coin were drawn
    }
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 40);  // the constant operand answers nothing
}

TEST(NodeComparisonTest, NegationPicksThroughItsOperand) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t n = b.node(kindNot, {p});
    b.objective(n);
    Dag dag(b.close(), nullptr);
    uint32_t seed = 3;
    uint32_t d = 0;
    ASSERT_EQ(dag.value(n), 1);
    // The negation is already 1 and cannot rise, so the pick fails without asking p.
    EXPECT_FALSE(dag.pickIncrease(n, d, seed));
    ASSERT_TRUE(dag.pickDecrease(n, d, seed));  // raise p
    EXPECT_EQ(d, p);
    ASSERT_TRUE(dag.pickChange(n, d, seed));
    // Raising p turns the negation to 0, and the answers swap: a decrease is now impossible and an
    // increase is found through p.
    dag.setDecisionValue(p, 1);
    dag.commit();
    EXPECT_FALSE(dag.pickDecrease(n, d, seed));
    EXPECT_TRUE(dag.pickIncrease(n, d, seed));
    EXPECT_EQ(seed, 3u);  // none of these drew
}

}  // namespace
}  // namespace tarvek
