#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modeler/Value.h"

namespace tarvek::qzp {

// A window on a byte array: coders read from position up to limit (and move
// position past what they consumed) or write at position, never beyond limit.
// A buffer made with a capacity owns its array; one laid over memory held
// elsewhere does not.
struct CoderBuffer {
    char* start;
    char* position;
    char* limit;
    char* end;
    bool ownsArray;

    // An owned array of `capacity` bytes; the window is the whole array.
    explicit CoderBuffer(size_t capacity);
    // A window over [begin, end), not owned.
    CoderBuffer(char* begin, char* end);
    ~CoderBuffer();
    CoderBuffer(const CoderBuffer&) = delete;
    CoderBuffer& operator=(const CoderBuffer&) = delete;

    size_t remaining() const { return static_cast<size_t>(limit - position); }
    size_t capacity() const { return static_cast<size_t>(end - start); }
};

enum CoderResult : int { OUTPUT_FULL = 0, INPUT_EXHAUSTED = 1 };

// What a coder does with bad input or an unmappable character; any value but
// IGNORE and REPLACE reports.
enum CodingErrorAction : int32_t { IGNORE = 0, REPLACE = 1, REPORT = 2 };

enum ByteOrder : int32_t { UNSPECIFIED = 0, BIG_ENDIAN_ORDER = 1, LITTLE_ENDIAN_ORDER = 2 };

// Reads one character of internal UTF-8 text in [p, limit): the code point;
// -2 when the window is shorter than the length the first byte fixes; -1 for a
// stray continuation byte, 0xFE, 0xFF, a bad following byte or an overlong
// form. Five- and six-byte forms are read. `length` receives the length the
// first byte fixes (callers step by it).
inline int32_t decodeUtf8Char(const char* p, const char* limit, int& length) {
    static constexpr uint32_t kLeast[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    static constexpr unsigned char kPayloadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    if (p >= limit) {
        length = 0;
        return -2;
    }
    unsigned char lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    int n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6 : 1;
    length = n;
    if (limit - p < n) return -2;
    if (n == 1) return -1;  // a continuation byte, 0xFE or 0xFF
    uint32_t c = lead & kPayloadMask[n];
    for (int k = 1; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(p[k]);
        if ((b & 0xC0) != 0x80) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < kLeast[n]) return -1;  // overlong
    return static_cast<int32_t>(c);
}

// Whether c is a Unicode scalar value (0 to 0x10FFFF outside the surrogates).
inline bool isScalarValue(int64_t c) { return c >= 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Turns bytes of a charset into internal UTF-8 text, incrementally. A coder
// belongs to one stream; the charset's prototype is only cloned.
class VCharsetDecoder : public Reference {
public:
    explicit VCharsetDecoder(Type* type) : Reference(type) {}

    // Decodes from `in` into `out`; `final` once the source has ended, so
    // that an incomplete sequence at the very end is bad input.
    virtual CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) = 0;
    // A new decoder of the same class and settings in its initial state.
    virtual VCharsetDecoder* clone() const = 0;
    // Forgets the byte-order mark handling.
    virtual void reset() {}

    CodingErrorAction malformedAction() const { return malformedAction_; }
    CodingErrorAction unmappableAction() const { return unmappableAction_; }
    void setMalformedAction(CodingErrorAction a) { malformedAction_ = a; }
    void setUnmappableAction(CodingErrorAction a) { unmappableAction_ = a; }

protected:
    // Handles a bad sequence of n bytes at in.position under the malformed
    // action: false (nothing consumed) when a replacement does not fit.
    template <class Message>
    bool badSequence(CoderBuffer& in, CoderBuffer& out, size_t n, Message message);
    void copyActions(VCharsetDecoder& to) const {
        to.malformedAction_ = malformedAction_;
        to.unmappableAction_ = unmappableAction_;
    }

private:
    CodingErrorAction malformedAction_ = REPLACE;
    CodingErrorAction unmappableAction_ = REPLACE;
};

// Turns internal UTF-8 text into bytes of a charset, incrementally.
class VCharsetEncoder : public Reference {
public:
    explicit VCharsetEncoder(Type* type) : Reference(type) {}

    // Encodes from `in` into `out`; the flag is ignored (internal text has
    // no state to finish).
    virtual CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) = 0;
    virtual VCharsetEncoder* clone() const = 0;
    // Writes the byte-order mark again at the next encode (when it writes one).
    virtual void reset() {}

    CodingErrorAction malformedAction() const { return malformedAction_; }
    CodingErrorAction unmappableAction() const { return unmappableAction_; }
    void setMalformedAction(CodingErrorAction a) { malformedAction_ = a; }
    void setUnmappableAction(CodingErrorAction a) { unmappableAction_ = a; }

protected:
    void copyActions(VCharsetEncoder& to) const {
        to.malformedAction_ = malformedAction_;
        to.unmappableAction_ = unmappableAction_;
    }

private:
    CodingErrorAction malformedAction_ = REPLACE;
    CodingErrorAction unmappableAction_ = REPLACE;
};

class Utf8Decoder final : public VCharsetDecoder {
public:
    using VCharsetDecoder::VCharsetDecoder;
    CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetDecoder* clone() const override;
    void reset() override {
        bomChecked_ = false;
        inBadSequence_ = false;
    }

private:
    bool bomChecked_ = false;
    // A bad sequence reached the end of a window that was not the last: the
    // continuation bytes that open the next window still belong to it.
    bool inBadSequence_ = false;
};

class Utf8Encoder final : public VCharsetEncoder {
public:
    Utf8Encoder(Type* type, bool writeBom) : VCharsetEncoder(type), writeBom_(writeBom) {}
    CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetEncoder* clone() const override;
    void reset() override { bomDone_ = false; }

private:
    bool writeBom_;
    bool bomDone_ = false;
};

// The state the UTF-16 and UTF-32 decoders share: the configured byte order
// and the one in use. A mark of the other order is a character for the fixed
// orders; UNSPECIFIED follows the mark, else reads big-endian.
class UnitDecoder : public VCharsetDecoder {
public:
    UnitDecoder(Type* type, ByteOrder order) : VCharsetDecoder(type), configured_(order), current_(order) {}
    void reset() override { bomChecked_ = false; }

protected:
    ByteOrder configured_;
    ByteOrder current_;
    bool bomChecked_ = false;
};

// The state the UTF-16 and UTF-32 encoders share: the byte order (big-endian
// for UNSPECIFIED) and whether a mark is written before the first unit.
class UnitEncoder : public VCharsetEncoder {
public:
    UnitEncoder(Type* type, ByteOrder order, bool writeBom)
        : VCharsetEncoder(type), configured_(order), writeBom_(writeBom) {}
    void reset() override { bomDone_ = false; }

protected:
    ByteOrder configured_;
    bool writeBom_;
    bool bomDone_ = false;
};

class Utf16Decoder final : public UnitDecoder {
public:
    using UnitDecoder::UnitDecoder;
    CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetDecoder* clone() const override;
};

class Utf16Encoder final : public UnitEncoder {
public:
    using UnitEncoder::UnitEncoder;
    CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetEncoder* clone() const override;
};

class Utf32Decoder final : public UnitDecoder {
public:
    using UnitDecoder::UnitDecoder;
    CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetDecoder* clone() const override;
};

class Utf32Encoder final : public UnitEncoder {
public:
    using UnitEncoder::UnitEncoder;
    CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetEncoder* clone() const override;
};

class Latin1Decoder final : public VCharsetDecoder {
public:
    using VCharsetDecoder::VCharsetDecoder;
    CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetDecoder* clone() const override;
};

class Latin1Encoder final : public VCharsetEncoder {
public:
    using VCharsetEncoder::VCharsetEncoder;
    CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetEncoder* clone() const override;
};

// A single-byte charset through its table of 256 code points (-1: none).
class ByteDecoder final : public VCharsetDecoder {
public:
    ByteDecoder(Type* type, const int32_t* table) : VCharsetDecoder(type), table_(table) {}
    CoderResult decode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetDecoder* clone() const override;

private:
    const int32_t* table_;
};

// Inverts the table on its first encode: 256-byte pages of bytes indexed by
// the high byte of a code point.
class ByteEncoder final : public VCharsetEncoder {
public:
    ByteEncoder(Type* type, const int32_t* table) : VCharsetEncoder(type), table_(table) {}
    CoderResult encode(CoderBuffer& in, CoderBuffer& out, bool final) override;
    VCharsetEncoder* clone() const override;

private:
    void buildReverseTable();

    const int32_t* table_;
    uint32_t pageIndex_[256] = {};
    std::vector<uint8_t> pages_;
    uint8_t replacementByte_ = '?';
};

}  // namespace tarvek::qzp
