// The MPS reader: sections in their order, fields split at blanks, bound
// types, quadratic sections, and every error with its line.
#include "io/MpsReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "RecordingCreator.h"
#include "kernel/BModel.h"

namespace tarvek {
namespace {

using iotest::RecordingCreator;

// Runs the reader over the text and returns its error message. A text that is read whole gives "",
// which is why the tests compare with the empty string. The creator belongs to the caller, so what
// was recorded can still be examined after a refusal.
std::string parse(const std::string& text, RecordingCreator& creator) {
    return iotest::errorOf([&] {
        std::istringstream in(text);
        MpsReader(creator, in).run();
    });
}

const std::string kRows = "NAME test\nROWS\n N obj\n L c1\n G c2\n E c3\n";
const std::string kColumns = kRows + "COLUMNS\n x obj 1 c1 2\n x c2 3\n y c3 4\n";

// A text and the whole message expected for it. The comparison is exact, down to the two blanks
// before "but" in the message about section names.
struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(MpsReaderTest, ErrorsNameTheirLine) {
    const std::vector<ErrorCase> cases = {
        {"FOO\n", "At line 1: A section name (such as NAME, ROWS, COLUMNS, ...) is expected  but 'FOO' was found."},
        {"NAME a\nNAME b\n", "At line 2: Wrong order for section 'NAME'."},
        {kRows + "ROWS\n", "At line 7: Wrong order for section 'ROWS'."},
        {kColumns + "RANGES\n", "At line 11: Wrong order for section 'RANGES'."},
        {kColumns + "BOUNDS\n", "At line 11: Wrong order for section 'BOUNDS'."},
        {kColumns + "QUADOBJ\n", "At line 11: Wrong order for section 'QUADOBJ'."},
        {kColumns + "RHS\nRHS\n", "At line 12: Wrong order for section 'RHS'."},
        {kColumns + "RHS\nCOLUMNS\n", "At line 12: Wrong order for section 'COLUMNS'."},
        {kRows + "OBJSENSE\n", "At line 7: Wrong order for section 'OBJSENSE'."},
        {"SOS\n", "At line 1: Special Ordered Sets are not supported."},
        {"OBJSENSE MAX\nROWS\n", "At line 2: The sense of the objective is missing."},
        {"OBJSENSE\n", "At line 2: The sense of the objective is missing."},
        {"OBJSENSE\n\n    MAXIMIZE\n", "At line 3: Objective sense is not recognized. Only 'MIN' and 'MAX' are supported."},
        {"OBJSENSE\n    max\n", "At line 2: Objective sense is not recognized. Only 'MIN' and 'MAX' are supported."},
        {"OBJNAME\n  a b\n", "At line 2: The name of the objective is missing."},
        {"OBJNAME\nROWS\n", "At line 2: The name of the objective is missing."},
        {"ROWS\n N obj extra\n", "At line 2: 2 fields are required in the 'ROWS' section."},
        {"ROWS\n EE r\n", "At line 2: The sense of the row must be N, G, L or E"},
        {"ROWS\n e r\n", "At line 2: The sense 'e' for the row is not supported."},
        {kRows + "COLUMNS\n x obj 1 c1\n", "At line 8: 3 or 5 fields are required in the 'COLUMNS' section."},
        {kRows + "COLUMNS\n m 'MARKER' 'INTMID'\n", "At line 8: marker 'INTMID' is not supported or is not recognized."},
        {kRows + "COLUMNS\n x c9 1\n", "At line 8: The constraint 'c9' was not declared in the ROWS section."},
        {kRows + "COLUMNS\n x c1 1.2.3\n", "At line 8: '1.2.3' is not a valid number"},
        {kRows + "COLUMNS\n x c1 inf\n", "At line 8: 'inf' is not a valid number"},
        {kRows + "COLUMNS\n x c1 0x10\n", "At line 8: '0x10' is not a valid number"},
        {kColumns + "RHS\n c1\n", "At line 12: 3 or 5 fields are required in the 'RHS' section."},
        {kColumns + "RHS\n R c1 1 c2 2 x\n", "At line 12: 3 or 5 fields are required in the 'RHS' section."},
        // Four fields take an empty set name in front: the pairs are then (R, c1) and (1, c2).
        {kColumns + "RHS\n R c1 1 c2\n", "At line 12: The constraint 'R' was not declared in the ROWS section."},
        {kColumns + "RHS\n R c9 1\n", "At line 12: The constraint 'c9' was not declared in the ROWS section."},
        {kColumns + "RHS\nRANGES\n c1 1\n", "At line 13: 3 or 5 fields are required in the 'RANGES' section."},
        {kColumns + "RHS\nRANGES\n R obj 1\n", "At line 13: The constraint 'obj' was not declared in the ROWS section."},
        {kColumns + "RHS\nBOUNDS\n UP x\n", "At line 13: At least 3 fields are required in the 'BOUNDS' section."},
        {kColumns + "RHS\nBOUNDS\n UI x 4\n", "At line 13: You must specify a bound for 'UI' in the 'BOUNDS' section."},
        {kColumns + "RHS\nBOUNDS\n LO B x 1 2\n", "At line 13: You must specify a bound for 'LO' in the 'BOUNDS' section."},
        {kColumns + "RHS\nBOUNDS\n FX B x one\n", "At line 13: 'one' is not a valid number"},
        {kColumns + "RHS\nBOUNDS\n SC B x 1\n", "At line 13: Semi-continuous variables are not supported."},
        {kColumns + "RHS\nBOUNDS\n XX B x\n", "At line 13: A valid bound type is expected in the BOUNDS section."},
        // A bound names a column of COLUMNS, as an entry names a row of ROWS.
        {kColumns + "RHS\nBOUNDS\n UP BND nosuch 5\n",
         "At line 13: The variable 'nosuch' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nBOUNDS\n UP nosuch 5\n",
         "At line 13: The variable 'nosuch' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nBOUNDS\n UP B x 4\n BV B X\n",
         "At line 14: The variable 'X' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nBOUNDS\n FR B w\n", "At line 13: The variable 'w' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nBOUNDS\n LI B w 1\n",
         "At line 13: The variable 'w' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nQUADOBJ\n x y\n", "At line 13: At least 3 fields are required in the 'QUADOBJ' section."},
        {kColumns + "RHS\nQMATRIX\n x y\n", "At line 13: Exactly 3 fields are required in the 'QMATRIX' section."},
        {kColumns + "RHS\nQCMATRIX\n", "At line 12: The constraint name must be defined in the 'QCMATRIX' section."},
        {kColumns + "RHS\nQCMATRIX c9\n", "At line 12: The constraint 'c9' was not declared in the ROWS section."},
        {kColumns + "RHS\nQCMATRIX c1\n x y\n", "At line 13: Exactly 3 fields are required in the 'QCMATRIX' section."},
        {kColumns + "RHS\nQUADOBJ\n x w 1\n",
         "At line 13: The variable 'w' was not declared in the COLUMNS section."},
        {kColumns + "RHS\nQCMATRIX c1\n w x 1\n",
         "At line 13: The variable 'w' was not declared in the COLUMNS section."},
        // A file is whole only with its ENDATA; ROWS and COLUMNS are needed too.
        {"", "At line 1: The file is empty."},
        {"\n* a comment\n\n", "At line 3: The file is empty."},
        {kColumns, "At line 10: The section ENDATA is expected but the end of the file was found."},
        {kRows + "COLUMNS\n x obj 1 c1", "At line 8: 3 or 5 fields are required in the 'COLUMNS' section."},
        {kColumns + "RHS\n R c1 1", "At line 12: The section ENDATA is expected but the end of the file was found."},
        {kColumns + "RHS\nBOUNDS\n UP x 4\n",
         "At line 13: The section ENDATA is expected but the end of the file was found."},
        {kColumns + "RHS\nENDA",
         "At line 12: A section name (such as NAME, ROWS, COLUMNS, ...) is expected  but 'ENDA' was found."},
        {"NAME t\nENDATA\n", "At line 2: The section 'ROWS' is missing."},
        {kRows + "ENDATA\n", "At line 7: The section 'COLUMNS' is missing."},
        {"NAME t\nCOLUMNS\nENDATA\n", "At line 3: The section 'ROWS' is missing."},
    };
    // The text is streamed into the comparison because many cases share a message or a line
    // number; a failure would otherwise not tell which file it came from.
    for (const ErrorCase& c : cases) {
        // A fresh creator for each case: the built flag of one file must not be seen by the check
        // of the next.
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built);
    }
}

// A file cut anywhere before the end of its ENDATA is refused with an error
// naming a line, and nothing is built.
TEST(MpsReaderTest, EveryCutOfAWholeFileIsRefused) {
    // The objective sense must stand before ROWS, so the NAME line of kColumns is cut off by its
    // length and the text joined on after OBJSENSE. The file then goes through markers, ranges,
    // bounds and a quadratic section, and has numbers such as 1.5e1 and -2.5, so that cuts fall
    // inside tokens as well as between lines.
    const std::string whole = "NAME t\nOBJSENSE\n    MAX\n" + kColumns.substr(std::string("NAME test\n").size()) +
                              " MARKER 'MARKER' 'INTORG'\n k c1 1.5e1\n MARKER 'MARKER' 'INTEND'\n"
                              "RHS\n R c1 1 c2 -2.5\nRANGES\n R c3 4\nBOUNDS\n UP B x 4\n FX B k -3\n"
                              "QUADOBJ\n x y 2\nENDATA\n";
    RecordingCreator complete;
    // The uncut file has to be accepted first. If it had an error of its own, each longer cut
    // would fail for that reason and the loop would prove nothing about cutting.
    ASSERT_EQ(parse(whole, complete), "");
    // The position just past the last letter of ENDATA, whose length is 6. The longest text in the
    // loop has end - 1 characters and so stops at "ENDAT".
    const size_t end = whole.rfind("ENDATA") + 6;
    for (size_t k = 0; k < end; ++k) {
        RecordingCreator creator;
        const std::string error = parse(whole.substr(0, k), creator);
        // With 0 as the start position, rfind can match at the front of the string and nowhere
        // else, so this asks whether the error begins with "At line ". An empty error, meaning an
        // accepted cut, fails it too.
        EXPECT_EQ(error.rfind("At line ", 0), 0u) << k << ": " << whole.substr(0, k);
        EXPECT_FALSE(creator.built) << k;
    }
    // The first length that must be accepted: ENDATA is whole and just its line feed is gone.
    RecordingCreator withoutLineFeed;
    EXPECT_EQ(parse(whole.substr(0, end), withoutLineFeed), "");
}

TEST(MpsReaderTest, LinesAreShorterThan1024BytesWithTheirLineFeed) {
    RecordingCreator accepted;
    // The star, 1021 letters and the line feed make 1023 bytes, the longest line allowed.
    EXPECT_EQ(parse("*" + std::string(1021, 'c') + "\n" + kColumns + "ENDATA\n", accepted), "");
    RecordingCreator refused;
    // One letter more makes 1024 bytes with the line feed. Comment lines are held to the limit
    // too, although their content is skipped.
    EXPECT_EQ(parse("ROWS\n*" + std::string(1022, 'c') + "\n", refused),
              "At line 2: Line is too long. Length is limited to 1024");
    RecordingCreator last;
    // The same 1023 characters, now without a line feed and after ENDATA, do not make the parse
    // fail.
    EXPECT_EQ(parse(kColumns + "ENDATA\n*" + std::string(1022, 'c'), last), "");
}

TEST(MpsReaderTest, AWholeProgram) {
    RecordingCreator creator;
    // The lines vary on purpose: one or two pairs to a line, RHS and LO lines without a set name,
    // a column between integer markers, a second N row, and text after ENDATA that would be an
    // error if it were read.
    const std::string text =
        "* a comment\nNAME          EXAMPLE\nOBJSENSE\n    MAX\nROWS\n N  COST\n L  LIM1\n G  LIM2\n E  MYEQN\n N  FREE\n"
        "COLUMNS\n    X1        COST         1.0   LIM1         1.0\n    X1        LIM2         1.0\n"
        "    MARKER    'MARKER'     'INTORG'\n    X2        COST         2.0   LIM1         1.0\n"
        "    X2        MYEQN       -1.0   FREE     9\n    MARKER    'MARKER'     'INTEND'\n"
        "    X3        COST        -1.0   MYEQN        1.0\n    Y         FREE         1\n    Z         FREE         1\n"
        "RHS\n    RHS       COST        99   LIM1         4.0\n    LIM2         1.0\n    RHS       MYEQN        7.0\n"
        "RANGES\n    RNG       LIM1         2.5   MYEQN       -3\n"
        "BOUNDS\n UP BND       X1           4.0\n LO X2 -1\n MI BND X3\n BV BND Y\n FR BND Z\n PL BND X2\n"
        "QUADOBJ\n X1 X1 4\n X1 X2 3\nQCMATRIX LIM2\n X1 X3 5\nENDATA\nnot read\n";
    ASSERT_EQ(parse(text, creator), "");
    EXPECT_TRUE(creator.built);
    // The recorder keeps plain codes: the objective sense is 1 for MAX.
    EXPECT_EQ(creator.objectiveSense, 1);
    EXPECT_EQ(creator.objectiveName, "COST");
    // QUADOBJ lists one triangle of Q in x'Qx/2. The diagonal entry 4 is therefore halved to
    // 2*X1*X1, while 3 for X1 X2 stands for both symmetric entries, and 3/2 + 3/2 gives 3*X1*X2.
    EXPECT_EQ(creator.objectiveTerms, "1*X1 2*X2 -1*X3 2*X1*X1 3*X1*X2");
    // Five rows are declared and four recorded: COST, the first N row, became the objective and
    // takes no index. LIM1, LIM2, MYEQN and FREE are 0 to 3.
    ASSERT_EQ(creator.rows.size(), 4u);
    EXPECT_EQ(creator.rows[0].sense, 2);
    EXPECT_EQ(creator.row(0), "1*X1 1*X2");
    EXPECT_EQ(creator.rows[0].rhs, 4.0);
    // A range is handed on as written, sign included. The -3 of MYEQN below keeps its minus, since
    // on an E row the sign tells on which side of the right-hand side the interval lies.
    EXPECT_EQ(creator.rows[0].range, 2.5);
    // A QCMATRIX entry joins the linear terms of the row named on the section line, with its
    // coefficient unchanged: 5 stays 5, whereas QUADOBJ halves its diagonal.
    EXPECT_EQ(creator.row(1), "1*X1 5*X1*X3");
    // This value comes from the line "LIM2 1.0", whose two fields are a row and a number; the set
    // name is left out.
    EXPECT_EQ(creator.rows[1].rhs, 1.0);
    // A row that RANGES does not mention must stay distinct from one with a range of zero, hence a
    // flag beside the value.
    EXPECT_FALSE(creator.rows[1].rangeSet);
    EXPECT_EQ(creator.row(2), "-1*X2 1*X3");
    EXPECT_EQ(creator.rows[2].rhs, 7.0);
    EXPECT_EQ(creator.rows[2].range, -3.0);
    // A second N row is a free row, kept for the builder to drop.
    EXPECT_EQ(creator.rows[3].sense, 3);
    EXPECT_EQ(creator.row(3), "9*X2 1*Y 1*Z");
    // The types are 0 for continuous, 1 for binary and 2 for integer. X2 stands between INTORG and
    // INTEND, and X3 after them is continuous again.
    EXPECT_EQ(creator.variable("X1").type, 0);
    EXPECT_EQ(creator.variable("X2").type, 2);
    EXPECT_EQ(creator.variable("X3").type, 0);
    EXPECT_EQ(creator.variable("X1").upper, 4.0);
    EXPECT_EQ(creator.variable("X2").lower, -1.0);
    EXPECT_EQ(creator.variable("X2").upper, INFINITY);
    // The flag matters for PL on an integer column: X2 would get the upper bound 1 if no upper
    // bound were given, so an explicit infinity has to be recorded as set.
    EXPECT_TRUE(creator.variable("X2").upperSet);
    EXPECT_EQ(creator.variable("X3").lower, -INFINITY);
    // BV carries no number; it turns the continuous column Y into a binary one and sets its upper
    // bound to 1.
    EXPECT_EQ(creator.variable("Y").type, 1);
    EXPECT_EQ(creator.variable("Y").upper, 1.0);
    EXPECT_EQ(creator.variable("Z").lower, -INFINITY);
}

// The objective row's right-hand side is minus the objective's constant, as
// CBC, CLP and the other common readers take it; a later value replaces an
// earlier one, as for any row.
TEST(MpsReaderTest, TheObjectiveRowsRightHandSideIsMinusTheConstant) {
    RecordingCreator creator;
    ASSERT_EQ(parse(kColumns + "RHS\n R obj 12 c1 3\nENDATA\n", creator), "");
    // Both pairs of the line "R obj 12 c1 3" count: the objective's pair goes to the constant and
    // the other to c1, which is still row 0.
    EXPECT_EQ(creator.rows[0].rhs, 3.0);
    EXPECT_EQ(creator.objectiveTerms, "1*x");
    EXPECT_EQ(creator.objectiveConstant, -12.0);
    RecordingCreator twice;
    // The value -2.5 replaces 12 although its line has another set name, so the constant is 2.5.
    // Adding the two values would have given -9.5.
    ASSERT_EQ(parse(kColumns + "RHS\n R obj 12\n R2 c1 3 obj -2.5\nENDATA\n", twice), "");
    EXPECT_EQ(twice.objectiveConstant, 2.5);
    // OBJNAME's row too, whichever N row it is.
    RecordingCreator named;
    ASSERT_EQ(parse("OBJNAME\n  cost\nROWS\n N other\n N cost\nCOLUMNS\n x cost 5 other 6\nRHS\n R cost 4 other 9\n"
                    "ENDATA\n",
                    named),
              "");
    // Both N rows have a right-hand side here. The 4 of cost gives -4, and the 9 of other, which
    // is a free row, must not touch the constant.
    EXPECT_EQ(named.objectiveConstant, -4.0);
}

// The constant reaches the objective's value, as the peers report it (CBC
// solves the first file to -2): minimise x + y - 5 (rhs 5 on the objective
// row) with x + y >= 3, x >= 1, y >= 2, whose optimum is 3 - 5; with rhs
// -0.25, 3 + 0.25; maximised with x <= 4 and y <= 10, 14 - 5.
TEST(MpsReaderTest, TheObjectiveConstantIsInTheSolvedValue) {
    // Shared by the three cases: obj is x + y, c1 is x + y >= its right-hand side, and c2 bounds y
    // alone. Without a BOUNDS line a column starts at 0, so the maximising case needs just an
    // upper bound on x.
    const std::string rows = "ROWS\n N obj\n G c1\n L c2\nCOLUMNS\n x obj 1 c1 1\n y obj 1 c1 1\n y c2 1\n";
    const struct {
        std::string text;
        double optimum;
    } cases[] = {
        {"NAME t\n" + rows + "RHS\n R obj 5 c1 3\n R c2 10\nBOUNDS\n LO B x 1\n LO B y 2\nENDATA\n", 3.0 - 5.0},
        {"NAME t\n" + rows + "RHS\n R obj -0.25 c1 3\n R c2 10\nBOUNDS\n LO B x 1\n LO B y 2\nENDATA\n", 3.25},
        {"NAME t\nOBJSENSE\n MAX\n" + rows + "RHS\n R obj 5 c1 3\n R c2 10\nBOUNDS\n UP B x 4\nENDATA\n",
         4.0 + 10.0 - 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        iotest::Solver s;
        std::istringstream in(c.text);
        // This goes through the real solver rather than the recorder, since the recorder would
        // show the constant but not whether it reaches the value.
        readMpsFile(s, in);
        qz_set_advanced_param(s, "global", 1);
        // One thread and a fixed seed keep the search the same from run to run, and the iteration
        // limit on its single phase keeps it from running on if optimality is not proved.
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 1);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), 100000);
        qz_solve(s);
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
        // The tolerance is far below the constants tested. If the constant were dropped, the first
        // case would give 3 instead of -2; with the wrong sign it would give 8.
        EXPECT_NEAR(qz_expr_get_double_value(s, qz_get_objective(s, 0)), c.optimum, 1e-9);
    }
}

TEST(MpsReaderTest, ObjectiveNameGivesTheObjectiveRow) {
    RecordingCreator creator;
    ASSERT_EQ(parse("OBJNAME\n  cost\nROWS\n N other\n N cost\nCOLUMNS\n x cost 5 other 6\nENDATA\n", creator), "");
    EXPECT_EQ(creator.objectiveTerms, "5*x");
    // The recorded objective name stays empty when the objective is chosen through OBJNAME, unlike
    // in the whole program above, where it is the name of the first N row.
    EXPECT_EQ(creator.objectiveName, "");
    // With OBJNAME both N rows are recorded, while without it the first N row is not among the
    // rows. Indices into rows therefore depend on whether the file has an OBJNAME section.
    ASSERT_EQ(creator.rows.size(), 2u);
    EXPECT_EQ(creator.rows[0].sense, 3);
    EXPECT_EQ(creator.row(0), "6*x");
}

// A file whose lines could describe two programs is refused at the line that
// makes it so: a second row of one name (one row would lose its entries), a
// second entry of a column in one row (summed or replaced?), a column whose
// entries are split by another column's or continued in another COLUMNS
// section (two columns of one name, the bounds reaching only one), an
// infinite right-hand side a row cannot meet.
TEST(MpsReaderTest, FilesThatCouldMeanTwoProgramsAreRefused) {
    const std::vector<ErrorCase> cases = {
        {"ROWS\n N obj\n G c\n L c\n", "At line 4: The row 'c' was already declared in the ROWS section."},
        {"ROWS\n N obj\n G c\n N c\n", "At line 4: The row 'c' was already declared in the ROWS section."},
        {"ROWS\n N obj\n N obj\n", "At line 3: The row 'obj' was already declared in the ROWS section."},
        {"ROWS\n N obj\n E obj\n", "At line 3: The row 'obj' was already declared in the ROWS section."},
        {"ROWS\n N obj\n N free\n G free\n", "At line 4: The row 'free' was already declared in the ROWS section."},
        {"OBJNAME\n cost\nROWS\n N cost\n N cost\n",
         "At line 5: The row 'cost' was already declared in the ROWS section."},
        {"OBJNAME\n cost\nROWS\n N obj\n G cost\n",
         "At line 5: The constraint 'cost' has the name of the objective given in the OBJNAME section."},
        {kRows + "COLUMNS\n x c1 1 c1 2\n", "At line 8: The variable 'x' has a second entry in the constraint 'c1'."},
        {kRows + "COLUMNS\n x c1 1 c2 2\n x c3 1\n x c2 -2\n",
         "At line 10: The variable 'x' has a second entry in the constraint 'c2'."},
        {kRows + "COLUMNS\n x obj 1\n x c1 1 obj 1\n",
         "At line 9: The variable 'x' has a second entry in the objective 'obj'."},
        {kRows + "COLUMNS\n x c1 1\n m 'MARKER' 'INTORG'\n x c1 1\n",
         "At line 10: The variable 'x' has a second entry in the constraint 'c1'."},
        {kRows + "COLUMNS\n x c1 1\n y c1 2\n x c2 3\n",
         "At line 10: The variable 'x' was already declared in the COLUMNS section: the entries of a column must "
         "be consecutive."},
        {kRows + "COLUMNS\n x c1 1\n y c1 2\nCOLUMNS\n x c2 3\n",
         "At line 11: The variable 'x' was already declared in the COLUMNS section: the entries of a column must "
         "be consecutive."},
        {kColumns + "RHS\n R c2 1e400\n",
         "At line 12: The right-hand side of the constraint 'c2' cannot be +infinity."},
        {kColumns + "RHS\n R c1 1 c3 1e400\n",
         "At line 12: The right-hand side of the constraint 'c3' cannot be +infinity."},
        {kColumns + "RHS\n R c3 -1e400\n",
         "At line 12: The right-hand side of the constraint 'c3' cannot be -infinity."},
        {kColumns + "RHS\n R c1 -1e400\n",
         "At line 12: The right-hand side of the constraint 'c1' cannot be -infinity."},
        {kColumns + "RHS\n R obj 1e400\n",
         "At line 12: The right-hand side of the objective 'obj' cannot be infinite."},
        {kColumns + "RHS\n R c1 1e400\nRANGES\n R c2 1 c1 4\n",
         "At line 14: The constraint 'c1' cannot have a range: its right-hand side is infinite."},
        {kColumns + "RHS\n R c2 -1e400\nRANGES\n R c2 0\n",
         "At line 14: The constraint 'c2' cannot have a range: its right-hand side is infinite."},
    };
    for (const ErrorCase& c : cases) {
        // Made whole, so that only the refusal stands between the file and a model.
        const std::string whole =
            c.text + (c.text.find("COLUMNS") == std::string::npos ? "COLUMNS\n x obj 1\n" : "") + "ENDATA\n";
        // The completing lines come after the case's own text, so they do not shift the line
        // number in its message.
        RecordingCreator creator;
        EXPECT_EQ(parse(whole, creator), c.message) << whole;
        EXPECT_FALSE(creator.built);
    }
    // Entries of a column in different rows, a column split by markers only,
    // an infinity on the side a row does not bound, a later right-hand side
    // of a row: one program each.
    RecordingCreator creator;
    // x has its obj and c1 entries before INTORG and its c2 entry after it. Markers do not count
    // as another column, so these lines still belong to one x.
    ASSERT_EQ(parse(kRows + "COLUMNS\n x obj 1 c1 1\n m 'MARKER' 'INTORG'\n x c2 1\n m 'MARKER' 'INTEND'\n"
                            " y c1 1 c2 1\nRHS\n R c1 1e400 c2 -1e400\n R c1 2\nENDATA\n",
                    creator),
              "");
    // A third variable would mean that the marker had split x in two.
    EXPECT_EQ(creator.variables.size(), 2u);
    EXPECT_EQ(creator.row(1), "1*x 1*y");
    // The first value of c1 is infinite and the later 2 replaces it, so the infinity leaves no
    // trace in the row.
    EXPECT_EQ(creator.rows[0].rhs, 2.0);
    // A G row with the right-hand side -infinity bounds nothing; the value is kept as an infinity.
    EXPECT_EQ(creator.rows[1].rhs, -INFINITY);
}

// The builder's refusal of a column names the line that made it so: the
// later of its type's line (its first COLUMNS line, or UI, LI, BV) and its
// bounds' lines.
TEST(MpsReaderTest, ColumnsTheBuilderRefusesAreNamedWithTheirLine) {
    const std::vector<ErrorCase> cases = {
        {kColumns + "RHS\nBOUNDS\n BV B x\n UP B x 3\nENDATA\n",
         "At line 14: Bounds of binary variable must be [0, 1] but [0, 3] was found (variable 'x')"},
        {kColumns + "RHS\nBOUNDS\n LO B y 5\n UP B x 1\n UP B y 3\nENDATA\n",
         "At line 15: The bounds [5, 3] of the variable 'y' leave it no value"},
        {kColumns + "RHS\nBOUNDS\n UI B x 2.5\n LI B x 2.2\n UP B y 1\nENDATA\n",
         "At line 14: The bounds [2.2, 2.5] of the integer variable 'x' leave it no value"},
        // An integer column without an upper bound has the upper bound 1.
        {kRows + "COLUMNS\n m 'MARKER' 'INTORG'\n k c1 1\n m 'MARKER' 'INTEND'\nRHS\nBOUNDS\n LO B k 2\nENDATA\n",
         "At line 13: The bounds [2, 1] of the integer variable 'k' leave it no value"},
    };
    for (const ErrorCase& c : cases) {
        // These checks belong to building the model, so a real solver takes the place of the
        // recorder, which accepts such bounds.
        iotest::Solver s;
        std::istringstream in(c.text);
        EXPECT_EQ(iotest::errorOf([&] { readMpsFile(s, in); }), c.message) << c.text;
        // After a refusal the model must still be open: a closed one would look like a finished
        // load.
        EXPECT_FALSE(s->model().isClosed()) << c.text;
    }
}

TEST(MpsReaderTest, BoundSetNamesMayBeLeftOutOfUpLoAndFx) {
    RecordingCreator creator;
    // The number of fields decides: "UP x 4" has three and no set name, "UP BND y 5" has four. LI
    // and UI get a set name here because they need one; "UI x 4" is an error in the first test.
    ASSERT_EQ(parse(kColumns + " w c1 1\n v c1 1\n u c1 1\n" +
                        "RHS\nBOUNDS\n UP x 4\n UP BND y 5\n FX w 2\n LI BND v 3\n UI BND v 8\n FX BND u -3\nENDATA\n",
                    creator),
              "");
    EXPECT_EQ(creator.variable("x").upper, 4.0);
    EXPECT_EQ(creator.variable("y").upper, 5.0);
    // FX gives both bounds the same value, here from a line without a set name; u below checks the
    // form with one.
    EXPECT_EQ(creator.variable("w").lower, 2.0);
    EXPECT_EQ(creator.variable("w").upper, 2.0);
    // LI and UI also make the column integer, though v stands outside the markers. The later UI
    // line must leave the lower bound 3 from LI as it was.
    EXPECT_EQ(creator.variable("v").type, 2);
    EXPECT_EQ(creator.variable("v").lower, 3.0);
    EXPECT_EQ(creator.variable("v").upper, 8.0);
    EXPECT_EQ(creator.variable("u").lower, -3.0);
    EXPECT_EQ(creator.variable("u").upper, -3.0);
}

TEST(MpsReaderTest, NumbersBeyondTheDoubleRangeAreInfinities) {
    RecordingCreator creator;
    // Infinities are put where they leave the program meaningful: + on the L row, - on the G row,
    // a range on the E row, an upper bound of + and a lower bound of -. The value .5 shows that no
    // digit is needed before the point.
    ASSERT_EQ(parse(kColumns + "RHS\n R c1 1e400 c2 -1E+400\n R c3 .5\nRANGES\n R c3 1e400\n"
                               "BOUNDS\n UP x 1e400\n LO y -1e400\nENDATA",
                    creator),
              "");
    EXPECT_EQ(creator.rows[0].rhs, INFINITY);
    EXPECT_EQ(creator.rows[1].rhs, -INFINITY);
    EXPECT_EQ(creator.rows[2].rhs, 0.5);
    EXPECT_EQ(creator.rows[2].range, INFINITY);
    EXPECT_EQ(creator.variable("x").upper, INFINITY);
    EXPECT_EQ(creator.variable("y").lower, -INFINITY);
    // The last line, ENDATA, has no line feed and is read whole.
    EXPECT_TRUE(creator.built);
}

// The reader agrees with the LP reader on numbers: coefficients are finite
// and at most 1e20 in magnitude (named with their column and row); bounds
// may be infinite as long as they leave the column a value; spellings of
// infinity and malformed exponents are not numbers.
TEST(MpsReaderTest, CoefficientsOutOfRangeAndBoundsWithoutValueAreRefused) {
    // The shared end of the coefficient messages. The part before it quotes the number as the file
    // spells it, '-2.5e20' for instance, not as it was converted.
    const std::string range = " is out of range: coefficients must be finite and at most 1e20 in magnitude.";
    // The errors are raised on the offending line, so the texts need no ENDATA. FX sets the lower
    // bound and then the upper: +infinity already fails as a lower bound, while -infinity passes
    // there and is refused as an upper bound. The value -2.5e20 is finite and refused by size
    // alone.
    const std::vector<ErrorCase> cases = {
        {kRows + "COLUMNS\n x obj 1 c1 1e400\n",
         "At line 8: The coefficient '1e400' of the variable 'x' in the constraint 'c1'" + range},
        {kRows + "COLUMNS\n x obj -1e400\n",
         "At line 8: The coefficient '-1e400' of the variable 'x' in the objective 'obj'" + range},
        {kRows + "COLUMNS\n x c2 1 c3 -2.5e20\n",
         "At line 8: The coefficient '-2.5e20' of the variable 'x' in the constraint 'c3'" + range},
        {kRows + "COLUMNS\n x c1 Infinity\n", "At line 8: 'Infinity' is not a valid number"},
        {kRows + "COLUMNS\n x c1 nan\n", "At line 8: 'nan' is not a valid number"},
        {kRows + "COLUMNS\n x c1 1e+\n", "At line 8: '1e+' is not a valid number"},
        {kColumns + "RHS\nQUADOBJ\n x y 1e400\n",
         "At line 13: The coefficient '1e400' of the variables 'x' and 'y' in the objective" + range},
        {kColumns + "RHS\nQCMATRIX c1\n x x -1e21\n",
         "At line 13: The coefficient '-1e21' of the variables 'x' and 'x' in the constraint 'c1'" + range},
        {kColumns + "RHS\nBOUNDS\n LO BND x 1e400\n",
         "At line 13: The lower bound of the variable 'x' cannot be +infinity."},
        {kColumns + "RHS\nBOUNDS\n LI BND x 1e999\n",
         "At line 13: The lower bound of the variable 'x' cannot be +infinity."},
        {kColumns + "RHS\nBOUNDS\n FX x 1e400\n", "At line 13: The lower bound of the variable 'x' cannot be +infinity."},
        {kColumns + "RHS\nBOUNDS\n FX x -1e400\n", "At line 13: The upper bound of the variable 'x' cannot be -infinity."},
        {kColumns + "RHS\nBOUNDS\n UP x -1e400\n", "At line 13: The upper bound of the variable 'x' cannot be -infinity."},
        {kColumns + "RHS\nBOUNDS\n UI BND y -1e309\n",
         "At line 13: The upper bound of the variable 'y' cannot be -infinity."},
    };
    for (const ErrorCase& c : cases) {
        RecordingCreator creator;
        EXPECT_EQ(parse(c.text, creator), c.message) << c.text;
        EXPECT_FALSE(creator.built);
    }
    RecordingCreator accepted;
    // Exactly 1e20 is still allowed, with either sign. The right-hand side 1e30 shows that the
    // limit holds for coefficients and not for the constants of rows.
    ASSERT_EQ(parse(kRows + "COLUMNS\n x obj 1e20 c1 -1e20\nRHS\n R c1 1e30\nENDATA\n", accepted), "");
    EXPECT_EQ(accepted.objectiveTerms, "1e+20*x");
    EXPECT_EQ(accepted.row(0), "-1e+20*x");
}

TEST(MpsReaderTest, ModelsBuiltFromMpsFiles) {
    iotest::Solver s;
    // The empty RHS section has to be there: BOUNDS directly after COLUMNS is refused as out of
    // order.
    std::istringstream in(kRows + "COLUMNS\n m 'MARKER' 'INTORG'\n k c1 1\n m 'MARKER' 'INTEND'\n"
                                  " u c2 1\nRHS\nBOUNDS\n UP BND u -5\nENDATA\n");
    readMpsFile(s, in);
    // A reference into the solver's model, so s has to outlive the checks below.
    const BModel& model = s->model();
    EXPECT_TRUE(model.isClosed());
    const auto k = static_cast<uint32_t>(model.findName("k"));
    const auto u = static_cast<uint32_t>(model.findName("u"));
    // An integer column without bounds is binary-like [0, 1]; a continuous one
    // with a negative upper bound and no lower bound has no lower bound.
    EXPECT_EQ(model.record(k).op, QZ_OP_INT);
    // Operand 0 of a decision is its lower bound and operand 1 its upper bound, both held as
    // constants of the model.
    EXPECT_EQ(model.constantIntValue(model.operand(k, 0)), 0);
    EXPECT_EQ(model.constantIntValue(model.operand(k, 1)), 1);
    EXPECT_EQ(model.record(u).op, QZ_OP_FLOAT);
    EXPECT_EQ(model.constantDoubleValue(model.operand(u, 0)), -INFINITY);
    // The bound -5 lies below the usual lower bound of 0. Keeping that 0 would give the empty
    // interval [0, -5], so the lower side is opened instead.
    EXPECT_EQ(model.constantDoubleValue(model.operand(u, 1)), -5.0);
}

}  // namespace
}  // namespace tarvek
