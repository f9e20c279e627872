#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/LpCreator.h"

namespace tarvek {

class BSolver;

// Reads an MPS file whose fields are separated by blanks (names hold no
// blanks; columns positions play no role): NAME, OBJSENSE, OBJNAME, ROWS,
// COLUMNS with integer markers, RHS, RANGES, BOUNDS, QUADOBJ, QMATRIX,
// QCMATRIX and ENDATA, in the order the format allows. It describes the
// program to a builder, which builds the model at ENDATA. A file is whole
// only with its ROWS, COLUMNS and ENDATA sections: one that ends before
// ENDATA was cut short and is refused, like an empty one. Coefficients are
// finite and at most lp::kMaxCoefficient in magnitude; an infinite bound, an
// infinite right-hand side must leave the column, the row a value. A file
// that could mean two programs is refused: a row declared twice, a column
// whose entries are not consecutive, two entries of a column in one row. The
// right-hand side of the objective row is minus the objective's constant, as
// other MPS readers take it. Errors are KernelError FILE "At line N: ...".
class MpsReader {
public:
    static constexpr size_t kMaxLineLength = 1024;

    MpsReader(LpCreator& builder, std::istream& in);
    void run();

private:
    static constexpr size_t kBufferSize = 4193280;

    // Reads and classifies the next line; false at the end of the input.
    bool readLine();
    // Reads lines up to the next one that has fields; false at the end of
    // the input or at a header line.
    bool nextDataLine();
    // Checks and updates the section order.
    void enterSection(bool accepted, int32_t state);
    void readObjectiveSense();
    void readObjectiveName();
    void readRows();
    void readColumns();
    void readRhs();
    void readRanges();
    void readBounds();
    void readQuadratic(bool fullMatrix);
    void readConstraintQuadratic();
    int32_t declaredRow(std::string_view name) const;
    int32_t declaredColumn(std::string_view name) const;
    double number(std::string_view field) const;
    // The number of the field, refused unless finite and within the range of
    // a coefficient; row is the row's or the objective's name.
    double coefficient(std::string_view field, const std::string& column, std::string_view row) const;
    double quadCoefficient(std::string_view field, std::string_view row) const;
    // The right-hand side of the row, refused when infinite where it leaves
    // the row no value (any infinity on the objective row).
    double rhsValue(std::string_view field, int32_t row, std::string_view rowName);
    // Refuses a lower bound of +infinity and an upper bound of -infinity.
    void checkBound(double value, bool lower, std::string_view column) const;
    // Refuses a second entry of the column in the row (-1: the objective).
    void checkFirstEntry(int32_t row, int32_t current, const std::string& column, std::string_view rowName);
    // At the end of the input: the last line read (1 for an empty input).
    int32_t lastLine() const { return std::max(line_ - 1, 1); }
    [[noreturn]] void fail(const std::string& text) const { failAt(line_, text); }
    [[noreturn]] void failAt(int32_t line, const std::string& text) const;

    LpCreator& builder_;
    VariableLines variableLines_;
    std::streambuf* in_;
    std::unique_ptr<char[]> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    bool streamEnded_ = false;
    std::string objectiveRow_;
    // Whether the objective row is an N row of ROWS (not only named by OBJNAME).
    bool objectiveDeclared_ = false;
    // What the reader checks of each row: the last column with an entry in it
    // (a column's entries are consecutive, so a repeat is in the same column),
    // its sense, whether its right-hand side is infinite.
    struct RowState {
        int32_t column = -1;
        int32_t sense = 0;
        bool infiniteRhs = false;
    };
    std::vector<RowState> rowStates_;
    int32_t objectiveColumn_ = -1;
    int32_t line_ = 0;
    int32_t order_ = 0;
    bool atEnd_ = false;
    // What the file held: any header or field at all, and the sections a
    // whole file needs.
    bool content_ = false;
    bool rows_ = false;
    bool columns_ = false;
    // The current line: its header word (empty for a data line) and fields.
    bool header_ = false;
    std::string_view word_;
    std::vector<std::string_view> fields_;
};

// The reader callback of the "mps" format.
void readMpsFile(BSolver* solver, std::istream& in);

}  // namespace tarvek
