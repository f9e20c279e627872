// The candidate and history scores against hand-computed sums, and the
// strong-branching limits of a selection for the edge cases of the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "branchselect/BranchSelector.h"
#include "numeric/LcgRandom.h"

namespace mipsolver {
namespace {

constexpr double kC = 0.5 * (1.0 - 0.85);

// The next draw of a generator, without advancing it.
double nextDraw(const LcgRandom& random) {
    LcgRandom copy = random;
    return copy.NextDouble();
}

// The score terms shared by the cases below: secondary measures at zero
// against zero references, branch weight, width and fractionality score at
// their references.
double commonTail() { return 0.5 * 0.05 * 1.0 + 0.5 * 0.05 * 0.5 + 0.5 * 1.0 + 0.5 * 1e-4 + 0.5 * 5e-4; }

TEST(BranchScores, RelativeAndSignedRatio) {
    EXPECT_EQ(BranchSelector::Relative(3.0, 3.0), 0.5);
    EXPECT_EQ(BranchSelector::Relative(0.0, 2.0), 0.0);
    EXPECT_NEAR(BranchSelector::Relative(3.0, 1.0), 0.75, 1e-15);
    struct Case {
        double a, b, q;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0},           // both replaced by 0.001
        {-0.5, 1.0, 1.5},          // (b - a) / b
        {2.0, 1.0, 0.5},           // b / a
        {1.0, -1.0, 0.5},          // -b / (a - b)
        {-2.0, -4.0, 0.5},         // a / b
        {0.0005, 0.002, 2.0},      // a raised to 0.001, then b / a
    };
    for (const Case& c : cases) EXPECT_NEAR(BranchSelector::SignedRatio(c.a, c.b), c.q, 1e-12) << c.a << " " << c.b;
    // N1 of Q(-0.5, 1) is 0.6.
    EXPECT_NEAR(1.0 - 1.0 / (BranchSelector::SignedRatio(-0.5, 1.0) + 1.0), 0.6, 1e-12);
}

TEST(BranchScores, HybridScoreAgainstHandSums) {
    BranchSelector s(nullptr);
    LcgRandom random(12345);
    struct Case {
        const char* name;
        int32_t rule;
        double frac, pcDown, pcUp;
        double expected;  // before the random factor
    };
    const double W0 = 1.2 * 1.005 * 1.005;
    const double frac05 = 1e-5 * (1.0 - 1.0 / 1.5);
    const Case cases[] = {
        // Estimates 0.5 = half the references: central term N(cand, ref) = 0.5.
        {"at the references", 0, 0.5, 1.0, 1.0,
         0.85 * W0 * 0.5 + (1.0 / 3.0) * kC * W0 + (1.0 / 3.0) * 0.5 * kC * W0 + commonTail() + frac05},
        // Both estimates above half their references: W drops to 1.1.
        {"weight drops to 1.1", 0, 0.5, 3.0, 3.0,
         0.85 * 1.1 * 0.9 + 0.6 * kC * 1.1 + 0.6 * 0.5 * kC * 1.1 + commonTail() + frac05},
        // The pseudocost rule: average form with the down estimate at the
        // floor, ten times the weight.
        {"pseudocost rule, average form", 4, 0.5, 0.0, 1.0,
         0.85 * 12.0 * BranchSelector::Relative(0.5 * 1e-7 + 0.25, 0.5) + 0.0 + (1.0 / 3.0) * 0.5 * kC * 12.0 +
             commonTail() + frac05},
        // Product form under rule 0 with the same inputs: one estimate above
        // 1e-6, so W = 1.2 * 1.005.
        {"product form", 0, 0.5, 0.0, 1.0,
         0.85 * 1.2 * 1.005 * BranchSelector::Relative(1e-7 * 0.5, 0.25) + (1.0 / 3.0) * 0.5 * kC * 1.2 * 1.005 +
             commonTail() + frac05},
        // Most infeasible: 10 * (1 - 1/1.5) at m = 0.5.
        {"max infeasible at a half", 2, 0.5, 1.0, 1.0,
         0.85 * W0 * 0.5 + (1.0 / 3.0) * kC * W0 + (1.0 / 3.0) * 0.5 * kC * W0 + commonTail() + 10.0 / 3.0},
        // Least infeasible: the fractionality term vanishes at m = 0.1.
        {"min infeasible at a tenth", 1, 0.1, 1.0, 1.0,
         0.85 * 1.2 * 1.005 * 1.005 * BranchSelector::Relative(0.1 * 0.9, 0.25) +
             BranchSelector::Relative(0.1, 1.0) * kC * W0 + BranchSelector::Relative(0.9, 1.0) * 0.5 * kC * W0 +
             commonTail()},
    };
    for (const Case& c : cases) {
        s.SetRule(c.rule);
        BranchScoreInputs in;
        in.frac = c.frac;
        in.pseudoCostDown = c.pcDown;
        in.pseudoCostUp = c.pcUp;
        const double r = nextDraw(random);
        const double got = s.HybridScore(in, random);
        EXPECT_NEAR(got, (1.0 + 0.01 * r) * c.expected, 1e-12) << c.name;
    }
    // The min-infeasibility term is negative beyond a tenth.
    s.SetRule(1);
    BranchScoreInputs far;
    far.frac = 0.5;
    const double atHalf = s.HybridScore(far, random);
    far.frac = 0.1;
    EXPECT_GT(s.HybridScore(far, random), atHalf);
}

TEST(BranchScores, GatesDrawsAndNearIntegralCandidates) {
    BranchSelector s(nullptr);
    LcgRandom random(7);
    BranchScoreInputs base;
    // A gated term with a zero reference contributes nothing.
    BranchScoreInputs gated = base;
    gated.implicationsADown = 5.0;
    gated.inferenceDown[2] = 9.0;
    gated.locksDown = 4.0;
    LcgRandom a = random, b = random;
    EXPECT_EQ(s.HybridScore(base, a), s.HybridScore(gated, b));
    // With the reference set, the implication term adds N(5, 5) * 0.5.
    gated.implicationsARef = 5.0;
    a = random;
    b = random;
    EXPECT_NEAR(s.HybridScore(gated, b) - s.HybridScore(base, a), (1.0 + 0.01 * nextDraw(random)) * 0.5 * 0.5,
                1e-12);
    // The central term draws four extra numbers only when its four
    // references are set.
    LcgRandom plain = random;
    s.HybridScore(base, plain);
    LcgRandom expectOne = random;
    expectOne.NextDouble();
    EXPECT_EQ(plain.NextDouble(), expectOne.NextDouble());
    BranchScoreInputs peaks = base;
    peaks.smoothedDownRef = peaks.smoothedUpRef = peaks.peakDownRef = peaks.peakUpRef = 1.0;
    LcgRandom five = random;
    s.HybridScore(peaks, five);
    LcgRandom expectFive = random;
    for (int i = 0; i < 5; ++i) expectFive.NextDouble();
    EXPECT_EQ(five.NextDouble(), expectFive.NextDouble());
    // A candidate within 100 tolInt of an integer keeps its sign and loses
    // five orders of magnitude.
    BranchScoreInputs near = base;
    near.frac = 1e-5;
    a = random;
    b = random;
    const double full = s.HybridScore(BranchScoreInputs{}, a);
    const double small = s.HybridScore(near, b);
    EXPECT_GT(small, 0.0);
    EXPECT_LT(small, full * 1e-4);
}

TEST(BranchScores, HistoryScoreAgainstHandSum) {
    BranchSelector s(nullptr);
    LcgRandom random(99);
    HistoryScoreInputs in;  // distance 1, width, fracScore and locks at their references
    in.pseudoCost = 1.0;
    in.pseudoCostRef = 1.0;
    const double expected = 0.5 * 1.0 - 0.5 * 0.5 + 0.5 * 0.05 + 0.5 * 1e-4 + 0.5 * 0.005 - 0.5 * 0.5 + 0.5 * 0.5;
    const double r = nextDraw(random);
    EXPECT_NEAR(s.HistoryScoreDown(in, random), (1.0 + 0.01 * r) * expected, 1e-12);
    // Branch-log values all count against the direction.
    in.branchLog[1] = 1.0;
    in.branchLogRef[1] = 1.0;
    const double r2 = nextDraw(random);
    EXPECT_NEAR(s.HistoryScoreUp(in, random), (1.0 + 0.01 * r2) * (expected - 0.5 * 0.3), 1e-12);
}

TEST(BranchScores, StrongBranchLimits) {
    struct Case {
        const char* name;
        StrongBranchLimitInputs in;
        int32_t Lmax, L, minTake, maxNoImprove, iterLimit, eta;
    };
    const auto make = [](int32_t rule, int32_t passes, int32_t n, bool root) {
        StrongBranchLimitInputs in;
        in.rule = rule;
        in.passes = passes;
        in.candidates = n;
        in.atRoot = root;
        in.rootIterations = 1000;
        return in;
    };
    StrongBranchLimitInputs deep = make(0, 0, 50, false);
    deep.solvedNodes = 200;
    deep.nodeFirstIterations = 1000 + 200 * 201;  // 4 * 40200 / 201 / 26 -> ceil(30.77) = 31
    deep.treeIterations = 100000;
    StrongBranchLimitInputs starved = make(0, 0, 50, false);
    starved.treeIterations = 20000;
    starved.strongIterations = 20000;  // budget 10000 below the iterations spent
    StrongBranchLimitInputs huge = make(0, 0, 5, true);
    huge.rootIterations = 1000000;
    StrongBranchLimitInputs deepNode = make(0, 0, 50, false);
    deepNode.depth = 10;
    deepNode.maxDepth = 10;  // (1 - 10/11 + 0.2) * 200 -> ceil(58.2) = 59
    const Case cases[] = {
        {"first selection at a node", make(0, 0, 50, false), 80, 25, 2, 6, 200, 6},
        {"first selection at the root", make(0, 0, 100, true), 80, 80, 2, 20, 75, 6},
        {"second selection", make(0, 1, 50, false), 32, 10, 2, 6, 200, 6},
        {"strong rule at the root", make(3, 0, 100, true), 400, 400, 20, 100, 60, 240},
        {"strong rule at a node", make(3, 0, 100, false), 400, 125, 20, 30, 200, 240},
        {"max infeasible at a node", make(2, 0, 50, false), 80, 0, 0, 6, 200, 6},
        {"min infeasible at the root", make(1, 0, 50, true), 80, 80, 0, 20, 118, 6},
        {"pseudocost rule at a node", make(4, 0, 50, false), 80, 0, 0, 6, 200, 6},
        {"few candidates keep them all", make(2, 0, 7, false), 80, 0, 7, 6, 200, 6},
        {"iteration ratio of a grown tree", deep, 80, 25, 2, 6, 31, 6},
        {"spent budget reduces the auto rule", starved, 80, 2, 2, 6, 200, 1},
        {"iteration limit clamps at 500", huge, 80, 80, 5, 20, 500, 6},
        {"deep node shortens the limit", deepNode, 80, 25, 2, 6, 59, 6},
    };
    for (const Case& c : cases) {
        const StrongBranchLimits l = BranchSelector::ComputeLimits(c.in);
        EXPECT_EQ(l.maxCandidatesRoot, c.Lmax) << c.name;
        EXPECT_EQ(l.candidates, c.L) << c.name;
        EXPECT_EQ(l.minTake, c.minTake) << c.name;
        EXPECT_EQ(l.maxNoImprove, c.maxNoImprove) << c.name;
        EXPECT_EQ(l.iterLimit, c.iterLimit) << c.name;
        EXPECT_EQ(l.reliability, c.eta) << c.name;
        EXPECT_GE(l.iterLimit, 20) << c.name;
        EXPECT_LE(l.iterLimit, 500) << c.name;
    }
    // Re-check age: only every hundredth solved node (or under the strong
    // rule), clamped to [100, 800].
    StrongBranchLimitInputs in = make(0, 0, 50, false);
    in.solvedNodes = 5;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).recheckAge, std::numeric_limits<double>::infinity());
    in.solvedNodes = 99;
    in.aliveNodes = 1000;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).recheckAge, 100.0);
    in.aliveNodes = 20000;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).recheckAge, 800.0);
    in.aliveNodes = 5901;
    EXPECT_DOUBLE_EQ(BranchSelector::ComputeLimits(in).recheckAge, 300.0);
    // Budget of a grown tree: four times the tree's iterations per solved node.
    in = make(0, 0, 50, false);
    in.solvedNodes = 100;
    in.treeIterations = 10000;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).budget, 400);
    in.diving = true;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).budget, 130);
    // A child's propagation may walk the LP's entries three times and each
    // column once more.
    in.lpNonzeros = 120;
    in.columns = 30;
    EXPECT_EQ(BranchSelector::ComputeLimits(in).workLimit, 390);
}

TEST(BranchScores, StrongBranchingOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> unexplored, unreliable;
        int32_t limit;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {"one unexplored, three unreliable, limit 3", {{7, 1.0}}, {{1, 0.5}, {2, 2.0}, {3, 1.0}}, 3, {7, 2, 3}},
        {"unexplored first, alternating", {{4, 1.0}, {5, 3.0}}, {{6, 2.0}, {8, 9.0}}, 10, {5, 8, 4, 6}},
        {"equal scores keep their list order", {{1, 1.0}, {2, 1.0}, {3, 1.0}}, {}, 2, {1, 2}},
        {"only unreliable ones", {}, {{9, 0.1}, {3, 0.2}}, 5, {3, 9}},
        {"limit 0 takes none", {{1, 1.0}}, {{2, 1.0}}, 0, {}},
    };
    for (const Case& c : cases) {
        auto unexplored = c.unexplored;
        auto unreliable = c.unreliable;
        std::vector<int32_t> order;
        BranchSelector::BuildStrongOrder(unexplored, unreliable, c.limit, 2, order);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

}  // namespace
}  // namespace mipsolver
