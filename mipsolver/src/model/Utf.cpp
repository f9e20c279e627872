/*
 * Converts text between UTF-16 and UTF-8 and checks UTF-8 for legality. Both converters work on
 * caller-owned buffers, advance the source and target pointers past what was fully converted, and
 * return a status telling why they stopped. A character that cannot be finished is left unread and
 * unwritten, so a caller can supply more input or room and call again. No terminator is written.
 */
#include "model/Utf.h"

namespace mipsolver {
namespace {

constexpr uint32_t kHighSurrogateStart = 0xD800;
constexpr uint32_t kHighSurrogateEnd = 0xDBFF;
constexpr uint32_t kLowSurrogateStart = 0xDC00;
constexpr uint32_t kLowSurrogateEnd = 0xDFFF;

// Trailing bytes that follow each lead byte.
constexpr int trailingBytes(uint8_t lead) {
    // Bytes 80 to BF also land here; they cannot start a sequence, and the legality test rejects
    // them as sequences of length 1.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// What the marker bits of a sequence of n + 1 bytes add to the value
// accumulated as value * 64 + byte over all its bytes.
constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// Indexed by the byte count of the sequence, so slots 0 and 1 add no marker; a two-byte sequence
// starts with C0 or'ed in.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// The legality test of a sequence of length bytes starting at s.
bool isLegalUtf8(const uint8_t* s, int length) {
    uint8_t a;
    const uint8_t* p = s + length;
    switch (length) {
        default:
            // Lengths 5 and 6, which the lead byte table can produce, end here.
            return false;
        case 4:
            // The bytes are checked from the last towards the first, each case falling through to
            // the one before it.
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 3:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 2:
            if ((a = *--p) > 0xBF) return false;
            switch (*s) {
                case 0xE0:
                    // E0 with a second byte below A0 would spell a value below 0x800, which fits
                    // in two bytes.
                    if (a < 0xA0) return false;
                    break;
                case 0xED:
                    // ED followed by A0 or more would encode a surrogate.
                    if (a > 0x9F) return false;
                    break;
                case 0xF0:
                    if (a < 0x90) return false;
                    break;
                case 0xF4:
                    // F4 followed by 90 or more would exceed 0x10FFFF.
                    if (a > 0x8F) return false;
                    break;
                default:
                    if (a < 0x80) return false;
            }
            [[fallthrough]];
        case 1:
            if (*s >= 0x80 && *s < 0xC2) return false;
    }
    return *s <= 0xF4;
}

}  // namespace

int Utf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, char** target, char* targetEnd, int mode) {
    int result = UtfOk;
    const char16_t* s = *source;
    char* t = *target;
    while (s < sourceEnd) {
        const char16_t* start = s;
        uint32_t ch = *s++;
        if (ch >= kHighSurrogateStart && ch <= kHighSurrogateEnd) {
            // A high surrogate at the end may have its partner in the next chunk, so it is handed
            // back in either mode.
            if (s >= sourceEnd) {
                s = start;
                result = UtfSourceExhausted;
                break;
            }
            const uint32_t next = *s;
            if (next >= kLowSurrogateStart && next <= kLowSurrogateEnd) {
                // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                ch = ((ch - kHighSurrogateStart) << 10) + (next - kLowSurrogateStart) + 0x10000;
                ++s;
            } else if (mode == UtfStrict) {
                s = start;
                result = UtfSourceIllegal;
                break;
            }
        } else if (mode == UtfStrict && ch >= kLowSurrogateStart && ch <= kLowSurrogateEnd) {
            s = start;
            result = UtfSourceIllegal;
            break;
        }
        const int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        // Room is checked for the whole character, so no partial sequence is written.
        if (targetEnd - t < bytes) {
            s = start;
            result = UtfTargetExhausted;
            break;
        }
        // The bytes are filled from the last to the first, six bits at a time; 0x1F600 becomes F0
        // 9F 98 80.
        t += bytes;
        switch (bytes) {
            case 4:
                *--t = static_cast<char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            case 3:
                *--t = static_cast<char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            case 2:
                *--t = static_cast<char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            case 1:
                *--t = static_cast<char>(ch | kFirstByteMark[bytes]);
        }
        t += bytes;
    }
    *source = s;
    *target = t;
    return result;
}

int Utf8ToUtf16(const char** source, const char* sourceEnd, char16_t** target, char16_t* targetEnd, int) {
    int result = UtfOk;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*source);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(sourceEnd);
    char16_t* t = *target;
    while (s < end) {
        const int extra = trailingBytes(*s);
        if (end - s < extra + 1) {
            result = UtfSourceExhausted;
            break;
        }
        if (!isLegalUtf8(s, extra + 1)) {
            result = UtfSourceIllegal;
            break;
        }
        uint32_t ch = 0;
        // For E2 82 AC the sum is 0xE412C; less the offset 0xE2080 this leaves 0x20AC.
        for (int k = 0; k <= extra; ++k) ch = (ch << 6) + s[k];
        ch -= kOffsets[extra];
        if (t >= targetEnd) {
            result = UtfTargetExhausted;
            break;
        }
        if (ch <= 0xFFFF) {
            *t++ = static_cast<char16_t>(ch);
        } else {
            // Both halves of a pair must fit, or neither is written.
            if (targetEnd - t < 2) {
                result = UtfTargetExhausted;
                break;
            }
            ch -= 0x10000;
            *t++ = static_cast<char16_t>((ch >> 10) + kHighSurrogateStart);
            *t++ = static_cast<char16_t>((ch & 0x3FF) + kLowSurrogateStart);
        }
        s += extra + 1;
    }
    *source = reinterpret_cast<const char*>(s);
    *target = t;
    return result;
}

// Checks the range without converting it; an empty range is valid, a sequence cut off at the end
// is not.
bool IsValidUtf8(const char* text, const char* end) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(end);
    while (s < e) {
        const int length = trailingBytes(*s) + 1;
        if (e - s < length || !isLegalUtf8(s, length)) return false;
        s += length;
    }
    return true;
}

}  // namespace mipsolver
