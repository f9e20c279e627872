// The solution file: status, objective and decision lines.
#include "io/SolutionWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "io/LpReader.h"
#include "io/MpsReader.h"

namespace tarvek {
namespace {

using iotest::expression;
using iotest::Solver;

// The tests build the expected status line from the status the solver reports, so they fix the
// wording of the file and not the status a model ends with. The "?" is reached for a value outside
// the four cases.
const char* statusWord(QzSolutionStatus status) {
    switch (status) {
        case QZ_STATUS_INCONSISTENT: return "inconsistent";
        case QZ_STATUS_INFEASIBLE: return "infeasible";
        case QZ_STATUS_FEASIBLE: return "feasible";
        case QZ_STATUS_OPTIMAL: return "optimal";
    }
    return "?";
}

TEST(SolutionWriterTest, StatusObjectivesAndDecisionsOneLineEach) {
    // x bool "x" = 1, d = float(0, 1) = 0.1234567, z = list(3) "z" empty;
    // objectives sum(x, d) and count(z), both unnamed.
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "x");
    const int d = expression(s, QZ_OP_FLOAT, {qz_create_double_constant(s, 0.0), qz_create_double_constant(s, 1.0)});
    const int z = expression(s, QZ_OP_LIST, {qz_create_int_constant(s, 3)});
    qz_expr_set_name(s, z, "z");
    qz_add_objective(s, expression(s, QZ_OP_SUM, {x, d}), QZ_OBJECTIVE_MAXIMIZE);
    qz_add_objective(s, expression(s, QZ_OP_COUNT, {z}), QZ_OBJECTIVE_MINIMIZE);
    // Closing comes before the values are set and the file is written, since the writer refuses an
    // open model.
    qz_close(s);
    qz_expr_set_int_value(s, x, 1);
    qz_expr_set_double_value(s, d, 0.1234567);
    std::ostringstream out;
    writeSolutionFile(s, out);
    // A named line is the name, two tabs and the value; an unnamed one is the value alone. The sum
    // gives 1 + 0.1234567 = 1.1234567 and the count of the empty list gives 0. The empty list
    // itself leaves nothing behind its two tabs.
    EXPECT_EQ(out.str(), std::string("status\n  ") + statusWord(qz_get_solution_status(s)) +
                             "\nobjectives\n  1.1234567\n  0\ndecisions\n  x\t\t1\n  0.1234567\n  z\t\t\nend\n");
}

// Objective and decision share one column here, so a writer that kept a single name for it would
// lose either "profit" or "x".
TEST(SolutionWriterTest, AnObjectiveOfOneColumnKeepsBothNames) {
    // Read from LP and MPS text: the objective "profit" is the column x alone.
    const std::string lp = "maximize\n profit: x\nsubject to\n cap: x + y <= 4\nbounds\n x <= 3\nend\n";
    // The same columns, row and bound as the LP text. This text states no objective sense while
    // the LP text says maximize; the checks look at names and values alone, so that does not
    // matter.
    const std::string mps =
        "NAME t\nROWS\n N  profit\n L  cap\nCOLUMNS\n    x  profit  1  cap  1\n    y  cap  1\n"
        "RHS\n    rhs  cap  4\nBOUNDS\n UP bnd  x  3\nENDATA\n";
    for (const bool fromLp : {true, false}) {
        SCOPED_TRACE(fromLp ? "LP" : "MPS");
        Solver s;
        std::istringstream in(fromLp ? lp : mps);
        // The test does not call qz_close itself. As the writer refuses an open model, it relies
        // on both readers leaving the model closed.
        fromLp ? readLpFile(s, in) : readMpsFile(s, in);
        const int x = qz_get_expression_with_name(s, "x");
        const int y = qz_get_expression_with_name(s, "y");
        // A negative result means the name was not found; the assertion stops the test before such
        // an index is used to set a value.
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        // The two values differ, so a line with the wrong column's value is noticed. They also fit
        // the model: 2.5 <= 3 and 2.5 + 0.25 <= 4.
        qz_expr_set_double_value(s, x, 2.5);
        qz_expr_set_double_value(s, y, 0.25);
        std::ostringstream out;
        writeSolutionFile(s, out);
        const std::string text = out.str();
        EXPECT_NE(text.find("objectives\n  profit\t\t2.5\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  x\t\t2.5\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  y\t\t0.25\n"), std::string::npos) << text;
    }
}

// A name keeps its value on its one line: the bytes that would break the
// line or the name's end are written as escapes, which read back
// unambiguously; every other name is written exactly as it is.
TEST(SolutionWriterTest, NamesAreEscapedSoThatEachValueKeepsItsLine) {
    struct Case {
        std::string name;
        std::string written;
    };
    // The pair "a\nb" and "\\n" shows why backslashes are doubled: a real line feed becomes a
    // backslash and an n, so a name that already holds those two characters must come out
    // differently. Spaces, quotes, brackets and UTF-8 bytes stay as they are.
    const std::vector<Case> cases = {
        {"x", "x"},
        {"a b", "a b"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"qzTimeLimit", "qzTimeLimit"},
        {"x[1][2]", "x[1][2]"},
        {"say \"hi\"", "say \"hi\""},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"tab\tbed", "tab\\tbed"},
        {"ends\t", "ends\\t"},
        {"back\\slash", "back\\\\slash"},
        {"\\n", "\\\\n"},
        {"bell\b\f", "bell\\b\\f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solver s;
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        qz_expr_set_name(s, x, c.name.c_str());
        // The variable is its own objective, so its name appears in both sections and the escaping
        // is checked in each.
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_expr_set_int_value(s, x, 1);
        std::ostringstream out;
        writeSolutionFile(s, out);
        EXPECT_EQ(out.str(), std::string("status\n  ") + statusWord(qz_get_solution_status(s)) + "\nobjectives\n  " +
                                 c.written + "\t\t1\ndecisions\n  " + c.written + "\t\t1\nend\n");
    }
}

TEST(SolutionWriterTest, AnOpenModelHasNoSolutionToWrite) {
    Solver s;
    qz_create_expression(s, QZ_OP_BOOL);
    std::ostringstream out;
    EXPECT_EQ(iotest::errorOf([&] { writeSolutionFile(s, out); }),
              "A solution file can only be written once the model is closed.");
    // The refusal has to come before the first byte is written, so that no half-made file is left
    // behind.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tarvek
