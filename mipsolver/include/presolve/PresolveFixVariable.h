#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class PresolveWorkWrapper;

// A column fixed at one of its bounds (at 0 when free): its contribution
// moves into its rows' bounds and the objective constant; it stays in the
// working problem with key Fx, bounds 0 and cost 0 until compression drops
// it. Postsolve puts back its key, bounds and cost and gives it its value,
// reduced cost and status.
class PresolveFixVariable : public PresolveAction {
public:
    PresolveFixVariable() : PresolveAction(PresolveTypeFixVariable) {}

    // Fixes the column at its lower (atLower) or upper bound. countRowsIfFixed
    // lowers the rows' counts also for a column already of key Fx; with
    // updateActivities the column leaves its rows' activity bounds as
    // (oldKey, oldLower, oldUpper) described it. VnlRetPosBug for a bound the
    // column's key lacks, before anything changes.
    static void Apply(PresolveFixVariable* record, int32_t column, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool countRowsIfFixed, bool updateActivities, uint8_t oldKey,
                      double oldLower, double oldUpper, bool atLower, bool readByCopy, bool noLogics);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    // The value the column was fixed at.
    double FixedValue() const;

    uint8_t key = 0;
    int32_t column = -1;
    double cost = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    bool atLower = true;
    bool readByCopy = false;
};

}  // namespace mipsolver
