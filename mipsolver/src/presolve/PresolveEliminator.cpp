#include "presolve/PresolveEliminator.h"

#include <algorithm>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Reduction counters of the eliminations by kind.
constexpr int32_t kCountColumnDoubletons = InternPresolve::kCountColumnDoubletons;
constexpr int32_t kCountRowDoubletons = InternPresolve::kCountRowDoubletons;
constexpr int32_t kCountRowTripletons = InternPresolve::kCountRowTripletons;
constexpr int32_t kCountImpliedFree = InternPresolve::kCountImpliedFree;
// A step runs when its candidates exceed these shares of the rows (in MIP
// mode when there is one).
constexpr double kDoubletonShare = 0.001;
constexpr double kTripletonShare = 0.01;
// Room for storage rows reserved up front, as a share of the columns.
constexpr double kStorageShare = 0.1;
// The substitutions write fill-in straight into the matrices' storage; with
// this spare share per vector a relayout, which moves every entry, gives
// each vector room for further fill-in instead of none.
constexpr double kFillSpare = 1.0;

}  // namespace

PresolveEliminator::~PresolveEliminator() {
    delete elimMatrix;
    elimMatrix = nullptr;
}

void PresolveEliminator::Apply(PresolveEliminator* record, InternPresolve& engine, PresolveWorkWrapper& w) {
    Env* env = w.env;
    const int32_t R = *w.numRows, C = *w.numCols;
    // The steps take work arrays of the problem's sizes from the pools.
    MemPools& pools = *env->GetMemory();
    if (pools.GetDimension(PoolRows) < static_cast<uint64_t>(R) ||
        pools.GetDimension(PoolColumns) < static_cast<uint64_t>(C))
        pools.Resize(R, C, static_cast<uint64_t>(R) + C);
    w.colMatrix->SyncCacheSize();
    w.rowMatrix->SyncCacheSize();
    const double colSpare = w.colMatrix->GetVectorSpareRatio(), rowSpare = w.rowMatrix->GetVectorSpareRatio();
    w.colMatrix->SetVectorSpareRatio(std::max(colSpare, kFillSpare));
    w.rowMatrix->SetVectorSpareRatio(std::max(rowSpare, kFillSpare));
    if (engine.IsUndecided())
        engine.FindColumnDoubletons(engine.KindCounter(kCountColumnDoubletons), w.rowMinActivity.data(),
                                    w.rowMaxActivity.data(), w.rowMinInfinite.data(), w.rowMaxInfinite.data(), w,
                                    engine.GetRunStats(), false);
    engine.NotifyLog();
    const size_t before = engine.GetActionStack().size();
    engine.ReduceSingletons(w, false, true, true, true, true);
    const bool singletons = engine.GetActionStack().size() != before;

    record->elimMatrix = new Matrix(env, MemModuleMatrix);
    Matrix& elim = *record->elimMatrix;
    elim.ReserveMajor(std::max(1, static_cast<int32_t>(kStorageShare * C)));
    elim.AddRows(R);

    const uint8_t* rowKeys = w.rowData->GetBoundKeys();
    const bool mip = engine.IsMipMode();
    MemVector<int32_t> list{MemStl<int32_t>(&env->GetMemory()->Manager(), MemModulePresolve)};
    engine.NotifyLog();
    if (engine.IsUndecided()) {
        list.assign(static_cast<size_t>(R), 0);
        int32_t n = 0;
        for (int32_t p = 0; p < w.rowDoubletons.Nnz(); ++p) {
            const int32_t i = w.rowDoubletons.Items()[p];
            if (rowKeys[i] == VnlBndFx && w.RowCount(i) == 2) list[n++] = i;
        }
        if (n > std::max(0, static_cast<int32_t>(R * kDoubletonShare)) || (mip && n > 0))
            engine.EliminateRowDoubletons(n, list.data(), engine.KindCounter(kCountRowDoubletons), &elim, w, false);
    }
    engine.NotifyLog();
    if (engine.IsUndecided()) {
        list.assign(static_cast<size_t>(R), 0);
        int32_t n = 0;
        for (int32_t p = 0; p < w.rowTripletons.Nnz(); ++p) {
            const int32_t i = w.rowTripletons.Items()[p];
            if (rowKeys[i] == VnlBndFx) list[n++] = i;
        }
        if (n > std::max(0, static_cast<int32_t>(R * kTripletonShare)) || (mip && n > 0))
            engine.EliminateRowTripletons(n, list.data(), engine.KindCounter(kCountRowTripletons), &elim, w, false);
    }
    engine.NotifyLog();
    if (engine.GetKindCount(kCountColumnDoubletons) + engine.GetKindCount(kCountRowDoubletons) +
                engine.GetKindCount(kCountRowTripletons) >
            0 ||
        singletons)
        engine.ComputeRowActivities(w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                                    w.rowMaxInfinite.data(), w, *w.rowData, *w.colData, true, true);
    engine.NotifyLog();
    if (engine.IsUndecided()) engine.EliminateImpliedFreeBlock(w, engine.KindCounter(kCountImpliedFree), true);
    engine.NotifyLog();
    // The storage rows are read in postsolve only: settled into compact
    // storage once.
    elim.FlushPending();
    elim.Compact();
    elim.SyncCacheSize();
    w.colMatrix->FlushPending();
    w.rowMatrix->FlushPending();
    w.colMatrix->SetVectorSpareRatio(colSpare);
    w.rowMatrix->SetVectorSpareRatio(rowSpare);
    engine.RecordReduction(PresolveTypeEliminator);
}

void PresolveEliminator::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    c.colMatrix->SyncCacheSize();
    c.rowMatrix->SyncCacheSize();
    c.colMatrix->FlushPending();
    c.rowMatrix->FlushPending();
    delete elimMatrix;
    elimMatrix = nullptr;
}

}  // namespace mipsolver
