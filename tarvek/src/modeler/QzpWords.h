#pragma once

#include <array>
#include <string_view>

// The words of the QZP language that cannot be names. Header-only, so that
// the lexer and the QZP export of the core library read the same table.
namespace tarvek::qzp {

// The keywords, in token order: keyword k is token kFirstKeywordToken + k.
inline constexpr std::array<std::string_view, 24> kKeywords = {
    "use", "minimize", "maximize", "constraint", "true", "false", "nan", "inf", "nil", "for", "break", "continue",
    "in", "if", "else", "function", "return", "local", "do", "while", "try", "catch", "throw", "typeof"};

// Words kept for later versions of the language: an error wherever they appear.
inline constexpr std::array<std::string_view, 9> kReservedWords = {"const", "final", "object", "var", "case",
                                                                  "class", "goto", "import", "switch"};

// The operator word "is" (with "is nil", "is int" and "is double").
inline constexpr std::string_view kIsOperatorWord = "is";

// Whether a word reads as something other than a name: a keyword, a reserved
// word or "is".
constexpr bool isLanguageWord(std::string_view word) {
    for (std::string_view k : kKeywords) {
        if (k == word) return true;
    }
    for (std::string_view r : kReservedWords) {
        if (r == word) return true;
    }
    return word == kIsOperatorWord;
}

}  // namespace tarvek::qzp
