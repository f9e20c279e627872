// The duplicate, scaling, coefficient and sparsification records on small
// LPs with a unique optimum: CLP solves the original and the reduced
// problem, the record is undone from CLP's reduced solution, and the values,
// row activities, duals, reduced costs and statuses that come back must be
// CLP's solution of the original; solutions kept in pools (primal only, dual
// only) come back with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "DenseLp.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "PeerSolvers.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveColumnDuplicates.h"
#include "presolve/PresolveRowDuplicates.h"
#include "presolve/PresolveRowSparsify.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveTightCoeff.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

struct Lp {
    std::vector<Bounded> rows, cols;
    Dense a;
    int32_t m() const { return static_cast<int32_t>(rows.size()); }
    int32_t n() const { return static_cast<int32_t>(cols.size()); }
};

// An optimum as CLP prints it, with the statuses its values imply (the
// problems are chosen nondegenerate, so a variable strictly inside its
// bounds is basic and one on a bound is not).
struct Optimum {
    bool optimal = false;
    std::vector<double> xs, y, x, d;
    std::vector<int8_t> ks, kx;
};

int8_t StatusOf(const Bounded& b, double v) {
    constexpr double kOnBound = 1e-7;
    if (b.key == VnlBndFx) return VnlStaFx;
    if (HasLowerBound(b.key) && std::fabs(v - b.lower) <= kOnBound) return VnlStaLo;
    if (HasUpperBound(b.key) && std::fabs(v - b.upper) <= kOnBound) return VnlStaUp;
    return VnlStaBa;
}

void Load(MipSolver& solver, const Lp& lp) {
    solver.AddRows(lp.m());
    solver.AddColumns(lp.n());
    std::vector<int32_t> keys;
    std::vector<double> lo, up, c;
    for (const Bounded& b : lp.cols)
        keys.push_back(b.key), lo.push_back(b.lower), up.push_back(b.upper), c.push_back(b.cost);
    solver.SetColumnBoundKeys(keys.data());
    solver.SetColumnLowerBounds(lo.data());
    solver.SetColumnUpperBounds(up.data());
    solver.SetObjective(c.data());
    keys.clear(), lo.clear(), up.clear();
    for (const Bounded& b : lp.rows) keys.push_back(b.key), lo.push_back(b.lower), up.push_back(b.upper);
    solver.SetRowBoundKeys(keys.data());
    solver.SetRowLowerBounds(lo.data());
    solver.SetRowUpperBounds(up.data());
    for (int32_t i = 0; i < lp.m(); ++i)
        for (int32_t j = 0; j < lp.n(); ++j)
            if (lp.a[i][j] != 0.0) solver.SetCoefficient(i, j, lp.a[i][j]);
    solver.SetPrmInt(VnlPrmIntLogLevel, 0);
    solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
}

// CLP's dual simplex on the problem, read back from its solution file
// (rows, then columns: index, name, value, dual).
Optimum SolveWithClp(const Lp& lp) {
    Optimum out;
    const std::string file = ::testing::TempDir() + "roundtrip_" + std::to_string(getpid()) + ".mps";
    const std::string solution = file + ".sol";
    {
        MipSolver solver;
        Load(solver, lp);
        solver.WriteProblem(file.c_str());
    }
    const std::string command = "clp '" + file + "' -primalt 1e-10 -dualt 1e-10 -dualsimplex -printingOptions all "
                                "-solu '" + solution + "' > /dev/null 2>&1";
    const int rc = std::system(command.c_str());
    std::remove(file.c_str());
    if (rc != 0) return out;
    FILE* f = std::fopen(solution.c_str(), "r");
    if (!f) return out;
    char line[512];
    std::vector<double> values, duals;
    while (std::fgets(line, sizeof line, f)) {
        if (std::string(line).find("Optimal") != std::string::npos) out.optimal = true;
        int index = 0;
        char name[128];
        double value = 0, dual = 0;
        if (std::sscanf(line, " %d %127s %lf %lf", &index, name, &value, &dual) == 4)
            values.push_back(value), duals.push_back(dual);
    }
    std::fclose(f);
    std::remove(solution.c_str());
    if (static_cast<int32_t>(values.size()) != lp.m() + lp.n()) out.optimal = false;
    if (!out.optimal) return out;
    out.xs.assign(values.begin(), values.begin() + lp.m());
    out.y.assign(duals.begin(), duals.begin() + lp.m());
    out.x.assign(values.begin() + lp.m(), values.end());
    out.d.assign(duals.begin() + lp.m(), duals.end());
    for (int32_t i = 0; i < lp.m(); ++i) out.ks.push_back(StatusOf(lp.rows[i], out.xs[i]));
    for (int32_t j = 0; j < lp.n(); ++j) out.kx.push_back(StatusOf(lp.cols[j], out.x[j]));
    return out;
}

// The problem as the engine holds it.
struct Problem {
    explicit Problem(const Lp& lp) : m(lp.m()), n(lp.n()) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        FillBounded(rows, lp.rows);
        FillBounded(cols, lp.cols);
        AppendDenseColumns(matrix, lp.a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        matrixT.SyncCacheSize();
        matrixT.MakeTranspose(matrix, true);
        env.GetMemory()->Resize(m, n, m + n);
        solution.AddRows(m);
        solution.AddColumns(n);
    }
    // The working problem: rows that are not free (their indices in
    // `kept`), every column.
    Lp Working(std::vector<int32_t>& kept) {
        matrix.FlushPending();
        matrixT.FlushPending();
        Lp lp;
        kept.clear();
        for (int32_t i = 0; i < m; ++i) {
            if (rows.GetBoundKeys()[i] == VnlBndFr) continue;
            kept.push_back(i);
            lp.rows.push_back({rows.GetBoundKeys()[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i], 0});
        }
        for (int32_t j = 0; j < n; ++j)
            lp.cols.push_back({cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j],
                               cols.GetCosts()[j]});
        for (int32_t i : kept) {
            std::vector<double> row(n, 0.0);
            for (int32_t j = 0; j < n; ++j) row[j] = matrix.GetCoefficient(i, j);
            lp.a.push_back(row);
        }
        return lp;
    }
    // Everything a round trip must give back of the problem itself.
    std::vector<double> Image() {
        matrix.FlushPending();
        matrixT.FlushPending();
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols})
            for (int32_t k = 0; k < d->GetCount(); ++k) {
                const uint8_t key = d->GetBoundKeys()[k];
                v.insert(v.end(), {double(key), d->GetCosts()[k], HasLowerBound(key) ? d->GetLowerBounds()[k] : 0.0,
                                   HasUpperBound(key) ? d->GetUpperBounds()[k] : 0.0, double(d->GetTypes()[k])});
            }
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j) v.push_back(matrix.GetCoefficient(i, j));
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < m; ++i) v.push_back(matrixT.GetCoefficient(j, i));
        return v;
    }

    Env env{nullptr};
    int32_t m, n;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    FlagHistory<33> history;
    Lu lu{&env, &matrix};
    MipSolution solution{&env};
};

// Writes an optimum into a solution: rows of the working problem from
// `kept` (other rows: activity from the values, dual 0, basic).
void Store(MipSolution& s, const Optimum& o, const std::vector<int32_t>& kept, Problem& p) {
    const int32_t m = s.GetNumRows(), n = s.GetNumCols();
    if (HoldsPrimal(s)) {
        for (int32_t j = 0; j < n; ++j) s.GetXx()[j] = o.x[j], s.GetKx()[j] = o.kx[j];
        for (int32_t i = 0; i < m; ++i) {
            double r = 0;
            for (int32_t j = 0; j < n; ++j) r += p.matrix.GetCoefficient(i, j) * o.x[j];
            s.GetXs()[i] = r;
            s.GetKs()[i] = VnlStaBa;
        }
        for (size_t k = 0; k < kept.size(); ++k) s.GetXs()[kept[k]] = o.xs[k], s.GetKs()[kept[k]] = o.ks[k];
    }
    if (HoldsDual(s)) {
        for (int32_t j = 0; j < n; ++j) s.GetRc()[j] = o.d[j];
        for (int32_t i = 0; i < m; ++i) s.GetY()[i] = 0.0, s.GetYs()[i] = 0.0;
        for (size_t k = 0; k < kept.size(); ++k) s.GetY()[kept[k]] = o.y[k], s.GetYs()[kept[k]] = o.y[k];
    }
}

struct EngineRun {
    explicit EngineRun(Problem& p)
        : p(p),
          engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT, &p.history,
                 &p.lu, &p.solution, &primal, &dual, nullptr, &p.intInfo, &p.dblInfo, nullptr, nullptr, nullptr,
                 nullptr),
          wrapper(engine) {
        wrapper.CountAll(engine.GetRunStats(), 0);
        engine.GetRunStats()[1].CopyCounters(engine.GetRunStats()[0]);
        engine.ComputeRowActivities(wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                    wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, p.rows,
                                    p.cols, false, false);
    }
    PresolveStatistics* stats() { return engine.GetRunStats(); }
    void UndoAll() {
        PostsolveContext ctx(&p.env, &engine, wrapper.numRows, wrapper.numCols, wrapper.numBinaries,
                             wrapper.numIntegers, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, wrapper.objConstant,
                             &p.solution, &p.matrix, &p.matrixT, &p.intInfo, &p.dblInfo, wrapper.primalPool,
                             wrapper.dualPool, wrapper.rayPool, &engine.GetActionStack(), 1e-6, 1e-6, 1e-6, 1e-6,
                             1e-12, 1e-4);
        PresolveActionStack& stack = engine.GetActionStack();
        while (!stack.empty()) {
            PresolveAction* a = stack.back();
            stack.pop_back();
            a->Postsolve(stats(), ctx);
            engine.ReleaseAction(a);
        }
    }

    Problem& p;
    MipSolutionPool primal{&p.env};
    MipSolutionPool dual{&p.env};
    InternPresolve engine;
    PresolveWorkWrapper wrapper;
};

// What a round trip compares.
struct Check {
    bool duals = true;          // the main solution's duals and reduced costs
    bool dualOnlyPool = true;   // the dual-only pooled copy's
    // The original optimum, carried along by the apply, is the reduced
    // problem's (values, activities, duals and reduced costs).
    bool carried = true;
};

// Applies the reduction to the LP, lets CLP solve what is left, undoes it
// from CLP's solution and compares with CLP's optimum of the original. The
// reduction may inspect the run (and the problem) before the solve through
// `after`.
void RoundTrip(const Lp& lp, const std::function<void(EngineRun&)>& apply, Check check = {},
               const std::function<void(EngineRun&, Problem&)>& after = nullptr) {
    const Optimum original = SolveWithClp(lp);
    ASSERT_TRUE(original.optimal);
    Problem p(lp);
    const std::vector<double> image = p.Image();
    std::vector<int32_t> all;
    for (int32_t i = 0; i < p.m; ++i) all.push_back(i);
    Store(p.solution, original, all, p);
    EngineRun run(p);
    {
        MipSolution primalOnly(p.solution), dualOnly(p.solution);
        primalOnly.DropPart(MipSolution::PrimalOnly);
        dualOnly.DropPart(MipSolution::DualOnly);
        ASSERT_TRUE(run.primal.Insert(primalOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
        ASSERT_TRUE(run.dual.Insert(dualOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
    }
    apply(run);
    if (after) after(run, p);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<int32_t> kept;
    const Lp reduced = p.Working(kept);
    const Optimum sol = SolveWithClp(reduced);
    ASSERT_TRUE(sol.optimal);
    if (check.carried) {
        const double tol = 1e-7;
        const MipSolution& s = p.solution;
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_NEAR(s.GetXsConst()[kept[k]], sol.xs[k], tol) << "carried activity of row " << kept[k];
            EXPECT_NEAR(s.GetYConst()[kept[k]], sol.y[k], tol) << "carried dual of row " << kept[k];
        }
        for (int32_t j = 0; j < p.n; ++j) {
            EXPECT_NEAR(s.GetXxConst()[j], sol.x[j], tol) << "carried value of column " << j;
            EXPECT_NEAR(s.GetRcConst()[j], sol.d[j], tol) << "carried reduced cost of column " << j;
        }
    }
    Store(p.solution, sol, kept, p);
    Store(*run.primal.GetSolution(0), sol, kept, p);
    Store(*run.dual.GetSolution(0), sol, kept, p);
    run.UndoAll();
    EXPECT_EQ(p.Image(), image);
    const double tol = 1e-7;
    for (MipSolution* s : {&p.solution, run.primal.GetSolution(0), run.dual.GetSolution(0)}) {
        const char* which = s == &p.solution ? "solution" : s == run.primal.GetSolution(0) ? "primal" : "dual";
        if (HoldsPrimal(*s)) {
            for (int32_t i = 0; i < p.m; ++i) {
                EXPECT_NEAR(s->GetXsConst()[i], original.xs[i], tol) << which << " activity of row " << i;
                EXPECT_EQ(s->GetKsConst()[i], original.ks[i]) << which << " status of row " << i;
            }
            for (int32_t j = 0; j < p.n; ++j) {
                EXPECT_NEAR(s->GetXxConst()[j], original.x[j], tol) << which << " value of column " << j;
                EXPECT_EQ(s->GetKxConst()[j], original.kx[j]) << which << " status of column " << j;
            }
        }
        if (HoldsDual(*s) && (s == &p.solution ? check.duals : HoldsPrimal(*s) || check.dualOnlyPool)) {
            for (int32_t i = 0; i < p.m; ++i)
                EXPECT_NEAR(s->GetYConst()[i], original.y[i], tol) << which << " dual of row " << i;
            for (int32_t j = 0; j < p.n; ++j)
                EXPECT_NEAR(s->GetRcConst()[j], original.d[j], tol) << which << " reduced cost of column " << j;
        }
    }
}

constexpr double kInf = 1e30;

// ---- Duplicate rows ----------------------------------------------------------

void ApplyRowDuplicates(EngineRun& r) {
    auto* rec = r.engine.NewRowDuplicates();
    r.engine.Push(rec);
    PresolveRowDuplicates::Apply(rec, r.stats(), r.wrapper);
}

TEST(PresolveRoundTripTest, DuplicateRowsMatchClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    struct Case {
        const char* name;
        Lp lp;
        bool dualOnly;  // whether a dual-only copy can tell the binding member
    };
    const std::vector<Case> cases = {
        // Factor 2: the member x0 <= 3 binds (2 x0 <= 8 does not); the
        // member's dual comes back as twice the merged row's.
        {"factor 2, the member binds",
         {{{VnlBndUp, 0, 8, 0}, {VnlBndUp, 0, 3, 0}, {VnlBndUp, 0, 10, 0}},
          {{VnlBndLo, 0, 0, -2}, {VnlBndRa, 0, 4, -1}},
          {{2, 0}, {1, 0}, {1, 1}}},
         false},
        // Factor -2: the member -x0 >= -3 is x0 <= 3 (key Lo becomes an
        // upper side of the merged row).
        {"factor -2, the member binds",
         {{{VnlBndUp, 0, 8, 0}, {VnlBndLo, -3, 0, 0}, {VnlBndUp, 0, 10, 0}},
          {{VnlBndLo, 0, 0, -2}, {VnlBndRa, 0, 4, -1}},
          {{2, 0}, {-1, 0}, {1, 1}}},
         false},
        // The representative binds, the member leaves with dual 0.
        {"factor 1/2, the representative binds",
         {{{VnlBndUp, 0, 3, 0}, {VnlBndUp, 0, 8, 0}, {VnlBndUp, 0, 10, 0}},
          {{VnlBndLo, 0, 0, -2}, {VnlBndRa, 0, 4, -1}},
          {{1, 0}, {2, 0}, {1, 1}}},
         true},
        // Opposite sides: a lower side from one row, an upper from the other,
        // the lower one binding.
        {"two rows make a range",
         {{{VnlBndUp, 0, 8, 0}, {VnlBndLo, 1, 0, 0}, {VnlBndUp, 0, 10, 0}},
          {{VnlBndRa, 0, 9, 2}, {VnlBndRa, 0, 4, 1}},
          {{2, 0}, {1, 0}, {1, 1}}},
         false},
        // Two-entry rows with factor -1.
        {"a negated pair",
         {{{VnlBndUp, 0, 6, 0}, {VnlBndUp, 0, -1, 0}, {VnlBndUp, 0, 10, 0}},
          {{VnlBndRa, 0, 5, -1}, {VnlBndRa, 0, 5, 1.5}},
          {{1, 2}, {-1, -2}, {1, -1}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip(c.lp, ApplyRowDuplicates, {true, c.dualOnly}, [](EngineRun& r, Problem& p) {
            EXPECT_EQ(r.engine.GetStatus(), 0);
            EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndFr);
        });
    }
}

TEST(PresolveRoundTripTest, MergedRowBoundsAndInfeasibleEquations) {
    struct Case {
        const char* name;
        Lp lp;
        bool infeasible;
        uint8_t key;  // of the representative after the merge
        double lower, upper;
    };
    const Bounded col{VnlBndRa, 0, 10, 1};
    const std::vector<Case> cases = {
        // Parallel rows are found up to sign; other factors show where a
        // row has one live entry (here y is fixed, so it does not count).
        {"2x + 4y <= 8 and x + 2y >= 1 make a range",
         {{{VnlBndUp, 0, 8, 0}, {VnlBndLo, 1, 0, 0}}, {col, {VnlBndFx, 0, 0, 1}}, {{2, 4}, {1, 2}}}, false, VnlBndRa,
         2, 8},
        {"a range closing within the tolerance is fixed",
         {{{VnlBndLo, 2, 0, 0}, {VnlBndUp, 0, 2 + 1e-8, 0}}, {col, col}, {{1, 1}, {1, 1}}}, false, VnlBndFx, 2, 2},
        // The equation x + y = 2 and x + y >= 3 exclude each other.
        {"an equation and a row excluding its value",
         {{{VnlBndFx, 2, 2, 0}, {VnlBndLo, 3, 0, 0}}, {col, col}, {{1, 1}, {1, 1}}}, true, VnlBndFx, 3, 2},
        {"an equation and a row excluding it from below",
         {{{VnlBndFx, 2, 2, 0}, {VnlBndUp, 0, 1, 0}}, {col, col}, {{1, 1}, {1, 1}}}, true, VnlBndFx, 2, 1},
        {"crossing ranges", {{{VnlBndRa, 0, 1, 0}, {VnlBndRa, 2, 3, 0}}, {col, col}, {{1, 1}, {1, 1}}}, true,
         VnlBndRa, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(c.lp);
        EngineRun run(p);
        ApplyRowDuplicates(run);
        EXPECT_EQ(run.engine.GetStatus() != 0, c.infeasible);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], c.key);
        EXPECT_NEAR(p.rows.GetLowerBounds()[0], c.lower, 1e-12);
        EXPECT_NEAR(p.rows.GetUpperBounds()[0], c.upper, 1e-12);
        EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndFr);
    }
}

// Factors too far from 1 are not merged, and with the primal hot start a
// member whose slack is not basic stays.
TEST(PresolveRoundTripTest, RowsLeftOutOfTheirGroup) {
    const Bounded col{VnlBndRa, 0, 10, 1};
    for (double f : {2e7, 1e-6}) {
        Problem p({{{VnlBndUp, 0, 8, 0}, {VnlBndUp, 0, 3, 0}}, {col}, {{f}, {1}}});
        EngineRun run(p);
        ApplyRowDuplicates(run);
        EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndUp) << f;
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndUp) << f;
        EXPECT_EQ(p.rows.GetUpperBounds()[0], 8) << f;
    }
    Problem p({{{VnlBndUp, 0, 8, 1}, {VnlBndUp, 0, 3, 0}}, {col}, {{2}, {1}}});
    EngineRun run(p);
    ApplyRowDuplicates(run);
    EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndUp) << "a row with a cost is no candidate";
}

// ---- Duplicate columns ------------------------------------------------------

void ApplyColumnDuplicates(EngineRun& r) {
    auto* rec = r.engine.NewColumnDuplicates();
    r.engine.Push(rec);
    PresolveColumnDuplicates::Apply(rec, r.stats(), r.wrapper);
}

// Columns 0 and 1 parallel on two rows (column 1 = ratio x column 0), beside
// a third column on the first row alone.
Lp ParallelPair(const Bounded& c0, const Bounded& c1, double ratio) {
    return {{{VnlBndUp, 0, 20, 0}, {VnlBndLo, -10, 0, 0}},
            {c0, c1, {VnlBndRa, 0, 1, 1}},
            {{1, ratio, 1}, {2, 2 * ratio, 0}}};
}

TEST(PresolveRoundTripTest, DuplicateColumnsMatchClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    struct Case {
        const char* name;
        Lp lp;
    };
    const std::vector<Case> cases = {
        // Column 0 = 2 x column 1 (single live entries in row 0), costs in
        // the same proportion: x' = x1 + 2 x0 in [0, 3 + 2 * 4]; the optimum
        // puts x' inside, so the split leaves one column basic.
        {"ratio 2, merged value inside",
         {{{VnlBndLo, 7, 0, 0}, {VnlBndUp, 0, 9, 0}},
          {{VnlBndRa, 0, 4, 2}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 10, 1.25}},
          {{2, 1, 0}, {0, 0, 1}}}},
        // Both columns at their upper bounds after the split.
        {"ratio 2, merged value at its upper bound",
         {{{VnlBndUp, 0, 20, 0}, {VnlBndUp, 0, 9, 0}},
          {{VnlBndRa, 0, 4, -2}, {VnlBndRa, 0, 3, -1}, {VnlBndRa, 0, 10, -1.25}},
          {{2, 1, 1}, {0, 0, 1}}}},
        // Ratio -1 on two rows, both columns end on bounds.
        {"ratio -1",
         {{{VnlBndLo, 2, 0, 0}, {VnlBndUp, 0, 10, 0}, {VnlBndUp, 0, 5, 0}},
          {{VnlBndRa, 0, 4, -1}, {VnlBndRa, -3, 0, 1}, {VnlBndRa, 0, 2, 1}},
          {{1, -1, 1}, {1, -1, 0}, {0, 0, 1}}}},
        // Ratio 2 with the merged value at the lower bound.
        {"ratio 1/2, at the lower bound",
         {{{VnlBndLo, 1, 0, 0}, {VnlBndUp, 0, 9, 0}},
          {{VnlBndRa, 1, 4, 1}, {VnlBndRa, 0.5, 3, 2}, {VnlBndRa, 0, 10, 3}},
          {{1, 2, 1}, {0, 0, 1}}}},
        // Dominated: column 0 = column 1 on the rows, but costs more; it
        // goes to its lower bound.
        {"dominated column",
         {{{VnlBndRa, 2, 6, 0}, {VnlBndUp, 0, 9, 0}},
          {{VnlBndRa, 0, 4, 2}, {VnlBndLo, 0, 0, -0.5}, {VnlBndRa, 0, 10, 1.5}},
          {{1, 1, 1}, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip(c.lp, ApplyColumnDuplicates, {}, [](EngineRun& r, Problem& p) {
            EXPECT_EQ(r.engine.GetStatus(), 0);
            EXPECT_EQ(p.cols.GetBoundKeys()[0] == VnlBndFx || p.cols.GetBoundKeys()[1] == VnlBndFx, true);
        });
    }
}

// ---- Scaling ------------------------------------------------------------------

// x2 = 4 basic, x3 = 2 basic, r0 basic; x0, x1 at their lower bounds and r1
// at its lower bound; every reduced cost of a nonbasic column away from 0.
Lp ScalingLp() {
    return {{{VnlBndLo, 3, 0, 0}, {VnlBndLo, -4, 0, 0}, {VnlBndFx, 6, 6, 0}},
            {{VnlBndLo, 0, 0, 1}, {VnlBndRa, 0, 3, 2.5}, {VnlBndUp, 0, 5, -1}, {VnlBndRa, 0, 10, 0.5}},
            {{1, 1, 1, 0}, {0, 1, -1, 0}, {1, 1, 1, 1}}};
}

TEST(PresolveRoundTripTest, ScalingMatchesClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    struct Case {
        const char* name;
        std::function<void(EngineRun&)> apply;
        std::function<void(Problem&)> check;  // the scaled problem
    };
    const auto var = [](int32_t j, double s) {
        return [j, s](EngineRun& r) {
            auto* rec = r.engine.NewScaleVar();
            PresolveScaleVar::Apply(rec, j, s, r.stats(), r.wrapper, true, true);
            r.engine.Push(rec);
        };
    };
    const auto row = [](int32_t i, double f) {
        return [i, f](EngineRun& r) {
            auto* rec = r.engine.NewScaleRow();
            PresolveScaleRow::Apply(rec, i, f, r.stats(), r.wrapper, true, true);
            r.engine.Push(rec);
        };
    };
    const auto all = [](std::vector<double> R, std::vector<double> S) {
        return [R, S](EngineRun& r) {
            auto* rec = r.engine.NewScaleAll();
            PresolveScaleAll::Apply(rec, R.data(), S.data(), r.stats(), r.wrapper);
            r.engine.Push(rec);
        };
    };
    const auto objective = [](double x) {
        return [x](EngineRun& r) {
            auto* rec = r.engine.NewScaleObj();
            PresolveScaleObj::Apply(rec, x, r.stats(), r.wrapper);
            r.engine.Push(rec);
        };
    };
    const std::vector<Case> cases = {
        {"column 0 by 2", var(0, 2), [](Problem& p) { EXPECT_EQ(p.cols.GetCosts()[0], 2); }},
        {"column 0 (key Lo) by -2",
         var(0, -2),
         [](Problem& p) {
             EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndUp);
             EXPECT_EQ(p.cols.GetUpperBounds()[0], 0);
         }},
        {"column 2 (key Up, basic) by -0.5", var(2, -0.5),
         [](Problem& p) {
             EXPECT_EQ(p.cols.GetBoundKeys()[2], VnlBndLo);
             EXPECT_EQ(p.cols.GetLowerBounds()[2], -10);
         }},
        {"row 0 by 2", row(0, 2), [](Problem& p) { EXPECT_EQ(p.rows.GetLowerBounds()[0], 6); }},
        {"row 1 (key Lo, binding) by -2",
         row(1, -2),
         [](Problem& p) {
             EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndUp);
             EXPECT_EQ(p.rows.GetUpperBounds()[1], 8);
             EXPECT_EQ(p.matrix.GetCoefficient(1, 2), 2);
             EXPECT_EQ(p.matrixT.GetCoefficient(2, 1), 2);
         }},
        {"row 2 (key Fx) by -3",
         row(2, -3),
         [](Problem& p) {
             EXPECT_EQ(p.rows.GetBoundKeys()[2], VnlBndFx);
             EXPECT_EQ(p.rows.GetLowerBounds()[2], -18);
             EXPECT_EQ(p.rows.GetUpperBounds()[2], -18);
         }},
        {"everything at once", all({2, -1, 0.5}, {1, 0.25, -2, 4}),
         [](Problem& p) {
             EXPECT_EQ(p.matrix.GetCoefficient(0, 1), 0.5);
             EXPECT_EQ(p.matrix.GetCoefficient(1, 2), -2);
             EXPECT_EQ(p.matrixT.GetCoefficient(3, 2), 2);
         }},
        {"objective by 2", objective(2), [](Problem& p) { EXPECT_EQ(p.cols.GetCosts()[1], 5); }},
        {"objective by 0.5 after a row and a column",
         [&](EngineRun& r) {
             row(1, -2)(r);
             var(3, 4)(r);
             objective(0.5)(r);
         },
         [](Problem& p) { EXPECT_EQ(p.cols.GetCosts()[3], 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip(ScalingLp(), c.apply, {}, [&](EngineRun&, Problem& p) { c.check(p); });
    }
}

// The activity bounds follow a scaled row or column as a recount would give
// them, and the objective scale and constant follow the objective.
TEST(PresolveRoundTripTest, ScalingKeepsActivityBoundsAndTheObjectiveScale) {
    const Lp lp = ScalingLp();
    for (int variant = 0; variant < 3; ++variant) {
        Problem p(lp);
        EngineRun run(p);
        if (variant == 0) {
            auto* rec = run.engine.NewScaleVar();
            PresolveScaleVar::Apply(rec, 2, -0.5, run.stats(), run.wrapper, true, true);
            run.engine.Push(rec);
        } else if (variant == 1) {
            auto* rec = run.engine.NewScaleRow();
            PresolveScaleRow::Apply(rec, 1, -2, run.stats(), run.wrapper, true, true);
            run.engine.Push(rec);
        } else {
            const double R[] = {2, -1, 0.5}, S[] = {1, 0.25, -2, 4};
            auto* rec = run.engine.NewScaleAll();
            PresolveScaleAll::Apply(rec, R, S, run.stats(), run.wrapper);
            run.engine.Push(rec);
        }
        std::vector<double> lo(p.m), up(p.m);
        std::vector<int32_t> loInf(p.m), upInf(p.m);
        run.engine.ComputeRowActivities(lo.data(), up.data(), loInf.data(), upInf.data(), run.wrapper, p.rows, p.cols,
                                        false, false);
        for (int32_t i = 0; i < p.m; ++i) {
            EXPECT_EQ(run.wrapper.rowMinInfinite[i], loInf[i]) << variant << " row " << i;
            EXPECT_EQ(run.wrapper.rowMaxInfinite[i], upInf[i]) << variant << " row " << i;
            EXPECT_NEAR(run.wrapper.rowMinActivity[i], lo[i], 1e-12) << variant << " row " << i;
            EXPECT_NEAR(run.wrapper.rowMaxActivity[i], up[i], 1e-12) << variant << " row " << i;
        }
    }
    Problem p(lp);
    EngineRun run(p);
    ASSERT_TRUE(run.primal.Insert(p.solution, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
    auto* rec = run.engine.NewScaleObj();
    *run.wrapper.objConstant = 1.5;
    PresolveScaleObj::Apply(rec, 4, run.stats(), run.wrapper);
    run.engine.Push(rec);
    EXPECT_EQ(run.engine.GetObjectiveScale(), 4);
    EXPECT_EQ(*run.wrapper.objConstant, 6);
    // The pool's stored objective is in the scaled units until postsolve.
    run.primal.SetObjective(0, 8.0, false);
    run.UndoAll();
    EXPECT_EQ(*run.wrapper.objConstant, 1.5);
    EXPECT_EQ(run.primal.GetObjective(0), 2.0);
}

// ---- Coefficient tightening --------------------------------------------------

// The engine's pass as the record expects it: new values in the row matrix
// (0 removes the entry), the row bounds moved, then one record.
void TightenAndRecord(EngineRun& r, Problem& p, const std::vector<TightCoeffChange>& changes, double newLower) {
    std::vector<int32_t> rows, cols;
    std::vector<double> oldV, newV, lo, up;
    for (const TightCoeffChange& c : changes) {
        rows.push_back(c.row), cols.push_back(c.col), oldV.push_back(c.oldValue), newV.push_back(c.newValue);
        lo.push_back(c.rowLower), up.push_back(c.rowUpper);
        p.matrixT.SetCoefficient(c.col, c.row, c.newValue, false);
        p.rows.SetLowerBound(c.row, newLower);
    }
    auto* rec = r.engine.NewTightCoeff();
    PresolveTightCoeff::Apply(rec, static_cast<int64_t>(changes.size()), rows.data(), cols.data(), oldV.data(),
                              newV.data(), lo.data(), up.data(), r.wrapper);
    r.engine.Push(rec);
}

// Row 0 is not binding: a tighter form of it keeps the optimum. Two changes
// of the row (one removing an entry): the bounds of the first come back.
TEST(PresolveRoundTripTest, CoefficientTighteningMatchesClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    RoundTrip(
        ScalingLp(),
        [](EngineRun& r) {
            TightenAndRecord(r, r.p, {{0, 0, 1, 1, 0, 3, 0}, {1, 0, 0, 1, 2, 2.8, 0}}, 2.5);
        },
        {}, [](EngineRun&, Problem& p) {
            p.matrix.FlushPending();
            EXPECT_EQ(p.matrix.GetCoefficient(0, 1), 0);
            EXPECT_EQ(p.matrix.GetCoefficient(0, 0), 2);
            EXPECT_EQ(p.matrix.GetLengths()[1], 2);
            EXPECT_EQ(p.rows.GetLowerBounds()[0], 2.5);
        });
}

// The activities of the rows come back; a nonbasic row whose activity ends
// away from its bound becomes superbasic, one that stays on it keeps its
// status, and a basic one only has its activity corrected.
TEST(PresolveRoundTripTest, CoefficientTighteningRestoresRowActivitiesAndStatuses) {
    Problem p(ScalingLp());
    const std::vector<double> image = p.Image();
    const double x[] = {1, 0.5, 1.5, 1};
    for (int32_t j = 0; j < p.n; ++j) p.solution.GetXx()[j] = x[j];
    EngineRun run(p);
    // a(0,0) 1 -> 3, a(1,1) 1 -> 2, a(2,2) 1 -> 0.5; bounds as they were.
    TightenAndRecord(run, p, {{0, 0, 0, 1, 3, 3, 0}}, 3);
    TightenAndRecord(run, p, {{0, 1, 1, 1, 2, -4, 0}}, -4);
    TightenAndRecord(run, p, {{0, 2, 2, 1, 0.5, 6, 6}}, 6);
    // Activities of the reduced rows at x.
    p.solution.GetXs()[0] = 3 + 0.5 + 1.5;
    p.solution.GetXs()[1] = 2 * 0.5 - 1.5;
    p.solution.GetXs()[2] = 1 + 0.5 + 0.75 + 1;
    p.solution.GetKs()[0] = VnlStaLo;
    p.solution.GetKs()[1] = VnlStaLo;
    p.solution.GetKs()[2] = VnlStaBa;
    run.UndoAll();
    EXPECT_EQ(p.Image(), image);
    EXPECT_NEAR(p.solution.GetXsConst()[0], 3, 1e-12);
    EXPECT_NEAR(p.solution.GetXsConst()[1], -1, 1e-12);
    EXPECT_NEAR(p.solution.GetXsConst()[2], 4, 1e-12);
    EXPECT_EQ(p.solution.GetKsConst()[0], VnlStaLo) << "back on its bound";
    EXPECT_EQ(p.solution.GetKsConst()[1], VnlStaSb) << "away from its bound";
    EXPECT_EQ(p.solution.GetKsConst()[2], VnlStaBa);
}

TEST(PresolveRoundTripTest, CoefficientTighteningOfAMissingEntryIsAnInternalError) {
    Problem p({{{VnlBndLo, 1, 0, 0}}, {{VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}}, {{1, 0}}});
    EngineRun run(p);
    const int32_t rows[] = {0}, cols[] = {1};
    const double oldV[] = {1}, newV[] = {2}, lo[] = {1}, up[] = {0};
    auto* rec = run.engine.NewTightCoeff();
    const int32_t code = CodeOf([&] {
        run.engine.ApplyOrRelease(rec, [&] {
            PresolveTightCoeff::Apply(rec, 1, rows, cols, oldV, newV, lo, up, run.wrapper);
        });
    });
    EXPECT_EQ(code, VnlRetPosBug);
}

// ---- Row sparsification ------------------------------------------------------

void ApplySparsify(EngineRun& r) {
    auto* rec = r.engine.NewRowSparsify();
    r.engine.Push(rec);
    PresolveRowSparsify::Apply(rec, r.engine, r.wrapper);
}

// The equation s (row 0) goes into p (row 1) twice over, cancelling p's
// three shared entries; with an entry of s outside p, that entry fills in.
// At the optimum x0 and x3 are basic, the others on bounds.
TEST(PresolveRoundTripTest, RowSparsificationMatchesClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    const std::vector<Bounded> cols = {{VnlBndRa, 0, 2, 1},   {VnlBndRa, 0, 2, 2}, {VnlBndRa, 0, 2.5, -1},
                                       {VnlBndRa, 0, 5, 1},   {VnlBndRa, 0, 4, 0.5}, {VnlBndRa, 0, 1, 2}};
    struct Case {
        const char* name;
        Lp lp;
        std::vector<double> sparse;  // row 1 afterwards
        double rhs;
    };
    const std::vector<Case> cases = {
        {"entries cancelled",
         {{{VnlBndFx, 3, 3, 0}, {VnlBndFx, 11, 11, 0}}, cols, {{1, 1, 1, 0, 0, 0}, {2, 2, 2, 1, 1, 0}}},
         {0, 0, 0, 1, 1, 0}, 5},
        {"entries cancelled and one filled in",
         {{{VnlBndFx, 3, 3, 0}, {VnlBndFx, 11, 11, 0}}, cols, {{1, 1, 1, 0, 0, 1}, {2, 2, 2, 1, 1, 0}}},
         {0, 0, 0, 1, 1, -2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip(c.lp, ApplySparsify, {}, [&](EngineRun& r, Problem& p) {
            for (int32_t j = 0; j < p.n; ++j) {
                EXPECT_EQ(p.matrix.GetCoefficient(1, j), c.sparse[j]) << j;
                EXPECT_EQ(p.matrixT.GetCoefficient(j, 1), c.sparse[j]) << j;
            }
            EXPECT_EQ(p.rows.GetLowerBounds()[1], c.rhs);
            EXPECT_EQ(p.rows.GetUpperBounds()[1], c.rhs);
            EXPECT_EQ(r.wrapper.RowCount(1), 2 + (c.sparse[5] != 0));
        });
    }
}

// Phase B outside MIP mode: the row t (9 of the 10 columns of the equation
// r, each twice r's entry) is contained in r with one ratio, so t := t - 2 r
// leaves one entry; the optimum has x4 and x9 basic.
TEST(PresolveRoundTripTest, RowSparsificationByColumnScanMatchesClp) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    Lp lp;
    lp.rows = {{VnlBndFx, 5, 5, 0}, {VnlBndUp, 0, 9.5, 0}};
    lp.a.assign(2, std::vector<double>(10, 0.0));
    for (int32_t j = 0; j < 10; ++j) {
        lp.cols.push_back({VnlBndRa, 0, 1, j + 1.0});
        lp.a[0][j] = 1;
        if (j < 9) lp.a[1][j] = 2;
    }
    RoundTrip(lp, ApplySparsify, {}, [](EngineRun& r, Problem& p) {
        for (int32_t j = 0; j < 10; ++j) EXPECT_EQ(p.matrix.GetCoefficient(1, j), j < 9 ? 0 : -2) << j;
        EXPECT_EQ(p.rows.GetUpperBounds()[1], -0.5);
        EXPECT_EQ(r.wrapper.RowCount(1), 1);
    });
}

// Without equations of three or more live entries nothing changes and the
// record holds no operation.
TEST(PresolveRoundTripTest, RowSparsificationWithoutLongEquationsChangesNothing) {
    Problem p({{{VnlBndFx, 2, 2, 0}, {VnlBndUp, 0, 11, 0}, {VnlBndLo, 1, 0, 0}},
               {{VnlBndRa, 0, 2, 1}, {VnlBndRa, 0, 2, 2}, {VnlBndRa, 0, 3, -1}},
               {{1, 1, 0}, {2, 2, 2}, {1, 1, 1}}});
    const std::vector<double> image = p.Image();
    EngineRun run(p);
    auto* rec = run.engine.NewRowSparsify();
    run.engine.Push(rec);
    PresolveRowSparsify::Apply(rec, run.engine, run.wrapper);
    EXPECT_TRUE(rec->targetRows.empty());
    EXPECT_EQ(p.Image(), image);
}

// What the duplicate-column pass decides for one pair of parallel columns
// (column 1 = column 0 on the rows, or a multiple of it).
TEST(PresolveRoundTripTest, DuplicateColumnDecisions) {
    enum Outcome { Merged, Fixed, Kept, DualInfeasible, PrimalInfeasible };
    struct Case {
        const char* name;
        Bounded c0, c1;
        uint8_t t0, t1;
        double ratio;  // column 1 = ratio x column 0
        Outcome outcome;
        int32_t records;  // on the stack after the pass
    };
    const Bounded unit{VnlBndRa, 0, 5, 1};
    const std::vector<Case> cases = {
        {"equal continuous columns merge", unit, {VnlBndRa, 0, 3, 1}, VnlVarTypeCont, VnlVarTypeCont, 1, Merged, 2},
        {"a continuous and an integer column stay apart", unit, unit, VnlVarTypeCont, VnlVarTypeInt, 1, Kept, 1},
        {"integer columns with ratio 2 stay apart", unit, {VnlBndRa, 0, 5, 2}, VnlVarTypeInt, VnlVarTypeInt, 2, Kept,
         1},
        {"integer columns with ratio -1 and proportional costs merge", unit, {VnlBndRa, 0, 5, -1}, VnlVarTypeInt,
         VnlVarTypeInt, -1, Merged, 2},
        {"binary columns merge into a general integer", {VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}, VnlVarTypeBin,
         VnlVarTypeBin, 1, Merged, 3},
        {"costs apart by less than 10 x the dual tolerance do nothing", unit, {VnlBndRa, 0, 5, 1 + 5e-7},
         VnlVarTypeCont, VnlVarTypeCont, 1, Kept, 1},
        {"a dearer column is fixed at its lower bound", {VnlBndRa, 0, 5, 2}, {VnlBndLo, 0, 0, -1}, VnlVarTypeCont,
         VnlVarTypeCont, 1, Fixed, 2},
        {"a dearer column without the bound it must go to is unbounded", {VnlBndUp, 0, 5, 2}, {VnlBndLo, 0, 0, -1},
         VnlVarTypeCont, VnlVarTypeCont, 1, DualInfeasible, 1},
        {"a merge whose bounds close within the tolerance is fixed", {VnlBndRa, 1, 1 + 1e-8, 1}, {VnlBndRa, 2, 2, 1},
         VnlVarTypeCont, VnlVarTypeCont, 1, Merged, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(ParallelPair(c.c0, c.c1, c.ratio));
        p.cols.SetType(0, c.t0);
        p.cols.SetType(1, c.t1);
        EngineRun run(p);
        ApplyColumnDuplicates(run);
        const int32_t status = run.engine.GetStatus();
        EXPECT_EQ(status == VnlSolStatDualInf, c.outcome == DualInfeasible) << status;
        EXPECT_EQ(status == VnlSolStatPrimInf, c.outcome == PrimalInfeasible) << status;
        const bool oneLeft = p.cols.GetBoundKeys()[0] == VnlBndFx || p.cols.GetBoundKeys()[1] == VnlBndFx;
        EXPECT_EQ(oneLeft, c.outcome == Merged || c.outcome == Fixed);
        EXPECT_EQ(static_cast<int32_t>(run.engine.GetActionStack().size()), c.records);
        if (c.outcome == Merged || c.outcome == Fixed) {
            run.UndoAll();
            EXPECT_EQ(p.cols.GetBoundKeys()[0], c.c0.key);
            EXPECT_EQ(p.cols.GetBoundKeys()[1], c.c1.key);
        }
    }
}

// A merged value anywhere in the merged range, with every column superbasic
// as an integer solution comes back, splits into parts inside both columns'
// bounds (integral for integer columns) that give the same activity.
TEST(PresolveRoundTripTest, SuperbasicMergedValuesSplitInsideTheBounds) {
    struct Case {
        const char* name;
        Bounded c0, c1;
        uint8_t type;
        double ratio;  // column 1 = ratio x column 0
        double step;   // between the merged values tried
    };
    const std::vector<Case> cases = {
        {"equal integer columns", {VnlBndRa, 1, 4, -6}, {VnlBndRa, 1, 4, -6}, VnlVarTypeInt, 1, 1},
        {"opposite integer columns", {VnlBndRa, 0, 3, 1}, {VnlBndRa, 1, 3, -1}, VnlVarTypeInt, -1, 1},
        {"equal continuous columns", {VnlBndRa, 1, 4, 1}, {VnlBndRa, 1, 3, 1}, VnlVarTypeCont, 1, 0.5},
        {"opposite continuous columns", {VnlBndRa, -2, 4, 1}, {VnlBndUp, 0, 3, -1}, VnlVarTypeCont, -1, 0.5},
    };
    for (const Case& c : cases) {
        const Lp lp = ParallelPair(c.c0, c.c1, c.ratio);
        int32_t kept = -1;
        double lo = 0, up = 0;
        {
            Problem p(lp);
            p.cols.SetType(0, c.type);
            p.cols.SetType(1, c.type);
            EngineRun run(p);
            ApplyColumnDuplicates(run);
            kept = p.cols.GetBoundKeys()[0] == VnlBndFx ? 1 : 0;
            ASSERT_EQ(p.cols.GetBoundKeys()[1 - kept], VnlBndFx) << c.name << ": not merged";
            ASSERT_NE(p.cols.GetBoundKeys()[kept], VnlBndFx) << c.name;
            lo = HasLowerBound(p.cols.GetBoundKeys()[kept]) ? p.cols.GetLowerBounds()[kept] : -5;
            up = HasUpperBound(p.cols.GetBoundKeys()[kept]) ? p.cols.GetUpperBounds()[kept] : 5;
        }
        for (double v = lo; v <= up + 1e-9; v += c.step) {
            SCOPED_TRACE(std::string(c.name) + ", merged value " + std::to_string(v));
            Problem p(lp);
            p.cols.SetType(0, c.type);
            p.cols.SetType(1, c.type);
            EngineRun run(p);
            ApplyColumnDuplicates(run);
            MipSolution& s = p.solution;
            for (int32_t j = 0; j < p.n; ++j) s.GetXx()[j] = 0.0, s.GetKx()[j] = VnlStaSb;
            s.GetXx()[kept] = v;
            for (int32_t i = 0; i < p.m; ++i) s.GetKs()[i] = VnlStaBa;
            s.SetStatus(VnlSolStatIntFeas);
            run.UndoAll();
            const double x0 = s.GetXx()[0], x1 = s.GetXx()[1];
            for (const auto& [x, b] : {std::pair{x0, c.c0}, std::pair{x1, c.c1}}) {
                if (HasLowerBound(b.key)) {
                    EXPECT_GE(x, b.lower - 1e-9);
                }
                if (HasUpperBound(b.key)) {
                    EXPECT_LE(x, b.upper + 1e-9);
                }
                if (c.type == VnlVarTypeInt) {
                    EXPECT_NEAR(x, std::round(x), 1e-9);
                }
            }
            // Column 1 = ratio x column 0: the activity is that of x0 + ratio x1.
            EXPECT_NEAR(x0 + c.ratio * x1, kept == 0 ? v : c.ratio * v, 1e-9);
        }
    }
}

// Parallel columns of which one or both are binaries: merged when their
// costs are in the column's proportion, the kept column made a general
// integer when its merged range is not [0, 1]; left alone otherwise (two
// binaries have both bounds, so no dominance applies). A merged value is
// then split back, whatever status the reduced problem gives it, into
// integral values inside both columns' own bounds that give its activity,
// and the problem comes back with both binaries.
TEST(PresolveRoundTripTest, DuplicateBinaryColumns) {
    struct Case {
        const char* name;
        Bounded c0, c1;
        uint8_t t0, t1;
        double ratio;  // column 1 = ratio x column 0
        bool merged;
        double lower, upper;  // of the merged variable in the kept column's units
    };
    const Bounded binary{VnlBndRa, 0, 1, 1};
    const std::vector<Case> cases = {
        {"two binaries with equal costs", binary, binary, VnlVarTypeBin, VnlVarTypeBin, 1, true, 0, 2},
        {"a binary and its negation with the negated cost", binary, {VnlBndRa, 0, 1, -1}, VnlVarTypeBin,
         VnlVarTypeBin, -1, true, -1, 1},
        {"a binary and an integer in [0, 3]", binary, {VnlBndRa, 0, 3, 1}, VnlVarTypeBin, VnlVarTypeInt, 1, true, 0,
         4},
        {"a binary and an integer in [-2, 0]", {VnlBndRa, -2, 0, 1}, binary, VnlVarTypeInt, VnlVarTypeBin, 1, true,
         -2, 1},
        {"two binaries whose costs differ within 10 x the dual tolerance", binary, {VnlBndRa, 0, 1, 1 + 5e-7},
         VnlVarTypeBin, VnlVarTypeBin, 1, false, 0, 0},
        {"two binaries whose costs differ beyond the dual tolerance", binary, {VnlBndRa, 0, 1, 1 + 1e-3},
         VnlVarTypeBin, VnlVarTypeBin, 1, false, 0, 0},
        {"two binaries in the proportion 2", binary, {VnlBndRa, 0, 1, 2}, VnlVarTypeBin, VnlVarTypeBin, 2, false, 0,
         0},
    };
    const int8_t statuses[] = {VnlStaLo, VnlStaUp, VnlStaBa, VnlStaSb, VnlStaFx, VnlStaUn};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lp lp = ParallelPair(c.c0, c.c1, c.ratio);
        const auto make = [&](Problem& p) {
            p.cols.SetType(0, c.t0);
            p.cols.SetType(1, c.t1);
        };
        Problem p(lp);
        make(p);
        const std::vector<double> image = p.Image();
        EngineRun run(p);
        const int32_t binaries = *run.wrapper.numBinaries, integers = *run.wrapper.numIntegers;
        ApplyColumnDuplicates(run);
        EXPECT_EQ(run.engine.GetStatus(), 0);
        const bool gone0 = p.cols.GetBoundKeys()[0] == VnlBndFx, gone1 = p.cols.GetBoundKeys()[1] == VnlBndFx;
        EXPECT_EQ(gone0 || gone1, c.merged);
        if (!c.merged) {
            EXPECT_EQ(run.engine.GetActionStack().size(), 1u);
            EXPECT_EQ(p.Image(), image);
            continue;
        }
        const int32_t kept = gone0 ? 1 : 0;
        const uint8_t keptType = kept == 0 ? c.t0 : c.t1;
        // The duplicates record, the merge and, for a binary kept column,
        // its conversion.
        EXPECT_EQ(run.engine.GetActionStack().size(), keptType == VnlVarTypeBin ? 3u : 2u);
        // The merged variable is x' = x_kept + r x_gone, r the gone column
        // over the kept one: its range in the kept column's units.
        const double scale = kept == 0 ? 1.0 : 1.0 / c.ratio;
        const double lo = std::min(c.lower * scale, c.upper * scale), up = std::max(c.lower * scale, c.upper * scale);
        EXPECT_EQ(p.cols.GetTypes()[kept], VnlVarTypeInt);
        EXPECT_EQ(p.cols.GetBoundKeys()[kept], VnlBndRa);
        EXPECT_EQ(p.cols.GetLowerBounds()[kept], lo);
        EXPECT_EQ(p.cols.GetUpperBounds()[kept], up);
        EXPECT_EQ(p.cols.GetLowerBounds()[1 - kept], 0.0);
        EXPECT_EQ(p.cols.GetUpperBounds()[1 - kept], 0.0);
        EXPECT_EQ(p.cols.GetCosts()[1 - kept], 0.0);
        // The counts: no binary left of the two, the kept column an integer.
        EXPECT_EQ(binaries - *run.wrapper.numBinaries, (c.t0 == VnlVarTypeBin) + (c.t1 == VnlVarTypeBin));
        EXPECT_EQ(integers - *run.wrapper.numIntegers, 1);
        run.UndoAll();
        EXPECT_EQ(p.Image(), image);

        for (double v = lo; v <= up; v += 1)
            for (const int8_t status : statuses) {
                SCOPED_TRACE("merged value " + std::to_string(v) + ", status " + std::to_string(status));
                Problem q(lp);
                make(q);
                EngineRun r(q);
                ApplyColumnDuplicates(r);
                MipSolution& s = q.solution;
                for (int32_t j = 0; j < q.n; ++j) s.GetXx()[j] = 0.0, s.GetKx()[j] = VnlStaLo;
                s.GetXx()[kept] = v;
                s.GetKx()[kept] = status;
                s.GetKx()[1 - kept] = VnlStaFx;
                for (int32_t i = 0; i < q.m; ++i) s.GetKs()[i] = VnlStaBa;
                s.SetStatus(VnlSolStatIntFeas);
                r.UndoAll();
                EXPECT_EQ(q.Image(), image);
                const double x0 = s.GetXx()[0], x1 = s.GetXx()[1];
                for (const auto& [x, b] : {std::pair{x0, c.c0}, std::pair{x1, c.c1}}) {
                    EXPECT_GE(x, b.lower);
                    EXPECT_LE(x, b.upper);
                    EXPECT_EQ(x, std::round(x));
                }
                // Column 1 = ratio x column 0: the activity is that of x0 + ratio x1.
                EXPECT_EQ(x0 + c.ratio * x1, kept == 0 ? v : c.ratio * v);
            }
    }
}

// Through the facade: an equation and a parallel row that excludes its
// value are decided by presolve, before any simplex iteration.
TEST(PresolveRoundTripTest, AnEquationAndAParallelRowExcludingItArePrimalInfeasible) {
    const Bounded col{VnlBndRa, 0, 10, 1};
    for (const Bounded& other : {Bounded{VnlBndLo, 3, 0, 0}, Bounded{VnlBndUp, 0, -5, 0}}) {
        MipSolver solver;
        // x + y = 2 beside x + y >= 3, or beside -x - y <= -5.
        const double s = other.key == VnlBndLo ? 1 : -1;
        // Free x and y leave the activity ranges open, so only the merge
        // of the parallel rows sees it.
        const Bounded free{VnlBndFr, 0, 0, 1};
        Load(solver, {{{VnlBndFx, 2, 2, 0}, other, {VnlBndUp, 0, 30, 0}}, {free, free, col},
                      {{1, 1, 0}, {s, s, 0}, {1, 2, 3}}});
        solver.SetPrmInt(VnlPrmIntLogLevel, 6);
        LogCapture log(solver.GetHandle().model->GetEnv());
        solver.Optimize();
        EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatPrimInf);
        EXPECT_EQ(solver.GetHandle().model->GetInfoInt().entries[VnlInfoIntSimIter].value, 0);
        EXPECT_NE(log.Text().find("Duplicates: rows merged 1,"), std::string::npos) << log.Text();
    }
}

}  // namespace
}  // namespace mipsolver::test
