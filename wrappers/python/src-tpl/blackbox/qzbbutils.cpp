// The support functions of the module tarvekblackbox: lifetime and ownership
// checks, numbers turned into constants, operands appended to expressions.

#include "blackboxmodule.h"

namespace tarvekbbpy {

using namespace tarvekblackbox;

// Holds the module dictionary and the checks and conversions shared by the classes of the module.
// The dictionary is a borrowed pointer set by the import function; raiseModuleError needs it to
// find the error class and the code enumeration by name. The boolean helpers return false with a
// Python exception set, so callers just return null. Operands flow through exprAddOperand to
// autocreateExpr, which yields an expression id, and newExpression wraps such an id in a Python
// object.
PyObject* gModuleDict = nullptr;

void raiseModuleError(int code, const char* explanation, const char* file, const char* function) {
    pyglue::raiseError(gModuleDict, "QzBBError", "QzBBErrorCode", code, explanation, file, function, -1, false);
}

bool checkSolver(PyObject* solver) {
    // After the collector has cleared an object, its solver is None.
    if (solver != Py_None && solverHandle(solver) != nullptr) return true;
    raiseModuleError(QZBB_ERROR_API, "Cannot perform the asked operation on a deleted environment.", "qzutils",
                     "_check_solver");
    return false;
}

bool checkSameSolver(BBSolver* own, BBSolver* other) {
    if (own == other) return true;
    raiseModuleError(QZBB_ERROR_API, "The given element does not belong to the same TarvekBlackBox instance",
                     "qzutils", "_check_same_solver");
    return false;
}

bool autocreateExpr(BBSolver* handle, PyObject* operand, int& exprId) {
    // The type must match exactly here; anything else goes on to the number tests.
    if (Py_TYPE(operand) == &QzBBExpressionType) {
        if (!checkSameSolver(handle, asBBExpression(operand)->bsolver)) return false;
        exprId = asBBExpression(operand)->exprId;
        return true;
    }
    // A bool is an int in Python 2, so True becomes the constant 1; a long such as 5L is not, and
    // ends in the TypeError.
    if (PyInt_Check(operand)) {
        exprId = qzbb_create_int_constant(handle, PyInt_AS_LONG(operand));
    } else if (PyFloat_Check(operand)) {
        exprId = qzbb_create_double_constant(handle, PyFloat_AS_DOUBLE(operand));
    } else {
        raiseTypeErrorWithRepr("A number (int, float) or an QzBBExpression is expected but ", operand, " was found.");
        return false;
    }
    // A constant that could not be created shows only as a pending exception, whatever id came
    // back.
    return !PyErr_Occurred();
}

bool exprAddOperand(BBSolver* handle, int expr, PyObject* operand) {
    int operandId = -1;
    if (!autocreateExpr(handle, operand, operandId)) return false;
    qzbb_expr_add_operand(handle, expr, operandId);
    return !PyErr_Occurred();
}

PyObject* newExpression(PyObject* solver, int exprId) {
    Ref index(PyInt_FromLong(exprId));
    return index ? pyglue::call(reinterpret_cast<PyObject*>(&QzBBExpressionType), {solver, index.get()}) : nullptr;
}

}  // namespace tarvekbbpy
