/*
 * Turns the bytes after a 7-byte header into one current token at a time: advance sets kind_ and,
 * for a token with a payload, text_, integer_ or double_. The unread bytes lie in buffer_ between
 * pos_ and end_, and after the header refill alone reads the stream. advance tops the buffer up
 * before each tag, so take never has to refill, while readTerminated refills for itself because a
 * string may be longer than the buffer. Decoding failures are KernelErrors located at
 * tokenOffset_.
 */
#include "io/BinaryReader.h"

#include <bit>
#include <cstring>

#include "kernel/KernelError.h"

namespace tarvek {

namespace {

// The little-endian two's-complement integer of n bytes, sign-extended.
int64_t littleEndian(const unsigned char* p, size_t n) {
    // Bytes are gathered from the highest down, then the shift pair copies the sign bit through
    // the upper bits. With n = 1 and the byte 0xFF, value is 255, shift is 56 and the result is
    // -1; with n = 8 the shift is 0 and the bits stay as they are. n must be 1 to 8, since 0 would
    // shift by the full 64 bits.
    uint64_t value = 0;
    for (size_t i = n; i-- > 0;) value = (value << 8) | p[i];
    const unsigned shift = static_cast<unsigned>(64 - 8 * n);
    return static_cast<int64_t>(value << shift) >> shift;
}

}  // namespace

BinaryReader::BinaryReader(std::istream& in) : in_(in.rdbuf()), buffer_(new unsigned char[kBufferSize]) {
    char header[7];
    // The order of the tests matters: a stream without a buffer and a file shorter than 7 bytes
    // are both refused before memcmp looks at the array.
    if (in_ == nullptr || in_->sgetn(header, 7) != 7 || std::memcmp(header, "<QZB01>", 7) != 0) {
        throw KernelError(QZ_ERROR_FILE, "The provided file is not recognized (wrong magic number)");
    }
    advance();
}

std::string BinaryReader::located(uint64_t position, const std::string& message) const {
    return message + " (at byte " + std::to_string(position) + ")";
}

void BinaryReader::corrupted(const std::string& what) const {
    throw KernelError(QZ_ERROR_FILE, located(tokenOffset_, "File is corrupted: " + what));
}

void BinaryReader::failExpected(const char* expected) const {
    throw KernelError(QZ_ERROR_FILE, located(tokenOffset_, std::string("Unexpected token. Token expected: '") +
                                                               expected + "', token id in cache : " +
                                                               std::to_string(kind_)));
}

void BinaryReader::failProperty(std::string_view required) const {
    throw KernelError(QZ_ERROR_FILE, located(tokenOffset_, "Unexpected property. Expected property '" +
                                                               std::string(required) + "'. Property found '" +
                                                               text_ + "'"));
}

void BinaryReader::refill() {
    const size_t remaining = end_ - pos_;
    // The two ranges can overlap, hence memmove. Adding pos_ to bufferOffset_ before clearing it
    // keeps their sum, the file offset of the next unread byte, unchanged.
    std::memmove(buffer_.get(), buffer_.get() + pos_, remaining);
    bufferOffset_ += pos_;
    pos_ = 0;
    end_ = remaining;
    // sgetn may deliver less than asked, so only a result of zero or less counts as the end of the
    // stream.
    while (!streamEnded_ && end_ < kBufferSize) {
        const std::streamsize got = in_->sgetn(reinterpret_cast<char*>(buffer_.get() + end_),
                                               static_cast<std::streamsize>(kBufferSize - end_));
        if (got <= 0) {
            streamEnded_ = true;
        } else {
            end_ += static_cast<size_t>(got);
        }
    }
}

const unsigned char* BinaryReader::take(size_t n) {
    // advance has already refilled below kLookahead bytes, so a shortage here means the file
    // itself has ended. The pointer returned is valid until the next refill.
    if (end_ - pos_ < n) corrupted(std::to_string(n) + " byte(s) were expected but EOF was reached.");
    const unsigned char* p = buffer_.get() + pos_;
    pos_ += n;
    return p;
}

void BinaryReader::readTerminated(std::string& out) {
    out.clear();
    for (;;) {
        const unsigned char* start = buffer_.get() + pos_;
        const size_t available = end_ - pos_;
        const void* nul = std::memchr(start, 0, available);
        if (nul != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(nul) - start);
            out.append(reinterpret_cast<const char*>(start), length);
            pos_ += length + 1;
            return;
        }
        // The string crosses the end of the buffer: keep its start and read on.
        out.append(reinterpret_cast<const char*>(start), available);
        // All bytes are marked as consumed, so refill has the whole buffer free. out already holds
        // them, and the loop appends the rest of the string.
        pos_ = end_;
        if (streamEnded_) corrupted("String was not NULL-Terminated and EOF reached.");
        refill();
    }
}

const std::string& BinaryReader::cached() {
    // The index is sign-extended, so 0x8000 and above come out negative and are refused along with
    // those past the entries defined so far.
    const int64_t index = littleEndian(take(2), 2);
    if (index < 0 || static_cast<uint64_t>(index) >= cache_.size()) corrupted("wrong string cache index");
    return cache_[static_cast<size_t>(index)];
}

void BinaryReader::advance() {
    // Set first, so that returning at the end of input leaves kNone as the current kind.
    kind_ = qzm::kNone;
    for (;;) {
        if (end_ - pos_ < kLookahead && !streamEnded_) refill();
        tokenOffset_ = bufferOffset_ + pos_;
        if (pos_ == end_) return;  // end of input
        const int tag = buffer_[pos_++];
        switch (tag) {
            case qzm::kOpenMap:
            case qzm::kEndMap:
            case qzm::kNil:
            case qzm::kFalse:
            case qzm::kTrue:
                break;
            case qzm::kProperty:
            case qzm::kString:
                readTerminated(text_);
                break;
            case qzm::kCachedProperty:
            case qzm::kCachedString:
                text_ = cached();
                break;
            case qzm::kInt8:
            case qzm::kInt16:
            case qzm::kInt32:
            case qzm::kInt64: {
                // Relies on the four integer tags being consecutive: kInt32 is 2 above kInt8 and
                // gives 1 << 2 = 4 bytes.
                const size_t n = size_t{1} << (tag - qzm::kInt8);
                integer_ = littleEndian(take(n), n);
                break;
            }
            case qzm::kDouble:
                double_ = std::bit_cast<double>(static_cast<uint64_t>(littleEndian(take(8), 8)));
                break;
            case 1:  // a string-cache definition, not a token
                cache_.emplace_back();
                readTerminated(cache_.back());
                // Back to the top of the loop rather than on to the next tag, because the string
                // may have used up the lookahead. Entries are numbered in file order from 0.
                continue;
            default:
                corrupted("wrong value type");
        }
        kind_ = tag;
        return;
    }
}

}  // namespace tarvek
