// The substitution reductions on small problems worked out by hand: what
// each record does to the matrix, the bounds and the costs, that undoing it
// gives the problem and the point back with reduced costs that fit the
// duals, which rows and columns the engine's steps choose, and that a
// record whose apply fails goes back to its pool.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DenseLp.h"
#include "ExcCapture.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveColumnDoubletons.h"
#include "presolve/PresolveEliminator.h"
#include "presolve/PresolveImpliedFreeElimBlock.h"
#include "presolve/PresolveRowDoubletons.h"
#include "presolve/PresolveRowSparsify.h"
#include "presolve/PresolveRowTripletons.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;
constexpr double kConstant = 0.5;
const uint8_t kCont = VnlVarTypeCont, kInt = VnlVarTypeInt;

// A problem held as the engine holds it, with a point x of it in the
// solution (slack values A x, row duals y, reduced costs c - A^T y).
struct Problem {
    Problem(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList,
            const std::vector<uint8_t>& types = {}, const std::vector<double>& x = {},
            const std::vector<double>& y = {})
        : a(a), m(static_cast<int32_t>(rowList.size())), n(static_cast<int32_t>(colList.size())) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        for (size_t j = 0; j < types.size(); ++j) cols.SetType(static_cast<int32_t>(j), types[j]);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        matrixT.SyncCacheSize();
        matrixT.MakeTranspose(matrix, true);
        env.GetMemory()->Resize(m, n, m + n);
        solution.AddRows(m);
        solution.AddColumns(n);
        for (int32_t j = 0; j < n; ++j) {
            solution.GetXx()[j] = x.empty() ? 0.0 : x[j];
            solution.GetKx()[j] = VnlStaSb;
        }
        for (int32_t i = 0; i < m; ++i) {
            double r = 0;
            for (int32_t j = 0; j < n; ++j) r += a[i][j] * solution.GetXxConst()[j];
            solution.GetXs()[i] = r;
            solution.GetY()[i] = y.empty() ? 0.0 : y[i];
            solution.GetYs()[i] = solution.GetYConst()[i];
            solution.GetKs()[i] = VnlStaBa;
        }
        for (int32_t j = 0; j < n; ++j) {
            double d = cols.GetCosts()[j];
            for (int32_t i = 0; i < m; ++i) d -= a[i][j] * solution.GetYConst()[i];
            solution.GetRc()[j] = d;
        }
    }
    // Keys, bounds, costs, types and every coefficient of both matrices.
    std::vector<double> Image() {
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols})
            for (int32_t k = 0; k < d->GetCount(); ++k) {
                const uint8_t key = d->GetBoundKeys()[k];
                v.insert(v.end(), {double(key), d->GetCosts()[k], HasLowerBound(key) ? d->GetLowerBounds()[k] : 0.0,
                                   HasUpperBound(key) ? d->GetUpperBounds()[k] : 0.0, double(d->GetTypes()[k])});
            }
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j) v.insert(v.end(), {A(i, j), matrixT.GetCoefficient(j, i)});
        return v;
    }
    double A(int32_t i, int32_t j) const { return matrix.GetCoefficient(i, j); }
    // The largest violation of rc = c - A^T y over the columns.
    double DualResidual(const MipSolution& s) const {
        double worst = 0;
        for (int32_t j = 0; j < n; ++j) {
            double d = cols.GetCosts()[j];
            for (int32_t i = 0; i < m; ++i) d -= a[i][j] * s.GetYConst()[i];
            worst = std::max(worst, std::fabs(d - s.GetRcConst()[j]));
        }
        return worst;
    }

    Dense a;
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

// An engine and its work view over a problem as the main loop has them, with
// an elimination matrix as the eliminator makes it.
struct EngineRun {
    explicit EngineRun(Problem& p, MipSolutionPool* primal = nullptr, MipSolutionPool* dual = nullptr)
        : p(p),
          engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, kConstant, &p.matrix, &p.matrixT, &p.history,
                 &p.lu, &p.solution, primal, dual, nullptr, &p.intInfo, &p.dblInfo, nullptr, nullptr, nullptr, nullptr),
          wrapper(engine) {
        wrapper.CountAll(engine.GetRunStats(), 0);
        engine.GetRunStats()[1].CopyCounters(engine.GetRunStats()[0]);
        engine.ComputeRowActivities(wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                    wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, p.rows,
                                    p.cols, false, false);
        elim.AddRows(p.m);
    }
    PresolveStatistics* stats() { return engine.GetRunStats(); }
    void UndoAll() {
        PostsolveContext ctx(&p.env, &engine, wrapper.numRows, wrapper.numCols, wrapper.numBinaries,
                             wrapper.numIntegers, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, wrapper.objConstant,
                             &p.solution, &p.matrix, &p.matrixT, &p.intInfo, &p.dblInfo, wrapper.primalPool,
                             wrapper.dualPool, wrapper.rayPool, &engine.GetActionStack(), 1e-6, 1e-6, 1e-6, 1e-6, 1e-12,
                             1e-4);
        PresolveActionStack& stack = engine.GetActionStack();
        while (!stack.empty()) {
            PresolveAction* a = stack.back();
            stack.pop_back();
            a->Postsolve(stats(), ctx);
            engine.ReleaseAction(a);
        }
    }
    // The record on top of the stack, of its type.
    template <class T>
    T* Top() {
        return static_cast<T*>(engine.GetActionStack().back());
    }
    std::vector<int32_t> Rows(std::initializer_list<int32_t> list) { return std::vector<int32_t>(list); }

    Problem& p;
    InternPresolve engine;
    PresolveWorkWrapper wrapper;
    Matrix elim{&p.env, MemModuleMatrix};
};

// Applies, then undoes: the problem and the point come back, and the duals
// rebuilt fit the reduced costs, in the solution and in pooled solutions of
// each kind.
void RoundTrip(Problem& p, const std::function<void(EngineRun&)>& apply,
               const std::function<void(Problem&)>& afterApply = {}) {
    const std::vector<double> image = p.Image();
    const std::vector<double> x(p.solution.GetXxConst(), p.solution.GetXxConst() + p.n);
    const std::vector<double> xs(p.solution.GetXsConst(), p.solution.GetXsConst() + p.m);
    MipSolutionPool primal(&p.env), dual(&p.env);
    MipSolution primalOnly(p.solution), dualOnly(p.solution);
    primalOnly.DropPart(MipSolution::PrimalOnly);
    dualOnly.DropPart(MipSolution::DualOnly);
    ASSERT_TRUE(primal.Insert(primalOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
    ASSERT_TRUE(dual.Insert(dualOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
    EngineRun r(p, &primal, &dual);
    ASSERT_NO_THROW(apply(r));
    EXPECT_NE(p.Image(), image) << "the reduction changed nothing";
    if (afterApply) afterApply(p);
    ASSERT_NO_THROW(r.UndoAll());
    EXPECT_EQ(p.Image(), image);
    EXPECT_NEAR(*r.wrapper.objConstant, kConstant, 1e-12);
    for (const MipSolution* s : {&p.solution, primal.GetSolution(0)}) {
        for (int32_t j = 0; j < p.n; ++j) EXPECT_NEAR(s->GetXxConst()[j], x[j], 1e-9) << "column " << j;
        for (int32_t i = 0; i < p.m; ++i) EXPECT_NEAR(s->GetXsConst()[i], xs[i], 1e-9) << "row " << i;
    }
    EXPECT_LT(p.DualResidual(p.solution), 1e-9);
    EXPECT_LT(p.DualResidual(*dual.GetSolution(0)), 1e-9);
    EXPECT_EQ(primal.GetSolution(0)->GetKind(), MipSolution::PrimalOnly);
    EXPECT_EQ(dual.GetSolution(0)->GetKind(), MipSolution::DualOnly);
}

// ---- Records ----------------------------------------------------------------

TEST(PresolveEliminatorTest, ARowDoubletonSubstitutesOneColumnAndComesBack) {
    // r0: 2 x0 + 4 x1 = 6; r1: x0 + x2 <= 5; r2: x1 - x2 in [-3, 3];
    // r3: x0 + 2 x1 + x2 >= 0 (x0 and x1 parallel there, the entry of x1
    // cancels). x = (1, 1, 2).
    const Dense a = {{2, 4, 0}, {1, 0, 1}, {0, 1, -1}, {1, 2, 1}};
    Problem p(a, {{VnlBndFx, 6, 6, 0}, {VnlBndUp, 0, 5, 0}, {VnlBndRa, -3, 3, 0}, {VnlBndLo, 0, 0, 0}},
              {{VnlBndRa, -1, 2, 1}, {VnlBndRa, 0, 4, 2}, {VnlBndLo, 0, 0, -1}}, {}, {1, 1, 2}, {0.5, -1, 2, 0.25});
    RoundTrip(
        p,
        [](EngineRun& r) {
            int32_t first = 0, second = 1;
            auto* rec = r.engine.NewRowDoubletons();
            PresolveRowDoubletons::Apply(rec, 0, first, 2, second, 4, r.stats(), r.wrapper, &r.elim, false);
            r.engine.Push(rec);
        },
        [](Problem& q) {
            // x0 = 3 - 2 x1: r1 takes -2 x1 (fill-in) and its upper bound
            // 5 - 3; the entry of x1 in r3 cancels; x0's bounds [-1, 2]
            // give x1 [0.5, 2].
            EXPECT_EQ(q.A(1, 1), -2);
            EXPECT_EQ(q.A(3, 1), 0);
            EXPECT_EQ(q.rows.GetUpperBounds()[1], 2);
            EXPECT_EQ(q.rows.GetLowerBounds()[3], -3);
            EXPECT_EQ(q.cols.GetLowerBounds()[1], 0.5);
            EXPECT_EQ(q.cols.GetUpperBounds()[1], 2);
            EXPECT_EQ(q.cols.GetBoundKeys()[0], VnlBndFx);
            EXPECT_EQ(q.cols.GetCosts()[1], 2 - 2 * 1);
            EXPECT_EQ(q.rows.GetBoundKeys()[0], VnlBndFr);
        });
}

TEST(PresolveEliminatorTest, ARowDoubletonMayEliminateTheShorterColumnAndTellsTheCaller) {
    const Dense a = {{1, 1}, {1, 0}, {2, 0}};
    Problem p(a, {{VnlBndFx, 2, 2, 0}, {VnlBndUp, 0, 5, 0}, {VnlBndLo, -4, 0, 0}},
              {{VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 3, 1}}, {}, {1, 1});
    RoundTrip(p, [](EngineRun& r) {
        int32_t first = 0, second = 1;
        auto* rec = r.engine.NewRowDoubletons();
        PresolveRowDoubletons::Apply(rec, 0, first, 1, second, 1, r.stats(), r.wrapper, &r.elim, true);
        r.engine.Push(rec);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(rec->eliminated, 1);
    });
}

// x0 + x1 = 1 with x0 >= 1 fixes x1 at 0, a bound it has and one x0 makes:
// with x0 at its bound too, the one whose reduced cost misfits its bound
// takes the row's place in the basis, and every status fits its reduced
// cost after postsolve.
TEST(PresolveEliminatorTest, ARowDoubletonGivesTheRowsDualToTheColumnThatNeedsIt) {
    const Dense a = {{1, 1, 0}, {0, 1, 1}};
    Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndUp, 0, 5, 0}},
              {{VnlBndLo, 1, 0, -2}, {VnlBndRa, 0, 1, 3}, {VnlBndRa, 0, 4, 0}}, {}, {1, 0, 2});
    EngineRun r(p);
    int32_t first = 0, second = 1;
    auto* rec = r.engine.NewRowDoubletons();
    PresolveRowDoubletons::Apply(rec, 0, first, 1, second, 1, r.stats(), r.wrapper, &r.elim, false);
    r.engine.Push(rec);
    ASSERT_TRUE(rec->keptFixed);
    r.UndoAll();
    const MipSolution& s = p.solution;
    EXPECT_EQ(s.GetKxConst()[0], VnlStaBa);
    EXPECT_EQ(s.GetKxConst()[1], VnlStaLo);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaFx);
    EXPECT_NEAR(s.GetYConst()[0], -2, 1e-12);
    EXPECT_NEAR(s.GetRcConst()[0], 0, 1e-12);
    EXPECT_NEAR(s.GetRcConst()[1], 5, 1e-12);
    EXPECT_LT(p.DualResidual(s), 1e-12);
}

TEST(PresolveEliminatorTest, ARowTripletonSubstitutesTheImpliedColumnAndComesBack) {
    // r0: x0 + x1 + x2 = 1; r1: x0 + x3 <= 4; r2: 2 x0 - x1 in [-5, 5].
    const Dense a = {{1, 1, 1, 0}, {1, 0, 0, 1}, {2, -1, 0, 0}};
    Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndUp, 0, 4, 0}, {VnlBndRa, -5, 5, 0}},
              {{VnlBndRa, 0, 1, 3}, {VnlBndRa, 0, 0.5, 1}, {VnlBndRa, 0, 0.5, -1}, {VnlBndLo, 0, 0, 1}}, {},
              {0.5, 0.25, 0.25, 1}, {1, -0.5, 0.25});
    RoundTrip(
        p,
        [](EngineRun& r) {
            auto* rec = r.engine.NewRowTripletons();
            PresolveRowTripletons::Apply(rec, 0, 2, 1, 1, 1, 0, 1, r.stats(), r.wrapper, &r.elim);
            r.engine.Push(rec);
        },
        [](Problem& q) {
            // x0 = 1 - x1 - x2: r1 gains -x1 and -x2, r2's x1 becomes -3.
            EXPECT_EQ(q.A(1, 1), -1);
            EXPECT_EQ(q.A(1, 2), -1);
            EXPECT_EQ(q.A(2, 1), -3);
            EXPECT_EQ(q.A(2, 2), -2);
            EXPECT_EQ(q.rows.GetUpperBounds()[1], 3);
            EXPECT_EQ(q.cols.GetCosts()[1], 1 - 3);
            EXPECT_EQ(q.cols.GetCosts()[2], -1 - 3);
        });
}

TEST(PresolveEliminatorTest, AColumnDoubletonAddsItsPivotRowToTheOtherEquation) {
    // p: x + 2 c = 4, d: c - y = 1, with c free: d becomes -0.5 x - y = -1.
    const Dense a = {{1, 2, 0}, {0, 1, -1}};
    Problem p(a, {{VnlBndFx, 4, 4, 0}, {VnlBndFx, 1, 1, 0}},
              {{VnlBndRa, 0, 4, 1}, {VnlBndFr, 0, 0, 2}, {VnlBndRa, 0, 3, -1}}, {}, {2, 1, 0}, {0.5, -0.25});
    RoundTrip(
        p,
        [](EngineRun& r) {
            const int32_t pivots[] = {0}, columns[] = {1};
            auto* rec = r.engine.NewColumnDoubletons();
            PresolveColumnDoubletons::Apply(rec, 1, pivots, 1, columns, r.stats(), r.wrapper, true);
            r.engine.Push(rec);
            EXPECT_EQ(rec->multipliers[0], -0.5);
            EXPECT_EQ(r.wrapper.ColumnCount(1), 1);
        },
        [](Problem& q) {
            EXPECT_EQ(q.A(1, 0), -0.5);
            EXPECT_EQ(q.A(1, 1), 0);
            EXPECT_EQ(q.A(1, 2), -1);
            EXPECT_EQ(q.rows.GetLowerBounds()[1], -1);
            EXPECT_EQ(q.rows.GetUpperBounds()[1], -1);
        });
}

TEST(PresolveEliminatorTest, AnImpliedFreeBlockSubstitutesItsColumnsAndRestoresItsRowsExactly) {
    // x1 is free in r0: x0 + 3 x1 - x2 = 2 (pivot), r1: x1 + x2 <= 4 and
    // r2: 2 x1 + x3 >= -1; its cost moves onto x0 and x2.
    const Dense a = {{1, 3, -1, 0}, {0, 1, 1, 0}, {0, 2, 0, 1}};
    Problem p(a, {{VnlBndFx, 2, 2, 0}, {VnlBndUp, 0, 4, 0}, {VnlBndLo, -1, 0, 0}},
              {{VnlBndRa, 0, 5, 1}, {VnlBndFr, 0, 0, 3}, {VnlBndRa, 0, 2, 1}, {VnlBndLo, 0, 0, 0.5}}, {},
              {2, 1.0 / 3.0, 1, 0}, {0.25, 1, -0.5});
    RoundTrip(
        p,
        [](EngineRun& r) {
            const int32_t columns[] = {1};
            auto* rec = r.engine.NewImpliedFreeElimBlock();
            r.engine.Push(rec);
            PresolveImpliedFreeElimBlock::Apply(rec, 1, columns, 6, r.stats(), r.wrapper);
            EXPECT_EQ(r.engine.GetKindCount(PresolveTypeImpliedFreeElim), 1);
            EXPECT_EQ(rec->loggedColumns.size(), 3u);
        },
        [](Problem& q) {
            // r1 -= r0 / 3, r2 -= 2 r0 / 3: x1 is fixed and leaves both.
            EXPECT_NEAR(q.A(1, 0), -1.0 / 3, 1e-15);
            EXPECT_NEAR(q.A(1, 2), 4.0 / 3, 1e-15);
            EXPECT_NEAR(q.A(2, 2), 2.0 / 3, 1e-15);
            EXPECT_NEAR(q.cols.GetCosts()[0], 1 - 1, 1e-15);
            EXPECT_NEAR(q.cols.GetCosts()[2], 1 + 1, 1e-15);
            EXPECT_EQ(q.cols.GetBoundKeys()[1], VnlBndFx);
        });
}

// Row sparsification: p (8 entries) takes s1 away, which cancels x0..x4, and
// then s2, which cancels x5..x7 and brings x0 back. The support p registers
// as covers after its turn names x0 once; a column listed again when it
// returns gave a cover with a repeated literal, an internal error.
TEST(PresolveEliminatorTest, ARowSparsifiedBackOntoACancelledColumnComesBack) {
    const Dense a = {{1, 0, 0, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}};
    std::vector<Bounded> cols(8, {VnlBndRa, 0, 1, 1});
    Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndFx, 1, 1, 0}, {VnlBndFx, 2, 2, 0}}, cols, {}, {0, 1, 0, 0, 0, 1, 0, 0},
              {0.5, -1, 0.25});
    RoundTrip(
        p,
        [](EngineRun& r) {
            auto* rec = r.engine.NewRowSparsify();
            r.engine.Push(rec);
            PresolveRowSparsify::Apply(rec, r.engine, r.wrapper);
            EXPECT_EQ(std::vector<int32_t>(rec->targetRows.begin(), rec->targetRows.end()), std::vector<int32_t>({2, 2}));
        },
        [](Problem& q) {
            // p - s1 - s2 = -x0 = 0.
            for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(q.A(2, j), j == 0 ? -1 : 0) << "column " << j;
            EXPECT_EQ(q.rows.GetLowerBounds()[2], 0);
            EXPECT_EQ(q.rows.GetUpperBounds()[2], 0);
        });
}

// ---- The engine's choices --------------------------------------------------

TEST(PresolveEliminatorTest, ColumnDoubletonsArePairedThroughTheRowWithFewestCandidates) {
    // c1 in r1, r2 and c2 in r2, r3, both free; every row is an equation.
    // Keys 1, 2, 1: r1 takes c1, r2 drops to 1, r3 takes c2 and r2 none.
    const Dense a = {{1, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndFx, 2, 2, 0}, {VnlBndFx, 3, 3, 0}},
              {{VnlBndFr, 0, 0, 1}, {VnlBndFr, 0, 0, 1}, {VnlBndRa, 0, 9, 0}, {VnlBndRa, 0, 9, 0}});
    EngineRun r(p);
    int32_t counter = 0;
    r.engine.FindColumnDoubletons(counter, r.wrapper.rowMinActivity.data(), r.wrapper.rowMaxActivity.data(),
                                  r.wrapper.rowMinInfinite.data(), r.wrapper.rowMaxInfinite.data(), r.wrapper,
                                  r.stats(), false);
    ASSERT_EQ(counter, 2);
    auto* rec = r.Top<PresolveColumnDoubletons>();
    ASSERT_EQ(rec->GetType(), PresolveTypeColumnDoubletons);
    EXPECT_EQ(std::vector<int32_t>(rec->pivotRows.begin(), rec->pivotRows.end()), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(std::vector<int32_t>(rec->columns.begin(), rec->columns.end()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(r.engine.GetKindCount(61), 1);
    r.UndoAll();
}

// A column doubleton is not eliminated through a row where its entry is
// below a thousandth of its entry in the other row: c0 in r0 (the pivot row,
// first of two rows of one candidate) and r1 (80840) would add r0 times 6e5
// to r1 with an entry of 0.135 in r0; 81 and 1000 are pivots.
TEST(PresolveEliminatorTest, ColumnDoubletonsPivotOnlyOnEntriesNotFarBelowTheOtherOne) {
    struct Case {
        double pivot;
        int32_t eliminated;
    };
    for (const Case& c : {Case{0.135, 0}, Case{81, 1}, Case{1000, 1}}) {
        SCOPED_TRACE(c.pivot);
        const Dense a = {{c.pivot, 41757, 0}, {80840, 1, 1}};
        Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndFx, 2, 2, 0}},
                  {{VnlBndFr, 0, 0, 1}, {VnlBndRa, 0, 9, 0}, {VnlBndRa, 0, 9, 0}});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        int32_t counter = 0;
        r.engine.FindColumnDoubletons(counter, r.wrapper.rowMinActivity.data(), r.wrapper.rowMaxActivity.data(),
                                      r.wrapper.rowMinInfinite.data(), r.wrapper.rowMaxInfinite.data(), r.wrapper,
                                      r.stats(), false);
        EXPECT_EQ(counter, c.eliminated);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// A column whose range is below the primal tolerance counts as fixed only
// while no row that binds moves by more than that tolerance across the
// range: 4.3e-7 beside an entry of 2350 is 1e-3 and keeps its range; beside
// an entry of 1 it is fixed, and so is a range of 0 and one crossed within
// the tolerance.
TEST(PresolveEliminatorTest, ANarrowRangeIsTakenAsFixedOnlyWhereNoRowFeelsIt) {
    struct Case {
        double entry, lower, upper;
        bool fixes;
    };
    for (const Case& c : {Case{2350, 225.9486565, 225.9486569, false}, Case{1, 225.9486565, 225.9486569, true},
                          Case{2350, 3, 3, true}, Case{2350, 3 + 1e-8, 3, true}}) {
        SCOPED_TRACE(c.entry);
        const Dense a = {{c.entry, 0.0014}, {0.43, 0.0043}};
        Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndFx, 2, 2, 0}}, {{VnlBndRa, 0, 500, 0}, {VnlBndRa, 0, 109, 0}});
        EngineRun r(p);
        EXPECT_EQ(r.wrapper.NarrowRangeFixes(0, c.lower, c.upper), c.fixes);
    }
}

TEST(PresolveEliminatorTest, RowDoubletonsSkipRatiosBeyondTheLimitAndFollowChains) {
    // r0: 20000 x0 + 0.00015 x1 = 1 is never used; r1: x2 + x3 = 1 and
    // r2: x3 + x4 = 2 chain through x3.
    const Dense a = {{20000, 0.00015, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 1}};
    Problem p(
        a, {{VnlBndFx, 1, 1, 0}, {VnlBndFx, 1, 1, 0}, {VnlBndFx, 2, 2, 0}},
        {{VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, -2, 3, 1}, {VnlBndRa, 0, 4, 1}});
    const std::vector<double> image = p.Image();
    EngineRun r(p);
    std::vector<int32_t> rows = {0, 1, 2};
    int32_t counter = 0;
    r.engine.EliminateRowDoubletons(3, rows.data(), counter, &r.elim, r.wrapper, false);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFx);
    EXPECT_EQ(p.rows.GetBoundKeys()[1], VnlBndFr);
    EXPECT_EQ(p.rows.GetBoundKeys()[2], VnlBndFr);
    r.UndoAll();
    EXPECT_EQ(p.Image(), image);
}

TEST(PresolveEliminatorTest, InMipModeOnlyIntegralSubstitutionsHappen) {
    for (const bool integral : {true, false}) {
        SCOPED_TRACE(integral ? "3x + 6y = 9" : "2x + 3y = 7");
        // Two more rows, neither redundant nor forcing, keep x and y from
        // being column singletons; with x = 3 - 2 y they leave y in [2, 4],
        // so that integer bound tightening alone does not decide the problem.
        const Dense a = integral ? Dense{{3, 6}, {1, 1}, {1, -1}} : Dense{{2, 3}, {1, 1}, {1, -1}};
        const double b = integral ? 9 : 7;
        Problem p(a, {{VnlBndFx, b, b, 0}, {VnlBndUp, 0, 1, 0}, {VnlBndLo, -9, 0, 0}},
                  {{VnlBndRa, -5, 5, 1}, {VnlBndRa, -5, 5, 1}}, {kInt, kInt});
        p.intPrm.Entry(VnlPrmIntPresolve).value = VnlPreFull;
        InternPresolve engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                              &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                              nullptr, nullptr, nullptr, nullptr);
        engine.PresolveMip();
        EXPECT_EQ(engine.GetKindCount(89), integral ? 1 : 0);
        for (PresolveAction* action : engine.GetActionStack())
            if (action->GetType() == PresolveTypeRowDoubletons) {
                // x = 3 - 2 y leaves, and y keeps [-1, 4] from x in [-5, 5].
                const auto* rec = static_cast<const PresolveRowDoubletons*>(action);
                EXPECT_EQ(rec->eliminated, 0);
                EXPECT_EQ(rec->kept, 1);
            }
        engine.PostsolveAndUpdateLogics();
    }
}

TEST(PresolveEliminatorTest, TripletonsEliminateTheImpliedColumnOnlyWithoutSlackCost) {
    for (const double slackCost : {0.0, 1.0}) {
        SCOPED_TRACE(slackCost);
        // x + y + z = 1 with x in [0, 1], y and z in [0, 0.5]: only x is
        // implied by the row.
        const Dense a = {{1, 1, 1}};
        Problem p(a, {{VnlBndFx, 1, 1, slackCost}},
                  {{VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 0.5, 2}, {VnlBndRa, 0, 0.5, 3}});
        EngineRun r(p);
        std::vector<int32_t> rows = {0};
        int32_t counter = 0;
        r.engine.EliminateRowTripletons(1, rows.data(), counter, &r.elim, r.wrapper, false);
        if (slackCost != 0.0) {
            EXPECT_EQ(counter, 0);
            EXPECT_TRUE(r.engine.GetActionStack().empty());
            continue;
        }
        ASSERT_EQ(counter, 1);
        EXPECT_EQ(r.Top<PresolveRowTripletons>()->eliminated, 0);
        r.UndoAll();
    }
}

// An integer kept column takes the bounds the eliminated one implies,
// rounded inward with a margin of 100 times the integrality tolerance on
// both sides; a range that closes fixes it (a nested record, undone first).
TEST(PresolveEliminatorTest, AnIntegerKeptColumnGetsRoundedBoundsAndIsFixedWhenTheyMeet) {
    // x0 + 2 x1 = 3, x0 in [0, 2] continuous: x1 in [0.5, 1.5], so 1.
    const Dense a = {{1, 2}, {1, 1}};
    Problem p(a, {{VnlBndFx, 3, 3, 0}, {VnlBndUp, 0, 9, 0}}, {{VnlBndRa, 0, 2, 1}, {VnlBndRa, -10, 10, 1}},
              {kCont, kInt}, {1, 1});
    RoundTrip(
        p,
        [](EngineRun& r) {
            int32_t first = 0, second = 1;
            auto* rec = r.engine.NewRowDoubletons();
            PresolveRowDoubletons::Apply(rec, 0, first, 1, second, 2, r.stats(), r.wrapper, &r.elim, false);
            r.engine.Push(rec);
            EXPECT_TRUE(rec->keptFixed);
            EXPECT_EQ(r.engine.GetActionStack().size(), 3u);  // free row, fixing, the doubleton
        },
        [](Problem& q) {
            EXPECT_EQ(q.cols.GetBoundKeys()[1], VnlBndFx);
            // x0 = 3 - 2 x1 makes r1 -x1 <= 6, and x1 fixed at 1 then 0 <= 7.
            EXPECT_EQ(q.A(1, 1), -1);
            EXPECT_EQ(q.rows.GetUpperBounds()[1], 7);
        });
}

// Both rounded bounds of an integer kept column take the same margin, which
// lets the eliminated column pass the bound it came from by no more than the
// primal tolerance: in x0 + 2 x1 = b with x0 in [0, 4], x1 <= b / 2 comes
// from x0 >= 0 and x1 >= (b - 4) / 2 from x0 <= 4. For b = 3.9999999998 the
// upper one is 1.9999999999, which rounds to 2 (x0 = -2e-10); for b = 3.9999
// it is 1.99995, which rounds to 1, since x1 = 2 would leave x0 at -1e-4;
// for b = 4.0001 the lower one, 5e-5, rounds to 1 for the same reason.
TEST(PresolveEliminatorTest, BothRoundedBoundsOfAnIntegerKeptColumnTakeTheSameMargin) {
    struct Case {
        double b, lower, upper;
    };
    for (const Case& c : {Case{3.9999999998, 0, 2}, Case{3.9999, 0, 1}, Case{4.0001, 1, 2}}) {
        SCOPED_TRACE(c.b);
        const Dense a = {{1, 2}, {1, 1}};
        Problem p(a, {{VnlBndFx, c.b, c.b, 0}, {VnlBndUp, 0, 9, 0}}, {{VnlBndRa, 0, 4, 1}, {VnlBndRa, -10, 10, 1}},
                  {kCont, kInt});
        p.dblPrm.Entry(VnlPrmDbMipTolInt).value = 1e-6;
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        int32_t first = 0, second = 1;
        auto* rec = r.engine.NewRowDoubletons();
        PresolveRowDoubletons::Apply(rec, 0, first, 1, second, 2, r.stats(), r.wrapper, &r.elim, false);
        r.engine.Push(rec);
        EXPECT_EQ(p.cols.GetLowerBounds()[1], c.lower);
        EXPECT_EQ(p.cols.GetUpperBounds()[1], c.upper);
        EXPECT_FALSE(rec->keptFixed);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// The steps' guards: a row whose third entry is below the loose tolerance
// is no tripleton; a problem without column doubletons hands nothing over
// and still books the step; a decided engine still makes and frees the
// elimination matrix and counts the pass.
TEST(PresolveEliminatorTest, StepsWithNothingToDoChangeNothing) {
    const Dense a = {{1, 1, 5e-5}, {1, 0, 1}};
    Problem p(a, {{VnlBndFx, 1, 1, 0}, {VnlBndUp, 0, 4, 0}},
              {{VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}});
    const std::vector<double> image = p.Image();
    EngineRun r(p);
    std::vector<int32_t> rows = {0};
    int32_t counter = 0;
    r.engine.EliminateRowTripletons(1, rows.data(), counter, &r.elim, r.wrapper, false);
    EXPECT_EQ(counter, 0);
    r.engine.FindColumnDoubletons(counter, r.wrapper.rowMinActivity.data(), r.wrapper.rowMaxActivity.data(),
                                  r.wrapper.rowMinInfinite.data(), r.wrapper.rowMaxInfinite.data(), r.wrapper,
                                  r.stats(), false);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(r.engine.GetKindCount(61), 1);
    EXPECT_TRUE(r.engine.GetActionStack().empty());
    r.engine.SetPrimalInfeasible();
    r.engine.RunEliminator(r.wrapper);
    ASSERT_EQ(r.engine.GetActionStack().size(), 1u);
    EXPECT_NE(r.Top<PresolveEliminator>()->elimMatrix, nullptr);
    EXPECT_EQ(r.engine.GetKindCount(PresolveTypeEliminator), 1);
    for (int32_t k = 88; k <= 91; ++k) EXPECT_EQ(r.engine.GetKindCount(k), 0);
    r.UndoAll();
    EXPECT_EQ(p.Image(), image);
}

// ---- Faults -----------------------------------------------------------------

// A record whose apply throws is not on the stack; it goes back to its pool
// with what it holds, and the error passes on unchanged.
TEST(PresolveEliminatorTest, ARecordWhoseApplyThrowsGoesBackToItsPool) {
    const Dense a = {{1, 2, 0}, {0, 1, -1}};
    Problem p(a, {{VnlBndFx, 4, 4, 0}, {VnlBndFx, 1, 1, 0}},
              {{VnlBndRa, 0, 4, 1}, {VnlBndFr, 0, 0, 2}, {VnlBndRa, 0, 3, -1}});
    EngineRun r(p);
    const MemManager& manager = p.env.GetMemory()->Manager();
    const int64_t before = manager.Statistics().CurBytes(MemModulePresolve);
    // Row 1 holds the listed column 1, but row 0 is given as its pivot too
    // and column 0 is listed without a second row: a broken invariant.
    const int32_t pivots[] = {0, 1}, columns[] = {0, 1};
    auto* rec = r.engine.NewColumnDoubletons();
    EXPECT_EQ(CodeOf([&] {
                  r.engine.ApplyOrRelease(rec, [&] {
                      PresolveColumnDoubletons::Apply(rec, 2, pivots, 2, columns, r.stats(), r.wrapper, false);
                  });
              }),
              VnlRetPosBug);
    EXPECT_EQ(manager.Statistics().CurBytes(MemModulePresolve), before);
    EXPECT_TRUE(r.engine.GetActionStack().empty());
    // The passes release their records the same way: a row doubleton step
    // without an elimination matrix fails inside the reduction.
    std::vector<int32_t> rows = {1};
    int32_t counter = 0;
    EXPECT_EQ(CodeOf([&] { r.engine.EliminateRowDoubletons(1, rows.data(), counter, nullptr, r.wrapper, false); }),
              VnlRetPosBug);
    EXPECT_TRUE(r.engine.GetActionStack().empty());
}

}  // namespace
}  // namespace mipsolver::test
