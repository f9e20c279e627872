// The targeting context: the satisfaction search from violated nodes (bounds,
// stocks, knapsacks), the steps towards an objective, the choice of values,
// and setting decisions and pseudo-decisions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/ValueWord.h"
#include "moves/MoveSimpleKFlip.h"
#include "nodes/NodeStock.h"
#include "search/Random.h"
#include "../nodes/KnapsackModel.h"
#include "TargetingTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

using Answer = std::pair<uint32_t, int64_t>;
constexpr Answer kNothing{UINT32_MAX, 0};

// Every answer of the satisfaction search from node n over many seeds.
std::set<Answer> satisfactions(TargetingContext& targeting, uint32_t n) {
    std::set<Answer> all;
    for (uint32_t k = 1; k <= 64; ++k) {
        *targeting.seed = k * 2654435761u;
        uint32_t decision = 0;
        int64_t value = 0;
        all.insert(targeting.satisfy(n, decision, value) ? Answer{decision, value} : kNothing);
    }
    return all;
}

// --- Satisfaction search ---

TEST(SatisfactionTest, ViolatedNodesAreTargetedToTheirViolatedBound) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t y = s.b.intDecision(0, 10);
    const uint32_t atLeast = s.b.binary(kindGeq, x, s.b.constant(5));
    const uint32_t pair = s.b.sum({x, y});
    s.b.constraint(atLeast);
    s.b.objective(pair);
    s.bounds.emplace_back(pair, 0, 1);
    s.build();
    s.commitValues({{x, 3}, {y, 1}});
    // The constraint (bounds [1, 1]) at 0 is targeted to 1: x to [5, 10],
    // and the end nearer to x's value.
    EXPECT_EQ(satisfactions(*s.targeting, atLeast), (std::set<Answer>{{x, 5}}));
    // x + y = 2 in [0, 1]: to 1, through either operand.
    s.commitValues({{x, 1}});
    EXPECT_EQ(s.dag->value(pair), 2);
    EXPECT_EQ(satisfactions(*s.targeting, pair), (std::set<Answer>{{x, 0}, {y, 0}}));
}

TEST(SatisfactionTest, StockFlowMovesByWhatTheLaterLevelsLack) {
    // Flows 3, -5, 4 with every level in [0, 10]: levels 3, -2, 2.
    SearchState s;
    std::vector<uint32_t> flows;
    for (int k = 0; k < 3; ++k) flows.push_back(s.b.intDecision(-10, 10));
    auto* structure = new NodeStockStructure<long long>();
    structure->lowerBounds = {0, 0, 0};
    structure->upperBounds = {10, 10, 10};
    structure->shapeTree(3);
    std::vector<int64_t> coefficients;
    s.b.graph().addStructure(structure, coefficients);
    const uint32_t stock = s.b.node(kindStock, flows, coefficients);
    const uint32_t total = s.b.node(kindStockInt, {stock});
    structure->valueNode = static_cast<int32_t>(total);
    s.b.constraint(stock);
    s.b.objective(total);
    s.build();
    s.commitValues({{flows[0], 3}, {flows[1], -5}, {flows[2], 4}});
    // From flow 0 the levels lack 2 (level 1 at -2): flow 0 to 5; from flow
    // 1 likewise: flow 1 to -3; from flow 2 no level is out: nothing.
    EXPECT_EQ(satisfactions(*s.targeting, stock), (std::set<Answer>{{flows[0], 5}, {flows[1], -3}, kNothing}));
}

TEST(SatisfactionTest, KnapsackMovesItsSlackOrFlipsASwitch) {
    // Load 2 * 6 = 12 (the items at 0) against limits [0, 10], two items
    // switched by decisions and a slack of weight 2.
    const std::vector<ItemSpec<long long>> items = {{5, 1.0, 0, 1, ItemKind::Bool, false, true},
                                                    {5, 1.0, 0, 1, ItemKind::Bool, false, true}};
    KnapsackModel<long long> m(items, 0, 10, true, 2, 0, 10);
    uint32_t seed = 1;
    TargetingContext targeting(m.dag.get(), nullptr, &seed);
    const auto fixed = static_cast<uint32_t>(m.fixed);
    m.dag->setDecisionValue(fixed, 6);
    m.dag->commit();
    ASSERT_EQ(m.node().sum(), 12);
    const auto sw0 = static_cast<uint32_t>(m.switches[0]);
    const auto sw1 = static_cast<uint32_t>(m.switches[1]);
    std::map<Answer, int> counts;
    for (uint32_t k = 1; k <= 300; ++k) {
        seed = k * 2654435761u;
        uint32_t decision = 0;
        int64_t value = 0;
        ++counts[targeting.satisfy(m.knapsack, decision, value) ? Answer{decision, value} : kNothing];
    }
    // The slack by (10 - 12) / 2 = -1, or a switch flipped on, a third each.
    ASSERT_EQ(counts.size(), 3u);
    for (const Answer& a : {Answer{fixed, 5}, Answer{sw0, 1}, Answer{sw1, 1}}) {
        EXPECT_GT(counts[a], 70) << a.first;
        EXPECT_LT(counts[a], 130) << a.first;
    }
    // Within its limits: nothing to repair.
    m.dag->setDecisionValue(fixed, 3);
    m.dag->commit();
    EXPECT_EQ(satisfactions(targeting, m.knapsack), (std::set<Answer>{kNothing}));
}

TEST(SatisfactionTest, KnapsackSlackOfWeightZeroGivesNothing) {
    const std::vector<ItemSpec<long long>> items = {{5, 1.0, 0, 1, ItemKind::Bool, false, true}};
    KnapsackModel<long long> m(items, 20, 30, true, 0, 0, 10);
    uint32_t seed = 1;
    TargetingContext targeting(m.dag.get(), nullptr, &seed);
    ASSERT_TRUE(m.node().isValueViolated(*m.dag, m.knapsack));
    // The slack cannot move the load: only the switch is ever targeted.
    EXPECT_EQ(satisfactions(targeting, m.knapsack),
              (std::set<Answer>{kNothing, {static_cast<uint32_t>(m.switches[0]), 1}}));
}

TEST(SatisfactionTest, DoubleKnapsackSlackMovesByTheQuotient) {
    const std::vector<ItemSpec<double>> items = {{5.0, 1.0, 0.0, 1.0, ItemKind::Double, false, false}};
    KnapsackModel<double> m(items, 0.0, 10.0, true, 4.0, 0, 10);
    uint32_t seed = 1;
    TargetingContext targeting(m.dag.get(), nullptr, &seed);
    const auto fixed = static_cast<uint32_t>(m.fixed);
    m.dag->setDecisionValue(fixed, 3);
    m.dag->commit();
    ASSERT_GT(m.node().sum(), 10.0);
    // (10 - 12) / 4 = -0.5 from 3: the integer slack's target 2.5, rounded
    // inward, is the empty [3, 2], whose upper end lies nearer below 3.
    EXPECT_EQ(satisfactions(targeting, m.knapsack), (std::set<Answer>{{fixed, 2}}));
}

// --- Objectives and values ---

struct ObjectiveModel {
    SearchState s;
    uint32_t x = 0;
    uint32_t f = 0;
    ObjectiveModel() {
        x = s.b.intDecision(-1000, 1000);
        f = s.b.floatDecision(-1000.0, 1000.0);
        s.b.objective(s.b.sum({x}), 1);
        s.b.objective(s.b.node(kindDoubleSum, {f}, {doubleToWord(0.0)}), 1);
        s.build();
    }
    std::set<Answer> steps(uint32_t k) {
        std::set<Answer> all;
        for (uint32_t i = 1; i <= 64; ++i) {
            s.seed = i * 2654435761u;
            uint32_t decision = 0;
            int64_t value = 0;
            EXPECT_TRUE(s.targeting->targetForObjective(k, decision, value));
            all.insert({decision, value});
        }
        return all;
    }
};

TEST(TargetingContextTest, IntegerObjectiveStepsByOneOrAFifth) {
    ObjectiveModel m;
    // At 0: +1 without a draw.
    uint32_t before = m.s.seed;
    uint32_t decision = 0;
    int64_t value = 0;
    ASSERT_TRUE(m.s.targeting->targetForObjective(0, decision, value));
    EXPECT_EQ(decision, m.x);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m.s.seed, before);
    // At 10: +1 after the coin, whichever way it falls.
    m.s.commitValues({{m.x, 10}});
    before = m.s.seed;
    ASSERT_TRUE(m.s.targeting->targetForObjective(0, decision, value));
    EXPECT_EQ(value, 11);
    EXPECT_EQ(m.s.seed, before * 1664525u + 1013904223u);
    // At 100: +1 or +5.
    m.s.commitValues({{m.x, 100}});
    EXPECT_EQ(m.steps(0), (std::set<Answer>{{m.x, 101}, {m.x, 105}}));
}

TEST(TargetingContextTest, DoubleObjectiveStepsByOneOrFivePercent) {
    ObjectiveModel m;
    const uint32_t before = m.s.seed;
    uint32_t decision = 0;
    int64_t value = 0;
    ASSERT_TRUE(m.s.targeting->targetForObjective(1, decision, value));
    EXPECT_EQ(decision, m.f);
    EXPECT_EQ(wordToDouble(value), 1.0);
    EXPECT_EQ(m.s.seed, before);
    m.s.commitValues({{m.f, doubleToWord(40.0)}});
    EXPECT_EQ(m.steps(1), (std::set<Answer>{{m.f, doubleToWord(41.0)}, {m.f, doubleToWord(42.0)}}));
}

TEST(TargetingContextTest, ChooseInIntervalNeverAnswersTheCurrentValueInside) {
    ObjectiveModel m;
    m.s.commitValues({{m.x, 5}});
    TargetingContext& t = *m.s.targeting;
    const auto choose = [&](uint32_t node, int64_t low, int64_t high) {
        int64_t value = -1;
        EXPECT_TRUE(t.chooseInInterval(node, low, high, value));
        return value;
    };
    std::set<int64_t> chosen;
    for (uint32_t i = 1; i <= 32; ++i) {
        m.s.seed = i * 2654435761u;
        chosen.insert(choose(m.x, 2, 8));
    }
    EXPECT_EQ(chosen, (std::set<int64_t>{2, 8}));
    EXPECT_EQ(choose(m.x, 7, 8), 7);
    EXPECT_EQ(choose(m.x, 1, 3), 3);
}

// An interval open on one side (a row with no bound that way, an objective
// unbounded in its direction) gives its finite end, whatever the coin says:
// a decision never takes an infinity. Open on both sides, it gives nothing.
TEST(TargetingContextTest, ChooseInIntervalNeverAnswersAnInfiniteEnd) {
    ObjectiveModel m;
    m.s.commitValues({{m.x, 5}, {m.f, doubleToWord(40.0)}});
    TargetingContext& t = *m.s.targeting;
    const int64_t plus = doubleToWord(std::numeric_limits<double>::infinity());
    const int64_t minus = doubleToWord(-std::numeric_limits<double>::infinity());
    for (uint32_t i = 1; i <= 32; ++i) {
        m.s.seed = i * 2654435761u;
        int64_t value = -1;
        ASSERT_TRUE(t.chooseInInterval(m.x, 2, kIntPlusInfinity, value));
        EXPECT_EQ(value, 2);
        ASSERT_TRUE(t.chooseInInterval(m.x, kIntMinusInfinity, 9, value));
        EXPECT_EQ(value, 9);
        ASSERT_TRUE(t.chooseInInterval(m.f, doubleToWord(1.5), plus, value));
        EXPECT_EQ(wordToDouble(value), 1.5);
        ASSERT_TRUE(t.chooseInInterval(m.f, minus, doubleToWord(-2.5), value));
        EXPECT_EQ(wordToDouble(value), -2.5);
        // Outside a half-open interval, the nearer end is the finite one.
        ASSERT_TRUE(t.chooseInInterval(m.f, doubleToWord(50.0), plus, value));
        EXPECT_EQ(wordToDouble(value), 50.0);
        value = -1;
        EXPECT_FALSE(t.chooseInInterval(m.x, kIntMinusInfinity, kIntPlusInfinity, value));
        EXPECT_FALSE(t.chooseInInterval(m.f, minus, plus, value));
        EXPECT_EQ(value, -1);
    }
}

TEST(TargetingContextTest, FirstImprovableObjectiveLooksOnlyUpToTheLastIndex) {
    ObjectiveModel m;
    DagFixedFields& g = m.s.b.graph();
    const uint32_t o0 = g.objectives[0];
    g.upperBound[o0] = 0;  // objective 0 (maximised) is at its bound
    uint32_t k = 99;
    EXPECT_FALSE(m.s.targeting->firstImprovableObjective(0, k));
    EXPECT_TRUE(m.s.targeting->firstImprovableObjective(1, k));
    EXPECT_EQ(k, 1u);
}

TEST(TargetingContextTest, NoViolationAtLevelZeroPicksNothing) {
    ObjectiveModel m;
    m.s.dag->propagation().setRestricted(true);
    m.s.dag->propagation().setLevelLimit(0);
    uint32_t decision = 0;
    int64_t value = 0;
    EXPECT_FALSE(m.s.targeting->pickDecisionForViolation(decision));
    EXPECT_FALSE(m.s.targeting->guidedPick(decision, value));
}

// --- Setting decisions and pseudo-decisions ---

TEST(TargetingContextTest, TrySetDecisionComparesWithTheCommittedValue) {
    SearchState s;
    const uint32_t x = s.b.intDecision(0, 10);
    const uint32_t b = s.b.boolDecision();
    s.b.objective(s.b.sum({x, b}));
    s.build();
    s.commitValues({{x, 4}});
    MoveSimpleKFlip move(1, 1, 0, s.structure.get());
    EXPECT_FALSE(s.targeting->trySetDecision(move, x, 4, true));
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    EXPECT_TRUE(s.targeting->trySetDecision(move, x, 12, true));  // clamped to 10
    EXPECT_EQ(s.dag->tValue(x), 10);
    // A boolean flips whatever the value asked.
    EXPECT_TRUE(s.targeting->trySetDecision(move, b, 0, true));
    EXPECT_EQ(s.dag->tValue(b), 1);
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST(TargetingContextTest, ProductPseudoDecisionSetsItsBooleanAndItsFactor) {
    SearchState s;
    const uint32_t b = s.b.boolDecision();
    const uint32_t y = s.b.intDecision(-20, 20);
    const uint32_t product = s.b.node(kindProduct, {b, y}, {3});
    s.b.objective(product);
    s.build();
    ASSERT_TRUE(s.targeting->isSettable(product));
    MoveSimpleKFlip move(1, 1, 0, s.structure.get());
    // Target 0 with the boolean at 0: nothing moves.
    EXPECT_FALSE(s.targeting->trySetDecision(move, product, 0, true));
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    // 12 = 3 * 1 * 4.
    EXPECT_TRUE(s.targeting->trySetDecision(move, product, 12, true));
    EXPECT_EQ(s.dag->tValue(b), 1);
    EXPECT_EQ(s.dag->tValue(y), 4);
    move.recordOutcome(MoveOutcome::Accepted);
    EXPECT_EQ(s.dag->value(product), 12);
    // Back to 0: the boolean goes off.
    EXPECT_TRUE(s.targeting->trySetDecision(move, product, 0, true));
    EXPECT_EQ(s.dag->tValue(b), 0);
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST(TargetingContextTest, AtPseudoDecisionMovesTheIndexToTheNearestElement) {
    SearchState s;
    const uint32_t i = s.b.intDecision(0, 3);
    const uint32_t constants = s.b.node(kindIntConstArray, {}, {5, 9, 5, 1});
    const uint32_t x0 = s.b.intDecision(0, 4);
    const uint32_t x1 = s.b.intDecision(6, 8);
    const uint32_t decisions = s.b.node(kindIntArray, {x0, x1});
    const uint32_t j = s.b.intDecision(0, 1);
    const uint32_t atConstants = s.b.node(kindAt, {constants, i});
    const uint32_t atDecisions = s.b.node(kindAt, {decisions, j});
    s.b.objective(s.b.sum({atConstants, atDecisions}));
    s.build();
    ASSERT_TRUE(s.targeting->isSettable(atConstants));
    ASSERT_TRUE(s.targeting->isSettable(atDecisions));
    MoveSimpleKFlip move(1, 1, 0, s.structure.get());
    s.commitValues({{i, 1}});
    // 6 is equally near to 5 (positions 0 and 2): the lower position wins.
    EXPECT_TRUE(s.targeting->trySetDecision(move, atConstants, 6, false));
    EXPECT_EQ(s.dag->tValue(i), 0);
    move.recordOutcome(MoveOutcome::Rejected);
    // The current position (1, holding 9) excluded: 5 at position 0 is nearest.
    EXPECT_TRUE(s.targeting->trySetDecision(move, atConstants, 9, true));
    EXPECT_EQ(s.dag->tValue(i), 0);
    move.recordOutcome(MoveOutcome::Rejected);
    // Decisions as elements: the current one (x0) cannot reach 7, x1 can, and
    // takes it.
    EXPECT_TRUE(s.targeting->trySetDecision(move, atDecisions, 7, true));
    EXPECT_EQ(s.dag->tValue(j), 1);
    EXPECT_EQ(s.dag->tValue(x1), 7);
    move.recordOutcome(MoveOutcome::Rejected);
    // The current element can take 3: nothing else moves.
    EXPECT_TRUE(s.targeting->trySetDecision(move, atDecisions, 3, true));
    EXPECT_EQ(s.dag->propagation().changedDecisions(), std::vector<uint32_t>{x0});
    EXPECT_EQ(s.dag->tValue(x0), 3);
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST(TargetingContextTest, WalksStopAtSettableCompoundsWhenAsked) {
    SearchState s;
    const uint32_t b = s.b.boolDecision();
    const uint32_t y = s.b.intDecision(-20, 20);
    const uint32_t z = s.b.intDecision(0, 0);
    const uint32_t product = s.b.node(kindProduct, {b, y}, {1});
    const uint32_t sum = s.b.sum({product, z});
    s.b.objective(sum);
    s.build();
    s.commitValues({{b, 1}, {y, 2}});
    uint32_t decision = 0;
    int64_t value = 0;
    double weight = 0.0;
    // Through the product to a decision: y (b is at 1 already, and 7 is odd).
    std::set<uint32_t> below;
    for (uint32_t k = 1; k <= 32; ++k) {
        s.seed = k * 2654435761u;
        if (s.targeting->findIntTarget(sum, 7, decision, value, &weight)) below.insert(decision);
    }
    EXPECT_EQ(below, std::set<uint32_t>{y});
    s.targeting->stopAtCompound = true;
    ASSERT_TRUE(s.targeting->findIntTarget(sum, 7, decision, value, &weight));
    EXPECT_EQ(decision, product);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(weight, 1.0);
    // Infinite and NaN targets end the search at once.
    EXPECT_FALSE(s.targeting->findDoubleTarget(sum, std::numeric_limits<double>::infinity(), decision, value));
    EXPECT_FALSE(s.targeting->findDoubleTarget(sum, std::nan(""), decision, value));
    EXPECT_FALSE(s.targeting->findIntTarget(sum, kIntPlusInfinity, decision, value));
}

}  // namespace
}  // namespace tarvek
