/*
 * Drives the io module's readers and writers through script-style calls and compares returned
 * values, exact error texts and file bytes. A test opens a stream with callGlobal, then reads or
 * writes through callMember; errorOf yields the text of the raised error, or "<no error>" when the
 * call succeeds. The fixture gives a test its own directory and removes it afterwards.
 * LongInputSplitAcrossRefills instead builds a VStreamReader over a byte source defined here, to
 * control how the bytes arrive.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "modeler/VFunction.h"
#include "modules/CharsetModule.h"
#include "modules/CoreModule.h"
#include "modules/IOModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;
namespace fs = std::filesystem;

class IOModuleTest : public QzpTest {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() / ("qzp_io_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    IOModule& io() { return *rt().io(); }
    std::string path(const char* name) { return (dir_ / name).string(); }
    void writeFile(const std::string& file, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it, so the bytes are on disk before a caller opens the file. Earlier content is
        // truncated.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // Stream buffer iterators skip no whitespace and binary mode translates nothing, so CR, LF
        // and zero bytes arrive unchanged. A file that cannot be opened also yields an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A reader of a new file holding the bytes, through the charset (default
    // iso-8859-1 when null).
    Value readerOf(const std::string& bytes, const char* charset = "utf-8") {
        // The name is the same for each call, so a second readerOf in one test overwrites the file
        // under the earlier reader. Finish with one reader before asking for the next; the
        // expected error texts also rely on this name.
        std::string file = path("in.txt");
        writeFile(file, bytes);
        if (!charset) return callGlobal(io(), "openRead", {str(file)});
        return callGlobal(io(), "openRead", {str(file), charsetValue(charset)});
    }
    Value charsetValue(const char* name) { return keep(Value::object(rt().charset()->lookup(name))); }
    std::string textOf(const Value& reader, const char* member, std::vector<Value> args = {}) {
        return text(callMember(reader, member, std::move(args)));
    }

    fs::path dir_;
};

TEST_F(IOModuleTest, NumbersThenTextThenLines) {
    Value r = readerOf("12 34\n5.5\nhello world\r\n");
    // The count in the end-of-file message covers successful reads of either kind: two ints, one
    // double and one line make 4. The line feed after 5.5 is used up with the number, otherwise
    // readln would return an empty line before "hello world".
    EXPECT_EQ(callMember(r, "readInt").i, 12);
    EXPECT_EQ(callMember(r, "readInt").i, 34);
    EXPECT_EQ(callMember(r, "readDouble").d, 5.5);
    EXPECT_EQ(textOf(r, "readln"), "hello world");
    // The end names the file and what was read from it.
    EXPECT_EQ(errorOf([&] { callMember(r, "readln"); }),
              "End of file reached. (file '" + path("in.txt") + "', after 4 values read)");
    // Asking for eof after a failed read still answers instead of raising the error again.
    EXPECT_EQ(callMember(r, "eof").i, 1);
}

TEST_F(IOModuleTest, LinesAndCharacters) {
    Value r = readerOf("a\r\nb");
    EXPECT_EQ(textOf(r, "readln"), "a");
    EXPECT_EQ(textOf(r, "readln"), "b");
    Value lf = readerOf("\n\rx\r");
    // A lone line feed ends a line too, here an empty one. A CR is dropped only as part of a CR LF
    // pair, so the two in the rest of this input stay.
    EXPECT_EQ(textOf(lf, "readln"), "");
    EXPECT_EQ(textOf(lf, "readln"), "\rx\r");  // no line feed: nothing removed

    Value utf = readerOf("h\xC3\xA9llo");
    // The count is in characters, not bytes: 3 characters here are 4 bytes of utf-8. Asking for 10
    // with two left returns those two, and at the end read returns an empty string where readln
    // and readString raise an error.
    EXPECT_EQ(textOf(utf, "read", {Value::integer(3)}), "h\xC3\xA9l");
    EXPECT_EQ(textOf(utf, "read", {Value::integer(0)}), "");
    EXPECT_EQ(textOf(utf, "read", {Value::integer(10)}), "lo");
    EXPECT_EQ(textOf(utf, "read", {Value::integer(1)}), "");
    EXPECT_EQ(errorOf([&] { callMember(utf, "read", {Value::integer(-1)}); }),
              "Number of characters to read cannot be negative");
    // A double is refused even when its value is whole; no conversion to int takes place. Argument
    // positions in messages start at 0.
    EXPECT_EQ(errorOf([&] { callMember(utf, "read", {Value::real(1)}); }),
              "Function 'io.read' cannot handle argument of type 'double'. Argument of type 'int' is expected for "
              "argument #0.");
    // Without a charset the file is read as iso-8859-1.
    Value latin = readerOf("\xE9", nullptr);
    // One input byte comes back as two because string contents are utf-8, whatever the charset of
    // the file.
    EXPECT_EQ(textOf(latin, "readln"), "\xC3\xA9");
}

TEST_F(IOModuleTest, TokensAndFailedConversions) {
    Value r = readerOf("12abc abc 123456789012345678901 x");
    const std::string file = "file '" + path("in.txt") + "'";
    // readInt stops at the first character that cannot continue the number, so "12abc" yields 12
    // and leaves "abc" as the next thing to read.
    EXPECT_EQ(callMember(r, "readInt").i, 12);
    EXPECT_EQ(textOf(r, "readString"), "abc");
    // A failed conversion consumes nothing: readInt and readDouble both fail on the same "abc" and
    // readString still gets it afterwards.
    EXPECT_EQ(errorOf([&] { callMember(r, "readInt"); }),
              "Cannot convert the current token to int. (token 'abc', " + file + ", line 1)");
    EXPECT_EQ(errorOf([&] { callMember(r, "readDouble"); }),
              "Cannot convert the current token to double. (token 'abc', " + file + ", line 1)");
    EXPECT_EQ(textOf(r, "readString"), "abc");
    // 21 digits do not fit in 64 bits. Overflow is reported as a failed conversion, and the token
    // stays available as text.
    EXPECT_EQ(errorOf([&] { callMember(r, "readInt"); }),
              "Cannot convert the current token to int. (token '123456789012345678901', " + file + ", line 1)");
    EXPECT_EQ(textOf(r, "readString"), "123456789012345678901");
    EXPECT_EQ(textOf(r, "readString"), "x");
    // The five values are 12, abc, abc, the long digit string and x. The failed reads between them
    // are not counted.
    EXPECT_EQ(errorOf([&] { callMember(r, "readString"); }), "End of file reached. (" + file + ", after 5 values read)");
    EXPECT_EQ(errorOf([&] { callMember(r, "readInt"); }), "End of file reached. (" + file + ", after 5 values read)");

    // U+3000 and U+00A0 separate tokens like a blank.
    Value wide = readerOf("a\xE3\x80\x80" "b\xC2\xA0" "c -7 nan inf");
    // The literal above is cut into pieces because a hex escape takes in all hex digits that
    // follow it; without the cuts, the letters b and c would become part of the escapes.
    EXPECT_EQ(textOf(wide, "readString"), "a");
    EXPECT_EQ(textOf(wide, "readString"), "b");
    EXPECT_EQ(textOf(wide, "readString"), "c");
    EXPECT_EQ(callMember(wide, "readInt").i, -7);
    // NaN compares unequal to itself, so EXPECT_EQ cannot be used here. The words nan and inf are
    // accepted as doubles.
    EXPECT_TRUE(std::isnan(callMember(wide, "readDouble").d));
    EXPECT_EQ(callMember(wide, "readDouble").d, INFINITY);
    EXPECT_EQ(callMember(wide, "eof").i, 1);
}

// A failed number read quotes the whole token (also the part an earlier read
// of a number took from it) with the data file and its line; the end of
// input names the file and how many values were read.
TEST_F(IOModuleTest, DataErrorsNameTheWholeTokenTheFileAndTheLine) {
    // One row is an input, the reads that must succeed, the read under test and its expected
    // outcome. An empty detail means that the last read succeeds as well.
    struct Case {
        std::string text;
        std::string reads;  // one letter per read before the failing one: i int, d double, s token, l line
        char failing;
        std::string detail;  // the message after its fixed text, with "F" for the file
    };
    const std::vector<Case> cases = {
        {"5x 6\n", "i", 'i', " (token '5x', F, line 1)"},
        {"5.5\n", "i", 'i', " (token '5.5', F, line 1)"},
        {"five\n", "", 'i', " (token 'five', F, line 1)"},
        {"1 2\n3\n\n4 5x\n", "iiiii", 'i', " (token '5x', F, line 4)"},
        {"1\r\n2\r\n+\r\n", "ii", 'i', " (token '+', F, line 3)"},
        {"a b\nc 1e\n", "sss", 'd', " (token '1e', F, line 2)"},
        // A token read whole by readString is no part of the next one.
        {"12abc 7x\n", "is", 'd', ""},
        {"12abc x\n", "is", 'i', " (token 'x', F, line 1)"},
        {"1 2\n", "ii", 'i', " (F, after 2 values read)"},
        {"one line\n", "l", 's', " (F, after 1 value read)"},
        {"", "", 'd', " (F, after 0 values read)"},
    };
    const std::string file = "file '" + path("in.txt") + "'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value r = readerOf(c.text);
        auto read = [&](char kind) {
            const char* member = kind == 'i' ? "readInt" : kind == 'd' ? "readDouble" : kind == 's' ? "readString"
                                                                                                     : "readln";
            callMember(r, member);
        };
        // These reads only bring the reader into position. A failure here ends the test, because
        // the error checked below would then come from the wrong place.
        for (char kind : c.reads) ASSERT_EQ(errorOf([&] { read(kind); }), "<no error>") << kind;
        std::string detail = c.detail;
        // The first capital F is replaced by the quoted path, so a token placed before it in a row
        // must not contain that letter.
        if (size_t at = detail.find('F'); at != std::string::npos) detail.replace(at, 1, file);
        const std::string error = errorOf([&] { read(c.failing); });
        // The two kinds of error start with different fixed text. The word "value" tells them
        // apart, since it occurs only in the end-of-input details; a token containing it would
        // select the wrong branch.
        if (c.detail.empty()) {
            EXPECT_EQ(error, "<no error>");
        } else if (c.detail.find("value") != std::string::npos) {
            EXPECT_EQ(error, "End of file reached." + detail);
        } else {
            EXPECT_EQ(error, std::string("Cannot convert the current token to ") +
                                 (c.failing == 'i' ? "int." : "double.") + detail);
        }
    }
}

// Lines are counted across the refills of the text buffer.
TEST_F(IOModuleTest, TheLineOfADataErrorCountsLinesBeforeEveryRefill) {
    std::string text;
    // Each line is 3 bytes (digit, blank, line feed), so the text is 9/8 of the buffer. With a
    // buffer of 800 that would be 300 lines and 900 bytes, which forces at least one refill before
    // "oops" is reached.
    const int lines = 3 * static_cast<int>(VStreamReader::kBufferSize) / 8;
    for (int i = 0; i < lines; ++i) text += std::to_string(i % 10) + " \n";
    text += "oops\n";
    Value r = readerOf(text);
    for (int i = 0; i < lines; ++i) ASSERT_EQ(callMember(r, "readInt").i, i % 10);
    // Line numbers start at 1, so the line after the counted ones is lines + 1.
    EXPECT_EQ(errorOf([&] { callMember(r, "readInt"); }), "Cannot convert the current token to int. (token 'oops', file '" +
                                                              path("in.txt") + "', line " + std::to_string(lines + 1) +
                                                              ")");
}

// A number has no length limit, so one that a refill of the text buffer
// would cut reads whole; one longer than the buffer is refused, not cut.
TEST_F(IOModuleTest, ANumberAcrossTheEndOfTheTextBufferReadsWhole) {
    const size_t buffer = VStreamReader::kBufferSize;
    // 200 characters in all. Losing the exponent at a cut would give 1 instead of 100000.
    const std::string longOne = "1." + std::string(196, '0') + "e5";                 // 100000
    // Leading zeros add length but not magnitude, so 152 digits must still fit an int.
    const std::string zeros = std::string(150, '0') + "42";                           // 42
    // The 300 zeros make the digits about 4.94e-301, and the exponent brings that to 4.94e-324,
    // the smallest positive double. A reader that lost the last few characters would be off by
    // many powers of ten.
    const std::string small = "0." + std::string(300, '0') + "4940656458412465441765687928682213723651e-23";
    // Each offset is below the 200 characters of longOne, so the end of the buffer falls inside
    // that number: after its first character for 1, near its exponent for 180.
    for (size_t before : {size_t{1}, size_t{63}, size_t{100}, size_t{180}}) {
        SCOPED_TRACE(before);
        // A first line that ends `before` bytes before the end of the buffer.
        Value r = readerOf(std::string(buffer - before - 1, 'x') + "\n" + longOne + " " + zeros + "\n" + small +
                           "\n" + zeros);
        EXPECT_EQ(textOf(r, "readln").size(), buffer - before - 1);
        EXPECT_EQ(callMember(r, "readDouble").d, 1e5);
        EXPECT_EQ(callMember(r, "readInt").i, 42);
        EXPECT_EQ(callMember(r, "readDouble").d, 4.9406564584124654e-324);
        // The last number ends at the end of input with no separator behind it, and the same
        // digits read as a double this time.
        EXPECT_EQ(callMember(r, "readDouble").d, 42.0);
    }
    Value huge = readerOf("7 " + std::string(buffer + 10, '1'));
    EXPECT_EQ(callMember(huge, "readInt").i, 7);
    // The message quotes just the first 40 characters of this token, while the 21-digit token in
    // TokensAndFailedConversions is quoted whole.
    EXPECT_EQ(errorOf([&] { callMember(huge, "readDouble"); }),
              "Cannot convert the current token to double. (token '" + std::string(40, '1') + "', file '" +
                  path("in.txt") + "', line 1)");
}

TEST_F(IOModuleTest, EndOfInputAndClosing) {
    Value empty = readerOf("");
    EXPECT_EQ(callMember(empty, "eof").i, 1);
    Value x = readerOf("x");
    // eof may have to look ahead in the input, but it must not consume anything: the "x" is still
    // there for readString.
    EXPECT_EQ(callMember(x, "eof").i, 0);
    EXPECT_EQ(textOf(x, "readString"), "x");
    EXPECT_EQ(callMember(x, "eof").i, 1);
    callMember(x, "close");
    callMember(x, "close");  // harmless
    // After close even eof raises an error rather than answering 1. Only a repeated close and the
    // conversion to text still work.
    for (const char* member : {"readln", "eof", "readInt", "readString", "readDouble"}) {
        EXPECT_EQ(errorOf([&] { callMember(x, member); }), "Stream closed") << member;
    }
    EXPECT_EQ(errorOf([&] { callMember(x, "read", {Value::integer(1)}); }), "Stream closed");
    EXPECT_EQ(text(x), "stream-reader (closed)");
}

// A byte source that hands out a few bytes at a time, so that sequences and
// numbers are split across refills.
class DribblingInput final : public VInputStream {
public:
    DribblingInput(Type* type, std::string bytes) : VInputStream(type), bytes_(std::move(bytes)) {}
    // Sizes follow from the offset: at 0 it gives 1 byte, at 1 two, at 3 four, at 7 one again, so
    // the chunks cycle through 1, 2, 4. The odd sizes cut utf-16 units in half. The window's
    // position advances by the same count that is returned, and once the bytes run out the count
    // is 0.
    int64_t readBytes(CoderBuffer& window) override {
        size_t n = std::min({window.remaining(), bytes_.size() - at_, 1 + at_ % 7});
        std::memcpy(window.position, bytes_.data() + at_, n);
        window.position += n;
        at_ += n;
        return static_cast<int64_t>(n);
    }
    // Nothing to release: the bytes live in memory and go with the object.
    void close() override {}

private:
    std::string bytes_;
    size_t at_ = 0;
};

TEST_F(IOModuleTest, LongInputSplitAcrossRefills) {
    // More than one text buffer of lines of two-byte characters and numbers,
    // read through utf-16le from a source that returns a few bytes per read.
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; text.size() < 3 * VStreamReader::kBufferSize / 2; ++i) {
        // The middle word has characters of 2, 3 and 4 bytes in utf-8. The last one is a surrogate
        // pair in utf-16, so a refill can also fall between its halves.
        std::string line = std::to_string(i * 7919) + " \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::to_string(i);
        lines.push_back(line);
        text += line + "\r\n";
    }
    std::string bytes;
    {
        AutoRef<VCharsetEncoder> encoder(rt().charset()->lookup("utf-16le")->newEncoder());
        CoderBuffer in(text.data(), text.data() + text.size());
        // A utf-8 byte never needs more than two bytes of utf-16, which an ASCII character reaches
        // exactly. The 4 extra bytes leave room for the byte order mark that this charset writes,
        // as the append case in OpenModesAndCharsets shows.
        std::vector<char> out(2 * text.size() + 4);
        CoderBuffer o(out.data(), out.data() + out.size());
        ASSERT_EQ(encoder->encode(in, o, true), INPUT_EXHAUSTED);
        // The encoder moves o.position forward as it writes, so it marks the end of the output;
        // the rest of the vector is unused.
        bytes.assign(out.data(), o.position);
    }
    // The same bytes are read twice, once by line and once token by token. In the second pass the
    // CR LF after the trailing number has to be skipped as a separator before the next readInt.
    for (bool byLine : {true, false}) {
        AutoRef<VStreamReader> reader(new VStreamReader(io().readerType(),
                                                        new DribblingInput(io().readerType(), bytes),
                                                        rt().charset()->lookup("utf-16")->newDecoder()));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (byLine) {
                AutoRef<VString> line(reader->readln());
                ASSERT_EQ(line->view(), lines[i]) << i;
            } else {
                ASSERT_EQ(reader->readInt(), static_cast<int64_t>(i) * 7919) << i;
                AutoRef<VString> word(reader->readString());
                ASSERT_EQ(word->view(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") << i;
                ASSERT_EQ(reader->readDouble(), static_cast<double>(i)) << i;
            }
        }
        EXPECT_TRUE(reader->eof());
    }
}

TEST_F(IOModuleTest, WriterTextAndBuffering) {
    std::string file = path("out.txt");
    Value w = callGlobal(io(), "openWrite", {str(file), charsetValue("utf-8")});
    EXPECT_EQ(text(w), "stream-writer with file-output-stream on file: " + file);
    // Arguments are joined without separators and nil prints as its name, giving "12.5nila".
    // println adds CR LF, and a boolean true prints as 1.
    callMember(w, "print", {Value::integer(1), Value::real(2.5), Value(), str("a")});
    callMember(w, "println");
    callMember(w, "println", {Value::real(0.1), Value::real(INFINITY), Value::boolean(true)});
    EXPECT_EQ(readFile(file), "");  // buffered until flush
    callMember(w, "flush");
    EXPECT_EQ(readFile(file), "12.5nila\r\n0.1inf1\r\n");
    callMember(w, "println", {str("\xC3\xA9")});
    // Closing writes out what is still buffered, here the last line. Afterwards close and flush do
    // nothing, whereas print and println raise an error, println even without arguments.
    callMember(w, "close");
    callMember(w, "close");
    callMember(w, "flush");  // nothing on a closed writer
    EXPECT_EQ(readFile(file), "12.5nila\r\n0.1inf1\r\n\xC3\xA9\r\n");
    EXPECT_EQ(errorOf([&] { callMember(w, "println"); }), "Stream closed");
    EXPECT_EQ(errorOf([&] { callMember(w, "print", {Value::integer(1)}); }), "Stream closed");

    // A writer that is never closed reaches its file when released; the
    // default charset is iso-8859-1.
    std::string other = path("forgotten.txt");
    {
        Value forgotten;
        // The vector holds an extra Value in front and the call receives the address of the second
        // one with a count of 1. The temporary vector lives until the end of the full expression,
        // so the pointer stays valid during the call.
        vm.callFunction(forgotten, io().globalValue(*io().findGlobal(rt().intern("openWrite"))),
                        std::vector<Value>{Value(), str(other)}.data() + 1, 1);
        // The handover to hold ties the writer to this block. The block has to end before readFile
        // runs, as it is the release that writes the buffered text.
        AutoValue hold(forgotten);
        forgotten.release();
        callMember(forgotten, "print", {str("\xC3\xA9\xE2\x82\xAC")});
    }
    // é is the single byte E9 in iso-8859-1. The euro sign has no place in that charset and is
    // replaced by a question mark.
    EXPECT_EQ(readFile(other), "\xE9?");
}

TEST_F(IOModuleTest, OpenModesAndCharsets) {
    std::string file = path("modes.txt");
    writeFile(file, "old");
    Value w = callGlobal(io(), "openWrite", {str(file)});
    EXPECT_EQ(readFile(file), "");  // emptied at once
    callMember(w, "close");
    writeFile(file, "old");
    Value a = callGlobal(io(), "openAppend", {str(file), charsetValue("utf-16le")});
    callMember(a, "print", {str("A")});
    callMember(a, "close");
    // Appending keeps "old" and still writes a byte order mark in the middle of the file: 3 + 2 +
    // 2 = 7 bytes. The length is passed explicitly because the data ends in a zero byte.
    EXPECT_EQ(readFile(file), std::string("old\xFF\xFE" "A\0", 7));
    std::string created = path("created.txt");
    callMember(callGlobal(io(), "openAppend", {str(created)}), "close");
    EXPECT_TRUE(fs::exists(created));

    // A large text whose pieces split characters at the buffer's end.
    std::string big;
    while (big.size() < 3 * VStreamWriter::kBufferSize) big += "x\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Written as utf-16be but read back as plain utf-16, so the texts match only if the reader
    // arrives at big-endian order. The text has no line feed, so one readln returns it all.
    Value u = callGlobal(io(), "openWrite", {str(file), charsetValue("utf-16be")});
    callMember(u, "print", {str(big)});
    callMember(u, "close");
    Value r = callGlobal(io(), "openRead", {str(file), charsetValue("utf-16")});
    EXPECT_EQ(textOf(r, "readln"), big);
}

TEST_F(IOModuleTest, OpenMessages) {
    EXPECT_EQ(errorOf([&] { callGlobal(io(), "openRead", {str(path("missing.txt"))}); }),
              "Error with I/O operation: No such file or directory (file '" + path("missing.txt") + "')");
    EXPECT_EQ(errorOf([&] { callGlobal(io(), "openWrite", {str(path("no/such/dir.txt"))}); }),
              "Error with I/O operation: No such file or directory (file '" + path("no/such/dir.txt") + "')");
    // A wrong type or too few arguments gives the overload message, which lists the types passed.
    // Too many arguments is reported differently, with the maximum, as the last check shows.
    EXPECT_EQ(errorOf([&] { callGlobal(io(), "openRead", {str("x"), Value::integer(1)}); }),
              "Cannot find an overloaded function for 'io.openRead' with 2 arguments of types: string, int");
    EXPECT_EQ(errorOf([&] { callGlobal(io(), "openRead"); }),
              "Cannot find an overloaded function for 'io.openRead' with 0 arguments of types: ");
    EXPECT_EQ(errorOf([&] { callGlobal(io(), "openAppend", {str("x"), Value(), Value()}); }),
              "Function 'io.openAppend' takes at most 2 argument(s) but 3 were provided.");
}

TEST_F(IOModuleTest, StandardStreams) {
    auto global = [&](const char* name) { return io().globalValue(*io().findGlobal(rt().intern(name))); };
    EXPECT_EQ(text(global("stdin")), "stream-reader with console-input-stream");
    EXPECT_EQ(text(global("stdout")), "stream-writer with console-output-stream");
    EXPECT_EQ(global("stderr").ref, io().standardError());
    // A script may assign another writer to this global.
    EXPECT_FALSE(io().isReadOnly(*io().findGlobal(rt().intern("stdout"))));

    ::testing::internal::CaptureStdout();
    callMember(global("stdout"), "print", {str("visible")});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "visible");  // not buffered

    // Closing affects the script's writer alone: print fails from here on and flush stays silent,
    // while the C stream of the process keeps working.
    callMember(global("stdout"), "close");
    EXPECT_EQ(errorOf([&] { callMember(global("stdout"), "println", {str("x")}); }), "Stream closed");
    callMember(global("stdout"), "flush");
    std::printf("%s", "");  // the process's standard output is still open
    EXPECT_EQ(std::ferror(stdout), 0);
}

TEST_F(IOModuleTest, PrintStackTraceWritesTheTraceOnStandardError) {
    CoreModule& core = rt().core();
    AutoRef<VException> e(new VException(core.exceptionType(), Value::integer(1)));
    auto* native = static_cast<VFunction*>(
        rt().charset()->globalValue(*rt().charset()->findGlobal(rt().intern("lookup"))).ref);
    // 20 elements exceed the 16 that are printed, so the remainder is summed up as "4 more". That
    // closing line ends in CR LF, the element lines in a plain LF.
    for (int i = 0; i < 20; ++i) e->addTraceElement(native, nullptr);
    ::testing::internal::CaptureStderr();
    callMember(Value::object(e.get()), "printStackTrace");
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += "    at function charset.lookup (native function)\n";
    expected += "    ... 4 more\r\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace tarvek::qzp
