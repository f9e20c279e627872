/*
 * Checks whether an offered cut ends as a bound change, a stored cut or nothing, using a fake
 * worker that records the calls it receives. Most offers go through a helper that passes plain
 * arrays, one goes in as a sparse row. Where bounds matter, column types and bounds are set before
 * the offer, because rounding and tightening depend on them; the returned outcome is then compared
 * with node bounds, global bounds and the two pools. The remaining tests cover row violation, the
 * merging of round statuses and two separators that must leave everything unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeCutWorker.h"
#include "cuts/CutDelivery.h"
#include "model/BoundKey.h"

namespace mipsolver {
namespace {

using test::FakeCutWorker;

// The vectors are taken by value, so the mutable pointers handed on refer to copies that belong to
// this one call.
int32_t offer(FakeCutWorker& w, uint8_t key, double lower, double upper, std::vector<int32_t> idx,
              std::vector<double> val, bool localAllowed, bool isLocal, int32_t& count) {
    return OfferCutArrays(w, CutMethodMir, key, lower, upper, static_cast<int32_t>(idx.size()), idx.data(),
                          val.data(), localAllowed, isLocal, count);
}

TEST(CutDeliveryTest, AOneVariableCutBecomesABoundChange) {
    for (const bool atRoot : {false, true}) {
        FakeCutWorker w(4, 3);
        w.SetAtRoot(atRoot);
        w.SetColumn(1, VnlVarTypeInt, VnlBndRa, 0, 10);
        int32_t count = 0;
        // x1 >= 2.5 on an integer column is rounded up to 3. The cut is not local, so the global
        // bound moves with the node bound, at the root and below it.
        EXPECT_EQ(offer(w, VnlBndLo, 2.5, 0, {1}, {1}, true, false, count), OfferBoundChanged);
        EXPECT_EQ(w.GetLocalColBounds().GetLowerBounds()[1], 3);
        EXPECT_EQ(w.GetGlobalColBounds().GetLowerBounds()[1], 3);
        EXPECT_EQ(w.AddCutCalls(), 0);
        EXPECT_EQ(w.GetCutPool().GetNumCuts(), 0);
        // The same cut again changes nothing.
        EXPECT_EQ(offer(w, VnlBndLo, 2.5, 0, {1}, {1}, true, false, count), OfferNothing);
    }
}

TEST(CutDeliveryTest, ALocalOneVariableCutNeverMovesAGlobalBound) {
    for (const bool atRoot : {false, true}) {
        FakeCutWorker w(4, 3);
        w.SetAtRoot(atRoot);
        w.SetColumn(1, VnlVarTypeInt, VnlBndRa, 0, 10);
        int32_t count = 0;
        // -2x1 >= -7 is x1 <= 3.5, rounded to 3.
        EXPECT_EQ(offer(w, VnlBndLo, -7, 0, {1}, {-2}, true, true, count), OfferBoundChanged);
        EXPECT_EQ(w.GetLocalColBounds().GetUpperBounds()[1], 3);
        EXPECT_EQ(w.GetGlobalColBounds().GetUpperBounds()[1], 10);
        // The recorded calls are checked as well as the final bounds, because a global write that
        // happened to repeat the old value would not show in the bounds.
        for (const auto& call : w.Calls()) {
            EXPECT_FALSE(call.global);
            EXPECT_FALSE(call.alsoGlobal);
        }
    }
}

TEST(CutDeliveryTest, ContinuousBoundsNeedASignificantMove) {
    FakeCutWorker w(0, 2);
    w.SetColumn(0, VnlVarTypeCont, VnlBndRa, 0, 10);
    int32_t count = 0;
    // 9.95 would cut only 0.05 off a range of width 10 and is ignored, while 6.5 cuts off 3.5 and
    // is taken. The column is continuous, so 6.5 is stored unrounded.
    EXPECT_EQ(offer(w, VnlBndUp, 0, 9.95, {0}, {1}, false, false, count), OfferNothing);
    EXPECT_EQ(offer(w, VnlBndUp, 0, 6.5, {0}, {1}, false, false, count), OfferBoundChanged);
    EXPECT_DOUBLE_EQ(w.GetGlobalColBounds().GetUpperBounds()[0], 6.5);
    EXPECT_DOUBLE_EQ(w.GetLocalColBounds().GetUpperBounds()[0], 6.5);
}

TEST(CutDeliveryTest, LongerCutsGoToThePoolOfTheirKind) {
    FakeCutWorker w(2, 4);
    for (int32_t j = 0; j < 4; ++j) w.SetColumn(j, VnlVarTypeCont, VnlBndRa, 0, 10);
    int32_t count = 0;
    // This is x0 + 2 x2 >= 1. The next offer, 4 x2 + 2 x0 >= 2, is the same row doubled and listed
    // in another order, so neither scale nor order makes a cut new.
    EXPECT_EQ(offer(w, VnlBndLo, 1, 0, {0, 2}, {1, 2}, false, false, count), OfferCutStored);
    EXPECT_EQ(w.GetCutPool().GetNumCuts(), 1);
    EXPECT_EQ(w.GetCutPool().GetCutMethod(0), CutMethodMir);
    // A repeat is refused by the pool.
    EXPECT_EQ(offer(w, VnlBndLo, 2, 0, {2, 0}, {4, 2}, false, false, count), OfferNothing);
    EXPECT_EQ(offer(w, VnlBndLo, 1, 0, {1, 3}, {1, 1}, true, true, count), OfferCutStored);
    EXPECT_EQ(w.GetSecondCutPool().GetNumCuts(), 1);
    // x1 + x3 >= 1 over [0, 10] implies only x1 >= 1 - 10, so storing these cuts tightens no
    // bound.
    EXPECT_EQ(count, 0);
}

TEST(CutDeliveryTest, AnEmptyCutNeverReachesTheWorker) {
    FakeCutWorker w(1, 2);
    int32_t count = 0;
    EXPECT_EQ(offer(w, VnlBndLo, 1, 0, {}, {}, true, false, count), OfferNothing);
    EXPECT_EQ(w.AddCutCalls(), 0);
    EXPECT_TRUE(w.Calls().empty());
}

TEST(CutDeliveryTest, OfferCutTakesASparseRowAndCountsTheBoundsOfPostProcessing) {
    FakeCutWorker w(0, 3);
    for (int32_t j = 0; j < 3; ++j) w.SetColumn(j, VnlVarTypeInt, VnlBndRa, 0, 5);
    SparseVector<double> row(w.GetEnv(), 3, 1, true);
    row.Set(0, 1.0);
    row.Set(2, 1.0);
    int32_t count = 0;
    EXPECT_EQ(OfferCut(w, CutMethodGomory, row, VnlBndUp, 0, 1.5, true, false, count), OfferCutStored);
    // x0 + x2 <= 1 after rounding, which bounds both by 1.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(w.GetLocalColBounds().GetUpperBounds()[0], 1);
    EXPECT_EQ(w.GetLocalColBounds().GetUpperBounds()[2], 1);
    uint8_t key;
    double l;
    double u;
    // The pool holds the side 1.0 and not the offered 1.5, so rounding comes before storing.
    w.GetCutPool().GetCutBounds(0, key, l, u);
    EXPECT_EQ(key, VnlBndUp);
    EXPECT_DOUBLE_EQ(u, 1.0);
}

TEST(CutDeliveryTest, RowViolationUsesTheSidesOfTheKey) {
    FakeCutWorker w(0, 2);
    w.Values()[0] = 1.0;
    w.Values()[1] = 2.0;
    SparseVector<double> row(w.GetEnv(), 2, 1, true);
    row.Set(0, 1.0);
    row.Set(1, 1.0);  // activity 3
    const MipSolution& x = w.GetNodeSolution();
    EXPECT_EQ(RowViolation(VnlBndFr, 5, -5, row, x), 0.0);
    EXPECT_EQ(RowViolation(VnlBndLo, 5, 0, row, x), 2.0);
    EXPECT_EQ(RowViolation(VnlBndUp, 0, 2.5, row, x), 0.5);
    // With activity 3 the lower side is missed by 0.5 and the upper by 1.0; the result is the
    // larger miss, not their sum. A row inside both sides gives 0, never a negative slack.
    EXPECT_EQ(RowViolation(VnlBndRa, 3.5, 2.0, row, x), 1.0);
    EXPECT_EQ(RowViolation(VnlBndRa, 0, 10, row, x), 0.0);
}

TEST(CutDeliveryTest, TheRoundCombinesStatuses) {
    struct Case {
        int32_t running;
        int32_t status;
        int32_t result;
    };
    // The larger status wins, except that 3 replaces only a running 2: after 0 or 1 it is dropped.
    // So {0, 3} stays 0 and {2, 3} becomes 3, while 4 and 7 override what came before.
    const std::vector<Case> cases = {
        {0, 0, 0}, {0, 1, 1}, {2, 1, 2}, {0, 2, 2}, {1, 2, 2}, {3, 2, 3},
        {2, 3, 3}, {0, 3, 0}, {1, 3, 1}, {2, 4, 4}, {3, 7, 7}, {1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineCutRoundStatus(c.running, c.status), c.result) << c.running << " " << c.status;
    EXPECT_TRUE(EndsCutRound(4));
    EXPECT_TRUE(EndsCutRound(7));
    EXPECT_FALSE(EndsCutRound(3));
}

TEST(CutDeliveryTest, TheZeroHalfAndTwoMirEntriesDoNothing) {
    FakeCutWorker w(2, 2);
    int32_t cuts = 0;
    int32_t progress = 0;
    int32_t running = 0;
    running = CombineCutRoundStatus(running, SeparateZeroHalfCuts(w, 0, 10, 0x7fffffff, cuts, progress));
    running = CombineCutRoundStatus(running, SeparateTwoMirCuts(w, 3, 10, 0x7fffffff, cuts, progress));
    EXPECT_EQ(running, 0);
    EXPECT_EQ(cuts, 0);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(w.AddCutCalls(), 0);
    EXPECT_TRUE(w.Calls().empty());
}

}  // namespace
}  // namespace mipsolver
