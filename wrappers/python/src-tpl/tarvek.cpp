// The module tarvek: its import, and the class Tarvek, which owns one flat
// solver from its construction to its deletion, solves with the interpreter
// lock released and runs Python callables as solver callbacks.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;
using pyglue::none;
using pyglue::parseArgs;

PyTypeObject TarvekType;

namespace {

constexpr int kVarargs = METH_VARARGS | METH_KEYWORDS;

// A solver is deleted only between solves: deleting it from a callback or
// from another thread while it solves would free it under the solve.
constexpr const char* kDeleteWhileSolving =
    "This method is only allowed in states Modeling or Stopped (the model must not be closed or the solver must be "
    "stopped).";

void* createSolver() {
    qz_set_exception_callback(qz_python_exception_hook, nullptr);
    return qz_create_solver();
}

PyObject* tarvekNew(PyTypeObject* type, PyObject*, PyObject*) { return pyglue::newOwner(type, createSolver, true); }

BSolver* handleOf(PyObject* self) { return solverHandle(self); }

void refuseDelete() { raiseModuleError(QZ_ERROR_API, kDeleteWhileSolving, "tarvek", "delete"); }

PyObject* tarvekDelete(PyObject* self, PyObject*) {
    return pyglue::ownerDelete(
        self, [](void* handle) { qz_delete_solver(static_cast<BSolver*>(handle)); }, refuseDelete);
}

PyObject* tarvekGetState(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    const QzState state = qz_get_state(handleOf(self));
    return PyErr_Occurred() ? nullptr : enumMember("QzState", state);
}

PyObject* tarvekGetModel(PyObject* self, PyObject*) {
    return checkSolver(self) ? newBoundObject(QzModelType, {self}) : nullptr;
}

PyObject* tarvekGetParam(PyObject* self, PyObject*) {
    return checkSolver(self) ? newBoundObject(QzParamType, {self}) : nullptr;
}

PyObject* tarvekGetSolution(PyObject* self, PyObject*) {
    return checkSolver(self) ? newBoundObject(QzSolutionType, {self}) : nullptr;
}

PyObject* tarvekSolve(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    return pyglue::ownerSolve(self, [](void* handle) { qz_solve(static_cast<BSolver*>(handle)); });
}

PyObject* tarvekComputeInconsistency(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    qz_compute_inconsistency(handleOf(self));
    if (PyErr_Occurred()) return nullptr;
    return newBoundObject(QzInconsistencyType, {self});
}

PyObject* tarvekStop(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    qz_stop(handleOf(self));
    return pyglue::noneUnlessError();
}

PyObject* tarvekCreatePhase(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    const int phase = qz_add_phase(handleOf(self));
    if (PyErr_Occurred()) return nullptr;
    Ref index(PyInt_FromLong(phase));
    return index ? newBoundObject(QzPhaseType, {self, index.get()}) : nullptr;
}

PyObject* tarvekGetPhase(PyObject* self, PyObject* index) {
    return checkSolver(self) ? newBoundObject(QzPhaseType, {self, index}) : nullptr;
}

PyObject* tarvekGetNbPhases(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    return pyglue::intUnlessError(qz_nb_phases(handleOf(self)));
}

PyObject* tarvekGetStatistics(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    Ref whole(PyInt_FromLong(-1));
    return whole ? newBoundObject(QzStatisticsType, {self, whole.get()}) : nullptr;
}

PyObject* tarvekGetInfo(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    return pyglue::fetchText([h = handleOf(self)](char* buffer, int size) { return qz_solver_info(h, buffer, size); });
}

// save_environment and load_environment: the file name as UTF-8 bytes.
template <void (*Flat)(BSolver*, const char*)>
PyObject* tarvekEnvironment(PyObject* self, PyObject* filename) {
    if (!checkSolver(self)) return nullptr;
    Ref bytes(pyglue::compatBytes(filename));
    const char* name = bytes ? pyglue::asCString(bytes.get()) : nullptr;
    if (name == nullptr) return nullptr;
    Flat(handleOf(self), name);
    return pyglue::noneUnlessError();
}

PyObject* tarvekAddCallback(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("add_callback", args, kwds, {"type", "func"}, 2, v) || !checkSolver(self)) return nullptr;
    PyObject* type = v[0];
    PyObject* enumClass = moduleGlobal("QzCallbackType");
    if (enumClass == nullptr || !pyglue::checkEnum(type, enumClass)) return nullptr;
    // The record is the callback's user data; the list keeps it alive as long
    // as this object, and it is never taken out.
    Ref record(Py_BuildValue("[OOO]", self, v[1], type));
    if (!record || PyList_Append(pyglue::asOwner(self)->callbackRecords, record.get()) < 0) return nullptr;
    int value = 0;
    if (!pyglue::enumValue(type, value)) return nullptr;
    qz_add_callback(handleOf(self), static_cast<QzCallbackType>(value), qz_python_callback_hook, record.get());
    return pyglue::noneUnlessError();
}

PyObject* tarvekRemoveCallback(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("remove_callback", args, kwds, {"type", "func"}, 2, v) || !checkSolver(self)) return nullptr;
    PyObject* records = pyglue::asOwner(self)->callbackRecords;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(records); ++i) {
        Ref record = Ref::borrow(PyList_GET_ITEM(records, i));
        int same = PyObject_RichCompareBool(PyList_GET_ITEM(record.get(), 1), v[1], Py_EQ);
        if (same > 0) same = PyObject_RichCompareBool(PyList_GET_ITEM(record.get(), 2), v[0], Py_EQ);
        if (same < 0) return nullptr;
        if (same == 0) continue;
        int value = 0;
        if (!pyglue::enumValue(v[0], value)) return nullptr;
        const bool removed = qz_remove_callback_2(handleOf(self), static_cast<QzCallbackType>(value),
                                                  qz_python_callback_hook, record.get());
        return pyglue::boolUnlessError(removed);
    }
    return none();
}

PyObject* tarvekStr(PyObject* self) {
    if (!checkSolver(self)) return nullptr;
    return pyglue::fetchText(
        [h = handleOf(self)](char* buffer, int size) { return qz_solver_to_string(h, buffer, size); });
}

PyObject* tarvekRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &TarvekType) && PyObject_TypeCheck(b, &TarvekType);
    return pyglue::compareByEquality(both && handleOf(a) == handleOf(b), op);
}

long tarvekHash(PyObject* self) { return pyglue::hashAddress(handleOf(self)); }

PyObject* phasesGet(PyObject* self, void*) {
    PyObject* container = checkSolver(self) ? moduleGlobal("QzContainer") : nullptr;
    if (container == nullptr) return nullptr;
    Ref length(PyObject_GetAttrString(self, "get_nb_phases"));
    Ref item(length ? PyObject_GetAttrString(self, "get_phase") : nullptr);
    Ref name(PyString_FromString("QzPhase"));
    if (!item || !name) return nullptr;
    return pyglue::call(container, {name.get(), length.get(), item.get()});
}

PyMethodDef tarvekMethods[] = {
    {"__enter__", pyglue::cfunc(pyglue::ownerEnter), METH_NOARGS,
     "__enter__() -> the solver, which the end of the with block deletes."},
    {"__exit__", pyglue::cfunc(pyglue::ownerExit), kVarargs,
     "__exit__(ex_type, ex_value, traceback) -> None: deletes the solver; an exception of the block goes on."},
    {"delete", pyglue::cfunc(tarvekDelete), METH_NOARGS,
     "delete() -> None: frees the solver (again: nothing), refused while it solves; its objects then raise QzError."},
    {"get_state", pyglue::cfunc(tarvekGetState), METH_NOARGS,
     "get_state() -> QzState: MODELING, RUNNING, PAUSED (in a callback) or STOPPED."},
    {"get_model", pyglue::cfunc(tarvekGetModel), METH_NOARGS, "get_model() -> QzModel: the model of this solver."},
    {"get_param", pyglue::cfunc(tarvekGetParam), METH_NOARGS, "get_param() -> QzParam: the parameters of this solver."},
    {"solve", pyglue::cfunc(tarvekSolve), METH_NOARGS,
     "solve() -> None: runs the phases on the closed model, the interpreter lock released; a callback or native "
     "function that raises ends it with QzError CALLBACK."},
    {"compute_inconsistency", pyglue::cfunc(tarvekComputeInconsistency), METH_NOARGS,
     "compute_inconsistency() -> QzInconsistency: the constraints that together cannot hold (none when "
     "propagation proves no contradiction)."},
    {"stop", pyglue::cfunc(tarvekStop), METH_NOARGS,
     "stop() -> None: asks a running solve to stop, from a callback or another thread; nothing when none runs."},
    {"create_phase", pyglue::cfunc(tarvekCreatePhase), METH_NOARGS,
     "create_phase() -> QzPhase: appends an enabled phase without limits on the last objective (model closed)."},
    {"get_phase", pyglue::cfunc(tarvekGetPhase), METH_O, "get_phase(index) -> QzPhase: the phase at that index."},
    {"get_nb_phases", pyglue::cfunc(tarvekGetNbPhases), METH_NOARGS, "get_nb_phases() -> int: the number of phases."},
    {"get_solution", pyglue::cfunc(tarvekGetSolution), METH_NOARGS,
     "get_solution() -> QzSolution: the current solution (solver paused or stopped)."},
    {"get_statistics", pyglue::cfunc(tarvekGetStatistics), METH_NOARGS,
     "get_statistics() -> QzStatistics: the statistics of the whole search, all phases together."},
    {"get_info", pyglue::cfunc(tarvekGetInfo), METH_NOARGS,
     "get_info() -> unicode: the progress line of the last solve: time, iterations and the best solution."},
    {"save_environment", pyglue::cfunc(tarvekEnvironment<qz_save_environment>), METH_O,
     "save_environment(filename) -> None: writes what the extension names: .qzm or .qzb (the model, and once "
     "closed its phases, parameters and solution), .sol (a solution report), .qzp (a QZP program); .gz compresses."},
    {"load_environment", pyglue::cfunc(tarvekEnvironment<qz_load_environment>), METH_O,
     "load_environment(filename) -> None: reads a .qzm or .qzb file (.gz too) into a solver whose model is empty."},
    {"add_callback", pyglue::cfunc(tarvekAddCallback), kVarargs,
     "add_callback(type, func) -> None: calls func(solver, type) at each event of that QzCallbackType, the solver "
     "paused."},
    {"remove_callback", pyglue::cfunc(tarvekRemoveCallback), kVarargs,
     "remove_callback(type, func) -> bool or None: unregisters func for that type (None when it was never added)."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef tarvekProperties[] = {
    pyglue::property("info", "The progress line of the last solve (get_info()).", "get_info"),
    pyglue::property("state", "The QzState of the solver (get_state()).", "get_state"),
    pyglue::property("nb_phases", "The number of phases (get_nb_phases()).", "get_nb_phases"),
    pyglue::computedProperty("phases", "The phases, a read-only sequence of QzPhase.", phasesGet),
    pyglue::property("statistics", "The statistics of the whole search (get_statistics()).", "get_statistics"),
    pyglue::property("model", "The model (get_model()).", "get_model"),
    pyglue::property("param", "The parameters (get_param()).", "get_param"),
    pyglue::property("solution", "The current solution (get_solution()).", "get_solution"),
    pyglue::endOfProperties(),
};

}  // namespace

// Runs on the thread that called qz_solve, between rounds, while solve() has
// released the interpreter lock. A failure of the callable (or a signal
// handler's exception, KeyboardInterrupt after Ctrl-C) interrupts the solve
// with its repr; nothing stays pending.
extern "C" void qz_python_callback_hook(BSolver* handle, QzCallbackType type, void* userData) {
    const PyGILState_STATE lock = pyglue::ensureLock();
    {
        pyglue::HandledExceptionGuard handled;
        PyObject* record = static_cast<PyObject*>(userData);
        Ref member(enumMember("QzCallbackType", type));
        Ref result(member ? pyglue::call(PyList_GET_ITEM(record, 1), {PyList_GET_ITEM(record, 0), member.get()})
                          : nullptr);
        if (!result || PyErr_CheckSignals() < 0) {
            pyglue::reportPendingException([handle](const char* text) { qz_interrupt(handle, text); });
        }
    }
    PyGILState_Release(lock);
}

void prepareTarvekType() {
    pyglue::initType(TarvekType, "tarvek.Tarvek", sizeof(pyglue::SolverOwner), true);
    TarvekType.tp_doc =
        "Tarvek(): a solver, with its model, parameters, phases and solution; delete() or the end of a with block "
        "frees it.";
    TarvekType.tp_new = tarvekNew;
    TarvekType.tp_dealloc = pyglue::ownerDealloc;
    TarvekType.tp_traverse = pyglue::ownerTraverse;
    TarvekType.tp_clear = pyglue::ownerClear;
    TarvekType.tp_methods = tarvekMethods;
    TarvekType.tp_getset = tarvekProperties;
    TarvekType.tp_str = tarvekStr;
    TarvekType.tp_richcompare = tarvekRichCompare;
    TarvekType.tp_hash = tarvekHash;
}

// ---- The import ----

namespace {

PyMethodDef noModuleMethods[] = {{nullptr, nullptr, 0, nullptr}};

constexpr char kModuleDoc[] =
    "The Tarvek solver in Python 2.7: build a model of decisions, constraints and objectives with Tarvek().model "
    "(x + 2 * y <= 10 builds an expression), close it, add phases, solve and read the values.\n\n"
    "Every refusal is a QzError; the codes of the library are the enumerations QzOperator, QzState, QzCallbackType, "
    "QzErrorCode, QzObjectiveDirection and QzSolutionStatus.";

bool initModule(PyObject* dict) {
    if (PyDict_SetItemString(dict, "__builtins__", PyImport_AddModule("__builtin__")) < 0) return false;
    if (!pyglue::readyTypes(dict, {{prepareNativeContextType, &QzNativeContextType},
                                   {prepareStatisticsType, &QzStatisticsType},
                                   {prepareModelType, &QzModelType},
                                   {prepareParamType, &QzParamType},
                                   {prepareExpressionType, &QzExpressionType},
                                   {prepareCollectionType, &QzCollectionType},
                                   {preparePhaseType, &QzPhaseType},
                                   {prepareSolutionType, &QzSolutionType},
                                   {prepareInconsistencyType, &QzInconsistencyType},
                                   {prepareVersionType, &QzVersionType},
                                   {prepareTarvekType, &TarvekType}})) {
        return false;
    }
    if (!pyglue::importInto(dict, "sys") || !defineErrorClass(dict) || !pyglue::defineEnumMachinery(dict) ||
        !pyglue::importInto(dict, "traceback") ||
        !pyglue::addFunction(dict, &pyglue::compatBytesDef, kModuleName) ||
        !pyglue::addFunction(dict, &pyglue::isStringDef, kModuleName) ||
        !pyglue::addFunction(dict, &pyglue::checkEnumDef, kModuleName) || !pyglue::importInto(dict, "inspect") ||
        !defineContainerClasses(dict)) {
        return false;
    }
    for (const pyglue::EnumDefinition* definition : {&kQzOperator, &kQzState, &kQzCallbackType, &kQzErrorCode,
                                                      &kQzObjectiveDirection, &kQzSolutionStatus}) {
        if (!pyglue::defineEnum(dict, kModuleName, *definition)) return false;
    }
    Ref version(PyObject_CallObject(reinterpret_cast<PyObject*>(&QzVersionType), nullptr));
    Ref test(PyDict_New());
    return version && test && PyDict_SetItemString(dict, "version", version.get()) == 0 &&
           PyDict_SetItemString(dict, "__test__", test.get()) == 0;
}

}  // namespace

}  // namespace tarvekpy

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) void inittarvek() {
    using namespace tarvekpy;
    PyObject* module = Py_InitModule4("tarvek", noModuleMethods, kModuleDoc, nullptr, PYTHON_API_VERSION);
    gModuleDict = module != nullptr ? PyModule_GetDict(module) : nullptr;
    if (gModuleDict != nullptr && initModule(gModuleDict)) return;
    pyglue::failImport(gModuleDict, "tarvek");
    gModuleDict = nullptr;
}
