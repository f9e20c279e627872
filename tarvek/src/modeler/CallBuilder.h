#pragma once

#include <vector>

#include "modeler/Value.h"

namespace tarvek::qzp {

class VirtualMachine;

// A call of a QZP function prepared by native code: the function, the
// receiver and the arguments, all counted. It can be filled and invoked
// again: invoke drops the arguments and keeps the function and receiver.
class CallBuilder {
public:
    // The member "println" of the value, with the value as receiver. A value
    // that is not a reference, or whose type has no such member, gives a nil
    // function, so that invoke reports the interpreter's call error.
    static CallBuilder forPrintln(VirtualMachine& machine, const Value& value);

    CallBuilder(VirtualMachine& machine, const Value& function, const Value& receiver);
    ~CallBuilder();
    CallBuilder(CallBuilder&& other) noexcept;
    CallBuilder(const CallBuilder&) = delete;
    CallBuilder& operator=(const CallBuilder&) = delete;
    CallBuilder& operator=(CallBuilder&&) = delete;

    CallBuilder& addArgument(const Value& value);
    // Calls the function; the result's count goes to the caller.
    Value invoke();

private:
    VirtualMachine* machine_;
    Value function_;
    std::vector<Value> slots_;  // slot 0 the receiver
};

}  // namespace tarvek::qzp
