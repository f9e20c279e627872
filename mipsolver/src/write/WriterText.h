#pragma once

// What the LP and MPS writers share: the text buffer they write through, the
// name table of a file, and the bounds a key gives.

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/BoundKey.h"

namespace mipsolver {

class EnvBase;
class Matrix;
class MipModel;
class Names;
class PrmIntTable;
class RowColData;

// Text collected in a large buffer and handed to the stream in whole blocks;
// a stream that fails raises the writer's return code.
class TextOut {
public:
    static constexpr size_t kBlock = 1 << 20;

    TextOut(std::ostream& out, int32_t failCode);

    TextOut& operator<<(std::string_view text) {
        text_.append(text);
        return *this;
    }
    TextOut& operator<<(char c) {
        text_.push_back(c);
        return *this;
    }
    void Int(int64_t v) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        text_.append(buffer, result.ptr);
    }
    // Scientific notation with the given digits after the point.
    void Scientific(double v, int32_t digits);
    // The shortest text that reads back as v.
    void Shortest(double v);
    // Shortest(v) right-aligned in width characters.
    void ShortestRight(double v, size_t width);
    // Text left-aligned and padded to width characters.
    void Left(std::string_view text, size_t width);
    // Ends a line; hands the buffer over once it holds a block.
    void EndLine() {
        text_.push_back('\n');
        if (text_.size() >= kBlock) Flush();
    }
    // Hands everything over and checks the stream.
    void Flush();

private:
    std::ostream& out_;
    int32_t failCode_;
    std::string text_;
};

// Prefix followed by the index ("x12").
std::string GenericName(char prefix, int64_t index);

// The names a file gives its rows and columns, UTF-8, in one buffer.
class NameTable {
public:
    void Clear() {
        text_.clear();
        ends_.clear();
    }
    void Add(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    // Prefix followed by the index.
    void AddGeneric(char prefix, int64_t index);
    std::string_view operator[](int32_t i) const {
        const size_t begin = i == 0 ? 0 : ends_[static_cast<size_t>(i) - 1];
        return std::string_view(text_).substr(begin, ends_[static_cast<size_t>(i)] - begin);
    }
    int32_t Size() const { return static_cast<int32_t>(ends_.size()); }

private:
    std::string text_;
    std::vector<size_t> ends_;
};

// The UTF-8 form of a UTF-16 text (VnlRetUtf8Conversion when malformed).
std::string ToUtf8(const std::u16string& text);

// Why a file cannot keep the model's names.
enum class NameFault { None, Unset, Long, Uncarriable, Duplicate };

struct NameCheck {
    NameFault fault = NameFault::None;
    std::string name;  // the offending name (UTF-8), empty for an unset one
};

// Reads the model's own names of the rows, then of the columns, into the
// tables, and the objective name. Stops at the first name that is unset,
// longer than maxLength characters (no limit when negative) or not carriable
// (the format's test of one name); the objective name is tested before the
// rows, for everything but its length. Then duplicates among the rows and the objective, or among the
// columns, are a fault too.
NameCheck ReadModelNames(MipModel& model, int64_t maxLength, bool (*carriable)(std::string_view), NameTable& rows,
                         NameTable& columns, std::string& objective);

// Logs why the file falls back to generic names.
void LogNameFault(EnvBase& log, const NameCheck& check, const char* format);

// Fresh column names for the columns a writer adds (the objective constant, the
// range columns): the base name when no column has it, else the base followed
// by "_1", "_2", ...
class ExtraNames {
public:
    explicit ExtraNames(const NameTable& columns);
    std::string Make(const std::string& base);

private:
    std::unordered_set<std::string> taken_;
};

// What the LP and MPS writers keep of the model while they write it.
struct ProblemTextWriter {
    ProblemTextWriter(MipModel& model, EnvBase& log, std::ostream& out, bool quiet, int32_t failCode);

    MipModel& model_;
    EnvBase& log_;
    TextOut out_;
    bool quiet_;
    const PrmIntTable& prm_;
    const RowColData& rows_;
    const RowColData& columns_;
    int32_t m_ = 0;
    int32_t n_ = 0;
    NameTable rowNames_;
    NameTable columnNames_;
    const Matrix* matrix_ = nullptr;

    // Merges the pending coefficients, brings the matrix to the orientation
    // (rows or columns), sorts its vectors and reads the counts.
    void prepareMatrix(bool rowMajor);
    // Unless quiet, logs "Writing <format> file" with the counts.
    void logWriting(const char* format);
};

// The bounds a key gives: the stored bound when the key has it and it is
// finite (magnitude below 1e30), else the infinite one.
inline constexpr double kInfinity = 1e30;
inline double EffectiveLower(uint8_t key, double lower) {
    return HasLowerBound(key) && lower > -kInfinity ? lower : -kInfinity;
}
inline double EffectiveUpper(uint8_t key, double upper) {
    return HasUpperBound(key) && upper < kInfinity ? upper : kInfinity;
}
inline bool IsInfinite(double v) { return v <= -kInfinity || v >= kInfinity; }

// How a column is written: a binary in [0, 1]; an integer (an Int, or a Bin
// with other bounds, which no format can give a binary); or continuous (the
// semi types included, which no format here carries).
enum class ColumnKind { Continuous, Integer, Binary };
ColumnKind KindOf(uint8_t type, double lower, double upper);

}  // namespace mipsolver
