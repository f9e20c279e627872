#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class MipSolution;
class PresolveWorkWrapper;

// Groups of columns whose live parts are multiples of each other. A pair
// whose costs are in the same proportion merges into one column
// (PresolveColumnDupElim); otherwise one column dominates the other, which
// is fixed at a bound, or the problem is unbounded. The undo is done by the
// records pushed during the apply; this one only holds the groups.
class PresolveColumnDuplicates : public PresolveAction {
public:
    explicit PresolveColumnDuplicates(Env* env);

    // The caller pushes the record before the call.
    static void Apply(PresolveColumnDuplicates* record, PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics*, PostsolveContext&) override {}

    Env* env;
    int32_t groupCount = 0;
    MemVector<int32_t> groupStarts;
    MemVector<int32_t> members;
    // The group's first column = factor x member (1 for the first).
    MemVector<double> factors;
};

// Column j0 = r x column k with costs in the same proportion: the merged
// variable x' = x_k + r x_j0 lives in column k and j0 leaves (key Fx, bounds
// and cost 0). Postsolve splits x' back with each part inside its bounds and
// a basis of the right size.
class PresolveColumnDupElim : public PresolveAction {
public:
    PresolveColumnDupElim() : PresolveAction(PresolveTypeColumnDupElim) {}

    // Called with k's key and bounds still those before the merge; the
    // caller stores the merged ones afterwards.
    static void Apply(PresolveColumnDupElim* record, int32_t j0, int32_t k, double r, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    static void MergeSolution(PresolveColumnDupElim* record, MipSolution& solution, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t removed = -1;
    int32_t kept = -1;
    uint8_t removedKey = 0;
    double removedLower = 0.0, removedUpper = 0.0, removedCost = 0.0;
    uint8_t keptKey = 0;
    double keptLower = 0.0, keptUpper = 0.0, keptCost = 0.0;
    double ratio = 0.0;
};

}  // namespace mipsolver
