// QzBBModel: the black-box model of one TarvekBlackBox: decisions, the one
// native function (the Python black box), its call and the objective. The
// model rules are the flat interface's; this class passes the requests on.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;
using pyglue::parseArgs;

// Builds a black-box model by passing each request to the flat interface and wrapping the
// expression indices it returns as QzBBExpression objects. Methods first check that the owner
// still holds its handle, since the view keeps only a copy, then make their flat calls. A flat
// refusal arrives as a pending Python exception, so results are used only after testing for one.
// Numbers given as bounds or as an objective become constant expressions on the way.
PyTypeObject QzBBModelType;

namespace {

BBView* model(PyObject* self) { return asBBView(self); }
BBSolver* handleOf(PyObject* self) { return asBBView(self)->handle; }

// The null argument is the state check: this class supplies none of its own.
int modelInit(PyObject* self, PyObject* args, PyObject* kwds) {
    return constructSolverView(self, args, kwds, nullptr);
}

// The flat call sits in the argument list, so it has already run when the pending exception is
// tested; on a refusal the index is dropped and never wrapped.
PyObject* expressionUnlessError(PyObject* self, int exprId) {
    return PyErr_Occurred() ? nullptr : newExpression(model(self)->solver, exprId);
}

// Serves the operators whose expression starts without operands, here the call and the boolean
// decision.
template <QzBBOperator Op>
PyObject* create(PyObject* self, PyObject*) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    return expressionUnlessError(self, qzbb_create_expression(handleOf(self), Op));
}

PyObject* createNativeFunction(PyObject* self, PyObject* function) {
    PyObject* solver = model(self)->solver;
    if (!checkSolver(solver)) return nullptr;
    // The record is the native function's user data: the solver object's
    // list keeps it alive as long as the solver object, even when the flat
    // call refuses the function.
    Ref record(Py_BuildValue("[OO]", solver, function));
    // PyList_Append takes its own reference, which keeps the record alive once the local one is
    // released on return. Appending before the flat call means that a failed append leaves the
    // solver with no pointer to the record.
    if (!record || PyList_Append(pyglue::asOwner(solver)->nativeFunctionRecords, record.get()) < 0) return nullptr;
    return expressionUnlessError(
        self, qzbb_create_native_function(handleOf(self), qzbb_python_native_function_hook, record.get()));
}

// A decision of the operator with the two bounds as constants: the decision
// is created first, each bound converted just before its constant is made.
template <QzBBOperator Op>
PyObject* decision(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* bounds[2];
    if (!parseArgs(Op == QZBB_OP_INT ? "int" : "float", args, kwds, {"op1", "op2"}, 2, bounds) ||
        !checkSolver(model(self)->solver)) {
        return nullptr;
    }
    BBSolver* handle = handleOf(self);
    const int decisionId = qzbb_create_expression(handle, Op);
    if (PyErr_Occurred()) return nullptr;
    int constants[2];
    // For int(0, 10), constants[0] receives the index of the constant 0 and constants[1] that of
    // the constant 10; these are expression indices, not the bounds themselves.
    for (int i = 0; i < 2; ++i) {
        // Integer bounds travel as long long and not through double, which could not hold a value
        // such as 9007199254740993 exactly.
        if constexpr (Op == QZBB_OP_INT) {
            long long bound = 0;
            if (!pyglue::toInt64(bounds[i], bound)) return nullptr;
            constants[i] = qzbb_create_int_constant(handle, bound);
        } else {
            double bound = 0.0;
            if (!pyglue::toDouble(bounds[i], bound)) return nullptr;
            constants[i] = qzbb_create_double_constant(handle, bound);
        }
        if (PyErr_Occurred()) return nullptr;
    }
    // Operands are appended only once both constants exist, op1 before op2, so the lower bound
    // comes first.
    for (int constant : constants) {
        qzbb_expr_add_operand(handle, decisionId, constant);
        if (PyErr_Occurred()) return nullptr;
    }
    return newExpression(model(self)->solver, decisionId);
}

PyObject* addObjective(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("add_objective", args, kwds, {"expr", "direction"}, 2, v) || !checkSolver(model(self)->solver)) {
        return nullptr;
    }
    // The class is a borrowed reference, so no path here releases it.
    PyObject* directionClass = moduleGlobal("QzBBObjectiveDirection");
    int direction = 0;
    int exprId = -1;
    // The direction is validated before the expression is converted: autocreateExpr may add a
    // constant to the model, and a wrong direction must fail before that happens.
    if (directionClass == nullptr || !pyglue::checkEnum(v[1], directionClass) || !pyglue::enumValue(v[1], direction) ||
        !autocreateExpr(handleOf(self), v[0], exprId)) {
        return nullptr;
    }
    qzbb_add_objective(handleOf(self), exprId, static_cast<QzBBObjectiveDirection>(direction));
    return pyglue::noneUnlessError();
}

PyObject* close(PyObject* self, PyObject*) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    qzbb_close(handleOf(self));
    // The outcome of closing is read from the pending exception alone: None when there is none,
    // otherwise the error goes to the caller.
    return pyglue::noneUnlessError();
}

PyObject* isClosed(PyObject* self, PyObject*) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    return pyglue::boolUnlessError(qzbb_is_closed(handleOf(self)));
}

// The calling flags must match how each function reads its arguments: METH_O hands over the single
// object itself, METH_NOARGS passes null, and the keyword entries receive the tuple and dictionary
// that parseArgs unpacks. The row of nulls ends the table.
PyMethodDef modelMethods[] = {
    {"call", pyglue::cfunc(create<QZBB_OP_CALL>), METH_NOARGS,
     "call() -> QzBBExpression: the call, without operands: add the function, then the decisions."},
    {"create_native_function", pyglue::cfunc(createNativeFunction), METH_O,
     "create_native_function(func) -> QzBBExpression: the one function of the model: the solver calls "
     "func(context) with a QzBBNativeContext and takes the result as a float."},
    {"bool", pyglue::cfunc(create<QZBB_OP_BOOL>), METH_NOARGS, "bool() -> QzBBExpression: a new boolean decision."},
    {"int", pyglue::cfunc(decision<QZBB_OP_INT>), METH_VARARGS | METH_KEYWORDS,
     "int(op1, op2) -> QzBBExpression: a new integer decision in [op1, op2] (bounds truncated to integers)."},
    {"float", pyglue::cfunc(decision<QZBB_OP_FLOAT>), METH_VARARGS | METH_KEYWORDS,
     "float(op1, op2) -> QzBBExpression: a new float decision in [op1, op2]."},
    {"add_objective", pyglue::cfunc(addObjective), METH_VARARGS | METH_KEYWORDS,
     "add_objective(expr, direction) -> None: makes the call the objective, a QzBBObjectiveDirection."},
    {"close", pyglue::cfunc(close), METH_NOARGS, "close() -> None: checks the model and closes it."},
    {"is_closed", pyglue::cfunc(isClosed), METH_NOARGS, "is_closed() -> bool: whether the model is closed."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Must run before the type is readied, because PyType_Ready builds the class dictionary from
// tp_methods.
void prepareModelType() {
    pyglue::initSolverBoundType(QzBBModelType, "tarvekblackbox.QzBBModel", sizeof(BBView), pyglue::solverBoundNew<modelInit>);
    QzBBModelType.tp_doc =
        "QzBBModel(solver): the model of a TarvekBlackBox: decisions, the function, its call and the objective.";
    QzBBModelType.tp_methods = modelMethods;
}

}  // namespace tarvekbbpy
