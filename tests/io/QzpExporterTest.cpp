// The QZP export: declarations and inline expressions, labels, constraints and
// objectives, operator forms and parentheses, and the refusals.
#include "io/QzpExporter.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "kernel/BModel.h"

namespace tarvek {
namespace {

using iotest::expression;
using iotest::Solver;

std::string exported(BSolver* s) {
    std::ostringstream out;
    exportQzp(s, out);
    return out.str();
}

// The lines between "function model() {" and "}".
std::string body(BSolver* s) {
    const std::string text = exported(s);
    const std::string head = "function model() {\n";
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
    EXPECT_EQ(exported(s), "function model() {\n}\n");
}

TEST(QzpExporterTest, OperandsAreDeclaredBeforeTheConstraintThatUsesThem) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "x");
    const int y = intDecision(s, 0, 5);
    qz_add_constraint(s, expression(s, QZ_OP_LEQ, {expression(s, QZ_OP_SUM, {x, y}), qz_create_int_constant(s, 1)}));
    EXPECT_EQ(body(s), "    n_0 <- int(0, 5);\n    x <- bool();\n    constraint (x + n_0) <= 1;\n");
}

TEST(QzpExporterTest, ASharedExpressionIsDeclaredOnceAndReferredToByLabel) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int y = qz_create_expression(s, QZ_OP_BOOL);
    const int both = expression(s, QZ_OP_AND, {x, y});
    qz_add_constraint(s, expression(s, QZ_OP_NOT, {both}));
    const int count = expression(s, QZ_OP_SUM, {both, x});
    qz_add_objective(s, count, QZ_OBJECTIVE_MAXIMIZE);
    // Operands missing from a rendering go to the front of the queue in
    // operand order, so the last of them is declared first.
    EXPECT_EQ(body(s),
              "    n_0 <- bool();\n    n_1 <- bool();\n    n_2 <- and(n_1, n_0);\n    constraint not(n_2);\n"
              "    maximize n_2 + n_1;\n");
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
              "    n_1 <- bool();\n    n_2 <- bool();\n    n_3 <- bool();\n    n_0 <- bool();\n"
              "    constraint or(n_0, n_3, n_2, n_1);\n");
}

TEST(QzpExporterTest, KeywordsReservedWordsAndGlobalFunctionsGetGeneratedLabels) {
    for (const char* name : {"sum", "constraint", "is", "var", "println", "nan", "indexOf"}) {
        Solver s;
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_set_name(s, x, name);
        qz_add_constraint(s, expression(s, QZ_OP_NOT, {x}));
        EXPECT_EQ(body(s), "    n_0 <- bool();\n    constraint not(n_0);\n") << name;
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
              "    c <- bool();\n    b <- bool();\n    a <- float(0.0, 1.0);\n"
              "    constraint (a + b) == c;\n    constraint b != (a > 3);\n    constraint max(a, b) < 0.3333333333333333;\n"
              "    minimize a - b * c;\n    minimize a - (b - c);\n    minimize 1;\n");
}

TEST(QzpExporterTest, ConstantsAreAlwaysWrittenInline) {
    Solver s;
    BModel& m = s->model();
    const uint32_t values[] = {m.intConstant(-7), m.doubleConstant(3.0), m.doubleConstant(-0.5), m.doubleConstant(1e30),
                               m.doubleConstant(std::numeric_limits<double>::infinity()),
                               m.doubleConstant(-std::numeric_limits<double>::infinity())};
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (uint32_t v : values) qz_expr_add_operand(s, sum, static_cast<int>(v));
    qz_add_objective(s, sum, QZ_OBJECTIVE_MINIMIZE);
    qz_expr_set_name(s, static_cast<int>(values[0]), "seven");
    EXPECT_EQ(body(s), "    minimize -7 + 3.0 + -0.5 + 1e+30 + inf + -inf;\n");
}

TEST(QzpExporterTest, ConstantsTooSmallForAQzpNumberAreWrittenAsQuotients) {
    // The fuzz input qzb_binary/tiny_double_constant gave "4.24399e-313",
    // which QZP cannot read (powers of ten below -307). The subnormal keeps
    // fewer bits than a normal double: scaled up, it needs all its digits.
    Solver s;
    BModel& m = s->model();
    const uint32_t values[] = {m.doubleConstant(4.24399e-313), m.doubleConstant(-1.5e-295), m.doubleConstant(2e-289)};
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (uint32_t v : values) qz_expr_add_operand(s, sum, static_cast<int>(v));
    qz_add_objective(s, sum, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(body(s), "    minimize (4.243989999981753e-283 / 1e+30) + (-1.5e-265 / 1e+30) + 2e-289;\n");
}

TEST(QzpExporterTest, ALargeSumUsedInsideAnotherExpressionIsDeclared) {
    Solver s;
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 0; i < 200; ++i) qz_expr_add_operand(s, sum, expression(s, QZ_OP_NOT, {qz_create_int_constant(s, i % 2)}));
    qz_add_constraint(s, expression(s, QZ_OP_GEQ, {sum, qz_create_int_constant(s, 1)}));
    const std::string text = body(s);
    // Within the sum each term's share of the budget is 0: the terms are
    // declared first, then the sum, whose 200 operands exceed the constraint's share.
    EXPECT_EQ(text.rfind("    n_0 <- not(1);\n    n_1 <- not(0);\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\n    n_200 <- n_199 + n_198 + "), std::string::npos);
    EXPECT_NE(text.find(" + n_0;\n    constraint n_200 >= 1;\n"), std::string::npos);
    // With a limit of 500 the constraint's share holds the sum, and the sum's share each term.
    qz_set_advanced_param(s, "qzpExpansionLimit", 500);
    EXPECT_EQ(body(s).rfind("    constraint (not(0) + not(1) + not(0)", 0), 0u);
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

TEST(QzpExporterTest, ObjectivesNamedOrUsedAreDeclared) {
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
    EXPECT_EQ(body(s),
              "    x <- int(0, 3);\n    twice <- 2 * x;\n    constraint not(x <= 2);\n    constraint x <= 2;\n"
              "    maximize twice;\n    minimize x * x;\n");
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
