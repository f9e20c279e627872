/*
 * Checks the charset coders byte for byte: what decoders turn into UTF-8, what encoders write, and
 * how both treat bad, cut or empty input. Cases are written as hex text, turned into bytes by
 * unhex, passed through decode or encode, and compared as hex again. Both helpers share runCoder,
 * which feeds a fresh coder window by window, so one case can run whole or in tiny pieces. Tests
 * about the state after a single call drive a coder directly over CoderBuffer windows. The UTF-8
 * decoder is also compared with a plain reference, and the byte tables with their generator's
 * output.
 */
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "modeler/Utf8.h"
#include "modules/CharsetModule.h"
#include "modules/CharsetTables.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

// Runs a coder the way the streams do: input fed `chunk` bytes at a time
// (unconsumed bytes kept in front), output drained whenever it is full
// (`room` bytes of output at a time), final set once everything is fed.
template <class Coder, class Call>
std::string runCoder(Coder* coder, const std::string& input, size_t chunk, size_t room, Call call) {
    // Keeps the new coder referenced for the whole run, since the callers hand over a bare pointer
    // and hold nothing themselves.
    AutoRef<Coder> hold(coder);
    std::string output;
    std::string pending;
    size_t fed = 0;
    std::vector<char> outBytes(room);
    for (int guard = 0; guard < 100000; ++guard) {
        // Once everything is fed, take is 0 and substr at the end position is still valid, so
        // further passes can drain output. With 5 bytes and a chunk of 2 the passes feed 2, 2 and
        // 1, and final becomes true on the third. Empty input is final on the first pass, which
        // lets an encoder still write its mark.
        size_t take = std::min(chunk, input.size() - fed);
        pending += input.substr(fed, take);
        fed += take;
        bool final = fed == input.size();
        // The windows are rebuilt on each pass because appending to pending or erasing from it can
        // move or shift its bytes.
        CoderBuffer in(pending.data(), pending.data() + pending.size());
        CoderBuffer out(outBytes.data(), outBytes.data() + outBytes.size());
        CoderResult r = call(*coder, in, out, final);
        // Output is collected before the result is looked at, because a call can write characters
        // and still end with either result.
        output.append(outBytes.data(), out.position);
        EXPECT_LE(in.position, in.limit);
        EXPECT_LE(out.position, out.limit);
        // Drops just what the coder consumed; a cut character stays at the front and is completed
        // by the next chunk.
        pending.erase(0, static_cast<size_t>(in.position - in.start));
        // Both conditions are needed. Exhausted input before the final pass means that more must
        // be fed, and a full output on the final pass means that the coder has to be called again
        // with an empty buffer.
        if (r == INPUT_EXHAUSTED && final) return output;
    }
    // Reached when a coder keeps asking for another call, for instance when room is too small for
    // one character. The bounded loop turns an endless run into a test failure.
    ADD_FAILURE() << "coder made no progress";
    return output;
}

// With the default sizes, input up to 1 MiB goes in as one final window, so a small case needs a
// single call. Smaller values for chunk and room force cuts at the places under test. room must
// hold the longest single item, which is 4 bytes for a UTF-8 character.
std::string decode(VCharset* cs, const std::string& bytes, size_t chunk = 1 << 20, size_t room = 1 << 16) {
    return runCoder(cs->newDecoder(), bytes, chunk, room,
                    [](VCharsetDecoder& d, CoderBuffer& in, CoderBuffer& out, bool f) { return d.decode(in, out, f); });
}

std::string encode(VCharset* cs, const std::string& text, size_t chunk = 1 << 20, size_t room = 1 << 16) {
    return runCoder(cs->newEncoder(), text, chunk, room,
                    [](VCharsetEncoder& e, CoderBuffer& in, CoderBuffer& out, bool f) { return e.encode(in, out, f); });
}

// Two upper-case digits per byte with single spaces between, the same form as the tables use, so
// results compare as strings and failures are readable. The buffer fits a space, two digits and
// the terminator. The loop variable is unsigned because a negative char would be sign-extended and
// print as FF for E9.
std::string hex(const std::string& bytes) {
    std::string out;
    char text[4];
    for (unsigned char b : bytes) {
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", b);
        out += text;
    }
    return out;
}

// Reads hex numbers until the stream fails, so empty text gives no bytes. A 00 becomes a real zero
// byte inside the string, which is why callers pass sizes or pointer pairs and not C strings.
std::string unhex(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    unsigned value;
    while (in >> std::hex >> value) out += static_cast<char>(value);
    return out;
}

class CharsetCodersTest : public QzpTest {
protected:
    // Gives the charset itself; decode and encode ask it for a new coder on each run, so byte
    // order or mark state from one case cannot reach the next.
    VCharset* charset(const char* name) { return rt().charset()->lookup(name); }
};

TEST_F(CharsetCodersTest, DecodingTable) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* text;  // UTF-8, as hex
        // A run of stray continuation bytes is one bad sequence only within
        // one window.
        bool splitChanges = false;
    };
    // Plain utf-16 and utf-32 follow a mark, and utf-16 without one reads big-endian. Surrogate
    // pairs are joined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F
    // 98 80. Each bad sequence becomes one U+FFFD, shown as EF BF BD.
    const Case cases[] = {
        {"utf-8", "EF BB BF 41", "41"},                      // mark at the start dropped
        {"utf-8", "41 EF BB BF", "41 EF BB BF"},             // in the middle it is U+FEFF
        {"utf-8", "C0 80", "EF BF BD"},                      // overlong
        {"utf-8", "ED A0 80", "EF BF BD"},                   // encoded surrogate
        {"utf-8", "80 80 41", "EF BF BD 41", true},          // stray continuation bytes: one sequence
        {"utf-8", "E2 82", "EF BF BD"},                      // cut at the end of final input
        {"utf-8", "F4 90 80 80", "EF BF BD"},                // above U+10FFFF
        {"utf-8", "F8 88 80 80 80 41", "EF BF BD 41"},       // five-byte form
        {"utf-8", "FE 41 FF", "EF BF BD 41 EF BF BD"},
        {"utf-8", "F0 9F 98 80", "F0 9F 98 80"},
        {"utf-16", "FF FE 41 00", "41"},
        {"utf-16", "00 41", "41"},
        {"utf-16", "FE FF 00 41", "41"},
        {"utf-16le", "FE FF 41 00", "EF BF BE 41"},          // the other order's mark is U+FFFE
        {"utf-16be", "FE FF 00 41", "41"},
        {"utf-16be", "D8 3D DE 00", "F0 9F 98 80"},
        {"utf-16", "D8 3D DE 00", "F0 9F 98 80"},
        {"utf-16le", "3D D8 00 DE", "F0 9F 98 80"},
        {"utf-16be", "DC 00", "EF BF BD"},                   // lone low surrogate
        {"utf-16be", "D8 3D 00 41", "EF BF BD 41"},          // high surrogate without its pair
        {"utf-16be", "D8 3D", "EF BF BD"},                   // cut high surrogate at the end
        {"utf-16be", "00 41 00", "41 EF BF BD"},             // odd byte at the end
        {"utf-32", "00 00 FE FF 00 00 00 41", "41"},
        {"utf-32", "FF FE 00 00 41 00 00 00", "41"},
        {"utf-32be", "00 11 00 00", "EF BF BD"},
        {"utf-32be", "00 00 D8 00", "EF BF BD"},
        {"utf-32be", "00 00 00 41 00 00 00", "41 EF BF BD"},  // three bytes left: one bad sequence
        {"utf-32le", "00 F6 01 00", "F0 9F 98 80"},
        {"iso-8859-1", "41 E9 FF", "41 C3 A9 C3 BF"},
        {"cp1252", "80", "E2 82 AC"},
        {"cp1252", "81", "EF BF BD"},
        {"cp437", "80", "C3 87"},
        {"iso-8859-15", "A4", "E2 82 AC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(decode(charset(c.charset), unhex(c.bytes))), c.text) << c.charset << ": " << c.bytes;
        if (c.splitChanges) continue;
        // The same bytes fed one at a time, with room for one character.
        EXPECT_EQ(hex(decode(charset(c.charset), unhex(c.bytes), 1, 4)), c.text) << c.charset << ": " << c.bytes;
    }
}

// UTF-8 decoding by the letter of its definition, one character at a time:
// the reference for the decoder's fast paths.
std::string referenceUtf8Decode(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    auto isCont = [&](size_t k) { return k < n && (at(k) & 0xC0) == 0x80; };
    while (i < n) {
        unsigned char b = at(i);
        // The length comes from the lead byte alone. It is 0 for bytes that cannot start a
        // character: stray continuation bytes, FE and FF.
        size_t len = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
        bool good = len != 0 && i + len <= n;
        // Masks off the length bits of the lead byte. For E2 82 AC the length is 3 and the mask
        // 0x0F, so c goes 0x2, 0x82, 0x20AC as the loop adds six bits per byte.
        uint32_t c = b & (len == 1 ? 0x7F : 0x7F >> len);
        for (size_t k = 1; good && k < len; ++k) {
            good = isCont(i + k);
            // Reading at i + k stays inside the string even if the byte is no continuation byte,
            // because good started out requiring i + len <= n.
            c = (c << 6) | (at(i + k) & 0x3F);
        }
        // The smallest code point that needs each length, which rejects overlong forms: C0 80
        // gives 0, below 0x80. For lengths 5 and 6 the minimum is already above 0x10FFFF, so no
        // such form can pass both bounds.
        static const uint32_t least[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        good = good && c >= least[len] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (good) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // A bad sequence is its first byte plus the continuation bytes after it. In C3 41 just
            // C3 is replaced and the A is read normally; F4 90 80 80 is replaced as a whole.
            for (++i; isCont(i); ++i) {
            }
        }
    }
    return out;
}

TEST_F(CharsetCodersTest, Utf8FastPathsAgreeWithTheDefinition) {
    // Neighbouring fragments can join into new characters: the cut E2 82 followed by 80 is the
    // valid U+2080. The expected text therefore has to come from the reference run over the whole
    // string, not from a result per fragment.
    const std::string fragments[] = {"A", "abcdefghijklmnopqrstuvwxyz", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                     "\x80", "\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "\xFF", "\xC3",
                                     "\xEF\xBB\xBF", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\x7F"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The output of mt19937 is fixed by the C++ standard and reduced with a plain remainder,
        // so a seed named in a failure rebuilds the same bytes with any standard library.
        std::mt19937 random(seed);
        // The reference keeps EF BB BF wherever it stands, while the decoder drops it at the very
        // start; the leading x keeps the two comparable.
        std::string bytes = "x";  // no mark at the start
        for (int k = 0; k < 300; ++k) bytes += fragments[random() % std::size(fragments)];
        std::string expected = referenceUtf8Decode(bytes);
        EXPECT_EQ(decode(charset("utf-8"), bytes), expected) << "seed " << seed;
        // A room of 17 bytes is shorter than the 26-letter run, so ASCII runs are also interrupted
        // by a full output in the middle.
        EXPECT_EQ(decode(charset("utf-8"), bytes, 1 << 20, 17), expected) << "seed " << seed;
    }
}

TEST_F(CharsetCodersTest, IncompleteSequenceWaitsUnlessFinal) {
    // With final false a cut character is not an error yet: the decoder stops in front of it and
    // reports exhausted input, so the caller can offer the same bytes again with more behind them.
    AutoRef<VCharsetDecoder> d(charset("utf-8")->newDecoder());
    std::string bytes = unhex("41 E2 82");
    char out[16];
    CoderBuffer in(bytes.data(), bytes.data() + bytes.size());
    CoderBuffer o(out, out + sizeof out);
    EXPECT_EQ(d->decode(in, o, false), INPUT_EXHAUSTED);
    EXPECT_EQ(in.position - in.start, 1);  // E2 82 left unconsumed
    EXPECT_EQ(o.position - o.start, 1);

    AutoRef<VCharsetDecoder> d16(charset("utf-16be")->newDecoder());
    std::string units = unhex("00 41 D8 3D DE");
    CoderBuffer in16(units.data(), units.data() + units.size());
    CoderBuffer o16(out, out + sizeof out);
    EXPECT_EQ(d16->decode(in16, o16, false), INPUT_EXHAUSTED);
    // The high surrogate D8 3D and the first half of its partner stay unconsumed, three bytes in
    // all; taking the high surrogate alone would lose the pair.
    EXPECT_EQ(in16.position - in16.start, 2);
}

TEST_F(CharsetCodersTest, ABadUtf8SequenceCutByTheWindowIsStillOneSequence) {
    // A lead or stray byte and the continuation bytes after it are one bad
    // sequence wherever the reads split them (the fuzz input
    // utf8_cut_bad_sequence gave one U+FFFD per read before).
    const struct {
        const char* bytes;
        const char* replaced;
        const char* ignored;
    } cases[] = {
        {"41 88 88 88 88 88 88 88 42", "41 EF BF BD 42", "41 42"},
        {"41 C0 AF AF AF 42 88", "41 EF BF BD 42 EF BF BD", "41 42"},
        {"88 88 88 E2 82 AC", "EF BF BD E2 82 AC", "E2 82 AC"},
        {"FF BF BF FE", "EF BF BD EF BF BD", ""},
    };
    // The action is set inside the call because runCoder offers no step between creating the coder
    // and its first window; setting it again on later passes changes nothing.
    auto decodeIgnoring = [](VCharsetDecoder& d, CoderBuffer& in, CoderBuffer& out, bool f) {
        d.setMalformedAction(IGNORE);
        return d.decode(in, out, f);
    };
    for (const auto& c : cases) {
        const std::string bytes = unhex(c.bytes);
        // Tries each fixed chunk size from single bytes up to the whole input, so the bad run is
        // cut at many different places. In FF BF BF FE the FE begins a second sequence, since it
        // is no continuation byte.
        for (size_t chunk = 1; chunk <= bytes.size(); ++chunk) {
            EXPECT_EQ(hex(decode(charset("utf-8"), bytes, chunk)), c.replaced) << c.bytes << ", chunk " << chunk;
            EXPECT_EQ(hex(runCoder(charset("utf-8")->newDecoder(), bytes, chunk, 16, decodeIgnoring)), c.ignored)
                << c.bytes << ", chunk " << chunk;
        }
    }
}

TEST_F(CharsetCodersTest, OutputFullConsumesNothingOfTheNextCharacter) {
    AutoRef<VCharsetDecoder> d(charset("utf-8")->newDecoder());
    std::string bytes = unhex("41 E2 82 AC");
    char out[3];
    CoderBuffer in(bytes.data(), bytes.data() + bytes.size());
    CoderBuffer o(out, out + sizeof out);
    // The A takes one of three bytes, and the euro sign needs three but finds two. The decoder
    // must leave all of E2 82 AC in the input, so that a call with an emptied buffer can write the
    // character whole.
    EXPECT_EQ(d->decode(in, o, true), OUTPUT_FULL);
    EXPECT_EQ(in.position - in.start, 1);
    EXPECT_EQ(o.position - o.start, 1);
}

TEST_F(CharsetCodersTest, EncodingTable) {
    struct Case {
        const char* charset;
        const char* text;  // UTF-8, as hex
        const char* bytes;
    };
    // Encoders of the utf-16 and utf-32 families write a mark first, even where the name fixes the
    // byte order. Characters that a byte charset lacks become 3F, the question mark.
    const Case cases[] = {
        {"utf-8", "41", "41"},
        {"utf-16", "41", "FE FF 00 41"},
        {"utf-16be", "41", "FE FF 00 41"},
        {"utf-16le", "41", "FF FE 41 00"},
        {"utf-16", "", "FE FF"},  // the mark even for empty text
        {"utf-32", "41", "00 00 FE FF 00 00 00 41"},
        {"utf-32le", "41", "FF FE 00 00 41 00 00 00"},
        {"utf-16le", "F0 9F 98 80", "FF FE 3D D8 00 DE"},
        {"iso-8859-1", "E2 82 AC", "3F"},
        {"iso-8859-1", "C3 A9", "E9"},
        {"cp1252", "E2 82 AC", "80"},
        {"iso-8859-15", "E2 82 AC", "A4"},
        {"cp1252", "E4 B8 AD", "3F"},            // unmappable
        {"cp1252", "F0 9F 98 80", "3F"},         // beyond the tables' plane
        {"cp437", "C3 87 00", "80 00"},
        {"utf-16be", "F8 88 80 80 80", "FE FF FF FD"},  // a five-byte form reads as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(encode(charset(c.charset), unhex(c.text))), c.bytes) << c.charset << ": " << c.text;
        // With 4 bytes of output the UTF-32 mark fills the first buffer alone, so the character
        // has to wait for the next call, and the mark must not be written a second time.
        EXPECT_EQ(hex(encode(charset(c.charset), unhex(c.text), 1, 4)), c.bytes) << c.charset << ": " << c.text;
    }
}

TEST_F(CharsetCodersTest, EncodersNeverReadPastTheWindowOnCutForms) {
    // A six-byte lead byte with only two bytes in the window: the encoder
    // waits instead of reading beyond the limit.
    for (const char* name : {"utf-16le", "utf-32", "iso-8859-1", "cp1252"}) {
        AutoRef<VCharsetEncoder> e(charset(name)->newEncoder());
        std::string text = unhex("41 FC 84");
        char out[32];
        CoderBuffer in(text.data(), text.data() + text.size());
        CoderBuffer o(out, out + sizeof out);
        // Even with final set, the encoder reports exhausted input and leaves FC 84 in place; a
        // decoder turns a cut form into U+FFFD there.
        EXPECT_EQ(e->encode(in, o, true), INPUT_EXHAUSTED) << name;
        EXPECT_EQ(in.position - in.start, 1) << name;
    }
}

TEST_F(CharsetCodersTest, ReportActionsThrowTheCodersMessages) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* message;
    };
    const Case decoders[] = {
        {"utf-8", "41 C0 80", "Unmappable or illegal character for charset UTF-8."},
        {"utf-16be", "DC 00", "Illegal sequence for UTF-16"},
        {"utf-32be", "00 11 00 00", "Illegal sequence for UTF-32"},
        {"cp1252", "81", "Cannot decode byte '129' to a valid unicode character"},
    };
    for (const Case& c : decoders) {
        AutoRef<VCharsetDecoder> d(charset(c.charset)->newDecoder());
        // Must be set before decoding, as the default action writes U+FFFD instead of throwing.
        d->setMalformedAction(REPORT);
        std::string bytes = unhex(c.bytes);
        char out[16];
        CoderBuffer in(bytes.data(), bytes.data() + bytes.size());
        CoderBuffer o(out, out + sizeof out);
        EXPECT_EQ(errorOf([&] { d->decode(in, o, true); }), c.message) << c.charset;
        // The window stays at the start of the bad sequence.
        EXPECT_LT(in.position, in.limit) << c.charset;
    }
    for (const char* name : {"iso-8859-1", "cp1252"}) {
        AutoRef<VCharsetEncoder> e(charset(name)->newEncoder());
        e->setUnmappableAction(REPORT);
        // E4 B8 AD is U+4E2D, decimal 20013, the number in the expected message. The text is
        // compared exactly, including its single quote.
        std::string text = unhex("E4 B8 AD");
        char out[16];
        CoderBuffer in(text.data(), text.data() + text.size());
        CoderBuffer o(out, out + sizeof out);
        EXPECT_EQ(errorOf([&] { e->encode(in, o, true); }),
                  "Cannot encode unicode character number 20013' in the given charset")
            << name;
    }
    // IGNORE drops the bad input.
    AutoRef<VCharsetDecoder> d(charset("utf-8")->newDecoder());
    d->setMalformedAction(IGNORE);
    std::string bytes = unhex("41 C0 80 42");
    char out[16];
    CoderBuffer in(bytes.data(), bytes.data() + bytes.size());
    CoderBuffer o(out, out + sizeof out);
    d->decode(in, o, true);
    // C0 80 is dropped as one sequence and the bytes on both sides survive.
    EXPECT_EQ(std::string(out, o.position), "AB");
}

TEST_F(CharsetCodersTest, EmptyWindowsWithoutAnArrayGiveNothing) {
    // An empty input window over no array at all (the fuzz input
    // utf8_encoder_empty_window had the UTF-8 encoder copy from a null pointer).
    for (const AutoRef<VCharset>& cs : rt().charset()->charsets()) {
        char out[16];
        AutoRef<VCharsetDecoder> d(cs->newDecoder());
        CoderBuffer in(nullptr, nullptr);
        CoderBuffer o(out, out + sizeof out);
        EXPECT_EQ(d->decode(in, o, true), INPUT_EXHAUSTED) << cs->name()->view();
        EXPECT_EQ(o.position, o.start) << cs->name()->view();
        AutoRef<VCharsetEncoder> e(cs->newEncoder());
        CoderBuffer text(nullptr, nullptr);
        CoderBuffer bytes(out, out + sizeof out);
        // Output is not checked for encoders, because the UTF-16 and UTF-32 ones write their mark
        // even for empty text. The input position must still be null afterwards.
        EXPECT_EQ(e->encode(text, bytes, true), INPUT_EXHAUSTED) << cs->name()->view();
        EXPECT_EQ(text.position, nullptr) << cs->name()->view();
    }
}

TEST_F(CharsetCodersTest, CloneStartsAgainWithTheConfiguredOrder) {
    AutoRef<VCharsetDecoder> d(charset("utf-16")->newDecoder());
    std::string marked = unhex("FF FE 41 00");
    char out[16];
    CoderBuffer in(marked.data(), marked.data() + marked.size());
    CoderBuffer o(out, out + sizeof out);
    // This call reads the FF FE mark and puts the decoder into little-endian order, the state that
    // the clone must not inherit.
    d->decode(in, o, true);
    AutoRef<VCharsetDecoder> copy(d->clone());
    std::string plain = unhex("00 41");
    CoderBuffer in2(plain.data(), plain.data() + plain.size());
    CoderBuffer o2(out, out + sizeof out);
    copy->decode(in2, o2, true);
    // Under the inherited little-endian order the bytes 00 41 would read as U+4100, so a plain A
    // proves the reset.
    EXPECT_EQ(std::string(out, o2.position), "A");  // big-endian again
}

// Every charset decodes its own encoding of the text of its table (every
// character it can represent) back to the same text.
TEST_F(CharsetCodersTest, EveryCharsetRoundTripsItsOwnRepertoire) {
    for (const AutoRef<VCharset>& cs : rt().charset()->charsets()) {
        std::string name(cs->name()->view());
        std::string text;
        char buffer[8];
        // encodeUtf8 fills the buffer and returns the length, so the appended range is exactly one
        // character and a zero code point is kept.
        auto add = [&](uint32_t c) { text.append(buffer, encodeUtf8(c, buffer)); };
        if (name == "iso-8859-1") {
            for (uint32_t c = 0; c < 256; ++c) add(c);
        } else if (name.rfind("utf", 0) == 0) {
            // Samples for each UTF-8 length from one to four bytes, with U+FFFD as a genuine
            // character, the highest code point, and zero at the end.
            for (uint32_t c : {0x41u, 0xE9u, 0x20ACu, 0xFFFDu, 0x1F600u, 0x10FFFFu, 0u}) add(c);
        } else {
            bool found = false;
            for (const ByteCharsetTable& t : kByteCharsetTables) {
                if (name != t.name) continue;
                found = true;
                for (int32_t c : t.codePoints) {
                    // A negative entry marks a byte that has no character, so it adds nothing to
                    // the repertoire.
                    if (c >= 0) add(static_cast<uint32_t>(c));
                }
            }
            ASSERT_TRUE(found) << name;
        }
        std::string bytes = encode(cs.get(), text);
        EXPECT_EQ(decode(cs.get(), bytes), text) << name;
        // Chunks of 3 bytes do not line up with 2-byte or 4-byte units, so units, surrogate pairs
        // and the mark at the front are cut between reads. A room of 5 still fits any one
        // character.
        EXPECT_EQ(decode(cs.get(), bytes, 3, 5), text) << name;
    }
}

// The committed tables are the generator's output, and leave undefined the
// bytes the published tables leave undefined.
TEST_F(CharsetCodersTest, TablesMatchTheirGenerator) {
    std::filesystem::path root = TARVEK_SOURCE_DIR;
    // Needs python3 on the path and the source directory that the build passes in as
    // TARVEK_SOURCE_DIR.
    std::string command = "python3 " + (root / "scripts" / "gen_charset_tables.py").string() + " --list";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char chunk[4096];
    // Reads up to the end of the output before pclose, so the script can finish writing and its
    // exit status tells whether it succeeded. popen itself can return a stream even when the
    // command cannot be run.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) listing.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0) << "the generator failed";
    std::istringstream lines(listing);
    std::string line;
    int tables = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // Lines are matched to tables by position, so the script must list the charsets in the
        // order of the array. Each line is a name followed by 256 decimal code points.
        const ByteCharsetTable& t = kByteCharsetTables[tables];
        EXPECT_EQ(name, t.name);
        for (int b = 0; b < 256; ++b) {
            int32_t c;
            fields >> c;
            EXPECT_EQ(t.codePoints[b], c) << name << " byte " << b;
        }
        ++tables;
    }
    EXPECT_EQ(tables, kByteCharsetCount);

    std::map<std::string, std::vector<int>> undefined;
    for (const ByteCharsetTable& t : kByteCharsetTables) {
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80) {
                // The lower half of each table has to be plain ASCII.
                EXPECT_EQ(t.codePoints[b], b) << t.name;
            }
            if (t.codePoints[b] < 0) undefined[t.name].push_back(b);
            EXPECT_LE(t.codePoints[b], 0xFFFE) << t.name;
        }
    }
    // Bytes were collected in ascending order, so the list can be compared directly without
    // sorting.
    EXPECT_EQ(undefined["cp1252"], (std::vector<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
    for (const char* name : {"iso-8859-2", "iso-8859-4", "iso-8859-5", "iso-8859-9", "iso-8859-10", "iso-8859-13",
                             "iso-8859-14", "iso-8859-15", "iso-8859-16", "cp1256", "cp437"}) {
        EXPECT_TRUE(undefined[name].empty()) << name;
    }
}

}  // namespace
}  // namespace tarvek::qzp
