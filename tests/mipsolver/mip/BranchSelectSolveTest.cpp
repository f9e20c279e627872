// The branching selection seen from a whole solve: the branch-decision
// callback's stop and reply, a user interrupt raised while strong branching
// runs, and strong branching proving the optimum of a MIPLIB model against
// CBC's under a node limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "branchselect/BranchSelector.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// Two knapsack rows over 14 binaries: the root LP is fractional and the
// tree needs branching.
MipProblem TwoKnapsacks() {
    MipProblem p;
    const double w1[14] = {7, 9, 11, 5, 13, 8, 6, 10, 12, 4, 14, 3, 9, 7};
    const double w2[14] = {5, 12, 4, 9, 7, 11, 8, 3, 10, 6, 5, 13, 7, 9};
    const double v[14] = {9, 11, 13, 6, 16, 9, 8, 12, 15, 5, 17, 3, 10, 8};
    for (int32_t j = 0; j < 14; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -v[j]);
    p.AddRow(VnlBndUp, -kInf, 45.5);
    p.AddRow(VnlBndUp, -kInf, 40.5);
    for (int32_t j = 0; j < 14; ++j) {
        p.Set(0, j, w1[j]);
        p.Set(1, j, w2[j]);
    }
    return p;
}

// The optimum of TwoKnapsacks by enumeration of its 2^14 assignments.
double EnumeratedOptimum(const MipProblem& p) {
    double best = kInf;
    for (uint32_t mask = 0; mask < (1u << p.n); ++mask) {
        double a[2] = {0, 0}, c = 0;
        for (const auto& e : p.entries)
            if (mask >> e.col & 1u) a[e.row] += e.a;
        if (a[0] > p.rowUp[0] + 1e-9 || a[1] > p.rowUp[1] + 1e-9) continue;
        for (int32_t j = 0; j < p.n; ++j)
            if (mask >> j & 1u) c += p.cost[static_cast<size_t>(j)];
        best = std::min(best, c);
    }
    return best;
}

MipSettings Exact() {
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    return s;
}

struct DecisionProbe {
    int32_t returned = 0;
    int32_t reply = 0;
    int32_t calls = 0;
};

int32_t Decide(int32_t where, void* info, void* user) {
    if (where != VnlWhereOptMipBranchDecision) return 0;
    auto& probe = *static_cast<DecisionProbe*>(user);
    ++probe.calls;
    auto* decision = static_cast<BranchDecisionInfo*>(info);
    EXPECT_EQ(decision->kind, 39);
    decision->reply = probe.reply;
    return probe.returned;
}

TEST(BranchSelectSolve, TheBranchDecisionCallbackStopsOrPrunes) {
    const MipProblem p = TwoKnapsacks();
    const double optimum = EnumeratedOptimum(p);
    // Cuts and heuristics could close the root; without them the root
    // branches.
    const std::vector<std::pair<int32_t, int32_t>> plain = {{VnlPrmIntMipCuts, 0}};
    {
        DecisionProbe probe;
        MipSettings s = Exact();
        s.ints = plain;
        s.callback = &Decide;
        s.callbackUser = &probe;
        const MipOutcome o = SolveMip(p, s);
        ASSERT_EQ(o.code, 0) << o.log;
        EXPECT_GT(probe.calls, 0) << o.log;
        EXPECT_NEAR(o.objective, optimum, 1e-6);
    }
    {
        // A non-zero return ends the solve as a user stop.
        DecisionProbe probe;
        probe.returned = 1;
        MipSettings s = Exact();
        s.ints = plain;
        s.callback = &Decide;
        s.callbackUser = &probe;
        const MipOutcome o = SolveMip(p, s);
        EXPECT_EQ(o.code, VnlRetUserTerm);
        EXPECT_EQ(probe.calls, 1);
    }
    {
        // Reply 6: every node that asks is pruned as cut off, so the root
        // asks once and nothing is branched.
        DecisionProbe probe;
        probe.reply = 6;
        MipSettings s = Exact();
        s.ints = plain;
        s.callback = &Decide;
        s.callbackUser = &probe;
        const MipOutcome o = SolveMip(p, s);
        EXPECT_EQ(o.code, 0) << o.log;
        EXPECT_EQ(probe.calls, 1);
        EXPECT_LE(o.nodes, 1);
    }
}

// Every branching decision of a strong-branching solve sees the selector's
// records consistent with its totals: each selection that strong-branched
// left one record, and its children were counted among its evaluations.
struct RecordProbe {
    int32_t calls = 0;
    size_t records = 0;
    int64_t strongBranched = 0;
    bool consistent = true;
};

int32_t CheckRecords(int32_t where, void* info, void* user) {
    if (where != VnlWhereOptMipBranchDecision) return 0;
    auto& probe = *static_cast<RecordProbe*>(user);
    ++probe.calls;
    const auto& s = *static_cast<const BranchSelector*>(static_cast<BranchDecisionInfo*>(info)->selector);
    int64_t sums[6] = {0, 0, 0, 0, 0, 0};
    for (const BranchCallStats& r : s.GetCallStatistics()) {
        const int64_t fields[6] = {r.candidates,     r.strongBranched, r.infeasibleChildren,
                                   r.cutoffChildren, r.solvedChildren, r.strongIterations};
        for (int i = 0; i < 6; ++i) sums[i] += fields[i];
        probe.consistent = probe.consistent && r.strongBranched <= r.candidates &&
                           r.infeasibleChildren + r.cutoffChildren + r.solvedChildren <= 2 * r.strongBranched;
    }
    probe.consistent = probe.consistent && sums[0] == s.GetTotalCandidates() &&
                       sums[1] == s.GetTotalStrongBranched() && sums[2] == s.GetTotalInfeasibleChildren() &&
                       sums[3] == s.GetTotalCutoffChildren() && sums[4] == s.GetTotalSolvedChildren() &&
                       sums[5] == s.GetTotalStrongIterations() &&
                       s.GetTotalStrongIterations() <= s.GetIterationTotal();
    probe.records = s.GetCallStatistics().size();
    probe.strongBranched = s.GetTotalStrongBranched();
    return 0;
}

TEST(BranchSelectSolve, StrongBranchedSelectionsAreRecordedOneByOne) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0201", p));
    RecordProbe probe;
    MipSettings s = Exact();
    s.ints = {{VnlPrmIntMipMaxNodes, 200}};
    s.callback = &CheckRecords;
    s.callbackUser = &probe;
    const MipOutcome o = SolveMip(p, s);
    ASSERT_TRUE(o.code == 0 || o.code == VnlRetMaxNodes) << o.log;
    ASSERT_GT(probe.calls, 10);
    EXPECT_TRUE(probe.consistent);
    EXPECT_GT(probe.records, 1u);
    // The evaluations recorded are among the worker's strong branchings.
    EXPECT_GT(probe.strongBranched, 0);
    EXPECT_LE(probe.strongBranched, o.InfoInt(VnlInfoIntMipNumStrongBranch));
}

// A user interrupt raised while the root of p0201 is strong-branched (its
// ticks 4210 to 4490 fall there with this seed: some reach a child LP, some
// the poll between candidates) ends the solve as a stop, never as an
// internal error.
struct TickInterrupt {
    int32_t at = 0;
    int32_t ticks = 0;
    RootEnv* root = nullptr;
};

int32_t InterruptOnTick(int32_t where, void*, void* user) {
    auto& t = *static_cast<TickInterrupt*>(user);
    if (where == VnlWhereTick && ++t.ticks == t.at && t.root) t.root->SetInterrupt(true);
    return 0;
}

TEST(BranchSelectSolve, AnInterruptDuringStrongBranchingIsAUserStop) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0201", p));
    int32_t stopped = 0;
    for (int32_t at = 4210; at <= 4500; at += 40) {
        TickInterrupt t;
        t.at = at;
        MipSettings s = Exact();
        s.ints = {{VnlPrmIntMipBranchSelect, VnlMipBranchStrongBranching}};
        s.callback = &InterruptOnTick;
        s.callbackUser = &t;
        s.beforeSolve = [&t](MipModel& model) { t.root = model.GetEnv().GetRootEnv(); };
        const MipOutcome o = SolveMip(p, s);
        ASSERT_NE(o.code, 33) << "tick " << at << "\n" << o.log;
        if (t.ticks >= at) {
            EXPECT_EQ(o.code, VnlRetUserTerm) << "tick " << at;
            ++stopped;
        } else {
            EXPECT_EQ(o.code, 0) << "tick " << at;
        }
    }
    EXPECT_GT(stopped, 0);
}

// Strong branching closes p0201 and p0282 with plain branch and bound to
// CBC's optimum within the node limits.
TEST(BranchSelectSolve, ReliabilityBranchingReachesCbcsOptimum) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    struct Case {
        const char* name;
        int32_t nodeLimit;
    };
    // Clique branching takes p0201 about 1,030 nodes, variable branching
    // about 130.
    for (const Case& c : {Case{"p0201", 2000}, Case{"p0282", 1000}}) {
        SCOPED_TRACE(c.name);
        MipProblem p;
        ASSERT_TRUE(ReadMiplibMip(c.name, p));
        const CbcResult cbc = RunCbc(MiplibMipPath(c.name), "-timeMode elapsed -sec 120");
        ASSERT_TRUE(cbc.optimal);
        // Also with clique branching: its two list children cover the node.
        for (const int32_t cliques : {0, 1}) {
            SCOPED_TRACE(cliques ? "clique branching" : "variable branching");
            MipSettings s = Exact();
            s.ints = {{VnlPrmIntMipMaxNodes, c.nodeLimit}, {VnlPrmIntMipBranchOnCliques, cliques}};
            const MipOutcome o = SolveMip(p, s);
            ASSERT_EQ(o.code, 0);
            EXPECT_EQ(o.status, VnlSolStatOpt);
            EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
            EXPECT_LE(o.nodes, c.nodeLimit);
            // Every strong-branching evaluation is counted.
            EXPECT_GT(o.InfoInt(VnlInfoIntMipNumStrongBranch), 0);
            // Over binaries every bound strong branching changes fixes its
            // column: new bounds, never tightened ones.
            EXPECT_GT(o.InfoInt(VnlInfoIntMipNumStrongNewBnd), 0);
            EXPECT_EQ(o.InfoInt(VnlInfoIntMipNumStrongTightBnd), 0);
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
