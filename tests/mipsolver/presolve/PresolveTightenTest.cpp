// The tightening passes of presolve and the dual fixing on problems worked
// out by hand: implied column bounds, forcing rows and their postsolve on
// solutions of each kind, redundant row sides, row dual bounds, dominated
// columns; a kept basis under a hot start; and, through the facade, the
// problems these passes decide, and dual fixings that CLP cannot better.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "DenseLp.h"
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
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveForcingRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// A problem held as the engine holds it, with a solution of every kind of
// array (values 0, statuses as given).
struct Problem {
    Problem(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList)
        : m(static_cast<int32_t>(rowList.size())), n(static_cast<int32_t>(colList.size())) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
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
        for (int32_t i = 0; i < m; ++i) solution.GetKs()[i] = VnlStaBa;
        for (int32_t j = 0; j < n; ++j) solution.GetKx()[j] = VnlStaLo;
    }
    std::vector<double> Image() const {
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols})
            for (int32_t k = 0; k < d->GetCount(); ++k) {
                const uint8_t key = d->GetBoundKeys()[k];
                v.insert(v.end(), {double(key), d->GetCosts()[k], HasLowerBound(key) ? d->GetLowerBounds()[k] : 0.0,
                                   HasUpperBound(key) ? d->GetUpperBounds()[k] : 0.0});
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

// An engine and its work view over a problem, counted as the main loop
// counts it, with the row activity bounds computed.
struct EngineRun {
    explicit EngineRun(Problem& p, MipSolutionPool* primal = nullptr, MipSolutionPool* dual = nullptr)
        : p(p),
          engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT, &p.history,
                 &p.lu, &p.solution, primal, dual, nullptr, &p.intInfo, &p.dblInfo, nullptr, nullptr, nullptr,
                 nullptr),
          wrapper(engine) {
        wrapper.CountAll(engine.GetRunStats(), 0);
        engine.GetRunStats()[1].CopyCounters(engine.GetRunStats()[0]);
        engine.ComputeRowActivities(wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                    wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, p.rows,
                                    p.cols, false, false);
    }
    PresolveStatistics* stats() { return engine.GetRunStats(); }
    bool Forcing(int32_t row, bool tighten = false) {
        return engine.CheckForcingRow(row, wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                      wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), tighten, wrapper,
                                      stats());
    }
    int32_t Implied(int32_t row, bool allowFree, bool allowBounded) {
        return engine.CheckImpliedRow(row, wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                      wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, stats(),
                                      true, true, allowFree, allowBounded);
    }
    std::vector<int32_t> StackTypes() {
        std::vector<int32_t> types;
        for (PresolveAction* a : engine.GetActionStack()) types.push_back(a->GetType());
        return types;
    }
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
    InternPresolve engine;
    PresolveWorkWrapper wrapper;
};

// ---- Implied column bounds -------------------------------------------------

TEST(PresolveTightenTest, RowActivitiesImplyColumnBounds) {
    struct Case {
        const char* name;
        Dense a;
        std::vector<Bounded> rows, cols;
        std::vector<int32_t> lowerSource, upperSource;  // -1: none
        std::vector<double> lower, upper;               // where a source is set
        bool integer = false;
    };
    const Bounded x02{VnlBndRa, 0, 2, 0};
    const std::vector<Case> cases = {
        {"both columns from the maximum",
         {{1, 1}}, {{VnlBndLo, 3, 0, 0}}, {x02, x02}, {0, 0}, {-1, -1}, {1, 1}, {0, 0}},
        {"one infinite term bounds only its column",
         {{1, 1}}, {{VnlBndLo, 3, 0, 0}}, {x02, {VnlBndLo, 0, 0, 0}}, {-1, 0}, {-1, -1}, {0, 1}, {0, 0}},
        {"the upper side with a negative entry",
         {{1, -1}}, {{VnlBndUp, 0, 0, 0}}, {{VnlBndRa, 0, 10, 0}, {VnlBndRa, 0, 4, 0}}, {-1, 1}, {1, -1},
         {0, 0}, {4, 0}},
        {"an integer bound rounded within the margin",
         {{1}}, {{VnlBndLo, 2.9999999995, 0, 0}}, {{VnlBndRa, 0, 5, 0}}, {0}, {-1}, {3}, {0}, true},
        {"the later of two equal rows is the source",
         {{1, 1}, {1, 1}}, {{VnlBndLo, 3, 0, 0}, {VnlBndLo, 3, 0, 0}}, {x02, x02}, {1, 1}, {-1, -1}, {1, 1},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(c.a, c.rows, c.cols);
        if (c.integer) p.cols.SetType(0, VnlVarTypeInt);
        EngineRun r(p);
        const int32_t m = p.m, n = p.n;
        std::vector<double> minAct(m), maxAct(m), lo(n), up(n);
        std::vector<int32_t> minInf(m), maxInf(m), ls(n), us(n);
        r.engine.ComputeImpliedBounds(minAct.data(), maxAct.data(), minInf.data(), maxInf.data(), lo.data(),
                                      up.data(), ls.data(), us.data(), -1, r.wrapper, false);
        EXPECT_EQ(ls, c.lowerSource);
        EXPECT_EQ(us, c.upperSource);
        for (int32_t j = 0; j < n; ++j) {
            if (ls[j] >= 0) {
                EXPECT_DOUBLE_EQ(lo[j], c.lower[j]) << j;
            }
            if (us[j] >= 0) {
                EXPECT_DOUBLE_EQ(up[j], c.upper[j]) << j;
            }
        }
    }
    // Folded into the copies: x >= 1 and y >= 1 raise the minimum activity
    // of x + y >= 3 to 2, and the implying side is marked unusable there.
    Problem p({{1, 1}, {1, 0}}, {{VnlBndLo, 3, 0, 0}, {VnlBndUp, 0, 5, 0}}, {x02, x02});
    EngineRun r(p);
    std::vector<double> minAct(2), maxAct(2), lo(2), up(2);
    std::vector<int32_t> minInf(2), maxInf(2), ls(2), us(2);
    r.engine.ComputeImpliedBounds(minAct.data(), maxAct.data(), minInf.data(), maxInf.data(), lo.data(), up.data(),
                                  ls.data(), us.data(), -1, r.wrapper, true);
    EXPECT_EQ(minInf[0], -1);
    EXPECT_DOUBLE_EQ(minAct[0], 2);
    EXPECT_DOUBLE_EQ(minAct[1], 1);  // x's lower bound 1 reaches the second row too
    EXPECT_EQ(maxInf[0], 0);
    // The wrapper's own sums are untouched.
    EXPECT_DOUBLE_EQ(r.wrapper.rowMinActivity[0], 0);
}

// ---- Forcing rows and redundant sides ---------------------------------------

TEST(PresolveTightenTest, RowActivityRangesDecideTheRow) {
    const Bounded unit{VnlBndRa, 0, 1, 1};
    {
        // x + y >= 3 on [0, 1]: infeasible, nothing recorded.
        Problem p({{1, 1}}, {{VnlBndLo, 3, 0, 0}}, {unit, unit});
        EngineRun r(p);
        EXPECT_FALSE(r.Forcing(0));
        EXPECT_EQ(r.engine.GetStatus(), VnlSolStatPrimInf);
        EXPECT_TRUE(r.engine.GetActionStack().empty());
    }
    {
        // x + y >= 2: forcing at the maximum; both columns at 1, the row
        // freed, the records nested in the forcing row's.
        Problem p({{1, 1}}, {{VnlBndLo, 2, 0, 0}}, {unit, unit});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        EXPECT_TRUE(r.Forcing(0));
        EXPECT_EQ(r.StackTypes(), (std::vector<int32_t>{PresolveTypeFixVariable, PresolveTypeFixVariable,
                                                        PresolveTypeFreeRow, PresolveTypeForcingRow}));
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFr);
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(p.cols.GetBoundKeys()[j], VnlBndFx);
            EXPECT_DOUBLE_EQ(static_cast<PresolveFixVariable*>(r.engine.GetActionStack()[j])->FixedValue(), 1);
        }
        EXPECT_DOUBLE_EQ(*r.wrapper.objConstant, 2);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
        // Costs 1 at the upper bounds: the first column takes the shift and
        // turns basic, the other stays at its bound.
        EXPECT_EQ(p.solution.GetKxConst()[0], VnlStaBa);
        EXPECT_EQ(p.solution.GetKxConst()[1], VnlStaUp);
        EXPECT_EQ(p.solution.GetKsConst()[0], VnlStaLo);
        EXPECT_DOUBLE_EQ(p.solution.GetXxConst()[1], 1);
    }
    {
        // x - y <= -1: forcing at the minimum: x at 0, y at 1.
        Problem p({{1, -1}}, {{VnlBndUp, 0, -1, 0}}, {unit, unit});
        EngineRun r(p);
        EXPECT_TRUE(r.Forcing(0));
        const PresolveActionStack& stack = r.engine.GetActionStack();
        ASSERT_EQ(stack.size(), 4u);
        EXPECT_DOUBLE_EQ(static_cast<PresolveFixVariable*>(stack[0])->FixedValue(), 0);
        EXPECT_DOUBLE_EQ(static_cast<PresolveFixVariable*>(stack[1])->FixedValue(), 1);
        EXPECT_FALSE(static_cast<PresolveForcingRow*>(stack[3])->atMaximum);
        r.UndoAll();
    }
    {
        // x + y <= 5 with side tightening: the range [0, 2] replaces the row's
        // sides (a missing side taken from the finite minimum).
        Problem p({{1, 1}}, {{VnlBndUp, 0, 5, 0}}, {unit, unit});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        EXPECT_TRUE(r.Forcing(0, true));
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndRa);
        EXPECT_DOUBLE_EQ(p.rows.GetLowerBounds()[0], 0);
        EXPECT_DOUBLE_EQ(p.rows.GetUpperBounds()[0], 2);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
    {
        // The same row without tightening: its only side is implied, the row
        // is dropped as free.
        Problem p({{1, 1}}, {{VnlBndUp, 0, 5, 0}}, {unit, unit});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        EXPECT_FALSE(r.Forcing(0));
        EXPECT_EQ(r.Implied(0, true, true), 2);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndFr);
        EXPECT_EQ(r.wrapper.ColumnCount(0), 0);
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
    {
        // A range row with both sides implied, one side at a time: the upper
        // side, nearer to zero, goes; with a free column neither does.
        Problem p({{1, 1}}, {{VnlBndRa, -10, 4, 0}}, {unit, unit});
        EngineRun r(p);
        EXPECT_EQ(r.Implied(0, false, true), 1);
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndLo);
        r.UndoAll();
        EXPECT_EQ(p.rows.GetBoundKeys()[0], VnlBndRa);
        Problem q({{1, 1}}, {{VnlBndRa, -10, 4, 0}}, {unit, {VnlBndFr, 0, 0, 1}});
        EngineRun s(q);
        EXPECT_EQ(s.Implied(0, false, true), 0);
        EXPECT_FALSE(s.Forcing(0, true));
    }
}

// A solution of the reduced problem of x + y >= 2 (or = 2) on [0, 1]: the
// forcing row is undone on it. Costs set the reduced costs the fixed columns
// get back; the row's dual is shifted where they have the wrong sign.
struct ForcingCase {
    const char* name;
    uint8_t rowKey;
    double costX, costY;
    int8_t basicColumn;  // -1: the row's slack turns basic
    double shift;        // the row dual afterwards
};

TEST(PresolveTightenTest, ForcingRowPostsolveShiftsTheRowDual) {
    const std::vector<ForcingCase> cases = {
        {"both reduced costs fit their upper bounds", VnlBndLo, -3, -1, -1, 0},
        {"x's reduced cost 2 at its upper bound", VnlBndLo, 2, -1, 0, 2},
        {"the larger ratio decides", VnlBndLo, 1, 3, 1, 3},
        {"an equation without candidates", VnlBndFx, -3, -1, -1, 0},
        {"an equation with a candidate", VnlBndFx, -2, 0.5, 1, 0.5},
    };
    for (const ForcingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounded x{VnlBndRa, 0, 1, c.costX}, y{VnlBndRa, 0, 1, c.costY};
        Problem p({{1, 1}}, {{c.rowKey, 2, 2, 0}}, {x, y});
        MipSolutionPool primal(&p.env), dual(&p.env);
        primal.SetCapacity(2);
        dual.SetCapacity(2);
        MipSolution primalOnly(p.solution), dualOnly(p.solution);
        primalOnly.DropPart(MipSolution::PrimalOnly);
        dualOnly.DropPart(MipSolution::DualOnly);
        ASSERT_TRUE(primal.Insert(primalOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
        ASSERT_TRUE(dual.Insert(dualOnly, p.rows, p.cols, 0.0, nullptr, 0, 0, false));
        EngineRun r(p, &primal, &dual);
        ASSERT_TRUE(r.Forcing(0));
        r.UndoAll();
        // Every solution with duals: d = c - a y, the row dual as expected,
        // signs that fit the columns at their upper bounds (d <= 0) and the
        // row at its lower bound (y >= 0) or an equation.
        const auto checkDuals = [&](const MipSolution& s) {
            const double yr = s.GetYConst()[0];
            EXPECT_NEAR(yr, c.shift, 1e-12);
            EXPECT_NEAR(s.GetRcConst()[0], c.costX - yr, 1e-12);
            EXPECT_NEAR(s.GetRcConst()[1], c.costY - yr, 1e-12);
            EXPECT_LE(s.GetRcConst()[0], 1e-12);
            EXPECT_LE(s.GetRcConst()[1], 1e-12);
            if (c.rowKey == VnlBndLo) {
                EXPECT_GE(yr, 0);
            }
        };
        checkDuals(p.solution);
        checkDuals(*dual.GetSolution(0));
        // Statuses: exactly one variable of the row basic, the named one.
        int32_t basic = 0;
        for (int32_t j = 0; j < 2; ++j) basic += p.solution.GetKxConst()[j] == VnlStaBa;
        basic += p.solution.GetKsConst()[0] == VnlStaBa;
        EXPECT_EQ(basic, 1);
        if (c.basicColumn < 0) {
            EXPECT_EQ(p.solution.GetKsConst()[0], VnlStaBa);
        } else {
            EXPECT_EQ(p.solution.GetKxConst()[c.basicColumn], VnlStaBa);
            EXPECT_EQ(p.solution.GetKsConst()[0], c.rowKey == VnlBndFx ? VnlStaFx : VnlStaLo);
            EXPECT_EQ(p.solution.GetKxConst()[1 - c.basicColumn], VnlStaUp);
        }
        EXPECT_DOUBLE_EQ(p.solution.GetXsConst()[0], 2);
        // The values alone come back at the forced point.
        const MipSolution& s = *primal.GetSolution(0);
        EXPECT_DOUBLE_EQ(s.GetXxConst()[0], 1);
        EXPECT_DOUBLE_EQ(s.GetXxConst()[1], 1);
        EXPECT_DOUBLE_EQ(s.GetXsConst()[0], 2);
    }
}

// Forcing at the minimum shifts the dual down: x - y <= -1 with x at 0 and y
// at 1; x's cost -2 (wrong for its lower bound) needs y_r = -2.
TEST(PresolveTightenTest, ForcingAtTheMinimumShiftsTheDualDown) {
    Problem p({{1, -1}}, {{VnlBndUp, 0, -1, 0}}, {{VnlBndRa, 0, 1, -2}, {VnlBndRa, 0, 1, 1}});
    EngineRun r(p);
    ASSERT_TRUE(r.Forcing(0));
    r.UndoAll();
    const MipSolution& s = p.solution;
    EXPECT_NEAR(s.GetYConst()[0], -2, 1e-12);
    EXPECT_NEAR(s.GetRcConst()[0], 0, 1e-12);
    EXPECT_NEAR(s.GetRcConst()[1], 1 - 2, 1e-12);  // at its upper bound: d <= 0
    EXPECT_EQ(s.GetKxConst()[0], VnlStaBa);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaUp);
    EXPECT_DOUBLE_EQ(s.GetXsConst()[0], -1);
}

// ---- A kept basis -------------------------------------------------------------

// With the primal hotstart and the row's slack basic in the kept solution, a
// column basic there is not let off the bound the row forces: the row stays
// with it. With exactly one basic column and a nonbasic slack the column is
// fixed too and the row goes. The run stops after its first reduction, the
// forcing row.
TEST(PresolveTightenTest, AForcingRowKeepsTheKeptBasisSound) {
    struct Case {
        const char* name;
        int8_t slackStatus;
        std::vector<int8_t> columnStatus;
        int32_t fixed;
        bool freed;
    };
    const std::vector<Case> cases = {
        {"basic slack and a basic column", VnlStaBa, {VnlStaBa, VnlStaUp, VnlStaUp}, 2, false},
        {"basic slack and two basic columns", VnlStaBa, {VnlStaBa, VnlStaBa, VnlStaUp}, 1, false},
        {"nonbasic slack and two basic columns", VnlStaLo, {VnlStaBa, VnlStaBa, VnlStaUp}, 1, false},
        {"nonbasic slack and one basic column", VnlStaLo, {VnlStaBa, VnlStaUp, VnlStaUp}, 3, true},
        {"no basic column", VnlStaBa, {VnlStaUp, VnlStaUp, VnlStaUp}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // r0: x + y + z >= 3 on [0, 1] is forcing; r1: x + y + z <= 10 keeps
        // the columns out of the singleton passes.
        const Bounded unit{VnlBndRa, 0, 1, 1};
        Problem p({{1, 1, 1}, {1, 1, 1}}, {{VnlBndLo, 3, 0, 0}, {VnlBndUp, 0, 10, 0}}, {unit, unit, unit});
        p.intPrm.Entry(VnlPrmIntPresolve).value = VnlPreFull;
        p.intPrm.Entry(VnlPrmIntPresolveHotstart).value = VnlPreFull;
        // Uncompressed, the problem keeps its indices.
        p.intPrm.Entry(VnlPrmIntPresolveCompressHotstart).value = VnlPreCompressOff;
        for (int32_t j = 0; j < 3; ++j) {
            p.solution.GetXx()[j] = 1;
            p.solution.GetKx()[j] = c.columnStatus[j];
        }
        p.solution.GetXs()[0] = p.solution.GetXs()[1] = 3;
        p.solution.GetKs()[0] = c.slackStatus;
        p.solution.GetKs()[1] = VnlStaBa;
        p.solution.SetDefined();
        const std::vector<double> image = p.Image();
        InternPresolve engine(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                              &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                              nullptr, nullptr, nullptr, nullptr);
        engine.SetReductionLimit(1);
        engine.Presolve();
        ASSERT_TRUE(engine.IsHotstartPrimal());
        const PresolveForcingRow* forcing = nullptr;
        for (PresolveAction* a : engine.GetActionStack())
            if (a->GetType() == PresolveTypeForcingRow) forcing = static_cast<PresolveForcingRow*>(a);
        ASSERT_NE(forcing, nullptr);
        EXPECT_EQ(forcing->fixedCount, c.fixed);
        EXPECT_EQ(forcing->rowFreed, c.freed);
        // A basic column left unfixed is still held by the row.
        for (int32_t j = 0; j < 3; ++j)
            if (p.cols.GetBoundKeys()[j] != VnlBndFx) {
                EXPECT_NE(p.rows.GetBoundKeys()[0], VnlBndFr) << j;
            }
        engine.Postsolve();
        EXPECT_EQ(p.Image(), image);
    }
}

// ---- Dual bounds and dual fixing ----------------------------------------------

TEST(PresolveTightenTest, RowDualBoundsComeFromKeysAndContinuousSingletons) {
    // r0 range, r1 free, r2 >= with an integer singleton; x0 a continuous
    // singleton of r0 (cost 2, coefficient 4, key Lo); x1 in r0 and r2.
    Problem p({{4, 1, 0}, {0, 1, 0}, {0, 1, 1}}, {{VnlBndRa, 0, 5, 0}, {VnlBndFr, 0, 0, 0}, {VnlBndLo, 1, 0, 0}},
              {{VnlBndLo, 0, 0, 2}, {VnlBndRa, 0, 3, 1}, {VnlBndLo, 0, 0, 1}});
    p.cols.SetType(2, VnlVarTypeInt);
    EngineRun r(p);
    std::vector<double> lo(3), up(3);
    std::vector<int32_t> ls(3), us(3), marks(3, 0);
    r.engine.ComputeDualBounds(lo.data(), up.data(), ls.data(), us.data(), marks.data(), -1, r.wrapper, true, false);
    EXPECT_EQ(ls[0], -1);
    EXPECT_EQ(us[0], 3 + 0);  // x0 at rows + 0
    EXPECT_DOUBLE_EQ(up[0], 0.5);
    EXPECT_EQ(marks, (std::vector<int32_t>{-1, 0, 0}));
    // The free row's dual is minus its cost on both sides (it has no live
    // entries, but its key says so); the integer singleton gives nothing.
    EXPECT_EQ(ls[1], 1);
    EXPECT_EQ(us[1], 1);
    EXPECT_EQ(ls[2], 2);
    EXPECT_DOUBLE_EQ(lo[2], 0);
    EXPECT_EQ(us[2], -1);
}

TEST(PresolveTightenTest, DominatedColumnsAreFixedByTheirReducedCostSign) {
    struct Case {
        const char* name;
        Bounded column;  // in r0: x + s >= 0 and r1: x - t <= 0 (duals y0 >= 0, y1 <= 0)
        int32_t fixed;   // 1 at its lower bound, 2 at its upper bound, 0 not fixed, -1 dual infeasible
    };
    // x's reduced cost c - y0 - y1 with y0 in [0, 1] (from s, cost 1) and
    // y1 in [-1, 0] (from t, cost 1): within [c - 1, c + 1].
    const std::vector<Case> cases = {
        {"positive everywhere, key Lo", {VnlBndLo, 0, 0, 2}, 1},
        {"positive everywhere, key Ra", {VnlBndRa, 0, 4, 2}, 1},
        {"negative everywhere, key Ra", {VnlBndRa, 0, 4, -2}, 2},
        {"a reduced cost never negative fixes a Lo column", {VnlBndLo, 0, 0, 1 + 5e-7}, 1},
        {"the same tie leaves a range", {VnlBndRa, 0, 4, 1 + 5e-7}, 0},
        {"one possibly below 0 by less than the tolerance does not", {VnlBndLo, 0, 0, 1 - 5e-7}, 0},
        {"nor one possibly above 0 for an Up column", {VnlBndUp, 0, 4, -1 + 5e-7}, 0},
        {"sign unknown", {VnlBndRa, 0, 4, 0.5}, 0},
        {"positive everywhere without a lower bound", {VnlBndUp, 0, 4, 2}, -1},
        {"negative everywhere without an upper bound", {VnlBndLo, 0, 0, -2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p({{1, 1, 0}, {1, 0, -1}}, {{VnlBndLo, 0, 0, 0}, {VnlBndUp, 0, 0, 0}},
                  {c.column, {VnlBndLo, 0, 0, 1}, {VnlBndLo, 0, 0, 1}});
        const std::vector<double> image = p.Image();
        EngineRun r(p);
        r.engine.DualFixing(r.wrapper, r.stats());
        if (c.fixed < 0) {
            EXPECT_EQ(r.engine.GetStatus(), VnlSolStatDualInf);
        } else {
            EXPECT_NE(r.engine.GetStatus(), VnlSolStatDualInf);
            bool found = false;
            for (PresolveAction* a : r.engine.GetActionStack()) {
                if (a->GetType() != PresolveTypeFixVariable) continue;
                const auto* fix = static_cast<PresolveFixVariable*>(a);
                EXPECT_NE(fix->column, 1);  // s and t gave the dual bounds
                EXPECT_NE(fix->column, 2);
                if (fix->column != 0) continue;
                found = true;
                EXPECT_EQ(fix->atLower, c.fixed == 1);
            }
            EXPECT_EQ(found, c.fixed != 0);
        }
        r.UndoAll();
        EXPECT_EQ(p.Image(), image);
    }
}

// ---- Through the facade --------------------------------------------------------

struct Lp {
    std::vector<Bounded> rows, cols;
    Dense a;
};

void Load(MipSolver& solver, const Lp& lp) {
    const auto m = static_cast<int32_t>(lp.rows.size()), n = static_cast<int32_t>(lp.cols.size());
    solver.AddRows(m);
    solver.AddColumns(n);
    std::vector<int32_t> keys;
    std::vector<double> lo, up, c;
    for (const Bounded& b : lp.cols) keys.push_back(b.key), lo.push_back(b.lower), up.push_back(b.upper),
                                      c.push_back(b.cost);
    solver.SetColumnBoundKeys(keys.data());
    solver.SetColumnLowerBounds(lo.data());
    solver.SetColumnUpperBounds(up.data());
    solver.SetObjective(c.data());
    keys.clear(), lo.clear(), up.clear();
    for (const Bounded& b : lp.rows) keys.push_back(b.key), lo.push_back(b.lower), up.push_back(b.upper);
    solver.SetRowBoundKeys(keys.data());
    solver.SetRowLowerBounds(lo.data());
    solver.SetRowUpperBounds(up.data());
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (lp.a[i][j] != 0.0) solver.SetCoefficient(i, j, lp.a[i][j]);
    solver.SetPrmInt(VnlPrmIntLogLevel, 1);
    solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
}

int32_t SimplexIterations(MipSolver& solver) {
    return solver.GetHandle().model->GetInfoInt().entries[VnlInfoIntSimIter].value;
}

TEST(PresolveTightenTest, TheFacadeShowsWhatTheRowTestsDecide) {
    const Bounded unit{VnlBndRa, 0, 1, 1};
    {
        MipSolver solver;
        Load(solver, {{{VnlBndLo, 3, 0, 0}}, {unit, unit}, {{1, 1}}});
        LogCapture log(solver.GetHandle().model->GetEnv());
        solver.Optimize();
        EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatPrimInf);
        EXPECT_NE(log.Text().find("Problem is primal infeasible"), std::string::npos) << log.Text();
        EXPECT_EQ(SimplexIterations(solver), 0);
    }
    {
        // Both columns fixed at 1 by the forcing row, nothing left to solve;
        // the row's dual makes the reduced costs fit (costs -1 and 1).
        MipSolver solver;
        Load(solver, {{{VnlBndLo, 2, 0, 0}}, {{VnlBndRa, 0, 1, -1}, unit}, {{1, 1}}});
        LogCapture log(solver.GetHandle().model->GetEnv());
        solver.Optimize();
        ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_NE(log.Text().find("Presolved problem has 0 constraints 0 variables"), std::string::npos)
            << log.Text();
        std::vector<double> x(2), d(2), y(1);
        solver.GetHandle().model->GetPrimalValues(x.data());
        solver.GetHandle().model->GetReducedCosts(d.data());
        solver.GetHandle().model->GetRowDuals(y.data());
        EXPECT_EQ(x, (std::vector<double>{1, 1}));
        EXPECT_NEAR(y[0], 1, 1e-12);
        EXPECT_NEAR(d[0], -1 - y[0], 1e-12);
        EXPECT_NEAR(d[1], 0, 1e-12);
        EXPECT_NEAR(solver.GetPrimalObjective(), 0, 1e-12);
    }
    {
        // x + y <= 5 on [0, 1] leaves: nothing is left to solve.
        MipSolver solver;
        Load(solver, {{{VnlBndUp, 0, 5, 0}}, {{VnlBndRa, 0, 1, -1}, {VnlBndRa, 0, 1, -2}}, {{1, 1}}});
        LogCapture log(solver.GetHandle().model->GetEnv());
        solver.Optimize();
        ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
        EXPECT_NE(log.Text().find("Presolved problem has 0 constraints 0 variables"), std::string::npos)
            << log.Text();
        EXPECT_NEAR(solver.GetPrimalObjective(), -3, 1e-9);
        EXPECT_EQ(SimplexIterations(solver), 0);
        std::vector<double> y(1);
        solver.GetHandle().model->GetRowDuals(y.data());
        EXPECT_EQ(y[0], 0);
    }
    {
        // min -x + s + t with x - s >= 0 and x + t >= 0, all >= 0: x's reduced
        // cost is below -1 at every dual the singletons s and t admit and x
        // has no upper bound: unbounded, decided by presolve.
        MipSolver solver;
        Load(solver, {{{VnlBndLo, 0, 0, 0}, {VnlBndLo, 0, 0, 0}},
                      {{VnlBndLo, 0, 0, -1}, {VnlBndLo, 0, 0, 1}, {VnlBndLo, 0, 0, 1}},
                      {{1, -1, 0}, {1, 0, 1}}});
        LogCapture log(solver.GetHandle().model->GetEnv());
        solver.Optimize();
        EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatDualInf);
        EXPECT_NE(log.Text().find("Problem is dual infeasible"), std::string::npos) << log.Text();
        EXPECT_EQ(SimplexIterations(solver), 0);
    }
}

// A solve, then bounds changed so that a row becomes forcing while the kept
// solution has its slack basic and columns basic; the hot re-solve with
// presolve at Full for the hotstart ends at CLP's optimum.
TEST(PresolveTightenTest, AHotResolveAfterABoundChangeMakingARowForcingReachesClpsOptimum) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    // min x0 + x1 + x2 + 3 w0 + 3 w1 with r0: x0 + x1 + x2 >= 2 and
    // r1..r2: x_k + w_k >= 1.5 (k = 0, 1), columns on [0, 3]: x0 and x1 sit
    // at 1.5, basic, and r0's slack is basic (activity 3).
    Lp lp{{{VnlBndLo, 2, 0, 0}, {VnlBndLo, 1.5, 0, 0}, {VnlBndLo, 1.5, 0, 0}},
          {{VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 3, 1}, {VnlBndRa, 0, 3, 3}, {VnlBndRa, 0, 3, 3}},
          {{1, 1, 1, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}};
    MipSolver solver;
    Load(solver, lp);
    solver.SetPrmInt(VnlPrmIntLogLevel, 0);
    solver.Optimize();
    ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    ASSERT_NEAR(solver.GetPrimalObjective(), 3, 1e-9);
    // Now x on [0, 2/3]: r0's maximum activity is 2, its lower bound; and
    // r1, r2 no longer hold x0 and x1 up: only r0 does.
    const double upper[] = {2.0 / 3, 2.0 / 3, 2.0 / 3, 3, 3};
    solver.SetColumnUpperBounds(upper);
    const double lower[] = {2, 0, 0};
    solver.SetRowLowerBounds(lower);
    solver.SetPrmInt(VnlPrmIntPresolve, VnlPreFull);
    solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
    solver.SetPrmInt(VnlPrmIntLogLevel, 1);
    LogCapture log(solver.GetHandle().model->GetEnv());
    solver.Optimize();
    ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    // The presolved problem had the optimum itself: a relaxed one would
    // have needed a further simplex run on the problem as given.
    EXPECT_EQ(log.Text().find("Solution needs cleaning"), std::string::npos) << log.Text();
    const std::string file = ::testing::TempDir() + "forcing_hot_" + std::to_string(getpid()) + ".mps";
    solver.WriteProblem(file.c_str());
    const PeerResult clp = RunClp(file);
    std::remove(file.c_str());
    ASSERT_TRUE(clp.optimal) << clp.output;
    // Every x at 2/3, no w.
    EXPECT_NEAR(clp.objective, 2, 1e-6);
    EXPECT_TRUE(CloseRelative(solver.GetPrimalObjective(), clp.objective, 1e-6))
        << solver.GetPrimalObjective() << " vs CLP " << clp.objective;
}

// Random LPs rich in what dual fixing takes (one-sided rows, continuous
// singletons, costs of both signs): every column it fixes is re-solved by
// CLP at its other bound or inside its range, and no such solve betters the
// optimum CLP finds for the problem as given.
TEST(PresolveTightenTest, NoDualFixingIsBetteredByCLP) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    int32_t fixings = 0, decided = 0;
    for (uint32_t seed = 1; seed <= 200 && !HasFailure(); ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Lp lp;
        const int32_t m = pick(2, 5), n = pick(3, 7);
        for (int32_t i = 0; i < m; ++i) {
            const int kind = pick(0, 5);
            const double rhs = pick(-3, 3);
            lp.rows.push_back(kind < 2 ? Bounded{VnlBndLo, rhs, 0, 0}
                              : kind < 4 ? Bounded{VnlBndUp, 0, rhs + 4, 0}
                              : kind < 5 ? Bounded{VnlBndRa, rhs - 2, rhs + 4, 0}
                                         : Bounded{VnlBndFx, rhs, rhs, 0});
        }
        for (int32_t j = 0; j < n; ++j) {
            const double cost = pick(-3, 3);
            const int kind = pick(0, 3);
            lp.cols.push_back(kind < 2 ? Bounded{VnlBndRa, 0, double(pick(1, 4)), cost}
                              : kind < 3 ? Bounded{VnlBndLo, 0, 0, cost}
                                         : Bounded{VnlBndUp, 0, double(pick(0, 3)), cost});
        }
        lp.a.assign(m, std::vector<double>(n, 0.0));
        for (int32_t j = 0; j < n; ++j) {
            // Half the columns are singletons.
            const int32_t length = pick(0, 1) == 0 ? 1 : pick(2, m);
            for (int32_t e = 0; e < length; ++e) {
                const int v = pick(-3, 3);
                lp.a[pick(0, m - 1)][j] = v == 0 ? 1 : v;
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto solveWithClp = [&](const Lp& what) {
            MipSolver s;
            Load(s, what);
            const std::string file = ::testing::TempDir() + "dualfix_" + std::to_string(getpid()) + ".mps";
            s.WriteProblem(file.c_str());
            PeerResult r = RunClp(file);
            std::remove(file.c_str());
            return r;
        };
        std::vector<uint8_t> keys;
        for (const Bounded& b : lp.cols) keys.push_back(b.key);
        Problem p(lp.a, lp.rows, lp.cols);
        EngineRun r(p);
        r.engine.DualFixing(r.wrapper, r.stats());
        const PeerResult original = solveWithClp(lp);
        if (r.engine.GetStatus() == VnlSolStatDualInf) {
            // No dual solution: CLP finds no optimum either.
            EXPECT_FALSE(original.optimal) << original.output;
            ++decided;
            r.UndoAll();
            continue;
        }
        for (PresolveAction* a : r.engine.GetActionStack()) {
            if (a->GetType() != PresolveTypeFixVariable) continue;
            const auto* fix = static_cast<const PresolveFixVariable*>(a);
            const int32_t j = fix->column;
            const Bounded b = lp.cols[j];
            // The other bound, or a point one unit inside the range.
            const double other = fix->atLower ? (HasUpperBound(b.key) ? b.upper : b.lower + 1)
                                              : (HasLowerBound(b.key) ? b.lower : b.upper - 1);
            Lp moved = lp;
            moved.cols[j] = {VnlBndFx, other, other, b.cost};
            const PeerResult alternative = solveWithClp(moved);
            ++fixings;
            if (!alternative.optimal) continue;
            ASSERT_TRUE(original.optimal) << original.output;
            EXPECT_GE(alternative.objective, original.objective - 1e-6 * (1 + std::fabs(original.objective)))
                << "column " << j << " at " << other;
        }
        r.UndoAll();
    }
    EXPECT_GT(fixings, 100);
    EXPECT_GT(decided, 5);
    std::printf("dual fixings checked %d, problems decided dual infeasible %d\n", fixings, decided);
}

// CLP's duals and reduced costs for a problem, read from its solution file
// (rows, then columns: index, name, value, dual); empty when it finds no
// optimum.
struct ClpDuals {
    std::vector<double> y, d;
};

ClpDuals RunClpDuals(const std::string& file, int32_t m, int32_t n) {
    ClpDuals out;
    const std::string solution = file + ".sol";
    const std::string command =
        "clp '" + file + "' -dualsimplex -printingOptions all -solu '" + solution + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return out;
    FILE* f = std::fopen(solution.c_str(), "r");
    if (!f) return out;
    char line[512];
    bool optimal = false;
    std::vector<double> duals;
    while (std::fgets(line, sizeof line, f)) {
        if (std::string(line).find("Optimal") != std::string::npos) optimal = true;
        int index = 0;
        char name[128];
        double value = 0, dual = 0;
        if (std::sscanf(line, " %d %127s %lf %lf", &index, name, &value, &dual) == 4) duals.push_back(dual);
    }
    std::fclose(f);
    std::remove(solution.c_str());
    if (!optimal || static_cast<int32_t>(duals.size()) != m + n) return out;
    out.y.assign(duals.begin(), duals.begin() + m);
    out.d.assign(duals.begin() + m, duals.end());
    return out;
}

// Random LPs with fractional data (so that most optima are nondegenerate),
// redundant rows and column singletons: where the direct solve's optimum is
// nondegenerate, the dual solution is unique, and the duals and reduced
// costs presolve and postsolve give back are CLP's.
TEST(PresolveTightenTest, PostsolvedDualsAreClpsWhereTheDualIsUnique) {
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 200 && !HasFailure(); ++seed) {
        std::mt19937 rng(seed * 7u + 3u);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        Lp lp;
        const int32_t m = pick(2, 6), n = pick(3, 8);
        // Eighths and sixteenths: exact in binary, rarely degenerate.
        const auto step = [&](double lo, double hi, double k) { return std::round(real(lo, hi) * k) / k; };
        for (int32_t j = 0; j < n; ++j)
            lp.cols.push_back(pick(0, 2) ? Bounded{VnlBndRa, 0, step(1, 5, 8), step(-3, 3, 16)}
                                         : Bounded{VnlBndLo, 0, 0, step(0.5, 3, 16)});
        lp.a.assign(m, std::vector<double>(n, 0.0));
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j)
                if (pick(0, 1)) lp.a[i][j] = pick(1, 3) * (pick(0, 3) ? 1 : -1);
        for (int32_t i = 0; i < m; ++i) {
            double act = 0, up = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double mid = lp.cols[j].key == VnlBndRa ? lp.cols[j].upper / 2 : 1;
                act += lp.a[i][j] * mid;
                up += lp.a[i][j] > 0 ? lp.a[i][j] * (lp.cols[j].key == VnlBndRa ? lp.cols[j].upper : 1e6) : 0;
            }
            const int kind = pick(0, 3);
            const double off = std::round(real(0.1, 2) * 32) / 32;
            lp.rows.push_back(kind == 0   ? Bounded{VnlBndLo, act + off, 0, 0}
                              : kind == 1 ? Bounded{VnlBndUp, 0, act - off, 0}
                              : kind == 2 ? Bounded{VnlBndUp, 0, up + 1.5, 0}  // redundant where up is finite
                                          : Bounded{VnlBndRa, act - off, act + off, 0});
        }
        MipSolver direct, presolved;
        Load(direct, lp);
        Load(presolved, lp);
        direct.SetPrmInt(VnlPrmIntLogLevel, 0);
        presolved.SetPrmInt(VnlPrmIntLogLevel, 0);
        direct.SetPrmInt(VnlPrmIntPresolve, VnlPreOff);
        direct.Optimize();
        if (direct.GetSolutionStatus() != VnlSolStatOpt) continue;
        // Nondegenerate: every basic variable strictly inside its bounds.
        MipModel& model = *direct.GetHandle().model;
        std::vector<int32_t> rowStatus(m), colStatus(n);
        std::vector<double> x(n), r(m);
        model.GetRowStatusKeys(rowStatus.data());
        model.GetColumnStatusKeys(colStatus.data());
        model.GetPrimalValues(x.data());
        model.GetRowActivities(r.data());
        const auto inside = [](double v, const Bounded& b) {
            const double margin = 1e-5;
            return (!HasLowerBound(b.key) || v > b.lower + margin) && (!HasUpperBound(b.key) || v < b.upper - margin);
        };
        bool unique = true;
        for (int32_t i = 0; i < m; ++i) unique = unique && (rowStatus[i] != VnlStaBa || inside(r[i], lp.rows[i]));
        for (int32_t j = 0; j < n; ++j) unique = unique && (colStatus[j] != VnlStaBa || inside(x[j], lp.cols[j]));
        if (!unique) continue;
        presolved.Optimize();
        ASSERT_EQ(presolved.GetSolutionStatus(), VnlSolStatOpt) << seed;
        const std::string file = ::testing::TempDir() + "duals_" + std::to_string(getpid()) + ".mps";
        direct.WriteProblem(file.c_str());
        const ClpDuals clp = RunClpDuals(file, m, n);
        std::remove(file.c_str());
        if (clp.y.empty()) continue;
        std::vector<double> y(m), d(n);
        presolved.GetHandle().model->GetRowDuals(y.data());
        presolved.GetHandle().model->GetReducedCosts(d.data());
        ++compared;
        for (int32_t i = 0; i < m; ++i)
            EXPECT_NEAR(y[i], clp.y[i], 1e-6 * (1 + std::fabs(clp.y[i]))) << seed << " row " << i;
        for (int32_t j = 0; j < n; ++j)
            EXPECT_NEAR(d[j], clp.d[j], 1e-6 * (1 + std::fabs(clp.d[j]))) << seed << " column " << j;
    }
    EXPECT_GT(compared, 40);
    std::printf("problems with a unique dual compared with CLP %d\n", compared);
}

}  // namespace
}  // namespace mipsolver::test
