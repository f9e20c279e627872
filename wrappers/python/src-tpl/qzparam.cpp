// QzParam: the parameters of one solver. Every read asks the flat interface
// and every write changes the solver at once: seed, threads, annealing level,
// verbosity, display and tick periods, log file, objective bounds and the
// advanced parameters by name.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;
using pyglue::parseArgs;

// Wraps the flat parameter functions as Python methods around a SolverView, which carries the
// Python solver and its handle. A method checks the solver, passes the handle on and then looks
// for a pending Python exception, which is how a failure of the flat interface shows up here.
// Plain integer settings share two templates; the 64-bit tick count, objective bounds, texts and
// advanced parameters have functions of their own. The property table and advancedParamsGet sit on
// top and reach these functions by method name. prepareParamType must run before the type is used.
PyTypeObject QzParamType;

namespace {

SolverView* param(PyObject* self) { return asView(self); }
// Does not check the solver: callers that pass the handle to the flat interface call checkSolver
// first, while comparison and hashing use only its address.
BSolver* handleOf(PyObject* self) { return asView(self)->handle; }

int paramInit(PyObject* self, PyObject* args, PyObject* kwds) { return constructSolverView(self, args, kwds, nullptr); }

// The flat function is a template argument, so each setting gets a plain function of its own whose
// address fits in the method table.
template <int (*Flat)(BSolver*)>
PyObject* getInt(PyObject* self, PyObject*) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    // Flat has returned before the helper runs, so the helper can tell a real number from one that
    // came with an exception.
    return pyglue::intUnlessError(Flat(handleOf(self)));
}

// The value is converted before the solver is checked.
template <void (*Flat)(BSolver*, int)>
PyObject* setInt(PyObject* self, PyObject* value) {
    // With both a bad value and an unusable solver, the error of the value is the one raised,
    // since the second test is then skipped.
    int number = 0;
    if (!pyglue::toInt32(value, number) || !checkSolver(param(self)->solver)) return nullptr;
    Flat(handleOf(self), number);
    // The flat setter returns nothing, so a refused value, such as one out of range, can only be
    // noticed through the pending exception.
    return pyglue::noneUnlessError();
}

// Kept apart from getInt because the count is 64-bit: 3000000000 iterations would not fit in an
// int, whose maximum is 2147483647.
PyObject* getIterationBetweenTicks(PyObject* self, PyObject*) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    return pyglue::longUnlessError(qz_get_iteration_between_ticks(handleOf(self)));
}

PyObject* setIterationBetweenTicks(PyObject* self, PyObject* value) {
    // A long long for the same reason as in the getter; setInt would limit the count to 32 bits.
    long long number = 0;
    if (!pyglue::toInt64(value, number) || !checkSolver(param(self)->solver)) return nullptr;
    qz_set_iteration_between_ticks(handleOf(self), number);
    return pyglue::noneUnlessError();
}

// Whether the objective at the position is double-valued.
bool objectiveIsDouble(BSolver* handle, int position, bool& isDouble) {
    // The position counts objectives, while the type is asked of an expression, so the position is
    // first turned into the expression's index.
    const int objective = qz_get_objective(handle, position);
    // Stops here on a bad position: the index would be meaningless and the next call would run
    // with an exception pending.
    if (PyErr_Occurred()) return false;
    isDouble = qz_expr_is_double(handle, objective);
    // The return value tells success, not the type; isDouble may be read only after true.
    return !PyErr_Occurred();
}

PyObject* getObjectiveBound(PyObject* self, PyObject* position) {
    int pos = 0;
    bool isDouble = false;
    // The order matters: the position is converted, then the solver checked, and only then does
    // objectiveIsDouble use the handle.
    if (!pyglue::toInt32(position, pos) || !checkSolver(param(self)->solver) ||
        !objectiveIsDouble(handleOf(self), pos, isDouble)) {
        return nullptr;
    }
    // The objective's own type picks the reader, so Python gets a float for a double objective and
    // an integer otherwise.
    if (isDouble) return pyglue::floatUnlessError(qz_get_double_objective_bound(handleOf(self), pos));
    return pyglue::longUnlessError(qz_get_int_objective_bound(handleOf(self), pos));
}

PyObject* setObjectiveBound(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    int pos = 0;
    // parseArgs must succeed before v[0] is read, as it is what fills the array.
    if (!parseArgs("set_objective_bound", args, kwds, {"pos", "value"}, 2, v) || !pyglue::toInt32(v[0], pos) ||
        !checkSolver(param(self)->solver)) {
        return nullptr;
    }
    PyObject* value = v[1];
    BSolver* handle = handleOf(self);
    // An int follows the type of the objective: 5 is passed as 5.0 to a double objective and as 5
    // to an integer one. A bool also enters here, being a subclass of int, so True counts as 1.
    if (PyInt_Check(value)) {
        bool isDouble = false;
        if (!objectiveIsDouble(handle, pos, isDouble)) return nullptr;
        const long number = PyInt_AS_LONG(value);
        if (isDouble) {
            qz_set_double_objective_bound(handle, pos, static_cast<double>(number));
        } else {
            qz_set_int_objective_bound(handle, pos, number);
        }
    } else if (PyFloat_Check(value)) {
        // A float goes to the double setter without asking for the objective's type; if the flat
        // interface refuses it, the final check reports that.
        qz_set_double_objective_bound(handle, pos, PyFloat_AS_DOUBLE(value));
    } else {
        // Ignoring it would report a bound never set as set.
        raiseTypeErrorWithRepr("A number (int, float) is expected but ", value, " was found");
        return nullptr;
    }
    return pyglue::noneUnlessError();
}

PyObject* getLogFile(PyObject* self, PyObject*) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    // fetchText supplies the buffer and its size; the lambda only adds the handle, captured by
    // value.
    return pyglue::fetchText([h = handleOf(self)](char* buffer, int size) { return qz_get_log_file(h, buffer, size); });
}

PyObject* setLogFile(PyObject* self, PyObject* filename) {
    // Here the solver is checked before the argument, the reverse of setInt, so its error comes
    // first when both are bad.
    if (!checkSolver(param(self)->solver)) return nullptr;
    const char* name = pyglue::asCString(filename);
    if (name == nullptr) return nullptr;
    qz_set_log_file(handleOf(self), name);
    return pyglue::noneUnlessError();
}

// After a reader that does not apply to the parameter's type, the pending
// "Incompatible advanced parameter type." (code MODEL) is dropped, so that
// the reader yields its default; any other error stays pending (false).
bool dropIncompatibleType() {
    // Takes the exception out of the interpreter, so that the lookups below run without one
    // pending.
    pyglue::FetchedException pending;
    PyObject* errorClass = PyDict_GetItemString(gModuleDict, "QzError");
    // The comparison with 0 also rules out -1, which PyObject_IsInstance returns when it fails
    // itself.
    if (errorClass != nullptr && pending.value() != nullptr && PyObject_IsInstance(pending.value(), errorClass) > 0) {
        Ref code(PyObject_GetAttrString(pending.value(), "error_code"));
        Ref model(enumMember("QzErrorCode", QZ_ERROR_MODEL));
        // Compares the enum members by identity and does not read the message, so any QzError with
        // the MODEL code counts as a type mismatch.
        if (code && model && code.get() == model.get()) return true;
    }
    // Clears errors raised by the lookups themselves, such as a missing error_code, so that the
    // caller sees the original exception again.
    PyErr_Clear();
    pending.restore();
    return false;
}

// Tries both readers, text first and then integer, because the stored type is not known
// beforehand. For a parameter set to 7, the text reader's refusal is dropped, text has length 0
// and 7 is returned; for one set to 'abc', the integer reader's refusal is dropped and the text is
// returned.
PyObject* getAdvancedParam(PyObject* self, PyObject* key) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    // Must stay alive as long as name is used, since name may point into its bytes.
    Ref keyBytes(pyglue::compatBytes(key));
    const char* name = keyBytes ? pyglue::asCString(keyBytes.get()) : nullptr;
    if (name == nullptr) return nullptr;
    BSolver* handle = handleOf(self);
    const bool set = qz_advanced_param_is_set(handle, name);
    // Checked before the flag, or a failed query would be reported as a missing key.
    if (PyErr_Occurred()) return nullptr;
    if (!set) {
        PyErr_SetNone(PyExc_KeyError);
        return nullptr;
    }
    Ref text(pyglue::fetchText(
        [=](char* buffer, int size) { return qz_get_advanced_str_param(handle, name, "", buffer, size); }));
    if (!text) {
        if (!dropIncompatibleType()) return nullptr;
        text.reset(PyUnicode_FromStringAndSize("", 0));
        if (!text) return nullptr;
    }
    // Runs even when the text was read, so its refusal has to be dropped too before returning.
    long number = qz_get_advanced_param(handle, name, 0);
    if (PyErr_Occurred()) {
        if (!dropIncompatibleType()) return nullptr;
        number = 0;
    }
    // The length of the text decides which result counts; release hands the reference to the
    // caller.
    if (PyUnicode_GET_SIZE(text.get()) > 0) return text.release();
    return PyInt_FromLong(number);
}

// The Python type of the value picks the flat setter: the string '7' is stored as text and not
// converted, while 7 goes to the integer setter.
PyObject* setAdvancedParam(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("set_advanced_param", args, kwds, {"key", "value"}, 2, v) || !checkSolver(param(self)->solver)) {
        return nullptr;
    }
    Ref keyBytes(pyglue::compatBytes(v[0]));
    const char* name = keyBytes ? pyglue::asCString(keyBytes.get()) : nullptr;
    if (name == nullptr) return nullptr;
    if (pyglue::isString(v[1])) {
        // Lives until the end of this block, so text stays valid during the call to the setter.
        Ref valueBytes(pyglue::compatBytes(v[1]));
        const char* text = valueBytes ? pyglue::asCString(valueBytes.get()) : nullptr;
        if (text == nullptr) return nullptr;
        qz_set_advanced_str_param(handleOf(self), name, text);
    } else {
        int number = 0;
        if (!pyglue::toInt32(v[1], number)) return nullptr;
        qz_set_advanced_param(handleOf(self), name, number);
    }
    return pyglue::noneUnlessError();
}

PyObject* paramStr(PyObject* self) {
    if (!checkSolver(param(self)->solver)) return nullptr;
    return pyglue::fetchText([h = handleOf(self)](char* buffer, int size) { return qz_param_to_string(h, buffer, size); });
}

// Two QzParam objects are equal when they share a solver handle. The type checks come first
// because handleOf casts without checking; any other object compares as unequal.
PyObject* paramRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &QzParamType) && PyObject_TypeCheck(b, &QzParamType);
    return pyglue::compareByEquality(both && handleOf(a) == handleOf(b), op);
}

// Hashes the same handle that equality compares, so equal objects have equal hashes, as dicts and
// sets require.
long paramHash(PyObject* self) { return pyglue::hashAddress(handleOf(self)); }

// Builds a new QzMutableDict at each read, handing it the bound methods, so its accesses can go
// through the checks above. Each step runs only if the one before succeeded, which leaves the
// first exception pending and returns null.
PyObject* advancedParamsGet(PyObject* self, void*) {
    PyObject* dictClass = checkSolver(param(self)->solver) ? moduleGlobal("QzMutableDict") : nullptr;
    Ref name(dictClass != nullptr ? PyString_FromString("AdvancedParameter") : nullptr);
    Ref get(name ? PyObject_GetAttrString(self, "get_advanced_param") : nullptr);
    Ref set(get ? PyObject_GetAttrString(self, "set_advanced_param") : nullptr);
    return set ? pyglue::call(dictClass, {name.get(), get.get(), set.get()}) : nullptr;
}

// The flags must match the C signatures, because the cast to the table's pointer type hides a
// mismatch from the compiler. METH_O passes the single argument itself; the two setters with two
// arguments take a tuple and keywords. The null entry ends the table.
PyMethodDef paramMethods[] = {
    {"get_seed", pyglue::cfunc(getInt<qz_get_seed>), METH_NOARGS, "get_seed() -> int: the random seed."},
    {"set_seed", pyglue::cfunc(setInt<qz_set_seed>), METH_O, "set_seed(seed) -> None: the random seed, >= 0."},
    {"get_nb_threads", pyglue::cfunc(getInt<qz_get_nb_threads>), METH_NOARGS,
     "get_nb_threads() -> int: the number of search threads."},
    {"set_nb_threads", pyglue::cfunc(setInt<qz_set_nb_threads>), METH_O,
     "set_nb_threads(n) -> None: the number of search threads, 1 to 1024."},
    {"get_annealing_level", pyglue::cfunc(getInt<qz_get_annealing_level>), METH_NOARGS,
     "get_annealing_level() -> int: the annealing level."},
    {"set_annealing_level", pyglue::cfunc(setInt<qz_set_annealing_level>), METH_O,
     "set_annealing_level(level) -> None: the annealing level, 0 to 9."},
    {"get_verbosity", pyglue::cfunc(getInt<qz_get_verbosity>), METH_NOARGS,
     "get_verbosity() -> int: how much the solve prints."},
    {"set_verbosity", pyglue::cfunc(setInt<qz_set_verbosity>), METH_O,
     "set_verbosity(v) -> None: 0 silent, 1 normal, 2 detailed (values ending in 7 trace the search)."},
    {"get_objective_bound", pyglue::cfunc(getObjectiveBound), METH_O,
     "get_objective_bound(pos) -> float or long: the bound of that objective."},
    {"set_objective_bound", pyglue::cfunc(setObjectiveBound), METH_VARARGS | METH_KEYWORDS,
     "set_objective_bound(pos, value) -> None: a bound of that objective, at which its search may stop."},
    {"get_time_between_displays", pyglue::cfunc(getInt<qz_get_time_between_displays>), METH_NOARGS,
     "get_time_between_displays() -> int: seconds between two progress lines."},
    {"set_time_between_displays", pyglue::cfunc(setInt<qz_set_time_between_displays>), METH_O,
     "set_time_between_displays(seconds) -> None: seconds between two progress lines, 1 to 65535."},
    {"get_time_between_ticks", pyglue::cfunc(getInt<qz_get_time_between_ticks>), METH_NOARGS,
     "get_time_between_ticks() -> int: seconds between two TIME_TICKED callbacks."},
    {"set_time_between_ticks", pyglue::cfunc(setInt<qz_set_time_between_ticks>), METH_O,
     "set_time_between_ticks(seconds) -> None: seconds between two TIME_TICKED callbacks, >= 1."},
    {"get_iteration_between_ticks", pyglue::cfunc(getIterationBetweenTicks), METH_NOARGS,
     "get_iteration_between_ticks() -> long: iterations between two ITERATION_TICKED callbacks."},
    {"set_iteration_between_ticks", pyglue::cfunc(setIterationBetweenTicks), METH_O,
     "set_iteration_between_ticks(n) -> None: iterations between two ITERATION_TICKED callbacks, >= 1."},
    {"get_log_file", pyglue::cfunc(getLogFile), METH_NOARGS,
     "get_log_file() -> unicode: the file that gets a copy of what the solver prints ('' for none)."},
    {"set_log_file", pyglue::cfunc(setLogFile), METH_O,
     "set_log_file(filename) -> None: copies what the solver prints into that file; '' closes it."},
    {"get_advanced_param", pyglue::cfunc(getAdvancedParam), METH_O,
     "get_advanced_param(key) -> int or unicode: an advanced parameter; KeyError unless set to another value than "
     "its default."},
    {"set_advanced_param", pyglue::cfunc(setAdvancedParam), METH_VARARGS | METH_KEYWORDS,
     "set_advanced_param(key, value) -> None: sets an advanced parameter to an int or a string."},
    {nullptr, nullptr, 0, nullptr},
};

// Accessors are named by strings, so renaming a method in paramMethods means changing it here too;
// the compiler will not notice. Objective bounds need a position and so stay methods.
PyGetSetDef paramProperties[] = {
    pyglue::property("seed", "The random seed (get_seed(), set_seed()).", "get_seed", "set_seed"),
    pyglue::property("nb_threads", "The number of search threads (get_nb_threads(), set_nb_threads()).",
                     "get_nb_threads", "set_nb_threads"),
    pyglue::property("verbosity", "How much the solve prints (get_verbosity(), set_verbosity()).", "get_verbosity",
                     "set_verbosity"),
    pyglue::property("annealing_level", "The annealing level (get_annealing_level(), set_annealing_level()).",
                     "get_annealing_level", "set_annealing_level"),
    pyglue::property("time_between_displays", "Seconds between two progress lines (get/set_time_between_displays()).",
                     "get_time_between_displays", "set_time_between_displays"),
    pyglue::property("log_file", "The log file (get_log_file(), set_log_file()).", "get_log_file", "set_log_file"),
    pyglue::computedProperty("advanced_params",
                             "The advanced parameters by name: params['name'] or params.name, read and assigned.",
                             advancedParamsGet),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareParamType() {
    // The instance size is that of SolverView, the struct to which asView casts self; a field
    // added for QzParam would need a larger size here.
    pyglue::initSolverBoundType(QzParamType, "tarvek.QzParam", sizeof(SolverView), pyglue::solverBoundNew<paramInit>);
    QzParamType.tp_doc =
        "QzParam(solver): the parameters of a Tarvek solver: the run parameters are set once the model is closed, "
        "the verbosity, log file and advanced parameters at any time but during the solve.";
    // Both tables must be in place before PyType_Ready, which copies them into the type's
    // dictionary.
    QzParamType.tp_methods = paramMethods;
    QzParamType.tp_getset = paramProperties;
    QzParamType.tp_str = paramStr;
    // Set together with tp_hash: a type that defines only one of the two does not inherit the
    // other from its base.
    QzParamType.tp_richcompare = paramRichCompare;
    QzParamType.tp_hash = paramHash;
}

}  // namespace tarvekpy
