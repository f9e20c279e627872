#include "kernel/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernel/KernelError.h"

namespace tarvek {
namespace {

// The C library's blanks: space, tab, line feed, vertical tab, form feed,
// carriage return.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skipBlanks(const char* p, const char* end) {
    while (p != end && isBlank(*p)) ++p;
    return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

}  // namespace

int64_t parseInt64(const char* begin, const char* end, const char*& stop) {
    stop = begin;
    const char* p = skipBlanks(begin, end);
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !isDigit(*p)) return 0;
    // Accumulated as a magnitude so that -9223372036854775808 fits.
    constexpr uint64_t kLimit = 922337203685477580ULL;
    const uint64_t lastDigit = negative ? 8 : 7;
    uint64_t magnitude = 0;
    for (; p != end && isDigit(*p); ++p) {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (magnitude > kLimit || (magnitude == kLimit && digit > lastDigit)) return 0;
        magnitude = magnitude * 10 + digit;
    }
    stop = skipBlanks(p, end);
    return static_cast<int64_t>(negative ? (0 - magnitude) : magnitude);
}

double parseDouble(const char* begin, const char* end, const char*& stop) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    stop = begin;
    const char* p = skipBlanks(begin, end);
    if (startsWith(p, end, "nan")) {
        stop = skipBlanks(p + 3, end);
        return kNaN;
    }
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (startsWith(p, end, "inf")) {
        stop = skipBlanks(p + 3, end);
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // The syntax is checked here, so that from_chars (which knows other
    // spellings) only converts. Neither the digits nor the exponent are
    // limited in length: a text another tool wrote with every digit it has
    // (leading zeros, a long fraction, a subnormal) is still a double.
    const char* const numberStart = p;
    bool digits = false;
    for (; p != end && isDigit(*p); ++p) digits = true;
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) digits = true;
    }
    if (!digits) return kNaN;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '-' || *p == '+')) ++p;
        if (p == end || !isDigit(*p)) return kNaN;
        while (p != end && isDigit(*p)) ++p;
    }
    // Correctly rounded, so that the shortest text a writer gives a double
    // reads back as that very double. A text beyond the largest double, or
    // so small that it rounds to zero, is out of range and refused.
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(numberStart, p, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != p) return kNaN;
    stop = skipBlanks(p, end);
    return negative ? -value : value;
}

char* formatDouble(double value, char* buffer, char* bufferEnd) {
    char text[64];
    const char* textEnd;
    if (std::isnan(value)) {
        textEnd = std::strcpy(text, "nan") + 3;
    } else if (std::isinf(value)) {
        textEnd = value > 0 ? std::strcpy(text, "inf") + 3 : std::strcpy(text, "-inf") + 4;
    } else {
        // The "%.15g" form, without the locale's decimal separator.
        textEnd = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    }
    size_t room = bufferEnd > buffer ? static_cast<size_t>(bufferEnd - buffer) : 0;
    size_t length = std::min(room, static_cast<size_t>(textEnd - text));
    std::memcpy(buffer, text, length);
    return buffer + length;
}

std::string formatDoubleText(double value) {
    char buffer[32];
    return std::string(buffer, formatDouble(value, buffer, buffer + sizeof buffer));
}

std::string formatInt64Text(int64_t value) { return formatDoubleText(static_cast<double>(value)); }

int64_t stringToInt(const char* begin, const char* end) {
    const char* stop;
    int64_t value = parseInt64(begin, end, stop);
    if (begin == end || stop != end) {
        throw kernelError(QZ_ERROR_INTERNAL, "Cannot cast '", std::string(begin, end), "' to qzint ",
                          "(max value allowed : ", std::numeric_limits<int64_t>::max(),
                          ", min value allowed : ", std::numeric_limits<int64_t>::min(), ").");
    }
    return value;
}

double stringToDouble(const char* begin, const char* end) {
    const char* stop;
    double value = parseDouble(begin, end, stop);
    if (begin == end || stop != end) {
        throw kernelError(QZ_ERROR_INTERNAL, "Cannot cast '", std::string(begin, end), "' to qzdouble.");
    }
    return value;
}

}  // namespace tarvek
