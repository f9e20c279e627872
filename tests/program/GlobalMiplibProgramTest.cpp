#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProgramRunner.h"

// MIPLIB 3 models given to the tarvek program with the LP/MIP task on
// ("qzAdvancedParams=useAdvancedFormats:1,global:1"), as a user runs them:
// the task's branch and cut proves the optimum (18 for stein27, 3089 for
// p0033, the catalogue's), and the program says "Optimal solution" before
// its time limit. stein27's objective is a sum of binaries that the graph
// computes as an integer while the model reads it as a double: the proven
// bound must reach the solution's status in the model's own form. Solves of
// seconds each: label long.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimit = 120;

fs::path miplibFolder() {
    for (const fs::path& folder :
         {fs::path(TARVEK_SOURCE_DIR) / ".." / "shared" / "data" / "miplib3", fs::path("/work/shared/data/miplib3")})
        if (fs::is_directory(folder)) return folder;
    return {};
}

// The number after `label` in the output; NaN when absent.
double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

struct MiplibCase {
    const char* name;
    double optimum;
};

class GlobalMiplibProgramLongTest : public ::testing::TestWithParam<MiplibCase> {};

TEST_P(GlobalMiplibProgramLongTest, EndsWithOptimalSolutionAtTheCataloguesOptimum) {
    const fs::path folder = miplibFolder();
    if (folder.empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const fs::path file = folder / (std::string(GetParam().name) + ".mps.gz");
    const ProgramRun run =
        runProgram({file.string(), "qzAdvancedParams=useAdvancedFormats:1,global:1", "qzNbThreads=2", "qzSeed=1",
                    "qzTimeLimit=" + std::to_string(kTimeLimit)},
                   folder.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double objective = numberAfter(run.out, "Optimal solution: obj = ");
    ASSERT_FALSE(std::isnan(objective)) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_NEAR(objective, GetParam().optimum, 1e-6 * std::max(1.0, GetParam().optimum));
    // Ended by the proven bound, not by the time limit.
    EXPECT_LT(numberAfter(run.out, "moves performed in "), kTimeLimit / 2);
}

INSTANTIATE_TEST_SUITE_P(Miplib, GlobalMiplibProgramLongTest,
                         ::testing::Values(MiplibCase{"stein27", 18.0}, MiplibCase{"p0033", 3089.0}),
                         [](const ::testing::TestParamInfo<MiplibCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvek::program
