// QzVersion: which release of the library the module runs on. It needs no
// solver; the module keeps one instance as its global `version`.

#include "tarvekmodule.h"

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzVersionType;

namespace {

// Construction is allocation only; arguments given to the call have no effect.
PyObject* versionNew(PyTypeObject* type, PyObject*, PyObject*) { return type->tp_alloc(type, 0); }

template <int (*Flat)()>
PyObject* number(PyObject*, PyObject*) {
    return pyglue::intUnlessError(Flat());
}

template <int (*Flat)(char*, int)>
PyObject* text(PyObject*, PyObject*) {
    return pyglue::fetchText(Flat);
}

PyMethodDef versionMethods[] = {
    {"get_major_version_number", pyglue::cfunc(number<qz_major_version>), METH_NOARGS, nullptr},
    {"get_minor_version_number", pyglue::cfunc(number<qz_minor_version>), METH_NOARGS, nullptr},
    {"get_build_date", pyglue::cfunc(number<qz_build_date>), METH_NOARGS, nullptr},
    {"get_platform", pyglue::cfunc(text<qz_platform>), METH_NOARGS, nullptr},
    {"get_version", pyglue::cfunc(text<qz_version>), METH_NOARGS, nullptr},
    {"get_version_code", pyglue::cfunc(number<qz_version_code>), METH_NOARGS, nullptr},
    {"get_copyright", pyglue::cfunc(text<qz_copyright>), METH_NOARGS, nullptr},
    {"get_info", pyglue::cfunc(text<qz_info>), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef versionProperties[] = {
    pyglue::property("major_version_number", "get_major_version_number"),
    pyglue::property("minor_version_number", "get_minor_version_number"),
    pyglue::property("build_date", "get_build_date"),
    pyglue::property("platform", "get_platform"),
    pyglue::property("version", "get_version"),
    pyglue::property("version_code", "get_version_code"),
    pyglue::property("copyright", "get_copyright"),
    pyglue::property("info", "get_info"),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareVersionType() {
    pyglue::initType(QzVersionType, "tarvek.QzVersion", sizeof(PyObject), false);
    QzVersionType.tp_new = versionNew;
    QzVersionType.tp_methods = versionMethods;
    QzVersionType.tp_getset = versionProperties;
}

}  // namespace tarvekpy
