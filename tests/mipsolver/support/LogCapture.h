#pragma once

#include <string>
#include <vector>

#include "model/EnvBase.h"

namespace mipsolver::test {

// Collects what an environment's log delivers to a UTF-8 callback: one piece
// (normally one line with its newline) per entry, with its message level.
struct LogCapture {
    struct Piece {
        int level;
        std::string text;
    };

    explicit LogCapture(EnvBase& env) { env.SetUtf8LogCallback(&LogCapture::collect, this); }

    // Everything delivered, concatenated.
    std::string Text() const {
        std::string all;
        for (const Piece& piece : pieces) all += piece.text;
        return all;
    }

    // The delivered text split into lines (without their newline).
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string current;
        for (char c : Text()) {
            if (c == '\n') {
                lines.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) lines.push_back(current);
        return lines;
    }

    std::vector<Piece> pieces;

private:
    static void collect(int level, const char* text, void* self) {
        static_cast<LogCapture*>(self)->pieces.push_back({level, text});
    }
};

}  // namespace mipsolver::test
