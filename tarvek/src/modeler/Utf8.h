#pragma once

#include <cstdint>

namespace tarvek::qzp {

// UTF-8 as QZP strings read it: the sequence length comes from the lead byte
// alone (0x00-0xBF and 0xFE-0xFF: 1, so a stray continuation byte counts as one
// character; then 2 to 6), following bytes are not checked, and 5- and 6-byte
// forms decode above U+10FFFF. Every reader here stops at the end of the text:
// a sequence cut short decodes from the bytes that are there.

inline int utf8SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    if (lead < 0xFE) return 6;
    return 1;
}

inline bool isUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point at p (p < end), and p moved past its sequence.
inline uint32_t decodeUtf8(const char*& p, const char* end) {
    static constexpr unsigned char kPayloadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    unsigned char lead = static_cast<unsigned char>(*p);
    int n = utf8SequenceLength(lead);
    uint32_t c = lead & kPayloadMask[n];
    if (n == 1) {
        ++p;
        return c;
    }
    const char* stop = end - p < n ? end : p + n;
    for (++p; p < stop; ++p) c = (c << 6) | (static_cast<unsigned char>(*p) & 0x3F);
    return c;
}

// p moved past the character that starts there, never beyond end.
inline const char* stepUtf8(const char* p, const char* end) {
    int n = utf8SequenceLength(static_cast<unsigned char>(*p));
    return end - p < n ? end : p + n;
}

// Bytes of the UTF-8 form of a code point (up to 6 for values above U+1FFFFF).
inline int utf8EncodedLength(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c <= 0xFFFF) return 3;
    if (c <= 0x1FFFFF) return 4;
    if (c <= 0x3FFFFFF) return 5;
    return 6;
}

// Writes the UTF-8 form of c at out and returns the position after it.
inline char* encodeUtf8(uint32_t c, char* out) {
    static constexpr unsigned char kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    int n = utf8EncodedLength(c);
    if (n == 1) {
        *out = static_cast<char>(c);
        return out + 1;
    }
    for (int k = n - 1; k > 0; --k) {
        out[k] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<char>(kLead[n] | c);
    return out + n;
}

}  // namespace tarvek::qzp
