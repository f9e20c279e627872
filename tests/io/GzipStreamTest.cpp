// The gzip stream buffer: modes, put-back across a refill, and closing.
#include "io/GzipStream.h"

#include <gtest/gtest.h>

#include <string>

#include "IoTestSupport.h"

namespace tarvek {
namespace {

using iotest::errorOf;
using iotest::TempDir;

TEST(GzipStreamTest, ModesThatAreNotPlainReadingOrWritingAreRefused) {
    TempDir dir;
    GzipStreamBuf buffer;
    const std::string path = dir / "f.gz";
    EXPECT_EQ(errorOf([&] { buffer.open(path, std::ios_base::in | std::ios_base::out); }), "This mode is not supported.");
    EXPECT_EQ(errorOf([&] { buffer.open(path, std::ios_base::out | std::ios_base::app); }), "This mode is not supported.");
    EXPECT_EQ(errorOf([&] { buffer.open(path, std::ios_base::in | std::ios_base::ate); }), "This mode is not supported.");
    // None of the refused calls leaves the buffer open, so the same object can be tried again with
    // the next mode.
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(errorOf([&] { buffer.open(dir / "missing.gz", std::ios_base::in); }),
              "Cannot open file [" + (dir / "missing.gz") + "]: No such file or directory");
}

TEST(GzipStreamTest, ContentWrittenReadsBackAndFourCharactersGoBackAcrossARefill) {
    TempDir dir;
    const std::string path = dir / "data.gz";
    std::string content;
    // 7 and 26 have no common factor, so the text runs through all 26 letters before it repeats,
    // and a position that is off by a few characters gives a different letter.
    for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>('a' + (i * 7) % 26));
    {
        OutputGzipStream out(path);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
    }
    InputGzipStream in(path);
    // Without the put-back part, this is what one filling of the buffer holds, so the first read
    // ends exactly where the buffer does.
    const size_t block = GzipStreamBuf::kBufferSize - GzipStreamBuf::kPutBack;
    std::string first(block, '\0');
    in.read(first.data(), static_cast<std::streamsize>(block));
    EXPECT_EQ(first, content.substr(0, block));
    // The next character comes from a refill; then the four before it go back too.
    EXPECT_EQ(in.get(), content[block]);
    // Five steps back cover the character just read and the four kept before it, which leads to
    // block - 4. A sixth finds nothing kept and fails.
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(in.unget()) << k;
    EXPECT_FALSE(in.unget());
    // The failed unget has put the stream in an error state, in which the read below would deliver
    // nothing.
    in.clear();
    std::string rest(content.size() - block + 4, '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    EXPECT_EQ(rest, content.substr(block - 4));
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

}  // namespace
}  // namespace tarvek
