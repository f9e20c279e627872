package tarvekblackbox;

/**
 * The native methods of the black-box solver: bb_ followed by the name of each function of the black-box
 * flat interface without its prefix qzbb_, with the same arguments and result, plus its hooks. Handles,
 * function addresses and user data are longs. Every error is thrown as a {@link QzBBException} once the
 * native returns: loading this class installs {@link TarvekBlackBox#exceptionHook} as the black-box
 * exception callback, which is distinct from the solver's.
 */
public final class TarvekBlackboxJNI {
    static {
        System.loadLibrary("tarveknativejava");
        bb_set_exception_callback(get_java_exception_hook_ptr(), create_java_exception_hook());
    }

    private TarvekBlackboxJNI() {}

    // ---- Hooks ----
    public static native long create_java_exception_hook();
    public static native long get_java_exception_hook_ptr();
    public static native long create_java_native_function_hook(TarvekBlackBox solver, QzBBNativeFunction function);
    public static native long get_java_native_function_hook_ptr();
    public static native void delete_java_hook(long hook);

    // ---- Arguments of the native function: the buffer is the long the function received ----
    public static native int bb_buffer_size(long solver, long buffer);
    public static native boolean bb_buffer_is_bool(long solver, long buffer, int pos);
    public static native boolean bb_buffer_is_int(long solver, long buffer, int pos);
    public static native boolean bb_buffer_is_double(long solver, long buffer, int pos);
    public static native long bb_buffer_get_int_value(long solver, long buffer, int pos);
    public static native double bb_buffer_get_double_value(long solver, long buffer, int pos);

    // ---- Solver and model ----
    public static native long bb_create_solver();
    public static native void bb_delete_solver(long solver);
    public static native int bb_get_state(long solver);
    public static native void bb_solve(long solver);
    public static native void bb_stop(long solver);
    public static native int bb_create_int_constant(long solver, long value);
    public static native int bb_create_double_constant(long solver, double value);
    public static native int bb_create_expression(long solver, int operator);
    public static native int bb_create_native_function(long solver, long function, long userData);
    public static native void bb_add_objective(long solver, int expr, int direction);
    public static native void bb_close(long solver);
    public static native boolean bb_is_closed(long solver);
    public static native void bb_expr_add_operand(long solver, int expr, int operand);

    // ---- Parameters ----
    public static native void bb_set_seed(long solver, int seed);
    public static native int bb_get_seed(long solver);
    public static native void bb_set_time_limit(long solver, int seconds);
    public static native int bb_get_time_limit(long solver);
    public static native void bb_set_evaluation_limit(long solver, int limit);
    public static native int bb_get_evaluation_limit(long solver);
    public static native void bb_set_objective_bound(long solver, double bound);

    // ---- Values and checks ----
    public static native long bb_expr_get_int_value(long solver, int expr);
    public static native double bb_expr_get_double_value(long solver, int expr);
    public static native boolean bb_expr_is_bool(long solver, int expr);
    public static native boolean bb_expr_is_int(long solver, int expr);
    public static native boolean bb_expr_is_double(long solver, int expr);
    public static native boolean bb_check_paused_or_stopped(long solver);
    public static native boolean bb_check_not_running(long solver);
    public static native boolean bb_expr_check_index(long solver, int expr);

    // ---- Errors, interruption and version ----
    public static native void bb_set_exception_callback(long callback, long userData);
    public static native void bb_interrupt(long solver, String reason);
    public static native int bb_version(StringBuilder text);
    public static native int bb_major_version();
    public static native int bb_minor_version();
}
