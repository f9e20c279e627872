// QzSolution: the solver's current solution, seen from Python: values of
// expressions (read and, for decisions, written), violated and undefined
// expressions, the solution status, and clearing.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzSolutionType;

namespace {

SolverView* solution(PyObject* self) { return asView(self); }
BSolver* handleOf(PyObject* self) { return asView(self)->handle; }

int solutionInit(PyObject* self, PyObject* args, PyObject* kwds) {
    return constructSolverView(self, args, kwds, qz_check_paused_or_stopped);
}

// The index of an expression argument (a QzExpression or a subclass).
bool expressionIndex(PyObject* value, int& index) {
    if (!isExpression(value)) {
        raiseTypeErrorWithRepr("An QzExpression is expected but ", value, " was found");
        return false;
    }
    index = asIndexed(value)->index;
    return true;
}

PyObject* getValue(PyObject* self, PyObject* expr) {
    int index = -1;
    if (!checkSolver(solution(self)->solver) || !expressionIndex(expr, index)) return nullptr;
    return expressionValue(solution(self)->solver, handleOf(self), index);
}

template <bool (*Flat)(BSolver*, int)>
PyObject* test(PyObject* self, PyObject* expr) {
    int index = -1;
    if (!checkSolver(solution(self)->solver) || !expressionIndex(expr, index)) return nullptr;
    return pyglue::boolUnlessError(Flat(handleOf(self), index));
}

PyObject* setValue(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    int index = -1;
    if (!pyglue::parseArgs("set_value", args, kwds, {"expr", "value"}, 2, v) ||
        !checkSolver(solution(self)->solver) || !expressionIndex(v[0], index) ||
        !checkSameSolver(handleOf(self), asIndexed(v[0])->handle)) {
        return nullptr;
    }
    return setExpressionValue(handleOf(self), index, v[1]);
}

PyObject* getStatus(PyObject* self, PyObject*) {
    if (!checkSolver(solution(self)->solver)) return nullptr;
    const QzSolutionStatus status = qz_get_solution_status(handleOf(self));
    return PyErr_Occurred() ? nullptr : enumMember("QzSolutionStatus", status);
}

PyObject* clear(PyObject* self, PyObject*) {
    if (!checkSolver(solution(self)->solver)) return nullptr;
    qz_clear_solution(handleOf(self));
    return pyglue::noneUnlessError();
}

PyObject* solutionRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &QzSolutionType) && PyObject_TypeCheck(b, &QzSolutionType);
    return pyglue::compareByEquality(both && handleOf(a) == handleOf(b), op);
}

long solutionHash(PyObject* self) { return pyglue::hashAddress(handleOf(self)); }

PyMethodDef solutionMethods[] = {
    {"get_value", pyglue::cfunc(getValue), METH_O,
     "get_value(expr) -> float, long or QzCollection: the value of the expression (as expr.value)."},
    {"is_violated", pyglue::cfunc(test<qz_expr_is_violated>), METH_O,
     "is_violated(expr) -> bool: a constraint that does not hold, or an objective without a valid value."},
    {"is_undefined", pyglue::cfunc(test<qz_expr_is_undefined>), METH_O,
     "is_undefined(expr) -> bool: whether the value of the expression is undefined."},
    {"set_value", pyglue::cfunc(setValue), METH_VARARGS | METH_KEYWORDS,
     "set_value(expr, value) -> None: sets a decision to an int or a float (solver stopped)."},
    {"get_status", pyglue::cfunc(getStatus), METH_NOARGS,
     "get_status() -> QzSolutionStatus: INCONSISTENT, INFEASIBLE, FEASIBLE or OPTIMAL."},
    {"clear", pyglue::cfunc(clear), METH_NOARGS,
     "clear() -> None: gives every decision its initial value again (solver stopped)."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef solutionProperties[] = {
    pyglue::property("status", "The QzSolutionStatus (get_status()).", "get_status"),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareSolutionType() {
    pyglue::initSolverBoundType(QzSolutionType, "tarvek.QzSolution", sizeof(SolverView),
                                pyglue::solverBoundNew<solutionInit>);
    QzSolutionType.tp_doc = "QzSolution(solver): the current solution of a paused or stopped solver.";
    QzSolutionType.tp_methods = solutionMethods;
    QzSolutionType.tp_getset = solutionProperties;
    QzSolutionType.tp_richcompare = solutionRichCompare;
    QzSolutionType.tp_hash = solutionHash;
}

}  // namespace tarvekpy
