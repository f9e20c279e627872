// The texts a solve hands back and prints: the progress line of qz_solver_info,
// the summary with the totals of all phases, and the console output by verbosity.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BPhase.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

// x + y == 1, maximise x; solved once, silently, unless asked not to solve.
struct SolvedTinyModel {
    BSolver* s = qz_create_solver();
    explicit SolvedTinyModel(bool solve = true) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const int y = qz_create_expression(s, QZ_OP_BOOL);
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        const int eq = qz_create_expression(s, QZ_OP_EQ);
        qz_expr_add_operand(s, eq, sum);
        qz_expr_add_operand(s, eq, qz_create_int_constant(s, 1));
        qz_add_constraint(s, eq);
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_set_verbosity(s, 0);
        qz_close(s);
        if (solve) qz_solve(s);
    }
    ~SolvedTinyModel() { qz_delete_solver(s); }
    std::string solverInfo() const {
        char buffer[512];
        const int n = qz_solver_info(s, buffer, sizeof buffer);
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }
};

class SolveTextTest : public ApiTest {};

// The totals are summed over all phases: running time in 32-bit arithmetic
// (as qz_stats_get_running_time with -1 sums it), iterations and moves in 64.
TEST_F(SolveTextTest, TotalsOfTheProgressLineAndTheSummaryAreThoseOfAllPhases) {
    struct Case {
        int32_t seconds0, seconds1;
        int64_t iterations0, iterations1, moves0, moves1;
        const char* progressStart;
        const char* summaryLine;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, "[  0 sec,       0 itr] : ", "\n0 iterations, 0 moves performed in 0 seconds\n"},
        {3, 4, 10, 5, 20, 30, "[  7 sec,      15 itr] : ", "\n15 iterations, 50 moves performed in 7 seconds\n"},
        {1000, 2, 9999999, 1, 1, 2, "[1002 sec, 10000000 itr] : ",
         "\n10000000 iterations, 3 moves performed in 1002 seconds\n"},
        {2147483647, 1, 4611686018427387904, 4611686018427387903, 0, 1,
         "[-2147483648 sec, 9223372036854775807 itr] : ",
         "\n9223372036854775807 iterations, 1 moves performed in -2147483648 seconds\n"},
    };
    for (const Case& c : cases) {
        SolvedTinyModel m;
        ASSERT_EQ(qz_add_phase(m.s), 1);
        BPhase& first = m.s->phase(0);
        BPhase& second = m.s->phase(1);
        first.runningTime = c.seconds0;
        second.runningTime = c.seconds1;
        first.nbIterations = c.iterations0;
        second.nbIterations = c.iterations1;
        first.nbMoves = c.moves0;
        second.nbMoves = c.moves1;
        EXPECT_EQ(qz_stats_get_running_time(m.s, -1), static_cast<int32_t>(static_cast<uint32_t>(c.seconds0) +
                                                                           static_cast<uint32_t>(c.seconds1)));
        const std::string info = m.solverInfo();
        EXPECT_EQ(info.rfind(c.progressStart, 0), 0u) << info;
        EXPECT_EQ(info.substr(std::string(c.progressStart).size()), "obj = 1") << info;
        const std::string summary = m.s->summaryText();
        EXPECT_EQ(summary, std::string(c.summaryLine) + "Optimal solution: obj = 1") << summary;
        expectNoReport();
    }
}

// What a solve on one thread prints at verbosity 0, 1 and 2: the progress of
// the thread preparation, an empty line, the solver text, an empty line, the
// phase header after another empty line, the progress lines (with the
// statistics of all phases from verbosity 2 on), and the summary. The log file
// gets the same text with each progress step on a line of its own.
TEST_F(SolveTextTest, ConsoleOutputOfASolveByVerbosity) {
    struct Case {
        int verbosity;
        const char* progressTail;  // after the solution text of a progress line
    };
    const Case cases[] = {
        {0, nullptr},
        {1, ""},
        {2, " \\|\\| mov = +[0-9]+, (inf  <  0\\.1%|inf = +[0-9]+\\.[0-9]%), "
            "(acc  <  0\\.1%|acc = +[0-9]+\\.[0-9]%), imp = +[0-9]+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbosity);
        SolvedTinyModel m(false);
        qz_set_nb_threads(m.s, 1);
        qz_set_verbosity(m.s, c.verbosity);
        const std::string logPath =
            (std::filesystem::path(::testing::TempDir()) / ("solve_text_" + std::to_string(c.verbosity) + ".log"))
                .string();
        qz_set_log_file(m.s, logPath.c_str());
        testing::internal::CaptureStdout();
        qz_solve(m.s);
        const std::string out = testing::internal::GetCapturedStdout();
        qz_set_log_file(m.s, "");
        expectNoReport();
        std::ifstream logStream(logPath, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(logStream)), std::istreambuf_iterator<char>());
        std::string expectedLog = out;
        for (char& ch : expectedLog) {
            if (ch == '\r') ch = '\n';
        }
        EXPECT_EQ(log, expectedLog);
        if (c.progressTail == nullptr) {
            EXPECT_EQ(out, "");
            continue;
        }
        char buffer[4096];
        const int n = qz_solver_to_string(m.s, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        ASSERT_LT(n, static_cast<int>(sizeof buffer));
        const std::string head = std::string("Initialize threads 0% ...\rInitialize threads 0% ...") +
                                 "\rInitialize threads 100% ...\n" + "Push initial solutions 0% ..." +
                                 "\rPush initial solution 0% ...\rPush initial solutions 100% ...\n" + "\n" +
                                 std::string(buffer, static_cast<size_t>(n)) + "\n" + "\nPhase 0:\n";
        ASSERT_EQ(out.substr(0, head.size()), head) << out;
        std::istringstream rest(out.substr(head.size()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(rest, line);) lines.push_back(line);
        // At least the line at the start of the phase and the one at its end,
        // then the empty line, the totals and the status.
        ASSERT_GE(lines.size(), 5u) << out;
        const std::regex progress(std::string("\\[ +[0-9]+ sec, +[0-9]+ itr\\] : ") +
                                  "(infeas = 1 violated expressions|obj = 1)" + c.progressTail);
        for (size_t i = 0; i + 3 < lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], progress)) << lines[i];
        }
        EXPECT_EQ(lines[lines.size() - 3], "");
        EXPECT_TRUE(std::regex_match(lines[lines.size() - 2],
                                     std::regex("[0-9]+ iterations, [0-9]+ moves performed in [0-9]+ seconds")))
            << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), "Optimal solution: obj = 1");
        EXPECT_EQ(out.back(), '\n');
    }
}

}  // namespace
}  // namespace tarvek
