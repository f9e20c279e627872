#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "FeasiblePoints.h"
#include "RandomProblem.h"
#include "TableauWorld.h"
#include "cuts/Cuts.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// Sets a node LP point: each column at a bound or strictly inside, with a
// matching status; random row statuses.
void setRandomPoint(TableauWorld& world, std::mt19937& gen) {
    auto pick = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(gen); };
    std::vector<double> x;
    std::vector<int8_t> kx, ks;
    for (const TableauColumn& c : world.columnSpec) {
        const int32_t s = pick(0, 2);
        if (s == 0) {
            x.push_back(c.lower);
            kx.push_back(VnlStaLo);
        } else if (s == 1) {
            x.push_back(c.upper);
            kx.push_back(VnlStaUp);
        } else {
            x.push_back(std::uniform_real_distribution<double>(c.lower, c.upper)(gen));
            kx.push_back(VnlStaBa);
        }
    }
    for (int32_t i = 0; i < world.m; ++i) {
        const int32_t s = pick(0, 2);
        ks.push_back(s == 0 ? VnlStaLo : s == 1 ? VnlStaUp : VnlStaBa);
    }
    world.SetPoint(x, kx, ks);
}

// The largest violation of the cut over the points.
// A map from the row's indices to the points' (null: the same).
double worstViolation(const SparseVector<double>& row, uint8_t sense, double lower, double upper,
                      const std::vector<std::vector<double>>& points, const int32_t* map = nullptr) {
    double worst = 0;
    for (const auto& x : points) {
        double activity = 0;
        double size = 1 + std::fabs(upper);
        for (int32_t p = 0; p < row.Nnz(); ++p) {
            const int32_t j = row.Items()[p].index;
            const double t = row.Items()[p].value * x[map ? map[j] : j];
            activity += t;
            size += std::fabs(t);
        }
        if (HasUpperBound(sense)) worst = std::max(worst, (activity - upper) / size);
        if (HasLowerBound(sense)) worst = std::max(worst, (lower - activity) / size);
    }
    return worst;
}

bool isComplete(int32_t status) {
    return status == Cuts::StatusUsable || status == Cuts::StatusNotViolated ||
           status == Cuts::StatusWeaklyViolated || status == Cuts::StatusSmallCoefficient ||
           status == Cuts::StatusLargeCoefficient;
}

// Every cut derived from random aggregations of random small problems holds
// at every integer-feasible point; a cut that uses a bound of the node LP
// only needs to hold inside the node's box, and must say so.
TEST(CutsValidityTest, EveryDerivedCutKeepsEveryIntegerFeasiblePoint) {
    int64_t checked = 0;
    int64_t usable[8] = {};
    int64_t local = 0;
    int32_t permutedProblems = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        RandomProblem p = makeProblem(gen);
        TableauWorld world(p.columns, p.rows);
        const int32_t m = world.m;
        if (p.vbContinuous >= 0)
            world.globalLogics.AddVariableBound(m + p.vbContinuous, p.vbLower ? 0 : 1, m + p.vbBinary,
                                                p.vbCoefficient, 0.0);
        std::vector<double> lower, upper;
        for (const TableauColumn& c : world.columnSpec) {
            lower.push_back(c.lower);
            upper.push_back(c.upper);
        }
        std::vector<double> lpLower = lower, lpUpper = upper;
        if (gen() % 3 == 0) {
            // A branching-like bound of the node on an integer column.
            for (int32_t j = 0; j < world.n; ++j)
                if (IsIntegerType(world.columnSpec[j].type) && upper[j] - lower[j] >= 2) {
                    if (gen() % 2) lpUpper[j] -= 1; else lpLower[j] += 1;
                    world.SetLpBounds(j, lpLower[j], lpUpper[j]);
                    break;
                }
        }
        const auto global = FeasiblePoints(world, lower, upper);
        const auto inNode = FeasiblePoints(world, lpLower, lpUpper);
        ASSERT_FALSE(global.empty());
        if (gen() % 3 == 0) {
            // A node LP in its own indexing: columns reversed, the first row
            // left out, and a cut row valid for the problem (its side is the
            // largest activity over the feasible points).
            std::vector<int32_t> order;
            for (int32_t j = world.n - 1; j >= 0; --j) order.push_back(j);
            std::vector<int32_t> lpRows;
            for (int32_t i = 1; i < m; ++i) lpRows.push_back(i);
            TableauRow cut{VnlBndUp, 0, -DBL_MAX, {}};
            for (int32_t j = 0; j < world.n; ++j) {
                const double a = static_cast<double>(static_cast<int32_t>(gen() % 5) - 2);
                if (a != 0) cut.entries.push_back({j, a});
            }
            if (cut.entries.empty()) cut.entries.push_back({0, 1.0});
            for (const auto& x : global) {
                double activity = 0;
                for (const auto& [c, a] : cut.entries) activity += a * x[c];
                cut.upper = std::max(cut.upper, activity);
            }
            world.UsePermutedLp(order, lpRows, {cut});
            ++permutedProblems;
        }
        const int32_t lpRowCount = world.GetNumLpRows();

        SparseVector<double> mult0(world.env, world.m + 8, 0, false);
        SparseVector<double> mult1(world.env, world.m + 8, 0, false);
        Cuts cuts(world, mult0, mult1);
        // Now and then on the global problem, where no row may be local.
        const bool globalMode = gen() % 4 == 0;
        if (globalMode) cuts.SetIntSetting(Cuts::IntNodeLp, 0);
        for (int32_t trial = 0; trial < 6; ++trial) {
            setRandomPoint(world, gen);
            cuts.Reset();
            mult0.Clear();
            for (int32_t i = 0; i < lpRowCount; ++i) {
                if (gen() % 10 < 3) continue;
                double mu = std::uniform_real_distribution<double>(-2, 2)(gen);
                if (gen() % 3 == 0) mu = std::round(mu * 2) / 2;
                if (mu != 0) mult0.Set(i, mu);
            }
            mult1.CopyFrom(mult0, 0.0);
            cuts.BuildBaseRow(0);
            cuts.BuildBaseRow(1);
            for (const double lambda : {1.0, 0.5, 3.0}) {
                for (const bool retry : {false, true}) {
                    for (int32_t k = Cuts::SlotGmi; k <= Cuts::SlotStrongCg; ++k) {
                        cuts.DeriveCut(k, retry, lambda);
                        const int32_t status = cuts.GetStatus(k);
                        if (!isComplete(status)) continue;
                        uint8_t sense;
                        double lo, up;
                        cuts.GetRowSides(k, sense, lo, up);
                        ++checked;
                        if (status == Cuts::StatusUsable) ++usable[k];
                        if (cuts.IsLocal(k)) ++local;
                        if (globalMode) {
                            ASSERT_FALSE(cuts.IsLocal(k));
                        }
                        const auto& points = cuts.IsLocal(k) ? inNode : global;
                        // On the node LP only a usable row is mapped to the
                        // problem's columns.
                        const int32_t* map =
                            status == Cuts::StatusUsable || globalMode ? nullptr : world.GetLpToColMap();
                        ASSERT_LE(worstViolation(cuts.GetRow(k), sense, lo, up, points, map), 1e-7)
                            << "slot " << k << " lambda " << lambda << " retry " << retry << " trial " << trial;
                    }
                }
            }
        }
    }
    // The random problems must exercise every kind of cut, violated ones
    // included, and node-local ones.
    EXPECT_GT(checked, 2000);
    for (int32_t k = Cuts::SlotGmi; k <= Cuts::SlotStrongCg; ++k) EXPECT_GT(usable[k], 20) << "slot " << k;
    EXPECT_GT(local, 50);
    EXPECT_GT(permutedProblems, 30);
}

// Complementation and bound substitution followed by its undo give back the
// row they started from, up to the factor by which the right-hand side
// repair scaled it.
TEST(CutsValidityTest, UndoingTheTransformationGivesTheRowBack) {
    int64_t scaled = 0;
    int64_t substituted = 0;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        RandomProblem p = makeProblem(gen);
        TableauWorld world(p.columns, p.rows);
        if (p.vbContinuous >= 0)
            world.globalLogics.AddVariableBound(world.m + p.vbContinuous, p.vbLower ? 0 : 1, world.m + p.vbBinary,
                                                p.vbCoefficient, 0.0);
        setRandomPoint(world, gen);
        SparseVector<double> mult0(world.env, world.m + 8, 0, false);
        SparseVector<double> mult1(world.env, world.m + 8, 0, false);
        Cuts cuts(world, mult0, mult1);
        const bool retry = gen() % 2;
        cuts.Reset();
        std::vector<double> original(static_cast<size_t>(world.n), 0.0);
        SparseVector<double>& row = cuts.GetRow(Cuts::SlotMir);
        // Integral rows often need the right-hand side repair.
        const bool integral = gen() % 2;
        for (int32_t j = 0; j < world.n; ++j) {
            if (gen() % 4 == 0) continue;
            double a = std::uniform_real_distribution<double>(-4, 4)(gen);
            if (integral) a = std::round(a);
            else if (gen() % 2) a = std::round(a * 4) / 4;
            if (a == 0) continue;
            original[j] = a;
            row.Set(j, a);
        }
        if (row.Nnz() == 0) continue;
        double rhs = std::uniform_real_distribution<double>(-10, 10)(gen);
        if (integral) rhs = std::round(rhs);
        cuts.SetRowSides(Cuts::SlotMir, VnlBndUp, -DBL_MAX, rhs);
        const int32_t status = cuts.Transform(Cuts::SlotMir, retry);
        ASSERT_TRUE(status == Cuts::StatusUsable || status == Cuts::StatusBadFraction) << status;
        const double ratio = cuts.GetScale();
        if (ratio != 1.0) ++scaled;
        if (p.vbContinuous >= 0 && original[p.vbContinuous] != 0 &&
            std::fabs(std::fabs(row.GetValue(p.vbBinary)) - std::fabs(original[p.vbBinary] * ratio)) > 1e-9)
            ++substituted;
        ASSERT_EQ(cuts.UndoTransformation(Cuts::SlotMir), Cuts::StatusUsable);
        uint8_t sense;
        double lo, up;
        cuts.GetRowSides(Cuts::SlotMir, sense, lo, up);
        EXPECT_NEAR(up, rhs * ratio, 1e-9 * (1 + std::fabs(rhs)));
        for (int32_t j = 0; j < world.n; ++j)
            EXPECT_NEAR(row.GetValue(j), original[j] * ratio, 1e-9 * (1 + std::fabs(original[j]))) << "column " << j;
    }
    // Both the scaling repair and the variable-bound substitution were met.
    EXPECT_GT(scaled, 10);
    EXPECT_GT(substituted, 10);
}

}  // namespace
}  // namespace mipsolver::test
