// The text form as the writer produces it: layout, separators, number texts
// and the writer's own errors.
#include "io/TextWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/TextReader.h"

namespace tarvek {
namespace {

using iotest::errorOf;

TEST(TextWriterTest, LayoutPutsEveryMapOnANewLine) {
    std::ostringstream out;
    TextWriter w(out);
    const uint32_t info = w.cacheProperty("info");
    const uint32_t version = w.cacheProperty("version");
    const uint32_t items = w.cacheProperty("items");
    const uint32_t word = w.cacheString("plain \"kept\"");
    w.openMap();
    w.pushProperty(info);
    w.openMap();
    w.pushProperty(version);
    w.writeString("v\"1\\");
    w.closeMap();
    w.pushProperty(items);
    w.openMap();
    w.openMap();
    w.closeMap();
    w.openMap();
    w.writeLongLong(-5);
    // A char is written as a number, -3, and not as a character.
    w.writeChar(static_cast<char>(-3));
    w.writeBool(true);
    w.writeFalse();
    w.writeNil();
    w.writeCachedString(word);
    w.closeMap();
    w.closeMap();
    // The two inner closes bring the writer back to the outermost map, so the 7 follows a comma on
    // the same line; a line feed is written before maps, not before plain values.
    w.writeInt(7);
    w.closeMap();
    // The header ends with a line feed and the first map starts with its own, which leaves an
    // empty line between them. A comma comes before an element that follows another, but not right
    // after a brace or an equals sign.
    EXPECT_EQ(out.str(),
              "<QZM01>\n"
              "\n{\"info\"="
              "\n{\"version\"=\"v\\\"1\\\\\"},\"items\"="
              "\n{"
              "\n{},"
              "\n{-5,-3,true,false,nil,\"plain \"kept\"\"}},7}");
}

// A line feed written raw would be dropped by the reader: it, the other
// control characters the reader has escapes for, quotes and backslashes are
// written as escapes; every other byte as it is. All read back unchanged.
TEST(TextWriterTest, StringsWithControlCharactersAreEscapedAndReadBackWhole) {
    struct Case {
        std::string value;
        std::string written;
    };
    // The case with raw bytes gives its lengths, 6 bytes and 8 with the two quotes, and shows that
    // control characters without an escape, and bytes above 127, pass unchanged.
    const std::vector<Case> cases = {
        {"line1\nline2", "\"line1\\nline2\""},
        {"a\rb\tc", "\"a\\rb\\tc\""},
        {"\b\f", "\"\\b\\f\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n", "\"\\n\""},
        {std::string("\x01\x1f\x7f\xff\xc3\xa9", 6), std::string("\"\x01\x1f\x7f\xff\xc3\xa9\"", 8)},
        {"", "\"\""},
    };
    // Holds each byte value from 1 to 255 once, so the round trip covers far more than the cases
    // listed; zero is left out.
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    for (const Case& c : cases) {
        std::ostringstream out;
        {
            TextWriter w(out);
            w.openMap();
            w.writeString(c.value);
            w.writeString(all);
            w.closeMap();
        }
        const std::string text = out.str();
        // Header, the line feed that starts a map, and its brace. Whatever follows this prefix is
        // the first written string.
        const std::string head = "<QZM01>\n\n{";
        ASSERT_EQ(text.substr(0, head.size()), head);
        EXPECT_EQ(text.substr(head.size(), c.written.size()), c.written);
        // One line for the whole map: no raw line feed inside the strings.
        EXPECT_EQ(text.find('\n', head.size()), std::string::npos);
        std::istringstream in(text);
        TextReader r(in);
        r.readOpenMap();
        EXPECT_EQ(r.readString(), c.value);
        EXPECT_EQ(r.readString(), all);
        r.readEndMap();
    }
}

TEST(TextWriterTest, DoublesTakeTheirShortestExactTextAndIntegralOnesAFraction) {
    struct Case {
        double value;
        std::string text;
    };
    // The text is the shortest that reads back as the same double: 0.1 stays short, while 0.1 +
    // 0.2 needs 17 digits. 9007199254740993 is 2^53 + 1, which no double holds, so the literal is
    // already 9007199254740992 when it reaches the writer. -2^63 still fits a 64-bit integer and
    // keeps its digits with ".0". An exponent marks a double by itself, so 1e+30 gets no fraction.
    const Case cases[] = {
        {3.0, "3.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-1.0, "-1.0"},
        {0.1234567, "0.1234567"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {1e-7, "1e-07"},
        {9007199254740993.0, "9007199254740992.0"},
        {-9223372036854775808.0, "-9223372036854775808.0"},
        // From 2^63 on no 64-bit integer holds the value.
        {9223372036854775808.0, "9.223372036854776e+18"},
        {1e30, "1e+30"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        TextWriter w(out);
        w.openMap();
        w.writeDouble(c.value);
        w.closeMap();
        // Comparing texts instead of values lets NaN and the sign of -0.0 be checked like the
        // other cases.
        EXPECT_EQ(out.str(), "<QZM01>\n\n{" + c.text + "}") << c.value;
    }
}

TEST(TextWriterTest, WrittenDoublesReadBackExactly) {
    std::ostringstream out;
    {
        TextWriter w(out);
        w.openMap();
        w.writeDouble(0.1234567);
        w.writeDouble(-0.0);
        // Written as "12.0". As plain "12" it would be an integer for the reader, and readDouble
        // below would refuse it.
        w.writeDouble(12.0);
        w.closeMap();
    }
    std::istringstream in(out.str());
    TextReader r(in);
    r.readOpenMap();
    EXPECT_EQ(r.readDouble(), 0.1234567);
    const double zero = r.readDouble();
    EXPECT_EQ(zero, 0.0);
    // -0.0 equals 0.0, so the comparison above cannot see a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_EQ(r.readDouble(), 12.0);
    r.readEndMap();
}

TEST(TextWriterTest, ValuesAndPropertiesOutsideAMapAreRefused) {
    std::ostringstream out;
    TextWriter w(out);
    // Registering a name is allowed before a map is open; it is pushing it that needs one.
    const uint32_t name = w.cacheProperty("a");
    EXPECT_EQ(errorOf([&] { w.closeMap(); }), "There is no map to pop");
    EXPECT_EQ(errorOf([&] { w.pushProperty(name); }), "Cannot push a property outside a map");
    EXPECT_EQ(errorOf([&] { w.writeLongLong(1); }), "Cannot push a value outside a map");
    EXPECT_EQ(errorOf([&] { w.writeDouble(1.0); }), "Cannot push a value outside a map");
    EXPECT_EQ(errorOf([&] { w.writeString("x"); }), "Cannot push a value outside a map");
    EXPECT_EQ(iotest::codeOf([&] { w.writeNil(); }), QZ_ERROR_FILE);
    // The refused calls have not opened or closed anything, so a map can still be opened as usual.
    // Once it is closed again, another close is refused as at the start.
    w.openMap();
    w.closeMap();
    EXPECT_EQ(errorOf([&] { w.closeMap(); }), "There is no map to pop");
}

TEST(TextWriterTest, CacheIndicesCountEachRegistration) {
    std::ostringstream out;
    TextWriter w(out);
    // Equal texts are not merged: registering "a" twice gives 0 and then 1. Properties and strings
    // are counted apart, so index 0 exists in both, and an index from cacheString must not be
    // passed to pushProperty.
    EXPECT_EQ(w.cacheProperty("a"), 0u);
    EXPECT_EQ(w.cacheProperty("a"), 1u);
    EXPECT_EQ(w.cacheString("a"), 0u);
    EXPECT_EQ(w.cacheString("b"), 1u);
}

}  // namespace
}  // namespace tarvek
