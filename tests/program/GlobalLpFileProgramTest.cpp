#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PeerSolvers.h"
#include "ProgramRunner.h"

// Small LP files given to the tarvek program with the LP/MIP task on, one
// thread and seed 0, as a user runs them, each ending "Optimal solution" at
// the optimum CBC finds for the same file (run in the test): an equality
// stated twice, over an integer or beside one, which the model's arithmetic
// holds apart at the twelfth digit, and integers in the objective alone
// with tiny costs beside costs of 51100. Each once ended "Inconsistent
// model.".

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

fs::path modelsFolder() { return fs::path(TARVEK_SOURCE_DIR) / "tests" / "program" / "models"; }

// The number after `label` in the output; NaN when absent.
double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

class GlobalLpFileProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GlobalLpFileProgramTest, EndsOptimalAtCbcsOptimum) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const fs::path file = modelsFolder() / (std::string(GetParam()) + ".lp");
    const mipsolver::test::PeerResult cbc = mipsolver::test::RunCbc(file.string());
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    const ProgramRun run = runProgram({file.string(), "qzAdvancedParams=useAdvancedFormats:1,global:1",
                                       "qzNbThreads=1", "qzSeed=0"},
                                      modelsFolder().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double objective = numberAfter(run.out, "Optimal solution: obj = ");
    ASSERT_FALSE(std::isnan(objective)) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_NEAR(objective, cbc.objective, 1e-6 * std::max(1.0, std::fabs(cbc.objective)));
}

INSTANTIATE_TEST_SUITE_P(Models, GlobalLpFileProgramTest,
                         ::testing::Values("equality_twice", "equality_twice_beside_integer",
                                           "objective_only_integers"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarvek::program
