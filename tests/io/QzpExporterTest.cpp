// The QZP export: declarations and inline expressions, labels and names,
// constraints and objectives, operator forms and parentheses, the constants
// the program would fold, and the refusals. That the programs give back the
// same model when run is checked by the program's tests
// (QzpExportProgramTest).
#include "io/QzpExporter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/NumberText.h"

namespace tarvek {
namespace {

using iotest::expression;
using iotest::Solver;

std::string exported(BSolver* s) {
    std::ostringstream out;
    exportQzp(s, out);
    return out.str();
}

const std::string kHead = "use qz;\n\nfunction model() {\n    local qzModel = qz.current.model;\n";

// The lines between the head of the function and "}".
std::string body(BSolver* s) {
    const std::string text = exported(s);
    const std::string& head = kHead;
    const std::string tail = "}\n";
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
        text.substr(text.size() - tail.size()) != tail) {
        return "(not framed) " + text;
    }
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

int intDecision(BSolver* s, long long lo, long long hi) {
    return expression(s, QZ_OP_INT, {qz_create_int_constant(s, lo), qz_create_int_constant(s, hi)});
}

TEST(QzpExporterTest, AnEmptyModelIsTheBareFunction) {
    Solver s;
    EXPECT_EQ(exported(s), kHead + "}\n");
}

TEST(QzpExporterTest, DecisionsAreDeclaredFirstInTheModelsOrder) {
    // The program makes its decisions in the order of their lines: the
    // solution files of the two models then list them alike.
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "x");
    const int y = intDecision(s, 0, 5);
    qz_add_constraint(s, expression(s, QZ_OP_LEQ, {expression(s, QZ_OP_SUM, {y, x}), qz_create_int_constant(s, 1)}));
    EXPECT_EQ(body(s), "    x <- bool();\n    x.name = \"x\";\n    n_0 <- int(0, 5);\n    constraint (n_0 + x) <= 1;\n");
}

TEST(QzpExporterTest, ASharedExpressionIsDeclaredOnceAndReferredToByLabel) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int y = qz_create_expression(s, QZ_OP_BOOL);
    const int both = expression(s, QZ_OP_AND, {x, y});
    qz_add_constraint(s, expression(s, QZ_OP_NOT, {both}));
    const int count = expression(s, QZ_OP_SUM, {both, x});
    qz_add_objective(s, count, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(body(s),
              "    n_0 <- bool();\n    n_1 <- bool();\n    n_2 <- and(n_0, n_1);\n    constraint not(n_2);\n"
              "    maximize n_2 + n_0;\n");
}

TEST(QzpExporterTest, GeneratedLabelsAvoidTakenNames) {
    Solver s;
    const int a = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, a, "n_0");
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int spaced = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, spaced, "two words");
    const int digit = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, digit, "1st");
    qz_add_constraint(s, expression(s, QZ_OP_OR, {a, b, spaced, digit}));
    EXPECT_EQ(body(s),
              "    n_0 <- bool();\n    n_0.name = \"n_0\";\n    n_1 <- bool();\n    n_2 <- bool();\n"
              "    n_2.name = \"two words\";\n    n_3 <- bool();\n    n_3.name = \"1st\";\n"
              "    constraint or(n_0, n_1, n_2, n_3);\n");
}

TEST(QzpExporterTest, KeywordsReservedWordsGlobalFunctionsAndProgramNamesGetGeneratedLabels) {
    // The solver's globals, the module qz, the lifecycle functions and the
    // local "this" are names the program gives a meaning: a variable of that
    // name would set a time limit, replace the function the program calls
    // next, or not compile ("Cannot modify the local variable 'this'").
    for (const char* name : {"sum", "constraint", "is", "var", "println", "nan", "indexOf", "qzTimeLimit", "qz",
                             "qzModel", "input", "model", "param", "output", "display", "this"}) {
        Solver s;
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_set_name(s, x, name);
        qz_add_constraint(s, expression(s, QZ_OP_NOT, {x}));
        EXPECT_EQ(body(s), "    n_0 <- bool();\n    n_0.name = \"" + std::string(name) + "\";\n    constraint not(n_0);\n")
            << name;
    }
    EXPECT_TRUE(isReservedQzpName("typeof"));
    EXPECT_FALSE(isReservedQzpName("this"));
    EXPECT_FALSE(isReservedQzpName("double"));
}

TEST(QzpExporterTest, InfixFormsAndParentheses) {
    Solver s;
    const int a = qz_create_expression(s, QZ_OP_FLOAT);
    qz_expr_add_operand(s, a, qz_create_double_constant(s, 0.0));
    qz_expr_add_operand(s, a, qz_create_double_constant(s, 1.0));
    qz_expr_set_name(s, a, "a");
    const int b = expression(s, QZ_OP_BOOL, {});
    qz_expr_set_name(s, b, "b");
    const int c = expression(s, QZ_OP_BOOL, {});
    qz_expr_set_name(s, c, "c");
    qz_add_objective(s, expression(s, QZ_OP_SUB, {a, expression(s, QZ_OP_PROD, {b, c})}), QZ_OBJECTIVE_MINIMIZE);
    qz_add_objective(s, expression(s, QZ_OP_SUB, {a, expression(s, QZ_OP_SUB, {b, c})}), QZ_OBJECTIVE_MINIMIZE);
    qz_add_constraint(s, expression(s, QZ_OP_EQ, {expression(s, QZ_OP_SUM, {a, b}), c}));
    qz_add_constraint(s, expression(s, QZ_OP_NEQ, {b, expression(s, QZ_OP_GT, {a, qz_create_int_constant(s, 3)})}));
    qz_add_constraint(s, expression(s, QZ_OP_LT, {expression(s, QZ_OP_MAX, {a, b}), qz_create_double_constant(s, 1.0 / 3)}));
    qz_add_objective(s, expression(s, QZ_OP_PROD, {}), QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(body(s),
              "    a <- float(0.0, 1.0);\n    a.name = \"a\";\n    b <- bool();\n    b.name = \"b\";\n    c <- bool();\n"
              "    c.name = \"c\";\n    constraint (a + b) == c;\n    constraint b != (a > 3);\n"
              "    constraint max(a, b) < 0.3333333333333333;\n    minimize a - b * c;\n    minimize a - (b - c);\n"
              "    minimize prod(qzModel.createConstant(1));\n");
}

TEST(QzpExporterTest, ConstantsAreWrittenInlineAndNamedOnesAreDeclaredForTheirName) {
    // The program makes one constant per value: a named one is declared once
    // to be named, and written inline wherever it is used. An infinity,
    // which no program can make a constant, is an expression of that value.
    Solver s;
    BModel& m = s->model();
    const uint32_t values[] = {m.intConstant(-7), m.doubleConstant(3.0), m.doubleConstant(-0.5), m.doubleConstant(1e30),
                               m.doubleConstant(std::numeric_limits<double>::infinity()),
                               m.doubleConstant(-std::numeric_limits<double>::infinity())};
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (uint32_t v : values) qz_expr_add_operand(s, sum, static_cast<int>(v));
    qz_add_objective(s, sum, QZ_OBJECTIVE_MINIMIZE);
    qz_expr_set_name(s, static_cast<int>(values[0]), "seven");
    EXPECT_EQ(body(s),
              "    seven <- qzModel.createConstant(-7);\n    seven.name = \"seven\";\n"
              "    minimize qzModel.createConstant(-7) + 3.0 + -0.5 + 1e+30 + exp(qzModel.createConstant(1000.0)) + "
              "log(qzModel.createConstant(0.0));\n");
}

TEST(QzpExporterTest, EveryFiniteDoubleIsANumberThatReadsBackWithItsBits) {
    // The shortest digits that give the value back, always as a double: a
    // point or an exponent, never more than 17 digits.
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123.0, "123.0"},
        {-9007199254740991.0, "-9007199254740991.0"},
        {1152921504606846976.0, "1.152921504606847e+18"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {1e22, "1e+22"},
        {0.00012345678901234567, "1.2345678901234567e-04"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {4.24399e-313, "4.24399e-313"},
    };
    for (const Case& c : cases) {
        Solver s;
        const int array = qz_create_expression(s, QZ_OP_ARRAY);
        qz_expr_add_operand(s, array, static_cast<int>(s->model().doubleConstant(c.value)));
        EXPECT_EQ(body(s), "    n_0 <- array(" + std::string(c.text) + ");\n") << c.text;
        EXPECT_EQ(std::bit_cast<uint64_t>(stringToDouble(c.text, c.text + std::strlen(c.text))),
                  std::bit_cast<uint64_t>(c.value))
            << c.text;
    }
    Solver s;
    const int array = qz_create_expression(s, QZ_OP_ARRAY);
    qz_expr_add_operand(s, array, qz_create_int_constant(s, std::numeric_limits<long long>::min()));
    qz_expr_add_operand(s, array, qz_create_int_constant(s, std::numeric_limits<long long>::max()));
    EXPECT_EQ(body(s), "    n_0 <- array((-9223372036854775807 - 1), 9223372036854775807);\n");
}

// x, y, z: integer decisions in [0, 5]; b: a boolean decision; each case's
// expression is the objective. The text is what the program builds back
// into that very expression: where it would fold a number, the constant is
// a constant expression; a sum or product as the first or second operand of
// its own kind is kept by the call form, since "+" and "*" grow the sum they
// are given.
TEST(QzpExporterTest, ConstantsTheProgramWouldFoldAreConstantExpressions) {
    struct Case {
        const char* what;
        std::function<int(BSolver*, int, int, int, int)> build;
        const char* text;
    };
    auto c = [](BSolver* s, long long v) { return qz_create_int_constant(s, v); };
    auto d = [](BSolver* s, double v) { return qz_create_double_constant(s, v); };
    const std::vector<Case> cases = {
        {"x + 0", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {x, c(s, 0)}); },
         "x + qzModel.createConstant(0)"},
        {"0.0 + x", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {d(s, 0.0), x}); },
         "qzModel.createConstant(0.0) + x"},
        {"3 + 4 + x", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {c(s, 3), c(s, 4), x}); },
         "qzModel.createConstant(3) + 4 + x"},
        {"x + 3", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {x, c(s, 3)}); }, "x + 3"},
        {"log(0 * x)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_LOG, {expression(s, QZ_OP_PROD, {c(s, 0), x})});
         },
         "log(qzModel.createConstant(0) * x)"},
        {"1 / (0 * x)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_DIV, {c(s, 1), expression(s, QZ_OP_PROD, {c(s, 0), x})});
         },
         "div(1, qzModel.createConstant(0) * x)"},
        {"pow(0 * x, -1)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_POW, {expression(s, QZ_OP_PROD, {c(s, 0), x}), c(s, -1)});
         },
         "pow(qzModel.createConstant(0) * x, -1)"},
        {"sqrt(0 * x - 1)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_SQRT, {expression(s, QZ_OP_SUB, {expression(s, QZ_OP_PROD, {c(s, 0), x}), c(s, 1)})});
         },
         "sqrt(sub(qzModel.createConstant(0) * x, 1))"},
        {"exp(0 * x + 1000)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_EXP, {expression(s, QZ_OP_SUM, {expression(s, QZ_OP_PROD, {c(s, 0), x}), c(s, 1000)})});
         },
         "exp(qzModel.createConstant(0) * x + 1000)"},
        {"iif(b, log(-7), x)",
         [&](BSolver* s, int x, int, int, int b) {
             return expression(s, QZ_OP_IIF, {b, expression(s, QZ_OP_LOG, {c(s, -7)}), x});
         },
         "iif(b, log(qzModel.createConstant(-7)), x)"},
        {"iif(1, x, 2)", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_IIF, {c(s, 1), x, c(s, 2)}); },
         "iif(qzModel.createConstant(1), x, 2)"},
        {"x - 3", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUB, {x, c(s, 3)}); }, "sub(x, 3)"},
        {"x - 0", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUB, {x, c(s, 0)}); },
         "sub(x, qzModel.createConstant(0))"},
        {"3 - x", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUB, {c(s, 3), x}); }, "3 - x"},
        {"x / 1", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_DIV, {x, c(s, 1)}); },
         "div(x, qzModel.createConstant(1))"},
        {"3 / 2", [&](BSolver* s, int, int, int, int) { return expression(s, QZ_OP_DIV, {c(s, 3), c(s, 2)}); },
         "div(3, qzModel.createConstant(2))"},
        {"3 <= 4", [&](BSolver* s, int, int, int, int) { return expression(s, QZ_OP_LEQ, {c(s, 3), c(s, 4)}); },
         "3 <= qzModel.createConstant(4)"},
        {"x <= 4", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_LEQ, {x, c(s, 4)}); }, "x <= 4"},
        {"max(x, 0)", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_MAX, {x, c(s, 0)}); },
         "max(x, qzModel.createConstant(0))"},
        {"abs(-3)", [&](BSolver* s, int, int, int, int) { return expression(s, QZ_OP_ABS, {c(s, -3)}); },
         "abs(qzModel.createConstant(-3))"},
        {"and(b, 1)", [&](BSolver* s, int, int, int, int b) { return expression(s, QZ_OP_AND, {b, c(s, 1)}); },
         "and(b, qzModel.createConstant(1))"},
        {"sum()", [&](BSolver* s, int, int, int, int) { return expression(s, QZ_OP_SUM, {}); },
         "sum(qzModel.createConstant(0))"},
        {"prod()", [&](BSolver* s, int, int, int, int) { return expression(s, QZ_OP_PROD, {}); },
         "prod(qzModel.createConstant(1))"},
        {"sum() + x",
         [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {expression(s, QZ_OP_SUM, {}), x}); },
         "sum(sum(qzModel.createConstant(0)), x)"},
        {"sum(x)", [&](BSolver* s, int x, int, int, int) { return expression(s, QZ_OP_SUM, {x}); }, "sum(x)"},
        {"(x + y) + z",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_SUM, {expression(s, QZ_OP_SUM, {x, y}), z});
         },
         "sum(x + y, z)"},
        {"x + (y + z)",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_SUM, {x, expression(s, QZ_OP_SUM, {y, z})});
         },
         "sum(x, y + z)"},
        {"x + y + (z + x)",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_SUM, {x, y, expression(s, QZ_OP_SUM, {z, x})});
         },
         "x + y + (z + x)"},
        {"x * y * (z * x)",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_PROD, {x, y, expression(s, QZ_OP_PROD, {z, x})});
         },
         "x * y * (z * x)"},
        {"(x * y) * z",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_PROD, {expression(s, QZ_OP_PROD, {x, y}), z});
         },
         "prod(x * y, z)"},
        {"x + y * z",
         [&](BSolver* s, int x, int y, int z, int) {
             return expression(s, QZ_OP_SUM, {x, expression(s, QZ_OP_PROD, {y, z})});
         },
         "x + y * z"},
        {"at(array(1, 2.5), x)",
         [&](BSolver* s, int x, int, int, int) {
             return expression(s, QZ_OP_AT, {expression(s, QZ_OP_ARRAY, {c(s, 1), d(s, 2.5)}), x});
         },
         "at(array(1, 2.5), x)"},
    };
    for (const Case& k : cases) {
        Solver s;
        int names[4];
        for (int i = 0; i < 3; ++i) names[i] = intDecision(s, 0, 5);
        names[3] = qz_create_expression(s, QZ_OP_BOOL);
        for (int i = 0; i < 4; ++i) qz_expr_set_name(s, names[i], std::string(1, "xyzb"[i]).c_str());
        qz_add_objective(s, k.build(s, names[0], names[1], names[2], names[3]), QZ_OBJECTIVE_MINIMIZE);
        const std::string text = body(s);
        const std::string objective = "    minimize " + std::string(k.text) + ";\n";
        ASSERT_GE(text.size(), objective.size()) << k.what;
        EXPECT_EQ(text.substr(text.size() - objective.size()), objective) << k.what;
    }
}

TEST(QzpExporterTest, InfiniteFloatBoundsAreTheLargestDouble) {
    // The largest double is the program's word for no bound: the decision
    // reads the same bounds, and the program makes no infinite constant.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Solver s;
    BModel& m = s->model();
    const std::pair<double, double> bounds[] = {{0.0, kInf}, {-kInf, kInf}, {-kInf, -2.5}, {-kInf, 0.0}};
    for (const auto& [lower, upper] : bounds) {
        const uint32_t x = m.createExpression(QZ_OP_FLOAT);
        m.addOperand(x, m.createDoubleConstant(lower));
        m.addOperand(x, m.createDoubleConstant(upper));
    }
    EXPECT_EQ(body(s),
              "    n_0 <- float(0.0, 1.7976931348623157e+308);\n"
              "    n_1 <- float(-1.7976931348623157e+308, 1.7976931348623157e+308);\n"
              "    n_2 <- float(-1.7976931348623157e+308, -2.5);\n"
              "    n_3 <- float(-1.7976931348623157e+308, 0.0);\n");
}

TEST(QzpExporterTest, ZerosOfTheSignTheProgramsZeroLacksAreExpressions) {
    // A program makes one constant of 0.0 and -0.0, with the sign of the first
    // asked for (here the decision's bound, made first); a zero of the other
    // sign is an expression that keeps its sign.
    Solver s;
    BModel& m = s->model();
    const uint32_t x = m.createExpression(QZ_OP_FLOAT);
    m.addOperand(x, m.createDoubleConstant(-0.0));
    m.addOperand(x, m.createDoubleConstant(1.0));
    qz_expr_set_name(s, static_cast<int>(x), "x");
    const uint32_t sum = m.createExpression(QZ_OP_SUM);
    m.addOperand(sum, x);
    m.addOperand(sum, m.createDoubleConstant(0.0));
    m.addObjective(sum, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(body(s),
              "    x <- float(-0.0, 1.0);\n    x.name = \"x\";\n"
              "    minimize x + sub(qzModel.createConstant(-0.0), qzModel.createConstant(-0.0));\n");
    // Without a zero bound, 0.0 is the program's zero, and -0.0 is -1 * 0.0:
    // a product that the product it is a factor of must not grow into.
    Solver t;
    BModel& n = t->model();
    const uint32_t y = n.createExpression(QZ_OP_BOOL);
    qz_expr_set_name(t, static_cast<int>(y), "y");
    const uint32_t product = n.createExpression(QZ_OP_PROD);
    n.addOperand(product, n.createDoubleConstant(-0.0));
    n.addOperand(product, y);
    n.addOperand(product, n.createDoubleConstant(0.0));
    n.addObjective(product, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(body(t),
              "    y <- bool();\n    y.name = \"y\";\n"
              "    minimize prod(prod(qzModel.createConstant(-1.0), qzModel.createConstant(0.0)), y, "
              "qzModel.createConstant(0.0));\n");
    // With -0.0 alone, it is the program's zero.
    Solver u;
    const int z = qz_create_expression(u, QZ_OP_BOOL);
    qz_add_objective(u, expression(u, QZ_OP_SUM, {z, qz_create_double_constant(u, -0.0)}), QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(body(u), "    n_0 <- bool();\n    minimize n_0 + qzModel.createConstant(-0.0);\n");
}

TEST(QzpExporterTest, NamesAreSetAsStringsInAscii) {
    // Whatever coding the program is read in, the escapes give back the
    // name's UTF-8 bytes.
    const std::pair<std::string, std::string> names[] = {
        {"x", "x"},
        {"a b", "a b"},
        {"\xc3\xa9", "\\u00E9"},
        {"q\"b\\s", "q\\\"b\\\\s"},
        {"l\nt\tr\rb\bf\f", "l\\nt\\tr\\rb\\bf\\f"},
        {std::string("\x01\x7f", 2), "\\u0001\\u007F"},
        {"\xf0\x9f\x98\x80", "\\U0001F600"},
        {"\xe2\x80\xa8", "\\u2028"},
    };
    for (const auto& [name, quoted] : names) {
        Solver s;
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_set_name(s, x, name.c_str());
        const std::string label = name == "x" ? "x" : "n_0";
        EXPECT_EQ(body(s), "    " + label + " <- bool();\n    " + label + ".name = \"" + quoted + "\";\n") << quoted;
    }
}

TEST(QzpExporterTest, ALargeSumUsedInsideAnotherExpressionIsDeclared) {
    Solver s;
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 0; i < 200; ++i) qz_expr_add_operand(s, sum, expression(s, QZ_OP_NOT, {qz_create_int_constant(s, i % 2)}));
    qz_add_constraint(s, expression(s, QZ_OP_GEQ, {sum, qz_create_int_constant(s, 1)}));
    const std::string text = body(s);
    // Within the sum each term's share of the budget is 0: the terms are
    // declared first, then the sum, whose 200 operands exceed the constraint's share.
    EXPECT_EQ(text.rfind("    n_0 <- not(qzModel.createConstant(1));\n    n_1 <- not(qzModel.createConstant(0));\n", 0),
              0u)
        << text.substr(0, 80);
    EXPECT_NE(text.find("\n    n_200 <- n_199 + n_198 + "), std::string::npos);
    EXPECT_NE(text.find(" + n_0;\n    constraint n_200 >= 1;\n"), std::string::npos);
    // With a limit of 500 the constraint's share holds the sum, and the sum's share each term.
    qz_set_advanced_param(s, "qzpExpansionLimit", 500);
    EXPECT_EQ(body(s).rfind("    constraint (not(qzModel.createConstant(0)) + not(qzModel.createConstant(1)) + "
                            "not(qzModel.createConstant(0))",
                            0),
              0u);
}

TEST(QzpExporterTest, RangesAreWrittenWithAnInclusiveUpperBound) {
    Solver s;
    const int zero = qz_create_int_constant(s, 0);
    expression(s, QZ_OP_RANGE, {zero, qz_create_int_constant(s, 10)});
    expression(s, QZ_OP_RANGE, {zero, expression(s, QZ_OP_SUM, {qz_create_int_constant(s, 9), qz_create_int_constant(s, 1)})});
    EXPECT_EQ(body(s), "    n_0 <- 0..10-1;\n    n_1 <- 0..9;\n");
}

TEST(QzpExporterTest, AnUnfinishedRangeIsWrittenInCallForm) {
    // A file can make what the flat interface refuses: ranges without bounds.
    Solver s;
    BModel& m = s->model();
    const uint32_t inner = m.createExpression(QZ_OP_RANGE);
    const uint32_t outer = m.createExpression(QZ_OP_RANGE);
    m.addOperand(outer, inner);
    const uint32_t negation = m.createExpression(QZ_OP_NOT);
    m.addOperand(negation, outer);
    m.addConstraint(negation);
    EXPECT_EQ(body(s), "    constraint not(range(range()));\n");
}

TEST(QzpExporterTest, ObjectivesAndConstraintsNamedOrUsedAreDeclared) {
    // Written twice, an expression would be made twice: one used by another
    // and listed as a constraint is declared, and its lines name it.
    Solver s;
    const int x = intDecision(s, 0, 3);
    qz_expr_set_name(s, x, "x");
    const int twice = expression(s, QZ_OP_PROD, {qz_create_int_constant(s, 2), x});
    qz_expr_set_name(s, twice, "twice");
    qz_add_objective(s, twice, QZ_OBJECTIVE_MAXIMIZE);
    const int square = expression(s, QZ_OP_PROD, {x, x});
    qz_add_objective(s, square, QZ_OBJECTIVE_MINIMIZE);
    const int used = expression(s, QZ_OP_LEQ, {x, qz_create_int_constant(s, 2)});
    qz_add_constraint(s, used);
    qz_add_constraint(s, expression(s, QZ_OP_NOT, {used}));
    const int both = expression(s, QZ_OP_GEQ, {x, qz_create_int_constant(s, 1)});
    qz_add_constraint(s, both);
    qz_add_objective(s, both, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(body(s),
              "    x <- int(0, 3);\n    x.name = \"x\";\n    n_0 <- x <= 2;\n    constraint n_0;\n"
              "    constraint not(n_0);\n    n_1 <- x >= 1;\n    constraint n_1;\n    twice <- 2 * x;\n"
              "    twice.name = \"twice\";\n    maximize twice;\n    minimize x * x;\n    maximize n_1;\n");
}

TEST(QzpExporterTest, ModelsWithFunctionsAreRefusedBeforeAnythingIsWritten) {
    Solver s;
    const int f = qz_create_expression(s, QZ_OP_FUNCTION);
    (void)f;
    std::ostringstream out;
    try {
        exportQzp(s, out);
        ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_API);
        EXPECT_EQ(e.message(),
                  "Models involving functions cannot be exported to QZP format. Please use QZM or QZB export format "
                  "instead.");
    }
    EXPECT_EQ(out.str(), "");
}

// What no program can state is refused before anything is written, naming
// the expression; the same check refuses it before a solve that would save it.
TEST(QzpExporterTest, WhatAProgramCannotStateIsRefusedBeforeAnythingIsWritten) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        std::function<void(BModel&)> build;
        std::string message;
    };
    auto floatDecision = [](BModel& m, double lower, double upper) {
        const uint32_t x = m.createExpression(QZ_OP_FLOAT);
        m.addOperand(x, m.createDoubleConstant(lower));
        m.addOperand(x, m.createDoubleConstant(upper));
        return x;
    };
    const std::string advice = ". Please use QZM or QZB export format instead.";
    const std::string atInfinity =
        "it is held at an infinity, which a QZP program cannot state (the largest double is its word for no bound)";
    const std::vector<Case> cases = {
        {"fixed at +inf", [&](BModel& m) { floatDecision(m, kInf, kInf); },
         "Cannot export expression #0 (type = float) to QZP format: "},
        {"fixed at -inf", [&](BModel& m) { floatDecision(m, -kInf, -kInf); },
         "Cannot export expression #0 (type = float) to QZP format: "},
        {"from the largest double to +inf", [&](BModel& m) { floatDecision(m, kMax, kInf); },
         "Cannot export expression #0 (type = float) to QZP format: "},
        {"from -inf to minus the largest double", [&](BModel& m) { floatDecision(m, -kInf, -kMax); },
         "Cannot export expression #0 (type = float) to QZP format: "},
        {"zero bounds of both signs",
         [&](BModel& m) {
             floatDecision(m, -0.0, 1.0);
             floatDecision(m, 0.0, 1.0);
         },
         "Cannot export expression #3 (type = float) to QZP format: its bounds and those of an earlier float "
         "decision hold 0.0 and -0.0, which are one constant in a QZP program"},
        {"a name that is no UTF-8",
         [&](BModel& m) { m.setName(m.createExpression(QZ_OP_BOOL), "\xff"); },
         "Cannot export expression #0 (type = bool, name = \xff) to QZP format: its name is no UTF-8 text, which "
         "QZP strings hold"},
        {"a name with a zero byte",
         [&](BModel& m) { m.setName(m.createExpression(QZ_OP_BOOL), std::string("a\0b", 3)); },
         std::string("Cannot export expression #0 (type = bool, name = a\0b", 52) +
             ") to QZP format: its name holds the character U+0000, at which a name a program sets would end"},
        {"two named constants of one value",
         [&](BModel& m) {
             m.setName(m.createDoubleConstant(2.5), "a");
             m.setName(m.createDoubleConstant(2.5), "b");
         },
         "Cannot export expression #1 (type = const, name = b) to QZP format: a QZP program makes one constant of "
         "its value and that of expression #0 (type = const, name = a), which has a name of its own"},
        {"a named range",
         [&](BModel& m) {
             const uint32_t r = m.createExpression(QZ_OP_RANGE);
             m.addOperand(r, m.intConstant(0));
             m.addOperand(r, m.intConstant(3));
             m.setName(r, "r");
         },
         "Cannot export expression #0 (type = range, name = r) to QZP format: a range is a value of a QZP program, "
         "and values have no name"},
    };
    for (const Case& c : cases) {
        Solver s;
        c.build(s->model());
        std::ostringstream out;
        const std::string message = iotest::errorOf([&] { exportQzp(s, out); });
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(message.substr(message.size() - advice.size()), advice) << c.what;
        EXPECT_EQ(iotest::codeOf([&] { checkQzpExport(s->model()); }), QZ_ERROR_API) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        if (std::string(c.what).find("inf") != std::string::npos) {
            EXPECT_NE(message.find(atInfinity), std::string::npos) << c.what;
        }
    }
}

TEST(QzpExporterTest, AModelWithACycleIsRefused) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int first = expression(s, QZ_OP_NOT, {x});
    const int second = expression(s, QZ_OP_NOT, {first});
    qz_expr_set_operand(s, first, 0, second);
    std::ostringstream out;
    EXPECT_EQ(iotest::errorOf([&] { exportQzp(s, out); }).rfind("A cycle of length 2 was detected in the model", 0), 0u);
    EXPECT_EQ(out.str(), "");
}

TEST(QzpExporterTest, DeepChainsAreCutIntoDeclarationsWhateverTheLimit) {
    Solver s;
    int e = qz_create_expression(s, QZ_OP_BOOL);
    for (int i = 0; i < 5000; ++i) e = expression(s, QZ_OP_NOT, {e});
    qz_add_constraint(s, e);
    qz_set_advanced_param(s, "qzpExpansionLimit", std::numeric_limits<int>::max());
    const std::string text = body(s);
    size_t declarations = 0;
    for (size_t at = text.find(" <- "); at != std::string::npos; at = text.find(" <- ", at + 1)) ++declarations;
    // The decision and one declaration per 1001 levels of nesting.
    EXPECT_EQ(declarations, 1u + 4u);
    EXPECT_NE(text.find("\n    constraint not(not("), std::string::npos);
}

}  // namespace
}  // namespace tarvek
