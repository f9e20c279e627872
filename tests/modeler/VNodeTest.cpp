#include <string>
#include <vector>

#include "../support/QzpModelSupport.h"

// The language's operators on expressions: what each builds, the
// simplifications, in-place growth and the operands that are refused.

namespace tarvek::qzp {
namespace {

using testing::QzpModelTest;

class VNodeTest : public QzpModelTest {};

TEST_F(VNodeTest, OperatorsBuildExpressions) {
    struct Case {
        const char* expression;
        const char* built;
    };
    const Case cases[] = {
        {"x - 3", "expr sum(x, -3)"},
        {"x - 2.5", "expr sum(x, -2.5)"},
        {"3 - x", "expr sub(3, x)"},
        {"x - y", "expr sub(x, y)"},
        {"-x", "expr prod(-1, x)"},
        {"+x", "expr x"},
        {"x / 2", "expr div(x, 2)"},
        {"2 / x", "expr div(2, x)"},
        {"x % 1", "expr mod(x, 1)"},
        {"7 % x", "expr mod(7, x)"},
        {"!b", "expr not(b)"},
        {"x < y", "expr lt(x, y)"},
        {"x <= 3", "expr leq(x, 3)"},
        {"2.5 > x", "expr gt(2.5, x)"},
        {"x >= y", "expr geq(x, y)"},
        {"x == 3", "expr eq(x, 3)"},
        {"x != f", "expr neq(x, f)"},
        {"b ? x : 3", "expr iif(b, x, 3)"},
        {"x..5", "expr range(x, sum(5, 1))"},
        {"2..x", "expr range(2, sum(x, 1))"},
        // Fresh operands grow one n-ary expression.
        {"x + y + 3", "expr sum(x, y, 3)"},
        {"1 + x + y", "expr sum(1, x, y)"},
        {"2 * x * y", "expr prod(2, x, y)"},
        {"b && (x < 3) && (y < 3)", "expr and(b, lt(x, 3), lt(y, 3))"},
        {"b || (x < 3) || (y < 3)", "expr or(b, lt(x, 3), lt(y, 3))"},
        // The right operand grows when only it is fresh; the order of the
        // operands then differs from the source's.
        {"x + (y + 3)", "expr sum(y, 3, x)"},
        // Different operators nest.
        {"(x + y) * 2", "expr prod(sum(x, y), 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.built) << c.expression;
}

TEST_F(VNodeTest, NeutralAndAbsorbingOperandsBuildNothing) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"x + 0", "expr x"},      {"0 + x", "expr x"},          {"x + 0.0", "expr x"},       {"x / 1", "expr x"},
        {"x / 1.0", "expr x"},    {"b && 1", "expr b"},         {"1 && b", "expr b"},        {"b || 0", "expr b"},
        {"0 || b", "expr b"},     {"x * 0", "int 0"},           {"0 * x", "int 0"},          {"x * 0.0", "double 0"},
        {"0.0 * f", "double 0"},  {"b && 0", "int 0"},          {"0 && b", "int 0"},         {"b || 1", "int 1"},
        {"1 || b", "int 1"},
    };
    for (const Case& c : cases) {
        int32_t before = nbExpressions();
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
        EXPECT_EQ(nbExpressions(), before) << c.expression;
    }
}

TEST_F(VNodeTest, AHeldOrSharedExpressionIsNotGrown) {
    // A variable is a second owner: the sum is new.
    EXPECT_EQ(describe(run("local s <- x + y; local t <- s + 1; return t;")), "expr sum(sum(x, y), 1)");
    // A range-form aggregate is never grown.
    EXPECT_EQ(eval("sum(0..2, i => i) + x"), "expr sum(sum(range(0, 3), function(argument(), argument())), x)");
    // Indexing a fresh AT appends the index; an AT reached by index is new.
    EXPECT_EQ(describe(run("local a <- array(x, y); return a[x][y];")), "expr at(array(x, y), x, y)");
    // (An AT over an AT is then refused by the model: only arrays are indexed.)
    std::string refused = failure("local a <- array(array(x, y), array(y, x)); local i = (a[x]).index;\n"
                                  "  return qz.current.model.getExpression(i)[y];");
    EXPECT_NE(refused.find("(type = at) must be array or collection"), std::string::npos) << refused;
    // The same for sums: an operand read back from its expression is shared.
    EXPECT_EQ(describe(run("local s <- x + y; return s.getOperand(0) + 1;")), "expr sum(x, 1)");
    EXPECT_EQ(describe(run("local s <- x + y; return (s + 2).getOperand(0) + 1;")), "expr sum(sum(x, y), 1)");
}

TEST_F(VNodeTest, RefusedOperandsAreOperatorErrors) {
    struct Case {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        {"x % 2.5", "Cannot apply '%' operator to types 'qzexpression' and 'double'."},
        {"b && 2", "Cannot apply '&&' operator to types 'qzexpression' and 'int'."},
        {"2.0 || b", "Cannot apply '||' operator to types 'double' and 'qzexpression'."},
        {"x + nil", "Cannot apply '+' operator to types 'qzexpression' and 'nil'."},
        {"x * \"a\"", "Cannot apply '*' operator to types 'qzexpression' and 'string'."},
        {"x..2.5", "Cannot apply '..' operator to types 'qzexpression' and 'double'."},
        {"x < nil", "Cannot apply '<' operator to types 'qzexpression' and 'nil'."},
        {"2 ? x : \"a\"", "Cannot apply '?:' operator to types 'int', 'qzexpression' and 'string'."},
        {"b ? x : \"a\"", "Cannot apply '?:' operator to types 'qzexpression', 'qzexpression' and 'string'."},
        {"x[2.5]", "Cannot apply '[]' operator to types 'qzexpression' and 'double'."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(std::string("return ") + c.expression + ";"), c.message) << c.expression;
    }
    EXPECT_EQ(failure("local v = x;"), "Cannot assign value of type 'qzexpression' to the given variable.");
    EXPECT_EQ(failure("for [i in x] {}"), "Value of type 'qzexpression' is not iterable");
}

TEST_F(VNodeTest, StatementsAddObjectivesAndConstraints) {
    run("minimize 3; maximize x + y; constraint x <= y; constraint b;");
    ASSERT_EQ(model().objectiveCount(), 2u);
    EXPECT_EQ(describe(model().objective(0)), "3");
    EXPECT_EQ(model().objectiveDirection(0), QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(describe(model().objective(1)), "sum(x, y)");
    EXPECT_EQ(model().objectiveDirection(1), QZ_OBJECTIVE_MAXIMIZE);
    ASSERT_EQ(model().constraintCount(), 2u);
    EXPECT_EQ(describe(model().constraint(0)), "leq(x, y)");
    EXPECT_EQ(describe(model().constraint(1)), "b");
    // Numbers are linked as constants; a refused statement is the flat
    // interface's message.
    EXPECT_EQ(describe(run("local c <- 2.5; return c;")), "expr 2.5");
    std::string refused = failure("constraint x + 1;");
    EXPECT_EQ(refused.rfind("Cannot constraint expression #", 0), 0u) << refused;
    EXPECT_NE(refused.find("(type = sum): only boolean expressions can be constrained"), std::string::npos) << refused;
}

TEST_F(VNodeTest, NamesTextsAndOperators) {
    EXPECT_EQ(text(run("return x + y;")), "(operator of type SUM)");
    EXPECT_EQ(text(run("return b ? x : y;")), "(operator of type IF)");
    EXPECT_EQ(text(run("return x;")), "x");
    EXPECT_EQ(text(run("return (x + y).name;")), "");
    EXPECT_EQ(text(run("local s <- x + y; s.name = \"total\"; return s.name;")), "total");
    EXPECT_EQ(text(run("return (x * y).operator;")), "PROD");
    EXPECT_EQ(run("return (x * y).nbOperands;").i, 2);
    // x = int(0, 10) comes after the constants of its bounds.
    EXPECT_EQ(run("return x.index;").i, 2);
    EXPECT_EQ(text(run("local s <- x + y; local o = {}; for [k, v in s.operands] o[k] <- v; return o;")),
              "{0 : x, 1 : y}");
    EXPECT_EQ(failure("local s <- x + y; s.name = 3;"),
              "A value of type 'string' is expected for member 'name' but 'int' was found");
    EXPECT_EQ(failure("return x.nothing;"), "Cannot find a member with name 'nothing' for values of type 'qzexpression'.");
}

}  // namespace
}  // namespace tarvek::qzp
