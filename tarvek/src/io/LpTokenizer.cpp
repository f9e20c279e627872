/*
 * Splits LP text into tokens, reading the stream in blocks but working on one whole line at a
 * time. takeLine() makes sure the current line is complete in the buffer, calling fill() for more
 * data, and next() then scans it through pos_. The data ends in a zero byte, which stops scans
 * without separate length checks. next() tries numbers first, then single-character operators,
 * then keywords, and takes what remains as a name. The current token is held in kind_ with name_,
 * number_ and numberText_, which keep their last values until a token of that sort replaces them.
 */
#include "io/LpTokenizer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kernel/KernelError.h"

namespace tarvek {

namespace {

// The line feed is left out because it ends a line and must reach next(). The carriage return is
// included, so lines ending in CR LF read like those ending in LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and !"#$%&'(),.;?@_`{|}~ (ASCII 33-41, 44, 46, 48-57, 59, 63-90, 95-126).
bool isNameChar(char c) {
    // Characters above 127 are negative where char is signed; the cast gives the ranges below
    // their intended meaning. Operators, ':' and '\' fall outside them, so "x+y" splits into three
    // tokens.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 33 && u <= 41) || u == 44 || u == 46 || (u >= 48 && u <= 57) || u == 59 || (u >= 63 && u <= 90) ||
           (u >= 95 && u <= 126);
}

}  // namespace

// A keyword: its spellings in the order they are tried, its token, and
// whether it counts only at the start of a line.
struct LpTokenizer::KeywordRule {
    // In upper case, as tryRule() converts the input and not the spelling. Unused entries are null
    // and end the search.
    const char* spellings[5];
    int token;
    bool lineStartOnly;
    bool restOfLineBlank;  // END: nothing but blanks may follow
};

// Allocates one byte more than the capacity for the terminating zero. Taking the first line here
// leaves pos_ ready for next(), so input is already read during construction.
LpTokenizer::LpTokenizer(std::istream& in)
    : in_(in.rdbuf()), buffer_(new char[kInitialCapacity + 1]), size_(kInitialCapacity + 1) {
    buffer_[0] = '\0';
    takeLine();
}

// Makes room and reads one more block behind the unread data. It may move the bytes or replace the
// buffer, which invalidates pos_ and lineStart_; takeLine() calls it before setting them, and no
// pointer into the buffer may be kept across a call.
void LpTokenizer::fill() {
    const size_t unread = end_ - nextLine_;
    // The buffer is full and holds a single unfinished line, so moving data would gain nothing.
    // Capacity doubles without counting the zero byte: a size of 101 becomes 201.
    if (nextLine_ == 0 && end_ + 1 >= size_) {
        const size_t grown = 2 * (size_ - 1) + 1;
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_ = std::move(bigger);
        size_ = grown;
    } else {
        // Drops the lines already consumed. The ranges may overlap, hence memmove.
        std::memmove(buffer_.get(), buffer_.get() + nextLine_, unread);
        nextLine_ = 0;
        end_ = unread;
    }
    // At least 1 after either branch, so a read that returns nothing means the end of the stream
    // and not a lack of room.
    const size_t room = size_ - 1 - end_;
    const std::streamsize got = in_ == nullptr ? 0 : in_->sgetn(buffer_.get() + end_, static_cast<std::streamsize>(room));
    if (got <= 0) {
        streamEnded_ = true;
    } else {
        end_ += static_cast<size_t>(got);
    }
    buffer_[end_] = '\0';
}

void LpTokenizer::takeLine() {
    while (!streamEnded_ && std::memchr(buffer_.get() + nextLine_, '\n', end_ - nextLine_) == nullptr) fill();
    if (nextLine_ == end_ && line_ > 0) {
        pos_ = end_;  // no line left: the terminating zero ends the input
        return;
    }
    ++line_;
    const void* feed = std::memchr(buffer_.get() + nextLine_, '\n', end_ - nextLine_);
    pos_ = nextLine_;
    // A last line without a line feed ends at the end of the data.
    nextLine_ = feed == nullptr ? end_ : static_cast<size_t>(static_cast<const char*>(feed) - buffer_.get()) + 1;
    while (isBlank(at(pos_))) ++pos_;
    // Set after the leading blanks, so an indented section keyword still counts as standing at the
    // start of its line.
    lineStart_ = pos_;
}

// The text brings its own ": " because the line number is put directly before it.
void LpTokenizer::failAt(int64_t line, const std::string& text) const {
    throw KernelError(QZ_ERROR_FILE, "At line " + std::to_string(line) + text);
}

std::string LpTokenizer::describe() const {
    switch (kind_) {
        case lptok::kEnd: return "END-OF-FILE";
        case lptok::kSubjectTo: return "'SUBJECT TO' keyword";
        case lptok::kMinimize: return "MINIMIZE keyword";
        case lptok::kMaximize: return "MAXIMIZE keyword";
        case lptok::kBinary: return "BINARY keyword";
        case lptok::kGeneral: return "GENERAL keyword";
        case lptok::kSemiContinuous: return "SEMI-CONTINUOUS keyword";
        case lptok::kSos: return "SOS keyword";
        case lptok::kBound: return "BOUND keyword";
        case lptok::kNumber: {
            char text[40];
            // 17 significant digits distinguish any two doubles, at the price of showing 0.1 as
            // 0.10000000000000001.
            std::snprintf(text, sizeof text, "%.*g", 17, number_);
            return std::string("number '") + text + "'";
        }
        case lptok::kVariable: return "variable '" + name_ + "'";
        case lptok::kLabel: return "identifier '" + name_ + "'";
        case lptok::kPlus: return "'+'";
        case lptok::kMinus: return "'-'";
        case lptok::kEndKeyword: return "END keyword";
        case lptok::kFree: return "FREE keyword";
        case lptok::kOpenBracket: return "'['";
        case lptok::kCloseBracket: return "']'";
        case lptok::kCaret: return "'^'";
        case lptok::kTimes: return "'*'";
        case lptok::kDivide: return "'/'";
        case lptok::kEqual: return "'='";
        case lptok::kGreaterEqual: return "'>='";
        case lptok::kLessEqual: return "'<='";
        default: return "Unknown token";
    }
}

// Tries the spellings at pos_. On success it moves past the keyword and sets kind_; on failure it
// changes nothing, so callers can chain rules and still fall back to readName() from the same
// place.
bool LpTokenizer::tryRule(const KeywordRule& rule) {
    if (rule.lineStartOnly && pos_ != lineStart_) return false;
    for (const char* spelling : rule.spellings) {
        if (spelling == nullptr) break;
        size_t p = pos_;
        bool matches = true;
        for (const char* s = spelling; *s != '\0'; ++s, ++p) {
            // The zero byte after the data and the line feed end the line.
            const char c = at(p);
            if (c == '\0' || c == '\n' ||
                std::toupper(static_cast<unsigned char>(c)) != static_cast<unsigned char>(*s)) {
                matches = false;
                break;
            }
        }
        if (!matches) continue;
        // The keyword must not run on into a longer name: "minx" stays a name. The full stop is
        // exempt, which is how S.T can match in front of one.
        if (at(p) != '.' && isNameChar(at(p))) continue;
        size_t after = p;
        while (isBlank(at(after))) ++after;
        // A keyword followed by a colon is a label, so "max: x + y" can name a row.
        if (at(after) == ':') continue;
        if (rule.restOfLineBlank && at(after) != '\n' && at(after) != '\0') continue;
        pos_ = p;
        kind_ = rule.token;
        return true;
    }
    return false;
}

bool LpTokenizer::tryKeywords(char c) {
    static const KeywordRule kMinimizeRule{{"MINIMIZE", "MINIMUM", "MIN"}, lptok::kMinimize, true, false};
    static const KeywordRule kMaximizeRule{{"MAXIMIZE", "MAXIMUM", "MAX"}, lptok::kMaximize, true, false};
    // "ST." has to precede "ST", which would also match "st." and leave its full stop to be read
    // as a malformed number.
    static const KeywordRule kSubjectToRule{
        {"SUBJECT TO", "SUCH THAT", "S.T", "ST.", "ST"}, lptok::kSubjectTo, true, false};
    static const KeywordRule kBoundRule{{"BOUNDS", "BOUND"}, lptok::kBound, true, false};
    static const KeywordRule kBinaryRule{{"BINARIES", "BINARY", "BIN"}, lptok::kBinary, true, false};
    static const KeywordRule kGeneralRule{{"GENERALS", "GENERAL", "GEN"}, lptok::kGeneral, true, false};
    static const KeywordRule kSemiRule{{"SEMI-CONTINUOUS", "SEMIS", "SEMI"}, lptok::kSemiContinuous, true, false};
    static const KeywordRule kSosRule{{"SOS"}, lptok::kSos, true, false};
    static const KeywordRule kEndRule{{"END"}, lptok::kEndKeyword, true, true};
    static const KeywordRule kFreeRule{{"FREE"}, lptok::kFree, false, false};
    static const KeywordRule kInfinityRule{{"INFINITY", "INF"}, lptok::kNumber, false, false};
    static const KeywordRule kGreaterRule{{">=", ">"}, lptok::kGreaterEqual, false, false};
    static const KeywordRule kLessRule{{"<=", "<"}, lptok::kLessEqual, false, false};
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'B': return tryRule(kBinaryRule) || tryRule(kBoundRule);
        case 'E': return tryRule(kEndRule);
        case 'F': return tryRule(kFreeRule);
        case 'G': return tryRule(kGeneralRule);
        case 'I': {
            // tryRule() sets the kind but no value, so the number and its text are filled in here.
            // The text keeps the file's own spelling for messages.
            const size_t start = pos_;
            if (!tryRule(kInfinityRule)) return false;
            number_ = std::numeric_limits<double>::infinity();
            numberText_.assign(buffer_.get() + start, pos_ - start);
            return true;
        }
        case 'M': return tryRule(kMinimizeRule) || tryRule(kMaximizeRule);
        case 'S': {
            // The start is needed to tell which spelling matched. "S.T" and "ST." are both three
            // characters long, and a full stop in second place singles out the first.
            const size_t start = pos_;
            if (!tryRule(kSubjectToRule)) return tryRule(kSosRule) || tryRule(kSemiRule);
            // The spelling S.T leaves the full stop of "s.t.", which would then
            // be read as a number; one before digits ("s.t.5 x") is a number.
            if (pos_ - start == 3 && at(start + 1) == '.' && at(pos_) == '.' && !isDigit(at(pos_ + 1))) {
                fail(": '" + std::string(buffer_.get() + start, 4) +
                     "' is not a spelling of the SUBJECT TO keyword: write 'subject to', 'such that', 's.t', 'st.' "
                     "or 'st'.");
            }
            return true;
        }
        case '>': return tryRule(kGreaterRule);
        case '<': return tryRule(kLessRule);
        default: return false;
    }
}

void LpTokenizer::readNumber() {
    // The longest prefix that reads as digits, an optional point and digits,
    // and an optional exponent. Signs belong to the expression, not the number.
    size_t p = pos_;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers and a lone "." is
    // not.
    size_t digits = 0;
    while (isDigit(at(p))) ++p, ++digits;
    if (at(p) == '.') {
        ++p;
        while (isDigit(at(p))) ++p, ++digits;
    }
    if (digits == 0) {
        size_t stop = pos_;
        while (at(stop) != '\n' && at(stop) != '\0') ++stop;
        fail(": '" + std::string(buffer_.get() + pos_, stop - pos_) + "' is not a valid number");
    }
    if (at(p) == 'e' || at(p) == 'E') {
        // The exponent is scanned with a separate index and accepted once a digit is found. In
        // "2e5 x" it belongs to the number; in "2e x" p stays before the letter and the number is
        // 2.
        size_t q = p + 1;
        const bool signedExponent = at(q) == '+' || at(q) == '-';
        if (signedExponent) ++q;
        if (isDigit(at(q))) {
            while (isDigit(at(q))) ++q;
            p = q;
        } else if (signedExponent) {
            // "1e+" is a number cut short, not the number 1 before a name "e"
            // (in "2e x" the letter stays a name, as in "2x").
            size_t stop = pos_;
            while (at(stop) != '\n' && at(stop) != '\0') ++stop;
            fail(": '" + std::string(buffer_.get() + pos_, stop - pos_) + "' is not a valid number");
        }
    }
    numberText_.assign(buffer_.get() + pos_, p - pos_);
    number_ = std::strtod(numberText_.c_str(), nullptr);
    pos_ = p;
    kind_ = lptok::kNumber;
}

void LpTokenizer::readName() {
    const char first = at(pos_);
    if (!isNameChar(first) || first == '.') fail(std::string(": Illegal character '") + first + "'.");
    const size_t start = pos_;
    while (isNameChar(at(pos_))) ++pos_;
    name_.assign(buffer_.get() + start, pos_ - start);
    // The colon may follow after blanks on the same line and is consumed with the label. Without
    // one, pos_ stays directly behind the name.
    size_t after = pos_;
    while (isBlank(at(after))) ++after;
    if (at(after) == ':') {
        pos_ = after + 1;
        kind_ = lptok::kLabel;
    } else {
        kind_ = lptok::kVariable;
    }
}

int LpTokenizer::next() {
    for (;;) {
        const char c = at(pos_);
        // pos_ does not move here, so further calls at the end keep returning kEnd.
        if (c == '\0') {
            kind_ = lptok::kEnd;
            return kind_;
        }
        if (isBlank(c)) {
            ++pos_;
        } else if (c == '\n' || c == '\\') {
            takeLine();
        } else {
            break;
        }
    }
    const char c = at(pos_);
    if (isDigit(c) || c == '.') {
        readNumber();
        return kind_;
    }
    switch (c) {
        case '+': kind_ = lptok::kPlus; break;
        case '-': kind_ = lptok::kMinus; break;
        case '[': kind_ = lptok::kOpenBracket; break;
        case ']': kind_ = lptok::kCloseBracket; break;
        case '^': kind_ = lptok::kCaret; break;
        case '*': kind_ = lptok::kTimes; break;
        case '/': kind_ = lptok::kDivide; break;
        case '=': kind_ = lptok::kEqual; break;
        default:
            // Keywords go first because their letters would also pass as a name. Both functions
            // advance pos_ themselves, so this case returns before the increment that the
            // one-character tokens share.
            if (!tryKeywords(c)) readName();
            return kind_;
    }
    ++pos_;
    return kind_;
}

}  // namespace tarvek
