// The step searches along a direction, the strategy scores and the
// one-dimensional strategies of the coordinate search.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "moves/DerivativeEngine.h"
#include "moves/LineSearch.h"
#include "ContinuousTestSupport.h"

namespace tarvek {
namespace {

using testing::ContinuousState;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One decision x on [lo, hi] and the objective (x - centre)^2, committed at
// start, with the direction d.
struct OneDimension {
    ContinuousState s;
    uint32_t x;
    ContinuousContext* c = nullptr;
    LineSearch* search = nullptr;

    OneDimension(double lo, double hi, double centre, double start, double direction) {
        x = s.b.floatDecision(lo, hi);
        s.b.objective(s.nodes.square(s.nodes.weightedSum({x}, {1.0}, -centre)));
        s.build();
        c = s.context.get();
        search = c->lineSearch.get();
        s.commitDoubles({{x, start}});
        c->readPoint();
        c->derivativeEngine->gradient();
        c->d = {direction};
        c->projectDirection();
        search->prepare();
    }
    bool nothingSet() const { return s.dag->propagation().changedDecisions().empty(); }
    double trialValue() const { return s.dag->doubleTValue(x); }
};

// Trials at 1, 2, 4, 8 improve towards 7, 16 does not: the last improving
// step is left set, not yet propagated.
TEST(LineSearchTest, ExpandingSearchDoublesWhileTrialsImprove) {
    OneDimension o(0, 100, 7, 0, 1);
    o.search->t0 = 1e-4;
    ASSERT_TRUE(o.search->expandingSearch());
    EXPECT_EQ(o.search->t0, 8.0);
    EXPECT_EQ(o.trialValue(), 8.0);
    EXPECT_EQ(o.c->f0, 1.0);
    EXPECT_EQ(o.c->f1, 81.0);
    EXPECT_EQ(o.s.dag->propagation().propagatedLevel(), 0u);
}

// Every trial of a pass improving used to end the search with nothing set.
TEST(LineSearchTest, ExpandingSearchKeepsTheLastStepWhenEveryTrialImproves) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 1000);
    s.b.objective(s.nodes.weightedSum({x}, {-1.0}));
    s.build();
    ContinuousContext& c = *s.context;
    c.readPoint();
    c.d = {1};
    c.projectDirection();
    c.lineSearch->t0 = 1e-12;
    ASSERT_TRUE(c.lineSearch->expandingSearch());
    const double last = 1e-8 * std::ldexp(1.0, 29);  // the 30th trial's step
    EXPECT_EQ(c.lineSearch->t0, last);
    EXPECT_NEAR(s.dag->doubleTValue(x), last, 1e-9 * last);
}

// Uphill: five passes of one failing trial each, then a smaller restart
// step, 0.1 / 1000 the first time, back to 0.1 once below 1e-8.
TEST(LineSearchTest, ExpandingSearchThatNeverImprovesShrinksItsRestartStep) {
    OneDimension o(-10, 10, 0, 1, 2);
    ASSERT_EQ(o.search->baseStep, 0.1);
    const double expected[] = {1e-4, 1e-7, 0.1};
    for (double base : expected) {
        o.c->evaluations = 0;
        o.search->t0 = 1;
        EXPECT_FALSE(o.search->expandingSearch());
        EXPECT_EQ(o.c->evaluations, 5u);
        EXPECT_DOUBLE_EQ(o.search->baseStep, base);
        EXPECT_DOUBLE_EQ(o.search->t0, base / 2);
        EXPECT_TRUE(o.nothingSet());
    }
}

TEST(LineSearchTest, ArmijoBacktracking) {
    {
        OneDimension o(-10, 10, 0, 1, -1);
        o.search->t = 1;
        ASSERT_TRUE(o.search->armijoBacktracking());
        EXPECT_EQ(o.trialValue(), 0.0);
        EXPECT_EQ(o.s.dag->doubleTValue(o.s.dag->graph().objectives[0]), 0.0) << "left propagated";
        o.s.dag->rollback();
    }
    {
        OneDimension o(-10, 10, 0, 1, 1);  // uphill: never enough decrease
        o.search->t = 1;
        EXPECT_FALSE(o.search->armijoBacktracking());
        EXPECT_EQ(o.search->t, std::ldexp(1.0, -30));
        EXPECT_TRUE(o.nothingSet());
    }
}

// Near a minimum of 1e6 + (x - 7)^2 the decrease any step can give is far
// below what the objective's 37 significant bits show: after the first
// failing trial the search gives up instead of halving 30 times. Uphill (a
// slope that is no descent) it still halves 30 times, as above.
TEST(LineSearchTest, ArmijoBacktrackingStopsWhereNoDecreaseCanShow) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 100);
    s.b.objective(s.nodes.weightedSum({s.nodes.square(s.nodes.weightedSum({x}, {1.0}, -7.0))}, {1.0}, 1e6));
    s.build();
    ContinuousContext& c = *s.context;
    s.commitDoubles({{x, 7.0 + 1e-6}});
    c.readPoint();
    c.derivativeEngine->gradient();
    c.d = {-c.g[0]};
    c.projectDirection();
    c.lineSearch->prepare();
    ASSERT_LT(c.lineSearch->slope0, 0.0);
    c.lineSearch->t = 1e6;
    c.evaluations = 0;
    EXPECT_FALSE(c.lineSearch->armijoBacktracking());
    EXPECT_EQ(c.lineSearch->t, 5e5) << "one trial";
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
}

// From 3 along -g = -6 with t = 1: the trial at -3 gives no decrease, the
// bisection (and the cubic search, whose interpolation is undefined there)
// tries 0, where both Wolfe conditions hold.
TEST(LineSearchTest, WolfeAndCubicSearchesStopWhereBothConditionsHold) {
    for (bool cubic : {false, true}) {
        OneDimension o(-10, 10, 0, 3, -6);
        o.search->t = 1;
        ASSERT_TRUE(cubic ? o.search->cubicSearch() : o.search->wolfeBisection()) << cubic;
        EXPECT_EQ(o.search->t, 0.5) << cubic;
        EXPECT_EQ(o.trialValue(), 0.0) << cubic;
        EXPECT_EQ(o.c->f1, 0.0) << cubic;
        o.s.dag->rollback();
    }
}

TEST(LineSearchTest, ScoresAndTheChoiceAmongThem) {
    OneDimension o(-10, 10, 0, 3, -6);
    ContinuousContext& c = *o.c;
    LineSearch& search = *o.search;
    std::vector<double> scores(LineSearch::kStrategies, kInf);
    // Untried entries come first, in index order.
    for (uint32_t k = 0; k < LineSearch::kStrategies; ++k) {
        EXPECT_EQ(LineSearch::bestIndex(scores), k);
        c.f0 = 2;
        c.f1 = 1;
        c.evaluations = 10;
        search.recordScore(k, scores);
        EXPECT_DOUBLE_EQ(scores[k], (1.0 / 3.0) / 10) << k;
    }
    // A zero-work attempt divides by 1, never by 0.
    c.evaluations = 0;
    search.recordScore(2, scores);
    EXPECT_DOUBLE_EQ(scores[2], 1.0 / 3.0);
    EXPECT_EQ(LineSearch::bestIndex(scores), 2u);
    // Nothing gained, or both values 0: a random score below 1e-16.
    const struct {
        double f0;
        double f1;
    } idle[] = {{0, 0}, {1, 1}, {1, 2}};
    for (const auto& i : idle) {
        const uint32_t before = *c.seed;
        c.f0 = i.f0;
        c.f1 = i.f1;
        search.recordScore(2, scores);
        EXPECT_NE(*c.seed, before);
        EXPECT_GE(scores[2], 0.0);
        EXPECT_LT(scores[2], 1e-16);
    }
    // A NaN score never wins.
    EXPECT_EQ(LineSearch::bestIndex({0.1, 0.3, kNaN, 0.3, 0.2}), 1u);
}

// --- Coordinate strategies ---

// One decision x on [0, 1], the objective (x - centre)^2, committed at start.
struct Coordinate {
    ContinuousState s;
    uint32_t x;
    ContinuousContext* c = nullptr;

    Coordinate(double centre, double start) {
        x = s.b.floatDecision(0, 1);
        s.b.objective(s.nodes.square(s.nodes.weightedSum({x}, {1.0}, -centre)));
        s.build();
        c = s.context.get();
        s.commitDoubles({{x, start}});
        c->evaluations = 0;
    }
    double value() { return s.dag->doubleValue(x); }
};

TEST(LineSearchTest, PatternStepOnAFlatObjectiveRestoresAndShrinks) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 1);
    const uint32_t y = s.b.floatDecision(0, 1);
    s.b.objective(s.nodes.square(y));
    s.build();
    s.commitDoubles({{x, 0.5}, {y, 0}});
    LineSearch& search = *s.context->lineSearch;
    search.runStrategy(0);
    EXPECT_EQ(s.dag->doubleValue(x), 0.5);
    EXPECT_DOUBLE_EQ(search.steps[0], 0.02);
    EXPECT_DOUBLE_EQ(search.steps[1], 0.02) << "y at its optimum and lower bound";
}

// After the improving step to 0.1, the first extra trial (0.2) improves and
// the second (0.3) does not: the decision ends at 0.2.
TEST(LineSearchTest, ExpandStopsAtTheLastPointThatDidNotWorsen) {
    Coordinate o(0.22, 0);
    o.c->lineSearch->runStrategy(0);
    EXPECT_NEAR(o.value(), 0.2, 1e-12);
}

// A step along the derivative that no halving makes better: the decision
// returns to its value, the objective to f0.
TEST(LineSearchTest, ShrinkWithoutImprovementRestoresTheValue) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 1);
    const uint32_t below = s.b.binary(kindDoubleLt, x, s.b.doubleConstant(0.5));
    const uint32_t f = s.b.node(kindDoubleIf, {below, s.nodes.weightedSum({x}, {1.0}, 10.0), s.nodes.sum({x})});
    s.b.objective(f);
    s.build();
    s.commitDoubles({{x, 0.5 + 1e-6}});
    const double start = s.dag->doubleValue(x);
    s.context->evaluations = 0;
    s.context->lineSearch->runStrategy(1);
    EXPECT_EQ(s.dag->doubleValue(x), start);
    EXPECT_EQ(s.objectiveValue(), start);
    // The derivative, the step, 15 halvings and the way back.
    EXPECT_EQ(s.context->evaluations, 2u + 1 + 15 + 1);
}

// On the lower bound the bracket's low end is the current value: two trial
// commits (mid, high), then the vertex, then one extra trial and the way back.
TEST(LineSearchTest, ThreePointParabolaFromTheLowerBound) {
    Coordinate o(0.3, 0);
    o.c->lineSearch->runStrategy(3);
    EXPECT_NEAR(o.value(), 0.3, 1e-9);
    EXPECT_EQ(o.c->evaluations, 5u);
}

TEST(LineSearchTest, NewtonParabolaJumpsToTheVertex) {
    Coordinate o(0.3, 0.8);
    o.c->lineSearch->runStrategy(4);
    EXPECT_NEAR(o.value(), 0.3, 1e-9);
    // The second-order sweep, the vertex, one extra trial and the way back.
    EXPECT_EQ(o.c->evaluations, 4u + 3);
}

}  // namespace
}  // namespace tarvek
