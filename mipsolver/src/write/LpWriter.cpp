#include <cctype>
#include <strings.h>

#include "WriterText.h"
#include "matrix/Matrix.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "write/ProblemWriter.h"

namespace mipsolver {
namespace {

// Words an LP reader takes for section heads, senses or infinities wherever a
// name may stand.
constexpr const char* kKeywords[] = {
    "st",      "s.t",     "s.t.",     "st.",      "subject",  "such",     "bound",    "bounds",  "bin",
    "binary",  "binaries", "gen",     "general",  "generals", "integer",  "integers", "end",     "free",
    "inf",     "infinity", "min",     "minimize", "minimise", "minimum",  "max",      "maximize", "maximise",
    "maximum", "semi",    "semis",    "semi-continuous",      "sos",      "e"};

// The characters an LP name may hold besides letters and digits. Not the
// slash: a reader takes it for the divisor of a bracket.
constexpr std::string_view kNameSymbols = "!\"#$%&(),.;?@_`'{}|~";

// Whether a reader may take the name, or its start, for a keyword: a keyword
// ends at a point as at any other character that is not a name's, so
// "min.cost" reads as MIN and ".cost".
bool isKeyword(std::string_view name) {
    for (const char* word : kKeywords) {
        const size_t n = std::strlen(word);
        if (name.size() < n || strncasecmp(name.data(), word, n) != 0) continue;
        if (name.size() == n || name[n] == '.') return true;
    }
    return false;
}

// Whether an LP reader reads the text back as this one name: letters, digits
// and the symbols above; no leading digit or ".", nothing that looks like the
// exponent of a number ("e" or "E" followed by digits), no keyword.
bool lpCarriable(std::string_view name) {
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || kNameSymbols.find(c) != std::string_view::npos)) return false;
    }
    const char first = name.front();
    if (std::isdigit(static_cast<unsigned char>(first)) || first == '.') return false;
    if ((first == 'e' || first == 'E') &&
        name.find_first_not_of("0123456789", 1) == std::string_view::npos)
        return false;
    return !isKeyword(name);
}

class LpWriter : ProblemTextWriter {
public:
    LpWriter(MipModel& model, EnvBase& log, std::ostream& out, bool quiet)
        : ProblemTextWriter(model, log, out, quiet, VnlRetWriteLpFile) {}

    void Write();

private:
    void chooseNames();
    void objective();
    void constraints();
    void bounds();
    void typeSections();
    // One term of a row: sign, the number unless it is 1, the name.
    void rowTerm(int32_t& k, double a, std::string_view name);
    // One term of the objective, whose number is always written.
    void objectiveTerm(int32_t& k, double c, std::string_view name);
    void wrap(int32_t k) {
        if (k > 0 && k % numOnLine_ == 0) out_ << "\n\t";
    }
    // From kRoundTripDigits digits after the point on, every double reads
    // back exactly: the shortest such text is written instead. Fewer digits
    // are what the user asked for.
    void number(double v) {
        if (precision_ >= kRoundTripDigits) {
            out_.Shortest(v);
        } else {
            out_.Scientific(v, precision_);
        }
    }
    void bound(std::string_view name, double lower, double upper);

    static constexpr int32_t kRoundTripDigits = 16;
    int32_t numOnLine_ = 5;
    int32_t precision_ = kRoundTripDigits;
    bool freeRows_ = false;
    std::string objectiveName_;
    // The columns the file adds: the objective constant's, then one per
    // ranged row (rangeColumn_ gives its index in extraNames_, -1 for none).
    std::vector<std::string> extraNames_;
    std::vector<int32_t> rangeColumn_;
    int32_t constantColumn_ = -1;
    // The column of a zero term that keeps an empty row or objective valid.
    std::string zeroColumn_;
};

void LpWriter::Write() {
    prepareMatrix(true);
    numOnLine_ = prm_.Value(VnlPrmIntLpWriteNumOnLine);
    precision_ = prm_.Value(VnlPrmIntLpWritePrecision);
    freeRows_ = prm_.Value(VnlPrmIntLpWriteFreeCons) == 1;
    chooseNames();
    logWriting("LP");
    out_ << (prm_.Value(VnlPrmIntObjSense) == VnlObjSenseMax ? "Maximize" : "Minimize");
    out_.EndLine();
    objective();
    constraints();
    bounds();
    typeSections();
    out_ << "End";
    out_.EndLine();
    out_.Flush();
}

void LpWriter::chooseNames() {
    std::string objective = ToUtf8(model_.GetObjectiveName());
    bool generic = prm_.Value(VnlPrmIntLpWriteNames) == 1;
    if (!generic) {
        const NameCheck check = ReadModelNames(model_, prm_.Value(VnlPrmIntWriteNameMaxLength), lpCarriable,
                                               rowNames_, columnNames_, objective);
        if (check.fault != NameFault::None) {
            generic = true;
            if (!quiet_) LogNameFault(log_, check, "LP");
        }
    }
    if (generic) {
        rowNames_.Clear();
        columnNames_.Clear();
        for (int32_t i = 0; i < m_; ++i) rowNames_.AddGeneric('c', i);
        for (int32_t j = 0; j < n_; ++j) columnNames_.AddGeneric('x', j);
        objectiveName_ = " obj";
    } else {
        objectiveName_ = objective;
    }
    // The added columns: generic names go on after the model's columns.
    ExtraNames extra(columnNames_);
    const auto add = [&](const std::string& base) {
        const int64_t index = n_ + static_cast<int64_t>(extraNames_.size());
        extraNames_.push_back(generic ? GenericName('x', index) : extra.Make(base.substr(0, 240)));
        return static_cast<int32_t>(extraNames_.size() - 1);
    };
    if (model_.ObjConstant() != 0.0 || n_ == 0) constantColumn_ = add("obj_constant");
    rangeColumn_.assign(static_cast<size_t>(m_), -1);
    for (int32_t i = 0; i < m_; ++i)
        if (rows_.GetBoundKeys()[i] == VnlBndRa) rangeColumn_[i] = add(std::string(rowNames_[i]).append("_range"));
    zeroColumn_ = n_ > 0 ? std::string(columnNames_[0]) : extraNames_[static_cast<size_t>(constantColumn_)];
}

void LpWriter::objectiveTerm(int32_t& k, double c, std::string_view name) {
    if (k == 0) {
        if (c < 0) {
            out_ << " - ";
            number(-c);
        } else {
            number(c);
        }
    } else {
        wrap(k);
        out_ << (c >= 0 ? " + " : " - ");
        number(c >= 0 ? c : -c);
    }
    out_ << ' ' << name;
    ++k;
}

void LpWriter::objective() {
    out_ << objectiveName_ << ": ";
    const bool allColumns = prm_.Value(VnlPrmIntLpWriteVarOrder) == 1;
    const double* costs = columns_.GetCosts();
    int32_t k = 0;
    for (int32_t j = 0; j < n_; ++j)
        if (allColumns || costs[j] != 0.0) objectiveTerm(k, costs[j], columnNames_[j]);
    if (constantColumn_ >= 0)
        objectiveTerm(k, model_.ObjConstant(), extraNames_[static_cast<size_t>(constantColumn_)]);
    if (k == 0) objectiveTerm(k, 0.0, zeroColumn_);
    out_.EndLine();
    out_.EndLine();
}

void LpWriter::rowTerm(int32_t& k, double a, std::string_view name) {
    wrap(k);
    out_ << (a >= 0 ? " + " : " - ");
    const double magnitude = a >= 0 ? a : -a;
    if (magnitude != 1.0) {
        number(magnitude);
        out_ << ' ';
    } else if (k > 0) {
        out_ << ' ';
    }
    out_ << name;
    ++k;
}

void LpWriter::constraints() {
    out_ << "Subject To";
    out_.EndLine();
    const uint8_t* keys = rows_.GetBoundKeys();
    const double* lower = rows_.GetLowerBounds();
    const double* upper = rows_.GetUpperBounds();
    const int64_t* begins = matrix_->GetBegins();
    const int32_t* lengths = matrix_->GetLengths();
    const int32_t* indices = matrix_->GetIndices();
    const double* values = matrix_->GetValues();
    for (int32_t i = 0; i < m_; ++i) {
        const uint8_t key = keys[i];
        if (key == VnlBndFr && !freeRows_) continue;
        out_ << ' ' << rowNames_[i] << ": ";
        int32_t k = 0;
        for (int64_t p = begins[i]; p < begins[i] + lengths[i]; ++p)
            if (values[p] != 0.0) rowTerm(k, values[p], columnNames_[indices[p]]);
        switch (key) {
            case VnlBndRa:
                // Readers differ on l <= expr <= u: expr - r = 0 with r in [l, u].
                rowTerm(k, -1.0, extraNames_[static_cast<size_t>(rangeColumn_[i])]);
                out_ << " = ";
                number(0.0);
                break;
            case VnlBndFx:
                if (k == 0) rowTerm(k, 0.0, zeroColumn_);
                out_ << " = ";
                number(lower[i]);
                break;
            case VnlBndLo:
                if (k == 0) rowTerm(k, 0.0, zeroColumn_);
                out_ << " >= ";
                number(lower[i]);
                break;
            case VnlBndUp:
                if (k == 0) rowTerm(k, 0.0, zeroColumn_);
                out_ << " <= ";
                number(upper[i]);
                break;
            default:
                // A free row, or a key of no meaning: bounded by nothing.
                if (k == 0) rowTerm(k, 0.0, zeroColumn_);
                out_ << " >= -1e+30";
                break;
        }
        out_.EndLine();
    }
    out_.EndLine();
}

void LpWriter::bound(std::string_view name, double lower, double upper) {
    const bool noLower = IsInfinite(lower) && lower < 0;
    const bool noUpper = IsInfinite(upper) && upper > 0;
    if (lower == 0.0 && noUpper) return;  // the default of both continuous and general columns
    out_ << ' ';
    if (noLower && noUpper) {
        out_ << name << " free";
    } else if (lower == upper) {
        out_ << name << " = ";
        number(lower);
    } else if (noLower) {
        out_ << "-inf <= " << name << " <= ";
        number(upper);
    } else {
        number(lower);
        out_ << " <= " << name << " <= ";
        if (noUpper)
            out_ << "+inf";
        else
            number(upper);
    }
    out_.EndLine();
}

void LpWriter::bounds() {
    out_ << "Bounds";
    out_.EndLine();
    const uint8_t* keys = columns_.GetBoundKeys();
    const uint8_t* types = columns_.GetTypes();
    const double* lower = columns_.GetLowerBounds();
    const double* upper = columns_.GetUpperBounds();
    for (int32_t j = 0; j < n_; ++j) {
        const double lo = EffectiveLower(keys[j], lower[j]);
        const double up = EffectiveUpper(keys[j], upper[j]);
        const ColumnKind kind = KindOf(types[j], lo, up);
        if (kind != ColumnKind::Binary) bound(columnNames_[j], lo, up);
    }
    if (constantColumn_ >= 0) bound(extraNames_[static_cast<size_t>(constantColumn_)], 1.0, 1.0);
    const uint8_t* rowKeys = rows_.GetBoundKeys();
    for (int32_t i = 0; i < m_; ++i) {
        if (rowKeys[i] != VnlBndRa) continue;
        const double lo = rows_.GetLowerBounds()[i];
        const double up = rows_.GetUpperBounds()[i];
        bound(extraNames_[static_cast<size_t>(rangeColumn_[i])], lo <= -kInfinity ? -kInfinity : lo,
              up >= kInfinity ? kInfinity : up);
    }
    out_.EndLine();
}

void LpWriter::typeSections() {
    const uint8_t* keys = columns_.GetBoundKeys();
    const uint8_t* types = columns_.GetTypes();
    const double* lower = columns_.GetLowerBounds();
    const double* upper = columns_.GetUpperBounds();
    for (const ColumnKind section : {ColumnKind::Integer, ColumnKind::Binary}) {
        out_ << (section == ColumnKind::Integer ? "Generals" : "Binaries");
        out_.EndLine();
        for (int32_t j = 0; j < n_; ++j) {
            const ColumnKind kind =
                KindOf(types[j], EffectiveLower(keys[j], lower[j]), EffectiveUpper(keys[j], upper[j]));
            if (kind != section) continue;
            out_ << ' ' << columnNames_[j];
            out_.EndLine();
        }
        if (section == ColumnKind::Integer) out_.EndLine();
    }
}

}  // namespace

void WriteLpFile(MipModel& model, EnvBase& log, std::ostream& out, uint8_t quiet) {
    Guarded([&] { LpWriter(model, log, out, quiet != 0).Write(); });
}

}  // namespace mipsolver
