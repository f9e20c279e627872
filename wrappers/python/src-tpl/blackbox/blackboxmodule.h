#pragma once

// The Python 2.7 module tarvekblackbox: Python classes over the black-box
// flat interface (qzbbapi.h) of the core library, built on the pattern of the
// module tarvek and sharing no object with it. Every method that reaches the
// solver checks that its TarvekBlackBox object still holds its handle, calls
// one flat function, then fails with the QzBBError the exception hook left
// pending, if any.

#include "api/qzbbapi.h"
#include "pyglue.h"

namespace tarvekbbpy {

using pyglue::Ref;
using tarvekblackbox::BBExternalBuffer;
using tarvekblackbox::BBSolver;

inline constexpr const char* kModuleName = "tarvekblackbox";

// The module's dictionary, set by the import.
extern PyObject* gModuleDict;

// TarvekBlackBox is a pyglue::SolverOwner whose handle is the flat solver
// (and which has no callback records).
inline BBSolver* solverHandle(PyObject* blackBox) { return static_cast<BBSolver*>(pyglue::asOwner(blackBox)->handle); }

// QzBBModel, QzBBParam, QzBBSolution: the owner and a copy of its handle.
using BBView = pyglue::SolverView<BBSolver>;

// QzBBExpression: and the expression's index.
struct BBExpressionObject {
    PyObject_HEAD
    PyObject* solver;
    BBSolver* bsolver;
    int exprId;
};

inline BBView* asBBView(PyObject* object) { return reinterpret_cast<BBView*>(object); }
inline BBExpressionObject* asBBExpression(PyObject* object) { return reinterpret_cast<BBExpressionObject*>(object); }

// ---- Types, in the order the import registers them ----

extern PyTypeObject QzBBNativeContextType;
extern PyTypeObject QzBBModelType;
extern PyTypeObject QzBBExpressionType;
extern PyTypeObject QzBBParamType;
extern PyTypeObject QzBBSolutionType;
extern PyTypeObject TarvekBlackBoxType;

void prepareNativeContextType();
void prepareModelType();
void prepareExpressionType();
void prepareParamType();
void prepareSolutionType();
void prepareBlackBoxType();

bool defineErrorClass(PyObject* moduleDict);
extern const pyglue::EnumDefinition kQzBBErrorCode;
extern const pyglue::EnumDefinition kQzBBState;
extern const pyglue::EnumDefinition kQzBBOperator;
extern const pyglue::EnumDefinition kQzBBObjectiveDirection;

// ---- Support functions (qzbbutils) ----

// _bb_check_solver: the TarvekBlackBox object still holds its handle, else
// QzBBError API "Cannot perform the asked operation on a deleted environment.".
bool checkSolver(PyObject* solver);
// _bb_check_same_solver: else QzBBError API "The given element does not
// belong to the same TarvekBlackBox instance".
bool checkSameSolver(BBSolver* own, BBSolver* other);
// Raises QzBBError with the member of `code`, the texts and line -1.
void raiseModuleError(int code, const char* explanation, const char* file, const char* function);
// A name of the module's globals or the built-ins (borrowed), NameError when missing.
inline PyObject* moduleGlobal(const char* name) { return pyglue::lookupGlobal(gModuleDict, name); }
// The member of the module's enumeration class with that value (a new reference).
inline PyObject* enumMember(const char* enumName, long value) {
    return pyglue::enumMember(gModuleDict, enumName, value);
}
using pyglue::raiseTypeErrorWithRepr;
// _bb_autocreate_expr: the index of an exact QzBBExpression of this solver,
// or of the constant made for an int or a float.
bool autocreateExpr(BBSolver* handle, PyObject* operand, int& exprId);
// _bb_expr_add_operand: appends the operand to the expression.
bool exprAddOperand(BBSolver* handle, int expr, PyObject* operand);
// The constructor of QzBBModel, QzBBParam and QzBBSolution.
inline int constructSolverView(PyObject* self, PyObject* args, PyObject* kwds, bool (*stateCheck)(BBSolver*)) {
    return pyglue::constructSolverView(self, args, kwds, TarvekBlackBoxType, checkSolver, stateCheck);
}
// A new QzBBExpression built by calling the class (its checks run).
PyObject* newExpression(PyObject* solver, int exprId);

// ---- Hooks the flat interface calls ----

extern "C" void qzbb_python_exception_hook(tarvekblackbox::QzBBErrorCode code, const char* message, const char* file,
                                           const char* function, int line, void* userData);
extern "C" double qzbb_python_native_function_hook(BBSolver* handle, BBExternalBuffer* buffer, void* userData);

}  // namespace tarvekbbpy
