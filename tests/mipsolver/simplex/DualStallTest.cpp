// A dual simplex run that goes on passing without completing a basis change
// ends as a numerical failure once it has passed the cap in a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "LogCapture.h"
#include "NetlibModel.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

// The passes the runs of a solve make, as the tick callback sees them (the
// model hands its user pointer over as the third argument).
int32_t countPass(int32_t where, void*, void* user) {
    if (where == VnlWhereTick) ++*static_cast<int64_t*>(user);
    return 0;
}

}  // namespace

// Scaled pilotnov at default settings without presolve: the optimum's duals are off by more
// than a hundredth of the dual tolerance, and the solve at that hundredth
// from the optimal basis goes back and forth between the dual phases
// without a basis change. Its run ends at the cap, so the whole solve makes
// no more passes than its basis changes plus the cap and a margin (without
// the cap it runs on to the solve's budget of passes, about twice its basis
// changes plus a thousand more), and the first optimum stays.
TEST(DualStallTest, RunWithoutBasisChangesEndsAtTheCapAndKeepsTheOptimum) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib("pilotnov");
    MipModel& model = *loaded.model;
    model.GetEnv().SetConsoleOutput(false);
    LogCapture log(model.GetEnv());
    int64_t passes = 0;
    model.SetCallback(&countPass, &passes);
    // The stall comes from the problem as stated; presolve would hand the
    // simplex another one (and its stop polls would count as passes).
    model.SetPrmInt(VnlPrmIntPresolve, VnlPreOff);
    model.Optimize();

    int32_t status = 0;
    model.GetSolutionStatus(&status);
    EXPECT_EQ(status, VnlSolStatOpt);
    double objective = 0.0;
    model.GetInfoDb(VnlInfoDbPrimObj, &objective);
    // The optimum published with the netlib set.
    EXPECT_NEAR(objective, -4.4972761882e3, 1e-9 * 4.4972761882e3);
    const std::string text = log.Text();
    EXPECT_NE(text.find("no basis change in " + std::to_string(DualSimplex::kMaxStalledPasses) + " passes"),
              std::string::npos);
    const int64_t iterations = model.GetInfoInt().entries[VnlInfoIntSimIter].value;
    EXPECT_LE(passes, iterations + DualSimplex::kMaxStalledPasses + 200) << iterations << " basis changes";
}
