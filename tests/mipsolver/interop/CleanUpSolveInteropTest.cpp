// The second solve that an optimum gets when its duals are off by more than
// a hundredth of the dual tolerance costs at most what the first solve cost.
// On pilotnov through the facade at default settings that second solve,
// left alone, took more than half again the first solve's basis changes and
// ended without an optimum; now it stops at half the first solve's count
// and the first optimum stands, at CLP's optimum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// The dual simplex runs of a log written at simplex log level 10 (a line
// "Iters : N" on every pass): per run, the iteration count of its last
// pass, and whether it started from a stored basis ("Advanced hotstart
// used" since the previous run).
struct SimplexRun {
    long lastIteration = -1;
    bool hot = false;
};

std::vector<SimplexRun> runsOf(const std::string& log) {
    std::vector<SimplexRun> runs;
    bool hot = false;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        if (line.find("Advanced hotstart used") != std::string::npos) hot = true;
        if (line.find("Starting Dual Simplex Optimizer") != std::string::npos) {
            runs.push_back({-1, hot});
            hot = false;
        }
        const size_t iters = line.find("Iters :");
        if (iters != std::string::npos && !runs.empty())
            runs.back().lastIteration = std::atol(line.c_str() + iters + 7);
    }
    return runs;
}

TEST(CleanUpSolveTest, SecondSolveOnPilotnovMakesNoMoreBasisChangesThanTheFirst) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    const PeerResult clp = RunClp(tarvek::test::NetlibPath("pilotnov"));
    ASSERT_TRUE(clp.optimal) << clp.output;
    const tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("pilotnov");
    MipSolver solver;
    std::string log;
    Env& env = solver.GetHandle().model->GetEnv();
    env.SetConsoleOutput(false);
    env.SetUtf8LogCallback([](int32_t, const char* text, void* data) { *static_cast<std::string*>(data) += text; },
                           &log);
    tarvek::test::CopyIntoSolver(*loaded.model, solver);
    solver.SetPrmInt(VnlPrmIntLogLevel, 10);
    solver.SetPrmInt(VnlPrmIntSimLogLevel, 10);
    ASSERT_NO_THROW(solver.Optimize());
    EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    const double objective = solver.GetPrimalObjective();
    EXPECT_LE(std::fabs(objective - clp.objective), 1e-6 * std::max(1.0, std::fabs(clp.objective)))
        << objective << " against CLP's " << clp.objective;

    // The first run solves from scratch; the second, from its basis, is the
    // solve at the hundredth (the iteration count runs on across both).
    const std::vector<SimplexRun> runs = runsOf(log);
    ASSERT_GE(runs.size(), 2u) << log;
    ASSERT_FALSE(runs[0].hot);
    ASSERT_TRUE(runs[1].hot);
    const long first = runs[0].lastIteration;
    const long second = runs[1].lastIteration - runs[0].lastIteration;
    ASSERT_GT(first, 0);
    EXPECT_LE(second, first) << "first solve " << first << " basis changes, second " << second;
}

}  // namespace
}  // namespace mipsolver::test
