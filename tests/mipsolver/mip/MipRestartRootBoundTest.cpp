// The root bounds a solve reports after it restarted branch and cut on the
// reduced problem: the restarted root's bounds, in the model's own units
// (objective constant, sense, and no trace of the presolve's objective
// scale). A root bound lies between the LP relaxation, solved by GLPK, and
// the optimum, enumerated or run by CBC in the test.
#include <glpk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MiplibMip.h"

namespace mipsolver::test {
namespace {

constexpr const char* kRestartLine = "Restarting branch and cut optimizer due to reductions";

// The LP relaxation's optimum of p in its own sense, constant included.
double LpRelaxation(const MipProblem& p) {
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, p.maximise ? GLP_MAX : GLP_MIN);
    glp_set_obj_coef(lp, 0, p.objConstant);
    const auto typeOf = [](int32_t key) {
        switch (key) {
            case VnlBndFr:
                return GLP_FR;
            case VnlBndLo:
                return GLP_LO;
            case VnlBndUp:
                return GLP_UP;
            case VnlBndRa:
                return GLP_DB;
            default:
                return GLP_FX;
        }
    };
    if (p.m > 0) glp_add_rows(lp, p.m);
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        glp_set_row_bnds(lp, i + 1, typeOf(p.rowKey[k]), p.rowLo[k], p.rowUp[k]);
    }
    if (p.n > 0) glp_add_cols(lp, p.n);
    for (int32_t j = 0; j < p.n; ++j) {
        const auto k = static_cast<size_t>(j);
        glp_set_col_bnds(lp, j + 1, typeOf(p.colKey[k]), p.colLo[k], p.colUp[k]);
        glp_set_obj_coef(lp, j + 1, p.cost[k]);
    }
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (const MipProblem::Entry& e : p.entries) {
        ia.push_back(e.row + 1);
        ja.push_back(e.col + 1);
        ar.push_back(e.a);
    }
    glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    const bool solved = glp_simplex(lp, &parm) == 0 && glp_get_status(lp) == GLP_OPT;
    const double value = solved ? glp_get_obj_val(lp) : std::nan("");
    glp_delete_prob(lp);
    return value;
}

// Both root bounds between the LP relaxation and the optimum, on the side
// the model's sense puts them.
void ExpectRootBoundsWithin(const MipOutcome& o, double lp, double optimum, bool maximise) {
    const double tol = 1e-6 * (1.0 + std::fabs(optimum));
    for (const int32_t item : {VnlInfoDbMipRootInitialBound, VnlInfoDbMipRootFinalBound}) {
        SCOPED_TRACE(item == VnlInfoDbMipRootInitialBound ? "root initial bound" : "root final bound");
        const double bound = o.Info(item);
        if (maximise) {
            EXPECT_GE(bound, optimum - tol);
            EXPECT_LE(bound, lp + tol);
        } else {
            EXPECT_LE(bound, optimum + tol);
            EXPECT_GE(bound, lp - tol);
        }
    }
    // The root's cuts only tighten its bound.
    const double sign = maximise ? -1.0 : 1.0;
    EXPECT_GE(sign * o.Info(VnlInfoDbMipRootFinalBound), sign * o.Info(VnlInfoDbMipRootInitialBound) - tol);
}

struct KnapsackCase {
    bool maximise;
    double constant;
    // The values' multiplier: a quarter makes presolve scale the objective
    // by four.
    double valueScale;
};

// Twelve binaries under a capacity, at most five chosen: its root fixes a
// third of the columns by reduced costs, which restarts the search.
MipProblem Knapsack(const KnapsackCase& c) {
    const double w[12] = {3, 3, 14, 7, 14, 4, 14, 8, 10, 11, 5, 7};
    const double v[12] = {7, 6, 18, 8, 18, 4, 17, 8, 14, 15, 7, 8};
    MipProblem p;
    for (int32_t j = 0; j < 12; ++j)
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, (c.maximise ? 1.0 : -1.0) * c.valueScale * v[j]);
    p.AddRow(VnlBndUp, -1e30, 38.5);
    p.AddRow(VnlBndUp, -1e30, 5.0);
    for (int32_t j = 0; j < 12; ++j) {
        p.Set(0, j, w[j]);
        p.Set(1, j, 1.0);
    }
    p.maximise = c.maximise;
    p.objConstant = c.constant;
    return p;
}

// The optimum over all 4096 choices.
double EnumeratedOptimum(const MipProblem& p) {
    double best = p.maximise ? -1e30 : 1e30;
    for (uint32_t s = 0; s < (1u << p.n); ++s) {
        double weight = 0.0, count = 0.0, value = p.objConstant;
        for (int32_t j = 0; j < p.n; ++j) {
            if ((s >> j & 1u) == 0) continue;
            value += p.cost[static_cast<size_t>(j)];
            count += 1.0;
        }
        for (const MipProblem::Entry& e : p.entries)
            if (e.row == 0 && (s >> e.col & 1u) != 0) weight += e.a;
        if (weight > p.rowUp[0] || count > p.rowUp[1]) continue;
        best = p.maximise ? std::max(best, value) : std::min(best, value);
    }
    return best;
}

TEST(MipRestartRootBoundTest, ARestartedKnapsackReportsItsRootBoundsInTheModelsUnits) {
    const KnapsackCase cases[] = {
        {false, 0.0, 1.0},  {false, 0.0, 0.25}, {false, 100.0, 0.25}, {false, -37.5, 0.25},
        {true, 0.0, 1.0},   {true, 0.0, 0.25},  {true, 100.0, 0.25},  {true, -37.5, 0.25},
    };
    for (const KnapsackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.maximise ? "max" : "min") << " constant " << c.constant
                                        << " value scale " << c.valueScale);
        const MipProblem p = Knapsack(c);
        const double optimum = EnumeratedOptimum(p);
        const double lp = LpRelaxation(p);
        ASSERT_FALSE(std::isnan(lp));
        MipSettings s;
        // Probing would close this root outright, and a root that closes
        // never restarts.
        s.ints = {{VnlPrmIntNumThreads, 1}, {VnlPrmIntMipPresolveRootProbing, 0}};
        const MipOutcome o = SolveMip(p, s);
        ASSERT_EQ(o.code, 0) << o.log;
        // Without the restart the case checks nothing it is meant for.
        ASSERT_TRUE(o.Logged(kRestartLine)) << o.log;
        ASSERT_EQ(o.status, VnlSolStatOpt);
        EXPECT_NEAR(o.objective, optimum, 1e-6);
        ExpectRootBoundsWithin(o, lp, optimum, c.maximise);
    }
}

// vpm2 restarts under the default settings; its objective is in quarters,
// which presolve scales by four.
TEST(MipRestartRootBoundTest, Vpm2ReportsRootBoundsBetweenItsRelaxationAndItsOptimum) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("vpm2", p));
    ASSERT_FALSE(p.maximise);
    const CbcResult cbc = RunCbc(MiplibMipPath("vpm2"), "");
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve vpm2";
    const double lp = LpRelaxation(p);
    ASSERT_FALSE(std::isnan(lp));
    MipSettings s;
    s.ints = {{VnlPrmIntNumThreads, 1}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0) << o.log.substr(o.log.size() > 3000 ? o.log.size() - 3000 : 0);
    ASSERT_TRUE(o.Logged(kRestartLine)) << o.log.substr(0, 6000);
    ASSERT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
    ExpectRootBoundsWithin(o, lp, cbc.objective, false);
}

}  // namespace
}  // namespace mipsolver::test
