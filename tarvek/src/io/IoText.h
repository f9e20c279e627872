#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/qzapi.h"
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

// Appends x with six significant digits, fixed or exponent notation as the
// magnitude calls for, trailing zeros dropped (the default text of a stream).
inline void appendShortDouble(std::string& out, double x) {
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%g", x);
    out.append(text, static_cast<size_t>(n));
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

}  // namespace tarvek
