#include "presolve/PresolveEmptyColumn.h"

#include "model/BoundKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveEmptyRow.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

void PresolveEmptyColumn::Apply(PresolveEmptyColumn* record, int32_t column, PresolveStatistics* stats,
                                PresolveWorkWrapper& w) {
    record->column = column;
    record->fixed = false;
    const RowColData& cols = *w.colData;
    const double c = cols.GetCosts()[column];
    const uint8_t k = cols.GetBoundKeys()[column];
    // Which way the objective pushes the column; without a bound there the
    // problem is unbounded. A cost within the dual tolerance still says which
    // bound is the better: after the objective's scaling a cost of 8.5e-7 is
    // one of 0.85, and the lower bound of a column in [0, 500] would lose 425
    // of the optimum. Nor is such a cost zero on a side without a bound: an
    // integer in [0, inf) of cost -1.8e-7 takes the objective without end,
    // unless the cost is what round-off of the substitutions may leave.
    const bool pastRoundOff = c < -w.tolDual || c > w.tolDual || w.engine->CostPastRoundOff(column);
    bool up;
    if (c < -w.tolDual || (c < 0.0 && !HasUpperBound(k) && pastRoundOff)) {
        up = true;
        if (!HasUpperBound(k)) w.engine->SetDualInfeasible();
    } else if (c > w.tolDual || (c > 0.0 && !HasLowerBound(k) && pastRoundOff)) {
        up = false;
        if (!HasLowerBound(k)) w.engine->SetDualInfeasible();
    } else if (c < 0.0 && HasUpperBound(k)) {
        up = true;
    } else if (c > 0.0 && HasLowerBound(k)) {
        up = false;
    } else {
        up = k == VnlBndUp;
    }
    if (w.engine->IsUndecided()) {
        PresolveFixVariable* fix = w.engine->NewFixVariable();
        w.engine->ApplyOrRelease(fix, [&] {
            PresolveFixVariable::Apply(fix, column, stats, w, false, false, k, cols.GetLowerBounds()[column],
                                       cols.GetUpperBounds()[column], !up, false, false);
        });
        record->fixed = true;
        w.engine->Push(fix);
    }
    w.engine->RecordReduction(PresolveTypeEmptyColumn);
}

void PresolveEmptyColumn::Postsolve(PresolveStatistics* stats, PostsolveContext& context) {
    if (fixed) UndoNestedRecord(PresolveTypeFixVariable, stats, context);
}

}  // namespace mipsolver
