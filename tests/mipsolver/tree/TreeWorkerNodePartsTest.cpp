// The pieces the node loop is made of, case by case: the cut level, the
// incumbent gate (threshold, recheck, rounding), the fractional candidates,
// the gap items of the information tables, the pseudocost walk weights,
// cover propagation, the bounds a node-LP solve collects, the skip rule of
// node propagation, the node-start checks and the branching entry.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "DepthFirstHarness.h"
#include "ExcCapture.h"
#include "LogCapture.h"

namespace mipsolver::test {
namespace {

void ReadyForNodes(TreeWorkerWorld& world, TreeWorker& w) {
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
}

// ---- Cut level ---------------------------------------------------------------------

TEST(NodeParts, CutLevelMapping) {
    struct Row {
        int32_t cuts, localCuts;
        bool atRoot;
        int32_t level;
    };
    const Row table[] = {
        {0, 10, true, 0},  {1, 10, true, 2},  {2, 10, true, 5},  {3, 10, true, 10}, {4, 10, true, 8},
        {5, 10, true, 0},  {-1, 10, true, 0}, {3, 0, true, 10},  {3, 0, false, 0},  {3, 1, false, 2},
        {3, 2, false, 5},  {3, 3, false, 6},  {3, 4, false, 0},  {4, 3, false, 6},  {1, 3, false, 2},
        {3, 5, false, 10}, {4, 10, false, 8}, {2, 7, false, 5},  {0, 3, false, 0},  {4, 4, false, 0},
    };
    for (const Row& r : table)
        EXPECT_EQ(TreeWorker::CutLevelOf(r.cuts, r.localCuts, r.atRoot), r.level)
            << "cuts " << r.cuts << ", local " << r.localCuts << (r.atRoot ? " at the root" : "");
}

// ---- Incumbent offers ------------------------------------------------------------------

// min x0 + x1 + x2 + x3 with x0 + x1 <= 8 and 5 x3 <= 20; x2 is in no row.
WorkerProblem OfferProblem() {
    WorkerProblem p;
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 8);
    p.Set(r, 0, 1);
    p.Set(r, 1, 1);
    const int32_t s = p.AddRow(VnlBndUp, -1e30, 20);
    p.Set(s, 3, 5);
    return p;
}

MipSolution PointOf(TreeWorker& w, std::vector<double> x) {
    MipSolution s(w.GetNodeSolution());
    double* xx = s.GetXx();
    double* xs = s.GetXs();
    for (int32_t j = 0; j < 4; ++j) xx[j] = x[static_cast<size_t>(j)];
    xs[0] = x[0] + x[1];
    xs[1] = 5 * x[3];
    return s;
}

TEST(NodeParts, OfferThresholdByPoolSize) {
    TreeWorkerWorld world(OfferProblem());
    TreeWorker& w = world.AddWorker();
    ReadyForNodes(world, w);
    w.SetDbCounter(TreeWorker::DbIncumbent, 100.0);
    MipSolutionPool& pool = w.GetIncumbentPool();
    struct Step {
        std::vector<double> x;
        double claimed;
        bool forced;
        bool kept;
    };
    // An empty pool compares with the incumbent statistic; 1 to 5 entries
    // with the worst; 6 or more with the fifth best. Equal is refused.
    const Step steps[] = {
        {{5, 3, 0, 0}, 100, false, false},  // equal to statistic 8
        {{5, 3, 0, 0}, 8, false, true},     // pool [8]
        {{5, 2, 0, 0}, 8, false, false},    // equal to the worst
        {{5, 2, 0, 0}, 7, false, true},     // [7 8]
        {{4, 4, 0, 0}, 50, true, true},     // forced: [7 8 8]
        {{1, 1, 0, 0}, 2, false, true},     // [2 7 8 8]
        {{2, 1, 0, 0}, 3, false, true},     // [2 3 7 8 8]
        {{3, 1, 0, 0}, 4, false, true},     // [2 3 4 7 8 8]: the fifth best is 8
        {{3, 3, 0, 0}, 8, false, false},    // not below the fifth best
        {{3, 3, 0, 0}, 7.5, false, true},   // [2 3 4 6 7 8 8]: the fifth best is 7
        {{3, 4, 0, 0}, 7, false, false},
    };
    int32_t k = 0;
    for (const Step& s : steps) {
        const int32_t before = pool.GetNumSolutions();
        const int64_t counter75 = w.GetCounter(75, false);
        // Without the improvement step, which would offer a second solution.
        const bool kept = w.AddSolution(PointOf(w, s.x), 0, s.claimed, s.forced, false, true, false);
        EXPECT_EQ(kept, s.kept) << "step " << k;
        EXPECT_EQ(pool.GetNumSolutions(), before + (kept ? 1 : 0)) << "step " << k;
        if (!kept && !s.forced) {
            EXPECT_EQ(w.GetCounter(75, false), counter75) << "step " << k;
        }
        if (kept) {
            EXPECT_EQ(w.GetCounter(75, false), pool.GetNumSolutions()) << "step " << k;
        }
        ++k;
    }
    EXPECT_DOUBLE_EQ(pool.GetObjective(0), 2.0);
    EXPECT_DOUBLE_EQ(w.GetDbCounter(TreeWorker::DbIncumbent), 2.0);
    EXPECT_EQ(w.GetCounter(74, false), 7);
    EXPECT_EQ(w.GetNodeSolutionPool().GetNumSolutions(), 7);
}

TEST(NodeParts, OfferRecheckAndRounding) {
    TreeWorkerWorld world(OfferProblem());
    TreeWorker& w = world.AddWorker();
    ReadyForNodes(world, w);
    MipSolutionPool& pool = w.GetIncumbentPool();
    // Fractional: refused when rechecked even if forced; taken without the
    // recheck (a stored solution offered again).
    EXPECT_FALSE(w.AddSolution(PointOf(w, {2.5, 1, 0, 0}), 0, 3.5, true, false, true, false));
    EXPECT_EQ(pool.GetNumSolutions(), 0);
    EXPECT_TRUE(w.AddSolution(PointOf(w, {2.5, 1, 1, 0}), 0, 4.5, true, false, false, false));
    EXPECT_EQ(pool.GetNumSolutions(), 1);
    // Out of its bounds by more than the tolerance, or with a row violated.
    EXPECT_FALSE(w.AddSolution(PointOf(w, {6, 0, 0, 0}), 0, 1, true, false, true, false));
    EXPECT_FALSE(w.AddSolution(PointOf(w, {5, 5, 0, 0}), 0, 1, true, false, true, false));
    // A row the node LP carries gets its activity from the columns, whatever
    // the offer says.
    pool.Clear();
    MipSolution wrong = PointOf(w, {1, 1, 1, 1});
    wrong.GetXs()[0] = 3.0;
    ASSERT_TRUE(w.AddSolution(wrong, 0, 1, true, false, true, false));
    EXPECT_EQ(pool.GetSolution(0)->GetXsConst()[0], 2.0);
    // Near-integral columns: x2 (in no row) is stored rounded, x3 (5 x3 in a
    // row) keeps 2.9999999 since rounding it moves the activity by 5e-7.
    pool.Clear();
    ASSERT_TRUE(w.AddSolution(PointOf(w, {0, 0, 2.9999999, 0}), 0, 0, true, false, true, false));
    EXPECT_EQ(pool.GetSolution(0)->GetXxConst()[2], 3.0);
    pool.Clear();
    ASSERT_TRUE(w.AddSolution(PointOf(w, {0, 0, 0, 2.9999999}), 0, 0, true, false, true, false));
    EXPECT_EQ(pool.GetSolution(0)->GetXxConst()[3], 2.9999999);
}

// ---- Fractional candidates -----------------------------------------------------------

TEST(NodeParts, FractionalCandidatesWidthsScoresAverages) {
    // Each integer column alone in its row, pushed by its cost to the row's
    // limit: 1.5 in [0, 5], 3.5 in [0, 1000], 4.5 with only a lower bound,
    // -2.3 in [-5, 5], 3.0000005 and 3.000002 in [0, 5]; and a continuous
    // column at 1.5.
    WorkerProblem p;
    struct Col {
        uint8_t type, key;
        double lo, up, cost, a, rhs;
        bool lowerRow;
    };
    const Col cols[] = {
        {VnlVarTypeInt, VnlBndRa, 0, 5, -1, 2, 3, false},
        {VnlVarTypeInt, VnlBndRa, 0, 1000, -1, 2, 7, false},
        {VnlVarTypeInt, VnlBndLo, 0, 0, -1, 2, 9, false},
        {VnlVarTypeInt, VnlBndRa, -5, 5, 1, 10, -23, true},
        {VnlVarTypeInt, VnlBndRa, 0, 5, -1, 2000000, 6000001, false},
        {VnlVarTypeInt, VnlBndRa, 0, 5, -1, 1000000, 3000002, false},
        {VnlVarTypeCont, VnlBndRa, 0, 5, -1, 2, 3, false},
    };
    for (const Col& c : cols) {
        const int32_t j = p.AddCol(c.type, c.key, c.lo, c.up, c.cost);
        const int32_t r = c.lowerRow ? p.AddRow(VnlBndLo, c.rhs, 1e30) : p.AddRow(VnlBndUp, -1e30, c.rhs);
        p.Set(r, j, c.a);
    }
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    const int32_t m = w.GetNumRows();
    ASSERT_NEAR(w.GetNodeSolution().GetXxConst()[3], -2.3, 1e-12);
    double total = -1;
    w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                         w.GetFracScores(), total, true);
    const auto& vars = w.GetFracVars();
    struct Expect {
        double part, width, distance;
    };
    const std::map<int32_t, Expect> expected = {
        {m + 0, {0.5, 5, 0.5}}, {m + 1, {0.5, 100, 0.5}}, {m + 2, {0.5, 500, 0.5}},
        {m + 3, {0.3, 10, 0.3}}, {m + 5, {2e-6, 5, 2e-6}},
    };
    ASSERT_EQ(vars.size(), expected.size());
    ASSERT_EQ(w.GetFracWidths().size(), vars.size() + 1);
    ASSERT_EQ(w.GetFracScores().size(), vars.size() + 1);
    const double* weights = w.GetLu().GetEdgeWeights();
    const int32_t* head = w.GetLpSolution().GetBasisHeadConst();
    double widthSum = 0, scoreSum = 0, distanceSum = 0;
    for (size_t k = 0; k < vars.size(); ++k) {
        const auto it = expected.find(vars[k]);
        ASSERT_NE(it, expected.end()) << vars[k];
        EXPECT_NEAR(w.GetFracParts()[k], it->second.part, 1e-9) << vars[k];
        EXPECT_EQ(w.GetFracWidths()[k], it->second.width) << vars[k];
        // The basis position names the candidate's LP column.
        const int32_t pos = w.GetFracLpPositions()[k];
        const int32_t lpCol = head[pos] - w.GetNumLpRowsWithCuts();
        EXPECT_EQ(w.GetLpToColMap()[static_cast<size_t>(lpCol)] + m, vars[k]);
        const double d = it->second.distance;
        const double e = weights ? weights[pos] : 1.0;
        EXPECT_NEAR(w.GetFracScores()[k], (1 - d) * (1 - d) / std::sqrt(std::max(e, 1e-6)), 1e-9);
        widthSum += it->second.width;
        scoreSum += w.GetFracScores()[k];
        distanceSum += d;
    }
    EXPECT_DOUBLE_EQ(w.GetFracWidths().back(), widthSum / 5);
    EXPECT_NEAR(w.GetFracScores().back(), scoreSum / 5, 1e-12);
    EXPECT_NEAR(total, distanceSum, 1e-9);
    // Again: the same candidates (the order may differ).
    const std::set<int32_t> first(vars.begin(), vars.end());
    w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                         w.GetFracScores(), total, true);
    EXPECT_EQ(std::set<int32_t>(vars.begin(), vars.end()), first);
}

TEST(NodeParts, NoFractionalCandidate) {
    WorkerProblem p;
    const int32_t j = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, -1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 4);
    p.Set(r, j, 1);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    double total = -1;
    w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                         w.GetFracScores(), total, true);
    EXPECT_TRUE(w.GetFracVars().empty());
    EXPECT_TRUE(w.GetFracParts().empty());
    EXPECT_EQ(w.GetFracWidths().size(), 1u);
    EXPECT_EQ(w.GetFracWidths()[0], 0.0);
    EXPECT_EQ(w.GetFracScores().size(), 1u);
    EXPECT_EQ(w.GetFracScores()[0], 0.0);
    EXPECT_EQ(total, 0.0);
}

// ---- Gap items -----------------------------------------------------------------------

TEST(NodeParts, GapItemsOfTheInfoTables) {
    struct Row {
        bool maximise;
        int64_t incumbents;
        double incumbent, bound;  // internal (minimisation) values
        double gap, boundInt;
    };
    const Row table[] = {
        {false, 1, 110, 100, 100.0 * 10 / 110, 110},
        {true, 1, -90, -100, 10, 90},
        {false, 1, 0, 0, 0, 0},
        {false, 1, 100, 110, 0, 100},  // a bound above the incumbent is no gap
        {false, 0, 0, 100, DBL_MAX, DBL_MAX},
        {true, 0, 0, 100, DBL_MAX, -DBL_MAX},
    };
    for (const Row& r : table) {
        TreeWorkerWorld world(OfferProblem());
        world.intPrm.Entry(VnlPrmIntObjSense).value = r.maximise ? VnlObjSenseMax : VnlObjSenseMin;
        TreeWorker& w = world.AddWorker();
        w.SetCounter(74, r.incumbents);
        w.SetDbCounter(TreeWorker::DbIncumbent, r.incumbent);
        w.SetDbCounter(7, r.bound);
        w.UpdateInfoTables();
        const InfoDbTable& db = w.GetDbInfoTable();
        const InfoIntTable& in = w.GetIntInfoTable();
        SCOPED_TRACE(::testing::Message() << (r.maximise ? "max" : "min") << " incumbent " << r.incumbent
                                          << " bound " << r.bound);
        EXPECT_NEAR(db.entries[VnlInfoDbMipGapRel].value, r.gap, 1e-9 * std::max(1.0, std::fabs(r.gap)));
        EXPECT_EQ(db.entries[VnlInfoDbMipBoundInt].value, r.boundInt);
        EXPECT_EQ(in.entries[VnlInfoIntMipSolSta].value, r.incumbents > 0 ? VnlSolStatIntFeas : 0);
        EXPECT_EQ(in.entries[VnlInfoIntMipIntFeas].value, r.incumbents > 0 ? 1 : 0);
        if (r.incumbents == 0) {
            EXPECT_EQ(db.entries[VnlInfoDbMipGapAbs].value, DBL_MAX);
        }
        EXPECT_TRUE(db.IsSet(VnlInfoDbMipBoundLP));
        EXPECT_EQ(in.entries[VnlInfoIntMipCurrentNode].value, world.tree->GetRoot()->GetNumber());
    }
}

// ---- Pseudocost walk -----------------------------------------------------------------

// A path of 50 down branchings at 0.5 below the root, a prior observation
// of gain 0 for each; an observation at the deepest node passes up with
// weights 0.2, 0.1, 0.05, ... (0.02 first when flagged, starting at the
// node itself), to the 39 nearest branchings only.
TEST(NodeParts, PseudocostWalkWeights) {
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flagged" : "plain");
        WorkerProblem p;
        for (int32_t j = 0; j < 52; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
        const int32_t r = p.AddRow(VnlBndUp, -1e30, 60);
        for (int32_t j = 0; j < 52; ++j) p.Set(r, j, 1);
        TreeWorkerWorld world(p);
        TreeWorker& w = world.AddWorker();
        const int32_t m = w.GetNumRows();
        std::vector<Node*> path{world.tree->GetRoot()};
        for (int32_t d = 1; d <= 50; ++d) {
            BranchVar v = Branching(m + d, {VnlBndRa, 0, 1}, 0, 0, true);
            v.value = 0.5;
            path.push_back(world.tree->CreateChild(path.back(), v));
        }
        for (int32_t d = 1; d <= 50; ++d) w.RecordPseudoCostDown(m + d, 0.0, 0.0, 0.5, false, false);
        w.SetCurrentNode(path.back());
        // The direct observation goes to a column off the path.
        w.RecordPseudoCostDown(m + 51, 1.0, 0.0, 0.5, flagged, true);
        // The weight an ancestor's observation of gain 2 got next to its
        // prior one of gain 0 and weight 1.
        const auto weightAt = [&](int32_t d) {
            int64_t count, strong, stamp;
            double gain, second;
            w.GetOwnPseudoCosts().GetDown(m + d, count, strong, gain, second, stamp, 0);
            return gain / (2.0 - gain);
        };
        const double base = flagged ? 0.04 : 0.4;
        const int32_t first = flagged ? 50 : 49;
        for (int32_t k = 0; k < 39; ++k)
            EXPECT_NEAR(weightAt(first - k), base / std::pow(2.0, k + 1), 1e-12) << "depth " << first - k;
        EXPECT_EQ(weightAt(first - 39), 0.0);
    }
}

// ---- Cover propagation -----------------------------------------------------------------

TEST(NodeParts, CoverPropagation) {
    // A clique of three binaries (x0 + x1 + x2 <= 1).
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 1);
    for (int32_t j = 0; j < 3; ++j) p.Set(r, j, 1);
    struct Case {
        std::vector<int32_t> atOne;
        int32_t result, count;
    };
    const Case cases[] = {{{0}, 5, 2}, {{0, 1}, 2, 0}, {{}, 0, 0}};
    for (const Case& c : cases) {
        TreeWorkerWorld world(p);
        TreeWorker& w = world.AddWorker();
        const int32_t m = w.GetNumRows();
        w.GetGlobalLogics().FindCliques(w.GetEnv(), m, w.GetNumCols(), w.GetLocalRowBounds(), w.GetLocalColBounds(),
                                        w.GetColMatrix(), w.GetRowMatrix(), 1e-10);
        ASSERT_GT(w.GetGlobalLogics().GetCliqueGraph().GetNumCovers(), 0);
        for (int32_t j : c.atOne) w.SetLocalBound(m + j, VnlBndFx, 1, 1, false, true, true, true, true);
        int32_t count = 0;
        EXPECT_EQ(w.PropagateCovers(count, INT64_MAX), c.result) << c.atOne.size() << " at one";
        EXPECT_EQ(count, c.count);
        if (c.result == 5) {
            for (int32_t j : {1, 2}) {
                Bound b;
                w.GetLocalBound(m + j, b.key, b.lower, b.upper);
                EXPECT_TRUE(b.key == VnlBndFx && b.upper == 0.0) << j;
            }
        }
    }
}

// ---- Bounds collected during a solve --------------------------------------------------------

TEST(NodeParts, LpBoundSets) {
    WorkerProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 8);
    p.Set(r, 0, 1);
    p.Set(r, 1, 1);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    const int32_t m = w.GetNumRows();
    Env& env = *w.GetEnv();
    const int32_t lp0 = w.GetColToLpMap()[0], lp1 = w.GetColToLpMap()[1];
    ASSERT_GE(lp0, 0);
    ASSERT_GE(lp1, 0);
    SparseVector<char> keys(env, w.GetNumLpCols(), PoolColumns, true);
    SparseVector<double> lowers(env, w.GetNumLpCols(), PoolColumns, true);
    SparseVector<double> uppers(env, w.GetNumLpCols(), PoolColumns, true);
    // An integer lower bound just above 2 is 2; a continuous upper bound is
    // taken as it is.
    keys.Set(lp0, static_cast<char>(VnlBndLo));
    lowers.Set(lp0, 2.0000004);
    keys.Set(lp1, static_cast<char>(VnlBndUp));
    uppers.Set(lp1, 3.25);
    w.ApplyLpBoundSets(keys, lowers, uppers, false);
    Bound b0, b1;
    w.GetLocalBound(m, b0.key, b0.lower, b0.upper);
    w.GetLocalBound(m + 1, b1.key, b1.lower, b1.upper);
    EXPECT_EQ(b0.lower, 2.0);
    EXPECT_EQ(b1.upper, 3.25);
    // A key with an upper side and no upper value.
    keys.Clear();
    lowers.Clear();
    uppers.Clear();
    keys.Set(lp0, static_cast<char>(VnlBndRa));
    lowers.Set(lp0, 3.0);
    EXPECT_EQ(CodeOf([&] { w.ApplyLpBoundSets(keys, lowers, uppers, false); }), 33);
    w.GetLocalBound(m, b0.key, b0.lower, b0.upper);
    EXPECT_EQ(b0.lower, 3.0);  // the lower side came first
}

// ---- Node propagation ----------------------------------------------------------------

// x0 + x1 <= 1 with x0 fixed at 1 at the node: propagation fixes x1 at 0.
struct PropagationWorld {
    PropagationWorld() : world(problem()), w(world.AddWorker()), m(w.GetNumRows()) {
        std::vector<Node*> path{world.tree->GetRoot()};
        for (int32_t d = 1; d <= 11; ++d)
            path.push_back(world.tree->CreateChild(path.back(), Branching(m + 2 + d, {VnlBndRa, 0, 1}, 0, 1, true)));
        nodes = path;
        w.SetLocalBound(m, VnlBndFx, 1, 1, false, true, true, true, true);
    }
    static WorkerProblem problem() {
        WorkerProblem p;
        for (int32_t j = 0; j < 14; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
        const int32_t r = p.AddRow(VnlBndUp, -1e30, 1);
        p.Set(r, 0, 1);
        p.Set(r, 1, 1);
        return p;
    }
    int32_t propagate() {
        int32_t a = 0, b = 0, c = 0, d = 0;
        return w.PropagateNode(a, b, c, d, 0, false);
    }
    bool x1Fixed() {
        Bound b;
        w.GetLocalBound(m + 1, b.key, b.lower, b.upper);
        return b.key == VnlBndFx;
    }
    void freeX1() { w.SetLocalBound(m + 1, VnlBndRa, 0, 1, false, true, true, true, true); }
    TreeWorkerWorld world;
    TreeWorker& w;
    int32_t m;
    std::vector<Node*> nodes;
};

TEST(NodeParts, NodePropagationLevels) {
    for (int32_t level = 0; level <= 10; ++level) {
        PropagationWorld pw;
        pw.w.GetIntParams().Entry(VnlPrmIntMipLocalNodePresolve).value = level;
        const int32_t code = pw.propagate();
        EXPECT_EQ(code, level >= 5 ? 5 : 0) << "level " << level;
        EXPECT_EQ(pw.x1Fixed(), level >= 5) << "level " << level;
    }
}

TEST(NodeParts, NodePropagationSkipRuleWhileDiving) {
    struct Case {
        bool diving;
        int32_t depth;
        int64_t iterationsPerNode;
        int32_t minRuns, maxRuns;  // of 200
    };
    const Case cases[] = {
        {false, 11, 20, 200, 200}, {true, 10, 20, 200, 200}, {true, 11, 20, 0, 0},
        {true, 11, 29, 0, 0},      {true, 11, 60, 60, 140},  {true, 0, 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.diving ? "diving" : "not diving") << " at depth " << c.depth
                                          << ", " << c.iterationsPerNode << " iterations per node");
        PropagationWorld pw;
        pw.w.SetDiving(c.diving);
        pw.w.SetCurrentNode(pw.nodes[static_cast<size_t>(c.depth)]);
        pw.w.SetCounter(72, 99);
        pw.w.SetCounter(39, c.iterationsPerNode * 100);
        int32_t runs = 0;
        // At the root the fixing is global too, so it stays: one call.
        for (int32_t k = 0; k < (c.depth == 0 ? 1 : 200); ++k) {
            const int32_t code = pw.propagate();
            if (code == 5) {
                ++runs;
                ASSERT_TRUE(pw.x1Fixed());
                pw.freeX1();
            } else {
                ASSERT_EQ(code, 0);
                ASSERT_FALSE(pw.x1Fixed());
            }
        }
        EXPECT_GE(runs, c.minRuns);
        EXPECT_LE(runs, c.maxRuns);
    }
}

// ---- Node-start checks -----------------------------------------------------------------

TEST(NodeParts, BranchingConflictsAndPendingChanges) {
    TreeWorkerWorld world(OfferProblem());
    TreeWorker& w = world.AddWorker();
    const int32_t m = w.GetNumRows();
    const double tol = 1e-6;
    // Global bounds [0, 5].
    EXPECT_FALSE(w.BranchBoundConflicts(m, VnlBndLo, 5 + tol, 0, tol));
    EXPECT_TRUE(w.BranchBoundConflicts(m, VnlBndLo, 5 + 3 * tol, 0, tol));
    EXPECT_FALSE(w.BranchBoundConflicts(m, VnlBndUp, 0, -tol, tol));
    EXPECT_TRUE(w.BranchBoundConflicts(m, VnlBndUp, 0, -3 * tol, tol));
    EXPECT_FALSE(w.BranchBoundConflicts(m, VnlBndFr, 100, -100, tol));
    EXPECT_EQ(w.CheckLocalBoundOrder(), 0);
    // A crossing pending change: reported for a ranged key, every record
    // applied and the list emptied.
    auto& pending = w.GetPendingRecords();
    pending.push_back({m + 0, VnlVarTypeInt, VnlBndRa, 4, 2});
    pending.push_back({m + 1, VnlVarTypeInt, VnlBndRa, 1, 3});
    EXPECT_EQ(w.ApplyPendingGlobalChanges(), 5);
    EXPECT_TRUE(pending.empty());
    Bound b;
    w.GetGlobalBound(m + 1, b.key, b.lower, b.upper);
    EXPECT_EQ(b.lower, 1.0);
    EXPECT_EQ(b.upper, 3.0);
    // A pending change of the type alone goes through the global type.
    pending.push_back({m + 2, VnlVarTypeBin, VnlBndRa, 0, 1});
    EXPECT_EQ(w.ApplyPendingGlobalChanges(), 0);
    EXPECT_EQ(w.GetGlobalColBounds().GetTypes()[2], VnlVarTypeBin);
    EXPECT_EQ(w.GetLocalColBounds().GetTypes()[2], VnlVarTypeBin);
    // Tentative mode leaves the list.
    pending.push_back({m + 3, VnlVarTypeInt, VnlBndRa, 1, 2});
    w.SetTentative(true);
    EXPECT_EQ(w.ApplyPendingGlobalChanges(), 0);
    EXPECT_EQ(pending.size(), 1u);
    w.SetTentative(false);
}

// ---- Branching entry -----------------------------------------------------------------

TEST(NodeParts, BranchRuleAndRootLog) {
    for (int32_t rule : {-1, 6}) {
        TreeWorkerWorld world(OfferProblem());
        TreeWorker& w = world.AddWorker();
        w.GetIntParams().Entry(VnlPrmIntMipBranchSelect).value = rule;
        int64_t it = -1;
        EXPECT_EQ(CodeOf([&] {
                      w.Branch(w.GetFracVars(), w.GetFracParts(), w.GetFracWidths(), w.GetFracScores(), 0, it, 0,
                               0, 0, 0, true, false, 0, 6);
                  }),
                  33)
            << rule;
    }
    for (int32_t level : {8, 9}) {
        TreeWorkerWorld world(OfferProblem());
        TreeWorker& w = world.AddWorker();
        w.GetIntParams().Entry(VnlPrmIntMipLogLevel).value = level;
        LogCapture log(*w.GetEnv());
        int64_t it = -1;
        double total = 0;
        w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                             w.GetFracScores(), total, true);
        const int32_t code = w.Branch(w.GetFracVars(), w.GetFracParts(), w.GetFracWidths(), w.GetFracScores(), 0,
                                      it, 0, 0, 0, 0, true, false, 0, 6);
        EXPECT_EQ(it, 0);
        EXPECT_EQ(code, 0);
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Starting time consuming branching at root") != std::string::npos, level > 8);
        EXPECT_EQ(text.find("Completed branching at root.") != std::string::npos, level > 8);
    }
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// ---- Debug-solution tracing -----------------------------------------------------------

// max 3a + 3b + 6.9c + 6.9d with a + b + 3.5c + 3.5d <= 7 (as a
// minimisation): the optimum c = d = 1, objective -13.8. The heuristics at
// the root (a = b = c = 1, d = 3/7) find only a = b = c = 1 (-12.9), which no
// pair of unit moves improves, so the search goes on with the optimum still
// ahead of the incumbent.
WorkerProblem SmallKnapsack() {
    WorkerProblem p;
    const double cost[] = {-3, -3, -6.9, -6.9};
    const double weight[] = {1, 1, 3.5, 3.5};
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, cost[j]);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 7);
    for (int32_t j = 0; j < 4; ++j) p.Set(r, j, weight[j]);
    return p;
}

MipSolution KnapsackOptimum(TreeWorker& w) {
    MipSolution s(w.GetNodeSolution());
    const double x[] = {0, 0, 1, 1};
    for (int32_t j = 0; j < 4; ++j) s.GetXx()[j] = x[j];
    s.GetXs()[0] = 7;
    return s;
}

// With the optimum attached as the debug solution, the whole search runs
// without a violation, traces every node, and counts the solution inside
// the nodes on its path.
TEST(NodeTrace, SearchNeverCutsTheOptimumOff) {
    TreeWorkerWorld world(SmallKnapsack());
    TreeWorker& w = world.AddWorker();
    const MipSolution debug = KnapsackOptimum(w);
    w.SetDebugSolution(&debug, -13.8);
    ::testing::internal::CaptureStdout();
    const HarnessResult r = RunDepthFirst(world, w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.status, HarnessResult::Optimal);
    EXPECT_NEAR(r.objective, -13.8, 1e-9);
    if (r.nodes > 1) {
        EXPECT_NE(out.find("Node : "), std::string::npos);
        EXPECT_NE(out.find("valid : 1"), std::string::npos);
    }
}

// A node whose branching bound excludes the debug solution by 1e-6 or less
// still holds it; by more it does not.
TEST(NodeTrace, PathTestTolerance) {
    TreeWorkerWorld world(SmallKnapsack());
    TreeWorker& w = world.AddWorker();
    const MipSolution debug = KnapsackOptimum(w);
    w.SetDebugSolution(&debug, -13.8);
    const int32_t m = w.GetNumRows();
    for (double gap : {0.0, 1e-6 * 0.999, 2e-6}) {
        // Column c (at 1 in the debug solution) held at most 1 - gap.
        BranchVar v = Branching(m + 2, {VnlBndRa, 0, 1}, 0, 1 - gap, true);
        Node* child = world.tree->CreateChild(world.tree->GetRoot(), v);
        w.SetCurrentNode(child);
        w.UpdateDebugSolutionInNode();
        EXPECT_EQ(w.IsDebugSolutionActive(), gap <= 1e-6) << gap;
    }
}

// A node abandoned (pruned meanwhile by another worker) while it holds the
// debug solution is reported as a violation.
TEST(NodeTrace, AbandonedNodeHoldingTheDebugSolutionIsAViolation) {
    TreeWorkerWorld world(SmallKnapsack());
    world.intPrm.Entry(VnlPrmIntMipDeterministic).value = 0;
    TreeWorker& w = world.AddWorker();
    ReadyForNodes(world, w);
    const MipSolution debug = KnapsackOptimum(w);
    w.SetDebugSolution(&debug, -13.8);
    world.tree->GetRoot()->SetStatus(TreeWorker::NodeTypePruneInf);
    EXPECT_EQ(CodeOf([&] { w.ProcessNodes(); }), 33);
    EXPECT_FALSE(w.IsRunning());
    // Without the debug solution the same node simply ends abandoned.
    w.SetDebugSolution(nullptr, 0.0);
    EXPECT_EQ(w.ProcessNodes(), TreeWorker::NodeAbandoned);
}

}  // namespace
}  // namespace mipsolver::test
