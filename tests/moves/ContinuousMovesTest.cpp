// The gradient, quasi-Newton and coordinate-search moves: what each attempt
// sets, their memories across attempts, their windows and names, and how far
// each one alone takes a bound-constrained quadratic.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "moves/DerivativeEngine.h"
#include "moves/FloatGradient.h"
#include "moves/LBFGS.h"
#include "moves/LineSearch.h"
#include "moves/SOLS.h"
#include "search/Transaction.h"
#include "ContinuousTestSupport.h"

namespace tarvek {
namespace {

using testing::attemptStrictly;
using testing::ContinuousState;

using MoveFactory = std::function<std::unique_ptr<Move>(ContinuousContext*)>;

template <typename M>
MoveFactory factory() {
    return [](ContinuousContext* c) { return std::make_unique<M>(c); };
}

struct MoveCase {
    const char* name;
    MoveFactory make;
};

const std::vector<MoveCase>& allMoves() {
    static const std::vector<MoveCase> cases = {
        {"Gradient", factory<FloatGradient>()},
        {"DirectGradient", factory<FloatDirectGradient>()},
        {"DirectGradientSub", factory<FloatDirectGradientSub>()},
        {"SOLS", factory<SOLS>()},
        {"SOLSSub", factory<SOLSSub>()},
        {"ConjugateGradient", factory<FloatConjugateGradient>()},
        {"L-BFGS", factory<LBFGS>()},
        {"BFGS", factory<BFGS>()},
    };
    return cases;
}

// Each move alone, judged strictly (every strict decrease kept), takes the
// quadratic within 1e-6 of its optimum in 10,000 attempts, minimising f and
// maximising -f, and leaves a consistent state.
TEST(ContinuousMovesTest, EachMoveAloneReachesTheQuadraticsOptimum) {
    const double optimum = testing::quadraticOptimum();
    for (const MoveCase& m : allMoves()) {
        for (bool maximise : {false, true}) {
            ContinuousState s;
            const std::vector<uint32_t> x = testing::buildQuadratic(s, maximise);
            s.build();
            std::unique_ptr<Move> move = m.make(s.context.get());
            for (int attempts = 0; attempts < 10000; ++attempts) {
                attemptStrictly(s, *move);
                const double f = maximise ? -s.objectiveValue() : s.objectiveValue();
                if (std::fabs(f - optimum) <= 1e-6) break;
            }
            const double f = maximise ? -s.objectiveValue() : s.objectiveValue();
            EXPECT_NEAR(f, optimum, 1e-6) << m.name << (maximise ? " maximising -f" : " minimising f");
            // The committed state is that of the decisions it holds.
            std::vector<double> point;
            for (uint32_t d : x) point.push_back(s.dag->doubleValue(d));
            EXPECT_NEAR(f, testing::quadraticValue(point), 1e-9) << m.name;
            EXPECT_TRUE(s.dag->isCorrectlyCommitted()) << m.name;
        }
    }
}


// n decisions on [0, 10] and the objective sum of (x_i - i - 0.5)^2.
std::vector<uint32_t> buildSeparable(ContinuousState& s, uint32_t n) {
    std::vector<uint32_t> x;
    std::vector<uint32_t> squares;
    for (uint32_t i = 0; i < n; ++i) {
        x.push_back(s.b.floatDecision(0, 10));
        squares.push_back(s.nodes.square(s.nodes.weightedSum({x.back()}, {1.0}, -0.5 - i)));
    }
    s.b.objective(s.nodes.sum(squares));
    return x;
}

TEST(ContinuousMovesTest, NamesAndWindowSizes) {
    ContinuousState s;
    buildSeparable(s, 7);
    s.build();
    ContinuousContext* c = s.context.get();
    EXPECT_EQ(FloatGradient(c).name(), "Gradient");
    EXPECT_EQ(FloatDirectGradient(c).name(), "DirectGradient");
    EXPECT_EQ(FloatDirectGradientSub(c).name(), "3-DirectGradientSub");
    EXPECT_EQ(SOLS(c).name(), "SOLS");
    EXPECT_EQ(SOLSSub(c).name(), "3-SOLSSub");
    EXPECT_EQ(FloatConjugateGradient(c).name(), "ConjugateGradient");
    EXPECT_EQ(LBFGS(c).name(), "3-steps L-BFGS");
    EXPECT_EQ(BFGS(c).name(), "3-steps L-BFGS");
    EXPECT_FALSE(FloatGradient(c).amplifiable);
}

// Every decision on the bound the gradient pushes it through: no direction,
// no trial, nothing set; the difference step shrinks at each failure.
TEST(ContinuousMovesTest, NoDescentDirectionAtTheBounds) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(0, 1);
    const uint32_t y = s.b.floatDecision(0, 1);
    s.b.objective(s.nodes.sum({x, y}));
    s.build();
    s.commitDoubles({{x, 0}, {y, 0}});
    ContinuousContext* c = s.context.get();
    for (const MoveCase& m : allMoves()) {
        if (std::string(m.name).find("SOLS") != std::string::npos) continue;
        std::unique_ptr<Move> move = m.make(c);
        c->evaluations = 0;
        EXPECT_FALSE(move->perform()) << m.name;
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty()) << m.name;
        move->recordOutcome(MoveOutcome::Infeasible);
    }
    FloatGradient gradient(c);
    c->evaluations = 0;
    gradient.perform();
    EXPECT_EQ(c->evaluations, 4u) << "one sweep, no trial";
    FloatDirectGradient direct(c);
    direct.perform();
    EXPECT_EQ(direct.h, 1e-6 / 1000);
    direct.perform();
    EXPECT_EQ(direct.h, 1e-6) << "1e-9 / 1000 falls below 1e-12";
}

TEST(ContinuousMovesTest, GradientTriesEachSearchOnceInOrder) {
    ContinuousState s;
    buildSeparable(s, 3);
    s.build();
    FloatGradient move(s.context.get());
    for (uint32_t expected = 0; expected < LineSearch::kSearches; ++expected) {
        attemptStrictly(s, move);
        EXPECT_EQ(move.chosenSearch, expected);
    }
}

TEST(ContinuousMovesTest, ConjugateGradientRestartsWithSteepestDescentAfterARejection) {
    ContinuousState s;
    testing::buildRosenbrock(s, 4);
    s.build();
    ContinuousContext& c = *s.context;
    FloatConjugateGradient move(&c);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(attemptStrictly(s, move), MoveOutcome::Improved);
    EXPECT_TRUE(move.hasImproved);
    ASSERT_TRUE(move.perform());
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_FALSE(c.hasPreviousDirection);
    ASSERT_TRUE(move.perform());
    for (uint32_t i = 0; i < c.n; ++i) EXPECT_EQ(c.d[i], -c.g[i]) << i;
    move.recordOutcome(MoveOutcome::Rejected);
}

// f = (x + 1)^2 - 5 floor(x) on [-5, 10] from the lower end of the floor's
// step 0 (floor rounds x + kTolerance down): the gradient (the floor has
// none) points left, where every step, however short, crosses the jump, so
// every steepest-descent search fails after all its trials. The same attempt
// again from the same point evaluates nothing and leaves what the failed one
// left; once the point moves, the move searches again and takes the walk back
// down to that end of the step, the lowest point it can reach.
TEST(ContinuousMovesTest, ConjugateGradientDoesNotRepeatAFailedSearchFromTheSamePoint) {
    ContinuousState s;
    const uint32_t x = s.b.floatDecision(-5, 10);
    const uint32_t shifted = s.nodes.square(s.nodes.weightedSum({x}, {1.0}, 1.0));
    s.b.objective(s.nodes.weightedSum({shifted, s.nodes.unary(kindDoubleFloor, x)}, {1.0, -5.0}));
    s.build();
    const double stepEnd = -kTolerance;
    const double lowest = (1 - kTolerance) * (1 - kTolerance);
    s.commitDoubles({{x, stepEnd}});
    const double start = s.dag->doubleValue(x);  // as stored
    ASSERT_NEAR(s.objectiveValue(), lowest, 1e-9);  // values carry 37 significant bits
    ContinuousContext& c = *s.context;
    FloatConjugateGradient move(&c);

    ASSERT_EQ(attemptStrictly(s, move), MoveOutcome::Infeasible);
    // One gradient (2 units) and thirty one-decision trials.
    const uint64_t searched = c.totalEvaluations;
    EXPECT_EQ(searched, 32u);
    const std::vector<double> g = c.g;
    const std::vector<double> d = c.d;
    const double f0 = c.f0;
    const double f1 = c.f1;
    const double t = c.lineSearch->t;
    EXPECT_LT(d[0], 0.0);

    for (int repeat = 0; repeat < 3; ++repeat) {
        c.g[0] = c.d[0] = c.f0 = c.f1 = c.lineSearch->t = 7.0;  // as another move could leave them
        ASSERT_EQ(attemptStrictly(s, move), MoveOutcome::Infeasible);
        EXPECT_EQ(c.totalEvaluations, searched) << repeat;
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.d, d);
        EXPECT_EQ(c.f0, f0);
        EXPECT_EQ(c.f1, f1);
        EXPECT_EQ(c.lineSearch->t, t);
        EXPECT_FALSE(c.hasPreviousDirection);
        EXPECT_EQ(s.dag->doubleValue(x), start);
        EXPECT_TRUE(s.dag->isCorrectlyCommitted());
    }

    // The point moves (another move's commit): the search runs again.
    s.commitDoubles({{x, 0.5}});
    ASSERT_EQ(attemptStrictly(s, move), MoveOutcome::Improved);
    EXPECT_GT(c.totalEvaluations, searched);
    // Within rounding of x + kTolerance.
    for (int k = 0; k < 200 && s.objectiveValue() > lowest + 1e-9; ++k) attemptStrictly(s, move);
    EXPECT_NEAR(s.objectiveValue(), lowest, 1e-9);
    EXPECT_NEAR(s.dag->doubleValue(x), stepEnd, 1e-9);
    EXPECT_TRUE(s.dag->isCorrectlyCommitted());
}

// Three steepest-descent steps fill the memory; then two-loop directions; a
// rejection empties it.
TEST(ContinuousMovesTest, LimitedMemoryFillsAndEmpties) {
    ContinuousState s;
    testing::buildRosenbrock(s, 4);
    s.build();
    ContinuousContext& c = *s.context;
    LBFGS move(&c);
    for (uint32_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(move.perform());
        if (k < 3) {
            for (uint32_t i = 0; i < c.n; ++i) EXPECT_EQ(c.d[i], -c.g[i]) << "steepest descent at attempt " << k;
        }
        move.propagateAll();
        move.recordOutcome(MoveOutcome::Improved);
        EXPECT_EQ(c.k, std::min(k + 1, 3u));
    }
    ASSERT_TRUE(move.perform());
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_EQ(c.k, 0u);
}

TEST(ContinuousMovesTest, DirectGradientSubWindowsRotate) {
    ContinuousState s;
    buildSeparable(s, 10);
    s.build();
    ContinuousContext& c = *s.context;
    FloatDirectGradientSub move(&c);
    EXPECT_EQ(move.K, 5u);
    for (uint32_t start : {5u, 0u, 5u}) {
        move.perform();
        EXPECT_EQ(c.coordinateWindow->start, start);
        EXPECT_EQ(c.active, c.n);
        // Only the window's decisions moved.
        const auto& changed = s.dag->propagation().changedDecisions();
        for (uint32_t d : changed) {
            const uint32_t position = static_cast<uint32_t>(s.dag->graph().floatDecisions.indexOf(d));
            EXPECT_EQ(position / 5, start == 5 ? 0u : 1u) << position;
        }
        move.recordOutcome(MoveOutcome::Accepted);
    }
}

// The first five attempts run the five strategies in order; an attempt
// that improves nothing reports false and is undone whole.
TEST(ContinuousMovesTest, SolsAttemptsAndTheirTransaction) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 3);
    s.build();
    s.commitDoubles({{x[0], 2}, {x[1], 2}, {x[2], 2}});
    Transaction& base = s.dag->transaction();
    SOLS move(s.context.get());
    const double start = s.objectiveValue();
    for (uint32_t expected = 0; expected < LineSearch::kStrategies; ++expected) {
        const double before = s.objectiveValue();
        const bool improved = move.perform();
        EXPECT_EQ(move.strategy, expected);
        EXPECT_EQ(&s.dag->transaction(), &move.transaction);
        EXPECT_EQ(wordToDouble(move.referenceObjectiveValue(0)), before);
        EXPECT_EQ(improved, s.objectiveValue() < before);
        move.recordOutcome(improved ? MoveOutcome::Improved : MoveOutcome::Infeasible);
        EXPECT_EQ(&s.dag->transaction(), &base);
    }
    EXPECT_LT(s.objectiveValue(), start);
    EXPECT_GT(base.decisionLogSize(), 0u) << "the accepted attempts reached the solution below";
    // Rejected: every decision comes back.
    std::vector<double> before;
    for (uint32_t d : x) before.push_back(s.dag->doubleValue(d));
    const double f = s.objectiveValue();
    s.commitDoubles({});
    move.perform();
    move.recordOutcome(MoveOutcome::Rejected);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(s.dag->doubleValue(x[i]), before[i]) << i;
    EXPECT_EQ(s.objectiveValue(), f);
    EXPECT_TRUE(s.dag->isCorrectlyCommitted());
}

TEST(ContinuousMovesTest, SolsAtTheOptimumReportsNothingAndLeavesNoChange) {
    ContinuousState s;
    const std::vector<uint32_t> x = buildSeparable(s, 2);
    s.build();
    s.commitDoubles({{x[0], 0.5}, {x[1], 1.5}});
    SOLS move(s.context.get());
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_EQ(s.dag->doubleValue(x[0]), 0.5);
    EXPECT_EQ(s.dag->doubleValue(x[1]), 1.5);
    EXPECT_EQ(s.objectiveValue(), 0.0);
}

TEST(ContinuousMovesTest, SolsSubWindowsRotate) {
    ContinuousState s;
    buildSeparable(s, 7);
    s.build();
    ContinuousContext& c = *s.context;
    SOLSSub move(&c);
    EXPECT_EQ(move.K, 3u);
    for (uint32_t start : {3u, 6u, 2u}) {
        EXPECT_TRUE(move.perform());
        EXPECT_EQ(c.coordinateWindow->start, start);
        EXPECT_EQ(c.active, c.n);
        move.recordOutcome(MoveOutcome::Accepted);
    }
}

}  // namespace
}  // namespace tarvek
