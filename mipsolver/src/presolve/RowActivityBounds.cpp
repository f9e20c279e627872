#include "presolve/RowActivityBounds.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"

namespace mipsolver {

namespace {

// Candidates below this magnitude are taken as 0, so that cancellation noise
// does not become a bound.
constexpr double kZeroCandidate = 1e-9;
// Past this activity magnitude a derived bound is widened by a relative
// margin, since the activity carries rounding error of that order.
constexpr double kMarginActivity = 1e8;
constexpr double kMarginFactor = 1e-9;
// Past this activity magnitude nothing is derived: the rounding error may
// exceed any tightening.
constexpr double kMaxActivity = 1e10;
// A bound must move by more than this to count as tighter.
constexpr double kMinTightening = 1e-12;
// A crossing of the bounds up to this multiple of the tolerance is clipped,
// beyond it the problem is infeasible.
constexpr double kCrossingFactor = 100.0;

bool finiteLower(uint8_t key, double lb, double inf) { return HasLowerBound(key) && lb >= -inf; }
bool finiteUpper(uint8_t key, double ub, double inf) { return HasUpperBound(key) && ub <= inf; }

}  // namespace

void RowActivityBounds(int32_t row, double infinity, const uint8_t* keys, const double* lowers, const double* uppers,
                       int32_t& maxInfinite, int32_t& minInfinite, double& maxActivity, double& minActivity,
                       const Matrix& rowMatrix) {
    const int64_t begin = rowMatrix.GetBegins()[row];
    const int64_t end = begin + rowMatrix.GetStoredLength(row);
    const int32_t* cols = rowMatrix.GetIndices();
    const double* vals = rowMatrix.GetValues();
    for (int64_t k = begin; k < end; ++k) {
        const double a = vals[k];
        const int32_t j = cols[k];
        const bool hasLb = finiteLower(keys[j], lowers[j], infinity);
        const bool hasUb = finiteUpper(keys[j], uppers[j], infinity);
        if (a > 0.0) {
            if (hasUb) maxActivity += a * uppers[j]; else ++maxInfinite;
            if (hasLb) minActivity += a * lowers[j]; else ++minInfinite;
        } else if (a < 0.0) {
            if (hasLb) maxActivity += a * lowers[j]; else ++maxInfinite;
            if (hasUb) minActivity += a * uppers[j]; else ++minInfinite;
        }
    }
}

int32_t TightenFromRowEntry(ChangedColumns& changed, int32_t col, double a, double eps, int32_t& changes,
                            int32_t& infeasible, bool& fromLower, bool& fromUpper, double infinity,
                            ColumnBoundArrays columns, RowActivity& activity, const RowSides& row, bool rounding) {
    const double inf = infinity;
    const double w = std::min(1e5 / std::fabs(a), 1e6);
    const bool integral = IsIntegerType(columns.types[col]);

    for (int pass = 0; pass < 2; ++pass) {
        const bool fromRowLower = pass == 0;
        if (fromRowLower ? !(row.hasLower && row.lower > -inf) : !(row.hasUpper && row.upper < inf)) continue;
        const double rhs = fromRowLower ? row.lower : row.upper;
        // The row's lower side bounds the column from below when a > 0 and
        // from above when a < 0; its upper side the other way round.
        const bool newLower = fromRowLower == (a > 0.0);
        const int32_t k = fromRowLower ? activity.maxInfinite : activity.minInfinite;
        const double act = fromRowLower ? activity.maxActivity : activity.minActivity;
        // The column's own term in the activity used: its upper bound where
        // that activity is the row's largest with a > 0 or its smallest with
        // a < 0.
        const uint8_t key = columns.keys[col];
        const double lb = columns.lowers[col];
        const double ub = columns.uppers[col];
        const bool ownIsUpper = fromRowLower == (a > 0.0);
        const bool ownFinite = ownIsUpper ? finiteUpper(key, ub, inf) : finiteLower(key, lb, inf);
        double c;
        if (k == 0) {
            c = (rhs - act) / a + (ownIsUpper ? ub : lb);
        } else if (k == 1 && !ownFinite) {
            c = (rhs - act) / a;
        } else {
            continue;
        }
        if (std::fabs(c) < kZeroCandidate) c = 0.0;
        if (std::fabs(act) > kMarginActivity && c != 0.0)
            c = newLower ? c - kMarginFactor * std::fabs(act) : c + kMarginFactor * std::fabs(act);
        if (std::fabs(act) >= kMaxActivity) continue;
        if (k == 1) {
            if (newLower && HasLowerBound(key) && !(c < w)) continue;
            if (!newLower && HasUpperBound(key) && !(c > -w)) continue;
        }
        // An integer within the row's tolerance of the bound meets the row
        // within that tolerance: a = 0.0010696 and a side that rounding
        // left 1.6e-9 short give x <= 2.9999985, and x = 3 misses the row
        // by 1.6e-9, not by the 1.5e-6 it misses the bound by.
        const double margin = std::max(eps, eps / std::fabs(a));
        if (rounding && integral) c = newLower ? std::ceil(c - margin) : std::floor(c + margin);
        if (newLower) {
            if (!(c > -inf)) continue;
            if (HasLowerBound(key) && !(c > lb + kMinTightening)) continue;
        } else {
            if (!(c < inf)) continue;
            if (HasUpperBound(key) && !(c < ub - kMinTightening)) continue;
        }
        ++changes;
        (fromRowLower ? fromLower : fromUpper) = true;
        if (newLower && HasUpperBound(key) && c > ub) {
            if (c - ub > kCrossingFactor * eps) return ++infeasible;
            c = ub;
        } else if (!newLower && HasLowerBound(key) && c < lb) {
            if (lb - c > kCrossingFactor * eps) return ++infeasible;
            c = lb;
        }
        // The activity that the new bound enters: the row's smallest for a
        // new lower bound with a > 0 or a new upper bound with a < 0.
        int32_t& otherCount = fromRowLower ? activity.minInfinite : activity.maxInfinite;
        double& otherValue = fromRowLower ? activity.minActivity : activity.maxActivity;
        double old = newLower ? lb : ub;
        if (newLower ? !finiteLower(key, lb, inf) : !finiteUpper(key, ub, inf)) {
            --otherCount;
            old = 0.0;
        }
        if (newLower) {
            columns.lowers[col] = c;
            if (key == VnlBndUp) columns.keys[col] = VnlBndRa;
            else if (key == VnlBndFr) columns.keys[col] = VnlBndLo;
        } else {
            columns.uppers[col] = c;
            if (key == VnlBndLo) columns.keys[col] = VnlBndRa;
            else if (key == VnlBndFr) columns.keys[col] = VnlBndUp;
        }
        otherValue += (c - old) * a;
        changed.Add(col);
    }
    return 0;
}

}  // namespace mipsolver
