#pragma once

// What the two Python 2.7 extension modules (tarvek and tarvekblackbox) share:
// owned references, argument parsing and conversions with the messages both
// modules give, results that give way to a pending error, text fetched from
// the flat interfaces, classes whose methods are native functions, the
// enumeration machinery, the error class and its hook, and the slots of the
// extension types whose first field is their owning solver object.
//
// Every function that can fail returns null, false or -1 with a Python
// exception pending, as the interpreter's own functions do.

#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace pyglue {

// ---- References ----

// An owned reference, released at the end of its scope.
class Ref {
public:
    Ref() = default;
    // Takes over a new reference (null allowed).
    explicit Ref(PyObject* object) : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    // A new reference to a borrowed object.
    static Ref borrow(PyObject* object) {
        Py_XINCREF(object);
        return Ref(object);
    }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller.
    PyObject* release() {
        PyObject* object = object_;
        object_ = nullptr;
        return object;
    }
    void reset(PyObject* object = nullptr) {
        PyObject* old = object_;
        object_ = object;
        Py_XDECREF(old);
    }

private:
    PyObject* object_ = nullptr;
};

// A native function of any of the interpreter's calling conventions as the
// PyCFunction that method tables hold.
template <typename Function>
PyCFunction cfunc(Function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Py_None as a new reference.
inline PyObject* none() {
    Py_INCREF(Py_None);
    return Py_None;
}

// Py_NotImplemented as a new reference.
inline PyObject* notImplemented() {
    Py_INCREF(Py_NotImplemented);
    return Py_NotImplemented;
}

// ---- Arguments ----

// Parses the arguments of `function`, whose parameters are `names` and of
// which the first `required` must be given, by position or by keyword; the
// others stay null when not given. Extra positional arguments are refused,
// unless `rest` is given: it then receives the tuple of them (a new
// reference). Refusals are TypeErrors: "%.200s() takes %.8s %zd positional
// argument%.1s (%zd given)", "%s() got multiple values for keyword argument
// '%s'", "%.200s() keywords must be strings" and "%.200s() got an unexpected
// keyword argument '%.200s'". `values` receives borrowed references.
bool parseArgs(const char* function, PyObject* args, PyObject* kwds, std::initializer_list<const char*> names,
               Py_ssize_t required, PyObject** values, PyObject** rest = nullptr);

// Refuses any keyword argument of a function that takes positional arguments
// only, with the messages of parseArgs.
bool refuseKeywords(const char* function, PyObject* kwds);

// True when `value` is an instance of `type` (a subclass included); otherwise
// TypeError "Argument '%.200s' has incorrect type (expected %.200s, got
// %.200s)". None is refused too.
bool checkArgType(PyObject* value, PyTypeObject* type, const char* name);

// The 32-bit conversion of C int arguments: an int or a long by value
// (OverflowError outside the range), another object through its __int__ or
// __long__, whose result must be an int or a long; TypeError "an integer is
// required" for an object without one.
bool toInt32(PyObject* value, int& out);
// The same with the 64-bit range.
bool toInt64(PyObject* value, long long& out);
// A float by value, anything else through the interpreter's float conversion.
bool toDouble(PyObject* value, double& out);
// A str or a bytearray as a C string; a unicode string through the default
// encoding. A string holding a null byte is refused (TypeError), so that the
// name a caller gives is the name used.
const char* asCString(PyObject* value);
// _is_string: a str or a unicode string (an instance of basestring).
inline bool isString(PyObject* value) { return PyString_Check(value) || PyUnicode_Check(value); }

// ---- Results: the value, unless a flat call left an error pending ----

PyObject* noneUnlessError();
PyObject* intUnlessError(long value);
PyObject* longUnlessError(long long value);
PyObject* boolUnlessError(bool value);
PyObject* floatUnlessError(double value);

// Fetches a text of the flat interface in two calls: copy(nullptr, 0) gives
// the full length n, copy(buffer, n) fills a buffer of exactly n bytes; the
// bytes are decoded as ISO-8859-1 into a unicode string.
template <typename Copy>
PyObject* fetchText(Copy copy) {
    const int length = copy(nullptr, 0);
    if (PyErr_Occurred()) return nullptr;
    std::string buffer(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (!buffer.empty()) {
        copy(buffer.data(), length);
        if (PyErr_Occurred()) return nullptr;
    }
    return PyUnicode_DecodeLatin1(buffer.data(), static_cast<Py_ssize_t>(buffer.size()), nullptr);
}

// ---- Classes built at import ----

// Binds the native functions of `methods` (up to the null entry) to `cls` as
// ordinary methods: each one receives the instance as its first positional
// argument. `module` names the functions' module.
bool addMethods(PyObject* cls, PyMethodDef* methods, const char* module);
// A new classic (old-style) class with its docstring, bases and native methods.
PyObject* newClassicClass(const char* module, const char* name, const char* doc, PyObject* bases,
                          PyMethodDef* methods);
// A module-level native function stored in the module dictionary.
bool addFunction(PyObject* moduleDict, PyMethodDef* def, const char* module);

// A name of the module dictionary, else of the built-ins (borrowed);
// NameError "name '%.200s' is not defined" when neither has it.
PyObject* lookupGlobal(PyObject* moduleDict, const char* name);
// TypeError whose text is `head`, the repr of `value` and `tail`.
void raiseTypeErrorWithRepr(const char* head, PyObject* value, const char* tail);
// Calls attribute `name` of `object` with the arguments (each borrowed).
PyObject* callMethod(PyObject* object, const char* name, std::initializer_list<PyObject*> args = {});
// Calls `callable` with the arguments (each borrowed).
PyObject* call(PyObject* callable, std::initializer_list<PyObject*> args);

// ---- Module functions shared by both modules ----

// _compat_bytes(strval): a unicode string as its UTF-8 bytes, anything else unchanged.
PyObject* compatBytes(PyObject* value);
// _check_enum(value, enum_type): None when type(value) is enum_type, else
// TypeError "An enum member of type %s is expected".
bool checkEnum(PyObject* value, PyObject* enumType);
// The method table entries of _compat_bytes, _is_string and _check_enum.
extern PyMethodDef compatBytesDef;
extern PyMethodDef isStringDef;
extern PyMethodDef checkEnumDef;

// ---- Enumerations ----

struct EnumMember {
    const char* name;
    int value;
};
struct EnumDefinition {
    const char* name;
    const char* doc;
    std::initializer_list<EnumMember> members;
};

// Creates QzEnumMeta, qz_with_metaclass and QzEnum in the module dictionary.
bool defineEnumMachinery(PyObject* moduleDict);
// Builds an enumeration class through the module's QzEnumMeta and stores it.
bool defineEnum(PyObject* moduleDict, const char* module, const EnumDefinition& definition);
// The member of value `value` of the enumeration class named `enumName` in the
// module dictionary (or the built-ins): a new reference, null on failure.
PyObject* enumMember(PyObject* moduleDict, const char* enumName, long value);
// The `value` of an enumeration member as a C int.
bool enumValue(PyObject* member, int& out);

// ---- Error class and exception hook ----

// Creates the error class `name` (derived from Exception, with __init__(errcode,
// explanation, filename, funcname, lineno) and __str__) and its docstring in
// the module dictionary.
bool defineErrorClass(PyObject* moduleDict, const char* module, const char* name, const char* doc);
// Raises the module's error class with the member of `codeEnum` of that code
// (the bare code when the enumeration has none), the texts and the line. The
// texts become unicode strings decoded as ISO-8859-1 when `decodeLatin1` (the
// flat interfaces' reports), else plain str (the modules' own checks).
void raiseError(PyObject* moduleDict, const char* errorClass, const char* codeEnum, int code, const char* message,
                const char* file, const char* function, int line, bool decodeLatin1);
// The body of both exception hooks: takes the interpreter lock, replaces any
// pending exception by the module's error, gives the lock back.
void raiseErrorFromHook(PyObject* moduleDict, const char* errorClass, const char* codeEnum, int code,
                        const char* message, const char* file, const char* function, int line);

// ---- Hooks on the solvers' threads ----

// The record of the exception being handled (what sys.exc_info reports) of
// the current thread, set aside and put back at the end of the scope.
class HandledExceptionGuard {
public:
    HandledExceptionGuard();
    ~HandledExceptionGuard();
    HandledExceptionGuard(const HandledExceptionGuard&) = delete;
    HandledExceptionGuard& operator=(const HandledExceptionGuard&) = delete;

private:
    PyObject* type_;
    PyObject* value_;
    PyObject* traceback_;
};

// The pending exception, taken (and cleared) at construction; restore()
// makes it pending again, else it is dropped at the end of the scope.
class FetchedException {
public:
    FetchedException() {
        PyErr_Fetch(&type_, &value_, &traceback_);
        PyErr_NormalizeException(&type_, &value_, &traceback_);
    }
    ~FetchedException() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }
    FetchedException(const FetchedException&) = delete;
    FetchedException& operator=(const FetchedException&) = delete;

    PyObject* value() const { return value_; }
    void restore() {
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
    }

private:
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

// Takes the pending exception (it is then cleared) and gives the UTF-8 bytes
// of its repr to `report` as a C string. When the repr cannot be made, that
// new error stays pending instead.
template <typename Report>
void reportPendingException(Report report) {
    FetchedException pending;
    Ref repr(PyObject_Repr(pending.value() != nullptr ? pending.value() : Py_None));
    if (!repr) return;
    Ref bytes(compatBytes(repr.get()));
    if (!bytes) return;
    const char* text = asCString(bytes.get());
    if (text == nullptr) return;
    report(text);
}

// ---- Solver owners (Tarvek, TarvekBlackBox) ----

// The object that owns one flat solver from its construction to its deletion.
struct SolverOwner {
    PyObject_HEAD
    void* handle;  // null once deleted
    // The records the flat solver holds as user data: [owner, callable] per
    // native function, [owner, callable, type] per callback (None where the
    // module has no callbacks). Records are never removed, so that they live
    // as long as the owner.
    PyObject* nativeFunctionRecords;
    PyObject* callbackRecords;
    int solving;  // solve() calls of this object under way
};

inline SolverOwner* asOwner(PyObject* object) { return reinterpret_cast<SolverOwner*>(object); }

// Construction: prepares the interpreter for the solvers' threads, which take
// its lock in the hooks, then `create` installs the module's exception hook
// and creates the flat solver (null with the hook's error pending on failure).
// Arguments given to the class call have no effect.
PyObject* newOwner(PyTypeObject* type, void* (*create)(), bool withCallbacks);
// Deallocation: delete() is called with any pending exception set aside; an
// exception of it is reported as unraisable under "<type>.__dealloc__".
void ownerDealloc(PyObject* self);
int ownerTraverse(PyObject* self, visitproc visit, void* arg);
int ownerClear(PyObject* self);
// __enter__: the object; __exit__(ex_type, ex_value, traceback): delete(),
// returning None so that an exception of the with block goes on.
PyObject* ownerEnter(PyObject* self, PyObject*);
PyObject* ownerExit(PyObject* self, PyObject* args, PyObject* kwds);
// delete(): frees the flat solver unless it is deleted already. While a
// solve() of the object runs (from a callback, a native function or another
// thread) the deletion would free the solver under the solve: `refuse`
// raises the module's error instead and the handle is kept.
PyObject* ownerDelete(PyObject* self, void (*deleteSolver)(void* handle), void (*refuse)());
// solve(): `solve` with the handle, the interpreter lock released meanwhile;
// fails with what the hooks left pending.
PyObject* ownerSolve(PyObject* self, void (*solve)(void* handle));

// ---- Native functions ----

// The arguments of one evaluation of a native function: the owning solver
// object (None until a hook fills the context), the flat handle and the
// argument buffer (null outside the evaluation).
struct NativeContext {
    PyObject_HEAD
    PyObject* solver;
    void* handle;
    void* buffer;
};

// Construction from Python: an empty context; arguments have no effect.
PyObject* nativeContextNew(PyTypeObject* type, PyObject* args, PyObject* kwds);
// == and != of two contexts of `type`: same handle and same buffer.
PyObject* compareNativeContexts(PyTypeObject* type, PyObject* a, PyObject* b, int op);
// The low 32 bits of the handle plus those of the buffer (equal contexts hash alike).
long hashNativeContext(PyObject* self);

// The body of both native-function hooks, on whichever thread evaluates the
// function: takes the interpreter lock, calls the record's callable (item 1)
// with a fresh context of `contextType` owned by item 0 (None or an
// `ownerType` object), and converts its result to a double. The context's
// buffer is cleared when the callable returns, so that a context kept beyond
// its evaluation cannot reach the freed buffer. A failure interrupts the
// solve through `interrupt` with the repr of the exception and yields 0.0;
// nothing stays pending.
//
// With `keep` (the solver's qz_buffer_keep_until_batch_end), a call made
// inside a search thread's batch of evaluations keeps the lock for the next
// calls of the batch: the thread gives it back at a checkpoint of its turn
// when another thread waits for it in a hook (or after a few checkpoints
// anyway, for the host's own Python threads), and at the end of the turn. The
// callables still run one at a time, but the search threads hand the lock
// over once per batch instead of once per call.
using Interrupt = void (*)(void* handle, const char* reason);
using KeepLock = bool (*)(void* handle, void* buffer, int (*release)(void* data, int final), void* data);
double callNativeFunction(PyTypeObject& contextType, PyTypeObject& ownerType, void* record, void* handle,
                          void* buffer, Interrupt interrupt, KeepLock keep = nullptr);

// PyGILState_Ensure, counted among the threads that wait for the lock, so
// that a search thread keeping it for its batch gives it back at its next
// checkpoint.
PyGILState_STATE ensureLock();

// ---- Extension types whose first field is the owning solver object ----

struct SolverBound {
    PyObject_HEAD
    PyObject* solver;
};

// Prepares a static type object: name, size, flags (with subclassing), then
// the caller fills the slots and readies it through readyType.
void initType(PyTypeObject& type, const char* name, Py_ssize_t size, bool gc);
// Readies the types, in order, each after its `prepare` has filled its slots,
// and stores each in the module dictionary under its short name.
struct TypeRegistration {
    void (*prepare)();
    PyTypeObject* type;
};
bool readyTypes(PyObject* moduleDict, std::initializer_list<TypeRegistration> types);
// Prepares a type whose first object field is `solver`, with the slots that
// handle it (deallocation, collector traversal and clear) and `construct`.
void initSolverBoundType(PyTypeObject& type, const char* name, Py_ssize_t size, newfunc construct);
// The slots of a type whose only object field is `solver`.
void solverBoundDealloc(PyObject* self);
int solverBoundTraverse(PyObject* self, visitproc visit, void* arg);
int solverBoundClear(PyObject* self);

// Construction: allocates, sets `solver` to None and runs Init with the
// call's arguments; a failing Init releases the object.
template <int (*Init)(PyObject*, PyObject*, PyObject*)>
PyObject* solverBoundNew(PyTypeObject* type, PyObject* args, PyObject* kwds) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    Py_INCREF(Py_None);
    reinterpret_cast<SolverBound*>(self)->solver = Py_None;
    if (Init(self, args, kwds) < 0) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

// Stores the solver object in a new object's `solver` (the reference taken).
inline void setSolver(PyObject* self, PyObject* solver) {
    PyObject*& field = reinterpret_cast<SolverBound*>(self)->solver;
    Py_INCREF(solver);
    Py_XSETREF(field, solver);
}

// The objects bound to one solver object without further field (the models,
// parameters, solutions): the owner and a copy of its flat handle.
template <typename Handle>
struct SolverView {
    PyObject_HEAD
    PyObject* solver;
    Handle* handle;
};

// Their constructor: one `solver` argument, by position or keyword, an
// `ownerType` object that `checkSolver` finds live and whose flat solver
// `stateCheck` (when given) accepts.
template <typename Handle>
int constructSolverView(PyObject* self, PyObject* args, PyObject* kwds, PyTypeObject& ownerType,
                        bool (*checkSolver)(PyObject*), bool (*stateCheck)(Handle*)) {
    PyObject* solver = nullptr;
    if (!parseArgs("__cinit__", args, kwds, {"solver"}, 1, &solver) || !checkArgType(solver, &ownerType, "solver") ||
        !checkSolver(solver)) {
        return -1;
    }
    Handle* handle = static_cast<Handle*>(asOwner(solver)->handle);
    if (stateCheck != nullptr) {
        stateCheck(handle);
        if (PyErr_Occurred()) return -1;
    }
    setSolver(self, solver);
    reinterpret_cast<SolverView<Handle>*>(self)->handle = handle;
    return 0;
}

// A property whose getter (and setter, when named) is a method looked up on
// the object at each access, so that a subclass's override is used.
struct PropertyMethods {
    const char* getter;
    const char* setter;
};
PyObject* propertyGet(PyObject* self, void* closure);
// Deleting the property fails with NotImplementedError "__del__".
int propertySet(PyObject* self, PyObject* value, void* closure);
// The table entry of such a property, with its docstring; without setter it
// is read-only.
PyGetSetDef property(const char* name, const char* doc, const char* getterMethod, const char* setterMethod = nullptr);
// The table entry of a read-only property computed by `get`.
PyGetSetDef computedProperty(const char* name, const char* doc, getter get);
// The null entry that ends a property table.
PyGetSetDef endOfProperties();

// The shared item slot of the sequence protocol: the index as an int object
// handed to the type's mapping subscript.
PyObject* sequenceItemBySubscript(PyObject* self, Py_ssize_t index);
// The length slot: the object's `method`() converted to a length.
Py_ssize_t lengthByMethod(PyObject* self, const char* method);

// The hash of an address pair: the low 32 bits of `address` plus `offset`,
// wrapping in signed 32-bit arithmetic, -1 replaced by -2.
long hashAddressPlus(const void* address, uint32_t offset);
// The hash of an address as a C long, -1 replaced by -2.
long hashAddress(const void* address);
// == and != from an equality; NotImplemented for the orderings.
PyObject* compareByEquality(bool equal, int op);

// ---- Module initialisation ----

// Imports a standard module and stores it in the dictionary under its name.
bool importInto(PyObject* moduleDict, const char* module);
// Ends a failed import of `module`: a traceback entry "init <module>" on the
// pending exception (ImportError "init <module>" when none is pending), and
// nothing of the module left registered.
void failImport(PyObject* moduleDict, const char* module);

}  // namespace pyglue
