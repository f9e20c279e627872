#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A row whose activity can meet its bound only at one end of its range: every
// column sits at the bound that gives that end, so the columns are fixed
// (nested PresolveFixVariable records) and the row, then redundant, is freed
// (a nested PresolveFreeRow on top of them). Postsolve shifts the row dual by
// the largest amount a fixed column's reduced cost needs to get its sign
// right, and makes that column, or the row's slack, basic.
class PresolveForcingRow : public PresolveAction {
public:
    PresolveForcingRow() : PresolveAction(PresolveTypeForcingRow) {}

    // atMaximum: the row's maximum activity equals its lower bound (the
    // columns go to the bounds that maximise the activity); else its minimum
    // activity equals its upper bound. With a primal hotstart, columns basic
    // in the kept solution are fixed only where the kept basis survives it;
    // otherwise the row stays in the problem with them.
    static void Apply(PresolveForcingRow* record, int32_t row, bool atMaximum, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t row = -1;
    bool atMaximum = true;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    double rowCost = 0.0;
    int32_t fixedCount = 0;
    bool rowFreed = false;

private:
    // Rebuilds the row's dual, the reduced costs of its columns and the
    // statuses of one solution; fixed holds the fixed columns, sorted.
    void restoreSolution(MipSolution& s, int32_t rows, int32_t count, const int32_t* columns,
                         const double* coefficients, const int32_t* fixed, int32_t fixedSize) const;
};

}  // namespace mipsolver
