/*
 * Compares the text that ReportExc writes for an error, line by line. Each error is built with a
 * trace of a chosen length and reported through an environment whose log is captured. The code
 * decides the form: nothing at all for limits, one line for a stop by the user or for numerical
 * trouble, and otherwise name, wrapped description and back-trace. An error without a trace, or no
 * error, gives a fixed fallback text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "model/ExcReport.h"

namespace mipsolver {
namespace {

using test::LogCapture;

// An error whose trace holds the given number of empty records.
Exc withRecords(int32_t code, size_t records) {
    // With zero records the trace still exists but is empty. The report treats that differently
    // from an error that has no trace.
    ExcVnlData trace;
    for (size_t k = 0; k < records; ++k) trace.Add("", "", 0);
    return Exc(code, trace);
}

// Each call uses its own environment, so the lines belong to one report. A null error is allowed.
std::vector<std::string> report(const Exc* error) {
    EnvBase env;
    LogCapture capture(env);
    ReportExc(error, env);
    return capture.Lines();
}

// File and function are filled to 60 characters and the line number to 10: the generic function
// text has 27 characters and gets 33 spaces, and "0" gets 9.
const std::vector<std::string> kEmptyRecord = {
    "<Error> File     : " + std::string(60, ' '),
    "<Error> Function : MIPSolver internal function" + std::string(33, ' '),
    "<Error> Line     : 0" + std::string(9, ' '),
    "<Error> ",
};

TEST(ExcReportTest, TheFullReport) {
    const Exc error = withRecords(VnlRetPosBug, 2);
    std::vector<std::string> expected = {
        "",
        "<Error> MIPSolver returned : 33",
        "<Error> ",
        "<Error> Name : VnlRetPosBug",
        "<Error> Desc : Some internal sanity check in MipSolver failed and indicates",
        "<Error>      : a bug in MipSolver, please contact support.",
        "<Error> Back-trace : ",
        "<Error> ",
    };
    for (int k = 0; k < 2; ++k) expected.insert(expected.end(), kEmptyRecord.begin(), kEmptyRecord.end());
    EXPECT_EQ(report(&error), expected);
}

TEST(ExcReportTest, DescriptionsWrapAtTheEndOfAWord) {
    struct Case {
        int32_t code;
        std::vector<std::string> description;
    };
    const Case cases[] = {
        // 37 characters: one line.
        {VnlRetBeginWrong, {"<Error> Desc : MipSolver found wrong begin argument."}},
        // 59 characters: the word is finished, the full stop opens the next line.
        {VnlRetArrayLength,
         {"<Error> Desc : In a MipSolver API call a array length was not long enough", "<Error>      : ."}},
        // The 56th character is a comma.
        {VnlRetWriteMpsFile,
         {"<Error> Desc : The write module could not write the specified MPS file",
          "<Error>      : , please check write permissions."}},
        // A line that ends before a full stop passes it to the next line; the
        // description ends in a space, kept on the last line.
        {VnlRetSpaceLeak,
         {"<Error> Desc : MipSolver has detected that some allocated memory was not",
          "<Error>      : freed. Please check you have freed all allocated memory",
          "<Error>      : . If the error persist please contact support. since the",
          "<Error>      : error could be a internal bug. "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Exc error = withRecords(c.code, 0);
        // The first four lines are the empty line, the return code, a separator and the name, so
        // the description starts at index 4. At least one line must follow it.
        const std::vector<std::string> lines = report(&error);
        ASSERT_GE(lines.size(), 4 + c.description.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 4 + c.description.size()),
                  c.description);
        EXPECT_EQ(lines.back(), "<Error> No detailed back-trace available");
    }
}

TEST(ExcReportTest, StopsAndLimits) {
    for (int32_t code : {VnlRetTimeLimit, VnlRetObjLimit, VnlRetSimIterLimit, VnlRetMaxNodes, VnlRetMipGap,
                         VnlRetMipMaxNumSol}) {
        // The trace has a record, so the silence comes from the code and not from a lack of things
        // to print.
        const Exc error = withRecords(code, 1);
        EXPECT_TRUE(report(&error).empty()) << code;
    }
    const Exc stopped = withRecords(VnlRetUserTerm, 1);
    EXPECT_EQ(report(&stopped), (std::vector<std::string>{"", "<Info> MIPSolver was stopped by user request"}));
    const Exc numerical = withRecords(VnlRetNumerical, 1);
    EXPECT_EQ(report(&numerical),
              (std::vector<std::string>{
                  "", "<Info> MIPSolver was stopped due to numerical problems detected in the optimizer"}));
}

TEST(ExcReportTest, WithoutErrorOrTrace) {
    const std::vector<std::string> fallback = {
        "<Error> An error occurred", "<Error> No back-trace available, please constact MIPSolver support"};
    EXPECT_EQ(report(nullptr), fallback);
    // Carries a code but no trace, and the fallback names neither the code nor its description.
    const Exc bare(VnlRetNan);
    EXPECT_EQ(report(&bare), fallback);
}

TEST(ExcReportTest, ARecordOfTheModelInterfaceNamesItsFunction) {
    EnvBase env;
    LogCapture capture(env);
    ExcTraceRecord("model", "MipModel::AddRows", 120).Print(env);
    // Only the file text differs from the record above. "model" lets the function name through;
    // with any other file used here the generic text stands in its place.
    ExcTraceRecord("other", "MipModel::AddRows", 120).Print(env);
    const std::vector<std::string> lines = capture.Lines();
    // Print writes three lines for each record; the separator after a record in the full report is
    // not part of it. Index 4 is therefore the function line of the second record.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<Error> File     : model" + std::string(55, ' '));
    EXPECT_EQ(lines[1], "<Error> Function : MipModel::AddRows" + std::string(43, ' '));
    EXPECT_EQ(lines[2], "<Error> Line     : 120" + std::string(7, ' '));
    EXPECT_EQ(lines[4], "<Error> Function : MIPSolver internal function" + std::string(33, ' '));
}

TEST(ExcReportTest, TheLogLevelIsSetAgainOnEveryPath) {
    EnvBase env;
    LogCapture capture(env);
    env.SetLogLevel(3);
    // Left unflushed on purpose. A report for VnlRetMipGap prints nothing itself, so this text can
    // only come out when the level is set again.
    env.Log(VnlStrInfo, 0) << "pending";
    const Exc gap = withRecords(VnlRetMipGap, 1);
    ReportExc(&gap, env);
    EXPECT_EQ(env.GetLogLevel(), 3);
    // Setting the level again delivered the pending text.
    EXPECT_EQ(capture.Text(), "<Info> pending");
}

TEST(ExcReportTest, ASilencedLogReportsNothing) {
    EnvBase env;
    LogCapture capture(env);
    env.SetLogLevel(0);
    const Exc error = withRecords(VnlRetPosBug, 1);
    ReportExc(&error, env);
    EXPECT_TRUE(capture.pieces.empty());
    // The report must not leave the level raised, even where it had nothing to print.
    EXPECT_EQ(env.GetLogLevel(), 0);
}

}  // namespace
}  // namespace mipsolver
