// Probing: the choice of full-probing candidates and the merged type as
// tables; at the root of small problems the gates, a fixing, an infeasible
// and a cut-off node; and on random pure-integer problems, against every
// feasible point enumerated, that what probing fixes, tightens and implies
// keeps an optimal point.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "HeuristicWorld.h"
#include "heuristic/Probing.h"

namespace mipsolver::test {
namespace {

// ---- Candidate selection -----------------------------------------------------

ProbeCandidate Fresh(double fraction) {
    ProbeCandidate c;
    c.fraction = fraction;
    c.inference[0] = c.inference[1] = c.inference[2] = c.inference[3] = 1.0;
    c.inferenceCount = 2;
    return c;
}

// A candidate probed `probes` times that found nothing, with inference
// statistics below the averages: neither sure nor promising.
ProbeCandidate Dull(double fraction, int64_t probes) {
    ProbeCandidate c = Fresh(fraction);
    c.probes = probes;
    for (double& v : c.inference) v = 0.5;
    return c;
}

ProbeSelection Averages() {
    ProbeSelection s;
    for (double& a : s.inferenceAverage) a = 1.0;
    for (double& g : s.probeAverage) g = 0.5;
    s.maxDepth = 10;
    return s;
}

std::vector<int32_t> Selected(const std::vector<ProbeCandidate>& c, const ProbeSelection& s) {
    std::vector<IdxPair<double>> work(c.size());
    const int32_t m = SelectProbeCandidates(c.data(), static_cast<int32_t>(c.size()), s, work.data());
    std::vector<int32_t> out;
    for (int32_t q = 0; q < m; ++q) out.push_back(work[static_cast<size_t>(q)].index);
    return out;
}

TEST(ProbeSelectionTest, SkipsNearIntegersAndCandidatesProbedAtThisNode) {
    // 0.0001 and 0.9999 are skipped (the test is <=), 0.00011 is not.
    std::vector<ProbeCandidate> c = {Fresh(0.0001), Fresh(0.9999), Fresh(0.00011), Fresh(0.5)};
    EXPECT_EQ(Selected(c, Averages()), (std::vector<int32_t>{2, 3}));
    c[2].probedHere = true;
    c[3].probedHere = true;
    EXPECT_TRUE(Selected(c, Averages()).empty());
}

TEST(ProbeSelectionTest, NeverProbedCandidatesAreSureAndEqualScoresKeepListOrder) {
    // Deep node: at most one promising candidate, but every sure one.
    ProbeSelection s = Averages();
    s.depth = 9;
    std::vector<ProbeCandidate> c = {Fresh(0.5), Fresh(0.3), Fresh(0.4), Fresh(0.6)};
    EXPECT_EQ(Selected(c, s), (std::vector<int32_t>{0, 1, 2, 3}));
    // A ranged candidate scores double and comes first.
    c[2].ranged = true;
    EXPECT_EQ(Selected(c, s), (std::vector<int32_t>{2, 0, 1, 3}));
}

TEST(ProbeSelectionTest, TheDepthLimitsThePromisingCandidates) {
    // Twelve promising candidates (probed twice, one fixing, statistics
    // above average), none sure: k = max(2, floor(1.2)) = 2 near the top,
    // 1 deep in the tree; all of them in the first pass at the root.
    std::vector<ProbeCandidate> c;
    for (int32_t i = 0; i < 12; ++i) {
        ProbeCandidate x = Dull(0.5, 2);
        x.counts[ProbeStatFixing] = 1;
        x.counts[ProbeStatImplication] = 2 + i;  // later ones score higher
        c.push_back(x);
    }
    ProbeSelection s = Averages();
    s.depth = 0;
    EXPECT_EQ(Selected(c, s), (std::vector<int32_t>{11, 10}));
    s.depth = 8;  // 8 / 11 > 0.7
    EXPECT_EQ(Selected(c, s), (std::vector<int32_t>{11}));
    s.firstRootPass = true;
    EXPECT_EQ(Selected(c, s).size(), 12u);
    // Without any average to compare with, a candidate probed before is not
    // promising unless its inference history is empty.
    s = Averages();
    for (double& g : s.probeAverage) g = 0.0;
    for (double& a : s.inferenceAverage) a = 0.0;
    std::vector<ProbeCandidate> d = {Dull(0.5, 3), Dull(0.5, 3)};
    EXPECT_TRUE(Selected(d, s).empty());
    d[1].inferenceCount = 0;
    EXPECT_EQ(Selected(d, s), (std::vector<int32_t>{1}));
}

TEST(ProbeSelectionTest, ACandidateWhoseProbesAllConcludedIsSure) {
    // Probed twice: sure when both probes found an infeasibility or both a
    // fixing; one fixing of two is not enough.
    ProbeSelection s = Averages();
    s.depth = 9;
    std::vector<ProbeCandidate> c = {Dull(0.5, 2), Dull(0.5, 2), Dull(0.5, 2)};
    c[0].counts[ProbeStatFixing] = 2;
    c[1].counts[ProbeStatInfeasible] = 2;
    c[2].counts[ProbeStatFixing] = 1;
    const std::vector<int32_t> chosen = Selected(c, s);
    ASSERT_GE(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], 1);  // the infeasibilities weigh more
    EXPECT_EQ(chosen[1], 0);
}

TEST(ProbeSelectionTest, TheMergedTypeOfBothDirections) {
    struct Row {
        uint8_t node, down, up, merged;
    };
    const Row rows[] = {
        {VnlVarTypeBin, VnlVarTypeCont, VnlVarTypeCont, VnlVarTypeBin},
        {VnlVarTypeInt, VnlVarTypeBin, VnlVarTypeBin, VnlVarTypeBin},
        {VnlVarTypeInt, VnlVarTypeBin, VnlVarTypeInt, VnlVarTypeInt},
        {VnlVarTypeSemiInt, VnlVarTypeBin, VnlVarTypeBin, VnlVarTypeBin},
        {VnlVarTypeCont, VnlVarTypeBin, VnlVarTypeBin, VnlVarTypeBin},
        {VnlVarTypeCont, VnlVarTypeInt, VnlVarTypeBin, VnlVarTypeInt},
        {VnlVarTypeCont, VnlVarTypeSemiInt, VnlVarTypeInt, VnlVarTypeInt},
        {VnlVarTypeCont, VnlVarTypeInt, VnlVarTypeCont, VnlVarTypeCont},
        {VnlVarTypeSemiCont, VnlVarTypeInt, VnlVarTypeInt, VnlVarTypeInt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MergeProbedType(r.node, r.down, r.up), r.merged)
            << int(r.node) << " " << int(r.down) << " " << int(r.up);
}

// ---- At the root of small problems ---------------------------------------------

// The root LP of the problem solved, its fractional candidates collected.
struct RootProbe {
    explicit RootProbe(const WorkerProblem& p) : h(p) {}
    int32_t Prepare() {
        const int32_t code = h.Solve();
        double total = 0.0;
        h.w.CollectFractionals(h.w.GetFracVars(), h.w.GetFracLpPositions(), h.w.GetFracParts(),
                               h.w.GetFracWidths(), h.w.GetFracScores(), total, false);
        return code;
    }
    Bound Local(int32_t p) const {
        Bound b;
        h.w.GetLocalBound(p, b.key, b.lower, b.upper);
        return b;
    }
    Bound Global(int32_t p) const {
        Bound b;
        h.w.GetGlobalBound(p, b.key, b.lower, b.upper);
        return b;
    }
    HeuristicWorld h;
};

// Minimise x + y, x integer in [0, 5], y in [0, 5], x + y >= 1.5 and
// x - y >= 1.5: the LP optimum is x = 1.5, y = 0. With x <= 1 the second row
// needs y < 0: the down direction is infeasible, so x >= 2.
WorkerProblem OneSideInfeasible() {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1.0);
    const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1.0);
    const int32_t a = p.AddRow(VnlBndLo, 1.5, 1e30);
    const int32_t b = p.AddRow(VnlBndLo, 1.5, 1e30);
    p.Set(a, x, 1.0);
    p.Set(a, y, 1.0);
    p.Set(b, x, 1.0);
    p.Set(b, y, -1.0);
    return p;
}

TEST(ProbingTest, ABudgetBelowOneOrTheGateOffDoesNothing) {
    for (const int variant : {0, 1}) {
        RootProbe r(OneSideInfeasible());
        ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
        ASSERT_FALSE(r.h.w.GetFracVars().empty());
        int32_t budget = 1;
        if (variant == 0)
            budget = 0;
        else
            r.h.w.GetIntParams().Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
        EXPECT_EQ(RunProbing(r.h.w, 0, budget), 0);
        EXPECT_EQ(r.h.w.GetHeuristicObject(kProbingSlot), nullptr);
        EXPECT_EQ(r.Local(r.h.w.GetNumRows() + 0).lower, 0.0);
    }
    // The gate below the root is the other parameter: at the root it is not
    // read.
    RootProbe r(OneSideInfeasible());
    ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
    r.h.w.GetIntParams().Entry(VnlPrmIntMipLocalNodeProbing).value = 0;
    EXPECT_EQ(RunProbing(r.h.w, 0, 6), TreeWorker::HeurBoundsChanged);
}

TEST(ProbingTest, AnInfeasibleDownDirectionFixesTheCandidateAtTheNodeAndGlobally) {
    RootProbe r(OneSideInfeasible());
    ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
    const int32_t x = r.h.w.GetNumRows() + 0;
    ASSERT_EQ(r.h.w.GetFracVars().size(), 1u);
    EXPECT_EQ(r.h.w.GetFracVars()[0], x);
    EXPECT_EQ(RunProbing(r.h.w, 0, 6), TreeWorker::HeurBoundsChanged);
    EXPECT_NE(r.h.w.GetHeuristicObject(kProbingSlot), nullptr);
    EXPECT_EQ(r.Local(x).lower, 2.0);
    EXPECT_EQ(r.Global(x).lower, 2.0);
    // x = 2, y = 0 is feasible and optimal: kept.
    EXPECT_LE(r.Local(x).lower, 2.0);
    EXPECT_GE(r.Local(x).upper, 2.0);
}

// Minimise -2x - z with x + z <= 1.5, x, z and y binary, y fixed at 0: the
// LP optimum is x = 1, z = 0.5. A clique of the local Logics over 1 - z and
// 1 - y (at most one of them 1) forbids z = 0 while y = 0: the quick down
// probe of z fails on the clique alone, so z >= 1. Without the clique
// neither direction of z fails, z keeps its bounds and the full probes run.
TEST(ProbingTest, ACliqueOfTheLocalLogicsFailsTheDownDirectionWithoutPropagation) {
    for (const bool withClique : {true, false}) {
        SCOPED_TRACE(withClique);
        WorkerProblem p;
        const int32_t x = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -2.0);
        const int32_t z = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0);
        const int32_t y = p.AddCol(VnlVarTypeBin, VnlBndFx, 0, 0, 0.0);
        const int32_t a = p.AddRow(VnlBndUp, -1e30, 1.5);
        p.Set(a, x, 1.0);
        p.Set(a, z, 1.0);
        RootProbe r(p);
        TreeWorker& w = r.h.w;
        const int32_t m = w.GetNumRows();
        if (withClique) {
            CliqueGraph& graph = w.GetLocalLogics().GetCliqueGraph();
            Clique clique(w.GetEnv(), m + w.GetNumCols());
            int32_t members[] = {m + z, m + y};
            int32_t signs[] = {-1, -1};
            clique.SetMembers(2, members, signs, -1);
            ASSERT_TRUE(graph.AddClique(clique));
            graph.FixVariable(m + y, 0.0);
        }
        ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
        ASSERT_EQ(w.GetFracVars().size(), 1u);
        ASSERT_EQ(w.GetFracVars()[0], m + z);
        const int32_t result = RunProbing(w, 0, 6);
        // A full probe records what it propagated in the inference table,
        // whose averages read 1 while it is empty: after the quick probes'
        // fixing it stays empty.
        double v[4];
        w.GetInferences().GetAverageDown(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v[0] == 1.0 && v[1] == 1.0 && v[2] == 1.0 && v[3] == 1.0, withClique);
        if (withClique) {
            EXPECT_EQ(result, TreeWorker::HeurBoundsChanged);
            EXPECT_EQ(r.Local(m + z).lower, 1.0);
        } else {
            EXPECT_EQ(r.Local(m + z).lower, 0.0);
            EXPECT_EQ(r.Local(m + z).upper, 1.0);
        }
    }
}

TEST(ProbingTest, BothDirectionsInfeasibleProveTheNodeInfeasible) {
    // x integer in [0, 5] with 2.2 <= x + 0 y <= 2.8: neither x <= 2 nor
    // x >= 3 is feasible.
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1.0);
    const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1.0);
    const int32_t a = p.AddRow(VnlBndRa, 2.2, 2.8);
    p.Set(a, x, 1.0);
    p.Set(a, y, 0.0);
    RootProbe r(p);
    ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
    ASSERT_FALSE(r.h.w.GetFracVars().empty());
    EXPECT_EQ(RunProbing(r.h.w, 0, 6), TreeWorker::HeurInfeasible);
}

// Minimise -2x - z with x + z <= 1.5, x, z and y binary, y fixed at 1 and a
// clique of the local Logics saying z + y <= 1, which the LP does not see:
// the LP optimum is x = 1, z = 0.5, and z is the candidate. The node bounds
// then move after the candidates were collected (as an earlier candidate's
// consequences move them): z is fixed at 1, which the clique forbids. Its
// up direction fails on the clique and its down direction lies below z's
// node bound: the node is infeasible, and z's bounds never cross (a fixed
// column whose bounds cross is read as fixed at 1 by some steps and at 0 by
// others, and the clique's fixing counts go wrong).
TEST(ProbingTest, ACandidateFixedSinceTheListWasMadeIsNotTightenedPastItsBounds) {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -2.0);
    const int32_t z = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0);
    const int32_t y = p.AddCol(VnlVarTypeBin, VnlBndFx, 1, 1, 0.0);
    const int32_t a = p.AddRow(VnlBndUp, -1e30, 1.5);
    p.Set(a, x, 1.0);
    p.Set(a, z, 1.0);
    RootProbe r(p);
    TreeWorker& w = r.h.w;
    const int32_t m = w.GetNumRows();
    CliqueGraph& graph = w.GetLocalLogics().GetCliqueGraph();
    Clique clique(w.GetEnv(), m + w.GetNumCols());
    int32_t members[] = {m + z, m + y};
    int32_t signs[] = {1, 1};
    clique.SetMembers(2, members, signs, -1);
    ASSERT_TRUE(graph.AddClique(clique));
    graph.FixVariable(m + y, 1.0);
    ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
    ASSERT_EQ(w.GetFracVars().size(), 1u);
    ASSERT_EQ(w.GetFracVars()[0], m + z);
    double one = 1.0;
    w.TightenLocalLower(m + z, one, false, false, true, true);
    ASSERT_EQ(r.Local(m + z).key, VnlBndFx);
    EXPECT_EQ(RunProbing(w, 0, 6), TreeWorker::HeurInfeasible);
    EXPECT_EQ(r.Local(m + z).lower, 1.0);
    EXPECT_EQ(r.Local(m + z).upper, 1.0);
}

TEST(ProbingTest, BothDirectionsPastTheCutoffCutTheNodeOff) {
    // Minimise x + 2y with x + y >= 2.5, x integer, y in [0, 1]: the LP
    // optimum is x = 2.5. x <= 2 leaves the objective at least 1 (y >= 0.5),
    // x >= 3 at least 3, both above a cutoff of 0.2, which the node's own
    // bounds (objective at least 0) do not reach. With 200 idle columns the
    // quick probes follow x's row and see both directions cut off; without
    // them their work limit is 0, they follow no row, and only x >= 3 fails
    // (by the objective alone): x <= 2 is the fixing.
    for (const int32_t idle : {200, 0}) {
        SCOPED_TRACE(idle);
        WorkerProblem p;
        const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1.0);
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 2.0);
        for (int32_t k = 0; k < idle; ++k) p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0.0);
        const int32_t a = p.AddRow(VnlBndLo, 2.5, 1e30);
        p.Set(a, x, 1.0);
        p.Set(a, y, 1.0);
        RootProbe r(p);
        ASSERT_EQ(r.Prepare(), TreeWorker::LpOptimal);
        ASSERT_EQ(r.h.w.GetFracVars().size(), 1u);
        r.h.w.SetDbCounter(TreeWorker::DbIncumbent, 0.2);
        if (idle > 0) {
            EXPECT_EQ(RunProbing(r.h.w, 0, 6), TreeWorker::HeurCutOff);
        } else {
            EXPECT_EQ(RunProbing(r.h.w, 0, 6), TreeWorker::HeurBoundsChanged);
            EXPECT_EQ(r.Local(r.h.w.GetNumRows() + x).upper, 2.0);
        }
    }
}

// max 3a + 3b + 6.9c + 6.9d (as a minimisation) with a + b + 3.5c + 3.5d <=
// 7, below the root in the child a = 0: its LP optimum b = 1 and one of c,
// d at 1 leaves the other at 5/7, and the quick probes (work limit 0) change nothing.
// Below the root the other switch gates probing; the first visit of a node
// runs the full probes (they record their propagation in the inference
// table, whose averages read 1 while it is empty), a diving worker never
// does.
TEST(ProbingTest, BelowTheRootTheLocalSwitchGatesAndADivingWorkerRunsNoFullProbes) {
    for (const int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        WorkerProblem p;
        const double cost[] = {-3, -3, -6.9, -6.9};
        const double weight[] = {1, 1, 3.5, 3.5};
        for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, cost[j]);
        const int32_t r = p.AddRow(VnlBndUp, -1e30, 7);
        for (int32_t j = 0; j < 4; ++j) p.Set(r, j, weight[j]);
        RootProbe probe(p);
        TreeWorker& w = probe.h.w;
        const int32_t m = w.GetNumRows();
        Node* child =
            probe.h.world.tree->CreateChild(probe.h.world.tree->GetRoot(), Branching(m, {VnlBndRa, 0, 1}, 0, 0, true));
        w.InstallNode(child, true);
        w.BuildNodeLp();
        ASSERT_FALSE(w.IsAtRoot());
        ASSERT_EQ(probe.Prepare(), TreeWorker::LpOptimal);
        ASSERT_EQ(w.GetFracVars().size(), 1u);
        ASSERT_GE(w.GetFracVars()[0], m + 2);  // c or d, whichever the LP left at 5/7
        if (variant == 0) {
            w.GetIntParams().Entry(VnlPrmIntMipPresolveRootProbing).value = 1;
            w.GetIntParams().Entry(VnlPrmIntMipLocalNodeProbing).value = 0;
        } else {
            w.GetIntParams().Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
        }
        w.SetDiving(variant == 2);
        RunProbing(w, 0, 6);
        EXPECT_EQ(w.GetHeuristicObject(kProbingSlot) != nullptr, variant != 0);
        double v[4];
        w.GetInferences().GetAverageDown(v[0], v[1], v[2], v[3]);
        const bool empty = v[0] == 1.0 && v[1] == 1.0 && v[2] == 1.0 && v[3] == 1.0;
        EXPECT_EQ(empty, variant != 1);
        w.SetDiving(false);
    }
}

// ---- Soundness against enumeration ---------------------------------------------

// Pure integer problems of binaries and small integers, rows of mixed signs
// and senses, at most 4096 points.
WorkerProblem RandomIntegerProblem(uint32_t seed) {
    std::mt19937 rng(seed);
    WorkerProblem p;
    const int32_t n = 4 + static_cast<int32_t>(rng() % 6);
    double points = 1.0;
    for (int32_t j = 0; j < n; ++j) {
        double up = rng() % 3 == 0 ? 2.0 + static_cast<double>(rng() % 3) : 1.0;
        if (points * (up + 1.0) > 4096.0) up = 1.0;
        points *= up + 1.0;
        p.AddCol(up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0, up, static_cast<double>(rng() % 11) - 5.0);
    }
    const int32_t m = 2 + static_cast<int32_t>(rng() % 4);
    for (int32_t i = 0; i < m; ++i) {
        std::vector<std::pair<int32_t, double>> row;
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j)
            if (rng() % 2 == 0) {
                const double a = static_cast<double>(rng() % 9) - 4.0;
                if (a == 0.0) continue;
                row.emplace_back(j, a);
                sum += std::fabs(a) * p.colUp[static_cast<size_t>(j)];
            }
        const int kind = static_cast<int>(rng() % 3);
        const int32_t r = kind == 0   ? p.AddRow(VnlBndLo, std::floor(0.15 * sum) + 0.5, 1e30)
                          : kind == 1 ? p.AddRow(VnlBndUp, -1e30, std::floor(0.3 * sum) + 0.5)
                                      : p.AddRow(VnlBndRa, std::floor(0.1 * sum), std::floor(0.45 * sum) + 0.5);
        for (const auto& [j, a] : row) p.Set(r, j, a);
    }
    return p;
}

struct Point {
    std::vector<double> x, activity;
    double objective = 0.0;
};

std::vector<Point> FeasiblePoints(const WorkerProblem& p) {
    std::vector<Point> out;
    Point q;
    q.x.assign(static_cast<size_t>(p.n), 0.0);
    std::function<void(int32_t)> walk = [&](int32_t j) {
        if (j == p.n) {
            const PointCheck c = CheckPoint(p, q.x);
            if (!c.Feasible(1e-9, 1e-9)) return;
            q.objective = c.objective;
            q.activity.assign(static_cast<size_t>(p.m), 0.0);
            for (const WorkerProblem::Entry& e : p.entries)
                q.activity[static_cast<size_t>(e.row)] += e.a * q.x[static_cast<size_t>(e.col)];
            out.push_back(q);
            return;
        }
        for (double v = p.colLo[static_cast<size_t>(j)]; v <= p.colUp[static_cast<size_t>(j)]; v += 1.0) {
            q.x[static_cast<size_t>(j)] = v;
            walk(j + 1);
        }
    };
    walk(0);
    return out;
}

bool Within(const Bound& b, double v) {
    return (!HasLowerBound(b.key) || v >= b.lower - 1e-6) && (!HasUpperBound(b.key) || v <= b.upper + 1e-6);
}

// The value of position t at a point: a row's activity or a column's value.
double ValueAt(const WorkerProblem& p, const Point& q, int32_t t) {
    return t < p.m ? q.activity[static_cast<size_t>(t)] : q.x[static_cast<size_t>(t - p.m)];
}

// Every implication of the store holds at the point.
std::string BrokenImplication(const WorkerProblem& p, const Logics& logics, const Point& q, MemVector<int32_t>& at,
                              MemVector<double>& value) {
    for (int32_t j = 0; j < p.n; ++j) {
        if (p.colType[static_cast<size_t>(j)] != VnlVarTypeBin) continue;
        const int32_t b = p.m + j;
        const double xb = q.x[static_cast<size_t>(j)];
        for (int32_t kind = 0; kind < 4; ++kind) {
            const double v = kind < 2 ? 0.0 : 1.0;
            if (xb != v) continue;
            const bool lowerSide = kind % 2 == 0;
            switch (kind) {
                case 0: logics.CollectImplications0(b, at, value, false); break;
                case 1: logics.CollectImplications1(b, at, value, false); break;
                case 2: logics.CollectImplications2(b, at, value, false); break;
                default: logics.CollectImplications3(b, at, value, false); break;
            }
            for (size_t k = 0; k < at.size(); ++k) {
                const double y = ValueAt(p, q, at[k]);
                if (lowerSide ? y < value[k] - 1e-6 : y > value[k] + 1e-6)
                    return "x" + std::to_string(j) + " = " + std::to_string(v) + " implies position " +
                           std::to_string(at[k]) + (lowerSide ? " >= " : " <= ") + std::to_string(value[k]) +
                           ", point has " + std::to_string(y);
            }
        }
    }
    return "";
}

// Probing at the root, three rounds with a fresh LP between, without a
// cutoff, with one just above the optimum and with one below it. Probing's
// propagation includes dual reductions, which may drop some optimal points
// but never all: after every round some optimal point lies within the
// node's and the global bounds of every row and column and meets every
// implication of both stores, and an infeasible or cut-off verdict comes
// only when no point better than the cutoff exists. Some problems see
// probing change bounds, derive implications and decide nodes, so the check
// bites.
TEST(ProbingTest, WhatProbingDerivesKeepsAnOptimalPoint) {
    int changed = 0, decided = 0, implied = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        const WorkerProblem p = RandomIntegerProblem(seed);
        const std::vector<Point> points = FeasiblePoints(p);
        double optimum = DBL_MAX;
        for (const Point& q : points) optimum = std::min(optimum, q.objective);
        std::vector<const Point*> optimal;
        for (const Point& q : points)
            if (q.objective <= optimum + 1e-9) optimal.push_back(&q);
        for (const int mode : {0, 1, 2}) {
            if (mode > 0 && points.empty()) continue;
            SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode));
            RootProbe r(p);
            TreeWorker& w = r.h.w;
            const double cutoff = mode == 0 ? DBL_MAX : mode == 1 ? optimum + 0.5 : optimum - 0.5;
            MemVector<int32_t> at(MemStl<int32_t>(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipHeuristics));
            MemVector<double> value(MemStl<double>(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipHeuristics));
            for (int32_t round = 0; round < 3; ++round) {
                if (mode > 0) w.SetDbCounter(TreeWorker::DbIncumbent, cutoff);
                if (r.Prepare() != TreeWorker::LpOptimal || w.GetFracVars().empty()) break;
                const int32_t result = RunProbing(w, 0, 6);
                ASSERT_TRUE(result == 0 || result == 5 || result == 6 || result == 7) << result;
                if (result == 6 || result == 7) {
                    EXPECT_TRUE(mode == 2 || optimal.empty()) << "result " << result << " with an optimum left";
                    ++decided;
                    break;
                }
                if (result == 5) ++changed;
                for (int32_t j = 0; j < p.n; ++j)
                    for (const Logics* logics : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
                        logics->CollectImplications0(p.m + j, at, value, false);
                        implied += static_cast<int>(at.size());
                        logics->CollectImplications3(p.m + j, at, value, false);
                        implied += static_cast<int>(at.size());
                    }
                if (mode == 2) continue;
                std::string why = "no feasible point";
                bool survives = optimal.empty();
                for (const Point* q : optimal) {
                    why.clear();
                    for (int32_t t = 0; t < p.m + p.n && why.empty(); ++t) {
                        const double v = ValueAt(p, *q, t);
                        if (!Within(r.Local(t), v) || !Within(r.Global(t), v))
                            why = "position " + std::to_string(t) + " at " + std::to_string(v) +
                                  " is outside the node bounds [" + std::to_string(r.Local(t).lower) + ", " +
                                  std::to_string(r.Local(t).upper) + "] or the global ones";
                    }
                    for (const Logics* logics : {&w.GetGlobalLogics(), &w.GetLocalLogics()})
                        if (why.empty()) why = BrokenImplication(p, *logics, *q, at, value);
                    if (why.empty()) {
                        survives = true;
                        break;
                    }
                }
                ASSERT_TRUE(survives) << "round " << round << ": every optimal point is gone; the last: " << why;
            }
        }
    }
    EXPECT_GT(changed, 5);
    EXPECT_GT(decided, 3);
    EXPECT_GT(implied, 0);
}

}  // namespace
}  // namespace mipsolver::test
