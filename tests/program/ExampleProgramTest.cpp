#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "api/qzapi.h"

// The example programs at solve level, against optima computed here: the
// knapsack by dynamic programming, the tour by the Held-Karp recursion, the
// assignment by enumeration. Every run has a fixed seed and an iteration
// limit. Then the solution file, the progress lines and an interrupt.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

fs::path examples() { return fs::path(TARVEK_SOURCE_DIR) / "examples"; }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The integers of `{...}` maps written after `name =` in a program, in order
// (nested maps flattened).
std::vector<int64_t> integersOf(const std::string& source, const std::string& name) {
    size_t at = source.find(name + " = ");
    if (at == std::string::npos) throw std::runtime_error("no " + name);
    size_t end = source.find(';', at);
    std::string text = source.substr(at + name.size() + 3, end - at - name.size() - 3);
    std::vector<int64_t> values;
    std::regex number("-?[0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        values.push_back(std::stoll(it->str()));
    }
    return values;
}

// The integers after `label` on its line of the output.
std::vector<int64_t> numbersAfter(const std::string& out, const std::string& label) {
    size_t at = out.find(label);
    if (at == std::string::npos) return {};
    std::istringstream line(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
    std::vector<int64_t> values;
    for (int64_t v; line >> v;) values.push_back(v);
    return values;
}

ProgramRun runExample(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), (examples() / name).string());
    return runProgram(args, examples().string());
}

TEST(ExampleProgramTest, KnapsackReachesItsOptimumOnFourThreads) {
    std::string source = readFile(examples() / "knapsack.qzp");
    std::vector<int64_t> weights = integersOf(source, "weights");
    std::vector<int64_t> prices = integersOf(source, "prices");
    int64_t capacity = integersOf(source, "capacity")[0];
    ASSERT_EQ(weights.size(), prices.size());
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    for (size_t i = 0; i < weights.size(); ++i) {
        for (int64_t c = capacity; c >= weights[i]; --c) best[c] = std::max(best[c], best[c - weights[i]] + prices[i]);
    }
    for (int seed : {1, 2, 3, 4, 5}) {
        // The example's own default of four threads.
        ProgramRun run = runExample("knapsack.qzp", {"qzVerbosity=0", "qzSeed=" + std::to_string(seed),
                                                     "qzIterationLimit=200000"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<int64_t> chosen = numbersAfter(run.out, "Chosen items:");
        int64_t weight = 0;
        int64_t value = 0;
        for (int64_t i : chosen) {
            weight += weights[static_cast<size_t>(i)];
            value += prices[static_cast<size_t>(i)];
        }
        EXPECT_LE(weight, capacity);
        EXPECT_EQ(numbersAfter(run.out, "Total value:"), std::vector<int64_t>{value});
        EXPECT_EQ(value, best[capacity]) << "seed " << seed;
    }
}

// With "global", the knapsack example, whose items the knapsack pattern
// holds as one knapsack node, ends OPTIMAL at its optimum (922, by dynamic
// programming) long before its three-second limit: the MIP task's relaxation
// is built over the knapsack's items and proves the optimum.
TEST(ExampleProgramTest, TheKnapsackWithGlobalEndsOptimalBeforeItsLimit) {
    std::string source = readFile(examples() / "knapsack.qzp");
    std::vector<int64_t> weights = integersOf(source, "weights");
    std::vector<int64_t> prices = integersOf(source, "prices");
    int64_t capacity = integersOf(source, "capacity")[0];
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    for (size_t i = 0; i < weights.size(); ++i) {
        for (int64_t c = capacity; c >= weights[i]; --c) best[c] = std::max(best[c], best[c - weights[i]] + prices[i]);
    }
    ASSERT_EQ(best[capacity], 922);
    ProgramRun run = runExample("knapsack.qzp", {"qzAdvancedParams=global:1", "qzSeed=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Optimal solution: obj = 922\n"), std::string::npos) << run.out;
    EXPECT_EQ(numbersAfter(run.out, "Total value:"), std::vector<int64_t>{922});
    EXPECT_NE(run.out.find("Status: OPTIMAL"), std::string::npos);
    // Ended by the proof: well inside the three seconds.
    const std::vector<int64_t> seconds = numbersAfter(run.out, "moves performed in");
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_LT(seconds[0], 3);
}

TEST(ExampleProgramTest, TourReachesTheShortestTour) {
    std::string source = readFile(examples() / "tour.qzp");
    std::vector<int64_t> xs = integersOf(source, "xs");
    std::vector<int64_t> ys = integersOf(source, "ys");
    const size_t n = xs.size();
    std::vector<std::vector<int64_t>> d(n, std::vector<int64_t>(n));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            double dx = static_cast<double>(xs[i] - xs[j]);
            double dy = static_cast<double>(ys[i] - ys[j]);
            d[i][j] = static_cast<int64_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5 + 1e-6));
        }
    }
    // Held-Karp: the shortest path from city 0 through a set, ending at j.
    const int64_t kNone = INT64_MAX / 4;
    std::vector<std::vector<int64_t>> path(size_t{1} << n, std::vector<int64_t>(n, kNone));
    path[1][0] = 0;
    for (size_t set = 1; set < path.size(); set += 2) {
        for (size_t j = 0; j < n; ++j) {
            if (path[set][j] == kNone) continue;
            for (size_t k = 0; k < n; ++k) {
                if (set >> k & 1) continue;
                int64_t& next = path[set | size_t{1} << k][k];
                next = std::min(next, path[set][j] + d[j][k]);
            }
        }
    }
    int64_t shortest = kNone;
    for (size_t j = 1; j < n; ++j) shortest = std::min(shortest, path.back()[j] + d[j][0]);
    for (int seed : {1, 2, 3}) {
        ProgramRun run = runExample("tour.qzp", {"qzVerbosity=0", "qzSeed=" + std::to_string(seed),
                                                 "qzIterationLimit=200000"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<int64_t> tour = numbersAfter(run.out, "Tour:");
        ASSERT_EQ(tour.size(), n);
        std::vector<int64_t> sorted = tour;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int64_t> cities(n);
        std::iota(cities.begin(), cities.end(), 0);
        EXPECT_EQ(sorted, cities);
        int64_t length = 0;
        for (size_t i = 0; i < n; ++i) length += d[tour[i]][tour[(i + 1) % n]];
        EXPECT_EQ(numbersAfter(run.out, "Length:"), std::vector<int64_t>{length});
        EXPECT_EQ(length, shortest) << "seed " << seed;
    }
}

TEST(ExampleProgramTest, AssignmentReachesItsLexicographicOptimum) {
    std::string source = readFile(examples() / "assignment.qzp");
    std::vector<int64_t> flat = integersOf(source, "cost");
    const size_t n = 5;
    ASSERT_EQ(flat.size(), n * n);
    std::vector<size_t> tasks(n);
    std::iota(tasks.begin(), tasks.end(), 0);
    std::pair<int64_t, int64_t> best{INT64_MAX, INT64_MAX};
    do {
        int64_t total = 0;
        int64_t worst = 0;
        for (size_t w = 0; w < n; ++w) {
            total += flat[w * n + tasks[w]];
            worst = std::max(worst, flat[w * n + tasks[w]]);
        }
        best = std::min(best, std::make_pair(total, worst));
    } while (std::next_permutation(tasks.begin(), tasks.end()));
    for (int seed : {1, 2}) {
        ProgramRun run = runExample("assignment.qzp", {"qzVerbosity=0", "qzSeed=" + std::to_string(seed),
                                                       "qzIterationLimit=0:50000,1:50000"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // display wrote two phase starts and ends.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3 + 4 + 5 + 2) << run.out;
        EXPECT_EQ(numbersAfter(run.out, "Total cost:"), std::vector<int64_t>{best.first});
        EXPECT_EQ(numbersAfter(run.out, "Worst cost:"), std::vector<int64_t>{best.second});
    }
}

TEST(ExampleProgramTest, TheSolutionFileLoadsBack) {
    std::string file = (fs::path(::testing::TempDir()) / "tarvek_knapsack_solution.qzm").string();
    std::remove(file.c_str());
    ProgramRun run = runExample("knapsack.qzp", {"qzSeed=1", "qzIterationLimit=20000", "qzNbThreads=1",
                                                 "qzSolutionFile=" + file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string out = normalized(run.out);
    // The progress lines, in order, and the solution file's line last.
    size_t at = 0;
    for (std::string line : {"{banner}\nLoad ", "knapsack.qzp...\nRun input...\nRun model...\nRun param...\n",
                             "Run solver...\n", "Run output...\nChosen items:"}) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
    std::string last = "\n\nWrite solution to " + file + "...\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);

    // The file holds the model and the solution the program printed.
    BSolver* solver = qz_create_solver();
    qz_load_environment(solver, file.c_str());
    ASSERT_EQ(qz_nb_decisions(solver), 40);
    ASSERT_TRUE(qz_is_closed(solver));
    std::vector<int64_t> chosen;
    for (int i = 0; i < 40; ++i) {
        if (qz_expr_get_int_value(solver, qz_get_decision(solver, i)) == 1) chosen.push_back(i);
    }
    EXPECT_EQ(chosen, numbersAfter(out, "Chosen items:"));
    EXPECT_EQ(qz_get_objective_direction(solver, 0), QZ_OBJECTIVE_MAXIMIZE);
    qz_delete_solver(solver);

    // A second run loads the model file and solves it.
    ProgramRun again = runProgram({file, "qzVerbosity=0", "qzIterationLimit=100"}, examples().string());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(normalized(again.out), "{banner}\n");
    EXPECT_EQ(again.err, "");
    std::remove(file.c_str());
}

TEST(ExampleProgramTest, AModelExportedAsQzpRunsAgain) {
    std::string exported = (fs::path(::testing::TempDir()) / "tarvek_exported_knapsack.qzp").string();
    std::string saved = (fs::path(::testing::TempDir()) / "tarvek_exported_knapsack.qzm").string();
    ProgramRun run = runExample("knapsack.qzp", {"qzVerbosity=0", "qzIterationLimit=100", "qzSolutionFile=" + exported});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ProgramRun again = runProgram({exported, "qzVerbosity=0", "qzIterationLimit=100", "qzSolutionFile=" + saved},
                                  examples().string());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");
    BSolver* solver = qz_create_solver();
    qz_set_verbosity(solver, 0);
    qz_load_environment(solver, saved.c_str());
    EXPECT_EQ(qz_nb_decisions(solver), 40);
    EXPECT_EQ(qz_nb_constraints(solver), 1);
    EXPECT_EQ(qz_nb_objectives(solver), 1);
    qz_delete_solver(solver);
    std::remove(exported.c_str());
    std::remove(saved.c_str());
}

TEST(ExampleProgramTest, TheLogFileKeepsTheRunsLog) {
    // The parameters are applied again before `output`: that must not reopen
    // (and so empty) the log file the solve wrote.
    std::string log = (fs::path(::testing::TempDir()) / "tarvek_knapsack_run.log").string();
    std::remove(log.c_str());
    ProgramRun run = runExample("knapsack.qzp", {"qzSeed=1", "qzIterationLimit=20000", "qzNbThreads=1",
                                                 "qzLogFile=" + log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string text = readFile(log);
    EXPECT_NE(text.find("Phase 0"), std::string::npos) << text;
    EXPECT_NE(run.out.find("Phase 0"), std::string::npos);
    std::remove(log.c_str());
}

// Once the solve has shown its first progress line.
bool solving(const std::string& out) {
    size_t solver = out.find("Run solver...");
    return solver != std::string::npos && out.find("itr] :", solver) != std::string::npos;
}

// The seconds of the solve's summary line "N iterations, M moves performed in S seconds".
int64_t summarySeconds(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("moves performed in ([0-9]+) seconds"))) return -1;
    return std::stoll(m[1].str());
}

TEST(ExampleProgramTest, AnInterruptStopsTheSolveAndKeepsItsAnswer) {
    // Interrupted well before its two minutes: the solve stops as at a time
    // limit, output runs on the best tour and the solution file is written.
    std::string file = (fs::path(::testing::TempDir()) / "tarvek_interrupted_tour.qzm").string();
    std::remove(file.c_str());
    // Once a progress line shows a tour, so that there is an answer to keep.
    auto feasible = [](const std::string& out) {
        size_t solver = out.find("Run solver...");
        return solver != std::string::npos && out.find("itr] : obj = ", solver) != std::string::npos;
    };
    ProgramRun run = runProgram({(examples() / "tour.qzp").string(), "qzTimeLimit=120", "qzSolutionFile=" + file},
                                examples().string(), feasible);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "\n\n*** Tarvek interrupted ***\n");
    ASSERT_NE(run.out.find("Run output..."), std::string::npos) << run.out;
    int64_t seconds = summarySeconds(run.out);
    EXPECT_GE(seconds, 0) << run.out;
    EXPECT_LT(seconds, 60) << run.out;
    std::vector<int64_t> tour = numbersAfter(run.out, "Tour:");
    std::vector<int64_t> sorted = tour;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int64_t> cities(sorted.size());
    std::iota(cities.begin(), cities.end(), 0);
    EXPECT_EQ(sorted, cities);
    EXPECT_EQ(tour.size(), integersOf(readFile(examples() / "tour.qzp"), "xs").size());
    std::vector<int64_t> length = numbersAfter(run.out, "Length:");
    ASSERT_EQ(length.size(), 1u);
    ASSERT_NE(run.out.find("Write solution to " + file + "..."), std::string::npos);

    // The file holds the tour the program printed.
    BSolver* solver = qz_create_solver();
    qz_load_environment(solver, file.c_str());
    ASSERT_TRUE(qz_is_closed(solver));
    EXPECT_EQ(qz_expr_get_int_value(solver, qz_get_objective(solver, 0)), length[0]);
    EXPECT_GE(qz_get_solution_status(solver), QZ_STATUS_FEASIBLE);
    qz_delete_solver(solver);
    std::remove(file.c_str());
}

TEST(ExampleProgramTest, ASecondInterruptEndsTheProcessAtOnce) {
    // The first stops the solve; the second comes while output runs (it
    // would take about a minute) and ends the process there.
    fs::path cases = fs::path(TARVEK_SOURCE_DIR) / "tests" / "program" / "cases";
    ProgramRun run = runProgram(
        {"slow_output.qzp", "qzTimeLimit=120"}, cases.string(),
        {{solving}, {[](const std::string& out) { return out.find("Run output...") != std::string::npos; }}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "\n\n*** Tarvek interrupted ***\n");
    EXPECT_NE(run.out.find("Run output..."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("output ends"), std::string::npos) << run.out;
}

TEST(ExampleProgramTest, AnInterruptOutsideTheSolveOrAnotherSignalEndsTheProcessAtOnce) {
    struct Case {
        const char* what;
        fs::path program;
        Interrupt interrupt;
    };
    fs::path cases = fs::path(TARVEK_SOURCE_DIR) / "tests" / "program" / "cases";
    const Case table[] = {
        // SIGTERM keeps its meaning: the run ends where it is.
        {"SIGTERM in the solve", examples() / "tour.qzp", {solving, SIGTERM}},
        // Before the solve there is no answer to keep (the model would take
        // about a minute to state).
        {"SIGINT in model", cases / "slow_model.qzp",
         {[](const std::string& out) { return out.find("Run model...") != std::string::npos; }}},
    };
    for (const Case& c : table) {
        ProgramRun run = runProgram({c.program.string(), "qzTimeLimit=120"}, c.program.parent_path().string(),
                                    {c.interrupt});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.err, "\n\n*** Tarvek interrupted ***\n") << c.what;
        EXPECT_EQ(run.out.find("Run output..."), std::string::npos) << c.what << "\n" << run.out;
    }
}

}  // namespace
}  // namespace tarvek::program
