#include "search/RuleEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "nodes/Dag.h"
#include "structures/RuleSet.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// Booleans x, y, z, w under constraints the test adds, rules extracted with
// size 4, and a Dag over the graph.
class RuleEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        x = b.boolDecision();
        y = b.boolDecision();
        z = b.boolDecision();
        w = b.boolDecision();
    }
    void build(int32_t rulesSize = 4) {
        b.objective(b.sum({x, y, z, w}));
        DagFixedFields& g = b.close();
        for (const auto& [node, lower, upper] : bounds) {
            g.lowerBound[node] = lower;
            g.upperBound[node] = upper;
        }
        g.buildRules(rulesSize);
        dag = std::make_unique<Dag>(g, nullptr);
    }
    // Commits the given decisions at 1 (the others stay at 0).
    void commitOnes(std::initializer_list<uint32_t> ones) {
        for (uint32_t d : ones) dag->propagation().setIntValue(*dag, d, 1);
        dag->commit();
    }
    void set(uint32_t d, int64_t v) { dag->propagation().setIntValue(*dag, d, v); }
    std::string statistics() const {
        std::ostringstream out;
        dag->ruleEngine().printStatistics(out);
        return out.str();
    }

    ModelBuilder b;
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> bounds;
    uint32_t x = 0, y = 0, z = 0, w = 0;
    std::unique_ptr<Dag> dag;
};

TEST_F(RuleEngineTest, ImplicationChainRepairsTheMove) {
    b.constraint(b.binary(kindLeq, x, y));
    b.constraint(b.binary(kindLeq, y, z));
    build();
    RuleEngine& engine = dag->ruleEngine();
    EXPECT_EQ(statistics(), "Nb propagated rules : 0, nb propagated vars : 0, nb failures : 0.\n");

    set(x, 1);  // raised by the move: y, then z, must follow
    EXPECT_TRUE(engine.propagate());
    EXPECT_EQ(dag->tValue(y), 1);
    EXPECT_EQ(dag->tValue(z), 1);
    EXPECT_EQ(dag->propagation().changedDecisions(), (std::vector<uint32_t>{x, y, z}));
    EXPECT_EQ(engine.nextChange, 3u);
    // x's rule, y's other rule, then z's other rule (none): two applications.
    EXPECT_EQ(statistics(), "Nb propagated rules : 2, nb propagated vars : 2, nb failures : 0.\n");

    // The decisions set by the rules are not handed out again.
    EXPECT_TRUE(engine.propagate());
    EXPECT_EQ(engine.nbPropagatedRules, 2u);

    ASSERT_TRUE(dag->propagate(-1));
    EXPECT_EQ(dag->tentativeViolations().nbViolatedConstraints, 0u);
    dag->commit();
    EXPECT_EQ(engine.nextChange, 0u);
    EXPECT_EQ(dag->value(z), 1);
}

TEST_F(RuleEngineTest, LoweringTheRightSidePullsTheLeftDown) {
    b.constraint(b.binary(kindLeq, x, y));
    build();
    commitOnes({x, y});
    set(y, 0);
    EXPECT_TRUE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->tValue(x), 0);
    dag->rollback();
    EXPECT_EQ(dag->ruleEngine().nextChange, 0u);
    EXPECT_EQ(dag->tValue(x), 1);
}

TEST_F(RuleEngineTest, NoSideMayMoveIsAFailure) {
    b.constraint(b.binary(kindLeq, x, y));
    build();
    commitOnes({y});
    // The move itself raises x and lowers y: nothing may undo either.
    set(x, 1);
    set(y, 0);
    EXPECT_FALSE(dag->ruleEngine().propagate());
    EXPECT_EQ(statistics(), "Nb propagated rules : 1, nb propagated vars : 0, nb failures : 1.\n");
    // The queue was dropped: the next call starts clean and has nothing to do.
    EXPECT_TRUE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->ruleEngine().nbPropagatedRules, 1u);
}

TEST_F(RuleEngineTest, TwoVariableRuleBodies) {
    // Each rule applied directly to the committed state (both variables
    // unmoved and free), then after a move.
    // x + y >= 1 and z + w <= 1, with the bounds inference would find.
    const uint32_t atLeastOne = b.sum({x, y});
    b.constraint(b.binary(kindGeq, atLeastOne, b.constant(1)));
    bounds.emplace_back(atLeastOne, 1, 2);
    const uint32_t atMostOne = b.sum({z, w});
    b.constraint(b.binary(kindLeq, atMostOne, b.constant(1)));
    bounds.emplace_back(atMostOne, 0, 1);
    build();
    RuleEngine& engine = dag->ruleEngine();
    Rule& orRule = *dag->graph().ruleSet.rules[0];
    Rule& nandRule = *dag->graph().ruleSet.rules[1];
    ASSERT_NE(dynamic_cast<RuleOr*>(&orRule), nullptr);
    ASSERT_NE(dynamic_cast<RuleNand*>(&nandRule), nullptr);

    // Or with both at 0 and both free: the search chooses.
    orRule.apply(engine, *dag);
    EXPECT_FALSE(engine.failed);
    EXPECT_TRUE(dag->propagation().changedDecisions().empty());

    commitOnes({x, z, w});
    // Lowering x breaks the Or; y is the only one that may rise.
    set(x, 0);
    EXPECT_TRUE(engine.propagate());
    EXPECT_EQ(dag->tValue(y), 1);
    dag->rollback();
    // Nand with both at 1 and both free: nothing set.
    nandRule.apply(engine, *dag);
    EXPECT_FALSE(engine.failed);
    EXPECT_TRUE(dag->propagation().changedDecisions().empty());
}

TEST_F(RuleEngineTest, XorFlipsThePartner) {
    const uint32_t exactlyOne = b.sum({x, y});
    b.constraint(b.binary(kindEq, exactlyOne, b.constant(1)));
    bounds.emplace_back(exactlyOne, 1, 1);
    build();
    ASSERT_NE(dynamic_cast<RuleXor*>(dag->graph().ruleSet.rules[0].get()), nullptr);
    commitOnes({x});
    set(x, 0);
    EXPECT_TRUE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->tValue(y), 1);
}

TEST_F(RuleEngineTest, SumRuleForcesOnlyIndispensableOperands) {
    // x + y + 3z >= 2 (bounds [2, 5]): lowering z leaves a gap of 2.
    const uint32_t s = b.scalarSum({x, y, z}, {1, 1, 3}, 0);
    b.constraint(b.binary(kindGeq, s, b.constant(2)));
    bounds.emplace_back(s, 2, 5);
    build();
    RuleEngine& engine = dag->ruleEngine();
    Rule& rule = *dag->graph().ruleSet.rules[0];

    // All three may rise: total 5, smallest 1, 4 >= 2: nothing is forced.
    rule.apply(engine, *dag);
    EXPECT_TRUE(dag->propagation().changedDecisions().empty());

    commitOnes({z});
    set(z, 0);  // only x and y may rise now: total 2, 2 - 1 < 2: both forced
    EXPECT_TRUE(engine.propagate());
    EXPECT_EQ(dag->tValue(x), 1);
    EXPECT_EQ(dag->tValue(y), 1);
    EXPECT_EQ(engine.nbPropagatedVariables, 2u);
    ASSERT_TRUE(dag->propagate(-1));
    EXPECT_EQ(dag->tentativeViolations().nbViolatedConstraints, 0u);
    dag->rollback();
}

TEST_F(RuleEngineTest, SumRuleFailsWhenTheRoomIsTooSmall) {
    const uint32_t s = b.scalarSum({x, y, z}, {1, 1, 3}, 0);
    b.constraint(b.binary(kindGeq, s, b.constant(3)));
    bounds.emplace_back(s, 3, 5);
    build();
    commitOnes({z});
    set(z, 0);
    EXPECT_FALSE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->ruleEngine().nbFailures, 1u);
    EXPECT_EQ(dag->tValue(x), 0);
}

TEST_F(RuleEngineTest, ADecisionTwiceInASumQueuesItsRuleTwice) {
    const uint32_t s = b.scalarSum({x, x, y}, {1, 1, 1}, 0);
    b.constraint(b.binary(kindLeq, s, b.constant(3)));
    bounds.emplace_back(s, 0, 3);
    build();
    set(x, 1);
    EXPECT_TRUE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->ruleEngine().nbPropagatedRules, 2u);
}

TEST_F(RuleEngineTest, WithoutRulesNothingHappens) {
    b.constraint(b.binary(kindLeq, x, y));
    build(0);
    set(x, 1);
    EXPECT_TRUE(dag->ruleEngine().propagate());
    EXPECT_EQ(dag->ruleEngine().nextChange, 0u);  // left as it was
    EXPECT_EQ(dag->tValue(y), 0);
    EXPECT_EQ(statistics(), "No rules.\n");
}

}  // namespace
}  // namespace tarvek
