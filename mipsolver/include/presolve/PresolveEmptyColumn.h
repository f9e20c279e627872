#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A column without live entries: fixed at the bound its cost prefers
// (through a nested PresolveFixVariable pushed just before this record), or
// the problem is unbounded when that bound is missing.
class PresolveEmptyColumn : public PresolveAction {
public:
    PresolveEmptyColumn() : PresolveAction(PresolveTypeEmptyColumn) {}

    static void Apply(PresolveEmptyColumn* record, int32_t column, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t column = -1;
    bool fixed = false;
};

}  // namespace mipsolver
