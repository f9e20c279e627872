#include <cstring>
#include <string>

#include "modeler/CharacterPropertyTable.h"
#include "modeler/Utf8.h"
#include "modeler/VString.h"
#include "modules/StringModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class VStringTest : public QzpTest {
protected:
    // The text of a string result, which is released (a new one destroyed).
    std::string own(VString* s) {
        AutoRef<VString> hold(s);
        return std::string(s->view());
    }
    // The pieces of a split map, in order.
    std::vector<std::string> pieces(VMap* map) {
        AutoRef<VMap> hold(map);
        std::vector<std::string> out;
        for (int64_t i = 0; i < map->count(); ++i) out.push_back(text(map->get(Value::integer(i))));
        return out;
    }
};

TEST_F(VStringTest, HashCodesAndLength) {
    EXPECT_EQ(vstr("")->hash(), 7);
    EXPECT_EQ(vstr("a")->hash(), 314);
    EXPECT_EQ(vstr("\xC3\xA9")->hash(), (7 * 31 + (-61)) * 31 + (-87));  // bytes read as signed
    VString* s = vstr("ab\xC3\xA9");
    EXPECT_EQ(s->length(), 3);
    EXPECT_EQ(s->byteLength(), 4u);
    // Only the first 2048 bytes are hashed; arithmetic wraps without overflow.
    std::string longText(5000, 'z');
    std::string other = longText;
    other[4000] = 'y';
    EXPECT_EQ(vstr(longText)->hash(), vstr(other)->hash());
    EXPECT_EQ(vstr(longText)->c_str()[5000], 0);
}

TEST_F(VStringTest, Construction) {
    char* buffer = new char[4];
    std::memcpy(buffer, "abc", 3);
    EXPECT_EQ(own(VString::adopt(rt(), buffer, buffer + 3)), "abc");
    EXPECT_EQ(own(VString::fromInt(rt(), -7)), "-7");
    EXPECT_EQ(own(VString::fromDouble(rt(), 0.25)), "0.25");
    EXPECT_EQ(own(vstr("ab")->concat("cd")), "abcd");
    EXPECT_EQ(own(vstr("ab")->concat(*vstr("\xC3\xA9"))), "ab\xC3\xA9");
}

TEST_F(VStringTest, InterningGivesOneObjectPerContent) {
    VString* a = rt().intern("name");
    VString* b = rt().intern(std::string("na") + "me");
    EXPECT_EQ(a, b);
    VString* built = vstr("name");
    EXPECT_NE(built, a);
    EXPECT_EQ(built->compare(*a), 0);
    EXPECT_EQ(rt().internString(built), a);
    Value out;
    ASSERT_TRUE(rt().stringType()->equals(Value::object(a), Value::object(built), out));
    EXPECT_EQ(out.i, 1);
    EXPECT_EQ(rt().internDotted("sqrt"), rt().intern(".sqrt"));
}

TEST_F(VStringTest, CompareIsByteOrderThenLength) {
    EXPECT_LT(vstr("ab")->compare(*vstr("abc")), 0);
    EXPECT_GT(vstr("b")->compare(*vstr("abc")), 0);
    EXPECT_GT(vstr("\xC3\xA9")->compare(*vstr("z")), 0);  // unsigned bytes
    EXPECT_EQ(vstr("true")->compare("true"), 0);
    EXPECT_LT(vstr("tru")->compare("true"), 0);
}

TEST_F(VStringTest, StringOperatorsNeedTwoStringsExceptPlus) {
    Type* type = rt().stringType();
    Value out;
    EXPECT_FALSE(type->equals(str("1"), Value::integer(1), out));
    ASSERT_TRUE(type->lessThan(str("a"), str("b"), out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(type->plus(str("n="), Value::integer(5), out));
    EXPECT_EQ(text(keep(out)), "n=5");
    ASSERT_TRUE(type->plus(Value::real(0.5), str("!"), out));
    EXPECT_EQ(text(keep(out)), "0.5!");
}

TEST_F(VStringTest, CaseMapping) {
    struct Case {
        const char* in;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"Hello", "HELLO", "hello"},
        {"\xC7\x85", "\xC7\x84", "\xC7\x86"},  // U+01C5 titlecase: U+01C4 and U+01C6
        {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},  // sharp s has no simple uppercase
        {"\xC4\xB0", "\xC4\xB0", "i"},         // U+0130 lowercases to one i
        {"\xCD\x85", "\xCE\x99", "\xCD\x85"},  // U+0345 uppercases to U+0399
        {"", "", ""},
    };
    for (const Case& c : cases) {
        VString* s = vstr(c.in);
        AutoRef<VString> upper(s->toUpperCase());
        AutoRef<VString> lower(s->toLowerCase());
        EXPECT_EQ(upper->view(), c.upper) << c.in;
        EXPECT_EQ(lower->view(), c.lower) << c.in;
        EXPECT_NE(upper.get(), s);  // always a new string
    }
}

TEST_F(VStringTest, CharacterTable) {
    EXPECT_EQ(characterProperty('A'), 1u | kMapsToLowercase | (kClassLetter << 8) | ('a' << 11));
    EXPECT_EQ(characterProperty('a'), 2u | kMapsToUppercase | (kClassLetter << 8) | ('A' << 11));
    EXPECT_EQ(characterCategory(0x01C5), 3u);
    EXPECT_EQ(characterCategory(0x0345), 6u);
    EXPECT_EQ(characterCategory(0xD800), 29u);  // surrogates read as private use
    EXPECT_EQ(characterCategory(0xE000), 29u);
    EXPECT_EQ(characterCategory('7'), 9u);
    EXPECT_EQ(characterClass('7'), kClassNumber);
    EXPECT_EQ(characterClass('_'), kClassLetter);
    // Exactly the 25 white-space code points.
    int white = 0;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) white += characterClass(c) == kClassWhiteSpace;
    EXPECT_EQ(white, 25);
    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu,
                       0x205Fu, 0x3000u}) {
        EXPECT_EQ(characterClass(c), kClassWhiteSpace) << c;
    }
    // Only characters of Unicode 8.0: U+9FD5 is the last unified ideograph of 8.0.
    EXPECT_EQ(characterCategory(0x9FD5), 5u);
    EXPECT_EQ(characterCategory(0x9FD6), 0u);
    EXPECT_EQ(characterProperty(0x110000), 0u);
    EXPECT_EQ(characterProperty(0xFFFFFFFF), 0u);
    EXPECT_EQ(toUpperCodePoint(0x7FFFFFFF), 0x7FFFFFFFu);
}

TEST_F(VStringTest, Utf8NeverReadsPastTheEnd) {
    // Truncated sequences at the end of a buffer exactly that long (ASan checks
    // the reads), and 5- and 6-byte forms above U+10FFFF.
    struct Case {
        std::string bytes;
        uint32_t first;
        size_t characters;
    };
    const Case cases[] = {
        {"\xE2\x82", (0x2u << 6) | 0x02, 1},
        {"\xF0", 0, 1},
        {"a\xF4\x8F", 'a', 2},
        {"\xF8\x88\x80\x80\x80", 0x200000, 1},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 1},
        {"\xFC\x84", 0x4, 1},
        {"\x85", 0x05, 1},  // a stray continuation byte reads through the one-byte mask
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        const char* end = exact.get() + c.bytes.size();
        const char* p = exact.get();
        EXPECT_EQ(decodeUtf8(p, end), c.first);
        size_t steps = 0;
        for (const char* q = exact.get(); q < end; q = stepUtf8(q, end)) ++steps;
        EXPECT_EQ(steps, c.characters);
        EXPECT_LE(p, end);
    }
    // Case mapping and classes of a 6-byte form: property 0, unchanged.
    VString* big = vstr("\xFD\xBF\xBF\xBF\xBF\xBF");
    AutoRef<VString> upper(big->toUpperCase());
    EXPECT_EQ(upper->view(), big->view());
    VString* cut = vstr("ab\xE2\x82");  // truncated at the end of the text
    AutoRef<VString> lower(cut->toLowerCase());
    EXPECT_EQ(lower->byteLength(), 2u + 2u);  // the cut character re-encodes from its bytes
    EXPECT_EQ(own(cut->substring(2)), "\xE2\x82");
    EXPECT_EQ(cut->indexOf(*vstr("\x82")), 3);  // the continuation byte counts as its own character
}

TEST_F(VStringTest, Encoding) {
    struct Case {
        uint32_t c;
        const char* bytes;
    };
    const Case cases[] = {{0x41, "A"},
                          {0xE9, "\xC3\xA9"},
                          {0x20AC, "\xE2\x82\xAC"},
                          {0x1F600, "\xF0\x9F\x98\x80"},
                          {0x200000, "\xF8\x88\x80\x80\x80"},
                          {0x4000000, "\xFC\x84\x80\x80\x80\x80"}};
    for (const Case& c : cases) {
        char out[8];
        char* end = encodeUtf8(c.c, out);
        EXPECT_EQ(std::string(out, end), c.bytes);
        EXPECT_EQ(utf8EncodedLength(c.c), end - out);
        const char* p = out;
        EXPECT_EQ(decodeUtf8(p, end), c.c);
    }
}

TEST_F(VStringTest, Trim) {
    EXPECT_EQ(own(vstr("\t\xC2\xA0word \xC2\xA0\n")->trim()), "word");
    VString* clean = vstr("word");
    EXPECT_EQ(clean->trim(), clean);  // nothing removed: the receiver itself
    EXPECT_EQ(own(vstr(" \t\xE3\x80\x80 ")->trim()), "");
    EXPECT_EQ(own(vstr("a\xC3\xA9 ")->trim()), "a\xC3\xA9");
}

TEST_F(VStringTest, StartsAndEndsWith) {
    VString* s = vstr("prefix-suffix");
    EXPECT_TRUE(s->startsWith(*vstr("pre")));
    EXPECT_TRUE(s->startsWith(*vstr("")));
    EXPECT_FALSE(s->startsWith(*vstr("suffix")));
    EXPECT_TRUE(s->endsWith(*vstr("suffix")));
    EXPECT_TRUE(s->endsWith(*vstr("")));
    EXPECT_FALSE(vstr("ab")->endsWith(*vstr("xab")));
}

TEST_F(VStringTest, SplitWithDelimiter) {
    struct Case {
        const char* text;
        const char* delimiter;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(vstr(c.text)->split(*vstr(c.delimiter))), c.pieces) << c.text;
    VString* whole = vstr("whole");
    AutoRef<VMap> one(whole->split(*vstr(",")));
    EXPECT_EQ(one->get(Value::integer(0)).ref, whole);  // the receiver itself
    EXPECT_EQ(errorOf([&] { whole->split(*vstr("")); }), "Delimiter is empty");
}

TEST_F(VStringTest, SplitOnSpaces) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"a\tb", {"a\tb"}},  // a tab is a control character, not a separator
        {"  ", {}},
        {"", {}},
        {" one\xC2\xA0two\xE2\x80\xA8three ", {"one", "two", "three"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(vstr(c.text)->splitOnSpaces()), c.pieces) << c.text;
}

TEST_F(VStringTest, Replace) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"a-b-c", "-", "+", "a+b+c"},
        {"abc", "b", "", "ac"},
        {"x\xC3\xA9y", "\xC3\xA9", "ee", "xeey"},
        {"abab", "ab", "xyz", "xyzxyz"},
    };
    for (const Case& c : cases) {
        AutoRef<VString> r(vstr(c.text)->replace(*vstr(c.search), *vstr(c.replacement)));
        EXPECT_EQ(r->view(), c.result) << c.text;
        EXPECT_EQ(r->hash(), VString::hashOf(r->begin(), r->end()));
    }
    AutoRef<VString> sameLength(vstr("x\xC3\xA9y")->replace(*vstr("\xC3\xA9"), *vstr("ee")));
    EXPECT_EQ(sameLength->length(), 4);
    VString* s = vstr("abc");
    EXPECT_EQ(s->replace(*vstr("z"), *vstr("y")), s);
    EXPECT_EQ(errorOf([&] { s->replace(*vstr(""), *vstr("y")); }), "Search string is empty");
}

TEST_F(VStringTest, IndexOfAndSubstring) {
    VString* hello = vstr("h\xC3\xA9llo");
    EXPECT_EQ(hello->length(), 5);
    EXPECT_EQ(hello->indexOf(*vstr("llo")), 2);
    EXPECT_EQ(own(hello->substring(1, 2)), "\xC3\xA9l");
    EXPECT_EQ(vstr("abcabc")->indexOf(*vstr("c"), 3), 5);
    EXPECT_EQ(vstr("h\xC3\xA9llo h\xC3\xA9llo")->indexOf(*vstr("l"), 4), 8);
    VString* abc = vstr("abc");
    EXPECT_EQ(abc->indexOf(*vstr("a"), 3), -1);
    EXPECT_EQ(abc->indexOf(*vstr(""), 0), -1);
    EXPECT_EQ(abc->indexOf(*vstr("")), -1);
    EXPECT_EQ(abc->indexOf("bc"), 1);
    EXPECT_EQ(errorOf([&] { abc->indexOf(*vstr("a"), -1); }), "Start index for indexOf must be positive");
    EXPECT_EQ(own(abc->substring(3)), "");
    EXPECT_EQ(abc->substring(0), abc);  // the receiver itself
    EXPECT_EQ(own(abc->substring(1, 10)), "bc");
    EXPECT_EQ(abc->substring(0, 3), abc);
    EXPECT_EQ(own(abc->substring(1, 0)), "");
    const std::string startMessage =
        "The given start position for substring is out of range. Min value: 0, Max value: 3";
    EXPECT_EQ(errorOf([&] { abc->substring(4); }), startMessage);
    EXPECT_EQ(errorOf([&] { abc->substring(-1, -1); }), startMessage);
    EXPECT_EQ(errorOf([&] { abc->substring(1, -1); }), "Number of characters for substring must be positive");
}

TEST_F(VStringTest, Builder) {
    AutoRef<VStringBuilder> b(new VStringBuilder(rt()));
    b->append("x=").appendInt(-12).append(", ").appendDouble(0.5).appendCodePoint(0xE9);
    AutoRef<VString> first(b->toString());
    EXPECT_EQ(first->view(), "x=-12, 0.5\xC3\xA9");
    b->padTo(14);
    EXPECT_EQ(b->view(), "x=-12, 0.5\xC3\xA9   ");  // 11 characters, 3 blanks
    EXPECT_EQ(first->view(), "x=-12, 0.5\xC3\xA9");  // strings already made do not change
    std::string big(1000, 'q');
    b->clear().append(big).append(*vstr("!"));
    EXPECT_EQ(b->view(), big + "!");
    EXPECT_EQ(b->type(), rt().string().builderType());
}

}  // namespace
}  // namespace tarvek::qzp
