// The propagation moves' engine: directions pushed up through sums and
// products to the comparisons, the comparisons they would break, the
// compensation search, the merge, the step and the two moves over it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "moves/MoveFloatPropagation.h"
#include "moves/PropagationMoveEngine.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;
using testing::doubleWords;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A move that only lends its setters to the engine.
struct Probe final : Move {
    using Move::Move;
    bool perform() override { return false; }
};

// x, y, z in [0, 10] committed at 4, 6, 2; the sum x + y and the weighted
// sum x - 2z, each compared with a constant by the test's comparisons.
struct Pair {
    SearchState s;
    uint32_t x, y, z, sum, weighted;
    std::unique_ptr<PropagationMoveEngine> engine;

    // The comparisons are built by the test from the sums and constants.
    template <typename Build>
    Pair(uint32_t seed, Build build, bool levelsByObjective = false) : s(seed) {
        auto& m = s.b;
        x = m.floatDecision(0.0, 10.0);
        y = m.floatDecision(0.0, 10.0);
        z = m.floatDecision(0.0, 10.0);
        sum = m.node(kindDoubleSum, {x, y}, doubleWords({0}));
        weighted = m.node(kindDoubleScalarSum, {x, z}, doubleWords({1, -2, 0}));
        build(*this);
        s.build(0, levelsByObjective);
        s.commitValues({{x, doubleToWord(4.0)}, {y, doubleToWord(6.0)}, {z, doubleToWord(2.0)}});
        engine = std::make_unique<PropagationMoveEngine>(s.structure.get());
    }
    double t(uint32_t d) const { return s.dag->doubleTValue(d); }
};

// A direction that breaks nothing is applied as it is, to the largest step:
// here the bound of x (x + y <= 20 has room 10).
TEST(PropagationMoveEngineTest, ADirectionThatBreaksNothingIsAppliedWithoutRepair) {
    uint32_t below = 0;
    Pair p(1, [&](Pair& q) {
        below = q.s.b.binary(kindDoubleLeq, q.sum, q.s.b.doubleConstant(20.0));
        q.s.b.constraint(below);
        q.s.b.objective(q.sum);
    });
    PropagationMoveEngine& e = *p.engine;
    e.start(p.x, 1.0);
    EXPECT_EQ(e.delta[p.sum], 1.0);
    EXPECT_EQ(e.delta[below], 1.0);
    EXPECT_EQ(e.delta[p.weighted], 1.0);
    ASSERT_TRUE(e.repair(false));
    EXPECT_TRUE(e.moved2.empty());
    EXPECT_EQ(e.maxStep(), 6.0);
    Probe probe(1, p.s.dag.get(), &p.s.seed);
    ASSERT_TRUE(e.apply(probe));
    EXPECT_EQ(p.t(p.x), 10.0);
    EXPECT_EQ(p.t(p.y), 6.0);
    e.reset();
    p.s.dag->rollback();
    EXPECT_TRUE(e.empty());
}

// x + y = 10: raising x breaks the equality; the search below it finds y
// (x is moved already), the merge cancels the equality's rate (it leaves
// the moved nodes) and the step takes x to 10 and y to 0.
TEST(PropagationMoveEngineTest, RepairAndMergeKeepTheEquality) {
    uint32_t equal = 0;
    Pair p(2, [&](Pair& q) {
        equal = q.s.b.binary(kindDoubleEq, q.sum, q.s.b.doubleConstant(10.0));
        q.s.b.constraint(equal);
        q.s.b.objective(q.weighted);
    });
    PropagationMoveEngine& e = *p.engine;
    e.start(p.x, 1.0);
    e.refreshRepair(false);
    ASSERT_TRUE(e.needRepair.contains(equal));
    double y = 0.0;
    uint32_t d = PropagationMoveEngine::kNone;
    ASSERT_TRUE(e.findCompensation(equal, -1.0, false, y, d));
    EXPECT_EQ(d, p.y);
    EXPECT_EQ(y, -1.0);
    ASSERT_TRUE(e.repair(false));
    EXPECT_FALSE(e.moved.contains(equal));
    EXPECT_FALSE(e.moved.contains(p.sum));
    EXPECT_EQ(e.delta[p.y], -1.0);
    EXPECT_EQ(e.maxStep(), 6.0);
    Probe probe(1, p.s.dag.get(), &p.s.seed);
    ASSERT_TRUE(e.apply(probe));
    EXPECT_EQ(p.t(p.x), 10.0);
    EXPECT_EQ(p.t(p.y), 0.0);
    ASSERT_TRUE(probe.propagateAll());
    EXPECT_EQ(p.s.dag->doubleTValue(p.sum), 10.0);
    probe.recordOutcome(MoveOutcome::Rejected);
    e.reset();
    EXPECT_TRUE(e.empty());
}

// Which comparisons the direction breaks, by kind and side: an equality
// either way, an inequality only when pushed towards its bound with less
// than the margin left (or already past it); strict mode takes every moved
// comparison except the fixed ones.
TEST(PropagationMoveEngineTest, ComparisonsNeedingRepairByKindSideAndMode) {
    struct Case {
        uint8_t kind;
        double constant;  // x + y compared with it, x + y = 10
        double rate;      // direction of x
        bool strict;
        bool fixed;
        bool repaired;
    };
    const std::vector<Case> cases = {
        {kindDoubleEq, 10.0, 1.0, false, false, true},    {kindDoubleEq, 10.0, -1.0, false, false, true},
        {kindDoubleEq, 12.0, 1.0, false, false, false},   {kindDoubleEq, 12.0, -1.0, false, false, true},
        {kindDoubleLeq, 10.0, 1.0, false, false, true},   {kindDoubleLeq, 10.0, -1.0, false, false, false},
        {kindDoubleLeq, 15.0, 1.0, false, false, false},  {kindDoubleLeq, 8.0, 1.0, false, false, true},
        {kindDoubleLeq, 10.000001, 1.0, false, false, true},
        {kindDoubleGeq, 10.0, -1.0, false, false, true},  {kindDoubleGeq, 10.0, 1.0, false, false, false},
        {kindDoubleGeq, 5.0, -1.0, false, false, false},  {kindDoubleGeq, 12.0, -1.0, false, false, true},
        {kindDoubleLeq, 15.0, 1.0, true, false, true},    {kindDoubleLeq, 15.0, -1.0, true, false, true},
        {kindDoubleLeq, 15.0, 1.0, true, true, false},    {kindDoubleLeq, 10.0, 1.0, true, true, true},
    };
    for (const Case& c : cases) {
        uint32_t comparison = 0;
        Pair p(3, [&](Pair& q) {
            comparison = q.s.b.binary(c.kind, q.sum, q.s.b.doubleConstant(c.constant));
            q.s.b.constraint(comparison);
            q.s.b.objective(q.weighted);
        });
        PropagationMoveEngine& e = *p.engine;
        if (c.fixed) e.fixedComparisons.insert(comparison);
        e.start(p.x, c.rate);
        e.refreshRepair(c.strict);
        EXPECT_EQ(e.needRepair.contains(comparison), c.repaired)
            << nodeKindName(c.kind) << " " << c.constant << " rate " << c.rate << (c.strict ? " strict" : "")
            << (c.fixed ? " fixed" : "");
        e.reset();
    }
}

// The step: decisions to their bounds, comparisons to their slack; an
// inequality moving away from its bound limits nothing; a comparison already
// violated and pushed further, or an equality off by its tolerance, allows
// no step (never a negative one).
TEST(PropagationMoveEngineTest, StepIsNeverNegative) {
    struct Case {
        uint8_t kind;
        double constant;  // x + y = 10 compared with it
        double rate;      // direction of x, applied without repair
        double step;
    };
    const std::vector<Case> cases = {
        {kindDoubleLeq, 13.0, 1.0, 3.0},   {kindDoubleLeq, 13.0, -1.0, 4.0},  {kindDoubleLeq, 8.0, -1.0, 4.0},
        {kindDoubleLeq, 8.0, 1.0, 0.0},    {kindDoubleGeq, 7.0, -1.0, 3.0},   {kindDoubleGeq, 12.0, 1.0, 6.0},
        {kindDoubleGeq, 12.0, -1.0, 0.0},  {kindDoubleEq, 10.0000001, -1.0, 0.0}, {kindDoubleEq, 12.0, 1.0, 2.0},
        {kindDoubleEq, 12.0, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        uint32_t comparison = 0;
        Pair p(4, [&](Pair& q) {
            comparison = q.s.b.binary(c.kind, q.sum, q.s.b.doubleConstant(c.constant));
            q.s.b.constraint(comparison);
            q.s.b.objective(q.weighted);
        });
        PropagationMoveEngine& e = *p.engine;
        e.start(p.x, c.rate);
        EXPECT_NEAR(e.maxStep(), c.step, 1e-9) << nodeKindName(c.kind) << " " << c.constant << " rate " << c.rate;
        Probe probe(1, p.s.dag.get(), &p.s.seed);
        EXPECT_EQ(e.apply(probe), c.step > 0);
        for (uint32_t d : {p.x, p.y, p.z}) {
            EXPECT_GE(p.t(d), 0.0);
            EXPECT_LE(p.t(d), 10.0);
        }
        probe.recordOutcome(MoveOutcome::Rejected);
        e.reset();
    }
}

// A product with one operand scales the rate by its factor on the way up and
// divides by it on the way down; a zero coefficient or factor carries no
// rate and offers no compensation (no infinite or NaN rate).
TEST(PropagationMoveEngineTest, ProductsScaleAndZeroWeightsAreSkipped) {
    uint32_t product = 0, zeroProduct = 0, zeroSum = 0, viaProduct = 0, viaZero = 0;
    Pair p(5, [&](Pair& q) {
        auto& m = q.s.b;
        product = m.node(kindDoubleProduct, {q.z}, doubleWords({3}));
        zeroProduct = m.node(kindDoubleProduct, {q.y}, doubleWords({0}));
        zeroSum = m.node(kindDoubleScalarSum, {q.x, q.y}, doubleWords({1, 0, 0}));
        viaProduct = m.binary(kindDoubleEq, m.node(kindDoubleSum, {q.x, product}, doubleWords({0})), m.doubleConstant(10.0));
        viaZero = m.binary(kindDoubleEq, zeroSum, m.doubleConstant(4.0));
        m.constraint(viaProduct);
        m.constraint(viaZero);
        m.constraint(m.binary(kindDoubleLeq, zeroProduct, m.doubleConstant(1.0)));
        m.objective(q.weighted);
    });
    PropagationMoveEngine& e = *p.engine;
    e.start(p.z, 1.0);
    EXPECT_EQ(e.delta[product], 3.0);
    EXPECT_EQ(e.delta[viaProduct], 3.0);
    double y = 0.0;
    uint32_t d = PropagationMoveEngine::kNone;
    ASSERT_TRUE(e.findCompensation(viaProduct, -3.0, false, y, d));
    EXPECT_EQ(d, p.x);
    EXPECT_EQ(y, -3.0);
    e.reset();
    // y's zero weight in both its parents: no rate above it, and x + 0y = 4
    // cannot be compensated through y.
    e.start(p.y, 1.0);
    EXPECT_FALSE(e.moved.contains(zeroProduct));
    EXPECT_FALSE(e.moved.contains(zeroSum));
    e.reset();
    e.start(p.x, 1.0);
    e.fixedComparisons.insert(viaProduct);
    ASSERT_TRUE(e.moved.contains(viaZero));
    // Neither loose nor strict (which prefers depth over a small rate).
    EXPECT_FALSE(e.findCompensation(viaZero, -1.0, false, y, d));
    EXPECT_FALSE(e.findCompensation(viaZero, -1.0, true, y, d));
    for (uint32_t n = 0; n < e.delta.size(); ++n) EXPECT_TRUE(std::isfinite(e.delta[n]) && std::isfinite(e.delta2[n]));
    e.reset();
    EXPECT_TRUE(e.empty());
}

// A candidate moved by the direction (delta) or by the compensation being
// built (delta2) is never chosen; candidates at the bound they would cross
// are not valid either.
TEST(PropagationMoveEngineTest, MovedOrBoundCandidatesAreNeverChosen) {
    uint32_t equal = 0;
    Pair p(6, [&](Pair& q) {
        equal = q.s.b.binary(kindDoubleEq, q.sum, q.s.b.doubleConstant(10.0));
        q.s.b.constraint(equal);
        q.s.b.objective(q.weighted);
    });
    PropagationMoveEngine& e = *p.engine;
    double y = 0.0;
    uint32_t d = PropagationMoveEngine::kNone;
    ASSERT_TRUE(e.findCompensation(equal, 1.0, false, y, d));
    EXPECT_TRUE(d == p.x || d == p.y);
    e.addRate(e.delta, e.moved, p.x, 1.0);
    e.addRate(e.delta2, e.moved2, p.y, 1.0);
    EXPECT_FALSE(e.findCompensation(equal, 1.0, false, y, d));
    e.reset();
    // Both at their upper bound: neither can rise, either can fall.
    p.s.commitValues({{p.x, doubleToWord(10.0)}, {p.y, doubleToWord(10.0)}});
    EXPECT_FALSE(e.findCompensation(equal, 1.0, false, y, d));
    EXPECT_TRUE(e.findCompensation(equal, -1.0, false, y, d));
    EXPECT_TRUE(e.empty());
}

// With the propagation restricted to level 0, a direction that reaches the
// objective (level 1) has no step and the move fails.
TEST(PropagationMoveEngineTest, ANodeAboveTheRestrictedLevelMakesTheStepZero) {
    uint32_t below = 0;
    Pair p(
        7,
        [&](Pair& q) {
            auto& m = q.s.b;
            below = m.binary(kindDoubleLeq, q.sum, m.doubleConstant(20.0));
            m.constraint(below);
            // Enough nodes that only the objective reads for a level of their own.
            std::vector<uint32_t> terms = {q.weighted};
            for (int k = 0; k < 100; ++k) terms.push_back(m.floatDecision(0.0, 1.0));
            m.objective(m.node(kindDoubleSum, terms, doubleWords({0})));
        },
        true);
    Dag& dag = *p.s.dag;
    ASSERT_EQ(dag.level(p.weighted), 1u);
    ASSERT_EQ(dag.level(p.y), 0u);
    dag.propagation().setRestricted(true);
    dag.propagation().setLevelLimit(0);
    PropagationMoveEngine& e = *p.engine;
    e.start(p.y, 1.0);
    EXPECT_EQ(e.maxStep(), 4.0);  // y reaches only the sum and its comparison
    e.reset();
    e.start(p.x, 1.0);
    EXPECT_EQ(e.maxStep(), 0.0);
    Probe probe(1, &dag, &p.s.seed);
    EXPECT_FALSE(e.apply(probe));
    e.reset();
    dag.propagation().setRestricted(false);
    e.start(p.x, 1.0);
    EXPECT_EQ(e.maxStep(), 6.0);
    e.reset();
}

// The moves: names, weights, and in strict mode MoveFloatPropagation2
// moves its chosen comparison (fixed) while the others keep their values.
TEST(PropagationMoveEngineTest, MovesAndTheFixedComparisonOfStrictMode) {
    uint32_t chosen = 0, kept = 0;
    Pair p(8, [&](Pair& q) {
        auto& m = q.s.b;
        chosen = m.binary(kindDoubleLeq, q.sum, m.doubleConstant(16.0));
        kept = m.binary(kindDoubleLeq, q.weighted, m.doubleConstant(5.0));
        m.constraint(chosen);
        m.constraint(kept);
        m.objective(q.weighted);
    });
    PropagationMoveEngine& e = *p.engine;
    MoveFloatPropagation loose(0, false, &e);
    MoveFloatPropagation2 strict(0, true, &e);
    EXPECT_EQ(loose.name(), "MoveFloatPropagation");
    EXPECT_EQ(strict.name(), "MoveFloatPropagation2");
    EXPECT_EQ(loose.weight(), 0.1);
    uint32_t applied = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (strict.perform()) {
            ++applied;
            ASSERT_TRUE(strict.propagateAll());
            // Strict: the comparison not chosen keeps its side's value.
            const uint32_t other = e.fixedComparisons.contains(chosen) ? p.weighted : p.sum;
            ASSERT_TRUE(e.fixedComparisons.contains(chosen) != e.fixedComparisons.contains(kept));
            EXPECT_NEAR(p.s.dag->doubleTValue(other), p.s.dag->doubleValue(other), 1e-9);
        }
        strict.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(e.empty());
    }
    EXPECT_GT(applied, 20u);
    ASSERT_TRUE(p.s.consistent("strict"));
}

}  // namespace
}  // namespace tarvek
