// Every netlib LP solved through the facade at default settings, once with
// the bound shift the dual simplex starts from (VnlPrmIntInternal1 = 1, the
// default) and once without it (0): both end optimal at the optimum CLP
// finds on the same file, within 1e-6 relative. pilotnov, which without the
// shift used to end with a numerical failure, and a few small problems run
// with the ordinary interop tests; the rest under "interop_long".

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// CLP's optimum on the file, computed once per build and kept in the build
// folder.
PeerResult clpOptimum(const std::string& problem) {
    const std::filesystem::path cache = std::filesystem::path(MIP_INTEROP_CACHE) / (problem + ".clp");
    {
        std::ifstream in(cache);
        PeerResult cached;
        if (in >> cached.optimal >> cached.objective) return cached;
    }
    PeerResult result = RunClp(tarvek::test::NetlibPath(problem));
    std::filesystem::create_directories(cache.parent_path());
    const std::string temporary = cache.string() + "." + std::to_string(getpid());
    {
        std::ofstream out(temporary);
        out.precision(17);
        out << result.optimal << ' ' << result.objective << '\n';
    }
    std::filesystem::rename(temporary, cache);
    return result;
}

void checkBothWays(const std::string& problem) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
    const PeerResult clp = clpOptimum(problem);
    ASSERT_TRUE(clp.optimal) << clp.output;
    // CLP takes minus the objective row's right-hand side as the constant,
    // which the loaded model does not keep.
    const double reference = clp.objective + loaded.glpkObjectiveConstant;
    for (const int32_t shift : {1, 0}) {
        MipSolver solver;
        solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
        tarvek::test::CopyIntoSolver(*loaded.model, solver);
        solver.SetPrmInt(VnlPrmIntInternal1, shift);
        int32_t code = 0;
        try {
            solver.Optimize();
        } catch (const MipSolverException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, 0) << problem << " shift " << shift;
        EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt) << problem << " shift " << shift;
        const double objective = solver.GetPrimalObjective();
        EXPECT_LE(std::fabs(objective - reference), 1e-6 * std::max(1.0, std::fabs(reference)))
            << problem << " shift " << shift << ": " << objective << " against CLP's " << reference;
    }
}

const std::vector<std::string> kRegular = {"afiro", "sc50a", "adlittle", "blend", "e226", "pilotnov"};

std::vector<std::string> longProblems() {
    std::vector<std::string> names;
    for (const std::string& name : tarvek::test::NetlibProblems())
        if (name != "forplan" && std::find(kRegular.begin(), kRegular.end(), name) == kRegular.end())
            names.push_back(name);
    return names;
}

std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

class BoundShiftNetlibTest : public ::testing::TestWithParam<std::string> {};
class BoundShiftNetlibLongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BoundShiftNetlibTest, OptimalAtClpsOptimumWithAndWithoutTheShift) { checkBothWays(GetParam()); }
TEST_P(BoundShiftNetlibLongTest, OptimalAtClpsOptimumWithAndWithoutTheShift) { checkBothWays(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Netlib, BoundShiftNetlibTest, ::testing::ValuesIn(kRegular), caseName);
INSTANTIATE_TEST_SUITE_P(Netlib, BoundShiftNetlibLongTest, ::testing::ValuesIn(longProblems()), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BoundShiftNetlibLongTest);

}  // namespace
}  // namespace mipsolver::test
