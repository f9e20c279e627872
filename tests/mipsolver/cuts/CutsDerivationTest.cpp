#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "ExcCapture.h"
#include "TableauWorld.h"
#include "cuts/Cuts.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint8_t kInt = VnlVarTypeInt;
constexpr uint8_t kCont = VnlVarTypeCont;

std::map<int32_t, double> entriesOf(const SparseVector<double>& row) {
    std::map<int32_t, double> out;
    for (int32_t p = 0; p < row.Nnz(); ++p) out[row.Items()[p].index] = row.Items()[p].value;
    return out;
}

void expectRow(const SparseVector<double>& row, const std::map<int32_t, double>& expected) {
    const auto got = entriesOf(row);
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [j, v] : expected) {
        const auto it = got.find(j);
        ASSERT_NE(it, got.end()) << "column " << j;
        EXPECT_NEAR(it->second, v, 1e-9) << "column " << j;
    }
}

struct Workspace {
    TableauWorld& world;
    SparseVector<double> mult0{world.env, 16, 0, false};
    SparseVector<double> mult1{world.env, 16, 0, false};
    Cuts cuts{world, mult0, mult1};

    void multipliers(const std::map<int32_t, double>& mu) {
        cuts.Reset();
        mult0.Clear();
        mult1.Clear();
        for (const auto& [i, v] : mu) {
            mult0.Set(i, v);
            mult1.Set(i, v);
        }
    }
    double upper(int32_t k) {
        uint8_t sense;
        double lo, up;
        cuts.GetRowSides(k, sense, lo, up);
        return up;
    }
};

// max x2 s.t. 3x1 + 2x2 ≤ 6, −3x1 + 2x2 ≤ 0, x integer ≥ 0 has the LP
// optimum (1, 1.5), where the tableau row of x2 is x2 + s1/4 + s2/4 = 3/2.
// Its Gomory mixed-integer cut is s1 + s2 ≥ 2, that is x2 ≤ 1, which cuts
// off the LP optimum by 1/2; the three other roundings give the same cut.
TEST(CutsDerivationTest, TheTextbookGomoryCutCutsOffTheLpOptimum) {
    TableauWorld world({{kInt, 0, 10}, {kInt, 0, 10}},
                       {{VnlBndUp, 0, 6, {{0, 3}, {1, 2}}}, {VnlBndUp, 0, 0, {{0, -3}, {1, 2}}}});
    world.SetPoint({1, 1.5}, {VnlStaBa, VnlStaBa}, {VnlStaUp, VnlStaUp});
    Workspace w{world};
    // The row of B⁻¹ for x2, B = [[3, 2], [−3, 2]].
    w.multipliers({{0, 0.25}, {1, 0.25}});
    w.cuts.BuildBaseRow(0);
    w.cuts.BuildBaseRow(1);
    ASSERT_EQ(w.cuts.GetStatus(0), Cuts::StatusUsable);
    expectRow(w.cuts.GetRow(0), {{1, 1.0}});
    EXPECT_DOUBLE_EQ(w.upper(0), 1.5);
    for (int32_t k = Cuts::SlotGmi; k <= Cuts::SlotStrongCg; ++k) {
        SCOPED_TRACE(k);
        w.cuts.DeriveCut(k, false, 1.0);
        ASSERT_EQ(w.cuts.GetStatus(k), Cuts::StatusUsable);
        expectRow(w.cuts.GetRow(k), {{1, 1.0}});
        EXPECT_NEAR(w.upper(k), 1.0, 1e-12);
        EXPECT_NEAR(w.cuts.GetStatistic(k, Cuts::StatViolation), 0.5, 1e-12);
        EXPECT_FALSE(w.cuts.IsLocal(k));
    }
}

// The same cut x2 ≤ 1 at points that it cuts off by less: below 100 times
// the feasibility tolerance it is refused as weak, below the tolerance as
// not violated.
TEST(CutsDerivationTest, WeaklyViolatedCutsAreRefused) {
    struct Case {
        double x2;
        int32_t status;
    };
    for (const Case& c : std::vector<Case>{{1.5, Cuts::StatusUsable},
                                           {1.00005, Cuts::StatusWeaklyViolated},
                                           {1.0000005, Cuts::StatusNotViolated}}) {
        SCOPED_TRACE(c.x2);
        TableauWorld world({{kInt, 0, 10}, {kInt, 0, 10}},
                           {{VnlBndUp, 0, 6, {{0, 3}, {1, 2}}}, {VnlBndUp, 0, 0, {{0, -3}, {1, 2}}}});
        world.SetPoint({1, c.x2}, {VnlStaBa, VnlStaBa}, {VnlStaUp, VnlStaUp});
        Workspace w{world};
        w.multipliers({{0, 0.25}, {1, 0.25}});
        w.cuts.BuildBaseRow(0);
        w.cuts.DeriveCut(Cuts::SlotMir, false, 1.0);
        EXPECT_EQ(w.cuts.GetStatus(Cuts::SlotMir), c.status);
        EXPECT_NEAR(w.cuts.GetStatistic(Cuts::SlotMir, Cuts::StatViolation), c.x2 - 1, 1e-12);
    }
}

// 2.8·x1 + x2 ≤ 3.3 over integers in [0, 10] at the origin, with a
// continuous slack: f0 = 0.3. Worked by hand:
// - MIR: x1 gets 2 + (0.8 − 0.3)/0.7, the slack (positive) drops, side 3;
// - GMI: −(0.2·0.3/0.7) on x1 and −1 on the slack, which substituted back
//   gives the same row as MIR;
// - CG: 2·x1 + x2 ≤ 3;
// - strengthened CG: k = 3, 2 + ceil(3·0.5/0.7)/4 = 2.75 on x1.
TEST(CutsDerivationTest, RoundingsOfOneRowMatchTheirFormulas) {
    TableauWorld world({{kInt, 0, 10}, {kInt, 0, 10}}, {{VnlBndUp, 0, 3.3, {{0, 2.8}, {1, 1}}}});
    world.SetPoint({0, 0}, {VnlStaLo, VnlStaLo}, {VnlStaBa});
    Workspace w{world};
    w.multipliers({{0, 1.0}});
    w.cuts.BuildBaseRow(0);
    w.cuts.BuildBaseRow(1);
    struct Case {
        int32_t slot;
        double x1;
        double side;
    };
    const double mir = 2 + 0.5 / 0.7;
    for (const Case& c : std::vector<Case>{{Cuts::SlotGmi, mir, 3}, {Cuts::SlotMir, mir, 3},
                                           {Cuts::SlotCg, 2, 3}, {Cuts::SlotStrongCg, 2.75, 3}}) {
        SCOPED_TRACE(c.slot);
        w.cuts.DeriveCut(c.slot, false, 1.0);
        // The origin satisfies all of them: the row is complete but not violated.
        EXPECT_EQ(w.cuts.GetStatus(c.slot), Cuts::StatusNotViolated);
        expectRow(w.cuts.GetRow(c.slot), {{0, c.x1}, {1, 1.0}});
        EXPECT_NEAR(w.upper(c.slot), c.side, 1e-9);
    }
}

// x1 + 0.5·x2 = 1.5 over nonnegative integers, at the LP point (0, 3) with
// the row at its lower side: f0 = 0.5, x2's fraction 0.5 is not above f0 so
// x2 drops from the rounded row, and the continuous slack (coefficient −1)
// gets −1/(1 − f0) = −2. Back in the columns: −x1 − x2 ≤ −2.
TEST(CutsDerivationTest, MirOfAnEqualityRoundsItsSlackAsContinuous) {
    TableauWorld world({{kInt, 0, 10}, {kInt, 0, 10}}, {{VnlBndFx, 1.5, 1.5, {{0, 1}, {1, 0.5}}}});
    world.SetPoint({0, 3}, {VnlStaLo, VnlStaBa}, {VnlStaLo});
    Workspace w{world};
    w.multipliers({{0, 1.0}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetAggregatedSide(0, 0), -1);
    w.cuts.DeriveCut(Cuts::SlotMir, false, 1.0);
    EXPECT_EQ(w.cuts.GetStatus(Cuts::SlotMir), Cuts::StatusNotViolated);
    expectRow(w.cuts.GetRow(Cuts::SlotMir), {{0, -1}, {1, -1}});
    EXPECT_NEAR(w.upper(Cuts::SlotMir), -2, 1e-12);
}

TEST(CutsDerivationTest, BaseRowEdgeCases) {
    // Rows: 0: x0 + y ≤ 5, 1: y + x1 ≤ 3, 2: free row x0 + x1; y has no lower bound.
    TableauWorld world({{kInt, 0, 10}, {kInt, 0, 10}, {kCont, -kInf, 10}},
                       {{VnlBndUp, 0, 5, {{0, 1}, {2, 1}}},
                        {VnlBndUp, 0, 3, {{2, 1}, {1, 1}}},
                        {VnlBndFr, 0, 0, {{0, 1}, {1, 1}}}});
    world.SetPoint({1, 1, 2}, {VnlStaBa, VnlStaBa, VnlStaBa}, {VnlStaUp, VnlStaUp, VnlStaBa});
    Workspace w{world};

    // Multipliers below 1e-10 leave an empty, usable base row whose
    // derived rows fail on the right-hand side 0.
    w.multipliers({{0, 5e-11}, {1, -5e-11}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusUsable);
    EXPECT_EQ(w.cuts.GetRow(0).Nnz(), 0);
    EXPECT_EQ(w.mult0.Nnz(), 0);
    w.cuts.DeriveCut(Cuts::SlotGmi, false, 1.0);
    EXPECT_EQ(w.cuts.GetStatus(Cuts::SlotGmi), Cuts::StatusBadFraction);

    // A combination leaving 5e-11 on y, which has no lower bound: the second
    // multiplier is shifted to −1 so that y cancels exactly.
    w.multipliers({{0, 1.0}, {1, -1.0 + 5e-11}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusUsable);
    expectRow(w.cuts.GetRow(0), {{0, 1}, {1, -1}});
    EXPECT_EQ(w.mult0.GetValue(1), -1.0);
    EXPECT_DOUBLE_EQ(w.upper(0), 2.0);

    // A free row is dropped with its multiplier.
    w.multipliers({{0, 1.0}, {2, 1.0}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusUsable);
    expectRow(w.cuts.GetRow(0), {{0, 1}, {2, 1}});
    EXPECT_EQ(w.mult0.Nnz(), 1);
    EXPECT_EQ(w.cuts.GetAggregatedRows(0).Nnz(), 1);

    // Too dense: a row longer than the maximum cut length, or rows holding
    // more than six times that many nonzeros.
    w.cuts.SetIntSetting(Cuts::IntMaxLength, 1);
    w.multipliers({{0, 1.0}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusTooDense);
    w.cuts.SetIntSetting(Cuts::IntMaxLength, 0);
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusTooDense);
    EXPECT_EQ(w.cuts.GetRow(0).Nnz(), 0);  // stopped before aggregating
    w.cuts.SetIntSetting(Cuts::IntMaxLength, 500);

    // Base row 1 leaves base row 0's status alone.
    w.cuts.SetDbSetting(Cuts::DbMaxCoefficient, 0.5);
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusLargeCoefficient);
    w.cuts.SetDbSetting(Cuts::DbMaxCoefficient, 1e5);
    w.cuts.BuildBaseRow(1);
    EXPECT_EQ(w.cuts.GetStatus(1), Cuts::StatusUsable);
    EXPECT_EQ(w.cuts.GetStatus(0), Cuts::StatusLargeCoefficient);
}

// Transformation cases on slot 5, one row each: (column specs, LP point,
// row, side) → transformed row, side and status.
TEST(CutsDerivationTest, TransformationChoosesBoundsAndRepairsTheRightHandSide) {
    struct Case {
        const char* name;
        std::vector<TableauColumn> columns;
        std::vector<double> x;
        std::vector<int8_t> status;
        std::map<int32_t, double> row;
        double side;
        std::map<int32_t, double> expectedRow;
        double expectedSide;
        int32_t expectedStatus;
        double lpUpperOfColumn0 = kInf;
        bool expectedLocal = false;
    };
    const std::vector<Case> cases{
        // y in [0, 10] at 9 goes to its upper bound: −2 on y, side − 20.
        {"nearer upper bound", {{kCont, 0, 10}, {kInt, 0, 5}}, {9, 0}, {VnlStaLo, VnlStaLo},
         {{0, 2}, {1, 1}}, 20.5, {{0, -2}, {1, 1}}, 0.5, Cuts::StatusUsable},
        // Exactly between a global lower bound and a node upper bound: the
        // global one (kind 0) wins.
        {"tie goes to the better kind", {{kCont, 0, 10}, {kInt, 0, 5}}, {4, 0}, {VnlStaLo, VnlStaLo},
         {{0, 1}, {1, 1}}, 2.5, {{0, 1}, {1, 1}}, 2.5, Cuts::StatusUsable, 8},
        // Nearer the node's upper bound 8 than the global 10: the row now
        // holds only at the node.
        {"node bound makes the row local", {{kCont, 0, 10}, {kInt, 0, 5}}, {7, 0}, {VnlStaLo, VnlStaLo},
         {{0, 1}, {1, 1}}, 8.5, {{0, -1}, {1, 1}}, 0.5, Cuts::StatusUsable, 8, true},
        // Side 7 and no candidate (x has no upper bound): fraction 0.
        {"integral side without candidates", {{kInt, 0, kInf}}, {3}, {VnlStaBa}, {{0, 1}}, 7, {{0, 1}}, 7,
         Cuts::StatusBadFraction},
        // Flipping x0 to its upper bound gives 6.4.
        {"flip to a good fraction", {{kCont, 0, 1}, {kInt, 0, kInf}}, {0.5, 0}, {VnlStaLo, VnlStaLo},
         {{0, 0.6}, {1, 1}}, 7, {{0, -0.6}, {1, 1}}, 6.4, Cuts::StatusUsable},
        // No flip reaches a good fraction: the row is scaled by 1/6.
        {"scale to one half", {{kInt, 0, 2}, {kInt, 0, 2}}, {0, 0}, {VnlStaLo, VnlStaLo}, {{0, 1}, {1, 1}}, 3,
         {{0, 1.0 / 6}, {1, 1.0 / 6}}, 0.5, Cuts::StatusUsable},
        {"no bound at all", {{kCont, -kInf, kInf}}, {0}, {VnlStaLo}, {{0, 1}}, 0.5, {{0, 1}}, 0.5,
         Cuts::StatusUnbounded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableauWorld world(c.columns, {});
        if (c.lpUpperOfColumn0 != kInf) world.SetLpBounds(0, c.columns[0].lower, c.lpUpperOfColumn0);
        world.SetPoint(c.x, c.status, {});
        Workspace w{world};
        w.cuts.Reset();
        for (const auto& [j, v] : c.row) w.cuts.GetRow(Cuts::SlotMir).Set(j, v);
        w.cuts.SetRowSides(Cuts::SlotMir, VnlBndUp, -DBL_MAX, c.side);
        EXPECT_EQ(w.cuts.Transform(Cuts::SlotMir, false), c.expectedStatus);
        if (c.expectedStatus == Cuts::StatusUnbounded) continue;
        expectRow(w.cuts.GetRow(Cuts::SlotMir), c.expectedRow);
        EXPECT_NEAR(w.upper(Cuts::SlotMir), c.expectedSide, 1e-12);
        EXPECT_EQ(w.cuts.IsLocal(Cuts::SlotMir), c.expectedLocal);
    }
}

// x ≤ 5·y is nearer x's value 4 than its bound 10, so x is complemented
// against it; y is fixed at 1 in the node LP only, so its term moves to the
// side and the row holds at this node only.
TEST(CutsDerivationTest, AVariableBoundOnAColumnFixedAtTheNodeMakesTheRowLocal) {
    TableauWorld world({{kCont, 0, 10}, {VnlVarTypeBin, 0, 1}}, {});
    world.globalLogics.AddVariableBound(0, 1, 1, 5.0, 0.0);
    world.SetLpBounds(1, 1, 1);
    world.SetPoint({4, 1}, {VnlStaLo, VnlStaLo}, {});
    Workspace w{world};
    w.cuts.Reset();
    w.cuts.GetRow(Cuts::SlotMir).Set(0, 1.0);
    w.cuts.SetRowSides(Cuts::SlotMir, VnlBndUp, -DBL_MAX, 4.5);
    EXPECT_EQ(w.cuts.Transform(Cuts::SlotMir, false), Cuts::StatusUsable);
    // x = 5y − x': −x' + 5y ≤ 4.5 with y = 1 moved to the side.
    expectRow(w.cuts.GetRow(Cuts::SlotMir), {{0, -1}});
    EXPECT_NEAR(w.upper(Cuts::SlotMir), -0.5, 1e-12);
    EXPECT_TRUE(w.cuts.IsLocal(Cuts::SlotMir));
}

// In retry mode a row of at most nine entries may flip one interior
// variable away from its nearer bound; ties flip as well.
TEST(CutsDerivationTest, RetryFlipsAtMostTheBudgetOutsideTies) {
    std::vector<TableauColumn> columns;
    std::vector<double> x;
    std::vector<int8_t> status;
    for (int32_t j = 0; j < 5; ++j) {
        columns.push_back({kCont, 0, 10});
        x.push_back(2.0 + 0.5 * j);  // interior, nearer the lower bound
        status.push_back(VnlStaLo);
    }
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TableauWorld world(columns, {});
        world.random.SetSeed(seed);
        world.SetPoint(x, status, {});
        Workspace w{world};
        w.cuts.Reset();
        for (int32_t j = 0; j < 5; ++j) w.cuts.GetRow(Cuts::SlotMir).Set(j, 1.0);
        w.cuts.SetRowSides(Cuts::SlotMir, VnlBndUp, -DBL_MAX, 100.3);
        w.cuts.Transform(Cuts::SlotMir, true);
        EXPECT_TRUE(w.cuts.CanRetry(Cuts::SlotMir));
        int32_t flipped = 0;
        for (int32_t j = 0; j < 5; ++j) flipped += w.cuts.GetRow(Cuts::SlotMir).GetValue(j) < 0;
        EXPECT_EQ(flipped, 1) << "seed " << seed;
    }
}

TEST(CutsDerivationTest, NonPositiveMultipliersAreInternalErrors) {
    TableauWorld world({{kInt, 0, 10}}, {{VnlBndUp, 0, 3.5, {{0, 1}}}});
    world.SetPoint({3.5}, {VnlStaBa}, {VnlStaUp});
    Workspace w{world};
    w.multipliers({{0, 1.0}});
    w.cuts.BuildBaseRow(0);
    EXPECT_EQ(CodeOf([&] { w.cuts.DeriveCut(Cuts::SlotGmi, false, 0.0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { w.cuts.DeriveCut(Cuts::SlotMir, false, -1.0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { w.cuts.DeriveCut(Cuts::SlotCg, false, std::nan("")); }), VnlRetPosBug);
    // Any other slot does nothing.
    EXPECT_EQ(CodeOf([&] { w.cuts.DeriveCut(3, false, 0.0); }), 0);
}

// A continuous variable that cannot be complemented to a nonnegative
// coefficient stops a Chvátal-Gomory derivation; a mixed-integer one goes on.
TEST(CutsDerivationTest, ChvatalGomoryRefusesNegativeContinuousTerms) {
    TableauWorld world({{kInt, 0, 10}, {kCont, 0, kInf}}, {{VnlBndUp, 0, 3.5, {{0, 1}, {1, -1}}}});
    world.SetPoint({3.5, 0}, {VnlStaBa, VnlStaLo}, {VnlStaUp});
    Workspace w{world};
    w.multipliers({{0, 1.0}});
    w.cuts.BuildBaseRow(0);
    w.cuts.BuildBaseRow(1);
    w.cuts.DeriveCut(Cuts::SlotCg, false, 1.0);
    EXPECT_EQ(w.cuts.GetStatus(Cuts::SlotCg), Cuts::StatusCgComplement);
    w.cuts.DeriveCut(Cuts::SlotMir, false, 1.0);
    EXPECT_EQ(w.cuts.GetStatus(Cuts::SlotMir), Cuts::StatusUsable);
    // x − y ≤ 3.5 rounds to x − 2y ≤ 3: the point (3.5, 0) is cut off.
    expectRow(w.cuts.GetRow(Cuts::SlotMir), {{0, 1}, {1, -2}});
    EXPECT_NEAR(w.upper(Cuts::SlotMir), 3, 1e-12);
}

}  // namespace
}  // namespace mipsolver::test
