// QzExpression: a view of one expression of a solver's model, the pair
// (owning solver object, expression index). Its methods forward to the
// qz_expr_* functions; its Python operators build new expressions (x + 2 * y
// <= 10, abs(a - b), t[i], f(x, y)), and the in-place forms of the n-ary ones
// append to an expression of their own operator (s += z).
//
// The type has a mapping subscript (t[i]) but no sequence item slot and no
// __iter__: iterating an expression (for, list(), in) would otherwise index
// it with 0, 1, 2, ... and create AT expressions without end; it fails at
// once with the interpreter's "not iterable" TypeError instead.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;
using pyglue::parseArgs;

// Turns Python operations on an expression into calls on the solver's model; the objects carry a
// solver, its handle and an index, and no model data. Methods check the solver before they touch
// the model, call the flat function and then test for a pending Python error, since the error hook
// reports a failure that way and the returned value does not show it. Operators pick a reference
// operand, create the new expression in that operand's solver and wrap its index. The type object
// starts zeroed and prepareExpressionType fills it, so that function has to run before the type is
// used.
PyTypeObject QzExpressionType;

namespace {

IndexedView* expr(PyObject* self) { return asIndexed(self); }

// The returned operator code is meaningless after a failed call, so the pending error is tested
// before the code is turned into a member of QzOperator.
PyObject* getOperator(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    const QzOperator op = qz_expr_get_operator(expr(self)->handle, expr(self)->index);
    return PyErr_Occurred() ? nullptr : enumMember("QzOperator", op);
}

PyObject* getIndex(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return PyInt_FromLong(expr(self)->index);
}

// The flat predicate is a template argument because a Python method table entry carries no data of
// its own: test<qz_expr_is_int> and test<qz_expr_is_bool> are separate functions with the
// signature the table needs. A new predicate of the same signature needs a table row and no new
// function.
template <bool (*Flat)(BSolver*, int)>
PyObject* test(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return pyglue::boolUnlessError(Flat(expr(self)->handle, expr(self)->index));
}

// exprAddOperand returns false on failure, so its result decides here and no separate test for a
// pending error is needed. The same holds for addOperands below.
PyObject* addOperand(PyObject* self, PyObject* operand) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return exprAddOperand(expr(self)->handle, expr(self)->index, operand) ? pyglue::none() : nullptr;
}

PyObject* addOperands(PyObject* self, PyObject* operands) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return exprAddOperands(expr(self)->handle, expr(self)->index, operands) ? pyglue::none() : nullptr;
}

PyObject* getNbOperands(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return pyglue::intUnlessError(qz_expr_nb_operands(expr(self)->handle, expr(self)->index));
}

// The position is converted to a 32-bit int but its range is not checked here; a refusal by
// qz_expr_get_operand shows up as the pending error. The solver is tested first, so with a bad
// solver and a bad position it is the solver's error that is raised.
PyObject* getOperand(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!checkSolver(expr(self)->solver) || !pyglue::toInt32(position, pos)) return nullptr;
    const int operand = qz_expr_get_operand(expr(self)->handle, expr(self)->index, pos);
    return PyErr_Occurred() ? nullptr : newExpression(expr(self)->solver, operand);
}

PyObject* setOperand(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("set_operand", args, kwds, {"pos", "expr"}, 2, v) || !checkSolver(expr(self)->solver)) {
        return nullptr;
    }
    // The operand first: a number becomes a constant even when pos is refused.
    int operand = -1;
    int pos = 0;
    if (!autocreateExpr(expr(self)->handle, v[1], operand) || !pyglue::toInt32(v[0], pos)) return nullptr;
    qz_expr_set_operand(expr(self)->handle, expr(self)->index, pos, operand);
    return pyglue::noneUnlessError();
}

PyObject* setValue(PyObject* self, PyObject* value) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return setExpressionValue(expr(self)->handle, expr(self)->index, value);
}

PyObject* getValue(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    return expressionValue(expr(self)->solver, expr(self)->handle, expr(self)->index);
}

// An expression without a name gives None, and qz_expr_get_name is not called for it. The error
// test sits between the two calls because a failed qz_expr_is_named may also return false, which
// would otherwise read as "no name".
PyObject* getName(PyObject* self, PyObject*) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    BSolver* handle = expr(self)->handle;
    const int index = expr(self)->index;
    const bool named = qz_expr_is_named(handle, index);
    if (PyErr_Occurred()) return nullptr;
    if (!named) return pyglue::none();
    return pyglue::fetchText([=](char* buffer, int size) { return qz_expr_get_name(handle, index, buffer, size); });
}

PyObject* setName(PyObject* self, PyObject* name) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    // The text handed to the solver comes from this bytes object, so the Ref has to live until
    // qz_expr_set_name has returned. A null text covers both a name that could not be converted
    // and bytes that gave no C string.
    Ref bytes(pyglue::compatBytes(name));
    const char* text = bytes ? pyglue::asCString(bytes.get()) : nullptr;
    if (text == nullptr) return nullptr;
    qz_expr_set_name(expr(self)->handle, expr(self)->index, text);
    return pyglue::noneUnlessError();
}

// Shared by get_info and str(). It takes self alone because a tp_str slot has no second parameter;
// getInfo adds the unused one that METH_NOARGS passes. The handle and index are copied into the
// lambda, which fits the flat function to the (buffer, size) form that fetchText expects.
template <int (*Flat)(BSolver*, int, char*, int)>
PyObject* text(PyObject* self) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    BSolver* handle = expr(self)->handle;
    const int index = expr(self)->index;
    return pyglue::fetchText([=](char* buffer, int size) { return Flat(handle, index, buffer, size); });
}

PyObject* getInfo(PyObject* self, PyObject*) { return text<qz_expr_info>(self); }

// Builds the sequence from bound methods looked up on the object, so a subclass that overrides
// get_operand or set_operand is respected, and the bound methods keep the expression alive. Each
// step runs only if the one before succeeded, so the first error is the one left pending. The
// container class is not released here: moduleGlobal's result is treated as borrowed.
PyObject* operandsGet(PyObject* self, void*) {
    PyObject* container = checkSolver(expr(self)->solver) ? moduleGlobal("QzMutableContainer") : nullptr;
    Ref name(container != nullptr ? PyString_FromString("QzExpression") : nullptr);
    Ref length(name ? PyObject_GetAttrString(self, "get_nb_operands") : nullptr);
    Ref item(length ? PyObject_GetAttrString(self, "get_operand") : nullptr);
    Ref set(item ? PyObject_GetAttrString(self, "set_operand") : nullptr);
    return set ? pyglue::call(container, {name.get(), length.get(), item.get(), set.get()}) : nullptr;
}

// ---- Operators ----

// _extract_ref_expr: the operand whose solver the new expression belongs to.
PyObject* referenceOf(PyObject* a, PyObject* b) {
    // The left operand wins when both are expressions. The result is a borrowed reference, valid
    // as long as the caller holds its operands. For 5 - x the left side is a number, so x is the
    // reference.
    if (isExpression(a)) return a;
    if (isExpression(b)) return b;
    // The second repr is taken only if the first succeeded, and the TypeError is set only if both
    // did; an exception raised inside a repr is therefore passed on rather than replaced.
    Ref reprA(PyObject_Repr(a));
    Ref reprB(reprA ? PyObject_Repr(b) : nullptr);
    if (reprB) {
        PyErr_Format(PyExc_TypeError, "An QzExpression is expected but %s and %s were found.",
                     PyString_AsString(reprA.get()), PyString_AsString(reprB.get()));
    }
    return nullptr;
}

// A new expression of the operator over the operands, in the reference's solver.
PyObject* build(PyObject* reference, int op, std::initializer_list<PyObject*> operands) {
    // The reference decides where the expression is created and nothing else: it is not added as
    // an operand unless it is also in the list. The index is wrapped only after exprCreate
    // returned true.
    if (!checkSolver(expr(reference)->solver)) return nullptr;
    int exprId = -1;
    if (!exprCreate(expr(reference)->handle, op, operands, exprId)) return nullptr;
    return newExpression(expr(reference)->solver, exprId);
}

// The operands keep their source order whichever of them is the reference. For 5 - x the reference
// is x, yet the expression is SUB(5, x) and not SUB(x, 5).
template <QzOperator Op>
PyObject* binary(PyObject* a, PyObject* b) {
    PyObject* reference = referenceOf(a, b);
    return reference != nullptr ? build(reference, Op, {a, b}) : nullptr;
}

// a // b adds two expressions to the model, DIV(a, b) and a FLOOR over it: with x at 7, x // 2 is
// the floor of 3.5, which is 3. The quotient can be its own reference because binary returns an
// expression. Releasing the Python object at the end leaves the DIV in the model, where the FLOOR
// refers to it.
PyObject* floorDivide(PyObject* a, PyObject* b) {
    Ref quotient(binary<QZ_OP_DIV>(a, b));
    return quotient ? build(quotient.get(), QZ_OP_FLOOR, {quotient.get()}) : nullptr;
}

// Python passes None as the third argument for a ** b and for pow(a, b); a different value comes
// from pow(a, b, m).
PyObject* power(PyObject* a, PyObject* b, PyObject* modulo) {
    if (modulo != Py_None) {
        Ref one(PyInt_FromLong(1));
        const int different = one ? PyObject_RichCompareBool(modulo, one.get(), Py_NE) : -1;
        // PyObject_RichCompareBool gives -1 when the comparison itself raised. That exception
        // stays pending, and the ValueError below is kept for a comparison that worked.
        if (different < 0) return nullptr;
        if (different) {
            PyErr_SetString(PyExc_ValueError, "Modulo on pow is not supported");
            return nullptr;
        }
    }
    return binary<QZ_OP_POW>(a, b);
}

// Written as a subtraction from zero, with the 0 passed as a Python int like a number typed by the
// user. With x at 4, -x is 0 - 4.
PyObject* negative(PyObject* self) {
    Ref zero(PyInt_FromLong(0));
    return zero ? build(self, QZ_OP_SUB, {zero.get(), self}) : nullptr;
}

// Adds nothing to the model and returns the same object. The reference count goes up because a
// number slot must return a reference that the caller owns.
PyObject* positive(PyObject* self) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    Py_INCREF(self);
    return self;
}

template <QzOperator Op>
PyObject* unary(PyObject* self) {
    return build(self, Op, {self});
}

// Unlike binary, this leaves the choice between appending and building to exprNaryAddOperand,
// which gets the operator so that it can compare it with that of the left side.
template <QzOperator Op>
PyObject* inPlace(PyObject* a, PyObject* b) {
    return exprNaryAddOperand(a, b, Op);
}

// Every comparison builds an expression, == and != included, so x == y does not yield a Python
// bool and each evaluation adds to the model.
PyObject* richCompare(PyObject* a, PyObject* b, int op) {
    // The order follows Python's comparison codes Py_LT, Py_LE, Py_EQ, Py_NE, Py_GT, Py_GE,
    // numbered 0 to 5, because op indexes the table directly. For x <= 10 op is 1, which selects
    // QZ_OP_LEQ; reordering the entries would silently change the meaning of the operators.
    static constexpr QzOperator kComparisons[] = {QZ_OP_LT, QZ_OP_LEQ, QZ_OP_EQ, QZ_OP_NEQ, QZ_OP_GT, QZ_OP_GEQ};
    PyObject* reference = referenceOf(a, b);
    return reference != nullptr ? build(reference, kComparisons[op], {a, b}) : nullptr;
}

// The hint appended to the error of an AT refused over an AT: a[i][j] on an
// array of two dimensions builds AT(AT(a, i), j), and an AT reads every
// dimension of its array at once.
constexpr const char* kChainedIndexHint =
    " (an array of several dimensions is indexed by one at with all its indices: write model.at(a, i, j) "
    "for a[i][j])";

// Re-raises a pending QzError with the hint added to its explanation; any
// other pending error is left as it is.
void addChainedIndexHint() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the pending error, so the attribute reads below start without one, and it
    // makes this function the owner of the three references. In Python 2 the value may still be
    // bare constructor arguments rather than an instance; normalizing turns it into one, which the
    // type test and the attribute reads need.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* cls = moduleGlobal("QzError");
    if (cls != nullptr && value != nullptr && PyObject_IsInstance(value, cls) == 1) {
        Ref code(PyObject_GetAttrString(value, "error_code"));
        Ref explanation(PyObject_GetAttrString(value, "explanation"));
        Ref file(PyObject_GetAttrString(value, "file_name"));
        Ref function(PyObject_GetAttrString(value, "function_name"));
        Ref line(PyObject_GetAttrString(value, "line_number"));
        Ref hint(PyString_FromString(kChainedIndexHint));
        Ref longer(explanation && hint ? PyNumber_Add(explanation.get(), hint.get()) : nullptr);
        // The arguments follow the constructor's order: code, explanation, file, function, line.
        // The new error thus keeps the place of the original failure and differs in its
        // explanation alone.
        Ref error(code && file && function && line && longer
                      ? PyObject_CallFunctionObjArgs(cls, code.get(), longer.get(), file.get(), function.get(),
                                                     line.get(), nullptr)
                      : nullptr);
        // The original error is given up only once its replacement exists. Its three references
        // are owned here and must be released on this path, because PyErr_Restore, which would
        // take them over, is not reached.
        if (error) {
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
            return;
        }
        // A failure while building the longer error must not hide the one the user needs, so it is
        // dropped and the original is put back.
        PyErr_Clear();
    }
    // Reached for errors that are not a QzError and when the hint could not be added.
    // PyErr_Restore takes over the three references, so they must not be released here as well.
    PyErr_Restore(type, value, traceback);
}

PyObject* subscript(PyObject* self, PyObject* key) {
    if (!checkSolver(expr(self)->solver)) return nullptr;
    // The operator is asked for before the build, because afterwards a refusal could already be
    // pending and the two failures could not be told apart. For a[i][j] self is a[i], itself an
    // AT, so overAt is true; the hint is added only if the second AT is then refused.
    const bool overAt = qz_expr_get_operator(expr(self)->handle, expr(self)->index) == QZ_OP_AT;
    if (PyErr_Occurred()) return nullptr;
    PyObject* out = build(self, QZ_OP_AT, {self, key});
    if (out == nullptr && overAt) addChainedIndexHint();
    return out;
}

// The called expression becomes the first operand and the positional arguments follow it: f(x, y)
// gives CALL(f, x, y). Keywords are refused before anything is created, since operands have
// positions and no names.
PyObject* callExpression(PyObject* self, PyObject* args, PyObject* kwds) {
    if (!pyglue::refuseKeywords("__call__", kwds)) return nullptr;
    if (!checkSolver(expr(self)->solver)) return nullptr;
    int exprId = -1;
    if (!exprCreate(expr(self)->handle, QZ_OP_CALL, {self}, exprId) ||
        !exprAddOperands(expr(self)->handle, exprId, args)) {
        return nullptr;
    }
    return newExpression(expr(self)->solver, exprId);
}

PyObject* expressionStr(PyObject* self) { return text<qz_expr_to_string>(self); }

// Built from the handle and the index and not from the Python object's address, so two
// QzExpression objects that view the same expression hash alike. The cast to unsigned keeps the
// index from being added as a negative number.
long expressionHash(PyObject* self) {
    return pyglue::hashAddressPlus(expr(self)->handle, static_cast<uint32_t>(expr(self)->index));
}

// METH_O entries receive their argument directly and so take no keywords; set_operand has two
// arguments and accepts them by name. The type keeps a pointer to this table, so it must have
// static storage, and the entry with null names ends it.
PyMethodDef expressionMethods[] = {
    {"get_operator", pyglue::cfunc(getOperator), METH_NOARGS, "get_operator() -> QzOperator: its operator."},
    {"get_index", pyglue::cfunc(getIndex), METH_NOARGS, "get_index() -> int: its index in the model."},
    {"is_constant", pyglue::cfunc(test<qz_expr_is_constant>), METH_NOARGS,
     "is_constant() -> bool: whether it is a constant."},
    {"is_decision", pyglue::cfunc(test<qz_expr_is_decision>), METH_NOARGS,
     "is_decision() -> bool: whether it is a decision."},
    {"is_constraint", pyglue::cfunc(test<qz_expr_is_constraint>), METH_NOARGS,
     "is_constraint() -> bool: whether it is a constraint."},
    {"is_objective", pyglue::cfunc(test<qz_expr_is_objective>), METH_NOARGS,
     "is_objective() -> bool: whether it is an objective."},
    {"is_double", pyglue::cfunc(test<qz_expr_is_double>), METH_NOARGS,
     "is_double() -> bool: whether its value is a float (model closed)."},
    {"is_int", pyglue::cfunc(test<qz_expr_is_int>), METH_NOARGS,
     "is_int() -> bool: whether its value is an integer, a boolean included (model closed)."},
    {"is_bool", pyglue::cfunc(test<qz_expr_is_bool>), METH_NOARGS,
     "is_bool() -> bool: whether its value is a boolean (model closed)."},
    {"is_array", pyglue::cfunc(test<qz_expr_is_array>), METH_NOARGS,
     "is_array() -> bool: whether it is an array (model closed)."},
    {"is_collection", pyglue::cfunc(test<qz_expr_is_collection>), METH_NOARGS,
     "is_collection() -> bool: whether its value is a list (model closed)."},
    {"is_violated", pyglue::cfunc(test<qz_expr_is_violated>), METH_NOARGS,
     "is_violated() -> bool: a constraint that does not hold, or an objective without a valid value."},
    {"is_undefined", pyglue::cfunc(test<qz_expr_is_undefined>), METH_NOARGS,
     "is_undefined() -> bool: whether its value is undefined (an undefined integer or a NaN)."},
    {"is_named", pyglue::cfunc(test<qz_expr_is_named>), METH_NOARGS, "is_named() -> bool: whether it has a name."},
    {"add_operand", pyglue::cfunc(addOperand), METH_O,
     "add_operand(operand) -> None: appends an expression, or a number as a constant (model open)."},
    {"add_operands", pyglue::cfunc(addOperands), METH_O,
     "add_operands(operands) -> None: appends each operand of a list, nested lists flattened."},
    {"get_nb_operands", pyglue::cfunc(getNbOperands), METH_NOARGS, "get_nb_operands() -> int: its number of operands."},
    {"get_operand", pyglue::cfunc(getOperand), METH_O,
     "get_operand(pos) -> QzExpression: the operand at that position."},
    {"set_operand", pyglue::cfunc(setOperand), METH_VARARGS | METH_KEYWORDS,
     "set_operand(pos, expr) -> None: replaces the operand at that position (model open)."},
    {"set_value", pyglue::cfunc(setValue), METH_O,
     "set_value(value) -> None: sets a decision to an int or a float, within its bounds (solver stopped)."},
    {"get_value", pyglue::cfunc(getValue), METH_NOARGS,
     "get_value() -> float, long or QzCollection: its value in the current solution (booleans are 0 or 1)."},
    {"get_name", pyglue::cfunc(getName), METH_NOARGS, "get_name() -> unicode or None: its name, None without one."},
    {"set_name", pyglue::cfunc(setName), METH_O, "set_name(name) -> None: names it (model open)."},
    {"get_info", pyglue::cfunc(getInfo), METH_NOARGS,
     "get_info() -> unicode: whether it is a decision, a constraint, an objective, and its value."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef expressionProperties[] = {
    pyglue::property("operator", "Its QzOperator (get_operator()).", "get_operator"),
    pyglue::property("index", "Its index in the model (get_index()).", "get_index"),
    pyglue::property("info", "Its kinds and value, a text (get_info()).", "get_info"),
    pyglue::property("nb_operands", "Its number of operands (get_nb_operands()).", "get_nb_operands"),
    pyglue::computedProperty("operands", "Its operands, a sequence of QzExpression; an item can be assigned.",
                             operandsGet),
    pyglue::property("name", "Its name, None without one (get_name(), set_name()).", "get_name", "set_name"),
    pyglue::property("value", "Its value (get_value(), set_value()).", "get_value", "set_value"),
    pyglue::endOfProperties(),
};

// Static and therefore zeroed: a slot that prepareExpressionType does not assign stays null, and
// Python then reports the operator, << for instance, as unsupported.
PyNumberMethods expressionNumber;
PyMappingMethods expressionMapping;

}  // namespace

void prepareExpressionType() {
    expressionNumber.nb_add = binary<QZ_OP_SUM>;
    expressionNumber.nb_subtract = binary<QZ_OP_SUB>;
    expressionNumber.nb_multiply = binary<QZ_OP_PROD>;
    // Python 2 uses nb_divide for a plain / and nb_true_divide in modules that import division
    // from __future__. Both build the same DIV, so the meaning of x / 2 does not depend on the
    // calling module.
    expressionNumber.nb_divide = binary<QZ_OP_DIV>;
    expressionNumber.nb_true_divide = binary<QZ_OP_DIV>;
    expressionNumber.nb_floor_divide = floorDivide;
    expressionNumber.nb_remainder = binary<QZ_OP_MOD>;
    expressionNumber.nb_power = power;
    expressionNumber.nb_negative = negative;
    expressionNumber.nb_positive = positive;
    expressionNumber.nb_absolute = unary<QZ_OP_ABS>;
    expressionNumber.nb_invert = unary<QZ_OP_NOT>;
    expressionNumber.nb_and = binary<QZ_OP_AND>;
    expressionNumber.nb_or = binary<QZ_OP_OR>;
    expressionNumber.nb_xor = binary<QZ_OP_XOR>;
    // Subtraction, division and the other operators have no in-place slot. Python then falls back
    // to the ordinary one, so s -= y builds a new SUB and rebinds s to it, leaving the earlier
    // expression unchanged.
    expressionNumber.nb_inplace_add = inPlace<QZ_OP_SUM>;
    expressionNumber.nb_inplace_multiply = inPlace<QZ_OP_PROD>;
    expressionNumber.nb_inplace_and = inPlace<QZ_OP_AND>;
    expressionNumber.nb_inplace_or = inPlace<QZ_OP_OR>;
    expressionNumber.nb_inplace_xor = inPlace<QZ_OP_XOR>;
    expressionMapping.mp_subscript = subscript;

    // This call comes before the assignments below; the flags in particular are extended with |=,
    // which builds on the value already in the type.
    pyglue::initSolverBoundType(QzExpressionType, "tarvek.QzExpression", sizeof(IndexedView),
                                pyglue::solverBoundNew<constructExpressionView>);
    QzExpressionType.tp_doc =
        "QzExpression(solver, exprId): an expression of a model; +, -, *, /, //, %, **, <, <=, ==, !=, >=, >, &, |, "
        "^, ~, abs(), e[i] and f(x, y) build new ones, and s += x appends to a sum.";
    // Operators receive their operands in source order, a number on either side.
    QzExpressionType.tp_flags |= Py_TPFLAGS_CHECKTYPES;
    QzExpressionType.tp_methods = expressionMethods;
    QzExpressionType.tp_getset = expressionProperties;
    QzExpressionType.tp_str = expressionStr;
    // Must be set explicitly: a type that defines tp_richcompare does not inherit tp_hash, and
    // without it expressions could not be dictionary keys.
    QzExpressionType.tp_hash = expressionHash;
    QzExpressionType.tp_richcompare = richCompare;
    QzExpressionType.tp_call = callExpression;
    QzExpressionType.tp_as_number = &expressionNumber;
    QzExpressionType.tp_as_mapping = &expressionMapping;
}

}  // namespace tarvekpy
