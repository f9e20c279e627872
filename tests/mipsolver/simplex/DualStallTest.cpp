// A dual simplex run that goes on passing without completing a basis change
// ends as a numerical failure once it has passed the cap in a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LpSolveWorld.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

// The passes the runs of a solve make, as the tick callback sees them.
int32_t countPass(int32_t where, void* user, void*) {
    if (where == VnlWhereTick) ++*static_cast<int64_t*>(user);
    return 0;
}

// An assignment problem of k workers and k jobs: every row an equation, the
// vertices degenerate, and the dual simplex needs well over a hundred basis
// changes from the slack basis at k = 80.
LpSolveWorld* assignmentWorld(int32_t k, std::unique_ptr<LpSolveWorld>& holder) {
    std::vector<Column> columns;
    std::vector<RowColElem> colData;
    for (int32_t i = 0; i < k; ++i)
        for (int32_t j = 0; j < k; ++j) {
            columns.push_back({{i, 1.0}, {k + j, 1.0}});
            colData.push_back({VnlBndLo, static_cast<double>((i * 37 + j * 11 + i * j) % 29 + 1), 0.0, std::numeric_limits<double>::infinity()});
        }
    const std::vector<RowColElem> rowData(static_cast<size_t>(2 * k), RowColElem{VnlBndFx, 0.0, 1.0, 1.0});
    holder = std::make_unique<LpSolveWorld>(2 * k, columns, rowData, colData);
    return holder.get();
}

}  // namespace

// The stall is made by construction: after the optimum, one nonbasic
// column's cost is lowered until its reduced cost has the wrong sign by half
// the dual tolerance. The next solve from that basis accepts it as optimal,
// and since the duals are off by more than a hundredth of the tolerance the
// problem is solved once more at that hundredth, whose run is made to pass
// without basis changes. That run ends at the cap, so the solve makes no
// more passes than its basis changes plus the cap and a margin (without the
// cap it runs on to the clean-up solve's budget of passes, twice the basis
// changes so far plus a thousand more), and the first optimum stays.
TEST(DualStallTest, RunWithoutBasisChangesEndsAtTheCapAndKeepsTheOptimum) {
    std::unique_ptr<LpSolveWorld> holder;
    LpSolveWorld& w = *assignmentWorld(80, holder);
    ASSERT_EQ(w.Optimize(), VnlRetOk) << w.log;
    ASSERT_EQ(w.Status(), VnlSolStatOpt);
    const int64_t firstIterations = w.infoInt.entries[VnlInfoIntSimIter].value;
    // Below this the clean-up budget would not exceed the cap and margin.
    ASSERT_GT(firstIterations, 100);
    const double firstObjective = w.Objective();
    const std::vector<double> firstValues(w.solution.GetXxConst(), w.solution.GetXxConst() + w.matrix.GetNumCols());

    const double tolDual = w.prmDb.Value(VnlPrmDbSimTolDual);
    const double* rc = w.solution.GetRcConst();
    int32_t column = -1;
    for (int32_t j = 0; j < w.matrix.GetNumCols() && column < 0; ++j)
        if (firstValues[j] == 0.0 && rc[j] > 1e-3) column = j;
    ASSERT_GE(column, 0);
    w.cols.SetCost(column, w.cols.GetCosts()[column] - rc[column] - 0.5 * tolDual);

    int64_t passes = 0;
    w.callback = &countPass;
    w.callbackData = &passes;
    w.log.clear();
    w.build();
    w.simplex->StallDualRunsFrom(1);
    w.simplex->Optimize();
    ASSERT_EQ(w.simplex->GetRetCode(), VnlRetOk) << w.log;

    EXPECT_EQ(w.Status(), VnlSolStatOpt);
    EXPECT_EQ(w.infoInt.entries[VnlInfoIntBasSolSta].value, VnlSolStatOpt);
    // The changed column stays at zero, so the objective is the first one.
    EXPECT_NEAR(w.Objective(), firstObjective, 1e-9 * std::fabs(firstObjective));
    for (int32_t j = 0; j < w.matrix.GetNumCols(); ++j) EXPECT_EQ(w.solution.GetXxConst()[j], firstValues[j]) << j;
    EXPECT_NE(w.log.find("no basis change in " + std::to_string(DualSimplex::kMaxStalledPasses) + " passes"),
              std::string::npos)
        << w.log;
    const int64_t iterations = w.infoInt.entries[VnlInfoIntSimIter].value - firstIterations;
    EXPECT_LE(passes, iterations + DualSimplex::kMaxStalledPasses + 200) << iterations << " basis changes";
}
