#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/KnownOpenFaults.h"
#include "ProgramRunner.h"
#include "WideMip.h"

// Random mixed MIPs with numbers over many orders of magnitude (WideMip.h)
// given to the tarvek program as LP files with the LP/MIP task on and the
// sub-MIP move beside it, as a user runs them, on one thread under an
// iteration limit: no "Optimal solution" is more than 1e-5 (relative) short
// of the optimum CBC and GLPK agree on (both run in the test), and every
// solution the program writes meets its rows within the search's
// comparison. The model the task once proved optimal 25% short of its
// optimum is among them.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;
using mipsolver::test::WideMip;

// The number after `label` in the output; NaN when absent.
double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

struct ProgramOutcome {
    int exitCode = -1;
    bool optimal = false, feasible = false, inconsistent = false;
    double objective = NAN;
    std::vector<double> x;  // from the solution file, by column
    std::string out;
};

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/wide-mip-program-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

ProgramOutcome SolveProgram(const WideMip& m, int seed, const Folder& folder) {
    const fs::path model = folder.path() / "model.lp";
    const fs::path solution = folder.path() / "model.sol";
    std::ofstream(model) << m.lpText();
    std::error_code ignored;
    fs::remove(solution, ignored);
    const ProgramRun run = runProgram({model.string(), "qzAdvancedParams=useAdvancedFormats:1,global:1",
                                       "qzNbThreads=1", "qzSeed=" + std::to_string(seed),
                                       "qzIterationLimit=300000", "qzSolutionFile=" + solution.string()},
                                      folder.path().string());
    ProgramOutcome outcome;
    outcome.out = run.out + run.err;
    outcome.exitCode = run.exitCode;
    const double optimal = numberAfter(run.out, "Optimal solution: obj = ");
    const double feasible = numberAfter(run.out, "Feasible solution: obj = ");
    outcome.optimal = !std::isnan(optimal);
    outcome.feasible = !std::isnan(feasible);
    outcome.inconsistent = run.out.find("Inconsistent model.") != std::string::npos;
    outcome.objective = outcome.optimal ? optimal : feasible;
    if (outcome.optimal || outcome.feasible) {
        // "decisions", then a name and a value per line, up to "end".
        std::ifstream in(solution);
        std::map<std::string, double> values;
        std::string line;
        bool inDecisions = false;
        while (std::getline(in, line)) {
            if (line == "decisions") {
                inDecisions = true;
                continue;
            }
            if (line == "end") inDecisions = false;
            std::istringstream fields(line);
            std::string name;
            double value;
            if (inDecisions && fields >> name >> value) values[name] = value;
        }
        for (int32_t j = 0; j < m.n; ++j) {
            const auto found = values.find("x" + std::to_string(j));
            EXPECT_NE(found, values.end()) << "x" << j << " is not in the solution file";
            outcome.x.push_back(found == values.end() ? NAN : found->second);
        }
    }
    return outcome;
}

TEST(GlobalWideMipProgramTest, AWideObjectiveIsProvedAtItsOptimum) {
    const Folder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const int seed : {0, 1, 2}) {
        const ProgramOutcome out = SolveProgram(mipsolver::test::WideObjectiveFixture(), seed, folder);
        EXPECT_EQ(out.exitCode, 0) << out.out;
        ASSERT_TRUE(out.optimal) << "seed " << seed << ": " << out.out;
        // CBC's optimum.
        EXPECT_NEAR(out.objective, -9925109.36068, 1e-7 * 9925109.36068) << "seed " << seed;
    }
}

struct SweepCounts {
    int32_t optimal = 0, feasible = 0, inconsistent = 0, undecided = 0, failed = 0;
    std::string inconsistentSeeds, failedSeeds;
    // The largest relative shortfall of an "Optimal solution".
    double worstShortfall = -INFINITY;
};

void report(const SweepCounts& c) {
    std::printf("optimal %d (worst shortfall %.3g), feasible %d, inconsistent %d (seeds%s), no reference %d, "
                "failed %d (seeds%s)\n",
                c.optimal, c.worstShortfall, c.feasible, c.inconsistent, c.inconsistentSeeds.c_str(), c.undecided,
                c.failed, c.failedSeeds.c_str());
}

SweepCounts SweepWideMips(uint32_t first, uint32_t last) {
    const Folder folder;
    EXPECT_FALSE(folder.path().empty());
    SweepCounts counts;
    // Seeds whose fault is known and not yet mended (see KnownOpenFaults.h).
    const std::vector<uint32_t> knownOpen = {};
    for (uint32_t seed = first; seed < last; ++seed) {
        const auto checks = [&] {
            const WideMip m = mipsolver::test::MakeWideMip(seed);
            const mipsolver::test::WideMipReference reference = mipsolver::test::ReferenceOptimum(m);
            if (!reference.agreed) {
                ++counts.undecided;
                return;
            }
            const double z = reference.optimum;
            const ProgramOutcome out = SolveProgram(m, static_cast<int>(seed % 5), folder);
            const std::string what = "seed " + std::to_string(seed) + "\n" + m.lpText();
            if (out.exitCode != 0) {
                ++counts.failed;
                counts.failedSeeds += " " + std::to_string(seed);
            }
            if (out.optimal || out.feasible) {
                EXPECT_LE(m.worstMiss(out.x), 0.0) << what << "the solution misses a row or a bound";
            }
            if (out.optimal) {
                ++counts.optimal;
                counts.worstShortfall =
                    std::max(counts.worstShortfall, mipsolver::test::RelativeShortfall(m, out.objective, z));
                EXPECT_GE(m.maximise ? out.objective - z : z - out.objective, -mipsolver::test::ShortfallAllowed(z))
                    << what << "Optimal solution at " << out.objective << ", the optimum is " << z;
            } else if (out.feasible) {
                ++counts.feasible;
            } else if (out.inconsistent) {
                ++counts.inconsistent;
                counts.inconsistentSeeds += " " + std::to_string(seed);
            }
        };
        if (tarvek::testing::isKnownOpen(knownOpen, seed))
            tarvek::testing::runKnownOpen("seed " + std::to_string(seed), checks);
        else
            checks();
    }
    return counts;
}

TEST(GlobalWideMipProgramTest, NoOptimumShortOfTheReference) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(1, 301);
    report(c);
    EXPECT_GT(c.optimal, 250);
}

TEST(GlobalWideMipProgramLongTest, NoOptimumShortOfTheReference) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(301, 2301);
    report(c);
    EXPECT_GT(c.optimal, 1700);
}

}  // namespace
}  // namespace tarvek::program
