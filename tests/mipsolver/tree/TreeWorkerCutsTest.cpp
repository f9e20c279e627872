// Cut rounds, admission, filtering and the cut traffic between nodes of the
// tree worker: MIPLIB roots against the cutless LP and CBC's optimum, seeded
// sequences of registry operations against the registry's invariants, and
// the edge cases of the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DepthFirstHarness.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "cuts/cutpool/CutPool.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver::test {
namespace {

// Every registry invariant the worker keeps; true when all hold.
::testing::AssertionResult RegistryHolds(TreeWorker& w, bool afterBuild) {
    TreeWorkerCutState& s = w.GetCutState();
    std::set<uint64_t> pooled;
    for (CutPool* pool : {&s.cutPool, &s.localCutPool})
        for (int32_t i = 0; i < pool->GetNumCuts(); ++i)
            if (!pooled.insert(pool->GetCutId(i)).second)
                return ::testing::AssertionFailure() << "id " << pool->GetCutId(i) << " stored twice";
    for (const uint64_t id : pooled) {
        const bool in = s.lpCutAdmitted.count(id) > 0;
        const bool off = s.offLpCuts.count(id) > 0;
        if (in == off) return ::testing::AssertionFailure() << "pool cut " << id << " in LP " << in << " off " << off;
    }
    for (const CutIdSet* set : {&s.lpCutAdmitted, &s.offLpCuts})
        for (const uint64_t id : *set)
            if (pooled.count(id) == 0) return ::testing::AssertionFailure() << "registered id " << id << " in no pool";
    for (const uint64_t id : s.activeCutIds)
        if (s.parkedCutIds.count(id) > 0) return ::testing::AssertionFailure() << id << " active and parked";
    for (const uint64_t id : s.parkedCutIds)
        if (pooled.count(id) == 0) return ::testing::AssertionFailure() << "parked " << id << " in no pool";
    if (s.lpCutAdmitted.size() > static_cast<size_t>(w.GetCutRowRoom()))
        return ::testing::AssertionFailure() << "more admitted cuts than room";
    const MemVector<uint64_t>& slots = w.GetLpRowCuts();
    for (const auto& [id, slot] : s.lpCutSlot)
        if (slot < 0 || static_cast<size_t>(slot) >= slots.size() || slots[static_cast<size_t>(slot)] != id)
            return ::testing::AssertionFailure() << "slot " << slot << " does not hold " << id;
    if (s.lpCutSlot.size() != slots.size()) return ::testing::AssertionFailure() << "slot map and slots differ";
    if (afterBuild) {
        if (static_cast<size_t>(w.GetNumLpCuts()) != s.lpCutAdmitted.size())
            return ::testing::AssertionFailure() << w.GetNumLpCuts() << " cut rows for " << s.lpCutAdmitted.size()
                                                 << " admitted cuts";
        for (const uint64_t id : slots)
            if (s.lpCutAdmitted.count(id) == 0) return ::testing::AssertionFailure() << "row of " << id << " not admitted";
        if (!w.IsNodeLpCurrent()) return ::testing::AssertionFailure() << "LP not current after a build";
    }
    return ::testing::AssertionSuccess();
}

// ---- MIPLIB roots -------------------------------------------------------------------

struct RootRun {
    double bound = 0.0;
    int32_t lpCuts = 0;
    int64_t cutsLeft = 0;
    int64_t poolCuts = 0;
    int32_t result = -1;
};

RootRun RunRoot(const std::string& model, bool withCuts) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    if (!withCuts) world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    TreeWorker& w = world.AddWorker();
    HarnessOptions options;
    options.nodeLimit = 1;
    const HarnessResult r = RunDepthFirst(world, w, options);
    RootRun out;
    out.result = r.rootResult;
    out.bound = world.tree->GetRoot()->GetBound();
    out.lpCuts = w.GetNumLpCuts();
    for (int32_t m = 0; m < TreeWorker::kNumCutMethods; ++m) out.cutsLeft += w.GetCutStat(m, 11);
    out.poolCuts = w.GetCutPool().GetNumCuts() + w.GetLocalCutPool().GetNumCuts();
    EXPECT_TRUE(RegistryHolds(w, true)) << model;
    return out;
}

class RootCuts : public ::testing::TestWithParam<const char*> {};

// Cuts found at the root enter the node LP, slack ones leave it again, and
// the root bound lies between the cutless LP and CBC's optimum.
TEST_P(RootCuts, BoundBetweenCutlessLpAndCbcOptimum) {
    const std::string model = GetParam();
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const CbcRun cbc = RunCbcWith(tarvek::test::MiplibPath(model), "");
    ASSERT_TRUE(cbc.optimal) << model;
    const RootRun plain = RunRoot(model, false);
    const RootRun cut = RunRoot(model, true);
    ASSERT_EQ(plain.result, TreeWorker::NodeBranched);
    ASSERT_EQ(cut.result, TreeWorker::NodeBranched);
    const double tol = 1e-6 * std::max(1.0, std::fabs(cbc.objective));
    EXPECT_EQ(plain.lpCuts, 0);
    EXPECT_GT(cut.lpCuts, 0) << "no cut reached the LP";
    EXPECT_GT(cut.cutsLeft, 0) << "no slack cut left the LP";
    EXPECT_GE(cut.bound, plain.bound - tol);
    EXPECT_GT(cut.bound, plain.bound + tol) << "the cuts moved nothing";
    EXPECT_LE(cut.bound, cbc.objective + tol);
    std::printf("%s root: LP %.6g, with cuts %.6g (%d cut rows, %lld in the pools), optimum %.6g\n", model.c_str(),
                plain.bound, cut.bound, cut.lpCuts, static_cast<long long>(cut.poolCuts), cbc.objective);
}

INSTANTIATE_TEST_SUITE_P(Miplib3, RootCuts, ::testing::Values("p0033", "p0201"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });


struct ValidityCase {
    const char* model;
    int64_t nodes;
};
void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.model; }
class CutValidity : public ::testing::TestWithParam<ValidityCase> {};
// The same where the cutless search for the optimum takes 10^5 nodes.
class CutValidityLongTest : public CutValidity {};

// With an optimal solution of the problem (from a cutless search) as the
// debug solution, every global cut the rounds admit at any node is tested
// against it: none may cut it off.
void ExpectNoCutCutsOffAnOptimum(const ValidityCase& c) {
    const std::string model = c.model;
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    const WorkerProblem p = ProblemOf(*loaded.model);
    std::vector<double> x;
    double optimum = 0;
    {
        TreeWorkerWorld world(p);
        world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
        TreeWorker& w = world.AddWorker();
        const HarnessResult r = RunDepthFirst(world, w);
        ASSERT_EQ(r.status, HarnessResult::Optimal);
        x = r.x;
        optimum = r.objective;
    }
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    MipSolution debug(&world.env);
    debug.AddRows(p.m);
    debug.AddColumns(p.n);
    for (int32_t j = 0; j < p.n; ++j) debug.GetXx()[j] = x[static_cast<size_t>(j)];
    for (int32_t i = 0; i < p.m; ++i) debug.GetXs()[i] = 0.0;
    for (const WorkerProblem::Entry& e : p.entries) debug.GetXs()[e.row] += e.a * x[static_cast<size_t>(e.col)];
    w.SetDebugSolution(&debug, optimum);
    HarnessOptions options;
    options.nodeLimit = c.nodes;
    HarnessResult r;
    const int32_t code = CodeOf([&] { r = RunDepthFirst(world, w, options); });
    EXPECT_EQ(code, 0) << "a cut or bound cut off the optimum";
    EXPECT_GT(w.GetCutPool().GetNumCuts(), 0);
    w.SetDebugSolution(nullptr, 0.0);
}

TEST_P(CutValidity, NoCutAnywhereCutsOffAnOptimum) { ExpectNoCutCutsOffAnOptimum(GetParam()); }
TEST_P(CutValidityLongTest, NoCutAnywhereCutsOffAnOptimum) { ExpectNoCutCutsOffAnOptimum(GetParam()); }

const auto kValidityName = [](const ::testing::TestParamInfo<ValidityCase>& info) {
    return std::string(info.param.model);
};
INSTANTIATE_TEST_SUITE_P(Miplib3, CutValidity,
                         ::testing::Values(ValidityCase{"p0033", 3000}, ValidityCase{"p0201", 1000}), kValidityName);
INSTANTIATE_TEST_SUITE_P(Miplib3, CutValidityLongTest,
                         ::testing::Values(ValidityCase{"lseu", 1000}, ValidityCase{"mod008", 1000}), kValidityName);

// ---- Small worlds ---------------------------------------------------------------------

// n continuous columns in [0, 1] with cost -1 and one loose row over all of
// them: the LP optimum sets every column to 1.
WorkerProblem UnitBox(int32_t n) {
    WorkerProblem p;
    for (int32_t j = 0; j < n; ++j) p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, -1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 1000);
    for (int32_t j = 0; j < n; ++j) p.Set(r, j, 1.0);
    return p;
}

// The worker's LP built and solved to optimality.
void SolveLp(TreeWorker& w) {
    w.BuildNodeLp();
    TreeWorker::NodeLpRequest request;
    request.usePrimalStart = w.IsPrimalStartValid();
    request.useDualStart = w.IsDualStartValid();
    request.useLuStart = w.IsLuStartValid();
    TreeWorker::NodeLpResult result;
    ASSERT_EQ(w.SolveNodeLp(request, result), TreeWorker::LpOptimal);
}

// The same without asking for optimality (cuts that are not valid may leave
// no feasible point).
int32_t SolveLpAnyhow(TreeWorker& w) {
    w.BuildNodeLp();
    TreeWorker::NodeLpRequest request;
    request.usePrimalStart = w.IsPrimalStartValid();
    request.useDualStart = w.IsDualStartValid();
    request.useLuStart = w.IsLuStartValid();
    TreeWorker::NodeLpResult result;
    return w.SolveNodeLp(request, result);
}

// x_j <= bound as a cut over column j; its id.
uint64_t AdmitBound(TreeWorker& w, int32_t j, double bound, int32_t cutClass = 0, bool record = true) {
    uint64_t id = 0;
    const int32_t idx[] = {j};
    const double val[] = {1.0};
    EXPECT_TRUE(w.AdmitCut(cutClass, CutMethodGomory, id, VnlBndUp, -1e30, bound, 1, idx, val, record));
    return id;
}

// A log line holding the text (after the log's level prefix).
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

Node* ChildOf(TreeWorkerWorld& world, TreeWorker& w, int32_t column) {
    const int32_t m = w.GetNumRows();
    Node* child = world.tree->CreateChild(world.tree->GetRoot(), Branching(m + column, {VnlBndRa, 0, 1}, 0, 1, true));
    w.InstallNode(child, true);
    return child;
}

// ---- The round ---------------------------------------------------------------------------

// With all nine switches off no separator runs: the round returns 0, its
// counters still move, and at the root with log level 9 it says the pools
// did not grow; below level 9 or below the root it says nothing.
TEST(CutRound, SwitchesOffRunNothingAndSayWhatThePoolHolds) {
    const VnlPrmInt switches[] = {VnlPrmIntMipCoeffCuts,         VnlPrmIntMipImpliedBoundCuts,
                                  VnlPrmIntMipGomoryFractionalCuts, VnlPrmIntMipGomoryCuts,
                                  VnlPrmIntMipMIRCuts,           VnlPrmIntMipTwoMIRCuts,
                                  VnlPrmIntMipKnapsackCoverCuts,  VnlPrmIntMipCliqueCuts,
                                  VnlPrmIntMipZeroHalfCuts,       VnlPrmIntMipFlowCoverCuts};
    struct Case {
        int32_t logLevel;
        bool atRoot;
        bool line;
    };
    for (const Case c : {Case{9, true, true}, Case{8, true, false}, Case{9, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "log level " << c.logLevel << (c.atRoot ? " root" : " child"));
        TreeWorkerWorld world(UnitBox(4));
        for (const VnlPrmInt p : switches) world.intPrm.Entry(p).value = 0;
        world.intPrm.Entry(VnlPrmIntMipLogLevel).value = c.logLevel;
        TreeWorker& w = world.AddWorker();
        SolveLp(w);
        AdmitBound(w, 0, 0.5);
        if (!c.atRoot) ChildOf(world, w, 1);
        LogCapture log(*w.GetLpEnv());
        const int64_t rounds = w.GetCounter(62, false);
        EXPECT_EQ(w.RunCutRound(3, 8), 0);
        EXPECT_EQ(w.GetCounter(62, false), rounds + 1);
        EXPECT_EQ(w.GetCounter(102, false), 1);
        EXPECT_EQ(w.GetCounter(136, false), 0);
        EXPECT_EQ(w.GetCounter(130, false), 3);
        EXPECT_EQ(Contains(log.Lines(), "Cut generation found no cuts for addition to cut pool ( size 1 ) "), c.line)
            << log.Text();
    }
}

// The real separators at the root of a knapsack: cuts reach the pool, the
// round says how much it grew, and the filter then loads them.
TEST(CutRound, SeparatorsFeedThePoolAndTheFilterTheLp) {
    WorkerProblem p;
    const double cost[] = {-5, -4, -3, -2};
    const double weight[] = {2, 3, 4, 5};
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, cost[j]);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 7);
    for (int32_t j = 0; j < 4; ++j) p.Set(r, j, weight[j]);
    TreeWorkerWorld world(p);
    world.intPrm.Entry(VnlPrmIntMipLogLevel).value = 9;
    TreeWorker& w = world.AddWorker();
    SolveLp(w);
    std::vector<int32_t> vars, lp;
    std::vector<double> parts;
    double total = 0;
    w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                         w.GetFracScores(), total, false);
    ASSERT_FALSE(w.GetFracVars().empty());
    w.SetCounter(101, static_cast<int64_t>(w.GetFracVars().size()));
    const double before = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                            w.GetLpRowBounds(), w.GetLpColBounds(),
                                                            w.GetLpObjOffset(), false);
    LogCapture log(*w.GetLpEnv());
    const int32_t status = w.RunCutRound(0, 10);
    EXPECT_TRUE(status == 2 || status == 3) << status;
    const int32_t pooled = w.GetCutPool().GetNumCuts();
    EXPECT_GT(pooled, 0);
    EXPECT_TRUE(Contains(log.Lines(), "Cut generation added " + std::to_string(pooled) + " cuts to pool ( size " +
                                          std::to_string(pooled) + " ) "))
        << log.Text();
    EXPECT_TRUE(RegistryHolds(w, false));
    EXPECT_EQ(w.FilterCuts(0, false), 3);
    EXPECT_GT(w.GetNumLpCuts(), 0);
    EXPECT_TRUE(RegistryHolds(w, true));
    EXPECT_TRUE(Contains(log.Lines(), "Cuts filtering called at LP objective ")) << log.Text();
    EXPECT_TRUE(Contains(log.Lines(), "Cuts filtering added ")) << log.Text();
    SolveLp(w);
    const double after = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                           w.GetLpRowBounds(), w.GetLpColBounds(),
                                                           w.GetLpObjOffset(), false);
    // The best knapsack packs items 0 and 2 (weight 6, value 8); cuts close
    // in on it from the LP's 9.5 and never pass it.
    EXPECT_GE(after, before - 1e-9);
    EXPECT_LE(after, -8.0 + 1e-9);
}

// ---- Admission ------------------------------------------------------------------------------

TEST(CutAdmission, DuplicatesAndClasses) {
    TreeWorkerWorld world(UnitBox(4));
    TreeWorker& w = world.AddWorker();
    TreeWorkerCutState& s = w.GetCutState();
    const int32_t idx[] = {0, 1};
    const double val[] = {1.0, 2.0};
    uint64_t first = 0, second = 0;
    ASSERT_TRUE(w.AdmitCut(0, CutMethodMir, first, VnlBndUp, -1e30, 1.5, 2, idx, val, true));
    const int64_t admitted = w.GetCounter(65, false), atNode = w.GetCounter(125, false);
    EXPECT_FALSE(w.AdmitCut(0, CutMethodMir, second, VnlBndUp, -1e30, 1.5, 2, idx, val, true));
    EXPECT_NE(second, 0u) << "the id tried is reported";
    EXPECT_EQ(w.GetCounter(65, false), admitted);
    EXPECT_EQ(w.GetCounter(125, false), atNode);
    EXPECT_EQ(s.activeCutIds.size(), 1u);

    // At the root a local class becomes its global twin.
    struct Case {
        int32_t cutClass;
        bool atRoot;
        bool global;
        int32_t recorded;
    };
    for (const Case c : {Case{3, true, true, 1}, Case{2, true, true, 0}, Case{2, false, false, 2},
                         Case{3, false, false, 3}, Case{1, false, true, 1}}) {
        TreeWorkerWorld world2(UnitBox(4));
        TreeWorker& v = world2.AddWorker();
        if (!c.atRoot) ChildOf(world2, v, 0);
        uint64_t id = 0;
        ASSERT_TRUE(v.AdmitCut(c.cutClass, CutMethodClique, id, VnlBndUp, -1e30, 1, 2, idx, val, true));
        EXPECT_EQ(v.GetCutPool().FindById(id) >= 0, c.global) << c.cutClass;
        EXPECT_EQ(v.GetLocalCutPool().FindById(id) >= 0, !c.global) << c.cutClass;
        EXPECT_EQ(v.GetCutState().nodeNewCuts.at(id), c.recorded) << c.cutClass;
        EXPECT_EQ(v.GetCutState().offLpCuts.count(id), 1u);
    }
}

// The debug-solution test is strict: an activity exactly at the side plus
// 1e-6 passes, anything beyond fails with the cut in the log.
TEST(CutAdmission, DebugSolutionTestIsStrict) {
    TreeWorkerWorld world(UnitBox(3));
    TreeWorker& w = world.AddWorker();
    MipSolution debug(&world.env);
    debug.AddRows(1);
    debug.AddColumns(3);
    debug.GetXx()[0] = 0.75;
    debug.GetXx()[1] = 0.5;
    debug.GetXx()[2] = 0.25;
    w.SetDebugSolution(&debug, -1.5);
    w.SetDebugSolutionActive(true);
    const int32_t idx[] = {0, 1};
    const double val[] = {1.0, 1.0};
    const double activity = 1.25;
    // Sides whose tolerance-shifted value is exactly the activity.
    double up = activity - 1e-6;
    while (up + 1e-6 < activity) up = std::nextafter(up, 2.0);
    while (up + 1e-6 > activity) up = std::nextafter(up, 0.0);
    if (up + 1e-6 < activity) up = std::nextafter(up, 2.0);
    ASSERT_EQ(up + 1e-6, activity);
    double lo = activity + 1e-6;
    while (lo - 1e-6 > activity) lo = std::nextafter(lo, 0.0);
    while (lo - 1e-6 < activity) lo = std::nextafter(lo, 2.0);
    if (lo - 1e-6 > activity) lo = std::nextafter(lo, 0.0);
    ASSERT_EQ(lo - 1e-6, activity);
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndUp, -1e30, up); }), 0);
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndLo, lo, 1e30); }), 0);
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndFr, 5.0, -5.0); }), 0);
    // One capture for the whole case: it stays registered with the
    // environment for the worker's life.
    LogCapture log(*w.GetEnv());
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndRa, 0.0, 1.0); }), 33);
    {
        const std::vector<std::string> lines = log.Lines();
        EXPECT_TRUE(Contains(lines, "Cut is violating debug solution : activity : 1.2500000e+00 up : 1.0000000e+00"))
            << log.Text();
        EXPECT_TRUE(Contains(lines, "-idx : 0 val : 1.0000000e+00")) << log.Text();
        EXPECT_TRUE(Contains(lines, "-idx : 1 val : 1.0000000e+00")) << log.Text();
    }
    log.pieces.clear();
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndLo, 1.5, 1e30); }), 33);
    EXPECT_TRUE(Contains(log.Lines(), "Cut is violating debug solution : activity : 1.2500000e+00 lo : 1.5000000e+00"))
        << log.Text();
    // Admission tests global cuts always, and refuses nothing else here.
    uint64_t id = 0;
    EXPECT_EQ(CodeOf([&] { w.AdmitCut(0, CutMethodGomory, id, VnlBndUp, -1e30, 1.0, 2, idx, val, true); }), 33);
    EXPECT_EQ(w.GetCutPool().GetNumCuts(), 0);
    // A local cut while the debug solution is not in the subtree is not tested.
    ChildOf(world, w, 2);
    w.SetDebugSolutionActive(false);
    EXPECT_TRUE(w.AdmitCut(2, CutMethodGomory, id, VnlBndUp, -1e30, 1.0, 2, idx, val, true));
    // A debug solution of other dimensions is an internal error.
    MipSolution wrong(&world.env);
    wrong.AddRows(2);
    wrong.AddColumns(3);
    w.SetDebugSolution(&wrong, 0.0);
    EXPECT_EQ(CodeOf([&] { w.CheckCutAgainstDebugSolution(2, idx, val, VnlBndUp, -1e30, 5.0); }), 33);
    w.SetDebugSolution(nullptr, 0.0);
}

// ---- Filtering ------------------------------------------------------------------------------

// The addition limit: max(20, 5% of the fractional count), capped by the
// parameter and scaled by the cut rounds plus filter calls at the node.
TEST(CutFilter, AdditionLimitFollowsRoundsAndCalls) {
    struct Case {
        int64_t rounds, calls, fractional;
        int32_t perRound;
        int32_t expected;
    };
    for (const Case c : {Case{0, 0, 100, 500, 20}, Case{2, 1, 100, 500, 20}, Case{3, 1, 100, 500, 30},
                         Case{1, 4, 100, 500, 30}, Case{6, 0, 100, 500, 40}, Case{0, 0, 800, 500, 40},
                         Case{0, 0, 800, 25, 25}, Case{11, 0, 100, 500, 60}}) {
        SCOPED_TRACE(::testing::Message() << "R " << c.rounds << " C " << c.calls << " F " << c.fractional);
        TreeWorkerWorld world(UnitBox(70), 100);
        world.intPrm.Entry(VnlPrmIntMipCutsInLpPrRound).value = c.perRound;
        TreeWorker& w = world.AddWorker();
        SolveLp(w);
        for (int32_t j = 0; j < 70; ++j) AdmitBound(w, j, 0.5);
        w.SetCounter(101, c.fractional);
        w.SetCounter(102, c.rounds);
        w.SetCounter(103, c.calls);
        EXPECT_EQ(w.FilterCuts(0, false), 3);
        EXPECT_EQ(w.GetCounter(134, false), c.expected);
        EXPECT_EQ(w.GetNumLpCuts(), c.expected);
        EXPECT_EQ(w.GetCounter(103, false), c.calls + 1);
        EXPECT_TRUE(RegistryHolds(w, true));
    }
}

// At the root two passes after the last round the filter still adds, then
// asks to stop cutting (and so removes no slack row) and reports the LP
// change when it added; three passes after with a short queue it adds
// nothing.
TEST(CutFilter, RootPassRules) {
    struct Case {
        int32_t pass;
        int32_t cuts;
        int32_t status;
        int32_t added;
    };
    for (const Case c : {Case{2, 5, 3, 5}, Case{2, 0, 6, 0}, Case{1, 5, 3, 5}, Case{3, 5, 6, 0}}) {
        SCOPED_TRACE(::testing::Message() << "pass " << c.pass << ", " << c.cuts << " cuts");
        TreeWorkerWorld world(UnitBox(10), 20);
        TreeWorker& w = world.AddWorker();
        SolveLp(w);
        const uint64_t slack = AdmitBound(w, 9, 5.0);
        w.AddCutToLp(slack, true);
        SolveLp(w);
        for (int32_t j = 0; j < c.cuts; ++j) AdmitBound(w, j, 0.5);
        w.SetCounter(101, 200);
        w.SetCounter(130, 0);
        EXPECT_EQ(w.FilterCuts(c.pass, false), c.status);
        EXPECT_EQ(w.GetCounter(134, false), c.added);
        // The slack row leaves unless the call asked to stop cutting, which
        // it does two passes after the last round.
        EXPECT_EQ(w.GetCutState().lpCutAdmitted.count(slack), c.pass > 1 ? 1u : 0u);
        EXPECT_TRUE(RegistryHolds(w, c.status == 3));
    }
}

// A badly conditioned factor takes no cuts (the stop is logged at the
// root), but slack cut rows still leave.
TEST(CutFilter, ConditionStopStillRemovesSlackRows) {
    WorkerProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, -1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, -1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 1e8);
    p.Set(r, 0, 1e8);
    p.Set(r, 1, 2e8);
    TreeWorkerWorld world(p);
    world.intPrm.Entry(VnlPrmIntMipLogLevel).value = 9;
    TreeWorker& w = world.AddWorker();
    SolveLp(w);
    const uint64_t slack = AdmitBound(w, 1, 5.0);
    w.AddCutToLp(slack, true);
    SolveLp(w);
    ASSERT_TRUE(w.IsLuStartValid());
    const double cond = w.GetLu().EstimateCondition();
    if (cond <= 1e15) GTEST_SKIP() << "condition estimate " << cond << " too small for the case";
    AdmitBound(w, 0, 0.5);
    LogCapture log(*w.GetLpEnv());
    EXPECT_EQ(w.FilterCuts(0, false), 3);
    EXPECT_EQ(w.GetCounter(134, false), 0);
    EXPECT_EQ(w.GetCounter(135, false), 1);
    EXPECT_EQ(w.GetNumLpCuts(), 0);
    EXPECT_TRUE(Contains(log.Lines(), "Cuts filtering stopped due to stability of basis ( est. basis cond "))
        << log.Text();
}

// Below the root a slack, basic cut row with dual 0 leaves only once more
// than 15 counted re-solves found it so; at the root at once.
TEST(CutFilter, SlackRowsLeaveBelowTheRootAtAgeSixteen) {
    for (const int64_t age : {15, 16}) {
        SCOPED_TRACE(::testing::Message() << "age " << age);
        TreeWorkerWorld world(UnitBox(3));
        TreeWorker& w = world.AddWorker();
        SolveLp(w);
        const uint64_t id = AdmitBound(w, 0, 5.0);
        w.AddCutToLp(id, true);
        SolveLp(w);
        w.CloseNodeCuts();
        ChildOf(world, w, 1);
        SolveLp(w);
        ASSERT_EQ(w.GetNumLpCuts(), 1);
        LpCutRecord& record = w.GetCutState().lpCutRecords[0];
        record.active = 2;
        record.mark = 2;
        record.inactive = age;
        const int32_t status = w.FilterCuts(0, true);
        EXPECT_EQ(status, age > 15 ? 3 : 0);
        EXPECT_EQ(w.GetNumLpCuts(), age > 15 ? 0 : 1);
        // An old cut's leave is recorded.
        EXPECT_EQ(w.GetCutState().nodeCutsLeft.count(id), age > 15 ? 1u : 0u);
        EXPECT_TRUE(RegistryHolds(w, true));
    }
}

// The re-solves count a cut row active while its dual is nonzero.
TEST(CutFilter, ActivityCountsFollowTheDuals) {
    TreeWorkerWorld world(UnitBox(3));
    TreeWorker& w = world.AddWorker();
    SolveLp(w);
    const uint64_t binding = AdmitBound(w, 0, 0.5);
    const uint64_t slack = AdmitBound(w, 1, 5.0);
    w.AddCutToLp(binding, true);
    w.AddCutToLp(slack, true);
    SolveLp(w);
    w.UpdateCutActivity();
    w.UpdateCutActivity();
    TreeWorkerCutState& s = w.GetCutState();
    const LpCutRecord& b = s.lpCutRecords[static_cast<size_t>(s.lpCutSlot.at(binding))];
    const LpCutRecord& f = s.lpCutRecords[static_cast<size_t>(s.lpCutSlot.at(slack))];
    EXPECT_EQ(b.active, 2);
    EXPECT_EQ(b.Age(), 0);
    EXPECT_EQ(f.inactive, 2);
    EXPECT_EQ(f.Age(), 2);
    EXPECT_EQ(b.rootMarker, 0);
}

// A cut that leaves and comes back before the next build keeps its row; a
// middle row that leaves takes the last row's cut, record and values.
TEST(CutFilter, SlotsAreReusedAndCompacted) {
    TreeWorkerWorld world(UnitBox(4), 20);
    TreeWorker& w = world.AddWorker();
    SolveLp(w);
    TreeWorkerCutState& s = w.GetCutState();
    uint64_t id[3];
    for (int32_t k = 0; k < 3; ++k) {
        id[k] = AdmitBound(w, k, 5.0 + k);
        w.AddCutToLp(id[k], true);
    }
    SolveLp(w);
    ASSERT_EQ(w.GetNumLpCuts(), 3);
    const int32_t slot0 = s.lpCutSlot.at(id[0]);
    const int64_t entered = w.GetCounter(64, false);
    w.RemoveCutFromLp(id[0], true);
    EXPECT_EQ(s.freeCutSlots.Nnz(), 1);
    EXPECT_EQ(w.GetCounter(64, false), entered - 1);
    w.AddCutToLp(id[0], true);
    EXPECT_EQ(s.freeCutSlots.Nnz(), 0);
    EXPECT_EQ(w.GetCounter(64, false), entered);
    EXPECT_TRUE(s.pendingLpCuts.empty());
    EXPECT_TRUE(s.nodeCutsLeft.empty());
    EXPECT_TRUE(w.IsNodeLpCurrent());
    EXPECT_EQ(s.lpCutSlot.at(id[0]), slot0);

    const int32_t middle = s.lpCutSlot.at(id[1]);
    ASSERT_EQ(middle, 1);
    const uint64_t last = w.GetLpRowCuts()[2];
    s.lpCutRecords[2].active = 7;
    w.RemoveCutFromLp(id[1], true);
    EXPECT_FALSE(w.IsNodeLpCurrent());
    w.BuildNodeLp();
    EXPECT_EQ(w.GetNumLpCuts(), 2);
    EXPECT_EQ(w.GetLpRowCuts()[1], last);
    EXPECT_EQ(s.lpCutRecords[1].active, 7);
    EXPECT_TRUE(RegistryHolds(w, true));
    // The moved row's bound came with it: x_2 <= 7.
    EXPECT_EQ(w.GetLpRowBounds().GetUpperBounds()[w.GetNumLpRows() + 1], 7.0);
}

// ---- Scheduling --------------------------------------------------------------------------------

TEST(CutScheduling, DecisionCodes) {
    TreeWorkerWorld world(UnitBox(4));
    TreeWorker& w = world.AddWorker();
    uint8_t removeOnly = 9;
    // The root.
    EXPECT_EQ(w.DecideFirstCutRound(0, 0), 0);
    EXPECT_EQ(w.DecideNextCutRound(0, 0, &removeOnly), 0);
    EXPECT_EQ(removeOnly, 0);
    EXPECT_EQ(w.DecideFirstCutRound(0, 8), 6);
    EXPECT_EQ(w.DecideNextCutRound(0, 8, &removeOnly), 6);
    w.SetCounter(102, 1);
    EXPECT_EQ(w.DecideFirstCutRound(1, 8), 0);
    EXPECT_EQ(w.DecideNextCutRound(1, 8, &removeOnly), 5);
    w.SetCounter(102, 0);
    // A full pool: max(rows, 500) cuts.
    for (int32_t k = 0; k < 500; ++k) {
        uint64_t id = 0;
        const int32_t idx[] = {0, 1};
        const double val[] = {1.0, 1.0 + k};
        ASSERT_TRUE(w.AdmitCut(0, CutMethodMir, id, VnlBndUp, -1e30, 10.0 + k, 2, idx, val, false));
    }
    EXPECT_EQ(w.DecideFirstCutRound(0, 10), 0);

    // Below the root: the gap to the root bound, the level and diving.
    TreeWorkerWorld world2(UnitBox(4));
    TreeWorker& v = world2.AddWorker();
    Node* child = ChildOf(world2, v, 0);
    v.SetDbCounter(7, 100.0);
    struct Case {
        int32_t level;
        double bound;
        int64_t sinceRound;
        bool diving;
        int32_t expected;
    };
    for (const Case c : {Case{1, 100, 20, false, 0}, Case{10, 200, 0, true, 6}, Case{8, 106, 20, false, 0},
                         Case{8, 104, 20, false, 6}, Case{8, 104, 20, true, 0}, Case{3, 101, 10, false, 0},
                         Case{3, 101, 11, false, 6}, Case{3, 106, 11, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " bound " << c.bound);
        child->SetBound(c.bound);
        v.SetCounter(72, 100 + c.sinceRound);
        v.SetCounter(45, 100);
        v.SetDiving(c.diving);
        EXPECT_EQ(v.DecideFirstCutRound(0, c.level), c.expected);
    }
    v.SetDiving(false);
    // Once a round ran at the node the first decision refuses, and the
    // second stops after its filtering limit.
    v.SetCounter(102, 1);
    EXPECT_EQ(v.DecideFirstCutRound(0, 10), 0);
    v.SetCounter(103, 2);
    EXPECT_EQ(v.DecideNextCutRound(0, 2, &removeOnly), 0);
}

// A round's bound progress counts against the objective's size and, once an
// incumbent exists, against the gap to it: on an objective near 1e8 a step
// of 1.5e6 is 1.5 % of the size (no progress) but 13 % of a gap of 1.1e7.
TEST(CutScheduling, ProgressIsMeasuredAgainstTheGapToTheIncumbent) {
    struct Case {
        double incumbent;
        double to;
        bool progress;
    };
    for (const Case c : {Case{DBL_MAX, 9.75e7, false}, Case{1.07e8, 9.75e7, true}, Case{1.07e8, 9.6001e7, false},
                         Case{9.6e7 + 1e9, 9.75e7, false}}) {
        SCOPED_TRACE(::testing::Message() << "incumbent " << c.incumbent << " bound " << c.to);
        TreeWorkerWorld world(UnitBox(4));
        TreeWorker& w = world.AddWorker();
        // One filtering pass ran and an LP was solved after it.
        w.SetCounter(103, 1);
        w.SetCounter(131, 0);
        w.SetCounter(132, 1);
        w.SetCounter(123, 0);
        w.SetCounter(124, 0);
        w.SetDbCounter(18, 9.6e7);
        w.SetDbCounter(19, c.to);
        w.SetDbCounter(TreeWorker::DbIncumbent, c.incumbent);
        uint8_t removeOnly = 0;
        w.DecideNextCutRound(4, 8, &removeOnly);
        EXPECT_EQ(w.GetCounter(123, false), c.progress ? 0 : 1);
        EXPECT_EQ(w.GetCounter(124, false), c.progress ? 4 : 0);
    }
}

// ---- Between nodes ---------------------------------------------------------------------------

TEST(CutExchange, ParkImportCopyAndExport) {
    TreeWorkerWorld world(UnitBox(4), 20);
    TreeWorker& w = world.AddWorker();
    TreeWorkerCutState& s = w.GetCutState();
    SolveLp(w);
    // A local cut at the root is exported as a global one.
    const uint64_t rootCut = AdmitBound(w, 0, 0.5, 2);
    w.CloseNodeCuts();
    ASSERT_EQ(w.GetExportCutIds().size(), 1u);
    EXPECT_EQ(w.GetExportCutIds()[0], rootCut);
    Node* root = world.tree->GetRoot();
    EXPECT_FALSE(root->HasDiff() && root->GetDiff().HasCutPool2());
    // Nothing at the node: no record, the queue unbuilt.
    s.cutQueue.SetBuilt(true);
    w.CloseNodeCuts();
    EXPECT_FALSE(s.cutQueue.IsBuilt());
    EXPECT_EQ(w.GetExportCutIds().size(), 1u);

    // A local cut of a child travels with the child's record.
    Node* child = ChildOf(world, w, 3);
    SolveLp(w);
    const uint64_t local = AdmitBound(w, 1, 0.5, 2);
    w.AddCutToLp(local, true);
    w.CloseNodeCuts();
    ASSERT_TRUE(child->HasDiff() && child->GetDiff().HasCutPool2());
    CutPool& record = child->GetDiff().GetCutPool2();
    ASSERT_EQ(record.GetNumCuts(), 1);
    EXPECT_EQ(record.GetCutId(0), local);
    ASSERT_TRUE(child->GetDiff().HasCutActivations());
    const auto& activations = child->GetDiff().GetCutActivations();
    ASSERT_EQ(activations.Size(), 1);
    EXPECT_GT(activations.Data<0>()[0].tag, 0);
    EXPECT_EQ(activations.Data<0>()[0].id, local);
    // Leaving the child parks it (out of the LP, no leave recorded).
    w.InstallNode(world.tree->GetRoot(), true);
    EXPECT_EQ(s.parkedCutIds.count(local), 1u);
    EXPECT_EQ(s.lpCutAdmitted.count(local), 0u);
    EXPECT_TRUE(s.nodeCutsLeft.empty());
    EXPECT_TRUE(RegistryHolds(w, false));
    // Importing a parked id only wakes it up.
    const int32_t pooled = w.GetLocalCutPool().GetNumCuts();
    const int64_t c65 = w.GetCounter(65, false), c125 = w.GetCounter(125, false);
    uint8_t key = 0;
    double lower = 0.0, upper = 0.0;
    int32_t nnz = 0;
    std::vector<int32_t> cutIdx(4);
    std::vector<double> cutVal(4);
    record.GetCut(0, key, lower, upper, nnz, cutIdx.data(), cutVal.data());
    const int32_t method = record.GetCutMethod(0);
    EXPECT_FALSE(w.ImportCut(2, method, local, key, lower, upper, nnz, cutIdx.data(), cutVal.data()));
    EXPECT_EQ(w.GetLocalCutPool().GetNumCuts(), pooled);
    EXPECT_EQ(w.GetCounter(65, false), c65);
    EXPECT_EQ(w.GetCounter(125, false), c125);
    EXPECT_EQ(s.activeCutIds.count(local), 1u);
    // Importing an active id, or parking a parked one, is an internal error.
    EXPECT_EQ(CodeOf([&] { w.ImportCut(2, method, local, key, lower, upper, nnz, cutIdx.data(), cutVal.data()); }), 33);
    w.ParkCut(local);
    EXPECT_EQ(CodeOf([&] { w.ParkCut(local); }), 33);
    // Entering the child again brings it back, into the LP as it was when
    // the child ended.
    w.InstallNode(child, true);
    EXPECT_EQ(s.activeCutIds.count(local), 1u);
    EXPECT_EQ(s.lpCutAdmitted.count(local), 1u);
    EXPECT_TRUE(RegistryHolds(w, false));

    // A new cut of the node that entered and left again (unrecorded, as the
    // filter takes out its own new cuts) leaves an entry behind: leaving the
    // node replays it without error.
    const uint64_t passing = AdmitBound(w, 2, 0.5, 2);
    w.AddCutToLp(passing, true);
    w.RemoveCutFromLp(passing, false);
    w.CloseNodeCuts();
    EXPECT_EQ(CodeOf([&] { w.InstallNode(world.tree->GetRoot(), true); }), 0);
    EXPECT_TRUE(RegistryHolds(w, false));
    EXPECT_EQ(CodeOf([&] { w.InstallNode(child, true); }), 0);
    EXPECT_TRUE(RegistryHolds(w, false));

    // A new id is stored; its counters move.
    const int64_t admittedBefore = w.GetCounter(65, false);
    const int32_t idx[] = {2, 3};
    const double val[] = {1.0, 1.0};
    EXPECT_TRUE(w.ImportCut(0, CutMethodUser, 0xabcdefull, VnlBndUp, -1e30, 1.5, 2, idx, val));
    EXPECT_EQ(w.GetCounter(65, false), admittedBefore + 1);
    EXPECT_EQ(s.offLpCuts.count(0xabcdefull), 1u);

    // Copying with oneself changes nothing; from another worker it takes over
    // that worker's LP cuts.
    w.BuildNodeLp();
    const size_t inLp = s.lpCutAdmitted.size();
    w.CopyLpCutsFrom(w);
    EXPECT_EQ(s.lpCutAdmitted.size(), inLp);
    TreeWorker& other = world.AddWorker();
    EXPECT_TRUE(other.ImportCut(0, CutMethodUser, 0xabcdefull, VnlBndUp, -1e30, 1.5, 2, idx, val));
    other.AddCutToLp(0xabcdefull, false);
    w.CopyLpCutsFrom(other);
    EXPECT_EQ(s.lpCutAdmitted.count(0xabcdefull), 1u);
    EXPECT_TRUE(RegistryHolds(w, true));
    EXPECT_TRUE(other.ImportCut(0, CutMethodUser, 0x1234ull, VnlBndUp, -1e30, 0.5, 2, idx, val));
    other.AddCutToLp(0x1234ull, false);
    EXPECT_EQ(CodeOf([&] { w.CopyLpCutsFrom(other); }), 33);

    // Global bound changes wait while the worker is tentative.
    std::vector<VnlBoundSet> list{{5, VnlVarTypeCont, VnlBndUp, 0, 0.5}};
    w.SetTentative(true);
    w.TakeGlobalBoundChanges(list);
    EXPECT_EQ(list.size(), 1u);
    w.SetTentative(false);
    const size_t pending = w.GetPendingRecords().size();
    w.TakeGlobalBoundChanges(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(w.GetPendingRecords().size(), pending + 1);
}

// Row k of the basis inverse: its product with the basis column of
// position i is 1 for i = k and 0 otherwise.
TEST(CutRound, UnitSolveGivesRowsOfTheBasisInverse) {
    const WorkerProblem p = RandomProblem(11, 5, 8);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    uint64_t id = 0;
    const int32_t idx[] = {0, 1, 2};
    const double val[] = {1.0, 2.0, 1.0};
    ASSERT_TRUE(w.AdmitCut(0, CutMethodGomory, id, VnlBndUp, -1e30, 2.0, 3, idx, val, true));
    w.AddCutToLp(id, true);
    SolveLp(w);
    ASSERT_TRUE(w.IsLuStartValid());
    const int32_t rows = w.GetNumLpRowsWithCuts();
    const int32_t* head = w.GetLpSolution().GetBasisHeadConst();
    const Matrix& A = w.GetLpColMatrix();
    for (int32_t k = 0; k < rows; ++k) {
        SparseVector<double> out(*w.GetLpEnv(), w.GetRowCapacity(), PoolRows, true);
        w.LuSolveUnit(k, out);
        std::vector<double> dense(static_cast<size_t>(rows), 0.0);
        for (int32_t q = 0; q < out.Nnz(); ++q) dense[static_cast<size_t>(out.Items()[q].index)] = out.Items()[q].value;
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t e = head[i];
            double dot = 0.0;
            if (e < rows) {
                dot = std::fabs(dense[static_cast<size_t>(e)]);
            } else {
                const int32_t col = e - rows;
                for (int64_t q = A.GetBegins()[col]; q < A.GetBegins()[col] + A.GetLengths()[col]; ++q)
                    dot += dense[static_cast<size_t>(A.GetIndices()[q])] * A.GetValues()[q];
                dot = std::fabs(dot);
            }
            EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-9) << "row " << k << " position " << i;
        }
        out.Release();
    }
    w.RequestNodeLpBuild();
    w.BuildNodeLp();
    SparseVector<double> out(*w.GetLpEnv(), w.GetRowCapacity(), PoolRows, true);
    if (!w.IsLuStartValid()) {
        EXPECT_EQ(CodeOf([&] { w.LuSolveUnit(0, out); }), 33);
    }
    EXPECT_EQ(CodeOf([&] { w.LuSolveUnit(-1, out); }), 33);
    out.Release();
}

// An LP state put back without its factor keeps the solution and drops the
// factor; the tableau separators still ask for rows of the basis inverse
// there (enigma's root raised 33 in the Gomory round), and get the rows of
// the same basis.
TEST(CutRound, BasisInverseRowsOfARestoredStateWithoutItsFactor) {
    const WorkerProblem p = RandomProblem(11, 5, 8);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    SolveLp(w);
    ASSERT_TRUE(w.IsLuStartValid());
    const int32_t rows = w.GetNumLpRowsWithCuts();
    std::vector<std::vector<double>> before;
    const auto dense = [&](const SparseVector<double>& v) {
        std::vector<double> d(static_cast<size_t>(rows), 0.0);
        for (int32_t q = 0; q < v.Nnz(); ++q) d[static_cast<size_t>(v.Items()[q].index)] = v.Items()[q].value;
        return d;
    };
    for (int32_t k = 0; k < rows; ++k) {
        SparseVector<double> out(*w.GetLpEnv(), w.GetRowCapacity(), PoolRows, true);
        w.GetCutAccess().ComputeBasisInverseRow(k, out);
        before.push_back(dense(out));
        out.Release();
    }
    w.SaveLpState(true, false);
    w.RestoreLpState(false);
    ASSERT_FALSE(w.IsLuStartValid());
    ASSERT_TRUE(w.IsDualStartValid());
    for (int32_t k = 0; k < rows; ++k) {
        SparseVector<double> out(*w.GetLpEnv(), w.GetRowCapacity(), PoolRows, true);
        ASSERT_EQ(CodeOf([&] { w.GetCutAccess().ComputeBasisInverseRow(k, out); }), 0) << "row " << k;
        const std::vector<double> now = dense(out);
        for (int32_t i = 0; i < rows; ++i)
            EXPECT_NEAR(now[static_cast<size_t>(i)], before[static_cast<size_t>(k)][static_cast<size_t>(i)], 1e-9)
                << "row " << k << " entry " << i;
        out.Release();
    }
    EXPECT_TRUE(w.IsLuStartValid());
}

// ---- Seeded sequences -------------------------------------------------------------------------

// Random admissions, filter calls, parkings, imports, copies and moves
// between the root and a child keep every registry invariant and raise no
// internal error.
TEST(CutRegistry, SeededSequencesKeepTheInvariants) {
    // How often each kind of step did something, over all seeds.
    int64_t filtered = 0, parked = 0, woken = 0, copied = 0, moved = 0, localParked = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const WorkerProblem p = RandomProblem(seed, 6, 10);
        TreeWorkerWorld world(p, 20);
        TreeWorker& w = world.AddWorker();
        TreeWorker& other = world.AddWorker();
        TreeWorkerCutState& s = w.GetCutState();
        std::mt19937 rng(seed);
        SolveLp(w);
        if (HasFatalFailure()) return;
        Node* child = nullptr;
        bool atChild = false;
        int32_t pass = 0;
        const auto randomRow = [&](std::vector<int32_t>& idx, std::vector<double>& val, double& upper) {
            const int32_t r = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.m));
            const double scale = 0.5 + static_cast<double>(rng() % 100) / 25.0;
            idx.clear();
            val.clear();
            for (const WorkerProblem::Entry& e : p.entries)
                if (e.row == r) {
                    idx.push_back(e.col);
                    val.push_back(scale * e.a);
                }
            // Tighten the side now and then: the cut is then not a copy.
            upper = scale * p.rowUp[static_cast<size_t>(r)] - static_cast<double>(rng() % 3);
        };
        const auto pick = [&](const CutIdSet& set, uint64_t& id) {
            if (set.empty()) return false;
            auto it = set.begin();
            std::advance(it, static_cast<long>(rng() % set.size()));
            id = *it;
            return true;
        };
        for (int32_t step = 0; step < 150; ++step) {
            const int32_t op = static_cast<int32_t>(rng() % 9);
            SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op);
            bool built = false;
            const int32_t code = CodeOf([&] {
                switch (op) {
                    case 0:
                    case 1: {
                        std::vector<int32_t> idx;
                        std::vector<double> val;
                        double upper = 0;
                        randomRow(idx, val, upper);
                        if (idx.size() < 2) break;
                        uint64_t id = 0;
                        w.AdmitCut(rng() % 2 ? 2 : 0, static_cast<int32_t>(rng() % 13), id, VnlBndUp, -1e30, upper,
                                   static_cast<int32_t>(idx.size()), idx.data(), val.data(), rng() % 4 != 0);
                        break;
                    }
                    case 2: {
                        w.SetCounter(101, static_cast<int64_t>(rng() % 50));
                        const int32_t st = w.FilterCuts(pass++, rng() % 4 == 0);
                        built = st == 3;
                        filtered += built;
                        if (built) SolveLpAnyhow(w);
                        break;
                    }
                    case 3: {
                        // Global cuts only: the local ones follow the node
                        // records.
                        uint64_t id = 0;
                        if (pick(s.activeCutIds, id) && w.GetCutPool().FindById(id) >= 0 &&
                            s.lpCutAdmitted.count(id) == 0) {
                            w.ParkCut(id);
                            ++parked;
                        }
                        break;
                    }
                    case 4: {
                        uint64_t id = 0;
                        if (!pick(s.parkedCutIds, id)) break;
                        const int32_t g = w.GetCutPool().FindById(id);
                        if (g < 0) break;
                        CutPool& pool = g >= 0 ? w.GetCutPool() : w.GetLocalCutPool();
                        const int32_t pos = g >= 0 ? g : pool.FindById(id);
                        std::vector<int32_t> idx(static_cast<size_t>(p.n));
                        std::vector<double> val(static_cast<size_t>(p.n));
                        uint8_t key;
                        double lo, up;
                        int32_t nnz;
                        pool.GetCut(pos, key, lo, up, nnz, idx.data(), val.data());
                        EXPECT_FALSE(w.ImportCut(g >= 0 ? 0 : 2, pool.GetCutMethod(pos), id, key, lo, up, nnz,
                                                 idx.data(), val.data()));
                        ++woken;
                        break;
                    }
                    case 5: {
                        uint64_t id = 0;
                        if (rng() % 2 && pick(s.offLpCuts, id) && s.parkedCutIds.count(id) == 0 &&
                            s.lpCutAdmitted.size() < static_cast<size_t>(w.GetCutRowRoom()))
                            w.AddCutToLp(id, true);
                        else if (pick(s.lpCutAdmitted, id))
                            w.RemoveCutFromLp(id, rng() % 2 == 0);
                        break;
                    }
                    case 6: {
                        // The other worker learns this worker's global cuts
                        // and takes some into its LP; this one copies them.
                        for (int32_t i = 0; i < w.GetCutPool().GetNumCuts(); ++i) {
                            const uint64_t id = w.GetCutPool().GetCutId(i);
                            if (other.GetCutState().activeCutIds.count(id)) continue;
                            std::vector<int32_t> idx(static_cast<size_t>(p.n));
                            std::vector<double> val(static_cast<size_t>(p.n));
                            uint8_t key;
                            double lo, up;
                            int32_t nnz;
                            w.GetCutPool().GetCut(i, key, lo, up, nnz, idx.data(), val.data());
                            other.ImportCut(0, w.GetCutPool().GetCutMethod(i), id, key, lo, up, nnz, idx.data(),
                                            val.data());
                        }
                        uint64_t id = 0;
                        TreeWorkerCutState& o = other.GetCutState();
                        if (pick(o.offLpCuts, id) && s.parkedCutIds.count(id) == 0 &&
                            o.lpCutAdmitted.size() < static_cast<size_t>(other.GetCutRowRoom()))
                            other.AddCutToLp(id, false);
                        bool room = true;
                        size_t extra = 0;
                        for (const uint64_t c : o.lpCutAdmitted) {
                            // A cut this worker purged since is unknown here.
                            if (s.parkedCutIds.count(c) || s.lpCutAdmitted.count(c) + s.offLpCuts.count(c) == 0)
                                room = false;
                            if (!s.lpCutAdmitted.count(c)) ++extra;
                        }
                        if (room && s.lpCutAdmitted.size() + extra <= static_cast<size_t>(w.GetCutRowRoom())) {
                            w.CopyLpCutsFrom(other);
                            built = true;
                            ++copied;
                            SolveLpAnyhow(w);
                        } else {
                            w.CopyLpCutsFrom(w);
                        }
                        break;
                    }
                    case 7: {
                        // As the tree does: a node is left once processed, a
                        // new one entered.
                        w.CloseNodeCuts();
                        if (atChild) {
                            w.InstallNode(world.tree->GetRoot(), true);
                        } else {
                            child = nullptr;
                            if (!child) {
                                const size_t j = rng() % static_cast<uint32_t>(p.n);
                                child = world.tree->CreateChild(
                                    world.tree->GetRoot(),
                                    Branching(p.m + static_cast<int32_t>(j), {p.colKey[j], p.colLo[j], p.colUp[j]},
                                              p.colLo[j], p.colLo[j], true));
                            }
                            w.InstallNode(child, true);
                        }
                        atChild = !atChild;
                        ++moved;
                        if (child && child->HasDiff() && child->GetDiff().HasCutPool2())
                            localParked += child->GetDiff().GetCutPool2().GetNumCuts();
                        break;
                    }
                    default:
                        SolveLpAnyhow(w);
                        built = true;
                        break;
                }
            });
            ASSERT_EQ(code, 0);
            ASSERT_TRUE(RegistryHolds(w, built && w.IsNodeLpCurrent()));
            if (built) {
                ASSERT_TRUE(RegistryHolds(w, true));
            }
        }
    }
    EXPECT_GT(filtered, 10);
    EXPECT_GT(parked, 10);
    EXPECT_GT(woken, 5);
    EXPECT_GT(copied, 5);
    EXPECT_GT(moved, 10);
    EXPECT_GT(localParked, 5);
    std::printf("filter calls that changed the LP %lld, parked %lld, woken %lld, copies %lld, moves %lld\n",
                static_cast<long long>(filtered), static_cast<long long>(parked), static_cast<long long>(woken),
                static_cast<long long>(copied), static_cast<long long>(moved));
}
}  // namespace
}  // namespace mipsolver::test
