/*
 * Text passes through two stages: the write methods append to text_, encodePending turns that into
 * bytes in bytes_, and writePending hands those to the sink. Either stage may stop early or throw,
 * so whatever it did not consume moves to the front of its buffer and goes out first next time.
 * sink_ doubles as the open flag: once close has reset it, writes throw, while flush and close
 * return quietly.
 */
#include "modules/StreamWriter.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/ModuleRegistry.h"

namespace tarvek::qzp {

namespace {

// Room a number's text needs at most.
constexpr size_t kNumberRoom = 32;

// Moves [from, to) to the start of the buffer and puts its position after it.
void keepAtStart(CoderBuffer& buffer, const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    // The two ranges may overlap, which memmove allows and memcpy does not. With 10 bytes held and
    // 6 consumed, the last 4 move to the front and position becomes start + 4.
    std::memmove(buffer.start, from, n);
    buffer.position = buffer.start + n;
}

}  // namespace

VStreamWriter::VStreamWriter(Type* type, VOutputStream* sink, bool buffered, VCharsetEncoder* encoder)
    : Reference(type), sink_(sink), encoder_(encoder), buffered_(buffered), text_(kBufferSize), bytes_(kBufferSize) {}

VStreamWriter::~VStreamWriter() {
    try {
        close();
    } catch (...) {
        // A failing close of a forgotten writer has no one to report to.
    }
}

VString* VStreamWriter::toString() { return describeStream(type()->runtime(), "stream-writer", sink_.get()); }

void VStreamWriter::checkOpen() const {
    if (!sink_) throw KernelError(QZ_ERROR_MODELER, "Stream closed");
}

// The encoder advances a separate view of the text, so in.position marks how far it got even when
// encoding or writing throws. Both exits keep the rest, so consumed text is not encoded twice. New
// bytes go after any the sink has not yet taken.
void VStreamWriter::encodePending(bool final) {
    CoderBuffer in(text_.start, text_.position);
    try {
        bytes_.limit = bytes_.end;
        while (encoder_->encode(in, bytes_, final) == OUTPUT_FULL) {
            const char* before = bytes_.position;
            writePending();
            // A sink that takes nothing from a full buffer would loop for ever.
            if (bytes_.position == before) {
                errno = EIO;
                throwIoError();
            }
        }
    } catch (...) {
        keepAtStart(text_, in.position, in.limit);
        throw;
    }
    keepAtStart(text_, in.position, in.limit);
}

void VStreamWriter::writePending() {
    CoderBuffer out(bytes_.start, bytes_.position);
    try {
        // Until the sink has taken everything or takes nothing more.
        while (out.remaining() != 0 && sink_->writeBytes(out) > 0) {
        }
    } catch (...) {
        keepAtStart(bytes_, out.position, out.limit);
        throw;
    }
    keepAtStart(bytes_, out.position, out.limit);
}

void VStreamWriter::flush() {
    if (!sink_) return;
    encodePending(false);
    writePending();
}

void VStreamWriter::close() {
    if (!sink_) return;
    // The order matters: the final encode can still produce bytes, and these must reach the sink
    // before it is closed. If a step throws, sink_ stays set and the writer still counts as open.
    encodePending(true);
    writePending();
    sink_->close();
    sink_.reset();
}

void VStreamWriter::writeChars(const char* begin, const char* end) {
    checkOpen();
    while (begin < end) {
        size_t n = std::min(static_cast<size_t>(end - begin), static_cast<size_t>(text_.end - text_.position));
        std::memcpy(text_.position, begin, n);
        text_.position += n;
        begin += n;
        // Emptying a full buffer at once leaves room for the next round of the loop, so text
        // longer than the buffer goes through in pieces.
        if (text_.position == text_.end) flush();
    }
    afterWrite();
}

void VStreamWriter::writeCString(const char* text) { writeChars(text, text + std::strlen(text)); }

void VStreamWriter::writeString(const VString& s) { writeChars(s.begin(), s.end()); }

void VStreamWriter::writeLineEnd() {
    static constexpr char kLineEnd[] = "\r\n";
    writeChars(kLineEnd, kLineEnd + 2);
}

void VStreamWriter::writeInt(int64_t value) {
    checkOpen();
    // Room is reserved first because the number is formatted straight into text_, without a
    // temporary string.
    reserveText(kNumberRoom);
    text_.position = std::to_chars(text_.position, text_.end, value).ptr;
    afterWrite();
}

void VStreamWriter::writeDouble(double value) {
    checkOpen();
    reserveText(kNumberRoom);
    text_.position = formatDouble(value, text_.position, text_.position + kNumberRoom);
    afterWrite();
}

void VStreamWriter::printValue(const Value& v) {
    switch (v.kind()) {
        case kNilKind:
            writeCString("nil");
            break;
        case kIntKind:
            writeInt(v.i);
            break;
        case kDoubleKind:
            writeDouble(v.d);
            break;
        default: {
            AutoRef<VString> s(v.toString(type()->runtime()));
            writeString(*s);
        }
    }
}

void VStreamWriter::print(Value* values, uint32_t n) {
    // Checked here as well as in each write, so that a closed writer fails even for n = 0 and
    // before toString runs on a value.
    checkOpen();
    for (uint32_t i = 0; i < n; ++i) printValue(values[i]);
}

void VStreamWriter::println(Value* values, uint32_t n) {
    print(values, n);
    writeLineEnd();
}

}  // namespace tarvek::qzp
