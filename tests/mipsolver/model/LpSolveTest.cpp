// Linear programs solved end to end through the facade: optimum, duals and
// reduced costs in the model's sense, the statuses of infeasible and
// unbounded problems, a network problem, the three optimizer choices, the
// iteration limit and a MIP; the problem data never change.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

struct Col {
    int32_t key;
    double lower, upper, cost;
};
struct Row {
    int32_t key;
    double lower, upper;
    std::vector<double> a;
};

// A facade loaded with the rows and columns; Image() is everything a solve
// must leave as it found it.
struct Lp {
    Lp(const std::vector<Row>& rows, const std::vector<Col>& cols, int32_t sense = VnlObjSenseMin) {
        const auto m = static_cast<int32_t>(rows.size());
        const auto n = static_cast<int32_t>(cols.size());
        solver.AddRows(m);
        solver.AddColumns(n);
        std::vector<int32_t> keys;
        std::vector<double> lo, up, c;
        for (const Col& col : cols) {
            keys.push_back(col.key);
            lo.push_back(col.lower);
            up.push_back(col.upper);
            c.push_back(col.cost);
        }
        solver.SetColumnBoundKeys(keys.data());
        solver.SetColumnLowerBounds(lo.data());
        solver.SetColumnUpperBounds(up.data());
        solver.SetObjective(c.data());
        keys.clear();
        lo.clear();
        up.clear();
        for (int32_t i = 0; i < m; ++i) {
            keys.push_back(rows[i].key);
            lo.push_back(rows[i].lower);
            up.push_back(rows[i].upper);
            for (int32_t j = 0; j < n; ++j)
                if (rows[i].a[j] != 0.0) solver.SetCoefficient(i, j, rows[i].a[j]);
        }
        solver.SetRowBoundKeys(keys.data());
        solver.SetRowLowerBounds(lo.data());
        solver.SetRowUpperBounds(up.data());
        solver.SetPrmInt(VnlPrmIntObjSense, sense);
        solver.SetPrmInt(VnlPrmIntLogLevel, 0);
        this->m = m;
        this->n = n;
    }

    MipModel& model() { return *solver.GetHandle().model; }

    std::vector<double> Image() {
        std::vector<double> v;
        std::vector<int32_t> keys(static_cast<size_t>(std::max(m, n)));
        std::vector<double> a(keys.size()), b(keys.size()), c(keys.size());
        model().GetRowBoundKeys(keys.data());
        model().GetRowLowerBounds(a.data());
        model().GetRowUpperBounds(b.data());
        for (int32_t i = 0; i < m; ++i) v.insert(v.end(), {double(keys[i]), a[i], b[i]});
        model().GetColumnBoundKeys(keys.data());
        model().GetColumnLowerBounds(a.data());
        model().GetColumnUpperBounds(b.data());
        model().GetColumnCosts(c.data());
        for (int32_t j = 0; j < n; ++j) v.insert(v.end(), {double(keys[j]), a[j], b[j], c[j]});
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j) v.push_back(solver.GetCoefficient(i, j));
        double k = 0;
        model().GetObjConstant(&k);
        v.push_back(k);
        return v;
    }

    // Optimize; the return code (0 when none was thrown).
    int32_t Solve() {
        const std::vector<double> before = Image();
        int32_t code = 0;
        try {
            solver.Optimize();
        } catch (const MipSolverException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(Image(), before) << "the solve changed the problem";
        return code;
    }

    std::vector<double> Values() {
        std::vector<double> x(static_cast<size_t>(n));
        model().GetPrimalValues(x.data());
        return x;
    }
    std::vector<double> Duals() {
        std::vector<double> y(static_cast<size_t>(m));
        model().GetRowDuals(y.data());
        return y;
    }
    std::vector<double> ReducedCosts() {
        std::vector<double> d(static_cast<size_t>(n));
        model().GetReducedCosts(d.data());
        return d;
    }

    MipSolver solver;
    int32_t m = 0, n = 0;
};

constexpr double kInf = 1e30;

void expectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-7) << what << " " << k;
}

// max 3x + 2y with x + y <= 4, x + 3y <= 7, 0 <= x <= 3, y >= 0: the optimum
// x = 3, y = 1 (objective 11); the first row binds with dual 2, x sits at its
// upper bound with reduced cost 3 - 2 = 1. As a minimisation of -3x - 2y the
// duals and reduced costs change sign.
TEST(LpSolveTest, TheSmallLpReachesItsOptimumDualsAndReducedCostsInBothSenses) {
    for (const int32_t sense : {VnlObjSenseMax, VnlObjSenseMin}) {
        const double s = sense == VnlObjSenseMax ? 1.0 : -1.0;
        Lp lp({{VnlBndUp, 0, 4, {1, 1}}, {VnlBndUp, 0, 7, {1, 3}}},
              {{VnlBndRa, 0, 3, 3 * s}, {VnlBndLo, 0, kInf, 2 * s}}, sense);
        ASSERT_EQ(lp.Solve(), VnlRetOk);
        EXPECT_EQ(lp.solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_NEAR(lp.solver.GetPrimalObjective(), 11 * s, 1e-9);
        expectNear(lp.Values(), {3, 1}, "x");
        expectNear(lp.Duals(), {2 * s, 0}, "y");
        expectNear(lp.ReducedCosts(), {1 * s, 0}, "d");
    }
}

TEST(LpSolveTest, InfeasibleAndUnboundedProblemsReachTheirStatuses) {
    // x + y >= 5 with x, y in [0, 2].
    Lp infeasible({{VnlBndLo, 5, kInf, {1, 1}}}, {{VnlBndRa, 0, 2, 1}, {VnlBndRa, 0, 2, 1}});
    infeasible.Solve();
    EXPECT_EQ(infeasible.solver.GetSolutionStatus(), VnlSolStatPrimInf);
    // min -x - y with x - y <= 1, x, y >= 0.
    Lp unbounded({{VnlBndUp, 0, 1, {1, -1}}}, {{VnlBndLo, 0, kInf, -1}, {VnlBndLo, 0, kInf, -1}});
    unbounded.Solve();
    EXPECT_EQ(unbounded.solver.GetSolutionStatus(), VnlSolStatDualInf);
}

// A min-cost flow on a triangle with a parallel arc: node 0 supplies 4,
// node 2 demands 4; arcs 0->1 (cost 1, cap 3), 1->2 (cost 1, cap 3), 0->2
// (cost 3, cap 10). Optimum: 3 units through node 1 (cost 6), 1 direct (3).
TEST(LpSolveTest, ANetworkProblemIsSolved) {
    Lp flow({{VnlBndFx, 4, 4, {1, 0, 1}}, {VnlBndFx, 0, 0, {-1, 1, 0}}, {VnlBndFx, -4, -4, {0, -1, -1}}},
            {{VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 10, 3}});
    ASSERT_EQ(flow.Solve(), VnlRetOk);
    EXPECT_EQ(flow.solver.GetSolutionStatus(), VnlSolStatOpt);
    EXPECT_NEAR(flow.solver.GetPrimalObjective(), 9.0, 1e-9);
    expectNear(flow.Values(), {3, 3, 1}, "flow");
}

TEST(LpSolveTest, EveryOptimizerChoiceGivesTheOneOptimum) {
    for (const int32_t optimizer : {0, 1, 2}) {
        Lp lp({{VnlBndUp, 0, 4, {1, 1}}, {VnlBndUp, 0, 7, {1, 3}}},
              {{VnlBndRa, 0, 3, -3}, {VnlBndLo, 0, kInf, -2}});
        lp.solver.SetPrmInt(VnlPrmIntOptimizer, optimizer);
        ASSERT_EQ(lp.Solve(), VnlRetOk) << optimizer;
        EXPECT_NEAR(lp.solver.GetPrimalObjective(), -11.0, 1e-9) << optimizer;
    }
}

TEST(LpSolveTest, NoIterationAllowedEndsWithTheIterationLimitAndAMipIsSolved) {
    Lp lp({{VnlBndUp, 0, 4, {1, 1}}, {VnlBndUp, 0, 7, {1, 3}}}, {{VnlBndRa, 0, 3, -3}, {VnlBndLo, 0, kInf, -2}});
    lp.solver.SetPrmInt(VnlPrmIntSimMaxIter, 0);
    EXPECT_EQ(lp.Solve(), VnlRetSimIterLimit);
    Lp mip({{VnlBndUp, 0, 4, {1, 1}}}, {{VnlBndRa, 0, 3, -3}, {VnlBndLo, 0, kInf, -2}});
    const int32_t types[2] = {VnlVarTypeInt, VnlVarTypeCont};
    mip.solver.SetColumnTypes(types);
    EXPECT_EQ(mip.Solve(), VnlRetOk);
    EXPECT_NEAR(mip.solver.GetPrimalObjective(), -11.0, 1e-9);
    mip.solver.SetPrmInt(VnlPrmIntMipSolveAsLP, 1);
    EXPECT_EQ(mip.Solve(), VnlRetOk);
    EXPECT_NEAR(mip.solver.GetPrimalObjective(), -11.0, 1e-9);  // x = 3, y = 1
}

}  // namespace
}  // namespace mipsolver::test
