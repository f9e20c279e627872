/*
 * Encodes each call as a tag byte and its payload and puts it in the stream buffer at once, in the
 * layout BinaryReader decodes. Cache entries must be written before the tokens that refer to them
 * by the index cache returned.
 */
#include "io/BinaryWriter.h"

#include <bit>

#include "io/QZMReader.h"
#include "kernel/KernelError.h"

namespace tarvek {

BinaryWriter::BinaryWriter(std::ostream& out) : out_(out.rdbuf()) { put("<QZB01>", 7); }

uint32_t BinaryWriter::cache(const std::string& text) {
    if (cacheSize_ >= kMaxCacheEntries) {
        throw kernelError(QZ_ERROR_FILE, "Cannot cache more than ", kMaxCacheEntries,
                          " properties or strings with the binary format.");
    }
    // Tag 1 marks a definition. The size + 1 includes the terminating NUL, and the index returned
    // is the entry's rank in the file, the same number the reader gives it.
    put(1);
    put(text.c_str(), text.size() + 1);
    return cacheSize_++;
}

void BinaryWriter::putTagged(int tag, uint64_t value, size_t n) {
    // Room for the tag and at most 8 payload bytes. The value 300 with n = 2 is written as the
    // tag, 0x2C, 0x01.
    char bytes[9];
    bytes[0] = static_cast<char>(tag);
    for (size_t i = 0; i < n; ++i) bytes[1 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    put(bytes, n + 1);
}

void BinaryWriter::openMap() { put(static_cast<char>(qzm::kOpenMap)); }

void BinaryWriter::closeMap() { put(static_cast<char>(qzm::kEndMap)); }

void BinaryWriter::pushProperty(uint32_t index) { putTagged(qzm::kCachedProperty, index, 2); }

void BinaryWriter::writeBool(bool value) { put(static_cast<char>(value ? qzm::kTrue : qzm::kFalse)); }

void BinaryWriter::writeDouble(double value) { putTagged(qzm::kDouble, std::bit_cast<uint64_t>(value), 8); }

void BinaryWriter::writeLongLong(int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    // Cutting a negative number to its low bytes loses nothing within these ranges, as the reader
    // extends the sign: -1 is stored as the single byte 0xFF.
    if (value >= -128 && value <= 127) {
        putTagged(qzm::kInt8, bits, 1);
    } else if (value >= -32768 && value <= 32767) {
        putTagged(qzm::kInt16, bits, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        putTagged(qzm::kInt32, bits, 4);
    } else {
        putTagged(qzm::kInt64, bits, 8);
    }
}

void BinaryWriter::writeString(const std::string& value) {
    put(static_cast<char>(qzm::kString));
    put(value.c_str(), value.size() + 1);
}

void BinaryWriter::writeCachedString(uint32_t index) { putTagged(qzm::kCachedString, index, 2); }

void BinaryWriter::writeNil() { put(static_cast<char>(qzm::kNil)); }

}  // namespace tarvek
