// Every candidate the LP-solution heuristics produce is feasible for the
// problem as written: on seeded random MIPs and on the MIPLIB 3 set, the root
// LP and LPs after seeded roundings of fractional columns are solved, each
// heuristic runs on a fresh copy of the LP solution, and every candidate is
// mapped back to the problem and checked row by row, bound by bound and for
// integrality.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "HeuristicWorld.h"
#include "NetlibModel.h"

namespace mipsolver::test {
namespace {

struct OfferCounts {
    int32_t lps = 0;
    int32_t candidates = 0;
};

// The three heuristics on the current optimal LP solution, each on its own
// copy, as the worker's step would call them.
void CheckCandidates(HeuristicWorld& h, const std::string& tag, OfferCounts& counts) {
    TreeWorker& w = h.w;
    const double tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const LpRoundingData data = h.Data();
    std::vector<int32_t> positions(static_cast<size_t>(w.GetNumLpRowsWithCuts()) + 1);
    MipSolution copy(w.GetEnv());
    int32_t count = 0;
    const auto fresh = [&] {
        copy.CopyFrom(w.GetLpSolution(), false);
        copy.CollectFractionalBasics(w.GetLpRowBounds(), w.GetLpColBounds(), count, positions.data(), nullptr, tolInt);
    };
    fresh();
    if (count == 0) return;
    ++counts.lps;
    const auto expectFeasible = [&](const char* who) {
        const PointCheck c = CheckLpPoint(h, copy);
        EXPECT_TRUE(c.Feasible(tolPrim, tolInt)) << tag << ": " << who << " offered " << c.Describe();
        ++counts.candidates;
    };
    const int32_t lock = LockRounding(data, count, positions.data(), copy);
    if (lock == RoundAllSameObjective || lock == RoundCandidate) expectFeasible("lock rounding");
    fresh();
    if (RunShiftRepair(data, copy) == RoundCandidate) expectFeasible("shift-and-repair");
    fresh();
    const double z0 = h.objective;
    if (GreedyRepairRounding(data, count, positions.data(), copy, z0, 1e30) == RoundCandidate)
        expectFeasible("greedy rounding");
}

// The root LP, then seeded steps that round one fractional column of the
// current LP solution down or up and solve again (back to the root bounds
// when the LP is no longer optimal).
OfferCounts RunOffers(const WorkerProblem& p, const std::string& tag, uint32_t seed, int32_t steps) {
    HeuristicWorld h(p);
    OfferCounts counts;
    std::mt19937 rng(seed);
    const int32_t m = h.w.GetNumRows();
    std::vector<Bound> root(static_cast<size_t>(p.n));
    for (int32_t j = 0; j < p.n; ++j) h.w.GetLocalBound(m + j, root[j].key, root[j].lower, root[j].upper);
    int32_t code = h.Solve();
    for (int32_t step = 0; step <= steps; ++step) {
        if (code == TreeWorker::LpOptimal) CheckCandidates(h, tag + " step " + std::to_string(step), counts);
        std::vector<int32_t> fractional;
        if (code == TreeWorker::LpOptimal)
            for (int32_t j = 0; j < p.n; ++j) {
                const double x = h.w.GetNodeSolution().GetXxConst()[j];
                if (IsIntegerType(p.colType[j]) && std::fabs(x - std::round(x)) > 1e-6) fractional.push_back(j);
            }
        if (fractional.empty()) {
            for (int32_t j = 0; j < p.n; ++j) {
                Bound b;
                h.w.GetLocalBound(m + j, b.key, b.lower, b.upper);
                if (!SameBound(b, root[j]))
                    h.w.SetLocalBound(m + j, root[j].key, root[j].lower, root[j].upper, false, true, true, true, true);
            }
        } else {
            const int32_t j = fractional[rng() % fractional.size()];
            Bound b;
            h.w.GetLocalBound(m + j, b.key, b.lower, b.upper);
            const double x = h.w.GetNodeSolution().GetXxConst()[j];
            const bool down = rng() % 2 == 0;
            const double lo = down ? b.lower : std::ceil(x);
            const double up = down ? std::floor(x) : b.upper;
            h.w.SetLocalBound(m + j, lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lo, up, false, true, true, true,
                              true);
        }
        code = h.Solve();
    }
    return counts;
}

TEST(LpRoundingOffers, RandomMipsGiveOnlyFeasibleCandidates) {
    OfferCounts total;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        const OfferCounts c = RunOffers(RandomProblem(seed, 6 + seed % 7, 10 + seed % 11), "seed " +
                                        std::to_string(seed), seed, 25);
        total.lps += c.lps;
        total.candidates += c.candidates;
    }
    // The check must have had something to check.
    std::printf("%d LPs with fractional basics, %d candidates\n", total.lps, total.candidates);
    EXPECT_GT(total.lps, 40);
    EXPECT_GT(total.candidates, 20);
}

class LpRoundingMiplib : public ::testing::TestWithParam<const char*> {};

TEST_P(LpRoundingMiplib, OnlyFeasibleCandidates) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(GetParam());
    const OfferCounts c = RunOffers(ProblemOf(*loaded.model), GetParam(), 11, 20);
    EXPECT_GT(c.lps, 0) << GetParam();
    std::printf("%s: %d LPs with fractional basics, %d candidates\n", GetParam(), c.lps, c.candidates);
}

INSTANTIATE_TEST_SUITE_P(Miplib3, LpRoundingMiplib,
                         ::testing::Values("p0033", "p0201", "p0282", "p0548", "mod008", "misc03", "stein27",
                                           "enigma", "bell5", "vpm2", "lseu", "fixnet6", "khb05250", "10teams",
                                           "egout", "flugpl", "gt2", "rgn"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
