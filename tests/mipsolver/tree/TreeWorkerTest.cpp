// The tree worker object: construction, per-separator settings, statistics
// and their exchange with the driver, the debug-solution checks, and the
// queue access of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "TreeWorkerWorld.h"
#include "numeric/LcgRandom.h"

namespace mipsolver::test {
namespace {

// Builds a problem whose expected values can be worked out by hand. Even columns are binary and
// odd ones integer in [0, 9], each with cost 1. Row i has coefficient 1 + j in column j for j =
// 0..i, cut off at the last column, and the upper limit 4 + i. With 2 rows and 3 columns the rows
// read x0 <= 4 and x0 + 2 x1 <= 5. Tests here rely on these costs, types and coefficients, so a
// change reaches many expected numbers.
WorkerProblem SmallProblem(int32_t rows, int32_t cols) {
    WorkerProblem p;
    for (int32_t j = 0; j < cols; ++j) p.AddCol(j % 2 ? VnlVarTypeInt : VnlVarTypeBin, VnlBndRa, 0, j % 2 ? 9 : 1, 1);
    for (int32_t i = 0; i < rows; ++i) {
        p.AddRow(VnlBndUp, -1e30, 4 + i);
        for (int32_t j = 0; j <= i && j < cols; ++j) p.Set(i, j, 1.0 + j);
    }
    return p;
}

TEST(TreeWorkerConstruction, CutRowRoomFollowsTheRowsAndTheShare) {
    // The share is given in tenths to keep the table in integers: 5 means 0.5. With 3 rows the
    // floor of 10 rows applies, so the room is 10 x 0.5 = 5; with 25 rows it is 12.5, cut to 12. A
    // share of 0 gives no room even though the row count is above the floor.
    struct Case {
        int32_t rows;
        int32_t shareTimes10;
        int32_t room;
    };
    // floor(max(rows, 10) x share).
    for (const Case& c : std::vector<Case>{{3, 5, 5}, {0, 5, 5}, {10, 5, 5}, {25, 5, 12}, {25, 0, 0}, {7, 15, 15}}) {
        TreeWorkerWorld world(SmallProblem(c.rows, 4), c.shareTimes10);
        TreeWorker& w = world.AddWorker();
        EXPECT_EQ(w.GetCutRowRoom(), c.room) << c.rows << " rows, share " << c.shareTimes10;
        EXPECT_EQ(w.GetRowCapacity(), c.rows + c.room);
        // Edge weights need an entry for rows, spare cut rows and the 4 columns alike, while the
        // active row set below starts with the problem's own rows and leaves the spare ones out.
        EXPECT_EQ(static_cast<int32_t>(w.GetEdgeWeights().size()), c.rows + c.room + 4);
        EXPECT_EQ(w.GetLocalActiveRows().Nnz(), c.rows);
        EXPECT_EQ(w.GetLocalActiveCols().Nnz(), 4);
    }
}

TEST(TreeWorkerConstruction, SeparatorSettingsFollowTheLongestRowAndTheColumns) {
    struct Case {
        int32_t rows, cols;
        int64_t longest;
    };
    // Row i holds columns 0..i, so the longest row has min(rows, cols)
    // entries.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {3, 5, 3}, {700, 650, 650}}) {
        TreeWorkerWorld world(SmallProblem(c.rows, c.cols));
        TreeWorker& w = world.AddWorker();
        const int64_t f = static_cast<int64_t>(0.2 * c.cols) + std::max<int64_t>(5000, 10 * c.longest);
        const int64_t g = static_cast<int64_t>(0.05 * c.cols) + std::max<int64_t>(100, 2 * c.longest);
        for (int32_t method = 1; method <= 12; ++method) {
            // Method 2 has no settings of its own; the loop below expects zeros in its whole row,
            // as in row 0.
            if (method == 2) continue;
            EXPECT_EQ(w.GetCutSetting(method, 4), f) << method;
            EXPECT_EQ(w.GetCutSetting(method, 9), g) << method;
            EXPECT_EQ(w.GetCutSetting(method, 12), 1);
            EXPECT_DOUBLE_EQ(w.GetCutSettingDb(method, 0), 0.2);
            EXPECT_DOUBLE_EQ(w.GetCutSettingDb(method, 5), 0.001);
        }
        for (int32_t s = 0; s < TreeWorker::kNumCutSettings; ++s) {
            EXPECT_EQ(w.GetCutSetting(0, s), 0);
            EXPECT_EQ(w.GetCutSetting(2, s), 0);
        }
    }
}

// Spot checks of slots whose value depends on the method, in contrast to the formulas and
// constants that the preceding test finds equal across methods.
TEST(TreeWorkerConstruction, SeparatorRowsDifferWhereTheirSeparatorsDo) {
    TreeWorkerWorld world(SmallProblem(3, 3));
    TreeWorker& w = world.AddWorker();
    struct Case {
        int32_t method, slot;
        int64_t value;
    };
    for (const Case& c : std::vector<Case>{{1, 0, 100},  {1, 5, 2},    {3, 5, 0},   {4, 1, 100}, {4, 8, 50},
                                           {5, 3, 1000}, {8, 8, 0},    {10, 3, 10}, {11, 3, 100}, {7, 1, 3},
                                           {12, 0, 10},  {9, 11, 5}})
        EXPECT_EQ(w.GetCutSetting(c.method, c.slot), c.value) << c.method << "/" << c.slot;
}

// The order runs over rows and columns together, here 6 + 9 = 15 positions. Fifteen distinct
// values with smallest 0 and largest 14 can only be a permutation of 0..14, whatever order the
// seed produced, so no particular shuffle is fixed here.
TEST(TreeWorkerConstruction, VarOrderIsAPermutationWhateverTheSeed) {
    for (const int32_t seed : {1, 2, 1234, 99991}) {
        TreeWorkerWorld world(SmallProblem(6, 9));
        // The seed has to be in place before AddWorker, because the order is already built when
        // that call returns.
        world.intPrm.Entry(VnlPrmIntRandomSeed).value = seed;
        TreeWorker& w = world.AddWorker();
        const auto& order = w.GetVarOrder();
        const auto& inverse = w.GetVarOrderInverse();
        ASSERT_EQ(order.size(), 15u);
        std::set<int32_t> seen(order.begin(), order.end());
        EXPECT_EQ(seen.size(), 15u);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), 14);
        // The inverse maps a position back to its place in the order; the two vectors must be
        // changed together or this round trip breaks.
        for (int32_t k = 0; k < 15; ++k) EXPECT_EQ(inverse[order[k]], k);
    }
    // One variable: the identity, and the shuffle draws nothing.
    TreeWorkerWorld world(SmallProblem(0, 1));
    TreeWorker& w = world.AddWorker();
    EXPECT_EQ(w.GetVarOrder()[0], 0);
    LcgRandom fresh(static_cast<uint32_t>(world.intPrm.Value(VnlPrmIntRandomSeed)));
    // Both generators start from the same seed, so their next numbers agree only if building the
    // worker has not advanced its own generator.
    EXPECT_EQ(w.GetEnv()->GetRandom().NextDouble(), fresh.NextDouble());
}

TEST(TreeWorkerConstruction, TheDriversSolutionsArriveOnce) {
    TreeWorkerWorld world(SmallProblem(2, 3));
    MipSolutionPool incumbents(&world.env);
    incumbents.SetCapacity(5);
    MipSolution a(&world.env);
    a.AddRows(2);
    a.AddColumns(3);
    a.GetXx()[0] = 1;
    MipSolution b(a);
    b.GetXx()[1] = 3;
    ASSERT_TRUE(incumbents.Insert(a, world.rows, world.cols, 0, nullptr, 0, 0, true));
    ASSERT_TRUE(incumbents.Insert(b, world.rows, world.cols, 0, nullptr, 0, 14, true));
    TreeWorkerSetup setup = world.Setup();
    setup.incumbentPool = &incumbents;
    // The same pool serves as incumbent and reference source. The counters below must still read 2
    // and not 4, so a solution offered through both pools is counted once.
    setup.referencePool = &incumbents;
    TreeWorker& w = *world.tree->AddWorker(setup);
    EXPECT_EQ(w.GetIncumbentPool().GetNumSolutions(), 2);
    EXPECT_EQ(w.GetReferencePool().GetNumSolutions(), 2);
    // The worker's pool has its own capacity: 10 here, although the driver's pool was set to 5.
    EXPECT_EQ(w.GetIncumbentPool().GetCapacity(), 10);
    EXPECT_EQ(w.GetDualSolutionPool().GetCapacity(), 100);
    std::set<int32_t> origins;
    for (int32_t k = 0; k < 2; ++k) origins.insert(w.GetIncumbentPool().GetWhere(k));
    // The origin codes 0 and 14 given at insertion survive the copy. They are compared as a set,
    // so the test does not depend on which solution comes first in the pool.
    EXPECT_EQ(origins, (std::set<int32_t>{0, 14}));
    // They came through the incumbent gate: counted as accepted, held by
    // the node pool for the driver, and the best one is the incumbent the
    // worker prunes against.
    EXPECT_EQ(w.GetCounter(128, false), 2);
    EXPECT_EQ(w.GetCounter(74, false), 2);
    EXPECT_EQ(w.GetCounter(75, false), 2);
    EXPECT_EQ(w.GetNodeSolutionPool().GetNumSolutions(), 2);
    EXPECT_EQ(w.GetDbCounter(TreeWorker::DbIncumbent), incumbents.GetObjective(0));
}

TEST(TreeWorkerConstruction, TheTreeNumbersItsWorkersAndRenumbersOnRemoval) {
    TreeWorkerWorld world(SmallProblem(2, 3));
    TreeWorker& a = world.AddWorker();
    world.AddWorker();
    TreeWorker& c = world.AddWorker();
    EXPECT_EQ(a.GetIndex(), 0);
    EXPECT_EQ(c.GetIndex(), 2);
    EXPECT_EQ(c.GetCurrentNode(), world.tree->GetRoot());
    EXPECT_TRUE(c.IsAtRoot());
    EXPECT_EQ(&c.GetTree()->GetBranchCut(), &world.driver);
    world.tree->RemoveWorker(1);
    // Removing worker 1 moves the last worker down to index 1, but the object stays where it is:
    // the reference c remains valid and the tree returns the same address. An index kept across a
    // removal may therefore name another worker, while a reference to a remaining one still holds.
    EXPECT_EQ(c.GetIndex(), 1);
    EXPECT_EQ(world.tree->GetWorker(1), &c);
    // Two workers are left, so index 2 is now one past the end. CodeOf gives the error code of the
    // call, or 0 if it raises none; 33 is the internal error.
    EXPECT_EQ(CodeOf([&] { world.tree->RemoveWorker(2); }), 33);
    // A tree may be built without a driver; it is asking for the driver that fails.
    Tree orphan(&world.env, nullptr);
    EXPECT_EQ(CodeOf([&] { orphan.GetBranchCut(); }), 33);
    // The driver's root edge weights (rows, then columns) reach a new
    // worker; a vector of another length is not kept.
    const std::vector<double> wrong(4, 3.0);
    world.driver.StoreRootEdgeWeights(wrong.data(), 4);
    EXPECT_FALSE(world.driver.HasRootEdgeWeights());
    std::vector<double> root(5);
    for (int32_t k = 0; k < 5; ++k) root[static_cast<size_t>(k)] = 2.0 + k;
    world.driver.StoreRootEdgeWeights(root.data(), 5);
    TreeWorker& d = world.AddWorker();
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(d.GetEdgeWeights()[static_cast<size_t>(k)], 2.0 + k);
    // Entries 0..4 cover the 2 rows and 3 columns that the driver stored. Entry 5 lies behind them
    // and keeps the starting weight 1.
    EXPECT_EQ(d.GetEdgeWeights()[5], 1.0);
}

// Each setup differs from a valid one in a single item: a column count of 4 for a problem with 3,
// then a null row matrix. The setup is rebuilt in between so that the second failure cannot come
// from the first change.
TEST(TreeWorkerConstruction, MissingOrMismatchedDataIsAnInternalError) {
    TreeWorkerWorld world(SmallProblem(2, 3));
    TreeWorkerSetup setup = world.Setup();
    setup.numCols = 4;
    EXPECT_EQ(CodeOf([&] { world.tree->AddWorker(setup); }), 33);
    setup = world.Setup();
    setup.rowMatrix = nullptr;
    EXPECT_EQ(CodeOf([&] { world.tree->AddWorker(setup); }), 33);
    // A failed AddWorker must not leave a partly built worker in the tree's list.
    EXPECT_EQ(world.tree->GetNumWorkers(), 0);
}

// ---- Statistics, counters and clocks -----------------------------------------

class TreeWorkerStatisticsTest : public ::testing::Test {
protected:
    // With 2 rows and 3 columns, positions 0 and 1 are the rows and 2 to 4 the columns. The tests
    // in this group use these positions directly.
    TreeWorkerStatisticsTest() : world(SmallProblem(2, 3)), w(world.AddWorker()) {}
    // The world must be declared before w: members are initialized in declaration order, and w
    // refers to a worker that the world creates.
    TreeWorkerWorld world;
    TreeWorker& w;
};

TEST_F(TreeWorkerStatisticsTest, CountersCheckTheirIndexAndLeaveTheTablesOnError) {
    w.SetCounter(139, 5);
    world.driver.GetStatistics().PrevInt(98) = 7;  // counter 121 takes statistic 98's base
    w.ReceiveDriverStatistics(world.driver);
    // Set again after the receive, so that the checks below do not depend on what the exchange
    // does to counter 139.
    w.SetCounter(139, 5);
    // With true the base is added to the run's own count: 0 + 7 for counter 121. Counter 139 gets
    // no base from the driver, so it reads 5 either way.
    EXPECT_EQ(w.GetCounter(121, true), 7);
    EXPECT_EQ(w.GetCounter(139, true), 5);
    for (const int32_t bad : {140, -1}) {
        EXPECT_EQ(CodeOf([&] { w.GetCounter(bad, false); }), 33);
        EXPECT_EQ(CodeOf([&] { w.SetCounter(bad, 3); }), 33);
        EXPECT_EQ(CodeOf([&] { w.AddCounter(bad, 3); }), 33);
    }
    // Index 139 is the last valid one. That it still holds 5 shows that the index is checked
    // before anything is written, for set and add alike.
    EXPECT_EQ(w.GetCounter(139, false), 5);
    w.AddCounter(139, 2);
    EXPECT_EQ(w.GetCounter(139, false), 7);
    for (const int32_t bad : {-1, 5, 6, 23}) EXPECT_EQ(CodeOf([&] { w.GetDbCounter(bad); }), 33) << bad;
    // Index 10 can be read but not set, because it is derived from entries 8 and 9, as the cutoff
    // test shows. Indices 5 and 6 are refused in both directions although they lie inside the
    // range.
    for (const int32_t bad : {-1, 5, 6, 10, 23}) EXPECT_EQ(CodeOf([&] { w.SetDbCounter(bad, 1); }), 33) << bad;
    // Slot 1 is a stamp, which can be set but not added to. In the next call it is slot 10 that is
    // out of range.
    EXPECT_EQ(CodeOf([&] { w.AddHeurStat(0, 1, 1); }), 33);
    EXPECT_EQ(CodeOf([&] { w.UpdateHeurStatDb(0, 10, 1); }), 33);
}

// Entry 10 is computed on reading from the limits in 8 and 9. If the objective can take integer
// values only, a solution better than 5 is worth at most 4, so the cutoff may drop below 5 but not
// below 4, where it would exclude such a solution.
TEST_F(TreeWorkerStatisticsTest, TheCutoffIsTheSmallerLimitAndThePropagationsOnAnIntegralObjective) {
    w.SetDbCounter(8, 5);
    w.SetDbCounter(9, 7);
    // Costs 1 on integer columns: the propagation's cutoff lies below 5.
    ASSERT_TRUE(w.GetDomainProp().AllObjectiveIntegral());
    const double cutoff = w.GetDbCounter(10);
    EXPECT_LT(cutoff, 5);
    EXPECT_GE(cutoff, 4);
    // A continuous cost column: the plain minimum.
    WorkerProblem p = SmallProblem(2, 3);
    // One continuous column with a nonzero cost is enough to lose the integrality argument. The
    // cutoff is then min(5, 7) = 5, and min(9, 7) = 7 once entry 8 is raised.
    p.colType[1] = VnlVarTypeCont;
    TreeWorkerWorld other(p);
    TreeWorker& v = other.AddWorker();
    v.SetDbCounter(8, 5);
    v.SetDbCounter(9, 7);
    EXPECT_EQ(v.GetDbCounter(10), 5);
    v.SetDbCounter(8, 9);
    EXPECT_EQ(v.GetDbCounter(10), 7);
}

TEST_F(TreeWorkerStatisticsTest, HeuristicRowsStartAsStampsAndRunningMeans) {
    for (int32_t h : {0, 15}) {
        for (int32_t s = 0; s < 10; ++s) {
            // Slots that hold a stamp start far in the past at -10000, so that a first comparison
            // with a current count sees a large distance; the other slots are plain counts from 0.
            const bool stamp = s == 1 || s == 2 || s == 3 || s == 5 || s == 7 || s == 9;
            EXPECT_EQ(w.GetHeurStat(h, s), stamp ? -10000 : 0) << s;
            EXPECT_EQ(w.GetHeurLevelStat(h, 4, s), stamp ? -10000 : 0) << s;
        }
        // Slot 0 keeps a minimum, so it starts at the largest double and the first value replaces
        // it.
        EXPECT_EQ(w.GetHeurStatDb(h, 0), DBL_MAX);
        EXPECT_EQ(w.GetHeurLevelStatDb(h, 2, 0), DBL_MAX);
    }
    // Slots 1 and 2 hold running means over n earlier runs: the new mean is (value + n x old) / (n
    // + 1). For slot 2, n is count slot 4, and for slot 1 it is count slot 6. The mean has to be
    // updated before its count is raised, otherwise the new run is weighted as if it were already
    // included.
    w.UpdateHeurStatDb(3, 2, 8.0);  // no run counted: the value itself
    EXPECT_EQ(w.GetHeurStatDb(3, 2), 8.0);
    w.AddHeurStat(3, 4, 1);
    w.UpdateHeurStatDb(3, 2, 2.0);  // (2 + 1 x 8) / 2
    EXPECT_EQ(w.GetHeurStatDb(3, 2), 5.0);
    w.AddHeurStat(3, 6, 3);
    w.UpdateHeurStatDb(3, 1, 4.0);  // (4 + 3 x 0) / 4
    EXPECT_EQ(w.GetHeurStatDb(3, 1), 1.0);
    w.UpdateHeurStatDb(3, 0, 6.0);
    // 9 is larger than the stored 6, so the minimum stays.
    w.UpdateHeurStatDb(3, 0, 9.0);
    EXPECT_EQ(w.GetHeurStatDb(3, 0), 6.0);
    w.SetHeurStat(3, 1, 42);
    // The reset returns the stamps to -10000 but keeps the counts: slot 4 still holds the one run
    // added above. The means depend on those counts.
    w.ResetNodeStatistics();
    EXPECT_EQ(w.GetHeurStat(3, 1), -10000);
    EXPECT_EQ(w.GetHeurStat(3, 4), 1);
}

TEST_F(TreeWorkerStatisticsTest, ClocksCountOnlyWhenTimingAndGoToTheDriversSlots) {
    w.StartClock(4);
    w.StopClock(4);
    EXPECT_EQ(w.GetClockSeconds(4), 0.0);  // timing off
    world.intPrm.Entry(VnlPrmIntMipDoTiming).value = 1;
    // The timing choice is taken when a worker is built, so a second worker is needed; w was
    // created with timing off.
    TreeWorker& t = world.AddWorker();
    ASSERT_TRUE(t.IsTiming());
    for (int32_t c = 0; c < TreeWorker::kNumClocks; ++c) {
        t.StartClock(c);
        // The volatile sink keeps the compiler from dropping the loop, which would leave an
        // interval too short to measure as more than 0.
        volatile double sink = 0;
        for (int k = 0; k < 20000; ++k) sink = sink + std::sqrt(static_cast<double>(k));
        t.StopClock(c);
        ASSERT_GT(t.GetClockSeconds(c), 0.0) << c;
    }
    // The times are copied first because sending them sets the worker's clocks back to 0.
    std::vector<double> seconds(TreeWorker::kNumClocks);
    for (int32_t c = 0; c < TreeWorker::kNumClocks; ++c) seconds[c] = t.GetClockSeconds(c);
    t.SendClockTimes(world.driver);
    for (int32_t c = 0; c < TreeWorker::kNumClocks; ++c) EXPECT_EQ(t.GetClockSeconds(c), 0.0);
    // Worker clock c goes to slot c, but 3 and 4 swap and 13..17 move up.
    const MipStatistics& stats = world.driver.GetStatistics();
    EXPECT_EQ(stats.ActivityTime(3), seconds[4]);
    EXPECT_EQ(stats.ActivityTime(4), seconds[3]);
    EXPECT_EQ(stats.ActivityTime(12), seconds[12]);
    // Clocks 13 to 17 land one slot higher, in 14 to 18, so no worker clock feeds slot 13.
    EXPECT_EQ(stats.ActivityTime(13), 0.0);
    EXPECT_EQ(stats.ActivityTime(14), seconds[13]);
    EXPECT_EQ(stats.ActivityTime(18), seconds[17]);
}

// Statistic k carries 1000 + k as its value and 5000 + k as its base, so a wrong table entry shows
// which statistic was read instead. Counter 1 must read 1004 with base 5004, since it is fed by
// statistic 4.
TEST_F(TreeWorkerStatisticsTest, StatisticsTravelBetweenWorkerAndDriverByTheirTables) {
    MipStatistics& stats = world.driver.GetStatistics();
    for (int32_t k = 0; k < 100; ++k) {
        stats.Int(k) = 1000 + k;
        stats.PrevInt(k) = 5000 + k;
    }
    for (int32_t s = 0; s < 13; ++s) stats.Db(s) = 0.5 + s;
    world.driver.SetRunTimes(3.0, 4.0);
    w.ReceiveDriverStatistics(world.driver);
    struct Pair {
        int32_t counter, statistic;
    };
    for (const Pair& p : std::vector<Pair>{{0, 0},   {1, 4},   {2, 2},   {4, 5},   {6, 7},   {9, 10},  {10, 11},
                                           {11, 13}, {12, 12}, {17, 18}, {18, 19}, {23, 24}, {25, 27}, {26, 26},
                                           {38, 44}, {39, 41}, {42, 46}, {45, 39}, {46, 40}, {47, 79}, {55, 87},
                                           {56, 54}, {60, 58}, {62, 52}, {66, 65}, {72, 71}, {73, 74}, {77, 78},
                                           {78, 73}, {79, 45}, {114, 97}, {121, 98}}) {
        EXPECT_EQ(w.GetCounter(p.counter, false), 1000 + p.statistic) << "counter " << p.counter;
        EXPECT_EQ(w.GetBaseCounter(p.counter), 5000 + p.statistic) << "counter " << p.counter;
    }
    EXPECT_EQ(w.GetCounter(5, false), 0);  // no statistic feeds counter 5
    EXPECT_EQ(w.GetDbCounter(8), 1.5);     // the incumbent: driver's double statistic 1
    EXPECT_EQ(w.GetDbCounter(16), 12.5);
    EXPECT_EQ(w.GetDriverTime(), 3.0);
    EXPECT_EQ(w.GetDriverTimeWithBase(), 4.0);

    // Away from the root only the node part goes back.
    for (int32_t k = 0; k < 100; ++k) stats.Int(k) = 0;
    for (int32_t i = 80; i < 140; ++i) w.SetCounter(i, i);
    w.SetCounter(45, 77);
    Node* child = world.tree->CreateChild(world.tree->GetRoot(), Branching(2, {VnlBndRa, 0, 1}, 0, 0, true));
    // The current node decides what is sent: away from the root, the root part must stay behind.
    w.SetCurrentNode(child);
    w.SendStatistics(world.driver, false);
    for (const Pair& p : std::vector<Pair>{{80, 25}, {82, 26}, {88, 33}, {93, 38}, {95, 41}, {104, 45}, {103, 53},
                                           {105, 79}, {113, 87}, {115, 97}, {116, 54}, {120, 58}, {126, 59},
                                           {125, 60}, {128, 75}, {129, 77}})
        EXPECT_EQ(stats.Int(p.statistic), p.counter) << "statistic " << p.statistic;
    EXPECT_EQ(stats.Int(2), 0);   // a root-only statistic
    EXPECT_EQ(stats.Int(39), 77); // max(0, counter 45)
    // At the root the root part goes too, added to what is there.
    w.SetCurrentNode(world.tree->GetRoot());
    w.SendStatistics(world.driver, false);
    EXPECT_EQ(stats.Int(2), 95);
    EXPECT_EQ(stats.Int(88), 105);
    // Counter 80 has now been sent twice, giving 80 + 80 = 160. Sending adds and does not clear
    // the worker's counters, so without a reset between two sends the same counts enter the driver
    // twice.
    EXPECT_EQ(stats.Int(25), 160);
    // The driver clears the run counters after taking them.
    w.ResetRunCounters(true);
    EXPECT_EQ(w.GetCounter(125, false), 0);
    EXPECT_EQ(w.GetCounter(95, false), 95);
    w.ResetRunCounters(false);
    EXPECT_EQ(w.GetCounter(95, false), 0);
    EXPECT_EQ(w.GetCounter(114, false), 114);
    EXPECT_EQ(w.GetCounter(137, false), 137);
}

// ---- Queue access, node records and small operations ---------------------------

TEST_F(TreeWorkerStatisticsTest, TheQueueTakesNodesThroughTheWorker) {
    Node* root = world.tree->GetRoot();
    EXPECT_EQ(w.GetNumQueuedNodes(), 0);
    // The keys start at 9 so that the zeros below prove that they were written, not merely left
    // alone.
    double a = 9, b = 9, c = 9, d = 9, e = 9;
    // Without a node-LP solution there is no fractional candidate: the keys
    // stay 0.
    w.EvaluateNodeForQueue(&w, root, &a, &b, &c, &d, &e);
    EXPECT_TRUE(a == 0 && b == 0 && c == 0 && d == 0 && e == 0);
    w.QueueNode(root, 1, 2, 3, 4, 5);
    EXPECT_EQ(w.GetNumQueuedNodes(), 1);
    EXPECT_EQ(w.GetNodeQueue().GetFirstKey(root), 1.0);
    w.UnqueueNode(root);
    EXPECT_EQ(w.GetNumQueuedNodes(), 0);
    // An empty queue yields a null node, which callers have to expect.
    EXPECT_EQ(w.SelectNextNode(false), nullptr);
    w.UnqueueNode(root);  // never an error
}

TEST_F(TreeWorkerStatisticsTest, NodeRecordsHoldWhatChangedSinceTheNodeStarted) {
    Node* child = world.tree->CreateChild(world.tree->GetRoot(), Branching(2, {VnlBndRa, 0, 1}, 0, 0, true));
    w.SetCurrentNode(child);
    w.BeginNodeRecord();
    // A row freed on both sides with other stored bounds: no record.
    w.SetLocalBound(0, VnlBndFr, -5, 5, false, false, false, false, false);
    // Starting the record again takes the present bounds as the new reference, so the freeing of
    // row 0 just above is not itself a change. What follows on row 0 alters only the stored
    // numbers of a free row, which have no effect.
    w.BeginNodeRecord();
    w.SetLocalBound(0, VnlBndFr, -7, 9, false, false, false, false, false);
    w.SetLocalBound(3, VnlBndRa, 2, 5, false, true, true, true, true);
    w.SetVarType(4, VnlVarTypeCont, false, true, false);
    w.RecordNodeBoundChanges();
    // Position 3 is the column 3 - rows; position 4 the next one.
    const int32_t rows = w.GetNumRows();
    // The changes go to the current node's diff, and rows and columns are kept in separate lists.
    // Column entries use column indices: position 3 with 2 rows is column 1, whose bounds went
    // from [0, 9] to [2, 5].
    const NodeDiff& d = child->GetDiff();
    EXPECT_EQ(d.GetRowBounds().Size(), 0);
    ASSERT_EQ(d.GetColBounds().Size(), 1);
    EXPECT_EQ(d.GetColBounds().Indices()[0], 3 - rows);
    EXPECT_EQ(d.GetColBounds().OldLowers()[0], 0);
    EXPECT_EQ(d.GetColBounds().NewLowers()[0], 2);
    EXPECT_EQ(d.GetColBounds().NewUppers()[0], 5);
    EXPECT_EQ(d.GetRowTypes().Size(), 0);
    ASSERT_EQ(d.GetColTypes().Size(), 1);
    EXPECT_EQ(d.GetColTypes().Indices()[0], 4 - rows);
    EXPECT_EQ(d.GetColTypes().NewTypes()[0], VnlVarTypeCont);
}

TEST(TreeWorkerSmallOperations, OneMinusFracAndValueRanges) {
    // The fraction is taken from the magnitude: for -2.3 it is 0.3 and the result 0.7, where a
    // floor-based fraction would give 0.3. A whole number has fraction 0 and gives 1, not 0.
    EXPECT_DOUBLE_EQ(TreeWorker::OneMinusFrac(-2.3), 0.7);
    EXPECT_DOUBLE_EQ(TreeWorker::OneMinusFrac(2.25), 0.75);
    EXPECT_DOUBLE_EQ(TreeWorker::OneMinusFrac(3.0), 1.0);
    TreeWorkerWorld world(SmallProblem(2, 3));
    TreeWorker& w = world.AddWorker();
    // An empty range has its maximum at -DBL_MAX and its minimum at DBL_MAX, so the first widening
    // sets both ends; row 1 becomes [3, 3] after a single value.
    EXPECT_EQ(w.GetRowValueMax(1), -DBL_MAX);
    EXPECT_EQ(w.GetColValueMin(2), DBL_MAX);
    w.WidenColValueRange(2, 4);
    w.WidenColValueRange(2, -1);
    w.WidenRowValueRange(1, 3);
    EXPECT_EQ(w.GetColValueMax(2), 4);
    EXPECT_EQ(w.GetColValueMin(2), -1);
    EXPECT_EQ(w.GetRowValueMin(1), 3);
    EXPECT_EQ(w.GetRowValueMax(1), 3);
    // Costs 1, 1, 1.
    EXPECT_EQ(w.GetObjSquaredNorm(), 3.0);
}

// ---- Debug-solution checks ------------------------------------------------------

class TreeWorkerDebugTest : public ::testing::Test {
protected:
    // Columns x0 binary, x1 integer in [0, 9], x2 binary; the debug solution
    // x = (1, 4.0000005, 0.5) with its row activities.
    TreeWorkerDebugTest() : world(problem()), w(world.AddWorker()), debug(&world.env), log(*w.GetEnv()) {
        w.GetEnv()->SetLogLevel(4);
        debug.AddRows(2);
        debug.AddColumns(3);
        const double x[3] = {1, 4.0000005, 0.5};
        for (int32_t j = 0; j < 3; ++j) debug.GetXx()[j] = x[j];
        // Row 0 holds only x0, so its activity is 1. Row 1 is x0 + 2 x1 = 1 + 8.000001 = 9.000001.
        debug.GetXs()[0] = 1;
        debug.GetXs()[1] = 1 + 2 * x[1];
        // The objective 10 is simply handed over, not computed from x. The tests compare the
        // incumbent with this number.
        w.SetDebugSolution(&debug, 10);
        w.SetDebugSolutionActive(true);
        // With no incumbent the debug solution counts as better, so the checks are live at the
        // start of each test.
        w.SetDbCounter(8, DBL_MAX);
    }
    // Rows loose enough for the debug solution.
    static WorkerProblem problem() {
        WorkerProblem p = SmallProblem(2, 3);
        // The limit of 5 that SmallProblem gives row 1 would cut off the debug solution, whose
        // activity there is about 9.
        p.rowUp = {100, 100};
        return p;
    }
    // The order of these members matters: w comes from world, debug uses world's environment, and
    // log attaches to the environment of w.
    TreeWorkerWorld world;
    TreeWorker& w;
    MipSolution debug;
    LogCapture log;
};

TEST_F(TreeWorkerDebugTest, BoundChecksAllowTheToleranceAndNameTheViolation) {
    struct Case {
        const char* name;
        int32_t p;
        uint8_t key;
        double lower, upper;
        const char* first;   // empty: passes
        const char* second;
    };
    // The tolerance is 1e-6. Against x1 = 4.0000005 an upper bound of 4 is off by 5e-7 and passes,
    // while 3.999998 is off by 2.5e-6 and fails. The side a key does not use is ignored, as the
    // upper 0 of the VnlBndLo case shows. The second message line gives the column or row index,
    // not the position.
    const std::vector<Case> cases = {
        {"upper within 1e-6", 3, VnlBndUp, 0, 4, "", ""},
        {"upper below", 3, VnlBndRa, 0, 3.999998, "Bound change violating debug sol up : ", "-org : 1"},
        {"lower above", 2, VnlBndLo, 1.0000011, 0, "Bound change violating debug sol lo : ", "-org : 0"},
        {"free is never tested", 3, VnlBndFr, 100, -100, "", ""},
        {"fixed away", 4, VnlBndFx, 1, 1, "Bound change violating debug sol lo : ", "-org : 2"},
        {"row upper", 1, VnlBndUp, 0, 8, "Bound change violating debug sol up : ", "-slack : 1"},
    };
    for (const Case& c : cases) {
        // The pieces are cleared so that messages from an earlier case are not taken for this
        // one's.
        log.pieces.clear();
        const bool fails = c.first[0] != '\0';
        EXPECT_EQ(CodeOf([&] { w.CheckBoundDebug(c.p, c.key, c.lower, c.upper); }), fails ? 33 : 0) << c.name;
        EXPECT_EQ(w.IsBoundDebugFeasible(c.p, c.key, c.lower, c.upper), !fails) << c.name;
        const std::vector<std::string> lines = log.Lines();
        if (!fails) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_NE(lines[0].find(c.first), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[1].find(c.second), std::string::npos) << c.name << ": " << lines[1];
    }
}

TEST_F(TreeWorkerDebugTest, ImplicationsAreTestedOnlyWhenTriggered) {
    // x0 = 1 implies x1 <= 3: violated (x1 is 4).
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(2, true, true, 3, 3); }), 33);
    EXPECT_NE(log.Text().find("Implication violating debugsol i : 2 idx : 3"), std::string::npos) << log.Text();
    // x0 = 0 does not hold: nothing to test.
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(2, false, true, 3, 3); }), 0);
    // A trigger at 0.5 never fires.
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(4, true, true, 3, 0); }), 0);
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(4, false, false, 3, 9); }), 0);
    // Held implications pass; a row as trigger is an internal error even so.
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(2, true, false, 3, 4); }), 0);
    EXPECT_EQ(CodeOf([&] { w.CheckImplicationDebug(0, true, false, 3, 4); }), 33);
}

// Global bounds and implications found under the objective cutoff exclude
// every point no better than the incumbent, so their checks stop with the
// node checks.
TEST_F(TreeWorkerDebugTest, NodeAndGlobalChecksStopOnceTheIncumbentIsAsGood) {
    EXPECT_TRUE(w.IsDebugSolutionActive());
    w.SetDbCounter(8, 10 + 2e-6);  // the debug objective 10 is below the incumbent by more than 1e-6
    EXPECT_TRUE(w.IsDebugSolutionActive());
    EXPECT_EQ(CodeOf([&] { w.TightenGlobalBounds(3, VnlBndUp, 0, 2, true); }), 33);
    // This says that x0 = 1 forces x1 <= 3, which the debug solution with x1 near 4 breaks.
    EXPECT_EQ(CodeOf([&] { w.AddGlobalImplication(2, 1, 1, 3, 3, nullptr); }), 33);
    w.SetDbCounter(8, 10);  // an incumbent as good as the debug solution
    // The flag is still set, but the solution counts as active only while it beats the incumbent
    // by more than the tolerance.
    EXPECT_FALSE(w.IsDebugSolutionActive());
    // Node and global bounds and implications that exclude it pass now.
    double value = 0;
    EXPECT_EQ(CodeOf([&] { w.TightenLocalUpper(2, value, false, false, true, true); }), 0);
    // The same two calls failed above; the incumbent value is the only thing that has changed for
    // them.
    EXPECT_EQ(CodeOf([&] { w.TightenGlobalBounds(3, VnlBndUp, 0, 2, true); }), 0);
    EXPECT_EQ(CodeOf([&] { w.AddGlobalImplication(2, 1, 1, 3, 3, nullptr); }), 0);
    w.SetDebugSolutionActive(false);
    // Raising the incumbent again does not bring the checks back, because the flag itself is now
    // off.
    w.SetDbCounter(8, DBL_MAX);
    EXPECT_FALSE(w.IsDebugSolutionActive());
}

TEST_F(TreeWorkerDebugTest, ANodeThatExcludesTheSolutionIsReportedNotFatal) {
    EXPECT_TRUE(w.IsDebugSolutionInNode());
    w.SetLocalBound(4, VnlBndRa, 0, 1, false, true, true, true, true);
    w.SetDebugSolutionActive(false);  // as branching does while it tries a child
    w.SetLocalBound(3, VnlBndRa, 5, 9, false, true, true, true, true);
    // This query works regardless of the active flag: x1 in [5, 9] excludes 4.0000005, so it logs
    // the violation and returns false instead of raising an error. The bounds [0, 1] on position 4
    // still admit x2 = 0.5.
    EXPECT_FALSE(w.IsDebugSolutionInNode());
    EXPECT_NE(log.Text().find("Bound change violating debug sol lo : "), std::string::npos);
}

TEST_F(TreeWorkerDebugTest, LogicsChecksPrintTheirProgressWhateverTheLogLevel) {
    w.GetEnv()->SetLogLevel(0);
    ::testing::internal::CaptureStdout();
    w.CheckLogicsDebug();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Start global logics\nStart local logics\nDone logics\n");
    // Without a debug solution there is nothing to test against, and both checks treat that as an
    // internal error rather than as a pass.
    w.SetDebugSolution(nullptr, 0);
    EXPECT_EQ(CodeOf([&] { w.CheckLogicsDebug(); }), 33);
    EXPECT_EQ(CodeOf([&] { w.IsDebugSolutionInNode(); }), 33);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// The callback is a plain function, so each case steers it and counts its calls through these
// globals. They must be set before every selection, since they keep their values from one case to
// the next.
int32_t gDecisionReturn = 0;
int32_t gDecisionReply = 0;
int32_t gDecisionCalls = 0;

// Calls from other places return 0 at once, because data is a BranchDecisionInfo only at code 39.
// There are two ways to step in: a nonzero return value, or a reply written into the info.
int32_t Decide(int32_t where, void* data, void*) {
    if (where != 39) return 0;
    ++gDecisionCalls;
    static_cast<BranchDecisionInfo*>(data)->reply = gDecisionReply;
    return gDecisionReturn;
}

// Under the most-infeasible rule the most fractional candidate wins; binary
// variables score higher, so the first case chooses the binary one.
TEST(TreeWorkerBranching, TheMostFractionalCandidateGetsTwoChildrenAfterTheCallbackHadItsSay) {
    struct Case {
        const char* name;
        double x[3];
        int32_t returned, reply;
        int32_t result;
        int32_t position;  // -1: no children
        BranchChange down, up;
    };
    // In the first case x0 = 0.5 and x1 = 4.5 are equally fractional and the binary column wins,
    // with children fixed at 0 and 1. In the second, 4.5 splits [0, 9] into [0, 4] and [5, 9]. A
    // callback that returns 1 or replies 6 makes that number the result, and no children are
    // created.
    const std::vector<Case> cases = {
        {"tie goes to the binary column", {0.5, 4.5, 0.3}, 0, 0, 0, 2,
         {2, VnlBndRa, 0, 1, VnlBndFx, 0, 0}, {2, VnlBndRa, 0, 1, VnlBndFx, 1, 1}},
        {"integer column", {0, 4.5, 0.1}, 0, 0, 0, 3,
         {3, VnlBndRa, 0, 9, VnlBndRa, 0, 4}, {3, VnlBndRa, 0, 9, VnlBndRa, 5, 9}},
        {"callback stops", {0, 4.4, 0.3}, 1, 0, 1, -1, {}, {}},
        {"callback replies", {0, 4.4, 0.3}, 0, 6, 6, -1, {}, {}},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(SmallProblem(2, 3));
        TreeWorkerSetup setup = world.Setup();
        setup.callback = &Decide;
        TreeWorker& w = *world.tree->AddWorker(setup);
        for (int32_t j = 0; j < 3; ++j) w.GetNodeSolution().GetXx()[j] = c.x[j];
        MemVector<int32_t> positions{MemStl<int32_t>(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipTreeWorkers)};
        MemVector<double> none{MemStl<double>(&w.GetEnv()->GetMemory()->Manager(), MemModuleMipTreeWorkers)};
        // With two rows, positions 2 to 4 are the three columns.
        for (int32_t p : {2, 3, 4}) positions.push_back(p);
        gDecisionReturn = c.returned;
        gDecisionReply = c.reply;
        gDecisionCalls = 0;
        BranchSelector& s = w.GetBranching();
        // No strong branching: the worker has no node LP solved.
        EXPECT_EQ(s.SelectBranch(2, positions, none, none, none, false, true, 0, 0), c.result) << c.name;
        EXPECT_EQ(gDecisionCalls, 1) << c.name;
        // The perturbed weights are back at their construction values.
        EXPECT_TRUE(s.GetWeights() == BranchWeights{}) << c.name;
        if (c.position < 0) {
            EXPECT_EQ(s.GetNumChildren(), 0) << c.name;
            continue;
        }
        ASSERT_EQ(s.GetNumChildren(), 2) << c.name;
        for (int32_t k = 0; k < 2; ++k) {
            const BranchChange& want = k == 0 ? c.down : c.up;
            const BranchVar& got = s.GetChild(k);
            EXPECT_EQ(got.position, c.position) << c.name;
            // Child 0 is the down branch and carries direction 1; child 1 is the up branch and
            // carries 0.
            EXPECT_EQ(got.direction, k == 0 ? 1 : 0) << c.name;
            EXPECT_EQ(got.change.keyAfter, want.keyAfter) << c.name << " child " << k;
            EXPECT_EQ(got.change.lowerAfter, want.lowerAfter) << c.name << " child " << k;
            EXPECT_EQ(got.change.upperAfter, want.upperAfter) << c.name << " child " << k;
            EXPECT_EQ(got.change.lowerBefore, want.lowerBefore) << c.name;
            EXPECT_EQ(got.change.upperBefore, want.upperBefore) << c.name;
        }
        EXPECT_EQ(CodeOf([&] { s.SelectBranch(6, positions, none, none, none, false, false, 0, 0); }), 33);
        // A column's scores are its history scores, whatever its branch
        // weight, the variant and the weight passed: each one draw, replayed
        // from the generator's state.
        w.GetLocalColBounds().SetBranchWeight(1, 2.5);
        LcgRandom& random = w.GetEnv()->GetRandom();
        const uint32_t state = random.State();
        const double down = w.BranchScoreDown(3, 1.0), upAlt = w.BranchScoreUpAlt(3, 0.3);
        // Resetting the generator to the saved state repeats the same draws, so the scores can be
        // compared exactly. The calls must come in the same order, down before up, because each
        // takes one number.
        random.SetSeed(state);
        EXPECT_EQ(down, s.VariableScoreDown(3)) << c.name;
        EXPECT_EQ(upAlt, s.VariableScoreUp(3)) << c.name;
        EXPECT_NE(down, 2.5) << c.name;
    }
}

}  // namespace
}  // namespace mipsolver::test
