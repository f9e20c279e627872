// The surrogate optimiser's logic, with instant stand-ins for its sub-solves:
// the design, the ends of a run, exploration, model choice, duplicates and
// the box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "BlackboxTestSupport.h"
#include "blackbox/BlackBoxSolver.h"

namespace tarvekblackbox {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A function no model predicts well.
double rugged(const std::vector<double>& x) {
    double s = 0.0;
    for (size_t j = 0; j < x.size(); ++j) s += std::sin(37.0 * x[j] * static_cast<double>(j + 1)) * (j + 1);
    return s;
}

// Three doubles in [0, 1].
TestCallback threeDoubles(TestCallback::Function f) { return TestCallback({{0, 1}, {0, 1}, {0, 1}}, {}, std::move(f)); }

struct Optimisation {
    StandInSubSolver sub;
    BlackBoxSolver optimiser;

    Optimisation(TestCallback& callback, uint32_t limit, int32_t direction = 0) : optimiser(callback, direction, sub) {
        sub.optimiser = &optimiser;
        optimiser.setEvaluationLimit(limit);
    }
};

TEST(BlackBoxSolverTest, TheFirstDrawOfSeedZeroUsesState1013904223) {
    TestCallback callback({{-5, 10}}, {{0, 1}, {5, 5}});
    Optimisation run(callback, 2);
    run.optimiser.run();
    // One double and two integers: the Gaussian's three points in one batch,
    // past the limit.
    ASSERT_EQ(callback.evaluated.size(), 3u);
    const uint32_t u = 1013904223u;
    const double r = static_cast<float>(static_cast<double>((uint64_t{u} * 2147483647u) >> 32) / 2147483647.0);
    EXPECT_EQ(callback.evaluated[0][0], -5.0 + 15.0 * r);
    // [0, 1] takes the second draw; [5, 5] none.
    const uint32_t u2 = u * 1664525u + 1013904223u;
    EXPECT_EQ(callback.evaluated[0][1], static_cast<double>((uint64_t{u2} * 2) >> 32));
    EXPECT_EQ(callback.evaluated[0][2], 5.0);
    EXPECT_EQ(run.sub.proposals.size() + run.sub.explorations.size(), 0u);
}

TEST(BlackBoxSolverTest, EveryFifthIterationExplores) {
    TestCallback callback = threeDoubles(rugged);
    Optimisation run(callback, 3 + 15);
    run.optimiser.run();
    EXPECT_EQ(run.optimiser.evaluationCount(), 18u);
    EXPECT_EQ(run.optimiser.iterationCount(), 15u);
    EXPECT_EQ(run.sub.explorations, std::vector<int64_t>({4, 9, 14}));
    EXPECT_EQ(run.sub.proposals.size(), 12u);
}

TEST(BlackBoxSolverTest, AWellPredictedPointMakesTheNextIterationExplore) {
    // A linear function: the cubic and thin-plate models predict it exactly
    // once the model choice can pick them (from 5 points on with 3 variables).
    TestCallback callback = threeDoubles([](const std::vector<double>& x) { return 2 * x[0] - x[1] + 0.5 * x[2] + 1; });
    Optimisation run(callback, 3 + 10);
    run.optimiser.run();
    EXPECT_EQ(run.sub.proposals, std::vector<int64_t>({0, 1, 2}));
    EXPECT_EQ(run.sub.explorations, std::vector<int64_t>({3, 4, 5, 6, 7, 8, 9}));
}

TEST(BlackBoxSolverTest, ModelChoiceStartsAboveEveryModelsMinimumAndPrefersTheFirstBest) {
    auto linear = [](const std::vector<double>& x) { return 3 * x[0] + x[1] - 2 * x[2]; };
    {
        // Design of 3 and one iteration: 4 points, not more than the cubic's 4.
        TestCallback callback = threeDoubles(linear);
        Optimisation run(callback, 5);
        run.optimiser.run();
        EXPECT_EQ(run.optimiser.data().size(), 5u);
        EXPECT_EQ(run.optimiser.currentModel(), &run.optimiser.model(0));
    }
    // With 5 points the hold-out errors of the cubic and thin-plate models are
    // zero up to rounding; the Gaussian and multiquadric ones are not.
    TestCallback callback = threeDoubles(linear);
    Optimisation run(callback, 6);
    run.optimiser.run();
    const Model* chosen = run.optimiser.currentModel();
    EXPECT_TRUE(chosen == &run.optimiser.model(1) || chosen == &run.optimiser.model(3));
}

TEST(BlackBoxSolverTest, TheBoundEndsARunOnlyWhenStrictlyBeaten) {
    auto five = [](const std::vector<double>&) { return 5.0; };
    for (int32_t direction : {0, 1}) {
        SCOPED_TRACE(direction);
        TestCallback equal = threeDoubles(five);
        Optimisation atBound(equal, 6, direction);
        atBound.optimiser.setObjectiveBound(5.0);
        atBound.optimiser.run();
        EXPECT_EQ(atBound.optimiser.evaluationCount(), 6u);

        TestCallback beaten = threeDoubles(five);
        Optimisation past(beaten, 6, direction);
        past.optimiser.setObjectiveBound(direction == 0 ? 5.5 : 4.5);
        past.optimiser.run();
        EXPECT_EQ(past.optimiser.evaluationCount(), 3u);
        EXPECT_EQ(past.optimiser.bestValue(), 5.0);
        // Ties keep the first one recorded; a design batch is recorded newest first.
        EXPECT_EQ(past.optimiser.bestEvaluation(), past.optimiser.evaluations()[2].get());
    }
}

TEST(BlackBoxSolverTest, NaNResultsCountButNeverBecomeData) {
    int calls = 0;
    TestCallback callback = threeDoubles([&](const std::vector<double>& x) {
        ++calls;
        return calls % 3 == 0 ? kNaN : rugged(x);
    });
    Optimisation run(callback, 12);
    run.optimiser.run();
    EXPECT_EQ(run.optimiser.evaluationCount(), 12u);
    size_t finite = 0;
    for (const auto& e : run.optimiser.evaluations()) finite += std::isnan(e->value) ? 0 : 1;
    EXPECT_EQ(run.optimiser.data().size(), finite);
    EXPECT_EQ(finite, 8u);
}

TEST(BlackBoxSolverTest, AProblemWithOnePointEndsAfterFiftyFruitlessReplacements) {
    TestCallback callback({{2, 2}}, {{5, 5}}, [](const std::vector<double>&) { return 1.0; });
    Optimisation run(callback, 1000);
    run.optimiser.run();
    // The design's two points are the same; the first proposal, its
    // exploration and 50 random points all repeat it.
    EXPECT_EQ(run.optimiser.evaluationCount(), 2u);
    EXPECT_EQ(run.sub.proposals.size(), 1u);
    EXPECT_EQ(run.sub.explorations.size(), 1u);
    EXPECT_EQ(run.optimiser.iterationCount(), 0u);
}

TEST(BlackBoxSolverTest, AnEvaluatedProposalIsReplacedByAnExploration) {
    TestCallback callback = threeDoubles(rugged);
    Optimisation run(callback, 4);
    // Every proposal is the first design point.
    struct Repeating final : SubSolver {
        StandInSubSolver& inner;
        const TestCallback& callback;
        Repeating(StandInSubSolver& i, const TestCallback& c) : inner(i), callback(c) {}
        std::vector<double> propose(const Model&) override { return callback.evaluated.front(); }
        std::vector<double> fitLeastSquares(const Model& m) override { return inner.fitLeastSquares(m); }
        std::vector<double> explore(const Explorer& e, std::span<const DataPoint* const> d) override {
            return inner.explore(e, d);
        }
    } repeating(run.sub, callback);
    BlackBoxSolver optimiser(callback, 0, repeating);
    optimiser.setEvaluationLimit(4);
    optimiser.run();
    ASSERT_EQ(callback.evaluated.size(), 4u);
    EXPECT_EQ(run.sub.explorations.size(), 1u);
    EXPECT_NE(callback.evaluated[3], callback.evaluated[0]);
    EXPECT_TRUE(optimiser.isEvaluated(callback.evaluated[0]));
    std::vector<double> near = callback.evaluated[0];
    near[1] += 0.9e-6;
    EXPECT_TRUE(optimiser.isEvaluated(near));
    near[1] += 0.2e-6;
    EXPECT_FALSE(optimiser.isEvaluated(near));
}

TEST(BlackBoxSolverTest, TheBoxIsRecentredOnceAtThreeQuartersOfTheLimit) {
    TestCallback callback = threeDoubles(rugged);
    Optimisation run(callback, 100);
    run.optimiser.run();
    // 3 design points and iterations 0 to 96.
    EXPECT_EQ(run.optimiser.evaluationCount(), 100u);
    EXPECT_EQ(run.optimiser.iterationCount(), 97u);
    ASSERT_EQ(run.sub.proposals.size(), run.sub.proposalBoxes.size());
    for (size_t i = 0; i < run.sub.proposals.size(); ++i) {
        const bool moved = run.sub.proposals[i] >= 75;
        EXPECT_EQ(std::isfinite(run.sub.proposalBoxes[i].lower[0]), moved) << run.sub.proposals[i];
    }
}

TEST(BlackBoxSolverTest, ShrinkBoxRecentresOnTheBestAndDropsTheDataOutside) {
    TestCallback callback({{0, 1}}, {{0, 25}}, rugged);
    Optimisation run(callback, 20);
    run.optimiser.run();
    const Evaluation& best = *run.optimiser.bestEvaluation();
    const std::vector<DataPoint> before = run.optimiser.data();
    run.optimiser.shrinkBox(0.2);
    // Half-widths of a tenth of each range: 0.1 and 2.5 (an integer best of 7
    // gives [4.5, 9.5]), in every model and in the explorer.
    for (size_t m = 0; m < 4; ++m) {
        const SearchBox& box = run.optimiser.model(m).box();
        EXPECT_DOUBLE_EQ(box.lower[0], best.point[0] - 0.1);
        EXPECT_DOUBLE_EQ(box.upper[0], best.point[0] + 0.1);
        EXPECT_EQ(box.lower[1], best.point[1] - 2.5);
        EXPECT_EQ(box.upper[1], best.point[1] + 2.5);
    }
    EXPECT_EQ(run.optimiser.explorer().box().lower[1], best.point[1] - 2.5);
    std::vector<DataPoint> kept;
    for (const DataPoint& p : before) {
        if (std::fabs(p.point[0] - best.point[0]) <= 0.1 && std::fabs(p.point[1] - best.point[1]) <= 2.5) kept.push_back(p);
    }
    const std::vector<DataPoint>& after = run.optimiser.data();
    ASSERT_EQ(after.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(after[i].point, kept[i].point);
    bool bestKept = false;
    for (const DataPoint& p : after) bestKept = bestKept || p.point == best.point;
    EXPECT_TRUE(bestKept);
    // Random points come from the box within the bounds.
    for (int i = 0; i < 50; ++i) {
        const std::vector<double> p = run.optimiser.randomPointInBox();
        EXPECT_GE(p[0], std::max(0.0, best.point[0] - 0.1));
        EXPECT_LE(p[0], std::min(1.0, best.point[0] + 0.1));
        EXPECT_GE(p[1], std::max(0.0, std::trunc(best.point[1] - 2.5)));
        EXPECT_LE(p[1], std::min(25.0, std::trunc(best.point[1] + 2.5)));
    }
}

TEST(BlackBoxSolverTest, AStopRequestEndsTheRunAtTheNextIteration) {
    int calls = 0;
    BlackBoxSolver* self = nullptr;
    TestCallback callback = threeDoubles([&](const std::vector<double>& x) {
        if (++calls == 5) self->requestStop();
        return rugged(x);
    });
    Optimisation run(callback, 1000);
    self = &run.optimiser;
    run.optimiser.run();
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(run.optimiser.isLaunched());
    EXPECT_FALSE(run.optimiser.markLaunched());
}

}  // namespace
}  // namespace tarvekblackbox
