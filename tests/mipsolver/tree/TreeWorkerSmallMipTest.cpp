// Seeded small MIPs (at most 12 integer columns and 2 continuous ones)
// solved by depth-first branch and bound through the node loop, minimised
// and maximised, against an enumerator that tries every integer point and
// solves the continuous rest exactly; feasible, LP-infeasible and integer-
// infeasible problems, and the root results 5 and 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "DepthFirstHarness.h"

namespace mipsolver::test {
namespace {

enum class Kind { Feasible, Infeasible, IntegerInfeasible };

struct SmallMip {
    WorkerProblem p;
    std::vector<int32_t> ints, conts;
};

// Rows are built around a random reference point with a slack of at least 2,
// so the feasible ones have a solution; an infeasible one gets a row no LP
// point meets, an integer-infeasible one the row 2 x_a + 2 x_b = 1 over two
// binaries at 0 in the reference point (whose shift to 1/2 the slacks
// absorb, so its LP stays feasible).
SmallMip MakeSmallMip(uint32_t seed, Kind kind) {
    std::mt19937 rng(seed);
    SmallMip s;
    WorkerProblem& p = s.p;
    const int32_t nInt = 3 + static_cast<int32_t>(rng() % 10);
    const int32_t nCont = static_cast<int32_t>(rng() % 3);
    std::vector<double> ref;
    for (int32_t j = 0; j < nInt; ++j) {
        const bool binary = j < 2 || rng() % 10 < 7;
        const double up = binary ? 1.0 : static_cast<double>(1 + rng() % 3);
        s.ints.push_back(p.AddCol(binary ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0, up,
                                  static_cast<double>(static_cast<int32_t>(rng() % 11) - 5)));
        ref.push_back(j < 2 && kind == Kind::IntegerInfeasible ? 0.0 : static_cast<double>(rng() % (static_cast<uint32_t>(up) + 1)));
    }
    for (int32_t k = 0; k < nCont; ++k) {
        const double up = static_cast<double>(2 + rng() % 4);
        s.conts.push_back(p.AddCol(VnlVarTypeCont, VnlBndRa, 0, up, 0.5 * (static_cast<double>(rng() % 13) - 6)));
        ref.push_back(up * static_cast<double>(rng() % 101) / 100.0);
    }
    const int32_t m = 2 + static_cast<int32_t>(rng() % 5);
    for (int32_t i = 0; i < m; ++i) {
        std::vector<std::pair<int32_t, double>> row;
        double activity = 0.0;
        for (int32_t j = 0; j < p.n; ++j) {
            if (rng() % 2 != 0) continue;
            double a = static_cast<double>(static_cast<int32_t>(rng() % 8) - 3);
            if (a == 0.0) a = 1.0;
            if (p.colType[j] == VnlVarTypeCont) a += 0.5;
            row.emplace_back(j, a);
            activity += a * ref[static_cast<size_t>(j)];
        }
        if (row.empty()) continue;
        const double slack = static_cast<double>(2 + rng() % 3);
        const int32_t r = rng() % 2 == 0 ? p.AddRow(VnlBndUp, -1e30, std::floor(activity + slack))
                                         : p.AddRow(VnlBndLo, std::ceil(activity - slack), 1e30);
        for (const auto& [j, a] : row) p.Set(r, j, a);
    }
    if (kind == Kind::Infeasible) {
        // Every integer column at its upper bound is not enough.
        double most = 0.0;
        for (int32_t j : s.ints) most += p.colUp[static_cast<size_t>(j)];
        const int32_t r = p.AddRow(VnlBndLo, most + 0.5, 1e30);
        for (int32_t j : s.ints) p.Set(r, j, 1.0);
    }
    if (kind == Kind::IntegerInfeasible) {
        const int32_t r = p.AddRow(VnlBndFx, 1, 1);
        p.Set(r, s.ints[0], 2.0);
        p.Set(r, s.ints[1], 2.0);
    }
    return s;
}

// ---- The enumerator ------------------------------------------------------------

struct Enumerated {
    bool feasible = false;
    double objective = DBL_MAX;
};

// min c.y over the box of the continuous columns and the rows with the
// integer part fixed: the optimum of a bounded LP in at most two variables
// is at a vertex, an intersection of two of its lines.
Enumerated Enumerate(const SmallMip& s) {
    const WorkerProblem& p = s.p;
    std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<size_t>(p.m));
    for (const WorkerProblem::Entry& e : p.entries) rows[static_cast<size_t>(e.row)].emplace_back(e.col, e.a);
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    const int32_t d = static_cast<int32_t>(s.conts.size());
    Enumerated best;
    const double tol = 1e-9;
    const auto rowOk = [&](int32_t i, double act) {
        const uint8_t k = p.rowKey[static_cast<size_t>(i)];
        if (HasLowerBound(k) && act < p.rowLo[static_cast<size_t>(i)] - tol) return false;
        return !(HasUpperBound(k) && act > p.rowUp[static_cast<size_t>(i)] + tol);
    };
    const auto evaluate = [&] {
        // Lines a.y = b: the sides of the rows and of the box.
        std::vector<std::vector<double>> lines;  // d coefficients, then b
        for (int32_t i = 0; i < p.m; ++i) {
            double fixed = 0.0;
            std::vector<double> a(static_cast<size_t>(d), 0.0);
            for (const auto& [j, v] : rows[static_cast<size_t>(i)]) {
                const auto it = std::find(s.conts.begin(), s.conts.end(), j);
                if (it == s.conts.end())
                    fixed += v * x[static_cast<size_t>(j)];
                else
                    a[static_cast<size_t>(it - s.conts.begin())] += v;
            }
            for (double side : {p.rowLo[static_cast<size_t>(i)], p.rowUp[static_cast<size_t>(i)]}) {
                if (std::fabs(side) >= 1e29) continue;
                std::vector<double> l = a;
                l.push_back(side - fixed);
                lines.push_back(l);
            }
        }
        for (int32_t k = 0; k < d; ++k)
            for (double side : {p.colLo[static_cast<size_t>(s.conts[static_cast<size_t>(k)])],
                                p.colUp[static_cast<size_t>(s.conts[static_cast<size_t>(k)])]}) {
                std::vector<double> l(static_cast<size_t>(d), 0.0);
                l[static_cast<size_t>(k)] = 1.0;
                l.push_back(side);
                lines.push_back(l);
            }
        std::vector<std::vector<double>> points;
        if (d == 0) points.emplace_back();
        if (d == 1)
            for (const auto& l : lines)
                if (std::fabs(l[0]) > 1e-12) points.push_back({l[1] / l[0]});
        if (d == 2)
            for (size_t u = 0; u < lines.size(); ++u)
                for (size_t v = u + 1; v < lines.size(); ++v) {
                    const auto& a = lines[u];
                    const auto& b = lines[v];
                    const double det = a[0] * b[1] - a[1] * b[0];
                    if (std::fabs(det) < 1e-12) continue;
                    points.push_back({(a[2] * b[1] - a[1] * b[2]) / det, (a[0] * b[2] - a[2] * b[0]) / det});
                }
        for (const auto& y : points) {
            bool ok = true;
            for (int32_t k = 0; k < d && ok; ++k) {
                const int32_t j = s.conts[static_cast<size_t>(k)];
                ok = y[static_cast<size_t>(k)] >= p.colLo[static_cast<size_t>(j)] - tol &&
                     y[static_cast<size_t>(k)] <= p.colUp[static_cast<size_t>(j)] + tol;
                x[static_cast<size_t>(j)] = y[static_cast<size_t>(k)];
            }
            for (int32_t i = 0; i < p.m && ok; ++i) {
                double act = 0.0;
                for (const auto& [j, v] : rows[static_cast<size_t>(i)]) act += v * x[static_cast<size_t>(j)];
                ok = rowOk(i, act);
            }
            if (!ok) continue;
            double obj = p.objConstant;
            for (int32_t j = 0; j < p.n; ++j) obj += p.colCost[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
            best.feasible = true;
            best.objective = std::min(best.objective, obj);
        }
    };
    // Every integer point, as an odometer over the integer columns.
    std::vector<int32_t> digit(s.ints.size(), 0);
    for (;;) {
        for (size_t k = 0; k < s.ints.size(); ++k) x[static_cast<size_t>(s.ints[k])] = digit[k];
        evaluate();
        size_t k = 0;
        for (; k < s.ints.size(); ++k) {
            if (digit[k] < static_cast<int32_t>(p.colUp[static_cast<size_t>(s.ints[k])])) {
                ++digit[k];
                break;
            }
            digit[k] = 0;
        }
        if (k == s.ints.size()) break;
    }
    return best;
}

SmallMip Negated(SmallMip s) {
    for (double& c : s.p.colCost) c = -c;
    return s;
}

// ---- The tests -------------------------------------------------------------------

struct KindCase {
    Kind kind;
    const char* name;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class SmallMips : public ::testing::TestWithParam<KindCase> {};

// Minimised and maximised (costs negated, the worker minimises), 40 seeds
// each: the optimum or infeasibility of the enumerator; an infeasible root
// LP ends the root with result 5.
TEST_P(SmallMips, MatchEnumeratorMinimisedAndMaximised) {
    const Kind kind = GetParam().kind;
    int32_t feasibleSeen = 0, branched = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (bool maximise : {false, true}) {
            const SmallMip base = MakeSmallMip(seed * 7919u + static_cast<uint32_t>(kind), kind);
            const SmallMip s = maximise ? Negated(base) : base;
            const Enumerated e = Enumerate(s);
            // Without cuts (the tree is searched) and with the cut rounds at
            // every node: both reach the enumerator's answer.
            TreeWorkerWorld world(s.p);
            world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
            // Pseudocost branching without strong branching: strong branching
            // at the root would close many of these before the tree is
            // searched.
            world.intPrm.Entry(VnlPrmIntMipBranchSelect).value = 4;
            world.intPrm.Entry(VnlPrmIntMipStrongInit).value = 0;
            // Probing at the root, likewise, decides most of them there.
            world.intPrm.Entry(VnlPrmIntMipPresolveRootProbing).value = 0;
            world.intPrm.Entry(VnlPrmIntMipLocalNodeProbing).value = 0;
            TreeWorker& w = world.AddWorker();
            HarnessOptions options;
            options.nodeLimit = 20000;
            const HarnessResult r = RunDepthFirst(world, w, options);
            TreeWorkerWorld cutWorld(s.p);
            TreeWorker& cw = cutWorld.AddWorker();
            const HarnessResult rc = RunDepthFirst(cutWorld, cw, options);
            if (e.feasible) {
                EXPECT_EQ(rc.status, HarnessResult::Optimal) << "with cuts, seed " << seed;
                if (rc.status == HarnessResult::Optimal) {
                    EXPECT_NEAR(rc.objective, e.objective, 1e-6 * std::max(1.0, std::fabs(e.objective)))
                        << "with cuts, seed " << seed;
                }
            } else {
                EXPECT_EQ(rc.status, HarnessResult::Infeasible) << "with cuts, seed " << seed;
            }
            SCOPED_TRACE(::testing::Message() << "seed " << seed << (maximise ? " max" : " min") << ", "
                                              << r.nodes << " nodes");
            if (kind != Kind::Feasible) {
                ASSERT_FALSE(e.feasible) << "the generator should not be feasible";
            }
            if (!e.feasible) {
                EXPECT_EQ(r.status, HarnessResult::Infeasible);
                if (kind == Kind::Infeasible) {
                    EXPECT_EQ(r.rootResult, TreeWorker::NodeInfeasible);
                    EXPECT_EQ(r.nodes, 1);
                }
                continue;
            }
            ++feasibleSeen;
            if (r.nodes > 1) ++branched;
            ASSERT_EQ(r.status, HarnessResult::Optimal);
            EXPECT_NEAR(r.objective, e.objective, 1e-6 * std::max(1.0, std::fabs(e.objective)));
        }
    if (kind == Kind::Feasible) {
        EXPECT_EQ(feasibleSeen, 80);
        // Many need branching: the tree is searched, not just the root (the
        // branching screens settle a few more at the root: 14 of 80 branch).
        EXPECT_GT(branched, 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmallMips,
                         ::testing::Values(KindCase{Kind::Feasible, "Feasible"},
                                           KindCase{Kind::Infeasible, "Infeasible"},
                                           KindCase{Kind::IntegerInfeasible, "IntegerInfeasible"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// An LP whose optimum is integral is solved at the root: result 6, one node,
// the incumbent is that solution.
TEST(SmallMipRoot, IntegralRootLpIsSolved) {
    WorkerProblem p;
    const int32_t a = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -2);
    const int32_t b = p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -3);
    const int32_t c = p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, 2);
    const int32_t r0 = p.AddRow(VnlBndUp, -1e30, 1);
    p.Set(r0, a, 1);
    p.Set(r0, b, 1);
    const int32_t r1 = p.AddRow(VnlBndLo, 2, 1e30);
    p.Set(r1, c, 1);
    p.Set(r1, a, 1);
    TreeWorkerWorld world(p);
    // RENS at the root would find the same point first, and the root would
    // end pruned by its bound instead.
    world.intPrm.Entry(VnlPrmIntMipRootHeuristicRens).value = 0;
    TreeWorker& w = world.AddWorker();
    const HarnessResult r = RunDepthFirst(world, w);
    EXPECT_EQ(r.rootResult, TreeWorker::NodeSolved);
    EXPECT_EQ(r.nodes, 1);
    ASSERT_EQ(r.status, HarnessResult::Optimal);
    EXPECT_NEAR(r.objective, 0.0, 1e-9);  // a = 1, c = 1
    EXPECT_EQ(w.GetResult(), TreeWorker::NodeSolved);
    EXPECT_EQ(w.GetNumBranchVars(), 0);
}

}  // namespace
}  // namespace mipsolver::test
