#include "io/TextWriter.h"

#include <cmath>

#include "io/IoText.h"
#include "kernel/KernelError.h"

namespace tarvek {

TextWriter::TextWriter(std::ostream& out) : out_(out.rdbuf()) {
    put("<QZM01>\n");
    if (out_->pubsync() != 0) throwStreamRefused();
}

void TextWriter::beginValue() {
    if (counts_.empty()) throw KernelError(QZ_ERROR_FILE, "Cannot push a value outside a map");
    if (pending_.back() == 0 && counts_.back() != 0) put(',');
}

void TextWriter::endValue() {
    ++counts_.back();
    pending_.back() = 0;
}

void TextWriter::openMap() {
    if (!counts_.empty()) beginValue();
    put("\n{");
    counts_.push_back(0);
    pending_.push_back(0);
}

void TextWriter::closeMap() {
    if (counts_.empty()) throw KernelError(QZ_ERROR_FILE, "There is no map to pop");
    counts_.pop_back();
    pending_.pop_back();
    put('}');
    if (!counts_.empty()) endValue();
}

uint32_t TextWriter::cacheString(const std::string& text) {
    strings_.push_back(text);
    return static_cast<uint32_t>(strings_.size() - 1);
}

uint32_t TextWriter::cacheProperty(const std::string& name) {
    properties_.push_back(name);
    return static_cast<uint32_t>(properties_.size() - 1);
}

void TextWriter::pushProperty(uint32_t index) {
    if (counts_.empty()) throw KernelError(QZ_ERROR_FILE, "Cannot push a property outside a map");
    if (counts_.back() != 0) put(',');
    put('"');
    put(properties_.at(index));
    put("\"=");
    pending_.back() = 1;
}

void TextWriter::writeBool(bool value) {
    beginValue();
    put(value ? "true" : "false");
    endValue();
}

void TextWriter::writeLongLong(int64_t value) {
    beginValue();
    scratch_.clear();
    appendInt64(scratch_, value);
    put(scratch_);
    endValue();
}

void TextWriter::writeDouble(double value) {
    beginValue();
    scratch_.clear();
    int64_t integer = 0;
    if (std::isnan(value)) {
        scratch_ = "nan";
    } else if (std::isinf(value)) {
        scratch_ = value > 0 ? "inf" : "-inf";
    } else if (exactInt64(value, integer)) {
        // Integral doubles keep a fraction, so that they read back as doubles;
        // -0.0 keeps its sign, which the integer 0 has not.
        if (integer == 0 && std::signbit(value)) scratch_ += '-';
        appendInt64(scratch_, integer);
        scratch_ += ".0";
    } else {
        appendRoundTripDouble(scratch_, value);
    }
    put(scratch_);
    endValue();
}

void TextWriter::writeString(const std::string& value) {
    beginValue();
    put('"');
    // The reader drops a raw line feed between quotes, and the control
    // characters it has escapes for would break lines or hide in an editor:
    // those go as escapes. Other bytes go as they are and read back so.
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char* escape = textEscape(value[i], true);
        if (escape == nullptr) continue;
        put(std::string_view(value).substr(start, i - start));
        put(escape);
        start = i + 1;
    }
    put(std::string_view(value).substr(start));
    put('"');
    endValue();
}

void TextWriter::writeCachedString(uint32_t index) {
    beginValue();
    put('"');
    put(strings_.at(index));
    put('"');
    endValue();
}

void TextWriter::writeNil() {
    beginValue();
    put("nil");
    endValue();
}

}  // namespace tarvek
