/*
 * Keeps a QZP module's globals in parallel vectors, with a name table that maps a name to its
 * position. Positions stay valid once given, since globals are appended and clearing only sets
 * values to nil. Writes by name from member and index syntax go through storeGlobal, which checks
 * the lock and the read-only bit; setGlobalValue checks neither.
 */
#include "modeler/VModule.h"

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

VModule::VModule(VirtualMachine& machine, std::string name)
    : Reference(machine.registry().core().moduleType()),
      name_(std::move(name)),
      machine_(machine),
      registry_(machine.registry()) {}

VModule::VModule(Type* moduleType, VirtualMachine& machine)
    : Reference(moduleType), name_("core"), machine_(machine), registry_(machine.registry()) {}

VModule::~VModule() {
    for (const Value& v : values_) v.release();
}

VString* VModule::toString() { return VString::make(registry_, "(module " + name_ + ")"); }

bool VModule::toModelExpression(const Value&, Value&) { return false; }

uint32_t VModule::addGlobal(VString* name, const Value& value) {
    auto index = static_cast<uint32_t>(values_.size());
    names_.emplace_back(name);
    values_.push_back(value);
    readOnly_.push_back(false);
    value.retain();
    *index_.insert(name).first = index;
    return index;
}

std::optional<uint32_t> VModule::findGlobal(const VString* name) {
    if (const uint32_t* index = index_.find(name)) return *index;
    return std::nullopt;
}

// Retaining the new value before releasing the old one keeps an object alive when it is stored
// over itself.
void VModule::setGlobalValue(uint32_t index, const Value& value) {
    value.retain();
    Value old = values_[index];
    values_[index] = value;
    old.release();
}

void VModule::clearGlobals() {
    for (Value& v : values_) {
        // The slot is set to nil before the release, so it no longer refers to an object that is
        // being freed. Names and positions stay.
        Value old = v;
        v = Value();
        old.release();
    }
}

// The lock bars new names as well as changes, so it is tested before the lookup.
void VModule::storeGlobal(VString* name, const Value& value) {
    if (locked_) {
        throw kernelError(QZ_ERROR_MODELER, "The module '", name_,
                          "' is readonly. Variables or functions cannot be modified.");
    }
    std::optional<uint32_t> index = findGlobal(name);
    if (!index) {
        addGlobal(name, value);
        return;
    }
    if (readOnly_[*index]) {
        throw kernelError(QZ_ERROR_MODELER, "The global variable '", name->view(), "' for the module '", name_,
                          "' is readonly and cannot be modified");
    }
    setGlobalValue(*index, value);
}

// A missing name reads as nil here, while memberGet throws: m["x"] is nil where m.x fails.
bool TModule::indexGet(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this) || !key.hasType(runtime().stringType())) return false;
    VModule* module = container.as<VModule>();
    std::optional<uint32_t> index = module->findGlobal(key.as<VString>());
    out = index ? module->globalValue(*index) : Value();
    return true;
}

bool TModule::memberGet(const Value& object, const Value& name, Value& out) {
    if (!object.hasType(this) || !name.hasType(runtime().stringType())) return false;
    VModule* module = object.as<VModule>();
    std::optional<uint32_t> index = module->findGlobal(name.as<VString>());
    if (!index) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot find the global variable '", name.as<VString>()->view(),
                          "' for the module '", module->name(), "'.");
    }
    out = module->globalValue(*index);
    return true;
}

bool TModule::memberSet(const Value& object, const Value& name, const Value& value) {
    if (!object.hasType(this) || !name.hasType(runtime().stringType())) return false;
    object.as<VModule>()->storeGlobal(name.as<VString>(), value);
    return true;
}

// Writing has no such difference: m["x"] = 1 adds a missing x, just as m.x = 1 does.
bool TModule::indexSet(const Value& container, const Value& key, const Value& value) {
    return memberSet(container, key, value);
}

}  // namespace tarvek::qzp
