// The derivative engine: directions of the adjusted objective, decisions
// the objective does not depend on, one-sided differences at the bounds, the
// difference step, the work it counts, and sweeps that leave nothing behind.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "moves/DerivativeEngine.h"
#include "moves/FloatGradient.h"
#include "ContinuousTestSupport.h"

namespace tarvek {
namespace {

using testing::ContinuousState;

// Every entry the sweeps use is clear again.
void expectClear(const DerivativeSweep& sweep) {
    for (uint32_t i = 0; i < sweep.first.size(); ++i) {
        ASSERT_EQ(sweep.first[i], 0.0) << i;
        ASSERT_EQ(sweep.second[i], 0.0) << i;
        ASSERT_FALSE(sweep.visited.test(i)) << i;
    }
    for (const auto& queue : sweep.queues) ASSERT_TRUE(queue.empty());
    ASSERT_TRUE(sweep.touched.empty());
}

TEST(DerivativeEngineTest, MaximisedObjectiveGivesTheDerivativesOfItsOpposite) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(-10, 10);
    s.b.objective(s.nodes.square(x), 1);
    s.build();
    s.commitDoubles({{x, 3}});
    DerivativeEngine& engine = *s.context->derivativeEngine;
    engine.gradient();
    EXPECT_EQ(s.context->g[0], -6.0);
    EXPECT_EQ(engine.partialDerivative(0), -6.0);
    EXPECT_EQ(engine.partialDerivatives2(0), (std::pair<double, double>{-6.0, -2.0}));
    EXPECT_EQ(s.context->committedObjective(), -9.0);
}

TEST(DerivativeEngineTest, DecisionOutsideTheObjectiveHasDerivativeZero) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(-10, 10);
    const uint32_t y = s.b.floatDecision(-10, 10);
    s.b.objective(s.nodes.square(x));
    s.b.node(kindDoubleExp, {y});  // y's only user is no part of the objective
    s.build();
    s.commitDoubles({{x, 2}, {y, 1}});
    DerivativeEngine& engine = *s.context->derivativeEngine;
    engine.gradient();
    EXPECT_EQ(s.context->g[1], 0.0);
    EXPECT_EQ(engine.partialDerivative(1), 0.0);
    EXPECT_EQ(engine.partialDerivatives2(1), (std::pair<double, double>{0.0, 0.0}));
    expectClear(engine.sweep());
}

TEST(DerivativeEngineTest, ConsecutiveSweepsAgreeAndLeaveTheStorageClear) {
    ContinuousState s;
    const std::vector<uint32_t> x = testing::buildRosenbrock(s, 6);
    s.build();
    std::vector<std::pair<uint32_t, double>> point;
    for (size_t i = 0; i < x.size(); ++i) point.push_back({x[i], 0.3 * static_cast<double>(i) - 0.7});
    s.commitDoubles(point);
    DerivativeEngine& engine = *s.context->derivativeEngine;
    engine.gradient();
    expectClear(engine.sweep());
    const std::vector<double> first = s.context->g;
    engine.gradient();
    EXPECT_EQ(s.context->g, first);
    for (uint32_t k = 0; k < x.size(); ++k) {
        const double d = engine.partialDerivative(k);
        expectClear(engine.sweep());
        EXPECT_NEAR(d, first[k], 1e-9 * std::max(1.0, std::fabs(d))) << k;
        EXPECT_NEAR(engine.partialDerivatives2(k).first, d, 1e-9 * std::max(1.0, std::fabs(d))) << k;
        expectClear(engine.sweep());
    }
    s.context->setDecision(x[0], 1.0);
    s.context->propagateTrial();
    engine.tentativeGradient();
    expectClear(engine.sweep());
    s.dag->rollback();
}

TEST(DerivativeEngineTest, WorkIsCountedPerDecisionAndPerSweep) {
    ContinuousState s;
    const std::vector<uint32_t> x = testing::buildRosenbrock(s, 4);
    s.build();
    ContinuousContext& c = *s.context;
    c.evaluations = 0;
    c.derivativeEngine->gradient();
    EXPECT_EQ(c.evaluations, 8u);
    c.derivativeEngine->partialDerivative(1);
    EXPECT_EQ(c.evaluations, 10u);
    c.derivativeEngine->partialDerivatives2(1);
    EXPECT_EQ(c.evaluations, 14u);
    c.setDecision(x[0], 0.5);
    EXPECT_EQ(c.evaluations, 15u);
    s.dag->rollback();
    EXPECT_EQ(c.totalEvaluations, 15u);
}

// One-sided quotients at the bounds, central ones inside; h is the step.
TEST(DerivativeEngineTest, CentralDifferenceIsOneSidedAtTheBounds) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 2);
    s.b.objective(s.nodes.square(x));
    s.build();
    DerivativeEngine& engine = *s.context->derivativeEngine;
    const struct {
        double at;
        double expected;
    } cases[] = {
        {2.0, (4 - 1.9 * 1.9) / 0.1},  // backward at the upper bound
        {0.0, (0.1 * 0.1 - 0) / 0.1},  // forward at the lower bound
        {1.0, 2.0},                    // central inside
    };
    for (const auto& c : cases) {
        s.commitDoubles({{x, c.at}});
        EXPECT_NEAR(engine.centralDifference(x, s.context->committedObjective(), c.at, 0.1), c.expected, 1e-9) << c.at;
        EXPECT_EQ(s.dag->doubleValue(x), c.at) << "trials are rolled back";
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    }
}

// An objective that falls through zero still has a derivative: maximising x
// from x = 0 gives the adjusted objective -x the slope -1.
TEST(DerivativeEngineTest, CentralDifferenceThroughZero) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(-1, 1);
    s.b.objective(s.nodes.sum({x}), 1);
    s.build();
    s.commitDoubles({{x, 0}});
    EXPECT_NEAR(s.context->derivativeEngine->centralDifference(x, 0.0, 0.0, 1e-3), -1.0, 1e-9);
    // So the difference-gradient move moves x up from 0.
    FloatDirectGradient move(s.context.get());
    ASSERT_TRUE(move.perform());
    s.dag->propagate(-1);
    EXPECT_GT(s.dag->doubleTValue(x), 0.0);
    move.recordOutcome(MoveOutcome::Improved);
    EXPECT_GT(s.objectiveValue(), 0.0);
}

// The difference step is h times one more than the smallest magnitude of
// the point: exactly h when a coordinate is 0 (x^3 has central difference h^2
// at 0).
TEST(DerivativeEngineTest, DifferenceStepFollowsTheSmallestCoordinate) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(-10, 10);
    const uint32_t y = s.b.floatDecision(-10, 10);
    s.b.objective(s.nodes.sum({s.nodes.pow(x, s.b.doubleConstant(3)), s.nodes.square(y)}));
    s.build();
    s.commitDoubles({{x, 0}, {y, 5}});
    ContinuousContext& c = *s.context;
    c.readPoint();
    c.derivativeEngine->differenceGradient(1e-2);
    EXPECT_NEAR(c.g[0], 1e-4, 1e-7);  // a step of 6e-2 would give 3.6e-3
    EXPECT_NEAR(c.g[1], 10.0, 1e-6);
}

}  // namespace
}  // namespace tarvek
