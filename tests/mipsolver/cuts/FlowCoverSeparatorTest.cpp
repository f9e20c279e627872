/*
 * Checks the flow cover separator in three ways: a small instance whose cut is known by hand,
 * tables of row sides and columns with known answers, and random single-node flow sets checked by
 * enumeration. In each separation test a StructureWorld is built, its variable bounds are
 * registered and its LP point is set before the separator runs, and the cuts are then read out of
 * the separator's pool. The random test fixes the binaries one assignment at a time and evaluates
 * every pooled cut at the vertices of the continuous polytope that remains.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "StructureWorld.h"
#include "cuts/FlowCoverSeparator.h"
#include "memmanager/MemPools.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = INFINITY;

// A cut as sum of row[j] * x_j <= upper. The lower side is dropped, so checks made through this
// type test the upper side only. The keys are the separator's own column indices, which are LP
// positions when it works on the node LP.
struct PooledCut {
    std::map<int32_t, double> row;
    double upper;
};

std::vector<PooledCut> pooled(CutPool& pool) {
    std::vector<PooledCut> out;
    // One buffer entry per pool column is enough, as a cut has at most one coefficient for each
    // column. The buffers are reused, so only the first length entries belong to the cut just
    // read.
    std::vector<int32_t> idx(static_cast<size_t>(pool.GetNumColumns()));
    std::vector<double> val(static_cast<size_t>(pool.GetNumColumns()));
    for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
        uint8_t key = 0;
        double lower = 0;
        double upper = 0;
        int32_t length = 0;
        pool.GetCut(i, key, lower, upper, length, idx.data(), val.data());
        PooledCut c{{}, upper};
        for (int32_t k = 0; k < length; ++k) c.row[idx[k]] = val[k];
        out.push_back(c);
    }
    return out;
}

// Two arcs x1 <= 4 z1, x2 <= 4 z2 into a node of demand at most 5, at the
// point z = 0.625, x = 2.5: the cover {1, 2} has excess 3 and gives
// x1 + x2 - z1 - z2 <= 3.
TEST(FlowCoverTest, TwoArcCoverGivesTheTextbookCut) {
    // Columns: x1, x2 (continuous), z1, z2 (binary).
    StructureWorld world({{VnlVarTypeCont, 0, 4}, {VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                         {{VnlBndUp, -kInf, 5, {{0, 1}, {1, 1}}},
                          {VnlBndUp, -kInf, 0, {{0, 1}, {2, -4}}},
                          {VnlBndUp, -kInf, 0, {{1, 1}, {3, -4}}}});
    // Variables are numbered with the m rows first, so column j is world.m + j. The call states x1
    // <= 4 z1 + 0, with the 1 after the flow variable selecting an upper bound. The separator gets
    // the relation here as well as through the matrix row.
    world.globalLogics.AddVariableBound(world.m + 0, 1, world.m + 2, 4, 0);
    world.globalLogics.AddVariableBound(world.m + 1, 1, world.m + 3, 4, 0);
    world.SetPoint({2.5, 2.5, 0.625, 0.625});
    FlowCoverSeparator sep(world, true);
    sep.ClassifyRows();
    // The array holds the lower sides of all rows first and the upper sides after them: with three
    // rows, entry r is the lower side of row r and entry 3 + r its upper side.
    const auto& classes = sep.GetRowSideClasses();
    // Upper sides: no binary; two variable upper bound rows. No lower sides.
    EXPECT_EQ(classes[3 + 0], FlowCoverSeparator::RowSideNoBinary);
    EXPECT_EQ(classes[3 + 1], FlowCoverSeparator::RowSideVariableUpper);
    EXPECT_EQ(classes[3 + 2], FlowCoverSeparator::RowSideVariableUpper);
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(classes[r], FlowCoverSeparator::RowSideUnusable);
    sep.SeparateAll();
    const auto cuts = pooled(sep.GetPool());
    ASSERT_EQ(cuts.size(), 1U);
    // The cut may be stored as a multiple of the expected one, so everything is compared after
    // division by the coefficient of x1. That factor must be positive, because a negative one
    // would turn the inequality round. At the LP point the expected left side is 2.5 + 2.5 - 0.625
    // - 0.625 = 3.75, which violates the side 3 by 0.75.
    const double s = cuts[0].row.at(0);
    ASSERT_GT(s, 0);
    EXPECT_NEAR(cuts[0].row.at(1) / s, 1, 1e-12);
    EXPECT_NEAR(cuts[0].row.at(2) / s, -1, 1e-12);
    EXPECT_NEAR(cuts[0].row.at(3) / s, -1, 1e-12);
    EXPECT_NEAR(cuts[0].upper / s, 3, 1e-12);

    // Through the entry: a local cut over problem columns, family 8.
    int32_t added = 0;
    int32_t progress = 0;
    // Status 2 goes with a cut having been added, while progress stays 0 as no bound was
    // tightened.
    EXPECT_EQ(SeparateFlowCoverCuts(world, 0, 5, 0x7fffffff, added, progress), 2);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(progress, 0);
    ASSERT_EQ(world.cuts.size(), 1U);
    EXPECT_EQ(world.cuts[0].method, CutMethodFlow);
    EXPECT_EQ(world.cuts[0].kind, 2);
    EXPECT_NE(world.GetSeparator(CutMethodFlow), nullptr);
    EXPECT_EQ(world.rounds[CutMethodFlow], 1);
    // Not at local nodes by default (maximum calls 0: "<" on the count).
    world.atRoot = false;
    // Status 0 together with an unchanged round count shows that the call was turned away before
    // it counted as a round.
    EXPECT_EQ(SeparateFlowCoverCuts(world, 0, 5, 0x7fffffff, added, progress), 0);
    EXPECT_EQ(world.rounds[CutMethodFlow], 1);
}

TEST(FlowCoverTest, RowsThatCannotBeModelledGiveNoCut) {
    // The first case keeps an ordinary flow column and moves the point so that z = 1 and both
    // flows sit at a bound. The other two keep a fractional point and change only the bounds of
    // x0.
    struct Case {
        const char* name;
        StructureColumn flow;
        std::vector<double> point;
    };
    const std::vector<Case> cases = {
        {"no fractional value", {VnlVarTypeCont, 0, 4}, {4, 0, 1}},
        {"flow without an upper bound", {VnlVarTypeCont, 0, kInf}, {2.5, 2.5, 0.625}},
        {"negative lower bound", {VnlVarTypeCont, -1, 4}, {2.5, 2.5, 0.625}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // x0 + x1 <= 5 with x1 <= 4 z2 and x0 as given.
        StructureWorld world({c.flow, {VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}},
                             {{VnlBndUp, -kInf, 5, {{0, 1}, {1, 1}}}});
        // x1 <= 4 z2 is registered without a matrix row, so the flow row is the only row from
        // which a cut could come. At z2 = 0.625 the bound equals 2.5, the value of x1 in the last
        // two cases.
        world.globalLogics.AddVariableBound(world.m + 1, 1, world.m + 2, 4, 0);
        world.SetPoint(c.point);
        FlowCoverSeparator sep(world, false);
        sep.SeparateAll();
        EXPECT_EQ(sep.GetPool().GetNumCuts(), 0);
    }
}

TEST(FlowCoverTest, ClassesOfRowSides) {
    // The entries are (column, coefficient) pairs of a row read as sum <= rhs. So {0, 1}, {2, -4}
    // with side 0 means x0 <= 4 x2, and the negated pair means x0 >= 4 x2. With side 1 a constant
    // remains, x0 <= 4 x2 + 1, and the row counts as mixed.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> entries;
        double rhs;
        int32_t expected;
    };
    // Columns 0, 1 continuous; 2, 3 binary.
    const std::vector<Case> cases = {
        {"empty", {}, 0, FlowCoverSeparator::RowSideEmpty},
        {"variable upper bound", {{0, 1}, {2, -4}}, 0, FlowCoverSeparator::RowSideVariableUpper},
        {"variable lower bound", {{0, -1}, {2, 4}}, 0, FlowCoverSeparator::RowSideVariableLower},
        {"two entries, nonzero side", {{0, 1}, {2, -4}}, 1, FlowCoverSeparator::RowSideMixed},
        {"no binary", {{0, 1}, {1, 1}}, 5, FlowCoverSeparator::RowSideNoBinary},
        {"single binary inflow", {{0, 1}, {1, 1}, {2, -8}}, 0, FlowCoverSeparator::RowSideSingleBinaryInflow},
        {"two binaries", {{0, 1}, {2, 1}, {3, -8}}, 0, FlowCoverSeparator::RowSideMixed},
        {"all binary", {{2, 3}, {3, 4}}, 5, FlowCoverSeparator::RowSideUnusable},
    };
    // The world has no rows because ClassifyRowSide receives the row through its arguments; the
    // world supplies the columns they refer to.
    StructureWorld world({{VnlVarTypeCont, 0, 4}, {VnlVarTypeCont, 0, 4}, {VnlVarTypeBin, 0, 1}, {VnlVarTypeBin, 0, 1}},
                         {});
    FlowCoverSeparator sep(world, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> cols;
        std::vector<double> vals;
        for (const auto& [j, a] : c.entries) {
            cols.push_back(j);
            vals.push_back(a);
        }
        EXPECT_EQ(sep.ClassifyRowSide(static_cast<int32_t>(cols.size()), cols.data(), vals.data(), 1, c.rhs),
                  c.expected);
    }
}

// The vertices of {0 <= x_j <= cap_j} cut by one row a.x <= b: all but at
// most one coordinate at a bound.
void rowVertices(const std::vector<double>& a, const std::vector<double>& cap, double b,
                 std::vector<std::vector<double>>& out) {
    // With free < k the row is made tight by solving for that coordinate; free == k stands for no
    // free coordinate and yields the box corners that satisfy the row. For a = (1, 1), cap = (4,
    // 4), b = 5 the corners (0, 0), (4, 0), (0, 4) stay, (4, 4) is dropped, and the tight points
    // are (1, 4) and (4, 1). With k = 0 the result is one empty vertex if b >= 0 up to the
    // tolerance, else none.
    const size_t k = a.size();
    const uint32_t total = 1U << k;
    for (size_t free = 0; free <= k; ++free) {
        for (uint32_t mask = 0; mask < total; ++mask) {
            std::vector<double> x(k);
            double act = 0;
            for (size_t j = 0; j < k; ++j) {
                // The bit of the free coordinate is ignored, so each tight point is produced
                // twice. The duplicates only repeat a check.
                if (j == free) continue;
                x[j] = (mask >> j & 1U) ? cap[j] : 0.0;
                act += a[j] * x[j];
            }
            if (free < k) {
                // A zero coefficient leaves nothing to solve for, and the division below would
                // fail.
                if (std::fabs(a[free]) < 1e-12) continue;
                x[free] = (b - act) / a[free];
                if (x[free] < -1e-9 || x[free] > cap[free] + 1e-9) continue;
            } else if (act > b + 1e-9) {
                continue;
            }
            out.push_back(x);
        }
    }
}

// Random single-node flow sets of up to six arcs: continuous arcs with a
// variable upper bound on their own binary or a simple bound, binary arcs,
// into or out of the node. Every pooled cut holds at every vertex of every
// integer fibre of the set.
class FlowCoverValidityTest : public ::testing::TestWithParam<int> {};

TEST_P(FlowCoverValidityTest, CutsHoldAtEveryPointOfTheFlowSet) {
    std::mt19937 gen(static_cast<uint32_t>(GetParam()));
    int32_t cutsSeen = 0;
    for (int trial = 0; trial < 80; ++trial) {
        // Two to six arcs keep the enumeration small: an arc brings at most one binary, so there
        // are at most 64 assignments.
        const int32_t arcs = 2 + static_cast<int32_t>(gen() % 5);
        // Arc kinds: 0 continuous with its own indicator, 1 continuous with a
        // simple bound, 2 binary.
        std::vector<int32_t> kind(static_cast<size_t>(arcs));
        std::vector<double> sign(static_cast<size_t>(arcs));
        std::vector<double> cap(static_cast<size_t>(arcs));
        std::vector<double> coef(static_cast<size_t>(arcs));
        std::vector<StructureColumn> cols;
        std::vector<int32_t> arcCol(static_cast<size_t>(arcs));
        std::vector<int32_t> indCol(static_cast<size_t>(arcs), -1);
        for (int32_t k = 0; k < arcs; ++k) {
            kind[k] = static_cast<int32_t>(gen() % 3);
            sign[k] = gen() % 3 == 0 ? -1.0 : 1.0;
            cap[k] = static_cast<double>(1 + gen() % 9);
            // A binary arc carries its whole capacity when it is 1, so the capacity is its row
            // coefficient. A continuous arc is measured in its own units and gets a separate
            // coefficient from 1 to 3.
            coef[k] = kind[k] == 2 ? cap[k] : static_cast<double>(1 + gen() % 3);
            arcCol[k] = static_cast<int32_t>(cols.size());
            // An arc with an indicator gets a simple bound 3 above its capacity, so that its
            // variable bound is the tighter one even at z = 1.
            cols.push_back(kind[k] == 2 ? StructureColumn{VnlVarTypeBin, 0, 1}
                                        : StructureColumn{VnlVarTypeCont, 0, cap[k] + (kind[k] == 0 ? 3.0 : 0.0)});
        }
        // The indicators are added in a second pass and thus follow all arc columns; indCol stays
        // -1 for arcs without one.
        for (int32_t k = 0; k < arcs; ++k) {
            if (kind[k] != 0) continue;
            indCol[k] = static_cast<int32_t>(cols.size());
            cols.push_back({VnlVarTypeBin, 0, 1});
        }
        const int32_t n = static_cast<int32_t>(cols.size());
        // An LP point: indicators fractional, flows at their variable bound
        // or inside.
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        double activity = 0;
        for (int32_t k = 0; k < arcs; ++k) {
            const double z = (gen() % 100) / 100.0;
            if (kind[k] == 0) {
                x[indCol[k]] = z;
                x[arcCol[k]] = cap[k] * z * (gen() % 2 ? 1.0 : (gen() % 100) / 100.0);
            } else if (kind[k] == 1) {
                x[arcCol[k]] = cap[k] * z;
            } else {
                x[arcCol[k]] = z;
            }
            activity += sign[k] * coef[k] * x[arcCol[k]];
        }
        // The side is placed close to the activity of the point, so that the row is nearly tight
        // or slightly violated there. An activity of 7.3 gives 7 or 7.5.
        const double b = std::floor(activity) + static_cast<double>(gen() % 2) * 0.5;
        std::vector<StructureRow> rows;
        StructureRow flow{VnlBndUp, -kInf, b, {}};
        for (int32_t k = 0; k < arcs; ++k) flow.entries.push_back({arcCol[k], sign[k] * coef[k]});
        // Half the rows are written negated as -a.x >= -b. The set is the same, but the separator
        // has to work from the lower side; the checks below keep using the original signs and b.
        const bool lowerForm = gen() % 2 == 0;
        if (lowerForm) {
            flow = {VnlBndLo, -b, kInf, {}};
            for (int32_t k = 0; k < arcs; ++k) flow.entries.push_back({arcCol[k], -sign[k] * coef[k]});
        }
        rows.push_back(flow);
        for (int32_t k = 0; k < arcs; ++k)
            if (kind[k] == 0) rows.push_back({VnlBndUp, -kInf, 0, {{arcCol[k], 1}, {indCol[k], -cap[k]}}});
        StructureWorld world(cols, rows);
        for (int32_t k = 0; k < arcs; ++k)
            if (kind[k] == 0) world.globalLogics.AddVariableBound(world.m + arcCol[k], 1, world.m + indCol[k], cap[k], 0);
        // Half the node LPs list the columns in another order; their cuts are
        // read back through the LP's column map.
        if (gen() % 2 == 0) {
            std::vector<int32_t> order(static_cast<size_t>(n));
            for (int32_t j = 0; j < n; ++j) order[j] = j;
            std::shuffle(order.begin(), order.end(), gen);
            world.UsePermutedLp(order);
        }
        world.SetPoint(x);
        const bool useNodeLp = gen() % 2 == 0;
        FlowCoverSeparator sep(world, useNodeLp);
        sep.SeparateAll();
        auto cuts = pooled(sep.GetPool());
        if (useNodeLp) {
            for (PooledCut& c : cuts) {
                // The keys are replaced through a second map, since renaming them in place could
                // overwrite an entry not yet moved.
                std::map<int32_t, double> mapped;
                for (const auto& [k, v] : c.row) mapped[world.GetLpToColMap()[k]] = v;
                c.row = mapped;
            }
        }
        if (cuts.empty()) continue;
        cutsSeen += static_cast<int32_t>(cuts.size());

        // Every binary assignment, then the vertices of the continuous part.
        std::vector<int32_t> binaries;
        for (int32_t j = 0; j < n; ++j)
            if (cols[j].type == VnlVarTypeBin) binaries.push_back(j);
        for (uint32_t mask = 0; mask < (1U << binaries.size()); ++mask) {
            std::vector<double> point(static_cast<size_t>(n), 0.0);
            for (size_t q = 0; q < binaries.size(); ++q) point[binaries[q]] = (mask >> q & 1U) ? 1.0 : 0.0;
            std::vector<double> a;
            std::vector<double> caps;
            std::vector<int32_t> which;
            // What the row leaves for the continuous arcs once the binary arcs are fixed. With b =
            // 5 and an inflow binary arc of coefficient 3 set to 1, the rest is 2. It may be
            // negative, and if no vertex exists then the assignment is infeasible and nothing is
            // checked.
            double rest = b;
            for (int32_t k = 0; k < arcs; ++k) {
                if (kind[k] == 2) {
                    rest -= sign[k] * coef[k] * point[arcCol[k]];
                    continue;
                }
                which.push_back(arcCol[k]);
                a.push_back(sign[k] * coef[k]);
                // With its indicator at 0 the arc has capacity 0 and its flow is forced to 0.
                caps.push_back(kind[k] == 0 ? cap[k] * point[indCol[k]] : cap[k]);
            }
            std::vector<std::vector<double>> vertices;
            // The remaining set is a bounded polytope and a cut is linear, so its left side is
            // largest at a vertex. Holding at all vertices therefore means holding at every point
            // of the fibre.
            rowVertices(a, caps, rest, vertices);
            for (const auto& v : vertices) {
                // The point is reused between vertices, which works because which lists every
                // continuous column and all of them are overwritten.
                for (size_t q = 0; q < which.size(); ++q) point[which[q]] = v[q];
                for (const PooledCut& c : cuts) {
                    double lhs = 0;
                    for (const auto& [j, value] : c.row) lhs += value * point[j];
                    // The tolerance grows with the side of the cut, as the pool may hold cuts of
                    // different scale.
                    EXPECT_LE(lhs, c.upper + 1e-6 * (1 + std::fabs(c.upper))) << "trial " << trial;
                }
            }
        }
    }
    // Trials without a cut are skipped, so without this check a separator that finds nothing would
    // pass.
    EXPECT_GT(cutsSeen, 0);
}

// Range leaves out its end, so the seeds are 1 to 8, with 80 trials each. Every seed has to
// produce at least one cut of its own.
INSTANTIATE_TEST_SUITE_P(Seeds, FlowCoverValidityTest, ::testing::Range(1, 9));

}  // namespace
}  // namespace mipsolver::test
