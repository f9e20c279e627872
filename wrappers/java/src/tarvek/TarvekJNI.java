package tarvek;

/**
 * The native methods of the solver: one per function of the flat interface, named after it without its
 * prefix qz_, with the same arguments and result. Handles, function addresses and user data are longs;
 * a text result is appended to the StringBuilder given last, and the method returns the full length of
 * the text (a text of 4096 bytes or more arrives cut to at most 4095). Every error is thrown as a
 * {@link QzException} once the native returns: loading this class installs {@link Tarvek#exceptionHook}
 * as the exception callback.
 */
public final class TarvekJNI {
    static {
        System.loadLibrary("tarveknativejava");
        set_exception_callback(get_java_exception_hook_ptr(), create_java_exception_hook());
    }

    private TarvekJNI() {}

    // ---- Hooks ----
    public static native long create_java_exception_hook();
    public static native long create_java_callback_hook(Tarvek solver, QzCallback callback);
    public static native long get_java_callback_hook_ptr();
    public static native long create_java_native_function_hook(Tarvek solver, QzNativeFunction function);
    public static native long get_java_native_function_hook_ptr();
    public static native void delete_java_hook(long hook);
    public static native long get_java_exception_hook_ptr();

    // ---- The solver ----
    public static native long create_solver();
    public static native void delete_solver(long solver);
    public static native int get_state(long solver);
    public static native void solve(long solver);
    public static native void compute_inconsistency(long solver);
    public static native void stop(long solver);
    public static native void interrupt(long solver, String reason);
    public static native int add_phase(long solver);
    public static native int nb_phases(long solver);
    public static native int solver_to_string(long solver, StringBuilder text);
    public static native int param_to_string(long solver, StringBuilder text);
    public static native int solver_info(long solver, StringBuilder text);
    public static native boolean check_paused_or_stopped(long solver);
    public static native boolean check_not_running(long solver);
    public static native void save_environment(long solver, String filename);
    public static native void load_environment(long solver, String filename);
    public static native void add_callback(long solver, int type, long callback, long userData);
    public static native boolean remove_callback(long solver, int type, long callback);
    public static native boolean remove_callback_2(long solver, int type, long callback, long userData);

    // ---- Parameters ----
    public static native void set_seed(long solver, int seed);
    public static native int get_seed(long solver);
    public static native void set_nb_threads(long solver, int nbThreads);
    public static native int get_nb_threads(long solver);
    public static native void set_annealing_level(long solver, int level);
    public static native int get_annealing_level(long solver);
    public static native void set_verbosity(long solver, int verbosity);
    public static native int get_verbosity(long solver);
    public static native void set_time_between_displays(long solver, int seconds);
    public static native int get_time_between_displays(long solver);
    public static native void set_time_between_ticks(long solver, int seconds);
    public static native int get_time_between_ticks(long solver);
    public static native void set_iteration_between_ticks(long solver, long iterations);
    public static native long get_iteration_between_ticks(long solver);
    public static native void set_log_file(long solver, String path);
    public static native int get_log_file(long solver, StringBuilder text);
    public static native boolean advanced_param_is_set(long solver, String name);
    public static native int get_advanced_param(long solver, String name, int defaultValue);
    public static native void set_advanced_param(long solver, String name, int value);
    public static native int get_advanced_str_param(long solver, String name, String defaultValue, StringBuilder text);
    public static native void set_advanced_str_param(long solver, String name, String value);
    public static native void set_int_objective_bound(long solver, int objective, long bound);
    public static native void set_double_objective_bound(long solver, int objective, double bound);
    public static native long get_int_objective_bound(long solver, int objective);
    public static native double get_double_objective_bound(long solver, int objective);

    // ---- The model ----
    public static native int create_int_constant(long solver, long value);
    public static native int create_double_constant(long solver, double value);
    public static native int create_expression(long solver, int operator);
    public static native int create_native_function(long solver, long function, long userData);
    public static native int nb_expressions(long solver);
    public static native int nb_decisions(long solver);
    public static native int get_decision(long solver, int position);
    public static native int get_expression_with_name(long solver, String name);
    public static native void add_constraint(long solver, int expr);
    public static native void remove_constraint(long solver, int position);
    public static native void remove_constraint_with_expr(long solver, int expr);
    public static native int nb_constraints(long solver);
    public static native int get_constraint(long solver, int position);
    public static native void add_objective(long solver, int expr, int direction);
    public static native void remove_objective(long solver, int position);
    public static native int nb_objectives(long solver);
    public static native int get_objective(long solver, int position);
    public static native int get_objective_direction(long solver, int position);
    public static native int nb_operands(long solver);
    public static native void close(long solver);
    public static native void open(long solver);
    public static native boolean is_closed(long solver);
    public static native int model_to_string(long solver, StringBuilder text);

    // ---- Expressions ----
    public static native boolean expr_check_index(long solver, int expr);
    public static native long expr_get_int_value(long solver, int expr);
    public static native double expr_get_double_value(long solver, int expr);
    public static native boolean expr_is_violated(long solver, int expr);
    public static native boolean expr_is_undefined(long solver, int expr);
    public static native void expr_set_int_value(long solver, int expr, long value);
    public static native void expr_set_double_value(long solver, int expr, double value);
    public static native boolean expr_is_named(long solver, int expr);
    public static native int expr_get_name(long solver, int expr, StringBuilder text);
    public static native void expr_set_name(long solver, int expr, String name);
    public static native int expr_info(long solver, int expr, StringBuilder text);
    public static native int expr_to_string(long solver, int expr, StringBuilder text);
    public static native int expr_nb_operands(long solver, int expr);
    public static native void expr_set_operand(long solver, int expr, int position, int operand);
    public static native void expr_add_operand(long solver, int expr, int operand);
    public static native int expr_get_operand(long solver, int expr, int position);
    public static native boolean expr_is_array(long solver, int expr);
    public static native boolean expr_is_collection(long solver, int expr);
    public static native boolean expr_is_function(long solver, int expr);
    public static native boolean expr_is_bool(long solver, int expr);
    public static native boolean expr_is_int(long solver, int expr);
    public static native boolean expr_is_double(long solver, int expr);
    public static native boolean expr_is_objective(long solver, int expr);
    public static native boolean expr_is_decision(long solver, int expr);
    public static native boolean expr_is_constraint(long solver, int expr);
    public static native boolean expr_is_constant(long solver, int expr);
    public static native int expr_get_operator(long solver, int expr);

    // ---- Arguments of native functions: the buffer is the long the function received ----
    public static native int buffer_size(long solver, long buffer);
    public static native boolean buffer_is_bool(long solver, long buffer, int position);
    public static native boolean buffer_is_int(long solver, long buffer, int position);
    public static native boolean buffer_is_double(long solver, long buffer, int position);
    public static native long buffer_get_int_value(long solver, long buffer, int position);
    public static native double buffer_get_double_value(long solver, long buffer, int position);

    // ---- Solution, collections and inconsistency ----
    public static native int get_solution_status(long solver);
    public static native void clear_solution(long solver);
    public static native void collection_clear(long solver, int expr);
    public static native void collection_add(long solver, int expr, long value);
    public static native long collection_count(long solver, int expr);
    public static native long collection_get(long solver, int expr, int position);
    public static native int collection_to_string(long solver, int expr, StringBuilder text);
    public static native int cause(long solver, int position);
    public static native int nb_causes(long solver);
    public static native int inconsistency_to_string(long solver, StringBuilder text);

    // ---- Phases ----
    public static native boolean phase_check_index(long solver, int phase);
    public static native void phase_set_optimized_objective(long solver, int phase, int objective);
    public static native int phase_get_optimized_objective(long solver, int phase);
    public static native void phase_set_iteration_limit(long solver, int phase, long limit);
    public static native long phase_get_iteration_limit(long solver, int phase);
    public static native void phase_set_time_limit(long solver, int phase, int limit);
    public static native int phase_get_time_limit(long solver, int phase);
    public static native void phase_set_enabled(long solver, int phase, boolean enabled);
    public static native boolean phase_is_enabled(long solver, int phase);
    public static native int phase_to_string(long solver, int phase, StringBuilder text);

    // ---- Statistics: phase -1 is the whole search ----
    public static native int stats_get_running_time(long solver, int phase);
    public static native long stats_get_nb_iterations(long solver, int phase);
    public static native long stats_get_nb_moves(long solver, int phase);
    public static native long stats_get_nb_accepted_moves(long solver, int phase);
    public static native long stats_get_nb_improving_moves(long solver, int phase);
    public static native long stats_get_nb_rejected_moves(long solver, int phase);
    public static native long stats_get_nb_infeasible_moves(long solver, int phase);
    public static native double stats_get_percent_accepted_moves(long solver, int phase);
    public static native double stats_get_percent_improving_moves(long solver, int phase);
    public static native double stats_get_percent_rejected_moves(long solver, int phase);
    public static native double stats_get_percent_infeasible_moves(long solver, int phase);
    public static native int stats_to_string(long solver, int phase, StringBuilder text);
    public static native int stats_info(long solver, int phase, StringBuilder text);

    // ---- Version and errors ----
    public static native int major_version();
    public static native int minor_version();
    public static native int build_date();
    public static native int version_code();
    public static native int info(StringBuilder text);
    public static native int version(StringBuilder text);
    public static native int platform(StringBuilder text);
    public static native int copyright(StringBuilder text);
    public static native void set_exception_callback(long callback, long userData);
}
