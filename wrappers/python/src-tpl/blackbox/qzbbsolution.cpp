// QzBBSolution: the best point of a black-box solve, read expression by
// expression once the solver is paused or stopped.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

// Builds the Python type that reads the best point of a solve. Construction goes through a check
// that the solver is paused or stopped, and each read checks again that the owner has not been
// deleted since. The value's type is asked of the flat solver first, and the answer picks the
// double or the integer reader.
PyTypeObject QzBBSolutionType;

namespace {

BBView* solution(PyObject* self) { return asBBView(self); }
BBSolver* handleOf(PyObject* self) { return asBBView(self)->handle; }

int solutionInit(PyObject* self, PyObject* args, PyObject* kwds) {
    return constructSolverView(self, args, kwds, qzbb_check_paused_or_stopped);
}

PyObject* getValue(PyObject* self, PyObject* expr) {
    if (!checkSolver(solution(self)->solver)) return nullptr;
    // Instances of a subclass pass too; a plain number is refused, as it has no expression id.
    if (!PyObject_TypeCheck(expr, &QzBBExpressionType)) {
        raiseTypeErrorWithRepr("An QzBBExpression is expected but ", expr, " was found");
        return nullptr;
    }
    const int exprId = asBBExpression(expr)->exprId;
    const bool isDouble = qzbb_expr_is_double(handleOf(self), exprId);
    // A failed type test still returns some bool, so the exception is looked for before that bool
    // picks a reader.
    if (PyErr_Occurred()) return nullptr;
    if (isDouble) return pyglue::floatUnlessError(qzbb_expr_get_double_value(handleOf(self), exprId));
    return pyglue::longUnlessError(qzbb_expr_get_int_value(handleOf(self), exprId));
}

PyMethodDef solutionMethods[] = {
    {"get_value", pyglue::cfunc(getValue), METH_O,
     "get_value(expr) -> float or long: its value at the best point: a decision's, or the call's (the best value)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareSolutionType() {
    pyglue::initSolverBoundType(QzBBSolutionType, "tarvekblackbox.QzBBSolution", sizeof(BBView), pyglue::solverBoundNew<solutionInit>);
    QzBBSolutionType.tp_doc = "QzBBSolution(solver): the best point of a black-box solve.";
    QzBBSolutionType.tp_methods = solutionMethods;
}

}  // namespace tarvekbbpy
