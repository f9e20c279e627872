// The module tarvekblackbox: its import, and the class TarvekBlackBox, which
// owns one flat black-box solver and solves with the interpreter lock
// released, so that the Python black box can run on the solve thread.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;
using pyglue::none;

// Defines the solver class and imports the module. A TarvekBlackBox object owns one flat solver;
// get_model, get_param and get_solution call the view types with that owner, and delete frees the
// solver and leaves the owner without a handle, which checkSolver then reports. The import readies
// the types, runs the enumeration machinery, then adds the error class and the enumerations to the
// module dictionary, and on failure it withdraws the module.
PyTypeObject TarvekBlackBoxType;

namespace {

// A solver is deleted only between solves: deleting it from the black box or
// from another thread while it solves would free it under the solve.
constexpr const char* kDeleteWhileSolving =
    "This method cannot be called in state Running (the model must not be closed or the solver must be paused or "
    "stopped).";

BBSolver* handleOf(PyObject* self) { return solverHandle(self); }

void* createSolver() {
    // Installed before the solver exists, since newOwner looks for a pending exception right after
    // this function returns.
    qzbb_set_exception_callback(qzbb_python_exception_hook, nullptr);
    return qzbb_create_solver();
}

// The false means no callback list: callbackRecords stays None for this class, while
// nativeFunctionRecords becomes a list.
PyObject* blackBoxNew(PyTypeObject* type, PyObject*, PyObject*) { return pyglue::newOwner(type, createSolver, false); }

// Called by ownerDelete when its solving counter is above zero; it only sets the exception, and
// ownerDelete returns the null.
void refuseDelete() { raiseModuleError(QZBB_ERROR_API, kDeleteWhileSolving, "tarvekblackbox", "delete"); }

PyObject* deleteSolver(PyObject* self, PyObject*) {
    return pyglue::ownerDelete(
        self, [](void* handle) { qzbb_delete_solver(static_cast<BBSolver*>(handle)); }, refuseDelete);
}

PyObject* getState(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    const QzBBState state = qzbb_get_state(handleOf(self));
    // The code means nothing if the flat call failed, so the exception is tested before the member
    // is looked up.
    return PyErr_Occurred() ? nullptr : enumMember("QzBBState", state);
}

// Calls the type with the owner as its one argument, just as QzBBSolution(solver) does from
// Python, so the checks of the constructor, such as the state check of the solution, hold here
// too.
template <PyTypeObject& Type>
PyObject* view(PyObject* self, PyObject*) {
    return checkSolver(self) ? pyglue::call(reinterpret_cast<PyObject*>(&Type), {self}) : nullptr;
}

PyObject* solve(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    // The lambda captures nothing, so it converts to the plain function pointer ownerSolve takes.
    // It runs with the interpreter lock released and must not touch a Python object.
    return pyglue::ownerSolve(self, [](void* handle) { qzbb_solve(static_cast<BBSolver*>(handle)); });
}

PyObject* stop(PyObject* self, PyObject*) {
    if (!checkSolver(self)) return nullptr;
    // Runs with the interpreter lock held, which another thread can get because solve releases it.
    qzbb_stop(handleOf(self));
    return pyglue::noneUnlessError();
}

PyMethodDef blackBoxMethods[] = {
    {"__enter__", pyglue::cfunc(pyglue::ownerEnter), METH_NOARGS,
     "__enter__() -> the solver, which the end of the with block deletes."},
    {"__exit__", pyglue::cfunc(pyglue::ownerExit), METH_VARARGS | METH_KEYWORDS,
     "__exit__(ex_type, ex_value, traceback) -> None: deletes the solver; an exception of the block goes on."},
    {"delete", pyglue::cfunc(deleteSolver), METH_NOARGS,
     "delete() -> None: frees the solver (again: nothing), refused while it solves; its objects then raise "
     "QzBBError."},
    {"get_state", pyglue::cfunc(getState), METH_NOARGS,
     "get_state() -> QzBBState: MODELING until the close, RUNNING during the solve, STOPPED otherwise."},
    {"get_model", pyglue::cfunc(view<QzBBModelType>), METH_NOARGS,
     "get_model() -> QzBBModel: the model of this solver."},
    {"get_param", pyglue::cfunc(view<QzBBParamType>), METH_NOARGS,
     "get_param() -> QzBBParam: the seed, limits and objective bound of this solver."},
    {"solve", pyglue::cfunc(solve), METH_NOARGS,
     "solve() -> None: optimizes the closed model (once per solver), the interpreter lock released, printing a "
     "progress line a second; a function that raises ends it with QzBBError SOLVER."},
    {"stop", pyglue::cfunc(stop), METH_NOARGS,
     "stop() -> None: ends the solve after the evaluation under way, from another thread or the function."},
    {"get_solution", pyglue::cfunc(view<QzBBSolutionType>), METH_NOARGS,
     "get_solution() -> QzBBSolution: the best point (solver stopped)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareBlackBoxType() {
    // The last argument asks for garbage collection: the record lists hold Python functions, which
    // may refer back to the solver and form a cycle.
    pyglue::initType(TarvekBlackBoxType, "tarvekblackbox.TarvekBlackBox", sizeof(pyglue::SolverOwner), true);
    TarvekBlackBoxType.tp_doc =
        "TarvekBlackBox(): a black-box solver, which minimizes or maximizes one expensive Python function of a few "
        "bounded decisions in few evaluations.";
    TarvekBlackBoxType.tp_new = blackBoxNew;
    TarvekBlackBoxType.tp_dealloc = pyglue::ownerDealloc;
    TarvekBlackBoxType.tp_traverse = pyglue::ownerTraverse;
    TarvekBlackBoxType.tp_clear = pyglue::ownerClear;
    TarvekBlackBoxType.tp_methods = blackBoxMethods;
}

// ---- The import ----

namespace {

// Left empty because initModule adds the module functions to the dictionary itself through
// addFunction.
PyMethodDef noModuleMethods[] = {{nullptr, nullptr, 0, nullptr}};

constexpr char kModuleDoc[] =
    "The Tarvek black-box solver in Python 2.7: it optimizes one expensive Python function of a few bounded "
    "boolean, integer and float decisions with as few calls as it can, through surrogate models of the points "
    "evaluated so far.\n\n"
    "Declare the decisions, the function (create_native_function) and its call with the function and the decisions "
    "as operands, make the call the objective, close, set the evaluation limit and the seed, solve and read the best "
    "point. Every refusal is a QzBBError.";

bool initModule(PyObject* dict) {
    // This comes first: code run on a dictionary without __builtins__ sees almost no builtins, and
    // the enumeration machinery uses type, max and setattr. lookupGlobal reads the same entry.
    // PyImport_AddModule returns a borrowed reference, so nothing is released.
    if (PyDict_SetItemString(dict, "__builtins__", PyImport_AddModule("__builtin__")) < 0) return false;
    if (!pyglue::readyTypes(dict, {{prepareNativeContextType, &QzBBNativeContextType},
                                   {prepareModelType, &QzBBModelType},
                                   {prepareExpressionType, &QzBBExpressionType},
                                   {prepareParamType, &QzBBParamType},
                                   {prepareSolutionType, &QzBBSolutionType},
                                   {prepareBlackBoxType, &TarvekBlackBoxType}})) {
        return false;
    }
    // The order matters for the machinery, which has to run before defineEnum below looks up
    // QzEnumMeta and QzEnum in the dictionary. The chain stops at the first failure and leaves its
    // exception pending for failImport.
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
    PyObject* module = Py_InitModule4("tarvekblackbox", noModuleMethods, kModuleDoc, nullptr, PYTHON_API_VERSION);
    // Both the module and its dictionary are borrowed; the entry in sys.modules is what keeps them
    // alive.
    gModuleDict = module != nullptr ? PyModule_GetDict(module) : nullptr;
    if (gModuleDict != nullptr && initModule(gModuleDict)) return;
    pyglue::failImport(gModuleDict, "tarvekblackbox");
    // failImport removes the module from sys.modules, after which the dictionary may be gone, so
    // the borrowed pointer is dropped last.
    gModuleDict = nullptr;
}
