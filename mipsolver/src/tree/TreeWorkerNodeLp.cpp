// The node LP of the tree worker: its construction from the local bounds,
// its solve with temporary simplex settings, hot starts and retries, the
// factor and recomputations around a solve, and the translation between the
// LP solution and the node solution.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/FakeRowCol.h"
#include "tree/NodeLpSolver.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// LPs are worth compressing, and their retries worth internal flags, only
// beyond these simplex iterations per node.
constexpr double kCompressEffort = 100.0;
constexpr double kInternalFlagsEffort = 200.0;
// Columns newly fixed (or needed) beyond this count justify reshaping the LP.
constexpr int64_t kColumnSlack = 20;

// A simplex object over the node LP with its two views; the views' and the
// run's arrays go back however the caller leaves.
struct LpSimplex {
    // The members are built in declaration order, so both views exist before the simplex object
    // receives their addresses. The lpRowBounds and lpColBounds that the callers pass also go in
    // directly through SetSourceData, because the views only wrap those arrays.
    LpSimplex(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
              RowColData* colData, double objConstant, Matrix* colMatrix, Matrix* rowMatrix,
              FlagHistory<SimCmdEnd>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt,
              InfoDbTable* infoDb)
        : rowView(rowData, PoolRows),
          colView(colData, PoolColumns),
          simplex(env, env, rows, cols, prmInt, prmDb, &rowView, &colView, objConstant, colMatrix, rowMatrix, history,
                  lu, solution, infoInt, infoDb, nullptr, nullptr, nullptr, nullptr, true, true) {
        simplex.SetSourceData(rowData, colData);
    }
    // The body runs before the members are destroyed, so the simplex object gives up its work
    // arrays while both views still exist, and then the views are released. Since this happens in
    // a destructor, a solve that throws goes through the same steps.
    ~LpSimplex() {
        simplex.FreeWorkArrays();
        rowView.Release();
        colView.Release();
    }
    // A copy would hold a simplex object that still points at the views of the original, and the
    // destructor would release the same arrays twice.
    LpSimplex(const LpSimplex&) = delete;
    LpSimplex& operator=(const LpSimplex&) = delete;

    // Keep the views declared ahead of the simplex object. Reordering these members would
    // construct the simplex object from views that are not yet constructed, and would also destroy
    // them before it.
    FakeRowCol rowView;
    FakeRowCol colView;
    Simplex<double> simplex;
};

// The parameters a solve sets for itself, put back however it ends.
class SavedSimplexParameters {
public:
    // The values are read once, on construction, so this object has to exist before the first
    // temporary setting is written. A change made earlier would be saved as if it were the
    // caller's value.
    SavedSimplexParameters(PrmIntTable& ints, PrmDbTable& dbs) : ints_(ints), dbs_(dbs) {
        for (size_t k = 0; k < std::size(kInts); ++k) intValues_[k] = ints_.Value(kInts[k]);
        for (size_t k = 0; k < std::size(kDbs); ++k) dbValues_[k] = dbs_.Value(kDbs[k]);
    }
    ~SavedSimplexParameters() {
        for (size_t k = 0; k < std::size(kInts); ++k) ints_.Entry(kInts[k]).value = intValues_[k];
        for (size_t k = 0; k < std::size(kDbs); ++k) dbs_.Entry(kDbs[k]).value = dbValues_[k];
    }
    SavedSimplexParameters(const SavedSimplexParameters&) = delete;
    SavedSimplexParameters& operator=(const SavedSimplexParameters&) = delete;
    // Index 1 is the position of VnlPrmDbSimTolMarko in kDbs, so the order of that list matters
    // here. The result is the value on entry, whatever the solve has since written to the
    // parameter.
    double Marko() const { return dbValues_[1]; }

private:
    // Every parameter that solveNodeLp writes has to appear in this list or in kDbs. One that is
    // set there but not listed would keep its temporary value after the solve and leak into later
    // ones.
    static constexpr int32_t kInts[] = {VnlPrmIntSimObjCutNoSol, VnlPrmIntSimMaxIter, VnlPrmIntSimQuadPrecision,
                                        VnlPrmIntInternal1,      VnlPrmIntInternal3,  VnlPrmIntSimPerturbLevel,
                                        VnlPrmIntSimShifting,    VnlPrmIntSimScale,   VnlPrmIntSimScaleHotstart,
                                        VnlPrmIntSimUseQuadInf,  VnlPrmIntSimLogLevel, VnlPrmIntLogNoModuleMessage,
                                        VnlPrmIntSimProb,        VnlPrmIntObjSense};
    static constexpr int32_t kDbs[] = {VnlPrmDbSimObjUpCut, VnlPrmDbSimTolMarko, VnlPrmDbSimTimeLimit};
    PrmIntTable& ints_;
    PrmDbTable& dbs_;
    int32_t intValues_[std::size(kInts)];
    double dbValues_[std::size(kDbs)];
};

}  // namespace

// ---- Active sets and the build ------------------------------------------------

void TreeWorker::RecomputeActiveSets() {
    // Only the columns' statuses follow their fixings here; a row's slack
    // keeps its status. This is updateActiveSets over every position, by its
    // rules (rowActive, columnActive), with the arrays read once: it runs
    // after each restore of the LP state, and the status writes go through
    // the writing accessors exactly where the one-position update writes.
    const int32_t* rowMap = rowToLp.data();
    const int32_t* colMap = colToLp.data();
    // Most entries keep their membership: only a change calls the update.
    const auto sync = [&](SparseVector<int64_t>& set, int32_t index, bool active, bool inLp, int32_t entered,
                          int32_t removed) {
        // A negative position means that the index is not in the set, so this compares the wanted
        // membership with the present one and leaves the set and its counters alone when they
        // agree.
        if (active != (set.PositionOf(index) >= 0)) updateActiveSet(set, index, active, inLp, entered, removed);
    };
    if (numRows > 0) {
        const int8_t* ks = nodeSolution.GetKsConst();
        const uint8_t* globalTypes = globalRowBounds.GetTypes();
        const double* globalCosts = globalRowBounds.GetCosts();
        const uint8_t* globalKeys = globalRowBounds.GetBoundKeys();
        const uint8_t* localTypes = localRowBounds.GetTypes();
        const double* localCosts = localRowBounds.GetCosts();
        const uint8_t* localKeys = localRowBounds.GetBoundKeys();
        for (int32_t r = 0; r < numRows; ++r) {
            const int32_t q = rowMap[r];
            const bool inLp = q >= 0 && q < numLpRows;
            const int8_t status = ks[r];
            sync(globalActiveRows, r, rowActive(globalTypes[r], globalCosts[r], globalKeys[r], status), inLp,
                 ActiveGlobalRowsEntered, ActiveGlobalRowsRemoved);
            sync(localActiveRows, r, rowActive(localTypes[r], localCosts[r], localKeys[r], status), inLp,
                 ActiveLocalRowsEntered, ActiveLocalRowsRemoved);
        }
    }
    if (numCols <= 0) return;
    const bool defined = nodeSolution.IsDefined();
    const bool lpDefined = lpSolution.IsDefined();
    const uint8_t* globalKeys = globalColBounds.GetBoundKeys();
    const uint8_t* localKeys = localColBounds.GetBoundKeys();
    const int8_t* kx = nodeSolution.GetKxConst();
    for (int32_t j = 0; j < numCols; ++j) {
        const int32_t q0 = colMap[j];
        // After a full build colToLp also holds positions for the columns left out of the LP, all
        // at or beyond numLpCols. With 10 columns of which 7 are kept, a map value of 8 therefore
        // means outside the LP and becomes -1, just as a negative entry does.
        const int32_t q = q0 >= 0 && q0 < numLpCols ? q0 : -1;
        // A basic column keeps its status even when it is globally fixed, since changing it would
        // leave the basis one variable short. The status is read after this possible rewrite, so
        // the membership tests below already see the fixed status.
        if (defined && globalKeys[j] == VnlBndFx && kx[j] != VnlStaBa && kx[j] != VnlStaFx)
            nodeSolution.GetKx()[j] = VnlStaFx;
        const int8_t status = kx[j];
        const bool globalActive = columnActive(globalKeys[j], status);
        // A local fixing marks just the LP's copy of the status. The node solution is rewritten
        // for global fixings alone, so the local membership below is still judged by the node's
        // own status.
        if (q >= 0 && localKeys[j] == VnlBndFx && lpDefined && status != VnlStaBa &&
            lpSolution.GetKxConst()[q] != VnlStaFx)
            lpSolution.GetKx()[q] = VnlStaFx;
        const bool localActive = columnActive(localKeys[j], status);
        sync(globalActiveCols, j, globalActive, q >= 0, ActiveGlobalColsEntered, ActiveGlobalColsRemoved);
        sync(localActiveCols, j, localActive, q >= 0, ActiveLocalColsEntered, ActiveLocalColsRemoved);
    }
}

// Picks one of three outcomes: a full rebuild when entries have become active, the LP is out of
// date or a build was requested; a compression when the LP merely carries many columns no longer
// active locally; otherwise the LP stays as it is. The counters that drive the choice start again
// from zero afterwards.
void TreeWorker::BuildNodeLp() {
    StartClock(ClockLpBuild);
    // The added 1.0 keeps the division defined while the second counter is still zero. Counters of
    // 1010 and 9 give 1010 / 10 = 101, which is just beyond kCompressEffort.
    const double effort = static_cast<double>(counters[39]) / (static_cast<double>(counters[72]) + 1.0);
    const uint64_t* c = activeSetCounters;
    const bool globalMissing = c[ActiveGlobalColsEntered] != 0 || c[ActiveGlobalRowsEntered] != 0;
    // The sizes are subtracted as signed 64-bit values, so a local set smaller than the global one
    // gives a negative number instead of wrapping round. With 130 local and 109 global active
    // columns the difference of 21 exceeds the slack of 20, and the LP is rebuilt if the effort is
    // high enough.
    const bool manyGlobal =
        effort > kCompressEffort &&
        static_cast<int64_t>(localActiveCols.Nnz()) - static_cast<int64_t>(globalActiveCols.Nnz()) > kColumnSlack;
    const bool localMissing = c[ActiveLocalColsEntered] != 0 || c[ActiveLocalRowsEntered] != 0;
    if (globalMissing || manyGlobal || localMissing || !IsNodeLpCurrent() || lpBuildRequested)
        fullBuild();
    else if (effort > kCompressEffort &&
             static_cast<int64_t>(numLpCols) - static_cast<int64_t>(localActiveCols.Nnz()) > kColumnSlack)
        compressNodeLp();
    // A request is served by one build. It is cleared whichever branch ran, because a pending
    // request has already forced the full build above.
    lpBuildRequested = false;
    if (!lpColMatrix.IsColumnMajor()) ThrowInternalError();
    // The range includes ActiveLpSolves, which solveNodeLp increments, so that counter tells how
    // many solves have started since the last call of this method.
    for (int32_t k = 0; k <= ActiveLpSolves; ++k) activeSetCounters[k] = 0;
    restoreLpCuts = false;
    StopClock(ClockLpBuild);
}

// Rebuilds the LP from the local bounds: it rescues the cut rows' values, orders the columns,
// copies bounds, solution and matrix, moves the left-out columns into shifts and the objective
// constant, and finally factors the basis and recomputes the values. It invalidates every start
// flag on the way, so nothing from the old factor is reused.
void TreeWorker::fullBuild() {
    // The values of the cut rows follow their cuts into the new LP (a
    // restore takes them from the reference instead).
    const int32_t oldRows = numLpRows + numLpCuts;
    // The flag is taken and cleared at once, so it holds back the rescue of the cut values for
    // this build alone.
    const bool keep = keepCutValues;
    keepCutValues = false;
    if (!restoreLpCuts && !keep && numLpCuts > 0 && lpSolution.IsDefined() && lpSolution.GetNumRows() >= oldRows &&
        cutSolution.GetNumRows() >= numRows + numLpCuts && cutSolution.GetKind() != MipSolution::DualOnly) {
        const bool duals = lpSolution.GetKind() == MipSolution::PrimalAndDual &&
                           cutSolution.GetKind() == MipSolution::PrimalAndDual;
        // This has to run before numLpRows is set to zero and before SyncLpCuts renews the cuts,
        // because the source position is counted from the old LP's rows. With 40 old LP rows and
        // 50 problem rows, cut 2 moves from row 42 of the LP solution to slot 52 of cutSolution.
        for (int32_t c = 0; c < numLpCuts; ++c) {
            const int32_t from = numLpRows + c;
            const int32_t to = numRows + c;
            cutSolution.GetKs()[to] = lpSolution.GetKsConst()[from];
            cutSolution.GetXs()[to] = lpSolution.GetXsConst()[from];
            if (duals) {
                cutSolution.GetY()[to] = lpSolution.GetYConst()[from];
                cutSolution.GetYs()[to] = lpSolution.GetYsConst()[from];
            }
        }
    }
    // The factor and both solution halves belong to the old shape. Clearing the flags also matters
    // at the end of the build, where the two recomputations would return early if their flag were
    // still set.
    primalStartValid = dualStartValid = luStartValid = false;
    numLpRows = numLpCols = 0;

    // Rows stay in problem order; the columns a node may still need (not
    // globally fixed, or branched on along the path) come first.
    for (int32_t r = 0; r < numRows; ++r) rowToLp[static_cast<size_t>(r)] = lpToRow[static_cast<size_t>(r)] = r;
    // Two passes with opposite conditions make buildOrder a permutation of all columns, each group
    // in ascending order. Positions in activeVars count the rows first, hence the offset numRows
    // for a column. With 4 columns of which column 1 is not needed, the order is 0, 2, 3, 1 and
    // three columns are kept.
    buildOrder.clear();
    for (int32_t j = 0; j < numCols; ++j)
        if (globalActiveCols.PositionOf(j) >= 0 || activeVars.PositionOf(numRows + j) >= 0) buildOrder.push_back(j);
    const int32_t kept = static_cast<int32_t>(buildOrder.size());
    for (int32_t j = 0; j < numCols; ++j)
        if (!(globalActiveCols.PositionOf(j) >= 0 || activeVars.PositionOf(numRows + j) >= 0)) buildOrder.push_back(j);
    if (static_cast<int32_t>(buildOrder.size()) != numCols) ThrowInternalError();
    for (int32_t q = 0; q < numCols; ++q) {
        // Both maps cover every column, including those outside the LP. The left-out columns
        // occupy the positions from numLpCols up to numCols - 1, which is where the shift loop
        // further down finds them.
        lpToCol[static_cast<size_t>(q)] = buildOrder[static_cast<size_t>(q)];
        colToLp[static_cast<size_t>(buildOrder[static_cast<size_t>(q)])] = q;
    }
    numLpRows = numRows;
    numLpCols = kept;

    const bool nodeDefined = nodeSolution.IsDefined();
    // The status is remembered because the writes to the node solution below go through edit
    // accessors, which mark the solution changed. It is put back once the fixed columns have been
    // written.
    const int32_t nodeStatus = nodeSolution.GetStatus();
    const int32_t cuts = admittedCutCount();
    lpSolution.Clear(false);
    lpSolution.AddRows(numLpRows + cuts);
    lpSolution.AddColumns(numLpCols);
    // Every problem row is an LP row; when every column is kept too, the
    // stores are copied whole.
    lpRowBounds.Assign(localRowBounds);
    // When all columns are kept, the build order is simply 0, 1, 2 and so on, so LP positions
    // equal problem indices and copying a store or the matrix whole gives the same result as
    // copying entry by entry.
    const bool allColumns = numLpCols == numCols;
    if (allColumns) {
        lpColBounds.Assign(localColBounds);
    } else {
        lpColBounds.Clear(false);
        lpColBounds.Append(numLpCols);
    }

    const auto copyEntry = [](RowColData& to, int32_t t, const RowColData& from, int32_t f) {
        to.SetType(t, from.GetTypes()[f]);
        to.SetCost(t, from.GetCosts()[f]);
        to.SetBoundKey(t, from.GetBoundKeys()[f]);
        to.SetLowerBound(t, from.GetLowerBounds()[f]);
        to.SetUpperBound(t, from.GetUpperBounds()[f]);
        to.SetBranchWeight(t, from.GetBranchWeights()[f]);
    };
    std::fill(rowFixedShift.begin(), rowFixedShift.end(), 0.0);
    std::fill(lpRowFixedShift.begin(), lpRowFixedShift.end(), 0.0);
    SyncLpCuts(numLpCols);
    // The solution was already sized for the admitted number of cuts, so a different count after
    // the synchronisation, or a cut without bounds, would make the loops below index the wrong
    // rows.
    if (numLpCuts != cuts || cutRowBounds.GetCount() < cuts) ThrowInternalError();
    if (cuts > 0) {
        lpRowBounds.Append(cuts);
        const bool cutValues = nodeDefined && cutSolution.GetNumRows() >= numRows + cuts &&
                               cutSolution.GetKind() != MipSolution::DualOnly;
        const bool cutDuals = cutValues && cutSolution.GetKind() == MipSolution::PrimalAndDual &&
                              lpSolution.GetKind() == MipSolution::PrimalAndDual;
        for (int32_t c = 0; c < cuts; ++c) {
            const int32_t row = numLpRows + c;
            copyEntry(lpRowBounds, row, cutRowBounds, c);
            // All cut rows map to numRows, one past the last problem row, which marks them as rows
            // with no counterpart in the problem.
            lpToRow[static_cast<size_t>(row)] = numRows;
            if (!cutValues) continue;
            lpSolution.GetKs()[row] = cutSolution.GetKsConst()[numRows + c];
            lpSolution.GetXs()[row] = cutSolution.GetXsConst()[numRows + c];
            if (cutDuals) {
                lpSolution.GetY()[row] = cutSolution.GetYConst()[numRows + c];
                lpSolution.GetYs()[row] = cutSolution.GetYsConst()[numRows + c];
            }
        }
    }
    if (!allColumns)
        for (int32_t q = 0; q < numLpCols; ++q)
            copyEntry(lpColBounds, q, localColBounds, lpToCol[static_cast<size_t>(q)]);
    if (nodeDefined) {
        const bool duals = nodeSolution.GetKind() == MipSolution::PrimalAndDual &&
                           lpSolution.GetKind() == MipSolution::PrimalAndDual;
        for (int32_t r = 0; r < numRows; ++r) {
            lpSolution.GetKs()[r] = nodeSolution.GetKsConst()[r];
            lpSolution.GetXs()[r] = nodeSolution.GetXsConst()[r];
            if (duals) {
                lpSolution.GetY()[r] = nodeSolution.GetYConst()[r];
                lpSolution.GetYs()[r] = nodeSolution.GetYsConst()[r];
            }
        }
        for (int32_t q = 0; q < numLpCols; ++q) {
            const int32_t j = lpToCol[static_cast<size_t>(q)];
            lpSolution.GetKx()[q] = nodeSolution.GetKxConst()[j];
            lpSolution.GetXx()[q] = nodeSolution.GetXxConst()[j];
            if (duals) lpSolution.GetRc()[q] = nodeSolution.GetRcConst()[j];
        }
        // The status is set after the values, since the edit accessors used to write them mark the
        // solution changed. It also decides whether the factor and the recomputations at the end
        // of the build run.
        lpSolution.SetStatus(nodeStatus);
    }

    // The kept columns of the problem, all rows.
    if (allColumns) {
        lpColMatrix.Assign(colMatrix);
    } else {
        lpColMatrix.Clear();
        lpColMatrix.AddRows(numRows);
        for (int32_t q = 0; q < numLpCols; ++q) {
            const int32_t j = lpToCol[static_cast<size_t>(q)];
            const int64_t begin = colMatrix.GetBegins()[j];
            lpColMatrix.AppendColumn(colMatrix.GetLengths()[j], colMatrix.GetIndices() + begin,
                                     colMatrix.GetValues() + begin, false);
        }
    }
    if (cuts > 0) {
        // The columns were appended one by one and may still be pending. They have to be in place
        // before the cut rows add their entries to them.
        lpColMatrix.FlushPending();
        lpColMatrix.AppendRowsOf(cutRows());
    }
    lpColMatrix.SyncCacheSize();
    // The transpose is taken after the cut rows have joined the column matrix, so both matrices
    // describe the same rows. Any later change to one of them needs the same step again.
    lpRowMatrix.MakeTranspose(lpColMatrix, true);
    lpRowMatrix.SyncCacheSize();

    // Columns outside the LP sit at their local lower bound: their activity
    // moves into the row shifts and the objective constant.
    lpObjOffset = fixedObjOffset = objOffset;
    for (int32_t q = numLpCols; q < numCols; ++q) {
        const int32_t j = lpToCol[static_cast<size_t>(q)];
        const double l = localColBounds.GetLowerBounds()[j];
        // The node solution records a left-out column before the zero test below, because a column
        // fixed at zero also needs its status and value even though it contributes nothing to the
        // shifts.
        if (nodeDefined) {
            nodeSolution.GetKx()[j] = VnlStaFx;
            nodeSolution.GetXx()[j] = l;
        }
        if (l == 0.0) continue;
        const double cost = localColBounds.GetCosts()[j];
        // A column fixed at 2 with cost 3 adds 6 to the constant. If its coefficient in a row is
        // 4, it adds 8 to that row's shift, and an upper bound of 10 on the row becomes 2 in the
        // LP.
        lpObjOffset += l * cost;
        fixedObjOffset += l * cost;
        const int64_t begin = colMatrix.GetBegins()[j];
        for (int32_t e = 0; e < colMatrix.GetLengths()[j]; ++e) {
            const int32_t r = colMatrix.GetIndices()[begin + e];
            const double a = colMatrix.GetValues()[begin + e];
            lpRowFixedShift[static_cast<size_t>(rowToLp[static_cast<size_t>(r)])] += l * a;
            rowFixedShift[static_cast<size_t>(r)] += l * a;
        }
    }
    if (nodeDefined) nodeSolution.SetStatus(nodeStatus);
    if (numLpCols < numCols) {
        for (int32_t r = 0; r < numRows; ++r) {
            const uint8_t key = localRowBounds.GetBoundKeys()[r];
            const double shift = lpRowFixedShift[static_cast<size_t>(r)];
            // The bounds are computed from the local ones and not from the LP's own, so the shift
            // is subtracted exactly once. A side that the bound key does not declare is left
            // untouched.
            if (HasLowerBound(key)) lpRowBounds.SetLowerBound(r, localRowBounds.GetLowerBounds()[r] - shift);
            if (HasUpperBound(key)) lpRowBounds.SetUpperBound(r, localRowBounds.GetUpperBounds()[r] - shift);
        }
    }
    lpRowsAtBuild = numLpRows;
    lpColsAtBuild = numLpCols;
    ++activeSetCounters[ActiveFullBuilds];

    if (lpSolution.IsDefined()) {
        // The order is fixed: the factor needs a valid basis head, and both recomputations throw
        // without a valid factor. Passing true to the factor call leaves the primal and dual flags
        // false, so both recomputations really run and copy their result to the node solution.
        RepairLpBasisHead();
        FactorNodeLp(true);
        RecomputeNodeLpPrimals(true);
        RecomputeNodeLpDuals(true);
    }
    if (!lpColMatrix.IsColumnMajor()) ThrowInternalError();
    colLpAux.assign(colToLp.begin(), colToLp.end());
}

// ---- Solution translation -------------------------------------------------------

void TreeWorker::RepairLpBasisHead() {
    if (!lpSolution.IsDefined()) return;
    const int32_t rows = numLpRows + numLpCuts;
    // Variables are numbered with the rows first, cuts included, and the columns after them. With
    // 5 rows, entry 3 of the head is the slack of row 3 and entry 7 is column 2.
    const int32_t all = rows + numLpCols;
    const int8_t* ks = lpSolution.GetKsConst();
    const int8_t* kx = lpSolution.GetKxConst();
    const int32_t* head = lpSolution.GetBasisHeadConst();
    const auto isBasic = [&](int32_t e) { return e < rows ? ks[e] == VnlStaBa : kx[e - rows] == VnlStaBa; };
    const auto valueOf = [&](int32_t e) {
        return e < rows ? lpSolution.GetXsConst()[e] : lpSolution.GetXxConst()[e - rows];
    };
    // A variable met twice: the head's marks, in the build-order scratch.
    buildOrder.assign(static_cast<size_t>(all), 0);
    bool consistent = true;
    for (int32_t k = 0; k < rows && consistent; ++k) {
        const int32_t e = head[k];
        // The range test comes first, so the status arrays are not read with an index outside
        // them. The head is rejected at the first entry that is out of range, not basic or already
        // seen.
        consistent = e >= 0 && e < all && isBasic(e) && buildOrder[static_cast<size_t>(e)] == 0;
        if (consistent) buildOrder[static_cast<size_t>(e)] = 1;
    }
    if (consistent) {
        // A consistent head keeps its order, so a factor that was valid for it remains usable and
        // only the basic values are refreshed from the solution.
        double* xb = lpSolution.GetXb();
        for (int32_t k = 0; k < rows; ++k) xb[k] = valueOf(head[k]);
        return;
    }
    int32_t* out = lpSolution.GetBasisHead();
    double* xb = lpSolution.GetXb();
    int32_t k = 0;
    // The head is rebuilt from the statuses in index order, so slacks come before columns, and it
    // stops once there is one entry per row.
    for (int32_t e = 0; e < all && k < rows; ++e)
        if (isBasic(e)) {
            out[k] = e;
            xb[k] = valueOf(e);
            ++k;
        }
    for (; k < rows; ++k) {
        // With fewer basic variables than rows, the remaining places get the index just past the
        // last variable, which stands for no variable at all. With 5 rows and 4 columns that index
        // is 9.
        out[k] = all;
        xb[k] = 0.0;
    }
    // The factor was computed for the old head, and its columns no longer match the new order, so
    // the next solve or factor call must not start from it.
    luStartValid = false;
}

void TreeWorker::CopyNodeToLpSolution() {
    if (!nodeSolution.IsDefined()) {
        lpSolution.Reset();
        return;
    }
    // Duals travel only when both solutions carry them. Otherwise the dual arrays are neither
    // requested nor touched, and the pointers below stay null.
    const bool duals =
        nodeSolution.GetKind() == MipSolution::PrimalAndDual && lpSolution.GetKind() == MipSolution::PrimalAndDual;
    // The arrays are taken once per loop (each edit access marks the solution
    // changed); the two solutions never share storage.
    if (numLpRows > 0) {
        int8_t* ks = lpSolution.GetKs();
        double* xs = lpSolution.GetXs();
        double* y = duals ? lpSolution.GetY() : nullptr;
        double* ys = duals ? lpSolution.GetYs() : nullptr;
        const int8_t* fromKs = nodeSolution.GetKsConst();
        const double* fromXs = nodeSolution.GetXsConst();
        const double* fromY = duals ? nodeSolution.GetYConst() : nullptr;
        const double* fromYs = duals ? nodeSolution.GetYsConst() : nullptr;
        for (int32_t i = 0; i < numLpRows; ++i) {
            const int32_t r = lpToRow[static_cast<size_t>(i)];
            ks[i] = fromKs[r];
            // The node solution holds the activity over all columns, while the LP row counts just
            // the columns inside it. An activity of 10 with a fixed shift of 8 is therefore 2 in
            // the LP, and CopyLpToNodeSolution adds the 8 again.
            xs[i] = fromXs[r] - lpRowFixedShift[static_cast<size_t>(i)];
            if (duals) {
                y[i] = fromY[r];
                ys[i] = fromYs[r];
            }
        }
    }
    if (numLpCols > 0) {
        int8_t* kx = lpSolution.GetKx();
        double* xx = lpSolution.GetXx();
        double* rc = duals ? lpSolution.GetRc() : nullptr;
        const int8_t* fromKx = nodeSolution.GetKxConst();
        const double* fromXx = nodeSolution.GetXxConst();
        const double* fromRc = duals ? nodeSolution.GetRcConst() : nullptr;
        for (int32_t q = 0; q < numLpCols; ++q) {
            const int32_t j = lpToCol[static_cast<size_t>(q)];
            kx[q] = fromKx[j];
            xx[q] = fromXx[j];
            if (duals) rc[q] = fromRc[j];
        }
    }
    copyCutRowValues(false);
    // The status follows the value writes, and the basis head comes last because it is checked
    // against the statuses just copied. That check may clear luStartValid, so a caller should read
    // the flag after this method returns.
    lpSolution.SetStatus(nodeSolution.GetStatus());
    RepairLpBasisHead();
}

// Serves both directions, and returns without copying when there are no cuts, when either solution
// is too short for them, or when cutSolution holds duals alone. Callers get no signal of that, and
// the target then keeps its previous values.
void TreeWorker::copyCutRowValues(bool toCutSolution) {
    // The cut rows' values live in cutSolution between builds, shifted back
    // by the columns outside the LP.
    if (numLpCuts == 0 || cutSolution.GetNumRows() < numRows + numLpCuts ||
        cutSolution.GetKind() == MipSolution::DualOnly || lpSolution.GetNumRows() < numLpRows + numLpCuts)
        return;
    const bool duals =
        cutSolution.GetKind() == MipSolution::PrimalAndDual && lpSolution.GetKind() == MipSolution::PrimalAndDual;
    for (int32_t c = 0; c < numLpCuts; ++c) {
        const int32_t row = numLpRows + c;
        const int32_t slot = numRows + c;
        const double shift = lpRowFixedShift[static_cast<size_t>(row)];
        if (toCutSolution) {
            cutSolution.GetKs()[slot] = lpSolution.GetKsConst()[row];
            cutSolution.GetXs()[slot] = lpSolution.GetXsConst()[row] + shift;
            if (duals) {
                cutSolution.GetY()[slot] = lpSolution.GetYConst()[row];
                cutSolution.GetYs()[slot] = lpSolution.GetYsConst()[row];
            }
        } else {
            lpSolution.GetKs()[row] = cutSolution.GetKsConst()[slot];
            lpSolution.GetXs()[row] = cutSolution.GetXsConst()[slot] - shift;
            if (duals) {
                lpSolution.GetY()[row] = cutSolution.GetYConst()[slot];
                lpSolution.GetYs()[row] = cutSolution.GetYsConst()[slot];
            }
        }
    }
}

// Writes back the entries that belong to the LP. Columns outside it keep what fullBuild gave them,
// the fixed status at their local lower bound, so the node solution stays complete for all
// columns.
void TreeWorker::CopyLpToNodeSolution() {
    copyCutRowValues(true);
    const bool duals =
        nodeSolution.GetKind() == MipSolution::PrimalAndDual && lpSolution.GetKind() == MipSolution::PrimalAndDual;
    if (numLpRows > 0) {
        int8_t* ks = nodeSolution.GetKs();
        double* xs = nodeSolution.GetXs();
        double* y = duals ? nodeSolution.GetY() : nullptr;
        double* ys = duals ? nodeSolution.GetYs() : nullptr;
        const int8_t* fromKs = lpSolution.GetKsConst();
        const double* fromXs = lpSolution.GetXsConst();
        const double* fromY = duals ? lpSolution.GetYConst() : nullptr;
        const double* fromYs = duals ? lpSolution.GetYsConst() : nullptr;
        for (int32_t i = 0; i < numLpRows; ++i) {
            const int32_t r = lpToRow[static_cast<size_t>(i)];
            ks[r] = fromKs[i];
            xs[r] = fromXs[i] + lpRowFixedShift[static_cast<size_t>(i)];
            if (duals) {
                y[r] = fromY[i];
                ys[r] = fromYs[i];
            }
        }
    }
    if (numLpCols > 0) {
        int8_t* kx = nodeSolution.GetKx();
        double* xx = nodeSolution.GetXx();
        double* rc = duals ? nodeSolution.GetRc() : nullptr;
        const int8_t* fromKx = lpSolution.GetKxConst();
        const double* fromXx = lpSolution.GetXxConst();
        const double* fromRc = duals ? lpSolution.GetRcConst() : nullptr;
        for (int32_t q = 0; q < numLpCols; ++q) {
            const int32_t j = lpToCol[static_cast<size_t>(q)];
            kx[j] = fromKx[q];
            xx[j] = fromXx[q];
            if (duals) rc[j] = fromRc[q];
        }
    }
    // A free row keeps no LP information worth having: basic, at the
    // activity of the column values.
    const double* x = nodeSolution.GetXxConst();
    // This runs after the column values have been written, because the activities are computed
    // from them.
    for (int32_t p = 0; p < globalActiveRows.Nnz(); ++p) {
        const int32_t r = globalActiveRows.Items()[p].index;
        if (r >= numRows || localRowBounds.GetBoundKeys()[r] != VnlBndFr) continue;
        // The sum runs over the problem's full row, including columns outside the LP, so no shift
        // is added. Coefficients 2 and -1 at values 3 and 4 give an activity of 2.
        double activity = 0.0;
        const int64_t begin = rowMatrix.GetBegins()[r];
        for (int32_t e = 0; e < rowMatrix.GetLengths()[r]; ++e)
            activity += rowMatrix.GetValues()[begin + e] * x[rowMatrix.GetIndices()[begin + e]];
        nodeSolution.GetKs()[r] = VnlStaBa;
        nodeSolution.GetXs()[r] = activity;
    }
    nodeSolution.SetStatus(lpSolution.GetStatus());
}

// The ranges are widened with the node solution's values, in problem indices and with the fixed
// shifts added back, so they can be compared between LPs of different shapes. It therefore has to
// follow CopyLpToNodeSolution.
void TreeWorker::RecordValueRanges() {
    const double* xs = nodeSolution.GetXsConst();
    const double* xx = nodeSolution.GetXxConst();
    for (int32_t r = 0; r < numRows; ++r) WidenRowValueRange(r, xs[r]);
    for (int32_t j = 0; j < numCols; ++j) WidenColValueRange(j, xx[j]);
}

// ---- Factor and recomputation ------------------------------------------------

void TreeWorker::FactorNodeLp(bool luOnly) {
    // Each routine here that hands the factor to a simplex object clears this flag first, since
    // the simplex may change the factor, and it would then no longer equal the copy it was
    // restored from.
    luIsRestoredCopy = false;
    const int32_t rows = numLpRows + numLpCuts;
    LpSimplex lp(&lpEnv, rows, numLpCols, &intParams, &dbParams, &lpRowBounds, &lpColBounds, lpObjOffset,
                 &lpColMatrix, &lpRowMatrix, &lpFlagHistory, &lu, &lpSolution, &intInfo, &dbInfo);
    // The row count changes when cuts come or go. A factor of another dimension is reset and its
    // flag dropped, so that the hot start below does not take it for a usable one.
    if (lu.GetDimension() != rows) {
        lu.Reset(rows);
        luStartValid = false;
    }
    // Result flag 3 carries the validity of the factor, flag 1 that of the primal values and flag
    // 2 that of the duals. They go in as what may be reused and come back as what is valid now.
    // With luOnly the last two are neither passed nor read, so the worker's own flags stay
    // unchanged.
    lp.simplex.SetResultFlag3(luStartValid);
    if (!luOnly) {
        lp.simplex.SetResultFlag1(primalStartValid);
        lp.simplex.SetResultFlag2(dualStartValid);
    }
    lp.simplex.HotStart(2);
    luStartValid = lp.simplex.GetResultFlag3();
    if (!luOnly) {
        primalStartValid = lp.simplex.GetResultFlag1();
        dualStartValid = lp.simplex.GetResultFlag2();
    }
    if (!luStartValid) ThrowInternalError();
}

void TreeWorker::RecomputeNodeLpPrimals(bool copyToNode) {
    if (!luStartValid) ThrowInternalError();
    // Values that are already valid are not copied to the node either, even when copyToNode is
    // true. A caller that needs the copy regardless has to call CopyLpToNodeSolution itself.
    if (primalStartValid) return;
    luIsRestoredCopy = false;
    {
        LpSimplex lp(&lpEnv, numLpRows + numLpCuts, numLpCols, &intParams, &dbParams, &lpRowBounds, &lpColBounds,
                     lpObjOffset, &lpColMatrix, &lpRowMatrix, &lpFlagHistory, &lu, &lpSolution, &intInfo, &dbInfo);
        lp.simplex.RefinePrimalSolution(1e-12);
        lp.simplex.StoreBasicValues();
    }
    // Set after the inner block, so an exception in the recomputation leaves the flag false. By
    // then the simplex object is gone and its views are released, and the copy below works on the
    // LP solution alone.
    primalStartValid = true;
    if (copyToNode) CopyLpToNodeSolution();
}

void TreeWorker::RecomputeNodeLpDuals(bool copyToNode) {
    if (!luStartValid) ThrowInternalError();
    if (dualStartValid) return;
    luIsRestoredCopy = false;
    {
        LpSimplex lp(&lpEnv, numLpRows + numLpCuts, numLpCols, &intParams, &dbParams, &lpRowBounds, &lpColBounds,
                     lpObjOffset, &lpColMatrix, &lpRowMatrix, &lpFlagHistory, &lu, &lpSolution, &intInfo, &dbInfo);
        // The multipliers are refined on the factor first, and the dual solution is then computed
        // from them. As with the primals, the flag is raised only once both steps have succeeded.
        lp.simplex.RefineDualSolution(1e-12);
        lp.simplex.ComputeDualSolution();
    }
    dualStartValid = true;
    if (copyToNode) CopyLpToNodeSolution();
}

bool TreeWorker::IsNodeLpDualFeasible() {
    if (!dualStartValid) ThrowInternalError();
    luIsRestoredCopy = false;
    LpSimplex lp(&lpEnv, numLpRows + numLpCuts, numLpCols, &intParams, &dbParams, &lpRowBounds, &lpColBounds,
                 lpObjOffset, &lpColMatrix, &lpRowMatrix, &lpFlagHistory, &lu, &lpSolution, &intInfo, &dbInfo);
    double largest = 0.0, basicSigned = 0.0;
    int32_t violations = 0, flips = 0;
    lp.simplex.CheckDualFeasibility(largest, basicSigned, violations, flips, false, nullptr);
    // Both measures must lie within the dual tolerance, equality included. With a tolerance of
    // 1e-6, values of 1e-7 and 2e-6 give false. The two counts are filled by the check but do not
    // enter the answer.
    return dbParams.Value(VnlPrmDbSimTolDual) >= std::max(largest, basicSigned);
}

// ---- The solve --------------------------------------------------------------------

void TreeWorker::blendLpBranchWeights() {
    const size_t count = static_cast<size_t>(numLpCols);
    // The copy is resized even when there are no columns, so its size always matches numLpCols
    // when restoreLpBranchWeights compares the two.
    lpBranchWeightsBefore.resize(count);
    if (count == 0) return;
    double* weights = lpColBounds.EditBranchWeights();
    // The old weights are saved before the blend, which works in place. The blend receives lpToCol
    // because the weights are in LP order while the branching history is kept by problem column.
    std::copy(weights, weights + count, lpBranchWeightsBefore.begin());
    branching.BlendHistoryScores(numRows, lpToCol.data(), numLpCols, weights);
}

void TreeWorker::restoreLpBranchWeights() {
    // The LP keeps its shape through a solve; the guard only keeps a
    // mismatch from writing outside the store.
    assert(static_cast<size_t>(numLpCols) == lpBranchWeightsBefore.size());
    const size_t count = std::min(static_cast<size_t>(numLpCols), lpBranchWeightsBefore.size());
    if (count == 0) return;
    std::copy(lpBranchWeightsBefore.begin(), lpBranchWeightsBefore.begin() + static_cast<std::ptrdiff_t>(count),
              lpColBounds.EditBranchWeights());
}

int32_t TreeWorker::SolveNodeLp(const NodeLpRequest& request, NodeLpResult& result) {
    // Errors leave as Exc (a foreign one as an internal error), the
    // parameters restored on the way out.
    return Guarded([&] { return solveNodeLp(request, result); });
}

// Brings the LP solution up to date, solves under temporary parameters with retries on numerical
// trouble, turns return code and solution status into one outcome, optionally runs the LP
// heuristics, and copies the result to the node solution. It does not build the LP, so BuildNodeLp
// must have left a current one.
int32_t TreeWorker::solveNodeLp(const NodeLpRequest& request, NodeLpResult& result) {
    luIsRestoredCopy = false;
    StartClock(ClockNodeLp);
    const double effort = static_cast<double>(counters[39]) / (static_cast<double>(counters[72]) + 1.0);
    captureCount = 0;
    // Changes are recorded only when all three logs are attached. They are emptied here, so after
    // the solve they describe this call alone.
    const bool capture = captureKeys && captureLowers && captureUppers;
    if (capture) {
        captureKeys->Clear();
        captureLowers->Clear();
        captureUppers->Clear();
    }
    ++activeSetCounters[ActiveLpSolves];
    const bool internalFlags = request.internalFlags && !IsAtRoot() && effort >= kInternalFlagsEffort;
    if (!request.lpSolutionCurrent)
        CopyNodeToLpSolution();
    else
        RepairLpBasisHead();
    // The start flags are read after the basis head has been checked, because a repaired head
    // clears luStartValid. Reading them earlier could hand the solver a factor that belongs to
    // another basis.
    const bool useLu = request.useLuStart && luStartValid;
    const bool usePrimal = request.usePrimalStart && primalStartValid;
    const bool useDual = request.useDualStart && dualStartValid;
    double cutoff = request.cutoff;
    if (request.applyWorkerCutoff) cutoff = std::min(cutoff, GetDbCounter(DbCutoff));
    // The simplex reads the columns' branch weights (its cost perturbation
    // scales by them); for this solve the weight also carries the branching
    // history of both directions. The node LP's own weights are back on every way
    // out, an exception included; the local bounds, which the candidate
    // scores read, keep theirs.
    blendLpBranchWeights();
    // Declared in the function's own scope, so the blended weights last through the heuristics and
    // the copy at the end and go back when the function returns.
    struct RestoreWeights {
        TreeWorker& w;
        ~RestoreWeights() { w.restoreLpBranchWeights(); }
    } restoreWeights{*this};
    result = NodeLpResult();

    int32_t code = 0;
    {
        // The parameters go back at the end of this inner block, before the heuristics start, so
        // those run with the caller's settings.
        SavedSimplexParameters saved(intParams, dbParams);
        const double marko = saved.Marko();
        const auto setInt = [&](int32_t k, int64_t v) { intParams.Entry(k).value = static_cast<int32_t>(v); };
        // The LP gets what is left of the total time: with a limit of 100 seconds and 30 already
        // spent it may use 70. With no total limit the simplex keeps its own.
        if (dbParams.Value(VnlPrmDbMipTimeLimit) < DBL_MAX)
            dbParams.Entry(VnlPrmDbSimTimeLimit).value = dbParams.Value(VnlPrmDbMipTimeLimit) - GetMipSeconds();
        // The caller's limit never lifts the solve's own simplex iteration
        // limit: the node loop asks for no limit, and a caller that caps
        // every LP (a move solving a sub-model, say) must see the cap on the
        // root's and every node's LPs, or an LP that cycles runs forever.
        const int64_t ownLimit = intParams.Value(VnlPrmIntSimMaxIter);
        setInt(VnlPrmIntSimMaxIter, std::min<int64_t>({request.iterationLimit, ownLimit, 2147483647}));
        dbParams.Entry(VnlPrmDbSimObjUpCut).value = cutoff;
        setInt(VnlPrmIntSimUseQuadInf, 0);
        setInt(VnlPrmIntSimQuadPrecision, request.quadPrecision);
        setInt(VnlPrmIntInternal1, internalFlags);
        setInt(VnlPrmIntInternal3, internalFlags);
        // A negative level in the request leaves the choice to this line: 50 normally, 51 once the
        // effort exceeds 200. Zero is a real level and is passed on.
        setInt(VnlPrmIntSimPerturbLevel,
               request.perturbLevel >= 0 ? request.perturbLevel : (effort > kInternalFlagsEffort ? 51 : 50));
        setInt(VnlPrmIntSimShifting, request.shifting);
        setInt(VnlPrmIntSimScale, request.scaling);
        setInt(VnlPrmIntSimScaleHotstart, request.scalingHotstart);
        setInt(VnlPrmIntLogNoModuleMessage, 1);
        setInt(VnlPrmIntSimObjCutNoSol, 1);
        // The node LP minimises the objective in the run's own units; the
        // caller's sense only names how values are reported.
        setInt(VnlPrmIntObjSense, VnlObjSenseMin);
        if (request.quiet) setInt(VnlPrmIntSimLogLevel, 0);
        if (numLpRows + numLpCuts < 2 * numLpCols) setInt(VnlPrmIntSimProb, 1);
        // The Markowitz tolerance is doubled but held at 0.7 at most, so 0.1 becomes 0.2 while 0.5
        // becomes 0.7.
        if (request.retryLevel > 5) dbParams.Entry(VnlPrmDbSimTolMarko).value = std::min(2 * marko, 0.7);

        const double objectiveScale = dbStats[16] != 0.0 ? dbStats[16] : 1.0;
        // The LP calls back as the driver does, (event, data, user), with the
        // worker's owner pointer as data; a worker given no owner hands its
        // user data as the LP's data.
        void* lpCallbackData = callbackOwner ? callbackOwner : callbackUserData;
        void* lpCallbackUser = callbackOwner ? callbackUserData : nullptr;
        // Each attempt creates a new solver over the same LP solution, factor and parameters, so
        // settings changed between attempts take effect and a retry continues from whatever
        // solution the previous one left.
        const auto attempt = [&](bool first, bool randomScaling) {
            NodeLpSolver solver(&lpEnv, numLpRows + numLpCuts, numLpCols, &intParams, &dbParams, &lpRowBounds,
                                &lpColBounds, lpObjOffset, &lpColMatrix, &lpRowMatrix, &lpFlagHistory, &lu,
                                &lpSolution, &intInfo, &dbInfo, callback, lpCallbackData, lpCallbackUser);
            solver.SetObjectiveFactor(objectiveScale);
            solver.SetRandomScaling(randomScaling);
            // Only the first attempt uses the start flags and the change logs, and only it writes
            // the flags back. After a retry they stay false, so the next solve cannot claim a
            // start from this one.
            if (first) {
                if (capture) solver.AttachChangeLogs(captureKeys, captureLowers, captureUppers);
                solver.SetResultFlag1(usePrimal);
                solver.SetResultFlag2(useDual);
                solver.SetResultFlag3(useLu);
            }
            solver.Solve();
            if (first) {
                if (capture) captureCount = solver.GetChangeCount();
                primalStartValid = solver.GetResultFlag1();
                dualStartValid = solver.GetResultFlag2();
                luStartValid = solver.GetResultFlag3();
            }
            return solver.GetResultCode();
        };
        int32_t r = attempt(true, false);
        if (r == VnlRetNumerical) {
            primalStartValid = dualStartValid = luStartValid = false;
            if (request.retryLevel > 4) {
                setInt(VnlPrmIntInternal1, 1);
                setInt(VnlPrmIntInternal3, 1);
                setInt(VnlPrmIntSimPerturbLevel, 60);
                setInt(VnlPrmIntSimShifting, 1);
                setInt(VnlPrmIntSimScale, 1);
                setInt(VnlPrmIntSimScaleHotstart, 1);
                // This is a reference into the parameter table, so the assignments below are what
                // the next attempt reads. They start from the tolerance saved on entry, not from
                // the doubled one: 0.01 gives 0.15 for the first retry and 0.3 for the second.
                double& tolMarko = dbParams.Entry(VnlPrmDbSimTolMarko).value;
                tolMarko = std::clamp(marko, 0.15, 0.6);
                r = attempt(false, false);
                if (r == VnlRetNumerical) {
                    tolMarko = std::clamp(marko, 0.3, 0.6);
                    r = attempt(false, true);
                }
                if (r == VnlRetNumerical) {
                    // The last attempt drops the solution and with it the basis, so the solver
                    // starts from nothing. The two retries before it kept the basis and changed
                    // only settings and scaling.
                    lpSolution.Reset();
                    r = attempt(false, false);
                }
            }
        }
        if (!lpSolution.IsDefined()) ThrowInternalError();
        // The return code is translated first and has priority. The solution status below fills in
        // an outcome only where this leaves LpUndecided, so a time limit is not reported as
        // infeasible, for example.
        switch (r) {
            case VnlRetNumerical:
                code = LpNumerical;
                break;
            case VnlRetTimeLimit:
                code = LpTimeLimit;
                break;
            case VnlRetObjLimit:
                code = LpCutoff;
                break;
            case VnlRetUserTerm:
                code = LpUserStop;
                break;
            case VnlRetSimIterLimit:
                code = LpIterationLimit;
                break;
            default:
                code = LpUndecided;
                break;
        }
        const int32_t status = lpSolution.GetStatus();
        switch (status) {
            case VnlSolStatOpt:
                // The feasibility flags follow the status even when the return code already fixed
                // another outcome, so a result may be marked optimal in its flags and still carry
                // LpNumerical.
                result.primalFeasible = result.dualFeasible = true;
                if (code == LpUndecided) code = LpOptimal;
                break;
            case VnlSolStatPrimFeas:
                result.primalFeasible = true;
                break;
            case VnlSolStatDualFeas:
                result.dualFeasible = true;
                break;
            case VnlSolStatPrimInf:
                if (code == LpUndecided) code = LpInfeasible;
                break;
            case VnlSolStatDualInf:
                if (code == LpUndecided) code = LpUnbounded;
                break;
            default:
                break;
        }
        result.iterations = intInfo.MarkSet(VnlInfoIntSimIter).Value();
        if (status == VnlSolStatOpt || status == VnlSolStatPrimFeas || status == VnlSolStatDualFeas) {
            result.objective = lpSolution.PrimalObjective(numLpRows + numLpCuts, numLpCols, lpRowBounds, lpColBounds,
                                                          lpObjOffset, false);
            // A dual feasible objective bounds the LP from below, so the node can be cut off even
            // if the solve stopped early, and this replaces outcomes such as LpOptimal or
            // LpTimeLimit. With a cutoff of 10, an objective of 9.999999995 counts as cut off
            // because it exceeds 10 - 1e-8.
            if (code != LpCutoff && result.dualFeasible && result.objective > cutoff - 1e-8) code = LpCutoff;
        }
    }
    StopClock(ClockNodeLp);
    if (request.applyWorkerCutoff && code == LpOptimal && request.heuristicTries > 0) {
        StartClock(ClockHeuristics);
        // The heuristics receive the LP solution directly, because the node solution still holds
        // the values from before the solve.
        RunLpHeuristics(lpSolution, request.heuristicTries, &result.objective);
        StopClock(ClockHeuristics);
    }
    // This happens for every outcome, infeasible and interrupted LPs included, so callers have to
    // look at the returned code before they rely on the node solution's values.
    CopyLpToNodeSolution();
    RecordValueRanges();
    return code;
}

}  // namespace mipsolver
