#pragma once

// The scratch lists of strong branching, reduced-cost collection and the
// dual-pool refresh: sized once for the worker's rows and columns and kept
// for the worker's life, so repeated calls allocate nothing.
#include <algorithm>

#include "tree/BoundList.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

struct TreeWorker::StrongScratch {
    StrongScratch(MemManager* manager, MemModule module, int32_t rows, int32_t cols)
        : rowsBefore(manager, module),
          colsBefore(manager, module),
          downRows(manager, module),
          downCols(manager, module),
          upRows(manager, module),
          upCols(manager, module),
          downRcRows(manager, module),
          downRcCols(manager, module),
          upRcRows(manager, module),
          upRcCols(manager, module),
          poolRows(manager, module),
          poolCols(manager, module),
          probeRows(manager, module),
          probeCols(manager, module),
          savedRows(manager, module),
          savedCols(manager, module),
          changedRows(MemStl<int32_t>(manager, module)),
          changedCols(MemStl<int32_t>(manager, module)),
          probeLogged(MemStl<uint8_t>(manager, module)),
          probeOrder(MemStl<int32_t>(manager, module)) {
        for (BoundList* l : {&rowsBefore, &downRows, &upRows, &downRcRows, &upRcRows, &poolRows, &probeRows,
                             &savedRows})
            l->Reserve(rows);
        for (BoundList* l : {&colsBefore, &downCols, &upCols, &downRcCols, &upRcCols, &poolCols, &probeCols,
                             &savedCols})
            l->Reserve(cols);
        changedRows.resize(static_cast<size_t>(rows));
        changedCols.resize(static_cast<size_t>(cols));
        probeLogged.assign(static_cast<size_t>(rows) + static_cast<size_t>(cols), 0);
        probeOrder.resize(static_cast<size_t>(std::max(rows, cols)));
    }

    // The ten lists of one strong-branching call.
    BoundList rowsBefore, colsBefore;
    BoundList downRows, downCols, upRows, upCols;
    BoundList downRcRows, downRcCols, upRcRows, upRcCols;
    // One stored solution's candidates before they are merged.
    BoundList poolRows, poolCols;
    // The cutoff probe's collected changes, and its undo log: the node's
    // type, key and bounds of each row (savedRows) and column (savedCols)
    // before the probe first changed it, every position once (probeLogged
    // marks it, rows first, then columns); probeOrder sorts a log.
    BoundList probeRows, probeCols;
    BoundList savedRows, savedCols;
    // The rows and columns whose bounds changed since the pools' values were
    // computed.
    MemVector<int32_t> changedRows, changedCols;
    MemVector<uint8_t> probeLogged;
    MemVector<int32_t> probeOrder;
    // The children's capture sets while the learning step reads them.
    SparseVector<char>* downKeys = nullptr;
    SparseVector<double>* downLowers = nullptr;
    SparseVector<double>* downUppers = nullptr;
    SparseVector<char>* upKeys = nullptr;
    SparseVector<double>* upLowers = nullptr;
    SparseVector<double>* upUppers = nullptr;
};

}  // namespace mipsolver
