// Cut rounds, admission, filtering and the cut traffic between nodes of the
// tree worker: MIPLIB roots against the cutless LP and CBC's optimum, seeded
// sequences of registry operations against the registry's invariants, and
// the edge cases of the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DepthFirstHarness.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "cuts/cutpool/CutPool.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver::test {
namespace {

// Every registry invariant the worker keeps; true when all hold.
::testing::AssertionResult RegistryHolds(TreeWorker& w, bool afterBuild) {
    TreeWorkerCutState& s = w.GetCutState();
    std::set<uint64_t> pooled;
    for (CutPool* pool : {&s.cutPool, &s.localCutPool})
        for (int32_t i = 0; i < pool->GetNumCuts(); ++i)
            if (!pooled.insert(pool->GetCutId(i)).second)
                return ::testing::AssertionFailure() << "id " << pool->GetCutId(i) << " stored twice";
    for (const uint64_t id : pooled) {
        const bool in = s.lpCutAdmitted.count(id) > 0;
        const bool off = s.offLpCuts.count(id) > 0;
        if (in == off) return ::testing::AssertionFailure() << "pool cut " << id << " in LP " << in << " off " << off;
    }
    for (const CutIdSet* set : {&s.lpCutAdmitted, &s.offLpCuts})
        for (const uint64_t id : *set)
            if (pooled.count(id) == 0) return ::testing::AssertionFailure() << "registered id " << id << " in no pool";
    for (const uint64_t id : s.activeCutIds)
        if (s.parkedCutIds.count(id) > 0) return ::testing::AssertionFailure() << id << " active and parked";
    for (const uint64_t id : s.parkedCutIds)
        if (pooled.count(id) == 0) return ::testing::AssertionFailure() << "parked " << id << " in no pool";
    if (s.lpCutAdmitted.size() > static_cast<size_t>(w.GetCutRowRoom()))
        return ::testing::AssertionFailure() << "more admitted cuts than room";
    const MemVector<uint64_t>& slots = w.GetLpRowCuts();
    for (const auto& [id, slot] : s.lpCutSlot)
        if (slot < 0 || static_cast<size_t>(slot) >= slots.size() || slots[static_cast<size_t>(slot)] != id)
            return ::testing::AssertionFailure() << "slot " << slot << " does not hold " << id;
    if (s.lpCutSlot.size() != slots.size()) return ::testing::AssertionFailure() << "slot map and slots differ";
    if (afterBuild) {
        if (static_cast<size_t>(w.GetNumLpCuts()) != s.lpCutAdmitted.size())
            return ::testing::AssertionFailure() << w.GetNumLpCuts() << " cut rows for " << s.lpCutAdmitted.size()
                                                 << " admitted cuts";
        for (const uint64_t id : slots)
            if (s.lpCutAdmitted.count(id) == 0) return ::testing::AssertionFailure() << "row of " << id << " not admitted";
        if (!w.IsNodeLpCurrent()) return ::testing::AssertionFailure() << "LP not current after a build";
    }
    return ::testing::AssertionSuccess();
}

// ---- MIPLIB roots -------------------------------------------------------------------

struct RootRun {
    double bound = 0.0;
    int32_t lpCuts = 0;
    int64_t cutsLeft = 0;
    int64_t poolCuts = 0;
    int32_t result = -1;
};

RootRun RunRoot(const std::string& model, bool withCuts) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    if (!withCuts) world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    TreeWorker& w = world.AddWorker();
    HarnessOptions options;
    options.nodeLimit = 1;
    const HarnessResult r = RunDepthFirst(world, w, options);
    RootRun out;
    out.result = r.rootResult;
    out.bound = world.tree->GetRoot()->GetBound();
    out.lpCuts = w.GetNumLpCuts();
    for (int32_t m = 0; m < TreeWorker::kNumCutMethods; ++m) out.cutsLeft += w.GetCutStat(m, 11);
    out.poolCuts = w.GetCutPool().GetNumCuts() + w.GetLocalCutPool().GetNumCuts();
    EXPECT_TRUE(RegistryHolds(w, true)) << model;
    return out;
}

class RootCuts : public ::testing::TestWithParam<const char*> {};

// Cuts found at the root enter the node LP, slack ones leave it again, and
// the root bound lies between the cutless LP and CBC's optimum.
TEST_P(RootCuts, BoundBetweenCutlessLpAndCbcOptimum) {
    const std::string model = GetParam();
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const CbcRun cbc = RunCbcWith(tarvek::test::MiplibPath(model), "");
    ASSERT_TRUE(cbc.optimal) << model;
    const RootRun plain = RunRoot(model, false);
    const RootRun cut = RunRoot(model, true);
    ASSERT_EQ(plain.result, TreeWorker::NodeBranched);
    ASSERT_EQ(cut.result, TreeWorker::NodeBranched);
    const double tol = 1e-6 * std::max(1.0, std::fabs(cbc.objective));
    EXPECT_EQ(plain.lpCuts, 0);
    EXPECT_GT(cut.lpCuts, 0) << "no cut reached the LP";
    EXPECT_GT(cut.cutsLeft, 0) << "no slack cut left the LP";
    EXPECT_GE(cut.bound, plain.bound - tol);
    EXPECT_GT(cut.bound, plain.bound + tol) << "the cuts moved nothing";
    EXPECT_LE(cut.bound, cbc.objective + tol);
    std::printf("%s root: LP %.6g, with cuts %.6g (%d cut rows, %lld in the pools), optimum %.6g\n", model.c_str(),
                plain.bound, cut.bound, cut.lpCuts, static_cast<long long>(cut.poolCuts), cbc.objective);
}

INSTANTIATE_TEST_SUITE_P(Miplib3, RootCuts, ::testing::Values("p0033", "p0201"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
