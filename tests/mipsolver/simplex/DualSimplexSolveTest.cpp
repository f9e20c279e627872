#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "LpSolveWorld.h"
#include "LuTestSupport.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "model/BoundKey.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A small LP given densely: min c x over rowLo <= A x <= rowUp and
// colLo <= x <= colUp.
struct SmallLp {
    std::vector<std::vector<double>> a;
    std::vector<double> rowLo, rowUp, colLo, colUp, cost;

    int32_t m() const { return static_cast<int32_t>(a.size()); }
    int32_t n() const { return static_cast<int32_t>(cost.size()); }
};

uint8_t keyOf(double lo, double up) {
    const bool hasLo = std::isfinite(lo);
    const bool hasUp = std::isfinite(up);
    if (hasLo && hasUp) return lo == up ? VnlBndFx : VnlBndRa;
    return hasLo ? VnlBndLo : (hasUp ? VnlBndUp : VnlBndFr);
}

std::unique_ptr<LpSolveWorld> worldOf(const SmallLp& lp) {
    std::vector<Column> columns(static_cast<size_t>(lp.n()));
    for (int32_t i = 0; i < lp.m(); ++i)
        for (int32_t j = 0; j < lp.n(); ++j)
            if (lp.a[i][j] != 0.0) columns[j].emplace_back(i, lp.a[i][j]);
    std::vector<RowColElem> rows, cols;
    for (int32_t i = 0; i < lp.m(); ++i) rows.push_back({keyOf(lp.rowLo[i], lp.rowUp[i]), 0.0, lp.rowLo[i], lp.rowUp[i]});
    for (int32_t j = 0; j < lp.n(); ++j)
        cols.push_back({keyOf(lp.colLo[j], lp.colUp[j]), lp.cost[j], lp.colLo[j], lp.colUp[j]});
    return std::make_unique<LpSolveWorld>(lp.m(), columns, rows, cols);
}

// The optimum of a small bounded LP by enumerating its vertices: every
// choice of n active hyperplanes (a finite row or column bound) whose system
// is regular gives a point; the feasible points' least objective. NaN when
// no vertex is feasible.
double EnumeratedOptimum(const SmallLp& lp) {
    struct Plane {
        std::vector<double> normal;
        double level;
    };
    const int32_t n = lp.n();
    std::vector<Plane> planes;
    for (int32_t i = 0; i < lp.m(); ++i)
        for (const double b : {lp.rowLo[i], lp.rowUp[i]})
            if (std::isfinite(b)) planes.push_back({lp.a[i], b});
    for (int32_t j = 0; j < n; ++j)
        for (const double b : {lp.colLo[j], lp.colUp[j]})
            if (std::isfinite(b)) {
                std::vector<double> e(static_cast<size_t>(n), 0.0);
                e[j] = 1.0;
                planes.push_back({e, b});
            }
    double best = std::numeric_limits<double>::quiet_NaN();
    std::vector<int32_t> pick(static_cast<size_t>(n));
    const auto feasible = [&](const std::vector<double>& x) {
        for (int32_t i = 0; i < lp.m(); ++i) {
            double s = 0.0;
            for (int32_t j = 0; j < n; ++j) s += lp.a[i][j] * x[j];
            if (s < lp.rowLo[i] - 1e-9 || s > lp.rowUp[i] + 1e-9) return false;
        }
        for (int32_t j = 0; j < n; ++j)
            if (x[j] < lp.colLo[j] - 1e-9 || x[j] > lp.colUp[j] + 1e-9) return false;
        return true;
    };
    const auto solve = [&](std::vector<double>& x) {
        std::vector<std::vector<double>> t;
        for (int32_t k = 0; k < n; ++k) {
            t.push_back(planes[pick[k]].normal);
            t.back().push_back(planes[pick[k]].level);
        }
        for (int32_t c = 0; c < n; ++c) {
            int32_t p = c;
            for (int32_t r = c + 1; r < n; ++r)
                if (std::fabs(t[r][c]) > std::fabs(t[p][c])) p = r;
            if (std::fabs(t[p][c]) < 1e-12) return false;
            std::swap(t[p], t[c]);
            for (int32_t r = 0; r < n; ++r) {
                if (r == c) continue;
                const double f = t[r][c] / t[c][c];
                for (int32_t k = c; k <= n; ++k) t[r][k] -= f * t[c][k];
            }
        }
        x.assign(static_cast<size_t>(n), 0.0);
        for (int32_t c = 0; c < n; ++c) x[c] = t[c][n] / t[c][c];
        return true;
    };
    const auto count = static_cast<int32_t>(planes.size());
    const std::function<void(int32_t, int32_t)> choose = [&](int32_t k, int32_t from) {
        if (k == n) {
            std::vector<double> x;
            if (!solve(x) || !feasible(x)) return;
            double z = 0.0;
            for (int32_t j = 0; j < n; ++j) z += lp.cost[j] * x[j];
            if (std::isnan(best) || z < best) best = z;
            return;
        }
        for (int32_t p = from; p < count; ++p) {
            pick[k] = p;
            choose(k + 1, p + 1);
        }
    };
    choose(0, 0);
    return best;
}

// Primal feasibility of the stored solution against the small LP, from the
// column values alone.
void ExpectPrimalFeasible(const SmallLp& lp, const MipSolution& solution) {
    const double* x = solution.GetXxConst();
    for (int32_t i = 0; i < lp.m(); ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < lp.n(); ++j) s += lp.a[i][j] * x[j];
        EXPECT_GE(s, lp.rowLo[i] - 1e-7) << "row " << i;
        EXPECT_LE(s, lp.rowUp[i] + 1e-7) << "row " << i;
    }
    for (int32_t j = 0; j < lp.n(); ++j) {
        EXPECT_GE(x[j], lp.colLo[j] - 1e-7) << "column " << j;
        EXPECT_LE(x[j], lp.colUp[j] + 1e-7) << "column " << j;
    }
}

struct SmallCase {
    const char* name;
    SmallLp lp;
};

// min -3x - 2y over x + y <= 4, x + 3y <= 6, x, y >= 0.
SmallLp TwoRows() { return {{{1, 1}, {1, 3}}, {-kInf, -kInf}, {4, 6}, {0, 0}, {kInf, kInf}, {-3, -2}}; }

// Beale's example, on which Dantzig's rule with the lowest-index tie break
// cycles: min -3/4 x1 + 150 x2 - 1/50 x3 + 6 x4 over
// 1/4 x1 - 60 x2 - 1/25 x3 + 9 x4 <= 0, 1/2 x1 - 90 x2 - 1/50 x3 + 3 x4 <= 0,
// x3 <= 1, x >= 0.
SmallLp Beale() {
    return {{{0.25, -60, -0.04, 9}, {0.5, -90, -0.02, 3}, {0, 0, 1, 0}},
            {-kInf, -kInf, -kInf},
            {0, 0, 1},
            {0, 0, 0, 0},
            {kInf, kInf, kInf, kInf},
            {-0.75, 150, -0.02, 6}};
}

const std::vector<SmallCase>& SmallCases() {
    static const std::vector<SmallCase> cases = {
        {"TwoLessEqualRows", TwoRows()},
        {"Beale", Beale()},
        // An equality row, a ranged row, a boxed and a free column.
        {"MixedKeys",
         {{{1, 1, 1}, {1, -1, 2}, {0, 1, -1}},
          {3, -2, -kInf},
          {3, 5, 1},
          {0, -1, -kInf},
          {2, 4, kInf},
          {1, -2, 0.5}}},
        // Infeasible at the slack basis in both directions: >= rows.
        {"GreaterEqualRows",
         {{{2, 1}, {1, 3}, {1, 1}}, {4, 6, 2.5}, {kInf, kInf, kInf}, {0, 0}, {kInf, kInf}, {3, 4}}},
        // A dual infeasible start that the phase-one box settles.
        {"NegativeCostsBoxed",
         {{{1, 2, 1}, {3, 1, 2}}, {-kInf, 1}, {10, kInf}, {0, 0, 0}, {4, 3, 5}, {-1, -1, -2}}},
    };
    return cases;
}

class SmallLpSolve : public ::testing::TestWithParam<size_t> {};

TEST_P(SmallLpSolve, ReachesTheEnumeratedOptimum) {
    const SmallCase& c = SmallCases()[GetParam()];
    const double reference = EnumeratedOptimum(c.lp);
    ASSERT_FALSE(std::isnan(reference)) << c.name;
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix}) {
        auto w = worldOf(c.lp);
        w->prmInt.Entry(VnlPrmIntSimDualPrice).value = rule;
        ASSERT_EQ(w->Optimize(), VnlRetOk) << c.name << " rule " << rule << "\n" << w->log;
        EXPECT_EQ(w->Status(), VnlSolStatOpt) << c.name << " rule " << rule;
        EXPECT_NEAR(w->Objective(), reference, 1e-7 * std::max(1.0, std::fabs(reference))) << c.name;
        ExpectPrimalFeasible(c.lp, w->solution);
    }
}

INSTANTIATE_TEST_SUITE_P(DualSimplexSolveTest, SmallLpSolve, ::testing::Range<size_t>(0, SmallCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(SmallCases()[info.param].name);
                         });

// x + y >= 3 with both in [0, 1]: no point exists. The ray must prove it:
// it lies in the row space of [A -I] (the column part is minus the row
// part times A) and its least value over the bounds is positive (or its
// greatest negative).
TEST(DualSimplexSolveTest, InfeasibleBoxEndsPrimalInfeasibleWithARay) {
    const SmallLp lp{{{1, 1}, {1, -1}}, {3, -kInf}, {kInf, 0.5}, {0, 0}, {1, 1}, {1, 1}};
    auto w = worldOf(lp);
    ASSERT_EQ(w->Optimize(), VnlRetOk) << w->log;
    EXPECT_EQ(w->Status(), VnlSolStatPrimInf);
    ASSERT_TRUE(w->solution.HasRay());
    const double* rowRay = w->solution.GetRowRay();
    const double* colRay = w->solution.GetColumnRay();
    double norm = 0.0;
    for (int32_t j = 0; j < lp.n(); ++j) {
        double expected = 0.0;
        for (int32_t i = 0; i < lp.m(); ++i) expected -= rowRay[i] * lp.a[i][j];
        EXPECT_NEAR(colRay[j], expected, 1e-9) << "column " << j;
        norm += std::fabs(colRay[j]);
    }
    for (int32_t i = 0; i < lp.m(); ++i) norm += std::fabs(rowRay[i]);
    ASSERT_GT(norm, 0.0);
    // v^T z = 0 for every z with A x - s = 0; over the bounds it never is.
    const auto extreme = [&](bool least) {
        double sum = 0.0;
        const auto add = [&](double v, double lo, double up) {
            if (v == 0.0) return;
            const double at = (v > 0) == least ? lo : up;
            sum += v * at;
        };
        for (int32_t i = 0; i < lp.m(); ++i) add(rowRay[i], lp.rowLo[i], lp.rowUp[i]);
        for (int32_t j = 0; j < lp.n(); ++j) add(colRay[j], lp.colLo[j], lp.colUp[j]);
        return sum;
    };
    const double least = extreme(true);
    const double greatest = extreme(false);
    EXPECT_TRUE(least > 1e-9 || greatest < -1e-9) << "least " << least << " greatest " << greatest;
}

// min -x over x - y <= 1, x, y >= 0: x grows along x = y + 1 without end.
TEST(DualSimplexSolveTest, UnboundedEndsDualInfeasible) {
    const SmallLp lp{{{1, -1}}, {-kInf}, {1}, {0, 0}, {kInf, kInf}, {-1, 0}};
    auto w = worldOf(lp);
    ASSERT_EQ(w->Optimize(), VnlRetOk) << w->log;
    EXPECT_EQ(w->Status(), VnlSolStatDualInf);
}

// The dual phase one exchanges the roles of the two tolerances for the
// basic values, but its dual sign check must keep the dual tolerance: a
// boxed variable whose dual is off by more than the dual tolerance and less
// than the primal one is flipped, or phase one ends at once and the end of
// phase one, counting at the dual tolerance, reports a dual infeasibility of
// a bounded problem (pilot87 under a dual tolerance of 1e-8 did so).
TEST(DualSimplexSolveTest, PhaseOneDualCheckFlipsAtTheDualTolerance) {
    const SmallLp lp{{{1, 1}}, {-kInf}, {4}, {0, 0}, {1, 1}, {-1e-6, 1}};
    for (const bool phaseOne : {false, true}) {
        auto w = worldOf(lp);
        w->prmDb.Entry(VnlPrmDbSimTolPrim).value = 1e-5;
        w->prmDb.Entry(VnlPrmDbSimTolDual).value = 1e-7;
        w->build();
        Simplex<double>& simplex = *w->simplex;
        if (phaseOne) simplex.GetRunRecord().Raise(SimCmdIsPhaseOne);
        simplex.ComputeDualSolution();
        double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0;
        int32_t violations = 0, residualCount = 0, flips = 0;
        simplex.CheckDual(d1, d2, d3, d4, violations, residualCount, flips, true, nullptr);
        EXPECT_EQ(flips, 1) << "phase one " << phaseOne;
        EXPECT_EQ(w->solution.GetKxConst()[0], VnlStaUp) << "phase one " << phaseOne;
        EXPECT_EQ(w->solution.GetKxConst()[1], VnlStaLo) << "phase one " << phaseOne;
        EXPECT_EQ(d1, 0.0) << "phase one " << phaseOne;
    }
}

// The problem left as the caller gave it: no private copies stay behind, the
// views show the caller's data, whatever VnlPrmIntSimUseQuadInf says.
TEST(DualSimplexSolveTest, SecondRunParameterChangesNothing) {
    for (const bool infeasible : {true, false}) {
        const SmallLp lp = infeasible ? SmallLp{{{1, 1}}, {3}, {kInf}, {0, 0}, {1, 1}, {1, 1}}
                                      : SmallLp{{{1, -1}}, {-kInf}, {1}, {0, 0}, {kInf, kInf}, {-1, 0}};
        auto w = worldOf(lp);
        w->prmInt.Entry(VnlPrmIntSimUseQuadInf).value = 1;
        ASSERT_EQ(w->Optimize(), VnlRetOk);
        EXPECT_EQ(w->Status(), infeasible ? VnlSolStatPrimInf : VnlSolStatDualInf);
        EXPECT_FALSE(w->simplex->IsSwitchRequested());
        EXPECT_EQ(w->rowView.GetSource(), &w->rows);
        EXPECT_EQ(w->colView.GetSource(), &w->cols);
    }
}

// Every optimizer choice solves: the primal choice runs the dual simplex too.
TEST(DualSimplexSolveTest, EveryOptimizerChoiceSolves) {
    const double reference = EnumeratedOptimum(Beale());
    for (const int32_t optimizer : {VnlOptFree, VnlOptPrim, VnlOptDual}) {
        auto w = worldOf(Beale());
        w->prmInt.Entry(VnlPrmIntOptimizer).value = optimizer;
        ASSERT_EQ(w->Optimize(), VnlRetOk) << optimizer;
        EXPECT_EQ(w->Status(), VnlSolStatOpt) << optimizer;
        EXPECT_NEAR(w->Objective(), reference, 1e-9) << optimizer;
    }
    auto w = worldOf(Beale());
    w->prmInt.Entry(VnlPrmIntOptimizer).value = 7;
    w->build();
    try {
        w->simplex->Optimize();
        ADD_FAILURE() << "an unknown optimizer ran";
    } catch (const Exc& e) {
        EXPECT_EQ(e.code, VnlRetPosBug);
    }
}

// ---- Netlib ------------------------------------------------------------------

std::unique_ptr<LpSolveWorld> netlibWorld(const std::string& problem) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
    const LpData lp = LpDataOf(*loaded.model);
    return std::make_unique<LpSolveWorld>(lp.m, lp.columns, lp.rowData, lp.colData);
}

// The optima CLP finds on the files (cached per problem).
double ClpOptimum(const std::string& problem) {
    static std::map<std::string, double> cache;
    const auto found = cache.find(problem);
    if (found != cache.end()) return found->second;
    const PeerResult peer = RunClp(tarvek::test::NetlibPath(problem));
    if (!peer.optimal) ADD_FAILURE() << "CLP found no optimum of " << problem << ":\n" << peer.output;
    return cache[problem] = peer.objective;
}

const char* const kNetlibProblems[] = {"afiro", "sc50a",   "sc50b",    "adlittle", "blend",
                                       "kb2",   "share2b", "stocfor1", "recipe",   "israel"};

class NetlibSolve : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

TEST_P(NetlibSolve, MatchesClpUnderEveryRule) {
    const std::string problem = GetParam();
    const double reference = ClpOptimum(problem);
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix}) {
        auto w = netlibWorld(problem);
        w->prmInt.Entry(VnlPrmIntSimDualPrice).value = rule;
        ASSERT_EQ(w->Optimize(), VnlRetOk) << problem << " rule " << rule;
        EXPECT_EQ(w->Status(), VnlSolStatOpt) << problem << " rule " << rule;
        EXPECT_TRUE(CloseRelative(w->Objective(), reference, 1e-6))
            << problem << " rule " << rule << ": " << w->Objective() << " against CLP's " << reference;
    }
}

TEST_P(NetlibSolve, MatchesClpWithUnequalTolerances) {
    const std::string problem = GetParam();
    const double reference = ClpOptimum(problem);
    for (const auto& [primal, dual] : {std::pair{1e-7, 1e-5}, std::pair{1e-5, 1e-7}}) {
        auto w = netlibWorld(problem);
        w->prmDb.Entry(VnlPrmDbSimTolPrim).value = primal;
        w->prmDb.Entry(VnlPrmDbSimTolDual).value = dual;
        ASSERT_EQ(w->Optimize(), VnlRetOk) << problem << " tolerances " << primal << " " << dual;
        EXPECT_EQ(w->Status(), VnlSolStatOpt) << problem;
        EXPECT_TRUE(CloseRelative(w->Objective(), reference, 1e-6))
            << problem << ": " << w->Objective() << " against CLP's " << reference;
    }
}

INSTANTIATE_TEST_SUITE_P(DualSimplexSolveTest, NetlibSolve, ::testing::ValuesIn(kNetlibProblems),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// One seed, one run: the same iterations and the same objective bits.
// The duals of an optimum, recomputed from the row duals and the data, are
// off by at most a hundredth of the dual tolerance: on these problems the
// first optimum's are off by more (up to the tolerance itself), and a
// variable with large values then moves the objective by far more than the
// tolerance suggests, so the optimum is solved once more at that hundredth.
TEST(DualSimplexSolveTest, OptimumDualsAreWithinAHundredthOfTheTolerance) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    for (const char* problem : {"scsd1", "etamacro"}) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(problem);
        const LpData lp = LpDataOf(*loaded.model);
        for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix}) {
            LpSolveWorld w(lp.m, lp.columns, lp.rowData, lp.colData);
            w.prmInt.Entry(VnlPrmIntSimDualPrice).value = rule;
            ASSERT_EQ(w.Optimize(), VnlRetOk) << problem << " rule " << rule;
            ASSERT_EQ(w.Status(), VnlSolStatOpt) << problem << " rule " << rule;
            const double limit = 0.01 * w.prmDb.Value(VnlPrmDbSimTolDual);
            const double* y = w.solution.GetYConst();
            // How far a dual d of a variable with the given status is on the
            // wrong side of 0 (a basic one on either side).
            const auto wrong = [](int8_t status, double d) {
                if (status == VnlStaFx) return 0.0;
                if (status == VnlStaLo) return std::max(0.0, -d);
                if (status == VnlStaUp) return std::max(0.0, d);
                return std::fabs(d);
            };
            double worst = 0.0;
            for (int32_t i = 0; i < lp.m; ++i)
                worst = std::max(worst, wrong(w.solution.GetKsConst()[i], lp.rowData[i].cost + y[i]));
            for (size_t j = 0; j < lp.columns.size(); ++j) {
                double d = lp.colData[j].cost;
                for (const auto& [i, a] : lp.columns[j]) d -= y[i] * a;
                worst = std::max(worst, wrong(w.solution.GetKxConst()[j], d));
            }
            EXPECT_LE(worst, limit) << problem << " rule " << rule;
        }
    }
}

// A second solve that ends otherwise (here stopped by the callback as soon
// as it starts from the stored basis) leaves the first optimum in place.
TEST(DualSimplexSolveTest, StoppedSecondSolveKeepsTheFirstOptimum) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("scsd1");
    const LpData lp = LpDataOf(*loaded.model);
    LpSolveWorld w(lp.m, lp.columns, lp.rowData, lp.colData);
    w.callback = [](int32_t, void* data, void*) -> int32_t {
        return static_cast<LpSolveWorld*>(data)->log.find("Advanced hotstart used") != std::string::npos ? 1 : 0;
    };
    w.callbackData = &w;
    ASSERT_EQ(w.Optimize(), VnlRetOk) << w.log;
    ASSERT_NE(w.log.find("Advanced hotstart used"), std::string::npos) << "no second solve ran";
    EXPECT_EQ(w.Status(), VnlSolStatOpt);
    EXPECT_EQ(w.infoInt.entries[VnlInfoIntBasSolSta].value, VnlSolStatOpt);
    double objective = 0.0;
    for (size_t j = 0; j < lp.columns.size(); ++j) objective += lp.colData[j].cost * w.solution.GetXxConst()[j];
    EXPECT_NEAR(w.Objective(), objective, 1e-9 * std::max(1.0, std::fabs(objective)));
    EXPECT_TRUE(CloseRelative(objective, ClpOptimum("scsd1"), 1e-6)) << objective;
}

TEST(DualSimplexSolveTest, OneSeedGivesOneRun) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    for (const char* problem : {"share2b", "israel"}) {
        int64_t iterations[2];
        double objective[2];
        for (int k = 0; k < 2; ++k) {
            auto w = netlibWorld(problem);
            w->env.SetRandomSeed(77);
            ASSERT_EQ(w->Optimize(), VnlRetOk);
            iterations[k] = w->Iterations();
            objective[k] = w->Objective();
        }
        EXPECT_EQ(iterations[0], iterations[1]) << problem;
        EXPECT_EQ(std::memcmp(&objective[0], &objective[1], sizeof(double)), 0) << problem;
    }
}

// After a bound change, the stored basis is repaired and reused: fewer
// iterations than a cold solve of the changed problem, the same optimum.
TEST(DualSimplexSolveTest, HotStartAfterBoundChangeNeedsFewerIterations) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    for (const char* problem : {"adlittle", "share2b", "stocfor1"}) {
        auto hot = netlibWorld(problem);
        ASSERT_EQ(hot->Optimize(), VnlRetOk);
        ASSERT_EQ(hot->Status(), VnlSolStatOpt);
        // Halve the largest column value at the optimum as its new upper bound.
        int32_t pick = 0;
        const double* x = hot->solution.GetXxConst();
        for (int32_t j = 1; j < hot->simplex->Cols(); ++j)
            if (x[j] > x[pick]) pick = j;
        ASSERT_GT(x[pick], 0.0) << problem;
        const double bound = 0.5 * x[pick];
        const auto change = [&](LpSolveWorld& w) {
            uint8_t key = w.cols.GetBoundKeys()[pick];
            if (key == VnlBndLo) key = VnlBndRa;
            if (key == VnlBndFr) key = VnlBndUp;
            w.cols.SetBoundKey(pick, key);
            w.cols.SetUpperBound(pick, bound);
        };
        change(*hot);
        hot->infoInt.entries[VnlInfoIntSimDualIter].value = 0;
        hot->log.clear();
        ASSERT_EQ(hot->Optimize(), VnlRetOk);
        EXPECT_NE(hot->log.find("Advanced hotstart used"), std::string::npos) << problem;
        auto cold = netlibWorld(problem);
        change(*cold);
        ASSERT_EQ(cold->Optimize(), VnlRetOk);
        EXPECT_EQ(hot->Status(), cold->Status()) << problem;
        EXPECT_TRUE(CloseRelative(hot->Objective(), cold->Objective(), 1e-7)) << problem;
        EXPECT_LT(hot->Iterations(), cold->Iterations()) << problem;
    }
}

// After a stretch of pivots (the run stopped by its iteration limit), the
// steepest-edge weights the run leaves in the factor are the squared norms
// of the rows of the inverse of the basis it ends on.
TEST(DualSimplexSolveTest, SteepestEdgeWeightsMatchTheInverseAfterPivots) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    // kb2's coefficients span seven decades: its updates drift by rounding.
    const struct {
        const char* problem;
        int32_t limit;
        double tolerance;
    } cases[] = {{"afiro", 12, 1e-9}, {"sc50a", 25, 1e-9}, {"sc50b", 30, 1e-9}, {"blend", 50, 1e-9},
                 {"adlittle", 60, 1e-8}, {"kb2", 40, 1e-5}};
    for (const auto& [problem, limit, tolerance] : cases) {
        auto w = netlibWorld(problem);
        w->prmInt.Entry(VnlPrmIntSimMaxIter).value = limit;
        ASSERT_EQ(w->Optimize(), VnlRetSimIterLimit) << problem;
        ASSERT_EQ(w->lu.GetWeightStatus(), VnlSimPriceSteep);
        const int32_t m = w->simplex->Rows();
        const int32_t* headData = w->solution.GetBasisHeadConst();
        const std::vector<int32_t> head(headData, headData + m);
        const DenseFactor dense(DenseBasis(w->matrix, m, head), m);
        ASSERT_TRUE(dense.IsSound()) << problem;
        const double* weights = w->lu.GetEdgeWeights();
        double worst = 0.0;
        for (int32_t p = 0; p < m; ++p) {
            std::vector<double> row(static_cast<size_t>(m), 0.0);
            row[p] = 1.0;
            dense.Solve(true, row);
            double norm = 0.0;
            for (const double v : row) norm += v * v;
            worst = std::max(worst, std::fabs(weights[p] - norm) / norm);
        }
        EXPECT_LT(worst, tolerance) << problem;
    }
}

// ---- Ends by return code -------------------------------------------------------

// An optimum whose checks keep failing (coefficients of 1e15, so the row
// residuals of the basic values stay far above 1e-6 from rounding alone) is
// not declared optimal: the run ends with a numerical failure and the
// status it reached, so that the caller's recovery can run.
TEST(DualSimplexSolveTest, OptimumFailingItsChecksEndsWithNumericalFailure) {
    const double scale = 1e15;
    const SmallLp lp{{{scale, scale / 3.0}, {scale / 7.0, scale}},
                     {scale / 3.0, scale / 11.0},
                     {kInf, kInf},
                     {0, 0},
                     {kInf, kInf},
                     {1, 1}};
    auto w = worldOf(lp);
    EXPECT_EQ(w->Optimize(), VnlRetNumerical);
    EXPECT_EQ(w->Status(), VnlSolStatDualFeas);
    EXPECT_GE(w->history.RaisedTotal(SimCmdFailedOpt), 20);
}

TEST(DualSimplexSolveTest, IterationLimitZeroStopsAfterOneAttempt) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    auto w = netlibWorld("afiro");
    w->prmInt.Entry(VnlPrmIntSimMaxIter).value = 0;
    EXPECT_EQ(w->Optimize(), VnlRetSimIterLimit);
    EXPECT_LE(w->Iterations(), 1);
    EXPECT_NE(w->log.find("Aborting dual simplex optimizer due to maximum iteration limit reached"),
              std::string::npos);
    // The stop leaves a reusable solution: the run goes on from it.
    w->prmInt.Entry(VnlPrmIntSimMaxIter).value = 2147483647;
    EXPECT_EQ(w->Optimize(), VnlRetOk);
    EXPECT_EQ(w->Status(), VnlSolStatOpt);
}

TEST(DualSimplexSolveTest, CallbackStopsAtTick) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    struct Calls {
        int ticks = 0;
        int others = 0;
    } calls;
    auto w = netlibWorld("adlittle");
    w->callback = [](int32_t where, void* data, void*) -> int32_t {
        auto* c = static_cast<Calls*>(data);
        if (where != VnlWhereTick) {
            ++c->others;
            return 0;
        }
        return ++c->ticks == 20 ? 1 : 0;
    };
    w->callbackData = &calls;
    EXPECT_EQ(w->Optimize(), VnlRetUserTerm);
    EXPECT_EQ(calls.ticks, 20);
    EXPECT_NE(w->Status(), VnlSolStatOpt);
}

TEST(DualSimplexSolveTest, TimeLimitStopsAtTheFirstLoggingPass) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    for (const int32_t limit : {VnlPrmDbSimTimeLimit, VnlPrmDbOptTimeLimit}) {
        auto w = netlibWorld("adlittle");
        w->prmDb.Entry(limit).value = 0.0;
        EXPECT_EQ(w->Optimize(), VnlRetTimeLimit);
        EXPECT_EQ(w->Iterations(), 0);
    }
}

// The solve at a hundredth of the dual tolerance starts from the first
// optimum: like every clean-up run it perturbs nothing, so the log shows no
// perturbation after the second start (a perturbation there would move
// every cost at once and send the run away from the optimal basis).
TEST(DualSimplexSolveTest, TighterSecondSolvePerturbsNothing) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    for (const char* problem : {"etamacro", "scsd6"}) {
        auto w = netlibWorld(problem);
        ASSERT_EQ(w->Optimize(), VnlRetOk) << problem;
        EXPECT_EQ(w->Status(), VnlSolStatOpt) << problem;
        EXPECT_TRUE(CloseRelative(w->Objective(), ClpOptimum(problem), 1e-6)) << problem;
        const size_t second = w->log.find("Advanced hotstart used");
        ASSERT_NE(second, std::string::npos) << problem << ": no second solve ran";
        EXPECT_EQ(w->log.find("Perturbing the problem", second), std::string::npos) << problem << "\n" << w->log;
        // The level comes back for later solves of the object: the default,
        // which no run lowers on these problems (one removal each).
        EXPECT_EQ(w->simplex->GetPerturbLevel(), 50) << problem;
    }
}

}  // namespace
}  // namespace mipsolver::test
