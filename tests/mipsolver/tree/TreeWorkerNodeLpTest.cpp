// The node LP of the tree worker: root LPs and hot-started re-solves after
// bound changes against cold solves and CLP, the outcome table, the
// temporary parameters, the build's shifts and the LP state a node leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "ExcCapture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "TreeWorkerWorld.h"
#include "model/ReturnCode.h"
#include "numeric/LcgRandom.h"

namespace mipsolver::test {
namespace {

std::string TempPath(const std::string& tag) {
    return ::testing::TempDir() + "/treeworker_" + tag + "_" + std::to_string(getpid()) + ".lp";
}

TreeWorker::NodeLpRequest Hot() { return TreeWorker::NodeLpRequest(); }

TreeWorker::NodeLpRequest Cold() {
    TreeWorker::NodeLpRequest r;
    r.usePrimalStart = r.useDualStart = r.useLuStart = false;
    return r;
}

class TreeWorkerMiplibLp : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

// The root LP reaches CLP's optimum of the file; then 200 seeded branching
// changes, each solved hot and undone, agree with a cold solve of the same LP
// in a second worker (status, objective) and, every 25th, with CLP on the LP
// written out; the hot solves take fewer iterations; parameter copies and
// branch weights are as before every call.
TEST_P(TreeWorkerMiplibLp, RootAndBranchedLpsAgreeWithColdSolvesAndClp) {
    const std::string model = GetParam();
    const PeerResult clp = RunClp(tarvek::test::MiplibPath(model));
    ASSERT_TRUE(clp.optimal) << clp.output;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = world.AddWorker();
    TreeWorker& cold = world.AddWorker();
    TreeWorker::NodeLpResult hot, reference;
    ASSERT_EQ(w.SolveNodeLp(Hot(), hot), TreeWorker::LpOptimal) << model;
    EXPECT_TRUE(CloseRelative(hot.objective, clp.objective, 1e-6))
        << model << ": " << hot.objective << " against CLP's " << clp.objective;
    EXPECT_TRUE(hot.primalFeasible && hot.dualFeasible);
    EXPECT_TRUE(w.IsPrimalStartValid() && w.IsDualStartValid() && w.IsLuStartValid());
    const double root = hot.objective;

    const PrmIntTable intsBefore = w.GetIntParams();
    const PrmDbTable dbsBefore = w.GetDbParams();
    std::vector<double> weightsBefore(w.GetLpColBounds().GetBranchWeights(),
                                      w.GetLpColBounds().GetBranchWeights() + w.GetNumLpCols());
    std::mt19937 rng(5);
    int64_t hotIterations = 0, coldIterations = 0;
    int32_t compared = 0;
    for (int32_t change = 0; change < 200; ++change) {
        // A fractional integer column of the root solution, or any column.
        const int32_t m = w.GetNumRows();
        std::vector<int32_t> fractional;
        for (int32_t j = 0; j < w.GetNumCols(); ++j) {
            const double x = w.GetNodeSolution().GetXxConst()[j];
            if (world.p.colType[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6) fractional.push_back(j);
        }
        const int32_t j = fractional.empty() ? static_cast<int32_t>(rng() % static_cast<uint32_t>(w.GetNumCols()))
                                             : fractional[rng() % fractional.size()];
        Bound b;
        w.GetLocalBound(m + j, b.key, b.lower, b.upper);
        const double x = w.GetNodeSolution().GetXxConst()[j];
        const bool down = rng() % 2 == 0;
        const double lo = down ? b.lower : std::min(b.upper, std::ceil(x + 1e-9));
        const double up = down ? std::max(b.lower, std::floor(x - 1e-9)) : b.upper;
        const uint8_t key = lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa};
        for (TreeWorker* v : {&w, &cold}) v->SetLocalBound(m + j, key, lo, up, false, true, true, true, true);
        const int32_t hotCode = w.SolveNodeLp(Hot(), hot);
        cold.GetLpSolution().Reset();
        const int32_t coldCode = cold.SolveNodeLp(Cold(), reference);
        ASSERT_EQ(hotCode, coldCode) << model << " change " << change;
        hotIterations += hot.iterations;
        coldIterations += reference.iterations;
        if (hotCode == TreeWorker::LpOptimal) {
            EXPECT_TRUE(CloseRelative(hot.objective, reference.objective, 1e-6))
                << model << " change " << change << ": " << hot.objective << " hot, " << reference.objective << " cold";
            EXPECT_GE(hot.objective, root - 1e-6 * std::max(1.0, std::fabs(root)));
            if (change % 25 == 0) {
                const std::string path = TempPath(model);
                WriteNodeLp(w, path);
                const PeerResult peer = RunClp(path);
                std::remove(path.c_str());
                ASSERT_TRUE(peer.optimal) << peer.output;
                EXPECT_TRUE(CloseRelative(hot.objective - w.GetLpObjOffset(), peer.objective, 1e-6))
                    << model << " change " << change << ": " << hot.objective << " against CLP's " << peer.objective;
                ++compared;
            }
        }
        for (TreeWorker* v : {&w, &cold}) v->SetLocalBound(m + j, b.key, b.lower, b.upper, false, true, true, true, true);
        ASSERT_EQ(w.SolveNodeLp(Hot(), hot), TreeWorker::LpOptimal);
        hotIterations += hot.iterations;
    }
    EXPECT_GT(compared, 0) << model;
    // Hot re-solves (the change and its undo) against cold solves of the change.
    EXPECT_LT(static_cast<double>(hotIterations) / 400.0, static_cast<double>(coldIterations) / 200.0) << model;
    for (size_t k = 0; k < intsBefore.entries.size(); ++k)
        ASSERT_EQ(w.GetIntParams().Value(static_cast<int32_t>(k)), intsBefore.Value(static_cast<int32_t>(k))) << k;
    for (size_t k = 0; k < dbsBefore.entries.size(); ++k)
        ASSERT_EQ(w.GetDbParams().Value(static_cast<int32_t>(k)), dbsBefore.Value(static_cast<int32_t>(k))) << k;
    for (int32_t q = 0; q < w.GetNumLpCols(); ++q)
        ASSERT_EQ(w.GetLpColBounds().GetBranchWeights()[q], weightsBefore[static_cast<size_t>(q)]);
}

INSTANTIATE_TEST_SUITE_P(Models, TreeWorkerMiplibLp, ::testing::Values("p0033", "p0201", "lseu", "mod008"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- Outcomes and temporary parameters on p0201 ------------------------------

struct Seen {
    int32_t maxIter = -1;
    double marko = -1;
    int32_t calls = 0;
    bool throwing = false;
    // The node LP's column branch weights at the first call.
    std::vector<double> lpWeights;
};
Seen gSeen;
TreeWorker* gWorker = nullptr;

int32_t Watch(int32_t, void*, void*) {
    if (gWorker) {
        gSeen.maxIter = gWorker->GetIntParams().Value(VnlPrmIntSimMaxIter);
        gSeen.marko = gWorker->GetDbParams().Value(VnlPrmDbSimTolMarko);
        if (gSeen.calls == 0) {
            const double* weights = gWorker->GetLpColBounds().GetBranchWeights();
            gSeen.lpWeights.assign(weights, weights + gWorker->GetNumLpCols());
        }
    }
    ++gSeen.calls;
    if (gSeen.throwing) throw std::runtime_error("from the callback");
    return 0;
}

class TreeWorkerP0201Lp : public ::testing::Test {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        loaded = tarvek::test::LoadMiplib("p0201");
        world = std::make_unique<TreeWorkerWorld>(ProblemOf(*loaded.model));
        TreeWorkerSetup setup = world->Setup();
        setup.callback = &Watch;
        w = world->tree->AddWorker(setup);
        gWorker = w;
        gSeen = Seen();
    }
    void TearDown() override { gWorker = nullptr; }
    tarvek::test::NetlibModel loaded;
    std::unique_ptr<TreeWorkerWorld> world;
    TreeWorker* w = nullptr;
};

// During every solve each LP column's branch weight is (down history score +
// its weight + up history score) / 3, replayed here from the generator's
// state before the solve (down, then up, column by column); after it, the
// node LP and the local bounds hold their weights as before, also when the
// solve leaves by an exception. A column with large recorded gains ends
// below one with small gains. The solves run with the history unchanged
// since the one before, after a new observation, and after a column turned
// from binary to integer, so that scores kept from an earlier solve are
// checked against fresh ones.
TEST_F(TreeWorkerP0201Lp, DuringEverySolveTheLpBranchWeightsBlendTheHistoryScores) {
    const int32_t m = w->GetNumRows(), n = w->GetNumCols();
    const std::vector<int32_t> lpToCol(w->GetLpToColMap().begin(), w->GetLpToColMap().end());
    ASSERT_EQ(static_cast<int32_t>(lpToCol.size()), w->GetNumLpCols());
    ASSERT_GE(lpToCol.size(), 2u);
    const int32_t a = lpToCol[0], b = lpToCol[1];
    for (int32_t k = 0; k < 3; ++k) {
        w->RecordPseudoCostDown(m + a, 100.0, 0.0, 1.0, false, false);
        w->RecordPseudoCostUp(m + a, 100.0, 0.0, 1.0, false, false);
        w->RecordPseudoCostDown(m + b, 0.01, 0.0, 1.0, false, false);
        w->RecordPseudoCostUp(m + b, 0.01, 0.0, 1.0, false, false);
    }
    // Weights other than the default show that the blend starts from them.
    for (size_t i = 0; i < lpToCol.size(); ++i)
        w->GetLpColBounds().SetBranchWeight(static_cast<int32_t>(i), 0.5 + 0.25 * static_cast<double>(i % 5));
    LcgRandom& random = w->GetEnv()->GetRandom();
    const auto weightsOf = [](const RowColData& d, int32_t count) {
        return std::vector<double>(d.GetBranchWeights(), d.GetBranchWeights() + count);
    };
    const auto binary = std::find_if(lpToCol.begin(), lpToCol.end(), [&](int32_t j) {
        return w->GetLocalColBounds().GetTypes()[j] == VnlVarTypeBin;
    });
    ASSERT_NE(binary, lpToCol.end());
    for (int32_t solve = 0; solve < 6; ++solve) {
        SCOPED_TRACE(solve);
        const bool throwing = solve == 5;
        if (solve == 2) w->RecordPseudoCostUp(m + b, 0.02, 0.0, 1.0, false, false);
        if (solve == 4) w->GetLocalColBounds().SetType(*binary, VnlVarTypeInt);
        const std::vector<double> local = weightsOf(w->GetLocalColBounds(), n);
        const std::vector<double> lp = weightsOf(w->GetLpColBounds(), w->GetNumLpCols());
        const uint32_t state = random.State();
        gSeen = Seen();
        gSeen.throwing = throwing;
        // A cold start makes the simplex iterate, so the callback runs.
        w->GetLpSolution().Reset();
        TreeWorker::NodeLpResult r;
        if (throwing)
            EXPECT_EQ(CodeOf([&] { w->SolveNodeLp(Hot(), r); }), VnlRetPosBug);
        else
            ASSERT_EQ(w->SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        ASSERT_GT(gSeen.calls, 0) << "the callback never ran";
        const uint32_t stateAfter = random.State();
        random.SetSeed(state);
        std::vector<double> expected(lp.size());
        for (size_t i = 0; i < lpToCol.size(); ++i) {
            const double down = w->GetBranching().VariableScoreDown(m + lpToCol[i]);
            const double up = w->GetBranching().VariableScoreUp(m + lpToCol[i]);
            expected[i] = (down + lp[i] + up) / 3.0;
        }
        random.SetSeed(stateAfter);
        ASSERT_EQ(gSeen.lpWeights.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(gSeen.lpWeights[i], expected[i]) << i;
        EXPECT_LT(3.0 * gSeen.lpWeights[0] - lp[0], 3.0 * gSeen.lpWeights[1] - lp[1]);
        EXPECT_EQ(weightsOf(w->GetLpColBounds(), w->GetNumLpCols()), lp);
        EXPECT_EQ(weightsOf(w->GetLocalColBounds(), n), local);
    }
}

// The columns without observations of their own share one history score per
// direction, which the blend may take once. Each case gives two later LP
// columns observations that leave every statistic the blend reads equal to
// the unobserved columns' but one (an inference value, a branch-log value,
// the mean gain or the mean secondary measure), in both directions; the
// blended weights must still be those of the single scores, so a score
// taken for the unobserved columns is never handed to a column whose
// statistics differ in one place.
TEST_F(TreeWorkerP0201Lp, ColumnsThatDifferInOneStatisticGetTheirOwnBlendedScores) {
    const int32_t m = w->GetNumRows();
    const std::vector<int32_t> lpToCol(w->GetLpToColMap().begin(), w->GetLpToColMap().end());
    ASSERT_GE(lpToCol.size(), 6u);
    // Columns 0 to 2 keep no observation, so the shared score comes first.
    const int32_t a = m + lpToCol[3], b = m + lpToCol[5];
    struct Case {
        const char* name;
        int32_t table;  // 0 inferences, 1 branch logs, 2 pseudo costs
        int32_t value;  // which of the four values, for tables 0 and 1
        bool secondary; // for table 2: the secondary measure differs, not the gain
    };
    std::vector<Case> cases;
    for (int32_t k = 0; k < 4; ++k) cases.push_back({"inference", 0, k, false});
    for (int32_t k = 0; k < 4; ++k) cases.push_back({"branch log", 1, k, false});
    cases.push_back({"pseudo-cost gain", 2, 0, false});
    cases.push_back({"pseudo-cost secondary", 2, 0, true});
    LcgRandom& random = w->GetEnv()->GetRandom();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        w->GetInferences().Clear();
        w->GetBranchLogs().Clear();
        w->GetPseudoCosts().Clear();
        for (const bool down : {true, false}) {
            // Values 2 and 4 where one differs, 3 elsewhere: the averages over
            // a and b then equal both columns except in that one value.
            const auto x = [&](int32_t k, int32_t mine) { return k == c.value ? mine : 3; };
            const auto record = [&](int32_t p, int32_t mine) {
                if (c.table == 0) {
                    // Unobserved columns read zeros here, so a alone differs.
                    if (p != a) return;
                    auto& t = w->GetInferences();
                    const int32_t v[4] = {c.value == 0 ? mine : 0, c.value == 1 ? mine : 0,
                                          c.value == 2 ? mine : 0, c.value == 3 ? mine : 0};
                    down ? t.UpdateDown(p, 1, v[0], v[1], v[2], v[3], 1.0)
                         : t.UpdateUp(p, 1, v[0], v[1], v[2], v[3], 1.0);
                } else if (c.table == 1) {
                    auto& t = w->GetBranchLogs();
                    down ? t.UpdateDown(p, 1, x(0, mine), x(1, mine), x(2, mine), x(3, mine), 1.0)
                         : t.UpdateUp(p, 1, x(0, mine), x(1, mine), x(2, mine), x(3, mine), 1.0);
                } else {
                    auto& t = w->GetPseudoCosts();
                    const double gain = c.secondary ? 3.0 : mine, second = c.secondary ? mine : 3.0;
                    down ? t.UpdateDown(p, gain, second, -1, false, 1.0) : t.UpdateUp(p, gain, second, -1, false, 1.0);
                }
            };
            record(a, 2);
            record(b, 4);
        }
        const std::vector<double> lp(w->GetLpColBounds().GetBranchWeights(),
                                     w->GetLpColBounds().GetBranchWeights() + w->GetNumLpCols());
        const uint32_t state = random.State();
        gSeen = Seen();
        w->GetLpSolution().Reset();
        TreeWorker::NodeLpResult r;
        ASSERT_EQ(w->SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
        ASSERT_GT(gSeen.calls, 0) << "the callback never ran";
        const uint32_t stateAfter = random.State();
        random.SetSeed(state);
        ASSERT_EQ(gSeen.lpWeights.size(), lp.size());
        std::vector<double> expected(lp.size());
        for (size_t i = 0; i < lpToCol.size(); ++i) {
            const double down = w->GetBranching().VariableScoreDown(m + lpToCol[i]);
            const double up = w->GetBranching().VariableScoreUp(m + lpToCol[i]);
            expected[i] = (down + lp[i] + up) / 3.0;
        }
        random.SetSeed(stateAfter);
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(gSeen.lpWeights[i], expected[i]) << i;
    }
}

TEST_F(TreeWorkerP0201Lp, TheCutoffDecidesBetweenOptimalAndCutOff) {
    struct Case {
        double cutoff;
        int32_t outcome;
        bool flags;  // both feasibility flags
    };
    // At the optimum 6875 the simplex stops on the cutoff itself and leaves
    // no solution; a hair above it the LP solves to optimality and the
    // worker's own test (objective above cutoff - 1e-8) cuts it off; beyond
    // that it is optimal.
    for (const Case& c : std::vector<Case>{{6875, TreeWorker::LpCutoff, false},
                                           {6875 + 5e-9, TreeWorker::LpCutoff, true},
                                           {6875.00002, TreeWorker::LpOptimal, true}}) {
        TreeWorker::NodeLpResult r;
        TreeWorker::NodeLpRequest q = Cold();
        q.cutoff = c.cutoff;
        w->GetLpSolution().Reset();
        EXPECT_EQ(w->SolveNodeLp(q, r), c.outcome) << c.cutoff;
        EXPECT_EQ(r.primalFeasible && r.dualFeasible, c.flags) << c.cutoff;
        if (c.flags) {
            EXPECT_NEAR(r.objective, 6875, 1e-6);
        }
    }
}

TEST_F(TreeWorkerP0201Lp, TemporaryParametersHoldDuringTheSolveAndGoBackAfter) {
    w->GetDbParams().Entry(VnlPrmDbSimTolMarko).value = 0.5;
    TreeWorker::NodeLpResult r;
    TreeWorker::NodeLpRequest q;
    q.retryLevel = 6;
    ASSERT_EQ(w->SolveNodeLp(q, r), TreeWorker::LpOptimal);
    ASSERT_GT(gSeen.calls, 0) << "the callback never ran";
    EXPECT_EQ(gSeen.maxIter, 2147483647);
    EXPECT_DOUBLE_EQ(gSeen.marko, 0.7);
    EXPECT_EQ(w->GetDbParams().Value(VnlPrmDbSimTolMarko), 0.5);
    EXPECT_EQ(w->GetIntParams().Value(VnlPrmIntSimMaxIter), 2147483647);
    // A lower retry level keeps the tolerance; an iteration limit shows.
    gSeen = Seen();
    w->GetLpSolution().Reset();
    q.retryLevel = 5;
    q.iterationLimit = 100000;
    ASSERT_EQ(w->SolveNodeLp(q, r), TreeWorker::LpOptimal);
    EXPECT_EQ(gSeen.maxIter, 100000);
    EXPECT_DOUBLE_EQ(gSeen.marko, 0.5);
    EXPECT_EQ(w->GetIntParams().Value(VnlPrmIntSimMaxIter), 2147483647);
    // A callback that throws leaves the tables as they were.
    const PrmIntTable ints = w->GetIntParams();
    const PrmDbTable dbs = w->GetDbParams();
    gSeen = Seen();
    gSeen.throwing = true;
    w->GetLpSolution().Reset();
    // The foreign exception leaves as an internal error.
    EXPECT_EQ(CodeOf([&] { w->SolveNodeLp(q, r); }), VnlRetPosBug);
    for (size_t k = 0; k < ints.entries.size(); ++k)
        EXPECT_EQ(w->GetIntParams().Value(static_cast<int32_t>(k)), ints.Value(static_cast<int32_t>(k))) << k;
    for (size_t k = 0; k < dbs.entries.size(); ++k)
        EXPECT_EQ(w->GetDbParams().Value(static_cast<int32_t>(k)), dbs.Value(static_cast<int32_t>(k))) << k;
}

TEST_F(TreeWorkerP0201Lp, ATimeLimitAboveTheCutoffIsACutoff) {
    // The MIP's time is spent: the solve stops at once at the slack basis,
    // which is dual feasible (objective 0, every cost nonnegative): above a
    // cutoff of -1 that is a cutoff (the simplex finds it first), below one
    // of 1e9 the time limit.
    w->GetDbParams().Entry(VnlPrmDbMipTimeLimit).value = 1e-12;
    TreeWorker::NodeLpResult r;
    TreeWorker::NodeLpRequest q = Cold();
    q.cutoff = -1;
    w->GetLpSolution().Reset();
    EXPECT_EQ(w->SolveNodeLp(q, r), TreeWorker::LpCutoff);
    q.cutoff = 1e9;
    w->GetLpSolution().Reset();
    EXPECT_EQ(w->SolveNodeLp(q, r), TreeWorker::LpTimeLimit);
    EXPECT_EQ(w->GetDbParams().Value(VnlPrmDbSimTimeLimit), DBL_MAX);
}

TEST_F(TreeWorkerP0201Lp, AnIterationLimitEndsTheSolveWithItsOutcome) {
    TreeWorker::NodeLpResult r;
    TreeWorker::NodeLpRequest q = Cold();
    q.iterationLimit = 3;
    EXPECT_EQ(w->SolveNodeLp(q, r), TreeWorker::LpIterationLimit);
    TreeWorker::NodeLpResult full;
    w->GetLpSolution().Reset();
    ASSERT_EQ(w->SolveNodeLp(Cold(), full), TreeWorker::LpOptimal);
    EXPECT_LT(r.iterations, full.iterations);
}

// ---- The build, the copies and the LP state -------------------------------------

// x0 and x1 continuous in [0, 5] with costs 1 and 3; rows r0: x0 + 2 x1 >= 1,
// r1: x0 - x1 <= 4. Twenty-two more continuous columns c in [0, 1] of cost
// 1 in r0 make room for the effort rule.
WorkerProblem ShiftProblem() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 3);
    p.AddRow(VnlBndLo, 1, 1e30);
    p.AddRow(VnlBndUp, -1e30, 4);
    p.Set(0, 0, 1);
    p.Set(0, 1, 2);
    p.Set(1, 0, 1);
    p.Set(1, 1, -1);
    for (int32_t k = 0; k < 22; ++k) {
        const int32_t c = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 1);
        p.Set(0, c, 0.5);
    }
    return p;
}

// Fixes column j (both levels) at v, the way the search does.
void FixBoth(TreeWorker& w, int32_t j, double v) {
    const int32_t p = w.GetNumRows() + j;
    w.TightenGlobalBounds(p, VnlBndFx, v, v, true);
    w.SetLocalBound(p, VnlBndFx, v, v, false, true, true, true, true);
}

TEST(TreeWorkerNodeLpBuild, FixedColumnsMoveIntoTheShiftsAtTheirValue) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    const double before = r.objective;
    FixBoth(w, 1, 2);  // x1 = 2: shifts 4 and -2, objective constant 6
    FixBoth(w, 2, 0);  // at 0: no shift
    w.RequestNodeLpBuild();
    w.BuildNodeLp();
    EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds), 1u);
    EXPECT_EQ(w.GetNumLpCols(), 22);
    EXPECT_EQ(w.GetNumLpRows(), 2);
    EXPECT_EQ(w.GetLpRowFixedShift(0), 4);
    EXPECT_EQ(w.GetLpRowFixedShift(1), -2);
    EXPECT_EQ(w.GetLpObjOffset(), 6);
    EXPECT_EQ(w.GetLpRowBounds().GetLowerBounds()[0], 1 - 4);
    EXPECT_EQ(w.GetLpRowBounds().GetUpperBounds()[1], 4 + 2);
    EXPECT_EQ(w.GetLpToColMap()[0], 0);
    EXPECT_EQ(w.GetColToLpMap()[1], 22);  // outside the LP
    EXPECT_TRUE(w.IsNodeLpCurrent());
    EXPECT_EQ(w.GetNumLpCuts(), 0);
    EXPECT_EQ(w.GetNodeSolution().GetXxConst()[1], 2);
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    // min x0 + 3 x1 + sum c, x0 + 2 x1 + ... >= 1: with x1 = 2 the row holds
    // at x0 = 0 and every c = 0, so the objective is 6.
    EXPECT_NEAR(r.objective, 6, 1e-9);
    EXPECT_GT(r.objective, before);
    // The node solution carries problem activities: r0 = x0 + 2 x1 + ...
    const double* xs = w.GetNodeSolution().GetXsConst();
    const double* xx = w.GetNodeSolution().GetXxConst();
    double r0 = xx[0] + 2 * xx[1];
    for (int32_t k = 0; k < 22; ++k) r0 += 0.5 * xx[2 + k];
    EXPECT_NEAR(xs[0], r0, 1e-9);
}

TEST(TreeWorkerNodeLpBuild, EnoughGloballyFixedColumnsOnExpensiveLpsForceABuild) {
    struct Case {
        int64_t iterations;  // with no node solved: the effort per node
        int32_t fixed;
        bool build;
    };
    for (const Case& c : std::vector<Case>{{100, 21, false}, {101, 20, false}, {101, 21, true}}) {
        TreeWorkerWorld world(ShiftProblem());
        TreeWorker& w = world.AddWorker();
        w.SetCounter(39, c.iterations);
        w.SetCounter(72, 0);
        // Globally fixed, locally still open: needed locally, not globally.
        for (int32_t k = 0; k < c.fixed; ++k) {
            w.TightenGlobalBounds(w.GetNumRows() + 2 + k, VnlBndFx, 0, 0, true);
            w.SetSolutionStatus(w.GetNumRows() + 2 + k, VnlStaFx, 0, 0);
        }
        w.BuildNodeLp();
        EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveFullBuilds), c.build ? 1u : 0u)
            << c.iterations << " iterations, " << c.fixed << " fixed";
        EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveGlobalColsRemoved), 0u);  // cleared by the build call
    }
}

TEST(TreeWorkerNodeLpBuild, TheBasisHeadIsRebuiltFromTheBasicKeysSlacksFirst) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    MipSolution& lp = w.GetLpSolution();
    const int32_t none = w.NoVariableEntry();
    struct Case {
        const char* name;
        int32_t head[2];
        int8_t rowKeys[2];
        int8_t colKey0;
        int32_t expected[2];
    };
    const int32_t rows = 2;
    const std::vector<Case> cases = {
        {"consistent", {1, rows + 0}, {VnlStaLo, VnlStaBa}, VnlStaBa, {1, rows + 0}},
        {"duplicate", {1, 1}, {VnlStaLo, VnlStaBa}, VnlStaBa, {1, rows + 0}},
        {"negative", {-1, 1}, {VnlStaBa, VnlStaBa}, VnlStaLo, {0, 1}},
        {"not basic", {0, rows + 0}, {VnlStaBa, VnlStaLo}, VnlStaLo, {0, none}},
    };
    for (const Case& c : cases) {
        for (int32_t q = 0; q < w.GetNumLpCols(); ++q) lp.GetKx()[q] = VnlStaLo;
        lp.GetKx()[0] = c.colKey0;
        lp.GetKs()[0] = c.rowKeys[0];
        lp.GetKs()[1] = c.rowKeys[1];
        lp.GetBasisHead()[0] = c.head[0];
        lp.GetBasisHead()[1] = c.head[1];
        w.RepairLpBasisHead();
        EXPECT_EQ(lp.GetBasisHeadConst()[0], c.expected[0]) << c.name;
        EXPECT_EQ(lp.GetBasisHeadConst()[1], c.expected[1]) << c.name;
    }
}

TEST(TreeWorkerNodeLpBuild, TheSolutionsCopyBothWaysThroughTheShifts) {
    WorkerProblem p = ShiftProblem();
    const int32_t freeRow = p.AddRow(VnlBndFr, -1e30, 1e30);
    p.Set(freeRow, 0, 2);
    p.Set(freeRow, 1, 1);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    FixBoth(w, 1, 2);
    w.RequestNodeLpBuild();
    w.BuildNodeLp();
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    MipSolution lpBefore(w.GetLpSolution());
    w.CopyLpToNodeSolution();
    w.CopyNodeToLpSolution();
    const MipSolution& lp = w.GetLpSolution();
    for (int32_t q = 0; q < w.GetNumLpCols(); ++q) EXPECT_EQ(lp.GetXxConst()[q], lpBefore.GetXxConst()[q]) << q;
    for (int32_t i = 0; i < 2; ++i) EXPECT_NEAR(lp.GetXsConst()[i], lpBefore.GetXsConst()[i], 1e-12) << i;
    // The free row: basic, at its activity from the column values, less its shift.
    const double* xx = w.GetNodeSolution().GetXxConst();
    EXPECT_EQ(w.GetNodeSolution().GetKsConst()[freeRow], VnlStaBa);
    EXPECT_NEAR(w.GetNodeSolution().GetXsConst()[freeRow], 2 * xx[0] + xx[1], 1e-12);
    EXPECT_NEAR(lp.GetXsConst()[freeRow], 2 * xx[0] + xx[1] - w.GetLpRowFixedShift(freeRow), 1e-12);
}

TEST(TreeWorkerNodeLpState, APrunedNodeGetsItsStartStatusesBackABranchedOneRecordsThem) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    Node* root = world.tree->GetRoot();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    w.StoreNodeLpState(0);  // the root: its weights become the reference
    Node* child = world.tree->CreateChild(root, Branching(w.GetNumRows() + 0, {VnlBndRa, 0, 5}, 0, 0, true));
    w.InstallNode(child, true);
    w.TakeStartStatuses();
    const std::vector<int8_t> start(w.GetStartColStatuses().begin(), w.GetStartColStatuses().end());
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    std::vector<int32_t> changed;
    for (int32_t j = 0; j < w.GetNumCols(); ++j)
        if (w.GetNodeSolution().GetKxConst()[j] != start[static_cast<size_t>(j)]) changed.push_back(j);
    ASSERT_FALSE(changed.empty());
    // Pruned by bound: nothing recorded, the start keys come back.
    w.StoreNodeLpState(4);
    EXPECT_EQ(child->GetDiff().GetSolDiff().GetNumStatuses(), 0);
    EXPECT_EQ(child->GetDiff().GetSolDiff().GetNumWeights(), 0);
    for (int32_t j = 0; j < w.GetNumCols(); ++j)
        EXPECT_EQ(w.GetNodeSolution().GetKxConst()[j], start[static_cast<size_t>(j)]) << j;
    EXPECT_FALSE(w.IsPrimalStartValid());
    // Branched: each changed key recorded once, old and new.
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    w.StoreNodeLpState(0);
    const SolDiff& records = child->GetDiff().GetSolDiff();
    for (int64_t k = 0; k < records.GetNumStatuses(); ++k) {
        const int32_t p = records.GetStatusPosition(k);
        ASSERT_GE(p, 0);
        const int8_t now = p < w.GetNumRows() ? w.GetNodeSolution().GetKsConst()[p]
                                              : w.GetNodeSolution().GetKxConst()[p - w.GetNumRows()];
        EXPECT_EQ(records.GetStatus(k, true), now);
        EXPECT_NE(records.GetStatus(k, false), records.GetStatus(k, true));
    }
    EXPECT_GT(records.GetNumStatuses(), 0);
}

// An open node keeps its record for as long as its subtree lives: the record
// holds each changed bound once, old and new, in lists without spare room
// (lists grown entry by entry kept up to a third of their room unused).
TEST(TreeWorkerNodeLpState, ABranchedNodeRecordsItsBoundChangesInListsOfTheirLength) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    w.StoreNodeLpState(0);
    Node* child =
        world.tree->CreateChild(world.tree->GetRoot(), Branching(w.GetNumRows() + 0, {VnlBndRa, 0, 5}, 0, 4, true));
    w.InstallNode(child, true);
    // Five of the small columns (2 to 6) get an upper bound of 0.5 at the node.
    const int32_t m = w.GetNumRows();
    for (int32_t j = 2; j < 7; ++j) {
        double upper = 0.5;
        w.TightenLocalUpper(m + j, upper, false, true, true, true);
    }
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    w.StoreNodeLpState(0);
    const BoundDiffList& cols = child->GetDiff().GetColBounds();
    EXPECT_EQ(cols.Capacity(), cols.Size());
    std::vector<int32_t> seen;
    for (int64_t k = 0; k < cols.Size(); ++k) {
        const int32_t j = cols.Indices()[k];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), j), 0) << j;
        seen.push_back(j);
        if (j >= 2 && j < 7) {
            EXPECT_EQ(cols.NewUppers()[k], 0.5) << j;
        }
    }
    for (int32_t j = 2; j < 7; ++j) EXPECT_EQ(std::count(seen.begin(), seen.end(), j), 1) << j;
    EXPECT_EQ(child->GetDiff().GetRowBounds().Capacity(), child->GetDiff().GetRowBounds().Size());
}

TEST(TreeWorkerNodeLpState, EdgeWeightsAreRecordedBeyondAThousandthAndAlwaysKept) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    Node* child =
        world.tree->CreateChild(world.tree->GetRoot(), Branching(w.GetNumRows() + 0, {VnlBndRa, 0, 5}, 0, 4, true));
    w.InstallNode(child, true);
    w.TakeStartStatuses();
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    // Factor weights 1 and 2 on the two basis positions; references a hair
    // inside and a hair beyond a thousandth away.
    const double factor[2] = {1.0, 2.0};
    w.GetLu().SetEdgeWeights(factor);
    const int32_t* head = w.GetLpSolution().GetBasisHeadConst();
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t e = head[i];
        positions.push_back(e < w.GetNumLpRows() ? e : w.GetNumRows() + w.GetLpToColMap()[e - w.GetNumLpRows()]);
    }
    w.GetEdgeWeights()[static_cast<size_t>(positions[0])] = 1.0 + 0.001;
    w.GetEdgeWeights()[static_cast<size_t>(positions[1])] = 2.0 - 0.0011;
    w.StoreNodeLpState(6);
    const SolDiff& changes = child->GetDiff().GetSolDiff();
    ASSERT_EQ(changes.GetNumWeights(), 1);
    EXPECT_EQ(changes.GetWeightPosition(0), positions[1]);
    EXPECT_NEAR(changes.GetWeightDelta(0), -0.0011, 1e-12);
    EXPECT_EQ(w.GetEdgeWeights()[static_cast<size_t>(positions[0])], 1.0);
    EXPECT_EQ(w.GetEdgeWeights()[static_cast<size_t>(positions[1])], 2.0);
    // With the weights not kept, nothing is recorded or changed.
    Node* second =
        world.tree->CreateChild(world.tree->GetRoot(), Branching(w.GetNumRows() + 0, {VnlBndRa, 0, 5}, 1, 5, false));
    w.InstallNode(second, true);
    w.SetKeepEdgeWeights(false);
    w.GetEdgeWeights()[static_cast<size_t>(positions[1])] = 7.0;
    w.StoreNodeLpState(0);
    EXPECT_EQ(second->GetDiff().GetSolDiff().GetNumWeights(), 0);
    EXPECT_EQ(w.GetEdgeWeights()[static_cast<size_t>(positions[1])], 7.0);
}

TEST(TreeWorkerNodeLpState, ARestoreBringsBackTheSavedStateAndSkipsEntriesNamingNothing) {
    TreeWorkerWorld world(ShiftProblem());
    TreeWorker& w = world.AddWorker();
    TreeWorker::NodeLpResult r;
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    const double optimum = r.objective;
    w.SaveLpState();
    ASSERT_TRUE(w.IsLuStartValid());
    // A trial that moves the LP, then the restore.
    w.SetLocalBound(w.GetNumRows() + 0, VnlBndRa, 1, 5, false, true, true, true, true);
    ASSERT_EQ(w.SolveNodeLp(Hot(), r), TreeWorker::LpOptimal);
    w.SetLocalBound(w.GetNumRows() + 0, VnlBndRa, 0, 5, false, true, true, true, true);
    w.RestoreLpState(false);
    EXPECT_FALSE(w.IsLuStartValid());  // the saved flag was set, the factor not restored
    EXPECT_TRUE(w.IsPrimalStartValid());
    w.RestoreLpState(true);
    EXPECT_TRUE(w.IsLuStartValid());
    EXPECT_NEAR(w.GetLpSolution().PrimalObjective(2, w.GetNumLpCols(), w.GetLpRowBounds(), w.GetLpColBounds(),
                                                  w.GetLpObjOffset(), false),
                optimum, 1e-9);
    // A saved basis whose repair left a position naming no variable.
    for (int32_t i = 0; i < 2; ++i) w.GetLpSolution().GetKs()[i] = VnlStaLo;
    for (int32_t q = 0; q < w.GetNumLpCols(); ++q) w.GetLpSolution().GetKx()[q] = VnlStaLo;
    w.GetLpSolution().GetKx()[0] = VnlStaBa;
    w.RepairLpBasisHead();
    ASSERT_EQ(w.GetLpSolution().GetBasisHeadConst()[1], w.NoVariableEntry());
    w.SaveLpState();
    EXPECT_EQ(CodeOf([&] { w.RestoreLpState(true); }), 0);
}

}  // namespace
}  // namespace mipsolver::test
