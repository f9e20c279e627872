// QzBBNativeContext, the read-only view of the point one evaluation of the
// black box receives, and the hook through which the black-box solver calls
// the Python function on its solve thread.

#include "blackboxmodule.h"
#include "nativecontext.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

PyTypeObject QzBBNativeContextType;

namespace {

struct FlatBuffer {
    using Solver = BBSolver;
    using Buffer = BBExternalBuffer;
    static constexpr auto size = qzbb_buffer_size;
    static constexpr auto isBool = qzbb_buffer_is_bool;
    static constexpr auto isInt = qzbb_buffer_is_int;
    static constexpr auto isDouble = qzbb_buffer_is_double;
    static constexpr auto getInt = qzbb_buffer_get_int_value;
    static constexpr auto getDouble = qzbb_buffer_get_double_value;
    static bool checkSolver(PyObject* solver) { return tarvekbbpy::checkSolver(solver); }
    static void raiseExpired() {
        raiseModuleError(QZBB_ERROR_API, "The arguments of a native function can only be read during its evaluation.",
                         "qzbbnativecontext", "_check_context");
    }
    static PyTypeObject& type() { return QzBBNativeContextType; }
};

}  // namespace

// Runs on the black-box solve thread, one evaluation at a time, taking the
// interpreter lock that solve() released. A failure interrupts the solve with
// the exception's repr, which qzbb_solve then reports with the code SOLVER.
extern "C" double qzbb_python_native_function_hook(BBSolver* handle, BBExternalBuffer* buffer, void* userData) {
    return pyglue::callNativeFunction(QzBBNativeContextType, TarvekBlackBoxType, userData, handle, buffer,
                                      [](void* solver, const char* reason) {
                                          qzbb_interrupt(static_cast<BBSolver*>(solver), reason);
                                      });
}

void prepareNativeContextType() {
    pyglue::NativeContextClass<FlatBuffer>::prepare(
        "tarvekblackbox.QzBBNativeContext",
        "QzBBNativeContext: the point of one evaluation, the decisions' values in the order of the call's operands "
        "(booleans as the integers 0 and 1); readable during that evaluation only.");
}

}  // namespace tarvekbbpy
