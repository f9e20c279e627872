#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/ConfinedWrites.h"
#include "ProgramRunner.h"

// The solution file of a run that cannot write it, or that an interrupt ends
// while it writes: a file of that name from before stays as it was, and
// nothing is left beside it; a file written is whole.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

using confined::folderNames;
using confined::readBytes;
using confined::writeBytes;

class SolutionFileProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("tarvek_solution_file_" + std::string(info->name()) + "_" +
                                               std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// A model the chosen format refuses after the solve (a QZP export of a model
// with functions), and a model whose solution cannot be evaluated (a ceiling
// beyond the integers): the run fails and the file is as it was.
TEST_F(SolutionFileProgramTest, ASaveThatFailsLeavesTheOldFile) {
    const fs::path tour = fs::path(TARVEK_SOURCE_DIR) / "examples" / "tour.qzp";
    writeBytes(folder_ / "t.qzp", "precious\n");
    ProgramRun run = runProgram({tour.string(), "qzTimeLimit=1", "qzSolutionFile=t.qzp"}, folder_.string());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Models involving functions cannot be exported"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(folder_ / "t.qzp"), "precious\n");
    EXPECT_EQ(folderNames(folder_), std::vector<std::string>{"t.qzp"});

    writeBytes(folder_ / "ceil.qzp",
               "function model() {\n  x <- float(0, 1);\n  constraint ceil(1 / (x - x)) <= 0;\n  minimize x;\n}\n");
    writeBytes(folder_ / "c.qzm", "precious\n");
    run = runProgram({"ceil.qzp", "qzTimeLimit=1", "qzSolutionFile=c.qzm"}, folder_.string());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The error names the expression and the line that built it.
    EXPECT_NE(run.err.find("Error: Invalid ceil operation (out of bounds) in expression #"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" (type = ceil) built at line 3, file 'ceil.qzp'"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(folder_ / "c.qzm"), "precious\n");
}

// Two Ctrl-C while a 25 MB solution file is written: the run ends at once,
// and the file is either the old one (the interrupt came during the save)
// or the whole new one (it came after), never a fragment; nothing is left
// beside it where the file system gives new files no name until they are
// whole. The program writes "Write solution to" just before the save, which
// lasts long enough for the interrupt to come during it.
TEST_F(SolutionFileProgramTest, AnInterruptDuringTheSaveLeavesTheOldFileOrTheWholeNewOne) {
    std::string padding;
    for (int k = 0; k < 200; ++k) padding += static_cast<char>('a' + k * 7 % 26);
    writeBytes(folder_ / "big.qzp", "function model() {\n    for [i in 0..99999] {\n        x[i] <- bool();\n"
                                    "        x[i].name = \"decision_\" + i + \"_" + padding + "\";\n    }\n"
                                    "    maximize sum[i in 0..99999](x[i]);\n}\n");
    int interrupted = 0;
    for (const int delay : {2, 10, 30}) {
        SCOPED_TRACE("interrupted " + std::to_string(delay) + " ms into the save");
        // The line comes just before the file is opened: a few milliseconds
        // later the save is under way.
        const auto saving = [delay](const std::string& out) {
            if (out.find("Write solution to") == std::string::npos) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            return true;
        };
        const auto again = [](const std::string& out) { return out.find("Write solution to") != std::string::npos; };
        writeBytes(folder_ / "big.qzm", "precious\n");
        const ProgramRun run = runProgram({"big.qzp", "qzIterationLimit=10", "qzSolutionFile=big.qzm"},
                                          folder_.string(), {{saving, SIGINT}, {again, SIGINT}});
        if (confined::takesUnnamedFiles(folder_)) {
            EXPECT_EQ(folderNames(folder_), (std::vector<std::string>{"big.qzm", "big.qzp"}));
        }
        const std::string left = readBytes(folder_ / "big.qzm");
        if (run.err.find("*** Tarvek interrupted ***") != std::string::npos) {
            ++interrupted;
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(left, "precious\n");
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_GT(left.size(), 20000000u);
            EXPECT_EQ(left.substr(0, 8), "<QZM01>\n");
            EXPECT_EQ(left.back(), '}');
        }
    }
    // Not one of the three interrupts came before the save ended: the check
    // above held for whole files only, and says nothing of interrupted saves.
    if (interrupted == 0) GTEST_SKIP() << "every save ended before its interrupt";
}

}  // namespace
}  // namespace tarvek::program
