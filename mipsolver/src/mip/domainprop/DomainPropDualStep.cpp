// The dual step of domain propagation: bounds on the row duals derived from
// the sign conditions that the reduced costs of continuous columns meet in an
// optimal solution of the relaxation.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

// Tightens the bounds on row duals y from the reduced cost condition of single columns: a column
// without an upper bound gives sum a y <= c, one without a lower bound gives sum a y >= c.
// PropagateDualBounds goes over the singleton columns first, then retires the columns that
// supplied bounds, and last makes a few rounds over the longer columns. Bounds are stored by
// setRowDualBound with numRows + j as their source, and a source of -1 means that the side has no
// bound yet. A column marked -1 in dualMinInf and dualMaxInf is passed over by the rounds.
constexpr const char* kFile = "src/mip/domainprop";

// OnColumnTypeChange keeps continuousCount by this same test, semi-continuous included, so a count
// of zero means that the scans below would pick no column.
bool isContinuousType(uint8_t type) { return type == VnlVarTypeCont || type == VnlVarTypeSemiCont; }

}  // namespace

// Stores one side of the dual interval of row i and lists the row as changed. Callers compare
// first: nothing here checks that value is tighter than the old bound. The bound is written even
// when the result is PropDualInfeasible.
int32_t DomainProp::setRowDualBound(int32_t i, bool lowerSide, double value, int32_t source,
                                    IntIndexList& changedDualRows) {
    // The events take the old value and the old source, so they must run before the assignments
    // below overwrite both.
    if (lowerSide)
        OnRowDualLowerChange(i, dualLower[i], value, dualLowerSource[i], source);
    else
        OnRowDualUpperChange(i, dualUpper[i], value, dualUpperSource[i], source);
    changedDualRows.Add(i);
    (lowerSide ? dualLower : dualUpper)[i] = value;
    (lowerSide ? dualLowerSource : dualUpperSource)[i] = source;
    // The sides count as crossed only when both have a source and the gap exceeds 1000 dualTol.
    // With a dualTol of 1e-9, a lower bound 5e-7 above the upper one still passes.
    if (dualLowerSource[i] != -1 && dualUpperSource[i] != -1 && dualLower[i] > dualUpper[i] + 1000.0 * dualTol)
        return PropDualInfeasible;
    return PropChanged;
}

// With a single entry a the condition is a y <= c or a y >= c, and c / a is the bound itself; a
// negative a swaps the side. For c = 6 and a column without upper bound, a = 2 yields y <= 3 and a
// = -2 yields y >= -3. A column with two bounds matches neither case, as its reduced cost may have
// either sign.
int32_t DomainProp::DualBoundsFromSingleton(int32_t j, IntIndexList& changedDualRows) {
    return Guarded([&]() -> int32_t {
        if (colLength[j] != 1) ThrowInternalError();
        const Vector col = vectorOf(colMatrix, j);
        const int32_t r = col.idx[0];
        const double a = col.val[0];
        const uint8_t k = colData.GetBoundKeys()[j];
        const double v = colData.GetCosts()[j] / a;
        const int32_t source = numRows + j;
        if ((a < -coefEps && (k == VnlBndLo || k == VnlBndFr)) || (a > coefEps && (k == VnlBndUp || k == VnlBndFr))) {
            // An existing bound gives way only to one better by more than dualTol, so smaller
            // gains are not reported as changes.
            if (dualLowerSource[r] == -1 || v > dualLower[r] + dualTol)
                return setRowDualBound(r, true, v, source, changedDualRows);
            return PropUnchanged;
        }
        if ((a > coefEps && k == VnlBndLo) || (a < -coefEps && k == VnlBndUp)) {
            if (dualUpperSource[r] == -1 || v < dualUpper[r] - dualTol)
                return setRowDualBound(r, false, v, source, changedDualRows);
        }
        return PropUnchanged;
    });
}

// Bounds each row's dual by holding the column's other rows at their extreme. For c = 10, entries
// 2 and 3 and dual lower bounds 2 and 1, the minimum H is 7; without the first row's share of 4,
// its dual is at most (10 - 7 + 4) / 2 = 3.5. A free column meets both conditions, so it is read
// in both directions.
int32_t DomainProp::DualBoundsFromColumn(int32_t j, IntIndexList& changedDualRows) {
    return Guarded([&]() -> int32_t {
        if (colLength[j] <= 1) return PropUnchanged;
        const uint8_t key = colData.GetBoundKeys()[j];
        const double c = colData.GetCosts()[j];
        // K and M count the entries whose bound is missing from H and I. One missing bound still
        // lets that one entry be bounded; with two or more the direction says nothing.
        int32_t K = dualMinInf[j], M = dualMaxInf[j];
        double H = dualMinActivity[j], I = dualMaxActivity[j];
        // At most: sum a y <= c, read from the minimum (no upper bound on j).
        const bool atMost = (K == 0 || K == 1) && (key == VnlBndLo || key == VnlBndFr);
        // At least: sum a y >= c, read from the maximum (no lower bound on j).
        const bool atLeast = (M == 0 || M == 1) && (key == VnlBndUp || key == VnlBndFr);
        if (!atMost && !atLeast) return PropUnchanged;
        // From here on -1 means that the direction is switched off, for the loop as well as for
        // apply.
        if (!atMost) K = -1;
        if (!atLeast) M = -1;
        const Vector col = vectorOf(colMatrix, j);
        const int32_t n = colLength[j];
        work += n;
        const int32_t source = numRows + j;
        int32_t result = PropUnchanged;
        // Applies bound b on side lowerSide of row r, first moving the other
        // direction's local activity that reads this side of r.
        const auto apply = [&](int32_t r, double a, bool lowerSide, double b) -> bool {
            const bool feedsH = lowerSide == (a > 0.0);
            const bool on = feedsH ? K != -1 : M != -1;
            // H, I, K and M are local copies, so a bound set midway has to be added here or later
            // entries would be read against an old activity. Both directions are on only for a
            // free column; for other keys this is skipped.
            if (on) {
                const int32_t oldSource = lowerSide ? dualLowerSource[r] : dualUpperSource[r];
                const double oldValue = lowerSide ? dualLower[r] : dualUpper[r];
                double& act = feedsH ? H : I;
                int32_t& cnt = feedsH ? K : M;
                if (oldSource == -1) {
                    act += b * a;
                    --cnt;
                } else {
                    act += (b - oldValue) * a;
                }
            }
            result = setRowDualBound(r, lowerSide, b, source, changedDualRows);
            return result == PropDualInfeasible;
        };
        for (int32_t e = 0; e < n; ++e) {
            const int32_t r = col.idx[e];
            const double a = col.val[e];
            if (M != -1) {
                if (a > coefEps && (dualUpperSource[r] == -1 || M == 0)) {
                    const double own = M == 0 ? a * dualUpper[r] : 0.0;
                    const double t = (c - I + own) / a;
                    if ((dualLowerSource[r] == -1 || t > dualLower[r] + dualTol) && apply(r, a, true, t))
                        return PropDualInfeasible;
                } else if (a < -coefEps && (dualLowerSource[r] == -1 || M == 0)) {
                    const double own = M == 0 ? a * dualLower[r] : 0.0;
                    const double t = (c - I + own) / a;
                    if ((dualUpperSource[r] == -1 || t < dualUpper[r] - dualTol) && apply(r, a, false, t))
                        return PropDualInfeasible;
                }
            }
            if (K != -1) {
                if (a > coefEps && (dualLowerSource[r] == -1 || K == 0)) {
                    const double own = K == 0 ? a * dualLower[r] : 0.0;
                    const double t = (c - H + own) / a;
                    if ((dualUpperSource[r] == -1 || t < dualUpper[r] - dualTol) && apply(r, a, false, t))
                        return PropDualInfeasible;
                } else if (a < -coefEps && (dualUpperSource[r] == -1 || K == 0)) {
                    const double own = K == 0 ? a * dualUpper[r] : 0.0;
                    const double t = (c - H + own) / a;
                    if ((dualLowerSource[r] == -1 || t > dualLower[r] + dualTol) && apply(r, a, true, t))
                        return PropDualInfeasible;
                }
            }
        }
        if (result == PropChanged) {
            // The column has spent its condition: it takes no further part.
            logColumnDuals(j);
            dualMinInf[j] = dualMaxInf[j] = -1;
            dualCandidates.Remove(j);
        }
        return result;
    });
}

int32_t DomainProp::PropagateDualBounds(IntIndexList& changedDualRows) {
    return Guarded([&]() -> int32_t {
        if (!continuousPass) return PropUnchanged;
        const uint8_t* types = colData.GetTypes();
        const uint8_t* keys = colData.GetBoundKeys();
        int32_t result = PropUnchanged;
        bool anySingleton = false;
        {
            const int32_t count = singletonCols.Nnz();
            work += count;
            SmartPtr<int32_t> cols(*env, PoolColumns, kFile, __LINE__);
            int32_t n = 0;
            // Without continuous columns the scan picks nothing.
            for (int32_t p = 0; p < count && continuousCount > 0; ++p) {
                const int32_t j = singletonCols.Items()[p];
                if (isContinuousType(types[j])) cols[n++] = j;
            }
            // A success goes into anySingleton and not into result, since the loop runs only while
            // result is PropUnchanged and must still reach the other singletons.
            for (int32_t p = 0; p < n && result == PropUnchanged; ++p) {
                const int32_t j = cols[p];
                if (colLength[j] != 1 || keys[j] == VnlBndFr) continue;
                const int32_t r = DualBoundsFromSingleton(j, changedDualRows);
                if (r == PropChanged) anySingleton = true;
                if (r == PropDualInfeasible) result = r;
            }
        }
        if (result == PropDualInfeasible) return result;
        result = anySingleton ? PropChanged : PropUnchanged;

        // A column that derived a row's dual bound must not read that bound
        // back into its own condition.
        {
            const int32_t count = changedDualRows.Nnz();
            work += count;
            SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
            std::copy(changedDualRows.Items(), changedDualRows.Items() + count, rows.Get());
            for (int32_t p = 0; p < count; ++p) {
                const int32_t r = rows[p];
                // A source below numRows, -1 included, names no column. With numRows = 100, source
                // 107 retires column 7.
                for (int32_t source : {dualLowerSource[r], dualUpperSource[r]}) {
                    if (source < numRows) continue;
                    const int32_t k = source - numRows;
                    logColumnDuals(k);
                    dualMinInf[k] = dualMaxInf[k] = -1;
                    dualCandidates.Remove(k);
                }
            }
        }

        if (continuousRounds) {
            bool derived = true;
            // A bound found in one round may be the one another column lacked, so a round that
            // derived something is followed by another, up to three. The candidates are copied
            // anew each time because DualBoundsFromColumn removes the columns it has used.
            for (int32_t round = 0; round < 3 && derived && (result == PropUnchanged || result == PropChanged);
                 ++round) {
                derived = false;
                const int32_t count = dualCandidates.Nnz();
                work += count;
                SmartPtr<int32_t> cols(*env, PoolColumns, kFile, __LINE__);
                int32_t n = 0;
                for (int32_t p = 0; p < count && continuousCount > 0; ++p) {
                    const int32_t j = dualCandidates.Items()[p];
                    if (isContinuousType(types[j])) cols[n++] = j;
                }
                for (int32_t p = 0; p < n && (result == PropUnchanged || result == PropChanged); ++p) {
                    const int32_t k = cols[p];
                    if (dualMinInf[k] == -1 || dualMaxInf[k] == -1 || keys[k] == VnlBndFx || keys[k] == VnlBndRa)
                        continue;
                    const int32_t r = DualBoundsFromColumn(k, changedDualRows);
                    // A later column without effect must not wipe out an earlier PropChanged.
                    if (r != PropUnchanged) result = r;
                    if (r == PropChanged) derived = true;
                }
            }
        }
        return result;
    });
}

}  // namespace mipsolver
