/*
 * Builds small models in memory, writes them in the LP format and compares the text with literals,
 * whole for the two plain layouts and by fragments elsewhere. Parameters and names are set on the
 * model before it is written, and the same model may be written again after a change. LpText gives
 * just the text; where the log message matters too, a LogCapture is attached to the model's
 * environment first and WriteLpFile then writes to a string stream.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "WriterFixture.h"

namespace mipsolver::test {
namespace {

// 3 x0 - 2 x1 + x2 over the row 3 x0 - 2 x1 + x2 >= 1, x1 integer in [0, 5],
// x2 binary.
void buildSmall(TestModel& t) {
    // After the bound key come the lower bound, the upper bound and the objective coefficient.
    // With VnlBndLo the upper argument is no bound: column a runs from 0 to infinity although a 0
    // stands there.
    t.Column("a", VnlBndLo, 0, 0, 3, VnlVarTypeCont);
    t.Column("b", VnlBndRa, 0, 5, -2, VnlVarTypeInt);
    t.Column("c", VnlBndRa, 0, 1, 1, VnlVarTypeBin);
    t.Row("r", VnlBndLo, 1, 0, {0, 1, 2}, {3, -2, 1});
}

// With the names parameter at 1, a, b, c and r give way to x0, x1, x2 and c0, counted from 0. A
// coefficient of 1 is written out in the objective but dropped in the row, which leaves two blanks
// before x2. Only x1 needs a bound line: 0 to infinity is the default for x0, and the Binaries
// section implies [0, 1] for x2.
TEST(LpWriterTest, GenericNamesGolden) {
    TestModel t;
    buildSmall(t);
    t.model->SetPrmInt(VnlPrmIntLpWriteNames, 1);
    t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 4);
    EXPECT_EQ(LpText(*t.model),
              "Minimize\n"
              " obj: 3.0000e+00 x0 - 2.0000e+00 x1 + 1.0000e+00 x2\n"
              "\n"
              "Subject To\n"
              " c0:  + 3.0000e+00 x0 - 2.0000e+00 x1 +  x2 >= 1.0000e+00\n"
              "\n"
              "Bounds\n"
              " 0.0000e+00 <= x1 <= 5.0000e+00\n"
              "\n"
              "Generals\n"
              " x1\n"
              "\n"
              "Binaries\n"
              " x2\n"
              "End\n");
}

// With no precision set, a number gets the digits it needs to read back as the same double: 1e-7 /
// 3 becomes 3.3333333333333334e-08, while 5 stays a bare 5. The Binaries heading is written even
// with no binary column to list.
TEST(LpWriterTest, TheDefaultPrecisionWritesEveryNumberExactly) {
    TestModel t;
    t.Column("a", VnlBndRa, 0.1, 1.0 / 3.0, 1.0 / 3.0, VnlVarTypeCont);
    t.Column("b", VnlBndRa, 0, 5, -2, VnlVarTypeInt);
    t.Row("r", VnlBndLo, 2.0 / 3.0, 0, {0, 1}, {1e-7 / 3.0, 1});
    t.model->SetPrmInt(VnlPrmIntLpWriteNames, 1);
    EXPECT_EQ(LpText(*t.model),
              "Minimize\n"
              " obj: 0.3333333333333333 x0 - 2 x1\n"
              "\n"
              "Subject To\n"
              " c0:  + 3.3333333333333334e-08 x0 +  x1 >= 0.6666666666666666\n"
              "\n"
              "Bounds\n"
              " 0.1 <= x0 <= 0.3333333333333333\n"
              " 0 <= x1 <= 5\n"
              "\n"
              "Generals\n"
              " x1\n"
              "\n"
              "Binaries\n"
              "End\n");
}

TEST(LpWriterTest, OwnNamesWrapAndPrecision) {
    TestModel t;
    buildSmall(t);
    // Two terms to a line: the third term moves to a new line that opens with a tab, and the row
    // starts its own count.
    t.model->SetPrmInt(VnlPrmIntLpWriteNumOnLine, 2);
    t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 2);
    t.model->SetPrmInt(VnlPrmIntObjSense, VnlObjSenseMax);
    const std::string text = LpText(*t.model);
    EXPECT_NE(text.find("Maximize\nVARNEL_OBJ: 3.00e+00 a - 2.00e+00 b\n\t + 1.00e+00 c\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" r:  + 3.00e+00 a - 2.00e+00 b\n\t +  c >= 1.00e+00\n"), std::string::npos) << text;
}

TEST(LpWriterTest, NamesTheFormatCannotCarryMakeTheFileGeneric) {
    struct Case {
        const char* name;
        const char* why;
    };
    // The words st and End belong to the format itself, e12 can be read as the exponent of a
    // number before it, and a is already the name of column 0.
    const Case cases[] = {
        {"st", "the name 'st' that the LP format cannot carry"},
        {"End", "the name 'End' that the LP format cannot carry"},
        {"e12", "the name 'e12' that the LP format cannot carry"},
        {"has blank", "the name 'has blank' that the LP format cannot carry"},
        {"x:y", "the name 'x:y' that the LP format cannot carry"},
        {"q[1]", "the name 'q[1]' that the LP format cannot carry"},
        {".dot", "the name '.dot' that the LP format cannot carry"},
        {"9lives", "the name '9lives' that the LP format cannot carry"},
        {"a", "the duplicate name 'a'"},
        {"", "unset names"},
    };
    for (const Case& c : cases) {
        TestModel t;
        buildSmall(t);
        t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 4);
        t.model->SetColumnName(1, c.name);
        LogCapture log(t.model->GetEnv());
        std::ostringstream out;
        WriteLpFile(*t.model, t.model->GetEnv(), out, 0);
        // Row r and column a have usable names, yet they appear as c0 and x0: one bad name on
        // column 1 switches the whole file, so own and generic names are not mixed.
        EXPECT_NE(out.str().find(" c0:  + 3.0000e+00 x0"), std::string::npos) << c.name;
        EXPECT_NE(log.Text().find(std::string("Reverting to generic names due to ") + c.why), std::string::npos)
            << c.name << ": " << log.Text();
    }
}

TEST(LpWriterTest, LongNamesSwitchOneCharacterPastTheLimit) {
    TestModel t;
    buildSmall(t);
    // The limit is inclusive: the five characters of abcde are kept, and the six of abcdef turn
    // the file generic instead of being cut, which could make two names equal.
    t.model->SetPrmInt(VnlPrmIntWriteNameMaxLength, 5);
    t.model->SetColumnName(0, "abcde");
    EXPECT_NE(LpText(*t.model).find(" abcde"), std::string::npos);
    t.model->SetColumnName(0, "abcdef");
    LogCapture log(t.model->GetEnv());
    std::ostringstream out;
    WriteLpFile(*t.model, t.model->GetEnv(), out, 0);
    EXPECT_NE(out.str().find(" x0"), std::string::npos);
    EXPECT_NE(log.Text().find("Reverting to generic names due to long names"), std::string::npos);
}

TEST(LpWriterTest, RowsThePeersReadAlike) {
    TestModel t;
    t.Column("u", VnlBndLo, 0, 0, 0, VnlVarTypeCont);
    t.Row("ranged", VnlBndRa, 2, 5, {0}, {1e60});
    t.Row("loose", VnlBndFr, 0, 0, {0}, {1});
    // A row without entries asks for 0 >= 1, which nothing satisfies. It is written with a zero
    // coefficient on the first column, since leaving it out would make an infeasible model look
    // feasible.
    t.Row("empty", VnlBndLo, 1, 0, {}, {});
    t.model->SetPrmInt(VnlPrmIntLpWriteNames, 0);
    t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 4);
    std::string text = LpText(*t.model);
    // A large coefficient is written; the range goes to a column in [l, u].
    EXPECT_NE(text.find(" ranged:  + 1.0000e+60 u -  ranged_range = 0.0000e+00\n"), std::string::npos) << text;
    // The row above sets ranged_range equal to 1e60 u, so these bounds carry the limits 2 and 5.
    EXPECT_NE(text.find(" 2.0000e+00 <= ranged_range <= 5.0000e+00\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" loose:"), std::string::npos) << text;
    EXPECT_NE(text.find(" empty:  + 0.0000e+00 u >= 1.0000e+00\n"), std::string::npos) << text;
    // A free row restricts nothing and is left out by default. With this parameter at 1 it is
    // written with -1e+30 as its lower side, a number the precision of 4 does not reformat.
    t.model->SetPrmInt(VnlPrmIntLpWriteFreeCons, 1);
    text = LpText(*t.model);
    EXPECT_NE(text.find(" loose:  + u >= -1e+30\n"), std::string::npos) << text;
}

TEST(LpWriterTest, BoundLinesByKind) {
    struct Case {
        int32_t key;
        double lower, upper;
        int32_t type;
        const char* line;  // empty: no bound line
        const char* section;
    };
    // A binary fixed at 1 moves to Generals with its own bound line, because Binaries would bring
    // back [0, 1]. A range from -1e30 to 1e30 counts as free, just like the key VnlBndFr.
    const Case cases[] = {
        {VnlBndLo, 0, 0, VnlVarTypeCont, "", ""},
        {VnlBndLo, 0, 0, VnlVarTypeInt, "", "Generals\n v\n"},
        {VnlBndRa, 0, 1, VnlVarTypeBin, "", "Binaries\n v\n"},
        {VnlBndFx, 1, 1, VnlVarTypeBin, " v = 1.0000e+00\n", "Generals\n v\n"},
        {VnlBndRa, 0, 5, VnlVarTypeInt, " 0.0000e+00 <= v <= 5.0000e+00\n", "Generals\n v\n"},
        {VnlBndUp, 0, 3, VnlVarTypeCont, " -inf <= v <= 3.0000e+00\n", ""},
        {VnlBndLo, -2, 0, VnlVarTypeCont, " -2.0000e+00 <= v <= +inf\n", ""},
        {VnlBndFr, 0, 0, VnlVarTypeCont, " v free\n", ""},
        {VnlBndRa, -1e30, 1e30, VnlVarTypeCont, " v free\n", ""},
    };
    for (const Case& c : cases) {
        TestModel t;
        t.Column("v", c.key, c.lower, c.upper, 1, c.type);
        t.Row("r", VnlBndLo, 0, 0, {0}, {1});
        t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 4);
        const std::string text = LpText(*t.model);
        const size_t bounds = text.find("Bounds\n") + 7;
        // The 7 skips "Bounds" and its newline, and the + 1 keeps the newline that ends the last
        // bound line. With no bound line the match starts at that heading's own newline, one
        // before bounds, so the length is -1 + 1 = 0 and the piece is empty.
        EXPECT_EQ(text.substr(bounds, text.find("\n\nGenerals") + 1 - bounds), c.line) << c.line << text;
        // An empty section in a case means it is not checked, not that the sections must be empty.
        if (*c.section) {
            EXPECT_NE(text.find(c.section), std::string::npos) << text;
        }
    }
}

TEST(LpWriterTest, ObjectiveConstantIsAFixedColumn) {
    TestModel t;
    t.Column("obj_constant", VnlBndLo, 0, 0, 1, VnlVarTypeCont);
    t.model->SetObjConstant(-2.5);
    t.model->SetPrmInt(VnlPrmIntLpWritePrecision, 4);
    const std::string text = LpText(*t.model);
    // The constant -2.5 becomes -2.5 times a column fixed at 1. The name obj_constant is taken by
    // the model's own column, so the added one gets the suffix _1; with a shared name the two
    // would be read as one column.
    EXPECT_NE(text.find("VARNEL_OBJ: 1.0000e+00 obj_constant - 2.5000e+00 obj_constant_1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" obj_constant_1 = 1.0000e+00\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace mipsolver::test
