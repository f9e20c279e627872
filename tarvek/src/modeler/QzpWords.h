#pragma once

#include <array>
#include <string_view>

// The words of the QZP language that cannot be names, and the names of the
// global functions. Header-only, so that the lexer, the runtime and the QZP
// export of the core library read the same tables.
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

// The global functions every module made from source code starts with, in
// registration order: the string, file, map, error and solver functions, then
// the expression builders.
inline constexpr std::array<std::string_view, 77> kGlobalFunctionNames = {
    "split", "toString", "toInt", "toDouble", "trim", "length", "substring", "startsWith", "endsWith",
    "lowerCase", "upperCase", "replace", "openRead", "openWrite", "openAppend", "eof", "close", "readInt",
    "readDouble", "readString", "readln", "print", "println", "map", "add", "count", "keys", "values", "error",
    "setValue", "getValue", "setObjectiveBound", "getSolutionStatus", "computeInconsistency", "bool", "float",
    "sum", "sub", "prod", "max", "min", "eq", "neq", "geq", "leq", "gt", "lt", "iif", "not", "and", "or", "xor",
    "abs", "dist", "div", "mod", "array", "at", "scalar", "ceil", "floor", "round", "sqrt", "log", "exp", "pow",
    "cos", "sin", "tan", "int", "piecewise", "list", "indexOf", "partition", "disjoint", "nativeFunction",
    "call"};

constexpr bool isGlobalFunctionName(std::string_view word) {
    for (std::string_view g : kGlobalFunctionNames) {
        if (g == word) return true;
    }
    return false;
}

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
