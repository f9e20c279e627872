// The checks and conversions of the module tarvek: lifetime and ownership of
// solver objects, numbers turned into constants, operands appended to
// expressions.

#include "tarvekmodule.h"

#include <vector>

namespace tarvekpy {

using namespace tarvek;

PyObject* gModuleDict = nullptr;

void raiseModuleError(int code, const char* explanation, const char* file, const char* function) {
    pyglue::raiseError(gModuleDict, "QzError", "QzErrorCode", code, explanation, file, function, -1, false);
}

bool checkSolver(PyObject* solver) {
    // After the collector has cleared an object, its solver is None.
    if (solver != Py_None && solverHandle(solver) != nullptr) return true;
    raiseModuleError(QZ_ERROR_API, "Cannot perform the asked operation on a deleted environment.", "qzutils",
                     "_check_solver");
    return false;
}

bool checkSameSolver(BSolver* own, BSolver* other) {
    if (own == other) return true;
    raiseModuleError(QZ_ERROR_API, "The given element does not belong to the same Tarvek instance", "qzutils",
                     "_check_same_solver");
    return false;
}

// ---- Expression objects ----

int initExpressionView(PyObject* self, PyObject* solver, int exprId) {
    if (!checkSolver(solver)) return -1;
    BSolver* handle = solverHandle(solver);
    qz_check_not_running(handle);
    if (PyErr_Occurred()) return -1;
    qz_expr_check_index(handle, exprId);
    if (PyErr_Occurred()) return -1;
    pyglue::setSolver(self, solver);
    asIndexed(self)->handle = handle;
    asIndexed(self)->index = exprId;
    return 0;
}

int constructExpressionView(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    int exprId = -1;
    if (!pyglue::parseArgs("__cinit__", args, kwds, {"solver", "exprId"}, 2, v) ||
        !pyglue::checkArgType(v[0], &TarvekType, "solver") || !pyglue::toInt32(v[1], exprId)) {
        return -1;
    }
    return initExpressionView(self, v[0], exprId);
}

PyObject* expressionValue(PyObject* solver, BSolver* handle, int exprId) {
    const bool isDouble = qz_expr_is_double(handle, exprId);
    if (PyErr_Occurred()) return nullptr;
    if (isDouble) return pyglue::floatUnlessError(qz_expr_get_double_value(handle, exprId));
    const bool isInt = qz_expr_is_int(handle, exprId);
    if (PyErr_Occurred()) return nullptr;
    if (isInt) return pyglue::longUnlessError(qz_expr_get_int_value(handle, exprId));
    const bool isCollection = qz_expr_is_collection(handle, exprId);
    if (PyErr_Occurred()) return nullptr;
    if (isCollection) return newCollection(solver, exprId);
    PyErr_SetString(PyExc_TypeError, "This expression doesn't have any value");
    return nullptr;
}

PyObject* setExpressionValue(BSolver* handle, int exprId, PyObject* value) {
    if (PyInt_Check(value)) {
        qz_expr_set_int_value(handle, exprId, PyInt_AS_LONG(value));
    } else if (PyFloat_Check(value)) {
        qz_expr_set_double_value(handle, exprId, PyFloat_AS_DOUBLE(value));
    } else {
        raiseTypeErrorWithRepr("A number (int, float) is expected but ", value, " was found");
        return nullptr;
    }
    return pyglue::noneUnlessError();
}

namespace {

PyObject* newIndexedView(PyTypeObject& type, PyObject* solver, int exprId) {
    Ref self(type.tp_alloc(&type, 0));
    if (!self) return nullptr;
    Py_INCREF(Py_None);
    asIndexed(self.get())->solver = Py_None;
    return initExpressionView(self.get(), solver, exprId) < 0 ? nullptr : self.release();
}

}  // namespace

PyObject* newExpression(PyObject* solver, int exprId) { return newIndexedView(QzExpressionType, solver, exprId); }
PyObject* newCollection(PyObject* solver, int exprId) { return newIndexedView(QzCollectionType, solver, exprId); }

PyObject* newBoundObject(PyTypeObject& type, std::initializer_list<PyObject*> args) {
    return pyglue::call(reinterpret_cast<PyObject*>(&type), args);
}

// ---- Operands ----

namespace {

// The index of an exact QzExpression of this solver, of a constant made for
// an int or a float; false with nothing raised for any other value.
bool operandIndex(BSolver* handle, PyObject* value, int& exprId, bool& converted) {
    converted = true;
    if (isExactExpression(value)) {
        if (!checkSameSolver(handle, asIndexed(value)->handle)) return false;
        exprId = asIndexed(value)->index;
        return true;
    }
    if (PyInt_Check(value)) {
        exprId = qz_create_int_constant(handle, PyInt_AS_LONG(value));
    } else if (PyFloat_Check(value)) {
        exprId = qz_create_double_constant(handle, PyFloat_AS_DOUBLE(value));
    } else {
        converted = false;
        return false;
    }
    return !PyErr_Occurred();
}

}  // namespace

bool autocreateExpr(BSolver* handle, PyObject* value, int& exprId) {
    bool converted = false;
    if (operandIndex(handle, value, exprId, converted)) return true;
    if (!converted) {
        raiseTypeErrorWithRepr("A number (int, float) or an QzExpression is expected but ", value, " was found.");
    }
    return false;
}

bool findExprId(BSolver* handle, PyObject* value, int& exprId) {
    if (isExactExpression(value)) {
        if (!checkSameSolver(handle, asIndexed(value)->handle)) return false;
        exprId = asIndexed(value)->index;
        return true;
    }
    if (PyInt_Check(value)) return pyglue::toInt32(value, exprId);
    raiseTypeErrorWithRepr("An QzExpression or an integer is expected but ", value, " was found.");
    return false;
}

bool exprAddOperand(BSolver* handle, int expr, PyObject* operand) {
    int operandId = -1;
    if (!autocreateExpr(handle, operand, operandId)) return false;
    qz_expr_add_operand(handle, expr, operandId);
    return !PyErr_Occurred();
}

bool exprAddOperands(BSolver* handle, int expr, PyObject* operands) {
    if (!PyObject_HasAttrString(operands, "__iter__")) return exprAddOperand(handle, expr, operands);
    if (PyList_Check(operands) || PyTuple_Check(operands)) {
        // The length is read again before each item: items appended during
        // the walk are taken too.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(operands); ++i) {
            Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(operands, i));
            if (!exprAddOperands(handle, expr, item.get())) return false;
        }
        return true;
    }
    Ref iterator(PyObject_GetIter(operands));
    if (!iterator) return false;
    while (Ref item{PyIter_Next(iterator.get())}) {
        if (!exprAddOperands(handle, expr, item.get())) return false;
    }
    return !PyErr_Occurred();
}

namespace {

// The operand indices of `operands`, iterables flattened as exprAddOperands
// walks them, numbers made constants.
bool collectOperands(BSolver* handle, PyObject* operands, std::vector<int>& out) {
    if (!PyObject_HasAttrString(operands, "__iter__")) {
        int operandId = -1;
        if (!autocreateExpr(handle, operands, operandId)) return false;
        out.push_back(operandId);
        return true;
    }
    if (PyList_Check(operands) || PyTuple_Check(operands)) {
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(operands); ++i) {
            Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(operands, i));
            if (!collectOperands(handle, item.get(), out)) return false;
        }
        return true;
    }
    Ref iterator(PyObject_GetIter(operands));
    if (!iterator) return false;
    while (Ref item{PyIter_Next(iterator.get())}) {
        if (!collectOperands(handle, item.get(), out)) return false;
    }
    return !PyErr_Occurred();
}

// A new expression of the operator over the operand indices. When one is
// refused the expression is removed again, so that a caller who catches the
// error keeps a model that closes.
bool createWithOperands(BSolver* handle, int op, const std::vector<int>& operands, int& exprId) {
    exprId = qz_create_expression(handle, static_cast<QzOperator>(op));
    if (PyErr_Occurred()) return false;
    for (int operandId : operands) {
        qz_expr_add_operand(handle, exprId, operandId);
        if (PyErr_Occurred()) {
            // The error raised first is the one the caller sees.
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            qz_discard_expression(handle, exprId);
            PyErr_Clear();
            PyErr_Restore(type, value, traceback);
            exprId = -1;
            return false;
        }
    }
    return true;
}

}  // namespace

bool exprCreateVariadic(BSolver* handle, int op, PyObject* operands, int& exprId, const char* name,
                        size_t leastOperands) {
    std::vector<int> indices;
    if (!collectOperands(handle, operands, indices)) return false;
    if (indices.size() < leastOperands) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes at least %zd operands (%zd given)", name,
                     static_cast<Py_ssize_t>(leastOperands), static_cast<Py_ssize_t>(indices.size()));
        return false;
    }
    return createWithOperands(handle, op, indices, exprId);
}

bool exprCreate(BSolver* handle, int op, std::initializer_list<PyObject*> operands, int& exprId) {
    std::vector<int> indices;
    for (PyObject* operand : operands) {
        int operandId = -1;
        if (!autocreateExpr(handle, operand, operandId)) return false;
        indices.push_back(operandId);
    }
    return createWithOperands(handle, op, indices, exprId);
}

PyObject* exprNaryAddOperand(PyObject* expr, PyObject* operand, int op) {
    IndexedView* view = asIndexed(expr);
    if (!checkSolver(view->solver)) return nullptr;
    Ref current(PyObject_GetAttrString(expr, "operator"));
    Ref member(current ? enumMember("QzOperator", op) : nullptr);
    if (!member) return nullptr;
    const int same = PyObject_RichCompareBool(current.get(), member.get(), Py_EQ);
    if (same < 0) return nullptr;
    if (same) {
        if (!exprAddOperand(view->handle, view->index, operand)) return nullptr;
        Py_INCREF(expr);
        return expr;
    }
    int exprId = -1;
    if (!exprCreate(view->handle, op, {expr, operand}, exprId)) return nullptr;
    return newExpression(view->solver, exprId);
}

}  // namespace tarvekpy
