#include <string>

#include "../support/QzpModelSupport.h"

// The expression builders (sum, iif, at, ...): folding of plain numbers,
// what they build, and their count and kind messages, as global functions
// and as methods of the model.

namespace tarvek::qzp {
namespace {

using testing::QzpModelTest;

class ExpressionBuildersTest : public QzpModelTest {};

struct Case {
    const char* call;
    const char* result;
};

TEST_F(ExpressionBuildersTest, NumbersFold) {
    const Case cases[] = {
        {"sum()", "int 0"},
        {"prod()", "int 1"},
        {"and()", "int 1"},
        {"or()", "int 0"},
        {"xor()", "int 0"},
        {"sum(1, 2)", "int 3"},
        {"sum(1, 2.5)", "double 3.5"},
        {"prod(2, 3)", "int 6"},
        {"prod(2, 1.5)", "double 3"},
        {"max(3, 2)", "int 3"},
        {"max(1, 2.5)", "double 2.5"},
        {"min(1.5, 2.5)", "double 1.5"},
        {"min(4, nan)", "double nan"},
        {"sub(5, 7)", "int -2"},
        {"sub(1, 0.5)", "double 0.5"},
        {"div(7, 2)", "double 3.5"},
        {"mod(7, -2)", "int 1"},
        {"mod(-7, 2)", "int -1"},
        {"mod(5, 1)", "int 0"},
        {"abs(-3)", "int 3"},
        {"abs(-2.5)", "double 2.5"},
        {"abs(-0.0)", "double 0"},
        {"dist(3, 5)", "int 2"},
        {"dist(3, 5.5)", "double 2.5"},
        {"not(0)", "int 1"},
        {"not(1)", "int 0"},
        {"eq(1, 1.0000001)", "int 1"},
        {"lt(1, 1.0000001)", "int 0"},
        {"eq(1, 2)", "int 0"},
        {"neq(2, 2.5)", "int 1"},
        {"geq(2, 2.0000001)", "int 1"},
        {"leq(3, 2)", "int 0"},
        {"gt(2.5, 2)", "int 1"},
        {"iif(1, x, y)", "expr x"},
        {"iif(0, x, 2)", "int 2"},
        {"ceil(2.3)", "int 3"},
        {"ceil(2.0000001)", "int 2"},
        {"ceil(4)", "int 4"},
        {"floor(2.7)", "int 2"},
        {"floor(2.9999999)", "int 3"},
        {"round(2.5)", "int 3"},
        {"round(-2.5)", "int -2"},
        {"floor(nan)", "int -9223372036854775808"},
        {"sqrt(4)", "double 2"},
        {"sqrt(-1)", "double nan"},
        {"log(1)", "double 0"},
        {"exp(0)", "double 1"},
        {"pow(2, 10)", "double 1024"},
        {"cos(0)", "double 1"},
        {"sin(0)", "double 0"},
        {"tan(0)", "double 0"},
        {"and(1, 0, b)", "int 0"},
        {"or(0, 1, b)", "int 1"},
        {"xor(1, 1, 1)", "int 1"},
    };
    for (const Case& c : cases) {
        int32_t before = nbExpressions();
        EXPECT_EQ(eval(c.call), c.result) << c.call;
        EXPECT_EQ(nbExpressions(), before) << c.call;
    }
}

TEST_F(ExpressionBuildersTest, ExpressionsAreBuiltWithTheirConstantFirst) {
    const Case cases[] = {
        {"sum(x, 1, 2)", "expr sum(3, x)"},
        {"sum(x, 1.5, -1.5)", "expr sum(x)"},
        {"sum(x, 1, 2.5, y)", "expr sum(3.5, x, y)"},
        {"sum(x, y)", "expr sum(x, y)"},
        {"prod(x, 0)", "int 0"},
        {"prod(x, 0.0)", "double 0"},
        {"prod(x, 2, 3)", "expr prod(6, x)"},
        {"prod(x, 2, 0.5)", "expr prod(1.0, x)"},
        {"prod(x, 1)", "expr prod(x)"},
        {"max(x, 4, 2)", "expr max(4, x)"},
        {"min(x, 4, 2.5)", "expr min(2.5, x)"},
        {"max(x, y)", "expr max(x, y)"},
        {"and(b, 1)", "expr and(b)"},
        {"or(b, 0, eq(x, y))", "expr or(b, eq(x, y))"},
        {"xor(b, 1)", "expr xor(1, b)"},
        {"xor(b, 1, 1)", "expr xor(b)"},
        {"sub(x, 0)", "expr x"},
        {"sub(0, x)", "expr sub(0, x)"},
        {"div(x, 1)", "expr x"},
        {"div(x, 2)", "expr div(x, 2)"},
        {"mod(x, 1)", "expr mod(x, 1)"},
        {"abs(x)", "expr abs(x)"},
        {"dist(x, 2.5)", "expr dist(x, 2.5)"},
        {"not(b)", "expr not(b)"},
        {"eq(x, 3)", "expr eq(x, 3)"},
        {"iif(b, x, 2)", "expr iif(b, x, 2)"},
        {"ceil(f)", "expr ceil(f)"},
        {"pow(x, 2)", "expr pow(x, 2)"},
        {"bool()", "expr bool()"},
        {"int(0, 5)", "expr int(0, 5)"},
        {"float(0, 2.5)", "expr float(0, 2.5)"},
        {"array(1, x, 2.5)", "expr array(1, x, 2.5)"},
        {"at(array(x, y), b)", "expr at(array(x, y), b)"},
        {"scalar(array(1, 2), array(x, y))", "expr scalar(array(1, 2), array(x, y))"},
        {"piecewise(array(0, 10), array(0, 5), x)", "expr piecewise(array(0, 10), array(0, 5), x)"},
        {"list(4)", "expr list(4)"},
        {"sum(0..2, i => i)", "expr sum(range(0, 3), function(argument(), argument()))"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.call), c.result) << c.call;
}

TEST_F(ExpressionBuildersTest, AtFoldsOnAMapAndBuildsOverItsArray) {
    EXPECT_EQ(describe(run("local m = {10, 20, 30}; return at(m, 2);")), "int 30");
    EXPECT_EQ(describe(run("local m = {10, 20, 30}; return at(m, 7);")), "nil");
    EXPECT_EQ(describe(run("local m = {10, 20, 30}; return at(m, x);")), "expr at(array(), x)");
    EXPECT_EQ(describe(run("local m = {{1}}; return at(m, 0, 0);")), "expr at(array(), 0, 0)");
}

TEST_F(ExpressionBuildersTest, CountAndKindMessages) {
    const Case cases[] = {
        {"sub(1)", "Function 'sub' takes 2 argument(s) but 1 were provided."},
        {"bool(1)", "Function 'bool' takes 0 argument(s) but 1 were provided."},
        {"max()", "Function 'max' takes at least 1 argument(s) but 0 were provided."},
        {"at(x)", "Function 'at' takes at least 2 argument(s) but 1 were provided."},
        {"qz.current.model.sub(1)", "Function 'qz.sub' takes 2 argument(s) but 1 were provided."},
        {"qz.current.model.count()", "Function 'qz.count' takes 1 argument(s) but 0 were provided."},
        {"sum(x, \"a\")",
         "Operator 'sum' cannot handle argument of type 'string' : boolean, integer, double, function or range "
         "expression expected for argument #1."},
        {"not(2)", "Operator 'not' cannot handle argument of type 'int' : boolean expression expected for argument #0."},
        {"iif(nil, x, y)",
         "Operator 'iif' cannot handle argument of type 'nil' : boolean expression expected for argument #0."},
        {"sqrt({})", "Operator 'sqrt' cannot handle argument of type 'map' : boolean, integer or double expression "
                     "expected for argument #0."},
        {"indexOf(\"abc\", \"b\")", "Operator 'indexOf' cannot handle argument of type 'string' : collection "
                                    "expression expected for argument #0."},
        {"nativeFunction(3)",
         "Operator 'nativeFunction' cannot handle argument of type 'int' : a function is expected for argument #0."},
        {"nativeFunction()", "Function 'nativeFunction' takes 1 argument(s) but 0 were provided."},
        {"call()", "Function 'call' takes at least 1 argument(s) but 0 were provided."},
        // Folded as the language's own 7 % 0.
        {"mod(5, 0)", "Division by zero"},
        {"mod(-5, 0)", "Division by zero"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(std::string("return ") + c.call + ";"), c.result) << c.call;
    }
    // Operands are checked by the model when they are added.
    std::string refused = failure("return xor(x, 1);");
    EXPECT_NE(refused.find("(type = xor)"), std::string::npos) << refused;
}

TEST_F(ExpressionBuildersTest, ARefusedBuilderLeavesAModelThatClosesAndSolves) {
    // Each call is refused, by the builder's own checks or by the model when
    // an operand is added; the program catches the error and goes on.
    const char* const refused[] = {
        "int(5, 1)",   "float(2, 1)",  "int(\"a\", 3)", "at(x)",   "float(0, x)",
        "xor(x, 1)",   "int(0, 1.5)",  "list(0)",         "qz.current.model.int(5, 1)",
    };
    for (const char* call : refused) {
        const int32_t before = nbExpressions();
        EXPECT_NE(failure(std::string("local e <- ") + call + ";"), "<no error>") << call;
        EXPECT_EQ(text(run(std::string("try { local v <- ") + call + "; return 0; } catch (err) { return 1; }")),
                  "1")
            << call;
        // Nothing but constants was left behind.
        for (int32_t e = before; e < nbExpressions(); ++e) {
            EXPECT_EQ(model().record(static_cast<uint32_t>(e)).op, QZ_OP_CONST) << call << ": expression #" << e;
        }
    }
    run("constraint x + y >= 3; minimize x + 2 * y;");
    qz_close(solver());
    ASSERT_TRUE(qz_is_closed(solver()));
    qz_set_nb_threads(solver(), 1);
    qz_phase_set_iteration_limit(solver(), qz_add_phase(solver()), 20000);
    qz_solve(solver());
    EXPECT_NE(qz_get_solution_status(solver()), QZ_STATUS_INFEASIBLE);
    EXPECT_EQ(qz_expr_get_int_value(solver(), static_cast<int>(model().findName("x"))), 3);
    EXPECT_EQ(qz_expr_get_int_value(solver(), static_cast<int>(model().findName("y"))), 0);
}

TEST_F(ExpressionBuildersTest, TheModelMethodsBuildInTheirModel) {
    EXPECT_EQ(eval("qz.current.model.sum(x, y, 1)"), "expr sum(1, x, y)");
    EXPECT_EQ(eval("qz.current.model.count(list(3))"), "expr count(list(3))");
    EXPECT_EQ(text(run("return qz.current.model.sum;")), "(native-function qz.sum)");
    EXPECT_EQ(text(run("return sum;")), "(native-function sum)");
    EXPECT_EQ(text(run("return nativeFunction;")), "(native-function nativeFunction)");
    EXPECT_EQ(failure("return qz.current.model.nativeFunction;"),
              "Cannot find a member with name 'nativeFunction' for values of type 'model'.");
}

}  // namespace
}  // namespace tarvek::qzp
