#pragma once

#include <cstdint>

namespace mipsolver {

// Status key of a row's slack or of a column in a solution, one signed byte.
enum VnlSta : int8_t {
    VnlStaLo = 0,  // at its lower bound
    VnlStaUp = 1,  // at its upper bound
    VnlStaBa = 2,  // basic
    VnlStaSb = 3,  // superbasic: strictly between its bounds, not basic
    VnlStaFx = 4,  // at its fixed level
    VnlStaUn = 5,  // unknown, unset
};
using VnlStatusKey = VnlSta;

// Status of a solution. Unknown also means that the solution or the problem
// changed since the status was set.
enum VnlSolStat : int32_t {
    VnlSolStatUnk = 0,
    VnlSolStatOpt = 1,
    VnlSolStatPrimFeas = 2,
    VnlSolStatDualFeas = 3,
    VnlSolStatPrimInf = 4,
    VnlSolStatDualInf = 5,
    VnlSolStatIntFeas = 6,
    VnlSolStatIntInf = 7,
    VnlSolStatIntUnBndInf = 8,
};
using VnlSolStatus = VnlSolStat;

}  // namespace mipsolver
