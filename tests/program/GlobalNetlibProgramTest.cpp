#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ProgramRunner.h"

// Netlib problems given to the tarvek program with the LP/MIP task on
// ("qzAdvancedParams=useAdvancedFormats:1,global:1"), as a user runs them:
// the program says "Optimal solution" at the optimum that CLP (Debian's
// coinor-clp, run here) finds on the same file, before its time limit.
// Solves of seconds each: label long.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimit = 120;

fs::path netlibFolder() {
    for (const fs::path& folder :
         {fs::path(TARVEK_SOURCE_DIR) / ".." / "shared" / "data" / "netlib", fs::path("/work/shared/data/netlib")})
        if (fs::is_directory(folder)) return folder;
    return {};
}

// CLP's optimum on the file, from its "Optimal objective" line; NaN when CLP
// is missing or finds none.
double clpOptimum(const fs::path& file) {
    const std::string command = "clp '" + file.string() + "' -dualsimplex 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return NAN;
    double optimum = NAN;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        double value = 0.0;
        if (std::sscanf(line, "Optimal objective %lf", &value) == 1) optimum = value;
    }
    ::pclose(pipe);
    return optimum;
}

// The number after `label` in the output; NaN when absent.
double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

class GlobalNetlibProgramLongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GlobalNetlibProgramLongTest, EndsOptimalAtClpsOptimum) {
    const fs::path folder = netlibFolder();
    if (folder.empty()) GTEST_SKIP() << "no netlib folder";
    const fs::path file = folder / (GetParam() + ".mps.gz");
    const double clp = clpOptimum(file);
    if (std::isnan(clp)) GTEST_SKIP() << "clp is not installed or finds no optimum";
    const ProgramRun run =
        runProgram({file.string(), "qzAdvancedParams=useAdvancedFormats:1,global:1", "qzNbThreads=2", "qzSeed=1",
                    "qzTimeLimit=" + std::to_string(kTimeLimit)},
                   folder.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file's objective constant, if any, is read alike by both.
    const double objective = numberAfter(run.out, "Optimal solution: obj = ");
    ASSERT_FALSE(std::isnan(objective)) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_NEAR(objective, clp, 1e-6 * std::max(1.0, std::fabs(clp)));
    // Ended by the proven bound, not by the time limit.
    EXPECT_LT(numberAfter(run.out, "moves performed in "), kTimeLimit / 2);
}

INSTANTIATE_TEST_SUITE_P(Netlib, GlobalNetlibProgramLongTest,
                         ::testing::Values("pilot4", "greenbea", "pilot", "80bau3b", "share1b"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tarvek::program
