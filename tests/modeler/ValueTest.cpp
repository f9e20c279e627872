#include <cmath>
#include <limits>

#include "modeler/VFunction.h"
#include "modeler/VString.h"
#include "modules/CoreModule.h"
#include "modules/MapModule.h"
#include "modules/NativeBinding.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class ValueTest : public QzpTest {};

TEST_F(ValueTest, TagsCarryKindTypeAndCallKind) {
    EXPECT_EQ(Value().tag, 0u);
    EXPECT_EQ(Value::integer(5).tag, 1u);
    EXPECT_EQ(Value::real(2.5).tag, 2u);
    Value s = str("x");
    EXPECT_EQ(s.kind(), kReferenceKind);
    EXPECT_EQ(s.type(), rt().stringType());
    EXPECT_EQ(s.callKind(), kNotCallable);
    EXPECT_EQ(reinterpret_cast<uint64_t>(rt().stringType()) % 16, 0u);
    Value typeObject = Value::object(rt().core().nativeFunctionType());
    EXPECT_EQ(typeObject.type(), rt().rootType());  // a type object's type is the metatype
}

TEST_F(ValueTest, TypeNames) {
    EXPECT_STREQ(Value().typeName(), "nil");
    EXPECT_STREQ(Value::integer(5).typeName(), "int");
    EXPECT_STREQ(Value::real(2.5).typeName(), "double");
    EXPECT_STREQ(str("s").typeName(), "string");
    EXPECT_STREQ(keep(Value::object(newMap())).typeName(), "map");
    EXPECT_EQ(rt().rootType()->type(), rt().rootType());
}

TEST_F(ValueTest, TextsOfNumbers) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {Value(), "nil"},
        {Value::integer(-42), "-42"},
        {Value::integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Value::real(0.1), "0.1"},
        {Value::real(1.0 / 3.0), "0.333333333333333"},
        {Value::real(2.0), "2"},
        {Value::real(-0.0), "-0"},
        {Value::real(std::nan("")), "nan"},
        {Value::real(-std::numeric_limits<double>::infinity()), "-inf"},
        {Value::real(std::numeric_limits<double>::infinity()), "inf"},
        {Value::real(1e21), "1e+21"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.value), c.text) << c.text;
}

TEST_F(ValueTest, CheckTypeNamesBothTypes) {
    Value s = str("s");
    EXPECT_EQ(errorOf([&] { s.checkType(rt().mapType()); }), "Cannot cast 'string' to 'map'.");
    EXPECT_EQ(errorOf([&] { Value().checkType(rt().mapType()); }), "Cannot cast 'nil' to 'map'.");
    EXPECT_EQ(errorOf([&] { s.checkType(rt().stringType()); }), "<no error>");
}

TEST_F(ValueTest, ReferenceCountsDestroyBelowOne) {
    static int destroyed = 0;
    struct Probe : Reference {
        explicit Probe(Type* t) : Reference(t) {}
        ~Probe() override { ++destroyed; }
    };
    destroyed = 0;
    {
        AutoRef<Probe> a(new Probe(rt().stringType()));
        AutoRef<Probe> b = a;
        EXPECT_EQ(a->refCount(), 2);
        b.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    // A temporary held for a span destroys an unowned new object.
    { AutoRef<Probe> temporary(new Probe(rt().stringType())); }
    EXPECT_EQ(destroyed, 2);
    // detach hands a new object back at count 0.
    AutoRef<Probe> built(new Probe(rt().stringType()));
    Probe* p = built.detach();
    EXPECT_EQ(p->refCount(), 0);
    EXPECT_EQ(destroyed, 2);
    p->retain();
    p->release();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(ValueTest, DefaultTypeOperations) {
    Type* exception = rt().core().exceptionType();
    Value a = str("a");
    Value b = str("a");
    Value out;
    Type* plain = rt().core().fieldType();
    EXPECT_FALSE(plain->plus(a, b, out));
    EXPECT_FALSE(plain->makeIterator(a, out));
    ASSERT_TRUE(plain->equals(a, a, out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(plain->equals(a, b, out));  // identity, not content
    EXPECT_EQ(out.i, 0);
    ASSERT_TRUE(plain->notEquals(a, b, out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(plain->assign(a, out));
    EXPECT_EQ(out.ref, a.ref);
    AutoRef<VString> t(exception->toString());
    EXPECT_EQ(t->view(), "type of 'exception'");
}

// A type with one method, one read-only field and one read-write field.
struct Counter : Reference {
    using Reference::Reference;
    int64_t value = 3;
    int64_t get() const { return value; }
    void set(int64_t v) { value = v; }
    int64_t twice() const { return 2 * value; }
};

class MemberTest : public QzpTest {
protected:
    void SetUp() override {
        type = new Type(mainModule(), "counter");
        typeRef = type;
        NativeTableBuilder(*type).method("twice", &Counter::twice).field("value", &Counter::get, &Counter::set).field(
            "fixed", &Counter::get);
        counter = keep(Value::object(new Counter(type)));
    }
    Value name(const char* n) { return Value::object(rt().intern(n)); }

    Type* type;
    AutoRef<Type> typeRef;
    Value counter;
};

TEST_F(MemberTest, LookupGivesMethodsAndFieldValues) {
    Value out;
    ASSERT_TRUE(type->memberGet(counter, name("twice"), out));
    EXPECT_EQ(out.callKind(), kNativeCall);
    EXPECT_EQ(text(out), "(native-function __main__.twice)");
    ASSERT_TRUE(type->memberGet(counter, name("value"), out));
    EXPECT_EQ(out.i, 3);
    // A run-time string of the same content finds the member.
    ASSERT_TRUE(type->memberGet(counter, str("value"), out));
    EXPECT_EQ(out.i, 3);
}

TEST_F(MemberTest, LookupDeclinesAndFails) {
    Value out;
    EXPECT_FALSE(type->memberGet(counter, Value::integer(1), out));  // the name is not a string
    EXPECT_FALSE(type->memberGet(str("x"), name("twice"), out));     // another type's object
    EXPECT_EQ(errorOf([&] { type->memberGet(counter, name("missing"), out); }),
              "Cannot find a member with name 'missing' for values of type 'counter'.");
}

TEST_F(MemberTest, StoreWritesFieldsAndRefusesMethods) {
    ASSERT_TRUE(type->memberSet(counter, name("value"), Value::integer(9)));
    EXPECT_EQ(counter.as<Counter>()->value, 9);
    EXPECT_EQ(errorOf([&] { type->memberSet(counter, name("twice"), Value::integer(1)); }),
              "Cannot assign the method 'twice' for values of type 'counter'.");
    EXPECT_EQ(errorOf([&] { type->memberSet(counter, name("fixed"), Value::integer(1)); }),
              "Cannot assign a value to the readonly member 'fixed'.");
    EXPECT_EQ(errorOf([&] { type->memberSet(counter, name("value"), Value::real(1.5)); }),
              "An integer is expected for member 'value' but 'double' was found");
    EXPECT_FALSE(type->memberSet(counter, name("missing"), Value::integer(1)));
}

TEST_F(MemberTest, MemberGetForUpdateFollowsAnOverride) {
    struct Overriding : Type {
        using Type::Type;
        bool memberGet(const Value&, const Value&, Value& out) override {
            out = Value::integer(77);
            return true;
        }
    };
    AutoRef<Type> overriding(new Overriding(mainModule(), "overriding"));
    Value out;
    ASSERT_TRUE(overriding->memberGetForUpdate(counter, name("anything"), out));
    EXPECT_EQ(out.i, 77);
}

TEST_F(MemberTest, RebindingReleasesTheEarlierMethod) {
    Value before;
    ASSERT_TRUE(type->memberGet(counter, name("twice"), before));
    AutoValue held(before);
    EXPECT_EQ(before.ref->refCount(), 2);
    NativeTableBuilder(*type).method("twice", &Counter::get);
    EXPECT_EQ(before.ref->refCount(), 1);
}

TEST_F(ValueTest, RefinesFollowsParents) {
    CoreModule& core = rt().core();
    EXPECT_TRUE(core.userFunctionType()->refines(core.functionType()));
    EXPECT_TRUE(core.rangeIteratorType()->refines(core.iteratorType()));
    EXPECT_FALSE(core.functionType()->refines(core.userFunctionType()));
    EXPECT_TRUE(rt().map().mapIteratorType()->refines(core.iteratorType()));
}

}  // namespace
}  // namespace tarvek::qzp
