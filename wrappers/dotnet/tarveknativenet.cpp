// The entry points of the .NET library: every function of the flat interface
// and of the black-box interface once more, as a plain C function named
// CSharp_ + the name without its prefix, for platform invoke. Each forwards
// its arguments unchanged; a boolean result widens to a 32-bit 0 or 1, and
// the flag of CSharp_phase_set_enabled arrives as a 32-bit integer.
//
// No C++ exception may reach the .NET runtime. The flat functions catch
// everything but what their exception callback throws, so the two callbacks
// that the .NET side installs are called through a guard that swallows it:
// the flat function then returns its neutral value as usual.
#include <cstdint>

#include "api/qzapi.h"
#include "api/qzbbapi.h"

// The C linkage keeps the plain name in the export table, where platform invoke looks an entry
// point up by its string; a mangled C++ name would not be found. It also rules out overloads, so
// two variants of one operation need two names here. The visibility attribute exports the function
// even when the library is built with hidden symbols by default.
#define CSHARP_API extern "C" __attribute__((visibility("default")))

using namespace tarvek;
using namespace tarvekblackbox;

namespace {

// Pairs a .NET callback with its user data so that both travel through the single void pointer an
// exception callback receives. It is a template because the flat and the black-box interface have
// different callback types. It owns neither pointer.
template <typename Callback>
struct HostCallback {
    // Null means that no callback is installed, which callHost tests before it calls.
    Callback callback = nullptr;
    // Opaque here: stored as given and handed back to the callback unchanged.
    void* userData = nullptr;
};

// The pairs are static objects because qz_set_exception_callback and its black-box counterpart are
// given their addresses, which must stay valid after the installing call has returned. Installing
// another callback overwrites the contents while the registered address stays the same. There is
// one pair per interface, not one per solver, so a callback serves every solver of that interface.
HostCallback<QzExceptionCallback> flatHost;
HostCallback<QzBBExceptionCallback> blackboxHost;

// The guard shared by both interfaces. Callback appears in no parameter type, since the pair
// arrives as a void pointer, so the compiler cannot deduce it and each caller has to name both
// template arguments.
template <typename Code, typename Callback>
void callHost(Code code, const char* message, const char* file, const char* function, int line, void* host) {
    // The void pointer carries no type, so this cast is right only if the trampoline was
    // registered with the pair of its own interface: callFlatHost with flatHost, callBlackboxHost
    // with blackboxHost. The compiler would accept a swap. The pair is copied first, so a callback
    // that installs another one while it runs does not change the call in progress.
    const HostCallback<Callback> target = *static_cast<const HostCallback<Callback>*>(host);
    // Removing a callback empties the pair before the trampoline is withdrawn, so the trampoline
    // can meet a null callback; the report is then dropped instead of calling through a null
    // pointer.
    if (target.callback == nullptr) return;
    // Without this block, an exception from the callback would pass through the flat function,
    // which does not catch that one, and reach the noexcept entry point, where C++ ends the
    // process with std::terminate.
    try {
        // The callback gets the user data stored by the .NET side, not the host pointer, which is
        // only the address of the pair.
        target.callback(code, message, file, function, line, target.userData);
    } catch (...) {
        // The report has reached the host; the error stays reported.
    }
}

// An ordinary function with the signature that qz_set_exception_callback expects, so that its
// address can be registered in place of the .NET callback. With callback C and user data D
// installed, an error calls this with host equal to &flatHost, and callHost ends up calling C with
// the same five report arguments followed by D.
void callFlatHost(QzErrorCode code, const char* message, const char* file, const char* function, int line,
                  void* host) {
    callHost<QzErrorCode, QzExceptionCallback>(code, message, file, function, line, host);
}

// The black-box twin of callFlatHost. It is separate because the error code and the callback have
// types of their own there, and it must be registered with blackboxHost only.
void callBlackboxHost(QzBBErrorCode code, const char* message, const char* file, const char* function, int line,
                      void* host) {
    callHost<QzBBErrorCode, QzBBExceptionCallback>(code, message, file, function, line, host);
}

}  // namespace

// ---- The solver ----
CSHARP_API BSolver* CSharp_create_solver() noexcept { return qz_create_solver(); }
// The garbage collector knows nothing of a native solver, so .NET has to call this once for each
// pointer from CSharp_create_solver and must not pass that pointer to any entry point afterwards.
CSHARP_API void CSharp_delete_solver(BSolver* solver) noexcept { qz_delete_solver(solver); }
// The enum crosses as its plain integer, so the C# enum must have the same underlying width and
// the same numeric values; platform invoke checks neither. The same holds for the other enums
// passed or returned below.
CSHARP_API QzState CSharp_get_state(BSolver* solver) noexcept { return qz_get_state(solver); }
// There is no result to test: a failure during the solve, such as one raised inside a callback,
// reaches .NET through the installed exception callback, not through this call's return.
CSHARP_API void CSharp_solve(BSolver* solver) noexcept { qz_solve(solver); }
CSHARP_API void CSharp_compute_inconsistency(BSolver* solver) noexcept { qz_compute_inconsistency(solver); }
CSHARP_API void CSharp_stop(BSolver* solver) noexcept { qz_stop(solver); }
// If .NET passes a managed string, the marshaller's native copy lives only until the call returns.
// This holds for the other string arguments too.
CSHARP_API void CSharp_interrupt(BSolver* solver, const char* reason) noexcept { qz_interrupt(solver, reason); }
CSHARP_API int CSharp_add_phase(BSolver* solver) noexcept { return qz_add_phase(solver); }
CSHARP_API int CSharp_nb_phases(BSolver* solver) noexcept { return qz_nb_phases(solver); }
// Text comes back in a buffer that the caller allocates and keeps, so no native memory has to be
// released by .NET. A char pointer returned as a C# string would instead be freed by the
// marshaller, with an allocator that need not match. The other functions with a buffer and a size
// follow the same pattern, and the int result is passed through untouched.
CSHARP_API int CSharp_solver_to_string(BSolver* solver, char* buffer, int size) noexcept {
    return qz_solver_to_string(solver, buffer, size);
}
CSHARP_API int CSharp_param_to_string(BSolver* solver, char* buffer, int size) noexcept {
    return qz_param_to_string(solver, buffer, size);
}
CSHARP_API int CSharp_solver_info(BSolver* solver, char* buffer, int size) noexcept {
    return qz_solver_info(solver, buffer, size);
}
// The result is 32 bits wide because platform invoke by default reads a bool as a four-byte value,
// while a C++ bool fills one byte and would leave the other three undefined. Returning int32_t
// makes the conversion happen here, so the C# side reads exactly 0 or 1.
CSHARP_API int32_t CSharp_check_paused_or_stopped(BSolver* solver) noexcept {
    return qz_check_paused_or_stopped(solver);
}
CSHARP_API int32_t CSharp_check_not_running(BSolver* solver) noexcept { return qz_check_not_running(solver); }
CSHARP_API void CSharp_save_environment(BSolver* solver, const char* filename) noexcept {
    qz_save_environment(solver, filename);
}
CSHARP_API void CSharp_load_environment(BSolver* solver, const char* filename) noexcept {
    qz_load_environment(solver, filename);
}
// The function pointer is passed on directly, without a pair such as flatHost. When it stems from
// a delegate, nothing on the native side keeps that delegate alive, so .NET has to hold a
// reference for as long as the callback can still be called; otherwise the collector may free the
// code the pointer leads to.
CSHARP_API void CSharp_add_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback,
                                    void* userData) noexcept {
    qz_add_callback(solver, type, callback, userData);
}
// The callback is identified by its pointer value. .NET therefore has to pass the very delegate it
// registered: a second delegate made from the same method is marshalled to a different pointer and
// would not match.
CSHARP_API int32_t CSharp_remove_callback(BSolver* solver, QzCallbackType type, QzSolverCallback callback) noexcept {
    return qz_remove_callback(solver, type, callback);
}
// The variant that also takes the user data. It has a numbered name because C linkage allows no
// overload of CSharp_remove_callback.
CSHARP_API int32_t CSharp_remove_callback_2(BSolver* solver, QzCallbackType type, QzSolverCallback callback,
                                            void* userData) noexcept {
    return qz_remove_callback_2(solver, type, callback, userData);
}

// ---- Parameters ----
CSHARP_API void CSharp_set_seed(BSolver* solver, int seed) noexcept { qz_set_seed(solver, seed); }
CSHARP_API int CSharp_get_seed(BSolver* solver) noexcept { return qz_get_seed(solver); }
CSHARP_API void CSharp_set_nb_threads(BSolver* solver, int nbThreads) noexcept { qz_set_nb_threads(solver, nbThreads); }
CSHARP_API int CSharp_get_nb_threads(BSolver* solver) noexcept { return qz_get_nb_threads(solver); }
CSHARP_API void CSharp_set_annealing_level(BSolver* solver, int level) noexcept {
    qz_set_annealing_level(solver, level);
}
CSHARP_API int CSharp_get_annealing_level(BSolver* solver) noexcept { return qz_get_annealing_level(solver); }
CSHARP_API void CSharp_set_verbosity(BSolver* solver, int verbosity) noexcept { qz_set_verbosity(solver, verbosity); }
CSHARP_API int CSharp_get_verbosity(BSolver* solver) noexcept { return qz_get_verbosity(solver); }
CSHARP_API void CSharp_set_time_between_displays(BSolver* solver, int seconds) noexcept {
    qz_set_time_between_displays(solver, seconds);
}
CSHARP_API int CSharp_get_time_between_displays(BSolver* solver) noexcept {
    return qz_get_time_between_displays(solver);
}
CSHARP_API void CSharp_set_time_between_ticks(BSolver* solver, int seconds) noexcept {
    qz_set_time_between_ticks(solver, seconds);
}
CSHARP_API int CSharp_get_time_between_ticks(BSolver* solver) noexcept { return qz_get_time_between_ticks(solver); }
// long long is 64 bits, as is a C# long; a plain C++ long would be 32 bits on some platforms and
// 64 on others.
CSHARP_API void CSharp_set_iteration_between_ticks(BSolver* solver, long long iterations) noexcept {
    qz_set_iteration_between_ticks(solver, iterations);
}
CSHARP_API long long CSharp_get_iteration_between_ticks(BSolver* solver) noexcept {
    return qz_get_iteration_between_ticks(solver);
}
CSHARP_API void CSharp_set_log_file(BSolver* solver, const char* path) noexcept { qz_set_log_file(solver, path); }
CSHARP_API int CSharp_get_log_file(BSolver* solver, char* buffer, int size) noexcept {
    return qz_get_log_file(solver, buffer, size);
}
CSHARP_API int32_t CSharp_advanced_param_is_set(BSolver* solver, const char* name) noexcept {
    return qz_advanced_param_is_set(solver, name);
}
CSHARP_API int CSharp_get_advanced_param(BSolver* solver, const char* name, int defaultValue) noexcept {
    return qz_get_advanced_param(solver, name, defaultValue);
}
CSHARP_API void CSharp_set_advanced_param(BSolver* solver, const char* name, int value) noexcept {
    qz_set_advanced_param(solver, name, value);
}
// Two strings go in and one comes out: name and defaultValue are read-only input, while buffer is
// the caller's memory for the result, with its capacity in size.
CSHARP_API int CSharp_get_advanced_str_param(BSolver* solver, const char* name, const char* defaultValue,
                                             char* buffer, int size) noexcept {
    return qz_get_advanced_str_param(solver, name, defaultValue, buffer, size);
}
CSHARP_API void CSharp_set_advanced_str_param(BSolver* solver, const char* name, const char* value) noexcept {
    qz_set_advanced_str_param(solver, name, value);
}
CSHARP_API void CSharp_set_int_objective_bound(BSolver* solver, int objective, long long bound) noexcept {
    qz_set_int_objective_bound(solver, objective, bound);
}
// Integer and double bounds have separate entry points, where C# could offer one overloaded
// method. The choice is made on the .NET side, and no conversion between the two number types
// takes place here.
CSHARP_API void CSharp_set_double_objective_bound(BSolver* solver, int objective, double bound) noexcept {
    qz_set_double_objective_bound(solver, objective, bound);
}
CSHARP_API long long CSharp_get_int_objective_bound(BSolver* solver, int objective) noexcept {
    return qz_get_int_objective_bound(solver, objective);
}
CSHARP_API double CSharp_get_double_objective_bound(BSolver* solver, int objective) noexcept {
    return qz_get_double_objective_bound(solver, objective);
}

// ---- The model ----
CSHARP_API int CSharp_create_int_constant(BSolver* solver, long long value) noexcept {
    return qz_create_int_constant(solver, value);
}
CSHARP_API int CSharp_create_double_constant(BSolver* solver, double value) noexcept {
    return qz_create_double_constant(solver, value);
}
// Any integer can be cast to a C# enum, so an operator value outside QzOperator can arrive here;
// it is forwarded without a check. Expressions are returned as int indexes instead of pointers, so
// .NET has no separate object to release for one, and an index must be used with the solver that
// returned it.
CSHARP_API int CSharp_create_expression(BSolver* solver, QzOperator op) noexcept {
    return qz_create_expression(solver, op);
}
// The Java counterpart of func is called on every worker at once, so a .NET function and whatever
// userData leads to must likewise stand concurrent calls. A delegate behind func must be kept
// referenced for as long as the solver may call it.
CSHARP_API int CSharp_create_native_function(BSolver* solver, QzNativeFunctionPtr func, void* userData) noexcept {
    return qz_create_native_function(solver, func, userData);
}
CSHARP_API int CSharp_nb_expressions(BSolver* solver) noexcept { return qz_nb_expressions(solver); }
CSHARP_API int CSharp_nb_decisions(BSolver* solver) noexcept { return qz_nb_decisions(solver); }
CSHARP_API int CSharp_get_decision(BSolver* solver, int position) noexcept { return qz_get_decision(solver, position); }
CSHARP_API int CSharp_get_expression_with_name(BSolver* solver, const char* name) noexcept {
    return qz_get_expression_with_name(solver, name);
}
CSHARP_API void CSharp_add_constraint(BSolver* solver, int expr) noexcept { qz_add_constraint(solver, expr); }
CSHARP_API void CSharp_remove_constraint(BSolver* solver, int position) noexcept {
    qz_remove_constraint(solver, position);
}
CSHARP_API void CSharp_remove_constraint_with_expr(BSolver* solver, int expr) noexcept {
    qz_remove_constraint_with_expr(solver, expr);
}
CSHARP_API int CSharp_nb_constraints(BSolver* solver) noexcept { return qz_nb_constraints(solver); }
CSHARP_API int CSharp_get_constraint(BSolver* solver, int position) noexcept {
    return qz_get_constraint(solver, position);
}
CSHARP_API void CSharp_add_objective(BSolver* solver, int expr, QzObjectiveDirection direction) noexcept {
    qz_add_objective(solver, expr, direction);
}
CSHARP_API void CSharp_remove_objective(BSolver* solver, int position) noexcept {
    qz_remove_objective(solver, position);
}
CSHARP_API int CSharp_nb_objectives(BSolver* solver) noexcept { return qz_nb_objectives(solver); }
CSHARP_API int CSharp_get_objective(BSolver* solver, int position) noexcept {
    return qz_get_objective(solver, position);
}
CSHARP_API QzObjectiveDirection CSharp_get_objective_direction(BSolver* solver, int position) noexcept {
    return qz_get_objective_direction(solver, position);
}
CSHARP_API int CSharp_nb_operands(BSolver* solver) noexcept { return qz_nb_operands(solver); }
CSHARP_API void CSharp_close(BSolver* solver) noexcept { qz_close(solver); }
CSHARP_API void CSharp_open(BSolver* solver) noexcept { qz_open(solver); }
CSHARP_API int32_t CSharp_is_closed(BSolver* solver) noexcept { return qz_is_closed(solver); }
CSHARP_API int CSharp_model_to_string(BSolver* solver, char* buffer, int size) noexcept {
    return qz_model_to_string(solver, buffer, size);
}

// ---- Expressions ----
CSHARP_API int32_t CSharp_expr_check_index(BSolver* solver, int exprIndex) noexcept {
    return qz_expr_check_index(solver, exprIndex);
}
CSHARP_API long long CSharp_expr_get_int_value(BSolver* solver, int expr) noexcept {
    return qz_expr_get_int_value(solver, expr);
}
CSHARP_API double CSharp_expr_get_double_value(BSolver* solver, int expr) noexcept {
    return qz_expr_get_double_value(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_violated(BSolver* solver, int expr) noexcept {
    return qz_expr_is_violated(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_undefined(BSolver* solver, int expr) noexcept {
    return qz_expr_is_undefined(solver, expr);
}
// Position, expression and value are distinct in meaning but not always in type, so the C#
// declaration must keep this exact order; here only value is 64 bits wide, and a declaration with
// a 32-bit value would not match.
CSHARP_API void CSharp_expr_set_int_value(BSolver* solver, int expr, long long value) noexcept {
    qz_expr_set_int_value(solver, expr, value);
}
CSHARP_API void CSharp_expr_set_double_value(BSolver* solver, int expr, double value) noexcept {
    qz_expr_set_double_value(solver, expr, value);
}
CSHARP_API int32_t CSharp_expr_is_named(BSolver* solver, int expr) noexcept { return qz_expr_is_named(solver, expr); }
CSHARP_API int CSharp_expr_get_name(BSolver* solver, int expr, char* buffer, int size) noexcept {
    return qz_expr_get_name(solver, expr, buffer, size);
}
CSHARP_API void CSharp_expr_set_name(BSolver* solver, int expr, const char* name) noexcept {
    qz_expr_set_name(solver, expr, name);
}
CSHARP_API int CSharp_expr_info(BSolver* solver, int expr, char* buffer, int size) noexcept {
    return qz_expr_info(solver, expr, buffer, size);
}
CSHARP_API int CSharp_expr_to_string(BSolver* solver, int expr, char* buffer, int size) noexcept {
    return qz_expr_to_string(solver, expr, buffer, size);
}
CSHARP_API int CSharp_expr_nb_operands(BSolver* solver, int expr) noexcept { return qz_expr_nb_operands(solver, expr); }
CSHARP_API void CSharp_expr_set_operand(BSolver* solver, int expr, int position, int operand) noexcept {
    qz_expr_set_operand(solver, expr, position, operand);
}
CSHARP_API void CSharp_expr_add_operand(BSolver* solver, int expr, int operand) noexcept {
    qz_expr_add_operand(solver, expr, operand);
}
CSHARP_API int CSharp_expr_get_operand(BSolver* solver, int expr, int position) noexcept {
    return qz_expr_get_operand(solver, expr, position);
}
CSHARP_API int32_t CSharp_expr_is_array(BSolver* solver, int expr) noexcept { return qz_expr_is_array(solver, expr); }
CSHARP_API int32_t CSharp_expr_is_collection(BSolver* solver, int expr) noexcept {
    return qz_expr_is_collection(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_function(BSolver* solver, int expr) noexcept {
    return qz_expr_is_function(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_bool(BSolver* solver, int expr) noexcept { return qz_expr_is_bool(solver, expr); }
CSHARP_API int32_t CSharp_expr_is_int(BSolver* solver, int expr) noexcept { return qz_expr_is_int(solver, expr); }
CSHARP_API int32_t CSharp_expr_is_double(BSolver* solver, int expr) noexcept { return qz_expr_is_double(solver, expr); }
CSHARP_API int32_t CSharp_expr_is_objective(BSolver* solver, int expr) noexcept {
    return qz_expr_is_objective(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_decision(BSolver* solver, int expr) noexcept {
    return qz_expr_is_decision(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_constraint(BSolver* solver, int expr) noexcept {
    return qz_expr_is_constraint(solver, expr);
}
CSHARP_API int32_t CSharp_expr_is_constant(BSolver* solver, int expr) noexcept {
    return qz_expr_is_constant(solver, expr);
}
CSHARP_API QzOperator CSharp_expr_get_operator(BSolver* solver, int expr) noexcept {
    return qz_expr_get_operator(solver, expr);
}

// ---- Arguments of native functions ----
CSHARP_API int CSharp_buffer_size(BSolver* solver, ExternalBuffer* buffer) noexcept {
    // The buffer pointer is the one the solver hands to a native function as its argument. .NET
    // passes it back as received and neither creates nor frees it.
    return qz_buffer_size(solver, buffer);
}
CSHARP_API int32_t CSharp_buffer_is_bool(BSolver* solver, ExternalBuffer* buffer, int position) noexcept {
    return qz_buffer_is_bool(solver, buffer, position);
}
CSHARP_API int32_t CSharp_buffer_is_int(BSolver* solver, ExternalBuffer* buffer, int position) noexcept {
    return qz_buffer_is_int(solver, buffer, position);
}
CSHARP_API int32_t CSharp_buffer_is_double(BSolver* solver, ExternalBuffer* buffer, int position) noexcept {
    return qz_buffer_is_double(solver, buffer, position);
}
// Values are read through two getters only, this one and the double one; the three type tests
// above tell a function which kind of argument it has at a position.
CSHARP_API long long CSharp_buffer_get_int_value(BSolver* solver, ExternalBuffer* buffer, int position) noexcept {
    return qz_buffer_get_int_value(solver, buffer, position);
}
CSHARP_API double CSharp_buffer_get_double_value(BSolver* solver, ExternalBuffer* buffer, int position) noexcept {
    return qz_buffer_get_double_value(solver, buffer, position);
}

// ---- Solution, collections and inconsistency ----
CSHARP_API QzSolutionStatus CSharp_get_solution_status(BSolver* solver) noexcept {
    return qz_get_solution_status(solver);
}
CSHARP_API void CSharp_clear_solution(BSolver* solver) noexcept { qz_clear_solution(solver); }
CSHARP_API void CSharp_collection_clear(BSolver* solver, int expr) noexcept { qz_collection_clear(solver, expr); }
CSHARP_API void CSharp_collection_add(BSolver* solver, int expr, long long value) noexcept {
    qz_collection_add(solver, expr, value);
}
CSHARP_API long long CSharp_collection_count(BSolver* solver, int expr) noexcept {
    return qz_collection_count(solver, expr);
}
// The position is a 32-bit int although CSharp_collection_count returns 64 bits, so a C# loop over
// a collection has to narrow its index for this call.
CSHARP_API long long CSharp_collection_get(BSolver* solver, int expr, int position) noexcept {
    return qz_collection_get(solver, expr, position);
}
CSHARP_API int CSharp_collection_to_string(BSolver* solver, int expr, char* buffer, int size) noexcept {
    return qz_collection_to_string(solver, expr, buffer, size);
}
CSHARP_API int CSharp_cause(BSolver* solver, int position) noexcept { return qz_cause(solver, position); }
CSHARP_API int CSharp_nb_causes(BSolver* solver) noexcept { return qz_nb_causes(solver); }
CSHARP_API int CSharp_inconsistency_to_string(BSolver* solver, char* buffer, int size) noexcept {
    return qz_inconsistency_to_string(solver, buffer, size);
}

// ---- Phases ----
CSHARP_API int32_t CSharp_phase_check_index(BSolver* solver, int phaseIndex) noexcept {
    return qz_phase_check_index(solver, phaseIndex);
}
CSHARP_API void CSharp_phase_set_optimized_objective(BSolver* solver, int phase, int objective) noexcept {
    qz_phase_set_optimized_objective(solver, phase, objective);
}
CSHARP_API int CSharp_phase_get_optimized_objective(BSolver* solver, int phase) noexcept {
    return qz_phase_get_optimized_objective(solver, phase);
}
// The iteration limit is 64 bits wide while the time limit below is a 32-bit int; the C#
// declarations must keep that difference.
CSHARP_API void CSharp_phase_set_iteration_limit(BSolver* solver, int phase, long long limit) noexcept {
    qz_phase_set_iteration_limit(solver, phase, limit);
}
CSHARP_API long long CSharp_phase_get_iteration_limit(BSolver* solver, int phase) noexcept {
    return qz_phase_get_iteration_limit(solver, phase);
}
CSHARP_API void CSharp_phase_set_time_limit(BSolver* solver, int phase, int limit) noexcept {
    qz_phase_set_time_limit(solver, phase, limit);
}
CSHARP_API int CSharp_phase_get_time_limit(BSolver* solver, int phase) noexcept {
    return qz_phase_get_time_limit(solver, phase);
}
// The flag is taken as int32_t for the same reason as the boolean results: a C# bool is marshalled
// as four bytes by default.
CSHARP_API void CSharp_phase_set_enabled(BSolver* solver, int phase, int32_t enabled) noexcept {
    // Comparing with 0 accepts every nonzero value as true: 0 gives false, while 1 and -1 both
    // give true. It also makes the narrowing to bool explicit.
    qz_phase_set_enabled(solver, phase, enabled != 0);
}
CSHARP_API int32_t CSharp_phase_is_enabled(BSolver* solver, int phase) noexcept {
    return qz_phase_is_enabled(solver, phase);
}
CSHARP_API int CSharp_phase_to_string(BSolver* solver, int phase, char* buffer, int size) noexcept {
    return qz_phase_to_string(solver, phase, buffer, size);
}

// ---- Statistics ----
CSHARP_API int CSharp_stats_get_running_time(BSolver* solver, int phase) noexcept {
    return qz_stats_get_running_time(solver, phase);
}
// The iteration and move counters are 64-bit. Declared as a 32-bit int in C#, a count of
// 4294967297 would lose its upper half and read as 1.
CSHARP_API long long CSharp_stats_get_nb_iterations(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_iterations(solver, phase);
}
CSHARP_API long long CSharp_stats_get_nb_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_moves(solver, phase);
}
CSHARP_API long long CSharp_stats_get_nb_accepted_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_accepted_moves(solver, phase);
}
CSHARP_API long long CSharp_stats_get_nb_improving_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_improving_moves(solver, phase);
}
CSHARP_API long long CSharp_stats_get_nb_rejected_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_rejected_moves(solver, phase);
}
CSHARP_API long long CSharp_stats_get_nb_infeasible_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_nb_infeasible_moves(solver, phase);
}
CSHARP_API double CSharp_stats_get_percent_accepted_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_percent_accepted_moves(solver, phase);
}
CSHARP_API double CSharp_stats_get_percent_improving_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_percent_improving_moves(solver, phase);
}
CSHARP_API double CSharp_stats_get_percent_rejected_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_percent_rejected_moves(solver, phase);
}
CSHARP_API double CSharp_stats_get_percent_infeasible_moves(BSolver* solver, int phase) noexcept {
    return qz_stats_get_percent_infeasible_moves(solver, phase);
}
CSHARP_API int CSharp_stats_to_string(BSolver* solver, int phase, char* buffer, int size) noexcept {
    return qz_stats_to_string(solver, phase, buffer, size);
}
CSHARP_API int CSharp_stats_info(BSolver* solver, int phase, char* buffer, int size) noexcept {
    return qz_stats_info(solver, phase, buffer, size);
}

// ---- Version and errors ----
CSHARP_API int CSharp_major_version() noexcept { return qz_major_version(); }
CSHARP_API int CSharp_minor_version() noexcept { return qz_minor_version(); }
CSHARP_API int CSharp_build_date() noexcept { return qz_build_date(); }
CSHARP_API int CSharp_version_code() noexcept { return qz_version_code(); }
CSHARP_API int CSharp_info(char* buffer, int size) noexcept { return qz_info(buffer, size); }
CSHARP_API int CSharp_version(char* buffer, int size) noexcept { return qz_version(buffer, size); }
CSHARP_API int CSharp_platform(char* buffer, int size) noexcept { return qz_platform(buffer, size); }
CSHARP_API int CSharp_copyright(char* buffer, int size) noexcept { return qz_copyright(buffer, size); }
// Installs the callback for the whole interface, as the missing solver argument shows, and a null
// callback removes it. A delegate passed here must stay referenced on the .NET side until it is
// replaced or removed, since flatHost keeps only the raw pointer.
CSHARP_API void CSharp_set_exception_callback(QzExceptionCallback callback, void* userData) noexcept {
    // The pair is filled before the trampoline is registered, so a report that arrives right after
    // registration already finds the new callback together with its own user data. In the reverse
    // order, the first report could go to the previous callback or be dropped.
    flatHost = {callback, userData};
    // With a callback, the flat interface gets the guard and the address of the pair, never the
    // .NET pointer itself. With null it gets a null callback instead of a trampoline that would
    // drop each report, so the flat interface itself knows that none is installed.
    qz_set_exception_callback(callback == nullptr ? nullptr : &callFlatHost, &flatHost);
}

// ---- The black-box solver ----
CSHARP_API int CSharp_bb_buffer_size(BBSolver* solver, BBExternalBuffer* buffer) noexcept {
    return qzbb_buffer_size(solver, buffer);
}
CSHARP_API int32_t CSharp_bb_buffer_is_bool(BBSolver* solver, BBExternalBuffer* buffer, int pos) noexcept {
    return qzbb_buffer_is_bool(solver, buffer, pos);
}
CSHARP_API int32_t CSharp_bb_buffer_is_int(BBSolver* solver, BBExternalBuffer* buffer, int pos) noexcept {
    return qzbb_buffer_is_int(solver, buffer, pos);
}
CSHARP_API int32_t CSharp_bb_buffer_is_double(BBSolver* solver, BBExternalBuffer* buffer, int pos) noexcept {
    return qzbb_buffer_is_double(solver, buffer, pos);
}
CSHARP_API long long CSharp_bb_buffer_get_int_value(BBSolver* solver, BBExternalBuffer* buffer, int pos) noexcept {
    return qzbb_buffer_get_int_value(solver, buffer, pos);
}
CSHARP_API double CSharp_bb_buffer_get_double_value(BBSolver* solver, BBExternalBuffer* buffer, int pos) noexcept {
    return qzbb_buffer_get_double_value(solver, buffer, pos);
}
CSHARP_API BBSolver* CSharp_bb_create_solver() noexcept { return qzbb_create_solver(); }
// A BBSolver and a BSolver both cross as bare pointers that platform invoke cannot tell apart, so
// a black-box solver must go only to the CSharp_bb_ functions and be released here, not by
// CSharp_delete_solver.
CSHARP_API void CSharp_bb_delete_solver(BBSolver* solver) noexcept { qzbb_delete_solver(solver); }
CSHARP_API QzBBState CSharp_bb_get_state(BBSolver* solver) noexcept { return qzbb_get_state(solver); }
CSHARP_API void CSharp_bb_solve(BBSolver* solver) noexcept { qzbb_solve(solver); }
CSHARP_API void CSharp_bb_stop(BBSolver* solver) noexcept { qzbb_stop(solver); }
CSHARP_API int CSharp_bb_create_int_constant(BBSolver* solver, long long value) noexcept {
    return qzbb_create_int_constant(solver, value);
}
CSHARP_API int CSharp_bb_create_double_constant(BBSolver* solver, double value) noexcept {
    return qzbb_create_double_constant(solver, value);
}
CSHARP_API int CSharp_bb_create_expression(BBSolver* solver, QzBBOperator op) noexcept {
    return qzbb_create_expression(solver, op);
}
// Takes the black-box function type, whose buffer argument is a BBExternalBuffer; it is to be read
// with the CSharp_bb_buffer_ functions, not with those of the flat interface. The lifetime rule
// for delegates applies here as well.
CSHARP_API int CSharp_bb_create_native_function(BBSolver* solver, QzBBNativeFunctionPtr function,
                                                void* userData) noexcept {
    return qzbb_create_native_function(solver, function, userData);
}
CSHARP_API void CSharp_bb_add_objective(BBSolver* solver, int expr, QzBBObjectiveDirection direction) noexcept {
    qzbb_add_objective(solver, expr, direction);
}
// The black-box entry points offer a close but no open, unlike CSharp_close and CSharp_open of the
// flat interface.
CSHARP_API void CSharp_bb_close(BBSolver* solver) noexcept { qzbb_close(solver); }
CSHARP_API int32_t CSharp_bb_is_closed(BBSolver* solver) noexcept { return qzbb_is_closed(solver); }
CSHARP_API void CSharp_bb_expr_add_operand(BBSolver* solver, int expr, int operand) noexcept {
    qzbb_expr_add_operand(solver, expr, operand);
}
CSHARP_API void CSharp_bb_set_seed(BBSolver* solver, int seed) noexcept { qzbb_set_seed(solver, seed); }
CSHARP_API int CSharp_bb_get_seed(BBSolver* solver) noexcept { return qzbb_get_seed(solver); }
// The limit belongs to the whole solver, where the flat interface sets one for each phase; the
// black-box functions take no phase index.
CSHARP_API void CSharp_bb_set_time_limit(BBSolver* solver, int seconds) noexcept {
    qzbb_set_time_limit(solver, seconds);
}
CSHARP_API int CSharp_bb_get_time_limit(BBSolver* solver) noexcept { return qzbb_get_time_limit(solver); }
// This limit is a 32-bit int, unlike the 64-bit iteration limit of a phase, so the C# declaration
// must not be copied from that one.
CSHARP_API void CSharp_bb_set_evaluation_limit(BBSolver* solver, int limit) noexcept {
    qzbb_set_evaluation_limit(solver, limit);
}
CSHARP_API int CSharp_bb_get_evaluation_limit(BBSolver* solver) noexcept { return qzbb_get_evaluation_limit(solver); }
CSHARP_API long long CSharp_bb_expr_get_int_value(BBSolver* solver, int expr) noexcept {
    return qzbb_expr_get_int_value(solver, expr);
}
CSHARP_API double CSharp_bb_expr_get_double_value(BBSolver* solver, int expr) noexcept {
    return qzbb_expr_get_double_value(solver, expr);
}
// Works as CSharp_set_exception_callback does, but on blackboxHost, so the two interfaces hold
// independent callbacks: installing or removing one leaves the other in place, and .NET has to
// install both to hear of errors from both solvers.
CSHARP_API void CSharp_bb_set_exception_callback(QzBBExceptionCallback callback, void* userData) noexcept {
    // Filled before the registration for the same reason as flatHost.
    blackboxHost = {callback, userData};
    qzbb_set_exception_callback(callback == nullptr ? nullptr : &callBlackboxHost, &blackboxHost);
}
// The two solvers share one version.
CSHARP_API int CSharp_bb_major_version() noexcept { return qz_major_version(); }
// The text comes from the black-box interface itself, while the major and minor numbers are read
// from the flat one.
CSHARP_API int CSharp_bb_version(char* buffer, int size) noexcept { return qzbb_version(buffer, size); }
// The Java wrapper uses the same qzbb_interrupt when a native function fails: it passes the
// message on and then returns NaN as the value. This entry point lets a .NET function report its
// failure in the same way, without an exception crossing native code.
CSHARP_API void CSharp_bb_interrupt(BBSolver* solver, const char* message) noexcept { qzbb_interrupt(solver, message); }
CSHARP_API int32_t CSharp_bb_expr_is_bool(BBSolver* solver, int expr) noexcept {
    return qzbb_expr_is_bool(solver, expr);
}
CSHARP_API int32_t CSharp_bb_expr_is_int(BBSolver* solver, int expr) noexcept { return qzbb_expr_is_int(solver, expr); }
CSHARP_API int32_t CSharp_bb_expr_is_double(BBSolver* solver, int expr) noexcept {
    return qzbb_expr_is_double(solver, expr);
}
CSHARP_API int32_t CSharp_bb_check_paused_or_stopped(BBSolver* solver) noexcept {
    return qzbb_check_paused_or_stopped(solver);
}
CSHARP_API int32_t CSharp_bb_check_not_running(BBSolver* solver) noexcept { return qzbb_check_not_running(solver); }
CSHARP_API int32_t CSharp_bb_expr_check_index(BBSolver* solver, int expr) noexcept {
    return qzbb_expr_check_index(solver, expr);
}
// Takes one double and no objective index, where the flat interface has separate integer and
// double bounds for each objective. An integer bound is therefore converted to double by the
// caller, exactly up to 2^53 in magnitude.
CSHARP_API void CSharp_bb_set_objective_bound(BBSolver* solver, double bound) noexcept {
    qzbb_set_objective_bound(solver, bound);
}
CSHARP_API int CSharp_bb_minor_version() noexcept { return qz_minor_version(); }
