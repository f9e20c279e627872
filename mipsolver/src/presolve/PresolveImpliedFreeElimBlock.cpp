/*
 * Eliminates a batch of continuous columns through equality rows and keeps one shared undo log for
 * the batch. Apply saves the active rows that the candidates touch, together with their sides,
 * then looks for a pivot row per candidate and hands each accepted pair to a
 * PresolveImpliedFreeElim record of its own. Those eliminations share one cost mark array and one
 * cost log held in this record. Postsolve writes the saved rows, sides and costs back as a whole,
 * so the rows have to be copied before the first elimination changes them.
 */
#include "presolve/PresolveImpliedFreeElimBlock.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveImpliedFreeElim.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

// Entries at or below this do not serve as pivots.
constexpr double kPivotTolerance = 1e-4;
// The largest entry of a column may exceed its pivot by this factor at most.
constexpr double kStability = 1000.0;

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

}  // namespace

PresolveImpliedFreeElimBlock::PresolveImpliedFreeElimBlock(Env* e)
    : PresolveAction(PresolveTypeImpliedFreeElimBlock),
      env(e),
      rows(presolveVector<int32_t>(e)),
      loggedColumns(presolveVector<int32_t>(e)),
      loggedCosts(presolveVector<double>(e)),
      rowLowers(presolveVector<double>(e)),
      rowUppers(presolveVector<double>(e)) {}

PresolveImpliedFreeElimBlock::~PresolveImpliedFreeElimBlock() {
    // Postsolve also deletes the copy and sets the pointer to null, so a record that has been
    // undone deletes nothing here.
    delete rowCopy;
    rowCopy = nullptr;
}

// Works in two passes over the candidates: the first gathers and saves rows, the second tests each
// column and eliminates it. Columns that fail a test are skipped and remain in the problem, while
// their saved rows stay in the log.
void PresolveImpliedFreeElimBlock::Apply(PresolveImpliedFreeElimBlock* record, int32_t count, const int32_t* candidates,
                                         int32_t fillLimit, PresolveStatistics* stats, PresolveWorkWrapper& w) {
    InternPresolve& engine = *w.engine;
    const RowColData& rowData = *w.rowData;
    const RowColData& colData = *w.colData;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    const int32_t numRows = *w.numRows, numCols = *w.numCols;
    record->env = w.env;
    record->rows.clear();
    // A warm start restricts the pivots: eligible() consults the basis or the duals only when the
    // matching flag is set and a solution of that kind is present.
    const bool primalFlag = engine.IsHotstartPrimal() && w.hasSolution && w.solution && HoldsPrimal(*w.solution);
    const bool dualFlag = engine.IsHotstartDual() && w.hasSolution && w.solution && HoldsDual(*w.solution);
    // Once per eliminator run: plain arrays, which no error path must clean.
    MemVector<int32_t> rowMark = presolveVector<int32_t>(w.env);
    MemVector<int32_t> costMark = presolveVector<int32_t>(w.env);
    rowMark.assign(static_cast<size_t>(numRows), 0);
    costMark.assign(static_cast<size_t>(numCols), 0);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t c = candidates[k];
        const int64_t begin = cm.GetBegins()[c];
        for (int32_t e = 0; e < cm.GetLengths()[c]; ++e) {
            const int32_t R = cm.GetIndices()[begin + e];
            // The mark keeps a row shared by several candidates from being saved twice. Rows with
            // count 0 have left the problem and are passed over.
            if (w.RowCount(R) > 0 && !rowMark[R]) {
                rowMark[R] = 1;
                record->rows.push_back(R);
            }
        }
    }
    for (const int32_t R : record->rows) rowMark[R] = 0;
    if (!record->rows.empty()) {
        record->rowCopy = new Matrix(w.env, MemModuleMatrix);
        Matrix& copy = *record->rowCopy;
        // Each saved row is stored as a column of the copy, so the copy's row dimension is the
        // number of model columns. Column i of the copy belongs to rows[i], rowLowers[i] and
        // rowUppers[i], and these four must stay in step.
        copy.AddRows(numCols);
        copy.ReserveMajor(static_cast<int32_t>(record->rows.size()));
        for (const int32_t R : record->rows) {
            copy.AppendColumn(rm.GetLengths()[R], rm.GetIndices() + rm.GetBegins()[R],
                              rm.GetValues() + rm.GetBegins()[R], false);
            record->rowLowers.push_back(rowData.GetLowerBounds()[R]);
            record->rowUppers.push_back(rowData.GetUpperBounds()[R]);
        }
        copy.SyncCacheSize();
        for (int32_t k = 0; k < count && engine.IsUndecided(); ++k) {
            const int32_t c = candidates[k];
            const int32_t countC = w.ColumnCount(c);
            // The counts are read afresh for each candidate, because an earlier elimination in
            // this loop may have changed them. A column with one entry or none is not handled
            // here, nor is an integer one.
            if (countC <= 1 || IsIntegerType(colData.GetTypes()[c])) continue;
            const bool basic = primalFlag && w.solution->GetKxConst()[c] == VnlStaBa;
            double largest = 0.0;
            int32_t pivotRow = -1, candidatesSeen = 0;
            double h = 0.0;
            const int64_t begin = cm.GetBegins()[c];
            const int32_t length = cm.GetLengths()[c];
            const auto eligible = [&](int32_t R, double a) {
                if (!(std::fabs(a) > kPivotTolerance) || rowData.GetBoundKeys()[R] != VnlBndFx ||
                    rowData.GetCosts()[R] != 0.0)
                    return false;
                // Exactly one of the column and the row's logical may be basic: a basic column
                // needs a nonbasic row and the other way round. If both or neither are basic, the
                // row is refused.
                if (primalFlag && (w.solution->GetKsConst()[R] == VnlStaBa) == basic) return false;
                if (dualFlag && std::fabs(w.solution->GetYConst()[R]) > w.tolDual) return false;
                return true;
            };
            for (int32_t e = 0; e < length; ++e) {
                const int32_t R = cm.GetIndices()[begin + e];
                const double a = cm.GetValues()[begin + e];
                if (w.RowCount(R) <= 0) continue;
                // The maximum runs over the active rows of the column, eligible or not, since the
                // stability ratio below compares the pivot with the whole column.
                if (std::fabs(a) > kPivotTolerance) largest = std::max(largest, std::fabs(a));
                if (!eligible(R, a)) continue;
                ++candidatesSeen;
                // The shortest eligible row wins, which keeps fill low; on a tie the first one
                // found stays. A row with an entry in every column is not taken.
                if (w.RowCount(R) < numCols && (pivotRow < 0 || w.RowCount(R) < w.RowCount(pivotRow)))
                    pivotRow = R, h = a;
            }
            if (pivotRow < 0) continue;
            // Estimates the entries gained minus those removed. With 3 entries in the row and 4 in
            // the column this is 2 * 3 - 3 - 4 = -1. With 2 in the column it is -3 for a row of
            // any length, so the test below leaves such columns out.
            const auto fill = [&](int32_t R) {
                const int32_t countP = w.RowCount(R);
                return (countP - 1) * (countC - 1) - countP - countC;
            };
            if (countC > 2 && fill(pivotRow) > fillLimit) continue;
            // The shortest row may hold too small a pivot: a largest entry of 50 against a pivot
            // of 0.01 gives 5000, above the limit of 1000. The second scan then takes the largest
            // eligible entry instead, and that choice must pass both the fill and the stability
            // test. With a single eligible row there is nothing else to try.
            if (largest / std::fabs(h) > kStability) {
                if (candidatesSeen < 2) continue;
                pivotRow = -1;
                for (int32_t e = 0; e < length; ++e) {
                    const int32_t R = cm.GetIndices()[begin + e];
                    const double a = cm.GetValues()[begin + e];
                    if (w.RowCount(R) <= 0 || !eligible(R, a) || w.RowCount(R) >= numCols) continue;
                    if (pivotRow < 0 || std::fabs(a) > std::fabs(h)) pivotRow = R, h = a;
                }
                if (pivotRow < 0 || fill(pivotRow) > fillLimit || largest / std::fabs(h) > kStability) continue;
            }
            // A column with bounds may be substituted out only if the rows already imply those
            // bounds; otherwise the bounds would be lost with the column. The row activities in w
            // must therefore be current at this point.
            if (colData.GetBoundKeys()[c] != VnlBndFr &&
                !engine.IsColumnImpliedFree(c, w.rowMinActivity.data(), w.rowMaxActivity.data(),
                                            w.rowMinInfinite.data(), w.rowMaxInfinite.data(), -1, w, true, true))
                continue;
            if (!engine.MayReduce()) break;
            PresolveImpliedFreeElim* elimination = engine.NewImpliedFreeElim();
            engine.Push(elimination);
            // The same mark array and log go to each elimination, so cost changes of the whole
            // batch end up in one list.
            PresolveImpliedFreeElim::Apply(elimination, pivotRow, c, h, costMark.data(), record->loggedColumns,
                                           record->loggedCosts, stats, w);
        }
        record->rowCopy->FlushPending();
        record->rowCopy->SyncCacheSize();
    }
    engine.RecordReduction(PresolveTypeImpliedFreeElimBlock);
}

// Undoes the batch from the saved copy rather than by reversing arithmetic, so the coefficients
// and sides return exactly as they were stored.
void PresolveImpliedFreeElimBlock::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& rowData = *c.rowData;
    RowColData& colData = *c.colData;
    Matrix& cm = *c.colMatrix;
    Matrix& rm = *c.rowMatrix;
    if (rowCopy) {
        MemManager* mm = &c.env->GetMemory()->Manager();
        MemVector<int32_t> idx{MemStl<int32_t>(mm, MemModulePresolve)};
        MemVector<double> val{MemStl<double>(mm, MemModulePresolve)};
        const Matrix& copy = *rowCopy;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int32_t R = rows[i];
            const int32_t n = rm.GetLengths()[R];
            idx.resize(static_cast<size_t>(n));
            val.resize(static_cast<size_t>(n));
            // The row is copied out first because SetMatrixEntry edits the very matrix being read.
            // Clearing the present entries before writing the saved ones also removes fill that
            // the saved row did not have.
            CopyMajor(rm, R, idx.data(), val.data());
            for (int32_t e = 0; e < n; ++e) SetMatrixEntry(cm, rm, R, idx[e], 0.0);
            const int64_t begin = copy.GetBegins()[i];
            for (int32_t e = 0; e < copy.GetLengths()[i]; ++e)
                SetMatrixEntry(cm, rm, R, copy.GetIndices()[begin + e], copy.GetValues()[begin + e]);
            rowData.SetLowerBound(R, rowLowers[i]);
            rowData.SetUpperBound(R, rowUppers[i]);
        }
    }
    // The log is replayed from front to back, so if a column occurred twice its later entry would
    // prevail.
    for (size_t k = 0; k < loggedColumns.size(); ++k) colData.SetCost(loggedColumns[k], loggedCosts[k]);
    delete rowCopy;
    rowCopy = nullptr;
    rows.clear();
    rowLowers.clear();
    rowUppers.clear();
}

}  // namespace mipsolver
