// QzBBError, the exception of everything the module tarvekblackbox refuses,
// and the exception hook through which every error of the black-box flat
// interface becomes one.

#include "blackboxmodule.h"

namespace tarvekbbpy {

bool defineErrorClass(PyObject* moduleDict) {
    return pyglue::defineErrorClass(
        moduleDict, kModuleName, "QzBBError",
        "QzBBError(errcode, explanation, filename, funcname, lineno): what the module refuses, with error_code (a "
        "QzBBErrorCode), explanation, file_name, function_name, line_number and message.");
}

// Runs on the thread whose flat call failed, holding the interpreter lock or
// not (a failing solve); the QzBBError is left pending on that thread.
extern "C" void qzbb_python_exception_hook(tarvekblackbox::QzBBErrorCode code, const char* message, const char* file,
                                           const char* function, int line, void*) {
    pyglue::raiseErrorFromHook(gModuleDict, "QzBBError", "QzBBErrorCode", code, message, file, function, line);
}

}  // namespace tarvekbbpy
