/*
 * Checks how a Dag picks a boolean decision whose change would move an expression in a wanted
 * direction. A pick starts at an expression node, descends through its operands and returns the
 * decision found in d, while seed is advanced only when an operand has to be drawn. Values are set
 * and committed first, because the picks depend on which bound each decision currently sits at.
 */
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// A chain of n negations over one boolean decision: each passes the pick on
// to its operand, one level deeper.
struct Chain {
    // Declared before dag and so destroyed after it: the Dag is built on the graph that this
    // builder owns.
    ModelBuilder b;
    uint32_t p;
    uint32_t top;
    std::unique_ptr<Dag> dag;
    explicit Chain(uint32_t n) {
        p = b.boolDecision();
        top = p;
        for (uint32_t k = 0; k < n; ++k) top = b.node(kindNot, {top});
        b.objective(top);
        dag = std::make_unique<Dag>(b.close(), nullptr);
    }
};

TEST(DagPickTest, NestingIsBoundedAt500) {
    // The pick of the top node is the 1st call; the decision's the (n+1)th.
    for (auto [n, found] : std::vector<std::pair<uint32_t, bool>>{{499, true}, {500, true}, {501, false}, {600, false}}) {
        Chain c(n);
        uint32_t seed = 1;
        uint32_t d = 12345;
        bool ok = c.dag->pickChange(c.top, d, seed);
        EXPECT_EQ(ok, found) << n << " negations";
        if (ok) {
            EXPECT_EQ(d, c.p);
        }
        // The depth counter must be back at zero after a refused pick as well, and a path of
        // single operands leaves the seed untouched.
        EXPECT_EQ(c.dag->pickDepth(), 0u);
        EXPECT_EQ(seed, 1u);
    }
}

TEST(DagPickTest, BooleanDecisionsAnswerForThemselves) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t x = b.intDecision(0, 5);
    uint32_t f = b.floatDecision(0, 1);
    b.objective(b.sum({p, x}));
    b.objective(b.binary(kindDoubleLeq, f, b.doubleConstant(0.5)));
    Dag dag(b.close(), nullptr);
    uint32_t seed = 0;
    uint32_t d = 0;
    // At 0 the decision can rise but not fall; once 1 is committed the answers swap.
    EXPECT_TRUE(dag.pickIncrease(p, d, seed));
    EXPECT_FALSE(dag.pickDecrease(p, d, seed));
    EXPECT_TRUE(dag.pickChange(p, d, seed));
    dag.setDecisionValue(p, 1);
    dag.commit();
    EXPECT_FALSE(dag.pickIncrease(p, d, seed));
    EXPECT_TRUE(dag.pickDecrease(p, d, seed));
    // Changed in the current move: no pick at all.
    dag.setDecisionValue(p, 0);
    EXPECT_FALSE(dag.pickDecrease(p, d, seed));
    EXPECT_FALSE(dag.pickChange(p, d, seed));
    dag.rollback();
    // Integer and float decisions never answer.
    EXPECT_FALSE(dag.pickIncrease(x, d, seed));
    EXPECT_FALSE(dag.pickChange(x, d, seed));
    EXPECT_FALSE(dag.pickIncrease(f, d, seed));
    EXPECT_EQ(seed, 0u);
}

TEST(DagPickTest, RandomOperandPicks) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t q = b.boolDecision();
    uint32_t c = b.binary(kindLeq, p, q);
    b.objective(c);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(p, 1);
    dag.commit();
    // The first operand is at its upper bound: the second is always asked.
    for (uint32_t s0 = 0; s0 < 20; ++s0) {
        // The multiplication wraps modulo 2^32 and spreads the seeds: s0 = 1 gives 2654435761, s0
        // = 2 gives 1013904226.
        uint32_t seed = s0 * 2654435761u;
        uint32_t before = seed;
        uint32_t d = 0;
        ASSERT_TRUE(dag.pickIncreaseRandomOperand(c, d, seed));
        EXPECT_EQ(d, q);
        // With one eligible operand nothing is drawn, so the seed must not advance.
        EXPECT_EQ(seed, before);
    }
    // Otherwise an operand is drawn.
    dag.setDecisionValue(p, 0);
    dag.commit();
    int firsts = 0;
    for (uint32_t s0 = 0; s0 < 40; ++s0) {
        uint32_t seed = s0 * 2654435761u;
        uint32_t d = 0;
        ASSERT_TRUE(dag.pickIncreaseRandomOperand(c, d, seed));
        firsts += d == p;
    }
    // Both operands have to turn up within the 40 draws; a pick stuck on one side would give 0 or
    // 40.
    EXPECT_GT(firsts, 0);
    EXPECT_LT(firsts, 40);
    // pickChangeRandomOperand decreases an operand at its upper bound.
    dag.setDecisionValue(p, 1);
    dag.setDecisionValue(q, 1);
    dag.commit();
    for (uint32_t s0 = 0; s0 < 20; ++s0) {
        uint32_t seed = s0 * 2654435761u;
        uint32_t d = 0;
        ASSERT_TRUE(dag.pickChangeRandomOperand(c, d, seed));
        EXPECT_EQ(dag.value(d), 1);
    }
}

TEST(DagPickTest, DifferencePicksMoveTheDifferenceTheRightWay) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t q = b.boolDecision();
    uint32_t c = b.binary(kindGeq, p, q);
    uint32_t e = b.binary(kindDoubleEq, p, q);
    b.objective(b.sum({c, e}));
    Dag dag(b.close(), nullptr);
    for (int pv = 0; pv < 2; ++pv) {
        for (int qv = 0; qv < 2; ++qv) {
            dag.setDecisionValue(p, pv);
            dag.setDecisionValue(q, qv);
            dag.commit();
            for (uint32_t s0 = 0; s0 < 8; ++s0) {
                uint32_t seed = s0 * 2654435761u;
                uint32_t d = 0;
                // The difference is p - q, so it grows by raising p from 0 or lowering q from 1.
                // At p = 1, q = 0 it cannot grow, hence a failed pick is accepted here.
                if (dag.pickIncreaseDifference(c, d, seed)) {
                    EXPECT_TRUE((d == p && pv == 0) || (d == q && qv == 1)) << pv << qv;
                }
                if (dag.pickDecreaseDoubleDifference(e, d, seed)) {
                    EXPECT_TRUE((d == p && pv == 1) || (d == q && qv == 0)) << pv << qv;
                }
            }
            uint32_t seed = 5;
            uint32_t d = 0;
            // Equal operands: nothing to narrow.
            if (pv == qv) {
                EXPECT_FALSE(dag.pickNarrowDifference(c, d, seed));
                EXPECT_FALSE(dag.pickNarrowDoubleDifference(e, d, seed));
            } else {
                ASSERT_TRUE(dag.pickNarrowDifference(c, d, seed));
                // Flipping whichever decision was picked must make the operands equal. The move is
                // propagated but not committed, so the result is read through tValue and the
                // rollback restores pv and qv for the next seed-independent checks.
                dag.setDecisionValue(d, 1 - dag.value(d));
                dag.propagate(-1);
                EXPECT_EQ(dag.tValue(p), dag.tValue(q));
                dag.rollback();
            }
        }
    }
}

}  // namespace
}  // namespace tarvek
