// QzNativeContext, the read-only view of the arguments of one evaluation of a
// native function, and the hook through which the solver calls a Python
// callable as a native function, on whichever thread evaluates it.

#include "nativecontext.h"
#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzNativeContextType;

namespace {

struct FlatBuffer {
    using Solver = BSolver;
    using Buffer = ExternalBuffer;
    static constexpr auto size = qz_buffer_size;
    static constexpr auto isBool = qz_buffer_is_bool;
    static constexpr auto isInt = qz_buffer_is_int;
    static constexpr auto isDouble = qz_buffer_is_double;
    static constexpr auto getInt = qz_buffer_get_int_value;
    static constexpr auto getDouble = qz_buffer_get_double_value;
    static bool checkSolver(PyObject* solver) { return tarvekpy::checkSolver(solver); }
    static void raiseExpired() {
        raiseModuleError(QZ_ERROR_API, "The arguments of a native function can only be read during its evaluation.",
                         "qznativecontext", "_check_context");
    }
    static PyTypeObject& type() { return QzNativeContextType; }
};

}  // namespace

// Runs on the thread that evaluates the native function: during a solve the
// solver's worker threads, several at once, each call under the interpreter
// lock, which a search thread keeps across its batch of calls. A failure
// interrupts the solve with the exception's repr.
extern "C" double qz_python_native_function_hook(BSolver* handle, ExternalBuffer* buffer, void* userData) {
    return pyglue::callNativeFunction(QzNativeContextType, TarvekType, userData, handle, buffer,
                                      [](void* solver, const char* reason) {
                                          qz_interrupt(static_cast<BSolver*>(solver), reason);
                                      },
                                      [](void* solver, void* arguments, int (*release)(void*, int), void* data) {
                                          return qz_buffer_keep_until_batch_end(
                                              static_cast<BSolver*>(solver), static_cast<ExternalBuffer*>(arguments),
                                              release, data);
                                      });
}

void prepareNativeContextType() { pyglue::NativeContextClass<FlatBuffer>::prepare(
        "tarvek.QzNativeContext",
        "QzNativeContext: the arguments of one call of a native function, readable during that call only."); }

}  // namespace tarvekpy
