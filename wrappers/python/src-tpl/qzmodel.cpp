// QzModel: the model of one solver, seen from Python. It keeps no model data:
// every method forwards to the flat interface and wraps the expression
// indices that come back in QzExpression objects. Besides the methods of the
// model itself it has one factory per operator (sum, eq, int, array, ...).

#include "tarvekmodule.h"

#include <utility>
#include <vector>

namespace tarvekpy {

using namespace tarvek;
using pyglue::none;
using pyglue::parseArgs;

// Forwards model building to the flat interface and wraps the returned expression indices for
// Python. Calls with the same shape share one template that takes the flat function as its
// argument, and the operator factories are generated from a table, with runFactory doing the work
// for all its rows. Failures are read from the pending Python error or from a helper's false
// result. Convenience methods call their target by name on the object, so overrides in a subclass
// take part. prepareModelType joins the fixed and the generated methods into one table and has to
// run before the type is used.
PyTypeObject QzModelType;

namespace {

constexpr int kVarargs = METH_VARARGS | METH_KEYWORDS;

SolverView* model(PyObject* self) { return asView(self); }
BSolver* handleOf(PyObject* self) { return asView(self)->handle; }

// No extra check is passed, unlike for QzInconsistency, whose construction asks that the solver is
// not running.
int modelInit(PyObject* self, PyObject* args, PyObject* kwds) { return constructSolverView(self, args, kwds, nullptr); }

// The expression the flat call returned, unless it failed.
PyObject* expressionUnlessError(PyObject* self, int exprId) {
    // The index returned by a failed call is never wrapped. This has to be called right after the
    // flat call, because an error pending from elsewhere would be taken for that call's failure.
    return PyErr_Occurred() ? nullptr : newExpression(model(self)->solver, exprId);
}

// A method without argument whose result is one flat call's int.
template <int (*Flat)(BSolver*)>
PyObject* countOf(PyObject* self, PyObject*) {
    // Every count is asked of the solver again, so it follows changes made through other objects
    // over the same model.
    if (!checkSolver(model(self)->solver)) return nullptr;
    return pyglue::intUnlessError(Flat(handleOf(self)));
}

// A method whose argument is a position, result the expression at it.
template <int (*Flat)(BSolver*, int)>
PyObject* expressionAt(PyObject* self, PyObject* position) {
    // The position counts within one kind, decisions, constraints or objectives, and is not the
    // expression's index in the model; the flat function translates one into the other. Its range
    // is not checked here.
    int index = 0;
    if (!checkSolver(model(self)->solver) || !pyglue::toInt32(position, index)) return nullptr;
    return expressionUnlessError(self, Flat(handleOf(self), index));
}

// A method whose argument is a position, without result.
template <void (*Flat)(BSolver*, int)>
PyObject* removeAt(PyObject* self, PyObject* position) {
    // Returns nothing but None, so a position refused by the flat call is visible through the
    // pending error alone, which noneUnlessError turns into the null result.
    int index = 0;
    if (!checkSolver(model(self)->solver) || !pyglue::toInt32(position, index)) return nullptr;
    Flat(handleOf(self), index);
    return pyglue::noneUnlessError();
}

// Serves close and open. The flat functions return void, which leaves the pending error as the
// sign of failure, for instance when closing finds the model invalid.
template <void (*Flat)(BSolver*)>
PyObject* modelAction(PyObject* self, PyObject*) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    Flat(handleOf(self));
    return pyglue::noneUnlessError();
}

PyObject* isClosed(PyObject* self, PyObject*) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    return pyglue::boolUnlessError(qz_is_closed(handleOf(self)));
}

PyObject* createConstant(PyObject* self, PyObject* value) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    int exprId = -1;
    // A Python bool is a subclass of int and passes this test, so True becomes the constant 1. A
    // Python 2 long is a separate type and ends in the TypeError, as strings and expressions do.
    if (PyInt_Check(value)) {
        exprId = qz_create_int_constant(handleOf(self), PyInt_AS_LONG(value));
    } else if (PyFloat_Check(value)) {
        exprId = qz_create_double_constant(handleOf(self), PyFloat_AS_DOUBLE(value));
    } else {
        raiseTypeErrorWithRepr("An integer or a double is expected but ", value, " was found");
        return nullptr;
    }
    return expressionUnlessError(self, exprId);
}

PyObject* createNativeFunction(PyObject* self, PyObject* function) {
    PyObject* solver = model(self)->solver;
    if (!checkSolver(solver)) return nullptr;
    // The record is the native function's user data: the solver object's
    // list keeps it alive as long as the solver object lives.
    Ref record(Py_BuildValue("[OO]", solver, function));
    // The append comes before the flat call, so the pointer given to the solver as user data
    // already has an owner that outlasts this function. The solver gets a raw pointer and no
    // reference: with the local Ref alone the record would be freed on return and the hook would
    // later read freed memory.
    if (!record || PyList_Append(pyglue::asOwner(solver)->nativeFunctionRecords, record.get()) < 0) return nullptr;
    const int exprId = qz_create_native_function(handleOf(self), qz_python_native_function_hook, record.get());
    return expressionUnlessError(self, exprId);
}

// Forwarders that look their target up on the object, so that a subclass's
// override is used.
PyObject* nativeFunction(PyObject* self, PyObject* function) {
    return pyglue::callMethod(self, "create_native_function", {function});
}

PyObject* function(PyObject* self, PyObject* function) {
    return pyglue::callMethod(self, "create_function", {function});
}

PyObject* createFunction(PyObject* self, PyObject* function) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    PyObject* inspect = moduleGlobal("inspect");
    if (inspect == nullptr) return nullptr;
    // inspect.isfunction is true for functions written in Python, lambdas included. Built-ins,
    // bound methods and objects with __call__ are refused, and getargspec below can rely on a
    // plain function.
    Ref isFunction(pyglue::callMethod(inspect, "isfunction", {function}));
    if (!isFunction) return nullptr;
    const int truth = PyObject_IsTrue(isFunction.get());
    if (truth < 0) return nullptr;
    if (truth == 0) {
        raiseTypeErrorWithRepr("A function is expected but ", function, " was found");
        return nullptr;
    }
    // Item 0 of the argspec is the list of named parameters, and its length is the arity. For
    // lambda i, j: i + j it is 2; parameters with defaults count, while *args and **kwargs are in
    // other items and do not.
    Ref spec(pyglue::callMethod(inspect, "getargspec", {function}));
    Ref parameters(spec ? PySequence_GetItem(spec.get(), 0) : nullptr);
    // The -1 stands for a failure in any of the steps above, whose error is still pending, and
    // PyObject_Size returns the same value when it fails. An arity of 0 is valid.
    const Py_ssize_t arity = parameters ? PyObject_Size(parameters.get()) : -1;
    if (arity < 0) return nullptr;

    // Created with no operands; they are added below in a fixed order, first the arguments and
    // then the body. A function of two parameters becomes FUNCTION(arg0, arg1, body), with the
    // body last.
    const int functionId = qz_create_expression(handleOf(self), QZ_OP_FUNCTION);
    if (PyErr_Occurred()) return nullptr;
    Ref result(newExpression(model(self)->solver, functionId));
    Ref argumentMember(result ? enumMember("QzOperator", QZ_OP_ARGUMENT) : nullptr);
    Ref arguments(PyList_New(0));
    if (!argumentMember || !arguments) return nullptr;
    // Each parameter gets its own ARGUMENT expression, since the function must be able to tell
    // them apart. They are made through the Python method, so an overridden create_expression sees
    // them too.
    for (Py_ssize_t i = 0; i < arity; ++i) {
        Ref argument(pyglue::callMethod(self, "create_expression", {argumentMember.get()}));
        if (!argument || PyList_Append(arguments.get(), argument.get()) < 0) return nullptr;
    }
    Ref added(pyglue::callMethod(result.get(), "add_operands", {arguments.get()}));
    Ref argumentTuple(added ? PyList_AsTuple(arguments.get()) : nullptr);
    // The function runs here, once, and receives expressions in place of values. For lambda i: 2 *
    // i the call builds PROD(2, i), and that expression is the body. A Python if or loop inside
    // the function is therefore decided while the model is built and not during the solve.
    Ref body(argumentTuple ? PyObject_Call(function, argumentTuple.get(), nullptr) : nullptr);
    // add_operand accepts a number as well, so a function that returns a plain constant has a
    // valid body.
    Ref bodyAdded(body ? pyglue::callMethod(result.get(), "add_operand", {body.get()}) : nullptr);
    // release hands the reference to the caller. On the failure paths the Ref drops the Python
    // object instead.
    return bodyAdded ? result.release() : nullptr;
}

PyObject* addObjective(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("add_objective", args, kwds, {"expr", "direction"}, 2, v) || !checkSolver(model(self)->solver)) {
        return nullptr;
    }
    PyObject* directionClass = moduleGlobal("QzObjectiveDirection");
    int direction = 0;
    int exprId = -1;
    // The order of the tests matters: the direction is checked and read before autocreateExpr
    // runs, because that call may add a constant to the model. A wrong direction thus leaves the
    // model as it was.
    if (directionClass == nullptr || !pyglue::checkEnum(v[1], directionClass) || !pyglue::enumValue(v[1], direction) ||
        !autocreateExpr(handleOf(self), v[0], exprId)) {
        return nullptr;
    }
    qz_add_objective(handleOf(self), exprId, static_cast<QzObjectiveDirection>(direction));
    return pyglue::noneUnlessError();
}

// Goes through the Python method add_objective and not through the flat call, so a subclass that
// overrides add_objective also receives what minimize and maximize add.
template <QzObjectiveDirection Direction>
PyObject* optimize(PyObject* self, PyObject* expr) {
    Ref direction(enumMember("QzObjectiveDirection", Direction));
    return direction ? pyglue::callMethod(self, "add_objective", {expr, direction.get()}) : nullptr;
}

PyObject* getObjectiveDirection(PyObject* self, PyObject* position) {
    int index = 0;
    if (!checkSolver(model(self)->solver) || !pyglue::toInt32(position, index)) return nullptr;
    const QzObjectiveDirection direction = qz_get_objective_direction(handleOf(self), index);
    return PyErr_Occurred() ? nullptr : enumMember("QzObjectiveDirection", direction);
}

PyObject* getExpression(PyObject* self, PyObject* key) {
    PyObject* solver = model(self)->solver;
    if (!checkSolver(solver)) return nullptr;
    // Any key that is not a string goes to the QzExpression constructor, which takes the solver
    // and the index; the checks on an index are the same as for an expression constructed
    // directly.
    if (!pyglue::isString(key)) return newBoundObject(QzExpressionType, {solver, key});
    Ref bytes(pyglue::compatBytes(key));
    const char* name = bytes ? pyglue::asCString(bytes.get()) : nullptr;
    if (name == nullptr) return nullptr;
    // The Ref above keeps the bytes object alive during this lookup, since the name comes from it.
    return expressionUnlessError(self, qz_get_expression_with_name(handleOf(self), name));
}

// A number is accepted and becomes a constant expression first, as it does for objectives and
// operands.
PyObject* addConstraint(PyObject* self, PyObject* expr) {
    int exprId = -1;
    if (!checkSolver(model(self)->solver) || !autocreateExpr(handleOf(self), expr, exprId)) return nullptr;
    qz_add_constraint(handleOf(self), exprId);
    return pyglue::noneUnlessError();
}

PyObject* constraint(PyObject* self, PyObject* expr) { return pyglue::callMethod(self, "add_constraint", {expr}); }

// An int means a position among the constraints and never an expression index. If the expression
// with index 7 is the first constraint, it is removed by remove_constraint(0) or by passing the
// expression, but not by remove_constraint(7).
PyObject* removeConstraint(PyObject* self, PyObject* target) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    int index = -1;
    if (PyInt_Check(target)) {
        if (!pyglue::toInt32(target, index)) return nullptr;
        qz_remove_constraint(handleOf(self), index);
    } else {
        // From here index holds an expression index and no longer a position, which is why a
        // different flat function is called. The target is looked up with findExprId, where
        // add_constraint uses the creating autocreateExpr.
        if (!findExprId(handleOf(self), target, index)) return nullptr;
        qz_remove_constraint_with_expr(handleOf(self), index);
    }
    return pyglue::noneUnlessError();
}

// ---- Factories: one method per operator ----

enum class Form { None, One, Two, Three, Many };

// One row of the factory table. The form settles how Python passes the arguments, how they are
// parsed and how many operands are created, so it has to match the operator. The name is both the
// Python method name and the name given to the argument parser; and_, or_ and not_ carry an
// underscore because the bare words are Python keywords.
struct Factory {
    const char* name;
    Form form;
    QzOperator op;
    const char* doc;
};

// Operands are expressions or numbers (made constants); the factories of any
// number of operands also flatten lists and tuples.
constexpr Factory kFactories[] = {
    {"bool", Form::None, QZ_OP_BOOL, "bool() -> QzExpression: a new boolean decision."},
    {"int", Form::Two, QZ_OP_INT, "int(lo, hi) -> QzExpression: a new integer decision in [lo, hi]."},
    {"float", Form::Two, QZ_OP_FLOAT, "float(lo, hi) -> QzExpression: a new float decision in [lo, hi]."},
    {"sum", Form::Many, QZ_OP_SUM, "sum(*operands) -> QzExpression: their sum (sum(r, f): f(i) for i in range r)."},
    {"prod", Form::Many, QZ_OP_PROD, "prod(*operands) -> QzExpression: their product."},
    {"max", Form::Many, QZ_OP_MAX, "max(*operands) -> QzExpression: the largest of them."},
    {"min", Form::Many, QZ_OP_MIN, "min(*operands) -> QzExpression: the smallest of them."},
    {"sub", Form::Two, QZ_OP_SUB, "sub(a, b) -> QzExpression: a - b."},
    {"eq", Form::Two, QZ_OP_EQ, "eq(a, b) -> QzExpression: the boolean a == b."},
    {"neq", Form::Two, QZ_OP_NEQ, "neq(a, b) -> QzExpression: the boolean a != b."},
    {"geq", Form::Two, QZ_OP_GEQ, "geq(a, b) -> QzExpression: the boolean a >= b."},
    {"leq", Form::Two, QZ_OP_LEQ, "leq(a, b) -> QzExpression: the boolean a <= b."},
    {"gt", Form::Two, QZ_OP_GT, "gt(a, b) -> QzExpression: the boolean a > b."},
    {"lt", Form::Two, QZ_OP_LT, "lt(a, b) -> QzExpression: the boolean a < b."},
    {"iif", Form::Three, QZ_OP_IIF, "iif(c, a, b) -> QzExpression: a when c holds, else b."},
    {"xor", Form::Many, QZ_OP_XOR, "xor(*operands) -> QzExpression: true when an odd number of them hold."},
    {"or_", Form::Many, QZ_OP_OR, "or_(*operands) -> QzExpression: true when one of them holds."},
    {"and_", Form::Many, QZ_OP_AND, "and_(*operands) -> QzExpression: true when all of them hold."},
    {"not_", Form::One, QZ_OP_NOT, "not_(a) -> QzExpression: true when a does not hold."},
    {"abs", Form::One, QZ_OP_ABS, "abs(a) -> QzExpression: the absolute value of a."},
    {"dist", Form::Two, QZ_OP_DIST, "dist(a, b) -> QzExpression: abs(a - b)."},
    {"div", Form::Two, QZ_OP_DIV, "div(a, b) -> QzExpression: a / b."},
    {"mod", Form::Two, QZ_OP_MOD, "mod(a, b) -> QzExpression: the remainder of a / b."},
    {"scalar", Form::Two, QZ_OP_SCALAR, "scalar(u, v) -> QzExpression: the sum of u[i] * v[i] over two arrays."},
    {"ceil", Form::One, QZ_OP_CEIL, "ceil(a) -> QzExpression: a rounded up."},
    {"floor", Form::One, QZ_OP_FLOOR, "floor(a) -> QzExpression: a rounded down."},
    {"round", Form::One, QZ_OP_ROUND, "round(a) -> QzExpression: a rounded to the nearest integer."},
    {"sqrt", Form::One, QZ_OP_SQRT, "sqrt(a) -> QzExpression: the square root of a."},
    {"log", Form::One, QZ_OP_LOG, "log(a) -> QzExpression: the natural logarithm of a."},
    {"exp", Form::One, QZ_OP_EXP, "exp(a) -> QzExpression: e to the power a."},
    {"pow", Form::Two, QZ_OP_POW, "pow(a, b) -> QzExpression: a to the power b."},
    {"cos", Form::One, QZ_OP_COS, "cos(a) -> QzExpression: the cosine of a."},
    {"sin", Form::One, QZ_OP_SIN, "sin(a) -> QzExpression: the sine of a."},
    {"tan", Form::One, QZ_OP_TAN, "tan(a) -> QzExpression: the tangent of a."},
    {"piecewise", Form::Three, QZ_OP_PIECEWISE,
     "piecewise(xs, ys, x) -> QzExpression: the piecewise linear function through (xs[i], ys[i]) at x."},
    {"list", Form::One, QZ_OP_LIST, "list(n) -> QzExpression: a new list decision, an ordered subset of 0 .. n - 1."},
    {"count", Form::One, QZ_OP_COUNT, "count(l) -> QzExpression: the number of elements of the list l."},
    {"index", Form::Two, QZ_OP_INDEXOF, "index(l, v) -> QzExpression: the position of v in the list l, -1 if absent."},
    {"partition", Form::Many, QZ_OP_PARTITION,
     "partition(*lists) -> QzExpression: true when the lists split 0 .. n - 1 between them."},
    {"disjoint", Form::Many, QZ_OP_DISJOINT,
     "disjoint(*lists) -> QzExpression: true when no element is in two of the lists."},
    {"call", Form::Many, QZ_OP_CALL,
     "call(f, *args) -> QzExpression: the function or native function f applied to the arguments."},
    {"range", Form::Many, QZ_OP_RANGE,
     "range(start, stop) -> QzExpression: the integers start .. stop - 1, for sum(r, f) or array(r, f)."},
};

// Creates the expression of the factory's operator and adds the operands:
// `args` is the single argument (form one), the positional tuple (forms two,
// three and many) or null (form none).
PyObject* runFactory(const Factory& factory, PyObject* self, PyObject* args, PyObject* kwds) {
    // For form One args is already the operand itself, so this initial value is what the switch
    // uses. Forms Two and Three overwrite the array through parseArgs, and Many ignores it and
    // passes the whole tuple on.
    PyObject* operands[3] = {args, nullptr, nullptr};
    if (factory.form == Form::Two &&
        !parseArgs(factory.name, args, kwds, {"arg1", "arg2"}, 2, operands)) {
        return nullptr;
    }
    if (factory.form == Form::Three &&
        !parseArgs(factory.name, args, kwds, {"arg1", "arg2", "arg3"}, 3, operands)) {
        return nullptr;
    }
    // A factory of any number of operands has no parameter names to match, so keywords are
    // refused, whereas eq(arg1=a, arg2=b) is accepted by the parsing above.
    if (factory.form == Form::Many && !pyglue::refuseKeywords(factory.name, kwds)) return nullptr;
    if (!checkSolver(model(self)->solver)) return nullptr;
    BSolver* handle = handleOf(self);
    int exprId = -1;
    bool created = false;
    switch (factory.form) {
        // The one form that calls the flat function directly, having no operands to convert.
        // Success must be read from the pending error here, while the helpers used by the other
        // forms return it as a bool.
        case Form::None: exprId = qz_create_expression(handle, factory.op); created = !PyErr_Occurred(); break;
        case Form::One: created = exprCreate(handle, factory.op, {operands[0]}, exprId); break;
        case Form::Two: created = exprCreate(handle, factory.op, {operands[0], operands[1]}, exprId); break;
        case Form::Three:
            created = exprCreate(handle, factory.op, {operands[0], operands[1], operands[2]}, exprId);
            break;
        // Passes the tuple unconverted so that nested lists and tuples can be flattened: sum([x,
        // y], 3) gets the three operands x, y and 3.
        case Form::Many: created = exprCreateVariadic(handle, factory.op, args, exprId); break;
    }
    // When created is false an error is already pending, and returning null raises it.
    return created ? newExpression(model(self)->solver, exprId) : nullptr;
}

// The row number is a template argument because Python tells a C function nothing about the table
// entry it was called through. Every row thus has a wrapper of its own, and all of them end in
// runFactory.
template <size_t I>
PyObject* factoryWithoutArgument(PyObject* self, PyObject*) {
    return runFactory(kFactories[I], self, nullptr, nullptr);
}

template <size_t I>
PyObject* factoryWithArgument(PyObject* self, PyObject* arg) {
    return runFactory(kFactories[I], self, arg, nullptr);
}

template <size_t I>
PyObject* factoryWithArguments(PyObject* self, PyObject* args, PyObject* kwds) {
    return runFactory(kFactories[I], self, args, kwds);
}

// The wrapper and the flag must be chosen together: METH_NOARGS passes null, METH_O the bare
// argument, and kVarargs a tuple and a keyword dictionary. A wrapper paired with the wrong flag
// would still compile, since cfunc hides the signature, and would misread its arguments when
// called.
template <size_t I>
PyMethodDef factoryDef() {
    constexpr Factory factory = kFactories[I];
    // if constexpr works here because the row is a compile-time constant, so just the wrapper that
    // fits the form is instantiated for it.
    if constexpr (factory.form == Form::None) {
        return {factory.name, pyglue::cfunc(factoryWithoutArgument<I>), METH_NOARGS, factory.doc};
    } else if constexpr (factory.form == Form::One) {
        return {factory.name, pyglue::cfunc(factoryWithArgument<I>), METH_O, factory.doc};
    } else {
        return {factory.name, pyglue::cfunc(factoryWithArguments<I>), kVarargs, factory.doc};
    }
}

template <size_t... I>
void addFactoryDefs(std::vector<PyMethodDef>& methods, std::index_sequence<I...>) {
    (methods.push_back(factoryDef<I>()), ...);
}

// at(arg1, *args): every argument, the first included, flattened.
PyObject* at(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* first = nullptr;
    PyObject* rest = nullptr;
    if (!parseArgs("at", args, kwds, {"arg1"}, 1, &first, &rest)) return nullptr;
    // Takes ownership of the extra arguments at once, so the returns below release them.
    Ref restRef(rest);
    if (!checkSolver(model(self)->solver)) return nullptr;
    Ref operands(Py_BuildValue("[O]", first));
    int exprId = -1;
    // Replacing the empty slice at position 1 inserts the extra arguments after the first: for
    // at(a, i, j) the list [a] becomes [a, i, j]. Having them in one list lets a single call
    // flatten the first argument along with the rest.
    if (!operands || PyList_SetSlice(operands.get(), 1, 1, rest) < 0 ||
        !exprCreateVariadic(handleOf(self), QZ_OP_AT, operands.get(), exprId, "at", 2)) {
        return nullptr;
    }
    return newExpression(model(self)->solver, exprId);
}

// array(ops=None, opFunc=None): nested iterables become nested arrays; with
// opFunc, the array of a range and a function.
PyObject* array(PyObject* self, PyObject* args, PyObject* kwds) {
    // Zero arguments are required, so an omitted one is a null entry in v. Null and None are
    // treated alike below, and array() gives an array without elements.
    PyObject* v[2];
    if (!parseArgs("array", args, kwds, {"ops", "opFunc"}, 0, v) || !checkSolver(model(self)->solver)) return nullptr;
    BSolver* handle = handleOf(self);
    const int arrayId = qz_create_expression(handle, QZ_OP_ARRAY);
    if (PyErr_Occurred()) return nullptr;
    // The two sources differ in ownership: the caller's argument is borrowed and the empty list is
    // new. Ref::borrow evens this out, so the Ref can release its object in both cases.
    Ref ops = v[0] != nullptr && v[0] != Py_None ? Ref::borrow(v[0]) : Ref(PyList_New(0));
    if (!ops) return nullptr;
    if (v[1] != nullptr && v[1] != Py_None) {
        // With opFunc the array has two operands, the range and the function, and no Python
        // iteration takes place: array(r, f) becomes ARRAY(r, f) and the elements come from the
        // solver.
        Ref pair(Py_BuildValue("[OO]", ops.get(), v[1]));
        if (!pair || !exprAddOperands(handle, arrayId, pair.get())) return nullptr;
        return newExpression(model(self)->solver, arrayId);
    }
    Ref iterator(PyObject_GetIter(ops.get()));
    if (!iterator) return nullptr;
    // PyIter_Next returns null at the end of the iteration and also when the iterable raised, so
    // the loop ends the same way for both; the test after the loop tells them apart.
    while (Ref element{PyIter_Next(iterator.get())}) {
        // Numbers and expressions have no __iter__ and are added as elements. This depends on
        // QzExpression not being iterable: if it gained an __iter__, an expression would be taken
        // for a nested list. Python 2 strings lack the attribute too and go to exprAddOperand.
        if (!PyObject_HasAttrString(element.get(), "__iter__")) {
            if (!exprAddOperand(handle, arrayId, element.get())) return nullptr;
            continue;
        }
        // Recursion through the Python method handles any depth: [[1, 2], [3]] becomes
        // ARRAY(ARRAY(1, 2), ARRAY(3)). Rows may differ in length, as nothing here compares them.
        Ref subArray(pyglue::callMethod(self, "array", {element.get()}));
        if (!subArray) return nullptr;
        // An overridden array method may return something other than an expression, so the result
        // is tested before it is read as an IndexedView. Other values take the general path, which
        // converts or refuses them.
        if (isExpression(subArray.get())) {
            qz_expr_add_operand(handle, arrayId, asIndexed(subArray.get())->index);
            if (PyErr_Occurred()) return nullptr;
        } else if (!exprAddOperand(handle, arrayId, subArray.get())) {
            return nullptr;
        }
    }
    // Without this test an exception raised by a generator halfway through would yield a shortened
    // array with an error still pending.
    if (PyErr_Occurred()) return nullptr;
    return newExpression(model(self)->solver, arrayId);
}

// create_expression(operator, *args).
PyObject* createExpression(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* member = nullptr;
    PyObject* rest = nullptr;
    if (!parseArgs("create_expression", args, kwds, {"operator"}, 1, &member, &rest)) return nullptr;
    // As in at, the tuple of extra arguments is owned from here on and released on each return.
    Ref restRef(rest);
    if (!checkSolver(model(self)->solver)) return nullptr;
    PyObject* operatorClass = moduleGlobal("QzOperator");
    int op = 0;
    int exprId = -1;
    // The operator is checked and read before exprCreateVariadic touches the model, so a wrong
    // first argument creates nothing. An empty rest is valid: createFunction makes its ARGUMENT
    // expressions that way.
    if (operatorClass == nullptr || !pyglue::checkEnum(member, operatorClass) || !pyglue::enumValue(member, op) ||
        !exprCreateVariadic(handleOf(self), op, rest, exprId)) {
        return nullptr;
    }
    return newExpression(model(self)->solver, exprId);
}

// ---- Slots and properties ----

PyObject* modelStr(PyObject* self) {
    if (!checkSolver(model(self)->solver)) return nullptr;
    return pyglue::fetchText([h = handleOf(self)](char* buffer, int size) { return qz_model_to_string(h, buffer, size); });
}

// A QzModel is a view, so two of them over the same solver are equal although they are different
// Python objects. The type tests precede handleOf, which would otherwise read a foreign object as
// a SolverView.
PyObject* modelRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &QzModelType) && PyObject_TypeCheck(b, &QzModelType);
    return pyglue::compareByEquality(both && handleOf(a) == handleOf(b), op);
}

// Uses the handle alone, as equality does; equal models must have equal hashes to work as
// dictionary keys.
long modelHash(PyObject* self) { return pyglue::hashAddressPlus(handleOf(self), 0); }

// A QzContainer("QzExpression", self.<lengthMethod>, self.<itemMethod>).
template <const char* LengthMethod, const char* ItemMethod>
PyObject* containerOf(PyObject* self, void*) {
    // The container receives bound methods and no copied items, so overrides in a subclass apply
    // and the model object stays alive with the container. A failed step turns the later ones into
    // nulls and leaves its own error pending.
    PyObject* container = checkSolver(model(self)->solver) ? moduleGlobal("QzContainer") : nullptr;
    Ref name(container != nullptr ? PyString_FromString("QzExpression") : nullptr);
    Ref length(name ? PyObject_GetAttrString(self, LengthMethod) : nullptr);
    Ref item(length ? PyObject_GetAttrString(self, ItemMethod) : nullptr);
    return item ? pyglue::call(container, {name.get(), length.get(), item.get()}) : nullptr;
}

// Named arrays are needed because a string literal cannot be a template argument for a const char*
// parameter, while an array with static storage can.
constexpr char kNbDecisions[] = "get_nb_decisions";
constexpr char kDecision[] = "get_decision";
constexpr char kNbExpressions[] = "get_nb_expressions";
constexpr char kExpression[] = "get_expression";
constexpr char kNbConstraints[] = "get_nb_constraints";
constexpr char kConstraint[] = "get_constraint";
constexpr char kNbObjectives[] = "get_nb_objectives";
constexpr char kObjective[] = "get_objective";
constexpr char kObjectiveDirection[] = "get_objective_direction";

PyGetSetDef modelProperties[] = {
    pyglue::property("nb_objectives", "The number of objectives (get_nb_objectives()).", kNbObjectives),
    pyglue::property("nb_operands", "The number of operands in the model (get_nb_operands()).", "get_nb_operands"),
    pyglue::property("nb_expressions", "The number of expressions (get_nb_expressions()).", kNbExpressions),
    pyglue::property("nb_constraints", "The number of constraints (get_nb_constraints()).", kNbConstraints),
    pyglue::property("nb_decisions", "The number of decisions (get_nb_decisions()).", kNbDecisions),
    pyglue::computedProperty("decisions", "The decisions, a read-only sequence of QzExpression.",
                             containerOf<kNbDecisions, kDecision>),
    pyglue::computedProperty("expressions", "The expressions, a read-only sequence of QzExpression.",
                             containerOf<kNbExpressions, kExpression>),
    pyglue::computedProperty("constraints", "The constraints, a read-only sequence of QzExpression.",
                             containerOf<kNbConstraints, kConstraint>),
    pyglue::computedProperty("objectives", "The objectives, a read-only sequence of QzExpression.",
                             containerOf<kNbObjectives, kObjective>),
    pyglue::computedProperty("objective_directions",
                             "The directions of the objectives, a read-only sequence of QzObjectiveDirection.",
                             containerOf<kNbObjectives, kObjectiveDirection>),
    pyglue::endOfProperties(),
};

// Returns a vector and not a fixed array because the factory rows are generated and appended at
// run time. The order is fixed methods, factories, end marker.
std::vector<PyMethodDef> modelMethods() {
    std::vector<PyMethodDef> methods = {
        {"close", pyglue::cfunc(modelAction<qz_close>), METH_NOARGS,
         "close() -> None: checks the model and closes it, ready for phases, parameters and solve()."},
        {"open", pyglue::cfunc(modelAction<qz_open>), METH_NOARGS,
         "open() -> None: reopens the closed model for changes (solver stopped)."},
        {"is_closed", pyglue::cfunc(isClosed), METH_NOARGS, "is_closed() -> bool: whether the model is closed."},
        {"create_constant", pyglue::cfunc(createConstant), METH_O,
         "create_constant(value) -> QzExpression: the constant of an int or a float (one per value)."},
        {"create_native_function", pyglue::cfunc(createNativeFunction), METH_O,
         "create_native_function(func) -> QzExpression: a native function: the solver calls func(context) with a "
         "QzNativeContext and takes the result as a float."},
        {"native_function", pyglue::cfunc(nativeFunction), METH_O,
         "native_function(func) -> QzExpression: create_native_function(func)."},
        {"create_function", pyglue::cfunc(createFunction), METH_O,
         "create_function(function) -> QzExpression: a function of the model: the Python function is called once "
         "with argument expressions and returns the body."},
        {"function", pyglue::cfunc(function), METH_O, "function(function) -> QzExpression: create_function(function)."},
        {"add_objective", pyglue::cfunc(addObjective), kVarargs,
         "add_objective(expr, direction) -> None: adds an objective, a QzObjectiveDirection MINIMIZE or MAXIMIZE."},
        {"minimize", pyglue::cfunc(optimize<QZ_OBJECTIVE_MINIMIZE>), METH_O,
         "minimize(expr) -> None: adds expr as an objective to minimize."},
        {"maximize", pyglue::cfunc(optimize<QZ_OBJECTIVE_MAXIMIZE>), METH_O,
         "maximize(expr) -> None: adds expr as an objective to maximize."},
        {"get_nb_objectives", pyglue::cfunc(countOf<qz_nb_objectives>), METH_NOARGS,
         "get_nb_objectives() -> int: the number of objectives."},
        {"remove_objective", pyglue::cfunc(removeAt<qz_remove_objective>), METH_O,
         "remove_objective(index) -> None: removes the objective at that position."},
        {"get_objective", pyglue::cfunc(expressionAt<qz_get_objective>), METH_O,
         "get_objective(index) -> QzExpression: the objective at that position."},
        {"get_objective_direction", pyglue::cfunc(getObjectiveDirection), METH_O,
         "get_objective_direction(index) -> QzObjectiveDirection: the direction of that objective."},
        {"get_expression", pyglue::cfunc(getExpression), METH_O,
         "get_expression(key) -> QzExpression: the expression of that name (a string) or index."},
        {"get_nb_expressions", pyglue::cfunc(countOf<qz_nb_expressions>), METH_NOARGS,
         "get_nb_expressions() -> int: the number of expressions."},
        {"get_nb_operands", pyglue::cfunc(countOf<qz_nb_operands>), METH_NOARGS,
         "get_nb_operands() -> int: the number of operands of all expressions together."},
        {"add_constraint", pyglue::cfunc(addConstraint), METH_O,
         "add_constraint(expr) -> None: adds a constraint: expr must hold."},
        {"constraint", pyglue::cfunc(constraint), METH_O, "constraint(expr) -> None: add_constraint(expr)."},
        {"remove_constraint", pyglue::cfunc(removeConstraint), METH_O,
         "remove_constraint(target) -> None: removes the constraint at that position (an int) or that expression."},
        {"get_nb_constraints", pyglue::cfunc(countOf<qz_nb_constraints>), METH_NOARGS,
         "get_nb_constraints() -> int: the number of constraints."},
        {"get_constraint", pyglue::cfunc(expressionAt<qz_get_constraint>), METH_O,
         "get_constraint(index) -> QzExpression: the constraint at that position."},
        {"get_nb_decisions", pyglue::cfunc(countOf<qz_nb_decisions>), METH_NOARGS,
         "get_nb_decisions() -> int: the number of decisions."},
        {"get_decision", pyglue::cfunc(expressionAt<qz_get_decision>), METH_O,
         "get_decision(index) -> QzExpression: the decision at that position."},
        {"array", pyglue::cfunc(array), kVarargs,
         "array(ops=None, opFunc=None) -> QzExpression: an array of the operands (nested lists become nested "
         "arrays); array(r, f): f(i) for i in range r."},
        {"at", pyglue::cfunc(at), kVarargs,
         "at(array, *indices) -> QzExpression: the element of the array at the indices, one per dimension."},
        {"create_expression", pyglue::cfunc(createExpression), kVarargs,
         "create_expression(operator, *operands) -> QzExpression: a new expression of that QzOperator."},
    };
    // The index sequence is sized from the table, so a new row in kFactories becomes a Python
    // method without a change here.
    addFactoryDefs(methods, std::make_index_sequence<std::size(kFactories)>());
    // Python reads the method table up to the entry with a null name, so this has to be the last
    // one added.
    methods.push_back({nullptr, nullptr, 0, nullptr});
    return methods;
}

}  // namespace

void prepareModelType() {
    // The type stores the raw pointer from methods.data() and Python keeps using the entries
    // afterwards, so the vector must live as long as the module and must not grow after this
    // point. Being static, it is built once, on the first call.
    static std::vector<PyMethodDef> methods = modelMethods();
    pyglue::initSolverBoundType(QzModelType, "tarvek.QzModel", sizeof(SolverView), pyglue::solverBoundNew<modelInit>);
    QzModelType.tp_doc =
        "QzModel(solver): the model of a Tarvek solver: decisions and expressions (one factory per operator), "
        "constraints, objectives, close().";
    QzModelType.tp_methods = methods.data();
    QzModelType.tp_getset = modelProperties;
    QzModelType.tp_str = modelStr;
    QzModelType.tp_richcompare = modelRichCompare;
    // Set together with tp_richcompare: a type that defines the comparison does not inherit a
    // hash.
    QzModelType.tp_hash = modelHash;
}

}  // namespace tarvekpy
