/*
 * Sends log events to an Env the way a solver phase does and checks the text, the info items and
 * the counter they leave behind. The events carry little themselves: status, iteration data and
 * accumulated times travel through the info tables, which the fixture fills before it reports.
 * Start and end events work in pairs, and an optimizer start also resets the iteration line count.
 * Quiet events run through most tests because they must suppress text while times and counts go
 * on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// An environment without line prefixes whose lines are collected, with the
// four tables of a model; report() follows the reporters' protocol.
class EnvBaseEventsTest : public ::testing::Test {
protected:
    // Prefixes are switched off so that whole lines can be compared. The tables get their defaults
    // here, so a test sets just the items its event reads.
    EnvBaseEventsTest() : log(env) {
        env.SetLogPrefix(false);
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
    }

    // LogEvent writes the text of the event and the caller ends the line. After a quiet event
    // nothing may be streamed, not even the newline.
    void report(LogEventKind kind, int32_t where, bool quiet = false) {
        std::ostream& s = env.LogEvent(VnlStrLog, static_cast<int32_t>(kind), where, intPrm, dblPrm, intInfo, dblInfo,
                                       quiet);
        if (!quiet) s << "" << '\n' << std::flush;
    }
    // Reports one dual simplex iteration line. The feasible flag picks both the label and the item
    // that holds the value: (20, false, 0.25) stores 0.25 as the infeasibility and the line reads
    // DInf, while a feasible point stores an objective and reads DObj. The count of
    // infeasibilities is 3 throughout.
    void dualLogPoint(int64_t iterations, bool feasible, double value, bool quiet = false) {
        intInfo.MarkSet(VnlInfoIntSimDualIter).value = iterations;
        intInfo.MarkSet(VnlInfoIntSimDualFeas).value = feasible ? 1 : 0;
        dblInfo.MarkSet(feasible ? VnlInfoDbDualObj : VnlInfoDbDualBndInf).value = value;
        intInfo.MarkSet(VnlInfoIntPrimNumInf).value = 3;
        report(LogEventKind::DualSimplex, VnlWhereOptSimDualLog, quiet);
    }

    // Must stay declared before log, which is constructed from it; members are built in this order
    // and destroyed in reverse.
    Env env{nullptr};
    LogCapture log;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
};

TEST_F(EnvBaseEventsTest, StartAndCompletionLines) {
    struct Case {
        LogEventKind kind;
        int32_t where;
        const char* text;
    };
    const std::vector<Case> cases = {
        {LogEventKind::Optimizer, VnlWhereOptStart, "Starting optimizer"},
        {LogEventKind::Optimizer, VnlWhereOptEnd, "Completed optimizer"},
        {LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptStart, "Starting node optimizer"},
        {LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptEnd, "Completed node optimizer"},
        {LogEventKind::Presolve, VnlWhereOptSimPreStart, "Starting presolve"},
        {LogEventKind::Presolve, VnlWhereOptSimPreEnd, "Completed presolve"},
        {LogEventKind::Postsolve, VnlWhereOptSimPostStart, "Starting postsolve"},
        {LogEventKind::Postsolve, VnlWhereOptSimPostEnd, "Completed postsolve"},
        {LogEventKind::Simplex, VnlWhereOptSimStart, "Starting Simplex Optimizer"},
        {LogEventKind::Simplex, VnlWhereOptSimEnd, "Completed Simplex Optimizer"},
        {LogEventKind::DualSimplex, VnlWhereOptSimDualStart, "Starting Dual Simplex Optimizer"},
        {LogEventKind::DualSimplex, VnlWhereOptSimDualEnd, "Completed Dual Simplex Optimizer"},
        {LogEventKind::Network, VnlWhereOptSimNetStart, "Starting Network Optimizer"},
        {LogEventKind::Network, VnlWhereOptSimNetLog, "Doing logs"},
        {LogEventKind::Network, VnlWhereOptSimNetEnd, "Completed Network Optimizer"},
        {LogEventKind::PrimalNetwork, VnlWhereOptSimPrimNetStart, "Starting Primal Network Optimizer"},
        {LogEventKind::PrimalNetwork, VnlWhereOptSimPrimNetEnd, "Completed Primal Network Optimizer"},
        // Events a writer does not handle leave an empty line.
        {LogEventKind::PrimalSimplex, VnlWhereOptSimStart, ""},
        {LogEventKind::Optimizer, VnlWhereOptSimStart, ""},
    };
    for (const Case& c : cases) {
        log.pieces.clear();
        report(c.kind, c.where);
        // For the rows with empty text the single empty line comes from the newline that report()
        // adds.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.text}) << c.text;
        // Quiet events write nothing.
        log.pieces.clear();
        // Compares the raw text and not the lines, so that even a stray newline would be noticed.
        report(c.kind, c.where, true);
        EXPECT_EQ(log.Text(), "") << c.text;
    }
}

TEST_F(EnvBaseEventsTest, StatusLinesPlainAndDualized) {
    struct Case {
        int32_t status;
        bool dualized;
        const char* text;
    };
    // A dualized problem swaps primal and dual in the text, because the solver worked on the dual
    // of what the user gave: primal feasible reads dual feasible and the other way round. Optimal
    // and unknown read the same in both columns.
    const std::vector<Case> cases = {
        {VnlSolStatOpt, false, "Solution is optimal"},
        {VnlSolStatOpt, true, "Solution is optimal"},
        {VnlSolStatPrimFeas, false, "Solution is primal feasible"},
        {VnlSolStatPrimFeas, true, "Solution is dual feasible"},
        {VnlSolStatDualFeas, true, "Solution is primal feasible"},
        {VnlSolStatPrimInf, false, "Problem has been proven primal infeasible"},
        {VnlSolStatPrimInf, true, "Problem has been proven dual infeasible"},
        {VnlSolStatDualInf, false, "Problem has been proven dual infeasible"},
        {VnlSolStatUnk, true, "Solution is not feasible"},
    };
    for (const Case& c : cases) {
        log.pieces.clear();
        // The event has no status argument; the writer takes the status and the dualized flag from
        // the integer info table.
        intInfo.MarkSet(VnlInfoIntBasSolSta).value = c.status;
        intInfo.MarkSet(VnlInfoIntIsDualized).value = c.dualized ? 1 : 0;
        report(LogEventKind::DualSimplex, VnlWhereOptSimDualStatus);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.text});
    }
    // The network status reads the plain column whatever the dualization.
    log.pieces.clear();
    // The dualized flag is still 1 from the last row above. The dual simplex writer would turn
    // this status into dual feasible, the network writer must not.
    intInfo.MarkSet(VnlInfoIntBasSolSta).value = VnlSolStatPrimFeas;
    report(LogEventKind::PrimalNetwork, VnlWhereOptSimNetStatus);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Solution is primal feasible"});
}

TEST_F(EnvBaseEventsTest, IterationLinesCarryTheTimeEveryFifthLineQuietOnesCounted) {
    // Sets the iteration count to 0, so the points below are numbered from 1. Its own line is then
    // dropped.
    report(LogEventKind::Optimizer, VnlWhereOptStart);
    log.pieces.clear();
    dualLogPoint(10, true, 1.5);
    dualLogPoint(20, false, 0.25);
    // These are points 3 and 4. They write nothing but move the count on, which makes the point
    // with 50 iterations the fifth.
    for (int k = 0; k < 2; ++k) dualLogPoint(30 + k, true, 2.0, true);  // quiet, counted
    // From here on the labels swap sides: DObj becomes PObj and DInf becomes PInf.
    intInfo.MarkSet(VnlInfoIntIsDualized).value = 1;
    dualLogPoint(50, true, -3.0);
    dualLogPoint(60, false, 4.0);
    const std::vector<std::string> lines = log.Lines();
    // Six points were reported and two of them were quiet.
    ASSERT_EQ(lines.size(), 4u);
    // Fields of 9, 12, 8 and 15 characters, then the count of infeasibilities.
    EXPECT_EQ(lines[0], std::string("Iters :  ") + "10          " + "DObj :  " + "1.5000000e+00  " + " (3)");
    EXPECT_EQ(lines[1], std::string("Iters :  ") + "20          " + "DInf :  " + "2.5000000e-01  " + " (3)");
    // The fifth line since the optimizer started carries the time, in fields
    // of 11 and 12 characters.
    const std::string fifth = std::string("Iters :  ") + "50          " + "PObj :  " + "-3.0000000e+00 " + " (3)";
    // The time itself varies from run to run, so the test pins the label, the width of the field
    // and the presence of a decimal point, but no digits.
    EXPECT_EQ(lines[2].substr(0, fifth.size() + 11), fifth + " Time :    ");
    EXPECT_EQ(lines[2].size(), fifth.size() + 11 + 12);
    EXPECT_NE(lines[2].find('.', fifth.size() + 11), std::string::npos);
    EXPECT_EQ(lines[3], std::string("Iters :  ") + "60          " + "PInf :  " + "4.0000000e+00  " + " (3)");
    // Four written and two quiet points.
    EXPECT_EQ(env.iterationLogCount, 6);
    // A new optimizer start restarts the rhythm.
    report(LogEventKind::Optimizer, VnlWhereOptStart);
    EXPECT_EQ(env.iterationLogCount, 0);
}

TEST_F(EnvBaseEventsTest, PhaseTimesAccumulateAndQuietEventsKeepThem) {
    for (int run = 0; run < 2; ++run) {
        report(LogEventKind::Presolve, VnlWhereOptSimPreStart, true);
        // The second run finds the time of the first and may only add to it. The comparison allows
        // equality because the clock may not advance between two events.
        const double before = dblInfo.entries[VnlInfoDbPreTime].value;
        report(LogEventKind::Presolve, VnlWhereOptSimPreEnd, true);
        EXPECT_GE(dblInfo.entries[VnlInfoDbPreTime].value, before);
        EXPECT_TRUE(dblInfo.IsSet(VnlInfoDbPreTime));
    }
    // A second optimizer call adds its time to what the first left.
    dblInfo.MarkSet(VnlInfoDbOptTime).value = 100.0;
    report(LogEventKind::Optimizer, VnlWhereOptStart, true);
    report(LogEventKind::Optimizer, VnlWhereOptEnd, true);
    EXPECT_GE(dblInfo.entries[VnlInfoDbOptTime].value, 100.0);
    // The upper bound catches a wrong start time or the old 100 being added twice, which would
    // give 200; the events themselves take far less than 10 seconds.
    EXPECT_LT(dblInfo.entries[VnlInfoDbOptTime].value, 110.0);
    // A quiet dual iteration still sets the simplex times.
    dblInfo.MarkSet(VnlInfoDbSimTime).value = -1.0;
    // The item was set to -1, which no elapsed time can be, so a value of 0 or more shows that the
    // quiet event wrote it.
    dualLogPoint(1, true, 0.0, true);
    EXPECT_GE(dblInfo.entries[VnlInfoDbSimTime].value, 0.0);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(EnvBaseEventsTest, NodeOptimizerTimeNeedsTiming) {
    dblInfo.MarkSet(VnlInfoDbOptTime).value = 5.0;
    report(LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptStart, true);
    report(LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptEnd, true);
    // With the default parameters the pair of events does not keep the earlier 5.0 but leaves 0.
    EXPECT_EQ(dblInfo.entries[VnlInfoDbOptTime].value, 0.0);
    // With timing on, the same pair keeps the 5.0 and adds the elapsed time to it.
    intPrm.Entry(VnlPrmIntMipDoTiming).value = 1;
    dblInfo.MarkSet(VnlInfoDbOptTime).value = 5.0;
    report(LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptStart, true);
    report(LogEventKind::NodeOptimizer, VnlWhereOptMipNodeOptEnd, true);
    EXPECT_GE(dblInfo.entries[VnlInfoDbOptTime].value, 5.0);
}

TEST_F(EnvBaseEventsTest, PresolveTimeLineAndOtherLevelsAndKinds) {
    // Printed rounded to 1.235.
    dblInfo.MarkSet(VnlInfoDbPreTime).value = 1.23456;
    report(LogEventKind::Presolve, VnlWhereOptSimPreTime);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Presolve time : 1.235"});
    // Another level writes the prefix only and keeps no time.
    log.pieces.clear();
    // Called directly because report() fixes the level to VnlStrLog. The newline streamed here is
    // the one empty line expected below.
    env.LogEvent(VnlStrInfo, static_cast<int32_t>(LogEventKind::Optimizer), VnlWhereOptEnd, intPrm, dblPrm, intInfo,
                 dblInfo, false)
        << '\n'
        << std::flush;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{""});
    // The same end event at the log level would set this item; nothing else in this test sets it.
    EXPECT_FALSE(dblInfo.IsSet(VnlInfoDbOptTime));
    // An unknown kind raises even when the event is quiet, so arguments are validated whether or
    // not text is wanted. The next call does the same for an unknown level.
    EXPECT_EQ(CodeOf([&] {
                  env.LogEvent(VnlStrLog, 10, VnlWhereOptStart, intPrm, dblPrm, intInfo, dblInfo, true);
              }),
              VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] {
                  env.LogEvent(7, 1, VnlWhereOptStart, intPrm, dblPrm, intInfo, dblInfo, true);
              }),
              VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
