#pragma once

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "memmanager/MemStl.h"
#include "memmanager/Memblockpool.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/PrmTables.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveStatistics.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class BranchLog;
class Env;
class Inference;
class IntIndexList;
class Logics;
class Lu;
class Matrix;
class MipSolution;
class MipSolutionPool;
class PresolveAction;
class PresolveCompress;
class PresolveEmptyColumn;
class PresolveEmptyRow;
class PresolveFixVariable;
class PresolveFreeRow;
class PresolveTightBounds;
class PresolveWorkWrapper;
class PresolveRowSingleton;
class PresolveColumnSingleton;
class PresolveZeroObjColumnSingletons;
class PresolveRowDoubletonWithSingleton;
class PresolveImpliedFreeVar;
class PresolveImpliedBndVar;
class PresolveImpliedFreeRow;
class PresolveImpliedBndRow;
class PresolveConvert2Bin;
class PresolveForcingRow;
class PresolveEliminator;
class PresolveRowDoubletons;
class PresolveRowTripletons;
class PresolveColumnDoubletons;
class PresolveImpliedFreeElim;
class PresolveImpliedFreeElimBlock;
class PresolveRowDuplicates;
class PresolveColumnDuplicates;
class PresolveColumnDupElim;
class PresolveRecordPools;
class PresolveScratch;
class PresolveScaleVar;
class PresolveScaleRow;
class PresolveScaleAll;
class PresolveScaleObj;
class PresolveTightCoeff;
class PresolveConvert2Int;
class PresolveRowSparsify;
class PseudoCost;
class RowColData;

// The presolve engine: one object per presolve run of the LP driver, the MIP
// driver or the problem writer. It reduces the caller's problem in place
// (row and column data, both matrices, the solution and the pools), records
// every reduction on its postsolve stack, decides infeasible or unbounded
// problems on the way, and after the reduced problem has been solved undoes
// the records newest first, so that the caller's problem and a solution of it
// come back. The column matrix is stored by columns, its transpose by rows.
// One thread; no locks.
class InternPresolve {
public:
    using Callback = int32_t (*)(int32_t where, void* data, void* extra);

    // Every pointer may be null where the run does not use it: the pools
    // outside MIP mode, the debug solution, the callback.
    InternPresolve(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intParams, PrmDbTable* dblParams,
                   RowColData* rowData, RowColData* colData, double objOffset, Matrix* matrix, Matrix* matrixT,
                   FlagHistory<33>* history, Lu* lu, MipSolution* solution, MipSolutionPool* primalPool,
                   MipSolutionPool* dualPool, MipSolutionPool* rayPool, InfoIntTable* intInfo, InfoDbTable* dblInfo,
                   MipSolution* debugSolution, Callback callback, void* callbackData, void* callbackExtra);
    ~InternPresolve();
    InternPresolve(const InternPresolve&) = delete;
    InternPresolve& operator=(const InternPresolve&) = delete;

    // ---- Entries ---------------------------------------------------------

    // One presolve of the problem held: the reductions the presolve level
    // allows, compression, and the presolved views. A user stop raises
    // VnlRetUserTerm after "Abort presolve due to user request".
    void Presolve();
    // The MIP entry: checks the pools' sizes, presolves in MIP mode, makes
    // the history tables and logical structures when none are linked, and
    // decides a problem whose columns all go: its solution is the empty one,
    // optimal, and postsolve gives the caller's back.
    void PresolveMip();
    // Undoes the records newest first, restores the costs and bounds saved
    // before the reductions (an internal error when they differ beyond
    // round-off), the bounds dropped as infinite and the solution's status,
    // and checks an optimal LP solution on the restored problem.
    void Postsolve();
    // Postsolve, then the linked Logics store, back in the numbering of the
    // problem handed in, counts the columns fixed there.
    void PostsolveAndUpdateLogics();
    // Whether the solution mapped back failed its check and needs a further
    // simplex run.
    bool NeedsCleaning() const { return needsCleaning_; }
    // Whether the optimum mapped back has a nonbasic variable whose reduced
    // cost, inside the tolerance, improves the objective on a side without a
    // bound: a ray the reduced problem may have lost.
    bool RestoredOpenSide() const { return restoredOpenSide_; }
    // False when presolve decided the problem or was stopped.
    bool HasReducedProblem() const { return !isFinal(status_) && !stopRequested_; }
    // True when every column of the MIP was a single value: the solution
    // holds that point with its status, so no search is needed.
    bool IsSolved() const { return decided_; }

    // ---- Linked tables ---------------------------------------------------

    // The MIP's history tables and logical structures, which move with the
    // problem; PresolveMip makes its own where none is linked.
    void SetLogics(Logics* logics) { logics_ = logics; }
    void SetPseudoCost(PseudoCost* table) { pseudoCost_ = table; }
    void SetInference(Inference* table) { inference_ = table; }
    void SetBranchLog(BranchLog* table) { branchLog_ = table; }
    Logics* GetLogics() const { return logics_; }
    PseudoCost* GetPseudoCost() const { return pseudoCost_; }
    Inference* GetInference() const { return inference_; }
    BranchLog* GetBranchLog() const { return branchLog_; }
    // The presolve's own check of the debug solution against the bounds of
    // the problem it holds; false at the first violation.
    bool CheckDebugSolution() const;

    // ---- Presolved views -----------------------------------------------

    int32_t GetPresolvedNumRows() const { return presolvedNumRows_; }
    int32_t GetPresolvedNumCols() const { return presolvedNumCols_; }
    int64_t GetPresolvedNumNonzeros() const { return presolvedNumNonzeros_; }
    PrmIntTable* GetIntParams() const { return intParams_; }
    PrmDbTable* GetDoubleParams() const { return dblParams_; }
    RowColData* GetPresolvedRowData() const { return rowData_; }
    RowColData* GetPresolvedColData() const { return colData_; }
    double GetPresolvedObjective() const { return objOffset_; }
    Matrix* GetPresolvedMatrix() const { return matrix_; }
    Matrix* GetPresolvedMatrixTranspose() const { return matrixT_; }
    FlagHistory<33>* GetRunHistory() const { return history_; }
    Lu* GetLuFactor() const { return lu_; }
    // The solution of the reduced problem (VnlRetPosBug when there is none).
    MipSolution* GetSolution() const;
    MipSolutionPool* GetPrimalSolutionPool() const;
    MipSolutionPool* GetDualSolutionPool() const;
    MipSolutionPool* GetRayPool() const;
    InfoIntTable* GetIntInfo() const { return intInfo_; }
    InfoDbTable* GetDoubleInfo() const { return dblInfo_; }
    Env* GetEnv() const { return env_; }
    MipSolution* GetDebugSolution() const { return debugSolution_; }
    double GetObjectiveScale() const { return objectiveScale_; }
    // Whether column j's cost, however small, is no round-off: the model's
    // own cost (times the objective's scale), or past what the substitutions
    // that moved costs through it may leave (see saveOriginal).
    bool CostPastRoundOff(int32_t j) const;
    void SetObjectiveScale(double x) { objectiveScale_ = x; }
    // The factor of the problem's objective over the units the solve reports
    // in and reads its cutoff in: 1 for a top-level solve; a sub-MIP holds
    // its parent's scaled costs and reports in the parent's user units.
    void SetObjectiveFactor(double x) { objectiveFactor_ = x; }
    // The MIP time limit this run ends at, as a stop ends it (but with
    // VnlRetTimeLimit): measured on the environment's MIP clock plus the
    // seconds earlier solves carried in. No limit by default.
    void SetMipTimeLimit(double limit, double carried) {
        mipTimeLimit_ = limit;
        carriedMipTime_ = carried;
    }

    // ---- Run state -------------------------------------------------------

    // The outcome: VnlSolStat of a decided problem, else the hotstart
    // solution's status or 0.
    int32_t GetStatus() const { return status_; }
    bool IsStopRequested() const { return stopRequested_; }
    bool IsMipMode() const { return mipMode_; }
    bool IsHotstartPrimal() const { return hotstartPrimal_; }
    bool IsHotstartDual() const { return hotstartDual_; }
    PresolveActionStack& GetActionStack() { return actionStack_; }
    // The first (as received) and the current statistics block.
    PresolveStatistics* GetRunStats() { return runStats_; }

    // Work arrays to borrow from the model's earlier runs instead of making
    // them (null: none); used only when made for this run's environment.
    void SetScratch(PresolveScratch* scratch) { scratch_ = scratch; }
    PresolveScratch* GetScratch() const { return scratch_; }

    // Stops taking reductions after n of them (negative: no limit), so that
    // a wrong reduction can be found by bisection.
    void SetReductionLimit(int64_t n) { reductionLimit_ = n; }
    // Whether one more reduction may be made under the limit.
    bool MayReduce() const { return reductionLimit_ < 0 || reductionsMade_ < reductionLimit_; }
    int64_t GetReductionsMade() const { return reductionsMade_; }
    // Runs of a main-loop slot ('A' .. 'S') in the last run.
    int32_t GetSlotRuns(char slot) const;
    int32_t GetRounds() const { return rounds_; }

    // ---- Used by the passes and the reductions --------------------------

    // Counts one reduction of kind k and stamps the kind.
    void RecordReduction(int32_t k);
    int32_t GetKindCount(int32_t k) const { return kindCount_[k]; }
    // Entry k of the kind counters, for the passes that count into it.
    int32_t& KindCounter(int32_t k) { return kindCount_[k]; }
    // Entries of the kind counters the eliminator counts its eliminations in.
    static constexpr int32_t kCountColumnDoubletons = 88;
    static constexpr int32_t kCountRowDoubletons = 89;
    static constexpr int32_t kCountRowTripletons = 90;
    static constexpr int32_t kCountImpliedFree = 91;
    // And those of the duplicate and sparsification passes.
    static constexpr int32_t kCountDuplicateRows = 84;
    static constexpr int32_t kCountDominatedColumns = 85;
    static constexpr int32_t kCountSparsifiedRows = 86;
    // Polls the user callback (VnlWhereTick) and the environment's interrupt.
    // Inline: the passes poll once per row or column, and on a small LP the
    // call around the poll cost more than the poll.
    void CheckStop() {
        if (callback_ && callback_(VnlWhereTick, callbackData_, callbackExtra_) != 0)
            stopRequested_ = true;
        else if (!stopRequested_)
            stopRequested_ = env_->IsInterrupted();
        // The clock every so many polls: a read costs more than the poll.
        if (!stopRequested_ && mipTimeLimit_ < kNoTimeLimit && ++timePolls_ % kPollsPerClockRead == 0 &&
            env_->ElapsedSeconds(VnlInfoDbMipTime) + carriedMipTime_ > mipTimeLimit_)
            stopRequested_ = timeLimitReached_ = true;
    }
    // Tells the callback a pass ended (VnlWhereOptSimPreLog); nonzero stops.
    void NotifyLog();
    // The run may continue: the status is not final and no stop requested.
    bool CanContinue() {
        if (isFinal(status_)) return false;
        CheckStop();
        return !stopRequested_;
    }
    bool IsUndecided() { return CanContinue(); }
    void SetPrimalInfeasible() { status_ = mipMode_ ? VnlSolStatIntInfValue : VnlSolStatPrimInfValue; }
    void SetDualInfeasible() { status_ = mipMode_ ? VnlSolStatIntUnBndValue : VnlSolStatDualInfValue; }
    // The facts the linked Logics store holds about variable pos (a row's
    // slack below numRows_, else a column) no longer hold: they go, a row's
    // covers stop naming it; for a column, flag keeps its covers.
    void UpdateLogicsForVariable(int32_t pos, int32_t flag);
    // Variable pos changed its type, key or bounds: a type change or any
    // change of a row's slack drops what the store knows about it; a column
    // that became fixed is fixed in the store. Nothing without a store.
    void LogicsOnBoundChange(int32_t pos, uint8_t oldType, uint8_t oldKey, double oldLower, double oldUpper,
                             uint8_t newType, uint8_t newKey, double newLower, double newUpper);
    // Compression renumbers the linked store and the linked history tables
    // (pseudocosts, inferences, branch log): variable i (rows first, then
    // columns) becomes map[i], which is rows + cols for a variable that
    // goes; the tables before are kept and take the facts and the history
    // back when the compression is undone (ExpandLinkedTables with the map
    // from the compressed numbering to the full one). Nothing outside a MIP
    // presolve or without a linked store.
    void CompressLinkedTables(const int32_t* map, int32_t rows, int32_t cols);
    void ExpandLinkedTables(const int32_t* map, int32_t rows, int32_t cols);

    // Records from their pools; ReleaseAction gives one back by its type.
    PresolveFixVariable* NewFixVariable();
    PresolveFreeRow* NewFreeRow();
    PresolveEmptyColumn* NewEmptyColumn();
    PresolveEmptyRow* NewEmptyRow();
    PresolveCompress* NewCompress();
    PresolveTightBounds* NewTightBounds();
    PresolveRowSingleton* NewRowSingleton();
    PresolveColumnSingleton* NewColumnSingleton();
    PresolveZeroObjColumnSingletons* NewZeroObjColumnSingletons();
    PresolveRowDoubletonWithSingleton* NewRowDoubletonWithSingleton();
    PresolveImpliedFreeVar* NewImpliedFreeVar();
    PresolveImpliedBndVar* NewImpliedBndVar();
    PresolveImpliedFreeRow* NewImpliedFreeRow();
    PresolveImpliedBndRow* NewImpliedBndRow();
    PresolveConvert2Bin* NewConvert2Bin();
    PresolveForcingRow* NewForcingRow();
    PresolveEliminator* NewEliminator();
    PresolveRowDoubletons* NewRowDoubletons();
    PresolveRowTripletons* NewRowTripletons();
    PresolveColumnDoubletons* NewColumnDoubletons();
    PresolveImpliedFreeElim* NewImpliedFreeElim();
    PresolveImpliedFreeElimBlock* NewImpliedFreeElimBlock();
    PresolveRowDuplicates* NewRowDuplicates();
    PresolveColumnDuplicates* NewColumnDuplicates();
    PresolveColumnDupElim* NewColumnDupElim();
    PresolveScaleVar* NewScaleVar();
    PresolveScaleRow* NewScaleRow();
    PresolveScaleAll* NewScaleAll();
    PresolveScaleObj* NewScaleObj();
    PresolveTightCoeff* NewTightCoeff();
    PresolveConvert2Int* NewConvert2Int();
    PresolveRowSparsify* NewRowSparsify();
    void ReleaseAction(PresolveAction* action);
    // Runs apply() on a record taken from its pool and not yet pushed: when
    // apply throws, the record goes back to its pool (no stack holds it, so
    // teardown would not) and the error passes on.
    template <class R, class F>
    void ApplyOrRelease(R* record, F&& apply) {
        try {
            apply();
        } catch (...) {
            ReleaseAction(record);
            throw;
        }
    }
    // Pushes a filled record and counts it against the reduction limit.
    void Push(PresolveAction* action);
    // Pushes a record that goes with the outer reduction being made (and is
    // undone inside its postsolve): it does not count as a reduction.
    void PushNested(PresolveAction* action) { actionStack_.push_back(action); }

    // Change stamps.
    int32_t GetStamp() const { return stamp_; }
    void StampRow(int32_t row) {
        lastRowChangeStamp_ = stamp_;
        rowChangeStamp_[row] = stamp_;
        ++rowChangeCount_[row];
    }
    void StampColumn(int32_t col) {
        lastColChangeStamp_ = stamp_;
        colChangeStamp_[col] = stamp_;
        ++colChangeCount_[col];
    }
    int64_t GetRowChangeCount(int32_t row) const { return rowChangeCount_[row]; }
    int64_t GetColChangeCount(int32_t col) const { return colChangeCount_[col]; }

    // The passes of the clean-up: each re-tests every listed index and
    // reduces those that still qualify.
    void RemoveFreeRows(int32_t count, const int32_t* rows, PresolveWorkWrapper& wrapper, bool updateLengths);
    void RemoveFixedColumns(int32_t count, const int32_t* cols, PresolveWorkWrapper& wrapper, bool updateLengths);
    void RemoveEmptyColumns(int32_t count, const int32_t* cols, PresolveWorkWrapper& wrapper);
    void RemoveEmptyRows(int32_t count, const int32_t* rows, PresolveWorkWrapper& wrapper);
    // Drops row and column bounds beyond 1e20 and fixes ranges narrower than
    // the primal tolerance, keeping what it changed for postsolve.
    void NormalizeInfiniteBounds();
    // Puts back what NormalizeInfiniteBounds changed.
    void RestoreInfiniteBounds();
    // Declares a column whose lower bound exceeds its upper one infeasible.
    void CheckBoundConflicts();
    // Rebuilds every row's activity bounds (finite parts and counts of
    // infinite contributions) over the columns that are not fixed; with
    // detectChanges the rows whose bounds moved by more than 1e-6 or whose
    // counts changed are stamped, with their columns. The matrices' pending
    // insertions are not read.
    void ComputeRowActivities(double* minActivity, double* maxActivity, int32_t* minInfinite, int32_t* maxInfinite,
                              PresolveWorkWrapper& wrapper, const RowColData& rowData, const RowColData& colData,
                              bool readThrough, bool detectChanges);
    // In MIP mode, before the reductions: gives every pooled primal solution
    // its slack values, repairs its status keys, stores its objective in the
    // pool and lowers the cutoff from the best feasible one.
    void CheckPreservedSolutions();
    // In MIP mode, before the reductions: the dual pool's solutions are rays
    // (maximised); those that fail the ray check leave the pool, the others
    // get their dual objectives.
    void PrepareDualPool();
    // Rounds the bounds of integer columns inward and clips binary ones into
    // [0, 1], recording each change; bounds no integer meets make the
    // problem infeasible.
    void RoundIntegerBounds(PresolveWorkWrapper& wrapper, bool updateActivities);

    // ---- Singletons and implied bounds ---------------------------------

    // Drains the wrapper's singleton queues: free column singletons in
    // equations, zero-cost column singletons, row singletons and equations
    // of two entries holding a column singleton, each switched on or off,
    // until no switched-on queue holds anything a round can reduce.
    void ReduceSingletons(PresolveWorkWrapper& wrapper, bool updateActivities, bool rowSingletons,
                          bool freeColumnSingletons, bool zeroCostColumnSingletons, bool doubletonEquations);
    // The passes the driver hands its queues to; the lists are reused for
    // the later sweeps and must hold a row (column) count of entries.
    void ReduceRowSingletons(int32_t count, int32_t* rows, PresolveWorkWrapper& wrapper, bool updateActivities);
    void ReduceZeroCostColumnSingletons(int32_t count, int32_t* columns, PresolveWorkWrapper& wrapper,
                                        bool updateActivities);
    void ReduceDoubletonsWithSingleton(int32_t count, int32_t* rows, PresolveWorkWrapper& wrapper,
                                       bool updateActivities);
    // Integer columns whose range holds exactly two integers become binary;
    // returns how many.
    int32_t ConvertToBinaries(PresolveWorkWrapper& wrapper, bool updateActivities);
    // A pass without reductions that only counts itself.
    int32_t NoOpPass();
    // Drops the bounds of continuous columns of minLength..maxLength live
    // entries that their rows imply (not from excludedRow): whole columns
    // made free are counted in freeCount, single sides in boundedCount.
    // With apply false nothing changes.
    void FindImpliedColumns(int32_t& freeCount, int32_t& boundedCount, int32_t minLength, int32_t maxLength,
                            const double* minActivity, const double* maxActivity, const int32_t* minInfinite,
                            const int32_t* maxInfinite, int32_t excludedRow, PresolveWorkWrapper& wrapper,
                            bool zeroTest, bool apply);
    // FindImpliedColumns on column singletons.
    void ImpliedBoundsOnSingletons(int32_t& freeCount, int32_t& boundedCount, const double* minActivity,
                                   const double* maxActivity, const int32_t* minInfinite, const int32_t* maxInfinite,
                                   PresolveWorkWrapper& wrapper, bool updateActivities);
    // Whether every bound column j has is implied by its rows (a side whose
    // tightest row is `marker` fails; -1 also fails a side no row bounds);
    // false for a fixed or free column. strict further asks an implied
    // bound on the zero side of the column.
    bool IsColumnImpliedFree(int32_t j, const double* minActivity, const double* maxActivity,
                             const int32_t* minInfinite, const int32_t* maxInfinite, int32_t marker,
                             PresolveWorkWrapper& wrapper, bool readPending, bool strict);
    // Moves column j's contribution to the activity bounds of its rows from
    // its old key and bounds to the new ones, stamping the column and its
    // rows that are not free; nothing when nothing changed.
    void UpdateRowActivities(int32_t j, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                             double newLower, double newUpper, PresolveWorkWrapper& wrapper);
    // ---- Tightening sweep and dual fixing -----------------------------

    // The tightest bound each row side implies for each column (sources: k
    // for the lower side of row k, rows + k for its upper side, `none`
    // where no row bounds it) from copies of the wrapper's activities; with
    // updateCopies the improvements are folded into the copies, and a row
    // side that implied a bound is marked `none` in the count copy of the
    // side whose redundancy the bound would show.
    void ComputeImpliedBounds(double* minAct, double* maxAct, int32_t* minInf, int32_t* maxInf, double* impliedLower,
                              double* impliedUpper, int32_t* lowerSource, int32_t* upperSource, int32_t none,
                              PresolveWorkWrapper& wrapper, bool updateCopies);
    // Fixes or bounds the dominated continuous column singletons of the rows
    // that hold the listed columns, row side by row side.
    void ReduceDominatedSingletons(int32_t count, const int32_t* columns, PresolveWorkWrapper& wrapper);
    // A row whose activity range meets a bound at one end only is forcing; a
    // range that misses the bounds is infeasible; with tighten, sides the
    // range makes redundant move onto it and missing sides come from it.
    // True when a reduction was made.
    bool CheckForcingRow(int32_t row, const double* minActivity, const double* maxActivity,
                         const int32_t* minInfinite, const int32_t* maxInfinite, bool tighten,
                         PresolveWorkWrapper& wrapper, PresolveStatistics* stats);
    // Drops the sides of a row its activity range implies: 0 nothing, -1 the
    // lower side, 1 the upper side, 2 the row freed. A count of -1 makes its
    // side unusable.
    int32_t CheckImpliedRow(int32_t row, const double* minActivity, const double* maxActivity,
                            const int32_t* minInfinite, const int32_t* maxInfinite, PresolveWorkWrapper& wrapper,
                            PresolveStatistics* stats, bool useLower, bool useUpper, bool allowFree,
                            bool allowBounded);
    // The two tests over every row.
    void RowActivityReductions(const double* minActivity, const double* maxActivity, const int32_t* minInfinite,
                               const int32_t* maxInfinite, PresolveWorkWrapper& wrapper, PresolveStatistics* stats,
                               bool tighten, bool doImplied, bool doForcing);
    // One bound-tightening sweep of the main loop; the counts of bound and
    // coefficient changes come back.
    void TighteningSweep(PresolveWorkWrapper& wrapper, PresolveStatistics* stats, bool withActivityStep,
                         bool useImpliedBounds, bool refreshActivities, int32_t& tightenCount, int32_t& coefCount,
                         bool noCoefficients);
    // Range of a_j^T y over the row dual bounds (finite parts and counts of
    // infinite terms); a bound from `none` or from column j itself counts as
    // infinite.
    void ColumnDualActivity(int32_t j, const double* dualLower, const double* dualUpper, const int32_t* lowerSource,
                            const int32_t* upperSource, int32_t none, PresolveWorkWrapper& wrapper, double& minSum,
                            double& maxSum, int32_t& minInf, int32_t& maxInf);
    // Bounds every row dual from the row keys, then (flags) from continuous
    // column singletons and by propagation over continuous columns; columns
    // that gave a bound get `none` in marks. Returns the number of changes.
    int32_t ComputeDualBounds(double* dualLower, double* dualUpper, int32_t* lowerSource, int32_t* upperSource,
                              int32_t* marks, int32_t none, PresolveWorkWrapper& wrapper, bool singletons,
                              bool propagate);
    // The bound column singleton j's sign condition gives its row's dual: -1
    // a raised lower bound, 1 a lowered upper one, 0 nothing.
    int32_t DualBoundFromSingleton(int32_t j, int32_t& row, double* dualLower, double* dualUpper,
                                   int32_t* lowerSource, int32_t* upperSource, int32_t none,
                                   PresolveWorkWrapper& wrapper);
    // Fixes the columns whose reduced cost has a known sign over the dual
    // bounds, or declares the problem dual infeasible.
    void DualFixing(PresolveWorkWrapper& wrapper, PresolveStatistics* stats);
    void FixDominatedColumns(int32_t& count, const int32_t* marks, int32_t none, PresolveWorkWrapper& wrapper,
                             PresolveStatistics* stats);
    void FixDominatedSingletonColumns(int32_t& count, const int32_t* marks, int32_t none, PresolveWorkWrapper& wrapper,
                                      PresolveStatistics* stats);
    // Time spent in the sweeps and in dual fixing, seconds.
    double GetSweepSeconds() const { return sweepSeconds_; }
    double GetDualFixingSeconds() const { return dualFixingSeconds_; }
    // Counts of the run: forcing rows, row sides dropped, rows freed as
    // implied free, dominated singletons fixed or bounded, dual fixings.
    int32_t GetForcingRows() const { return forcingRows_; }
    int32_t GetDroppedRowSides() const { return droppedRowSides_; }
    int32_t GetImpliedFreeRows() const { return impliedFreeRows_; }
    int32_t GetDominatedSingletons() const { return dominatedSingletons_; }
    int32_t GetDualFixings() const { return dualFixings_; }
    // ---- Substitutions (the eliminator's steps) --------------------------

    // One run of the eliminator (main-loop slot Q).
    void RunEliminator(PresolveWorkWrapper& wrapper);
    // Continuous columns, free or implied free, in exactly two equations are
    // paired with one of them each (no row twice) and handed over in one
    // batch; counter grows by the pairs.
    void FindColumnDoubletons(int32_t& counter, const double* minActivity, const double* maxActivity,
                              const int32_t* minInfinite, const int32_t* maxInfinite, PresolveWorkWrapper& wrapper,
                              PresolveStatistics* stats, bool option);
    // Equations of two live entries, ranked, eliminate one column each,
    // following chains through the kept column. rows is rewritten and must
    // have room for every row.
    void EliminateRowDoubletons(int32_t count, int32_t* rows, int32_t& counter, Matrix* elimMatrix,
                                PresolveWorkWrapper& wrapper, bool option);
    // Equations of three live entries and no cost eliminate a column their
    // row and the other two columns' bounds imply.
    void EliminateRowTripletons(int32_t count, int32_t* rows, int32_t& counter, Matrix* elimMatrix,
                                PresolveWorkWrapper& wrapper, bool option);
    // Short continuous columns, free or implied free, with an equation of
    // small fill go to the implied-free block; counter grows by the columns.
    void EliminateImpliedFreeBlock(PresolveWorkWrapper& wrapper, int32_t& counter, bool option);

    // ---- Coefficient tightening of a MIP --------------------------------

    // The coefficient changes of one pass, in order of change, with the row
    // bounds each row had before its change.
    struct CoefficientChanges {
        explicit CoefficientChanges(Env* env);
        void Add(double oldValue, double newValue, int32_t row, int32_t column, double rowLower, double rowUpper);
        MemVector<double> oldValues;
        MemVector<double> newValues;
        MemVector<int32_t> rows;
        MemVector<int32_t> columns;
        MemVector<double> rowLowers;
        MemVector<double> rowUppers;
    };
    // Rewrites effectively one-sided binary rows as clique or cover rows,
    // tightens the coefficients of integer columns against the rows'
    // activity bounds and strengthens all-binary rows; one PresolveTightCoeff
    // record takes every change. Returns the number of coefficients changed.
    int32_t TightenCoefficients(PresolveWorkWrapper& wrapper, PresolveStatistics* stats);
    // Lowers the largest weights of an all-binary row, written as a knapsack,
    // as far as no integer point is lost; returns how many it changed.
    int32_t StrengthenBinaryRow(int32_t row, CoefficientChanges& changes, int64_t& nonzeroDelta,
                                PresolveWorkWrapper& wrapper, PresolveStatistics* stats);

    // ---- Integer scaling and implied integers of a MIP ------------------

    // Scales rows, continuous columns and the objective toward integral
    // entries with moderate ranges and non-negative row sides, then rounds
    // the bounds of rows whose entries are integers on integer columns.
    // Returns the number of scaling decisions.
    int32_t ScaleToIntegers(PresolveWorkWrapper& wrapper);
    // Makes the continuous column of an equation whose other entries and
    // side are integral (after scaling the row, and the column to a unit
    // coefficient) integer; returns how many columns it converted.
    int32_t FindImpliedIntegers(PresolveWorkWrapper& wrapper);

    // ---- Bounds from one row's activity and from the objective cutoff ----

    // The bounds columns had before a pass first changed them, in order of
    // first change.
    struct BoundLog {
        BoundLog(Env* env, int32_t columns);
        void Enter(int32_t j, uint8_t key, double lower, double upper);
        MemVector<int32_t> cols;
        MemVector<uint8_t> keys;
        MemVector<double> lowers;
        MemVector<double> uppers;
        MemVector<uint8_t> seen;
    };
    // A linear row lo <= a x <= up as its sides and activity bounds (finite
    // parts and counts of infinite contributions).
    struct ActivityRow {
        bool loFinite, upFinite;
        double lo, up;
        double minAct, maxAct;
        int32_t minInf, maxInf;
    };
    // Tightens column j (coefficient a) from each finite side of the row,
    // rounding for integer columns, keeping the row's activity bounds and
    // logging the column's first change; false on a bound conflict.
    bool TightenFromActivity(BoundLog& log, int32_t j, double a, int32_t& count, bool& fromLower, bool& fromUpper,
                             RowColData& cols, ActivityRow& row, double tolFeas, double tolInt, double tolFix,
                             double inf);
    // With a known cutoff of the MIP, tightens column bounds through the
    // objective row c^T x <= cutoff; count is the number of tightenings.
    void TightenByObjectiveCutoff(PresolveWorkWrapper& wrapper, PresolveStatistics* stats, int32_t& count);
    // Tightens the sides of rows of 2 to 500 binaries to what their binary
    // part can reach (0/1 knapsack optimum, or the bound the cliques and
    // covers of the Logics store allow), fixes the binaries a side forces and
    // frees equations both of whose sides the cliques and covers imply. Adds
    // lower-side knapsack tightenings, fixings and other side tightenings to
    // the three counters.
    void TightenKnapsackRows(PresolveWorkWrapper& wrapper, int32_t& lowerTightened, int32_t& fixed,
                             int32_t& tightened);
    // Drains the tight and violated sets of the Logics store's cliques and
    // covers: the free members of a tight cover are fixed at the value that
    // does not count, a violated cover proves infeasibility. Returns 2 when
    // the problem is infeasible, else 0; count gets one per fixing.
    int32_t FixFromCovers(PresolveWorkWrapper& wrapper, int32_t& count);

    // A bound derived for a column crosses the other: the problem and the
    // solution are primal infeasible.
    void DeclareBoundConflict();
    // How far row i may miss a side, in its current units, by what its
    // stated form allows a point to miss it: the primal tolerance times
    // 1 + |side|, the side as stated before any reduction shifted it, times
    // the factors the scaling gave the row; never below the primal
    // tolerance. A row whose columns are all fixed holds, as its side, the
    // round-off of the terms it took in (an equation of side 844 held
    // 1.3e-5 once its columns were fixed), which a tolerance of its shifted
    // side alone reads as a miss.
    double RowSideTolerance(int32_t i) const;
    // A column singleton whose bounds the reductions made row i's sides
    // (an activity column a x - s = 0) stood for those sides: the row as
    // stated holds them, `side` in the row's current units, and they count
    // in the side its tolerance is reckoned from.
    void NoteStatedSide(int32_t i, double side);
    // The same without the floor: the share of the stated row's tolerance
    // in the row's current units.
    double StatedRowTolerance(int32_t i) const;
    // A ranged column whose lower bound passes its upper one marks the
    // solution primal infeasible.
    void CheckColumnBounds(int32_t j);

private:
    friend class PresolveWorkWrapper;

    // Solution statuses the engine sets (VnlSolStat).
    static constexpr int32_t VnlSolStatPrimInfValue = 4;
    static constexpr int32_t VnlSolStatDualInfValue = 5;
    static constexpr int32_t VnlSolStatIntInfValue = 7;
    static constexpr int32_t VnlSolStatIntUnBndValue = 8;
    static constexpr int32_t kKinds = 68;
    static constexpr int32_t kKindCounters = 92;
    static constexpr int32_t kSlots = 19;  // 'A' .. 'S'

    bool isFinal(int32_t status) const {
        return mipMode_ ? status == VnlSolStatIntInfValue || status == VnlSolStatIntUnBndValue
                        : status == VnlSolStatPrimInfValue || status == VnlSolStatDualInfValue;
    }
    // Decides a MIP whose every column is a single value once the integer
    // bounds are rounded: the solution then holds that point, optimal or
    // integer infeasible by the rows. False, with nothing touched, otherwise.
    bool solveFixedProblem();
    void mainLoop();
    // The logics detection steps over the current problem (slot S), with
    // the debug solution's checks when withDebug.
    void findLogics(bool withDebug);
    // The Logics store's sizes on one line each, under the header line;
    // nothing when the store holds nothing.
    void logLogicsCounts(const char* header, bool headerAlways);
    // "Presolve initial" (the pools and the linked store) and the summary
    // of a MIP presolve.
    void logInitialCounts();
    void logSummary();
    void startReductions(PresolveWorkWrapper& wrapper);
    // MIP mode, before the first round: the continuous column singletons
    // drop the bounds their rows imply, and the singleton passes take those
    // left free or without cost.
    void settleColumnSingletons(PresolveWorkWrapper& wrapper);
    // The singleton driver as the main loop runs it.
    void reduceSingletons(PresolveWorkWrapper& wrapper, bool zeroCostColumns) {
        ReduceSingletons(wrapper, true, true, true, zeroCostColumns, true);
    }
    bool decided() const { return isFinal(status_); }
    void publish();
    void logLine(const char* text);
    void saveOriginal();
    void restoreSaved();
    void checkRestoredSolution(double tolPrimal, double tolDual);
    void fillBasisHead();
    void clear();
    void writeOutcome();
    bool runSlot(char slot, int32_t limit);
    void setSlotLimits();

    struct DroppedBound {
        int32_t index;
        uint8_t key;
        double bound;
    };

    Env* env_;
    int32_t numRows_;
    int32_t numCols_;
    int32_t initialNumRows_;
    int32_t initialNumCols_;
    int32_t numBinaries_ = 0;
    int32_t numIntegers_ = 0;
    int32_t numImpliedIntegers_ = 0;
    int64_t numNonzeros_ = 0;
    PrmIntTable* intParams_;
    PrmDbTable* dblParams_;
    RowColData* rowData_;
    RowColData* colData_;
    double objOffset_;
    Matrix* matrix_;
    Matrix* matrixT_;
    FlagHistory<33>* history_;
    Lu* lu_;
    MipSolution* solution_;
    MipSolutionPool* primalPool_;
    MipSolutionPool* dualPool_;
    MipSolutionPool* rayPool_;
    InfoIntTable* intInfo_;
    InfoDbTable* dblInfo_;
    MipSolution* debugSolution_;
    // The caller's debug solution while debugSolution_ holds the copy mapped
    // into the presolved space (ownDebugSolution_), until postsolve.
    MipSolution* savedDebugSolution_ = nullptr;
    std::unique_ptr<MipSolution> ownDebugSolution_;
    Callback callback_;
    void* callbackData_;
    void* callbackExtra_;

    double tolPrimal_;
    double tolDual_;
    double tolInt_;
    double tolBound_;
    double tolZero_ = 1e-12;
    double tolLoose_ = 1e-4;

    int32_t presolvedNumRows_;
    int32_t presolvedNumCols_;
    int64_t presolvedNumNonzeros_ = 0;
    int32_t presolvedNumBinaries_ = 0;
    int32_t presolvedNumIntegers_ = 0;
    bool mipMode_ = false;
    bool presolveOn_ = false;
    bool primalReductions_ = false;
    bool dualReductions_ = false;
    bool hotstartPrimal_ = false;
    bool hotstartDual_ = false;
    bool hotstart_ = false;
    int32_t level_ = 0;

    MemVector<DroppedBound> infLowerRows_;
    MemVector<DroppedBound> infUpperRows_;
    MemVector<DroppedBound> infLowerCols_;
    MemVector<DroppedBound> infUpperCols_;
    bool origSaved_ = false;
    MemVector<double> origRowCosts_;
    MemVector<double> origColCosts_;
    MemVector<double> origRowLower_;
    MemVector<double> origRowUpper_;
    MemVector<double> origColLower_;
    MemVector<double> origColUpper_;
    // The largest finite side of each row as stated, in its units before
    // any scaling: the sides saved before the reductions, raised by those
    // an activity column's bounds became (see NoteStatedSide).
    MemVector<double> statedRowSide_;
    double origObjOffset_;
    // How far round-off may leave a cost that the postsolve brought back
    // from the value saved before the reductions (see saveOriginal).
    double costRoundOff_ = 0.0;
    static constexpr double kCostRoundOffShare = 1e-12;
    // A cost within this share of the model's own is that cost, scaled.
    static constexpr double kStatedCostShare = 1e-14;
    // How far round-off may leave each row's sides that the postsolve
    // brought back: the share below of the largest sum of terms a side can
    // take in as columns are fixed or substituted into it (see saveOriginal).
    MemVector<double> sideRoundOff_;
    static constexpr double kSideRoundOffShare = 64 * DBL_EPSILON;
    // Sides at or past this magnitude are infinite (the normalisation drops
    // them).
    static constexpr double kInfiniteSide = 1e20;
    // The share of a stated row's tolerance a reduction may leave its row
    // missing by: the rest is for the solves that follow.
    static constexpr double kSideToleranceShare = 0.5;
    double objectiveScale_ = 1.0;
    double objectiveFactor_ = 1.0;
    PresolveActionStack actionStack_;
    bool needsCleaning_ = false;
    bool restoredOpenSide_ = false;
    PresolveStatistics runStats_[2];

    int32_t status_ = 0;
    // The product of the factors the scaling passes of this run gave each
    // row (empty until the first pass).
    std::vector<double> rowScales_;
    bool stopRequested_ = false;
    static constexpr double kNoTimeLimit = 1.7976931348623157e308;
    static constexpr int64_t kPollsPerClockRead = 16;
    double mipTimeLimit_ = kNoTimeLimit;
    double carriedMipTime_ = 0.0;
    int64_t timePolls_ = 0;
    // The stop came from the MIP time limit, not from the user.
    bool timeLimitReached_ = false;
    // Every column went: the empty solution is the optimum.
    bool decided_ = false;
    Logics* logics_ = nullptr;
    PseudoCost* pseudoCost_ = nullptr;
    Inference* inference_ = nullptr;
    BranchLog* branchLog_ = nullptr;
    std::unique_ptr<Logics> ownLogics_;
    // The tables linked before compression, and the compressed ones that
    // stand in for them until the compression is undone.
    Logics* fullLogics_ = nullptr;
    std::unique_ptr<Logics> compressedLogics_;
    PseudoCost* fullPseudoCost_ = nullptr;
    std::unique_ptr<PseudoCost> compressedPseudoCost_;
    Inference* fullInference_ = nullptr;
    std::unique_ptr<Inference> compressedInference_;
    BranchLog* fullBranchLog_ = nullptr;
    std::unique_ptr<BranchLog> compressedBranchLog_;
    // Coefficient changes of the sweeps, for the summary.
    int64_t numTightCoef_ = 0;
    std::unique_ptr<PseudoCost> ownPseudoCost_;
    std::unique_ptr<Inference> ownInference_;
    std::unique_ptr<BranchLog> ownBranchLog_;
    int32_t stamp_ = 0;
    int32_t lastRowChangeStamp_ = -1;
    int32_t lastColChangeStamp_ = -1;
    MemVector<int32_t> rowChangeStamp_;
    MemVector<int32_t> colChangeStamp_;
    MemVector<int64_t> rowChangeCount_;
    MemVector<int64_t> colChangeCount_;
    int32_t kindLastStamp_[kKinds];
    int32_t kindCount_[kKindCounters] = {};
    int32_t slotLimit_[kSlots] = {};
    int32_t slotRuns_[kSlots] = {};
    int32_t rounds_ = 0;
    // The main loop's work view while its rounds run, for the slots' passes.
    PresolveWorkWrapper* slotWrapper_ = nullptr;
    // The row and fix lists of the dominated-singleton pass, which runs
    // several times a presolve: kept between its calls and emptied at each.
    std::unique_ptr<IntIndexList> dominatedRows_;
    std::unique_ptr<IntIndexList> dominatedFixes_;
    PresolveScratch* scratch_ = nullptr;
    // The row and column lists of the singleton driver, which runs dozens of
    // times a presolve: kept between its calls (their entries are written
    // before they are read).
    MemVector<int32_t> singletonRows_;
    MemVector<int32_t> singletonCols_;
    int64_t reductionLimit_ = -1;
    int64_t reductionsMade_ = 0;

    // The record pools: the model's kept ones when the scratch is this
    // run's, else the run's own, made at the first record.
    PresolveRecordPools& recordPools();
    PresolveRecordPools* pools_ = nullptr;
    std::unique_ptr<PresolveRecordPools> ownPools_;
    // The tightening passes: the dominated-fixing routine on one row in
    // less-or-equal form, and the dual fixing twins.
    void fixDominatedScan(int32_t& count, const int32_t* marks, int32_t none, PresolveWorkWrapper& wrapper,
                          PresolveStatistics* stats, bool singletons);
    // Recomputes row i's activity bounds from the current column bounds.
    void refreshRowActivity(int32_t row, PresolveWorkWrapper& wrapper);
    // Helpers of the coefficient passes: a column's activity contribution
    // added (sign 1) or taken out (sign -1) of a row's bounds; the slack
    // values of the kept solutions moved with a coefficient; a row-matrix
    // entry read, written or removed; a row's sides moved with a coefficient
    // change d of the entry v; a redundant row side dropped.
    void addActivityTerm(int32_t row, int32_t col, double a, double sign, PresolveWorkWrapper& wrapper);
    void shiftSlackValues(int32_t row, int32_t col, double delta, PresolveWorkWrapper& wrapper);
    double rowEntry(int32_t row, int32_t col) const;
    void setRowEntry(int32_t row, int32_t col, double value);
    void removeRowEntry(int32_t row, int32_t col, PresolveWorkWrapper& wrapper, PresolveStatistics* stats,
                        int64_t& nonzeroDelta);
    void moveRowBounds(int32_t row, int32_t col, double v, double d);
    void dropRowSide(int32_t row, bool lower, PresolveWorkWrapper& wrapper, PresolveStatistics* stats);
    int32_t tightenRowCoefficients(int32_t row, bool& lowerRedundant, bool& upperRedundant,
                                   CoefficientChanges& changes, int64_t& nonzeroDelta, PresolveWorkWrapper& wrapper,
                                   PresolveStatistics* stats);
    // The bound rounding of all-integer rows that ends the scaling pass.
    void roundIntegerRowBounds(PresolveWorkWrapper& wrapper);
    // The primal tolerance of row i in its current units: a row the scaling
    // multiplied by s holds the round-off of its stated form times s.
    double rowTolerance(int32_t i) const {
        const auto k = static_cast<size_t>(i);
        return k < rowScales_.size() ? tolPrimal_ * std::max(1.0, std::fabs(rowScales_[k])) : tolPrimal_;
    }
    // The margin within which row i counts as held at an end of its
    // activity, in its current units: the primal tolerance of its stated
    // form. A row the scaling divided by 97.5 held within 1e-6 of its end
    // is 1e-4 from it as stated, and its columns fixed there are off by as
    // much as that allows.
    double rowForcingTolerance(int32_t i) const {
        const auto k = static_cast<size_t>(i);
        return k < rowScales_.size() ? tolPrimal_ * std::min(1.0, std::fabs(rowScales_[k])) : tolPrimal_;
    }
    // Turns the bounds a bound shift left on copies of the row and column
    // data into reductions (a column it fixed is also removed); returns how
    // many rows and columns changed.
    int32_t recordShiftedBounds(const RowColData& rowCopy, const RowColData& colCopy, PresolveWorkWrapper& wrapper,
                                PresolveStatistics* stats);
    // Sizes the environment's work-array pools for the problem held when
    // they are too small for it (a caller may not have sized them).
    void ensureWorkPools();
    double sweepSeconds_ = 0.0;
    double dualFixingSeconds_ = 0.0;
    // What the tightening passes took in the run, for the detail log line.
    int32_t forcingRows_ = 0;
    int32_t droppedRowSides_ = 0;
    int32_t impliedFreeRows_ = 0;
    int32_t dominatedSingletons_ = 0;
    int32_t dualFixings_ = 0;
};

}  // namespace mipsolver
