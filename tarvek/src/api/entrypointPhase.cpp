// The flat functions over phases and statistics, with the solver text and the
// paused-or-stopped state check. Each checks the handle, then the state, then
// its arguments, inside the frame of EntryFrame.h.
#include <cstdint>
#include <limits>
#include <string>

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BPhase.h"
#include "kernel/BSolver.h"
#include "kernel/BStatistics.h"

namespace tarvek {

namespace {

constexpr uint64_t kMaxPhases = 1000000000;

BPhase& phaseAt(BSolver& solver, int phase) {
    checkIndex("Phase", phase, solver.phases().size());
    return *solver.phases()[static_cast<size_t>(phase)];
}

// The checks of every statistics function: the state, then a phase index or -1.
const BStatistics& checkedStatistics(BSolver* solver, int selector) {
    checkSolver(solver);
    checkStatePausedOrStopped(*solver);
    if (selector != BStatistics::kAllPhases) checkIndex("Phase", selector, solver->phases().size());
    return solver->statistics();
}

}  // namespace

extern "C" {

// ---- Solver text and state ----

int qz_solver_to_string(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return copyStringToBuffer(solver->toString(), buffer, size);
    });
}

bool qz_check_paused_or_stopped(BSolver* solver) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return true;
    });
}

// ---- Phase list ----

int qz_add_phase(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        checkCapacity("phases", static_cast<uint32_t>(solver->phases().size()), kMaxPhases);
        return solver->addPhase().index;
    });
}

int qz_nb_phases(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return static_cast<int>(solver->phases().size());
    });
}

bool qz_phase_check_index(BSolver* solver, int phaseIndex) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkIndex("phaseIndex", phaseIndex, solver->phases().size());
        return true;
    });
}

// ---- Phase settings (settable while stopped, readable while paused or stopped) ----

void qz_phase_set_optimized_objective(BSolver* solver, int phase, int objective) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        BPhase& p = phaseAt(*solver, phase);
        checkIndex("Objective", objective, solver->model().objectiveCount());
        p.optimizedObjective = objective;
    });
}

int qz_phase_get_optimized_objective(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return phaseAt(*solver, phase).optimizedObjective;
    });
}

void qz_phase_set_iteration_limit(BSolver* solver, int phase, long long limit) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        BPhase& p = phaseAt(*solver, phase);
        if (limit < 0) throw KernelError(QZ_ERROR_API, "Argument iterationLimit must be positive.");
        p.iterationLimit = limit;
    });
}

long long qz_phase_get_iteration_limit(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL, [&]() -> long long {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return phaseAt(*solver, phase).iterationLimit;
    });
}

void qz_phase_set_time_limit(BSolver* solver, int phase, int limit) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        BPhase& p = phaseAt(*solver, phase);
        if (limit < 0) throw KernelError(QZ_ERROR_API, "Argument timeLimit must be positive.");
        p.timeLimit = limit;
    });
}

int qz_phase_get_time_limit(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return phaseAt(*solver, phase).timeLimit;
    });
}

void qz_phase_set_enabled(BSolver* solver, int phase, bool enabled) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        phaseAt(*solver, phase).enabled = enabled;
    });
}

bool qz_phase_is_enabled(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return phaseAt(*solver, phase).enabled;
    });
}

int qz_phase_to_string(BSolver* solver, int phase, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return copyStringToBuffer(phaseAt(*solver, phase).toString(), buffer, size);
    });
}

// ---- Statistics of one phase, or of all phases with -1 ----

int qz_stats_get_running_time(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1, [&] { return checkedStatistics(solver, phase).getRunningTime(phase); });
}

long long qz_stats_get_nb_iterations(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbIterations(phase); });
}

long long qz_stats_get_nb_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbMoves(phase); });
}

long long qz_stats_get_nb_accepted_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbAcceptedMoves(phase); });
}

long long qz_stats_get_nb_improving_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbImprovingMoves(phase); });
}

long long qz_stats_get_nb_rejected_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbRejectedMoves(phase); });
}

long long qz_stats_get_nb_infeasible_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1LL,
                    [&]() -> long long { return checkedStatistics(solver, phase).getNbInfeasibleMoves(phase); });
}

double qz_stats_get_percent_accepted_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1.0,
                    [&] { return checkedStatistics(solver, phase).getPercentAcceptedMoves(phase); });
}

double qz_stats_get_percent_improving_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1.0,
                    [&] { return checkedStatistics(solver, phase).getPercentImprovingMoves(phase); });
}

double qz_stats_get_percent_rejected_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1.0,
                    [&] { return checkedStatistics(solver, phase).getPercentRejectedMoves(phase); });
}

double qz_stats_get_percent_infeasible_moves(BSolver* solver, int phase) {
    return runEntry(__func__, __LINE__, -1.0,
                    [&] { return checkedStatistics(solver, phase).getPercentInfeasibleMoves(phase); });
}

int qz_stats_to_string(BSolver* solver, int phase, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        const BStatistics& statistics = checkedStatistics(solver, phase);
        return copyStringToBuffer(statistics.toString(phase), buffer, size);
    });
}

}  // extern "C"

}  // namespace tarvek
