/*
 * Drives presolve for an LP or a MIP and keeps the stack of reduction records behind it. A run
 * normalises the bounds, picks the allowed reductions, checks pooled solutions, saves the stated
 * problem and enters the main loop, then publishes the reduced sizes or the outcome. Records come
 * from typed pools, are pushed on the stack and go back to the pool they came from when it is
 * cleared. The MIP entry wraps this run: it first tries a problem whose columns are all fixed and
 * carries a debug solution through the reductions.
 */
#include "presolve/InternPresolve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "mip/logics/Logics.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/PresolveCompress.h"
#include "presolve/PresolveEmptyColumn.h"
#include "presolve/PresolveEmptyRow.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveForcingRow.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveTightBounds.h"
#include "vector/SparseVector.h"
#include "presolve/PresolveColumnDoubletons.h"
#include "presolve/PresolveColumnSingleton.h"
#include "presolve/PresolveEliminator.h"
#include "presolve/PresolveImpliedFreeElim.h"
#include "presolve/PresolveImpliedFreeElimBlock.h"
#include "presolve/PresolveRowDoubletons.h"
#include "presolve/PresolveRowDuplicates.h"
#include "presolve/PresolveColumnDuplicates.h"
#include "presolve/PresolveRecordPools.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveScratch.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveTightCoeff.h"
#include "presolve/PresolveRowSparsify.h"
#include "presolve/PresolveRowTripletons.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveRowDoubletonWithSingleton.h"
#include "presolve/PresolveRowSingleton.h"
#include "presolve/PresolveZeroObjColumnSingletons.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/SolutionChecks.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    // The elements are allocated through the environment's memory manager and booked under the
    // presolve module.
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// Record pools grow by a tenth of the problem's size, within these limits.
constexpr int32_t kMinChunk = 10;
constexpr int32_t kMaxChunk = 5000;
// 1000 rows give blocks of 100 records, 50 rows are raised to 10 and 100000 rows are cut to 5000.
int32_t chunkFor(int32_t n) { return std::clamp(static_cast<int32_t>(0.1 * n), kMinChunk, kMaxChunk); }

// Bounds beyond this magnitude count as infinite.
constexpr double kInfiniteBound = 1e20;

}  // namespace

// Stores the tables, matrices, solutions and pools as plain pointers, so the caller keeps
// ownership and must keep them alive while this object works on them. Tolerances are read from the
// parameters once, here; a later change of those parameters does not reach the copies.
InternPresolve::InternPresolve(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intParams,
                               PrmDbTable* dblParams, RowColData* rowData, RowColData* colData, double objOffset,
                               Matrix* matrix, Matrix* matrixT, FlagHistory<33>* history, Lu* lu,
                               MipSolution* solution, MipSolutionPool* primalPool, MipSolutionPool* dualPool,
                               MipSolutionPool* rayPool, InfoIntTable* intInfo, InfoDbTable* dblInfo,
                               MipSolution* debugSolution, Callback callback, void* callbackData, void* callbackExtra)
    : env_(env),
      numRows_(numRows),
      numCols_(numCols),
      initialNumRows_(numRows),
      initialNumCols_(numCols),
      intParams_(intParams),
      dblParams_(dblParams),
      rowData_(rowData),
      colData_(colData),
      objOffset_(objOffset),
      matrix_(matrix),
      matrixT_(matrixT),
      history_(history),
      lu_(lu),
      solution_(solution),
      primalPool_(primalPool),
      dualPool_(dualPool),
      rayPool_(rayPool),
      intInfo_(intInfo),
      dblInfo_(dblInfo),
      debugSolution_(debugSolution),
      callback_(callback),
      callbackData_(callbackData),
      callbackExtra_(callbackExtra),
      tolPrimal_(dblParams->Value(VnlPrmDbSimTolPrim)),
      tolDual_(dblParams->Value(VnlPrmDbSimTolDual)),
      tolInt_(dblParams->Value(VnlPrmDbMipTolInt)),
      tolBound_(tolPrimal_),
      presolvedNumRows_(numRows),
      presolvedNumCols_(numCols),
      infLowerRows_(presolveVector<DroppedBound>(env)),
      infUpperRows_(presolveVector<DroppedBound>(env)),
      infLowerCols_(presolveVector<DroppedBound>(env)),
      infUpperCols_(presolveVector<DroppedBound>(env)),
      origRowCosts_(presolveVector<double>(env)),
      origColCosts_(presolveVector<double>(env)),
      origRowLower_(presolveVector<double>(env)),
      origRowUpper_(presolveVector<double>(env)),
      origColLower_(presolveVector<double>(env)),
      origColUpper_(presolveVector<double>(env)),
      statedRowSide_(presolveVector<double>(env)),
      origObjOffset_(objOffset),
      sideRoundOff_(presolveVector<double>(env)),
      actionStack_(presolveVector<PresolveAction*>(env)),
      rowChangeStamp_(presolveVector<int32_t>(env)),
      colChangeStamp_(presolveVector<int32_t>(env)),
      rowChangeCount_(presolveVector<int64_t>(env)),
      colChangeCount_(presolveVector<int64_t>(env)),
      singletonRows_(presolveVector<int32_t>(env)),
      singletonCols_(presolveVector<int32_t>(env)) {
    // The change stamps and counts are sized for the problem as it comes in, the largest row and
    // column counts given here.
    rowChangeStamp_.assign(numRows, 0);
    rowChangeCount_.assign(numRows, 0);
    colChangeStamp_.assign(numCols, 0);
    colChangeCount_.assign(numCols, 0);
    // Stamp -1 marks a reduction kind that has not been recorded yet.
    std::fill(kindLastStamp_, kindLastStamp_ + kKinds, -1);
}

InternPresolve::~InternPresolve() { clear(); }

// Gives back the records from the newest to the oldest. Each one leaves the stack before it is
// released, so the stack holds no pointer to a dead record. An empty stack makes this a no-op, so
// it can be called again.
void InternPresolve::clear() {
    while (!actionStack_.empty()) {
        PresolveAction* action = actionStack_.back();
        actionStack_.pop_back();
        ReleaseAction(action);
    }
}

// ---- Records -----------------------------------------------------------

PresolveRecordPools& InternPresolve::recordPools() {
    // The pools are chosen on first use and then kept, because a record must return to the pool it
    // was taken from. The shared scratch is preferred when it belongs to this environment; its
    // pools then have to outlive the records held here.
    if (!pools_) {
        if (scratch_ && scratch_->IsFor(env_)) {
            pools_ = &scratch_->records;
        } else {
            ownPools_ = std::make_unique<PresolveRecordPools>();
            pools_ = ownPools_.get();
        }
    }
    return *pools_;
}

namespace {

// Takes storage from the pool and constructs the record in it. A pool showing 0 elements per block
// has not been set up, so it is initialised first; the chunk size therefore matters only for the
// first record, and later calls with another chunk use the pool as it is. The result is not null,
// since failure throws.
template <class T, class... Args>
T* take(Memblockpool<T>& pool, Env* env, int32_t chunk, Args... args) {
    if (pool.ElemsPerBlock() == 0) {
        pool.Init(&env->GetMemory()->Manager(), false);
        pool.Reset(1, static_cast<uint64_t>(chunk));
    }
    T* block = pool.Alloc();
    if (!block) ThrowExc(VnlRetPosBug);
    return new (block) T(args...);
}

// Ends the record's life by hand, as the pool deals only in storage. The cast is unchecked and
// relies on the caller having matched the type tag to T.
template <class T>
void giveBack(Memblockpool<T>& pool, PresolveAction* action) {
    T* record = static_cast<T*>(action);
    record->~T();
    pool.Free(record);
}

}  // namespace

// This and the following New methods hand out a constructed record that is not yet on the stack.
// It has to be passed to Push, which makes clear responsible for it, or to ReleaseAction. Kinds
// that can occur once per row or column size their blocks by the initial dimensions, which do not
// shrink as reductions are made.
PresolveFixVariable* InternPresolve::NewFixVariable() {
    return take(recordPools().fixVariable, env_, chunkFor(initialNumCols_));
}
PresolveFreeRow* InternPresolve::NewFreeRow() { return take(recordPools().freeRow, env_, chunkFor(initialNumRows_)); }
PresolveEmptyColumn* InternPresolve::NewEmptyColumn() {
    return take(recordPools().emptyColumn, env_, chunkFor(initialNumCols_));
}
PresolveEmptyRow* InternPresolve::NewEmptyRow() {
    return take(recordPools().emptyRow, env_, chunkFor(initialNumRows_));
}
// Block size 1, with the environment passed to the record's constructor as well.
PresolveCompress* InternPresolve::NewCompress() { return take(recordPools().compress, env_, 1, env_); }
PresolveTightBounds* InternPresolve::NewTightBounds() {
    return take(recordPools().tightBounds, env_, chunkFor(initialNumCols_));
}

PresolveRowSingleton* InternPresolve::NewRowSingleton() {
    return take(recordPools().rowSingleton, env_, chunkFor(initialNumRows_));
}
PresolveColumnSingleton* InternPresolve::NewColumnSingleton() {
    return take(recordPools().columnSingleton, env_, chunkFor(initialNumCols_));
}
PresolveZeroObjColumnSingletons* InternPresolve::NewZeroObjColumnSingletons() {
    return take(recordPools().zeroObjColumnSingletons, env_, chunkFor(initialNumCols_));
}
PresolveRowDoubletonWithSingleton* InternPresolve::NewRowDoubletonWithSingleton() {
    return take(recordPools().rowDoubletonWithSingleton, env_, chunkFor(initialNumRows_));
}
PresolveImpliedFreeVar* InternPresolve::NewImpliedFreeVar() {
    return take(recordPools().impliedFreeVar, env_, chunkFor(initialNumCols_));
}
PresolveImpliedBndVar* InternPresolve::NewImpliedBndVar() {
    return take(recordPools().impliedBndVar, env_, chunkFor(initialNumCols_));
}
PresolveImpliedFreeRow* InternPresolve::NewImpliedFreeRow() {
    return take(recordPools().impliedFreeRow, env_, chunkFor(initialNumRows_));
}
PresolveImpliedBndRow* InternPresolve::NewImpliedBndRow() {
    return take(recordPools().impliedBndRow, env_, chunkFor(initialNumRows_));
}
PresolveConvert2Bin* InternPresolve::NewConvert2Bin() {
    return take(recordPools().convert2Bin, env_, chunkFor(initialNumCols_));
}
PresolveForcingRow* InternPresolve::NewForcingRow() {
    return take(recordPools().forcingRow, env_, chunkFor(initialNumRows_));
}

// The block size here is a small constant, independent of the problem's dimensions.
PresolveEliminator* InternPresolve::NewEliminator() { return take(recordPools().eliminator, env_, 4); }
PresolveRowDoubletons* InternPresolve::NewRowDoubletons() {
    return take(recordPools().rowDoubletons, env_, chunkFor(initialNumRows_));
}
PresolveRowTripletons* InternPresolve::NewRowTripletons() {
    return take(recordPools().rowTripletons, env_, chunkFor(initialNumRows_));
}
PresolveColumnDoubletons* InternPresolve::NewColumnDoubletons() {
    return take(recordPools().columnDoubletons, env_, 4, env_);
}
PresolveImpliedFreeElim* InternPresolve::NewImpliedFreeElim() {
    return take(recordPools().impliedFreeElim, env_, chunkFor(initialNumCols_));
}
PresolveImpliedFreeElimBlock* InternPresolve::NewImpliedFreeElimBlock() {
    return take(recordPools().impliedFreeElimBlock, env_, 4, env_);
}

PresolveRowDuplicates* InternPresolve::NewRowDuplicates() { return take(recordPools().rowDuplicates, env_, 4, env_); }
PresolveColumnDuplicates* InternPresolve::NewColumnDuplicates() {
    return take(recordPools().columnDuplicates, env_, 4, env_);
}
PresolveColumnDupElim* InternPresolve::NewColumnDupElim() {
    return take(recordPools().columnDupElim, env_, chunkFor(initialNumCols_));
}
PresolveScaleVar* InternPresolve::NewScaleVar() {
    return take(recordPools().scaleVar, env_, chunkFor(initialNumCols_));
}
PresolveScaleRow* InternPresolve::NewScaleRow() {
    return take(recordPools().scaleRow, env_, chunkFor(initialNumRows_));
}
PresolveScaleAll* InternPresolve::NewScaleAll() { return take(recordPools().scaleAll, env_, 1, env_); }
PresolveScaleObj* InternPresolve::NewScaleObj() { return take(recordPools().scaleObj, env_, 1); }
PresolveTightCoeff* InternPresolve::NewTightCoeff() { return take(recordPools().tightCoeff, env_, 4, env_); }
PresolveConvert2Int* InternPresolve::NewConvert2Int() {
    return take(recordPools().convert2Int, env_, chunkFor(initialNumCols_));
}
PresolveRowSparsify* InternPresolve::NewRowSparsify() { return take(recordPools().rowSparsify, env_, 2, env_); }

// Finds the pool from the record's own type tag and returns the record to it. Each tag must lead
// to the pool its New method used: a wrong pairing would run the wrong destructor and put the
// storage in a foreign pool. A new record kind needs a pool, a New method and a case here.
void InternPresolve::ReleaseAction(PresolveAction* action) {
    switch (action->GetType()) {
        case PresolveTypeRowDuplicates:
            return giveBack(recordPools().rowDuplicates, action);
        case PresolveTypeColumnDuplicates:
            return giveBack(recordPools().columnDuplicates, action);
        case PresolveTypeColumnDupElim:
            return giveBack(recordPools().columnDupElim, action);
        case PresolveTypeScaleVar:
            return giveBack(recordPools().scaleVar, action);
        case PresolveTypeScaleRow:
            return giveBack(recordPools().scaleRow, action);
        case PresolveTypeScaleAll:
            return giveBack(recordPools().scaleAll, action);
        case PresolveTypeScaleObj:
            return giveBack(recordPools().scaleObj, action);
        case PresolveTypeTightCoeff:
            return giveBack(recordPools().tightCoeff, action);
        case PresolveTypeRowSparsify:
            return giveBack(recordPools().rowSparsify, action);
        case PresolveTypeEliminator:
            return giveBack(recordPools().eliminator, action);
        case PresolveTypeRowDoubletons:
            return giveBack(recordPools().rowDoubletons, action);
        case PresolveTypeRowTripletons:
            return giveBack(recordPools().rowTripletons, action);
        case PresolveTypeColumnDoubletons:
            return giveBack(recordPools().columnDoubletons, action);
        case PresolveTypeImpliedFreeElim:
            return giveBack(recordPools().impliedFreeElim, action);
        case PresolveTypeImpliedFreeElimBlock:
            return giveBack(recordPools().impliedFreeElimBlock, action);
        case PresolveTypeRowSingleton:
            return giveBack(recordPools().rowSingleton, action);
        case PresolveTypeColumnSingleton:
            return giveBack(recordPools().columnSingleton, action);
        case PresolveTypeZeroObjColumnSingletons:
            return giveBack(recordPools().zeroObjColumnSingletons, action);
        case PresolveTypeRowDoubletonWithSingleton:
            return giveBack(recordPools().rowDoubletonWithSingleton, action);
        case PresolveTypeImpliedFreeVar:
            return giveBack(recordPools().impliedFreeVar, action);
        case PresolveTypeImpliedBndVar:
            return giveBack(recordPools().impliedBndVar, action);
        case PresolveTypeImpliedFreeRow:
            return giveBack(recordPools().impliedFreeRow, action);
        case PresolveTypeImpliedBndRow:
            return giveBack(recordPools().impliedBndRow, action);
        case PresolveTypeConvert2Bin:
            return giveBack(recordPools().convert2Bin, action);
        case PresolveTypeConvert2Int:
            return giveBack(recordPools().convert2Int, action);
        case PresolveTypeForcingRow:
            return giveBack(recordPools().forcingRow, action);
        case PresolveTypeFixVariable:
            return giveBack(recordPools().fixVariable, action);
        case PresolveTypeEmptyColumn:
            return giveBack(recordPools().emptyColumn, action);
        case PresolveTypeFreeRow:
            return giveBack(recordPools().freeRow, action);
        case PresolveTypeEmptyRow:
            return giveBack(recordPools().emptyRow, action);
        case PresolveTypeCompress:
            return giveBack(recordPools().compress, action);
        case PresolveTypeTightBounds:
            return giveBack(recordPools().tightBounds, action);
        default:
            // A tag without a case cannot be released, and throwing shows the gap instead of
            // losing the record silently.
            ThrowExc(VnlRetPosBug);
    }
}

// Hands the record over to the stack, whose order is the order in which the reductions were made.
// The counter rises with each push and, unlike the stack, does not fall when records are released.
void InternPresolve::Push(PresolveAction* action) {
    actionStack_.push_back(action);
    ++reductionsMade_;
}

// ---- Run state -----------------------------------------------------------

void InternPresolve::RecordReduction(int32_t k) {
    // Counts the kind and remembers the current stamp as its last success. The index k is used
    // unchecked, so it must be below kKinds.
    ++kindCount_[k];
    kindLastStamp_[k] = stamp_;
}

void InternPresolve::NotifyLog() {
    // A nonzero answer from the callback asks for a stop. The flag is only raised here, so a later
    // answer of 0 does not withdraw the request.
    if (callback_ && callback_(VnlWhereOptSimPreLog, callbackData_, callbackExtra_) != 0) stopRequested_ = true;
}

int32_t InternPresolve::GetSlotRuns(char slot) const {
    // Slot letters map to indices from 'A', so 'C' reads entry 2. A letter outside the range, such
    // as a lower-case one, gives 0 rather than reading past the array.
    const int32_t k = slot - 'A';
    return k >= 0 && k < kSlots ? slotRuns_[k] : 0;
}

// Throws when no solution was supplied, so callers may use the result without a test. The three
// pool getters below follow the same rule; code that can do without a pool tests the member
// instead.
MipSolution* InternPresolve::GetSolution() const {
    if (!solution_) ThrowExc(VnlRetPosBug);
    return solution_;
}
MipSolutionPool* InternPresolve::GetPrimalSolutionPool() const {
    if (!primalPool_) ThrowExc(VnlRetPosBug);
    return primalPool_;
}
MipSolutionPool* InternPresolve::GetDualSolutionPool() const {
    if (!dualPool_) ThrowExc(VnlRetPosBug);
    return dualPool_;
}
MipSolutionPool* InternPresolve::GetRayPool() const {
    if (!rayPool_) ThrowExc(VnlRetPosBug);
    return rayPool_;
}

void InternPresolve::logLine(const char* text) {
    if (intParams_->Value(VnlPrmIntLogLevel) > 0) env_->Log(VnlStrInfo, 0) << text << '\n' << std::flush;
}

// ---- Bounds ----------------------------------------------------------------

void InternPresolve::NormalizeInfiniteBounds() {
    // Turns bounds of huge magnitude into missing ones and very narrow ranges into fixed values,
    // and notes each change for RestoreInfiniteBounds. A range of [-1e30, 1e30] leaves {i, Ra,
    // -1e30} in the lower list, then {i, Up, 1e30} in the upper list, and ends as free.
    const auto normalize = [&](RowColData& data, MemVector<DroppedBound>& lowerList,
                               MemVector<DroppedBound>& upperList) {
        for (int32_t i = 0; i < data.GetCount(); ++i) {
            uint8_t key = data.GetBoundKeys()[i];
            // A fixed entry has no side that could be dropped on its own.
            if (key == VnlBndFx) continue;
            if ((key == VnlBndLo || key == VnlBndRa) && data.GetLowerBounds()[i] < -kInfiniteBound) {
                // The key is stored as it was before this step, and only the key changes; the huge
                // number stays in the bound array, so later code must look at the key before it
                // reads a bound.
                lowerList.push_back({i, key, data.GetLowerBounds()[i]});
                key = key == VnlBndRa ? VnlBndUp : VnlBndFr;
                data.SetBoundKey(i, key);
            }
            // Works on the key as left by the lower side, so an entry that lost its lower bound is
            // seen as Up here.
            if ((key == VnlBndUp || key == VnlBndRa) && data.GetUpperBounds()[i] > kInfiniteBound) {
                upperList.push_back({i, key, data.GetUpperBounds()[i]});
                key = key == VnlBndRa ? VnlBndLo : VnlBndFr;
                data.SetBoundKey(i, key);
            }
            // The absolute value also catches sides that cross by less than the tolerance. Wider
            // crossings are left for the conflict check.
            if (key == VnlBndRa && std::fabs(data.GetUpperBounds()[i] - data.GetLowerBounds()[i]) < tolPrimal_) {
                // The index is stored as -1 - i, which is negative even for i = 0 and so tells a
                // narrowed range from a dropped bound.
                upperList.push_back({-1 - i, key, data.GetUpperBounds()[i]});
                data.SetBoundKey(i, VnlBndFx);
                data.SetUpperBound(i, data.GetLowerBounds()[i]);
            }
        }
    };
    normalize(*rowData_, infLowerRows_, infUpperRows_);
    normalize(*colData_, infLowerCols_, infUpperCols_);
}

// Undoes NormalizeInfiniteBounds. The recorded indices belong to the problem before any reduction,
// so rows, columns and solutions must be back in that space first. The lists are emptied on the
// way, which makes a second call harmless to the bounds.
void InternPresolve::RestoreInfiniteBounds() {
    // A narrow range fixed by the normalisation comes back as a range; a
    // status Fx on it is no longer valid and becomes the bound its dual
    // points at.
    const auto restoreUpper = [&](RowColData& data, MemVector<DroppedBound>& list, bool rows) {
        for (const DroppedBound& d : list) {
            const bool narrow = d.index < 0;
            // -1 - i is its own inverse: the stored -4 gives index 3.
            const int32_t i = narrow ? -1 - d.index : d.index;
            data.SetBoundKey(i, d.key);
            data.SetUpperBound(i, d.bound);
            if (!narrow) continue;
            // The statuses are repaired in the main solution and, for a MIP, in the pools. Rows
            // leave the dual and ray pools out; columns include them.
            ForEachSolution(solution_, mipMode_ ? primalPool_ : nullptr, mipMode_ && !rows ? dualPool_ : nullptr,
                            mipMode_ && !rows ? rayPool_ : nullptr, [&](MipSolution& s) {
                                if (!HoldsPrimal(s)) return;
                                const int8_t status = rows ? s.GetKsConst()[i] : s.GetKxConst()[i];
                                if (status != VnlStaFx) return;
                                // Rows look at the row dual, columns at the reduced cost. Without
                                // duals the value 0 is used, which selects the lower bound.
                                const double dual =
                                    HoldsDual(s) ? (rows ? s.GetYsConst()[i] : s.GetRcConst()[i]) : 0.0;
                                // A clearly negative dual belongs to the upper bound; a zero or
                                // positive one goes to the lower.
                                const int8_t to = dual < -tolDual_ ? VnlStaUp : VnlStaLo;
                                (rows ? s.GetKs() : s.GetKx())[i] = to;
                            });
        }
        list.clear();
    };
    const auto restoreLower = [&](RowColData& data, MemVector<DroppedBound>& list) {
        for (const DroppedBound& d : list) {
            // Runs after the upper list, so for an entry in both lists this writes the older key
            // last: Up is put back first, then Ra.
            data.SetBoundKey(d.index, d.key);
            data.SetLowerBound(d.index, d.bound);
        }
        list.clear();
    };
    // Each key was dropped lower side first, so the upper lists come back
    // first to give every entry the key it had before.
    restoreUpper(*rowData_, infUpperRows_, true);
    restoreLower(*rowData_, infLowerRows_);
    restoreUpper(*colData_, infUpperCols_, false);
    restoreLower(*colData_, infLowerCols_);
}

void InternPresolve::CheckBoundConflicts() {
    // Looks for a range whose lower bound passes the upper by more than the primal tolerance and
    // stops at the first one. Other keys cannot conflict, having at most one side or one value.
    const auto scan = [&](const RowColData& data, const char* what) {
        for (int32_t i = 0; i < data.GetCount(); ++i) {
            if (data.GetBoundKeys()[i] != VnlBndRa) continue;
            if (!(data.GetLowerBounds()[i] > data.GetUpperBounds()[i] + tolPrimal_)) continue;
            if (intParams_->Value(VnlPrmIntLogLevel) > 0)
                env_->Log(VnlStrInfo, 0) << "Primal infeasible due to bound conflict found i.e " << what << " " << i
                                         << " has a larger lower bound than upper." << '\n'
                                         << std::flush;
            return true;
        }
        return false;
    };
    // Columns are scanned only if no row is in conflict, so at most one message is logged.
    if (scan(*rowData_, "slack") || scan(*colData_, "variable")) {
        // The conflict decides the problem: no simplex run is to follow.
        SetPrimalInfeasible();
        if (solution_) solution_->SetStatus(VnlSolStatPrimInf);
    }
    // The check is counted whether or not it found a conflict.
    RecordReduction(53);
}

// ---- Drivers ---------------------------------------------------------------

void InternPresolve::PresolveMip() {
    // Runs presolve for a MIP. The order matters: pools are checked, the debug solution joins the
    // primal pool, MIP mode is switched on, the problem is solved or reduced, the debug solution
    // is taken out again, and the helper modules still missing are built for the resulting
    // dimensions.
    Guarded([&] {
        for (MipSolutionPool* pool : {primalPool_, dualPool_, rayPool_}) {
            if (!pool) continue;
            for (int32_t i = 0; i < pool->GetNumSolutions(); ++i) {
                const MipSolution* s = pool->GetSolution(i);
                // Reductions index into these solutions by row and column, so a pooled solution of
                // another size is refused before anything is changed.
                if (s->GetNumRows() != numRows_ || s->GetNumCols() != numCols_) ThrowExc(VnlRetPosBug);
            }
        }
        // The debug solution travels through presolve as a pooled solution,
        // so that every reduction maps it into the presolved space together
        // with the others.
        constexpr int32_t kDebugOrigin = 19;
        const bool debug = debugSolution_ != nullptr && primalPool_ != nullptr;
        if (debug) {
            savedDebugSolution_ = debugSolution_;
            // Makes room for one more, so that a full pool does not have to give up a solution for
            // the debug one.
            if (primalPool_->GetCapacity() < primalPool_->GetNumSolutions() + 1)
                primalPool_->SetCapacity(primalPool_->GetNumSolutions() + 1);
            if (logics_) logics_->CheckDebugSolution(*debugSolution_);
            if (!primalPool_->Insert(*debugSolution_, *rowData_, *colData_, objOffset_, nullptr, 0, kDebugOrigin,
                                     false))
                ThrowExc(VnlRetPosBug);
            // From here on the pointer must name the pooled copy, which the reductions update, and
            // no longer the caller's object. The copy is found by its origin tag, searching from
            // the end.
            debugSolution_ = nullptr;
            for (int32_t i = primalPool_->GetNumSolutions() - 1; i >= 0 && !debugSolution_; --i)
                if (primalPool_->GetWhere(i) == kDebugOrigin) debugSolution_ = primalPool_->GetSolution(i);
            if (!debugSolution_) ThrowExc(VnlRetPosBug);
        }
        // Set before the next calls, because Presolve chooses its level flags, counts and pool
        // handling by it.
        mipMode_ = true;
        // If each column has a single value, the outcome is known and the reductions are not run.
        if (solveFixedProblem()) {
            decided_ = true;
        } else {
            Presolve();
        }
        if (debug) {
            // Searched again by tag, since the pool may have been sorted in the meantime and the
            // old position means nothing.
            int32_t at = -1;
            for (int32_t i = 0; i < primalPool_->GetNumSolutions() && at < 0; ++i)
                if (primalPool_->GetWhere(i) == kDebugOrigin) at = i;
            if (at < 0) ThrowExc(VnlRetPosBug);
            // Copied before the removal, which ends the pool's hold on the original. The owned
            // copy is then what debugSolution_ points to.
            ownDebugSolution_ = std::make_unique<MipSolution>(*primalPool_->GetSolution(at));
            primalPool_->Remove(at);
            debugSolution_ = ownDebugSolution_.get();
            // Compression moved the store into the presolved space, where
            // the debug solution now is too.
            if (logics_) logics_->CheckDebugSolution(*debugSolution_);
        }
        // Presolve builds its own Logics in MIP mode; this covers a run that ended without one.
        // Objects supplied by the caller are kept, and new ones are owned here.
        if (!logics_) {
            ownLogics_ = std::make_unique<Logics>(env_, numRows_, numCols_);
            logics_ = ownLogics_.get();
        }
        if (!pseudoCost_) {
            // Built only now, so that the row and column counts are those left by presolve.
            ownPseudoCost_ = std::make_unique<PseudoCost>(env_, numRows_, numCols_);
            pseudoCost_ = ownPseudoCost_.get();
        }
        if (!inference_) {
            ownInference_ = std::make_unique<Inference>(env_, numRows_, numCols_);
            inference_ = ownInference_.get();
        }
        if (!branchLog_) {
            ownBranchLog_ = std::make_unique<BranchLog>(env_, numRows_, numCols_);
            branchLog_ = ownBranchLog_.get();
        }
    });
}

// Settles a problem in which each column has only one possible value, by writing that point into
// solution_ and testing the rows. True means decided, either optimal or integer infeasible; false
// means that some column has a range or no fitting solution object exists, and then nothing has
// been written.
bool InternPresolve::solveFixedProblem() {
    if (!solution_ || solution_->GetNumRows() != numRows_ || solution_->GetNumCols() != numCols_) return false;
    const double tolInt = dblParams_->Value(VnlPrmDbMipTolInt);
    const double tolPrim = dblParams_->Value(VnlPrmDbSimTolPrim);
    const uint8_t* keys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double* lower = colData_->GetLowerBounds();
    const double* upper = colData_->GetUpperBounds();
    // The single value of column j once an integer column's bounds are
    // rounded, or NaN when the column has a range.
    const auto value = [&](int32_t j) {
        const uint8_t k = keys[j];
        double lo = HasLowerBound(k) ? lower[j] : -INFINITY;
        // For a fixed key the lower array holds the value, so the upper array is not consulted.
        double up = k == VnlBndFx ? lower[j] : HasUpperBound(k) ? upper[j] : INFINITY;
        if (IsIntegerType(types[j])) {
            // An integer column in [2.3, 3.4] rounds to [3, 3] and counts as fixed. The tolerance
            // keeps 3.0000001 from being lifted to 4. Bounds of [2.3, 2.7] round to 3 and 2, which
            // do not match, so the column yields NaN and the problem is left to Presolve.
            lo = std::ceil(lo - tolInt);
            up = std::floor(up + tolInt);
        }
        return std::isfinite(lo) && lo == up ? lo : NAN;
    };
    for (int32_t j = 0; j < numCols_; ++j)
        if (std::isnan(value(j))) return false;

    // The only candidate: every column at its value, every row basic at its
    // activity; it is the optimum when it meets the rows.
    MipSolution& s = *solution_;
    double* xx = s.GetXx();
    int8_t* kx = s.GetKx();
    for (int32_t j = 0; j < numCols_; ++j) {
        xx[j] = value(j);
        kx[j] = VnlStaFx;
    }
    double* xs = s.GetXs();
    int8_t* ks = s.GetKs();
    int32_t* head = s.GetBasisHead();
    for (int32_t i = 0; i < numRows_; ++i) {
        xs[i] = 0.0;
        // The columns are nonbasic at their values, so the rows form the basis: row i is basic at
        // position i and holds its own activity.
        ks[i] = VnlStaBa;
        head[i] = i;
    }
    // Pending changes must reach the arrays before raw pointers to them are taken.
    matrix_->FlushPending();
    const int64_t* begins = matrix_->GetBegins();
    const int32_t* lengths = matrix_->GetLengths();
    const int32_t* indices = matrix_->GetIndices();
    const double* values = matrix_->GetValues();
    for (int32_t j = 0; j < numCols_; ++j)
        for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) xs[indices[e]] += values[e] * xx[j];
    // With row duals of 0 the reduced costs are simply the costs. A solution that holds primal
    // values only has no such arrays to fill.
    if (s.GetKind() != MipSolution::PrimalOnly) {
        double* y = s.GetY();
        double* rc = s.GetRc();
        const double* costs = colData_->GetCosts();
        for (int32_t i = 0; i < numRows_; ++i) y[i] = 0.0;
        for (int32_t j = 0; j < numCols_; ++j) rc[j] = costs[j];
    }
    // The tolerance is relative for large sides: at a side of 1000 and a tolerance of 1e-6 an
    // activity may be off by 1e-3. Sides smaller than 1 get the plain tolerance.
    bool feasible = true;
    const uint8_t* rkeys = rowData_->GetBoundKeys();
    const double* rlo = rowData_->GetLowerBounds();
    const double* rup = rowData_->GetUpperBounds();
    for (int32_t i = 0; i < numRows_ && feasible; ++i) {
        const uint8_t k = rkeys[i];
        if (HasLowerBound(k) && xs[i] < rlo[i] - tolPrim * std::max(1.0, std::fabs(rlo[i]))) feasible = false;
        const double up = k == VnlBndFx ? rlo[i] : rup[i];
        if (HasUpperBound(k) && xs[i] > up + tolPrim * std::max(1.0, std::fabs(up))) feasible = false;
    }
    // The point is marked defined in both outcomes; only the status says whether it meets the
    // rows.
    s.SetDefined();
    s.SetStatus(feasible ? VnlSolStatOpt : VnlSolStatIntInf);
    return true;
}

// Tells whether the debug solution still fits the current bounds, within an absolute 1e-6. No
// debug solution counts as a pass, while one of another size fails. Row activities are read as
// stored and not recomputed, and integrality is not looked at.
bool InternPresolve::CheckDebugSolution() const {
    if (!debugSolution_) return true;
    if (debugSolution_->GetNumRows() != numRows_ || debugSolution_->GetNumCols() != numCols_) return false;
    const double* values[2] = {debugSolution_->GetXsConst(), debugSolution_->GetXxConst()};
    const RowColData* data[2] = {rowData_, colData_};
    // Side 0 pairs the rows with their activities, side 1 the columns with their values.
    for (int side = 0; side < 2; ++side) {
        const uint8_t* keys = data[side]->GetBoundKeys();
        const double* lo = data[side]->GetLowerBounds();
        const double* up = data[side]->GetUpperBounds();
        for (int32_t i = 0; i < data[side]->GetCount(); ++i) {
            const uint8_t k = keys[i];
            const double v = values[side][i];
            if (HasLowerBound(k) && lo[i] > v + 1e-6) return false;
            if (HasUpperBound(k) && (k == VnlBndFx ? lo[i] : up[i]) < v - 1e-6) return false;
        }
    }
    return true;
}

void InternPresolve::Presolve() {
    // Performs one presolve run. Settings and counts are fixed first, then either the main loop
    // runs or, with presolve off, only the bounds are checked and rounded. Both ways leave
    // matrixT_ as the transpose of matrix_ unless the problem was decided.
    Guarded([&] {
        // The engine reads the matrix by columns and builds the rows itself.
        MIP_CHECK(matrix_->IsColumnMajor());
        matrix_->FlushPending();
        const bool quiet = intParams_->Value(VnlPrmIntLogNoModuleMessage) != 0;
        const auto event = [&](int32_t where) {
            std::ostream& line = env_->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::Presolve), where,
                                                *intParams_, *dblParams_, *intInfo_, *dblInfo_, quiet);
            if (!quiet) line << "" << '\n' << std::flush;
        };
        event(VnlWhereOptSimPreStart);
        hotstartPrimal_ = hotstartDual_ = false;
        // A defined solution at entry makes this a hot start, which changes the level below and
        // keeps the matrix order and the basis.
        hotstart_ = solution_ && solution_->IsDefined();
        // Comes before the levels and the saved copies, so that everything after it works with
        // keys free of huge bounds.
        NormalizeInfiniteBounds();
        level_ = intParams_->Value(VnlPrmIntPresolve);
        // A hot start takes its level from a separate parameter, but switching presolve off wins
        // over it.
        if (hotstart_ && level_ != VnlPreOff) level_ = intParams_->Value(VnlPrmIntPresolveHotstart);
        initialNumRows_ = numRows_;
        initialNumCols_ = numCols_;
        rowScales_.clear();
        // The restrictions for hot starts concern LPs only; in MIP mode the solutions are carried
        // along by the pools.
        const bool hotLp = hotstart_ && !mipMode_;
        switch (level_) {
            case VnlPreFree:
                // The automatic level does nothing for a hot-started LP, where reductions would
                // disturb the starting point, and allows both kinds otherwise.
                presolveOn_ = primalReductions_ = dualReductions_ = !hotLp;
                break;
            case VnlPreEasy:
                presolveOn_ = !hotLp;
                // In an LP this level runs without the primal and dual reduction classes; in a MIP
                // both are allowed.
                primalReductions_ = dualReductions_ = mipMode_;
                break;
            case VnlPrePrim:
                presolveOn_ = primalReductions_ = true;
                // Only the flags named in a case are written; the others keep the value they had
                // on entry.
                break;
            case VnlPreDual:
                presolveOn_ = dualReductions_ = true;
                hotstartDual_ = hotLp;
                break;
            case VnlPreFull:
                presolveOn_ = primalReductions_ = dualReductions_ = true;
                hotstartPrimal_ = hotstartDual_ = hotLp;
                break;
            default:
                break;
        }
        if (mipMode_ && presolveOn_ && intParams_->Value(VnlPrmIntLogLevel) > 0) {
            const auto line = [&](MipSolutionPool* pool, int32_t less, const char* what) {
                if (!pool || pool->GetNumSolutions() - less <= 0) return;
                env_->Log(VnlStrInfo, 0) << "Presolve is trying to preserve " << pool->GetNumSolutions() - less
                                         << what << '\n'
                                         << std::flush;
            };
            line(primalPool_, 1, " primal solution(s)");
            line(dualPool_, 0, " dual solution(s)");
            line(rayPool_, 0, " dual ray(s)");
        }
        // Done while the pooled solutions still match the unreduced rows and columns, because
        // their activities are computed from this matrix.
        if (mipMode_ && presolveOn_ && primalPool_) CheckPreservedSolutions();
        if (mipMode_ && dualPool_) PrepareDualPool();
        if (mipMode_ && logics_) {
            if (debugSolution_) logics_->CheckDebugSolution(*debugSolution_);
            if (intParams_->Value(VnlPrmIntLogLevel) > 0) logInitialCounts();
        }
        // Without a hot start, the old contents of the solution are replaced by the basis of all
        // rows with zero values, so no stale basis is taken into the run.
        if (!hotstart_ && solution_ && HoldsPrimal(*solution_)) {
            int32_t* head = solution_->GetBasisHead();
            double* xb = solution_->GetXb();
            for (int32_t i = 0; i < numRows_; ++i) {
                head[i] = i;
                xb[i] = 0.0;
            }
            solution_->Reset();
        }
        if (mipMode_) {
            numBinaries_ = numIntegers_ = 0;
            // Rows are counted along with columns, as they carry types too. Fixed columns are
            // skipped, having nothing left to decide, but fixed rows are not.
            for (const RowColData* data : {rowData_, colData_})
                for (int32_t k = 0; k < data->GetCount(); ++k) {
                    if (data == colData_ && data->GetBoundKeys()[k] == VnlBndFx) continue;
                    const uint8_t type = data->GetTypes()[k];
                    if (type == VnlVarTypeBin) ++numBinaries_;
                    if (IsIntegerType(type)) ++numIntegers_;
                }
            presolvedNumBinaries_ = numBinaries_;
            presolvedNumIntegers_ = numIntegers_;
        }
        numNonzeros_ = matrix_->GetNumNonzeros();
        if (intParams_->Value(VnlPrmIntLogLevel) > 0) {
            env_->Log(VnlStrInfo, 0) << "Problem to be optimized has " << numRows_ << " constraints " << numCols_
                                     << " variables and " << numNonzeros_ << " non zeroes in A matrix." << '\n'
                                     << std::flush;
            if (mipMode_)
                env_->Log(VnlStrInfo, 0) << "Problem has " << numIntegers_ << " integer variables and "
                                         << numBinaries_ << " of them are binary." << '\n'
                                         << std::flush;
        }
        // The reductions in MIP mode expect a Logics store, so one is made at the unreduced size
        // before the main loop.
        if (mipMode_ && !logics_) {
            ownLogics_ = std::make_unique<Logics>(env_, numRows_, numCols_);
            logics_ = ownLogics_.get();
        }
        if (presolveOn_) {
            // Must run before the first reduction, since it copies the stated costs and bounds and
            // derives round-off limits from the stated matrix.
            saveOriginal();
            // A hot start leaves the order of the entries as it is.
            if (!hotstart_) matrix_->SortVectors(0, nullptr);
            matrixT_->SyncCacheSize();
            // Built after the sorting, so that the row copy reflects the final column order.
            matrixT_->MakeTranspose(*matrix_, true);
            presolvedNumRows_ = numRows_;
            presolvedNumCols_ = numCols_;
            presolvedNumNonzeros_ = numNonzeros_;
            try {
                mainLoop();
            } catch (...) {
                // Even when the loop throws, the published sizes are brought up to date with the
                // rows and columns already removed; the exception then continues to the caller.
                publish();
                throw;
            }
            // Adjusts the memory to the reduced dimensions, which is pointless once the problem is
            // decided.
            if (CanContinue()) env_->GetMemory()->Resize(numRows_, numCols_, numRows_ + numCols_);
            publish();
            if (mipMode_) {
                // Counted by the same rule as before the reductions, so the two log lines can be
                // compared.
                presolvedNumBinaries_ = presolvedNumIntegers_ = 0;
                for (const RowColData* data : {rowData_, colData_})
                    for (int32_t k = 0; k < data->GetCount(); ++k) {
                        if (data == colData_ && data->GetBoundKeys()[k] == VnlBndFx) continue;
                        const uint8_t type = data->GetTypes()[k];
                        if (type == VnlVarTypeBin) ++presolvedNumBinaries_;
                        if (IsIntegerType(type)) ++presolvedNumIntegers_;
                    }
            }
            if (HasReducedProblem() && intParams_->Value(VnlPrmIntLogLevel) > 0) {
                env_->Log(VnlStrInfo, 0) << "Presolved problem has " << presolvedNumRows_ << " constraints "
                                         << presolvedNumCols_ << " variables and " << presolvedNumNonzeros_
                                         << " non zeroes in A matrix." << '\n'
                                         << std::flush;
                if (mipMode_) {
                    env_->Log(VnlStrInfo, 0) << "Presolved problem has " << presolvedNumIntegers_
                                             << " integer variables and " << presolvedNumBinaries_
                                             << " of them are binary." << '\n'
                                             << std::flush;
                    logSummary();
                }
            }
            if (hotstart_ && solution_) solution_->SetDefined();
        } else {
            // With reductions off, crossing bounds still have to be found, as no reduction will
            // meet them.
            CheckBoundConflicts();
            // Without reductions a MIP still gets integral bounds.
            if (mipMode_ && CanContinue()) {
                PresolveWorkWrapper wrapper(*this);
                RoundIntegerBounds(wrapper, false);
            }
            // A conflict or a failed rounding has decided the problem; then no transpose is needed
            // and the outcome is written instead.
            if (CanContinue()) {
                if (!hotstart_) matrix_->SortVectors(0, nullptr);
                matrixT_->SyncCacheSize();
                matrixT_->MakeTranspose(*matrix_, true);
                publish();
            } else {
                writeOutcome();
            }
        }
        event(VnlWhereOptSimPreEnd);
        if (!quiet) event(VnlWhereOptSimPreTime);
    });
}

// Brings the pooled primal solutions in line with the current problem and derives a cutoff from
// the best feasible one. Activities are recomputed, statuses that contradict their bounds are
// corrected, and the objectives are set anew. An empty pool leaves everything as it is.
void InternPresolve::CheckPreservedSolutions() {
    MipSolutionPool& pool = *GetPrimalSolutionPool();
    const int32_t n = pool.GetNumSolutions();
    if (n == 0) return;
    const double t = tolPrimal_;
    // A status at a bound the value is not at, or that the key lacks, is
    // superbasic.
    const auto repair = [&](int8_t& status, uint8_t key, double lo, double up, double x) {
        // The tests cover the three bound statuses. For a value of 2 in [0, 5], the status Lo is
        // wrong and becomes superbasic. A status changed by one line does not match the next ones.
        if (status == VnlStaLo && (!HasLowerBound(key) || std::fabs(lo - x) > t)) status = VnlStaSb;
        if (status == VnlStaUp && (!HasUpperBound(key) || std::fabs(up - x) > t)) status = VnlStaSb;
        if (status == VnlStaFx && (key != VnlBndFx || std::fabs(lo - x) > t)) status = VnlStaSb;
    };
    double best = std::numeric_limits<double>::max();
    int32_t feasible = 0;
    MemVector<double> objectives = presolveVector<double>(env_);
    objectives.assign(n, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        MipSolution& s = *pool.GetSolution(k);
        // Starts from the stored objective, which a solution without primal values keeps.
        objectives[k] = pool.GetObjective(k);
        // A solution without values has nothing to check.
        if (!HoldsPrimal(s)) continue;
        double* xs = s.GetXs();
        // The activities are summed from zero, as the stored ones may not match the current
        // matrix.
        std::fill(xs, xs + numRows_, 0.0);
        int8_t* kx = s.GetKx();
        const double* xx = s.GetXxConst();
        for (int32_t j = 0; j < numCols_; ++j) {
            repair(kx[j], colData_->GetBoundKeys()[j], colData_->GetLowerBounds()[j], colData_->GetUpperBounds()[j],
                   xx[j]);
            if (xx[j] == 0.0) continue;
            const int64_t b = matrix_->GetBegins()[j];
            for (int32_t e = 0; e < matrix_->GetLengths()[j]; ++e)
                xs[matrix_->GetIndices()[b + e]] += matrix_->GetValues()[b + e] * xx[j];
        }
        int8_t* ks = s.GetKs();
        for (int32_t i = 0; i < numRows_; ++i)
            repair(ks[i], rowData_->GetBoundKeys()[i], rowData_->GetLowerBounds()[i], rowData_->GetUpperBounds()[i],
                   xs[i]);
        double basicInf = 0, nonbasicDev = 0, superbasic = 0, residual = 0;
        int32_t boundViolations = 0, statusErrors = 0, residualRows = 0;
        CheckPrimalSolution(*env_, numRows_, numCols_, *rowData_, *colData_, *matrix_, s, basicInf, nonbasicDev,
                            superbasic, residual, boundViolations, t, statusErrors, residualRows, mipMode_, false);
        // Dividing by the objective scale brings the value back to the unscaled objective before
        // it is compared or stored.
        const double objective =
            s.PrimalObjective(numRows_, numCols_, *rowData_, *colData_, objOffset_, false) / objectiveScale_;
        objectives[k] = objective;
        // Only a solution without a bound, status or row error may set the cutoff, for an
        // infeasible one could cut off the true optimum. The summed residual gets ten times the
        // tolerance.
        if (boundViolations == 0 && statusErrors == 0 && residualRows == 0 && residual <= 10 * t) {
            best = std::min(best, objective);
            ++feasible;
        }
    }
    // The pool sorts itself once all objectives are in.
    for (int32_t k = 0; k < n; ++k) pool.SetObjective(k, objectives[k], k == n - 1);
    // Without a feasible solution, or with a best value that is huge or NaN, the user's cutoff
    // stays untouched.
    if (feasible == 0 || !(best < 1e30)) return;
    // Leaves a margin above the best value, as the internal objective is minimised: 500 gives 501,
    // 2000 gives 2020 and -2000 gives -1980. The margin lets solutions as good as the known one be
    // found again.
    double cutoff = std::fabs(best) < 1000 ? best + 1 : best > 0 ? best * 1.01 : best * 0.99;
    // For a maximisation the internal value has the opposite sign of the reported one.
    if (intParams_->Value(VnlPrmIntObjSense) == VnlObjSenseMax) cutoff = -cutoff;
    // The parameter is in the units the solve reports in.
    cutoff /= objectiveFactor_;
    double& parameter = dblParams_->Entry(VnlPrmDbMipCutOff).value;
    // The parameter is only ever lowered, so a tighter cutoff given by the user is kept.
    parameter = std::min(parameter, cutoff);
}

// Recomputes the objectives of the pooled dual solutions, sorts the pool and removes those that
// fail the dual check. Removal comes last, after the sort, so the list of rejects must not depend
// on positions.
void InternPresolve::PrepareDualPool() {
    MipSolutionPool& pool = *GetDualSolutionPool();
    pool.SetSense(1);
    const int32_t n = pool.GetNumSolutions();
    const double tol = dblParams_->Value(VnlPrmDbSimTolDual);
    MemVector<uint64_t> drop = presolveVector<uint64_t>(env_);
    MemVector<double> objectives = presolveVector<double>(env_);
    objectives.assign(n, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        MipSolution& s = *pool.GetSolution(k);
        if (s.GetNumRows() != numRows_ || s.GetNumCols() != numCols_) ThrowExc(VnlRetPosBug);
        objectives[k] = pool.GetObjective(k);
        // A solution without duals is no ray.
        if (!HoldsDual(s)) {
            // Sequence numbers stay with a solution when sorting and removals move it, whereas the
            // index k would soon name another one.
            drop.push_back(pool.GetSequenceNumber(k));
            continue;
        }
        double dualInf = 0, basicSigned = 0, basicDual = 0, residual = 0;
        int32_t violations = 0, residualRows = 0, flips = 0;
        CheckDualSolution(*env_, numRows_, numCols_, *rowData_, *colData_, *matrix_, s, dualInf, basicSigned,
                          basicDual, residual, violations, residualRows, tol, flips, false, nullptr, true);
        // Set for rejected solutions too; they take part in the sort and leave afterwards.
        objectives[k] = s.DualObjective(numRows_, numCols_, *rowData_, *colData_, objOffset_);
        if (violations > 0 || residualRows > 0 || residual > 10 * tol) drop.push_back(pool.GetSequenceNumber(k));
    }
    // Each objective is stored without sorting, because a sort in the middle would shift the
    // indices this loop uses.
    for (int32_t k = 0; k < n; ++k) pool.SetObjective(k, objectives[k], false);
    pool.Sort(n);
    for (uint64_t sequence : drop) {
        const int32_t k = pool.FindSequenceNumber(sequence);
        // The number was read from this pool a moment ago, so a miss means that the pool's
        // bookkeeping is broken.
        if (k < 0) ThrowExc(VnlRetPosBug);
        pool.Remove(k);
    }
}

void InternPresolve::publish() {
    // Copies the current dimensions into the presolved ones, which callers and the log read. It
    // has to be called again after any later change of size.
    presolvedNumRows_ = numRows_;
    presolvedNumCols_ = numCols_;
    presolvedNumNonzeros_ = matrix_->GetNumNonzeros();
}

// Tells a real cost from one that may be the leftover of adding and removing substitution terms. A
// cost near the stated one is accepted however small it is; any other must exceed the limit
// computed in saveOriginal. Both are compared in the scaled objective.
bool InternPresolve::CostPastRoundOff(int32_t j) const {
    const double c = colData_->GetCosts()[j];
    if (c == 0.0) return false;
    // With no saved costs, or for a column added after the saving, there is nothing to compare
    // with, and the cost is treated as round-off.
    if (!origSaved_ || static_cast<size_t>(j) >= origColCosts_.size()) return false;
    const double stated = origColCosts_[static_cast<size_t>(j)] * objectiveScale_;
    // For a stated cost of 0 this passes no nonzero cost, so such a column depends on the absolute
    // limit alone.
    if (std::fabs(c - stated) <= kStatedCostShare * std::fabs(stated)) return true;
    return std::fabs(c) > costRoundOff_ * objectiveScale_;
}

// Copies the stated costs and bounds and derives three yardsticks from them: the size of each
// row's side, the round-off a cost may pick up and the round-off a side may pick up. It reads the
// matrix arrays directly, so pending changes must have been flushed.
void InternPresolve::saveOriginal() {
    const auto copy = [](MemVector<double>& to, const double* from, int32_t n) { to.assign(from, from + n); };
    copy(origRowCosts_, rowData_->GetCosts(), numRows_);
    copy(origColCosts_, colData_->GetCosts(), numCols_);
    copy(origRowLower_, rowData_->GetLowerBounds(), numRows_);
    copy(origRowUpper_, rowData_->GetUpperBounds(), numRows_);
    copy(origColLower_, colData_->GetLowerBounds(), numCols_);
    copy(origColUpper_, colData_->GetUpperBounds(), numCols_);
    statedRowSide_.assign(static_cast<size_t>(numRows_), 0.0);
    // Keeps the larger magnitude of the finite sides: a row in [-8, 3] gets 8, and a row without a
    // finite side stays at 0.
    for (size_t k = 0; k < statedRowSide_.size(); ++k)
        for (const double b : {origRowLower_[k], origRowUpper_[k]})
            if (std::fabs(b) < kInfiniteSide) statedRowSide_[k] = std::max(statedRowSide_[k], std::fabs(b));
    // A column fixed as stated is a constant of its rows: a row of value
    // columns, 6800 x0 - ... - x14 = 0 with x14 = 66050, is a row of side
    // 66050 and held to that side's tolerance, the tolerance its copies
    // times 1e-3 and 1 are held to; held to that of a side of 0, it cut the
    // points between those copies' round-off off the problem.
    {
        MemVector<double> folded = presolveVector<double>(env_);
        folded.assign(static_cast<size_t>(numRows_), 0.0);
        const Matrix& fm = *matrix_;
        for (int32_t j = 0; j < numCols_; ++j) {
            if (colData_->GetBoundKeys()[j] != VnlBndFx) continue;
            const double v = colData_->GetLowerBounds()[j];
            if (!(std::fabs(v) < kInfiniteSide)) continue;
            const int64_t b = fm.GetBegins()[j];
            // With a coefficient of -1 and x14 = 66050 the row collects -66050, and the side 0 -
            // (-66050) then measures 66050 in the loop below.
            for (int64_t e = b; e < b + fm.GetLengths()[j]; ++e)
                folded[static_cast<size_t>(fm.GetIndices()[e])] += fm.GetValues()[e] * v;
        }
        for (size_t k = 0; k < statedRowSide_.size(); ++k)
            for (const double b : {origRowLower_[k], origRowUpper_[k]})
                if (std::fabs(b) < kInfiniteSide)
                    statedRowSide_[k] = std::max(statedRowSide_[k], std::fabs(b - folded[k]));
    }
    origSaved_ = true;
    origObjOffset_ = objOffset_;
    // A substitution moves a cost c_j a_ik / a_ij onto column k and the
    // postsolve takes it off again: the cost comes back with the round-off
    // of that sum, which the largest cost and the matrix's range bound.
    double largestCost = 0.0;
    for (const double c : origRowCosts_) largestCost = std::max(largestCost, std::fabs(c));
    for (const double c : origColCosts_) largestCost = std::max(largestCost, std::fabs(c));
    double largestEntry = 0.0, smallestEntry = DBL_MAX;
    const Matrix& m = *matrix_;
    for (int32_t j = 0; j < numCols_; ++j) {
        const int64_t b = m.GetBegins()[j];
        for (int64_t e = b; e < b + m.GetLengths()[j]; ++e) {
            const double a = std::fabs(m.GetValues()[e]);
            // Stored zeros are skipped, as one of them would make the smallest entry 0 and the
            // range infinite.
            if (a == 0.0) continue;
            largestEntry = std::max(largestEntry, a);
            smallestEntry = std::min(smallestEntry, a);
        }
    }
    // Entries from 0.5 to 100 give a range of 200. A matrix without nonzeros has no smallest entry
    // to divide by and gets 1.
    const double range = largestEntry > 0.0 ? largestEntry / smallestEntry : 1.0;
    costRoundOff_ = kCostRoundOffShare * largestCost * range;
    // A side takes the terms a_ij x_j of the columns fixed or substituted into
    // it and gives them back in postsolve, with the round-off of the largest
    // of those sums: a column fixed at 1.7e20 beside one at 1 in 3 x + 410 y
    // = 0 left the side at -410 once both came back, its 410 lost beside
    // 5.1e20 on the way.
    sideRoundOff_.assign(static_cast<size_t>(numRows_), 0.0);
    // The key decides whether a side counts, since normalising leaves the huge value of a dropped
    // bound in the array.
    const uint8_t* keys = colData_->GetBoundKeys();
    for (int32_t j = 0; j < numCols_; ++j) {
        double reach = 0.0;
        if (HasLowerBound(keys[j])) reach = std::fabs(origColLower_[static_cast<size_t>(j)]);
        // The farther of the two bounds limits how large the column's term can become: [-3, 7]
        // gives 7.
        if (HasUpperBound(keys[j])) reach = std::max(reach, std::fabs(origColUpper_[static_cast<size_t>(j)]));
        // Columns that are free or can only be 0 add nothing to the sums.
        if (!(reach > 0.0 && std::isfinite(reach))) continue;
        const int64_t b = m.GetBegins()[j];
        for (int64_t e = b; e < b + m.GetLengths()[j]; ++e)
            sideRoundOff_[static_cast<size_t>(m.GetIndices()[e])] += std::fabs(m.GetValues()[e]) * reach;
    }
    // The terms and the side itself together bound the numbers that meet in the sum; the share
    // turns this size into an error limit.
    for (size_t k = 0; k < sideRoundOff_.size(); ++k)
        sideRoundOff_[k] = kSideRoundOffShare * (sideRoundOff_[k] + statedRowSide_[k]);
}

// Passes the deciding status to the solution and logs a line for it. The status is set before the
// log level is looked at, so a silent run reports the same result.
void InternPresolve::writeOutcome() {
    if (solution_) solution_->SetStatus(status_);
    if (intParams_->Value(VnlPrmIntLogLevel) <= 0) return;
    // When the problem was replaced by its dual, primal and dual infeasibility trade places, and
    // the message has to speak of the problem the user gave.
    const bool dualized = intInfo_ && intInfo_->entries[VnlInfoIntIsDualized].value != 0;
    const char* text = nullptr;
    switch (status_) {
        case VnlSolStatDualInfValue:
            text = dualized ? "Problem is primal infeasible" : "Problem is dual infeasible";
            break;
        case VnlSolStatPrimInfValue:
            text = dualized ? "Problem is dual infeasible" : "Problem is primal infeasible";
            break;
        case VnlSolStatIntInfValue:
            // The integer outcomes have no counterpart for a dualized problem, so no text is
            // chosen and no line is written.
            text = dualized ? nullptr : "Problem is integer infeasible";
            break;
        case VnlSolStatIntUnBndValue:
            text = dualized ? nullptr : "Problem is either integer infeasible or unbounded";
            break;
        default:
            break;
    }
    if (text) logLine(text);
}

}  // namespace mipsolver
