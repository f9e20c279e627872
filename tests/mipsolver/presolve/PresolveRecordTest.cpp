// Every postsolve record applied to a small problem with a consistent
// solution and undone again: the problem data, the objective constant and
// the solution come back; records undone newest first, nested records with
// their outer ones; compression deletes and restores rows and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DenseLp.h"
#include "ExcCapture.h"
#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/PrmTables.h"
#include "model/Env.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveCompress.h"
#include "presolve/PresolveEmptyColumn.h"
#include "presolve/PresolveEmptyRow.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

// Rows (m = 4):
//   r0: x0 + 2 x1 - x2        in [-10, 10]   cost 0
//   r1: x1 + x3               free            cost 2 (a row cost moves onto columns)
//   r2: (empty)               in [-1, 3]
//   r3: 3 x0 - x3             <= 7
// Columns (n = 5): x0 fixed at 2 (cost 1), x1 in [-1, 4] (cost -1),
// x2 <= 3 (cost 2), x3 free (cost 0.5), x4 in [1, 6] without entries (cost 3).
const Dense kA = {{1, 2, -1, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}, {3, 0, 0, -1, 0}};

// What an engine works over: the parameters and the information tables, the
// rows' and columns' bounds and costs, the matrix of the dense rows a with its
// transpose, and a solution of the problem's size.
struct Tables {
    Tables(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList)
        : m(static_cast<int32_t>(a.size())), n(static_cast<int32_t>(a[0].size())) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        matrixT.SyncCacheSize();
        matrixT.MakeTranspose(matrix, true);
        env.GetMemory()->Resize(m, n, m + n);
        solution.AddRows(m);
        solution.AddColumns(n);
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

struct World : Tables {
    World()
        : Tables(kA, {{VnlBndRa, -10, 10, 0}, {VnlBndFr, 0, 0, 2}, {VnlBndRa, -1, 3, 0}, {VnlBndUp, 0, 7, 0}},
                 {{VnlBndFx, 2, 2, 1}, {VnlBndRa, -1, 4, -1}, {VnlBndUp, 0, 3, 2}, {VnlBndFr, 0, 0, 0.5},
                  {VnlBndRa, 1, 6, 3}}) {
        // A consistent solution: values inside the bounds with x0 at its
        // fixed value, activities A x, a dual of minus the row cost on the
        // free row, reduced costs c - A^T y.
        const double x[] = {2, 1, 3, 0, 1};
        const double y[] = {0.5, -2, 0, -0.25};
        for (int32_t j = 0; j < n; ++j) solution.GetXx()[j] = x[j];
        for (int32_t i = 0; i < m; ++i) {
            double r = 0;
            for (int32_t j = 0; j < n; ++j) r += kA[i][j] * x[j];
            solution.GetXs()[i] = r;
            solution.GetY()[i] = y[i];
            solution.GetYs()[i] = rows.GetCosts()[i] + y[i];
            solution.GetKs()[i] = VnlStaBa;
        }
        for (int32_t j = 0; j < n; ++j) {
            double d = cols.GetCosts()[j];
            for (int32_t i = 0; i < m; ++i) d -= kA[i][j] * y[i];
            solution.GetRc()[j] = d;
            solution.GetKx()[j] = VnlStaLo;
        }
        solution.GetKx()[0] = VnlStaFx;
        solution.GetKx()[3] = VnlStaSb;
    }

    // Everything a round trip must give back.
    std::vector<double> Image() {
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols}) {
            v.push_back(d->GetCount());
            for (int32_t k = 0; k < d->GetCount(); ++k)
            {
                // Bounds the key does not use are no part of the problem.
                const uint8_t key = d->GetBoundKeys()[k];
                v.insert(v.end(), {double(key), d->GetCosts()[k], HasLowerBound(key) ? d->GetLowerBounds()[k] : 0.0,
                                   HasUpperBound(key) ? d->GetUpperBounds()[k] : 0.0, double(d->GetTypes()[k])});
            }
        }
        v.push_back(matrix.GetNumRows());
        v.push_back(matrix.GetNumCols());
        for (int32_t i = 0; i < matrix.GetNumRows(); ++i)
            for (int32_t j = 0; j < matrix.GetNumCols(); ++j) v.push_back(matrix.GetCoefficient(i, j));
        for (int32_t i = 0; i < matrixT.GetNumVectors(); ++i)
            for (int32_t e = 0; e < matrixT.GetLengths()[i]; ++e)
                v.push_back(matrix.GetCoefficient(i, matrixT.GetIndices()[matrixT.GetBegins()[i] + e]) -
                            matrixT.GetValues()[matrixT.GetBegins()[i] + e]);
        return v;
    }
    std::vector<double> Values() {
        std::vector<double> v;
        for (int32_t i = 0; i < solution.GetNumRows(); ++i)
            v.insert(v.end(), {solution.GetXsConst()[i], solution.GetYConst()[i], solution.GetYsConst()[i]});
        for (int32_t j = 0; j < solution.GetNumCols(); ++j)
            v.insert(v.end(), {solution.GetXxConst()[j], solution.GetRcConst()[j]});
        return v;
    }
};

constexpr double kConstant = 0.75;

// An engine with its work view over the world, as the main loop has them.
struct EngineRun {
    explicit EngineRun(World& w, MipSolutionPool* primal = nullptr, MipSolutionPool* dual = nullptr)
        : engine(&w.env, w.m, w.n, &w.intPrm, &w.dblPrm, &w.rows, &w.cols, kConstant, &w.matrix, &w.matrixT,
                 &w.history, &w.lu, &w.solution, primal, dual, nullptr, &w.intInfo, &w.dblInfo, nullptr, nullptr,
                 nullptr, nullptr),
          wrapper(engine) {
        wrapper.CountAll(engine.GetRunStats(), 0);
        engine.GetRunStats()[1].CopyCounters(engine.GetRunStats()[0]);
    }
    PresolveStatistics* stats() { return engine.GetRunStats(); }
    // Undoes the stack newest first as postsolve does, returning the types
    // in the order they were undone.
    std::vector<int32_t> UndoAll(World& w) {
        PostsolveContext ctx(&w.env, &engine, wrapper.numRows, wrapper.numCols, wrapper.numBinaries,
                             wrapper.numIntegers, &w.intPrm, &w.dblPrm, &w.rows, &w.cols, wrapper.objConstant,
                             &w.solution, &w.matrix, &w.matrixT, &w.intInfo, &w.dblInfo, wrapper.primalPool,
                             wrapper.dualPool, wrapper.rayPool,
                             &engine.GetActionStack(), 1e-6, 1e-6, 1e-6, 1e-6, 1e-12, 1e-4);
        std::vector<int32_t> order;
        PresolveActionStack& stack = engine.GetActionStack();
        while (!stack.empty()) {
            PresolveAction* a = stack.back();
            stack.pop_back();
            order.push_back(a->GetType());
            a->Postsolve(stats(), ctx);
            engine.ReleaseAction(a);
        }
        return order;
    }

    InternPresolve engine;
    PresolveWorkWrapper wrapper;
};

void ExpectValuesNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

TEST(PresolveRecordTest, EachRecordIsUndoneExactly) {
    struct Case {
        const char* name;
        std::function<void(EngineRun&)> apply;
        std::vector<int32_t> undone;  // record types the loop takes off, in order (nested ones go with their outer)
        int32_t fixedColumn;          // its status after the round trip, -1: none
        int8_t fixedStatus;
    };
    const std::vector<Case> cases = {
        {"fix a fixed column",
         [](EngineRun& r) {
             auto* rec = r.engine.NewFixVariable();
             PresolveFixVariable::Apply(rec, 0, r.stats(), r.wrapper, false, false, 0, 0, 0, true, false, false);
             r.engine.Push(rec);
         },
         {PresolveTypeFixVariable}, 0, VnlStaFx},
        {"fix a free column at 0",
         [](EngineRun& r) {
             auto* rec = r.engine.NewFixVariable();
             PresolveFixVariable::Apply(rec, 3, r.stats(), r.wrapper, false, true, VnlBndFr, 0, 0, false, false,
                                        false);
             r.engine.Push(rec);
         },
         {PresolveTypeFixVariable}, 3, VnlStaSb},
        {"fix a column at its upper bound",
         [](EngineRun& r) {
             auto* rec = r.engine.NewFixVariable();
             PresolveFixVariable::Apply(rec, 2, r.stats(), r.wrapper, false, true, VnlBndUp, 0, 3, false, false,
                                        false);
             r.engine.Push(rec);
         },
         {PresolveTypeFixVariable}, 2, VnlStaUp},
        {"free a row with a cost",
         [](EngineRun& r) {
             auto* rec = r.engine.NewFreeRow();
             PresolveFreeRow::Apply(rec, 1, r.stats(), r.wrapper, false, false);
             r.engine.Push(rec);
         },
         {PresolveTypeFreeRow}, -1, 0},
        {"an empty column with a nested fixing",
         [](EngineRun& r) {
             auto* rec = r.engine.NewEmptyColumn();
             PresolveEmptyColumn::Apply(rec, 4, r.stats(), r.wrapper);
             r.engine.Push(rec);
         },
         {PresolveTypeEmptyColumn}, 4, VnlStaLo},
        {"an empty row with a nested free row",
         [](EngineRun& r) {
             auto* rec = r.engine.NewEmptyRow();
             PresolveEmptyRow::Apply(rec, 2, r.stats(), r.wrapper);
             r.engine.Push(rec);
         },
         {PresolveTypeEmptyRow}, -1, 0},
        {"compression after fixings and freed rows",
         [](EngineRun& r) {
             auto* fix = r.engine.NewFixVariable();
             PresolveFixVariable::Apply(fix, 0, r.stats(), r.wrapper, false, false, 0, 0, 0, true, false, false);
             r.engine.Push(fix);
             auto* free = r.engine.NewFreeRow();
             PresolveFreeRow::Apply(free, 1, r.stats(), r.wrapper, false, false);
             r.engine.Push(free);
             auto* empty = r.engine.NewEmptyColumn();
             PresolveEmptyColumn::Apply(empty, 4, r.stats(), r.wrapper);
             r.engine.Push(empty);
             auto* rec = r.engine.NewCompress();
             PresolveCompress::Apply(rec, r.stats(), r.wrapper);
             r.engine.Push(rec);
         },
         {PresolveTypeCompress, PresolveTypeEmptyColumn, PresolveTypeFreeRow, PresolveTypeFixVariable},
         0, VnlStaFx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::vector<double> image = w.Image();
        const std::vector<double> values = w.Values();
        EngineRun run(w);
        c.apply(run);
        EXPECT_NE(w.Image(), image) << "the reduction changed nothing";
        EXPECT_EQ(run.UndoAll(w), c.undone);
        EXPECT_EQ(w.Image(), image);
        EXPECT_EQ(*run.wrapper.objConstant, kConstant);
        ExpectValuesNear(w.Values(), values);
        if (c.fixedColumn >= 0) {
            EXPECT_EQ(w.solution.GetKxConst()[c.fixedColumn], c.fixedStatus);
        }
    }
}

TEST(PresolveRecordTest, ApplyChangesTheWorkingProblemAsTheReductionSays) {
    World w;
    EngineRun run(w);
    // Fixing x0 = 2 moves 2 * a into the row bounds and 2 * 1 into the constant.
    auto* fix = run.engine.NewFixVariable();
    PresolveFixVariable::Apply(fix, 0, run.stats(), run.wrapper, false, false, 0, 0, 0, true, false, false);
    EXPECT_EQ(w.rows.GetLowerBounds()[0], -12);
    EXPECT_EQ(w.rows.GetUpperBounds()[0], 8);
    EXPECT_EQ(w.rows.GetUpperBounds()[3], 1);
    EXPECT_EQ(*run.wrapper.objConstant, kConstant + 2);
    EXPECT_EQ(w.cols.GetCosts()[0], 0);
    EXPECT_EQ(w.solution.GetXsConst()[0], 1 * 2 + 2 * 1 - 3 - 2);
    // Freeing r1 (cost 2) adds 2 * a to the costs of x1 and x3; the row was
    // free already, so no column count drops.
    auto* free = run.engine.NewFreeRow();
    PresolveFreeRow::Apply(free, 1, run.stats(), run.wrapper, false, false);
    EXPECT_EQ(w.cols.GetCosts()[1], -1 + 2);
    EXPECT_EQ(w.cols.GetCosts()[3], 0.5 + 2);
    EXPECT_EQ(run.wrapper.ColumnCount(1), 1);
    EXPECT_EQ(w.solution.GetKsConst()[1], VnlStaSb);
    run.engine.Push(fix);
    run.engine.Push(free);
    // A free row is no reason to delete it while it has a cost; it has none now.
    auto* rec = run.engine.NewCompress();
    PresolveCompress::Apply(rec, run.stats(), run.wrapper);
    run.engine.Push(rec);
    EXPECT_EQ(rec->removedRows, 1);
    EXPECT_EQ(rec->removedCols, 1);
    EXPECT_EQ(w.rows.GetCount(), 3);
    EXPECT_EQ(w.cols.GetCount(), 4);
    EXPECT_EQ(w.matrix.GetNumRows(), 3);
    EXPECT_EQ(w.matrix.GetNumCols(), 4);
    EXPECT_EQ(w.matrix.GetCoefficient(2, 2), -1);  // r3 x3, renumbered
    EXPECT_EQ(w.solution.GetNumRows(), 3);
    EXPECT_EQ(w.solution.GetNumCols(), 4);
    run.UndoAll(w);
}

// Pooled solutions of every kind travel through the reductions and back: a
// primal-only solution keeps no duals and a dual-only one no values, and
// neither is asked for the part it lacks.
TEST(PresolveRecordTest, PooledSolutionsOfEveryKindComeBack) {
    World w;
    MipSolutionPool primal(&w.env), dual(&w.env);
    MipSolution primalOnly(w.solution), dualOnly(w.solution);
    primalOnly.DropPart(MipSolution::PrimalOnly);
    dualOnly.DropPart(MipSolution::DualOnly);
    ASSERT_TRUE(primal.Insert(primalOnly, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
    ASSERT_TRUE(dual.Insert(dualOnly, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
    const auto values = [](const MipSolution& s) {
        std::vector<double> v;
        if (s.GetKind() != MipSolution::DualOnly) {
            v.insert(v.end(), s.GetXsConst(), s.GetXsConst() + s.GetNumRows());
            v.insert(v.end(), s.GetXxConst(), s.GetXxConst() + s.GetNumCols());
        }
        if (s.GetKind() != MipSolution::PrimalOnly) {
            v.insert(v.end(), s.GetYConst(), s.GetYConst() + s.GetNumRows());
            v.insert(v.end(), s.GetRcConst(), s.GetRcConst() + s.GetNumCols());
        }
        return v;
    };
    const std::vector<double> primalBefore = values(*primal.GetSolution(0));
    const std::vector<double> dualBefore = values(*dual.GetSolution(0));
    const std::vector<double> image = w.Image();
    EngineRun run(w, &primal, &dual);
    auto* fix = run.engine.NewFixVariable();
    PresolveFixVariable::Apply(fix, 0, run.stats(), run.wrapper, false, false, 0, 0, 0, true, false, false);
    run.engine.Push(fix);
    auto* free = run.engine.NewFreeRow();
    PresolveFreeRow::Apply(free, 1, run.stats(), run.wrapper, false, false);
    run.engine.Push(free);
    auto* rec = run.engine.NewCompress();
    PresolveCompress::Apply(rec, run.stats(), run.wrapper);
    run.engine.Push(rec);
    EXPECT_EQ(primal.GetSolution(0)->GetNumCols(), w.n - 1);
    EXPECT_EQ(dual.GetSolution(0)->GetNumRows(), w.m - 1);
    run.UndoAll(w);
    EXPECT_EQ(w.Image(), image);
    ExpectValuesNear(values(*primal.GetSolution(0)), primalBefore);
    ExpectValuesNear(values(*dual.GetSolution(0)), dualBefore);
}

// The current statistics block follows the key and length changes.
TEST(PresolveRecordTest, StatisticsFollowTheReductions) {
    World w;
    EngineRun run(w);
    const PresolveStatistics& s = run.stats()[1];
    EXPECT_EQ(s.GetCounter(PresolveStatistics::ColsRa), 2);
    EXPECT_EQ(s.GetCounter(PresolveStatistics::ColsFx), 1);
    EXPECT_EQ(s.GetCounter(PresolveStatistics::RowsEmpty), 1);  // r2; the free r1 is not counted
    EXPECT_EQ(s.GetCounter(PresolveStatistics::ColsEmpty), 1);  // x4
    EXPECT_EQ(s.GetCounter(PresolveStatistics::MaxRowLength), 2);
    auto* fix = run.engine.NewFixVariable();
    PresolveFixVariable::Apply(fix, 1, run.stats(), run.wrapper, false, false, 0, 0, 0, true, false, false);
    run.engine.Push(fix);
    EXPECT_EQ(s.GetCounter(PresolveStatistics::ColsRa), 1);
    EXPECT_EQ(s.GetCounter(PresolveStatistics::ColsFx), 2);
    EXPECT_EQ(run.wrapper.RowCount(0), 1);  // r0 keeps x2 (x0 is fixed, x1 now too)
    EXPECT_EQ(s.GetCounter(PresolveStatistics::RowsSingleton), 2);  // r0 and r3 (3 x0 fixed, x3 left)
    run.UndoAll(w);
}

TEST(PresolveRecordTest, DecidedAndBadCasesChangeNothing) {
    World w;
    EngineRun run(w);
    // An empty row whose bounds exclude 0 makes the problem infeasible and
    // frees nothing.
    w.rows.SetLowerBound(2, 1);
    auto* row = run.engine.NewEmptyRow();
    PresolveEmptyRow::Apply(row, 2, run.stats(), run.wrapper);
    EXPECT_FALSE(row->freed);
    EXPECT_EQ(run.engine.GetStatus(), VnlSolStatPrimInf);
    run.engine.ReleaseAction(row);
    // Fixing at a bound the key lacks is an internal error before any change.
    World w2;
    EngineRun run2(w2);
    const std::vector<double> image = w2.Image();
    auto* fix = run2.engine.NewFixVariable();
    EXPECT_EQ(CodeOf([&] {
                  PresolveFixVariable::Apply(fix, 2, run2.stats(), run2.wrapper, false, false, 0, 0, 0, true, false,
                                             false);
              }),
              VnlRetPosBug);
    EXPECT_EQ(w2.Image(), image);
    run2.engine.ReleaseAction(fix);
    // A nested record of the wrong type stops the outer record's undo.
    World w3;
    EngineRun run3(w3);
    auto* empty = run3.engine.NewEmptyColumn();
    PresolveEmptyColumn::Apply(empty, 4, run3.stats(), run3.wrapper);
    run3.engine.GetActionStack().back() = run3.engine.NewFreeRow();  // in place of the fixing
    run3.engine.Push(empty);
    EXPECT_EQ(CodeOf([&] { run3.UndoAll(w3); }), VnlRetPosBug);
}

// Pooled primal solutions are made consistent before the reductions: slack
// values from the columns, statuses that fit their bounds, objectives in the
// pool, and the cutoff from the best feasible one; they then travel through
// presolve and come back.
TEST(PresolveRecordTest, PreservedSolutionsSetTheCutoffAndComeBack) {
    for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax}) {
        SCOPED_TRACE(sense);
        World w;
        w.intPrm.Entry(VnlPrmIntObjSense).value = sense;
        w.intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        w.env.SetConsoleOutput(false);
        MipSolutionPool primal(&w.env), dual(&w.env), rays(&w.env);
        primal.SetCapacity(4);
        MipSolution feasible(w.solution), infeasible(w.solution);
        feasible.GetXs()[0] = 99;  // recomputed from the columns
        infeasible.GetXx()[1] = -9;  // a lower objective, below x1's lower bound -1
        ASSERT_TRUE(primal.Insert(feasible, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
        ASSERT_TRUE(primal.Insert(infeasible, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
        // Dual rays: the zero ray holds, one with a reduced cost that is not
        // -A^T y leaves the pool.
        dual.SetCapacity(4);
        MipSolution ray(w.solution);
        ray.DropPart(MipSolution::DualOnly);
        for (int32_t i = 0; i < w.m; ++i) ray.GetY()[i] = ray.GetYs()[i] = 0.0;
        for (int32_t j = 0; j < w.n; ++j) ray.GetRc()[j] = 0.0;
        ASSERT_TRUE(dual.Insert(ray, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
        ray.GetRc()[1] = 5.0;
        ASSERT_TRUE(dual.Insert(ray, w.rows, w.cols, 0.0, nullptr, 0, 0, false));
        {
            // The ray check on a copy of the pool, before any reduction moves
            // the columns: the zero ray is the one that stays.
            MipSolutionPool checked(&w.env);
            checked.SetCapacity(4);
            for (int32_t k = 0; k < dual.GetNumSolutions(); ++k)
                ASSERT_TRUE(checked.Insert(*dual.GetSolution(k), w.rows, w.cols, 0.0, nullptr, 0, 0, false));
            InternPresolve probe(&w.env, w.m, w.n, &w.intPrm, &w.dblPrm, &w.rows, &w.cols, kConstant, &w.matrix,
                                 &w.matrixT, &w.history, &w.lu, &w.solution, &primal, &checked, &rays, &w.intInfo,
                                 &w.dblInfo, nullptr, nullptr, nullptr, nullptr);
            probe.PrepareDualPool();
            ASSERT_EQ(checked.GetNumSolutions(), 1);
            EXPECT_EQ(checked.GetSolution(0)->GetRcConst()[1], 0.0);
        }
        InternPresolve engine(&w.env, w.m, w.n, &w.intPrm, &w.dblPrm, &w.rows, &w.cols, kConstant, &w.matrix,
                              &w.matrixT, &w.history, &w.lu, &w.solution, &primal, &dual, &rays, &w.intInfo,
                              &w.dblInfo, nullptr, nullptr, nullptr, nullptr);
        const std::vector<double> image = w.Image();
        engine.PresolveMip();
        // x = (2, 1, 3, 0, 1): 2 - 1 + 6 + 0 + 3, the free row's cost 2 times
        // its activity 1, plus the constant 0.75.
        const double best = 12.75;
        ASSERT_EQ(dual.GetNumSolutions(), 1);
        // The kept ray travels with the reduced problem: still zero on every
        // column presolve left.
        const MipSolution& kept = *dual.GetSolution(0);
        for (int32_t j = 0; j < kept.GetNumCols(); ++j) EXPECT_EQ(kept.GetRcConst()[j], 0.0) << j;
        EXPECT_EQ(w.dblPrm.Value(VnlPrmDbMipCutOff), sense == VnlObjSenseMin ? best + 1 : -(best + 1));
        engine.PostsolveAndUpdateLogics();
        const std::vector<double> after = w.Image();
        ASSERT_EQ(after.size(), image.size());
        for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k], image[k]) << k;
        ASSERT_EQ(primal.GetNumSolutions(), 2);
        for (int32_t k = 0; k < 2; ++k) {
            const MipSolution& s = *primal.GetSolution(k);
            if (s.GetXxConst()[1] != 1.0) continue;  // the infeasible one
            EXPECT_NEAR(primal.GetObjective(k), best, 1e-12);
            EXPECT_NEAR(s.GetXsConst()[0], 1.0, 1e-12);    // 2 + 2 * 1 - 3
            EXPECT_EQ(s.GetKxConst()[1], VnlStaSb);        // status Lo, but x1 = 1 is not at -1
            EXPECT_EQ(s.GetKxConst()[4], VnlStaLo);        // x4 = 1 at its lower bound
            EXPECT_NEAR(s.GetXxConst()[0], 2.0, 1e-12);    // the fixed column is back at its value
        }
    }
}

// The branching history learnt before a presolve (a restart's presolve runs
// over the problem of the search before it) moves with the compression:
// each surviving variable keeps its pseudocosts, inferences and branch log
// at its new index, and what the search learns on the compressed problem
// comes back at the variable's own index when the compression is undone.
TEST(PresolveRecordTest, CompressionCarriesTheBranchingHistory) {
    // Knapsack rows over six binaries x1..x6, x0 fixed at 2 in the first,
    // an empty row r2 and an empty integer column x7: presolve takes out at
    // least x0, r2 and x7.
    Tables w({{1, 3, 5, 4, 2, 7, 6, 0}, {0, 2, 4, 3, 6, 5, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 4, 1, 5, 3, 2, 6, 0}},
             {{VnlBndUp, 0, 14, 0}, {VnlBndUp, 0, 10, 0}, {VnlBndRa, -1, 3, 0}, {VnlBndLo, 5, 0, 0}},
             {{VnlBndFx, 2, 2, 1},
              {VnlBndRa, 0, 1, -5},
              {VnlBndRa, 0, 1, -8},
              {VnlBndRa, 0, 1, -6},
              {VnlBndRa, 0, 1, -4},
              {VnlBndRa, 0, 1, -9},
              {VnlBndRa, 0, 1, -7},
              {VnlBndRa, 1, 6, 3}});
    const int32_t m = w.m, n = w.n;
    w.intPrm.Entry(VnlPrmIntLogLevel).value = 0;
    w.env.SetConsoleOutput(false);
    w.cols.SetType(0, VnlVarTypeInt);
    for (int32_t j = 1; j <= 6; ++j) w.cols.SetType(j, VnlVarTypeBin);
    w.cols.SetType(7, VnlVarTypeInt);
    InternPresolve engine(&w.env, m, n, &w.intPrm, &w.dblPrm, &w.rows, &w.cols, 0.0, &w.matrix, &w.matrixT,
                          &w.history, &w.lu, &w.solution, nullptr, nullptr, nullptr, &w.intInfo, &w.dblInfo, nullptr,
                          nullptr, nullptr, nullptr);
    Logics logics(&w.env, m, n);
    PseudoCost pseudoCost(&w.env, m, n);
    Inference inference(&w.env, m, n);
    BranchLog branchLog(&w.env, m, n);
    engine.SetLogics(&logics);
    engine.SetPseudoCost(&pseudoCost);
    engine.SetInference(&inference);
    engine.SetBranchLog(&branchLog);
    // One observation per variable and direction, its values telling the
    // variable (rows first, then columns).
    for (int32_t v = 0; v < m + n; ++v) {
        pseudoCost.UpdateDown(v, 1.0 + v, 100.0 + v, v, false, 1.0);
        pseudoCost.UpdateUp(v, 2.0 + v, 200.0 + v, v, true, 1.0);
        inference.UpdateDown(v, 1, v, v + 1, v + 2, v + 3, 1.0);
        inference.UpdateUp(v, 1, 2 * v, 0, 0, 1, 1.0);
        branchLog.UpdateDown(v, 1, 3 * v, 1, 2, 3, 1.0);
        branchLog.UpdateUp(v, 1, 4 * v, 0, 1, 0, 1.0);
    }
    struct Seen {
        int64_t pcDown, pcUp, pcStrongUp, infDown, logUp;
        double gainDown, gainUp, secondaryDown, inf1, inf2, log1;
    };
    const auto seen = [](const PseudoCost& pc, const Inference& inf, const BranchLog& log, int32_t t) {
        Seen s{};
        int64_t strong = 0, stamp = 0;
        double v2 = 0, v3 = 0, v4 = 0, secondaryUp = 0;
        pc.GetDown(t, s.pcDown, strong, s.gainDown, s.secondaryDown, stamp, 1);
        pc.GetUp(t, s.pcUp, s.pcStrongUp, s.gainUp, secondaryUp, stamp, 1);
        inf.GetDown(t, s.infDown, s.inf1, s.inf2, v3, v4, 1);
        log.GetUp(t, s.logUp, s.log1, v2, v3, v4);
        return s;
    };

    engine.PresolveMip();
    ASSERT_TRUE(engine.HasReducedProblem());
    ASSERT_FALSE(engine.IsSolved());
    const PresolveCompress* compress = nullptr;
    for (const PresolveAction* action : engine.GetActionStack())
        if (action->GetType() == PresolveTypeCompress) compress = static_cast<const PresolveCompress*>(action);
    ASSERT_NE(compress, nullptr);
    ASSERT_GE(compress->removedRows, 1);
    ASSERT_GE(compress->removedCols, 2);
    const int32_t pm = engine.GetPresolvedNumRows(), pn = engine.GetPresolvedNumCols();
    ASSERT_EQ(pm, m - compress->removedRows);
    ASSERT_EQ(pn, n - compress->removedCols);
    // Where each surviving variable went: kept rows first, then kept
    // columns, each in their order.
    std::map<int32_t, int32_t> moved;
    {
        int32_t next = 0;
        for (int32_t i = 0; i < m; ++i)
            if (std::find(compress->rowList.begin(), compress->rowList.end(), i) == compress->rowList.end())
                moved[i] = next++;
        for (int32_t j = 0; j < n; ++j)
            if (std::find(compress->colList.begin(), compress->colList.end(), j) == compress->colList.end())
                moved[m + j] = next++;
        ASSERT_EQ(next, pm + pn);
    }
    PseudoCost& pc = *engine.GetPseudoCost();
    Inference& inf = *engine.GetInference();
    BranchLog& log = *engine.GetBranchLog();
    EXPECT_EQ(pc.GetNumRows(), pm);
    EXPECT_EQ(pc.GetNumColumns(), pn);
    EXPECT_EQ(inf.GetNumRows(), pm);
    EXPECT_EQ(inf.GetNumColumns(), pn);
    EXPECT_EQ(log.GetNumRows(), pm);
    EXPECT_EQ(log.GetNumColumns(), pn);
    for (const auto& [v, t] : moved) {
        SCOPED_TRACE("variable " + std::to_string(v) + " at " + std::to_string(t));
        const Seen s = seen(pc, inf, log, t);
        EXPECT_EQ(s.pcDown, 1);
        EXPECT_EQ(s.gainDown, 1.0 + v);
        EXPECT_EQ(s.secondaryDown, 100.0 + v);
        EXPECT_EQ(s.pcUp, 1);
        EXPECT_EQ(s.pcStrongUp, 1);
        EXPECT_EQ(s.gainUp, 2.0 + v);
        EXPECT_EQ(s.infDown, 1);
        EXPECT_EQ(s.inf1, v);
        EXPECT_EQ(s.inf2, v + 1);
        EXPECT_EQ(s.logUp, 1);
        EXPECT_EQ(s.log1, 4 * v);
    }
    // The deleted variables' history went with them: the averages are
    // those of the survivors alone.
    double survivors = 0;
    for (const auto& entry : moved) survivors += 1.0 + entry.first;
    EXPECT_DOUBLE_EQ(pc.GetAverageDown(), survivors / static_cast<double>(moved.size()));

    // The search on the compressed problem learns one more observation of
    // the first surviving column; undoing the compression puts everything
    // back at the variables' own indices, in the caller's tables.
    const int32_t column = moved.upper_bound(m - 1)->first;
    pc.UpdateDown(moved[column], 1.0 + column, 100.0 + column, 7, false, 1.0);
    engine.PostsolveAndUpdateLogics();
    EXPECT_EQ(engine.GetPseudoCost(), &pseudoCost);
    EXPECT_EQ(engine.GetInference(), &inference);
    EXPECT_EQ(engine.GetBranchLog(), &branchLog);
    EXPECT_EQ(engine.GetLogics(), &logics);
    for (int32_t v = 0; v < m + n; ++v) {
        SCOPED_TRACE("variable " + std::to_string(v));
        const Seen s = seen(pseudoCost, inference, branchLog, v);
        if (moved.count(v) == 0) {
            EXPECT_EQ(s.pcDown, 0);
            EXPECT_EQ(s.infDown, 1);  // the read's floor: no observation kept
            EXPECT_EQ(s.logUp, static_cast<int64_t>(moved.size()));  // below one, the averages' count
            continue;
        }
        EXPECT_EQ(s.pcDown, v == column ? 2 : 1);
        EXPECT_EQ(s.gainDown, 1.0 + v);
        EXPECT_EQ(s.gainUp, 2.0 + v);
        EXPECT_EQ(s.inf1, v);
        EXPECT_EQ(s.logUp, 1);
        EXPECT_EQ(s.log1, 4 * v);
    }
}

}  // namespace
}  // namespace mipsolver::test
