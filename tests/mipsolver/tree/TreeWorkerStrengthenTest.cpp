// Reduced-cost strengthening and the stored dual pools: the bounds of one
// solution's step on a small problem, the upkeep of stored duals and rays,
// the stored proofs' thresholds, the list form, and on MIPLIB 3 roots with
// the cutoff just above CBC's optimum, that no bound it derives excludes
// that optimum.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <cmath>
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

// x0 continuous [0, inf), x1 continuous (-inf, 5], x2 continuous [0, 10],
// x3 integer [0, 10]; r0: sum >= 1, r1: 0 <= x0 + x2 <= 8.
WorkerProblem FourColumns() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, 1.0);
    p.AddCol(VnlVarTypeCont, VnlBndUp, -1e30, 5, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, 0.5);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 0.0);
    const int32_t r0 = p.AddRow(VnlBndLo, 1, 1e30);
    const int32_t r1 = p.AddRow(VnlBndRa, 0, 8);
    for (int32_t j = 0; j < 4; ++j) p.Set(r0, j, 1.0);
    p.Set(r1, 0, 1.0);
    p.Set(r1, 2, 1.0);
    return p;
}

// A worker as the driver hands it over: no incumbent, no limit.
TreeWorker& ReadyWorker(TreeWorkerWorld& world) {
    TreeWorker& w = world.AddWorker();
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    return w;
}

Bound LocalOf(TreeWorker& w, int32_t p) {
    Bound b;
    w.GetLocalBound(p, b.key, b.lower, b.upper);
    return b;
}

// ---- One solution's step --------------------------------------------------------------

// Each case puts one reduced cost or slack dual into an otherwise zero dual
// solution with dual bound 0 and asks for the cutoff gap.
TEST(ReducedCostStep, BoundsFromOneDual) {
    const double td = 1e-7;
    struct Case {
        const char* what;
        int32_t position;  // worker position (rows first)
        double dual;
        double gap;
        Bound expected;
        int32_t counted;  // index of the count that moves, -1 none
    };
    const Case cases[] = {
        {"Lo column, rc 2, gap 3: upper 1.5", 2 + 0, 2.0, 3.0, {VnlBndRa, 0, 1.5}, 2},
        {"Up column, positive rc: unchanged", 2 + 1, 2.0, 3.0, {VnlBndUp, 0, 5}, -1},
        {"Up column, rc -2, gap 3: lower 3.5", 2 + 1, -2.0, 3.0, {VnlBndRa, 3.5, 5}, 2},
        {"Ra column, rc 4, gap 8: upper 2", 2 + 2, 4.0, 8.0, {VnlBndRa, 0, 2}, 4},
        {"Ra column, rc 1, gap 0: fixed at 0", 2 + 2, 1.0, 0.0, {VnlBndFx, 0, 0}, 0},
        {"rc exactly 100 td is not used", 2 + 0, 100 * td, 3.0, {VnlBndLo, 0, 0}, -1},
        {"Lo row is never tightened", 0, 2.0, 3.0, {VnlBndLo, 1, 0}, -1},
        {"Ra row, dual 2, gap 3: upper 1.5", 1, 2.0, 3.0, {VnlBndRa, 0, 1.5}, 5},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(FourColumns());
        world.dbPrm.Entry(VnlPrmDbSimTolDual).value = td;
        TreeWorker& w = ReadyWorker(world);
        MipSolution x(w.GetNodeSolution());
        for (int32_t j = 0; j < 4; ++j) x.GetRc()[j] = 0.0;
        for (int32_t i = 0; i < 2; ++i) x.GetYs()[i] = 0.0;
        if (c.position < 2)
            x.GetYs()[c.position] = c.dual;
        else
            x.GetRc()[c.position - 2] = c.dual;
        int64_t counts[6];
        const int32_t r = w.ApplyReducedCostBounds(x, c.gap, 0.0, counts, false, false, true, 0.2, false, false);
        EXPECT_EQ(r, 0) << c.what;
        const Bound b = LocalOf(w, c.position);
        EXPECT_EQ(b.key, c.expected.key) << c.what;
        if (HasLowerBound(b.key)) {
            EXPECT_DOUBLE_EQ(b.lower, c.expected.lower) << c.what;
        }
        if (HasUpperBound(b.key)) {
            EXPECT_DOUBLE_EQ(b.upper, c.expected.upper) << c.what;
        }
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(counts[k], k == c.counted ? 1 : 0) << c.what << " count " << k;
        // The worker's counters of fixings, new bounds and tightenings.
        const int64_t moved = w.GetCounter(53, false) + w.GetCounter(54, false) + w.GetCounter(55, false);
        EXPECT_EQ(moved, c.counted < 0 ? 0 : 1) << c.what;
    }
}

TEST(ReducedCostStep, NoCutoffNoChange) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    MipSolution x(w.GetNodeSolution());
    x.GetRc()[0] = 2.0;
    int64_t counts[6];
    EXPECT_EQ(w.ApplyReducedCostBounds(x, DBL_MAX, 0.0, counts, false, false, true, 0.2, false, false), 0);
    EXPECT_EQ(LocalOf(w, 2).key, VnlBndLo);
    for (int32_t k : {53, 54, 55, 111, 112, 113}) EXPECT_EQ(w.GetCounter(k, false), 0);
    // At the node level without incumbent and limit nothing moves either.
    int64_t totals[6] = {};
    EXPECT_EQ(w.ReducedCostStrengthening(totals, true, true, true, true, 0.2, true, -1, -1), 0);
    for (int64_t t : totals) EXPECT_EQ(t, 0);
}

TEST(ReducedCostStep, AtTheRootGlobalBoundsFollow) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    w.InstallNode(world.tree->GetRoot(), true);
    ASSERT_TRUE(w.IsAtRoot());
    MipSolution x(w.GetNodeSolution());
    for (int32_t j = 0; j < 4; ++j) x.GetRc()[j] = 0.0;
    x.GetRc()[0] = 2.0;
    int64_t counts[6];
    ASSERT_EQ(w.ApplyReducedCostBounds(x, 3.0, 0.0, counts, false, false, true, 0.2, false, false), 0);
    uint8_t key;
    double lower, upper;
    w.GetGlobalBound(2, key, lower, upper);
    EXPECT_TRUE(HasUpperBound(key));
    EXPECT_DOUBLE_EQ(upper, 1.5);
}

// ---- The stored pools -------------------------------------------------------------------

MipSolution DualOnly(TreeWorker& w, double y0, double y1, const std::vector<double>& rc) {
    MipSolution s(w.GetNodeSolution());
    s.DropPart(2);
    s.GetYs()[0] = y0;
    s.GetYs()[1] = y1;
    for (size_t j = 0; j < rc.size(); ++j) s.GetRc()[j] = rc[j];
    return s;
}

TEST(DualPools, LostBoundInvalidatesAndDropInvalidRemoves) {
    for (const bool drop : {false, true}) {
        TreeWorkerWorld world(FourColumns());
        TreeWorker& w = ReadyWorker(world);
        MipSolutionPool& pool = w.GetDualSolutionPool();
        const MipSolution s = DualOnly(w, 1.0, 0.0, {0, 0, 0, 0});
        ASSERT_TRUE(pool.Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
        w.RefreshDualPools(10, 10, false, false);
        EXPECT_DOUBLE_EQ(pool.GetObjective(0), 1.0);
        // Row 0 loses its lower bound while its dual exceeds the tolerance.
        w.SetLocalBound(0, VnlBndFr, 0, 0, false, true, true, false, true);
        w.RefreshDualPools(10, 10, true, drop);
        if (drop) {
            EXPECT_EQ(pool.GetNumSolutions(), 0);
        } else {
            ASSERT_EQ(pool.GetNumSolutions(), 1);
            EXPECT_EQ(pool.GetObjective(0), -1e30);
        }
    }
}

// The incremental update of a value equals its recomputation.
TEST(DualPools, IncrementalEqualsRecomputed) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    MipSolutionPool& pool = w.GetDualSolutionPool();
    const MipSolution s = DualOnly(w, 0.5, -0.25, {1.5, -2.0, 0.75, -1.0});
    ASSERT_TRUE(pool.Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
    w.RefreshDualPools(10, 10, false, false);
    // One column changed: below a fifth of the six positions? 1 <= 1.2.
    w.SetLocalBound(2 + 2, VnlBndRa, 1, 6, false, true, true, false, true);
    w.RefreshDualPools(10, 10, true, false);
    const double incremental = pool.GetObjective(0);
    w.RefreshDualPools(10, 10, false, false);
    EXPECT_NEAR(incremental, pool.GetObjective(0), 1e-12);
    const double expected = s.DualObjective(2, 4, w.GetLocalRowBounds(), w.GetLocalColBounds(), w.GetObjOffset());
    EXPECT_NEAR(pool.GetObjective(0), expected, 1e-12);
}

TEST(DualPools, LimitsMinusOneMeanTwo) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    for (MipSolutionPool* pool : {&w.GetDualSolutionPool(), &w.GetFarkasRayPool()})
        for (int32_t k = 0; k < 3; ++k) {
            const MipSolution s = DualOnly(w, 1.0 + k, 0.0, {0, 0, 0, 0});
            ASSERT_TRUE(pool->Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
        }
    w.SetDbCounter(TreeWorker::DbIncumbent, 100.0);
    int64_t totals[6] = {};
    EXPECT_EQ(w.ReducedCostStrengthening(totals, false, false, true, true, 0.2, true, -1, -1), 0);
    EXPECT_EQ(w.GetDualSolutionPool().GetNumSolutions(), 2);
    EXPECT_EQ(w.GetFarkasRayPool().GetNumSolutions(), 2);
    // The best two are kept, best first.
    EXPECT_DOUBLE_EQ(w.GetDualSolutionPool().GetObjective(0), 3.0);
    EXPECT_DOUBLE_EQ(w.GetDualSolutionPool().GetObjective(1), 2.0);
}

// The stored proofs: a dual value at the threshold proves the cutoff, just
// below it does not; without a cutoff only the rays are looked at.
TEST(StoredProofs, Thresholds) {
    struct Case {
        const char* what;
        double incumbent;
        double dualValue;  // NaN: no stored dual
        double rayValue;   // NaN: no stored ray
        int32_t expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"dual at t = 10 - 1e-8", 10.0, 10.0 - 1e-8, nan, 4},
        {"dual below t", 10.0, 10.0 - 3e-8, nan, 0},
        {"no cutoff: dual not looked at", DBL_MAX, 1e20, nan, 0},
        {"no cutoff: ray at 1e-3 proves", DBL_MAX, 1e20, 1e-3, 5},
        {"ray below 1e-3", DBL_MAX, nan, 0.9e-3, 0},
        {"dual first, then the ray", 10.0, 11.0, 1.0, 4},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(FourColumns());
        TreeWorker& w = ReadyWorker(world);
        if (c.incumbent < DBL_MAX) w.SetDbCounter(TreeWorker::DbIncumbent, c.incumbent);
        const MipSolution s = DualOnly(w, 1.0, 0.0, {0, 0, 0, 0});
        if (!std::isnan(c.dualValue)) {
            ASSERT_TRUE(w.GetDualSolutionPool().Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr,
                                                       0, 0, false));
            w.GetDualSolutionPool().SetObjective(0, c.dualValue, false);
        }
        if (!std::isnan(c.rayValue)) {
            ASSERT_TRUE(w.GetFarkasRayPool().Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0,
                                                    0, false));
            w.GetFarkasRayPool().SetObjective(0, c.rayValue, false);
        }
        EXPECT_EQ(w.CheckStoredDualProofs(10, 10, false), c.expected) << c.what;
    }
}

TEST(StoredProofs, UseAndIdleCounts) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    w.SetDbCounter(TreeWorker::DbIncumbent, 10.0);
    const MipSolution s = DualOnly(w, 1.0, 0.0, {0, 0, 0, 0});
    MipSolutionPool& pool = w.GetDualSolutionPool();
    ASSERT_TRUE(pool.Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
    pool.SetObjective(0, 5.0, false);
    EXPECT_EQ(w.CheckStoredDualProofs(10, 10, false), 0);
    EXPECT_EQ(w.CheckStoredDualProofs(10, 10, false), 0);
    EXPECT_EQ(pool.GetSolution(0)->GetUseCount(), 2u);
    EXPECT_EQ(pool.GetSolution(0)->GetIdleCount(), 2u);
    pool.SetObjective(0, 20.0, false);
    EXPECT_EQ(w.CheckStoredDualProofs(10, 10, false), 4);
    EXPECT_EQ(pool.GetSolution(0)->GetUseCount(), 3u);
    EXPECT_EQ(pool.GetSolution(0)->GetIdleCount(), 0u);
}

// Entries idle more than 400 times per use they were good for are purged.
TEST(DualPools, PurgeDropsIdleEntries) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    MipSolutionPool& pool = w.GetDualSolutionPool();
    for (int32_t k = 0; k < 3; ++k) {
        const MipSolution s = DualOnly(w, 1.0 + k, 0.0, {0, 0, 0, 0});
        ASSERT_TRUE(pool.Insert(s, w.GetLocalRowBounds(), w.GetLocalColBounds(), 0.0, nullptr, 0, 0, false));
    }
    // Best first: 3, 2, 1. The first at 401 idle uses of 0: out; the second
    // at 800 of 1 (400 per use): kept; the third never used: kept.
    pool.GetSolution(0)->SetIdleCount(401);
    pool.GetSolution(1)->SetIdleCount(800);
    pool.GetSolution(1)->SetUseCount(1);
    w.PurgeDualPools();
    ASSERT_EQ(pool.GetNumSolutions(), 2);
    EXPECT_DOUBLE_EQ(pool.GetObjective(0), 2.0);
    EXPECT_DOUBLE_EQ(pool.GetObjective(1), 1.0);
}

// ---- The list form --------------------------------------------------------------------------

TEST(ReducedCostLists, RoundingAndMerging) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
    BoundList rows(manager, MemModuleMipTreeWorkers), cols(manager, MemModuleMipTreeWorkers);
    rows.Reserve(2);
    cols.Reserve(4);
    MipSolution x(w.GetNodeSolution());
    for (int32_t j = 0; j < 4; ++j) x.GetRc()[j] = 0.0;
    for (int32_t i = 0; i < 2; ++i) x.GetYs()[i] = 0.0;
    // The integer column x3 in [0, 10]: rc 1 and gap 2.9999995 give upper 3
    // with rounding (within the integrality tolerance); gap 2.7 gives 2.
    for (const auto& [gap, expected] : {std::pair{2.9999995, 3.0}, std::pair{2.7, 2.0}}) {
        x.GetRc()[3] = 1.0;
        rows.count = cols.count = 0;
        // The dual start of a fresh worker is not valid: lists of stored
        // solutions are made only over a solved node LP.
        EXPECT_EQ(w.CollectReducedCostBounds(x, gap, 0.0, rows, cols, false, false, 0.2, true, false, false), 0);
        EXPECT_EQ(cols.count, 0);
    }
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    for (const auto& [gap, expected] : {std::pair{2.9999995, 3.0}, std::pair{2.7, 2.0}}) {
        rows.count = cols.count = 0;
        ASSERT_EQ(w.CollectReducedCostBounds(x, gap, 0.0, rows, cols, false, false, 0.2, true, false, false), 0);
        ASSERT_EQ(cols.count, 1) << gap;
        EXPECT_EQ(cols.index[0], 3);
        EXPECT_EQ(cols.key[0], VnlBndRa);
        EXPECT_DOUBLE_EQ(cols.upper[0], expected) << gap;
    }
    // A candidate equal to the bound within the tolerance is not listed.
    x.GetRc()[3] = 1.0;
    rows.count = cols.count = 0;
    ASSERT_EQ(w.CollectReducedCostBounds(x, 10.0 - 1e-8, 0.0, rows, cols, false, false, 0.2, false, false, false), 0);
    EXPECT_EQ(cols.count, 0);
    // A row's candidate: row 1 ranged [0, 8] with dual 2 and gap 3.
    x.GetRc()[3] = 0.0;
    x.GetYs()[1] = 2.0;
    rows.count = cols.count = 0;
    ASSERT_EQ(w.CollectReducedCostBounds(x, 3.0, 0.0, rows, cols, false, false, 0.2, false, false, false), 0);
    ASSERT_EQ(rows.count, 1);
    EXPECT_EQ(rows.index[0], 1);
    EXPECT_EQ(rows.key[0], VnlBndRa);
    EXPECT_DOUBLE_EQ(rows.upper[0], 1.5);
    EXPECT_EQ(LocalOf(w, 1).upper, 8.0);
}

TEST(ReducedCostLists, ProbeLeavesTheNodeAsItWas) {
    TreeWorkerWorld world(FourColumns());
    TreeWorker& w = ReadyWorker(world);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    std::vector<Bound> before;
    std::vector<uint8_t> types;
    for (int32_t p = 0; p < 6; ++p) {
        before.push_back(LocalOf(w, p));
        types.push_back(p < 2 ? w.GetLocalRowBounds().GetTypes()[p] : w.GetLocalColBounds().GetTypes()[p - 2]);
    }
    const double incumbent = w.GetDbCounter(TreeWorker::DbIncumbent);
    RowColData rowsOut(w.GetEnv()), colsOut(w.GetEnv());
    rowsOut.Append(2);
    colsOut.Append(4);
    int32_t status = -1;
    // The LP optimum is 1 (x0 = 1 or x2 = 2 ...): a limit at it leaves
    // little room, one below it none.
    w.ProbeCutoffBounds(lr.objective + 0.5, status, rowsOut, colsOut);
    EXPECT_EQ(status, 0);
    for (int32_t p = 0; p < 6; ++p) {
        EXPECT_TRUE(SameBound(LocalOf(w, p), before[static_cast<size_t>(p)])) << p;
        const uint8_t t = p < 2 ? w.GetLocalRowBounds().GetTypes()[p] : w.GetLocalColBounds().GetTypes()[p - 2];
        EXPECT_EQ(t, types[static_cast<size_t>(p)]);
    }
    EXPECT_EQ(w.GetDbCounter(TreeWorker::DbIncumbent), incumbent);
    // x0 costs 1: under the limit optimum + 0.5 it is at most 1.5 there.
    EXPECT_TRUE(HasUpperBound(colsOut.GetBoundKeys()[0]));
    EXPECT_LE(colsOut.GetUpperBounds()[0], lr.objective + 0.5 + 1e-9);
    EXPECT_FALSE(w.IsTentative());
}

// ---- MIPLIB 3 roots -----------------------------------------------------------------------

class ReducedCostMiplib : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    }
};

// With the cutoff at CBC's optimum + 1 the root's reduced-cost bounds, as
// lists and applied (also to the global bounds), keep CBC's optimum; the
// optimum is the debug solution, so any local step cutting it off raises
// Exc 33.
TEST_P(ReducedCostMiplib, CutoffAboveOptimumKeepsIt) {
    const std::string model = GetParam();
    const PeerSolution cbc = RunCbcSolution(tarvek::test::MiplibPath(model));
    ASSERT_TRUE(cbc.result.optimal) << cbc.result.output;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = ReadyWorker(world);
    w.InstallNode(world.tree->GetRoot(), true);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    const MipSolution optimum = SolutionFromCbc(w, world.p, cbc);
    ASSERT_EQ(FirstPositionOutside(w, optimum, 1e-6), -1) << model;
    w.SetDebugSolution(&optimum, cbc.result.objective);
    w.SetDebugSolutionActive(true);
    w.SetDbCounter(TreeWorker::DbIncumbent, cbc.result.objective + 1.0);

    MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
    BoundList rows(manager, MemModuleMipTreeWorkers), cols(manager, MemModuleMipTreeWorkers);
    rows.Reserve(w.GetNumRows());
    cols.Reserve(w.GetNumCols());
    ASSERT_EQ(w.CollectReducedCostChanges(rows, cols, true, true, 0.0, true, -1, -1), 0);
    const int32_t m = w.GetNumRows();
    for (int32_t k = 0; k < cols.count; ++k) {
        const double v = optimum.GetXxConst()[cols.index[k]];
        if (HasLowerBound(cols.key[k])) {
            EXPECT_GE(v, cols.lower[k] - 1e-6) << model << " column " << cols.index[k];
        }
        if (HasUpperBound(cols.key[k])) {
            EXPECT_LE(v, cols.upper[k] + 1e-6) << model << " column " << cols.index[k];
        }
    }
    for (int32_t k = 0; k < rows.count; ++k) {
        const double v = optimum.GetXsConst()[rows.index[k]];
        if (HasLowerBound(rows.key[k])) {
            EXPECT_GE(v, rows.lower[k] - 1e-6) << model << " row " << rows.index[k];
        }
        if (HasUpperBound(rows.key[k])) {
            EXPECT_LE(v, rows.upper[k] + 1e-6) << model << " row " << rows.index[k];
        }
    }
    int64_t totals[6] = {};
    int32_t r = -1;
    EXPECT_EQ(CodeOf([&] { r = w.ReducedCostStrengthening(totals, true, true, true, true, 0.2, true, -1, -1); }), 0)
        << model;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(FirstPositionOutside(w, optimum, 1e-6), -1) << model;
    for (int32_t p = 0; p < m + w.GetNumCols(); ++p) {
        uint8_t key;
        double lower, upper;
        w.GetGlobalBound(p, key, lower, upper);
        const double v = p < m ? optimum.GetXsConst()[p] : optimum.GetXxConst()[p - m];
        if (HasLowerBound(key)) {
            EXPECT_GE(v, lower - 1e-6) << model << " global " << p;
        }
        if (HasUpperBound(key)) {
            EXPECT_LE(v, upper + 1e-6) << model << " global " << p;
        }
    }
    int64_t sum = 0;
    for (int64_t t : totals) sum += t;
    std::printf("%s: %d listed, %lld applied (fixings %lld)\n", model.c_str(), rows.count + cols.count,
                static_cast<long long>(sum), static_cast<long long>(totals[0] + totals[1]));
    EXPECT_EQ(sum > 0, rows.count + cols.count > 0) << model;
}
INSTANTIATE_TEST_SUITE_P(Miplib3, ReducedCostMiplib, ::testing::Values("p0033", "p0201", "lseu", "mod008"));

// The whole depth-first search with the objective limit at CBC's optimum +
// 1 from the start and CBC's optimum as the debug solution: no node's
// strengthening cuts it off (Exc 33 otherwise), and the optimum is reached.
class ReducedCostSearch : public ReducedCostMiplib {};
TEST_P(ReducedCostSearch, LimitAboveOptimumKeepsItEverywhere) {
    const std::string model = GetParam();
    const PeerSolution cbc = RunCbcSolution(tarvek::test::MiplibPath(model));
    ASSERT_TRUE(cbc.result.optimal);
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = world.AddWorker();
    const MipSolution optimum = SolutionFromCbc(w, world.p, cbc);
    w.SetDebugSolution(&optimum, cbc.result.objective);
    HarnessOptions options;
    options.nodeLimit = 50000;
    options.objectiveLimit = cbc.result.objective + 1.0;
    HarnessResult r;
    EXPECT_EQ(CodeOf([&] { r = RunDepthFirst(world, w, options); }), 0) << model;
    ASSERT_EQ(r.status, HarnessResult::Optimal) << model;
    EXPECT_TRUE(CloseRelative(r.objective, cbc.result.objective, 1e-6)) << r.objective;
    std::printf("%s: %lld nodes under the limit\n", model.c_str(), static_cast<long long>(r.nodes));
}
INSTANTIATE_TEST_SUITE_P(Miplib3, ReducedCostSearch, ::testing::Values("p0033", "p0201"));

}  // namespace
}  // namespace mipsolver::test
