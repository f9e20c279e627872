// What strong branching teaches the node: the one-dead-child and hull
// examples on small problems, the global type operation, learning on every
// root candidate of MIPLIB 3 models with CBC's optimum as debug solution,
// and the depth-first harness strong-branching before every branching.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DepthFirstHarness.h"
#include "NetlibModel.h"
#include "StrongBranchSupport.h"
#include "model/Exc.h"

namespace mipsolver::test {
namespace {

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exc& e) {
        return e.code;
    }
    return 0;
}

TreeWorker& ReadyRootWorker(TreeWorkerWorld& world) {
    TreeWorker& w = world.AddWorker();
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    w.InstallNode(world.tree->GetRoot(), true);
    return w;
}

Bound LocalOf(TreeWorker& w, int32_t p) {
    Bound b;
    w.GetLocalBound(p, b.key, b.lower, b.upper);
    return b;
}

Bound GlobalOf(TreeWorker& w, int32_t p) {
    Bound b;
    w.GetGlobalBound(p, b.key, b.lower, b.upper);
    return b;
}

StrongOutcome Learn(TreeWorker& w, int32_t p, double value) {
    TreeWorker::NodeLpResult lr;
    EXPECT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    w.BeginBranching();
    StrongRequest q;
    q.parentObjective = lr.objective;
    q.learn = true;
    const StrongOutcome o = StrongBranchOn(w, p, value, q);
    w.EndBranching();
    return o;
}

// ---- One child dead ------------------------------------------------------------------------

// c binary with 2c >= 1 (the down child c = 0 is infeasible) and z - 3c >= 0
// with z integer in [0, 5] (the up child c = 1 has z in [3, 5]).
TEST(StrongLearn, OneDeadChildAppliesTheOther) {
    WorkerProblem p;
    const int32_t c = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1.0);
    const int32_t z = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1.0);
    const int32_t r0 = p.AddRow(VnlBndLo, 1, 1e30);
    p.Set(r0, c, 2.0);
    const int32_t r1 = p.AddRow(VnlBndLo, 0, 1e30);
    p.Set(r1, z, 1.0);
    p.Set(r1, c, -3.0);
    TreeWorkerWorld world(p);
    TreeWorker& w = ReadyRootWorker(world);
    const int32_t m = w.GetNumRows();
    const StrongOutcome o = Learn(w, m + c, 0.5);
    EXPECT_EQ(o.downStatus, 6);
    EXPECT_TRUE(o.upStatus == 1 || o.upStatus == 5) << o.upStatus;
    EXPECT_GE(o.changes, 1);
    const Bound local = LocalOf(w, m + z);
    EXPECT_EQ(local.key, VnlBndRa);
    EXPECT_DOUBLE_EQ(local.lower, 3.0);
    EXPECT_DOUBLE_EQ(local.upper, 5.0);
    // At the root the global bounds learn it too.
    const Bound global = GlobalOf(w, m + z);
    EXPECT_DOUBLE_EQ(global.lower, 3.0);
    EXPECT_DOUBLE_EQ(global.upper, 5.0);
    EXPECT_FALSE(w.IsTentative());
}

// c binary with 2c >= 1 (the down child dies) and 2c + y <= 2, y binary
// with cost -1: the node LP has c = 0.5 and y nonbasic at 1, and the up
// child's propagation fixes y at 0. A primal start still on offer after the
// learning must hold the moved value with row activities to match, and the
// resolve must find the node's true optimum c = 1, y = 0.
TEST(StrongLearn, FixingAMovedNonbasicKeepsThePrimalStartSound) {
    WorkerProblem p;
    const int32_t c = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1.0);
    const int32_t y = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0);
    const int32_t r0 = p.AddRow(VnlBndLo, 1, 1e30);
    p.Set(r0, c, 2.0);
    const int32_t r1 = p.AddRow(VnlBndUp, -1e30, 2);
    p.Set(r1, c, 2.0);
    p.Set(r1, y, 1.0);
    TreeWorkerWorld world(p);
    TreeWorker& w = ReadyRootWorker(world);
    const int32_t m = w.GetNumRows();
    const StrongOutcome o = Learn(w, m + c, 0.5);
    ASSERT_EQ(o.downStatus, 6);
    ASSERT_EQ(LocalOf(w, m + y).upper, 0.0);
    if (w.IsPrimalStartValid()) {
        const MipSolution& s = w.GetNodeSolution();
        std::vector<double> activity(static_cast<size_t>(m), 0.0);
        for (const WorkerProblem::Entry& e : p.entries)
            activity[static_cast<size_t>(e.row)] += e.a * s.GetXxConst()[e.col];
        for (int32_t r = 0; r < m; ++r) EXPECT_NEAR(s.GetXsConst()[r], activity[static_cast<size_t>(r)], 1e-9) << r;
    }
    TreeWorker::NodeLpRequest request;
    request.usePrimalStart = request.useDualStart = request.useLuStart = true;
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(request, lr), TreeWorker::LpOptimal);
    EXPECT_NEAR(lr.objective, 1.0, 1e-9);
}

// ---- Both children alive -----------------------------------------------------------------

// c binary; z in [0, 10] with z - 6c <= 4 (c = 0: z <= 4), z + 4c <= 10
// (c = 1: z <= 6) and z - 2c >= 0 (c = 1: z >= 2). The children give z in
// [0, 4] and [2, 6]: their hull [0, 6] holds at the node (z integer, so the
// narrowing counts as significant).
TEST(StrongLearn, HullOfTheChildren) {
    struct Case {
        const char* what;
        uint8_t type;
        double expectedUpper;
    };
    for (const Case& k : {Case{"integer", VnlVarTypeInt, 6.0}}) {
        SCOPED_TRACE(k.what);
        WorkerProblem p;
        const int32_t c = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.0);
        const int32_t z = p.AddCol(k.type, VnlBndRa, 0, 10, -1.0);
        const int32_t r0 = p.AddRow(VnlBndUp, -1e30, 4);
        p.Set(r0, z, 1.0);
        p.Set(r0, c, -6.0);
        const int32_t r1 = p.AddRow(VnlBndUp, -1e30, 10);
        p.Set(r1, z, 1.0);
        p.Set(r1, c, 4.0);
        const int32_t r2 = p.AddRow(VnlBndLo, 0, 1e30);
        p.Set(r2, z, 1.0);
        p.Set(r2, c, -2.0);
        TreeWorkerWorld world(p);
        TreeWorker& w = ReadyRootWorker(world);
        const int32_t m = w.GetNumRows();
        const StrongOutcome o = Learn(w, m + c, 0.6);
        ASSERT_TRUE(o.downStatus == 1 || o.downStatus == 5) << o.downStatus;
        ASSERT_TRUE(o.upStatus == 1 || o.upStatus == 5) << o.upStatus;
        const Bound local = LocalOf(w, m + z);
        EXPECT_DOUBLE_EQ(local.lower, 0.0);
        EXPECT_DOUBLE_EQ(local.upper, k.expectedUpper);
        // The hull, and for the binary candidate at least the implication c
        // = 0 implies z <= 4 and one of c = 1.
        EXPECT_GE(o.changes, 3);
        EXPECT_GE(o.violated, 0);
    }
}

// Nothing learnt: the violated count keeps the caller's value.
TEST(StrongLearn, NoChangeKeepsViolatedCount) {
    WorkerProblem p;
    const int32_t y = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 0.0);
    const int32_t x = p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, 1.0);
    const int32_t r = p.AddRow(VnlBndLo, 2.5, 1e30);
    p.Set(r, y, 1.0);
    p.Set(r, x, 1.0);
    TreeWorkerWorld world(p);
    TreeWorker& w = ReadyRootWorker(world);
    const StrongOutcome o = Learn(w, w.GetNumRows() + y, 2.5);
    if (o.changes == 0) {
        EXPECT_EQ(o.violated, -1);
    }
}

// ---- Global types and lists ---------------------------------------------------------------

TEST(StrongLearn, GlobalTypeAndLists) {
    WorkerProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1.0);
    const int32_t r = p.AddRow(VnlBndLo, 1, 1e30);
    p.Set(r, 0, 1.0);
    p.Set(r, 1, 1.0);
    TreeWorkerWorld world(p);
    TreeWorker& w = ReadyRootWorker(world);
    const int32_t m = w.GetNumRows();
    // Integer: the local type follows; continuous: only the global one.
    w.SetGlobalVarType(m, VnlVarTypeInt);
    EXPECT_EQ(w.GetGlobalColBounds().GetTypes()[0], VnlVarTypeInt);
    EXPECT_EQ(w.GetLocalColBounds().GetTypes()[0], VnlVarTypeInt);
    w.SetGlobalVarType(m, VnlVarTypeCont);
    EXPECT_EQ(w.GetGlobalColBounds().GetTypes()[0], VnlVarTypeCont);
    EXPECT_EQ(w.GetLocalColBounds().GetTypes()[0], VnlVarTypeInt);
    // In tentative mode nothing changes.
    w.SetTentative(true);
    w.SetGlobalVarType(m + 1, VnlVarTypeInt);
    const int32_t cols[] = {1};
    const uint8_t types[] = {VnlVarTypeInt};
    const uint8_t keys[] = {VnlBndRa};
    const double lowers[] = {1.0}, uppers[] = {2.0};
    w.TightenGlobalColList(1, cols, types, keys, lowers, uppers, true);
    EXPECT_EQ(w.GetGlobalColBounds().GetTypes()[1], VnlVarTypeCont);
    EXPECT_DOUBLE_EQ(GlobalOf(w, m + 1).upper, 5.0);
    w.SetTentative(false);
    w.TightenGlobalColList(1, cols, types, keys, lowers, uppers, true);
    EXPECT_EQ(w.GetGlobalColBounds().GetTypes()[1], VnlVarTypeInt);
    EXPECT_DOUBLE_EQ(GlobalOf(w, m + 1).lower, 1.0);
    EXPECT_DOUBLE_EQ(GlobalOf(w, m + 1).upper, 2.0);
}

// ---- MIPLIB 3 -------------------------------------------------------------------------------

struct MiplibCase {
    const char* model;
    int64_t nodeLimit;
};
void PrintTo(const MiplibCase& c, std::ostream* os) { *os << c.model; }
const auto kCaseName = [](const ::testing::TestParamInfo<MiplibCase>& info) { return std::string(info.param.model); };

bool PeersReady() {
    if (tarvek::test::MiplibFolder().empty()) return false;
    return PeersAvailable();
}

// Every fractional candidate at the root strong-branched with learning,
// CBC's optimum attached as the debug solution: no local step cuts it off
// (that would raise Exc 33) and it stays inside the node bounds.
class StrongLearnMiplib : public ::testing::TestWithParam<const char*> {};
TEST_P(StrongLearnMiplib, LearningKeepsCbcOptimum) {
    if (!PeersReady()) GTEST_SKIP() << "no MIPLIB folder or no cbc";
    const std::string model = GetParam();
    const PeerSolution cbc = RunCbcSolution(tarvek::test::MiplibPath(model));
    ASSERT_TRUE(cbc.result.optimal);
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = ReadyRootWorker(world);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    const MipSolution optimum = SolutionFromCbc(w, world.p, cbc);
    ASSERT_EQ(FirstPositionOutside(w, optimum, 1e-6), -1);
    w.SetDebugSolution(&optimum, cbc.result.objective);
    w.SetDebugSolutionActive(true);
    const int32_t m = w.GetNumRows();
    std::vector<std::pair<int32_t, double>> candidates;
    for (int32_t j = 0; j < w.GetNumCols(); ++j) {
        const double x = w.GetNodeSolution().GetXxConst()[j];
        if (world.p.colType[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6)
            candidates.emplace_back(m + j, x);
    }
    w.BeginBranching();
    int64_t changes = 0;
    for (const auto& [p, x] : candidates) {
        StrongRequest q;
        q.parentObjective = lr.objective;
        q.learn = true;
        q.iterationLimit = 1000;
        StrongOutcome o;
        EXPECT_EQ(CodeOf([&] { o = StrongBranchOn(w, p, x, q); }), 0) << model << " candidate " << p;
        changes += o.changes;
        ASSERT_EQ(FirstPositionOutside(w, optimum, 1e-6), -1) << model << " after candidate " << p;
    }
    w.EndBranching();
    std::printf("%s: %zu candidates, %lld changes learnt\n", model.c_str(), candidates.size(),
                static_cast<long long>(changes));
}
INSTANTIATE_TEST_SUITE_P(Miplib3, StrongLearnMiplib, ::testing::Values("p0033", "p0201", "lseu", "mod008"));

// The node-loop harness strong-branching the five most fractional
// candidates with learning before every branching reaches CBC's optimum.
void ExpectHarnessOptimum(const MiplibCase& c) {
    if (!PeersReady()) GTEST_SKIP() << "no MIPLIB folder or no cbc";
    const CbcRun cbc = RunCbcWith(tarvek::test::MiplibPath(c.model), "-cuts off -heuristics off");
    ASSERT_TRUE(cbc.optimal) << c.model;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(c.model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    StrongHarness strong;
    TreeWorkerSetup setup = world.Setup();
    setup.callback = StrongHarness::Callback;
    setup.callbackUserData = &strong;
    TreeWorker& w = *world.tree->AddWorker(setup);
    HarnessOptions options;
    options.nodeLimit = c.nodeLimit;
    const HarnessResult r = RunDepthFirst(world, w, options);
    ASSERT_EQ(r.status, HarnessResult::Optimal) << c.model << " after " << r.nodes << " nodes";
    EXPECT_TRUE(CloseRelative(r.objective, cbc.objective, 1e-6))
        << c.model << ": " << r.objective << " against CBC's " << cbc.objective;
    EXPECT_GT(strong.calls, 0);
    std::printf("%s: %lld nodes, %lld strong-branching calls, %lld re-solves, %lld nodes ended\n", c.model,
                static_cast<long long>(r.nodes), static_cast<long long>(strong.calls),
                static_cast<long long>(strong.resolves), static_cast<long long>(strong.prunes));
}

class StrongHarnessMiplib : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(StrongHarnessMiplib, ReachesCbcOptimum) { ExpectHarnessOptimum(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Miplib3, StrongHarnessMiplib,
                         ::testing::Values(MiplibCase{"p0033", 20000}, MiplibCase{"p0201", 50000},
                                           MiplibCase{"lseu", 100000}),
                         kCaseName);

class StrongHarnessMiplibLongTest : public ::testing::TestWithParam<MiplibCase> {};
TEST_P(StrongHarnessMiplibLongTest, ReachesCbcOptimum) { ExpectHarnessOptimum(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Miplib3, StrongHarnessMiplibLongTest,
                         ::testing::Values(MiplibCase{"mod008", 400000}), kCaseName);

}  // namespace
}  // namespace mipsolver::test
