// The module tarvekblackbox: its import, and the class TarvekBlackBox, which
// owns one flat black-box solver and solves with the interpreter lock
// released, so that the Python black box can run on the solve thread.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;
using pyglue::none;

PyTypeObject TarvekBlackBoxType;

namespace {

// A solver is deleted only between solves: deleting it from the black box or
// from another thread while it solves would free it under the solve.
constexpr const char* kDeleteWhileSolving =
    "This method cannot be called in state Running (the model must not be closed or the solver must be paused or "
    "stopped).";

BBSolver* handleOf(PyObject* self) { return asBlackBox(self)->bsolver; }

PyObject* blackBoxNew(PyTypeObject* type, PyObject*, PyObject*) {
    Ref self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    BlackBoxObject* b = asBlackBox(self.get());
    Py_INCREF(Py_None);
    b->nativeFunctionRecords = Py_None;
    // The black box runs on the solve thread, which takes the interpreter lock.
    PyEval_InitThreads();
    qzbb_set_exception_callback(qzbb_python_exception_hook, nullptr);
    BBSolver* handle = qzbb_create_solver();
    if (PyErr_Occurred()) return nullptr;
    b->bsolver = handle;
    Py_SETREF(b->nativeFunctionRecords, PyList_New(0));
    return b->nativeFunctionRecords != nullptr ? self.release() : nullptr;
}

void blackBoxDealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    pyglue::deleteOnDealloc(self, "tarvekblackbox.TarvekBlackBox.__dealloc__");
    Py_CLEAR(asBlackBox(self)->nativeFunctionRecords);
    Py_TYPE(self)->tp_free(self);
}

int blackBoxTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(asBlackBox(self)->nativeFunctionRecords);
    return 0;
}

int blackBoxClear(PyObject* self) {
    Py_INCREF(Py_None);
    Py_XSETREF(asBlackBox(self)->nativeFunctionRecords, Py_None);
    return 0;
}

PyObject* enter(PyObject* self, PyObject*) {
    Py_INCREF(self);
    return self;
}

PyObject* exit(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[3];
    if (!pyglue::parseArgs("__exit__", args, kwds, {"ex_type", "ex_value", "traceback"}, 3, v)) return nullptr;
    Ref result(pyglue::callMethod(self, "delete"));
    return result ? none() : nullptr;
}

PyObject* deleteSolver(PyObject* self, PyObject*) {
    BlackBoxObject* b = asBlackBox(self);
    if (b->bsolver == nullptr) return none();
    if (b->solving > 0) {
        raiseModuleError(QZBB_ERROR_API, kDeleteWhileSolving, "tarvekblackbox", "delete");
        return nullptr;
    }
    qzbb_delete_solver(b->bsolver);
    if (PyErr_Occurred()) return nullptr;
    b->bsolver = nullptr;
    return none();
}

PyObject* getState(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    const QzBBState state = qzbb_get_state(handleOf(self));
    return PyErr_Occurred() ? nullptr : enumMember("QzBBState", state);
}

template <PyTypeObject& Type>
PyObject* view(PyObject* self, PyObject*) {
    return checkSolver(self) ? pyglue::call(reinterpret_cast<PyObject*>(&Type), {self}) : nullptr;
}

PyObject* solve(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    BlackBoxObject* b = asBlackBox(self);
    BBSolver* handle = b->bsolver;
    ++b->solving;
    Py_BEGIN_ALLOW_THREADS
    qzbb_solve(handle);
    Py_END_ALLOW_THREADS
    --b->solving;
    return pyglue::noneUnlessError();
}

PyObject* stop(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    qzbb_stop(handleOf(self));
    return pyglue::noneUnlessError();
}

PyMethodDef blackBoxMethods[] = {
    {"__enter__", pyglue::cfunc(enter), METH_NOARGS, nullptr},
    {"__exit__", pyglue::cfunc(exit), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"delete", pyglue::cfunc(deleteSolver), METH_NOARGS, nullptr},
    {"get_state", pyglue::cfunc(getState), METH_NOARGS, nullptr},
    {"get_model", pyglue::cfunc(view<QzBBModelType>), METH_NOARGS, nullptr},
    {"get_param", pyglue::cfunc(view<QzBBParamType>), METH_NOARGS, nullptr},
    {"solve", pyglue::cfunc(solve), METH_NOARGS, nullptr},
    {"stop", pyglue::cfunc(stop), METH_NOARGS, nullptr},
    {"get_solution", pyglue::cfunc(view<QzBBSolutionType>), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareBlackBoxType() {
    pyglue::initType(TarvekBlackBoxType, "tarvekblackbox.TarvekBlackBox", sizeof(BlackBoxObject), true);
    TarvekBlackBoxType.tp_new = blackBoxNew;
    TarvekBlackBoxType.tp_dealloc = blackBoxDealloc;
    TarvekBlackBoxType.tp_traverse = blackBoxTraverse;
    TarvekBlackBoxType.tp_clear = blackBoxClear;
    TarvekBlackBoxType.tp_methods = blackBoxMethods;
}

// ---- The import ----

namespace {

PyMethodDef noModuleMethods[] = {{nullptr, nullptr, 0, nullptr}};

bool initModule(PyObject* dict) {
    if (PyDict_SetItemString(dict, "__builtins__", PyImport_AddModule("__builtin__")) < 0) return false;
    struct TypeEntry {
        void (*prepare)();
        PyTypeObject* type;
    };
    const TypeEntry types[] = {
        {prepareNativeContextType, &QzBBNativeContextType}, {prepareModelType, &QzBBModelType},
        {prepareExpressionType, &QzBBExpressionType},       {prepareParamType, &QzBBParamType},
        {prepareSolutionType, &QzBBSolutionType},           {prepareBlackBoxType, &TarvekBlackBoxType},
    };
    for (const TypeEntry& entry : types) {
        entry.prepare();
        if (!pyglue::readyType(dict, *entry.type)) return false;
    }
    if (!pyglue::importInto(dict, "sys") || !pyglue::defineEnumMachinery(dict) || !pyglue::importInto(dict, "traceback") ||
        !pyglue::addFunction(dict, &pyglue::compatBytesDef, kModuleName) ||
        !pyglue::addFunction(dict, &pyglue::checkEnumDef, kModuleName) || !defineErrorClass(dict)) {
        return false;
    }
    for (const pyglue::EnumDefinition* definition :
         {&kQzBBErrorCode, &kQzBBState, &kQzBBOperator, &kQzBBObjectiveDirection}) {
        if (!pyglue::defineEnum(dict, kModuleName, *definition)) return false;
    }
    Ref test(PyDict_New());
    return test && PyDict_SetItemString(dict, "__test__", test.get()) == 0;
}

}  // namespace

}  // namespace tarvekbbpy

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) void inittarvekblackbox() {
    using namespace tarvekbbpy;
    PyObject* module = Py_InitModule4("tarvekblackbox", noModuleMethods, nullptr, nullptr, PYTHON_API_VERSION);
    gModuleDict = module != nullptr ? PyModule_GetDict(module) : nullptr;
    if (gModuleDict != nullptr && initModule(gModuleDict)) return;
    pyglue::failImport(gModuleDict, "tarvekblackbox");
    gModuleDict = nullptr;
}
