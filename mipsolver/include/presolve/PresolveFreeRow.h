#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A row that is, or is about to become, free: its cost moves onto its
// columns, its entries stop counting and its dual is 0. The caller sets the
// key to Fr. Postsolve gives the row its activity, status basic and the dual
// its restored cost implies.
class PresolveFreeRow : public PresolveAction {
public:
    PresolveFreeRow() : PresolveAction(PresolveTypeFreeRow) {}

    // With updateColumnCounts every non-fixed column of the row loses one
    // live entry. VnlRetPosBug for a row out of range, before any change.
    static void Apply(PresolveFreeRow* record, int32_t row, PresolveStatistics* stats, PresolveWorkWrapper& wrapper,
                      bool readByCopy, bool updateColumnCounts);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t row = -1;
    double cost = 0.0;
    bool readByCopy = false;
};

}  // namespace mipsolver
