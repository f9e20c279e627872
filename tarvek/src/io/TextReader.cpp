#include "io/TextReader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"

namespace tarvek {

namespace {

constexpr int kEof = std::char_traits<char>::eof();

bool isWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isWordStart(int c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'f' || c == 'i' || c == 'n' ||
           c == 't';
}

bool isWordChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '-' || c == '.';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number word as a double: "nan", a signed "inf", or a signed decimal with
// an optional point and exponent, rounded to the nearest double (subnormals
// included; below the smallest subnormal a signed zero), with no limit on
// digits or exponent, so that every double a writer wrote reads back to the
// same bits. Fails (false) without a digit, for a finite text beyond the
// largest double, or with anything left over.
bool parseDoubleWord(std::string_view word, double& out) {
    const char* p = word.data();
    const char* const end = p + word.size();
    if (word == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *(p++) == '-';
    if (std::string_view(p, static_cast<size_t>(end - p)) == "inf") {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // The syntax is checked here, so that from_chars (which knows other
    // spellings) only converts.
    const char* const digits = p;
    int count = 0;
    for (; p != end && isDigit(*p); ++p) ++count;
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) ++count;
    }
    if (count == 0) return false;
    bool negativeExponent = false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '-' || *p == '+')) negativeExponent = *(p++) == '-';
        if (p == end || !isDigit(*p)) return false;
        while (p != end && isDigit(*p)) ++p;
    }
    if (p != end) return false;
    double value = 0;
    const std::from_chars_result r = std::from_chars(digits, end, value, std::chars_format::general);
    if (r.ptr != end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        if (!negativeExponent) return false;  // beyond the largest double
        value = 0;                            // below the smallest subnormal
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

}  // namespace

TextReader::TextReader(std::istream& in) : in_(in.rdbuf()) {
    text_.reserve(512);
    char header[7];
    if (in_ == nullptr || in_->sgetn(header, 7) != 7 || std::memcmp(header, "<QZM01>", 7) != 0) {
        throw KernelError(QZ_ERROR_FILE, "The provided file is not recognized (wrong magic number)");
    }
    advance();
}

std::string TextReader::located(uint64_t position, const std::string& message) const {
    return "At line " + std::to_string(position + 1) + ": " + message;
}

void TextReader::fail(const std::string& text) const {
    throw KernelError(QZ_ERROR_FILE, "At line " + std::to_string(lines_ + 1) + text);
}

void TextReader::failExpected(const char* expected) const {
    fail(std::string(": unexpected token, expecting '") + expected + "'");
}

void TextReader::failProperty(std::string_view required) const {
    fail(": unexpected property '" + text_ + "', expecting '" + std::string(required) + "'");
}

int TextReader::skipWhiteSpace() {
    for (;;) {
        const int c = in_->sgetc();
        if (!isWhiteSpace(c)) return c;
        if (c == '\n') ++lines_;
        in_->sbumpc();
    }
}

void TextReader::advance() {
    int c;
    for (;;) {
        c = in_->sbumpc();
        if (c == kEof) {
            kind_ = qzm::kNone;
            tokenLine_ = lines_;
            return;
        }
        if (c == '\n') {
            ++lines_;
        } else if (!isWhiteSpace(c) && c != ',') {
            break;
        }
    }
    tokenLine_ = lines_;
    if (c == '{') {
        kind_ = qzm::kOpenMap;
    } else if (c == '}') {
        kind_ = qzm::kEndMap;
    } else if (c == '"') {
        readQuoted();
    } else if (isWordStart(c)) {
        readWord(c);
    } else {
        fail(std::string(": unexpected character '") + static_cast<char>(c) + "'");
    }
}

void TextReader::readQuoted() {
    text_.clear();
    for (;;) {
        int c = in_->sbumpc();
        if (c == kEof) fail(": unexpected end-of-file, expecting '\"'");
        if (c == '"') break;
        if (c == '\n') {
            ++lines_;  // a raw line feed is not part of the string
            continue;
        }
        if (c == '\\') {
            c = in_->sbumpc();
            switch (c) {
                case kEof: fail(": unexpected end-of-file");
                case '"': case '\'': case '\\': break;
                case 'b': c = 8; break;
                case 'f': c = 12; break;
                case 'n': c = 10; break;
                case 'r': c = 13; break;
                case 't': c = 9; break;
                default: fail(": '\\" + std::to_string(c) + "' is not a valid escape sequence");
            }
        }
        text_.push_back(static_cast<char>(c));
    }
    const int next = skipWhiteSpace();
    if (next == '=') {
        in_->sbumpc();
        kind_ = qzm::kProperty;
    } else if (next == ',') {
        in_->sbumpc();
        kind_ = qzm::kString;
    } else if (next == '}') {
        kind_ = qzm::kString;
    } else if (next == kEof) {
        fail(": unexpected end-of-file, expecting '=', '}' or ','");
    } else {
        fail(": unexpected character '" + std::to_string(next) + "', expecting '=', '}' or ','");
    }
}

void TextReader::readWord(int first) {
    text_.clear();
    text_.push_back(static_cast<char>(first));
    while (isWordChar(in_->sgetc())) text_.push_back(static_cast<char>(in_->sbumpc()));
    const int next = skipWhiteSpace();
    if (next == ',') {
        in_->sbumpc();
    } else if (next == kEof) {
        fail(": unexpected end-of-file");
    } else if (next != '}') {
        fail(std::string(": unexpected character '") + static_cast<char>(next) + "'");
    }
    classifyWord();
}

void TextReader::classifyWord() {
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    const char* stop = begin;
    const int64_t integer = parseInt64(begin, end, stop);
    if (stop == end) {
        kind_ = qzm::kInt64;
        integer_ = integer;
        return;
    }
    // Exact, and with no window on the exponent: every double a writer
    // wrote, subnormals included, reads back to the same bits.
    double value = 0;
    if (parseDoubleWord(std::string_view(text_), value)) {
        kind_ = qzm::kDouble;
        double_ = value;
        return;
    }
    const std::string_view word(text_);
    // A word that starts as a number must be one: "1e+" or "-" taken for the
    // end of input would let a garbled value pass for a missing one.
    const char first = word.front();
    if (first == '+' || first == '-' || first == '.' || isDigit(first)) {
        throw KernelError(QZ_ERROR_FILE, located(static_cast<uint64_t>(tokenLine_),
                                                 "'" + std::string(word) + "' is not a valid number"));
    }
    if (word.substr(0, 4) == "true") {
        kind_ = qzm::kTrue;
    } else if (word.substr(0, 5) == "false") {
        kind_ = qzm::kFalse;
    } else if (word.substr(0, 3) == "nil") {
        kind_ = qzm::kNil;
    } else {
        kind_ = qzm::kNone;  // a word that is no number nor keyword reads as the end of input
    }
}

}  // namespace tarvek
