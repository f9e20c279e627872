#pragma once

// The native-function context class of both modules (QzNativeContext,
// QzBBNativeContext): a read-only view of the arguments of one evaluation,
// read through the buffer functions of the module's flat interface. `Flat`
// names them and the module's checks:
//   Solver, Buffer: the flat interface's handle and argument-buffer types;
//   size, isBool, isInt, isDouble, getInt, getDouble: the buffer functions;
//   checkSolver(solver): the module's check that the owner is not deleted;
//   raiseExpired(): the module's error for a context whose evaluation is over;
//   type(): the context's type object.

#include "pyglue.h"

namespace pyglue {

template <typename Flat>
struct NativeContextClass {
    using Solver = typename Flat::Solver;
    using Buffer = typename Flat::Buffer;

    static NativeContext* context(PyObject* self) { return reinterpret_cast<NativeContext*>(self); }
    static Solver* handleOf(PyObject* self) { return static_cast<Solver*>(context(self)->handle); }
    static Buffer* bufferOf(PyObject* self) { return static_cast<Buffer*>(context(self)->buffer); }

    // The buffer exists only during the evaluation: a context built from
    // Python, or kept after its evaluation, refuses every read instead of
    // reaching it.
    static bool checkContext(PyObject* self) {
        if (!Flat::checkSolver(context(self)->solver)) return false;
        if (context(self)->buffer != nullptr) return true;
        Flat::raiseExpired();
        return false;
    }

    static PyObject* count(PyObject* self, PyObject*) {
        if (!checkContext(self)) return nullptr;
        return intUnlessError(Flat::size(handleOf(self), bufferOf(self)));
    }

    template <bool (*Test)(Solver*, Buffer*, int)>
    static PyObject* test(PyObject* self, PyObject* position) {
        int pos = 0;
        if (!checkContext(self) || !toInt32(position, pos)) return nullptr;
        return boolUnlessError(Test(handleOf(self), bufferOf(self), pos));
    }

    static PyObject* get(PyObject* self, PyObject* position) {
        int pos = 0;
        if (!checkContext(self) || !toInt32(position, pos)) return nullptr;
        // The type test checks the position; the readers do not.
        const bool isDouble = Flat::isDouble(handleOf(self), bufferOf(self), pos);
        if (PyErr_Occurred()) return nullptr;
        if (isDouble) return floatUnlessError(Flat::getDouble(handleOf(self), bufferOf(self), pos));
        return longUnlessError(Flat::getInt(handleOf(self), bufferOf(self), pos));
    }

    static PyObject* subscript(PyObject* self, PyObject* key) { return callMethod(self, "get", {key}); }

    static Py_ssize_t length(PyObject* self) { return lengthByMethod(self, "count"); }

    static PyObject* richCompare(PyObject* a, PyObject* b, int op) {
        return compareNativeContexts(&Flat::type(), a, b, op);
    }

    static inline PyMethodDef methods[] = {
        {"count", cfunc(count), METH_NOARGS, "count() -> int: the number of arguments (also len(context))."},
        {"is_bool", cfunc(test<Flat::isBool>), METH_O, "is_bool(pos) -> bool: whether argument pos is a boolean."},
        {"is_int", cfunc(test<Flat::isInt>), METH_O,
         "is_int(pos) -> bool: whether argument pos is an integer (a boolean is one too)."},
        {"is_double", cfunc(test<Flat::isDouble>), METH_O, "is_double(pos) -> bool: whether argument pos is a float."},
        {"get", cfunc(get), METH_O,
         "get(pos) -> float or long: the value of argument pos (also context[pos]); booleans are 0 or 1."},
        {nullptr, nullptr, 0, nullptr},
    };
    static inline PyMappingMethods mapping;
    static inline PySequenceMethods sequence;

    // Fills the slots of the context type.
    static void prepare(const char* name, const char* doc) {
        mapping.mp_subscript = subscript;
        mapping.mp_length = length;
        sequence.sq_item = sequenceItemBySubscript;
        sequence.sq_length = length;
        PyTypeObject& type = Flat::type();
        initSolverBoundType(type, name, sizeof(NativeContext), nativeContextNew);
        type.tp_doc = doc;
        type.tp_methods = methods;
        type.tp_richcompare = richCompare;
        type.tp_hash = hashNativeContext;
        type.tp_as_mapping = &mapping;
        type.tp_as_sequence = &sequence;
    }
};

}  // namespace pyglue
