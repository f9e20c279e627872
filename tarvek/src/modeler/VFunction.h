#pragma once

#include <cstdint>
#include <vector>

#include "modeler/CodeBlock.h"
#include "modeler/VString.h"

namespace tarvek::qzp {

class VModule;

// Base of user and native functions: the module they belong to (not counted:
// the module holds its functions as globals).
class VFunction : public Reference {
public:
    VFunction(Type* type, ModuleRegistry& runtime, VModule* module)
        : Reference(type), runtime_(runtime), module_(module) {}
    ModuleRegistry& runtime() const { return runtime_; }
    VModule* module() const { return module_; }
    // The name the function's text, stack traces and messages show.
    virtual VString* name() const = 0;

private:
    ModuleRegistry& runtime_;
    VModule* module_;
};

// A function compiled from QZP source: a named function of a module, or a
// lambda with the values it captured when it was made.
class VUserFunction : public VFunction {
public:
    // A named function of the module.
    VUserFunction(VModule& module, VString* name, CodeBlock* code);
    // A lambda "<anonymous>" capturing code->nbUpvalues values from `captured`.
    VUserFunction(VModule& module, CodeBlock* code, const Value* captured);
    ~VUserFunction() override;

    // "(user-function <name>)".
    VString* toString() override;
    VString* name() const override { return name_.get(); }
    CodeBlock* code() const { return code_; }
    const Value& upvalue(uint32_t index) const { return captured_[index]; }

private:
    CodeBlock* code_;
    AutoRef<VString> name_;
    std::vector<Value> captured_;
};

// A function implemented in C++. The interpreter calls invoke with a pointer to
// the first of n arguments; args[-1] holds the receiver (nil for a plain call).
// The result is not counted; errors are thrown as a ThrownValue or a standard
// exception (KernelError).
class VNativeFunction : public VFunction {
public:
    VNativeFunction(ModuleRegistry& runtime, VModule* module, VString* name);

    // "(native-function <name>)".
    VString* toString() override;
    VString* name() const override { return name_.get(); }
    virtual Value invoke(Value* args, uint32_t n) = 0;

private:
    AutoRef<VString> name_;
};

// A native property of a type: read through get, written through set.
class VNativeField : public Reference {
public:
    VNativeField(ModuleRegistry& runtime, VString* name);
    VString* name() const { return name_.get(); }
    virtual Value get(const Value& object) = 0;
    // Fails with "Cannot assign a value to the readonly member '<name>'." for
    // a read-only field.
    virtual bool set(const Value& object, const Value& value);

private:
    AutoRef<VString> name_;
};

}  // namespace tarvek::qzp
