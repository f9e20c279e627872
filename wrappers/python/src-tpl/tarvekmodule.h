#pragma once

// The Python 2.7 module tarvek: Python classes over the flat interface
// (qzapi.h) of the core library. This header holds what its sources share:
// the object layouts, the type objects, the checks and conversions every
// class applies, and the hooks the flat interface calls back.
//
// Conventions of every method that reaches the solver: check that the owning
// Tarvek object still holds its handle (checkSolver), call one flat function
// with the handle, then fail with the Python exception that the exception
// hook left pending, if any; no result is built from a neutral value.

#include "api/qzapi.h"
#include "pyglue.h"

namespace tarvekpy {

using pyglue::Ref;
using tarvek::BSolver;
using tarvek::ExternalBuffer;

inline constexpr const char* kModuleName = "tarvek";

// The module's dictionary, set by the import: the hooks and the lookups of
// the module's classes by name read it.
extern PyObject* gModuleDict;

// ---- Object layouts ----

// QzModel, QzParam, QzSolution, QzInconsistency: the owning Tarvek and a
// copy of its handle.
using SolverView = pyglue::SolverView<BSolver>;

// QzExpression and QzCollection (an expression index), QzPhase and
// QzStatistics (a phase index, -1 for the whole search).
struct IndexedView {
    PyObject_HEAD
    PyObject* solver;
    BSolver* handle;
    int index;
};

// Tarvek is a pyglue::SolverOwner whose handle is the flat solver.
inline BSolver* solverHandle(PyObject* tarvekObject) {
    return static_cast<BSolver*>(pyglue::asOwner(tarvekObject)->handle);
}
inline SolverView* asView(PyObject* object) { return reinterpret_cast<SolverView*>(object); }
inline IndexedView* asIndexed(PyObject* object) { return reinterpret_cast<IndexedView*>(object); }

// ---- Types, in the order the import registers them ----

extern PyTypeObject QzNativeContextType;
extern PyTypeObject QzStatisticsType;
extern PyTypeObject QzModelType;
extern PyTypeObject QzParamType;
extern PyTypeObject QzExpressionType;
extern PyTypeObject QzCollectionType;
extern PyTypeObject QzPhaseType;
extern PyTypeObject QzSolutionType;
extern PyTypeObject QzInconsistencyType;
extern PyTypeObject QzVersionType;
extern PyTypeObject TarvekType;

// Each fills its type's slots before the import readies it.
void prepareNativeContextType();
void prepareStatisticsType();
void prepareModelType();
void prepareParamType();
void prepareExpressionType();
void prepareCollectionType();
void preparePhaseType();
void prepareSolutionType();
void prepareInconsistencyType();
void prepareVersionType();
void prepareTarvekType();

// The module's classes built at import (containers, error class, enumerations).
bool defineContainerClasses(PyObject* moduleDict);
bool defineErrorClass(PyObject* moduleDict);
extern const pyglue::EnumDefinition kQzOperator;
extern const pyglue::EnumDefinition kQzState;
extern const pyglue::EnumDefinition kQzCallbackType;
extern const pyglue::EnumDefinition kQzErrorCode;
extern const pyglue::EnumDefinition kQzObjectiveDirection;
extern const pyglue::EnumDefinition kQzSolutionStatus;

// ---- Checks (qzutils) ----

// _check_solver: the Tarvek object still holds its handle, else QzError API
// "Cannot perform the asked operation on a deleted environment.".
bool checkSolver(PyObject* solver);
// _check_same_solver: the two handles are equal, else QzError API "The given
// element does not belong to the same Tarvek instance".
bool checkSameSolver(BSolver* own, BSolver* other);
// Raises QzError with the QzErrorCode member of `code`, the explanation, the
// file and function names and line -1 (the module's own checks).
void raiseModuleError(int code, const char* explanation, const char* file, const char* function);
// A name of the module's globals or the built-ins (borrowed), NameError when missing.
inline PyObject* moduleGlobal(const char* name) { return pyglue::lookupGlobal(gModuleDict, name); }
// The member of the module's enumeration class with that value (a new reference).
inline PyObject* enumMember(const char* enumName, long value) {
    return pyglue::enumMember(gModuleDict, enumName, value);
}
using pyglue::raiseTypeErrorWithRepr;

// ---- Expression helpers (qzutils) ----

inline bool isExactExpression(PyObject* value) { return Py_TYPE(value) == &QzExpressionType; }
inline bool isExpression(PyObject* value) { return PyObject_TypeCheck(value, &QzExpressionType); }

// A new QzExpression (or QzCollection) over the solver and index, after the
// checks of the constructor: live solver, not running, index of an expression.
PyObject* newExpression(PyObject* solver, int exprId);
PyObject* newCollection(PyObject* solver, int exprId);
// The constructor body shared by QzExpression and QzCollection.
int initExpressionView(PyObject* self, PyObject* solver, int exprId);
// Their constructor: (solver, exprId) by position or keyword.
int constructExpressionView(PyObject* self, PyObject* args, PyObject* kwds);
// The constructor of QzModel, QzParam, QzSolution and QzInconsistency: one
// Tarvek `solver`, live, whose state `stateCheck` accepts when one is given.
inline int constructSolverView(PyObject* self, PyObject* args, PyObject* kwds, bool (*stateCheck)(BSolver*)) {
    return pyglue::constructSolverView(self, args, kwds, TarvekType, checkSolver, stateCheck);
}
// The value of an expression in the current solution: a float, a long, or a
// QzCollection over the solver object and the index; TypeError "This
// expression doesn't have any value" otherwise.
PyObject* expressionValue(PyObject* solver, BSolver* handle, int exprId);
// Sets the value of a decision: an int (bool included) as an integer, a
// float as a double; TypeError "A number (int, float) is expected but ..."
// for anything else, a long included.
PyObject* setExpressionValue(BSolver* handle, int exprId, PyObject* value);
// The constructor body shared by QzPhase and QzStatistics: (solver, phaseId),
// the solver paused or stopped, and for a phase an existing phase index.
int initPhaseView(PyObject* self, PyObject* args, PyObject* kwds, bool phaseMustExist);
// Equality of two phase views of `type`: same handle and phase index.
PyObject* comparePhaseViews(PyTypeObject* type, PyObject* a, PyObject* b, int op);
long hashPhaseView(PyObject* self);
// A new object of a solver-bound type built by calling the type with the arguments.
PyObject* newBoundObject(PyTypeObject& type, std::initializer_list<PyObject*> args);

// _autocreate_expr: the index of an expression of this solver, or of the
// constant made for an int or a float.
bool autocreateExpr(BSolver* handle, PyObject* value, int& exprId);
// _find_exprid: the index of an expression of this solver, or an int as it is.
bool findExprId(BSolver* handle, PyObject* value, int& exprId);
// _expr_add_operand: appends one operand (expression, int or float).
bool exprAddOperand(BSolver* handle, int expr, PyObject* operand);
// _expr_add_operands: appends operands, flattening whatever has __iter__.
bool exprAddOperands(BSolver* handle, int expr, PyObject* operands);
// _expr_create_variadic: a new expression of the operator with the flattened
// operands, all made before the expression; with fewer than leastOperands of
// them, a TypeError naming the function `name` and nothing created.
bool exprCreateVariadic(BSolver* handle, int op, PyObject* operands, int& exprId, const char* name = nullptr,
                        size_t leastOperands = 0);
// _expr_create_1/2/3: a new expression of the operator with these operands,
// in order. Both create nothing when an operand is refused.
bool exprCreate(BSolver* handle, int op, std::initializer_list<PyObject*> operands, int& exprId);
// _expr_nary_add_operand: appends to `expr` when it is of the operator (and
// returns it), else returns a new expression of the operator over (expr, operand).
PyObject* exprNaryAddOperand(PyObject* expr, PyObject* operand, int op);

// ---- Hooks the flat interface calls ----

extern "C" void qz_python_exception_hook(tarvek::QzErrorCode code, const char* message, const char* file,
                                         const char* function, int line, void* userData);
extern "C" void qz_python_callback_hook(BSolver* handle, tarvek::QzCallbackType type, void* userData);
extern "C" double qz_python_native_function_hook(BSolver* handle, ExternalBuffer* buffer, void* userData);

}  // namespace tarvekpy
