// Branch and cut keeps its time limit on a set-covering problem of 500 rows
// and 60,000 columns. Its presolve takes a second or two, its root LP tens
// of seconds, and its root's dives, probes and sub-MIP fixings each walk
// every column; the limits land in the presolve, the root LP and the root's
// heuristics. Each solve must return within seconds of its limit, counted
// from the call of the solve, where a step that missed its look at the clock
// would run on for tens. The sub-second figures are LargeStopBench's.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <string>
#include <vector>

#include "../../support/SetModels.h"
#include "MipProblem.h"

namespace mipsolver::test {
namespace {

MipProblem fromSetSystem(const tarvek::testing::SetSystem& s) {
    MipProblem p;
    for (int32_t i = 0; i < s.rows; ++i)
        p.AddRow(s.partitioning ? VnlBndFx : VnlBndLo, 1.0, s.partitioning ? 1.0 : DBL_MAX);
    for (int32_t j = 0; j < s.columns(); ++j) {
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, static_cast<double>(s.cost[static_cast<size_t>(j)]));
        for (int32_t q = s.start[static_cast<size_t>(j)]; q < s.start[static_cast<size_t>(j) + 1]; ++q)
            p.Set(s.rowIndex[static_cast<size_t>(q)], j, 1.0);
    }
    return p;
}

// A checked build returns 0.1 to 0.3 s after the limit on an idle machine;
// the test shares the machine with the whole suite, and a sanitizer slows
// the steps between two looks at the clock several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kLate = 15.0;
#else
constexpr double kLate = 6.0;
#endif

TEST(LargeCoverStopLongTest, EveryLimitIsKeptWithinSeconds) {
    const MipProblem p = fromSetSystem(tarvek::testing::setCovering(500, 60000, 3));
    for (const double limit : {0.5, 10.0, 60.0}) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " s");
        MipSettings s;
        s.dbls = {{VnlPrmDbMipTimeLimit, limit}};
        std::chrono::steady_clock::time_point start{};
        s.beforeSolve = [&](MipModel&) { start = std::chrono::steady_clock::now(); };
        const MipOutcome o = SolveMip(p, s);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, limit + kLate);
        EXPECT_EQ(o.code, VnlRetTimeLimit);
        // A point found before the limit covers every row.
        if (o.InfoInt(VnlInfoIntMipNumSol) > 0) {
            std::vector<double> covered(static_cast<size_t>(p.m), 0.0);
            for (const MipProblem::Entry& e : p.entries)
                covered[static_cast<size_t>(e.row)] += e.a * o.x[static_cast<size_t>(e.col)];
            for (const double c : covered) EXPECT_GE(c, 1.0 - 1e-6);
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
