#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "../api/FlatKnapsackRow.h"
#include "ProgramRunner.h"

// Random knapsack rows with weights of both signs, general integers and
// switched quantities (tests/api/RandomKnapsackRow.h), written as QZP
// programs and run by the tarvek program with "global" on: a knapsack ends
// OPTIMAL at the optimum that the test enumerates, a row out of reach
// INCONSISTENT, and every returned point meets its row. Then the same rows
// started from their optimum, searched without the LP/MIP task: the program
// returns the optimum's value.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;
using test::RandomKnapsackRow;
using Kind = RandomKnapsackRow::Kind;

std::string number(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The program of a row; with start, param() gives the decisions the values
// of the optimum's amounts.
std::string programOf(const RandomKnapsackRow& r, bool global, bool start) {
    std::ostringstream p;
    p << "use qz;\n\nfunction model() {\n";
    if (global) p << "    qzAdvancedParams = {global = 1};\n";
    std::string load;
    std::string total;
    for (size_t i = 0; i < r.items.size(); ++i) {
        const RandomKnapsackRow::Item& it = r.items[i];
        const std::string k = std::to_string(i);
        if (it.kind == Kind::Bool) {
            p << "    a" << k << " <- bool();\n";
        } else if (it.kind == Kind::Int) {
            p << "    a" << k << " <- int(" << it.lo << ", " << it.hi << ");\n";
        } else {
            p << "    q" << k << " <- int(" << it.lo << ", " << it.hi << ");\n";
            p << "    b" << k << " <- bool();\n";
            p << "    a" << k << " <- b" << k << " * q" << k << ";\n";
        }
        load += (i ? " + " : "") + std::string("(") + (r.doubleWeights ? number(it.weight) : std::to_string(static_cast<long long>(it.weight))) + ") * a" + k;
        total += (i ? " + " : "") + std::string("(") + std::to_string(it.value) + ") * a" + k;
    }
    p << "    load <- " << load << ";\n";
    if (r.sense == RandomKnapsackRow::Sense::Eq) {
        p << "    constraint load == " << number(r.lower) << ";\n";
    } else {
        if (std::isfinite(r.upper)) p << "    constraint load <= " << number(r.upper) << ";\n";
        if (std::isfinite(r.lower)) p << "    constraint load >= " << number(r.lower) << ";\n";
    }
    p << "    total <- " << total << ";\n";
    p << "    " << (r.maximise ? "maximize" : "minimize") << " total;\n}\n\n";
    p << "function param() {\n";
    if (start) {
        for (size_t i = 0; i < r.items.size(); ++i) {
            const std::string k = std::to_string(i);
            const long long a = r.best[i];
            if (r.items[i].kind != Kind::Product) {
                p << "    a" << k << ".value = " << a << ";\n";
            } else {
                p << "    b" << k << ".value = " << (a != 0 ? 1 : 0) << ";\n";
                if (a != 0) p << "    q" << k << ".value = " << a << ";\n";
            }
        }
    }
    p << "}\n\nfunction output() {\n    print(\"amounts:\");\n";
    for (size_t i = 0; i < r.items.size(); ++i) p << "    print(\" \", a" << i << ".value);\n";
    p << "    println();\n    println(\"objective: \", total.value);\n";
    p << "    println(\"status: \", qz.current.solution.status);\n}\n";
    return p.str();
}

struct Outcome {
    std::string status;
    long long objective = 0;
    std::vector<long long> amounts;
    std::string out;
};

Outcome run(const RandomKnapsackRow& r, uint64_t seed, bool global, bool start, long long iterations) {
    const fs::path folder = fs::temp_directory_path() / ("tarvek-knapsack-row-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / ("row" + std::to_string(seed) + ".qzp");
    std::ofstream(file) << programOf(r, global, start);
    const ProgramRun ran = runProgram({file.string(), "qzVerbosity=0", "qzNbThreads=1",
                                       "qzSeed=" + std::to_string(seed % 7),
                                       "qzIterationLimit=" + std::to_string(iterations)},
                                      folder.string());
    fs::remove(file);
    std::error_code kept;  // the folder stays only if a run left files in it
    fs::remove(folder, kept);
    Outcome o;
    const std::string out = normalized(ran.out);
    o.out = out + ran.err;
    EXPECT_EQ(ran.exitCode, 0) << o.out;
    const size_t s = out.find("status: ");
    if (s != std::string::npos) o.status = out.substr(s + 8, out.find('\n', s) - s - 8);
    const size_t v = out.find("objective: ");
    if (v != std::string::npos) o.objective = std::stoll(out.substr(v + 11));
    const size_t a = out.find("amounts:");
    if (a != std::string::npos) {
        std::istringstream line(out.substr(a + 8, out.find('\n', a) - a - 8));
        for (long long x; line >> x;) o.amounts.push_back(x);
    }
    return o;
}

void expectSound(const RandomKnapsackRow& r, const Outcome& o, const std::string& what) {
    if (o.status != "FEASIBLE" && o.status != "OPTIMAL") return;
    ASSERT_EQ(o.amounts.size(), r.items.size()) << what << o.out;
    EXPECT_TRUE(r.feasible(o.amounts)) << what << ": the point misses the row, sum " << r.rowSum(o.amounts);
    EXPECT_EQ(o.objective, r.objective(o.amounts)) << what;
    if (o.status == "OPTIMAL") {
        EXPECT_EQ(o.objective, r.optimum) << what << ": OPTIMAL off the optimum";
    }
}

void globalRows(uint64_t first, uint64_t last) {
    for (uint64_t seed = first; seed < last; ++seed) {
        const RandomKnapsackRow r(seed);
        const std::string what = "seed " + std::to_string(seed) + " " + r.describe();
        // The same row through the flat interface tells whether the
        // preprocessing makes it a knapsack, whose relaxation is exact and
        // whose proof ends the solve long before the limit.
        const bool knapsack = test::FlatKnapsackRow(r).isKnapsack();
        const Outcome o = run(r, seed, true, false, knapsack ? 5000000 : 50000);
        expectSound(r, o, what);
        if (!r.hasSolution) {
            EXPECT_TRUE(o.status == "INCONSISTENT" || (!knapsack && o.status == "INFEASIBLE")) << what << o.out;
        } else if (knapsack) {
            EXPECT_EQ(o.status, "OPTIMAL") << what << ": optimum " << r.optimum << "\n" << o.out;
            EXPECT_EQ(o.objective, r.optimum) << what;
        } else {
            EXPECT_NE(o.status, "INCONSISTENT") << what;
        }
    }
}

void startedRows(uint64_t first, uint64_t last) {
    for (uint64_t seed = first; seed < last; ++seed) {
        const RandomKnapsackRow r(seed);
        if (!r.hasSolution) continue;
        const std::string what = "seed " + std::to_string(seed) + " " + r.describe() + " from its optimum";
        const Outcome o = run(r, seed, false, true, 2000);
        expectSound(r, o, what);
        EXPECT_TRUE(o.status == "FEASIBLE" || o.status == "OPTIMAL") << what << o.out;
        EXPECT_EQ(o.objective, r.optimum) << what;
    }
}

TEST(KnapsackRowProgramTest, GlobalRunsEndOptimalAtTheEnumeratedOptimum) { globalRows(1, 61); }

TEST(KnapsackRowProgramTest, RunsStartedFromTheOptimumReturnIt) { startedRows(1, 61); }

TEST(KnapsackRowProgramLongTest, GlobalRunsEndOptimalAtTheEnumeratedOptimum) { globalRows(61, 601); }

TEST(KnapsackRowProgramLongTest, RunsStartedFromTheOptimumReturnIt) { startedRows(61, 601); }

// The knapsack of five items with three negative weights and a general
// integer: started nowhere in particular, the LP/MIP task's optimum 56 is
// the program's, proved.
TEST(KnapsackRowProgramTest, FiveItemsWithNegativeWeightsEndOptimalAt56) {
    const fs::path folder = fs::temp_directory_path() / ("tarvek-knapsack-row-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "negative.qzp";
    std::ofstream(file) << "use qz;\n"
                           "function model() {\n"
                           "    qzAdvancedParams = {global = 1};\n"
                           "    w = {-19, -6, -7, 11, 21};\n"
                           "    v = {0, 0, 3, 30, 23};\n"
                           "    x[0] <- bool(); x[1] <- int(0, 6); x[2] <- bool(); x[3] <- bool(); x[4] <- bool();\n"
                           "    constraint sum[i in 0..4](w[i] * x[i]) <= 15;\n"
                           "    total <- sum[i in 0..4](v[i] * x[i]);\n"
                           "    maximize total;\n"
                           "}\n"
                           "function output() { println(\"value \", total.value, \", \", qz.current.solution.status); }\n";
    for (int seed : {0, 1, 2}) {
        const ProgramRun ran = runProgram({file.string(), "qzVerbosity=0", "qzNbThreads=1",
                                           "qzSeed=" + std::to_string(seed), "qzIterationLimit=5000000"},
                                          folder.string());
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_NE(ran.out.find("value 56, OPTIMAL"), std::string::npos) << "seed " << seed << "\n" << ran.out;
    }
    fs::remove(file);
    std::error_code kept;  // the folder stays only if a run left files in it
    fs::remove(folder, kept);
}

}  // namespace
}  // namespace tarvek::program
