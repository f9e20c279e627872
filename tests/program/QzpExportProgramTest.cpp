// A model saved as a QZP program (qzSolutionFile=m.qzp, qz_save_environment),
// run by the tarvek program and saved by it as a binary model: the model that
// comes back is the one saved. The same decisions in the same order, the same
// constraints and objectives, the same names, every constant with its bits,
// no expression more or less, and the same value of every expression at the
// same point. The only differences allowed are those a program cannot avoid:
// a constant it cannot make (an infinity, a zero whose sign its one zero
// constant lacks) is an expression of that very value, an infinite float
// bound is the largest double (its word for no bound), an empty sum is the
// sum of its constant 0. Checked on the findings' cases (LP columns without an upper
// bound, extreme doubles, constants the program folds, names) and on the
// random models of the flat interface's random caller.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/RandomApiCaller.h"
#include "ProgramRunner.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Reports of the flat interface (the random caller's misuse makes them by
// the thousand): the last one is kept, for a save that fails.
std::string lastReport;
void keepReport(QzErrorCode, const char* message, const char*, const char*, int, void*) { lastReport = message; }

struct Solver {
    BSolver* s = qz_create_solver();
    Solver() { qz_set_verbosity(s, 0); }
    ~Solver() { qz_delete_solver(s); }
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;
    operator BSolver*() const { return s; }
    BSolver* operator->() const { return s; }
};

int make(BSolver* s, QzOperator op, std::initializer_list<int> operands) {
    const int e = qz_create_expression(s, op);
    for (int o : operands) qz_expr_add_operand(s, e, o);
    return e;
}
int floatDecision(BSolver* s, double lower, double upper) {
    return make(s, QZ_OP_FLOAT, {qz_create_double_constant(s, lower), qz_create_double_constant(s, upper)});
}

// The expressions of the model b that stand for those of the model a.
class ModelMatch {
public:
    ModelMatch(const BModel& a, const BModel& b)
        : a_(a), b_(b), image_(a.expressionCount(), kNone), preimage_(b.expressionCount(), kNone),
          accounted_(b.expressionCount(), 0) {}

    // "" when b is a's model, else its first difference.
    std::string compare() {
        if (a_.decisionCount() != b_.decisionCount()) return count("decisions", a_.decisionCount(), b_.decisionCount());
        for (uint32_t k = 0; k < a_.decisionCount(); ++k) {
            if (!match(a_.decision(k), b_.decision(k))) return "decision " + std::to_string(k) + ": " + why_;
        }
        if (a_.constraintCount() != b_.constraintCount()) {
            return count("constraints", a_.constraintCount(), b_.constraintCount());
        }
        for (uint32_t k = 0; k < a_.constraintCount(); ++k) {
            if (!match(a_.constraint(k), b_.constraint(k))) return "constraint " + std::to_string(k) + ": " + why_;
        }
        if (a_.objectiveCount() != b_.objectiveCount()) {
            return count("objectives", a_.objectiveCount(), b_.objectiveCount());
        }
        for (uint32_t k = 0; k < a_.objectiveCount(); ++k) {
            if (a_.objectiveDirection(k) != b_.objectiveDirection(k)) return "objective " + std::to_string(k) + ": direction";
            if (!match(a_.objective(k), b_.objective(k))) return "objective " + std::to_string(k) + ": " + why_;
        }
        for (uint32_t e = 0; e < a_.expressionCount(); ++e) {
            if (!a_.isNamed(e)) continue;
            const int64_t found = b_.findName(a_.getName(e));
            if (found < 0) return a_.expressionToString(e) + ": no expression has its name";
            if (!match(e, static_cast<uint32_t>(found))) return a_.expressionToString(e) + ": " + why_;
        }
        if (a_.nameCount() != b_.nameCount()) return count("names", a_.nameCount(), b_.nameCount());
        // Nothing more: every expression but the constants stands for one of a.
        for (uint32_t e = 0; e < b_.expressionCount(); ++e) {
            if (b_.record(e).op != QZ_OP_CONST && preimage_[e] == kNone && accounted_[e] == 0) {
                return "the program made " + b_.expressionToString(e) + ", which stands for nothing saved";
            }
        }
        return "";
    }
    // Whether every expression of a but the constants has its image.
    std::string everyExpressionMatched() const {
        for (uint32_t e = 0; e < a_.expressionCount(); ++e) {
            if (a_.record(e).op != QZ_OP_CONST && image_[e] == kNone) {
                return a_.expressionToString(e) + " came back as nothing";
            }
        }
        return "";
    }
    // The pairs of expressions whose values must be the same at one point:
    // every image, and each constant a program could not make beside its
    // expression.
    const std::vector<std::pair<uint32_t, uint32_t>>& pairs() const { return pairs_; }

private:
    static bool isEmptyIdentity(const BModel& m, uint32_t e) {
        const uint8_t op = m.record(e).op;
        return m.operandCount(e) == 0 &&
               (op == QZ_OP_SUM || op == QZ_OP_PROD || op == QZ_OP_AND || op == QZ_OP_OR || op == QZ_OP_XOR);
    }
    static std::string count(const char* what, uint32_t a, uint32_t b) {
        return std::string(what) + ": " + std::to_string(a) + " saved, " + std::to_string(b) + " back";
    }
    bool fail(std::string why) {
        why_ = std::move(why);
        return false;
    }
    std::string pair(uint32_t ea, uint32_t eb) const {
        return a_.expressionToString(ea) + " came back as " + b_.expressionToString(eb);
    }
    static double doubleOf(const BModel::ExpressionRecord& r) { return std::bit_cast<double>(r.payload.bits); }

    // A constant of b with the bits of x (a double constant) or the integer v.
    bool sameConstant(uint32_t eb, bool isDouble, uint64_t bits) const {
        const BModel::ExpressionRecord& r = b_.record(eb);
        return r.op == QZ_OP_CONST && (r.type == kTypeDouble) == isDouble && r.payload.bits == bits;
    }
    // An expression of constants only (the program's form of a constant it
    // cannot make), marked as accounted for.
    bool constantForm(uint32_t eb) {
        if (b_.record(eb).op == QZ_OP_CONST) return true;
        if (b_.operandCount(eb) == 0 || preimage_[eb] != kNone) return false;
        for (uint32_t k = 0; k < b_.operandCount(eb); ++k) {
            if (!constantForm(b_.operand(eb, k))) return false;
        }
        accounted_[eb] = 1;
        return true;
    }

    bool matchConstant(uint32_t ea, uint32_t eb) {
        const BModel::ExpressionRecord& r = a_.record(ea);
        if (a_.isNamed(ea) && b_.getName(eb) != a_.getName(ea)) return fail(pair(ea, eb) + ": another name");
        if (sameConstant(eb, r.type == kTypeDouble, r.payload.bits)) return true;
        const double x = r.type == kTypeDouble ? doubleOf(r) : 0.0;
        const bool madeOnlyAsExpression = r.type == kTypeDouble && (std::isinf(x) || x == 0.0);
        if (!madeOnlyAsExpression || !constantForm(eb)) return fail(pair(ea, eb) + ": another constant");
        pairs_.emplace_back(ea, eb);
        return true;
    }

    bool match(uint32_t ea, uint32_t eb) {
        const BModel::ExpressionRecord& ra = a_.record(ea);
        if (ra.op == QZ_OP_CONST) return matchConstant(ea, eb);
        if (image_[ea] != kNone) return image_[ea] == eb || fail(pair(ea, eb) + ", and also as another");
        if (preimage_[eb] != kNone) return fail(pair(ea, eb) + ", which stands for another");
        const BModel::ExpressionRecord& rb = b_.record(eb);
        if (isEmptyIdentity(a_, ea)) {
            // The same operator over its identity: no program makes it empty.
            const int64_t identity = ra.op == QZ_OP_PROD || ra.op == QZ_OP_AND ? 1 : 0;
            if (rb.op != ra.op || b_.operandCount(eb) != 1 ||
                !sameConstant(b_.operand(eb, 0), false, static_cast<uint64_t>(identity))) {
                return fail(pair(ea, eb));
            }
        } else if (rb.op != ra.op || b_.operandCount(eb) != a_.operandCount(ea)) {
            return fail(pair(ea, eb));
        }
        if (a_.isNamed(ea) != b_.isNamed(eb) || a_.getName(ea) != b_.getName(eb)) {
            return fail(pair(ea, eb) + ": another name");
        }
        image_[ea] = eb;
        preimage_[eb] = ea;
        pairs_.emplace_back(ea, eb);
        for (uint32_t k = 0; k < a_.operandCount(ea); ++k) {
            const uint32_t oa = a_.operand(ea, k);
            const uint32_t ob = b_.operand(eb, k);
            const BModel::ExpressionRecord& bound = a_.record(oa);
            if (ra.op == QZ_OP_FLOAT && bound.op == QZ_OP_CONST && bound.type == kTypeDouble &&
                std::isinf(doubleOf(bound))) {
                // The largest double: no bound, as the infinity.
                if (!sameConstant(ob, true, std::bit_cast<uint64_t>(doubleOf(bound) > 0 ? kMax : -kMax))) {
                    return fail(pair(ea, eb) + ": bound " + std::to_string(k));
                }
                continue;
            }
            if (!match(oa, ob)) return false;
        }
        return true;
    }

    const BModel& a_;
    const BModel& b_;
    std::vector<uint32_t> image_;
    std::vector<uint32_t> preimage_;
    std::vector<uint8_t> accounted_;
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;
    std::string why_;
};

// One value of an expression at the current point, as text that tells every
// bit: undefined, a double's bits, an integer, a list's elements.
std::string valueOf(BSolver* s, int e) {
    if (qz_expr_is_array(s, e)) return "array";
    if (qz_expr_is_collection(s, e)) {
        std::string items = "list";
        for (int k = 0, n = qz_collection_count(s, e); k < n; ++k) items += " " + std::to_string(qz_collection_get(s, e, k));
        return items;
    }
    if (qz_expr_is_undefined(s, e)) return "undefined";
    if (qz_expr_is_double(s, e)) {
        const double x = qz_expr_get_double_value(s, e);
        std::ostringstream text;
        text.precision(17);
        text << x << " (bits " << std::bit_cast<uint64_t>(x) << ")";
        return text.str();
    }
    return std::to_string(qz_expr_get_int_value(s, e));
}

// Sets every decision of both solvers to the same value, drawn within the
// saved bounds (the ends, -0.0, a tiny and a huge value among others).
void setSamePoint(BSolver* a, BSolver* b, uint64_t seed) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const BModel& m = a->model();
    for (uint32_t k = 0; k < m.decisionCount(); ++k) {
        const int d = static_cast<int>(m.decision(k));
        const int other = static_cast<int>(b->model().decision(k));
        const uint8_t op = m.record(static_cast<uint32_t>(d)).op;
        if (op == QZ_OP_LIST) {
            const int64_t n = m.constantIntValue(m.operand(static_cast<uint32_t>(d), 0));
            for (BSolver* s : {a, b}) qz_collection_clear(s, s == a ? d : other);
            for (int64_t v = 0; v < n && v < 50; ++v) {
                if (next() % 2 == 0) continue;
                for (BSolver* s : {a, b}) qz_collection_add(s, s == a ? d : other, v);
            }
        } else if (op == QZ_OP_FLOAT) {
            const double lower = m.floatLowerBound(static_cast<uint32_t>(d));
            const double upper = m.floatUpperBound(static_cast<uint32_t>(d));
            const double lo = std::max(lower, -1e300);
            const double hi = std::min(upper, 1e300);
            const double t = static_cast<double>(next() % 1001) / 1000.0;
            const double picks[] = {lower, upper, lo * (1 - t) + hi * t, -0.0, 5e-324, 1e-300, 1.0, 1e300};
            double v = picks[next() % std::size(picks)];
            // A value within the bounds, which both decisions take.
            if (!(v >= lower && v <= upper) || std::isinf(v)) v = std::isfinite(lower) ? lower : std::isfinite(upper) ? upper : 0.0;
            qz_expr_set_double_value(a, d, v);
            qz_expr_set_double_value(b, other, v);
        } else if (op == QZ_OP_BOOL || op == QZ_OP_INT) {
            long long lo = 0;
            long long hi = 1;
            if (op == QZ_OP_INT) {
                lo = m.constantIntValue(m.operand(static_cast<uint32_t>(d), 0));
                hi = m.constantIntValue(m.operand(static_cast<uint32_t>(d), 1));
            }
            const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
            const auto v = static_cast<long long>(static_cast<uint64_t>(lo) + (span == UINT64_MAX ? next() : next() % (span + 1)));
            qz_expr_set_int_value(a, d, v);
            qz_expr_set_int_value(b, other, v);
        }
    }
}

class QzpExportProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        qz_set_exception_callback(&keepReport, nullptr);
        dir_ = fs::temp_directory_path() / ("tarvek_qzp_export_" + std::to_string(::getpid()) + "_" +
                                            testName());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        qz_set_exception_callback(nullptr, nullptr);
        fs::remove_all(dir_);
    }

    // Saves the closed model as the program `file`, runs it and compares the
    // model it saves with the saved one, also at `points` points drawn from
    // the seed; "" when they are the same. With `whole`, every expression
    // but the constants must have come back, also those nothing refers to
    // (they must then have names).
    std::string roundTrip(BSolver* s, const std::string& file = "m.qzp", int points = 3, uint64_t seed = 1,
                          bool whole = false) {
        const std::string program = (dir_ / file).string();
        fs::remove(program);
        lastReport.clear();
        qz_save_environment(s, program.c_str());
        if (!fs::exists(program)) return "not saved: " + lastReport;
        fs::remove(dir_ / "back.qzb");
        const ProgramRun run = runProgram(
            {file, "qzVerbosity=0", "qzIterationLimit=0", "qzNbThreads=1", "qzSolutionFile=back.qzb"}, dir_.string());
        if (run.exitCode != 0) return "the program failed: " + run.out + run.err + "\n" + text(program);
        Solver back;
        qz_load_environment(back, (dir_ / "back.qzb").string().c_str());
        ModelMatch match(s->model(), back->model());
        if (std::string difference = match.compare(); !difference.empty()) return difference + "\n" + text(program);
        if (std::string lost = whole ? match.everyExpressionMatched() : ""; !lost.empty()) {
            return lost + "\n" + text(program);
        }
        for (int p = 0; p < points; ++p) {
            setSamePoint(s, back, seed * 101 + static_cast<uint64_t>(p));
            for (const auto& [ea, eb] : match.pairs()) {
                const std::string va = valueOf(s, static_cast<int>(ea));
                const std::string vb = valueOf(back, static_cast<int>(eb));
                if (va != vb) {
                    return "point " + std::to_string(p) + ": " + s->model().expressionToString(ea) + " is " + va +
                           ", its image " + vb + "\n" + text(program);
                }
            }
        }
        return "";
    }
    static std::string text(const std::string& path) {
        if (path.size() > 3 && path.substr(path.size() - 3) == ".gz") return "(compressed program)";
        std::ifstream in(path);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.size() > 4000 ? all.substr(0, 4000) + "..." : all;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string testName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) c = c == '/' ? '_' : c;
        return name;
    }

    fs::path dir_;
};

// ---- The findings' cases ----

TEST_F(QzpExportProgramTest, AnLpColumnWithoutUpperBoundComesBackWithTheLargestDoubleAsNoBound) {
    // The program refused "float(0.0, inf)": no constant may be infinite.
    {
        std::ofstream lp(path("min.lp"));
        lp << "Minimize\n obj: x + y\nSubject To\n c: x + y >= 1\nEnd\n";
    }
    for (const char* file : {"m.qzp", "m.qzp.gz"}) {
        Solver s;
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, path("min.lp").c_str());
        qz_close(s);
        ASSERT_EQ(roundTrip(s, file), "") << file;
        EXPECT_EQ(s->model().floatUpperBound(s->model().decision(0)), kInf);
    }
}

TEST_F(QzpExportProgramTest, NetlibAndMiplibModelsComeBack) {
    for (const char* file : {"/work/shared/data/netlib/afiro.mps.gz", "/work/shared/data/miplib3/p0033.mps.gz"}) {
        if (!fs::exists(file)) continue;
        Solver s;
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, file);
        qz_close(s);
        EXPECT_EQ(roundTrip(s), "") << file;
    }
}

// Every netlib and MIPLIB 3 problem of the shared data folder.
class QzpExportProblemProgramLongTest : public QzpExportProgramTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(QzpExportProblemProgramLongTest, ComesBack) {
    Solver s;
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, GetParam().c_str());
    qz_close(s);
    // What does not close (forplan, read without objective) saves no program.
    if (!qz_is_closed(s)) GTEST_SKIP() << lastReport;
    EXPECT_EQ(roundTrip(s, "m.qzp", 1), "") << GetParam();
}

std::vector<std::string> problemFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"/work/shared/data/netlib", "/work/shared/data/miplib3"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().string();
            if (name.size() > 7 && name.substr(name.size() - 7) == ".mps.gz") files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Problems, QzpExportProblemProgramLongTest, ::testing::ValuesIn(problemFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).filename().string();
                             name = name.substr(0, name.size() - 7);
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QzpExportProblemProgramLongTest);

TEST_F(QzpExportProgramTest, ExtremeDoublesComeBackWithTheirBits) {
    // Constants and bounds at the largest double, subnormals, the smallest
    // normal, -0.0 (the only zero: 1 / x at x = -0.0 is -inf in both) and
    // long decimals.
    const double constants[] = {kMax, -kMax, 5e-324, -4.24399e-313, 2.2250738585072014e-308, 0.1, 1.0 / 3,
                                1152921504606846976.0, -0.0, 123456789.123456789};
    Solver s;
    const int x = floatDecision(s, -0.0, 1.0);
    const int y = floatDecision(s, -kMax, kMax);
    const int z = floatDecision(s, 5e-324, 1e-300);
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (double c : constants) qz_expr_add_operand(s, sum, make(s, QZ_OP_PROD, {qz_create_double_constant(s, c), y}));
    qz_expr_add_operand(s, sum, z);
    qz_add_objective(s, sum, QZ_OBJECTIVE_MINIMIZE);
    qz_add_objective(s, make(s, QZ_OP_DIV, {qz_create_int_constant(s, 1), x}), QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_expr_set_double_value(s, x, -0.0);
    EXPECT_EQ(qz_expr_get_double_value(s, qz_get_objective(s, 1)), -kInf);
    EXPECT_EQ(roundTrip(s), "");
}

TEST_F(QzpExportProgramTest, ConstantsTheProgramWouldFoldComeBackAsTheirExpressions) {
    // Each closes through the flat interface; the program folded 0 * x to 0,
    // then log(0), 1 / 0, ... to a number no constant may be, and log(-7) to
    // NaN. The shapes after them are what the program's own operators fold
    // or grow: x + 0, x - 3, sums in sums.
    Solver s;
    const int x = floatDecision(s, 0.0, 1.0);
    const int b = qz_create_expression(s, QZ_OP_BOOL);
    const int i = make(s, QZ_OP_INT, {qz_create_int_constant(s, -3), qz_create_int_constant(s, 4)});
    const int j = make(s, QZ_OP_INT, {qz_create_int_constant(s, 0), qz_create_int_constant(s, 9)});
    auto c = [&](long long v) { return qz_create_int_constant(s, v); };
    auto zeroTimesX = [&] { return make(s, QZ_OP_PROD, {c(0), x}); };
    const std::vector<int> objectives = {
        make(s, QZ_OP_LOG, {zeroTimesX()}),
        make(s, QZ_OP_DIV, {c(1), zeroTimesX()}),
        make(s, QZ_OP_POW, {zeroTimesX(), c(-1)}),
        make(s, QZ_OP_SQRT, {make(s, QZ_OP_SUB, {zeroTimesX(), c(1)})}),
        make(s, QZ_OP_EXP, {make(s, QZ_OP_SUM, {zeroTimesX(), c(1000)})}),
        make(s, QZ_OP_IIF, {b, make(s, QZ_OP_LOG, {c(-7)}), x}),
        make(s, QZ_OP_SUM, {x, c(0)}),
        make(s, QZ_OP_SUM, {c(3), c(4), i}),
        make(s, QZ_OP_SUB, {i, c(3)}),
        make(s, QZ_OP_SUB, {i, c(0)}),
        make(s, QZ_OP_DIV, {i, c(1)}),
        make(s, QZ_OP_SUM, {make(s, QZ_OP_SUM, {i, j}), x}),
        make(s, QZ_OP_SUM, {i, make(s, QZ_OP_SUM, {j, x})}),
        make(s, QZ_OP_PROD, {i, j, make(s, QZ_OP_PROD, {x, i})}),
        make(s, QZ_OP_PROD, {make(s, QZ_OP_PROD, {i, j}), x}),
        make(s, QZ_OP_SUM, {i}),
        make(s, QZ_OP_MAX, {i, c(0)}),
        make(s, QZ_OP_ABS, {c(-3)}),
        make(s, QZ_OP_MOD, {c(7), c(0)}),
        make(s, QZ_OP_CEIL, {qz_create_double_constant(s, 2.5)}),
        make(s, QZ_OP_IIF, {c(1), i, c(2)}),
        make(s, QZ_OP_AT, {make(s, QZ_OP_ARRAY, {c(5), c(6), i}), j}),
        make(s, QZ_OP_PROD, {}),
    };
    for (int o : objectives) qz_add_objective(s, o, QZ_OBJECTIVE_MINIMIZE);
    qz_add_constraint(s, make(s, QZ_OP_OR, {b, c(0), make(s, QZ_OP_LEQ, {c(3), c(4)})}));
    qz_add_constraint(s, make(s, QZ_OP_AND, {c(1), make(s, QZ_OP_NOT, {c(0)})}));
    qz_close(s);
    EXPECT_EQ(roundTrip(s, "m.qzp", 5), "");
}

TEST_F(QzpExportProgramTest, NamesComeBackAsTheyWere) {
    // "qzTimeLimit" as a variable set a time limit (and broke the run);
    // "model" replaced the function the program calls.
    const char* names[] = {"x", "a b", "\xc3\xa9", "qzTimeLimit", "model", "output", "this", "n_0", "sum",
                           "q\"b\\s", "line\nfeed", "\xf0\x9f\x98\x80", "\x01"};
    Solver s;
    const int objective = qz_create_expression(s, QZ_OP_SUM);
    int k = 0;
    for (const char* name : names) {
        const int x = make(s, QZ_OP_INT, {qz_create_int_constant(s, 0), qz_create_int_constant(s, k + 1)});
        qz_expr_set_name(s, x, name);
        // Named expressions used once, which were written inline.
        const int term = make(s, QZ_OP_PROD, {qz_create_int_constant(s, k + 2), x});
        qz_expr_set_name(s, term, (std::string(name) + " term").c_str());
        qz_expr_add_operand(s, objective, term);
        ++k;
    }
    qz_expr_set_name(s, qz_create_int_constant(s, 1000), "a constant");
    // A named empty "or" beside a named constant 0, its value.
    qz_expr_set_name(s, qz_create_int_constant(s, 0), "zero");
    const int none = qz_create_expression(s, QZ_OP_OR);
    qz_expr_set_name(s, none, "no term");
    qz_add_constraint(s, make(s, QZ_OP_NOT, {none}));
    qz_expr_set_name(s, objective, "objective");
    qz_add_objective(s, objective, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    EXPECT_EQ(roundTrip(s), "");
}

TEST_F(QzpExportProgramTest, ConstantsNoProgramCanMakeComeBackAsExpressionsOfTheirValue) {
    // From model files: infinite constants in sums and comparisons, and
    // zeros of both signs, which a program makes one constant.
    for (int variant = 0; variant < 2; ++variant) {
        Solver s;
        BModel& m = s->model();
        const uint32_t x = m.createExpression(QZ_OP_FLOAT);
        m.addOperand(x, m.createDoubleConstant(variant == 0 ? -0.0 : -1.0));
        m.addOperand(x, m.createDoubleConstant(1.0));
        auto expression = [&](int op, std::initializer_list<uint32_t> operands) {
            const uint32_t e = m.createExpression(op);
            for (uint32_t o : operands) m.addOperand(e, o);
            return e;
        };
        m.addObjective(expression(QZ_OP_SUM, {x, m.createDoubleConstant(kInf)}), QZ_OBJECTIVE_MINIMIZE);
        m.addObjective(expression(QZ_OP_MAX, {m.createDoubleConstant(-kInf), x}), QZ_OBJECTIVE_MINIMIZE);
        m.addObjective(expression(QZ_OP_DIV, {m.createDoubleConstant(1.0), expression(QZ_OP_SUM, {x, m.createDoubleConstant(0.0)})}),
                       QZ_OBJECTIVE_MINIMIZE);
        m.addObjective(expression(QZ_OP_PROD, {m.createDoubleConstant(-0.0), x, m.createDoubleConstant(0.0)}),
                       QZ_OBJECTIVE_MINIMIZE);
        m.addConstraint(expression(QZ_OP_LEQ, {x, m.createDoubleConstant(kInf)}));
        qz_close(s);
        EXPECT_EQ(roundTrip(s, "m.qzp", 4), "") << variant;
    }
}

TEST_F(QzpExportProgramTest, AModelWithAFunctionIsRefusedBeforeItsSolveAndTheFileStaysAsItWas) {
    // The tour's length is a sum over a range of a lambda: no QZP export.
    const std::string tour = std::string(TARVEK_SOURCE_DIR) + "/examples/tour.qzp";
    for (const char* file : {"t.qzp", "t.qzp.gz"}) {
        {
            std::ofstream precious(path(file));
            precious << "precious\n";
        }
        const ProgramRun run = runProgram(
            {tour, "qzVerbosity=1", "qzIterationLimit=100", "qzNbThreads=1", std::string("qzSolutionFile=") + file},
            dir_.string());
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_NE(run.err.find("Error: Models involving functions cannot be exported to QZP format. Please use QZM or "
                               "QZB export format instead."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find("Run solver..."), std::string::npos) << run.out;
        std::ifstream in(path(file));
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "precious\n") << file;
    }
    // Other formats hold it.
    const ProgramRun saved =
        runProgram({tour, "qzVerbosity=0", "qzIterationLimit=100", "qzNbThreads=1", "qzSolutionFile=t.qzm"}, dir_.string());
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
}

// ---- Random models of the flat interface ----

// Builds the seed's model (grown over one to three closes, so that some are
// larger) and hands it to the trip.
std::string roundTripOfSeed(uint64_t seed, const std::function<std::string(BSolver*)>& trip) {
    randomapi::RandomCaller caller(seed, seed % 2 == 0, {.nativeFunctions = false, .functions = false});
    BSolver* s = nullptr;
    for (uint64_t round = 0; round <= seed % 3; ++round) {
        if (s != nullptr) qz_open(s);
        s = caller.closedModel(3000);
        if (s == nullptr) return "no model closed within 3000 calls";
    }
    qz_open(s);
    const BModel& m = s->model();
    const char* tricky[] = {"a b ", "\xc3\xa9", "model", "n_", "qzTimeLimit", "sum", "x\n\"y\\", ""};
    std::vector<uint8_t> used(m.expressionCount(), 0);
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        for (uint32_t k = 0; k < m.operandCount(e); ++k) used[m.operand(e, k)] = 1;
    }
    bool timeLimitTaken = qz_get_expression_with_name(s, "qzTimeLimit") >= 0;
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        const bool constant = m.record(e).op == QZ_OP_CONST;
        if (m.isNamed(e) || (constant ? e % 7 != 0 : used[e] != 0 && e % 3 != 0)) continue;
        std::string name = std::string(tricky[(e + seed) % std::size(tricky)]) + std::to_string(e);
        if (!constant && !timeLimitTaken) {
            name = "qzTimeLimit";
            timeLimitTaken = true;
        }
        qz_expr_set_name(s, static_cast<int>(e), name.c_str());
        if (!m.isNamed(e)) return "cannot name " + m.expressionToString(e) + " " + name + ": " + lastReport;
    }
    qz_close(s);
    if (!qz_is_closed(s)) return "the named model does not close: " + lastReport;
    return trip(s);
}

// The random caller's models that close, without native functions and
// functions (which no program states), with every expression nothing uses
// named (so that its image can be found) and names no identifier can be,
// or that the program itself uses.
class QzpExportRandomProgramTest : public QzpExportProgramTest, public ::testing::WithParamInterface<uint64_t> {
protected:
    void comesBackWhole() {
        const std::string difference =
            roundTripOfSeed(GetParam(), [&](BSolver* s) { return roundTrip(s, "m.qzp", 3, GetParam(), true); });
        EXPECT_EQ(difference, "") << "seed " << GetParam();
    }
};
class QzpExportRandomProgramLongTest : public QzpExportRandomProgramTest {};

TEST_P(QzpExportRandomProgramTest, ComesBackWhole) { comesBackWhole(); }
TEST_P(QzpExportRandomProgramLongTest, ComesBackWhole) { comesBackWhole(); }

// Seeds 1 to 60; the long suite's go on to 1060, or to
// TARVEK_QZP_EXPORT_CASES for a wider sweep.
std::vector<uint64_t> seeds(uint64_t first, uint64_t last) {
    std::vector<uint64_t> all;
    for (uint64_t seed = first; seed <= last; ++seed) all.push_back(seed);
    return all;
}
uint64_t lastLongSeed() {
    const char* text = std::getenv("TARVEK_QZP_EXPORT_CASES");
    return text == nullptr ? 1060 : std::max<uint64_t>(61, std::strtoull(text, nullptr, 10));
}

INSTANTIATE_TEST_SUITE_P(Seeds, QzpExportRandomProgramTest, ::testing::ValuesIn(seeds(1, 60)));
INSTANTIATE_TEST_SUITE_P(Seeds, QzpExportRandomProgramLongTest, ::testing::ValuesIn(seeds(61, lastLongSeed())));

}  // namespace
}  // namespace tarvek::program
