// Branch and bound through the MIP solve: small MIPs against an enumerator,
// the stop rules with their codes and lines, and the information items.
#include <gtest/gtest.h>
#include <glpk.h>

#include <atomic>
#include <cfloat>
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "MipProblem.h"
#include "model/LogEvent.h"
#include "model/MipSolver.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// The optimum by enumeration: every integer assignment, the continuous
// columns by GLPK's simplex on what is left; status VnlSolStatOpt or
// VnlSolStatIntInf.
struct Enumerated {
    int32_t status = VnlSolStatIntInf;
    double objective = 0.0;
};

Enumerated Enumerate(const MipProblem& p) {
    Enumerated best;
    std::vector<int32_t> ints, conts;
    for (int32_t j = 0; j < p.n; ++j) (IsIntegerType(static_cast<uint8_t>(p.colType[j])) ? ints : conts).push_back(j);
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    std::vector<std::vector<std::pair<int32_t, double>>> byRow(static_cast<size_t>(p.m));
    for (const auto& e : p.entries) byRow[static_cast<size_t>(e.row)].emplace_back(e.col, e.a);
    glp_term_out(GLP_OFF);
    const double sense = p.maximise ? -1.0 : 1.0;
    const auto evaluate = [&] {
        // Row activity of the integer part; the continuous part by the LP.
        double value = 0.0;
        for (int32_t j : ints) value += p.cost[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
        std::vector<double> lo(static_cast<size_t>(p.m)), up(static_cast<size_t>(p.m));
        for (int32_t i = 0; i < p.m; ++i) {
            double act = 0.0;
            for (const auto& [j, a] : byRow[static_cast<size_t>(i)])
                if (IsIntegerType(static_cast<uint8_t>(p.colType[static_cast<size_t>(j)])))
                    act += a * x[static_cast<size_t>(j)];
            const int32_t k = p.rowKey[static_cast<size_t>(i)];
            lo[static_cast<size_t>(i)] = HasLowerBound(static_cast<uint8_t>(k)) ? p.rowLo[static_cast<size_t>(i)] - act : -kInf;
            up[static_cast<size_t>(i)] = HasUpperBound(static_cast<uint8_t>(k)) ? p.rowUp[static_cast<size_t>(i)] - act : kInf;
        }
        if (conts.empty()) {
            for (int32_t i = 0; i < p.m; ++i)
                if (lo[static_cast<size_t>(i)] > 1e-9 || up[static_cast<size_t>(i)] < -1e-9) return;
        } else {
            glp_prob* lp = glp_create_prob();
            glp_set_obj_dir(lp, p.maximise ? GLP_MAX : GLP_MIN);
            glp_add_rows(lp, p.m);
            glp_add_cols(lp, static_cast<int>(conts.size()));
            for (int32_t i = 0; i < p.m; ++i) {
                const double l = lo[static_cast<size_t>(i)], u = up[static_cast<size_t>(i)];
                const int type = l <= -kInf ? (u >= kInf ? GLP_FR : GLP_UP) : (u >= kInf ? GLP_LO : (l == u ? GLP_FX : GLP_DB));
                glp_set_row_bnds(lp, i + 1, type, l, u);
            }
            std::vector<int> ia{0}, ja{0};
            std::vector<double> ar{0.0};
            for (size_t c = 0; c < conts.size(); ++c) {
                const int32_t j = conts[c];
                glp_set_col_bnds(lp, static_cast<int>(c) + 1, GLP_DB, p.colLo[static_cast<size_t>(j)],
                                 p.colUp[static_cast<size_t>(j)]);
                glp_set_obj_coef(lp, static_cast<int>(c) + 1, p.cost[static_cast<size_t>(j)]);
            }
            for (const auto& e : p.entries)
                for (size_t c = 0; c < conts.size(); ++c)
                    if (conts[c] == e.col) {
                        ia.push_back(e.row + 1);
                        ja.push_back(static_cast<int>(c) + 1);
                        ar.push_back(e.a);
                    }
            glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
            glp_smcp parm;
            glp_init_smcp(&parm);
            parm.msg_lev = GLP_MSG_OFF;
            const bool solved = glp_simplex(lp, &parm) == 0 && glp_get_status(lp) == GLP_OPT;
            if (solved) value += glp_get_obj_val(lp);
            glp_delete_prob(lp);
            if (!solved) return;
        }
        if (best.status != VnlSolStatOpt || sense * value < sense * best.objective) {
            best.status = VnlSolStatOpt;
            best.objective = value;
        }
    };
    std::function<void(size_t)> walk = [&](size_t k) {
        if (k == ints.size()) return evaluate();
        const int32_t j = ints[k];
        for (double v = p.colLo[static_cast<size_t>(j)]; v <= p.colUp[static_cast<size_t>(j)] + 1e-9; v += 1.0) {
            x[static_cast<size_t>(j)] = v;
            walk(k + 1);
        }
    };
    walk(0);
    return best;
}

// Up to 12 bounded integer columns (the product of their domains at most
// 4096) and up to two continuous ones, rows of small integer coefficients.
MipProblem RandomMip(uint32_t seed) {
    std::mt19937 rng(seed);
    MipProblem p;
    const int32_t ni = 3 + static_cast<int32_t>(rng() % 10);
    const int32_t nc = static_cast<int32_t>(rng() % 3);
    double domain = 1.0;
    for (int32_t j = 0; j < ni; ++j) {
        double up = 1.0 + static_cast<double>(rng() % 3);
        if (domain * (up + 1.0) > 4096.0) up = 1.0;
        domain *= up + 1.0;
        p.AddCol(up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0.0, up, static_cast<double>(rng() % 11) - 5.0);
    }
    for (int32_t j = 0; j < nc; ++j)
        p.AddCol(VnlVarTypeCont, VnlBndRa, 0.0, 2.5 + rng() % 3, static_cast<double>(rng() % 7) - 3.0);
    const int32_t m = 2 + static_cast<int32_t>(rng() % 5);
    for (int32_t i = 0; i < m; ++i) {
        double sum = 0.0;
        const int32_t r = p.m;
        std::vector<std::pair<int32_t, double>> row;
        for (int32_t j = 0; j < p.n; ++j)
            if (rng() % 2 == 0) {
                const double a = static_cast<double>(rng() % 9) - 3.0;
                if (a == 0.0) continue;
                row.emplace_back(j, a);
                sum += std::fabs(a) * p.colUp[static_cast<size_t>(j)];
            }
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0)
            p.AddRow(VnlBndLo, std::floor(sum * 0.2), kInf);
        else if (kind == 3)
            p.AddRow(VnlBndRa, std::floor(sum * 0.1), std::floor(sum * 0.4));
        else
            p.AddRow(VnlBndUp, -kInf, std::floor(sum * 0.35) + 0.5 * (rng() % 2));
        for (const auto& [j, a] : row) p.Set(r, j, a);
    }
    p.maximise = rng() % 2 == 1;
    return p;
}

// Proof of optimality: no gap tolerance ends the run early.
MipSettings Exact() {
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    return s;
}

// Whether x keeps the bounds, the integrality and the rows within 1e-6.
bool IsFeasible(const MipProblem& p, const std::vector<double>& x) {
    for (int32_t j = 0; j < p.n; ++j) {
        const double v = x[static_cast<size_t>(j)];
        if (v < p.colLo[static_cast<size_t>(j)] - 1e-6 || v > p.colUp[static_cast<size_t>(j)] + 1e-6) return false;
        if (IsIntegerType(static_cast<uint8_t>(p.colType[static_cast<size_t>(j)])) &&
            std::fabs(v - std::round(v)) > 1e-6)
            return false;
    }
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<uint8_t>(p.rowKey[static_cast<size_t>(i)]);
        if (HasLowerBound(k) && act[static_cast<size_t>(i)] < p.rowLo[static_cast<size_t>(i)] - 1e-6) return false;
        if (HasUpperBound(k) && act[static_cast<size_t>(i)] > p.rowUp[static_cast<size_t>(i)] + 1e-6) return false;
    }
    return true;
}

void ExpectAgrees(const MipProblem& p, std::string label, const MipSettings& settings = Exact()) {
    label += p.maximise ? " (max)" : " (min)";
    const Enumerated e = Enumerate(p);
    const MipOutcome o = SolveMip(p, settings);
    if (o.status == VnlSolStatOpt) {
        EXPECT_TRUE(IsFeasible(p, o.x)) << label;
    }
    ASSERT_EQ(o.code, 0) << label << "\n" << o.log;
    ASSERT_EQ(o.status, e.status) << label << "\n" << o.log;
    if (e.status == VnlSolStatOpt) {
        EXPECT_NEAR(o.objective, e.objective, 1e-6 * (1 + std::fabs(e.objective))) << label;
    }
}

TEST(BranchCutTest, RandomSmallMipsAgreeWithEnumeration) {
    int feasible = 0, infeasible = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const MipProblem p = RandomMip(seed);
        const Enumerated e = Enumerate(p);
        (e.status == VnlSolStatOpt ? feasible : infeasible) += 1;
        ExpectAgrees(p, "seed " + std::to_string(seed));
        MipProblem q = p;
        q.maximise = !q.maximise;
        ExpectAgrees(q, "seed " + std::to_string(seed) + " flipped");
    }
    EXPECT_GT(feasible, 20);
}

// Every branching rule ends at the enumerator's optimum: the rules choose
// differently but none may cut off a solution.
TEST(BranchCutTest, EveryBranchingRuleAgreesWithEnumeration) {
    for (int32_t rule = 0; rule <= 5; ++rule) {
        MipSettings settings = Exact();
        settings.ints = {{VnlPrmIntMipBranchSelect, rule}};
        for (uint32_t seed = 61; seed <= 85; ++seed) {
            const MipProblem p = RandomMip(seed);
            ExpectAgrees(p, "rule " + std::to_string(rule) + " seed " + std::to_string(seed), settings);
        }
    }
}

// The same without cut rounds, over further seeds, minimised and maximised
// (on seeds 286 and 309 presolve merges two integer columns alike, and the
// merged value must come back within both columns' bounds).
TEST(BranchCutTest, EveryBranchingRuleWithoutCutsAgreesWithEnumeration) {
    for (int32_t rule = 0; rule <= 5; ++rule) {
        MipSettings settings = Exact();
        settings.ints = {{VnlPrmIntMipBranchSelect, rule}, {VnlPrmIntMipCuts, 0}};
        for (const uint32_t seed : {100u, 101u, 102u, 103u, 104u, 105u, 106u, 107u, 108u, 109u, 110u, 111u, 112u,
                                    113u, 114u, 115u, 116u, 117u, 118u, 119u, 120u, 286u, 309u}) {
            MipProblem p = RandomMip(seed);
            const std::string label = "rule " + std::to_string(rule) + " seed " + std::to_string(seed);
            ExpectAgrees(p, label, settings);
            p.maximise = !p.maximise;
            ExpectAgrees(p, label + " flipped", settings);
        }
    }
}

// Two columns alike in every row and in cost are merged by presolve into
// one over the sum of their ranges; the merged optimum 3 must come back
// split within the two ranges [0, 3] and [0, 2], whichever column is kept.
TEST(BranchCutTest, MergedDuplicateColumnsComeBackWithinTheirBounds) {
    for (const bool wideFirst : {true, false})
        for (const int32_t rule : {0, 4}) {
            MipProblem p;
            p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, wideFirst ? 3.0 : 2.0, -4.0);
            p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, wideFirst ? 2.0 : 3.0, -4.0);
            p.AddCol(VnlVarTypeCont, VnlBndRa, 0.0, 4.5, -1.0);
            p.AddRow(VnlBndRa, 4.0, 18.0);
            p.AddRow(VnlBndUp, -kInf, 15.5);
            p.Set(0, 0, 4.0);
            p.Set(0, 1, 4.0);
            p.Set(0, 2, -3.0);
            p.Set(1, 0, 5.0);
            p.Set(1, 1, 5.0);
            p.Set(1, 2, 1.0);
            MipSettings settings = Exact();
            settings.ints = {{VnlPrmIntMipBranchSelect, rule}, {VnlPrmIntMipCuts, 0}};
            const std::string label = std::string(wideFirst ? "wide first" : "narrow first") + " rule " +
                                      std::to_string(rule);
            ExpectAgrees(p, label, settings);
            const MipOutcome o = SolveMip(p, settings);
            ASSERT_EQ(o.status, VnlSolStatOpt) << label;
            EXPECT_TRUE(IsFeasible(p, o.x)) << label;
            EXPECT_NEAR(o.x[0] + o.x[1], 3.0, 1e-6) << label;
        }
}

// Probing at the root and below it (cuts and strong branching off, so that
// the tree is searched and probing meets nodes of every depth) ends at the
// enumerator's optimum, minimised and maximised; so does the same search
// without probing, which the enumeration checks too.
TEST(BranchCutTest, ProbingAtEveryNodeAgreesWithEnumeration) {
    for (const int32_t probing : {1, 0}) {
        MipSettings settings = Exact();
        settings.ints = {{VnlPrmIntMipPresolveRootProbing, probing},
                         {VnlPrmIntMipLocalNodeProbing, probing},
                         {VnlPrmIntMipCuts, 0},
                         {VnlPrmIntMipStrongInit, 0},
                         {VnlPrmIntMipBranchSelect, 4}};
        for (uint32_t seed = 200; seed <= 260; ++seed) {
            MipProblem p = RandomMip(seed);
            const std::string label = "probing " + std::to_string(probing) + " seed " + std::to_string(seed);
            ExpectAgrees(p, label, settings);
            p.maximise = !p.maximise;
            ExpectAgrees(p, label + " flipped", settings);
        }
    }
}

// Binaries under overlapping set-packing rows (cliques of 3 to 5 members),
// maximising: the LP solution is fractional inside the cliques, so clique
// branching has cliques to choose from.
MipProblem RandomPacking(uint32_t seed) {
    std::mt19937 rng(seed);
    MipProblem p;
    const int32_t n = 12 + static_cast<int32_t>(rng() % 4);
    for (int32_t j = 0; j < n; ++j)
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 10.0 + static_cast<double>(rng() % 9));
    const int32_t cliques = 2 * n / 3 + static_cast<int32_t>(rng() % 4);
    for (int32_t c = 0; c < cliques; ++c) {
        const int32_t r = p.AddRow(VnlBndUp, -kInf, 1.0);
        const int32_t size = 3 + static_cast<int32_t>(rng() % 2);
        std::vector<int32_t> members;
        while (static_cast<int32_t>(members.size()) < size) {
            const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            if (std::find(members.begin(), members.end(), j) == members.end()) members.push_back(j);
        }
        for (const int32_t j : members) p.Set(r, j, 1.0);
    }
    p.maximise = true;
    return p;
}

// With clique branching on, every rule still ends at the enumerator's
// optimum: the two list children of a clique cover every solution of the
// node.
TEST(BranchCutTest, CliqueBranchingAgreesWithEnumeration) {
    for (int32_t rule = 0; rule <= 5; ++rule) {
        MipSettings settings = Exact();
        settings.ints = {{VnlPrmIntMipBranchSelect, rule}, {VnlPrmIntMipBranchOnCliques, 1}};
        MipSettings plain = settings;
        plain.ints.push_back({VnlPrmIntMipCuts, 0});
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            const std::string label = "rule " + std::to_string(rule) + " seed " + std::to_string(seed);
            ExpectAgrees(RandomPacking(seed), label + " packing", plain);
            if (rule == 0) ExpectAgrees(RandomMip(60 + seed), label, settings);
        }
    }
}

// A knapsack over 12 binaries that presolve cannot decide.
MipProblem Knapsack(bool maximise) {
    MipProblem p;
    const double w[12] = {7, 9, 11, 5, 13, 8, 6, 10, 12, 4, 14, 3};
    const double v[12] = {9, 11, 13, 6, 16, 9, 8, 12, 15, 5, 17, 3};
    for (int32_t j = 0; j < 12; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, maximise ? v[j] : -v[j]);
    p.AddRow(VnlBndUp, -kInf, 41.5);
    p.AddRow(VnlBndUp, -kInf, 5);
    for (int32_t j = 0; j < 12; ++j) {
        p.Set(0, j, w[j]);
        p.Set(1, j, 1.0);
    }
    p.maximise = maximise;
    return p;
}

TEST(BranchCutTest, FeasibleInfeasibleAndIntegerInfeasible) {
    ExpectAgrees(Knapsack(false), "knapsack min");
    ExpectAgrees(Knapsack(true), "knapsack max");
    // LP-infeasible: three binaries cannot sum to 4.
    MipProblem inf;
    for (int32_t j = 0; j < 3; ++j) inf.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    inf.AddRow(VnlBndLo, 4, kInf);
    for (int32_t j = 0; j < 3; ++j) inf.Set(0, j, 1);
    EXPECT_EQ(SolveMip(inf, Exact()).status, VnlSolStatIntInf);
    // Integer-infeasible: an even sum of integers equal to 7, with the LP
    // feasible at halves.
    MipProblem odd;
    for (int32_t j = 0; j < 6; ++j) odd.AddCol(VnlVarTypeInt, VnlBndRa, 0, 3, j % 2 ? 1 : -1);
    odd.AddRow(VnlBndFx, 7, 7);
    odd.AddRow(VnlBndUp, -kInf, 8);
    for (int32_t j = 0; j < 6; ++j) {
        odd.Set(0, j, 2);
        odd.Set(1, j, j < 3 ? 1 : 2);
    }
    // Presolve's integer scaling decides it (x0 + ... + x5 = 3.5); without
    // presolve, branch and cut proves it.
    EXPECT_EQ(SolveMip(odd, Exact()).status, VnlSolStatIntInf);
    MipSettings plain = Exact();
    plain.ints.push_back({VnlPrmIntPresolve, VnlPreOff});
    const MipOutcome o = SolveMip(odd, plain);
    EXPECT_EQ(o.code, 0) << o.log;
    EXPECT_EQ(o.status, VnlSolStatIntInf) << o.log;
    EXPECT_TRUE(o.Logged("Problem has been proven integer infeasible")) << o.log;
}

}  // namespace
}  // namespace mipsolver::test
namespace mipsolver::test {
namespace {

// A user cutoff keeps every solution at or below it (minimising; at or
// above it maximising): a cutoff at the enumerated optimum, a rounding error
// beyond it or half a step beyond it ends at the optimum, one clearly on the
// wrong side of it ends integer infeasible. The knapsack's objective is
// integral; with a continuous column of cost 0.3 beside it, it is not.
TEST(BranchCutTest, UserCutoffKeepsTheSolutionsAtIt) {
    for (const bool continuous : {false, true})
        for (const bool maximise : {false, true}) {
            MipProblem p = Knapsack(maximise);
            if (continuous) p.AddCol(VnlVarTypeCont, VnlBndRa, 0.0, 1.5, maximise ? 0.3 : -0.3);
            const Enumerated e = Enumerate(p);
            ASSERT_EQ(e.status, VnlSolStatOpt);
            for (const double d : {0.0, 1e-7, 1e-6, 0.5, -1e-3, -0.5}) {
                MipSettings s = Exact();
                s.dbls.push_back({VnlPrmDbMipCutOff, e.objective + (maximise ? -d : d)});
                const MipOutcome o = SolveMip(p, s);
                const std::string label = std::string(continuous ? "continuous " : "integral ") +
                                          (maximise ? "max" : "min") + " beyond by " + std::to_string(d);
                ASSERT_EQ(o.code, 0) << label;
                if (d >= 0.0) {
                    EXPECT_EQ(o.status, VnlSolStatOpt) << label;
                    EXPECT_NEAR(o.objective, e.objective, 1e-6) << label;
                } else {
                    EXPECT_EQ(o.status, VnlSolStatIntInf) << label;
                }
            }
        }
}

}  // namespace
}  // namespace mipsolver::test
