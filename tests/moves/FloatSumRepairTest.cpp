// The direction of the clique and mortgage moves over float sums: sum rates
// against the sums' bounds, the compensating decisions, the boundary balance,
// and the two moves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "moves/FloatSumRepair.h"
#include "moves/MoveFloatClique.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;
using testing::doubleWords;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// x and y in [0, 10] at 4 and 6 in the float sum x + y, whose bounds the
// test sets.
struct OneSum {
    SearchState s;
    uint32_t x, y, sum;
    std::unique_ptr<FloatSumRepair> repair;

    OneSum(double lo, double hi) : s(3) {
        auto& m = s.b;
        x = m.floatDecision(0.0, 10.0);
        y = m.floatDecision(0.0, 10.0);
        sum = m.node(kindDoubleSum, {x, y}, doubleWords({0}));
        m.constraint(m.binary(kindDoubleLeq, sum, m.doubleConstant(hi)));
        m.objective(sum);
        s.bounds.emplace_back(sum, doubleToWord(lo), doubleToWord(hi));
        s.build();
        s.commitValues({{x, doubleToWord(4.0)}, {y, doubleToWord(6.0)}});
        repair = std::make_unique<FloatSumRepair>(s.structure.get());
    }
};

// A sum with room limits the step to room / |rate|; one with less than the
// margin, or with strict bounds one at a bound whichever way it moves, is to
// be repaired; one outside its bounds is never repaired: heading back it
// limits the step to its nearer bound, heading further out it leaves no step.
TEST(FloatSumRepairTest, SumRatesAgainstTheSumsBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lo, hi;  // the sum is at 10
        double rate;
        bool strict;
        bool imbalanced;
        double step;
    };
    const std::vector<Case> cases = {
        {0, 20, 2, false, false, 5},          {0, 20, -2, false, false, 5},
        {0, 10.000001, 1, false, true, kInfinity}, {0, 10, -1, false, false, 10},
        {10, 20, 1, false, false, 10},        {10, 20, 1, true, true, kInfinity},
        {0, 8, -1, false, false, 2},          {0, 8, 1, false, false, nan},
        {12, 20, 2, false, false, 1},         {12, 20, -1, false, false, nan},
        {0, 20, 1e-9, false, false, kInfinity},
    };
    for (const Case& c : cases) {
        OneSum o(c.lo, c.hi);
        FloatSumRepair& r = *o.repair;
        ASSERT_EQ(o.s.structure->kthFloatSum(0), o.sum);
        r.updateSumRate(0, c.rate, c.strict);
        const std::string label = "[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + "] rate " +
                                  std::to_string(c.rate) + (c.strict ? " strict" : "");
        EXPECT_EQ(r.imbalanced.contains(0), c.imbalanced) << label;
        EXPECT_EQ(r.changedSums.contains(0), !approxEqual(c.rate, 0.0, kTolerance)) << label;
        if (std::isnan(c.step)) EXPECT_TRUE(std::isnan(r.maxStep)) << label;
        else EXPECT_EQ(r.maxStep, c.step) << label;
        r.reset();
        EXPECT_TRUE(r.empty()) << label;
    }
}

// Decisions take a rate once; not at the bound they head for; not above the
// optimised level. A decision's rate reaches its float sums scaled by its
// coefficient.
TEST(FloatSumRepairTest, DecisionRatesReachTheirSums) {
    SearchState s(4);
    auto& m = s.b;
    const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 10.0), b = m.boolDecision();
    const uint32_t weighted = m.node(kindDoubleScalarSum, {x, y, b}, doubleWords({2, -1, 3, 0}));
    const uint32_t plain = m.node(kindDoubleSum, {x, y}, doubleWords({0}));
    m.constraint(m.binary(kindDoubleLeq, weighted, m.doubleConstant(50.0)));
    m.constraint(m.binary(kindDoubleGeq, plain, m.doubleConstant(-50.0)));
    m.objective(plain);
    s.build();
    s.commitValues({{x, doubleToWord(10.0)}});
    FloatSumRepair r(s.structure.get());
    EXPECT_FALSE(r.canMove(x, 1.0));
    EXPECT_TRUE(r.canMove(x, -1.0));
    EXPECT_FALSE(r.canMove(y, -1.0));
    EXPECT_TRUE(r.canMove(b, 1.0));
    EXPECT_FALSE(r.canMove(b, -1.0));
    r.addDecisionRate(x, -1.0, false);
    EXPECT_FALSE(r.canMove(x, -1.0));
    const auto& fields = *s.structure->fixedFields;
    const uint32_t pw = fields.floatSums.positionOf(weighted), pp = fields.floatSums.positionOf(plain);
    EXPECT_EQ(r.sumRates[pw], -2.0);
    EXPECT_EQ(r.sumRates[pp], -1.0);
    EXPECT_EQ(r.maxStep, 10.0);  // x to 0
    int32_t dir = 0;
    EXPECT_TRUE(r.chooseDirection(y, dir));
    EXPECT_EQ(dir, 1);
    EXPECT_FALSE(r.chooseDirection(x, dir));
    r.reset();
    EXPECT_TRUE(r.empty());
    s.dag->propagation().setRestricted(true);
    s.dag->propagation().setLevelLimit(0);
    EXPECT_TRUE(r.canMove(x, -1.0));  // a single level: everything is within it
}

// The compensating operand: the largest coefficient among those that can
// move the needed way; an operand of zero weight never (its rate would be
// infinite).
TEST(FloatSumRepairTest, CompensationPrefersLargeWeightsAndSkipsZeroWeights) {
    SearchState s(5);
    auto& m = s.b;
    const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 10.0), z = m.floatDecision(0.0, 10.0);
    const uint32_t w = m.floatDecision(0.0, 10.0);
    const uint32_t sum = m.node(kindDoubleScalarSum, {x, y, z, w}, doubleWords({1, -4, 0, 2, 0}));
    m.constraint(m.binary(kindDoubleEq, sum, m.doubleConstant(-5.0)));
    m.objective(sum);
    s.bounds.emplace_back(sum, doubleToWord(-5.0), doubleToWord(-5.0));
    s.build();
    s.commitValues({{x, doubleToWord(5.0)}, {y, doubleToWord(5.0)}, {z, doubleToWord(5.0)}, {w, doubleToWord(5.0)}});
    FloatSumRepair r(s.structure.get());
    for (int attempt = 0; attempt < 20; ++attempt) {
        r.addDecisionRate(x, 1.0, false);
        ASSERT_TRUE(r.imbalanced.contains(0));
        double rate = 0.0;
        EXPECT_EQ(r.pickCompensatingDecision(0, rate), y);
        EXPECT_EQ(rate, 0.25);
        // Without y only w (coefficient 2) can compensate; z (coefficient 0) never.
        r.addDecisionRate(y, 0.0, false);
        EXPECT_EQ(r.pickCompensatingDecision(0, rate), w);
        EXPECT_EQ(rate, -0.5);
        r.addDecisionRate(w, 0.0, false);
        EXPECT_EQ(r.pickCompensatingDecision(0, rate), FloatSumRepair::kNone);
        r.reset();
    }
}

// x in [0, 10] at 0 and y in [0, 5] at 5 with x + y = 5: raising x (off its
// bound) lowers y from one bound to the other, a balance of -1, accepted. With
// y + w = 5 as well and w at 0, w leaves its bound too: -2, refused.
TEST(FloatSumRepairTest, MortgageAcceptsOneNetDepartureFromABoundAndRefusesTwo) {
    for (bool second : {false, true}) {
        SearchState s(6);
        auto& m = s.b;
        const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 5.0);
        const uint32_t first = m.node(kindDoubleSum, {x, y}, doubleWords({0}));
        m.constraint(m.binary(kindDoubleEq, first, m.doubleConstant(5.0)));
        s.bounds.emplace_back(first, doubleToWord(5.0), doubleToWord(5.0));
        std::vector<uint32_t> objective = {x, y};
        if (second) {
            const uint32_t w = m.floatDecision(0.0, 10.0);
            objective.push_back(w);
            const uint32_t other = m.node(kindDoubleSum, {y, w}, doubleWords({0}));
            m.constraint(m.binary(kindDoubleEq, other, m.doubleConstant(5.0)));
            s.bounds.emplace_back(other, doubleToWord(5.0), doubleToWord(5.0));
        }
        m.objective(m.node(kindDoubleSum, objective, doubleWords({0})));
        s.build();
        s.commitValues({{y, doubleToWord(5.0)}});
        FloatSumRepair r(s.structure.get());
        r.addDecisionRate(x, 1.0, false);
        ASSERT_TRUE(r.repair(20, false, false));
        EXPECT_EQ(r.maxStep, 5.0);
        EXPECT_EQ(r.boundaryBalance(), second ? -2 : -1);
        r.reset();
        // The move, from any of the decisions, builds the same direction.
        MoveFloatMortage mortgage(0, false, &r);
        uint32_t applied = 0;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (mortgage.perform()) {
                ++applied;
                ASSERT_TRUE(mortgage.propagateAll());
                EXPECT_EQ(s.dag->doubleTValue(x), 5.0);
                EXPECT_EQ(s.dag->doubleTValue(y), 0.0);
                EXPECT_EQ(s.dag->doubleTValue(first), 5.0);
            }
            mortgage.recordOutcome(MoveOutcome::Rejected);
            ASSERT_TRUE(r.empty());
        }
        EXPECT_EQ(applied > 0, !second);
        EXPECT_TRUE(s.consistent(second ? "two sums" : "one sum"));
    }
}

// Twelve floats in [0, 5] at 1 under a sum bounded by [0, 30] (at 12): a
// clique moves 2 to 11 of them the same way by the same amount, within the
// room of the sum (18 up, 12 down) and of the decisions (4 up, 1 down).
TEST(FloatSumRepairTest, CliqueMovesAGroupOfOneSumTogether) {
    SearchState s(7);
    auto& m = s.b;
    std::vector<uint32_t> x;
    for (int k = 0; k < 12; ++k) x.push_back(m.floatDecision(0.0, 5.0));
    const uint32_t sum = m.node(kindDoubleSum, x, doubleWords({0}));
    m.constraint(m.binary(kindDoubleLeq, sum, m.doubleConstant(30.0)));
    m.objective(sum);
    s.bounds.emplace_back(sum, doubleToWord(0.0), doubleToWord(30.0));
    s.build();
    for (uint32_t d : x) s.dag->setDecisionValue(d, doubleToWord(1.0));
    s.dag->commit();
    FloatSumRepair r(s.structure.get());
    MoveFloatClique clique(0, false, &r);
    EXPECT_EQ(clique.name(), "MoveFloatClique");
    EXPECT_EQ(clique.weight(), 0.1);
    std::set<size_t> sizes;
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (clique.perform()) {
            ASSERT_TRUE(clique.propagateAll());
            std::vector<double> changes;
            for (uint32_t d : x) {
                const double change = s.dag->doubleTValue(d) - 1.0;
                if (change != 0.0) changes.push_back(change);
            }
            ASSERT_GE(changes.size(), 2u);
            ASSERT_LE(changes.size(), 11u);
            sizes.insert(changes.size());
            for (double c : changes) EXPECT_DOUBLE_EQ(c, changes.front());
            const double step = std::fabs(changes.front());
            const double limit = changes.front() > 0 ? std::min(4.0, 18.0 / changes.size()) : 1.0;
            EXPECT_NEAR(step, limit, 1e-9);
        }
        clique.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(r.empty());
    }
    EXPECT_GE(sizes.size(), 8u);
    EXPECT_TRUE(s.consistent("clique"));
}

// Floats at 1 in a weighted sum 1 x0 + 0 x1 + 2 x2 + 0 x3 bounded by
// [0, 30]: a clique spreads over x0 and x2 only (a zero weight carries no
// change of the sum and would need an infinite rate), and it does build.
TEST(FloatSumRepairTest, CliqueSkipsOperandsOfZeroWeight) {
    SearchState s(8);
    auto& m = s.b;
    std::vector<uint32_t> x;
    for (int k = 0; k < 4; ++k) x.push_back(m.floatDecision(0.0, 5.0));
    const uint32_t sum = m.node(kindDoubleScalarSum, x, doubleWords({1, 0, 2, 0, 0}));
    m.constraint(m.binary(kindDoubleLeq, sum, m.doubleConstant(30.0)));
    m.objective(sum);
    s.bounds.emplace_back(sum, doubleToWord(0.0), doubleToWord(30.0));
    s.build();
    for (uint32_t d : x) s.dag->setDecisionValue(d, doubleToWord(1.0));
    s.dag->commit();
    FloatSumRepair r(s.structure.get());
    MoveFloatClique clique(0, false, &r);
    uint32_t applied = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (clique.perform()) {
            ++applied;
            ASSERT_TRUE(clique.propagateAll());
            EXPECT_EQ(s.dag->doubleTValue(x[1]), 1.0);
            EXPECT_EQ(s.dag->doubleTValue(x[3]), 1.0);
            // Both weighted operands move the sum the same way, x0 twice as far.
            EXPECT_DOUBLE_EQ(s.dag->doubleTValue(x[0]) - 1.0, 2 * (s.dag->doubleTValue(x[2]) - 1.0));
        }
        clique.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(r.empty());
    }
    EXPECT_GT(applied, 20u);
    EXPECT_TRUE(s.consistent("clique over zero weights"));
}

}  // namespace
}  // namespace tarvek
