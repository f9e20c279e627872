// Every netlib problem, loaded into a model and written as LP, MPS, LP.gz and
// MPS.gz, is solved by GLPK and by CBC to the optimum each finds on the
// original file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NetlibModel.h"
#include "PeerSolvers.h"

namespace mipsolver::test {
namespace {

constexpr double kTolerance = 1e-7;

// Problems on which a peer takes tens of seconds.
bool isSlow(const std::string& problem) { return problem == "dfl001" || problem == "pilot87"; }

struct InteropCase {
    std::string problem;
    std::string form;  // ".lp", ".mps", ".lp.gz" or ".mps.gz"
};

void PrintTo(const InteropCase& c, std::ostream* out) { *out << c.problem << c.form; }

std::vector<InteropCase> cases(bool slow) {
    std::vector<InteropCase> all;
    for (const std::string& problem : tarvek::test::NetlibProblems()) {
        if (isSlow(problem) != slow) continue;
        for (const char* form : {".lp", ".mps", ".lp.gz", ".mps.gz"}) all.push_back({problem, form});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<InteropCase>& info) {
    std::string name = info.param.problem + info.param.form;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A peer's optimum on the original file, computed once per build and peer and
// kept in the build folder for the other forms.
PeerResult originalOptimum(const std::string& problem, const std::string& peer) {
    const std::filesystem::path cache = std::filesystem::path(MIP_INTEROP_CACHE) / (problem + "." + peer);
    {
        std::ifstream in(cache);
        PeerResult cached;
        if (in >> cached.optimal >> cached.objective) return cached;
    }
    const std::string path = tarvek::test::NetlibPath(problem);
    PeerResult result = peer == "glpsol" ? RunGlpsol(path, "--mps") : RunCbc(path);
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

void checkInterop(const InteropCase& c) {
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(c.problem);
    MipModel& model = *loaded.model;
    model.SetPrmInt(VnlPrmIntLpWritePrecision, 16);
    char pattern[] = "/tmp/netlib-interop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/" + c.problem + c.form;
    model.WriteProblem(path.c_str());
    const PeerResult glpk = RunGlpsol(path, GlpsolFlagFor(path));
    const PeerResult cbc = RunCbc(path);
    std::filesystem::remove_all(pattern);

    // The loaded model keeps no objective constant; glpsol read the original's
    // as GLPK's library does, CBC with the opposite sign.
    const PeerResult glpkOriginal = originalOptimum(c.problem, "glpsol");
    const PeerResult cbcOriginal = originalOptimum(c.problem, "cbc");
    ASSERT_TRUE(glpkOriginal.optimal) << "glpsol on the original: " << glpkOriginal.output;
    ASSERT_TRUE(cbcOriginal.optimal) << "cbc on the original: " << cbcOriginal.output;
    const double glpkReference = glpkOriginal.objective - loaded.glpkObjectiveConstant;
    const double cbcReference = cbcOriginal.objective + loaded.glpkObjectiveConstant;

    ASSERT_TRUE(glpk.optimal) << glpk.output;
    EXPECT_TRUE(CloseRelative(glpk.objective, glpkReference, kTolerance))
        << "glpsol: " << glpk.objective << " on the written file, " << glpkReference << " on the original";
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    EXPECT_TRUE(CloseRelative(cbc.objective, cbcReference, kTolerance))
        << "cbc: " << cbc.objective << " on the written file, " << cbcReference << " on the original";
}

class NetlibInteropTest : public ::testing::TestWithParam<InteropCase> {};
class NetlibInteropLongTest : public ::testing::TestWithParam<InteropCase> {};

TEST_P(NetlibInteropTest, PeersSolveTheWrittenFile) { checkInterop(GetParam()); }
TEST_P(NetlibInteropLongTest, PeersSolveTheWrittenFile) { checkInterop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Netlib, NetlibInteropTest, ::testing::ValuesIn(cases(false)), caseName);
INSTANTIATE_TEST_SUITE_P(Netlib, NetlibInteropLongTest, ::testing::ValuesIn(cases(true)), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibInteropTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibInteropLongTest);

}  // namespace
}  // namespace mipsolver::test
