/*
 * Tarvek flat programming interface.
 *
 * Every function takes and returns plain C types. Errors never leave a
 * function as an exception: they are reported through the process-wide
 * exception callback (qz_set_exception_callback), after which the function
 * returns its neutral value (null, -1, false or 0). Only an exception that the
 * callback itself throws leaves the function.
 */
#ifndef TARVEK_API_QZAPI_H
#define TARVEK_API_QZAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* In C++ the enumerations have int as fixed underlying type, so that any int a
   C caller passes (an invalid operator code, a negative callback type) is a
   valid value that the checks can refuse. */
#ifdef __cplusplus
#define QZ_ENUM_BASE : int
#else
#define QZ_ENUM_BASE
#endif

/* The flat interface is what the library exports; everything else in it is
   hidden. */
#if defined(__GNUC__)
#define QZ_API __attribute__((visibility("default")))
#else
#define QZ_API
#endif

#ifdef __cplusplus
namespace tarvek {
class BSolver;
class ExternalBuffer;
extern "C" {
#else
typedef struct BSolver BSolver;
typedef struct ExternalBuffer ExternalBuffer;
#endif

typedef enum QzErrorCode QZ_ENUM_BASE {
    QZ_ERROR_API = 0,
    QZ_ERROR_FILE = 1,
    QZ_ERROR_MODEL = 2,
    QZ_ERROR_CALLBACK = 3,
    QZ_ERROR_SOLVER = 5,
    QZ_ERROR_INTERNAL = 6,
    QZ_ERROR_MODELER = 7
} QzErrorCode;

typedef enum QzState QZ_ENUM_BASE {
    QZ_STATE_MODELING = 0,
    QZ_STATE_RUNNING = 1,
    QZ_STATE_PAUSED = 2,
    QZ_STATE_STOPPED = 3
} QzState;

typedef enum QzCallbackType QZ_ENUM_BASE {
    QZ_CALLBACK_PHASE_STARTED = 0,
    QZ_CALLBACK_PHASE_ENDED = 1,
    QZ_CALLBACK_DISPLAY = 2,
    QZ_CALLBACK_TIME_TICKED = 3,
    QZ_CALLBACK_ITERATION_TICKED = 4
} QzCallbackType;

typedef enum QzObjectiveDirection QZ_ENUM_BASE {
    QZ_OBJECTIVE_MINIMIZE = 0,
    QZ_OBJECTIVE_MAXIMIZE = 1
} QzObjectiveDirection;

typedef enum QzSolutionStatus QZ_ENUM_BASE {
    QZ_STATUS_INCONSISTENT = 0,
    QZ_STATUS_INFEASIBLE = 1,
    QZ_STATUS_FEASIBLE = 2,
    QZ_STATUS_OPTIMAL = 3
} QzSolutionStatus;

typedef enum QzOperator QZ_ENUM_BASE {
    QZ_OP_BOOL = 0, QZ_OP_FLOAT = 1, QZ_OP_CONST = 2, QZ_OP_SUM = 3, QZ_OP_SUB = 4,
    QZ_OP_PROD = 5, QZ_OP_MAX = 6, QZ_OP_MIN = 7, QZ_OP_EQ = 8, QZ_OP_NEQ = 9,
    QZ_OP_GEQ = 10, QZ_OP_LEQ = 11, QZ_OP_GT = 12, QZ_OP_LT = 13, QZ_OP_IIF = 14,
    QZ_OP_NOT = 15, QZ_OP_AND = 16, QZ_OP_OR = 17, QZ_OP_XOR = 18, QZ_OP_ABS = 19,
    QZ_OP_DIST = 20, QZ_OP_DIV = 21, QZ_OP_MOD = 22, QZ_OP_ARRAY = 23, QZ_OP_AT = 24,
    QZ_OP_SCALAR = 25, QZ_OP_CEIL = 26, QZ_OP_FLOOR = 27, QZ_OP_ROUND = 28, QZ_OP_SQRT = 29,
    QZ_OP_LOG = 30, QZ_OP_EXP = 31, QZ_OP_POW = 32, QZ_OP_COS = 33, QZ_OP_SIN = 34,
    QZ_OP_TAN = 35, QZ_OP_INT = 36, QZ_OP_PIECEWISE = 37, QZ_OP_LIST = 38, QZ_OP_COUNT = 39,
    QZ_OP_INDEXOF = 40, QZ_OP_PARTITION = 41, QZ_OP_DISJOINT = 42, QZ_OP_NATIVE_FUNCTION = 43,
    QZ_OP_CALL = 44, QZ_OP_FUNCTION = 45, QZ_OP_ARGUMENT = 46, QZ_OP_RANGE = 47
} QzOperator;

/* Process-wide exception callback: (code, message, source file, function, line, user data). */
typedef void (*QzExceptionCallback)(QzErrorCode code, const char* message, const char* file,
                                    const char* function, int line, void* userData);

/* Solver callback, registered per solver and type: (solver, callback type, user data). */
typedef void (*QzSolverCallback)(BSolver* solver, QzCallbackType type, void* userData);

/* Native function: (solver, argument buffer read with qz_buffer_*, user data) -> value. */
typedef double (*QzNativeFunctionPtr)(BSolver* solver, ExternalBuffer* buffer, void* userData);

/* Where the host made an expression, for the solver's messages that name it:
   (solver, expression, buffer, size, user data) -> length of the text ("line 5,
   file 'm.qzp'") written by the text-out convention below, 0 when unknown. */
typedef int (*QzExpressionOrigin)(BSolver* solver, int expr, char* buffer, int size, void* userData);

/*
 * Text out: every function that hands out text takes (buffer, size), copies
 * the text with strncpy semantics when size > 0 (terminated only when the
 * text is shorter than size) and returns the full length of the text. A null
 * buffer is accepted only with size <= 0.
 */

/* ---- Exception callback ---- */

/* Stores the process-wide exception callback and its user data; null switches reporting off. */
QZ_API void qz_set_exception_callback(QzExceptionCallback callback, void* userData);

/* ---- Solver lifecycle and callbacks ---- */

/* A new solver handle (null on error). */
QZ_API BSolver* qz_create_solver(void);
/* Destroys the solver; a null handle is ignored. */
QZ_API void qz_delete_solver(BSolver* solver);
/* MODELING, RUNNING, PAUSED or STOPPED (0 on error). */
QZ_API QzState qz_get_state(BSolver* solver);
/* Registers a callback of the type; allowed in states Modeling or Stopped. */
QZ_API void qz_add_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData);
/* Removes the first registration of the triple; true when one was removed. */
QZ_API bool qz_remove_callback_2(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData);
/* Removes the first registration of the type and function, whatever its user data. */
QZ_API bool qz_remove_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback);
/* Sets the function that tells where the host made each expression (null:
   none): the solve's note on why the advanced parameter global proves no
   bound, and an error that names an expression (a ceil, floor or round out
   of the 64-bit range), name the expression's origin too. Called on the
   thread that calls the function reporting it, while no search thread runs.
   Any state but Running. */
QZ_API void qz_set_expression_origin(BSolver* solver, QzExpressionOrigin origin, void* userData);
/* True when the index names an expression of the model. */
QZ_API bool qz_expr_check_index(BSolver* solver, int exprIndex);
/* True when the solver is not running. */
QZ_API bool qz_check_not_running(BSolver* solver);

/* ---- Model building ---- */

QZ_API int qz_create_native_function(BSolver* solver, QzNativeFunctionPtr func, void* userData);
QZ_API int qz_create_int_constant(BSolver* solver, long long value);
QZ_API int qz_create_double_constant(BSolver* solver, double value);
QZ_API int qz_create_expression(BSolver* solver, QzOperator op);
/* Removes the expression created last, for a builder that could not complete
   it, provided nothing refers to it: no operand of another expression, no
   constraint, objective or name, and not a constant or native function
   (Modeling). */
QZ_API void qz_discard_expression(BSolver* solver, int expr);
QZ_API int qz_nb_expressions(BSolver* solver);
QZ_API int qz_nb_decisions(BSolver* solver);
QZ_API int qz_get_decision(BSolver* solver, int position);
/* The expression bearing the name (-1 and an error when none does). */
QZ_API int qz_get_expression_with_name(BSolver* solver, const char* name);
QZ_API void qz_add_constraint(BSolver* solver, int expr);
QZ_API void qz_remove_constraint(BSolver* solver, int position);
/* Unlists the expression as a constraint; nothing when it is not one (Modeling). */
QZ_API void qz_remove_constraint_with_expr(BSolver* solver, int expr);
QZ_API int qz_nb_constraints(BSolver* solver);
QZ_API int qz_get_constraint(BSolver* solver, int position);
QZ_API void qz_add_objective(BSolver* solver, int expr, QzObjectiveDirection direction);
QZ_API void qz_remove_objective(BSolver* solver, int position);
QZ_API int qz_nb_objectives(BSolver* solver);
QZ_API int qz_get_objective(BSolver* solver, int position);
QZ_API QzObjectiveDirection qz_get_objective_direction(BSolver* solver, int position);
QZ_API int qz_nb_operands(BSolver* solver);
QZ_API void qz_close(BSolver* solver);
QZ_API void qz_open(BSolver* solver);
QZ_API bool qz_is_closed(BSolver* solver);
QZ_API int qz_model_to_string(BSolver* solver, char* buffer, int size);

/* ---- Expressions ---- */

QZ_API void qz_expr_set_name(BSolver* solver, int expr, const char* name);
QZ_API int qz_expr_get_name(BSolver* solver, int expr, char* buffer, int size);
QZ_API bool qz_expr_is_named(BSolver* solver, int expr);
QZ_API void qz_expr_add_operand(BSolver* solver, int expr, int operand);
QZ_API void qz_expr_set_operand(BSolver* solver, int expr, int position, int operand);
QZ_API int qz_expr_get_operand(BSolver* solver, int expr, int position);
QZ_API int qz_expr_nb_operands(BSolver* solver, int expr);
/* "expression #<index> (type = <operator>[, name = <name>])" (text out). */
QZ_API int qz_expr_to_string(BSolver* solver, int expr, char* buffer, int size);
QZ_API QzOperator qz_expr_get_operator(BSolver* solver, int expr);
QZ_API bool qz_expr_is_decision(BSolver* solver, int expr);
QZ_API bool qz_expr_is_constraint(BSolver* solver, int expr);
QZ_API bool qz_expr_is_objective(BSolver* solver, int expr);
QZ_API bool qz_expr_is_constant(BSolver* solver, int expr);

/* ---- Expression values, type tests and the inconsistency core ----
 *
 * Values are those of the solver's current solution, computed on demand from
 * the decision values. Readers need a closed model and no running search
 * (states Paused or Stopped); setters need state Stopped. */

/* Value of a boolean or integer expression (0 on error, also when undefined). */
QZ_API long long qz_expr_get_int_value(BSolver* solver, int expr);
/* Value of a double expression (0.0 on error, also when undefined). */
QZ_API double qz_expr_get_double_value(BSolver* solver, int expr);
/* A constraint not equal to 1, or an objective without a valid value. */
QZ_API bool qz_expr_is_violated(BSolver* solver, int expr);
/* The value is the undefined integer or a NaN. */
QZ_API bool qz_expr_is_undefined(BSolver* solver, int expr);
/* Sets a boolean or integer decision within its bounds. */
QZ_API void qz_expr_set_int_value(BSolver* solver, int expr, long long value);
/* Sets a float decision within its bounds (tolerance 1e-6; NaN is refused). */
QZ_API void qz_expr_set_double_value(BSolver* solver, int expr, double value);
/* Information text of the expression (text out). */
QZ_API int qz_expr_info(BSolver* solver, int expr, char* buffer, int size);
/* Tests of the type inferred at close; qz_expr_is_int is true for booleans too. */
QZ_API bool qz_expr_is_array(BSolver* solver, int expr);
QZ_API bool qz_expr_is_collection(BSolver* solver, int expr);
QZ_API bool qz_expr_is_function(BSolver* solver, int expr);
QZ_API bool qz_expr_is_bool(BSolver* solver, int expr);
QZ_API bool qz_expr_is_int(BSolver* solver, int expr);
QZ_API bool qz_expr_is_double(BSolver* solver, int expr);
/* Causes of the last inconsistency core. */
QZ_API int qz_nb_causes(BSolver* solver);
QZ_API int qz_cause(BSolver* solver, int position);
QZ_API int qz_inconsistency_to_string(BSolver* solver, char* buffer, int size);

/* ---- Native-function arguments, solution status and collections ---- */

/* Number of arguments in the buffer a native function received. */
QZ_API int qz_buffer_size(BSolver* solver, ExternalBuffer* buffer);
/* The type of the argument at the position: a boolean is an integer too. */
QZ_API bool qz_buffer_is_bool(BSolver* solver, ExternalBuffer* buffer, int position);
QZ_API bool qz_buffer_is_int(BSolver* solver, ExternalBuffer* buffer, int position);
QZ_API bool qz_buffer_is_double(BSolver* solver, ExternalBuffer* buffer, int position);
/* A boolean (0 or 1) or integer argument (-1 on error). */
QZ_API long long qz_buffer_get_int_value(BSolver* solver, ExternalBuffer* buffer, int position);
/* A double argument (-1.0 on error). */
QZ_API double qz_buffer_get_double_value(BSolver* solver, ExternalBuffer* buffer, int position);
/* From inside a native function: keeps what the host took for the call (an
   interpreter lock) until the search thread calls release(data, final) at a
   checkpoint of its batch of evaluations (final 0: release returns nonzero
   once it gave it back) or at the batch's end (final 1). Returns false, and
   registers nothing, outside a batch; the host then gives it back itself. */
QZ_API bool qz_buffer_keep_until_batch_end(BSolver* solver, ExternalBuffer* buffer,
                                           int (*release)(void* data, int final), void* data);
/* Status of the current solution (0, INCONSISTENT, on error). */
QZ_API QzSolutionStatus qz_get_solution_status(BSolver* solver);
/* Gives every decision its initial value again (state Stopped). */
QZ_API void qz_clear_solution(BSolver* solver);
/* The value of a list decision: clear and add need state Stopped. */
QZ_API void qz_collection_clear(BSolver* solver, int expr);
QZ_API void qz_collection_add(BSolver* solver, int expr, long long value);
QZ_API long long qz_collection_count(BSolver* solver, int expr);
QZ_API long long qz_collection_get(BSolver* solver, int expr, int position);
QZ_API int qz_collection_to_string(BSolver* solver, int expr, char* buffer, int size);

/* ---- Version ---- */

/* Copies the version banner by the text-out convention and returns its length. */
QZ_API int qz_info(char* buffer, int size);
/* 7, 0, 20170728 (yyyymmdd) and 70 (major * 10 + minor). */
QZ_API int qz_major_version(void);
QZ_API int qz_minor_version(void);
QZ_API int qz_build_date(void);
QZ_API int qz_version_code(void);
/* "7.0.20170728-Linux64", "Linux64" and the copyright notice (text out). */
QZ_API int qz_version(char* buffer, int size);
QZ_API int qz_platform(char* buffer, int size);
QZ_API int qz_copyright(char* buffer, int size);

/* ---- Parameters ----
 * Run parameters are set in state Stopped and read in states Paused or
 * Stopped; verbosity, log file, advanced parameters and the parameter text
 * work in every state but Running. Getters return -1 on error. */

/* Random seed, >= 0. */
QZ_API void qz_set_seed(BSolver* solver, int seed);
QZ_API int qz_get_seed(BSolver* solver);
/* Number of search threads, 1 to 1024. */
QZ_API void qz_set_nb_threads(BSolver* solver, int nbThreads);
QZ_API int qz_get_nb_threads(BSolver* solver);
/* Annealing level, 0 to 9. */
QZ_API void qz_set_annealing_level(BSolver* solver, int level);
QZ_API int qz_get_annealing_level(BSolver* solver);
/* 0 silent, 1 normal, 2 detailed; values ending in 7 (7, 17, ...) reach the diagnostic levels. */
QZ_API void qz_set_verbosity(BSolver* solver, int verbosity);
QZ_API int qz_get_verbosity(BSolver* solver);
/* Period of the progress display in seconds, 1 to 65535. */
QZ_API void qz_set_time_between_displays(BSolver* solver, int seconds);
QZ_API int qz_get_time_between_displays(BSolver* solver);
/* Period of the time-tick callback in seconds, >= 1. */
QZ_API void qz_set_time_between_ticks(BSolver* solver, int seconds);
QZ_API int qz_get_time_between_ticks(BSolver* solver);
/* Period of the iteration-tick callback in iterations, >= 1. */
QZ_API void qz_set_iteration_between_ticks(BSolver* solver, long long iterations);
QZ_API long long qz_get_iteration_between_ticks(BSolver* solver);
/* Copies everything the solver prints into the file (truncated); null or "" closes it.
 * A file that cannot be opened for writing is reported (code FILE) and the previous log file kept. */
QZ_API void qz_set_log_file(BSolver* solver, const char* path);
QZ_API int qz_get_log_file(BSolver* solver, char* buffer, int size);
/* The parameter exists and holds another value than its default. */
QZ_API bool qz_advanced_param_is_set(BSolver* solver, const char* name);
/* A boolean or integer advanced parameter; the default when the name is unknown. */
QZ_API int qz_get_advanced_param(BSolver* solver, const char* name, int defaultValue);
/* A string advanced parameter, or the default text when the name is unknown (text out). */
QZ_API int qz_get_advanced_str_param(BSolver* solver, const char* name, const char* defaultValue, char* buffer,
                                     int size);
/* Sets a boolean, integer or long advanced parameter. An unknown name is refused (MODEL, "The
   advanced parameter 'x' does not exist"), and so is a parameter of another kind. */
QZ_API void qz_set_advanced_param(BSolver* solver, const char* name, int value);
/* Sets a string advanced parameter; an unknown name or a parameter of another kind is refused (MODEL). */
QZ_API void qz_set_advanced_str_param(BSolver* solver, const char* name, const char* value);
/* The bound of a boolean or integer objective (getter: 0 on error). */
QZ_API void qz_set_int_objective_bound(BSolver* solver, int objective, long long bound);
QZ_API long long qz_get_int_objective_bound(BSolver* solver, int objective);
/* The bound of a double objective, not NaN (getter: 0.0 on error). */
QZ_API void qz_set_double_objective_bound(BSolver* solver, int objective, double bound);
QZ_API double qz_get_double_objective_bound(BSolver* solver, int objective);
/* The parameter text: limits, seed, threads, objectives with bounds, advanced parameters. */
QZ_API int qz_param_to_string(BSolver* solver, char* buffer, int size);

/* ---- Solver text, phases and statistics ---- */

/* The model, parameter and phase texts; any state but Running. */
QZ_API int qz_solver_to_string(BSolver* solver, char* buffer, int size);
/* True when the solver is paused or stopped. */
QZ_API bool qz_check_paused_or_stopped(BSolver* solver);
/* Appends an enabled phase without limits on the last objective; returns its index (Stopped). */
QZ_API int qz_add_phase(BSolver* solver);
/* Number of phases (Paused or Stopped). */
QZ_API int qz_nb_phases(BSolver* solver);
/* True when the index names a phase. */
QZ_API bool qz_phase_check_index(BSolver* solver, int phaseIndex);
/* Phase settings: set in state Stopped, read in states Paused or Stopped. */
QZ_API void qz_phase_set_optimized_objective(BSolver* solver, int phase, int objective);
QZ_API int qz_phase_get_optimized_objective(BSolver* solver, int phase);
/* Iteration limit >= 0; 9223372036854775807 means none. */
QZ_API void qz_phase_set_iteration_limit(BSolver* solver, int phase, long long limit);
QZ_API long long qz_phase_get_iteration_limit(BSolver* solver, int phase);
/* Time limit in seconds >= 0; 2147483647 means none. */
QZ_API void qz_phase_set_time_limit(BSolver* solver, int phase, int limit);
QZ_API int qz_phase_get_time_limit(BSolver* solver, int phase);
QZ_API void qz_phase_set_enabled(BSolver* solver, int phase, bool enabled);
QZ_API bool qz_phase_is_enabled(BSolver* solver, int phase);
QZ_API int qz_phase_to_string(BSolver* solver, int phase, char* buffer, int size);
/* Statistics of the last run of a phase, or of all phases with -1 (Paused or Stopped;
 * -1 or -1.0 on error). */
QZ_API int qz_stats_get_running_time(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_iterations(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_moves(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_accepted_moves(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_improving_moves(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_rejected_moves(BSolver* solver, int phase);
QZ_API long long qz_stats_get_nb_infeasible_moves(BSolver* solver, int phase);
QZ_API double qz_stats_get_percent_accepted_moves(BSolver* solver, int phase);
QZ_API double qz_stats_get_percent_improving_moves(BSolver* solver, int phase);
QZ_API double qz_stats_get_percent_rejected_moves(BSolver* solver, int phase);
QZ_API double qz_stats_get_percent_infeasible_moves(BSolver* solver, int phase);
QZ_API int qz_stats_to_string(BSolver* solver, int phase, char* buffer, int size);
/* One progress line of the statistics ("mov = ..."); only once a solve has
   prepared the search threads. */
QZ_API int qz_stats_info(BSolver* solver, int phase, char* buffer, int size);

/* ---- Solve and run control ---- */

/* Solves the closed model (state Stopped); returns when the solve has ended. */
QZ_API void qz_solve(BSolver* solver);
/* Computes an inconsistency core of the closed model by bound propagation
   (state Stopped): the constraints, read with qz_nb_causes and qz_cause, of
   a set that propagation alone proves contradictory and from which none can
   be left out; a single expression that cannot be defined; or nothing when
   propagation proves no inconsistency. */
QZ_API void qz_compute_inconsistency(BSolver* solver);
/* Asks the running solve to stop, from any thread or from a callback; returns
   at once. Does nothing when no solve runs. */
QZ_API void qz_stop(BSolver* solver);
/* From any thread, also from a callback or a native function: ends the
   running solve, which qz_solve reports as a CALLBACK error with the reason
   ("Unknown" when null). Does nothing when no solve runs. */
QZ_API void qz_interrupt(BSolver* solver, const char* reason);
/* The progress line of the last solve: time, iterations and the best
   solution (Paused or Stopped, once a solve has prepared the threads). */
QZ_API int qz_solver_info(BSolver* solver, char* buffer, int size);

/* ---- Environment files ---- */

/* Writes the solver's environment to the file in the format its extension
   selects: ".qzm" (text) or ".qzb" (binary) model files, which hold the model
   and, once it is closed, the phases, parameters and solution; ".sol" (a
   solution report); ".qzp" (a QZP program that rebuilds the model); ".dot"
   (a drawing of the model, with the advanced parameter useAdvancedFormats).
   A further ".gz" compresses the file. Not while a solve runs. */
QZ_API void qz_save_environment(BSolver* solver, const char* filename);
/* Reads a ".qzm" or ".qzb" file (optionally ".gz"), or with
   useAdvancedFormats an ".lp" or ".mps" program, into a solver whose model
   holds no expression. Not while a solve runs. */
QZ_API void qz_load_environment(BSolver* solver, const char* filename);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace tarvek */
#endif

#endif /* TARVEK_API_QZAPI_H */
