#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "io/IoText.h"
#include "io/QZMWriter.h"

namespace tarvek {

// The binary form of the model-file token stream: tag bytes, little-endian
// payloads, the smallest integer tag that holds each integer, doubles bit for
// bit, and a string cache shared by property names and strings (at most
// 32767 entries). Each token goes straight to the stream, and the first byte
// the stream refuses stops the writer; the nesting of maps is the caller's
// responsibility.
class BinaryWriter final : public QZMWriter {
public:
    static constexpr uint32_t kMaxCacheEntries = 32767;

    // Writes the header; the stream is not owned.
    explicit BinaryWriter(std::ostream& out);

    void openMap() override;
    void closeMap() override;
    uint32_t cacheString(const std::string& text) override { return cache(text); }
    uint32_t cacheProperty(const std::string& name) override { return cache(name); }
    void pushProperty(uint32_t index) override;
    void writeBool(bool value) override;
    void writeDouble(double value) override;
    void writeLongLong(int64_t value) override;
    void writeString(const std::string& value) override;
    void writeCachedString(uint32_t index) override;
    void writeNil() override;
    using QZMWriter::writeString;

private:
    uint32_t cache(const std::string& text);
    // Each write stops the writer at the stream's first refusal: a stream
    // buffer called again after a failure may write past its own buffer.
    void put(char c) {
        if (std::streambuf::traits_type::eq_int_type(out_->sputc(c), std::streambuf::traits_type::eof())) {
            throwStreamRefused();
        }
    }
    void put(const char* bytes, size_t n) {
        if (out_->sputn(bytes, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) throwStreamRefused();
    }
    // The tag and the n low bytes of the value, little-endian.
    void putTagged(int tag, uint64_t value, size_t n);

    std::streambuf* out_;
    uint32_t cacheSize_ = 0;
};

}  // namespace tarvek
