/*
 * Writes small models in the MPS format and checks the text, the log and the error codes. Each
 * test fills a TestModel, sets parameters or names on it and calls MpsText, or WriteMpsFile with a
 * stream when it starts from a model with an unset name. Some names make the writer fall back to
 * generic ones with a log message, while other faults end the write with VnlRetWriteMpsFile, which
 * CodeOf picks up.
 */
#include <gtest/gtest.h>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "WriterFixture.h"

namespace mipsolver::test {
namespace {

// The row 2 <= x + i2 <= 5 is written as an L row with right-hand side 5 and a range of 3, from
// which a reader gets back 5 - 3 = 2. Each integer column has its own INTORG and INTEND pair, even
// when two stand side by side. The column without entries gets a zero in the objective, since a
// column exists in MPS only through its lines in COLUMNS.
TEST(MpsWriterTest, Golden) {
    TestModel t;
    t.Column("x", VnlBndLo, 0, 0, 1, VnlVarTypeCont);
    t.Column("i1", VnlBndRa, 0, 5, 0, VnlVarTypeInt);
    t.Column("i2", VnlBndRa, 0, 5, 0, VnlVarTypeInt);
    t.Column("empty", VnlBndLo, 0, 0, 0, VnlVarTypeCont);
    t.Row("lo", VnlBndLo, 1, 0, {0, 1}, {0.1, 1.0 / 3});
    t.Row("range", VnlBndRa, 2, 5, {0, 2}, {1, 1});
    t.Row("eq", VnlBndFx, 4, 4, {0}, {2});
    EXPECT_EQ(MpsText(*t.model),
              "NAME          MPSMODEL\n"
              "ROWS\n"
              " N  VARNEL_OBJ\n"
              " G  lo      \n"
              " L  range   \n"
              " E  eq      \n"
              "COLUMNS\n"
              "    x         lo                     0.1   range                    1\n"
              "    x         eq                       2   VARNEL_OBJ                 1\n"
              "    MARK000   'MARKER'                 'INTORG'\n"
              "    i1        lo        0.3333333333333333\n"
              "    MARK000   'MARKER'                 'INTEND'\n"
              "    MARK000   'MARKER'                 'INTORG'\n"
              "    i2        range                    1\n"
              "    MARK000   'MARKER'                 'INTEND'\n"
              "    empty     VARNEL_OBJ                 0\n"
              "RHS\n"
              "    RHS1      lo                       1   range                    5\n"
              "    RHS1      eq                       4\n"
              "RANGES\n"
              "    RANGE     range                    3\n"
              "BOUNDS\n"
              " UP BND1      i1                       5\n"
              " UP BND1      i2                       5\n"
              "ENDATA\n");
}

// The two free rows come before g and are skipped by default. The objective entry 7 must still
// appear exactly once, not once for each skipped row, so the search text spans the whole section
// from COLUMNS to RHS.
TEST(MpsWriterTest, ObjectiveEntryWrittenOnceBesideFreeRows) {
    TestModel t;
    t.Column("c", VnlBndLo, 0, 0, 7, VnlVarTypeCont);
    t.Row("f1", VnlBndFr, 0, 0, {0}, {1});
    t.Row("f2", VnlBndFr, 0, 0, {0}, {1});
    t.Row("g", VnlBndLo, 0, 0, {0}, {1});
    const std::string text = MpsText(*t.model);
    EXPECT_NE(text.find("COLUMNS\n    c         VARNEL_OBJ                 7\n    c         g                        1\nRHS"),
              std::string::npos)
        << text;
    // Written on request, a free row becomes a further N row after the objective.
    t.model->SetPrmInt(VnlPrmIntMpsWriteFreeCons, 1);
    EXPECT_NE(MpsText(*t.model).find(" N  f1"), std::string::npos);
}

TEST(MpsWriterTest, BoundCodesByKind) {
    struct Case {
        int32_t key;
        double lower, upper;
        int32_t type;
        const char* lines;
    };
    // UP alone would leave the lower bound at 0, so a column with only an upper bound also gets
    // MI. For [0, -1] the LO line restates the 0, because some readers take a negative UP as
    // removing the lower bound. PL says that an integer column has no upper bound, where some
    // readers would otherwise assume 1.
    const Case cases[] = {
        {VnlBndLo, 0, 0, VnlVarTypeCont, ""},
        {VnlBndLo, 1, 0, VnlVarTypeCont, " LO BND1      v                        1\n"},
        {VnlBndUp, 0, 3, VnlVarTypeCont, " UP BND1      v                        3\n MI BND1      v                        0\n"},
        {VnlBndRa, 0, -1, VnlVarTypeCont, " UP BND1      v                       -1\n LO BND1      v                        0\n"},
        {VnlBndFr, 0, 0, VnlVarTypeCont, " FR BND1      v                        0\n"},
        {VnlBndFx, 2, 2, VnlVarTypeCont, " FX BND1      v                        2\n"},
        {VnlBndRa, 0, 1, VnlVarTypeBin, " BV BND1      v                        0\n"},
        {VnlBndFx, 1, 1, VnlVarTypeBin, " FX BND1      v                        1\n"},
        {VnlBndLo, 0, 0, VnlVarTypeInt, " PL BND1      v                        0\n"},
        {VnlBndLo, 2, 0, VnlVarTypeInt, " PL BND1      v                        0\n LO BND1      v                        2\n"},
    };
    for (const Case& c : cases) {
        TestModel t;
        t.Column("v", c.key, c.lower, c.upper, 1, c.type);
        const std::string text = MpsText(*t.model);
        const size_t bounds = text.find("BOUNDS\n") + 7;
        // The BOUNDS heading is expected even when no line follows it; the piece up to ENDATA is
        // then empty.
        EXPECT_EQ(text.substr(bounds, text.find("ENDATA") - bounds), c.lines) << c.lines;
        const bool marked = text.find("INTORG") != std::string::npos;
        // BV makes a column integer by itself, so the binary on [0, 1] needs no markers. Fixed at
        // 1 it is written with FX, which says nothing about integrality, and the markers must. The
        // test on lower == 1 picks out that case.
        EXPECT_EQ(marked, c.type == VnlVarTypeInt || (c.type == VnlVarTypeBin && c.lower == 1)) << c.lines;
    }
}

// Maximising 2 x + 4 is written as minimising -2 x - 4, with the -4 on a column fixed at 1. The
// optimum found from the file therefore has the opposite sign to the model's. No OBJSENSE section
// may appear, as it would turn the negated objective round again.
TEST(MpsWriterTest, MaximisationIsTheNegatedMinimisationAndConstantAColumn) {
    TestModel t;
    t.Column("x", VnlBndLo, 0, 0, 2, VnlVarTypeCont);
    t.model->SetObjConstant(4);
    t.model->SetPrmInt(VnlPrmIntObjSense, VnlObjSenseMax);
    const std::string text = MpsText(*t.model);
    // A line starting with an asterisk is a comment in MPS; this one is expected directly after
    // NAME.
    EXPECT_EQ(text.find("NAME          MPSMODEL\n* "), 0u) << text;
    EXPECT_NE(text.find("    x         VARNEL_OBJ                -2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    obj_constant  VARNEL_OBJ                -4\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" FX BND1      obj_constant                 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("OBJSENSE"), std::string::npos);
}

TEST(MpsWriterTest, GenericNamesAndRefusals) {
    TestModel t;
    t.Column("x", VnlBndLo, 0, 0, 1, VnlVarTypeCont);
    // One column without a name is enough to rename the rows and columns throughout: r becomes R0
    // and this column V1, while the objective keeps VARNEL_OBJ.
    t.Column(nullptr, VnlBndLo, 0, 0, 1, VnlVarTypeCont);
    t.Row("r", VnlBndLo, 1, 0, {0, 1}, {1, 1});
    LogCapture log(t.model->GetEnv());
    std::ostringstream out;
    WriteMpsFile(*t.model, t.model->GetEnv(), out, 0);
    EXPECT_NE(out.str().find(" N  VARNEL_OBJ\n G  R0      \n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("    V1        R0"), std::string::npos) << out.str();
    EXPECT_NE(log.Text().find("Reverting to generic names due to unset names"), std::string::npos);
    // A name of 201 characters is refused with an error, unlike an unset name or one with a blank,
    // which only makes the file generic. The log gives the index of the column.
    t.model->SetColumnName(1, std::string(201, 'n').c_str());
    EXPECT_EQ(CodeOf([&] { MpsText(*t.model); }), VnlRetWriteMpsFile);
    EXPECT_NE(log.Text().find("Too long name on variable : 1"), std::string::npos);
    t.model->SetColumnName(1, "has blank");
    EXPECT_NE(MpsText(*t.model).find("    V1 "), std::string::npos);
    // A usable name again, so that the refusal below can come only from the row's bound key 9.
    t.model->SetColumnName(1, "y");
    t.model->SetRowBoundKey(0, 9);
    EXPECT_EQ(CodeOf([&] { MpsText(*t.model); }), VnlRetWriteMpsFile);
}

}  // namespace
}  // namespace mipsolver::test
