/*
 * Converts between the bytes of a charset and internal UTF-8 text, one pair of windows at a time.
 * A decode or encode call moves both positions as far as it can and returns OUTPUT_FULL or
 * INPUT_EXHAUSTED, so that the caller can drain or refill and call again. Bytes left unread at the
 * end of an input window must come first in the next one. Decoders send bad input through
 * badSequence; encoders other than UTF-8 read through readTextChar. Byte-order-mark and
 * bad-sequence flags live between calls, so one object serves one stream.
 */
#include "modules/CharsetCoders.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kernel/KernelError.h"
#include "modeler/Utf8.h"

namespace tarvek::qzp {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
// One top bit per byte: a word that ANDs to zero with this holds eight ASCII bytes, whatever the
// machine's byte order.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline bool isContinuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// Writes a code point when its UTF-8 form fits into the output room.
inline bool putCodePoint(CoderBuffer& out, uint32_t c) {
    if (out.remaining() < static_cast<size_t>(utf8EncodedLength(c))) return false;
    out.position = encodeUtf8(c, out.position);
    return true;
}

// Copies ASCII runs eight bytes at a time while both windows have room.
inline void copyAsciiRuns(CoderBuffer& in, CoderBuffer& out) {
    // Works on whole words only, so a tail of fewer than eight bytes, or up to seven ASCII bytes
    // before a non-ASCII one, is left to the caller.
    const char* p = in.position;
    char* o = out.position;
    while (in.limit - p >= 8 && out.limit - o >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & kHighBits) break;
        std::memcpy(o, p, 8);
        p += 8;
        o += 8;
    }
    in.position = const_cast<char*>(p);
    out.position = o;
}

// Copies ASCII and well-formed two- and three-byte sequences (no surrogate,
// no overlong form) while they fit; stops at anything else, which the caller
// handles one character at a time.
inline void copyWellFormedUtf8(CoderBuffer& in, CoderBuffer& out) {
    auto* p = reinterpret_cast<const unsigned char*>(in.position);
    const auto* limit = reinterpret_cast<const unsigned char*>(in.limit);
    char* o = out.position;
    char* outLimit = out.limit;
    auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    for (;;) {
#ifdef __SSE2__
        if (limit - p >= 16 && outLimit - o >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            int high = _mm_movemask_epi8(v);
            // All 16 bytes fit the room; only the ASCII ones count as written.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            // The mask has one bit per byte, lowest address first, so its trailing zeros count the
            // leading ASCII bytes: 'a', 'b', 0xC3 gives 2. Zero is tested first because
            // __builtin_ctz is undefined for it.
            int ascii = high ? __builtin_ctz(static_cast<unsigned>(high)) : 16;
            p += ascii;
            o += ascii;
            if (ascii == 16) continue;
        }
#endif
        if (p == limit) break;
        unsigned char b = *p;
        ptrdiff_t left = limit - p;
        ptrdiff_t room = outLimit - o;
        if (b < 0x80) {
            if (room < 1) break;
            *o++ = static_cast<char>(b);
            ++p;
        } else if (b >= 0xC2 && b < 0xE0 && left >= 2 && room >= 2 && continuation(p[1])) {
            // Lead bytes 0xC0 and 0xC1 could only start overlong forms and were kept out above, so
            // the value needs no check here.
            std::memcpy(o, p, 2);
            o += 2;
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0 && left >= 3 && room >= 3 && continuation(p[1]) && continuation(p[2])) {
            uint32_t c = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC and passes. E0 80 80 gives 0 and ED A0
            // 80 gives 0xD800; both stay unread for Utf8Decoder::decode to judge.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
            std::memcpy(o, p, 3);
            o += 3;
            p += 3;
        } else {
            break;
        }
    }
    in.position = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
    out.position = o;
}

inline uint32_t read16(const char* p, bool little) {
    // The unsigned casts keep bytes from 0x80 up from sign-extending into the upper bits. Bytes 20
    // AC read as 0x20AC big-endian and 0xAC20 little-endian.
    auto b0 = static_cast<unsigned char>(p[0]);
    auto b1 = static_cast<unsigned char>(p[1]);
    return little ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
}

inline uint32_t read32(const char* p, bool little) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t b = static_cast<unsigned char>(p[little ? 3 - k : k]);
        v = (v << 8) | b;
    }
    return v;
}

inline char* write16(char* o, uint32_t u, bool little) {
    char hi = static_cast<char>(u >> 8);
    char lo = static_cast<char>(u);
    o[0] = little ? lo : hi;
    o[1] = little ? hi : lo;
    return o + 2;
}

inline char* write32(char* o, uint32_t u, bool little) {
    for (int k = 0; k < 4; ++k) {
        char b = static_cast<char>(u >> (8 * (3 - k)));
        o[little ? 3 - k : k] = b;
    }
    return o + 4;
}

// The character of internal text at the window's position for the encoders
// other than UTF-8: what cannot be a character (a malformed sequence, a five-
// or six-byte form) reads as U+FFFD, and the step is the length its first
// byte fixes, so that encoding always advances.
inline int32_t readTextChar(const CoderBuffer& in, int& length) {
    // A result of -2, for an empty window or a cut character, is handed on unchanged; callers must
    // test for it before stepping by length.
    int32_t c = decodeUtf8Char(in.position, in.limit, length);
    if (c == -1 || c > 0x10FFFF) return static_cast<int32_t>(kReplacementCharacter);
    return c;
}

[[noreturn]] void throwUnmappable(int32_t c) {
    throw kernelError(QZ_ERROR_MODELER, "Cannot encode unicode character number ", c, "' in the given charset");
}

}  // namespace

CoderBuffer::CoderBuffer(size_t capacity)
    : start(new char[capacity]), position(start), limit(start + capacity), end(limit), ownsArray(true) {}

CoderBuffer::CoderBuffer(char* begin, char* end_)
    : start(begin), position(begin), limit(end_), end(end_), ownsArray(false) {}

CoderBuffer::~CoderBuffer() {
    if (ownsArray) delete[] start;
}

// The input moves only after the replacement is written, so after false the caller can return
// OUTPUT_FULL and meet the same sequence again. The message callback is expected to throw, which
// leaves in.position at the bad bytes; if it returned, they would be skipped as under IGNORE.
template <class Message>
bool VCharsetDecoder::badSequence(CoderBuffer& in, CoderBuffer& out, size_t n, Message message) {
    switch (malformedAction_) {
        case IGNORE:
            break;
        case REPLACE:
            if (!putCodePoint(out, kReplacementCharacter)) return false;
            break;
        default:
            message();
    }
    in.position += n;
    return true;
}

// ---- UTF-8

CoderResult Utf8Decoder::decode(CoderBuffer& in, CoderBuffer& out, bool final) {
    if (!bomChecked_) {
        int n;
        int32_t c = decodeUtf8Char(in.position, in.limit, n);
        // A result of -2 means the window is empty or ends inside the first character, say after
        // EF BB, so the check waits for a later call. Any other result settles it, and a U+FEFF
        // further on stays in the text.
        if (c != -2) {
            if (c == 0xFEFF) in.position += 3;
            bomChecked_ = true;
        }
    }
    // The rest of a bad sequence cut by the previous window was handled with
    // its start, so that where the input is split changes nothing.
    if (inBadSequence_) {
        while (in.position < in.limit && isContinuation(*in.position)) ++in.position;
        if (in.position == in.limit && !final) return INPUT_EXHAUSTED;
        inBadSequence_ = false;
    }
    for (;;) {
        copyWellFormedUtf8(in, out);
        // What the fast path leaves: four-byte forms, bad input, a cut
        // sequence, or too little room.
        int n;
        int32_t c = decodeUtf8Char(in.position, in.limit, n);
        if (isScalarValue(c)) {
            if (out.remaining() < static_cast<size_t>(n)) return OUTPUT_FULL;
            std::memcpy(out.position, in.position, static_cast<size_t>(n));
            out.position += n;
            in.position += n;
            continue;
        }
        // A cut sequence stays in the input until more bytes arrive; in the final window it falls
        // through and counts as bad.
        if (in.remaining() == 0 || (c == -2 && !final)) return INPUT_EXHAUSTED;
        // The first byte and all continuation bytes after it make one bad sequence, whatever
        // length the lead announced. E2 82 41 gives bad = 2, so one replacement and then 'A'.
        size_t bad = 1;
        while (in.position + bad < in.limit && isContinuation(in.position[bad])) ++bad;
        // Must be worked out before badSequence moves in.position. When true, the next window may
        // open with more continuation bytes of this sequence.
        const bool cut = !final && in.position + bad == in.limit;
        if (!badSequence(in, out, bad, [] {
                throw KernelError(QZ_ERROR_MODELER, "Unmappable or illegal character for charset UTF-8.");
            })) {
            return OUTPUT_FULL;
        }
        if (cut) {
            inBadSequence_ = true;
            return INPUT_EXHAUSTED;
        }
    }
}

VCharsetDecoder* Utf8Decoder::clone() const {
    auto* c = new Utf8Decoder(type());
    copyActions(*c);
    return c;
}

// Internal text is already UTF-8, so it is copied as raw bytes: malformed sequences pass through
// unchanged, the error actions play no part, and a character may be split between two output
// windows.
CoderResult Utf8Encoder::encode(CoderBuffer& in, CoderBuffer& out, bool) {
    if (!bomDone_) {
        if (out.remaining() < 3) return INPUT_EXHAUSTED;
        bomDone_ = true;
        if (writeBom_) out.position = encodeUtf8(0xFEFF, out.position);
    }
    size_t n = std::min(in.remaining(), out.remaining());
    // An empty window may have no array at all (memcpy takes no null pointer).
    if (n != 0) std::memcpy(out.position, in.position, n);
    in.position += n;
    out.position += n;
    return out.remaining() == 0 ? OUTPUT_FULL : INPUT_EXHAUSTED;
}

VCharsetEncoder* Utf8Encoder::clone() const {
    auto* c = new Utf8Encoder(type(), writeBom_);
    copyActions(*c);
    return c;
}

// ---- UTF-16

CoderResult Utf16Decoder::decode(CoderBuffer& in, CoderBuffer& out, bool final) {
    // With a single byte the check waits, and the loop below leaves that byte unread unless the
    // input is final.
    if (!bomChecked_ && in.remaining() >= 2) {
        bomChecked_ = true;
        auto b0 = static_cast<unsigned char>(in.position[0]);
        auto b1 = static_cast<unsigned char>(in.position[1]);
        if (b0 == 0xFF && b1 == 0xFE && configured_ != BIG_ENDIAN_ORDER) {
            current_ = LITTLE_ENDIAN_ORDER;
            in.position += 2;
        } else if (b0 == 0xFE && b1 == 0xFF && configured_ != LITTLE_ENDIAN_ORDER) {
            current_ = BIG_ENDIAN_ORDER;
            in.position += 2;
        }
    }
    const bool little = current_ == LITTLE_ENDIAN_ORDER;
    auto bad = [&](size_t n) {
        return badSequence(in, out, n, [] { throw KernelError(QZ_ERROR_MODELER, "Illegal sequence for UTF-16"); });
    };
    for (;;) {
        size_t left = in.remaining();
        if (left < 2) {
            if (left == 0 || !final) return INPUT_EXHAUSTED;
            if (!bad(1)) return OUTPUT_FULL;
            continue;
        }
        uint32_t u = read16(in.position, little);
        if (u < 0x80 && out.remaining() != 0) {
            *out.position++ = static_cast<char>(u);
            in.position += 2;
        } else if (u < 0xD800 || u > 0xDFFF) {
            if (!putCodePoint(out, u)) return OUTPUT_FULL;
            in.position += 2;
        } else if (u >= 0xDC00) {
            if (!bad(2)) return OUTPUT_FULL;
        } else if (left >= 4) {
            uint32_t v = read16(in.position + 2, little);
            // If the second unit is no low surrogate, only the first is dropped, since the second
            // may be a character itself: under REPLACE, D800 0041 gives U+FFFD and then 'A'.
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (!putCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00))) return OUTPUT_FULL;
                in.position += 4;
            } else if (!bad(2)) {
                return OUTPUT_FULL;
            }
        } else {
            if (!final) return INPUT_EXHAUSTED;
            // The input ends in a high surrogate. If one odd byte follows it, the next round
            // handles that as a bad sequence of its own.
            if (!bad(2)) return OUTPUT_FULL;
        }
    }
}

VCharsetDecoder* Utf16Decoder::clone() const {
    // Passing configured_ rather than current_ keeps an order picked up from a mark out of the
    // clone.
    auto* c = new Utf16Decoder(type(), configured_);
    copyActions(*c);
    return c;
}

CoderResult Utf16Encoder::encode(CoderBuffer& in, CoderBuffer& out, bool) {
    const bool little = configured_ == LITTLE_ENDIAN_ORDER;
    if (!bomDone_) {
        if (out.remaining() < 2) return INPUT_EXHAUSTED;
        bomDone_ = true;
        if (writeBom_) out.position = write16(out.position, 0xFEFF, little);
    }
    while (out.remaining() >= 2) {
        // ASCII runs, one unit per byte.
        for (size_t k = std::min(in.remaining(), out.remaining() / 2);
             k != 0 && static_cast<unsigned char>(*in.position) < 0x80; --k) {
            out.position = write16(out.position, static_cast<unsigned char>(*in.position++), little);
        }
        if (out.remaining() < 2) break;
        int n;
        int32_t c = readTextChar(in, n);
        if (c == -2) return INPUT_EXHAUSTED;
        if (c > 0xFFFF) {
            // A surrogate pair is written whole or not at all, so OUTPUT_FULL may come back with
            // two or three bytes still free.
            if (out.remaining() < 4) return OUTPUT_FULL;
            // 0x1F600 gives v = 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 make
            // D83D DE00.
            uint32_t v = static_cast<uint32_t>(c) - 0x10000;
            out.position = write16(out.position, 0xD800 + (v >> 10), little);
            out.position = write16(out.position, 0xDC00 + (v & 0x3FF), little);
        } else {
            out.position = write16(out.position, static_cast<uint32_t>(c), little);
        }
        in.position += n;
    }
    return OUTPUT_FULL;
}

VCharsetEncoder* Utf16Encoder::clone() const {
    auto* c = new Utf16Encoder(type(), configured_, writeBom_);
    copyActions(*c);
    return c;
}

// ---- UTF-32

CoderResult Utf32Decoder::decode(CoderBuffer& in, CoderBuffer& out, bool final) {
    if (!bomChecked_ && in.remaining() >= 4) {
        bomChecked_ = true;
        if (std::memcmp(in.position, "\xFF\xFE\x00\x00", 4) == 0 && configured_ != BIG_ENDIAN_ORDER) {
            current_ = LITTLE_ENDIAN_ORDER;
            in.position += 4;
        } else if (std::memcmp(in.position, "\x00\x00\xFE\xFF", 4) == 0 && configured_ != LITTLE_ENDIAN_ORDER) {
            current_ = BIG_ENDIAN_ORDER;
            in.position += 4;
        }
    }
    const bool little = current_ == LITTLE_ENDIAN_ORDER;
    auto bad = [&](size_t n) {
        return badSequence(in, out, n, [] { throw KernelError(QZ_ERROR_MODELER, "Illegal sequence for UTF-32"); });
    };
    for (;;) {
        size_t left = in.remaining();
        if (left < 4) {
            if (left == 0 || !final) return INPUT_EXHAUSTED;
            // The one to three leftover bytes form a single bad sequence, where UTF-16 can need
            // two steps for its leftovers.
            if (!bad(left)) return OUTPUT_FULL;
            continue;
        }
        uint32_t u = read32(in.position, little);
        if (isScalarValue(u)) {
            if (!putCodePoint(out, u)) return OUTPUT_FULL;
            in.position += 4;
        } else if (!bad(4)) {
            return OUTPUT_FULL;
        }
    }
}

VCharsetDecoder* Utf32Decoder::clone() const {
    auto* c = new Utf32Decoder(type(), configured_);
    copyActions(*c);
    return c;
}

CoderResult Utf32Encoder::encode(CoderBuffer& in, CoderBuffer& out, bool) {
    const bool little = configured_ == LITTLE_ENDIAN_ORDER;
    if (!bomDone_) {
        if (out.remaining() < 4) return INPUT_EXHAUSTED;
        bomDone_ = true;
        if (writeBom_) out.position = write32(out.position, 0xFEFF, little);
    }
    while (out.remaining() >= 4) {
        int n;
        int32_t c = readTextChar(in, n);
        if (c == -2) return INPUT_EXHAUSTED;
        out.position = write32(out.position, static_cast<uint32_t>(c), little);
        in.position += n;
    }
    return OUTPUT_FULL;
}

VCharsetEncoder* Utf32Encoder::clone() const {
    auto* c = new Utf32Encoder(type(), configured_, writeBom_);
    copyActions(*c);
    return c;
}

// ---- ISO-8859-1

CoderResult Latin1Decoder::decode(CoderBuffer& in, CoderBuffer& out, bool) {
    // Each byte value is its own code point, so there is no bad input and no state between calls.
    // Bytes from 0x80 up grow to two bytes of UTF-8, E9 becoming C3 A9.
    for (;;) {
        copyAsciiRuns(in, out);
        if (in.remaining() == 0) return INPUT_EXHAUSTED;
        if (!putCodePoint(out, static_cast<unsigned char>(*in.position))) return OUTPUT_FULL;
        ++in.position;
    }
}

VCharsetDecoder* Latin1Decoder::clone() const {
    auto* c = new Latin1Decoder(type());
    copyActions(*c);
    return c;
}

CoderResult Latin1Encoder::encode(CoderBuffer& in, CoderBuffer& out, bool) {
    while (out.remaining() != 0) {
        int n;
        int32_t c = readTextChar(in, n);
        if (c == -2) return INPUT_EXHAUSTED;
        // A malformed sequence arrives here as U+FFFD, so it falls under the unmappable action,
        // not the malformed one.
        if (c <= 0xFF) {
            *out.position++ = static_cast<char>(c);
        } else if (unmappableAction() == REPLACE) {
            *out.position++ = '?';
        } else if (unmappableAction() != IGNORE) {
            throwUnmappable(c);
        }
        in.position += n;
    }
    return OUTPUT_FULL;
}

VCharsetEncoder* Latin1Encoder::clone() const {
    auto* c = new Latin1Encoder(type());
    copyActions(*c);
    return c;
}

// ---- single-byte tables

CoderResult ByteDecoder::decode(CoderBuffer& in, CoderBuffer& out, bool) {
    while (in.remaining() != 0) {
        auto b = static_cast<unsigned char>(*in.position);
        // A negative entry goes to badSequence, so the malformed action, not the unmappable one,
        // decides what becomes of an unassigned byte.
        int32_t c = table_[b];
        if (c >= 0 && c < 0x80 && out.remaining() != 0) {
            *out.position++ = static_cast<char>(c);
            ++in.position;
        } else if (c >= 0) {
            if (!putCodePoint(out, static_cast<uint32_t>(c))) return OUTPUT_FULL;
            ++in.position;
        } else if (!badSequence(in, out, 1, [b] {
                       throw kernelError(QZ_ERROR_MODELER, "Cannot decode byte '", static_cast<int>(b),
                                         "' to a valid unicode character");
                   })) {
            return OUTPUT_FULL;
        }
    }
    return INPUT_EXHAUSTED;
}

VCharsetDecoder* ByteDecoder::clone() const {
    auto* c = new ByteDecoder(type(), table_);
    copyActions(*c);
    return c;
}

// Works in two passes: the first gives each high byte in use an offset into pages_, the second
// fills in the bytes. If pages 0x00 and 0x20 are the first two met, in that order, they get
// offsets 0 and 256, and U+20AC lands at 256 + 0xAC = 428. Table entries must stay below 0x10000,
// as pageIndex_ has 256 slots.
void ByteEncoder::buildReverseTable() {
    constexpr uint32_t kNoPage = 0xFFFFFFFF;
    std::fill(std::begin(pageIndex_), std::end(pageIndex_), kNoPage);
    uint32_t nextPage = 0;
    for (int b = 0; b < 256; ++b) {
        int32_t c = table_[b];
        if (c < 0) continue;
        uint32_t& page = pageIndex_[static_cast<uint32_t>(c) >> 8];
        if (page == kNoPage) {
            page = nextPage;
            nextPage += 256;
        }
    }
    // Zero marks a code point without a byte, so encode has to treat U+0000 apart.
    pages_.assign(nextPage, 0);
    for (int b = 0; b < 256; ++b) {
        int32_t c = table_[b];
        // If two bytes share a code point, the higher byte wins.
        if (c >= 0) pages_[pageIndex_[static_cast<uint32_t>(c) >> 8] + (c & 0xFF)] = static_cast<uint8_t>(b);
    }
}

CoderResult ByteEncoder::encode(CoderBuffer& in, CoderBuffer& out, bool) {
    // Must come before any use of pageIndex_, which holds zeros, not the no-page mark, until the
    // table is built. The pages do not change afterwards, so asciiPage stays valid through the
    // loop.
    if (pages_.empty()) buildReverseTable();
    const uint8_t* asciiPage = pageIndex_[0] == 0xFFFFFFFF ? nullptr : pages_.data() + pageIndex_[0];
    while (out.remaining() != 0) {
        if (asciiPage) {
            // Runs of ASCII characters that the page of U+0000..U+00FF maps.
            const char* p = in.position;
            char* o = out.position;
            const char* stop = p + std::min(in.remaining(), out.remaining());
            for (; p < stop; ++p) {
                auto b = static_cast<unsigned char>(*p);
                // The run stops at a character the charset lacks, and the general path below
                // applies the unmappable action to it.
                if (b >= 0x80 || (asciiPage[b] == 0 && b != 0)) break;
                *o++ = static_cast<char>(asciiPage[b]);
            }
            in.position = const_cast<char*>(p);
            out.position = o;
            if (out.remaining() == 0) break;
        }
        int n;
        int32_t c = readTextChar(in, n);
        if (c == -2) return INPUT_EXHAUSTED;
        // The bound keeps the index within the 256 slots: 0x10000 >> 8 would already be 256.
        uint32_t page = c > 0xFFFE ? 0xFFFFFFFF : pageIndex_[static_cast<uint32_t>(c) >> 8];
        uint8_t byte = page == 0xFFFFFFFF ? 0 : pages_[page + (c & 0xFF)];
        if (byte != 0 || c == 0) {
            *out.position++ = static_cast<char>(byte);
        } else if (unmappableAction() == REPLACE) {
            *out.position++ = static_cast<char>(replacementByte_);
        } else if (unmappableAction() != IGNORE) {
            throwUnmappable(c);
        }
        // Replaced and ignored characters are consumed too; only a throw leaves the position where
        // it was.
        in.position += n;
    }
    return OUTPUT_FULL;
}

VCharsetEncoder* ByteEncoder::clone() const {
    // The clone shares the table by pointer, so the table must outlive both, but it builds its own
    // reverse pages on its first encode.
    auto* c = new ByteEncoder(type(), table_);
    copyActions(*c);
    return c;
}

}  // namespace tarvek::qzp
