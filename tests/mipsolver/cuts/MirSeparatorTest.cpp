#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ExcCapture.h"
#include "FeasiblePoints.h"
#include "LpVertex.h"
#include "RandomProblem.h"
#include "TableauWorld.h"
#include "cuts/TableauCutWorker.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// A random small MIP at the optimal vertex of its LP relaxation.
std::unique_ptr<TableauWorld> atLpOptimum(uint32_t seed, bool zeroDuals, LpVertex& lp) {
    std::mt19937 gen(seed);
    RandomProblem p = makeProblem(gen);
    auto world = std::make_unique<TableauWorld>(p.columns, p.rows);
    if (p.vbContinuous >= 0)
        world->globalLogics.AddVariableBound(world->m + p.vbContinuous, p.vbLower ? 0 : 1, world->m + p.vbBinary,
                                             p.vbCoefficient, 0.0);
    std::vector<double> cost;
    for (int32_t j = 0; j < world->n; ++j) cost.push_back(std::uniform_int_distribution<int32_t>(-3, 3)(gen));
    lp = SolveByVertices(*world, cost);
    EXPECT_TRUE(lp.found);
    world->SetPoint(lp.x, lp.columnStatus, lp.rowStatus);
    if (zeroDuals)
        world->SetDuals(std::vector<double>(static_cast<size_t>(world->m), 0.0),
                        std::vector<double>(static_cast<size_t>(world->n), 0.0));
    else
        world->SetDuals(lp.duals, lp.reduced);
    return world;
}

// Every cut the MIR separator offers at the root of a random small MIP holds
// at every integer-feasible point and cuts off the LP vertex. With every
// dual 0 the row scores stay numbers, so cuts are still found.
TEST(MirSeparatorTest, OfferedCutsAreValidAndCutOffTheLpOptimum) {
    for (const bool zeroDuals : {false, true}) {
        SCOPED_TRACE(zeroDuals ? "zero duals" : "LP duals");
        int64_t offered = 0;
        int64_t boundRows = 0;
        int32_t problemsWithCuts = 0;
        for (uint32_t seed = 1; seed <= 80; ++seed) {
            SCOPED_TRACE(seed);
            LpVertex lp;
            auto owned = atLpOptimum(seed, zeroDuals, lp);
            TableauWorld& world = *owned;
            const int32_t status = SeparateMirCuts(world, 0, 10, INT_MAX);
            // The test's worker stores every cut and changes no bound.
            EXPECT_EQ(status, world.offered.empty() ? 0 : 2);
            EXPECT_EQ(world.rounds[TableauCutMir], 1);
            // Every row whose implied bounds would be written holds at every
        // integer-feasible point, so no bound it implies cuts one off.
        if (!world.boundRows.empty()) {
            std::vector<double> lo, up;
            for (const TableauColumn& c : world.columnSpec) {
                lo.push_back(c.lower);
                up.push_back(c.upper);
            }
            const auto all = FeasiblePoints(world, lo, up);
            for (const auto& r : world.boundRows) ASSERT_LE(WorstViolation(r.row, r.sense, r.lower, r.upper, all), 1e-7);
            boundRows += static_cast<int64_t>(world.boundRows.size());
        }
        if (world.offered.empty()) continue;
            ++problemsWithCuts;
            std::vector<double> lower, upper;
            for (const TableauColumn& c : world.columnSpec) {
                lower.push_back(c.lower);
                upper.push_back(c.upper);
            }
            const auto points = FeasiblePoints(world, lower, upper);
            for (const auto& cut : world.offered) {
                ++offered;
                EXPECT_EQ(cut.method, TableauCutMir);
                double atLp = 0;
                for (const auto& [j, a] : cut.row) atLp += a * lp.x[j];
                EXPECT_GT(atLp - cut.upper, 1e-4 * 0.99) << "the cut must cut off the LP vertex";
                for (const auto& x : points) {
                    double activity = 0, size = 1 + std::fabs(cut.upper);
                    for (const auto& [j, a] : cut.row) {
                        activity += a * x[j];
                        size += std::fabs(a * x[j]);
                    }
                    ASSERT_LE(activity - cut.upper, 1e-7 * size);
                }
            }
        }
        EXPECT_GT(problemsWithCuts, 8);
        EXPECT_GT(offered, 10);
        EXPECT_GT(boundRows, 10);
    }
}

// x1 + y ≤ 1.5 and x2 − y ≤ 0 at x1 = x2 = y = 0.75: no row alone gives a
// violated cut, but the path that eliminates y reaches x1 + x2 ≤ 1.5, whose
// rounding x1 + x2 ≤ 1 cuts the point off.
TEST(MirSeparatorTest, PathsEliminateAContinuousColumn) {
    TableauWorld world({{VnlVarTypeInt, 0, 10}, {VnlVarTypeInt, 0, 10}, {VnlVarTypeCont, 0, 10}},
                       {{VnlBndUp, 0, 1.5, {{0, 1}, {2, 1}}}, {VnlBndUp, 0, 0, {{1, 1}, {2, -1}}}});
    world.SetPoint({0.75, 0.75, 0.75}, {VnlStaBa, VnlStaBa, VnlStaBa}, {VnlStaUp, VnlStaUp});
    world.SetDuals({-0.5, -0.5}, {0, 0, 0});
    EXPECT_EQ(SeparateMirCuts(world, 0, 10, INT_MAX), 2);
    bool found = false;
    for (const auto& cut : world.offered) {
        if (cut.row.size() != 2 || !cut.row.count(0) || !cut.row.count(1)) continue;
        const double a = cut.row.at(0);
        found = found || (a > 0 && std::fabs(cut.row.at(1) - a) < 1e-9 && std::fabs(cut.upper - a) < 1e-9);
    }
    EXPECT_TRUE(found);
}

// A fixed charge: x1 − 10 y ≤ 0, the demand x1 + x2 ≥ 4 on continuous
// columns alone, x2 the costly bypass; at y = 0.4, x1 = 4, x2 = 0 neither
// row alone gives a violated cut. The path from the first row must take in
// the demand row to eliminate x1, which reaches −10 y − x2 ≤ −4 and a cut
// like y + 0.25 x2 ≥ 1; a row without an integer column still joins a path.
TEST(MirSeparatorTest, PathsTakeInRowsOfContinuousColumns) {
    TableauWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeCont, 0, 10}, {VnlVarTypeCont, 0, 10}},
                       {{VnlBndUp, 0, 0, {{1, 1}, {0, -10}}}, {VnlBndLo, 4, INFINITY, {{1, 1}, {2, 1}}}});
    const std::vector<double> x{0.4, 4.0, 0.0};
    world.SetPoint(x, {VnlStaBa, VnlStaBa, VnlStaLo}, {VnlStaUp, VnlStaLo});
    world.SetDuals({0, 0}, {0, 0, 0});
    EXPECT_EQ(SeparateMirCuts(world, 0, 10, INT_MAX), 2);
    ASSERT_FALSE(world.offered.empty());
    std::vector<double> lower, upper;
    for (const TableauColumn& c : world.columnSpec) {
        lower.push_back(c.lower);
        upper.push_back(c.upper);
    }
    const auto points = FeasiblePoints(world, lower, upper);
    ASSERT_FALSE(points.empty());
    // The violation of a cut at a point, over the sides its sense has.
    const auto violation = [](const TableauWorld::OfferedCut& cut, const std::vector<double>& point) {
        double activity = 0;
        for (const auto& [j, a] : cut.row) activity += a * point[j];
        double v = -DBL_MAX;
        if (HasUpperBound(cut.sense)) v = std::max(v, activity - cut.upper);
        if (HasLowerBound(cut.sense)) v = std::max(v, cut.lower - activity);
        return v;
    };
    bool cutsOff = false;
    for (const auto& cut : world.offered) {
        cutsOff = cutsOff || violation(cut, x) > 1e-4;
        for (const auto& p : points) ASSERT_LE(violation(cut, p), 1e-7 * (1 + std::fabs(cut.upper)));
    }
    EXPECT_TRUE(cutsOff);
}

// One row x1 + x2 + Σ y_k ≤ side, at a point with x1 = x2 = 0.5 and every
// y_k inside [0, 2]: with 16 such columns the row starts no path and nothing
// is derived, so the worker's random generator is not drawn from; with 15 it
// is (the fractional columns are shuffled for multipliers).
TEST(MirSeparatorTest, ARowWithSixteenInnerContinuousColumnsStartsNoPath) {
    for (const int32_t inner : {15, 16}) {
        SCOPED_TRACE(inner);
        std::vector<TableauColumn> columns{{VnlVarTypeInt, 0, 10}, {VnlVarTypeInt, 0, 10}};
        TableauRow row{VnlBndUp, 0, 1.0 + inner, {{0, 1}, {1, 1}}};
        std::vector<double> x{0.5, 0.5};
        for (int32_t k = 0; k < inner; ++k) {
            columns.push_back({VnlVarTypeCont, 0, 2});
            row.entries.push_back({2 + k, 1.0});
            x.push_back(1.0);
        }
        TableauWorld world(columns, {row});
        world.SetPoint(x, std::vector<int8_t>(x.size(), VnlStaBa), {VnlStaUp});
        world.SetDuals({-1.0}, std::vector<double>(x.size(), 0.0));
        const uint32_t before = world.env.GetRandom().State();
        SeparateMirCuts(world, 0, 10, INT_MAX);
        EXPECT_EQ(world.env.GetRandom().State() != before, inner == 15);
        EXPECT_EQ(world.rounds[TableauCutMir], 1);
    }
}

TEST(MirSeparatorTest, SwitchesEffortAndRoundLimitGateTheSeparator) {
    struct Case {
        const char* name;
        bool root;
        int32_t mir, rootCuts, localCuts, effort;
        int64_t rounds;
    };
    const std::vector<Case> cases{
        {"effort 0", true, 4, 4, 4, 0, 0},
        {"MIR off", true, 0, 4, 4, 10, 0},
        {"root cuts off", true, 4, 0, 4, 10, 0},
        {"local cuts off", false, 4, 4, 0, 10, 0},
        {"root round limit reached", true, 4, 4, 4, 10, 10},
        // Below the root the MIR family's round limit is 0 by default.
        {"local node", false, 4, 4, 4, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LpVertex lp;
        auto owned = atLpOptimum(3, false, lp);
        TableauWorld& world = *owned;
        world.atRoot = c.root;
        world.parameters[VnlPrmIntMipMIRCuts] = c.mir;
        world.parameters[VnlPrmIntMipCuts] = c.rootCuts;
        world.parameters[VnlPrmIntMipLocalNodeCuts] = c.localCuts;
        world.rounds[TableauCutMir] = c.rounds;
        EXPECT_EQ(SeparateMirCuts(world, 0, c.effort, INT_MAX), 0);
        EXPECT_EQ(world.clockStarts, 0);
        EXPECT_EQ(world.GetSeparator(TableauCutMir), nullptr);
        EXPECT_EQ(world.rounds[TableauCutMir], c.rounds);
    }
}

TEST(MirSeparatorTest, AFamilyWithoutItsRequiredSettingIsAnInternalError) {
    LpVertex lp;
    auto owned = atLpOptimum(3, false, lp);
    TableauWorld& world = *owned;
    world.intSettings[{TableauCutMir, 10}] = 0;
    EXPECT_EQ(CodeOf([&] { SeparateMirCuts(world, 0, 10, INT_MAX); }), VnlRetPosBug);
    // The preparations ran first.
    EXPECT_EQ(world.clockStarts, 1);
    EXPECT_NE(world.GetSeparator(TableauCutMir), nullptr);
}

// A random small pure-integer problem in equation form: each row
// a·x − t = 0 with integral a, its activity t a continuous column bounded by
// the row's integral sides (as the local search's sub-MIP builder writes
// rows). Every cut the MIR separator offers at the LP optimum must hold at
// every feasible point. In the second case each activity column also has
// valid variable bounds on a binary of its row, t ≥ (L1 − L0)·y + L0 and
// t ≤ (U1 − U0)·y + U0 (L_v, U_v: the least and largest activity with
// y = v), and the node LP already types it integral, as the node's
// propagation does for a column that its equation makes integral, while the
// global store still calls it continuous.
TEST(MirSeparatorTest, EquationRowsWithBoundedActivityColumnsGiveValidCuts) {
    for (const bool integralAtNode : {false, true}) {
        SCOPED_TRACE(integralAtNode ? "activity integral at the node, variable bounds" : "plain");
        int64_t offered = 0;
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 gen(seed);
            auto pick = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(gen); };
            std::vector<TableauColumn> columns;
            std::vector<double> x0;
            const int32_t numInt = pick(2, 4);
            for (int32_t j = 0; j < numInt; ++j) {
                const double lo = pick(0, 3) == 0 ? -1 : 0;
                const double up = lo + pick(1, 2);
                columns.push_back({up - lo == 1 && lo == 0 ? static_cast<uint8_t>(VnlVarTypeBin)
                                                           : static_cast<uint8_t>(VnlVarTypeInt),
                                   lo, up});
                x0.push_back(pick(static_cast<int32_t>(lo), static_cast<int32_t>(up)));
            }
            std::vector<TableauRow> rows;
            const int32_t m = pick(2, 3);
            for (int32_t i = 0; i < m; ++i) {
                TableauRow r;
                r.key = VnlBndFx;
                r.lower = r.upper = 0;
                double activity = 0;
                for (int32_t j = 0; j < numInt; ++j) {
                    if (pick(0, 3) == 0) continue;
                    const double a = pick(1, 5) * (pick(0, 2) == 0 ? -1 : 1);
                    r.entries.push_back({j, a});
                    activity += a * x0[j];
                }
                if (r.entries.empty()) {
                    r.entries.push_back({0, 2.0});
                    activity = 2.0 * x0[0];
                }
                const int32_t shape = pick(0, 2);
                const double lo = shape == 1 ? activity : activity - pick(0, 2);
                const double up = shape == 2 ? activity : activity + pick(0, 2);
                r.entries.push_back({static_cast<int32_t>(columns.size()), -1.0});
                columns.push_back({VnlVarTypeCont, lo, up});
                x0.push_back(activity);
                rows.push_back(r);
            }
            auto world = std::make_unique<TableauWorld>(columns, rows);
            if (integralAtNode) {
                for (int32_t i = 0; i < m; ++i) {
                    const TableauRow& r = rows[static_cast<size_t>(i)];
                    const int32_t t = r.entries.back().first;
                    int32_t y = -1;
                    for (const auto& [j, a] : r.entries)
                        if (j != t && columns[static_cast<size_t>(j)].type == VnlVarTypeBin) y = j;
                    world->lpCols.SetType(t, VnlVarTypeInt);
                    if (y < 0) continue;
                    // The activity's range over the row's box for each value
                    // of y, within t's own bounds.
                    double least[2], largest[2];
                    for (int32_t v = 0; v < 2; ++v) {
                        least[v] = largest[v] = 0;
                        for (const auto& [j, a] : r.entries) {
                            if (j == t) continue;
                            const TableauColumn& c = columns[static_cast<size_t>(j)];
                            const double lo = j == y ? v : c.lower, up = j == y ? v : c.upper;
                            least[v] += std::min(a * lo, a * up);
                            largest[v] += std::max(a * lo, a * up);
                        }
                        least[v] = std::max(least[v], columns[static_cast<size_t>(t)].lower);
                        largest[v] = std::min(largest[v], columns[static_cast<size_t>(t)].upper);
                    }
                    const int32_t mt = world->m + t, my = world->m + y;
                    world->globalLogics.AddVariableBound(mt, 0, my, least[1] - least[0], least[0]);
                    world->globalLogics.AddVariableBound(mt, 1, my, largest[1] - largest[0], largest[0]);
                }
            }
            std::vector<double> cost;
            for (int32_t j = 0; j < world->n; ++j)
                cost.push_back(j < numInt ? std::uniform_int_distribution<int32_t>(-3, 3)(gen) : 0.0);
            const LpVertex lp = SolveByVertices(*world, cost);
            ASSERT_TRUE(lp.found);
            world->SetPoint(lp.x, lp.columnStatus, lp.rowStatus);
            world->SetDuals(lp.duals, lp.reduced);
            SeparateMirCuts(*world, 0, 10, INT_MAX);
            std::vector<double> lower, upper;
            for (const TableauColumn& c : world->columnSpec) {
                lower.push_back(c.lower);
                upper.push_back(c.upper);
            }
            const auto points = FeasiblePoints(*world, lower, upper);
            ASSERT_FALSE(points.empty());
            for (const auto& r : world->boundRows)
                ASSERT_LE(WorstViolation(r.row, r.sense, r.lower, r.upper, points), 1e-7);
            for (const auto& cut : world->offered) {
                ++offered;
                ASSERT_LE(WorstViolation(cut.row, VnlBndUp, -DBL_MAX, cut.upper, points), 1e-7);
            }
        }
        EXPECT_GT(offered, 10);
    }
}

}  // namespace
}  // namespace mipsolver::test
