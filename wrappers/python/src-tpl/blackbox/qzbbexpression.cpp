// QzBBExpression: a handle on one expression of the black-box model. Objects
// compare and hash by identity.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

// Wraps one index into the flat solver's expressions as a Python object that also holds its owner
// and a copy of the owner's handle. Construction validates the index against that solver, and the
// methods pass index and handle back to flat calls. Each method checks the owner first, because
// the copied handle alone cannot show that the solver was deleted.
PyTypeObject QzBBExpressionType;

namespace {

BBExpressionObject* expr(PyObject* self) { return asBBExpression(self); }

int expressionInit(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    int exprId = -1;
    // The order matters: solverHandle casts without checking, so the type and then the live handle
    // must be confirmed before it is used.
    if (!pyglue::parseArgs("__cinit__", args, kwds, {"solver", "exprId"}, 2, v) || !pyglue::toInt32(v[1], exprId) ||
        !pyglue::checkArgType(v[0], &TarvekBlackBoxType, "solver") || !checkSolver(v[0])) {
        return -1;
    }
    BBSolver* handle = solverHandle(v[0]);
    qzbb_check_not_running(handle);
    // The flat call reports a refusal only as a pending exception, so it is tested before the next
    // call.
    if (PyErr_Occurred()) return -1;
    qzbb_expr_check_index(handle, exprId);
    if (PyErr_Occurred()) return -1;
    // The fields are filled only after the last check, so a refused construction stores none of
    // them.
    pyglue::setSolver(self, v[0]);
    expr(self)->bsolver = handle;
    expr(self)->exprId = exprId;
    return 0;
}

PyObject* addOperand(PyObject* self, PyObject* operand) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return exprAddOperand(expr(self)->bsolver, expr(self)->exprId, operand) ? pyglue::none() : nullptr;
}

// The flat predicate is a template argument, so each instance keeps the plain signature the method
// table needs.
template <bool (*Flat)(BBSolver*, int)>
PyObject* test(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return pyglue::boolUnlessError(Flat(expr(self)->bsolver, expr(self)->exprId));
}

PyMethodDef expressionMethods[] = {
    {"add_operand", pyglue::cfunc(addOperand), METH_O,
     "add_operand(operand) -> None: appends an expression, or an int or a float as a constant."},
    {"is_bool", pyglue::cfunc(test<qzbb_expr_is_bool>), METH_NOARGS,
     "is_bool() -> bool: whether it is a boolean (model closed)."},
    {"is_int", pyglue::cfunc(test<qzbb_expr_is_int>), METH_NOARGS,
     "is_int() -> bool: whether it is an integer, a boolean included (model closed)."},
    {"is_double", pyglue::cfunc(test<qzbb_expr_is_double>), METH_NOARGS,
     "is_double() -> bool: whether it is a float (model closed)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void prepareExpressionType() {
    pyglue::initSolverBoundType(QzBBExpressionType, "tarvekblackbox.QzBBExpression", sizeof(BBExpressionObject), pyglue::solverBoundNew<expressionInit>);
    QzBBExpressionType.tp_doc = "QzBBExpression(solver, exprId): an expression of a black-box model.";
    QzBBExpressionType.tp_methods = expressionMethods;
}

}  // namespace tarvekbbpy
