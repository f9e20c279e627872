// The tree worker object: construction from the driver's data, the plain
// accessors, the node-queue access of the tree and the node's record of its
// bound differences.

#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

#include "TreeWorkerStrong.h"

#include <cfloat>
#include <cmath>

#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/NodeDiff.h"

namespace mipsolver {

namespace {

// Turns a count into a vector size. A negative count gives 0, where a plain cast would ask for an
// enormous vector. The constructor's initialisers need this because they run before buildFromSetup
// rejects negative counts.
size_t sizeOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// Room for cut rows: a share of the rows, and never less than that share of
// ten rows.
int32_t cutRowRoomOf(const TreeWorkerSetup& s) {
    const double share = s.dbParams->Value(VnlPrmDbMipCutMaxAdd);
    // The product is rounded down. With a share of 0.5, 200 rows give room for 100 cuts, while 3
    // rows count as 10 and give 5.
    return static_cast<int32_t>(std::floor(std::max(s.numRows, 10) * share));
}

RootEnv* rootOf(const TreeWorkerSetup& s) {
    if (!s.parentEnv) ThrowInternalError();
    return s.parentEnv->GetRootEnv();
}

}  // namespace

// Members are initialised in the order the class declares them, so cutRowRoom has to stay declared
// ahead of the environments and the other members whose sizes add it. The history tables take the
// driver's row and column counts when there is a driver, else those of the setup. The body then
// links the clocks and leaves the filling to buildFromSetup.
TreeWorker::TreeWorker(const TreeWorkerSetup& setup)
    : numRows(setup.numRows),
      numCols(setup.numCols),
      cutRowRoom(cutRowRoomOf(setup)),
      env(rootOf(setup), *setup.parentEnv, setup.numRows + cutRowRoom, setup.numCols),
      lpEnv(rootOf(setup), *setup.parentEnv, setup.numRows + cutRowRoom, setup.numCols),
      branchCut(setup.driver),
      index(setup.index),
      tree(setup.tree),
      currentNode(setup.node),
      nodeQueue(&env, this),
      nodeStartRowBounds(&env),
      nodeStartColBounds(&env),
      rowStatus(allocator<int8_t>()),
      colStatus(allocator<int8_t>()),
      lpRowsAtBuild(setup.numRows),
      lpColsAtBuild(setup.numCols),
      numLpRows(setup.numRows),
      numLpCols(setup.numCols),
      localRowBounds(&lpEnv),
      localColBounds(&lpEnv),
      objOffset(setup.objOffset),
      colMatrix(&env, MemModuleMatrix),
      rowMatrix(&env, MemModuleMatrix),
      globalRowBounds(&env),
      globalColBounds(&env),
      activeVars(env, setup.numRows + cutRowRoom + setup.numCols, PoolRowsAndColumns, true),
      globalActiveRows(env, setup.numRows + cutRowRoom, PoolRows, true),
      globalActiveCols(env, setup.numCols, PoolColumns, true),
      localActiveRows(env, setup.numRows + cutRowRoom, PoolRows, true),
      localActiveCols(env, setup.numCols, PoolColumns, true),
      rowToLp(allocator<int32_t>()),
      colToLp(allocator<int32_t>()),
      colLpAux(allocator<int32_t>()),
      lpToRow(allocator<int32_t>()),
      lpToCol(allocator<int32_t>()),
      lpRowBounds(&lpEnv),
      lpColBounds(&lpEnv),
      lpColMatrix(&lpEnv, MemModuleMatrix),
      lpRowMatrix(&lpEnv, MemModuleMatrix),
      fixedObjOffset(setup.objOffset),
      lpObjOffset(setup.objOffset),
      rowFixedShift(sizeOf(setup.numRows + cutRowRoom), 0.0, allocator<double>()),
      lpRowFixedShift(sizeOf(setup.numRows + cutRowRoom), 0.0, allocator<double>()),
      lpSolution(&lpEnv),
      lu(&lpEnv, &lpColMatrix),
      edgeWeights(allocator<double>()),
      globalLogics(&env, setup.numRows, setup.numCols),
      localLogics(&env, setup.numRows, setup.numCols),
      treeLogics(&env, setup.numRows, setup.numCols),
      branching(this),
      rootSolution(&env),
      nodeSolution(&lpEnv),
      incumbentPool(&lpEnv),
      dualRefRowBounds(&env),
      dualRefColBounds(&env),
      dualPool(&lpEnv),
      farkasPool(&lpEnv),
      nodeSolutionPool(&lpEnv),
      nodeDualPool(&lpEnv),
      nodeFarkasPool(&lpEnv),
      referencePool(&lpEnv),
      spareSolution(&lpEnv),
      lpRoundingWork(&lpEnv),
      savedLu(&lpEnv, &lpColMatrix),
      savedLpSolution(&lpEnv),
      savedEdgeWeights(allocator<double>()),
      ownPseudoCosts(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                     setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      ownInferences(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                    setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      ownBranchLogs(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                    setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      pseudoCosts(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                  setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      inferences(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                 setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      branchLogs(&env, setup.driver ? setup.driver->GetNumRows() : setup.numRows,
                 setup.driver ? setup.driver->GetNumCols() : setup.numCols),
      cutRowBounds(&lpEnv),
      cutSolution(&lpEnv),
      cutSolution2(&lpEnv),
      refLpCutIds(allocator<uint64_t>()),
      lpCutIds(allocator<uint64_t>()),
      buildOrder(allocator<int32_t>()),
      savedWeights(allocator<double>()),
      lpBranchWeightsBefore(MemStl<double>(&lpEnv.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      varOrder(allocator<int32_t>()),
      varOrderInverse(allocator<int32_t>()),
      callback(setup.callback),
      callbackUserData(setup.callbackUserData),
      callbackOwner(setup.callbackOwner),
      rowValueMax(allocator<double>()),
      rowValueMin(allocator<double>()),
      colValueMax(allocator<double>()),
      colValueMin(allocator<double>()),
      listPositions(allocator<int32_t>()),
      listKeys(allocator<uint8_t>()),
      listLowers(allocator<double>()),
      listUppers(allocator<double>()),
      fracVars(allocator<int32_t>()),
      fracLpPositions(allocator<int32_t>()),
      fracParts(allocator<double>()),
      fracWidths(allocator<double>()),
      fracScores(allocator<double>()),
      fracOrder(allocator<int32_t>()),
      fracInverse(allocator<int32_t>()),
      implIndices(allocator<int32_t>()),
      implValues(allocator<double>()),
      implQueue(allocator<int32_t>()),
      loadWeights(allocator<double>()),
      propIndices(allocator<int32_t>()),
      propTypes(allocator<uint8_t>()),
      propKeys(allocator<uint8_t>()),
      propLowers(allocator<double>()),
      propUppers(allocator<double>()) {
    // The node loop, the node LP and the heuristics measure the time limit
    // on this environment's MIP clock: it runs from where the driver's does,
    // since the solve began, not since this worker was made.
    env.FollowClock(VnlInfoDbMipTime, *setup.parentEnv);
    lpEnv.FollowClock(VnlInfoDbMipTime, *setup.parentEnv);
    buildFromSetup(setup);
}

TreeWorker::~TreeWorker() {
    // The separators' and heuristics' work objects go before everything they
    // may refer to.
    cuts.reset();
    for (auto& s : separators) s.reset();
    for (auto& h : heuristics) h.reset();
    domainProp.reset();
}

// Fills the constructed members from the setup. The order matters: parameters and seeds come
// first, then bounds, matrices and solutions, then the propagation built on them, and only then
// the incumbents and the cut state. A throw from here leaves the constructor, so the worker's
// destructor does not run and its finished members are destroyed one by one.
void TreeWorker::buildFromSetup(const TreeWorkerSetup& s) {
    // Everything tested here is read further down without another test. The info blocks and the
    // solution pools are not in the list: they may be null and are then initialised or skipped.
    if (!s.intParams || !s.dbParams || !s.rowData || !s.colData || !s.colMatrix || !s.rowMatrix ||
        !s.globalRowData || !s.globalColData || !s.rootSolution || !s.nodeSolution || numRows < 0 || numCols < 0)
        ThrowInternalError();
    if (s.rowData->GetCount() != numRows || s.colData->GetCount() != numCols ||
        s.globalRowData->GetCount() != numRows || s.globalColData->GetCount() != numCols)
        ThrowInternalError();
    // The bound operations read the node solution's statuses and values.
    if (s.nodeSolution->GetNumRows() != numRows || s.nodeSolution->GetNumCols() != numCols ||
        s.nodeSolution->GetKind() == MipSolution::DualOnly)
        ThrowInternalError();
    const int32_t rowCapacity = numRows + cutRowRoom;

    intParams = *s.intParams;
    dbParams = *s.dbParams;
    if (s.intInfo) intInfo = *s.intInfo; else intInfo.Init();
    if (s.dbInfo) dbInfo = *s.dbInfo; else dbInfo.Init();
    timing = intParams.Value(VnlPrmIntMipDoTiming) == 1;

    // Both generators start from the same seed but advance separately. They must be seeded before
    // the shuffle of varOrder and the creation of the cut pools, which draw from them; otherwise
    // those draws would not follow the seed parameter.
    const int32_t seed = intParams.Value(VnlPrmIntRandomSeed);
    env.SetRandomSeed(seed);
    lpEnv.SetRandomSeed(seed);
    referencePool.SetCapacity(std::max(1, intParams.Value(VnlPrmIntMipMaxSol)));
    for (MipSolutionPool* pool : {&dualPool, &farkasPool, &nodeDualPool, &nodeFarkasPool}) pool->SetSense(1);

    localRowBounds.Assign(*s.rowData);
    lpRowBounds.Assign(*s.rowData);
    dualRefRowBounds.Assign(*s.rowData);
    localColBounds.Assign(*s.colData);
    lpColBounds.Assign(*s.colData);
    dualRefColBounds.Assign(*s.colData);
    colMatrix.Assign(*s.colMatrix);
    lpColMatrix.Assign(*s.colMatrix);
    rowMatrix.Assign(*s.rowMatrix);
    // The node LP's second matrix is the transpose held by columns, the
    // form its solver dualises in place.
    lpRowMatrix.MakeTranspose(lpColMatrix, true);
    for (Matrix* m : {&colMatrix, &lpColMatrix, &rowMatrix, &lpRowMatrix}) m->SyncCacheSize();
    globalRowBounds.Assign(*s.globalRowData);
    globalColBounds.Assign(*s.globalColData);
    // Unlike the stores above, these two keep the caller's pointers, so the setup's data must
    // outlive every use of them.
    problemRowData = s.rowData;
    problemColData = s.colData;
    nodeSolution.CopyFrom(*s.nodeSolution, false);
    spareSolution.CopyFrom(*s.nodeSolution, false);
    rootSolution.CopyFrom(*s.rootSolution, false);
    lpSolution.CopyFrom(nodeSolution, false);

    nodeStartRowBounds.Append(numRows);
    nodeStartColBounds.Append(numCols);
    // Arrays over rows have rowCapacity entries, which leaves the slots from numRows to
    // rowCapacity - 1 for cuts; arrays over columns have no spare slots.
    rowStatus.assign(sizeOf(rowCapacity), VnlStaUn);
    colStatus.assign(sizeOf(numCols), VnlStaUn);
    colToLp.assign(sizeOf(numCols), 0);
    colLpAux.assign(sizeOf(numCols), 0);
    lpToCol.assign(sizeOf(numCols), 0);
    rowToLp.assign(sizeOf(rowCapacity), 0);
    lpToRow.assign(sizeOf(rowCapacity), 0);
    for (int32_t i = 0; i < numRows; ++i) {
        globalActiveRows.AppendNew(i, 0);
        localActiveRows.AppendNew(i, 0);
        // At the start the LP holds every row in the problem's order, so both maps are the
        // identity. The cut slots keep the 0 from the assignment above, which is a filler and not
        // a link to row 0.
        rowToLp[i] = lpToRow[i] = i;
    }
    for (int32_t j = 0; j < numCols; ++j) {
        globalActiveCols.AppendNew(j, 0);
        localActiveCols.AppendNew(j, 0);
        colToLp[j] = lpToCol[j] = j;
    }
    const size_t allPositions = sizeOf(rowCapacity + numCols);
    edgeWeights.assign(allPositions, 1.0);
    savedEdgeWeights.assign(allPositions, 1.0);

    initStatistics();
    numNonzeros = colMatrix.GetNumNonzeros();

    // A setting of 0 or less still leaves room for one solution. A setting of 10 gives the
    // incumbent and node solution pools 10 places and the dual and ray pools 100.
    const int32_t maxSol = std::max(1, intParams.Value(VnlPrmIntMipMaxSol));
    incumbentPool.SetCapacity(maxSol);
    nodeSolutionPool.SetCapacity(maxSol);
    for (MipSolutionPool* pool : {&dualPool, &farkasPool, &nodeDualPool, &nodeFarkasPool})
        pool->SetCapacity(10 * maxSol);

    // The driver's dual solutions and rays: the pools refuse repeats, so a
    // solution the worker already holds is not taken twice.
    const auto copyPool = [&](const MipSolutionPool* from, MipSolutionPool& to, const RowColData& rows,
                              const RowColData& cols, bool reference) {
        if (!from) return;
        for (int32_t k = 0; k < from->GetNumSolutions(); ++k) {
            void* user = from->GetUserData(k);
            int64_t stamp = from->GetStamp(k);
            // For the reference pool the source's user data and stamp are replaced by the worker's
            // own. The user pointer then carries a node number, or 0 without a current node, and
            // must not be dereferenced.
            if (reference) {
                user = reinterpret_cast<void*>(static_cast<intptr_t>(currentNode ? currentNode->GetNumber() : 0));
                stamp = counters[72];
            }
            to.Insert(*from->GetSolution(k), rows, cols, objOffset, user, stamp, from->GetWhere(k), true);
        }
    };
    copyPool(s.dualPool, dualPool, localRowBounds, localColBounds, false);
    copyPool(s.farkasPool, farkasPool, localRowBounds, localColBounds, false);
    copyPool(s.referencePool, referencePool, globalRowBounds, globalColBounds, true);

    nodeQueue.SetNodeSelect(intParams.Value(VnlPrmIntMipNodeSelect));
    nodeQueue.SetChildSelect(intParams.Value(VnlPrmIntMipNodeChildSelect));

    cutRowBounds.Append(cutRowRoom);
    refLpCutIds.assign(sizeOf(cutRowRoom), 0);
    cutSolution.CopyFrom(nodeSolution, false);
    cutSolution2.CopyFrom(nodeSolution, false);
    if (cutRowRoom > 0 && cutSolution.GetKind() != MipSolution::DualOnly) {
        cutSolution.AddRows(cutRowRoom);
        cutSolution2.AddRows(cutRowRoom);
    }

    // The propagation is handed the addresses of the worker's bounds, matrices and parameters, so
    // these must already hold the setup's data and must stay in place while it exists.
    domainProp = std::make_unique<DomainProp>(&env, numRows, numCols, &localRowBounds, &localColBounds, objOffset,
                                              &colMatrix, &rowMatrix, &intParams, &dbParams);
    // The propagation follows the local bounds (its source, to which a reset
    // returns); at construction they are the driver's bounds.
    domainProp->Load(&localRowBounds, &localColBounds);
    domainProp->SetRowFilter(&nodeSolution);
    // A long propagation (a clique of thousands of columns fixed in turn)
    // ends at the time limit as a stop ends it.
    WatchStops(*domainProp);
    // The driver's incumbents go through the incumbent gate as the driver's
    // later offers do (forced, not checked again), once the propagation that
    // learns their objective exists: the worker counts them, its node pool
    // holds them and its objective limit is theirs.
    if (s.incumbentPool)
        for (int32_t k = 0; k < s.incumbentPool->GetNumSolutions(); ++k)
            AddSolution(*s.incumbentPool->GetSolution(k), s.incumbentPool->GetWhere(k),
                        s.incumbentPool->GetObjective(k), true, false, false, false);
    initCutSettings();
    rowValueMax.assign(sizeOf(numRows), -DBL_MAX);
    rowValueMin.assign(sizeOf(numRows), DBL_MAX);
    colValueMax.assign(sizeOf(numCols), -DBL_MAX);
    colValueMin.assign(sizeOf(numCols), DBL_MAX);

    const int32_t all = numRows + numCols;
    varOrder.resize(sizeOf(all));
    varOrderInverse.resize(sizeOf(all));
    for (int32_t k = 0; k < all; ++k) varOrder[k] = k;
    // A Fisher-Yates shuffle: each position from the last down to 1 is swapped with one drawn by
    // RandomInt. The draws come from env, so the order changes with the seed and with any draw
    // made earlier on that environment.
    for (int32_t i = all - 1; i >= 1; --i) std::swap(varOrder[i], varOrder[env.RandomInt(i + 1)]);
    // Records where each variable stands in the order: varOrder {2, 0, 1} gives varOrderInverse
    // {1, 2, 0}. A later change to one array has to be made in the other too.
    for (int32_t k = 0; k < all; ++k) varOrderInverse[varOrder[k]] = k;

    domainProp->SetLogics(&globalLogics, true);
    domainProp->SetLogics(&localLogics, false);
    debugActive = false;
    // The pools draw their id seeds from the node-LP environment's generator,
    // so that the worker's own random stream stays the search's.
    cuts = std::make_unique<TreeWorkerCutState>(*this, env, lpEnv, numRows, numCols, numRows + cutRowRoom);
    RefreshDualPools(INT32_MAX, INT32_MAX, false, true);
}

void TreeWorker::initCutSettings() {
    // M: the longest row; F and G the separators' size-dependent limits.
    int64_t longest = 0;
    for (int32_t i = 0; i < rowMatrix.GetNumVectors(); ++i)
        longest = std::max<int64_t>(longest, rowMatrix.GetLengths()[i]);
    // With 1000 columns and a longest row of 600, f is 200 + max(5000, 6000) = 6200 and g is 50 +
    // max(100, 1200) = 1250. The fixed floors hold while the longest row has at most 500 entries
    // for f and 50 for g.
    const int64_t f = static_cast<int64_t>(0.2 * numCols) + std::max<int64_t>(5000, 10 * longest);
    const int64_t g = static_cast<int64_t>(0.05 * numCols) +
                      std::max<int64_t>(100, static_cast<int64_t>(10.0 * static_cast<double>(longest) * 0.2));
    struct Row {
        int32_t method;
        int64_t s0, s1, s3, s5, s8;
    };
    // Slots 2, 6, 7 (100), 10 (1), 11 (5), 12 (1), 13 (1) are the same for
    // every separator; slot 4 is F and slot 9 G.
    static constexpr Row kRows[] = {
        {1, 100, 3, 500, 2, 10},    {3, 100, 3, 500, 0, 10},   {4, 100, 100, 500, 2, 50},
        {5, 10, 100, 1000, 0, 10},  {6, 10, 100, 1000, 0, 10}, {7, 100, 3, 500, 2, 10},
        {8, 10, 100, 1000, 0, 0},   {9, 10, 100, 1000, 0, 10}, {10, 10, 100, 10, 0, 10},
        {11, 10, 100, 100, 0, 10},  {12, 10, 100, 1000, 0, 10},
    };
    // The method number picks the row of cutSettings, not the position in this table. Method 2 is
    // not listed, so this function leaves its settings as they were.
    for (const Row& r : kRows) {
        int64_t* s = cutSettings[r.method];
        s[0] = r.s0;
        s[1] = r.s1;
        s[2] = 100;
        s[3] = r.s3;
        s[4] = f;
        s[5] = r.s5;
        s[6] = 100;
        s[7] = 100;
        s[8] = r.s8;
        s[9] = g;
        s[10] = 1;
        s[11] = 5;
        s[12] = 1;
        s[13] = 1;
        static constexpr double kDb[kNumCutSettingsDb] = {0.2, 0.1, 100000, 0.00001, 0.999, 0.001};
        for (int32_t k = 0; k < kNumCutSettingsDb; ++k) cutSettingsDb[r.method][k] = kDb[k];
    }
}

// Vector i of lpRowMatrix is LP row i, because that matrix is the transpose of lpColMatrix. The
// argument is therefore a position in the LP and not a row of the problem; rowToLp translates.
// Entries 3 and 4 give 25, an empty row gives 0.
double TreeWorker::GetLpRowSquaredNorm(int32_t i) const {
    const int64_t begin = lpRowMatrix.GetBegins()[i];
    const int32_t len = lpRowMatrix.GetLengths()[i];
    double sum = 0.0;
    for (int64_t e = begin; e < begin + len; ++e) sum += lpRowMatrix.GetValues()[e] * lpRowMatrix.GetValues()[e];
    return sum;
}

// Uses the costs in the local column store, not the LP's copy, and leaves the square root to the
// caller. If all costs are zero the result is 0, so a caller must test it before dividing by it.
double TreeWorker::GetObjSquaredNorm() const {
    double sum = 0.0;
    for (int32_t j = 0; j < numCols; ++j) sum += localColBounds.GetCosts()[j] * localColBounds.GetCosts()[j];
    return sum;
}

// trunc cuts toward zero, so the sign does not matter: 2.3 and -2.3 both give about 0.7. An
// integer gives 1 and 2.9 gives about 0.1, so this is not the distance to the nearest integer.
double TreeWorker::OneMinusFrac(double x) { return 1.0 - std::fabs(x - std::trunc(x)); }

// Keeps the global and the local table in step by passing both the same fixing; treeLogics is left
// alone. UnfixBinaryInLogics mirrors this on the same two tables.
void TreeWorker::FixBinaryInLogics(int32_t pos, double x, bool binary) {
    globalLogics.FixBinary(pos, x, binary);
    localLogics.FixBinary(pos, x, binary);
}

void TreeWorker::UnfixBinaryInLogics(int32_t pos, double x, bool binary) {
    globalLogics.UnfixBinary(pos, x, binary);
    localLogics.UnfixBinary(pos, x, binary);
}

void TreeWorker::FixVariableInLogics(int32_t pos, double x, bool binary, bool checkFixed) {
    const RowColData& store = localStore(pos);
    const int32_t k = indexOf(pos);
    // True when the variable already stands fixed at x. The test reads the current local bounds,
    // so it matters whether the caller has changed them before the call, and it compares exactly:
    // a fixed bound of 1 matches x = 1 but not x = 0.9999999.
    const bool counted = checkFixed && store.GetBoundKeys()[k] == VnlBndFx && store.GetLowerBounds()[k] == x;
    globalLogics.FixVariable(pos, x, binary, counted, true, true);
    localLogics.FixVariable(pos, x, binary, counted, true, true);
}

Node* TreeWorker::SelectNextNode(bool dive) {
    // An empty queue ends a normal selection here, before the clock starts. For a dive the size is
    // not tested and NextNode alone decides the result.
    if (!dive && nodeQueue.GetSize() == 0) return nullptr;
    StartClock(ClockSelection);
    Node* next = nodeQueue.NextNode(dive);
    StopClock(ClockSelection);
    return next;
}

// The queue of this worker computes the keys, with reader passed along as a separate argument; the
// results come back through the five pointers, numbered as QueueNode takes them.
void TreeWorker::EvaluateNodeForQueue(TreeWorker* reader, Node* node, double* k0, double* k1, double* k2,
                                      double* k3, double* k4) {
    nodeQueue.ComputeKeys(reader, node, k0, k1, k2, k3, k4);
}

void TreeWorker::QueueNode(Node* node, double k0, double k1, double k2, double k3, double k4) {
    nodeQueue.Insert(node, k0, k1, k2, k3, k4);
}

void TreeWorker::UnqueueNode(Node* node) { nodeQueue.Remove(node, true); }

// Takes the snapshot that RecordNodeBoundChanges compares against, so it must run before the
// node's first bound change. A change made earlier is already part of the snapshot and would be
// missing from the record.
void TreeWorker::BeginNodeRecord() {
    ++nodeStamp;
    nodeStartRowBounds.Assign(localRowBounds);
    nodeStartColBounds.Assign(localColBounds);
}

// Writes to the current node what changed in the local bounds and types since BeginNodeRecord. A
// first pass counts and a second one stores; both use the same differs test, so the counts match
// the bound entries found. Without a current node there is nowhere to store them and an internal
// error is raised.
void TreeWorker::RecordNodeBoundChanges() {
    if (!currentNode) ThrowInternalError();
    NodeDiff& diff = currentNode->CreateDiff(numRows, numCols);
    // A bound differs when the keys differ or a bound the key uses differs;
    // NaN compares as different.
    const auto differs = [](uint8_t k0, double l0, double u0, uint8_t k1, double l1, double u1) {
        if (k0 != k1) return true;
        // A value the key does not use is ignored: under a key with only a lower bound, an upper
        // value going from 5 to 7 is no difference.
        if (HasLowerBound(k0) && !(l0 == l1)) return true;
        return HasUpperBound(k0) && !(u0 == u1);
    };
    const auto compare = [&](const RowColData& before, const RowColData& now, int32_t count, int32_t offset,
                             const double* values) {
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t k0 = before.GetBoundKeys()[k], k1 = now.GetBoundKeys()[k];
            const double l0 = before.GetLowerBounds()[k], l1 = now.GetLowerBounds()[k];
            const double u0 = before.GetUpperBounds()[k], u1 = now.GetUpperBounds()[k];
            const double v = values ? values[k] : 0.0;
            if (differs(k0, l0, u0, k1, l1, u1)) {
                if (offset == 0)
                    diff.AddRowBound(k, k0, k1, l0, l1, u0, u1, v);
                else
                    diff.AddColBound(k, k0, k1, l0, l1, u0, u1, v);
            }
            // Types are compared apart from the bounds, since either can change alone: a variable
            // whose bounds stayed but whose type changed gets a type entry only.
            const uint8_t t0 = before.GetTypes()[k], t1 = now.GetTypes()[k];
            if (t0 != t1) {
                if (offset == 0)
                    diff.AddRowType(k, t0, t1);
                else
                    diff.AddColType(k, t0, t1);
            }
        }
    };
    // The changes are counted first, so that each list takes one block of
    // its exact length: open nodes hold their records for long, and a list
    // grown step by step keeps up to a third of its room unused.
    const auto count = [&](const RowColData& before, const RowColData& now, int32_t n) {
        int64_t c = 0;
        const uint8_t* k0 = before.GetBoundKeys();
        const uint8_t* k1 = now.GetBoundKeys();
        const double* l0 = before.GetLowerBounds();
        const double* l1 = now.GetLowerBounds();
        const double* u0 = before.GetUpperBounds();
        const double* u1 = now.GetUpperBounds();
        for (int32_t k = 0; k < n; ++k) c += differs(k0[k], l0[k], u0[k], k1[k], l1[k], u1[k]) ? 1 : 0;
        return c;
    };
    // These counts cover bound entries only; type changes are not part of them.
    diff.ReserveBounds(count(nodeStartRowBounds, localRowBounds, numRows),
                       count(nodeStartColBounds, localColBounds, numCols));
    // An undefined or dual-only solution has no primal values to store with a change, so compare
    // gets a null pointer and records 0.
    const bool primal = nodeSolution.IsDefined() && nodeSolution.GetKind() != MipSolution::DualOnly;
    compare(nodeStartRowBounds, localRowBounds, numRows, 0, primal ? nodeSolution.GetXsConst() : nullptr);
    compare(nodeStartColBounds, localColBounds, numCols, numRows, primal ? nodeSolution.GetXxConst() : nullptr);
}

}  // namespace mipsolver
