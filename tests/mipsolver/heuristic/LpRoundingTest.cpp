// The LP-solution heuristics on hand-made node LPs: the rounding directions
// and result codes of lock rounding, the choices of greedy rounding with
// repair, and the singleton repair, the shift test and the statuses of
// shift-and-repair.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HeuristicWorld.h"
#include "heuristic/ShiftRepair.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// The work copy of the worker's LP solution at the point x (problem column
// order, all LP columns present): activities recomputed, every row basic,
// every column at its lower status, and the listed columns basic in basis
// positions 0, 1, ... (a negative entry puts the slack of row -entry-1
// there).
MipSolution PointOf(HeuristicWorld& h, const std::vector<double>& x, const std::vector<int32_t>& basic) {
    MipSolution s(h.w.GetEnv());
    s.CopyFrom(h.w.GetLpSolution(), false);
    const int32_t rows = h.w.GetNumLpRowsWithCuts();
    double* xx = s.GetXx();
    double* xs = s.GetXs();
    for (int32_t j = 0; j < static_cast<int32_t>(x.size()); ++j)
        if (h.LpCol(j) < h.w.GetNumLpCols()) xx[h.LpCol(j)] = x[static_cast<size_t>(j)];
    const Matrix& a = h.w.GetLpColMatrix();
    for (int32_t r = 0; r < rows; ++r) {
        xs[r] = 0.0;
        s.GetKs()[r] = VnlStaBa;
    }
    for (int32_t q = 0; q < h.w.GetNumLpCols(); ++q) {
        s.GetKx()[q] = VnlStaLo;
        for (int64_t e = a.GetBegins()[q]; e < a.GetBegins()[q] + a.GetLengths()[q]; ++e)
            xs[a.GetIndices()[e]] += a.GetValues()[e] * xx[q];
    }
    for (size_t k = 0; k < basic.size(); ++k) {
        const int32_t b = basic[k];
        s.GetBasisHead()[k] = b < 0 ? -b - 1 : rows + h.LpCol(b);
        if (b >= 0) s.GetKx()[h.LpCol(b)] = VnlStaBa;
    }
    return s;
}

// ---- Lock rounding ----------------------------------------------------------

// x integer in [-5, 5] with cost c and y continuous in [0, 200]; the rows
// give x an up-lock (x + y <= 100), a down-lock (x - y >= -100), both or
// neither.
WorkerProblem LockProblem(bool upLock, bool downLock, double cost) {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, -5, 5, cost);
    const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 200, 0);
    const int32_t r0 = p.AddRow(upLock ? VnlBndUp : VnlBndFr, -1e30, 100);
    const int32_t r1 = p.AddRow(downLock ? VnlBndLo : VnlBndFr, -100, 1e30);
    p.Set(r0, x, 1);
    p.Set(r0, y, 1);
    p.Set(r1, x, 1);
    p.Set(r1, y, -1);
    return p;
}

TEST(LockRounding, RoundsTowardTheUnlockedSideUpFirst) {
    struct Case {
        bool upLock, downLock;
        double cost, value, expected;
        int32_t result;
    };
    const Case cases[] = {
        {false, false, 0.0, -2.3, -2.0, RoundAllSameObjective},  // free both ways: up
        {true, false, 0.0, -2.3, -3.0, RoundAllSameObjective},   // up-locked: down
        {false, true, 0.0, -2.3, -2.0, RoundAllSameObjective},   // down-locked: up
        {true, true, 0.0, -2.3, -2.3, RoundNothing},             // locked both ways: skipped
        {false, true, 1.0, 1.4, 2.0, RoundCandidate},            // up raises the objective: 4
        {true, false, 1.0, 1.4, 1.0, RoundAllSameObjective},     // down lowers it: still 1
    };
    for (const Case& c : cases) {
        HeuristicWorld h(LockProblem(c.upLock, c.downLock, c.cost));
        MipSolution w = PointOf(h, {c.value, 50.0}, {0});
        const int32_t positions[] = {0};
        EXPECT_EQ(LockRounding(h.Data(), 1, positions, w), c.result) << c.value << " " << c.upLock << c.downLock;
        EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], c.expected);
        // The activities follow the rounding and the basic values are fresh.
        EXPECT_NEAR(w.GetXsConst()[0], c.expected + 50.0, 1e-12);
        EXPECT_NEAR(w.GetXsConst()[1], c.expected - 50.0, 1e-12);
        if (c.result != RoundNothing) {
            EXPECT_DOUBLE_EQ(w.GetXbConst()[0], c.expected);
        }
    }
}

TEST(LockRounding, PartialRoundingsAndStatusChanges) {
    // Two listed positions: a basic slack (never rounded) and x.
    struct Case {
        double cost;
        bool rowAtBound;
        int32_t result;
    };
    const Case cases[] = {
        {0.0, false, RoundPartSameObjective},
        {1e-14, false, RoundPartChanged},  // a tiny objective change is a change
        {0.0, true, RoundPartChanged},     // a nonbasic row left its bound
    };
    for (const Case& c : cases) {
        HeuristicWorld h(LockProblem(false, false, c.cost));
        MipSolution w = PointOf(h, {-2.3, 50.0}, {-1, 0});
        if (c.rowAtBound) w.GetKs()[1] = VnlStaLo;
        const int32_t positions[] = {0, 1};
        EXPECT_EQ(LockRounding(h.Data(), 2, positions, w), c.result) << c.cost;
        EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], -2.0);
        if (c.rowAtBound) {
            EXPECT_EQ(w.GetKsConst()[1], VnlStaSb);
        }
    }
    // Only the slack listed: nothing rounded, nothing changed.
    HeuristicWorld h(LockProblem(false, false, 0.0));
    MipSolution w = PointOf(h, {-2.3, 50.0}, {-1, 0});
    const int32_t positions[] = {0};
    EXPECT_EQ(LockRounding(h.Data(), 1, positions, w), RoundNothing);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], -2.3);
}

int32_t StopAlways(int32_t, void*, void*) { return 1; }

TEST(LockRounding, CallbackStopLeavesValuesButRefreshesBasicValues) {
    HeuristicWorld h(LockProblem(false, false, 0.0));
    MipSolution w = PointOf(h, {-2.3, 50.0}, {0});
    w.GetXb()[0] = 123.0;
    const int32_t positions[] = {0};
    EXPECT_EQ(LockRounding(h.Data(StopAlways), 1, positions, w), RoundStopped);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], -2.3);
    EXPECT_DOUBLE_EQ(w.GetXbConst()[0], -2.3);
}

TEST(LockRounding, CutRowsCountOnEverySideTheyHave) {
    // A column-wise LP matrix of two problem rows and two cut rows.
    RootEnv root;
    Env env(&root);
    Matrix a(&env, MemModuleMatrix);
    a.AddRows(4);
    const int32_t rows[] = {0, 1, 2, 3};
    const double values[] = {1.0, -1.0, 2.0, -3.0};
    a.AppendColumn(4, rows, values, false);
    const int32_t lpToRow[] = {0, 1, 2, 3};
    struct Case {
        uint8_t key2, key3;
        int32_t up, down;
    };
    // Row 2 (a > 0) and row 3 (a < 0) are cut rows with two problem rows.
    const Case cases[] = {
        {VnlBndUp, VnlBndUp, 1, 1},
        {VnlBndLo, VnlBndLo, 1, 1},
        {VnlBndRa, VnlBndFx, 2, 2},
        {VnlBndFr, VnlBndUp, 0, 1},
        {VnlBndLo, VnlBndFr, 0, 1},
    };
    for (const Case& c : cases) {
        const uint8_t keys[] = {VnlBndRa, VnlBndRa, c.key2, c.key3};
        int32_t up = 0, down = 0;
        CountCutRowLocks(2, 0, lpToRow, keys, a, up, down);
        EXPECT_EQ(up, c.up) << int(c.key2) << " " << int(c.key3);
        EXPECT_EQ(down, c.down) << int(c.key2) << " " << int(c.key3);
    }
}

// ---- Greedy rounding with repair --------------------------------------------

// x binary with cost c and rows that lock it up (x + y <= 1.5) or down
// (x - y >= -0.5) the given number of times, each with its own continuous y
// in [0, 1].
WorkerProblem GreedyProblem(int32_t upLocks, int32_t downLocks, double cost) {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, cost);
    for (int32_t k = 0; k < upLocks + downLocks; ++k) {
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1, 0);
        const bool up = k < upLocks;
        const int32_t r = up ? p.AddRow(VnlBndUp, -1e30, 1.5) : p.AddRow(VnlBndLo, -0.5, 1e30);
        p.Set(r, x, 1);
        p.Set(r, y, up ? 1 : -1);
    }
    return p;
}

TEST(GreedyRepairRounding, RoundsTowardMoreLocksAndBreaksTiesByCostThenNearness) {
    struct Case {
        int32_t up, down;
        double cost, value, expected;
    };
    const Case cases[] = {
        {2, 1, 0.0, 0.6, 1.0},  {1, 2, 0.0, 0.6, 0.0},  {1, 1, 0.0, 0.7, 1.0}, {1, 1, 0.0, 0.5, 0.0},
        {1, 1, 0.0, 0.3, 0.0},  {1, 1, -1.0, 0.3, 1.0}, {1, 1, 1.0, 0.7, 0.0},
    };
    for (const Case& c : cases) {
        HeuristicWorld h(GreedyProblem(c.up, c.down, c.cost));
        std::vector<double> x(static_cast<size_t>(1 + c.up + c.down), 0.0);
        x[0] = c.value;
        MipSolution w = PointOf(h, x, {0});
        const int32_t positions[] = {0};
        EXPECT_EQ(GreedyRepairRounding(h.Data(), 1, positions, w, 10.0, 1e30), RoundCandidate)
            << c.up << "/" << c.down << " cost " << c.cost << " at " << c.value;
        EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], c.expected)
            << c.up << "/" << c.down << " cost " << c.cost << " at " << c.value;
        EXPECT_DOUBLE_EQ(w.GetXbConst()[0], c.expected);
    }
}

TEST(GreedyRepairRounding, CutoffReachedExactlyFails) {
    // Cost 1 at 0.5 with equal locks rounds down: z goes from 10 to 9.5.
    for (const double cutoff : {9.5, 9.5 + 1e-9}) {
        HeuristicWorld h(GreedyProblem(1, 1, 1.0));
        MipSolution w = PointOf(h, {0.5, 0, 0}, {0});
        const int32_t positions[] = {0};
        EXPECT_EQ(GreedyRepairRounding(h.Data(), 1, positions, w, 10.0, cutoff),
                  cutoff == 9.5 ? RoundNothing : RoundCandidate);
    }
}

TEST(GreedyRepairRounding, RepairsAViolatedRowWithItsOtherFractionalColumn) {
    // x1 + x2 = 1 at (0.5, 0.5): x1 rounds down (equal locks, zero cost, f =
    // 0.5), the row falls to 0.5 and x2 is rounded up to repair it.
    WorkerProblem p;
    const int32_t x1 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    const int32_t x2 = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    const int32_t r = p.AddRow(VnlBndFx, 1, 1);
    p.Set(r, x1, 1);
    p.Set(r, x2, 1);
    HeuristicWorld h(p);
    MipSolution w = PointOf(h, {0.5, 0.5}, {x1});
    const int32_t positions[] = {0};
    EXPECT_EQ(GreedyRepairRounding(h.Data(), 1, positions, w, 0.0, 1e30), RoundNothing)
        << "x2 is not listed, so the row stays violated";

    // With x2 listed too the repair succeeds. The LP has one row, so the
    // second basis position comes from a two-row copy of the problem.
    WorkerProblem q = p;
    q.AddRow(VnlBndFr, -1e30, 1e30);
    HeuristicWorld g(q);
    MipSolution v = PointOf(g, {0.5, 0.5}, {x1, x2});
    const int32_t both[] = {0, 1};
    EXPECT_EQ(GreedyRepairRounding(g.Data(), 2, both, v, 0.0, 1e30), RoundCandidate);
    EXPECT_DOUBLE_EQ(v.GetXxConst()[g.LpCol(x1)] + v.GetXxConst()[g.LpCol(x2)], 1.0);
    EXPECT_DOUBLE_EQ(v.GetXsConst()[0], 1.0);
}

TEST(GreedyRepairRounding, ListedBasicSlackFailsAtOnce) {
    HeuristicWorld h(GreedyProblem(1, 1, 0.0));
    MipSolution w = PointOf(h, {0.5, 0, 0}, {-1, 0});
    const int32_t positions[] = {0, 1};
    EXPECT_EQ(GreedyRepairRounding(h.Data(), 2, positions, w, 0.0, 1e30), RoundNothing);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], 0.5);
}

// ---- Shift-and-repair ---------------------------------------------------------

// s + t in [10, 10 + range]: s integer in [0, 6] (a singleton, cost 0), t
// continuous in [0, 4.6] at its upper bound; from s = 3 the row is 2.4 short.
WorkerProblem SingletonProblem(double range) {
    WorkerProblem p;
    const int32_t s = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 6, 0);
    const int32_t t = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 4.6, 0);
    const int32_t r = p.AddRow(VnlBndRa, 10, 10 + range);
    p.Set(r, s, 1);
    p.Set(r, t, 1);
    return p;
}

TEST(ShiftRepair, SingletonNeedingTwoPointFourMovesByThreeWhenTheOvershootFits) {
    struct Case {
        double range;
        int32_t result;
    };
    for (const Case& c : {Case{1.0, ShiftRepair::Success}, Case{0.6, ShiftRepair::Success},
                          Case{0.5, ShiftRepair::Running}}) {
        HeuristicWorld h(SingletonProblem(c.range));
        MipSolution w = PointOf(h, {3.0, 4.6}, {});
        EXPECT_EQ(RunShiftRepair(h.Data(), w), c.result) << c.range;
        if (c.result == ShiftRepair::Success) {
            EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], 6.0);
            EXPECT_NEAR(w.GetXsConst()[0], 10.6, 1e-12);
            // s ends at its upper bound; the row strictly inside its range.
            EXPECT_EQ(w.GetKxConst()[h.LpCol(0)], VnlStaUp);
            EXPECT_EQ(w.GetKsConst()[0], VnlStaBa);
        } else {
            EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], 3.0) << "a failure leaves w unchanged";
        }
    }
}

TEST(ShiftRepair, SatisfiedEqualityRowBlocksTheShift) {
    // y continuous in [0, 10] is in the violated row y >= 5 and in a second
    // row y + z, which is an equality (blocks) or an inequality with room.
    for (const uint8_t key : {uint8_t{VnlBndFx}, uint8_t{VnlBndUp}}) {
        WorkerProblem p;
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, 0);
        const int32_t z = p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, 0);
        const int32_t r0 = p.AddRow(VnlBndLo, 5, 1e30);
        const int32_t r1 = p.AddRow(key, key == VnlBndFx ? 3 : -1e30, key == VnlBndFx ? 3 : 30);
        p.Set(r0, y, 1);
        p.Set(r1, y, 1);
        p.Set(r1, z, 1);
        HeuristicWorld h(p);
        MipSolution w = PointOf(h, {2.0, 1.0}, {});
        ShiftRepair repair(h.Data(), w);
        repair.LoadSolution();
        repair.ClampAndRecompute();
        int32_t dir = 0;
        double gain = 0.0;
        const bool moves = repair.FindShift(h.LpCol(y), dir, gain);
        EXPECT_EQ(moves, key != VnlBndFx);
        if (moves) {
            EXPECT_EQ(dir, 1);
            EXPECT_DOUBLE_EQ(gain, 1.0);
            // It moves until the violated row reaches its bound.
            EXPECT_DOUBLE_EQ(repair.StepLength(h.LpCol(y), dir), 3.0);
            EXPECT_EQ(RunShiftRepair(h.Data(), w), ShiftRepair::Success);
            EXPECT_NEAR(w.GetXsConst()[0], 5.0, 1e-12);
        }
    }
}

TEST(ShiftRepair, IntegerShiftsMoveOneUnitAtMost) {
    // x integer in [0, 10] in the violated row x >= 7 (not a singleton: it is
    // also in a loose row): one step moves it by one unit.
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 0);
    const int32_t r0 = p.AddRow(VnlBndLo, 7, 1e30);
    const int32_t r1 = p.AddRow(VnlBndUp, -1e30, 100);
    p.Set(r0, x, 1);
    p.Set(r1, x, 1);
    HeuristicWorld h(p);
    MipSolution w = PointOf(h, {2.0}, {});
    ShiftRepair repair(h.Data(), w);
    repair.LoadSolution();
    repair.ClampAndRecompute();
    EXPECT_DOUBLE_EQ(repair.StepLength(h.LpCol(x), 1), 1.0);
    // No continuous column: the general passes never run and the violation
    // stays.
    EXPECT_EQ(RunShiftRepair(h.Data(), w), ShiftRepair::Running);
}

TEST(ShiftRepair, RoundingDirectionsFollowTheCostSign) {
    // Positive cost rounds up, negative down; no row is touched.
    WorkerProblem p;
    const int32_t a = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1.0);
    const int32_t b = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, -1.0);
    p.AddRow(VnlBndFr, -1e30, 1e30);
    HeuristicWorld h(p);
    MipSolution w = PointOf(h, {2.2, 2.8}, {});
    EXPECT_EQ(RunShiftRepair(h.Data(), w), ShiftRepair::Success);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(a)], 3.0);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(b)], 2.0);
}

TEST(ShiftRepair, WithACutoffOnlyAPointBelowItIsWrittenWithTheObjectiveItWouldHave) {
    // a rounds up to 3 and b down to 2: cost 3 - 2 = 1, plus the constant.
    WorkerProblem p;
    const int32_t a = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1.0);
    const int32_t b = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, -1.0);
    p.AddRow(VnlBndFr, -1e30, 1e30);
    HeuristicWorld h(p);
    const double offset = 0.25;
    MipSolution plain = PointOf(h, {2.2, 2.8}, {});
    ASSERT_EQ(RunShiftRepair(h.Data(), plain), ShiftRepair::Success);
    TreeWorker& w = h.w;
    const double z = plain.PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(), w.GetLpRowBounds(),
                                           w.GetLpColBounds(), offset, false);
    EXPECT_DOUBLE_EQ(z, 1.25);
    for (const double cutoff : {z, z - 1.0, z + 1e-9, 1e30}) {
        SCOPED_TRACE(cutoff);
        MipSolution s = PointOf(h, {2.2, 2.8}, {});
        double objective = -1.0;
        const int32_t result = RunShiftRepair(h.Data(), s, offset, cutoff, objective);
        if (z < cutoff) {
            EXPECT_EQ(result, ShiftRepair::Success);
            EXPECT_EQ(objective, z);
            EXPECT_EQ(s.GetXxConst()[h.LpCol(a)], 3.0);
            EXPECT_EQ(s.GetXxConst()[h.LpCol(b)], 2.0);
        } else {
            // Not below the cutoff: nothing found, the solution untouched.
            EXPECT_EQ(result, ShiftRepair::Running);
            EXPECT_EQ(s.GetXxConst()[h.LpCol(a)], 2.2);
            EXPECT_EQ(s.GetXxConst()[h.LpCol(b)], 2.8);
        }
    }
}

TEST(ShiftRepair, CallbackStopGivesNineAndLeavesTheSolution) {
    HeuristicWorld h(SingletonProblem(1.0));
    MipSolution w = PointOf(h, {3.0, 4.6}, {});
    EXPECT_EQ(RunShiftRepair(h.Data(StopAlways), w), ShiftRepair::Stopped);
    EXPECT_DOUBLE_EQ(w.GetXxConst()[h.LpCol(0)], 3.0);
}

}  // namespace
}  // namespace mipsolver::test
