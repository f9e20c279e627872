// The MIP solver never proves a wrong answer: shrunk models of wrong optima
// found by random testing, each solved with many seeds (the faults showed
// under some seeds only), with the optimum worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "RandomMip.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// The relaxation "global" builds for the 7-column MIP
//   max -7a - 5b - 9c + 6d - 6e
//   -3a - 5b + d - 6e + 7f <= -1, -3a + 4b + c + 6.75f >= 4.75,
//   -8.4a + 4b + 4d - 3e - 2.25f - 8g <= -18.05, a in [-4, 2] integer,
//   b..g binary,
// after presolve fixed f = 1 and made a = 1 + x5 binary: x0 = g, x1 = e,
// x2 = d, x3 = b, x4 = c, x5 = a - 1, x6 the objective, x7..x9 the rows.
// The optimum -13 (a = 2, b = d = f = g = 1, c = e = 0) is x6 = -13.
MipProblem SevenColumnRelaxation() {
    MipProblem p;
    for (int32_t j = 0; j < 6; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, -34, -1, -1);  // x6
    p.AddCol(VnlVarTypeCont, VnlBndRa, 37, 97, 0);   // x7
    p.AddCol(VnlVarTypeCont, VnlBndRa, 5, 14, 0);    // x8
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 5, 0);     // x9
    const double rows[4][10] = {{40, 15, -20, -20, 0, 42, 0, -1, 0, 0},
                                {0, 6, -1, 5, 0, 3, 0, 0, -1, 0},
                                {0, -6, 6, -5, -9, -7, -1, 0, 0, 0},
                                {0, 0, 0, 4, 1, -3, 0, 0, 0, -1}};
    const double rhs[4] = {0, 0, 7, 0};
    for (int32_t i = 0; i < 4; ++i) {
        p.AddRow(VnlBndFx, rhs[i], rhs[i]);
        for (int32_t j = 0; j < 10; ++j)
            if (rows[i][j] != 0) p.Set(i, j, rows[i][j]);
    }
    return p;
}

// An equation stated once and again times 1e3: 7x - 9y = 103.5 and 7000x -
// 9000y = 103500 over x in [0, 10], y in [-6, 4], with an integer and a
// binary in a row of their own. The first copy reaches the MIP divided by
// -7000 as 1.285714285710128 y - x = -14.785714285681024, whose round-off
// meets the second copy only at y = -8, outside y's bounds; within the
// tolerance both hold on the whole segment. x0 = y, x1 = x, x2 the second
// copy's value, x3 an integer in [0, 3], x4 a binary, x5 = 2 x3 + x4 - x1
// the objective, min x5: x = 103.5 / 7 + 9/7 y is least at y = -3.72222, so
// x = 10, and x3 = x4 = 0 give -10.
MipProblem ScaledCopiesRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, -6, -3.7222222222189885, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 7.071428571428571, 10, 0);
    p.AddCol(VnlVarTypeCont, VnlBndFx, -103500, -103500, 0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, 0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 1);
    p.AddRow(VnlBndFx, -14.785714285681024, -14.785714285681024);
    p.Set(0, 0, 1.285714285710128);
    p.Set(0, 1, -1);
    p.AddRow(VnlBndFx, 0, 0);
    p.Set(1, 0, 9000);
    p.Set(1, 1, -7000);
    p.Set(1, 2, -1);
    p.AddRow(VnlBndFx, 0, 0);
    p.Set(2, 3, 2);
    p.Set(2, 4, 1);
    p.Set(2, 1, -1);
    p.Set(2, 5, -1);
    return p;
}

// The relaxation of a 15-column MIP (CBC: -27.301) whose equation 4 a + 6.9 b
// - 6.8 c - d + 5 e = 66.05 is stated three times, times 1e-3, 1 and 1e3,
// and two of its inequalities twice, once doubled; x16 is the objective.
MipProblem ThreeScaledCopiesRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, -7, -6, 0);  // x0
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x1
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x2
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x3
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x4
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x5
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x6
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x7
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x8
    p.AddCol(VnlVarTypeInt, VnlBndRa, -5, -2, 0);  // x9
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 12, 0);  // x10
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, 0);  // x11
    p.AddCol(VnlVarTypeInt, VnlBndRa, 1, 4, 0);  // x12
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0.5099999476633088, 4.650000023294487, 0);  // x13
    p.AddCol(VnlVarTypeCont, VnlBndFx, 66050, 66050, 0);  // x14
    p.AddCol(VnlVarTypeCont, VnlBndRa, 66.04999999981374, 66.05, 0);  // x15
    p.AddCol(VnlVarTypeCont, VnlBndRa, -73.62100089885472, 119.8350004906225, 1);  // x16
    p.AddCol(VnlVarTypeCont, VnlBndRa, -40.60000000361417, 47.53200000350427, 0);  // x17
    p.AddCol(VnlVarTypeCont, VnlBndRa, -45, -26.134999999999998, 0);  // x18
    p.AddCol(VnlVarTypeCont, VnlBndRa, -90.00000000194909, -52.26999999805091, 0);  // x19
    p.AddCol(VnlVarTypeCont, VnlBndRa, 3534, 35400, 0);  // x20
    p.AddCol(VnlVarTypeCont, VnlBndRa, 7.067999995673191, 70.80000024255912, 0);  // x21
    p.AddCol(VnlVarTypeCont, VnlBndRa, 3.5339999978365957, 35.40000012127956, 0);  // x22
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1.5339999978948033, 35.40000012122135, 0);  // x23
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, 1.3599999999933061}, {1, -1.3799999999973807}, {2, -0.7999999999992724}, {9, 0.1999999999998181}, {13, -1.0}},
        {{0, -6800.0}, {1, 6900.0}, {2, 4000.0}, {9, -1000.0}, {13, 5000.0}, {14, -1.0}},
        {{0, -6.7999999999883585}, {1, 6.899999999994179}, {2, 4.0}, {9, -1.0}, {13, 5.0}, {15, -1.0}},
        {{0, 7.0}, {1, -5.0}, {2, 10.0}, {3, 3.0}, {4, -8.649999999965075}, {5, -8.0}, {6, -6.0}, {7, 1.2999999999956344}, {8, 1.0}, {9, -3.0}, {10, 4.899999999994179}, {11, -4.0}, {12, 9.0}, {13, 7.899999999994179}, {16, -1.0}},
        {{1, 1.0}, {2, 1.4499999999970896}, {3, -6.0}, {10, 7.0}, {11, -8.649999999965075}, {17, -1.0}},
        {{2, -5.0}, {4, 7.349999999976717}, {6, 4.0}, {11, -2.0}, {12, -8.0}, {18, -1.0}},
        {{2, -10.0}, {4, 14.699999999953434}, {6, 8.0}, {11, -4.0}, {12, -16.0}, {19, -1.0}},
        {{3, -5000.0}, {4, 6650.0}, {5, -7000.0}, {9, -5750.0}, {11, -7000.0}, {20, -1.0}},
        {{3, -10.0}, {4, 13.299999999988358}, {5, -14.0}, {9, -11.5}, {11, -14.0}, {21, -1.0}},
        {{3, -5.0}, {4, 6.649999999994179}, {5, -7.0}, {9, -5.75}, {11, -7.0}, {22, -1.0}},
        {{3, -5.0}, {4, 6.649999999994179}, {5, -7.0}, {9, -5.75}, {11, -7.0}, {23, -1.0}},
    };
    const double rhs[11] = {-13.209999999962747, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < 11; ++i) {
        p.AddRow(VnlBndFx, rhs[i], rhs[i]);
        for (const auto& [j, v] : rows[static_cast<size_t>(i)]) p.Set(i, j, v);
    }
    return p;
}

// Probing at the root took its trial values from an LP solution older than
// the fixings it had just made, and a column fixed at -13 probed "down" at
// -10 was moved to -10: the optimum was cut off and 19 proved optimal.
TEST(MipSolveSoundnessTest, ProbingAStaleValueKeepsTheSevenColumnOptimum) {
    const MipProblem p = SevenColumnRelaxation();
    for (int32_t presolve : {0, 1}) {
        for (int32_t seed = 1; seed <= 16; ++seed) {
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}, {VnlPrmIntPresolve, presolve}};
            const MipOutcome out = SolveMip(p, s);
            ASSERT_EQ(out.code, 0) << "seed " << seed << " presolve " << presolve;
            EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed << " presolve " << presolve;
            EXPECT_NEAR(out.objective, 13.0, 1e-6) << "seed " << seed << " presolve " << presolve;
        }
    }
}

// lseu with the cost of C104 (column 3, cost 186) raised: the optimum keeps
// C104 at 0 and stays 1120 (CBC agrees). Propagation kept the objective's
// activity as a plain double: the huge term added by a probe or a fixing and
// taken away again ate the other terms (947 + 1e19 - 1e19 is 0), the
// objective's bound went astray and 1617 was proved optimal after one node.
TEST(MipSolveSoundnessTest, AHugeCostKeepsTheOtherCostsOfLseu) {
    MipProblem p;
    if (MiplibMipFolder().empty() || !ReadMiplibMip("lseu", p)) GTEST_SKIP() << "no MIPLIB 3 folder";
    ASSERT_EQ(p.cost[3], 186);
    for (const double cost : {1e15, 1e19, 1e20}) {
        p.cost[3] = cost;
        const MipOutcome out = SolveMip(p);
        ASSERT_EQ(out.code, 0) << cost;
        EXPECT_EQ(out.status, VnlSolStatOpt) << cost;
        EXPECT_NEAR(out.objective, 1120.0, 1e-6) << cost;
        EXPECT_EQ(out.x[3], 0.0) << cost;
    }
}

// stein27 with one binary unbounded above: an integer column of its own, and
// the optimum stays 18 (CBC agrees).
TEST(MipSolveSoundnessTest, Stein27WithAnUnboundedColumnKeepsItsOptimum) {
    MipProblem p;
    if (MiplibMipFolder().empty() || !ReadMiplibMip("stein27", p)) GTEST_SKIP() << "no MIPLIB 3 folder";
    p.colType[0] = VnlVarTypeInt;
    p.colKey[0] = VnlBndLo;
    p.colUp[0] = kInf;
    const MipOutcome out = SolveMip(p);
    ASSERT_EQ(out.code, 0);
    EXPECT_EQ(out.status, VnlSolStatOpt);
    EXPECT_NEAR(out.objective, 18.0, 1e-6);
}

// min 6.75a + 9b with 0.05a + 0.05b + y = 36, a in [0, 2], b in [-3, 0]
// integer and y in [35.89999988, 35.9], a range narrower than the bound
// tolerance (the relaxation of a sum that must be 35.9): the optimum is
// a = 2, b = 0, y = 35.9, 13.5. Presolve fixed y at its lower end and
// scaled the row to a + b = 2.0000024; rounding that side at the
// integrality tolerance alone gave 3 <= a + b <= 2 and proved the model
// infeasible.
TEST(MipSolveSoundnessTest, ARowScaledAfterAFixingWithinTheToleranceKeepsItsIntegerPoint) {
    MipProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 2, 6.75);
    p.AddCol(VnlVarTypeInt, VnlBndRa, -3, 0, 9);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 35.89999988069758, 35.9, 0);
    p.AddRow(VnlBndFx, 36, 36);
    p.Set(0, 0, 0.05);
    p.Set(0, 1, 0.05);
    p.Set(0, 2, 1);
    for (int32_t seed = 1; seed <= 8; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed;
        EXPECT_NEAR(out.objective, 13.5, 1e-6) << "seed " << seed;
    }
}

// A relaxation of nine rows r_i(x) - s_i = 0 over binaries x0, x1, x2 and
// an integer x3 in [2, 2 + 2e-12], each row's value s_i a column with the
// range its row was derived for, some as narrow as 6e-12 (8.4 is held as
// 8.399999999965075): max s8 = 2.25 x0 - x2 + 5 x3. Of the eight binary
// points only x = (1, 1, 1, 2) meets the rows (s7 = -3.5 and s10 = 10 leave
// no other), giving 11.25. A bound change fixed s8's column in its row
// while the column was still there; the from-scratch activity of the
// forcing-row test left every fixed column out, read the row as 0 against
// its side 1 and proved the model infeasible.
MipProblem NarrowRowColumnsRelaxation(double x3Upper) {
    MipProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    p.AddCol(VnlVarTypeInt, x3Upper == 2 ? VnlBndFx : VnlBndRa, 2, x3Upper, 0);
    const double ranges[9][2] = {{3.1499999999941792, 3.15}, {-7, 1.75}, {-2.5, 3.75},
                                 {-3.5, -3.5},               {-2.8999999999941792, 5.75},
                                 {-13.4, -9.9},              {10, 10},
                                 {-2.75, 2},                 {4, 17.25}};
    for (int32_t i = 0; i < 9; ++i) {
        const bool fixed = ranges[i][0] == ranges[i][1];
        p.AddCol(VnlVarTypeCont, fixed ? VnlBndFx : VnlBndRa, ranges[i][0], ranges[i][1], i == 8 ? -1.0 : 0.0);
    }
    const double a = 8.399999999965075;
    const double rows[9][4] = {{-6.75, 1.5, a, 0},     {2, 6.75, -7, 0},  {1, 4, -3.5, 1},
                               {-1.5, 0, 2, -2},       {-a, 5, 0, 0.25},  {-5, 2, -a, 0},
                               {-0.25, 2.25, 6, 1},    {2.25, 0, -3, -0.25}, {2.25, 0, -1, 5}};
    for (int32_t i = 0; i < 9; ++i) {
        p.AddRow(VnlBndFx, 0, 0);
        for (int32_t j = 0; j < 4; ++j)
            if (rows[i][j] != 0) p.Set(i, j, rows[i][j]);
        p.Set(i, 4 + i, -1);
    }
    return p;
}

TEST(MipSolveSoundnessTest, AColumnFixedInItsRowCountsInTheRowsActivity) {
    for (const double x3Upper : {2.000000000001819, 2.0}) {
        const MipProblem p = NarrowRowColumnsRelaxation(x3Upper);
        for (int32_t seed = 1; seed <= 8; ++seed) {
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}};
            const MipOutcome out = SolveMip(p, s);
            const std::string what = "x3 <= " + std::to_string(x3Upper) + ", seed " + std::to_string(seed);
            ASSERT_EQ(out.code, 0) << what;
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_NEAR(out.objective, -11.25, 1e-6) << what;
        }
    }
}

// The relaxation "global" builds for a 12-column MIP: x0..x3 binary,
// x4..x11 integer, x12..x16 the values of its rows, each row an equation
// that defines one of them; min x14. 8.4 is held as 8.399999999965075, so the
// presolve's row that defines the objective from x14 scaled by 20 has
// 167.9999999993 on x7 where 168 would be. The optimum -62.85 (GLPK) has
// x4 = 4, x7 = -4 and the scaled objective 2.8e-9 off the integers. The
// propagation took that column for an implied integer, rounded its bounds,
// fixed it at -1257 at the optimum's node, and the node LP, every column
// fixed, was infeasible past the primal tolerance: -61.85 was proved
// optimal under 37 of 300 seeds.
MipProblem NearlyIntegralObjectiveRelaxation() {
    constexpr double a = 8.399999999965075, b = 0.049999999999954525;
    MipProblem p;
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    const double bounds[8][2] = {{0, 5}, {0, 5}, {2, 4}, {-4, 0}, {2, 3}, {-4, 1}, {1, 6}, {2, 7}};
    for (const auto& r : bounds) p.AddCol(VnlVarTypeInt, VnlBndRa, r[0], r[1], 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 1, 9.65, 0);           // x12
    p.AddCol(VnlVarTypeCont, VnlBndFx, 40.75, 40.75, 0);      // x13
    p.AddCol(VnlVarTypeCont, VnlBndRa, -87.60000023804605, 62.5, 1);  // x14
    p.AddCol(VnlVarTypeCont, VnlBndRa, -14.75, -7.25, 0);     // x15
    p.AddCol(VnlVarTypeCont, VnlBndRa, -29, -1.35, 0);        // x16
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, a}, {4, 0.25}},
        {{0, 5}, {1, -b}, {4, 3.5}, {5, 6}, {6, 5}, {7, b}},
        {{0, -5}, {1, 6.75}, {2, 3}, {3, 7}, {4, 0.25}, {5, -2}, {6, -1.5}, {7, a}, {8, 8}, {9, -2}, {10, -9},
         {11, 3.5}},
        {{1, -4}, {2, 0.75}, {3, 1.5}, {8, -6.75}, {9, -1}},
        {{1, 2}, {2, a}, {3, 6.75}, {4, -4}, {5, -1}, {9, 1}}};
    for (int32_t i = 0; i < 5; ++i) {
        p.AddRow(VnlBndFx, 0, 0);
        for (const auto& [j, v] : rows[static_cast<size_t>(i)]) p.Set(i, j, v);
        p.Set(i, 12 + i, -1);
    }
    return p;
}

TEST(MipSolveSoundnessTest, ANearlyIntegralCoefficientLeavesItsContinuousColumnContinuous) {
    const MipProblem p = NearlyIntegralObjectiveRelaxation();
    for (int32_t seed = 1; seed <= 300; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed;
        EXPECT_NEAR(out.objective, -62.85, 1e-6) << "seed " << seed;
    }
}

// max x4 = -8.4 x0 - 8 x1 - 6.75 x2 + 6 x3 + 0.05 with x0 a binary whose
// lower bound is 2/3 (a relaxation's bound from a row over the others),
// x1 binary, x2 in [-1, 2] and x3 in [2, 5] integer: x0 = 1, x1 = 0,
// x2 = -1, x3 = 5 give 28.4. The binary was held at 2/3, which no integer
// solution takes, and the model was proved infeasible; as an integer
// column it was solved right, so both types are checked.
TEST(MipSolveSoundnessTest, ABinaryWithAFractionalLowerBoundIsOne) {
    for (const int32_t type : {VnlVarTypeBin, VnlVarTypeInt}) {
        for (const int32_t presolve : {0, 1}) {
            MipProblem p;
            p.AddCol(type, VnlBndRa, 2.0 / 3.0, 1, 0);
            p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
            p.AddCol(VnlVarTypeInt, VnlBndRa, -1, 2, 0);
            p.AddCol(VnlVarTypeInt, VnlBndRa, 2, 5, 0);
            p.AddCol(VnlVarTypeCont, VnlBndRa, -17.85, 36.8, 1);
            p.AddRow(VnlBndFx, -0.05, -0.05);
            const double row[5] = {-8.4, -8, -6.75, 6, -1};
            for (int32_t j = 0; j < 5; ++j) p.Set(0, j, row[j]);
            p.maximise = true;
            MipSettings s;
            s.ints = {{VnlPrmIntPresolve, presolve}};
            const MipOutcome out = SolveMip(p, s);
            const std::string what = "type " + std::to_string(type) + " presolve " + std::to_string(presolve);
            ASSERT_EQ(out.code, 0) << what;
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_NEAR(out.objective, 28.4, 1e-6) << what;
            EXPECT_EQ(out.x[0], 1.0) << what;
        }
    }
    // A binary whose bounds hold neither 0 nor 1 has no value.
    MipProblem p;
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0.3, 0.7, 1);
    const MipOutcome out = SolveMip(p);
    EXPECT_TRUE(out.status == VnlSolStatIntInf || out.status == VnlSolStatPrimInf) << out.status;
}

// A coefficient or cost that is not finite has no answer the optimizers can
// give (a coefficient of 1e400 once ended in an internal error): Optimize
// refuses it with VnlRetNan and names it, whatever the debug switch.
TEST(MipSolveSoundnessTest, ANumberThatIsNotFiniteIsRefusedAndNamed) {
    struct Case {
        const char* name;
        double coefficient, cost;
        const char* line;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"infinite coefficient", inf, 1, "Constraint 0 has a coefficient of variable 1 that is not finite"},
        {"NaN coefficient", std::nan(""), 1, "Constraint 0 has a coefficient of variable 1 that is not finite"},
        {"infinite cost", 2, -inf, "Variable 1 has a cost that is not finite"},
    };
    for (const Case& c : cases) {
        MipProblem p;
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1);
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, c.cost);
        p.AddRow(VnlBndLo, 3, kInf);
        p.Set(0, 0, 1);
        p.Set(0, 1, c.coefficient);
        const MipOutcome out = SolveMip(p);
        EXPECT_EQ(out.code, VnlRetNan) << c.name;
        EXPECT_TRUE(out.Logged(c.line)) << c.name << ": " << out.log;
    }
}

// ---- Rows stated twice, and bounds in the units of their rows ---------------

// The relaxation "global" builds for min x + y with 3y + x = 8 stated twice,
// x in [0, 4] integer: x0 = x, x1 = y, x2 the value of the second copy (8),
// x3 the objective. The first copy reaches the MIP as -x/3 - y = -8/3 with
// 1/3 held as 0.3333333333321207. The optimum is x = 0, y = 8/3. The row
// doubleton of the first copy left the second as 3.6e-12 x0 = 2.9e-11,
// whose row singleton fixed x0 at 8, outside its bounds: infeasible.
MipProblem TwoCopiesRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, 0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0);
    p.AddCol(VnlVarTypeCont, VnlBndFx, 8, 8, 0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 1);
    p.AddRow(VnlBndFx, -2.6666666666569654, -2.6666666666569654);
    p.Set(0, 0, -0.3333333333321207);
    p.Set(0, 1, -1);
    p.AddRow(VnlBndFx, 0, 0);
    p.Set(1, 0, 1);
    p.Set(1, 1, 3);
    p.Set(1, 2, -1);
    p.AddRow(VnlBndFx, 0, 0);
    p.Set(2, 0, 1);
    p.Set(2, 1, 1);
    p.Set(2, 3, -1);
    return p;
}

// The relaxation of max 6a + 3b + c with -5a + 3c >= -5.261 and
// 4c + 3a = 21.696 stated twice, a >= 0, b binary, c in [-10, 3.65]: x0 = c,
// x1 = b, x2 = a, x3..x5 the values of the rows, min -x5. b = 1 and
// a = 21.533 / 7.25 give 8.424 + 5.25 a = 24.0168620689655.
MipProblem TwoCopiesWithAnIntegerOutsideRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, -1.7536666666637757, 3.6499999999941792, 0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 21.695999999996275, 21.696, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, -5.260999999998603, 10.95, 0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, -1.7536666666666667, kInf, -1);
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, -1.3333333333284827}, {2, -1}}, {{0, 4}, {2, 3}, {3, -1}}, {{0, 3}, {2, -5}, {4, -1}},
        {{0, 1}, {1, 3}, {2, 6}, {5, -1}}};
    const double rhs[4] = {-7.231999999989057, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i) {
        p.AddRow(VnlBndFx, rhs[i], rhs[i]);
        for (const auto& [j, v] : rows[static_cast<size_t>(i)]) p.Set(i, j, v);
    }
    return p;
}

// The relaxation of max 0.172344 a - 0.179 b + 51100 c - 0.000281111 d -
// 1.25e-06 e with 0.35296 c + 115 a <= 9772.6439 and 105.367 b - 144 c + 319 a
// >= -4229.58712958294, a in [0, 148.6], c in [0, 309.2], b binary, d in
// [-1, 11] and e in [0, 2] integer, d and e in the objective alone; x7 is the
// objective, min -x7 (CBC: -11082707.677114). The scaling gave the
// objective's row a factor of 8000 for the tiny costs of d and e, so its
// terms ran to 9e10, and the integral root point, whose activity there was
// -1.9e-6 by round-off alone, was refused: the root closed as infeasible.
MipProblem ObjectiveOnlyIntegersRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 84.97951217368245, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 218.3570738537237, 0);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 2, 0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, -1, 11, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, -4229.587129563093, 27213.831444501877, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 9772.643899977207, 0);
    p.AddCol(VnlVarTypeCont, VnlBndRa, -0.18209472193120746, 11158061.182373047, -1);
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, 319}, {1, -144}, {2, 105.36699999962002}, {5, -1}},
        {{0, 115}, {1, 0.3529599999983475}, {6, -1}},
        {{0, 0.1723439999996117}, {1, 51100}, {2, -0.17899999999917782}, {3, -1.2499999999943112e-06},
         {4, -0.000281110999999612}, {7, -1}}};
    for (int32_t i = 0; i < 3; ++i) {
        p.AddRow(VnlBndFx, 0, 0);
        for (const auto& [j, v] : rows[static_cast<size_t>(i)]) p.Set(i, j, v);
    }
    return p;
}

TEST(MipSolveSoundnessTest, RowsStatedTwiceAndTinyCostsKeepTheirOptimum) {
    struct Case {
        const char* name;
        MipProblem p;
        double optimum;
    };
    const Case cases[] = {{"two copies of an equality", TwoCopiesRelaxation(), 8.0 / 3.0},
                          {"two copies beside an integer", TwoCopiesWithAnIntegerOutsideRelaxation(),
                           -(8.424 + 5.25 * 21.533 / 7.25)},
                          {"integers in the objective alone", ObjectiveOnlyIntegersRelaxation(), -11082707.677114},
                          {"a copy scaled by 1e3", ScaledCopiesRelaxation(), -10.0},
                          {"an equation stated three times", ThreeScaledCopiesRelaxation(), -27.301}};
    for (const Case& c : cases) {
        for (int32_t seed = 1; seed <= 4; ++seed) {
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}};
            const MipOutcome out = SolveMip(c.p, s);
            ASSERT_EQ(out.code, 0) << what;
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_NEAR(out.objective, c.optimum, 1e-6 * std::max(1.0, std::fabs(c.optimum))) << what;
            EXPECT_EQ(IncumbentsMissingModel(c.p, out, 1e-6), "") << what;
        }
    }
}

// min 199 z over a binary z and a continuous x at v = 5e-5 M, with the
// indicator row M z - x >= 0: z = 1 is the only solution, 199 the optimum.
// The row, a singleton once x is fixed (by its bounds or by a row x = v),
// derived z >= 5e-5 and the integrality margin of 1e-4 rounded that to
// z >= 0 before the row left the problem: z = 0 was optimal at 0 and broke
// the row by v.
TEST(MipSolveSoundnessTest, AnIndicatorRowKeepsItsBinaryOn) {
    enum Shape { FixedColumn, SingletonRow };
    for (const Shape shape : {FixedColumn, SingletonRow}) {
        for (const double M : {10.0, 1000.0, 16560.0, 1e6}) {
            const std::string what = "shape " + std::to_string(shape) + ", M " + std::to_string(M);
            const double v = 5e-5 * M;
            MipProblem p;
            p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 199);
            if (shape == FixedColumn)
                p.AddCol(VnlVarTypeCont, VnlBndFx, v, v, 0);
            else
                p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0);
            p.AddRow(VnlBndLo, 0, kInf);
            p.Set(0, 0, M);
            p.Set(0, 1, -1);
            if (shape == SingletonRow) {
                p.AddRow(VnlBndFx, v, v);
                p.Set(1, 1, 1);
            }
            for (const int32_t presolve : {1, 0}) {
                MipSettings s;
                s.ints = {{VnlPrmIntPresolve, presolve}};
                const MipOutcome out = SolveMip(p, s);
                ASSERT_EQ(out.code, 0) << what;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what << ", presolve " << presolve;
                EXPECT_NEAR(out.objective, 199.0, 1e-6) << what << ", presolve " << presolve;
                EXPECT_EQ(IncumbentsMissingModel(p, out, 1e-6), "") << what << ", presolve " << presolve;
            }
        }
    }
}

// ---- Random MIPs against the exact reference --------------------------------

MipProblem ToMipProblem(const RandomMip& r) {
    MipProblem p;
    p.maximise = r.maximise;
    for (int32_t j = 0; j < r.n; ++j) {
        const bool lo = r.hasLower(j), up = r.hasUpper(j);
        const int32_t key = lo && up ? (r.lower[j] == r.upper[j] ? VnlBndFx : VnlBndRa)
                            : lo     ? VnlBndLo
                            : up     ? VnlBndUp
                                     : VnlBndFr;
        p.AddCol(r.binary[j] ? VnlVarTypeBin : VnlVarTypeInt, key, lo ? double(r.lower[j]) : -kInf,
                 up ? double(r.upper[j]) : kInf, RandomMip::value(r.cost[j]));
    }
    for (const RandomMip::Row& row : r.rows) {
        const double b = RandomMip::value(row.rhs);
        const int32_t i = row.sense == RandomMip::Leq   ? p.AddRow(VnlBndUp, -kInf, b)
                          : row.sense == RandomMip::Geq ? p.AddRow(VnlBndLo, b, kInf)
                                                        : p.AddRow(VnlBndFx, b, b);
        for (size_t k = 0; k < row.columns.size(); ++k) p.Set(i, row.columns[k], RandomMip::value(row.numerators[k]));
    }
    return p;
}

// The counts of one sweep, by reference answer.
struct SweepCounts {
    int32_t optimal = 0, infeasible = 0, unbounded = 0, undecided = 0;
};

// Solves the random MIPs of seeds [first, last) with the MIP solver alone and
// compares with the reference: an optimum proved with its value, an
// infeasible model proved infeasible, an unbounded one never given an
// optimum or a proof of infeasibility; every solution it returns meets the
// rows exactly.
// With activityForm, each model is stated as a relaxation builder states it
// (every row an equation with an activity column, the objective a column of
// its own that carries a shift of up to 7.5 either way in its row, as the
// fixed part of a sub-model); its first columns are the model's.
SweepCounts SweepRandomMips(uint32_t first, uint32_t last, bool activityForm = false) {
    SweepCounts counts;
    for (uint32_t seed = first; seed < last; ++seed) {
        const RandomMip r = MakeRandomMip(seed);
        const double shift = activityForm ? 2.5 * (static_cast<int32_t>(seed % 7) - 3) : 0.0;
        const MipProblem p = activityForm ? ActivityForm(ToMipProblem(r), shift) : ToMipProblem(r);
        MipSettings s;
        s.ints = {{VnlPrmIntMipMaxNodes, 200000}};
        const MipOutcome out = SolveMip(p, s);
        const std::string what = "seed " + std::to_string(seed) + " (" + r.kind + ")";
        EXPECT_EQ(out.code, 0) << what;
        bool open = false;
        for (int32_t j = 0; j < r.n; ++j) open = open || !r.hasLower(j) || !r.hasUpper(j);
        if (out.status == VnlSolStatOpt || out.status == VnlSolStatIntFeas) {
            std::vector<int64_t> x(static_cast<size_t>(r.n));
            for (int32_t j = 0; j < r.n; ++j) {
                x[j] = static_cast<int64_t>(std::llround(out.x[j]));
                EXPECT_NEAR(out.x[j], double(x[j]), 1e-6) << what << ": column " << j;
            }
            EXPECT_TRUE(r.feasible(x)) << what << ": the solution misses a row";
        }
        switch (r.answer) {
            case RandomMip::Optimal: {
                ++counts.optimal;
                const double v = RandomMip::value(r.optimum) + shift;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what << ": optimum " << v;
                EXPECT_NEAR(out.objective, v, 1e-6 * std::max(1.0, std::fabs(v))) << what;
                break;
            }
            case RandomMip::Infeasible:
                ++counts.infeasible;
                // Without all bounds the solver may only say "infeasible or
                // unbounded".
                EXPECT_TRUE(out.status == VnlSolStatIntInf || out.status == VnlSolStatPrimInf ||
                            (open && out.status == VnlSolStatIntUnBndInf))
                    << what << ": status " << out.status;
                break;
            case RandomMip::Unbounded:
                ++counts.unbounded;
                EXPECT_TRUE(out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf ||
                            out.status == VnlSolStatIntFeas)
                    << what << ": status " << out.status;
                break;
            case RandomMip::Undecided:
                ++counts.undecided;
                break;
        }
    }
    return counts;
}

// A base model whose row 9 x0 - x2 - 2 x4 - 2.25 x6 + 2.25 x5 <= 8 is stated
// again with each number off in its twelfth digit (and a term in a fixed
// column), and twice over: once the fixings leave 9 x5 - 8 x4 <= 9 of it, its
// weights pass its capacity by 1e-10 alone, a strengthening gave its
// literals weights of that excess, which stated the round-off as structure,
// and a point 16 short of the optimum was proved optimal.
MipProblem RowStatedAgainOffInTheTwelfthDigit() {
    MipProblem p;
    p.maximise = true;
    const double costs[] = {-7, -1, -5, 8.4000000000000004, -7, 9, 1, -0.95000000000000007, 0.80000000000000004};
    const double lower[] = {-1, 0, 0, 0, 0, -1, 0, -1, 1}, upper[] = {2, 1, 1, 1, 1, 0, 1, -1, 1};
    for (int32_t j = 0; j < 9; ++j)
        p.AddCol(VnlVarTypeInt, lower[j] == upper[j] ? VnlBndFx : VnlBndRa, lower[j], upper[j], costs[j]);
    struct Row {
        int32_t key;
        double side;
        std::vector<std::pair<int32_t, double>> terms;
    };
    const std::vector<Row> rows = {
        {VnlBndLo, 13.65, {{0, 8.4000000000000004}, {6, -3.5}, {4, -0.050000000000000003}, {3, 6.75}}},
        {VnlBndUp, -17.800000000000001,
         {{3, 0.050000000000000003}, {2, -4}, {6, 3.5}, {5, 2}, {0, -8.4000000000000004}, {1, -4},
          {8, -1.4500000000000002}}},
        {VnlBndUp, 8, {{2, -1}, {4, -2}, {6, -2.25}, {5, 2.25}, {0, 9}}},
        {VnlBndUp, 1.3999999999999999,
         {{0, -4}, {4, -1.5}, {1, 2}, {3, 4}, {5, 7}, {6, 3}, {7, 0.60000000000000009}}},
        {VnlBndUp, 5.5499999999947827,
         {{2, -1.0000000000039269}, {4, -1.9999999999927827}, {6, -2.2500000000086846}, {5, 2.2500000000032947},
          {0, 9.0000000000217923}, {7, 2.4500000000000002}}},
        {VnlBndUp, 15.449999999999999,
         {{2, -2}, {4, -4}, {6, -4.5}, {5, 4.5}, {0, 18}, {7, 0.55000000000000004}}}};
    for (const Row& r : rows) {
        const int32_t i = r.key == VnlBndUp ? p.AddRow(VnlBndUp, -1e30, r.side) : p.AddRow(VnlBndLo, r.side, 1e30);
        for (const auto& [j, v] : r.terms) p.Set(i, j, v);
    }
    return p;
}

// The optimum is CBC's and GLPK's, at a point that breaks the row stated
// again by 2.3e-11.
TEST(MipSolveSoundnessTest, ARowPastItsCapacityByRoundOffKeepsThePointsItsToleranceAdmits) {
    const MipProblem p = RowStatedAgainOffInTheTwelfthDigit();
    for (int32_t seed = 1; seed <= 3; ++seed) {
        const std::string what = "seed " + std::to_string(seed);
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << what;
        EXPECT_EQ(out.status, VnlSolStatOpt) << what;
        EXPECT_NEAR(out.objective, -2.85, 1e-6 * 2.85) << what;
        EXPECT_EQ(IncumbentsMissingModel(p, out, 1e-6), "") << what;
    }
}

TEST(MipSolveSoundnessTest, RandomMipsMatchTheReference) {
    const SweepCounts c = SweepRandomMips(1, 301);
    EXPECT_GT(c.optimal, 100);
    EXPECT_GT(c.infeasible, 40);
    EXPECT_GT(c.unbounded, 15);
    EXPECT_LT(c.undecided, 30);
}

TEST(MipSolveSoundnessTest, RandomMipsInActivityFormMatchTheReference) {
    const SweepCounts c = SweepRandomMips(1, 301, true);
    EXPECT_GT(c.optimal, 100);
    EXPECT_GT(c.infeasible, 40);
    EXPECT_GT(c.unbounded, 15);
    EXPECT_LT(c.undecided, 30);
}

TEST(MipSolveSoundnessLongTest, RandomMipsMatchTheReference) {
    const SweepCounts c = SweepRandomMips(301, 2301);
    EXPECT_GT(c.optimal, 700);
    EXPECT_GT(c.infeasible, 300);
    EXPECT_GT(c.unbounded, 100);
    EXPECT_LT(c.undecided, 200);
}

TEST(MipSolveSoundnessLongTest, RandomMipsInActivityFormMatchTheReference) {
    const SweepCounts c = SweepRandomMips(301, 2301, true);
    EXPECT_GT(c.optimal, 700);
    EXPECT_GT(c.infeasible, 300);
    EXPECT_GT(c.unbounded, 100);
    EXPECT_LT(c.undecided, 200);
}

// The relaxation "global" builds for a MIP of five rows whose objective
// falls without bound along a ray that gains 0.5 for every unit of x4 given
// up against entries of 1e4 to 1e5 (the model of its file, minimise
// 49205.5 x0 + 1400 x3 + ... - 94210 x8, has a row -43130 x0 - 85500 x6 - 9
// x8 - 3 x3 + 475.5 x2 >= -103468.75): every row r_i(x) - s_i = 0 with its
// value s_i a column, x10 the objective's. The column x8 of row c1 is its
// side; a scaling that took c1 for a row of side 0 kept its entries at 1e5,
// where the reduced cost of its slack along the ray lay under the dual
// tolerance, and the root LP ended optimal: its point, integral, was proved
// the optimum, -9.94e8.
MipProblem TightRayRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, -3, 2, 0);                    // x0
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0);                  // x1
    p.AddCol(VnlVarTypeCont, VnlBndRa, -1.5, 5, 0);                  // x2
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, kInf, 0);                  // x3
    p.AddCol(VnlVarTypeCont, VnlBndUp, -kInf, 4, 0);                 // x4
    p.AddCol(VnlVarTypeCont, VnlBndRa, -5, 10, 0);                   // x5
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);                      // x6
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 0);              // x7
    p.AddCol(VnlVarTypeCont, VnlBndLo, -103468.75, kInf, 0);         // x8
    p.AddCol(VnlVarTypeCont, VnlBndLo, -2369.8993799984455, kInf, 0);  // x9
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 1);              // x10
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 0);              // x11
    struct Row {
        double side;
        std::vector<std::pair<int32_t, double>> terms;
    };
    const std::vector<Row> rows = {
        {37.200749249896035,
         {{0, -0.0006681666666636943}, {1, -0.3333333333321207}, {2, -0.47849999999925785}, {6, 43.48333333316259},
          {7, -1}}},
        {0, {{0, -85500}, {1, -3}, {4, -43130}, {7, -9}, {8, -1}, {11, 475.5}}},
        {0,
         {{0, 0.04723999999987427}, {2, 1547}, {3, -40.609999999869615}, {4, 0.5}, {7, -1}, {9, -1},
          {11, -0.477999999999156}}},
        {0,
         {{0, 1.2989999999990687}, {1, 1400}, {2, -8.742999999958556}, {3, 0.060789999999997235}, {4, 49205.5},
          {5, 3717}, {6, -0.34759999999914726}, {7, -94210}, {10, -1}}},
        {-8.64291968557518,
         {{1, 0.00013670539986243568}, {2, -0.002726589200264584}, {3, -0.14470266575517599},
          {6, -0.0051777170198192835}, {7, 0.0004101161995890834}, {11, -1}}}};
    for (const Row& r : rows) {
        const int32_t i = p.AddRow(VnlBndFx, r.side, r.side);
        for (const auto& [j, a] : r.terms) p.Set(i, j, a);
    }
    return p;
}

// GLPK's verdict on the LP of p with every integer fixed at 0.
int GlpkLpStatusAtZeroIntegers(const MipProblem& p) {
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, p.maximise ? GLP_MAX : GLP_MIN);
    glp_add_rows(lp, p.m);
    glp_add_cols(lp, p.n);
    const auto type = [](int32_t key) {
        return key == VnlBndFr ? GLP_FR : key == VnlBndLo ? GLP_LO : key == VnlBndUp ? GLP_UP : key == VnlBndRa ? GLP_DB : GLP_FX;
    };
    for (int32_t i = 0; i < p.m; ++i) glp_set_row_bnds(lp, i + 1, type(p.rowKey[i]), p.rowLo[i], p.rowUp[i]);
    for (int32_t j = 0; j < p.n; ++j) {
        if (p.colType[j] != VnlVarTypeCont) glp_set_col_bnds(lp, j + 1, GLP_FX, 0, 0);
        else glp_set_col_bnds(lp, j + 1, type(p.colKey[j]), p.colLo[j], p.colUp[j]);
        glp_set_obj_coef(lp, j + 1, p.cost[j]);
    }
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    for (const MipProblem::Entry& e : p.entries) ia.push_back(e.row + 1), ja.push_back(e.col + 1), ar.push_back(e.a);
    glp_load_matrix(lp, static_cast<int>(p.entries.size()), ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.presolve = GLP_OFF;
    const int code = glp_simplex(lp, &parm);
    const int status = code == 0 ? glp_get_status(lp) : -1;
    glp_delete_prob(lp);
    return status;
}

TEST(MipSolveSoundnessTest, AnActivityColumnsBoundsKeepItsRowsScaleAndTheRay) {
    const MipProblem p = TightRayRelaxation();
    ASSERT_EQ(GlpkLpStatusAtZeroIntegers(p), GLP_UNBND);
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatIntUnBndInf) << "seed " << seed << ", objective " << out.objective;
    }
}

// The relaxation "global" builds for a MIP whose objective falls without
// bound along a free integer column in one row only, the rest a bounded part
// of equalities with entries from 1e-6 to 1e4 whose activity columns are held
// to ranges 1e-10 of their value wide (x11 within 2.5e-5 of -211204.223).
// The bounded part has points (GLPK finds one); it must not be proved empty.
MipProblem NarrowActivityRangesWithAFreeIntegerRay() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 2, 20, 0);  // x0
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 1.500324593631376, 0);  // x1
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 5, 0);  // x2
    p.AddCol(VnlVarTypeCont, VnlBndRa, 5, 8.148699286801275, 0);  // x3
    p.AddCol(VnlVarTypeCont, VnlBndRa, -2.000010131887393, -2, 0);  // x4
    p.AddCol(VnlVarTypeCont, VnlBndRa, 4, 20, 0);  // x5
    p.AddCol(VnlVarTypeCont, VnlBndRa, -10, 2, 0);  // x6
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);  // x7
    p.AddCol(VnlVarTypeInt, VnlBndFr, -kInf, kInf, 0);  // x8
    p.AddCol(VnlVarTypeCont, VnlBndRa, 12.999986919545327, 13.000580456116687, 0);  // x9
    p.AddCol(VnlVarTypeCont, VnlBndRa, -5027.628837135735, -0.05063371769925298, 0);  // x10
    p.AddCol(VnlVarTypeCont, VnlBndRa, -211204.22300983508, -211204.22298437665, 0);  // x11
    p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 1);  // x12
    p.AddCol(VnlVarTypeCont, VnlBndRa, -19032.195075107826, -19032.195072854385, 0);  // x13
    struct Row {
        double side;
        std::vector<std::pair<int32_t, double>> terms;
    };
    const std::vector<Row> rows = {
        {-13.000009632203728, {{0, -1.133203457931442e-06}, {7, 0.0005729940338454753}, {9, -1}}},
        {0, {{0, -0.002451999999991017}, {1, -3351}, {2, 0.01778999999999087}, {9, -0.010359999999991487}, {10, -1}}},
        {0, {{0, -71.07999999960884}, {3, -0.006614999999982274}, {7, -14030}, {9, -16200}, {11, -1}}},
        {0, {{0, 0.087699999999586}, {4, 46.80999999982305}, {5, -32.52999999979511}, {6, -451.8999999985099}, {7, -0.001541999999993493}, {8, -0.3333333333321207}, {9, 14920}, {12, -1}}},
        {0, {{1, 0.002723999999986404}, {3, -0.030639999999948486}, {4, 9516}, {13, -1}}}};
    for (const Row& r : rows) {
        const int32_t i = p.AddRow(VnlBndFx, r.side, r.side);
        for (const auto& [j, a] : r.terms) p.Set(i, j, a);
    }
    return p;
}

TEST(MipSolveSoundnessTest, NarrowActivityRangesBesideAFreeIntegerRayAreNoProofOfInfeasibility) {
    const MipProblem p = NarrowActivityRangesWithAFreeIntegerRay();
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatIntUnBndInf) << "seed " << seed << "\n" << out.log;
    }
}

// GLPK's optimum of p, NaN when it proves none.
double GlpkMipOptimum(const MipProblem& p) {
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, p.maximise ? GLP_MAX : GLP_MIN);
    glp_add_rows(lp, p.m);
    glp_add_cols(lp, p.n);
    const auto type = [](int32_t key) {
        return key == VnlBndFr ? GLP_FR : key == VnlBndLo ? GLP_LO : key == VnlBndUp ? GLP_UP : key == VnlBndRa ? GLP_DB : GLP_FX;
    };
    for (int32_t i = 0; i < p.m; ++i) glp_set_row_bnds(lp, i + 1, type(p.rowKey[i]), p.rowLo[i], p.rowUp[i]);
    for (int32_t j = 0; j < p.n; ++j) {
        glp_set_col_bnds(lp, j + 1, type(p.colKey[j]), p.colLo[j], p.colUp[j]);
        if (p.colType[j] != VnlVarTypeCont) glp_set_col_kind(lp, j + 1, GLP_IV);
        glp_set_obj_coef(lp, j + 1, p.cost[j]);
    }
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    for (const MipProblem::Entry& e : p.entries) ia.push_back(e.row + 1), ja.push_back(e.col + 1), ar.push_back(e.a);
    glp_load_matrix(lp, static_cast<int>(p.entries.size()), ia.data(), ja.data(), ar.data());
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.presolve = GLP_ON;
    const int code = glp_intopt(lp, &parm);
    const double z = code == 0 && glp_mip_status(lp) == GLP_OPT ? glp_mip_obj_val(lp) : std::nan("");
    glp_delete_prob(lp);
    return z;
}

// The same model with its free integer bounded: its optimum is GLPK's.
TEST(MipSolveSoundnessTest, NarrowActivityRangesBesideABoundedIntegerReachTheOptimum) {
    MipProblem p = NarrowActivityRangesWithAFreeIntegerRay();
    p.colKey[8] = VnlBndRa, p.colLo[8] = -1000, p.colUp[8] = 1000;
    const double z = GlpkMipOptimum(p);
    ASSERT_TRUE(std::isfinite(z));
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed << "\n" << out.log;
        EXPECT_NEAR(out.objective, z, 1e-6 * (1 + std::fabs(z))) << "seed " << seed;
    }
}


// An equation of the task's relaxations: its entries and its side.
using Equation = std::pair<std::vector<std::pair<int32_t, double>>, double>;

void AddEquations(MipProblem& p, const std::vector<Equation>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        p.AddRow(VnlBndFx, rows[i].second, rows[i].second);
        for (const auto& [j, v] : rows[i].first) p.Set(static_cast<int32_t>(i), j, v);
    }
}

// Seeds 0 to 4 each prove the optimum z within the margin.
void ExpectOptimumOnSeeds(const MipProblem& p, double z, double margin) {
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed << "\n" << out.log;
        EXPECT_NEAR(out.objective, z, margin) << "seed " << seed;
    }
}

// The relaxation "global" builds for an 8-column MIP once its preprocessing
// fixed two columns: x9 is the value of the row -0.0050732 x4 + 0.0010696 x5
// + 671 over the integers x4, x5 in [-3, 3], a range 1.6e-9 wide whose upper
// side x4 = x5 = 3 reaches exactly; min -x8. CBC's optimum is
// -1235301.95084672 at x4 = x5 = 3.
MipProblem NarrowRangeOfTwoSmallIntegerTermsRelaxation() {
    MipProblem p;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 25.78923727327492, 0);   // x0
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 230, 0);                 // x1
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 433.2999999988824, 0);   // x2
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 0);                    // x3
    p.AddCol(VnlVarTypeInt, VnlBndRa, -3, 3, 0);                   // x4
    p.AddCol(VnlVarTypeInt, VnlBndRa, -3, 3, 0);                   // x5
    p.AddCol(VnlVarTypeCont, VnlBndRa, -29248.868441008286, 29049.00000085707, 0);  // x6
    p.AddCol(VnlVarTypeCont, VnlBndRa, -415760.87815558654, 10.412142783420318, 0);  // x7
    p.AddCol(VnlVarTypeCont, VnlBndRa, -9872.100140291048, 1257663.6974551852, -1);   // x8
    p.AddCol(VnlVarTypeCont, VnlBndRa, 670.9879891984165, 670.9879892, 0);           // x9
    const std::vector<Equation> rows = {
        {{{0, -4.175319999980275}, {3, -92.18999999994412}, {4, -9683}, {6, -1}}, 0},
        {{{0, -16122}, {1, 0.007908349999979691}, {2, -13.887499999953434}, {3, 0.21699999999964348},
          {4, 2.7920699999958742}, {7, -1}},
         0},
        {{{0, 35310}, {1, 1454}, {2, 6.3549999999813735}, {3, 1.9794499999947757e-06}, {4, -3267},
          {5, 23.699999999953434}, {8, -1}},
         4.2352899999986704e-05},
        {{{4, -0.005073199999998224}, {5, 0.0010695999999938977}, {9, -1}}, -671}};
    AddEquations(p, rows);
    return p;
}

TEST(MipSolveSoundnessTest, ANarrowRangeReachedExactlyByTwoSmallIntegerTermsIsFeasible) {
    const MipProblem p = NarrowRangeOfTwoSmallIntegerTermsRelaxation();
    ExpectOptimumOnSeeds(p, -1235301.95084672, 1e-6 * 1235301.95);
}

// The relaxation "global" builds for a 13-column MIP: x11..x16 the values
// of its rows, min x13. Row c0 leaves x15 a term 8.2e-7 wide beside its
// side: the whole range of its activities meets that side within the
// primal tolerance. Taken for a forcing row, it fixed x15 at its lower
// bound; row c4 then forced x1 = 1 and x5 = 6 within the tolerance, and
// 12611.2 was proved optimal where CBC and GLPK find -11478.409 (x5 = 0).
MipProblem SideMetByEveryActivityRelaxation() {
    MipProblem p;
    const double bounds[17][2] = {{55.897672231076285, 160.09999999962747},
                                  {0, 1},
                                  {0, 1},
                                  {0, 1},
                                  {0, 1},
                                  {0, 6},
                                  {2, 7},
                                  {-3, 0},
                                  {0, 8},
                                  {-4, 3},
                                  {0, 9},
                                  {-299.29803530310454, -104.49846230881332},
                                  {-266328.4604552488, -67625.4942900439},
                                  {-11478.436615096029, 14468.98088149875},
                                  {-20145.680000573568, 226.0060006260199},
                                  {1.9346137672772352, 1.935246445467945},
                                  {-136.90000018168718, 2078.962007809137}};
    for (int32_t j = 0; j < 17; ++j) {
        const int32_t type = j >= 1 && j <= 4 ? VnlVarTypeBin : j >= 5 && j <= 10 ? VnlVarTypeInt : VnlVarTypeCont;
        p.AddCol(type, VnlBndRa, bounds[j][0], bounds[j][1], j == 13 ? 1 : 0);
    }
    const std::vector<Equation> rows = {
        {{{0, -1.869459999994433}, {11, -1.0}, {15, 0.0012982799999932126}}, 0},
        {{{0, 0.009669999999971424}, {2, 4161.0}, {5, 717.6279999986291}, {6, -38047.0}, {8, 0.02359999999998763},
          {12, -1.0}},
         0},
        {{{0, 0.009130759999948168}, {1, -1.2853899999972782}, {2, -8951.0}, {3, -1.5799999999899228e-05},
          {4, -300.0499999988824}, {5, 2523.0}, {6, 202.69999999925494}, {7, 180.64799999911338},
          {8, 8.055999999978525e-06}, {9, -0.00042442999999892095}, {10, -4.483999999999044e-06}, {13, -1.0},
          {15, -1080.0}},
         0},
        {{{1, 220.0}, {2, -19770.0}, {5, -188.69799999985844}, {6, 0.8579999999965366}, {14, -1.0}}, 0},
        {{{1, -2.542372881353394e-05}, {5, -0.0001011964107675567}, {15, -1.0}}, -1.935246445464145},
        {{{5, -327.84999999962747}, {7, -1.253999999993539}, {8, 259.3999999985099}, {16, -1.0}}, 0}};
    AddEquations(p, rows);
    return p;
}

TEST(MipSolveSoundnessTest, ASideMetByEveryActivityWithinTheToleranceForcesNoColumn) {
    const MipProblem p = SideMetByEveryActivityRelaxation();
    const double z = GlpkMipOptimum(p);
    ASSERT_NEAR(z, -11478.40902241699, 1e-3);
    ExpectOptimumOnSeeds(p, z, 1e-6 * std::fabs(z));
}

// The relaxation "global" builds for a 6-column MIP: x6..x11 the values of
// its rows, min -x9. Row c0 ties x0 to x5 by 2.4e-6 x0 - x5 = ..., row c2
// holds x7 = -5808 x0 - 12788 x5 - 0.0015 x4 + ... in a range 4e-4 wide:
// along the segment where x4 runs from -3 to 5, x5 moves by 5.7e-12 and x0
// by 2.4e-6. Once x5 was fixed at one end of that 5.7e-12, c0 left as a
// row singleton pinned x0 to the matching end, and c2 then held x4 = 5:
// -33123.5 was proved optimal where CBC and GLPK find -20076.46 (x4 = -3).
MipProblem SegmentAlongATinyCoefficientRelaxation() {
    MipProblem p;
    const double bounds[12][2] = {{133.4287581462413, 332.9779059365392},
                                  {0, 1},
                                  {4, 8},
                                  {-1, 5},
                                  {-3, 5},
                                  {26.377541227062267, 62.60896120963245},
                                  {-76421.68559099136, -38894.728623619696},
                                  {-2053819.8800247966, -2053819.8796226396},
                                  {-3588.142072185007, -2521.9118322562704},
                                  {-33188.005360967196, 20108.408447987116},
                                  {-10713.899990012345, -5649.280669530206},
                                  {-901.5001055729207, 20.85097536194176}};
    for (int32_t j = 0; j < 12; ++j) {
        const int32_t type = j == 1 ? VnlVarTypeBin : j >= 2 && j <= 4 ? VnlVarTypeInt : VnlVarTypeCont;
        p.AddCol(type, VnlBndRa, bounds[j][0], bounds[j][1], j == 9 ? -1 : 0);
    }
    const std::vector<Equation> rows = {
        {{{0, -2.3653782623006547e-06}, {1, 3.4316484968544e-05}, {2, -0.006901605550041268}, {3, 4.017178724781843},
          {5, -1.0}},
         -42.50232820631936},
        {{{0, -253.17499999981374}, {1, 3320.3999999910593}, {2, -1450.6599999964237}, {4, 41.52309999987483},
          {5, -107.63999999966472}, {6, -1.0}},
         0},
        {{{0, -5808.129999995232}, {1, 13.669999999983702}, {2, 0.4573999999993248}, {3, 4.227829999988899},
          {4, -0.0015279999999933125}, {5, -12788.299999952316}, {7, -1.0}},
         0},
        {{{0, -0.02375089999998181}, {1, -0.008233199999949647}, {2, -350.3999999985099}, {3, -0.029599999999959437},
          {4, -26.400999999954365}, {5, -10.299999999988358}, {8, -1.0}},
         0},
        {{{0, -2.0808999999927247e-06}, {1, -1.7897999999986496}, {2, -0.46758999999838124},
          {3, -8.149999999984558e-05}, {4, -6650.0}, {5, 2.5599999999976717}, {9, -1.0}},
         0},
        {{{1, 5352.899999976158}, {2, -0.0036226999999939835}, {3, -1238.6999999955297}, {4, 0.0013208999999960724},
          {5, -72.1999999997206}, {10, -1.0}},
         0},
        {{{1, -911.5849999971688}, {3, -0.003539999999986776}, {5, 0.3829999999998108}, {11, -1.0}}, 0}};
    AddEquations(p, rows);
    return p;
}

TEST(MipSolveSoundnessTest, ARowSingletonOfATinyCoefficientKeepsTheSegmentItLiesOn) {
    const MipProblem p = SegmentAlongATinyCoefficientRelaxation();
    const double z = GlpkMipOptimum(p);
    ASSERT_NEAR(z, -20076.46023110753, 1e-3);
    ExpectOptimumOnSeeds(p, z, 1e-6 * std::fabs(z));
}

// The relaxation "global" builds for an unbounded 8-column MIP (x9..x16 the
// values of its rows, min x10): x7 = 0 is forced, and x1 and x8 then rise
// together without end at a cost of -1e-3 a unit. Once presolved and
// scaled, that cost is a reduced cost of -9.6e-8 on a column without a
// bound: the first solve took it for an optimum within the dual tolerance,
// the solve at a hundredth of it found the ray, and the first optimum was
// kept: 321776.3 proved optimal on a model CBC finds unbounded.
MipProblem RayBelowTheDualToleranceRelaxation() {
    constexpr double inf = 1e30;
    MipProblem p;
    struct Column {
        int32_t type, key;
        double lo, up;
    };
    const Column columns[17] = {{VnlVarTypeCont, VnlBndFr, -inf, inf},
                                {VnlVarTypeCont, VnlBndUp, -inf, 10},
                                {VnlVarTypeCont, VnlBndLo, 0, inf},
                                {VnlVarTypeCont, VnlBndLo, 0, inf},
                                {VnlVarTypeCont, VnlBndUp, -inf, 9},
                                {VnlVarTypeCont, VnlBndRa, -4, 2},
                                {VnlVarTypeCont, VnlBndLo, 0, inf},
                                {VnlVarTypeBin, VnlBndRa, 0, 1},
                                {VnlVarTypeCont, VnlBndFr, -inf, inf},
                                {VnlVarTypeCont, VnlBndLo, 178500, inf},
                                {VnlVarTypeCont, VnlBndFr, -inf, inf},
                                {VnlVarTypeCont, VnlBndUp, -inf, -533.9150000000001},
                                {VnlVarTypeCont, VnlBndUp, -inf, -166500.67316},
                                {VnlVarTypeCont, VnlBndRa, -0.69717, -0.6971699999994598},
                                {VnlVarTypeCont, VnlBndLo, -327.0605999995023, inf},
                                {VnlVarTypeCont, VnlBndUp, -inf, -16449.1876925},
                                {VnlVarTypeCont, VnlBndRa, 16.779999999911524, 16.78}};
    for (int32_t j = 0; j < 17; ++j) {
        const Column& c = columns[j];
        p.AddCol(c.type, c.key, c.lo, c.up, j == 10 ? 1 : 0);
    }
    const std::vector<Equation> rows = {
        {{{0, 0.07857999999987442}, {1, 0.0048239999999850625}, {2, -0.023099999999999454}, {3, -1.0},
          {7, -10174.0}, {8, -1.0}},
         -4.978063999995356},
        {{{0, -35700.0}, {7, -1.848999999994703}, {9, -1.0}}, 0},
        {{{0, -49.56999999983236}, {1, 7.971999999979744}, {2, 80380.0}, {7, 2.5799999999871943}, {8, 1.0},
          {10, -1.0}},
         0},
        {{{2, -83.37999999988824}, {3, -51.23999999999069}, {5, -83.40999999968335}, {7, 30.179999999934807},
          {11, -1.0}},
         0},
        {{{2, -41620.0}, {3, 1.5}, {4, -0.004167999999992844}, {6, -4.573999999993248}, {8, 1.5}, {12, -1.0}}, 0},
        {{{1, -0.6110999999982596}, {2, 0.054869999999937136}, {7, 67100.0}, {13, -1.0}}, 0},
        {{{1, -239.0}, {3, 7.0}, {6, -0.010099999999965803}, {8, 7.0}, {14, -1.0}}, 0},
        {{{1, -0.0021949999999861802}, {3, -2056.0}, {8, 0.33839999999872816}, {15, -1.0}}, 0},
        {{{3, 2.0}, {4, -1.5559999999968568}, {8, 2.0}, {16, -1.0}}, 0}};
    AddEquations(p, rows);
    return p;
}

TEST(MipSolveSoundnessTest, ARayBelowTheDualToleranceMakesTheRelaxationUnbounded) {
    const MipProblem p = RayBelowTheDualToleranceRelaxation();
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_NE(out.status, VnlSolStatOpt) << "seed " << seed << ": " << out.objective << "\n" << out.log;
        EXPECT_TRUE(out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf)
            << "seed " << seed << ": status " << out.status;
    }
}

// The model a restart of branch and cut solved for a 20-column MIP of
// equations over general integers: the rows of its presolved problem, its
// root cuts (c6..c9) and the root's bounds. A strengthened Chvatal-Gomory
// cut at a node holding the optimum came from a base row the optimum meets
// with equality, over a cut of coefficient 0.500000089 times 4.88: the
// fraction of x7's coefficient was 4.3e-7 past the right-hand side's, the
// cut stepped that coefficient up by a half, and the optimum broke the cut
// by 0.5; the bound the cut implied ended the node, and the MIP was proved
// integer infeasible. CBC's optimum is 39.41125.
constexpr const char* kCutRoundingRelaxation = R"(Minimize
 obj:  - 0.09124999999985448 x0 + 0.08333333333333334 x1 + 2.268181818180892 x2 - 4.109090909085353 x3 + 2.1590909090919013 x4
	 + 3.1999999999970896 x5 + 8 x6 + 8 x7 - 3 x8 - 5.099999999976717 x9
	 - 5 x10 - 0.5499999999992724 x11 - 3.349999999991269 x12 + 3 x13 - 7 x14
	 - 25.1136363636615 x15

Subject To
 c0:  + x0 + 108.99999999965075 x3 + 48.99999999994179 x7 + 10.999999999985448 x8 + 8.999999999978172 x14 = 642.9999999981374
 c1:  + 179.77272727261152 x2 + 181.36363636331225 x3 + 105.63636363613114 x4 - 150 x7 - 167.9999999993015 x9
	 + 40 x10 = 275.95454545338725
 c2:  + 100 x6 + 117.99999999988358 x10 + 160 x11 + 160 x12 + 158.99999999965075 x13 = 691
 c3:  + 25 x3 + 18.999999999941792 x12 + 5 x13 = 119.99999999970896
 c4:  + x1 - 60 x5 + 165.99999999976717 x8 + 41.99999999982538 x9 + 15 x14 = 1481.9999999925494
 c5:  + 139.99999999987267 x5 - 27.999999999974534 x6 + 39.99999999989541 x7 + 175 x14 = 21.999999999934516
 c6:  + 0.9999999999999999 x3 - 0.2251238181015657 x6 - 0.7086897794301974 x7 - 0.22512381812292612 x10 - 0.31967582172584574 x11
	 + 0.9999999999999999 x12 <= -3.048626745335179
 c7:  - x2 - 0.5880566801567568 x4 + 0.8350202429149663 x7 + 0.935222672049209 x9 - 0.22267206477732435 x10 <= 3.5141700404234486
 c8:  + x3 - 0.5784172658111394 x6 + 0.5784172658111395 x10 + 0.7599999999976718 x12 <= 7.313669063244558
 c9:  + x10 +  x11 +  x12 + 0.9523809523659055 x13 <= 5.190476190536379

Bounds
 -480 <= x0 <= -400
 -200.91428571914548 <= x1 <= 553.8285714221229
 -1 <= x2 <= 4
 x3 = 5
 -3 <= x4 <= 11
 -1 <= x5 <= 1
 1 <= x6 <= 4
 9 <= x7 <= 10
 7 <= x8 <= 9
 -3 <= x9 <= 3
 0 <= x10 <= 6
 -1 <= x11 <= 4
 x12 = 0
 x13 = -1
 -3.188571428564501 <= x14 <= -0.4914285714248763
 x15 = 1

Generals
 x2
 x3
 x4
 x5
 x6
 x7
 x8
 x9
 x10
 x11
 x12
 x13

Binaries
End
)";

TEST(MipSolveSoundnessTest, AStrengthenedChvatalGomoryCutKeepsAPointItsBaseRowMeetsExactly) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kCutRoundingRelaxation, p));
    ExpectOptimumOnSeeds(p, 39.41125, 1e-6 * 40);
}

// The model a restart of branch and cut solved for a 12-column MIP of
// equations over general integers: its presolved rows, its root cuts (c3,
// c4) and the root's bounds. Presolve left the equation x0 + 660 x3 +
// 480 x4 = 2099 over integers, and an aggregation weighted it by
// 582.00000027: x0's coefficient, 2.7e-7 below an integer, was read as that
// integer, and with f0 = 0.9985 and x0 ranging over 1136 the rounded cut
// was broken by the optimum by 0.11; -113.05 was proved optimal. CBC's
// optimum is -114.75.
constexpr const char* kReachOfASnappedCoefficientRelaxation = R"(Minimize
 obj: 0.003521126760574927 x0 + 8.549999999988358 x1 - 7.2999999999883585 x2 - 7 x3 - 3 x4
	 - 5.7999999999883585 x5 - 2 x6 - 9 x7 - 78.99999999973807 x8

Subject To
 c0:  + 0.1408450704229971 x0 + 70.99999999976717 x1 - 37.999999999883585 x2 -  x9 = 0
 c1:  + x0 + 660 x3 + 480 x4 = 2099
 c2:  + 0.0036971830985883017 x0 + 7 x2 +  x3 - 4 x5 - 5 x6
	 - 3 x7 = 2.1125000000000007
 c3:  + 0.9999999999999999 x2 - 0.12000750046848624 x4 - 0.5049690605674924 x5 - 0.6699793737116615 x6 - 0.33995874742332327 x7 <= 0.33508344271191576
 c4:  - 0.01 x0 + 0.7799999973128553 x2 - 5.820000002687144 x3 - 4.8 x4 + 0.7799999973128553 x5
	 + 0.7799999973128553 x7 <= -15.530000018810012

Bounds
 -1419.9999999953434 <= x0 <= -283.9999999990687
 x1 = 0
 -6 <= x2 <= 2
 2 <= x3 <= 10
 -7 <= x4 <= 3
 -8 <= x5 <= -5
 -1 <= x6 <= 10
 x8 = 1
 -275.99999999976717 <= x9 <= 288.00000003681635

Generals
 x0
 x1
 x2
 x3
 x4
 x5
 x6

Binaries
 x7
End
)";

TEST(MipSolveSoundnessTest, ACoefficientJustBelowAnIntegerIsReadAsItOnlyWithinItsVariablesReach) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kReachOfASnappedCoefficientRelaxation, p));
    ExpectOptimumOnSeeds(p, -114.75, 1e-6 * 115);
}

// The relaxation "global" builds for a 20-column MIP of equations over
// general integers with coefficients of two decimals: x18..x25 the values
// of its rows, min x19. Its rows are equations over integers whose
// coefficients carry the round-off of the build, so its best point meets
// them only within 1e-10. A root Gomory cut weighted a narrow range row by
// 2241, and the round-off of that row's slack became a violation of 2.5e-7
// of the cut at the optimum; the node fixing every column there ended
// infeasible, and 41.0978 was proved optimal. CBC's optimum is 39.41125.
constexpr const char* kSlackRoundOffRelaxation = R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
	 + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
	 + 0 x10 + 0 x11 + 0 x12 + 0 x13 + 0 x14
	 + 0 x15 + 0 x16 + 0 x17 + 0 x18 + 1 x19
	 + 0 x20 + 0 x21 + 0 x22 + 0 x23 + 0 x24
	 + 0 x25

Subject To
 c0:  + 4 x0 + 5.449999999982538 x5 + 2.4499999999970896 x9 + 0.5499999999992724 x10 -  x18
	 + 0.4499999999989086 x25 = 0
 c1:  - 7.2999999999883585 x0 + 10 x1 -  x2 + 0.3499999999985448 x3 + 2.9499999999970896 x4
	 -  x5 + 3.25 x6 + 3.1999999999970896 x7 + 8 x8 + 8 x9
	 - 3 x10 - 5.099999999976717 x11 - 5 x12 - 0.5499999999992724 x13 - 3.349999999991269 x14
	 + 3 x15 - 9 x16 + 3 x17 -  x19 - 3 x20
	 - 7 x25 = 0
 c2:  + 0.22727272727206582 x4 + 1.0363636363617843 x5 + 0.3636363636360329 x6 -  x20 = 1.2954545454485924
 c3:  + 7 x4 + 2.099999999991269 x6 - 7.5 x9 - 8.399999999965075 x11 + 2 x12
	 + 8.75 x20 -  x21 = 0
 c4:  - 5 x8 - 5.899999999994179 x12 - 8 x13 - 8 x14 - 7.949999999982538 x15
	 -  x22 = 0
 c5:  + 5 x5 + 3.7999999999883585 x14 +  x15 -  x23 = 0
 c6:  + 6 x1 - 3 x7 + 8.299999999988358 x10 + 2.099999999991269 x11 -  x24
	 + 0.75 x25 = 0
 c7:  - 0.7999999999992724 x7 + 0.15999999999985448 x8 - 0.2285714285708309 x9 -  x25 = -0.12571428571391152

Bounds
 -6 <= x0 <= -5
 -1.7750000397354597 <= x1 <= 7
 -4 <= x2 <= 2
 -1 <= x3 <= 3
 -1 <= x4 <= 4
 4 <= x5 <= 6
 -3 <= x6 <= 11
 -1 <= x7 <= 1
 0 <= x8 <= 4
 6 <= x9 <= 11
 3 <= x10 <= 9
 -5 <= x11 <= 3
 0 <= x12 <= 6
 -1 <= x13 <= 4
 -1 <= x14 <= 0
 -7 <= x15 <= 3
 -10 <= x16 <= 2
 -4 <= x17 <= 9
 32.14999999990687 <= x18 <= 32.15
 -119.49545621382626 <= x19 <= 449.72455060644626
 1.5318181384778158 <= x20 <= 9.831818181818182
 2.4624999999941792 <= x21 <= 2.4624999999999986
 -26.55 <= x22 <= -26.54999999993015
 20.199999999953434 <= x23 <= 20.2
 74.09999999962747 <= x24 <= 74.10000000000001
 -3.1885714285714286 <= x25 <= 1

Generals
 x4
 x5
 x6
 x7
 x8
 x9
 x10
 x11
 x12
 x13
 x14
 x15
 x16
 x17

Binaries
End
)";

TEST(MipSolveSoundnessTest, ACutLeavesAHeavilyWeightedSlackItsRoundOff) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kSlackRoundOffRelaxation, p));
    ExpectOptimumOnSeeds(p, 39.41125, 1e-6 * 40);
}

// The relaxation "global" builds for a random unbounded model, shrunk to
// the rows that decide it (x5..x8 the values of its rows) and given the
// objective min x1: the solve without objective that settles the unbounded
// relaxation proved it infeasible, and so do seeds 0 and 3 here. Once
// presolve closed x5's range, 2.9e-9 wide, c0 held x1 = 3.00000008 at
// x2 = x3 = 1, whereas c2 and c3 hold x1 <= 3 within 4e-9. Probing x2 put
// c0's exact bound x1 >= 3.00000008 on the root, where the point x1 = 3,
// which misses c0 by 2.1e-9, lies outside it, and the root LP was
// infeasible (so the unshrunk relaxation ended). CBC and GLPK find x1 = 3.
MipProblem BoundOfATinyCoefficientBesideALargeOneRelaxation() {
    MipProblem p;
    struct Column {
        int32_t type, key;
        double lo, up;
    };
    const Column columns[9] = {{VnlVarTypeCont, VnlBndUp, -kInf, -6.000000000021413},
                               {VnlVarTypeCont, VnlBndLo, 0, kInf},
                               {VnlVarTypeBin, VnlBndRa, 0, 1},
                               {VnlVarTypeBin, VnlBndRa, 0, 1},
                               {VnlVarTypeInt, VnlBndFr, -kInf, kInf},
                               {VnlVarTypeCont, VnlBndRa, 684.9477599970996, 684.94776},
                               {VnlVarTypeCont, VnlBndLo, -20.385899999993853, kInf},
                               {VnlVarTypeCont, VnlBndFx, 13043, 13043},
                               {VnlVarTypeCont, VnlBndUp, -kInf, 736.1999999992549}};
    for (int32_t j = 0; j < 9; ++j) {
        const Column& c = columns[j];
        p.AddCol(c.type, c.key, c.lo, c.up, j == 1 ? 1 : 0);
    }
    const std::vector<Equation> rows = {
        {{{0, 3.0}, {1, -0.02607999999997901}, {2, 6.3259999999718275}, {3, 710.1999999992549}, {4, -1.5}, {5, -1.0}},
         0},
        {{{0, 2.0}, {2, 0.6140999999988708}, {4, -1.0}, {6, -1.0}}, 0},
        {{{0, 14.0}, {2, 13190.0}, {4, -7.0}, {7, -1.0}}, 0},
        {{{0, 1.0}, {1, 248.8999999994412}, {4, -0.5}, {8, -1.0}}, 0}};
    AddEquations(p, rows);
    return p;
}

TEST(MipSolveSoundnessTest, AContinuousBoundFromATinyCoefficientKeepsThePointsItsRowsToleranceAdmits) {
    const MipProblem p = BoundOfATinyCoefficientBesideALargeOneRelaxation();
    const double z = GlpkMipOptimum(p);
    ASSERT_NEAR(z, 3.0, 1e-6);
    // c0 met within the primal tolerance of 1e-6 moves x1 by up to 1e-6 over
    // 0.02608, and the model meets its rows only within their tolerance.
    ExpectOptimumOnSeeds(p, z, 1e-6 / 0.02607999999997901);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// Big-M pairs whose amounts meet in one demand row of 1e7, 1000 and 1e-7:
// min 0.001092 x0 + 6 x1 + 0.01523 x2 + 58 x3 + 0.06101 x4 + 393 x5, the
// optimum 7.092 at x1 = 1, x0 = 1000 (CBC agrees). Presolve scaled the
// demand row to 1e11 x0 + 1e7 x2 + 1e-3 x4 >= 1.26485e13; with x0 fixed at
// 1000 by probing, the node LP's dual simplex found no entering column and
// took the ray's entry of -1e-11 on that row's slack for nothing, although
// the slack must reach 1e14 there: the LP, met by x0 = 1000 alone, was proved
// infeasible, the branch x1 = 1 cut off, and 19321.67 proved optimal.
constexpr const char* kTinyBesideHugeDemand = R"(Minimize
 obj: 0.001092 x0 + 6 x1 + 0.01523 x2 + 58 x3 + 0.06101 x4 + 393 x5
Subject To
 c0: x0 - 1000 x1 <= 0
 c1: x0 - 1000 x1 >= 0
 c2: x2 - 10000000 x3 <= 0
 c3: x4 - 5000000 x5 <= 0
 c4: 10000000 x0 + 1000 x2 + 1e-07 x4 >= 1264850000
Bounds
 0 <= x0 <= 1000
 0 <= x2 <= 10000000
 0 <= x4 <= 5000000
Binary
 x1 x3 x5
End
)";

TEST(MipSolveSoundnessTest, ATinyRayEntryOnASlackThatMustReachFarIsNoProofOfInfeasibility) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kTinyBesideHugeDemand, p));
    ExpectOptimumOnSeeds(p, 7.092, 1e-6 * 8);
}

// Seven columns of the same kind: a term of 7.8e-7 on a general integer in
// a demand row of 2.4e7, 40000 and 740 with a side of 6.011e9. The ray
// check took the same kind of entries for nothing, and the MIP was proved
// integer infeasible on every seed; CBC's and GLPK's optimum is 11.207.
constexpr const char* kTinyTermOnAGeneralInteger = R"(Minimize
 obj: 5.7 x0 + 0.02583 x1 + 6.8 x2 + 0.004407 x3 + 3.1 x4 + 0.143 x5 + 0.00309 x6
Subject To
 c0: x1 - 5983 x0 <= 0
 c1: x3 - 1000 x2 <= 0
 c2: x3 - 1000 x2 >= 0
 c3: x5 - 1e+06 x4 <= 0
 c4: x5 - 1e+06 x4 >= 0
 c5: 7.8e-07 x1 + 2.4e+07 x3 + 40000 x5 + 740 x6 >= 6.011e+09
Bounds
 0 <= x1 <= 5983
 0 <= x3 <= 1000
 0 <= x5 <= 1e+06
 0 <= x6 <= 531687
General
 x1 x6
Binary
 x0 x2 x4
End
)";

TEST(MipSolveSoundnessTest, ATinyTermOnAGeneralIntegerBesideHugeOnesLeavesTheModelFeasible) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kTinyTermOnAGeneralInteger, p));
    ExpectOptimumOnSeeds(p, 11.207, 1e-6 * 12);
}

// The problem without objective that the MIP task solves to tell an
// unbounded relaxation from an infeasible one, for a model of big-M pairs
// with a demand row of 9.3e7, 0.75, 4.8e-7 and 5.7e-6 over a ray x5 (x6 that
// row's value, x7 the objective's, bounded by a point the search found).
// Both children of the binary x3 ended infeasible by rays whose entries on
// columns without a bound were 1.1e-8 (x6, which must grow by 9.3e13 when
// x3 = 1) and 6e-14 (x5, which must reach 1.2e19 when x3 = 0): taken for
// nothing, they proved the relaxation infeasible on every seed, with and
// without presolve, and the model inconsistent. CBC finds x3 = 1 feasible.
constexpr const char* kTinyRayEntriesOnOpenColumns = R"(Minimize
 obj: 0 x0
Subject To
 c0: 4.799999999971494e-07 x0 + 9.3e+07 x1 + 0.75 x2 + 5.699999999997374e-06 x5 - x6 = 0
 c1: 0.009039999999970405 x0 + 0.0363999999999578 x1 + 0.015899999999987813 x2 + 750 x3 + 230 x4
     - 2.6999999999970896 x5 - x7 = 0
 c2: x2 - 1000 x4 - x8 = 0
 c3: x2 - 1000 x4 - x9 = 0
 c4: x1 - 1e+06 x3 - x10 = 0
 c5: x1 - 1e+06 x3 - x11 = 0
Bounds
 0 <= x0 <= 1e+06
 0 <= x1 <= 1e+06
 0 <= x2 <= 1000
 x5 >= 0
 66889041000343.04 <= x6 <= +inf
 -inf <= x7 <= 46435.9001224041
 0 <= x8 <= 1000
 -1000 <= x9 <= 0
 0 <= x10 <= 1e+06
 -1e+06 <= x11 <= 0
Generals
 x5
Binaries
 x3 x4
End
)";

TEST(MipSolveSoundnessTest, ATinyRayEntryOnAColumnWithoutABoundIsNoProofOfInfeasibility) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kTinyRayEntriesOnOpenColumns, p));
    for (const int32_t presolve : {0, 1}) {
        for (int32_t seed = 0; seed <= 4; ++seed) {
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}, {VnlPrmIntPresolve, presolve}};
            const MipOutcome out = SolveMip(p, s);
            ASSERT_EQ(out.code, 0) << "seed " << seed << " presolve " << presolve;
            EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed << " presolve " << presolve << "\n" << out.log;
            EXPECT_TRUE(MeetsModel(p, out.x, 1e-9)) << "seed " << seed << " presolve " << presolve;
        }
    }
}

// The relaxation "global" builds for an unbounded model of big-M pairs
// (x8 the objective, x7 the demand row's value): x0 >= 0 costs -3 and
// loosens the demand row 800 x0 + 1e8 x1 + 3e-7 x2 + 43 x6 >= 6.68e13. The
// presolve's scaling lifted that row by 3333, so that its 3e-7 reached
// 0.001, and divided the costs by 1000: -3 / 800 became a reduced cost of
// -1.1e-9 on the row's slack, which the LP reads as zero, and -2.5e11 was
// proved optimal on every seed. CBC and GLPK find the model unbounded.
constexpr const char* kRaySlackScaledIntoTheDualTolerance = R"(Minimize
 obj: x8
Subject To
 c0: 800 x0 + 1e+08 x1 + 2.999999999999531e-07 x2 + 43 x6 - x7 = 0
 c1: - 3 x0 + 0.06299999999964712 x1 + 0.013999999999953161 x2 + 6.899999999994179 x3 + 690 x4
     + 49 x5 + 0.7666999999964901 x6 - x8 = 0
 c2: x2 - 5e+06 x5 - x9 = 0
 c3: x3 + x4 + x5 - x10 = 0
 c4: - 3137395 x3 + x6 - x11 = 0
 c5: x1 - 1e+06 x4 - x12 = 0
 c6: x1 - 1e+06 x4 - x13 = 0
Bounds
 0 <= x1 <= 1e+06
 0 <= x2 <= 5e+06
 0 <= x6 <= 3137395
 66832499998054.92 <= x7 <= +inf
 -inf <= x8 <= 2539186.6471356787
 -5e+06 <= x9 <= 0
 0 <= x10 <= 2
 -3137395 <= x11 <= 0
 0 <= x12 <= 1e+06
 -1e+06 <= x13 <= 0
Generals
 x6
Binaries
 x3 x4 x5
End
)";

TEST(MipSolveSoundnessTest, AScaledRowKeepsTheReducedCostOfARayAboveTheDualTolerance) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kRaySlackScaledIntoTheDualTolerance, p));
    for (int32_t seed = 0; seed <= 4; ++seed) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_TRUE(out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf)
            << "seed " << seed << ": status " << out.status << ", objective " << out.objective << "\n" << out.log;
    }
}

// The problem the MIP task solves again, its integers fixed, for a point of
// an unbounded model read back at the far end of its ray: x9 fixed at
// 1.7e20 beside x6 fixed at 1 in the objective's row, whose value x14 has a
// lower bound. Fixed, both go into the row's side, where the 410 is lost
// beside 5.1e20; the postsolve gave the side back 410 off, past its check
// of what it restores, and the solve ended with an internal error.
constexpr const char* kSideThroughAHugeFixing = R"(Minimize
 obj: 0 x0 + 0 x6 + 0 x9 + 0 x14
Subject To
 c3: - 0.9881999999997788 x0 - 410 x6 + 3 x9 - x14 = 0
Bounds
 0 <= x0 <= 5e+06
 x6 = 1
 x9 = 169875000000272171008
 -16055091.844928656 <= x14 <= +inf
Generals
 x6 x9
End
)";

TEST(MipSolveSoundnessTest, ARowSideKeepsTheRoundOffOfAHugeFixingThroughPostsolve) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kSideThroughAHugeFixing, p));
    const MipOutcome out = SolveMip(p);
    ASSERT_EQ(out.code, 0) << out.log;
    EXPECT_EQ(out.status, VnlSolStatOpt) << out.log;
    // x14 = 3 x9 - 410 - 0.9882 x0 to the round-off of 5.1e20.
    EXPECT_NEAR(out.x[3], 3 * out.x[2] - 410 - 0.9881999999997788 * out.x[0], 1e6);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// The relaxation "global" builds for a random knapsack-row MIP (x13 the
// objective's value). Presolve substitutes x13 away, and row c0 is left
// with continuous singletons that all want the row: x3's cost of -0.000337
// per 5977 of row ranks it behind two columns of better ratio, which the
// dual argument counts at their upper bounds. Those take more than all of
// the row's room, and the implied upper bound of x3 came out below its
// lower bound: the model was proved integer infeasible on every seed. The
// better columns cannot all reach their upper bounds, so x3 stays at 0.
// CBC's and GLPK's optimum is -5371.392127.
constexpr const char* kSingletonBehindBetterOnes = R"(Minimize
 obj: x13
Subject To
 c0: - x0 + 2270 x1 - 23570 x2 + 5977 x3 + 2888 x4 + 2628.33 x5 + 0.00144933 x6 = 0
 c1: - x7 - 0.002928 x8 - 5699.5 x9 - 3.99 x10 + 120.18 x11 + 0.0408 x12 = 0
 c2: - 14.599999999976717 x1 + 16.45299999997951 x2 - 0.00033690599999935955 x3 + 11.739999999990687 x5
     + 2276.0699999928474 x6 + 1374.2699999958277 x8 + 722.5 x9 - 0.0002749999999984709 x10 + 805 x11
     + 1362.7399999946356 x12 - x13 = 0
Bounds
 -inf <= x0 <= 51371.08479187083
 2 <= x1 <= 4.3
 -1.98 <= x2 <= -0.68
 0 <= x3 <= 5.15366987669422
 0 <= x4 <= 1
 0 <= x5 <= 1
 0 <= x6 <= 1498956.25
 -12651.477722570373 <= x7 <= +inf
 0 <= x8 <= 8
 0 <= x9 <= 2
 -4 <= x10 <= 9
 -1.7 <= x11 <= -0.72
 -2.87 <= x12 <= -0.37
 x13 free
Generals
 x4 x5 x8 x9 x10
End
)";

TEST(MipSolveSoundnessTest, ASingletonBehindBetterOnesThatTakeTheRowIsNoProofOfInfeasibility) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kSingletonBehindBetterOnes, p));
    ExpectOptimumOnSeeds(p, -5371.392127, 1e-6 * 5372);
}

}  // namespace
}  // namespace mipsolver::test
