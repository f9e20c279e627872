#pragma once

#include <cstdint>
#include <vector>

#include "modeler/VMap.h"

namespace tarvek::qzp {

class VString;
class VEnumMember;

// The type of one enumeration's members, named like the enumeration; its six
// comparisons compare the ordinals of two members of this enumeration.
class TEnumMember : public Type {
public:
    TEnumMember(VModule& module, std::string name);
    bool lessThan(const Value& left, const Value& right, Value& out) override;
    bool lessOrEqual(const Value& left, const Value& right, Value& out) override;
    bool greaterThan(const Value& left, const Value& right, Value& out) override;
    bool greaterOrEqual(const Value& left, const Value& right, Value& out) override;
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;

    // Binds the read-only fields "ordinal" and "name".
    void registerFields();

private:
    template <class Op>
    bool compareWith(const Value& left, const Value& right, Value& out, Op op);
};

// One member of an enumeration: its interned name and ordinal.
class VEnumMember : public Reference {
public:
    VEnumMember(TEnumMember* type, VString* name, int64_t ordinal);
    VString* toString() override { return name_.get(); }
    VString* name() const { return name_.get(); }
    int64_t ordinal() const { return ordinal_; }

private:
    AutoRef<VString> name_;
    int64_t ordinal_;
};

// An enumeration: a name and the members by ordinal (slots may be empty).
class VEnum : public Reference {
public:
    VEnum(VModule& module, const char* name);
    // "enumeration of <name>".
    VString* toString() override;

    // Puts a new member at the ordinal, releasing one already there.
    VEnumMember* addMember(const char* name, int64_t ordinal);
    // The member with that name (by content), or null.
    VEnumMember* find(const VString* name) const;
    // Fails with "The enum '<e>' does not have a member with the name '<n>'".
    VEnumMember* parse(VString* name) const;

    VString* name() const { return name_.get(); }
    TEnumMember* memberType() const { return memberType_.get(); }
    const std::vector<AutoRef<VEnumMember>>& members() const { return members_; }

private:
    AutoRef<TEnumMember> memberType_;
    AutoRef<VString> name_;
    std::vector<AutoRef<VEnumMember>> members_;
};

// The type "enum": members by name (member syntax or a string index) and by
// ordinal (an int index); iteration over the members.
class TEnum : public Type {
public:
    explicit TEnum(VModule& module) : Type(module, "enum") {}
    bool makeIterator(const Value& value, Value& out) override;
    bool indexGet(const Value& container, const Value& key, Value& out) override;
    bool memberGet(const Value& object, const Value& name, Value& out) override;
};

// Walks the member slots of an enumeration in ordinal order, skipping empty
// slots; the key is the slot's position.
class VStdIterator : public VIterator {
public:
    VStdIterator(Type* type, VEnum* enumeration) : VIterator(type), enum_(enumeration) {}
    bool next() override;
    Value key() override { return Value::integer(static_cast<int64_t>(position_)); }
    Value value() override;

private:
    AutoRef<VEnum> enum_;
    size_t position_ = 0;
    bool started_ = false;
};

}  // namespace tarvek::qzp
