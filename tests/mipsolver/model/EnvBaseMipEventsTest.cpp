/*
 * Sends mixed integer events to an Env and compares the complete lines they write, blanks
 * included. Progress rows go to one of two tables, one for the root node and one for the tree, and
 * Env counts the rows of each to decide when a heading is due. All figures come from the info
 * tables, apart from the time, which also depends on the phase start slots that some tests
 * overwrite to get known digits. Quiet events must write nothing and still keep counts and times.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

using Lines = std::vector<std::string>;

// The two tables share the bounds, solution and speed groups and differ in the first group and the
// iteration column. Trailing blanks belong to the expected text.
const std::string kTreeHeader1 = "        NODES        |            BOUNDS             |SOL |    SPEED    ";
const std::string kTreeHeader2 = " Done    Left   Depth| Relaxation     Integer    RGap|Num |ItPrN   Time ";
const std::string kRootHeader1 = "        CUTS         |            BOUNDS             |SOL |    SPEED    ";
const std::string kRootHeader2 = "   +       -     LP  | Relaxation     Integer    RGap|Num | Iter   Time ";
// Integer, RGap and Num before the first integer solution.
const std::string kNoIncumbent = std::string(6, ' ') + "-" + std::string(6, ' ') + "  -  " + "  -  ";

// MIP events on an environment without prefixes, following the reporters'
// protocol; rows() returns the lines written since the last call.
class EnvBaseMipEventsTest : public ::testing::Test {
protected:
    EnvBaseMipEventsTest() : log(env) {
        env.SetLogPrefix(false);
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
    }

    // The writer leaves the line open and the caller ends it, so a quiet event must skip the
    // newline too.
    void report(int32_t where, bool quiet = false) {
        std::ostream& s = env.LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::MipOptimizer), where, intPrm,
                                       dblPrm, intInfo, dblInfo, quiet);
        if (!quiet) s << "" << '\n' << std::flush;
    }
    // Takes the lines and empties the log, so each expectation sees only what came after the
    // previous one. Output that a test does not fetch would show up in its next comparison.
    Lines written() {
        Lines lines = log.Lines();
        log.pieces.clear();
        return lines;
    }
    // Goes through MarkSet so that the item counts as set and does not merely hold a number.
    void setInt(int32_t item, int64_t v) { intInfo.MarkSet(item).value = v; }
    void setDb(int32_t item, double v) { dblInfo.MarkSet(item).value = v; }
    // A root row with cuts 3 / 1 / 2, relaxation -12.5 and 45 iterations.
    void rootState() {
        // The three cut items fill the columns +, - and LP in this order.
        setInt(VnlInfoIntMipCutsAddedRound, 3);
        setInt(VnlInfoIntMipCutsRemovedRound, 1);
        setInt(VnlInfoIntMipRootNumCuts, 2);
        setDb(VnlInfoDbMipBoundLP, -12.5);
        setInt(VnlInfoIntMipSimIter, 45);
    }

    // Must come before log, which is built from it.
    Env env{nullptr};
    LogCapture log;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
};

TEST_F(EnvBaseMipEventsTest, RootTableTitleHeaderRowsAndRepeatedHeader) {
    report(VnlWhereOptMipStart);
    EXPECT_EQ(written(), Lines{"Starting Mixed Integer Optimizer"});
    rootState();
    env.phaseStartTimes[1] = 1234.5;  // the MIP slot: the time field shows it
    report(VnlWhereOptMipLog);
    const std::string row = "      3       1     2 -1.25000e+01 " + kNoIncumbent + " 45     1234.5";
    // The first row brings the title of the table and both heading lines with it.
    EXPECT_EQ(written(), (Lines{"", "Root node log : ", "", kRootHeader1, kRootHeader2, row}));
    EXPECT_EQ(env.rootLogRowCount, 1);
    // Starts at 1 because one row is already written; 59 more make 60, and the heading stays valid
    // for all of them.
    for (int k = 1; k < 60; ++k) report(VnlWhereOptMipLog);
    EXPECT_EQ(written().size(), 59u);  // rows 2 to 60, no header
    report(VnlWhereOptMipLog);
    // Row 61 repeats the heading after a blank line, but not the title.
    EXPECT_EQ(written(), (Lines{"", kRootHeader1, kRootHeader2, row}));
    // The slot is added to the elapsed time, so the MIP time cannot be less than the 1234.5 stored
    // there.
    EXPECT_GE(dblInfo.entries[VnlInfoDbMipTime].value, 1234.5);
}

TEST_F(EnvBaseMipEventsTest, BranchAndBoundTableWithIncumbentMarkers) {
    // Quiet, so that the first lines fetched below are those of the table.
    report(VnlWhereOptMipStart, true);
    // With node counts set the rows go to the tree table; the root test leaves them alone.
    setInt(VnlInfoIntMipNodesSolved, 12);
    setInt(VnlInfoIntMipNodesLeaf, 7);
    setInt(VnlInfoIntMipTreeCurMaxDepth, 4);
    setDb(VnlInfoDbMipBoundLP, 12.5);
    setInt(VnlInfoIntMipIntFeas, 1);
    setDb(VnlInfoDbMipBoundInt, 20.0);
    setInt(VnlInfoIntMipIntBestFound, 8);
    setDb(VnlInfoDbMipGapRel, 5.5);
    setInt(VnlInfoIntMipNumSol, 2);
    setInt(VnlInfoIntMipSimIter, 100);
    // The ItPrN column is iterations per solved LP node: 100 / 8 gives 12.5, and 1000 / 8 further
    // down gives 125.
    setInt(VnlInfoIntMipNodesSolvedLP, 8);
    // A time of this size is printed without decimals, unlike the 1234.5 of the root test.
    env.phaseStartTimes[1] = 12345.0;
    report(VnlWhereOptMipBetterIntSolFound);
    const std::string head = "     12       7     4 1.250000e+01 2.000000e+01";
    // The first row that shows this incumbent has a star after the integer bound, the later ones
    // the letter P. No blank line precedes the title here, unlike in the root table.
    EXPECT_EQ(written(), (Lines{"Branch and bound log : ", "", kTreeHeader1, kTreeHeader2,
                                head + "* 5.50    2 12.5   12345 "}));
    // Same incumbent: the letter of its source; gaps and ratios shrink.
    setDb(VnlInfoDbMipGapRel, 55.5);
    setInt(VnlInfoIntMipSimIter, 1000);
    report(VnlWhereOptMipLog);
    EXPECT_EQ(written(), Lines{head + "P 55.5    2 125    12345 "});
    // The gap keeps three digits whatever its size: 5.50, 55.5 and now 150.
    setDb(VnlInfoDbMipGapRel, 150.0);
    // With no solved LP node there is no ratio, so the column shows a dash and nothing is divided
    // by zero.
    setInt(VnlInfoIntMipNodesSolvedLP, 0);
    report(VnlWhereOptMipLog);
    EXPECT_EQ(written(), Lines{head + "P  150    2   -    12345 "});
    // Unknown bound and gap read NA.
    setDb(VnlInfoDbMipBoundLP, -DBL_MAX);
    setDb(VnlInfoDbMipGapRel, DBL_MAX);
    report(VnlWhereOptMipLog);
    const std::string na = "     12       7     4           NA 2.000000e+01P   NA    2   -    12345 ";
    EXPECT_EQ(written(), Lines{na});
    // The improved solution counts as a row just like the three plain log events, and none of them
    // touches the root counter.
    EXPECT_EQ(env.treeLogRowCount, 4);
    EXPECT_EQ(env.rootLogRowCount, 0);
}

TEST_F(EnvBaseMipEventsTest, RootSummaryAndBranchCutBlock) {
    setDb(VnlInfoDbMipRootInitialBound, 1.5);
    setInt(VnlInfoIntMipRootInitialNumInf, 4);
    setDb(VnlInfoDbMipRootInitialSumInf, 0.75);
    // The lowest double stands for a bound that is not known and is printed as NA.
    setDb(VnlInfoDbMipRootFinalBound, -DBL_MAX);
    setInt(VnlInfoIntMipRootNumCuts, 10);
    // The two kinds set here add up to the 10 cuts above. Kinds without a count get no line of
    // their own.
    setInt(VnlInfoIntMipRootCutMir, 7);
    setInt(VnlInfoIntMipRootCutTwoMir, 3);
    setInt(VnlInfoIntMipRootFinalNumInf, 1);
    setDb(VnlInfoDbMipRootFinalSumInf, 0.25);
    report(VnlWhereOptMipRootSolveEnd);
    EXPECT_EQ(written(), (Lines{"",
                                "Root Initial bound               : 1.5000000e+00",
                                " -Initial number of integer inf. : 4",
                                " -Initial sum of integer inf.    : 7.5000000e-01",
                                "Root final bound                 : NA",
                                "Root cuts added                  : 10",
                                " -MIR cuts                       : 7",
                                " -Two MIR cuts                   : 3",
                                " -Final number of integer inf.   : 1",
                                " -Final sum of integer inf.      : 2.5000000e-01",
                                "",
                                "Completed solving the root relaxation",
                                ""}));
    // The start event reads the problem size from these three items and prints it below its own
    // line.
    setInt(VnlInfoIntOptSizeCons, 5);
    setInt(VnlInfoIntOptSizeVars, 6);
    setInt(VnlInfoIntOptSizeAnz, 17);
    report(VnlWhereOptMipRootSolveStart);
    EXPECT_EQ(written(), (Lines{"Starting solving the root relaxation", "",
                                "Root problem has 5 constraints 6 variables and 17 non zeroes."}));

    // No cuts outside the root have been recorded yet, so the completion line stands alone. Once
    // the count is 9 the block of cuts comes before it.
    report(VnlWhereOptMipBranchCutEnd);
    EXPECT_EQ(written(), Lines{"Completed Branch and Cut Optimizer"});
    setInt(VnlInfoIntMipNodeNumCuts, 9);
    setInt(VnlInfoIntMipNodeCutClique, 9);
    report(VnlWhereOptMipBranchCutEnd);
    EXPECT_EQ(written(), (Lines{"", "Cuts added non-root              : 9", " -Clique cuts                    : 9", "",
                                "Completed Branch and Cut Optimizer"}));
    // Quiet: no text, the times are still kept.
    report(VnlWhereOptMipRootSolveStart, true);
    report(VnlWhereOptMipRootSolveEnd, true);
    // A negative time marks the item as not yet written, so the check below proves that the quiet
    // end event stored a new value.
    dblInfo.entries[VnlInfoDbMipBranchCutTime].value = -1.0;
    report(VnlWhereOptMipBranchCutEnd, true);
    EXPECT_GE(dblInfo.entries[VnlInfoDbMipBranchCutTime].value, 0.0);
    report(VnlWhereOptMipLog, true);
    // The quiet row is counted although it is not printed, so quiet and written rows share one
    // heading rhythm.
    EXPECT_EQ(env.rootLogRowCount, 1);
    EXPECT_EQ(written(), Lines{});
}

TEST_F(EnvBaseMipEventsTest, StatusLines) {
    struct Case {
        int32_t status;
        const char* text;
    };
    // The objective in the status text is the integer bound: -42 prints as -4.2000000e+01. Only
    // the two statuses that come with a solution show it.
    setDb(VnlInfoDbMipBoundInt, -42.0);
    for (const Case& c : {Case{VnlSolStatOpt, "Solution is proven integer feasible and optimal with objective -4.2000000e+01"},
                          Case{VnlSolStatIntFeas, "Solution is integer feasible with objective -4.2000000e+01"},
                          Case{VnlSolStatIntInf, "Problem has been proven integer infeasible"},
                          Case{VnlSolStatIntUnBndInf, "Problem is either integer infeasible or unbounded"},
                          Case{VnlSolStatUnk, "Solution is not feasible"}}) {
        setInt(VnlInfoIntMipSolSta, c.status);
        report(VnlWhereOptMipStatus);
        EXPECT_EQ(written(), Lines{c.text});
    }
    // The MIP end sets the MIP time and adds the optimizer slot to it.
    env.phaseStartTimes[0] = 100.0;
    report(VnlWhereOptMipEnd, true);
    // Both items have to come from a single clock reading, since the gap between two readings
    // could already break the equality.
    EXPECT_DOUBLE_EQ(dblInfo.entries[VnlInfoDbOptTime].value, dblInfo.entries[VnlInfoDbMipTime].value + 100.0);
}

}  // namespace
}  // namespace mipsolver::test
