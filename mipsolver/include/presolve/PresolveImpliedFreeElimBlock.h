#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class Matrix;
class PresolveWorkWrapper;

// A block of candidate columns for implied-free elimination: each that can
// go through an equation of small fill and a stable pivot is substituted
// out (PresolveImpliedFreeElim records above this one). The rows the block
// touches, their bounds and the costs its eliminations change are kept as
// they were, so that postsolve, after the eliminations are undone, puts them
// back exactly and no round-off of the substitutions survives.
class PresolveImpliedFreeElimBlock : public PresolveAction {
public:
    explicit PresolveImpliedFreeElimBlock(Env* env);
    ~PresolveImpliedFreeElimBlock() override;

    // The record is pushed before the call.
    static void Apply(PresolveImpliedFreeElimBlock* record, int32_t count, const int32_t* candidates, int32_t fillLimit,
                      PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Env* env;
    // One row per block row, in block order (owned).
    Matrix* rowCopy = nullptr;
    MemVector<int32_t> rows;
    MemVector<int32_t> loggedColumns;
    MemVector<double> loggedCosts;
    MemVector<double> rowLowers;
    MemVector<double> rowUppers;
};

}  // namespace mipsolver
