#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class InternPresolve;
class Matrix;
class PresolveWorkWrapper;

// One run of the substitution passes: column doubletons, the singleton
// queues, row doubletons, row tripletons and blocks of implied-free columns,
// in this order. The record owns the elimination matrix that the row
// doubleton and tripleton records of the run write the entries they change
// into (its major vectors are their storage rows, indexed by problem row).
// It lies below every record of the run on the stack, so its postsolve, which
// only frees the matrix, comes after all of theirs.
class PresolveEliminator : public PresolveAction {
public:
    PresolveEliminator() : PresolveAction(PresolveTypeEliminator) {}
    ~PresolveEliminator() override;

    // The engine pushes the record before the call.
    static void Apply(PresolveEliminator* record, InternPresolve& engine, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Matrix* elimMatrix = nullptr;
};

}  // namespace mipsolver
