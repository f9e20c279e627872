// Presolved and dual problem files: ".pre." writes the presolved problem,
// ".dua." the dual of the presolved LP; an independent solver reads them and
// finds the optimum of the problem as stated, and the model is as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "NetlibModel.h"
#include "LogCapture.h"
#include "PeerSolvers.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

bool Exists(const std::string& file) { return std::ifstream(file).good(); }

// Keys, bounds, costs and constant as the model holds them.
std::vector<double> Image(MipModel& model) {
    int32_t m = 0, n = 0;
    model.GetNumRows(&m);
    model.GetNumColumns(&n);
    std::vector<int32_t> keys(std::max(m, n));
    std::vector<double> lo(keys.size()), up(keys.size()), c(n), v;
    model.GetRowBoundKeys(keys.data());
    model.GetRowLowerBounds(lo.data());
    model.GetRowUpperBounds(up.data());
    for (int32_t i = 0; i < m; ++i) v.insert(v.end(), {double(keys[i]), lo[i], up[i]});
    model.GetColumnBoundKeys(keys.data());
    model.GetColumnLowerBounds(lo.data());
    model.GetColumnUpperBounds(up.data());
    model.GetColumnCosts(c.data());
    for (int32_t j = 0; j < n; ++j) v.insert(v.end(), {double(keys[j]), lo[j], up[j], c[j]});
    double k = 0;
    model.GetObjConstant(&k);
    v.push_back(k);
    return v;
}

// The process id keeps runs of the suite in other build trees off these files.
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "presolve_write_" + std::to_string(getpid()) + "_" + name;
}

void CheckNetlibPresolvedFile(const std::string& name) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
    MipModel& model = *loaded.model;
    model.GetEnv().SetConsoleOutput(false);
    model.SetPrmInt(VnlPrmIntSimProb, VnlSimProbPrim);
    const std::vector<double> before = Image(model);
    const std::string plain = Temp(name + ".mps"), presolved = Temp(name + "_pre.mps");
    model.WriteProblem(plain.c_str());
    model.WriteProblem(Temp(name + "_pre.pre.mps").c_str());
    EXPECT_EQ(Image(model), before);
    ASSERT_TRUE(Exists(presolved));
    const PeerResult a = RunClp(plain);
    const PeerResult b = RunClp(presolved);
    // CLP ends beyond 1e-6 of the optimum on some files of ill-conditioned
    // problems: its dual simplex on the written pilot87 (301.7106865 against
    // 301.7103473), its presolve on a presolved maros (-58063.64322 against
    // -58063.7437, which its barrier, and its dual simplex without its
    // presolve or without scaling, reach). When the two runs disagree, CLP
    // on the netlib file itself gives the optimum, which CLP on the
    // presolved file, with or without its own presolve, must reach.
    PeerResult c, d;
    if (a.optimal && b.optimal && !CloseRelative(b.objective, a.objective, 1e-6)) {
        const std::string source = Temp(name + "_source.mps");
        EXPECT_EQ(std::system(("gzip -dc '" + tarvek::test::NetlibPath(name) + "' > '" + source + "'").c_str()), 0);
        c = RunClp(source);
        std::remove(source.c_str());
        d = RunClp(presolved, "-presolve off");
    }
    std::remove(plain.c_str());
    std::remove(presolved.c_str());
    ASSERT_TRUE(a.optimal) << a.output;
    ASSERT_TRUE(b.optimal) << b.output;
    if (CloseRelative(b.objective, a.objective, 1e-6)) return;
    ASSERT_TRUE(c.optimal) << c.output;
    ASSERT_TRUE(d.optimal) << d.output;
    EXPECT_TRUE(CloseRelative(b.objective, c.objective, 1e-6) || CloseRelative(d.objective, c.objective, 1e-6))
        << b.objective << " and " << d.objective << " (without CLP's presolve) vs " << a.objective
        << " (written file) and " << c.objective << " (netlib file)";
}

const std::vector<std::string> kSmall = {"afiro", "sc50a", "adlittle", "blend", "kb2", "boeing1"};

std::vector<std::string> LongProblems() {
    std::vector<std::string> names;
    for (const std::string& name : tarvek::test::NetlibProblems())
        if (name != "forplan" && std::find(kSmall.begin(), kSmall.end(), name) == kSmall.end()) names.push_back(name);
    return names;
}

class PresolveWriteNetlibTest : public ::testing::TestWithParam<std::string> {};
class PresolveWriteNetlibLongTest : public ::testing::TestWithParam<std::string> {};
TEST_P(PresolveWriteNetlibTest, ClpSolvesThePresolvedFileToThePlainOptimum) { CheckNetlibPresolvedFile(GetParam()); }
TEST_P(PresolveWriteNetlibLongTest, ClpSolvesThePresolvedFileToThePlainOptimum) {
    CheckNetlibPresolvedFile(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Netlib, PresolveWriteNetlibTest, ::testing::ValuesIn(kSmall));
INSTANTIATE_TEST_SUITE_P(Netlib, PresolveWriteNetlibLongTest, ::testing::ValuesIn(LongProblems()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresolveWriteNetlibLongTest);

// The dual of the presolved LP has the optimum of the LP (with the sign of
// the dual's sense); a maximisation comes back as one.
TEST(PresolveWriteTest, TheDualFileHasTheOptimumOfTheLp) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("afiro");
    MipModel& model = *loaded.model;
    model.GetEnv().SetConsoleOutput(false);
    const std::vector<double> before = Image(model);
    const std::string plain = Temp("afiro_d.mps"), dual = Temp("afiro_dual.mps");
    model.WriteProblem(plain.c_str());
    model.WriteProblem(Temp("afiro_dual.dua.mps").c_str());
    EXPECT_EQ(Image(model), before);
    ASSERT_TRUE(Exists(dual));
    const PeerResult a = RunClp(plain);
    const PeerResult b = RunClp(dual);
    std::remove(plain.c_str());
    std::remove(dual.c_str());
    ASSERT_TRUE(a.optimal) << a.output;
    ASSERT_TRUE(b.optimal) << b.output;
    EXPECT_TRUE(CloseRelative(std::fabs(b.objective), std::fabs(a.objective), 1e-6))
        << b.objective << " vs " << a.objective;
}

// The objective scale of the last presolve in a detailed log (1 when the
// log has none).
double ObjectiveScale(const std::string& text) {
    const std::string marker = "objective scale ";
    const size_t at = text.rfind(marker);
    return at == std::string::npos ? 1.0 : std::atof(text.c_str() + at + marker.size());
}

// MIPLIB models written presolved: CBC finds the same optimum; ".dua." on a
// MIP writes nothing and succeeds.
TEST(PresolveWriteTest, CbcSolvesPresolvedMiplibFilesToTheirOptimum) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    // p0201, p0282 and vpm2 hold equations the eliminator substitutes.
    for (const std::string name : {"p0033", "lseu", "mod008", "p0201", "p0282", "vpm2"}) {
        SCOPED_TRACE(name);
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(name);
        MipModel& model = *loaded.model;
        model.GetEnv().SetConsoleOutput(false);
        const std::vector<double> before = Image(model);
        const std::string presolved = Temp(name + "_pre.lp"), dual = Temp(name + "_dual.lp");
        model.SetPrmInt(VnlPrmIntLogLevel, 6);
        LogCapture log(model.GetEnv());
        model.WriteProblem(Temp(name + "_pre.pre.lp").c_str());
        const double scale = ObjectiveScale(log.Text());
        model.SetPrmInt(VnlPrmIntLogLevel, 0);
        model.WriteProblem(Temp(name + "_dual.dua.lp").c_str());
        EXPECT_EQ(Image(model), before);
        EXPECT_FALSE(Exists(dual));
        ASSERT_TRUE(Exists(presolved));
        const PeerResult a = RunCbc(tarvek::test::MiplibPath(name));
        const PeerResult b = RunCbc(presolved);
        std::remove(presolved.c_str());
        ASSERT_TRUE(a.optimal) << a.output;
        ASSERT_TRUE(b.optimal) << b.output;
        // The written objective carries the presolve's objective scale.
        EXPECT_TRUE(CloseRelative(b.objective / scale, a.objective, 1e-6))
            << b.objective << " / " << scale << " vs " << a.objective;
    }
}

// With the duplicate passes and sparsification on (the MIP presolve's
// default), CBC on the written file still reaches the MIP's optimum; the
// equations of dcmulti and egout share support, so sparsification changes
// rows there (those of p0201, p0548 and vpm2 share none).
TEST(PresolveWriteTest, CbcSolvesSparsifiedMiplibFilesToTheirOptimum) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    int64_t sparsified = 0;
    for (const std::string name : {"p0201", "p0548", "vpm2", "dcmulti", "egout"}) {
        SCOPED_TRACE(name);
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(name);
        MipModel& model = *loaded.model;
        model.GetEnv().SetConsoleOutput(false);
        model.SetPrmInt(VnlPrmIntLogLevel, 6);
        LogCapture log(model.GetEnv());
        const std::string presolved = Temp(name + "_sparse.lp");
        model.WriteProblem(Temp(name + "_sparse.pre.lp").c_str());
        ASSERT_TRUE(Exists(presolved));
        const std::string text = log.Text();
        const double scale = ObjectiveScale(text);
        const size_t at = text.find("sparsified rows ");
        ASSERT_NE(at, std::string::npos) << text;
        sparsified += std::atoll(text.c_str() + at + 16);
        const PeerResult a = RunCbc(tarvek::test::MiplibPath(name));
        const PeerResult b = RunCbc(presolved);
        std::remove(presolved.c_str());
        ASSERT_TRUE(a.optimal) << a.output;
        ASSERT_TRUE(b.optimal) << b.output;
        EXPECT_TRUE(CloseRelative(b.objective / scale, a.objective, 1e-6))
            << b.objective << " / " << scale << " vs " << a.objective;
    }
    EXPECT_GT(sparsified, 0);
}

// air04's set-partitioning equations share much support: sparsification
// takes one row away from another and later brings back a column an earlier
// step cancelled, whose support must still name that column once. Presolve
// ends, writes the file, sparsifies rows and leaves the model as it was.
TEST(PresolveWriteTest, Air04PresolvesWithSparsification) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib("air04");
    MipModel& model = *loaded.model;
    model.GetEnv().SetConsoleOutput(false);
    const std::vector<double> before = Image(model);
    model.SetPrmInt(VnlPrmIntLogLevel, 6);
    LogCapture log(model.GetEnv());
    const std::string presolved = Temp("air04_sparse.lp");
    ASSERT_NO_THROW(model.WriteProblem(Temp("air04_sparse.pre.lp").c_str()));
    EXPECT_TRUE(Exists(presolved));
    std::remove(presolved.c_str());
    model.SetPrmInt(VnlPrmIntLogLevel, 0);
    EXPECT_EQ(Image(model), before);
    const std::string text = log.Text();
    const size_t at = text.find("sparsified rows ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(std::atoll(text.c_str() + at + 16), 0);
}

// CBC on air04's sparsified file reaches CBC's optimum of the file as given
// (each solve takes over a minute).
TEST(PresolveWriteLongTest, CbcSolvesAir04sSparsifiedFileToItsOptimum) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib("air04");
    MipModel& model = *loaded.model;
    model.GetEnv().SetConsoleOutput(false);
    model.SetPrmInt(VnlPrmIntLogLevel, 6);
    LogCapture log(model.GetEnv());
    const std::string presolved = Temp("air04_long.lp");
    model.WriteProblem(Temp("air04_long.pre.lp").c_str());
    ASSERT_TRUE(Exists(presolved));
    const double scale = ObjectiveScale(log.Text());
    const PeerResult a = RunCbc(tarvek::test::MiplibPath("air04"));
    const PeerResult b = RunCbc(presolved);
    std::remove(presolved.c_str());
    ASSERT_TRUE(a.optimal) << a.output;
    ASSERT_TRUE(b.optimal) << b.output;
    EXPECT_TRUE(CloseRelative(b.objective / scale, a.objective, 1e-6))
        << b.objective << " / " << scale << " vs " << a.objective;
}

}  // namespace
}  // namespace mipsolver::test
