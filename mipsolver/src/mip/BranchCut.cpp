// The branch-and-cut driver: construction, the problem and table accessors,
// the statistics record with its computed entries, the information items and
// the final status.
#include "mip/BranchCut.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "solution/MipSolutionPool.h"
#include "tree/Node.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/branchcut";

// At most max(10, min(floor(0.15 rows), VnlPrmIntMipMaxDualSol)) stored dual
// solutions and rays.
int32_t dualPoolLimit(int32_t rows, const PrmIntTable& prm) {
    // 1000 rows give a share of 150, or less if the parameter is lower. 40 rows give 6, which is
    // raised to 10, and the 10 also wins over a smaller parameter.
    const auto share = static_cast<int32_t>(rows * 0.15);
    return std::max(10, std::min(share, prm.Value(VnlPrmIntMipMaxDualSol)));
}

// The activity times and the items that report them (12 has two).
struct TimeItem {
    // The information item that a caller asks for; GetTimeInfo searches the table by it.
    int32_t item;
    // The index handed to GetActivityTime.
    int32_t activity;
};
// An item exported through kTimes must be listed here unless GetTimeInfo handles it separately, or
// the export ends in an internal error.
constexpr TimeItem kTimeItems[] = {
    {VnlInfoDbMipLpTime, 0},           {VnlInfoDbMipLpLexTime, 1},          {VnlInfoDbMipBranchTime, 2},
    {VnlInfoDbMipTreeMoveTime, 3},     {VnlInfoDbMipHeuristicTime, 4},      {VnlInfoDbMipCutsTime, 5},
    {VnlInfoDbMipCutsOptTime, 6},      {VnlInfoDbMipSelectNodeTime, 7},     {VnlInfoDbMipSelectBasisTime, 8},
    {VnlInfoDbMipNodePresolveTime, 9}, {VnlInfoDbMipNodeProbingTime, 10},   {VnlInfoDbMipNodeCompressTime, 11},
    {VnlInfoDbMipSubMippingTime, 12},  {VnlInfoDbMipHeuristicSubMipTime, 12}, {VnlInfoDbMipUpdateWorkerTime, 13},
    {VnlInfoDbMipHeuristicDivingTime, 14}, {VnlInfoDbMipHeuristicSinsTime, 15}, {VnlInfoDbMipConflictTime, 16},
    {VnlInfoDbMipStrongBranchTime, 17}, {VnlInfoDbMipDualCollectTime, 18},
};

}  // namespace

// Sets up a run on a given problem. The caller's tables, pools and tree are kept as plain pointers
// and must outlive the object, while bounds, parameters and matrices are copied so that the run
// can change its own.
BranchCut::BranchCut(Env* parent, EnvBase* log, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                     const PrmDbTable* prmDb, RowColData* rowData, RowColData* colData, double objOffset,
                     Matrix* matrix, Matrix* matrixT, const MipSolution* rootSolution, MipSolutionPool* primalPool,
                     MipSolutionPool* infeasiblePool, MipSolutionPool* dualPool, MipSolutionPool* farkasPool,
                     Tree* tree, CutPool* firstCutPool, CutPool* secondCutPool, InfoIntTable* infoInt,
                     InfoDbTable* infoDb, int32_t subMipLevel, MipSolution* debugSolution, Callback callback,
                     void* callbackData, void* callbackOwner)
    : env_(parent->GetRootEnv(), *parent, rows, cols),
      log_(log ? log : parent),
      rows_(rows),
      cols_(cols),
      rowData_(rowData),
      colData_(colData),
      objOffset_(objOffset),
      globalRows_(&env_),
      globalCols_(&env_),
      matrix_(matrix),
      matrixT_(matrixT),
      rootSolution_(&env_),
      primalPool_(primalPool),
      infeasiblePool_(infeasiblePool),
      dualPool_(dualPool),
      farkasPool_(farkasPool),
      infoInt_(infoInt),
      infoDb_(infoDb),
      firstCutPool_(firstCutPool),
      secondCutPool_(secondCutPool),
      rootCuts_(alloc<std::pair<const uint64_t, bool>>(MemModuleMipBranchCut)),
      tree_(tree),
      pseudoCost_(&env_, rows, cols),
      inference_(&env_, rows, cols),
      branchLog_(&env_, rows, cols),
      logics_(&env_, rows, cols),
      rowMax_(alloc<double>(MemModuleMipBranchCut)),
      rowMin_(alloc<double>(MemModuleMipBranchCut)),
      colMax_(alloc<double>(MemModuleMipBranchCut)),
      colMin_(alloc<double>(MemModuleMipBranchCut)),
      callback_(callback),
      callbackData_(callbackData),
      callbackOwner_(callbackOwner),
      conflicts_(alloc<Node*>(MemModuleMipBranchCut)),
      changedIndices_(alloc<int32_t>(MemModuleMipBranchCut)),
      debugSolution_(debugSolution) {
    // The workers made from this environment read the time limit off its
    // MIP clock: it runs since the solve began, as the log's does.
    env_.FollowClock(VnlInfoDbMipTime, *log_);
    // The cut pools, log, root solution and debug solution are not part of this check. A missing
    // log falls back to the parent, a missing root solution to the slack basis.
    if (!prmInt || !prmDb || !rowData || !colData || !matrix || !matrixT || !primalPool || !infeasiblePool ||
        !dualPool || !farkasPool || !tree || !infoInt || !infoDb)
        ThrowInternalError();
    // The bounds must match the given sizes, since the arrays below are dimensioned by rows and
    // cols alone.
    if (rowData->GetCount() != rows || colData->GetCount() != cols) ThrowInternalError();
    prmInt_.SetDefaults();
    prmInt_.CopyValuesFrom(*prmInt);
    prmDb_.SetDefaults();
    prmDb_.CopyValuesFrom(*prmDb);
    // Propagation tightens these copies during the run, so the caller's bounds keep their original
    // values.
    globalRows_.Assign(*rowData);
    globalCols_.Assign(*colData);
    // Whatever orientation the caller keeps, the propagation and the workers
    // read a column-major and a row-major form of the rows x columns matrix.
    colMatrix_ = std::make_unique<Matrix>(&env_, MemModuleMatrix);
    rowMatrix_ = std::make_unique<Matrix>(&env_, MemModuleMatrix);
    // The sizes tell which of the two is the rows x cols form: for 3 rows and 5 columns a 5 x 3
    // matrix is passed over for matrixT. In a square problem they cannot tell, and matrix is
    // taken.
    Matrix& source = matrix->GetNumRows() == rows && matrix->GetNumCols() == cols ? *matrix : *matrixT;
    if (source.GetNumRows() != rows || source.GetNumCols() != cols) ThrowInternalError();
    source.FlushPending();
    // Only one form is copied from the source, in the orientation it already has. The other is the
    // transpose of that copy, so the two agree.
    if (source.IsColumnMajor()) {
        colMatrix_->Assign(source);
        rowMatrix_->MakeTranspose(*colMatrix_, false);
    } else {
        rowMatrix_->Assign(source);
        colMatrix_->MakeTranspose(*rowMatrix_, false);
    }
    colMatrix_->FlushPending();
    rowMatrix_->FlushPending();
    domainProp_ = std::make_unique<DomainProp>(&env_, rows, cols, &globalRows_, &globalCols_, objOffset,
                                               colMatrix_.get(), rowMatrix_.get(), &prmInt_, &prmDb_);
    // The root LP solution: the caller's when it fits the problem, else the
    // slack basis.
    if (rootSolution && rootSolution->GetNumRows() == rows && rootSolution->GetNumCols() == cols &&
        rootSolution->GetKind() == MipSolution::PrimalAndDual) {
        rootSolution_.CopyFrom(*rootSolution, false);
    } else {
        rootSolution_.AddRows(rows);
        rootSolution_.AddColumns(cols);
        rootSolution_.SetSlackBasis(*rowData, *colData);
    }
    // Maxima start at the lowest value and minima at the highest, so the first finite value
    // compared with them replaces them.
    rowMax_.assign(static_cast<size_t>(rows), -DBL_MAX);
    rowMin_.assign(static_cast<size_t>(rows), DBL_MAX);
    colMax_.assign(static_cast<size_t>(cols), -DBL_MAX);
    colMin_.assign(static_cast<size_t>(cols), DBL_MAX);
    // Equal weights until SetVariableWeights supplies others. The sizes are widened before adding
    // so that the sum cannot overflow 32 bits.
    variableWeights_.assign(static_cast<size_t>(rows) + static_cast<size_t>(cols), 1.0);
    primalPool_->SetCapacity(prmInt_.Value(VnlPrmIntMipMaxSol));
    for (MipSolutionPool* pool : {dualPool_, farkasPool_}) {
        // Dual solutions and rays share one capacity rule, which depends on the number of rows,
        // unlike that of the primal pool.
        pool->SetSense(1);
        pool->SetCapacity(dualPoolLimit(rows, prmInt_));
    }
    // The tree gets a pointer back to this object, which the destructor has to take away again.
    tree_->SetBranchCut(this);
    stats_.Reset(subMipLevel);
    // These two follow Reset, which would otherwise act on them last. The gap functions read an
    // incumbent of DBL_MAX as no solution found.
    stats_.Db(MipStatistics::kDbBestBound) = -DBL_MAX;
    stats_.Db(MipStatistics::kDbIncumbent) = DBL_MAX;
    // The incumbent above was written straight into the record, bypassing SetDbStat, so
    // propagation has to be told of the limit separately.
    domainProp_->SetObjectiveLimit(DBL_MAX);
    // The global bounds (equal to the caller's here) stay the propagation's
    // owner stores, which the run tightens.
    domainProp_->Load(&globalRows_, &globalCols_);
    domainProp_->SetProbeSwitch(false);
    domainProp_->SetRowFilter(&rootSolution_);
    domainProp_->SetLogics(&logics_, true);
    if (debugSolution_) domainProp_->SetDebugSolution(debugSolution_);
}

// Builds an object from sizes alone, without propagation, matrices or copied bounds, and with
// default parameters. Accessors such as SetDbStat therefore test domainProp_ or tree_ before using
// them. SetFinalStatus dereferences the primal pool and the information tables and is not meant
// for an object built this way.
BranchCut::BranchCut(Env* parent, int32_t rows, int32_t cols, int32_t subMipLevel)
    : env_(parent->GetRootEnv(), *parent, rows, cols),
      log_(parent),
      rows_(rows),
      cols_(cols),
      globalRows_(&env_),
      globalCols_(&env_),
      rootSolution_(&env_),
      rootCuts_(alloc<std::pair<const uint64_t, bool>>(MemModuleMipBranchCut)),
      pseudoCost_(&env_, rows, cols),
      inference_(&env_, rows, cols),
      branchLog_(&env_, rows, cols),
      logics_(&env_, rows, cols),
      rowMax_(alloc<double>(MemModuleMipBranchCut)),
      rowMin_(alloc<double>(MemModuleMipBranchCut)),
      colMax_(alloc<double>(MemModuleMipBranchCut)),
      colMin_(alloc<double>(MemModuleMipBranchCut)),
      conflicts_(alloc<Node*>(MemModuleMipBranchCut)),
      changedIndices_(alloc<int32_t>(MemModuleMipBranchCut)) {
    env_.FollowClock(VnlInfoDbMipTime, *log_);
    prmInt_.SetDefaults();
    prmDb_.SetDefaults();
    rowMax_.assign(static_cast<size_t>(rows), -DBL_MAX);
    rowMin_.assign(static_cast<size_t>(rows), DBL_MAX);
    colMax_.assign(static_cast<size_t>(cols), -DBL_MAX);
    colMin_.assign(static_cast<size_t>(cols), DBL_MAX);
    stats_.Reset(subMipLevel);
}

BranchCut::~BranchCut() {
    try {
        // The workers stop first, because the nodes are taken down next.
        StopWorkers();
        if (root_ && tree_) {
            tree_->Clear();
            // The root is dismantled by hand once the tree is cleared: its reference is released,
            // its destructor runs, and only then does the raw memory go back to the manager. env_
            // must still be alive for this, which holds because members are destroyed after this
            // body.
            Node::Release(root_);
            root_->~Node();
            env_.GetMemory()->Manager().Deallocate<Node>(root_, kFile, __LINE__, MemModuleMipTree);
            root_ = nullptr;
        } else if (tree_) {
            tree_->Clear();
        }
        // The tree belongs to the caller and may live on, so it must not keep a pointer to this
        // object.
        if (tree_) tree_->SetBranchCut(nullptr);
    } catch (...) {
        // A destructor reports nothing; the memory goes with the environment.
    }
}

// A count other than rows plus columns is ignored without an error and leaves earlier weights and
// the flag as they were. With 3 rows and 5 columns only 8 is accepted.
void BranchCut::StoreRootEdgeWeights(const double* weights, int64_t count) {
    if (count != static_cast<int64_t>(rows_) + cols_) return;
    rootEdgeWeights_.assign(weights, weights + count);
    hasRootEdgeWeights_ = true;
}

// Replaces the initial weights of 1.0 under the same size rule as StoreRootEdgeWeights.
// weightsGiven_ tells given weights from the defaults, even if their values are equal.
void BranchCut::SetVariableWeights(const double* weights, int64_t count) {
    if (count != static_cast<int64_t>(rows_) + cols_) return;
    variableWeights_.assign(weights, weights + count);
    weightsGiven_ = true;
}

// A pruned root stands for a finished search; SetFinalStatus draws its conclusions about
// optimality and infeasibility from it. Without a tree or a root the answer is false.
bool BranchCut::rootClosed() const { return tree_ && root_ && tree_->GetRoot()->IsPruned(); }

bool BranchCut::holesMatter() const {
    if (numHoles_ == 0) return false;
    // A hole whose bound reaches the incumbent's cutoff holds nothing better.
    return holeBound_ < GetDbStat(11) - prmDb_.Value(VnlPrmDbSimTolPrim);
}

// Created nodes that are no longer open: 7 created and 3 open give 4.
int64_t BranchCut::processedNodes() const {
    return tree_ ? tree_->GetNumCreatedNodes() - tree_->GetNumOpenNodes() : 0;
}

// ---- Statistics ------------------------------------------------------------------

int64_t BranchCut::GetIntStat(int32_t id, bool total) const {
    if (id < 0 || id >= MipStatistics::kIntCount) ThrowInternalError();
    if (tree_) {
        switch (id) {
            case 65:
                return tree_->GetNumAliveNodes();
            case 66:
                return tree_->GetNumOpenNodes();
            case 67:
                return tree_->GetNumDownNodes();
            case 68:
                return tree_->GetNumUpNodes();
            case 69:
                return tree_->GetNumDownLeaves();
            case 70:
                return tree_->GetNumUpLeaves();
            case 71:
                return processedNodes();
            case 72:
                return tree_->GetPeakAliveNodes();
            case 73:
                return tree_->GetMaxDepth();
            case 74:
                return tree_->GetMaxLeafDepth();
            case 76:
                return primalPool_->GetNumSolutions();
            default:
                break;
        }
    }
    return total ? stats_.TotalInt(id) : stats_.Int(id);
}

// The two gaps and entry 11 are computed on demand; the rest is read from the record. Although
// const, a call for entry 11 also stores the new cutoff there, so it is not a pure read.
double BranchCut::GetDbStat(int32_t k) const {
    if (k < 0 || k >= MipStatistics::kDbCount) ThrowInternalError();
    if (k == MipStatistics::kDbGapAbs) return AbsoluteGap(false, 0.0);
    if (k == MipStatistics::kDbGapRel) return RelativeGap(false, 0.0);
    if (k == 11) {
        // As the worker's cutoff: on an integral objective the owner's limit
        // counts on the objective's grid only, which keeps a solution at it.
        double cutoff = std::min(stats_.Db(MipStatistics::kDbIncumbent), stats_.Db(MipStatistics::kDbCutOff));
        if (domainProp_ && domainProp_->AllObjectiveIntegral())
            cutoff = std::min(stats_.Db(MipStatistics::kDbIncumbent), domainProp_->GetObjectiveCutoff());
        stats_.Db(11) = cutoff;
    }
    return stats_.Db(k);
}

// The way to change the incumbent or the cutoff once propagation exists, because both limits are
// passed on to it. A value written to a gap entry is never returned by GetDbStat, which computes
// the gaps afresh.
void BranchCut::SetDbStat(int32_t k, double value) {
    if (k < 0 || k >= MipStatistics::kDbCount) ThrowInternalError();
    stats_.Db(k) = value;
    if (!domainProp_) return;
    if (k == MipStatistics::kDbIncumbent) domainProp_->SetObjectiveLimit(value);
    if (k == MipStatistics::kDbCutOff) domainProp_->SetIncumbentLimit(value);
}

// With given set, x is measured against the best bound in place of the incumbent. DBL_MAX means
// that there is no incumbent or that the bound itself is DBL_MAX.
double BranchCut::AbsoluteGap(bool given, double x) const {
    if (!given) {
        x = stats_.Db(MipStatistics::kDbIncumbent);
        if (x == DBL_MAX) return DBL_MAX;
    }
    const double b = stats_.Db(MipStatistics::kDbBestBound);
    if (b == DBL_MAX) return DBL_MAX;
    // An incumbent of 105 and a bound of 100 give 5. A bound that has passed x gives 0, not a
    // negative gap. With the initial bound of -DBL_MAX the difference rounds to DBL_MAX for an x
    // of ordinary size.
    return std::max(0.0, x - b);
}

// The gap in percent of the larger magnitude of x and the bound, with the same meaning of given
// and DBL_MAX as in AbsoluteGap.
double BranchCut::RelativeGap(bool given, double x) const {
    if (!given) {
        x = stats_.Db(MipStatistics::kDbIncumbent);
        if (x == DBL_MAX) return DBL_MAX;
    }
    const double b = stats_.Db(MipStatistics::kDbBestBound);
    if (b == DBL_MAX) return DBL_MAX;
    // For 105 against 100 this is 5 * 100 / 105, about 4.76. The floor of 1e-6 keeps the divisor
    // from being zero when both values are 0, and the gap is then 0.
    return std::max(0.0, x - b) * 100.0 / std::max(1e-6, std::max(std::fabs(b), std::fabs(x)));
}

double BranchCut::GetTimeInfo(int32_t item, bool total) const {
    // The MIP clock may be the solve's own, running since before this run
    // began: the total adds only what earlier solves carried in beyond it,
    // or the presolve's time counts twice against the time limit.
    if (item == VnlInfoDbMipTime) return log_->ElapsedSeconds(VnlInfoDbMipTime) + (total ? carriedMipTime_ : 0.0);
    // Here total adds the time recorded from earlier runs, which the clock read here is not taken
    // to include.
    if (item == VnlInfoDbMipBranchCutTime)
        return log_->ElapsedSeconds(VnlInfoDbMipBranchCutTime) + (total ? stats_.PrevBranchCutTime() : 0.0);
    for (const TimeItem& t : kTimeItems)
        if (t.item == item) return GetActivityTime(t.activity, total);
    // An item that is neither one of the two clocks nor in kTimeItems is a caller's error.
    ThrowInternalError();
}

// Solution 0 is taken as the best one. An empty pool is an internal error, so callers check the
// number of solutions first.
int32_t BranchCut::GetBestOrigin() const {
    if (!primalPool_ || primalPool_->GetNumSolutions() == 0) ThrowInternalError();
    return primalPool_->GetWhere(0);
}

// Copies the record into the caller's tables, marking each item as set. Objective values are
// converted to the user's scale and sense on the way, and SetFinalStatus corrects the solution
// status afterwards.
void BranchCut::ExportStatistics(InfoIntTable& infoInt, InfoDbTable& infoDb) {
    Guarded([&] {
        const double f = stats_.Db(MipStatistics::kDbObjectiveFactor);
        const bool maximise = prmInt_.Value(VnlPrmIntObjSense) == 1;
        // Undoes the scaling and, for maximisation, the change of sign: with a factor of 2 a run
        // value of -10 becomes 5 when maximising, and 10 becomes 5 when minimising. The factor
        // must not be zero.
        const auto user = [&](double x) { return maximise ? -(x / f) : x / f; };
        const auto setInt = [&](int32_t item, int64_t v) { infoInt.MarkSet(item).Value() = v; };
        const auto setDb = [&](int32_t item, double v) { infoDb.MarkSet(item).Value() = v; };
        const auto own = [&](int32_t i) { return GetIntStat(i, false); };
        const auto total = [&](int32_t i) { return GetIntStat(i, true); };
        // Without a tree these five items are left as they were, not set to zero.
        if (tree_) {
            setInt(VnlInfoIntMipNodes, tree_->GetNumAliveNodes());
            setInt(VnlInfoIntMipNodesLeaf, tree_->GetNumOpenNodes());
            setInt(VnlInfoIntMipNodesSolved, processedNodes());
            setInt(VnlInfoIntMipTreeMaxDepth, tree_->GetMaxDepth());
            setInt(VnlInfoIntMipTreeCurMaxDepth, tree_->GetMaxLeafDepth());
        }
        setInt(VnlInfoIntMipNodesSolvedLP, total(45));
        setInt(VnlInfoIntMipNodesOpt, total(50));
        setInt(VnlInfoIntMipNodesInf, total(49));
        setInt(VnlInfoIntMipNodesCutOff, total(48));
        setInt(VnlInfoIntMipNodesNumerical, total(51));
        setInt(VnlInfoIntMipSimIter, total(41));
        setInt(VnlInfoIntMipSimPumpIter, total(47));
        setInt(VnlInfoIntSimLexIter, total(43));
        setInt(VnlInfoIntMipRootSimIter, own(2));
        setInt(VnlInfoIntMipRootSimPumpIter, own(6));
        setInt(VnlInfoIntMipRootInitialNumInf, own(7));
        setInt(VnlInfoIntMipRootFinalNumInf, own(8));
        setInt(VnlInfoIntMipRootNumCuts, own(11));
        static constexpr int32_t kRootFixes[] = {
            VnlInfoIntMipNumRootStrongFixes, VnlInfoIntMipNumRootStrongNewBnd, VnlInfoIntMipNumRootStrongTightBnd,
            VnlInfoIntMipNumRootDomFixes,    VnlInfoIntMipNumRootDomNewBnd,    VnlInfoIntMipNumRootDomTightBnd,
            VnlInfoIntMipNumRootRCFixes,     VnlInfoIntMipNumRootRCNewBnd,     VnlInfoIntMipNumRootRCTightBnd};
        // The array order must follow the counter numbers: entry 0 takes counter 88 and entry 8
        // takes 96. Reordering it would file counts under the wrong item.
        for (int32_t k = 0; k < 9; ++k) setInt(kRootFixes[k], own(88 + k));
        setInt(VnlInfoIntMipNumStrongBranch, own(97));
        static constexpr int32_t kHeuristics[] = {VnlInfoIntMipHeurSimIter, VnlInfoIntMipHeurDivingSimIter,
                                                  VnlInfoIntMipHeurSubMipping, VnlInfoIntMipHeurSubMippingSimIter,
                                                  VnlInfoIntMipHeurSubMippingNodes};
        // Counters 54 to 58 in array order, as totals, whereas the root counters around them are
        // this run's own.
        for (int32_t k = 0; k < 5; ++k) setInt(kHeuristics[k], total(54 + k));
        static constexpr int32_t kRootCuts[] = {
            VnlInfoIntMipRootCutUser,          VnlInfoIntMipRootCutImpliedBound, VnlInfoIntMipRootCutImpliedSlackBound,
            VnlInfoIntMipRootCutGomory,        VnlInfoIntMipRootCutGomoryFractional, VnlInfoIntMipRootCutMir,
            VnlInfoIntMipRootCutTwoMir,        VnlInfoIntMipRootCutTightCoeff,   VnlInfoIntMipRootCutKnapsackCoverCuts,
            VnlInfoIntMipRootCutClique,        VnlInfoIntMipRootCutFlowCover,    VnlInfoIntMipRootCutZeroHalf,
            VnlInfoIntMipRootCutDantzig};
        // Counters 12 to 24. Counter 25 follows as the node cut count, so another cut family here
        // would run into it.
        for (int32_t k = 0; k < 13; ++k) setInt(kRootCuts[k], own(12 + k));
        setInt(VnlInfoIntMipNodeNumCuts, own(25));
        static constexpr int32_t kNodeCuts[] = {
            VnlInfoIntMipNodeCutUser,          VnlInfoIntMipNodeCutImpliedBound, VnlInfoIntMipNodeCutImpliedSlackBound,
            VnlInfoIntMipNodeCutGomory,        VnlInfoIntMipNodeCutGomoryFractional, VnlInfoIntMipNodeCutMir,
            VnlInfoIntMipNodeCutTwoMir,        VnlInfoIntMipNodeCutTightCoeff,   VnlInfoIntMipNodeCutKnapsackCoverCuts,
            VnlInfoIntMipNodeCutClique,        VnlInfoIntMipNodeCutFlowCover,    VnlInfoIntMipNodeCutZeroHalf,
            VnlInfoIntMipNodeCutDantzig};
        // Counters 26 to 38, with the cut families in the same order as in kRootCuts.
        for (int32_t k = 0; k < 13; ++k) setInt(kNodeCuts[k], own(26 + k));
        static constexpr int32_t kFixes[] = {VnlInfoIntMipNumStrongFixes, VnlInfoIntMipNumStrongNewBnd,
                                             VnlInfoIntMipNumStrongTightBnd, VnlInfoIntMipNumDomFixes,
                                             VnlInfoIntMipNumDomNewBnd,   VnlInfoIntMipNumDomTightBnd,
                                             VnlInfoIntMipNumRCFixes,     VnlInfoIntMipNumRCNewBnd,
                                             VnlInfoIntMipNumRCTightBnd};
        // Counters 79 to 87, in the same order of kinds as the root counters 88 to 96.
        for (int32_t k = 0; k < 9; ++k) setInt(kFixes[k], total(79 + k));
        setInt(VnlInfoIntMipNumSol, total(75));
        const int32_t poolSize = primalPool_ ? primalPool_->GetNumSolutions() : 0;
        setInt(VnlInfoIntMipNumSolInPool, poolSize);
        // GetBestOrigin throws on an empty pool, so 0 is reported in that case.
        setInt(VnlInfoIntMipIntBestFound, poolSize == 0 ? 0 : GetBestOrigin());
        setInt(VnlInfoIntMipIntFoundHeuristic, total(64));
        setInt(VnlInfoIntMipIntFoundBranch, total(62));
        setInt(VnlInfoIntMipIntFoundStrongBranch, total(63));
        setInt(VnlInfoIntMipSubMipCurrentLevel, own(98));
        setDb(VnlInfoDbMipRootInitialSumInf, stats_.Db(6));
        setDb(VnlInfoDbMipRootFinalSumInf, stats_.Db(7));
        setDb(VnlInfoDbMipRootInitialBound, user(stats_.Db(2)));
        setDb(VnlInfoDbMipRootFinalBound, user(stats_.Db(3)));
        static constexpr int32_t kTimes[] = {
            VnlInfoDbMipUpdateWorkerTime,   VnlInfoDbMipSubMippingTime,      VnlInfoDbMipHeuristicTime,
            VnlInfoDbMipCutsTime,           VnlInfoDbMipCutsOptTime,         VnlInfoDbMipSelectNodeTime,
            VnlInfoDbMipNodePresolveTime,   VnlInfoDbMipNodeProbingTime,     VnlInfoDbMipSelectBasisTime,
            VnlInfoDbMipBranchTime,         VnlInfoDbMipTreeMoveTime,        VnlInfoDbMipBranchCutTime,
            VnlInfoDbMipLpTime,             VnlInfoDbMipLpLexTime,           VnlInfoDbMipTime,
            VnlInfoDbMipNodeCompressTime,   VnlInfoDbMipHeuristicSubMipTime, VnlInfoDbMipHeuristicDivingTime,
            VnlInfoDbMipHeuristicSinsTime,  VnlInfoDbMipConflictTime,        VnlInfoDbMipStrongBranchTime,
            VnlInfoDbMipDualCollectTime};
        for (const int32_t item : kTimes) setDb(item, GetTimeInfo(item, true));
        // Decided by this run's own counter 75, not by the size of the pool. The status, the
        // incumbent value and both gaps below depend on it.
        const bool found = own(75) > 0;
        setInt(VnlInfoIntMipSolSta, 0);
        setInt(VnlInfoIntMipIntFeas, 0);
        if (found) {
            setInt(VnlInfoIntMipSolSta, VnlSolStatIntFeas);
            setInt(VnlInfoIntMipIntFeas, 1);
        }
        // Without a solution the value is the worst possible in the user's sense: -DBL_MAX when
        // maximising, DBL_MAX when minimising.
        setDb(VnlInfoDbMipBoundInt, found ? user(stats_.Db(MipStatistics::kDbIncumbent))
                                          : (maximise ? -DBL_MAX : DBL_MAX));
        // A gap is a distance, so it is divided by the factor but keeps its sign: with a factor of
        // 2 a run gap of 10 becomes 5. The relative gap is a ratio and is exported without
        // scaling.
        setDb(VnlInfoDbMipGapAbs, found ? GetDbStat(MipStatistics::kDbGapAbs) / f : DBL_MAX);
        setDb(VnlInfoDbMipGapRel, found ? RelativeGap(false, 0.0) : DBL_MAX);
        // No bound yet (the solver's infinity in the run's units) is none in
        // the user's either: the objective's scale must not bring it below
        // the infinity (-1e30 over a factor of 4 looked like a bound).
        const double best = stats_.Db(MipStatistics::kDbBestBound);
        // An initial bound of -DBL_MAX becomes -1e30 when minimising and 1e30 when maximising.
        setDb(VnlInfoDbMipBoundLP, std::fabs(best) >= 1e30 ? std::copysign(1e30, maximise ? -best : best) : user(best));
    });
}

// ---- Final status -------------------------------------------------------------------

int32_t BranchCut::SetFinalStatus(bool infeasibleOrUnbounded) {
    int32_t result = 0;
    MipSolutionPool& pool = *primalPool_;
    const int32_t n = pool.GetNumSolutions();
    if (n == 0) {
        // Stands unless one of the cases below proves more. If the tree is closed but has holes,
        // the status stays unknown and only the best bound moves, to the bound of the holes.
        pool.SetStatus(VnlSolStatUnk);
        // A closed tree with holes proves no infeasibility: they may hold points.
        if (infeasibleOrUnbounded)
            result = VnlSolStatIntUnBndInf;
        else if (rootClosed() && numHoles_ == 0)
            result = VnlSolStatIntInf;
        else if (rootClosed())
            stats_.Db(MipStatistics::kDbBestBound) = holeBound_;
        if (result != 0) pool.SetStatus(result);
    } else {
        // Solution 0 is treated as the incumbent and is the only one that can be marked optimal.
        MipSolution& first = *pool.GetSolution(0);
        first.SetStatus(VnlSolStatIntFeas);
        pool.SetStatus(VnlSolStatIntFeas);
        result = VnlSolStatIntFeas;
        // Tested before plain closure, since a closed tree alone would otherwise be taken as proof
        // of optimality.
        if (rootClosed() && holesMatter()) {
            // Nodes dropped after numerical trouble may hold better points:
            // the incumbent stays feasible, the best bound is theirs.
            stats_.Db(MipStatistics::kDbBestBound) = holeBound_;
        } else if (rootClosed()) {
            // Nothing better is left, so the bound meets the incumbent and both exported gaps come
            // out as 0.
            stats_.Db(MipStatistics::kDbBestBound) = stats_.Db(MipStatistics::kDbIncumbent);
            first.SetStatus(VnlSolStatOpt);
            pool.SetStatus(VnlSolStatOpt);
            result = VnlSolStatOpt;
        }
        if (n > 1) {
            // The remaining solutions are marked feasible even when solution 0 is optimal. With
            // three solutions and a closed tree the result is still VnlSolStatOpt.
            for (int32_t i = 1; i < n; ++i) pool.GetSolution(i)->SetStatus(VnlSolStatIntFeas);
            if (infeasibleOrUnbounded || first.GetStatus() != VnlSolStatOpt) {
                result = VnlSolStatIntFeas;
                if (infeasibleOrUnbounded) {
                    pool.SetStatus(VnlSolStatIntUnBndInf);
                    result = VnlSolStatIntUnBndInf;
                }
            }
        }
    }
    // Runs after the best bound has been adjusted, since the exported bound and gaps are computed
    // from it.
    ExportStatistics(*infoInt_, *infoDb_);
    // The export writes only 0 or VnlSolStatIntFeas for this item, so the final status must be
    // stored after it.
    infoInt_->MarkSet(VnlInfoIntMipSolSta).Value() = result;
    return result;
}

}  // namespace mipsolver
