/*
 * Carries calls between Python 2 and a flat solver interface: arguments, results, classes made at
 * import, object lifetimes and threads. Flat calls report failure as a pending Python exception,
 * which the result helpers turn into null. An owner holds the solver handle and the record lists,
 * and solver-bound objects keep a reference to their owner. A solve releases the interpreter lock;
 * callbacks enter callNativeFunction, which takes the lock for one call or keeps it, together with
 * batchToken, until releaseKeptLock. Code that needs both takes the token before the lock.
 */
#include "pyglue.h"

#include <frameobject.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace pyglue {

// ---- Arguments ----

namespace {

// With min 2 and max 3, one argument gives "at least 2" and four give "at most 3"; when exact is
// set, min equals max and the wording is "exactly".
void raiseArgCount(const char* function, bool exact, Py_ssize_t min, Py_ssize_t max, Py_ssize_t given) {
    const Py_ssize_t expected = given < min ? min : max;
    const char* bound = exact ? "exactly" : (given < min ? "at least" : "at most");
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", function, bound,
                 expected, expected == 1 ? "" : "s", given);
}

// The position of the parameter a keyword names, or -1.
Py_ssize_t parameterIndex(PyObject* key, std::initializer_list<const char*> names) {
    Py_ssize_t index = 0;
    for (const char* name : names) {
        // A str key is compared as C text; other keys, unicode ones in practice, go through
        // Python's own comparison.
        if (PyString_Check(key)) {
            if (std::strcmp(PyString_AS_STRING(key), name) == 0) return index;
        } else {
            Ref text(PyString_FromString(name));
            const int equal = text ? PyObject_RichCompareBool(key, text.get(), Py_EQ) : -1;
            // A comparison that fails, as it can for text outside ASCII, counts as no match and
            // leaves no exception behind.
            if (equal < 0) PyErr_Clear();
            if (equal > 0) return index;
        }
        ++index;
    }
    return -1;
}

void raiseUnexpectedKeyword(const char* function, PyObject* key) {
    Ref text(PyObject_Str(key));
    // The question mark stands in when str() of the key fails, for example on a unicode key that
    // ASCII cannot encode.
    PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%.200s'", function,
                 text ? PyString_AsString(text.get()) : "?");
}

}  // namespace

// Fills values with borrowed references, null for an optional parameter that was not given; they
// live as long as args and kwds. The array must have room for one entry per name. When rest is
// given, it receives a new tuple of the surplus positional arguments, which the caller owns. On
// false a TypeError or another exception is set.
bool parseArgs(const char* function, PyObject* args, PyObject* kwds, std::initializer_list<const char*> names,
               Py_ssize_t required, PyObject** values, PyObject** rest) {
    const Py_ssize_t count = static_cast<Py_ssize_t>(names.size());
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    const bool exact = rest == nullptr && required == count;
    if (given > count && rest == nullptr) {
        raiseArgCount(function, exact, required, count, given);
        return false;
    }
    // With three names and five arguments plus rest, this is 3 and the last two go to rest; with
    // two arguments it is 2 and the third name is sought among the keywords.
    const Py_ssize_t positional = given < count ? given : count;
    for (Py_ssize_t i = 0; i < count; ++i) values[i] = i < positional ? PyTuple_GET_ITEM(args, i) : nullptr;

    if (kwds != nullptr && PyDict_Size(kwds) > 0) {
        // Counts the keywords not yet matched to a parameter; if it reaches zero, the slower walk
        // over the dictionary below is skipped.
        Py_ssize_t left = PyDict_Size(kwds);
        auto name = names.begin() + positional;
        for (Py_ssize_t i = positional; i < count; ++i, ++name) {
            values[i] = PyDict_GetItemString(kwds, *name);
            if (values[i] != nullptr) {
                --left;
            } else if (i < required) {
                // Reports i as the number given. For names a, b, c, all required, a call f(1, c=3)
                // stops at b with i = 1: "takes exactly 3 positional arguments (1 given)".
                raiseArgCount(function, exact, required, count, i);
                return false;
            }
        }
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        // Looks for the keyword that explains the remainder. With names a, b and a call f(1, b=2,
        // z=3), left is 1 here: b has index 1, not below positional, and is passed over, while z
        // has index -1 and is refused.
        while (left > 0 && PyDict_Next(kwds, &pos, &key, &value)) {
            if (!isString(key)) {
                PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", function);
                return false;
            }
            const Py_ssize_t index = parameterIndex(key, names);
            if (index >= positional) {
                if (values[index] == nullptr) {  // a unicode keyword
                    values[index] = value;
                    --left;
                }
                continue;
            }
            // An index from 0 to positional - 1 names a parameter that already has its value by
            // position.
            if (index >= 0) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%s'", function,
                             names.begin()[index]);
            } else {
                raiseUnexpectedKeyword(function, key);
            }
            return false;
        }
    } else if (given < required) {
        raiseArgCount(function, exact, required, count, given);
        return false;
    }
    // The slice starts at positional, so it is an empty tuple, not null, when there is no surplus.
    if (rest != nullptr) {
        *rest = PyTuple_GetSlice(args, positional, given);
        if (*rest == nullptr) return false;
    }
    return true;
}

// For functions that take no keywords: a null or empty dictionary passes.
bool refuseKeywords(const char* function, PyObject* kwds) {
    if (kwds == nullptr || PyDict_Size(kwds) == 0) return true;
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwds, &pos, &key, &value)) {
        if (!isString(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", function);
            return false;
        }
    }
    // Starts the walk again to name the first keyword. The dictionary is known to hold an entry
    // here, so key is set.
    pos = 0;
    PyDict_Next(kwds, &pos, &key, &value);
    raiseUnexpectedKeyword(function, key);
    return false;
}

bool checkArgType(PyObject* value, PyTypeObject* type, const char* name) {
    // Subclasses pass; None does not, unless it is an instance of the wanted type.
    if (PyObject_TypeCheck(value, type)) return true;
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", name,
                 type->tp_name, Py_TYPE(value)->tp_name);
    return false;
}

namespace {

// An object's __int__ (else __long__), whose result must be an int or a long.
PyObject* integerOf(PyObject* value) {
    // Tries the slot directly instead of a check by type, so any object with an __int__ is taken:
    // the float 3.7 gives 3.
    PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
    const char* kind = nullptr;
    PyObject* result = nullptr;
    if (number != nullptr && number->nb_int != nullptr) {
        kind = "int";
        result = number->nb_int(value);
    } else if (number != nullptr && number->nb_long != nullptr) {
        kind = "long";
        result = number->nb_long(value);
    }
    // Guards the recursion in toInt64, which relies on getting an int or a long back.
    if (result != nullptr && !PyInt_Check(result) && !PyLong_Check(result)) {
        PyErr_Format(PyExc_TypeError, "__%.4s__ returned non-%.4s (type %.200s)", kind, kind,
                     Py_TYPE(result)->tp_name);
        Py_DECREF(result);
        return nullptr;
    }
    // An exception raised by __int__ itself is kept; the generic message serves only objects with
    // neither slot.
    if (result == nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "an integer is required");
    return result;
}

}  // namespace

// Converts to 64 bits, or returns false with an exception set. Every accepted value ends in the
// int or the long branch.
bool toInt64(PyObject* value, long long& out) {
    if (PyInt_Check(value)) {
        out = PyInt_AS_LONG(value);
        return true;
    }
    if (PyLong_Check(value)) {
        out = PyLong_AsLongLong(value);
        // -1 is both a valid value and the error mark of PyLong_AsLongLong, so only the pending
        // exception tells them apart. A long beyond 64 bits fails here with an OverflowError.
        return !(out == -1 && PyErr_Occurred());
    }
    Ref integer(integerOf(value));
    // Recurses one level at most, because integerOf returns an int, a long or null.
    return integer && toInt64(integer.get(), out);
}

bool toInt32(PyObject* value, int& out) {
    long long wide = 0;
    if (!toInt64(value, wide)) return false;
    // 2147483647 passes and 2147483648 is refused; out is written only on success.
    if (wide < INT32_MIN || wide > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "value too large to convert to int");
        return false;
    }
    out = static_cast<int>(wide);
    return true;
}

bool toDouble(PyObject* value, double& out) {
    if (PyFloat_CheckExact(value)) {
        out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    // Takes ints, longs, float subclasses and objects with __float__. As above, -1.0 is an error
    // only when an exception is pending.
    out = PyFloat_AsDouble(value);
    return !(out == -1.0 && PyErr_Occurred());
}

// Returns a pointer into the object's own storage: it is valid only while the caller keeps value
// alive and, for a bytearray, unchanged. Null means an exception is set.
const char* asCString(PyObject* value) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyByteArray_Check(value)) {
        data = PyByteArray_AS_STRING(value);
        size = PyByteArray_GET_SIZE(value);
    } else if (PyString_AsStringAndSize(value, &data, &size) < 0) {
        return nullptr;
    }
    // A C reader would stop at the first null byte and silently use a shortened text, so such a
    // string is refused. The search uses the known size for that reason.
    if (std::memchr(data, '\0', static_cast<size_t>(size)) != nullptr) {
        PyErr_SetString(PyExc_TypeError, "expected string without null bytes");
        return nullptr;
    }
    return data;
}

// ---- Results ----

PyObject* noneUnlessError() { return PyErr_Occurred() ? nullptr : none(); }
// This and its neighbours are given the result of a flat call already made. They must be reached
// with no older exception pending, or a good value would be thrown away.
PyObject* intUnlessError(long value) { return PyErr_Occurred() ? nullptr : PyInt_FromLong(value); }
// Gives a Python long for any size, so 7 comes back as 7L, where intUnlessError gives 7.
PyObject* longUnlessError(long long value) { return PyErr_Occurred() ? nullptr : PyLong_FromLongLong(value); }
PyObject* boolUnlessError(bool value) { return PyErr_Occurred() ? nullptr : PyBool_FromLong(value); }
PyObject* floatUnlessError(double value) { return PyErr_Occurred() ? nullptr : PyFloat_FromDouble(value); }

// ---- Classes built at import ----

bool addMethods(PyObject* cls, PyMethodDef* methods, const char* module) {
    Ref moduleName(PyString_FromString(module));
    if (!moduleName) return false;
    // A classic class reads its __getattr__, __setattr__ and __delattr__ into
    // its slots before it stores an assignment, so it sees those only at the
    // second one.
    const int passes = PyClass_Check(cls) ? 2 : 1;
    // The table ends at the entry whose name is null.
    for (PyMethodDef* def = methods; def->ml_name != nullptr; ++def) {
        // The function keeps a pointer to def and does not copy it, so method tables must outlive
        // the class.
        Ref function(PyCFunction_NewEx(def, nullptr, moduleName.get()));
        if (!function) return false;
        for (int pass = 0; pass < passes; ++pass) {
            // A built-in function put straight into a class does not bind to the instance. The
            // unbound method around it does, so self arrives as the first ordinary argument and
            // not in the C self parameter.
            Ref method(PyMethod_New(function.get(), nullptr, cls));
            if (!method || PyObject_SetAttrString(cls, def->ml_name, method.get()) < 0) return false;
        }
    }
    return true;
}

// Makes an old-style class and returns a new reference. The methods come after the class, because
// each of them has to name the class it belongs to.
PyObject* newClassicClass(const char* module, const char* name, const char* doc, PyObject* bases,
                          PyMethodDef* methods) {
    Ref dict(PyDict_New());
    Ref moduleName(PyString_FromString(module));
    Ref className(PyString_FromString(name));
    Ref docText(PyString_FromString(doc));
    if (!dict || !moduleName || !className || !docText ||
        PyDict_SetItemString(dict.get(), "__module__", moduleName.get()) < 0 ||
        PyDict_SetItemString(dict.get(), "__doc__", docText.get()) < 0) {
        return nullptr;
    }
    Ref cls(PyClass_New(bases, dict.get(), className.get()));
    if (!cls || !addMethods(cls.get(), methods, module)) return nullptr;
    return cls.release();
}

// The entry def must stay in place as long as the function does, since only its address is stored.
bool addFunction(PyObject* moduleDict, PyMethodDef* def, const char* module) {
    Ref moduleName(PyString_FromString(module));
    Ref function(moduleName ? PyCFunction_NewEx(def, nullptr, moduleName.get()) : nullptr);
    return function && PyDict_SetItemString(moduleDict, def->ml_name, function.get()) == 0;
}

// Calls with positional arguments only and returns a new reference, or null with an exception. The
// arguments stay the caller's and must not be null.
PyObject* call(PyObject* callable, std::initializer_list<PyObject*> args) {
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
    if (!tuple) return nullptr;
    Py_ssize_t i = 0;
    for (PyObject* arg : args) {
        // PyTuple_SET_ITEM takes over a reference, and the caller's is only lent, so one is added
        // for the tuple to release.
        Py_INCREF(arg);
        PyTuple_SET_ITEM(tuple.get(), i++, arg);
    }
    return PyObject_Call(callable, tuple.get(), nullptr);
}

void raiseTypeErrorWithRepr(const char* head, PyObject* value, const char* tail) {
    Ref repr(PyObject_Repr(value));
    // If repr() itself raised, that exception stays pending in place of the TypeError, so an
    // exception is set either way.
    if (repr) PyErr_Format(PyExc_TypeError, "%s%s%s", head, PyString_AsString(repr.get()), tail);
}

// Looks the method up by name on the object, so an override in a Python subclass is the one that
// runs.
PyObject* callMethod(PyObject* object, const char* name, std::initializer_list<PyObject*> args) {
    Ref method(PyObject_GetAttrString(object, name));
    return method ? call(method.get(), args) : nullptr;
}

// ---- Module functions shared by both modules ----

PyObject* compatBytes(PyObject* value) {
    if (PyUnicode_Check(value)) return PyUnicode_AsUTF8String(value);
    // The caller receives a new reference in both cases, a fresh string or the same object counted
    // once more.
    Py_INCREF(value);
    return value;
}

bool checkEnum(PyObject* value, PyObject* enumType) {
    // Compares the type by identity, so a member of another enumeration is refused even when its
    // value is equal.
    if (reinterpret_cast<PyObject*>(Py_TYPE(value)) == enumType) return true;
    Ref name(PyObject_GetAttrString(enumType, "__name__"));
    Ref text(name ? PyObject_Str(name.get()) : nullptr);
    if (text) PyErr_Format(PyExc_TypeError, "An enum member of type %s is expected", PyString_AsString(text.get()));
    return false;
}

namespace {

PyObject* compatBytesFunction(PyObject*, PyObject* strval) { return compatBytes(strval); }

PyObject* isStringFunction(PyObject*, PyObject* val) { return PyBool_FromLong(isString(val)); }

PyObject* checkEnumFunction(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* values[2];
    // Both arguments are required and may be given by keyword.
    if (!parseArgs("_check_enum", args, kwds, {"value", "enum_type"}, 2, values)) return nullptr;
    return checkEnum(values[0], values[1]) ? none() : nullptr;
}

}  // namespace

PyMethodDef compatBytesDef = {"_compat_bytes", cfunc(compatBytesFunction), METH_O,
                              "_compat_bytes(strval): a unicode string as its UTF-8 bytes, anything else unchanged."};
PyMethodDef isStringDef = {"_is_string", cfunc(isStringFunction), METH_O,
                           "_is_string(val) -> bool: whether val is a str or a unicode string."};
PyMethodDef checkEnumDef = {"_check_enum", cfunc(checkEnumFunction), METH_VARARGS | METH_KEYWORDS,
                            "_check_enum(value, enum_type): None when type(value) is enum_type, else TypeError."};

// ---- Enumerations ----

namespace {

// The machinery in Python: a metaclass that turns the upper-case entries of a
// class body into singleton members indexed by value, and locks the class.
// Iteration and the text form leave out the slots of unused values (value 4
// of the error codes); the length counts every slot, so that indexing by
// value stays within it.
const char* const kEnumMachinery = R"PY(
class QzEnumMeta(type):
    """The metaclass of the enumerations: each upper-case entry of a class body becomes a member."""

    def __new__(mcs, name, bases, dico):
        """Builds the enumeration class, one member (with name and value) per upper-case entry."""
        values = [value for key, value in dico.items() if key.isupper()]
        table = [None] * (max(values) + 1 if values else 0)
        dico['_enum_list'] = table
        dico['_locked'] = False
        cls = super(QzEnumMeta, mcs).__new__(mcs, name, bases, dico)
        for key, value in dico.items():
            if key.isupper():
                member = cls.__new__(cls)
                member.__dict__['name'] = key
                member.__dict__['value'] = value
                table[value] = member
                setattr(cls, key, member)
        cls._locked = True
        return cls

    def __getattr__(cls, name):
        """An entry of the class's own dictionary; KeyError when it has none."""
        return cls.__dict__[name]

    def __setattr__(cls, name, value):
        """Adds a class attribute; a member cannot be reassigned (AttributeError)."""
        own = cls.__dict__
        if name in own and own.get('_locked'):
            raise AttributeError("Cannot reassign QzEnum members.")
        type.__setattr__(cls, name, value)

    def __delattr__(cls, name):
        """Always AttributeError: nothing of an enumeration is deleted."""
        raise AttributeError("Cannot delete QzEnum memberr.")

    def __len__(cls):
        """One more than the largest value."""
        return len(cls._enum_list)

    def __getitem__(cls, index):
        """The member of that value (IndexError beyond the largest)."""
        return cls._enum_list[index]

    def __iter__(cls):
        """The members, by increasing value."""
        return iter([member for member in cls._enum_list if member is not None])

    def __str__(cls):
        """The list of the members' names."""
        return str([member.name for member in cls._enum_list if member is not None])

    def __repr__(cls):
        """<QzEnum 'name'>."""
        return "<QzEnum %r>" % cls.__name__


def qz_with_metaclass(meta, *bases):
    """A temporary base through which a class statement builds its class with meta and bases."""
    class metaclass(meta):
        def __new__(cls, name, this_bases, d):
            return meta(name, bases, d)
    return type.__new__(metaclass, 'temporary_class', (), {})


class QzEnum(qz_with_metaclass(QzEnumMeta, object)):
    """The base of the enumerations; a member has a name and a value, E[value] gives it back."""

    def __repr__(self):
        """<Class.NAME: value>."""
        return "<%s.%s: %r>" % (type(self).__name__, self.name, self.value)

    def __str__(self):
        """Class.NAME."""
        return "%s.%s" % (type(self).__name__, self.name)

    def __hash__(self):
        """The hash of the member's name."""
        return hash(self.name)

    def __setattr__(self, key, value):
        """Always AttributeError: a member cannot change."""
        raise AttributeError()

    def __delattr__(self, key):
        """Always AttributeError: a member cannot change."""
        raise AttributeError()
)PY";

}  // namespace

// Finds a name as Python code in the module would: first the module dictionary, then the builtins.
// The reference is borrowed and must not be released; null comes with a NameError.
PyObject* lookupGlobal(PyObject* moduleDict, const char* name) {
    PyObject* found = PyDict_GetItemString(moduleDict, name);
    if (found != nullptr) return found;
    PyObject* builtins = PyDict_GetItemString(moduleDict, "__builtins__");
    if (builtins != nullptr) {
        // __builtins__ may be the module or its dictionary, and both forms are handled.
        PyObject* dict = PyModule_Check(builtins) ? PyModule_GetDict(builtins) : builtins;
        if (PyDict_Check(dict)) found = PyDict_GetItemString(dict, name);
    }
    if (found == nullptr) PyErr_Format(PyExc_NameError, "name '%.200s' is not defined", name);
    return found;
}

// The classes take the module's name from the dictionary's __name__.
bool defineEnumMachinery(PyObject* moduleDict) {
    // The same dictionary serves as globals and locals, so the class statements leave their
    // classes as entries of the module, where lookupGlobal finds them.
    Ref result(PyRun_String(kEnumMachinery, Py_file_input, moduleDict, moduleDict));
    return static_cast<bool>(result);
}

// Builds one enumeration by calling the metaclass as a class statement would, then stores it in
// the module. With members of values 1 and 3, the metaclass makes a table of four slots, of which
// 0 and 2 hold None. The machinery must have run before.
bool defineEnum(PyObject* moduleDict, const char* module, const EnumDefinition& definition) {
    PyObject* meta = lookupGlobal(moduleDict, "QzEnumMeta");
    // The second lookup is skipped after a failed first one, so the first NameError stays pending.
    PyObject* base = meta != nullptr ? lookupGlobal(moduleDict, "QzEnum") : nullptr;
    if (base == nullptr) return false;
    Ref namespaceDict(PyDict_New());
    Ref moduleName(PyString_FromString(module));
    Ref className(PyString_FromString(definition.name));
    Ref doc(PyString_FromString(definition.doc));
    if (!namespaceDict || !moduleName || !className || !doc ||
        PyDict_SetItemString(namespaceDict.get(), "__module__", moduleName.get()) < 0 ||
        PyDict_SetItemString(namespaceDict.get(), "__qualname__", className.get()) < 0 ||
        PyDict_SetItemString(namespaceDict.get(), "__doc__", doc.get()) < 0) {
        return false;
    }
    // Only upper-case names become members in the metaclass, so the double-underscore entries
    // above remain ordinary class attributes.
    for (const EnumMember& member : definition.members) {
        Ref value(PyInt_FromLong(member.value));
        if (!value || PyDict_SetItemString(namespaceDict.get(), member.name, value.get()) < 0) return false;
    }
    Ref bases(PyTuple_Pack(1, base));
    Ref cls(bases ? call(meta, {className.get(), bases.get(), namespaceDict.get()}) : nullptr);
    return cls && PyDict_SetItemString(moduleDict, definition.name, cls.get()) == 0;
}

// Returns a new reference by indexing the class with the value. A value in an unused slot gives
// None, and one beyond the largest gives null with an IndexError; raiseError copes with both.
PyObject* enumMember(PyObject* moduleDict, const char* enumName, long value) {
    PyObject* cls = lookupGlobal(moduleDict, enumName);
    if (cls == nullptr) return nullptr;
    Ref key(PyInt_FromLong(value));
    return key ? PyObject_GetItem(cls, key.get()) : nullptr;
}

// Reads the value attribute of any object that has one; checking the enumeration type is left to
// checkEnum.
bool enumValue(PyObject* member, int& out) {
    Ref value(PyObject_GetAttrString(member, "value"));
    return value && toInt32(value.get(), out);
}

// ---- Error class and exception hook ----

namespace {

PyObject* errorInit(PyObject*, PyObject* args, PyObject* kwds) {
    // Six slots for five arguments: the method wrapper made by addMethods delivers the instance as
    // the first one.
    PyObject* v[6];
    if (!parseArgs("__init__", args, kwds, {"self", "errcode", "explanation", "filename", "funcname", "lineno"}, 6,
                   v)) {
        return nullptr;
    }
    PyObject* self = v[0];
    // Python 2's BaseException keeps its args only through its own __init__,
    // which is not called: they are set here.
    Ref errorArgs(PyTuple_Pack(5, v[1], v[2], v[3], v[4], v[5]));
    if (!errorArgs || PyObject_SetAttrString(self, "args", errorArgs.get()) < 0) return nullptr;
    if (PyObject_SetAttrString(self, "file_name", v[3]) < 0 || PyObject_SetAttrString(self, "function_name", v[4]) < 0 ||
        PyObject_SetAttrString(self, "explanation", v[2]) < 0 || PyObject_SetAttrString(self, "line_number", v[5]) < 0 ||
        PyObject_SetAttrString(self, "error_code", v[1]) < 0) {
        return nullptr;
    }
    Ref prefix(PyString_FromString("ERROR [function "));
    Ref separator(PyString_FromString("]: "));
    if (!prefix || !separator) return nullptr;
    // Generic addition works for both str and unicode parts; one unicode part makes the whole
    // message unicode.
    Ref head(PyNumber_Add(prefix.get(), v[4]));
    Ref middle(head ? PyNumber_Add(head.get(), separator.get()) : nullptr);
    Ref message(middle ? PyNumber_Add(middle.get(), v[2]) : nullptr);
    if (!message || PyObject_SetAttrString(self, "message", message.get()) < 0) return nullptr;
    return none();
}

// Reads the attribute at each call, so a message assigned later on the instance is the one shown.
PyObject* errorStr(PyObject*, PyObject* self) { return PyObject_GetAttrString(self, "message"); }

PyMethodDef errorMethods[] = {
    {"__init__", cfunc(errorInit), METH_VARARGS | METH_KEYWORDS,
     "__init__(errcode, explanation, filename, funcname, lineno): stores them as error_code, explanation, file_name, "
     "function_name and line_number, and message = 'ERROR [function funcname]: explanation'."},
    {"__str__", cfunc(errorStr), METH_O, "__str__() -> the message."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* textObject(const char* text, bool decodeLatin1) {
    if (text == nullptr) text = "";
    // Latin-1 gives every byte a character, so decoding cannot fail on odd bytes in a message,
    // which would hide the error being reported.
    return decodeLatin1 ? PyUnicode_DecodeLatin1(text, static_cast<Py_ssize_t>(std::strlen(text)), nullptr)
                        : PyString_FromString(text);
}

}  // namespace

bool defineErrorClass(PyObject* moduleDict, const char* module, const char* name, const char* doc) {
    Ref dict(PyDict_New());
    Ref moduleName(PyString_FromString(module));
    Ref docText(PyString_FromString(doc));
    if (!dict || !moduleName || !docText || PyDict_SetItemString(dict.get(), "__module__", moduleName.get()) < 0 ||
        PyDict_SetItemString(dict.get(), "__doc__", docText.get()) < 0) {
        return false;
    }
    // Equivalent to type(name, (Exception,), dict) in Python, so the error class is a new-style
    // class that an except Exception clause catches.
    Ref cls(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), const_cast<char*>("s(O)O"), name,
                                  PyExc_Exception, dict.get()));
    // The class enters the module only once its methods are in place.
    return cls && addMethods(cls.get(), errorMethods, module) &&
           PyDict_SetItemString(moduleDict, name, cls.get()) == 0;
}

// Sets the module's error as the pending exception. It returns nothing: when a step fails on the
// way, the exception of that step is pending instead, so the caller finds one set in any case.
void raiseError(PyObject* moduleDict, const char* errorClass, const char* codeEnum, int code, const char* message,
                const char* file, const char* function, int line, bool decodeLatin1) {
    PyObject* cls = lookupGlobal(moduleDict, errorClass);
    // The enumeration is looked up on its own first, so that a missing one is reported as such and
    // not handled below as an unknown code.
    if (cls == nullptr || lookupGlobal(moduleDict, codeEnum) == nullptr) return;
    // A code without member (no flat function reports one) keeps its number.
    Ref codeObject(enumMember(moduleDict, codeEnum, code));
    if (!codeObject || codeObject.get() == Py_None) {
        // Two outcomes mean an unknown code: None without exception for an unused slot, and
        // IndexError past the table. Any other exception is a real failure and is left pending.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_IndexError)) return;
        PyErr_Clear();
        codeObject.reset(PyInt_FromLong(code));
    }
    Ref messageObject(textObject(message, decodeLatin1));
    Ref fileObject(textObject(file, decodeLatin1));
    Ref functionObject(textObject(function, decodeLatin1));
    Ref lineObject(PyInt_FromLong(line));
    if (!codeObject || !messageObject || !fileObject || !functionObject || !lineObject) return;
    Ref error(call(cls, {codeObject.get(), messageObject.get(), fileObject.get(), functionObject.get(),
                         lineObject.get()}));
    // Nothing is set here if the constructor raised, since its own exception is already pending.
    if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

void raiseErrorFromHook(PyObject* moduleDict, const char* errorClass, const char* codeEnum, int code,
                        const char* message, const char* file, const char* function, int line) {
    // The hook may run on a thread that does not hold the interpreter lock, and nothing in Python
    // may be touched before it does. An error reported on the thread that called solve stays
    // pending in its thread state, where ownerSolve finds it.
    const PyGILState_STATE lock = ensureLock();
    // The report replaces whatever was pending; cleared first, so that
    // building the error runs no code with an exception set.
    PyErr_Clear();
    raiseError(moduleDict, errorClass, codeEnum, code, message, file, function, line, true);
    PyGILState_Release(lock);
}

// ---- Hooks on the solvers' threads ----

HandledExceptionGuard::HandledExceptionGuard() {
    // Saves the exception being handled, the one sys.exc_info() shows, which Python 2 keeps apart
    // from the pending one. Without this, an except clause inside a callback could change what the
    // interrupted code sees.
    PyThreadState* state = PyThreadState_GET();
    type_ = state->exc_type;
    value_ = state->exc_value;
    traceback_ = state->exc_traceback;
    Py_XINCREF(type_);
    Py_XINCREF(value_);
    Py_XINCREF(traceback_);
}

HandledExceptionGuard::~HandledExceptionGuard() {
    PyThreadState* state = PyThreadState_GET();
    PyObject* type = state->exc_type;
    PyObject* value = state->exc_value;
    PyObject* traceback = state->exc_traceback;
    // The saved references move back into the thread state, so they are not released here. The
    // state is complete before the replaced objects are released, because releasing them can run
    // Python code that reads it.
    state->exc_type = type_;
    state->exc_value = value_;
    state->exc_traceback = traceback_;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// ---- Solver owners ----

PyObject* newOwner(PyTypeObject* type, void* (*create)(), bool withCallbacks) {
    // tp_alloc zero-fills the object, so the handle is null and the solving counter 0 until they
    // are set.
    Ref self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    SolverOwner* owner = asOwner(self.get());
    // None is stored before anything can fail, so that an early return, which releases self and
    // runs ownerDealloc, meets valid fields.
    Py_INCREF(Py_None);
    owner->nativeFunctionRecords = Py_None;
    Py_INCREF(Py_None);
    owner->callbackRecords = Py_None;
    // The interpreter lock has to exist before the threads of a solve ask for it.
    PyEval_InitThreads();
    void* handle = create();
    // create has no other way to report failure than the pending exception. The handle is still
    // null then, so the delete call of ownerDealloc finds nothing to free.
    if (PyErr_Occurred()) return nullptr;
    owner->handle = handle;
    Py_SETREF(owner->nativeFunctionRecords, PyList_New(0));
    if (owner->nativeFunctionRecords == nullptr) return nullptr;
    if (withCallbacks) {
        Py_SETREF(owner->callbackRecords, PyList_New(0));
        if (owner->callbackRecords == nullptr) return nullptr;
    }
    return self.release();
}

void ownerDealloc(PyObject* self) {
    // Taken from the collector first, so that a collection started by the code below does not
    // visit an object being torn down.
    PyObject_GC_UnTrack(self);
    {
        // An object can die while an exception is on its way up; that exception is put aside so
        // that delete starts without one, and restored afterwards.
        FetchedException pending;
        ++Py_REFCNT(self);  // alive again while delete() runs
        // Called through the attribute, so a delete method overridden in a Python subclass runs
        // here as well.
        Ref result(callMethod(self, "delete"));
        if (!result) {
            // Named after the module's own class, not a Python subclass of it.
            PyTypeObject* type = Py_TYPE(self);
            while ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0 && type->tp_base != nullptr) type = type->tp_base;
            Ref where(PyString_FromFormat("%s.__dealloc__", type->tp_name));
            // A deallocator cannot raise, so the failure is printed with the name of the place and
            // then dropped.
            PyErr_WriteUnraisable(where.get());
            PyErr_Clear();
        }
        // Lowered by hand: an ordinary release would reach zero again and re-enter this
        // deallocator.
        --Py_REFCNT(self);
        pending.restore();
    }
    Py_CLEAR(asOwner(self)->nativeFunctionRecords);
    Py_CLEAR(asOwner(self)->callbackRecords);
    Py_TYPE(self)->tp_free(self);
}

// Shows the collector both lists, through which a function that refers to its own solver closes a
// cycle.
int ownerTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(asOwner(self)->callbackRecords);
    Py_VISIT(asOwner(self)->nativeFunctionRecords);
    return 0;
}

int ownerClear(PyObject* self) {
    // The lists are replaced by None, not null, the same resting value newOwner starts with. The
    // reference is added first because the macro hands it over to the field.
    Py_INCREF(Py_None);
    Py_XSETREF(asOwner(self)->callbackRecords, Py_None);
    Py_INCREF(Py_None);
    Py_XSETREF(asOwner(self)->nativeFunctionRecords, Py_None);
    return 0;
}

PyObject* ownerEnter(PyObject* self, PyObject*) {
    Py_INCREF(self);
    return self;
}

PyObject* ownerExit(PyObject* self, PyObject* args, PyObject* kwds) {
    PyObject* v[3];
    if (!parseArgs("__exit__", args, kwds, {"ex_type", "ex_value", "traceback"}, 3, v)) return nullptr;
    // The three exception values are only parsed. Returning None, which is false, lets an
    // exception of the with block continue.
    Ref result(callMethod(self, "delete"));
    return result ? none() : nullptr;
}

// Frees the solver once: a second call finds a null handle and returns None.
PyObject* ownerDelete(PyObject* self, void (*deleteSolver)(void* handle), void (*refuse)()) {
    SolverOwner* owner = asOwner(self);
    if (owner->handle == nullptr) return none();
    // The counter changes only while the interpreter lock is held, as it is here, so no solve can
    // begin between this test and the deletion.
    if (owner->solving > 0) {
        refuse();
        return nullptr;
    }
    deleteSolver(owner->handle);
    // If the deletion left an exception, the handle is kept and the owner does not count as
    // deleted.
    if (PyErr_Occurred()) return nullptr;
    owner->handle = nullptr;
    return none();
}

namespace {

// Threads waiting in ensureLock.
std::atomic<int> lockWaiters{0};

// The search threads take turns at keeping the interpreter lock through this
// token: the one keeping it holds the token too, and the others wait for the
// token, not for the lock. Waiting for the lock itself would make the keeper
// hand it over every hundred bytecodes of its calls (the interpreter's check
// interval lets a waiting thread in), at the price of a thread switch each.
std::timed_mutex batchToken;
// Counts the threads waiting for the token. releaseKeptLock reads it only as a hint for when to
// hand over, so relaxed ordering is enough.
std::atomic<int> tokenWaiters{0};

// A thread that waits this long for the token makes its call without it, under
// the lock alone: the keeper may itself wait, with the lock released, for
// something only another thread's native call brings (an event it sets).
constexpr std::chrono::milliseconds kTokenPatience{50};

// The interpreter lock a search thread keeps across its batch of native
// calls, with the lock state of its PyGILState_Ensure.
struct KeptLock {
    // True while this thread holds both the interpreter lock and batchToken.
    bool held = false;
    // Checkpoints passed since the lock was taken, compared with kKeptLockCheckpoints.
    uint32_t checkpoints = 0;
    // Native calls served since the lock was taken, compared with kKeptLockCalls.
    uint32_t calls = 0;
    // What PyGILState_Ensure returned, to be given back to the matching release.
    PyGILState_STATE state = PyGILState_UNLOCKED;
};
// One per thread, because both the mutex and the interpreter lock have to be released by the
// thread that took them.
thread_local KeptLock keptLock;

// Checkpoints are about a millisecond of search apart: a lock nobody waits
// for is still given back after this many, so that the host's own Python
// threads get their turn.
constexpr uint32_t kKeptLockCheckpoints = 16;
// A batch that others wait for still serves this many calls first: a thread
// that waited long shortens its checkpoint stride, and handing the lock over
// at each of its short strides would cost more than the calls themselves.
constexpr uint32_t kKeptLockCalls = 1024;

// Returns 1 when this thread keeps nothing any more and 0 when it goes on keeping the lock. A
// nonzero final releases unconditionally.
int releaseKeptLock(void*, int final) {
    KeptLock& kept = keptLock;
    if (!kept.held) return 1;
    const bool waited =
        tokenWaiters.load(std::memory_order_relaxed) > 0 || lockWaiters.load(std::memory_order_relaxed) > 0;
    // With nobody waiting, checkpoints 1 to 15 keep the lock and the 16th releases it. With a
    // waiter and 500 calls served, the lock is still kept and the checkpoint counted; from 1024
    // calls on, it is released at the next checkpoint.
    if (final == 0 && !(waited && kept.calls >= kKeptLockCalls) && ++kept.checkpoints < kKeptLockCheckpoints) {
        return 0;
    }
    kept.held = false;
    // The lock goes before the token, so the thread that gets the token next does not find the
    // lock still held by this one.
    PyGILState_Release(kept.state);
    batchToken.unlock();
    return 1;
}

// A solve started from a native function of a search thread that keeps the
// lock: the solving thread gives the lock up while it waits (its own hooks
// then take it call by call), and the new solve's threads need the token.
struct YieldedBatch {
    // False when the thread kept nothing, which makes resumeBatch do nothing.
    bool yielded = false;
    KeptLock kept;
};

YieldedBatch yieldBatch() {
    YieldedBatch y;
    if (!keptLock.held) return y;
    y.yielded = true;
    y.kept = keptLock;
    // With the record reset, a callback on this thread during the inner solve takes the lock for
    // itself instead of believing it is held.
    keptLock = KeptLock();
    batchToken.unlock();
    return y;
}

// Without the interpreter lock: the token is always taken first.
void resumeBatch(const YieldedBatch& y) {
    if (!y.yielded) return;
    tokenWaiters.fetch_add(1, std::memory_order_relaxed);
    // Waiting here with the interpreter lock held could block for good: the thread that has the
    // token may itself be waiting for that lock.
    batchToken.lock();
    tokenWaiters.fetch_sub(1, std::memory_order_relaxed);
    // Restores the counters and the lock state as well, so the outer batch continues from where it
    // stood.
    keptLock = y.kept;
}

}  // namespace

PyObject* ownerSolve(PyObject* self, void (*solve)(void* handle)) {
    SolverOwner* owner = asOwner(self);
    void* handle = owner->handle;
    // Raised before the lock is released, so another thread that calls delete from now on is
    // refused. It is a counter, not a flag, so nested or overlapping solves are all counted.
    ++owner->solving;
    // Gives up the token while this thread still has the lock; the macro on the next line then
    // releases the lock itself.
    const YieldedBatch yielded = yieldBatch();
    Py_BEGIN_ALLOW_THREADS
    solve(handle);
    // Must stay ahead of the macro that takes the lock back, to keep the order of token first,
    // lock second.
    resumeBatch(yielded);
    Py_END_ALLOW_THREADS
    --owner->solving;
    // Errors reported on this thread during the solve are pending now that the lock is held again,
    // and they become the null result.
    return noneUnlessError();
}

// ---- Native functions ----

namespace {

NativeContext* nativeContext(PyObject* self) { return reinterpret_cast<NativeContext*>(self); }

bool evaluateNativeFunction(PyTypeObject& contextType, PyTypeObject& ownerType, PyObject* record, void* handle,
                            void* buffer, double& value) {
    // The record is a list with the owner at 0 and the Python function at 1. Both items are
    // borrowed and read without bounds checks. An owner that is None is let through.
    PyObject* owner = PyList_GET_ITEM(record, 0);
    if (owner != Py_None && !PyObject_TypeCheck(owner, &ownerType)) {
        PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(owner)->tp_name, ownerType.tp_name);
        return false;
    }
    Ref context(nativeContextNew(&contextType, nullptr, nullptr));
    if (!context) return false;
    setSolver(context.get(), owner);
    nativeContext(context.get())->handle = handle;
    // The context lends the argument buffer to the function for the length of one call.
    nativeContext(context.get())->buffer = buffer;
    Ref result(call(PyList_GET_ITEM(record, 1), {context.get()}));
    // Reset before the result is examined, so it also happens after an exception. A context the
    // function stored somewhere then refuses reads instead of reaching a buffer that is no longer
    // its own.
    nativeContext(context.get())->buffer = nullptr;
    if (!result) return false;
    // A function may return an int or another number: 3 counts as 3.0, while None raises a
    // TypeError.
    value = PyFloat_CheckExact(result.get()) ? PyFloat_AS_DOUBLE(result.get()) : PyFloat_AsDouble(result.get());
    return !(value == -1.0 && PyErr_Occurred());
}

}  // namespace

PyObject* nativeContextNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    // The solver starts as None and the buffer as null, from the zero-filled allocation, so a
    // context built from Python code has nothing to read.
    Py_INCREF(Py_None);
    nativeContext(self)->solver = Py_None;
    return self;
}

// Two contexts are equal when handle and buffer are both equal. Once their evaluations are over
// their buffers are null, so two such contexts of one solver compare equal.
PyObject* compareNativeContexts(PyTypeObject* type, PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, type) && PyObject_TypeCheck(b, type);
    const bool same = both && nativeContext(a)->handle == nativeContext(b)->handle &&
                      nativeContext(a)->buffer == nativeContext(b)->buffer;
    return compareByEquality(same, op);
}

// Uses the same two fields as the comparison, so equal contexts have equal hashes.
long hashNativeContext(PyObject* self) {
    const auto bufferBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeContext(self)->buffer));
    return hashAddressPlus(nativeContext(self)->handle, bufferBits);
}

// Takes the interpreter lock and, while it waits, shows up in lockWaiters, so that a thread
// keeping the lock for a batch learns that someone wants it. Each call needs its own
// PyGILState_Release with the state returned.
PyGILState_STATE ensureLock() {
    lockWaiters.fetch_add(1, std::memory_order_relaxed);
    const PyGILState_STATE state = PyGILState_Ensure();
    lockWaiters.fetch_sub(1, std::memory_order_relaxed);
    return state;
}

// Runs the Python function of a record for a solver thread and returns its value as a double. The
// thread either has the lock from an earlier call of its batch, takes it now to keep it, or takes
// it for this call alone. An exception does not leave this function: its text goes to interrupt
// and the value is 0.0.
double callNativeFunction(PyTypeObject& contextType, PyTypeObject& ownerType, void* record, void* handle,
                          void* buffer, Interrupt interrupt, KeepLock keep) {
    KeptLock& kept = keptLock;
    bool release = false;
    PyGILState_STATE lock = PyGILState_UNLOCKED;
    if (!kept.held) {
        // The engine calls releaseKeptLock on this thread, at a checkpoint or
        // at the end of the batch, only after this call has returned.
        bool token = false;
        // A null keep, or one that answers false, means that nobody would call releaseKeptLock
        // later, so the lock must not be kept.
        if (keep != nullptr && keep(handle, buffer, releaseKeptLock, nullptr)) {
            tokenWaiters.fetch_add(1, std::memory_order_relaxed);
            // If this times out, releaseKeptLock is still registered; it finds held false and
            // returns 1 without releasing anything.
            token = batchToken.try_lock_for(kTokenPatience);
            tokenWaiters.fetch_sub(1, std::memory_order_relaxed);
        }
        if (token) {
            // The token is already in hand, so at most one batching thread at a time waits for the
            // lock here.
            kept.state = ensureLock();
            kept.held = true;
            kept.checkpoints = 0;
            kept.calls = 0;
        } else {
            // The single-call path: the lock is released at the end of this function and the
            // record of kept locks stays unset.
            lock = ensureLock();
            release = true;
        }
    }
    double value = 0.0;
    {
        // The inner block ends the guard's life before the lock is released below, as its
        // destructor writes to the thread state and releases Python objects.
        HandledExceptionGuard handled;
        if (!evaluateNativeFunction(contextType, ownerType, static_cast<PyObject*>(record), handle, buffer, value)) {
            value = 0.0;
            reportPendingException([=](const char* text) { interrupt(handle, text); });
        }
    }
    // Counts towards kKeptLockCalls. On the single-call path the count has no effect, since it is
    // set to zero when a lock is next kept.
    ++kept.calls;
    if (release) PyGILState_Release(lock);
    return value;
}

// ---- Extension types ----

void initType(PyTypeObject& type, const char* name, Py_ssize_t size, bool gc) {
    // A static type starts with the count of one that a static initializer would give it, so
    // ordinary releases do not bring it to zero.
    Py_REFCNT(&type) = 1;
    type.tp_name = name;
    type.tp_basicsize = size;
    // Python subclasses are allowed, which is why ownerDealloc climbs to the first type that is
    // not a heap type to find the module's own class.
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | (gc ? Py_TPFLAGS_HAVE_GC : 0);
}

bool readyTypes(PyObject* moduleDict, std::initializer_list<TypeRegistration> types) {
    for (const TypeRegistration& registration : types) {
        PyTypeObject& type = *registration.type;
        // The slots must be filled before PyType_Ready, which builds the type's dictionary and
        // inherited slots from them.
        registration.prepare();
        if (PyType_Ready(&type) < 0) return false;
        // The type name carries its module: "tarvekblackbox.QzBBParam" is stored under
        // "QzBBParam".
        const char* dot = std::strrchr(type.tp_name, '.');
        if (PyDict_SetItemString(moduleDict, dot != nullptr ? dot + 1 : type.tp_name,
                                 reinterpret_cast<PyObject*>(&type)) < 0) {
            return false;
        }
    }
    return true;
}

// Sets up a type whose objects begin with a SolverBound. The slots below know only its solver
// field, so a type with further fields that own references needs its own versions.
void initSolverBoundType(PyTypeObject& type, const char* name, Py_ssize_t size, newfunc construct) {
    initType(type, name, size, true);
    type.tp_new = construct;
    type.tp_dealloc = solverBoundDealloc;
    type.tp_traverse = solverBoundTraverse;
    type.tp_clear = solverBoundClear;
}

void solverBoundDealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    // Gives up the reference that kept the owner alive; if it was the last one, the owner is
    // deallocated here, and its solver with it.
    Py_CLEAR(reinterpret_cast<SolverBound*>(self)->solver);
    Py_TYPE(self)->tp_free(self);
}

int solverBoundTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<SolverBound*>(self)->solver);
    return 0;
}

// Breaks a cycle by putting None in place of the owner. checkSolver recognises that None, so a
// method called afterwards raises an error instead of following a null pointer.
int solverBoundClear(PyObject* self) {
    Py_INCREF(Py_None);
    Py_XSETREF(reinterpret_cast<SolverBound*>(self)->solver, Py_None);
    return 0;
}

PyObject* propertyGet(PyObject* self, void* closure) {
    // The closure holds the names of the methods, so a property of a Python subclass follows its
    // overridden getter.
    return callMethod(self, static_cast<const PropertyMethods*>(closure)->getter);
}

int propertySet(PyObject* self, PyObject* value, void* closure) {
    // Python passes a null value for del object.name, which is refused here.
    if (value == nullptr) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return -1;
    }
    Ref result(callMethod(self, static_cast<const PropertyMethods*>(closure)->setter, {value}));
    // The setter's own return value is dropped; the slot reports only 0 or -1.
    return result ? 0 : -1;
}

// Makes a property that forwards to named methods. Without a setter name the set slot is null, and
// Python then refuses assignment by itself.
PyGetSetDef property(const char* name, const char* doc, const char* getterMethod, const char* setterMethod) {
    // The table lives as long as its type, that is as long as the process.
    auto* methods = new PropertyMethods{getterMethod, setterMethod};
    return {const_cast<char*>(name), propertyGet, setterMethod != nullptr ? propertySet : nullptr,
            const_cast<char*>(doc), methods};
}

// A read-only property computed by a C function, which receives null as its closure.
PyGetSetDef computedProperty(const char* name, const char* doc, getter get) {
    return {const_cast<char*>(name), get, nullptr, const_cast<char*>(doc), nullptr};
}

// The entry with a null name that ends a property table.
PyGetSetDef endOfProperties() { return {nullptr, nullptr, nullptr, nullptr, nullptr}; }

// Lets the sequence protocol share the code of the mapping one. With this slot filled, a for loop
// can ask for items 0, 1, 2 and so on until an IndexError.
PyObject* sequenceItemBySubscript(PyObject* self, Py_ssize_t index) {
    Ref key(PyInt_FromSsize_t(index));
    return key ? Py_TYPE(self)->tp_as_mapping->mp_subscript(self, key.get()) : nullptr;
}

Py_ssize_t lengthByMethod(PyObject* self, const char* method) {
    Ref result(callMethod(self, method));
    if (!result) return -1;
    // A length too large for Py_ssize_t raises an OverflowError instead of being clipped.
    const Py_ssize_t length = PyNumber_AsSsize_t(result.get(), PyExc_OverflowError);
    // A method that returns -3 without an exception gets a ValueError here, because a negative
    // length must come with an exception set.
    if (length < 0 && !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "__len__() should return >= 0");
    return length;
}

long hashAddressPlus(const void* address, uint32_t offset) {
    // Unsigned arithmetic, so the sum wraps at 32 bits: low address bits 0xFFFFFFF0 plus 15 give
    // 0xFFFFFFFF, which reads as -1 when signed and becomes -2 on return.
    const uint32_t sum = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) + offset;
    const long hash = static_cast<int32_t>(sum);
    return hash == -1 ? -2 : hash;
}

long hashAddress(const void* address) {
    const long hash = static_cast<long>(reinterpret_cast<intptr_t>(address));
    // -1 is what a hash slot returns to signal an exception, so it cannot be used as a hash.
    return hash == -1 ? -2 : hash;
}

PyObject* compareByEquality(bool equal, int op) {
    if (op == Py_EQ) return PyBool_FromLong(equal);
    if (op == Py_NE) return PyBool_FromLong(!equal);
    // An ordering such as a < b is handed back to the interpreter as not implemented.
    return notImplemented();
}

// ---- Module initialisation ----

bool importInto(PyObject* moduleDict, const char* module) {
    Ref imported(PyImport_ImportModule(module));
    // The dictionary takes its own reference, and the one from the import is released on return.
    return imported && PyDict_SetItemString(moduleDict, module, imported.get()) == 0;
}

namespace {

// Adds an entry naming `function` in `file` to the pending exception's traceback.
void addTraceback(PyObject* globals, const char* function, const char* file) {
    // The exception is put aside while the code and frame objects are made, since making them can
    // raise and should start with none pending.
    FetchedException pending;
    // An import that failed before its module existed has no globals, and a frame cannot be made
    // without some.
    Ref ownGlobals(globals == nullptr ? PyDict_New() : nullptr);
    PyCodeObject* code = PyCode_NewEmpty(file, function, 0);
    PyFrameObject* frame = nullptr;
    if (code != nullptr && (globals != nullptr || ownGlobals)) {
        frame = PyFrame_New(PyThreadState_GET(), code, globals != nullptr ? globals : ownGlobals.get(), nullptr);
    }
    // Also replaces any error from making the frame. It has to come before PyTraceBack_Here, which
    // extends the traceback of the pending exception.
    pending.restore();
    if (frame != nullptr) PyTraceBack_Here(frame);
    Py_XDECREF(reinterpret_cast<PyObject*>(frame));
    Py_XDECREF(reinterpret_cast<PyObject*>(code));
}

}  // namespace

void failImport(PyObject* moduleDict, const char* module) {
    const std::string where = std::string("init ") + module;
    // An exception that is already pending keeps its type and gains a traceback entry such as
    // "init tarvekblackbox"; with none pending, an ImportError with that text is set, so the
    // import does not fail silently.
    if (PyErr_Occurred()) {
        addTraceback(moduleDict, where.c_str(), module);
    } else {
        PyErr_SetString(PyExc_ImportError, where.c_str());
    }
    FetchedException pending;
    // Removes the half-built module, so that a later import starts over instead of finding it. The
    // entry may be absent, and the KeyError of that case is cleared; the real exception was put
    // aside first so that it survives.
    if (PyDict_DelItemString(PyImport_GetModuleDict(), module) < 0) PyErr_Clear();
    pending.restore();
}

}  // namespace pyglue
