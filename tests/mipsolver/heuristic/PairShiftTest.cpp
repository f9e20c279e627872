// Pair-shift improvement: the cases that must answer false, a pair that
// lowers the objective, seeded random MIPs where every true answer is a
// cheaper point whose rows hold, and the worker's second offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "HeuristicWorld.h"
#include "heuristic/HeurTools.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// A solution of the world's problem at x, activities computed.
MipSolution SolutionAt(TreeWorkerWorld& world, const std::vector<double>& x) {
    MipSolution s(&world.env);
    s.AddRows(world.p.m);
    s.AddColumns(world.p.n);
    for (int32_t j = 0; j < world.p.n; ++j) s.GetXx()[j] = x[static_cast<size_t>(j)];
    for (int32_t i = 0; i < world.p.m; ++i) s.GetXs()[i] = 0.0;
    for (const WorkerProblem::Entry& e : world.p.entries) s.GetXs()[e.row] += e.a * x[static_cast<size_t>(e.col)];
    return s;
}

struct PairShiftRun {
    bool improved = false;
    std::vector<double> rows, cols;
};

PairShiftRun RunPairShift(TreeWorkerWorld& world, const std::vector<double>& x, int64_t workLimit = 1000000) {
    PairShiftRun r;
    r.rows.assign(static_cast<size_t>(world.p.m), 0.0);
    r.cols.assign(static_cast<size_t>(world.p.n), 0.0);
    const MipSolution s = SolutionAt(world, x);
    r.improved = PairShiftImprove(world.env, world.p.m, world.p.n, world.rows, world.cols, world.colMatrix, s,
                                  r.rows.data(), r.cols.data(), 1e-6, workLimit);
    return r;
}

// min -x1 + 0.5 x2 with x1 <= x2, binaries: from (0, 0) only the pair moves
// both up, for -0.5.
WorkerProblem PairProblem() {
    WorkerProblem p;
    const int32_t x1 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0);
    const int32_t x2 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0.5);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 0);
    p.Set(r, x1, 1);
    p.Set(r, x2, -1);
    return p;
}

TEST(PairShift, MovesAPairThatLowersTheObjective) {
    for (int32_t seed = 1; seed <= 5; ++seed) {
        TreeWorkerWorld world(PairProblem());
        world.env.GetRandom().SetSeed(static_cast<uint32_t>(seed));
        const PairShiftRun r = RunPairShift(world, {0, 0});
        ASSERT_TRUE(r.improved) << seed;
        EXPECT_EQ(r.cols, (std::vector<double>{1, 1}));
        EXPECT_EQ(r.rows, (std::vector<double>{0}));
    }
}

TEST(PairShift, AnswersFalseWhenNothingQualifies) {
    // Already at the optimum (1, 1): no pair lowers the objective.
    {
        TreeWorkerWorld world(PairProblem());
        EXPECT_FALSE(RunPairShift(world, {1, 1}).improved);
    }
    // A rounded point that breaks the row.
    {
        TreeWorkerWorld world(PairProblem());
        EXPECT_FALSE(RunPairShift(world, {0.8, 0.2}).improved);
    }
    // A work limit of 0 ends before the first candidate.
    {
        TreeWorkerWorld world(PairProblem());
        EXPECT_FALSE(RunPairShift(world, {0, 0}, 0).improved);
    }
    // No integer candidate.
    {
        WorkerProblem p;
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, -1.0);
        const int32_t r = p.AddRow(VnlBndUp, -1e30, 1);
        p.Set(r, y, 1);
        TreeWorkerWorld world(p);
        EXPECT_FALSE(RunPairShift(world, {0}).improved);
    }
    // One improving column alone is never moved: x1 up breaks the row and
    // x2 (its only partner) is fixed.
    {
        WorkerProblem p = PairProblem();
        p.colKey[1] = VnlBndFx;
        p.colLo[1] = p.colUp[1] = 0;
        TreeWorkerWorld world(p);
        EXPECT_FALSE(RunPairShift(world, {0, 0}).improved);
    }
}

TEST(PairShift, EveryTrueAnswerIsCheaperAndFeasibleOnRandomMips) {
    int32_t improved = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const WorkerProblem p = RandomProblem(seed, 5 + seed % 6, 8 + seed % 9);
        TreeWorkerWorld world(p);
        world.env.GetRandom().SetSeed(seed);
        // A feasible integer start: columns raised one at a time by a random
        // amount while the rows hold (0 meets every row).
        std::mt19937 rng(seed);
        std::vector<double> x(static_cast<size_t>(p.n), 0.0);
        for (int32_t pass = 0; pass < 3 * p.n; ++pass) {
            const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.n));
            if (!IsIntegerType(p.colType[j])) continue;
            std::vector<double> y = x;
            y[static_cast<size_t>(j)] = std::min(p.colUp[j], y[static_cast<size_t>(j)] + 1.0 + rng() % 2);
            if (CheckPoint(p, y).Feasible(1e-9, 1e-9)) x = y;
        }
        const PointCheck start = CheckPoint(p, x);
        ASSERT_TRUE(start.Feasible(1e-9, 1e-9));
        const PairShiftRun r = RunPairShift(world, x);
        if (!r.improved) continue;
        ++improved;
        const PointCheck after = CheckPoint(p, r.cols);
        EXPECT_TRUE(after.Feasible(1e-6, 1e-9)) << "seed " << seed << ": " << after.Describe();
        EXPECT_LT(after.objective, start.objective - 1e-9) << "seed " << seed;
        // The row values given back are the activities of the columns.
        const MipSolution s = SolutionAt(world, r.cols);
        for (int32_t i = 0; i < p.m; ++i) EXPECT_NEAR(r.rows[static_cast<size_t>(i)], s.GetXsConst()[i], 1e-9);
    }
    EXPECT_GT(improved, 5);
}

TEST(PairShift, WorkerOffersTheImprovedCopyWithItsOwnSource) {
    TreeWorkerWorld world(PairProblem());
    TreeWorker& w = world.AddWorker();
    w.InstallNode(world.tree->GetRoot(), true);
    w.BuildNodeLp();
    w.SetDbCounter(TreeWorker::DbIncumbent, 1e30);
    MipSolution s = SolutionAt(world, {0, 0});
    for (int32_t j = 0; j < 2; ++j) s.GetKx()[j] = VnlStaLo;
    s.GetKs()[0] = VnlStaUp;
    ASSERT_TRUE(w.AddSolution(s, 0, 0.0, false, false, true, true));
    MipSolutionPool& pool = w.GetIncumbentPool();
    ASSERT_EQ(pool.GetNumSolutions(), 2);
    EXPECT_DOUBLE_EQ(pool.GetObjective(0), -0.5);
    EXPECT_EQ(pool.GetWhere(0), 14);
    EXPECT_DOUBLE_EQ(pool.GetSolution(0)->GetXxConst()[0], 1.0);
}

}  // namespace
}  // namespace mipsolver::test
