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
    PyObject* solver = nullptr;
    if (!pyglue::parseArgs("__cinit__", args, kwds, {"solver"}, 1, &solver) ||
        !pyglue::checkArgType(solver, &TarvekType, "solver") || !checkSolver(solver)) {
        return -1;
    }
    qz_check_paused_or_stopped(asTarvek(solver)->handle);
    if (PyErr_Occurred()) return -1;
    pyglue::setSolver(self, solver);
    solution(self)->handle = asTarvek(solver)->handle;
    return 0;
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
    BSolver* handle = handleOf(self);
    const bool isDouble = qz_expr_is_double(handle, index);
    if (PyErr_Occurred()) return nullptr;
    if (isDouble) return pyglue::floatUnlessError(qz_expr_get_double_value(handle, index));
    const bool isInt = qz_expr_is_int(handle, index);
    if (PyErr_Occurred()) return nullptr;
    if (isInt) return pyglue::longUnlessError(qz_expr_get_int_value(handle, index));
    const bool isCollection = qz_expr_is_collection(handle, index);
    if (PyErr_Occurred()) return nullptr;
    if (isCollection) {
        Ref exprId(PyInt_FromLong(index));
        return exprId ? newBoundObject(QzCollectionType, {solution(self)->solver, exprId.get()}) : nullptr;
    }
    PyErr_SetString(PyExc_TypeError, "This expression doesn't have any value");
    return nullptr;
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
    PyObject* value = v[1];
    if (PyInt_Check(value)) {
        qz_expr_set_int_value(handleOf(self), index, PyInt_AS_LONG(value));
    } else if (PyFloat_Check(value)) {
        qz_expr_set_double_value(handleOf(self), index, PyFloat_AS_DOUBLE(value));
    } else {
        raiseTypeErrorWithRepr("A number (int, float) is expected but ", value, " was found");
        return nullptr;
    }
    return pyglue::noneUnlessError();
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
    {"get_value", pyglue::cfunc(getValue), METH_O, nullptr},
    {"is_violated", pyglue::cfunc(test<qz_expr_is_violated>), METH_O, nullptr},
    {"is_undefined", pyglue::cfunc(test<qz_expr_is_undefined>), METH_O, nullptr},
    {"set_value", pyglue::cfunc(setValue), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"get_status", pyglue::cfunc(getStatus), METH_NOARGS, nullptr},
    {"clear", pyglue::cfunc(clear), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef solutionProperties[] = {
    pyglue::property("status", "get_status"),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareSolutionType() {
    pyglue::initType(QzSolutionType, "tarvek.QzSolution", sizeof(SolverView), true);
    QzSolutionType.tp_new = pyglue::solverBoundNew<solutionInit>;
    QzSolutionType.tp_dealloc = pyglue::solverBoundDealloc;
    QzSolutionType.tp_traverse = pyglue::solverBoundTraverse;
    QzSolutionType.tp_clear = pyglue::solverBoundClear;
    QzSolutionType.tp_methods = solutionMethods;
    QzSolutionType.tp_getset = solutionProperties;
    QzSolutionType.tp_richcompare = solutionRichCompare;
    QzSolutionType.tp_hash = solutionHash;
}

}  // namespace tarvekpy
