#include "modules/StreamReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/CharacterPropertyTable.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/Utf8.h"

namespace tarvek::qzp {

namespace {

// The bytes a number the parsers accept can hold ("nan" and "inf" included).
// The longest character in UTF-8, in bytes.
constexpr ptrdiff_t kLongestCharacter = 4;

bool isNumberByte(char c) {
    switch (c) {
        case '+': case '-': case '.': case 'e': case 'E': case 'n': case 'a': case 'i': case 'f': return true;
        default: return c >= '0' && c <= '9';
    }
}

// Whether the character at p (p < end) is Unicode white space; `next`
// receives the position after it.
inline bool isWhiteSpaceAt(const char* p, const char* end, const char*& next) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
        next = p + 1;
        return b == ' ' || (b >= '\t' && b <= '\r');
    }
    next = p;
    return characterClass(decodeUtf8(next, end)) == kClassWhiteSpace;
}

// The longest token an error message quotes.
constexpr ptrdiff_t kTokenShown = 40;

}  // namespace

VStreamReader::VStreamReader(Type* type, VInputStream* source, VCharsetDecoder* decoder)
    : Reference(type),
      source_(source),
      decoder_(decoder),
      builder_(new VStringBuilder(type->runtime())),
      bytes_(kBufferSize),
      text_(kBufferSize),
      read_(text_.start) {
    bytes_.limit = bytes_.start;
}

VStreamReader::~VStreamReader() {
    try {
        close();
    } catch (...) {
        // A failing close of a forgotten reader has no one to report to.
    }
}

std::string VStreamReader::positionNote(const char* before) {
    const int64_t line = dropLines_ + std::count(text_.start, read_, '\n') + 1;
    return std::string(" (") + before + source_->origin() + ", line " + std::to_string(line) + ")";
}

void VStreamReader::throwEndOfFile() {
    throw KernelError(QZ_ERROR_MODELER, "End of file reached. (" + source_->origin() + ", after " +
                                            std::to_string(values_) + (values_ == 1 ? " value" : " values") +
                                            " read)");
}

VString* VStreamReader::toString() { return describeStream(type()->runtime(), "stream-reader", source_.get()); }

void VStreamReader::close() {
    if (!source_) return;
    read_ = text_.position = text_.start;
    bytes_.position = bytes_.limit = bytes_.start;
    dropLines_ = 0;
    source_->close();
    source_.reset();
}

void VStreamReader::throwClosed() { throw KernelError(QZ_ERROR_MODELER, "Stream closed"); }

void VStreamReader::refill() {
    dropLines_ += std::count(text_.start, read_, '\n');
    size_t unread = static_cast<size_t>(text_.position - read_);
    std::memmove(text_.start, read_, unread);
    read_ = text_.start;
    text_.position = text_.start + unread;
    for (;;) {
        if (decoder_->decode(bytes_, text_, atEndOfInput_) == OUTPUT_FULL) return;
        // A final decode consumes everything it can: nothing more will come.
        if (atEndOfInput_) return;
        size_t left = bytes_.remaining();
        std::memmove(bytes_.start, bytes_.position, left);
        bytes_.position = bytes_.start + left;
        bytes_.limit = bytes_.end;
        int64_t n = source_->readBytes(bytes_);
        bytes_.limit = bytes_.position;
        bytes_.position = bytes_.start;
        if (n == 0) atEndOfInput_ = true;
    }
}

void VStreamReader::skipWhiteSpace() {
    for (;;) {
        const char* p = read_;
        const char* end = text_.position;
        const char* next;
        while (p < end && isWhiteSpaceAt(p, end, next)) p = next;
        read_ = const_cast<char*>(p);
        if (p < end || !available()) return;
    }
}

void VStreamReader::checkNotAtEnd() {
    if (!available()) throwEndOfFile();
}

bool VStreamReader::lookAheadForNumber() {
    // Numbers have no length limit (a writer may give every digit), so the
    // text is decoded until the bytes a number can hold end before the end
    // of the decoded text; a refill keeps the unread text and fills the
    // buffer, so one is enough unless the number is longer than the buffer.
    for (;;) {
        const char* p = read_;
        while (p < text_.position && isNumberByte(*p)) ++p;
        if (p < text_.position || drained()) return true;
        const ptrdiff_t ahead = text_.position - read_;
        refill();
        if (text_.position - read_ > ahead) continue;
        // Nothing more was decoded: either no room is left for another
        // character (the number fills the buffer) or no text will come.
        return text_.end - text_.position >= kLongestCharacter;
    }
}

VString* VStreamReader::builtString() {
    return VString::make(type()->runtime(), builder_->begin(), builder_->end());
}

int64_t VStreamReader::skip(int64_t n) {
    checkOpen();
    numberPrefix_.clear();
    if (n < 0) throw KernelError(QZ_ERROR_MODELER, "Number of characters to skip cannot be negative");
    int64_t skipped = 0;
    while (skipped < n && available()) {
        read_ = const_cast<char*>(stepUtf8(read_, text_.position));
        ++skipped;
    }
    return skipped;
}

VString* VStreamReader::read(int64_t n) {
    checkOpen();
    numberPrefix_.clear();
    if (n < 0) throw KernelError(QZ_ERROR_MODELER, "Number of characters to read cannot be negative");
    builder_->clear();
    int64_t count = 0;
    while (count < n && available()) {
        const char* p = read_;
        while (count < n && p < text_.position) {
            p = stepUtf8(p, text_.position);
            ++count;
        }
        builder_->append(read_, p);
        read_ = const_cast<char*>(p);
    }
    return builtString();
}

VString* VStreamReader::readString() {
    checkOpen();
    numberPrefix_.clear();
    skipWhiteSpace();
    checkNotAtEnd();
    builder_->clear();
    bool done = false;
    while (!done && available()) {
        const char* p = read_;
        const char* next;
        while (p < text_.position) {
            if (isWhiteSpaceAt(p, text_.position, next)) {
                done = true;
                break;
            }
            p = next;
        }
        builder_->append(read_, p);
        read_ = const_cast<char*>(p);
    }
    skipWhiteSpace();
    ++values_;
    return builtString();
}

VString* VStreamReader::readln() {
    checkOpen();
    numberPrefix_.clear();
    checkNotAtEnd();
    builder_->clear();
    bool lineEnd = false;
    while (available()) {
        auto* lf = static_cast<char*>(std::memchr(read_, '\n', static_cast<size_t>(text_.position - read_)));
        if (lf) {
            builder_->append(read_, lf);
            read_ = lf + 1;
            lineEnd = true;
            break;
        }
        builder_->append(read_, text_.position);
        read_ = text_.position;
    }
    const char* end = builder_->end();
    if (lineEnd && end > builder_->begin() && end[-1] == '\r') --end;
    ++values_;
    return VString::make(type()->runtime(), builder_->begin(), end);
}

template <class T, class Parse>
T VStreamReader::readNumber(Parse parse, const char* failure) {
    checkOpen();
    skipWhiteSpace();
    // skipWhiteSpace stops at a character or at the end of input.
    if (read_ == text_.position) throwEndOfFile();
    const bool whole = lookAheadForNumber();
    const char* stop = read_;
    T value = whole ? parse(read_, text_.position, stop) : T();
    if (stop == read_) {
        // The message names the token as far as it is in the buffer: up to a
        // white space, at most kTokenShown bytes (cut at a character's start).
        const char* end = read_;
        const char* next;
        while (end < text_.position && end - read_ < kTokenShown && !isWhiteSpaceAt(end, text_.position, next)) {
            end = next;
        }
        const std::string token = numberPrefix_ + std::string(static_cast<const char*>(read_), end);
        throw KernelError(QZ_ERROR_MODELER, std::string(failure) + positionNote(("token '" + token + "', ").c_str()));
    }
    // A number that a letter or a point follows directly ("5" of "5x", of
    // "5.5" read as an int) leaves the rest of its token for the next read.
    // (The parsers take the blanks after a number with it.)
    const char* next;
    const auto last = static_cast<unsigned char>(stop[-1]);
    const bool blankBefore = last == ' ' || (last >= '\t' && last <= '\r');
    if (!blankBefore && stop < text_.position && !isWhiteSpaceAt(stop, text_.position, next)) {
        numberPrefix_.assign(static_cast<const char*>(read_), stop);
    } else {
        numberPrefix_.clear();
    }
    read_ = const_cast<char*>(stop);
    skipWhiteSpace();
    ++values_;
    return value;
}

int64_t VStreamReader::readInt() {
    return readNumber<int64_t>(&parseInt64, "Cannot convert the current token to int.");
}

double VStreamReader::readDouble() {
    return readNumber<double>(&parseDouble, "Cannot convert the current token to double.");
}

bool VStreamReader::eof() {
    checkOpen();
    return !available();
}

}  // namespace tarvek::qzp
