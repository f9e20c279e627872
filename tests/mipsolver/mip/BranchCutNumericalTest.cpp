// A node that stays in numerical trouble on its retry is dropped and the
// search goes on: the run ends at the optimum (enumerated here) of small MIPs,
// its status tells that the proof has a hole, and the hole's bound stays in
// the best bound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "MipProblem.h"
#include "mip/BranchCut.h"
#include "model/LogEvent.h"

namespace mipsolver::test {
namespace {

// Maximise sum v_j x_j over 12 binaries and two integers in [0, 3] under
// three knapsack rows with weights 1 to 9 and capacities of 40% of their
// sums.
struct SmallMip {
    MipProblem p;
    std::vector<std::vector<double>> w;
    std::vector<double> cap;
};

SmallMip makeMip(uint32_t seed) {
    SmallMip s;
    std::mt19937 random(seed);
    const int32_t binaries = 12, integers = 2, rows = 3;
    s.p.maximise = true;
    for (int32_t j = 0; j < binaries + integers; ++j) {
        const bool integer = j >= binaries;
        s.p.AddCol(integer ? VnlVarTypeInt : VnlVarTypeBin, VnlBndRa, 0.0, integer ? 3.0 : 1.0,
                   static_cast<double>(5 + random() % 20));
    }
    s.w.assign(rows, std::vector<double>(static_cast<size_t>(s.p.n)));
    for (int32_t i = 0; i < rows; ++i) {
        double sum = 0;
        for (int32_t j = 0; j < s.p.n; ++j) {
            s.w[i][j] = static_cast<double>(1 + random() % 9);
            sum += s.w[i][j] * (j >= binaries ? 3.0 : 1.0);
        }
        s.cap.push_back(std::floor(0.4 * sum) + 0.5);
        s.p.AddRow(VnlBndUp, -1e30, s.cap.back());
        for (int32_t j = 0; j < s.p.n; ++j) s.p.Set(i, j, s.w[i][j]);
    }
    return s;
}

double enumerate(const SmallMip& s) {
    const int32_t n = s.p.n;
    double best = -1;
    std::vector<int32_t> x(static_cast<size_t>(n), 0);
    const int64_t points = (int64_t{1} << 12) * 16;
    for (int64_t code = 0; code < points; ++code) {
        int64_t c = code;
        for (int32_t j = 0; j < 12; ++j, c >>= 1) x[j] = static_cast<int32_t>(c & 1);
        x[12] = static_cast<int32_t>(c % 4);
        x[13] = static_cast<int32_t>((c / 4) % 4);
        bool ok = true;
        for (size_t i = 0; i < s.cap.size() && ok; ++i) {
            double a = 0;
            for (int32_t j = 0; j < n; ++j) a += s.w[i][j] * x[j];
            ok = a <= s.cap[i];
        }
        if (!ok) continue;
        double v = 0;
        for (int32_t j = 0; j < n; ++j) v += s.p.cost[j] * x[j];
        best = std::max(best, v);
    }
    return best;
}

struct Hook {
    bool armed = false;
    // The restart count of the run last armed (a restarted run is a new
    // driver, which may reuse the old one's address).
    int32_t armedRun = -1;
};

int32_t armAtRootEnd(int32_t where, void* data, void* user) {
    auto& h = *static_cast<Hook*>(user);
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    // The first node end of every run of the top level, a restarted one too.
    if (!driver || driver->GetRestartCount() == h.armedRun ||
        driver->GetIntStat(MipStatistics::kIntSubMipLevel, false) != 0)
        return 0;
    driver->FailNextNodeAsNumerical();
    h.armed = true;
    h.armedRun = driver->GetRestartCount();
    return 0;
}

// The first node below the root of each run reports numerical trouble on its
// first run and on its retry (the driver's test hook). Where branch and cut
// then meets it (a root that branches), the node is dropped: the run ends
// with code 0 at the optimum found in the rest of the tree, integer feasible
// rather than optimal, and its best bound is the hole's, at or above the
// optimum. Before, the run stopped there with VnlRetNumerical.
TEST(BranchCutNumericalTest, ANodeStillNumericalOnItsRetryIsDroppedAsAHole) {
    int32_t holes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const SmallMip s = makeMip(seed);
        const double optimum = enumerate(s);
        Hook hook;
        MipSettings settings;
        settings.ints = {{VnlPrmIntMipCuts, 0}};
        settings.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
        settings.callback = &armAtRootEnd;
        settings.callbackUser = &hook;
        const MipOutcome o = SolveMip(s.p, settings);
        ASSERT_EQ(o.code, 0) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        EXPECT_NEAR(o.objective, optimum, 1e-6);
        const bool dropped =
            o.Logged("Dropped a node still in numerical trouble on its retry; its bound stays in the best bound");
        if (!dropped) {
            // Closed at the root: no node below it ran.
            EXPECT_EQ(o.status, VnlSolStatOpt);
            EXPECT_NEAR(o.Info(VnlInfoDbMipBoundLP), optimum, 1e-6);
            continue;
        }
        ++holes;
        EXPECT_EQ(o.InfoInt(VnlInfoIntMipNodesNumerical), 1);
        EXPECT_EQ(o.status, VnlSolStatIntFeas);
        EXPECT_GT(o.Info(VnlInfoDbMipBoundLP), optimum + 1e-6);
    }
    EXPECT_GE(holes, 3);
}

}  // namespace
}  // namespace mipsolver::test
