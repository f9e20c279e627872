#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "memmanager/MemStl.h"
#include "mip/MipStatistics.h"
#include "mip/logics/Logics.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/Timer.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

class CutPool;
class DomainProp;
class Matrix;
class MipSolutionPool;
class Node;
class Tree;
class TreeWorker;

// What the callback receives instead of its data pointer at the end of a
// node (VnlWhereOptMipNodeProcessEnd): a non-zero reply stops the run.
struct NodeEndInfo {
    int32_t kind = 5;
    int32_t reply = 0;
    int32_t zeros1[3] = {};
    InfoIntTable* intInfo = nullptr;
    InfoDbTable* dbInfo = nullptr;
    void* driver = nullptr;
    void* driverAgain = nullptr;
    void* worker = nullptr;
    void* unused = nullptr;
    int32_t zeros2[7] = {};
};

// The driver's view of one worker: its scheduling state and whether its
// node loop has returned.
enum class WorkerState : uint32_t { New = 0, Idle = 1, Running = 2, NoWork = 3 };

struct WorkerSlot {
    WorkerSlot() = default;
    WorkerSlot(const WorkerSlot& other) : state(other.state), done(other.done.load()) {}
    WorkerSlot& operator=(const WorkerSlot& other) {
        state = other.state;
        done.store(other.done.load());
        return *this;
    }
    WorkerState state = WorkerState::New;
    std::atomic<bool> done{false};
};

// One branch-and-cut search over the presolved problem of a MIP solve. The
// driver keeps what outlives a node: the global bounds, the root LP
// solution, the solution pools, the master history tables and logical
// structures, the observed value ranges and the statistics. One tree worker
// processes the nodes; its node loop runs inside RunWorker on the caller's
// thread. The run ends with the return code (0 or a stop code), the pool
// statuses and the information items.
//
// A driver built from the environment and the sizes alone has no problem:
// it keeps statistics, tables and weights for tree workers run by hand, and
// Run raises VnlRetPosBug.
class BranchCut {
public:
    using Callback = MipCallback;
    // Worker results the driver acts on.
    enum : int32_t {
        ResultBranched = 0,
        ResultStop = 1,
        ResultCutOff = 4,
        ResultInfeasible = 5,
        ResultInteger = 6,
        ResultIntegerByBranching = 7,
        ResultInfeasibleOrUnbounded = 8,
        ResultIterationLimit = 9,
        ResultTimeLimit = 10,
        ResultNumerical = 11,
        ResultDelayed = 12,
    };

    BranchCut(Env* parent, EnvBase* log, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
              const PrmDbTable* prmDb, RowColData* rowData, RowColData* colData, double objOffset, Matrix* matrix,
              Matrix* matrixT, const MipSolution* rootSolution, MipSolutionPool* primalPool,
              MipSolutionPool* infeasiblePool, MipSolutionPool* dualPool, MipSolutionPool* farkasPool, Tree* tree,
              CutPool* firstCutPool, CutPool* secondCutPool, InfoIntTable* infoInt, InfoDbTable* infoDb,
              int32_t subMipLevel, MipSolution* debugSolution, Callback callback, void* callbackData,
              void* callbackOwner);
    BranchCut(Env* parent, int32_t rows, int32_t cols, int32_t subMipLevel);
    ~BranchCut();
    BranchCut(const BranchCut&) = delete;
    BranchCut& operator=(const BranchCut&) = delete;

    // ---- The run -----------------------------------------------------------------

    void Run();
    int32_t GetReturnCode() const { return returnCode_; }
    bool IsRestartRequested() const { return restartFlag_; }
    void SetRestartCount(int32_t count) { restartCount_ = count; }
    int32_t GetRestartCount() const { return restartCount_; }
    // In a restarted run: the columns fixed and the rows removed by the
    // restart that built its problem.
    void SetRestartReductions(int64_t fixedColumns, int64_t removedRows) {
        restartFixedColumns_ = fixedColumns;
        restartRemovedRows_ = removedRows;
    }
    int64_t GetRestartFixedColumns() const { return restartFixedColumns_; }
    int64_t GetRestartRemovedRows() const { return restartRemovedRows_; }
    // Test hook: the next n solves of the root LP re-solve report a
    // numerical failure after they ran, so that its fallback runs.
    void FailNextRootLpSolves(int32_t n) { rootLpFailures_ = n; }
    int32_t GetPendingRootLpFailures() const { return rootLpFailures_; }
    // Test hook: the next node dispatched below the root reports numerical
    // trouble whenever it runs, its retry included.
    void FailNextNodeAsNumerical() { numericalNodePending_ = true; }
    // The nodes dropped because they stayed numerical on their retry, and
    // the best bound among them (internal sense; DBL_MAX for none): holes in
    // the proof, whose bound stays in the best bound.
    int64_t GetNumHoles() const { return numHoles_; }
    double GetHoleBound() const { return holeBound_; }
    // The primal pool's status, its solutions' statuses and
    // VnlInfoIntMipSolSta from the root and the pool; returns the status.
    int32_t SetFinalStatus(bool infeasibleOrUnbounded);

    // ---- Problem and tables ------------------------------------------------------

    Env* GetEnv() { return &env_; }
    int32_t GetNumRows() const { return rows_; }
    int32_t GetNumCols() const { return cols_; }
    PrmIntTable& GetIntParams() { return prmInt_; }
    PrmDbTable& GetDbParams() { return prmDb_; }
    RowColData* GetRowBounds() const { return rowData_; }
    RowColData* GetColBounds() const { return colData_; }
    RowColData& GetGlobalRowBounds() { return globalRows_; }
    RowColData& GetGlobalColBounds() { return globalCols_; }
    double GetObjective() const { return objOffset_; }
    Matrix* GetMatrix() const { return matrix_; }
    Matrix* GetTransposedMatrix() const { return matrixT_; }
    Tree* GetTree() const { return tree_; }
    Node* GetRoot() const { return root_; }
    const MipSolution& GetRootSolution() const { return rootSolution_; }
    MipSolution* GetDebugSolution() const { return debugSolution_; }
    // False once a solution as good as the debug solution is known.
    bool IsDebugSolutionActive() const { return debugActive_; }
    DomainProp* GetDomainProp() const { return domainProp_.get(); }
    PseudoCost& GetPseudoCost() { return pseudoCost_; }
    Inference& GetInference() { return inference_; }
    BranchLog& GetBranchLog() { return branchLog_; }
    PseudoCost& GetPseudoCosts() { return pseudoCost_; }
    Inference& GetInferences() { return inference_; }
    BranchLog& GetBranchLogs() { return branchLog_; }
    Logics& GetLogics() { return logics_; }
    // Drops the globally fixed columns from the given store and adds what
    // is left to the master store.
    void MergeLogics(Logics& from);

    // Keeps a copy of root edge weights that cover every row and column;
    // anything else is ignored.
    void StoreRootEdgeWeights(const double* weights, int64_t count);
    bool HasRootEdgeWeights() const { return hasRootEdgeWeights_; }
    const std::vector<double>& GetRootEdgeWeights() const { return rootEdgeWeights_; }
    // Branching weights for the workers, one per row and then per column;
    // any other count is ignored.
    void SetVariableWeights(const double* weights, int64_t count);
    bool HasVariableWeights() const { return weightsGiven_; }
    const std::vector<double>& GetVariableWeights() const { return variableWeights_; }

    // ---- Statistics and information items ----------------------------------------------

    MipStatistics& GetStatistics() { return stats_; }
    // Integer statistic id; the tree counts (65 to 74) and the pool size (76)
    // are computed on reading while a tree is attached.
    int64_t GetIntStat(int32_t id, bool total) const;
    void SetIntStat(int32_t i, int64_t value) { stats_.Int(i) = value; }
    void AddIntStat(int32_t i, int64_t value) { stats_.Int(i) = value + GetIntStat(i, false); }
    int64_t GetPrevIntStat(int32_t i) const { return stats_.PrevInt(i); }
    void SetPrevIntStat(int32_t i, int64_t value) { stats_.PrevInt(i) = value; }
    // Double statistic k (0 to 12): 8 and 9 are the gaps, 11 the effective
    // cutoff; setting 1 or 10 also sets the propagation's limits.
    double GetDbStat(int32_t k) const;
    void SetDbStat(int32_t k, double value);
    double GetActivityTime(int32_t k, bool total) const {
        return stats_.ActivityTime(k) + (total ? stats_.PrevActivityTime(k) : 0.0);
    }
    void SetActivityTime(int32_t k, double seconds) { stats_.ActivityTime(k) = seconds; }
    void AddActivityTime(int32_t k, double seconds) { stats_.ActivityTime(k) += seconds; }
    void SetPrevActivityTime(int32_t k, double seconds) { stats_.PrevActivityTime(k) = seconds; }
    double GetPrevRunTime(bool mip) const { return mip ? stats_.PrevMipTime() : stats_.PrevBranchCutTime(); }
    void SetPrevRunTime(double seconds, bool mip) {
        (mip ? stats_.PrevMipTime() : stats_.PrevBranchCutTime()) = seconds;
    }
    // Internal units; DBL_MAX without incumbent or bound. The relative gap is
    // a percentage.
    double AbsoluteGap(bool given, double x) const;
    double RelativeGap(bool given, double x) const;
    // Seconds of a time item of the double information table.
    double GetTimeInfo(int32_t item, bool total) const;
    int32_t GetBestOrigin() const;
    void ExportStatistics(InfoIntTable& infoInt, InfoDbTable& infoDb);

    // The names the tree workers use.
    int64_t GetStat(int32_t k) const { return GetIntStat(k, false); }
    int64_t GetStatBase(int32_t k) const { return stats_.PrevInt(k); }
    void AddStat(int32_t k, int64_t v) { AddIntStat(k, v); }
    void SetStat(int32_t k, int64_t v) { SetIntStat(k, v); }
    double GetTimeWithBase(int32_t s) const { return GetActivityTime(s, true); }
    void AddTime(int32_t s, double seconds) { AddActivityTime(s, seconds); }
    double GetRunTime() const { return runTime_; }
    double GetRunTimeWithBase() const { return runTimeWithBase_; }
    void SetRunTimes(double time, double timeWithBase) {
        runTime_ = time;
        runTimeWithBase_ = timeWithBase;
    }

    // ---- Worker scheduling ----------------------------------------------------------

    void CreateWorkers(int32_t n);
    void RunWorker(TreeWorker* w);
    TreeWorker* FindIdleWorker(bool any);
    bool HasFinishedWorker() const;
    TreeWorker* FindFinishedWorker();
    int32_t GetWorkerResult(TreeWorker* w) const;
    void StopWorkers();
    void ApplyWorkerActivity(int32_t i);
    void ApplyIdleWorkerActivities();
    void RemoveNodeFromQueues(Node* node);
    WorkerState GetWorkerState(int32_t i) const { return slots_.at(static_cast<size_t>(i)).state; }
    bool IsWorkerDone(int32_t i) const { return slots_.at(static_cast<size_t>(i)).done.load(); }
    int32_t GetRunningCount() const { return runningCount_; }
    int32_t GetThreadsInUse() const { return threadsInUse_; }

    // ---- Solution exchange ------------------------------------------------------------

    void AdoptPoolIncumbent();
    void AdjustSolutionStatuses(MipSolution& s) const;
    void SyncPoolsToWorker(TreeWorker& w);
    void HarvestDualSolutions(TreeWorker& w);
    void PruneStaleDualSolutions();
    void MergeValueRanges(TreeWorker& w);
    double GetRowMax(int32_t i) const { return rowMax_[static_cast<size_t>(i)]; }
    double GetRowMin(int32_t i) const { return rowMin_[static_cast<size_t>(i)]; }
    double GetColumnMax(int32_t j) const { return colMax_[static_cast<size_t>(j)]; }
    double GetColumnMin(int32_t j) const { return colMin_[static_cast<size_t>(j)]; }

    // ---- Global bounds and root strengthening ----------------------------------------
    // Global bounds hold for every node. Every change reaches the workers
    // (Tree::PushBoundChange, index rows + c for a column); with notify set
    // the master propagation hears of it, with fix set a new fixing goes to
    // the master Logics.

    void SetRowType(int32_t r, uint8_t type, bool notify);
    void SetColType(int32_t c, uint8_t type, bool notify);
    void SetRowBounds(int32_t r, uint8_t key, double lower, double upper, bool notify, bool fix);
    void SetColBounds(int32_t c, uint8_t key, double lower, double upper, bool notify, bool fix);
    bool TightenColLower(int32_t c, double x, bool notify, bool fix);
    bool TightenColUpper(int32_t c, double x, bool notify, bool fix);
    // Domain propagation over the global bounds (0 with local presolve
    // below 2); the counters receive the propagation's counts. Returns the
    // propagation result: 1 cutoff, 2 infeasible, 3 unbounded, 5 changed.
    int32_t PropagateGlobal(int32_t* changes, int32_t* newFinite, int32_t* fixings, int32_t* integerFixings);
    int32_t PropagateGlobal() {
        int32_t a = 0, b = 0, c = 0, d = 0;
        return PropagateGlobal(&a, &b, &c, &d);
    }
    // Reduced-cost fixing of the global bounds from the root LP solution and
    // the incumbent (or cutoff), pruning the open nodes it contradicts, with
    // propagation and root LP re-solves between rounds. Returns 0 or the
    // return code of a failed re-solve.
    int32_t RootReducedCostStrengthening(bool& infeasible, bool& unbounded, bool& integral, bool force);
    // Re-solves the root LP over the global bounds when its solution is
    // primal or dual feasible but not both; false when it did not.
    bool ResolveRootLp(int32_t& code);
    // The bounds, types and LP cuts of the root node processed by w.
    void AdoptRootResult(TreeWorker& w);
    int32_t GetNumRootCuts() const { return static_cast<int32_t>(rootCuts_.size()); }
    // The root cuts, in id order, as bounds and as a row matrix over the
    // problem's columns.
    void BuildRootCutBounds(RowColData& out) const;
    void BuildRootCutMatrix(Matrix& out) const;
    // Whether the debug solution's value of global index i keeps the bounds
    // within 1e-6; a violation is logged. VnlRetPosBug without a debug
    // solution of the problem's size.
    bool CheckDebugBound(int32_t i, uint8_t key, double lower, double upper) const;
    // The caller's and the global bounds against the debug solution.
    bool CheckDebugSolution() const;

private:
    bool hasProblem() const { return tree_ != nullptr; }
    bool rootClosed() const;
    // The tree's bound with the holes' bound in it.
    double boundWithHoles(double treeBound) const { return std::min(treeBound, holeBound_); }
    // Whether a hole may hold a solution better than the incumbent: then a
    // closed tree proves nothing.
    bool holesMatter() const;
    int64_t processedNodes() const;
    int32_t callCallback(int32_t where, void* data);
    // A tick: the callback at VnlWhereTick; true when the run is to stop.
    bool tick();
    void logInfo(const char* text);
    // The pooled solutions and the stored facts the start and end lines
    // count, in their order: primal, dual, Farkas, covers, cliques,
    // implications, variable bounds.
    std::array<int64_t, 7> storeCounts() const;
    void logEvent(int32_t where, bool quiet);
    void logModuleEvent(int32_t where, bool quiet);
    void logProgress(int64_t pass);
    // The main loop and the end of the run.
    void runLoop(bool& infeasibleOrUnbounded);
    void endRun(int32_t stop, bool infeasibleOrUnbounded);
    // Before a dispatch: counters, tables, inbox and value ranges.
    void prepareWorker(TreeWorker& w);
    // The worker's new incumbents into the master pool, pruning by bound.
    void takeNewIncumbents(TreeWorker& w, double tolerance, int32_t& s, bool& infeasibleOrUnbounded);
    // What a worker that finished its node brought back, kept when a stop
    // ends the run before its result is collected: its incumbents and, for
    // the root, the bound its LP proved.
    void keepStoppedWork(TreeWorker& w);
    void countSetup();
    // The integral root LP solution as an incumbent (origin 8).
    void adoptIntegralRoot();
    // The outcome of a root strengthening: its code into s (when 0), the
    // prune type of the root and the final-status flag. Forced, it re-solves
    // the root LP before it tightens anything.
    void strengthenAtRoot(int32_t& s, uint8_t& prune, bool& infeasibleOrUnbounded, bool force);
    bool restartWanted();
    // The debug solution stays checked until a solution as good as it is
    // known: from then on the search may cut it off.
    void updateDebugActive(double incumbent);
    int64_t countUnfixedIntegers() const;
    void applyGlobal(RowColData& data, int32_t i, int32_t index, uint8_t key, double lower, double upper, bool notify,
                     bool fix);
    bool tightenGlobalCol(int32_t c, double x, bool lowerSide, bool notify, bool fix);
    template <class T>
    MemStl<T> alloc(int32_t module) const {
        return MemStl<T>(&env_.GetMemory()->Manager(), module);
    }

    Env env_;
    int32_t returnCode_ = 0;
    EnvBase* log_;
    Node* root_ = nullptr;
    int32_t rows_;
    int32_t cols_;
    PrmIntTable prmInt_;
    PrmDbTable prmDb_;
    RowColData* rowData_ = nullptr;
    RowColData* colData_ = nullptr;
    double objOffset_ = 0.0;
    RowColData globalRows_;
    RowColData globalCols_;
    Matrix* matrix_ = nullptr;
    Matrix* matrixT_ = nullptr;
    // The constraint matrix in both orientations, as the propagation and the
    // workers read it.
    std::unique_ptr<Matrix> colMatrix_;
    std::unique_ptr<Matrix> rowMatrix_;
    std::unique_ptr<DomainProp> domainProp_;
    MipSolution rootSolution_;
    MipSolutionPool* primalPool_ = nullptr;
    MipSolutionPool* infeasiblePool_ = nullptr;
    MipSolutionPool* dualPool_ = nullptr;
    MipSolutionPool* farkasPool_ = nullptr;
    InfoIntTable* infoInt_ = nullptr;
    InfoDbTable* infoDb_ = nullptr;
    CutPool* firstCutPool_ = nullptr;
    CutPool* secondCutPool_ = nullptr;
    std::map<uint64_t, bool, std::less<uint64_t>, MemStl<std::pair<const uint64_t, bool>>> rootCuts_;
    Tree* tree_ = nullptr;
    PseudoCost pseudoCost_;
    Inference inference_;
    BranchLog branchLog_;
    Logics logics_;
    // The effective cutoff is stored when read.
    mutable MipStatistics stats_;
    Timer runClock_;
    MemVector<double> rowMax_;
    MemVector<double> rowMin_;
    MemVector<double> colMax_;
    MemVector<double> colMin_;
    int32_t restartCount_ = 0;
    int64_t restartFixedColumns_ = 0;
    int64_t restartRemovedRows_ = 0;
    int32_t rootLpFailures_ = 0;
    bool numericalNodePending_ = false;
    int64_t numericalNode_ = -1;
    int64_t numHoles_ = 0;
    double holeBound_ = DBL_MAX;
    bool restartFlag_ = false;
    bool rootSolutionSet_ = false;
    bool weightsGiven_ = false;
    std::vector<double> variableWeights_;
    Callback callback_ = nullptr;
    void* callbackData_ = nullptr;
    void* callbackOwner_ = nullptr;
    MemVector<Node*> conflicts_;
    MemVector<int32_t> changedIndices_;
    std::vector<WorkerSlot> slots_;
    int32_t runningCount_ = 0;
    int32_t threadsInUse_ = 0;
    int32_t rootWorkers_ = 1;
    MipSolution* debugSolution_ = nullptr;
    double debugObjective_ = DBL_MAX;
    bool debugActive_ = false;
    bool hasRootEdgeWeights_ = false;
    std::vector<double> rootEdgeWeights_;
    double runTime_ = 0.0;
    double runTimeWithBase_ = 0.0;
    double carriedMipTime_ = 0.0;
    // The run's settings and state between the steps of Run.
    int32_t logLevel_ = 0;
    int64_t lastDispatched_ = -1;
    int64_t initialUnfixed_ = 0;
    bool pendingPropagation_ = false;
    bool localPresolve_ = false;
    double tolAbsGap_ = 0.0;
    double tolRelGap_ = 0.0;
    int64_t maxSimIter_ = 0;
    int64_t maxNodes_ = 0;
    int32_t threads_ = 1;
    bool lineWritten_ = false;
    int64_t lastLineNodes_ = 0;
    int64_t lastLineIters_ = 0;
    uint64_t lastLineBest_ = 0;
    bool lastLineHasBest_ = false;
    uint8_t nodePrune_ = 0;
    uint8_t rootPrune_ = 0;
    bool putBack_ = false;
};

}  // namespace mipsolver
