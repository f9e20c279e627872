#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "io/QZMReader.h"

namespace tarvek {

// The text form of the model-file token stream ("<QZM01>" files): braces,
// quoted names followed by "=", quoted strings and bare words for numbers,
// booleans and nil, separated by commas. It reads character by character
// through the stream's buffer and reports every error with its line.
class TextReader final : public QZMReader {
public:
    // Checks the header and reads the first token; the stream is not owned.
    explicit TextReader(std::istream& in);

    // Line feeds consumed so far (messages show this plus one).
    int64_t lineCounter() const { return lines_; }

    // The line counter where the current token starts.
    uint64_t position() const override { return static_cast<uint64_t>(tokenLine_); }
    std::string located(uint64_t position, const std::string& message) const override;

private:
    void advance() override;
    [[noreturn]] void failExpected(const char* expected) const override;
    [[noreturn]] void failProperty(std::string_view required) const override;
    const char* openMapName() const override { return "{"; }
    const char* endMapName() const override { return "}"; }

    [[noreturn]] void fail(const std::string& text) const;
    void readQuoted();
    void readWord(int first);
    // Skips the standard white space, counting line feeds; returns the next
    // character without consuming it (EOF at the end).
    int skipWhiteSpace();
    void classifyWord();

    std::streambuf* in_;
    int64_t lines_ = 0;
    int64_t tokenLine_ = 0;
};

}  // namespace tarvek
