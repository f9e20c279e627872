// The LP-format reader: keywords and their spellings, expressions with linear
// and bracketed quadratic terms, constraints, bounds, type sections, and every
// parse error with its line.
#include "io/LpReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "RecordingCreator.h"
#include "io/LpTokenizer.h"
#include "kernel/BModel.h"

namespace tarvek {
namespace {

using iotest::RecordingCreator;

// Parses the text into a recording builder; the error message, or "".
std::string parse(const std::string& text, RecordingCreator& creator) {
    return iotest::errorOf([&] {
        std::istringstream in(text);
        LpTokenizer tokenizer(in);
        LpReader(creator, tokenizer).run();
    });
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(LpReaderTest, ParseErrorsNameTheirLineAndToken) {
    const std::vector<ErrorCase> cases = {
        {"min: x",
         "At line 1:  A section name (such as MINIMIZE, MAXIMIZE, SUBJECT TO) is expected but identifier 'min' was found"},
        {"minimize\n x\nend extra",
         "At line 3:  A section name (such as MINIMIZE, MAXIMIZE, SUBJECT TO) is expected but variable 'end' was found"},
        {"sos\n s1: x:1", "At line 1: Special Ordered Sets are not supported."},
        {"bounds\n x >= +3", "At line 2: A number is expected for the bound, but '+' was found."},
        {"bounds\n x = -3", "At line 2: A number is expected for the bound, but '-' was found."},
        {"bounds\n 3 x", "At line 2: '>=', '<=', or '=' is expected for the bound, but variable 'x' was found."},
        {"bounds\n 3 <= 4", "At line 2: A variable name is expected for the bound, but number '4' was found."},
        {"bounds\n 1 <= x >= 2", "At line 2: The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds."},
        {"bounds\n 1 = x <= 2", "At line 2: The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds."},
        {"bounds\n x 3", "At line 2: FREE keyword, '<=', '>', '>=' or '<' is expected for the bound, but number '3' was found"},
        {"st\n x + y\n",
         "At line 2: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found."},
        {"st\n x >= y", "At line 2: A number is expected on the right side of the constraint but variable 'y' was found."},
        {"st\n x >=3", "At line 2: A number is expected on the right side of the constraint but '=' was found."},
        {"st\n x >= +3", "At line 2: A number is expected on the right side of the constraint but '+' was found."},
        {"st\n x + 3 >= 1",
         "At line 2: A variable name or a number is expected in linear expression but '>=' was found."},
        {"st\n 3 * x >= 1", "At line 2: A variable name or a number is expected in linear expression but '*' was found."},
        {"st\n [ x ^ 2 >= 1",
         "At line 2: In the quadratic expression, a sign ('+', '-') is expected but '>=' was found."},
        {"st\n [ x ^ 2 ] / y >= 1",
         "At line 2: In the quadratic expression, a sign ('+', '-') is expected but variable 'y' was found."},
        {"st\n [ 3 ^ 2 ] >= 1", "At line 2: A variable name is expected in quadratic expression but '^' was found."},
        {"st\n [ x ^ y ] >= 1",
         "At line 2: A number is expected after '^' in quadratic expression but variable 'y' was found."},
        {"st\n [ x ^ 3 ] >= 1", "At line 2: Only squared terms are supported in quadratic expressions. But '3 was found."},
        {"st\n [ x * 2 ] >= 1",
         "At line 2: A variable name is expected after '*' in quadratic expression but number '2' was found."},
        {"st\n [ 3 x ] >= 1",
         "At line 2: In the quadratic expression, '^' or '*' is expected after a variable but ']' was found."},
        {"st\n [ x + y ^ 2 ] >= 1",
         "At line 2: In the quadratic expression, '^' or '*' is expected after a variable but '+' was found."},
        {"st\n . x >= 1", "At line 2: '. x >= 1' is not a valid number"},
        {"S.T.\n", "At line 1: '.' is not a valid number"},
        {"st\n : x >= 1", "At line 2: Illegal character ':'."},
        {"st\n x \x80 >= 1", "At line 2: Illegal character '\x80'."},
        {"st\n x >= 1e", "At line 2: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found."},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built) << c.text;
    }
}

TEST(LpReaderTest, AnEmptyInputOnlyBuilds) {
    RecordingCreator creator;
    EXPECT_EQ(parse("", creator), "");
    EXPECT_TRUE(creator.built);
    EXPECT_TRUE(creator.variables.empty());
    EXPECT_TRUE(creator.rows.empty());
}

TEST(LpReaderTest, ObjectiveSectionsAddToOneObjective) {
    RecordingCreator creator;
    ASSERT_EQ(parse("MAXIMUM\nobj: 3 x + 2y - z\n\\ a comment - 4 w\nminimize\n  other: - [ x^2 ]\nend", creator), "");
    EXPECT_EQ(creator.objectiveTerms, "3*x 2*y -1*z -1*x*x");
    EXPECT_EQ(creator.objectiveSense, 0);
    EXPECT_EQ(creator.objectiveName, "other");
    EXPECT_TRUE(creator.built);
}

TEST(LpReaderTest, KeywordsCountOnlyWhereTheirRulesSay) {
    RecordingCreator creator;
    const std::string text =
        "Maximize\n x + st\nSuch That\n c1: x + st >= 1 c2: y - free_ <= 2\n"
        "  c3 : bin3 + x1.5 = 3\nbin\n b1\nGENERALS g\nbounds\n x free\n -inf <= y <= infinity\n"
        "end\nanything after END is not read";
    ASSERT_EQ(parse(text, creator), "");
    EXPECT_EQ(creator.objectiveSense, 1);
    EXPECT_EQ(creator.objectiveTerms, "1*x 1*st");
    ASSERT_EQ(creator.rows.size(), 3u);
    EXPECT_EQ(creator.row(0), "1*x 1*st");
    EXPECT_EQ(creator.row(1), "1*y -1*free_");
    EXPECT_EQ(creator.row(2), "1*bin3 1*x1.5");
    EXPECT_EQ(creator.rowNames.at("c3"), 2);
    EXPECT_EQ(creator.variable("b1").type, 1);
    EXPECT_EQ(creator.variable("g").type, 2);
    EXPECT_EQ(creator.variable("x").lower, -INFINITY);
    EXPECT_EQ(creator.variable("x").upper, INFINITY);
    EXPECT_EQ(creator.variable("y").lower, -INFINITY);
    EXPECT_EQ(creator.variable("y").upper, INFINITY);
}

TEST(LpReaderTest, OperatorsNeedADelimiter) {
    RecordingCreator creator;
    ASSERT_EQ(parse("st\n x >= 3\n x>=-3\n x>=.5\n x > 1\n x = 2\n x <= 1e2\n2x1 < 4", creator), "");
    ASSERT_EQ(creator.rows.size(), 7u);
    const int32_t senses[] = {1, 1, 1, 1, 0, 2, 2};
    const double rhs[] = {3, -3, 0.5, 1, 2, 100, 4};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(creator.rows[i].sense, senses[i]) << i;
        EXPECT_EQ(creator.rows[i].rhs, rhs[i]) << i;
    }
    EXPECT_EQ(creator.row(6), "2*x1");
}

TEST(LpReaderTest, LabelsAndLinesOnlyMatterForKeywordsLabelsAndComments) {
    RecordingCreator creator;
    EXPECT_EQ(parse("st\n c1 : x >= 1\n c1: y\n >= 2\n c2\n", creator),
              "At line 5: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found.");
    RecordingCreator next;
    ASSERT_EQ(parse("st\n c1 : x >= 1\n c1: y\n >= 2\n", next), "");
    ASSERT_EQ(next.rows.size(), 2u);
    EXPECT_EQ(next.rowNames.at("c1"), 1);
    RecordingCreator colon;
    EXPECT_EQ(parse("st\n c1\n: x >= 1", colon), "At line 3: Illegal character ':'.");
}

TEST(LpReaderTest, BracketsScaleAndSignOnlyTheirOwnTerms) {
    RecordingCreator creator;
    ASSERT_EQ(parse("st\n [ x^2 + 2 x * y ] / 2 - [ y ^ 2 ] + 3 z <= 4\n q: - [ x^2 ] >= -1", creator), "");
    // The linear terms are handed over first, then the quadratic ones.
    EXPECT_EQ(creator.row(0), "3*z 0.5*x*x 1*x*y -1*y*y");
    EXPECT_EQ(creator.row(1), "-1*x*x");
    EXPECT_EQ(creator.rows[1].rhs, -1);
}

TEST(LpReaderTest, BoundsInEveryForm) {
    RecordingCreator creator;
    ASSERT_EQ(parse("bounds\n a >= -1e30\n b <= 4\n 3 = c\n 1 <= d <= 5\n 7 >= e >= 2\n -2 <= f\n 6 >= g\n h = 8\n"
                    " i <= inf",
                    creator),
              "");
    auto expectBounds = [&](const char* name, double lower, bool lowerSet, double upper, bool upperSet) {
        const auto& v = creator.variable(name);
        EXPECT_EQ(v.lower, lower) << name;
        EXPECT_EQ(v.lowerSet, lowerSet) << name;
        EXPECT_EQ(v.upper, upper) << name;
        EXPECT_EQ(v.upperSet, upperSet) << name;
    };
    expectBounds("a", -1e30, true, INFINITY, false);
    expectBounds("b", 0, false, 4, true);
    expectBounds("c", 3, true, 3, true);
    expectBounds("d", 1, true, 5, true);
    expectBounds("e", 2, true, 7, true);
    expectBounds("f", -2, true, INFINITY, false);
    expectBounds("g", 0, false, 6, true);
    expectBounds("h", 8, true, 8, true);
    expectBounds("i", 0, false, INFINITY, true);
}

TEST(LpReaderTest, InfinityWordsWithEitherSignBoundAColumn) {
    // The words LP writers use for absent bounds, ours included.
    struct Case {
        const char* line;
        double lower, upper;
    };
    const Case cases[] = {
        {"1 <= x <= +inf", 1, INFINITY},
        {"1 <= x <= +infinity", 1, INFINITY},
        {"1 <= x <= +INF", 1, INFINITY},
        {"-inf <= x <= 3", -INFINITY, 3},
        {"-infinity <= x <= +infinity", -INFINITY, INFINITY},
        {"x >= -inf", -INFINITY, INFINITY},
        {"x <= +inf", 0, INFINITY},
        {"x <= inf", 0, INFINITY},
        {"x <= infinity", 0, INFINITY},
        {"+inf >= x >= -2", -2, INFINITY},
    };
    for (const Case& c : cases) {
        RecordingCreator creator;
        ASSERT_EQ(parse(std::string("bounds\n ") + c.line, creator), "") << c.line;
        EXPECT_EQ(creator.variable("x").lower, c.lower) << c.line;
        EXPECT_EQ(creator.variable("x").upper, c.upper) << c.line;
    }
    RecordingCreator creator;
    EXPECT_EQ(parse("bounds\n x <= +3", creator), "At line 2: A number is expected for the bound, but '+' was found.");
}

TEST(LpReaderTest, ALineLongerThanTheBufferIsReadWhole) {
    std::string line = " c: x";
    line.reserve(4500000);
    while (line.size() < 4400000) line += " + x";
    RecordingCreator creator;
    ASSERT_EQ(parse("st\n" + line + " >= 1\n c2: y >= 2\n", creator), "");
    ASSERT_EQ(creator.rows.size(), 2u);
    EXPECT_EQ(creator.rows[0].terms.size(), 4 * ((line.size() - 5) / 4 + 1) - 1);
    EXPECT_EQ(creator.rows[0].rhs, 1.0);
    EXPECT_EQ(creator.row(1), "1*y");
}

TEST(LpReaderTest, TwoConstraintsWithOneLabelAreTwoRows) {
    RecordingCreator creator;
    ASSERT_EQ(parse("st\n c: x >= 1\n c: y >= 2\n", creator), "");
    ASSERT_EQ(creator.rows.size(), 2u);
    EXPECT_EQ(creator.rowNames.at("c"), 1);
}

TEST(LpReaderTest, ModelsBuiltFromLpFiles) {
    iotest::Solver s;
    std::istringstream in("minimize\n obj: x + 2 y\nst\n c1: x + y >= 1\ngeneral\n y\nsemis\n z\n");
    // The semi-continuous section is read; the builder refuses it at the end.
    EXPECT_EQ(iotest::errorOf([&] { readLpFile(s, in); }), "Semi-continuous variables are not supported");
    iotest::Solver general;
    std::istringstream text("minimize\n obj: x + 2 y\nst\n c1: x + y >= 1\ngeneral\n y\nend\n");
    readLpFile(general, text);
    const BModel& model = general->model();
    EXPECT_TRUE(model.isClosed());
    const int64_t y = model.findName("y");
    ASSERT_GE(y, 0);
    // A general integer without upper bound is unbounded above, as in the LP format.
    EXPECT_EQ(model.constantIntValue(model.operand(static_cast<uint32_t>(y), 0)), 0);
    EXPECT_EQ(model.constantIntValue(model.operand(static_cast<uint32_t>(y), 1)), INT64_MAX);
    EXPECT_GE(model.findName("obj"), 0);
    EXPECT_GE(model.findName("c1"), 0);
    EXPECT_EQ(model.constraintCount(), 1u);
}

}  // namespace
}  // namespace tarvek
