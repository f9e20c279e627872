// The DOT export: classes of expressions with their labels, colours, shapes
// and peripheries, and the counted edges between classes.
#include "io/DotExporter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "IoModels.h"
#include "IoTestSupport.h"

namespace tarvek {
namespace {

using iotest::expression;
using iotest::Solver;

const std::string kHeader =
    "digraph {\nnode [ style=filled , fixedsize=shape, width=1.2, height=0.6]\ngraph [ splines=true ]\n";

// Exports into a string, so that a test can compare the whole text, line order included.
std::string dot(BSolver* s) {
    std::ostringstream out;
    exportDot(s, out);
    return out.str();
}

TEST(DotExporterTest, AnEmptyModelIsTheFrameOnly) {
    Solver s;
    EXPECT_EQ(dot(s), kHeader + "}\n");
}

TEST(DotExporterTest, EqualExpressionsFoldIntoOneNode) {
    Solver s;
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    // The three booleans are separate expressions with the same operator and the same user, so
    // they share one node. The "( 3 )" on the node counts expressions, while the 3 on the edge
    // counts operand links.
    for (int i = 0; i < 3; ++i) qz_expr_add_operand(s, sum, qz_create_expression(s, QZ_OP_BOOL));
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    EXPECT_EQ(dot(s), kHeader +
                          "n0 [ label=\"bool\\n( 3 ) \", color=\"/accent5/1\", shape=star, peripheries=1 ];\n"
                          "n1 [ label=\"sum\\n( 1 ) \\nobjective \", color=\"/accent5/2\", shape=box, peripheries=3 ];\n"
                          "n1 -> n0[ label = \"3\"];\n}\n");
}

TEST(DotExporterTest, EveryOperandOccurrenceIsALink) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int y = qz_create_expression(s, QZ_OP_BOOL);
    // The node counts two booleans but the edge counts three links, since x stands twice in the
    // sum. An export that counted distinct operands would give 2 on the edge.
    qz_add_objective(s, expression(s, QZ_OP_SUM, {x, x, y}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    EXPECT_EQ(dot(s), kHeader +
                          "n0 [ label=\"bool\\n( 2 ) \", color=\"/accent5/1\", shape=star, peripheries=1 ];\n"
                          "n1 [ label=\"sum\\n( 1 ) \\nobjective \", color=\"/accent5/2\", shape=box, peripheries=3 ];\n"
                          "n1 -> n0[ label = \"3\"];\n}\n");
}

TEST(DotExporterTest, UsersOfDifferentKindsSplitAClassAndMarksShowOnTheLabel) {
    Solver s;
    const int a = qz_create_expression(s, QZ_OP_BOOL);
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int both = qz_create_expression(s, QZ_OP_BOOL);
    // The three booleans differ only in how they are used: a by a not, b by a sum, and the third
    // by no expression at all. That is enough to give them the nodes n0, n1 and n2.
    qz_add_constraint(s, expression(s, QZ_OP_NOT, {a}));
    qz_add_objective(s, expression(s, QZ_OP_SUM, {b, qz_create_int_constant(s, 1)}), QZ_OBJECTIVE_MAXIMIZE);
    qz_add_constraint(s, both);
    // One expression is both constraint and objective here. Its label names both marks, but the
    // peripheries do not add up: it gets 3, as a plain objective does, where a plain constraint
    // gets 2.
    qz_add_objective(s, both, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    EXPECT_EQ(dot(s),
              kHeader +
                  "n0 [ label=\"bool\\n( 1 ) \", color=\"/accent5/1\", shape=star, peripheries=1 ];\n"
                  "n1 [ label=\"bool\\n( 1 ) \", color=\"/accent5/1\", shape=star, peripheries=1 ];\n"
                  "n2 [ label=\"bool\\n( 1 ) \\nobjective constraint \", color=\"/accent5/1\", shape=star, peripheries=3 ];\n"
                  // The boolean constant 1 is coloured as an integer.
                  "n3 [ label=\"const\\n( 1 ) \", color=\"/accent5/2\", shape=ellipse, peripheries=1 ];\n"
                  "n4 [ label=\"not\\n( 1 ) \\nconstraint \", color=\"/accent5/1\", shape=hexagon, peripheries=2 ];\n"
                  "n5 [ label=\"sum\\n( 1 ) \\nobjective \", color=\"/accent5/2\", shape=box, peripheries=3 ];\n"
                  "n4 -> n0[ label = \"1\"];\nn5 -> n1[ label = \"1\"];\nn5 -> n3[ label = \"1\"];\n}\n");
}

TEST(DotExporterTest, ColoursAndShapesByTypeAndOperator) {
    Solver s;
    const int f = expression(s, QZ_OP_FLOAT, {qz_create_double_constant(s, 0.0), qz_create_double_constant(s, 1.0)});
    const int values = expression(s, QZ_OP_ARRAY, {qz_create_int_constant(s, 4), qz_create_int_constant(s, 7)});
    const int i = expression(s, QZ_OP_INT, {qz_create_int_constant(s, 0), qz_create_int_constant(s, 1)});
    const int list = expression(s, QZ_OP_LIST, {qz_create_int_constant(s, 2)});
    qz_add_objective(s, expression(s, QZ_OP_AT, {values, i}), QZ_OBJECTIVE_MAXIMIZE);
    qz_add_objective(s, f, QZ_OBJECTIVE_MAXIMIZE);
    // Gives a list operand below a count, and a comparison that is a constraint, so that the list
    // colour and the diamond shape both occur in the text.
    qz_add_constraint(s, expression(s, QZ_OP_GEQ, {expression(s, QZ_OP_COUNT, {list}), qz_create_int_constant(s, 1)}));
    qz_close(s);
    const std::string text = dot(s);
    // The searched text starts after the node's name, so these checks hold whatever number the
    // class receives.
    EXPECT_NE(text.find("[ label=\"float\\n( 1 ) \\nobjective \", color=\"/accent5/3\", shape=star, peripheries=3 ];"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ label=\"array\\n( 1 ) \", color=\"/accent5/5\", shape=box, peripheries=1 ];"),
              std::string::npos);
    EXPECT_NE(text.find("[ label=\"list\\n( 1 ) \", color=\"/accent5/4\", shape=box, peripheries=1 ];"),
              std::string::npos);
    EXPECT_NE(text.find("[ label=\"geq\\n( 1 ) \\nconstraint \", color=\"/accent5/1\", shape=diamond, peripheries=2 ];"),
              std::string::npos);
}

TEST(DotExporterTest, AModelWithACycleIsRefused) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int first = expression(s, QZ_OP_NOT, {x});
    // The not becomes its own operand, which is the shortest possible cycle. The model is not
    // closed here, so the refusal comes from the export call.
    qz_expr_set_operand(s, first, 0, first);
    std::ostringstream out;
    // A result of 0 from rfind with start 0 means that the message begins with this text; what
    // follows it is left open.
    EXPECT_EQ(iotest::errorOf([&] { exportDot(s, out); }).rfind("A cycle of length 1 was detected in the model", 0), 0u);
    // The cycle must be found before the header is written, otherwise the stream would already
    // hold text.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tarvek
