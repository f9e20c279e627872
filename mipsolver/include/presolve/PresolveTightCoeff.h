#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class PresolveWorkWrapper;

// The changes of one coefficient-tightening pass: entries of the row matrix
// given new values (0: removed) and row bounds moved. The pass changes the
// row matrix and the row data itself; the record repeats the entry changes
// in the column matrix, and postsolve puts back the old entries in both, the
// bounds each row had before the pass, and the row activities and statuses
// of the solutions (values, duals and reduced costs stay).
class PresolveTightCoeff : public PresolveAction {
public:
    explicit PresolveTightCoeff(Env* env);

    // Called with n > 0 after the pass; every (row, column) must still be
    // stored in the column matrix (VnlRetPosBug otherwise).
    static void Apply(PresolveTightCoeff* record, int64_t n, const int32_t* rows, const int32_t* columns,
                      const double* oldValues, const double* newValues, const double* oldRowLowers,
                      const double* oldRowUppers, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    // The per-solution step of the postsolve, over the changes in the order
    // they were made.
    void RestoreRowActivities(PostsolveContext& context, MipSolution& solution) const;

    Env* env;
    MemVector<int32_t> rows;
    MemVector<int32_t> columns;
    MemVector<double> oldValues;
    MemVector<double> newValues;
    MemVector<double> oldRowLowers;
    MemVector<double> oldRowUppers;
};

}  // namespace mipsolver
