#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/QZMReader.h"

namespace tarvek {

// The binary form of the model-file token stream ("<QZB01>" files): one tag
// byte per token and its little-endian payload, property names and strings
// inline or from a string cache defined in the file. It reads the file in
// blocks of 4 MiB and decodes the tokens from memory.
class BinaryReader final : public QZMReader {
public:
    // Checks the header and reads the first token; the stream is not owned.
    explicit BinaryReader(std::istream& in);

    // The offset in the file of the current token's tag byte (the file's
    // size at the end of input).
    uint64_t position() const override { return tokenOffset_; }
    std::string located(uint64_t position, const std::string& message) const override;

private:
    static constexpr size_t kBufferSize = 4194304;
    // A refill keeps at least this many bytes ahead while the file has them.
    static constexpr size_t kLookahead = 16;

    void advance() override;
    [[noreturn]] void failExpected(const char* expected) const override;
    [[noreturn]] void failProperty(std::string_view required) const override;
    const char* openMapName() const override { return "open-map"; }
    const char* endMapName() const override { return "end-map"; }

    // Moves the unread bytes to the front and fills the rest from the stream.
    void refill();
    // Takes n bytes of payload (n <= kLookahead), failing at the end of the file.
    const unsigned char* take(size_t n);
    // Reads a NUL-terminated string into out.
    void readTerminated(std::string& out);
    // The cache entry of a 2-byte index.
    const std::string& cached();

    // "File is corrupted: " and the text, at the tag byte being decoded.
    [[noreturn]] void corrupted(const std::string& what) const;

    std::streambuf* in_;
    std::unique_ptr<unsigned char[]> buffer_;
    // The offset in the file of buffer_[0]: the header and what refills dropped.
    uint64_t bufferOffset_ = 7;
    uint64_t tokenOffset_ = 7;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool streamEnded_ = false;
    std::vector<std::string> cache_;
};

}  // namespace tarvek
