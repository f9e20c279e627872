// Flat functions that save and load a solver's environment.

#include "api/EntryFrame.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"

namespace tarvek {

namespace {

void checkFileName(const char* filename) {
    checkNotNull(filename, "filename");
    if (filename[0] == '\0') throw KernelError(QZ_ERROR_API, "Argument filename cannot be an empty string.");
}

}  // namespace

extern "C" {

void qz_save_environment(BSolver* solver, const char* filename) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkFileName(filename);
        solver->saveEnvironment(filename);
    });
}

void qz_load_environment(BSolver* solver, const char* filename) {
    runVoidEntry(__func__, __LINE__, [&] {
        checkSolver(solver);
        checkNotRunning(*solver);
        checkFileName(filename);
        if (solver->model().expressionCount() != 0) {
            throw KernelError(QZ_ERROR_API, "Cannot load the given environment. The current model must be empty.");
        }
        solver->loadEnvironment(filename);
    });
}

}  // extern "C"

}  // namespace tarvek
