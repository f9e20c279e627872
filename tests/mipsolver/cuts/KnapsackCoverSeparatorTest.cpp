#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "StructurePoints.h"
#include "StructureWorld.h"
#include "cuts/KnapsackCoverSeparator.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = INFINITY;

StructureWorld binaryKnapsack(const std::vector<double>& weights, double capacity) {
    std::vector<StructureColumn> cols(weights.size(), {VnlVarTypeBin, 0, 1});
    StructureRow row{VnlBndUp, -kInf, capacity, {}};
    for (size_t j = 0; j < weights.size(); ++j) row.entries.push_back({static_cast<int32_t>(j), weights[j]});
    return StructureWorld(cols, {row});
}

// The pool's cuts as (coefficients by column, upper side).
std::vector<std::pair<std::map<int32_t, double>, double>> poolCuts(CutPool& pool) {
    std::vector<std::pair<std::map<int32_t, double>, double>> out;
    std::vector<int32_t> idx(static_cast<size_t>(pool.GetNumColumns()));
    std::vector<double> val(static_cast<size_t>(pool.GetNumColumns()));
    for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
        uint8_t key = 0;
        double lower = 0;
        double upper = 0;
        int32_t length = 0;
        pool.GetCut(i, key, lower, upper, length, idx.data(), val.data());
        EXPECT_EQ(key, VnlBndUp);
        std::map<int32_t, double> row;
        for (int32_t k = 0; k < length; ++k) row[idx[k]] = val[k];
        out.push_back({row, upper});
    }
    return out;
}

TEST(KnapsackCoverTest, LiftingMatchesHandComputedCoefficients) {
    struct Case {
        const char* name;
        std::vector<double> cover;
        std::vector<double> rest;
        double capacity;
        bool ok;
        std::vector<double> lifted;  // per rest item
    };
    // C = {5,5,5}, b = 12: lambda 3, a1 - lambda = 2 < a2, rho = (3, 3, 0):
    // w = 8 lies in (7, 10): 2 - (10 - 8)/3; w = 3 in (2, 5): 1 - 2/3; w = 2
    // at most 2: 0; w = 6 at most 7: 1.
    // C = {6,3}, b = 8: lambda 1, a1 - lambda = 5 >= 3: w = 5 gets 0, w = 7
    // at most mu_2 - lambda = 8 gets 1, w = 9 cannot be lifted.
    const std::vector<Case> cases = {
        {"superadditive bound", {5, 5, 5}, {8, 3, 2, 6}, 12, true, {4.0 / 3, 1.0 / 3, 0, 1}},
        {"exact step function", {6, 3}, {5, 7}, 8, true, {0, 1}},
        {"item heavier than the capacity", {6, 3}, {9}, 8, false, {}},
        {"no excess", {4, 4}, {1}, 8 - 1e-8, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> all = c.cover;
        all.insert(all.end(), c.rest.begin(), c.rest.end());
        StructureWorld world = binaryKnapsack(all, c.capacity);
        KnapsackCoverSeparator sep(world, true);
        SparseVector<double> cover(world.env, world.n, PoolColumns, false);
        SparseVector<double> rest(world.env, world.n, PoolColumns, false);
        SparseVector<double> cut(world.env, world.n, PoolColumns, false);
        for (size_t k = 0; k < c.cover.size(); ++k) cover.AppendNew(static_cast<int32_t>(k), c.cover[k]);
        for (size_t k = 0; k < c.rest.size(); ++k)
            rest.AppendNew(static_cast<int32_t>(c.cover.size() + k), c.rest[k]);
        ASSERT_EQ(sep.LiftCover(c.capacity, cover, rest, cut), c.ok);
        if (!c.ok) continue;
        for (size_t k = 0; k < c.cover.size(); ++k) EXPECT_EQ(cut.GetValue(static_cast<int32_t>(k)), 1.0);
        for (size_t k = 0; k < c.rest.size(); ++k)
            EXPECT_NEAR(cut.GetValue(static_cast<int32_t>(c.cover.size() + k)), c.lifted[k], 1e-12);
    }
}

TEST(KnapsackCoverTest, ComplementedCoverItemMovesTheSide) {
    // 5 x0 - 4 x1 <= 1 with x1 complemented: 5 x0 + 4 (1 - x1) <= 5.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                         {{VnlBndUp, -kInf, 1, {{0, 5}, {1, -4}, {2, 1}}}});
    world.SetPoint({0.9, 0.1, 0.0});
    KnapsackCoverSeparator sep(world, true);
    SparseVector<double> row(world.env, world.n, PoolColumns, false);
    row.AppendNew(0, 5);
    row.AppendNew(1, -4);
    row.AppendNew(2, 1);
    std::vector<int32_t> complemented(3, 0);
    std::vector<double> literals = {0.9, 0.1, 0.0};
    double rhs = 1;
    EXPECT_TRUE(sep.SeparateRow(row, rhs, 1, complemented.data(), literals.data()));
    // Flags and literals are back as they were.
    EXPECT_EQ(complemented, (std::vector<int32_t>{0, 0, 0}));
    for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(literals[j], (std::vector<double>{0.9, 0.1, 0.0})[j], 1e-15);
    bool found = false;
    for (const auto& [cut, upper] : poolCuts(sep.GetPool())) {
        // x0 + (1 - x1) <= 1, possibly scaled by the pool.
        if (cut.count(0) && cut.count(1) && !cut.count(2)) {
            const double s = cut.at(0);
            EXPECT_NEAR(cut.at(1) / s, -1, 1e-12);
            EXPECT_NEAR(upper / s, 0, 1e-12);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// Random knapsack rows of up to 12 binaries with mixed signs, a continuous
// column with simple bounds and random LP points: every pooled cut holds at
// every feasible 0/1 point, every fixing keeps them all, and an infeasible
// verdict means there is none.
class KnapsackValidityTest : public ::testing::TestWithParam<int> {};

TEST_P(KnapsackValidityTest, CutsFixingsAndInfeasibilityAgreeWithEnumeration) {
    std::mt19937 gen(static_cast<uint32_t>(GetParam()));
    int32_t cutsSeen = 0;
    int32_t fixesSeen = 0;
    int32_t infeasibleSeen = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t nb = 3 + static_cast<int32_t>(gen() % 10);
        const bool withContinuous = gen() % 3 == 0;
        const int32_t n = nb + (withContinuous ? 1 : 0);
        std::vector<StructureColumn> cols(static_cast<size_t>(nb), {VnlVarTypeBin, 0, 1});
        const double cl = -static_cast<double>(gen() % 3);
        const double cu = cl + 1 + gen() % 4;
        if (withContinuous) cols.push_back({VnlVarTypeCont, cl, cu});
        std::vector<double> a(static_cast<size_t>(n));
        double positive = 0;
        for (int32_t j = 0; j < n; ++j) {
            a[j] = static_cast<double>(1 + gen() % 12) * (gen() % 4 == 0 ? -1 : 1);
            if (a[j] > 0) positive += a[j];
        }
        const int sense = static_cast<int>(gen() % 2);
        double rhs = std::floor(positive * (gen() % 100) / 130.0) - static_cast<double>(gen() % 3);
        StructureRow spec{sense == 1 ? VnlBndUp : VnlBndLo, sense == 1 ? -kInf : -rhs,
                          sense == 1 ? rhs : kInf, {}};
        for (int32_t j = 0; j < n; ++j) spec.entries.push_back({j, sense == 1 ? a[j] : -a[j]});
        StructureWorld world(cols, {spec});
        std::vector<double> x(static_cast<size_t>(n));
        for (int32_t j = 0; j < nb; ++j) x[j] = gen() % 3 == 0 ? std::round((gen() % 100) / 100.0) : (gen() % 100) / 100.0;
        if (withContinuous) x[nb] = cl;
        // Half the continuous columns of positive weight lie above a variable
        // lower bound y >= c z on one of the row's binaries.
        const bool withVlb = withContinuous && cl == 0 && a[nb] > 0 && gen() % 2 == 0;
        const int32_t partner = static_cast<int32_t>(gen() % static_cast<uint32_t>(nb));
        const double vlb = static_cast<double>(1 + gen() % 5);
        if (withVlb) {
            world.globalLogics.AddVariableBound(world.m + nb, 0, world.m + partner, vlb, 0);
            x[nb] = vlb * x[partner];
        }
        world.SetPoint(x);

        KnapsackCoverSeparator sep(world, gen() % 2 == 0);
        SparseVector<double> row(world.env, n, PoolColumns, false);
        for (int32_t j = 0; j < n; ++j) row.AppendNew(j, spec.entries[j].second);
        std::vector<int32_t> complemented(static_cast<size_t>(n), 0);
        std::vector<double> literals(world.node.GetXxConst(), world.node.GetXxConst() + n);
        double side = sense == 1 ? spec.upper : spec.lower;
        sep.SeparateRow(row, side, sense, complemented.data(), literals.data());
        EXPECT_EQ(complemented, std::vector<int32_t>(static_cast<size_t>(n), 0));
        for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(literals[j], world.node.GetXxConst()[j], 1e-15);

        // Feasible 0/1 points: the continuous column takes its best value.
        std::vector<std::vector<int32_t>> feasible;
        for (uint32_t mask = 0; mask < (1U << nb); ++mask) {
            double act = 0;
            for (int32_t j = 0; j < nb; ++j)
                if (mask >> j & 1U) act += a[j];
            if (withContinuous) {
                const double low = withVlb ? std::max(cl, vlb * (mask >> partner & 1U)) : cl;
                if (low > cu) continue;
                act += std::min(a[nb] * low, a[nb] * cu);
            }
            if (act <= rhs + 1e-9) {
                std::vector<int32_t> p(static_cast<size_t>(nb));
                for (int32_t j = 0; j < nb; ++j) p[j] = mask >> j & 1U;
                feasible.push_back(p);
            }
        }
        if (sep.IsInfeasible()) {
            ++infeasibleSeen;
            EXPECT_TRUE(feasible.empty()) << "trial " << trial;
        }
        for (const auto& p : feasible) {
            for (int32_t j = 0; j < nb; ++j) {
                EXPECT_GE(p[j], world.localCols.GetLowerBounds()[j] - 1e-9) << "trial " << trial;
                EXPECT_LE(p[j], world.localCols.GetUpperBounds()[j] + 1e-9) << "trial " << trial;
                EXPECT_GE(p[j], world.globalCols.GetLowerBounds()[j] - 1e-9) << "trial " << trial;
                EXPECT_LE(p[j], world.globalCols.GetUpperBounds()[j] + 1e-9) << "trial " << trial;
            }
        }
        fixesSeen += sep.GetFixCount();
        for (const auto& [cut, upper] : poolCuts(sep.GetPool())) {
            ++cutsSeen;
            for (const auto& p : feasible) {
                double act = 0;
                for (const auto& [j, c] : cut) {
                    ASSERT_LT(j, nb);
                    act += c * p[j];
                }
                EXPECT_LE(act, upper + 1e-7) << "trial " << trial;
            }
        }
    }
    EXPECT_GT(cutsSeen, 0);
    EXPECT_GT(fixesSeen + infeasibleSeen, 0);
}

// The whole entry on random problems of a few knapsack rows over binaries,
// their node LP listing the columns in a random order: every cut handed to
// the worker (problem columns) and every fixing keeps every feasible point,
// and a node declared infeasible has none.
TEST_P(KnapsackValidityTest, EntryOnAPermutedNodeLp) {
    std::mt19937 gen(static_cast<uint32_t>(GetParam()) + 100);
    int32_t cutsSeen = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const int32_t n = 3 + static_cast<int32_t>(gen() % 8);
        std::vector<StructureColumn> cols(static_cast<size_t>(n), {VnlVarTypeBin, 0, 1});
        std::vector<StructureRow> rows;
        const int32_t m = 1 + static_cast<int32_t>(gen() % 3);
        for (int32_t i = 0; i < m; ++i) {
            StructureRow r{VnlBndUp, -kInf, 0, {}};
            double positive = 0;
            for (int32_t j = 0; j < n; ++j) {
                if (gen() % 5 == 0) continue;
                const double a = static_cast<double>(1 + gen() % 9) * (gen() % 4 == 0 ? -1 : 1);
                r.entries.push_back({j, a});
                positive += std::max(a, 0.0);
            }
            r.upper = std::floor(positive * (20 + gen() % 60) / 100.0);
            const int key = static_cast<int>(gen() % 3);
            if (key == 1) {
                r.key = VnlBndLo;
                r.lower = -r.upper;
                r.upper = kInf;
                for (auto& e : r.entries) e.second = -e.second;
            } else if (key == 2) {
                r.key = VnlBndRa;
                r.lower = -positive;
            }
            rows.push_back(r);
        }
        StructureWorld world(cols, rows);
        const auto points = StructurePoints(world);
        std::vector<int32_t> order(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) order[j] = j;
        std::shuffle(order.begin(), order.end(), gen);
        world.UsePermutedLp(order);
        world.atRoot = gen() % 2 == 0;
        world.intSettings[{CutMethodDantzig, 5}] = 5;
        std::vector<double> x(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) x[j] = (gen() % 100) / 99.0;
        world.SetPoint(x);
        int32_t cuts = 0;
        int32_t progress = 0;
        const int32_t status = SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress);
        if (status == 4) {
            EXPECT_TRUE(points.empty()) << "trial " << trial;
        }
        cutsSeen += static_cast<int32_t>(world.cuts.size());
        for (const auto& cut : world.cuts) {
            EXPECT_EQ(cut.method, CutMethodDantzig);
            EXPECT_LE(CutViolation(cut, points), 1e-9) << "trial " << trial;
        }
        EXPECT_LE(BoundViolation(world.globalCols, points), 1e-9) << "trial " << trial;
        EXPECT_LE(BoundViolation(world.localCols, points), 1e-9) << "trial " << trial;
    }
    EXPECT_GT(cutsSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KnapsackValidityTest, ::testing::Range(1, 9));

// The whole rule chain on one row: the exact knapsack finds the most violated
// cover, which is separated (and the cut violated at the point).
TEST(KnapsackCoverTest, ExactRuleFindsTheMostViolatedCover) {
    StructureWorld world = binaryKnapsack({6, 5, 4, 3, 2}, 10);
    world.SetPoint({0.5, 0.9, 0.9, 0.0, 0.1});
    KnapsackCoverSeparator sep(world, true);
    SparseVector<double> items(world.env, world.n, PoolColumns, false);
    SparseVector<double> cover(world.env, world.n, PoolColumns, false);
    SparseVector<double> rest(world.env, world.n, PoolColumns, false);
    const double weights[] = {6, 5, 4, 3, 2};
    for (int32_t j = 0; j < 5; ++j) items.AppendNew(j, weights[j]);
    const double literals[] = {0.5, 0.9, 0.9, 0.0, 0.1};
    ASSERT_TRUE(sep.FindCoverByKnapsack(items, 10, literals, cover, rest));
    // {6, 5} slack 0.6 is the least; {5, 4, 2} has slack 1.1, and {6, 4},
    // also of slack 0.6, weighs exactly 10 and is no cover.
    ASSERT_EQ(cover.Nnz(), 2);
    double slack = 0;
    double weight = 0;
    for (int32_t p = 0; p < cover.Nnz(); ++p) {
        slack += 1 - literals[cover.Items()[p].index];
        weight += cover.Items()[p].value;
    }
    EXPECT_NEAR(slack, 0.6, 1e-12);
    EXPECT_GT(weight, 10);
    EXPECT_EQ(cover.Nnz() + rest.Nnz(), 5);
}

// Whether sum_C x <= |C| - 1 holds at every 0/1 point of sum a x <= b, by
// enumeration over integral weights and capacity.
bool coverInequalityValid(const std::vector<int64_t>& a, int64_t b, const std::vector<int32_t>& cover) {
    const size_t n = a.size();
    for (uint32_t mask = 0; mask < (1U << n); ++mask) {
        int64_t act = 0;
        for (size_t j = 0; j < n; ++j)
            if (mask >> j & 1U) act += a[j];
        if (act > b) continue;
        size_t in = 0;
        for (int32_t j : cover) in += mask >> j & 1U;
        if (in + 1 > cover.size()) return false;
    }
    return true;
}

// On integral rows the packing of the exact rule may reach total - capacity
// only through the knapsack solver's capacity rounding; the items it leaves
// out then weigh exactly the capacity and are no cover. Here the best such
// packing, {5, 3, 2} of weight 10, would leave {6, 4} (x0 = x2 = 1 fits); the
// best packing below 10, {4, 3, 2}, leaves the violated cover {6, 5}. A
// seeded table of integral knapsacks checks every answer of the rule by
// enumeration.
TEST(KnapsackCoverTest, ExactRuleLeavesOutATrueCover) {
    {
        StructureWorld world = binaryKnapsack({6, 5, 4, 3, 2}, 10);
        KnapsackCoverSeparator sep(world, true);
        SparseVector<double> items(world.env, world.n, PoolColumns, false);
        SparseVector<double> cover(world.env, world.n, PoolColumns, false);
        SparseVector<double> rest(world.env, world.n, PoolColumns, false);
        const double weights[] = {6, 5, 4, 3, 2};
        for (int32_t j = 0; j < 5; ++j) items.AppendNew(j, weights[j]);
        const double literals[] = {0.9, 0.2, 0.9, 0.2, 0.2};
        ASSERT_TRUE(sep.FindCoverByKnapsack(items, 10, literals, cover, rest));
        std::vector<int32_t> members;
        for (int32_t p = 0; p < cover.Nnz(); ++p) members.push_back(cover.Items()[p].index);
        std::sort(members.begin(), members.end());
        EXPECT_EQ(members, (std::vector<int32_t>{0, 1}));
        EXPECT_TRUE(coverInequalityValid({6, 5, 4, 3, 2}, 10, members));
    }
    std::mt19937 gen(7);
    int32_t covers = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t n = 3 + static_cast<int32_t>(gen() % 8);
        std::vector<int64_t> a(static_cast<size_t>(n));
        int64_t total = 0;
        for (int64_t& w : a) total += w = 1 + static_cast<int64_t>(gen() % 9);
        const int64_t b = static_cast<int64_t>(gen() % static_cast<uint32_t>(total));
        StructureWorld world = binaryKnapsack(std::vector<double>(a.begin(), a.end()), static_cast<double>(b));
        KnapsackCoverSeparator sep(world, true);
        SparseVector<double> items(world.env, world.n, PoolColumns, false);
        SparseVector<double> cover(world.env, world.n, PoolColumns, false);
        SparseVector<double> rest(world.env, world.n, PoolColumns, false);
        std::vector<double> literals(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            items.AppendNew(j, static_cast<double>(a[j]));
            literals[j] = (gen() % 11) / 10.0;
        }
        if (!sep.FindCoverByKnapsack(items, static_cast<double>(b), literals.data(), cover, rest)) continue;
        if (cover.Nnz() == 0) continue;
        ++covers;
        std::vector<int32_t> members;
        for (int32_t p = 0; p < cover.Nnz(); ++p) members.push_back(cover.Items()[p].index);
        EXPECT_TRUE(coverInequalityValid(a, b, members)) << "trial " << trial;
    }
    EXPECT_GT(covers, 30);
}

// Weights in tenths are not exact in binary, so the breakpoints mu_h - lambda
// of the lifting function, formed from sums of weights, may fall a rounding
// error below a weight that equals them. A seeded table of such knapsacks
// with a minimal cover: every lifted cover inequality holds at every
// feasible 0/1 point (enumerated in integral tenths).
TEST(KnapsackCoverTest, LiftedCoverHoldsAtBreakpointsOfDecimalWeights) {
    std::mt19937 gen(11);
    int32_t lifted = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int32_t n = 4 + static_cast<int32_t>(gen() % 7);
        std::vector<int64_t> tenths(static_cast<size_t>(n));
        int64_t total = 0;
        for (int64_t& w : tenths) total += w = 1 + static_cast<int64_t>(gen() % 12);
        const int64_t bTenths = *std::max_element(tenths.begin(), tenths.end()) +
                                static_cast<int64_t>(gen() % static_cast<uint32_t>(total));
        if (bTenths >= total) continue;
        // A minimal cover: items in a random order until they exceed b, then
        // the lightest dropped while the rest still exceed it.
        std::vector<int32_t> order(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) order[j] = j;
        std::shuffle(order.begin(), order.end(), gen);
        std::vector<int32_t> members;
        int64_t weight = 0;
        for (int32_t j : order) {
            if (weight > bTenths) break;
            members.push_back(j);
            weight += tenths[j];
        }
        std::sort(members.begin(), members.end(), [&](int32_t x, int32_t y) { return tenths[x] > tenths[y]; });
        while (weight - tenths[members.back()] > bTenths) {
            weight -= tenths[members.back()];
            members.pop_back();
        }
        std::vector<double> weights(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) weights[j] = static_cast<double>(tenths[j]) / 10.0;
        const double capacity = static_cast<double>(bTenths) / 10.0;
        StructureWorld world = binaryKnapsack(weights, capacity);
        KnapsackCoverSeparator sep(world, true);
        SparseVector<double> cover(world.env, world.n, PoolColumns, false);
        SparseVector<double> rest(world.env, world.n, PoolColumns, false);
        SparseVector<double> cut(world.env, world.n, PoolColumns, false);
        for (int32_t j = 0; j < n; ++j) {
            if (std::find(members.begin(), members.end(), j) != members.end())
                cover.AppendNew(j, weights[j]);
            else
                rest.AppendNew(j, weights[j]);
        }
        if (rest.Nnz() == 0 || !sep.LiftCover(capacity, cover, rest, cut)) continue;
        ++lifted;
        const double rhs = static_cast<double>(members.size()) - 1;
        for (uint32_t mask = 0; mask < (1U << n); ++mask) {
            int64_t act = 0;
            for (int32_t j = 0; j < n; ++j)
                if (mask >> j & 1U) act += tenths[j];
            if (act > bTenths) continue;
            double lhs = 0;
            for (int32_t p = 0; p < cut.Nnz(); ++p)
                if (mask >> cut.Items()[p].index & 1U) lhs += cut.Items()[p].value;
            ASSERT_LE(lhs, rhs + 1e-9) << "trial " << trial << " point " << mask;
        }
    }
    EXPECT_GT(lifted, 500);
}

TEST(KnapsackCoverTest, RatioAndExactRulesNeedExcessWeight) {
    StructureWorld world = binaryKnapsack({3, 3, 3}, 9);
    KnapsackCoverSeparator sep(world, true);
    SparseVector<double> items(world.env, world.n, PoolColumns, false);
    SparseVector<double> cover(world.env, world.n, PoolColumns, false);
    SparseVector<double> rest(world.env, world.n, PoolColumns, false);
    for (int32_t j = 0; j < 3; ++j) items.AppendNew(j, 3);
    const double literals[] = {1, 1, 1};
    EXPECT_FALSE(sep.FindCoverByRatio(items, 9, literals, cover, rest));
    EXPECT_FALSE(sep.FindCoverByKnapsack(items, 9, literals, cover, rest));
}

TEST(KnapsackCoverTest, FractionalRuleTakesOnlyFractionalItems) {
    StructureWorld world = binaryKnapsack({6, 5, 4, 3}, 8);
    KnapsackCoverSeparator sep(world, true);
    SparseVector<double> items(world.env, world.n, PoolColumns, false);
    SparseVector<double> cover(world.env, world.n, PoolColumns, false);
    SparseVector<double> rest(world.env, world.n, PoolColumns, false);
    const double weights[] = {6, 5, 4, 3};
    for (int32_t j = 0; j < 4; ++j) items.AppendNew(j, weights[j]);
    const double literals[] = {1.0, 0.9, 0.8, 0.5};
    // The item at 1.0 is left out: {5, 4} covers with sum 1.7 > 1.
    ASSERT_TRUE(sep.FindCoverByFractionalWeight(items, 8, literals, cover, rest));
    EXPECT_EQ(cover.Nnz(), 2);
    EXPECT_EQ(cover.GetValue(0), 0.0);
    EXPECT_EQ(cover.GetValue(1), 5.0);
    EXPECT_EQ(cover.GetValue(2), 4.0);
}

TEST(KnapsackCoverTest, RowWithAFixedColumnFixesButIsNotSeparated) {
    // 7 x0 + 4 x1 + 4 x2 + 3 x3 <= 9 with x3 fixed at 1: capacity 6 for the
    // rest, so x0 cannot be 1.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 1, 1}},
                         {{VnlBndUp, -kInf, 9, {{0, 7}, {1, 4}, {2, 4}, {3, 3}}}});
    world.SetPoint({0.5, 0.6, 0.6, 1});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 1);
    EXPECT_EQ(cuts, 0);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(world.localCols.GetUpperBounds()[0], 0.0);
    // At the root in node-LP mode the fixing is global too.
    EXPECT_EQ(world.globalCols.GetUpperBounds()[0], 0.0);
    EXPECT_TRUE(world.cuts.empty());
}

TEST(KnapsackCoverTest, ContinuousColumnWithoutTheNeededBoundMakesTheRowUnusable) {
    // 7 x0 + 4 x1 + 4 x2 - y <= 6: with y unbounded above x0 may be 1; with
    // y <= 0 it may not.
    for (const double yUpper : {kInf, 0.0}) {
        StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1},
                              {VnlVarTypeCont, 0, yUpper}},
                             {{VnlBndUp, -kInf, 6, {{0, 7}, {1, 4}, {2, 4}, {3, -1}}}});
        world.SetPoint({0.5, 0.6, 0.6, 0});
        int32_t cuts = 0;
        int32_t progress = 0;
        const int32_t status = SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress);
        if (std::isinf(yUpper)) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(world.localCols.GetUpperBounds()[0], 1.0);
            EXPECT_TRUE(world.cuts.empty());
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(world.localCols.GetUpperBounds()[0], 0.0);
        }
    }
}

TEST(KnapsackCoverTest, BelowTheRootAFixingStaysLocal) {
    StructureWorld world = binaryKnapsack({9, 4, 4}, 8);
    world.atRoot = false;
    world.intSettings[{CutMethodDantzig, 5}] = 5;
    world.SetPoint({0.1, 0.5, 0.5});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 1);
    EXPECT_EQ(world.localCols.GetUpperBounds()[0], 0.0);
    EXPECT_EQ(world.globalCols.GetUpperBounds()[0], 1.0);
}

TEST(KnapsackCoverTest, EntryGatesAndTagging) {
    StructureWorld world = binaryKnapsack({5, 4, 3}, 8);
    world.SetPoint({1, 0.9, 0.2});
    int32_t cuts = 0;
    int32_t progress = 0;
    // The level is the two-step MIR switch.
    world.parameters[VnlPrmIntMipTwoMIRCuts] = 0;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 0);
    EXPECT_EQ(world.clockStarts, 0);
    EXPECT_TRUE(world.cuts.empty());
    world.parameters[VnlPrmIntMipTwoMIRCuts] = 1;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 0, 0x7fffffff, cuts, progress), 0);
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 2);
    EXPECT_EQ(cuts, 1);
    ASSERT_EQ(world.cuts.size(), 1U);
    EXPECT_EQ(world.cuts[0].method, CutMethodDantzig);
    EXPECT_EQ(world.cuts[0].kind, 2);
    EXPECT_EQ(world.rounds[CutMethodDantzig], 1);
    EXPECT_NE(world.GetSeparator(CutMethodDantzig), nullptr);
    // At most ten calls per run of the node loop: "<" on the call count.
    world.rounds[CutMethodDantzig] = 10;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 0);
    EXPECT_EQ(SeparateCliqueCuts(world, 0, 5, 0x7fffffff), 0);
}

TEST(KnapsackCoverTest, InfeasibleLastRowEndsTheCallWithFour) {
    // x0 + x1 + x2 >= 4 over binaries cannot hold.
    StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                         {{VnlBndLo, 4, kInf, {{0, 1}, {1, 1}, {2, 1}}}});
    world.SetPoint({0.5, 0.5, 0.5});
    int32_t cuts = 0;
    int32_t progress = 0;
    EXPECT_EQ(SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress), 4);
    EXPECT_TRUE(world.cuts.empty());
}

TEST(KnapsackCoverTest, EqualityRowSideFollowsTheDual) {
    // 3 x0 + 3 x1 + 3 x2 = 6: the upper side gives x0 + x1 + x2 <= 2 (a cover
    // of three), the lower side nothing useful at this point.
    for (const double dual : {1.0, -1.0}) {
        StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                             {{VnlBndFx, 6, 6, {{0, 3}, {1, 3}, {2, 3}}}});
        world.SetPoint({0.9, 0.9, 0.9}, {dual});
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress);
        EXPECT_EQ(cuts, dual < 0 ? 0 : 1) << dual;
    }
}

TEST(KnapsackCoverTest, CliquesOfTheStoreGiveCliqueInequalities) {
    struct Case {
        const char* name;
        std::vector<int32_t> signs;  // 1 the literal x, 0 the literal 1 - x
        bool rowMember;
        std::vector<double> point;
        std::map<int32_t, double> cut;  // normalised on column 0
        double upper;
    };
    const std::vector<Case> cases = {
        {"three positive members", {1, 1, 1}, false, {0.6, 0.6, 0.3}, {{0, 1}, {1, 1}, {2, 1}}, 1},
        {"a complemented member", {1, 1, 0}, false, {0.6, 0.6, 0.7}, {{0, 1}, {1, 1}, {2, -1}}, 0},
        {"a member that is a row", {1, 1, 1}, true, {0.6, 0.6, 0.3}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One free row, so that a clique may name it.
        StructureWorld world({{VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                             {{VnlBndFr, -kInf, kInf, {{0, 1}}}});
        world.SetPoint(c.point);
        Clique clique(&world.env, world.m + world.n);
        std::vector<int32_t> members = {world.m + 0, world.m + 1, c.rowMember ? 0 : world.m + 2};
        std::vector<int32_t> signs = c.signs;
        clique.SetMembers(3, members.data(), signs.data(), -1);
        world.globalLogics.GetCliqueGraph().AddClique(clique);
        int32_t cuts = 0;
        int32_t progress = 0;
        SeparateKnapsackCoverCuts(world, 0, 5, 0x7fffffff, cuts, progress);
        if (c.cut.empty()) {
            EXPECT_TRUE(world.cuts.empty());
            continue;
        }
        ASSERT_EQ(world.cuts.size(), 1U);
        const double s = world.cuts[0].row.at(0);
        for (const auto& [j, v] : c.cut) EXPECT_NEAR(world.cuts[0].row.at(j) / s, v, 1e-12);
        EXPECT_NEAR(world.cuts[0].upper / s, c.upper, 1e-12);
    }
}

}  // namespace
}  // namespace mipsolver::test
