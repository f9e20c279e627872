#pragma once

#include <cstdint>
#include <string>

#include "modeler/VString.h"
#include "modules/ByteStreams.h"
#include "modules/CharsetCoders.h"

namespace tarvek::qzp {

// Reads text from a byte source through a decoder: characters, lines, tokens
// separated by Unicode white space, and numbers. Bytes and decoded UTF-8 text
// are kept in two 512 KiB buffers; a refill decodes until the text buffer is
// full or the input has ended. Closed (by close or destruction) for good.
class VStreamReader : public Reference {
public:
    static constexpr size_t kBufferSize = 524288;

    // Takes a count of the source and of the decoder.
    VStreamReader(Type* type, VInputStream* source, VCharsetDecoder* decoder);
    ~VStreamReader() override;

    // "stream-reader with " and the source's text; "stream-reader (closed)".
    VString* toString() override;
    // Closes the source and drops it; a second close does nothing.
    void close();
    // Steps over up to n characters; returns how many.
    int64_t skip(int64_t n);
    // Up to n characters (fewer at the end of input).
    VString* read(int64_t n);
    // The next token, and the white space after it consumed.
    VString* readString();
    // The rest of the line, without its line feed and a carriage return before it.
    VString* readln();
    int64_t readInt();
    double readDouble();
    // Whether no character is left.
    bool eof();

private:
    void checkOpen() const {
        if (!source_) throwClosed();
    }
    [[noreturn]] static void throwClosed();
    // Keeps the unread text, then decodes more.
    void refill();
    // Whether a decoded character is there, refilling once when none is.
    bool available() {
        if (read_ < text_.position) return true;
        refill();
        return read_ < text_.position;
    }
    bool drained() const { return atEndOfInput_ && bytes_.remaining() == 0; }
    void skipWhiteSpace();
    void checkNotAtEnd();
    // Decodes until the number at the read position ends inside the decoded
    // text (or no more text will come); false when it fills the whole buffer.
    bool lookAheadForNumber();
    VString* builtString();
    // " (file 'data.txt', line 3)": where the read position is, for messages.
    std::string positionNote(const char* before);
    [[noreturn]] void throwEndOfFile();
    // Parses a number at the read position (the white space before and after
    // it consumed); fails with `failure` when none is there.
    template <class T, class Parse>
    T readNumber(Parse parse, const char* failure);

    AutoRef<VInputStream> source_;
    AutoRef<VCharsetDecoder> decoder_;
    AutoRef<VStringBuilder> builder_;
    // Undecoded bytes: [position, limit).
    CoderBuffer bytes_;
    // Decoded text: [read_, position); the decoder writes at position.
    CoderBuffer text_;
    char* read_;
    bool atEndOfInput_ = false;
    // Line feeds in the text that refills dropped from the front of the
    // buffer: with those still in the buffer before read_, the line.
    int64_t dropLines_ = 0;
    // Values read so far (tokens, lines, numbers), for the end-of-file message.
    int64_t values_ = 0;
    // The part of a token that a number read took, when the token goes on
    // after it ("5" of "5x"): a failing read of the rest quotes it whole.
    std::string numberPrefix_;
};

}  // namespace tarvek::qzp
