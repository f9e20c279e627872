// Node installation: random walks over random trees checked after every move
// against a recomputation, the cutoff probe's way back to the node it found,
// the installation edge cases, and walks on p0201 with CBC's optimum attached
// as the debug solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "TreeWorkerWorld.h"
#include "mip/logics/Cover.h"

namespace mipsolver::test {
namespace {

// The fixed-literal counts of every cover of a graph against the local
// bounds.
std::string CoverCountMismatch(const CoverGraph& graph, TreeWorker& w, const char* name) {
    const int32_t m = w.GetNumRows();
    const RowColData& cols = w.GetLocalColBounds();
    for (const Cover* c : graph.GetCovers()) {
        if (!c) continue;
        int32_t ones = 0, zeros = 0;
        for (int32_t i = 0; i < c->GetNumMembers(); ++i) {
            const int32_t v = c->GetMemberIndices()[static_cast<size_t>(i)];
            if (v < m) continue;
            const int32_t j = v - m;
            if (cols.GetTypes()[j] != VnlVarTypeBin || cols.GetBoundKeys()[j] != VnlBndFx) continue;
            const double x = cols.GetLowerBounds()[j];
            const bool literalIsOne = c->IsPositive(i) ? x == 1.0 : x == 0.0;
            ++(literalIsOne ? ones : zeros);
        }
        if (ones != c->GetNumFixedOne() || zeros != c->GetNumFixedZero())
            return std::string(name) + ": a cover counts " + std::to_string(c->GetNumFixedOne()) + "/" +
                   std::to_string(c->GetNumFixedZero()) + " fixed at one/zero, the bounds say " +
                   std::to_string(ones) + "/" + std::to_string(zeros);
    }
    return {};
}

// Everything the worker keeps about the node it stands on, against the
// recomputation; empty when all agree.
std::string WorkerMismatch(TreeWorker& w, Node* node) {
    const int32_t m = w.GetNumRows();
    const int32_t n = w.GetNumCols();
    const std::vector<Bound> ref = ReferenceBounds(w, node);
    const RowColData& dpRows = *w.GetDomainProp().GetRowData();
    const RowColData& dpCols = *w.GetDomainProp().GetColumnData();
    for (int32_t p = 0; p < m + n; ++p) {
        Bound local;
        w.GetLocalBound(p, local.key, local.lower, local.upper);
        if (!SameBound(local, ref[static_cast<size_t>(p)])) return "local bounds of position " + std::to_string(p);
        const RowColData& dp = p < m ? dpRows : dpCols;
        const int32_t k = p < m ? p : p - m;
        if (!SameBound({dp.GetBoundKeys()[k], dp.GetLowerBounds()[k], dp.GetUpperBounds()[k]}, local))
            return "propagation's bounds of position " + std::to_string(p);
        const RowColData& lp = p < m ? w.GetLpRowBounds() : w.GetLpColBounds();
        if (!SameBound({lp.GetBoundKeys()[k], lp.GetLowerBounds()[k], lp.GetUpperBounds()[k]}, local))
            return "node-LP bounds of position " + std::to_string(p);
    }
    const std::map<int32_t, int64_t> vars = ReferencePathVars(node);
    const SparseVector<int64_t>& active = w.GetActiveVars();
    if (active.Nnz() != static_cast<int32_t>(vars.size())) return "activeVars holds " + std::to_string(active.Nnz());
    for (const auto& [p, depth] : vars)
        if (active.PositionOf(p) < 0 || active.GetValue(p) != depth)
            return "activeVars entry of position " + std::to_string(p);
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
        const char* name = store == &w.GetGlobalLogics() ? "global" : "local";
        std::string why = CoverCountMismatch(store->GetCliqueGraph(), w, name);
        if (why.empty()) why = CoverCountMismatch(store->GetCoverGraph(), w, name);
        if (!why.empty()) return why;
    }
    // The active sets by their rule, with the slack and column statuses of
    // the node solution.
    const MipSolution& sol = w.GetNodeSolution();
    for (int32_t r = 0; r < m; ++r)
        for (const bool global : {true, false}) {
            const RowColData& s = global ? w.GetGlobalRowBounds() : w.GetLocalRowBounds();
            const bool inactive = (s.GetTypes()[r] == VnlVarTypeCont || s.GetTypes()[r] == VnlVarTypeSemiCont) &&
                                  s.GetCosts()[r] == 0.0 && s.GetBoundKeys()[r] == VnlBndFr &&
                                  sol.GetKsConst()[r] == VnlStaBa;
            const SparseVector<int64_t>& set = global ? w.GetGlobalActiveRows() : w.GetLocalActiveRows();
            if ((set.PositionOf(r) >= 0) == inactive) return "active-row membership of row " + std::to_string(r);
        }
    for (int32_t j = 0; j < n; ++j)
        for (const bool global : {true, false}) {
            const RowColData& s = global ? w.GetGlobalColBounds() : w.GetLocalColBounds();
            const bool inactive = s.GetBoundKeys()[j] == VnlBndFx && sol.GetKxConst()[j] == VnlStaFx;
            const SparseVector<int64_t>& set = global ? w.GetGlobalActiveCols() : w.GetLocalActiveCols();
            if ((set.PositionOf(j) >= 0) == inactive) return "active-column membership of column " + std::to_string(j);
        }
    return {};
}

// The structures detection finds in the rows, and random covers over the
// binaries (members of both signs) in both stores.
void DetectLogics(TreeWorker& w, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int32_t> binaries;
    for (int32_t j = 0; j < w.GetNumCols(); ++j)
        if (w.GetGlobalColBounds().GetTypes()[j] == VnlVarTypeBin) binaries.push_back(w.GetNumRows() + j);
    for (int32_t k = 0; k < 25 && binaries.size() >= 3; ++k) {
        std::shuffle(binaries.begin(), binaries.end(), rng);
        const int32_t size = 2 + static_cast<int32_t>(rng() % 3);
        std::vector<int32_t> members(binaries.begin(), binaries.begin() + size);
        std::vector<int32_t> signs(static_cast<size_t>(size));
        for (int32_t& sign : signs) sign = static_cast<int32_t>(rng() % 2);
        const int32_t capacity = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(size - 1));
        for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
            Cover c(w.GetEnv(), w.GetNumRows() + w.GetNumCols());
            std::vector<int32_t> m = members, s = signs;
            c.SetMembers(size, m.data(), s.data(), k % 2 ? capacity : 1, -1);
            (k % 2 ? store->GetCoverGraph() : store->GetCliqueGraph()).AddCover(c);
        }
    }
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
        store->FindCliques(w.GetEnv(), w.GetNumRows(), w.GetNumCols(), w.GetGlobalRowBounds(),
                           w.GetGlobalColBounds(), w.GetColMatrix(), w.GetRowMatrix(), 1e-6);
        store->FindCovers(w.GetEnv(), w.GetNumRows(), w.GetNumCols(), w.GetGlobalRowBounds(),
                          w.GetGlobalColBounds(), w.GetColMatrix(), w.GetRowMatrix(), 1e-6);
    }
}

void RandomWalk(TreeWorkerWorld& world, TreeWorker& w, uint32_t seed, int32_t nodes, int32_t moves,
                const std::string& what) {
    std::mt19937 rng(seed);
    const std::vector<Node*> tree = GrowTree(world, w, rng, nodes);
    for (int32_t k = 0; k < moves; ++k) {
        Node* target = tree[rng() % tree.size()];
        w.InstallNode(target, true);
        ASSERT_EQ(w.GetCurrentNode(), target);
        const std::string why = WorkerMismatch(w, target);
        ASSERT_TRUE(why.empty()) << what << " seed " << seed << " move " << k << " to depth " << target->GetDepth()
                                 << ": " << why;
        if (k % 50 == 49) {
            ASSERT_EQ(CodeOf([&] { w.GetDomainProp().CheckConsistency(false); }), 0) << what;
        }
    }
}

class TreeWorkerRandomWalk : public ::testing::TestWithParam<uint32_t> {};

// After every move between random nodes the local bounds, the propagation's
// copy, the node-LP copy, activeVars, the Logics fixing counts and the
// active sets equal their recomputation; with the propagation reporting to
// the Logics stores itself, the counts still agree (no fixing counted twice).
TEST_P(TreeWorkerRandomWalk, EveryMoveLeavesTheWorkerOnItsTarget) {
    const uint32_t seed = GetParam();
    for (const bool propagationTellsLogics : {false, true}) {
        TreeWorkerWorld world(RandomProblem(seed, 12, 30));
        TreeWorker& w = world.AddWorker();
        DetectLogics(w, seed);
        w.GetDomainProp().SetUseLogics(propagationTellsLogics);
        ASSERT_TRUE(w.GetGlobalLogics().GetCliqueGraph().GetNumCovers() + w.GetGlobalLogics().GetCoverGraph().GetNumCovers() >
                    0);
        RandomWalk(world, w, seed, 120, 400, propagationTellsLogics ? "propagation tells Logics" : "worker tells Logics");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeWorkerRandomWalk, ::testing::Range(1u, 9u));

// ---- The cutoff probe's restore ---------------------------------------------------

// Everything of a node that the probe changes and must hand back: types,
// keys and bounds of the local, propagation and node-LP copies, the members
// (with their stamps) of the four active sets, and the tight and violated
// cover sets of both stores.
struct ProbeNodeState {
    std::vector<uint8_t> codes;
    std::vector<double> values;
    std::vector<std::vector<std::pair<int32_t, int64_t>>> activeSets;
    std::vector<std::vector<CoverKey>> keySets;

    // Without keySets the cover sets are left out: a propagation that tells
    // the Logics stores takes keys out of them as it processes the covers.
    ProbeNodeState(TreeWorker& w, bool withKeySets) {
        const DomainProp& dp = w.GetDomainProp();
        const RowColData* stores[] = {&w.GetLocalRowBounds(), &w.GetLocalColBounds(), dp.GetRowData(),
                                      dp.GetColumnData(), &w.GetLpRowBounds(), &w.GetLpColBounds()};
        const int32_t counts[] = {w.GetNumRows(), w.GetNumCols(), w.GetNumRows(), w.GetNumCols(),
                                  w.GetNumLpRows(), w.GetNumLpCols()};
        for (int32_t s = 0; s < 6; ++s)
            for (int32_t k = 0; k < counts[s]; ++k) {
                const uint8_t key = stores[s]->GetBoundKeys()[k];
                codes.push_back(stores[s]->GetTypes()[k]);
                codes.push_back(key);
                values.push_back(HasLowerBound(key) ? stores[s]->GetLowerBounds()[k] : 0.0);
                values.push_back(HasUpperBound(key) ? stores[s]->GetUpperBounds()[k] : 0.0);
            }
        for (const SparseVector<int64_t>* set : {&w.GetGlobalActiveRows(), &w.GetGlobalActiveCols(),
                                                 &w.GetLocalActiveRows(), &w.GetLocalActiveCols()}) {
            std::vector<std::pair<int32_t, int64_t>> members;
            for (int32_t p = 0; p < set->Nnz(); ++p)
                members.emplace_back(set->Items()[p].index, set->Items()[p].value);
            std::sort(members.begin(), members.end());
            activeSets.push_back(std::move(members));
        }
        if (!withKeySets) return;
        for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()})
            for (CoverGraph* g : {static_cast<CoverGraph*>(&store->GetCliqueGraph()), &store->GetCoverGraph()}) {
                keySets.emplace_back(g->GetTightCovers().begin(), g->GetTightCovers().end());
                keySets.emplace_back(g->GetViolatedCovers().begin(), g->GetViolatedCovers().end());
            }
    }
    bool operator==(const ProbeNodeState&) const = default;
    // The first part that differs from the other state, empty when none.
    std::string FirstDifference(const ProbeNodeState& other) const {
        for (size_t k = 0; k < codes.size() && k < other.codes.size(); ++k)
            if (codes[k] != other.codes[k]) return "type or key entry " + std::to_string(k / 2);
        for (size_t k = 0; k < values.size() && k < other.values.size(); ++k)
            if (values[k] != other.values[k]) return "bound entry " + std::to_string(k / 2);
        for (size_t k = 0; k < activeSets.size(); ++k)
            if (activeSets[k] != other.activeSets[k]) return "active set " + std::to_string(k);
        for (size_t k = 0; k < keySets.size(); ++k)
            if (keySets[k] != other.keySets[k]) return "cover key set " + std::to_string(k);
        return *this == other ? std::string() : "sizes";
    }
};

class CutoffProbeRestore : public ::testing::TestWithParam<uint32_t> {};

// At random nodes of a random tree the probe runs with its limit a little
// above the node LP's optimum, so that it fixes and tightens columns and
// propagates them. Afterwards the node is as it was (bounds and types of all
// three copies, active sets, cover sets), the Logics fixing counts agree with
// the bounds, the propagation's sums and lengths agree with a recomputation,
// and the bounds handed out lie inside the node's, each packed element equal
// to its arrays. Both ways of telling the Logics stores are covered.
TEST_P(CutoffProbeRestore, TheProbeLeavesTheNodeAsItFoundIt) {
    const uint32_t seed = GetParam();
    for (const bool propagationTellsLogics : {false, true}) {
        const char* what = propagationTellsLogics ? "propagation tells Logics" : "worker tells Logics";
        TreeWorkerWorld world(RandomProblem(seed, 12, 30));
        TreeWorker& w = world.AddWorker();
        world.driver.SetDbStat(1, DBL_MAX);
        world.driver.SetDbStat(10, DBL_MAX);
        world.driver.SetDbStat(12, 1.0);
        w.ReceiveDriverStatistics(world.driver);
        DetectLogics(w, seed);
        w.GetDomainProp().SetUseLogics(propagationTellsLogics);
        std::mt19937 rng(seed + 100);
        const std::vector<Node*> tree = GrowTree(world, w, rng, 80);
        const int32_t m = w.GetNumRows(), n = w.GetNumCols();
        RowColData rowsOut(w.GetEnv()), colsOut(w.GetEnv());
        rowsOut.Append(m);
        colsOut.Append(n);
        int32_t probes = 0, narrowed = 0;
        // Gaps above the integral objective's step, so that not every probe
        // ends in a cutoff.
        const double gaps[] = {1.25, 2.5, 4.0};
        for (int32_t k = 0; k < 120; ++k) {
            Node* target = tree[rng() % tree.size()];
            w.InstallNode(target, true);
            TreeWorker::NodeLpResult lr;
            if (w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr) != TreeWorker::LpOptimal) continue;
            const ProbeNodeState before(w, !propagationTellsLogics);
            const double incumbent = w.GetDbCounter(TreeWorker::DbIncumbent);
            int32_t status = -1;
            w.ProbeCutoffBounds(lr.objective + gaps[k % 3], status, rowsOut, colsOut);
            ++probes;
            const std::string changed = ProbeNodeState(w, !propagationTellsLogics).FirstDifference(before);
            ASSERT_TRUE(changed.empty()) << what << " seed " << seed << " move " << k << ": " << changed;
            for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
                std::string why = CoverCountMismatch(store->GetCliqueGraph(), w, what);
                if (why.empty()) why = CoverCountMismatch(store->GetCoverGraph(), w, what);
                ASSERT_TRUE(why.empty()) << "seed " << seed << " move " << k << ": " << why;
            }
            ASSERT_EQ(CodeOf([&] { w.GetDomainProp().CheckConsistency(true); }), 0)
                << what << " seed " << seed << " move " << k;
            EXPECT_EQ(w.GetDbCounter(TreeWorker::DbIncumbent), incumbent);
            EXPECT_FALSE(w.IsTentative());
            for (int32_t p = 0; p < m + n; ++p) {
                const RowColData& out = p < m ? rowsOut : colsOut;
                const int32_t q = p < m ? p : p - m;
                const RowColElem& e = out.GetElems()[q];
                const Bound b{out.GetBoundKeys()[q], out.GetLowerBounds()[q], out.GetUpperBounds()[q]};
                ASSERT_TRUE(SameBound({e.key, e.lower, e.upper}, b)) << what << " position " << p;
                Bound local;
                w.GetLocalBound(p, local.key, local.lower, local.upper);
                // The probe may find a column integral; a binary stays one.
                if ((p < m ? w.GetLocalRowBounds() : w.GetLocalColBounds()).GetTypes()[q] == VnlVarTypeBin) {
                    ASSERT_EQ(out.GetTypes()[q], VnlVarTypeBin) << what << " position " << p;
                }
                // Rows may also be dropped as redundant.
                if (status != 0 || p < m) continue;
                if (HasLowerBound(local.key)) {
                    ASSERT_TRUE(HasLowerBound(b.key)) << what << " position " << p;
                    ASSERT_GE(b.lower, local.lower - 1e-9) << what << " position " << p;
                }
                if (HasUpperBound(local.key)) {
                    ASSERT_TRUE(HasUpperBound(b.key)) << what << " position " << p;
                    ASSERT_LE(b.upper, local.upper + 1e-9) << what << " position " << p;
                }
                if (!SameBound(b, local)) ++narrowed;
            }
        }
        EXPECT_GT(probes, 10) << what;
        // With the propagation using the random covers every probe ends in a
        // conflict, whose way back is checked all the same.
        if (!propagationTellsLogics) {
            EXPECT_GT(narrowed, 0) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CutoffProbeRestore, ::testing::Range(1u, 5u));

// ---- Installation edge cases ----------------------------------------------------

class TreeWorkerInstallTest : public ::testing::Test {
protected:
    // x0, x1 binaries; x2 integer in [0, 10]; one row x0 + x1 + x2 <= 11.
    TreeWorkerInstallTest() : world(problem()), w(world.AddWorker()), root(world.tree->GetRoot()) {}

    static WorkerProblem problem() {
        WorkerProblem p;
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1);
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10);
        p.AddRow(VnlBndUp, -1e30, 11);
        for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1.0);
        return p;
    }

    // A child of parent that moves column j from [lo0, up0] to [lo1, up1].
    Node* child(Node* parent, int32_t j, double lo0, double up0, double lo1, double up1, bool diff = false) {
        BranchVar v = Branching(1 + j, {VnlBndRa, lo0, up0}, lo1, up1, true);
        v.withDiff = diff;
        return world.tree->CreateChild(parent, v);
    }

    Bound local(int32_t j) {
        Bound b;
        w.GetLocalBound(1 + j, b.key, b.lower, b.upper);
        return b;
    }

    TreeWorkerWorld world;
    TreeWorker& w;
    Node* root;
};

TEST_F(TreeWorkerInstallTest, MovesAlongTheTreeApplyAndUndoOnlyThePathsChanges) {
    Node* a = child(root, 2, 0, 10, 0, 5);  // depth 1: x2 <= 5
    Node* b = child(a, 2, 0, 5, 3, 5);      // depth 2: x2 >= 3
    Node* c = child(a, 0, 0, 1, 1, 1);      // depth 2, sibling of b: x0 = 1
    Node* d = child(b, 1, 0, 1, 0, 0);      // depth 3: x1 = 0
    Node* e = child(d, 2, 3, 5, 4, 4);      // depth 4: x2 = 4 again

    // Installing the current node changes nothing.
    w.InstallNode(root, true);
    EXPECT_EQ(w.GetActiveVars().Nnz(), 0);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 10}));

    // To a child: its change applied, its position entered with its depth.
    w.InstallNode(a, true);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 5}));
    EXPECT_EQ(w.GetActiveVars().GetValue(3), 1);

    // Down to e: x2 branched at depths 1, 2 and 4 keeps depth 1.
    w.InstallNode(e, true);
    EXPECT_TRUE(SameBound(local(2), {VnlBndFx, 4, 4}));
    EXPECT_TRUE(SameBound(local(1), {VnlBndFx, 0, 0}));
    EXPECT_EQ(w.GetActiveVars().GetValue(3), 1);
    EXPECT_EQ(w.GetActiveVars().Nnz(), 2);

    // Between siblings: b's change undone, c's applied, a's untouched.
    w.InstallNode(b, true);
    w.InstallNode(c, true);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 5}));
    EXPECT_TRUE(SameBound(local(0), {VnlBndFx, 1, 1}));
    EXPECT_TRUE(SameBound(local(1), {VnlBndRa, 0, 1}));
    EXPECT_EQ(w.GetActiveVars().Nnz(), 2);
    EXPECT_EQ(w.GetActiveVars().GetValue(1), 2);

    // To the parent without the target's change: only c's change is undone
    // and a's position stays.
    w.InstallNode(a, false);
    EXPECT_TRUE(SameBound(local(0), {VnlBndRa, 0, 1}));
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 5}));
    EXPECT_EQ(w.GetActiveVars().Nnz(), 1);
    EXPECT_EQ(w.GetActiveVars().GetValue(3), 1);

    // Leaving the depth-1 node removes the position.
    w.InstallNode(root, true);
    EXPECT_EQ(w.GetActiveVars().Nnz(), 0);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 10}));
}

TEST_F(TreeWorkerInstallTest, TheTargetsChangeWaitsForTheCallerUnlessARecordCarriesIt) {
    Node* plain = child(root, 2, 0, 10, 0, 5);
    Node* recorded = child(root, 2, 0, 10, 6, 10, true);
    w.InstallNode(plain, false);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 0, 10}));
    EXPECT_EQ(w.GetActiveVars().GetValue(3), 1);
    w.InstallNode(root, true);
    w.InstallNode(recorded, false);
    EXPECT_TRUE(SameBound(local(2), {VnlBndRa, 6, 10}));
}

TEST_F(TreeWorkerInstallTest, BrokenPathsRaiseAndLeaveTheCurrentNode) {
    Node* a = child(root, 2, 0, 10, 0, 5);
    // A node of another tree: the walkers pass a root without meeting.
    TreeWorkerWorld other(problem());
    Node* stranger = other.tree->CreateChild(other.tree->GetRoot(), Branching(3, {VnlBndRa, 0, 10}, 0, 4, true));
    EXPECT_EQ(CodeOf([&] { w.InstallNode(stranger, true); }), 33);
    EXPECT_EQ(w.GetCurrentNode(), root);
    // A node on the path without storage.
    Node bare(root, 99);
    EXPECT_EQ(CodeOf([&] { w.InstallNode(&bare, true); }), 33);
    EXPECT_EQ(w.GetCurrentNode(), root);
    // Leaving a node whose position is missing from activeVars.
    w.SetCurrentNode(a);
    EXPECT_EQ(CodeOf([&] { w.InstallNode(root, true); }), 33);
    EXPECT_EQ(w.GetCurrentNode(), a);
    EXPECT_EQ(CodeOf([&] { w.InstallNode(nullptr, true); }), 33);
}

// ---- MIPLIB 3 with a debug solution ----------------------------------------------

class TreeWorkerDebugMiplib : public ::testing::Test {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    }
};

// On p0201 with CBC's optimum attached: walks over trees whose every node
// keeps the optimum never raise; a branching that excludes it raises Exc 33
// after the debug lines, while the checks are active, and is let through
// once the incumbent is as good as the debug solution.
TEST_F(TreeWorkerDebugMiplib, P0201WalksKeepCbcsOptimumAndAnExcludingBranchRaises) {
    const std::string model = "p0201";
    const PeerSolution cbc = RunCbcSolution(tarvek::test::MiplibPath(model));
    ASSERT_TRUE(cbc.result.optimal) << cbc.result.output;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    const WorkerProblem p = ProblemOf(*loaded.model);
    std::map<std::string, double> byName(cbc.values.begin(), cbc.values.end());
    TreeWorkerWorld world(p);
    MipSolution debug(&world.env);
    debug.AddRows(p.m);
    debug.AddColumns(p.n);
    double objective = 0;
    for (int32_t j = 0; j < p.n; ++j) {
        const auto it = byName.find(p.colNames[j]);
        double x = it == byName.end() ? 0.0 : it->second;
        if (p.colType[j] != VnlVarTypeCont) x = std::round(x);
        debug.GetXx()[j] = x;
        objective += p.colCost[j] * x;
    }
    for (const WorkerProblem::Entry& e : p.entries) debug.GetXs()[e.row] += e.a * debug.GetXxConst()[e.col];
    LogCapture log(world.env);
    world.env.SetLogLevel(4);
    TreeWorker& w = world.AddWorker();
    LogCapture workerLog(*w.GetEnv());
    w.SetDebugSolution(&debug, objective);
    w.SetDebugSolutionActive(true);
    w.SetDbCounter(TreeWorker::DbIncumbent, DBL_MAX);
    ASSERT_TRUE(w.IsDebugSolutionActive());
    ASSERT_TRUE(w.IsDebugSolutionInNode());

    // A tree of 300 nodes, each fixing one binary at its debug value or
    // narrowing an integer around it.
    std::mt19937 rng(11);
    std::vector<Node*> nodes{world.tree->GetRoot()};
    while (nodes.size() < 300) {
        Node* parent = rng() % 2 == 0 ? nodes.back() : nodes[rng() % nodes.size()];
        const std::vector<Bound> b = ReferenceBounds(w, parent);
        const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(p.n));
        const Bound& x = b[static_cast<size_t>(p.m + j)];
        if (p.colType[j] == VnlVarTypeCont || x.key == VnlBndFx || x.lower >= x.upper) continue;
        const double v = debug.GetXxConst()[j];
        const bool down = rng() % 2 == 0;
        nodes.push_back(world.tree->CreateChild(
            parent, Branching(p.m + j, x, down ? x.lower : v, down ? v : x.upper, down)));
    }
    for (int32_t k = 0; k < 1000; ++k) {
        Node* target = nodes[rng() % nodes.size()];
        ASSERT_EQ(CodeOf([&] { w.InstallNode(target, true); }), 0) << "move " << k;
        if (k % 100 == 0) {
            ASSERT_TRUE(w.IsDebugSolutionInNode());
        }
    }

    // A child of the current node that excludes the optimum.
    Node* here = w.GetCurrentNode();
    const std::vector<Bound> b = ReferenceBounds(w, here);
    int32_t j = 0;
    while (p.colType[j] != VnlVarTypeBin || b[static_cast<size_t>(p.m + j)].key == VnlBndFx) ++j;
    const double wrong = 1.0 - debug.GetXxConst()[j];
    Node* excluding =
        world.tree->CreateChild(here, Branching(p.m + j, b[static_cast<size_t>(p.m + j)], wrong, wrong, wrong == 0.0));
    workerLog.pieces.clear();
    EXPECT_EQ(CodeOf([&] { w.InstallNode(excluding, true); }), 33);
    const std::vector<std::string> lines = workerLog.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("Bound change violating debug sol"), std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("-org : " + std::to_string(j)), std::string::npos) << lines.back();
    EXPECT_EQ(w.GetCurrentNode(), here);

    // An incumbent as good as the optimum switches the node checks off.
    w.InstallNode(world.tree->GetRoot(), true);
    w.SetDbCounter(TreeWorker::DbIncumbent, objective);
    EXPECT_FALSE(w.IsDebugSolutionActive());
    Node* excluding2 = world.tree->CreateChild(world.tree->GetRoot(),
                                               Branching(p.m + j, {VnlBndRa, 0, 1}, wrong, wrong, wrong == 0.0));
    EXPECT_EQ(CodeOf([&] { w.InstallNode(excluding2, true); }), 0);
}

}  // namespace
}  // namespace mipsolver::test
