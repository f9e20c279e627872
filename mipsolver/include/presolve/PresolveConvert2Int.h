#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A column given an integer type: a continuous column that can only take
// integral values made integer (or binary), or a binary whose range grew
// past [0, 1] made a general integer; postsolve gives it its type back.
class PresolveConvert2Int : public PresolveAction {
public:
    PresolveConvert2Int() : PresolveAction(PresolveTypeConvert2Int) {}
    // VnlRetPosBug unless the new type is an integer type.
    static void Apply(PresolveConvert2Int* record, int32_t column, uint8_t newType, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t column = -1;
    uint8_t oldType = 0;
};

}  // namespace mipsolver
