/*
 * Builds the error messages for natives and enters natives, fields and constants into a module or
 * a type. The throw functions are called by the header's templates once a check has failed. In the
 * builder, type_ decides where a native goes: when it is null the native becomes a read-only
 * global of the module, otherwise a method of that type. Names are interned first, and the
 * interned string is the key.
 */
#include "modules/NativeBinding.h"

#include <atomic>
#include <string>

#include "kernel/KernelError.h"

namespace tarvek::qzp {

int nextNativeClassId() {
    // Ids start at 0, which leaves -1 free for parameters that have no class; the atomic keeps ids
    // distinct when several threads ask at once.
    static std::atomic<int> counter{0};
    return counter++;
}

namespace native_detail {

// The type is null when no mapType entry covers the parameter's class.
std::string quotedTypeName(const Type* t) { return "'" + (t ? t->name() : std::string("(null)")) + "'"; }

// The index i counts from 0, so the first argument is reported as #0.
void throwArgumentKind(const VNativeFunction& f, const Value& v, std::string_view expected, uint32_t i) {
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' cannot handle argument of type '",
                      v.typeName(), "'. Argument of type ", expected, " is expected for argument #", i, ".");
}

void throwArgumentOutOfBounds(uint32_t i) {
    throw kernelError(QZ_ERROR_MODELER, "The integer for argument #", i, " is out of bounds.");
}

void throwArgumentCount(const VNativeFunction& f, size_t expected, uint32_t n) {
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' takes ", expected,
                      " argument(s) but ", n, " were provided.");
}

void throwTooManyArguments(const VNativeFunction& f, size_t most, uint32_t n) {
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' takes at most ", most,
                      " argument(s) but ", n, " were provided.");
}

void throwNoOverload(const VNativeFunction& f, const Value* args, uint32_t n) {
    std::string kinds;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) kinds += ", ";
        kinds += args[i].typeName();
    }
    throw kernelError(QZ_ERROR_MODELER, "Cannot find an overloaded function for '", f.name()->view(), "' with ", n,
                      " arguments of types: ", kinds);
}

void throwReceiver(const VNativeFunction& f, const Value& receiver, const Type* expected) {
    throw kernelError(QZ_ERROR_MODELER, "Function '", f.name()->view(), "' cannot be applied on type '",
                      receiver.typeName(), "'. Type '", expected->name(), "' is expected.");
}

void throwMemberKind(const char* what, const VNativeField& field, const Value& v) {
    throw kernelError(QZ_ERROR_MODELER, what, " is expected for member '", field.name()->view(), "' but '",
                      v.typeName(), "' was found");
}

void throwMemberOutOfBounds(const VNativeField& field) {
    throw kernelError(QZ_ERROR_MODELER, "The given integer is out of bounds for member '", field.name()->view(),
                      "'.");
}

void throwMemberObject(const VNativeField& field, const Type* expected, const Value& v) {
    throw kernelError(QZ_ERROR_MODELER, "A value of type ", quotedTypeName(expected), " is expected for member '",
                      field.name()->view(), "' but '", v.typeName(), "' was found");
}

// Names no function because toValue, which calls this, is not told which native is returning.
void throwReturnedOutOfBounds() { throw KernelError(QZ_ERROR_MODELER, "The returned value is out of bounds."); }

}  // namespace native_detail

NativeTableBuilder::NativeTableBuilder(VModule& module) : runtime_(module.registry()), module_(&module) {}

NativeTableBuilder::NativeTableBuilder(Type& type) : runtime_(type.runtime()), module_(type.owner()), type_(&type) {}

Type* NativeTableBuilder::lookupType(int classId) const {
    // The first entry wins, so mapping a class twice keeps the earlier type.
    for (const auto& [id, type] : classes_) {
        if (id == classId) return type;
    }
    return nullptr;
}

VString* NativeTableBuilder::qualifiedName(const char* name) const {
    return runtime_.intern(module_->name() + "." + name);
}

void NativeTableBuilder::bind(const char* name, VNativeFunction* f) {
    // The reference held here lasts until the function returns, past the point where the table has
    // the native.
    AutoRef<VNativeFunction> hold(f);
    VString* key = runtime_.intern(name);
    if (type_) {
        type_->setMethod(key, f);
        return;
    }
    bindGlobal(key, Value::object(f));
}

void NativeTableBuilder::bindGlobal(VString* key, const Value& value) {
    // A name bound before keeps its index and gets the new value; both branches leave the global
    // read-only.
    if (std::optional<uint32_t> index = module_->findGlobal(key)) {
        module_->setGlobalValue(*index, value);
        module_->setReadOnly(*index);
    } else {
        module_->setReadOnly(module_->addGlobal(key, value));
    }
}

void NativeTableBuilder::bindField(const char* name, VNativeField* field) {
    AutoRef<VNativeField> hold(field);
    // Fields exist only on types, so the builder must have been made from a Type.
    type_->setField(runtime_.intern(name), field);
}

NativeTableBuilder& NativeTableBuilder::function(const char* name, RawNativeFunction f) {
    // This is the name shown in messages; the key in the table is the bare name either way.
    VString* shown = type_ ? qualifiedName(name) : runtime_.intern(name);
    bind(name, new native_detail::RawNative(runtime_, module_, shown, f));
    return *this;
}

NativeTableBuilder& NativeTableBuilder::constant(const char* name, const Value& value) {
    AutoValue hold(value);
    bindGlobal(runtime_.intern(name), value);
    return *this;
}

}  // namespace tarvek::qzp
