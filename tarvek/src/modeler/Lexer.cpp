/*
 * Turns the bytes of a program into tokens, one for each call of nextToken. Constructing a Lexer
 * already reads from the stream, because the charset must be settled before the first byte is
 * decoded. Bytes pass from the stream into raw_, through the decoder into buffer_, and the scan
 * methods advance pos_ over them. tokenStart_ marks the oldest byte of buffer_ that is still
 * needed; refill may drop what lies before it. Errors in the text leave as a KernelError with
 * QZ_ERROR_MODELER.
 */
#include "modeler/Lexer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/CharacterPropertyTable.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/QzpWords.h"
#include "modules/ByteStreams.h"
#include "modules/CharsetModule.h"

namespace tarvek::qzp {

namespace {

constexpr size_t kRawBufferSize = 524288;
constexpr size_t kInitialBufferSize = 16384;
constexpr size_t kDecodeChunk = 8192;

// Byte classes of the normal start condition.
enum ByteClass : uint8_t { kOther, kBlank, kNewline, kLetter, kDigit };

// Bytes not set here stay kOther, which is 0. That includes all bytes from 128 up, so names are
// made of ASCII letters, digits and underscores. '\r' is a blank, so "\r\n" counts as one line.
constexpr std::array<uint8_t, 256> makeByteClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
    t['_'] = kLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
    for (char c : {' ', '\t', '\v', '\f', '\r'}) t[static_cast<unsigned char>(c)] = kBlank;
    t['\n'] = kNewline;
    return t;
}
constexpr std::array<uint8_t, 256> kByteClass = makeByteClasses();

// peek gives a negative value at the end of the input; the test for it must come before the table
// is indexed.
bool isNameByte(int c) { return c >= 0 && (kByteClass[c] == kLetter || kByteClass[c] == kDigit); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isBlank(int c) { return c >= 0 && kByteClass[c] == kBlank; }

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void lexicalError(std::string message) { throw KernelError(QZ_ERROR_MODELER, std::move(message)); }

// The token of a keyword, a reserved word's error, or 0 for a plain name.
int wordToken(std::string_view word) {
    // The token number follows from the word's position, so the order of kKeywords must match that
    // of the token constants.
    for (size_t k = 0; k < kKeywords.size(); ++k) {
        if (kKeywords[k] == word) return kTokenFirstKeyword + static_cast<int>(k);
    }
    for (std::string_view r : kReservedWords) {
        if (r == word) lexicalError(std::string(word) + " is a keyword reserved for future use.");
    }
    return 0;
}

// The first word after the coding declaration of a line ("# -*- coding: utf-8
// -*-", "#coding=latin1"), or empty when the line declares none.
std::string codingDeclaration(ModuleRegistry& runtime, std::string_view line) {
    // For "# -*- coding: utf-8 -*-" the text after "coding" is ": utf-8 -*-"; the colon is
    // dropped, the rest trimmed, and the scan stops at the next white space, which leaves "utf-8".
    // Only the first "coding" in the line is tried, and it must be followed by ':' or '='.
    AutoRef<VString> whole(VString::make(runtime, line));
    AutoRef<VString> trimmed(whole->trim());
    std::string_view text = trimmed->view();
    if (text.empty() || text[0] != '#') return {};
    size_t at = text.find("coding");
    if (at == std::string_view::npos) return {};
    AutoRef<VString> rest(VString::make(runtime, text.substr(at + 6)));
    AutoRef<VString> afterCoding(rest->trim());
    std::string_view declared = afterCoding->view();
    if (declared.empty() || (declared[0] != ':' && declared[0] != '=')) return {};
    AutoRef<VString> value(VString::make(runtime, declared.substr(1)));
    AutoRef<VString> words(value->trim());
    std::string_view w = words->view();
    size_t end = 0;
    while (end < w.size()) {
        int length = 0;
        int32_t c = decodeUtf8Char(w.data() + end, w.data() + w.size(), length);
        if (c >= 0 && (characterProperty(static_cast<uint32_t>(c)) >> 8 & 3) == kClassWhiteSpace) break;
        // A step of at least one byte keeps the loop moving when the decoded length is 0.
        end += static_cast<size_t>(length > 0 ? length : 1);
    }
    return std::string(w.substr(0, end));
}

}  // namespace

Lexer::Lexer(ModuleRegistry& runtime, VInputStream* stream, VString* path)
    : runtime_(runtime),
      stream_(stream),
      builder_(new VStringBuilder(runtime)),
      path_(path),
      raw_(new char[kRawBufferSize]),
      buffer_(kInitialBufferSize) {
    chooseCharset();
}

Lexer::~Lexer() = default;

// Moves the bytes not yet decoded to the front of raw_ and reads behind them, so that a character
// split between two reads is whole again for the decoder. Returns the number of bytes added;
// callers take 0 as the end of the stream.
int64_t Lexer::readRaw() {
    if (rawRead_ > 0) {
        std::memmove(raw_.get(), raw_.get() + rawRead_, rawEnd_ - rawRead_);
        rawEnd_ -= rawRead_;
        rawRead_ = 0;
    }
    CoderBuffer window(raw_.get() + rawEnd_, raw_.get() + kRawBufferSize);
    int64_t n = stream_->readBytes(window);
    rawEnd_ += static_cast<size_t>(n);
    return n;
}

void Lexer::chooseCharset() {
    if (readRaw() == 0) rawEof_ = true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw_.get());
    std::string charset = "iso-8859-1";
    // Each mark is looked for after the previous one, as a file may carry a
    // UTF-8 mark before a UTF-16 one.
    if (rawEnd_ - rawRead_ >= 3 && bytes[rawRead_] == 0xEF && bytes[rawRead_ + 1] == 0xBB &&
        bytes[rawRead_ + 2] == 0xBF) {
        rawRead_ += 3;
        charset = "utf-8";
    }
    if (rawEnd_ - rawRead_ >= 2 && bytes[rawRead_] == 0xFF && bytes[rawRead_ + 1] == 0xFE) {
        rawRead_ += 2;
        charset = "utf-16le";
    }
    if (rawEnd_ - rawRead_ >= 2 && bytes[rawRead_] == 0xFE && bytes[rawRead_ + 1] == 0xFF) {
        rawRead_ += 2;
        charset = "utf-16be";
    }
    // The declaration is looked for in raw bytes, before any decoding, and only within the first
    // read. In UTF-16 text the letters of "coding" are not adjacent bytes, so there the mark
    // decides.
    std::string_view chunk(raw_.get() + rawRead_, rawEnd_ - rawRead_);
    size_t firstEnd = chunk.find('\n');
    std::string declared = codingDeclaration(runtime_, chunk.substr(0, firstEnd));
    if (firstEnd != std::string_view::npos) {
        std::string_view rest = chunk.substr(firstEnd + 1);
        std::string second = codingDeclaration(runtime_, rest.substr(0, rest.find('\n')));
        // A declaration on the second line wins over one on the first, and either wins over a byte
        // order mark.
        if (!second.empty()) declared = second;
    }
    if (!declared.empty()) charset = declared;
    VCharset* found = runtime_.charset()->lookup(std::string_view(charset));
    decoder_ = found->newDecoder();
    decoder_->setMalformedAction(REPORT);
    decoder_->setUnmappableAction(REPORT);
}

size_t Lexer::decode(char* out, size_t room) {
    CoderBuffer output(out, out + room);
    for (;;) {
        CoderBuffer input(raw_.get() + rawRead_, raw_.get() + rawEnd_);
        CoderResult result = decoder_->decode(input, output, rawEof_);
        // The consumed bytes must be recorded before readRaw, which discards everything up to
        // rawRead_.
        rawRead_ = static_cast<size_t>(input.position - raw_.get());
        if (result == OUTPUT_FULL || rawEof_) break;
        // Setting rawEof_ does not leave the loop: the decoder gets one more pass in which it is
        // told that no input follows.
        if (readRaw() == 0) rawEof_ = true;
    }
    return static_cast<size_t>(output.position - out);
}

// Adds decoded text behind end_ and returns false once there is none left. Pointers into buffer_
// do not survive this call, as bytes may move and the storage may be reallocated; distances from
// pos_ stay valid.
bool Lexer::refill() {
    if (decodedAll_) return false;
    // With tokenStart_ 100, pos_ 100 and end_ 116, the 16 pending bytes move to the front and the
    // three become 0, 0 and 16.
    if (tokenStart_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + tokenStart_, end_ - tokenStart_);
        pos_ -= tokenStart_;
        end_ -= tokenStart_;
        tokenStart_ = 0;
    }
    // Still full after the move means that the pending text fills the whole buffer, so it doubles,
    // from 16384 to 32768 the first time.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    size_t room = std::min(buffer_.size() - end_, kDecodeChunk);
    size_t n = decode(buffer_.data() + end_, room);
    if (n == 0) {
        decodedAll_ = true;
        return false;
    }
    end_ += n;
    return true;
}

int Lexer::nextToken(TokenValue& value) {
    for (;;) {
        tokenStart_ = pos_;
        int c = peek(0);
        if (c < 0) return kTokenEnd;
        switch (kByteClass[c]) {
            case kBlank:
                ++pos_;
                // Even one blank ends the line start, so a '#' after an indent is refused below.
                atLineStart_ = false;
                continue;
            case kNewline:
                ++pos_;
                ++line_;
                atLineStart_ = true;
                continue;
            case kLetter:
                atLineStart_ = false;
                return scanName(value);
            case kDigit:
                atLineStart_ = false;
                return scanNumber(value);
            default:
                break;
        }
        if (c == '#') {
            if (!atLineStart_) illegalCharacter(c);
            if (peek(1) == '!') {
                if (line_ != 1) lexicalError("Shebang is only allowed on the first line.");
            } else if (line_ > 2) {
                lexicalError("Special declaration comments are only allowed on the first and second line.");
            }
            // Stops in front of the '\n', so the kNewline case counts the line and sets
            // atLineStart_ again.
            skipToEndOfLine();
            atLineStart_ = false;
            continue;
        }
        atLineStart_ = false;
        if (c == '/' && peek(1) == '/') {
            skipToEndOfLine();
            continue;
        }
        if (c == '/' && peek(1) == '*') {
            pos_ += 2;
            skipBlockComment();
            continue;
        }
        if (c == '"') return scanString(value);
        // ".5" must be caught before the operators. In "1..5" the first '.' is followed by
        // another, so the text gives 1, the range token and 5.
        if (c == '.' && isDigit(peek(1))) return scanNumber(value);
        return scanOperator(c);
    }
}

int Lexer::scanName(TokenValue& value) {
    size_t n = 1;
    while (isNameByte(peek(n))) ++n;
    std::string_view word(buffer_.data() + pos_, n);
    if (word == kIsOperatorWord) {
        // "is", blanks, then nil, int or double is one token that ends there.
        size_t k = 2;
        while (isBlank(peek(k))) ++k;
        // A newline is not a blank here, so "is" and "nil" on separate lines stay two tokens.
        if (k > 2) {
            static constexpr std::string_view kTypeWords[] = {"nil", "int", "double"};
            for (int t = 0; t < 3; ++t) {
                std::string_view w = kTypeWords[t];
                size_t i = 0;
                while (i < w.size() && peek(k + i) == static_cast<unsigned char>(w[i])) ++i;
                if (i == w.size()) {
                    pos_ += k + i;
                    // The tokens for nil, int and double must be consecutive and in the order of
                    // kTypeWords.
                    return kTokenIsNil + t;
                }
            }
        }
        pos_ += 2;
        return kTokenIs;
    }
    pos_ += n;
    if (int token = wordToken(word)) return token;
    value.text = runtime_.intern(word.data(), word.data() + word.size());
    return kTokenName;
}

size_t Lexer::digitsAt(size_t k) {
    size_t n = 0;
    while (isDigit(peek(k + n))) ++n;
    return n;
}

// Length of an exponent at offset k, or 0 when no digit follows the 'e' and its sign. "e-7" gives
// 3, while the 'e' of "2em" gives 0, which leaves the integer 2 and the name "em".
size_t Lexer::exponentAt(size_t k) {
    int c = peek(k);
    if (c != 'e' && c != 'E') return 0;
    size_t sign = (peek(k + 1) == '+' || peek(k + 1) == '-') ? 1 : 0;
    size_t digits = digitsAt(k + 1 + sign);
    return digits == 0 ? 0 : 1 + sign + digits;
}

int Lexer::scanNumber(TokenValue& value) {
    // Longest match among: digits; digits exponent; digits? "." digits exponent?
    size_t n = digitsAt(0);
    bool isDouble = false;
    // A dot belongs to the number only with a digit behind it. For "12.5e3" n grows from 2 to 4
    // and, with the exponent, to 6; for ".5" it starts at 0.
    if (peek(n) == '.' && isDigit(peek(n + 1))) {
        n += 1 + digitsAt(n + 1);
        n += exponentAt(n);
        isDouble = true;
    } else if (size_t e = exponentAt(n)) {
        n += e;
        isDouble = true;
    }
    // Taken only after the last peek, as a refill would invalidate the pointer.
    const char* begin = buffer_.data() + pos_;
    pos_ += n;
    if (isDouble) {
        value.real = stringToDouble(begin, begin + n);
        return kTokenDouble;
    }
    value.integer = stringToInt(begin, begin + n);
    return kTokenInteger;
}

int Lexer::scanString(TokenValue& value) {
    ++pos_;
    builder_->clear();
    for (;;) {
        // What was read so far is already in builder_, so its bytes in buffer_ can be released; a
        // long string need not fit there as a whole.
        tokenStart_ = pos_;
        int c = peek(0);
        if (c < 0) lexicalError("Unclosed quoted string but end of file reached.");
        if (c == '"') {
            ++pos_;
            value.text = runtime_.intern(builder_->begin(), builder_->end());
            builder_->clear();
            return kTokenString;
        }
        if (c == '\n') {
            // A string may span lines. The run below stops at each '\n' so that line_ is counted
            // here.
            builder_->append("\n");
            ++pos_;
            ++line_;
            continue;
        }
        if (c != '\\') {
            size_t n = 1;
            for (int b = peek(n); b >= 0 && b != '"' && b != '\\' && b != '\n'; b = peek(n)) ++n;
            builder_->append(buffer_.data() + pos_, buffer_.data() + pos_ + n);
            pos_ += n;
            continue;
        }
        int e = peek(1);
        const char* simple = nullptr;
        switch (e) {
            case -1:
                lexicalError("Unclosed quoted string but end of file reached.");
            case '"': simple = "\""; break;
            case '\\': simple = "\\"; break;
            case 't': simple = "\t"; break;
            case 'r': simple = "\r"; break;
            case 'n': simple = "\n"; break;
            case 'f': simple = "\f"; break;
            case 'b': simple = "\b"; break;
            case '\'': simple = "'"; break;
            default: break;
        }
        if (simple) {
            builder_->append(simple);
            pos_ += 2;
            continue;
        }
        if (e != 'u' && e != 'U') lexicalError("Illegal character or escape sequence in quoted string.");
        size_t digits = e == 'u' ? 4 : 8;
        uint64_t code = 0;
        for (size_t i = 0; i < digits; ++i) {
            int h = hexValue(peek(2 + i));
            if (h < 0) lexicalError("Illegal character or escape sequence in quoted string.");
            code = code * 16 + static_cast<uint64_t>(h);
        }
        if (!isScalarValue(static_cast<int64_t>(code))) {
            lexicalError("Invalid unicode character #" + std::to_string(code));
        }
        builder_->appendCodePoint(static_cast<uint32_t>(code));
        pos_ += 2 + digits;
    }
}

// Pairs are tried before single characters, so the longer operator wins: "a<-1" gives the left
// arrow, not a comparison with -1.
int Lexer::scanOperator(int c) {
    int next = peek(1);
    auto two = [&](int token) {
        pos_ += 2;
        return token;
    };
    switch (c) {
        case '&':
            if (next == '&') return two(kTokenAnd);
            break;
        case '|':
            if (next == '|') return two(kTokenOr);
            break;
        case '<':
            if (next == '=') return two(kTokenLessEqual);
            if (next == '-') return two(kTokenLeftArrow);
            break;
        case '>':
            if (next == '=') return two(kTokenGreaterEqual);
            break;
        case '=':
            if (next == '=') return two(kTokenEqual);
            if (next == '>') return two(kTokenArrow);
            break;
        case '!':
            if (next == '=') return two(kTokenNotEqual);
            break;
        case '.':
            if (next == '.') return two(kTokenRange);
            break;
        case '+':
            if (next == '=') return two(kTokenAddAssign);
            break;
        case '-':
            if (next == '=') return two(kTokenSubAssign);
            break;
        case '*':
            if (next == '=') return two(kTokenMulAssign);
            break;
        case '/':
            if (next == '=') return two(kTokenDivAssign);
            break;
        case '%':
            if (next == '=') return two(kTokenModAssign);
            break;
        default:
            break;
    }
    // strchr would find a zero byte at the terminator of kCharTokens and yield a token number past
    // the last character.
    if (c != 0) {
        if (const char* p = std::strchr(kCharTokens, c)) {
            ++pos_;
            // The position in kCharTokens makes the token number, so reordering that string
            // renumbers the tokens.
            return kTokenFirstChar + static_cast<int>(p - kCharTokens);
        }
    }
    // Does not return, as lexicalError throws.
    illegalCharacter(c);
}

void Lexer::skipToEndOfLine() {
    for (;;) {
        // Releases the text skipped in earlier rounds, so refill does not keep a long comment in
        // the buffer.
        tokenStart_ = pos_;
        while (pos_ < end_ && buffer_[pos_] != '\n') ++pos_;
        if (pos_ < end_ || !refill()) return;
    }
}

void Lexer::skipBlockComment() {
    for (;;) {
        tokenStart_ = pos_;
        int c = peek(0);
        if (c < 0) return;  // an unclosed block comment ends the input
        ++pos_;
        if (c == '\n') {
            // nextToken does not see these newlines, so they are counted here.
            ++line_;
        } else if (c == '*' && peek(0) == '/') {
            ++pos_;
            return;
        }
    }
}

void Lexer::illegalCharacter(int c) {
    std::string message = "Illegal character '";
    message += static_cast<char>(c);
    message += "'.";
    lexicalError(std::move(message));
}

}  // namespace tarvek::qzp
