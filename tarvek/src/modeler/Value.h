#pragma once

#include <cstdint>
#include <utility>

namespace tarvek::qzp {

class Reference;
class Type;
class ModuleRegistry;
class VString;

// Kind of a value: the two lowest bits of its tag.
enum ValueKind : uint64_t { kNilKind = 0, kIntKind = 1, kDoubleKind = 2, kReferenceKind = 3 };

// Call kind of a reference value: bits 2 and 3 of its tag.
enum CallKind : int { kNotCallable = 0, kNativeCall = 1, kUserCall = 2 };

// The QZP value cell: 16 bytes, copied by value. The tag is 0 for nil, 1 for an
// int, 2 for a double, and for a reference the address of its Type (16-byte
// aligned) with the kind bits 3 and the call-kind bits set. Copying a Value does
// not count: whoever stores one calls retain, whoever drops one calls release.
struct Value {
    union {
        int64_t i;
        double d;
        Reference* ref;
    };
    uint64_t tag;

    constexpr Value() : i(0), tag(kNilKind) {}

    static constexpr Value nil() { return Value(); }
    static constexpr Value integer(int64_t v) {
        Value x;
        x.i = v;
        x.tag = kIntKind;
        return x;
    }
    static constexpr Value boolean(bool b) { return integer(b ? 1 : 0); }
    static constexpr Value real(double v) {
        Value x;
        x.d = v;
        x.tag = kDoubleKind;
        return x;
    }
    // A reference value of the object's type with its call kind; nil for null.
    // Defined in Type.h.
    static Value object(Reference* r);

    uint64_t kind() const { return tag & 3; }
    bool isNil() const { return tag == kNilKind; }
    bool isInt() const { return tag == kIntKind; }
    bool isDouble() const { return tag == kDoubleKind; }
    bool isNumber() const { return tag == kIntKind || tag == kDoubleKind; }
    bool isReference() const { return tag > kDoubleKind; }
    bool isBoolean() const { return tag == kIntKind && (i == 0 || i == 1); }
    // The type of a reference value: the tag with its low four bits cleared.
    Type* type() const { return reinterpret_cast<Type*>(tag & ~uint64_t{15}); }
    int callKind() const { return static_cast<int>((tag >> 2) & 3); }
    bool hasType(const Type* t) const { return isReference() && type() == t; }
    template <class T>
    T* as() const {
        return static_cast<T*>(ref);
    }
    double toDouble() const { return tag == kIntKind ? static_cast<double>(i) : d; }

    inline void retain() const;
    inline void release() const;

    // "nil", "int", "double" or the name of the value's type.
    const char* typeName() const;
    // The text of the value (count not taken): "nil", "%lld", formatDouble or
    // the reference's toString.
    VString* toString(ModuleRegistry& runtime) const;
    // Fails with "Cannot cast '<t>' to '<T>'." unless the value is a reference
    // of exactly the expected type.
    void checkType(const Type* expected) const;
};
static_assert(sizeof(Value) == 16);

// Base of every heap object of the runtime: its type and a plain reference
// count. A new object has count 0; it is destroyed when a release takes the
// count below 1.
class Reference {
public:
    explicit Reference(Type* type) : type_(type) {}
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    virtual ~Reference() = default;

    // The text of the object; the default is the interned name of its type.
    virtual VString* toString();

    Type* type() const { return type_; }
    int32_t refCount() const { return refCount_; }
    void retain() { ++refCount_; }
    void release() {
        if (--refCount_ < 1) delete this;
    }
    // Gives up a count without destroying: hands a new object back at count 0.
    void disown() { --refCount_; }

protected:
    void setType(Type* type) { type_ = type; }

private:
    Type* type_;
    int32_t refCount_ = 0;
};

inline void Value::retain() const {
    if (tag > kDoubleKind) ref->retain();
}

inline void Value::release() const {
    if (tag > kDoubleKind) ref->release();
}

// A pointer that owns one count of a Reference.
template <class T>
class AutoRef {
public:
    AutoRef() = default;
    AutoRef(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    AutoRef(const AutoRef& other) : AutoRef(other.p_) {}
    AutoRef(AutoRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    AutoRef& operator=(T* p) {
        if (p) p->retain();
        reset();
        p_ = p;
        return *this;
    }
    AutoRef& operator=(const AutoRef& other) { return *this = other.p_; }
    AutoRef& operator=(AutoRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~AutoRef() { reset(); }

    // Releases the held object and empties the pointer.
    void reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->release();
        }
    }
    // Empties the pointer, giving up its count without destroying the object:
    // a new object built under an AutoRef returns to its caller at count 0.
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        if (p) p->disown();
        return p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A Value that owns one count: for temporaries that must survive a call.
class AutoValue {
public:
    AutoValue() = default;
    AutoValue(const Value& v) : v_(v) { v_.retain(); }
    AutoValue(const AutoValue& other) : AutoValue(other.v_) {}
    AutoValue& operator=(const AutoValue& other) { return *this = other.v_; }
    AutoValue& operator=(const Value& v) {
        v.retain();
        v_.release();
        v_ = v;
        return *this;
    }
    ~AutoValue() { v_.release(); }

    const Value& get() const { return v_; }
    const Value* operator->() const { return &v_; }
    // Gives the count to the caller and leaves nil.
    Value take() { return std::exchange(v_, Value()); }

private:
    Value v_;
};

}  // namespace tarvek::qzp
