#include "mip/Mip.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

// A MIP as the MIP optimize driver hands it to a Mip, with the caller's
// solution slot, pools, information tables and run history:
//   max x0 + x1 + 0.5 x2 (as min of the negated costs)
//   row 0: x0 + x1 + x2 <= 2.5
//   row 1: x0 - x1 >= -1
//   x0, x1 integer in [0, 3], x2 continuous in [0, 10].
// Presolve leaves it open, so the solve reaches the branch-and-cut stand-in.
struct MipWorld {
    MipWorld() : model(&root), log(model.GetEnv()), solution(&env()), primal(&env()), dual(&env()), farkas(&env()) {
        model.GetEnv().SetLogPrefix(false);
        model.AddRows(2);
        model.AddColumns(3);
        for (int32_t j = 0; j < 3; ++j) model.SetCoefficient(0, j, 1.0);
        model.SetCoefficient(1, 0, 1.0);
        model.SetCoefficient(1, 1, -1.0);
        model.SetRowBoundKey(0, VnlBndUp);
        model.SetRowUpperBound(0, 2.5);
        model.SetRowBoundKey(1, VnlBndLo);
        model.SetRowLowerBound(1, -1.0);
        const int32_t keys[3] = {VnlBndRa, VnlBndRa, VnlBndRa};
        model.SetColumnBoundKeys(keys);
        const double lower[3] = {0, 0, 0}, upper[3] = {3, 3, 10}, costs[3] = {-1, -1, -0.5};
        model.SetColumnLowerBounds(lower);
        model.SetColumnUpperBounds(upper);
        model.SetColumnCosts(costs);
        model.SetColumnType(0, VnlVarTypeInt);
        model.SetColumnType(1, VnlVarTypeInt);
        model.GetRowMatrix().MakeColumnMajor();
        model.GetRowMatrix().FlushPending();
        rows = std::make_unique<RowColData>(model.GetRowData());
        cols = std::make_unique<RowColData>(model.GetColumnData());
        prmInt.SetDefaults();
        prmDb.SetDefaults();
        prmInt.Entry(VnlPrmIntLogLevel).value = 5;
        prmInt.Entry(VnlPrmIntSimLogLevel).value = 5;
        infoInt.Init();
        infoDb.Init();
        solution.AddRows(2);
        solution.AddColumns(3);
        primal.SetCapacity(10);
    }

    Env& env() { return model.GetEnv(); }

    std::unique_ptr<Mip> Make(MipSolution* debug = nullptr) {
        return std::make_unique<Mip>(&env(), 2, 3, &prmInt, &prmDb, rows.get(), cols.get(), 0.0,
                                     &model.GetRowMatrix(), 0, nullptr, nullptr, &history, &solution, &primal, &dual,
                                     &farkas, &infoInt, &infoDb, 0, debug, nullptr, nullptr, nullptr);
    }

    // A primal solution with the given column values (row activities too).
    MipSolution Point(double x0, double x1, double x2) {
        MipSolution s(&env());
        s.AddRows(2);
        s.AddColumns(3);
        s.GetXx()[0] = x0;
        s.GetXx()[1] = x1;
        s.GetXx()[2] = x2;
        s.GetXs()[0] = x0 + x1 + x2;
        s.GetXs()[1] = x0 - x1;
        s.SetDefined();
        return s;
    }

    bool Logged(const std::string& text) const { return log.Text().find(text) != std::string::npos; }

    RootEnv root;
    MipModel model;
    LogCapture log;
    std::unique_ptr<RowColData> rows, cols;
    PrmIntTable prmInt;
    PrmDbTable prmDb;
    InfoIntTable infoInt;
    InfoDbTable infoDb;
    FlagHistory<30> history;
    MipSolution solution;
    MipSolutionPool primal, dual, farkas;
};

TEST(MipTest, ADebugSolutionOfTheWrongSizeFailsBeforeTheStartLine) {
    MipWorld w;
    MipSolution debug(&w.env());
    debug.AddRows(2);
    debug.AddColumns(2);
    auto mip = w.Make(&debug);
    EXPECT_EQ(CodeOf([&] { mip->Optimize(); }), VnlRetPosBug);
    EXPECT_FALSE(w.Logged("Starting Mixed Integer Optimizer"));
}

TEST(MipTest, DebugBoundsPassWithinTheTolerance) {
    MipWorld w;
    MipSolution debug = w.Point(1, 1, 0.5);
    auto mip = w.Make(&debug);
    const int32_t x2 = 2 + 2;  // the position of column 2
    EXPECT_TRUE(mip->CheckDebugBound(x2, VnlBndLo, 0.5 + 1e-6, 0.0));
    EXPECT_TRUE(mip->CheckDebugBound(x2, VnlBndUp, 0.0, 0.5 - 1e-6));
    EXPECT_TRUE(mip->CheckDebugBound(x2, VnlBndFr, 7.0, -7.0));
    EXPECT_FALSE(mip->CheckDebugBound(x2, VnlBndRa, 0.0, 0.4));
    EXPECT_TRUE(w.Logged("Bound change violating debug sol up : "));
    EXPECT_FALSE(mip->CheckDebugBound(0, VnlBndFx, 2.6, 2.6));  // row 0 at 2.5
    EXPECT_TRUE(w.Logged("Bound change violating debug sol lo : "));
    EXPECT_TRUE(w.Logged("-slack : 0"));
    EXPECT_TRUE(mip->CheckDebugSolution());
    // The debug solution keeps every bound: the solve runs through branch and
    // cut to its end.
    mip->Optimize();
    EXPECT_EQ(mip->GetReturnCode(), VnlRetOk);
    EXPECT_TRUE(w.Logged("Starting Mixed Integer Optimizer"));
    EXPECT_TRUE(w.Logged("U0 End initial test"));
    EXPECT_TRUE(w.Logged("Debug sol in mip after presolve : "));
    EXPECT_TRUE(w.Logged("Completed Mixed Integer Optimizer"));
}

// A restarted solve (restart depth above 0) writes neither line.
TEST(MipTest, ARestartedSolveLogsNoStartAndEndLines) {
    MipWorld w;
    auto mip = w.Make();
    mip->SetRestartDepth(1);
    mip->Optimize();
    EXPECT_EQ(mip->GetReturnCode(), VnlRetOk);
    EXPECT_FALSE(w.Logged("Starting Mixed Integer Optimizer"));
    EXPECT_FALSE(w.Logged("Completed Mixed Integer Optimizer"));
}

// Hot start: with VnlPrmIntMipHotstart 0 every pool is emptied; otherwise a
// solution that keeps the rows stays and one that breaks them leaves.
TEST(MipTest, HotStartPools) {
    for (const int32_t hotstart : {0, 1}) {
        MipWorld w;
        w.prmInt.Entry(VnlPrmIntMipHotstart).value = hotstart;
        // Branch and cut stops before its first node: the pools hold what
        // the hot start left.
        w.prmInt.Entry(VnlPrmIntMipMaxNodes).value = 0;
        ASSERT_TRUE(w.primal.Insert(w.Point(1, 1, 0.5), *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
        ASSERT_TRUE(w.primal.Insert(w.Point(2, 2, 0.0), *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
        MipSolution dualSolution = w.Point(0, 0, 0);
        ASSERT_TRUE(w.dual.Insert(dualSolution, *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
        auto mip = w.Make();
        mip->Optimize();
        EXPECT_EQ(mip->GetReturnCode(), VnlRetMaxNodes);
        EXPECT_EQ(w.dual.GetNumSolutions(), 0);
        EXPECT_EQ(w.farkas.GetNumSolutions(), 0);
        if (hotstart == 0) {
            EXPECT_EQ(w.primal.GetNumSolutions(), 0);
        } else {
            ASSERT_EQ(w.primal.GetNumSolutions(), 1);
            EXPECT_EQ(w.primal.GetSolution(0)->GetXxConst()[0], 1.0);
            // The pool's best became the solution.
            EXPECT_EQ(w.solution.GetXxConst()[2], 0.5);
            EXPECT_EQ(mip->GetCounter(76, false), 1);
            EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipNumSolInPool].value, 1);
        }
    }
}

// The infeasible hot-start solution goes to the infeasible pool with origin
// 19 and its statuses repaired; the objective of the one left is recomputed.
TEST(MipTest, InfeasibleHotStartSolutionsMove) {
    MipWorld w;
    MipSolution feasible = w.Point(1, 1, 0.5);
    feasible.GetKx()[2] = VnlStaUp;  // not at its upper bound 10: becomes superbasic
    ASSERT_TRUE(w.primal.Insert(feasible, *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
    ASSERT_TRUE(w.primal.Insert(w.Point(2, 2, 0.0), *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
    w.primal.SetObjective(0, 123.0, false);
    auto mip = w.Make();
    Matrix transpose(&w.env(), MemModuleMatrix);
    FlagHistory<33> runs;
    Lu lu(&w.env(), &w.model.GetRowMatrix());
    InternPresolve presolve(&w.env(), 2, 3, &w.prmInt, &w.prmDb, w.rows.get(), w.cols.get(), 0.0,
                            &w.model.GetRowMatrix(), &transpose, &runs, &lu, &w.solution, &w.primal, &w.dual,
                            &w.farkas, &w.infoInt, &w.infoDb, nullptr, nullptr, nullptr, nullptr);
    presolve.Presolve();
    MipSolutionPool infeasible(&w.env());
    infeasible.SetCapacity(10);
    mip->CheckHotstartPrimal(presolve, infeasible);
    ASSERT_EQ(w.primal.GetNumSolutions(), 1);
    EXPECT_EQ(w.primal.GetSolution(0)->GetXxConst()[0], 1.0);
    EXPECT_DOUBLE_EQ(w.primal.GetObjective(0), -2.25);
    EXPECT_EQ(w.primal.GetSolution(0)->GetKxConst()[2], VnlStaSb);
    ASSERT_EQ(infeasible.GetNumSolutions(), 1);
    EXPECT_EQ(infeasible.GetWhere(0), 19);
    EXPECT_EQ(infeasible.GetSolution(0)->GetXxConst()[0], 2.0);
}

// Dual pools hold max(10, min(floor(0.15 rows), VnlPrmIntMipMaxDualSol))
// entries, maximising.
TEST(MipTest, DualPoolLimits) {
    const struct {
        int32_t rows, maxDual, limit;
    } cases[] = {{2, 50, 10}, {73, 50, 10}, {74, 50, 11}, {200, 50, 30}, {1000, 50, 50}, {1000, 5, 10}};
    for (const auto& c : cases) {
        RootEnv root;
        MipModel model(&root);
        model.AddRows(c.rows);
        model.AddColumns(1);
        model.GetRowMatrix().MakeColumnMajor();
        RowColData rows(model.GetRowData()), cols(model.GetColumnData());
        PrmIntTable prmInt;
        PrmDbTable prmDb;
        prmInt.SetDefaults();
        prmDb.SetDefaults();
        prmInt.Entry(VnlPrmIntMipMaxDualSol).value = c.maxDual;
        InfoIntTable infoInt;
        InfoDbTable infoDb;
        FlagHistory<30> history;
        MipSolution solution(&model.GetEnv());
        MipSolutionPool primal(&model.GetEnv()), dual(&model.GetEnv()), farkas(&model.GetEnv());
        Mip mip(&model.GetEnv(), c.rows, 1, &prmInt, &prmDb, &rows, &cols, 0.0, &model.GetRowMatrix(), 0, nullptr,
                nullptr, &history, &solution, &primal, &dual, &farkas, &infoInt, &infoDb, 0, nullptr, nullptr,
                nullptr, nullptr);
        EXPECT_EQ(dual.GetCapacity(), c.limit) << c.rows << " rows";
        EXPECT_EQ(farkas.GetCapacity(), c.limit) << c.rows << " rows";
        EXPECT_EQ(dual.GetSense(), 1);
    }
}

// ExportInfo: bounds and the incumbent divided by the objective factor and
// negated when maximising, gaps only divided; items without a solution.
TEST(MipTest, ExportedItems) {
    for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax}) {
        MipWorld w;
        w.prmInt.Entry(VnlPrmIntObjSense).value = sense;
        auto mip = w.Make();
        MipStatistics& s = mip->GetStatistics();
        const double sign = sense == VnlObjSenseMax ? -1.0 : 1.0;
        mip->ExportInfo();
        EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipNodes].value, 0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipBoundInt].value, sign * DBL_MAX);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipGapAbs].value, DBL_MAX);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipGapRel].value, DBL_MAX);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipBoundLP].value, -sign * DBL_MAX);
        EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipIntBestFound].value, 0);

        s.Int(65) = 7;
        s.Int(66) = 2;
        s.PrevInt(66) = 3;
        s.Int(75) = 1;
        s.Db(0) = -20.0;
        s.Db(1) = -16.0;
        s.Db(3) = -18.0;
        s.Db(8) = 4.0;
        s.Db(9) = 0.25;
        s.Db(12) = 2.0;
        s.ActivityTime(12) = 1.5;
        s.PrevActivityTime(12) = 0.5;
        s.ActivityTime(13) = 9.0;
        mip->ExportInfo();
        EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipNodes].value, 7);
        EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipNodesLeaf].value, 5);
        EXPECT_EQ(w.infoInt.entries[VnlInfoIntMipNumSol].value, 1);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipBoundInt].value, sign * -8.0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipBoundLP].value, sign * -10.0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipRootFinalBound].value, sign * -9.0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipGapAbs].value, 2.0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipGapRel].value, 0.25);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipSubMippingTime].value, 2.0);
        EXPECT_EQ(w.infoDb.entries[VnlInfoDbMipHeuristicSubMipTime].value, 2.0);
        EXPECT_EQ(mip->GetTimeInfo(VnlInfoDbMipSubMippingTime, false), 1.5);
        EXPECT_EQ(CodeOf([&] { mip->GetTimeInfo(VnlInfoDbPrimObj, true); }), VnlRetPosBug);
    }
}

// Merging a nested solve adds its counts with all 64 bits and takes its
// bounds back into user units.
TEST(MipTest, MergeStatisticsKeepsLargeCounts) {
    MipWorld parent, child;
    auto a = parent.Make();
    auto b = child.Make();
    const int64_t big = int64_t(5) << 32;
    a->GetStatistics().Int(41) = 3;
    b->GetStatistics().Int(41) = big;
    b->GetStatistics().Int(7) = big + 1;
    b->GetStatistics().Int(1) = 2;
    b->GetStatistics().Db(12) = 4.0;
    b->GetStatistics().Db(1) = 40.0;
    b->GetStatistics().Db(10) = 80.0;
    b->GetStatistics().Db(2) = -3.0;
    b->GetStatistics().ActivityTime(4) = 1.0;
    b->GetStatistics().PrevActivityTime(4) = 2.0;
    a->MergeStatistics(*b);
    const MipStatistics& s = a->GetStatistics();
    EXPECT_EQ(s.Int(41), big + 3);
    EXPECT_EQ(s.Int(7), big + 1);
    EXPECT_EQ(s.Int(1), 2);
    EXPECT_EQ(s.Db(1), 10.0);
    EXPECT_EQ(s.Db(10), 20.0);
    EXPECT_EQ(s.Db(12), 1.0);
    // The root bound comes back to factor 1 with the incumbent.
    EXPECT_EQ(s.Db(2), -0.75);
    EXPECT_EQ(s.ActivityTime(4), 3.0);
    EXPECT_EQ(parent.infoInt.entries[VnlInfoIntMipSimIter].value, big + 3);
    EXPECT_EQ(parent.infoInt.entries[VnlInfoIntMipRootInitialNumInf].value, big + 1);
}

// The proven bound, the absolute gap and the root bounds of a run on a
// scaled objective come back in user units with the incumbent: after a
// restart the exported bounds stay at or below the incumbent.
TEST(MipTest, MergeStatisticsTakesTheBoundAndGapBackWithTheIncumbent) {
    MipWorld parent, child;
    auto a = parent.Make();
    auto b = child.Make();
    b->GetStatistics().Int(75) = 1;
    b->GetStatistics().Db(12) = 4.0;
    b->GetStatistics().Db(0) = 36.0;
    b->GetStatistics().Db(1) = 40.0;
    b->GetStatistics().Db(2) = 30.0;
    b->GetStatistics().Db(3) = 34.0;
    b->GetStatistics().Db(8) = 4.0;
    a->MergeStatistics(*b);
    const MipStatistics& s = a->GetStatistics();
    EXPECT_EQ(s.Db(0), 9.0);
    EXPECT_EQ(s.Db(1), 10.0);
    EXPECT_EQ(s.Db(2), 7.5);
    EXPECT_EQ(s.Db(3), 8.5);
    EXPECT_EQ(s.Db(8), 1.0);
    EXPECT_EQ(parent.infoDb.entries[VnlInfoDbMipRootInitialBound].value, 7.5);
    EXPECT_EQ(parent.infoDb.entries[VnlInfoDbMipRootFinalBound].value, 8.5);
    EXPECT_EQ(parent.infoDb.entries[VnlInfoDbMipBoundLP].value, 9.0);
    EXPECT_LE(parent.infoDb.entries[VnlInfoDbMipBoundLP].value, parent.infoDb.entries[VnlInfoDbMipBoundInt].value);
    EXPECT_EQ(parent.infoDb.entries[VnlInfoDbMipGapAbs].value, 1.0);
}

// An error anywhere after the SOS reformulation leaves the caller's solution
// slot and pools at the problem's size: every operator new of the solve
// fails in turn.
TEST(MipTest, AnErrorAfterTheReformulationGivesTheCallersSizesBack) {
    bool completed = false;
    for (int64_t k = 0; k < 2000 && !completed; ++k) {
        MipWorld w;
        Matrix sets(&w.env(), MemModuleMatrix);
        const int32_t members[2] = {0, 2};
        const double weights[2] = {1.0, 2.0};
        sets.AddColumns(3);
        sets.AppendRow(2, members, weights, false);
        sets.MakeColumnMajor();
        ASSERT_TRUE(w.primal.Insert(w.Point(1, 1, 0.0), *w.rows, *w.cols, 0.0, nullptr, 0, 0, false));
        w.prmInt.Entry(VnlPrmIntMipMaxNodes).value = 0;
        Mip mip(&w.env(), 2, 3, &w.prmInt, &w.prmDb, w.rows.get(), w.cols.get(), 0.0, &w.model.GetRowMatrix(), 1,
                nullptr, &sets, &w.history, &w.solution, &w.primal, &w.dual, &w.farkas, &w.infoInt, &w.infoDb, 0,
                nullptr, nullptr, nullptr, nullptr);
        FailNewAfter(k);
        const int32_t code = CodeOf([&] { mip.Optimize(); });
        DisarmNewFailure();
        if (NewFailed()) {
            // A failure the log sink or a temporary sort buffer absorbs ends
            // the solve normally.
            EXPECT_TRUE(code == VnlRetSpace || code == VnlRetOk) << k << ": " << code;
        } else {
            EXPECT_EQ(code, VnlRetOk) << k;
            EXPECT_EQ(mip.GetReturnCode(), VnlRetMaxNodes) << k;
            completed = true;
        }
        EXPECT_EQ(w.solution.GetNumRows(), 2) << k;
        EXPECT_EQ(w.solution.GetNumCols(), 3) << k;
        for (int32_t i = 0; i < w.primal.GetNumSolutions(); ++i) {
            EXPECT_EQ(w.primal.GetSolution(i)->GetNumRows(), 2) << k;
            EXPECT_EQ(w.primal.GetSolution(i)->GetNumCols(), 3) << k;
        }
    }
    EXPECT_TRUE(completed);
}

// A MIP whose integer columns presolve fixes, solved through the model as
// min and as max: the solution, its status and the items of a solve without
// branch and cut.
TEST(MipTest, PresolveDecidedMips) {
    const struct {
        double lower[2], upper[2];
        double rowUpper;
        int32_t status;
        double x0, x1;
    } cases[] = {
        {{2.5, -1.2}, {3.4, -0.6}, 10.0, VnlSolStatOpt, 3.0, -1.0},
        {{2.9999999, -1.0}, {3.0000001, -1.0}, 10.0, VnlSolStatOpt, 3.0, -1.0},
        {{2.5, -1.2}, {3.4, -0.6}, 1.5, VnlSolStatIntInf, 0, 0},  // 3 - 1 > 1.5
        {{2.2, -1.2}, {2.8, -0.6}, 10.0, VnlSolStatIntInf, 0, 0},  // no integer in [2.2, 2.8]
    };
    for (const auto& c : cases)
        for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax})
            for (const int32_t restartDepth : {0, 1}) {
            RootEnv root;
            MipModel model(&root);
            LogCapture log(model.GetEnv());
            model.GetEnv().SetLogPrefix(false);
            model.AddRows(1);
            model.AddColumns(2);
            model.SetCoefficient(0, 0, 1.0);
            model.SetCoefficient(0, 1, 1.0);
            model.SetRowBoundKey(0, VnlBndUp);
            model.SetRowUpperBound(0, c.rowUpper);
            const int32_t keys[2] = {VnlBndRa, VnlBndRa};
            model.SetColumnBoundKeys(keys);
            model.SetColumnLowerBounds(c.lower);
            model.SetColumnUpperBounds(c.upper);
            const double costs[2] = {2.0, 5.0};
            model.SetColumnCosts(costs);
            model.SetColumnType(0, VnlVarTypeInt);
            model.SetColumnType(1, VnlVarTypeInt);
            model.SetPrmInt(VnlPrmIntObjSense, sense);
            model.SetPrmInt(VnlPrmIntLogLevel, 5);
            model.SetRestartDepth(restartDepth);
            EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOk);
            int32_t status = -1;
            model.GetSolutionStatus(&status);
            EXPECT_EQ(status, c.status) << c.lower[0] << " sense " << sense;
            if (c.status == VnlSolStatOpt) {
                double x[2];
                model.GetPrimalValues(x);
                EXPECT_EQ(x[0], c.x0);
                EXPECT_EQ(x[1], c.x1);
            }
            const double sign = sense == VnlObjSenseMax ? -1.0 : 1.0;
            const InfoIntTable& ii = model.GetInfoInt();
            const InfoDbTable& id = model.GetInfoDb();
            EXPECT_EQ(ii.entries[VnlInfoIntMipNodes].value, 0);
            EXPECT_EQ(id.entries[VnlInfoDbMipBoundInt].value, sign * DBL_MAX);
            EXPECT_EQ(id.entries[VnlInfoDbMipGapAbs].value, DBL_MAX);
            EXPECT_EQ(id.entries[VnlInfoDbMipGapRel].value, DBL_MAX);
            EXPECT_EQ(id.entries[VnlInfoDbMipBoundLP].value, -sign * DBL_MAX);
            // A restarted solve writes neither line.
            EXPECT_EQ(log.Text().find("Starting Mixed Integer Optimizer") != std::string::npos, restartDepth == 0);
            EXPECT_EQ(log.Text().find("Completed Mixed Integer Optimizer") != std::string::npos, restartDepth == 0);
        }
}

}  // namespace
}  // namespace mipsolver::test
