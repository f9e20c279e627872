/*
 * Checks the pricing that mixes steepest edge and approximate steepest edge scores. Both parts
 * price the same basic positions and must hold the same number of candidates. On a factor with
 * enough fill, Choose scans the candidates and weighs both scores, tracking the largest of each;
 * on a sparse factor it takes the top of the steepest edge heap. Updates and permutations go
 * through the mixed object, which must move the shared basic values just once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ExcCapture.h"
#include "LuTestSupport.h"
#include "SimplexTestSupport.h"
#include "model/ReturnCode.h"
#include "simplex/SelectMixed.h"

namespace mipsolver::test {
namespace {

// Both parts and the mixed pricing over one world.
struct MixedWorld {
    explicit MixedWorld(SimplexWorld& w)
        : se(w), ase(w),
          mixed(&se.pricing, &ase.pricing, &w.world.env, w.simplex->Rows(), &w.prmDb, &w.rowView, &w.colView, &w.lu,
                &w.solution, 0.8, 0.2) {}
    // The two parts must stay ahead of mixed, whose constructor takes their addresses and is run
    // last.
    PricingWorld<SelectSteepestEdge> se;
    PricingWorld<SelectApproximateSteepestEdge> ase;
    SelectMixed mixed;
};

// A factorised basis of dense random columns: enough fill (g >= 3) for the
// scan to run.
struct DenseWorld {
    DenseWorld() : rng(5), columns(RandomColumns(30, 40, 20, rng)) {
        w = std::make_unique<SimplexWorld>(30, columns, std::vector<RowColElem>(30, RowColElem{VnlBndLo, 0.0, 0.0, kInf}),
                                           std::vector<RowColElem>(40, RowColElem{VnlBndLo, 0.0, 0.0, kInf}));
        std::vector<std::pair<int32_t, int32_t>> basic;
        const std::vector<int32_t> head = RandomHead(30, 40, 0.9, rng);
        for (int32_t p = 0; p < 30; ++p)
            if (head[p] >= 30) basic.emplace_back(p, head[p]);
        w->setBasic(basic);
        w->simplex->PrepareFactor();
        w->simplex->Refactor(true, false, true, nullptr, false);
        // The value 1 violates no bound, so the only candidates are the positions a test makes
        // negative.
        for (int32_t i = 0; i < 30; ++i) w->solution.GetXb()[i] = 1.0;
    }
    std::mt19937 rng;
    std::vector<Column> columns;
    std::unique_ptr<SimplexWorld> w;
};

TEST(SelectMixedTest, TheApproximateScoreCanOutweighTheHeapTop) {
    DenseWorld dw;
    SimplexWorld& w = *dw.w;
    // Below this fill ratio Choose would return the heap top, and the test would not reach the
    // scan.
    ASSERT_GE(RowPricing::FillRatio(w.lu, 30), 3.0);
    MixedWorld mw(w);
    const int32_t a = 4, b = 17;
    double* xb = w.solution.GetXb();
    xb[a] = xb[b] = -1.0;
    // a: tiny for the steepest edge, large for the approximate pricing.
    mw.se.pricing.GetWeights()[a] = 1e6;
    mw.ase.pricing.GetWeights()[a] = 1e-6;
    // Scores are computed from the weights, so both must be set before this call. For a, the
    // violation of 1 over sqrt(1e-6) gives an approximate score of 1000 before any bonus.
    mw.mixed.Rebuild(1e-6);
    ASSERT_EQ(mw.mixed.GetCandidateCount(), 2);
    ASSERT_EQ(mw.se.pricing.GetTop().TopId(), b);
    EXPECT_EQ(mw.se.pricing.Choose(), b);
    const double wa = mw.ase.pricing.GetCandidates().GetValue(a);
    EXPECT_GT(wa, 1000.0);
    EXPECT_EQ(mw.mixed.Choose(), a);
    EXPECT_EQ(mw.mixed.GetLastChoice(), a);
    // The maxima met: a was examined, and its approximate score is the
    // largest there is.
    EXPECT_EQ(mw.mixed.GetMaxASE(), wa);
    EXPECT_GE(mw.mixed.GetMaxSE(), 1.0);
    // The views set again: the maxima restart at 1.
    mw.mixed.SetViews(&w.rowView, &w.colView, false, 1e-6);
    EXPECT_EQ(mw.mixed.GetMaxSE(), 1.0);
    EXPECT_EQ(mw.mixed.GetMaxASE(), 1.0);
}

TEST(SelectMixedTest, SmallScoresLeaveTheMaximaAtOneAndASparseFactorTakesTheHeapTop) {
    DenseWorld dw;
    SimplexWorld& w = *dw.w;
    MixedWorld mw(w);
    double* xb = w.solution.GetXb();
    for (const int32_t i : {2, 9, 21}) xb[i] = -1e-3;  // scores of 1e-3 at most
    mw.mixed.Rebuild(1e-6);
    const int32_t choice = mw.mixed.Choose();
    // Random bonuses may decide among the three equal violations, so any of them is accepted.
    EXPECT_TRUE(choice == 2 || choice == 9 || choice == 21);
    EXPECT_EQ(mw.mixed.GetMaxSE(), 1.0);
    EXPECT_EQ(mw.mixed.GetMaxASE(), 1.0);

    ScoreWorld sw;
    MixedWorld sparse(sw.w);
    EXPECT_EQ(sparse.mixed.Choose(), -1);
    EXPECT_EQ(sparse.mixed.GetLastChoice(), -1);
    sw.w.solution.GetXb()[0] = 50.0;  // row 0 fixed at 1
    sw.w.solution.GetXb()[2] = -2.0;
    sparse.mixed.Rebuild(1e-6);
    EXPECT_EQ(sparse.mixed.Choose(), 0);
    // The heap top route records no last choice and no maxima: both stay at their start values
    // although the chosen row is violated by 49.
    EXPECT_EQ(sparse.mixed.GetLastChoice(), -1);
    EXPECT_EQ(sparse.mixed.GetMaxSE(), 1.0);
}

TEST(SelectMixedTest, PartsThatDisagreeAreAnInternalError) {
    ScoreWorld sw;
    MixedWorld mw(sw.w);
    // Pricing the row in one part alone gives it a candidate the other lacks, which Choose and the
    // count must both refuse.
    mw.se.pricing.PriceRow(1, 5.0, 1e-6);
    EXPECT_EQ(CodeOf([&] { mw.mixed.Choose(); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { mw.mixed.GetCandidateCount(); }), VnlRetPosBug);
}

TEST(SelectMixedTest, UpdatesMoveTheBasicValuesOnceAndKeepThePartsInStep) {
    ScoreWorld sw;
    SimplexWorld& w = sw.w;
    w.simplex->PrepareFactor();
    ASSERT_EQ(w.simplex->Refactor(true, false, true, nullptr, false), 0);
    MixedWorld mw(w);
    double* xb = w.solution.GetXb();
    SparseVector<double> rho(w.world.env, 4, PoolRows, true), alpha(w.world.env, 4, PoolRows, true);
    rho.AppendNew(0, -1.0);
    alpha.AppendNew(0, -1.0);
    alpha.AppendNew(2, 0.5);
    double acc = 0.0;
    for (const bool exact : {true, false}) {
        const double x0 = xb[0], x2 = xb[2];
        // Each basic value moves by alpha times the step of 2: -1 * 2 = -2 and 0.5 * 2 = 1. If
        // both parts applied the step, the changes would be -4 and 2.
        mw.mixed.UpdateWeights(false, rho, alpha, 0, 2.0, -1.0, 1.0, 1e-6, w.rowView.GetCosts(), w.colView.GetCosts(),
                               acc, exact);
        EXPECT_EQ(xb[0], x0 - 2.0);
        EXPECT_EQ(xb[2], x2 + 1.0);
        EXPECT_EQ(mw.mixed.GetCandidateCount(), mw.ase.pricing.GetCandidateCount());
    }
    // This compares pointers: the mixed pricing hands out the steepest edge part's own array.
    EXPECT_EQ(mw.mixed.GetWeights(), mw.se.pricing.GetWeights());
    EXPECT_EQ(mw.se.pricing.GetWeights()[0], 1.0);  // rhoNorm2 / alphaR^2
    // Permute moves the values once; both parts follow.
    const std::vector<double> before(xb, xb + 4);
    // The reversal is its own inverse, so moving the values a second time would put them back in
    // the old order and fail the check.
    const int32_t map[] = {3, 2, 1, 0};
    mw.mixed.Permute(map);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(xb[map[i]], before[i]);
    EXPECT_EQ(mw.se.pricing.GetRowIds()[3], 0);
    EXPECT_EQ(mw.ase.pricing.GetRowIds()[3], 0);
    // A pivot is logged by both parts.
    mw.mixed.RecordPivot(3, false, 1.0, 1, 7);
    EXPECT_EQ(mw.se.log.ToUpper().count[0], 1);
    EXPECT_EQ(mw.ase.log.ToUpper().count[0], 1);
}

}  // namespace
}  // namespace mipsolver::test
