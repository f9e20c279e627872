#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A row without live entries: its bounds must admit activity 0 (else the
// problem is infeasible), and it is freed through a nested PresolveFreeRow
// pushed just before this record.
class PresolveEmptyRow : public PresolveAction {
public:
    PresolveEmptyRow() : PresolveAction(PresolveTypeEmptyRow) {}

    static void Apply(PresolveEmptyRow* record, int32_t row, PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t row = -1;
    uint8_t key = 0;
    double lower = 0.0;
    double upper = 0.0;
    bool freed = false;
};

// Undoes the record on top of the context's stack, which must be of the
// given type (VnlRetPosBug otherwise): the nested record a reduction pushed
// just before its own.
void UndoNestedRecord(int32_t expectedType, PresolveStatistics* stats, PostsolveContext& context);

}  // namespace mipsolver
