// QzBBParam: the seed, limits and objective bound of one black-box solver.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

// Builds the Python type that reads and writes the seed, the limits and the objective bound of one
// solver. A view carries its owner and the flat handle: an accessor checks that the owner still
// has its solver, calls the flat function on the handle, then turns a pending exception into a
// null result. Two templates produce the integer accessors from the flat function they are given,
// and prepareParamType fills the slots before readyTypes readies the type.
PyTypeObject QzBBParamType;

namespace {

BBView* param(PyObject* self) { return asBBView(self); }
// Deleting the solver resets the handle of the owner, not this one, so it is read only after
// checkSolver has passed.
BBSolver* handleOf(PyObject* self) { return asBBView(self)->handle; }

int paramInit(PyObject* self, PyObject* args, PyObject* kwds) {
    // The null pointer stands where QzBBSolution passes a state check.
    return constructSolverView(self, args, kwds, nullptr);
}

template <int (*Flat)(BBSolver*)>
PyObject* getInt(PyObject* self, PyObject*) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    // The flat function signals failure by a pending exception, not by its return value, so the
    // number is dropped when one is set.
    return pyglue::intUnlessError(Flat(handleOf(self)));
}

// The value is converted before the solver is checked; a value outside 32
// bits (the evaluation limit 2^32 among them) is an OverflowError, never a
// wrapped one.
template <void (*Flat)(BBSolver*, int)>
PyObject* setInt(PyObject* self, PyObject* value) {
    int number = 0;
    if (!pyglue::toInt32(value, number) || !checkSolver(param(self)->solver)) return nullptr;
    // No sign test is made here: a negative number goes on to the flat setter, whose pending
    // exception, if any, becomes the null result.
    Flat(handleOf(self), number);
    return pyglue::noneUnlessError();
}

PyObject* setObjectiveBound(PyObject* self, PyObject* value) {
    double bound = 0.0;
    // An int is accepted as well as a float: 3 arrives as 3.0.
    if (!pyglue::toDouble(value, bound) || !checkSolver(param(self)->solver)) return nullptr;
    qzbb_set_objective_bound(handleOf(self), bound);
    return pyglue::noneUnlessError();
}

PyMethodDef paramMethods[] = {
    {"set_seed", pyglue::cfunc(setInt<qzbb_set_seed>), METH_O,
     "set_seed(seed) -> None: the seed of the random points, >= 0 (model closed)."},
    {"get_seed", pyglue::cfunc(getInt<qzbb_get_seed>), METH_NOARGS, "get_seed() -> int: the seed (0 by default)."},
    {"set_time_limit", pyglue::cfunc(setInt<qzbb_set_time_limit>), METH_O,
     "set_time_limit(seconds) -> None: the time limit, >= 0, checked once a second (model closed)."},
    {"get_time_limit", pyglue::cfunc(getInt<qzbb_get_time_limit>), METH_NOARGS,
     "get_time_limit() -> int: the time limit in seconds (2147483647: none)."},
    {"set_evaluation_limit", pyglue::cfunc(setInt<qzbb_set_evaluation_limit>), METH_O,
     "set_evaluation_limit(n) -> None: the number of calls of the function, >= 0 (model closed)."},
    {"get_evaluation_limit", pyglue::cfunc(getInt<qzbb_get_evaluation_limit>), METH_NOARGS,
     "get_evaluation_limit() -> int: the evaluation limit (2147483647: none)."},
    {"set_objective_bound", pyglue::cfunc(setObjectiveBound), METH_O,
     "set_objective_bound(bound) -> None: the solve ends once the best value is strictly better (model closed)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareParamType() {
    pyglue::initSolverBoundType(QzBBParamType, "tarvekblackbox.QzBBParam", sizeof(BBView), pyglue::solverBoundNew<paramInit>);
    QzBBParamType.tp_doc = "QzBBParam(solver): the seed, limits and objective bound of a TarvekBlackBox.";
    QzBBParamType.tp_methods = paramMethods;
}

}  // namespace tarvekbbpy
