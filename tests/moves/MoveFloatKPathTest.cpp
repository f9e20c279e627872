// The float and integer path and cycle moves: the step limits (bounds and the
// slack of the comparisons at the open ends), the step tests of paths and
// cycles, zero coefficients, the closing decision of a cycle, and random walks
// over transportation models whose sums every cycle keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "moves/MoveFloatKPath.h"
#include "moves/MoveKBalance.h"
#include "moves/PathBuilder.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A rows x columns transportation model: flows x[i][j] (floats in [0, hi] or
// integers in [0, hi]), every row sum equal to its supply and every column
// sum to its demand, committed at the north-west corner.
struct Transport {
    SearchState s;
    bool integer;
    std::vector<std::vector<uint32_t>> x;
    std::vector<uint32_t> sums;
    std::vector<double> totals;

    Transport(uint32_t seed, bool integers, const std::vector<int64_t>& supply, const std::vector<int64_t>& demand)
        : s(seed), integer(integers) {
        auto& m = s.b;
        const size_t rows = supply.size(), columns = demand.size();
        x.assign(rows, std::vector<uint32_t>(columns));
        for (auto& row : x)
            for (uint32_t& d : row) d = integer ? m.intDecision(0, 100) : m.floatDecision(0.0, 100.0);
        auto addSum = [&](const std::vector<uint32_t>& operands, int64_t total) {
            if (integer) {
                sums.push_back(m.sum(operands));
                m.constraint(m.binary(kindEq, sums.back(), m.constant(total)));
            } else {
                sums.push_back(m.node(kindDoubleSum, operands, {doubleToWord(0.0)}));
                m.constraint(m.binary(kindDoubleEq, sums.back(), m.doubleConstant(static_cast<double>(total))));
            }
            totals.push_back(static_cast<double>(total));
        };
        for (size_t i = 0; i < rows; ++i) addSum(x[i], supply[i]);
        for (size_t j = 0; j < columns; ++j) {
            std::vector<uint32_t> column;
            for (size_t i = 0; i < rows; ++i) column.push_back(x[i][j]);
            addSum(column, demand[j]);
        }
        std::vector<uint32_t> all;
        std::vector<int64_t> costs;
        for (size_t i = 0; i < rows; ++i) {
            for (size_t j = 0; j < columns; ++j) {
                all.push_back(x[i][j]);
                costs.push_back(static_cast<int64_t>((5 * i + 3 * j) % 7 + 1));
            }
        }
        if (integer) {
            m.objective(m.scalarSum(all, costs));
        } else {
            std::vector<int64_t> words;
            for (int64_t c : costs) words.push_back(doubleToWord(static_cast<double>(c)));
            words.push_back(doubleToWord(0.0));
            m.objective(m.node(kindDoubleScalarSum, all, words));
        }
        s.build();
        std::vector<uint32_t> set;
        std::vector<int64_t> words;
        std::vector<int64_t> left = supply, need = demand;
        for (size_t i = 0, j = 0; i < rows && j < columns;) {
            const int64_t q = std::min(left[i], need[j]);
            set.push_back(x[i][j]);
            words.push_back(integer ? q : doubleToWord(static_cast<double>(q)));
            left[i] -= q;
            need[j] -= q;
            if (left[i] == 0) ++i;
            else ++j;
        }
        s.commitAll(set, words);
    }
    bool sumsKept() const {
        for (size_t k = 0; k < sums.size(); ++k)
            if (std::fabs(s.dag->doubleTValue(sums[k]) - totals[k]) > 1e-6) return false;
        return true;
    }
};

TEST(MoveFloatKPathTest, NamesAndDraws) {
    Transport t(1, true, {3, 4}, {2, 5});
    PathBuilder ints(t.s.structure.get(), PathBuilder::Kind::Int);
    PathBuilder floats(t.s.structure.get(), PathBuilder::Kind::Float);
    EXPECT_EQ(MoveIntKPath(3, 1, 50, &ints).name(), "3-MoveIntKPath");
    EXPECT_EQ(MoveIntKCycle(4, 1, 50, &ints).name(), "4-MoveIntCycle");
    EXPECT_EQ(MoveFloatKPath(4, 1, 50, &floats).name(), "4-MoveFloatKPath");
    EXPECT_EQ(MoveFloatKCycle(4, 1, 50, &floats).name(), "4-MoveFloatCycle");
    EXPECT_EQ(MoveIntKPath(2, 1, 50, &ints).candidateDraws, 4u);
    EXPECT_EQ(MoveIntKCycle(2, 1, 50, &ints).candidateDraws, 1u);
}

// Every cycle keeps every supply and demand; the flows stay in their bounds.
TEST(MoveFloatKPathTest, CyclesKeepEverySupplyAndDemand) {
    for (bool integer : {true, false}) {
        Transport t(integer ? 11 : 12, integer, {30, 45, 25}, {20, 25, 40, 15});
        PathBuilder builder(t.s.structure.get(), integer ? PathBuilder::Kind::Int : PathBuilder::Kind::Float);
        std::vector<std::unique_ptr<Move>> cycles;
        for (uint32_t k : {2u, 3u, 4u, 6u}) {
            if (integer) cycles.push_back(std::make_unique<MoveIntKCycle>(k, 1, 0, &builder));
            else cycles.push_back(std::make_unique<MoveFloatKCycle>(k, 1, 0, &builder));
        }
        uint32_t closed = 0;
        uint32_t walkSeed = 3;
        for (int attempt = 0; attempt < 600; ++attempt) {
            Move& move = *cycles[randomBelow(walkSeed, 4)];
            if (move.perform()) {
                ++closed;
                ASSERT_TRUE(move.propagateAll());
                EXPECT_TRUE(t.sumsKept()) << move.name();
                EXPECT_EQ(t.s.dag->tentativeViolations().nbViolatedConstraints, 0u) << move.name();
            }
            move.recordOutcome(randomCoin(walkSeed) ? MoveOutcome::Accepted : MoveOutcome::Rejected);
            ASSERT_TRUE(t.s.consistent(move.name()));
        }
        EXPECT_GT(closed, 30u) << (integer ? "integer" : "float");
    }
}

// x in [0, 10] and y in [0, 10] with 2x + y <= 11 at x = 5, y = 0: raising
// x by the slack would take 0.5, which floors to no step; lowering x or
// raising y by 1 is allowed.
TEST(MoveFloatKPathTest, IntegerPathWhoseStepFloorsBelowOneFails) {
    SearchState s(4);
    auto& m = s.b;
    const uint32_t x = m.intDecision(0, 10), y = m.intDecision(0, 10);
    m.constraint(m.binary(kindLeq, m.scalarSum({x, y}, {2, 1}), m.constant(11)));
    m.objective(m.sum({x, y}), 1);
    s.build();
    s.commitValues({{x, 5}});
    PathBuilder builder(s.structure.get(), PathBuilder::Kind::Int);
    MoveIntKPath path(1, 1, 0, &builder);
    uint32_t built = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (path.perform()) {
            ++built;
            const Dag& dag = *s.dag;
            EXPECT_TRUE(dag.tValue(x) < 5 || (dag.tValue(x) == 5 && dag.tValue(y) == 1))
                << dag.tValue(x) << " " << dag.tValue(y);
        }
        path.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(built, 0u);
    ASSERT_TRUE(s.consistent("floor"));
}

// Unbounded decisions in a tight equality: nothing limits the step. Integer
// paths and cycles and float cycles fail instead of sending the decisions
// to the infinities; a float path moves by |a normal draw|.
TEST(MoveFloatKPathTest, UnboundedStepsFailExceptForFloatPathsWhichTakeANormalStep) {
    for (bool integer : {true, false}) {
        SearchState s(integer ? 5 : 6);
        auto& m = s.b;
        std::vector<uint32_t> d;
        for (int k = 0; k < 4; ++k) {
            d.push_back(integer ? m.intDecision(kIntMinusInfinity, kIntPlusInfinity) : m.floatDecision(-kInfinity, kInfinity));
        }
        // Two sums over the same four decisions, both at 0 and both tight.
        const uint32_t a = integer ? m.sum(d) : m.node(kindDoubleSum, d, {doubleToWord(0.0)});
        const uint32_t b = integer ? m.scalarSum(d, {1, 1, 1, 1}) : m.node(kindDoubleScalarSum, d, {doubleToWord(1.0), doubleToWord(1.0), doubleToWord(1.0), doubleToWord(1.0), doubleToWord(0.0)});
        m.constraint(integer ? m.binary(kindEq, a, m.constant(0)) : m.binary(kindDoubleEq, a, m.doubleConstant(0.0)));
        m.constraint(integer ? m.binary(kindEq, b, m.constant(0)) : m.binary(kindDoubleEq, b, m.doubleConstant(0.0)));
        m.objective(integer ? m.sum(d) : m.node(kindDoubleSum, d, {doubleToWord(0.0)}));
        s.build();
        PathBuilder builder(s.structure.get(), integer ? PathBuilder::Kind::Int : PathBuilder::Kind::Float);
        std::vector<std::unique_ptr<Move>> moves;
        if (integer) {
            moves.push_back(std::make_unique<MoveIntKPath>(2, 1, 0, &builder));
            moves.push_back(std::make_unique<MoveIntKCycle>(2, 1, 0, &builder));
            moves.push_back(std::make_unique<MoveIntKCycle>(3, 1, 0, &builder));
        } else {
            moves.push_back(std::make_unique<MoveFloatKCycle>(2, 1, 0, &builder));
            moves.push_back(std::make_unique<MoveFloatKCycle>(3, 1, 0, &builder));
        }
        for (auto& move : moves) {
            for (int attempt = 0; attempt < 50; ++attempt) {
                EXPECT_FALSE(move->perform()) << move->name();
                move->recordOutcome(MoveOutcome::Infeasible);
            }
        }
        if (integer) continue;
        // The float path: the mean of |N(0, 1)| is sqrt(2 / pi).
        MoveFloatKPath path(2, 1, 0, &builder);
        double total = 0;
        uint32_t built = 0;
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (path.perform()) {
                const double step = std::fabs(s.dag->doubleTValue(builder.entries[0].decision) -
                                              s.dag->doubleValue(builder.entries[0].decision));
                EXPECT_TRUE(std::isfinite(step));
                EXPECT_LT(step, 8.0);
                total += step;
                ++built;
            }
            path.recordOutcome(MoveOutcome::Rejected);
        }
        ASSERT_GT(built, 100u);
        EXPECT_NEAR(total / built, std::sqrt(2.0 / 3.14159265358979), 0.15);
        ASSERT_TRUE(s.consistent("unbounded"));
    }
}

// The slack of a comparison at a path's end: a tight comparison (within 1e-6)
// does not limit; one whose gap has the sign of the change limits to gap /
// rate; the other direction, a violated inequality and a zero rate do not.
TEST(MoveFloatKPathTest, SlackOfTheComparisonsAtTheOpenEnds) {
    SearchState s(8);
    auto& m = s.b;
    const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 10.0);
    const uint32_t sum = m.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)});
    const uint32_t below = m.binary(kindDoubleLeq, sum, m.doubleConstant(7.0));      // 3 <= 7: gap 4
    const uint32_t above = m.binary(kindDoubleGeq, sum, m.doubleConstant(1.0));      // gap -2
    const uint32_t tight = m.binary(kindDoubleLeq, sum, m.doubleConstant(3.0000001));
    const uint32_t broken = m.binary(kindDoubleLeq, sum, m.doubleConstant(2.0));     // violated
    const uint32_t equal = m.binary(kindDoubleEq, m.doubleConstant(5.0), sum);       // sum is operand 1
    for (uint32_t c : {below, above, tight, broken, equal}) m.constraint(c);
    m.objective(sum);
    s.build();
    s.commitValues({{x, doubleToWord(1.0)}, {y, doubleToWord(2.0)}});
    PathBuilder b(s.structure.get(), PathBuilder::Kind::Float);
    struct Case {
        uint32_t p;
        uint32_t j;
        double rate;
        double ratio;
    };
    const std::vector<Case> cases = {
        {below, 0, 2.0, 2.0},        {below, 0, -2.0, kInfinity}, {above, 0, -0.5, 4.0},
        {above, 0, 1.0, kInfinity},  {tight, 0, 1.0, kInfinity},  {broken, 0, -1.0, kInfinity},
        {equal, 1, 4.0, 0.5},        {equal, 1, -1.0, kInfinity}, {below, 0, 1e-9, kInfinity},
        {sum, 0, 1.0, kInfinity},
    };
    for (const Case& c : cases) EXPECT_EQ(b.slackRatio(c.p, c.j, c.rate), c.ratio) << c.p << " " << c.rate;
    // x raised by 1 per unit: the nearest limit is the equality's gap of 2
    // (the inequality allows 4); lowered, the Geq allows 2 as well.
    EXPECT_EQ(b.maxStepBySlack(x, 1.0), 2.0);
    EXPECT_EQ(b.maxStepBySlack(x, -1.0), 2.0);
    EXPECT_EQ(b.maxStepBySlack(y, 0.5), 4.0);
}

// A zero coefficient is never a divisor: the decision takes no part in a path
// or a cycle, and the float balance fails on either side.
TEST(MoveFloatKPathTest, ZeroCoefficientsEndTheMove) {
    SearchState s(10);
    auto& m = s.b;
    const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 10.0), z = m.floatDecision(0.0, 10.0);
    const uint32_t first = m.node(kindDoubleScalarSum, {x, y, z},
                                  {doubleToWord(0.0), doubleToWord(1.0), doubleToWord(2.0), doubleToWord(0.0)});
    const uint32_t second = m.node(kindDoubleScalarSum, {x, y, z},
                                   {doubleToWord(1.0), doubleToWord(0.0), doubleToWord(1.0), doubleToWord(0.0)});
    m.constraint(m.binary(kindDoubleLeq, first, m.doubleConstant(20.0)));
    m.constraint(m.binary(kindDoubleLeq, second, m.doubleConstant(20.0)));
    m.objective(m.node(kindDoubleSum, {x, y, z}, {doubleToWord(0.0)}));
    s.build();
    s.commitValues({{x, doubleToWord(2.0)}, {y, doubleToWord(3.0)}, {z, doubleToWord(4.0)}});
    PathBuilder builder(s.structure.get(), PathBuilder::Kind::Float);
    std::vector<std::unique_ptr<Move>> moves;
    for (uint32_t k : {1u, 2u, 3u}) moves.push_back(std::make_unique<MoveFloatKPath>(k, 1, 0, &builder));
    for (uint32_t k : {2u, 3u}) moves.push_back(std::make_unique<MoveFloatKCycle>(k, 1, 0, &builder));
    moves.push_back(std::make_unique<MoveFloatBalance>(0, s.structure.get()));
    uint32_t walkSeed = 17;
    for (int attempt = 0; attempt < 600; ++attempt) {
        Move& move = *moves[randomBelow(walkSeed, static_cast<uint32_t>(moves.size()))];
        if (move.perform()) {
            ASSERT_TRUE(move.propagateAll());
            for (uint32_t d : s.dag->propagation().changedDecisions()) {
                EXPECT_TRUE(std::isfinite(s.dag->doubleTValue(d))) << move.name();
            }
            // In a sum where a decision weighs 0, a change of the other
            // decisions is not compensated through it.
            for (const PathEntry& e : builder.entries) EXPECT_NE(e.factor, 0.0) << move.name();
        }
        move.recordOutcome(randomCoin(walkSeed) ? MoveOutcome::Accepted : MoveOutcome::Rejected);
        ASSERT_TRUE(s.consistent(move.name()));
    }
    // The balance over a sum where one side weighs 0 never moves.
    SearchState t(11);
    const uint32_t a = t.b.floatDecision(0.0, 10.0), c = t.b.floatDecision(0.0, 10.0);
    const uint32_t weighted = t.b.node(kindDoubleScalarSum, {a, c}, {doubleToWord(0.0), doubleToWord(3.0), doubleToWord(0.0)});
    t.b.constraint(t.b.binary(kindDoubleLeq, weighted, t.b.doubleConstant(20.0)));
    t.b.objective(weighted);
    t.build();
    t.commitValues({{a, doubleToWord(5.0)}, {c, doubleToWord(5.0)}});
    MoveFloatBalance balance(0, t.structure.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        EXPECT_FALSE(balance.perform());
        balance.recordOutcome(MoveOutcome::Infeasible);
    }
    ASSERT_TRUE(t.consistent("balance"));
}

// x in [0, 5] at 0 and a boolean b at 1, both in s1 = x + b and s2 = x + b:
// the 2-cycle from x closes through b, which flips while x takes its unit.
TEST(MoveFloatKPathTest, FloatCycleClosesThroughABooleanThatFlips) {
    uint32_t closed = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SearchState s(seed);
        auto& m = s.b;
        const uint32_t x = m.floatDecision(0.0, 5.0);
        const uint32_t b = m.boolDecision();
        const uint32_t s1 = m.node(kindDoubleSum, {x, b}, {doubleToWord(0.0)});
        const uint32_t s2 = m.node(kindDoubleScalarSum, {x, b}, {doubleToWord(1.0), doubleToWord(1.0), doubleToWord(0.0)});
        m.constraint(m.binary(kindDoubleEq, s1, m.doubleConstant(1.0)));
        m.constraint(m.binary(kindDoubleLeq, s2, m.doubleConstant(1.0)));
        m.objective(m.node(kindDoubleScalarSum, {x, b}, {doubleToWord(2.0), doubleToWord(1.0), doubleToWord(0.0)}));
        s.build();
        s.commitValues({{b, 1}});
        PathBuilder builder(s.structure.get(), PathBuilder::Kind::Float);
        MoveFloatKCycle cycle(2, 1, 0, &builder);
        if (cycle.perform()) {
            ++closed;
            EXPECT_EQ(s.dag->tValue(b), 0);
            EXPECT_DOUBLE_EQ(s.dag->doubleTValue(x), 1.0);
            ASSERT_TRUE(cycle.propagateAll());
            EXPECT_DOUBLE_EQ(s.dag->doubleTValue(s1), 1.0);
        }
        cycle.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(s.consistent("boolean closing"));
    }
    EXPECT_GT(closed, 0u);
}

// Every path and cycle with random outcomes and targeting, on integer and
// float transportation models.
class NumericChainWalk : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NumericChainWalk, CommitAndRollbackKeepTheStateConsistent) {
    const uint32_t seed = GetParam();
    const bool integer = seed % 2 == 0;
    Transport t(seed * 104729u + 1u, integer, {12, 9, 15}, {10, 6, 8, 12});
    PathBuilder builder(t.s.structure.get(), integer ? PathBuilder::Kind::Int : PathBuilder::Kind::Float);
    std::vector<std::unique_ptr<Move>> moves;
    for (uint32_t k = 1; k <= 5; ++k) {
        if (integer) {
            moves.push_back(std::make_unique<MoveIntKPath>(k, 1, 40, &builder));
            if (k >= 2) moves.push_back(std::make_unique<MoveIntKCycle>(k, 1, 40, &builder));
        } else {
            moves.push_back(std::make_unique<MoveFloatKPath>(k, 1, 40, &builder));
            if (k >= 2) moves.push_back(std::make_unique<MoveFloatKCycle>(k, 1, 40, &builder));
        }
    }
    const std::vector<uint32_t> performed = t.s.walk(moves, seed, 500, "seed " + std::to_string(seed));
    uint32_t total = 0;
    for (uint32_t p : performed) total += p;
    EXPECT_GT(total, 50u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NumericChainWalk, ::testing::Range(1u, 7u));

}  // namespace
}  // namespace tarvek
