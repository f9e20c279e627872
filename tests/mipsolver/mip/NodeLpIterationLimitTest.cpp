// The simplex iteration limit a caller sets holds for every LP that branch
// and cut solves, the root's first one included: a caller that caps its LPs
// (the local search's sub-model move caps them at 10,000) relies on the cap
// to end an LP that would otherwise run without end. Random covering
// problems whose root LP needs many basis changes are solved with a small
// cap; a callback counts the simplex passes as a watchdog and stops the run
// far past the cap, so a solve that ignores the cap fails instead of running
// long.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

struct PassWatchdog : MipSolverCallback {
    int64_t passes = 0;
    int64_t limit = 0;
    bool fired = false;
    void Callback(MipSolver* s, int32_t where) override {
        if (where != VnlWhereTick) return;
        if (++passes > limit && !fired) {
            fired = true;
            s->Interrupt();
        }
    }
};

// Covering rows sum a_ij x_j >= b_i over general integers in [0, 10] with
// positive costs: from the slack basis every violated row costs the dual
// simplex at least one basis change.
void loadCovering(MipSolver& s, uint32_t seed, int32_t m, int32_t n) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coef(1, 9), pick(0, 1), cost(1, 20), rhs(20, 60);
    s.AddRows(m);
    s.AddColumns(n);
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (pick(rng) != 0 || j == i % n) s.SetCoefficient(i, j, coef(rng));
    std::vector<int32_t> rowKeys(static_cast<size_t>(m), VnlBndLo);
    std::vector<double> rowLo(static_cast<size_t>(m)), rowUp(static_cast<size_t>(m), 1e30);
    for (double& b : rowLo) b = rhs(rng);
    s.SetRowBoundKeys(rowKeys.data());
    s.SetRowLowerBounds(rowLo.data());
    s.SetRowUpperBounds(rowUp.data());
    std::vector<int32_t> colKeys(static_cast<size_t>(n), VnlBndRa), types(static_cast<size_t>(n), VnlVarTypeInt);
    std::vector<double> lo(static_cast<size_t>(n), 0.0), up(static_cast<size_t>(n), 10.0), c(static_cast<size_t>(n));
    for (double& v : c) v = cost(rng) + 0.37;
    s.SetColumnTypes(types.data());
    s.SetColumnBoundKeys(colKeys.data());
    s.SetColumnLowerBounds(lo.data());
    s.SetColumnUpperBounds(up.data());
    s.SetObjective(c.data());
}

struct LimitedRun {
    int32_t code = 0;
    int64_t iterations = 0;
    bool watchdogFired = false;
};

LimitedRun solve(uint32_t seed, int32_t iterationLimit, bool presolve, int32_t maxNodes) {
    MipSolver s;
    PassWatchdog watchdog;
    watchdog.limit = 200000;
    s.AddCallback(&watchdog, VnlWhereEverywhere);
    loadCovering(s, seed, 60, 40);
    s.SortMatrix();
    s.SetPrmInt(VnlPrmIntLogLevel, 0);
    s.GetHandle().model->GetEnv().SetConsoleOutput(false);
    s.SetPrmInt(VnlPrmIntMipMaxNodes, maxNodes);
    s.SetPrmInt(VnlPrmIntRandomSeed, static_cast<int32_t>(seed) + 1);
    if (iterationLimit > 0) s.SetPrmInt(VnlPrmIntSimMaxIter, iterationLimit);
    if (!presolve) s.SetPrmInt(VnlPrmIntPresolve, 0);
    LimitedRun r;
    try {
        s.Optimize();
    } catch (const MipSolverException& e) {
        r.code = e.GetCode();
    }
    r.iterations = s.GetHandle().model->GetInfoInt().entries[VnlInfoIntMipSimIter].value;
    r.watchdogFired = watchdog.fired;
    return r;
}

struct LimitCase {
    int32_t iterationLimit;
    bool presolve;
    int32_t maxNodes;
};

TEST(NodeLpIterationLimitTest, EveryNodeLpStopsAtTheCallersLimit) {
    const std::vector<LimitCase> cases = {
        {1, true, 1}, {4, true, 1}, {4, false, 1}, {9, false, 1}, {9, true, 1000}, {15, false, 1000}};
    const auto bound = [](const LimitCase& c) { return 4 * (c.iterationLimit + 1); };
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // Without a cap the root LP takes far more basis changes than any
        // cap of the table, or the table would not test it.
        const LimitedRun unlimited = solve(seed, 0, false, 1);
        ASSERT_FALSE(unlimited.watchdogFired) << seed;
        for (const LimitCase& c : cases) ASSERT_GT(unlimited.iterations, bound(c)) << seed;
        for (const LimitCase& c : cases) {
            const std::string what = "seed " + std::to_string(seed) + ", limit " + std::to_string(c.iterationLimit) +
                                     (c.presolve ? ", presolve" : "") + ", nodes " + std::to_string(c.maxNodes);
            const LimitedRun r = solve(seed, c.iterationLimit, c.presolve, c.maxNodes);
            EXPECT_FALSE(r.watchdogFired) << what;
            // The root's first LP stops at the cap and ends the solve; the
            // numerical retries may solve it again, each within the cap.
            EXPECT_EQ(r.code, VnlRetSimIterLimit) << what;
            EXPECT_LE(r.iterations, bound(c)) << what;
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
