#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class MipSolution;
class PresolveWorkWrapper;

// A continuous column without cost and with one live entry only widens its
// row: the column leaves at 0 and the row's sides move by the column's
// range (a side the column can make up without limit is dropped). The
// caller frees a row that lost both sides. Postsolve puts the column back
// at a value that meets the row as it was, and repairs the statuses.
class PresolveZeroObjColumnSingletons : public PresolveAction {
public:
    PresolveZeroObjColumnSingletons() : PresolveAction(PresolveTypeZeroObjColumnSingletons) {}

    // VnlRetPosBug for a fixed column or a free row, before any change.
    static void Apply(PresolveZeroObjColumnSingletons* record, int32_t column, int32_t row, double coefficient,
                      PresolveStatistics* stats, PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    void RestoreSolution(MipSolution& s, PostsolveContext& context) const;

    int32_t column = -1;
    uint8_t columnKey = 0;
    double columnLower = 0.0;
    double columnUpper = 0.0;
    double columnCost = 0.0;
    int32_t row = -1;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    double coefficient = 0.0;
};

}  // namespace mipsolver
