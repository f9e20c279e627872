// Lock rounding of the node LP solution: a fractional basic column that no
// row can stop from moving up (or, failing that, down) is rounded that way,
// which keeps every row feasible without solving anything. Also the lock
// counting and the stop test the other LP-solution heuristics share.
#include <cmath>

#include "heuristic/LpRounding.h"
#include "matrix/Matrix.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Below this the objective counts as unchanged by a complete rounding.
constexpr double kObjectiveChangeTolerance = 1e-12;

// Each basic value again from the row activities and column values.
void refreshBasicValues(int32_t numLpRows, MipSolution& w) {
    const int32_t* head = w.GetBasisHeadConst();
    const double* xs = w.GetXsConst();
    const double* xx = w.GetXxConst();
    double* xb = w.GetXb();
    for (int32_t i = 0; i < numLpRows; ++i) {
        // A head below numLpRows names a row, a higher one a column shifted by that count: with 5
        // LP rows, head 7 reads xx[2].
        const int32_t h = head[i];
        xb[i] = h < numLpRows ? xs[h] : xx[h - numLpRows];
    }
}

}  // namespace

// The callback is optional. A nonzero answer from it stops at once; otherwise the environment's
// interrupt state decides.
bool LpRoundingStopRequested(const LpRoundingData& data) {
    if (data.callback && data.callback(VnlWhereTick, data.callbackContext, data.callbackUserData) != 0) return true;
    return data.env->IsInterrupted();
}

// Adds to up and down without resetting them, so the caller must set both first.
void CountCutRowLocks(int32_t numRows, int32_t c, const int32_t* lpToRow, const uint8_t* lpRowKeys,
                      const Matrix& lpColMatrix, int32_t& up, int32_t& down) {
    const int64_t b = lpColMatrix.GetBegins()[c];
    const int64_t e = b + lpColMatrix.GetLengths()[c];
    for (int64_t k = b; k < e; ++k) {
        const int32_t r = lpColMatrix.GetIndices()[k];
        if (lpToRow[r] < numRows) continue;
        const double a = lpColMatrix.GetValues()[k];
        const uint8_t key = lpRowKeys[r];
        // Raising the column raises the activity when a > 0, so an upper side blocks it; a
        // negative coefficient swaps the sides. In -2x >= -6 the lower side locks x upward. A row
        // with both sides locks both directions.
        if (a > 0.0) {
            if (HasUpperBound(key)) ++up;
            if (HasLowerBound(key)) ++down;
        } else if (a < 0.0) {
            if (HasLowerBound(key)) ++up;
            if (HasUpperBound(key)) ++down;
        }
    }
}

void CountLpColumnLocks(const LpRoundingData& data, int32_t c, int32_t& up, int32_t& down) {
    const int32_t j = data.lpToCol[c];
    up = down = 0;
    data.domainProp->CountLocks(j, &up, &down);
    const int32_t length = data.lpColMatrix->GetLengths()[c];
    // Equal lengths are taken to mean that the LP column has no cut entries, which saves the scan.
    if (length != 0 && length != data.problemColLengths[j])
        CountCutRowLocks(data.numRows, c, data.lpToRow, data.lpRows->GetBoundKeys(), *data.lpColMatrix, up, down);
}

int32_t LockRounding(const LpRoundingData& data, int32_t count, const int32_t* positions, MipSolution& w) {
    const int32_t nLpRows = data.numLpRows;
    const Matrix& a = *data.lpColMatrix;
    const double* cost = data.lpCols->GetCosts();
    int32_t rounded = 0;
    int32_t statusChanges = 0;
    double objChange = 0.0;
    bool stopped = false;
    for (int32_t k = 0; k < count; ++k) {
        // Asked between columns, so a stop keeps the earlier roundings and leaves no column half
        // applied.
        if (LpRoundingStopRequested(data)) {
            stopped = true;
            break;
        }
        const int32_t p = positions[k];
        const int32_t h = w.GetBasisHeadConst()[p];
        if (h < nLpRows) continue;  // a basic integer-typed row
        const int32_t c = h - nLpRows;
        int32_t up = 0, down = 0;
        CountLpColumnLocks(data, c, up, down);
        const double x = w.GetXxConst()[c];
        double step;
        // Up wins when neither direction is locked. For x = 2.3 the step is about 0.7, or about
        // -0.3 if only down is free.
        if (up == 0)
            step = std::ceil(x) - x;
        else if (down == 0)
            step = std::floor(x) - x;
        else
            continue;
        // Like the other skips, a column that is already whole is not counted in rounded, so one
        // such position rules out the results for a complete rounding.
        if (step == 0.0) continue;
        int8_t* ks = w.GetKs();
        double* xs = w.GetXs();
        const int64_t b = a.GetBegins()[c];
        const int64_t e = b + a.GetLengths()[c];
        for (int64_t q = b; q < e; ++q) {
            const int32_t r = a.GetIndices()[q];
            // The activity is about to leave the bound this status names, so the status must
            // change too. A single such change bars both same-objective results.
            if (ks[r] == VnlStaLo || ks[r] == VnlStaUp) {
                ks[r] = VnlStaSb;
                ++statusChanges;
            }
            xs[r] += step * a.GetValues()[q];
        }
        w.GetXx()[c] += step;
        w.GetXb()[p] += step;
        objChange += cost[c] * step;
        ++rounded;
    }
    int32_t result;
    if (stopped) {
        result = RoundStopped;
    } else if (rounded == count) {
        result = statusChanges == 0 && objChange < kObjectiveChangeTolerance ? RoundAllSameObjective : RoundCandidate;
    } else if (rounded == 0) {
        // No value in w has changed here, so the refresh can be skipped.
        return RoundNothing;
    } else {
        result = statusChanges == 0 && objChange == 0.0 ? RoundPartSameObjective : RoundPartChanged;
    }
    // The loop updated xb only for the rounded columns; rows that are basic themselves still need
    // their shifted activities copied, also after a stop.
    refreshBasicValues(nLpRows, w);
    return result;
}

}  // namespace mipsolver
