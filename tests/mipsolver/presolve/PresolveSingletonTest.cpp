// The singleton reductions on small problems worked out by hand: the bounds
// they derive, the rows and columns they remove, what postsolve rebuilds,
// and that the data come back; binary conversion; implied column bounds;
// sweeps over queues that no reduction drains end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DenseLp.h"
#include "matrix/Matrix.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveColumnSingleton.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveRowDoubletonWithSingleton.h"
#include "presolve/PresolveRowSingleton.h"
#include "presolve/PresolveWorkWrapper.h"
#include "presolve/PresolveZeroObjColumnSingletons.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

// A problem held as the engine holds it, with a solution of every kind of
// array (values 0, statuses as given).
struct Problem {
    Problem(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList,
            const std::vector<uint8_t>& types = {})
        : m(static_cast<int32_t>(rowList.size())), n(static_cast<int32_t>(colList.size())) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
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
        for (int32_t i = 0; i < m; ++i) solution.GetKs()[i] = VnlStaBa;
        for (int32_t j = 0; j < n; ++j) solution.GetKx()[j] = VnlStaLo;
    }
    std::vector<double> Image() const {
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols})
            for (int32_t k = 0; k < d->GetCount(); ++k) {
                const uint8_t key = d->GetBoundKeys()[k];
                v.insert(v.end(), {double(key), d->GetCosts()[k], HasLowerBound(key) ? d->GetLowerBounds()[k] : 0.0,
                                   HasUpperBound(key) ? d->GetUpperBounds()[k] : 0.0, double(d->GetTypes()[k])});
            }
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

constexpr double kConstant = 0.5;

// An engine and its work view over a problem, counted as the main loop
// counts it, with the row activity bounds computed.
struct EngineRun {
    explicit EngineRun(Problem& p, MipSolutionPool* primal = nullptr, MipSolutionPool* dual = nullptr)
        : p(p),
          engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, kConstant, &p.matrix, &p.matrixT,
                 &p.history, &p.lu, &p.solution, primal, dual, nullptr, &p.intInfo, &p.dblInfo, nullptr, nullptr,
                 nullptr, nullptr),
          wrapper(engine) {
        wrapper.CountAll(engine.GetRunStats(), 0);
        engine.GetRunStats()[1].CopyCounters(engine.GetRunStats()[0]);
        engine.ComputeRowActivities(wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                    wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, p.rows,
                                    p.cols, false, false);
    }
    PresolveStatistics* stats() { return engine.GetRunStats(); }
    PostsolveContext Context() {
        return PostsolveContext(&p.env, &engine, wrapper.numRows, wrapper.numCols, wrapper.numBinaries,
                                wrapper.numIntegers, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, wrapper.objConstant,
                                &p.solution, &p.matrix, &p.matrixT, &p.intInfo, &p.dblInfo, wrapper.primalPool,
                                wrapper.dualPool, wrapper.rayPool,
                                &engine.GetActionStack(), 1e-6, 1e-6, 1e-6, 1e-6, 1e-12, 1e-4);
    }
    void UndoAll() {
        PostsolveContext ctx = Context();
        PresolveActionStack& stack = engine.GetActionStack();
        while (!stack.empty()) {
            PresolveAction* a = stack.back();
            stack.pop_back();
            a->Postsolve(stats(), ctx);
            engine.ReleaseAction(a);
        }
    }
    void RowSingleton(int32_t row) {
        auto* rec = engine.NewRowSingleton();
        PresolveRowSingleton::Apply(rec, row, stats(), wrapper, true);
        engine.Push(rec);
    }

    Problem& p;
    InternPresolve engine;
    PresolveWorkWrapper wrapper;
};

constexpr double kInf = 1e30;
const uint8_t kCont = VnlVarTypeCont, kInt = VnlVarTypeInt;

// ---- Row singletons -------------------------------------------------------

TEST(PresolveSingletonTest, RowSingletonsMoveTheirSidesOntoTheColumn) {
    struct Case {
        const char* name;
        Bounded row;
        double a;
        Bounded col;
        uint8_t type;
        uint8_t key;  // the column's key afterwards
        double lower, upper;
        bool infeasible;
    };
    const std::vector<Case> cases = {
        {"both sides tightened", {VnlBndRa, 2, 10, 0}, 4, {VnlBndRa, 0, 5, 0}, kCont, VnlBndRa, 0.5, 2.5, false},
        {"integer rounded inward", {VnlBndRa, 2, 10, 0}, 4, {VnlBndRa, 0, 5, 0}, kInt, VnlBndRa, 1, 2, false},
        // An integer bound is rounded back to an integer only while the row,
        // which leaves, misses its side by no more than the primal tolerance
        // there: 1.00005 is 2, since x = 1 would break x >= 1.00005 by 5e-5
        // once the row is gone; 1 + 5e-10 is 1.
        {"lower within the margin", {VnlBndLo, 1 + 5e-10, 0, 0}, 1, {VnlBndRa, 0, 5, 0}, kInt, VnlBndRa, 1, 5, false},
        {"upper within the margin", {VnlBndUp, 0, 2 - 5e-10, 0}, 1, {VnlBndRa, -3, 5, 0}, kInt, VnlBndRa, -3, 2, false},
        {"lower past the margin", {VnlBndLo, 1.00005, 0, 0}, 1, {VnlBndRa, 0, 5, 0}, kInt, VnlBndRa, 2, 5, false},
        {"upper past the margin", {VnlBndUp, 0, 1.99995, 0}, 1, {VnlBndRa, -3, 5, 0}, kInt, VnlBndRa, -3, 1, false},
        // The margin is in the row's units: 1e6 z >= 36 leaves z >= 1, where
        // the integrality margin alone (z >= 3.6e-5 rounded by 1e-4) left
        // z = 0 and a row broken by 36.
        {"a big coefficient keeps its row's margin", {VnlBndLo, 36, 0, 0}, 1e6, {VnlBndRa, 0, 3, 0}, kInt,
         VnlBndRa, 1, 3, false},
        {"negative coefficient adds an upper bound", {VnlBndLo, -1, 0, 0}, -2, {VnlBndFr, 0, 0, 0}, kCont, VnlBndUp,
         0, 0.5, false},
        {"a free column gets a range", {VnlBndRa, -2, 6, 0}, 2, {VnlBndFr, 0, 0, 0}, kCont, VnlBndRa, -1, 3, false},
        {"bounds that cross declare infeasibility", {VnlBndLo, 3, 0, 0}, 1, {VnlBndUp, 0, 2, 0}, kCont, VnlBndUp,
         0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The singleton row and a second row that keeps the column live.
        Problem p({{c.a}, {1}}, {c.row, {VnlBndUp, 0, 100, 0}}, {c.col}, {c.type});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        r.RowSingleton(0);
        if (c.infeasible) {
            EXPECT_EQ(r.engine.GetStatus(), VnlSolStatPrimInf);
            EXPECT_EQ(p.rows.GetBoundKeys()[0], c.row.key);
        } else {
            EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFr);
            EXPECT_EQ(p.cols.GetBoundKeys()[0], c.key);
            if (HasLowerBound(c.key)) {
                EXPECT_DOUBLE_EQ(p.cols.GetLowerBounds()[0], c.lower);
            }
            if (HasUpperBound(c.key)) {
                EXPECT_DOUBLE_EQ(p.cols.GetUpperBounds()[0], c.upper);
            }
            // The other row's activity bounds follow the column.
            if (HasUpperBound(c.key)) {
                EXPECT_DOUBLE_EQ(r.wrapper.rowMaxActivity[1], c.upper);
            }
        }
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// Ranges that close fix the column (at the bound the rules name), and an
// integer column ending on [0, 1] becomes binary; both come back.
TEST(PresolveSingletonTest, RowSingletonsFixOrConvertTheirColumn) {
    {
        // x <= 1 + 1e-7 on x in [1, 5]: upper tightened, lower kept: fixed
        // at its lower bound 1.
        Problem p({{1}, {1}}, {{VnlBndUp, 0, 1 + 1e-7, 0}, {VnlBndUp, 0, 100, 0}}, {{VnlBndRa, 1, 5, 2}});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        r.RowSingleton(0);
        EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndFx);
        EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, kConstant + 2 * 1.0);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
    {
        // 0 <= x <= 1.4 on an integer x in [-3, 5]: [0, 1], binary.
        Problem p({{1}, {1}}, {{VnlBndRa, 0, 1.4, 0}, {VnlBndUp, 0, 100, 0}}, {{VnlBndRa, -3, 5, 0}}, {kInt});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        r.RowSingleton(0);
        EXPECT_EQ(p.cols.GetTypes()[0], VnlVarTypeBin);
        EXPECT_EQ(r.engine.GetActionStack().back()->GetType(), PresolveTypeRowSingleton);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// A column at a bound its row gave becomes basic and hands its reduced cost
// to the row, whose slack leaves the basis; a dual-only solution keeps the
// terms of the column's other rows.
TEST(PresolveSingletonTest, RowSingletonPostsolveHandsTheBoundsDualToTheRow) {
    // Row 0: 2 <= 4 x; row 1: x + y <= 10. x in [0, 5], y >= 0.
    Problem p({{4, 0}, {1, 1}}, {{VnlBndLo, 2, 0, 0}, {VnlBndUp, 0, 10, 0}}, {{VnlBndRa, 0, 5, 1}, {VnlBndLo, 0, 0, 0}});
    EngineRun r(p);
    r.RowSingleton(0);
    ASSERT_DOUBLE_EQ(p.cols.GetLowerBounds()[0], 0.5);
    // The reduced problem's solution: x at its new lower bound 0.5 with
    // reduced cost 1, row 1 basic with dual 0.
    MipSolution& s = p.solution;
    s.GetXx()[0] = 0.5, s.GetKx()[0] = VnlStaLo, s.GetRc()[0] = 1.0;
    s.GetXx()[1] = 0.0, s.GetKx()[1] = VnlStaLo, s.GetRc()[1] = 0.0;
    s.GetXs()[1] = 0.5, s.GetKs()[1] = VnlStaBa, s.GetY()[1] = 0.0;
    r.UndoAll();
    EXPECT_EQ(s.GetKxConst()[0], VnlStaBa);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaLo);
    EXPECT_DOUBLE_EQ(s.GetXsConst()[0], 2.0);
    EXPECT_DOUBLE_EQ(s.GetYConst()[0], 0.25);  // d = 1 - 4 * 0.25 = 0
    EXPECT_DOUBLE_EQ(s.GetRcConst()[0], 0.0);

    // Dual only: y(0) = -c(0) = 0 and d(x) keeps the term of row 1.
    Problem q({{4, 0}, {1, 1}}, {{VnlBndLo, 2, 0, 0}, {VnlBndUp, 0, 10, 0}}, {{VnlBndRa, 0, 5, 1}, {VnlBndLo, 0, 0, 0}});
    q.solution.DropPart(MipSolution::DualOnly);
    EngineRun t(q);
    t.RowSingleton(0);
    q.solution.GetY()[1] = -2.0;
    q.solution.GetRc()[0] = 3.0;  // 1 - 1 * (-2)
    t.UndoAll();
    EXPECT_DOUBLE_EQ(q.solution.GetYConst()[0], 0.0);
    EXPECT_DOUBLE_EQ(q.solution.GetRcConst()[0], 3.0);
}

// ---- Free column singletons, doubletons, zero-cost singletons -----------

// 2 x(j) + x(k) = 10 with c(j) = 3: the constant grows by 15, x(k)'s cost
// by -1.5; postsolve with x(k) = 4 gives x(j) = 3, basic, row dual 1.5.
TEST(PresolveSingletonTest, AFreeColumnSingletonIsSubstitutedAndRebuilt) {
    Problem p({{2, 1}, {0, 1}}, {{VnlBndFx, 10, 10, 0}, {VnlBndUp, 0, 8, 0}},
              {{VnlBndFr, 0, 0, 3}, {VnlBndLo, 0, 0, 1}});
    const std::vector<double> image = p.Image();
    EngineRun r(p);
    auto* rec = r.engine.NewColumnSingleton();
    PresolveColumnSingleton::Apply(rec, 0, r.stats(), r.wrapper, true);
    r.engine.Push(rec);
    EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, kConstant + 15);
    EXPECT_DOUBLE_EQ(p.cols.GetCosts()[1], 1 - 1.5);
    EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFr);
    EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndFx);
    MipSolution& s = p.solution;
    s.GetXx()[1] = 4, s.GetKx()[1] = VnlStaBa, s.GetRc()[1] = 0;
    s.GetXs()[1] = 4, s.GetKs()[1] = VnlStaBa, s.GetY()[1] = 0;
    r.UndoAll();
    EXPECT_EQ(p.Image(), image);
    EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, kConstant);
    EXPECT_DOUBLE_EQ(s.GetXxConst()[0], 3.0);
    EXPECT_DOUBLE_EQ(s.GetXsConst()[0], 10.0);
    EXPECT_EQ(s.GetKxConst()[0], VnlStaBa);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaFx);
    EXPECT_DOUBLE_EQ(s.GetRcConst()[0], 0.0);
    EXPECT_DOUBLE_EQ(s.GetYConst()[0], 1.5);
    EXPECT_DOUBLE_EQ(s.GetYsConst()[0], 1.5);
    // x(k)'s reduced cost 1 - 1 * 1.5 + ... stays as the solve left it.
    EXPECT_DOUBLE_EQ(s.GetRcConst()[1], 0.0);
}

// With a kept basis a free column singleton is eliminated only when exactly
// one of it and its equation's slack is basic, so that the basis survives.
TEST(PresolveSingletonTest, AKeptBasisDecidesWhichFreeColumnSingletonsGo) {
    struct Case {
        int8_t column, slack;
        bool eliminated;
    };
    const std::vector<Case> cases = {
        {VnlStaLo, VnlStaBa, true},
        {VnlStaBa, VnlStaFx, true},
        {VnlStaBa, VnlStaBa, false},
        {VnlStaSb, VnlStaFx, false},
    };
    for (const Case& c : cases) {
        Problem p({{2, 1}, {0, 1}}, {{VnlBndFx, 10, 10, 0}, {VnlBndUp, 0, 8, 0}},
                  {{VnlBndFr, 0, 0, 3}, {VnlBndLo, 0, 0, 1}});
        p.solution.SetDefined();
        p.solution.GetKx()[0] = c.column;
        p.solution.GetKs()[0] = c.slack;
        EngineRun r(p);
        ASSERT_TRUE(r.wrapper.hasSolution);
        r.engine.ReduceSingletons(r.wrapper, true, false, true, false, false);
        EXPECT_EQ(p.cols.GetBoundKeys()[0] == VnlBndFx, c.eliminated);
        EXPECT_EQ(r.wrapper.freeSingletons.Nnz(), 0);  // kept ones leave the queue too
        r.UndoAll();
    }
}

// In a MIP an integer free column singleton x of a x + b y = r goes only
// when r / a and b / a are integral (a by its magnitude) and y is integer.
TEST(PresolveSingletonTest, IntegerFreeColumnSingletonsGoOnlyWhenIntegralityHolds) {
    struct Case {
        double a, b, rhs;
        uint8_t typeY;
        bool eliminated;
    };
    const std::vector<Case> cases = {
        {2, 4, 6, kInt, true},
        {-2, 4, 6, kInt, true},
        {4, 2, 8, kInt, false},   // y / 2 is not integral
        {2, 4, 5, kInt, false},   // 5 / 2 is not integral
        {2, 4, 6, kCont, false},  // y continuous
    };
    for (const Case& c : cases) {
        // Row 1 keeps y and z in a second row; the problem stays a MIP.
        Problem p({{c.a, c.b, 0}, {0, 1, 1}}, {{VnlBndFx, c.rhs, c.rhs, 0}, {VnlBndUp, 0, 5, 0}},
                  {{VnlBndFr, 0, 0, 1}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 4, -1}}, {kInt, c.typeY, kInt});
        const std::vector<double> image = p.Image();
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                                &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                                nullptr, nullptr, nullptr, nullptr);
        presolve.PresolveMip();
        EXPECT_EQ(presolve.GetKindCount(PresolveTypeColumnSingleton) > 0, c.eliminated)
            << c.a << " " << c.b << " " << c.rhs;
        presolve.PostsolveAndUpdateLogics();
        EXPECT_EQ(p.Image(), image);
    }
}

// x(k) + 2 x(j) = 10, x(k) in [0, 4], x(j) in [0, 10]: x(j) gets [3, 5];
// x(k) - x(j) = 0 with x(k) in [2, 3] and x(j) free gives x(j) [2, 3].
TEST(PresolveSingletonTest, AnEquationDoubletonMovesTheSingletonsBoundsOntoTheOtherColumn) {
    struct Case {
        double ak, aj, rhs;
        Bounded k, j;
        double lower, upper;
    };
    const std::vector<Case> cases = {
        {1, 2, 10, {VnlBndRa, 0, 4, 1}, {VnlBndRa, 0, 10, 2}, 3, 5},
        {1, -1, 0, {VnlBndRa, 2, 3, 1}, {VnlBndFr, 0, 0, 2}, 2, 3},
    };
    for (const Case& c : cases) {
        // Row 1 keeps x(j) in a second row.
        Problem p({{c.ak, c.aj}, {0, 1}}, {{VnlBndFx, c.rhs, c.rhs, 0}, {VnlBndUp, 0, 100, 0}}, {c.k, c.j});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewRowDoubletonWithSingleton();
        PresolveRowDoubletonWithSingleton::Apply(rec, 0, 0, c.k.key, c.k.lower, c.k.upper, c.ak, 1, c.j.key,
                                                 c.j.lower, c.j.upper, c.aj, r.stats(), r.wrapper, true);
        r.engine.Push(rec);
        EXPECT_EQ(p.cols.GetBoundKeys()[1], VnlBndRa);
        EXPECT_DOUBLE_EQ(p.cols.GetLowerBounds()[1], c.lower);
        EXPECT_DOUBLE_EQ(p.cols.GetUpperBounds()[1], c.upper);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFr);
        EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndFx);
        // x(j) at its derived upper bound: postsolve makes it basic and
        // x(k) nonbasic at the bound that produced it.
        MipSolution& s = p.solution;
        s.GetXx()[1] = c.upper, s.GetKx()[1] = VnlStaUp, s.GetRc()[1] = -1.0;
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        EXPECT_EQ(s.GetKxConst()[1], VnlStaBa);
        EXPECT_EQ(s.GetKxConst()[0], c.ak * c.aj > 0 ? VnlStaLo : VnlStaUp);
        EXPECT_DOUBLE_EQ(s.GetXxConst()[0], (c.rhs - c.aj * c.upper) / c.ak);
        EXPECT_DOUBLE_EQ(s.GetRcConst()[1], 0.0);
    }
}

TEST(PresolveSingletonTest, AZeroCostColumnSingletonWidensItsRow) {
    struct Case {
        Bounded row;
        Bounded col;
        uint8_t key;
        double lower, upper;
    };
    // 2 <= x(k) + 2 x(j) <= 6.
    const std::vector<Case> cases = {
        {{VnlBndRa, 2, 6, 0}, {VnlBndRa, 0, 1, 0}, VnlBndRa, 0, 6},
        {{VnlBndRa, 2, 6, 0}, {VnlBndLo, 0, 0, 0}, VnlBndUp, 0, 6},
        {{VnlBndRa, 2, 6, 0}, {VnlBndFr, 0, 0, 0}, VnlBndFr, 0, 0},
    };
    for (const Case& c : cases) {
        Problem p({{1, 2}}, {c.row}, {{VnlBndRa, 0, 10, 1}, c.col});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewZeroObjColumnSingletons();
        PresolveZeroObjColumnSingletons::Apply(rec, 1, 0, 2.0, r.stats(), r.wrapper, true);
        r.engine.Push(rec);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], c.key);
        if (HasLowerBound(c.key)) {
            EXPECT_DOUBLE_EQ(p.rows.GetLowerBounds()[0], c.lower);
        }
        if (HasUpperBound(c.key)) {
            EXPECT_DOUBLE_EQ(p.rows.GetUpperBounds()[0], c.upper);
        }
        // Postsolve from x(k) = 0: x(j) makes up the row's lower side.
        MipSolution& s = p.solution;
        s.GetXx()[0] = 0, s.GetKx()[0] = VnlStaLo, s.GetXs()[0] = 0, s.GetKs()[0] = VnlStaBa;
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        EXPECT_DOUBLE_EQ(s.GetXsConst()[0], 2.0);
        EXPECT_DOUBLE_EQ(s.GetXxConst()[1], 1.0);
    }
}

// Every new record on pooled solutions of each kind: a primal-only one is
// never asked for duals nor a dual-only one for values, the values of a
// primal-only solution come back rebuilt, and the data come back.
TEST(PresolveSingletonTest, EveryRecordTakesPooledSolutionsOfEachKind) {
    // Row 0: x0 + x1 = 4; row 1: 2 x2 <= 6; row 2: x2 + x3 in [1, 9];
    // row 3: x0 + x4 <= 8.
    const Dense a = {{1, 1, 0, 0, 0}, {0, 0, 2, 0, 0}, {0, 0, 1, 1, 0}, {1, 0, 0, 0, 1}};
    const std::vector<Bounded> rows = {
        {VnlBndFx, 4, 4, 0}, {VnlBndUp, 0, 6, 0}, {VnlBndRa, 1, 9, 0}, {VnlBndUp, 0, 8, 0}};
    const std::vector<Bounded> cols = {{VnlBndRa, 0, 3, 1},
                                       {VnlBndFr, 0, 0, 1},
                                       {VnlBndLo, 0, 0, 1},
                                       {VnlBndRa, 0, 5, 0},
                                       {VnlBndRa, 2, 3, 1}};
    struct Case {
        const char* name;
        std::function<void(EngineRun&)> apply;
    };
    const std::vector<Case> cases = {
        {"row singleton", [](EngineRun& r) { r.RowSingleton(1); }},
        {"free column singleton",
         [](EngineRun& r) {
             auto* rec = r.engine.NewColumnSingleton();
             PresolveColumnSingleton::Apply(rec, 1, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         }},
        {"zero-cost column singleton",
         [](EngineRun& r) {
             auto* rec = r.engine.NewZeroObjColumnSingletons();
             PresolveZeroObjColumnSingletons::Apply(rec, 3, 2, 1.0, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         }},
        {"doubleton with a singleton",
         [](EngineRun& r) {
             auto* rec = r.engine.NewRowDoubletonWithSingleton();
             PresolveRowDoubletonWithSingleton::Apply(rec, 0, 1, VnlBndFr, 0, 0, 1, 0, VnlBndRa, 0, 3, 1, r.stats(),
                                                      r.wrapper, true);
             r.engine.Push(rec);
         }},
        {"implied free column",
         [](EngineRun& r) {
             auto* rec = r.engine.NewImpliedFreeVar();
             PresolveImpliedFreeVar::Apply(rec, 3, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         }},
        {"implied bound of a column",
         [](EngineRun& r) {
             auto* rec = r.engine.NewImpliedBndVar();
             PresolveImpliedBndVar::Apply(rec, 4 + 4, true, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         }},
        {"implied free row",
         [](EngineRun& r) {
             auto* rec = r.engine.NewImpliedFreeRow();
             PresolveImpliedFreeRow::Apply(rec, 3, r.stats(), r.wrapper);
             r.engine.Push(rec);
         }},
        {"implied bound of a row",
         [](EngineRun& r) {
             auto* rec = r.engine.NewImpliedBndRow();
             PresolveImpliedBndRow::Apply(rec, 2, false, r.stats(), r.wrapper);
             r.engine.Push(rec);
         }},
        {"binary conversion",
         [](EngineRun& r) {
             auto* rec = r.engine.NewConvert2Bin();
             PresolveConvert2Bin::Apply(rec, 4, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(a, rows, cols, {kCont, kCont, kCont, kCont, kInt});
        // A point of the problem: x = (1, 3, 2, 1, 2).
        const double x[] = {1, 3, 2, 1, 2};
        for (int32_t j = 0; j < p.n; ++j) p.solution.GetXx()[j] = x[j];
        for (int32_t i = 0; i < p.m; ++i) {
            double r = 0;
            for (int32_t j = 0; j < p.n; ++j) r += a[i][j] * x[j];
            p.solution.GetXs()[i] = r;
        }
        MipSolutionPool primal(&p.env), dual(&p.env);
        MipSolution primalOnly(p.solution), dualOnly(p.solution);
        primalOnly.DropPart(MipSolution::PrimalOnly);
        dualOnly.DropPart(MipSolution::DualOnly);
        ASSERT_TRUE(primal.Insert(primalOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
        ASSERT_TRUE(dual.Insert(dualOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
        const std::vector<double> image = p.Image();
        EngineRun r(p, &primal, &dual);
        ASSERT_NO_THROW(c.apply(r));
        ASSERT_NO_THROW(r.UndoAll());
        EXPECT_EQ(p.Image(), image);
        EXPECT_EQ(primal.GetSolution(0)->GetKind(), MipSolution::PrimalOnly);
        EXPECT_EQ(dual.GetSolution(0)->GetKind(), MipSolution::DualOnly);
        // The point comes back in the primal-only solution: removed columns
        // are rebuilt from their rows; a zero-cost column takes a value that
        // meets its row (x2 + x3 in [1, 9] holds with x3 at its bound 0).
        const double* got = primal.GetSolution(0)->GetXxConst();
        for (int32_t j = 0; j < p.n; ++j) {
            if (std::string(c.name) == "zero-cost column singleton" && j == 3) {
                EXPECT_GE(got[2] + got[3], 1.0);
                EXPECT_LE(got[2] + got[3], 9.0);
                EXPECT_GE(got[3], 0.0);
                continue;
            }
            EXPECT_NEAR(got[j], x[j], 1e-9) << j;
        }
    }
}

// ---- Binary conversion ----------------------------------------------------

TEST(PresolveSingletonTest, IntegerColumnsWithTwoValuesBecomeBinary) {
    struct Case {
        Bounded col;
        uint8_t type;
        bool converted;
    };
    const std::vector<Case> cases = {
        {{VnlBndRa, 3, 4, 2}, kInt, true},
        {{VnlBndRa, 3, 5, 2}, kInt, false},
        {{VnlBndRa, 3, 3, 2}, kInt, false},
        {{VnlBndFx, 3, 4, 2}, kInt, false},
        {{VnlBndRa, 0, 1, 2}, VnlVarTypeSemiInt, true},
        // A semi-integer column is 0 or in [2, 3]: shifted onto [0, 1] it
        // would lose its 0.
        {{VnlBndRa, 2, 3, 2}, VnlVarTypeSemiInt, false},
        {{VnlBndRa, 3, 4, 2}, kCont, false},
    };
    for (const Case& c : cases) {
        Problem p({{2}}, {{VnlBndUp, 0, 20, 0}}, {c.col}, {c.type});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        EXPECT_EQ(r.engine.ConvertToBinaries(r.wrapper, true), c.converted ? 1 : 0);
        EXPECT_EQ(r.engine.GetKindCount(51), 1);
        if (c.converted) {
            EXPECT_EQ(p.cols.GetTypes()[0], VnlVarTypeBin);
            EXPECT_DOUBLE_EQ(p.rows.GetUpperBounds()[0], 20 - 2 * c.col.lower);
            EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, kConstant + 2 * c.col.lower);
            EXPECT_DOUBLE_EQ(r.wrapper.rowMaxActivity[0], 2.0);
        }
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, kConstant);
    }
}

// Giving a column an integer type: a continuous column made integer or
// binary, a binary made a general integer (as a merge of two binaries
// needs), a binary whose bound is dropped as implied made a general integer
// first. The store's implication between the two binaries goes when either
// stops being one; the type, key and bounds come back in postsolve.
TEST(PresolveSingletonTest, IntegerTypeConversionsAreUndone) {
    const uint8_t kBin = VnlVarTypeBin;
    struct Case {
        const char* name;
        std::vector<uint8_t> types;  // of x0, x1, x2
        std::function<void(EngineRun&)> apply;
        uint8_t type, key;  // of x0 after
        int64_t implications;  // left in the store
        std::vector<int32_t> undone;
    };
    const auto convert = [](int32_t column, uint8_t type) {
        return [column, type](EngineRun& r) {
            auto* rec = r.engine.NewConvert2Int();
            PresolveConvert2Int::Apply(rec, column, type, r.stats(), r.wrapper);
            r.engine.Push(rec);
        };
    };
    const std::vector<Case> cases = {
        {"a continuous column made integer", {kCont, kBin, kBin}, convert(0, kInt), kInt, VnlBndRa, 1,
         {PresolveTypeConvert2Int}},
        {"a continuous column made binary", {kCont, kBin, kBin}, convert(0, kBin), kBin, VnlBndRa, 1,
         {PresolveTypeConvert2Int}},
        {"a binary made a general integer", {kBin, kBin, kCont}, convert(0, kInt), kInt, VnlBndRa, 0,
         {PresolveTypeConvert2Int}},
        {"an implied bound of a binary",
         {kBin, kBin, kCont},
         [](EngineRun& r) {
             auto* rec = r.engine.NewImpliedBndVar();
             PresolveImpliedBndVar::Apply(rec, r.p.m + 0, false, r.stats(), r.wrapper, true);
             r.engine.Push(rec);
         },
         kInt, VnlBndLo, 0, {PresolveTypeImpliedBndVar, PresolveTypeConvert2Int}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // x0 + x1 + x2 <= 2, each in [0, 1].
        Problem p({{1, 1, 1}}, {{VnlBndUp, 0, 2, 0}}, {{VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}, {VnlBndRa, 0, 1, 1}},
                  c.types);
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        // x1 = 1 implies x0 <= 0 when x0 is a binary, or x2 <= 0 otherwise.
        Logics logics(&p.env, p.m, p.n);
        r.engine.SetLogics(&logics);
        const int32_t implied = c.types[0] == kBin ? 0 : 2;
        ASSERT_EQ(logics.AddImplication2(p.m + 1, 1, p.m + implied, kBin, VnlBndRa, 0, 1, 0, false), 1);
        ASSERT_EQ(logics.NumImplications(), 1);
        const int32_t integers = *r.wrapper.numIntegers, binaries = *r.wrapper.numBinaries;
        c.apply(r);
        EXPECT_EQ(p.cols.GetTypes()[0], c.type);
        EXPECT_EQ(p.cols.GetBoundKeys()[0], c.key);
        EXPECT_EQ(logics.NumImplications(), c.implications);
        EXPECT_EQ(*r.wrapper.numIntegers - integers, c.types[0] == kCont ? 1 : 0);
        EXPECT_EQ(*r.wrapper.numBinaries - binaries, (c.type == kBin) - (c.types[0] == kBin));
        std::vector<int32_t> undone;
        for (auto it = r.engine.GetActionStack().rbegin(); it != r.engine.GetActionStack().rend(); ++it)
            undone.push_back((*it)->GetType());
        EXPECT_EQ(undone, c.undone);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// ---- Implied columns ------------------------------------------------------

// x in [0, 10] in x + y <= 5 with y in [0, 3]: the row implies x <= 5, so
// x's upper bound is dropped; with x in [0, 4] nothing is implied; an
// integer column is not examined; apply off changes nothing.
TEST(PresolveSingletonTest, ImpliedBoundsOfColumnSingletonsAreDropped) {
    struct Case {
        Bounded x;
        uint8_t type;
        bool apply;
        uint8_t key;
    };
    const std::vector<Case> cases = {
        {{VnlBndRa, 0, 10, 0}, kCont, true, VnlBndLo},
        {{VnlBndRa, 0, 4, 0}, kCont, true, VnlBndRa},
        {{VnlBndRa, 0, 10, 0}, kInt, true, VnlBndRa},
        {{VnlBndRa, 0, 10, 0}, kCont, false, VnlBndRa},
        // x <= 7 alone: its only bound is implied, the column becomes free.
        {{VnlBndUp, 0, 7, 0}, kCont, true, VnlBndFr},
    };
    for (const Case& c : cases) {
        // y appears in a second row, so only x is a column singleton.
        Problem p({{1, 1}, {0, 1}}, {{VnlBndUp, 0, 5, 0}, {VnlBndUp, 0, 9, 0}}, {c.x, {VnlBndRa, 0, 3, 0}},
                  {c.type, kCont});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        int32_t freed = -1, bounded = -1;
        r.engine.FindImpliedColumns(freed, bounded, 1, 1, r.wrapper.rowMinActivity.data(),
                                    r.wrapper.rowMaxActivity.data(), r.wrapper.rowMinInfinite.data(),
                                    r.wrapper.rowMaxInfinite.data(), -1, r.wrapper, true, c.apply);
        EXPECT_EQ(p.cols.GetBoundKeys()[0], c.key);
        EXPECT_EQ(freed, c.key == VnlBndFr ? 1 : 0);
        EXPECT_EQ(r.engine.GetKindCount(59), 1);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
    // The free test of a column: implied on both sides, not on one.
    Problem p({{1, 1}, {0, 1}}, {{VnlBndUp, 0, 5, 0}, {VnlBndUp, 0, 9, 0}},
              {{VnlBndUp, 0, 7, 0}, {VnlBndRa, 0, 3, 0}});
    EngineRun r(p);
    const auto implied = [&](int32_t j, int32_t marker) {
        return r.engine.IsColumnImpliedFree(j, r.wrapper.rowMinActivity.data(), r.wrapper.rowMaxActivity.data(),
                                            r.wrapper.rowMinInfinite.data(), r.wrapper.rowMaxInfinite.data(), marker,
                                            r.wrapper, false, false);
    };
    EXPECT_TRUE(implied(0, -1));
    EXPECT_FALSE(implied(0, 0));  // its bound comes only from the excluded row
    EXPECT_FALSE(implied(1, -1));  // y's lower bound 0 is implied by no row
}

// ---- Sweeps that end ------------------------------------------------------

// Runs body on this thread while a watchdog aborts the process when it
// does not return within the limit (a hang would otherwise stall the run).
void WithWatchdog(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread dog([&] {
        for (int k = 0; k < 300 && !done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fprintf(stderr, "a singleton sweep did not end\n");
            std::abort();
        }
    });
    body();
    done = true;
    dog.join();
}

TEST(PresolveSingletonTest, SweepsOverQueuesNoReductionDrainsEnd) {
    // Row 0: x0 + x1 = 4 (an equation doubleton of two column singletons),
    // row 1: 2 x2 <= 6 (a row singleton), x3 a zero-cost singleton in row 2
    // with x0... every queue holds something.
    Problem p({{1, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, 1, 1}}, {{VnlBndFx, 4, 4, 0}, {VnlBndUp, 0, 6, 0}, {VnlBndLo, 1, 0, 0}},
              {{VnlBndRa, 0, 3, 1}, {VnlBndFr, 0, 0, 1}, {VnlBndLo, 0, 0, 1}, {VnlBndLo, 0, 0, 0}});
    {
        // No reduction may be made: every queue stays full, and the driver
        // still ends.
        EngineRun r(p);
        r.engine.SetReductionLimit(0);
        ASSERT_GT(r.wrapper.rowSingletons.Nnz() + r.wrapper.equalityDoubletons.Nnz() +
                      r.wrapper.freeSingletons.Nnz() + r.wrapper.zeroCostSingletons.Nnz(),
                  0);
        WithWatchdog([&] { r.engine.ReduceSingletons(r.wrapper, true, true, true, true, true); });
        EXPECT_EQ(r.engine.GetReductionsMade(), 0);
        EXPECT_EQ(r.engine.GetKindCount(41), 1);
    }
    {
        // A queued row that is not (or no longer) a doubleton stays queued
        // and is never counted as given up: the sweep ends anyway.
        EngineRun r(p);
        r.wrapper.equalityDoubletons.Clear();
        r.wrapper.equalityDoubletons.Add(2);  // three entries' row, not an equation
        int32_t rows[3] = {2, 0, 0};
        WithWatchdog([&] { r.engine.ReduceDoubletonsWithSingleton(1, rows, r.wrapper, true); });
        EXPECT_EQ(r.engine.GetReductionsMade(), 0);
        EXPECT_EQ(r.engine.GetKindCount(55), 1);
    }
    {
        // Without a limit the driver drains what it can and ends.
        EngineRun r(p);
        WithWatchdog([&] { r.engine.ReduceSingletons(r.wrapper, true, true, true, true, true); });
        EXPECT_GT(r.engine.GetReductionsMade(), 0);
        EXPECT_EQ(r.wrapper.rowSingletons.Nnz(), 0);
        EXPECT_EQ(r.wrapper.freeSingletons.Nnz(), 0);
    }
}


// ---- Hot starts, rounding and dual-only rebuilds --------------------------

// The singleton rows a kept basis decides, through a whole presolve with the
// solution defined: with the duals kept, a singleton equation that would fix
// its basic column stays while an inequality goes; with the basis kept, a
// singleton row whose slack is nonbasic stays.
TEST(PresolveSingletonTest, AHotStartKeepsTheRowSingletonsItsBasisNeeds) {
    struct Case {
        const char* name;
        int32_t level;
        Bounded row;
        int8_t slack;
        bool reduced;
    };
    const std::vector<Case> cases = {
        {"duals kept, equation on a basic column", VnlPreDual, {VnlBndFx, 4, 4, 0}, VnlStaBa, false},
        {"duals kept, inequality", VnlPreDual, {VnlBndUp, 0, 4, 0}, VnlStaBa, true},
        {"basis kept, slack at its bound", VnlPreFull, {VnlBndUp, 0, 4, 0}, VnlStaUp, false},
        {"basis kept, basic slack", VnlPreFull, {VnlBndUp, 0, 4, 0}, VnlStaBa, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0: the singleton 2 x; row 1: x + y >= 6 keeps x in a second row
        // (y reaches 10, so the problem stays feasible with x at most 2).
        Problem p({{2, 0}, {1, 1}}, {c.row, {VnlBndLo, 6, 0, 0}}, {{VnlBndRa, 0, 5, -1}, {VnlBndRa, 0, 10, -1}});
        p.solution.SetDefined();
        p.solution.GetKx()[0] = VnlStaBa;
        p.solution.GetKx()[1] = VnlStaUp;
        p.solution.GetKs()[0] = c.slack;
        p.solution.GetKs()[1] = VnlStaBa;
        p.intPrm.Entry(VnlPrmIntPresolveHotstart).value = c.level;
        const std::vector<double> image = p.Image();
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                                &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                                nullptr, nullptr, nullptr, nullptr);
        // The driver runs first: its first reduction is row 0 or none of its
        // own (later passes fix y, which leaves row 1 a singleton too).
        presolve.SetReductionLimit(1);
        presolve.Presolve();
        EXPECT_EQ(presolve.GetKindCount(PresolveTypeRowSingleton) > 0, c.reduced);
        presolve.Postsolve();
        EXPECT_EQ(p.Image(), image);
    }
}

// x(k) + 2 x(j) = 10 with x(k) in [3.9999, 5]: x(j) lies in [2.5, 3.00005],
// which an integer x(j) rounds inward (with the margin) to [3, 3] and is
// fixed there; a continuous x(j) <= 2 cannot reach 2.5, so the problem is
// infeasible and x(k) stays in it.
TEST(PresolveSingletonTest, AnEquationDoubletonRoundsAnIntegerPartnerOrProvesInfeasibility) {
    struct Case {
        const char* name;
        uint8_t type;
        Bounded j;
        bool infeasible;
    };
    const std::vector<Case> cases = {
        {"integer rounded and fixed", kInt, {VnlBndRa, 0, 10, 2}, false},
        {"derived lower above the upper", kCont, {VnlBndRa, 0, 2, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounded k = {VnlBndRa, 3.9999, 5, 1};
        Problem p({{1, 2}, {0, 1}}, {{VnlBndFx, 10, 10, 0}, {VnlBndUp, 0, 100, 0}}, {k, c.j}, {kCont, c.type});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewRowDoubletonWithSingleton();
        PresolveRowDoubletonWithSingleton::Apply(rec, 0, 0, k.key, k.lower, k.upper, 1, 1, c.j.key, c.j.lower,
                                                 c.j.upper, 2, r.stats(), r.wrapper, true);
        r.engine.Push(rec);
        if (c.infeasible) {
            EXPECT_EQ(r.engine.GetStatus(), VnlSolStatPrimInf);
            EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndRa);  // the singleton was not removed
        } else {
            // Fixed at 3: its term has moved into the other row's side.
            EXPECT_EQ(p.cols.GetBoundKeys()[1], VnlBndFx);
            EXPECT_DOUBLE_EQ(p.rows.GetUpperBounds()[1], 100 - 3.0);
            EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndFx);
        }
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// A dual-only solution of x(k) + 2 x(j) = 10 (x(j) gets the lower bound 3
// from x(k) <= 4): a reduced cost 4 of x(j) at that derived bound moves onto
// the row, y += 4 / 2 and d(k) -= 4 x 1 / 2, and d(j) ends 0. Measured
// against the same rebuild from d(j) = 0, where nothing moves.
TEST(PresolveSingletonTest, ADualOnlyDoubletonRebuildMovesTheReducedCostOntoTheRow) {
    const auto rebuild = [](double dj, double& y, double& dk, double& djAfter) {
        Problem p({{1, 2}, {0, 1}}, {{VnlBndFx, 10, 10, 0}, {VnlBndUp, 0, 100, 0}},
                  {{VnlBndRa, 0, 4, 1}, {VnlBndRa, 0, 10, 2}});
        p.solution.DropPart(MipSolution::DualOnly);
        EngineRun r(p);
        auto* rec = r.engine.NewRowDoubletonWithSingleton();
        PresolveRowDoubletonWithSingleton::Apply(rec, 0, 0, VnlBndRa, 0, 4, 1, 1, VnlBndRa, 0, 10, 2, r.stats(),
                                                 r.wrapper, true);
        r.engine.Push(rec);
        ASSERT_DOUBLE_EQ(p.cols.GetLowerBounds()[1], 3.0);
        p.solution.GetRc()[1] = dj;
        p.solution.GetY()[1] = 0.5;
        r.UndoAll();
        y = p.solution.GetYConst()[0];
        dk = p.solution.GetRcConst()[0];
        djAfter = p.solution.GetRcConst()[1];
    };
    double y0 = 0, dk0 = 0, dj0 = 0, y = 0, dk = 0, dj = 0;
    rebuild(0.0, y0, dk0, dj0);
    rebuild(4.0, y, dk, dj);
    EXPECT_DOUBLE_EQ(dj, 0.0);
    EXPECT_DOUBLE_EQ(y - y0, 2.0);
    EXPECT_DOUBLE_EQ(dk - dk0, -2.0);
}

// A zero-cost singleton 2 x(j), x(j) in [l, u], of the equation
// x(k) + 2 x(j) = 4 leaves the range [4 - 2u, 4 - 2l] for x(k); a range
// narrower than the primal tolerance is an equation again.
TEST(PresolveSingletonTest, AZeroCostColumnSingletonTurnsAnEquationIntoARange) {
    struct Case {
        Bounded col;
        uint8_t key;
        double lower, upper;
    };
    const std::vector<Case> cases = {
        {{VnlBndRa, 0, 1, 0}, VnlBndRa, 2, 4},
        {{VnlBndRa, 0, 1e-7, 0}, VnlBndFx, 4, 4},
    };
    for (const Case& c : cases) {
        Problem p({{1, 2}}, {{VnlBndFx, 4, 4, 0}}, {{VnlBndRa, 0, 10, 1}, c.col});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewZeroObjColumnSingletons();
        PresolveZeroObjColumnSingletons::Apply(rec, 1, 0, 2.0, r.stats(), r.wrapper, true);
        r.engine.Push(rec);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], c.key);
        EXPECT_NEAR(p.rows.GetLowerBounds()[0], c.lower, 1e-12);
        EXPECT_NEAR(p.rows.GetUpperBounds()[0], c.upper, 1e-12);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// An implied side of row 0 (x0 + x1, x0 in [3, 7], x1 in [0, 2]) leaves the
// row's key without it and its bound values as they were; postsolve gives
// the key back, and an equation whose slack the reduced problem left
// nonbasic gets the status Fx again.
TEST(PresolveSingletonTest, AnImpliedRowSideDropsOnlyFromTheKey) {
    struct Case {
        const char* name;
        Bounded row;
        uint8_t side;  // 1: the lower side is implied
        uint8_t key;
        int8_t slack, restored;
    };
    const std::vector<Case> cases = {
        {"range, lower side implied", {VnlBndRa, 1, 9, 0}, 1, VnlBndUp, VnlStaBa, VnlStaBa},
        {"range, upper side implied", {VnlBndRa, 1, 9, 0}, 0, VnlBndLo, VnlStaLo, VnlStaLo},
        {"lower side only", {VnlBndLo, 1, 0, 0}, 1, VnlBndFr, VnlStaBa, VnlStaBa},
        {"equation, slack left at its bound", {VnlBndFx, 4, 4, 0}, 1, VnlBndUp, VnlStaUp, VnlStaFx},
        {"equation, basic slack", {VnlBndFx, 4, 4, 0}, 1, VnlBndUp, VnlStaBa, VnlStaBa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p({{1, 1}}, {c.row}, {{VnlBndRa, 3, 7, 1}, {VnlBndRa, 0, 2, 1}});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewImpliedBndRow();
        PresolveImpliedBndRow::Apply(rec, 0, c.side, r.stats(), r.wrapper);
        r.engine.Push(rec);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], c.key);
        if (HasLowerBound(c.row.key)) {
            EXPECT_EQ(p.rows.GetLowerBounds()[0], c.row.lower);
        }
        if (HasUpperBound(c.row.key)) {
            EXPECT_EQ(p.rows.GetUpperBounds()[0], c.row.upper);
        }
        p.solution.GetKs()[0] = c.slack;
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        EXPECT_EQ(p.solution.GetKsConst()[0], c.restored);
    }
}

// A column in [3, 7] whose bounds its rows imply becomes free, nonbasic at
// no bound; postsolve puts it back on the bound its value sits on, within
// the primal tolerance, and leaves it superbasic between them.
TEST(PresolveSingletonTest, AnImpliedFreeColumnReturnsToTheBoundItsValueSitsOn) {
    struct Case {
        double value;
        int8_t restored;
    };
    for (const Case& c : std::vector<Case>{{3, VnlStaLo}, {3 + 1e-7, VnlStaLo}, {5, VnlStaSb}, {7, VnlStaUp}}) {
        Problem p({{1, 1}}, {{VnlBndUp, 0, 20, 0}}, {{VnlBndRa, 3, 7, 1}, {VnlBndRa, 0, 2, 1}});
        p.solution.GetKx()[0] = VnlStaLo;
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        auto* rec = r.engine.NewImpliedFreeVar();
        PresolveImpliedFreeVar::Apply(rec, 0, r.stats(), r.wrapper, true);
        r.engine.Push(rec);
        EXPECT_EQ(p.cols.GetBoundKeys()[0], VnlBndFr);
        EXPECT_EQ(p.solution.GetKxConst()[0], VnlStaSb);
        EXPECT_EQ(p.cols.GetLowerBounds()[0], 3.0);
        EXPECT_EQ(p.cols.GetUpperBounds()[0], 7.0);
        p.solution.GetXx()[0] = c.value;
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        EXPECT_EQ(p.solution.GetKxConst()[0], c.restored) << c.value;
    }
}

}  // namespace
}  // namespace mipsolver::test
