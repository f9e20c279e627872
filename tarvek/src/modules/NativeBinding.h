/*
 * Turns C++ functions into callable QZP natives by reading their signatures at compile time.
 * NativeTableBuilder looks up the QZP type of each object parameter, wraps the target in a native
 * object and binds it under its name. At a call, invoke finds the object with objectOf, checks the
 * count, converts the arguments through Param, calls through Target and turns the result back with
 * toValue. Raw and variadic natives skip the argument conversion and receive the argument array
 * itself. Types are looked up while binding, so mapType must come before the methods and fields
 * that need it.
 */
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "modeler/ModuleRegistry.h"
#include "modeler/VFunction.h"
#include "modeler/VModule.h"

namespace tarvek::qzp {

// How natives are bound and called: the four call forms (raw, single
// dispatch, multi dispatch, variadic), the native fields, and the conversions
// of QZP arguments to C++ parameters and of results back, with their messages.
// Every conversion or count failure throws KernelError MODELER before the
// target runs.

int nextNativeClassId();
// A small identifier per C++ class, to map classes to QZP types.
template <class T>
int nativeClassId() {
    // Initialized once per class T, on first use and also under concurrent calls, so the id stays
    // the same for the life of the process.
    static const int id = nextNativeClassId();
    return id;
}

using RawNativeFunction = Value (*)(VNativeFunction& self, Value* args, uint32_t n);

namespace native_detail {

// Being [[noreturn]], these let a check stand as a plain if before the code that relies on it, and
// let MultiDispatchNative::invoke end without a return. Argument indexes count from 0.
[[noreturn]] void throwArgumentKind(const VNativeFunction& f, const Value& v, std::string_view expected,
                                    uint32_t i);
[[noreturn]] void throwArgumentOutOfBounds(uint32_t i);
[[noreturn]] void throwArgumentCount(const VNativeFunction& f, size_t expected, uint32_t n);
[[noreturn]] void throwTooManyArguments(const VNativeFunction& f, size_t most, uint32_t n);
[[noreturn]] void throwNoOverload(const VNativeFunction& f, const Value* args, uint32_t n);
[[noreturn]] void throwReceiver(const VNativeFunction& f, const Value& receiver, const Type* expected);
[[noreturn]] void throwMemberKind(const char* what, const VNativeField& field, const Value& v);
[[noreturn]] void throwMemberOutOfBounds(const VNativeField& field);
[[noreturn]] void throwMemberObject(const VNativeField& field, const Type* expected, const Value& v);
[[noreturn]] void throwReturnedOutOfBounds();
std::string quotedTypeName(const Type* t);

// True for Reference and classes derived from it, const or not. T must be a complete type here, so
// a forward declaration of an object class is not enough to bind it.
template <class T>
inline constexpr bool kIsObject = std::is_base_of_v<Reference, std::remove_cv_t<T>>;

// Conversion of one argument to a parameter type. `Stored` is what is kept
// between conversion and call; pass gives the parameter.
template <class P, class Enable = void>
struct Param;

// Takes integers too and widens them, so an overload with a double parameter also matches an int
// argument.
template <>
struct Param<double> {
    using Stored = double;
    static bool matches(const Value& v, const Type*) { return v.isNumber(); }
    static double convert(const VNativeFunction& f, const Value& v, uint32_t i, const Type*) {
        if (!v.isNumber()) throwArgumentKind(f, v, "'int' or 'double'", i);
        return v.toDouble();
    }
    static double pass(double s) { return s; }
};

// Covers the integer types except bool, which has no Param: a target with a bool parameter does
// not compile.
template <class I>
struct Param<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    using Stored = I;
    // For int8_t this admits -128 to 127. For 8-byte types the upper test is skipped, since no
    // int64 exceeds them and the maximum of uint64_t would turn into -1 in the cast. The lower
    // test still rejects negative values for unsigned types.
    static bool inRange(int64_t x) {
        return x >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
               (sizeof(I) >= 8 || x <= static_cast<int64_t>(std::numeric_limits<I>::max()));
    }
    // An integer out of range is just no match here, so a later overload with a wider parameter
    // can still take it; convert reports it as an error instead.
    static bool matches(const Value& v, const Type*) { return v.isInt() && inRange(v.i); }
    static I convert(const VNativeFunction& f, const Value& v, uint32_t i, const Type*) {
        // A double is refused even when it is whole: 3.0 does not pass for an integer parameter.
        if (!v.isInt()) throwArgumentKind(f, v, "'int'", i);
        if (!inRange(v.i)) throwArgumentOutOfBounds(i);
        return static_cast<I>(v.i);
    }
    static I pass(I s) { return s; }
};

// Accepts anything, so in an overload chain a form with Value parameters hides later forms with
// the same count.
template <class V>
struct Param<V, std::enable_if_t<std::is_same_v<std::remove_cvref_t<V>, Value>>> {
    using Stored = Value;
    static bool matches(const Value&, const Type*) { return true; }
    static Value convert(const VNativeFunction&, const Value& v, uint32_t, const Type*) { return v; }
    // Refers to the copy in callConverted's tuple, which lives until the target has returned.
    static const Value& pass(const Value& s) { return s; }
};

// Shared by pointer and reference parameters, which differ only in pass. The expected type comes
// from mapType; when the class was not mapped it is null, nothing matches, and convert throws with
// the type shown as '(null)'.
template <class T>
struct ObjectParam {
    using Stored = T*;
    static bool matches(const Value& v, const Type* expected) { return expected && v.hasType(expected); }
    static T* convert(const VNativeFunction& f, const Value& v, uint32_t i, const Type* expected) {
        if (!matches(v, expected)) throwArgumentKind(f, v, quotedTypeName(expected), i);
        // The cast relies on the type check above it, so mapType must pair a class with a QZP type
        // whose values really are objects of that class.
        return static_cast<T*>(v.ref);
    }
};

template <class T>
struct Param<T*, std::enable_if_t<kIsObject<T>>> : ObjectParam<std::remove_cv_t<T>> {
    // Adds const back where the parameter is a pointer to const; the stored pointer is without it.
    static T* pass(std::remove_cv_t<T>* s) { return s; }
};

template <class R>
struct Param<R, std::enable_if_t<std::is_reference_v<R> && kIsObject<std::remove_reference_t<R>>>>
    : ObjectParam<std::remove_cvref_t<R>> {
    static R pass(std::remove_cvref_t<R>* s) { return *s; }
};

// The class whose identifier maps a parameter to its QZP type (none for numbers).
template <class P>
int parameterClassId() {
    using T = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<P>>>;
    // The stripping above makes VMap*, const VMap* and const VMap& all lead to the id of VMap, so
    // one mapType call serves each form.
    if constexpr (kIsObject<T>) {
        return nativeClassId<T>();
    } else {
        // No class has this id, so lookupType answers null for such parameters, and their Param
        // ignores the type.
        return -1;
    }
}

// A C++ result as a QZP value.
template <class R>
Value toValue(R&& r) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, Value>) {
        return r;
    } else if constexpr (std::is_same_v<T, AutoValue>) {
        return r.get();
    } else if constexpr (std::is_same_v<T, bool>) {
        // Must come before the integral branch, because bool is an integral type and true would
        // otherwise become the integer 1.
        return Value::boolean(r);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= 8) {
            // Only 64-bit unsigned results can exceed int64: 9223372036854775808 throws here
            // instead of turning negative. The target has already run by then, so its effects
            // remain.
            if (r > static_cast<T>(std::numeric_limits<int64_t>::max())) throwReturnedOutOfBounds();
        }
        return Value::integer(static_cast<int64_t>(r));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Value::real(static_cast<double>(r));
    } else {
        // The condition depends on T, so the assertion fires only when a target with such a result
        // is bound.
        static_assert(std::is_pointer_v<T> && kIsObject<std::remove_pointer_t<T>>, "unsupported native result type");
        return Value::object(r);
    }
}

// Targets: member functions of the object class, or plain functions whose
// first parameter is the object.
template <class F>
struct Target;

// C is the class that declares the member function, which for an inherited method is the base
// class and not the one named when binding.
template <class R, class C, class... A>
struct Target<R (C::*)(A...)> {
    using Result = R;
    using Object = C;
    using Params = std::tuple<A...>;
    // X is deduced apart from A, so the arguments arrive exactly as Param::pass gives them and
    // convert to A in the call itself.
    template <class... X>
    static R call(R (C::*f)(A...), C* o, X&&... x) {
        return (o->*f)(std::forward<X>(x)...);
    }
};

// Needed on its own because a const member function has a different pointer type; without it const
// getters could not be bound.
template <class R, class C, class... A>
struct Target<R (C::*)(A...) const> {
    using Result = R;
    using Object = C;
    using Params = std::tuple<A...>;
    template <class... X>
    static R call(R (C::*f)(A...) const, C* o, X&&... x) {
        return (o->*f)(std::forward<X>(x)...);
    }
};

// The first parameter is the object and is left out of Params, so a function (MathModule*, double,
// double) counts as taking two arguments.
template <class R, class C, class... A>
struct Target<R (*)(C*, A...)> {
    using Result = R;
    using Object = C;
    using Params = std::tuple<A...>;
    template <class... X>
    static R call(R (*f)(C*, A...), C* o, X&&... x) {
        return f(o, std::forward<X>(x)...);
    }
};

// The number of QZP arguments, without the object.
template <class F>
inline constexpr size_t kArity = std::tuple_size_v<typename Target<F>::Params>;

template <class F, size_t I>
using ParamAt = std::tuple_element_t<I, typename Target<F>::Params>;

// Converts every argument in order (the first failure is reported), calls the
// target and converts its result.
template <class F, size_t... I>
Value callConverted(const VNativeFunction& self, F f, typename Target<F>::Object* o, Value* args,
                    const std::array<Type*, sizeof...(I)>& types, std::index_sequence<I...>) {
    // The braces matter: they guarantee evaluation from left to right, which parentheses would
    // not. With two bad arguments, #0 is the one reported. All conversions finish before the
    // target is called. The caller must have checked that at least this many arguments are
    // present.
    std::tuple<typename Param<ParamAt<F, I>>::Stored...> converted{
        Param<ParamAt<F, I>>::convert(self, args[I], static_cast<uint32_t>(I), types[I])...};
    if constexpr (std::is_void_v<typename Target<F>::Result>) {
        Target<F>::call(f, o, Param<ParamAt<F, I>>::pass(std::get<I>(converted))...);
        return Value();
    } else {
        return toValue(Target<F>::call(f, o, Param<ParamAt<F, I>>::pass(std::get<I>(converted))...));
    }
}

template <class F, size_t... I>
bool matchesAll(const Value* args, const std::array<Type*, sizeof...(I)>& types, std::index_sequence<I...>) {
    // Stops at the first mismatch. For a target without parameters the fold is empty and gives
    // true.
    return (Param<ParamAt<F, I>>::matches(args[I], types[I]) && ...);
}

// The object a call applies to: the owner module, or the checked receiver.
template <class C, bool kTypeDispatch>
C* objectOf(const VNativeFunction& self, const Value* args, const Type* receiverType) {
    if constexpr (kTypeDispatch) {
        // The receiver lies directly before the first argument, so whoever invokes a method must
        // pass args with that slot filled. The type check is what makes the cast below valid.
        if (!args[-1].hasType(receiverType)) throwReceiver(self, args[-1], receiverType);
        return static_cast<C*>(args[-1].ref);
    } else {
        // Nothing is checked at run time here: C must be the class of the module the native is
        // bound on, or a base of it. The way through Reference lets the cast compile for object
        // classes unrelated to VModule.
        return static_cast<C*>(static_cast<Reference*>(self.module()));
    }
}

// Leaves count, kinds and receiver to the function, which gets the native itself to reach its name
// and module.
class RawNative final : public VNativeFunction {
public:
    RawNative(ModuleRegistry& runtime, VModule* module, VString* name, RawNativeFunction f)
        : VNativeFunction(runtime, module, name), f_(f) {}
    Value invoke(Value* args, uint32_t n) override { return f_(*this, args, n); }

private:
    RawNativeFunction f_;
};

template <bool kTypeDispatch, class F>
class SingleDispatchNative final : public VNativeFunction {
public:
    static constexpr size_t N = kArity<F>;
    SingleDispatchNative(ModuleRegistry& runtime, VModule* module, VString* name, F target, Type* receiverType,
                         const std::array<Type*, N>& types)
        : VNativeFunction(runtime, module, name), target_(target), receiverType_(receiverType), types_(types) {}

    Value invoke(Value* args, uint32_t n) override {
        // The receiver is checked before the count, so a call wrong in both reports the receiver.
        auto* object = objectOf<typename Target<F>::Object, kTypeDispatch>(*this, args, receiverType_);
        // Guards the reads of args[0] to args[N - 1] in callConverted.
        if (n != N) throwArgumentCount(*this, N, n);
        return callConverted(*this, target_, object, args, types_, std::make_index_sequence<N>());
    }

private:
    F target_;
    // Plain pointers without ownership: the types must live as long as the native can be called.
    // Null for module functions.
    Type* receiverType_;
    std::array<Type*, N> types_;
};

// Hides the target's signature behind virtual calls, so that forms with different parameters can
// share one list; only the object class C is common to them.
template <class C>
struct Overload {
    virtual ~Overload() = default;
    virtual size_t arity() const = 0;
    virtual bool matches(const Value* args) const = 0;
    virtual Value call(const VNativeFunction& self, C* object, Value* args) = 0;
};

template <class C, class F>
struct OverloadOf final : Overload<C> {
    static constexpr size_t N = kArity<F>;
    OverloadOf(F f, const std::array<Type*, N>& types) : f_(f), types_(types) {}
    size_t arity() const override { return N; }
    // Reads N arguments without knowing how many there are, so the arity must be compared first.
    bool matches(const Value* args) const override {
        return matchesAll<F>(args, types_, std::make_index_sequence<N>());
    }
    // Converts with the same tests that matches used, so after a match no argument is refused
    // here.
    Value call(const VNativeFunction& self, C* object, Value* args) override {
        return callConverted(self, f_, object, args, types_, std::make_index_sequence<N>());
    }
    F f_;
    std::array<Type*, N> types_;
};

template <bool kTypeDispatch, class C>
class MultiDispatchNative final : public VNativeFunction {
public:
    MultiDispatchNative(ModuleRegistry& runtime, VModule* module, VString* name, Type* receiverType)
        : VNativeFunction(runtime, module, name), receiverType_(receiverType) {}

    void add(std::unique_ptr<Overload<C>> overload) {
        // Remembers the largest arity, for the message about too many arguments.
        most_ = std::max(most_, overload->arity());
        overloads_.push_back(std::move(overload));
    }

    Value invoke(Value* args, uint32_t n) override {
        C* object = objectOf<C, kTypeDispatch>(*this, args, receiverType_);
        // With forms of one and three arguments, a call with four fails here, while a call with
        // two finds no form below and gets the message listing its argument types.
        if (n > most_) throwTooManyArguments(*this, most_, n);
        for (auto& overload : overloads_) {
            // The first form that fits is taken, not the closest one: if a double form is
            // registered before an int form, the argument 7 goes to the double form. The narrower
            // form has to be registered first.
            if (overload->arity() == n && overload->matches(args)) return overload->call(*this, object, args);
        }
        throwNoOverload(*this, args, n);
    }

private:
    std::vector<std::unique_ptr<Overload<C>>> overloads_;
    size_t most_ = 0;
    Type* receiverType_;
};

// Target taking (pointer to the first argument, count), arguments unconverted.
template <bool kTypeDispatch, class F>
class VariadicNative final : public VNativeFunction {
public:
    VariadicNative(ModuleRegistry& runtime, VModule* module, VString* name, F target, Type* receiverType)
        : VNativeFunction(runtime, module, name), target_(target), receiverType_(receiverType) {}

    // Accepts any count, including 0, so the target must look at n before it reads args. Only the
    // receiver is checked.
    Value invoke(Value* args, uint32_t n) override {
        auto* object = objectOf<typename Target<F>::Object, kTypeDispatch>(*this, args, receiverType_);
        if constexpr (std::is_void_v<typename Target<F>::Result>) {
            Target<F>::call(target_, object, args, n);
            return Value();
        } else {
            return toValue(Target<F>::call(target_, object, args, n));
        }
    }

private:
    F target_;
    Type* receiverType_;
};

// Calls a getter that takes nothing but the object and converts its result as for a function.
template <class G>
class ReadOnlyField : public VNativeField {
public:
    ReadOnlyField(ModuleRegistry& runtime, VString* name, G getter) : VNativeField(runtime, name), getter_(getter) {}
    Value get(const Value& object) override {
        // The object's type is not tested here, so the caller must have found this field through
        // the object's own type.
        return toValue(Target<G>::call(getter_, static_cast<typename Target<G>::Object*>(object.ref)));
    }

private:
    G getter_;
};

// Converts the written value by the setter's parameter type, with the member
// messages.
template <class P>
auto convertMember(const VNativeField& field, const Value& v, const Type* memberType) {
    using T = std::remove_cvref_t<P>;
    // Each branch returns its own C++ type; this works because the untaken branches are discarded
    // at compile time.
    if constexpr (std::is_same_v<T, Value>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        // Unlike function parameters, fields may be bool. The test stands before the integral one,
        // which bool would also satisfy.
        if (!v.isBoolean()) throwMemberKind("A boolean", field, v);
        return v.i == 1;
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.isInt()) throwMemberKind("An integer", field, v);
        // Uses the same limits as integer arguments, so 300 written to a uint8_t member is refused
        // and not cut down to 44.
        if (!Param<T>::inRange(v.i)) throwMemberOutOfBounds(field);
        return static_cast<T>(v.i);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!v.isNumber()) throwMemberKind("A number", field, v);
        return v.toDouble();
    } else {
        using O = std::remove_pointer_t<T>;
        static_assert(kIsObject<O>, "unsupported field type");
        // A null memberType means the class was not mapped before the field was bound; writes then
        // fail with '(null)' as the expected type.
        if (!memberType || !v.hasType(memberType)) throwMemberObject(field, memberType, v);
        return static_cast<O*>(v.ref);
    }
}

template <class G, class S>
class ReadWriteField final : public ReadOnlyField<G> {
public:
    ReadWriteField(ModuleRegistry& runtime, VString* name, G getter, S setter, Type* memberType)
        : ReadOnlyField<G>(runtime, name, getter), setter_(setter), memberType_(memberType) {}
    bool set(const Value& object, const Value& value) override {
        using P = std::tuple_element_t<0, typename Target<S>::Params>;
        // Conversion comes before the setter, so a value of the wrong kind throws with the object
        // unchanged.
        auto converted = convertMember<P>(*this, value, memberType_);
        auto* o = static_cast<typename Target<S>::Object*>(object.ref);
        // A setter that returns bool decides the result of the write itself; after other setters
        // it counts as done unless they throw.
        if constexpr (std::is_same_v<typename Target<S>::Result, bool>) {
            return Target<S>::call(setter_, o, converted);
        } else {
            Target<S>::call(setter_, o, converted);
            return true;
        }
    }

private:
    S setter_;
    Type* memberType_;
};

}  // namespace native_detail

// Binds natives on one module (functions become read-only globals) or one
// type (functions become methods, fields fields). Chained calls; discarded
// when the registration ends. Names of module and type natives are qualified
// by the module's name ("string.trim"); raw functions bound on a module keep
// the bare name.
class NativeTableBuilder {
public:
    explicit NativeTableBuilder(VModule& module);
    explicit NativeTableBuilder(Type& type);

    // The QZP type of a C++ class used as an object parameter.
    template <class T>
    NativeTableBuilder& mapType(Type* type) {
        // Affects only what this builder binds afterwards: names already bound keep the types
        // found at that time, and another builder needs its own mapping.
        classes_.emplace_back(nativeClassId<T>(), type);
        return *this;
    }

    NativeTableBuilder& function(const char* name, RawNativeFunction f);

    // Binds one function with a fixed number of converted arguments. The bare name is the key,
    // while messages show the qualified one.
    template <class F>
    NativeTableBuilder& method(const char* name, F target) {
        constexpr size_t n = native_detail::kArity<F>;
        VString* qualified = qualifiedName(name);
        std::array<Type*, n> types = parameterTypes<F>(std::make_index_sequence<n>());
        if (type_) {
            // Whether there is a receiver is fixed in the native's type, so the choice is made
            // once here and not at each call.
            bind(name, new native_detail::SingleDispatchNative<true, F>(runtime_, module_, qualified, target, type_,
                                                                       types));
        } else {
            bind(name, new native_detail::SingleDispatchNative<false, F>(runtime_, module_, qualified, target,
                                                                        nullptr, types));
        }
        return *this;
    }

    // The target must take the object, a Value pointer and a count, as MapModule::map does; no
    // parameter types are looked up, since nothing is converted.
    template <class F>
    NativeTableBuilder& variadic(const char* name, F target) {
        VString* qualified = qualifiedName(name);
        if (type_) {
            bind(name, new native_detail::VariadicNative<true, F>(runtime_, module_, qualified, target, type_));
        } else {
            bind(name, new native_detail::VariadicNative<false, F>(runtime_, module_, qualified, target, nullptr));
        }
        return *this;
    }

    // A multi-dispatch native: overload(target) per form, first registered
    // tried first, then end().
    template <class C>
    class OverloadChain {
    public:
        // The target's object class must be C or a base of it, because the one object found by
        // invoke is passed to each form.
        template <class F>
        OverloadChain& overload(F target) {
            constexpr size_t n = native_detail::kArity<F>;
            auto types = builder_.parameterTypes<F>(std::make_index_sequence<n>());
            if (typed_) {
                typed_->add(std::make_unique<native_detail::OverloadOf<C, F>>(target, types));
            } else {
                plain_->add(std::make_unique<native_detail::OverloadOf<C, F>>(target, types));
            }
            return *this;
        }
        // Binds the collected forms under the name. Until this call the native is in no table, so
        // a chain without end() registers nothing.
        NativeTableBuilder& end() {
            if (typed_) {
                builder_.bind(name_, typed_);
            } else {
                builder_.bind(name_, plain_);
            }
            return builder_;
        }

    private:
        friend class NativeTableBuilder;
        OverloadChain(NativeTableBuilder& builder, const char* name) : builder_(builder), name_(name) {
            VString* qualified = builder.qualifiedName(name);
            // Exactly one of typed_ and plain_ is set, following the builder's own destination.
            // Two pointers are needed because the dispatch kind is part of the native's type.
            if (builder.type_) {
                typed_ = new native_detail::MultiDispatchNative<true, C>(builder.runtime_, builder.module_, qualified,
                                                                          builder.type_);
            } else {
                plain_ = new native_detail::MultiDispatchNative<false, C>(builder.runtime_, builder.module_,
                                                                           qualified, nullptr);
            }
        }
        NativeTableBuilder& builder_;
        // Kept as a pointer and read again in end(), so the string must live until then; a literal
        // does.
        const char* name_;
        native_detail::MultiDispatchNative<true, C>* typed_ = nullptr;
        native_detail::MultiDispatchNative<false, C>* plain_ = nullptr;
    };

    // C cannot be deduced from the name, so the caller writes it out, as in overloads<C>(name).
    template <class C>
    OverloadChain<C> overloads(const char* name) {
        return OverloadChain<C>(*this, name);
    }

    // For builders made from a Type only, because bindField stores the field there.
    template <class G>
    NativeTableBuilder& field(const char* name, G getter) {
        bindField(name, new native_detail::ReadOnlyField<G>(runtime_, runtime_.intern(name), getter));
        return *this;
    }

    template <class G, class S>
    NativeTableBuilder& field(const char* name, G getter, S setter) {
        using P = std::tuple_element_t<0, typename native_detail::Target<S>::Params>;
        // The setter's parameter, not the getter's result, selects the type that written values
        // must have. For numbers and booleans it is null and not looked at.
        Type* memberType = lookupType(native_detail::parameterClassId<P>());
        bindField(name, new native_detail::ReadWriteField<G, S>(runtime_, runtime_.intern(name), getter, setter,
                                                                memberType));
        return *this;
    }

    // A read-only global of the module holding a plain value.
    NativeTableBuilder& constant(const char* name, const Value& value);

private:
    template <class F, size_t... I>
    std::array<Type*, sizeof...(I)> parameterTypes(std::index_sequence<I...>) {
        // One entry per parameter, in order; null stands for a plain value or an unmapped class.
        return {lookupType(native_detail::parameterClassId<native_detail::ParamAt<F, I>>())...};
    }
    Type* lookupType(int classId) const;
    VString* qualifiedName(const char* name) const;
    void bind(const char* name, VNativeFunction* f);
    // A read-only global of the module, replacing an earlier one of that name.
    void bindGlobal(VString* key, const Value& value);
    void bindField(const char* name, VNativeField* field);

    ModuleRegistry& runtime_;
    // For a type builder this is the type's owner, whose name still qualifies the methods.
    VModule* module_;
    // Null means that natives are bound on the module; bind, function and method all branch on it.
    Type* type_ = nullptr;
    std::vector<std::pair<int, Type*>> classes_;
};

}  // namespace tarvek::qzp
