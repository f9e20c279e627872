/*
 * Builds small sum models, moves their decisions and compares the node's value, candidate subsets
 * and random picks with hand-computed numbers. The builder makes decisions and a sum, close()
 * yields the graph, and a Dag is constructed over it. A move is setDecisionValue followed by
 * propagate, which shows in tValue, or by commit, which also shows in value; rollback drops a
 * tentative move. Candidates are addressed by operand position, while the picks answer decision
 * node ids.
 */
#include "nodes/NodeScalarSumTemplate.h"

#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;
constexpr int64_t U = kIntUndefined;

// Collects the operand positions, not node ids, in the order the node enumerates them. The tests
// compare the result with ordered vectors, so that order is part of what they check.
std::vector<uint32_t> increaseCandidates(Dag& dag, uint32_t s) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < dag.node(s).nbIncreaseCandidates(dag, s); ++k) {
        out.push_back(dag.node(s).increaseCandidate(dag, s, k));
    }
    return out;
}

std::vector<uint32_t> decreaseCandidates(Dag& dag, uint32_t s) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < dag.node(s).nbDecreaseCandidates(dag, s); ++k) {
        out.push_back(dag.node(s).decreaseCandidate(dag, s, k));
    }
    return out;
}

TEST(NodeScalarSumTest, UnitSumMovesAndRollsBack) {
    ModelBuilder b;
    uint32_t x = b.intDecision(2, 9);
    uint32_t y = b.intDecision(3, 9);
    uint32_t s = b.sum({x, y}, 5);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    // 5 + 2 + 3: both decisions start at their lower bounds, so each term can rise and none can
    // fall.
    EXPECT_EQ(dag.value(s), 10);
    EXPECT_EQ(increaseCandidates(dag, s), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(decreaseCandidates(dag, s).empty());
    dag.setDecisionValue(y, 7);
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), 14);
    EXPECT_EQ(dag.value(s), 10);
    dag.rollback();
    EXPECT_EQ(dag.tValue(s), 10);
    // The subsets describe the committed state throughout.
    EXPECT_TRUE(decreaseCandidates(dag, s).empty());
    EXPECT_TRUE(dag.isCorrectlyCommitted());
    dag.setDecisionValue(y, 9);
    dag.commit();
    // 5 + 2 + 9. With y at its upper bound, position 1 changes from the increase subset to the
    // decrease subset, while x still sits at its lower bound 2.
    EXPECT_EQ(dag.value(s), 16);
    EXPECT_EQ(increaseCandidates(dag, s), (std::vector<uint32_t>{0}));
    EXPECT_EQ(decreaseCandidates(dag, s), (std::vector<uint32_t>{1}));
    EXPECT_FALSE(dag.node(s).isIncreaseCandidate(dag, s, 1));
    EXPECT_TRUE(dag.node(s).isDecreaseCandidate(dag, s, 1));
}

TEST(NodeScalarSumTest, UndefinedOperandMakesTheSumUndefinedUntilItIsDefinedAgain) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t y = b.intDecision(0, 9);
    uint32_t s = b.sum({x, y}, 1);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(x, 2);
    dag.setDecisionValue(y, U);
    dag.commit();
    EXPECT_EQ(dag.value(s), U);
    // An operand whose committed value is undefined is in neither subset.
    EXPECT_FALSE(dag.node(s).isIncreaseCandidate(dag, s, 1));
    EXPECT_FALSE(dag.node(s).isDecreaseCandidate(dag, s, 1));
    EXPECT_TRUE(dag.node(s).isIncreaseCandidate(dag, s, 0));
    dag.setDecisionValue(y, 4);
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), 1 + 2 + 4);
    dag.commit();
    EXPECT_EQ(dag.value(s), 7);
    EXPECT_TRUE(dag.node(s).isIncreaseCandidate(dag, s, 1));
    // Back to undefined through a tentative change only.
    dag.setDecisionValue(x, U);
    dag.propagate(-1);
    EXPECT_EQ(dag.tValue(s), U);
    dag.rollback();
    EXPECT_EQ(dag.tValue(s), 7);
}

TEST(NodeScalarSumTest, WeightedSumPicksFollowTheCoefficientSigns) {
    // Operands are kept in node order: x, p, q.
    ModelBuilder b;
    uint32_t x = b.intDecision(4, 9);
    uint32_t p = b.boolDecision();
    uint32_t q = b.boolDecision();
    uint32_t w = b.scalarSum({x, p, q}, {3, 5, -2}, 1);
    b.objective(w);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(q, 1);
    dag.commit();
    EXPECT_EQ(dag.value(w), 1 + 12 - 2);
    // q (coefficient -2) is above its lower bound: its term can increase.
    EXPECT_TRUE(dag.node(w).isIncreaseCandidate(dag, w, 2));
    // q is at its upper bound 1, so the term -2 * q already has its smallest value.
    EXPECT_FALSE(dag.node(w).isDecreaseCandidate(dag, w, 2));
    EXPECT_EQ(increaseCandidates(dag, w), (std::vector<uint32_t>{0, 1, 2}));
    std::set<uint32_t> answers;
    for (uint32_t s0 = 0; s0 < 30; ++s0) {
        // The 32-bit product wraps and gives thirty different starting seeds. Both p and q have to
        // be drawn at least once, as the answers are compared as a whole set.
        uint32_t seed = s0 * 2654435761u;
        uint32_t d = 0;
        // A false return is a draw with no usable decision, as for x, and d must not be recorded
        // then.
        if (dag.pickIncrease(w, d, seed)) answers.insert(d);
    }
    // p rises (+5) or q falls (+2); x is an integer decision and answers nothing.
    EXPECT_EQ(answers, (std::set<uint32_t>{p, q}));
    for (uint32_t d : answers) {
        // Flips a boolean: p from 0 to 1 gives 16 and q from 1 to 0 gives 13, both above the
        // committed 11.
        dag.setDecisionValue(d, 1 - dag.value(d));
        dag.propagate(-1);
        EXPECT_GT(dag.tValue(w), dag.value(w));
        dag.rollback();
    }
    // The targeting reads the coefficients.
    auto& node = static_cast<NodeScalarSum&>(dag.node(w));
    EXPECT_EQ(node.coefficient(dag.graph(), w, 2), -2);
}

TEST(NodeScalarSumTest, ZeroCoefficientIsNoCandidateButUndefinedCounts) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t y = b.intDecision(0, 9);
    uint32_t w = b.scalarSum({x, y}, {0, 1}, 0);
    b.objective(w);
    Dag dag(b.close(), nullptr);
    // Moving x cannot change 0 * x, so position 0 is in neither subset although x has room to rise
    // from 0 to 9.
    EXPECT_FALSE(dag.node(w).isIncreaseCandidate(dag, w, 0));
    EXPECT_FALSE(dag.node(w).isDecreaseCandidate(dag, w, 0));
    EXPECT_TRUE(dag.node(w).isIncreaseCandidate(dag, w, 1));
    dag.setDecisionValue(x, U);
    dag.commit();
    // An undefined operand is not cancelled by its zero coefficient.
    EXPECT_EQ(dag.value(w), U);
}

TEST(NodeScalarSumTest, MissingLowerBoundLeavesRoomToDecrease) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t s = b.sum({x});
    b.objective(s);
    DagFixedFields& g = b.close();
    Dag dag(g, nullptr);
    EXPECT_FALSE(dag.node(s).isDecreaseCandidate(dag, s, 0));  // at its lower bound
    g.lowerBound[x] = U;
    // Overwriting the bound does not by itself tell the node anything, so operand 0 is committed
    // again to have its subset membership worked out against the new bound. x itself is still 0.
    dag.node(s).commitChild(dag, s, 0, x);
    EXPECT_TRUE(dag.node(s).isDecreaseCandidate(dag, s, 0));
}

TEST(NodeScalarSumTest, EmptySubsetsAnswerNothingWithoutDrawing) {
    ModelBuilder b;
    uint32_t p = b.boolDecision();
    uint32_t s = b.sum({p});
    b.objective(s);
    Dag dag(b.close(), nullptr);
    uint32_t seed = 11;
    uint32_t d = 0;
    EXPECT_FALSE(dag.pickDecrease(s, d, seed));
    EXPECT_EQ(seed, 11u);
    EXPECT_EQ(dag.node(s).randomDecreaseCandidate(dag, s, seed), kNoPosition);
    EXPECT_EQ(seed, 11u);
    // One member: picked without a draw.
    EXPECT_TRUE(dag.pickIncrease(s, d, seed));
    EXPECT_EQ(d, p);
    EXPECT_EQ(seed, 11u);
    EXPECT_EQ(dag.node(s).randomIncreaseCandidate(dag, s, seed), 0u);
}

TEST(NodeScalarSumTest, SumsWrapModulo2To64) {
    const int64_t big = int64_t{3} << 61;
    ModelBuilder b;
    uint32_t x = b.intDecision(0, big);
    uint32_t y = b.intDecision(0, big);
    uint32_t s = b.sum({x, y});
    uint32_t w = b.scalarSum({x, y}, {3, 5}, 7);
    b.objective(s);
    b.objective(w);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(x, big);
    dag.setDecisionValue(y, big);
    dag.commit();
    // 2 * 3 * 2^61 is 2^63 + 2^62, which less 2^64 is -2^62.
    EXPECT_EQ(dag.value(s), -(int64_t{1} << 62));
    // Computed in unsigned arithmetic, where overflow wraps by definition; signed overflow would
    // be undefined behaviour. The weights add up to 8, and 8 * 3 * 2^61 is a multiple of 2^64, so
    // just the constant 7 remains.
    auto wrapped = static_cast<int64_t>(7u + 3u * static_cast<uint64_t>(big) + 5u * static_cast<uint64_t>(big));
    EXPECT_EQ(dag.value(w), wrapped);
    // The incremental values equal the full scans.
    EXPECT_EQ(dag.value(s), static_cast<NodeScalarSum&>(dag.node(s)).computeTValue(dag, s));
    EXPECT_EQ(dag.value(w), static_cast<NodeScalarSum&>(dag.node(w)).computeTValue(dag, w));
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

// The debug dump: the value lines, the subset checks and members, then the
// coefficient run one entry per line and an empty line.
TEST(NodeScalarSumTest, PrintWritesTheLabelledLinesInOrder) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t y = b.intDecision(4, 4);
    // 1 + 3 * 0 - 2 * 4 = -7, the value in the expected dump. The constant 1 is the last entry of
    // the coefficient run.
    uint32_t s = b.scalarSum({x, y}, {3, -2}, 1);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    std::ostringstream printed;
    dag.node(s).print(dag, s, printed);
    const std::string out = printed.str();
    // x = 0 can only rise (its term with it); y is fixed: in neither subset.
    const std::string expectedTail =
        "value=-7\ntValue=-7\ncomputeTValue=-7\n"
        "notMinPositionsCorrectlyCommitted=1\nnotMaxPositionsCorrectlyCommitted=1\n"
        "notMinPositions=\nnotMaxPositions= 0\n"
        "data\ndata[0]=3 \ndata[1]=-2 \ndata[2]=1 \n\n";
    // Guards the subtraction below: with a shorter dump the unsigned offset would wrap and substr
    // would throw.
    ASSERT_GE(out.size(), expectedTail.size());
    EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail);
    EXPECT_NE(out.find("isCorrectlyCommitted=1"), std::string::npos);
}

}  // namespace
}  // namespace tarvek
