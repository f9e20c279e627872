// Models written by the LP and MPS writers and read back by the project's LP
// and MPS readers are the models written: the same columns (kind, bounds,
// cost), rows (bounds and coefficients), objective sense and constant, and
// names, every number exact (the writers' default precision reads back to
// the same double; an MPS range, written as a width, may lose the last bit
// of the lower end). The writers' own encodings are undone on the way: an LP
// ranged row becomes "terms - r = 0" with a column r in the range, the
// objective constant a column fixed at 1, an MPS maximisation the
// minimisation of the negated costs.
//
// The models: the linear relaxations that "dumpGlobalLpFile" writes for the
// MIPLIB 3 files, those files themselves, a few netlib LPs, and small models
// with what writers get wrong (negative fixed columns, free rows, empty rows,
// names a reader would split). GLPK and CBC read the relaxations too, and
// find the same LP optimum in both formats.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../write/WriterFixture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "matrix/Matrix.h"
#include "model/MipSolver.h"
#include "rowcol/RowColData.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"

namespace mipsolver::test {
namespace {

using namespace tarvek;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The writers take magnitudes from 1e30 on for infinities.
constexpr double kWriterInfinity = 1e30;

enum class Kind { Continuous, Integer, Binary };

struct ColumnView {
    std::string name;
    Kind kind = Kind::Continuous;
    double lower = 0, upper = 0, cost = 0;
};

struct RowView {
    std::string name;
    bool free = false;
    double lower = 0, upper = 0;
    std::vector<std::pair<int32_t, double>> terms;  // nonzero, by column
};

// A model as a file can carry it.
struct ModelView {
    bool maximize = false;
    double constant = 0;
    std::vector<ColumnView> columns;
    std::vector<RowView> rows;
};

std::string ascii(const char16_t* name, int32_t length) {
    std::string text;
    for (int32_t k = 0; name != nullptr && k < length; ++k) text += static_cast<char>(name[k]);
    return text;
}

double lowerOf(uint8_t key, double lower) { return HasLowerBound(key) && lower > -kWriterInfinity ? lower : -kInf; }
double upperOf(uint8_t key, double upper) { return HasUpperBound(key) && upper < kWriterInfinity ? upper : kInf; }

ModelView describe(MipModel& model) {
    ModelView view;
    view.maximize = model.GetPrmIntTable().Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    view.constant = model.ObjConstant();
    const RowColData& columns = model.GetColumnData();
    const RowColData& rows = model.GetRowData();
    for (int32_t j = 0; j < columns.GetCount(); ++j) {
        ColumnView c;
        c.name = ascii(model.GetColumnNames().GetName(j), model.GetColumnNames().GetNameLength(j, false));
        c.lower = lowerOf(columns.GetBoundKeys()[j], columns.GetLowerBounds()[j]);
        c.upper = upperOf(columns.GetBoundKeys()[j], columns.GetUpperBounds()[j]);
        const uint8_t type = columns.GetTypes()[j];
        c.kind = type == VnlVarTypeBin ? (c.lower == 0 && c.upper == 1 ? Kind::Binary : Kind::Integer)
                 : type == VnlVarTypeInt ? Kind::Integer
                                         : Kind::Continuous;
        c.cost = columns.GetCosts()[j];
        view.columns.push_back(c);
    }
    Matrix& matrix = model.GetRowMatrix();
    matrix.FlushPending();
    matrix.MakeRowMajor();
    matrix.SortVectors(0, nullptr);
    for (int32_t i = 0; i < rows.GetCount(); ++i) {
        RowView r;
        r.name = ascii(model.GetRowNames().GetName(i), model.GetRowNames().GetNameLength(i, false));
        const uint8_t key = rows.GetBoundKeys()[i];
        r.free = key == VnlBndFr;
        r.lower = lowerOf(key, rows.GetLowerBounds()[i]);
        r.upper = upperOf(key, rows.GetUpperBounds()[i]);
        for (int64_t p = matrix.GetBegins()[i]; p < matrix.GetBegins()[i] + matrix.GetLengths()[i]; ++p)
            if (matrix.GetValues()[p] != 0.0) r.terms.emplace_back(matrix.GetIndices()[p], matrix.GetValues()[p]);
        view.rows.push_back(std::move(r));
    }
    return view;
}

enum class Format { Lp, Mps };

// Checks that read is written as a file of the format carries it; the
// first difference fails the test with what differs.
void expectSameModel(const ModelView& written, const ModelView& read, Format format) {
    const bool lp = format == Format::Lp;
    // The MPS writer minimises the negated objective.
    const double sign = !lp && written.maximize ? -1.0 : 1.0;
    EXPECT_EQ(read.maximize, lp && written.maximize);

    // Columns by name: the model's names when the file kept them, else the
    // writer's generic ones.
    std::map<std::string, int32_t> byName;
    for (size_t j = 0; j < read.columns.size(); ++j) byName[read.columns[j].name] = static_cast<int32_t>(j);
    bool named = !written.columns.empty();
    for (const ColumnView& c : written.columns) named = named && !c.name.empty() && byName.count(c.name) != 0;
    const auto columnName = [&](size_t j) {
        return named ? written.columns[j].name : (lp ? "x" : "V") + std::to_string(j);
    };
    std::vector<int32_t> original(read.columns.size(), -1);  // read column -> written column
    for (size_t j = 0; j < written.columns.size(); ++j) {
        const auto found = byName.find(columnName(j));
        ASSERT_NE(found, byName.end()) << "column " << columnName(j) << " was not read back";
        original[static_cast<size_t>(found->second)] = static_cast<int32_t>(j);
        const ColumnView& w = written.columns[j];
        const ColumnView& r = read.columns[static_cast<size_t>(found->second)];
        ASSERT_EQ(static_cast<int>(r.kind), static_cast<int>(w.kind)) << w.name;
        ASSERT_EQ(r.lower, w.lower) << w.name;
        ASSERT_EQ(r.upper, w.upper) << w.name;
        ASSERT_EQ(r.cost, sign * w.cost) << w.name;
    }

    // The columns the writer added: the objective constant's, fixed at 1,
    // and an LP file's range columns, each in one row.
    std::vector<int32_t> uses(read.columns.size(), 0);
    for (const RowView& r : read.rows)
        for (const auto& [j, a] : r.terms) ++uses[static_cast<size_t>(j)];
    double constant = 0;
    for (size_t j = 0; j < read.columns.size(); ++j) {
        if (original[j] >= 0) continue;
        const ColumnView& r = read.columns[j];
        if (uses[j] == 0) {
            ASSERT_EQ(r.lower, 1.0) << r.name;
            ASSERT_EQ(r.upper, 1.0) << r.name;
            constant += r.cost;
        } else {
            ASSERT_TRUE(lp) << "an MPS file adds no column in a row: " << r.name;
            ASSERT_EQ(uses[j], 1) << r.name;
            ASSERT_EQ(r.cost, 0.0) << r.name;
        }
    }
    EXPECT_EQ(constant, sign * written.constant);

    // Rows in order, free rows left out.
    size_t next = 0;
    for (size_t i = 0; i < written.rows.size(); ++i) {
        const RowView& w = written.rows[i];
        if (w.free) continue;
        ASSERT_LT(next, read.rows.size()) << "row " << w.name << " was not read back";
        const RowView& r = read.rows[next];
        if (named) {
            ASSERT_EQ(r.name, w.name);
        } else {
            ASSERT_EQ(r.name, (lp ? "c" : "R") + std::to_string(i));
        }
        std::vector<std::pair<int32_t, double>> terms;
        int32_t rangeColumn = -1;
        for (const auto& [j, a] : r.terms) {
            if (original[static_cast<size_t>(j)] >= 0) {
                terms.emplace_back(original[static_cast<size_t>(j)], a);
            } else {
                ASSERT_EQ(rangeColumn, -1) << w.name;
                ASSERT_EQ(a, -1.0) << w.name;
                rangeColumn = j;
            }
        }
        std::sort(terms.begin(), terms.end());
        ASSERT_EQ(terms, w.terms) << "row " << w.name;
        const bool ranged = std::isfinite(w.lower) && std::isfinite(w.upper) && w.lower < w.upper;
        if (lp && ranged) {
            ASSERT_GE(rangeColumn, 0) << "ranged row " << w.name;
            ASSERT_EQ(r.lower, 0.0) << w.name;
            ASSERT_EQ(r.upper, 0.0) << w.name;
            ASSERT_EQ(read.columns[static_cast<size_t>(rangeColumn)].lower, w.lower) << w.name;
            ASSERT_EQ(read.columns[static_cast<size_t>(rangeColumn)].upper, w.upper) << w.name;
        } else if (!lp && ranged) {
            // Written as the upper end and the width.
            ASSERT_EQ(r.upper, w.upper) << w.name;
            const double scale = std::max({1.0, std::fabs(w.lower), std::fabs(w.upper)});
            ASSERT_NEAR(r.lower, w.lower, 4 * std::numeric_limits<double>::epsilon() * scale) << w.name;
        } else {
            ASSERT_EQ(rangeColumn, -1) << w.name;
            ASSERT_EQ(r.lower, w.lower) << w.name;
            ASSERT_EQ(r.upper, w.upper) << w.name;
        }
        ++next;
    }
    EXPECT_EQ(next, read.rows.size()) << "rows read beyond those written";
}

// Writes the model in both formats into the folder and reads each back.
void expectRoundTrips(MipModel& model, const std::string& folder, const std::string& stem) {
    const ModelView written = describe(model);
    for (const Format format : {Format::Lp, Format::Mps}) {
        const std::string path = folder + "/" + stem + (format == Format::Lp ? ".lp" : ".mps");
        SCOPED_TRACE(path);
        model.WriteProblem(path.c_str());
        tarvek::test::NetlibModel read;
        try {
            read = tarvek::test::ReadProblemFile(path);
        } catch (const tarvek::KernelError& e) {
            FAIL() << "our reader refuses the file: " << e.message();
        }
        expectSameModel(written, describe(*read.model), format);
    }
}

// A folder for one test's files, removed afterwards.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/roundtrip-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~Folder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string path;
};

// What writers and readers get wrong: a negative fixed column (written
// "x = -11"), a fixed one at -0, a free integer column, a binary fixed at 0,
// a continuous column whose only bound is a negative upper one, an empty
// row, a free row, ranged rows, coefficients of 1/3 and -1e20, costs at
// 1e-300 and DBL_MAX's neighbourhood.
void buildAwkward(TestModel& t, bool maximise) {
    const int32_t x = t.Column("x", VnlBndFx, -11, -11, 1, VnlVarTypeCont);
    const int32_t z = t.Column("z", VnlBndFx, -0.0, -0.0, -2, VnlVarTypeCont);
    const int32_t k = t.Column("k", VnlBndFr, 0, 0, 1.0 / 3, VnlVarTypeInt);
    const int32_t b = t.Column("b", VnlBndFx, 0, 0, 5, VnlVarTypeBin);
    const int32_t u = t.Column("u", VnlBndUp, 0, -2.5, 1e-300, VnlVarTypeCont);
    const int32_t n = t.Column("n", VnlBndRa, -7, 9, 0, VnlVarTypeInt);
    const int32_t y = t.Column("y", VnlBndLo, 0, 0, 0, VnlVarTypeBin);
    t.Row("r1", VnlBndRa, -1.0 / 3, 2.5, {x, k, n}, {1.0 / 3, -1e20, 2});
    t.Row("empty", VnlBndLo, -4, 0, {}, {});
    t.Row("loose", VnlBndFr, 0, 0, {x, u}, {1, 1});
    t.Row("r2", VnlBndFx, -3, -3, {z, b, u, y}, {7, -1, 0.1, 1e-7});
    t.Row("r3", VnlBndRa, 0.1, 0.3, {u, y}, {-1, 1});
    t.Row("r4", VnlBndUp, 0, -1e-300, {n}, {1.7976931348623157e+308 / 1e289});
    t.model->SetObjConstant(-2.75);
    if (maximise) t.model->SetPrmInt(VnlPrmIntObjSense, VnlObjSenseMax);
}

TEST(ProblemRoundTripInteropTest, AwkwardModelsReadBackAsWritten) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const bool maximise : {false, true}) {
        SCOPED_TRACE(maximise ? "maximised" : "minimised");
        TestModel awkward;
        buildAwkward(awkward, maximise);
        expectRoundTrips(*awkward.model, folder.path, "awkward");
        TestModel fixture;
        BuildPeerFixture(fixture, maximise);
        expectRoundTrips(*fixture.model, folder.path, "fixture");
    }
}

// Names an LP reader would read as something else make the LP writer fall
// back to generic names: a slash (the divisor of a bracket), a keyword
// followed by a point ("min.cost" starts with the keyword MIN, "inf.x" with
// the number INF), a keyword spelling itself.
TEST(ProblemRoundTripInteropTest, NamesAReaderWouldSplitFallBackToGenericNames) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const char* name : {"a/b", "min.cost", "inf.x", "st.1", "s.t", "bin.x", "free.y", "end.z", "e12", "Subject"}) {
        SCOPED_TRACE(name);
        TestModel t;
        const int32_t x = t.Column(name, VnlBndRa, -1, 4, 1, VnlVarTypeInt);
        const int32_t y = t.Column("y", VnlBndFx, -2, -2, 1, VnlVarTypeCont);
        t.Row("c", VnlBndLo, 1, 0, {x, y}, {1, 1});
        // The name as a row's too, in the bounds section and at the start of
        // a line of the generals.
        TestModel asRow;
        const int32_t v = asRow.Column("v", VnlBndRa, -1, 4, 1, VnlVarTypeInt);
        asRow.Row(name, VnlBndLo, 1, 0, {v}, {1});
        expectRoundTrips(*t.model, folder.path, "names");
        expectRoundTrips(*asRow.model, folder.path, "rowname");
    }
}

class NetlibRoundTripInteropTest : public ::testing::TestWithParam<std::string> {};

// A few netlib LPs with ranges, free rows, negative bounds and objective
// constants.
TEST_P(NetlibRoundTripInteropTest, ReadsBackAsWritten) {
    if (tarvek::test::NetlibProblems().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(GetParam());
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    expectRoundTrips(*loaded.model, folder.path, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Netlib, NetlibRoundTripInteropTest,
                         ::testing::Values("afiro", "adlittle", "boeing1", "e226", "grow7", "kb2", "sc50b", "share2b",
                                           "stocfor1", "tuff"));

std::vector<std::string> miplibProblems() {
    std::vector<std::string> problems;
    const std::string folder = tarvek::test::MiplibFolder();
    if (folder.empty()) return problems;
    const std::string suffix = ".mps.gz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            problems.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(problems.begin(), problems.end());
    return problems;
}

class MiplibRoundTripInteropTest : public ::testing::TestWithParam<std::string> {};

// The MIPLIB file itself, with its names and integer markers.
TEST_P(MiplibRoundTripInteropTest, TheModelReadsBackAsWritten) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(GetParam());
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    expectRoundTrips(*loaded.model, folder.path, GetParam());
}

// The relaxation the MIP task builds from the model loaded into the solver,
// as "dumpGlobalLpFile" writes it, reads back to the task's own model; the
// same model written as MPS too; and the peers read both files and find the
// same LP optimum in each.
TEST_P(MiplibRoundTripInteropTest, TheRelaxationWrittenForTheMipTaskReadsBackAsWritten) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string lpFile = folder.path + "/relaxation.lp";
    const std::string mpsFile = folder.path + "/relaxation.mps";
    tarvek::BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, tarvek::test::MiplibPath(GetParam()).c_str());
    ASSERT_TRUE(qz_is_closed(s));
    qz_set_advanced_param(s, "global", 1);
    qz_set_advanced_str_param(s, "dumpGlobalLpFile", lpFile.c_str());
    {
        tarvek::MipThreadEnv env(*s);
        ASSERT_TRUE(env.task && env.task->isModelCreated());
        MipModel& relaxation = *env.task->mipSolver()->GetHandle().model;
        ASSERT_TRUE(std::filesystem::exists(lpFile));
        relaxation.WriteProblem(mpsFile.c_str());
        const ModelView written = describe(relaxation);
        for (const std::string& path : {lpFile, mpsFile}) {
            SCOPED_TRACE(path);
            tarvek::test::NetlibModel read;
            try {
                read = tarvek::test::ReadProblemFile(path);
            } catch (const tarvek::KernelError& e) {
                FAIL() << "our reader refuses the file: " << e.message();
            }
            expectSameModel(written, describe(*read.model), path == lpFile ? Format::Lp : Format::Mps);
        }
    }
    qz_delete_solver(s);
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    // The LP relaxation of the written MIP, integrality dropped.
    const PeerResult glpkLp = RunGlpsol(lpFile, "--lp --nomip");
    const PeerResult glpkMps = RunGlpsol(mpsFile, "--freemps --nomip");
    const PeerResult cbcLp = RunCbcRelaxation(lpFile);
    const PeerResult cbcMps = RunCbcRelaxation(mpsFile);
    ASSERT_TRUE(glpkLp.optimal) << glpkLp.output;
    ASSERT_TRUE(glpkMps.optimal) << glpkMps.output;
    ASSERT_TRUE(cbcLp.optimal) << cbcLp.output;
    ASSERT_TRUE(cbcMps.optimal) << cbcMps.output;
    EXPECT_TRUE(CloseRelative(glpkMps.objective, glpkLp.objective, 1e-6)) << glpkMps.objective << " " << glpkLp.objective;
    EXPECT_TRUE(CloseRelative(cbcLp.objective, glpkLp.objective, 1e-6)) << cbcLp.objective << " " << glpkLp.objective;
    EXPECT_TRUE(CloseRelative(cbcMps.objective, glpkLp.objective, 1e-6)) << cbcMps.objective << " " << glpkLp.objective;
}

INSTANTIATE_TEST_SUITE_P(Miplib3, MiplibRoundTripInteropTest, ::testing::ValuesIn(miplibProblems()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MiplibRoundTripInteropTest);

}  // namespace
}  // namespace mipsolver::test
