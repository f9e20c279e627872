/*
 * Tarvek black-box flat programming interface.
 *
 * The black-box solver optimises one expensive function of a few bounded
 * boolean, integer and float decisions with as few evaluations as possible:
 * it fits radial-basis-function surrogate models to the points evaluated so
 * far and optimises those instead of the function itself.
 *
 * A model holds the decisions (QZBB_OP_BOOL, QZBB_OP_INT and QZBB_OP_FLOAT,
 * the last two bounded by two constants), exactly one native function and one
 * call of it whose operands are the native function and then the decisions;
 * the call is the single objective. qzbb_close checks the model, qzbb_solve
 * runs the optimisation (once per solver) and the best point is read back
 * with qzbb_expr_get_int_value and qzbb_expr_get_double_value.
 *
 * Errors never leave a function as an exception: they are reported through
 * the process-wide black-box exception callback (separate from the one of
 * qzapi.h), after which the function returns its neutral value (null, -1,
 * false or 0). Only an exception that the callback itself throws leaves it.
 */
#ifndef TARVEK_API_QZBBAPI_H
#define TARVEK_API_QZBBAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* In C++ the enumerations have int as fixed underlying type, so that any int a
   C caller passes is a valid value that the checks can refuse. */
#ifdef __cplusplus
#define QZBB_ENUM_BASE : int
#else
#define QZBB_ENUM_BASE
#endif

/* The flat interface is what the library exports; everything else in it is
   hidden. */
#if defined(__GNUC__)
#define QZBB_API __attribute__((visibility("default")))
#else
#define QZBB_API
#endif

#ifdef __cplusplus
namespace tarvekblackbox {
class BBSolver;
class BBExternalBuffer;
extern "C" {
#else
typedef struct BBSolver BBSolver;
typedef struct BBExternalBuffer BBExternalBuffer;
#endif

typedef enum QzBBErrorCode QZBB_ENUM_BASE {
    QZBB_ERROR_API = 0,
    QZBB_ERROR_FILE = 1,
    QZBB_ERROR_MODEL = 2,
    QZBB_ERROR_CALLBACK = 3,
    QZBB_ERROR_SOLVER = 5,
    QZBB_ERROR_INTERNAL = 6,
    QZBB_ERROR_MODELER = 7
} QzBBErrorCode;

/* A black-box solver is never PAUSED. */
typedef enum QzBBState QZBB_ENUM_BASE {
    QZBB_STATE_MODELING = 0,
    QZBB_STATE_RUNNING = 1,
    QZBB_STATE_PAUSED = 2,
    QZBB_STATE_STOPPED = 3
} QzBBState;

typedef enum QzBBOperator QZBB_ENUM_BASE {
    QZBB_OP_BOOL = 0,
    QZBB_OP_INT = 1,
    QZBB_OP_FLOAT = 2,
    QZBB_OP_CONST = 3,
    QZBB_OP_NATIVE_FUNCTION = 4,
    QZBB_OP_CALL = 5
} QzBBOperator;

typedef enum QzBBObjectiveDirection QZBB_ENUM_BASE {
    QZBB_OBJECTIVE_MINIMIZE = 0,
    QZBB_OBJECTIVE_MAXIMIZE = 1
} QzBBObjectiveDirection;

/* Process-wide exception callback: (code, message, source file, function, line, user data). */
typedef void (*QzBBExceptionCallback)(QzBBErrorCode code, const char* message, const char* file,
                                      const char* function, int line, void* userData);

/* The expensive function: (solver, arguments read with qzbb_buffer_*, user data) -> value.
   It runs on the solve thread; booleans and integers arrive as integers, floats as doubles,
   in the order of the call's operands. NaN and infinite values are counted but never kept. */
typedef double (*QzBBNativeFunctionPtr)(BBSolver* solver, BBExternalBuffer* buffer, void* userData);

/* ---- Exception callback and version ---- */

/* Stores the process-wide exception callback and its user data; null switches reporting off. */
QZBB_API void qzbb_set_exception_callback(QzBBExceptionCallback callback, void* userData);
/* Copies the version text (strncpy semantics when size > 0) and returns its full length. */
QZBB_API int qzbb_version(char* buffer, int size);

/* ---- Solver lifecycle ---- */

/* A new solver in state MODELING (null on error). */
QZBB_API BBSolver* qzbb_create_solver(void);
/* Frees the solver; null is ignored. Refused while a solve of it runs. */
QZBB_API void qzbb_delete_solver(BBSolver* solver);
QZBB_API QzBBState qzbb_get_state(BBSolver* solver);
/* Checks the model and closes it (MODELING -> STOPPED). */
QZBB_API void qzbb_close(BBSolver* solver);
QZBB_API bool qzbb_is_closed(BBSolver* solver);
/* Runs the optimisation and returns when it has ended; a model is solved once. */
QZBB_API void qzbb_solve(BBSolver* solver);
/* From any thread, also from the native function: ends the solve after the evaluation under way. */
QZBB_API void qzbb_stop(BBSolver* solver);
/* As qzbb_stop, and qzbb_solve then reports SOLVER with the message ("Unknown" when null). */
QZBB_API void qzbb_interrupt(BBSolver* solver, const char* message);

/* ---- Modeling (state MODELING) ---- */

QZBB_API int qzbb_create_int_constant(BBSolver* solver, long long value);
/* NaN and infinities are refused. */
QZBB_API int qzbb_create_double_constant(BBSolver* solver, double value);
/* Any operator but QZBB_OP_CONST; decisions take their bounds as two constant operands. */
QZBB_API int qzbb_create_expression(BBSolver* solver, QzBBOperator op);
/* The one native function of the model. */
QZBB_API int qzbb_create_native_function(BBSolver* solver, QzBBNativeFunctionPtr function, void* userData);
QZBB_API void qzbb_expr_add_operand(BBSolver* solver, int expr, int operand);
/* The call expression, minimised or maximised; one objective per model. */
QZBB_API void qzbb_add_objective(BBSolver* solver, int expr, QzBBObjectiveDirection direction);

/* ---- Parameters (set in state STOPPED) ---- */

QZBB_API void qzbb_set_seed(BBSolver* solver, int seed);
QZBB_API int qzbb_get_seed(BBSolver* solver);
/* Seconds; the solve ends at the first poll (once a second) past the limit. */
QZBB_API void qzbb_set_time_limit(BBSolver* solver, int seconds);
QZBB_API int qzbb_get_time_limit(BBSolver* solver);
/* Number of evaluations of the native function. */
QZBB_API void qzbb_set_evaluation_limit(BBSolver* solver, int limit);
QZBB_API int qzbb_get_evaluation_limit(BBSolver* solver);
/* The solve ends once the best value is strictly better than the bound. */
QZBB_API void qzbb_set_objective_bound(BBSolver* solver, double bound);

/* ---- Expressions and results ---- */

QZBB_API bool qzbb_expr_check_index(BBSolver* solver, int expr);
QZBB_API bool qzbb_expr_is_bool(BBSolver* solver, int expr);
QZBB_API bool qzbb_expr_is_int(BBSolver* solver, int expr);
QZBB_API bool qzbb_expr_is_double(BBSolver* solver, int expr);
/* The value of a boolean or integer decision in the best point, or of an integer constant. */
QZBB_API long long qzbb_expr_get_int_value(BBSolver* solver, int expr);
/* The value of a float decision or of the call in the best point, or of a double constant. */
QZBB_API double qzbb_expr_get_double_value(BBSolver* solver, int expr);
QZBB_API bool qzbb_check_paused_or_stopped(BBSolver* solver);
QZBB_API bool qzbb_check_not_running(BBSolver* solver);

/* ---- Arguments of the native function (valid during its call) ---- */

QZBB_API int qzbb_buffer_size(BBSolver* solver, BBExternalBuffer* buffer);
QZBB_API bool qzbb_buffer_is_bool(BBSolver* solver, BBExternalBuffer* buffer, int pos);
QZBB_API bool qzbb_buffer_is_int(BBSolver* solver, BBExternalBuffer* buffer, int pos);
QZBB_API bool qzbb_buffer_is_double(BBSolver* solver, BBExternalBuffer* buffer, int pos);
QZBB_API long long qzbb_buffer_get_int_value(BBSolver* solver, BBExternalBuffer* buffer, int pos);
QZBB_API double qzbb_buffer_get_double_value(BBSolver* solver, BBExternalBuffer* buffer, int pos);

#ifdef __cplusplus
}  // extern "C"
}  // namespace tarvekblackbox
#endif

#endif /* TARVEK_API_QZBBAPI_H */
