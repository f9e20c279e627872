/*
 * Writes a model as MPS text, section by section, in the order readers need: rows are declared
 * before columns refer to them, and bounds come last. Names are settled first, either all from the
 * model or all generic, and every section then uses the same ones. Column kinds are derived afresh
 * from type and bounds wherever needed, so integer markers and bound codes agree. A maximisation
 * is written with negated costs, and an objective constant becomes an extra column fixed at 1.
 */
#include "WriterText.h"
#include "matrix/Matrix.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "write/ProblemWriter.h"

namespace mipsolver {
namespace {

// The longest name the format keeps.
constexpr int64_t kMaxNameLength = 200;

// Whether a free-format reader reads the text back as one name: printable
// ASCII without blanks, not starting with "$" (a comment to some readers).
bool mpsCarriable(std::string_view name) {
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    // Needs a non-empty name.
    return name.front() != '$';
}

// Whether a name has the form of a generic row name ("R" and digits).
bool looksGenericRow(std::string_view name) {
    // "R12" matches; "R" alone and "R1a" do not.
    return name.size() > 1 && name[0] == 'R' && name.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// Good for one file: the sign and the constant's column are set during Write and never reset.
class MpsWriter : ProblemTextWriter {
public:
    MpsWriter(MipModel& model, EnvBase& log, std::ostream& out, bool quiet)
        : ProblemTextWriter(model, log, out, quiet, VnlRetWriteMpsFile) {}

    void Write();

private:
    void chooseNames();
    // Logs the refusal at the error level and raises VnlRetWriteMpsFile.
    [[noreturn]] void refuse(const char* text, int32_t index);
    // Starts a data line. Lines in COLUMNS, RHS and RANGES pass an empty code, which leaves its
    // place blank.
    void head(std::string_view code, std::string_view name) {
        out_ << ' ';
        out_.Left(code.substr(0, 2), 2);
        out_ << ' ';
        out_.Left(name, 8);
    }
    // A name and value pair. A line holds up to two, and the second flag only changes the gap in
    // front.
    void entry(std::string_view name, double value, bool second) {
        out_ << (second ? "   " : "  ");
        out_.Left(name, 8);
        out_ << "  ";
        out_.ShortestRight(value, 16);
    }
    void rows();
    void columns();
    void column(std::string_view name, int32_t j, double cost);
    void rhs();
    void ranges();
    void bounds();
    void columnBounds(std::string_view name, double lower, double upper, ColumnKind kind);
    void boundLine(std::string_view code, std::string_view name, double value) {
        head(code, "BND1");
        entry(name, value, false);
        out_.EndLine();
    }

    // When false, free rows must be missing from ROWS and their coefficients from COLUMNS, or an
    // entry would name an undeclared row.
    bool freeRows_ = false;
    // -1 when the objective is written negated (a maximisation), else 1.
    double costSign_ = 1.0;
    // Names the N row, and every cost entry refers to it.
    std::string objectiveName_;
    // Empty when the objective has no constant; columns() and bounds() both test this to decide
    // whether the column exists.
    std::string constantColumn_;
};

void MpsWriter::Write() {
    out_ << "NAME          MPSMODEL";
    out_.EndLine();
    if (prm_.Value(VnlPrmIntObjSense) == VnlObjSenseMax) {
        // Readers differ on OBJSENSE: minimise the negated objective instead.
        costSign_ = -1.0;
        // Only the costs change sign: max 3x becomes min -3x, so an optimum of 12 reads back as
        // -12.
        out_ << "* A maximisation, written as the minimisation of the negated objective";
        out_.EndLine();
    }
    out_ << "ROWS";
    out_.EndLine();
    freeRows_ = prm_.Value(VnlPrmIntMpsWriteFreeCons) == 1;
    // Asks for the matrix by columns, as column() looks entries up by column index.
    prepareMatrix(false);
    chooseNames();
    logWriting("MPS");
    rows();
    columns();
    rhs();
    ranges();
    bounds();
    out_ << "ENDATA";
    out_.EndLine();
    out_.Flush();
}

// Flushes the log before throwing. Since it never returns, the switches that call it in their
// default case need no value afterwards.
void MpsWriter::refuse(const char* text, int32_t index) {
    std::ostream& line = log_.Log(VnlStrError, 0);
    line << text << index << '\n';
    line.flush();
    ThrowExc(VnlRetWriteMpsFile);
}

void MpsWriter::chooseNames() {
    const std::string objective = ToUtf8(model_.GetObjectiveName());
    bool generic = prm_.Value(VnlPrmIntMpsWriteNames) == 1;
    if (!generic) {
        // A copy is handed over, so the model's own objective name is still at hand below.
        std::string checked = objective;
        const NameCheck check = ReadModelNames(model_, -1, mpsCarriable, rowNames_, columnNames_, checked);
        if (check.fault != NameFault::None) {
            generic = true;
            if (!quiet_) LogNameFault(log_, check, "MPS");
        }
    }
    // One bad name makes all row and column names generic, never a mix in which a generic name
    // could meet a model name. The lists are cleared first, as the reading above was given them to
    // fill.
    if (generic) {
        rowNames_.Clear();
        columnNames_.Clear();
        for (int32_t i = 0; i < m_; ++i) rowNames_.AddGeneric('R', i);
        for (int32_t j = 0; j < n_; ++j) columnNames_.AddGeneric('V', j);
        // The objective keeps its own name only if it cannot be mistaken for one of the generic
        // rows, with which it shares the ROWS section.
        const bool keep = !objective.empty() && static_cast<int64_t>(objective.size()) <= kMaxNameLength &&
                          mpsCarriable(objective) && !looksGenericRow(objective);
        objectiveName_ = keep ? objective : "obj";
    } else {
        // Names over the limit end the write instead of falling back to generic ones: 200 bytes
        // pass, 201 are refused.
        objectiveName_ = objective;
        for (int32_t i = 0; i < m_; ++i)
            if (static_cast<int64_t>(rowNames_[i].size()) > kMaxNameLength)
                refuse("Too long name on constraint : ", i);
        for (int32_t j = 0; j < n_; ++j)
            if (static_cast<int64_t>(columnNames_[j].size()) > kMaxNameLength)
                refuse("Too long name on variable : ", j);
    }
    // A constant of 5 becomes a column with cost 5 and value 1. Its generic index n_ follows those
    // of the model's columns, 0 to n_ - 1.
    if (model_.ObjConstant() != 0.0)
        constantColumn_ = generic ? GenericName('V', n_) : ExtraNames(columnNames_).Make("obj_constant");
}

void MpsWriter::rows() {
    // The objective must be the first N row, since readers take that one as the objective; free
    // rows written as N come after it.
    head("N", objectiveName_);
    out_.EndLine();
    const uint8_t* keys = rows_.GetBoundKeys();
    for (int32_t i = 0; i < m_; ++i) {
        const char* code = nullptr;
        switch (keys[i]) {
            case VnlBndLo: code = "G"; break;
            case VnlBndUp: code = "L"; break;
            // A ranged row is an L row with its upper bound as right-hand side; ranges() adds the
            // lower side.
            case VnlBndRa: code = "L"; break;
            case VnlBndFx: code = "E"; break;
            case VnlBndFr:
                if (!freeRows_) continue;
                code = "N";
                break;
            default: refuse("Unknown bound key on constraint : ", i);
        }
        head(code, rowNames_[i]);
        out_.EndLine();
    }
}

// Writes the lines of one column, with up to two entries on each. A negative j stands for the
// constant's column, which has a cost but no matrix entries.
void MpsWriter::column(std::string_view name, int32_t j, double cost) {
    const int64_t begin = j >= 0 ? matrix_->GetBegins()[j] : 0;
    const int32_t length = j >= 0 ? matrix_->GetLengths()[j] : 0;
    const int32_t* indices = matrix_->GetIndices();
    const double* values = matrix_->GetValues();
    const uint8_t* keys = rows_.GetBoundKeys();
    // p counts from the column's start. Zeros are dropped, and so are entries of free rows that
    // the file leaves out.
    const auto usable = [&](int32_t p) {
        const int64_t at = begin + p;
        return values[at] != 0.0 && (freeRows_ || keys[indices[at]] != VnlBndFr);
    };
    bool costWritten = false;
    bool anyLine = false;
    // A negative first puts the cost in the first place, a negative second leaves the second
    // empty. withCost fills that second place, so it is used only when second is negative.
    const auto line = [&](int32_t first, int32_t second, bool withCost) {
        head("", name);
        if (first >= 0)
            entry(rowNames_[indices[begin + first]], values[begin + first], false);
        else
            entry(objectiveName_, cost, false);
        if (second >= 0) entry(rowNames_[indices[begin + second]], values[begin + second], true);
        if (withCost) {
            entry(objectiveName_, cost, true);
            costWritten = true;
        }
        if (first < 0) costWritten = true;
        out_.EndLine();
        anyLine = true;
    };
    // Pairs go by position in the matrix, not by what is usable. With three usable entries and a
    // cost, the first line holds entries 0 and 1, the second holds entry 2 and the cost.
    for (int32_t p = 0; p < length; p += 2) {
        const bool u1 = usable(p);
        const bool u2 = p + 1 < length && usable(p + 1);
        if (u1 && u2) {
            line(p, p + 1, false);
        } else if (u1) {
            // The cost shares a line only with the last entry of a column of odd length.
            line(p, -1, p == length - 1 && cost != 0.0 && !costWritten);
        } else if (u2) {
            line(p + 1, -1, false);
        } else if (cost != 0.0 && !costWritten) {
            // Nothing in this pair is written, so the cost takes its place; costWritten keeps it
            // from appearing again.
            line(-1, -1, false);
        }
    }
    // Reached with the cost still open, for instance, when the length is even and all entries are
    // usable, or when the column is empty.
    if (cost != 0.0 && !costWritten) line(-1, -1, false);
    // A column without a line would be unknown to the reader: an objective
    // entry of 0 declares it.
    if (!anyLine) line(-1, -1, false);
}

void MpsWriter::columns() {
    out_ << "COLUMNS";
    out_.EndLine();
    const uint8_t* keys = columns_.GetBoundKeys();
    const uint8_t* types = columns_.GetTypes();
    const double* lower = columns_.GetLowerBounds();
    const double* upper = columns_.GetUpperBounds();
    const double* costs = columns_.GetCosts();
    for (int32_t j = 0; j < n_; ++j) {
        const ColumnKind kind =
            KindOf(types[j], EffectiveLower(keys[j], lower[j]), EffectiveUpper(keys[j], upper[j]));
        // Binary columns get no markers because their BV bound already makes them integer. Each
        // integer column has its own marker pair, which keeps the model's column order.
        const bool marked = kind == ColumnKind::Integer;
        if (marked) {
            out_ << "    MARK000   'MARKER'                 'INTORG'";
            out_.EndLine();
        }
        column(columnNames_[j], j, costSign_ * costs[j]);
        if (marked) {
            out_ << "    MARK000   'MARKER'                 'INTEND'";
            out_.EndLine();
        }
    }
    // The constant takes the same sign as the costs, or the objective would be shifted the wrong
    // way.
    if (!constantColumn_.empty()) column(constantColumn_, -1, costSign_ * model_.ObjConstant());
}

void MpsWriter::rhs() {
    out_ << "RHS";
    out_.EndLine();
    const uint8_t* keys = rows_.GetBoundKeys();
    const double* lower = rows_.GetLowerBounds();
    const double* upper = rows_.GetUpperBounds();
    // Gives the row's right-hand side and whether it needs writing: 0 is the format's default and
    // free rows have none.
    const auto value = [&](int32_t i, double& v) {
        switch (keys[i]) {
            case VnlBndFx:
            case VnlBndLo: v = lower[i]; break;
            case VnlBndUp:
            case VnlBndRa: v = upper[i]; break;
            case VnlBndFr: return false;
            default: refuse("Unknown bound key on constraint : ", i);
        }
        return v != 0.0;
    };
    for (int32_t i = 0; i < m_; i += 2) {
        double v1 = 0.0;
        double v2 = 0.0;
        const bool has1 = value(i, v1);
        const bool has2 = i + 1 < m_ && value(i + 1, v2);
        if (!has1 && !has2) continue;
        head("", "RHS1");
        if (has1) entry(rowNames_[i], v1, false);
        // Without a first entry this one moves to the first place: for right-hand sides 0 and 4
        // the line holds only the 4.
        if (has2) entry(rowNames_[i + 1], v2, has1);
        out_.EndLine();
    }
}

// Writes the width of each ranged row. For 2 <= expr <= 10, the L row has right-hand side 10 and
// range 8, from which a reader gets back the lower bound 10 - 8 = 2.
void MpsWriter::ranges() {
    const uint8_t* keys = rows_.GetBoundKeys();
    bool any = false;
    for (int32_t i = 0; i < m_; ++i) {
        if (keys[i] != VnlBndRa) continue;
        // The heading waits for the first ranged row, so a model without any has no RANGES
        // section.
        if (!any) {
            out_ << "RANGES";
            out_.EndLine();
            any = true;
        }
        head("", "RANGE");
        entry(rowNames_[i], rows_.GetUpperBounds()[i] - rows_.GetLowerBounds()[i], false);
        out_.EndLine();
    }
}

// Writes only what differs from the default of 0 to infinity, apart from integer columns without
// an upper bound. Bounds of -5 and -2 give UP -2, then LO -5.
void MpsWriter::columnBounds(std::string_view name, double lower, double upper, ColumnKind kind) {
    const bool noLower = IsInfinite(lower) && lower < 0;
    const bool noUpper = IsInfinite(upper) && upper > 0;
    if (kind == ColumnKind::Binary) {
        // BV implies both bounds; the 0 merely fills the value field, as it does for FR, PL and
        // MI.
        boundLine("BV", name, 0.0);
    } else if (lower == upper) {
        // Tested before the one-sided cases, so a fixed column takes one line instead of two.
        boundLine("FX", name, lower);
    } else if (noLower && noUpper && kind == ColumnKind::Continuous) {
        boundLine("FR", name, 0.0);
    } else {
        // The upper bound first: a reader that meets a negative upper bound
        // over a lower bound of 0 may drop the lower bound, which comes after.
        if (!noUpper)
            boundLine("UP", name, upper);
        else if (kind == ColumnKind::Integer)
            boundLine("PL", name, 0.0);  // an integer column without bounds reads as binary
        // A lower bound of 0 is the default, yet it is written out under a negative upper bound:
        // those bounds contradict each other, and a reader that dropped the 0 would make the model
        // feasible.
        if (noLower)
            boundLine("MI", name, 0.0);
        else if (lower != 0.0 || upper < 0.0)
            boundLine("LO", name, lower);
    }
}

void MpsWriter::bounds() {
    out_ << "BOUNDS";
    out_.EndLine();
    const uint8_t* keys = columns_.GetBoundKeys();
    const uint8_t* types = columns_.GetTypes();
    const double* lower = columns_.GetLowerBounds();
    const double* upper = columns_.GetUpperBounds();
    for (int32_t j = 0; j < n_; ++j) {
        // Relies on VnlBndFr being the highest valid key. The earlier sections are already in the
        // stream when this refuses.
        if (keys[j] > VnlBndFr) refuse("Unknown bound key on variable : ", j);
        const double lo = EffectiveLower(keys[j], lower[j]);
        const double up = EffectiveUpper(keys[j], upper[j]);
        columnBounds(columnNames_[j], lo, up, KindOf(types[j], lo, up));
    }
    // Fixed at 1, the column adds exactly its cost to the objective.
    if (!constantColumn_.empty()) columnBounds(constantColumn_, 1.0, 1.0, ColumnKind::Continuous);
}

}  // namespace

void WriteMpsFile(MipModel& model, EnvBase& log, std::ostream& out, uint8_t quiet) {
    // A new writer for each call, so no names or signs carry over.
    Guarded([&] { MpsWriter(model, log, out, quiet != 0).Write(); });
}

}  // namespace mipsolver
