/*
 * Tarvek flat programming interface.
 *
 * Every function takes and returns plain C types. Errors never leave a
 * function as an exception: they are reported through the process-wide
 * exception callback (qz_set_exception_callback), after which the function
 * returns its neutral value (null, -1, false or 0).
 */
#ifndef TARVEK_API_QZAPI_H
#define TARVEK_API_QZAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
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

typedef enum QzErrorCode {
    QZ_ERROR_API = 0,
    QZ_ERROR_FILE = 1,
    QZ_ERROR_MODEL = 2,
    QZ_ERROR_CALLBACK = 3,
    QZ_ERROR_SOLVER = 5,
    QZ_ERROR_INTERNAL = 6,
    QZ_ERROR_MODELER = 7
} QzErrorCode;

typedef enum QzState {
    QZ_STATE_MODELING = 0,
    QZ_STATE_RUNNING = 1,
    QZ_STATE_PAUSED = 2,
    QZ_STATE_STOPPED = 3
} QzState;

typedef enum QzCallbackType {
    QZ_CALLBACK_PHASE_STARTED = 0,
    QZ_CALLBACK_PHASE_ENDED = 1,
    QZ_CALLBACK_DISPLAY = 2,
    QZ_CALLBACK_TIME_TICKED = 3,
    QZ_CALLBACK_ITERATION_TICKED = 4
} QzCallbackType;

typedef enum QzObjectiveDirection {
    QZ_OBJECTIVE_MINIMIZE = 0,
    QZ_OBJECTIVE_MAXIMIZE = 1
} QzObjectiveDirection;

typedef enum QzSolutionStatus {
    QZ_STATUS_INCONSISTENT = 0,
    QZ_STATUS_INFEASIBLE = 1,
    QZ_STATUS_FEASIBLE = 2,
    QZ_STATUS_OPTIMAL = 3
} QzSolutionStatus;

typedef enum QzOperator {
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

/*
 * Text out: every function that hands out text takes (buffer, size), copies
 * the text with strncpy semantics when size > 0 (terminated only when the
 * text is shorter than size) and returns the full length of the text. A null
 * buffer is accepted only with size <= 0.
 */

/* ---- Exception callback (Part 2.101) ---- */

/* Stores the process-wide exception callback and its user data; null switches reporting off. */
void qz_set_exception_callback(QzExceptionCallback callback, void* userData);

/* ---- Solver lifecycle and callbacks (Part 2.102) ---- */

/* A new solver handle (null on error). */
BSolver* qz_create_solver(void);
/* Destroys the solver; a null handle is ignored. */
void qz_delete_solver(BSolver* solver);
/* MODELING, RUNNING, PAUSED or STOPPED (0 on error). */
QzState qz_get_state(BSolver* solver);
/* Registers a callback of the type; allowed in states Modeling or Stopped. */
void qz_add_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData);
/* Removes the first registration of the triple; true when one was removed. */
bool qz_remove_callback_2(BSolver* solver, QzCallbackType type, QzSolverCallback callback, void* userData);
/* True when the index names an expression of the model. */
bool qz_expr_check_index(BSolver* solver, int exprIndex);
/* True when the solver is not running. */
bool qz_check_not_running(BSolver* solver);

/* ---- Model building (Part 2.104) ---- */

int qz_create_native_function(BSolver* solver, QzNativeFunctionPtr func, void* userData);
int qz_create_int_constant(BSolver* solver, long long value);
int qz_create_double_constant(BSolver* solver, double value);
int qz_create_expression(BSolver* solver, QzOperator op);
int qz_nb_expressions(BSolver* solver);
int qz_nb_decisions(BSolver* solver);
int qz_get_decision(BSolver* solver, int position);
void qz_add_constraint(BSolver* solver, int expr);
void qz_remove_constraint(BSolver* solver, int position);
int qz_nb_constraints(BSolver* solver);
int qz_get_constraint(BSolver* solver, int position);
void qz_add_objective(BSolver* solver, int expr, QzObjectiveDirection direction);
void qz_remove_objective(BSolver* solver, int position);
int qz_nb_objectives(BSolver* solver);
int qz_get_objective(BSolver* solver, int position);
QzObjectiveDirection qz_get_objective_direction(BSolver* solver, int position);
int qz_nb_operands(BSolver* solver);
void qz_close(BSolver* solver);
void qz_open(BSolver* solver);
bool qz_is_closed(BSolver* solver);
int qz_model_to_string(BSolver* solver, char* buffer, int size);

/* ---- Expressions (Part 2.105) ---- */

void qz_expr_set_name(BSolver* solver, int expr, const char* name);
int qz_expr_get_name(BSolver* solver, int expr, char* buffer, int size);
void qz_expr_add_operand(BSolver* solver, int expr, int operand);
void qz_expr_set_operand(BSolver* solver, int expr, int position, int operand);
int qz_expr_get_operand(BSolver* solver, int expr, int position);
int qz_expr_nb_operands(BSolver* solver, int expr);
QzOperator qz_expr_get_operator(BSolver* solver, int expr);
bool qz_expr_is_decision(BSolver* solver, int expr);
bool qz_expr_is_constraint(BSolver* solver, int expr);
bool qz_expr_is_objective(BSolver* solver, int expr);
bool qz_expr_is_constant(BSolver* solver, int expr);

/* ---- Version banner (Part 2.106) ---- */

/* Copies the version banner by the text-out convention and returns its length. */
int qz_info(char* buffer, int size);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace tarvek */
#endif

#endif /* TARVEK_API_QZAPI_H */
