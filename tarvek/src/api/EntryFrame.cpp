/*
 * Holds the process-wide exception callback and the checks that flat functions run before their
 * work. A failed check throws, the frame in the header catches it and hands it to reportError, and
 * the flat function then returns its neutral value. checkSolver has to come first, since the
 * checks that take a solver by reference need a handle that is not null.
 */
#include "api/EntryFrame.h"

#include <cstring>
#include <string>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"

namespace tarvek {

ExceptionCallbackPair& exceptionCallbackPair() {
    // Built on the first call, once even when several threads arrive together; the returned
    // reference lets a caller replace the pair for the whole process.
    static ExceptionCallbackPair pair;
    return pair;
}

void reportError(int code, const char* message, const char* function, int line) {
    // Works on a copy, so a callback that installs another one while it runs does not change this
    // report.
    const ExceptionCallbackPair pair = exceptionCallbackPair();
    // Without a callback the error is dropped, and the caller of the flat function sees just the
    // neutral value.
    if (pair.callback == nullptr) return;
    // For qz_solve this gives "tarvek::qz_solve". The string is local, so the callback may use the
    // pointer only until it returns.
    const std::string qualified = std::string("tarvek::") + function;
    pair.callback(static_cast<QzErrorCode>(code), message, kEntrypointFile, qualified.c_str(), line, pair.userData);
}

void checkNotNull(const void* pointer, const char* argumentName) {
    if (pointer == nullptr) throw kernelError(QZ_ERROR_API, "Argument ", argumentName, " cannot be null.");
}

void checkSolver(const BSolver* solver) { checkNotNull(solver, "solver"); }

void checkStateStopped(QzState state) {
    if (state != QZ_STATE_STOPPED) {
        throw kernelError(QZ_ERROR_API, "This method is only allowed in state Stopped",
                          " (the model must be closed and the solver must be stopped).");
    }
}

void checkStateStopped(const BSolver& solver) { checkStateStopped(solver.getState()); }

void checkStatePausedOrStopped(QzState state) {
    if (state != QZ_STATE_STOPPED && state != QZ_STATE_PAUSED) {
        throw kernelError(QZ_ERROR_API, "This method is only allowed in states Paused or Stopped",
                          " (the model must be closed and the solver must be paused or stopped).");
    }
}

void checkStatePausedOrStopped(const BSolver& solver) { checkStatePausedOrStopped(solver.getState()); }

// Refuses Running alone, so a model that is still open passes here but not in
// checkStatePausedOrStopped.
void checkNotRunning(QzState state) {
    if (state == QZ_STATE_RUNNING) {
        throw kernelError(QZ_ERROR_API, "This method cannot be called in state Running",
                          " (the model must not be closed or the solver must be paused or stopped).");
    }
}

void checkNotRunning(const BSolver& solver) { checkNotRunning(solver.getState()); }

void checkModelingOrStopped(const BSolver& solver) {
    // Read once, so that both comparisons judge the same state. Paused is refused as well as
    // Running.
    const QzState state = solver.getState();
    if (state != QZ_STATE_MODELING && state != QZ_STATE_STOPPED) {
        throw kernelError(QZ_ERROR_API, "This method is only allowed in states Modeling or Stopped",
                          " (the model must not be closed or the solver must be stopped).");
    }
}

void checkModeling(QzState state) {
    if (state != QZ_STATE_MODELING) {
        throw kernelError(QZ_ERROR_API, "This method is only allowed in state Modeling",
                          " (the model must not be closed).");
    }
}

void checkModeling(const BSolver& solver) { checkModeling(solver.getState()); }

void checkIndex(const char* indexName, int64_t index, uint64_t count) {
    // The sign is tested before the cast to unsigned. With a count of 3, indices 0 to 2 pass while
    // -1 and 3 throw; a count of 0 refuses every index.
    if (index < 0 || static_cast<uint64_t>(index) >= count) throw indexError(indexName, index, count);
}

void checkExpression(int expr, uint32_t expressionCount) {
    if (expr < 0 || static_cast<uint32_t>(expr) >= expressionCount) {
        throw KernelError(QZ_ERROR_API, "The given expression does not exist in this instance of Tarvek");
    }
}

void checkExpression(const BSolver& solver, int expr) { checkExpression(expr, solver.model().expressionCount()); }

void checkCapacity(const char* collectionName, uint64_t count, uint64_t limit) {
    // The count is taken before the addition: with a limit of 10, a count of 9 still passes and 10
    // throws.
    if (count >= limit) throw kernelError(QZ_ERROR_MODEL, "Number of ", collectionName, " cannot exceed ", limit, ".");
}

int copyStringToBuffer(const std::string& text, char* buffer, int size) {
    // A size of 0 or less only measures the text, so a null buffer is accepted then.
    if (size > 0) {
        checkNotNull(buffer, "buffer");
        // strncpy semantics without reading past the text: copy min(n, size)
        // bytes, then zero the rest of the buffer when the text is shorter.
        const size_t capacity = static_cast<size_t>(size);
        // For "abc", size 5 copies three bytes and zeroes two, while size 2 copies "ab" with no
        // terminator; both return 3.
        const size_t copied = text.size() < capacity ? text.size() : capacity;
        std::memcpy(buffer, text.data(), copied);
        if (copied < capacity) std::memset(buffer + copied, 0, capacity - copied);
    }
    // The full length, not the number copied: a result equal to or above a positive size tells the
    // caller that no terminator was written.
    return static_cast<int>(text.size());
}

}  // namespace tarvek
