// Netlib LPs solved with presolve at its default and without: the same
// optimum to 1e-7 relative, a restored solution as primal and dual feasible
// on the problem as given as the direct one, and the caller's data
// unchanged. A few small problems run with the ordinary tests, the rest
// under the label "long".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// The problem as the loader gave it, dense where it is small enough to be.
struct Stated {
    int32_t m = 0, n = 0;
    std::vector<int32_t> rowKeys, colKeys;
    std::vector<double> rowLo, rowUp, colLo, colUp, costs;
    std::vector<std::vector<std::pair<int32_t, double>>> rowEntries;

    explicit Stated(MipModel& model) {
        model.GetNumRows(&m);
        model.GetNumColumns(&n);
        rowKeys.resize(m);
        rowLo.resize(m);
        rowUp.resize(m);
        colKeys.resize(n);
        colLo.resize(n);
        colUp.resize(n);
        costs.resize(n);
        model.GetRowBoundKeys(rowKeys.data());
        model.GetRowLowerBounds(rowLo.data());
        model.GetRowUpperBounds(rowUp.data());
        model.GetColumnBoundKeys(colKeys.data());
        model.GetColumnLowerBounds(colLo.data());
        model.GetColumnUpperBounds(colUp.data());
        model.GetColumnCosts(costs.data());
        std::vector<int32_t> index(n);
        std::vector<double> value(n);
        rowEntries.resize(m);
        for (int32_t i = 0; i < m; ++i) {
            int32_t count = 0;
            model.GetRow(i, &count, index.data(), value.data());
            for (int32_t e = 0; e < count; ++e) rowEntries[i].emplace_back(index[e], value[e]);
        }
    }

    void CopyInto(MipSolver& to) const {
        to.AddRows(m);
        to.AddColumns(n);
        to.SetRowBoundKeys(rowKeys.data());
        to.SetRowLowerBounds(rowLo.data());
        to.SetRowUpperBounds(rowUp.data());
        to.SetColumnBoundKeys(colKeys.data());
        to.SetColumnLowerBounds(colLo.data());
        to.SetColumnUpperBounds(colUp.data());
        to.SetObjective(costs.data());
        for (int32_t i = 0; i < m; ++i)
            for (const auto& [j, a] : rowEntries[i]) to.SetCoefficient(i, j, a);
    }
};

bool hasLower(int32_t key) { return key == VnlBndLo || key == VnlBndRa || key == VnlBndFx; }
bool hasUpper(int32_t key) { return key == VnlBndUp || key == VnlBndRa || key == VnlBndFx; }

// The largest violations of a solution of the stated problem: of a bound
// (columns and row activities) and of the dual conditions (the reduced
// costs' agreement with c - A^T y and their signs, the row duals' signs),
// each relative to 1 + the size of what it is measured against.
struct Violations {
    double primal = 0, dual = 0;
};

Violations Measure(const Stated& p, MipModel& model) {
    std::vector<double> x(p.n), y(p.m), d(p.n);
    model.GetPrimalValues(x.data());
    model.GetRowDuals(y.data());
    model.GetReducedCosts(d.data());
    Violations v;
    const auto primal = [&](double value, int32_t key, double lo, double up) {
        if (hasLower(key)) v.primal = std::max(v.primal, (lo - value) / (1 + std::fabs(lo)));
        if (hasUpper(key)) v.primal = std::max(v.primal, (value - up) / (1 + std::fabs(up)));
    };
    // A dual that pushes a variable against a side it is not at.
    const auto dual = [&](double value, double dj, int32_t key, double lo, double up) {
        const double tol = 1e-6;
        const bool atLower = hasLower(key) && value <= lo + tol * (1 + std::fabs(lo));
        const bool atUpper = hasUpper(key) && value >= up - tol * (1 + std::fabs(up));
        if (!atLower) v.dual = std::max(v.dual, dj);
        if (!atUpper) v.dual = std::max(v.dual, -dj);
    };
    std::vector<double> aty(p.n, 0.0);
    for (int32_t i = 0; i < p.m; ++i) {
        double r = 0;
        for (const auto& [j, a] : p.rowEntries[i]) {
            r += a * x[j];
            aty[j] += a * y[i];
        }
        primal(r, p.rowKeys[i], p.rowLo[i], p.rowUp[i]);
        dual(r, y[i], p.rowKeys[i], p.rowLo[i], p.rowUp[i]);
    }
    for (int32_t j = 0; j < p.n; ++j) {
        primal(x[j], p.colKeys[j], p.colLo[j], p.colUp[j]);
        dual(x[j], d[j], p.colKeys[j], p.colLo[j], p.colUp[j]);
        const double reduced = p.costs[j] - aty[j];
        v.dual = std::max(v.dual, std::fabs(reduced - d[j]) / (1 + std::fabs(p.costs[j])));
    }
    return v;
}

struct Solved {
    int32_t code = 0, status = 0;
    double objective = 0;
    Violations violations;
};

Solved Solve(const Stated& p, int32_t level) {
    MipSolver solver;
    solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
    p.CopyInto(solver);
    solver.SetPrmInt(VnlPrmIntPresolve, level);
    Solved s;
    try {
        solver.Optimize();
    } catch (const MipSolverException& e) {
        s.code = e.GetCode();
    }
    s.status = solver.GetSolutionStatus();
    s.objective = solver.GetPrimalObjective();
    s.violations = Measure(p, *solver.GetHandle().model);
    // The caller's data are as stated.
    const Stated after(*solver.GetHandle().model);
    EXPECT_EQ(after.rowKeys, p.rowKeys);
    EXPECT_EQ(after.rowLo, p.rowLo);
    EXPECT_EQ(after.rowUp, p.rowUp);
    EXPECT_EQ(after.colKeys, p.colKeys);
    EXPECT_EQ(after.colLo, p.colLo);
    EXPECT_EQ(after.colUp, p.colUp);
    EXPECT_EQ(after.costs, p.costs);
    EXPECT_EQ(after.rowEntries, p.rowEntries);
    return s;
}

void CheckProblem(const std::string& name) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
    const Stated p(*loaded.model);
    const Solved direct = Solve(p, VnlPreOff);
    const Solved presolved = Solve(p, VnlPreFree);
    ASSERT_EQ(direct.code, 0);
    ASSERT_EQ(presolved.code, 0);
    ASSERT_EQ(direct.status, VnlSolStatOpt);
    ASSERT_EQ(presolved.status, VnlSolStatOpt);
    EXPECT_LE(std::fabs(presolved.objective - direct.objective), 1e-7 * std::max(1.0, std::fabs(direct.objective)))
        << presolved.objective << " vs " << direct.objective;
    // As feasible as the direct solve's solution, within the tolerances.
    EXPECT_LE(presolved.violations.primal, std::max(1e-6, 10 * direct.violations.primal));
    EXPECT_LE(presolved.violations.dual, std::max(1e-6, 10 * direct.violations.dual));
}

// Solved, then every seventh cost raised by 10 % plus 1 and solved again
// from the kept solution with presolve at Full for the hotstart (the
// reductions keep its basis and duals usable): the outcome of a direct
// solve of the changed problem and, when optimal, CLP's optimum, a feasible
// solution, and the caller's data as changed.
void CheckHotResolve(const std::string& name) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
    Stated p(*loaded.model);
    MipSolver solver;
    solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
    p.CopyInto(solver);
    ASSERT_NO_THROW(solver.Optimize());
    ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    for (int32_t j = 0; j < p.n; j += 7) p.costs[j] = 1.1 * p.costs[j] + 1.0;
    solver.SetObjective(p.costs.data());
    solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
    ASSERT_NO_THROW(solver.Optimize());
    // A raised cost can open an unbounded direction: the direct solve of
    // the changed problem says which outcome is right.
    const Solved direct = Solve(p, VnlPreOff);
    ASSERT_EQ(direct.code, 0);
    ASSERT_EQ(solver.GetSolutionStatus(), direct.status);
    if (direct.status != VnlSolStatOpt) return;
    const std::string file = ::testing::TempDir() + "hot_" + std::to_string(getpid()) + "_" + name + ".mps";
    solver.WriteProblem(file.c_str());
    const PeerResult clp = RunClp(file);
    std::remove(file.c_str());
    ASSERT_TRUE(clp.optimal) << clp.output;
    EXPECT_TRUE(CloseRelative(solver.GetPrimalObjective(), clp.objective, 1e-6))
        << solver.GetPrimalObjective() << " vs CLP " << clp.objective;
    const Violations v = Measure(p, *solver.GetHandle().model);
    EXPECT_LE(v.primal, 1e-6);
    EXPECT_LE(v.dual, 1e-6);
    const Stated after(*solver.GetHandle().model);
    EXPECT_EQ(after.costs, p.costs);
    EXPECT_EQ(after.colLo, p.colLo);
    EXPECT_EQ(after.rowLo, p.rowLo);
}

const std::vector<std::string> kSmall = {"afiro", "adlittle", "sc50a", "sc50b", "blend", "kb2", "share2b", "stocfor1"};

std::vector<std::string> LongProblems() {
    std::vector<std::string> names;
    for (const std::string& name : tarvek::test::NetlibProblems())
        if (name != "forplan" && std::find(kSmall.begin(), kSmall.end(), name) == kSmall.end()) names.push_back(name);
    return names;
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

class PresolveNetlibTest : public ::testing::TestWithParam<std::string> {};
class PresolveNetlibLongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PresolveNetlibTest, SameOptimumAndFeasibleSolution) { CheckProblem(GetParam()); }
TEST_P(PresolveNetlibLongTest, SameOptimumAndFeasibleSolution) { CheckProblem(GetParam()); }
TEST_P(PresolveNetlibTest, HotResolveAfterACostChangeReachesClpsOptimum) { CheckHotResolve(GetParam()); }
TEST_P(PresolveNetlibLongTest, HotResolveAfterACostChangeReachesClpsOptimum) { CheckHotResolve(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Netlib, PresolveNetlibTest, ::testing::ValuesIn(kSmall), Name);
INSTANTIATE_TEST_SUITE_P(Netlib, PresolveNetlibLongTest, ::testing::ValuesIn(LongProblems()), Name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresolveNetlibLongTest);

}  // namespace
}  // namespace mipsolver::test
