/*
 * Tests the structural checks behind closing a model: the search for cycles among operands, the
 * rule that an argument belongs to exactly one function, and the flags that mark expressions
 * depending on such arguments. The tests build small graphs by hand, then call a check directly or
 * go through close, and compare the whole error text. Expression numbers in those texts follow
 * creation order, so moving a creation changes the expected message. Chains of up to a million
 * levels hold the checks to work that does not recurse once per level.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

class BModelChecksTest : public ::testing::Test {
protected:
    BSolver solver;
    // Refers into solver, so it must stay declared after it: members are initialised in
    // declaration order.
    BModel& model = solver.model();

    // Creates the expression first and appends its operands in the given order, repeats included.
    // A cycle can't be built in one call, because an operand needs a number before it can be used;
    // the cycle tests add the closing operand afterwards.
    uint32_t make(int op, std::initializer_list<uint32_t> operands = {}) {
        const uint32_t e = model.createExpression(op);
        for (uint32_t o : operands) model.addOperand(e, o);
        return e;
    }
    // Compares the flag of the whole model with the list, so an expression flagged by mistake
    // fails as surely as one left out. An empty list means that no expression may be flagged.
    void expectInFunction(std::initializer_list<uint32_t> flagged) {
        std::vector<bool> expected(model.expressionCount(), false);
        for (uint32_t e : flagged) expected[e] = true;
        for (uint32_t e = 0; e < model.expressionCount(); ++e) {
            EXPECT_EQ(model.record(e).isInFunction(), expected[e]) << model.expressionToString(e);
        }
    }
};

TEST_F(BModelChecksTest, AModelWithoutCyclesOrFunctionsPasses) {
    const uint32_t x = make(QZ_OP_BOOL);
    const uint32_t y = make(QZ_OP_BOOL);
    const uint32_t s = make(QZ_OP_SUM, {x, y, x});
    model.addObjective(s, QZ_OBJECTIVE_MAXIMIZE);
    model.addConstraint(make(QZ_OP_OR, {x, y}));
    model.checkCycles();
    model.checkFunctions();
    expectInFunction({});
    model.close();
    EXPECT_TRUE(model.isClosed());
}

TEST_F(BModelChecksTest, SelfCycle) {
    const uint32_t s = make(QZ_OP_SUM);
    // The expression must exist before it can be its own operand, hence the separate addOperand.
    model.addOperand(s, s);
    expectKernelError(QZ_ERROR_MODEL,
                      "A cycle of length 1 was detected in the model : \n  - expression #0 (type = sum)",
                      [&] { model.checkCycles(); });
}

// The sum #3 leads into the cycle, but nothing leads back to it, so it is left out and the length
// is 2. The message lists #5 and #6, and shows a name only for the expression that has one. Here
// the error comes through close, which must leave the model open.
TEST_F(BModelChecksTest, CycleListsOnlyItsOwnExpressions) {
    for (int i = 0; i < 3; ++i) make(QZ_OP_BOOL);
    const uint32_t user = make(QZ_OP_SUM);   // 3
    make(QZ_OP_BOOL);                        // 4
    const uint32_t five = make(QZ_OP_SUM);   // 5
    const uint32_t six = make(QZ_OP_PROD);   // 6
    model.addOperand(user, five);
    model.addOperand(five, 4);
    model.addOperand(five, six);
    model.addOperand(six, five);
    model.setName(six, "p");
    model.addObjective(user, QZ_OBJECTIVE_MINIMIZE);
    expectKernelError(QZ_ERROR_MODEL,
                      "A cycle of length 2 was detected in the model : "
                      "\n  - expression #5 (type = sum)"
                      "\n  - expression #6 (type = prod, name = p)",
                      [&] { model.close(); });
    EXPECT_FALSE(model.isClosed());
}

TEST_F(BModelChecksTest, AMillionNestedExpressionsClose) {
    uint32_t e = make(QZ_OP_BOOL);
    for (int i = 0; i < 1000000; ++i) e = make(QZ_OP_NOT, {e});
    model.addObjective(e, QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    EXPECT_TRUE(model.isClosed());
}

// Arrays nested 20,000 deep close like other chains, and an at-expression
// with one index per level reaches the innermost element. (Their close was
// quadratic in time and memory: 2 GB at 30,000.)
TEST_F(BModelChecksTest, DeeplyNestedArraysCloseAndIndex) {
    // The innermost array {7, x} is level 1 and the loop wraps it 19,999 times, giving depth
    // 20,000. The at-expression gets 19,999 zeros, one for each wrapper with its single element,
    // and then a 1 that picks x rather than the 7.
    const int depth = 20000;
    const uint32_t x = make(QZ_OP_BOOL);
    uint32_t array = make(QZ_OP_ARRAY, {model.intConstant(7), x});
    for (int i = 1; i < depth; ++i) array = make(QZ_OP_ARRAY, {array});
    const uint32_t at = make(QZ_OP_AT, {array});
    for (int i = 1; i < depth; ++i) model.addOperand(at, model.intConstant(0));
    model.addOperand(at, model.intConstant(1));
    model.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    model.addObjective(at, QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    ASSERT_TRUE(model.isClosed());
    EXPECT_EQ(model.arrayDepth(array), static_cast<uint32_t>(depth));
    // The at-expression reads x from the solution, so x needs its value before computeValue runs.
    // The result 1 can't be mistaken for the neighbouring 7.
    solver.solution().setIntValue(x, 1);
    solver.solution().computeValue(at);
    EXPECT_EQ(solver.solution().word(at), 1u);
    // One index fewer than the depth is refused with the depth in the message.
    model.open();
    const uint32_t shortAt = make(QZ_OP_AT, {array, model.intConstant(0)});
    model.addObjective(shortAt, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_THROW(model.close(), KernelError);
    EXPECT_FALSE(model.isClosed());
}

// The first expression starts without an operand, 999,999 others are stacked on it, and the last
// one is then fed back to it: 1 + 999,999 = 1,000,000. Only the head of the message is compared,
// since the full text goes on to list the members.
TEST_F(BModelChecksTest, AMillionLongCycleIsFound) {
    const uint32_t first = make(QZ_OP_NOT);
    uint32_t e = first;
    for (int i = 0; i < 999999; ++i) e = make(QZ_OP_NOT, {e});
    model.addOperand(first, e);
    try {
        model.checkCycles();
        FAIL() << "no cycle found";
    } catch (const KernelError& error) {
        const std::string head = "A cycle of length 1000000 was detected in the model : \n  - expression #0 (type = not)";
        EXPECT_EQ(error.message().substr(0, head.size()), head);
    }
}

// A function lists its arguments first and its body last. The dependence on the argument has to
// travel up a million levels to reach the body and the function. The sum that applies the function
// stays unflagged, because the function binds the argument itself.
TEST_F(BModelChecksTest, AMillionDeepFunctionBodyCloses) {
    const uint32_t arg = make(QZ_OP_ARGUMENT);
    uint32_t body = arg;
    for (int i = 0; i < 1000000; ++i) body = make(QZ_OP_ABS, {body});
    const uint32_t fn = make(QZ_OP_FUNCTION, {arg, body});
    const uint32_t range = make(QZ_OP_RANGE, {model.intConstant(0), model.intConstant(4)});
    const uint32_t sum = make(QZ_OP_SUM, {range, fn});
    model.addObjective(sum, QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    EXPECT_TRUE(model.record(body).isInFunction());
    EXPECT_TRUE(model.record(fn).isInFunction());
    EXPECT_FALSE(model.record(sum).isInFunction());
    EXPECT_FALSE(model.record(range).isInFunction());
}

TEST_F(BModelChecksTest, RepeatedArgument) {
    const uint32_t a = make(QZ_OP_ARGUMENT);
    const uint32_t b = make(QZ_OP_ARGUMENT);
    const uint32_t body = make(QZ_OP_SUM, {a, b});
    // Argument positions b, a, a, b: the first position with a later repeat is b's.
    const uint32_t fn = make(QZ_OP_FUNCTION, {b, a, a, b, body});
    model.setName(fn, "f");
    expectKernelError(QZ_ERROR_MODEL,
                      "Argument expression #1 (type = argument) cannot appear twice in the argument list of function "
                      "expression #3 (type = function, name = f)",
                      [&] { model.checkFunctions(); });
}

// With {a, a} the first operand is the argument and the last is the body, so both functions return
// their argument unchanged. What is refused is that they share it.
TEST_F(BModelChecksTest, ArgumentOfTwoFunctions) {
    const uint32_t a = make(QZ_OP_ARGUMENT);
    make(QZ_OP_FUNCTION, {a, a});
    make(QZ_OP_FUNCTION, {a, a});
    expectKernelError(QZ_ERROR_MODEL, "Argument expression #0 (type = argument) must belong to exactly one function.",
                      [&] { model.checkFunctions(); });
}

TEST_F(BModelChecksTest, ArgumentPositionsMarkAnyOperand) {
    // A constant in an argument position is marked too.
    const uint32_t c = model.intConstant(3);
    make(QZ_OP_FUNCTION, {c, c});
    make(QZ_OP_FUNCTION, {c, c});
    expectKernelError(QZ_ERROR_MODEL, "Argument expression #0 (type = const) must belong to exactly one function.",
                      [&] { model.checkFunctions(); });
}

// Expression b is created but listed by no function, so "exactly one" fails with zero owners, just
// as it does with two.
TEST_F(BModelChecksTest, ArgumentOfNoFunction) {
    const uint32_t a = make(QZ_OP_ARGUMENT);
    const uint32_t b = make(QZ_OP_ARGUMENT);
    make(QZ_OP_FUNCTION, {a, a});
    expectKernelError(QZ_ERROR_MODEL, "Argument expression #1 (type = argument) must belong to exactly one function.",
                      [&] { model.checkFunctions(); });
    (void)b;
}

// A function with no operands has neither argument nor body, and one with a single operand has
// only a body. Both pass, and neither is flagged, because no argument is involved.
TEST_F(BModelChecksTest, FunctionsWithoutArguments) {
    const uint32_t empty = make(QZ_OP_FUNCTION);
    const uint32_t constantBody = make(QZ_OP_FUNCTION, {model.intConstant(2)});
    model.checkFunctions();
    expectInFunction({});
    (void)empty;
    (void)constantBody;
}

TEST_F(BModelChecksTest, ConstraintInsideAFunction) {
    const uint32_t a = make(QZ_OP_ARGUMENT);
    const uint32_t cmp = make(QZ_OP_LEQ, {a, model.intConstant(5)});
    make(QZ_OP_FUNCTION, {a, cmp});
    model.addConstraint(cmp);
    model.addObjective(make(QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    expectKernelError(QZ_ERROR_MODEL, "Expression expression #2 (type = leq) belongs to a function and cannot be a constraint",
                      [&] { model.close(); });
    // The failed close has taken back the flags it had set on the argument, the comparison and the
    // function.
    expectInFunction({});
}

TEST_F(BModelChecksTest, ObjectiveInsideAFunction) {
    const uint32_t a = make(QZ_OP_ARGUMENT);
    const uint32_t body = make(QZ_OP_ABS, {a});
    make(QZ_OP_FUNCTION, {a, body});
    // The function itself is valid; it is using its body as an objective that makes close fail, as
    // the value depends on an argument.
    model.addObjective(body, QZ_OBJECTIVE_MAXIMIZE);
    expectKernelError(QZ_ERROR_MODEL, "Expression expression #1 (type = abs) belongs to a function and cannot be an objective",
                      [&] { model.close(); });
}

// The flag follows dependence on an argument, not mere use inside a function: the constant two is
// part of a body and stays unflagged. The call is unflagged too, since fn binds both of its
// arguments, and so it may be an objective. The fold is flagged, because innerFn binds inner but
// still depends on outer.
TEST_F(BModelChecksTest, InFunctionFlags) {
    const uint32_t a = make(QZ_OP_ARGUMENT);                        // 0
    const uint32_t b = make(QZ_OP_ARGUMENT);                        // 1
    const uint32_t two = model.intConstant(2);                      // 2
    const uint32_t body = make(QZ_OP_PROD, {a, b, two});            // 3
    const uint32_t fn = make(QZ_OP_FUNCTION, {a, b, body});         // 4
    const uint32_t call = make(QZ_OP_CALL, {fn, two, two});         // 5
    // A function whose body uses an argument of an outer function: it stays
    // dependent on that argument.
    const uint32_t outer = make(QZ_OP_ARGUMENT);                    // 6
    const uint32_t inner = make(QZ_OP_ARGUMENT);                    // 7
    const uint32_t innerBody = make(QZ_OP_SUM, {inner, outer});     // 8
    const uint32_t innerFn = make(QZ_OP_FUNCTION, {inner, innerBody});  // 9
    const uint32_t range = make(QZ_OP_RANGE, {two, two});           // 10
    const uint32_t fold = make(QZ_OP_SUM, {range, innerFn});        // 11
    const uint32_t outerFn = make(QZ_OP_FUNCTION, {outer, fold});   // 12
    const uint32_t lt = make(QZ_OP_LT, {call, two});                // 13
    model.addConstraint(lt);
    model.addObjective(call, QZ_OBJECTIVE_MINIMIZE);
    model.checkFunctions();
    expectInFunction({a, b, body, fn, outer, inner, innerBody, innerFn, fold, outerFn});
    (void)range;
}

}  // namespace
}  // namespace tarvek
