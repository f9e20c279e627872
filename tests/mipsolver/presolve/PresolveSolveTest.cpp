// Linear programs solved through the facade with presolve at its default
// and switched off: the same status and optimum, a restored solution that is
// primal and dual feasible on the problem as given, and the caller's data
// exactly as before; problems presolve decides by itself; a user stop in
// presolve; bounds beyond 1e20 and narrow ranges kept in the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PeerSolvers.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

struct Bound {
    int32_t key;
    double lower, upper, cost;
};

// An LP as the test states it, independent of the solver's storage.
struct LpData {
    std::vector<Bound> rows, cols;
    std::vector<std::vector<double>> a;  // a[i][j]
    int32_t m() const { return static_cast<int32_t>(rows.size()); }
    int32_t n() const { return static_cast<int32_t>(cols.size()); }
};

struct Facade {
    explicit Facade(const LpData& lp) {
        const int32_t m = lp.m(), n = lp.n();
        solver.AddRows(m);
        solver.AddColumns(n);
        std::vector<int32_t> keys;
        std::vector<double> lo, up, c;
        for (const Bound& b : lp.cols) {
            keys.push_back(b.key);
            lo.push_back(b.lower);
            up.push_back(b.upper);
            c.push_back(b.cost);
        }
        solver.SetColumnBoundKeys(keys.data());
        solver.SetColumnLowerBounds(lo.data());
        solver.SetColumnUpperBounds(up.data());
        solver.SetObjective(c.data());
        keys.clear();
        lo.clear();
        up.clear();
        for (const Bound& b : lp.rows) {
            keys.push_back(b.key);
            lo.push_back(b.lower);
            up.push_back(b.upper);
        }
        solver.SetRowBoundKeys(keys.data());
        solver.SetRowLowerBounds(lo.data());
        solver.SetRowUpperBounds(up.data());
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j)
                if (lp.a[i][j] != 0.0) solver.SetCoefficient(i, j, lp.a[i][j]);
        solver.SetPrmInt(VnlPrmIntLogLevel, 0);
        this->m = m;
        this->n = n;
    }

    MipModel& model() { return *solver.GetHandle().model; }

    // Keys, bounds, costs, coefficients and constant as the model holds them.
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

    // Optimize at a presolve level; the return code.
    int32_t Solve(int32_t level) {
        solver.SetPrmInt(VnlPrmIntPresolve, level);
        int32_t code = 0;
        try {
            solver.Optimize();
        } catch (const MipSolverException& e) {
            code = e.GetCode();
        }
        return code;
    }

    std::vector<double> get(void (MipModel::*getter)(double*), int32_t count) {
        std::vector<double> v(static_cast<size_t>(count));
        (model().*getter)(v.data());
        return v;
    }

    MipSolver solver;
    int32_t m = 0, n = 0;
};

bool hasLower(int32_t key) { return key == VnlBndLo || key == VnlBndRa || key == VnlBndFx; }
bool hasUpper(int32_t key) { return key == VnlBndUp || key == VnlBndRa || key == VnlBndFx; }
// Bounds beyond 1e20 are no bounds.
double lowerOf(const Bound& b) { return hasLower(b.key) && b.lower >= -1e20 ? b.lower : -kInf; }
double upperOf(const Bound& b) { return hasUpper(b.key) && b.upper <= 1e20 ? b.upper : kInf; }

// Primal and dual feasibility of a solution of the problem as stated (a
// minimisation): bounds of columns and row activities; reduced costs equal
// c - A^T y with signs that fit where each variable sits. Empty when fine.
std::string CheckSolution(const LpData& lp, const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& d, double tol) {
    char buf[200];
    for (int32_t j = 0; j < lp.n(); ++j) {
        const double l = lowerOf(lp.cols[j]), u = upperOf(lp.cols[j]);
        if (x[j] < l - tol || x[j] > u + tol) {
            std::snprintf(buf, sizeof buf, "column %d value %g outside [%g, %g]", j, x[j], l, u);
            return buf;
        }
        double reduced = lp.cols[j].cost;
        for (int32_t i = 0; i < lp.m(); ++i) reduced -= lp.a[i][j] * y[i];
        if (std::fabs(reduced - d[j]) > tol * (1 + std::fabs(reduced))) {
            std::snprintf(buf, sizeof buf, "column %d reduced cost %g, c - A'y %g", j, d[j], reduced);
            return buf;
        }
        if ((x[j] > l + tol && d[j] > tol) || (x[j] < u - tol && d[j] < -tol)) {
            std::snprintf(buf, sizeof buf, "column %d at %g in [%g, %g] has reduced cost %g", j, x[j], l, u, d[j]);
            return buf;
        }
    }
    for (int32_t i = 0; i < lp.m(); ++i) {
        double r = 0;
        for (int32_t j = 0; j < lp.n(); ++j) r += lp.a[i][j] * x[j];
        const double l = lowerOf(lp.rows[i]), u = upperOf(lp.rows[i]);
        if (r < l - tol || r > u + tol) {
            std::snprintf(buf, sizeof buf, "row %d activity %g outside [%g, %g]", i, r, l, u);
            return buf;
        }
        // The dual of a row pushes the activity towards the side it binds.
        if ((r > l + tol && y[i] > tol) || (r < u - tol && y[i] < -tol)) {
            std::snprintf(buf, sizeof buf, "row %d activity %g in [%g, %g] has dual %g", i, r, l, u, y[i]);
            return buf;
        }
    }
    return "";
}

// A random bound: keys of every kind, some ranges narrower than the primal
// tolerance, some bounds beyond 1e20.
Bound RandomBound(std::mt19937& rng, bool column) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double l = pick(-4, 2);
    const double u = l + pick(0, 6);
    const double cost = column ? pick(-4, 4) : 0.0;
    switch (pick(0, 9)) {
        case 0:
            return {VnlBndLo, l, 0, cost};
        case 1:
            return {VnlBndUp, 0, u, cost};
        case 2:
            return {VnlBndFx, l, l, cost};
        case 3:
            return {VnlBndFr, 0, 0, cost};
        case 4:
            return {VnlBndRa, l, l + 5e-7, cost};  // narrower than the tolerance
        case 5:
            return {VnlBndRa, l, 1e25, cost};  // upper bound beyond 1e20
        case 6:
            return {VnlBndRa, -1e25, u, cost};  // lower bound beyond 1e20
        default:
            return {VnlBndRa, l, u, cost};
    }
}

// A point inside a column's bounds (their finite sides).
double PointIn(std::mt19937& rng, const Bound& b) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double l = lowerOf(b), u = upperOf(b);
    if (l > -kInf && u < kInf) return u - l < 1 ? l : l + pick(0, static_cast<int>(u - l));
    if (l > -kInf) return l + pick(0, 2);
    if (u < kInf) return u - pick(0, 2);
    return pick(-2, 2);
}

LpData RandomLp(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LpData lp;
    const int32_t m = pick(1, 8), n = pick(1, 8);
    for (int32_t j = 0; j < n; ++j) lp.cols.push_back(RandomBound(rng, true));
    lp.a.assign(m, std::vector<double>(n, 0.0));
    std::vector<bool> emptyRow(m), emptyCol(n);
    for (int32_t i = 0; i < m; ++i) emptyRow[i] = pick(0, 6) == 0;
    for (int32_t j = 0; j < n; ++j) emptyCol[j] = pick(0, 6) == 0;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (!emptyRow[i] && !emptyCol[j] && pick(0, 9) < 5) {
                int v = pick(-3, 3);
                lp.a[i][j] = v == 0 ? 1 : v;
            }
    // Most rows admit a point inside the column bounds, so that many
    // problems are feasible; the others take random bounds.
    std::vector<double> x0;
    for (const Bound& b : lp.cols) x0.push_back(PointIn(rng, b));
    for (int32_t i = 0; i < m; ++i) {
        Bound b = RandomBound(rng, false);
        if (pick(0, 9) < 8) {
            double r = 0;
            for (int32_t j = 0; j < n; ++j) r += lp.a[i][j] * x0[j];
            const double below = r - pick(0, 3), above = r + pick(0, 3);
            if (b.key == VnlBndFx) b.lower = b.upper = r;
            if (b.key == VnlBndLo || (b.key == VnlBndRa && b.lower > -1e20)) b.lower = below;
            if (b.key == VnlBndUp || (b.key == VnlBndRa && b.upper < 1e20)) b.upper = above;
            if (b.key == VnlBndRa && b.upper < b.lower) b.upper = b.lower;
        }
        lp.rows.push_back(b);
    }
    return lp;
}

std::string Describe(const LpData& lp) {
    std::string s;
    char buf[160];
    for (int32_t i = 0; i < lp.m(); ++i) {
        std::snprintf(buf, sizeof buf, "row %d key %d [%g, %g]:", i, lp.rows[i].key, lp.rows[i].lower,
                      lp.rows[i].upper);
        s += buf;
        for (double a : lp.a[i]) s += " " + std::to_string(int(a));
        s += "\n";
    }
    for (int32_t j = 0; j < lp.n(); ++j) {
        std::snprintf(buf, sizeof buf, "col %d key %d [%g, %g] cost %g\n", j, lp.cols[j].key, lp.cols[j].lower,
                      lp.cols[j].upper, lp.cols[j].cost);
        s += buf;
    }
    return s;
}

// Status pairs a presolved and a direct solve may give: the same one, or
// infeasible and unbounded in either order on a problem that has no
// feasible point at all (checked with every cost 0).
bool SameOutcome(const LpData& lp, int32_t presolved, int32_t direct) {
    if (presolved == direct) return true;
    const auto decided = [](int32_t s) { return s == VnlSolStatPrimInf || s == VnlSolStatDualInf; };
    if (!decided(presolved) || !decided(direct)) return false;
    LpData feasibility = lp;
    for (Bound& b : feasibility.cols) b.cost = 0;
    Facade f(feasibility);
    return f.Solve(VnlPreOff) == VnlRetOk && f.solver.GetSolutionStatus() == VnlSolStatPrimInf;
}

struct Tally {
    int32_t optimal = 0, decided = 0, clp = 0;
};

void CheckLp(const LpData& lp, uint32_t seed, bool withClp, Tally& tally);

void CheckSeed(uint32_t seed, bool withClp, Tally& tally) { CheckLp(RandomLp(seed), seed, withClp, tally); }

void CheckLp(const LpData& lp, uint32_t seed, bool withClp, Tally& tally) {
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Describe(lp));
    Facade direct(lp);
    const std::vector<double> image = direct.Image();
    ASSERT_EQ(direct.Solve(VnlPreOff), VnlRetOk);
    EXPECT_EQ(direct.Image(), image) << "the solve without presolve changed the problem";
    Facade presolved(lp);
    ASSERT_EQ(presolved.Solve(VnlPreFree), VnlRetOk);
    EXPECT_EQ(presolved.Image(), image) << "the presolved solve changed the problem";
    const int32_t status = presolved.solver.GetSolutionStatus();
    const int32_t directStatus = direct.solver.GetSolutionStatus();
    ASSERT_TRUE(SameOutcome(lp, status, directStatus)) << status << " vs " << directStatus;
    if (status != VnlSolStatOpt) {
        ++tally.decided;
        return;
    }
    ++tally.optimal;
    const double objective = presolved.solver.GetPrimalObjective();
    // A range narrower than the tolerance is fixed at its lower end for the
    // solve, and the clean-up of a solve on the caller's problem may move
    // it to the other end: such problems agree only to that width.
    const auto narrow = [](const Bound& b) { return b.key == VnlBndRa && b.upper - b.lower < 1e-6; };
    const bool hasNarrow = std::any_of(lp.rows.begin(), lp.rows.end(), narrow) ||
                           std::any_of(lp.cols.begin(), lp.cols.end(), narrow);
    EXPECT_TRUE(CloseRelative(objective, direct.solver.GetPrimalObjective(), hasNarrow ? 1e-4 : 1e-6))
        << objective << " vs " << direct.solver.GetPrimalObjective();
    const auto x = presolved.get(&MipModel::GetPrimalValues, lp.n());
    const auto y = presolved.get(&MipModel::GetRowDuals, lp.m());
    const auto d = presolved.get(&MipModel::GetReducedCosts, lp.n());
    EXPECT_EQ(CheckSolution(lp, x, y, d, 1e-6), "");
    double sum = 0;
    for (int32_t j = 0; j < lp.n(); ++j) sum += lp.cols[j].cost * x[j];
    EXPECT_NEAR(sum, objective, 1e-6 * (1 + std::fabs(objective)));
    // Without compression the removed rows and columns stay in the problem
    // the simplex solves, free and fixed at 0.
    if (seed % 5 == 0) {
        Facade uncompressed(lp);
        uncompressed.solver.SetPrmInt(VnlPrmIntPresolveCompress, VnlPreCompressOff);
        ASSERT_EQ(uncompressed.Solve(VnlPreFree), VnlRetOk);
        EXPECT_EQ(uncompressed.Image(), image);
        ASSERT_EQ(uncompressed.solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_TRUE(CloseRelative(uncompressed.solver.GetPrimalObjective(), objective, 1e-6));
        EXPECT_EQ(CheckSolution(lp, uncompressed.get(&MipModel::GetPrimalValues, lp.n()),
                                uncompressed.get(&MipModel::GetRowDuals, lp.m()),
                                uncompressed.get(&MipModel::GetReducedCosts, lp.n()), 1e-6),
                  "");
    }
    // Solved again from this solution with presolve at Full also for a
    // hotstart: the reductions keep the restored basis usable.
    presolved.solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
    ASSERT_EQ(presolved.Solve(VnlPreFull), VnlRetOk);
    EXPECT_EQ(presolved.Image(), image);
    ASSERT_EQ(presolved.solver.GetSolutionStatus(), VnlSolStatOpt);
    EXPECT_TRUE(CloseRelative(presolved.solver.GetPrimalObjective(), objective, 1e-6))
        << presolved.solver.GetPrimalObjective() << " vs " << objective;
    EXPECT_EQ(CheckSolution(lp, presolved.get(&MipModel::GetPrimalValues, lp.n()),
                            presolved.get(&MipModel::GetRowDuals, lp.m()),
                            presolved.get(&MipModel::GetReducedCosts, lp.n()), 1e-6),
              "");
    // CLP sees what the file states: the writer cannot state a range with a
    // side beyond 1e20 (it writes rhs and range, and the finite side is lost
    // in the sum), and a range narrower than our tolerance, which we fix, is
    // a range to CLP. Only problems without either go to CLP.
    const auto odd = [](const Bound& b) {
        return std::fabs(b.lower) > 1e20 || std::fabs(b.upper) > 1e20 ||
               (b.key == VnlBndRa && b.upper - b.lower < 1e-6);
    };
    const bool writable = std::none_of(lp.rows.begin(), lp.rows.end(), odd) &&
                          std::none_of(lp.cols.begin(), lp.cols.end(), odd);
    if (withClp && writable) {
        // The test's name and the process keep the suites that share seeds,
        // and runs in other build trees, apart when they run side by side.
        const std::string file = ::testing::TempDir() + "presolve_" + std::to_string(getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_seed_" +
                                 std::to_string(seed) + ".mps";
        presolved.solver.WriteProblem(file.c_str());
        const PeerResult clp = RunClp(file);
        ++tally.clp;
        std::remove(file.c_str());
        ASSERT_TRUE(clp.optimal) << clp.output;
        EXPECT_TRUE(CloseRelative(objective, clp.objective, 1e-6)) << objective << " vs CLP " << clp.objective;
    }
}

TEST(PresolveSolveTest, RandomLpsMatchTheDirectSolveAndComeBackFeasible) {
    const bool clp = ClpAvailable();
    Tally tally;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        CheckSeed(seed, clp, tally);
        if (HasFatalFailure() || HasFailure()) break;
    }
    // The seeds cover both outcomes, and CLP saw a good sample.
    EXPECT_GT(tally.optimal, 300);
    EXPECT_GT(tally.decided, 300);
    if (clp) {
        EXPECT_GT(tally.clp, 25);
    }
    std::printf("optimal %d, infeasible or unbounded %d, checked by CLP %d\n", tally.optimal, tally.decided,
                tally.clp);
}

// An LP rich in what the singleton reductions take: rows of one or two
// entries, many equations, columns with one entry, free columns and columns
// without cost.
LpData RandomSingletonLp(uint32_t seed) {
    std::mt19937 rng(seed * 7919u + 17u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LpData lp;
    const int32_t m = pick(2, 8), n = pick(2, 8);
    for (int32_t j = 0; j < n; ++j) {
        Bound b = RandomBound(rng, true);
        if (pick(0, 4) == 0) b = {VnlBndFr, 0, 0, b.cost};
        if (pick(0, 2) == 0) b.cost = 0;
        lp.cols.push_back(b);
    }
    lp.a.assign(m, std::vector<double>(n, 0.0));
    const auto entry = [&]() {
        const int v = pick(-3, 3);
        return v == 0 ? 2.0 : double(v);
    };
    for (int32_t i = 0; i < m; ++i) {
        const int kind = pick(0, 9);
        const int32_t length = kind < 3 ? 1 : kind < 7 ? 2 : pick(1, n);
        for (int32_t e = 0; e < length; ++e) lp.a[i][pick(0, n - 1)] = entry();
    }
    std::vector<double> x0;
    for (const Bound& b : lp.cols) x0.push_back(PointIn(rng, b));
    for (int32_t i = 0; i < m; ++i) {
        double r = 0;
        for (int32_t j = 0; j < n; ++j) r += lp.a[i][j] * x0[j];
        // Most rows hold at x0; the others may make the problem infeasible.
        if (pick(0, 9) == 0) r += pick(-3, 3);
        const double below = r - pick(0, 2), above = r + pick(0, 2);
        const int32_t keys[] = {VnlBndFx, VnlBndFx, VnlBndFx, VnlBndLo, VnlBndUp, VnlBndRa, VnlBndRa, VnlBndFr};
        const int32_t key = keys[pick(0, 7)];
        lp.rows.push_back({key, key == VnlBndFx ? r : below, key == VnlBndFx ? r : above, 0.0});
    }
    return lp;
}

// Singletons and doubletons of every kind through presolve and back: the
// same outcome as the direct solve, a restored solution feasible in both
// senses on the problem as stated, the data back, a hot re-solve at Full;
// and after a cost change a hot re-solve with presolve at Full for the
// hotstart reaches the optimum of a direct solve of the changed problem.
TEST(PresolveSolveTest, SingletonRichLpsMatchTheDirectSolveAndComeBackFeasible) {
    const bool clp = ClpAvailable();
    Tally tally;
    int32_t hotChecked = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        LpData lp = RandomSingletonLp(seed);
        CheckLp(lp, seed, clp && seed % 4 == 0, tally);
        if (HasFatalFailure() || HasFailure()) break;
        Facade hot(lp);
        if (hot.Solve(VnlPreFree) != VnlRetOk || hot.solver.GetSolutionStatus() != VnlSolStatOpt) continue;
        SCOPED_TRACE("cost change, seed " + std::to_string(seed) + "\n" + Describe(lp));
        const int32_t j = static_cast<int32_t>(seed % static_cast<uint32_t>(lp.n()));
        lp.cols[j].cost += seed % 2 == 0 ? 1.5 : -1.5;
        std::vector<double> costs;
        for (const Bound& b : lp.cols) costs.push_back(b.cost);
        hot.solver.SetObjective(costs.data());
        hot.solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
        ASSERT_EQ(hot.Solve(VnlPreFree), VnlRetOk);
        Facade direct(lp);
        ASSERT_EQ(direct.Solve(VnlPreOff), VnlRetOk);
        ASSERT_TRUE(SameOutcome(lp, hot.solver.GetSolutionStatus(), direct.solver.GetSolutionStatus()));
        if (direct.solver.GetSolutionStatus() != VnlSolStatOpt) continue;
        ++hotChecked;
        // Ranges narrower than the tolerance agree only to their width (see
        // CheckLp).
        const auto narrow = [](const Bound& b) { return b.key == VnlBndRa && b.upper - b.lower < 1e-6; };
        const bool hasNarrow = std::any_of(lp.cols.begin(), lp.cols.end(), narrow);
        EXPECT_TRUE(CloseRelative(hot.solver.GetPrimalObjective(), direct.solver.GetPrimalObjective(),
                                  hasNarrow ? 1e-4 : 1e-6))
            << hot.solver.GetPrimalObjective() << " vs " << direct.solver.GetPrimalObjective();
        EXPECT_EQ(CheckSolution(lp, hot.get(&MipModel::GetPrimalValues, lp.n()), hot.get(&MipModel::GetRowDuals, lp.m()),
                                hot.get(&MipModel::GetReducedCosts, lp.n()), 1e-6),
                  "");
        if (HasFailure()) break;
    }
    EXPECT_GT(tally.optimal, 300);
    EXPECT_GT(tally.decided, 100);
    EXPECT_GT(hotChecked, 200);
    std::printf("optimal %d, infeasible or unbounded %d, checked by CLP %d, hot after a cost change %d\n",
                tally.optimal, tally.decided, tally.clp, hotChecked);
}

// An LP rich in what the eliminator takes: chains of equations of two
// entries, equations of three entries whose columns are loosely bounded,
// free columns in exactly two equations, and short free or loosely bounded
// columns with an equation among their rows, over a few random rows.
LpData RandomEliminationLp(uint32_t seed) {
    std::mt19937 rng(seed * 104729u + 7u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LpData lp;
    const int32_t n = pick(4, 10);
    for (int32_t j = 0; j < n; ++j) {
        Bound b = RandomBound(rng, true);
        const int kind = pick(0, 5);
        if (kind == 0) b = {VnlBndFr, 0, 0, b.cost};
        if (kind == 1) b = {VnlBndRa, -50, 50, b.cost};
        // Ranges narrower than the tolerance are the singleton tests' matter:
        // here every optimum must agree to 1e-6.
        if (b.key == VnlBndRa && b.upper - b.lower < 1) b.upper = b.lower + 1;
        if (pick(0, 3) == 0) b.cost = 0;
        lp.cols.push_back(b);
    }
    std::vector<std::vector<double>> rows;
    const auto entry = [&]() {
        const int v = pick(-3, 3);
        return v == 0 ? 2.0 : double(v);
    };
    const auto row = [&]() { return std::vector<double>(static_cast<size_t>(n), 0.0); };
    // A chain c0 - c1 - c2 ... of equation doubletons.
    for (int32_t k = pick(0, 3), j = pick(0, n - 1); k > 0; --k) {
        const int32_t next = pick(0, n - 1);
        if (next == j) continue;
        std::vector<double> r = row();
        r[j] = entry();
        r[next] = entry();
        rows.push_back(r);
        j = next;
    }
    // Equation tripletons.
    for (int32_t k = pick(0, 2); k > 0; --k) {
        std::vector<double> r = row();
        for (int32_t e = 0; e < 3; ++e) r[pick(0, n - 1)] = entry();
        rows.push_back(r);
    }
    // A free column in exactly two equations.
    if (pick(0, 1) == 0) {
        const int32_t c = pick(0, n - 1);
        lp.cols[c].key = VnlBndFr;
        for (int32_t e = 0; e < 2; ++e) {
            std::vector<double> r = row();
            for (int32_t f = pick(1, 3); f > 0; --f) r[pick(0, n - 1)] = entry();
            r[c] = entry();
            rows.push_back(r);
        }
    }
    // Random rows, some long.
    for (int32_t k = pick(1, 4); k > 0; --k) {
        std::vector<double> r = row();
        for (int32_t f = pick(1, n); f > 0; --f) r[pick(0, n - 1)] = entry();
        rows.push_back(r);
    }
    const int32_t m = static_cast<int32_t>(rows.size());
    lp.a = rows;
    std::vector<double> x0;
    for (const Bound& b : lp.cols) x0.push_back(PointIn(rng, b));
    for (int32_t i = 0; i < m; ++i) {
        double r = 0;
        for (int32_t j = 0; j < n; ++j) r += lp.a[i][j] * x0[j];
        if (pick(0, 14) == 0) r += pick(-3, 3);
        const double below = r - pick(0, 2), above = r + pick(0, 2);
        // Short rows are mostly equations; the others of every kind.
        int32_t length = 0;
        for (int32_t j = 0; j < n; ++j) length += lp.a[i][j] != 0.0;
        const int32_t keys[] = {VnlBndFx, VnlBndFx, VnlBndLo, VnlBndUp, VnlBndRa, VnlBndFr};
        const int32_t key = length <= 3 && pick(0, 4) > 0 ? VnlBndFx : keys[pick(0, 5)];
        lp.rows.push_back({key, key == VnlBndFx ? r : below, key == VnlBndFx ? r : above, 0.0});
    }
    return lp;
}

// Substitutions of every kind through presolve and back, as for the
// singleton reductions.
TEST(PresolveSolveTest, EliminationRichLpsMatchTheDirectSolveAndComeBackFeasible) {
    const bool clp = ClpAvailable();
    Tally tally;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        CheckLp(RandomEliminationLp(seed), seed, clp && seed % 8 == 0, tally);
        if (HasFatalFailure() || HasFailure()) break;
    }
    EXPECT_GT(tally.optimal, 500);
    EXPECT_GT(tally.decided, 100);
    std::printf("optimal %d, infeasible or unbounded %d, checked by CLP %d\n", tally.optimal, tally.decided,
                tally.clp);
}

// A problem whose size presolve decides: fixed columns, a free row and an
// empty row leave, and what is left is solved.
LpData ReducibleLp() {
    LpData lp;
    // Rows: x0 + x1 + x2 <= 4; free row x0 - x1; empty row in [-1, 1];
    // x1 + 2 x2 >= 1 (not parallel to the first, which duplicate rows would
    // merge).
    lp.rows = {{VnlBndUp, 0, 4, 0}, {VnlBndFr, 0, 0, 0}, {VnlBndRa, -1, 1, 0}, {VnlBndLo, 1, 0, 0}};
    // x0 fixed at 2, x1 in [0, 3], x2 in [0, 3], x3 without entries.
    lp.cols = {{VnlBndFx, 2, 2, 1}, {VnlBndRa, 0, 3, -1}, {VnlBndRa, 0, 3, 2}, {VnlBndRa, -1, 5, 1}};
    lp.a = {{1, 1, 1, 0}, {1, -1, 0, 0}, {0, 0, 0, 0}, {0, 1, 2, 0}};
    return lp;
}

TEST(PresolveSolveTest, ReductionsAreLoggedAndUndone) {
    const LpData lp = ReducibleLp();
    Facade f(lp);
    f.solver.SetPrmInt(VnlPrmIntLogLevel, 1);
    f.model().GetEnv().SetConsoleOutput(false);
    LogCapture log(f.model().GetEnv());
    const std::vector<double> image = f.Image();
    ASSERT_EQ(f.Solve(VnlPreFree), VnlRetOk);
    EXPECT_EQ(f.Image(), image);
    // The fixed x0, the free r1, the empty r2 and the empty x3 leave.
    const std::string text = log.Text();
    EXPECT_NE(text.find("Problem to be optimized has 4 constraints 4 variables and 7 non zeroes in A matrix."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Presolved problem has 2 constraints 2 variables and 4 non zeroes in A matrix."),
              std::string::npos)
        << text;
    ASSERT_EQ(f.solver.GetSolutionStatus(), VnlSolStatOpt);
    // min 2 + (-x1) + 2 x2 + x3 with x1 + x2 <= 2, x1 + 2 x2 >= 1: x1 = 2,
    // x2 = 0, x3 = -1.
    EXPECT_NEAR(f.solver.GetPrimalObjective(), 2 - 2 - 1, 1e-9);
    const auto x = f.get(&MipModel::GetPrimalValues, lp.n());
    EXPECT_NEAR(x[0], 2, 1e-12);
    EXPECT_NEAR(x[3], -1, 1e-12);
    const auto activities = f.get(&MipModel::GetRowActivities, lp.m());
    EXPECT_NEAR(activities[1], 2 - 2, 1e-9);  // the free row's activity x0 - x1
    EXPECT_NEAR(activities[2], 0, 1e-12);
    EXPECT_EQ(CheckSolution(lp, x, f.get(&MipModel::GetRowDuals, lp.m()), f.get(&MipModel::GetReducedCosts, lp.n()),
                            1e-9),
              "");
    double preTime = -1, postTime = -1;
    f.model().GetInfoDb(VnlInfoDbPreTime, &preTime);
    f.model().GetInfoDb(VnlInfoDbPostTime, &postTime);
    EXPECT_GE(preTime, 0);
    EXPECT_GE(postTime, 0);
}

// Problems presolve empties entirely or that have no rows at all.
TEST(PresolveSolveTest, ProblemsPresolveEmptiesAreSolved) {
    struct Case {
        const char* name;
        LpData lp;
        double optimum;
    };
    const std::vector<Case> cases = {
        {"every column fixed", {{{VnlBndUp, 0, 5, 0}}, {{VnlBndFx, 1, 1, 2}, {VnlBndFx, 2, 2, -1}}, {{1, 1}}}, 0},
        {"only empty columns", {{{VnlBndFr, 0, 0, 0}}, {{VnlBndRa, 1, 3, 1}, {VnlBndRa, -2, 4, -1}}, {{0, 0}}}, -3},
        {"only free rows", {{{VnlBndFr, 0, 0, 0}, {VnlBndFr, 0, 0, 0}}, {{VnlBndRa, 1, 3, 1}}, {{1}, {2}}}, 1},
        {"no rows", {{}, {{VnlBndRa, 1, 3, 1}, {VnlBndUp, 0, 2, -1}}, {}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int32_t level : {VnlPreOff, VnlPreFree}) {
            Facade f(c.lp);
            const std::vector<double> image = f.Image();
            ASSERT_EQ(f.Solve(level), VnlRetOk);
            EXPECT_EQ(f.Image(), image);
            ASSERT_EQ(f.solver.GetSolutionStatus(), VnlSolStatOpt);
            EXPECT_NEAR(f.solver.GetPrimalObjective(), c.optimum, 1e-9);
            EXPECT_EQ(CheckSolution(c.lp, f.get(&MipModel::GetPrimalValues, c.lp.n()),
                                    f.get(&MipModel::GetRowDuals, c.lp.m()),
                                    f.get(&MipModel::GetReducedCosts, c.lp.n()), 1e-9),
                      "");
        }
    }
}

TEST(PresolveSolveTest, PresolveDecidesInfeasibleAndUnboundedProblemsWithoutASimplexRun) {
    struct Case {
        const char* name;
        LpData lp;
        int32_t status;
    };
    std::vector<Case> cases;
    // An empty row whose bounds exclude 0.
    cases.push_back({"empty row", {{{VnlBndLo, 1, 0, 0}, {VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 0, 2, 1}}, {{0}, {1}}},
                     VnlSolStatPrimInf});
    // An empty column whose cost pushes it to a missing bound.
    cases.push_back(
        {"empty column", {{{VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 0, 2, 1}, {VnlBndLo, 0, 0, -1}}, {{1, 0}}},
         VnlSolStatDualInf});
    // A column whose lower bound exceeds its upper bound.
    cases.push_back({"bound conflict", {{{VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 2, 1, 1}}, {{1}}}, VnlSolStatPrimInf});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facade f(c.lp);
        const std::vector<double> image = f.Image();
        ASSERT_EQ(f.Solve(VnlPreFree), VnlRetOk);
        EXPECT_EQ(f.solver.GetSolutionStatus(), c.status);
        EXPECT_EQ(f.model().GetInfoInt().entries[VnlInfoIntSimIter].value, 0);
        EXPECT_EQ(f.Image(), image);
    }
}

// The MIP driver presolves too: a MIP presolve proves infeasible or
// unbounded ends with its integer status without branch and cut.
TEST(PresolveSolveTest, PresolveDecidesMips) {
    struct Case {
        const char* name;
        LpData lp;
        int32_t status;
        bool decidedWhenOff;
    };
    const std::vector<Case> cases = {
        {"empty row", {{{VnlBndLo, 1, 0, 0}, {VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 0, 2, 1}}, {{0}, {1}}},
         VnlSolStatIntInf, false},
        // Also decided with presolve off: integer bounds are rounded anyway.
        {"no integer within the bounds", {{{VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 0.2, 0.8, 1}}, {{1}}},
         VnlSolStatIntInf, true},
        {"empty column", {{{VnlBndUp, 0, 3, 0}}, {{VnlBndRa, 0, 2, 1}, {VnlBndLo, 0, 0, -1}}, {{1, 0}}},
         VnlSolStatIntUnBndInf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int32_t level : {VnlPreFree, VnlPreOff}) {
            if (level == VnlPreOff && !c.decidedWhenOff) continue;
            Facade f(c.lp);
            const std::vector<int32_t> types(c.lp.cols.size(), VnlVarTypeInt);
            f.solver.SetColumnTypes(types.data());
            f.solver.SetPrmInt(VnlPrmIntLogLevel, 1);
            f.model().GetEnv().SetConsoleOutput(false);
            LogCapture log(f.model().GetEnv());
            const std::vector<double> image = f.Image();
            ASSERT_EQ(f.Solve(level), VnlRetOk);
            EXPECT_EQ(f.solver.GetSolutionStatus(), c.status);
            EXPECT_EQ(f.Image(), image);
            EXPECT_NE(log.Text().find(c.status == VnlSolStatIntInf
                                          ? "Problem is integer infeasible"
                                          : "Problem is either integer infeasible or unbounded"),
                      std::string::npos)
                << log.Text();
        }
    }
    // Undecided, the MIP goes on to branch and cut, which solves it.
    Facade f(ReducibleLp());
    const std::vector<int32_t> types(4, VnlVarTypeInt);
    f.solver.SetColumnTypes(types.data());
    const std::vector<double> image = f.Image();
    EXPECT_EQ(f.Solve(VnlPreFree), VnlRetOk);
    EXPECT_EQ(f.Image(), image);
}

// Bounds beyond 1e20 and ranges narrower than the tolerance are normalised
// for the solve; the model keeps them as given at every level, also when
// presolve reduces nothing.
TEST(PresolveSolveTest, NormalisedBoundsComeBackAtEveryLevel) {
    LpData lp;
    lp.rows = {{VnlBndRa, -1e25, 4, 0}, {VnlBndRa, 1, 1 + 1e-7, 0}};
    lp.cols = {{VnlBndRa, 0, 1e25, -1}, {VnlBndRa, 0, 3, -1}};
    lp.a = {{1, 1}, {1, -1}};
    for (const int32_t level : {VnlPreOff, VnlPreFree, VnlPreFull}) {
        SCOPED_TRACE(level);
        Facade f(lp);
        const std::vector<double> image = f.Image();
        ASSERT_EQ(f.Solve(level), VnlRetOk);
        EXPECT_EQ(f.Image(), image);
        ASSERT_EQ(f.solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_NEAR(f.solver.GetPrimalObjective(), -4, 1e-6);
    }
}

struct StopAt {
    int32_t where;
    int32_t calls = 0;
};

int32_t stopAt(int32_t where, void*, void* user) {
    auto* s = static_cast<StopAt*>(user);
    if (where != s->where) return 0;
    ++s->calls;
    return 1;
}

TEST(PresolveSolveTest, AUserStopInPresolveEndsWithCode32AndTheModelAsItWas) {
    for (const int32_t where : {int32_t(VnlWhereOptSimPreLog), int32_t(VnlWhereTick)}) {
        SCOPED_TRACE(where);
        Facade f(ReducibleLp());
        f.solver.SetPrmInt(VnlPrmIntLogLevel, 0);
        const std::vector<double> image = f.Image();
        StopAt stop{where};
        f.model().SetCallback(&stopAt, &stop);
        f.model().GetEnv().SetConsoleOutput(false);
        LogCapture log(f.model().GetEnv());
        int32_t code = 0;
        try {
            f.model().Optimize();
        } catch (const Exc& e) {
            code = e.code;
        }
        EXPECT_EQ(code, VnlRetUserTerm);
        EXPECT_GT(stop.calls, 0);
        EXPECT_EQ(f.Image(), image);
        // The line is written at log level 0 too.
        bool logged = false;
        for (const std::string& line : log.Lines())
            logged = logged || line.find("Abort presolve due to user request") != std::string::npos;
        EXPECT_TRUE(logged);
        // The next solve without the stop reaches the optimum.
        f.model().SetCallback(nullptr, nullptr);
        ASSERT_EQ(f.Solve(VnlPreFree), VnlRetOk);
        EXPECT_NEAR(f.solver.GetPrimalObjective(), -1, 1e-9);
    }
}

// Interrupts the solve at the log's piece numbered at, once: the presolve
// of a MIP reports no events, but logs its passes.
struct InterruptAtLogPiece {
    MipSolver* solver = nullptr;
    int32_t at = 0;
    int32_t pieces = 0;
    bool armed = true;
    std::string text;
    static void collect(int, const char* piece, void* self) {
        auto* s = static_cast<InterruptAtLogPiece*>(self);
        s->text += piece;
        if (s->armed && ++s->pieces == s->at) s->solver->Interrupt();
    }
};

// Minimise -0.0075886 a - 89600 b + 5631 x - 353.903 u + 3.677e-7 n - 84.62 k
// over 9.6475 a - 579000 b + 8.24014 x >= -578989.332715 and
// 0.00622 a + 0.00648 b + 847 x <= 6625.59808, a, b binary, x in
// [0, 116.2], u in [0, 261.4], n integer in [-1, 8], k in {0, 1}: a = b = 1,
// the least x the first row allows, u = 261.4, n = -1, k = 1. Interrupted at
// each of its events in turn: a stop inside the presolve left the model's
// solution in the presolve's compressed index space, and the next solve's
// presolve, deleting its rows again, failed with an internal error or
// crashed. Each next solve reaches the optimum.
TEST(PresolveSolveTest, AMipStoppedInsideItsPresolveSolvesAgainToItsOptimum) {
    LpData lp;
    lp.rows = {{VnlBndLo, -578989.332715, 0, 0}, {VnlBndUp, 0, 6625.59808, 0}};
    lp.cols = {{VnlBndRa, 0, 1, -0.0075886}, {VnlBndRa, 0, 1, -89600},  {VnlBndRa, 0, 116.2, 5631},
               {VnlBndRa, 0, 261.4, -353.903}, {VnlBndRa, -1, 8, 3.677e-7}, {VnlBndRa, 0, 1, -84.62}};
    lp.a = {{9.6475, -579000, 8.24014, 0, 0, 0}, {0.00622, 0.00648, 847, 0, 0, 0}};
    const double x = (-578989.332715 - 9.6475 + 579000) / 8.24014;
    const double optimum = -0.0075886 - 89600 + 5631 * x - 353.903 * 261.4 - 3.677e-7 - 84.62;
    const std::vector<int32_t> types = {VnlVarTypeBin, VnlVarTypeBin, VnlVarTypeCont,
                                        VnlVarTypeCont, VnlVarTypeInt, VnlVarTypeInt};
    bool stoppedInPresolve = false;
    for (int32_t at = 1; at <= 400; ++at) {
        SCOPED_TRACE(at);
        Facade f(lp);
        f.solver.SetColumnTypes(types.data());
        f.model().GetEnv().SetConsoleOutput(false);
        f.solver.SetPrmInt(VnlPrmIntLogLevel, 3);
        InterruptAtLogPiece stop;
        stop.solver = &f.solver;
        stop.at = at;
        f.model().GetEnv().SetUtf8LogCallback(&InterruptAtLogPiece::collect, &stop);
        const int32_t first = f.Solve(VnlPreFree);
        stoppedInPresolve =
            stoppedInPresolve || stop.text.find("Abort presolve due to user request") != std::string::npos;
        stop.armed = false;
        ASSERT_EQ(f.Solve(VnlPreFree), VnlRetOk);
        ASSERT_EQ(f.solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_NEAR(f.solver.GetPrimalObjective(), optimum, 1e-6 * std::fabs(optimum));
        if (first == VnlRetOk && stop.pieces < at) break;
    }
    EXPECT_TRUE(stoppedInPresolve);
}

// A solution left infeasible by an earlier solve is no verdict on the
// repaired problem solved from it.
TEST(PresolveSolveTest, AnInfeasibleHotstartDoesNotDecideTheNextSolve) {
    LpData lp;
    lp.rows = {{VnlBndLo, 5, 0, 0}};
    lp.cols = {{VnlBndRa, 0, 2, 1}, {VnlBndRa, 0, 2, 1}};
    lp.a = {{1, 1}};
    Facade f(lp);
    ASSERT_EQ(f.Solve(VnlPreFull), VnlRetOk);
    ASSERT_EQ(f.solver.GetSolutionStatus(), VnlSolStatPrimInf);
    const double upper[2] = {3, 3};
    f.solver.SetColumnUpperBounds(upper);
    f.solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
    ASSERT_EQ(f.Solve(VnlPreFull), VnlRetOk);
    EXPECT_EQ(f.solver.GetSolutionStatus(), VnlSolStatOpt);
    EXPECT_NEAR(f.solver.GetPrimalObjective(), 5, 1e-9);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// An LP rich in what the tightening passes take: rows whose activity range
// meets a bound at one end (forcing), misses the bounds (infeasible) or lies
// inside them (redundant sides), and continuous column singletons with costs
// that push them against their rows (dominated).
LpData RandomTighteningLp(uint32_t seed) {
    std::mt19937 rng(seed * 104729u + 5u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LpData lp;
    const int32_t m = pick(2, 7), n = pick(2, 8);
    for (int32_t j = 0; j < n; ++j) {
        const double l = pick(-2, 1), cost = pick(-3, 3);
        const int kind = pick(0, 9);
        lp.cols.push_back(kind < 6   ? Bound{VnlBndRa, l, l + pick(1, 3), cost}
                          : kind < 8 ? Bound{VnlBndLo, l, 0, cost}
                          : kind < 9 ? Bound{VnlBndUp, 0, l + 2, cost}
                                     : Bound{VnlBndFr, 0, 0, cost});
    }
    lp.a.assign(m, std::vector<double>(n, 0.0));
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (pick(0, 9) < 4) {
                const int v = pick(-3, 3);
                lp.a[i][j] = v == 0 ? 1 : v;
            }
    // A third of the columns end up in a single row.
    for (int32_t j = 0; j < n; ++j)
        if (pick(0, 2) == 0) {
            const int32_t keep = pick(0, m - 1);
            for (int32_t i = 0; i < m; ++i)
                if (i != keep) lp.a[i][j] = 0;
            if (lp.a[keep][j] == 0) lp.a[keep][j] = pick(0, 1) ? 1 : -2;
        }
    std::vector<double> x0;
    for (const Bound& b : lp.cols) x0.push_back(PointIn(rng, b));
    for (int32_t i = 0; i < m; ++i) {
        // The activity range over the column bounds (infinite where a column
        // lacks the bound its term needs) and the activity at x0.
        double lo = 0, up = 0, at = 0;
        bool loFinite = true, upFinite = true;
        for (int32_t j = 0; j < n; ++j) {
            const double a = lp.a[i][j];
            if (a == 0) continue;
            const double l = lowerOf(lp.cols[j]), u = upperOf(lp.cols[j]);
            at += a * x0[j];
            if (a > 0) {
                if (l > -kInf) lo += a * l; else loFinite = false;
                if (u < kInf) up += a * u; else upFinite = false;
            } else {
                if (u < kInf) lo += a * u; else loFinite = false;
                if (l > -kInf) up += a * l; else upFinite = false;
            }
        }
        const int kind = pick(0, 9);
        Bound b{VnlBndRa, at - pick(0, 2), at + pick(0, 2), 0};
        if (kind < 3 && upFinite) b = {VnlBndLo, up - (pick(0, 4) == 0 ? 1 : 0), 0, 0};  // forcing at the maximum
        else if (kind < 5 && loFinite) b = {VnlBndUp, 0, lo + (pick(0, 4) == 0 ? 1 : 0), 0};  // at the minimum
        else if (kind < 6 && upFinite) b = {VnlBndLo, up + 1, 0, 0};  // out of reach
        else if (kind < 8 && upFinite) b = {VnlBndUp, 0, up + pick(0, 2), 0};  // a redundant side
        else if (kind < 9 && loFinite && upFinite) b = {VnlBndRa, lo - pick(0, 2), up + pick(0, 2), 0};
        else if (kind < 10 && pick(0, 1)) b = {VnlBndFx, at, at, 0};
        lp.rows.push_back(b);
    }
    return lp;
}

// The status CLP gives the problem as stated: optimal, primal infeasible or
// dual infeasible; 0 when it says none of these. CLP can call an unbounded
// problem infeasible: which of the two it is, its run without costs says
// (a feasible point makes a problem without optimum unbounded).
int32_t ClpStatus(const LpData& lp, uint32_t seed) {
    const auto run = [&](const LpData& what) {
        Facade f(what);
        const std::string file = ::testing::TempDir() + "tighten_seed_" + std::to_string(seed) + ".mps";
        f.solver.WriteProblem(file.c_str());
        const PeerResult clp = RunClp(file);
        std::remove(file.c_str());
        return clp;
    };
    const PeerResult clp = run(lp);
    if (clp.optimal) return VnlSolStatOpt;
    if (clp.output.find("PrimalInfeasible") == std::string::npos &&
        clp.output.find("DualInfeasible") == std::string::npos)
        return 0;
    LpData feasibility = lp;
    for (Bound& b : feasibility.cols) b.cost = 0;
    return run(feasibility).optimal ? VnlSolStatDualInf : VnlSolStatPrimInf;
}

// Forcing, redundant and dominated structures through presolve and back,
// as the other random problems go; the problems presolve decides get the
// status CLP finds (infeasible and unbounded agree in either order only on
// a problem without a feasible point).
TEST(PresolveSolveTest, TighteningRichLpsMatchTheDirectSolveAndClpsVerdict) {
    const bool clp = ClpAvailable();
    Tally tally;
    int32_t verdicts = 0, decidedWithoutSimplex = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        const LpData lp = RandomTighteningLp(seed);
        CheckLp(lp, seed, clp && seed % 8 == 0, tally);
        if (HasFatalFailure() || HasFailure()) break;
        Facade f(lp);
        f.solver.SetPrmInt(VnlPrmIntLogLevel, 1);
        f.model().GetEnv().SetConsoleOutput(false);
        LogCapture log(f.model().GetEnv());
        ASSERT_EQ(f.Solve(VnlPreFree), VnlRetOk);
        const int32_t status = f.solver.GetSolutionStatus();
        // The presolved problem's optimum, undone, is one of the problem as
        // stated: no further simplex run on it is needed.
        EXPECT_EQ(log.Text().find("Solution needs cleaning"), std::string::npos)
            << "seed " << seed << "\n" << Describe(lp);
        if (HasFailure()) break;
        if (status != VnlSolStatPrimInf && status != VnlSolStatDualInf) continue;
        if (f.model().GetInfoInt().entries[VnlInfoIntSimIter].value == 0) ++decidedWithoutSimplex;
        // A sixth of them go to CLP, which keeps the test quick.
        if (!clp || seed % 6 != 0) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Describe(lp));
        const int32_t peer = ClpStatus(lp, seed);
        ++verdicts;
        EXPECT_TRUE(SameOutcome(lp, status, peer)) << status << " vs CLP " << peer;
        if (HasFailure()) break;
    }
    EXPECT_GT(tally.optimal, 300);
    EXPECT_GT(tally.decided, 300);
    EXPECT_GT(decidedWithoutSimplex, 200);
    if (clp) {
        EXPECT_GT(verdicts, 150);
    }
    std::printf("optimal %d, infeasible or unbounded %d (%d without a simplex run), checked by CLP %d, verdicts "
                "compared with CLP %d\n",
                tally.optimal, tally.decided, decidedWithoutSimplex, tally.clp, verdicts);
}

}  // namespace
}  // namespace mipsolver::test
