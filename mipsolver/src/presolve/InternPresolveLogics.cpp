// The presolve's Logics store: kept in step with every bound and type change
// the reductions make, filled by the detection steps before, between and
// after the rounds, renumbered by compression with the branching history
// tables and put back with them by its undoing.
#include <memory>
#include <ostream>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveConvert2Int.h"
#include "solution/MipSolutionPool.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Tolerance of the detection steps.
constexpr double kLogicsTol = 1e-10;

}  // namespace

void InternPresolve::UpdateLogicsForVariable(int32_t pos, int32_t flag) {
    if (!logics_) return;
    if (pos < numRows_) {
        logics_->RemoveVariable(pos, rowData_->GetTypes()[pos] == VnlVarTypeBin, false);
        logics_->ClearSourceRow(pos);
    } else {
        logics_->RemoveVariable(pos, colData_->GetTypes()[pos - numRows_] == VnlVarTypeBin, flag != 0);
    }
}

void InternPresolve::LogicsOnBoundChange(int32_t pos, uint8_t oldType, uint8_t oldKey, double, double,
                                         uint8_t newType, uint8_t newKey, double newLower, double) {
    if (!logics_) return;
    const bool row = pos < numRows_;
    // The store's facts were found for the old type: a binary made a
    // general integer takes its cliques and implications with it.
    const bool binary = oldType == VnlVarTypeBin;
    if (oldType != newType) {
        logics_->RemoveVariable(pos, binary, false);
        if (row) logics_->ClearSourceRow(pos);
    } else if (row) {
        logics_->RemoveVariable(pos, binary, false);
        // A freed row is no longer a constraint: its cliques and covers
        // stay true but stop vouching for it.
        if (newKey == VnlBndFr && oldKey != VnlBndFr) logics_->ClearSourceRow(pos);
    } else if (newKey == VnlBndFx && oldKey != VnlBndFx) {
        logics_->FixVariable(pos, newLower, oldType == VnlVarTypeBin, false, false, false);
    }
}

namespace {

// A history table of the compressed problem: every entry of the linked one
// at its new index (those of deleted variables land past the end and go).
template <class Table>
std::unique_ptr<Table> compressedTable(Env* env, const Table* linked, const int32_t* map, int32_t rows,
                                       int32_t cols) {
    if (!linked) return nullptr;
    auto table = std::make_unique<Table>(env, rows, cols);
    table->Merge(*linked, map);
    return table;
}

// The compressed table stands in for the linked one; the linked one waits
// for the history to come back.
template <class Table>
void linkCompressed(Table*& linked, Table*& full, std::unique_ptr<Table>& held, std::unique_ptr<Table> table) {
    if (!table) return;
    if (!full) full = linked;
    held = std::move(table);
    linked = held.get();
}

// The history learnt on the compressed problem back in the linked table, in
// the full numbering; what the table held before the compression was carried
// into the compressed one and is not counted twice.
template <class Table>
void expandTable(Table*& linked, Table*& full, std::unique_ptr<Table>& held, const int32_t* map, int32_t rows,
                 int32_t cols) {
    if (!linked || !full) return;
    if (full->GetNumRows() != rows || full->GetNumColumns() != cols) ThrowExc(VnlRetPosBug);
    full->Clear();
    full->Merge(*linked, map);
    linked = full;
    full = nullptr;
    held.reset();
}

}  // namespace

void InternPresolve::CompressLinkedTables(const int32_t* map, int32_t rows, int32_t cols) {
    if (!mipMode_ || !logics_) return;
    // All four are built before any is linked: a failure leaves the engine
    // with the tables it had.
    auto store = std::make_unique<Logics>(env_, rows, cols);
    store->Merge(*logics_, map, map);
    store->RemoveFixedColumns(*colData_, false);
    auto pseudoCost = compressedTable(env_, pseudoCost_, map, rows, cols);
    auto inference = compressedTable(env_, inference_, map, rows, cols);
    auto branchLog = compressedTable(env_, branchLog_, map, rows, cols);
    // Only the one compression of a run renumbers.
    linkCompressed(logics_, fullLogics_, compressedLogics_, std::move(store));
    linkCompressed(pseudoCost_, fullPseudoCost_, compressedPseudoCost_, std::move(pseudoCost));
    linkCompressed(inference_, fullInference_, compressedInference_, std::move(inference));
    linkCompressed(branchLog_, fullBranchLog_, compressedBranchLog_, std::move(branchLog));
}

void InternPresolve::ExpandLinkedTables(const int32_t* map, int32_t rows, int32_t cols) {
    if (!mipMode_ || !logics_ || !fullLogics_) return;
    if (fullLogics_->GetNumRows() != rows || fullLogics_->GetNumColumns() != cols) ThrowExc(VnlRetPosBug);
    expandTable(pseudoCost_, fullPseudoCost_, compressedPseudoCost_, map, rows, cols);
    expandTable(inference_, fullInference_, compressedInference_, map, rows, cols);
    expandTable(branchLog_, fullBranchLog_, compressedBranchLog_, map, rows, cols);
    fullLogics_->Clear();
    fullLogics_->Merge(*logics_, map, map);
    logics_ = fullLogics_;
    fullLogics_ = nullptr;
    compressedLogics_.reset();
}

void InternPresolve::PostsolveAndUpdateLogics() {
    Postsolve();
    Guarded([&] {
        if (logics_) logics_->RemoveFixedColumns(*colData_, false);
    });
}

void InternPresolve::findLogics(bool withDebug) {
    if (!logics_) return;
    // The detection reads the rows' stored entries from a matrix by rows;
    // the engine keeps them as the column-wise transpose, the same storage.
    matrixT_->FlushPending();
    struct ByRows {
        Matrix& m;
        explicit ByRows(Matrix& t) : m(t) { m.SetOrientationFlag(false); }
        ~ByRows() { m.SetOrientationFlag(true); }
    } byRows(*matrixT_);
    const MipSolution* debug = withDebug ? debugSolution_ : nullptr;
    const auto check = [&] {
        if (debug) logics_->CheckDebugSolution(*debug);
    };
    const int32_t m = numRows_, n = numCols_;
    const RowColData& rows = *rowData_;
    const RowColData& cols = *colData_;
    check();
    logics_->FindVariableBounds(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol);
    check();
    logics_->FindImplications(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol);
    check();
    logics_->FindCliques(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol);
    check();
    logics_->ExtendCliques(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol, tolPrimal_);
    check();
    logics_->FindCovers(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol);
    check();
    logics_->ExtendCovers(env_, m, n, rows, cols, *matrix_, *matrixT_, kLogicsTol, tolPrimal_);
    check();
}

void InternPresolve::logLogicsCounts(const char* header, bool headerAlways) {
    const int64_t covers = logics_ ? logics_->GetCoverGraph().GetNumCovers() : 0;
    const int64_t cliques = logics_ ? logics_->GetCliqueGraph().GetNumCovers() : 0;
    const int64_t implications = logics_ ? logics_->NumImplications() : 0;
    const int64_t bounds = logics_ ? logics_->NumVariableBounds() : 0;
    const bool any = covers + cliques + implications + bounds > 0;
    if (!any && !headerAlways) return;
    std::ostream& out = env_->Log(VnlStrInfo, 0);
    if (header) out << header << '\n';
    if (covers > 0) out << " - Covers            : " << covers << '\n';
    if (cliques > 0) out << " - Cliques           : " << cliques << '\n';
    if (implications > 0) out << " - Implications      : " << implications << '\n';
    if (bounds > 0) out << " - Variable bounds   : " << bounds << '\n';
    out << std::flush;
}

void InternPresolve::logInitialCounts() {
    const auto count = [](const MipSolutionPool* pool) { return pool ? pool->GetNumSolutions() : 0; };
    const int32_t primal = count(primalPool_), dual = count(dualPool_), rays = count(rayPool_);
    const bool structures = logics_ && (logics_->GetCoverGraph().GetNumCovers() > 0 ||
                                        logics_->GetCliqueGraph().GetNumCovers() > 0 ||
                                        logics_->NumImplications() > 0 || logics_->NumVariableBounds() > 0);
    if (primal + dual + rays == 0 && !structures) return;
    std::ostream& out = env_->Log(VnlStrInfo, 0);
    out << "Presolve initial     : " << '\n';
    if (primal > 0) out << " - Primal Solutions  : " << primal << '\n';
    if (dual > 0) out << " - Dual Solutions    : " << dual << '\n';
    if (rays > 0) out << " - Dual farkas rays  : " << rays << '\n';
    out << std::flush;
    logLogicsCounts(nullptr, false);
}

void InternPresolve::logSummary() {
    int64_t impliedIntegers = 0;
    // Only continuous columns found integral count: a merged binary made a
    // general integer is no implied integer.
    for (const PresolveAction* action : actionStack_)
        if (action->GetType() == PresolveTypeConvert2Int &&
            !IsIntegerType(static_cast<const PresolveConvert2Int*>(action)->oldType))
            ++impliedIntegers;
    const bool structures = logics_ && (logics_->GetCoverGraph().GetNumCovers() > 0 ||
                                        logics_->GetCliqueGraph().GetNumCovers() > 0 ||
                                        logics_->NumImplications() > 0 || logics_->NumVariableBounds() > 0);
    if (numTightCoef_ == 0 && impliedIntegers == 0 && !structures) return;
    env_->Log(VnlStrInfo, 0) << "Presolve summary     : " << '\n' << std::flush;
    logLogicsCounts(nullptr, false);
    // A log entry opened with nothing to say would leave its bare prefix
    // before the next line.
    if (numTightCoef_ == 0 && impliedIntegers == 0) return;
    std::ostream& out = env_->Log(VnlStrInfo, 0);
    if (numTightCoef_ > 0) out << " - Tighten coeff.    : " << numTightCoef_ << '\n';
    if (impliedIntegers > 0) out << " - Implied int.      : " << impliedIntegers << '\n';
    out << std::flush;
}

}  // namespace mipsolver
