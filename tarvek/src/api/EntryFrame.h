#pragma once

// The frame shared by every flat function (Part 2.101): the process-wide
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

// Runs the body; a KernelError is reported with its code, a std::bad_alloc as
// INTERNAL "bad allocation", another std::exception as INTERNAL with its
// text, anything else as INTERNAL "Unknown error"; then the neutral value is
// returned. Only an exception thrown by the user's callback leaves it.
template <typename Result, typename Body>
Result runEntry(const char* function, int line, Result neutral, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const KernelError& e) {
        reportError(e.code(), e.what(), function, line);
    } catch (const std::bad_alloc&) {
        reportError(QZ_ERROR_INTERNAL, "bad allocation", function, line);
    } catch (const std::exception& e) {
        reportError(QZ_ERROR_INTERNAL, e.what(), function, line);
    } catch (...) {
        reportError(QZ_ERROR_INTERNAL, "Unknown error", function, line);
    }
    return neutral;
}

// The same for a function without result.
template <typename Body>
void runVoidEntry(const char* function, int line, Body&& body) {
    runEntry(function, line, 0, [&body] {
        std::forward<Body>(body)();
        return 0;
    });
}

// ---- Standard checks: each throws KernelError API with the message of Part 2.101. ----

// "Argument <name> cannot be null."
void checkNotNull(const void* pointer, const char* argumentName);
// The solver handle is not null.
void checkSolver(const BSolver* solver);
// "This method is only allowed in state Stopped ..."
void checkStateStopped(const BSolver& solver);
// "This method is only allowed in states Paused or Stopped ..."
void checkStatePausedOrStopped(const BSolver& solver);
// "This method cannot be called in state Running ..."
void checkNotRunning(const BSolver& solver);
// "This method is only allowed in states Modeling or Stopped ..."
void checkModelingOrStopped(const BSolver& solver);
// "This method is only allowed in state Modeling ..."
void checkModeling(const BSolver& solver);
// 0 <= index < count, else "<name> with index <index> does not exist. " and
// the allowed range or "The collection is empty.".
void checkIndex(const char* indexName, int64_t index, uint64_t count);
// 0 <= expr < expression count, else "The given expression does not exist in
// this instance of Tarvek".
void checkExpression(const BSolver& solver, int expr);
// count < limit, else MODEL "Number of <collection> cannot exceed <limit>.".
void checkCapacity(const char* collectionName, uint64_t count, uint64_t limit);

// The text-out convention: when size > 0, copies the text with strncpy
// semantics (no terminator when the text does not fit); returns the text's
// full length. A null buffer with size > 0 throws API "Argument buffer cannot
// be null." and writes nothing.
int copyStringToBuffer(const std::string& text, char* buffer, int size);

}  // namespace tarvek
