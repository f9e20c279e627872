#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "modeler/CodeBlock.h"
#include "modeler/VModule.h"

namespace tarvek::qzp {

class CodeGenerator;

// Orders interned names by content (the order locals and upvalues are
// recorded in).
struct NameOrder {
    bool operator()(const VString* a, const VString* b) const { return a->compare(*b) < 0; }
};

// The registers of one block of a function: named locals and hidden ones,
// from `base` upward in declaration order.
struct BlockScope {
    std::map<VString*, uint32_t, NameOrder> names;
    uint32_t start;   // instruction count when the scope opened
    uint32_t base;    // first register
    uint32_t hidden;  // registers taken without a name
    uint32_t reach;   // one past the highest register used in it or in scopes nested in it

    uint32_t nextFree() const { return base + static_cast<uint32_t>(names.size()) + hidden; }
    uint32_t registerCount() const { return nextFree() - base; }
};

// What a name means at a point of a function.
struct VariableRef {
    enum Kind : uint32_t { kGlobal = 0, kLocal = 1, kUpvalue = 2 };
    Kind kind;
    uint32_t index;
    bool readOnly;
};

// Decides what every name of one function means: a register (argument or
// local), a value captured from an enclosing function, or a global of the
// module. Allocates registers, keeps block scopes and records the names of
// locals and upvalues in the code block. Errors are KernelError MODELER.
class ScopeStack {
public:
    // `parent` is the enclosing function's generator for a lambda, else null.
    ScopeStack(CodeBlock& code, CodeGenerator* parent, VModule& module);

    void pushScope();
    // Records the innermost scope's named locals and pops it; the caller
    // clears its registers first where needed.
    void popScope();
    const BlockScope& innermost() const { return scopes_.back(); }
    size_t depth() const { return scopes_.size(); }

    VariableRef declareLocal(VString* name);
    VariableRef declareHiddenLocal();
    void declareArgument(VString* name);

    // The register of a local of an open scope, or -1.
    int64_t findLocal(const VString* name) const;
    // The upvalue of a name of an enclosing function (created and its value
    // pushed in the enclosing code on first use), or -1.
    int64_t findUpvalue(VString* name);
    uint32_t findOrCreateGlobal(VString* name);
    VariableRef resolve(VString* name);
    // Fails when an assignment may not write the whole variable.
    void checkWrite(const VariableRef& ref, const VString* name) const;
    // The same for an assignment through keys (name[k] = v): a global that a
    // built-in function holds is refused as a plain assignment is, while a
    // module, "this" and captured maps take their members and elements.
    void checkKeyedWrite(const VariableRef& ref, const VString* name) const;

    // Records the root scope's locals, the register count and the upvalue
    // names: the end of the function.
    void finish();

private:
    void recordScopeLocals();

    CodeBlock& code_;
    CodeGenerator* parent_;
    AutoRef<VModule> module_;
    std::vector<BlockScope> scopes_;
    std::map<VString*, uint32_t, NameOrder> upvalues_;
    uint32_t registerCount_ = 0;
};

}  // namespace tarvek::qzp
