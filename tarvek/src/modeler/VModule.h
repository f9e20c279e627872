#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modeler/NameTable.h"
#include "modeler/Type.h"
#include "modeler/VString.h"

namespace tarvek::qzp {

class VirtualMachine;

// A QZP module: its globals (functions, variables, natives) by name and by
// position, each with a read-only bit. Compiled code reaches globals by
// position; other code by name through member and index syntax.
class VModule : public Reference {
public:
    // A module of the core module's type "module".
    VModule(VirtualMachine& machine, std::string name);
    // The core module itself, built over the "module" type it made.
    VModule(Type* moduleType, VirtualMachine& machine);
    ~VModule() override;

    // "(module <name>)".
    VString* toString() override;
    // Binds the module's natives and constants as globals; nothing here.
    virtual void registerNatives() {}
    // Turns a value into a model expression: an int or a double into a
    // constant expression (model statements, link assignments), a map into an
    // array expression. Only the solver module can; the others decline.
    virtual bool toModelExpression(const Value& value, Value& out);

    // Appends a global (value counted) and returns its index; callers look the
    // name up first.
    uint32_t addGlobal(VString* name, const Value& value);
    std::optional<uint32_t> findGlobal(const VString* name);
    const Value& globalValue(uint32_t index) const { return values_[index]; }
    // Replaces a global's value (counted; the old one released).
    void setGlobalValue(uint32_t index, const Value& value);
    bool isReadOnly(uint32_t index) const { return readOnly_[index]; }
    void setReadOnly(uint32_t index) { readOnly_[index] = true; }
    bool isLocked() const { return locked_; }
    uint32_t globalCount() const { return static_cast<uint32_t>(values_.size()); }
    VString* globalName(uint32_t index) const { return names_[index].get(); }
    // The global values; they move when a global is added.
    Value* globalData() { return values_.data(); }

    // Sets every global to nil (the registry's last act, which frees modules
    // that hold one another).
    void clearGlobals();

    // Sets (or adds) a global by name: fails for a locked module or a
    // read-only global.
    void storeGlobal(VString* name, const Value& value);

    const std::string& name() const { return name_; }
    VirtualMachine& machine() const { return machine_; }
    ModuleRegistry& registry() const { return registry_; }

private:
    NameTable<uint32_t> index_;
    std::vector<AutoRef<VString>> names_;
    std::vector<Value> values_;
    std::vector<bool> readOnly_;
    std::string name_;
    VirtualMachine& machine_;
    ModuleRegistry& registry_;
    bool locked_ = false;
};

// The type "module": member and index syntax read and write globals by name.
class TModule : public Type {
public:
    TModule(ModuleRegistry& runtime) : Type(runtime, nullptr) {}

    bool indexGet(const Value& container, const Value& key, Value& out) override;
    bool memberGet(const Value& object, const Value& name, Value& out) override;
    bool memberSet(const Value& object, const Value& name, const Value& value) override;
    bool indexSet(const Value& container, const Value& key, const Value& value) override;
};

}  // namespace tarvek::qzp
