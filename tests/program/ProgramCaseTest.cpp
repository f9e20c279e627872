#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRunner.h"

// The corpus of program runs under cases/: <case>.cmd holds the line
// "args: ..." (the program's arguments, run from the cases folder) and the
// line "exit: N"; <case>.out and <case>.err hold the expected standard output
// and standard error (an absent .err means none), compared after
// normalisation (ProgramRunner.h).

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

fs::path casesFolder() { return fs::path(TARVEK_SOURCE_DIR) / "tests" / "program" / "cases"; }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(casesFolder())) {
        if (entry.path().extension() == ".cmd") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Command {
    std::vector<std::string> args;
    int exitCode = 0;
};

Command readCommand(const fs::path& file) {
    Command c;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("args:", 0) == 0) {
            std::istringstream words(line.substr(5));
            for (std::string w; words >> w;) c.args.push_back(w);
        } else if (line.rfind("exit:", 0) == 0) {
            c.exitCode = std::stoi(line.substr(5));
        }
    }
    return c;
}

class ProgramCaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramCaseTest, WritesItsExpectedOutput) {
    fs::path base = casesFolder() / GetParam();
    Command command = readCommand(fs::path(base).replace_extension(".cmd"));
    ProgramRun run = runProgram(command.args, casesFolder().string());
    EXPECT_EQ(run.exitCode, command.exitCode);
    EXPECT_EQ(normalized(run.out), readFile(fs::path(base).replace_extension(".out")));
    fs::path err = fs::path(base).replace_extension(".err");
    EXPECT_EQ(normalized(run.err), fs::exists(err) ? readFile(err) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCaseTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tarvek::program
