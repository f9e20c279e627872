/*
 * Implements enumerations as script values: a table of members indexed by ordinal, with null slots
 * for skipped ordinals. Each enumeration creates its own member type, whose comparisons decline
 * operands of any other type. Lookup by name goes through one linear search shared by parsing,
 * string indexing and member syntax, while int indexing and iteration read the slots directly.
 */
#include "modeler/VEnum.h"

#include <string>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VString.h"
#include "modules/CoreModule.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

TEnumMember::TEnumMember(VModule& module, std::string name) : Type(module, std::move(name)) {}

namespace {
int64_t memberOrdinal(VEnumMember* m) { return m->ordinal(); }
VString* memberName(VEnumMember* m) { return m->name(); }
}  // namespace

void TEnumMember::registerFields() {
    NativeTableBuilder(*this).field("ordinal", &memberOrdinal).field("name", &memberName);
}

template <class Op>
bool TEnumMember::compareWith(const Value& left, const Value& right, Value& out, Op op) {
    // Returning false declines the operation and leaves out untouched. A member of another
    // enumeration has a different type object, so equal ordinals alone are not enough.
    if (!left.hasType(this) || !right.hasType(this)) return false;
    out = Value::boolean(op(left.as<VEnumMember>()->ordinal(), right.as<VEnumMember>()->ordinal()));
    return true;
}

bool TEnumMember::lessThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a < b; });
}
bool TEnumMember::lessOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a <= b; });
}
bool TEnumMember::greaterThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a > b; });
}
bool TEnumMember::greaterOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a >= b; });
}
// Equality is by ordinal, not by object: a member replaced through addMember still equals its
// successor.
bool TEnumMember::equals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a == b; });
}
bool TEnumMember::notEquals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a != b; });
}

VEnumMember::VEnumMember(TEnumMember* type, VString* name, int64_t ordinal)
    : Reference(type), name_(name), ordinal_(ordinal) {}

VEnum::VEnum(VModule& module, const char* name)
    : Reference(module.registry().core().enumType()), name_(module.registry().intern(name)) {
    memberType_ = new TEnumMember(module, name);
    memberType_->registerFields();
}

VString* VEnum::toString() {
    return VString::make(type()->runtime(), "enumeration of " + std::string(name_->view()));
}

VEnumMember* VEnum::addMember(const char* name, int64_t ordinal) {
    auto* member = new VEnumMember(memberType_.get(), type()->runtime().intern(name), ordinal);
    // The ordinal is the index, so it must not be negative, and a large one costs that many slots.
    // Ordinal 5 in an empty table makes six slots, 0 to 4 null.
    if (members_.size() <= static_cast<size_t>(ordinal)) members_.resize(static_cast<size_t>(ordinal) + 1);
    members_[static_cast<size_t>(ordinal)] = member;
    return member;
}

VEnumMember* VEnum::find(const VString* name) const {
    for (const AutoRef<VEnumMember>& m : members_) {
        // Gaps must be ruled out before the name is read. If two slots share a name, the lower
        // ordinal wins.
        if (m && m->name()->sameContent(*name)) return m.get();
    }
    return nullptr;
}

VEnumMember* VEnum::parse(VString* name) const {
    VEnumMember* m = find(name);
    if (!m) {
        throw kernelError(QZ_ERROR_MODELER, "The enum '", name_->view(), "' does not have a member with the name '",
                          name->view(), "'");
    }
    return m;
}

bool TEnum::makeIterator(const Value& value, Value& out) {
    if (!value.hasType(this)) return false;
    out = Value::object(new VStdIterator(runtime().core().stdIteratorType(), value.as<VEnum>()));
    return true;
}

bool TEnum::indexGet(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this)) return false;
    const VEnum* e = container.as<VEnum>();
    VEnumMember* m = nullptr;
    if (key.isInt()) {
        // The sign is checked before the cast, which would turn -1 into a huge number. A gap
        // yields null and is declined below.
        if (key.i >= 0 && static_cast<uint64_t>(key.i) < e->members().size()) m = e->members()[key.i].get();
    } else if (key.hasType(runtime().stringType())) {
        m = e->find(key.as<VString>());
    }
    if (!m) return false;
    out = Value::object(m);
    return true;
}

bool TEnum::memberGet(const Value& object, const Value& name, Value& out) {
    if (object.hasType(this) && name.hasType(runtime().stringType())) {
        // Enumeration members are tried first, so they hide a type member of the same name.
        if (VEnumMember* m = object.as<VEnum>()->find(name.as<VString>())) {
            out = Value::object(m);
            return true;
        }
    }
    return Type::memberGet(object, name, out);
}

bool VStdIterator::next() {
    const auto& members = enum_->members();
    // The first call must not advance, or slot 0 would be lost. For slots A, null, C the calls
    // stop at 0, then 2, then return false at 3.
    if (started_) ++position_;
    started_ = true;
    while (position_ < members.size() && !members[position_]) ++position_;
    return position_ < members.size();
}

// Call only after next() has returned true, which guarantees a filled slot at position_.
Value VStdIterator::value() { return Value::object(enum_->members()[position_].get()); }

}  // namespace tarvek::qzp
