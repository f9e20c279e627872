#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "numeric/CompensatedSum.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class BranchCut;
class Env;
class Logics;
class MipSolution;
class PrmDbTable;
class PrmIntTable;

// Result codes of the propagation steps. Codes 1 to 3 end the caller's
// processing of the node.
enum : int32_t {
    PropUnchanged = 0,       // nothing derived
    PropCutoff = 1,          // the objective bound passes the cutoff
    PropInfeasible = 2,      // primal infeasible
    PropDualInfeasible = 3,  // dual infeasible (a column must move to a missing bound)
    PropChanged = 5,         // at least one bound changed
};

// What one side of DomainProp::Probe reports: the propagation's status, the
// rows and columns whose bounds then differ from the owner's (with the
// working values; the arrays hold a row, a column, each), and the
// propagation's counts.
struct DomainPropProbeSide {
    int32_t status = 0;
    int32_t rowCount = 0;
    int32_t* rowIndices = nullptr;
    uint8_t* rowTypes = nullptr;
    uint8_t* rowKeys = nullptr;
    double* rowLowers = nullptr;
    double* rowUppers = nullptr;
    int32_t columnCount = 0;
    int32_t* columnIndices = nullptr;
    uint8_t* columnTypes = nullptr;
    uint8_t* columnKeys = nullptr;
    double* columnLowers = nullptr;
    double* columnUppers = nullptr;
    int32_t changes = 0;
    int32_t newFiniteBounds = 0;
    int32_t fixings = 0;
    int32_t integerFixings = 0;
    // The matrix entries the side's propagation walked (its work count).
    int64_t work = 0;
};

// How far the incrementally kept data of a DomainProp lies from a
// recomputation from scratch (DomainProp::MeasureDrift).
struct DomainPropDrift {
    // Counts, lengths, active stretches, sources, divisors and memberships
    // that differ.
    int64_t mismatches = 0;
    // The largest |kept - recomputed| over the finite sums (activities, fixed
    // activities, dual bounds and activities, objective data), each divided
    // by max(1, the sum of the magnitudes of its terms).
    double largestSumDrift = 0.0;
    // The first mismatch: the quantity's name and the row or column, or null.
    const char* firstQuantity = nullptr;
    int32_t firstIndex = -1;
};

// The bound-propagation engine of the MIP solver over one problem, owned by a
// tree worker, the branch-and-cut driver or a sub-MIP heuristic.
//
// It keeps a private copy of the keys, bounds and types of every row (slack)
// and column and, around it, the data that makes propagation cheap: the
// minimum and maximum activity of every row as a finite part plus a count of
// infinite terms, the fixed activity, the per-row integrality statistics, the
// bounds of the row duals with the dual activity of every column, the
// objective's activity range, queues of rows and columns waiting for
// propagation, and the sets of rows and columns changed since the last
// hand-over. Every change of a bound or a type goes through ChangeBound or
// ChangeType (or the events they dispatch to), which keep all of it exact.
//
// Positions name rows 0 to numRows - 1, then column j at numRows + j. The
// owner's matrices are reordered in place so that the active entries of every
// row and column (non-free row, non-fixed column) come first. Index lists and
// sparse vectors come from the environment's pools (rows category 0, columns
// category 1), whose dimensions must cover the problem; every other vector is
// counted under memory module 11. Used by the single thread of its owner.
class DomainProp {
public:
    static constexpr int32_t kNumCounters = 21;

    // An empty object over the owner's data; computes nothing. The double
    // parameters give the primal, dual and integrality tolerances; the integer
    // parameters are not read.
    DomainProp(Env* env, int32_t numRows, int32_t numCols, RowColData* rowSource, RowColData* colSource,
               double objectiveConstant, Matrix* colMatrix, Matrix* rowMatrix, const PrmIntTable* intParams,
               const PrmDbTable* dbParams);
    // Empties the index lists first, so that their marks go back to the pools
    // clean.
    ~DomainProp();
    DomainProp(const DomainProp&) = delete;
    DomainProp& operator=(const DomainProp&) = delete;

    // ---- Switches and accessors --------------------------------------------

    int32_t GetNumRows() const { return numRows; }
    int32_t GetNumCols() const { return numCols; }
    // A known solution that every bound change is checked against; null clears.
    void SetDebugSolution(const MipSolution* solution) { debugSolution = solution; }
    // The working column data (keys, bounds, types, costs), for reading.
    const RowColData* GetColumnData() const { return &colData; }
    // The working row data, for reading.
    const RowColData* GetRowData() const { return &rowData; }
    // The owner's per-variable reference values of the significance tests;
    // null pointers detach them.
    void SetReferenceArrays(const MemVector<double>* rowLow, const MemVector<double>* rowHigh,
                            const MemVector<double>* colLow, const MemVector<double>* colHigh);
    void GetReferenceArrays(const MemVector<double>** rowLow, const MemVector<double>** rowHigh,
                            const MemVector<double>** colLow, const MemVector<double>** colHigh) const;
    // The same four arrays under the name the tree worker and the heuristics
    // save and restore them by around trial propagation.
    void SetCounterArrays(const MemVector<double>* rowLow, const MemVector<double>* rowHigh,
                          const MemVector<double>* colLow, const MemVector<double>* colHigh) {
        SetReferenceArrays(rowLow, rowHigh, colLow, colHigh);
    }
    void GetCounterArrays(const MemVector<double>** rowLow, const MemVector<double>** rowHigh,
                          const MemVector<double>** colLow, const MemVector<double>** colHigh) const {
        GetReferenceArrays(rowLow, rowHigh, colLow, colHigh);
    }
    // The owner's global (global set) or local logical structures.
    void SetLogics(Logics* logics, bool global) { (global ? globalLogics : localLogics) = logics; }
    Logics* GetLogics(bool global) const { return global ? globalLogics : localLogics; }
    void SetUseLogics(bool on) { useLogics = on; }
    bool GetUseLogics() const { return useLogics; }
    void SetWorkLimit(int64_t limit) { workLimit = limit; }
    int64_t GetWorkLimit() const { return workLimit; }
    // The owner's look at its clock: called (with data) every so much work
    // of a propagation call, beside the environment's stop request; true
    // ends the call as if its work limit were reached, with the bounds it
    // derived so far. Null leaves the stop request alone.
    using StopPoll = bool (*)(void* data);
    void SetStopPoll(StopPoll poll, void* data) {
        stopPoll = poll;
        stopPollData = data;
    }
    // Both limits mark the objective changed, DBL_MAX (no limit) included.
    void SetObjectiveLimit(double limit) {
        objectiveLimit = limit;
        objectiveChanged = true;
    }
    void SetIncumbentLimit(double limit) {
        incumbentLimit = limit;
        objectiveChanged = true;
    }
    void SetContinuousPass(bool on) { continuousPass = on; }
    bool GetContinuousPass() const { return continuousPass; }
    void SetContinuousRounds(bool on) { continuousRounds = on; }
    bool GetContinuousRounds() const { return continuousRounds; }
    void SetRowSwitch(bool on) { rowStep = on; }
    bool GetRowSwitch() const { return rowStep; }
    void SetAltRowSwitch(bool on) { altRowStep = on; }
    bool GetAltRowSwitch() const { return altRowStep; }
    // With a solution set, the primary row step takes only rows whose slack
    // is basic in it; null clears.
    void SetRowFilter(const MipSolution* solution) { rowFilter = solution; }
    // Whether the significance tests accept any improvement above 1e-6.
    void SetProbeSwitch(bool on) { acceptAnyImprovement = on; }
    bool GetProbeSwitch() const { return acceptAnyImprovement; }
    // The active lengths of the rows and columns and the dual infinity counts
    // of the columns, for reading; callers never resize them.
    const MemVector<int32_t>* GetRowCounts() const { return &rowLength; }
    const MemVector<int32_t>* GetColumnCounts() const { return &colLength; }
    const MemVector<int32_t>* GetDualMinInfCounts() const { return &dualMinInf; }
    const MemVector<int32_t>* GetDualMaxInfCounts() const { return &dualMaxInf; }
    // Every non-fixed column with a nonzero cost has integer type.
    bool AllObjectiveIntegral() const { return objectiveSupport.Nnz() == objIntegerCount; }
    // The work counter: matrix entries walked so far.
    int64_t GetWork() const { return work; }
    // How often the cutoff searched for a scale that makes the costs integral.
    int64_t GetObjectiveScaleSearches() const { return objectiveScaleSearches; }
    // The entries the probes walked forward (applying and deriving) and back
    // (restoring), over the object's life.
    int64_t GetProbeForwardWork() const { return probeForwardWork; }
    int64_t GetProbeRestoreWork() const { return probeRestoreWork; }

    // Statistics counters 0 to 20; another index raises Exc 33 and changes
    // nothing.
    int64_t GetCounter(int32_t index) const;
    void SetCounter(int32_t index, int64_t value);

    // Whether a derived bound is worth applying to the variable at the
    // position: better than the current one by 1e-6, and for a continuous
    // variable also by a relative margin, or (with reference arrays
    // attached) beyond every value recorded for it.
    bool IsLowerTighteningSignificant(int32_t position, uint8_t type, uint8_t key, double lower, double upper,
                                      double newLower) const;
    bool IsUpperTighteningSignificant(int32_t position, uint8_t type, uint8_t key, double lower, double upper,
                                      double newUpper) const;
    // Whether a range of column j this narrow is taken for one value: for an
    // integer always, for a continuous column only while moving across it
    // moves none of its rows by the primal tolerance (a range of 3e-7 under
    // a coefficient of 2800 is 9e-4 of its row).
    bool IsFixingWidth(int32_t j, double width) const;

    // ---- Bound and type changes ---------------------------------------------

    // Applies a change of the key and bounds of the variable at the position,
    // whose old values the caller supplies: a row goes to OnRowBoundChange, a
    // column to OnColumnBoundChange (updateDuals is for rows only). With queue
    // set the change is recorded for propagation and hand-over. A position
    // outside [0, rows + columns) raises Exc 33 before anything changes.
    void ChangeBound(int32_t position, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                     double newLower, double newUpper, bool queue, bool updateDuals);
    // ChangeBound with the old key and bounds read from the working data.
    void SetBound(int32_t position, uint8_t newKey, double newLower, double newUpper, bool queue, bool updateDuals);
    // A type change of the variable at the position: nothing for a row; a
    // column goes to OnColumnTypeChange. Positions are checked as above.
    void ChangeType(int32_t position, uint8_t oldType, uint8_t newType, bool mark);
    // ChangeType with the old type read from the working data.
    void SetType(int32_t position, uint8_t newType, bool mark);

    // The bound-change event of column j (not a position): checks the debug
    // solution, queues, brings activities, fixed activities, statistics, dual
    // data and objective data up to date, tells the global and local Logics
    // about fixings of binaries while they are in use, stores the new values
    // and, with record set and a real change, adds j to the changed columns.
    void OnColumnBoundChange(int32_t j, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                             double newLower, double newUpper, bool record);
    // The same for row i; pushDual carries a change of the row's dual bounds
    // into the dual activities of its columns.
    void OnRowBoundChange(int32_t i, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                          double newLower, double newUpper, bool record, bool pushDual);
    // The type change of column j: integer and binary counts, divisors,
    // equality candidates and objective integrality counts follow; the old
    // type is logged once per column; with mark set the column and its rows
    // join the changed sets. Bounds are never rounded here.
    void OnColumnTypeChange(int32_t j, uint8_t oldType, uint8_t newType, bool mark);

    // Raises Exc 33 after two debug-level log lines when the key and bounds
    // exclude the debug solution's value of the position by more than 1e-6;
    // also when no debug solution of the problem's dimensions is set.
    void CheckDebugSolution(int32_t position, uint8_t key, double lower, double upper) const;
    // CheckDebugSolution for every row, then every column.
    void CheckAllAgainstDebugSolution() const;

    // Empties the singleton and empty lists, both queues and both changed sets.
    void ClearIndexSets();
    // Marks every non-free row and every non-fixed column changed, in index
    // order, after emptying the changed sets.
    void MarkAllChanged();

    // ---- Queues and exported changes -----------------------------------------

    // Keeps a copy of both propagation queues; RestoreQueues puts it back (as
    // often as asked; empty queues before any SaveQueues).
    void SaveQueues();
    void RestoreQueues();
    // The changed rows (columns) whose working type, key or bounds differ
    // from the owner's, with the owner's values (GetChanged...) or the working
    // values (GetPropagated...), in changed-list order; returns the count.
    // Each array has room for every row (column).
    int32_t GetChangedRows(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers, double* uppers) const;
    int32_t GetChangedColumns(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers, double* uppers) const;
    // The propagated rows and columns into the branch-and-cut driver's
    // global bounds (its setters, without notifying this object; fixings
    // recorded in the Logics unless this object records them itself).
    void ApplyChangesToBranchCut(BranchCut& branchCut) const;
    int32_t GetPropagatedRows(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                              double* uppers) const;
    int32_t GetPropagatedColumns(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                 double* uppers) const;

    // ---- Activity queries (no side effects; positions are not checked) ------

    // The range the variable at the position can take given the rows'
    // activities: a row's range from its bounds and activity (rounded outward
    // to its divisor), a column's from its bounds and the slack of its rows;
    // step is the column's implied value step.
    void GetImpliedRange(int32_t position, double* upper, double* lower, double* step) const;
    // Every value of the row's activity is an integer.
    bool IsRowIntegral(int32_t row) const;
    // The weight of the rows that a decrease (increase) of the column would
    // push past a bound that is tight in the solution; 0 for rows and fixed
    // columns.
    double DownLockScore(int32_t position, const MipSolution& solution) const;
    double UpLockScore(int32_t position, const MipSolution& solution) const;
    // Whether the column's upper (lower) bound at x keeps every row's
    // activity range meeting the row's bounds; true for rows and fixed
    // columns.
    bool IsUpperBoundFeasible(int32_t position, double x) const;
    bool IsLowerBoundFeasible(int32_t position, double x) const;
    // The rows that can block an increase (up) or a decrease (down) of
    // column j (a column index).
    void CountLocks(int32_t j, int32_t* upLocks, int32_t* downLocks) const;
    // The objective's minimum over the current domain, -DBL_MAX when infinite.
    double GetObjectiveMinActivity() const;

    // ---- Loading and the propagation driver --------------------------------------

    // Copies the owner's row and column data (the stores the object was built
    // over), counts the integer and binary variables, sets every row's
    // largest coefficient spans, orders the active entries first, queues
    // everything and rebuilds all derived data; spends no work.
    void Load(RowColData* sourceRows, RowColData* sourceColumns);
    // One propagation call: rounds of the cutoff test, implications, covers
    // and cliques, rows and dual reductions until nothing changes, a step
    // finds a conflict or the work limit is reached. Returns 0 (nothing
    // changed), 5 (bounds changed: the changed sets list them), 1 (the
    // objective passes the cutoff), 2 (infeasible) or 3 (a column improves
    // the objective without limit); after 1 to 3 the working data equal the
    // owner's again. The counts receive the call's changes, new finite
    // bounds, fixings and integer fixings.
    int32_t DoDomainPropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                                int32_t* integerFixings);
    // The lighter calls: probing's (cutoff test and the quick row step) and
    // the tree worker's after a batch of changes (quick row step and dual
    // step, derived integer bounds not rounded), each at most maxRounds
    // rounds.
    int32_t ProbePropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings, int32_t* integerFixings,
                             int32_t maxRounds);
    int32_t QuickPropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings, int32_t* integerFixings,
                             int32_t maxRounds);
    // The row step: implied integers, singleton and empty rows, then the
    // queued rows (forcing rows, redundant sides, integral rows rounded),
    // the objective row and the column bounds of the rows with at most one
    // infinite term on a side, pass after pass.
    int32_t PropagateRows();
    // The row step of the lighter calls: redundancy and column bounds only.
    int32_t QuickPropagateRows(int32_t maxPasses);
    // The dual step: in the first round the row dual bounds of the
    // continuous columns; then empty columns and the queued columns that no
    // row keeps from the bound their cost prefers are fixed there.
    int32_t PropagateDual(bool firstRound);

    // What propagation derives when the variable at the position has its
    // upper bound lowered to downValue (down side), and separately its lower
    // bound raised to upValue (up side). Each side's trial bound is written
    // into the working data and into the owner's store of its kind
    // (rowStore or columnStore), propagated (ProbePropagation with maxRounds
    // when useProbePropagation is 1, else DoDomainPropagation), exported
    // unless it conflicts, and taken back; a trial value beyond the opposite
    // bound by more than the primal tolerance gives that side status 2
    // without propagating. With rowMode 0 row sides are tightened instead of
    // freed during the probe. The object, the owner's stores, the pending
    // queues and the switches end as they were.
    void Probe(RowColData* rowStore, RowColData* columnStore, int32_t position, double downValue, double upValue,
               DomainPropProbeSide* down, DomainPropProbeSide* up, int32_t useProbePropagation, int32_t maxRounds,
               int32_t rowMode);

    // ---- Propagation steps ------------------------------------------------------
    //
    // Each returns one of the result codes above. The steps that derive
    // column bounds from one row write them straight into the working column
    // data and log every changed position once (the changed set over all
    // positions, with its old key and bounds); their caller either replays
    // the logged changes as bound changes or gives the old values back.

    // Tighter column bounds from row r: 2 when the row cannot be met, or a
    // derived bound crosses the opposite one by more than 100 x the primal
    // tolerance (bounds written before stay, logged); 0 otherwise.
    int32_t PropagateSingleRow(int32_t row, IntIndexList& changed, SparseVector<char>& keyLog,
                               SparseVector<double>& lowerLog, SparseVector<double>& upperLog);
    // Adds row r's activity over its active entries to the accumulators.
    void ComputeRowActivity(int32_t row, int32_t* maxInf, int32_t* minInf, double* maxAct, double* minAct);

    // The objective bound the solutions still wanted must stay below: the
    // smaller limit, moved one grid step down (plus a margin) when every cost
    // column is integer and the costs lie on a grid, and never above the
    // objective's maximum over the domain plus a margin; DBL_MAX for none.
    double GetObjectiveCutoff();
    // Whether the objective grid is known (scale and step both set); looks
    // for it when it is not.
    bool FindObjectiveStep();
    // Looks for a factor that makes every cost integral.
    bool FindObjectiveScale();
    // The gcd of the scaled costs into the objective step.
    void ComputeObjectiveGcd();
    // Whether moving the upper (lower) bound of the column at the position to
    // x would raise the objective's minimum past the cutoff.
    bool UpperBoundViolatesCutoff(int32_t position, double x);
    bool LowerBoundViolatesCutoff(int32_t position, double x);

    // The objective as the row objective <= cutoff: 1 when its minimum passes
    // the cutoff, 2 when a derived bound is infeasible (the derived changes
    // stay in the working data and the logs for the caller to give back),
    // else 0 or 5 with every derived change replayed as a bound change.
    int32_t PropagateObjectiveRow(IntIndexList& changed, SparseVector<char>& keyLog, SparseVector<double>& lowerLog,
                                  SparseVector<double>& upperLog);
    // Checks the rows without active entries against their fixed activity
    // (2 when one is violated) and frees (or fixes) at most one of them.
    int32_t ProcessEmptyRows();
    // Turns rows with one active entry into bounds on its column and frees
    // them; 2 when the bounds cross.
    int32_t ProcessSingletonRows();
    // Fixes every column without an entry in a constrained row at the bound
    // its cost prefers; 3 when that bound is missing (the column is left).
    int32_t FixEmptyColumns();
    // Turns the continuous column of an integral equation into an integer
    // when the other coefficients and the right-hand side force it, and
    // rounds its bounds; 2 when the rounded bounds cross.
    int32_t DetectImpliedIntegers();

    // The fixed binaries' consequences through the covers and cliques of the
    // global, then the local logical store: violated covers are infeasible
    // (2), the free members of tight ones are fixed so that their literals
    // are 0; fixCount counts them. The limit is not read.
    int32_t PropagateLogics(int32_t* fixCount, int64_t limit);
    // The fixed binaries' consequences through the implications of both
    // logical stores, applied as bound changes. The queue starts with the
    // binaries whose fixing was undone since the last call (all: every
    // position); the counts are increased, never reset. workLeft is not read.
    int32_t PropagateImplications(int32_t* applied, int32_t* newSide, int32_t* fixed, int32_t* fixedInteger,
                                  int64_t workLeft, bool all);

    // Row dual bounds from the reduced-cost sign conditions of the
    // continuous singleton columns, then of the continuous candidate columns;
    // every row whose dual bound changes joins changedDualRows once. 3 when
    // a row's dual bounds cross.
    int32_t PropagateDualBounds(IntIndexList& changedDualRows);
    int32_t DualBoundsFromSingleton(int32_t j, IntIndexList& changedDualRows);
    int32_t DualBoundsFromColumn(int32_t j, IntIndexList& changedDualRows);

    // Whether lowering the upper bound (raising the lower bound) of the
    // column at the position to target leaves the domain feasible, following
    // the derived consequences recursively to maxDepth levels, maxRows rows
    // per level and the work budget. A change past the objective cutoff sets
    // *cutoffHit. The bounds the probe derived on the way (consequences of
    // the change) are recorded in the three implied vectors, indexed by
    // column, the tightest kept. The object is left exactly as it was, but
    // for its work counter.
    bool ProbeUpperBound(int32_t position, double target, int32_t depth, int32_t maxDepth, int32_t maxRows,
                         int64_t budget, SparseVector<char>* impliedKeys, SparseVector<double>* impliedLowers,
                         SparseVector<double>* impliedUppers, uint8_t* cutoffHit);
    bool ProbeLowerBound(int32_t position, double target, int32_t depth, int32_t maxDepth, int32_t maxRows,
                         int64_t budget, SparseVector<char>* impliedKeys, SparseVector<double>* impliedLowers,
                         SparseVector<double>* impliedUppers, uint8_t* cutoffHit);

    // ---- Rebuilds, requeue and reset ------------------------------------------

    // Recomputes the row activities, fixed activities, statistics, divisors,
    // equality candidates and objective data from the working data.
    void RebuildActivities();
    // Recomputes the row dual bounds from the rows' keys and every column's
    // dual activity.
    void RebuildDualBounds();
    // Queues every non-free row and non-fixed column, then both rebuilds.
    void RebuildAndQueueAll();
    // Puts the owner's key and bounds back into every changed row and column
    // that differs from them (without queueing), and undoes the logged column
    // type changes; the changed sets and type logs stay.
    void ResetToSource(bool updateDuals);

    // The self-test: the count sets and the active stretches are checked,
    // then every derived value is compared with a recomputation
    // (RebuildAndQueueAll, which stays: everything ends queued): counts,
    // sources and memberships exactly, sums within max(0.001, 1e-7 of their
    // magnitude), fixed activities within 0.001. With checkSource the working
    // keys and bounds must equal the owner's too. The first mismatch raises
    // Exc 33 after a debug-level log line.
    void CheckConsistency(bool checkSource);

    // Compares the kept data with a recomputation (lengths and active
    // stretches, both rebuilds) and leaves the object exactly as it was. The
    // columns' dual activities are compared only while they follow the rows'
    // dual bounds (no row change left them behind since RebuildDualBounds).
    // The self-check of the tests; an owner may call it wherever no change
    // is half applied (the end of a propagation call), on a sample of calls
    // in builds with assertions on.
    DomainPropDrift MeasureDrift();

private:
    // The tests' access, among it the loading steps until the propagation
    // driver's Load exists.
    friend struct DomainPropTestAccess;

    // One major vector of a matrix, its entries writable in place.
    struct Vector {
        int32_t* idx;
        double* val;
        int32_t len;
    };
    static Vector vectorOf(Matrix* m, int32_t k) {
        const int64_t begin = m->GetBegins()[k];
        return {m->EditIndices() + begin, m->EditValues() + begin, m->GetLengths()[k]};
    }
    // floor(x) == x, without the longer inline floor: below 2^52 the
    // truncation is exact, above it every double is whole.
    static bool wholeNumber(double x) {
        return std::fabs(x) < 9.0e18 ? static_cast<double>(static_cast<int64_t>(x)) == x : !std::isnan(x);
    }
    // Both bounds whole, the binary domain [0, 1] tested first.
    static bool wholeBounds(double L, double U) {
        return (L == 0.0 && U == 1.0) || (wholeNumber(L) && wholeNumber(U));
    }
    // isIntegral(x, tol), rounding by truncation where that is exact: for
    // |x| below 2^52, x + 0.5 (x - 0.5 below 0) truncates to the integer
    // that nearestInteger gives (its zero perhaps of the other sign, which
    // leaves x minus it as it is).
    static bool integralWithin(double x, double tol) {
        if (!(std::fabs(x) < 4.0e15)) return isIntegral(x, tol);
        const double r = static_cast<double>(static_cast<int64_t>(x > 0 ? x + 0.5 : x - 0.5));
        return std::fabs(x - r) <= tol;
    }
    static void exchange(Vector& v, int32_t p, int32_t q) {
        std::swap(v.idx[p], v.idx[q]);
        std::swap(v.val[p], v.val[q]);
    }
    // The same within row i (column j), keeping the entry offset maps.
    void exchangeInRow(int32_t i, Vector& row, int32_t p, int32_t q);
    void exchangeInColumn(int32_t j, Vector& col, int32_t p, int32_t q);
    // The offset of column j in row i by the maps, for the entry at offset e
    // of j's column vector, or -1 when the maps do not know it or it lies
    // outside [from, to). The maps are built at the first walk long enough
    // to pay for them.
    int32_t knownOffsetInRow(int32_t j, int32_t e, const Vector& row, int32_t from, int32_t to);
    // The offset of row i in column j, for the entry at offset e of i's row.
    int32_t knownOffsetInColumn(int32_t i, int32_t e, const Vector& col, int32_t from, int32_t to);
    void buildEntryOffsets();

    // Primal bookkeeping: lengths, activities, fixing, row activation.
    void ComputeRowLengths();
    void ComputeColumnLengths();
    void RecomputeRowActivity(int32_t i);
    // The finite part of row i's minimum (minSide) or maximum activity from
    // the working bounds.
    double exactFinitePart(int32_t i, bool minSide) const;
    // Recomputes the activities of the rows whose kept sums cancelled down
    // to a sliver of their terms; only where every working bound has gone
    // through the events (not while a step's logged changes wait for their
    // replay, nor inside a probe, which must give back what it found).
    void refreshStaleActivities();
    // Column j's lower and upper bound changes in the row activities and the
    // objective's range, one walk of its entries for both.
    void UpdateForBoundChange(int32_t j, uint8_t oldKey, uint8_t newKey, double oldLower, double newLower,
                              double oldUpper, double newUpper);
    void FixColumn(int32_t j, double value);
    void UnfixColumn(int32_t j, double oldValue);
    void ActivateRow(int32_t i);
    void DeactivateRow(int32_t i);

    // Dual bookkeeping.
    void ResetRowDualBounds(int32_t i);
    void ResetRowDualBoundsFromSource(int32_t i);
    void UpdateRowDualBounds(int32_t i, uint8_t newKey, bool pushDual);
    void OnRowDualLowerChange(int32_t i, double oldValue, double newValue, int32_t oldSource, int32_t newSource);
    void OnRowDualUpperChange(int32_t i, double oldValue, double newValue, int32_t oldSource, int32_t newSource);
    void RecomputeColumnDualActivity(int32_t j, bool log);

    // One side of Probe.
    void probeSide(RowColData* rowStore, RowColData* columnStore, int32_t position, bool downSide, double value,
                   DomainPropProbeSide* out, int32_t useProbePropagation, int32_t maxRounds,
                   const MipSolution* savedDebug);

    // Inside a propagation call, every so much work: a stop ends the call
    // through its work limit, which the call puts back at its end, and ends
    // the logics step, which has no work limit of its own.
    void pollStop();
    // The frame of every propagation call around its rounds (kind 0: the
    // full driver, 1: probing's, 2: the quick one).
    int32_t propagationCall(int32_t kind, int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                            int32_t* integerFixings, int32_t maxRounds);
    // The objective's minimum passes the cutoff.
    bool objectivePastCutoff();
    // Replays (result not 1 to 3) or gives back the logged changes of a row
    // derivation, newest first, with the counters of the replay.
    void applyLoggedChanges(int32_t result, bool* changed);
    // The per-row tests of the row step on row r; returns 0, 5 or 2.
    int32_t examineRow(int32_t r, bool full, bool* again);
    // The column bounds of the second-stage rows; returns 0, 5 or 2.
    int32_t tightenSecondStage(bool* again);
    // Rounds the sides of a row whose activity takes integral steps; 2 when
    // an equation cannot be met.
    int32_t roundIntegerRow(int32_t r);
    // The dual data back to the rows' keys for the rows whose dual bounds a
    // column derived in this call.
    void resetDerivedDualBounds(const IntIndexList& rows);

    // One row side's bounds for column j from the local activity of a row
    // (the single-row derivation and the objective row); 0 or 2.
    int32_t DeriveColumnBounds(IntIndexList& changed, SparseVector<char>& keyLog, SparseVector<double>& lowerLog,
                               SparseVector<double>& upperLog, int32_t j, double a, int32_t* count,
                               bool* lowerSideUsed, bool* upperSideUsed, uint8_t* types, uint8_t* keys,
                               double* lowers, double* uppers, int32_t* maxInf, int32_t* minInf, double* maxAct,
                               double* minAct, bool rowHasLower, bool rowHasUpper, double rowLower,
                               double rowUpper);
    // Gives every logged column its old key and bounds back (entries logged
    // with key 127 are skipped), elements included.
    void restoreLoggedColumns(const IntIndexList& changed, const SparseVector<char>& keyLog,
                              const SparseVector<double>& lowerLog, const SparseVector<double>& upperLog);
    // A dual bound of row i changed by column j: the dual activities of the
    // row's columns, the changed set and the stored value; 3 on a crossing.
    int32_t setRowDualBound(int32_t i, bool lowerSide, double value, int32_t source, IntIndexList& changedDualRows);
    // Applies an implied lower (upper) bound b to the variable at q; the
    // result goes into *result.
    void applyImpliedLower(int32_t q, double b, bool atOne, int32_t* result, int32_t* applied, int32_t* newSide,
                           int32_t* fixed, int32_t* fixedInteger);
    void applyImpliedUpper(int32_t q, double b, bool atOne, int32_t* result, int32_t* applied, int32_t* newSide,
                           int32_t* fixed, int32_t* fixedInteger);
    // Both probes.
    bool probe(bool upperSide, int32_t position, double target, int32_t depth, int32_t maxDepth, int32_t maxRows,
               int64_t budget, SparseVector<char>* impliedKeys, SparseVector<double>* impliedLowers,
               SparseVector<double>* impliedUppers, uint8_t* cutoffHit);
    // Moves column j's bounds from (k0, l0, u0) to (k1, l1, u1) in the row
    // activities (finite parts saved on the probe trail first) and the
    // objective activity, without any event.
    void probeShiftColumn(int32_t j, uint8_t k0, double l0, double u0, uint8_t k1, double l1, double u1);
    // The row and objective infinity counts of a key change of column j
    // (only the finiteness of its bounds matters).
    void reverseInfinityCounts(int32_t j, uint8_t from, uint8_t to);

    // Adds a cost column's |c| (U - L) to the largest reach, or notes a column
    // that lacks a bound or, being an integer, has a fractional one.
    static void noteObjectiveReach(double c, uint8_t type, uint8_t key, double L, double U, double* largest,
                                   bool* other);

    // Checked builds: raises the internal error unless every active entry of
    // the row is counted by its kept reach and fits each open side's slack
    // on a recomputed activity.
    void checkRowReach(int32_t row, double reach, bool lowerSideOpen, bool upperSideOpen) const;
    // Whether a column with this domain may count in a row's kept reach: two
    // bounds within the infinity bound, integral ones for an integer.
    bool reachEligible(uint8_t type, uint8_t key, double L, double U) const {
        return HasLowerBound(key) && HasUpperBound(key) && L >= -infinityBound && U <= infinityBound &&
               (!IsIntegerType(type) || wholeBounds(L, U));
    }

    // Helpers.
    void checkPosition(int32_t position) const;
    void setRowDualBoundsFromKey(int32_t i, uint8_t key, double cost);
    void onRowDualChange(int32_t i, double oldValue, double newValue, int32_t oldSource, int32_t newSource,
                         bool lowerSide);
    void logColumnDuals(int32_t j);
    void clearColumnDuals(int32_t j);
    void addEntryStatistics(int32_t i, uint8_t type, double a, bool unknownDivisorBecomesGcd);
    void removeEntryStatistics(int32_t i, uint8_t type, double a);
    void updateRowLengthLists(int32_t i);
    void updateColumnLengthLists(int32_t j);
    void updateEqualityCandidate(int32_t i);
    bool isEqualityCandidate(int32_t i) const;
    void notifyLogics(int32_t j, uint8_t oldKey, double oldLower, uint8_t newKey, double newLower, bool binary);
    int32_t exportRows(bool working, int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                       double* uppers) const;
    int32_t exportColumns(bool working, int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                          double* uppers) const;
    double lockScore(int32_t position, const MipSolution& solution, bool down) const;
    bool isBoundFeasible(int32_t position, double x, bool upperSide) const;

    // ---- Members, in the order they are built -------------------------------

    Env* env;
    int32_t numRows;
    int32_t numCols;
    int32_t numIntegerVars = 0;
    int32_t numBinaryVars = 0;
    int32_t status = 0;
    RowColData* rowSource;
    RowColData* colSource;
    RowColData rowData;
    RowColData colData;
    double objectiveConstant;
    // The objective's running sums take terms of any size and give them back
    // (a fixed column's cost times its value, a bound's term): compensated,
    // so that one huge cost moving in and out does not eat the others.
    CompensatedSum objectiveOffset;
    MemVector<int32_t> rowLength;
    MemVector<int32_t> colLength;
    Matrix* colMatrix;
    Matrix* rowMatrix;
    MemVector<double> minActivity;
    MemVector<double> maxActivity;
    MemVector<int32_t> minActivityInf;
    MemVector<int32_t> maxActivityInf;
    MemVector<double> minNegRange;
    MemVector<double> maxPosRange;
    MemVector<double> dualLower;
    MemVector<double> dualUpper;
    MemVector<int32_t> dualLowerSource;
    MemVector<int32_t> dualUpperSource;
    MemVector<double> dualMinActivity;
    MemVector<double> dualMaxActivity;
    MemVector<int32_t> dualMinInf;
    MemVector<int32_t> dualMaxInf;
    MemVector<int32_t> nonUnitCount;
    MemVector<int32_t> integerCount;
    MemVector<int32_t> binaryCount;
    MemVector<double> fixedActivity;
    SparseVector<char> rowTypeLog;
    SparseVector<char> colTypeLog;
    IntIndexList equalityCandidates;
    IntIndexList singletonRows;
    IntIndexList singletonCols;
    IntIndexList emptyRows;
    IntIndexList emptyCols;
    IntIndexList rowQueue;
    IntIndexList colQueue;
    IntIndexList savedRowQueue;
    IntIndexList savedColQueue;
    IntIndexList changedRows;
    IntIndexList changedCols;
    SparseVector<double> dualMinLog;
    SparseVector<double> dualMaxLog;
    SparseVector<int32_t> dualMinInfLog;
    SparseVector<int32_t> dualMaxInfLog;
    IntIndexList dualCandidates;
    IntIndexList objectiveSupport;
    int32_t objMaxInf = 0;
    int32_t objMinInf = 0;
    CompensatedSum objMaxActivity = 0.0;
    CompensatedSum objMinActivity = 0.0;
    int64_t objectiveScaleMark = -1;
    double objectiveStep = 0.0;
    double objectiveScale = 0.0;
    int32_t objIntegerCount = 0;
    int32_t objIntegralCount = 0;
    // While objSpanKnown: every column of the objective's support has two
    // bounds (integral ones for an integer) and objSpan is at least the
    // largest |c| (U - L) among them. Set by a walk of the objective row,
    // raised by every bound change since.
    double objSpan = 0.0;
    bool objSpanKnown = false;
    MemVector<int32_t> nonIntegralCount;
    MemVector<double> rowDivisor;
    const MipSolution* rowFilter = nullptr;
    bool rowStep = true;
    bool altRowStep = false;
    bool acceptAnyImprovement = false;
    bool continuousPass = true;
    bool continuousRounds = true;
    bool objectiveChanged = true;
    bool noRounding = false;
    double objectiveLimit = DBL_MAX;
    double incumbentLimit = DBL_MAX;
    const MemVector<double>* refRowLow = nullptr;
    const MemVector<double>* refRowHigh = nullptr;
    const MemVector<double>* refColLow = nullptr;
    const MemVector<double>* refColHigh = nullptr;
    Logics* globalLogics = nullptr;
    Logics* localLogics = nullptr;
    bool useLogics = false;
    MemVector<int32_t> unfixedBinaries;
    int64_t counters[kNumCounters] = {};
    int64_t workLimit = INT64_MAX;
    int64_t work = 0;
    StopPoll stopPoll = nullptr;
    void* stopPollData = nullptr;
    bool inPropagationCall = false;
    // Set by a stop seen inside the current call.
    bool stopSeen = false;
    // The work of the calls before the current one, and the total at which
    // the next look at the clock is due.
    int64_t workBeforeCall = 0;
    int64_t nextStopPoll = 0;
    MemVector<int32_t> probeTrailRows;
    MemVector<double> probeTrailMin;
    MemVector<double> probeTrailMax;
    const MipSolution* debugSolution = nullptr;
    double primalTol;
    double dualTol;
    double integralityTol;
    double feasTol;
    double coefEps;
    double infinityBound;
    double significanceRatio;
    double integralEps;
    bool divisorSwitch = true;
    int32_t divisorPeriod;
    // A row's dual bounds changed without being pushed into its columns: the
    // columns' dual activities follow their rows again after RebuildDualBounds.
    bool columnDualsStale = false;
    int64_t objectiveScaleSearches = 0;
    int64_t probeForwardWork = 0;
    int64_t probeRestoreWork = 0;
    // The implications of one fixed binary and one logical store: lower-bound
    // pairs and upper-bound pairs, kept for reuse between calls.
    MemVector<int32_t> impliedLowerIndices;
    MemVector<double> impliedLowerValues;
    MemVector<int32_t> impliedUpperIndices;
    MemVector<double> impliedUpperValues;
    // Work lists of the row step, over positions (changes) and rows.
    IntIndexList stepChanged;
    SparseVector<char> stepKeys;
    SparseVector<double> stepLowers;
    SparseVector<double> stepUppers;
    // Work lists of a probe level's row derivations, over positions: a level
    // empties them before each row and is done with them before it probes
    // deeper, so one set serves every level without taking pooled arrays at
    // each call.
    IntIndexList probeChanged;
    SparseVector<char> probeKeys;
    SparseVector<double> probeLowers;
    SparseVector<double> probeUppers;
    IntIndexList secondStage;
    IntIndexList dualRows;
    // Rows whose kept activities lost their precision to cancellation.
    IntIndexList staleActivityRows;
    // Set while Probe runs.
    bool inProbe = false;
    // Per row, at least the largest |a| (U - L) over its active entries while
    // every one of them has two bounds within the infinity bound (integral
    // ones for an integer); -1 when unknown. Set by the row's derivation,
    // its activation and the rebuild, raised by every bound change that
    // widens a domain.
    MemVector<double> rowReach;
    // The integral multipliers of the row coefficients the integer-scale
    // search met, by value: a power of two of slots, about two per stored
    // matrix entry, from 64 to 4096.
    uint32_t scaleMemoSize;
    MemVector<double> scaleMemoValues;
    MemVector<double> scaleMemoMultipliers;
    // The columns of continuous type, fixed ones included (every column
    // until the first rebuild).
    int32_t continuousCount = 0;
    // Where each matrix entry sits in the other orientation, by storage slot:
    // for the column matrix's slot of entry (i, j), the offset of j in row i;
    // for the row matrix's slot of (i, j), the offset of i in column j. Built
    // at the first long walk after a Load and kept by every exchange, so that
    // fixing a column finds its entries in rows of thousands at once: the
    // walk the fixings and
    // unfixings did made a clique's fixing, and its undoing, quadratic in the
    // row length. A lookup is checked against the matrix and falls back to
    // the walk (and a mismatch drops the maps), so they cost time when stale,
    // never a wrong position; the work counted stays the walk's.
    MemVector<int32_t> rowOffsetOfColEntry;
    MemVector<int32_t> colOffsetOfRowEntry;
    bool entryOffsetsKnown = false;
    // Whether they were built (or dropped) since the last Load.
    bool entryOffsetsTried = false;
    // Inside the bound probes, which move bounds without the events: the
    // kept reaches are neither read nor set there.
    int32_t eventlessDepth = 0;
};

// The per-entry bookkeeping of the fixing, unfixing and freeing events,
// here so that the events of every file inline it.

inline void DomainProp::addEntryStatistics(int32_t i, uint8_t type, double a, bool unknownDivisorBecomesGcd) {
    const bool integral = integralWithin(a, integralEps);
    if (IsIntegerType(type)) {
        ++integerCount[i];
        if (integral) {
            double& d = rowDivisor[i];
            if (d == 0.0)
                d = nearestInteger(std::fabs(a));
            else if ((d > 0.0 || unknownDivisorBecomesGcd) && d != 1.0)  // gcd(1, a) is 1
                d = d == -1.0 ? 1.0 : gcdOfRounded(d, a);  // the unknown -1 rounds to 1 as well
        } else {
            ++nonIntegralCount[i];
        }
    } else if (!integral) {
        ++nonIntegralCount[i];
    }
    if (type == VnlVarTypeBin) ++binaryCount[i];
    if (std::fabs(a) != 1.0) ++nonUnitCount[i];
}

inline void DomainProp::removeEntryStatistics(int32_t i, uint8_t type, double a) {
    if (IsIntegerType(type)) --integerCount[i];
    if (!integralWithin(a, integralEps)) --nonIntegralCount[i];
    if (type == VnlVarTypeBin) --binaryCount[i];
    if (std::fabs(a) != 1.0) --nonUnitCount[i];
}

// A row (column) is in the singleton list only at active length 1 and in
// the empty list only at 0: a length that moves by one between values of 2
// or more leaves both lists as they are, and the callers pass over the
// update then.
inline void DomainProp::updateRowLengthLists(int32_t i) {
    const int32_t n = rowLength[i];
    if (n == 1)
        singletonRows.Add(i);
    else
        singletonRows.Remove(i);
    if (n == 0)
        emptyRows.Add(i);
    else
        emptyRows.Remove(i);
}

inline void DomainProp::updateColumnLengthLists(int32_t j) {
    const int32_t n = colLength[j];
    if (n == 1)
        singletonCols.Add(j);
    else
        singletonCols.Remove(j);
    if (n == 0)
        emptyCols.Add(j);
    else
        emptyCols.Remove(j);
}

inline bool DomainProp::isEqualityCandidate(int32_t i) const {
    const int32_t n = rowLength[i];
    if (rowData.GetBoundKeys()[i] != VnlBndFx || n <= 1 || n != integerCount[i] + 1) return false;
    return nonIntegralCount[i] <= (n == 2 ? 2 : 1);
}

inline void DomainProp::updateEqualityCandidate(int32_t i) {
    if (isEqualityCandidate(i))
        equalityCandidates.Add(i);
    else
        equalityCandidates.Remove(i);
}

}  // namespace mipsolver
