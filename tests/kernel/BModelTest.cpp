/*
 * Tests the expression store of a solver: how records and operands are laid out, how constants,
 * names, constraints and objectives are kept, how expressions are printed, and what close and open
 * change. Most tests build expressions through the model and read the records back, some down to
 * the operand slots. Where a test needs a type that no pass has inferred, it writes the type into
 * the record before calling close, and must do so again after open, which clears it. Error texts
 * and formulas contain expression numbers, so the order of creation matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"

namespace tarvek {
namespace {

class BModelTest : public ::testing::Test {
protected:
    BSolver solver;
    // Bound to the model inside solver, which therefore has to be declared first.
    BModel& model = solver.model();

    // Despite the default, builds an expression with whichever operator is passed. The operands
    // are appended one by one, so three or more take the same growth path as separate addOperand
    // calls.
    uint32_t sumOf(std::initializer_list<uint32_t> operands, int op = QZ_OP_SUM) {
        const uint32_t e = model.createExpression(op);
        for (uint32_t o : operands) model.addOperand(e, o);
        return e;
    }
    // Copies the operands out, so the result stays usable after a later addOperand moves them to
    // other storage.
    std::vector<uint32_t> operandsOf(uint32_t e) {
        const uint32_t* p = model.operands(e);
        return std::vector<uint32_t>(p, p + model.operandCount(e));
    }
};

// Pins the record's layout: an 8-byte payload in front, which holds either two 32-bit operands
// directly or a pointer to more, then the 4-byte count and four single bytes, 8 + 4 + 4 = 16. A
// new or reordered field fails here.
TEST_F(BModelTest, RecordPacksIntoSixteenBytes) {
    EXPECT_EQ(sizeof(ExpressionRecord), 16u);
    EXPECT_EQ(offsetof(ExpressionRecord, payload), 0u);
    EXPECT_EQ(offsetof(ExpressionRecord, operandCount), 8u);
    EXPECT_EQ(offsetof(ExpressionRecord, op), 12u);
    EXPECT_EQ(offsetof(ExpressionRecord, type), 13u);
    EXPECT_EQ(offsetof(ExpressionRecord, elementType), 14u);
    EXPECT_EQ(offsetof(ExpressionRecord, flags), 15u);
}

TEST_F(BModelTest, IntConstantsAreCached) {
    const uint32_t seven = model.intConstant(7);
    EXPECT_EQ(model.intConstant(7), seven);
    EXPECT_EQ(model.expressionCount(), 1u);
    EXPECT_EQ(model.record(seven).type, kTypeInt);
    EXPECT_EQ(model.constantIntValue(seven), 7);
    // The constants 0 and 1 are typed as boolean, which lets them serve as boolean terms; from 2
    // on the type is integer.
    EXPECT_EQ(model.record(model.intConstant(0)).type, kTypeBool);
    EXPECT_EQ(model.record(model.intConstant(1)).type, kTypeBool);
    EXPECT_EQ(model.record(model.intConstant(2)).type, kTypeInt);
    const uint32_t one = model.intConstant(1);
    const uint32_t oneDouble = model.doubleConstant(1.0);
    // The cache keeps integer and double constants apart, even for equal values.
    EXPECT_NE(one, oneDouble);
    EXPECT_EQ(model.record(oneDouble).type, kTypeDouble);
    EXPECT_EQ(model.record(oneDouble).elementType, kTypeDouble);
    // Five constants exist: the integers 7, 0, 1 and 2, and the double 1.0. The repeated requests
    // for 7 and 1 added nothing.
    EXPECT_EQ(model.operatorCount(QZ_OP_CONST), 5u);
}

// Both zeros share one expression, and the sign of whichever was requested first is kept. The
// second solver starts with an empty cache, so that the negative zero can come first there.
TEST_F(BModelTest, PositiveAndNegativeZeroAreOneConstant) {
    const uint32_t zero = model.doubleConstant(0.0);
    EXPECT_EQ(model.doubleConstant(-0.0), zero);
    EXPECT_FALSE(std::signbit(model.constantDoubleValue(zero)));

    BSolver other;
    const uint32_t negative = other.model().doubleConstant(-0.0);
    EXPECT_EQ(other.model().doubleConstant(0.0), negative);
    EXPECT_TRUE(std::signbit(other.model().constantDoubleValue(negative)));
}

// Three integer values are codes rather than numbers, and turn into NaN and the two infinities
// when read as doubles. Other integers convert by value.
TEST_F(BModelTest, ConstantDoubleValueConvertsIntegerCodes) {
    EXPECT_TRUE(std::isnan(model.constantDoubleValue(model.intConstant(kIntUndefined))));
    EXPECT_EQ(model.constantDoubleValue(model.intConstant(kIntMinusInfinity)), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(model.constantDoubleValue(model.intConstant(kIntPlusInfinity)), std::numeric_limits<double>::infinity());
    EXPECT_EQ(model.constantDoubleValue(model.intConstant(-12)), -12.0);
}

TEST_F(BModelTest, DecisionsAreListedInCreationOrder) {
    const uint32_t x = model.createExpression(QZ_OP_BOOL);
    model.createExpression(QZ_OP_SUM);
    const uint32_t y = model.createExpression(QZ_OP_INT);
    const uint32_t l = model.createExpression(QZ_OP_LIST);
    EXPECT_EQ(model.decisions(), (std::vector<uint32_t>{x, y, l}));
    EXPECT_EQ(model.record(x).type, kTypeUnknown);
    // An unknown operator is refused before anything is stored: the count below stays at the four
    // expressions created above.
    expectKernelError(QZ_ERROR_MODEL, "The operator 77 is not recognized", [&] { model.createExpression(77); });
    EXPECT_EQ(model.expressionCount(), 4u);
}

TEST_F(BModelTest, OperandsGrowInlineThenOnTheHeap) {
    std::vector<uint32_t> leaves;
    for (int i = 0; i < 10; ++i) leaves.push_back(model.createExpression(QZ_OP_BOOL));
    const uint32_t s = model.createExpression(QZ_OP_SUM);
    // The reference is taken once all expressions of this test exist, so no record is added while
    // it is in use.
    const ExpressionRecord& r = model.record(s);

    model.addOperand(s, leaves[0]);
    model.addOperand(s, leaves[1]);
    EXPECT_EQ(r.payload.inlineOperands[0], leaves[0]);
    EXPECT_EQ(r.payload.inlineOperands[1], leaves[1]);
    // Up to two operands live in the record itself, and operands() points straight into it.
    EXPECT_EQ(model.operands(s), r.payload.inlineOperands);

    // The third operand moves them into 4 slots: 3 operands and the marker.
    model.addOperand(s, leaves[2]);
    EXPECT_EQ(model.operands(s), r.payload.heapOperands);
    EXPECT_EQ(r.payload.heapOperands[3], BModel::kEndMarker);

    // The fourth finds the array full: 2 * 3 + 2 = 8 slots.
    model.addOperand(s, leaves[3]);
    const uint32_t* slots = r.payload.heapOperands;
    // Four operands fill slots 0 to 3, slots 4 to 6 are spare and zeroed, and the last slot holds
    // the marker. The marker is how a full array is recognised, so spare slots must not contain
    // its value.
    EXPECT_EQ(slots[4], 0u);
    EXPECT_EQ(slots[5], 0u);
    EXPECT_EQ(slots[6], 0u);
    EXPECT_EQ(slots[7], BModel::kEndMarker);

    // Operands five to seven use the spare slots. The eighth finds the marker and, by the same
    // rule, moves everything to 2 * 7 + 2 = 16 slots, which is enough for the rest.
    for (int i = 4; i < 10; ++i) model.addOperand(s, leaves[i]);
    EXPECT_EQ(operandsOf(s), leaves);
    EXPECT_EQ(model.operand(s, 9), leaves[9]);
    // The total counts operands in use, not allocated slots.
    EXPECT_EQ(model.operandTotal(), 10u);
}

TEST_F(BModelTest, SetOperandReplacesInPlace) {
    const uint32_t a = model.intConstant(2);
    const uint32_t b = model.intConstant(3);
    const uint32_t c = model.intConstant(4);
    const uint32_t pair = sumOf({a, b});
    const uint32_t triple = sumOf({a, b, c});
    // The pair is stored in the record and the triple on the heap, so both kinds of storage are
    // covered. Replacing an operand leaves the total at 2 + 3 = 5.
    model.setOperand(pair, 1, c);
    model.setOperand(triple, 2, a);
    EXPECT_EQ(operandsOf(pair), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(operandsOf(triple), (std::vector<uint32_t>{a, b, a}));
    EXPECT_EQ(model.operandTotal(), 5u);
}

TEST_F(BModelTest, SetOperandCountZeroesTheOperands) {
    const uint32_t a = model.intConstant(2);
    const uint32_t s = sumOf({a, a, a, a});
    // Setting the count discards the old operands instead of keeping the first ones. Five zeros
    // and the marker in slot 5 leave no spare slot, so the next addOperand has to grow the array.
    model.setOperandCount(s, 5);
    EXPECT_EQ(operandsOf(s), (std::vector<uint32_t>(5, 0)));
    EXPECT_EQ(model.record(s).payload.heapOperands[5], BModel::kEndMarker);
    EXPECT_EQ(model.operandTotal(), 5u);
    model.addOperand(s, a);  // full: grows
    EXPECT_EQ(model.operand(s, 5), a);
    // Shrinking zeroes as well, and the total follows the new count: 6 becomes 1, then 0.
    model.setOperandCount(s, 1);
    EXPECT_EQ(operandsOf(s), (std::vector<uint32_t>{0}));
    EXPECT_EQ(model.operandTotal(), 1u);
    model.setOperandCount(s, 0);
    EXPECT_EQ(model.operandTotal(), 0u);
}

TEST_F(BModelTest, ConstraintsAreListedOnce) {
    const uint32_t a = model.createExpression(QZ_OP_BOOL);
    const uint32_t b = model.createExpression(QZ_OP_BOOL);
    const uint32_t c = model.createExpression(QZ_OP_BOOL);
    model.addConstraint(a);
    // Adding a constraint again is silently ignored, so one removal is enough to clear its flag.
    model.addConstraint(a);
    model.addConstraint(b);
    model.addConstraint(c);
    EXPECT_EQ(model.constraints(), (std::vector<uint32_t>{a, b, c}));
    // The argument is a position in the list, not an expression number. Later entries move up and
    // keep their order.
    model.removeConstraint(0);
    EXPECT_EQ(model.constraints(), (std::vector<uint32_t>{b, c}));
    EXPECT_FALSE(model.record(a).isConstraint());
    EXPECT_TRUE(model.record(b).isConstraint());
}

TEST_F(BModelTest, ObjectivesMayRepeat) {
    const uint32_t a = model.createExpression(QZ_OP_BOOL);
    const uint32_t b = model.createExpression(QZ_OP_BOOL);
    model.addObjective(a, QZ_OBJECTIVE_MAXIMIZE);
    model.addObjective(b, QZ_OBJECTIVE_MINIMIZE);
    // Unlike constraints, an expression may be listed again, here even with the opposite
    // direction.
    model.addObjective(a, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(model.objectives(), (std::vector<uint32_t>{a, b, a}));
    model.removeObjective(0);
    EXPECT_EQ(model.objectives(), (std::vector<uint32_t>{b, a}));
    // Directions move along with their objectives: position 0 now belongs to b, which is
    // minimised.
    EXPECT_EQ(model.objectiveDirection(0), QZ_OBJECTIVE_MINIMIZE);
    // The flag stays set as long as one entry for the expression remains, and goes with the last
    // one.
    EXPECT_TRUE(model.record(a).isObjective());
    model.removeObjective(1);
    EXPECT_FALSE(model.record(a).isObjective());
    EXPECT_TRUE(model.record(b).isObjective());
}

TEST_F(BModelTest, NamesAreUniqueBothWays) {
    const uint32_t a = model.createExpression(QZ_OP_BOOL);
    const uint32_t b = model.createExpression(QZ_OP_BOOL);
    EXPECT_FALSE(model.isNamed(a));
    EXPECT_EQ(model.getName(a), "");
    model.setName(a, "x");
    model.setName(a, "x");  // its own name again
    EXPECT_EQ(model.getName(a), "x");
    model.setName(a, "y");  // a rename frees x
    EXPECT_EQ(model.findName("x"), -1);
    EXPECT_EQ(model.findName("y"), a);
    model.setName(b, "x");
    // Renaming gives up the old name before the new one is checked. The refused call therefore
    // leaves a with no name at all, and "y" becomes free; b's "x" is the only name left.
    expectKernelError(QZ_ERROR_MODEL, "An expression with name \"x\" already exists.", [&] { model.setName(a, "x"); });
    EXPECT_FALSE(model.isNamed(a));  // lost "y" on the way
    EXPECT_EQ(model.findName("y"), -1);
    EXPECT_EQ(model.getName(b), "x");
    EXPECT_EQ(model.nameCount(), 1u);
}

// While the type is unknown, the operator decides: a comparison counts as boolean, a sum does not,
// and a conditional is taken as boolean. Once a type is set it overrides that answer.
TEST_F(BModelTest, IsBooleanUsesTheTypeOnceKnown) {
    const uint32_t eq = model.createExpression(QZ_OP_EQ);
    const uint32_t sum = model.createExpression(QZ_OP_SUM);
    const uint32_t iif = model.createExpression(QZ_OP_IIF);
    EXPECT_TRUE(model.isBoolean(eq));
    EXPECT_FALSE(model.isBoolean(sum));
    EXPECT_TRUE(model.isBoolean(iif));
    model.record(iif).type = kTypeInt;
    EXPECT_FALSE(model.isBoolean(iif));
    EXPECT_TRUE(model.isBoolean(model.intConstant(1)));
    EXPECT_FALSE(model.isBoolean(model.intConstant(5)));
}

TEST_F(BModelTest, ArrayDepthFollowsFirstOperands) {
    const uint32_t one = model.intConstant(1);
    const uint32_t inner = sumOf({one, one}, QZ_OP_ARRAY);
    const uint32_t outer = sumOf({inner}, QZ_OP_ARRAY);
    const uint32_t empty = model.createExpression(QZ_OP_ARRAY);
    // Depth is read from the types, so it is 0 until the records are marked as arrays, whatever
    // their operator.
    EXPECT_EQ(model.arrayDepth(outer), 0u);  // untyped
    model.record(inner).type = kTypeArray;
    model.record(outer).type = kTypeArray;
    model.record(empty).type = kTypeArray;
    // The walk goes from outer to its first operand inner and stops at the constant, which is no
    // array: depth 2. An empty array has no first operand to follow and counts as one level.
    EXPECT_EQ(model.arrayDepth(outer), 2u);
    EXPECT_EQ(model.arrayDepth(inner), 1u);
    EXPECT_EQ(model.arrayDepth(empty), 1u);
    EXPECT_EQ(model.arrayDepth(one), 0u);
}

TEST_F(BModelTest, ModelText) {
    const uint32_t x = model.createExpression(QZ_OP_BOOL);
    model.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(model.toString(),
              "Model: \n"
              "  expressions = 1, operands = 0\n"
              "  decisions = 1 (bool = 1, int = 0, float = 0, list = 0),\n"
              "  constraints = 0, objectives = 1, constants  = 0\n");

    const uint32_t lo = model.intConstant(0);
    const uint32_t hi = model.intConstant(9);
    const uint32_t y = sumOf({lo, hi}, QZ_OP_INT);
    model.createExpression(QZ_OP_FLOAT);
    model.createExpression(QZ_OP_LIST);
    const uint32_t c = sumOf({x, y}, QZ_OP_LEQ);
    model.addConstraint(c);
    // This repeat comes from the cache, so the text below still reports two constants. The seven
    // expressions are x, the two bounds, y, the float, the list and the comparison; the four
    // operands are those of y and the comparison.
    model.intConstant(9);
    EXPECT_EQ(model.toString(),
              "Model: \n"
              "  expressions = 7, operands = 4\n"
              "  decisions = 4 (bool = 1, int = 1, float = 1, list = 1),\n"
              "  constraints = 1, objectives = 1, constants  = 2\n");
}

TEST_F(BModelTest, ExpressionDescription) {
    // Numbers start at 0, so these twelve take 0 to 11 and the sum becomes #12.
    for (int i = 0; i < 12; ++i) model.createExpression(QZ_OP_BOOL);
    const uint32_t total = model.createExpression(QZ_OP_SUM);
    EXPECT_EQ(model.expressionToString(total), "expression #12 (type = sum)");
    model.setName(total, "total");
    EXPECT_EQ(model.expressionToString(total), "expression #12 (type = sum, name = total)");
    EXPECT_EQ(model.expressionToString(model.createExpression(QZ_OP_INDEXOF)), "expression #13 (type = indexOf)");
}

TEST_F(BModelTest, ExpressionFormulas) {
    const uint32_t x = model.createExpression(QZ_OP_INT);  // 0
    const uint32_t y = model.createExpression(QZ_OP_INT);  // 1
    const uint32_t z = model.createExpression(QZ_OP_INT);  // 2
    const uint32_t b = model.createExpression(QZ_OP_BOOL);  // 3
    model.setName(x, "x");
    model.setName(y, "y");
    model.setName(z, "z");
    const uint32_t xy = sumOf({x, y});
    const uint32_t xTimesY = sumOf({x, y}, QZ_OP_PROD);
    struct Case {
        uint32_t expr;
        int budget;
        std::string formula;
    };
    const uint32_t half = model.doubleConstant(0.5);
    const uint32_t big = model.intConstant(1234567890123456789);
    // Initialisers in braces are evaluated from left to right, so an expression in the first field
    // exists before the third field reads expressionCount(). The newest expression is then count -
    // 1, and the abs inside the not is count - 2. Moving creations into or out of this table
    // shifts those numbers.
    const std::vector<Case> cases = {
        {xy, 100, "x + y"},
        {sumOf({xy, z}), 100, "(x + y) + z"},
        {sumOf({xTimesY, z}), 100, "x * y + z"},
        {sumOf({z, xy}, QZ_OP_LEQ), 100, "z <= (x + y)"},
        {b, 100, "bool#3"},
        {xy, 0, "sum#" + std::to_string(xy)},
        {xy, 2, "x + y"},
        {sumOf({x}, QZ_OP_ABS), 100, "abs(x)"},
        {sumOf({x, y, z}), 100, "sum(x, y, z)"},
        {sumOf({x, y}, QZ_OP_POW), 100, "pow(x, y)"},
        {sumOf({x, half}, QZ_OP_SUB), 100, "x - 0.5"},
        {sumOf({x, big}), 100, "x + 1.23456789012346e+18"},
        {model.createExpression(QZ_OP_AND), 100, "and()"},
        {model.createNativeFunction(nullptr, nullptr), 100, "nativeFunction()"},
        {sumOf({x, y, z}), 2, "sum#" + std::to_string(model.expressionCount() - 1)},
        // Budget 3 over three operands: each operand gets (3 - 1) / 3 = 0.
        {sumOf({xy, xy, xy}), 3, "sum(sum#4, sum#4, sum#4)"},
        {sumOf({sumOf({x}, QZ_OP_ABS)}, QZ_OP_NOT), 1, "not(abs#" + std::to_string(model.expressionCount() - 2) + ")"},
    };
    // The budget limits how much is written out. With too little for its operands, an expression
    // shrinks to its operator and number, so xy becomes sum#4 at budget 0. At budget 2 its
    // operands get (2 - 1) / 2 = 0 each, yet x and y still print because they have names.
    for (const Case& c : cases) EXPECT_EQ(model.expressionFormula(c.expr, false, c.budget), c.formula);
    // The second parameter asks for the form used inside another formula: a sum then gets
    // parentheses, a product does not.
    EXPECT_EQ(model.expressionFormula(xy, true, 100), "(x + y)");
    EXPECT_EQ(model.expressionFormula(xTimesY, true, 100), "x * y");
    EXPECT_EQ(model.expressionFormula(model.doubleConstant(1e-7), false, 100), "1e-07");
    // Constants print with up to 15 significant digits, integers included, and the code for an
    // undefined integer appears as the plain number it is stored as.
    EXPECT_EQ(model.expressionFormula(model.intConstant(kIntUndefined), false, 100), "-9.22337203685478e+18");
}

TEST_F(BModelTest, ExpressionFormulaOfADeepChainNeedsNoRecursion) {
    uint32_t e = model.createExpression(QZ_OP_BOOL);
    for (int i = 0; i < 100000; ++i) e = sumOf({e}, QZ_OP_NOT);
    // Each level passes on (budget - 1) / 1, so a budget of 2^30 easily outlasts the 100,000
    // levels and nothing is shortened.
    const std::string text = model.expressionFormula(e, false, 1 << 30);
    EXPECT_EQ(text.substr(0, 8), "not(not(");
    EXPECT_EQ(text.size(), 100000u * 5 + 6);  // "not(" ... ")" around "bool#0"
}

TEST_F(BModelTest, ExpressionInfo) {
    const uint32_t x = model.createExpression(QZ_OP_BOOL);
    model.addConstraint(x);
    EXPECT_EQ(model.expressionInfo(x), "  decision : true, constraint : true, objective : false\n");
    const uint32_t seven = model.intConstant(-7);
    model.addObjective(seven, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(model.expressionInfo(seven),
              "  decision : false, constraint : false, objective : true\n  value = -7\n");
    // The info text keeps only six significant digits of a double, fewer than a formula does.
    EXPECT_EQ(model.expressionInfo(model.doubleConstant(1234567.0)),
              "  decision : false, constraint : false, objective : false\n  value = 1.23457e+06\n");
    EXPECT_EQ(model.expressionInfo(model.doubleConstant(2.5)),
              "  decision : false, constraint : false, objective : false\n  value = 2.5\n");
}

TEST_F(BModelTest, CloseNeedsAnObjective) {
    model.createExpression(QZ_OP_BOOL);
    expectKernelError(QZ_ERROR_MODEL, "At least one objective is required in the model.", [&] { model.close(); });
    EXPECT_FALSE(model.isClosed());
}

// The constraint is added before the array objective, yet the objective's error comes first: close
// goes through the objectives before the constraints. Removing the offender uncovers the next
// error, and the model closes once both are gone.
TEST_F(BModelTest, CloseChecksObjectivesAndConstraintsInListOrder) {
    const uint32_t x = model.createExpression(QZ_OP_BOOL);
    const uint32_t s = sumOf({x, x});
    const uint32_t a = model.createExpression(QZ_OP_ARRAY);
    model.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    model.addConstraint(s);
    model.addObjective(a, QZ_OBJECTIVE_MAXIMIZE);
    expectKernelError(QZ_ERROR_MODEL,
                      "Cannot add expression #2 (type = array) to the objective list: only boolean, integer or double "
                      "expressions can be an objective.",
                      [&] { model.close(); });
    model.removeObjective(1);
    expectKernelError(QZ_ERROR_MODEL,
                      "Cannot constraint expression #1 (type = sum): only boolean expressions can be constrained (such "
                      "as 0, 1, bool, and, or, xor, not, eq, neq, geq, leq, gt, lt or if and at with boolean terms).",
                      [&] { model.close(); });
    model.removeConstraint(0);
    model.close();
    EXPECT_TRUE(model.isClosed());
    EXPECT_EQ(solver.getState(), QZ_STATE_STOPPED);
    // Open and close also switch the solver's state, from stopped back to modeling.
    model.open();
    EXPECT_FALSE(model.isClosed());
    EXPECT_EQ(solver.getState(), QZ_STATE_MODELING);
}

TEST_F(BModelTest, ObjectiveBoundsAtClose) {
    const uint32_t x = model.createExpression(QZ_OP_INT);
    const uint32_t c = model.intConstant(42);
    const uint32_t d = model.doubleConstant(2.5);
    model.addObjective(x, QZ_OBJECTIVE_MINIMIZE);
    model.addObjective(c, QZ_OBJECTIVE_MAXIMIZE);
    model.addObjective(d, QZ_OBJECTIVE_MINIMIZE);
    model.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    // Until the type pass exists, the test gives x the type it would infer.
    model.record(x).type = kTypeInt;
    model.close();
    // One slot exists per objective entry, so x has two. A minimised objective starts at minus
    // infinity and a maximised one at plus infinity, while a constant is its own bound.
    ASSERT_EQ(model.objectiveBoundCount(), 4u);
    EXPECT_EQ(static_cast<int64_t>(model.objectiveBoundSlot(0)), kIntMinusInfinity);
    EXPECT_EQ(static_cast<int64_t>(model.objectiveBoundSlot(1)), 42);
    // A slot is 64 raw bits, to be read as an integer or a double according to objectiveBoundType;
    // the wrong reading would give a meaningless number.
    EXPECT_EQ(std::bit_cast<double>(model.objectiveBoundSlot(2)), 2.5);
    EXPECT_EQ(static_cast<int64_t>(model.objectiveBoundSlot(3)), kIntPlusInfinity);
    EXPECT_EQ(model.objectiveBoundType(0), kTypeInt);
    EXPECT_EQ(model.objectiveBoundType(2), kTypeDouble);

    // A bound set between two closes survives while the type stays.
    model.open();
    EXPECT_EQ(model.record(x).type, kTypeUnknown);
    EXPECT_EQ(model.record(c).type, kTypeInt);  // constants keep their type
    model.objectiveBoundSlot(0) = 5;
    // Open has cleared the inferred type, so it is set again. Being the same as at the previous
    // close, it lets the 5 survive.
    model.record(x).type = kTypeInt;
    model.close();
    EXPECT_EQ(static_cast<int64_t>(model.objectiveBoundSlot(0)), 5);

    // It is reset when the type changes.
    model.open();
    model.record(x).type = kTypeDouble;
    model.close();
    // The old bits mean nothing as a double, so both slots of x start again from infinities of the
    // new type.
    EXPECT_EQ(std::bit_cast<double>(model.objectiveBoundSlot(0)), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(std::bit_cast<double>(model.objectiveBoundSlot(3)), std::numeric_limits<double>::infinity());
}

TEST_F(BModelTest, AFailedCloseLeavesTheModelAsItWas) {
    const uint32_t x = model.createExpression(QZ_OP_INT);
    model.addObjective(x, QZ_OBJECTIVE_MINIMIZE);
    model.record(x).type = kTypeInt;
    model.close();
    model.open();
    // A bound that differs from its starting value shows whether the failed close touches it.
    model.objectiveBoundSlot(0) = 17;

    // A user function sets in-function flags early in the close; an
    // objective that is an array then fails it later.
    const uint32_t arg = model.createExpression(QZ_OP_ARGUMENT);
    const uint32_t body = sumOf({arg, arg});
    const uint32_t fn = sumOf({arg, body}, QZ_OP_FUNCTION);
    const uint32_t arr = model.createExpression(QZ_OP_ARRAY);
    model.addObjective(arr, QZ_OBJECTIVE_MAXIMIZE);
    model.record(x).type = kTypeDouble;  // as a type pass would have set it
    EXPECT_THROW(model.close(), KernelError);

    EXPECT_FALSE(model.isClosed());
    EXPECT_EQ(solver.getState(), QZ_STATE_MODELING);
    // The failure undoes the types, including the one written by hand, and the in-function flags
    // already set for arg, body and fn.
    for (uint32_t e : {x, arg, body, fn, arr}) {
        EXPECT_EQ(model.record(e).type, kTypeUnknown);
        EXPECT_EQ(model.record(e).elementType, kTypeUnknown);
        EXPECT_FALSE(model.record(e).isInFunction());
    }
    // The array objective has left no slot behind, although it is still in the objective list.
    ASSERT_EQ(model.objectiveBoundCount(), 1u);
    EXPECT_EQ(model.objectiveBoundSlot(0), 17u);

    // The model can be mended and closed.
    model.removeObjective(1);
    // The type was cleared by the failed close. Setting integer again matches the last close that
    // succeeded, so the bound 17 is kept; the double type of the failed attempt has left no trace.
    model.record(x).type = kTypeInt;
    model.close();
    EXPECT_TRUE(model.isClosed());
    // The flags are worked out afresh by this close, now that it runs to the end.
    EXPECT_TRUE(model.record(fn).isInFunction());
    EXPECT_EQ(model.objectiveBoundSlot(0), 17u);
}

TEST_F(BModelTest, NativeFunctionsKeepTheirInfo) {
    int data = 0;
    // A lambda without captures converts to a plain function pointer. It ignores its parameters,
    // which is why the test can call it with null pointers below.
    auto f = [](BSolver*, ExternalBuffer*, void*) { return 1.5; };
    const uint32_t e = model.createNativeFunction(f, &data);
    EXPECT_EQ(model.record(e).type, kTypeFunction);
    EXPECT_EQ(model.record(e).op, QZ_OP_NATIVE_FUNCTION);
    EXPECT_EQ(model.nativeFunctionInfo(e).userData, &data);
    EXPECT_EQ(model.nativeFunctionInfo(e).function(nullptr, nullptr, nullptr), 1.5);
    model.addObjective(model.createExpression(QZ_OP_BOOL), QZ_OBJECTIVE_MINIMIZE);
    model.close();
    model.open();
    // The type of a native function is set at creation rather than inferred, so open keeps it, as
    // it does for constants.
    EXPECT_EQ(model.record(e).type, kTypeFunction);
}

}  // namespace
}  // namespace tarvek
