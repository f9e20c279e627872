#pragma once

#include <cstdint>

#include "model/BoundKey.h"

namespace mipsolver {

class Matrix;

// The activity range of one row under the current column bounds: the finite
// parts of its largest and smallest value and the number of entries whose
// contribution to each is infinite.
struct RowActivity {
    double maxActivity = 0.0;
    int32_t maxInfinite = 0;
    double minActivity = 0.0;
    int32_t minInfinite = 0;
};

// The columns whose bounds a bound-tightening pass changed, each listed once
// per stamp: a column goes on the list only while its stamp is below the
// current one, and then takes the current stamp.
struct ChangedColumns {
    int32_t* count;
    int32_t* list;
    int32_t* stamps;
    int32_t stamp;

    void Add(int32_t col) {
        if (stamps[col] >= stamp) return;
        stamps[col] = stamp;
        list[(*count)++] = col;
    }
};

// The column data a tightening reads and writes: types (VnlVarType), bound
// keys (VnlBnd) and bounds, as parallel arrays indexed by column.
struct ColumnBoundArrays {
    const uint8_t* types;
    uint8_t* keys;
    double* lowers;
    double* uppers;
};

// One row's bounds as a tightening uses them: which of them the row's key has
// and their values.
struct RowSides {
    bool hasLower;
    bool hasUpper;
    double lower;
    double upper;
};

// Adds the contributions of row `row` of the row-wise matrix to the
// accumulators (which the caller zeroes first): a bound counts as infinite
// when the column's key lacks it or it lies beyond +-infinity.
void RowActivityBounds(int32_t row, double infinity, const uint8_t* keys, const double* lowers, const double* uppers,
                       int32_t& maxInfinite, int32_t& minInfinite, double& maxActivity, double& minActivity,
                       const Matrix& rowMatrix);

// Derives from the row's lower and then its upper bound a tighter bound on
// column `col` (coefficient a, never 0) of the row, writes it with its key,
// keeps the row's activities current, lists the column as changed and counts
// the change; fromLower and fromUpper say which row side tightened. Integer
// columns get integral bounds when rounding is set. Returns 0, or the
// incremented infeasibility counter when a derived bound crosses the other by
// more than 100 * eps (the bound is then left as it was).
int32_t TightenFromRowEntry(ChangedColumns& changed, int32_t col, double a, double eps, int32_t& changes,
                            int32_t& infeasible, bool& fromLower, bool& fromUpper, double infinity,
                            ColumnBoundArrays columns, RowActivity& activity, const RowSides& row, bool rounding);

// What the quick test below reads of a row: per side, whether it can bound
// a column at all and how (no infinite term, or one), and its slack s (max
// activity - L for the lower side, U - min activity for the upper one) with
// the margin 1e-12 |s|. Taken afresh whenever the row's activities change.
struct RowSlack {
    bool lowerFinite = false;   // the lower side bounds with no infinite term
    bool lowerOneOpen = false;  // the lower side has one infinite term
    bool upperFinite = false;
    bool upperOneOpen = false;
    double lowerSlack = 0.0;
    double upperSlack = 0.0;

    RowSlack(const RowActivity& activity, const RowSides& row, double infinity) {
        const bool lowerSide = row.hasLower && row.lower > -infinity;
        const bool upperSide = row.hasUpper && row.upper < infinity;
        lowerFinite = lowerSide && activity.maxInfinite == 0;
        lowerOneOpen = lowerSide && activity.maxInfinite == 1;
        upperFinite = upperSide && activity.minInfinite == 0;
        upperOneOpen = upperSide && activity.minInfinite == 1;
        const double s0 = activity.maxActivity - row.lower;
        const double s1 = row.upper - activity.minActivity;
        lowerSlack = s0 - 1e-12 * (s0 < 0 ? -s0 : s0);
        upperSlack = s1 - 1e-12 * (s1 < 0 ? -s1 : s1);
    }
    // Neither side can bound any column: the row's entries need no look.
    bool Idle() const { return !lowerFinite && !lowerOneOpen && !upperFinite && !upperOneOpen; }
    // A side with one infinite term bounds the columns without the bound
    // that term lacks: the quick test below cannot tell those apart.
    bool HasOpenSide() const { return lowerOneOpen || upperOneOpen; }
    // The smallest slack of the sides without infinite terms (+infinity when
    // there is none, -infinity when one is not a number, so that nothing is
    // skipped on it): an entry is skipped when its reach stays below it.
    double Bar() const {
        double bar = __builtin_inf();
        for (int side = 0; side < 2; ++side) {
            if (!(side == 0 ? lowerFinite : upperFinite)) continue;
            const double s = side == 0 ? lowerSlack : upperSlack;
            if (s != s) return -__builtin_inf();
            if (s < bar) bar = s;
        }
        return bar;
    }
};

// False when TightenFromRowEntry is sure to leave column `col` and
// everything else as they are; true when it may tighten (it then decides).
// A few operations per entry, where the routine itself takes a hundred or
// more: a pass over a row's entries asks this first.
//
// Each side of the row bounds the column only when the column's own term is
// the side's one infinite term, or when no term is infinite. In the latter
// case, with the column bounded on both sides (width w = u - l) and the
// side's slack s, the routine's candidate is u - s/|a| for a new lower bound
// and l + s/|a| for a new upper one, and it tightens only when the candidate
// passes the other bound of the column by more than 1e-12. When s - 1e-12 |s|
// exceeds |a| (w + 2e-9 + 1e-12 (|l| + |u|)), the candidate computed in
// floating point stays more than 2e-9 short of that bound: its rounding
// errors are of order 1e-16 of those magnitudes; setting a candidate below
// 1e-9 in magnitude to 0 then moves it past a bound only when that bound is
// within 1e-9 of 0 on the wrong side, which the 2e-9 excludes; the activity
// margins beyond 1e8 only move it further away. Integer columns under
// rounding always go to the routine (a rounded candidate may pass a
// fractional bound).
// What MayTightenFromRowEntry reads of a column, packed into one number for
// rows without an open side: the width term of its reach, (u - l) + 2e-9 +
// 1e-12 (|l| + |u|), for a column bounded on both sides, +infinity for one
// that the routine must always see (a missing bound, or an integer column
// under rounding). Kept per column while a pass tightens, so that the pass's
// scan over a row reads one array instead of the key and both bounds.
inline double TighteningReach(int32_t col, double infinity, const ColumnBoundArrays& columns, bool rounding) {
    const uint8_t key = columns.keys[col];
    const double lb = columns.lowers[col];
    const double ub = columns.uppers[col];
    const bool hasLb = HasLowerBound(key) && lb >= -infinity;
    const bool hasUb = HasUpperBound(key) && ub <= infinity;
    if ((rounding && IsIntegerType(columns.types[col])) || !(hasLb && hasUb)) return __builtin_inf();
    return (ub - lb) + 2e-9 + 1e-12 * ((lb < 0 ? -lb : lb) + (ub < 0 ? -ub : ub));
}

// MayTightenFromRowEntry for a row that can bound a column (not idle) and
// has no open side, from the column's packed reach and the row's bar: the
// same answer, with a few operations.
inline bool MayTightenFromReach(double a, double reach, double bar) {
    const double absA = a < 0.0 ? -a : a;
    return !(bar > absA * reach);
}

inline bool MayTightenFromRowEntry(int32_t col, double a, double infinity, const ColumnBoundArrays& columns,
                                   const RowSlack& row, bool rounding) {
    const uint8_t key = columns.keys[col];
    const double lb = columns.lowers[col];
    const double ub = columns.uppers[col];
    const bool hasLb = HasLowerBound(key) && lb >= -infinity;
    const bool hasUb = HasUpperBound(key) && ub <= infinity;
    if (rounding && IsIntegerType(columns.types[col])) return true;
    // The lower side's own term is the upper bound when a > 0, the lower
    // bound when a < 0; the upper side's the other way round.
    const bool upperIsLowerSidesTerm = a > 0.0;
    if (row.lowerOneOpen && !(upperIsLowerSidesTerm ? hasUb : hasLb)) return true;
    if (row.upperOneOpen && !(upperIsLowerSidesTerm ? hasLb : hasUb)) return true;
    if (!row.lowerFinite && !row.upperFinite) return false;
    if (!(hasLb && hasUb)) return true;
    const double absA = a < 0.0 ? -a : a;
    const double reach = absA * ((ub - lb) + 2e-9 + 1e-12 * ((lb < 0 ? -lb : lb) + (ub < 0 ? -ub : ub)));
    return (row.lowerFinite && !(row.lowerSlack > reach)) || (row.upperFinite && !(row.upperSlack > reach));
}

}  // namespace mipsolver
