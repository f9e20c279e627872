#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modeler/Value.h"
#include "modeler/VString.h"

namespace tarvek::qzp {

class ModuleRegistry;
class VInputStream;
class VCharsetDecoder;
struct CoderBuffer;

// The tokens of QZP in the order the parser numbers them (and lists them in
// syntax errors).
enum QzpToken : int {
    kTokenEnd = 1,
    kTokenName,
    kTokenInteger,
    kTokenDouble,
    kTokenString,
    kTokenFirstKeyword,  // the 24 keywords of kKeywords, in that order
    kTokenArrow = kTokenFirstKeyword + 24,  // =>
    kTokenLeftArrow,                        // <-
    kTokenAnd,                              // &&
    kTokenOr,                               // ||
    kTokenLessEqual,                        // <=
    kTokenGreaterEqual,                     // >=
    kTokenEqual,                            // ==
    kTokenNotEqual,                         // !=
    kTokenRange,                            // ..
    kTokenAddAssign,                        // +=
    kTokenSubAssign,                        // -=
    kTokenMulAssign,                        // *=
    kTokenDivAssign,                        // /=
    kTokenModAssign,                        // %=
    kTokenIs,
    kTokenIsNil,
    kTokenIsInt,
    kTokenIsDouble,
    kTokenFirstChar,  // the one-character tokens of kCharTokens, in that order
    kTokenCount = kTokenFirstChar + 20,
};

// The one-character tokens, in token order.
inline constexpr char kCharTokens[] = "=?:<>-+*/%![].(){},;";
static_assert(sizeof(kCharTokens) - 1 == kTokenCount - kTokenFirstChar);

// The value a token carries: a name or a string literal (interned, held by
// the intern table), an integer or a double.
struct TokenValue {
    union {
        int64_t integer;
        double real;
        VString* text;
    };
    TokenValue() : integer(0) {}
};

// Reads a QZP source file: chooses its charset (byte-order mark, a coding
// declaration on line 1 or 2, else iso-8859-1), decodes it into UTF-8 on
// demand and splits that text into tokens, counting lines. Lexical errors are
// KernelErrors (MODELER, or INTERNAL for numbers out of range).
class Lexer {
public:
    // Takes the stream (counted) and chooses the charset from its first chunk;
    // fails with the charset lookup error for an unknown declared charset.
    Lexer(ModuleRegistry& runtime, VInputStream* stream, VString* path);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // The next token, its value stored; end of input again on every later call.
    int nextToken(TokenValue& value);
    // The line of the text read so far (1 at the start).
    int32_t currentLine() const { return line_; }
    // The path the source was opened under.
    VString* path() const { return path_.get(); }

private:
    void chooseCharset();
    // Reads from the stream into the free room of the raw buffer; the count.
    int64_t readRaw();
    // Decodes at most `room` bytes of UTF-8 into `out`; 0 at the end.
    size_t decode(char* out, size_t room);
    // Brings more decoded text into the buffer, keeping the current token's
    // bytes; false at the end of input.
    bool refill();
    // The byte k places ahead of the read position, -1 past the end of input.
    int peek(size_t k) {
        while (pos_ + k >= end_) {
            if (!refill()) return -1;
        }
        return static_cast<unsigned char>(buffer_[pos_ + k]);
    }

    int scanName(TokenValue& value);
    int scanNumber(TokenValue& value);
    int scanString(TokenValue& value);
    int scanOperator(int c);
    // Length of an exponent ([eE][+-]?digits) at pos_ + k, 0 when none.
    size_t exponentAt(size_t k);
    size_t digitsAt(size_t k);
    void skipToEndOfLine();
    void skipBlockComment();
    [[noreturn]] void illegalCharacter(int c);

    ModuleRegistry& runtime_;
    AutoRef<VInputStream> stream_;
    AutoRef<VCharsetDecoder> decoder_;
    AutoRef<VStringBuilder> builder_;
    AutoRef<VString> path_;
    std::unique_ptr<char[]> raw_;
    size_t rawRead_ = 0;
    size_t rawEnd_ = 0;
    bool rawEof_ = false;
    std::vector<char> buffer_;
    size_t tokenStart_ = 0;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool decodedAll_ = false;
    int32_t line_ = 1;
    bool atLineStart_ = true;
};

}  // namespace tarvek::qzp
