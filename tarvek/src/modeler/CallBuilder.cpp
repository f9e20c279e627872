/*
 * Holds a counted function, receiver and arguments for native code and hands them to the
 * interpreter, with the receiver kept in slot 0 so that the same call can be filled and invoked
 * again.
 */
#include "modeler/CallBuilder.h"

#include <utility>

#include "modeler/VirtualMachine.h"

namespace tarvek::qzp {

CallBuilder CallBuilder::forPrintln(VirtualMachine& machine, const Value& value) {
    Value function;
    if (value.isReference()) {
        Value name = Value::object(machine.registry().intern("println"));
        if (!value.type()->memberGet(value, name, function)) function = Value();
    }
    AutoValue hold(function);
    return CallBuilder(machine, function, value);
}

CallBuilder::CallBuilder(VirtualMachine& machine, const Value& function, const Value& receiver)
    : machine_(&machine), function_(function) {
    function_.retain();
    receiver.retain();
    slots_.push_back(receiver);
}

// The source is left with a nil function and no slots, so its destructor does not release the
// counts that moved here.
CallBuilder::CallBuilder(CallBuilder&& other) noexcept
    : machine_(other.machine_), function_(std::exchange(other.function_, Value())), slots_(std::move(other.slots_)) {}

CallBuilder::~CallBuilder() {
    for (const Value& v : slots_) v.release();
    function_.release();
}

CallBuilder& CallBuilder::addArgument(const Value& value) {
    value.retain();
    slots_.push_back(value);
    return *this;
}

Value CallBuilder::invoke() {
    struct DropArguments {
        std::vector<Value>& slots;
        // This also runs when callFunction throws, so the next call starts with the receiver
        // alone.
        ~DropArguments() {
            for (size_t i = 1; i < slots.size(); ++i) slots[i].release();
            slots.resize(1);
        }
    } drop{slots_};
    Value result;
    machine_->callFunction(result, function_, slots_.data() + 1, static_cast<uint32_t>(slots_.size() - 1));
    return result;
}

}  // namespace tarvek::qzp
