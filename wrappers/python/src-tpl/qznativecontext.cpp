// QzNativeContext, the read-only view of the arguments of one evaluation of a
// native function, and the hook through which the solver calls a Python
// callable as a native function, on whichever thread evaluates it.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzNativeContextType;

namespace {

pyglue::NativeContext* context(PyObject* self) { return reinterpret_cast<pyglue::NativeContext*>(self); }
BSolver* handleOf(PyObject* self) { return static_cast<BSolver*>(context(self)->handle); }
ExternalBuffer* bufferOf(PyObject* self) { return static_cast<ExternalBuffer*>(context(self)->buffer); }

// The buffer exists only during the evaluation: a context built from Python,
// or kept after its evaluation, refuses every read instead of reaching it.
bool checkContext(PyObject* self) {
    if (!checkSolver(context(self)->solver)) return false;
    if (context(self)->buffer != nullptr) return true;
    raiseModuleError(QZ_ERROR_API, "The arguments of a native function can only be read during its evaluation.",
                     "qznativecontext", "_check_context");
    return false;
}

PyObject* count(PyObject* self, PyObject*) {
    if (!checkContext(self)) return nullptr;
    return pyglue::intUnlessError(qz_buffer_size(handleOf(self), bufferOf(self)));
}

template <bool (*Flat)(BSolver*, ExternalBuffer*, int)>
PyObject* test(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!checkContext(self) || !pyglue::toInt32(position, pos)) return nullptr;
    return pyglue::boolUnlessError(Flat(handleOf(self), bufferOf(self), pos));
}

PyObject* get(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!checkContext(self) || !pyglue::toInt32(position, pos)) return nullptr;
    // The type test checks the position; the readers do not.
    const bool isDouble = qz_buffer_is_double(handleOf(self), bufferOf(self), pos);
    if (PyErr_Occurred()) return nullptr;
    if (isDouble) return pyglue::floatUnlessError(qz_buffer_get_double_value(handleOf(self), bufferOf(self), pos));
    return pyglue::longUnlessError(qz_buffer_get_int_value(handleOf(self), bufferOf(self), pos));
}

PyObject* subscript(PyObject* self, PyObject* key) { return pyglue::callMethod(self, "get", {key}); }

Py_ssize_t length(PyObject* self) { return pyglue::lengthByMethod(self, "count"); }

PyObject* contextRichCompare(PyObject* a, PyObject* b, int op) {
    return pyglue::compareNativeContexts(&QzNativeContextType, a, b, op);
}

PyMethodDef contextMethods[] = {
    {"count", pyglue::cfunc(count), METH_NOARGS, nullptr},
    {"is_bool", pyglue::cfunc(test<qz_buffer_is_bool>), METH_O, nullptr},
    {"is_int", pyglue::cfunc(test<qz_buffer_is_int>), METH_O, nullptr},
    {"is_double", pyglue::cfunc(test<qz_buffer_is_double>), METH_O, nullptr},
    {"get", pyglue::cfunc(get), METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMappingMethods contextMapping;
PySequenceMethods contextSequence;

}  // namespace

// Runs on the thread that evaluates the native function: during a solve the
// solver's worker threads, several at once, each call under the interpreter
// lock. A failure interrupts the solve with the exception's repr.
extern "C" double qz_python_native_function_hook(BSolver* handle, ExternalBuffer* buffer, void* userData) {
    return pyglue::callNativeFunction(QzNativeContextType, TarvekType, userData, handle, buffer,
                                      [](void* solver, const char* reason) {
                                          qz_interrupt(static_cast<BSolver*>(solver), reason);
                                      });
}

void prepareNativeContextType() {
    contextMapping.mp_subscript = subscript;
    contextMapping.mp_length = length;
    contextSequence.sq_item = pyglue::sequenceItemBySubscript;
    contextSequence.sq_length = length;

    pyglue::initType(QzNativeContextType, "tarvek.QzNativeContext", sizeof(pyglue::NativeContext), true);
    QzNativeContextType.tp_new = pyglue::nativeContextNew;
    QzNativeContextType.tp_dealloc = pyglue::solverBoundDealloc;
    QzNativeContextType.tp_traverse = pyglue::solverBoundTraverse;
    QzNativeContextType.tp_clear = pyglue::solverBoundClear;
    QzNativeContextType.tp_methods = contextMethods;
    QzNativeContextType.tp_richcompare = contextRichCompare;
    QzNativeContextType.tp_hash = pyglue::hashNativeContext;
    QzNativeContextType.tp_as_mapping = &contextMapping;
    QzNativeContextType.tp_as_sequence = &contextSequence;
}

}  // namespace tarvekpy
