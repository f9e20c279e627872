#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// Bounds the rest of the problem already enforces, dropped from their row
// or column. The bound values stay stored; only the key stops using them,
// so postsolve restores the key and repairs the statuses the relaxed bounds
// may have changed. The engine decides redundancy; these only record it.

// Shared fields: the row or column and its key and bounds before.
struct ImpliedBoundRecord {
    int32_t index = -1;
    uint8_t key = 0;
    double lower = 0.0;
    double upper = 0.0;
};

// Every side of a row is implied: the row is freed (nested PresolveFreeRow).
class PresolveImpliedFreeRow : public PresolveAction, public ImpliedBoundRecord {
public:
    PresolveImpliedFreeRow() : PresolveAction(PresolveTypeImpliedFreeRow) {}
    static void Apply(PresolveImpliedFreeRow* record, int32_t row, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
};

// One side of a row is implied (lowerSide: its lower side) and dropped.
class PresolveImpliedBndRow : public PresolveAction, public ImpliedBoundRecord {
public:
    PresolveImpliedBndRow() : PresolveAction(PresolveTypeImpliedBndRow) {}
    static void Apply(PresolveImpliedBndRow* record, int32_t row, bool lowerSide, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
};

// Every bound of a column is implied by its rows: the column becomes free.
class PresolveImpliedFreeVar : public PresolveAction, public ImpliedBoundRecord {
public:
    PresolveImpliedFreeVar() : PresolveAction(PresolveTypeImpliedFreeVar) {}
    static void Apply(PresolveImpliedFreeVar* record, int32_t column, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
};

// One bound of a ranged or fixed row or column is implied and dropped
// (dropLower: the lower one); variable counts rows first, then columns.
// VnlRetPosBug for another key, before any change. A binary column becomes a
// general integer first, through a record pushed below this one.
class PresolveImpliedBndVar : public PresolveAction, public ImpliedBoundRecord {
public:
    PresolveImpliedBndVar() : PresolveAction(PresolveTypeImpliedBndVar) {}
    static void Apply(PresolveImpliedBndVar* record, int32_t variable, bool dropLower, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
};

// An integer column with bounds l and l + 1 shifted onto [0, 1] as a binary.
class PresolveConvert2Bin : public PresolveAction {
public:
    PresolveConvert2Bin() : PresolveAction(PresolveTypeConvert2Bin) {}
    // VnlRetPosBug unless the key is Ra and the range is 1 within the
    // primal tolerance, before any change.
    static void Apply(PresolveConvert2Bin* record, int32_t column, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t column = -1;
    uint8_t oldType = 0;
    uint8_t oldKey = 0;
    double lower = 0.0;
    double upper = 0.0;
};

}  // namespace mipsolver
