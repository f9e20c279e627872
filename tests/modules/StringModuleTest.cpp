/*
 * Calls the methods of script strings through the binding and compares the result, or the error,
 * with tables of cases. The helper turns both outcomes into one string, so a row can expect a
 * value or a failure without separate code. The tables cover character classes, number parsing and
 * the text operations, with weight on empty input, limits and characters longer than one byte.
 */
#include <cmath>

#include "modules/StringModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class StringModuleTest : public QzpTest {
protected:
    // The method's result as "type text", or its error.
    std::string method(const char* text, const char* name, std::vector<Value> args = {}) {
        std::string out;
        std::string error = errorOf([&] {
            Value r = callMember(str(text), name, args);
            // The parameter text hides the fixture's text() function, so this-> is needed to reach
            // it.
            out = std::string(r.typeName()) + " " + this->text(r);
        });
        return error == "<no error>" ? out : error;
    }
};

TEST_F(StringModuleTest, ClassTests) {
    struct Case {
        const char* text;
        const char* method;
        bool result;
    };
    // A test holds only if every character passes and there is at least one, so the empty string
    // gives false throughout. isSpace and isWhitespace differ on the tab, which only the latter
    // accepts. The bytes C7 85 are a titlecase letter, which is a letter but neither upper nor
    // lower case.
    const Case cases[] = {
        {"", "isDigit", false},        {"", "isLower", false},          {"", "isWhitespace", false},
        {"123", "isDigit", true},      {"12a", "isDigit", false},       {" \t", "isSpace", false},
        {" \t", "isWhitespace", true}, {"\xC2\xA0", "isSpace", true},   {"\xC2\xA0", "isWhitespace", true},
        {"\xC7\x85", "isUpper", false}, {"\xC7\x85", "isLower", false}, {"\xC7\x85", "isLetter", true},
        {"abc", "isLower", true},      {"ABC", "isUpper", true},        {"a1", "isLetter", false},
        {"\xE2\x80\xA8", "isSpace", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(method(c.text, c.method), c.result ? "int 1" : "int 0") << c.text << " " << c.method;
    }
}

TEST_F(StringModuleTest, Conversions) {
    // The common end of the toInt message, starting with the quote that closes the rejected text.
    // Each row puts the original text before it, with nothing trimmed.
    const std::string intCast =
        "' to qzint (max value allowed : 9223372036854775807, min value allowed : -9223372036854775808).";
    struct Case {
        const char* text;
        const char* method;
        std::string result;
    };
    const Case cases[] = {
        {" 42 ", "toInt", "int 42"},
        {"+7", "toInt", "int 7"},
        {"-9223372036854775808", "toInt", "int -9223372036854775808"},
        {"4 2", "toInt", "Cannot cast '4 2" + intCast},
        {"0x10", "toInt", "Cannot cast '0x10" + intCast},
        {"", "toInt", "Cannot cast '" + intCast},
        {"9223372036854775808", "toInt", "Cannot cast '9223372036854775808" + intCast},
        {"1e308", "toDouble", "double 1e+308"},
        {"1e309", "toDouble", "Cannot cast '1e309' to qzdouble."},
        {"5e-307", "toDouble", "double 5e-307"},
        {"5e-308", "toDouble", "double 5e-308"},
        {"1234567890123456789012", "toDouble", "double 1.23456789012346e+21"},
        {"1e-400", "toDouble", "Cannot cast '1e-400' to qzdouble."},
        {"nan", "toDouble", "double nan"},
        {"-inf", "toDouble", "double -inf"},
        {"-nan", "toDouble", "Cannot cast '-nan' to qzdouble."},
        {"NaN", "toDouble", "Cannot cast 'NaN' to qzdouble."},
        {".5", "toDouble", "double 0.5"},
        {"5.", "toDouble", "double 5"},
        {"1e", "toDouble", "Cannot cast '1e' to qzdouble."},
    };
    for (const Case& c : cases) EXPECT_EQ(method(c.text, c.method), c.result) << c.text;
    try {
        callMember(str("x"), "toInt");
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
    }
}

TEST_F(StringModuleTest, MethodsThroughTheBinding) {
    struct Case {
        const char* text;
        const char* method;
        std::vector<Value> args;
        std::string result;
    };
    // Positions and lengths count characters: the accented letter takes two bytes, yet the length
    // is 5 and "llo" starts at 2. indexOf with a start still returns a position from the
    // beginning, 5 and not 2. A substring may start at the length, 3 here, but not beyond. replace
    // goes left to right without overlap, so "aaa" becomes "ba". split keeps empty pieces when
    // given a delimiter; without one it cuts at spaces, not tabs, and two spaces alone give an
    // empty map.
    const Case cases[] = {
        {"h\xC3\xA9llo", "length", {}, "int 5"},
        {"h\xC3\xA9llo", "indexOf", {str("llo")}, "int 2"},
        {"h\xC3\xA9llo", "substring", {Value::integer(1), Value::integer(2)}, "string \xC3\xA9l"},
        {"abcabc", "indexOf", {str("c"), Value::integer(3)}, "int 5"},
        {"abc", "indexOf", {str("a"), Value::integer(-1)}, "Start index for indexOf must be positive"},
        {"abc", "substring", {Value::integer(4)},
         "The given start position for substring is out of range. Min value: 0, Max value: 3"},
        {"abc", "substring", {Value::integer(1), Value::integer(-1)},
         "Number of characters for substring must be positive"},
        {"abc", "substring", {Value::real(1)},
         "Cannot find an overloaded function for 'string.substring' with 1 arguments of types: double"},
        {"abc", "substring", {Value::integer(1), Value::integer(1), Value::integer(1)},
         "Function 'string.substring' takes at most 2 argument(s) but 3 were provided."},
        {"aaa", "replace", {str("aa"), str("b")}, "string ba"},
        {"aaa", "replace", {str(""), str("b")}, "Search string is empty"},
        {" x ", "trim", {}, "string x"},
        {"Ab", "toUpperCase", {}, "string AB"},
        {"Ab", "toLowerCase", {}, "string ab"},
        {"prefix", "startsWith", {str("pre")}, "int 1"},
        {"prefix", "endsWith", {str("prefixx")}, "int 0"},
        {"prefix", "startsWith", {Value::integer(1)},
         "Function 'string.startsWith' cannot handle argument of type 'int'. Argument of type 'string' is expected "
         "for argument #0."},
        {"a,,b,", "split", {str(",")}, "map {0 : a, 1 : , 2 : b, 3 : }"},
        {"a b", "split", {}, "map {0 : a, 1 : b}"},
        {"a\tb", "split", {}, "map {0 : a\tb}"},
        {"  ", "split", {}, "map {}"},
        {"abc", "split", {str("")}, "Delimiter is empty"},
        {"abc", "length", {Value::integer(1)}, "Function 'string.length' takes 0 argument(s) but 1 were provided."},
    };
    for (const Case& c : cases) EXPECT_EQ(method(c.text, c.method, c.args), c.result) << c.text << " " << c.method;
}

}  // namespace
}  // namespace tarvek::qzp
