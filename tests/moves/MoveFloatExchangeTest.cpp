// The exchange and increase-in-sum moves: which operand moves first, which
// way, the partner of an exchange, and the sum they keep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "moves/MoveFloatExchange.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;
using testing::doubleWords;

// Floats in [0, 10] at the given values under one equality sum.
struct Sum {
    SearchState s;
    std::vector<uint32_t> x;
    uint32_t sum = 0;

    Sum(uint32_t seed, const std::vector<double>& values) : s(seed) {
        auto& m = s.b;
        for (size_t k = 0; k < values.size(); ++k) x.push_back(m.floatDecision(0.0, 10.0));
        sum = m.node(kindDoubleSum, x, doubleWords({0}));
        double total = 0;
        for (double v : values) total += v;
        m.constraint(m.binary(kindDoubleEq, sum, m.doubleConstant(total)));
        m.objective(sum);
        s.build();
        for (size_t k = 0; k < values.size(); ++k) s.dag->setDecisionValue(x[k], doubleToWord(values[k]));
        s.dag->commit();
    }
    // -1, 0 or +1 per decision: how its tentative value left the committed one.
    std::vector<int> changes() const {
        std::vector<int> out;
        for (uint32_t d : x) {
            const double delta = s.dag->doubleTValue(d) - s.dag->doubleValue(d);
            out.push_back(delta > 0 ? 1 : (delta < 0 ? -1 : 0));
        }
        return out;
    }
};

// Booleans cannot take part: with one double operand among booleans there is
// neither a chosen operand that is a double with a double partner nor other
// double operands, and nothing is ever scheduled.
TEST(MoveFloatExchangeTest, BooleanOperandsFailAtOnce) {
    SearchState s(1);
    auto& m = s.b;
    const uint32_t a = m.boolDecision(), b = m.boolDecision(), f = m.floatDecision(0.0, 10.0);
    const uint32_t sum = m.node(kindDoubleSum, {a, b, f}, doubleWords({0}));
    m.constraint(m.binary(kindDoubleLeq, sum, m.doubleConstant(20.0)));
    m.objective(sum);
    s.build();
    s.commitValues({{f, doubleToWord(5.0)}, {a, 1}});
    MoveFloatExchange exchange(50, s.structure.get());
    MoveFloatIncreaseInSum increase(50, s.structure.get());
    EXPECT_EQ(exchange.name(), "FloatExchangeInSum");
    EXPECT_EQ(increase.name(), "FloatIncreaseInSum");
    EXPECT_EQ(exchange.weight(), 1.0);
    for (Move* move : {static_cast<Move*>(&exchange), static_cast<Move*>(&increase)}) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            EXPECT_FALSE(move->perform()) << move->name();
            EXPECT_TRUE(s.dag->propagation().changedDecisions().empty()) << move->name();
            move->recordOutcome(MoveOutcome::Infeasible);
        }
    }
}

// The first operand is uniform without targeting; with targeting 100 it is
// the smallest or the largest, so every exchange moves one of those two.
TEST(MoveFloatExchangeTest, TargetingChoosesTheSmallestOrTheLargestOperand) {
    for (uint32_t percent : {0u, 100u}) {
        Sum t(2, {1.0, 2.0, 3.0, 4.0});
        MoveFloatExchange exchange(percent, t.s.structure.get());
        uint32_t middleOnly = 0, built = 0;
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (exchange.perform()) {
                ++built;
                const std::vector<int> c = t.changes();
                ASSERT_EQ(std::count(c.begin(), c.end(), 0), 2);
                middleOnly += c[0] == 0 && c[3] == 0;
                ASSERT_TRUE(exchange.propagateAll());
                EXPECT_NEAR(t.s.dag->doubleTValue(t.sum), 10.0, 1e-9);
            }
            exchange.recordOutcome(MoveOutcome::Rejected);
        }
        EXPECT_GT(built, 200u) << percent;
        if (percent == 100) EXPECT_EQ(middleOnly, 0u);
        else EXPECT_GT(middleOnly, 10u);
    }
}

// x inside its bounds and y at its lower bound: raising x would need y to
// fall, and x is the only decrease candidate, so that attempt fails and the
// other way is tried: every exchange lowers x and raises y.
TEST(MoveFloatExchangeTest, APartnerEqualToTheChosenOperandTurnsTheDirection) {
    Sum t(3, {5.0, 0.0});
    MoveFloatExchange exchange(0, t.s.structure.get());
    uint32_t built = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (exchange.perform()) {
            ++built;
            EXPECT_EQ(t.changes(), (std::vector<int>{-1, 1}));
        }
        exchange.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(built, 50u);
    EXPECT_TRUE(t.s.consistent("partner"));
}

// The increase-in-sum tries decreasing its operand first: inside the bounds
// one operand falls and the others rise by half as much; from a lower bound
// the operand rises instead.
TEST(MoveFloatExchangeTest, IncreaseInSumDecreasesFirstAndSpreadsEvenly) {
    for (bool fromBound : {false, true}) {
        Sum t(4, {fromBound ? 0.0 : 5.0, 5.0, 5.0});
        MoveFloatIncreaseInSum increase(0, t.s.structure.get());
        uint32_t built = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (increase.perform()) {
                const std::vector<int> c = t.changes();
                const auto up = std::count(c.begin(), c.end(), 1);
                ASSERT_EQ(up + std::count(c.begin(), c.end(), -1), 3);
                // The chosen operand moves alone, the two others the other way.
                const int alone = up == 1 ? 1 : -1;
                const auto chosen = static_cast<size_t>(std::find(c.begin(), c.end(), alone) - c.begin());
                EXPECT_EQ(alone == 1, fromBound && chosen == 0);
                built += chosen == 0;
                const double moved = t.s.dag->doubleTValue(t.x[chosen]) - t.s.dag->doubleValue(t.x[chosen]);
                for (size_t k = 0; k < 3; ++k) {
                    if (k == chosen) continue;
                    EXPECT_NEAR(t.s.dag->doubleTValue(t.x[k]) - t.s.dag->doubleValue(t.x[k]), -moved / 2, 1e-12);
                }
                ASSERT_TRUE(increase.propagateAll());
                EXPECT_NEAR(t.s.dag->doubleTValue(t.sum), fromBound ? 10.0 : 15.0, 1e-9);
            }
            increase.recordOutcome(MoveOutcome::Rejected);
        }
        EXPECT_GT(built, 30u) << fromBound;
    }
}

}  // namespace
}  // namespace tarvek
