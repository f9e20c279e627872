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
    {"get_major_version_number", pyglue::cfunc(number<qz_major_version>), METH_NOARGS,
     "get_major_version_number() -> int: the major version (7)."},
    {"get_minor_version_number", pyglue::cfunc(number<qz_minor_version>), METH_NOARGS,
     "get_minor_version_number() -> int: the minor version (0)."},
    {"get_build_date", pyglue::cfunc(number<qz_build_date>), METH_NOARGS,
     "get_build_date() -> int: the build date as yyyymmdd."},
    {"get_platform", pyglue::cfunc(text<qz_platform>), METH_NOARGS,
     "get_platform() -> unicode: the platform, such as Linux64."},
    {"get_version", pyglue::cfunc(text<qz_version>), METH_NOARGS,
     "get_version() -> unicode: major.minor.builddate-platform."},
    {"get_version_code", pyglue::cfunc(number<qz_version_code>), METH_NOARGS,
     "get_version_code() -> int: 10 * major + minor."},
    {"get_copyright", pyglue::cfunc(text<qz_copyright>), METH_NOARGS,
     "get_copyright() -> unicode: the copyright line."},
    {"get_info", pyglue::cfunc(text<qz_info>), METH_NOARGS,
     "get_info() -> unicode: the banner: name, version, platform, build date and copyright."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef versionProperties[] = {
    pyglue::property("major_version_number", "The major version (get_major_version_number()).",
                     "get_major_version_number"),
    pyglue::property("minor_version_number", "The minor version (get_minor_version_number()).",
                     "get_minor_version_number"),
    pyglue::property("build_date", "The build date as yyyymmdd (get_build_date()).", "get_build_date"),
    pyglue::property("platform", "The platform (get_platform()).", "get_platform"),
    pyglue::property("version", "The version text (get_version()).", "get_version"),
    pyglue::property("version_code", "10 * major + minor (get_version_code()).", "get_version_code"),
    pyglue::property("copyright", "The copyright line (get_copyright()).", "get_copyright"),
    pyglue::property("info", "The banner (get_info()).", "get_info"),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareVersionType() {
    pyglue::initType(QzVersionType, "tarvek.QzVersion", sizeof(PyObject), false);
    QzVersionType.tp_doc = "QzVersion(): the release of the library; the module's global version is one.";
    QzVersionType.tp_new = versionNew;
    QzVersionType.tp_methods = versionMethods;
    QzVersionType.tp_getset = versionProperties;
}

}  // namespace tarvekpy
