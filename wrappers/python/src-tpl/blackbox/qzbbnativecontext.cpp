// QzBBNativeContext, the read-only view of the point one evaluation of the
// black box receives, and the hook through which the black-box solver calls
// the Python function on its solve thread.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

PyTypeObject QzBBNativeContextType;

namespace {

pyglue::NativeContext* context(PyObject* self) { return reinterpret_cast<pyglue::NativeContext*>(self); }
BBSolver* handleOf(PyObject* self) { return static_cast<BBSolver*>(context(self)->handle); }
BBExternalBuffer* bufferOf(PyObject* self) { return static_cast<BBExternalBuffer*>(context(self)->buffer); }

// The buffer exists only during the evaluation: a context built from Python,
// or kept after its evaluation, refuses every read instead of reaching it.
bool checkContext(PyObject* self) {
    if (!checkSolver(context(self)->solver)) return false;
    if (context(self)->buffer != nullptr) return true;
    raiseModuleError(QZBB_ERROR_API, "The arguments of a native function can only be read during its evaluation.",
                     "qzbbnativecontext", "_check_context");
    return false;
}

PyObject* count(PyObject* self, PyObject*) {
    if (!checkContext(self)) return nullptr;
    return pyglue::intUnlessError(qzbb_buffer_size(handleOf(self), bufferOf(self)));
}

template <bool (*Flat)(BBSolver*, BBExternalBuffer*, int)>
PyObject* test(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!pyglue::toInt32(position, pos) || !checkContext(self)) return nullptr;
    return pyglue::boolUnlessError(Flat(handleOf(self), bufferOf(self), pos));
}

PyObject* get(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!pyglue::toInt32(position, pos) || !checkContext(self)) return nullptr;
    const bool isDouble = qzbb_buffer_is_double(handleOf(self), bufferOf(self), pos);
    if (PyErr_Occurred()) return nullptr;
    if (isDouble) return pyglue::floatUnlessError(qzbb_buffer_get_double_value(handleOf(self), bufferOf(self), pos));
    return pyglue::longUnlessError(qzbb_buffer_get_int_value(handleOf(self), bufferOf(self), pos));
}

PyObject* subscript(PyObject* self, PyObject* key) { return pyglue::callMethod(self, "get", {key}); }

Py_ssize_t length(PyObject* self) { return pyglue::lengthByMethod(self, "count"); }

PyObject* contextRichCompare(PyObject* a, PyObject* b, int op) {
    return pyglue::compareNativeContexts(&QzBBNativeContextType, a, b, op);
}

PyMethodDef contextMethods[] = {
    {"count", pyglue::cfunc(count), METH_NOARGS, nullptr},
    {"is_bool", pyglue::cfunc(test<qzbb_buffer_is_bool>), METH_O, nullptr},
    {"is_int", pyglue::cfunc(test<qzbb_buffer_is_int>), METH_O, nullptr},
    {"is_double", pyglue::cfunc(test<qzbb_buffer_is_double>), METH_O, nullptr},
    {"get", pyglue::cfunc(get), METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMappingMethods contextMapping;
PySequenceMethods contextSequence;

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
    contextMapping.mp_subscript = subscript;
    contextMapping.mp_length = length;
    contextSequence.sq_item = pyglue::sequenceItemBySubscript;
    contextSequence.sq_length = length;

    pyglue::initType(QzBBNativeContextType, "tarvekblackbox.QzBBNativeContext", sizeof(pyglue::NativeContext), true);
    QzBBNativeContextType.tp_new = pyglue::nativeContextNew;
    QzBBNativeContextType.tp_dealloc = pyglue::solverBoundDealloc;
    QzBBNativeContextType.tp_traverse = pyglue::solverBoundTraverse;
    QzBBNativeContextType.tp_clear = pyglue::solverBoundClear;
    QzBBNativeContextType.tp_methods = contextMethods;
    QzBBNativeContextType.tp_richcompare = contextRichCompare;
    QzBBNativeContextType.tp_hash = pyglue::hashNativeContext;
    QzBBNativeContextType.tp_as_mapping = &contextMapping;
    QzBBNativeContextType.tp_as_sequence = &contextSequence;
}

}  // namespace tarvekbbpy
