// QzBBParam: the seed, limits and objective bound of one black-box solver.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

PyTypeObject QzBBParamType;

namespace {

BBView* param(PyObject* self) { return asBBView(self); }
BBSolver* handleOf(PyObject* self) { return asBBView(self)->handle; }

int paramInit(PyObject* self, PyObject* args, PyObject* kwds) {
    return constructSolverView(self, args, kwds, nullptr);
}

template <int (*Flat)(BBSolver*)>
PyObject* getInt(PyObject* self, PyObject*) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    return pyglue::intUnlessError(Flat(handleOf(self)));
}

// The value is converted before the solver is checked; a value outside 32
// bits (the evaluation limit 2^32 among them) is an OverflowError, never a
// wrapped one.
template <void (*Flat)(BBSolver*, int)>
PyObject* setInt(PyObject* self, PyObject* value) {
    int number = 0;
    if (!pyglue::toInt32(value, number) || !checkSolver(param(self)->solver)) return nullptr;
    Flat(handleOf(self), number);
    return pyglue::noneUnlessError();
}

PyObject* setObjectiveBound(PyObject* self, PyObject* value) {
    double bound = 0.0;
    if (!pyglue::toDouble(value, bound) || !checkSolver(param(self)->solver)) return nullptr;
    qzbb_set_objective_bound(handleOf(self), bound);
    return pyglue::noneUnlessError();
}

PyMethodDef paramMethods[] = {
    {"set_seed", pyglue::cfunc(setInt<qzbb_set_seed>), METH_O, nullptr},
    {"get_seed", pyglue::cfunc(getInt<qzbb_get_seed>), METH_NOARGS, nullptr},
    {"set_time_limit", pyglue::cfunc(setInt<qzbb_set_time_limit>), METH_O, nullptr},
    {"get_time_limit", pyglue::cfunc(getInt<qzbb_get_time_limit>), METH_NOARGS, nullptr},
    {"set_evaluation_limit", pyglue::cfunc(setInt<qzbb_set_evaluation_limit>), METH_O, nullptr},
    {"get_evaluation_limit", pyglue::cfunc(getInt<qzbb_get_evaluation_limit>), METH_NOARGS, nullptr},
    {"set_objective_bound", pyglue::cfunc(setObjectiveBound), METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareParamType() {
    pyglue::initSolverBoundType(QzBBParamType, "tarvekblackbox.QzBBParam", sizeof(BBView), pyglue::solverBoundNew<paramInit>);
    QzBBParamType.tp_methods = paramMethods;
}

}  // namespace tarvekbbpy
