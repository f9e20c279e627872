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
SweepCounts SweepRandomMips(uint32_t first, uint32_t last) {
    SweepCounts counts;
    for (uint32_t seed = first; seed < last; ++seed) {
        const RandomMip r = MakeRandomMip(seed);
        const MipProblem p = ToMipProblem(r);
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
                const double v = RandomMip::value(r.optimum);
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

TEST(MipSolveSoundnessTest, RandomMipsMatchTheReference) {
    const SweepCounts c = SweepRandomMips(1, 301);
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

}  // namespace
}  // namespace mipsolver::test
