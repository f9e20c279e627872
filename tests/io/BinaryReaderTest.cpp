// The binary form read back: every tag, the string cache, buffer refills, and
// every corruption message.
#include "io/BinaryReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/BinaryWriter.h"

namespace tarvek {
namespace {

using iotest::errorOf;

// Feeds the reader hand-written bytes or the output of BinaryWriter and compares the values, or
// the exact error text, that come back. The reader checks the header and decodes up to the first
// token while it is being constructed, so many error tests only build a Binary. Later reads each
// consume the current token and move on to the next. The offsets in the messages count from the
// start of the data, and the header takes the first seven bytes.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

struct Binary {
    // Declared before the reader, which works on this stream: members are built in order and
    // destroyed in reverse, so the stream outlives its reader.
    std::istringstream in;
    std::unique_ptr<BinaryReader> reader;
    explicit Binary(const std::string& data) : in(data) { reader = std::make_unique<BinaryReader>(in); }
    BinaryReader* operator->() { return reader.get(); }
};

TEST(BinaryReaderTest, AFileOfTheHeaderAloneHasNoToken) {
    Binary b("<QZB01>");
    EXPECT_FALSE(b->hasToken());
}

TEST(BinaryReaderTest, WrongOrShortHeaderIsRefused) {
    // The cases are a header cut short, one of the right length with another magic, and no data at
    // all; all three give the same message.
    for (const std::string& data : {std::string("<QZB0"), std::string("<QZM01>\n{}"), std::string()}) {
        EXPECT_EQ(errorOf([&] { Binary b(data); }), "The provided file is not recognized (wrong magic number)");
    }
}

TEST(BinaryReaderTest, IntegersOfEveryWidthReadBackAsTheSameValues) {
    // The values sit on both sides of each width limit: -128 still fits in 8 bits while -129 needs
    // 16, and 2147483647 fits in 32 bits while 2147483648 needs 64.
    const int64_t values[] = {0, 127, 128, -128, -129, 32767, -32768, 32768, -2147483648LL, 2147483647,
                              2147483648LL, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    std::ostringstream out;
    BinaryWriter w(out);
    w.openMap();
    for (int64_t v : values) w.writeLongLong(v);
    w.closeMap();
    Binary b(out.str());
    b->readOpenMap();
    for (int64_t v : values) EXPECT_EQ(b->readLongLong(), v);
    b->readEndMap();
    EXPECT_FALSE(b->hasToken());
}

TEST(BinaryReaderTest, DoublesReadBackBitForBit) {
    const double values[] = {-0.0, 0.1, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                             std::bit_cast<double>(uint64_t{0x7FF800000000ABCDULL})};
    std::ostringstream out;
    BinaryWriter w(out);
    w.openMap();
    for (double v : values) w.writeDouble(v);
    w.closeMap();
    Binary b(out.str());
    b->readOpenMap();
    // Compared as bits because == would take -0.0 for 0.0 and would never hold for the NaN, whose
    // payload must survive too.
    for (double v : values) EXPECT_EQ(std::bit_cast<uint64_t>(b->readDouble()), std::bit_cast<uint64_t>(v));
}

TEST(BinaryReaderTest, CacheDefinitionsAreNoTokens) {
    // Two definitions right after the header, then a property and a string from the cache.
    Binary b("<QZB01>" + bytes({1, 'k', 0, 1, 'v', 0, 16, 19, 0, 0, 209, 1, 0, 1, 'w', 0, 209, 2, 0, 17}));
    // Cached strings are numbered from 0 in order of definition, so k, v and w are 0, 1 and 2. The
    // definition of w stands between the two strings, and the reader has to step over it to reach
    // the next token.
    b->readOpenMap();
    EXPECT_TRUE(b->isProperty("k"));
    b->readProperty("k");
    EXPECT_TRUE(b->isString());
    EXPECT_EQ(b->readString(), "v");
    EXPECT_EQ(b->readString(), "w");
    b->readEndMap();
    EXPECT_FALSE(b->hasToken());
}

TEST(BinaryReaderTest, ACacheIndexMustReferToAnEarlierDefinition) {
    // One definition makes 0 the only valid index, so index 1 is refused. The definition fills
    // bytes 7 to 9, which puts the faulty tag at byte 10.
    EXPECT_EQ(errorOf([&] { Binary b("<QZB01>" + bytes({1, 'a', 0, 209, 1, 0})); }),
              "File is corrupted: wrong string cache index (at byte 10)");
    EXPECT_EQ(errorOf([&] { Binary b("<QZB01>" + bytes({19, 255, 255})); }),
              "File is corrupted: wrong string cache index (at byte 7)");
}

TEST(BinaryReaderTest, CorruptionMessages) {
    struct Case {
        std::string data;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Each names the offset of the tag byte it was decoding.
        {bytes({2}), "File is corrupted: wrong value type (at byte 7)"},
        {bytes({1, 'a', 0, 177}), "File is corrupted: wrong value type (at byte 10)"},
        {bytes({1, 'a', 0, 1, 'b', 0, 3}), "File is corrupted: wrong value type (at byte 13)"},
        {bytes({176, 0, 0, 0}), "File is corrupted: 8 byte(s) were expected but EOF was reached. (at byte 7)"},
        {bytes({1, 0, 162, 1}), "File is corrupted: 4 byte(s) were expected but EOF was reached. (at byte 9)"},
        {bytes({209, 0}), "File is corrupted: 2 byte(s) were expected but EOF was reached. (at byte 7)"},
        {bytes({208, 'a', 'b'}), "File is corrupted: String was not NULL-Terminated and EOF reached. (at byte 7)"},
        {bytes({1, 'a'}), "File is corrupted: String was not NULL-Terminated and EOF reached. (at byte 7)"},
    };
    // Nothing is read explicitly: construction alone must fail. Definitions before the bad tag
    // move the offset, as with two of three bytes each, where it is 7 + 3 + 3 = 13.
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { Binary b("<QZB01>" + c.data); }), c.message);
}

TEST(BinaryReaderTest, FailedRequirementsNameTheTokenAndItsKind) {
    Binary b("<QZB01>" + bytes({16, 18, 'a', 0, 160, 5, 17}));
    // A refused read leaves the token in place, so the correct read that follows each refusal
    // still succeeds.
    EXPECT_EQ(errorOf([&] { b->readEndMap(); }), "Unexpected token. Token expected: 'end-map', token id in cache : 16 (at byte 7)");
    b->readOpenMap();
    EXPECT_EQ(errorOf([&] { b->readOpenMap(); }), "Unexpected token. Token expected: 'open-map', token id in cache : 18 (at byte 8)");
    EXPECT_EQ(errorOf([&] { b->readProperty("b"); }), "Unexpected property. Expected property 'b'. Property found 'a' (at byte 8)");
    b->readProperty("a");
    // An integer token is not converted to a double; it is refused and can then still be read as
    // an integer.
    EXPECT_EQ(errorOf([&] { b->readDouble(); }), "Unexpected token. Token expected: 'double', token id in cache : 160 (at byte 11)");
    EXPECT_EQ(b->readChar(), 5);
    b->readEndMap();
    // At the end of the data the token id is 0 and the offset is the total size, 7 header bytes
    // plus 7 more.
    EXPECT_EQ(errorOf([&] { b->readString(); }), "Unexpected token. Token expected: 'string', token id in cache : 0 (at byte 14)");
}

TEST(BinaryReaderTest, StringsCrossingTheBufferAndLongerThanItReadBackWhole) {
    // At 5 MiB this string is larger than a whole block, so it cannot be read without a refill in
    // the middle.
    const std::string huge(5 * 1024 * 1024, 'h');
    // A string that starts a few bytes before the end of the first 4 MiB block.
    const std::string filler(4194304 - 7 - 1 - 10, 'f');
    std::ostringstream out;
    BinaryWriter w(out);
    w.openMap();
    w.writeString(filler);
    // The filler leaves at most ten bytes of the first block, too few for these 27 characters.
    w.writeString("crosses the end of the block");
    w.writeString(huge);
    w.writeLongLong(42);
    w.closeMap();
    Binary b(out.str());
    b->readOpenMap();
    EXPECT_EQ(b->readString(), filler);
    EXPECT_EQ(b->readString(), "crosses the end of the block");
    EXPECT_EQ(b->readString(), huge);
    // A number after the huge string shows that the reader stopped exactly at the string's end.
    EXPECT_EQ(b->readLongLong(), 42);
    b->readEndMap();
    EXPECT_FALSE(b->hasToken());
}

TEST(BinaryReaderTest, AStringEndsAtItsFirstNulByte) {
    Binary b("<QZB01>" + bytes({208, 'a', 0, 160, 3}));
    EXPECT_EQ(b->readString(), "a");
    // Reading on must resume right after the NUL, and neither value here needs an enclosing map.
    EXPECT_EQ(b->readLongLong(), 3);
}

}  // namespace
}  // namespace tarvek
