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

constexpr int kMaxMantissaDigits = 21;
constexpr int kMaxExponentDigits = 17;
constexpr int64_t kMinDecimalExponent = -307;
constexpr int64_t kMaxDecimalExponent = 308;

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
    const char* const numberStart = p;
    double mantissa = 0.0;
    int digits = 0;
    int64_t fractionDigits = 0;
    for (; p != end && isDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + (*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p, ++digits, ++fractionDigits) mantissa = mantissa * 10 + (*p - '0');
    }
    if (digits < 1 || digits > kMaxMantissaDigits) return kNaN;
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '-' || *p == '+')) {
            negativeExponent = *p == '-';
            ++p;
        }
        int exponentDigits = 0;
        for (; p != end && isDigit(*p); ++p, ++exponentDigits) {
            if (exponentDigits == kMaxExponentDigits) return kNaN;
            exponent = exponent * 10 + (*p - '0');
        }
        if (exponentDigits == 0) return kNaN;
        if (negativeExponent) exponent = -exponent;
    }
    int64_t decimalExponent = exponent - fractionDigits;
    if (decimalExponent < kMinDecimalExponent || decimalExponent > kMaxDecimalExponent) return kNaN;
    // 10^|e| by repeated squaring of a running factor, one bit at a time.
    uint64_t remaining = static_cast<uint64_t>(decimalExponent < 0 ? -decimalExponent : decimalExponent);
    double power = 1.0;
    for (double factor = 10.0; remaining != 0; remaining >>= 1, factor *= factor) {
        if (remaining & 1) power *= factor;
    }
    if (decimalExponent < 0) power = 1.0 / power;
    double result = (negative ? -mantissa : mantissa) * power;
    if (std::isinf(result)) return kNaN;
    // The product above can be a unit or two off in the last place; the text
    // accepted is converted again with correct rounding, so that the shortest
    // text a writer gives a double reads back as that very double.
    double exact = 0.0;
    if (std::from_chars(numberStart, p, exact).ec == std::errc()) result = negative ? -exact : exact;
    stop = skipBlanks(p, end);
    return result;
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
