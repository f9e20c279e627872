/*
 * Checks which verbosity levels a Logger accepts and how its output reaches standard output and an
 * optional log file. Tests that need files work in a directory of their own, capture standard
 * output while writing, then read the log back and compare exact text. Switching files is covered
 * for a new name, the same name, an empty name and a name that cannot be opened. Refused settings
 * must throw a KernelError and leave the previous setting in force.
 */
#include "kernel/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/KernelError.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name keeps the directories of different tests apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("logger_") + info->name());
        // Clears leftovers of an interrupted run; a directory that does not exist is no error
        // here.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    static std::string read(const std::string& file) {
        // Binary mode keeps line endings untranslated, so comparisons see the bytes as written. A
        // file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    fs::path dir_;
};

TEST_F(LoggerTest, VerbosityAcceptsZeroOneTwoAndValuesEndingInSeven) {
    const std::vector<int32_t> accepted = {0, 1, 2, 7, 17, 27, 107, 2147483647};
    // Negative numbers are refused even when their last digit is seven, as with -7. The last entry
    // is the lowest int32_t.
    const std::vector<int32_t> refused = {-7, -3, -1, 3, 6, 8, 10, 20, 70, -2147483647 - 1};
    Logger logger;
    for (int32_t v : accepted) {
        SCOPED_TRACE(v);
        logger.setVerbosity(v);
        EXPECT_EQ(logger.verbosity(), v);
    }
    // Starts the refused values from a known level, so that each failed call can be shown to leave
    // 2 unchanged.
    logger.setVerbosity(2);
    for (int32_t v : refused) {
        SCOPED_TRACE(v);
        try {
            logger.setVerbosity(v);
            ADD_FAILURE() << "accepted";
        } catch (const KernelError& e) {
            EXPECT_EQ(e.code(), QZ_ERROR_API);
            EXPECT_STREQ(e.what(), "Verbosity must be 0, 1 or 2.");
        }
        EXPECT_EQ(logger.verbosity(), 2);
    }
}

TEST_F(LoggerTest, WritesToStandardOutputAndTheLogFile) {
    Logger logger;
    EXPECT_EQ(logger.verbosity(), 1);
    EXPECT_EQ(logger.logFile(), "");
    const std::string file = path("run.log");
    logger.setLogFile(file);
    EXPECT_EQ(logger.logFile(), file);

    ::testing::internal::CaptureStdout();
    logger.write("Initialize threads 0% ...");
    // Progress text redraws the line on the console, with a carriage return before it, but starts
    // a new line in the file.
    logger.writeProgress("Initialize threads 50% ...");
    logger.writeProgress("Initialize threads 100% ...");
    logger.write("\n");
    logger.write("done\n");
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(console, "Initialize threads 0% ...\rInitialize threads 50% ...\rInitialize threads 100% ...\ndone\n");
    // Readable while the logger still holds the file open.
    EXPECT_EQ(read(file), "Initialize threads 0% ...\nInitialize threads 50% ...\nInitialize threads 100% ...\ndone\n");
}

TEST_F(LoggerTest, NewLogFileReplacesTheOldOneAndTruncates) {
    const std::string first = path("first.log");
    const std::string second = path("second.log");
    {
        // The inner block closes this stream, so the old content is on disk before the logger
        // opens the file.
        std::ofstream old(second);
        old << "previous content\n";
    }
    Logger logger;
    ::testing::internal::CaptureStdout();
    logger.setLogFile(first);
    logger.write("one\n");
    logger.setLogFile(second);
    logger.write("two\n");
    // Reopening the same name starts it afresh.
    logger.setLogFile(second);
    // Reopening has dropped "two", so this is the only line expected in the second file.
    logger.write("three\n");
    // An empty name ends file logging, so "four" must appear in neither file.
    logger.setLogFile("");
    logger.write("four\n");
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(logger.logFile(), "");
    EXPECT_EQ(read(first), "one\n");
    EXPECT_EQ(read(second), "three\n");
}

TEST_F(LoggerTest, UnwritableLogFileIsReportedAndTheOldOneKept) {
    const std::string good = path("good.log");
    // The parent directory is never created, which makes the open fail.
    const std::string bad = path("missing-dir/bad.log");
    Logger logger;
    ::testing::internal::CaptureStdout();
    logger.setLogFile(good);
    try {
        logger.setLogFile(bad);
        ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_FILE);
        EXPECT_NE(std::string(e.what()).find("'" + bad + "'"), std::string::npos) << e.what();
    }
    // Both the name and the open file must survive the failure, so the next write still lands in
    // the good log.
    EXPECT_EQ(logger.logFile(), good);
    logger.write("still logged\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(read(good), "still logged\n");
    EXPECT_FALSE(fs::exists(bad));

    // A directory cannot be opened as a file either.
    EXPECT_THROW(logger.setLogFile(dir_.string()), KernelError);
}

}  // namespace
}  // namespace tarvek
