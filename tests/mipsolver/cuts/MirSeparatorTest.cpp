#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mipsolver::test
