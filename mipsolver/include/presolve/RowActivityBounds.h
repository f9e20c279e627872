#pragma once

#include <cstdint>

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

}  // namespace mipsolver
