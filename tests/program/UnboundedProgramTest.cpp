#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/UnboundedModels.h"
#include "ProgramRunner.h"

// Unbounded linear models given to the tarvek program as LP and MPS files,
// with and without the LP/MIP task ("global"), as a user runs them: no
// solution is optimal (an unbounded model has no optimum), none is
// inconsistent (each has solutions), no value of the solution file is an
// infinity, and a feasible answer meets every row at the values the file
// holds. When the task proves the model unbounded, the answer is feasible:
// the task's own point is there to be returned. Iteration limits only.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;
using tarvek::testing::makeUnboundedModel;
using tarvek::testing::UnboundedModel;

// The solution file: its status word and every value line's number.
struct SolutionFile {
    std::string status;
    double objective = NAN;
    std::vector<double> x;
    bool allFinite = true;
};

SolutionFile readSolutionFile(const fs::path& path, size_t columns) {
    SolutionFile file;
    file.x.assign(columns, NAN);
    std::ifstream in(path);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line == "status" || line == "objectives" || line == "decisions" || line == "end") {
            section = line;
            continue;
        }
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (section == "status") {
            file.status = first;
            continue;
        }
        std::string value;
        fields >> value;
        const double v = std::strtod(value.c_str(), nullptr);
        file.allFinite = file.allFinite && std::isfinite(v);
        if (section == "objectives") file.objective = v;
        if (section == "decisions" && first.size() > 1 && first[0] == 'x') {
            const size_t j = std::stoul(first.substr(1));
            if (j < columns) file.x[j] = v;
        }
    }
    return file;
}

struct Tally {
    int feasible = 0, infeasible = 0, unboundedLines = 0;
};

// A run with its own search seed (-1: the model's) in a folder of its own,
// named by the model's seed and the tag, so that runs can go side by side.
void solveThroughTheProgram(uint32_t seed, bool global, Tally& tally, int searchSeed = -1,
                            const std::string& tag = "") {
    const UnboundedModel m = makeUnboundedModel(seed);
    const bool mps = seed % 2 == 0;
    const fs::path folder = fs::path(::testing::TempDir()) / ("tarvek_unbounded_" + std::to_string(seed) + tag);
    fs::create_directories(folder);
    const fs::path model = folder / (mps ? "model.mps" : "model.lp");
    const fs::path solution = folder / "model.sol";
    std::ofstream(model) << (mps ? m.mps() : m.lp());
    fs::remove(solution);
    const std::string what = "seed " + std::to_string(seed) + " (" + m.shape + ", " + (mps ? "MPS" : "LP") +
                             (global ? ", global" : "") + ")";
    const ProgramRun run = runProgram({model.string(),
                                       std::string("qzAdvancedParams=useAdvancedFormats:1,global:") + (global ? "1" : "0"),
                                       "qzNbThreads=1", "qzSeed=" + std::to_string(searchSeed >= 0 ? searchSeed : seed % 7),
                                       "qzIterationLimit=20000",
                                       "qzSolutionFile=" + solution.string()},
                                      folder.string());
    ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.err << run.out;
    EXPECT_EQ(run.out.find("Optimal solution"), std::string::npos) << what << "\n" << run.out;
    EXPECT_EQ(run.out.find("Inconsistent model"), std::string::npos) << what << "\n" << run.out;
    const bool unboundedLine = run.out.find("Unbounded objective") != std::string::npos;
    tally.unboundedLines += unboundedLine;
    const SolutionFile file = readSolutionFile(solution, m.columns.size());
    EXPECT_TRUE(file.allFinite) << what << ": a value that is not finite\n" << std::ifstream(solution).rdbuf();
    EXPECT_TRUE(file.status == "feasible" || file.status == "infeasible") << what << ": " << file.status;
    // Proved unbounded, the task holds a solution: it is what the user gets.
    if (unboundedLine) {
        EXPECT_EQ(file.status, "feasible") << what << "\n" << run.out;
    }
    if (file.status == "infeasible") ++tally.infeasible;
    if (file.status != "feasible") return;
    ++tally.feasible;
    std::string broken;
    EXPECT_TRUE(m.rowsHold(file.x, &broken)) << what << ": " << broken << "\n" << std::ifstream(solution).rdbuf();
    double magnitude = 0.0;
    for (size_t j = 0; j < m.cost.size(); ++j) magnitude += std::fabs(m.cost[j] * file.x[j]);
    // The MPS form minimises the negated costs of a maximised model.
    const double expected = mps && m.maximise ? -m.objective(file.x) : m.objective(file.x);
    EXPECT_NEAR(file.objective, expected, 1e-5 * (1.0 + std::fabs(file.objective)) + 1e-9 * magnitude)
        << what;
    // A failure leaves the files behind for a look.
    if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

void sweep(uint32_t first, uint32_t last) {
    Tally tally;
    for (uint32_t seed = first; seed < last; ++seed) {
        for (const bool global : {false, true}) solveThroughTheProgram(seed, global, tally);
    }
    const int runs = static_cast<int>(2 * (last - first));
    std::printf("feasible %d, infeasible %d, unbounded proved %d of %d runs\n", tally.feasible, tally.infeasible,
                tally.unboundedLines, runs);
    // The search finds a solution of nearly every one of these small models.
    EXPECT_GE(tally.feasible * 10, runs * 9);
}

TEST(UnboundedProgramTest, NoOptimumNoInfinityOnLpAndMpsFiles) { sweep(1, 61); }

TEST(UnboundedProgramLongTest, NoOptimumNoInfinityOnLpAndMpsFiles) { sweep(61, 361); }

// Model 183 (a tight ray; a row with 99900 on a general integer): the task
// proves it unbounded with a point of its own while the search ends
// infeasible. The solver leaves that integer within its integrality
// tolerance, and rounded the row missed its side by 0.03: the task's point
// was infeasible too, and the answer "Infeasible solution" after the line
// "Unbounded objective". The integers fixed, the continuous columns are
// solved for again, and the task's point is the answer.
TEST(UnboundedProgramTest, TheTasksPointIsTheAnswerWhenItProvesUnboundedness) {
    Tally tally;
    for (const int searchSeed : {1, 2, 3}) solveThroughTheProgram(183, true, tally, searchSeed);
    EXPECT_EQ(tally.unboundedLines, 3);
    EXPECT_EQ(tally.feasible, 3);
}

// Model 138 (tight rays, MPS): the task proves it unbounded, and its own
// point misses a row by 0.0047 (a column the close derives from an equation
// of terms near 2e6 carries the LP's round-off into a row of 387.9 times
// that column). The run ended there, and its answer was "Infeasible
// solution" after the line "Unbounded objective" on about one run in seven
// (these seeds, one run in two): the search had no solution yet, or one at
// the edge of an equation's tolerance that the answer's own check, at the
// full precision of the values, finds just outside it. The run now ends once
// a thread holds a solution that passes that check.
constexpr uint32_t kProvedUnboundedModel = 138;

TEST(UnboundedProgramTest, AModelProvedUnboundedAnswersWithAFeasiblePoint) {
    Tally tally;
    const std::vector<int> seeds = {18, 53, 64, 92, 93};
    for (const int searchSeed : seeds) {
        solveThroughTheProgram(kProvedUnboundedModel, true, tally, searchSeed, "_" + std::to_string(searchSeed));
    }
    EXPECT_EQ(tally.unboundedLines, static_cast<int>(seeds.size()));
    EXPECT_EQ(tally.feasible, static_cast<int>(seeds.size()));
}

// The same over 200 search seeds, then with four copies side by side.
TEST(UnboundedProgramLongTest, AModelProvedUnboundedAnswersWithAFeasiblePointOnEverySeedAndUnderLoad) {
    Tally tally;
    for (int searchSeed = 0; searchSeed < 200; ++searchSeed) {
        solveThroughTheProgram(kProvedUnboundedModel, true, tally, searchSeed, "_" + std::to_string(searchSeed));
    }
    EXPECT_EQ(tally.unboundedLines, 200);
    EXPECT_EQ(tally.feasible, 200);
    constexpr int kCopies = 4;
    std::vector<Tally> tallies(kCopies);
    std::vector<std::thread> copies;
    for (int k = 0; k < kCopies; ++k) {
        copies.emplace_back([k, &tallies] {
            for (int searchSeed = k; searchSeed < 200; searchSeed += kCopies) {
                solveThroughTheProgram(kProvedUnboundedModel, true, tallies[static_cast<size_t>(k)], searchSeed,
                                       "_side_" + std::to_string(searchSeed));
            }
        });
    }
    for (std::thread& copy : copies) copy.join();
    for (const Tally& t : tallies) {
        EXPECT_EQ(t.unboundedLines, 200 / kCopies);
        EXPECT_EQ(t.feasible, 200 / kCopies);
    }
}

// The relaxation the task built for model 197, given as a model of its own
// (min x11, x11 free: unbounded, with points; CBC finds it unbounded). Its
// propagation closes two columns in on 7.5 and 8.5 from both sides, to
// ranges narrower than the primal tolerance; fixed at their lower ends, the
// equations through them were left short of their sides and the empty rows
// they became proved the model inconsistent.
TEST(UnboundedProgramTest, ARangeClosedInFromBothSidesIsNoProofOfInconsistency) {
    const fs::path folder = fs::path(::testing::TempDir()) / "tarvek_unbounded_narrow";
    fs::create_directories(folder);
    const fs::path model = folder / "model.lp";
    std::ofstream(model) << R"(Minimize
 obj: 0 x0 + 0 x1 + 0 x2 + 0 x3 + 0 x4
	 + 0 x5 + 0 x6 + 0 x7 + 0 x8 + 0 x9
	 + 0 x10 + 1 x11 + 0 x12

Subject To
 c0:  + x0 -  x5 = -3
 c1:  + 3 x0 - 0.5 x3 -  x6 = 0
 c2:  - 3 x0 - 7 x1 +  x4 + 1.5 x5 -  x7 = 0
 c3:  - x0 + 0.5 x1 +  x3 -  x4 - 0.5 x5
	 -  x8 = 0
 c4:  + x0 + 1.5 x1 + 3 x3 - 2 x4 - 0.5 x5
	 -  x9 = 0
 c5:  + 7 x0 + 3 x3 - 2 x4 - 1.5 x5 -  x10 = 0
 c6:  - 7 x0 -  x2 - 0.5 x3 - 2 x4 -  x11 = 0
 c7:  + 0.5 x1 - 1.5 x4 + 3 x5 -  x12 = 0

Bounds
 4.333333333313931 <= x0 <= 10
 1.392857142855064 <= x1 <= 9
 x2 free
 0 <= x4 <= 14
 3.9166666666666665 <= x5 <= 13
 13 <= x6 <= 30
 x7 = -54.75
 -29.80357145832386 <= x8 <= -10
 x9 = 2.5
 -17.166666666666668 <= x10 <= 10.25
 x11 free
 x12 = 16.25

Generals
 x4

Binaries
 x3
End
)";
    for (const int searchSeed : {0, 1, 2}) {
        const ProgramRun run = runProgram({model.string(), "qzAdvancedParams=useAdvancedFormats:1,global:1",
                                           "qzNbThreads=1", "qzSeed=" + std::to_string(searchSeed),
                                           "qzIterationLimit=20000"},
                                          folder.string());
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_EQ(run.out.find("Inconsistent model"), std::string::npos) << "seed " << searchSeed << "\n" << run.out;
        EXPECT_EQ(run.out.find("Optimal solution"), std::string::npos) << "seed " << searchSeed << "\n" << run.out;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarvek::program
