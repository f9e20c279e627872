/*
 * Tests the separators for implied-bound cuts and coefficient cuts on small problems held in a
 * StructureWorld. A test builds the world, adds implications where it needs them, sets the LP
 * point, runs the separator, and then reads the cuts, counters and column bounds the world has
 * kept. Hand-worked cases compare coefficients after scaling, because a cut may be stored at
 * another scale. The random suites list the feasible points with StructurePoints and require that
 * no cut or bound change removes one of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "StructurePoints.h"
#include "StructureWorld.h"
#include "cuts/SeparatorContext.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = INFINITY;
// The largest int32_t, so the budget does not hold a separator back; the gate test passes 0 to
// close it.
constexpr int32_t kBudget = 0x7fffffff;

// The cut's coefficients divided by the one of column j.
std::map<int32_t, double> normalised(const StructureWorld::Cut& cut, int32_t j, double& upper) {
    // Dividing by the absolute value keeps the sense of the inequality: -6 x0 - 2 y <= -6 scaled
    // on y gives -3, -1 and -3. Column j must be in the cut, as at() throws otherwise.
    const double s = std::fabs(cut.row.at(j));
    std::map<int32_t, double> out;
    for (const auto& [c, v] : cut.row) out[c] = v / s;
    upper = cut.upper / s;
    return out;
}

// ---- Implied-bound cuts ----------------------------------------------------------------

TEST(ImpliedBoundCutTest, ImplicationOnAnIntegerColumnGivesTheTwoTermCut) {
    // x0 binary, y = x1 integer in [0, 5]; x0 = 0 implies y >= 3.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeInt, 0, 5}}, {});
    // The arguments read: binary column, its value, target column, side (0 lower, 1 upper),
    // implied bound.
    world.AddImplication(0, 0, 1, 0, 3);
    // The cut's left side is -1.5 here against a right side of -3, so the point violates it.
    world.SetPoint({0.5, 0.0});
    int32_t cuts = 0;
    int32_t progress = 0;
    // The driver returns 2 when it has added a cut and 0 when it has nothing to report.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 2);
    EXPECT_EQ(cuts, 1);
    ASSERT_EQ(world.cuts.size(), 1U);
    EXPECT_EQ(world.cuts[0].method, CutMethodImpliedBnd);
    double upper = 0;
    const auto row = normalised(world.cuts[0], 1, upper);
    // -3 x0 - y <= -3.
    EXPECT_NEAR(row.at(0), -3, 1e-12);
    EXPECT_NEAR(row.at(1), -1, 1e-12);
    EXPECT_NEAR(upper, -3, 1e-12);
    EXPECT_EQ(world.collects, 1);
    EXPECT_EQ(world.rounds[CutMethodImpliedBnd], 1);
}

TEST(ImpliedBoundCutTest, ContradictedImplicationStopsThePass) {
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeInt, 0, 5}}, {});
    // The implied y >= 7 lies beyond the upper bound 5, so x0 = 0 is impossible. The context
    // answers with status 4 and adds no cut.
    world.AddImplication(0, 0, 1, 0, 7);
    world.SetPoint({0.5, 0.0});
    SeparatorContext context(world.env, world);
    int32_t cuts = 0;
    int32_t changes = 0;
    EXPECT_EQ(context.SeparateImpliedBounds(world.globalLogics, world.m, world.globalRows, world.globalCols,
                                            world.node, world.GetFracCount(), world.GetFracVars(), cuts, changes,
                                            50, true),
              4);
    EXPECT_EQ(cuts, 0);
    // The driver reports only what its counters hold.
    int32_t progress = 0;
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 0);
    EXPECT_TRUE(world.cuts.empty());
}

// The calls share one world and run in a fixed order: the round counter they raise is what later
// closes the gate, so moving a call changes the results after it.
TEST(ImpliedBoundCutTest, GatesOfTheEntry) {
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeInt, 0, 5}, {VnlVarTypeCont, 0, 5}}, {});
    world.AddImplication(0, 0, 1, 0, 3);
    world.AddImplication(0, 0, 2, 0, 3);
    world.SetPoint({0.5, 0.0, 0.0});
    int32_t cuts = 0;
    int32_t progress = 0;
    // Effort 2 (cuts level 1) never separates, but counts the call.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 2, kBudget, cuts, progress), 0);
    EXPECT_EQ(world.rounds[CutMethodImpliedBnd], 1);
    EXPECT_EQ(world.collects, 1);
    // A local node refills the lists and counts the call, nothing more.
    world.atRoot = false;
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 0);
    EXPECT_EQ(world.rounds[CutMethodImpliedBnd], 2);
    // Calls so far may equal the maximum (2 at local nodes): one more call.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 0);
    EXPECT_EQ(world.rounds[CutMethodImpliedBnd], 3);
    // Three calls are counted by now, above the maximum of two, so this one returns before it
    // counts itself.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 0);
    EXPECT_EQ(world.rounds[CutMethodImpliedBnd], 3);
    // A zero budget closes the gate.
    world.atRoot = true;
    // Back at the root with the same implications, a zero budget alone must keep the cuts away;
    // the next call differs in nothing but its budget and succeeds.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, 0, cuts, progress), 0);
    EXPECT_TRUE(world.cuts.empty());
    // At the root: the continuous target gives neither a cut nor a bound.
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 2);
    // The one cut belongs to the integer target. Column 2 must be missing from it and must keep
    // its lower bound of 0.
    ASSERT_EQ(world.cuts.size(), 1U);
    EXPECT_EQ(world.cuts[0].row.count(2), 0U);
    EXPECT_EQ(world.globalCols.GetLowerBounds()[2], 0.0);
}

TEST(ImpliedBoundCutTest, RowTargetGivesARowBasedCut) {
    // Row 0: x1 + x2 in [0, 4] (x1, x2 integer in [0, 2]); x0 = 1 implies its
    // activity is at most 1: x1 + x2 + 3 x0 <= 4.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeInt, 0, 2}, {VnlVarTypeInt, 0, 2}},
                         {{VnlBndRa, 0, 4, {{1, 1}, {2, 1}}}});
    // The binary is given as m plus its column and the target row by its plain index. This variant
    // records what the value 1 implies, while AddImplication of the same store records the value
    // 0.
    world.globalLogics.AddImplication2(world.m + 0, 1, 0, VnlVarTypeCont, VnlBndRa, 0, 4, 1, false);
    // The row holds here with 2 + 1 = 3, but the cut reads 3 + 3 * 0.5 = 4.5 against 4, so it is
    // violated.
    world.SetPoint({0.5, 2, 1});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 2);
    ASSERT_EQ(world.cuts.size(), 1U);
    // The method tells a cut made from a row activity apart from one made from a column bound.
    EXPECT_EQ(world.cuts[0].method, CutMethodImpliedSlackBnd);
    double upper = 0;
    const auto row = normalised(world.cuts[0], 1, upper);
    EXPECT_NEAR(row.at(0), 3, 1e-12);
    EXPECT_NEAR(row.at(2), 1, 1e-12);
    EXPECT_NEAR(upper, 4, 1e-12);
}

TEST(ImpliedBoundCutTest, BinaryThatCancelsLeavesTheRowBasedCut) {
    // Row 0: -x0 + x1 + x2 in [-1, 1]; x0 = 1 implies its activity is at
    // most 0. The binary's term +1 cancels its coefficient: x1 + x2 <= 1.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                         {{VnlBndRa, -1, 1, {{0, -1}, {1, 1}, {2, 1}}}});
    // Moving the upper side from 1 at x0 = 0 to 0 at x0 = 1 adds (1 - 0) x0 to the row, which
    // cancels the -x0 already there.
    world.globalLogics.AddImplication2(world.m + 0, 1, 0, VnlVarTypeCont, VnlBndRa, -1, 1, 0, false);
    world.SetPoint({0.5, 1, 1});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress), 2);
    ASSERT_EQ(world.cuts.size(), 1U);
    EXPECT_EQ(world.cuts[0].method, CutMethodImpliedSlackBnd);
    // The cancelled entry must be gone from the cut, not stored as a zero.
    EXPECT_EQ(world.cuts[0].row.count(0), 0U);
    double upper = 0;
    const auto row = normalised(world.cuts[0], 1, upper);
    EXPECT_NEAR(row.at(2), 1, 1e-12);
    EXPECT_NEAR(upper, 1, 1e-12);
}

// Random small pure-integer problems; every implication that holds at every
// feasible point is recorded (on columns and on row activities), the point is
// random. No cut and no bound change cuts off a feasible point.
class ImpliedBoundValidityTest : public ::testing::TestWithParam<int> {};

// A valid implication is read off the feasible points themselves, so a cut that removes such a
// point can't be blamed on wrong input. The separator sees the implications, the rows and a random
// point, and the same list of points then judges its output.
TEST_P(ImpliedBoundValidityTest, CutsAndBoundsKeepEveryFeasiblePoint) {
    std::mt19937 gen(static_cast<uint32_t>(GetParam()));
    int32_t cutsSeen = 0;
    for (int trial = 0; trial < 25; ++trial) {
        // Three to five columns, the first two binary, so there are binaries to carry implications
        // in each problem.
        const int32_t n = 3 + static_cast<int32_t>(gen() % 3);
        std::vector<StructureColumn> cols;
        for (int32_t j = 0; j < n; ++j)
            cols.push_back(j < 2 || gen() % 2 ? StructureColumn{VnlVarTypeBin, 0, 1}
                                              : StructureColumn{VnlVarTypeInt, 0, static_cast<double>(1 + gen() % 3)});
        std::vector<StructureRow> rows;
        const int32_t m = 1 + static_cast<int32_t>(gen() % 2);
        for (int32_t i = 0; i < m; ++i) {
            StructureRow r{VnlBndRa, 0, 0, {}};
            double lo = 0;
            double hi = 0;
            for (int32_t j = 0; j < n; ++j) {
                if (gen() % 4 == 0) continue;
                const double a = static_cast<double>(static_cast<int>(gen() % 7) - 3);
                if (a == 0) continue;
                r.entries.push_back({j, a});
                lo += std::min(a * cols[j].lower, a * cols[j].upper);
                hi += std::max(a * cols[j].lower, a * cols[j].upper);
            }
            // The sides cut into the activity range so that the row restricts something: for a
            // range of -3 to 7 they become floor(-1) = -1 and ceil(4) = 4.
            r.lower = std::floor(lo + (hi - lo) * 0.2);
            r.upper = std::ceil(hi - (hi - lo) * 0.3);
            rows.push_back(r);
        }
        StructureWorld world(cols, rows);
        const auto points = StructurePoints(world);
        // With no feasible point there is nothing a cut could wrongly remove, and the minima below
        // would stay infinite.
        if (points.empty()) continue;
        // Implications by enumeration, for each binary and value.
        for (int32_t j = 0; j < n; ++j) {
            if (cols[j].type != VnlVarTypeBin) continue;
            for (int32_t v = 0; v < 2; ++v) {
                // The first n slots hold the range of each column over the points with x[j] = v,
                // the next m slots the range of each row's activity.
                std::vector<double> lo(static_cast<size_t>(n + m), INFINITY);
                std::vector<double> hi(static_cast<size_t>(n + m), -INFINITY);
                for (const auto& p : points) {
                    if (p[j] != v) continue;
                    for (int32_t k = 0; k < n; ++k) {
                        lo[k] = std::min(lo[k], p[k]);
                        hi[k] = std::max(hi[k], p[k]);
                    }
                    for (int32_t i = 0; i < m; ++i) {
                        double act = 0;
                        for (const auto& [c, a] : rows[i].entries) act += a * p[c];
                        lo[n + i] = std::min(lo[n + i], act);
                        hi[n + i] = std::max(hi[n + i], act);
                    }
                }
                // No feasible point has this value, so there is no range to record. Slot 0 speaks
                // for all of them, as one matching point fills them together.
                if (std::isinf(lo[0])) continue;
                for (int32_t k = 0; k < n; ++k) {
                    if (k == j) continue;
                    // Only a bound tighter than the column's own is recorded; the others would say
                    // nothing new.
                    if (lo[k] > cols[k].lower) world.AddImplication(j, v, k, 0, lo[k]);
                    if (hi[k] < cols[k].upper) world.AddImplication(j, v, k, 1, hi[k]);
                }
                for (int32_t i = 0; i < m; ++i) {
                    auto add = [&](int32_t side, double w) {
                        // The value of the binary picks the function for row targets, whereas the
                        // world's own AddImplication above takes it as an argument.
                        if (v == 0)
                            world.globalLogics.AddImplication(world.m + j, side, i, VnlVarTypeCont, VnlBndRa,
                                                              rows[i].lower, rows[i].upper, w, false);
                        else
                            world.globalLogics.AddImplication2(world.m + j, side, i, VnlVarTypeCont, VnlBndRa,
                                                               rows[i].lower, rows[i].upper, w, false);
                    };
                    if (lo[n + i] > rows[i].lower) add(0, lo[n + i]);
                    if (hi[n + i] < rows[i].upper) add(1, hi[n + i]);
                }
            }
        }
        std::vector<double> x(static_cast<size_t>(n));
        // Steps of 1/99 of the box, from 0 to 99, so both bounds can be hit. The point need not
        // satisfy the rows.
        for (int32_t j = 0; j < n; ++j) x[j] = cols[j].lower + (cols[j].upper - cols[j].lower) * (gen() % 100) / 99.0;
        world.SetPoint(x);
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateImpliedBoundCuts(world, 0, 5, kBudget, cuts, progress);
        cutsSeen += static_cast<int32_t>(world.cuts.size());
        for (const auto& cut : world.cuts) EXPECT_LE(CutViolation(cut, points), 1e-9) << "trial " << trial;
        // A separator may tighten columns as well as add cuts, so both stores of column bounds are
        // compared with the points.
        EXPECT_LE(BoundViolation(world.globalCols, points), 1e-9) << "trial " << trial;
        EXPECT_LE(BoundViolation(world.localCols, points), 1e-9) << "trial " << trial;
    }
    // Without this the suite would also pass if the separator produced nothing at all.
    EXPECT_GT(cutsSeen, 0);
}

// The end of the range is exclusive: seeds 1 to 6, each run as a test of its own.
INSTANTIATE_TEST_SUITE_P(Seeds, ImpliedBoundValidityTest, ::testing::Range(1, 7));

// ---- Coefficient cuts ------------------------------------------------------------------

TEST(CoeffCutTest, TightenedSidesOfTheWorkedExamples) {
    struct Case {
        const char* name;
        std::vector<StructureColumn> cols;
        StructureRow row;
        std::vector<double> point;
        // Expected cuts: coefficients by column and upper side, normalised
        // on column 1 (empty: none).
        std::vector<std::pair<std::map<int32_t, double>, double>> cuts;
    };
    // For x + 5y <= 6 with x at most 4, the row has a slack of 2 at y = 0. Taking 2 off both the
    // coefficient and the side gives x + 3y <= 4, which allows the same x at y = 0 and y = 1. At
    // (4, 0.4) it reads 5.2 against 4. At (1, 1) it holds with equality, so no cut is expected.
    // With x at most 1 the row cannot exceed 6 and there is nothing to tighten.
    const std::vector<Case> cases = {
        {"x + 5y <= 6 becomes x + 3y <= 4",
         {{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}},
         {VnlBndUp, -kInf, 6, {{0, 1}, {1, 5}}},
         {4, 0.4},
         {{{{0, 1.0 / 3}, {1, 1}}, 4.0 / 3}}},
        {"not offered when the point satisfies it",
         {{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}},
         {VnlBndUp, -kInf, 6, {{0, 1}, {1, 5}}},
         {1, 1},
         {}},
        {"only fixed integer entries",
         {{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 1, 1}},
         {VnlBndUp, -kInf, 6, {{0, 1}, {1, 5}}},
         {4, 1},
         {}},
        {"redundant side",
         {{VnlVarTypeCont, 0, 1}, {VnlVarTypeBin, 0, 1}},
         {VnlBndUp, -kInf, 6, {{0, 1}, {1, 5}}},
         {1, 0.5},
         {}},
        {"ranged row, only its violated side",
         {{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}},
         {VnlBndRa, -2, 6, {{0, 1}, {1, 5}}},
         {4, 0.4},
         {{{{0, 1.0 / 3}, {1, 1}}, 4.0 / 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructureWorld world(c.cols, {c.row});
        world.SetPoint(c.point);
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateCoeffCuts(world, 0, 5, kBudget, cuts, progress);
        // This has to stop the test on a mismatch, since the loop below indexes both lists with
        // the same k.
        ASSERT_EQ(world.cuts.size(), c.cuts.size());
        for (size_t k = 0; k < c.cuts.size(); ++k) {
            EXPECT_EQ(world.cuts[k].method, CutMethodTightCoeff);
            double upper = 0;
            const auto row = normalised(world.cuts[k], 1, upper);
            for (const auto& [j, v] : c.cuts[k].first) EXPECT_NEAR(row.at(j), v, 1e-9) << j;
            EXPECT_NEAR(upper, c.cuts[k].second, 1e-9);
        }
    }
}

TEST(CoeffCutTest, RangedRowTightensEachSideOnItsOwn) {
    // -x + 5y in [-3, 1], x in [0, 4], y binary. Upper side: M = 5, d = 4,
    // so -x + 4y <= 0. Lower side x - 5y <= 3: M = 4, d = b - M = -1, so
    // x - y <= 3. Each is offered where the point violates it.
    struct Case {
        std::vector<double> point;
        std::map<int32_t, double> row;  // normalised on y
        double upper;
    };
    // At (0, 0.4) the upper cut reads 1.6 against 0 and the lower one -0.4 against 3. At (3.9,
    // 0.5) they read -1.9 against 0 and 3.4 against 3. So one cut is due at each point, and the
    // first is scaled by 1/4.
    const std::vector<Case> cases = {{{0.0, 0.4}, {{0, -0.25}, {1, 1}}, 0}, {{3.9, 0.5}, {{0, 1}, {1, -1}}, 3}};
    for (const Case& c : cases) {
        StructureWorld world({{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}},
                             {{VnlBndRa, -3, 1, {{0, -1}, {1, 5}}}});
        world.SetPoint(c.point);
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateCoeffCuts(world, 0, 5, kBudget, cuts, progress);
        ASSERT_EQ(world.cuts.size(), 1U);
        double upper = 0;
        const auto row = normalised(world.cuts[0], 1, upper);
        for (const auto& [j, v] : c.row) EXPECT_NEAR(row.at(j), v, 1e-9);
        EXPECT_NEAR(upper, c.upper, 1e-9);
    }
}

TEST(CoeffCutTest, OnlyAtTheRootWithEffortAboveThree) {
    StructureWorld world({{VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}}, {{VnlBndUp, -kInf, 6, {{0, 1}, {1, 5}}}});
    world.SetPoint({4, 0.4});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateCoeffCuts(world, 0, 3, kBudget, cuts, progress), 0);
    world.atRoot = false;
    EXPECT_EQ(SeparateCoeffCuts(world, 0, 5, kBudget, cuts, progress), 0);
    EXPECT_TRUE(world.cuts.empty());
    // Both refused calls, one for its effort and one for the local node, still count a round and a
    // collect.
    EXPECT_EQ(world.rounds[CutMethodTightCoeff], 2);
    EXPECT_EQ(world.collects, 2);
    world.atRoot = true;
    // The same world yields its cut once effort and node allow it, so the refusals left nothing
    // behind that blocks a later call.
    EXPECT_EQ(SeparateCoeffCuts(world, 0, 5, kBudget, cuts, progress), 2);
    EXPECT_EQ(cuts, 1);
}

// Random small MIPs with one continuous column and random points: every
// coefficient cut holds at every integer-feasible point.
class CoeffCutValidityTest : public ::testing::TestWithParam<int> {};

// Compares the cuts with enumerated points. A cut is linear, so testing both ends of the
// continuous column's interval covers the values between them.
TEST_P(CoeffCutValidityTest, CutsKeepEveryFeasiblePoint) {
    std::mt19937 gen(static_cast<uint32_t>(GetParam()));
    int32_t cutsSeen = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int32_t n = 2 + static_cast<int32_t>(gen() % 4);
        std::vector<StructureColumn> cols;
        for (int32_t j = 0; j < n; ++j) {
            const int kind = static_cast<int>(gen() % 3);
            const double lo = static_cast<double>(static_cast<int>(gen() % 3) - 1);
            // The last column alone may be continuous, because StructurePoints handles at most
            // one. Kind 0 in another place falls through to a binary.
            if (kind == 0 && j == n - 1)
                cols.push_back({VnlVarTypeCont, lo, lo + 1 + gen() % 4});
            else if (kind == 1)
                cols.push_back({VnlVarTypeInt, lo, lo + 1 + gen() % 3});
            else
                cols.push_back({VnlVarTypeBin, 0, 1});
        }
        std::vector<StructureRow> rows;
        const int32_t m = 1 + static_cast<int32_t>(gen() % 2);
        for (int32_t i = 0; i < m; ++i) {
            StructureRow r{VnlBndRa, 0, 0, {}};
            double lo = 0;
            double hi = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double a = static_cast<double>(static_cast<int>(gen() % 17) - 8);
                if (a == 0) continue;
                r.entries.push_back({j, a});
                lo += std::min(a * cols[j].lower, a * cols[j].upper);
                hi += std::max(a * cols[j].lower, a * cols[j].upper);
            }
            // Each side moves in by at most 39 percent of the range, together at most 78, so the
            // lower side cannot pass the upper one.
            r.lower = lo + (hi - lo) * (gen() % 40) / 100.0;
            r.upper = hi - (hi - lo) * (gen() % 40) / 100.0;
            const int key = static_cast<int>(gen() % 3);
            // A one-sided row gets an infinite value on its other side, while a ranged row keeps
            // both.
            r.key = key == 0 ? VnlBndUp : key == 1 ? VnlBndLo : VnlBndRa;
            if (r.key == VnlBndUp) r.lower = -kInf;
            if (r.key == VnlBndLo) r.upper = kInf;
            rows.push_back(r);
        }
        StructureWorld world(cols, rows);
        const auto points = StructurePoints(world);
        // Half the node LPs list the columns in another order.
        if (gen() % 2 == 0) {
            // The points and the cuts are read by the problem's own column numbers, so a cut left
            // in the order of the node LP would be measured against the wrong columns.
            std::vector<int32_t> order(static_cast<size_t>(n));
            for (int32_t j = 0; j < n; ++j) order[j] = n - 1 - j;
            std::shuffle(order.begin(), order.end(), gen);
            world.UsePermutedLp(order);
        }
        std::vector<double> x(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) x[j] = cols[j].lower + (cols[j].upper - cols[j].lower) * (gen() % 100) / 99.0;
        world.SetPoint(x);
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateCoeffCuts(world, 0, 5, kBudget, cuts, progress);
        cutsSeen += static_cast<int32_t>(world.cuts.size());
        // CutViolation divides by one plus the size of the side, so the tolerance is relative: for
        // a side of 99 it allows 1e-7.
        for (const auto& cut : world.cuts) EXPECT_LE(CutViolation(cut, points), 1e-9) << "trial " << trial;
        EXPECT_LE(BoundViolation(world.globalCols, points), 1e-9) << "trial " << trial;
    }
    // Counted over all trials of the seed, as a single random point may well give no cut.
    EXPECT_GT(cutsSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CoeffCutValidityTest, ::testing::Range(1, 7));

}  // namespace
}  // namespace mipsolver::test
