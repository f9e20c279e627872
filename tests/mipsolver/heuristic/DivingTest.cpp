// Diving at the root of MIPLIB 3 models: whatever it returns, the node's
// local bounds, types, basis and LP solution are as before; the first root
// run makes three dives and later root runs none; solutions it records are
// feasible; an LP solve stopped by the user or the time limit ends it with 9
// or 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeuristicWorld.h"
#include "NetlibModel.h"
#include "heuristic/Diving.h"

namespace mipsolver::test {
namespace {

struct NodeState {
    std::vector<Bound> bounds;
    std::vector<uint8_t> types;
    std::vector<int32_t> head;
    std::vector<double> xx, xs;
    std::vector<int8_t> kx, ks;
    bool primal = false, dual = false, lu = false;

    bool operator==(const NodeState& o) const {
        if (bounds.size() != o.bounds.size()) return false;
        for (size_t i = 0; i < bounds.size(); ++i)
            if (!SameBound(bounds[i], o.bounds[i])) return false;
        return types == o.types && head == o.head && xx == o.xx && xs == o.xs && kx == o.kx && ks == o.ks &&
               primal == o.primal && dual == o.dual && lu == o.lu;
    }
};

NodeState Take(TreeWorker& w) {
    NodeState s;
    const int32_t m = w.GetNumRows(), n = w.GetNumCols();
    s.bounds.resize(static_cast<size_t>(m + n));
    for (int32_t p = 0; p < m + n; ++p) w.GetLocalBound(p, s.bounds[p].key, s.bounds[p].lower, s.bounds[p].upper);
    s.types.assign(w.GetLocalRowBounds().GetTypes(), w.GetLocalRowBounds().GetTypes() + m);
    s.types.insert(s.types.end(), w.GetLocalColBounds().GetTypes(), w.GetLocalColBounds().GetTypes() + n);
    const MipSolution& lp = w.GetLpSolution();
    const int32_t rows = w.GetNumLpRowsWithCuts(), cols = w.GetNumLpCols();
    s.head.assign(lp.GetBasisHeadConst(), lp.GetBasisHeadConst() + rows);
    s.xs.assign(lp.GetXsConst(), lp.GetXsConst() + rows);
    s.ks.assign(lp.GetKsConst(), lp.GetKsConst() + rows);
    s.xx.assign(lp.GetXxConst(), lp.GetXxConst() + cols);
    s.kx.assign(lp.GetKxConst(), lp.GetKxConst() + cols);
    s.primal = w.IsPrimalStartValid();
    s.dual = w.IsDualStartValid();
    s.lu = w.IsLuStartValid();
    return s;
}

class DivingMiplib : public ::testing::TestWithParam<const char*> {};

TEST_P(DivingMiplib, RestoresTheNodeAndDivesThreeTimesAtTheFirstRootRun) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(GetParam());
    HeuristicWorld h(ProblemOf(*loaded.model));
    TreeWorker& w = h.w;
    w.SetDbCounter(TreeWorker::DbIncumbent, DBL_MAX);
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    const NodeState before = Take(w);
    const int32_t r = RunDiving(w, 0, 0, kDivingKind);
    EXPECT_TRUE(r == 0 || r == 3 || r == 4) << r;
    EXPECT_TRUE(Take(w) == before) << GetParam() << ": the node changed (result " << r << ")";
    EXPECT_EQ(w.GetHeurStat(kDivingKind, 0), 3);
    EXPECT_EQ(w.GetHeurStat(kDivingKind, 4), 3);
    EXPECT_GT(w.GetCounter(57, false), 0) << "the dives solved LPs";
    // Every solution in the pool (diving's and the LP-solution heuristics'
    // inside the dives) holds for the problem as written.
    const MipSolutionPool& pool = w.GetIncumbentPool();
    for (int32_t k = 0; k < pool.GetNumSolutions(); ++k) {
        const MipSolution& s = *pool.GetSolution(k);
        const std::vector<double> x(s.GetXxConst(), s.GetXxConst() + w.GetNumCols());
        const PointCheck c = CheckPoint(h.world.p, x);
        EXPECT_TRUE(c.Feasible(1e-6, 1e-6)) << GetParam() << " solution " << k << ": " << c.Describe();
    }
    if (r == 4) {
        EXPECT_GT(pool.GetNumSolutions(), 0);
        EXPECT_GT(w.GetHeurStat(kDivingKind, 6), 0);
    }
    std::printf("%s: result %d, %d pool solutions, %lld diving LP iterations\n", GetParam(), r,
                pool.GetNumSolutions(), static_cast<long long>(w.GetCounter(57, false)));
    // No further dives at the root.
    EXPECT_EQ(RunDiving(w, 20, 0, kDivingKind), 0);
    EXPECT_EQ(w.GetHeurStat(kDivingKind, 0), 3);
    EXPECT_TRUE(Take(w) == before);
}

INSTANTIATE_TEST_SUITE_P(Miplib3, DivingMiplib,
                         ::testing::Values("p0033", "p0201", "p0282", "mod008", "misc03", "stein27", "bell5", "vpm2",
                                           "lseu", "egout", "flugpl", "khb05250"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(Diving, SwitchedOffAtTheRootDoesNothing) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib("p0201");
    HeuristicWorld h(ProblemOf(*loaded.model));
    h.w.GetIntParams().Entry(VnlPrmIntMipRootHeuristicDiving).value = 0;
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    const NodeState before = Take(h.w);
    EXPECT_EQ(RunDiving(h.w, 0, 0, kDivingKind), 0);
    EXPECT_EQ(h.w.GetHeurStat(kDivingKind, 0), 0);
    EXPECT_TRUE(Take(h.w) == before);
}

TEST(Diving, UserStopGivesNineAndTimeStopEight) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    for (const int32_t expected : {9, 8}) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib("p0201");
        HeuristicWorld h(ProblemOf(*loaded.model));
        h.w.SetDbCounter(TreeWorker::DbIncumbent, DBL_MAX);
        ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
        const NodeState before = Take(h.w);
        if (expected == 9)
            h.world.root.SetInterrupt(true);
        else
            h.w.GetDbParams().Entry(VnlPrmDbMipTimeLimit).value = 1e-9;
        EXPECT_EQ(RunDiving(h.w, 0, 0, kDivingKind), expected);
        h.world.root.SetInterrupt(false);
        // One dive only: a stop is not followed by the other two.
        EXPECT_EQ(h.w.GetHeurStat(kDivingKind, 0), 1);
        EXPECT_TRUE(Take(h.w) == before);
    }
}

// The weights a dive gives the directions: 1 and 0.4 by default, 1 and -1e10
// when one direction is favoured. For any pair of scores of either sign the
// favoured direction's rank is the larger when the scores are equal (and,
// with a -1e10 weight, whatever they are); within one direction the ranks
// keep the order of the scores.
TEST(DiveDirectionRank, TheFavouredDirectionLeadsForScoresOfEitherSign) {
    const std::vector<double> scores = {-3.7, -1.0, -0.335, -1e-3, 0.0, 1e-3, 0.42, 1.0, 2.5};
    struct Weights {
        double favoured, other;
    };
    for (const Weights& wt : {Weights{1.0, 0.4}, Weights{1.0, -1e10}}) {
        SCOPED_TRACE(::testing::Message() << "weights " << wt.favoured << ", " << wt.other);
        for (const double a : scores) {
            if (a != 0.0) {
                EXPECT_GT(DiveDirectionRank(a, wt.favoured), DiveDirectionRank(a, wt.other)) << a;
            }
            for (const double b : scores) {
                if (wt.other < 0.0) {
                    EXPECT_GT(DiveDirectionRank(a, wt.favoured), DiveDirectionRank(b, wt.other)) << a << " " << b;
                }
                if (a < b) {
                    EXPECT_LT(DiveDirectionRank(a, wt.favoured), DiveDirectionRank(b, wt.favoured)) << a << " " << b;
                    EXPECT_LT(DiveDirectionRank(a, wt.other), DiveDirectionRank(b, wt.other)) << a << " " << b;
                }
            }
        }
    }
    // A positive score is scaled by the weight, a negative one divided.
    EXPECT_DOUBLE_EQ(DiveDirectionRank(2.0, 0.4), 0.8);
    EXPECT_DOUBLE_EQ(DiveDirectionRank(-2.0, 0.4), -5.0);
    EXPECT_DOUBLE_EQ(DiveDirectionRank(-2.0, -1e10), -1e10 - 2.0);
}

}  // namespace
}  // namespace mipsolver::test
