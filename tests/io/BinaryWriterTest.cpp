// The binary form as the writer produces it: tags, payload sizes, the string
// cache and its limit.
#include "io/BinaryWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "IoTestSupport.h"

namespace tarvek {
namespace {

// Each value is cut down to one byte, so 128 to 255 can be written as they stand. Zeros stay in
// the string, because it is built byte by byte and not from a C string.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(BinaryWriterTest, TokensAreTagsWithLittleEndianPayloads) {
    std::ostringstream out;
    BinaryWriter w(out);
    // The same text is cached twice and gets two entries: name is index 0 and text index 1. They
    // come back in the expected bytes as 19, 0, 0 and 209, 1, 0.
    const uint32_t name = w.cacheProperty("ab");
    const uint32_t text = w.cacheString("ab");
    w.openMap();
    w.pushProperty(name);
    // The values sit at the edges of the payload widths: 127 takes one byte, 128 and -32768 two,
    // -2147483648 four, 2147483648 eight.
    w.writeLongLong(127);
    w.writeLongLong(128);
    w.writeLongLong(-32768);
    w.writeLongLong(-2147483648LL);
    w.writeLongLong(2147483648LL);
    w.writeChar(static_cast<char>(-1));
    w.writeInt(-129);
    w.writeBool(true);
    w.writeFalse();
    w.writeNil();
    w.writeString("hi");
    w.writeCachedString(text);
    w.writeDouble(1.0);
    w.closeMap();
    const std::string expected =
        "<QZB01>" + bytes({1, 'a', 'b', 0, 1, 'a', 'b', 0, 16, 19, 0, 0}) + bytes({160, 127}) + bytes({161, 128, 0}) +
        bytes({161, 0, 128}) + bytes({162, 0, 0, 0, 128}) + bytes({163, 0, 0, 0, 128, 0, 0, 0, 0}) +
        bytes({160, 255}) + bytes({161, 127, 255}) + bytes({194, 193, 192, 208, 'h', 'i', 0, 209, 1, 0}) +
        bytes({176, 0, 0, 0, 0, 0, 0, 240, 63, 17});
    EXPECT_EQ(out.str(), expected);
}

TEST(BinaryWriterTest, TheCacheHoldsAtMost32767Entries) {
    std::ostringstream out;
    BinaryWriter w(out);
    for (uint32_t i = 0; i < 32766; ++i) w.cacheString("s");
    // Indices 0 to 32765 are taken, so this entry fills the last place. Properties and strings
    // share the one limit.
    EXPECT_EQ(w.cacheProperty("last"), 32766u);
    EXPECT_EQ(iotest::errorOf([&] { w.cacheString("one more"); }),
              "Cannot cache more than 32767 properties or strings with the binary format.");
    EXPECT_EQ(iotest::codeOf([&] { w.cacheProperty("one more"); }), QZ_ERROR_FILE);
}

}  // namespace
}  // namespace tarvek
