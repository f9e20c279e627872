#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

// Number texts shared by the model files and the QZP runtime. The parsers take
// a character range [begin, end) and report in `stop` where they ended; on
// failure `stop` is `begin` and nothing counts as consumed.

// Reads blanks, an optional sign, decimal digits and the blanks after them.
// Fails (returns 0) without a digit or outside the signed 64-bit range.
int64_t parseInt64(const char* begin, const char* end, const char*& stop);

// Reads blanks, then "nan", a signed "inf" or digits with an optional
// fraction and an optional exponent, then blanks; the value is the nearest
// double, as std::from_chars gives it. A finite text beyond the largest double
// or rounding to zero below the smallest subnormal fails; failure returns NaN.
double parseDouble(const char* begin, const char* end, const char*& stop);

// Writes "nan", "inf", "-inf" or the "%.15g" form into [buffer, bufferEnd),
// cut at bufferEnd, and returns the end of what it wrote (no terminator).
char* formatDouble(double value, char* buffer, char* bufferEnd);

// The text of formatDouble as a string.
std::string formatDoubleText(double value);
// The integer converted to double, then formatted as formatDouble does.
std::string formatInt64Text(int64_t value);

// The whole non-empty range must read as one integer; otherwise KernelError
// INTERNAL "Cannot cast '<text>' to qzint (max value allowed : ...)."
int64_t stringToInt(const char* begin, const char* end);
// The whole non-empty range must read as one double; otherwise KernelError
// INTERNAL "Cannot cast '<text>' to qzdouble."
double stringToDouble(const char* begin, const char* end);

}  // namespace tarvek
