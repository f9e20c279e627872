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
    // The errors of the tokenizer and of the reader both come back as text, since construction and
    // run happen inside the call. Exceptions other than KernelError pass through and fail the
    // test. The creator belongs to the caller, who can look at what was recorded up to the error.
    return iotest::errorOf([&] {
        std::istringstream in(text);
        LpTokenizer tokenizer(in);
        LpReader(creator, tokenizer).run();
    });
}

// The message is compared in full, so the wording, the line number and the quoted token are all
// part of what the tests fix.
struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(LpReaderTest, ParseErrorsNameTheirLineAndToken) {
    // A hex escape in a C++ string takes in as many hex digits as follow it. The byte \x80 is
    // therefore followed by a space or a quote; a letter from a to f or a digit there would change
    // the character.
    const std::vector<ErrorCase> cases = {
        {"min: x",
         "At line 1:  A section name (such as MINIMIZE, MAXIMIZE, SUBJECT TO) is expected but identifier 'min' was found"},
        {"minimize\n x\nend extra",
         "At line 3:  A section name (such as MINIMIZE, MAXIMIZE, SUBJECT TO) is expected but variable 'end' was found"},
        {"sos\n s1: x:1", "At line 1: Special Ordered Sets are not supported."},
        {"bounds\n x >= +3", "At line 2: A number is expected for the bound, but '+' was found."},
        {"bounds\n 3 x", "At line 2: '>=', '<=', or '=' is expected for the bound, but variable 'x' was found."},
        {"bounds\n 3 <= 4", "At line 2: A variable name is expected for the bound, but number '4' was found."},
        {"bounds\n 1 <= x >= 2", "At line 2: The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds."},
        {"bounds\n 1 = x <= 2", "At line 2: The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds."},
        {"bounds\n x 3",
         "At line 2: FREE keyword, '<=', '>', '>=' or '<' is expected for the bound, but number '3' was found"},
        {"st\n x + y\n",
         "At line 2: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found."},
        {"st\n x >= y", "At line 2: A number is expected on the right side of the constraint but variable 'y' was found."},
        {"st\n x >=3", "At line 2: A number is expected on the right side of the constraint but '=' was found."},
        {"st\n x >= +3", "At line 2: A number is expected on the right side of the constraint but '+' was found."},
        {"st\n x + 3 >= 1",
         "At line 2: A constant term ('3') is not supported on the left side of a constraint: a number must be "
         "followed by a variable name, but '>=' was found."},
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
        {"S.T.\n",
         "At line 1: 'S.T.' is not a spelling of the SUBJECT TO keyword: write 'subject to', 'such that', 's.t', "
         "'st.' or 'st'."},
        {"st\n : x >= 1", "At line 2: Illegal character ':'."},
        {"st\n x \x80 >= 1", "At line 2: Illegal character '\x80'."},
        {"st\n x >= 1e",
         "At line 2: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found."},
        // An exponent's sign without digits is a number cut short, not 1 and a name e.
        {"st\n x + 1e+ y >= 1\nend", "At line 2: '1e+ y >= 1' is not a valid number"},
        {"st\n x >= 2E-\nend", "At line 2: '2E-' is not a valid number"},
        {"bounds\n x <= 1e+\nend", "At line 2: '1e+' is not a valid number"},
        // A file is whole only with its END: the rest may have been lost.
        {"minimize\n obj: x\nst\n c1: x >= 1\nbounds\n x <= 4\n",
         "At line 6: The END keyword is expected but END-OF-FILE was found."},
        {"minimize\n obj: x\nst\n c1: x >= 1\ngenerals\n x",
         "At line 6: The END keyword is expected but END-OF-FILE was found."},
        {"minimize\n obj: x\nst\n c1: x >= 1\nEn",
         "At line 5: A relational operator ('=', '>=', '<=', '>', '<') is expected but END-OF-FILE was found."},
        {"\n  \n\\ only a comment\n", "At line 3: The file is empty."},
        {"", "At line 1: The file is empty."},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        // The builder must not be run after a parse error, or a half-read program would pass for a
        // whole one.
        EXPECT_FALSE(creator.built) << c.text;
    }
}

// A file cut anywhere before its END (mid-word and mid-number included) is
// refused with an error naming a line, and nothing is built: the cut may
// have taken a row, a bound or the integrality of a column.
TEST(LpReaderTest, EveryCutOfAWholeFileIsRefused) {
    // The text has one section of each main kind, a bracketed term, an exponent and a negative
    // bound, so that the cuts fall inside many different tokens.
    const std::string whole =
        "\\ all sections\nMaximize\n obj: 5 x + 4 y + [ x ^ 2 ] / 2\nSubject To\n c1: 2 x + 3 y <= 8\n"
        " c2: - x + 1.5e1 y >= -11\nBounds\n -2 <= y <= 3\n x = -1\nGenerals\n y\nBinaries\n b\nEnd\n";
    RecordingCreator complete;
    ASSERT_EQ(parse(whole, complete), "");
    const size_t end = whole.rfind("End");
    // The lengths run from 0, the empty file, to end + 2, where the last word is "En" and reads as
    // a name. At end + 3 the END keyword is whole and the file is valid, so the loop stops before
    // it.
    for (size_t k = 0; k < end + 3; ++k) {
        RecordingCreator creator;
        const std::string error = parse(whole.substr(0, k), creator);
        // rfind with position 0 can match at the start alone, so this tests that the message
        // begins with "At line ". The exact message depends on where the cut falls and is left
        // open.
        EXPECT_EQ(error.rfind("At line ", 0), 0u) << k << ": " << whole.substr(0, k);
        EXPECT_FALSE(creator.built) << k;
    }
    // Only the line feed after End is missing here. Nothing of the program is lost, so the text is
    // accepted.
    RecordingCreator withoutLineFeed;
    EXPECT_EQ(parse(whole.substr(0, end + 3), withoutLineFeed), "");
}

// The counterpart of the empty file, which is an error: the END keyword alone shows that the file
// is complete, so a program without columns and rows is built.
TEST(LpReaderTest, AFileOfOnlyEndBuildsAnEmptyProgram) {
    RecordingCreator creator;
    EXPECT_EQ(parse("end", creator), "");
    EXPECT_TRUE(creator.built);
    EXPECT_TRUE(creator.variables.empty());
    EXPECT_TRUE(creator.rows.empty());
}

// What the format does not say, or says twice, is refused where the file says
// it: a second objective section (its terms would join the first's under
// the last sense), a constant term, "s.t." (the spelling s.t leaves its full
// stop), a right-hand side no point of the row can meet.
TEST(LpReaderTest, WhatTheFormatCannotMeanIsRefusedAtItsLine) {
    const std::vector<ErrorCase> cases = {
        {"minimize\n obj: x + y\nst\n c: x >= 1\n d: y >= 1\nmaximize\n obj2: x\nend",
         "At line 6: Only one objective is supported, but a second objective section (MAXIMIZE keyword) was found; "
         "the first is at line 1."},
        {"\\ one\nmax\n\nst\n c: x >= 1\nminimum\n x\nend",
         "At line 6: Only one objective is supported, but a second objective section (MINIMIZE keyword) was found; "
         "the first is at line 2."},
        {"minimize\nminimize\n obj: x\nend",
         "At line 2: Only one objective is supported, but a second objective section (MINIMIZE keyword) was found; "
         "the first is at line 1."},
        {"minimize\n obj: x + y + 7\nst\n c: x >= 1\nend",
         "At line 2: A constant term ('7') is not supported in the objective 'obj': a number must be followed by a "
         "variable name, but 'SUBJECT TO' keyword was found."},
        {"minimize\n obj: x + y +\n\n 7.5e1\nend",
         "At line 4: A constant term ('7.5e1') is not supported in the objective 'obj': a number must be followed by "
         "a variable name, but END keyword was found."},
        {"min\n - 7 + x\nend",
         "At line 2: A constant term ('7') is not supported in the objective: a number must be followed by a "
         "variable name, but '+' was found."},
        {"st\n c: x + 3 >= 1\nend",
         "At line 2: A constant term ('3') is not supported on the left side of the constraint 'c': a number must be "
         "followed by a variable name, but '>=' was found."},
        {"st\n 3 >= x\nend",
         "At line 2: A constant term ('3') is not supported on the left side of a constraint: a number must be "
         "followed by a variable name, but '>=' was found."},
        // Not a constant: a coefficient written with '*' stays the term error.
        {"st\n 3 * x >= 1\nend",
         "At line 2: A variable name or a number is expected in linear expression but '*' was found."},
        {"minimize\n obj: x\ns.t.\n c: x >= 1\nend",
         "At line 3: 's.t.' is not a spelling of the SUBJECT TO keyword: write 'subject to', 'such that', 's.t', "
         "'st.' or 'st'."},
        {"st\n c: x >= inf\nend", "At line 2: The right-hand side of the constraint 'c' cannot be +infinity."},
        {"st\n x + y = 1e400\nend", "At line 2: The right-hand side of a constraint cannot be +infinity."},
        {"st\n c: x <= - inf\nend", "At line 2: The right-hand side of the constraint 'c' cannot be -infinity."},
        {"st\n c: x =\n -infinity\nend", "At line 3: The right-hand side of the constraint 'c' cannot be -infinity."},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built) << c.text;
    }
    // One objective, "s.t" and "s.t" before a number, an infinity on the side
    // a row does not bound.
    RecordingCreator creator;
    // The same constructs in their valid forms. The comment line hides "- 4 w", so no term on w
    // appears. The sign before the bracket applies to x^2 and gives -1*x*x. "s.t.5 x" is the
    // keyword s.t followed by the coefficient .5, which opens the constraint section a second
    // time. Infinity is allowed for <= when positive and for >= when negative, as such a row does
    // not limit anything.
    ASSERT_EQ(parse("MAXIMUM\nobj: 3 x + 2y - z\n\\ a comment - 4 w\n - [ x^2 ]\ns.t\n c: x <= inf\n"
                    "s.t.5 x >= -1e400\nend",
                    creator),
              "");
    EXPECT_EQ(creator.objectiveTerms, "3*x 2*y -1*z -1*x*x");
    EXPECT_EQ(creator.objectiveSense, 1);
    EXPECT_EQ(creator.objectiveName, "obj");
    ASSERT_EQ(creator.rows.size(), 2u);
    EXPECT_EQ(creator.rows[0].rhs, INFINITY);
    EXPECT_EQ(creator.row(1), "0.5*x");
    EXPECT_EQ(creator.rows[1].rhs, -INFINITY);
}

// The builder's refusal of a variable names the line that made it so: the
// later of its type's and its bounds' lines, or its type's line alone.
TEST(LpReaderTest, VariablesTheBuilderRefusesAreNamedWithTheirLine) {
    const std::string head = "minimize\n obj: x + z\nst\n c: x >= 1\n";  // lines 1 to 4
    const std::vector<ErrorCase> cases = {
        {head + "bounds\n x <= 3\nbinary\n x\nend",
         "At line 8: Bounds of binary variable must be [0, 1] but [0, 3] was found (variable 'x')"},
        {head + "binary\n z\n x\nbounds\n -1 <= x\n\nend",
         "At line 9: Bounds of binary variable must be [0, 1] but [-1, inf] was found (variable 'x')"},
        {head + "semis\n z\nbounds\n z <= 4\nend",
         "At line 6: Semi-continuous variables are not supported (variable 'z')"},
        {head + "bounds\n x >= 5\n z free\n x <= 3\nend",
         "At line 8: The bounds [5, 3] of the variable 'x' leave it no value"},
        {head + "bounds\n 2.5 <= x <= 2.7\ngeneral\n x\nend",
         "At line 8: The bounds [2.5, 2.7] of the integer variable 'x' leave it no value"},
        {head + "general\n x\nbounds\n x <= -1\nend",
         "At line 8: The bounds [0, -1] of the integer variable 'x' leave it no value"},
    };
    for (const ErrorCase& c : cases) {
        // These cases need the real builder, since the refusals come from building the model. The
        // recording creator would accept the columns.
        iotest::Solver s;
        std::istringstream in(c.text);
        EXPECT_EQ(iotest::errorOf([&] { readLpFile(s, in); }), c.message) << c.text;
        EXPECT_FALSE(s->model().isClosed()) << c.text;
    }
}

// A keyword in the middle of an expression is an ordinary name, as st is in "x + st", and so are
// names that merely begin like one, such as free_ and bin3. At the start of a line GENERALS counts
// even with a name after it, while "end extra" in the error test reads end as a variable. Two
// constraints may share a line.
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
    // The recorded map leads from a label to a row index, counted from 0. Using at makes a missing
    // label throw instead of adding an entry.
    EXPECT_EQ(creator.rowNames.at("c3"), 2);
    // The recorded type codes are 1 for a column of the binary section and 2 for one of the
    // general section.
    EXPECT_EQ(creator.variable("b1").type, 1);
    EXPECT_EQ(creator.variable("g").type, 2);
    EXPECT_EQ(creator.variable("x").lower, -INFINITY);
    EXPECT_EQ(creator.variable("x").upper, INFINITY);
    EXPECT_EQ(creator.variable("y").lower, -INFINITY);
    EXPECT_EQ(creator.variable("y").upper, INFINITY);
}

TEST(LpReaderTest, OperatorsNeedADelimiter) {
    RecordingCreator creator;
    // ">=" may be followed directly by a sign or a point, as in "x>=-3" and "x>=.5", but not by a
    // digit. '>' and '<' mean the same as '>=' and '<='. A coefficient may touch its variable:
    // "2x1" is 2 times x1.
    ASSERT_EQ(parse("st\n x >= 3\n x>=-3\n x>=.5\n x > 1\n x = 2\n x <= 1e2\n2x1 < 4\nend", creator), "");
    ASSERT_EQ(creator.rows.size(), 7u);
    // The recorded senses are 0 for an equality, 1 for >= and 2 for <=, in the order of the seven
    // rows.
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
    // Line breaks inside a constraint do not matter: "c1: y" and ">= 2" form one row. The repeated
    // label leads to the later row, index 1.
    ASSERT_EQ(parse("st\n c1 : x >= 1\n c1: y\n >= 2\nend\n", next), "");
    ASSERT_EQ(next.rows.size(), 2u);
    EXPECT_EQ(next.rowNames.at("c1"), 1);
    RecordingCreator colon;
    // A label and its colon must share a line, though a space may stand between them. On the next
    // line the colon is no longer part of a label and is refused as a character.
    EXPECT_EQ(parse("st\n c1\n: x >= 1", colon), "At line 3: Illegal character ':'.");
}

TEST(LpReaderTest, BracketsScaleAndSignOnlyTheirOwnTerms) {
    RecordingCreator creator;
    // Dividing by 2 halves the terms of the first bracket: x^2 gives 0.5 and 2 x * y gives 1.
    // Neither the division nor the minus of the second bracket reaches 3 z, which keeps its
    // coefficient.
    ASSERT_EQ(parse("st\n [ x^2 + 2 x * y ] / 2 - [ y ^ 2 ] + 3 z <= 4\n q: - [ x^2 ] >= -1\nend", creator), "");
    // The linear terms are handed over first, then the quadratic ones.
    EXPECT_EQ(creator.row(0), "3*z 0.5*x*x 1*x*y -1*y*y");
    EXPECT_EQ(creator.row(1), "-1*x*x");
    EXPECT_EQ(creator.rows[1].rhs, -1);
}

TEST(LpReaderTest, BoundsInEveryForm) {
    RecordingCreator creator;
    ASSERT_EQ(parse("bounds\n a >= -1e30\n b <= 4\n 3 = c\n 1 <= d <= 5\n 7 >= e >= 2\n -2 <= f\n 6 >= g\n h = 8\n"
                    " i <= inf\n j = -3\n k = -0\nend",
                    creator),
              "");
    // The set flags are checked beside the values because a default and a given bound can be
    // equal: "i <= inf" leaves the upper bound at infinity but marks it as set. The builder treats
    // the two differently, for example when a negative upper bound meets a lower bound of 0.
    auto expectBounds = [&](const char* name, double lower, bool lowerSet, double upper, bool upperSet) {
        const auto& v = creator.variable(name);
        EXPECT_EQ(v.lower, lower) << name;
        EXPECT_EQ(v.lowerSet, lowerSet) << name;
        EXPECT_EQ(v.upper, upper) << name;
        EXPECT_EQ(v.upperSet, upperSet) << name;
    };
    expectBounds("a", -1e30, true, INFINITY, false);
    // A bound given on one side leaves the other at its default, 0 below or infinity above, and
    // not set. An equality, as for c, h and j, sets both sides. When the number comes first the
    // operator is read from the number's side, so "6 >= g" is an upper bound.
    expectBounds("b", 0, false, 4, true);
    expectBounds("c", 3, true, 3, true);
    expectBounds("d", 1, true, 5, true);
    expectBounds("e", 2, true, 7, true);
    expectBounds("f", -2, true, INFINITY, false);
    expectBounds("g", 0, false, 6, true);
    expectBounds("h", 8, true, 8, true);
    expectBounds("i", 0, false, INFINITY, true);
    // A negative fixed value, as the LP writer puts a fixed column.
    expectBounds("j", -3, true, -3, true);
    // The value -0 compares equal to 0, so this passes for a zero of either sign.
    expectBounds("k", 0, true, 0, true);
}

TEST(LpReaderTest, InfinityWordsWithEitherSignBoundAColumn) {
    // The words LP writers use for absent bounds, ours included.
    struct Case {
        const char* line;
        double lower, upper;
    };
    // The side a line does not mention keeps its default: "x >= -inf" expects an upper bound of
    // infinity, and "x <= inf" a lower bound of 0. The words are read without regard to case.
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
        ASSERT_EQ(parse(std::string("bounds\n ") + c.line + "\nend", creator), "") << c.line;
        EXPECT_EQ(creator.variable("x").lower, c.lower) << c.line;
        EXPECT_EQ(creator.variable("x").upper, c.upper) << c.line;
    }
    // The plus sign is accepted before an infinity word but not before a number, so the sign has
    // to be read together with the word that follows it.
    RecordingCreator creator;
    EXPECT_EQ(parse("bounds\n x <= +3", creator), "At line 2: A number is expected for the bound, but '+' was found.");
}

// An infinite bound is an absent one; a lower bound of +infinity or an
// upper bound of -infinity leaves the column no value, and is refused.
TEST(LpReaderTest, InfiniteBoundsThatLeaveNoValueAreRefused) {
    // An equality sets both bounds, and the message names the side that the infinity makes
    // impossible: "x = inf" fails as a lower bound, "x = -inf" as an upper bound. A literal too
    // large for a double, such as 1e400, counts as infinity here too.
    const ErrorCase cases[] = {
        {"bounds\n x >= inf\nend", "At line 2: The lower bound of the variable 'x' cannot be +infinity."},
        {"bounds\n x >= 1e400\nend", "At line 2: The lower bound of the variable 'x' cannot be +infinity."},
        {"bounds\n inf <= x\nend", "At line 2: The lower bound of the variable 'x' cannot be +infinity."},
        {"bounds\n x = inf\nend", "At line 2: The lower bound of the variable 'x' cannot be +infinity."},
        {"bounds\n x = -inf\nend", "At line 2: The upper bound of the variable 'x' cannot be -infinity."},
        {"bounds\n x <= -infinity\nend", "At line 2: The upper bound of the variable 'x' cannot be -infinity."},
        {"bounds\n -inf >= x\nend", "At line 2: The upper bound of the variable 'x' cannot be -infinity."},
        {"bounds\n -2 <= x <= -1e400\nend", "At line 2: The upper bound of the variable 'x' cannot be -infinity."},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built) << c.text;
    }
}

// Coefficients of rows and of the objective are finite and at most 1e20 in
// magnitude: the solver takes larger ones for infinities. The message names
// the variable and the row.
TEST(LpReaderTest, CoefficientsOutOfRangeNameTheirVariableAndRow) {
    // Shared ending of the messages; the cases supply the coefficient, the variable and the place.
    // Without a label the place reads "in the objective" or "in a constraint".
    const std::string range = " is out of range: coefficients must be finite and at most 1e20 in magnitude.";
    // A linear coefficient is quoted as it is written, such as 1e400 or Infinity. For a bracket
    // the limit applies to the result of the division, so the message shows the computed value: 1
    // / 0 gives inf, and 1e300 / 1e-300 overflows to inf although both numbers are finite. A
    // square names its variable twice.
    const ErrorCase cases[] = {
        {"min\n obj: inf x\nend", "At line 2: The coefficient 'inf' of the variable 'x' in the objective 'obj'" + range},
        {"min\n 2 y - Infinity x\nend",
         "At line 2: The coefficient 'Infinity' of the variable 'x' in the objective" + range},
        {"st\n c1: 1e400 x >= 1\nend",
         "At line 2: The coefficient '1e400' of the variable 'x' in the constraint 'c1'" + range},
        {"st\n x - 1e400 y >= 1\nend", "At line 2: The coefficient '1e400' of the variable 'y' in a constraint" + range},
        {"st\n c1: x + 1.5e20 y >= 1\nend",
         "At line 2: The coefficient '1.5e20' of the variable 'y' in the constraint 'c1'" + range},
        {"st\n c: [ x ^ 2 ] / 0 >= 1\nend",
         "At line 2: The coefficient 'inf' of the variables 'x' and 'x' in the constraint 'c'" + range},
        {"max\n o: [ 1e300 x * y ] / 1e-300\nend",
         "At line 2: The coefficient 'inf' of the variables 'x' and 'y' in the objective 'o'" + range},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built) << c.text;
    }
    // 1e20 itself is a coefficient; a right-hand side or a bound may be larger.
    RecordingCreator creator;
    // The limit is inclusive and holds for either sign. It does not extend to the right-hand side,
    // here 1e30, nor to the bound of 1e25 on y.
    ASSERT_EQ(parse("min\n obj: 1e20 x - 1e20 y\nst\n c: 1e20 x >= 1e30\n d: x <= inf\nbounds\n y <= 1e25\nend",
                    creator),
              "");
    EXPECT_EQ(creator.objectiveTerms, "1e+20*x -1e+20*y");
    EXPECT_EQ(creator.rows[0].rhs, 1e30);
    EXPECT_EQ(creator.rows[1].rhs, INFINITY);
}

TEST(LpReaderTest, ALineLongerThanTheBufferIsReadWhole) {
    // The line starts with five characters and one term, and the loop adds four characters and one
    // term at a time until it reaches 4400000. The final length is 4400001, with 1100000 terms.
    std::string line = " c: x";
    line.reserve(4500000);
    while (line.size() < 4400000) line += " + x";
    RecordingCreator creator;
    ASSERT_EQ(parse("st\n" + line + " >= 1\n c2: y >= 2\nend\n", creator), "");
    ASSERT_EQ(creator.rows.size(), 2u);
    // The terms are recorded as text, three characters for "1*x" and a space between neighbours,
    // so n terms take 4n - 1 characters. Two terms give "1*x 1*x", which is 7. The number of terms
    // is (line.size() - 5) / 4 + 1. A term lost or doubled where the buffer is refilled would
    // change the length.
    EXPECT_EQ(creator.rows[0].terms.size(), 4 * ((line.size() - 5) / 4 + 1) - 1);
    EXPECT_EQ(creator.rows[0].rhs, 1.0);
    // The short row after the long line shows that reading goes on at the right place.
    EXPECT_EQ(creator.row(1), "1*y");
}

TEST(LpReaderTest, TwoConstraintsWithOneLabelAreTwoRows) {
    RecordingCreator creator;
    // A repeated label is not an error and does not merge the rows. Both are kept, and the label
    // leads to the later one.
    ASSERT_EQ(parse("st\n c: x >= 1\n c: y >= 2\nend\n", creator), "");
    ASSERT_EQ(creator.rows.size(), 2u);
    EXPECT_EQ(creator.rowNames.at("c"), 1);
}

TEST(LpReaderTest, ModelsBuiltFromLpFiles) {
    // The whole path from text to model, with the real builder in place of the recording one. A
    // second solver takes the same text without the semi-continuous section, so the refused
    // attempt leaves nothing behind in the model that is checked.
    iotest::Solver s;
    std::istringstream in("minimize\n obj: x + 2 y\nst\n c1: x + y >= 1\ngeneral\n y\nsemis\n z\nend\n");
    // The semi-continuous section is read; the builder refuses it at the end.
    EXPECT_EQ(iotest::errorOf([&] { readLpFile(s, in); }),
              "At line 8: Semi-continuous variables are not supported (variable 'z')");
    iotest::Solver general;
    std::istringstream text("minimize\n obj: x + 2 y\nst\n c1: x + y >= 1\ngeneral\n y\nend\n");
    readLpFile(general, text);
    const BModel& model = general->model();
    EXPECT_TRUE(model.isClosed());
    const int64_t y = model.findName("y");
    // findName gives a negative number for an unknown name. The ASSERT stops the test before that
    // number is cast to an unsigned id and used to read operands.
    ASSERT_GE(y, 0);
    // A general integer without upper bound is unbounded above, as in the LP format.
    EXPECT_EQ(model.constantIntValue(model.operand(static_cast<uint32_t>(y), 0)), 0);
    // Operand 0 is the lower bound and operand 1 the upper. An integer column for which the
    // builder is given no bounds becomes int(0, 1), so this value shows that a general column read
    // from a file does not end up with that default.
    EXPECT_EQ(model.constantIntValue(model.operand(static_cast<uint32_t>(y), 1)), INT64_MAX);
    EXPECT_GE(model.findName("obj"), 0);
    EXPECT_GE(model.findName("c1"), 0);
    // The integrality of y and the default bounds add no constraints of their own, so c1 is the
    // only one.
    EXPECT_EQ(model.constraintCount(), 1u);
}

}  // namespace
}  // namespace tarvek
