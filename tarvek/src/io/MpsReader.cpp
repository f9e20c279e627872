/*
 * Parses MPS text line by line and passes rows, columns, bounds and quadratic terms to a builder.
 * The main loop in run dispatches on section headers; each section reader takes data lines until
 * the next header, which it leaves as the current line for the loop to handle. The line number,
 * the split fields and the section order are shared by all of them, and the fields are views into
 * the read buffer that last only until the next line is read. Names must be declared before use:
 * rows in ROWS, columns in COLUMNS. Any violation throws with the line number, and the recorded
 * variable lines are handed to the builder only after ENDATA.
 */
#include "io/MpsReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "io/LpCreator.h"
#include "io/LpQzCreator.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"

namespace tarvek {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The range from tab to carriage return counts as blank, so the carriage return of a CRLF line end
// is skipped like a space.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole field is a decimal literal: an optional sign, digits
// with an optional point, an optional exponent.
bool isDecimalLiteral(std::string_view s) {
    size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    size_t digits = 0;
    while (p < s.size() && isDigit(s[p])) ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && isDigit(s[p])) ++p, ++digits;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, while "." and
    // "+" do not.
    if (digits == 0) return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        size_t exponentDigits = 0;
        while (p < s.size() && isDigit(s[p])) ++p, ++exponentDigits;
        // An exponent letter must be followed by digits, so "1e" and "1e+" are refused.
        if (exponentDigits == 0) return false;
    }
    // Anything left over makes the field invalid: "12abc" stops at index 2 of 5. Words such as
    // "inf" or "nan", which strtod would accept, were already refused for lack of digits.
    return p == s.size();
}

std::string text(std::string_view s) { return std::string(s); }

constexpr const char* kCoefficientRange =
    " is out of range: coefficients must be finite and at most 1e20 in magnitude.";

}  // namespace

// Reads straight from the stream's buffer. One byte beyond kBufferSize is allocated so that a last
// line without a line feed can be zero-terminated even when the data fills the buffer.
MpsReader::MpsReader(LpCreator& builder, std::istream& in)
    : builder_(builder), in_(in.rdbuf()), buffer_(new char[kBufferSize + 1]) {}

void MpsReader::failAt(int32_t line, const std::string& message) const {
    throw KernelError(QZ_ERROR_FILE, "At line " + std::to_string(line) + message);
}

// Yields one line per call, including empty and comment lines, which return true with no header
// and no fields. Clearing the fields first matters because their views point into the buffer,
// whose content may move below.
bool MpsReader::readLine() {
    fields_.clear();
    word_ = {};
    header_ = false;
    // Counts the attempt that finds the end of the input too, which is why lastLine subtracts one.
    ++line_;
    // Refills only when the unread rest might not hold a whole line. With start_ at 4193000 and
    // end_ at 4193280, the 280 unread bytes move to the front and reading continues at offset 280.
    if (end_ - start_ < kMaxLineLength && !streamEnded_) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        while (!streamEnded_ && end_ < kBufferSize) {
            const std::streamsize got = in_ == nullptr ? 0 : in_->sgetn(buffer_.get() + end_,
                                                                      static_cast<std::streamsize>(kBufferSize - end_));
            // A null stream buffer ends up here as well and is treated as an empty input.
            if (got <= 0) {
                streamEnded_ = true;
            } else {
                end_ += static_cast<size_t>(got);
            }
        }
    }
    // After the refill attempt, no unread bytes means the stream is exhausted.
    if (start_ == end_) {
        atEnd_ = true;
        return false;
    }
    char* line = buffer_.get() + start_;
    const size_t available = end_ - start_;
    // The search never looks past kMaxLineLength bytes, so an overlong line is detected without
    // scanning the rest of the buffer.
    const void* feed = std::memchr(line, '\n', std::min(available, kMaxLineLength));
    size_t length = 0;  // without the line feed
    if (feed != nullptr) {
        length = static_cast<size_t>(static_cast<const char*>(feed) - line);
        // A line feed at offset 1022 is accepted, since 1022 + 1 is below 1024; one at offset 1023
        // is refused.
        if (length + 1 >= kMaxLineLength) fail(": Line is too long. Length is limited to " + std::to_string(kMaxLineLength));
        start_ += length + 1;
    } else {
        // With no line feed in reach, fewer than 1024 bytes can remain only when the stream has
        // ended, so this is the last line and all of it is taken.
        if (available >= kMaxLineLength) fail(": Line is too long. Length is limited to " + std::to_string(kMaxLineLength));
        length = available;
        start_ = end_;
    }
    line[length] = '\0';  // replaces the line feed, or the byte after the data
    // An asterisk in the first position makes a comment line. Returning here leaves content_
    // untouched, so a file of comments alone is reported as empty.
    if (length == 0 || line[0] == '*') return true;
    size_t p = 0;
    // Only a non-blank first character makes a header; data lines must be indented. The fields
    // after the header word are still collected below, which QCMATRIX needs for its constraint
    // name.
    if (!isBlank(line[0])) {
        header_ = true;
        while (p < length && !isBlank(line[p])) ++p;
        word_ = std::string_view(line, p);
    }
    while (p < length) {
        while (p < length && isBlank(line[p])) ++p;
        const size_t fieldStart = p;
        while (p < length && !isBlank(line[p])) ++p;
        if (p > fieldStart) fields_.emplace_back(line + fieldStart, p - fieldStart);
    }
    content_ = content_ || header_ || !fields_.empty();
    return true;
}

// Skips empty and comment lines. On false, the current line is either a header not yet handled or
// the end of the input; atEnd_ tells which.
bool MpsReader::nextDataLine() {
    while (readLine()) {
        if (header_) return false;
        if (!fields_.empty()) return true;
    }
    return false;
}

// The caller judges the current state and passes the verdict; the state then moves on. States can
// go back, as from 9 to 7 when BOUNDS follows QUADOBJ, but never below 6 once RHS has been read.
void MpsReader::enterSection(bool accepted, int32_t state) {
    if (!accepted) fail(": Wrong order for section '" + text(word_) + "'.");
    order_ = state;
}

// Expects a field of the current line: strtod stops at the blank or zero byte that follows it in
// the buffer. Since "1e999" is a valid literal, the result may be infinite and callers check the
// range they need.
double MpsReader::number(std::string_view field) const {
    if (!isDecimalLiteral(field)) fail(": '" + text(field) + "' is not a valid number");
    // Fields end with a zero byte in the buffer; overflow gives an infinity.
    return std::strtod(field.data(), nullptr);
}

double MpsReader::coefficient(std::string_view field, const std::string& column, std::string_view row) const {
    const double value = number(field);
    if (!lp::coefficientInRange(value)) {
        fail(": The coefficient '" + text(field) + "' of the variable '" + column + "' in the " +
             (row == objectiveRow_ ? "objective '" : "constraint '") + text(row) + "'" + kCoefficientRange);
    }
    return value;
}

// An empty row name stands for the objective. The error text takes both variable names from the
// current line, so this must be called before the next line is read.
double MpsReader::quadCoefficient(std::string_view field, std::string_view row) const {
    const double value = number(field);
    if (!lp::coefficientInRange(value)) {
        const std::string owner = row.empty() ? std::string("objective") : "constraint '" + text(row) + "'";
        fail(": The coefficient '" + text(field) + "' of the variables '" + text(fields_[0]) + "' and '" +
             text(fields_[1]) + "' in the " + owner + kCoefficientRange);
    }
    return value;
}

double MpsReader::rhsValue(std::string_view field, int32_t row, std::string_view rowName) {
    const double value = number(field);
    // A negative row means the objective, which has no entry in rowStates_ and must have a finite
    // value.
    if (row < 0) {
        if (!std::isfinite(value)) {
            fail(": The right-hand side of the objective '" + text(rowName) + "' cannot be infinite.");
        }
        return value;
    }
    // As a bound must leave its column a value: "c >= +infinity" is a row no
    // point meets. An infinity on the side the row does not bound is no limit.
    RowState& state = rowStates_[static_cast<size_t>(row)];
    // An equality row is bounded on both sides, so it refuses either infinity. A "less or equal"
    // row accepts +infinity, which sets no limit, and refuses -infinity.
    const bool below = state.sense == lp::kGreaterEqual || state.sense == lp::kEqual;
    const bool above = state.sense == lp::kLessEqual || state.sense == lp::kEqual;
    if ((below && value == kInfinity) || (above && value == -kInfinity)) {
        fail(": The right-hand side of the constraint '" + text(rowName) + "' cannot be " +
             (value > 0 ? "+infinity." : "-infinity."));
    }
    // Remembered for readRanges, which cannot offset an infinite right-hand side.
    state.infiniteRhs = !std::isfinite(value);
    return value;
}

// Storing one column per row is enough to find repeats, because readColumns refuses a column that
// resumes after another. If column 3 has an entry in a row, last is 3, and a second entry finds it
// equal.
void MpsReader::checkFirstEntry(int32_t row, int32_t current, const std::string& column, std::string_view rowName) {
    int32_t& last = row < 0 ? objectiveColumn_ : rowStates_[static_cast<size_t>(row)].column;
    if (last == current) {
        fail(": The variable '" + column + "' has a second entry in the " +
             (row < 0 ? "objective '" : "constraint '") + text(rowName) + "'.");
    }
    last = current;
}

// Rejects only the infinity that would leave no value; the opposite one simply means unbounded on
// that side.
void MpsReader::checkBound(double value, bool lower, std::string_view column) const {
    if (lower && value == kInfinity) {
        fail(": The lower bound of the variable '" + text(column) + "' cannot be +infinity.");
    }
    if (!lower && value == -kInfinity) {
        fail(": The upper bound of the variable '" + text(column) + "' cannot be -infinity.");
    }
}

int32_t MpsReader::declaredRow(std::string_view name) const {
    const int32_t row = builder_.findRow(text(name));
    if (row < 0) fail(": The constraint '" + text(name) + "' was not declared in the ROWS section.");
    return row;
}

int32_t MpsReader::declaredColumn(std::string_view name) const {
    const int32_t column = builder_.findVariable(text(name));
    if (column < 0) fail(": The variable '" + text(name) + "' was not declared in the COLUMNS section.");
    return column;
}

// Each iteration starts with a line already read. Section readers that consume data until a header
// leave that header current, so the loop continues with it; reading again there would lose a
// section.
void MpsReader::run() {
    bool current = readLine();
    bool ended = false;
    while (current) {
        if (!header_) {
            current = readLine();  // data lines outside a section that reads them
            continue;
        }
        // A view into the read buffer, so it is compared before a section reader moves on to the
        // next line.
        const std::string_view word = word_;
        if (word == "ENDATA") {
            // A file without its rows or columns describes no program.
            if (!rows_) fail(": The section 'ROWS' is missing.");
            if (!columns_) fail(": The section 'COLUMNS' is missing.");
            ended = true;
            break;
        }
        if (word == "NAME") {
            // State 0 means that no section has been seen, so NAME can only come first.
            enterSection(order_ == 0, 1);
            current = readLine();
        } else if (word == "OBJSENSE") {
            // OBJSENSE and OBJNAME may come in either order but must precede ROWS, which uses the
            // objective name to sort out its N rows.
            enterSection(order_ < 4, 2);
            readObjectiveSense();
            current = readLine();
        } else if (word == "OBJNAME") {
            enterSection(order_ < 4, 3);
            readObjectiveName();
            current = readLine();
        } else if (word == "ROWS") {
            // ROWS sets the state to the value it refuses, so a second ROWS section fails.
            enterSection(order_ < 4, 4);
            rows_ = true;
            readRows();
            current = !atEnd_;
        } else if (word == "COLUMNS") {
            // State 4 is accepted here, so COLUMNS can follow ROWS directly. COLUMNS met first
            // also moves to 4, after which ROWS is refused.
            enterSection(order_ <= 4, 4);
            columns_ = true;
            readColumns();
            current = !atEnd_;
        } else if (word == "RHS") {
            // Leaves state 6, which this test refuses, so RHS appears at most once.
            enterSection(order_ <= 5, 6);
            readRhs();
            current = !atEnd_;
        } else if (word == "RANGES") {
            // State 6 is first reached through RHS, so RANGES, BOUNDS and the quadratic sections
            // need an RHS header before them, even one without entries. Among themselves they may
            // come in any order and repeat.
            enterSection(order_ >= 6, 7);
            readRanges();
            current = !atEnd_;
        } else if (word == "BOUNDS") {
            enterSection(order_ >= 6, 7);
            readBounds();
            current = !atEnd_;
        } else if (word == "QUADOBJ" || word == "QMATRIX") {
            enterSection(order_ >= 5, 9);
            readQuadratic(word == "QMATRIX");
            current = !atEnd_;
        } else if (word == "QCMATRIX") {
            enterSection(order_ >= 5, 11);
            readConstraintQuadratic();
            current = !atEnd_;
        } else if (word == "SOS") {
            fail(": Special Ordered Sets are not supported.");
        } else {
            fail(": A section name (such as NAME, ROWS, COLUMNS, ...) is expected  but '" + text(word) + "' was found.");
        }
    }
    // Without ENDATA the file was cut short: what it lost is unknown, and the
    // rest would be solved as if it were the whole program.
    if (!ended) {
        // On this path the last readLine found no line, so lastLine gives the last one that
        // existed.
        if (!content_) failAt(lastLine(), ": The file is empty.");
        failAt(lastLine(), ": The section ENDATA is expected but the end of the file was found.");
    }
    // Runs only after ENDATA, once readColumns and readBounds have recorded the lines where types
    // and bounds were set.
    variableLines_.build(builder_);
}

// Uses the first field of one data line, matched exactly in upper case; any further data lines are
// passed over by run.
void MpsReader::readObjectiveSense() {
    if (!nextDataLine()) fail(": The sense of the objective is missing.");
    if (fields_[0] == "MAX") {
        builder_.setObjectiveSense(1);
    } else if (fields_[0] == "MIN") {
        builder_.setObjectiveSense(0);
    } else {
        fail(": Objective sense is not recognized. Only 'MIN' and 'MAX' are supported.");
    }
}

// A name set here keeps readRows from choosing the first N row as the objective.
void MpsReader::readObjectiveName() {
    if (!nextDataLine() || fields_.size() != 1) fail(": The name of the objective is missing.");
    objectiveRow_ = text(fields_[0]);
}

void MpsReader::readRows() {
    while (nextDataLine()) {
        if (fields_.size() != 2) fail(": 2 fields are required in the 'ROWS' section.");
        const std::string_view type = fields_[0];
        const std::string name = text(fields_[1]);
        if (type.size() != 1) fail(": The sense of the row must be N, G, L or E");
        int32_t sense = 0;
        switch (type[0]) {
            case 'E': sense = lp::kEqual; break;
            case 'G': sense = lp::kGreaterEqual; break;
            case 'L': sense = lp::kLessEqual; break;
            case 'N': sense = lp::kFree; break;
            default: fail(": The sense '" + text(type) + "' for the row is not supported.");
        }
        // A name declared twice would leave one of its rows without entries
        // and the other with those of both.
        if (builder_.findRow(name) >= 0 || (objectiveDeclared_ && name == objectiveRow_)) {
            fail(": The row '" + name + "' was already declared in the ROWS section.");
        }
        // The objective's name can only belong to an N row; otherwise the entries under that name
        // would go to the objective and leave the constraint empty.
        if (sense != lp::kFree && name == objectiveRow_) {
            fail(": The constraint '" + name + "' has the name of the objective given in the OBJNAME section.");
        }
        // Without OBJNAME, the first N row becomes the objective and is not added to the builder
        // as a row. Its name is then set, so later N rows take the path below.
        if (sense == lp::kFree && objectiveRow_.empty()) {
            builder_.setObjectiveName(name);
            objectiveRow_ = name;
            objectiveDeclared_ = true;
            continue;
        }
        // Every other N row, the one OBJNAME names included, is a free row.
        const int32_t row = builder_.addRow(sense);
        builder_.setRowName(row, name);
        // Keeps the table indexed by the builder's row numbers, so each row readRows adds has a
        // state for the checks in later sections.
        if (rowStates_.size() <= static_cast<size_t>(row)) rowStates_.resize(static_cast<size_t>(row) + 1);
        rowStates_[static_cast<size_t>(row)].sense = sense;
    }
}

void MpsReader::readColumns() {
    int32_t type = 0;  // continuous; integer between the markers
    std::string currentName;
    int32_t current = -1;
    while (nextDataLine()) {
        // A line holds the column name and one or two pairs of row and value.
        if (fields_.size() != 3 && fields_.size() != 5) fail(": 3 or 5 fields are required in the 'COLUMNS' section.");
        // Marker lines switch the type of the columns that follow and declare nothing themselves.
        if (fields_[1] == "'MARKER'") {
            if (fields_[2] == "'INTORG'") {
                type = 2;
            } else if (fields_[2] == "'INTEND'") {
                type = 0;
            } else {
                fail(": marker " + text(fields_[2]) + " is not supported or is not recognized.");
            }
            continue;
        }
        // A different name starts a new column. The name is copied into a string because the
        // field's view dies with the next line, while the comparison spans several lines.
        if (current < 0 || fields_[0] != currentName) {
            currentName = text(fields_[0]);
            // A column met again after another one would be a second column
            // of the same name, and its bounds would reach only that one.
            if (builder_.findVariable(currentName) >= 0) {
                fail(": The variable '" + currentName +
                     "' was already declared in the COLUMNS section: the entries of a column must be consecutive.");
            }
            current = builder_.addVariable();
            builder_.setVariableName(current, currentName);
            builder_.setVariableType(current, type);
            variableLines_.typeSet(current, line_);
        }
        // Visits pairs from index 1: three fields give k = 1, five give k = 1 and 3.
        for (size_t k = 1; k + 1 < fields_.size(); k += 2) {
            const double value = coefficient(fields_[k + 1], currentName, fields_[k]);
            // The objective name is tested before the rows, since an objective chosen from ROWS
            // has no row in the builder and declaredRow would refuse it.
            if (fields_[k] == objectiveRow_) {
                checkFirstEntry(-1, current, currentName, fields_[k]);
                builder_.addObjectiveTerm(value, current);
            } else {
                const int32_t row = declaredRow(fields_[k]);
                checkFirstEntry(row, current, currentName, fields_[k]);
                builder_.addRowTerm(row, value, current);
            }
        }
    }
}

// A line without a set name gets an empty one in front: "R1 10" becomes "", "R1", "10", so the
// pairs start at index 1 in both forms.
void MpsReader::readRhs() {
    while (nextDataLine()) {
        // The name of the right-hand-side set may be left out.
        if (fields_.size() == 2 || fields_.size() == 4) fields_.insert(fields_.begin(), std::string_view());
        if (fields_.size() != 3 && fields_.size() != 5) fail(": 3 or 5 fields are required in the 'RHS' section.");
        for (size_t k = 1; k + 1 < fields_.size(); k += 2) {
            // A right-hand side of 5 on the objective row becomes a constant of -5.
            if (fields_[k] == objectiveRow_) {
                // The objective is the row's activity less its right-hand
                // side, as CLP, CBC and most MPS readers take it (GLPK adds it).
                builder_.setObjectiveConstant(-rhsValue(fields_[k + 1], -1, fields_[k]));
                continue;
            }
            const int32_t row = declaredRow(fields_[k]);
            builder_.setRhs(row, rhsValue(fields_[k + 1], row, fields_[k]));
        }
    }
}

// The section order places RANGES after RHS, so the infinite right-hand sides are already known
// here. Unlike in RHS, the set name cannot be left out.
void MpsReader::readRanges() {
    while (nextDataLine()) {
        if (fields_.size() != 3 && fields_.size() != 5) fail(": 3 or 5 fields are required in the 'RANGES' section.");
        for (size_t k = 1; k + 1 < fields_.size(); k += 2) {
            const int32_t row = declaredRow(fields_[k]);
            // The range's other end is the right-hand side moved by it: from
            // an infinite one, the same infinity, which the row cannot reach.
            if (rowStates_[static_cast<size_t>(row)].infiniteRhs) {
                fail(": The constraint '" + text(fields_[k]) +
                     "' cannot have a range: its right-hand side is infinite.");
            }
            builder_.setRange(row, number(fields_[k + 1]));
        }
    }
}

void MpsReader::readBounds() {
    while (nextDataLine()) {
        if (fields_.size() < 3) fail(": At least 3 fields are required in the 'BOUNDS' section.");
        const std::string_view type = fields_[0];
        const bool valued = type == "UP" || type == "LO" || type == "FX" || type == "UI" || type == "LI";
        // UP, LO and FX may leave out the name of the bound set.
        if (fields_.size() == 3 && (type == "UP" || type == "LO" || type == "FX")) {
            fields_.insert(fields_.begin() + 1, std::string_view());
        }
        // Tested after the empty set name was inserted, so "UP x 5" counts four fields and passes,
        // while a UI or LI line with three fields is refused.
        if (valued && fields_.size() != 4) {
            fail(": You must specify a bound for '" + text(type) + "' in the 'BOUNDS' section.");
        }
        // An unknown or unsupported type skips the name lookup and keeps column at -1; it then
        // fails in the last branches below with an error about the type, before any builder call
        // uses the column.
        const bool known = valued || type == "FR" || type == "MI" || type == "PL" || type == "BV";
        // A bound names a column of COLUMNS, as an entry names a row of ROWS:
        // a misspelt name would otherwise be a new free column of the model
        // and the bound would be lost for the column it was meant for.
        const int32_t column = known ? declaredColumn(fields_[2]) : -1;
        if (known) {
            variableLines_.boundSet(column, line_);
            // These types also change the variable's type, so the line is recorded for the type as
            // well as for the bound.
            if (type == "UI" || type == "LI" || type == "BV") variableLines_.typeSet(column, line_);
        }
        double value = 0.0;
        if (valued) {
            value = number(fields_[3]);
            // FX sets both sides and so goes through both checks, which refuses either infinity;
            // the other types check only the side they set.
            if (type == "LO" || type == "FX" || type == "LI") checkBound(value, true, fields_[2]);
            if (type == "UP" || type == "FX" || type == "UI") checkBound(value, false, fields_[2]);
        }
        if (type == "UP") {
            builder_.setUpperBound(column, value);
        } else if (type == "LO") {
            builder_.setLowerBound(column, value);
        } else if (type == "FX") {
            builder_.setLowerBound(column, value);
            builder_.setUpperBound(column, value);
        } else if (type == "UI") {
            // The same type value that columns between the integer markers receive.
            builder_.setVariableType(column, 2);
            builder_.setUpperBound(column, value);
        } else if (type == "LI") {
            builder_.setVariableType(column, 2);
            builder_.setLowerBound(column, value);
        } else if (type == "FR") {
            builder_.setLowerBound(column, -kInfinity);
            builder_.setUpperBound(column, kInfinity);
        } else if (type == "MI") {
            builder_.setLowerBound(column, -kInfinity);
        } else if (type == "PL") {
            builder_.setUpperBound(column, kInfinity);
        } else if (type == "BV") {
            // Sets the type and both bounds, so a BV line needs no value.
            builder_.setVariableType(column, 1);
            builder_.setLowerBound(column, 0.0);
            builder_.setUpperBound(column, 1.0);
        } else if (type == "SC") {
            fail(": Semi-continuous variables are not supported.");
        } else {
            fail(": A valid bound type is expected in the BOUNDS section.");
        }
    }
}

void MpsReader::readQuadratic(bool fullMatrix) {
    while (nextDataLine()) {
        if (fields_.size() < 3) {
            fail(fullMatrix ? ": Exactly 3 fields are required in the 'QMATRIX' section."
                            : ": At least 3 fields are required in the 'QUADOBJ' section.");
        }
        // Both columns must come from COLUMNS; a quadratic entry never creates one.
        const int32_t first = declaredColumn(fields_[0]);
        const int32_t second = declaredColumn(fields_[1]);
        const double value = quadCoefficient(fields_[2], {});
        // QUADOBJ lists each pair of different columns once, QMATRIX twice:
        // both describe half of x'Qx.
        builder_.addObjectiveQuadTerm(fullMatrix || first == second ? value / 2 : value, first, second);
    }
}

void MpsReader::readConstraintQuadratic() {
    // The constraint name stands on the header line itself, so it is taken from fields_ before
    // nextDataLine replaces them.
    if (fields_.empty()) fail(": The constraint name must be defined in the 'QCMATRIX' section.");
    const int32_t row = declaredRow(fields_[0]);
    // Copied because the error text of later lines needs it after the header's view is gone.
    const std::string rowName = text(fields_[0]);
    while (nextDataLine()) {
        if (fields_.size() < 3) fail(": Exactly 3 fields are required in the 'QCMATRIX' section.");
        const int32_t first = declaredColumn(fields_[0]);
        const int32_t second = declaredColumn(fields_[1]);
        // Entries are passed on whole, without the halving of the objective: "x x 3" is handed
        // over as 3.
        builder_.addRowQuadTerm(row, quadCoefficient(fields_[2], rowName), first, second);
    }
}

// The builder is declared first so that it outlives the reader, which holds a reference to it.
// Errors from run pass through to the caller.
void readMpsFile(BSolver* solver, std::istream& in) {
    LpQzCreator builder(*solver);
    MpsReader(builder, in).run();
}

}  // namespace tarvek
