#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/qzapi.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"

namespace tarvek {

// Number and status texts of the file writers and exports.

// Whether x is an integral value that a signed 64-bit integer holds; the
// integer is then stored in out. Infinities, NaN and values of 2^63 or more
// in magnitude (which the conversion would not survive) give false.
inline bool exactInt64(double x, int64_t& out) {
    if (!(x >= numeric_detail::kInt64RangeLow && x < numeric_detail::kInt64RangeHigh)) return false;
    const auto integer = static_cast<int64_t>(x);
    if (static_cast<double>(integer) != x) return false;
    out = integer;
    return true;
}

// Appends the decimal text of the integer.
inline void appendInt64(std::string& out, int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Appends the shortest text in the general form (fixed or exponent notation
// as the magnitude calls for, trailing zeros dropped) that reads back as x:
// 15 significant digits when they are enough, else 16, else 17, which always
// are. Saved files must give back the very doubles they were written from.
inline void appendRoundTripDouble(std::string& out, double x) {
    char text[40];
    std::to_chars_result written{};
    for (int precision = 15; precision <= 17; ++precision) {
        written = std::to_chars(text, text + sizeof text, x, std::chars_format::general, precision);
        double back = 0.0;
        std::from_chars(text, written.ptr, back);
        if (back == x) break;
    }
    out.append(text, written.ptr);
}

// The word of a solution status in model and solution files, null for a
// value that is none of the four statuses.
inline const char* statusWord(QzSolutionStatus status) {
    switch (status) {
        case QZ_STATUS_INCONSISTENT: return "inconsistent";
        case QZ_STATUS_INFEASIBLE: return "infeasible";
        case QZ_STATUS_FEASIBLE: return "feasible";
        case QZ_STATUS_OPTIMAL: return "optimal";
    }
    return nullptr;
}

// The escape that a byte of a name or string is written as in the text files
// (quoted strings of the text model file, names of the solution file), null
// for a byte written as it is: the backslash that begins an escape, the
// control characters that would break a line or hide in an editor, and the
// double quote inside quotes.
inline const char* textEscape(char c, bool quoted) {
    switch (c) {
        case '\\': return "\\\\";
        case '"': return quoted ? "\\\"" : nullptr;
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return nullptr;
    }
}

// The error of a writer whose stream refused its bytes (a full disk): the
// writer stops there, and the file-format registry reports the stream's own
// reason with the file's name instead.
[[noreturn]] inline void throwStreamRefused() {
    throw KernelError(QZ_ERROR_FILE, "Error while writing the output stream");
}

}  // namespace tarvek
