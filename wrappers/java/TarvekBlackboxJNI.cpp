// The native methods of tarvekblackbox.TarvekBlackboxJNI, bound through the
// export names Java_tarvekblackbox_TarvekBlackboxJNI_<method>: one per
// function of the black-box flat interface (method bb_<name> for
// qzbb_<name>), converting exactly as the solver's natives do, and the
// black-box hooks. Errors travel through the black-box exception callback,
// which Java routes to TarvekBlackBox.exceptionHook; it is distinct from the
// solver's.
#include <jni.h>

#include <new>

#include "JavaHooks.h"
#include "JavaText.h"
#include "api/qzapi.h"
#include "api/qzbbapi.h"

using namespace tarvekblackbox;

#define BLACKBOX_JNI(result, method) \
    extern "C" JNIEXPORT result JNICALL Java_tarvekblackbox_TarvekBlackboxJNI_##method

// Served by the solver's natives under both classes' names.
extern "C" {
JNIEXPORT jlong JNICALL Java_tarvek_TarvekJNI_get_1java_1exception_1hook_1ptr(JNIEnv* env, jclass javaClass);
JNIEXPORT void JNICALL Java_tarvek_TarvekJNI_delete_1java_1hook(JNIEnv* env, jclass javaClass, jlong hook);
JNIEXPORT jint JNICALL Java_tarvek_TarvekJNI_major_1version(JNIEnv* env, jclass javaClass);
JNIEXPORT jint JNICALL Java_tarvek_TarvekJNI_minor_1version(JNIEnv* env, jclass javaClass);
}

namespace {

BBSolver* solverOf(jlong handle) { return fromHandle<BBSolver>(handle); }
BBExternalBuffer* bufferOf(jlong handle) { return fromHandle<BBExternalBuffer>(handle); }
jboolean javaBool(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

}  // namespace

// ---- Hooks ----
BLACKBOX_JNI(jlong, create_1java_1exception_1hook)(JNIEnv* env, jclass) {
    return toHandle(new (std::nothrow) QzBBExceptionHook(env));
}
BLACKBOX_JNI(jlong, get_1java_1exception_1hook_1ptr)(JNIEnv* env, jclass javaClass) {
    return Java_tarvek_TarvekJNI_get_1java_1exception_1hook_1ptr(env, javaClass);
}
BLACKBOX_JNI(jlong, create_1java_1native_1function_1hook)(JNIEnv* env, jclass, jobject solver, jobject function) {
    return toHandle(new (std::nothrow) QzBBNativeFunctionHook(env, solver, function));
}
BLACKBOX_JNI(jlong, get_1java_1native_1function_1hook_1ptr)(JNIEnv*, jclass) {
    return functionHandle(&bbNativeFunctionTrampoline);
}
BLACKBOX_JNI(void, delete_1java_1hook)(JNIEnv* env, jclass javaClass, jlong hook) {
    Java_tarvek_TarvekJNI_delete_1java_1hook(env, javaClass, hook);
}

// ---- Arguments of the native function ----
BLACKBOX_JNI(jint, bb_1buffer_1size)(JNIEnv*, jclass, jlong solver, jlong buffer) {
    return qzbb_buffer_size(solverOf(solver), bufferOf(buffer));
}
BLACKBOX_JNI(jboolean, bb_1buffer_1is_1bool)(JNIEnv*, jclass, jlong solver, jlong buffer, jint pos) {
    return javaBool(qzbb_buffer_is_bool(solverOf(solver), bufferOf(buffer), pos));
}
BLACKBOX_JNI(jboolean, bb_1buffer_1is_1int)(JNIEnv*, jclass, jlong solver, jlong buffer, jint pos) {
    return javaBool(qzbb_buffer_is_int(solverOf(solver), bufferOf(buffer), pos));
}
BLACKBOX_JNI(jboolean, bb_1buffer_1is_1double)(JNIEnv*, jclass, jlong solver, jlong buffer, jint pos) {
    return javaBool(qzbb_buffer_is_double(solverOf(solver), bufferOf(buffer), pos));
}
BLACKBOX_JNI(jlong, bb_1buffer_1get_1int_1value)(JNIEnv*, jclass, jlong solver, jlong buffer, jint pos) {
    return qzbb_buffer_get_int_value(solverOf(solver), bufferOf(buffer), pos);
}
BLACKBOX_JNI(jdouble, bb_1buffer_1get_1double_1value)(JNIEnv*, jclass, jlong solver, jlong buffer, jint pos) {
    return qzbb_buffer_get_double_value(solverOf(solver), bufferOf(buffer), pos);
}

// ---- Solver and model ----
BLACKBOX_JNI(jlong, bb_1create_1solver)(JNIEnv*, jclass) { return toHandle(qzbb_create_solver()); }
BLACKBOX_JNI(void, bb_1delete_1solver)(JNIEnv*, jclass, jlong solver) { qzbb_delete_solver(solverOf(solver)); }
BLACKBOX_JNI(jint, bb_1get_1state)(JNIEnv*, jclass, jlong solver) { return qzbb_get_state(solverOf(solver)); }
BLACKBOX_JNI(void, bb_1solve)(JNIEnv*, jclass, jlong solver) { qzbb_solve(solverOf(solver)); }
BLACKBOX_JNI(void, bb_1stop)(JNIEnv*, jclass, jlong solver) { qzbb_stop(solverOf(solver)); }
BLACKBOX_JNI(jint, bb_1create_1int_1constant)(JNIEnv*, jclass, jlong solver, jlong value) {
    return qzbb_create_int_constant(solverOf(solver), value);
}
BLACKBOX_JNI(jint, bb_1create_1double_1constant)(JNIEnv*, jclass, jlong solver, jdouble value) {
    return qzbb_create_double_constant(solverOf(solver), value);
}
BLACKBOX_JNI(jint, bb_1create_1expression)(JNIEnv*, jclass, jlong solver, jint op) {
    return qzbb_create_expression(solverOf(solver), static_cast<QzBBOperator>(op));
}
BLACKBOX_JNI(jint, bb_1create_1native_1function)(JNIEnv*, jclass, jlong solver, jlong function, jlong userData) {
    return qzbb_create_native_function(solverOf(solver), functionFromHandle<QzBBNativeFunctionPtr>(function),
                                       fromHandle<void>(userData));
}
BLACKBOX_JNI(void, bb_1add_1objective)(JNIEnv*, jclass, jlong solver, jint expr, jint direction) {
    qzbb_add_objective(solverOf(solver), expr, static_cast<QzBBObjectiveDirection>(direction));
}
BLACKBOX_JNI(void, bb_1close)(JNIEnv*, jclass, jlong solver) { qzbb_close(solverOf(solver)); }
BLACKBOX_JNI(jboolean, bb_1is_1closed)(JNIEnv*, jclass, jlong solver) {
    return javaBool(qzbb_is_closed(solverOf(solver)));
}
BLACKBOX_JNI(void, bb_1expr_1add_1operand)(JNIEnv*, jclass, jlong solver, jint expr, jint operand) {
    qzbb_expr_add_operand(solverOf(solver), expr, operand);
}

// ---- Parameters ----
BLACKBOX_JNI(void, bb_1set_1seed)(JNIEnv*, jclass, jlong solver, jint seed) { qzbb_set_seed(solverOf(solver), seed); }
BLACKBOX_JNI(jint, bb_1get_1seed)(JNIEnv*, jclass, jlong solver) { return qzbb_get_seed(solverOf(solver)); }
BLACKBOX_JNI(void, bb_1set_1time_1limit)(JNIEnv*, jclass, jlong solver, jint seconds) {
    qzbb_set_time_limit(solverOf(solver), seconds);
}
BLACKBOX_JNI(jint, bb_1get_1time_1limit)(JNIEnv*, jclass, jlong solver) {
    return qzbb_get_time_limit(solverOf(solver));
}
BLACKBOX_JNI(void, bb_1set_1evaluation_1limit)(JNIEnv*, jclass, jlong solver, jint limit) {
    qzbb_set_evaluation_limit(solverOf(solver), limit);
}
BLACKBOX_JNI(jint, bb_1get_1evaluation_1limit)(JNIEnv*, jclass, jlong solver) {
    return qzbb_get_evaluation_limit(solverOf(solver));
}
BLACKBOX_JNI(void, bb_1set_1objective_1bound)(JNIEnv*, jclass, jlong solver, jdouble bound) {
    qzbb_set_objective_bound(solverOf(solver), bound);
}

// ---- Values and checks ----
BLACKBOX_JNI(jlong, bb_1expr_1get_1int_1value)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qzbb_expr_get_int_value(solverOf(solver), expr);
}
BLACKBOX_JNI(jdouble, bb_1expr_1get_1double_1value)(JNIEnv*, jclass, jlong solver, jint expr) {
    return qzbb_expr_get_double_value(solverOf(solver), expr);
}
BLACKBOX_JNI(jboolean, bb_1expr_1is_1bool)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qzbb_expr_is_bool(solverOf(solver), expr));
}
BLACKBOX_JNI(jboolean, bb_1expr_1is_1int)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qzbb_expr_is_int(solverOf(solver), expr));
}
BLACKBOX_JNI(jboolean, bb_1expr_1is_1double)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qzbb_expr_is_double(solverOf(solver), expr));
}
BLACKBOX_JNI(jboolean, bb_1check_1paused_1or_1stopped)(JNIEnv*, jclass, jlong solver) {
    return javaBool(qzbb_check_paused_or_stopped(solverOf(solver)));
}
BLACKBOX_JNI(jboolean, bb_1check_1not_1running)(JNIEnv*, jclass, jlong solver) {
    return javaBool(qzbb_check_not_running(solverOf(solver)));
}
BLACKBOX_JNI(jboolean, bb_1expr_1check_1index)(JNIEnv*, jclass, jlong solver, jint expr) {
    return javaBool(qzbb_expr_check_index(solverOf(solver), expr));
}

// ---- Errors, interruption and version ----
// The exception trampoline's address and a black-box exception hook form the
// pair that routes every black-box error to TarvekBlackBox.exceptionHook.
BLACKBOX_JNI(void, bb_1set_1exception_1callback)(JNIEnv*, jclass, jlong callback, jlong userData) {
    qzbb_set_exception_callback(functionFromHandle<QzBBExceptionCallback>(callback), fromHandle<void>(userData));
}
BLACKBOX_JNI(void, bb_1interrupt)(JNIEnv* env, jclass, jlong solver, jobject reason) {
    tarvek::JavaStringArgument text(env, reason);
    qzbb_interrupt(solverOf(solver), text.get());
}
BLACKBOX_JNI(jint, bb_1version)(JNIEnv* env, jclass, jobject builder) {
    return tarvek::textResult(env, builder, [](char* buffer, int size) { return qzbb_version(buffer, size); });
}
// The two solvers share one version.
BLACKBOX_JNI(jint, bb_1major_1version)(JNIEnv* env, jclass javaClass) {
    return Java_tarvek_TarvekJNI_major_1version(env, javaClass);
}
BLACKBOX_JNI(jint, bb_1minor_1version)(JNIEnv* env, jclass javaClass) {
    return Java_tarvek_TarvekJNI_minor_1version(env, javaClass);
}
