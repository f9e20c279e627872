/*
 * Turns MPS and LP files into MipModel objects and copies such a model into a MipSolver. Columns
 * and rows are first gathered as plain records, either through the callbacks of MipModelCreator or
 * from a GLPK problem, and fillModel then settles bounds, bound keys and defaults in one place.
 * Absent bounds travel as infinities, beside flags telling a given bound from a default one, until
 * fillModel clamps them. loadFile parses a file with GLPK first and falls back on that copy when
 * the project's reader raises a KernelError, while ReadProblemFile uses the project's readers
 * alone.
 */
#include "NetlibModel.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "io/GzipStream.h"
#include "io/LpCreator.h"
#include "io/LpReader.h"
#include "io/LpTokenizer.h"
#include "io/MpsReader.h"
#include "kernel/KernelError.h"
#include "model/BoundKey.h"

namespace tarvek::test {
namespace {

using mipsolver::MipModel;

// Marks a missing bound while records are collected; fillModel compares against it exactly, so
// both routes must use this value and not a large finite number.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kModelInfinity = 1e30;

// Clamps to the finite range the model is given: an infinite upper bound becomes 1e30, a bound of
// 7 stays 7. It runs after the bound key is chosen, because the clamped value no longer equals
// kInf.
double toModel(double v) { return std::max(-kModelInfinity, std::min(kModelInfinity, v)); }

// A column or row as the loader collects it, in the model's terms.
struct ColumnData {
    std::string name;
    int32_t type = mipsolver::VnlVarTypeCont;
    double lower = 0.0;
    double upper = kInf;
    // The flags separate a bound that was given from the defaults above, which fillModel may
    // replace: an upper bound given as infinity on an integer column stays infinite, an untouched
    // one becomes integerUpper.
    bool lowerSet = false;
    bool upperSet = false;
    double cost = 0.0;
};

// Senses are 0 for =, 1 for >=, 2 for <= and 3 for free. columns and values run in parallel, one
// entry per term, with columns counted from 0.
struct RowData {
    std::string name;
    int32_t sense = 0;
    double rhs = 0.0;
    double range = 0.0;
    bool rangeSet = false;
    std::vector<int32_t> columns;
    std::vector<double> values;
};

// Fills the model with the collected columns and rows; integerUpper is the
// upper bound of an integer column whose upper bound was never set.
void fillModel(MipModel& model, const std::vector<ColumnData>& columns, const std::vector<RowData>& rows,
               double integerUpper = 1.0) {
    using namespace mipsolver;
    // Columns go in before rows, since the rows' terms refer to them by index. Both are numbered
    // from 0 here, so the model has to be empty on entry.
    const int32_t n = static_cast<int32_t>(columns.size());
    model.AddColumns(n);
    std::vector<int32_t> keys(static_cast<size_t>(n)), types(keys.size());
    std::vector<double> lowers(keys.size()), uppers(keys.size()), costs(keys.size());
    for (int32_t j = 0; j < n; ++j) {
        const ColumnData& c = columns[static_cast<size_t>(j)];
        double lo = c.lower;
        double up = c.upper;
        int32_t type = c.type;
        // A negative upper bound with no lower bound given would cross the default lower bound 0.
        // An upper bound of -5 alone therefore yields (-inf, -5] and the key VnlBndUp.
        if (type == VnlVarTypeCont && up < 0 && !c.lowerSet) lo = -kInf;
        if (type == VnlVarTypeInt && !c.upperSet) up = integerUpper;
        // A binary column takes [0, 1] whatever bounds were collected for it.
        if (type == VnlVarTypeBin) {
            lo = 0.0;
            up = 1.0;
        }
        const bool noLo = lo == -kInf, noUp = up == kInf;
        // The tests run from free to one-sided to two-sided, so equality is checked on finite
        // bounds alone: [0, inf) gives VnlBndLo, [2, 2] gives VnlBndFx and [0, 4] gives VnlBndRa.
        keys[j] = noLo && noUp ? VnlBndFr : noLo ? VnlBndUp : noUp ? VnlBndLo : lo == up ? VnlBndFx : VnlBndRa;
        types[j] = type;
        lowers[j] = toModel(lo);
        uppers[j] = toModel(up);
        costs[j] = c.cost;
    }
    model.SetColumnBoundKeys(keys.data());
    model.SetColumnTypes(types.data());
    model.SetColumnLowerBounds(lowers.data());
    model.SetColumnUpperBounds(uppers.data());
    model.SetColumnCosts(costs.data());
    for (int32_t j = 0; j < n; ++j)
        if (!columns[static_cast<size_t>(j)].name.empty()) model.SetColumnName(j, columns[j].name.c_str());
    // Counts in step with the AddRow calls so that a name lands on the row just added; it must
    // advance for unnamed rows too.
    int32_t i = 0;
    for (const RowData& r : rows) {
        // Sense 0 =, 1 >=, 2 <=, 3 free; a range R widens the right-hand side b.
        int32_t key = VnlBndFr;
        double lo = -kModelInfinity, up = kModelInfinity;
        // A range of 0 counts as no range, so the row keeps the plain key of its sense.
        const double b = r.rhs, R = r.rangeSet ? r.range : 0.0;
        switch (r.sense) {
            case 0:
                if (R == 0) {
                    key = VnlBndFx;
                    lo = up = b;
                } else {
                    key = VnlBndRa;
                    // The sign of the range picks the side for an equality row: with b = 10, R = 3
                    // gives [10, 13] and R = -3 gives [7, 10].
                    lo = R > 0 ? b : b + R;
                    up = R > 0 ? b + R : b;
                }
                break;
            case 1:
                key = R == 0 ? VnlBndLo : VnlBndRa;
                lo = b;
                // For inequalities the sign does not matter, as the range extends away from b on
                // the open side. With b = 10 and R = -3, a >= row becomes [10, 13] and a <= row
                // [7, 10].
                if (R != 0) up = b + std::fabs(R);
                break;
            case 2:
                key = R == 0 ? VnlBndUp : VnlBndRa;
                up = b;
                if (R != 0) lo = b - std::fabs(R);
                break;
            default: break;
        }
        model.AddRow(key, lo, up, static_cast<int32_t>(r.columns.size()), r.columns.data(), r.values.data());
        if (!r.name.empty()) model.SetRowName(i, r.name.c_str());
        ++i;
    }
}

// The builder over the project's MPS reader: it collects what the reader
// describes and fills the model at the end.
class MipModelCreator final : public LpCreator {
public:
    // Keeps a reference, so the model must outlive the creator. integerUpper is handed on to
    // fillModel when the model is built.
    explicit MipModelCreator(MipModel& model, double integerUpper = 1.0) : model_(model), integerUpper_(integerUpper) {}

    // Returns the existing index for a known name, so repeated mentions of a variable in a file
    // reach the same record; an unknown name gets a new continuous column with the default bounds.
    int32_t getOrCreateVariable(const std::string& name) override {
        const int32_t found = findVariable(name);
        if (found >= 0) return found;
        const int32_t j = addVariable();
        setVariableName(j, name);
        return j;
    }
    int32_t addVariable() override {
        columns_.emplace_back();
        return static_cast<int32_t>(columns_.size() - 1);
    }
    // Answers -1 for an unknown name, which the get-or-create method tests by sign, as valid
    // indices start at 0.
    int32_t findVariable(const std::string& name) const override {
        const auto it = columnByName_.find(name);
        return it == columnByName_.end() ? -1 : it->second;
    }
    int32_t addRow(int32_t sense) override {
        rows_.emplace_back();
        rows_.back().sense = sense;
        return static_cast<int32_t>(rows_.size() - 1);
    }
    // The sense matters for a new row alone; a row already known under this name keeps the sense
    // it has.
    int32_t getOrCreateRow(const std::string& name, int32_t sense) override {
        const int32_t found = findRow(name);
        if (found >= 0) return found;
        const int32_t i = addRow(sense);
        setRowName(i, name);
        return i;
    }
    int32_t findRow(const std::string& name) const override {
        const auto it = rowByName_.find(name);
        return it == rowByName_.end() ? -1 : it->second;
    }
    // Updates the record and the lookup together, since findRow sees nothing but the map. If two
    // rows get the same name, the later one is found from then on.
    void setRowName(int32_t row, const std::string& name) override {
        rows_[static_cast<size_t>(row)].name = name;
        rowByName_[name] = row;
    }
    void setRhs(int32_t row, double value) override { rows_[static_cast<size_t>(row)].rhs = value; }
    void setRange(int32_t row, double value) override {
        rows_[static_cast<size_t>(row)].range = value;
        rows_[static_cast<size_t>(row)].rangeSet = true;
    }
    // Terms are appended as they come; a variable named twice in a row yields two entries, unlike
    // the objective, where coefficients are summed.
    void addRowTerm(int32_t row, double coefficient, int32_t variable) override {
        rows_[static_cast<size_t>(row)].columns.push_back(variable);
        rows_[static_cast<size_t>(row)].values.push_back(coefficient);
    }
    void addRowTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> variables) override {
        for (size_t k = 0; k < coefficients.size(); ++k) addRowTerm(row, coefficients[k], variables[k]);
    }
    void addRowQuadTerm(int32_t, double, int32_t, int32_t) override { quadratic(); }
    // The LP reader hands every row and the objective their quadratic terms,
    // none in a linear file.
    void addRowQuadTerms(int32_t, std::span<const double> coefficients, std::span<const int32_t>,
                         std::span<const int32_t>) override {
        if (!coefficients.empty()) quadratic();
    }
    void setVariableName(int32_t variable, const std::string& name) override {
        columns_[static_cast<size_t>(variable)].name = name;
        columnByName_[name] = variable;
    }
    void setVariableType(int32_t variable, int32_t type) override {
        // The reader's codes: 0 continuous, 1 binary, 2 integer, 3 semi-continuous.
        static constexpr int32_t kTypes[] = {mipsolver::VnlVarTypeCont, mipsolver::VnlVarTypeBin,
                                             mipsolver::VnlVarTypeInt, mipsolver::VnlVarTypeSemiCont};
        // The check guards the table index below, so it must widen together with kTypes when a
        // code is added.
        if (type < 0 || type > 3) throw std::runtime_error("Unknown variable type");
        columns_[static_cast<size_t>(variable)].type = kTypes[type];
    }
    // Raises the flag as well as storing the value; without it fillModel would overwrite an
    // integer column's given bound with integerUpper.
    void setUpperBound(int32_t variable, double value) override {
        columns_[static_cast<size_t>(variable)].upper = value;
        columns_[static_cast<size_t>(variable)].upperSet = true;
    }
    // The flag keeps fillModel from opening the lower side of a continuous column whose upper
    // bound is negative: a given 0 is left alone.
    void setLowerBound(int32_t variable, double value) override {
        columns_[static_cast<size_t>(variable)].lower = value;
        columns_[static_cast<size_t>(variable)].lowerSet = true;
    }
    void setObjectiveName(const std::string&) override {}
    void setObjectiveSense(int32_t sense) override { sense_ = sense; }
    // The loaded model keeps no objective constant (NetlibModel.h).
    void setObjectiveConstant(double) override {}
    // Adds to the cost, so terms 2 and 3 on one variable give 5.
    void addObjectiveTerm(double coefficient, int32_t variable) override {
        columns_[static_cast<size_t>(variable)].cost += coefficient;
    }
    void addObjectiveTerms(std::span<const double> coefficients, std::span<const int32_t> variables) override {
        for (size_t k = 0; k < coefficients.size(); ++k) addObjectiveTerm(coefficients[k], variables[k]);
    }
    void addObjectiveQuadTerm(double, int32_t, int32_t) override { quadratic(); }
    void addObjectiveQuadTerms(std::span<const double> coefficients, std::span<const int32_t>,
                               std::span<const int32_t>) override {
        if (!coefficients.empty()) quadratic();
    }
    // The model stays untouched until this call, so it must follow all the other callbacks. Sense
    // 1 means maximise; for other values the model's own setting is left as it is.
    void buildModel() override {
        fillModel(model_, columns_, rows_, integerUpper_);
        if (sense_ == 1) model_.SetPrmInt(mipsolver::VnlPrmIntObjSense, mipsolver::VnlObjSenseMax);
    }

private:
    [[noreturn]] static void quadratic() { throw std::runtime_error("a linear model has no quadratic terms"); }

    MipModel& model_;
    double integerUpper_;
    std::vector<ColumnData> columns_;
    std::vector<RowData> rows_;
    std::unordered_map<std::string, int32_t> columnByName_;
    std::unordered_map<std::string, int32_t> rowByName_;
    int32_t sense_ = 0;
};

// Reads the file with GLPK's library (fixed columns first, then free format).
glp_prob* readWithGlpk(const std::string& path) {
    // Silences GLPK's terminal output, a setting of the library as a whole that stays off after
    // the return.
    glp_term_out(GLP_OFF);
    for (const int format : {GLP_MPS_DECK, GLP_MPS_FILE}) {
        // Each format starts from a fresh problem, because a failed read may leave a partial one
        // behind. A zero result means success, and the caller then owns the problem and must
        // delete it; null means both formats failed.
        glp_prob* problem = glp_create_prob();
        if (glp_read_mps(problem, format, nullptr, path.c_str()) == 0) return problem;
        glp_delete_prob(problem);
    }
    return nullptr;
}

// Fills the model from GLPK's problem; the objective row's constant is left out.
void fillFromGlpk(glp_prob* problem, MipModel& model) {
    const int m = glp_get_num_rows(problem);
    const int n = glp_get_num_cols(problem);
    // GLPK reports an absent bound as a huge finite number, so the type decides instead, and kInf
    // is stored where fillModel expects it.
    const auto bounds = [](int type, double lb, double ub, double& lo, double& up) {
        lo = type == GLP_FR || type == GLP_UP ? -kInf : lb;
        up = type == GLP_FR || type == GLP_LO ? kInf : ub;
    };
    std::vector<ColumnData> columns(static_cast<size_t>(n));
    for (int j = 1; j <= n; ++j) {
        ColumnData& c = columns[static_cast<size_t>(j - 1)];
        c.name = glp_get_col_name(problem, j) ? glp_get_col_name(problem, j) : "";
        c.type = glp_get_col_kind(problem, j) == GLP_IV ? mipsolver::VnlVarTypeInt : mipsolver::VnlVarTypeCont;
        bounds(glp_get_col_type(problem, j), glp_get_col_lb(problem, j), glp_get_col_ub(problem, j), c.lower,
               c.upper);
        // Everything GLPK reports counts as given, which keeps fillModel from putting its own
        // defaults in place of these bounds.
        c.lowerSet = c.upperSet = true;
        c.cost = glp_get_obj_coef(problem, j);
    }
    std::vector<RowData> rows(static_cast<size_t>(m));
    // glp_get_mat_row fills positions 1 to len and leaves 0 unused, hence the extra element.
    std::vector<int> index(static_cast<size_t>(n) + 1);
    std::vector<double> value(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= m; ++i) {
        RowData& r = rows[static_cast<size_t>(i - 1)];
        r.name = glp_get_row_name(problem, i) ? glp_get_row_name(problem, i) : "";
        double lo = 0, up = 0;
        const int type = glp_get_row_type(problem, i);
        bounds(type, glp_get_row_lb(problem, i), glp_get_row_ub(problem, i), lo, up);
        switch (type) {
            case GLP_FR: r.sense = 3; break;
            case GLP_LO: r.sense = 1, r.rhs = lo; break;
            case GLP_UP: r.sense = 2, r.rhs = up; break;
            case GLP_FX: r.sense = 0, r.rhs = lo; break;
            // A row bounded on both sides is stored as >= with a range: [2, 5] becomes rhs 2 and
            // range 3, which fillModel turns back into [2, 5].
            default: r.sense = 1, r.rhs = lo, r.range = up - lo, r.rangeSet = true; break;
        }
        const int len = glp_get_mat_row(problem, i, index.data(), value.data());
        for (int k = 1; k <= len; ++k) {
            r.columns.push_back(index[static_cast<size_t>(k)] - 1);
            r.values.push_back(value[static_cast<size_t>(k)]);
        }
    }
    fillModel(model, columns, rows);
    if (glp_get_obj_dir(problem) == GLP_MAX) model.SetPrmInt(mipsolver::VnlPrmIntObjSense, mipsolver::VnlObjSenseMax);
}

}  // namespace

// The folder beside the source tree wins over the fixed path. The result is empty when neither
// exists, which callers can test for.
std::string NetlibFolder() {
    for (const std::filesystem::path& folder :
         {std::filesystem::path(TARVEK_SOURCE_DIR) / ".." / "shared" / "data" / "netlib",
          std::filesystem::path("/work/shared/data/netlib")})
        if (std::filesystem::is_directory(folder)) return folder.lexically_normal().string();
    return {};
}

std::vector<std::string> NetlibProblems() {
    std::vector<std::string> problems;
    const std::string folder = NetlibFolder();
    if (folder.empty()) return problems;
    const std::string suffix = ".mps.gz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The strict size comparison drops a file named by the suffix alone; afiro.mps.gz is
        // listed as afiro.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            problems.push_back(name.substr(0, name.size() - suffix.size()));
    }
    // Directory iteration has no defined order, so sorting keeps the list the same between runs.
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::string NetlibPath(const std::string& problem) { return NetlibFolder() + "/" + problem + ".mps.gz"; }

namespace {

// A file of the folder's problems through the core's reader, else GLPK's.
NetlibModel loadFile(const std::string& path) {
    NetlibModel loaded;
    loaded.root = std::make_unique<mipsolver::RootEnv>();
    // GLPK reads the file even when the project's reader will succeed, because the objective
    // constant is taken from its copy: coefficient 0 is the constant term. If GLPK cannot read the
    // file, the field keeps its initial value.
    glp_prob* glpk = readWithGlpk(path);
    if (glpk) loaded.glpkObjectiveConstant = glp_get_obj_coef(glpk, 0);
    try {
        loaded.model = std::make_unique<MipModel>(loaded.root.get());
        loaded.model->GetEnv().SetConsoleOutput(false);
        InputGzipStream in(path);
        MipModelCreator creator(*loaded.model);
        MpsReader(creator, in).run();
    } catch (const KernelError&) {
        // With no GLPK copy to fall back on, the failure is passed on as a runtime_error naming
        // the path.
        if (!glpk) throw std::runtime_error("neither reader loads " + path);
        // A new model replaces the first one, so nothing of the abandoned attempt remains; its
        // console output has to be switched off again.
        loaded.model = std::make_unique<MipModel>(loaded.root.get());
        loaded.model->GetEnv().SetConsoleOutput(false);
        fillFromGlpk(glpk, *loaded.model);
        loaded.throughGlpk = true;
    }
    if (glpk) glp_delete_prob(glpk);
    return loaded;
}

}  // namespace

NetlibModel LoadNetlib(const std::string& problem) { return loadFile(NetlibPath(problem)); }

NetlibModel LoadFile(const std::string& path) { return loadFile(path); }

NetlibModel ReadProblemFile(const std::string& path) {
    const auto endsWith = [&](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // The ending alone picks the format, case-sensitively: .lp and .lp.gz go to the LP reader,
    // every other name to the MPS reader. There is no GLPK fallback here, so reader errors reach
    // the caller.
    const bool lp = endsWith(".lp") || endsWith(".lp.gz");
    NetlibModel loaded;
    loaded.root = std::make_unique<mipsolver::RootEnv>();
    loaded.model = std::make_unique<MipModel>(loaded.root.get());
    loaded.model->GetEnv().SetConsoleOutput(false);
    InputGzipStream in(path);
    // As the formats mean it: a general integer of an LP file without upper
    // bound is unbounded above, one of an MPS file lies in [0, 1].
    MipModelCreator creator(*loaded.model, lp ? kInf : 1.0);
    if (lp) {
        LpTokenizer tokenizer(in);
        LpReader(creator, tokenizer).run();
    } else {
        MpsReader(creator, in).run();
    }
    return loaded;
}

std::string MiplibFolder() {
    for (const std::filesystem::path& folder :
         {std::filesystem::path(TARVEK_SOURCE_DIR) / ".." / "shared" / "data" / "miplib3",
          std::filesystem::path("/work/shared/data/miplib3")})
        if (std::filesystem::is_directory(folder)) return folder.lexically_normal().string();
    return {};
}

std::string MiplibPath(const std::string& problem) { return MiplibFolder() + "/" + problem + ".mps.gz"; }

NetlibModel LoadMiplib(const std::string& problem) { return loadFile(MiplibPath(problem)); }

// Copies bounds, costs and coefficients. Column types, names and the objective sense are not
// carried over, so a caller that needs them must set them itself.
void CopyIntoSolver(MipModel& from, mipsolver::MipSolver& to) {
    int32_t m = 0, n = 0;
    from.GetNumRows(&m);
    from.GetNumColumns(&n);
    // The solver must have its rows and columns before the setters below index them.
    to.AddRows(m);
    to.AddColumns(n);
    // These buffers serve the rows first and the columns afterwards, hence the larger of the two
    // counts: 3 rows and 5 columns need 5 entries. Each group has to be written to the solver
    // before the next one is read.
    std::vector<int32_t> keys(static_cast<size_t>(std::max(m, n)));
    std::vector<double> lower(keys.size()), upper(keys.size()), costs(static_cast<size_t>(n));
    from.GetRowBoundKeys(keys.data());
    from.GetRowLowerBounds(lower.data());
    from.GetRowUpperBounds(upper.data());
    to.SetRowBoundKeys(keys.data());
    to.SetRowLowerBounds(lower.data());
    to.SetRowUpperBounds(upper.data());
    from.GetColumnBoundKeys(keys.data());
    from.GetColumnLowerBounds(lower.data());
    from.GetColumnUpperBounds(upper.data());
    from.GetColumnCosts(costs.data());
    to.SetColumnBoundKeys(keys.data());
    to.SetColumnLowerBounds(lower.data());
    to.SetColumnUpperBounds(upper.data());
    to.SetObjective(costs.data());
    // Sized for a row that uses every column once; GetRow reports through count how many entries
    // are valid, and the rest are leftovers from earlier rows.
    std::vector<int32_t> index(static_cast<size_t>(n));
    std::vector<double> value(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i) {
        int32_t count = 0;
        from.GetRow(i, &count, index.data(), value.data());
        for (int32_t e = 0; e < count; ++e) to.SetCoefficient(i, index[e], value[e]);
    }
}

}  // namespace tarvek::test
