// The MIP solver keeps its optimum on relaxations whose numbers span many
// orders of magnitude, shrunk from random models of that kind (costs from
// 1e-6 to 5e4, coefficients from 1e-3 to 1e5). An integral node point is a
// solution only once the incumbent check takes it: a node closed on a point
// the check refused loses whatever the node held. The check holds a row's
// activity to the rounding of its terms' sum, without which a scaled row of
// huge terms refuses every point near its side; and a node whose point is
// refused all the same stays open. A cost that the objective's scaling
// takes below the dual tolerance still says which bound is the better, and
// the scaling takes no cost the LP sees below that tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// The relaxation "global" builds for a 17-column MIP whose costs run from
// 1e-6 to 4e4 (x18 the objective, x17 and x19 .. x20 the values of its
// rows): min x18 with
//   9180 x0 - 4957.68 x1 - 0.0166425 x5 + 0.197 x8 + 24.5471 x9 - 244 x10 = x17,
//   0.699 x0 - 170 x1 - 40330 x2 - 11000 x3 - 0.0124 x4 + ... + 14.5 x16 = x18,
//   -0.064507 x2 - 31700 x10 - 51.2158 x11 - 22.7 x12 = x19,
//   0.354 x3 + 0.00948708 x8 + 92.3959 x9 - 0.278 x12 + 0.0570467 x13 = x20,
// as the task writes it, coefficients a few 1e-12 off their decimals. CBC's
// optimum is -9925109.36068 (GLPK's -9925109.347). Presolve scales the
// objective's row by 1/0.00114, which gives it terms of 1e10 (-3.5e7 on
// x2); the integral LP point of the node x9 <= 3 lay 1.6e-6 past that row's
// side, which the absolute re-check of an incumbent refused, and the node
// was closed as solved all the same: -7397242.889 was proved optimal.
MipProblem WideObjectiveRowRelaxation() {
    struct Column {
        int32_t type;
        double lower, upper, cost;
    };
    const Column columns[21] = {
        {VnlVarTypeCont, 0, 17.509999999892898, 0},  {VnlVarTypeCont, 0, 69.30611725244671, 0},
        {VnlVarTypeCont, 0, 124.5, 0},               {VnlVarTypeCont, 0, 413.09999999962747, 0},
        {VnlVarTypeCont, 0, 376.09999999962747, 0},  {VnlVarTypeBin, 0, 1, 0},
        {VnlVarTypeBin, 0, 1, 0},                    {VnlVarTypeBin, 0, 1, 0},
        {VnlVarTypeInt, 0, 6, 0},                    {VnlVarTypeInt, 0, 4, 0},
        {VnlVarTypeInt, -4, -1, 0},                  {VnlVarTypeInt, 0, 11, 0},
        {VnlVarTypeInt, -4, 10, 0},                  {VnlVarTypeInt, -2, 1, 0},
        {VnlVarTypeInt, 0, 7, 0},                    {VnlVarTypeInt, 0, 6, 0},
        {VnlVarTypeInt, -1, 11, 0},                  {VnlVarTypeCont, -181780.37999916077, 161817.17040381135, 0},
        {VnlVarTypeCont, -9925138.671142578, 139394.79414272308, 1},
        {VnlVarTypeCont, 31255.513, 126890.80024385452, 0},
        {VnlVarTypeCont, -2.8940934074489633, 431.57676157541573, 0},
    };
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, 9180}, {1, -4957.67999997735}, {5, -0.016642499999989013}, {8, 0.19699999999920692},
         {9, 24.54709999996703}, {10, -244}, {17, -1}},
        {{0, 0.6989999999968859}, {1, -170}, {2, -40330}, {3, -11000}, {4, -0.01239999999995689},
         {5, 0.0016099999999994452}, {6, 3.166839999999005e-06}, {7, -5.329999999981183e-05}, {8, -9},
         {9, -16.09189999999944}, {10, -0.009349999999983538}, {11, 0.0011999999999972033}, {12, -34800},
         {13, 17}, {14, -1.1399999999966992e-06}, {15, 1}, {16, 14.5}, {18, -1}},
        {{2, -0.06450699999959397}, {10, -31700}, {11, -51.215799999888986}, {12, -22.699999999953434}, {19, -1}},
        {{3, 0.3539999999993597}, {8, 0.009487079999985326}, {9, 92.39589999988675}, {12, -0.2779999999984284},
         {13, 0.05704669999977341}, {20, -1}},
    };
    MipProblem p;
    for (const Column& c : columns) p.AddCol(c.type, VnlBndRa, c.lower, c.upper, c.cost);
    for (const auto& row : rows) {
        const int32_t i = p.AddRow(VnlBndFx, 0, 0);
        for (const auto& [j, a] : row) p.Set(i, j, a);
    }
    return p;
}

// The same relaxation as presolve leaves it: four ranged rows, the
// objective's with terms of 1e10, and the objective a column scaled by
// 1/0.00114. Solved without presolve, branch and cut meets the refused
// point at once.
MipProblem WideObjectiveRowPresolved() {
    struct Column {
        int32_t type;
        double lower, upper, cost;
    };
    const Column columns[17] = {
        {VnlVarTypeCont, 0, 17.509999999892898, 0}, {VnlVarTypeCont, 0, 69.306117252446711, 0},
        {VnlVarTypeCont, 0, 124.5, 0},              {VnlVarTypeCont, 0, 413.09999999962747, 0},
        {VnlVarTypeBin, 0, 1, 0},                   {VnlVarTypeBin, 0, 1, 0},
        {VnlVarTypeBin, 0, 1, 0},                   {VnlVarTypeInt, 0, 6, 0},
        {VnlVarTypeInt, 0, 4, 0},                   {VnlVarTypeInt, -4, -1, 0},
        {VnlVarTypeInt, 0, 11, 0},                  {VnlVarTypeInt, -4, 10, 0},
        {VnlVarTypeInt, -2, 1, 0},                  {VnlVarTypeInt, 0, 7, 0},
        {VnlVarTypeInt, 0, 6, 0},                   {VnlVarTypeInt, -1, 11, 0},
        {VnlVarTypeCont, -8706261905.2103062, 122276141.90184508, 0.0011399999999966992},
    };
    const double ranges[4][2] = {{-161817.1703990167, 181780.37999916077},
                                 {0, 4090.9122806953246},
                                 {-14.040193855289544, 233.536156696533},
                                 {-2.8940933999838307, 403.87399199078209}};
    const MipProblem::Entry entries[] = {
        {0, 0, -9180},
        {1, 0, 613.15789473588575},
        {0, 1, 4957.6799999773502},
        {1, 1, -149122.80701797563},
        {1, 2, -35377192.982558571},
        {2, 2, -0.01},
        {1, 3, -9649122.8070454821},
        {3, 3, 0.35399999999935972},
        {0, 4, 0.016642499999989013},
        {1, 4, 1.4122807017579884},
        {1, 5, 0.0027779298245685737},
        {1, 6, -0.046754385964882593},
        {0, 7, -0.19699999999920692},
        {1, 7, -7894.7368421281217},
        {3, 7, 0.0094870799999853261},
        {0, 8, -24.547099999967031},
        {1, 8, -14115.701754426345},
        {3, 8, 85.47020760372834},
        {0, 9, 244},
        {1, 9, -8.201754385974219},
        {2, 9, -54.865041235910212},
        {1, 10, 1.052631578947963},
        {2, 10, -7.9395724495343698},
        {1, 11, -30526315.789562069},
        {2, 11, -3.5189979382231877},
        {3, 11, -0.27799999999842839},
        {1, 12, 14912.280701797563},
        {3, 12, 0.057046699999773409},
        {1, 13, -0.001},
        {1, 14, 877.19298245868015},
        {1, 15, 12719.298245650862},
        {1, 16, -0.99999999999999989},
    };
    MipProblem p;
    for (const Column& c : columns) p.AddCol(c.type, VnlBndRa, c.lower, c.upper, c.cost);
    for (const auto& r : ranges) p.AddRow(VnlBndRa, r[0], r[1]);
    for (const MipProblem::Entry& e : entries) p.Set(e.row, e.col, e.a);
    return p;
}

TEST(WideCoefficientSoundnessTest, AnIncumbentCheckHoldsARowOfHugeTermsToItsRounding) {
    struct Case {
        const char* name;
        MipProblem problem;
        int32_t presolve;
    };
    const Case cases[] = {
        {"relaxation", WideObjectiveRowRelaxation(), 1},
        {"relaxation without presolve", WideObjectiveRowRelaxation(), 0},
        {"presolved", WideObjectiveRowPresolved(), 0},
    };
    constexpr double kOptimum = -9925109.36068;  // CBC
    for (const Case& c : cases) {
        // 507784373 is the seed the task draws.
        for (const int32_t seed : {507784373, 1, 2, 3, 4, 5, 6, 7, 8}) {
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}, {VnlPrmIntPresolve, c.presolve}};
            s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
            const MipOutcome out = SolveMip(c.problem, s);
            const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
            ASSERT_EQ(out.code, 0) << what;
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_NEAR(out.objective, kOptimum, 1e-8 * std::fabs(kOptimum)) << what;
        }
    }
}

// max x + y with 200x + 200y <= 401, x and y integers in [0, 10]: the
// optimum is 2. Under an integrality tolerance of 0.01 the root LP's point
// x + y = 2.005 has no fractional variable, while the incumbent check,
// held to the primal tolerance, refuses y = 0.005. With the heuristics and
// cuts off nothing else finds a point: the root was closed as solved
// without one, and the model was proved integer infeasible. A node whose
// integral point is refused stays open (here the solve ends in numerical
// trouble); whatever the solve says, it never claims an infeasible model or
// a wrong optimum.
TEST(WideCoefficientSoundnessTest, AnIntegralPointTheIncumbentCheckRefusesLeavesItsNodeOpen) {
    MipProblem p;
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1);
    p.AddRow(VnlBndUp, -kInf, 401);
    p.Set(0, 0, 200);
    p.Set(0, 1, 200);
    p.maximise = true;
    MipSettings s;
    s.ints = {{VnlPrmIntPresolve, 0}, {VnlPrmIntMipCuts, 0}};
    for (const int32_t heuristic :
         {VnlPrmIntMipRootNodeHeuristic, VnlPrmIntMipRootHeuristicEasy, VnlPrmIntMipRootHeuristicGreedy,
          VnlPrmIntMipRootHeuristicLocalSearch, VnlPrmIntMipRootNodeHeuristicPump, VnlPrmIntMipRootHeuristicRens,
          VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipRootHeuristicSins, VnlPrmIntMipRootHeuristicDiving,
          VnlPrmIntMipRootHeuristicSwop})
        s.ints.emplace_back(heuristic, 0);
    for (const double tolerance : {0.01, 1e-3}) {
        s.dbls = {{VnlPrmDbMipTolInt, tolerance}};
        const MipOutcome out = SolveMip(p, s);
        const std::string what = "integrality tolerance " + std::to_string(tolerance);
        EXPECT_NE(out.status, VnlSolStatIntInf) << what;
        EXPECT_NE(out.status, VnlSolStatPrimInf) << what;
        if (out.status == VnlSolStatOpt) {
            EXPECT_NEAR(out.objective, 2.0, 1e-6) << what;
        }
    }
}

// The relaxation "global" builds for a 22-column MIP, maximised: x23 is the
// objective, defined by the second row, and x22 and x24 the values of the
// other two. CBC's optimum is 1154625.39325 (GLPK's 1154625.393), with
// x5 = 500 at its upper bound: x5 is in the objective's row alone, with
// 0.84741. Presolve substitutes the objective's row into the objective,
// scales the objective by 1e-6 for its costs of 37840 and 23394, and x5,
// its row gone, is left an empty column of cost -8.47e-7, within the dual
// tolerance: it was fixed at its lower bound 0, and 1155049.201 (0.84741 ·
// 500 = 423.7 worse) was proved optimal.
MipProblem TinyScaledCostRelaxation() {
    struct Column {
        int32_t type, key;
        double lower, upper, cost;
    };
    const Column columns[25] = {
        {VnlVarTypeCont, VnlBndRa, 0, 120, 0},
        {VnlVarTypeCont, VnlBndRa, 33.0165868611075, 100, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 220, 0},
        {VnlVarTypeCont, VnlBndRa, -20, 65, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 203.5, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 500, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 217, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 198, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 478.5, 0},
        {VnlVarTypeCont, VnlBndRa, 0, 322.8999999985099, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeBin, VnlBndRa, 0, 1, 0},
        {VnlVarTypeInt, VnlBndRa, 0, 10, 0},
        {VnlVarTypeInt, VnlBndRa, -1, 1, 0},
        {VnlVarTypeInt, VnlBndRa, 0, 6, 0},
        {VnlVarTypeInt, VnlBndRa, 0, 6, 0},
        {VnlVarTypeInt, VnlBndRa, -1, 0, 0},
        {VnlVarTypeInt, VnlBndRa, -1, 3, 0},
        {VnlVarTypeCont, VnlBndRa, 24.783585843497963, 24.801191318524808, 0},
        {VnlVarTypeCont, VnlBndRa, -4182305.3555145264, -1154613.71774292, -1},
        {VnlVarTypeCont, VnlBndRa, 1489048.0674385012, 4510000, 0},
    };
    const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
        {{0, 1.0774410774405663e-05}, {10, 0.00017441077441038288}, {11, -1.1360942760940684e-05},
         {16, -0.001606734006728061}, {17, -7.188148148104881e-08}, {18, 9.826936026913202e-06}, {22, -1}},
        {{1, -37840}, {2, -1681.0999999940395}, {3, -2.3999999999996247e-06}, {4, 3.0969999999942956},
         {5, 0.8474099999984901}, {6, -11.21999999997206}, {7, -6.930049999992471e-06}, {8, -0.805529999997816},
         {9, -3.3319999999948777}, {10, -0.0034181999999987056}, {11, 0.03560499999980493},
         {12, 0.07088999999996304}, {13, -416}, {14, -23394}, {15, -537.609999999404},
         {16, 0.00011779999999994573}, {17, 0.015399999999999636}, {18, -1.666109999998298}, {19, 15508.5},
         {20, 3.979829999978257e-05}, {21, 209.61399999912828}, {22, -3.317549999981573e-05}, {23, -1}},
        {{1, 45100}, {11, -59.06999999983236}, {19, -2.3081599999859463}, {24, -1}},
    };
    const double rhs[3] = {-24.799664879217744, 0, 0};
    MipProblem p;
    for (const Column& c : columns) p.AddCol(c.type, c.key, c.lower, c.upper, c.cost);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t r = p.AddRow(VnlBndFx, rhs[i], rhs[i]);
        for (const auto& [j, a] : rows[i]) p.Set(r, j, a);
    }
    return p;
}

TEST(WideCoefficientSoundnessTest, AnEmptyColumnOfATinyScaledCostTakesItsBetterBound) {
    const MipProblem p = TinyScaledCostRelaxation();
    constexpr double kOptimum = 1154625.39325;  // CBC
    for (const int32_t seed : {507784373, 1, 2, 3, 4, 5, 6, 7, 8}) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
        const MipOutcome out = SolveMip(p, s);
        ASSERT_EQ(out.code, 0) << "seed " << seed;
        EXPECT_EQ(out.status, VnlSolStatOpt) << "seed " << seed;
        EXPECT_NEAR(out.objective, kOptimum, 1e-8 * kOptimum) << "seed " << seed;
        EXPECT_NEAR(out.x[5], 500.0, 1e-6) << "seed " << seed;
    }
}

// Relaxations "global" built for random models of that kind (seed, CBC's
// optimum, the relaxation as the task writes it), each once proved optimal
// short of its optimum by 1.4e-5 to 2.4% (relative) because presolve's
// scaling left costs under the dual tolerance, which the LP takes for 0,
// so that it stopped anywhere along their columns: the objective
// multiplied by 1e-9, its first cost 9.9e8 and costs of 1e-4 to 22926
// counted as its multiples, 0 times it within 1e-8 (1042); the objective
// scaled by 1e-3 for its costs above 10000, which took a cost of 0.0181,
// on a column presolve scales by 1630, to 1.1e-8 (2095), or scaled so twice
// (1449, 1985, 143).
struct ScaledRelaxation {
    const char* seed;
    double optimum;
    const char* lp;
};

const ScaledRelaxation kScaledRelaxations[] = {
    {"1042", 3.79201393,
     R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 + 0 x6 + 1 x7 + 0 x8

Subject To
 c0:  - 0.00010267982309342116 x0 + 0.10400933370692655 x1 - 0.03576112221526273 x3 - 0.00021974006710845373 x4 -  x6 = -147.18355240486562
 c1:  + 1160 x0 + 6.60999999998603 x1 + 0.7289999999993597 x2 + 0.0012359999999986826 x3 - 0.015409699999963777 x4
     + 0.6680499999965832 x5 + 0.026496999999949367 x6 -  x7 = 0
 c2:  + 0.07425759999978254 x3 - 0.11189999999987776 x4 - 0.21699999999964348 x5 + 0.011452299999973548 x6 -  x8 = 0

Bounds
 0 <= x0 <= 220
 0 <= x1 <= 200
 0 <= x2 <= 283
 -4 <= x4 <= 7
 0 <= x5 <= 7
 147.12366241143735 <= x6 <= 167.9862988127568
 3.790467775455909 <= x7 <= 256737.4978609085
 -0.6173956809654958 <= x8 <= 1.7764535843016347

Generals
 x4
 x5

Binaries
 x3
End
)"},
    {"2095", -199998.51238181,
     R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
     + 0 x10 + 0 x11 + 0 x12 + 0 x13 + 0 x14
     + 0 x15 + 0 x16 + 0 x17 + 0 x18 + 0 x19
     + 0 x20 + 0 x21 + 0 x22 + 1 x23 + 0 x24

Subject To
 c0:  + 1630 x0 - 0.1069999999999709 x1 + 2419.5 x2 - 8.170829999959096 x3 - 0.03899999999998727 x9
     + 604.862999998033 x15 - 0.018242899999904694 x16 -  x22 = 0
 c1:  - 0.018099999999890315 x0 + 0.00011104999999966836 x1 - 296 x2 - 144 x3 + 7.379999999956866e-05 x4
     - 6.741999999970716e-05 x5 - 397.5 x6 - 0.0004695149999989212 x7 + 2.3356999999959953 x8 + 0.003442979999988438 x10
     - 3.193309999982574e-05 x11 - 18000 x12 - 0.0001646099999996764 x13 - 678 x14 + 54.78999999980442 x15
     + 3.473999999981103e-05 x16 - 4.332499999989523 x17 + 0.0017931999999944992 x18 + 9.729999999974481e-05 x19 + 0.001520999999996775 x20
     - 2.808999999992512e-06 x21 -  x23 = 0
 c2:  - 0.02322999999989861 x4 - 0.24699999999938882 x9 - 0.32179999999971187 x10 + 58400 x15 - 0.01665899999989051 x16
     -  x24 = 0

Bounds
 -8.428404043836053 <= x0 <= 150
 0 <= x1 <= 440
 193.26790717430413 <= x2 <= 300
 0 <= x3 <= 95.39999999990687
 -3.985999999989872 <= x4 <= 391.11399999819696
 -10 <= x5 <= 190
 -7.449999999982538 <= x6 <= 197.54999999981374
 0 <= x7 <= 494.5
 0 <= x8 <= 120
 -4 <= x15 <= 5
 0 <= x16 <= 12
 0 <= x17 <= 8
 -3 <= x18 <= 10
 0 <= x19 <= 3
 -1 <= x20 <= 13
 -1 <= x21 <= 2
 715136.018360231 <= x22 <= 973374.3169517517
 -199998.51457881927 <= x23 <= -53691.41851878166
 -233609.85526180267 <= x24 <= 291998.12625312805

Generals
 x15
 x16
 x17
 x18
 x19
 x20
 x21

Binaries
 x9
 x10
 x11
 x12
 x13
 x14
End
)"},
    {"1449", -11488537.14351678,
     R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
     + 0 x10 + 0 x11 + 0 x12 + 0 x13 + 0 x14
     + 0 x15 + 0 x16 + 0 x17 + 0 x18 + 0 x19
     - 1 x20

Subject To
 c0:  + 0.07389407894697797 x0 + 82.05921052629128 x9 -  x16 = -49.85044262907468
 c1:  - 72035.09999990463 x0 + 285 x1 - 894 x2 + 10825.899999976158 x3 + 0.0283999999999196 x4
     + 0.003937999999976682 x12 - 364.25899999961257 x16 -  x17 = 0
 c2:  - 0.0013599999999982515 x0 - 3.495099999985541 x4 + 13445 x5 - 0.0018603899999973805 x6 + 7550 x13
     - 69.81999999983236 x14 - 0.028601899999898706 x16 -  x18 = 0
 c3:  + 6595.479999989271 x0 + 0.20559999999932188 x1 - 0.03168009999990318 x3 - 0.008286699999985103 x6 - 0.006594689999985803 x9
     - 0.30145399999855726 x10 + 0.6689809999988938 x11 -  x19 = 0
 c4:  + 3.129269999990356 x0 + 23700 x1 - 49654 x2 + 2.18686999998996e-06 x3 + 1.779999999995674e-05 x4
     + 1199.8999999985099 x5 + 11460 x6 + 0.0017499999999941451 x7 + 0.5279999999984284 x8 - 65.5 x9
     - 0.006570619999990868 x10 - 1128.6999999955297 x11 + 1.1199999999953434 x12 - 0.05829999999991742 x13 + 2900.4299999922514 x14
     - 224.32999999914318 x15 - 6743.689999997616 x16 -  x20 = 0

Bounds
 265.52548732608557 <= x0 <= 305.8220684155822
 0 <= x1 <= 361.5
 0 <= x2 <= 300
 -8.069999999948777 <= x3 <= 260.06182376109064
 0 <= x4 <= 278.59999999962747
 108.76203303970397 <= x5 <= 115.60966912889853
 -22.199999999953434 <= x6 <= 282.7999999988824
 -4.955999999976484 <= x7 <= 395.0439999997616
 -10 <= x8 <= 357.3999999985099
 -2 <= x12 <= 12
 0 <= x13 <= 12
 -3 <= x14 <= 4
 0 <= x15 <= 14
 49.85044262911886 <= x16 <= 154.50809322281117
 -22441769.452270508 <= x17 <= -19539001.2038479
 1553113.6253128052 <= x18 <= 1553113.6253177174
 1751257.1352005005 <= x19 <= 2017025.0998764038
 -16074276.702148438 <= x20 <= 11623743.799285889

Generals
 x12
 x13
 x14
 x15

Binaries
 x9
 x10
 x11
End
)"},
    {"1985", -1933.45172948,
     R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 - 1 x6 + 0 x7

Subject To
 c0:  + 0.01110199999999395 x0 - 1.7129999999961 x1 + 12.669999999983702 x2 -  x5 = 0
 c1:  + 0.05289999999990869 x0 + 7.380999999993946 x1 + 12.321099999942817 x2 - 8.866199999957303e-06 x3 + 0.04479999999989559 x4
     -  x6 = 0
 c2:  + 79600 x1 - 45800 x2 - 2.6578999999910593 x3 - 0.03619999999978063 x4 -  x7 = 0

Bounds
 0 <= x0 <= 500
 -26.139999999897555 <= x1 <= -21.93999999994412
 162.85946948546916 <= x2 <= 169.03573904838413
 -23 <= x3 <= 218
 -4 <= x4 <= 10
 2101.0126907527447 <= x5 <= 2179.266026124358
 1813.487332828343 <= x6 <= 1947.6653235554695
 -9823160.663879395 <= x7 <= -9540287.486643318

Generals
 x4

Binaries
End
)"},
    {"143", 323801.78769993,
     R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
     + 0 x10 + 0 x11 + 0 x12 + 0 x13 + 0 x14
     + 0 x15 + 0 x16 + 0 x17 + 0 x18 + 0 x19
     + 0 x20 + 0 x21 + 0 x22 + 0 x23 + 0 x24
     - 1 x25 + 0 x26

Subject To
 c0:  + 1260 x0 + 0.005146539999998367 x9 - 8.919899999978952 x10 - 0.2393999999994776 x11 + 0.005668409999998403 x14
     + 2423 x15 -  x22 = 0
 c1:  - 2.378999999986263 x0 - 3728 x1 - 2136 x2 + 64880 x3 + 44090 x4
     + 0.1752699999997276 x16 -  x23 = 0
 c2:  + 0.0011575999999990927 x0 - 39398 x2 + 92271.2999997139 x5 - 3575.829999998212 x16 -  x24 = 0
 c3:  + 3.619999999981971e-05 x0 + 1.3999999999941792 x1 - 0.46818599999824073 x2 - 0.00023227999999964055 x3 + 0.06862999999975727 x4
     - 22007 x5 + 4.331099999999033e-05 x6 - 0.003839999999996735 x7 + 4.0899999999965075 x8 - 501.5 x9
     + 23090 x10 + 0.2164599999996426 x11 - 0.00040039699999994127 x12 - 5.149999999987109e-05 x13 - 0.0179564999999684 x14
     - 3011.5199999958277 x15 - 131 x16 - 2.831999999997059e-05 x17 + 4.7564199999960977e-05 x18 + 1.19919999999607e-05 x19
     - 2.1229999999983207e-05 x20 - 6.221999999979744 x21 -  x25 = 0
 c4:  + 88730 x6 - 82.59999999962747 x9 - 2.916299999997136 x12 - 0.003504709999987199 x13 + 427 x16
     -  x26 = 0

Bounds
 260.58592671714723 <= x0 <= 296.2999999988824
 -8.534999999974389 <= x1 <= 264.464999999851
 0 <= x2 <= 94.56007166299969
 -32.5999999998603 <= x3 <= 367.3999999985099
 -40 <= x4 <= 460
 15.824740267184097 <= x5 <= 56.199999999953434
 0 <= x6 <= 271.8667744901031
 -15 <= x7 <= 343
 0 <= x8 <= 235
 0 <= x14 <= 5
 0 <= x15 <= 6
 0 <= x16 <= 7
 -2 <= x17 <= 2
 -2 <= x18 <= 1
 -3 <= x19 <= 4
 0 <= x20 <= 8
 0 <= x21 <= 8
 342876.3031044944 <= x22 <= 387876.03544044495
 4669459.099450872 <= x23 <= 44149512.02294922
 1460169.7152274577 <= x24 <= 5185647.418609619
 -1256391.2728424072 <= x25 <= -323801.77896499634
 -85.51980471744318 <= x26 <= 24122653.318237305

Generals
 x14
 x15
 x16
 x17
 x18
 x19
 x20
 x21

Binaries
 x9
 x10
 x11
 x12
 x13
End
)"},
};

TEST(WideCoefficientSoundnessTest, TheScalingTakesNoCostTheLpSeesUnderTheDualTolerance) {
    for (const ScaledRelaxation& c : kScaledRelaxations) {
        MipProblem p;
        ASSERT_TRUE(ReadLpText(c.lp, p)) << c.seed;
        for (const int32_t seed : {507784373, 1, 2, 3}) {
            MipSettings s;
            s.ints = {{VnlPrmIntRandomSeed, seed}};
            s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
            const MipOutcome out = SolveMip(p, s);
            const std::string what = std::string("seed ") + c.seed + ", solver seed " + std::to_string(seed);
            ASSERT_EQ(out.code, 0) << what;
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_NEAR(out.objective, c.optimum, 1e-7 * std::max(1.0, std::fabs(c.optimum))) << what;
        }
    }
}

// The relaxation of seed 139, whose objective column (-1 in the objective's
// row) the scaling made a unit column of that row scaled by 3.6e6: its cost
// became -2.8e-7, the LP took the objective for flat, and -1149899.931 was
// proved optimal, 1.8% short of CBC's -1171113.531 (GLPK agrees). Its rows
// stay hard for the LP; whatever the solve ends with, it claims no optimum
// short of that one.
TEST(WideCoefficientSoundnessTest, AnObjectiveColumnKeepsACostTheLpSees) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
     + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
     + 0 x10 + 0 x11 + 0 x12 + 0 x13 + 0 x14
     + 0 x15 + 0 x16 + 0 x17 + 0 x18 + 0 x19
     + 0 x20 - 1 x21 + 0 x22

Subject To
 c0:  + 0.42372881355913705 x0 - 1.303186440676507e-06 x1 + 4.996847457611198e-07 x2 - 5.4237288135583483e-05 x16 -  x20 = -270.34396883286536
 c1:  + 0.06849999999985812 x0 + 7487 x3 + 3.247099999992287e-05 x5 + 0.5055599999977858 x6 + 106 x7
     - 1.2491999999975079e-05 x8 + 2.309999999994261e-05 x9 - 0.01014989999998761 x10 + 0.06274999999959618 x11 + 1.5085899999975338e-06 x12
     - 1.0709999999969355e-05 x13 + 8241.099999964237 x14 + 9.905999999948456e-06 x15 + 0.497269999999844 x16 + 1.8999999999991246e-05 x17
     + 11285 x18 - 99.50299999956042 x19 - 0.0005530999999976416 x20 -  x21 = 0
 c2:  - 7300 x1 + 15.732999999949243 x2 + 48 x3 + 3.639999999999418 x4 - 25.50299999990966 x5
     + 0.1364399999993111 x6 -  x22 = 0

Bounds
 -20 <= x0 <= 131.19999999925494
 20.234117059619166 <= x1 <= 100
 0 <= x2 <= 200
 -25.599999999976717 <= x3 <= 146.3999999994412
 0 <= x4 <= 429
 -10 <= x5 <= 382
 0 <= x6 <= 50.199999999953434
 0 <= x7 <= 200
 -17.68999999994412 <= x8 <= 22.309999999939464
 0 <= x9 <= 411.3999999985099
 -35.89999999990687 <= x10 <= 286.09999999962747
 -4 <= x16 <= 6
 -1 <= x17 <= 3
 -1 <= x18 <= 4
 -4 <= x19 <= 9
 261.8689367794777 <= x20 <= 325.93750639000064
 -203854.2125120163 <= x21 <= 1171113.7163848877
 -740970.9499053955 <= x22 <= -158680.0044408937

Generals
 x16
 x17
 x18
 x19

Binaries
 x11
 x12
 x13
 x14
 x15
End
)", p));
    constexpr double kOptimum = -1171113.53098018;
    for (const int32_t seed : {507784373, 1, 2, 3}) {
        MipSettings s;
        s.ints = {{VnlPrmIntRandomSeed, seed}};
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
        const MipOutcome out = SolveMip(p, s);
        EXPECT_NE(out.status, VnlSolStatIntInf) << "seed " << seed;
        if (out.status == VnlSolStatOpt) {
            EXPECT_NEAR(out.objective, kOptimum, 1e-7 * std::fabs(kOptimum)) << "seed " << seed;
        }
    }
}

// A row whose side is large beside the small coefficients of its integers
// pins them through a narrow continuous column: with the column at
// 156000.05028915405, the low end of its range, 0.0167632 x6 is held 4.5e-7
// short of the 0.0502896 that x6 = 3 makes, a miss well within the primal
// tolerance, but the bound it gave x6 (2.99997) rounded past 3, and so did
// the row read in steps of its coefficients of 1e-5, and a singleton row of
// the integer. The propagation proved every such model infeasible at the
// root, with or without presolve. A row forced within the tolerance fixes
// no column whose other rows feel that slack. Each case has its optimum at
// the integers' exact value.
struct NarrowSideCase {
    const char* name;
    const char* lp;
    double optimum;
    bool withPresolve;  // presolve off keeps the proof to the branch and cut
};

const NarrowSideCase kNarrowSideCases[] = {
    {"equation", R"(Minimize
 obj: x12
Subject To
 c4: + 576.5699999965727 x2 + 0.01676319999990028 x6 - x12 = -156000
Bounds
 0 <= x6 <= 14
 156000.05028915405 <= x12 <= 156000.0502896
Generals
 x6
Binaries
 x2
End
)", 156000.05028915405, true},
    {"negated equation", R"(Minimize
 obj: x12
Subject To
 c4: - 576.5699999965727 x2 - 0.01676319999990028 x6 + x12 = 156000
Bounds
 0 <= x6 <= 14
 156000.05028915405 <= x12 <= 156000.0502896
Generals
 x6
Binaries
 x2
End
)", 156000.05028915405, true},
    {"two inequalities, maximised", R"(Maximize
 obj: x12
Subject To
 lo: + 576.5699999965727 x2 + 0.01676319999990028 x6 - x12 >= -156000
 up: + 576.5699999965727 x2 + 0.01676319999990028 x6 - x12 <= -156000
Bounds
 0 <= x6 <= 14
 156000.05028915405 <= x12 <= 156000.0502896
Generals
 x6
Binaries
 x2
End
)", 156000.0502896, true},
    {"a row of integers in steps of 1e-5", R"(Minimize
 obj: x12
Subject To
 c4: + 0.00001 x6 + 0.00002 x7 - x12 = -156000
Bounds
 0 <= x6 <= 14
 0 <= x7 <= 14
 156000.00002985 <= x12 <= 156000.0000299999
Generals
 x6 x7
End
)", 156000.00002985, false},
    {"a singleton row of an integer", R"(Minimize
 obj: x6 + y
Subject To
 c: 0.01676319999990028 x6 = 0.05028915405
 d: y - x6 >= -100
Bounds
 0 <= x6 <= 14
 y <= 100
Generals
 x6
End
)", 3.0, true},
    // c0 is met within the tolerance only with x0 and x2 at their upper
    // bounds: fixed there, x2 puts c2 9e-5 past its side.
    {"a row forced within the tolerance", R"(Minimize
 obj: x1
Subject To
 c0: - 4.5752212389338354e-05 x0 + 2.8053097345104305e-06 x1 - x2 = -91.54137604916468
 c2: - 0.009267999999963195 x0 + 163.7299999995157 x2 - x4 = -13392.299999982119
Bounds
 219.8720697471872 <= x0 <= 219.875611519441
 1 <= x1 <= 8
 91.52238542344594 <= x2 <= 91.53131962654538
 28375.222265737437 <= x4 <= 28376.685064298727
Generals
 x1
End
)", 1.0, false},
};

TEST(WideCoefficientSoundnessTest, ANarrowColumnBesideALargeSideLeavesItsIntegersTheirValue) {
    for (const NarrowSideCase& c : kNarrowSideCases) {
        MipProblem p;
        ASSERT_TRUE(ReadLpText(c.lp, p)) << c.name;
        for (const bool presolve : {false, true}) {
            if (presolve && !c.withPresolve) continue;
            for (const int32_t seed : {507784373, 1}) {
                MipSettings s;
                s.ints = {{VnlPrmIntRandomSeed, seed}};
                if (!presolve) s.ints.emplace_back(VnlPrmIntPresolve, 0);
                const MipOutcome out = SolveMip(p, s);
                const std::string what = std::string(c.name) + (presolve ? "" : ", presolve off") + ", seed " +
                                         std::to_string(seed);
                ASSERT_EQ(out.code, 0) << what;
                EXPECT_EQ(out.status, VnlSolStatOpt) << what;
                EXPECT_NEAR(out.objective, c.optimum, 1e-6) << what;
            }
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
