// QzInconsistency: the inconsistency core that compute_inconsistency left in
// the solver, a read-only sequence of the expressions that together make the
// model infeasible.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

// Reads the core from the solver on every access and stores no copy of it. Length and indexing go
// through the Python methods get_nb_causes and get_cause, which check the solver, ask the flat
// interface and test for a pending error. Equality and hash rest on the solver handle alone, and
// prepareInconsistencyType fills the type and its slot tables before use.
PyTypeObject QzInconsistencyType;

namespace {

SolverView* core(PyObject* self) { return asView(self); }
BSolver* handleOf(PyObject* self) { return asView(self)->handle; }

// Passes qz_check_not_running as the check to make on construction, where QzModel passes none.
int inconsistencyInit(PyObject* self, PyObject* args, PyObject* kwds) {
    return constructSolverView(self, args, kwds, qz_check_not_running);
}

PyObject* getNbCauses(PyObject* self, PyObject*) {
    if (!checkSolver(core(self)->solver)) return nullptr;
    return pyglue::intUnlessError(qz_nb_causes(handleOf(self)));
}

// The solver returns an expression index, which is boxed as a Python int because QzExpression is
// constructed from Python arguments.
PyObject* getCause(PyObject* self, PyObject* position) {
    int pos = 0;
    if (!checkSolver(core(self)->solver) || !pyglue::toInt32(position, pos)) return nullptr;
    const int cause = qz_cause(handleOf(self), pos);
    if (PyErr_Occurred()) return nullptr;
    Ref exprId(PyInt_FromLong(cause));
    return exprId ? newBoundObject(QzExpressionType, {core(self)->solver, exprId.get()}) : nullptr;
}

PyObject* inconsistencyStr(PyObject* self) {
    if (!checkSolver(core(self)->solver)) return nullptr;
    return pyglue::fetchText(
        [h = handleOf(self)](char* buffer, int size) { return qz_inconsistency_to_string(h, buffer, size); });
}

PyObject* subscript(PyObject* self, PyObject* key) { return pyglue::callMethod(self, "get_cause", {key}); }

Py_ssize_t length(PyObject* self) { return pyglue::lengthByMethod(self, "get_nb_causes"); }

// The type tests come first, so handleOf never reads a foreign object as a SolverView. Two objects
// over the same solver are equal, and the hash below uses the same handle to agree with that.
PyObject* inconsistencyRichCompare(PyObject* a, PyObject* b, int op) {
    const bool both = PyObject_TypeCheck(a, &QzInconsistencyType) && PyObject_TypeCheck(b, &QzInconsistencyType);
    return pyglue::compareByEquality(both && handleOf(a) == handleOf(b), op);
}

long inconsistencyHash(PyObject* self) { return pyglue::hashAddress(handleOf(self)); }

PyMethodDef inconsistencyMethods[] = {
    {"get_nb_causes", pyglue::cfunc(getNbCauses), METH_NOARGS,
     "get_nb_causes() -> int: the number of expressions in the core (also len(core))."},
    {"get_cause", pyglue::cfunc(getCause), METH_O,
     "get_cause(pos) -> QzExpression: the expression at that position (also core[pos])."},
    {nullptr, nullptr, 0, nullptr},
};

PyMappingMethods inconsistencyMapping;
PySequenceMethods inconsistencySequence;

}  // namespace

void prepareInconsistencyType() {
    inconsistencyMapping.mp_subscript = subscript;
    inconsistencyMapping.mp_length = length;
    // Besides the mapping slots the type needs sq_item: it has no __iter__, so a for loop falls
    // back to asking for items 0, 1, 2 and so on until an IndexError ends it.
    inconsistencySequence.sq_item = pyglue::sequenceItemBySubscript;
    inconsistencySequence.sq_length = length;

    pyglue::initSolverBoundType(QzInconsistencyType, "tarvek.QzInconsistency", sizeof(SolverView),
                                pyglue::solverBoundNew<inconsistencyInit>);
    QzInconsistencyType.tp_doc =
        "QzInconsistency(solver): the inconsistency core that compute_inconsistency() found, a sequence of the "
        "expressions that together cannot hold.";
    QzInconsistencyType.tp_methods = inconsistencyMethods;
    QzInconsistencyType.tp_str = inconsistencyStr;
    QzInconsistencyType.tp_richcompare = inconsistencyRichCompare;
    QzInconsistencyType.tp_hash = inconsistencyHash;
    QzInconsistencyType.tp_as_mapping = &inconsistencyMapping;
    QzInconsistencyType.tp_as_sequence = &inconsistencySequence;
}

}  // namespace tarvekpy
