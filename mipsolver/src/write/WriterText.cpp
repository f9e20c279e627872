/*
 * Formats numbers and names as text and settles which names a problem file can use. Formatted text
 * gathers in TextOut's buffer and reaches the stream through Flush, which turns a failed stream
 * into an exception. ReadModelNames fills the name tables from the model and returns the first
 * fault found, which LogNameFault words for the log. In ProblemTextWriter, prepareMatrix has to
 * run before logWriting, since it sets the matrix pointer and the counts that the log line prints.
 */
#include "WriterText.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "model/ArgumentChecks.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/MipModel.h"

namespace mipsolver {

TextOut::TextOut(std::ostream& out, int32_t failCode) : out_(out), failCode_(failCode) {
    // EndLine tests the size only after a whole line, so the buffer can pass kBlock by one line;
    // the extra 4096 bytes take that line without a reallocation.
    text_.reserve(kBlock + 4096);
}

// With 3 digits, 1.5 becomes "1.500e+00". Sign, leading digit, point and a three-digit exponent
// take 8 characters, so the buffer holds up to 56 digits.
void TextOut::Scientific(double v, int32_t digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, digits);
    text_.append(buffer, result.ptr);
}

// std::to_chars ignores the locale, so the decimal separator is a point on every system.
void TextOut::Shortest(double v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    text_.append(buffer, result.ptr);
}

// A number wider than the field is written whole, not cut: 12.5 in width 6 gets two leading
// spaces, in width 3 none.
void TextOut::ShortestRight(double v, size_t width) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    const size_t n = static_cast<size_t>(result.ptr - buffer);
    if (n < width) text_.append(width - n, ' ');
    text_.append(buffer, n);
}

// Width counts bytes. Text that fills or exceeds it gets no trailing space, so a separator is up
// to the caller.
void TextOut::Left(std::string_view text, size_t width) {
    text_.append(text);
    if (text.size() < width) text_.append(width - text.size(), ' ');
}

// EndLine calls this only for full blocks and no destructor does, so a writer must call it once
// more at the end. The stream is tested even when the buffer is empty, which also catches an
// earlier failure.
void TextOut::Flush() {
    if (!text_.empty()) out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
    if (!out_) ThrowExc(failCode_);
}

std::string GenericName(char prefix, int64_t index) {
    char buffer[24];
    buffer[0] = prefix;
    const auto result = std::to_chars(buffer + 1, buffer + sizeof buffer, index);
    return std::string(buffer, result.ptr);
}

void NameTable::AddGeneric(char prefix, int64_t index) {
    text_.push_back(prefix);
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, index);
    text_.append(buffer, result.ptr);
    // Only end offsets are kept: after "x1" and "x12" they are 2 and 5, so entry 1 spans bytes 2
    // to 5.
    ends_.push_back(text_.size());
}

std::string ToUtf8(const std::u16string& text) {
    // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two
    // units, so this size suffices; the resize below trims it.
    std::string out(3 * text.size() + 1, '\0');
    int32_t bytes = 0;
    Utf16ToUtf8Checked(text.data(), static_cast<int32_t>(text.size()), out.data(), &bytes);
    out.resize(static_cast<size_t>(bytes));
    return out;
}

namespace {

// The UTF-8 form of a slot's name, empty when it is unset.
void nameUtf8(Names& names, int32_t slot, std::string& out) {
    out.clear();
    const char16_t* name = names.GetName(slot);
    if (!name) return;
    const int32_t units = names.GetNameLength(slot, false);
    out.resize(3 * static_cast<size_t>(units) + 1);
    int32_t bytes = 0;
    Utf16ToUtf8Checked(name, units, out.data(), &bytes);
    out.resize(static_cast<size_t>(bytes));
}

// The length in characters of UTF-8 text.
int64_t characters(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "é", two bytes long,
    // counts as one.
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; });
}

bool hasDuplicate(const NameTable& table, std::string_view extra, std::string& which) {
    // The views point into the table's buffer, so the table must not change while this set is in
    // use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(table.Size()) + 1);
    if (!extra.empty()) seen.insert(extra);
    for (int32_t i = 0; i < table.Size(); ++i) {
        if (!seen.insert(table[i]).second) {
            which = table[i];
            return true;
        }
    }
    return false;
}

}  // namespace

// Names are added in slot order, so a table index equals the row or column index. After an early
// return the tables are only partly filled and must be cleared before generic names are added.
NameCheck ReadModelNames(MipModel& model, int64_t maxLength, bool (*carriable)(std::string_view), NameTable& rows,
                         NameTable& columns, std::string& objective) {
    NameCheck check;
    rows.Clear();
    columns.Clear();
    std::string name;
    // The order decides which fault is reported: a name both too long and uncarriable counts as
    // Long. An empty name counts as Unset.
    const auto fault = [&](std::string_view text, int64_t limit) {
        if (text.empty()) return NameFault::Unset;
        if (limit >= 0 && characters(text) > limit) return NameFault::Long;
        if (!carriable(text)) return NameFault::Uncarriable;
        return NameFault::None;
    };
    if ((check.fault = fault(objective, -1)) != NameFault::None) {
        check.name = objective;
        return check;
    }
    for (int pass = 0; pass < 2; ++pass) {
        Names& names = pass == 0 ? model.GetRowNames() : model.GetColumnNames();
        NameTable& table = pass == 0 ? rows : columns;
        const int32_t count = names.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            nameUtf8(names, i, name);
            if ((check.fault = fault(name, maxLength)) != NameFault::None) {
                check.name = name;
                return check;
            }
            table.Add(name);
        }
    }
    // Rows and columns are checked apart, so a row and a column may share a name, but a row may
    // not bear the objective's.
    if (hasDuplicate(rows, objective, check.name) || hasDuplicate(columns, {}, check.name))
        check.fault = NameFault::Duplicate;
    return check;
}

void LogNameFault(EnvBase& log, const NameCheck& check, const char* format) {
    std::ostream& line = log.Log(VnlStrInfo, 0);
    switch (check.fault) {
        case NameFault::None: return;
        case NameFault::Unset: line << "Reverting to generic names due to unset names"; break;
        case NameFault::Long: line << "Reverting to generic names due to long names"; break;
        case NameFault::Uncarriable:
            line << "Reverting to generic names due to the name '" << check.name << "' that the " << format
                 << " format cannot carry";
            break;
        case NameFault::Duplicate:
            line << "Reverting to generic names due to the duplicate name '" << check.name << "'";
            break;
    }
    line << '\n';
    line.flush();
}

// The names are copied into the set, so the table may change afterwards without affecting it.
ExtraNames::ExtraNames(const NameTable& columns) {
    taken_.reserve(static_cast<size_t>(columns.Size()));
    for (int32_t j = 0; j < columns.Size(); ++j) taken_.emplace(columns[j]);
}

// With "c" and "c_1" taken, base "c" gives "c_2". The result is recorded as taken, so repeated
// calls with one base give different names.
std::string ExtraNames::Make(const std::string& base) {
    std::string name = base;
    for (int64_t k = 1; taken_.count(name); ++k) name = base + GenericName('_', k);
    taken_.insert(name);
    return name;
}

ProblemTextWriter::ProblemTextWriter(MipModel& model, EnvBase& log, std::ostream& out, bool quiet,
                                     int32_t failCode)
    : model_(model),
      log_(log),
      out_(out, failCode),
      quiet_(quiet),
      prm_(model.GetPrmIntTable()),
      rows_(model.GetRowData()),
      columns_(model.GetColumnData()) {}

void ProblemTextWriter::prepareMatrix(bool rowMajor) {
    Matrix& matrix = model_.GetRowMatrix();
    // Pending coefficients are merged first so that the reordering and the sort below include
    // them.
    matrix.FlushPending();
    if (rowMajor)
        matrix.MakeRowMajor();
    else
        matrix.MakeColumnMajor();
    matrix.SortVectors(0, nullptr);
    matrix_ = &matrix;
    m_ = model_.NumRows();
    n_ = model_.NumColumns();
}

void ProblemTextWriter::logWriting(const char* format) {
    if (quiet_) return;
    std::ostream& line = log_.Log(VnlStrInfo, 0);
    line << "Writing " << format << " file " << m_ << " cons " << n_ << " vars " << matrix_->GetStoredNonzeros()
         << " non zeroes" << '\n';
    line.flush();
}

ColumnKind KindOf(uint8_t type, double lower, double upper) {
    // A Bin whose bounds were changed, say to [1, 1], is treated as an Integer, since only exactly
    // [0, 1] gives Binary.
    if (type == VnlVarTypeBin) return lower == 0.0 && upper == 1.0 ? ColumnKind::Binary : ColumnKind::Integer;
    if (type == VnlVarTypeInt) return ColumnKind::Integer;
    return ColumnKind::Continuous;
}

}  // namespace mipsolver
