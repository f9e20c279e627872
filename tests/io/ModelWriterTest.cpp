// The environment written as a model file: the text and binary forms byte for
// byte, and round trips through both forms.
#include "io/ModelWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "IoModels.h"
#include "IoTestSupport.h"
#include "io/ModelReader.h"
#include "kernel/BModel.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"

namespace tarvek {
namespace {

using iotest::Solver;

int64_t processorSignature() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) return eax;
#endif
    return 0;
}

std::string textOf(BSolver* s) {
    std::ostringstream out;
    writeTextModel(s, out);
    return out.str();
}

std::string binaryOf(BSolver* s) {
    std::ostringstream out;
    writeBinaryModel(s, out);
    return out.str();
}

TEST(ModelWriterTest, TextFormOfAClosedEnvironment) {
    Solver s;
    iotest::buildRichModel(s);
    const std::string expected =
        "<QZM01>\n"
        "\n{\"info\"="
        "\n{\"version\"=\"7.0.20170728-Linux64\",\"cpuid\"=" + std::to_string(processorSignature()) + "},"
        "\"expressions\"="
        "\n{"
        "\n{\"type\"=\"bool\",\"name\"=\"x\"},"
        "\n{\"type\"=\"const\",\"value\"=0.5},"
        "\n{\"type\"=\"const\",\"value\"=2.5},"
        "\n{\"type\"=\"float\"},"
        "\n{\"type\"=\"const\",\"value\"=3},"
        "\n{\"type\"=\"list\",\"name\"=\"z\"},"
        "\n{\"type\"=\"sum\"},"
        "\n{\"type\"=\"const\",\"value\"=2},"
        "\n{\"type\"=\"leq\"},"
        "\n{\"type\"=\"count\"}},"
        "\"operands\"="
        "\n{\n{},\n{},\n{},\n{1,2},\n{},\n{4},\n{0,3},\n{},\n{6,7},\n{5}},"
        "\"constraints\"="
        "\n{\n{\"idx\"=8}},"
        "\"objectives\"="
        "\n{\n{\"idx\"=6,\"dir\"=\"maximize\"},\n{\"idx\"=9,\"dir\"=\"minimize\"}},"
        "\"phases\"="
        "\n{\n{\"iterationLimit\"=9223372036854775807,\"timeLimit\"=10,\"optimizedObjective\"=0,\"isEnabled\"=true},"
        "\n{\"iterationLimit\"=1000,\"timeLimit\"=2147483647,\"optimizedObjective\"=1,\"isEnabled\"=false}},"
        "\"parameters\"="
        "\n{\"seed\"=7,\"nbThreads\"=3,\"annealingLevel\"=2,\"verbosity\"=0,\"timeBetweenDisplays\"=5,"
        "\"objectiveBounds\"=\n{3.5,-9223372036854775807},\"logFile\"=\"\",\"advancedParams\"="
        "\n{\"finalCheckEnabled\"=1,\"moveSwapWeights\"=\n{1,2},\"qzpExpansionLimit\"=50,"
        "\"syncIterations\"=5000000000}},"
        "\"solution\"="
        "\n{\"status\"=\"feasible\",\"decisions\"=\n{1,0.75,\n{2,0}}}}";
    EXPECT_EQ(textOf(s), expected);
}

// The pieces of a binary file, spelled out.
struct Bytes {
    std::string data = "<QZB01>";
    Bytes& tag(int t) {
        data.push_back(static_cast<char>(t));
        return *this;
    }
    Bytes& define(const std::string& text) {  // a cache definition
        tag(1);
        data += text;
        data.push_back('\0');
        return *this;
    }
    Bytes& index(int tagValue, int i) { return tag(tagValue).tag(i & 0xFF).tag(i >> 8); }
    Bytes& property(int i) { return index(19, i); }
    Bytes& cached(int i) { return index(209, i); }
    Bytes& string(const std::string& text) {
        tag(208);
        data += text;
        data.push_back('\0');
        return *this;
    }
    Bytes& integer(int64_t v, int width) {
        tag(width == 1 ? 160 : width == 2 ? 161 : width == 4 ? 162 : 163);
        for (int i = 0; i < width; ++i) tag(static_cast<int>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& open() { return tag(16); }
    Bytes& close() { return tag(17); }
};

int widthOf(int64_t v) {
    if (v >= -128 && v <= 127) return 1;
    if (v >= -32768 && v <= 32767) return 2;
    return v >= INT32_MIN && v <= INT32_MAX ? 4 : 8;
}

TEST(ModelWriterTest, BinaryFormOfAClosedEnvironment) {
    // x = bool() "x", maximised; one phase; x = 0.
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "x");
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_add_phase(s);
    const int64_t cpuid = processorSignature();
    Bytes b;
    b.open();
    b.define("info").property(0).open();
    b.define("version").property(1).string("7.0.20170728-Linux64");
    b.define("cpuid").property(2).integer(cpuid, widthOf(cpuid)).close();
    b.define("type").define("name").define("value").define("expressions").property(6).open();
    b.open().define("bool").property(3).cached(7).property(4).string("x").close();
    b.close();
    b.define("operands").property(8).open().open().close().close();
    b.define("idx").define("constraints").property(10).open().close();
    b.define("idx").define("dir").define("maximize").define("minimize").define("objectives").property(15).open();
    b.open().property(11).integer(0, 1).property(12).cached(13).close();
    b.close();
    b.define("phases").property(16).open().open();
    b.define("iterationLimit").property(17).integer(INT64_MAX, 8);
    b.define("timeLimit").property(18).integer(INT32_MAX, 4);
    b.define("optimizedObjective").property(19).integer(0, 1);
    b.define("isEnabled").property(20).tag(194);
    b.close().close();
    b.define("parameters").property(21).open();
    b.define("seed").property(22).integer(0, 1);
    b.define("nbThreads").property(23).integer(2, 1);
    b.define("annealingLevel").property(24).integer(1, 1);
    b.define("verbosity").property(25).integer(0, 1);
    b.define("timeBetweenDisplays").property(26).integer(1, 1);
    b.define("objectiveBounds").property(27).open().integer(INT64_MAX, 8).close();
    b.define("logFile").property(28).string("");
    b.define("advancedParams").property(29).open().close();
    b.close();
    b.define("solution").property(30).open();
    b.define("status").property(31).string("feasible");
    b.define("decisions").property(32).open().integer(0, 1).close();
    b.close();
    b.close();
    EXPECT_EQ(binaryOf(s), b.data);
}

TEST(ModelWriterTest, AnOpenModelHoldsTheModelSectionsOnly) {
    Solver s;
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    const int n = iotest::expression(s, QZ_OP_NOT, {x});
    qz_add_constraint(s, n);
    qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
    const std::string text = textOf(s);
    const std::string tail =
        "\"expressions\"=\n{\n{\"type\"=\"bool\"},\n{\"type\"=\"not\"}},\"operands\"=\n{\n{},\n{0}},"
        "\"constraints\"=\n{\n{\"idx\"=1}},\"objectives\"=\n{\n{\"idx\"=0,\"dir\"=\"minimize\"}}}";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ModelWriterTest, BinaryRoundTripGivesTheSameBytes) {
    Solver first;
    iotest::buildRichModel(first);
    const std::string bytes = binaryOf(first);
    Solver second;
    std::istringstream in(bytes);
    readBinaryModel(second, in);
    EXPECT_EQ(binaryOf(second), bytes);
}

TEST(ModelWriterTest, TextRoundTripGivesTheSameModelAndValues) {
    Solver first;
    iotest::buildRichModel(first);
    // A value that six significant digits would round.
    first->solution().setDoubleValue(3, 0.123456789 + 0.5);
    Solver second;
    std::istringstream in(textOf(first));
    readTextModel(second, in);
    const BModel& a = first->model();
    const BModel& b = second->model();
    ASSERT_EQ(b.expressionCount(), a.expressionCount());
    for (uint32_t e = 0; e < a.expressionCount(); ++e) {
        EXPECT_EQ(b.record(e).op, a.record(e).op) << e;
        EXPECT_EQ(b.getName(e), a.getName(e)) << e;
        ASSERT_EQ(b.operandCount(e), a.operandCount(e)) << e;
        for (uint32_t k = 0; k < a.operandCount(e); ++k) EXPECT_EQ(b.operand(e, k), a.operand(e, k));
        if (a.record(e).op == QZ_OP_CONST) {
            EXPECT_EQ(b.constantDoubleValue(e), a.constantDoubleValue(e));
        }
    }
    EXPECT_EQ(b.constraints(), a.constraints());
    EXPECT_EQ(b.objectives(), a.objectives());
    EXPECT_EQ(b.objectiveDirection(0), QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_TRUE(b.isClosed());
    ASSERT_EQ(second->phases().size(), 2u);
    EXPECT_EQ(second->phases()[0]->timeLimit, 10);
    EXPECT_EQ(second->phases()[0]->optimizedObjective, 0);
    EXPECT_FALSE(second->phases()[1]->enabled);
    EXPECT_EQ(second->phases()[1]->iterationLimit, 1000);
    EXPECT_EQ(second->param().seed(), 7);
    EXPECT_EQ(second->param().nbThreads(), 3);
    EXPECT_EQ(second->param().annealingLevel(), 2);
    EXPECT_EQ(second->param().timeBetweenDisplays(), 5);
    EXPECT_EQ(second->param().getIntAdvancedParam("qzpExpansionLimit"), 50);
    EXPECT_EQ(second->param().getLongAdvancedParam("syncIterations"), 5000000000LL);
    EXPECT_EQ(second->param().getIntListAdvancedParam("moveSwapWeights"), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(second->param().getBoolAdvancedParam("finalCheckEnabled"));
    EXPECT_EQ(std::bit_cast<double>(b.objectiveBoundSlot(0)), 3.5);
    EXPECT_EQ(qz_expr_get_int_value(second, 0), 1);
    EXPECT_EQ(qz_expr_get_double_value(second, 3), 0.123456789 + 0.5);
    EXPECT_EQ(qz_collection_count(second, 5), 2);
    EXPECT_EQ(qz_collection_get(second, 5, 0), 2);
    EXPECT_EQ(qz_collection_get(second, 5, 1), 0);
    EXPECT_EQ(qz_get_solution_status(second), qz_get_solution_status(first));
}

TEST(ModelWriterTest, RandomDoublesComeBackWithTheirBitsFromBothForms) {
    // Bounds, coefficients and values of every magnitude from 1e-30 to 1e30,
    // with full seventeen-digit mantissas.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    auto draw = [&] { return mantissa(random) * std::pow(10.0, exponent(random)); };
    constexpr int kDecisions = 200;
    Solver first;
    std::vector<int> decisions;
    std::vector<double> values;
    const int objective = qz_create_expression(first, QZ_OP_SUM);
    for (int i = 0; i < kDecisions; ++i) {
        double lower = draw();
        double upper = draw();
        if (lower > upper) std::swap(lower, upper);
        const int x = qz_create_expression(first, QZ_OP_FLOAT);
        qz_expr_add_operand(first, x, qz_create_double_constant(first, lower));
        qz_expr_add_operand(first, x, qz_create_double_constant(first, upper));
        const int term = qz_create_expression(first, QZ_OP_PROD);
        qz_expr_add_operand(first, term, qz_create_double_constant(first, draw()));
        qz_expr_add_operand(first, term, x);
        qz_expr_add_operand(first, objective, term);
        decisions.push_back(x);
        values.push_back(lower + (upper - lower) * std::uniform_real_distribution<double>(0.0, 1.0)(random));
    }
    qz_add_objective(first, objective, QZ_OBJECTIVE_MINIMIZE);
    qz_close(first);
    for (int i = 0; i < kDecisions; ++i) qz_expr_set_double_value(first, decisions[i], values[i]);

    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Solver second;
        std::istringstream in(binary ? binaryOf(first) : textOf(first));
        binary ? readBinaryModel(second, in) : readTextModel(second, in);
        const BModel& a = first->model();
        const BModel& b = second->model();
        ASSERT_EQ(b.expressionCount(), a.expressionCount());
        for (uint32_t e = 0; e < a.expressionCount(); ++e) {
            if (a.record(e).op != QZ_OP_CONST) continue;
            EXPECT_EQ(std::bit_cast<uint64_t>(b.constantDoubleValue(e)),
                      std::bit_cast<uint64_t>(a.constantDoubleValue(e))) << a.constantDoubleValue(e);
        }
        for (int i = 0; i < kDecisions; ++i) {
            EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(second, decisions[i])),
                      std::bit_cast<uint64_t>(values[i])) << values[i];
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(second, objective)),
                  std::bit_cast<uint64_t>(qz_expr_get_double_value(first, objective)));
    }
}

// -0.0 in a constant, a bound and a value, subnormals, the extremes of the
// doubles and names of ten thousand characters come back with every bit from
// both forms.
TEST(ModelWriterTest, NegativeZeroSubnormalsExtremesAndLongNamesComeBackFromBothForms) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();
    const std::vector<double> constants = {-0.0, kSubnormal, -kSubnormal, 2.2250738585072009e-308,
                                           -std::numeric_limits<double>::min(), kMax, -kMax, -0.5, 1e-310};
    Solver first;
    const int objective = qz_create_expression(first, QZ_OP_SUM);
    for (double c : constants) {
        const int term = qz_create_expression(first, QZ_OP_PROD);
        qz_expr_add_operand(first, term, qz_create_double_constant(first, c));
        qz_expr_add_operand(first, objective, term);
    }
    const int x = qz_create_expression(first, QZ_OP_FLOAT);
    qz_expr_add_operand(first, x, qz_create_double_constant(first, -kMax));
    qz_expr_add_operand(first, x, qz_create_double_constant(first, kMax));
    const int y = qz_create_expression(first, QZ_OP_FLOAT);
    qz_expr_add_operand(first, y, qz_create_double_constant(first, -1.0));
    qz_expr_add_operand(first, y, qz_create_double_constant(first, 1.0));
    qz_expr_add_operand(first, objective, x);
    qz_expr_add_operand(first, objective, y);
    const std::string longName(10000, 'n');
    qz_expr_set_name(first, x, longName.c_str());
    qz_expr_set_name(first, y, (std::string(9999, 'y') + "\"\\").c_str());
    qz_add_objective(first, objective, QZ_OBJECTIVE_MINIMIZE);
    qz_close(first);
    const std::vector<std::pair<int, double>> values = {{x, -0.0}, {y, -kSubnormal}};
    for (const auto& [e, v] : values) qz_expr_set_double_value(first, e, v);
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Solver second;
        std::istringstream in(binary ? binaryOf(first) : textOf(first));
        binary ? readBinaryModel(second, in) : readTextModel(second, in);
        const BModel& a = first->model();
        const BModel& b = second->model();
        ASSERT_EQ(b.expressionCount(), a.expressionCount());
        size_t negativeZeros = 0;
        for (uint32_t e = 0; e < a.expressionCount(); ++e) {
            if (a.record(e).op != QZ_OP_CONST || a.record(e).type != kTypeDouble) continue;
            const double original = a.constantDoubleValue(e);
            if (original == 0.0 && std::signbit(original)) ++negativeZeros;
            EXPECT_EQ(std::bit_cast<uint64_t>(b.constantDoubleValue(e)), std::bit_cast<uint64_t>(original))
                << original;
        }
        EXPECT_EQ(negativeZeros, 1u);
        for (const auto& [e, v] : values) {
            EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(second, e)), std::bit_cast<uint64_t>(v)) << v;
        }
        EXPECT_EQ(qz_get_expression_with_name(second, longName.c_str()), x);
        EXPECT_EQ(qz_get_expression_with_name(second, (std::string(9999, 'y') + "\"\\").c_str()), y);
        // Saved again, the file is the same.
        EXPECT_EQ(binary ? binaryOf(second) : textOf(second), binary ? binaryOf(first) : textOf(first));
    }
}

// Names holding line feeds, carriage returns, tabs and every other control
// character come back character for character through the text form, the
// compressed text form and the binary form, as the files the solver saves.
TEST(ModelWriterTest, ControlCharactersInNamesComeBackThroughEveryForm) {
    std::vector<std::string> names = {"line1\nline2", "\r\n", "tab\there", "\b\f\\\"'", "\n", "end\n"};
    for (int c = 1; c < 32; ++c) names.push_back("c" + std::to_string(c) + std::string(1, static_cast<char>(c)) + "x");
    names.push_back(std::string("\x7f\xc3\xa9\xe2\x80\xa8", 6));
    Solver first;
    const int sum = qz_create_expression(first, QZ_OP_SUM);
    std::vector<int> decisions;
    for (const std::string& name : names) {
        const int x = qz_create_expression(first, QZ_OP_BOOL);
        qz_expr_set_name(first, x, name.c_str());
        qz_expr_add_operand(first, sum, x);
        decisions.push_back(x);
    }
    qz_add_objective(first, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(first);
    for (size_t i = 0; i < decisions.size(); ++i) qz_expr_set_int_value(first, decisions[i], static_cast<int>(i % 2));
    iotest::TempDir dir;
    for (const char* form : {"m.qzm", "m.qzm.gz", "m.qzb", "m.qzb.gz"}) {
        SCOPED_TRACE(form);
        const std::string path = dir / form;
        qz_save_environment(first, path.c_str());
        // Every character of the text form's names is on one line.
        if (std::string(form) == "m.qzm") {
            EXPECT_EQ(iotest::readFile(path).find("line1\nline2"), std::string::npos);
        }
        Solver second;
        qz_load_environment(second, path.c_str());
        ASSERT_EQ(qz_nb_expressions(second), qz_nb_expressions(first));
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(qz_get_expression_with_name(second, names[i].c_str()), decisions[i]) << i;
            EXPECT_EQ(qz_expr_get_int_value(second, decisions[i]), static_cast<long long>(i % 2)) << i;
        }
    }
}

TEST(ModelWriterTest, SentinelsAndSpecialDoublesPassThroughBothForms) {
    // An objective without bound, a phase without limits, and an undefined value.
    Solver first;
    const int x = qz_create_expression(first, QZ_OP_FLOAT);
    qz_expr_add_operand(first, x, qz_create_double_constant(first, 0.0));
    qz_expr_add_operand(first, x, qz_create_double_constant(first, 1.0));
    const int i = iotest::expression(first, QZ_OP_INT, {qz_create_int_constant(first, 0), qz_create_int_constant(first, 1)});
    qz_add_objective(first, x, QZ_OBJECTIVE_MINIMIZE);
    qz_add_objective(first, i, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(first);
    qz_add_phase(first);
    const std::string text = textOf(first);
    EXPECT_NE(text.find("\"objectiveBounds\"=\n{-inf,9223372036854775807}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"iterationLimit\"=9223372036854775807,\"timeLimit\"=2147483647"), std::string::npos);
    for (const bool binary : {false, true}) {
        Solver second;
        std::istringstream in(binary ? binaryOf(first) : text);
        binary ? readBinaryModel(second, in) : readTextModel(second, in);
        EXPECT_EQ(std::bit_cast<double>(second->model().objectiveBoundSlot(0)), -INFINITY);
        EXPECT_EQ(static_cast<int64_t>(second->model().objectiveBoundSlot(1)), INT64_MAX);
        EXPECT_EQ(second->phases()[0]->iterationLimit, BPhase::kNoIterationLimit);
        EXPECT_EQ(second->phases()[0]->timeLimit, BPhase::kNoTimeLimit);
    }
}

}  // namespace
}  // namespace tarvek
