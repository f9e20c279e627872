// The scores a dive rounds by, on a worker whose branching tables hold no
// observation yet (an inference reads its stored zeros, a branch log its
// average of 1, every reference 1): the score
// without cost terms recomputed from its definition with the same random
// draws, the history weights back as they were after every call, and the
// random generator advanced by the call's draws (29, or 25 without cost).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HeuristicWorld.h"
#include "branchselect/BranchSelector.h"
#include "mip/domainprop/DomainProp.h"
#include "numeric/LcgRandom.h"

namespace mipsolver::test {
namespace {

WorkerProblem SmallIntegerProblem() {
    WorkerProblem p;
    p.AddRow(VnlBndUp, -1e30, 7.5);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -1.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 10.0, -2.0);
    p.entries = {{0, 0, 1.0}, {0, 1, 2.0}};
    return p;
}

double N(double x, double r) { return 1.0 - 1.0 / (x / r + 1.0); }

bool SameWeights(const HistoryWeights& a, const HistoryWeights& b) { return a == b; }

struct Case {
    int32_t column;
    bool down;
    double distance, width, fracScore;
};

TEST(DivingScore, WithoutCostMatchesItsDefinitionAndRestoresTheWeights) {
    HeuristicWorld h(SmallIntegerProblem());
    TreeWorker& w = h.w;
    const int32_t m = w.GetNumRows();
    // The candidate lists' means (their last elements) are the references.
    w.GetFracWidths().assign({2.0, 6.0, 4.0});
    w.GetFracScores().assign({0.2, 0.6, 0.4});
    const double widthRef = 4.0, fracScoreRef = 0.4;
    BranchSelector& selector = w.GetBranching();
    const HistoryWeights base = selector.GetHistoryWeights();
    const std::vector<Case> cases = {{0, true, 0.25, 1.0, 0.3},  {0, false, 0.75, 1.0, 0.3}, {1, true, 0.5, 10.0, 0.9},
                                     {1, false, 0.1, 3.0, 0.05}, {1, true, 1e-3, 100.0, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << (c.down ? " down " : " up ") << c.distance);
        const int32_t p = m + c.column;
        LcgRandom copy = w.GetEnv()->GetRandom();
        const double score = c.down ? w.DownScoreAlt(p, c.distance, c.width, c.fracScore)
                                    : w.UpScoreAlt(p, c.distance, c.width, c.fracScore);
        EXPECT_TRUE(SameWeights(selector.GetHistoryWeights(), base));
        // The same draws: two per perturbed weight in their order (the four
        // inference weights, the four branch-log weights, fractionality,
        // width, fractionality score, locks), then the score's own.
        const auto perturb = [&](double weight) {
            const double r1 = copy.NextDouble();
            const double r2 = copy.NextDouble();
            return weight * ((1.0 - 0.01 * r1) + 0.01 * r2);
        };
        double inference[4], branchLog[4];
        for (int k = 0; k < 4; ++k) inference[k] = perturb(base.inference[k]);
        for (int k = 0; k < 4; ++k) branchLog[k] = perturb(base.branchLog[k]);
        const double fractionality = perturb(base.fractionality);
        const double width = perturb(base.width);
        const double fracScore = perturb(base.fracScore);
        const double locks = perturb(base.locks);
        const double r = copy.NextDouble();
        const DomainProp& dp = w.GetDomainProp();
        const double lockScore =
            c.down ? dp.DownLockScore(p, w.GetNodeSolution()) : dp.UpLockScore(p, w.GetNodeSolution());
        // Without observations an inference reads 0 (its count counts as at
        // least one) and a branch log its average, 1, each against a
        // reference of 1; a selector that has not selected yet holds lock
        // references of 1.
        double S = 0.5 * base.branchPriority;
        for (int k = 0; k < 4; ++k) S += N(0.0, 1.0) * inference[k];
        for (int k = 0; k < 4; ++k) S -= N(1.0, 1.0) * branchLog[k];
        S += N(widthRef, c.width) * width;
        S += N(c.fracScore, fracScoreRef) * fracScore;
        S -= N(lockScore, 1.0) * locks;
        S += fractionality * (1.0 - 1.0 / (c.distance + 1.0));
        double expected = (1.0 + 0.01 * r) * S;
        // The binary factor scales a positive score and divides a negative one.
        if (c.column == 0) expected = expected >= 0.0 ? expected * 1.2 : expected / 1.2;
        EXPECT_NEAR(score, expected, 1e-12 * std::fabs(expected));
        // The call used exactly those 25 draws.
        EXPECT_EQ(w.GetEnv()->GetRandom().NextDouble(), copy.NextDouble());
    }
}

TEST(DivingScore, WithCostDrawsTwiceMoreForEachCostWeightAndRestoresTheWeights) {
    HeuristicWorld h(SmallIntegerProblem());
    TreeWorker& w = h.w;
    const int32_t p = w.GetNumRows() + 1;
    w.GetFracWidths().assign({5.0, 5.0});
    w.GetFracScores().assign({0.5, 0.5});
    BranchSelector& selector = w.GetBranching();
    const HistoryWeights base = selector.GetHistoryWeights();
    for (const bool down : {true, false}) {
        LcgRandom copy = w.GetEnv()->GetRandom();
        const double score = down ? w.DownScore(p, 0.3, 5.0, 0.5) : w.UpScore(p, 0.7, 5.0, 0.5);
        EXPECT_TRUE(std::isfinite(score));
        EXPECT_TRUE(SameWeights(selector.GetHistoryWeights(), base));
        for (int k = 0; k < 29; ++k) copy.NextDouble();
        EXPECT_EQ(w.GetEnv()->GetRandom().NextDouble(), copy.NextDouble()) << (down ? "down" : "up");
    }
    // With the same draws, the two forms differ by the cost terms only:
    // after a large observed gain of the column, the estimate term lowers
    // the score of the form that has it.
    w.GetPseudoCosts().UpdateDown(p, 50.0, 0.0, 0, false, 1.0);
    w.GetPseudoCosts().UpdateDown(w.GetNumRows(), 0.01, 0.0, 0, false, 1.0);
    LcgRandom start = w.GetEnv()->GetRandom();
    const double withCost = w.DownScore(p, 0.9, 5.0, 0.5);
    w.GetEnv()->GetRandom() = start;
    const double noCost = w.DownScoreAlt(p, 0.9, 5.0, 0.5);
    EXPECT_LT(withCost, noCost);
}

// A binary and an integer column alike in everything else (both in [0, 1],
// the same coefficient in the one row, the same LP value): with the same
// draws a binary's score is 1.2 times the integer's when that is positive and
// the integer's divided by 1.2 when it is negative, so the binary ranks above
// in either case. At the LP optimum the row is tight, so rounding either
// column up meets a lock (a negative score for a short rounding) and rounding
// down meets none.
TEST(DivingScore, ABinaryRanksAboveAnEqualIntegerForANegativeScore) {
    WorkerProblem p;
    p.AddRow(VnlBndUp, -1e30, 1.5);
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -1.0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 1.0, -1.0);
    p.entries = {{0, 0, 1.0}, {0, 1, 1.0}};
    HeuristicWorld h(p);
    ASSERT_EQ(h.Solve(), 5);
    TreeWorker& w = h.w;
    const int32_t m = w.GetNumRows();
    w.GetFracWidths().assign({1.0, 1.0});
    w.GetFracScores().assign({0.5, 0.5});
    struct Score {
        bool down, cost;
        double distance;
    };
    const std::vector<Score> cases = {{false, true, 0.01}, {false, false, 0.01}, {false, true, 0.3},
                                      {false, false, 0.5}, {true, true, 0.9},    {true, false, 0.5}};
    int32_t negatives = 0;
    for (const Score& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.down ? "down" : "up") << (c.cost ? " with cost " : " without cost ")
                                          << c.distance);
        const auto score = [&](int32_t column) {
            const int32_t q = m + column;
            if (c.cost) return c.down ? w.DownScore(q, c.distance, 1.0, 0.5) : w.UpScore(q, c.distance, 1.0, 0.5);
            return c.down ? w.DownScoreAlt(q, c.distance, 1.0, 0.5) : w.UpScoreAlt(q, c.distance, 1.0, 0.5);
        };
        const LcgRandom start = w.GetEnv()->GetRandom();
        const double binary = score(0);
        w.GetEnv()->GetRandom() = start;
        const double integer = score(1);
        ASSERT_NE(integer, 0.0);
        if (integer < 0.0) ++negatives;
        EXPECT_GT(binary, integer);
        const double expected = integer > 0.0 ? 1.2 * integer : integer / 1.2;
        EXPECT_NEAR(binary, expected, 1e-12 * std::fabs(expected));
    }
    // The table covers both signs: the four up roundings are negative.
    EXPECT_EQ(negatives, 4);
}

}  // namespace
}  // namespace mipsolver::test
