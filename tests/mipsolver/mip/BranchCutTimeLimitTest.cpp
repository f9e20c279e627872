// Branch and cut keeps its time limit on a set-partitioning problem whose root
// fixes most columns by reduced cost: each fixing takes a column out of the
// long cliques of the rows, which once cost a walk of every clique per column
// (25 s past a 5 s limit on this problem in a checked build).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "MipProblem.h"
#include "mip/BranchCut.h"
#include "tree/TreeWorker.h"
#include "model/LogEvent.h"

namespace mipsolver::test {
namespace {

// m rows to partition (m a multiple of 3), n columns. In each group of three
// rows: the three pairs at 1 (the LP takes each at one half), the three
// singles at 0.95 and the triple at 2, so the group's best partition costs
// 1.95 (a pair and a single) and the optimum is 0.65 m. Every other column
// covers one to four random rows at 3 to 4 per row: its reduced cost exceeds
// the root gap unless it covers a single row, so the root fixes it at 0.
MipProblem SetPartition(int32_t m, int32_t n, uint32_t seed) {
    MipProblem p;
    std::mt19937 random(seed);
    for (int32_t i = 0; i < m; ++i) p.AddRow(VnlBndFx, 1.0, 1.0);
    for (int32_t i = 0; i + 2 < m; i += 3) {
        for (int32_t a = 0; a < 3; ++a) {
            const int32_t pair = p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 1.0);
            p.Set(i + a, pair, 1.0);
            p.Set(i + (a + 1) % 3, pair, 1.0);
            const int32_t single = p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 0.95);
            p.Set(i + a, single, 1.0);
        }
        const int32_t triple = p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 2.0);
        for (int32_t r = i; r < i + 3; ++r) p.Set(r, triple, 1.0);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int32_t> size(1, 4);
    std::vector<int32_t> rows(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) rows[static_cast<size_t>(i)] = i;
    while (p.n < n) {
        const int32_t k = size(random);
        std::shuffle(rows.begin(), rows.end(), random);
        const int32_t j = p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, k * (3.0 + unit(random)));
        for (int32_t t = 0; t < k; ++t) p.Set(rows[static_cast<size_t>(t)], j, 1.0);
    }
    return p;
}

struct TimedOutcome {
    MipOutcome outcome;
    double seconds;
};

TimedOutcome SolveWithin(const MipProblem& p, double limit) {
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTimeLimit, limit}};
    // RINS off: its fixing step copies every column back after each few
    // hundred fixings, a pass of its own that this test does not measure.
    s.ints = {{VnlPrmIntMipRootHeuristicRins, 0}, {VnlPrmIntMipLocalNodeHeuristicRins, 0}};
    const auto start = std::chrono::steady_clock::now();
    MipOutcome o = SolveMip(p, s);
    return {std::move(o), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// The margin beyond the one second the limit allows: the run shares the
// machine with the whole suite, and a sanitizer slows the steps between two
// looks at the clock several times over. A missed look at the clock runs
// the root's fixing of 20,000 columns on for tens of seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kMargin = 12.0;
#else
constexpr double kMargin = 5.0;
#endif

TEST(BranchCutTimeLimitTest, RootReducedCostFixingOfMostColumnsKeepsTheLimit) {
    const MipProblem p = SetPartition(30, 20000, 7);
    const TimedOutcome run = SolveWithin(p, 5.0);
    const MipOutcome& o = run.outcome;
    EXPECT_LT(run.seconds, 5.0 + 1.0 + kMargin);
    // The root fixed most columns; the solve either proved the optimum or
    // stopped at the limit with no better point than it.
    EXPECT_GT(o.InfoInt(VnlInfoIntMipNumRootRCFixes), 15000);
    if (o.code == 0) {
        EXPECT_EQ(o.status, VnlSolStatOpt);
        EXPECT_NEAR(o.objective, 19.5, 1e-6);
    } else {
        EXPECT_EQ(o.code, VnlRetTimeLimit);
        if (o.InfoInt(VnlInfoIntMipNumSol) > 0) {
            EXPECT_GE(o.objective, 19.5 - 1e-6);
        }
    }
}

// The time the limit is checked against is the time since the solve began:
// the presolve's part of it counts once. The MIP clock branch and cut reads
// runs since the solve began, and adding the presolve's time to it again
// stopped a solve whose presolve took half its limit at the root, with
// nothing found (2.8 s into a 5 s limit in a checked build).
struct ClockWatch {
    std::chrono::steady_clock::time_point start;
    double worstExcess = -1e30;
    int32_t calls = 0;
};

int32_t WatchClock(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<ClockWatch*>(user);
    const auto* driver = static_cast<const BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    if (!driver) return 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w.start).count();
    w.worstExcess = std::max(w.worstExcess, driver->GetTimeInfo(VnlInfoDbMipTime, true) - wall);
    ++w.calls;
    return 0;
}

TEST(BranchCutTimeLimitTest, TheClockOfTheLimitCountsThePresolveOnce) {
    // 20,000 columns: the presolve takes a good part of a second.
    const MipProblem p = SetPartition(30, 20000, 7);
    ClockWatch w;
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTimeLimit, 60.0}};
    s.callback = &WatchClock;
    s.callbackUser = &w;
    w.start = std::chrono::steady_clock::now();
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    ASSERT_GT(w.calls, 0);
    // The watch's clock starts before the model is even built, so the MIP's
    // time never runs ahead of it.
    EXPECT_LE(w.worstExcess, 0.0);
}

// The workers read the same time as the driver: the node loop, the node LP's
// own limit and the heuristics' limits are measured on a worker's MIP clock,
// which once started when the worker was made, after the presolve, so that
// every limit was kept that much late (1.5 s past a 10 s limit on a
// set-covering problem of 60,000 columns in a checked build).
struct WorkerClockWatch {
    // The least lag over the nodes: a clock that started late lags at every
    // node by the same amount, while a thread that the machine's load
    // descheduled between the two readings lags at that node only.
    double leastLag = 1e30;
    int32_t calls = 0;
};

int32_t WatchWorkerClock(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& w = *static_cast<WorkerClockWatch*>(user);
    const auto& info = *static_cast<NodeEndInfo*>(data);
    const auto* driver = static_cast<const BranchCut*>(info.driver);
    auto* worker = static_cast<TreeWorker*>(info.worker);
    if (!driver || !worker) return 0;
    const double workerTime = worker->GetEnv()->ElapsedSeconds(VnlInfoDbMipTime);
    const double driverTime = driver->GetTimeInfo(VnlInfoDbMipTime, false);
    w.leastLag = std::min(w.leastLag, driverTime - workerTime);
    ++w.calls;
    return 0;
}

TEST(BranchCutTimeLimitTest, TheWorkersClockRunsSinceTheSolveBegan) {
    // 20,000 columns: the presolve before the workers exist takes a good
    // part of a second.
    const MipProblem p = SetPartition(30, 20000, 7);
    WorkerClockWatch w;
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTimeLimit, 60.0}};
    s.callback = &WatchWorkerClock;
    s.callbackUser = &w;
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0);
    ASSERT_GT(w.calls, 0);
    // The worker's clock is read after the driver's: equal starts leave
    // microseconds between the two readings.
    EXPECT_LT(w.leastLag, 0.01);
}

// A time limit that passes inside the presolve ends the solve there, as the
// limit would in branch and cut (its code and line); the bound it reports is
// none, not whatever the information table held. With the costs negated,
// choosing each group's triple is a solution of objective -2 per group, so
// no valid bound lies above -20.
TEST(BranchCutTimeLimitTest, ALimitThatEndsThePresolveClaimsNoBound) {
    MipProblem p = SetPartition(30, 20000, 7);
    for (double& c : p.cost) c = -c;
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTimeLimit, 0.0}};
    const MipOutcome o = SolveMip(p, s);
    EXPECT_EQ(o.code, VnlRetTimeLimit);
    EXPECT_TRUE(o.Logged("Aborting mixed integer optimizer due to time limit reached"));
    EXPECT_LE(o.Info(VnlInfoDbMipBoundLP), -20.0);
    EXPECT_EQ(o.InfoInt(VnlInfoIntMipNumSol), 0);
}

}  // namespace
}  // namespace mipsolver::test
