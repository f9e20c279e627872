/*
 * Settles a row with no terms left, whose activity is therefore zero: the problem is infeasible if
 * the row's sides exclude zero, otherwise the row is made free through a nested free-row record.
 * That record goes on the action stack, and postsolve pops and undoes it before putting the row's
 * own key and sides back. The helper that pops it also serves the empty-column step.
 */
#include "presolve/PresolveEmptyRow.h"

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

// The nested record must be on top of the stack. It is popped before its own undo runs, so that a
// record nested inside it would then be the top one.
void UndoNestedRecord(int32_t expectedType, PresolveStatistics* stats, PostsolveContext& context) {
    PresolveActionStack& stack = *context.actionStack;
    if (stack.empty() || stack.back()->GetType() != expectedType) ThrowExc(VnlRetPosBug);
    PresolveAction* nested = stack.back();
    stack.pop_back();
    nested->Postsolve(stats, context);
    context.presolve->ReleaseAction(nested);
}

void PresolveEmptyRow::Apply(PresolveEmptyRow* record, int32_t row, PresolveStatistics* stats,
                             PresolveWorkWrapper& w) {
    RowColData& rows = *w.rowData;
    record->row = row;
    record->key = rows.GetBoundKeys()[row];
    record->lower = rows.GetLowerBounds()[row];
    record->upper = rows.GetUpperBounds()[row];
    record->freed = false;
    // The row's side is what its terms left of it once its columns were
    // fixed: it is held to the tolerance of the row as stated.
    const double t = w.engine->RowSideTolerance(row);
    // With t = 1e-6, a lower side of 1e-9 passes while one of 0.5 is infeasible; in that case
    // nothing is pushed and freed stays false.
    if ((HasLowerBound(record->key) && record->lower > t) || (HasUpperBound(record->key) && record->upper < -t)) {
        w.engine->SetPrimalInfeasible();
        return;
    }
    if (record->key != VnlBndFr) {
        PresolveFreeRow* free = w.engine->NewFreeRow();
        w.engine->ApplyOrRelease(free, [&] { PresolveFreeRow::Apply(free, row, stats, w, false, true); });
        record->freed = true;
        w.engine->Push(free);
        w.engine->UpdateLogicsForVariable(row, 0);
        w.OnRowKeyChange(row, record->key, VnlBndFr, stats, false, 0, 0);
        rows.SetBoundKey(row, VnlBndFr);
    }
    w.engine->RecordReduction(PresolveTypeEmptyRow);
}

void PresolveEmptyRow::Postsolve(PresolveStatistics* stats, PostsolveContext& context) {
    if (!freed) return;
    UndoNestedRecord(PresolveTypeFreeRow, stats, context);
    RowColData& rows = *context.rowData;
    rows.SetBoundKey(row, key);
    rows.SetLowerBound(row, lower);
    rows.SetUpperBound(row, upper);
}

}  // namespace mipsolver
