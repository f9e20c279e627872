#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class MipSolution;
class PresolveWorkWrapper;

// A column whose only live entry lies in an equation and whose bounds can
// be ignored is defined by that equation: it is substituted out of the
// objective, the equation is freed (nested PresolveFreeRow, which moves the
// row's cost onto its columns) and the column stays fixed at 0 without
// cost. Postsolve computes the column from the equation, makes it basic and
// the row's slack nonbasic at its right-hand side.
class PresolveColumnSingleton : public PresolveAction {
public:
    PresolveColumnSingleton() : PresolveAction(PresolveTypeColumnSingleton) {}

    // VnlRetPosBug for a column without a live entry, a fixed column or a
    // row that is not an equation, before any change.
    static void Apply(PresolveColumnSingleton* record, int32_t column, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    void RestoreSolution(MipSolution& s, PostsolveContext& context) const;

    int32_t column = -1;
    int32_t row = -1;
    uint8_t columnKey = 0;
    double columnLower = 0.0;
    double columnUpper = 0.0;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    int8_t slackStatus = 0;
    double rowCost = 0.0;
    double rowDual = 0.0;
    double rhs = 0.0;
    double coefficient = 0.0;
    bool rowFreed = false;
};

}  // namespace mipsolver
