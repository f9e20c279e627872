// Every netlib problem, loaded into a model and written as LP, MPS, LP.gz and
// MPS.gz, is solved by GLPK and by CBC to the optimum each finds on the
// original file; its dual, built by the LP transform, by GLPK to minus it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver::test {
namespace {

// The tolerance is relative and applies to the written-file checks in checkInterop; the dual and
// scaled checks use a looser 1e-6.
constexpr double kTolerance = 1e-7;

// Problems on which a peer takes tens of seconds.
bool isSlow(const std::string& problem) { return problem == "dfl001" || problem == "pilot87"; }

// The form is appended to the problem's name to make the file name. WriteProblem receives nothing
// but that path and GlpsolFlagFor derives glpsol's option from it, so the suffix has to be one
// that both know.
struct InteropCase {
    std::string problem;
    std::string form;  // ".lp", ".mps", ".lp.gz" or ".mps.gz"
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter in its
// messages; without it, the struct would be shown as raw bytes.
void PrintTo(const InteropCase& c, std::ostream* out) { *out << c.problem << c.form; }

// Splits the problems between the two suites: each problem falls under exactly one value of slow
// and gives four cases, so pilot87 appears four times in cases(true) and not at all in
// cases(false). Without a netlib folder the list is empty and no test is generated.
std::vector<InteropCase> cases(bool slow) {
    std::vector<InteropCase> all;
    for (const std::string& problem : tarvek::test::NetlibProblems()) {
        if (isSlow(problem) != slow) continue;
        for (const char* form : {".lp", ".mps", ".lp.gz", ".mps.gz"}) all.push_back({problem, form});
    }
    return all;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so 80bau3b with
// .mps.gz becomes 80bau3b_mps_gz.
std::string caseName(const ::testing::TestParamInfo<InteropCase>& info) {
    std::string name = info.param.problem + info.param.form;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The cast matters because std::isalnum is undefined for a negative char.
    return name;
}

// A peer's optimum on the original file, computed once per build and peer and
// kept in the build folder for the other forms.
PeerResult originalOptimum(const std::string& problem, const std::string& peer) {
    // An entry is keyed by problem and peer alone, for example pilot.glpsol, so all four forms and
    // the dual and scaled checks share it.
    const std::filesystem::path cache = std::filesystem::path(MIP_INTEROP_CACHE) / (problem + "." + peer);
    {
        // A missing or unreadable entry makes the extraction fail, and control falls through to
        // running the peer. Only the flag and the objective are stored, so a result from the cache
        // carries no solver output.
        std::ifstream in(cache);
        PeerResult cached;
        if (in >> cached.optimal >> cached.objective) return cached;
    }
    const std::string path = tarvek::test::NetlibPath(problem);
    // Any peer name other than glpsol selects CBC.
    PeerResult result = peer == "glpsol" ? RunGlpsol(path, "--mps") : RunCbc(path);
    std::filesystem::create_directories(cache.parent_path());
    // The process id keeps test processes that run side by side from writing into the same
    // temporary file.
    const std::string temporary = cache.string() + "." + std::to_string(getpid());
    {
        std::ofstream out(temporary);
        // Seventeen significant digits bring a double back unchanged, so a cached optimum equals
        // the one first computed.
        out.precision(17);
        out << result.optimal << ' ' << result.objective << '\n';
    }
    // The stream was closed at the end of the block above, so the content is complete before it
    // gets its final name. The rename replaces an existing entry in one step, and a concurrent
    // reader sees either no entry or a whole one.
    std::filesystem::rename(temporary, cache);
    return result;
}

// GTEST_SKIP and the ASSERT macros return from the enclosing function, which therefore has to be
// void. They end this function only, so the test bodies do nothing after calling it.
void checkInterop(const InteropCase& c) {
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(c.problem);
    MipModel& model = *loaded.model;
    model.SetPrmInt(VnlPrmIntLpWritePrecision, 16);
    // mkdtemp overwrites the X characters in place, so this must be a writable array; afterwards
    // it holds the name of a directory that belongs to this case alone.
    char pattern[] = "/tmp/netlib-interop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/" + c.problem + c.form;
    model.WriteProblem(path.c_str());
    const PeerResult glpk = RunGlpsol(path, GlpsolFlagFor(path));
    const PeerResult cbc = RunCbc(path);
    // Both peers have finished and their results are in memory. Removing the directory before the
    // first assertion on them means that a failing case leaves nothing behind.
    std::filesystem::remove_all(pattern);

    // The loaded model keeps no objective constant; glpsol read the original's
    // as GLPK's library does, CBC with the opposite sign.
    const PeerResult glpkOriginal = originalOptimum(c.problem, "glpsol");
    const PeerResult cbcOriginal = originalOptimum(c.problem, "cbc");
    ASSERT_TRUE(glpkOriginal.optimal) << "glpsol on the original: " << glpkOriginal.output;
    ASSERT_TRUE(cbcOriginal.optimal) << "cbc on the original: " << cbcOriginal.output;
    // The two corrections have opposite signs and meet at the optimum without the constant. For
    // e226 the constant is -7.113: GLPK's -25.86 + 7.113 and CBC's -11.64 - 7.113 both give about
    // -18.75.
    const double glpkReference = glpkOriginal.objective - loaded.glpkObjectiveConstant;
    const double cbcReference = cbcOriginal.objective + loaded.glpkObjectiveConstant;

    ASSERT_TRUE(glpk.optimal) << glpk.output;
    EXPECT_TRUE(CloseRelative(glpk.objective, glpkReference, kTolerance))
        << "glpsol: " << glpk.objective << " on the written file, " << glpkReference << " on the original";
    ASSERT_TRUE(cbc.optimal) << cbc.output;
    EXPECT_TRUE(CloseRelative(cbc.objective, cbcReference, kTolerance))
        << "cbc: " << cbc.objective << " on the written file, " << cbcReference << " on the original";
}

// Flattens the entries in storage order, each as its index followed by its value. Comparing two
// results with == thus also notices entries that came back in another order, not just changed
// numbers.
std::vector<double> storedValues(const Matrix& m) {
    std::vector<double> values;
    for (int32_t k = 0; k < m.GetNumVectors(); ++k)
        for (int32_t e = 0; e < m.GetLengths()[k]; ++e) {
            values.push_back(m.GetIndices()[m.GetBegins()[k] + e]);
            values.push_back(m.GetValues()[m.GetBegins()[k] + e]);
        }
    return values;
}

// The dual of the loaded problem, written through a sub-problem model, has
// minus the loaded problem's optimum; undoing it restores every part.
void checkDual(const std::string& problem) {
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
    MipModel& model = *loaded.model;
    Env& env = model.GetEnv();
    // The transform gets pointers to these objects, not to the model's own row, column and matrix
    // data.
    RowColData rows(model.GetRowData());
    RowColData cols(model.GetColumnData());
    Matrix matrix(model.GetRowMatrix());
    matrix.SyncCacheSize();
    matrix.MakeColumnMajor();
    Matrix matrixT(&env, MemModuleMatrix);
    matrixT.MakeTranspose(matrix, true);
    PrmIntTable intPrm = model.GetPrmIntTable();
    PrmDbTable dblPrm = model.GetPrmDbTable();
    intPrm.Entry(VnlPrmIntLpWritePrecision).value = 16;
    // The snapshots have to be taken after the change to column-major order and before BuildDual;
    // taken earlier, they would record a different storage order from the one compared at the end.
    const std::vector<double> before = storedValues(matrix), beforeT = storedValues(matrixT);
    const double tolP = dblPrm.Value(VnlPrmDbSimTolPrim), tolD = dblPrm.Value(VnlPrmDbSimTolDual);
    const uint64_t dims[3] = {env.GetMemory()->GetDimension(0), env.GetMemory()->GetDimension(1),
                              env.GetMemory()->GetDimension(2)};
    SimplexRunHistory history;
    Lu lu(&env, &matrix);
    MipSolution solution(&env);
    solution.AddRows(rows.GetCount());
    solution.AddColumns(cols.GetCount());
    // The objective constant goes in as 0.0, which is why the reference below has the constant
    // taken out of GLPK's optimum.
    LpTransform t(&env, rows.GetCount(), cols.GetCount(), &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix, &matrixT,
                  &history, &lu, &solution, &model.GetInfoInt(), &model.GetInfoDb());
    t.BuildDual();
    // Declared outside the block because they are compared only after the undo, when the dual
    // model is gone.
    double glpkDual, cbcDual;
    {
        // This model is built from the transform's current data, so it must come between BuildDual
        // and UndoDual. It uses the same environment as the loaded model and is destroyed at the
        // end of the block, before the environment's dimensions are compared.
        MipModel dual(loaded.root.get(), env, t.GetNumRows(), t.GetNumCols(), *t.GetRowData(), *t.GetColData(),
                      t.GetObjConstant(), *t.GetMatrix(), intPrm, dblPrm);
        char pattern[] = "/tmp/netlib-dual-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string path = std::string(pattern) + "/" + problem + ".mps";
        dual.WriteProblem(path.c_str());
        const PeerResult glpk = RunGlpsol(path, GlpsolFlagFor(path));
        const PeerResult cbc = RunCbc(path);
        std::filesystem::remove_all(pattern);
        ASSERT_TRUE(glpk.optimal) << glpk.output;
        ASSERT_TRUE(cbc.optimal) << cbc.output;
        glpkDual = glpk.objective;
        cbcDual = cbc.objective;
    }
    t.UndoDual();
    // These comparisons have no tolerance: the undo must restore entries, order, tolerances and
    // memory dimensions exactly.
    EXPECT_EQ(storedValues(matrix), before);
    EXPECT_EQ(storedValues(matrixT), beforeT);
    EXPECT_EQ(dblPrm.Value(VnlPrmDbSimTolPrim), tolP);
    EXPECT_EQ(dblPrm.Value(VnlPrmDbSimTolDual), tolD);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(env.GetMemory()->GetDimension(c), dims[c]);

    const PeerResult glpkOriginal = originalOptimum(problem, "glpsol");
    ASSERT_TRUE(glpkOriginal.optimal) << glpkOriginal.output;
    const double reference = glpkOriginal.objective - loaded.glpkObjectiveConstant;
    // On a few duals one peer's simplex stops a little off the optimum that
    // the other finds on the same file (GLPK on bnl2, 2e-6; CBC on cycle,
    // 1e-5): one peer must agree within 1e-6.
    const bool glpkClose = CloseRelative(glpkDual, -reference, 1e-6);
    // The sign flips: with a reference of -18.75, the written dual must come out near 18.75.
    const bool cbcClose = CloseRelative(cbcDual, -reference, 1e-6);
    EXPECT_TRUE(glpkClose || cbcClose) << "dual optimum " << glpkDual << " (glpsol), " << cbcDual
                                       << " (cbc), loaded problem's " << reference;
}

// The scaled problem, written through a sub-problem model, has the loaded
// problem's optimum times the objective scale; unscaling gives every value
// back bit for bit.
void checkScaled(const std::string& problem) {
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
    MipModel& model = *loaded.model;
    Env& env = model.GetEnv();
    RowColData rows(model.GetRowData());
    RowColData cols(model.GetColumnData());
    Matrix matrix(model.GetRowMatrix());
    matrix.SyncCacheSize();
    matrix.MakeColumnMajor();
    Matrix matrixT(&env, MemModuleMatrix);
    matrixT.MakeTranspose(matrix, true);
    PrmIntTable intPrm = model.GetPrmIntTable();
    PrmDbTable dblPrm = model.GetPrmDbTable();
    intPrm.Entry(VnlPrmIntLpWritePrecision).value = 16;
    const std::vector<double> before = storedValues(matrix), beforeT = storedValues(matrixT);
    // Baselines for the bounds and costs, taken before Scale changes the objects that the
    // transform points to.
    const RowColData rows0(rows), cols0(cols);
    SimplexRunHistory history;
    Lu lu(&env, &matrix);
    MipSolution solution(&env);
    solution.AddRows(rows.GetCount());
    solution.AddColumns(cols.GetCount());
    LpTransform t(&env, rows.GetCount(), cols.GetCount(), &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix, &matrixT,
                  &history, &lu, &solution, &model.GetInfoInt(), &model.GetInfoDb());
    t.Scale(false);
    // Read while the problem is in its scaled form, since this is the factor that belongs to the
    // file written below.
    const double scale = t.GetObjScale();
    PeerResult glpk;
    {
        MipModel scaled(loaded.root.get(), env, t.GetNumRows(), t.GetNumCols(), *t.GetRowData(), *t.GetColData(),
                        t.GetObjConstant(), *t.GetMatrix(), intPrm, dblPrm);
        char pattern[] = "/tmp/netlib-scaled-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string path = std::string(pattern) + "/" + problem + ".mps";
        scaled.WriteProblem(path.c_str());
        glpk = RunGlpsol(path, GlpsolFlagFor(path));
        std::filesystem::remove_all(pattern);
    }
    t.Unscale(1e-6, 1e-6);
    EXPECT_EQ(storedValues(matrix), before);
    EXPECT_EQ(storedValues(matrixT), beforeT);
    // ASSERT rather than EXPECT stops at the first column that differs and prints its index,
    // instead of reporting every one.
    for (int32_t j = 0; j < cols.GetCount(); ++j) {
        ASSERT_EQ(cols.GetCosts()[j], cols0.GetCosts()[j]) << j;
        ASSERT_EQ(cols.GetLowerBounds()[j], cols0.GetLowerBounds()[j]) << j;
        ASSERT_EQ(cols.GetUpperBounds()[j], cols0.GetUpperBounds()[j]) << j;
    }
    for (int32_t i = 0; i < rows.GetCount(); ++i) {
        ASSERT_EQ(rows.GetLowerBounds()[i], rows0.GetLowerBounds()[i]) << i;
        ASSERT_EQ(rows.GetUpperBounds()[i], rows0.GetUpperBounds()[i]) << i;
    }

    ASSERT_TRUE(glpk.optimal) << glpk.output;
    const PeerResult glpkOriginal = originalOptimum(problem, "glpsol");
    ASSERT_TRUE(glpkOriginal.optimal) << glpkOriginal.output;
    const double reference = glpkOriginal.objective - loaded.glpkObjectiveConstant;
    // Dividing by the scale brings the result back to the loaded problem's units: with a scale of
    // 0.25 and an optimum of 40, glpsol finds 10, and 10 / 0.25 is 40 again.
    EXPECT_TRUE(CloseRelative(glpk.objective / scale, reference, 1e-6))
        << "scaled optimum " << glpk.objective << " / " << scale << ", loaded problem's " << reference;
}

// Slow problems are left out altogether here; unlike the written-file checks, the dual and scaled
// checks have no long suite to take them.
std::vector<std::string> dualCases() {
    std::vector<std::string> all;
    for (const std::string& problem : tarvek::test::NetlibProblems())
        if (!isSlow(problem)) all.push_back(problem);
    return all;
}

// Both tests below run for each problem in the list, and each loads the problem anew, so neither
// depends on the other's undo.
class NetlibDualInteropTest : public ::testing::TestWithParam<std::string> {};
TEST_P(NetlibDualInteropTest, PeerSolvesTheDualToMinusTheOptimum) { checkDual(GetParam()); }
TEST_P(NetlibDualInteropTest, PeerSolvesTheScaledProblemToTheScaledOptimum) { checkScaled(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Netlib, NetlibDualInteropTest, ::testing::ValuesIn(dualCases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// With an empty problem list no test is instantiated, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibDualInteropTest);

// Two fixtures with the same test body keep the slow problems under a suite name of their own, so
// that a filter can pick or omit them.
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
