#pragma once

#include <cstdint>

namespace mipsolver {

// The optimizer module an event comes from; selects the line writer of
// EnvBase::LogEvent. 10 names no module.
enum class LogEventKind : int32_t {
    Optimizer = 1,
    NodeOptimizer = 2,
    Presolve = 3,
    Postsolve = 4,
    Simplex = 5,
    PrimalSimplex = 6,
    DualSimplex = 7,
    Network = 8,
    PrimalNetwork = 9,
    None = 10,
    MipOptimizer = 11,
};

// The moments of a run at which the solver reports an event or calls back.
enum VnlWhere : int32_t {
    VnlWhereOptStart = 0,
    VnlWhereOptEnd = 1,
    VnlWhereOptSimStart = 2,
    VnlWhereOptSimEnd = 3,
    VnlWhereOptMipStart = 4,
    VnlWhereOptMipLog = 5,
    VnlWhereOptMipEnd = 6,
    VnlWhereOptSimDualStart = 11,
    VnlWhereOptSimDualStatus = 12,
    VnlWhereOptSimDualLog = 13,
    VnlWhereOptSimDualEnd = 14,
    VnlWhereOptSimNetStart = 15,
    VnlWhereOptSimNetLog = 16,
    VnlWhereOptSimNetStatus = 17,
    VnlWhereOptSimNetEnd = 18,
    VnlWhereOptSimPrimNetStart = 19,
    VnlWhereOptSimPrimNetLog = 20,
    VnlWhereOptSimPrimNetEnd = 21,
    VnlWhereOptSimPreStart = 22,
    VnlWhereOptSimPreLog = 23,
    VnlWhereOptSimPreEnd = 24,
    VnlWhereOptSimPreTime = 25,
    VnlWhereOptSimPostStart = 26,
    VnlWhereOptSimPostEnd = 28,
    VnlWhereOptMipStatus = 29,
    VnlWhereOptMipBranchCutStart = 30,
    VnlWhereOptMipBranchCutEnd = 31,
    VnlWhereOptMipBetterIntSolFound = 32,
    VnlWhereOptMipRootSolveStart = 33,
    VnlWhereOptMipRootSolveEnd = 34,
    VnlWhereOptMipNodeOptStart = 35,
    VnlWhereOptMipNodeOptEnd = 36,
    VnlWhereOptMipNodeProcessStart = 37,
    VnlWhereOptMipNodeProcessEnd = 38,
    VnlWhereOptMipBranchDecision = 39,
    VnlWhereTick = 40,
    VnlWhereEverywhere = 41,
};

}  // namespace mipsolver
