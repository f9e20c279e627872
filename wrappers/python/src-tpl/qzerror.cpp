// QzError, the exception of everything the module tarvek refuses, and the
// exception hook through which every error of the flat interface becomes one.

#include "tarvekmodule.h"

namespace tarvekpy {

bool defineErrorClass(PyObject* moduleDict) {
    return pyglue::defineErrorClass(
        moduleDict, kModuleName, "QzError",
        "QzError(errcode, explanation, filename, funcname, lineno): what the module refuses, with error_code (a "
        "QzErrorCode), explanation, file_name, function_name, line_number and message.");
}

// Runs on the thread whose flat call failed, holding the interpreter lock or
// not (a failing solve): the QzError is left pending on that thread, and the
// method that made the call raises it.
extern "C" void qz_python_exception_hook(tarvek::QzErrorCode code, const char* message, const char* file,
                                         const char* function, int line, void*) {
    pyglue::raiseErrorFromHook(gModuleDict, "QzError", "QzErrorCode", code, message, file, function, line);
}

}  // namespace tarvekpy
