#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ExcCapture.h"
#include "FeasiblePoints.h"
#include "LpVertex.h"
#include "RandomProblem.h"
#include "TableauWorld.h"
#include "cuts/TableauCutWorker.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

constexpr uint8_t kInt = VnlVarTypeInt;

// max x2 s.t. 3x1 + 2x2 ≤ 6, −3x1 + 2x2 ≤ 0 at its LP optimum (1, 1.5); the
// row of B⁻¹ at x2's basis position is (1/4, 1/4).
std::unique_ptr<TableauWorld> textbook() {
    auto owned = std::make_unique<TableauWorld>(
        std::vector<TableauColumn>{{kInt, 0, 10}, {kInt, 0, 10}},
        std::vector<TableauRow>{{VnlBndUp, 0, 6, {{0, 3}, {1, 2}}}, {VnlBndUp, 0, 0, {{0, -3}, {1, 2}}}});
    TableauWorld& world = *owned;
    world.SetPoint({1, 1.5}, {VnlStaBa, VnlStaBa}, {VnlStaUp, VnlStaUp});
    world.inverseRows[1] = {0.25, 0.25};
    world.inverseRows[0] = {1.0 / 6, -1.0 / 6};
    world.candidates = {{world.m + 1, 1, 0.5, 1.0}};
    world.PublishCandidates();
    return owned;
}

int32_t separate(TableauWorld& world, int32_t effort = 10, int32_t* found = nullptr) {
    int32_t cuts = 0, progress = 0;
    const int32_t status = SeparateGomoryCuts(world, 0, effort, INT_MAX, cuts, progress);
    if (found) *found = cuts;
    return status;
}

TEST(GomorySeparatorTest, TheTextbookTableauRowGivesXTwoAtMostOneInBothFamilies) {
    auto owned = textbook();
    TableauWorld& world = *owned;
    int32_t found = 0;
    EXPECT_EQ(separate(world, 10, &found), 2);
    EXPECT_EQ(found, static_cast<int32_t>(world.offered.size()));
    bool gomory = false, fractional = false;
    for (const auto& cut : world.offered) {
        gomory = gomory || cut.method == TableauCutGomory;
        fractional = fractional || cut.method == TableauCutGfc;
        ASSERT_EQ(cut.row.size(), 1u);
        EXPECT_NEAR(cut.row.at(1), 1.0, 1e-12);
        EXPECT_NEAR(cut.upper, 1.0, 1e-12);
        EXPECT_FALSE(cut.local);
    }
    EXPECT_TRUE(gomory);
    EXPECT_TRUE(fractional);
    // The exact squared norm of the row becomes x2's edge weight.
    EXPECT_DOUBLE_EQ(world.edgeWeights[1], 0.125);
    EXPECT_EQ(world.rounds[TableauCutGomory], 1);
    EXPECT_EQ(world.rounds[TableauCutGfc], 1);
    EXPECT_EQ(world.clockStarts, 1);
    EXPECT_EQ(world.clockStops, 1);
}

// The gates: each case says which families may offer cuts.
TEST(GomorySeparatorTest, SwitchesEffortAndRoundLimitsGateTheFamilies) {
    struct Case {
        const char* name;
        bool root;
        int32_t gomory, fractional, rootCuts, localCuts, effort;
        bool expectGomory, expectFractional;
    };
    const std::vector<Case> cases{
        {"both at the root", true, 4, 4, 4, 4, 10, true, true},
        {"effort 0", true, 4, 4, 4, 4, 0, false, false},
        {"root cuts off", true, 4, 4, 0, 4, 10, false, false},
        {"only Gomory", true, 4, 0, 4, 4, 10, true, false},
        {"only fractional", true, 0, 4, 4, 4, 10, false, true},
        // Below the root the Gomory family's round limit is 0 by default.
        {"local node", false, 4, 4, 4, 4, 10, false, true},
        {"local cuts off", false, 4, 4, 4, 0, 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = textbook();
        TableauWorld& world = *owned;
        world.atRoot = c.root;
        world.parameters[VnlPrmIntMipGomoryCuts] = c.gomory;
        world.parameters[VnlPrmIntMipGomoryFractionalCuts] = c.fractional;
        world.parameters[VnlPrmIntMipCuts] = c.rootCuts;
        world.parameters[VnlPrmIntMipLocalNodeCuts] = c.localCuts;
        const int32_t status = separate(world, c.effort);
        bool gomory = false, fractional = false;
        for (const auto& cut : world.offered) {
            gomory = gomory || cut.method == TableauCutGomory;
            fractional = fractional || cut.method == TableauCutGfc;
        }
        EXPECT_EQ(gomory, c.expectGomory);
        EXPECT_EQ(fractional, c.expectFractional);
        EXPECT_EQ(status, c.expectGomory || c.expectFractional ? 2 : 0);
        if (!c.expectGomory && !c.expectFractional) {
            EXPECT_EQ(world.clockStarts, 0);
            EXPECT_EQ(world.GetSeparator(TableauCutGomory), nullptr);
        }
    }
}

// At a local node with the default settings, the fractional family runs in
// the first two rounds of the node only.
TEST(GomorySeparatorTest, LocalNodesRunTheFractionalFamilyTwice) {
    auto owned = textbook();
    TableauWorld& world = *owned;
    world.atRoot = false;
    EXPECT_EQ(separate(world), 2);
    EXPECT_EQ(separate(world), 2);
    const size_t offered = world.offered.size();
    EXPECT_EQ(separate(world), 0);
    EXPECT_EQ(world.offered.size(), offered);
    EXPECT_EQ(world.rounds[TableauCutGfc], 2);
    EXPECT_EQ(world.rounds.count(TableauCutGomory) ? world.rounds[TableauCutGomory] : 0, 0);
}

// A variable without success is tried three times, then only after it was
// passed over more than ten times.
TEST(GomorySeparatorTest, UnsuccessfulVariablesWaitBeforeTheyAreTriedAgain) {
    auto owned = textbook();
    TableauWorld& world = *owned;
    world.offerResult = 0;
    std::vector<int32_t> triedIn;
    for (int32_t call = 1; call <= 30; ++call) {
        world.rounds.clear();
        const int32_t before = world.inverseRowRequests;
        separate(world);
        if (world.inverseRowRequests > before) triedIn.push_back(call);
    }
    EXPECT_EQ(triedIn, (std::vector<int32_t>{1, 2, 3, 15, 27}));
}

TEST(GomorySeparatorTest, NearlyIntegralCandidatesAreNeverTried) {
    auto owned = textbook();
    TableauWorld& world = *owned;
    world.candidates[0].fraction = 0.0005;
    world.PublishCandidates();
    EXPECT_EQ(separate(world), 0);
    EXPECT_EQ(world.inverseRowRequests, 0);
    EXPECT_TRUE(world.offered.empty());
}

// A failure of the worker below the separator reaches the caller as the
// internal error, whatever its kind.
TEST(GomorySeparatorTest, FailuresBecomeInternalErrors) {
    auto owned = textbook();
    TableauWorld& world = *owned;
    world.inverseRows.clear();  // the worker's lookup then throws
    EXPECT_EQ(CodeOf([&] { separate(world); }), 33);
}

// On random small MIPs at the optimal vertex of their LP relaxation, every
// cut the separator offers holds at every integer-feasible point and cuts
// off the LP vertex.
TEST(GomorySeparatorTest, OfferedCutsAreValidAndCutOffTheLpOptimum) {
    int64_t offered = 0;
    int64_t boundRows = 0;
    int32_t problemsWithCuts = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        RandomProblem p = makeProblem(gen);
        TableauWorld world(p.columns, p.rows);
        std::vector<double> cost;
        for (int32_t j = 0; j < world.n; ++j) cost.push_back(std::uniform_int_distribution<int32_t>(-3, 3)(gen));
        const LpVertex lp = SolveByVertices(world, cost);
        ASSERT_TRUE(lp.found);
        world.SetPoint(lp.x, lp.columnStatus, lp.rowStatus);
        for (int32_t q = 0; q < world.m; ++q) {
            world.inverseRows[q] = lp.inverse[q];
            const int32_t j = lp.basis[q];
            if (j >= world.n || !IsIntegerType(world.columnSpec[j].type)) continue;
            const double f = lp.x[j] - std::floor(lp.x[j]);
            if (f > 1e-6 && f < 1 - 1e-6) world.candidates.push_back({world.m + j, q, f, f * (1 - f)});
        }
        world.PublishCandidates();
        separate(world);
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
            double atLp = 0;
            for (const auto& [j, a] : cut.row) atLp += a * lp.x[j];
            EXPECT_GT(atLp - cut.upper, 1e-4 * 0.99) << "the cut must cut off the LP vertex";
            for (const auto& x : points) {
                double activity = 0, size = 1 + std::fabs(cut.upper);
                for (const auto& [j, a] : cut.row) {
                    activity += a * x[j];
                    size += std::fabs(a * x[j]);
                }
                ASSERT_LE(activity - cut.upper, 1e-7 * size) << "method " << cut.method;
            }
        }
    }
    EXPECT_GT(problemsWithCuts, 10);
    EXPECT_GT(offered, 30);
    EXPECT_GT(boundRows, 10);
}

}  // namespace
}  // namespace mipsolver::test
