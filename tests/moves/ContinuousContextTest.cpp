// The continuous context: trial evaluation without side effects, clamped
// steps, projected directions at the bounds, the rotation of the vectors, the
// conjugate and limited-memory directions and the rotating window.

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

// Each test builds a small separable quadratic whose gradient is 2 (x_i - i), commits a point,
// then calls the context's steps directly and checks results worked out by hand. Vectors such as
// d, g and gPrev are often overwritten between calls, so one step can be tested without the ones
// that normally feed it. The committed point has to be loaded with readPoint before a step or
// direction is computed from it. Trial values stay pending in the graph until a rollback or
// commit.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// n decisions on [0, 10] and the objective sum of (x_i - i)^2.
std::vector<uint32_t> buildSeparable(ContinuousState& s, uint32_t n, bool maximise = false) {
    std::vector<uint32_t> x;
    std::vector<uint32_t> squares;
    for (uint32_t i = 0; i < n; ++i) {
        x.push_back(s.b.floatDecision(0, 10));
        // The constant is added to the weighted sum, so passing -i gives (x_i - i)^2, which is
        // zero at x_i = i.
        squares.push_back(s.nodes.square(s.nodes.weightedSum({x.back()}, {1.0}, -static_cast<double>(i))));
    }
    // Direction 1 marks a maximised objective; the sum itself is not negated, so only the
    // context's adjusted value changes sign.
    s.b.objective(s.nodes.sum(squares), maximise ? 1 : 0);
    return x;
}

TEST(ContinuousContextTest, TentativeEvaluationLeavesTheCommittedStateAlone) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 2, true);
    s.build();
    s.commitDoubles({{x[0], 3}, {x[1], 3}});
    ContinuousContext& c = *s.context;
    EXPECT_EQ(c.committedObjective(), -(9.0 + 4.0)) << "maximised: minus the value";
    // The second pass would fail if the first trial had left a value or a changed decision behind.
    for (int twice = 0; twice < 2; ++twice) {
        c.setDecision(x[0], 1);
        EXPECT_EQ(c.evaluateTentative(), -(1.0 + 4.0));
        EXPECT_EQ(s.objectiveValue(), 13.0);
        EXPECT_EQ(s.dag->doubleValue(x[0]), 3.0);
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    }
}

TEST(ContinuousContextTest, StepsAndCommitsAreClampedIntoTheBounds) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 2);
    s.build();
    s.commitDoubles({{x[0], 5}, {x[1], 5}});
    ContinuousContext& c = *s.context;
    c.readPoint();
    c.d = {1.0, -2.0};
    // The targets are 5 + 4 * 1 = 9 and 5 + 4 * (-2) = -3, and the second is clamped to 0.
    c.applyStep(4);
    EXPECT_EQ(s.dag->doubleTValue(x[0]), 9.0);
    EXPECT_EQ(s.dag->doubleTValue(x[1]), 0.0) << "overshoots the lower bound";
    // The step is still pending here; without the rollback x[1] would enter the next commit at 0
    // instead of 5.
    s.dag->rollback();
    // The request for 12 is cut to 10, and the returned objective is (10 - 0)^2 + (5 - 1)^2.
    EXPECT_EQ(c.commitDecision(x[0], 12), 100.0 + 16.0);
    EXPECT_EQ(s.dag->doubleValue(x[0]), 10.0);
}

TEST(ContinuousContextTest, ProjectionDropsWhatPushesThroughTheBoundItSitsOn) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 5);
    s.build();
    // Two decisions sit on the lower bound, one on the upper and one inside; x[1] is only 1e-9
    // above its bound, which does not count as sitting on it, so its -2 survives.
    s.commitDoubles({{x[0], 0}, {x[1], 1e-9}, {x[2], 10}, {x[3], 4}, {x[4], 0}});
    ContinuousContext& c = *s.context;
    c.readPoint();
    c.d = {-1.0, -2.0, 3.0, kNaN, 0.5};
    c.projectDirection();
    EXPECT_EQ(c.d, (std::vector<double>{0.0, -2.0, 0.0, 0.0, 0.5}));
    // The norms describe the projected direction: 2^2 + 0.5^2 = 4.25, without the dropped entries.
    EXPECT_EQ(c.normD2, 4.25);
    EXPECT_EQ(c.maxAbsD, 2.0);
    // Infinite and NaN entries are replaced by zero before the norms are taken, leaving 9 + 1 =
    // 10.
    c.g = {kInf, -3.0, kNaN, 1.0, 0.0};
    c.gradientNorms();
    EXPECT_EQ(c.g, (std::vector<double>{0.0, -3.0, 0.0, 1.0, 0.0}));
    EXPECT_EQ(c.normG2, 10.0);
    EXPECT_EQ(c.maxAbsG, 3.0);
}

TEST(ContinuousContextTest, RotationMakesTheStepsVectorsThePreviousOnes) {
    ContinuousState s;
    buildSeparable(s, 1);
    s.build();
    ContinuousContext& c = *s.context;
    c.x = {1};
    c.xPrev = {2};
    c.g = {3};
    c.gPrev = {4};
    c.gNew = {5};
    c.d = {6};
    c.dPrev = {7};
    // d and dPrev trade contents, so d holds the older direction afterwards and must be recomputed
    // before it is used as a step.
    c.rotateVectors();
    EXPECT_EQ(c.xPrev, std::vector<double>{1});
    EXPECT_EQ(c.gPrev, std::vector<double>{3});
    EXPECT_EQ(c.g, std::vector<double>{5});
    EXPECT_EQ(c.dPrev, std::vector<double>{6});
    EXPECT_EQ(c.d, std::vector<double>{7});
}

// Hestenes-Stiefel bounded by Dai-Yuan, never negative; steepest descent the
// first time.
TEST(ContinuousContextTest, ConjugateDirection) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 2);
    s.build();
    s.commitDoubles({{x[0], 3}, {x[1], 5}});
    ContinuousContext& c = *s.context;
    c.readPoint();
    // With no previous direction the result is -g; the call evaluates the gradient itself, since
    // only the point was read.
    c.conjugateDirection();
    EXPECT_TRUE(c.hasPreviousDirection);
    EXPECT_EQ(c.d, (std::vector<double>{-6.0, -8.0}));  // g = 2 (x_i - i)
    c.gPrev = {4.0, 4.0};
    c.dPrev = {-1.0, -2.0};
    c.conjugateDirection();
    // y = g - gPrev = (2, 4): num = 12 + 32 = 44, den = -2 - 8 = -10;
    // min(-4.4, 100 / -10 = -10) = -10, then max(-10, 0) = 0.
    EXPECT_EQ(c.d, (std::vector<double>{-6.0, -8.0}));
    // This previous pair gives a positive beta, so the old direction now contributes: d = beta *
    // dPrev - g.
    c.gPrev = {0.0, 0.0};
    c.dPrev = {1.0, 2.0};
    c.conjugateDirection();
    // y = g: num = 100, den = 6 + 16 = 22, min(100/22, 100/22) = 4.545...
    const double beta = 100.0 / 22.0;
    EXPECT_DOUBLE_EQ(c.d[0], beta * 1.0 - 6.0);
    EXPECT_DOUBLE_EQ(c.d[1], beta * 2.0 - 8.0);
}

TEST(ContinuousContextTest, PairMemoryKeepsTheNewestPairsOldestFirst) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 2);
    s.build();
    ContinuousContext& c = *s.context;
    c.initMemory();
    s.commitDoubles({{x[0], 1}, {x[1], 1}});
    for (int step = 1; step <= 4; ++step) {
        c.readPoint();
        c.derivativeEngine->gradient();
        c.setDecision(x[0], 1 + step);
        c.setDecision(x[1], 1 + 2 * step);
        c.propagateTrial();
        c.derivativeEngine->tentativeGradient();
        // The pair is stored while the trial is pending, when both ends of the step are available:
        // x and g from before it, the trial values and tentative gradient from after it.
        c.storePair();
        s.dag->commit();
        EXPECT_EQ(c.k, std::min(step, 3));
    }
    // Pairs of steps 2, 3 and 4: S = (1, 2) each time; Y = 2 S.
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(c.S[j], (std::vector<double>{1.0, 2.0})) << j;
        EXPECT_EQ(c.Y[j], (std::vector<double>{2.0, 4.0})) << j;
        EXPECT_EQ(c.rho[j], 1.0 / 10.0) << j;
    }
    // The last pair's point and gradient became the previous ones.
    EXPECT_EQ(c.xPrev, (std::vector<double>{4.0, 7.0}));
    EXPECT_EQ(c.g, (std::vector<double>{2 * 5.0, 2 * 8.0}));
    // On this quadratic (Hessian 2 I) the two-loop direction is the Newton step.
    c.readPoint();
    // Here g = (10, 16) is not parallel to S = (1, 2), so the result also depends on the initial
    // scaling. S.Y / Y.Y = 10 / 20 = 1/2 is the exact inverse Hessian, which gives d = (-5, -8).
    c.lbfgsDirection();
    EXPECT_DOUBLE_EQ(c.d[0], -(5.0 - 0.0));
    EXPECT_DOUBLE_EQ(c.d[1], -(9.0 - 1.0));
}

TEST(ContinuousContextTest, WindowsRotateOverTheDecisionsInClassOrder) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 7);
    s.build();
    ContinuousContext& c = *s.context;
    // Each start is the previous one plus 3, modulo 7: 0, 3, 6, then 9 - 7 = 2. The third window
    // wraps past the last decision.
    const std::vector<std::vector<uint32_t>> expected = {{0, 1, 2}, {3, 4, 5}, {6, 0, 1}, {2, 3, 4}};
    for (const std::vector<uint32_t>& window : expected) {
        c.coordinateWindow->advance(3);
        c.coordinateWindow->exchange();
        ASSERT_EQ(c.active, 3u);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(c.decisions[i], x[window[i]]);
        c.active = c.n;
        // A second exchange undoes the first, restoring the full order before the next window is
        // taken.
        c.coordinateWindow->exchange();
        EXPECT_EQ(c.decisions, x);
    }
}

}  // namespace
}  // namespace tarvek
