/*
 * Checks the conversions between UTF-16 and UTF-8 on tables of edge cases, then by a round trip
 * over every code point outside the surrogate range. Two helpers wrap the pointer-advancing
 * converters and return the result code, how much of the source was consumed and what was written.
 * So a case can also check that a failing conversion stops in front of the character it cannot
 * convert and keeps what came before.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/Utf.h"

namespace mipsolver {
namespace {

struct ToUtf8 {
    int result;
    size_t consumed;  // units
    std::string written;
};

// Converts into a target of exactly room bytes. The converter moves s and t forward, so their
// distance from the start gives the units read and the bytes written; substr then cuts off the
// unused zero bytes.
ToUtf8 toUtf8(const std::u16string& source, size_t room, int mode = UtfStrict) {
    std::string target(room, '\0');
    const char16_t* s = source.data();
    char* t = target.data();
    const int result = Utf16ToUtf8(&s, source.data() + source.size(), &t, target.data() + room, mode);
    return {result, static_cast<size_t>(s - source.data()), target.substr(0, t - target.data())};
}

struct ToUtf16 {
    int result;
    size_t consumed;  // bytes
    std::u16string written;
};

// The mirror of toUtf8, in strict mode only; room counts 16-bit units, so a character above U+FFFF
// needs 2.
ToUtf16 toUtf16(const std::string& source, size_t room) {
    std::u16string target(room, u'\0');
    const char* s = source.data();
    char16_t* t = target.data();
    const int result = Utf8ToUtf16(&s, source.data() + source.size(), &t, target.data() + room, UtfStrict);
    return {result, static_cast<size_t>(s - source.data()), target.substr(0, t - target.data())};
}

TEST(UtfTest, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string source;
        size_t room;
        int mode;
        int result;
        size_t consumed;
        std::string written;
    };
    // A high surrogate that ends the source counts as exhausted, as its partner could still
    // follow; before 'b' it is illegal in strict mode and becomes three bytes in lenient mode. In
    // the last case 'a' takes 1 of the 3 bytes and the euro sign needs 3, so only 'a' is consumed
    // and written.
    const Case cases[] = {
        {"empty", u"", 4, UtfStrict, UtfOk, 0, ""},
        {"ascii", u"ab", 4, UtfStrict, UtfOk, 2, "ab"},
        {"two and three bytes", u"\u00E9\u20AC", 8, UtfStrict, UtfOk, 2, "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", u"\U00010000", 8, UtfStrict, UtfOk, 2, "\xF0\x90\x80\x80"},
        {"lone high surrogate at the end", std::u16string(u"a") + char16_t(0xD800), 8, UtfStrict,
         UtfSourceExhausted, 1, "a"},
        {"high surrogate before a character, strict", std::u16string{u'a', 0xD800, u'b'}, 8, UtfStrict,
         UtfSourceIllegal, 1, "a"},
        {"high surrogate before a character, lenient", std::u16string{0xD800, u'b'}, 8, UtfLenient, UtfOk, 2,
         "\xED\xA0\x80" "b"},
        {"lone low surrogate, strict", std::u16string{u'x', 0xDC00}, 8, UtfStrict, UtfSourceIllegal, 1, "x"},
        {"lone low surrogate, lenient", std::u16string{0xDC00}, 8, UtfLenient, UtfOk, 1, "\xED\xB0\x80"},
        {"target short of a character", u"a\u20AC", 3, UtfStrict, UtfTargetExhausted, 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToUtf8 out = toUtf8(c.source, c.room, c.mode);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.consumed, c.consumed);
        EXPECT_EQ(out.written, c.written);
    }
}

TEST(UtfTest, Utf8ToUtf16) {
    struct Case {
        const char* name;
        std::string source;
        size_t room;
        int result;
        size_t consumed;
        std::u16string written;
    };
    // Consumed stays at the start of the sequence that failed: "ab" and two of the euro sign's
    // three bytes give 2. A surrogate pair is written whole or not at all, so when 'a' has taken
    // one of 2 units, U+10000 is left unread.
    const Case cases[] = {
        {"empty", "", 4, UtfOk, 0, u""},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC", 4, UtfOk, 6, u"a\u00E9\u20AC"},
        {"four bytes", "\xF0\x90\x80\x80", 4, UtfOk, 4, u"\U00010000"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 4, UtfOk, 4, u"\U0010FFFF"},
        {"lead C0", "a\xC0\x80", 4, UtfSourceIllegal, 1, u"a"},
        {"lead C1", "\xC1\xBF", 4, UtfSourceIllegal, 0, u""},
        {"encoded surrogate", "\xED\xA0\x80", 4, UtfSourceIllegal, 0, u""},
        {"above 10FFFF", "\xF4\x90\x80\x80", 4, UtfSourceIllegal, 0, u""},
        {"lone continuation byte", "a\x80", 4, UtfSourceIllegal, 1, u"a"},
        {"overlong three bytes", "\xE0\x80\x80", 4, UtfSourceIllegal, 0, u""},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 8, UtfSourceIllegal, 0, u""},
        {"truncated sequence", "ab\xE2\x82", 4, UtfSourceExhausted, 2, u"ab"},
        // The length test comes before the legality test.
        {"FF as the last byte", "a\xFF", 4, UtfSourceExhausted, 1, u"a"},
        {"no room at all", "a", 0, UtfTargetExhausted, 0, u""},
        {"one unit short of a pair", "a\xF0\x90\x80\x80", 2, UtfTargetExhausted, 1, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToUtf16 out = toUtf16(c.source, c.room);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.consumed, c.consumed);
        EXPECT_EQ(out.written, c.written);
    }
}

TEST(UtfTest, EveryCodePointRoundTrips) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Strict mode rejects surrogates in both directions, so they have no round trip.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::u16string wide;
        if (c < 0x10000) {
            wide = std::u16string(1, static_cast<char16_t>(c));
        } else {
            // The pair is built by hand, apart from the code under test: the offset from 0x10000
            // has 20 bits, ten for each half. 0x10FFFF has the offset 0xFFFFF and gives 0xDBFF,
            // 0xDFFF.
            wide = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                    static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        }
        // Four bytes, and two units on the way back, are the longest forms, so a failure here is
        // never for lack of room.
        const ToUtf8 narrow = toUtf8(wide, 4);
        // ASSERT ends the test at the first bad code point, where EXPECT could report over a
        // million.
        ASSERT_EQ(narrow.result, UtfOk) << uint32_t(c);
        ASSERT_TRUE(IsValidUtf8(narrow.written.data(), narrow.written.data() + narrow.written.size())) << uint32_t(c);
        const ToUtf16 back = toUtf16(narrow.written, 2);
        ASSERT_EQ(back.result, UtfOk) << uint32_t(c);
        ASSERT_EQ(back.written, wide) << uint32_t(c);
    }
}

}  // namespace
}  // namespace mipsolver
