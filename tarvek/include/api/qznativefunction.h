// Native functions of the class interface: a C++ object whose call method the
// solver invokes, on the search threads, to evaluate a native-function call.
#ifndef TARVEK_API_QZNATIVEFUNCTION_H
#define TARVEK_API_QZNATIVEFUNCTION_H

#include "qzapi.h"

namespace tarvek {

// The arguments of one native call: read them with the buffer methods while
// the call runs.
struct QzNativeArgumentValues {
    BSolver* solver;
    ExternalBuffer* buffer;

    int size() const { return qz_buffer_size(solver, buffer); }
    bool isInt(int position) const { return qz_buffer_is_int(solver, buffer, position); }
    long long getIntValue(int position) const { return qz_buffer_get_int_value(solver, buffer, position); }
    double getDoubleValue(int position) const { return qz_buffer_get_double_value(solver, buffer, position); }
};

// Base of the user's native functions. call may run on several search threads
// at once for one object: an implementation that keeps state synchronises it.
class QzNativeFunction {
public:
    virtual double call(QzNativeArgumentValues& arguments) = 0;
    virtual ~QzNativeFunction() = default;

    // The function registered with the flat interface: the user data is the
    // object.
    //
    // An exception thrown by call does not reach the caller as it was thrown:
    // it ends the evaluation that needed the value and is reported as an error
    // of the flat function that caused the call, with code INTERNAL (6) and
    // the exception's what() text ("Unknown error", or "Internal thread error"
    // on a search thread, for an exception that is no std::exception). That
    // is qz_solve when the search called it (the solve then ends), or the
    // read of a value computed from the call (other values read normally).
    // With the class interface's exception callback the report arrives as a
    // QzException of code 6, whatever the code of an exception call threw.
    static double nativeCallback(BSolver* solver, ExternalBuffer* buffer, void* userData) {
        QzNativeArgumentValues arguments{solver, buffer};
        return static_cast<QzNativeFunction*>(userData)->call(arguments);
    }
};

}  // namespace tarvek

#endif
