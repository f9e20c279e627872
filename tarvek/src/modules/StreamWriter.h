#pragma once

#include <cstdint>

#include "modeler/VString.h"
#include "modules/ByteStreams.h"
#include "modules/CharsetCoders.h"

namespace tarvek::qzp {

// Writes values as text to a byte sink through an encoder. Text is gathered
// in a 512 KiB buffer, encoded into a second one and handed to the sink on
// flush, when the text buffer is full, on close and at destruction; a writer
// that is not buffered flushes after every write. Lines end with "\r\n".
class VStreamWriter : public Reference {
public:
    static constexpr size_t kBufferSize = 524288;

    // Takes a count of the sink and of the encoder.
    VStreamWriter(Type* type, VOutputStream* sink, bool buffered, VCharsetEncoder* encoder);
    ~VStreamWriter() override;

    // "stream-writer with " and the sink's text; "stream-writer (closed)".
    VString* toString() override;
    // Writes what is pending, closes the sink and drops it; a second close
    // does nothing.
    void close();
    // Encodes the pending text and hands the bytes to the sink; nothing once
    // closed.
    void flush();
    void writeLineEnd();
    void writeChars(const char* begin, const char* end);
    void writeCString(const char* text);
    void writeString(const VString& s);
    void writeInt(int64_t value);
    void writeDouble(double value);
    // Each value's text in turn, nothing between them: nil, "%lld", the
    // double format, else the value's toString.
    void print(Value* values, uint32_t n);
    // print, then the line end.
    void println(Value* values, uint32_t n);

    bool isOpen() const { return static_cast<bool>(sink_); }

private:
    void checkOpen() const;
    void afterWrite() {
        if (!buffered_) flush();
    }
    // Makes room for n bytes of text.
    void reserveText(size_t n) {
        if (static_cast<size_t>(text_.end - text_.position) < n) flush();
    }
    void printValue(const Value& v);
    void encodePending(bool final);
    void writePending();

    AutoRef<VOutputStream> sink_;
    AutoRef<VCharsetEncoder> encoder_;
    bool buffered_;
    // Text not yet encoded: [start, position).
    CoderBuffer text_;
    // Bytes not yet written: [start, position).
    CoderBuffer bytes_;
};

}  // namespace tarvek::qzp
