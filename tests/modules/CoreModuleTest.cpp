/*
 * Tests the core module's types, the members of exceptions and stack trace elements, and the parse
 * method of enums. The exception comes from a small assembled function run on the machine, so its
 * trace has a known function, file and line. The tests then read members through each value's
 * type, as a program would.
 */
#include "modeler/VEnum.h"
#include "modules/CoreModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::Assembler;
using testing::QzpTest;

class CoreModuleTest : public QzpTest {};

TEST_F(CoreModuleTest, TypesAndTheirParents) {
    CoreModule& core = rt().core();
    struct Case {
        Type* type;
        const char* name;
        Type* parent;
    };
    const Case cases[] = {
        {core.moduleType(), "module", nullptr},
        {core.exceptionType(), "exception", nullptr},
        {core.stackTraceElementType(), "stack-trace-element", nullptr},
        {core.functionType(), "function", nullptr},
        {core.nativeFunctionType(), "native-function", core.functionType()},
        {core.userFunctionType(), "user-function", core.functionType()},
        {core.fieldType(), "field", nullptr},
        {core.iteratorType(), "iterator", nullptr},
        {core.rangeIteratorType(), "range-iterator", core.iteratorType()},
        {core.stdIteratorType(), "std-iterator", core.iteratorType()},
        {core.rangeType(), "range", nullptr},
        {core.enumType(), "enum", nullptr},
    };
    // Checks the name, the direct parent and the owner. Null as parent means a root type; the two
    // function kinds and the two iterator kinds are the ones that inherit.
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->name(), c.name);
        EXPECT_EQ(c.type->parent(), c.parent) << c.name;
        EXPECT_EQ(c.type->owner(), &core) << c.name;
    }
}

TEST_F(CoreModuleTest, ExceptionAndTraceMembers) {
    // f throws 42 at line 5; the machine hands back the exception.
    Assembler a(rt(), 0, 1);
    a.code()->file = rt().intern("f.qzp");
    a.line(5)(OP_PUSH_INT, 42)(OP_THROW);
    VUserFunction* f = a.define(mainModule(), "f");
    Value e;
    try {
        Value result;
        Value noArgs[1];
        vm.callUserFunction(result, f, noArgs + 1, 0);
    } catch (const UncaughtException& u) {
        // The exception is kept because u ends with the catch block, while the rest of the test
        // still reads from it.
        e = keep(Value::object(u.exception()));
    }
    // Stops the test unless an exception was caught, since the members read below belong to that
    // type.
    ASSERT_TRUE(e.hasType(rt().core().exceptionType()));
    Value name = Value::object(rt().intern("value"));
    Value out;
    ASSERT_TRUE(e.type()->memberGet(e, name, out));
    EXPECT_EQ(out.i, 42);
    Value traceName = Value::object(rt().intern("stackTrace"));
    Value first;
    Value second;
    ASSERT_TRUE(e.type()->memberGet(e, traceName, first));
    ASSERT_TRUE(e.type()->memberGet(e, traceName, second));
    EXPECT_EQ(first.ref, second.ref);  // built once
    Value element = first.as<VMap>()->get(Value::integer(0));
    // Uses EXPECT and not ASSERT because an ASSERT returns without a value, which a lambda with a
    // result does not allow.
    auto field = [&](const char* n) {
        Value v;
        EXPECT_TRUE(element.type()->memberGet(element, Value::object(rt().intern(n)), v));
        return v;
    };
    EXPECT_EQ(text(field("functionName")), "f");
    EXPECT_EQ(text(field("fileName")), "f.qzp");
    EXPECT_EQ(field("lineNumber").i, 5);
    EXPECT_EQ(callMember(element, "isNativeFunction").i, 0);
    EXPECT_EQ(text(element), "function f (file: f.qzp, line: 5)");
    EXPECT_EQ(errorOf([&] { e.type()->memberSet(e, name, Value::integer(1)); }),
              "Cannot assign a value to the readonly member 'value'.");
    // Changing the map changes what the next read returns.
    first.as<VMap>()->set(Value::integer(5), Value::integer(5));
    ASSERT_TRUE(e.type()->memberGet(e, traceName, second));
    EXPECT_EQ(second.as<VMap>()->count(), 2);
}

TEST_F(CoreModuleTest, EnumParse) {
    VEnum* types = new VEnum(mainModule(), "callback-types");
    Value e = keep(Value::object(types));
    VEnumMember* display = types->addMember("DISPLAY", 2);
    // The name is joined at run time from DISP and LAY, giving a string object separate from the
    // one made for the member. parse must therefore compare contents and not references.
    Value built = str("DISP");
    Value name = adopt([&] {
        Value out;
        rt().stringType()->plus(built, str("LAY"), out);
        // The extra reference lets the string outlive the lambda's local value; adopt then takes
        // the result over.
        out.retain();
        return out;
    }());
    // The result is the member object itself, not a copy or its number 2.
    EXPECT_EQ(callMember(e, "parse", {name}).ref, display);
    // Names are case-sensitive, so lower-case display does not match DISPLAY.
    EXPECT_EQ(errorOf([&] { callMember(e, "parse", {str("display")}); }),
              "The enum 'callback-types' does not have a member with the name 'display'");
    EXPECT_EQ(errorOf([&] { callMember(e, "parse", {Value::integer(1)}); }),
              "Function 'core.parse' cannot handle argument of type 'int'. Argument of type 'string' is expected for "
              "argument #0.");
}

}  // namespace
}  // namespace tarvek::qzp
