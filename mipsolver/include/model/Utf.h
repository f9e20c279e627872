#pragma once

#include <cstdint>

namespace mipsolver {

// Conversion between the UTF-16 and UTF-8 encoding forms with the result codes
// and cursor behaviour of the Unicode Consortium's reference converters. Each
// routine converts whole characters from *source up to sourceEnd into *target
// up to targetEnd, advances both cursors past what it converted and stops at
// the first character it cannot convert, writing nothing of it.
enum UtfResult : int {
    UtfOk = 0,
    UtfSourceExhausted = 1,  // the source ends inside a character
    UtfTargetExhausted = 2,  // no room for the next character
    UtfSourceIllegal = 3,    // malformed source
};

enum UtfMode : int {
    UtfStrict = 0,
    UtfLenient = 1,  // a lone surrogate of UTF-16 is converted as if it were a character
};

int Utf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, char** target, char* targetEnd, int mode);

int Utf8ToUtf16(const char** source, const char* sourceEnd, char16_t** target, char16_t* targetEnd, int mode);

// Whether the bytes are valid UTF-8 (the same test as Utf8ToUtf16).
bool IsValidUtf8(const char* text, const char* end);

}  // namespace mipsolver
