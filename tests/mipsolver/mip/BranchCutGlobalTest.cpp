// Global bounds, reduced-cost strengthening at the root and restarts, at
// solve level: pure-integer MIPs are enumerated point by point, and the
// driver is watched through the node-end callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LogCapture.h"
#include "MipProblem.h"
#include "MiplibMip.h"
#include "matrix/Matrix.h"
#include "mip/BranchCut.h"
#include "mip/Mip.h"
#include "mip/MipStatistics.h"
#include "model/LogEvent.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "tree/Node.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// Every integer point of a pure-integer problem: the optimum and all points
// that reach it (in the problem's own sense).
struct Points {
    bool feasible = false;
    double optimum = 0.0;
    std::vector<std::vector<double>> optimal;
};

bool RowsHold(const MipProblem& p, const std::vector<double>& x) {
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<uint8_t>(p.rowKey[static_cast<size_t>(i)]);
        if (HasLowerBound(k) && act[static_cast<size_t>(i)] < p.rowLo[static_cast<size_t>(i)] - 1e-9) return false;
        if (HasUpperBound(k) && act[static_cast<size_t>(i)] > p.rowUp[static_cast<size_t>(i)] + 1e-9) return false;
    }
    return true;
}

Points EnumeratePoints(const MipProblem& p) {
    Points out;
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    std::function<void(int32_t)> walk = [&](int32_t j) {
        if (j == p.n) {
            if (!RowsHold(p, x)) return;
            double z = p.objConstant;
            for (int32_t k = 0; k < p.n; ++k) z += p.cost[static_cast<size_t>(k)] * x[static_cast<size_t>(k)];
            const double better = p.maximise ? z - out.optimum : out.optimum - z;
            if (!out.feasible || better > 1e-9) {
                out.feasible = true;
                out.optimum = z;
                out.optimal.clear();
            }
            if (std::fabs(z - out.optimum) <= 1e-9) out.optimal.push_back(x);
            return;
        }
        for (double v = p.colLo[static_cast<size_t>(j)]; v <= p.colUp[static_cast<size_t>(j)]; v += 1.0) {
            x[static_cast<size_t>(j)] = v;
            walk(j + 1);
        }
    };
    walk(0);
    return out;
}

// A tree searched without presolve, cuts, strong branching, restarts, root
// heuristics or probing, to the exact optimum: what the global bounds and the
// pruning do is then all that moves the search.
MipSettings PlainTreeSettings() {
    MipSettings s;
    s.ints = {{VnlPrmIntPresolve, 0},
              {VnlPrmIntMipLocalNodePresolve, 1},
              {VnlPrmIntMipMaxRestarts, 0},
              {VnlPrmIntMipCuts, 0},
              {VnlPrmIntMipStrongInit, 0},
              {VnlPrmIntMipBranchSelect, 4},
              {VnlPrmIntMipRootHeuristicRens, 0},
              {VnlPrmIntMipRootHeuristicRins, 0},
              {VnlPrmIntMipRootHeuristicSins, 0},
              {VnlPrmIntMipRootHeuristicDiving, 0},
              {VnlPrmIntMipRootHeuristicEasy, 0},
              {VnlPrmIntMipRootHeuristicGreedy, 0},
              {VnlPrmIntMipRootHeuristicLocalSearch, 0},
              {VnlPrmIntMipRootHeuristicSwop, 0},
              {VnlPrmIntMipRootNodeHeuristicPump, 0},
              {VnlPrmIntMipPresolveRootProbing, 0},
              {VnlPrmIntMipLocalNodeProbing, 0}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    return s;
}

// 8 to 14 bounded integer columns (at most 16384 points), rows of small
// integer coefficients, costs spread enough for reduced costs to bite.
MipProblem RandomIntegerMip(uint32_t seed) {
    std::mt19937 rng(seed);
    MipProblem p;
    const int32_t n = 8 + static_cast<int32_t>(rng() % 7);
    double domain = 1.0;
    for (int32_t j = 0; j < n; ++j) {
        double up = 1.0 + static_cast<double>(rng() % 3);
        if (domain * (up + 1.0) > 16384.0) up = 1.0;
        domain *= up + 1.0;
        p.AddCol(up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0.0, up,
                 static_cast<double>(rng() % 21) - 10.0);
    }
    const int32_t m = 2 + static_cast<int32_t>(rng() % 4);
    for (int32_t i = 0; i < m; ++i) {
        double sum = 0.0;
        const int32_t r = p.m;
        std::vector<std::pair<int32_t, double>> row;
        for (int32_t j = 0; j < p.n; ++j)
            if (rng() % 3 != 0) {
                const double a = static_cast<double>(rng() % 9) + 1.0;
                row.emplace_back(j, a);
                sum += a * p.colUp[static_cast<size_t>(j)];
            }
        if (rng() % 3 == 0)
            p.AddRow(VnlBndLo, std::floor(sum * 0.25), kInf);
        else
            p.AddRow(VnlBndUp, -kInf, std::floor(sum * 0.45));
        for (const auto& [j, a] : row) p.Set(r, j, a);
    }
    p.maximise = rng() % 2 == 1;
    return p;
}

// Its root fixes enough columns for a restart.
// Twelve binaries of the given weights and values under the capacity, at
// most five of them chosen, the values maximised.
MipProblem KnapsackOf(const double (&w)[12], const double (&v)[12], double capacity) {
    MipProblem p;
    for (int32_t j = 0; j < 12; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -v[j]);
    p.AddRow(VnlBndUp, -kInf, capacity);
    p.AddRow(VnlBndUp, -kInf, 5.0);
    for (int32_t j = 0; j < 12; ++j) {
        p.Set(0, j, w[j]);
        p.Set(1, j, 1.0);
    }
    return p;
}

MipProblem Knapsack() {
    // Weights and values the root heuristics do not solve outright, so that
    // the root ends with a gap its reduced costs can work on.
    const double w[12] = {3, 3, 14, 7, 14, 4, 14, 8, 10, 11, 5, 7};
    const double v[12] = {7, 6, 18, 8, 18, 4, 17, 8, 14, 15, 7, 8};
    return KnapsackOf(w, v, 38.5);
}

// A knapsack whose root, with its objective moved onto a free column, fixes
// enough columns by reduced costs to restart.
MipProblem RestartingKnapsack() {
    const double w[12] = {13, 4, 7, 3, 4, 13, 8, 9, 6, 11, 3, 6};
    const double v[12] = {16, 6, 7, 3, 8, 14, 12, 13, 10, 15, 7, 7};
    return KnapsackOf(w, v, 29.5);
}

// Knapsacks of the same shape for a test that needs one whose search takes
// the restart: seed 0 is the one above, the others seeded. Whether a root
// restarts depends on its search path, which any change of the simplex or
// the branching moves, so such a test tries the family in turn.
MipProblem RestartCandidate(uint32_t seed) {
    if (seed == 0) return RestartingKnapsack();
    std::mt19937 rng(seed);
    double w[12], v[12];
    for (int32_t j = 0; j < 12; ++j) {
        w[j] = static_cast<double>(3 + rng() % 12);
        v[j] = w[j] + static_cast<double>(rng() % 6);
    }
    return KnapsackOf(w, v, 29.5);
}

// What the node-end callback sees of the driver.
struct Watch {
    const Points* points = nullptr;
    bool maximise = false;
    int32_t n = 0;
    int64_t calls = 0;
    int64_t pointOutside = 0;
    int64_t openConflicts = 0;
    // Changes of the global column bounds between two node ends after the
    // root, recounted, against the growth of statistics 94 to 96.
    int64_t fixes = 0, newBounds = 0, tightened = 0;
    int64_t statFixes = 0, statNewBounds = 0, statTightened = 0;
    std::vector<uint8_t> keys;
    std::vector<double> lowers, uppers;
    int64_t last94 = 0, last95 = 0, last96 = 0;
    int64_t rootFixes = 0, rootNewBounds = 0, rootTightened = 0;
};

int32_t WatchDriver(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<Watch*>(user);
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    if (!driver || driver->GetNumCols() != w.n) return 0;
    const RowColData& g = driver->GetGlobalColBounds();
    // Every optimal point stays inside the global bounds until an optimal
    // incumbent is known; from then on the others may go.
    const double f = driver->GetDbStat(MipStatistics::kDbObjectiveFactor);
    const double best = (w.maximise ? -w.points->optimum : w.points->optimum) * f;
    const bool optimalKnown = driver->GetDbStat(MipStatistics::kDbIncumbent) <= best + 1e-6 * (1.0 + std::fabs(best));
    for (const auto& x : optimalKnown ? std::vector<std::vector<double>>{} : w.points->optimal)
        for (int32_t j = 0; j < w.n; ++j) {
            const uint8_t k = g.GetBoundKeys()[j];
            if ((HasLowerBound(k) && x[static_cast<size_t>(j)] < g.GetLowerBounds()[j] - 1e-6) ||
                (HasUpperBound(k) && x[static_cast<size_t>(j)] > g.GetUpperBounds()[j] + 1e-6)) {
                ++w.pointOutside;
                break;
            }
        }
    // No open node keeps a branching the global bounds contradict.
    const int32_t rows = driver->GetNumRows();
    for (const auto& e : driver->GetTree()->GetBranchSet()) {
        Node* node = e.node;
        if (node->IsPruned() || node->HasBranchList()) continue;
        const int32_t c = node->GetBranchIndex() - rows;
        if (c < 0 || c >= w.n) continue;
        uint8_t k0, k1;
        double l0, u0, l1, u1;
        node->GetBranchBounds(k0, l0, u0, k1, l1, u1);
        const uint8_t gk = g.GetBoundKeys()[c];
        if ((HasLowerBound(k1) && HasUpperBound(gk) && l1 - 1e-6 > g.GetUpperBounds()[c]) ||
            (HasUpperBound(k1) && HasLowerBound(gk) && g.GetLowerBounds()[c] - 1e-6 > u1))
            ++w.openConflicts;
    }
    const int64_t s94 = driver->GetIntStat(94, false), s95 = driver->GetIntStat(95, false),
                  s96 = driver->GetIntStat(96, false);
    if (w.calls >= 1) {
        for (int32_t j = 0; j < w.n; ++j) {
            const auto k = static_cast<size_t>(j);
            const uint8_t key = g.GetBoundKeys()[j];
            if (key == w.keys[k] && g.GetLowerBounds()[j] == w.lowers[k] && g.GetUpperBounds()[j] == w.uppers[k])
                continue;
            if (key == VnlBndFx)
                ++w.fixes;
            else if (key == w.keys[k])
                ++w.tightened;
            else
                ++w.newBounds;
        }
        w.statFixes += s94 - w.last94 - w.rootFixes;
        w.statNewBounds += s95 - w.last95 - w.rootNewBounds;
        w.statTightened += s96 - w.last96 - w.rootTightened;
        w.rootFixes = w.rootNewBounds = w.rootTightened = 0;
    }
    auto* worker = static_cast<TreeWorker*>(static_cast<NodeEndInfo*>(data)->worker);
    if (w.calls == 0 && worker) {
        // The root worker's own reduced-cost changes reach statistics 94 to
        // 96 after this call; they are in the bounds adopted below.
        w.rootFixes = worker->GetCounter(111, false);
        w.rootNewBounds = worker->GetCounter(112, false);
        w.rootTightened = worker->GetCounter(113, false);
    }
    // After the root the driver adopts the worker's bounds: they are the
    // bounds the strengthening starts from.
    const RowColData& from = w.calls == 0 && worker ? worker->GetLocalColBounds() : g;
    w.keys.assign(from.GetBoundKeys(), from.GetBoundKeys() + w.n);
    w.lowers.assign(from.GetLowerBounds(), from.GetLowerBounds() + w.n);
    w.uppers.assign(from.GetUpperBounds(), from.GetUpperBounds() + w.n);
    w.last94 = s94;
    w.last95 = s95;
    w.last96 = s96;
    ++w.calls;
    return 0;
}

// Root reduced-cost strengthening with every new incumbent never cuts off an
// optimal point, prunes every open node it contradicts, and counts each of
// its changes once. Global propagation is off (local presolve 1), so after
// the root only the strengthening moves the global bounds.
TEST(BranchCutGlobalTest, RootStrengtheningKeepsEveryOptimalPointAndCountsItsChanges) {
    int64_t strengthened = 0, watched = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const MipProblem p = RandomIntegerMip(seed);
        const Points e = EnumeratePoints(p);
        Watch w;
        w.points = &e;
        w.maximise = p.maximise;
        w.n = p.n;
        // Without cuts the trees grow and incumbents arrive below the root.
        MipSettings s = PlainTreeSettings();
        s.callback = &WatchDriver;
        s.callbackUser = &w;
        const MipOutcome o = SolveMip(p, s);
        const std::string label = "seed " + std::to_string(seed);
        ASSERT_EQ(o.code, 0) << label;
        if (!e.feasible) {
            EXPECT_EQ(o.status, VnlSolStatIntInf) << label;
            continue;
        }
        ASSERT_EQ(o.status, VnlSolStatOpt) << label << "\n" << o.log;
        EXPECT_NEAR(o.objective, e.optimum, 1e-6 * (1.0 + std::fabs(e.optimum))) << label;
        EXPECT_EQ(w.pointOutside, 0) << label;
        EXPECT_EQ(w.openConflicts, 0) << label;
        EXPECT_EQ(w.fixes, w.statFixes) << label;
        EXPECT_EQ(w.newBounds, w.statNewBounds) << label;
        EXPECT_EQ(w.tightened, w.statTightened) << label;
        strengthened += w.statFixes + w.statNewBounds + w.statTightened;
        watched += w.calls;
    }
    // The test sees the strengthening at work.
    EXPECT_GT(watched, 100);
    EXPECT_GT(strengthened, 10);
}

// The branch set between two node ends, as records: which nodes the
// reduced-cost strengthening in between must prune, recomputed from them.
struct PruneWatch {
    struct Record {
        int64_t number = 0, parent = -1;
        // Its branching: (column, key, lower, upper).
        std::vector<std::tuple<int32_t, uint8_t, double, double>> branching;
    };
    int32_t n = 0;
    int64_t calls = 0;
    std::map<int64_t, Record> nodes;
    std::vector<uint8_t> keys;
    std::vector<double> lowers, uppers;
    int64_t contradicting = 0, kept = 0;
};

int32_t WatchPruning(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<PruneWatch*>(user);
    auto* info = static_cast<NodeEndInfo*>(data);
    auto* driver = static_cast<BranchCut*>(info->driver);
    if (!driver || driver->GetNumCols() != w.n) return 0;
    const RowColData& g = driver->GetGlobalColBounds();
    const int32_t rows = driver->GetNumRows();
    std::map<int64_t, PruneWatch::Record> now;
    for (const auto& e : driver->GetTree()->GetBranchSet()) {
        const Node* node = e.node;
        if (node->IsPruned()) continue;
        PruneWatch::Record r;
        r.number = node->GetNumber();
        r.parent = node->GetParent() ? node->GetParent()->GetNumber() : -1;
        if (node->HasBranchList()) {
            const BranchVarList& l = node->GetBranchList();
            for (int32_t i = 0; i < l.GetCount(); ++i)
                r.branching.emplace_back(l.GetIndices()[i] - rows, l.GetNewKeys()[i], l.GetNewLowers()[i],
                                         l.GetNewUppers()[i]);
        } else {
            uint8_t k0, k1;
            double l0, u0, l1, u1;
            node->GetBranchBounds(k0, l0, u0, k1, l1, u1);
            r.branching.emplace_back(node->GetBranchIndex() - rows, k1, l1, u1);
        }
        now[r.number] = r;
    }
    if (w.calls >= 1) {
        // The nodes of the last call whose own branching contradicts a
        // global bound changed since.
        std::set<int64_t> conflict;
        for (const auto& [number, r] : w.nodes)
            for (const auto& [c, k, l, u] : r.branching) {
                if (c < 0 || c >= w.n) continue;
                const auto j = static_cast<size_t>(c);
                const uint8_t gk = g.GetBoundKeys()[c];
                const double gl = g.GetLowerBounds()[c], gu = g.GetUpperBounds()[c];
                if (gk == w.keys[j] && gl == w.lowers[j] && gu == w.uppers[j]) continue;
                if ((HasUpperBound(gk) && HasLowerBound(k) && l - 1e-6 > gu) ||
                    (HasLowerBound(gk) && HasUpperBound(k) && gl - 1e-6 > u))
                    conflict.insert(number);
            }
        const auto below = [&](int64_t number, const std::set<int64_t>& tops) {
            for (int64_t at = number; at >= 0;) {
                if (tops.count(at)) return true;
                const auto it = w.nodes.find(at);
                if (it == w.nodes.end()) return false;
                at = it->second.parent;
            }
            return false;
        };
        for (const auto& entry : w.nodes) {
            if (!below(entry.first, conflict)) continue;
            ++w.contradicting;
            if (now.count(entry.first) != 0) ++w.kept;
        }
    }
    w.nodes = std::move(now);
    w.keys.assign(g.GetBoundKeys(), g.GetBoundKeys() + w.n);
    w.lowers.assign(g.GetLowerBounds(), g.GetLowerBounds() + w.n);
    w.uppers.assign(g.GetUpperBounds(), g.GetUpperBounds() + w.n);
    ++w.calls;
    return 0;
}

// Every open or inner node whose own branching contradicts a global bound
// the root strengthening changed goes with its subtree before the next node
// ends, recomputed from the branch set's records between node ends.
TEST(BranchCutGlobalTest, ConflictPruningTakesExactlyTheContradictingNodes) {
    int64_t contradicting = 0;
    // Contradicting nodes are rare: about one seed in a hundred has any.
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        const MipProblem p = RandomIntegerMip(seed);
        const Points e = EnumeratePoints(p);
        if (!e.feasible) continue;
        PruneWatch w;
        w.n = p.n;
        MipSettings s = PlainTreeSettings();
        s.callback = &WatchPruning;
        s.callbackUser = &w;
        const MipOutcome o = SolveMip(p, s);
        const std::string label = "seed " + std::to_string(seed);
        ASSERT_EQ(o.code, 0) << label;
        ASSERT_EQ(o.status, VnlSolStatOpt) << label;
        EXPECT_NEAR(o.objective, e.optimum, 1e-6 * (1.0 + std::fabs(e.optimum))) << label;
        EXPECT_EQ(w.kept, 0) << label;
        contradicting += w.contradicting;
    }
    // The test sees conflicts to prune.
    EXPECT_GT(contradicting, 5);
}

// With global propagation on as well, the optimum is kept on every seed.
TEST(BranchCutGlobalTest, GlobalPropagationKeepsEveryOptimalPoint) {
    for (uint32_t seed = 41; seed <= 70; ++seed) {
        const MipProblem p = RandomIntegerMip(seed);
        const Points e = EnumeratePoints(p);
        Watch w;
        w.points = &e;
        w.maximise = p.maximise;
        w.n = p.n;
        MipSettings s;
        s.ints = {{VnlPrmIntPresolve, 0}};
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
        s.callback = &WatchDriver;
        s.callbackUser = &w;
        const MipOutcome o = SolveMip(p, s);
        const std::string label = "seed " + std::to_string(seed);
        ASSERT_EQ(o.code, 0) << label;
        if (!e.feasible) continue;
        ASSERT_EQ(o.status, VnlSolStatOpt) << label;
        EXPECT_NEAR(o.objective, e.optimum, 1e-6 * (1.0 + std::fabs(e.optimum))) << label;
        EXPECT_EQ(w.pointOutside, 0) << label;
    }
}

// A user cutoff just above the optimum propagates over the global bounds and the
// run still ends at the optimum; one just below it leaves no solution.
TEST(BranchCutGlobalTest, AUserCutoffPropagatesOverTheGlobalBounds) {
    const MipProblem p = Knapsack();
    const Points e = EnumeratePoints(p);
    ASSERT_TRUE(e.feasible);
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipCutOff, e.optimum + 0.5}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, e.optimum, 1e-6);
    s.dbls.back().second = e.optimum - 0.5;
    const MipOutcome below = SolveMip(p, s);
    ASSERT_EQ(below.code, 0);
    EXPECT_EQ(below.status, VnlSolStatIntInf);
}

// A Mip over a plain problem, as the MIP optimize driver builds one.
struct DirectMip {
    explicit DirectMip(const MipProblem& p, int32_t subMipLevel = 0)
        : model(&root), log(model.GetEnv()), solution(&env()), primal(&env()), dual(&env()), farkas(&env()) {
        model.GetEnv().SetLogPrefix(false);
        model.AddRows(p.m);
        model.AddColumns(p.n);
        for (const MipProblem::Entry& e : p.entries) model.SetCoefficient(e.row, e.col, e.a);
        model.SetColumnTypes(p.colType.data());
        model.SetColumnBoundKeys(p.colKey.data());
        model.SetColumnLowerBounds(p.colLo.data());
        model.SetColumnUpperBounds(p.colUp.data());
        model.SetColumnCosts(p.cost.data());
        model.SetRowBoundKeys(p.rowKey.data());
        model.SetRowLowerBounds(p.rowLo.data());
        model.SetRowUpperBounds(p.rowUp.data());
        model.GetRowMatrix().MakeColumnMajor();
        model.GetRowMatrix().FlushPending();
        rows = std::make_unique<RowColData>(model.GetRowData());
        cols = std::make_unique<RowColData>(model.GetColumnData());
        prmInt.SetDefaults();
        prmDb.SetDefaults();
        prmInt.Entry(VnlPrmIntLogLevel).value = 5;
        prmDb.Entry(VnlPrmDbMipTolRelGap).value = 1e-16;
        prmDb.Entry(VnlPrmDbMipTolAbsGap).value = 0.0;
        infoInt.Init();
        infoDb.Init();
        solution.AddRows(p.m);
        solution.AddColumns(p.n);
        primal.SetCapacity(10);
        m = p.m;
        n = p.n;
        constant = p.objConstant;
        level = subMipLevel;
    }
    Env& env() { return model.GetEnv(); }
    std::unique_ptr<Mip> Make(MipSolution* debug = nullptr, MipCallback callback = nullptr, void* user = nullptr) {
        return std::make_unique<Mip>(&env(), m, n, &prmInt, &prmDb, rows.get(), cols.get(), constant,
                                     &model.GetRowMatrix(), 0, nullptr, nullptr, &history, &solution, &primal, &dual,
                                     &farkas, &infoInt, &infoDb, level, debug, callback, nullptr, user);
    }
    // The point with its row activities.
    MipSolution Point(const MipProblem& p, const std::vector<double>& x) {
        MipSolution s(&env());
        s.AddRows(p.m);
        s.AddColumns(p.n);
        for (int32_t j = 0; j < p.n; ++j) s.GetXx()[j] = x[static_cast<size_t>(j)];
        for (int32_t i = 0; i < p.m; ++i) s.GetXs()[i] = 0.0;
        for (const auto& e : p.entries) s.GetXs()[e.row] += e.a * x[static_cast<size_t>(e.col)];
        s.SetDefined();
        return s;
    }
    size_t Count(const std::string& text) const {
        const std::string all = log.Text();
        size_t k = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++k;
        return k;
    }
    double Objective(const MipProblem& p) const {
        double z = 0.0;
        const MipSolution& s = *primal.GetSolution(0);
        for (int32_t j = 0; j < p.n; ++j) z += p.cost[static_cast<size_t>(j)] * s.GetXxConst()[j];
        return z;
    }

    RootEnv root;
    MipModel model;
    LogCapture log;
    std::unique_ptr<RowColData> rows, cols;
    PrmIntTable prmInt;
    PrmDbTable prmDb;
    InfoIntTable infoInt;
    InfoDbTable infoDb;
    FlagHistory<30> history;
    MipSolution solution;
    MipSolutionPool primal, dual, farkas;
    int32_t m = 0, n = 0, level = 0;
    double constant = 0.0;
};

constexpr const char* kRestartLine = "Restarting branch and cut optimizer due to reductions";

// The knapsack's root fixes a third of its columns: the solve restarts once,
// on a child that writes no start or end line, and ends at the optimum with
// the restart's settings and count left in the parent.
TEST(BranchCutGlobalTest, ARootThatFixesEnoughColumnsRestartsOnce) {
    const MipProblem p = Knapsack();
    const Points e = EnumeratePoints(p);
    DirectMip d(p);
    // Probing would close this root outright, and a root that closes never
    // restarts.
    d.prmInt.Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
    auto mip = d.Make();
    mip->Optimize();
    ASSERT_EQ(mip->GetReturnCode(), VnlRetOk) << d.log.Text();
    EXPECT_EQ(d.Count(kRestartLine), 1u) << d.log.Text();
    EXPECT_EQ(d.Count("Starting Mixed Integer Optimizer"), 1u);
    EXPECT_EQ(d.Count("Completed Mixed Integer Optimizer"), 1u);
    ASSERT_GT(d.primal.GetNumSolutions(), 0);
    EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
    EXPECT_EQ(d.primal.GetStatus(), VnlSolStatOpt);
    // The proven bound covers both runs: the child's search below the
    // parent's incumbent proves it, whether or not the child finds it again.
    EXPECT_NEAR(d.infoDb.entries[VnlInfoDbMipBoundLP].value, e.optimum, 1e-4 * (1.0 + std::fabs(e.optimum)));
    EXPECT_EQ(mip->GetIntParams()->Value(VnlPrmIntMipRootHeuristicRens), 0);
    EXPECT_EQ(mip->GetIntParams()->Value(VnlPrmIntMipRootNodeHeuristicPump), 0);
    EXPECT_EQ(mip->GetIntParams()->Value(VnlPrmIntMipLocalNodeHeuristicRens), 0);
    EXPECT_EQ(mip->GetCounter(MipStatistics::kIntRestarts, false), 1);
    // The node count covers both runs.
    EXPECT_GE(d.infoInt.entries[VnlInfoIntMipNodes].value, 2);
}

// The restart model of a knapsack without cut rounds: its two rows and no
// cut-off row, since every column has a cost; the child's presolve reports
// it. The first knapsack of the family whose search restarts (the one above
// first) is the one judged.
TEST(BranchCutGlobalTest, TheRestartModelHasNoCutoffRowWhenMostColumnsHaveCosts) {
    std::unique_ptr<DirectMip> d;
    std::unique_ptr<Mip> mip;
    MipProblem p;
    bool found = false;
    for (int32_t seed = -1; seed < 40 && !found; ++seed) {
        p = seed < 0 ? Knapsack() : RestartCandidate(static_cast<uint32_t>(seed));
        mip.reset();  // it points into the harness it was made from
        d = std::make_unique<DirectMip>(p);
        // Probing would close this root outright, and a root that closes
        // never restarts.
        d->prmInt.Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
        d->prmInt.Entry(VnlPrmIntMipCuts).value = 0;
        mip = d->Make();
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        ASSERT_LE(d->Count(kRestartLine), 1u) << d->log.Text();
        found = d->Count(kRestartLine) == 1u;
    }
    ASSERT_TRUE(found) << "no knapsack of the family restarts";
    const Points e = EnumeratePoints(p);
    const std::string all = d->log.Text();
    const size_t restart = all.find(kRestartLine);
    const size_t child = all.find("Problem to be optimized has ", restart);
    ASSERT_NE(child, std::string::npos);
    EXPECT_EQ(all.compare(child, 40, "Problem to be optimized has 2 constraint"), 0) << all.substr(child, 80);
    EXPECT_NEAR(d->Objective(p), e.optimum, 1e-6);
}

// The knapsack with its objective carried by one free column z = -sum v x
// (row 2), a spare column y of cost `tiny` in no row and an objective
// constant: one or two of 14 columns have a cost.
MipProblem KnapsackWithObjectiveColumn(const MipProblem& knapsack, double tiny) {
    MipProblem p = knapsack;
    const int32_t z = p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 1.0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0.0, 1.0, tiny);
    const int32_t r = p.m;
    p.AddRow(VnlBndFx, 0.0, 0.0);
    for (int32_t j = 0; j < 12; ++j) {
        p.Set(r, j, -p.cost[static_cast<size_t>(j)]);
        p.cost[static_cast<size_t>(j)] = 0.0;
    }
    p.Set(r, z, 1.0);
    p.objConstant = 5.0;
    return p;
}

// What the callback sees of the parent's last node and the child's problem.
struct RestartWatch {
    double parentIncumbent = 0.0;  // user units, with the constant
    int32_t childRows = -1;
    uint8_t lastKey = 0;
    double lastLower = 0.0, lastUpper = 0.0;
    std::vector<double> lastRow;  // coefficients of the child's last row
};

int32_t WatchRestart(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<RestartWatch*>(user);
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    if (!driver) return 0;
    const double f = driver->GetDbStat(MipStatistics::kDbObjectiveFactor);
    if (driver->GetRestartCount() == 0) {
        // The root worker's solutions reach the driver after this call.
        double z = driver->GetDbStat(MipStatistics::kDbIncumbent);
        auto* worker = static_cast<TreeWorker*>(static_cast<NodeEndInfo*>(data)->worker);
        if (worker && worker->GetIncumbentPool().GetNumSolutions() > 0)
            z = std::min(z, worker->GetIncumbentPool().GetObjective(0));
        w.parentIncumbent = z / f;
        return 0;
    }
    if (w.childRows >= 0) return 0;
    const int32_t rows = driver->GetNumRows(), last = rows - 1;
    w.childRows = rows;
    const RowColData& b = *driver->GetRowBounds();
    w.lastKey = b.GetBoundKeys()[last];
    w.lastLower = b.GetLowerBounds()[last];
    w.lastUpper = b.GetUpperBounds()[last];
    w.lastRow.assign(static_cast<size_t>(driver->GetNumCols()), 0.0);
    const Matrix& a = *driver->GetMatrix();
    for (int32_t k = 0; k < a.GetNumVectors(); ++k)
        for (int32_t e = 0; e < a.GetLengths()[k]; ++e) {
            const int64_t at = a.GetBegins()[k] + e;
            const int32_t i = a.GetIndices()[at];
            if (a.IsColumnMajor() ? i == last : k == last)
                w.lastRow[static_cast<size_t>(a.IsColumnMajor() ? k : i)] = a.GetValues()[at];
        }
    return 0;
}

// The restart model gets the objective cut-off row when a solution exists,
// at most 15% of the columns have a cost and none of them is at most 1e-5:
// key Up, no lower bound, upper the incumbent less the constant, the costs
// as coefficients. A cost of 1e-6 leaves the row out.
TEST(BranchCutGlobalTest, TheRestartModelGetsTheCutoffRowWhereItIsAllowed) {
    struct Case {
        double tiny;
        bool row;
    };
    for (const Case c : {Case{0.0, true}, Case{2e-5, true}, Case{1e-6, false}}) {
        // The first knapsack of the family whose search restarts; each one
        // tried must end at its enumerated optimum whether or not it does.
        std::optional<MipProblem> found;
        std::unique_ptr<DirectMip> d;
        std::unique_ptr<Mip> mip;
        RestartWatch w;
        Points e;
        std::string label;
        for (uint32_t seed = 0; seed < 40 && !found; ++seed) {
            const MipProblem knapsack = RestartCandidate(seed);
            const MipProblem p = KnapsackWithObjectiveColumn(knapsack, c.tiny);
            e = EnumeratePoints(knapsack);
            label = "cost " + std::to_string(c.tiny) + " knapsack " + std::to_string(seed);
            mip.reset();  // it points into the harness it was made from
            d = std::make_unique<DirectMip>(p);
            d->prmInt.Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
            d->prmInt.Entry(VnlPrmIntMipCuts).value = 0;
            d->prmInt.Entry(VnlPrmIntPresolve).value = 0;
            w = RestartWatch{};
            mip = d->Make(nullptr, &WatchRestart, &w);
            mip->Optimize();
            ASSERT_EQ(mip->GetReturnCode(), VnlRetOk) << label;
            EXPECT_NEAR(d->Objective(p) + p.objConstant, e.optimum + p.objConstant, 1e-6) << label;
            ASSERT_LE(d->Count(kRestartLine), 1u) << label << "\n" << d->log.Text();
            if (d->Count(kRestartLine) == 1u) found = p;
        }
        ASSERT_TRUE(found.has_value()) << "no knapsack of the family restarts, cost " << c.tiny;
        const MipProblem& p = *found;
        ASSERT_GE(w.childRows, 0) << label;
        if (!c.row) {
            EXPECT_EQ(w.childRows, p.m) << label;
            continue;
        }
        ASSERT_EQ(w.childRows, p.m + 1) << label;
        EXPECT_EQ(w.lastKey, VnlBndUp) << label;
        EXPECT_LE(w.lastLower, -1e30) << label;
        // The parent's incumbent is a point of the knapsack no better than
        // the optimum.
        EXPECT_GE(w.parentIncumbent, e.optimum + p.objConstant - 1e-6) << label;
        EXPECT_NEAR(w.lastUpper, w.parentIncumbent - p.objConstant, 1e-6) << label;
        for (int32_t j = 0; j < p.n; ++j)
            EXPECT_NEAR(w.lastRow[static_cast<size_t>(j)], p.cost[static_cast<size_t>(j)], 1e-12) << label << " col " << j;
    }
}

// No restart after VnlPrmIntMipMaxRestarts restarts, in a sub-MIP, or when
// the run closes at the root.
TEST(BranchCutGlobalTest, NoRestartWhereNoneIsAllowed) {
    const MipProblem p = Knapsack();
    const Points e = EnumeratePoints(p);
    {
        DirectMip d(p);
        d.prmInt.Entry(VnlPrmIntMipMaxRestarts).value = 0;
        auto mip = d.Make();
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        EXPECT_EQ(d.Count(kRestartLine), 0u);
        EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
        EXPECT_EQ(mip->GetCounter(MipStatistics::kIntRestarts, false), 0);
        EXPECT_EQ(mip->GetIntParams()->Value(VnlPrmIntMipRootHeuristicRens), 1);
    }
    {
        DirectMip d(p);
        auto mip = d.Make();
        mip->SetRestartDepth(1);
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        EXPECT_EQ(d.Count(kRestartLine), 0u);
        EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
    }
    {
        DirectMip d(p, 1);
        auto mip = d.Make();
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        EXPECT_EQ(d.Count(kRestartLine), 0u);
    }
    {
        // The root LP is integral: the run closes at the root.
        MipProblem q;
        q.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 4.0, -1.0);
        q.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 4.0, -1.0);
        q.AddRow(VnlBndUp, -kInf, 6.0);
        q.Set(0, 0, 1.0);
        q.Set(0, 1, 1.0);
        DirectMip d(q);
        auto mip = d.Make();
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        EXPECT_EQ(d.Count(kRestartLine), 0u);
        EXPECT_NEAR(d.Objective(q), -6.0, 1e-9);
    }
}

// The solve's own optimum as debug solution passes every check, also through
// the restart; a feasible point the root's reductions cut off fails with
// VnlRetPosBug after the lines naming the bound.
TEST(BranchCutGlobalTest, DebugSolutionChecksOfTheGlobalBounds) {
    const MipProblem p = Knapsack();
    const Points e = EnumeratePoints(p);
    {
        DirectMip d(p);
        d.prmInt.Entry(VnlPrmIntMipCuts).value = 0;
        MipSolution debug = d.Point(p, e.optimal.front());
        auto mip = d.Make(&debug);
        mip->Optimize();
        EXPECT_EQ(mip->GetReturnCode(), VnlRetOk) << d.log.Text();
        EXPECT_EQ(d.Count("Bound change violating debug sol"), 0u);
        EXPECT_GE(d.Count("U0 End initial test"), 2u);
        EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
    }
    {
        // min -10 x0 - x1 - x2 over binaries with x0 + x1 + x2 <= 2: a user
        // cutoff of -10.5 makes the first propagation over the global bounds
        // fix x0 to 1, which the debug point x = 0 does not keep.
        MipProblem q;
        for (const double c : {-10.0, -1.0, -1.0}) q.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, c);
        q.AddRow(VnlBndUp, -kInf, 2.0);
        for (int32_t j = 0; j < 3; ++j) q.Set(0, j, 1.0);
        DirectMip d(q);
        d.prmDb.Entry(VnlPrmDbMipCutOff).value = -10.5;
        d.prmInt.Entry(VnlPrmIntPresolve).value = 0;
        MipSolution debug = d.Point(q, {0.0, 0.0, 0.0});
        auto mip = d.Make(&debug);
        int32_t code = 0;
        try {
            mip->Optimize();
        } catch (const Exc& x) {
            code = x.code;
        }
        EXPECT_EQ(code, VnlRetPosBug);
        EXPECT_GE(d.Count("Bound change violating debug sol lo : "), 1u) << d.log.Text();
        EXPECT_GE(d.Count("-org : 0"), 1u);
    }
}

// Solves that run every separator, probing and strong branching with their
// own optimum as debug solution pass every check: the debug solution is
// carried through presolve into the presolved space, the separators check
// the store they read, and implications and global bounds found under the
// objective cutoff are checked only while no incumbent is as good as the
// debug solution. The answers equal the enumerated optimum.
TEST(BranchCutGlobalTest, DebugSolutionsPassEveryCheckWithAllSeparatorsOn) {
    const auto allCuts = [](DirectMip& d) {
        for (const int32_t k : {VnlPrmIntMipCuts, VnlPrmIntMipMIRCuts, VnlPrmIntMipGomoryCuts, VnlPrmIntMipFlowCoverCuts,
                                VnlPrmIntMipCliqueCuts, VnlPrmIntMipImpliedBoundCuts, VnlPrmIntMipZeroHalfCuts})
            d.prmInt.Entry(k).value = 4;
        d.prmInt.Entry(VnlPrmIntMipLocalNodeCuts).value = 10;
    };
    int32_t solved = 0, reduced = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        MipProblem p = RandomIntegerMip(seed);
        // The direct solve minimises: a maximisation is solved negated.
        if (p.maximise)
            for (double& c : p.cost) c = -c;
        p.maximise = false;
        const Points e = EnumeratePoints(p);
        if (!e.feasible) continue;
        DirectMip d(p);
        allCuts(d);
        MipSolution debug = d.Point(p, e.optimal.front());
        auto mip = d.Make(&debug);
        int32_t code = 0;
        try {
            mip->Optimize();
            code = mip->GetReturnCode();
        } catch (const Exc& x) {
            code = x.code;
        }
        ASSERT_EQ(code, VnlRetOk) << d.log.Text().substr(d.log.Text().size() > 3000 ? d.log.Text().size() - 3000 : 0);
        EXPECT_EQ(d.Count("violating debug"), 0u);
        ASSERT_GT(d.primal.GetNumSolutions(), 0);
        EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
        ++solved;
        if (d.log.Text().find("Presolved problem has") != std::string::npos &&
            d.log.Text().find("Debug sol in branch and cut initial") != std::string::npos)
            ++reduced;
    }
    EXPECT_GT(solved, 150);
    EXPECT_GT(reduced, 100);
}

// The same on MIPLIB 3 models: each is solved once, and again with that
// solution as debug solution; both reach CBC's optimum.
TEST(BranchCutGlobalTest, MiplibSolvesPassTheirOwnOptimumAsDebugSolution) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    for (const char* name : {"p0033", "flugpl", "egout", "p0201"}) {
        SCOPED_TRACE(name);
        MipProblem p;
        ASSERT_TRUE(ReadMiplibMip(name, p));
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
        ASSERT_TRUE(cbc.optimal);
        std::vector<double> x;
        {
            DirectMip d(p);
            d.prmInt.Entry(VnlPrmIntMipMaxNodes).value = 100000;
            auto mip = d.Make();
            mip->Optimize();
            ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
            ASSERT_GT(d.primal.GetNumSolutions(), 0);
            EXPECT_NEAR(d.Objective(p) + p.objConstant, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
            const double* v = d.primal.GetSolution(0)->GetXxConst();
            x.assign(v, v + p.n);
        }
        DirectMip d(p);
        d.prmInt.Entry(VnlPrmIntMipMaxNodes).value = 100000;
        MipSolution debug = d.Point(p, x);
        auto mip = d.Make(&debug);
        int32_t code = 0;
        try {
            mip->Optimize();
            code = mip->GetReturnCode();
        } catch (const Exc& ex) {
            code = ex.code;
        }
        ASSERT_EQ(code, VnlRetOk) << d.log.Text().substr(d.log.Text().size() > 3000 ? d.log.Text().size() - 3000 : 0);
        EXPECT_EQ(d.Count("violating debug"), 0u);
        ASSERT_GT(d.primal.GetNumSolutions(), 0);
        EXPECT_EQ(d.primal.GetStatus(), VnlSolStatOpt);
        EXPECT_NEAR(d.Objective(p) + p.objConstant, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
    }
}

// What the restart took out of the problem, recounted in the child: without
// presolve the child's branch and cut works on the restart model itself,
// whose column bounds are the parent's global bounds at the restart.
struct RestartReductionWatch {
    const MipProblem* p = nullptr;
    bool seen = false;
    int64_t fixed = 0, removed = 0;          // recounted
    int64_t driverFixed = -1, driverRemoved = -1;  // as the child's driver holds them
};

int32_t WatchRestartChild(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<RestartReductionWatch*>(user);
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    if (!driver || driver->GetRestartCount() == 0 || w.seen) return 0;
    w.seen = true;
    const MipProblem& p = *w.p;
    const uint8_t* keys = driver->GetColBounds()->GetBoundKeys();
    if (driver->GetNumCols() != p.n) return 0;
    for (int32_t j = 0; j < p.n; ++j)
        if (keys[j] == VnlBndFx && p.colKey[static_cast<size_t>(j)] != VnlBndFx) ++w.fixed;
    std::vector<int32_t> openBefore(static_cast<size_t>(p.m), 0), openAfter(static_cast<size_t>(p.m), 0);
    for (const MipProblem::Entry& e : p.entries) {
        if (e.a == 0.0) continue;
        if (p.colKey[static_cast<size_t>(e.col)] != VnlBndFx) openBefore[static_cast<size_t>(e.row)] = 1;
        if (keys[e.col] != VnlBndFx) openAfter[static_cast<size_t>(e.row)] = 1;
    }
    for (int32_t i = 0; i < p.m; ++i)
        if (openBefore[static_cast<size_t>(i)] && !openAfter[static_cast<size_t>(i)]) ++w.removed;
    w.driverFixed = driver->GetRestartFixedColumns();
    w.driverRemoved = driver->GetRestartRemovedRows();
    return 0;
}

TEST(BranchCutGlobalTest, TheRestartCountsTheColumnsItFixesAndTheRowsItRemoves) {
    int64_t restarts = 0, fixed = 0, removed = 0;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        MipProblem p = RandomIntegerMip(seed);
        if (p.maximise)
            for (double& c : p.cost) c = -c;
        p.maximise = false;
        if (seed % 2 == 1) {
            // A row over the two columns of largest cost that never binds:
            // once the root fixes both, nothing is left of it.
            std::vector<int32_t> order(static_cast<size_t>(p.n));
            for (int32_t j = 0; j < p.n; ++j) order[static_cast<size_t>(j)] = j;
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return std::fabs(p.cost[static_cast<size_t>(a)]) > std::fabs(p.cost[static_cast<size_t>(b)]);
            });
            const int32_t a = order[0], b = order[1];
            const int32_t r = p.AddRow(VnlBndUp, -kInf, p.colUp[static_cast<size_t>(a)] + p.colUp[static_cast<size_t>(b)]);
            p.Set(r, a, 1.0);
            p.Set(r, b, 1.0);
        }
        DirectMip d(p);
        d.prmInt.Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
        d.prmInt.Entry(VnlPrmIntPresolve).value = 0;
        RestartReductionWatch w;
        w.p = &p;
        auto mip = d.Make(nullptr, &WatchRestartChild, &w);
        mip->Optimize();
        ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
        if (d.Count(kRestartLine) == 0) {
            EXPECT_EQ(mip->GetRestartFixedColumns(), 0);
            continue;
        }
        ++restarts;
        // The child works strictly below the parent's incumbent, whose
        // solutions its problem may exclude: the answer still comes out as
        // the optimum, proven.
        const Points e = EnumeratePoints(p);
        ASSERT_GT(d.primal.GetNumSolutions(), 0);
        EXPECT_NEAR(d.Objective(p), e.optimum, 1e-6);
        EXPECT_EQ(d.primal.GetStatus(), VnlSolStatOpt);
        if (!w.seen) continue;  // the child closed before a node ended
        fixed += w.fixed;
        removed += w.removed;
        EXPECT_EQ(mip->GetRestartFixedColumns(), w.fixed);
        EXPECT_EQ(mip->GetRestartRemovedRows(), w.removed);
        EXPECT_EQ(w.driverFixed, w.fixed);
        EXPECT_EQ(w.driverRemoved, w.removed);
    }
    EXPECT_GE(restarts, 5);
    EXPECT_GT(fixed, 0);
    EXPECT_GT(removed, 0);
}

// The root LP re-solve of the strengthening falls back on safer simplex
// settings when its solve fails numerically, and keeps them in the driver's
// tables for the rest of the run; the caller's tables stay as they were.
struct FallbackWatch {
    int64_t calls = 0;
    bool fired = false;
    int32_t pendingAtEnd = -1;
    // The driver's settings before the failure and after the fallback.
    std::vector<int32_t> intsBefore, intsAfter;
    double markoBefore = 0.0, markoAfter = 0.0;
};

constexpr int32_t kFallbackInts[] = {VnlPrmIntInternal1, VnlPrmIntInternal3, VnlPrmIntSimPerturbLevel,
                                     VnlPrmIntSimShifting, VnlPrmIntSimScale, VnlPrmIntSimScaleHotstart};

int32_t WatchRootLpFallback(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<FallbackWatch*>(user);
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    // The top run only: the sub-MIPs call the same callback.
    if (!driver || driver->GetRestartCount() != 0 || driver->GetIntStat(MipStatistics::kIntSubMipLevel, false) != 0)
        return 0;
    const auto read = [&](std::vector<int32_t>& ints, double& marko) {
        ints.clear();
        for (const int32_t k : kFallbackInts) ints.push_back(driver->GetIntParams().Value(k));
        marko = driver->GetDbParams().Value(VnlPrmDbSimTolMarko);
    };
    if (w.calls++ == 0) {
        read(w.intsBefore, w.markoBefore);
        driver->FailNextRootLpSolves(1);
    } else if (!w.fired && driver->GetPendingRootLpFailures() == 0) {
        w.fired = true;
        read(w.intsAfter, w.markoAfter);
    } else if (w.fired) {
        // Kept for the rest of the run.
        std::vector<int32_t> ints;
        double marko = 0.0;
        read(ints, marko);
        if (ints != w.intsAfter || marko != w.markoAfter) w.pendingAtEnd = -2;
    }
    if (w.pendingAtEnd != -2) w.pendingAtEnd = driver->GetPendingRootLpFailures();
    return 0;
}

TEST(BranchCutGlobalTest, TheRootLpResolveFallsBackOnSaferSettingsAndKeepsThem) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    struct Case {
        double marko, clamped;
    };
    // Models whose root strengthening re-solves the root LP with nodes to
    // follow, so that the node-end callback sees the settings afterwards.
    for (const char* name : {"p0033", "flugpl", "p0201"}) {
        SCOPED_TRACE(name);
        MipProblem p;
        ASSERT_TRUE(ReadMiplibMip(name, p));
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
        ASSERT_TRUE(cbc.optimal);
        for (const Case c : {Case{0.008, 0.15}, Case{0.9, 0.6}, Case{0.3, 0.3}}) {
            SCOPED_TRACE(c.marko);
            DirectMip d(p);
            d.prmInt.Entry(VnlPrmIntMipMaxNodes).value = 100000;
            for (const int32_t k : kFallbackInts) d.prmInt.Entry(k).value = 0;
            d.prmDb.Entry(VnlPrmDbSimTolMarko).value = c.marko;
            FallbackWatch w;
            auto mip = d.Make(nullptr, &WatchRootLpFallback, &w);
            mip->Optimize();
            ASSERT_EQ(mip->GetReturnCode(), VnlRetOk);
            ASSERT_GT(d.primal.GetNumSolutions(), 0);
            EXPECT_EQ(d.primal.GetStatus(), VnlSolStatOpt);
            EXPECT_NEAR(d.Objective(p) + p.objConstant, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
            // The caller's tables are never touched.
            for (const int32_t k : kFallbackInts) EXPECT_EQ(d.prmInt.Value(k), 0);
            EXPECT_EQ(d.prmDb.Value(VnlPrmDbSimTolMarko), c.marko);
            ASSERT_TRUE(w.fired);
            EXPECT_EQ(w.pendingAtEnd, 0);
            EXPECT_EQ(w.intsBefore, std::vector<int32_t>(6, 0));
            EXPECT_EQ(w.markoBefore, c.marko);
            EXPECT_EQ(w.intsAfter, (std::vector<int32_t>{1, 1, 60, 1, 1, 1}));
            EXPECT_EQ(w.markoAfter, c.clamped);
        }
    }
}


}  // namespace
}  // namespace mipsolver::test
