#include "modeler/ScopeStack.h"

#include <algorithm>

#include "kernel/KernelError.h"
#include "modeler/CodeGenerator.h"
#include "modeler/ModuleRegistry.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

ScopeStack::ScopeStack(CodeBlock& code, CodeGenerator* parent, VModule& module)
    : code_(code), parent_(parent), module_(&module) {
    pushScope();
}

void ScopeStack::pushScope() {
    uint32_t base = scopes_.empty() ? 0 : scopes_.back().nextFree();
    scopes_.push_back({{}, static_cast<uint32_t>(code_.instructions.size()), base, 0, base});
}

void ScopeStack::recordScopeLocals() {
    const BlockScope& scope = scopes_.back();
    auto to = static_cast<uint32_t>(code_.instructions.size());
    for (const auto& [name, reg] : scope.names) code_.locals.push_back({name, reg, scope.start, to});
    code_.nbLocals = registerCount_;
}

void ScopeStack::popScope() {
    recordScopeLocals();
    uint32_t reach = scopes_.back().reach;
    scopes_.pop_back();
    if (!scopes_.empty()) scopes_.back().reach = std::max(scopes_.back().reach, reach);
}

VariableRef ScopeStack::declareHiddenLocal() {
    CodeGenerator::checkLimit(registerCount_, "local variables");
    BlockScope& scope = scopes_.back();
    uint32_t reg = scope.nextFree();
    ++scope.hidden;
    scope.reach = std::max(scope.reach, reg + 1);
    registerCount_ = std::max(registerCount_, reg + 1);
    return {VariableRef::kLocal, reg, false};
}

VariableRef ScopeStack::declareLocal(VString* name) {
    CodeGenerator::checkLimit(registerCount_, "local variables");
    if (findLocal(name) >= 0) {
        throw kernelError(QZ_ERROR_MODELER, "A local variable with name '", name->view(), "' is already declared.");
    }
    BlockScope& scope = scopes_.back();
    uint32_t reg = scope.nextFree();
    scope.names.emplace(name, reg);
    scope.reach = std::max(scope.reach, reg + 1);
    registerCount_ = std::max(registerCount_, reg + 1);
    return {VariableRef::kLocal, reg, false};
}

void ScopeStack::declareArgument(VString* name) {
    if (findLocal(name) >= 0) {
        throw kernelError(QZ_ERROR_MODELER, "An argument with name '", name->view(),
                          "' is already defined for the function.");
    }
    ++code_.nbArgs;
    declareLocal(name);
}

int64_t ScopeStack::findLocal(const VString* name) const {
    for (size_t i = scopes_.size(); i-- > 0;) {
        auto found = scopes_[i].names.find(const_cast<VString*>(name));
        if (found != scopes_[i].names.end()) return found->second;
    }
    return -1;
}

int64_t ScopeStack::findUpvalue(VString* name) {
    auto found = upvalues_.find(name);
    if (found != upvalues_.end()) return found->second;
    if (!parent_) return -1;
    VariableRef outer = parent_->scopes().resolve(name);
    if (outer.kind == VariableRef::kGlobal) return -1;
    // The enclosing function pushes the captured value right where it
    // stopped: just before the OP_CREATE_LAMBDA that will take it.
    parent_->emit(outer.kind == VariableRef::kLocal ? OP_LOCAL_PUSH : OP_PUSH_UPVALUE, outer.index);
    auto index = static_cast<uint32_t>(upvalues_.size());
    upvalues_.emplace(name, index);
    ++code_.nbUpvalues;
    return index;
}

uint32_t ScopeStack::findOrCreateGlobal(VString* name) {
    if (std::optional<uint32_t> index = module_->findGlobal(name)) return *index;
    if (module_->isLocked()) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot create the variable '", name->view(),
                          "' : This module is readonly.");
    }
    CodeGenerator::checkLimit(module_->globalCount(), "global variables");
    return module_->addGlobal(name, Value());
}

VariableRef ScopeStack::resolve(VString* name) {
    int64_t reg = findLocal(name);
    if (reg >= 0) return {VariableRef::kLocal, static_cast<uint32_t>(reg), name->view() == "this"};
    int64_t upvalue = findUpvalue(name);
    if (upvalue >= 0) return {VariableRef::kUpvalue, static_cast<uint32_t>(upvalue), true};
    uint32_t global = findOrCreateGlobal(name);
    return {VariableRef::kGlobal, global, module_->isReadOnly(global)};
}

void ScopeStack::checkWrite(const VariableRef& ref, const VString* name) const {
    if (!ref.readOnly) return;
    switch (ref.kind) {
        case VariableRef::kLocal:
            throw kernelError(QZ_ERROR_MODELER, "Cannot modify the local variable '", name->view(), "'");
        case VariableRef::kUpvalue:
            throw kernelError(QZ_ERROR_MODELER, "The local variable '", name->view(),
                              "' cannot be modified outside of its lexical scope.");
        case VariableRef::kGlobal:
            throw kernelError(QZ_ERROR_MODELER, "Cannot modify the global variable '", name->view(),
                              "' : This variable is reserved by a builtin function or a builtin module.");
    }
}

void ScopeStack::checkKeyedWrite(const VariableRef& ref, const VString* name) const {
    if (ref.kind != VariableRef::kGlobal || !ref.readOnly) return;
    const Value& value = module_->globalValue(ref.index);
    if (value.isReference() && value.type() == module_->registry().core().moduleType()) return;
    checkWrite(ref, name);
}

void ScopeStack::finish() {
    while (!scopes_.empty()) popScope();
    code_.nbLocals = registerCount_;
    for (const auto& [name, index] : upvalues_) code_.addUpvalueInfo(name, index);
}

}  // namespace tarvek::qzp
