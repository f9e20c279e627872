// The native methods of tarvek.TarvekJNI: one per function of the flat
// interface, bound by the virtual machine through its export name
// Java_tarvek_TarvekJNI_<method> (an underscore of the method name is written
// _1). Each converts its arguments, calls the flat function compiled into
// this library and converts the result back; errors travel through the
// exception callback, which Java routes to Tarvek.exceptionHook. Handles,
// function addresses and user data are Java longs; booleans are jboolean;
// string arguments are any object whose toString() gives the text; a text
// result is appended to a StringBuilder and its full length returned.
#include <jni.h>

#include <new>

#include "JavaHooks.h"
#include "JavaText.h"
#include "api/qzapi.h"

using namespace tarvek;

#define TARVEK_JNI(result, method) extern "C" JNIEXPORT result JNICALL Java_tarvek_TarvekJNI_##method

namespace {

BSolver* solverOf(jlong handle) { return fromHandle<BSolver>(handle); }
ExternalBuffer* bufferOf(jlong handle) { return fromHandle<ExternalBuffer>(handle); }
jboolean javaBool(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

}  // namespace

// ---- Hooks ----
TARVEK_JNI(jlong, create_1java_1exception_1hook)(JNIEnv* env, jclass) {
    return toHandle(new (std::nothrow) QzExceptionHook(env, "tarvek/Tarvek"));
}
TARVEK_JNI(jlong, get_1java_1exception_1hook_1ptr)(JNIEnv*, jclass) { return functionHandle(&exceptionTrampoline); }
TARVEK_JNI(jlong, create_1java_1callback_1hook)(JNIEnv* env, jclass, jobject solver, jobject callback) {
    return toHandle(new (std::nothrow) QzCallbackHook(env, solver, callback));
}
TARVEK_JNI(jlong, get_1java_1callback_1hook_1ptr)(JNIEnv*, jclass) { return functionHandle(&callbackTrampoline); }
TARVEK_JNI(jlong, create_1java_1native_1function_1hook)(JNIEnv* env, jclass, jobject solver, jobject function) {
    return toHandle(new (std::nothrow) QzNativeFunctionHook(env, solver, function));
}
TARVEK_JNI(jlong, get_1java_1native_1function_1hook_1ptr)(JNIEnv*, jclass) {
    return functionHandle(&nativeFunctionTrampoline);
}
TARVEK_JNI(void, delete_1java_1hook)(JNIEnv*, jclass, jlong hook) { delete fromHandle<QzHook>(hook); }

// ---- The solver ----
TARVEK_JNI(jlong, create_1solver)(JNIEnv*, jclass) { return toHandle(qz_create_solver()); }
TARVEK_JNI(void, delete_1solver)(JNIEnv*, jclass, jlong solver) { qz_delete_solver(solverOf(solver)); }
TARVEK_JNI(jint, get_1state)(JNIEnv*, jclass, jlong solver) { return qz_get_state(solverOf(solver)); }
TARVEK_JNI(void, solve)(JNIEnv*, jclass, jlong solver) { qz_solve(solverOf(solver)); }
TARVEK_JNI(void, compute_1inconsistency)(JNIEnv*, jclass, jlong solver) {
    qz_compute_inconsistency(solverOf(solver));
}
TARVEK_JNI(void, stop)(JNIEnv*, jclass, jlong solver) { qz_stop(solverOf(solver)); }
TARVEK_JNI(void, interrupt)(JNIEnv* env, jclass, jlong solver, jobject reason) {
    JavaStringArgument text(env, reason);
    qz_interrupt(solverOf(solver), text.get());
}
TARVEK_JNI(jint, add_1phase)(JNIEnv*, jclass, jlong solver) { return qz_add_phase(solverOf(solver)); }
TARVEK_JNI(jint, nb_1phases)(JNIEnv*, jclass, jlong solver) { return qz_nb_phases(solverOf(solver)); }
TARVEK_JNI(jint, solver_1to_1string)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_solver_to_string(solverOf(solver), buffer, size);
    });
}
TARVEK_JNI(jint, param_1to_1string)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_param_to_string(solverOf(solver), buffer, size);
    });
}
TARVEK_JNI(jint, solver_1info)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_solver_info(solverOf(solver), buffer, size); });
}
TARVEK_JNI(jboolean, check_1paused_1or_1stopped)(JNIEnv*, jclass, jlong solver) {
    return javaBool(qz_check_paused_or_stopped(solverOf(solver)));
}
TARVEK_JNI(jboolean, check_1not_1running)(JNIEnv*, jclass, jlong solver) {
    return javaBool(qz_check_not_running(solverOf(solver)));
}
TARVEK_JNI(void, save_1environment)(JNIEnv* env, jclass, jlong solver, jobject filename) {
    JavaStringArgument text(env, filename);
    qz_save_environment(solverOf(solver), text.get());
}
TARVEK_JNI(void, load_1environment)(JNIEnv* env, jclass, jlong solver, jobject filename) {
    JavaStringArgument text(env, filename);
    qz_load_environment(solverOf(solver), text.get());
}
TARVEK_JNI(void, add_1callback)(JNIEnv*, jclass, jlong solver, jint type, jlong callback, jlong userData) {
    qz_add_callback(solverOf(solver), static_cast<QzCallbackType>(type), functionFromHandle<QzSolverCallback>(callback),
                    fromHandle<void>(userData));
}
TARVEK_JNI(jboolean, remove_1callback)(JNIEnv*, jclass, jlong solver, jint type, jlong callback) {
    return javaBool(qz_remove_callback(solverOf(solver), static_cast<QzCallbackType>(type),
                                       functionFromHandle<QzSolverCallback>(callback)));
}
TARVEK_JNI(jboolean, remove_1callback_12)(JNIEnv*, jclass, jlong solver, jint type, jlong callback, jlong userData) {
    return javaBool(qz_remove_callback_2(solverOf(solver), static_cast<QzCallbackType>(type),
                                         functionFromHandle<QzSolverCallback>(callback), fromHandle<void>(userData)));
}

// ---- Parameters ----
TARVEK_JNI(void, set_1seed)(JNIEnv*, jclass, jlong solver, jint seed) { qz_set_seed(solverOf(solver), seed); }
TARVEK_JNI(jint, get_1seed)(JNIEnv*, jclass, jlong solver) { return qz_get_seed(solverOf(solver)); }
TARVEK_JNI(void, set_1nb_1threads)(JNIEnv*, jclass, jlong solver, jint threads) {
    qz_set_nb_threads(solverOf(solver), threads);
}
TARVEK_JNI(jint, get_1nb_1threads)(JNIEnv*, jclass, jlong solver) { return qz_get_nb_threads(solverOf(solver)); }
TARVEK_JNI(void, set_1annealing_1level)(JNIEnv*, jclass, jlong solver, jint level) {
    qz_set_annealing_level(solverOf(solver), level);
}
TARVEK_JNI(jint, get_1annealing_1level)(JNIEnv*, jclass, jlong solver) {
    return qz_get_annealing_level(solverOf(solver));
}
TARVEK_JNI(void, set_1verbosity)(JNIEnv*, jclass, jlong solver, jint verbosity) {
    qz_set_verbosity(solverOf(solver), verbosity);
}
TARVEK_JNI(jint, get_1verbosity)(JNIEnv*, jclass, jlong solver) { return qz_get_verbosity(solverOf(solver)); }
TARVEK_JNI(void, set_1time_1between_1displays)(JNIEnv*, jclass, jlong solver, jint seconds) {
    qz_set_time_between_displays(solverOf(solver), seconds);
}
TARVEK_JNI(jint, get_1time_1between_1displays)(JNIEnv*, jclass, jlong solver) {
    return qz_get_time_between_displays(solverOf(solver));
}
TARVEK_JNI(void, set_1time_1between_1ticks)(JNIEnv*, jclass, jlong solver, jint seconds) {
    qz_set_time_between_ticks(solverOf(solver), seconds);
}
TARVEK_JNI(jint, get_1time_1between_1ticks)(JNIEnv*, jclass, jlong solver) {
    return qz_get_time_between_ticks(solverOf(solver));
}
TARVEK_JNI(void, set_1iteration_1between_1ticks)(JNIEnv*, jclass, jlong solver, jlong iterations) {
    qz_set_iteration_between_ticks(solverOf(solver), iterations);
}
TARVEK_JNI(jlong, get_1iteration_1between_1ticks)(JNIEnv*, jclass, jlong solver) {
    return qz_get_iteration_between_ticks(solverOf(solver));
}
TARVEK_JNI(void, set_1log_1file)(JNIEnv* env, jclass, jlong solver, jobject path) {
    JavaStringArgument text(env, path);
    qz_set_log_file(solverOf(solver), text.get());
}
TARVEK_JNI(jint, get_1log_1file)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_get_log_file(solverOf(solver), buffer, size); });
}
TARVEK_JNI(jboolean, advanced_1param_1is_1set)(JNIEnv* env, jclass, jlong solver, jobject name) {
    JavaStringArgument text(env, name);
    return javaBool(qz_advanced_param_is_set(solverOf(solver), text.get()));
}
TARVEK_JNI(jint, get_1advanced_1param)(JNIEnv* env, jclass, jlong solver, jobject name, jint defaultValue) {
    JavaStringArgument text(env, name);
    return qz_get_advanced_param(solverOf(solver), text.get(), defaultValue);
}
TARVEK_JNI(void, set_1advanced_1param)(JNIEnv* env, jclass, jlong solver, jobject name, jint value) {
    JavaStringArgument text(env, name);
    qz_set_advanced_param(solverOf(solver), text.get(), value);
}
TARVEK_JNI(jint, get_1advanced_1str_1param)(JNIEnv* env, jclass, jlong solver, jobject name, jobject defaultValue,
                                            jobject builder) {
    JavaStringArgument nameText(env, name);
    JavaStringArgument defaultText(env, defaultValue);
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_get_advanced_str_param(solverOf(solver), nameText.get(), defaultText.get(), buffer, size);
    });
}
TARVEK_JNI(void, set_1advanced_1str_1param)(JNIEnv* env, jclass, jlong solver, jobject name, jobject value) {
    JavaStringArgument nameText(env, name);
    JavaStringArgument valueText(env, value);
    qz_set_advanced_str_param(solverOf(solver), nameText.get(), valueText.get());
}
TARVEK_JNI(void, set_1int_1objective_1bound)(JNIEnv*, jclass, jlong solver, jint objective, jlong bound) {
    qz_set_int_objective_bound(solverOf(solver), objective, bound);
}
TARVEK_JNI(void, set_1double_1objective_1bound)(JNIEnv*, jclass, jlong solver, jint objective, jdouble bound) {
    qz_set_double_objective_bound(solverOf(solver), objective, bound);
}
TARVEK_JNI(jlong, get_1int_1objective_1bound)(JNIEnv*, jclass, jlong solver, jint objective) {
    return qz_get_int_objective_bound(solverOf(solver), objective);
}
TARVEK_JNI(jdouble, get_1double_1objective_1bound)(JNIEnv*, jclass, jlong solver, jint objective) {
    return qz_get_double_objective_bound(solverOf(solver), objective);
}

// ---- The model ----
TARVEK_JNI(jint, create_1int_1constant)(JNIEnv*, jclass, jlong solver, jlong value) {
    return qz_create_int_constant(solverOf(solver), value);
}
TARVEK_JNI(jint, create_1double_1constant)(JNIEnv*, jclass, jlong solver, jdouble value) {
    return qz_create_double_constant(solverOf(solver), value);
}
TARVEK_JNI(jint, create_1expression)(JNIEnv*, jclass, jlong solver, jint op) {
    return qz_create_expression(solverOf(solver), static_cast<QzOperator>(op));
}
TARVEK_JNI(jint, create_1native_1function)(JNIEnv*, jclass, jlong solver, jlong function, jlong userData) {
    return qz_create_native_function(solverOf(solver), functionFromHandle<QzNativeFunctionPtr>(function),
                                     fromHandle<void>(userData));
}
TARVEK_JNI(jint, nb_1expressions)(JNIEnv*, jclass, jlong solver) { return qz_nb_expressions(solverOf(solver)); }
TARVEK_JNI(jint, nb_1decisions)(JNIEnv*, jclass, jlong solver) { return qz_nb_decisions(solverOf(solver)); }
TARVEK_JNI(jint, get_1decision)(JNIEnv*, jclass, jlong solver, jint position) {
    return qz_get_decision(solverOf(solver), position);
}
TARVEK_JNI(jint, get_1expression_1with_1name)(JNIEnv* env, jclass, jlong solver, jobject name) {
    JavaStringArgument text(env, name);
    return qz_get_expression_with_name(solverOf(solver), text.get());
}
TARVEK_JNI(void, add_1constraint)(JNIEnv*, jclass, jlong solver, jint expr) {
    qz_add_constraint(solverOf(solver), expr);
}
TARVEK_JNI(void, remove_1constraint)(JNIEnv*, jclass, jlong solver, jint position) {
    qz_remove_constraint(solverOf(solver), position);
}
TARVEK_JNI(void, remove_1constraint_1with_1expr)(JNIEnv*, jclass, jlong solver, jint expr) {
    qz_remove_constraint_with_expr(solverOf(solver), expr);
}
TARVEK_JNI(jint, nb_1constraints)(JNIEnv*, jclass, jlong solver) { return qz_nb_constraints(solverOf(solver)); }
TARVEK_JNI(jint, get_1constraint)(JNIEnv*, jclass, jlong solver, jint position) {
    return qz_get_constraint(solverOf(solver), position);
}
TARVEK_JNI(void, add_1objective)(JNIEnv*, jclass, jlong solver, jint expr, jint direction) {
    qz_add_objective(solverOf(solver), expr, static_cast<QzObjectiveDirection>(direction));
}
TARVEK_JNI(void, remove_1objective)(JNIEnv*, jclass, jlong solver, jint position) {
    qz_remove_objective(solverOf(solver), position);
}
TARVEK_JNI(jint, nb_1objectives)(JNIEnv*, jclass, jlong solver) { return qz_nb_objectives(solverOf(solver)); }
TARVEK_JNI(jint, get_1objective)(JNIEnv*, jclass, jlong solver, jint position) {
    return qz_get_objective(solverOf(solver), position);
}
TARVEK_JNI(jint, get_1objective_1direction)(JNIEnv*, jclass, jlong solver, jint position) {
    return qz_get_objective_direction(solverOf(solver), position);
}
TARVEK_JNI(jint, nb_1operands)(JNIEnv*, jclass, jlong solver) { return qz_nb_operands(solverOf(solver)); }
TARVEK_JNI(void, close)(JNIEnv*, jclass, jlong solver) { qz_close(solverOf(solver)); }
TARVEK_JNI(void, open)(JNIEnv*, jclass, jlong solver) { qz_open(solverOf(solver)); }
TARVEK_JNI(jboolean, is_1closed)(JNIEnv*, jclass, jlong solver) { return javaBool(qz_is_closed(solverOf(solver))); }
TARVEK_JNI(jint, model_1to_1string)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_model_to_string(solverOf(solver), buffer, size); });
}

// ---- Expressions ----
TARVEK_JNI(jboolean, expr_1check_1index)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_check_index(solverOf(solver), expr));
}
TARVEK_JNI(jlong, expr_1get_1int_1value)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qz_expr_get_int_value(solverOf(solver), expr);
}
TARVEK_JNI(jdouble, expr_1get_1double_1value)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qz_expr_get_double_value(solverOf(solver), expr);
}
TARVEK_JNI(jboolean, expr_1is_1violated)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_violated(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1undefined)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_undefined(solverOf(solver), expr));
}
TARVEK_JNI(void, expr_1set_1int_1value)(JNIEnv*, jclass, jlong solver, jint expr, jlong value) {
    qz_expr_set_int_value(solverOf(solver), expr, value);
}
TARVEK_JNI(void, expr_1set_1double_1value)(JNIEnv*, jclass, jlong solver, jint expr, jdouble value) {
    qz_expr_set_double_value(solverOf(solver), expr, value);
}
TARVEK_JNI(jboolean, expr_1is_1named)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_named(solverOf(solver), expr));
}
TARVEK_JNI(jint, expr_1get_1name)(JNIEnv* env, jclass, jlong solver, jint expr, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_expr_get_name(solverOf(solver), expr, buffer, size); });
}
TARVEK_JNI(void, expr_1set_1name)(JNIEnv* env, jclass, jlong solver, jint expr, jobject name) {
    JavaStringArgument text(env, name);
    qz_expr_set_name(solverOf(solver), expr, text.get());
}
TARVEK_JNI(jint, expr_1info)(JNIEnv* env, jclass, jlong solver, jint expr, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_expr_info(solverOf(solver), expr, buffer, size); });
}
TARVEK_JNI(jint, expr_1to_1string)(JNIEnv* env, jclass, jlong solver, jint expr, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_expr_to_string(solverOf(solver), expr, buffer, size); });
}
TARVEK_JNI(jint, expr_1nb_1operands)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qz_expr_nb_operands(solverOf(solver), expr);
}
TARVEK_JNI(void, expr_1set_1operand)(JNIEnv*, jclass, jlong solver, jint expr, jint position, jint operand) {
    qz_expr_set_operand(solverOf(solver), expr, position, operand);
}
TARVEK_JNI(void, expr_1add_1operand)(JNIEnv*, jclass, jlong solver, jint expr, jint operand) {
    qz_expr_add_operand(solverOf(solver), expr, operand);
}
TARVEK_JNI(jint, expr_1get_1operand)(JNIEnv*, jclass, jlong solver, jint expr, jint position) {
    return qz_expr_get_operand(solverOf(solver), expr, position);
}
TARVEK_JNI(jboolean, expr_1is_1array)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_array(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1collection)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_collection(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1function)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_function(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1bool)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_bool(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1int)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_int(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1double)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_double(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1objective)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_objective(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1decision)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_decision(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1constraint)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_constraint(solverOf(solver), expr));
}
TARVEK_JNI(jboolean, expr_1is_1constant)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qz_expr_is_constant(solverOf(solver), expr));
}
TARVEK_JNI(jint, expr_1get_1operator)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qz_expr_get_operator(solverOf(solver), expr);
}

// ---- Arguments of native functions: the buffer is the long that nativeFunctionHook received ----
TARVEK_JNI(jint, buffer_1size)(JNIEnv*, jclass, jlong solver, jlong buffer) {
    return qz_buffer_size(solverOf(solver), bufferOf(buffer));
}
TARVEK_JNI(jboolean, buffer_1is_1bool)(JNIEnv*, jclass, jlong solver, jlong buffer, jint position) {
    return javaBool(qz_buffer_is_bool(solverOf(solver), bufferOf(buffer), position));
}
TARVEK_JNI(jboolean, buffer_1is_1int)(JNIEnv*, jclass, jlong solver, jlong buffer, jint position) {
    return javaBool(qz_buffer_is_int(solverOf(solver), bufferOf(buffer), position));
}
TARVEK_JNI(jboolean, buffer_1is_1double)(JNIEnv*, jclass, jlong solver, jlong buffer, jint position) {
    return javaBool(qz_buffer_is_double(solverOf(solver), bufferOf(buffer), position));
}
TARVEK_JNI(jlong, buffer_1get_1int_1value)(JNIEnv*, jclass, jlong solver, jlong buffer, jint position) {
    return qz_buffer_get_int_value(solverOf(solver), bufferOf(buffer), position);
}
TARVEK_JNI(jdouble, buffer_1get_1double_1value)(JNIEnv*, jclass, jlong solver, jlong buffer, jint position) {
    return qz_buffer_get_double_value(solverOf(solver), bufferOf(buffer), position);
}

// ---- Solution, collections and inconsistency ----
TARVEK_JNI(jint, get_1solution_1status)(JNIEnv*, jclass, jlong solver) {
    return qz_get_solution_status(solverOf(solver));
}
TARVEK_JNI(void, clear_1solution)(JNIEnv*, jclass, jlong solver) { qz_clear_solution(solverOf(solver)); }
TARVEK_JNI(void, collection_1clear)(JNIEnv*, jclass, jlong solver, jint expr) {
    qz_collection_clear(solverOf(solver), expr);
}
TARVEK_JNI(void, collection_1add)(JNIEnv*, jclass, jlong solver, jint expr, jlong value) {
    qz_collection_add(solverOf(solver), expr, value);
}
TARVEK_JNI(jlong, collection_1count)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qz_collection_count(solverOf(solver), expr);
}
TARVEK_JNI(jlong, collection_1get)(JNIEnv*, jclass, jlong solver, jint expr, jint position) {
    return qz_collection_get(solverOf(solver), expr, position);
}
TARVEK_JNI(jint, collection_1to_1string)(JNIEnv* env, jclass, jlong solver, jint expr, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_collection_to_string(solverOf(solver), expr, buffer, size);
    });
}
TARVEK_JNI(jint, cause)(JNIEnv*, jclass, jlong solver, jint position) { return qz_cause(solverOf(solver), position); }
TARVEK_JNI(jint, nb_1causes)(JNIEnv*, jclass, jlong solver) { return qz_nb_causes(solverOf(solver)); }
TARVEK_JNI(jint, inconsistency_1to_1string)(JNIEnv* env, jclass, jlong solver, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_inconsistency_to_string(solverOf(solver), buffer, size);
    });
}

// ---- Phases ----
TARVEK_JNI(jboolean, phase_1check_1index)(JNIEnv*, jclass, jlong solver, jint phase) {
    return javaBool(qz_phase_check_index(solverOf(solver), phase));
}
TARVEK_JNI(void, phase_1set_1optimized_1objective)(JNIEnv*, jclass, jlong solver, jint phase, jint objective) {
    qz_phase_set_optimized_objective(solverOf(solver), phase, objective);
}
TARVEK_JNI(jint, phase_1get_1optimized_1objective)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_phase_get_optimized_objective(solverOf(solver), phase);
}
TARVEK_JNI(void, phase_1set_1iteration_1limit)(JNIEnv*, jclass, jlong solver, jint phase, jlong limit) {
    qz_phase_set_iteration_limit(solverOf(solver), phase, limit);
}
TARVEK_JNI(jlong, phase_1get_1iteration_1limit)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_phase_get_iteration_limit(solverOf(solver), phase);
}
TARVEK_JNI(void, phase_1set_1time_1limit)(JNIEnv*, jclass, jlong solver, jint phase, jint limit) {
    qz_phase_set_time_limit(solverOf(solver), phase, limit);
}
TARVEK_JNI(jint, phase_1get_1time_1limit)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_phase_get_time_limit(solverOf(solver), phase);
}
// Any non-zero byte enables the phase.
TARVEK_JNI(void, phase_1set_1enabled)(JNIEnv*, jclass, jlong solver, jint phase, jboolean enabled) {
    qz_phase_set_enabled(solverOf(solver), phase, enabled != 0);
}
TARVEK_JNI(jboolean, phase_1is_1enabled)(JNIEnv*, jclass, jlong solver, jint phase) {
    return javaBool(qz_phase_is_enabled(solverOf(solver), phase));
}
TARVEK_JNI(jint, phase_1to_1string)(JNIEnv* env, jclass, jlong solver, jint phase, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_phase_to_string(solverOf(solver), phase, buffer, size);
    });
}

// ---- Statistics: phase -1 is the whole search ----
TARVEK_JNI(jint, stats_1get_1running_1time)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_running_time(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1iterations)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_iterations(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_moves(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1accepted_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_accepted_moves(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1improving_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_improving_moves(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1rejected_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_rejected_moves(solverOf(solver), phase);
}
TARVEK_JNI(jlong, stats_1get_1nb_1infeasible_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_nb_infeasible_moves(solverOf(solver), phase);
}
TARVEK_JNI(jdouble, stats_1get_1percent_1accepted_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_percent_accepted_moves(solverOf(solver), phase);
}
TARVEK_JNI(jdouble, stats_1get_1percent_1improving_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_percent_improving_moves(solverOf(solver), phase);
}
TARVEK_JNI(jdouble, stats_1get_1percent_1rejected_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_percent_rejected_moves(solverOf(solver), phase);
}
TARVEK_JNI(jdouble, stats_1get_1percent_1infeasible_1moves)(JNIEnv*, jclass, jlong solver, jint phase) {
    return qz_stats_get_percent_infeasible_moves(solverOf(solver), phase);
}
TARVEK_JNI(jint, stats_1to_1string)(JNIEnv* env, jclass, jlong solver, jint phase, jobject builder) {
    return textResult(env, builder, [&](char* buffer, int size) {
        return qz_stats_to_string(solverOf(solver), phase, buffer, size);
    });
}
TARVEK_JNI(jint, stats_1info)(JNIEnv* env, jclass, jlong solver, jint phase, jobject builder) {
    return textResult(env, builder,
                      [&](char* buffer, int size) { return qz_stats_info(solverOf(solver), phase, buffer, size); });
}

// ---- Version and errors ----
TARVEK_JNI(jint, major_1version)(JNIEnv*, jclass) { return qz_major_version(); }
TARVEK_JNI(jint, minor_1version)(JNIEnv*, jclass) { return qz_minor_version(); }
TARVEK_JNI(jint, build_1date)(JNIEnv*, jclass) { return qz_build_date(); }
TARVEK_JNI(jint, version_1code)(JNIEnv*, jclass) { return qz_version_code(); }
TARVEK_JNI(jint, info)(JNIEnv* env, jclass, jobject builder) {
    return textResult(env, builder, [](char* buffer, int size) { return qz_info(buffer, size); });
}
TARVEK_JNI(jint, version)(JNIEnv* env, jclass, jobject builder) {
    return textResult(env, builder, [](char* buffer, int size) { return qz_version(buffer, size); });
}
TARVEK_JNI(jint, platform)(JNIEnv* env, jclass, jobject builder) {
    return textResult(env, builder, [](char* buffer, int size) { return qz_platform(buffer, size); });
}
TARVEK_JNI(jint, copyright)(JNIEnv* env, jclass, jobject builder) {
    return textResult(env, builder, [](char* buffer, int size) { return qz_copyright(buffer, size); });
}
// The exception trampoline's address and an exception hook form the pair
// that routes every error to Tarvek.exceptionHook.
TARVEK_JNI(void, set_1exception_1callback)(JNIEnv*, jclass, jlong callback, jlong userData) {
    qz_set_exception_callback(functionFromHandle<QzExceptionCallback>(callback), fromHandle<void>(userData));
}
