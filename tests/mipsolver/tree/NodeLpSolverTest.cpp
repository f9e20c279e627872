#include "tree/NodeLpSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "NetlibModel.h"
#include "NodeLpWorld.h"
#include "PeerSolvers.h"

namespace mipsolver::test {
namespace {

// CLP's optimum of a file (cached per path).
double ClpOptimumOf(const std::string& path) {
    static std::map<std::string, double> cache;
    const auto found = cache.find(path);
    if (found != cache.end()) return found->second;
    const PeerResult peer = RunClp(path);
    if (!peer.optimal) ADD_FAILURE() << "CLP found no optimum of " << path << ":\n" << peer.output;
    return cache[path] = peer.objective;
}

class NetlibNodeLp : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

// Primal and dual form (VnlPrmIntSimProb 1 and 2) reach CLP's optimum.
TEST_P(NetlibNodeLp, ReachesClpsOptimumInBothForms) {
    const std::string problem = GetParam();
    const double reference = ClpOptimumOf(tarvek::test::NetlibPath(problem));
    for (const int32_t form : {VnlSimProbPrim, VnlSimProbDual}) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
        NodeLpWorld w(*loaded.model);
        w.lp.prmInt.Entry(VnlPrmIntSimProb).value = form;
        const int32_t perturbLevel = w.lp.prmInt.Value(VnlPrmIntSimPerturbLevel);
        ASSERT_GT(perturbLevel, 0);
        ASSERT_EQ(w.Solve(), VnlRetOk) << problem << " form " << form;
        EXPECT_EQ(w.Status(), VnlSolStatOpt) << problem << " form " << form;
        EXPECT_TRUE(CloseRelative(w.Objective(), reference, 1e-6))
            << problem << " form " << form << ": " << w.Objective() << " against CLP's " << reference;
        EXPECT_EQ(w.lp.env.GetLogLevel(), w.lp.prmInt.Value(VnlPrmIntLogLevel));
        if (w.lp.log.find("Building the dual problem") != std::string::npos) {
            EXPECT_EQ(form, VnlSimProbDual) << problem;
        }
        // Cleaning leaves the caller's table without perturbation; otherwise
        // the table keeps its level, even when the simplex perturbed and
        // cleaned up inside its run (the next node LP perturbs again).
        if (w.lp.log.find("Solution needs cleaning") != std::string::npos) {
            EXPECT_EQ(w.lp.prmInt.Value(VnlPrmIntSimPerturbLevel), 0) << problem;
        } else {
            EXPECT_EQ(w.lp.prmInt.Value(VnlPrmIntSimPerturbLevel), perturbLevel) << problem;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Problems, NetlibNodeLp,
                         ::testing::Values("afiro", "sc50a", "sc50b", "adlittle", "blend", "kb2", "share2b",
                                           "stocfor1", "recipe", "israel"));

TEST(NodeLpLog, LinesAndLevel) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    for (const bool quiet : {false, true}) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("afiro");
        NodeLpWorld w(*loaded.model);
        w.lp.prmInt.Entry(VnlPrmIntLogNoModuleMessage).value = quiet ? 1 : 0;
        w.lp.prmInt.Entry(VnlPrmIntSimLogLevel).value = 2;
        w.lp.prmInt.Entry(VnlPrmIntLogLevel).value = 3;
        w.lp.env.SetLogLevel(0);
        w.lp.log.clear();
        ASSERT_EQ(w.Solve(), VnlRetOk);
        const std::string& log = w.lp.log;
        EXPECT_EQ(log.find("Starting node optimizer") != std::string::npos, !quiet) << log;
        EXPECT_EQ(log.find("Completed node optimizer") != std::string::npos, !quiet) << log;
        EXPECT_NE(log.find("Optimizer Time  : "), std::string::npos) << log;
        EXPECT_EQ(w.lp.env.GetLogLevel(), 3);
    }
}

// A dualised solve leaves attached change logs untouched.
TEST(NodeLpLog, ADualisedSolveFillsNoChangeLog) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("sc50a");
    NodeLpWorld w(*loaded.model);
    const int32_t n = w.Rows() + w.Cols();
    SparseVector<char> marks(w.lp.env, n, PoolRowsAndColumns, false);
    SparseVector<double> lower(w.lp.env, n, PoolRowsAndColumns, false), upper(w.lp.env, n, PoolRowsAndColumns, false);
    marks.Set(3, 1);
    w.changeMarks = &marks;
    w.changeLower = &lower;
    w.changeUpper = &upper;
    w.lp.prmInt.Entry(VnlPrmIntSimProb).value = VnlSimProbDual;
    ASSERT_EQ(w.Solve(), VnlRetOk);
    EXPECT_NE(w.lp.log.find("Building the dual problem"), std::string::npos);
    EXPECT_EQ(w.changeCount, 0);
    EXPECT_EQ(marks.Nnz(), 1);
    EXPECT_EQ(lower.Nnz(), 0);
    EXPECT_EQ(upper.Nnz(), 0);
}

// MIPLIB 3 relaxations: the cold solve reaches CLP's optimum; a hot re-solve
// after a branching change (floor or ceiling of a fractional integer column's
// value) reaches the optimum of a cold solve of the changed problem, and
// after the change is undone the first optimum again.
class MiplibNodeLp : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

void HotResolvesMatchColdSolves(const std::string& problem) {
    const double reference = ClpOptimumOf(tarvek::test::MiplibPath(problem));
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(problem);
    NodeLpWorld w(*loaded.model);
    ASSERT_EQ(w.Solve(), VnlRetOk) << problem;
    ASSERT_EQ(w.Status(), VnlSolStatOpt) << problem;
    const double root = w.Objective();
    EXPECT_TRUE(CloseRelative(root, reference, 1e-6)) << problem << ": " << root << " against CLP's " << reference;

    std::vector<int32_t> fractional;
    for (int32_t j = 0; j < w.Cols(); ++j) {
        const double x = w.Value(j);
        if (w.lp.cols.GetTypes()[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6) fractional.push_back(j);
    }
    ASSERT_FALSE(fractional.empty()) << problem << " has an integral relaxation";
    std::mt19937 rng(7);
    for (int trial = 0; trial < 4; ++trial) {
        const int32_t j = fractional[rng() % fractional.size()];
        const bool down = rng() % 2 == 0;
        const double x = w.Value(j);
        const SavedBounds saved = SaveBounds(w.lp.cols, j);
        Branch(w.lp.cols, j, x, down);
        const int32_t code = w.Solve();

        tarvek::test::NetlibModel fresh = tarvek::test::LoadMiplib(problem);
        NodeLpWorld cold(*fresh.model);
        Branch(cold.lp.cols, j, x, down);
        const int32_t coldCode = cold.Solve();
        ASSERT_EQ(code, coldCode) << problem << " column " << j;
        EXPECT_EQ(w.Status(), cold.Status()) << problem << " column " << j;
        if (cold.Status() == VnlSolStatOpt) {
            EXPECT_TRUE(CloseRelative(w.Objective(), cold.Objective(), 1e-6))
                << problem << " column " << j << (down ? " down: " : " up: ") << w.Objective() << " hot against "
                << cold.Objective() << " cold";
            EXPECT_GE(w.Objective(), root - 1e-6 * std::max(1.0, std::fabs(root)));
        }
        RestoreBounds(w.lp.cols, j, saved);
        ASSERT_EQ(w.Solve(), VnlRetOk) << problem;
        EXPECT_TRUE(CloseRelative(w.Objective(), root, 1e-6)) << problem << " after undoing column " << j;
    }
}

TEST_P(MiplibNodeLp, HotResolvesMatchColdSolves) { HotResolvesMatchColdSolves(GetParam()); }

// Requests of the solver's memory manager to the C heap, counted.
int64_t gHeapRequests = 0;
const SystemHeap kCountingHeap{[](std::size_t bytes) {
                                   ++gHeapRequests;
                                   return std::malloc(bytes);
                               },
                               [](void* block) { std::free(block); }};

// Once the re-solves have met their sizes, a hot re-solve after a branching
// change takes nothing from the heap: bound shifting, scaling, rays and the
// clean-up solve reuse the storage of the environment. Seeded changes, each
// undone (bounds and solution) before the next; the solves bound-shift (the
// default) and, with scaling on hot starts, scale.
// Relaxations that reach the ray, the dual clean-up solve and phase one.
void HotResolvesTakeNoHeapMemory(const std::string& problem) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(problem);
    for (const int32_t scaleHot : {0, 1}) {
        NodeLpWorld w(*loaded.model, kCountingHeap);
        w.lp.prmInt.Entry(VnlPrmIntSimScaleHotstart).value = scaleHot;
        ASSERT_EQ(w.Solve(), VnlRetOk) << problem;
        std::vector<int32_t> fractional;
        std::vector<double> rootValues(static_cast<size_t>(w.Cols()));
        for (int32_t j = 0; j < w.Cols(); ++j) {
            rootValues[static_cast<size_t>(j)] = w.Value(j);
            const double x = w.Value(j);
            if (w.lp.cols.GetTypes()[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6)
                fractional.push_back(j);
        }
        ASSERT_FALSE(fractional.empty()) << problem;
        MipSolution root(&w.lp.env);
        root.CopyFrom(w.lp.solution, false);
        // The same changes twice: the first round meets every size the
        // second one needs.
        int64_t requests = 0;
        for (int round = 0; round < 2; ++round) {
            std::mt19937 rng(11);
            for (int k = 0; k < 30; ++k) {
                const int32_t j = fractional[rng() % fractional.size()];
                const bool down = rng() % 2 == 0;
                const SavedBounds saved = SaveBounds(w.lp.cols, j);
                Branch(w.lp.cols, j, rootValues[static_cast<size_t>(j)], down);
                const int64_t before = gHeapRequests;
                w.Solve();
                if (round == 1) requests += gHeapRequests - before;
                RestoreBounds(w.lp.cols, j, saved);
                w.lp.solution.CopyFrom(root, false);
            }
        }
        EXPECT_EQ(requests, 0) << problem << " with hot-start scaling " << scaleHot;
    }
}

TEST(NodeLpMemory, HotResolvesTakeNoHeapMemoryAfterWarmUp) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    for (const char* problem : {"p0201", "p0548", "enigma", "egout", "bell5", "vpm2"})
        HotResolvesTakeNoHeapMemory(problem);
}

INSTANTIATE_TEST_SUITE_P(Problems, MiplibNodeLp,
                         ::testing::Values("p0033", "p0201", "p0282", "p0548", "mod008", "misc03", "stein27",
                                           "enigma", "bell5", "vpm2", "lseu", "fixnet6", "khb05250", "10teams",
                                           "egout", "flugpl", "gt2", "rgn"));

}  // namespace
}  // namespace mipsolver::test
