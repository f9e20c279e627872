#pragma once

// The frame shared by every flat function: the process-wide
// exception callback, the catch pattern that turns every error into one call
// of that callback followed by the neutral value, the standard checks and the
// text-out convention.
//
// A flat function reads:
//
//   int qz_nb_expressions(BSolver* solver) {
//       return runEntry(__func__, __LINE__, -1, [&] {
//           checkSolver(solver);
//           checkNotRunning(*solver);
//           return static_cast<int>(solver->model().expressionCount());
//       });
//   }
//
// Every report names the file "src/api/entrypoint.cpp" and the function
// "tarvek::" + __func__, whichever file of src/api/ holds the function.

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "api/qzapi.h"
#include "kernel/KernelError.h"

namespace tarvek {

class BSolver;

// The source path every report carries.
inline constexpr const char* kEntrypointFile = "src/api/entrypoint.cpp";

// The process-wide exception callback pair, both null at start.
struct ExceptionCallbackPair {
    QzExceptionCallback callback = nullptr;
    void* userData = nullptr;
};
ExceptionCallbackPair& exceptionCallbackPair();

// Calls the exception callback, when one is set, with the code, the message,
// kEntrypointFile, "tarvek::" + function and the line. An exception thrown by
// the callback leaves this function unchanged.
void reportError(int code, const char* message, const char* function, int line);

// The reporter of the qz_* functions: reportError.
struct FlatReporter {
    static void report(int code, const char* message, const char* function, int line) {
        reportError(code, message, function, line);
    }
};

// Runs the body; a KernelError is reported with its code, a std::bad_alloc as
// INTERNAL "bad allocation", another std::exception as INTERNAL with its
// text, anything else as INTERNAL "Unknown error"; then the neutral value is
// returned. Only an exception thrown by the user's callback leaves it.
// Reporter::report(code, message, function, line) makes the report, so that
// another flat interface with its own callback shares the frame.
template <typename Reporter, typename Result, typename Body>
Result runEntryWith(const char* function, int line, Result neutral, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const KernelError& e) {
        Reporter::report(e.code(), e.what(), function, line);
    } catch (const std::bad_alloc&) {
        Reporter::report(QZ_ERROR_INTERNAL, "bad allocation", function, line);
    } catch (const std::exception& e) {
        Reporter::report(QZ_ERROR_INTERNAL, e.what(), function, line);
    } catch (...) {
        Reporter::report(QZ_ERROR_INTERNAL, "Unknown error", function, line);
    }
    return neutral;
}

// The same for a function without result.
template <typename Reporter, typename Body>
void runVoidEntryWith(const char* function, int line, Body&& body) {
    runEntryWith<Reporter>(function, line, 0, [&body] {
        std::forward<Body>(body)();
        return 0;
    });
}

// The frame of the qz_* functions.
template <typename Result, typename Body>
Result runEntry(const char* function, int line, Result neutral, Body&& body) {
    return runEntryWith<FlatReporter>(function, line, neutral, std::forward<Body>(body));
}

template <typename Body>
void runVoidEntry(const char* function, int line, Body&& body) {
    runVoidEntryWith<FlatReporter>(function, line, std::forward<Body>(body));
}

// ---- Standard checks: each throws KernelError API with its fixed message. ----

// "Argument <name> cannot be null."
void checkNotNull(const void* pointer, const char* argumentName);
// The solver handle is not null.
void checkSolver(const BSolver* solver);
// "This method is only allowed in state Stopped ..."
void checkStateStopped(QzState state);
void checkStateStopped(const BSolver& solver);
// "This method is only allowed in states Paused or Stopped ..."
void checkStatePausedOrStopped(QzState state);
void checkStatePausedOrStopped(const BSolver& solver);
// "This method cannot be called in state Running ..."
void checkNotRunning(QzState state);
void checkNotRunning(const BSolver& solver);
// "This method is only allowed in states Modeling or Stopped ..."
void checkModelingOrStopped(const BSolver& solver);
// "This method is only allowed in state Modeling ..."
void checkModeling(QzState state);
void checkModeling(const BSolver& solver);
// 0 <= index < count, else "<name> with index <index> does not exist. " and
// the allowed range or "The collection is empty.".
void checkIndex(const char* indexName, int64_t index, uint64_t count);
// 0 <= expr < expression count, else "The given expression does not exist in
// this instance of Tarvek".
void checkExpression(int expr, uint32_t expressionCount);
void checkExpression(const BSolver& solver, int expr);
// count < limit, else MODEL "Number of <collection> cannot exceed <limit>.".
void checkCapacity(const char* collectionName, uint64_t count, uint64_t limit);

// The text-out convention: when size > 0, copies the text with strncpy
// semantics (no terminator when the text does not fit); returns the text's
// full length. A null buffer with size > 0 throws API "Argument buffer cannot
// be null." and writes nothing.
int copyStringToBuffer(const std::string& text, char* buffer, int size);

}  // namespace tarvek
