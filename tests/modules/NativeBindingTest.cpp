/*
 * Registers a small C++ class with the native binding and checks what scripts see of it: argument
 * and result conversion, overload choice, receiver checks, fields and module-level natives. The
 * fixture builds the type and one instance anew for each test. Calls then go in through
 * callMember, memberGet, memberSet or the VM's callFunction, and come back as a value or as an
 * error text captured by errorOf. Error texts are compared whole, so rewording a message in the
 * binding means changing the tables here.
 */
#include <limits>

#include "modeler/VString.h"
#include "modules/NativeBinding.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

// A receiver class with targets of every parameter and result kind.
struct Probe : Reference {
    using Reference::Reference;
    double half(double x) const { return x / 2; }
    int64_t wide(int64_t x) const { return x + 1; }
    // Returns its argument unchanged, so the int32_t parameter itself is under test: a script
    // integer is 64 bits wide and must be range-checked before the call. port does the same for an
    // unsigned 16-bit parameter.
    int32_t narrow(int32_t x) const { return x; }
    uint16_t port(uint16_t x) const { return x; }
    size_t textLength(const VString& s) const { return s.byteLength(); }
    // Comparing with this shows that the argument arrives as the very same object and not as a
    // copy.
    bool isProbe(Probe* other) const { return other == this; }
    Value echo(const Value& v) const { return v; }
    void nothing() {}
    // UINT64_MAX is above the largest int64_t, so the call itself succeeds and it is the
    // conversion of the result that fails.
    uint64_t huge() const { return UINT64_MAX; }
    // Bound with variadic, this receives the raw argument array and its length. No argument is
    // converted, which is why nil, an int and a string can be mixed in one call.
    int64_t count(Value*, uint32_t n) const { return n; }
    // The three pick functions each return their own number, so the result tells which overload
    // was chosen.
    int64_t pickInt(int64_t) const { return 1; }
    int64_t pickDouble(double) const { return 2; }
    int64_t pickPair(int64_t, VString*) const { return 3; }
    bool flag = false;
    int32_t level = 0;
    // A plain pointer that takes no reference: whoever sets it must keep the target alive for as
    // long as it is read.
    Probe* link = nullptr;
    bool getFlag() const { return flag; }
    void setFlag(bool f) { flag = f; }
    int32_t getLevel() const { return level; }
    void setLevel(int32_t l) { level = l; }
    Probe* getLink() const { return link; }
    void setLink(Probe* p) { link = p; }
};

class NativeBindingTest : public QzpTest {
protected:
    void SetUp() override {
        type = new Type(mainModule(), "probe");
        hold = type;
        // The two mapType entries tie the C++ classes to script types. Parameters such as Probe*
        // and const VString& depend on them, and error messages name the script type, 'probe' or
        // 'string'. The overloads that follow overloads<Probe>("pick") all belong to that one name
        // until end().
        NativeTableBuilder(*type)
            .mapType<VString>(rt().stringType())
            .mapType<Probe>(type)
            .method("half", &Probe::half)
            .method("wide", &Probe::wide)
            .method("narrow", &Probe::narrow)
            .method("port", &Probe::port)
            .method("textLength", &Probe::textLength)
            .method("isProbe", &Probe::isProbe)
            .method("echo", &Probe::echo)
            .method("nothing", &Probe::nothing)
            .method("huge", &Probe::huge)
            .variadic("count", &Probe::count)
            .field("flag", &Probe::getFlag, &Probe::setFlag)
            .field("level", &Probe::getLevel, &Probe::setLevel)
            .field("link", &Probe::getLink, &Probe::setLink)
            .overloads<Probe>("pick")
            .overload(&Probe::pickInt)
            .overload(&Probe::pickDouble)
            .overload(&Probe::pickPair)
            .end();
        probe = keep(Value::object(new Probe(type)));
    }
    // Gives "type text" on success and the error text otherwise. The result is formatted inside
    // the lambda, so out is filled only when the call has returned, and errorOf's "<no error>"
    // decides which of the two strings counts.
    std::string result(const char* name, std::vector<Value> args) {
        std::string out;
        std::string error = errorOf([&] {
            Value r = callMember(probe, name, args);
            out = std::string(r.typeName()) + " " + text(r);
        });
        return error == "<no error>" ? out : error;
    }
    Value name(const char* n) { return Value::object(rt().intern(n)); }

    // The plain pointer is for use in calls, while hold keeps a counted reference to the same type
    // for the life of the fixture.
    Type* type;
    AutoRef<Type> hold;
    Value probe;
};

TEST_F(NativeBindingTest, ParameterConversions) {
    const std::string prefix = "Function '__main__.";
    struct Case {
        const char* method;
        std::vector<Value> args;
        std::string result;
    };
    // An int widens to double (half of 4 gives 2), but a double is never narrowed to int, as
    // wide(4.0) shows. The bounds are tried on both sides: 65535 passes and 65536 fails for port,
    // and 2147483648 is one above the int32_t maximum. wide(1.0, 2.0) reports the count and not
    // the type, so the count is checked first. For pick, an int argument prefers the int64_t
    // overload although double would accept it too, and three arguments exceed the longest
    // overload, which gives a different message from a failed match.
    const Case cases[] = {
        {"half", {Value::integer(4)}, "double 2"},
        {"half", {Value::real(3)}, "double 1.5"},
        {"half", {Value()},
         prefix + "half' cannot handle argument of type 'nil'. Argument of type 'int' or 'double' is expected for "
                  "argument #0."},
        {"wide", {Value::real(4)},
         prefix + "wide' cannot handle argument of type 'double'. Argument of type 'int' is expected for argument #0."},
        {"wide", {Value::integer(std::numeric_limits<int64_t>::max() - 1)}, "int 9223372036854775807"},
        {"narrow", {Value::integer(2147483648)}, "The integer for argument #0 is out of bounds."},
        {"narrow", {Value::integer(-2147483648)}, "int -2147483648"},
        {"port", {Value::integer(65536)}, "The integer for argument #0 is out of bounds."},
        {"port", {Value::integer(-1)}, "The integer for argument #0 is out of bounds."},
        {"port", {Value::integer(65535)}, "int 65535"},
        {"textLength", {str("abc")}, "int 3"},
        {"textLength", {Value::integer(1)},
         prefix + "textLength' cannot handle argument of type 'int'. Argument of type 'string' is expected for "
                  "argument #0."},
        {"isProbe", {Value()},
         prefix + "isProbe' cannot handle argument of type 'nil'. Argument of type 'probe' is expected for argument "
                  "#0."},
        {"echo", {str("any")}, "string any"},
        {"nothing", {}, "nil nil"},
        {"huge", {}, "The returned value is out of bounds."},
        {"half", {Value::integer(1), Value::integer(2)}, prefix + "half' takes 1 argument(s) but 2 were provided."},
        {"wide", {Value::real(1), Value::real(2)}, prefix + "wide' takes 1 argument(s) but 2 were provided."},
        {"count", {Value(), Value::integer(1), str("x")}, "int 3"},
        {"pick", {Value::integer(1)}, "int 1"},
        {"pick", {Value::real(1)}, "int 2"},
        {"pick", {Value::integer(1), str("s")}, "int 3"},
        {"pick", {Value()}, "Cannot find an overloaded function for '__main__.pick' with 1 arguments of types: nil"},
        {"pick", {}, "Cannot find an overloaded function for '__main__.pick' with 0 arguments of types: "},
        {"pick", {Value::integer(1), Value::integer(2), Value::integer(3)},
         prefix + "pick' takes at most 2 argument(s) but 3 were provided."},
    };
    for (const Case& c : cases) EXPECT_EQ(result(c.method, c.args), c.result) << c.method;
    EXPECT_EQ(result("isProbe", {probe}), "int 1");
}

TEST_F(NativeBindingTest, ReceiverMustHaveTheType) {
    Value method;
    ASSERT_TRUE(type->memberGet(probe, name("wide"), method));
    // The receiver sits in the slot just before the first argument. callFunction is therefore
    // handed args + 1 and a count that leaves the receiver out.
    Value args[2] = {str("not a probe"), Value::integer(1)};
    Value out;
    EXPECT_EQ(errorOf([&] { vm.callFunction(out, method, args + 1, 1); }),
              "Function '__main__.wide' cannot be applied on type 'string'. Type 'probe' is expected.");
    // The receiver is checked before the count.
    EXPECT_EQ(errorOf([&] { vm.callFunction(out, method, args + 1, 0); }),
              "Function '__main__.wide' cannot be applied on type 'string'. Type 'probe' is expected.");
    EXPECT_EQ(text(method), "(native-function __main__.wide)");
}

TEST_F(NativeBindingTest, Fields) {
    struct Case {
        const char* field;
        Value value;
        std::string error;
    };
    Value other = keep(Value::object(new Probe(type)));
    // The rows run in order on one probe, and the checks after the loop read what is left. flag
    // must still be true after 2 and 1.0 were refused, so a refused write leaves the field as it
    // was. A boolean field takes the integer 1 but neither another integer nor a double.
    const Case cases[] = {
        {"flag", Value::integer(1), ""},
        {"flag", Value::integer(2), "A boolean is expected for member 'flag' but 'int' was found"},
        {"flag", Value::real(1), "A boolean is expected for member 'flag' but 'double' was found"},
        {"level", Value::integer(2147483648), "The given integer is out of bounds for member 'level'."},
        {"level", str("1"), "An integer is expected for member 'level' but 'string' was found"},
        {"level", Value::integer(-5), ""},
        {"link", Value(), "A value of type 'probe' is expected for member 'link' but 'nil' was found"},
        {"link", other, ""},
    };
    for (const Case& c : cases) {
        std::string error = errorOf([&] { type->memberSet(probe, name(c.field), c.value); });
        EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error) << c.field;
    }
    Probe* p = probe.as<Probe>();
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->level, -5);
    EXPECT_EQ(p->link, other.as<Probe>());
    Value out;
    ASSERT_TRUE(type->memberGet(probe, name("link"), out));
    // Comparing the references shows that the getter returns the linked object itself.
    EXPECT_EQ(out.ref, other.ref);
    ASSERT_TRUE(type->memberGet(probe, name("flag"), out));
    EXPECT_EQ(out.i, 1);
}

TEST_F(NativeBindingTest, ModuleNatives) {
    VModule& main = mainModule();
    NativeTableBuilder(main)
        .function("raw", [](VNativeFunction&, Value*, uint32_t n) { return Value::integer(n); })
        .constant("answer", Value::integer(42));
    Value raw = main.globalValue(*main.findGlobal(rt().intern("raw")));
    EXPECT_EQ(text(raw), "(native-function raw)");  // raw natives keep the bare name
    EXPECT_TRUE(main.isReadOnly(*main.findGlobal(rt().intern("raw"))));
    EXPECT_EQ(callGlobal(main, "raw", {Value(), Value()}).i, 2);
    EXPECT_EQ(main.globalValue(*main.findGlobal(rt().intern("answer"))).i, 42);
    // The write goes through the type of the module value, with the module as receiver, just as a
    // member write on any other object.
    Value module = Value::object(&main);
    EXPECT_EQ(errorOf([&] { module.type()->memberSet(module, str("answer"), Value::integer(1)); }),
              "The global variable 'answer' for the module '__main__' is readonly and cannot be modified");
}

}  // namespace
}  // namespace tarvek::qzp
