/*
 * Exercises MipModel through its public calls on small hand-built models and checks the returned
 * code, the data read back and the lines written to the log. The tests on the shared fixture start
 * from a fresh model of no rows and columns, usually fill it with a 3 by 2 matrix, and turn on the
 * debug parameter where argument and consistency checks are wanted. Expected errors pass through
 * CodeOf, which turns a raised error into its code and gives 0 for a call that returns normally.
 * Bad arguments must leave the data alone, while an internal inconsistency may clear the model, so
 * many tests read the row count again after an error.
 */
#include "model/MipModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"

namespace mipsolver {
namespace {

using test::CodeOf;
using test::LogCapture;

// Counts the lines that hold the text somewhere, so a log prefix does not matter and a line with
// two matches counts once.
size_t countLines(const LogCapture& log, const std::string& part) {
    // One named vector gives begin and end the same container to walk.
    const std::vector<std::string> lines = log.Lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Shows in the log when an internal error has cleared the model; a count of 0 means that the data
// was left alone.
const char* kClearLine = "The function Clear() was called on the model instance";

// The order of the fields matters: the model is built on the root environment and the log capture
// on the model's environment, and they are destroyed in reverse.
struct ModelTest : ::testing::Test {
    ModelTest() : model(&root), log(model.GetEnv()) {}

    void Debug(bool on) { model.SetPrmInt(VnlPrmIntDebug, on ? 1 : 0); }
    // Rows and columns with a few coefficients.
    void Fill() {
        // Valid rows are now 0 to 2 and valid columns 0 and 1. Row 1 stays empty, and each column
        // has one entry, which later tests rely on.
        model.AddRows(3);
        model.AddColumns(2);
        model.SetCoefficient(0, 0, 1.5);
        model.SetCoefficient(2, 1, -2.0);
    }

    RootEnv root;
    MipModel model;
    LogCapture log;
};

TEST_F(ModelTest, NewModelIsEmptyWithDefaults) {
    int32_t n = -1;
    model.GetNumRows(&n);
    EXPECT_EQ(n, 0);
    model.GetNumColumns(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(model.GetProblemName(), u"VARNEL_PROBLEM");
    EXPECT_EQ(model.GetObjectiveName(), u"VARNEL_OBJ");
    model.GetPrmInt(VnlPrmIntRandomSeed, &n);
    EXPECT_EQ(n, 1234);
    // The seed must agree in two places, the parameter table and the environment.
    EXPECT_EQ(model.GetEnv().GetRandomSeed(), 1234);
    model.GetPrmInt(VnlPrmIntDebug, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(model.GetSolutionPool().GetCapacity(), 10);
    for (int32_t i = 0; i < kInfoDbCount; ++i) EXPECT_FALSE(model.GetInfoDb().IsSet(i));
    EXPECT_TRUE(model.IsIdle());
}

TEST_F(ModelTest, ClearRemovesDataAndKeepsParameters) {
    Fill();
    model.SetPrmInt(VnlPrmIntMipMaxSol, 7);
    model.SetObjConstant(3);
    model.SetRowName(1, "r1");
    // Marked by hand, since no solve runs here; otherwise the check after Clear would hold without
    // Clear doing anything.
    model.GetInfoDb().MarkSet(VnlInfoDbPrimObj);
    model.Clear();
    // Starts at a wrong value, so a getter that writes nothing fails the test.
    uint64_t nz = 99;
    model.GetNumNonzeros(&nz);
    EXPECT_EQ(nz, 0u);
    EXPECT_EQ(model.NumRows(), 0);
    EXPECT_EQ(model.NumColumns(), 0);
    EXPECT_EQ(model.ObjConstant(), 0.0);
    EXPECT_EQ(model.GetRowMatrix().GetNumRows(), 0);
    EXPECT_FALSE(model.GetInfoDb().IsSet(VnlInfoDbPrimObj));
    int32_t v = 0;
    model.GetPrmInt(VnlPrmIntMipMaxSol, &v);
    EXPECT_EQ(v, 7);
    Debug(true);
    model.CheckModel();
}

TEST_F(ModelTest, DebugChecksArgumentsWithoutClearing) {
    Fill();
    Debug(false);
    // With debug off a negative count raises nothing, and the row count of 3 checked at the end
    // shows that it changes nothing either.
    EXPECT_EQ(CodeOf([&] { model.AddRows(-1); }), 0);
    Debug(true);
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
    };
    // Each case breaks one rule on the 3 by 2 model. Row 3, for example, is the first index past
    // the last row and gives the "large" code, while column -1 gives the "small" one.
    const std::vector<Case> cases = {
        {"null result", [&] { model.GetNumRows(nullptr); }, VnlRetNullPtr},
        {"negative count", [&] { model.AddRows(-1); }, VnlRetIndexSmall},
        {"row too large", [&] { model.SetCoefficient(3, 0, 1); }, VnlRetIndexLarge},
        {"column too small", [&] { model.SetCoefficient(0, -1, 1); }, VnlRetIndexSmall},
        {"parameter 128", [&] { int32_t v; model.GetPrmInt(128, &v); }, VnlRetIndexLarge},
        {"info 47", [&] { double v; model.GetInfoDb(47, &v); }, VnlRetIndexLarge},
        {"NaN bound", [&] { model.SetRowLowerBound(0, std::nan("")); }, VnlRetNan},
        {"key 5", [&] { model.SetRowBoundKey(0, 5); }, VnlRetIndexLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
        // The cases share one model, so every refused call must leave it idle for the next.
        EXPECT_TRUE(model.IsIdle()) << c.what;
    }
    EXPECT_EQ(model.NumRows(), 3);
    EXPECT_EQ(countLines(log, kClearLine), 0u);
    // One report per refused call. The call made with debug off adds none, or the count would
    // exceed the number of cases.
    EXPECT_EQ(countLines(log, "MIPSolver returned"), cases.size());
}

TEST_F(ModelTest, RowsWithDataRefuseBadStartsAndKeys) {
    model.AddColumns(3);
    Debug(true);
    const int32_t idx[] = {0, 1, 2};
    const double val[] = {1, 2, 3};
    const double lo[] = {0, 0}, up[] = {1, 1};
    const int32_t keys[] = {VnlBndRa, VnlBndLo}, badKeys[] = {VnlBndRa, 5};
    // Starts have one item more than there are rows, begin at 0 and never decrease. With {0, 2, 3}
    // row 0 takes items 0 and 1, and row 1 takes item 2, so the coefficient at (1, 2) is 3 and row
    // 0 has length 2.
    const int64_t shifted[] = {1, 2, 3}, decreasing[] = {0, 2, 1}, good[] = {0, 2, 3};
    EXPECT_EQ(CodeOf([&] { model.AddRowsWithData(2, keys, lo, up, shifted, idx, val); }), VnlRetBeginWrong);
    EXPECT_EQ(CodeOf([&] { model.AddRowsWithData(2, keys, lo, up, decreasing, idx, val); }), VnlRetBeginWrong);
    EXPECT_EQ(CodeOf([&] { model.AddRowsWithData(2, badKeys, lo, up, good, idx, val); }), VnlRetIndexLarge);
    // The checks come before any change: three refused calls have added no row, not even the first
    // one, whose key was valid.
    EXPECT_EQ(model.NumRows(), 0);
    model.AddRowsWithData(2, keys, lo, up, good, idx, val);
    double a = 0;
    model.GetCoefficient(1, 2, &a);
    EXPECT_EQ(a, 3.0);
    int32_t length = 0;
    model.GetRowLength(0, &length);
    EXPECT_EQ(length, 2);
}

TEST_F(ModelTest, NewRowsAndColumnsHaveDefaults) {
    model.AddRows(0);
    EXPECT_EQ(model.NumRows(), 0);
    Debug(true);
    model.AddRows(3);
    model.AddColumns(2);
    uint64_t nz = 1;
    model.GetNumNonzeros(&nz);
    EXPECT_EQ(nz, 0u);
    std::vector<int32_t> keys(3);
    // Filled with 9 so that the zeros compared below must have been written by the getters.
    std::vector<double> lower(3, 9), upper(3, 9), costs(2, 9);
    model.GetRowBoundKeys(keys.data());
    model.GetRowLowerBounds(lower.data());
    model.GetRowUpperBounds(upper.data());
    model.GetColumnCosts(costs.data());
    EXPECT_EQ(keys, std::vector<int32_t>(3, VnlBndLo));
    EXPECT_EQ(lower, std::vector<double>(3, 0.0));
    EXPECT_EQ(upper, std::vector<double>(3, 0.0));
    EXPECT_EQ(costs, std::vector<double>(2, 0.0));
    model.CheckModel();
}

TEST_F(ModelTest, CoefficientsReadTheSameBeforeAndAfterFlushing) {
    Fill();
    // Replaces the 1.5 from Fill; the value is read once before the flush and once after it, and
    // must be 4 both times.
    model.SetCoefficient(0, 0, 4.0);  // the last value set counts
    double a = 0;
    model.GetCoefficient(0, 0, &a);
    EXPECT_EQ(a, 4.0);
    model.GetRowMatrix().FlushPending();
    model.GetCoefficient(0, 0, &a);
    EXPECT_EQ(a, 4.0);
    // A position that was never set reads as 0 and is no error.
    model.GetCoefficient(1, 1, &a);
    EXPECT_EQ(a, 0.0);
    int32_t count = 0;
    int32_t idx[2];
    double val[2];
    model.GetColumn(1, &count, idx, val);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(val[0], -2.0);
}

TEST_F(ModelTest, SetRowMergesRepeatsAndEmptiesWithCountZero) {
    Fill();
    Debug(true);
    // Column 1 comes twice, with 5 and then 7. The last value wins, so the row ends with two
    // entries and 7 in column 1, not the sum 12.
    const int32_t idx[] = {1, 0, 1};
    const double val[] = {5, 6, 7};
    model.SetRow(0, 3, idx, val);
    int32_t count = 0;
    int32_t outIdx[3];
    double outVal[3];
    model.GetRow(0, &count, outIdx, outVal);
    ASSERT_EQ(count, 2);
    double a = 0;
    model.GetCoefficient(0, 1, &a);
    EXPECT_EQ(a, 7.0);
    // With a count of 0 the arrays may be null even under debug checks; the -2 that Fill put in
    // this row is gone afterwards.
    model.SetRow(2, 0, nullptr, nullptr);
    model.GetRowLength(2, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(ModelTest, KeysKeepTheLowByteTypesAnyInt) {
    Fill();
    // 257 is 0x101, so its low byte is 1 and the key reads back as 1. With debug on the same array
    // is refused, because the check looks at the full value.
    const int32_t keys[] = {257, 0, 3};
    model.SetRowBoundKeys(keys);
    int32_t key = 0;
    model.GetRowBoundKey(0, &key);
    EXPECT_EQ(key, 1);
    Debug(true);
    EXPECT_EQ(CodeOf([&] { model.SetRowBoundKeys(keys); }), VnlRetIndexLarge);
    // Types are not checked against a range even with debug on: 258 is 0x102 and reads back as 2,
    // and 7 is kept as it is.
    const int32_t types[] = {258, 7};
    model.SetColumnTypes(types);
    int32_t type = 0;
    model.GetColumnType(0, &type);
    EXPECT_EQ(type, 2);
    model.GetColumnType(1, &type);
    EXPECT_EQ(type, 7);
}

// The model has no rows or columns, so there is nothing to read or write through the pointers. A
// null pointer for a single result is still refused, as the debug test shows.
TEST_F(ModelTest, EmptyArraysAcceptNullPointers) {
    Debug(true);
    model.SetColumnCosts(nullptr);
    model.GetRowDuals(nullptr);
    model.GetPrimalValues(nullptr);
    model.GetColumnBoundKeys(nullptr);
    EXPECT_TRUE(model.IsIdle());
}

TEST_F(ModelTest, ProblemTypeCountsIntAndBinOnly) {
    model.AddColumns(2);
    // Neither semi-continuous nor semi-integer columns make the model a MIP; one plain integer
    // column does.
    const int32_t semi[] = {VnlVarTypeSemiCont, VnlVarTypeSemiInt};
    model.SetColumnTypes(semi);
    int32_t type = -1;
    model.GetProblemType(&type);
    EXPECT_EQ(type, VnlProTypeLp);
    model.SetColumnType(1, VnlVarTypeInt);
    model.GetProblemType(&type);
    EXPECT_EQ(type, VnlProTypeMip);
}

TEST_F(ModelTest, LoadPoolSolutionChecksTheIndex) {
    Fill();
    // Index 0 is accepted on an empty pool, while index 1 is already too large. These index checks
    // work with debug off.
    EXPECT_EQ(CodeOf([&] { model.LoadPoolSolution(0); }), 0);
    EXPECT_EQ(CodeOf([&] { model.LoadPoolSolution(1); }), VnlRetIndexLarge);
    // Sized 3 by 2 to match the model that Fill builds.
    MipSolution s(&model.GetEnv());
    s.AddRows(3);
    s.AddColumns(2);
    s.GetXx()[1] = 4.0;
    ASSERT_TRUE(model.GetSolutionPool().Insert(s, model.GetRowData(), model.GetColumnData(), 0, nullptr, 0, 0, true));
    EXPECT_EQ(CodeOf([&] { model.LoadPoolSolution(1); }), VnlRetIndexLarge);
    EXPECT_EQ(CodeOf([&] { model.LoadPoolSolution(-1); }), VnlRetIndexSmall);
    // Inserting into the pool does not touch the current solution; the value turns from 0 to 4
    // only after the load.
    double x = 0;
    model.GetPrimalValue(1, &x);
    EXPECT_EQ(x, 0.0);
    model.LoadPoolSolution(0);
    model.GetPrimalValue(1, &x);
    EXPECT_EQ(x, 4.0);
}

// The pool's MIP solution measured in the model's own sense: a maximisation
// reports cost times value plus the constant, and leaves costs and duals as set.
TEST_F(ModelTest, LoadPoolSolutionOfAMipReportsTheObjectiveInTheModelsSense) {
    for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax}) {
        SCOPED_TRACE(sense);
        // A new model for each sense, so that no pool entry or information item carries over.
        MipModel m(&root);
        m.AddRows(1);
        m.AddColumns(2);
        m.SetCoefficient(0, 0, 1.0);
        m.SetCoefficient(0, 1, 1.0);
        const double costs[2] = {2.0, 3.0};
        m.SetColumnCosts(costs);
        m.SetColumnType(1, VnlVarTypeInt);
        m.SetObjConstant(5.0);
        m.SetPrmInt(VnlPrmIntObjSense, sense);
        MipSolution s(&m.GetEnv());
        s.AddRows(1);
        s.AddColumns(2);
        s.GetXx()[0] = 1.0;
        s.GetXx()[1] = 4.0;
        // The row activity that belongs to these values: 1 * 1 + 1 * 4 = 5.
        s.GetXs()[0] = 5.0;
        s.GetRc()[0] = 0.25;
        ASSERT_TRUE(m.GetSolutionPool().Insert(s, m.GetRowData(), m.GetColumnData(), 0, nullptr, 0, 7, true));
        EXPECT_EQ(m.GetSolutionWhere(0), 7);
        m.LoadPoolSolution(0);
        ASSERT_TRUE(m.GetInfoDb().IsSet(VnlInfoDbPrimObj));
        // 2 * 1 + 3 * 4 + 5 = 19 in both senses; a sign left turned for the maximisation would
        // show here.
        EXPECT_DOUBLE_EQ(m.GetInfoDb().entries[VnlInfoDbPrimObj].value, 19.0);
        EXPECT_EQ(m.GetInfoInt().entries[VnlInfoIntPrimNumInf].value, 0);
        double c[2] = {};
        m.GetColumnCosts(c);
        EXPECT_EQ(c[0], 2.0);
        EXPECT_EQ(c[1], 3.0);
        EXPECT_EQ(m.ObjConstant(), 5.0);
        double rc[2] = {};
        m.GetReducedCosts(rc);
        EXPECT_EQ(rc[0], 0.25);
    }
}

TEST_F(ModelTest, NamesRoundTripAndUnsetNamesReadEmpty) {
    Fill();
    model.SetColumnName(1, "caf\xc3\xa9");
    int32_t length = 0;
    model.GetColumnNameLength(1, &length);
    // Lengths count UTF-16 units without the terminator: the five UTF-8 bytes make four units, so
    // the buffer needs five.
    EXPECT_EQ(length, 4);
    std::u16string buffer(5, u'?');
    model.GetColumnName(1, buffer.data());
    EXPECT_EQ(buffer, std::u16string(u"caf\u00e9") + u'\0');
    // The buffer still holds the column name, so an unset name must write its terminator at the
    // front.
    model.GetRowName(0, buffer.data());
    EXPECT_EQ(buffer[0], u'\0');
    // The byte 0xff never occurs in valid UTF-8. This error and the index error after it are
    // raised with debug off and keep the rows.
    EXPECT_EQ(CodeOf([&] { model.SetRowName(0, "\xff"); }), VnlRetUtf8Conversion);
    EXPECT_EQ(CodeOf([&] { model.SetRowName(3, "r"); }), VnlRetIndexLarge);
    EXPECT_EQ(model.NumRows(), 3);
}

TEST_F(ModelTest, InternalErrorInANestedCallClearsOnceAndReportsOnce) {
    Fill();
    Debug(true);
    model.GetRowNames().AddSlots(1);  // the names no longer match the rows
    int32_t n = 0;
    // With debug on even this plain getter notices that there are more name slots than rows. It
    // raises the internal error, and the model is emptied.
    EXPECT_EQ(CodeOf([&] { model.GetNumRows(&n); }), VnlRetPosBug);
    EXPECT_EQ(countLines(log, kClearLine), 1u);
    EXPECT_EQ(countLines(log, "MIPSolver returned"), 1u);
    EXPECT_EQ(model.NumRows(), 0);
    EXPECT_TRUE(model.IsIdle());
    // A second internal error before a user's Clear neither warns nor clears.
    model.AddColumns(2);
    // Breaks the match again, this time for columns. The error is still raised, but the two
    // columns stay and no further clear line appears.
    model.GetColumnNames().AddSlots(1);
    EXPECT_EQ(CodeOf([&] { model.GetNumRows(&n); }), VnlRetPosBug);
    EXPECT_EQ(countLines(log, kClearLine), 1u);
    EXPECT_EQ(model.NumColumns(), 2);
    // After the user's Clear the next one clears again.
    model.Clear();
    model.AddColumns(1);
    model.GetColumnNames().AddSlots(1);
    EXPECT_EQ(CodeOf([&] { model.GetNumRows(&n); }), VnlRetPosBug);
    // The count rises by just one over the user's Clear and the error after it, and the column is
    // gone.
    EXPECT_EQ(countLines(log, kClearLine), 2u);
    EXPECT_EQ(model.NumColumns(), 0);
}

TEST_F(ModelTest, SetPrmIntClampsWithOneWarning) {
    // The allowed range is 2 to 20, so 21 is stored as 20 and, further down, 1 as 2.
    model.SetPrmInt(VnlPrmIntLpWritePrecision, 21);
    int32_t v = 0;
    model.GetPrmInt(VnlPrmIntLpWritePrecision, &v);
    EXPECT_EQ(v, 20);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "<Warning> The value 21 for integer parameter 34 is above maximum allowed value 20.");
    model.SetPrmInt(VnlPrmIntLpWritePrecision, 1);
    model.GetPrmInt(VnlPrmIntLpWritePrecision, &v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(log.Lines()[1], "<Warning> The value 1 for integer parameter 34 is below minimum allowed value 2.");
    model.SetPrmInt(VnlPrmIntLogLevel, 11);
    // The environment takes the clamped level, not the 11 that was asked for.
    EXPECT_EQ(model.GetEnv().GetLogLevel(), 10);
    model.SetPrmInt(VnlPrmIntLogPrefix, 2);
    EXPECT_TRUE(model.GetEnv().GetLogPrefix());
    model.SetPrmInt(VnlPrmIntLogPrefix, 0);
    EXPECT_FALSE(model.GetEnv().GetLogPrefix());
    Debug(true);
    // With debug on an out-of-range value is refused instead of clamped, so the 2 stored earlier
    // stays.
    EXPECT_EQ(CodeOf([&] { model.SetPrmInt(VnlPrmIntLpWritePrecision, 30); }), VnlRetUnSupport);
    model.GetPrmInt(VnlPrmIntLpWritePrecision, &v);
    EXPECT_EQ(v, 2);
}

TEST_F(ModelTest, UnsetInformationItemWarnsOnce) {
    // Written straight into the entry without marking it set. The getter still returns the stored
    // value, and only the first read warns.
    model.GetInfoDb().entries[VnlInfoDbDualObj].value = 2.5;
    double v = 0;
    model.GetInfoDb(VnlInfoDbDualObj, &v);
    EXPECT_EQ(v, 2.5);
    model.GetInfoDb(VnlInfoDbDualObj, &v);
    EXPECT_EQ(v, 2.5);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "<Warning> Accessing unset VnlInfoDb : VnlInfoDbDualObj");
}

TEST_F(ModelTest, WriteTakesThePresolvedAndDualMarkersAndRefusesBadNames) {
    Fill();
    // The marker leaves the name: the presolved problem goes to m.lp, the
    // dual of the presolved LP to m.mps.gz.
    const std::string lp = ::testing::TempDir() + "model_test_m.lp";
    const std::string mps = ::testing::TempDir() + "model_test_m.mps.gz";
    // Files left from an earlier run would make the existence checks below pass without any write.
    std::remove(lp.c_str());
    std::remove(mps.c_str());
    EXPECT_EQ(CodeOf([&] { model.WriteProblem((::testing::TempDir() + "model_test_m.pre.lp").c_str()); }), 0);
    EXPECT_EQ(CodeOf([&] { model.WriteProblem((::testing::TempDir() + "model_test_m.dua.mps.gz").c_str()); }), 0);
    EXPECT_TRUE(std::ifstream(lp).good());
    EXPECT_TRUE(std::ifstream(mps).good());
    std::remove(lp.c_str());
    std::remove(mps.c_str());
    EXPECT_EQ(CodeOf([&] { model.WriteProblemWide(nullptr); }), VnlRetNullPtr);
    // 0xc3 opens a two-byte UTF-8 sequence that never gets its second byte, so the conversion of
    // the name fails.
    EXPECT_EQ(CodeOf([&] { model.WriteProblem("/tmp/\xc3"); }), VnlRetUtf8Conversion);
    EXPECT_EQ(model.NumRows(), 3);
}

TEST(SubProblemModelTest, CopiesThePartsAndTheParameters) {
    RootEnv root;
    MipModel source(&root);
    source.AddRows(2);
    source.AddColumns(3);
    source.SetCoefficient(1, 2, 5.0);
    source.SetObjConstant(1.5);
    // A copy of the table, so the change to 5 reaches the new model only through the constructor
    // argument.
    PrmIntTable prmInt = source.GetPrmIntTable();
    prmInt.Entry(VnlPrmIntMipMaxSol).value = 5;
    Matrix& matrix = source.GetRowMatrix();
    // Merges the coefficient just set, so the matrix handed to the constructor has no pending
    // entries.
    matrix.FlushPending();
    MipModel copy(&root, source.GetEnv(), 2, 3, source.GetRowData(), source.GetColumnData(), 1.5, matrix, prmInt,
                  source.GetPrmDbTable());
    double a = 0;
    copy.GetCoefficient(1, 2, &a);
    EXPECT_EQ(a, 5.0);
    EXPECT_EQ(copy.ObjConstant(), 1.5);
    // The pool size follows the parameter in the table passed in, not the capacity of 10 of a
    // default model.
    EXPECT_EQ(copy.GetSolutionPool().GetCapacity(), 5);
    // Three rows are claimed for data that holds two; the constructor itself must raise the
    // internal error.
    EXPECT_EQ(CodeOf([&] {
                  MipModel bad(&root, source.GetEnv(), 3, 3, source.GetRowData(), source.GetColumnData(), 0,
                               matrix, prmInt, source.GetPrmDbTable());
              }),
              VnlRetPosBug);
    Env env(nullptr);
    Matrix empty(&env, MemModuleMatrix);
    RowColData none(&env);
    // A model of size zero may be built without a root environment, and asking it for an interrupt
    // must then answer false.
    MipModel zero(nullptr, env, 0, 0, none, none, 0, empty, prmInt, source.GetPrmDbTable());
    EXPECT_EQ(zero.NumRows(), 0);
    EXPECT_FALSE(zero.GetEnv().IsInterrupted());
}

}  // namespace
}  // namespace mipsolver
