/*
 * Checks how an if node and its double variant evaluate, which operands they refuse, and which
 * decision they name when a search asks for a lower, higher or different value. Each test builds a
 * small graph, sets decisions, and then reads values or calls a pick on the Dag. Picks report
 * success by their return value, write the decision through one reference and advance the random
 * seed through another, so an unchanged seed shows that no random draw was made.
 */
#include "nodes/NodeIf.h"

#include <gtest/gtest.h>

#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

TEST(NodeIfTest, SelectsABranchByTheCondition) {
    ModelBuilder b;
    const uint32_t c = b.boolDecision();
    const uint32_t n = b.node(kindIf, {c, b.constant(4), b.constant(9)});
    const uint32_t d = b.node(kindDoubleIf, {c, b.constant(4), b.doubleConstant(9.5)});
    // The remainder by constant 0 has no value and the comparison passes that on, so this
    // condition is undefined whether c is 0 or 1.
    const uint32_t undefinedCondition = b.node(kindEq, {b.node(kindModulo, {c, b.constant(0)}), b.constant(0)});
    const uint32_t u = b.node(kindIf, {undefinedCondition, b.constant(4), b.constant(9)});
    const uint32_t ud = b.node(kindDoubleIf, {undefinedCondition, b.constant(4), b.doubleConstant(9.5)});
    for (uint32_t x : {n, d, u, ud}) b.objective(x);
    Evaluation e(b);
    EXPECT_EQ(e.value(n), 9);
    EXPECT_EQ(e.doubleValue(d), 9.5);
    e.set({{c, 1}});
    EXPECT_EQ(e.value(n), 4);
    // The integer branch 4 is read as 4.0, because double_if accepts integer branches beside
    // double ones.
    EXPECT_EQ(e.doubleValue(d), 4.0);
    EXPECT_EQ(e.value(u), kIntUndefined);
    // NaN compares unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(e.doubleValue(ud)));
}

TEST(NodeIfTest, OperandChecks) {
    struct Case {
        uint8_t kind;
        int shape;  // 0: two operands, 1: integer condition, 2: double branch, 3: array branch
        std::string expected;
    };
    // Each row breaks one rule only, so the expected message cannot come from another check. Texts
    // are compared exactly, including the double space in the last two.
    const std::vector<Case> cases = {
        {kindIf, 0, "Node if must have exactly three children."},
        {kindIf, 1, "First child of if must have a boolean domain"},
        {kindIf, 2, "Children of  if must have an integer domain."},
        {kindDoubleIf, 3, "Children of  double_if must have an double or integer domain."},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        // The constant 5 lies outside 0 and 1, which makes the condition invalid while both
        // branches stay valid integers.
        const uint32_t cond = c.shape == 1 ? b.constant(5) : b.boolDecision();
        std::vector<uint32_t> ops = {cond, b.constant(2)};
        if (c.shape == 2) ops.push_back(b.doubleConstant(0.5));
        if (c.shape == 3) ops.push_back(b.node(kindIntConstArray, {}, {1, 2}));
        if (c.shape == 1) ops.push_back(b.constant(3));
        EXPECT_EQ(checkMessage(b, b.node(c.kind, ops)), c.expected);
    }
}

TEST(NodeIfPickTest, DecreaseMovesTheActiveBranchOrSwitches) {
    // Condition 1, then-branch 9 (a probe that can decrease), else-branch 4:
    // a coin chooses between lowering the branch and lowering the condition.
    ModelBuilder b;
    const uint32_t c = b.boolDecision();
    const Probe then = Probe::make(b, 8);
    const uint32_t n = b.node(kindIf, {c, then.node, b.constant(4)});
    b.objective(n);
    Evaluation e(b);
    // Setting then.down to 1 lifts the probe from 8 to 9. The node can then fall to 8 by clearing
    // it, or to 4 by clearing c.
    e.set({{c, 1}, {then.down, 1}});
    ASSERT_EQ(e.value(n), 9);
    std::set<uint32_t> answers;
    for (uint32_t s = 1; s <= 64; ++s) {
        uint32_t seed = s * 2654435761u;
        // Repeats the generator step expected inside the pick and takes its top bit: 1 means the
        // branch, 0 the condition. Changing the generator's constants or the number of draws in
        // the pick breaks this prediction.
        const bool coin = (seed * 1664525u + 1013904223u) >> 31;
        uint32_t d = UINT32_MAX;
        ASSERT_TRUE(e.dag().pickDecrease(n, d, seed));
        EXPECT_EQ(d, coin ? then.down : c);
        answers.insert(d);
    }
    EXPECT_EQ(answers.size(), 2u);
}

TEST(NodeIfPickTest, SwitchWithoutCoinAndFailureWhenFixed) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        ModelBuilder b;
        const uint32_t c = b.boolDecision();
        const uint32_t n = b.node(kindIf, {c, b.constant(9), b.constant(4)});
        b.objective(n);
        b.close();
        auto graph = b.release();
        // With both bounds at 1 the condition cannot turn to 0, so the else-branch 4 is out of
        // reach.
        if (fixed) {
            graph->lowerBound[c] = 1;
            graph->upperBound[c] = 1;
        }
        // The node's own bounds must not stop the pick.
        graph->lowerBound[n] = kIntUndefined;
        graph->upperBound[n] = kIntUndefined;
        Dag dag(*graph, nullptr);
        dag.setDecisionValue(c, 1);
        dag.propagate(-1);
        dag.commit();
        ASSERT_EQ(dag.value(n), 9);
        for (uint32_t s = 1; s <= 16; ++s) {
            uint32_t seed = s;
            uint32_t d = UINT32_MAX;
            const bool ok = dag.pickDecrease(n, d, seed);
            // The constant branch cannot decrease: switching is the only way.
            EXPECT_EQ(ok, !fixed);
            if (ok) {
                EXPECT_EQ(d, c);
                EXPECT_EQ(seed, s);  // no coin drawn
            }
            seed = s;
            // Raising needs the other branch to be above: it is not.
            EXPECT_FALSE(dag.pickIncrease(n, d, seed));
        }
    }
}

TEST(NodeIfPickTest, ANodeAtItsLowerBoundAnswersNoDecrease) {
    ModelBuilder b;
    const uint32_t c = b.boolDecision();
    const Probe then = Probe::make(b, 0);
    const uint32_t n = b.node(kindIf, {c, then.node, b.constant(0)});
    b.objective(n);
    b.close();
    auto graph = b.release();
    // Both routes could still bring the value from 1 to 0, but the node's bound of 1 rules that
    // out, so the pick must refuse before drawing.
    graph->lowerBound[n] = 1;
    Dag dag(*graph, nullptr);
    dag.setDecisionValue(c, 1);
    dag.setDecisionValue(then.down, 1);
    dag.propagate(-1);
    dag.commit();
    ASSERT_EQ(dag.value(n), 1);
    uint32_t d = 0;
    uint32_t seed = 3;
    EXPECT_FALSE(dag.pickDecrease(n, d, seed));
    EXPECT_EQ(seed, 3u);
}

TEST(NodeIfPickTest, IncreaseWithAFalseConditionMayRaiseIt) {
    ModelBuilder b;
    const uint32_t c = b.boolDecision();
    const Probe otherwise = Probe::make(b, 1);  // else-branch 2, below the then-branch 7
    const uint32_t n = b.node(kindIf, {c, b.constant(7), otherwise.node});
    b.objective(n);
    Evaluation e(b);
    otherwise.arm(e);
    std::set<uint32_t> answers;
    for (uint32_t s = 1; s <= 64; ++s) {
        uint32_t seed = s * 2654435761u;
        uint32_t d = UINT32_MAX;
        ASSERT_TRUE(e.dag().pickIncrease(n, d, seed));
        answers.insert(d);
    }
    // Starting from 2, setting c gives 7 and otherwise.up raises the else-branch. Comparing whole
    // sets also rejects any third decision, such as otherwise.down.
    EXPECT_EQ(answers, (std::set<uint32_t>{c, otherwise.up}));
}

TEST(NodeIfPickTest, ChangeTurnsToTheConditionOrTheActiveBranch) {
    ModelBuilder b;
    const uint32_t c = b.boolDecision();
    const uint32_t undefinedCondition = b.node(kindEq, {b.node(kindModulo, {c, b.constant(0)}), b.constant(0)});
    const Probe then = Probe::make(b, 3);
    const uint32_t withUndefinedCondition = b.node(kindIf, {undefinedCondition, then.node, b.constant(1)});
    const uint32_t equalBranches = b.node(kindIf, {c, b.constant(5), b.constant(5)});
    b.objective(withUndefinedCondition);
    b.objective(equalBranches);
    Evaluation e(b);
    then.arm(e);
    uint32_t d = UINT32_MAX;
    uint32_t seed = 11;
    // An undefined condition is asked to change, never the branch.
    for (uint32_t s = 1; s <= 32; ++s) {
        seed = s * 2654435761u;
        // The pick may fail for some seeds; only a successful answer is checked.
        if (e.dag().pickChange(withUndefinedCondition, d, seed)) {
            EXPECT_NE(d, then.down);
            EXPECT_NE(d, then.up);
        }
    }
    // A fixed active branch and equal branches: nothing to do.
    seed = 11;
    // With c at 0 the active branch is the constant 5, and switching would give 5 again.
    EXPECT_FALSE(e.dag().pickChange(equalBranches, d, seed));
}

}  // namespace
}  // namespace tarvek
