// The dual bookkeeping of domain propagation: the bounds of the row duals
// implied by the rows' keys, the dual activity of every column (the sum of
// coefficient times row dual over its active rows) as finite parts plus counts
// of infinite terms, the candidates of the dual step, and the logs that let
// the propagation driver undo the column values a call changed.
#include "matrix/Matrix.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"

namespace mipsolver {

void DomainProp::setRowDualBoundsFromKey(int32_t i, uint8_t key, double cost) {
    dualLower[i] = dualUpper[i] = 0.0;
    dualLowerSource[i] = dualUpperSource[i] = -1;
    switch (key) {
        case VnlBndLo:
            dualLower[i] = -cost;
            dualLowerSource[i] = i;
            break;
        case VnlBndFr:
            dualLower[i] = dualUpper[i] = -cost;
            dualLowerSource[i] = dualUpperSource[i] = i;
            break;
        case VnlBndRa:
        case VnlBndFx:
            break;
        default:  // Up, and any byte beyond the keys
            dualUpper[i] = -cost;
            dualUpperSource[i] = i;
            break;
    }
}

void DomainProp::ResetRowDualBounds(int32_t i) {
    setRowDualBoundsFromKey(i, rowData.GetBoundKeys()[i], rowData.GetCosts()[i]);
}

void DomainProp::ResetRowDualBoundsFromSource(int32_t i) {
    setRowDualBoundsFromKey(i, rowSource->GetBoundKeys()[i], rowSource->GetCosts()[i]);
}

void DomainProp::UpdateRowDualBounds(int32_t i, uint8_t newKey, bool pushDual) {
    double oldLower = dualLower[i];
    double oldUpper = dualUpper[i];
    int32_t oldLowerSource = dualLowerSource[i];
    int32_t oldUpperSource = dualUpperSource[i];
    setRowDualBoundsFromKey(i, newKey, rowData.GetCosts()[i]);
    if (pushDual) {
        double newLower = dualLower[i];
        double newUpper = dualUpper[i];
        int32_t newLowerSource = dualLowerSource[i];
        int32_t newUpperSource = dualUpperSource[i];
        // The columns' dual activities run over their active rows only: a free
        // row's bounds are in none of them, so the side of the change where the
        // row is free contributes a finite nothing.
        if (rowData.GetBoundKeys()[i] == VnlBndFr) {
            oldLower = oldUpper = 0.0;
            oldLowerSource = oldUpperSource = i;
        }
        if (newKey == VnlBndFr) {
            newLower = newUpper = 0.0;
            newLowerSource = newUpperSource = i;
        }
        OnRowDualLowerChange(i, oldLower, newLower, oldLowerSource, newLowerSource);
        OnRowDualUpperChange(i, oldUpper, newUpper, oldUpperSource, newUpperSource);
    } else if (oldLower != dualLower[i] || oldUpper != dualUpper[i] || oldLowerSource != dualLowerSource[i] ||
               oldUpperSource != dualUpperSource[i]) {
        columnDualsStale = true;
    }
    rowQueue.Add(i);
}

void DomainProp::OnRowDualLowerChange(int32_t i, double oldValue, double newValue, int32_t oldSource,
                                      int32_t newSource) {
    onRowDualChange(i, oldValue, newValue, oldSource, newSource, true);
}

void DomainProp::OnRowDualUpperChange(int32_t i, double oldValue, double newValue, int32_t oldSource,
                                      int32_t newSource) {
    onRowDualChange(i, oldValue, newValue, oldSource, newSource, false);
}

// The lower side of a row's dual feeds the minimum of its columns with a > 0
// and the maximum of those with a < 0; the upper side the other way round.
void DomainProp::onRowDualChange(int32_t i, double oldValue, double newValue, int32_t oldSource, int32_t newSource,
                                 bool lowerSide) {
    if (oldValue == newValue && oldSource == newSource) return;
    changedRows.Add(i);
    const uint8_t* colKeys = colData.GetBoundKeys();
    const Vector row = vectorOf(rowMatrix, i);
    const int32_t n = rowData.GetBoundKeys()[i] == VnlBndFr ? row.len : rowLength[i];
    work += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t j = row.idx[e];
        if (dualMinInf[j] == -1 || dualMaxInf[j] == -1 || colKeys[j] == VnlBndFx) continue;
        colQueue.Add(j);
        const double a = row.val[e];
        if (!(a > coefEps || a < -coefEps)) continue;
        // The side of column j this row's change feeds.
        const bool feedsMin = (a > 0.0) == lowerSide;
        MemVector<double>& activity = feedsMin ? dualMinActivity : dualMaxActivity;
        MemVector<int32_t>& inf = feedsMin ? dualMinInf : dualMaxInf;
        const MemVector<int32_t>& otherInf = feedsMin ? dualMaxInf : dualMinInf;
        SparseVector<double>& activityLog = feedsMin ? dualMinLog : dualMaxLog;
        SparseVector<int32_t>& infLog = feedsMin ? dualMinInfLog : dualMaxInfLog;
        // A bound that column j derived itself is no finite term of its own sum.
        const int32_t self = numRows + j;
        if (oldSource == -1 || oldSource == self) {
            if (infLog.PositionOf(j) < 0) infLog.AppendNew(j, inf[j]);
            if (--inf[j] == 0) dualCandidates.Add(j);
        } else {
            if (activityLog.PositionOf(j) < 0) activityLog.AppendNew(j, activity[j]);
            activity[j] -= a * oldValue;
        }
        if (newSource == -1 || newSource == self) {
            if (infLog.PositionOf(j) < 0) infLog.AppendNew(j, inf[j]);
            ++inf[j];
            if (otherInf[j] != 0) dualCandidates.Remove(j);
        } else {
            if (activityLog.PositionOf(j) < 0) activityLog.AppendNew(j, activity[j]);
            activity[j] += a * newValue;
        }
    }
}

void DomainProp::logColumnDuals(int32_t j) {
    if (dualMinLog.PositionOf(j) < 0) dualMinLog.AppendNew(j, dualMinActivity[j]);
    if (dualMaxLog.PositionOf(j) < 0) dualMaxLog.AppendNew(j, dualMaxActivity[j]);
    if (dualMinInfLog.PositionOf(j) < 0) dualMinInfLog.AppendNew(j, dualMinInf[j]);
    if (dualMaxInfLog.PositionOf(j) < 0) dualMaxInfLog.AppendNew(j, dualMaxInf[j]);
}

void DomainProp::clearColumnDuals(int32_t j) {
    logColumnDuals(j);
    dualMinActivity[j] = dualMaxActivity[j] = 0.0;
    dualMinInf[j] = dualMaxInf[j] = 0;
    dualCandidates.Remove(j);
}

void DomainProp::RecomputeColumnDualActivity(int32_t j, bool log) {
    if (log) logColumnDuals(j);
    double minSum = 0.0;
    double maxSum = 0.0;
    int32_t minInf = 0;
    int32_t maxInf = 0;
    const int32_t self = numRows + j;
    const Vector col = vectorOf(colMatrix, j);
    const int32_t n = colLength[j];
    work += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t i = col.idx[e];
        const double a = col.val[e];
        const bool lowerInfinite = dualLowerSource[i] == -1 || dualLowerSource[i] == self;
        const bool upperInfinite = dualUpperSource[i] == -1 || dualUpperSource[i] == self;
        if (a > coefEps) {
            if (lowerInfinite) ++minInf; else minSum += a * dualLower[i];
            if (upperInfinite) ++maxInf; else maxSum += a * dualUpper[i];
        } else if (a < -coefEps) {
            if (upperInfinite) ++minInf; else minSum += a * dualUpper[i];
            if (lowerInfinite) ++maxInf; else maxSum += a * dualLower[i];
        }
    }
    dualMinActivity[j] = minSum;
    dualMaxActivity[j] = maxSum;
    dualMinInf[j] = minInf;
    dualMaxInf[j] = maxInf;
    if (minInf == 0 || maxInf == 0)
        dualCandidates.Add(j);
    else
        dualCandidates.Remove(j);
}

}  // namespace mipsolver
