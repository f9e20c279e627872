#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class Matrix;
class PresolveWorkWrapper;

// A batch of free columns that each sit in exactly two equations: for each
// column c, its pivot row p is added, times m = -a(d, c) / a(p, c), to its
// other row d, so that c is left a column singleton of p for the singleton
// passes. All row operations of the batch are made on working copies and
// written into the matrix at once; the touched rows as they were, and their
// right-hand sides, are kept for postsolve, which puts them back and moves
// the row duals back onto the pivot rows.
class PresolveColumnDoubletons : public PresolveAction {
public:
    explicit PresolveColumnDoubletons(Env* env);
    ~PresolveColumnDoubletons() override;

    // pivotRows[k] holds exactly one listed column, whose other live row is
    // among the touched rows; VnlRetPosBug otherwise, before any change.
    // Every touched row must be an equation. The caller pushes the record.
    static void Apply(PresolveColumnDoubletons* record, int32_t pivotCount, const int32_t* pivotRows,
                      int32_t columnCount, const int32_t* columns, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Env* env;
    MemVector<int32_t> pivotRows;
    MemVector<int32_t> columns;
    MemVector<int32_t> touchedRows;
    MemVector<double> rightHandSides;
    MemVector<int32_t> targetRows;
    // 0 where the operation was skipped.
    MemVector<double> multipliers;
    // The touched rows before the batch, in touched order (owned).
    Matrix* savedRows = nullptr;
};

}  // namespace mipsolver
