// Compression of the node LP: on expensive LPs (more than 100 iterations per
// node) with more than 20 locally fixed LP columns the fixed ones leave the
// LP without a full build. The shifts and the objective constant are
// recomputed here from the problem as written, the optimum of the compressed
// LP is compared with the uncompressed one, and a later bound change solves
// to the same optimum as a fresh full build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DepthFirstHarness.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "TreeWorkerWorld.h"
#include "cuts/cutpool/CutPool.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

TreeWorker::NodeLpRequest Hot() { return TreeWorker::NodeLpRequest(); }

struct Fixing {
    int32_t column;
    double value;
};

// Fixes (locally) up to count LP columns that are nonbasic at the node: each
// at its current value, which is one of its bounds, so that the LP optimum
// stays.
std::vector<Fixing> FixNonbasic(TreeWorker& w, int32_t count) {
    std::vector<Fixing> fixed;
    const MipSolution& node = w.GetNodeSolution();
    for (int32_t j = 0; j < w.GetNumCols() && static_cast<int32_t>(fixed.size()) < count; ++j) {
        const int8_t status = node.GetKxConst()[j];
        if (status != VnlStaLo && status != VnlStaUp) continue;
        const double v = node.GetXxConst()[j];
        w.SetLocalBound(w.GetNumRows() + j, VnlBndFx, v, v, false, true, true, false, true);
        fixed.push_back({j, v});
    }
    return fixed;
}

TEST(TreeWorkerCompress, TheEffortAndFixedCountRulesDecide) {
    struct Case {
        int64_t iterations;  // with no node solved: the effort per node
        int32_t fixed;
        bool compress;
    };
    for (const Case& c : std::vector<Case>{{100, 30, false}, {101, 20, false}, {101, 21, true}, {5000, 60, true}}) {
        SCOPED_TRACE(::testing::Message() << c.iterations << " iterations, " << c.fixed << " fixed");
        TreeWorkerWorld world(RandomProblem(11, 12, 120));
        TreeWorker& w = world.AddWorker();
        TreeWorker::NodeLpResult r;
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        const std::vector<Fixing> fixed = FixNonbasic(w, c.fixed);
        ASSERT_EQ(static_cast<int32_t>(fixed.size()), c.fixed);
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        const double optimum = r.objective;
        w.RecomputeActiveSets();
        w.SetCounter(39, c.iterations);
        w.SetCounter(72, 0);
        const int32_t lpCols = w.GetNumLpCols();
        w.BuildNodeLp();
        EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds), 0u);
        EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveCompressions), c.compress ? 1u : 0u);
        EXPECT_EQ(w.GetNumLpCols(), c.compress ? lpCols - c.fixed : lpCols);
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        EXPECT_NEAR(r.objective, optimum, 1e-7 * (1.0 + std::fabs(optimum)));
    }
}

TEST(TreeWorkerCompress, ShiftsOffsetAndOptimumFollowTheDroppedColumns) {
    for (const uint32_t seed : {3u, 17u, 29u}) {
        SCOPED_TRACE(seed);
        TreeWorkerWorld world(RandomProblem(seed, 15, 150));
        const WorkerProblem& p = world.p;
        TreeWorker& w = world.AddWorker();
        TreeWorker::NodeLpResult r;
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        const std::vector<Fixing> fixed = FixNonbasic(w, 80);
        ASSERT_GE(static_cast<int32_t>(fixed.size()), 40);
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        const double optimum = r.objective;
        w.RecomputeActiveSets();
        w.SetCounter(39, 1000);
        w.SetCounter(72, 0);
        const int32_t lpCols = w.GetNumLpCols();
        w.BuildNodeLp();
        ASSERT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveCompressions), 1u);
        EXPECT_EQ(w.GetNumLpCols(), lpCols - static_cast<int32_t>(fixed.size()));

        // The dropped columns sit outside the LP; the kept ones keep their
        // order and the maps stay inverse.
        int32_t previous = -1;
        for (int32_t q = 0; q < w.GetNumLpCols(); ++q) {
            const int32_t j = w.GetLpToColMap()[static_cast<size_t>(q)];
            EXPECT_GT(j, previous);
            previous = j;
            EXPECT_EQ(w.GetColToLpMap()[static_cast<size_t>(j)], q);
        }
        std::vector<double> shift(static_cast<size_t>(p.m), 0.0);
        double offset = w.GetObjOffset();
        for (const Fixing& f : fixed) {
            EXPECT_GE(w.GetColToLpMap()[static_cast<size_t>(f.column)], w.GetNumLpCols());
            offset += p.colCost[static_cast<size_t>(f.column)] * f.value;
            for (const WorkerProblem::Entry& e : p.entries)
                if (e.col == f.column) shift[static_cast<size_t>(e.row)] += e.a * f.value;
        }
        EXPECT_NEAR(w.GetLpObjOffset(), offset, 1e-9 * (1.0 + std::fabs(offset)));
        for (int32_t i = 0; i < p.m; ++i) {
            EXPECT_NEAR(w.GetLpRowFixedShift(i), shift[static_cast<size_t>(i)], 1e-9) << "row " << i;
            const uint8_t key = p.rowKey[static_cast<size_t>(i)];
            if (HasLowerBound(key)) {
                EXPECT_NEAR(w.GetLpRowBounds().GetLowerBounds()[i], p.rowLo[static_cast<size_t>(i)] - shift[i], 1e-9);
            }
            if (HasUpperBound(key)) {
                EXPECT_NEAR(w.GetLpRowBounds().GetUpperBounds()[i], p.rowUp[static_cast<size_t>(i)] - shift[i], 1e-9);
            }
        }

        // The compressed LP has the same optimum, and the node solution holds
        // the dropped columns at their values.
        ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        EXPECT_NEAR(r.objective, optimum, 1e-7 * (1.0 + std::fabs(optimum)));
        for (const Fixing& f : fixed)
            EXPECT_EQ(w.GetNodeSolution().GetXxConst()[f.column], f.value) << "column " << f.column;

        // A bound change on a kept column: the compressed LP and a fresh full
        // build solve to the same outcome. The column is moved off its value
        // (to its lower bound, or to its upper one when it sits at the lower).
        int32_t kept = -1;
        for (int32_t q = 0; q < w.GetNumLpCols() && kept < 0; ++q) {
            const int32_t j = w.GetLpToColMap()[static_cast<size_t>(q)];
            if (p.colUp[static_cast<size_t>(j)] > p.colLo[static_cast<size_t>(j)]) kept = j;
        }
        ASSERT_GE(kept, 0);
        const double x = w.GetNodeSolution().GetXxConst()[kept];
        const double lo = p.colLo[static_cast<size_t>(kept)], up = p.colUp[static_cast<size_t>(kept)];
        const double to = x > lo ? lo : up;
        w.SetLocalBound(w.GetNumRows() + kept, VnlBndFx, to, to, false, true, true, false, true);
        const int32_t compressed = w.SolveNodeLp(Hot(), r);
        const double compressedObjective = r.objective;
        w.RequestNodeLpBuild();
        w.BuildNodeLp();
        EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds), 1u);
        const int32_t full = w.SolveNodeLp(Hot(), r);
        EXPECT_EQ(compressed, full);
        if (full == TreeWorker::LpOptimal) {
            EXPECT_NEAR(compressedObjective, r.objective, 1e-7 * (1.0 + std::fabs(r.objective)));
            EXPECT_GT(std::fabs(compressedObjective - optimum), 1e-9) << "the change moved the optimum";
        }
    }
}

// Cut rows over dropped columns shift by the dropped columns' activity, as
// problem rows do: two problem rows entered again as cuts keep the optimum
// and shift exactly like the rows they copy.
TEST(TreeWorkerCompress, CutRowsShiftLikeTheRowsTheyCopy) {
    TreeWorkerWorld world(RandomProblem(5, 10, 120));
    const WorkerProblem& p = world.p;
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    const std::vector<int32_t> copied = {0, 1};
    std::vector<uint64_t> ids;
    for (const int32_t row : copied) {
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (const WorkerProblem::Entry& e : p.entries)
            if (e.row == row) {
                idx.push_back(e.col);
                val.push_back(e.a);
            }
        uint64_t id = 0;
        ASSERT_TRUE(w.AdmitCut(0, CutMethodMir, id, static_cast<int8_t>(p.rowKey[static_cast<size_t>(row)]),
                               p.rowLo[static_cast<size_t>(row)], p.rowUp[static_cast<size_t>(row)],
                               static_cast<int32_t>(idx.size()), idx.data(), val.data(), true));
        w.AddCutToLp(id, true);
        ids.push_back(id);
    }
    w.BuildNodeLp();
    ASSERT_EQ(w.GetNumLpCuts(), 2);
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    const std::vector<Fixing> fixed = FixNonbasic(w, 60);
    ASSERT_GE(static_cast<int32_t>(fixed.size()), 30);
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    const double optimum = r.objective;
    w.RecomputeActiveSets();
    w.SetCounter(39, 1000);
    w.SetCounter(72, 0);
    const uint64_t builds = w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds);
    w.BuildNodeLp();
    ASSERT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveCompressions), 1u);
    EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds), builds);
    ASSERT_EQ(w.GetNumLpCuts(), 2);
    // Each LP cut as the pool stores it (the pool may scale a cut): its
    // shift is its stored activity over the dropped columns, and it moves
    // by the same factor as the row it copies.
    std::vector<double> value(static_cast<size_t>(p.n), 0.0);
    std::vector<char> isFixed(static_cast<size_t>(p.n), 0);
    for (const Fixing& f : fixed) {
        value[static_cast<size_t>(f.column)] = f.value;
        isFixed[static_cast<size_t>(f.column)] = 1;
    }
    CutPool& pool = w.GetCutPool();
    for (int32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const uint64_t id = w.GetLpRowCuts()[static_cast<size_t>(c)];
        const int32_t position = pool.FindById(id);
        const int32_t row = id == ids[0] ? copied[0] : copied[1];
        ASSERT_GE(position, 0);
        uint8_t key = 0;
        double lower = 0.0, upper = 0.0;
        int32_t nnz = 0;
        std::vector<int32_t> idx(static_cast<size_t>(p.n));
        std::vector<double> val(static_cast<size_t>(p.n));
        pool.GetCut(position, key, lower, upper, nnz, idx.data(), val.data());
        double shift = 0.0;
        for (int32_t e = 0; e < nnz; ++e)
            if (isFixed[static_cast<size_t>(idx[e])]) shift += val[e] * value[static_cast<size_t>(idx[e])];
        const int32_t i = w.GetNumLpRows() + c;
        EXPECT_NEAR(w.GetLpRowFixedShift(i), shift, 1e-9);
        if (HasLowerBound(key)) {
            EXPECT_NEAR(w.GetLpRowBounds().GetLowerBounds()[i], lower - shift, 1e-9);
        }
        if (HasUpperBound(key)) {
            EXPECT_NEAR(w.GetLpRowBounds().GetUpperBounds()[i], upper - shift, 1e-9);
        }
        // The copied row's shift, scaled as the cut is.
        const double side = HasUpperBound(key) ? upper : lower;
        const double rowSide = HasUpperBound(p.rowKey[static_cast<size_t>(row)]) ? p.rowUp[static_cast<size_t>(row)]
                                                                                 : p.rowLo[static_cast<size_t>(row)];
        EXPECT_NEAR(shift, w.GetLpRowFixedShift(row) * side / rowSide, 1e-9);
    }
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    EXPECT_NEAR(r.objective, optimum, 1e-7 * (1.0 + std::fabs(optimum)));
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// Depth-first searches that compress their node LP again and again (the
// root's iterations keep the effort per node above 100 for a while) reach
// the optimum CBC finds in the same run, its cuts and heuristics off as the
// search here runs, and stay within their node limits.
TEST(TreeWorkerCompress, CompressingSearchesReachCbcsOptimum) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    struct Case {
        const char* model;
        int64_t nodeLimit;
    };
    for (const Case& c : {Case{"p0282", 2000}, Case{"p0201", 5000}}) {
        SCOPED_TRACE(c.model);
        const CbcRun cbc = RunCbcWith(tarvek::test::MiplibPath(c.model), "-cuts off -heuristics off");
        ASSERT_TRUE(cbc.optimal);
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(c.model);
        TreeWorkerWorld world(ProblemOf(*loaded.model));
        TreeWorker& w = world.AddWorker();
        HarnessOptions options;
        options.nodeLimit = c.nodeLimit;
        const HarnessResult r = RunDepthFirst(world, w, options);
        EXPECT_GT(w.GetActiveSetCounter(TreeWorker::ActiveCompressions), 0u);
        ASSERT_EQ(r.status, HarnessResult::Optimal) << r.nodes << " nodes";
        EXPECT_NEAR(r.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
    }
}

}  // namespace
}  // namespace mipsolver::test
