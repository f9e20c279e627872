/*
 * Constructs function objects and gives them their text. User functions also own the values they
 * captured, while the code block is held as a plain pointer and must outlive them.
 */
#include "modeler/VFunction.h"

#include <string>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

VUserFunction::VUserFunction(VModule& module, VString* name, CodeBlock* code)
    : VFunction(module.registry().core().userFunctionType(), module.registry(), &module), code_(code), name_(name) {}

VUserFunction::VUserFunction(VModule& module, CodeBlock* code, const Value* captured)
    : VFunction(module.registry().core().userFunctionType(), module.registry(), &module),
      code_(code),
      name_(module.registry().intern("<anonymous>")),
      captured_(captured, captured + code->nbUpvalues) {
    // The vector copied the values without counting them, so each needs its own reference here;
    // the destructor gives it back. With nbUpvalues 0 the list is empty.
    for (const Value& v : captured_) v.retain();
}

VUserFunction::~VUserFunction() {
    for (const Value& v : captured_) v.release();
}

VString* VUserFunction::toString() {
    return VString::make(runtime(), "(user-function " + std::string(name_->view()) + ")");
}

VNativeFunction::VNativeFunction(ModuleRegistry& runtime, VModule* module, VString* name)
    : VFunction(runtime.core().nativeFunctionType(), runtime, module), name_(name) {}

VString* VNativeFunction::toString() {
    return VString::make(runtime(), "(native-function " + std::string(name_->view()) + ")");
}

VNativeField::VNativeField(ModuleRegistry& runtime, VString* name)
    : Reference(runtime.core().fieldType()), name_(name) {}

// This default always throws and never returns a result, so a writable field must override it.
bool VNativeField::set(const Value&, const Value&) {
    throw kernelError(QZ_ERROR_MODELER, "Cannot assign a value to the readonly member '", name_->view(), "'.");
}

}  // namespace tarvek::qzp
