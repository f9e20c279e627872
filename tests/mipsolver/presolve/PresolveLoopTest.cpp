// The main presolve loop's rounds: how often each pass slot runs per mode
// and presolve level, how many rounds complete, and that a dual-fixing run
// fixes twice (before and after the singletons it leaves).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DenseLp.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "presolve/InternPresolve.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

// The reduction kind the dual-fixing pass books once per call.
constexpr int32_t kKindDualFixing = 63;
constexpr char kSlots[] = "BCDEFGHJMNOQS";
constexpr int32_t kSlotCount = 13;

// Three knapsack rows over five bounded columns with costs of both signs:
// nothing decides it at the start, so every round runs.
struct LoopProblem {
    explicit LoopProblem(bool integer) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        const Dense a = {{3, 2, 4, 1, 0}, {1, 5, 0, 2, 3}, {2, 0, 3, 4, 1}};
        FillBounded(rows, {{VnlBndUp, 0, 9, 0}, {VnlBndRa, 2, 8, 0}, {VnlBndUp, 0, 7, 0}});
        FillBounded(cols, {{VnlBndRa, 0, 3, -2}, {VnlBndRa, 0, 2, -3}, {VnlBndRa, 0, 2, 1},
                           {VnlBndRa, 0, 3, -1}, {VnlBndRa, 0, 2, -2}});
        for (int32_t j = 0; j < n; ++j) cols.SetType(j, integer ? VnlVarTypeInt : VnlVarTypeCont);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        solution.AddRows(m);
        solution.AddColumns(n);
        env.GetMemory()->Resize(m, n, m + n);
    }

    Env env{nullptr};
    const int32_t m = 3, n = 5;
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

TEST(PresolveLoopTest, SlotRunsAndRoundsFollowTheModeAndTheLevel) {
    struct Case {
        const char* name;
        bool mip;
        int32_t level;
        int32_t rootProbing;
        int32_t runs[kSlotCount];  // B C D E F G H J M N O Q S
        int32_t rounds;            // complete rounds
    };
    // The primal (H) and dual (J) passes run once per round; the round in
    // which both have reached their limits (the fourth at the earliest) ends
    // at the exit test, after the passes before it (B to J) and before those
    // after it (M to S).
    const Case cases[] = {
        // LP mode: the primal and dual passes five times, duplicates twice,
        // the eliminator three times.
        {"LP, free", false, VnlPreFree, 1, {0, 0, 0, 0, 0, 0, 5, 5, 2, 2, 0, 3, 0}, 4},
        {"LP, full", false, VnlPreFull, 1, {0, 0, 0, 0, 0, 0, 5, 5, 2, 2, 0, 3, 0}, 4},
        {"LP, primal only", false, VnlPrePrim, 1, {0, 0, 0, 0, 0, 0, 5, 0, 2, 2, 0, 3, 0}, 4},
        {"LP, dual only", false, VnlPreDual, 1, {0, 0, 0, 0, 0, 0, 0, 5, 2, 2, 0, 3, 0}, 4},
        // Both reduction switches are off: no round at all.
        {"LP, easy", false, VnlPreEasy, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        // The duplicate passes stop one short of their limit of 10: the round
        // of the tenth primal and dual passes ends at the exit test.
        {"MIP, free", true, VnlPreFree, 1, {5, 10, 10, 10, 10, 10, 10, 10, 9, 9, 2, 5, 5}, 9},
        {"MIP, full", true, VnlPreFull, 1, {5, 10, 10, 10, 10, 10, 10, 10, 9, 9, 2, 5, 5}, 9},
        {"MIP, full, no root probing", true, VnlPreFull, 0, {5, 0, 10, 10, 10, 10, 10, 10, 9, 9, 2, 5, 5}, 9},
        {"MIP, easy", true, VnlPreEasy, 1, {0, 0, 0, 1, 1, 1, 5, 5, 1, 1, 1, 1, 0}, 4},
        // Dual reductions only: no primal pass, no duplicates, no
        // eliminator, the logics steps in every complete round.
        {"MIP, dual only", true, VnlPreDual, 1, {0, 0, 0, 0, 1, 1, 0, 5, 0, 0, 0, 0, 4}, 4},
        {"MIP, primal only", true, VnlPrePrim, 1, {1, 0, 0, 2, 2, 2, 10, 0, 2, 2, 1, 5, 5}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopProblem p(c.mip);
        p.intPrm.Entry(VnlPrmIntPresolve).value = c.level;
        p.intPrm.Entry(VnlPrmIntMipPresolveRootProbing).value = c.rootProbing;
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                                &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                                nullptr, nullptr, nullptr, nullptr);
        if (c.mip)
            presolve.PresolveMip();
        else
            presolve.Presolve();
        for (int32_t k = 0; k < kSlotCount; ++k)
            EXPECT_EQ(presolve.GetSlotRuns(kSlots[k]), c.runs[k]) << "slot " << kSlots[k];
        EXPECT_EQ(presolve.GetRounds(), c.rounds);
        // Each run of the dual-fixing slot fixes before and after its
        // singleton reductions.
        EXPECT_EQ(presolve.GetKindCount(kKindDualFixing), 2 * c.runs[7]);
        if (c.mip) presolve.PostsolveAndUpdateLogics();
    }
}

}  // namespace
}  // namespace mipsolver::test
