#include "modeler/VString.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/CharacterPropertyTable.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/Utf8.h"
#include "modeler/VException.h"
#include "modeler/VMap.h"

namespace tarvek::qzp {

namespace {

constexpr size_t kHashedBytes = 2048;

int64_t countCharacters(const char* begin, const char* end) {
    int64_t n = 0;
    for (const char* p = begin; p < end; ++p) n += !isUtf8Continuation(static_cast<unsigned char>(*p));
    return n;
}

// A QZP exception carrying a message string, thrown as the interpreter throws its own.
[[noreturn]] void throwString(ModuleRegistry& runtime, const char* message) {
    throw ThrownValue(runtime, message);
}

}  // namespace

int64_t VString::hashOf(const char* begin, const char* end) {
    uint64_t h = 7;
    const char* stop = begin + std::min(static_cast<size_t>(end - begin), kHashedBytes);
    for (const char* p = begin; p < stop; ++p) {
        h = h * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
    }
    return static_cast<int64_t>(h);
}

VString* VString::allocate(ModuleRegistry& runtime, size_t n) {
    void* memory = ::operator new(sizeof(VString) + n + 1);
    char* text = static_cast<char*>(memory) + sizeof(VString);
    return new (memory) VString(runtime.stringType(), text, text + n);
}

VString* VString::seal() {
    *end_ = 0;
    hash_ = hashOf(begin_, end_);
    length_ = countCharacters(begin_, end_);
    return this;
}

VString* VString::make(ModuleRegistry& runtime, const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    VString* s = allocate(runtime, n);
    if (n) std::memcpy(s->begin_, begin, n);
    return s->seal();
}

VString* VString::make(ModuleRegistry& runtime, std::string_view text) {
    return make(runtime, text.data(), text.data() + text.size());
}

VString* VString::adopt(ModuleRegistry& runtime, char* buffer, char* end) {
    std::unique_ptr<char[]> owned(buffer);
    return make(runtime, buffer, end);
}

VString* VString::fromInt(ModuleRegistry& runtime, int64_t value) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%" PRId64, value);
    return make(runtime, text, text + n);
}

VString* VString::fromDouble(ModuleRegistry& runtime, double value) {
    char text[32];
    char* end = formatDouble(value, text, text + sizeof text);
    return make(runtime, text, end);
}

ModuleRegistry& VString::runtime() const { return type()->runtime(); }

int VString::compare(const VString& other) const {
    if (begin_ == other.begin_ && end_ == other.end_) return 0;
    size_t a = byteLength();
    size_t b = other.byteLength();
    int c = std::memcmp(begin_, other.begin_, std::min(a, b));
    if (c != 0) return c;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int VString::compare(const char* text) const {
    size_t a = byteLength();
    size_t b = std::strlen(text);
    int c = std::memcmp(begin_, text, std::min(a, b));
    if (c != 0) return c;
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool VString::sameContent(const VString& other) const {
    return this == &other ||
           (hash_ == other.hash_ && byteLength() == other.byteLength() &&
            std::memcmp(begin_, other.begin_, byteLength()) == 0);
}

VString* VString::concat(const VString& other) const {
    size_t a = byteLength();
    size_t b = other.byteLength();
    VString* s = allocate(runtime(), a + b);
    std::memcpy(s->begin_, begin_, a);
    std::memcpy(s->begin_ + a, other.begin_, b);
    return s->seal();
}

VString* VString::concat(const char* text) const {
    size_t a = byteLength();
    size_t b = std::strlen(text);
    VString* s = allocate(runtime(), a + b);
    std::memcpy(s->begin_, begin_, a);
    std::memcpy(s->begin_ + a, text, b);
    return s->seal();
}

VString* VString::subBytes(const char* begin, const char* end) {
    if (begin == begin_ && end == end_) return this;
    return make(runtime(), begin, end);
}

const char* VString::findBytes(const char* hay, const char* hayEnd, const char* needle, const char* needleEnd) {
    size_t n = static_cast<size_t>(needleEnd - needle);
    size_t h = static_cast<size_t>(hayEnd - hay);
    if (n == 0 || h == 0 || n > h) return nullptr;
    if (n == 1) return static_cast<const char*>(std::memchr(hay, *needle, h));
    const char* last = hayEnd - n;
    for (const char* p = hay; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, *needle, static_cast<size_t>(last - p) + 1));
        if (!p) return nullptr;
        if (std::memcmp(p + 1, needle + 1, n - 1) == 0) return p;
    }
    return nullptr;
}

const char* VString::positionOf(int64_t index) const {
    if (isAscii()) return begin_ + index;
    const char* p = begin_;
    for (int64_t k = 0; k < index && p < end_; ++k) p = stepUtf8(p, end_);
    return p;
}

int64_t VString::charactersBefore(const char* p) const {
    if (isAscii()) return p - begin_;
    int64_t n = 0;
    for (const char* q = begin_; q < p; q = stepUtf8(q, end_)) ++n;
    return n;
}

VString* VString::trim() {
    const char* first = begin_;
    while (first < end_) {
        const char* p = first;
        if (characterClass(decodeUtf8(p, end_)) != kClassWhiteSpace) break;
        first = p;
    }
    const char* last = end_;
    if (first < end_) {
        while (last > first) {
            const char* start = last - 1;
            while (start > first && isUtf8Continuation(static_cast<unsigned char>(*start))) --start;
            const char* p = start;
            if (characterClass(decodeUtf8(p, last)) != kClassWhiteSpace) break;
            last = start;
        }
    }
    return subBytes(first, last);
}

bool VString::startsWith(const VString& prefix) const {
    size_t n = prefix.byteLength();
    return n <= byteLength() && (n == 0 || std::memcmp(begin_, prefix.begin_, n) == 0);
}

bool VString::endsWith(const VString& suffix) const {
    size_t n = suffix.byteLength();
    return n <= byteLength() && (n == 0 || std::memcmp(end_ - n, suffix.begin_, n) == 0);
}

template <class Map>
VString* VString::mapCharacters(Map map) const {
    size_t bytes = 0;
    for (const char* p = begin_; p < end_;) bytes += static_cast<size_t>(utf8EncodedLength(map(decodeUtf8(p, end_))));
    VString* s = allocate(runtime(), bytes);
    char* out = s->begin_;
    for (const char* p = begin_; p < end_;) out = encodeUtf8(map(decodeUtf8(p, end_)), out);
    return s->seal();
}

VString* VString::toLowerCase() const { return mapCharacters(toLowerCodePoint); }

VString* VString::toUpperCase() const { return mapCharacters(toUpperCodePoint); }

VString* VString::replace(const VString& search, const VString& replacement) {
    if (search.byteLength() == 0) throwString(runtime(), "Search string is empty");
    const char* first = findBytes(begin_, end_, search.begin_, search.end_);
    if (!first) return this;
    size_t s = search.byteLength();
    size_t r = replacement.byteLength();
    if (r == s) {
        VString* result = allocate(runtime(), byteLength());
        std::memcpy(result->begin_, begin_, byteLength());
        for (const char* p = first; p; p = findBytes(p + s, end_, search.begin_, search.end_)) {
            std::memcpy(result->begin_ + (p - begin_), replacement.begin_, r);
        }
        return result->seal();
    }
    size_t occurrences = 0;
    for (const char* p = first; p; p = findBytes(p + s, end_, search.begin_, search.end_)) ++occurrences;
    size_t bytes = byteLength() - occurrences * s + occurrences * r;
    VString* result = allocate(runtime(), bytes);
    char* out = result->begin_;
    const char* from = begin_;
    for (const char* p = first; p; p = findBytes(p + s, end_, search.begin_, search.end_)) {
        std::memcpy(out, from, static_cast<size_t>(p - from));
        out += p - from;
        std::memcpy(out, replacement.begin_, r);
        out += r;
        from = p + s;
    }
    std::memcpy(out, from, static_cast<size_t>(end_ - from));
    return result->seal();
}

VMap* VString::split(const VString& delimiter) {
    if (delimiter.byteLength() == 0) throwString(runtime(), "Delimiter is empty");
    AutoRef<VMap> pieces(new VMap(runtime().mapType()));
    const char* from = begin_;
    for (const char* p = findBytes(from, end_, delimiter.begin_, delimiter.end_); p;
         p = findBytes(from, end_, delimiter.begin_, delimiter.end_)) {
        pieces->add(Value::object(make(runtime(), from, p)));
        from = p + delimiter.byteLength();
    }
    pieces->add(Value::object(subBytes(from, end_)));
    return pieces.detach();
}

VMap* VString::splitOnSpaces() {
    auto isSeparator = [](uint32_t c) {
        uint32_t category = characterCategory(c);
        return category == kCategoryZs || category == kCategoryZl || category == kCategoryZp;
    };
    AutoRef<VMap> pieces(new VMap(runtime().mapType()));
    const char* p = begin_;
    while (p < end_) {
        const char* q = p;
        if (isSeparator(decodeUtf8(q, end_))) {
            p = q;
            continue;
        }
        const char* start = p;
        while (p < end_) {
            q = p;
            if (isSeparator(decodeUtf8(q, end_))) break;
            p = q;
        }
        pieces->add(Value::object(subBytes(start, p)));
    }
    return pieces.detach();
}

int64_t VString::indexOf(const VString& search) const {
    if (search.byteLength() == 0) return -1;
    const char* p = findBytes(begin_, end_, search.begin_, search.end_);
    return p ? charactersBefore(p) : -1;
}

int64_t VString::indexOf(const char* search) const {
    size_t n = std::strlen(search);
    if (n == 0) return -1;
    const char* p = findBytes(begin_, end_, search, search + n);
    return p ? charactersBefore(p) : -1;
}

int64_t VString::indexOf(const VString& search, int64_t start) const {
    if (start < 0) throw KernelError(QZ_ERROR_MODELER, "Start index for indexOf must be positive");
    if (start >= length_) return -1;
    if (search.byteLength() == 0) return -1;
    const char* from = positionOf(start);
    const char* p = findBytes(from, end_, search.begin_, search.end_);
    if (!p) return -1;
    if (isAscii()) return p - begin_;
    int64_t n = start;
    for (const char* q = from; q < p; q = stepUtf8(q, end_)) ++n;
    return n;
}

VString* VString::substring(int64_t start) {
    if (start < 0 || start > length_) {
        throw kernelError(QZ_ERROR_MODELER,
                          "The given start position for substring is out of range. Min value: 0, Max value: ",
                          length_);
    }
    return subBytes(positionOf(start), end_);
}

VString* VString::substring(int64_t start, int64_t count) {
    if (start < 0 || start > length_) {
        throw kernelError(QZ_ERROR_MODELER,
                          "The given start position for substring is out of range. Min value: 0, Max value: ",
                          length_);
    }
    if (count < 0) throw KernelError(QZ_ERROR_MODELER, "Number of characters for substring must be positive");
    int64_t n = std::min(count, length_ - start);
    const char* from = positionOf(start);
    const char* to = from;
    if (isAscii()) {
        to = from + n;
    } else {
        for (int64_t k = 0; k < n && to < end_; ++k) to = stepUtf8(to, end_);
    }
    return subBytes(from, to);
}

template <class Op>
bool TString::compareWith(const Value& left, const Value& right, Value& out, Op op) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    out = Value::boolean(op(left.as<VString>()->compare(*right.as<VString>())));
    return true;
}

bool TString::plus(const Value& left, const Value& right, Value& out) {
    AutoRef<VString> a(left.toString(runtime()));
    AutoRef<VString> b(right.toString(runtime()));
    VString* joined = a->concat(*b);
    out = Value::object(joined);
    return true;
}

bool TString::lessThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c < 0; });
}
bool TString::lessOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c <= 0; });
}
bool TString::greaterThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c > 0; });
}
bool TString::greaterOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c >= 0; });
}
bool TString::equals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c == 0; });
}
bool TString::notEquals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int c) { return c != 0; });
}

}  // namespace tarvek::qzp
