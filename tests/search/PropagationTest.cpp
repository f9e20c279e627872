/*
 * Small models with hand-computable values are moved step by step to check how a change of a
 * decision travels through the dag. A decision is written tentatively and scheduled, propagate
 * evaluates what depends on it, and commit or rollback settles or discards the result. Node values
 * and violation counters exist in a tentative and a committed form, so the tests compare both at
 * each stage, including after partial evaluations. A last group checks the statistics text of the
 * rule engine and decisions whose value was written without the setters.
 */
#include "search/Propagation.h"

#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "search/DagListener.h"
#include "search/RuleEngine.h"
#include "structures/RuleSet.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// The integer setter compares with the committed value first: writing 0 over 0 leaves nothing to
// evaluate. Once x is scheduled with 4, the later 6 is dropped, so a caller that wants another
// value has to roll back first.
TEST(PropagationTest, SettersScheduleOnlyRealChanges) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t f = b.floatDecision(0, 2);
    b.objective(b.sum({x}));
    b.objective(b.binary(kindDoubleLeq, f, b.doubleConstant(1)));
    Dag dag(b.close(), nullptr);
    Propagation& p = dag.propagation();
    p.setIntValue(dag, x, 0);  // the committed value
    EXPECT_FALSE(p.isScheduled(x));
    EXPECT_TRUE(p.changedDecisions().empty());
    p.setIntValue(dag, x, 4);
    p.setIntValue(dag, x, 6);  // already scheduled: ignored
    EXPECT_EQ(dag.tValue(x), 4);
    EXPECT_EQ(p.changedDecisions(), (std::vector<uint32_t>{x}));
    // The double setter schedules even an equal value, and truncates.
    p.setDoubleValue(dag, f, 0.0);
    EXPECT_TRUE(p.isScheduled(f));
    // The rollback clears the schedule, so the write of 0.1 starts from a clean state. The
    // expected value goes through truncate because the stored double need not be the 0.1 that was
    // passed.
    dag.rollback();
    p.setDoubleValue(dag, f, 0.1);
    EXPECT_EQ(dag.doubleTValue(f), truncate(0.1));
    dag.commit();
    EXPECT_EQ(dag.doubleValue(f), truncate(0.1));
    EXPECT_FALSE(p.hasScheduled());
}

// With the cut-off on, propagate returns false as soon as a counted constraint is violated. At x =
// 5, c1 (x <= 2) fails by 3 and evaluation ends, so c2 (x == 5) still shows its old 0 although its
// true value is 1.
TEST(PropagationTest, CutOffStopsAtTheFirstViolatedCountedNode) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t c1 = b.binary(kindLeq, x, b.constant(2));
    uint32_t c2 = b.binary(kindEq, x, b.constant(5));
    b.constraint(c1);
    b.objective(b.sum({c1, c2}));
    DagFixedFields& g = b.close();
    // Both comparisons must share a rank: the test is about stopping inside a rank, not between
    // two of them.
    ASSERT_EQ(g.rank[c1], g.rank[c2]);
    Dag dag(g, nullptr);
    Propagation& p = dag.propagation();
    p.setCutOff(true);
    dag.setDecisionValue(x, 5);
    EXPECT_FALSE(dag.propagate(0));
    EXPECT_EQ(dag.tValue(c1), 0);
    EXPECT_EQ(dag.tValue(c2), 0);  // not evaluated: the rank stopped at c1
    // Evaluating further counts every node once.
    p.setCutOff(false);
    EXPECT_TRUE(dag.propagate(-1));
    EXPECT_EQ(dag.tValue(c2), 1);
    // Only c1 was posted as a constraint, so c2 adds nothing to the counters. The excess is 5 - 2
    // = 3, and it must not be added again for the c1 already evaluated before the cut-off.
    EXPECT_EQ(dag.tentativeViolations().nbViolatedExpressions, 1u);
    EXPECT_EQ(dag.tentativeViolations().intViolation, 3);
    dag.commit();
    testing::expectSameCounters(testing::recountViolations(dag), dag.committedViolations(), "after commit");
    // A commit straight after a cut-off is exact too.
    p.setCutOff(true);
    dag.setDecisionValue(x, 7);
    EXPECT_FALSE(dag.propagate(0));
    // The commit has to finish what the cut-off left open. At x = 7, c2 falls from its committed 1
    // back to 0 and c1 is violated by 7 - 2 = 5; a commit of the partial state would keep c2 at 1.
    dag.commit();
    EXPECT_EQ(dag.value(c2), 0);
    EXPECT_EQ(dag.committedViolations().intViolation, 5);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

// x feeds a level-0 constraint and 120 comparisons that only the third
// objective needs (level 3); the second objective's comparisons are level 2.
struct TwoLevels {
    ModelBuilder b;
    uint32_t x;
    uint32_t constraint;
    std::vector<uint32_t> upper;
    TwoLevels() {
        x = b.intDecision(0, 9);
        constraint = b.binary(kindLeq, x, b.constant(7));
        b.constraint(constraint);
        uint32_t y = b.intDecision(0, 9);
        std::vector<uint32_t> mid;
        for (int k = 0; k < 110; ++k) mid.push_back(b.binary(kindLt, y, b.constant(k % 10)));
        for (int k = 0; k < 120; ++k) upper.push_back(b.binary(kindGeq, x, b.constant(k % 10)));
        b.objective(b.sum({x}), 0);
        b.objective(b.sum(mid), 0);
        b.objective(b.sum(upper), 0);
    }
};

// Evaluation goes up level by level. A parent above the requested level is not scheduled yet, but
// it must not be forgotten either: upper[0] is picked up only when propagate reaches level 3, even
// though x changed during the call for level 0.
TEST(PropagationTest, ParentsAboveTheWindowWaitForTheirLevel) {
    TwoLevels m;
    DagFixedFields& g = m.b.close(true);
    // The expectations below rest on these two priorities, so the test ends here if the levels
    // come out differently.
    ASSERT_EQ(g.priority[m.x], 0u);
    ASSERT_EQ(g.priority[m.upper[0]], 3u);
    Dag dag(g, nullptr);
    Propagation& p = dag.propagation();
    dag.setDecisionValue(m.x, 5);
    EXPECT_TRUE(dag.propagate(0));
    EXPECT_TRUE(p.isScheduled(m.constraint));
    EXPECT_FALSE(p.isScheduled(m.upper[0]));
    // The propagated level is the next one to evaluate: 1 once level 0 is done.
    EXPECT_EQ(p.propagatedLevel(), 1u);
    // Below the propagated level: nothing to do.
    EXPECT_TRUE(dag.propagate(0));
    EXPECT_TRUE(dag.propagate(2));
    EXPECT_FALSE(p.isScheduled(m.upper[0]));
    EXPECT_EQ(dag.tValue(m.upper[5]), 0);
    EXPECT_TRUE(dag.propagate(3));
    EXPECT_TRUE(p.isScheduled(m.upper[0]));
    // Entry k of upper is x >= k % 10. At x = 5 entry 5 turns from 0 to 1, while entry 6 stays 0.
    EXPECT_EQ(dag.tValue(m.upper[5]), 1);
    EXPECT_EQ(dag.tValue(m.upper[6]), 0);
    dag.commit();
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

// With the limit at 0 a commit leaves the higher levels stale on purpose: upper[5] keeps 0
// although 5 >= 5 holds. The consistency check still passes, so it must not count nodes above the
// limit as errors.
TEST(PropagationTest, CommitStopsAtTheLevelLimit) {
    TwoLevels m;
    DagFixedFields& g = m.b.close(true);
    Dag dag(g, nullptr);
    dag.propagation().setLevelLimit(0);
    dag.setDecisionValue(m.x, 5);
    dag.commit();
    EXPECT_EQ(dag.value(m.constraint), 1);
    EXPECT_EQ(dag.value(m.upper[5]), 0);  // not evaluated above the limit
    EXPECT_TRUE(dag.isCorrectlyCommitted());
    // Raising the limit initialises the upper levels from the committed state.
    dag.propagation().setLevelLimit(3);
    // Raising the limit alone evaluates nothing; the stale levels, from 1 up, have to be
    // initialised before their values are read. Here upper[5] becomes 1 from the committed x = 5.
    dag.initNodes(1);
    EXPECT_EQ(dag.value(m.upper[5]), 1);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

// Violated constraints are sorted into equalities and others, and a draw picks among them. The
// start value x = 0 violates e (x == 3) but not l (x <= 6), so the partition must be filled before
// any commit.
TEST(PropagationTest, PartitionAndViolatedNodeDraws) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t e = b.binary(kindEq, x, b.constant(3));
    uint32_t l = b.binary(kindLeq, x, b.constant(6));
    b.constraint(e);
    b.constraint(l);
    b.objective(b.sum({x}));
    Dag dag(b.close(), nullptr);
    Propagation& p = dag.propagation();
    EXPECT_EQ(p.violatedPartition().classOf(e), Propagation::kViolatedEquality);
    // Exactly one violated node: both branches answer it.
    bool sawTop = false;
    bool sawBottom = false;
    for (uint32_t s0 = 0; s0 < 64; ++s0) {
        uint32_t seed = s0 * 2654435761u;
        // This repeats one generator step by hand and looks at its top bit, without advancing the
        // seed. The two flags then prove that the 64 seeds cover both outcomes of that bit.
        uint32_t first = seed * 1664525u + 1013904223u;
        (first >> 31 ? sawTop : sawBottom) = true;
        EXPECT_EQ(p.pickViolatedNode(seed), e);
    }
    EXPECT_TRUE(sawTop && sawBottom);
    dag.setDecisionValue(x, 3);
    dag.commit();
    EXPECT_EQ(p.violatedPartition().classOf(e), Propagation::kNotViolated);
    uint32_t seed = 1;
    // At x = 3 both constraints hold, and a draw from an empty partition answers kNoPosition,
    // which callers must test for.
    EXPECT_EQ(p.pickViolatedNode(seed), kNoPosition);
    dag.setDecisionValue(x, 8);
    dag.commit();
    EXPECT_EQ(p.violatedPartition().classOf(e), Propagation::kViolatedEquality);
    EXPECT_EQ(p.violatedPartition().classOf(l), Propagation::kViolatedOther);
    p.checkViolations(dag);
    EXPECT_EQ(dag.committedViolations(), dag.tentativeViolations());
}

// A restart undoes the evaluated nodes but keeps the decisions scheduled with their new values, so
// the same move can be evaluated again. Here s = 2 * 4 + 3 * 1 + 1 = 12, drops back to the
// committed 1, and reaches 12 again with equal counters.
TEST(PropagationTest, RestartingFromTheDecisionsEvaluatesTheSameMove) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t y = b.intDecision(0, 9);
    uint32_t s = b.scalarSum({x, y}, {2, 3}, 1);
    uint32_t c = b.binary(kindLeq, s, b.constant(10));
    b.constraint(c);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    Propagation& p = dag.propagation();
    dag.setDecisionValue(x, 4);
    dag.setDecisionValue(y, 1);
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), 12);
    ViolationCounter first = dag.tentativeViolations();
    p.restartFromDecisions(dag);
    EXPECT_TRUE(p.isScheduled(x));
    EXPECT_EQ(dag.tValue(x), 4);
    EXPECT_EQ(dag.tValue(s), 1);  // rolled back
    EXPECT_EQ(dag.tentativeViolations(), dag.committedViolations());
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), 12);
    EXPECT_EQ(dag.tentativeViolations(), first);
    dag.commit();
    EXPECT_EQ(dag.value(s), 12);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

// Logs the notifications in order, so that one comparison checks both their sequence and their
// number.
struct RecordingListener : DagListener {
    std::vector<std::string> calls;
    void beforeCommit(Dag&) override { calls.push_back("before"); }
    void afterCommit(Dag&) override { calls.push_back("after"); }
    void refresh(Dag&) override { calls.push_back("refresh"); }
};

TEST(PropagationTest, ListenersFollowCommitsAndRefreshes) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    b.objective(b.sum({x}));
    Dag dag(b.close(), nullptr);
    RecordingListener listener;
    dag.propagation().addListener(&listener);
    dag.setDecisionValue(x, 3);
    dag.commit();
    dag.initNodes(0);
    // The listener is registered by plain pointer and is destroyed before the dag, so it is
    // removed while both exist. The commit that follows must leave no entry.
    dag.propagation().removeListener(&listener);
    dag.commit();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before", "after", "refresh"}));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// Without a rule set the engine prints a fixed sentence. With one it prints its counters as they
// stand, which is why the test can set them by hand without running any rule.
TEST(RuleEngineTest, StatisticsLine) {
    RuleEngine engine;
    std::ostringstream text;
    engine.printStatistics(text);
    EXPECT_EQ(text.str(), "No rules.\n");
    RuleSet rules;
    rules.add(std::make_unique<RuleOr>(0, 1));
    rules.index();
    engine.ruleSet = &rules;
    engine.nbPropagatedRules = 12;
    engine.nbPropagatedVariables = 7;
    engine.nbFailures = 1;
    text.str("");
    engine.printStatistics(text);
    EXPECT_EQ(text.str(), "Nb propagated rules : 12, nb propagated vars : 7, nb failures : 1.\n");
}

// For code that has already written the tentative value itself, markChanged only adds the decision
// to the schedule, and a second call adds no duplicate.
TEST(PropagationTest, MarkChangedSchedulesWithoutWritingTheValue) {
    testing::ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t s = b.sum({x}, 1);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    Propagation& p = dag.propagation();
    dag.setTValue(x, 4);  // written directly, as list moves do
    p.markChanged(dag, x);
    p.markChanged(dag, x);
    EXPECT_EQ(p.changedDecisions(), (std::vector<uint32_t>{x}));
    // A rollback of everything but the decisions keeps them scheduled.
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), 5);
    // Passing false spares the decisions: s returns from 5 to its committed 1 while x keeps 4 and
    // stays scheduled. The full rollback afterwards resets x to 0 as well.
    p.rollBackScheduled(dag, false);
    EXPECT_TRUE(p.isScheduled(x));
    EXPECT_FALSE(p.isScheduled(s));
    EXPECT_EQ(dag.tValue(s), 1);
    EXPECT_EQ(dag.tValue(x), 4);
    dag.rollback();
    EXPECT_FALSE(p.isScheduled(x));
    EXPECT_EQ(dag.tValue(x), 0);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

}  // namespace
}  // namespace tarvek
