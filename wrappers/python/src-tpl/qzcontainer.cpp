// The container views: classic classes whose objects turn accessor functions
// into Python sequences and mappings. A view holds no element: each length
// and item is asked of its functions when needed, so it follows the solver.
//   QzContainer(colname, lenfunc, getfunc): a read-only sequence;
//   QzMutableContainer(colname, lenfunc, getfunc, setfunc): items assignable;
//   QzMutableDict(colname, getfunc, setfunc): a mapping whose keys are also
//   attributes.

#include "tarvekmodule.h"

namespace tarvekpy {

namespace {

using pyglue::callMethod;
using pyglue::parseArgs;

constexpr int kVarargs = METH_VARARGS | METH_KEYWORDS;

bool setAttributes(PyObject* self, std::initializer_list<const char*> names, PyObject* const* values) {
    for (const char* name : names) {
        if (PyObject_SetAttrString(self, name, *values++) < 0) return false;
    }
    return true;
}

// "a" + "b" + ... with Python's + (so a unicode part makes a unicode result).
PyObject* concat(std::initializer_list<PyObject*> parts) {
    Ref result = Ref::borrow(*parts.begin());
    for (auto part = parts.begin() + 1; part != parts.end() && result; ++part) {
        result.reset(PyNumber_Add(result.get(), *part));
    }
    return result.release();
}

PyObject* lengthOf(PyObject* self) { return callMethod(self, "lenfunc"); }

// The bound test: an int key at or beyond the length raises IndexError.
bool checkBound(PyObject* self, PyObject* key) {
    if (!PyInt_Check(key)) return true;
    Ref length(lengthOf(self));
    if (!length) return false;
    const int beyond = PyObject_RichCompareBool(key, length.get(), Py_GE);
    if (beyond < 0) return false;
    if (beyond) PyErr_SetNone(PyExc_IndexError);
    return !beyond;
}

PyObject* containerInit(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[4];
    if (!parseArgs("__init__", args, kwds, {"self", "colname", "lenfunc", "getfunc"}, 4, v)) return nullptr;
    return setAttributes(v[0], {"colname", "lenfunc", "getfunc"}, v + 1) ? pyglue::none() : nullptr;
}

PyObject* containerLen(PyObject*, PyObject* self) { return lengthOf(self); }

PyObject* alwaysTrue(PyObject*, PyObject*) { Py_RETURN_TRUE; }

PyObject* containerGetItem(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("__getitem__", args, kwds, {"self", "key"}, 2, v)) return nullptr;
    if (!checkBound(v[0], v[1])) return nullptr;
    return callMethod(v[0], "getfunc", {v[1]});
}

PyObject* containerStr(PyObject*, PyObject* self) {
    Ref colname(PyObject_GetAttrString(self, "colname"));
    Ref length(colname ? lengthOf(self) : nullptr);
    Ref lengthText(length ? PyObject_Str(length.get()) : nullptr);
    Ref head(PyString_FromString("collection of <"));
    Ref middle(PyString_FromString("> containing "));
    Ref tail(PyString_FromString(" item(s)"));
    if (!lengthText || !head || !middle || !tail) return nullptr;
    return concat({head.get(), colname.get(), middle.get(), lengthText.get(), tail.get()});
}

// The position of the first item equal to the probe, walking the view with
// the interpreter's sequence iteration; -1 when none is.
bool findItem(PyObject* self, PyObject* probe, Py_ssize_t& position) {
    Ref iterator(PyObject_GetIter(self));
    if (!iterator) return false;
    position = 0;
    while (Ref item{PyIter_Next(iterator.get())}) {
        const int equal = PyObject_RichCompareBool(item.get(), probe, Py_EQ);
        if (equal < 0) return false;
        if (equal) return true;
        ++position;
    }
    position = -1;
    return !PyErr_Occurred();
}

PyObject* containerContains(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    Py_ssize_t position = -1;
    if (!parseArgs("__contains__", args, kwds, {"self", "other"}, 2, v) || !findItem(v[0], v[1], position)) {
        return nullptr;
    }
    return PyBool_FromLong(position >= 0);
}

PyObject* containerIndex(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    Py_ssize_t position = -1;
    if (!parseArgs("index", args, kwds, {"self", "other"}, 2, v) || !findItem(v[0], v[1], position)) return nullptr;
    if (position < 0) Py_RETURN_FALSE;
    return PyInt_FromSsize_t(position);
}

PyMethodDef containerMethods[] = {
    {"__init__", pyglue::cfunc(containerInit), kVarargs,
     "__init__(colname, lenfunc, getfunc): a view whose length is lenfunc() and item i getfunc(i)."},
    {"__len__", pyglue::cfunc(containerLen), METH_O, "__len__() -> lenfunc()."},
    {"__nonzero__", pyglue::cfunc(alwaysTrue), METH_O, "__nonzero__() -> True, even when empty."},
    {"__getitem__", pyglue::cfunc(containerGetItem), kVarargs,
     "__getitem__(key) -> getfunc(key); IndexError for an int at or beyond the length."},
    {"__str__", pyglue::cfunc(containerStr), METH_O, "__str__() -> 'collection of <colname> containing n item(s)'."},
    {"__contains__", pyglue::cfunc(containerContains), kVarargs, "__contains__(other) -> whether an item equals it."},
    {"count", pyglue::cfunc(containerLen), METH_O, "count() -> int: the number of items (as len())."},
    {"index", pyglue::cfunc(containerIndex), kVarargs,
     "index(other) -> int or False: the position of the first item equal to other, False when none is."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* mutableContainerInit(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[5];
    if (!parseArgs("__init__", args, kwds, {"self", "colname", "lenfunc", "getfunc", "setfunc"}, 5, v)) {
        return nullptr;
    }
    return setAttributes(v[0], {"colname", "lenfunc", "getfunc", "setfunc"}, v + 1) ? pyglue::none() : nullptr;
}

PyObject* mutableContainerSetItem(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[3];
    if (!parseArgs("__setitem__", args, kwds, {"self", "key", "value"}, 3, v) || !checkBound(v[0], v[1])) {
        return nullptr;
    }
    return callMethod(v[0], "setfunc", {v[1], v[2]});
}

PyMethodDef mutableContainerMethods[] = {
    {"__init__", pyglue::cfunc(mutableContainerInit), kVarargs,
     "__init__(colname, lenfunc, getfunc, setfunc): a view whose item i is assigned by setfunc(i, value)."},
    {"__setitem__", pyglue::cfunc(mutableContainerSetItem), kVarargs,
     "__setitem__(key, value) -> setfunc(key, value); IndexError for an int at or beyond the length."},
    {nullptr, nullptr, 0, nullptr},
};

// An entry of the instance dictionary (a new reference), read without going
// through the class's __getattr__.
PyObject* stored(PyObject* self, const char* name) {
    Ref dict(PyObject_GetAttrString(self, "__dict__"));
    if (!dict) return nullptr;
    PyObject* value = PyDict_GetItemString(dict.get(), name);
    if (value == nullptr) PyErr_SetString(PyExc_AttributeError, name);
    Py_XINCREF(value);
    return value;
}

// A function stored in the instance dictionary, called with the arguments.
PyObject* callStored(PyObject* self, const char* name, std::initializer_list<PyObject*> args) {
    Ref function(stored(self, name));
    return function ? pyglue::call(function.get(), args) : nullptr;
}

PyObject* dictInit(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[4];
    if (!parseArgs("__init__", args, kwds, {"self", "colname", "getfunc", "setfunc"}, 4, v)) return nullptr;
    Ref dict(PyObject_GetAttrString(v[0], "__dict__"));
    if (!dict || PyDict_SetItemString(dict.get(), "_colname", v[1]) < 0 ||
        PyDict_SetItemString(dict.get(), "_getfunc", v[2]) < 0 || PyDict_SetItemString(dict.get(), "_setfunc", v[3]) < 0) {
        return nullptr;
    }
    return pyglue::none();
}

PyObject* dictGetItem(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("__getitem__", args, kwds, {"self", "key"}, 2, v)) return nullptr;
    return callStored(v[0], "_getfunc", {v[1]});
}

PyObject* dictGetAttr(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[2];
    if (!parseArgs("__getattr__", args, kwds, {"self", "key"}, 2, v)) return nullptr;
    return callMethod(v[0], "__getitem__", {v[1]});
}

PyObject* dictSetItem(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[3];
    if (!parseArgs("__setitem__", args, kwds, {"self", "key", "value"}, 3, v)) return nullptr;
    return callStored(v[0], "_setfunc", {v[1], v[2]});
}

PyObject* dictSetAttr(PyObject*, PyObject* args, PyObject* kwds) {
    PyObject* v[3];
    if (!parseArgs("__setattr__", args, kwds, {"self", "key", "value"}, 3, v)) return nullptr;
    return callMethod(v[0], "__setitem__", {v[1], v[2]});
}

PyObject* dictStr(PyObject*, PyObject* self) {
    Ref colname(stored(self, "_colname"));
    Ref head(PyString_FromString("collection of <"));
    Ref tail(PyString_FromString(">"));
    if (!colname || !head || !tail) return nullptr;
    return concat({head.get(), colname.get(), tail.get()});
}

PyMethodDef dictMethods[] = {
    {"__init__", pyglue::cfunc(dictInit), kVarargs,
     "__init__(colname, getfunc, setfunc): a mapping read by getfunc(key) and written by setfunc(key, value)."},
    {"__nonzero__", pyglue::cfunc(alwaysTrue), METH_O, "__nonzero__() -> True."},
    {"__getitem__", pyglue::cfunc(dictGetItem), kVarargs, "__getitem__(key) -> getfunc(key)."},
    {"__getattr__", pyglue::cfunc(dictGetAttr), kVarargs, "__getattr__(key) -> self[key]."},
    {"__setitem__", pyglue::cfunc(dictSetItem), kVarargs, "__setitem__(key, value) -> setfunc(key, value)."},
    {"__setattr__", pyglue::cfunc(dictSetAttr), kVarargs, "__setattr__(key, value): self[key] = value."},
    {"__str__", pyglue::cfunc(dictStr), METH_O, "__str__() -> 'collection of <colname>'."},
    {nullptr, nullptr, 0, nullptr},
};

bool defineClass(PyObject* moduleDict, const char* name, const char* doc, PyObject* bases, PyMethodDef* methods) {
    Ref cls(pyglue::newClassicClass(kModuleName, name, doc, bases, methods));
    return cls && PyDict_SetItemString(moduleDict, name, cls.get()) == 0;
}

}  // namespace

bool defineContainerClasses(PyObject* moduleDict) {
    Ref noBases(PyTuple_New(0));
    if (!noBases || !defineClass(moduleDict, "QzContainer",
                                 "QzContainer(colname, lenfunc, getfunc): a read-only sequence that asks its "
                                 "functions at each use, so that it follows the solver.",
                                 noBases.get(), containerMethods)) {
        return false;
    }
    Ref containerBase(PyTuple_Pack(1, PyDict_GetItemString(moduleDict, "QzContainer")));
    return containerBase &&
           defineClass(moduleDict, "QzMutableContainer",
                       "QzMutableContainer(colname, lenfunc, getfunc, setfunc): a QzContainer whose items can be "
                       "assigned.",
                       containerBase.get(), mutableContainerMethods) &&
           defineClass(moduleDict, "QzMutableDict",
                       "QzMutableDict(colname, getfunc, setfunc): a mapping whose keys are also attributes "
                       "(m['name'] or m.name).",
                       noBases.get(), dictMethods);
}

}  // namespace tarvekpy
