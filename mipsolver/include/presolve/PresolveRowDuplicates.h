#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class PresolveWorkWrapper;

// Groups of rows whose live parts are multiples of each other: the first row
// of each group takes the intersection of the group's bound intervals and
// the other rows' duals, and the other rows become free. Postsolve gives the
// members their bounds back, their activities from the kept row's, and the
// kept row's dual to the first member that lies on a bound fitting its sign.
class PresolveRowDuplicates : public PresolveAction {
public:
    explicit PresolveRowDuplicates(Env* env);

    // The caller pushes the record before the call, so that the free-row
    // records pushed here lie above it.
    static void Apply(PresolveRowDuplicates* record, PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Env* env;
    int32_t groupCount = 0;
    // Group g holds members groupStarts[g] to groupStarts[g + 1] - 1; the
    // first is the representative.
    MemVector<int32_t> groupStarts;
    MemVector<int32_t> members;
    // Representative = factor x member on the live columns (1 for the first).
    MemVector<double> factors;
    // Whether the member's bounds and dual went onto the representative
    // (the representative itself counts as merged).
    MemVector<uint8_t> merged;
    MemVector<uint8_t> savedKeys;
    MemVector<double> savedLowers;
    MemVector<double> savedUppers;
    int32_t freedRows = 0;
};

}  // namespace mipsolver
