/*
 * Checks how arguments of the form variable=value become globals of a module. parseArguments turns
 * the argument list into a map from variable name to typed value, and setGlobals then stores the
 * entries of such a map in a module. Most cases go through parse(), which joins the type and the
 * text of a value, so that an int 5 and a string 5 cannot be confused.
 */
#include <cmath>

#include "modeler/CmdLineModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class CmdLineModuleTest : public QzpTest {
protected:
    // The text of the value an argument gives its variable ("(none)" when the
    // argument creates no global).
    std::string parse(const std::vector<std::string>& arguments, const char* name) {
        // AutoRef holds the map until the method returns, so it is still there while the value is
        // turned into text.
        AutoRef<VMap> map(rt().cmdlineModule()->parseArguments(arguments));
        Value v = map->get(str(name));
        // A missing name and a stored nil look the same here.
        if (v.isNil()) return "(none)";
        return std::string(v.typeName()) + " " + text(v);
    }
};

TEST_F(CmdLineModuleTest, ScalarValues) {
    struct Case {
        const char* argument;
        const char* value;
    };
    // Spaces around a number are ignored, but a space inside it makes the value a string. A point
    // or an exponent makes a double, even beyond the integer range: 9223372036854775808.0 is
    // accepted here, while the same digits without ".0" are an error below. The words true and
    // false count only in lower case.
    const Case cases[] = {
        {"n=5", "int 5"},
        {"n= 5 ", "int 5"},
        {"n=-9223372036854775808", "int -9223372036854775808"},
        {"x=2.5", "double 2.5"},
        {"x=1e3", "double 1000"},
        {"x=nan", "double nan"},
        {"x=9223372036854775808.0", "double 9.22337203685478e+18"},
        {"x=99999999999999999999e0", "double 1e+20"},
        {"x=1e-310", "double 9.99999999999997e-311"},
        {"x=- 5", "string - 5"},
        {"x=5 6", "string 5 6"},
        {"flag=true", "int 1"},
        {"flag=false", "int 0"},
        {"flag=TRUE", "string TRUE"},
        {"v=nil", "(none)"},
        {"s=hello world", "string hello world"},
        {"a=7", "int 7"},
    };
    for (const Case& c : cases) {
        // The name is the text before the first '=', so each argument in this table must contain
        // one: strchr would otherwise return null.
        std::string name(c.argument, std::strchr(c.argument, '='));
        EXPECT_EQ(parse({c.argument}, name.c_str()), c.value) << c.argument;
    }
    EXPECT_EQ(parse({"v=5", "v=nil"}, "v"), "(none)");  // nil cancels an earlier argument
    EXPECT_EQ(parse({"v=5", "v=6"}, "v"), "int 6");
}

TEST_F(CmdLineModuleTest, MapValues) {
    struct Case {
        const char* argument;
        const char* value;
    };
    // Commas separate entries and a colon separates key from value. An entry without a key takes
    // the next index from 0, and neither keyed nor nil entries use one up: "k:v,7" stores 7 under
    // 0, and "1,nil,3" stores 3 under 1. Text after a second colon is dropped.
    const Case cases[] = {
        {"a=1,2,3", "{0 : 1, 1 : 2, 2 : 3}"},
        {"a=x:1,y:2", "{x : 1, y : 2}"},
        {"a=0:10,1:20", "{0 : 10, 1 : 20}"},
        {"a=1:2:3", "{1 : 2}"},
        {"a=1,nil,3", "{0 : 1, 1 : 3}"},
        {"a=k:v,7", "{k : v, 0 : 7}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse({c.argument}, "a"), std::string("map ") + c.value) << c.argument;
    }
    AutoRef<VMap> map(rt().cmdlineModule()->parseArguments({"a=0:10,1:20"}));
    // The printed map does not show whether a key is 0 or "0", so the lookup uses an integer key.
    EXPECT_TRUE(map->get(str("a")).as<VMap>()->get(Value::integer(1)).isInt());  // integer keys
}

TEST_F(CmdLineModuleTest, Errors) {
    // The common tail of the cast messages, starting with the quote that closes the offending
    // text. Empty text therefore shows as ''.
    const std::string cast =
        "' to qzint (max value allowed : 9223372036854775807, min value allowed : -9223372036854775808).";
    struct Case {
        const char* argument;
        std::string message;
    };
    // Exactly one '=' is required: none and two give the same format error, so a string value
    // cannot contain that sign.
    const Case cases[] = {
        {"a=b=c", "Invalid argument format for 'a=b=c'. Expected format: variable=value."},
        {"novalue", "Invalid argument format for 'novalue'. Expected format: variable=value."},
        {"=5", "A valid variable name is expected for the argument '=5'."},
        {"1x=5", "A valid variable name is expected for the argument '1x=5'."},
        {"x-y=1", "A valid variable name is expected for the argument 'x-y=1'."},
        // A value that is no value names the argument it was given in.
        {"x=", "Cannot cast '" + cast + " (argument 'x=')"},
        {"a=7,", "Cannot cast '" + cast + " (argument 'a=7,')"},
        {"a=:1", "Cannot cast '" + cast + " (argument 'a=:1')"},
        {"a=x:", "Cannot cast '" + cast + " (argument 'a=x:')"},
        // Digits beyond 64 bits are an integer out of range, as a program's
        // literal is: neither a double nor a string.
        {"v=99999999999999999999", "Cannot cast '99999999999999999999" + cast + " (argument 'v=99999999999999999999')"},
        {"v= 9223372036854775808 ",
         "Cannot cast ' 9223372036854775808 " + cast + " (argument 'v= 9223372036854775808 ')"},
        {"v=-9223372036854775809", "Cannot cast '-9223372036854775809" + cast + " (argument 'v=-9223372036854775809')"},
        {"a=1,18446744073709551616",
         "Cannot cast '18446744073709551616" + cast + " (argument 'a=1,18446744073709551616')"},
        {"a=18446744073709551616:1",
         "Cannot cast '18446744073709551616" + cast + " (argument 'a=18446744073709551616:1')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { AutoRef<VMap> m(rt().cmdlineModule()->parseArguments({c.argument})); }), c.message)
            << c.argument;
    }
    // The table has already shown that this argument throws; this block adds the error code.
    try {
        AutoRef<VMap> m(rt().cmdlineModule()->parseArguments({"x="}));
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
    }
}

TEST_F(CmdLineModuleTest, GlobalsReplaceEvenReadOnlyOnes) {
    VModule& main = mainModule();
    // The index is kept because the value must be replaced in the same slot, which the read
    // through builtin below confirms.
    uint32_t builtin = main.addGlobal(rt().intern("builtin"), Value::integer(1));
    main.setReadOnly(builtin);
    CmdLineModule* cmdline = rt().cmdlineModule();
    AutoRef<VMap> map(cmdline->parseArguments({"builtin=2", "fresh=x"}));
    map->set(Value::integer(5), Value::integer(5));  // non-string keys are skipped
    // Taken after builtin was added, so the one extra global can only be fresh: builtin is
    // overwritten in place and the integer key adds nothing.
    size_t before = main.globalCount();
    cmdline->setGlobals(&main, map.get());
    EXPECT_EQ(main.globalValue(builtin).i, 2);
    EXPECT_EQ(main.globalCount(), before + 1);
    EXPECT_EQ(text(main.globalValue(*main.findGlobal(rt().intern("fresh")))), "x");
}

}  // namespace
}  // namespace tarvek::qzp
