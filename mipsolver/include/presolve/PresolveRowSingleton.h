#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class MipSolution;
class PresolveWorkWrapper;

// A row with one live entry says no more than a bound on its column: the
// row's sides move onto the column (rounded inward for an integer column),
// the row is freed (nested PresolveFreeRow), and the column is fixed
// (nested PresolveFixVariable) when its bounds met, or becomes binary
// (PresolveConvert2Bin, no flag) when an integer column ends on [0, 1].
// Postsolve hands the dual of a bound the row gave back to the row.
class PresolveRowSingleton : public PresolveAction {
public:
    PresolveRowSingleton() : PresolveAction(PresolveTypeRowSingleton) {}

    // VnlRetPosBug for a free row or a row without a usable entry, before
    // any change. Crossing bounds make the problem infeasible and leave the
    // row as it is.
    static void Apply(PresolveRowSingleton* record, int32_t row, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    void RestoreSolution(MipSolution& s, bool lowerAdded, bool upperAdded, bool lowerTightened, bool upperTightened,
                         PostsolveContext& context) const;

    int32_t row = -1;
    int32_t column = -1;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    uint8_t columnKey = 0;
    double columnLower = 0.0;
    double columnUpper = 0.0;
    double coefficient = 0.0;
    double rowCost = 0.0;
    bool rowFreed = false;
    bool columnFixed = false;
    // A nested PresolveConvert2Bin lies on top of the others: the record
    // below a row singleton may be a conversion of its own.
    bool columnConverted = false;
};

}  // namespace mipsolver
