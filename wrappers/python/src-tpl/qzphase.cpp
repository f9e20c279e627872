// QzPhase: one phase of a solve (time limit, iteration limit, optimized
// objective, enabled flag), read and changed through the flat interface.

#include "tarvekmodule.h"

#include <type_traits>

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzPhaseType;

int initPhaseView(PyObject* self, PyObject* args, PyObject* kwds, bool phaseMustExist) {
    PyObject* v[2];
    int phaseId = 0;
    if (!pyglue::parseArgs("__cinit__", args, kwds, {"solver", "phaseId"}, 2, v) ||
        !pyglue::toInt32(v[1], phaseId) || !pyglue::checkArgType(v[0], &TarvekType, "solver") ||
        !checkSolver(v[0])) {
        return -1;
    }
    BSolver* handle = solverHandle(v[0]);
    qz_check_paused_or_stopped(handle);
    if (PyErr_Occurred()) return -1;
    if (phaseMustExist) {
        qz_phase_check_index(handle, phaseId);
        if (PyErr_Occurred()) return -1;
    }
    pyglue::setSolver(self, v[0]);
    asIndexed(self)->handle = handle;
    asIndexed(self)->index = phaseId;
    return 0;
}

PyObject* comparePhaseViews(PyTypeObject* type, PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, type) && PyObject_TypeCheck(b, type);
    const bool same =
        both && asIndexed(a)->handle == asIndexed(b)->handle && asIndexed(a)->index == asIndexed(b)->index;
    return pyglue::compareByEquality(same, op);
}

long hashPhaseView(PyObject* self) {
    const unsigned long sum = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(asIndexed(self)->handle)) +
                              static_cast<unsigned long>(static_cast<long>(asIndexed(self)->index));
    const long hash = static_cast<long>(sum);
    return hash == -1 ? -2 : hash;
}

namespace {

IndexedView* phase(PyObject* self) { return asIndexed(self); }

int phaseInit(PyObject* self, PyObject* args, PyObject* kwds) { return initPhaseView(self, args, kwds, true); }

template <typename Result, Result (*Flat)(BSolver*, int)>
PyObject* get(PyObject* self, PyObject*) {
    if (!checkSolver(phase(self)->solver)) return nullptr;
    const Result value = Flat(phase(self)->handle, phase(self)->index);
    if constexpr (std::is_same_v<Result, long long>) {
        return pyglue::longUnlessError(value);
    } else {
        return pyglue::intUnlessError(value);
    }
}

template <void (*Flat)(BSolver*, int, int)>
PyObject* setInt(PyObject* self, PyObject* value) {
    int number = 0;
    if (!checkSolver(phase(self)->solver) || !pyglue::toInt32(value, number)) return nullptr;
    Flat(phase(self)->handle, phase(self)->index, number);
    return pyglue::noneUnlessError();
}

PyObject* setIterationLimit(PyObject* self, PyObject* value) {
    long long number = 0;
    if (!checkSolver(phase(self)->solver) || !pyglue::toInt64(value, number)) return nullptr;
    qz_phase_set_iteration_limit(phase(self)->handle, phase(self)->index, number);
    return pyglue::noneUnlessError();
}

PyObject* isEnabled(PyObject* self, PyObject*) {
    if (!checkSolver(phase(self)->solver)) return nullptr;
    return pyglue::boolUnlessError(qz_phase_is_enabled(phase(self)->handle, phase(self)->index));
}

PyObject* setEnabled(PyObject* self, PyObject* value) {
    if (!checkSolver(phase(self)->solver)) return nullptr;
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return nullptr;
    qz_phase_set_enabled(phase(self)->handle, phase(self)->index, truth != 0);
    return pyglue::noneUnlessError();
}

PyObject* getStatistics(PyObject* self, PyObject*) {
    if (!checkSolver(phase(self)->solver)) return nullptr;
    Ref index(PyInt_FromLong(phase(self)->index));
    return index ? newBoundObject(QzStatisticsType, {phase(self)->solver, index.get()}) : nullptr;
}

PyObject* phaseStr(PyObject* self) {
    if (!checkSolver(phase(self)->solver)) return nullptr;
    BSolver* handle = phase(self)->handle;
    const int index = phase(self)->index;
    return pyglue::fetchText([=](char* buffer, int size) { return qz_phase_to_string(handle, index, buffer, size); });
}

PyObject* phaseRichCompare(PyObject* a, PyObject* b, int op) { return comparePhaseViews(&QzPhaseType, a, b, op); }

PyMethodDef phaseMethods[] = {
    {"get_time_limit", pyglue::cfunc(get<int, qz_phase_get_time_limit>), METH_NOARGS,
     "get_time_limit() -> int: the time limit in seconds (2147483647: none)."},
    {"set_time_limit", pyglue::cfunc(setInt<qz_phase_set_time_limit>), METH_O,
     "set_time_limit(seconds) -> None: the time limit in seconds, >= 0."},
    {"get_iteration_limit", pyglue::cfunc(get<long long, qz_phase_get_iteration_limit>), METH_NOARGS,
     "get_iteration_limit() -> long: the iteration limit (9223372036854775807: none)."},
    {"set_iteration_limit", pyglue::cfunc(setIterationLimit), METH_O,
     "set_iteration_limit(n) -> None: the iteration limit, >= 0."},
    {"get_optimized_objective", pyglue::cfunc(get<int, qz_phase_get_optimized_objective>), METH_NOARGS,
     "get_optimized_objective() -> int: the position of the objective the phase optimizes."},
    {"set_optimized_objective", pyglue::cfunc(setInt<qz_phase_set_optimized_objective>), METH_O,
     "set_optimized_objective(pos) -> None: the position of the objective the phase optimizes."},
    {"is_enabled", pyglue::cfunc(isEnabled), METH_NOARGS, "is_enabled() -> bool: whether the solve runs the phase."},
    {"set_enabled", pyglue::cfunc(setEnabled), METH_O,
     "set_enabled(enabled) -> None: whether the solve runs the phase (a truth value)."},
    {"get_statistics", pyglue::cfunc(getStatistics), METH_NOARGS,
     "get_statistics() -> QzStatistics: the statistics of the last run of this phase."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef phaseProperties[] = {
    pyglue::property("statistics", "The statistics of its last run (get_statistics()).", "get_statistics"),
    pyglue::property("time_limit", "The time limit in seconds (get_time_limit(), set_time_limit()).",
                     "get_time_limit", "set_time_limit"),
    pyglue::property("iteration_limit", "The iteration limit (get_iteration_limit(), set_iteration_limit()).",
                     "get_iteration_limit", "set_iteration_limit"),
    pyglue::property("optimized_objective",
                     "The position of the optimized objective (get/set_optimized_objective()).",
                     "get_optimized_objective", "set_optimized_objective"),
    pyglue::property("enabled", "Whether the solve runs the phase (is_enabled(), set_enabled()).", "is_enabled",
                     "set_enabled"),
    pyglue::endOfProperties(),
};

}  // namespace

void preparePhaseType() {
    pyglue::initSolverBoundType(QzPhaseType, "tarvek.QzPhase", sizeof(IndexedView), pyglue::solverBoundNew<phaseInit>);
    QzPhaseType.tp_doc =
        "QzPhase(solver, phaseId): a phase of the solve, its limits and objective; set once the model is closed.";
    QzPhaseType.tp_methods = phaseMethods;
    QzPhaseType.tp_getset = phaseProperties;
    QzPhaseType.tp_str = phaseStr;
    QzPhaseType.tp_richcompare = phaseRichCompare;
    QzPhaseType.tp_hash = hashPhaseView;
}

}  // namespace tarvekpy
