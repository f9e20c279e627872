// Local and global bound and type changes of the tree worker: their side
// effects on the node-LP copy, the start flags, the active sets, the
// propagation, the Logics counts and the crossed-bounds flag, and the
// refusal of positions outside the stores.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "TreeWorkerWorld.h"
#include "mip/logics/Cover.h"

namespace mipsolver::test {
namespace {

// Rows: r0 continuous, cost 0, x0 + x1 + x2 <= 2 (a clique over the three
// binaries); r1 x3 + x4 >= 1. Columns: x0, x1, x2 binaries; x3 integer in
// [2, 8]; x4 continuous in [0, 5].
WorkerProblem Problem() {
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 2, 8, 1);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 1);
    p.AddRow(VnlBndUp, -1e30, 2);
    p.AddRow(VnlBndLo, 1, 1e30);
    for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1.0);
    p.Set(1, 3, 1.0);
    p.Set(1, 4, 1.0);
    return p;
}

class TreeWorkerBoundsTest : public ::testing::Test {
protected:
    static constexpr int32_t kX0 = 2, kX1 = 3, kX3 = 5, kX4 = 6;

    TreeWorkerBoundsTest() : world(Problem()), w(world.AddWorker()) {
        // A cover over x0, x1 with capacity 1, in both stores.
        for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
            Cover c(w.GetEnv(), 7);
            int32_t members[2] = {kX0, kX1};
            int32_t signs[2] = {1, 1};
            c.SetMembers(2, members, signs, 1, -1);
            store->GetCoverGraph().AddCover(c);
        }
    }

    Bound local(int32_t p) {
        Bound b;
        w.GetLocalBound(p, b.key, b.lower, b.upper);
        return b;
    }
    // The fixed-at-one count of the stored cover in a store.
    int32_t fixedOnes(Logics& store) {
        for (const Cover* c : store.GetCoverGraph().GetCovers())
            if (c) return c->GetNumFixedOne();
        return -1;
    }

    TreeWorkerWorld world;
    TreeWorker& w;
};

TEST_F(TreeWorkerBoundsTest, PositionsOutsideTheStoresRaiseBeforeAnyChange) {
    const int32_t end = 2 + 5;
    for (const int32_t p : {-1, -1000, end, end + 3}) {
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"TightenLocalLower", [&] { double v = 1; w.TightenLocalLower(p, v, false, false, true, true); }},
            {"TightenLocalUpper", [&] { double v = 0; w.TightenLocalUpper(p, v, false, false, true, true); }},
            {"TightenLocalLower also global", [&] { double v = 1; w.TightenLocalLower(p, v, true, false, true, true); }},
            {"TightenGlobalLower", [&] { double v = 1; w.TightenGlobalLower(p, v, true); }},
            {"TightenGlobalUpper", [&] { double v = 0; w.TightenGlobalUpper(p, v, true); }},
            {"TightenGlobalBounds", [&] { w.TightenGlobalBounds(p, VnlBndFx, 1, 1, true); }},
            {"TightenLocalBounds", [&] {
                 uint8_t k = VnlBndFx;
                 double l = 1, u = 1;
                 w.TightenLocalBounds(p, k, l, u, true, false, true, true, true);
             }},
            {"SetLocalBound", [&] { w.SetLocalBound(p, VnlBndFx, 1, 1, false, true, true, true, true); }},
            {"SetVarType", [&] { w.SetVarType(p, VnlVarTypeCont, false, true, true); }},
            {"UpdateActiveSets", [&] { w.UpdateActiveSets(p); }},
            {"GetLocalBound", [&] { local(p); }},
        };
        for (const auto& [name, call] : calls) {
            // With a debug solution attached the checks would read the
            // position first: the range test must come before.
            MipSolution debug(&world.env);
            debug.AddRows(2);
            debug.AddColumns(5);
            w.SetDebugSolution(&debug, 0);
            w.SetDebugSolutionActive(true);
            w.SetDbCounter(8, DBL_MAX);
            EXPECT_EQ(CodeOf(call), 33) << name << " at " << p;
            w.SetDebugSolution(nullptr, 0);
        }
        EXPECT_EQ(CodeOf([&] { w.SetSolutionStatus(p < 0 ? p : end + w.GetCutRowRoom(), VnlStaLo, 0, 0); }), 33);
    }
    // Nothing moved: every bound as the problem gives it.
    for (int32_t p = 0; p < end; ++p) {
        Bound g;
        w.GetGlobalBound(p, g.key, g.lower, g.upper);
        EXPECT_TRUE(SameBound(local(p), g)) << p;
    }
    EXPECT_TRUE(SameBound(local(kX3), {VnlBndRa, 2, 8}));
}

TEST_F(TreeWorkerBoundsTest, AFreedCostlessBasicRowLeavesTheActiveSetAndReturnsWithTheStamp) {
    // Slack basis: row 0 is basic.
    ASSERT_GE(w.GetLocalActiveRows().PositionOf(0), 0);
    w.SetLocalBound(0, VnlBndFr, -1e30, 1e30, false, true, true, true, true);
    EXPECT_LT(w.GetLocalActiveRows().PositionOf(0), 0);
    EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveLocalRowsRemoved), 1u);
    // The global row is still bounded: still active there.
    EXPECT_GE(w.GetGlobalActiveRows().PositionOf(0), 0);
    // Back: entered with the current stamp (inside the node LP, so the
    // entered-outside count stays).
    w.AdvanceNodeStamp();
    w.AdvanceNodeStamp();
    w.SetLocalBound(0, VnlBndUp, -1e30, 2, false, true, true, true, true);
    EXPECT_EQ(w.GetLocalActiveRows().GetValue(0), 2);
    EXPECT_EQ(w.GetActiveSetCounter(TreeWorker::ActiveLocalRowsEntered), 0u);
    // Without updateState the sets stay as they are.
    w.SetLocalBound(0, VnlBndFr, -1e30, 1e30, false, true, false, true, true);
    EXPECT_GE(w.GetLocalActiveRows().PositionOf(0), 0);
}

TEST_F(TreeWorkerBoundsTest, IntersectingAFreeGlobalRowFreesItLocally) {
    w.GetGlobalRowBounds().SetBoundKey(1, VnlBndFr);
    w.SetLocalBound(1, VnlBndRa, 3, 4, false, true, true, true, true);
    EXPECT_EQ(local(1).key, VnlBndFr);
    // A requested free key keeps the requested bounds.
    w.SetLocalBound(1, VnlBndFr, -6, 7, false, true, true, true, true);
    EXPECT_EQ(local(1).lower, -6);
    EXPECT_EQ(local(1).upper, 7);
    // A column is always cut to its global bounds.
    w.SetLocalBound(kX3, VnlBndRa, 0, 20, false, true, true, true, true);
    EXPECT_TRUE(SameBound(local(kX3), {VnlBndRa, 2, 8}));
    EXPECT_TRUE(SameBound({w.GetLpColBounds().GetBoundKeys()[3], w.GetLpColBounds().GetLowerBounds()[3],
                           w.GetLpColBounds().GetUpperBounds()[3]},
                          {VnlBndRa, 2, 8}));
}

TEST_F(TreeWorkerBoundsTest, GlobalTighteningInTentativeModeChangesNothingAndReportsAChange) {
    w.SetTentative(true);
    double v = 5;
    EXPECT_TRUE(w.TightenGlobalLower(kX3, v, true));
    EXPECT_TRUE(w.TightenGlobalBounds(kX3, VnlBndFx, 4, 4, true));
    w.SetTentative(false);
    Bound g;
    w.GetGlobalBound(kX3, g.key, g.lower, g.upper);
    EXPECT_TRUE(SameBound(g, {VnlBndRa, 2, 8}));
    EXPECT_TRUE(w.TightenGlobalLower(kX3, v, true));
    w.GetGlobalBound(kX3, g.key, g.lower, g.upper);
    EXPECT_TRUE(SameBound(g, {VnlBndRa, 5, 8}));
    EXPECT_TRUE(SameBound(local(kX3), {VnlBndRa, 2, 8}));  // the local bound does not follow
}

TEST_F(TreeWorkerBoundsTest, AnIntegerLowerBoundWithinTheToleranceStays) {
    double v = 2.0000005;
    EXPECT_FALSE(w.TightenLocalLower(kX3, v, false, false, true, true));
    EXPECT_EQ(v, 2.0000005);
    EXPECT_EQ(local(kX3).lower, 2);
    v = 2.4;
    EXPECT_TRUE(w.TightenLocalLower(kX3, v, false, false, true, true));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(w.GetDomainProp().GetColumnData()->GetLowerBounds()[3], 3);
    EXPECT_EQ(w.GetLpColBounds().GetLowerBounds()[3], 3);
}

TEST_F(TreeWorkerBoundsTest, FixingsOfBinariesAreCountedInBothStoresOnce) {
    double v = 1;
    EXPECT_TRUE(w.TightenLocalLower(kX0, v, false, false, true, true));
    EXPECT_EQ(local(kX0).key, VnlBndFx);
    EXPECT_EQ(fixedOnes(w.GetGlobalLogics()), 1);
    EXPECT_EQ(fixedOnes(w.GetLocalLogics()), 1);
    // Back to the range with the Logics told: unfixed at 1.
    w.SetLocalBound(kX0, VnlBndRa, 0, 1, false, true, true, true, true);
    EXPECT_EQ(fixedOnes(w.GetGlobalLogics()), 0);
    EXPECT_EQ(fixedOnes(w.GetLocalLogics()), 0);
    // With the propagation reporting to the stores itself, still once.
    w.GetDomainProp().SetUseLogics(true);
    v = 1;
    w.TightenLocalLower(kX1, v, false, false, true, true);
    EXPECT_EQ(fixedOnes(w.GetGlobalLogics()), 1);
    EXPECT_EQ(fixedOnes(w.GetLocalLogics()), 1);
    w.SetLocalBound(kX1, VnlBndRa, 0, 1, false, true, true, true, true);
    EXPECT_EQ(fixedOnes(w.GetLocalLogics()), 0);
    // A global lower bound that fixes x0: a range asked for locally with the
    // global bounds intersected is the fixing in force, and counted.
    w.GetDomainProp().SetUseLogics(false);
    w.GetGlobalColBounds().SetBoundKey(0, VnlBndFx);
    w.GetGlobalColBounds().SetLowerBound(0, 1);
    w.SetLocalBound(kX0, VnlBndRa, 0, 1, false, true, true, true, true);
    EXPECT_EQ(local(kX0).key, VnlBndFx);
    EXPECT_EQ(fixedOnes(w.GetLocalLogics()), 1);
    EXPECT_EQ(fixedOnes(w.GetGlobalLogics()), 1);
}

// An upper bound tightened past a fixing at 1 crosses the bounds (lower 1 over
// upper 0): the fixing in force is still the one at the lower bound, which is
// what the unfixing on a revert takes back, and the cover step's recount
// agrees with it. Every count matches a recount from the local lower bounds
// after each step, and the reverts bring the counts back to zero.
TEST_F(TreeWorkerBoundsTest, CrossedFixingsAreCountedAtTheirLowerBoundThroughRecountsAndReverts) {
    constexpr int32_t kX2 = 4;
    // In place of the fixture's cover: (1 - x1) + x2 + x0 <= 1, in both stores.
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
        store->GetCoverGraph().Clear();
        Cover c(w.GetEnv(), 7);
        int32_t members[3] = {kX0, kX1, kX2};
        int32_t signs[3] = {1, 0, 1};
        c.SetMembers(3, members, signs, 1, -1);
        ASSERT_TRUE(store->GetCoverGraph().AddCover(c));
    }
    const auto expectRecount = [&](const char* step) {
        SCOPED_TRACE(step);
        for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()})
            for (const Cover* c : store->GetCoverGraph().GetCovers()) {
                if (!c) continue;
                int32_t ones = 0, zeros = 0;
                for (int32_t s = 0; s < c->GetNumMembers(); ++s) {
                    const Bound b = local(c->GetMemberIndices()[static_cast<size_t>(s)]);
                    if (b.key != VnlBndFx) continue;
                    ++((c->IsPositive(s) ? b.lower == 1.0 : b.lower == 0.0) ? ones : zeros);
                }
                EXPECT_EQ(c->GetNumFixedOne(), ones);
                EXPECT_EQ(c->GetNumFixedZero(), zeros);
            }
    };
    double v = 1;
    w.TightenLocalLower(kX1, v, false, false, true, true);
    expectRecount("x1 fixed at 1");
    v = 0;
    w.TightenLocalUpper(kX1, v, false, false, true, true);
    ASSERT_EQ(local(kX1).key, VnlBndFx);
    ASSERT_EQ(local(kX1).lower, 1.0);
    ASSERT_EQ(local(kX1).upper, 0.0);
    expectRecount("x1 crossed");
    v = 1;
    w.TightenLocalLower(kX2, v, false, false, true, true);
    expectRecount("x2 fixed at 1");
    int32_t count = 0;
    // The cover is tight with x0 free: the step fixes x0 at 0.
    EXPECT_EQ(w.PropagateCovers(count, INT64_MAX), 5);
    EXPECT_EQ(local(kX0).key, VnlBndFx);
    EXPECT_EQ(local(kX0).upper, 0.0);
    expectRecount("cover step");
    for (const int32_t p : {kX2, kX1, kX0}) w.SetLocalBound(p, VnlBndRa, 0, 1, false, true, true, true, true);
    expectRecount("reverted");
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()})
        for (const Cover* c : store->GetCoverGraph().GetCovers())
            if (c) {
                EXPECT_EQ(c->GetNumFixedOne(), 0);
                EXPECT_EQ(c->GetNumFixedZero(), 0);
            }
}

TEST_F(TreeWorkerBoundsTest, ALocalTighteningThatAlsoTightensGloballyLeavesTheFixingToTheGlobalStep) {
    double v = 1;
    EXPECT_TRUE(w.TightenLocalLower(kX0, v, true, false, true, true));
    EXPECT_EQ(local(kX0).key, VnlBndFx);
    Bound g;
    w.GetGlobalBound(kX0, g.key, g.lower, g.upper);
    EXPECT_EQ(g.key, VnlBndFx);
    // The global fixing takes x0 out of the graphs instead of counting it.
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()})
        for (const Cover* c : store->GetCoverGraph().GetCovers())
            if (c) {
                EXPECT_EQ(c->GetNumFixedOne(), 0);
            }
}

TEST_F(TreeWorkerBoundsTest, CrossedBoundsAreFlaggedOnlyWhenTheStateIsUpdated) {
    w.ClearCrossCheckPending();
    w.SetLocalBound(kX4, VnlBndRa, 3, 3 - 2e-6, false, true, false, false, false);
    EXPECT_FALSE(w.IsCrossCheckPending());
    EXPECT_TRUE(w.IsLocalBoundCrossed(kX4, 1e-6));
    w.SetLocalBound(kX4, VnlBndRa, 3, 3 - 2e-6, false, true, true, false, false);
    EXPECT_TRUE(w.IsCrossCheckPending());
    w.ClearCrossCheckPending();
    w.SetLocalBound(kX4, VnlBndRa, 3, 3 - 5e-7, false, true, true, false, false);
    EXPECT_FALSE(w.IsCrossCheckPending());
}

TEST_F(TreeWorkerBoundsTest, AStoredStatusTakesItsBoundAndClearsTheStartFlags) {
    w.SetSolutionStatus(kX3, VnlStaUp, 123, 0.5);
    EXPECT_EQ(w.GetNodeSolution().GetXxConst()[3], 8);
    EXPECT_EQ(w.GetNodeSolution().GetKxConst()[3], VnlStaUp);
    EXPECT_EQ(w.GetLpSolution().GetXxConst()[3], 8);
    EXPECT_FALSE(w.IsPrimalStartValid() || w.IsDualStartValid() || w.IsLuStartValid());
    w.SetSolutionStatus(kX4, VnlStaSb, 2.5, 0);
    EXPECT_EQ(w.GetNodeSolution().GetXxConst()[4], 2.5);
    // A cut slot writes the cut row of both cut solutions.
    ASSERT_GT(w.GetCutRowRoom(), 0);
    w.GetCutRowBounds().SetLowerBound(0, -4);
    w.SetSolutionStatus(2 + 5 + 0, VnlStaLo, 99, 1.5);
    EXPECT_EQ(w.GetCutSolution().GetXsConst()[2], -4);
    EXPECT_EQ(w.GetCutSolution2().GetKsConst()[2], VnlStaLo);
}

TEST_F(TreeWorkerBoundsTest, BoundListsCountWhatTheyChange) {
    struct Case {
        const char* name;
        uint8_t key0;
        double lo0, up0;
        uint8_t type;
        uint8_t key1;
        double lo1, up1;
        int64_t loosened, added, fixed, fixedInteger;
    };
    const std::vector<Case> cases = {
        {"upper to range", VnlBndUp, -1e30, 5, VnlVarTypeCont, VnlBndRa, 0, 5, 0, 1, 0, 0},
        {"range widened", VnlBndRa, 0, 5, VnlVarTypeCont, VnlBndRa, 0, 7, 1, 0, 0, 0},
        {"range fixed", VnlBndRa, 0, 5, VnlVarTypeCont, VnlBndFx, 2, 2, 0, 0, 1, 0},
        {"integer row fixed", VnlBndRa, 0, 5, VnlVarTypeInt, VnlBndFx, 2, 2, 0, 0, 1, 1},
        {"free to fixed", VnlBndFr, 0, 0, VnlVarTypeCont, VnlBndFx, 1, 1, 0, 2, 1, 0},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld fresh(Problem());
        TreeWorker& v = fresh.AddWorker();
        v.GetGlobalRowBounds().SetType(1, c.type);
        v.SetLocalBound(1, c.key0, c.lo0, c.up0, false, true, false, false, false);
        v.SetVarType(1, c.type, false, true, false);
        int64_t applied = 0, loosened = 0, added = 0, fixed = 0, fixedInteger = 0;
        const int32_t row = 1;
        const uint8_t type = c.type;
        v.ApplyRowBoundList(1, &row, &type, &c.key1, &c.lo1, &c.up1, applied, loosened, added, fixed, fixedInteger,
                            false, true);
        EXPECT_EQ(applied, 1) << c.name;
        EXPECT_EQ(loosened, c.loosened) << c.name;
        EXPECT_EQ(added, c.added) << c.name;
        EXPECT_EQ(fixed, c.fixed) << c.name;
        EXPECT_EQ(fixedInteger, c.fixedInteger) << c.name;
    }
}

TEST_F(TreeWorkerBoundsTest, ALocalTypeIsNeverWeakerThanTheGlobalOne) {
    struct Case {
        int32_t p;
        uint8_t requested, expected;
    };
    for (const Case& c : std::vector<Case>{{kX0, VnlVarTypeCont, VnlVarTypeBin},
                                           {kX3, VnlVarTypeBin, VnlVarTypeBin},
                                           {kX3, VnlVarTypeCont, VnlVarTypeInt},
                                           {kX4, VnlVarTypeInt, VnlVarTypeInt}}) {
        w.SetVarType(c.p, c.requested, false, true, true);
        EXPECT_EQ(w.GetLocalColBounds().GetTypes()[c.p - 2], c.expected) << c.p;
        EXPECT_EQ(w.GetLpColBounds().GetTypes()[c.p - 2], c.expected) << c.p;
        EXPECT_EQ(w.GetDomainProp().GetColumnData()->GetTypes()[c.p - 2], c.expected) << c.p;
        w.SetVarType(c.p, w.GetGlobalColBounds().GetTypes()[c.p - 2], false, true, false);
    }
}

TEST_F(TreeWorkerBoundsTest, BothSidesTightenTogetherAndReportTheValuesInForce) {
    uint8_t key = VnlBndRa;
    double lower = 3.5, upper = 7.2;
    EXPECT_TRUE(w.TightenLocalBounds(kX3, key, lower, upper, false, false, true, true, true));
    EXPECT_TRUE(key == VnlBndRa && lower == 4 && upper == 7);
    key = VnlBndRa;
    lower = 1;
    upper = 9;
    EXPECT_FALSE(w.TightenLocalBounds(kX3, key, lower, upper, false, false, true, true, true));
    EXPECT_TRUE(lower == 1 && upper == 9);  // no change: the request stays
    EXPECT_TRUE(SameBound(local(kX3), {VnlBndRa, 4, 7}));
}


// The recomputation of the four active sets after a restore of the LP state,
// on states the bound and status operations never leave behind (keys and
// statuses written straight into the stores and solutions): each membership,
// the statuses the fixings force and the entry and departure counts follow
// the rules worked out here from scratch.
TEST(TreeWorkerActiveSets, TheRecomputationFollowsTheRulesOnScrambledStates) {
    const int8_t statuses[] = {VnlStaBa, VnlStaLo, VnlStaUp, VnlStaFx};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        TreeWorkerWorld world(RandomProblem(seed, 8, 30));
        TreeWorker& w = world.AddWorker();
        TreeWorker::NodeLpResult result;
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), result), TreeWorker::LpOptimal);
        const int32_t m = w.GetNumRows(), n = w.GetNumCols();
        std::mt19937 rng(seed);
        const auto pick = [&](uint32_t outOf) { return rng() % outOf == 0; };
        RowColData& localRows = w.GetLocalRowBounds();
        RowColData& globalRows = w.GetGlobalRowBounds();
        RowColData& localCols = w.GetLocalColBounds();
        RowColData& globalCols = w.GetGlobalColBounds();
        MipSolution& node = w.GetNodeSolution();
        MipSolution& lp = w.GetLpSolution();
        const std::vector<int32_t> rowToLp(w.GetRowToLpMap().begin(), w.GetRowToLpMap().end());
        const std::vector<int32_t> colToLp(w.GetColToLpMap().begin(), w.GetColToLpMap().end());
        for (int32_t r = 0; r < m; ++r) {
            if (pick(3)) localRows.SetBoundKey(r, VnlBndFr);
            if (pick(4)) globalRows.SetBoundKey(r, VnlBndFr);
            node.GetKs()[r] = statuses[rng() % 4];
        }
        for (int32_t j = 0; j < n; ++j) {
            if (pick(3)) {
                localCols.SetBoundKey(j, VnlBndFx);
                localCols.SetUpperBound(j, localCols.GetLowerBounds()[j]);
            }
            if (pick(4)) {
                globalCols.SetBoundKey(j, VnlBndFx);
                globalCols.SetUpperBound(j, globalCols.GetLowerBounds()[j]);
            }
            node.GetKx()[j] = statuses[rng() % 4];
        }
        for (int32_t q = 0; q < w.GetNumLpCols(); ++q) lp.GetKx()[q] = statuses[rng() % 4];

        const auto lpIndex = [](const std::vector<int32_t>& map, int32_t k, int32_t size) {
            const int32_t q = map[static_cast<size_t>(k)];
            return q >= 0 && q < size ? q : -1;
        };
        // The expected statuses: a globally fixed nonbasic column is at its
        // fixing in the node solution, and a locally fixed nonbasic LP column
        // in the LP solution.
        std::vector<int8_t> nodeKx(node.GetKxConst(), node.GetKxConst() + n);
        std::vector<int8_t> lpKx(lp.GetKxConst(), lp.GetKxConst() + w.GetNumLpCols());
        for (int32_t j = 0; j < n; ++j) {
            int8_t& s = nodeKx[static_cast<size_t>(j)];
            if (globalCols.GetBoundKeys()[j] == VnlBndFx && s != VnlStaBa) s = VnlStaFx;
            const int32_t q = lpIndex(colToLp, j, w.GetNumLpCols());
            if (q >= 0 && localCols.GetBoundKeys()[j] == VnlBndFx && s != VnlStaBa)
                lpKx[static_cast<size_t>(q)] = VnlStaFx;
        }
        struct Set {
            const SparseVector<int64_t>& set;
            int32_t entered, removed;
            std::vector<bool> before, expected;
        };
        std::vector<Set> sets;
        using T = TreeWorker;
        sets.push_back({w.GetGlobalActiveRows(), T::ActiveGlobalRowsEntered, T::ActiveGlobalRowsRemoved, {}, {}});
        sets.push_back({w.GetLocalActiveRows(), T::ActiveLocalRowsEntered, T::ActiveLocalRowsRemoved, {}, {}});
        sets.push_back({w.GetGlobalActiveCols(), T::ActiveGlobalColsEntered, T::ActiveGlobalColsRemoved, {}, {}});
        sets.push_back({w.GetLocalActiveCols(), T::ActiveLocalColsEntered, T::ActiveLocalColsRemoved, {}, {}});
        for (int32_t k = 0; k < 4; ++k) {
            const bool rows = k < 2;
            const RowColData& bounds = k == 0 ? globalRows : k == 1 ? localRows : k == 2 ? globalCols : localCols;
            Set& set = sets[static_cast<size_t>(k)];
            for (int32_t i = 0; i < (rows ? m : n); ++i) {
                set.before.push_back(set.set.PositionOf(i) >= 0);
                const uint8_t key = bounds.GetBoundKeys()[i];
                // A continuous costless free row with a basic slack, and a
                // column fixed at its fixing, need no place in the LP.
                const uint8_t type = bounds.GetTypes()[i];
                const bool continuous = type == VnlVarTypeCont || type == VnlVarTypeSemiCont;
                const bool idle = rows ? continuous && bounds.GetCosts()[i] == 0.0 && key == VnlBndFr &&
                                             node.GetKsConst()[i] == VnlStaBa
                                       : key == VnlBndFx && nodeKx[static_cast<size_t>(i)] == VnlStaFx;
                set.expected.push_back(!idle);
            }
        }
        std::vector<uint64_t> counters;
        for (int32_t k = 0; k < TreeWorker::kNumActiveSetCounters; ++k) counters.push_back(w.GetActiveSetCounter(k));

        w.RecomputeActiveSets();

        for (int32_t j = 0; j < n; ++j) EXPECT_EQ(node.GetKxConst()[j], nodeKx[static_cast<size_t>(j)]) << "x" << j;
        for (int32_t q = 0; q < w.GetNumLpCols(); ++q)
            EXPECT_EQ(lp.GetKxConst()[q], lpKx[static_cast<size_t>(q)]) << "LP column " << q;
        int32_t changes = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const Set& set = sets[static_cast<size_t>(k)];
            uint64_t entered = 0, removed = 0;
            for (size_t i = 0; i < set.expected.size(); ++i) {
                EXPECT_EQ(set.set.PositionOf(static_cast<int32_t>(i)) >= 0, set.expected[i])
                    << "set " << k << ", entry " << i;
                if (set.expected[i] == set.before[i]) continue;
                ++changes;
                const bool inLp = k < 2 ? lpIndex(rowToLp, static_cast<int32_t>(i), w.GetNumLpRows()) >= 0
                                        : lpIndex(colToLp, static_cast<int32_t>(i), w.GetNumLpCols()) >= 0;
                if (set.expected[i] && !inLp) ++entered;
                if (!set.expected[i]) ++removed;
            }
            EXPECT_EQ(w.GetActiveSetCounter(set.entered) - counters[static_cast<size_t>(set.entered)], entered)
                << "set " << k;
            EXPECT_EQ(w.GetActiveSetCounter(set.removed) - counters[static_cast<size_t>(set.removed)], removed)
                << "set " << k;
        }
        // The scrambling moved some memberships each time, or the counts
        // would check nothing.
        EXPECT_GT(changes, 0);
    }
}

}  // namespace
}  // namespace mipsolver::test
