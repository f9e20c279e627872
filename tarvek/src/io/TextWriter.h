#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/IoText.h"
#include "io/QZMWriter.h"

namespace tarvek {

// The text form of the model-file token stream: "<QZM01>", then every map on
// a new line, items separated by commas, names quoted and followed by "=",
// doubles with six significant digits. It checks that values and properties
// are written inside a map, and stops at the first byte the stream refuses.
class TextWriter final : public QZMWriter {
public:
    // Writes the header and flushes; the stream is not owned.
    explicit TextWriter(std::ostream& out);

    void openMap() override;
    void closeMap() override;
    uint32_t cacheString(const std::string& text) override;
    uint32_t cacheProperty(const std::string& name) override;
    void pushProperty(uint32_t index) override;
    void writeBool(bool value) override;
    void writeDouble(double value) override;
    void writeLongLong(int64_t value) override;
    void writeString(const std::string& value) override;
    void writeCachedString(uint32_t index) override;
    void writeNil() override;
    using QZMWriter::writeString;

private:
    // The separator before a value or a nested map; throws outside a map.
    void beginValue();
    // Counts the value in the innermost map.
    void endValue();
    // Each put stops the writer at the stream's first refusal: a stream
    // buffer called again after a failure may write past its own buffer.
    void put(std::string_view text) {
        const auto size = static_cast<std::streamsize>(text.size());
        if (out_->sputn(text.data(), size) != size) throwStreamRefused();
    }
    void put(char c) {
        if (std::streambuf::traits_type::eq_int_type(out_->sputc(c), std::streambuf::traits_type::eof())) {
            throwStreamRefused();
        }
    }

    std::streambuf* out_;
    // Per open map: items written so far, and whether a property waits for its value.
    std::vector<uint32_t> counts_;
    std::vector<uint8_t> pending_;
    std::vector<std::string> properties_;
    std::vector<std::string> strings_;
    std::string scratch_;
};

}  // namespace tarvek
