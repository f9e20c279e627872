// The flat parameter functions: run parameters, verbosity and log file,
// advanced parameters, objective bounds and the parameter text. Each checks
// the handle, then the state, then its arguments, inside the frame of
// EntryFrame.h; the range checks are those of BParam, shared with every other
// way of setting a parameter.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"

namespace tarvek {

namespace {

// The checks of the objective-bound functions after the state: the objective
// index, then the type of its expression against the accepted types.
uint32_t checkObjectiveBound(const BSolver& solver, int objective, uint8_t accepted) {
    const BModel& model = solver.model();
    checkIndex("Objective", objective, model.objectiveCount());
    const auto position = static_cast<uint32_t>(objective);
    const uint8_t type = model.record(model.objective(position)).type;
    if ((type & accepted) == 0) {
        throw kernelError(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be ",
                          describeTypeMask(accepted), ".");
    }
    return position;
}

}  // namespace

extern "C" {

// ---- Run parameters (settable while stopped, readable while paused or stopped) ----

void qz_set_seed(BSolver* solver, int seed) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setSeed(seed);
    });
}

int qz_get_seed(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().seed();
    });
}

void qz_set_nb_threads(BSolver* solver, int nbThreads) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setNbThreads(nbThreads);
    });
}

int qz_get_nb_threads(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().nbThreads();
    });
}

void qz_set_annealing_level(BSolver* solver, int level) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setAnnealingLevel(level);
    });
}

int qz_get_annealing_level(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().annealingLevel();
    });
}

void qz_set_time_between_displays(BSolver* solver, int seconds) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setTimeBetweenDisplays(seconds);
    });
}

int qz_get_time_between_displays(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().timeBetweenDisplays();
    });
}

void qz_set_time_between_ticks(BSolver* solver, int seconds) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setTimeBetweenTicks(seconds);
    });
}

int qz_get_time_between_ticks(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().timeBetweenTicks();
    });
}

void qz_set_iteration_between_ticks(BSolver* solver, long long iterations) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        solver->param().setIterationBetweenTicks(iterations);
    });
}

long long qz_get_iteration_between_ticks(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1LL, [&]() -> long long {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        return solver->param().iterationBetweenTicks();
    });
}

// ---- Verbosity and log file (any state but Running) ----

void qz_set_verbosity(BSolver* solver, int verbosity) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        solver->param().setVerbosity(verbosity);
    });
}

int qz_get_verbosity(BSolver* solver) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return solver->param().verbosity();
    });
}

void qz_set_log_file(BSolver* solver, const char* path) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        solver->param().setLogFile(path == nullptr ? std::string() : std::string(path));
    });
}

int qz_get_log_file(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return copyStringToBuffer(solver->param().getLogFile(), buffer, size);
    });
}

// ---- Advanced parameters (any state but Running; an unknown name is skipped
// ---- by the setters and gives the default to the readers) ----

bool qz_advanced_param_is_set(BSolver* solver, const char* name) {
    return runEntry(__func__, __LINE__, false, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkNotNull(name, "name");
        return solver->param().isAdvancedParamSet(name);
    });
}

// An unknown name gives the default; a known one must be of boolean or integer type.
int qz_get_advanced_param(BSolver* solver, const char* name, int defaultValue) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkNotNull(name, "name");
        const BParam& param = solver->param();
        if (!param.hasAdvancedParam(name)) return defaultValue;
        return static_cast<int>(param.getIntAdvancedParam(name));
    });
}

// An unknown name gives the default text; a known one must be a string parameter.
int qz_get_advanced_str_param(BSolver* solver, const char* name, const char* defaultValue, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkNotNull(name, "name");
        checkNotNull(defaultValue, "defaultValue");
        const BParam& param = solver->param();
        const std::string text = param.hasAdvancedParam(name) ? param.getStrAdvancedParam(name) : defaultValue;
        return copyStringToBuffer(text, buffer, size);
    });
}

void qz_set_advanced_param(BSolver* solver, const char* name, int value) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkNotNull(name, "name");
        // A misspelt name is the caller's error: skipped silently, the
        // setting would look made. The parameter object reports it (MODEL).
        // A value out of the parameter's range is refused here, with the
        // range, not at the next close or solve as an internal error.
        solver->param().checkAdvancedParamValue(name, value);
        solver->param().setAdvancedParam(name, value);
    });
}

void qz_set_advanced_str_param(BSolver* solver, const char* name, const char* value) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkNotNull(name, "name");
        checkNotNull(value, "value");
        // A file name no writer takes would fail every later solve: refused
        // now, naming the parameter.
        BParam::checkAdvancedStrParamValue(name, value);
        solver->param().setAdvancedStrParam(name, value);
    });
}

// ---- Objective bounds (the caller's bound slot, without the kernel's bounds) ----

void qz_set_int_objective_bound(BSolver* solver, int objective, long long bound) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        const uint32_t position = checkObjectiveBound(*solver, objective, kTypeBoolOrInt);
        solver->model().objectiveBoundSlot(position) = static_cast<uint64_t>(bound);
        solver->solution().forgetStatus();
    });
}

void qz_set_double_objective_bound(BSolver* solver, int objective, double bound) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkStateStopped(*solver);
        const uint32_t position = checkObjectiveBound(*solver, objective, kTypeDouble);
        if (std::isnan(bound)) throw KernelError(QZ_ERROR_MODEL, "Cannot use NaN (Not a Number) as objective bound.");
        solver->model().objectiveBoundSlot(position) = std::bit_cast<uint64_t>(bound);
        solver->solution().forgetStatus();
    });
}

long long qz_get_int_objective_bound(BSolver* solver, int objective) {
    return runEntry(__func__, __LINE__, 0LL, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        const uint32_t position = checkObjectiveBound(*solver, objective, kTypeBoolOrInt);
        return static_cast<long long>(solver->model().objectiveBoundSlot(position));
    });
}

double qz_get_double_objective_bound(BSolver* solver, int objective) {
    return runEntry(__func__, __LINE__, 0.0, [&] {
        checkSolver(solver);
        checkStatePausedOrStopped(*solver);
        const uint32_t position = checkObjectiveBound(*solver, objective, kTypeDouble);
        return std::bit_cast<double>(solver->model().objectiveBoundSlot(position));
    });
}

// ---- Text ----

int qz_param_to_string(BSolver* solver, char* buffer, int size) {
    return runEntry(__func__, __LINE__, -1, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        return copyStringToBuffer(solver->param().toString(), buffer, size);
    });
}

}  // extern "C"

}  // namespace tarvek
