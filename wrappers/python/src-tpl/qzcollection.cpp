// QzCollection: a live view of the value of a list decision (or list
// expression) in the solver's current solution, a Python sequence of
// integers that can be appended to and cleared through the flat interface.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzCollectionType;

namespace {

IndexedView* collection(PyObject* self) { return asIndexed(self); }

PyObject* add(PyObject* self, PyObject* value) {
    int number = 0;
    if (!checkSolver(collection(self)->solver) || !pyglue::toInt32(value, number)) return nullptr;
    qz_collection_add(collection(self)->handle, collection(self)->index, number);
    return pyglue::noneUnlessError();
}

PyObject* clear(PyObject* self, PyObject*) {
    if (!checkSolver(collection(self)->solver)) return nullptr;
    qz_collection_clear(collection(self)->handle, collection(self)->index);
    return pyglue::noneUnlessError();
}

PyObject* count(PyObject* self, PyObject*) {
    if (!checkSolver(collection(self)->solver)) return nullptr;
    return pyglue::intUnlessError(static_cast<long>(qz_collection_count(collection(self)->handle, collection(self)->index)));
}

PyObject* get(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!checkSolver(collection(self)->solver) || !pyglue::toInt32(position, pos)) return nullptr;
    return pyglue::intUnlessError(static_cast<long>(qz_collection_get(collection(self)->handle, collection(self)->index, pos)));
}

PyObject* collectionStr(PyObject* self) {
    if (!checkSolver(collection(self)->solver)) return nullptr;
    BSolver* handle = collection(self)->handle;
    const int index = collection(self)->index;
    return pyglue::fetchText(
        [=](char* buffer, int size) { return qz_collection_to_string(handle, index, buffer, size); });
}

PyObject* subscript(PyObject* self, PyObject* key) { return pyglue::callMethod(self, "get", {key}); }

Py_ssize_t length(PyObject* self) { return pyglue::lengthByMethod(self, "count"); }

PyObject* collectionRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &QzCollectionType) && PyObject_TypeCheck(b, &QzCollectionType);
    const bool same = both && collection(a)->handle == collection(b)->handle &&
                      collection(a)->index == collection(b)->index;
    return pyglue::compareByEquality(same, op);
}

long collectionHash(PyObject* self) {
    return pyglue::hashAddressPlus(collection(self)->handle, static_cast<uint32_t>(collection(self)->index));
}

// The iterator: the count is read again before every step, so that elements
// added or removed during the iteration are seen.
struct CollectionIterator {
    PyObject_HEAD
    PyObject* collection;
    long position;
};

PyTypeObject QzCollectionIteratorType;

void iteratorDealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(reinterpret_cast<CollectionIterator*>(self)->collection);
    PyObject_GC_Del(self);
}

int iteratorTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<CollectionIterator*>(self)->collection);
    return 0;
}

PyObject* iteratorNext(PyObject* self) {
    CollectionIterator* it = reinterpret_cast<CollectionIterator*>(self);
    Ref size(pyglue::callMethod(it->collection, "count"));
    Ref position(size ? PyInt_FromLong(it->position) : nullptr);
    if (!position) return nullptr;
    const int inside = PyObject_RichCompareBool(position.get(), size.get(), Py_LT);
    if (inside <= 0) return nullptr;  // the end, or the comparison's error
    ++it->position;
    return pyglue::callMethod(it->collection, "get", {position.get()});
}

PyObject* collectionIter(PyObject* self) {
    if (!(QzCollectionIteratorType.tp_flags & Py_TPFLAGS_READY) && PyType_Ready(&QzCollectionIteratorType) < 0) {
        return nullptr;
    }
    CollectionIterator* it = PyObject_GC_New(CollectionIterator, &QzCollectionIteratorType);
    if (it == nullptr) return nullptr;
    Py_INCREF(self);
    it->collection = self;
    it->position = 0;
    PyObject_GC_Track(it);
    return reinterpret_cast<PyObject*>(it);
}

PyMethodDef collectionMethods[] = {
    {"add", pyglue::cfunc(add), METH_O, "add(value) -> None: appends the integer to the list (solver stopped)."},
    {"clear", pyglue::cfunc(clear), METH_NOARGS, "clear() -> None: empties the list (solver stopped)."},
    {"count", pyglue::cfunc(count), METH_NOARGS, "count() -> int: the number of elements (also len(c))."},
    {"get", pyglue::cfunc(get), METH_O, "get(pos) -> int: the element at that position (also c[pos])."},
    {nullptr, nullptr, 0, nullptr},
};

PyMappingMethods collectionMapping;
PySequenceMethods collectionSequence;

}  // namespace

void prepareCollectionType() {
    pyglue::initType(QzCollectionIteratorType, "tarvek.QzCollectionIterator", sizeof(CollectionIterator), true);
    QzCollectionIteratorType.tp_flags &= ~Py_TPFLAGS_BASETYPE;
    QzCollectionIteratorType.tp_dealloc = iteratorDealloc;
    QzCollectionIteratorType.tp_traverse = iteratorTraverse;
    QzCollectionIteratorType.tp_iter = PyObject_SelfIter;
    QzCollectionIteratorType.tp_iternext = iteratorNext;

    collectionMapping.mp_subscript = subscript;
    collectionMapping.mp_length = length;
    collectionSequence.sq_item = pyglue::sequenceItemBySubscript;
    collectionSequence.sq_length = length;

    pyglue::initSolverBoundType(QzCollectionType, "tarvek.QzCollection", sizeof(IndexedView),
                                pyglue::solverBoundNew<constructExpressionView>);
    QzCollectionType.tp_doc =
        "QzCollection(solver, exprId): the value of a list decision in the current solution, a live sequence of "
        "integers.";
    QzCollectionType.tp_methods = collectionMethods;
    QzCollectionType.tp_str = collectionStr;
    QzCollectionType.tp_richcompare = collectionRichCompare;
    QzCollectionType.tp_hash = collectionHash;
    QzCollectionType.tp_iter = collectionIter;
    QzCollectionType.tp_as_mapping = &collectionMapping;
    QzCollectionType.tp_as_sequence = &collectionSequence;
}

}  // namespace tarvekpy
