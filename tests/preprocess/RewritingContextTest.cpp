/*
 * Builds small models through ModelFixture, closes them, and checks the node graph each one is
 * translated into: kinds, operands, coefficients, bounds and sharing. A test declares expressions,
 * attaches those it studies to an objective or a constraint, calls close(), and then goes from an
 * expression index to its graph node with nodeOf(). Attachment has to come before close(), since
 * an expression that no root reaches gets no node. Coefficients are int64_t words; double kinds
 * hold doubles encoded by doubleToWord(), which doubleCoefficients() and wordToDouble() turn back
 * into numbers. One test instead drives RewritingContext by hand over a graph of its own.
 */
#include "preprocess/RewritingContext.h"

#include <cmath>
#include <limits>
#include <utility>

#include "ModelFixture.h"
#include "kernel/Numeric.h"
#include "nodes/NodeExternalStructure.h"
#include "nodes/NodeListStructure.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {
namespace {

// The translation of the model as written.
class RewritingContextTest : public ModelFixture {
protected:
    // GoogleTest constructs a new fixture object for each test, so asWritten() has run before the
    // body declares its first expression.
    RewritingContextTest() { asWritten(); }
};

const double kInfinity = std::numeric_limits<double>::infinity();

// ---- Sums, differences and their folding ----

TEST_F(RewritingContextTest, FixedOperandsOfASumFoldIntoItsConstantTerm) {
    const uint32_t x = intVar(0, 10);
    const uint32_t s = expr(QZ_OP_SUM, {x, ic(3), ic(2)}, kTypeInt);
    // With no variable operand left there is nothing to sum, so this one is expected to become a
    // plain constant node holding 3 + 2 = 5, while the sum above keeps x and stays a sum.
    const uint32_t folded = expr(QZ_OP_SUM, {ic(3), ic(2)}, kTypeInt);
    model().addObjective(s, 0);
    model().addObjective(folded, 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(s)], kindSum);
    EXPECT_EQ(operands(nodeOf(s)), nodesOf({x}));
    // A kindSum node weighs its operands by one and stores no weights, so its single coefficient
    // is the constant term: x + 3 + 2 is held as operands {x} and coefficients {5}.
    EXPECT_EQ(coefficients(nodeOf(s)), (std::vector<int64_t>{5}));
    EXPECT_EQ(graph().kind[nodeOf(folded)], kindConstant);
    EXPECT_EQ(coefficients(nodeOf(folded)), (std::vector<int64_t>{5}));
    // A decision keeps its bound constants as operands and stays a leaf.
    EXPECT_EQ(graph().kind[nodeOf(x)], kindInteger);
    EXPECT_EQ(graph().rank[nodeOf(x)], 0u);
}

TEST_F(RewritingContextTest, SubtractionBecomesSignedCoefficientsSubtrahendFirst) {
    const uint32_t a = intVar(0, 10);
    const uint32_t b = intVar(0, 10);
    // b is built first through the constraint, so its node precedes a's and
    // the builder's order survives the sorting of operands at close.
    model().addConstraint(expr(QZ_OP_LEQ, {b, ic(5)}, kTypeBool));
    const uint32_t d = expr(QZ_OP_SUB, {a, b}, kTypeInt);
    model().addObjective(d, 0);
    close();
    const uint32_t node = nodeOf(d);
    EXPECT_EQ(graph().kind[node], kindScalarSum);
    EXPECT_EQ(operands(node), nodesOf({b, a}));
    // A scalar sum stores one weight per operand, in operand order, followed by the constant term.
    // The three words read -1 * b + 1 * a + 0, so this check and the operand check above only make
    // sense together.
    EXPECT_EQ(coefficients(node), (std::vector<int64_t>{-1, 1, 0}));
}

TEST_F(RewritingContextTest, SingleUseNestedSumsAreMerged) {
    const uint32_t x = intVar(0, 5), y = intVar(0, 5), z = intVar(0, 5);
    // The outer sum is the only parent of this one, which lets its operands move up: x + (y + z)
    // becomes one sum over x, y and z.
    const uint32_t inner = expr(QZ_OP_SUM, {y, z}, kTypeInt);
    const uint32_t outer = expr(QZ_OP_SUM, {x, inner}, kTypeInt);
    model().addObjective(outer, 0);
    close();
    const uint32_t node = nodeOf(outer);
    EXPECT_EQ(graph().kind[node], kindSum);
    std::vector<uint32_t> expected = nodesOf({x, y, z});
    // Operands are sorted by node index when the graph closes. The expected list is sorted too, so
    // the test does not depend on which variable received its node first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(operands(node), expected);
    // An expression that was absorbed into its parent has no node of its own, which the table
    // marks with -1.
    EXPECT_EQ(model().transformedModel()->nodeOfExpression[inner], -1);
    // One sum built: counted once.
    EXPECT_EQ(model().transformedModel()->transformedCount, 1u);
}

TEST_F(RewritingContextTest, SharedNestedSumKeepsItsNode) {
    const uint32_t x = intVar(0, 5), y = intVar(0, 5), z = intVar(0, 5);
    const uint32_t inner = expr(QZ_OP_SUM, {y, z}, kTypeInt);
    const uint32_t outer = expr(QZ_OP_SUM, {x, inner}, kTypeInt);
    model().addObjective(outer, 0);
    // The comparison is a second parent of the inner sum. Its node is needed here whatever the
    // outer sum does, so it is not merged and the outer sum refers to it as a single operand.
    model().addConstraint(expr(QZ_OP_LEQ, {inner, ic(3)}, kTypeBool));
    close();
    std::vector<uint32_t> expected = nodesOf({x, inner});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(operands(nodeOf(outer)), expected);
    EXPECT_EQ(graph().kind[nodeOf(inner)], kindSum);
    // Two sums keep a node, inner and outer, and the count is two; the comparison adds nothing to
    // it.
    EXPECT_EQ(model().transformedModel()->transformedCount, 2u);
}

TEST_F(RewritingContextTest, ConstantFactorsBecomeCoefficientsOfADoubleSum) {
    const uint32_t x = floatVar(0, 10), y = floatVar(0, 10);
    const uint32_t c = boolVar();
    // Each of the three terms is a constant times one variable in disguise: 2 * x, then 5 * c,
    // because c is 0 or 1 and the else branch is 0, then 0.25 * y. With x = 3, c = 1 and y = 8 the
    // sum is 6 + 5 + 2 = 13, by either form.
    const uint32_t twiceX = expr(QZ_OP_PROD, {ic(2), x}, kTypeDouble);
    const uint32_t cond = expr(QZ_OP_IIF, {c, ic(5), ic(0)}, kTypeInt);
    const uint32_t quarter = expr(QZ_OP_DIV, {y, ic(4)}, kTypeDouble);
    const uint32_t s = expr(QZ_OP_SUM, {twiceX, cond, quarter}, kTypeDouble);
    model().addObjective(s, 0);
    close();
    const uint32_t node = nodeOf(s);
    EXPECT_EQ(graph().kind[node], kindDoubleScalarSum);
    // Keyed by node, so the comparison holds whatever order the operands were sorted into. The
    // constant term belongs to no operand and is checked separately below.
    std::map<uint32_t, int64_t> expected = {{nodeOf(x), doubleToWord(truncate(2.0))},
                                            {nodeOf(c), doubleToWord(truncate(5.0))},
                                            {nodeOf(y), doubleToWord(truncate(0.25))}};
    EXPECT_EQ(weighted(node), expected);
    EXPECT_EQ(wordToDouble(coefficients(node).back()), 0.0);
}

TEST_F(RewritingContextTest, UnitDoubleSumOverBooleansBecomesAnIntegerScalarSum) {
    const uint32_t b = boolVar();
    // The constant is 1.0 and the weight of b is -1, both whole units, and b is boolean. Integer
    // words therefore represent 1.0 - b exactly, giving 1 for b = 0 and 0 for b = 1, although the
    // expression itself is typed double.
    const uint32_t d = expr(QZ_OP_SUB, {dc(1.0), b}, kTypeDouble);
    model().addObjective(d, 0);
    close();
    const uint32_t node = nodeOf(d);
    EXPECT_EQ(graph().kind[node], kindScalarSum);
    EXPECT_EQ(operands(node), nodesOf({b}));
    EXPECT_EQ(coefficients(node), (std::vector<int64_t>{-1, 1}));
}

TEST_F(RewritingContextTest, NonUnitDoubleSumKeepsDoubleCoefficients) {
    const uint32_t b = boolVar();
    // The same shape as a unit sum, but 2.5 has no integer form. The node has to stay double, with
    // values 2.5 for b = 0 and 1.5 for b = 1.
    const uint32_t d = expr(QZ_OP_SUB, {dc(2.5), b}, kTypeDouble);
    model().addObjective(d, 0);
    close();
    const uint32_t node = nodeOf(d);
    EXPECT_EQ(graph().kind[node], kindDoubleScalarSum);
    EXPECT_EQ(doubleCoefficients(node), (std::vector<double>{-1.0, 2.5}));
}

// ---- Minima, maxima and the logical aggregates ----

TEST_F(RewritingContextTest, MinimaAndMaximaOverBooleansBecomeAndOr) {
    const uint32_t b1 = boolVar(), b2 = boolVar();
    const uint32_t anyOf = expr(QZ_OP_MAX, {b1, b2}, kTypeBool);
    // The constant operand makes the difference from the maximum above: an or node carries no
    // coefficient, so this expression stays a maximum that keeps 1 as its constant.
    const uint32_t withOne = expr(QZ_OP_MAX, {b1, b2, ic(1)}, kTypeBool);
    const uint32_t allOf = expr(QZ_OP_MIN, {b1, b2}, kTypeBool);
    const uint32_t x = intVar(0, 9), y = intVar(0, 9);
    // Fixed operands of a minimum fold into the smallest of them: min(x, y, 4, 7) keeps operands x
    // and y and the single coefficient min(4, 7) = 4.
    const uint32_t intMin = expr(QZ_OP_MIN, {x, y, ic(4), ic(7)}, kTypeInt);
    for (uint32_t e : {anyOf, withOne, allOf, intMin}) model().addObjective(e, 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(anyOf)], kindOr);
    EXPECT_TRUE(coefficients(nodeOf(anyOf)).empty());
    EXPECT_EQ(graph().kind[nodeOf(withOne)], kindMax);
    EXPECT_EQ(coefficients(nodeOf(withOne)), (std::vector<int64_t>{1}));
    EXPECT_EQ(graph().kind[nodeOf(allOf)], kindAnd);
    EXPECT_EQ(graph().kind[nodeOf(intMin)], kindMin);
    EXPECT_EQ(coefficients(nodeOf(intMin)), (std::vector<int64_t>{4}));
    EXPECT_EQ(model().transformedModel()->transformedCount, 4u);
}

TEST_F(RewritingContextTest, LogicalAggregatesFoldTheirConstants) {
    const uint32_t x = boolVar();
    // x is a decision and has a value everywhere, so a single 1 decides the or and a single 0
    // decides the and. Both become constants and lose their operand.
    const uint32_t orOne = expr(QZ_OP_OR, {x, ic(1)}, kTypeBool);
    const uint32_t andZero = expr(QZ_OP_AND, {x, ic(0)}, kTypeBool);
    // An exclusive or folds its constants into a parity bit: 1 ^ 1 = 0 here and 1 in the next
    // expression. No constant can decide the result, so x stays an operand in both cases.
    const uint32_t xorOnes = expr(QZ_OP_XOR, {x, ic(1), ic(1)}, kTypeBool);
    const uint32_t xorOne = expr(QZ_OP_XOR, {x, ic(1)}, kTypeBool);
    const uint32_t y = boolVar();
    const uint32_t inner = expr(QZ_OP_AND, {x, y}, kTypeBool);
    // The 1 is neutral in an and, so it vanishes. The two operands of the inner and plus the fresh
    // boolean leave three.
    const uint32_t nested = expr(QZ_OP_AND, {inner, ic(1), boolVar()}, kTypeBool);
    for (uint32_t e : {orOne, andZero, xorOnes, xorOne, nested}) model().addObjective(e, 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(orOne)], kindConstant);
    EXPECT_EQ(coefficients(nodeOf(orOne)), (std::vector<int64_t>{1}));
    EXPECT_EQ(graph().kind[nodeOf(andZero)], kindConstant);
    EXPECT_EQ(coefficients(nodeOf(andZero)), (std::vector<int64_t>{0}));
    // A parity of 0 over one operand equals x itself, yet the node is expected to remain an
    // exclusive or instead of being replaced by x.
    EXPECT_EQ(graph().kind[nodeOf(xorOnes)], kindXor);
    EXPECT_EQ(operands(nodeOf(xorOnes)), nodesOf({x}));
    EXPECT_EQ(coefficients(nodeOf(xorOnes)), (std::vector<int64_t>{0}));
    EXPECT_EQ(coefficients(nodeOf(xorOne)), (std::vector<int64_t>{1}));
    EXPECT_EQ(graph().kind[nodeOf(nested)], kindAnd);
    EXPECT_EQ(operands(nodeOf(nested)).size(), 3u);  // the single-use inner and is merged
}

// One undefined operand makes an or, an and or a product undefined, so a
// deciding constant folds them only over operands defined everywhere.
TEST_F(RewritingContextTest, ADecidingConstantKeepsAnOperandThatMayBeUndefined) {
    const uint32_t x = intVar(0, 5);
    const uint32_t ratio = expr(QZ_OP_DIV, {x, x}, kTypeDouble);  // 0 / 0 at x = 0
    // The comparison inherits the undefined point of its ratio. Folding the or below to 1 would
    // give it a value at x = 0, where the model has none.
    const uint32_t small = expr(QZ_OP_LEQ, {ratio, dc(2)}, kTypeBool);
    const uint32_t orOne = expr(QZ_OP_OR, {small, ic(1)}, kTypeBool);
    const uint32_t andZero = expr(QZ_OP_AND, {small, ic(0)}, kTypeBool);
    const uint32_t remainder = expr(QZ_OP_MOD, {ic(7), x}, kTypeInt);  // undefined at x = 0
    const uint32_t prodZero = expr(QZ_OP_PROD, {remainder, ic(0)}, kTypeInt);
    for (uint32_t e : {orOne, andZero, prodZero}) model().addObjective(e, 0);
    close();
    // The operands of the node, in any order, are the comparison and the
    // deciding constant.
    auto expectDecidedOver = [&](uint32_t e, uint8_t kind, int64_t value) {
        EXPECT_EQ(graph().kind[nodeOf(e)], kind);
        std::vector<uint32_t> ops = operands(nodeOf(e));
        // ASSERT_EQ returns from the lambda only, not from the test. It still guards the two
        // indexed reads that follow it.
        ASSERT_EQ(ops.size(), 2u);
        if (ops[0] != nodeOf(small)) std::swap(ops[0], ops[1]);
        EXPECT_EQ(ops[0], nodeOf(small));
        EXPECT_EQ(graph().kind[ops[1]], kindConstant);
        EXPECT_EQ(coefficients(ops[1]), (std::vector<int64_t>{value}));
    };
    expectDecidedOver(orOne, kindOr, 1);
    expectDecidedOver(andZero, kindAnd, 0);
    // A product keeps its deciding zero in another place than the or and the and: it is the
    // coefficient of the node, not a second operand, so the remainder is the sole operand.
    EXPECT_EQ(graph().kind[nodeOf(prodZero)], kindProduct);
    EXPECT_EQ(operands(nodeOf(prodZero)), nodesOf({remainder}));
    EXPECT_EQ(coefficients(nodeOf(prodZero)), (std::vector<int64_t>{0}));
}

// ---- Products ----

TEST_F(RewritingContextTest, ZeroProductIsAConstantUnlessAnOperandMayBeInfinite) {
    const uint32_t x = intVar(-5, 5);
    // x lies in [-5, 5], so x * 0 is 0 for each of its values and the product can be replaced by a
    // constant.
    const uint32_t finite = expr(QZ_OP_PROD, {x, ic(0)}, kTypeInt);
    const uint32_t f = floatVar(0, 1);
    const uint32_t unbounded = expr(QZ_OP_EXP, {f}, kTypeDouble);  // no bound inference: [-inf, +inf]
    // In floating point, infinity times zero is not a number. As the bounds of the operand include
    // both infinities, replacing this product by 0 could change its value, so it stays a product
    // with coefficient 0.0.
    const uint32_t infinite = expr(QZ_OP_PROD, {unbounded, ic(0)}, kTypeDouble);
    const uint32_t scaled = expr(QZ_OP_PROD, {x, ic(3), ic(-2)}, kTypeInt);
    for (uint32_t e : {finite, infinite, scaled}) model().addObjective(e, 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(finite)], kindConstant);
    EXPECT_EQ(coefficients(nodeOf(finite)), (std::vector<int64_t>{0}));
    const uint32_t node = nodeOf(infinite);
    EXPECT_EQ(graph().kind[node], kindDoubleProduct);
    EXPECT_EQ(doubleCoefficients(node), (std::vector<double>{0.0}));
    // Of the three products only the one kept for its possibly infinite operand is listed as an
    // auxiliary root; the comparison with a one-element vector also proves that nothing else was
    // added.
    EXPECT_EQ(graph().auxiliaryRoots, (std::vector<uint32_t>{node}));
    EXPECT_TRUE(graph().isAuxiliaryNode(node));
    EXPECT_EQ(graph().kind[nodeOf(scaled)], kindProduct);
    EXPECT_EQ(coefficients(nodeOf(scaled)), (std::vector<int64_t>{-6}));
}

// Constant folding wraps modulo 2^64 rather than overflowing.
TEST_F(RewritingContextTest, ConstantFoldingWrapsInsteadOfOverflowing) {
    // This is 2^63 - 2. Doubled it is 2^64 - 4, which wraps to -4; times four it is 2^65 - 8,
    // which wraps to -8. Those are the words expected of the sum and the product.
    const int64_t big = std::numeric_limits<int64_t>::max() - 1;
    const uint32_t x = intVar(0, 5);
    const uint32_t sum = expr(QZ_OP_SUM, {x, ic(big), ic(big)}, kTypeInt);
    const uint32_t prod = expr(QZ_OP_PROD, {x, ic(big), ic(4)}, kTypeInt);
    // Subtracting a constant negates it into the constant term. Here -(-2^63 + 2) = 2^63 - 2 still
    // fits in 64 bits; the two added to the minimum matters, since the negation of the minimum
    // itself has no signed representation.
    const uint32_t sub = expr(QZ_OP_SUB, {x, ic(std::numeric_limits<int64_t>::min() + 2)}, kTypeInt);
    for (uint32_t e : {sum, prod, sub}) model().addObjective(e, 0);
    close();
    // Expected values are computed on uint64_t, where C++ defines wrapping, and only then
    // converted. The same arithmetic on int64_t would be undefined behaviour inside the test.
    const auto wrap = [](uint64_t v) { return static_cast<int64_t>(v); };
    EXPECT_EQ(coefficients(nodeOf(sum)).back(), wrap(uint64_t(big) * 2));
    EXPECT_EQ(coefficients(nodeOf(prod)).back(), wrap(uint64_t(big) * 4));
    EXPECT_EQ(graph().kind[nodeOf(sub)], kindSum);
    EXPECT_EQ(coefficients(nodeOf(sub)),
              (std::vector<int64_t>{wrap(0 - uint64_t(std::numeric_limits<int64_t>::min() + 2))}));
}

// ---- Scalar products ----

TEST_F(RewritingContextTest, ScalarProducts) {
    const uint32_t x = intVar(0, 5), y = intVar(0, 5);
    const uint32_t fixedArray = expr(QZ_OP_ARRAY, {ic(2), ic(3)}, kTypeArray, kTypeInt);
    const uint32_t otherFixed = expr(QZ_OP_ARRAY, {ic(4), ic(5)}, kTypeArray, kTypeInt);
    const uint32_t variables = expr(QZ_OP_ARRAY, {x, y}, kTypeArray, kTypeInt);
    // A fixed array on one side supplies the weights for the variables on the other, giving 2 * x
    // + 3 * y + 0. Two fixed arrays, as in the next expression, leave only a number: 2 * 4 + 3 * 5
    // = 23.
    const uint32_t linear = expr(QZ_OP_SCALAR, {fixedArray, variables}, kTypeInt);
    const uint32_t constant = expr(QZ_OP_SCALAR, {fixedArray, otherFixed}, kTypeInt);
    // With variables on both sides no weight is known, so each pair needs its own product node: x
    // * x + y * y. For x = 1 and y = 2 that is 1 + 4 = 5.
    const uint32_t products = expr(QZ_OP_SCALAR, {variables, variables}, kTypeInt);
    for (uint32_t e : {linear, constant, products}) model().addObjective(e, 0);
    close();
    const uint32_t w = nodeOf(linear);
    EXPECT_EQ(graph().kind[w], kindScalarSum);
    EXPECT_EQ(weighted(w), (std::map<uint32_t, int64_t>{{nodeOf(x), 2}, {nodeOf(y), 3}}));
    EXPECT_EQ(coefficients(w).back(), 0);
    EXPECT_EQ(coefficients(nodeOf(constant)), (std::vector<int64_t>{2 * 4 + 3 * 5}));
    const uint32_t p = nodeOf(products);
    EXPECT_EQ(graph().kind[p], kindSum);
    ASSERT_EQ(operands(p).size(), 2u);
    for (uint32_t product : operands(p)) {
        EXPECT_EQ(graph().kind[product], kindProduct);
        EXPECT_EQ(coefficients(product), (std::vector<int64_t>{1}));
    }
}

// The model multiplies two arrays up to the end of the shorter one; the graph
// does the same. Arrays of arrays have no number to multiply: undefined.
TEST_F(RewritingContextTest, ScalarOfUnequalOrNestedArrays) {
    const uint32_t x = intVar(0, 5), y = intVar(0, 5);
    const uint32_t three = expr(QZ_OP_ARRAY, {ic(2), ic(3), ic(4)}, kTypeArray, kTypeInt);
    const uint32_t two = expr(QZ_OP_ARRAY, {x, y}, kTypeArray, kTypeInt);
    const uint32_t four = expr(QZ_OP_ARRAY, {ic(1), ic(1), ic(1), ic(1)}, kTypeArray, kTypeInt);
    const uint32_t row = expr(QZ_OP_ARRAY, {x}, kTypeArray, kTypeInt);
    const uint32_t nestedA = expr(QZ_OP_ARRAY, {row}, kTypeArray, kTypeInt);
    // Only two pairs exist, (2, x) and (3, y); the trailing 4 has no partner and must not show up
    // as a weight or in the constant term.
    const uint32_t linear = expr(QZ_OP_SCALAR, {three, two}, kTypeInt);
    const uint32_t constant = expr(QZ_OP_SCALAR, {four, three}, kTypeInt);
    const uint32_t nested = expr(QZ_OP_SCALAR, {nestedA, nestedA}, kTypeInt);
    for (uint32_t e : {linear, constant, nested}) model().addObjective(e, 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(linear)], kindScalarSum);
    EXPECT_EQ(weighted(nodeOf(linear)), (std::map<uint32_t, int64_t>{{nodeOf(x), 2}, {nodeOf(y), 3}}));
    EXPECT_EQ(coefficients(nodeOf(constant)), (std::vector<int64_t>{2 + 3 + 4}));
    EXPECT_EQ(graph().kind[nodeOf(nested)], kindConstant);
    // The undefined result is still an ordinary constant node, whose value is the marker
    // kIntUndefined.
    EXPECT_EQ(coefficients(nodeOf(nested)), (std::vector<int64_t>{kIntUndefined}));
}

// ---- Constants ----

TEST_F(RewritingContextTest, IntegerConstantsAreSharedAndUnitDoublesBecomeIntegers) {
    const uint32_t x = intVar(0, 5), y = intVar(0, 5), z = intVar(0, 5), w = intVar(0, 5);
    const uint32_t e1 = expr(QZ_OP_EQ, {x, dc(1.0)}, kTypeBool);
    const uint32_t e2 = expr(QZ_OP_EQ, {y, ic(1)}, kTypeBool);
    // Negative zero compares equal to zero, so as a scalar constant it is expected to end up on
    // the same integer node as ic(0) in the next constraint.
    const uint32_t e3 = expr(QZ_OP_NEQ, {z, dc(-0.0)}, kTypeBool);
    const uint32_t e4 = expr(QZ_OP_NEQ, {w, ic(0)}, kTypeBool);
    const uint32_t e5 = expr(QZ_OP_LT, {w, dc(2.5)}, kTypeBool);
    for (uint32_t e : {e1, e2, e3, e4, e5}) model().addConstraint(e);
    model().addObjective(x, 0);
    close();
    // Operand 1 is the right-hand side of a comparison. Equal node indices show that the literal
    // 1.0 and the integer 1 share one node, even though the two comparisons have different kinds.
    EXPECT_EQ(operands(nodeOf(e1))[1], operands(nodeOf(e2))[1]);
    EXPECT_EQ(graph().kind[operands(nodeOf(e1))[1]], kindConstant);
    EXPECT_EQ(operands(nodeOf(e3))[1], operands(nodeOf(e4))[1]);
    EXPECT_EQ(coefficients(operands(nodeOf(e3))[1]), (std::vector<int64_t>{0}));
    const uint32_t half = operands(nodeOf(e5))[1];
    EXPECT_EQ(graph().kind[half], kindDoubleConstant);
    EXPECT_EQ(graph().kind[nodeOf(e5)], kindDoubleLt);
    // The comparison keeps the double kind of its model operand; only the
    // constant node became an integer.
    EXPECT_EQ(graph().kind[nodeOf(e1)], kindDoubleEq);
    EXPECT_EQ(graph().kind[nodeOf(e2)], kindEq);
}

TEST_F(RewritingContextTest, DoubleConstantsOtherThanUnitsAreNotShared) {
    model().addObjective(intVar(0, 1), 0);
    // This closes the model alone, not through the fixture's close(), because the test needs a
    // context over its own empty graph to ask for constants one at a time.
    model().close();
    DagFixedFields graph;
    Preprocessor preprocessor(solver, graph);
    // The build state is indexed by expression, so it gets one zeroed entry for each before the
    // context is created on top of the preprocessor.
    preprocessor.buildState.assign(model().expressionCount(), 0);
    RewritingContext context(preprocessor);
    const uint32_t a = context.constantNode(kTypeDouble, doubleToWord(2.5));
    const uint32_t b = context.constantNode(kTypeDouble, doubleToWord(2.5));
    EXPECT_NE(a, b);
    EXPECT_EQ(graph.kind[a], kindDoubleConstant);
    // Integer and boolean constants share a node when their values match; the type passed in does
    // not separate them.
    EXPECT_EQ(context.constantNode(kTypeInt, 7), context.constantNode(kTypeBool, 7));
    EXPECT_EQ(context.constantNode(kTypeDouble, doubleToWord(-1.0)), context.constantNode(kTypeInt, -1));
    // Not-a-number compares unequal to everything, itself included, so it can match none of the
    // unit values and has to remain a double constant.
    const uint32_t nan = context.constantNode(kTypeDouble, doubleToWord(std::nan("")));
    EXPECT_EQ(graph.kind[nan], kindDoubleConstant);
}

TEST_F(RewritingContextTest, ConstraintsFixedToOneAreDroppedAndFixedToZeroKept) {
    const uint32_t x = intVar(0, 5);
    model().addConstraint(ic(1));
    model().addConstraint(ic(0));
    const uint32_t c = expr(QZ_OP_GEQ, {x, ic(2)}, kTypeBool);
    model().addConstraint(c);
    model().addObjective(x, 0);
    close();
    ASSERT_EQ(graph().constraints.size(), 2u);
    // Looking constants up again after close() relies on ic() giving the same expression index for
    // an equal value, so ic(0) here must denote the constraint added above.
    EXPECT_EQ(graph().constraints[0], nodeOf(ic(0)));
    // The constraint that is 1 restricts nothing and disappears, leaving two of the three. The one
    // that is 0 can never hold, and keeping its node preserves that fact in the graph; the others
    // keep their relative order.
    EXPECT_EQ(graph().kind[graph().constraints[0]], kindConstant);
    EXPECT_EQ(graph().constraints[1], nodeOf(c));
    EXPECT_EQ(model().transformedModel()->nodeOfExpression[ic(1)], -1);
    // The constraint constant is bounded [1, 1] like any constraint.
    EXPECT_EQ(graph().lowerBound[graph().constraints[0]], 1);
}

// ---- Decisions ----

TEST_F(RewritingContextTest, ZeroOneIntegerDecisionBecomesABoolean) {
    // The range alone decides the kind: [0, 1] makes an integer decision boolean, while [0, 2]
    // just below already keeps it an integer.
    const uint32_t binary = intVar(0, 1);
    const uint32_t wide = intVar(0, 2);
    const uint32_t f = floatVar(-1.5, 2);
    // Deliberately left out of the objective. Its range holds the single value 3, which is
    // therefore the value expected in the list of eliminated decisions.
    const uint32_t unused = intVar(3, 3);
    model().addObjective(expr(QZ_OP_SUM, {binary, wide, f}, kTypeDouble), 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(binary)], kindBoolean);
    EXPECT_EQ(graph().kind[nodeOf(wide)], kindInteger);
    EXPECT_EQ(graph().kind[nodeOf(f)], kindFloat);
    // Bounds of decisions come from their constants.
    EXPECT_EQ(graph().lowerBound[nodeOf(wide)], 0);
    EXPECT_EQ(graph().upperBound[nodeOf(wide)], 2);
    EXPECT_EQ(graph().doubleLowerBound(nodeOf(f)), -1.5);
    EXPECT_EQ(graph().doubleUpperBound(nodeOf(f)), 2.0);
    // A decision no constraint or objective reaches gets no node and is
    // listed with its value.
    const TransformedModel& t = *model().transformedModel();
    EXPECT_EQ(t.nodeOfExpression[unused], -1);
    ASSERT_EQ(t.eliminatedDecisions.size(), 1u);
    EXPECT_EQ(t.eliminatedDecisions[0].decision, unused);
    EXPECT_EQ(t.eliminatedDecisions[0].value, 3);
    // One decision of each kind remains: binary counts as a boolean and not as an integer, and the
    // eliminated one is counted nowhere.
    EXPECT_EQ(graph().booleanDecisions.size(graph().lastPriority), 1);
    EXPECT_EQ(graph().integerDecisions.size(graph().lastPriority), 1);
    EXPECT_EQ(graph().floatDecisions.size(graph().lastPriority), 1);
}

// ---- Arrays ----

TEST_F(RewritingContextTest, ArraysOfFixedElementsBecomeConstantArrays) {
    const uint32_t x = intVar(0, 5);
    const uint32_t ints = expr(QZ_OP_ARRAY, {ic(1), ic(2), ic(3)}, kTypeArray, kTypeInt);
    // The element type of the array governs how its words are stored, so the integer 1 has to be
    // converted to 1.0 to sit beside 2.5.
    const uint32_t doubles = expr(QZ_OP_ARRAY, {ic(1), dc(2.5), dc(-0.0)}, kTypeArray, kTypeDouble);
    const uint32_t bools = expr(QZ_OP_ARRAY, {ic(0), ic(1)}, kTypeArray, kTypeBool);
    // One variable element is enough to keep an array from being constant; the 2 then becomes a
    // constant node used as an operand.
    const uint32_t mixed = expr(QZ_OP_ARRAY, {x, ic(2)}, kTypeArray, kTypeInt);
    const uint32_t nested = expr(QZ_OP_ARRAY, {ints, mixed}, kTypeArray, kTypeInt);
    const uint32_t i = intVar(0, 2);
    const uint32_t a1 = expr(QZ_OP_AT, {ints, i}, kTypeInt);
    const uint32_t a2 = expr(QZ_OP_AT, {doubles, i}, kTypeDouble);
    const uint32_t a3 = expr(QZ_OP_AT, {bools, i}, kTypeBool);
    // Two indices reach through an array of arrays, the first choosing the row and the second the
    // element in it. This access is also what makes the mixed array reachable.
    const uint32_t a4 = expr(QZ_OP_AT, {nested, i, i}, kTypeInt);
    model().addObjective(expr(QZ_OP_SUM, {a1, a2, a3, a4}, kTypeDouble), 0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(ints)], kindIntConstArray);
    EXPECT_TRUE(operands(nodeOf(ints)).empty());
    EXPECT_EQ(coefficients(nodeOf(ints)), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(graph().kind[nodeOf(doubles)], kindDoubleConstArray);
    const std::vector<double> values = doubleCoefficients(nodeOf(doubles));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.5);
    // Comparison with 0.0 cannot tell the two zeros apart, hence the sign bit. Array elements
    // differ here from scalar constants, where negative zero turns into the integer 0.
    EXPECT_TRUE(values[2] == 0.0 && std::signbit(values[2]));  // -0.0 stays a double
    EXPECT_EQ(graph().kind[nodeOf(bools)], kindBooleanConstArray);
    EXPECT_EQ(graph().kind[nodeOf(mixed)], kindIntArray);
    EXPECT_EQ(operands(nodeOf(mixed)), nodesOf({x, ic(2)}));
    EXPECT_EQ(graph().kind[nodeOf(nested)], kindArrayOfArrays);
    EXPECT_EQ(graph().kind[nodeOf(a1)], kindAt);
    EXPECT_EQ(graph().kind[nodeOf(a2)], kindDoubleAt);
    EXPECT_EQ(graph().valueType[nodeOf(a3)], valueBoolean);
    EXPECT_EQ(graph().valueType[nodeOf(a1)], valueInteger);
    // The three constant arrays are ints, doubles and bools. The mixed array and the array of
    // arrays are counted in the other list, checked next.
    EXPECT_EQ(graph().constantArrays.size(graph().lastPriority), 3);
    EXPECT_EQ(graph().arrays.size(graph().lastPriority), 2);
    // The arrays read through an at are conditional; the index is not.
    EXPECT_TRUE(graph().conditionalNodes.test(nodeOf(mixed)));
    EXPECT_FALSE(graph().conditionalNodes.test(nodeOf(i)));
}

// ---- Lists ----

TEST_F(RewritingContextTest, ListAccessSharesNodesPerListAndPosition) {
    const uint32_t list = listVar(3);
    const uint32_t i = intVar(0, 2);
    // A list over a domain of 3 has positions 0 to 2, so position 3 can never be filled and the
    // access folds to -1. Searching for the value 5 further down folds to -1 for the same reason.
    const uint32_t past = expr(QZ_OP_AT, {list, ic(3)}, kTypeInt);
    const uint32_t first1 = expr(QZ_OP_AT, {list, ic(1)}, kTypeInt);
    const uint32_t first2 = expr(QZ_OP_AT, {list, ic(1)}, kTypeInt);
    const uint32_t var1 = expr(QZ_OP_AT, {list, i}, kTypeInt);
    const uint32_t var2 = expr(QZ_OP_AT, {list, i}, kTypeInt);
    const uint32_t count1 = expr(QZ_OP_COUNT, {list}, kTypeInt);
    const uint32_t count2 = expr(QZ_OP_COUNT, {list}, kTypeInt);
    const uint32_t outside = expr(QZ_OP_INDEXOF, {list, ic(5)}, kTypeInt);
    const uint32_t where1 = expr(QZ_OP_INDEXOF, {list, ic(2)}, kTypeInt);
    const uint32_t where2 = expr(QZ_OP_INDEXOF, {list, ic(2)}, kTypeInt);
    const uint32_t whereVar = expr(QZ_OP_INDEXOF, {list, i}, kTypeInt);
    model().addObjective(
        expr(QZ_OP_SUM, {past, first1, first2, var1, var2, count1, count2, outside, where1, where2, whereVar}, kTypeInt),
        0);
    close();
    EXPECT_EQ(graph().kind[nodeOf(list)], kindList);
    EXPECT_EQ(graph().collectionNodes, nodesOf({list}));
    auto* structure = dynamic_cast<NodeListStructure*>(graph().structureOf(nodeOf(list)));
    // dynamic_cast gives null when the structure has another type, and the assertion ends the test
    // before the pointer is used.
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->domainSize(), 3);
    EXPECT_EQ(structure->collectionIndex(), 0);
    EXPECT_EQ(structure->node(), nodeOf(list));

    EXPECT_EQ(graph().kind[nodeOf(past)], kindConstant);
    EXPECT_EQ(coefficients(nodeOf(past)), (std::vector<int64_t>{-1}));
    EXPECT_EQ(nodeOf(first1), nodeOf(first2));
    EXPECT_EQ(graph().kind[nodeOf(first1)], kindListAt);
    // The list structure remembers the node made for a fixed position, which is how the second
    // access at position 1 finds the first one's node.
    EXPECT_EQ(structure->atNode(1), static_cast<int32_t>(nodeOf(first1)));
    // Sharing covers fixed positions only: two accesses through the same variable index still get
    // a node each.
    EXPECT_NE(nodeOf(var1), nodeOf(var2));
    EXPECT_EQ(nodeOf(count1), nodeOf(count2));
    EXPECT_EQ(graph().kind[nodeOf(count1)], kindCount);
    EXPECT_EQ(coefficients(nodeOf(outside)), (std::vector<int64_t>{-1}));
    EXPECT_EQ(nodeOf(where1), nodeOf(where2));
    EXPECT_EQ(graph().kind[nodeOf(whereVar)], kindIndexOf);
    EXPECT_EQ(graph().listDecisions.size(graph().lastPriority), 1);
    EXPECT_EQ(graph().decisionClasses.positionOf(nodeOf(list)), 1u);
}

// ---- Native functions ----

double nativeAdd(BSolver*, ExternalBuffer*, void*) { return 0.0; }

TEST_F(RewritingContextTest, NativeFunctionAndItsCall) {
    // Only the address counts. The test checks that this pointer comes back unchanged from the
    // structure; the value is never read.
    int userData = 0;
    const uint32_t function = model().createNativeFunction(&nativeAdd, &userData);
    const uint32_t x = floatVar(0, 1);
    const uint32_t call = expr(QZ_OP_CALL, {function, x}, kTypeDouble);
    model().addObjective(call, 0);
    close();
    const uint32_t node = nodeOf(call);
    EXPECT_EQ(graph().kind[node], kindExternalEval);
    // The function is itself an operand of the call and comes first, followed by the arguments in
    // order.
    EXPECT_EQ(operands(node), nodesOf({function, x}));
    const uint32_t external = nodeOf(function);
    EXPECT_EQ(graph().kind[external], kindExternal);
    EXPECT_EQ(graph().valueType[external], valueNative);
    auto* structure = dynamic_cast<NodeExternalStructure*>(graph().structureOf(external));
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->function(), &nativeAdd);
    EXPECT_EQ(structure->userData(), &userData);
    EXPECT_EQ(structure->solver(), &solver);
    // A function node owns a structure, as a list does, but it is not a collection and must not be
    // listed among them.
    EXPECT_TRUE(graph().collectionNodes.empty());
}

// ---- Operators of one node ----

TEST_F(RewritingContextTest, OperatorsWithIntegerAndDoubleKinds) {
    const uint32_t x = intVar(-3, 3), y = intVar(-3, 3);
    const uint32_t f = floatVar(0.5, 2);
    const uint32_t b = boolVar();
    // Pairs an expression with the node kind it should produce, so that one model can cover all
    // the operators.
    struct Case {
        uint32_t expression;
        uint8_t kind;
    };
    // One double operand is enough to select the double kind, as x == f shows. Some operators are
    // double whatever their operands: dividing two integers or taking the square root of one.
    // Rounding f gives an integer result, yet its kind follows the double it reads.
    std::vector<Case> cases = {
        {expr(QZ_OP_EQ, {x, y}, kTypeBool), kindEq},
        {expr(QZ_OP_EQ, {x, f}, kTypeBool), kindDoubleEq},
        {expr(QZ_OP_GEQ, {f, y}, kTypeBool), kindDoubleGeq},
        {expr(QZ_OP_GT, {x, y}, kTypeBool), kindGt},
        {expr(QZ_OP_IIF, {b, x, y}, kTypeInt), kindIf},
        {expr(QZ_OP_IIF, {b, x, f}, kTypeDouble), kindDoubleIf},
        {expr(QZ_OP_ABS, {x}, kTypeInt), kindAbs},
        {expr(QZ_OP_ABS, {f}, kTypeDouble), kindDoubleAbs},
        {expr(QZ_OP_DIST, {x, y}, kTypeInt), kindDistance},
        {expr(QZ_OP_NOT, {b}, kTypeBool), kindNot},
        {expr(QZ_OP_DIV, {x, y}, kTypeDouble), kindDoubleDivide},
        {expr(QZ_OP_MOD, {x, y}, kTypeInt), kindModulo},
        {expr(QZ_OP_CEIL, {f}, kTypeInt), kindDoubleCeil},
        {expr(QZ_OP_ROUND, {f}, kTypeInt), kindDoubleRound},
        {expr(QZ_OP_SQRT, {x}, kTypeDouble), kindDoubleSqrt},
        {expr(QZ_OP_POW, {f, x}, kTypeDouble), kindDoublePow},
        {expr(QZ_OP_TAN, {f}, kTypeDouble), kindDoubleTan},
    };
    for (const Case& c : cases) model().addObjective(c.expression, 0);
    close();
    for (const Case& c : cases) EXPECT_EQ(graph().kind[nodeOf(c.expression)], c.kind) << "expression " << c.expression;
    // Index 4 is the conditional over two integers, so inserting a row above it in the table would
    // silently move this check to another expression.
    EXPECT_EQ(graph().valueType[nodeOf(cases[4].expression)], valueInteger);
}

// ---- Deep models ----

TEST_F(RewritingContextTest, MillionNestedNotsCloseWithoutRecursion) {
    uint32_t e = boolVar();
    // A translation that called itself once per level would need a million nested calls, far more
    // than a usual stack holds.
    const uint32_t depth = 1000000;
    for (uint32_t i = 0; i < depth; ++i) e = expr(QZ_OP_NOT, {e}, kTypeBool);
    model().addObjective(e, 0);
    close();
    // One node for each not and one for the boolean at the bottom. The exact count also shows that
    // pairs of negations are not cancelled.
    EXPECT_EQ(graph().nodeCount, depth + 1);
    // Rank grows by one per level starting from 0 at the decision, so the outermost not sits at
    // the full depth.
    EXPECT_EQ(graph().rank[nodeOf(e)], depth);
    EXPECT_EQ(graph().kind[nodeOf(e)], kindNot);
}

}  // namespace
}  // namespace tarvek
