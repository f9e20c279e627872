#pragma once

#include <bitset>
#include <cstdint>

namespace mipsolver {

// The run flags of a simplex run. State flags stay pending across basis
// changes, requests are consumed by the main loop, events are raised to be
// counted in the run history. The bit number is the enumerator's value.
enum SimCmd : int32_t {
    SimCmdIsPrimalFeas = 0,          // state: the hot start found the basis primal feasible
    SimCmdIsDualFeas = 1,            // state: dual feasible in phase two
    SimCmdCheckPrimalFeas = 2,       // never raised
    SimCmdCheckPrimalFeasLight = 3,  // never raised
    SimCmdCheckDualFeas = 4,         // request: full dual check with equation residuals
    SimCmdCheckDualFeasLight = 5,    // request: dual sign check only
    SimCmdCalcPrimal = 6,            // request: place nonbasic variables, refine basic values
    SimCmdCalcDual = 7,              // request: refine the duals
    SimCmdCalcDualSlacks = 8,        // request: recompute slack duals and reduced costs
    SimCmdCalcObj = 9,               // request: recompute the objective
    SimCmdRefac = 10,                // request: refactorise the basis
    SimCmdPerturb = 11,              // event: the costs were perturbed
    SimCmdIsPhaseOne = 12,           // state: the dual phase one is active
    SimCmdDoPhaseOne = 13,           // request: enter the dual phase one
    SimCmdSingular = 14,             // event: the factor update found the basis singular
    SimCmdLuReject = 15,             // event: the factor update was rejected as unstable
    SimCmdImproveNumerics = 16,      // request: handle numerical trouble
    SimCmdFailedFeasibility = 17,    // event: the ratio test met a dual infeasibility
    SimCmdFailedStability = 18,      // event: the leaving row was feasible on recomputation
    SimCmdFailedPivotStability = 19, // event: row-wise and column-wise pivots disagree
    SimCmdFailedRatio = 20,          // event: no entering variable for an infeasible row
    SimCmdFailedRay = 21,            // event: the end of phase one was not accurate
    SimCmdFailedOpt = 22,            // event: a phase-two optimum was not accepted
    SimCmdSwitchToQuad = 23,         // never raised
    SimCmdSwitchToPrimal = 24,       // never raised
    SimCmdSwitchToDual = 25,         // never raised
    SimCmdStopOptimal = 26,          // never raised
    SimCmdStopObjective = 27,        // never raised
    SimCmdStopNumerical = 28,        // never raised
    SimCmdRemovePerturb = 29,        // event: a cost perturbation was taken out
    SimCmdRemoveShifts = 30,         // event: cost shifts were taken out
    SimCmdRaiseMarko = 31,           // event: the Markowitz threshold was raised
    SimCmdDualSb = 32,               // event: a basic variable's dual exceeded the tolerance
    SimCmdEnd = 33,
};

// The run flags of the MIP side, in bit order; the MIP optimizer creates and
// resets its history of them.
enum MipCmd : int32_t {
    MipCmdIsPrimalFeas = 0,
    MipCmdIsDualFeas,
    MipCmdCheckPrimalFeas,
    MipCmdCheckDualFeas,
    MipCmdCalcPrimal,
    MipCmdCalcDual,
    MipCmdCalcDualSlacks,
    MipCmdCalcObj,
    MipCmdRefac,
    MipCmdPerturb,
    MipCmdIsPhaseOne,
    MipCmdDoPhaseOne,
    MipCmdSingular,
    MipCmdLuReject,
    MipCmdImproveNumerics,
    MipCmdFailedFeasibility,
    MipCmdFailedStability,
    MipCmdFailedPivotStability,
    MipCmdFailedRatio,
    MipCmdFailedRay,
    MipCmdFailedOpt,
    MipCmdSwitchToQuad,
    MipCmdSwitchToPrimal,
    MipCmdSwitchToDual,
    MipCmdStopOptimal,
    MipCmdStopObjective,
    MipCmdStopNumerical,
    MipCmdRemovePerturb,
    MipCmdRemoveShifts,
    MipCmdRaiseMarko,
    MipCmdEnd,
};

// The record of one pass of a run: its data and two sets of Flags run flags,
// pending (requests and states not yet consumed) and raised (every flag
// raised since the record was last pushed into the history, consumed or not).
// A flag number of Flags or more is std::out_of_range.
template <int Flags>
struct FlagRecord {
    int32_t kind = 0;        // 2 while the dual simplex loop runs a pass
    int32_t iteration = -1;  // iteration counter at the last attempted basis change
    int32_t entering = -1;   // entering variable of the last basis change
    int32_t leaving = -1;    // basic variable of the leaving row
    double objective = 0.0;  // current objective (phase-one objective in phase one)
    std::bitset<Flags> pending;
    std::bitset<Flags> raised;

    void Raise(int32_t flag) {
        pending.set(static_cast<size_t>(flag));
        raised.set(static_cast<size_t>(flag));
    }
    // Consumes a pending flag; it stays in the raised set.
    void Clear(int32_t flag) { pending.reset(static_cast<size_t>(flag)); }
    bool IsPending(int32_t flag) const { return pending.test(static_cast<size_t>(flag)); }
    bool WasRaised(int32_t flag) const { return raised.test(static_cast<size_t>(flag)); }
    void ClearRaised() { raised.reset(); }
    void ClearFlags() {
        pending.reset();
        raised.reset();
    }
    void Reset() { *this = FlagRecord(); }
};

using RunRecord = FlagRecord<SimCmdEnd>;
using MipRunRecord = FlagRecord<MipCmdEnd>;

}  // namespace mipsolver
