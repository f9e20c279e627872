/*
 * Builds text piece by piece in one growing char buffer and hands the written range to
 * VString::make. Every append reserves room first, then writes at write_ and moves it on, so
 * start_ <= write_ <= end_ holds between calls. clear only moves write_ back, so the buffer is
 * reused.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kernel/NumberText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/Utf8.h"
#include "modeler/VString.h"
#include "modules/StringModule.h"

namespace tarvek::qzp {

namespace {
constexpr size_t kInitialCapacity = 128;
}

VStringBuilder::VStringBuilder(ModuleRegistry& runtime)
    : Reference(runtime.string().builderType()), runtime_(runtime) {
    // The extra byte holds the zero at end_, which lies outside the usable capacity.
    start_ = new char[kInitialCapacity + 1];
    write_ = start_;
    end_ = start_ + kInitialCapacity;
    *end_ = 0;
}

VStringBuilder::~VStringBuilder() { delete[] start_; }

VString* VStringBuilder::toString() { return VString::make(runtime_, start_, write_); }

// Growth frees the old buffer, so pointers into it become invalid. With capacity 128 and 120 bytes
// used, n = 20 gives max(256, 140) = 256, while n = 300 gives 420.
VStringBuilder& VStringBuilder::reserve(size_t n) {
    if (static_cast<size_t>(end_ - write_) >= n) return *this;
    size_t used = static_cast<size_t>(write_ - start_);
    size_t capacity = std::max(2 * static_cast<size_t>(end_ - start_), used + n);
    char* fresh = new char[capacity + 1];
    std::memcpy(fresh, start_, used);
    delete[] start_;
    start_ = fresh;
    write_ = fresh + used;
    end_ = fresh + capacity;
    *end_ = 0;
    return *this;
}

VStringBuilder& VStringBuilder::appendCodePoint(uint32_t c) {
    // encodeUtf8 is not told where the buffer ends, so the room must exist before it writes.
    reserve(6);
    write_ = encodeUtf8(c, write_);
    return *this;
}

VStringBuilder& VStringBuilder::append(const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    reserve(n);
    // An empty string_view may carry a null pointer, which memcpy must not get even for zero
    // bytes.
    if (n) std::memcpy(write_, begin, n);
    write_ += n;
    return *this;
}

VStringBuilder& VStringBuilder::append(const VString& s) { return append(s.begin(), s.end()); }
VStringBuilder& VStringBuilder::append(const char* text) { return append(text, text + std::strlen(text)); }
VStringBuilder& VStringBuilder::append(std::string_view text) {
    return append(text.data(), text.data() + text.size());
}

VStringBuilder& VStringBuilder::appendInt(int64_t value) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%" PRId64, value);
    return append(text, text + n);
}

VStringBuilder& VStringBuilder::appendDouble(double value) {
    char text[32];
    return append(text, formatDouble(value, text, text + sizeof text));
}

// Measures the whole buffer, in characters rather than bytes: a buffer holding one two-byte
// character counts as 1, so padTo(4) adds three blanks.
VStringBuilder& VStringBuilder::padTo(int64_t width) {
    int64_t characters = 0;
    for (const char* p = start_; p < write_; ++p) characters += !isUtf8Continuation(static_cast<unsigned char>(*p));
    if (characters >= width) return *this;
    size_t blanks = static_cast<size_t>(width - characters);
    reserve(blanks);
    std::memset(write_, ' ', blanks);
    write_ += blanks;
    return *this;
}

VStringBuilder& VStringBuilder::clear() {
    write_ = start_;
    return *this;
}

}  // namespace tarvek::qzp
