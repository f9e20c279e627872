#pragma once

#include <string>

#include "modeler/NameTable.h"
#include "modeler/Value.h"

namespace tarvek::qzp {

class VModule;
class VNativeFunction;
class VNativeField;

// One named member of a type: a native method, a native field, or both slots.
struct MemberEntry {
    AutoRef<VNativeFunction> method;
    AutoRef<VNativeField> field;
};

// Modifier of OP_MODIFY and of Type::modify.
enum Modifier : int { kMinimize = 0, kMaximize = 1, kConstraint = 2 };

// A QZP type: its name, parent, member table and the thirty operations through
// which the interpreter applies operators, indexing, member access, iteration,
// assignment and the model statements to values of the type. Every operator
// operation returns true when it wrote its result to `out` (not counted) and
// false when the type declines. A Type is itself a reference whose type is the
// metatype "type"; types are 16-byte aligned so that a tag can carry kind bits.
class alignas(16) Type : public Reference {
public:
    // The metatype "type", whose type is itself and which has no owner.
    explicit Type(ModuleRegistry& runtime);
    // A type named "module" declared by `owner` (which may not exist yet).
    Type(ModuleRegistry& runtime, VModule* owner);
    // A type declared by a module.
    Type(VModule& module, std::string name);
    ~Type() override;

    // "type of '<name>'".
    VString* toString() override;

    const std::string& name() const { return name_; }
    ModuleRegistry& runtime() const { return *runtime_; }
    VModule* owner() const { return owner_; }
    void setOwner(VModule* owner) { owner_ = owner; }
    Type* parent() const { return parent_.get(); }
    void setParent(Type* parent) { parent_ = parent; }
    // The call kind that values of this type carry in their tag.
    int callKind() const { return callKind_; }
    void setCallKind(int kind) { callKind_ = kind; }
    // Whether this type is `other` or refines it through its parent chain.
    bool refines(const Type* other) const;

    // Binds a method under `name`, releasing an earlier method of that name.
    void setMethod(VString* name, VNativeFunction* method);
    // Binds a field under `name`, releasing an earlier field of that name.
    void setField(VString* name, VNativeField* field);
    // The member entry of that name (compared by content), or null.
    MemberEntry* findMember(const VString* name);

    virtual bool unaryPlus(const Value& operand, Value& out);
    virtual bool unaryMinus(const Value& operand, Value& out);
    virtual bool plus(const Value& left, const Value& right, Value& out);
    virtual bool minus(const Value& left, const Value& right, Value& out);
    virtual bool divide(const Value& left, const Value& right, Value& out);
    virtual bool multiply(const Value& left, const Value& right, Value& out);
    virtual bool modulo(const Value& left, const Value& right, Value& out);
    virtual bool logicalNot(const Value& operand, Value& out);
    virtual bool logicalAnd(const Value& left, const Value& right, Value& out);
    virtual bool logicalOr(const Value& left, const Value& right, Value& out);
    virtual bool lessThan(const Value& left, const Value& right, Value& out);
    virtual bool lessOrEqual(const Value& left, const Value& right, Value& out);
    virtual bool greaterThan(const Value& left, const Value& right, Value& out);
    virtual bool greaterOrEqual(const Value& left, const Value& right, Value& out);
    // Identity of the two referenced objects.
    virtual bool equals(const Value& left, const Value& right, Value& out);
    // The negation of equals.
    virtual bool notEquals(const Value& left, const Value& right, Value& out);
    virtual bool makeIterator(const Value& value, Value& out);
    virtual bool rangeTo(const Value& left, const Value& right, Value& out);
    virtual bool link(const Value& value, Value& out);
    // The value itself.
    virtual bool assign(const Value& value, Value& out);
    virtual bool indexGet(const Value& container, const Value& key, Value& out);
    // The method or the field value of a member of this type; fails for an
    // unknown name.
    virtual bool memberGet(const Value& object, const Value& name, Value& out);
    // memberGet through the table, so that an override applies.
    virtual bool memberGetForUpdate(const Value& object, const Value& name, Value& out);
    virtual bool indexGetForUpdate(const Value& container, const Value& key, Value& out);
    // Writes a field; fails for a method; declines for an unknown name.
    virtual bool memberSet(const Value& object, const Value& name, const Value& value);
    virtual bool indexSet(const Value& container, const Value& key, const Value& value);
    virtual bool ternary(const Value& condition, const Value& whenTrue, const Value& whenFalse, Value& out);
    virtual bool modify(int modifier, const Value& value);

protected:
    // The member entry for a member access on `object`, or null when the type
    // declines (another type's object, or a name that is not a string).
    MemberEntry* memberFor(const Value& object, const Value& name, bool& declined);

private:
    AutoRef<Type> parent_;
    VModule* owner_ = nullptr;
    ModuleRegistry* runtime_;
    std::string name_;
    NameTable<MemberEntry> members_;
    int callKind_ = kNotCallable;
};

inline Value Value::object(Reference* r) {
    if (!r) return Value();
    Value v;
    v.ref = r;
    v.tag = reinterpret_cast<uint64_t>(r->type()) | kReferenceKind |
            (static_cast<uint64_t>(r->type()->callKind()) << 2);
    return v;
}

}  // namespace tarvek::qzp
