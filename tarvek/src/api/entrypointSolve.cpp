// Flat functions of the solve and its run control.
#include <string>

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "kernel/BStatistics.h"

namespace tarvek {

namespace {

// Reads a thread environment count of zero as "never started". Both text functions below run it
// after the null and state checks.
void checkStartedOnce(const BSolver& solver) {
    if (solver.threadEnvCount() == 0) {
        throw KernelError(QZ_ERROR_API, "This method cannot be called if the solver has not been started at least once.");
    }
}

}  // namespace

extern "C" {

void qz_solve(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->solve();
    });
}

void qz_compute_inconsistency(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->computeInconsistency();
    });
}

void qz_stop(BSolver* solver) {
    runVoidEntry(__func__, __LINE__, [&] {
        // No state check follows, unlike in qz_solve, so a stop request is not refused because a
        // search is running.
        checkSolver(solver);
        solver->requestStop();
    });
}

void qz_interrupt(BSolver* solver, const char* reason) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        // Building a std::string from a null pointer is undefined behaviour, so a null reason
        // becomes "Unknown" before it reaches the solver.
        solver->interrupt(reason == nullptr ? std::string("Unknown") : std::string(reason));
    });
}

int qz_solver_info(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkStartedOnce(*solver);
        return copyStringToBuffer(solver->progressText(-1), buffer, size);
    });
}

int qz_stats_info(BSolver* solver, int phase, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        checkStartedOnce(*solver);
        // kAllPhases is a marker and not a position, so it skips the range check; any other value
        // is checked against the number of phases, which means a solver without phases has no
        // valid single phase.
        if (phase != BStatistics::kAllPhases) checkIndex("Phase", phase, solver->phases().size());
        return copyStringToBuffer(solver->statistics().getInfo(phase), buffer, size);
    });
}

}  // extern "C"

}  // namespace tarvek
