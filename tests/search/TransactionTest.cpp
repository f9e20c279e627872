#include "search/Transaction.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// Decisions 0-2 booleans, 3-4 integers in [0, 20], 5 a float in [0, 10], with
// constraints and an objective over them; a root, the thread's incremental
// solution and its Dag.
struct Thread {
    ModelBuilder b;
    std::vector<uint32_t> decisions;
    std::unique_ptr<RootSolution> root;
    IncrementalSolution* incremental = nullptr;
    std::unique_ptr<Dag> dag;

    Thread() {
        for (int k = 0; k < 3; ++k) decisions.push_back(b.boolDecision());
        for (int k = 0; k < 2; ++k) decisions.push_back(b.intDecision(0, 20));
        decisions.push_back(b.floatDecision(0, 10));
        uint32_t s = b.scalarSum({decisions[0], decisions[1], decisions[3], decisions[4]}, {4, -1, 2, 1}, 0);
        b.constraint(b.binary(kindLeq, s, b.constant(30)));
        b.constraint(b.binary(kindDoubleGeq, decisions[5], decisions[4]));
        b.constraint(b.node(kindNot, {b.binary(kindEq, decisions[2], decisions[0])}));
        b.objective(s, 1);
        b.objective(b.sum({decisions[2], decisions[3]}), 0);
        b.close();
        root = std::make_unique<RootSolution>(b.graph());
        incremental = new IncrementalSolution(*root);  // owned by the root
        dag = std::make_unique<Dag>(b.graph(), incremental);
    }
    ~Thread() {
        dag.reset();
        root.reset();
    }

    const DagFixedFields& graph() { return b.graph(); }
    uint32_t index(uint32_t d) { return decisionIndex(graph(), decisions[d]); }

    int64_t randomWord(uint32_t d, uint32_t& seed) {
        if (d < 3) return randomCoin(seed) ? 1 : 0;
        if (d < 5) return randomInRange(seed, 0, 20);
        return doubleToWord(truncate(10.0 * randomUnit(seed)));
    }

    // One committed move of one to three random decisions; the replay
    // follows.
    void move(uint32_t& seed, std::vector<int64_t>& replay) {
        uint32_t changes = 1 + randomBelow(seed, 3);
        for (uint32_t c = 0; c < changes; ++c) {
            uint32_t d = randomBelow(seed, 6);
            if (dag->propagation().isScheduled(decisions[d])) continue;
            dag->setDecisionValue(decisions[d], randomWord(d, seed));
            if (dag->propagation().isScheduled(decisions[d])) replay[d] = dag->tValue(decisions[d]);
        }
        dag->commit();
    }

    void expectDag(const std::vector<int64_t>& replay, const char* where) {
        for (uint32_t d = 0; d < 6; ++d) EXPECT_EQ(dag->value(decisions[d]), replay[d]) << where << " decision " << d;
        EXPECT_TRUE(dag->isCorrectlyCommitted()) << where;
        testing::expectSameCounters(testing::recountViolations(*dag), dag->committedViolations(), where);
    }

    void expectSolution(const LoadableSolution& s, const std::vector<int64_t>& replay, const char* where) {
        for (uint32_t d = 0; d < 6; ++d) EXPECT_EQ(s.decisionValue(index(d)), replay[d]) << where << " decision " << d;
    }
};

class NestedTransactionTest : public ::testing::TestWithParam<uint32_t> {};

// Three transactions pushed one on the other, with committed moves at every
// depth before and after the inner ones; each is committed or rolled back as
// the bits of the parameter say. The Dag, then the incremental solution, then
// the root must equal a replay in which a rolled-back transaction restores the
// values it started from.
TEST_P(NestedTransactionTest, EveryCommitAndRollbackOrderEqualsTheReplay) {
    const uint32_t mask = GetParam() % 8;
    uint32_t seed = 1000 + GetParam();
    Thread t;
    std::vector<int64_t> replay(6, 0);
    t.expectDag(replay, "start");
    Transaction t1(*t.dag, nullptr);
    Transaction t2(*t.dag, nullptr);
    Transaction t3(*t.dag, nullptr);
    Transaction* nested[3] = {&t1, &t2, &t3};
    std::vector<std::vector<int64_t>> snapshots;

    t.move(seed, replay);
    for (Transaction* tr : nested) {
        tr->push();
        snapshots.push_back(replay);
        t.move(seed, replay);
        t.move(seed, replay);
    }
    for (int depth = 2; depth >= 0; --depth) {
        Transaction* tr = nested[depth];
        ASSERT_EQ(&t.dag->transaction(), tr);
        if (mask & (1u << depth)) {
            tr->commit();
        } else {
            tr->rollBack();
            replay = snapshots.back();
        }
        EXPECT_TRUE(tr->empty());
        tr->pop();
        snapshots.pop_back();
        t.expectDag(replay, "after finishing a nested transaction");
        t.move(seed, replay);
    }
    ASSERT_EQ(&t.dag->transaction(), &t.dag->baseTransaction());
    // Nothing reached the incremental solution before the base commit.
    t.expectSolution(*t.incremental, std::vector<int64_t>(6, 0), "before the base commit");
    t.dag->transaction().commit();
    t.expectSolution(*t.incremental, replay, "incremental");
    EXPECT_EQ(t.incremental->violation(), t.dag->committedViolations());
    EXPECT_EQ(t.incremental->objectiveValues()[0], t.dag->value(t.graph().objectives[0]));
    EXPECT_EQ(t.incremental->nbObjectiveValues(), 2u);
    t.expectSolution(*t.root, std::vector<int64_t>(6, 0), "root before the copy");

    // Spreading the thread's solution to the root, as between rounds (the
    // differences are collected first: each root change shrinks them).
    std::vector<uint32_t> differences;
    auto collect = [&](uint32_t k) { differences.push_back(k); };
    t.incremental->forEachDecisionDifference(t.root.get(), IndexVisitor(collect));
    for (uint32_t k : differences) t.root->changeDecision(k, 0, t.incremental->decisionValue(k));
    t.expectSolution(*t.root, replay, "root");
    t.expectSolution(*t.incremental, replay, "incremental after the copy");
    EXPECT_TRUE(t.incremental->changedDecisions().empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, NestedTransactionTest, ::testing::Range(0u, 24u));

TEST(TransactionTest, LogsTheFirstPreviousValueOnce) {
    Thread t;
    uint32_t x = t.decisions[3];
    t.dag->setDecisionValue(x, 5);
    t.dag->commit();
    t.dag->setDecisionValue(x, 9);
    t.dag->commit();
    Transaction& base = t.dag->baseTransaction();
    EXPECT_EQ(base.decisionLogSize(), 1u);
    // Rolling back restores the value before the first change.
    base.rollBack();
    EXPECT_EQ(t.dag->value(x), 0);
    EXPECT_TRUE(base.empty());
    EXPECT_TRUE(t.dag->isCorrectlyCommitted());
    // The restoring commit was not logged.
    EXPECT_EQ(base.decisionLogSize(), 0u);
}

TEST(TransactionTest, DoubleChangesAreLoggedUnlessEqual) {
    Thread t;
    Transaction& base = t.dag->baseTransaction();
    uint32_t k = t.index(5);
    base.changeDecision(k, doubleToWord(1.5), doubleToWord(1.5));
    EXPECT_TRUE(base.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    base.changeDecision(k, doubleToWord(nan), doubleToWord(nan));
    EXPECT_EQ(base.decisionLogSize(), 1u);
    // Integers compare by word.
    base.changeDecision(t.index(3), 4, 4);
    EXPECT_EQ(base.decisionLogSize(), 1u);
}

TEST(TransactionTest, RollbackRestoresEachValueByItsType) {
    Thread t;
    uint32_t x = t.decisions[3];
    uint32_t f = t.decisions[5];
    t.dag->setDecisionValue(x, 7);
    t.dag->setDecisionValue(f, doubleToWord(2.75));
    t.dag->commit();
    t.dag->baseTransaction().commit();
    t.dag->setDecisionValue(x, 3);
    t.dag->setDecisionValue(f, doubleToWord(9.5));
    t.dag->commit();
    t.dag->baseTransaction().rollBack();
    EXPECT_EQ(t.dag->value(x), 7);
    EXPECT_EQ(t.dag->doubleValue(f), 2.75);
    EXPECT_TRUE(t.dag->isCorrectlyCommitted());
}

TEST(TransactionTest, NestedCommitMergesOnlyNewEntries) {
    Thread t;
    uint32_t x = t.decisions[3];
    uint32_t y = t.decisions[4];
    t.dag->setDecisionValue(x, 4);
    t.dag->commit();
    Transaction& base = t.dag->baseTransaction();
    ASSERT_EQ(base.decisionLogSize(), 1u);
    Transaction inner(*t.dag, nullptr);
    inner.push();
    t.dag->setDecisionValue(x, 6);
    t.dag->setDecisionValue(y, 2);
    t.dag->commit();
    EXPECT_EQ(base.decisionLogSize(), 1u);
    EXPECT_EQ(inner.decisionLogSize(), 2u);
    inner.commit();
    inner.pop();
    EXPECT_EQ(base.decisionLogSize(), 2u);
    // The base still holds x's value before its first change.
    base.rollBack();
    EXPECT_EQ(t.dag->value(x), 0);
    EXPECT_EQ(t.dag->value(y), 0);
}

TEST(TransactionTest, CommittedTransactionLeavesTheSolutionBelowEqualToTheDag) {
    Thread t;
    t.dag->setDecisionValue(t.decisions[0], 1);
    t.dag->setDecisionValue(t.decisions[5], doubleToWord(3.5));
    t.dag->commit();
    Transaction& base = t.dag->baseTransaction();
    base.commit();
    EXPECT_TRUE(base.empty());
    EXPECT_EQ(t.incremental->decisionValue(t.index(0)), 1);
    EXPECT_EQ(wordToDouble(t.incremental->decisionValue(t.index(5))), 3.5);
    // A second commit with nothing logged changes nothing.
    base.commit();
    EXPECT_EQ(t.incremental->changedDecisions().count(), 2u);
}

TEST(TransactionTest, DagLoadsASolution) {
    Thread t;
    // The root gets values the Dag has never seen; the thread loads them.
    t.root->setDecisionInt(t.index(3), 12);
    t.root->setDecisionInt(t.index(1), 1);
    t.root->setDecisionDouble(t.index(5), 6.5);
    EXPECT_EQ(t.incremental->decisionValue(t.index(3)), 0);  // the incremental keeps its view
    t.dag->loadSolution(*t.root);
    std::vector<int64_t> expected = {0, 1, 0, 12, 0, doubleToWord(6.5)};
    t.expectDag(expected, "after loading the root");
    // Wander off, then load the incremental solution back.
    t.dag->setDecisionValue(t.decisions[4], 8);
    t.dag->commit();
    t.dag->loadSolution(*t.incremental);
    t.expectDag(std::vector<int64_t>(6, 0), "after loading the incremental solution");
}

}  // namespace
}  // namespace tarvek
