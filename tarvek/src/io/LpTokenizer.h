#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace tarvek {

// Token kinds of the LP format.
namespace lptok {
inline constexpr int kEnd = 0;
inline constexpr int kSubjectTo = 1;
inline constexpr int kMinimize = 2;
inline constexpr int kMaximize = 3;
inline constexpr int kBinary = 4;
inline constexpr int kGeneral = 5;
inline constexpr int kSemiContinuous = 6;
inline constexpr int kSos = 7;
inline constexpr int kBound = 8;
inline constexpr int kNumber = 9;
inline constexpr int kVariable = 10;
inline constexpr int kLabel = 11;
inline constexpr int kPlus = 12;
inline constexpr int kMinus = 13;
inline constexpr int kEndKeyword = 14;
inline constexpr int kFree = 15;
inline constexpr int kOpenBracket = 16;
inline constexpr int kCloseBracket = 17;
inline constexpr int kCaret = 18;
inline constexpr int kTimes = 19;
inline constexpr int kDivide = 20;
inline constexpr int kEqual = 21;
inline constexpr int kGreaterEqual = 22;
inline constexpr int kLessEqual = 23;
}  // namespace lptok

// Cuts an LP file into tokens, line by line: keywords (recognised by their
// spellings, most only at the start of a line), numbers, names, labels (a
// name followed by ':'), signs and operators; '\' starts a comment. Lines
// have no length limit: the buffer doubles when one does not fit.
class LpTokenizer {
public:
    // Reads the first line.
    explicit LpTokenizer(std::istream& in);

    // Reads the next token and returns its kind.
    int next();
    int kind() const { return kind_; }
    const std::string& name() const { return name_; }
    double number() const { return number_; }
    // The current number as the file spells it ("1e400", "inf").
    const std::string& numberText() const { return numberText_; }
    int64_t line() const { return line_; }
    // How error messages describe the current token.
    std::string describe() const;
    // "At line N" followed by the text; code FILE.
    [[noreturn]] void fail(const std::string& text) const { failAt(line_, text); }
    // The same for an earlier line (that of a token already passed).
    [[noreturn]] void failAt(int64_t line, const std::string& text) const;

private:
    static constexpr size_t kInitialCapacity = 4193280;

    struct KeywordRule;
    // Moves to the first non-blank character of the next line (or the end).
    void takeLine();
    // Moves the unread data to the front (growing the buffer when a line
    // fills it) and reads more from the stream.
    void fill();
    bool tryRule(const KeywordRule& rule);
    bool tryKeywords(char c);
    void readNumber();
    void readName();
    char at(size_t i) const { return buffer_[i]; }

    std::streambuf* in_;
    // The data read, always followed by a zero byte; left uninitialised
    // beyond, so that a small file touches only the pages it fills.
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
    size_t end_ = 0;
    size_t lineStart_ = 0;
    size_t nextLine_ = 0;
    size_t pos_ = 0;
    bool streamEnded_ = false;
    int64_t line_ = 0;
    int kind_ = lptok::kEnd;
    std::string name_;
    double number_ = 0.0;
    std::string numberText_;
};

}  // namespace tarvek
