// The exception of the class interface, and the exception callback that
// turns every error of the flat interface into one.
#ifndef TARVEK_API_QZEXCEPTION_H
#define TARVEK_API_QZEXCEPTION_H

#include <exception>
#include <string>

#include "qzapi.h"

namespace tarvek {

// An error of the solver: its code (QzErrorCode), where it was raised and its
// text. what() is the message; explanation() adds the function name.
class QzException : public std::exception {
public:
    QzException(int code, const std::string& fileName, int line, const std::string& functionName,
                const std::string& message)
        : code_(code),
          fileName_(fileName),
          functionName_(functionName),
          message_(message),
          explanation_("ERROR [function " + functionName + "]: " + message),
          line_(line) {}

    const char* what() const noexcept override { return message_.c_str(); }

    int code() const { return code_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& functionName() const { return functionName_; }
    const std::string& message() const { return message_; }
    const std::string& explanation() const { return explanation_; }
    int line() const { return line_; }

private:
    int code_;
    std::string fileName_;
    std::string functionName_;
    std::string message_;
    std::string explanation_;
    int line_;
};

// The checks where two objects of the class interface meet, before any flat
// function is called: the object's own handle, then the argument's, must be
// set, and they must be the same solver. file and line are the caller's.
inline void qzCheckOwnership(BSolver* own, BSolver* argument, const char* file, int line, const char* function) {
    if (own == nullptr || argument == nullptr) {
        throw QzException(QZ_ERROR_API, file, line, function,
                          "The object is not defined or does not belong to the solver");
    }
    if (own != argument) {
        throw QzException(QZ_ERROR_API, file, line, function, "The objects don't belong to the same model.");
    }
}

// An exception callback that throws the error as a QzException, so that every
// failure of a flat function leaves the inline methods of the class interface.
inline void qzThrowingExceptionCallback(QzErrorCode code, const char* message, const char* file,
                                        const char* function, int line, void*) {
    throw QzException(code, file, line, function, message);
}

// Installs qzThrowingExceptionCallback for the process.
inline void qzUseThrowingExceptions() { qz_set_exception_callback(&qzThrowingExceptionCallback, nullptr); }

}  // namespace tarvek

#endif
