#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "mip/domainprop/DomainProp.h"
#include "mip/logics/Logics.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/Timer.h"
#include "rowcol/RowColData.h"
#include "simplex/FlagHistory.h"
#include "simplex/Simplex.h"
#include "simplex/RunRecord.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "tree/BoundList.h"
#include "tree/BranchSelector.h"
#include "tree/Node.h"
#include "tree/NodeQueue.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class BranchCut;
class CutPool;
class Tree;
class TreeWorkerCutAccess;
struct TreeWorkerCutState;

// One global bound change that the tree hands to its workers: worker
// position, type, key and bounds.
struct VnlBoundSet {
    int32_t position;
    int8_t type;
    int8_t key;
    double lower;
    double upper;
};

// What a worker is built from: the driver's problem, tables, solutions, pools
// and callback. Tables, matrices, bound stores and solutions are copied; the
// driver, the tree and the node are kept as pointers; null pools are empty.
struct TreeWorkerSetup {
    Env* parentEnv = nullptr;
    BranchCut* driver = nullptr;
    int32_t index = 0;
    Tree* tree = nullptr;
    Node* node = nullptr;
    const PrmIntTable* intParams = nullptr;
    const PrmDbTable* dbParams = nullptr;
    const InfoIntTable* intInfo = nullptr;
    const InfoDbTable* dbInfo = nullptr;
    int32_t numRows = 0;
    int32_t numCols = 0;
    const RowColData* rowData = nullptr;
    const RowColData* colData = nullptr;
    double objOffset = 0.0;
    const Matrix* colMatrix = nullptr;
    const Matrix* rowMatrix = nullptr;
    const RowColData* globalRowData = nullptr;
    const RowColData* globalColData = nullptr;
    const MipSolution* rootSolution = nullptr;
    const MipSolution* nodeSolution = nullptr;
    const MipSolutionPool* incumbentPool = nullptr;
    const MipSolutionPool* dualPool = nullptr;
    const MipSolutionPool* farkasPool = nullptr;
    const MipSolutionPool* referencePool = nullptr;
    MipCallback callback = nullptr;
    void* callbackUserData = nullptr;
    void* callbackOwner = nullptr;
};

// Per-separator and per-heuristic work objects, created by their owner on
// first use and destroyed with the worker.
class TreeWorkerObject {
public:
    virtual ~TreeWorkerObject() = default;
};

// One branch-and-bound worker of the MIP solver: a private copy of everything
// it needs to process tree nodes without touching other workers' state. It
// holds the problem at three levels of bounds (global, local to the current
// node, node LP), both matrix orientations, the node LP with its factor, a
// propagation engine over the local bounds, three stores of logical
// structures, solution pools, branching tables, a node queue, per-separator
// settings and statistics, counters and activity clocks.
//
// Positions name rows 0 .. numRows - 1 (their slacks) and then column j at
// numRows + j; every operation that takes a position raises Exc 33 for any
// other value before it changes anything. Row containers leave room for
// cutRowRoom cut rows after the problem rows. Used by one thread at a time:
// its node loop, or the driver between runs. No lock.
//
// Other code may know some operations by other names; these are the
// worker's:
//   MoveToNode -> InstallNode                 FinishNode -> StoreNodeLpState
//   CreateChildren (trial) -> StrongBranch    Begin/EndStrongBranching -> Begin/EndBranching
//   QueueInsert/QueueRemove/ComputeNodeKeys -> QueueNode/UnqueueNode/EvaluateNodeForQueue
//   AddStatsToMaster -> SendStatistics        LoadStatsFromMaster -> ReceiveDriverStatistics
//   ResetCounters -> ResetRunCounters         AddActivityTimes -> SendClockTimes
//   GetNumBranchRecords/GetBranchRecord -> GetNumBranchVars/GetBranchVar
//   RecordRowValue/GetRowMax (and the column twins) -> WidenRowValueRange/GetRowValueMax
//   SetBasisStatus -> SetSolutionStatus       GetEdgeWeightArray -> GetEdgeWeights
//   ActivateCut/DeactivateCut -> AddCutToLp/RemoveCutFromLp
//   AddNodeCuts/RemoveNodeCuts -> ImportCutPool/ParkCutPool
//   SetCutSlot -> SetRefLpCut   KnowsCut -> IsCutKnown   ReceiveSharedCut -> ImportCut   AddCut -> AdmitCut
//   QueueGlobalBoundChanges -> TakeGlobalBoundChanges   MergeGlobalLogics -> MergeLogics
//   RefreshSolutionPools -> RefreshDualPools  ComputeImpliedBounds -> ProbeCutoffBounds
//   GetSep*Setting/Get/AddSepStat -> GetCutSetting(Db)/GetCutStat/AddCutStat
//   CopyLpStateIn/Out -> ImportLpState/ExportLpState
//   Down/UpScore(Alt) of the branch-weight refresh -> BranchScoreDown/Up(Alt); a dive's keep their names
//   Apply(Row/Column)BoundChanges -> ApplyRowBoundList/ApplyColBoundList
//   ApplyGlobal(Row/Column)Changes -> TightenGlobalRowList/TightenGlobalColList
//   SetGlobalType -> SetGlobalVarType         ImproveIncumbent -> OfferImprovedSolution
//   RunLpSolutionHeuristics -> RunLpHeuristics   ComputeBasisInverseRow -> LuSolveUnit
class TreeWorker {
public:
    // Numbers of the tables.
    static constexpr int32_t kNumCounters = 140;
    static constexpr int32_t kNumDbStats = 23;
    static constexpr int32_t kNumClocks = 18;
    static constexpr int32_t kNumCutMethods = 13;
    static constexpr int32_t kNumCutSettings = 14;
    static constexpr int32_t kNumCutSettingsDb = 6;
    static constexpr int32_t kNumCutStats = 15;
    static constexpr int32_t kNumCutStatsDb = 3;
    static constexpr int32_t kNumHeuristics = 16;
    static constexpr int32_t kNumHeurLevels = 5;
    static constexpr int32_t kNumHeurStats = 10;
    static constexpr int32_t kNumActiveSetCounters = 11;
    // Active-set counters: entries made while outside the node LP and
    // departures, per set; then node-LP solves since the last build, full
    // builds and compressions. The first four force a full build.
    enum : int32_t {
        ActiveGlobalColsEntered = 0,
        ActiveGlobalRowsEntered = 1,
        ActiveLocalColsEntered = 2,
        ActiveLocalRowsEntered = 3,
        ActiveGlobalColsRemoved = 4,
        ActiveGlobalRowsRemoved = 5,
        ActiveLocalColsRemoved = 6,
        ActiveLocalRowsRemoved = 7,
        ActiveLpSolves = 8,
        ActiveFullBuilds = 9,
        ActiveCompressions = 10,
    };
    // Outcomes of a node-LP solve.
    enum : int32_t {
        LpUndecided = 0,
        LpUserStop = 2,
        LpTimeLimit = 3,
        LpNumerical = 4,
        LpOptimal = 5,
        LpInfeasible = 6,
        LpUnbounded = 7,
        LpCutoff = 8,
        LpIterationLimit = 9,
    };
    // The activity clocks the worker itself starts.
    enum : int32_t {
        ClockNodeLp = 0,
        ClockBranching = 2,
        ClockHeuristics = 3,
        ClockInstall = 4,
        ClockSelection = 7,
        ClockNodeLoop = 8,
        ClockLpBuild = 11,
        ClockDiving = 13,
    };
    // Double statistics with a meaning of their own.
    enum : int32_t {
        DbIncumbent = 8,
        DbIncumbentLimit = 9,
        DbCutoff = 10,
    };

    // What one node-LP solve is asked for: the limits and the simplex
    // settings of the solve, by default those of the node loop. A negative
    // perturbation level lets the worker choose by the effort per node; a
    // scaling switch other than 1 leaves the LP unscaled, which keeps the
    // factor valid for the next solve.
    struct NodeLpRequest {
        int64_t iterationLimit = INT64_MAX;
        double cutoff = 1.7976931348623157e308;
        bool quiet = true;
        bool usePrimalStart = true;
        bool useDualStart = true;
        bool useLuStart = true;
        bool quadPrecision = false;
        bool internalFlags = true;
        int32_t perturbLevel = -1;
        bool shifting = true;
        int32_t scaling = -1;
        int32_t scalingHotstart = -1;
        int32_t retryLevel = 6;
        bool lpSolutionCurrent = true;
        int32_t heuristicTries = 0;
        bool applyWorkerCutoff = false;
    };
    // What it gives back beside the outcome.
    struct NodeLpResult {
        int64_t iterations = 0;
        double objective = 0.0;
        bool primalFeasible = false;
        bool dualFeasible = false;
    };

    explicit TreeWorker(const TreeWorkerSetup& setup);
    ~TreeWorker();
    TreeWorker(const TreeWorker&) = delete;
    TreeWorker& operator=(const TreeWorker&) = delete;

    // ---- Plain accessors ---------------------------------------------------

    int32_t GetNumRows() const { return numRows; }
    int32_t GetNumCols() const { return numCols; }
    int32_t GetCutRowRoom() const { return cutRowRoom; }
    int32_t GetRowCapacity() const { return numRows + cutRowRoom; }
    Env* GetEnv() { return &env; }
    Env* GetLpEnv() { return &lpEnv; }
    BranchCut* GetBranchCut() const { return branchCut; }
    int32_t GetIndex() const { return index; }
    void SetIndex(int32_t i) { index = i; }
    Tree* GetTree() const { return tree; }
    Node* GetCurrentNode() const { return currentNode; }
    void SetCurrentNode(Node* node) { currentNode = node; }
    bool IsAtRoot() const { return currentNode && currentNode->IsRoot(); }
    bool IsRunning() const { return running; }
    int32_t GetResult() const { return result; }
    bool IsTentative() const { return tentativeMode; }
    void SetTentative(bool on) { tentativeMode = on; }
    bool IsDiving() const { return diving; }
    void SetDiving(bool on) { diving = on; }

    MipCallback GetCallback() const { return callback; }
    void* GetCallbackUserData() const { return callbackUserData; }
    void* GetCallbackOwner() const { return callbackOwner; }

    Logics& GetGlobalLogics() { return globalLogics; }
    Logics& GetLocalLogics() { return localLogics; }
    Logics& GetTreeLogics() { return treeLogics; }
    PseudoCost& GetOwnPseudoCosts() { return ownPseudoCosts; }
    Inference& GetOwnInferences() { return ownInferences; }
    BranchLog& GetOwnBranchLogs() { return ownBranchLogs; }
    PseudoCost& GetPseudoCosts() { return pseudoCosts; }
    Inference& GetInferences() { return inferences; }
    BranchLog& GetBranchLogs() { return branchLogs; }

    MipSolutionPool& GetIncumbentPool() { return incumbentPool; }
    MipSolutionPool& GetDualSolutionPool() { return dualPool; }
    MipSolutionPool& GetFarkasRayPool() { return farkasPool; }
    MipSolutionPool& GetReferencePool() { return referencePool; }
    MipSolutionPool& GetNodeSolutionPool() { return nodeSolutionPool; }
    MipSolutionPool& GetNodeDualPool() { return nodeDualPool; }
    MipSolutionPool& GetNodeFarkasPool() { return nodeFarkasPool; }

    int32_t GetNumLpRows() const { return numLpRows; }
    int32_t GetNumLpCols() const { return numLpCols; }
    int32_t GetNumLpCuts() const { return numLpCuts; }
    int32_t GetNumLpRowsWithCuts() const { return numLpRows + numLpCuts; }
    RowColData& GetLpRowBounds() { return lpRowBounds; }
    RowColData& GetLpColBounds() { return lpColBounds; }
    Matrix& GetLpColMatrix() { return lpColMatrix; }
    Matrix& GetLpRowMatrix() { return lpRowMatrix; }
    // Whoever takes the factor may change it: it no longer counts as the
    // saved one put back.
    Lu& GetLu() {
        luIsRestoredCopy = false;
        return lu;
    }
    MipSolution& GetLpSolution() { return lpSolution; }
    double GetLpObjOffset() const { return lpObjOffset; }
    double GetObjOffset() const { return objOffset; }
    double GetLpRowFixedShift(int32_t i) const { return lpRowFixedShift[static_cast<size_t>(i)]; }
    const MemVector<int32_t>& GetRowToLpMap() const { return rowToLp; }
    const MemVector<int32_t>& GetColToLpMap() const { return colToLp; }
    const MemVector<int32_t>& GetLpToRowMap() const { return lpToRow; }
    const MemVector<int32_t>& GetLpToColMap() const { return lpToCol; }
    const MemVector<int32_t>& GetVarOrder() const { return varOrder; }
    const MemVector<int32_t>& GetVarOrderInverse() const { return varOrderInverse; }
    // Sum of squares of the coefficients of LP row i.
    double GetLpRowSquaredNorm(int32_t i) const;
    // Sum of squares of the costs of the columns.
    double GetObjSquaredNorm() const;
    // The propagation's weighted lock counts of column j at the node
    // solution.
    double GetDownLockScore(int32_t j) const { return domainProp->DownLockScore(numRows + j, nodeSolution); }
    double GetUpLockScore(int32_t j) const { return domainProp->UpLockScore(numRows + j, nodeSolution); }
    // The ids of the cuts in the node LP, in LP cut order.
    const MemVector<uint64_t>& GetLpRowCuts() const { return lpCutIds; }

    RowColData& GetLocalRowBounds() { return localRowBounds; }
    RowColData& GetLocalColBounds() { return localColBounds; }
    RowColData& GetGlobalRowBounds() { return globalRowBounds; }
    RowColData& GetGlobalColBounds() { return globalColBounds; }
    Matrix& GetColMatrix() { return colMatrix; }
    Matrix& GetRowMatrix() { return rowMatrix; }
    DomainProp& GetDomainProp() { return *domainProp; }
    PrmIntTable& GetIntParams() { return intParams; }
    PrmDbTable& GetDbParams() { return dbParams; }
    InfoIntTable& GetIntInfoTable() { return intInfo; }
    InfoDbTable& GetDbInfoTable() { return dbInfo; }
    MipSolution& GetNodeSolution() { return nodeSolution; }
    MipSolution& GetRootSolution() { return rootSolution; }
    void SetRootSolution(const MipSolution& solution) { rootSolution.CopyFrom(solution, false); }
    MemVector<double>& GetEdgeWeights() { return edgeWeights; }
    // The branching weights, one per row and per column; empty unless the
    // driver has some.
    MemVector<double>& GetVariableWeights() { return variableWeights; }
    RowColData& GetCutRowBounds() { return cutRowBounds; }
    MipSolution& GetCutSolution() { return cutSolution; }
    MipSolution& GetCutSolution2() { return cutSolution2; }

    bool IsPrimalStartValid() const { return primalStartValid; }
    bool IsDualStartValid() const { return dualStartValid; }
    bool IsLuStartValid() const { return luStartValid; }
    bool IsCrossCheckPending() const { return crossCheckPending; }
    void ClearCrossCheckPending() { crossCheckPending = false; }

    // The nodeStamp of the node being processed, and the active sets.
    uint64_t GetNodeStamp() const { return nodeStamp; }
    void AdvanceNodeStamp() { ++nodeStamp; }
    const SparseVector<int64_t>& GetActiveVars() const { return activeVars; }
    const SparseVector<int64_t>& GetGlobalActiveRows() const { return globalActiveRows; }
    const SparseVector<int64_t>& GetGlobalActiveCols() const { return globalActiveCols; }
    const SparseVector<int64_t>& GetLocalActiveRows() const { return localActiveRows; }
    const SparseVector<int64_t>& GetLocalActiveCols() const { return localActiveCols; }
    uint64_t GetActiveSetCounter(int32_t k) const { return activeSetCounters[k]; }

    // The fractional-candidate lists (filled by the fractional-candidate
    // collection).
    MemVector<int32_t>& GetFracVars() { return fracVars; }
    MemVector<int32_t>& GetFracLpPositions() { return fracLpPositions; }
    MemVector<double>& GetFracParts() { return fracParts; }
    MemVector<double>& GetFracWidths() { return fracWidths; }
    MemVector<double>& GetFracScores() { return fracScores; }

    // The value ranges observed per row and column (±DBL_MAX: none yet).
    // Inline: every node LP widens every row's and column's range.
    void WidenRowValueRange(int32_t i, double x) {
        const size_t k = static_cast<size_t>(i);
        rowValueMax[k] = std::max(rowValueMax[k], x);
        rowValueMin[k] = std::min(rowValueMin[k], x);
    }
    void WidenColValueRange(int32_t j, double x) {
        const size_t k = static_cast<size_t>(j);
        colValueMax[k] = std::max(colValueMax[k], x);
        colValueMin[k] = std::min(colValueMin[k], x);
    }
    double GetRowValueMax(int32_t i) const { return rowValueMax[static_cast<size_t>(i)]; }
    double GetRowValueMin(int32_t i) const { return rowValueMin[static_cast<size_t>(i)]; }
    double GetColValueMax(int32_t j) const { return colValueMax[static_cast<size_t>(j)]; }
    double GetColValueMin(int32_t j) const { return colValueMin[static_cast<size_t>(j)]; }

    // The branching selection and the four scoring forms it offers (down
    // and up, plain and alternative) for a position.
    BranchSelector& GetBranching() { return branching; }
    double BranchScoreDown(int32_t p, double weight) const { return branching.ColumnDownScore(0, p, weight); }
    double BranchScoreUp(int32_t p, double weight) const { return branching.ColumnUpScore(0, p, weight); }
    double BranchScoreDownAlt(int32_t p, double weight) const { return branching.ColumnDownScore(1, p, weight); }
    double BranchScoreUpAlt(int32_t p, double weight) const { return branching.ColumnUpScore(1, p, weight); }
    // What a dive scores a rounding of position p by: the selector's diving
    // scores (the Alt forms without the pseudo-cost terms).
    double DownScore(int32_t p, double distance, double width, double fracScore) {
        return branching.DivingScoreDown(p, distance, width, fracScore);
    }
    double UpScore(int32_t p, double distance, double width, double fracScore) {
        return branching.DivingScoreUp(p, distance, width, fracScore);
    }
    double DownScoreAlt(int32_t p, double distance, double width, double fracScore) {
        return branching.DivingScoreDownNoCost(p, distance, width, fracScore);
    }
    double UpScoreAlt(int32_t p, double distance, double width, double fracScore) {
        return branching.DivingScoreUpNoCost(p, distance, width, fracScore);
    }

    // The children of the last branching.
    int32_t GetNumBranchVars() const { return static_cast<int32_t>(branchVars.size()); }
    const BranchVar& GetBranchVar(int32_t i) const { return branchVars[static_cast<size_t>(i)]; }
    std::vector<BranchVar>& GetBranchVars() { return branchVars; }

    // Global bound changes taken over from the tree for the next node.
    std::vector<VnlBoundSet>& GetPendingRecords() { return pendingRecords; }

    // 1 - |f| with f the signed fractional part of x.
    static double OneMinusFrac(double x);

    // Logics fixing counts of both stores, global first.
    void FixBinaryInLogics(int32_t pos, double x, bool binary);
    void UnfixBinaryInLogics(int32_t pos, double x, bool binary);
    // A variable fixed at x for good leaves the graphs of both stores.
    void FixVariableInLogics(int32_t pos, double x, bool binary, bool checkFixed);

    // ---- Node queue (node selection and the tree) ---------------------------

    int64_t GetNumQueuedNodes() const { return nodeQueue.GetSize(); }
    void SetSubtreeRoot(Node* node) { nodeQueue.SetSubtreeRoot(node); }
    // Unless dive, null while the queue is empty; otherwise its next node.
    Node* SelectNextNode(bool dive);
    // The node's five queue keys by the queue's rule, read from the given
    // worker's statistics and candidates.
    void EvaluateNodeForQueue(TreeWorker* reader, Node* node, double* k0, double* k1, double* k2, double* k3,
                              double* k4);
    void QueueNode(Node* node, double k0, double k1, double k2, double k3, double k4);
    // A node that is not queued is ignored.
    void UnqueueNode(Node* node);
    NodeQueue& GetNodeQueue() { return nodeQueue; }

    // Records the differences between the node-start and the current local
    // bounds in the current node.
    void RecordNodeBoundChanges();
    // Copies the local bounds as the node-start bounds and advances the
    // nodeStamp: what the node loop does when a node's processing starts.
    void BeginNodeRecord();

    // ---- Statistics, counters and clocks ---------------------------------

    int64_t GetCounter(int32_t i, bool withBase) const;
    void SetCounter(int32_t i, int64_t v);
    void AddCounter(int32_t i, int64_t a);
    double GetDbCounter(int32_t i);
    void SetDbCounter(int32_t i, double x);
    void StartClock(int32_t c);
    void StopClock(int32_t c);
    double GetClockSeconds(int32_t c) const { return clockSeconds[c]; }
    double GetDriverClockSeconds(int32_t c) const { return driverDbStats[c]; }
    double GetDriverTime() const { return driverTime; }
    double GetDriverTimeWithBase() const { return driverTimeWithBase; }
    // The seconds the MIP time limit is measured against: this worker's MIP
    // clock, which runs since the solve began, and what earlier solves (a
    // restart's parent) carried in beyond it.
    double GetMipSeconds() const { return env.ElapsedSeconds(VnlInfoDbMipTime) + driverTimeWithBase; }
    int64_t GetBaseCounter(int32_t i) const { return baseCounters[i]; }
    bool IsTiming() const { return timing; }

    int64_t GetCutSetting(int32_t m, int32_t s) const { return cutSettings[m][s]; }
    double GetCutSettingDb(int32_t m, int32_t s) const { return cutSettingsDb[m][s]; }
    int64_t GetCutStat(int32_t m, int32_t s) const { return cutStats[m][s]; }
    void AddCutStat(int32_t m, int32_t s, int64_t n) { cutStats[m][s] += n; }
    void SetCutStat(int32_t m, int32_t s, int64_t v) { cutStats[m][s] = v; }
    double GetCutStatDb(int32_t m, int32_t s) const { return cutStatsDb[m][s]; }
    void SetCutStatDb(int32_t m, int32_t s, double x) { cutStatsDb[m][s] = x; }
    TreeWorkerObject* GetSeparator(int32_t m) const { return separators[m].get(); }
    void SetSeparator(int32_t m, std::unique_ptr<TreeWorkerObject> p) { separators[m] = std::move(p); }
    int64_t GetHeurStat(int32_t h, int32_t s) const { return heurStats[h][s]; }
    void SetHeurStat(int32_t h, int32_t s, int64_t v) { heurStats[h][s] = v; }
    double GetHeurStatDb(int32_t h, int32_t s) const { return heurStatsDb[h][s]; }
    int64_t GetHeurLevelStat(int32_t h, int32_t level, int32_t s) const { return heurLevelStats[h][level][s]; }
    double GetHeurLevelStatDb(int32_t h, int32_t level, int32_t s) const { return heurLevelStatsDb[h][level][s]; }
    // s must be 0, 4, 6 or 8.
    void AddHeurStat(int32_t h, int32_t s, int64_t n);
    // s = 0 keeps the smaller value, 1 to 9 running means.
    void UpdateHeurStatDb(int32_t h, int32_t s, double x);
    TreeWorkerObject* GetHeuristicObject(int32_t h) const { return heuristics[h].get(); }
    void SetHeuristicObject(int32_t h, std::unique_ptr<TreeWorkerObject> p) { heuristics[h] = std::move(p); }

    // The exchange with the driver between node-loop runs.
    void ReceiveDriverStatistics(const BranchCut& driver);
    void SendStatistics(BranchCut& driver, bool skipRoot);
    void ResetRunCounters(bool keepTransferred);
    void SendClockTimes(BranchCut& driver);
    // What the node loop resets at the start of every node.
    void ResetNodeStatistics();

    // ---- Bound and type changes -------------------------------------------

    // Writes key and bounds of the position's local entry, with every side
    // effect: the node-LP mirror, the start flags, the active sets
    // (updateState), the propagation's notice, the crossed-bounds flag
    // (updateState) and the Logics fixing counts (notifyLogics). With
    // intersectGlobal the entry is first cut to the global bounds.
    void SetLocalBound(int32_t p, uint8_t key, double lower, double upper, bool notUsed, bool notifyDomainProp,
                       bool updateState, bool intersectGlobal, bool notifyLogics);
    // Tightens both local bounds to (key, lower, upper) (and the global ones
    // with alsoGlobal); the arguments receive the values then in force.
    bool TightenLocalBounds(int32_t p, uint8_t& key, double& lower, double& upper, bool alsoGlobal, bool notUsed,
                            bool notifyDomainProp, bool updateState, bool notifyLogics);
    // One-sided local tightenings; value receives the new bound on a change.
    bool TightenLocalLower(int32_t p, double& value, bool alsoGlobal, bool notUsed, bool notifyDomainProp,
                           bool recordFixings);
    bool TightenLocalUpper(int32_t p, double& value, bool alsoGlobal, bool notUsed, bool notifyDomainProp,
                           bool recordFixings);
    // Global tightenings; true in tentative mode, where nothing changes.
    bool TightenGlobalLower(int32_t p, double& value, bool recordFixings);
    bool TightenGlobalUpper(int32_t p, double& value, bool recordFixings);
    bool TightenGlobalBounds(int32_t p, uint8_t key, double lower, double upper, bool recordFixings);
    // Complete row (column) settings from a list, counted by kind.
    void ApplyRowBoundList(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                           const double* lowers, const double* uppers, int64_t& applied, int64_t& loosened,
                           int64_t& added, int64_t& fixed, int64_t& fixedInteger, bool notUsed,
                           bool notifyDomainProp);
    void ApplyColBoundList(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                           const double* lowers, const double* uppers, int64_t& applied, int64_t& loosened,
                           int64_t& added, int64_t& fixed, int64_t& fixedInteger, bool notUsed,
                           bool notifyDomainProp, bool intersectGlobal);
    // The local type; with checkGlobal never weaker than the global type.
    void SetVarType(int32_t p, uint8_t type, bool notUsed, bool notifyDomainProp, bool checkGlobal);
    void GetLocalBound(int32_t p, uint8_t& key, double& lower, double& upper) const;
    void GetGlobalBound(int32_t p, uint8_t& key, double& lower, double& upper) const;
    bool IsLocalBoundCrossed(int32_t p, double tolerance) const;
    // Installs one basis status (rows, columns and cut slots) and clears the
    // three start flags.
    void SetSolutionStatus(int32_t p, int8_t status, double value, double dual);
    // Brings the position's membership in the four active sets up to date.
    void UpdateActiveSets(int32_t p);

    // ---- Node installation ---------------------------------------------------

    // Moves the worker from currentNode to target by undoing the branching
    // changes of the nodes it leaves and applying those of the nodes it
    // enters; the target's own change is applied only with applyTargetChange
    // (a difference record is applied always).
    void InstallNode(Node* target, bool applyTargetChange);
    // Makes node-LP cut slot slot hold cut id (0: none) in the reference
    // list the LP's cut rows follow; the previous id is not read.
    void SetRefLpCut(int32_t slot, uint64_t previousId, uint64_t id);
    void AddPathVar(Node* node);
    void RemovePathVar(Node* node);

    // ---- Node LP ---------------------------------------------------------------

    // Builds the node LP from the local bounds when a row or column it needs
    // is missing or its cut rows are not current, else leaves it; fixed
    // columns outside the LP go into the row shifts and the objective
    // constant.
    void BuildNodeLp();
    bool IsNodeLpCurrent() const;
    // The next BuildNodeLp builds the LP in full: for callers that changed
    // what the LP is built from outside the bound operations.
    void RequestNodeLpBuild() { lpBuildRequested = true; }
    // The LP's cut rows follow the cuts admitted to it (none yet).
    void SyncLpCuts(int32_t lpColumns);
    // Every row's and column's membership in the four active sets again.
    void RecomputeActiveSets();
    // Solves the node LP with temporary simplex settings, hot starts and the
    // retry ladder; the outcome (Lp* codes) and the node solution in step.
    int32_t SolveNodeLp(const NodeLpRequest& request, NodeLpResult& result);
    // A valid factor of the basis in the LP solution (luStartValid set).
    void FactorNodeLp(bool luOnly);
    // Recompute the basic values (duals) from the factor unless still valid.
    void RecomputeNodeLpPrimals(bool copyToNode);
    void RecomputeNodeLpDuals(bool copyToNode);
    bool IsNodeLpDualFeasible();
    void CopyNodeToLpSolution();
    void CopyLpToNodeSolution();
    // Makes the LP basis head name distinct basic variables, rebuilding it
    // from the basic status keys (slacks first) when it does not; positions
    // left over name no variable.
    void RepairLpBasisHead();
    void RecordValueRanges();
    // The scratch sets a strong-branching solve attaches (all three or none)
    // and the count the last solve recorded with them.
    void AttachCaptureSets(SparseVector<char>* keys, SparseVector<double>* lowers, SparseVector<double>* uppers) {
        captureKeys = keys;
        captureLowers = lowers;
        captureUppers = uppers;
    }
    int32_t GetCaptureCount() const { return captureCount; }
    bool IsKeepEdgeWeights() const { return keepEdgeWeights; }
    void SetKeepEdgeWeights(bool on) { keepEdgeWeights = on; }
    // The entry of a basis position that names no variable.
    int32_t NoVariableEntry() const { return numLpRows + numLpCuts + numLpCols; }

    // ---- Node LP state ---------------------------------------------------------

    // Records, in the node just processed, what changed against the state
    // the worker started it with: statuses and edge weights (branched or
    // solved nodes), or puts the start statuses back (any other result).
    void StoreNodeLpState(int32_t result);
    // The node-start status keys of the rows and columns (the reference).
    void TakeStartStatuses();
    void RecordStatusDiffs(const MemVector<int8_t>& rowKeys, const MemVector<int8_t>& colKeys);
    void RecordEdgeWeightDiffs();
    void RecordLpCutDiffs();
    void StoreEdgeWeights();
    void ResetStatusesToStart(const MemVector<int8_t>& rowKeys, const MemVector<int8_t>& colKeys);
    // Keeps the LP solution, factor, start flags and edge weights of the
    // basis for a later RestoreLpState.
    void SaveLpState();
    void RestoreLpState(bool restoreLu) { restoreLpState(restoreLu ? LuRestore::Copy : LuRestore::Invalidate); }
    const MemVector<int8_t>& GetStartRowStatuses() const { return rowStatus; }
    const MemVector<int8_t>& GetStartColStatuses() const { return colStatus; }

    // ---- Node loop -------------------------------------------------------------

    // Results of ProcessNodes.
    enum : int32_t {
        NodeBranched = 0,
        NodeStopped = 1,
        NodeBranchGaveUp = 2,
        NodeAbandoned = 3,
        NodePrunedByBound = 4,
        NodeInfeasible = 5,
        NodeSolved = 6,
        NodeSolvedByBranching = 7,
        NodeInfeasible2 = 8,
        NodeIterationLimit = 9,
        NodeTimeLimit = 10,
        NodeTrouble = 11,
    };
    // What a node became, as the branching statistics learn it (the node
    // status values of the tree).
    enum : int32_t {
        NodeTypeProcess = 0,
        NodeTypeFork = 1,
        NodeTypeLeaf = 2,
        NodeTypeNumerical = 3,
        NodeTypeDelay = 4,
        NodeTypePrune = 5,
        NodeTypePruneInf = 6,
        NodeTypePruneInfDomain = 7,
        NodeTypePruneInfCuts = 8,
        NodeTypePruneCutOff = 9,
        NodeTypePruneBound = 10,
        NodeTypePruneInt = 11,
        NodeTypePruneRedCost = 12,
        NodeTypeRootCopy = 14,
    };
    // Codes of the heuristic steps and of RunHeuristics.
    enum : int32_t {
        HeurNothing = 0,
        HeurNodeDone = 1,
        HeurBetterIncumbent = 4,
        HeurBoundsChanged = 5,
        HeurCutOff = 6,
        HeurInfeasible = 7,
        HeurTimeLimit = 8,
        HeurUserStop = 9,
    };

    // Processes the installed node in rounds of presolve, node-LP solve and
    // branching until it is branched (children in branchVars), pruned,
    // solved or stopped; returns the result (also kept for GetResult).
    int32_t ProcessNodes();
    // The cut effort of a node from VnlPrmIntMipCuts and, below the root,
    // VnlPrmIntMipLocalNodeCuts.
    static int32_t CutLevelOf(int32_t cuts, int32_t localCuts, bool atRoot);

    // The record the user callback receives with the node events.
    struct CallbackContext {
        int32_t where = 0;
        int32_t zero1 = 0;
        int32_t result = 0;
        int32_t action = 0;
        int32_t zero2 = 0;
        void* intInfo = nullptr;
        void* dbInfo = nullptr;
        void* env = nullptr;
        void* unused = nullptr;
        void* worker = nullptr;
        unsigned char zeros[36] = {};
    };

    // ---- Node preparation and clean-up -----------------------------------------

    void SaveStartStatuses(int8_t* rowTarget, int8_t* colTarget);
    // Applies the global changes other workers left; 5 when one leaves
    // crossed bounds (all are applied either way).
    int32_t ApplyPendingGlobalChanges();
    bool BranchBoundConflicts(int32_t p, uint8_t key, double lower, double upper, double tol) const;
    // 5 when some local lower bound exceeds its upper bound, else 0.
    int32_t CheckLocalBoundOrder() const;
    void ResetRefLpCutIds();
    // Hands the kept edge weights of the basis to the factor.
    void LoadEdgeWeights();
    void PurgeDualPools();
    void CollectChildren();
    // The global type; the local one follows when it becomes more integral.
    void SetGlobalVarType(int32_t p, uint8_t type);

    // ---- Reduced-cost strengthening and the stored dual proofs ------------------

    // Tightens the node bounds (at the root the global ones too) from the
    // node LP's reduced costs and the cutoff, then from the first stored dual
    // solutions and Farkas rays (a negative limit means 2). Adds its counts to
    // changes: column fixings, row fixings, column new bounds, row new
    // bounds, column tightenings, row tightenings. 0, or 5 when bounds cross.
    int32_t ReducedCostStrengthening(int64_t* changes, bool useLpDuals, bool recomputeDuals, bool notifyDomainProp,
                                     bool incremental, double relTol, bool dropInvalid, int32_t maxDualSolutions,
                                     int32_t maxFarkasRays);
    // One solution's step (a dual bound of -DBL_MAX is computed); lpIndexed
    // reads the solution over the node LP, otherwise over the worker problem.
    // Whether the MIP time limit has passed or a stop was asked: long
    // passes of optional work (reduced-cost fixing over every column) look
    // every so many steps and end early.
    bool IsPastTimeOrStopped();
    // Lets a propagation over this worker's problem (its own, a heuristic's)
    // end at the time limit or a stop, as its long passes do.
    void WatchStops(DomainProp& dp);
    int32_t ApplyReducedCostBounds(MipSolution& x, double cutoff, double dualBound, int64_t* changes,
                                   bool useLpDuals, bool recomputeDuals, bool notifyDomainProp, double relTol,
                                   bool lpIndexed, bool farkasRay);
    // The stored duals' and rays' values under the current local bounds,
    // updated from the changed bounds alone while at most a fifth changed;
    // the best within the limits are kept.
    void RefreshDualPools(int32_t maxDualSolutions, int32_t maxFarkasRays, bool incremental, bool dropInvalid);
    // 4 when a stored dual solution proves the node cannot beat the cutoff, 5
    // when a stored ray proves it infeasible, else 0.
    int32_t CheckStoredDualProofs(int32_t dualCount, int32_t rayCount, bool refresh);
    // The bounds the reduced costs imply, as lists and without changing the
    // node: of one solution, appended, and of the node LP and the stored
    // pools, merged. 0, or 5 when the implied bounds are infeasible.
    int32_t CollectReducedCostBounds(MipSolution& x, double cutoff, double dualBound, BoundList& rows,
                                     BoundList& cols, bool useLpDuals, bool recomputeDuals, double relTol,
                                     bool roundIntegers, bool lpIndexed, bool farkasRay);
    int32_t CollectReducedCostChanges(BoundList& rows, BoundList& cols, bool useLpDuals, bool recomputeDuals,
                                      double relTol, bool roundIntegers, int32_t maxDualSolutions,
                                      int32_t maxFarkasRays);
    // The node's rows and columns if the objective were limited to limit;
    // status 5 when that makes the node infeasible, 1 when the time limit or
    // a stop ended the trial (the bounds then tell nothing). The node is
    // unchanged afterwards.
    void ProbeCutoffBounds(double limit, int32_t& status, RowColData& rowsOut, RowColData& colsOut);

    // ---- Strong branching -----------------------------------------------------------

    // Evaluates the two children of the candidate at position varIndex with
    // value value on trial (trial bound, propagation, stored dual proofs,
    // hot-started child LP) and, with learn and propagate, applies what they
    // prove to the node. Child outcome codes: 0 not evaluated, 1 optimal and
    // integral, 2 user stop, 3 time limit, 4 numerical trouble, 5 optimal
    // and fractional, 6 infeasible, 7 unbounded or propagation result 3, 8
    // cut off, 9 iteration limit. The tallies are four counters each
    // (loosened, added, fixed, fixed integer).
    void StrongBranch(int32_t varIndex, double value, int32_t& downStatus, int32_t& upStatus,
                      bool& downPrimalFeasible, bool& downDualFeasible, bool& upPrimalFeasible,
                      bool& upDualFeasible, double& downObjective, double& upObjective, int32_t& downFractional,
                      int32_t& upFractional, int64_t& downIterations, int64_t& upIterations,
                      int64_t iterationLimit, double parentObjective, double cutoff, bool primalStart,
                      bool dualStart, bool luStart, bool propagate, int64_t workLimit, bool offerSolutions,
                      int32_t& offerCount, int32_t offerLimit, bool learn, int64_t& violatedCount,
                      int64_t& changeCount, int64_t* downRowTallies, int64_t* upRowTallies, int64_t* downColTallies,
                      int64_t* upColTallies);
    // Global tightenings and types from lists (nothing in tentative mode).
    void TightenGlobalRowList(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                              const double* lowers, const double* uppers);
    void TightenGlobalColList(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                              const double* lowers, const double* uppers, bool recordFixings);
    // Writes the listed rows' (columns') settings back into the local bounds
    // without telling the propagation: how a trial's propagated changes are
    // taken back.
    void RestoreWorkerRows(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                           const double* lowers, const double* uppers);
    void RestoreWorkerColumns(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                              const double* lowers, const double* uppers);

    // ---- Incumbent offers ------------------------------------------------------

    // The one gate of every candidate solution into the incumbent pool;
    // true when the pool kept it.
    bool AddSolution(const MipSolution& solution, int32_t origin, double objective, bool forced, bool fromLp,
                     bool recheck, bool offerImprovement);
    void RepairSolutionStatuses(MipSolution& h);
    const MipSolution& GetBestIncumbent() const;
    bool OfferImprovedSolution(const MipSolution& solution);
    bool TryLpSolutionHeuristic(const MipSolution& solution, int32_t kind, double objective, bool a, bool b, bool c);
    // The LP-solution heuristics on the optimal node-LP solution lpSol, with
    // the effort of the solve: 1 or 2 when lpSol was replaced by an all or
    // partly rounded copy, 4 when a candidate was offered, else 0. The
    // solve's objective of lpSol, when given, saves computing it again.
    int32_t RunLpHeuristics(MipSolution& lpSol, int32_t effort, const double* knownObjective = nullptr);

    // ---- Heuristic dispatch and info tables ------------------------------------

    int32_t RunHeuristics(int32_t kind, int32_t round, int32_t level);
    int32_t RunRootHeuristics(int32_t round, int32_t level);
    int32_t RunNodeRins(int32_t round, int32_t level);
    int32_t RunNodeSins(int32_t round, int32_t level);
    // The diving heuristic with its time on the diving clock; its outcome.
    int32_t RunTimedDiving(int32_t round, int32_t level);
    void UpdateInfoTables();

    // ---- Fractional candidates -------------------------------------------------

    // The basic integer-typed variables of the node-LP solution that lie in
    // their node bounds but off integrality, with widths and scores (and
    // their averages as one more entry); total is the sum of the distances
    // to the nearest integer.
    void CollectFractionals(MemVector<int32_t>& vars, MemVector<int32_t>& lpPositions, MemVector<double>& parts,
                            MemVector<double>& widths, MemVector<double>& scores, double& total, bool randomOrder);

    // ---- Branching -------------------------------------------------------------

    int32_t Branch(const MemVector<int32_t>& vars, const MemVector<double>& parts, const MemVector<double>& widths,
                   const MemVector<double>& scores, double totalFractionality, int64_t& iterations,
                   int32_t lpTimeouts, int32_t lpInfeasible, int32_t lpCutoffs, int32_t unused,
                   bool propagateInBranching, bool stop, int32_t branchCalls, int32_t heuristicArgument);
    void BeginBranching() { SaveLpState(true, false); }
    // The last trial of strong branching has put the saved factor back
    // already when nothing touched it since; the copy is then skipped.
    void EndBranching() { restoreLpState(LuRestore::CopyUnlessRestored); }
    // The same around work that changes bounds but never the factor (the
    // probe of the bounds implied by the node LP's value): the factor stays
    // in place instead of going out to the saved slot and back, which leaves
    // the saved factor as it was.
    void BeginBoundProbe() {
        SaveLpState(false, true);
        probeLuValid = luStartValid;
    }
    void EndBoundProbe() { restoreLpState(LuRestore::Keep); }
    // The node LP state into the saved slot (the factor with withLu; without
    // it the saved factor is kept or marked unusable), or into the caller's
    // storage and back; weights by position: rows, columns, then cut slots.
    void SaveLpState(bool withLu, bool keepSavedLu);
    void ExportLpState(MipSolution& solution, Lu& factor, MemVector<double>& weights, bool& primalValid,
                       bool& dualValid, bool& luValid);
    void ImportLpState(const MipSolution& solution, const Lu& factor, const MemVector<double>& weights,
                       bool primalValid, bool dualValid, bool luValid);
    // Nonbasic fixed statuses of rows and columns whose bounds are no longer
    // fixed move to the bound (or between the bounds) that fits them.
    void RepairFixedStatuses();
    // The node LP's (or the global) row and column data for the sub-MIP
    // builders.
    void CopyLpRowColData(std::vector<int8_t>& rowTypes, std::vector<int8_t>& rowKeys, std::vector<double>& rowLowers,
                          std::vector<double>& rowUppers, std::vector<double>& rowWeights,
                          std::vector<int8_t>& colTypes, std::vector<double>& colCosts, std::vector<int8_t>& colKeys,
                          std::vector<double>& colLowers, std::vector<double>& colUppers,
                          std::vector<double>& colWeights);
    void CopyGlobalRowColData(std::vector<int8_t>& rowTypes, std::vector<int8_t>& rowKeys,
                              std::vector<double>& rowLowers, std::vector<double>& rowUppers,
                              std::vector<double>& rowWeights, std::vector<int8_t>& colTypes,
                              std::vector<double>& colCosts, std::vector<int8_t>& colKeys,
                              std::vector<double>& colLowers, std::vector<double>& colUppers,
                              std::vector<double>& colWeights);
    // The reference cut id of an LP cut slot, as a node-difference record
    // restores it.
    void SetRefLpCut(int32_t slot, int32_t unused, uint64_t id);
    const MemVector<uint64_t>& GetRefLpCutIds() const { return refLpCutIds; }

    // ---- Branching statistics from node outcomes -------------------------------

    void RecordPseudoCostDown(int32_t p, double gain, double second, double distance, bool flagged, bool propagate);
    void RecordPseudoCostUp(int32_t p, double gain, double second, double distance, bool flagged, bool propagate);
    void RecordColPseudoCostDown(int32_t j, double gain, double second, double distance, bool flagged,
                                 bool propagate) {
        RecordPseudoCostDown(numRows + j, gain, second, distance, flagged, propagate);
    }
    void RecordColPseudoCostUp(int32_t j, double gain, double second, double distance, bool flagged, bool propagate) {
        RecordPseudoCostUp(numRows + j, gain, second, distance, flagged, propagate);
    }
    void RecordBranchLogDown(int32_t p, int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                             bool propagate, bool startAtNode);
    void RecordBranchLogUp(int32_t p, int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool propagate,
                           bool startAtNode);
    void RecordInference(int32_t p, bool down, int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t, int32_t,
                         bool startAtNode, bool propagate);
    // Learns from what the node just processed became (a NodeType value).
    void RecordNodeOutcome(int32_t outcome);
    // The node type a node result is learnt as; -1: nothing to learn.
    static int32_t NodeTypeOfResult(int32_t result);
    void PropagatePseudoCosts(int32_t p, bool down, double gain, double second, bool flagged);
    void PropagateInferences(int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool startAtNode);
    void PropagateBranchLogs(int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool startAtNode);
    // What a dive learns from one of its LP solves or propagations: the
    // records of its path's roundings (positions, values at rounding time,
    // directions +1 up / -1 down; the newest last) are raised where the
    // outcome exceeds them, newest first with weights 0.05/3, 0.05/6, ...
    // down to a divisor of 1e12, in the worker's own and shared tables. With
    // the switch off or VnlPrmIntMipAdvancedPseudoCost not 1 nothing changes.
    void LearnPseudoCostsFromPath(double gain, double change, int32_t length, const int32_t* positions,
                                  const double* values, const int32_t* directions, bool on = true);
    void LearnInferencesFromPath(int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t length,
                                 const int32_t* positions, const double* values, const int32_t* directions,
                                 bool on = true);
    void LearnBranchLogsFromPath(int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t length,
                                 const int32_t* positions, const double* values, const int32_t* directions,
                                 bool on = true);

    // ---- Node propagation, covers and implications -----------------------------

    // Node presolve by domain propagation over the worker problem, or over
    // the node LP with its cut rows; the propagation's status.
    int32_t PropagateNode(int32_t& changes, int32_t& newBounds, int32_t& fixings, int32_t& integerFixings,
                          int64_t workLimit, bool nodeLpForm);
    // Fixes the free members of covers and cliques whose capacity is used
    // up: 0, 5 (members fixed) or 2 (infeasible).
    int32_t PropagateCovers(int32_t& count, int64_t workLimit);
    // Bound changes per node-LP column collected during a solve.
    void ApplyLpBoundSets(const SparseVector<char>& keys, const SparseVector<double>& lowers,
                          const SparseVector<double>& uppers, bool alsoGlobal);
    // The changed rows and columns of a propagation into the node bounds
    // (a propagation over the worker problem, or over the node LP).
    void ApplyChangesToWorker(const DomainProp& prop, bool updateLpStatus, bool tightenGlobal);
    void ApplyChangesToWorkerLp(const DomainProp& prop, bool updateLpStatus, bool tightenGlobal);
    // Implied bounds of fixed binaries through the implications of both
    // stores, into the worker's bounds (global ones for the global store).
    int32_t PropagateImplications(int32_t* applied, int32_t* newSide, int32_t* fixed, int32_t* fixedInteger);
    bool AddGlobalImplication(int32_t a, int32_t v, int32_t side, int32_t t, double b, bool* changed);
    bool AddLocalImplication(int32_t a, int32_t v, int32_t side, int32_t t, double b, bool* changed);
    bool TightenGlobalFromBinary(int32_t a, int32_t p);
    bool TightenLocalFromBinary(int32_t a, int32_t p);

    // ---- Cut rounds, admission and filtering -------------------------------------

    // Status codes of a separator, a cut round and a filter call.
    enum : int32_t {
        CutsNothing = 0,
        CutsOtherChange = 1,
        CutsAddedToPools = 2,
        CutsLpChanged = 3,
        CutsInfeasible = 4,
        CutsStopCutting = 6,
        CutsStop = 7,
    };
    // One pass of the nine separators over the node LP solution; the
    // combined status.
    int32_t RunCutRound(int32_t pass, int32_t effort);
    // Stores a separator's cut in the pool of its class under a fresh id
    // (written to id also when refused); true when stored. With record the
    // cut counts as new at this node.
    bool AdmitCut(int32_t cutClass, int32_t method, uint64_t& id, int8_t key, double lower, double upper,
                  int32_t nnz, const int32_t* indices, const double* values, bool record);
    // Exc 33 (after logging the cut) when the debug solution violates it.
    void CheckCutAgainstDebugSolution(int32_t nnz, const int32_t* indices, const double* values, int8_t key,
                                      double lower, double upper);
    // Row k of the inverse of the node LP's basis (a valid factor needed).
    void LuSolveUnit(int32_t k, SparseVector<double>& out);
    void AddCutToLp(uint64_t id, bool record);
    void RemoveCutFromLp(uint64_t id, bool record);
    // A pool cut by class (0, 1: the global pool) and position.
    void GetPoolCut(int32_t cutClass, int32_t position, uint64_t& id, uint8_t& key, double& lower, double& upper,
                    int32_t& nnz, int32_t* indices, double* values);
    // Moves cuts between the pools and the node LP: 0, 3 (LP changed and
    // rebuilt) or 6 (stop cutting at this node).
    int32_t FilterCuts(int32_t pass, bool removeOnly);
    // The cut-pass decisions: 0 none, 5 filter, 6 separate.
    int32_t DecideFirstCutRound(int32_t round, int32_t level);
    int32_t DecideNextCutRound(int32_t round, int32_t level, uint8_t* removeOnly);
    // Ages of the cut rows after a re-solve.
    void UpdateCutActivity();

    // ---- Cuts across nodes, workers and the tree ------------------------------------

    void CloseNodeCuts();
    bool ImportCut(int32_t cutClass, int32_t method, uint64_t id, uint8_t key, double lower, double upper,
                   int32_t nnz, const int32_t* indices, const double* values);
    void ImportCutPool(int32_t cutClass, const CutPool& pool);
    void ParkCut(uint64_t id);
    void ParkCutPool(const CutPool& pool);
    void CopyLpCutsFrom(TreeWorker& other);
    // A node record's LP cut entry (or leave) replayed: the cut enters (or
    // leaves) the LP unless it is already there (or not there), or no longer
    // known. A node's new cut that entered and left again unrecorded, or was
    // purged, leaves such an entry behind.
    void ReplayCutChange(uint64_t id, bool entering, bool record);
    void TakeGlobalBoundChanges(std::vector<VnlBoundSet>& list);
    const MemVector<uint64_t>& GetExportCutIds() const;
    const MemVector<uint64_t>& GetExportCutIds2() const;
    CutPool& GetCutPool();
    CutPool& GetLocalCutPool();
    // The registry, the queue and the separators' view of the worker.
    TreeWorkerCutState& GetCutState() { return *cuts; }
    TreeWorkerCutAccess& GetCutAccess();

    // ---- Debug-solution checks -----------------------------------------------

    const MipSolution* GetDebugSolution() const { return debugSolution; }
    // A known solution in the worker's indexing (null: none), and its
    // objective.
    void SetDebugSolution(const MipSolution* solution, double objective);
    void SetDebugSolutionActive(bool on) { debugActive = on; }
    // Switched on and the debug solution not worse than the incumbent.
    bool IsDebugSolutionActive() const;
    void CheckBoundDebug(int32_t p, uint8_t key, double lower, double upper);
    bool IsBoundDebugFeasible(int32_t p, uint8_t key, double lower, double upper);
    void CheckImplicationDebug(int32_t i, bool value, bool upperSide, int32_t t, double bound);
    void CheckLogicsDebug();
    bool IsDebugSolutionInNode();
    void MergeLogics(Logics& other);
    // debugActive: the debug solution meets every branching bound on the
    // path from the current node to the root.
    void UpdateDebugSolutionInNode();

private:
    friend class TreeWorkerCutAccess;
    int32_t fillLpFromQueue(int32_t pass, int64_t limit, double cond, int32_t& added);
    void purgeNodeCuts();
    void recordNodeCutChanges();
    // The cut's family from the pools; CutMethodEnd when in neither.
    int32_t cutMethodOf(uint64_t id) const;
    // Violation of a cut at the node solution over its Euclidean norm.
    double cutEfficacy(int32_t nnz, const int32_t* indices, const double* values, int8_t key, double lower,
                       double upper) const;
    int32_t admittedCutCount() const;
    const Matrix& cutRows() const;
    // Cut-row values between the LP solution and cutSolution.
    void copyCutRowValues(bool toCutSolution);
    bool isCutLogging() const;
    bool isRow(int32_t p) const { return p < numRows; }
    void checkPosition(int32_t p) const;
    RowColData& localStore(int32_t p) { return p < numRows ? localRowBounds : localColBounds; }
    const RowColData& localStore(int32_t p) const { return p < numRows ? localRowBounds : localColBounds; }
    RowColData& globalStore(int32_t p) { return p < numRows ? globalRowBounds : globalColBounds; }
    const RowColData& globalStore(int32_t p) const { return p < numRows ? globalRowBounds : globalColBounds; }
    int32_t indexOf(int32_t p) const { return p < numRows ? p : p - numRows; }
    // The LP row or column of the position, -1 outside the node LP.
    int32_t lpIndexOf(int32_t p) const;
    void mirrorToLp(int32_t p);
    void tightenLpSide(int32_t p, bool lowerSide);
    void primalStartCheck(int32_t p);
    void logicsFixingStep(int32_t p, uint8_t k0, double l0, uint8_t k1, double v1, bool notifiedDomainProp);
    void debugCheckLocal(int32_t p, uint8_t key, double lower, double upper);
    // The hand-over of a propagation's changes: the change lists sized for
    // the propagation's problem, and one propagated bound applied.
    void sizePropagationLists(const DomainProp& prop);
    void applyPropagatedBound(int32_t p, uint8_t type, uint8_t key, double lower, double upper, bool updateLpStatus,
                              bool tightenGlobal, bool reportFixings);
    bool tightenLocalSide(int32_t p, double& value, bool lowerSide, bool alsoGlobal, bool notifyDomainProp,
                          bool recordFixings);
    bool tightenGlobalSide(int32_t p, double& value, bool lowerSide, bool recordFixings);
    void applyBoundList(int32_t n, int32_t offset, const int32_t* indices, const uint8_t* types,
                        const uint8_t* keys, const double* lowers, const double* uppers, int64_t& applied,
                        int64_t& loosened, int64_t& added, int64_t& fixed, int64_t& fixedInteger,
                        bool notifyDomainProp, bool intersectGlobal);
    // UpdateActiveSets without the position check.
    void updateActiveSets(int32_t p);
    // The membership rules of the active sets, shared by the update of one
    // position and the recount of all: a continuous, costless, free row
    // whose slack is basic needs no LP row; a column fixed by its bounds and
    // at its fixed status leaves the set.
    static bool rowActive(uint8_t type, double cost, uint8_t key, int8_t status) {
        return !((type == VnlVarTypeCont || type == VnlVarTypeSemiCont) && cost == 0.0 && key == VnlBndFr &&
                 status == VnlStaBa);
    }
    static bool columnActive(uint8_t key, int8_t status) { return !(key == VnlBndFx && status == VnlStaFx); }
    void updateActiveSet(SparseVector<int64_t>& set, int32_t index, bool active, bool inLp, int32_t enteredCounter,
                         int32_t removedCounter);
    void setNodeChange(Node* node, bool entering);
    double debugValue(int32_t p) const;
    bool debugBoundViolated(int32_t p, uint8_t key, double lower, double upper);
    void checkDebugAttached() const;
    void initStatistics();
    void fullBuild();
    // Takes the locally fixed LP columns (not branched on along the path)
    // out of the node LP: the kept columns keep their order, the basis is
    // carried over by status, and the dropped columns' activity moves into
    // the row shifts and the objective constant.
    void compressNodeLp();
    int32_t solveNodeLp(const NodeLpRequest& request, NodeLpResult& result);
    // For one solve, every LP column's branch weight becomes (down history
    // score + its weight + up history score) / 3, the LP's own weights kept
    // in lpBranchWeightsBefore for restoreLpBranchWeights.
    void blendLpBranchWeights();
    // What a restore of the LP state does with the factor: copy the saved one
    // back, copy it only when the factor is not still the saved one as an
    // earlier copy restore left it, mark the factor unusable, or keep it with
    // the validity it had at the save.
    enum class LuRestore { Copy, CopyUnlessRestored, Invalidate, Keep };
    void restoreLpState(LuRestore lu);
    void restoreLpBranchWeights();
    int32_t processNodes();
    // The node loop's debug-solution tracing.
    void traceNodeStart();
    void traceCutOff(int32_t site, int32_t code);
    void traceNodeEnd(int32_t result);
    void checkIncumbentPoolDebug();
    // Calls the user callback with a node event; true when it asked to stop.
    bool callNodeEvent(int32_t where, int32_t& action);
    // The worker position a basis entry names; -1 for none; cut slots as
    // numRows + numCols + slot.
    int32_t positionOfBasisEntry(int32_t e) const;
    void initCutSettings();
    void buildFromSetup(const TreeWorkerSetup& setup);
    template <class T>
    MemStl<T> allocator() {
        return MemStl<T>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers);
    }

    bool running = false;
    int32_t result = 0;
    bool tentativeMode = false;
    int32_t numRows;
    int32_t numCols;
    int32_t cutRowRoom;
    Env env;
    Env lpEnv;
    BranchCut* branchCut;
    int32_t index;
    Tree* tree;
    Node* currentNode;
    NodeQueue nodeQueue;
    RowColData nodeStartRowBounds;
    RowColData nodeStartColBounds;
    MemVector<int8_t> rowStatus;
    MemVector<int8_t> colStatus;
    int32_t lpRowsAtBuild;
    int32_t lpColsAtBuild;
    int32_t numLpRows;
    int32_t numLpCols;
    int64_t numNonzeros = 0;
    PrmIntTable intParams;
    PrmDbTable dbParams;
    FlagHistory<SimCmdEnd> lpFlagHistory;
    RowColData localRowBounds;
    RowColData localColBounds;
    double objOffset;
    Matrix colMatrix;
    Matrix rowMatrix;
    RowColData globalRowBounds;
    RowColData globalColBounds;
    // The driver's row and column data, as the problem states them: the
    // incumbent pool's debug check reads them, since the global bounds may
    // exclude pooled solutions worse than the cutoff.
    const RowColData* problemRowData = nullptr;
    const RowColData* problemColData = nullptr;
    uint64_t nodeStamp = 0;
    SparseVector<int64_t> activeVars;
    SparseVector<int64_t> globalActiveRows;
    SparseVector<int64_t> globalActiveCols;
    SparseVector<int64_t> localActiveRows;
    SparseVector<int64_t> localActiveCols;
    MemVector<int32_t> rowToLp;
    MemVector<int32_t> colToLp;
    MemVector<int32_t> colLpAux;
    MemVector<int32_t> lpToRow;
    MemVector<int32_t> lpToCol;
    RowColData lpRowBounds;
    RowColData lpColBounds;
    Matrix lpColMatrix;
    Matrix lpRowMatrix;
    double fixedObjOffset;
    double lpObjOffset;
    MemVector<double> rowFixedShift;
    MemVector<double> lpRowFixedShift;
    MipSolution lpSolution;
    Lu lu;
    MemVector<double> edgeWeights;
    MemVector<double> variableWeights{MemStl<double>(&env.GetMemory()->Manager(), MemModuleMipTree)};
    std::unique_ptr<DomainProp> domainProp;
    Logics globalLogics;
    Logics localLogics;
    Logics treeLogics;
    BranchSelector branching;
    std::vector<BranchVar> branchVars;
    MipSolution rootSolution;
    MipSolution nodeSolution;
    MipSolutionPool incumbentPool;
    RowColData dualRefRowBounds;
    RowColData dualRefColBounds;
    MipSolutionPool dualPool;
    MipSolutionPool farkasPool;
    MipSolutionPool nodeSolutionPool;
    MipSolutionPool nodeDualPool;
    MipSolutionPool nodeFarkasPool;
    MipSolutionPool referencePool;
    bool diving = false;
    MipSolution spareSolution;
    // The work copy of the node-LP solution the LP-solution heuristics round.
    MipSolution lpRoundingWork;
    InfoIntTable intInfo;
    InfoDbTable dbInfo;
    bool crossCheckPending = true;
    bool keepEdgeWeights = true;
    bool primalStartValid = false;
    bool dualStartValid = false;
    bool luStartValid = false;
    bool savedLpValid = false;
    Lu savedLu;
    MipSolution savedLpSolution;
    MemVector<double> savedEdgeWeights;
    bool savedPrimalValid = false;
    bool savedDualValid = false;
    bool savedLuValid = false;
    bool probeLuValid = false;
    // The factor is the saved one as a copy restore over luRestoredRows LP
    // rows put it back (copy, then the saved weights set), and neither it
    // nor the saved state changed since: a second copy restore would leave
    // it the same. Everything that may touch the factor or the saved state
    // clears this.
    bool luIsRestoredCopy = false;
    int32_t luRestoredRows = -1;
    std::vector<Node*> pathUp;
    std::vector<Node*> pathDown;
    std::vector<VnlBoundSet> pendingRecords;
    PseudoCost ownPseudoCosts;
    Inference ownInferences;
    BranchLog ownBranchLogs;
    PseudoCost pseudoCosts;
    Inference inferences;
    BranchLog branchLogs;
    uint64_t activeSetCounters[kNumActiveSetCounters] = {};
    RowColData cutRowBounds;
    MipSolution cutSolution;
    MipSolution cutSolution2;
    int32_t numLpCuts = 0;
    bool restoreLpCuts = false;
    // The next full build takes the cut rows' values from cutSolution as
    // they are.
    bool keepCutValues = false;
    bool lpBuildRequested = false;
    MemVector<uint64_t> refLpCutIds;
    MemVector<uint64_t> lpCutIds;
    int32_t captureCount = 0;
    SparseVector<char>* captureKeys = nullptr;
    SparseVector<double>* captureLowers = nullptr;
    SparseVector<double>* captureUppers = nullptr;
    // Scratch of the node-LP build.
    MemVector<int32_t> buildOrder;
    MemVector<double> savedWeights;
    // The node LP's column branch weights as they were before a solve.
    MemVector<double> lpBranchWeightsBefore;
    MemVector<int32_t> varOrder;
    MemVector<int32_t> varOrderInverse;
    MipCallback callback;
    void* callbackUserData;
    void* callbackOwner;
    int64_t cutSettings[kNumCutMethods][kNumCutSettings] = {};
    double cutSettingsDb[kNumCutMethods][kNumCutSettingsDb] = {};
    int64_t cutStats[kNumCutMethods][kNumCutStats] = {};
    double cutStatsDb[kNumCutMethods][kNumCutStatsDb] = {};
    std::unique_ptr<TreeWorkerObject> separators[kNumCutMethods];
    int64_t heurStats[kNumHeuristics][kNumHeurStats] = {};
    double heurStatsDb[kNumHeuristics][kNumHeurStats] = {};
    int64_t heurLevelStats[kNumHeuristics][kNumHeurLevels][kNumHeurStats] = {};
    double heurLevelStatsDb[kNumHeuristics][kNumHeurLevels][kNumHeurStats] = {};
    std::unique_ptr<TreeWorkerObject> heuristics[kNumHeuristics];
    int64_t counters[kNumCounters] = {};
    int64_t baseCounters[kNumCounters] = {};
    double dbStats[kNumDbStats] = {};
    double clockSeconds[kNumClocks] = {};
    double driverDbStats[kNumClocks] = {};
    double driverTimeWithBase = 0.0;
    double driverTime = 0.0;
    Timer clocks[kNumClocks];
    bool timing = false;
    MemVector<double> rowValueMax;
    MemVector<double> rowValueMin;
    MemVector<double> colValueMax;
    MemVector<double> colValueMin;
    // Scratch of the list form of node installation.
    MemVector<int32_t> listPositions;
    MemVector<uint8_t> listKeys;
    MemVector<double> listLowers;
    MemVector<double> listUppers;
    MemVector<int32_t> fracVars;
    MemVector<int32_t> fracLpPositions;
    MemVector<double> fracParts;
    MemVector<double> fracWidths;
    MemVector<double> fracScores;
    bool debugActive = false;
    const MipSolution* debugSolution = nullptr;
    double debugObjective = 0.0;
    // Scratch of the fractional-candidate collection and the implication
    // propagation.
    MemVector<int32_t> fracOrder;
    MemVector<int32_t> fracInverse;
    MemVector<int32_t> implIndices;
    MemVector<double> implValues;
    MemVector<int32_t> implQueue;
    MemVector<double> loadWeights;
    // Scratch of the hand-over of a propagation's changes.
    MemVector<int32_t> propIndices;
    MemVector<uint8_t> propTypes;
    MemVector<uint8_t> propKeys;
    MemVector<double> propLowers;
    MemVector<double> propUppers;
    // Scratch of strong branching, the reduced-cost lists and the dual-pool
    // refresh, sized at first use.
    struct StrongScratch;
    std::unique_ptr<StrongScratch> strongScratch;
    StrongScratch& strongLists();
    void learnFromChildren(StrongScratch& s, int32_t varIndex, int32_t downStatus, int32_t upStatus,
                           int64_t& violatedCount, int64_t& changeCount, int64_t* downRowTallies,
                           int64_t* upRowTallies, int64_t* downColTallies, int64_t* upColTallies);
    void refreshPool(MipSolutionPool& pool, int32_t limit, bool incremental, bool dropInvalid, bool ray,
                     int32_t changedRows, int32_t changedCols);
    // Last: the pools, the queue and the separators' states go before
    // everything they read.
    std::unique_ptr<TreeWorkerCutState> cuts;
};

}  // namespace mipsolver
