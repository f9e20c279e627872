#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class MipSolution;
class PresolveWorkWrapper;

// A column j, free or implied free by its rows, substituted out through an
// equation r: -a(R, j) / a(r, j) times r is added to every other live row R
// of j (with fill-in in r's columns), j's cost moves onto r's columns and
// the objective constant, r is freed (a PresolveFreeRow pushed after this
// record) and j fixed at 0. The activity bounds of the touched rows are
// recomputed. Postsolve reverses the row operations and rebuilds x_j, r's
// dual and j's reduced cost. Made only by the implied-free block, whose cost
// log restores the costs exactly.
class PresolveImpliedFreeElim : public PresolveAction {
public:
    PresolveImpliedFreeElim() : PresolveAction(PresolveTypeImpliedFreeElim) {}

    // The record is already pushed; the cost log (mark array over the
    // columns, columns, costs before the block's first change) is the
    // block's.
    static void Apply(PresolveImpliedFreeElim* record, int32_t row, int32_t column, double pivot, int32_t* costMark,
                      MemVector<int32_t>& loggedColumns, MemVector<double>& loggedCosts, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t row = -1;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    int32_t column = -1;
    uint8_t columnKey = 0;
    double columnLower = 0.0;
    double columnUpper = 0.0;
    double columnCost = 0.0;
    double pivot = 0.0;
};

}  // namespace mipsolver
