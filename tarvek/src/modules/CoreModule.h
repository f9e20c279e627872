#pragma once

#include "modeler/VModule.h"

namespace tarvek::qzp {

class VirtualMachine;

// The module "core": the types the interpreter itself needs (module,
// exception, stack-trace-element, the function types, field, the iterator
// types, range, enum) and the members of exceptions, trace elements and enums.
class CoreModule : public VModule {
public:
    explicit CoreModule(VirtualMachine& machine);
    ~CoreModule() override;
    void registerNatives() override;

    Type* moduleType() const { return moduleType_.get(); }
    Type* exceptionType() const { return exception_.get(); }
    Type* stackTraceElementType() const { return stackTraceElement_.get(); }
    Type* functionType() const { return function_.get(); }
    Type* nativeFunctionType() const { return nativeFunction_.get(); }
    Type* userFunctionType() const { return userFunction_.get(); }
    Type* fieldType() const { return field_.get(); }
    Type* iteratorType() const { return iterator_.get(); }
    Type* rangeIteratorType() const { return rangeIterator_.get(); }
    Type* stdIteratorType() const { return stdIterator_.get(); }
    Type* rangeType() const { return range_.get(); }
    Type* enumType() const { return enum_.get(); }

private:
    AutoRef<Type> moduleType_;
    AutoRef<Type> exception_;
    AutoRef<Type> stackTraceElement_;
    AutoRef<Type> function_;
    AutoRef<Type> nativeFunction_;
    AutoRef<Type> userFunction_;
    AutoRef<Type> field_;
    AutoRef<Type> iterator_;
    AutoRef<Type> rangeIterator_;
    AutoRef<Type> stdIterator_;
    AutoRef<Type> range_;
    AutoRef<Type> enum_;
};

}  // namespace tarvek::qzp
