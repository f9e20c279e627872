/*
 * Turns solver progress events into log text and keeps the phase times in the double information
 * table current. LogEvent starts the line, bundles stream and tables into an EventArgs, and picks
 * a handler by kind; the handler then acts on e.where. A start event saves the time accumulated so
 * far and restarts a clock, and the matching end event stores the saved time plus the elapsed
 * time. Starts must therefore precede their ends, and a slot must not be reused in between.
 */
#include <ostream>

#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "EventArgs.h"

namespace mipsolver {

namespace {

// The basis status text, from the dual's point of view while dualized.
const char* statusText(int64_t status, bool dualized) {
    switch (status) {
        case VnlSolStatOpt:
            return "Solution is optimal";
        case VnlSolStatPrimFeas:
            return dualized ? "Solution is dual feasible" : "Solution is primal feasible";
        case VnlSolStatDualFeas:
            return dualized ? "Solution is primal feasible" : "Solution is dual feasible";
        case VnlSolStatPrimInf:
            return dualized ? "Problem has been proven dual infeasible" : "Problem has been proven primal infeasible";
        case VnlSolStatDualInf:
            return dualized ? "Problem has been proven primal infeasible" : "Problem has been proven dual infeasible";
        // Any status not listed above counts as not feasible.
        default:
            return "Solution is not feasible";
    }
}

}  // namespace

// Returns the stream so that the caller can add to the line. A quiet call omits the prefix but
// still reaches the handler, because the handlers also maintain clocks and table entries.
std::ostream& EnvBase::LogEvent(int32_t level, int32_t kind, int32_t where, PrmIntTable& intPrm, PrmDbTable& dblPrm,
                                InfoIntTable& intInfo, InfoDbTable& dblInfo, bool quiet) {
    return Guarded([&]() -> std::ostream& {
        std::ostream& stream = lineStart(level);
        if (!quiet) WritePrefix(stream, level, false, nullptr, 0);
        // Handlers run at this level only. At other levels the event neither starts a clock nor
        // updates a time.
        if (level != VnlStrLog) return stream;
        const EventArgs e{stream, where, intPrm, dblPrm, intInfo, dblInfo, quiet};
        switch (static_cast<LogEventKind>(kind)) {
            case LogEventKind::Optimizer:
                LogOptimizerEvent(e);
                break;
            case LogEventKind::NodeOptimizer:
                LogNodeOptimizerEvent(e);
                break;
            case LogEventKind::Presolve:
                LogPresolveEvent(e);
                break;
            case LogEventKind::Postsolve:
                LogPostsolveEvent(e);
                break;
            case LogEventKind::Simplex:
                LogSimplexEvent(e);
                break;
            case LogEventKind::PrimalSimplex:
                LogPrimalSimplexEvent(e);
                break;
            case LogEventKind::DualSimplex:
                LogDualSimplexEvent(e);
                break;
            case LogEventKind::Network:
                LogNetworkEvent(e);
                break;
            case LogEventKind::PrimalNetwork:
                LogPrimalNetworkEvent(e);
                break;
            case LogEventKind::MipOptimizer:
                LogMipEvent(e);
                break;
            default:
                ThrowExc(VnlRetPosBug);
        }
        return stream;
    });
}

// Saves the time from earlier runs of the phase so that phaseEnd can add to it. With 2.5 in the
// table and a run of 1.5 seconds, the end event stores 4.0.
void EnvBase::phaseStart(const EventArgs& e, int32_t clock, int32_t slot, int32_t item) {
    phaseStartTimes[slot] = e.Db(item);
    phaseClocks[clock].Restart();
}

void EnvBase::phaseEnd(const EventArgs& e, int32_t clock, int32_t slot, int32_t item) {
    // Assigns instead of adding, so values that log events wrote to the same entry during the
    // phase are not counted twice.
    e.Db(item) = phaseClocks[clock].Elapsed() + phaseStartTimes[slot];
}

// Positions other than start and end are ignored.
void EnvBase::LogOptimizerEvent(const EventArgs& e) {
    if (e.where == VnlWhereOptStart) {
        e.Text("Starting optimizer");
        phaseStart(e, ClockOptimizer, SlotOptimizer, VnlInfoDbOptTime);
        // Restarts the count by which timeFields decides which iteration lines show a time.
        iterationLogCount = 0;
    } else if (e.where == VnlWhereOptEnd) {
        e.Text("Completed optimizer");
        phaseEnd(e, ClockOptimizer, SlotOptimizer, VnlInfoDbOptTime);
    }
}

// Uses its own clock but shares the saved slot and the table entry with LogOptimizerEvent. The
// timing parameter is read at both events and must not change between them, since the end relies
// on a clock that the start restarts only when timing is on.
void EnvBase::LogNodeOptimizerEvent(const EventArgs& e) {
    const bool timing = e.intPrm.Value(VnlPrmIntMipDoTiming) == 1;
    if (e.where == VnlWhereOptMipNodeOptStart) {
        e.Text("Starting node optimizer");
        phaseStartTimes[SlotOptimizer] = e.Db(VnlInfoDbOptTime);
        if (timing) phaseClocks[ClockNodeOptimizer].Restart();
        iterationLogCount = 0;
    } else if (e.where == VnlWhereOptMipNodeOptEnd) {
        e.Text("Completed node optimizer");
        // With timing off the entry is set to zero, which discards the time it held.
        e.Db(VnlInfoDbOptTime) =
            timing ? phaseClocks[ClockNodeOptimizer].Elapsed() + phaseStartTimes[SlotOptimizer] : 0.0;
    }
}

void EnvBase::LogPresolveEvent(const EventArgs& e) {
    if (e.where == VnlWhereOptSimPreStart) {
        e.Text("Starting presolve");
        phaseStart(e, ClockPresolve, SlotPresolve, VnlInfoDbPreTime);
    } else if (e.where == VnlWhereOptSimPreEnd) {
        e.Text("Completed presolve");
        phaseEnd(e, ClockPresolve, SlotPresolve, VnlInfoDbPreTime);
    } else if (e.where == VnlWhereOptSimPreTime && !e.quiet) {
        e.stream << std::left << "Presolve time : ";
        // The fixed format stays on the stream after this event, which is why iterationLine sets
        // its own notation and precision.
        e.stream.setf(std::ios::fixed, std::ios::floatfield);
        e.stream.precision(3);
        e.stream << e.Db(VnlInfoDbPreTime);
    }
}

void EnvBase::LogPostsolveEvent(const EventArgs& e) {
    if (e.where == VnlWhereOptSimPostStart) {
        e.Text("Starting postsolve");
        phaseStart(e, ClockPostsolve, SlotPostsolve, VnlInfoDbPostTime);
    } else if (e.where == VnlWhereOptSimPostEnd) {
        e.Text("Completed postsolve");
        phaseEnd(e, ClockPostsolve, SlotPostsolve, VnlInfoDbPostTime);
    }
}

void EnvBase::LogSimplexEvent(const EventArgs& e) {
    if (e.where == VnlWhereOptSimStart) {
        e.Text("Starting Simplex Optimizer");
        phaseStart(e, ClockSimplex, SlotSimplex, VnlInfoDbSimTime);
    } else if (e.where == VnlWhereOptSimEnd) {
        e.Text("Completed Simplex Optimizer");
        phaseEnd(e, ClockSimplex, SlotSimplex, VnlInfoDbSimTime);
    }
}

// Writes four left-aligned fields of 9, 12, 8 and 15 characters, 44 in all unless a value is
// wider. A negative numInf leaves out the count in parentheses, while zero is printed as (0).
void EnvBase::iterationLine(const EventArgs& e, int64_t iterations, const char* label, double value,
                            int64_t numInf) {
    std::ostream& s = e.stream;
    if (!e.quiet) {
        s << std::left;
        // A width applies to the next insertion only, so it is set again before each field.
        s.width(9);
        s << "Iters : ";
        s.width(12);
        s << iterations;
        s.width(8);
        s << label;
        s.setf(std::ios::scientific, std::ios::floatfield);
        s.precision(7);
        s.width(15);
        s << value;
        if (numInf >= 0) s << " (" << numInf << ")";
    }
}

void EnvBase::LogDualSimplexEvent(const EventArgs& e) {
    const bool dualized = e.Int(VnlInfoIntIsDualized) != 0;
    switch (e.where) {
        case VnlWhereOptSimDualStart:
            e.Text("Starting Dual Simplex Optimizer");
            phaseStart(e, ClockDualSimplex, SlotDualSimplex, VnlInfoDbSimDualTime);
            break;
        case VnlWhereOptSimDualStatus:
            e.Text(statusText(e.Int(VnlInfoIntBasSolSta), dualized));
            break;
        case VnlWhereOptSimDualLog: {
            const bool feasible = e.Int(VnlInfoIntSimDualFeas) == 1;
            // Dualizing swaps only the letter in the label; the value still comes from the dual
            // entries. A feasible dualized run prints PObj with the value of VnlInfoDbDualObj.
            const char* label = feasible ? (dualized ? "PObj : " : "DObj : ") : (dualized ? "PInf : " : "DInf : ");
            const double value = feasible ? e.Db(VnlInfoDbDualObj) : e.Db(VnlInfoDbDualBndInf);
            iterationLine(e, e.Int(VnlInfoIntSimDualIter), label, value, e.Int(VnlInfoIntPrimNumInf));
            // Refreshes the time entries while the phase is still running. With 2.0 seconds saved
            // for the simplex phase and 0.5 on the dual clock, the simplex time becomes 2.5. Each
            // log assigns from the clocks, so repeated logs do not add up.
            const double dualTime = ElapsedSeconds(VnlInfoDbSimDualTime);
            e.Db(VnlInfoDbSimDualTime) = dualTime;
            e.Db(VnlInfoDbSimTime) = dualTime + phaseStartTimes[SlotSimplex];
            // Must be stored before the next line reads it back for display.
            e.Db(VnlInfoDbOptTime) = ElapsedSeconds(VnlInfoDbOptTime);
            timeFields(e, e.Db(VnlInfoDbOptTime));
            break;
        }
        case VnlWhereOptSimDualEnd:
            e.Text("Completed Dual Simplex Optimizer");
            phaseEnd(e, ClockDualSimplex, SlotDualSimplex, VnlInfoDbSimDualTime);
            break;
        default:
            break;
    }
}

// Adds the time to every fifth iteration line: the count starts at 0, so the calls that find 4, 9
// and 14 print it. Dual simplex and primal network logs share the count.
void EnvBase::timeFields(const EventArgs& e, double time) {
    if (!e.quiet && (iterationLogCount + 1) % 5 == 0) {
        std::ostream& s = e.stream;
        s << std::left;
        s.width(11);
        s << " Time : ";
        s.setf(std::ios::fixed, std::ios::floatfield);
        s.precision(3);
        s.width(12);
        s << time;
    }
    // Quiet calls are counted too, so they shift which later line shows the time.
    ++iterationLogCount;
}

void EnvBase::LogNetworkEvent(const EventArgs& e) {
    if (e.where == VnlWhereOptSimNetStart) {
        e.Text("Starting Network Optimizer");
        phaseStart(e, ClockNetwork, SlotNetwork, VnlInfoDbNetTime);
    } else if (e.where == VnlWhereOptSimNetLog) {
        // The figures for an iteration are written by LogPrimalNetworkEvent, not here.
        e.Text("Doing logs");
    } else if (e.where == VnlWhereOptSimNetEnd) {
        e.Text("Completed Network Optimizer");
        phaseEnd(e, ClockNetwork, SlotNetwork, VnlInfoDbNetTime);
    }
}

void EnvBase::LogPrimalNetworkEvent(const EventArgs& e) {
    switch (e.where) {
        case VnlWhereOptSimNetStatus:
            // Network status texts are never swapped, whatever the dualized entry says.
            e.Text(statusText(e.Int(VnlInfoIntBasSolSta), false));
            break;
        case VnlWhereOptSimPrimNetStart:
            e.Text("Starting Primal Network Optimizer");
            phaseStart(e, ClockPrimalNetwork, SlotPrimalNetwork, VnlInfoDbNetPrimTime);
            break;
        case VnlWhereOptSimPrimNetLog: {
            const bool feasible = e.Int(VnlInfoIntSimPrimFeas) == 1;
            // While infeasible, the line shows the primal infeasibility in place of the objective.
            // The -1 suppresses the infeasibility count.
            iterationLine(e, e.Int(VnlInfoIntSimPrimIter), feasible ? "PObj : " : "PInf : ",
                          feasible ? e.Db(VnlInfoDbPrimObj) : e.Db(VnlInfoDbPrimBndInf), -1);
            // Shows the time since this phase started and, unlike the dual simplex log, leaves the
            // table alone until the end event.
            timeFields(e, phaseClocks[ClockPrimalNetwork].Elapsed());
            break;
        }
        case VnlWhereOptSimPrimNetEnd:
            e.Text("Completed Primal Network Optimizer");
            phaseEnd(e, ClockPrimalNetwork, SlotPrimalNetwork, VnlInfoDbNetPrimTime);
            break;
        default:
            break;
    }
}

}  // namespace mipsolver
