#include "modeler/Type.h"

#include <string>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VFunction.h"
#include "modeler/VString.h"

namespace tarvek::qzp {

const char* Value::typeName() const {
    switch (kind()) {
        case kNilKind:
            return "nil";
        case kIntKind:
            return "int";
        case kDoubleKind:
            return "double";
        default:
            return type()->name().c_str();
    }
}

VString* Value::toString(ModuleRegistry& runtime) const {
    switch (kind()) {
        case kNilKind:
            return runtime.intern("nil");
        case kIntKind:
            return VString::fromInt(runtime, i);
        case kDoubleKind:
            return VString::fromDouble(runtime, d);
        default:
            return ref->toString();
    }
}

void Value::checkType(const Type* expected) const {
    if (hasType(expected)) return;
    throw kernelError(QZ_ERROR_MODELER, "Cannot cast '", typeName(), "' to '", expected->name(), "'.");
}

VString* Reference::toString() { return type_->runtime().intern(type_->name()); }

Type::Type(ModuleRegistry& runtime) : Reference(nullptr), runtime_(&runtime), name_("type") { setType(this); }

Type::Type(ModuleRegistry& runtime, VModule* owner)
    : Reference(runtime.rootType()), owner_(owner), runtime_(&runtime), name_("module") {}

Type::Type(VModule& module, std::string name)
    : Reference(module.registry().rootType()),
      owner_(&module),
      runtime_(&module.registry()),
      name_(std::move(name)) {}

Type::~Type() = default;

VString* Type::toString() {
    std::string text = "type of '" + name_ + "'";
    return VString::make(*runtime_, text);
}

bool Type::refines(const Type* other) const {
    for (const Type* t = this; t; t = t->parent()) {
        if (t == other) return true;
        if (t->parent() == this) return false;
    }
    return false;
}

void Type::setMethod(VString* name, VNativeFunction* method) { members_.insert(name).first->method = method; }

void Type::setField(VString* name, VNativeField* field) { members_.insert(name).first->field = field; }

MemberEntry* Type::findMember(const VString* name) { return members_.find(name); }

bool Type::unaryPlus(const Value&, Value&) { return false; }
bool Type::unaryMinus(const Value&, Value&) { return false; }
bool Type::plus(const Value&, const Value&, Value&) { return false; }
bool Type::minus(const Value&, const Value&, Value&) { return false; }
bool Type::divide(const Value&, const Value&, Value&) { return false; }
bool Type::multiply(const Value&, const Value&, Value&) { return false; }
bool Type::modulo(const Value&, const Value&, Value&) { return false; }
bool Type::logicalNot(const Value&, Value&) { return false; }
bool Type::logicalAnd(const Value&, const Value&, Value&) { return false; }
bool Type::logicalOr(const Value&, const Value&, Value&) { return false; }
bool Type::lessThan(const Value&, const Value&, Value&) { return false; }
bool Type::lessOrEqual(const Value&, const Value&, Value&) { return false; }
bool Type::greaterThan(const Value&, const Value&, Value&) { return false; }
bool Type::greaterOrEqual(const Value&, const Value&, Value&) { return false; }

bool Type::equals(const Value& left, const Value& right, Value& out) {
    out = Value::boolean(left.isReference() && right.isReference() && left.ref == right.ref);
    return true;
}

bool Type::notEquals(const Value& left, const Value& right, Value& out) {
    equals(left, right, out);
    out.i = 1 - out.i;
    return true;
}

bool Type::makeIterator(const Value&, Value&) { return false; }
bool Type::rangeTo(const Value&, const Value&, Value&) { return false; }
bool Type::link(const Value&, Value&) { return false; }

bool Type::assign(const Value& value, Value& out) {
    out = value;
    return true;
}

bool Type::indexGet(const Value&, const Value&, Value&) { return false; }

MemberEntry* Type::memberFor(const Value& object, const Value& name, bool& declined) {
    declined = !object.hasType(this) || !name.hasType(runtime_->stringType());
    if (declined) return nullptr;
    return members_.find(name.as<VString>());
}

bool Type::memberGet(const Value& object, const Value& name, Value& out) {
    bool declined;
    MemberEntry* entry = memberFor(object, name, declined);
    if (declined) return false;
    if (!entry || (!entry->method && !entry->field)) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot find a member with name '", name.as<VString>()->view(),
                          "' for values of type '", name_, "'.");
    }
    out = entry->method ? Value::object(entry->method.get()) : entry->field->get(object);
    return true;
}

bool Type::memberGetForUpdate(const Value& object, const Value& name, Value& out) {
    return memberGet(object, name, out);
}

bool Type::indexGetForUpdate(const Value&, const Value&, Value&) { return false; }

bool Type::memberSet(const Value& object, const Value& name, const Value& value) {
    bool declined;
    MemberEntry* entry = memberFor(object, name, declined);
    if (declined || !entry || (!entry->method && !entry->field)) return false;
    if (entry->method) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot assign the method '", name.as<VString>()->view(),
                          "' for values of type '", name_, "'.");
    }
    return entry->field->set(object, value);
}

bool Type::indexSet(const Value&, const Value&, const Value&) { return false; }
bool Type::ternary(const Value&, const Value&, const Value&, Value&) { return false; }
bool Type::modify(int, const Value&) { return false; }

}  // namespace tarvek::qzp
