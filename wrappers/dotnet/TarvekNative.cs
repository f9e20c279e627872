// The entry points of libtarveknativenet.so for platform invoke: one
// declaration per CSharp_* function, with the marshalled forms of the flat
// interfaces. Handles and argument buffers are addresses (IntPtr); booleans
// are 32-bit integers (0 or 1); texts come back through a caller buffer and
// its size, each function returning the full length of its text, so that a
// first call with a null buffer and size 0 gives the length.
//
// Callbacks, native functions and exception callbacks are delegates that the
// library calls by their function pointers: keep each delegate reachable for
// as long as the library may call it, and let no exception leave one (catch
// inside; a managed exception that unwinds through the library skips its
// clean-up).
using System;
using System.Runtime.InteropServices;

namespace Tarvek
{
    // (code, message, source file, function, line, user data) of one error.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void ExceptionCallback(int code, IntPtr message, IntPtr file, IntPtr function, int line,
                                           IntPtr userData);

    // (solver, callback type, user data); runs on the thread that called CSharp_solve.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SolverCallback(IntPtr solver, int type, IntPtr userData);

    // (solver, argument buffer, user data) -> value; runs on the solver's worker threads.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate double NativeFunction(IntPtr solver, IntPtr buffer, IntPtr userData);

    // The black-box interface's pair of the two above; the function runs on the solve thread.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void BlackBoxExceptionCallback(int code, IntPtr message, IntPtr file, IntPtr function, int line,
                                                   IntPtr userData);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate double BlackBoxFunction(IntPtr solver, IntPtr buffer, IntPtr userData);

    public static class TarvekNative
    {
        public const string Library = "tarveknativenet";

        // ---- The solver ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr CSharp_create_solver();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_delete_solver(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_state(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_solve(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_compute_inconsistency(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_stop(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_interrupt(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string reason);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_add_phase(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_phases(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_solver_to_string(IntPtr solver, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_param_to_string(IntPtr solver, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_solver_info(IntPtr solver, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_check_paused_or_stopped(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_check_not_running(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_save_environment(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string filename);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_load_environment(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string filename);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_add_callback(IntPtr solver, int type, SolverCallback callback, IntPtr userData);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_remove_callback(IntPtr solver, int type, SolverCallback callback);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_remove_callback_2(IntPtr solver, int type, SolverCallback callback, IntPtr userData);

        // ---- Parameters ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_seed(IntPtr solver, int seed);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_seed(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_nb_threads(IntPtr solver, int nbThreads);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_nb_threads(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_annealing_level(IntPtr solver, int level);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_annealing_level(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_verbosity(IntPtr solver, int verbosity);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_verbosity(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_time_between_displays(IntPtr solver, int seconds);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_time_between_displays(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_time_between_ticks(IntPtr solver, int seconds);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_time_between_ticks(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_iteration_between_ticks(IntPtr solver, long iterations);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_get_iteration_between_ticks(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_log_file(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string path);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_log_file(IntPtr solver, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_advanced_param_is_set(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_advanced_param(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name, int defaultValue);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_advanced_param(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name, int value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_advanced_str_param(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string defaultValue, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_advanced_str_param(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name, [MarshalAs(UnmanagedType.LPStr)] string value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_int_objective_bound(IntPtr solver, int objective, long bound);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_double_objective_bound(IntPtr solver, int objective, double bound);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_get_int_objective_bound(IntPtr solver, int objective);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_get_double_objective_bound(IntPtr solver, int objective);

        // ---- The model ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_create_int_constant(IntPtr solver, long value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_create_double_constant(IntPtr solver, double value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_create_expression(IntPtr solver, int op);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_create_native_function(IntPtr solver, NativeFunction func, IntPtr userData);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_expressions(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_decisions(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_decision(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_expression_with_name(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_add_constraint(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_remove_constraint(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_remove_constraint_with_expr(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_constraints(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_constraint(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_add_objective(IntPtr solver, int expr, int direction);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_remove_objective(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_objectives(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_objective(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_objective_direction(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_operands(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_close(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_open(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_is_closed(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_model_to_string(IntPtr solver, byte[] buffer, int size);

        // ---- Expressions ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_check_index(IntPtr solver, int exprIndex);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_expr_get_int_value(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_expr_get_double_value(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_violated(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_undefined(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_expr_set_int_value(IntPtr solver, int expr, long value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_expr_set_double_value(IntPtr solver, int expr, double value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_named(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_get_name(IntPtr solver, int expr, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_expr_set_name(IntPtr solver, int expr, [MarshalAs(UnmanagedType.LPStr)] string name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_info(IntPtr solver, int expr, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_to_string(IntPtr solver, int expr, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_nb_operands(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_expr_set_operand(IntPtr solver, int expr, int position, int operand);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_expr_add_operand(IntPtr solver, int expr, int operand);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_get_operand(IntPtr solver, int expr, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_array(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_collection(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_function(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_bool(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_int(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_double(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_objective(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_decision(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_constraint(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_is_constant(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_expr_get_operator(IntPtr solver, int expr);

        // ---- Arguments of native functions ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_buffer_size(IntPtr solver, IntPtr buffer);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_buffer_is_bool(IntPtr solver, IntPtr buffer, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_buffer_is_int(IntPtr solver, IntPtr buffer, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_buffer_is_double(IntPtr solver, IntPtr buffer, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_buffer_get_int_value(IntPtr solver, IntPtr buffer, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_buffer_get_double_value(IntPtr solver, IntPtr buffer, int position);

        // ---- Solution, collections and inconsistency ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_get_solution_status(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_clear_solution(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_collection_clear(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_collection_add(IntPtr solver, int expr, long value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_collection_count(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_collection_get(IntPtr solver, int expr, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_collection_to_string(IntPtr solver, int expr, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_cause(IntPtr solver, int position);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_nb_causes(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_inconsistency_to_string(IntPtr solver, byte[] buffer, int size);

        // ---- Phases ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_phase_check_index(IntPtr solver, int phaseIndex);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_phase_set_optimized_objective(IntPtr solver, int phase, int objective);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_phase_get_optimized_objective(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_phase_set_iteration_limit(IntPtr solver, int phase, long limit);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_phase_get_iteration_limit(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_phase_set_time_limit(IntPtr solver, int phase, int limit);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_phase_get_time_limit(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_phase_set_enabled(IntPtr solver, int phase, int enabled);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_phase_is_enabled(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_phase_to_string(IntPtr solver, int phase, byte[] buffer, int size);

        // ---- Statistics ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_stats_get_running_time(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_iterations(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_accepted_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_improving_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_rejected_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_stats_get_nb_infeasible_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_stats_get_percent_accepted_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_stats_get_percent_improving_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_stats_get_percent_rejected_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_stats_get_percent_infeasible_moves(IntPtr solver, int phase);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_stats_to_string(IntPtr solver, int phase, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_stats_info(IntPtr solver, int phase, byte[] buffer, int size);

        // ---- Version and errors ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_major_version();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_minor_version();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_build_date();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_version_code();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_info(byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_version(byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_platform(byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_copyright(byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_set_exception_callback(ExceptionCallback callback, IntPtr userData);

        // ---- The black-box solver ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_buffer_size(IntPtr solver, IntPtr buffer);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_buffer_is_bool(IntPtr solver, IntPtr buffer, int pos);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_buffer_is_int(IntPtr solver, IntPtr buffer, int pos);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_buffer_is_double(IntPtr solver, IntPtr buffer, int pos);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_bb_buffer_get_int_value(IntPtr solver, IntPtr buffer, int pos);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_bb_buffer_get_double_value(IntPtr solver, IntPtr buffer, int pos);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr CSharp_bb_create_solver();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_delete_solver(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_get_state(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_solve(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_stop(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_create_int_constant(IntPtr solver, long value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_create_double_constant(IntPtr solver, double value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_create_expression(IntPtr solver, int op);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_create_native_function(IntPtr solver, BlackBoxFunction function, IntPtr userData);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_add_objective(IntPtr solver, int expr, int direction);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_close(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_is_closed(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_expr_add_operand(IntPtr solver, int expr, int operand);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_set_seed(IntPtr solver, int seed);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_get_seed(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_set_time_limit(IntPtr solver, int seconds);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_get_time_limit(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_set_evaluation_limit(IntPtr solver, int limit);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_get_evaluation_limit(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern long CSharp_bb_expr_get_int_value(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern double CSharp_bb_expr_get_double_value(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_set_exception_callback(BlackBoxExceptionCallback callback, IntPtr userData);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_major_version();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_version(byte[] buffer, int size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_interrupt(IntPtr solver, [MarshalAs(UnmanagedType.LPStr)] string message);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_expr_is_bool(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_expr_is_int(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_expr_is_double(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_check_paused_or_stopped(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_check_not_running(IntPtr solver);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_expr_check_index(IntPtr solver, int expr);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void CSharp_bb_set_objective_bound(IntPtr solver, double bound);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int CSharp_bb_minor_version();
    }
}
