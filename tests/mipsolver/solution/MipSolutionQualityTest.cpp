/*
 * Checks how a MipSolution judges and prints itself: objectives, feasibility items, value ranges
 * per status key and text reports. Apart from the fractionality check, the tests share a fixture
 * with a one-row, two-column problem at its optimal basis, and they disturb single values to see
 * which results move. ComputeQuality delivers through the two info tables, while the print calls
 * deliver through the captured log. A call that needs a dropped part fails, and CodeOf turns that
 * failure into a return code to compare. Mutable accessors reset the status even when nothing is
 * written, so a status that has to last is set after the last such call.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Names.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

// min x1 + x2 with x1 + 2 x2 >= 2 and x >= 0, whose optimum is x = (0, 1),
// y = 0.5, rc = (0.5, 0); the log without prefixes is collected.
class MipSolutionQualityTest : public ::testing::Test {
protected:
    // The numbers must fit together, because the tests expect zero residuals from them: the row
    // gives 0 + 2 * 1 = 2, its dual is cost 1 over coefficient 2 = 0.5, and the reduced costs are
    // 1 - 0.5 * 1 = 0.5 and 1 - 0.5 * 2 = 0.
    MipSolutionQualityTest() : log(env) {
        env.SetLogPrefix(false);
        env.SetLogLevel(VnlStrDebug);
        env.GetMemory()->Resize(1, 2, 3);
        rows.Append(1);
        rows.SetBoundKey(0, VnlBndLo);
        rows.SetLowerBound(0, 2.0);
        cols.Append(2);
        for (int32_t j = 0; j < 2; ++j) {
            cols.SetBoundKey(j, VnlBndLo);
            cols.SetCost(j, 1.0);
        }
        matrix.AddRows(1);
        const int32_t row = 0;
        const double a[2] = {1.0, 2.0};
        matrix.AppendColumn(1, &row, &a[0], false);
        matrix.AppendColumn(1, &row, &a[1], false);
        solution.AddRows(1);
        solution.AddColumns(2);
        // Writing through these accessors is also what makes the solution defined; without it
        // ComputeQuality would leave the objectives unset.
        solution.GetKx()[0] = VnlStaLo;
        solution.GetKx()[1] = VnlStaBa;
        solution.GetXx()[1] = 1.0;
        solution.GetKs()[0] = VnlStaLo;
        solution.GetXs()[0] = 2.0;
        // Head entries below the row count name rows, the others name column entry - rows. With
        // one row, 2 means column 1, whose value 1.0 is repeated in the basic values below.
        solution.GetBasisHead()[0] = 2;
        solution.GetXb()[0] = 1.0;
        solution.GetY()[0] = solution.GetYs()[0] = 0.5;
        solution.GetRc()[0] = 0.5;
        intInfo.Init();
        dblInfo.Init();
    }

    // Fills intInfo and dblInfo from the current solution. With setStatus the derived status is
    // also stored in the solution; otherwise it appears only in the table.
    void quality(double offset, bool maximize, bool primalOnly, bool setStatus) {
        solution.ComputeQuality(1, 2, rows, cols, matrix, offset, 1e-6, 1e-6, 1e-6, maximize, intInfo, dblInfo,
                                primalOnly, setStatus);
    }
    // Prints with a fixed offset of 3, so the undisturbed objective reads 1 + 3 = 4. The last
    // three arguments describe special ordered sets and stay null for a report without them.
    void report(bool mip, const int32_t* sosCount = nullptr, const int32_t* limits = nullptr, Matrix* sets = nullptr) {
        solution.PrintReport(VnlStrInfo, 1, 2, rows, cols, matrix, 3.0, 1e-6, 1e-6, 1e-6, mip, false, sosCount,
                             limits, sets);
    }

    // Members are built in this order and destroyed in reverse. The log capture, stores, matrix
    // and solution are all constructed from env, so env has to stay first.
    Env env{nullptr};
    LogCapture log;
    RowColData rows{&env}, cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    MipSolution solution{&env};
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
};

// The inputs are exact binary fractions, which is why plain equality works. The distance goes to
// the nearest integer on either side: -0.75 is 0.25 from -1, 7.875 is 0.125 from 8, and 2.5 gives
// the largest possible result, 0.5.
TEST(FractionalityTest, DistanceToTheNearestInteger) {
    for (const auto& [x, f] : std::vector<std::pair<double, double>>{
             {2.5, 0.5}, {-2.25, 0.25}, {3.0, 0.0}, {-0.75, 0.25}, {7.875, 0.125}})
        EXPECT_EQ(fractionality(x), f) << x;
}

// Only basic entries of integer type count, and they are reported by their position in the basis
// head, not by row or column index. The tolerance 0.125 is exact in binary, so the borderline
// value 1.125 really tests equality.
TEST_F(MipSolutionQualityTest, FractionalBasicsByBasisPositionWithTheirFractionalParts) {
    MipSolution s(&env);
    RowColData r(&env), c(&env);
    r.Append(2);
    c.Append(3);
    r.SetType(1, VnlVarTypeInt);
    for (int32_t j = 0; j < 3; ++j) c.SetType(j, j == 2 ? VnlVarTypeCont : VnlVarTypeInt);
    s.AddRows(2);
    s.AddColumns(3);
    s.GetXx()[0] = -2.25;
    s.GetXx()[1] = 1.125;  // exactly the tolerance away: integral
    s.GetXx()[2] = 0.5;   // continuous
    // Row 1 was made integer above, so a row value can be fractional in the same way as a column
    // value.
    s.GetXs()[1] = 2.5;
    const int32_t head[2] = {2, 1};  // column 0, then row 1
    s.GetBasisHead()[0] = head[0];
    s.GetBasisHead()[1] = head[1];
    // Starts at a value that no count can take, so the assertion also proves that the call wrote
    // it.
    int32_t count = -1;
    int32_t positions[2] = {};
    double fractions[2] = {};
    s.CollectFractionalBasics(r, c, count, positions, fractions, 0.125);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(fractions[0], 0.25);
    EXPECT_EQ(positions[1], 1);
    EXPECT_EQ(fractions[1], 0.5);
    EXPECT_EQ(s.CountFractionalBasics(r, c, 0.125), 2);
    EXPECT_FALSE(s.IsIntegerFeasible(r, c, 0.125, true));
    // With two rows, 3 - 2 = 1 selects the column that is exactly the tolerance away. Neither
    // basic entry is fractional now, so the test limited to basics passes, while the one over
    // every entry still fails.
    s.GetBasisHead()[0] = 3;  // column 1
    s.GetBasisHead()[1] = 0;  // a continuous row
    EXPECT_TRUE(s.IsIntegerFeasible(r, c, 0.125, true));
    EXPECT_FALSE(s.IsIntegerFeasible(r, c, 0.125, false));  // every entry: row 1 and column 0
}

// The primal sum is 1 * 0 + 1 * 1 and the dual sum 0.5 * 2, and the offset 3 lifts both to 4. The
// reduced cost 0.5 adds nothing to the dual because column 0 has its bound at 0.
TEST_F(MipSolutionQualityTest, ObjectivesAddTheOffsetAndAKindWithoutThePartFails) {
    EXPECT_EQ(solution.PrimalObjective(1, 2, rows, cols, 3.0, false), 4.0);
    EXPECT_EQ(solution.PrimalObjective(1, 2, rows, cols, 3.0, true), 4.0);
    EXPECT_EQ(solution.DualObjective(1, 2, rows, cols, 3.0), 4.0);  // 0.5 times the row's bound 2
    // DropPart takes the kind that remains, so this copy loses its duals. Working on a copy keeps
    // both parts in the fixture's solution for the checks that follow.
    MipSolution primal(solution);
    primal.DropPart(MipSolution::PrimalOnly);
    EXPECT_EQ(CodeOf([&] { primal.DualObjective(1, 2, rows, cols, 0.0); }), VnlRetPosBug);
    // A result of 0 means that nothing was thrown. The full solution serves as the contrast to the
    // two reduced copies.
    EXPECT_EQ(CodeOf([&] { quality(0.0, false, false, false); solution.ComputeStatistics(); }), 0);
    // The primalOnly argument is false here, so the quality check needs duals that this copy no
    // longer has.
    EXPECT_EQ(CodeOf([&] { primal.ComputeQuality(1, 2, rows, cols, matrix, 0, 1e-6, 1e-6, 1e-6, false, intInfo,
                                                 dblInfo, false, false); }),
              VnlRetPosBug);
    MipSolution dual(solution);
    dual.DropPart(MipSolution::DualOnly);
    EXPECT_EQ(CodeOf([&] { dual.PrimalObjective(1, 2, rows, cols, 0.0, false); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { dual.IsIntegerFeasible(rows, cols, 1e-6, false); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { dual.ComputeStatistics(); }), VnlRetPosBug);
}

TEST_F(MipSolutionQualityTest, QualityItemsOfAnOptimumAndTheDerivedStatus) {
    solution.SetStatus(VnlSolStatUnk);
    quality(3.0, false, false, false);
    EXPECT_EQ(dblInfo.entries[VnlInfoDbPrimObj].value, 4.0);
    EXPECT_EQ(dblInfo.entries[VnlInfoDbDualObj].value, 4.0);
    EXPECT_EQ(intInfo.entries[VnlInfoIntSimPrimFeas].value, 1);
    EXPECT_EQ(intInfo.entries[VnlInfoIntSimDualFeas].value, 1);
    EXPECT_EQ(intInfo.entries[VnlInfoIntBasSolSta].value, VnlSolStatOpt);
    EXPECT_EQ(solution.GetStatus(), VnlSolStatUnk);  // kept without the set-status flag
    // Neither column is integer, so the integer items are left unset instead of being reported as
    // zero.
    EXPECT_FALSE(intInfo.IsSet(VnlInfoIntIntNumInf));
    quality(3.0, false, false, true);
    EXPECT_EQ(solution.GetStatus(), VnlSolStatOpt);

    // A wrong-signed reduced cost: primal feasible only.
    solution.GetRc()[0] = -0.5;
    // The dual moves with the reduced cost so that column 0 still balances: 1 - 1.5 * 1 = -0.5. At
    // a lower bound in a minimisation that sign is wrong by 0.5. These accessors also put the
    // status back to unknown, so the status read below comes from the next quality call.
    solution.GetY()[0] = solution.GetYs()[0] = 1.5;
    quality(0.0, false, false, true);
    EXPECT_EQ(intInfo.entries[VnlInfoIntSimDualFeas].value, 0);
    EXPECT_EQ(intInfo.entries[VnlInfoIntDualNumInf].value, 1);
    EXPECT_EQ(dblInfo.entries[VnlInfoDbDualBndInf].value, 0.5);
    EXPECT_EQ(intInfo.entries[VnlInfoIntBasSolSta].value, VnlSolStatPrimFeas);
    EXPECT_EQ(solution.GetStatus(), VnlSolStatPrimFeas);

    // A row off its bound: bound violation and residual.
    solution.GetXx()[1] = 0.5;
    // The row now adds up to 2 * 0.5 = 1 while its stored value is still 2, which gives the
    // residual of 1. The stored values themselves respect their bounds, so the count of infeasible
    // basics stays 0, yet primal feasibility is lost.
    quality(0.0, false, true, false);
    EXPECT_EQ(intInfo.entries[VnlInfoIntPrimNumInf].value, 0);
    EXPECT_EQ(dblInfo.entries[VnlInfoDbPrimEqInf].value, 1.0);
    EXPECT_EQ(intInfo.entries[VnlInfoIntSimPrimFeas].value, 0);
}

// The costs give 10 * 1 = 10, and with the offset 3 the result is -10 - 3 = -13. The offset
// therefore changes sign together with the sum.
TEST_F(MipSolutionQualityTest, AMaximisationNegatesTheSumAndSubtractsTheOffset) {
    cols.SetCost(1, 10.0);
    quality(3.0, true, true, false);
    EXPECT_EQ(dblInfo.entries[VnlInfoDbPrimObj].value, -13.0);
    EXPECT_FALSE(dblInfo.IsSet(VnlInfoDbDualObj));  // primal only
}

TEST_F(MipSolutionQualityTest, AnUndefinedSolutionGetsTheIntegerItemsOfItsColumnsOnly) {
    // Sizes alone do not define a solution. No mutable accessor is called on s, so the objective
    // stays unset, while the integer items are still computed from the column values.
    MipSolution s(&env);
    s.AddRows(1);
    s.AddColumns(2);
    rows.SetType(0, VnlVarTypeInt);
    cols.SetType(0, VnlVarTypeInt);
    cols.SetType(1, VnlVarTypeInt);
    s.ComputeQuality(1, 2, rows, cols, matrix, 0.0, 1e-6, 1e-6, 1e-6, false, intInfo, dblInfo, false, false);
    EXPECT_FALSE(dblInfo.IsSet(VnlInfoDbPrimObj));
    EXPECT_EQ(intInfo.entries[VnlInfoIntIntNumInf].value, 0);
    EXPECT_EQ(intInfo.entries[VnlInfoIntMipIntFeas].value, 1);
    EXPECT_TRUE(dblInfo.IsSet(VnlInfoDbIntSumInf));

    // Defined, a fractional integer row: in the all-entries test, not in the items.
    solution.GetXs()[0] = 2.5;
    // The columns hold 0 and 1, both integral, so the failure comes from the row value 2.5 alone.
    EXPECT_FALSE(solution.IsIntegerFeasible(rows, cols, 1e-6, false));
    MipSolution undefined(&env);
    undefined.AddRows(1);
    undefined.AddColumns(2);
    undefined.ComputeQuality(1, 2, rows, cols, matrix, 0.0, 1e-6, 1e-6, 1e-6, false, intInfo, dblInfo, false, false);
    EXPECT_EQ(intInfo.entries[VnlInfoIntIntNumInf].value, 0);
}

// Each class takes four consecutive slots, so slot 4 * class + k is read. Zeros do not enter the
// minimum, which therefore stays at the largest double when a class has nothing else, while an
// empty maximum stays at 0.
TEST_F(MipSolutionQualityTest, StatisticsPerKeyClass) {
    solution.ComputeStatistics();
    EXPECT_TRUE(solution.AreRangeStatsValid());
    const double* c = solution.GetColRanges();
    // Classes Fx, Sb, Lo, Up, Ba; per class (min, max) of the values, then of the duals.
    EXPECT_EQ(c[4 * 2 + 0], std::numeric_limits<double>::max());  // Lo: value 0 only
    // Column 0 is the only one at its lower bound, so its reduced cost 0.5 is both the minimum and
    // the maximum of the duals.
    EXPECT_EQ(c[4 * 2 + 2], 0.5);
    EXPECT_EQ(c[4 * 2 + 3], 0.5);
    EXPECT_EQ(c[4 * 4 + 0], 1.0);
    EXPECT_EQ(c[4 * 4 + 1], 1.0);
    EXPECT_EQ(c[4 * 4 + 3], 0.0);
    EXPECT_EQ(solution.GetRowRanges()[4 * 2 + 1], 2.0);
    // The returned pointer is not used; asking for write access is enough to invalidate the
    // ranges.
    solution.GetXx();
    EXPECT_FALSE(solution.AreRangeStatsValid());
}

// Expected lines for the undisturbed optimum, with trailing blanks included in the comparison. The
// MIP report test overwrites entries 3, 6 and 10 by index, so a line inserted before them would
// shift those changes onto the wrong text.
const std::vector<std::string> kPrimalBlock = {
    "",
    " Primal solution                                            ",
    " ---------------                                            ",
    " Primal obj                                            :    4.0000000e+00",
    " Primal basic inf.                                     :    0.0000000e+00",
    " Primal basic num inf.                                 :    0",
    " Primal non basic bound inf.                           :    0.0000000e+00",
    " Primal max super basic                                :    0.0000000e+00",
    " Primal max eq. inf i.e ||Ax-s||                       :    0.0000000e+00",
    " Primal num eq. inf i.e ||Ax-s||                       :    0",
    " Primal invalid status keys                            :    0",
};

TEST_F(MipSolutionQualityTest, LpReportPrimalThenDualBlock) {
    solution.GetKs()[0] = VnlStaLo;
    // Comes after the GetKs call, which would have reset it. The last check then shows that
    // printing does not alter the status.
    solution.SetStatus(VnlSolStatOpt);
    report(false);
    std::vector<std::string> expected = kPrimalBlock;
    for (const char* l : {
             " Primal num basic                                      :    1 ( 1 ) ",
             "   -slack basic                                        :    0",
             "   -variable basic                                     :    1",
             "",
             " Dual solution                                              ",
             " -------------                                              ",
             " Dual obj                                              :    4.0000000e+00",
             " Dual basic inf .                                      :    0.0000000e+00",
             " Dual basic num inf.                                   :    0",
             " Dual non basic bound inf.                             :    0.0000000e+00",
             " Dual max super basic                                  :    0.0000000e+00",
             " Dual max eq. inf i.e max(||c-yA-rc||,||y-cb*inv(B)||) :    0.0000000e+00",
             " Dual num eq. inf i.e max(||c-yA-rc||,||y-cb*inv(B)||) :    0",
             ""})
        expected.push_back(l);
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(solution.GetStatus(), VnlSolStatOpt);
}

// A MIP report puts the integer and set counts after the primal block and has no dual block. The
// objective is 1.5 + 3 = 4.5, and the sum of integer infeasibility is the distance 0.5 of column
// 1.
TEST_F(MipSolutionQualityTest, MipReportCountsInvalidKeysFractionalValuesAndActiveSetMembers) {
    cols.SetType(1, VnlVarTypeInt);
    solution.GetXx()[1] = 1.5;  // fractional, and the row now off by 1
    // Matches the new activity 2 * 1.5 = 3, so the residual lines stay at 0. The row is nonbasic
    // at its lower bound 2, which makes 3 - 2 = 1 a bound violation instead.
    solution.GetXs()[0] = 3.0;
    solution.GetKx()[0] = VnlStaUp;  // no upper bound: invalid
    Matrix sets(&env, MemModuleMatrix);
    sets.AddRows(1);
    const int32_t row = 0;
    const double one = 1.0;
    sets.AppendColumn(1, &row, &one, false);
    sets.AppendColumn(1, &row, &one, false);
    solution.GetXx()[0] = 0.0;
    // One set containing both columns. Only column 1 is nonzero, and that one active member
    // already exceeds the limit 0, so the set counts as infeasible.
    const int32_t count = 1, limit = 0;
    report(true, &count, &limit, &sets);
    std::vector<std::string> expected = kPrimalBlock;
    expected[3] = " Primal obj                                            :    4.5000000e+00";
    expected[6] = " Primal non basic bound inf.                           :    1.0000000e+00";  // the row
    expected[10] = " Primal invalid status keys                            :    1";
    for (const char* l : {
             "   -variable : VnlStaUp invalid                        :    1",
             "",
             " Num Integer Infeasible                                :    1",
             " Sum Integer Infeasible                                :    5.0000000e-01",
             " Num Infeasible SOS sets                               :    1",
             " Num active SOS vars                                   :    1",
             ""})
        expected.push_back(l);
    EXPECT_EQ(log.Lines(), expected);
    // The report must hand the set matrix back in column order.
    EXPECT_TRUE(sets.IsColumnMajor());
}

TEST_F(MipSolutionQualityTest, UndefinedAndDualOnlyReports) {
    MipSolution s(&env);
    s.AddRows(1);
    s.AddColumns(2);
    s.PrintReport(VnlStrInfo, 1, 2, rows, cols, matrix, 0.0, 1e-6, 1e-6, 1e-6, false, false, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{" Undefined solution                                         ", ""}));
    // Drops the lines of the first report, so that index 0 below is the start of the dual report.
    log.pieces.clear();
    MipSolution dual(solution);
    dual.DropPart(MipSolution::DualOnly);
    dual.PrintReport(VnlStrInfo, 1, 2, rows, cols, matrix, 0.0, 1e-6, 1e-6, 1e-6, false, false, nullptr, nullptr,
                     nullptr);
    const std::vector<std::string> lines = log.Lines();
    // Stops the test here if nothing was printed, because lines[0] on an empty vector is undefined
    // behaviour.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], " Dual solution                                              ");
    EXPECT_EQ(CodeOf([&] { solution.PrintReport(7, 1, 2, rows, cols, matrix, 0.0, 1e-6, 1e-6, 1e-6, false, false,
                                                nullptr, nullptr, nullptr); }),
              VnlRetPosBug);
}

// Fields are padded to 30 bytes, not characters: the name is two UTF-16 units but three UTF-8
// bytes, hence 27 blanks. Null names leave out the name line, whereas a slot without a name prints
// an unpadded "unset".
TEST_F(MipSolutionQualityTest, OneRowAndOneColumnInFields) {
    Names names(&env);
    names.AddSlots(2);
    names.SetName(1, u"x\u00e9", 2);
    solution.PrintConstraint(VnlStrInfo, 0, nullptr);
    solution.PrintVariable(VnlStrInfo, 1, &names);
    solution.PrintVariable(VnlStrInfo, 0, &names);
    const std::string pad(29, ' ');
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               " Constraint                    : 0" + pad,
                               " --ks                          : VnlStaLo                      ",
                               " --xs                          : 2.0000000e+00                 ",
                               " --y                           : 5.0000000e-01                 ",
                               " Variable                      : 1" + pad,
                               " --name                        : x\xc3\xa9" + std::string(27, ' '),
                               " --kx                          : VnlStaBa                      ",
                               " --xx                          : 1.0000000e+00                 ",
                               " --rc                          : 0.0000000e+00                 ",
                               " Variable                      : 0" + pad,
                               " --name                        : unset",
                               " --kx                          : VnlStaLo                      ",
                               " --xx                          : 0.0000000e+00                 ",
                               " --rc                          : 5.0000000e-01                 ",
                           }));
    MipSolution primal(solution);
    primal.DropPart(MipSolution::PrimalOnly);
    // Printing a column includes its reduced cost, so a solution without duals is refused.
    EXPECT_EQ(CodeOf([&] { primal.PrintVariable(VnlStrInfo, 0, nullptr); }), VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
