#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// New bounds and key of one row or column, as the bound passes derive them;
// a range narrower than the primal tolerance becomes fixed. Postsolve puts
// the old ones back and repairs the status keys the change invalidated.
class PresolveTightBounds : public PresolveAction {
public:
    PresolveTightBounds() : PresolveAction(PresolveTypeTightBounds) {}

    // With updateActivities a column's rows get their activity bounds moved
    // from the old bounds to the new ones.
    static void Apply(PresolveTightBounds* record, int32_t index, uint8_t newKey, double newLower, double newUpper,
                      bool isRow, PresolveStatistics* stats, PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    bool isRow = false;
    int32_t index = -1;
    uint8_t key = 0;
    double lower = 0.0;
    double upper = 0.0;
};

}  // namespace mipsolver
