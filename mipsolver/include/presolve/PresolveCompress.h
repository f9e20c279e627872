#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class PresolveWorkWrapper;

// The last step of presolve: deletes the free rows and the fixed columns
// that the reductions left (rows of key Fr and cost 0; columns of key Fx,
// lower bound 0 and cost 0) from the data, both matrices, the solution and
// the pools, keeping their entries. Its postsolve is the first step of
// postsolve: it rebuilds the full-size problem the other records are undone
// in, the deleted rows free with infinite bounds, the deleted columns fixed
// at 0.
class PresolveCompress : public PresolveAction {
public:
    // The lists allocate through the environment's memory manager.
    explicit PresolveCompress(Env* env);

    static void Apply(PresolveCompress* record, PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    int32_t removedRows = 0;
    int32_t removedCols = 0;
    int64_t removedNonzeros = 0;
    // Deleted rows and columns, ascending, in the numbering before.
    MemVector<int32_t> rowList;
    MemVector<int32_t> colList;
    // Their entries in the numbering before: per deleted column its rows
    // (colStarts has one more entry than colList), per deleted row its
    // columns.
    MemVector<int64_t> colStarts;
    MemVector<int32_t> colIndices;
    MemVector<double> colValues;
    MemVector<int64_t> rowStarts;
    MemVector<int32_t> rowIndices;
    MemVector<double> rowValues;
    // Their types: no other record restores the type of a row or column
    // that was freed or fixed, and an integer column fixed by presolve must
    // come back integer.
    MemVector<uint8_t> rowTypes;
    MemVector<uint8_t> colTypes;

private:
    void restoreSolution(MipSolution& solution, const int32_t* keptRows, const int32_t* keptCols, int32_t fullRows,
                         int32_t fullCols) const;
};

}  // namespace mipsolver
