#pragma once

#include <ostream>

#include "model/EnvBase.h"
#include "model/PrmTables.h"

namespace mipsolver {

// The arguments every line writer receives (shared with the MIP writer).
struct EnvBase::EventArgs {
    std::ostream& stream;
    int32_t where;
    PrmIntTable& intPrm;
    PrmDbTable& dblPrm;
    InfoIntTable& intInfo;
    InfoDbTable& dblInfo;
    bool quiet;

    double& Db(int32_t item) const { return dblInfo.MarkSet(item).value; }
    int64_t Int(int32_t item) const { return intInfo.MarkSet(item).value; }
    // Writes the text of a loud event.
    void Text(const char* text) const {
        if (!quiet) stream << text;
    }
};

// Phase clocks and the slots of their start times.
enum Clock : int32_t {
    ClockOptimizer = 0,
    ClockNodeOptimizer = 1,
    ClockMip = 2,
    ClockBranchCut = 3,
    ClockSimplex = 4,
    ClockDualSimplex = 6,
    ClockPresolve = 7,
    ClockPostsolve = 8,
    ClockNetwork = 9,
    ClockPrimalNetwork = 10,
};
enum Slot : int32_t {
    SlotOptimizer = 0,
    SlotMip = 1,
    SlotBranchCut = 2,
    SlotSimplex = 3,
    SlotDualSimplex = 5,
    SlotPresolve = 6,
    SlotPostsolve = 7,
    SlotNetwork = 8,
    SlotPrimalNetwork = 9,
};

}  // namespace mipsolver
