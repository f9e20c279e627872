/*
 * Exercises the Dag as a whole: refusal of malformed graphs, slot pools, initial values, printed
 * states, bound queries, level limits and the bookkeeping of violations. A ModelBuilder assembles
 * the model, its close returns the graph by reference, and the Dag evaluates that graph. The Dag
 * goes on reading the graph after construction, so several tests write bounds or flags straight
 * into it to reach states the builder does not offer. Moves follow one pattern: set decision
 * values, then propagate and roll back, or commit.
 */
#include "nodes/Dag.h"

#include <cmath>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "nodes/NodeFactory.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "../support/Expect.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::expectKernelError;
using testing::ModelBuilder;

// --- Construction errors ---

TEST(DagTest, ObjectivesAndDirectionsMustMatch) {
    {
        ModelBuilder b;
        uint32_t x = b.boolDecision();
        b.constraint(x);
        DagFixedFields& g = b.close();
        expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL, "No objective.");
    }
    {
        ModelBuilder b;
        uint32_t x = b.boolDecision();
        b.objective(x);
        DagFixedFields& g = b.close();
        g.directions.clear();
        expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                          "Different number of directions and operators in the objective.");
        // No objective is left but one direction is. The mismatch is reported rather than the
        // missing objective, so the comparison of the two counts takes precedence.
        g.objectives.clear();
        g.directions.push_back(0);
        expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                          "Different number of directions and operators in the objective.");
    }
}

struct BadNodeCase {
    const char* name;
    // Builds the graph; returns nothing, the graph holds the faulty node.
    void (*build)(ModelBuilder&);
    std::string message;
};

TEST(DagTest, MalformedNodesStopConstruction) {
    const std::vector<BadNodeCase> cases = {
        {"integer comparison of a double",
         [](ModelBuilder& b) {
             // The faulty node is the constraint, not the objective, and the expected message
             // names it with the prefix "Constraint:".
             uint32_t c = b.binary(kindEq, b.intDecision(0, 3), b.floatDecision(0, 1));
             b.constraint(c);
             b.objective(b.intDecision(0, 1));
         },
         "Children of  Constraint:eq must have an integer domain."},
        {"double comparison of one operand",
         [](ModelBuilder& b) {
             uint32_t c = b.node(kindDoubleLeq, {b.floatDecision(0, 1)});
             b.objective(c);
         },
         "Node double_leq must have exactly two children."},
        {"not with two operands",
         [](ModelBuilder& b) { b.objective(b.node(kindNot, {b.boolDecision(), b.boolDecision()})); },
         "Node not must have exactly one child."},
        {"not of a double",
         [](ModelBuilder& b) { b.objective(b.node(kindNot, {b.floatDecision(0, 1)})); },
         "Child of  not must have an integer domain."},
        {"sum of a double at position 1",
         [](ModelBuilder& b) { b.objective(b.sum({b.intDecision(0, 3), b.floatDecision(0, 1), b.boolDecision()})); },
         "Child #1 of sum must have an integer domain."},
        {"sum with three operands and three coefficients",
         [](ModelBuilder& b) {
             uint32_t x = b.intDecision(0, 3);
             b.objective(b.node(kindSum, {x, b.boolDecision(), b.boolDecision()}, {1, 2, 3}));
         },
         "Node sum must have the same number of children and coefficients"},
        {"weighted sum with a single entry reads no foreign coefficient",
         [](ModelBuilder& b) {
             // A weighted sum stores its coefficients followed by its constant, so two operands
             // call for three words; here there is just one.
             b.objective(b.node(kindScalarSum, {b.intDecision(0, 3), b.boolDecision()}, {4}));
         },
         "Node scalar_sum must have the same number of children and coefficients"},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        // Each case needs its own builder, since the faulty node stays in the graph.
        ModelBuilder b;
        cases[c].build(b);
        // A coefficient run too short for the node is refused already when
        // the graph closes (sorting the operands would read past it).
        expectKernelError([&] { Dag dag(b.close(), nullptr); }, QZ_ERROR_INTERNAL, cases[c].message);
    }
}

TEST(DagTest, UnknownAndUnavailableKindsAreNamed) {
    // A kind whose class is not available yet, if any is left.
    uint32_t missing = kNodeKindCount;
    for (uint32_t k = 0; k < kNodeKindCount && missing == kNodeKindCount; ++k)
        if (!isNodeKindAvailable(k) && nodeKindValueType(k) == valueInteger) missing = k;
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 5);
    // With every kind available, kindStockInt merely fills the place, because the kind is
    // overwritten with 105 before a Dag is built.
    const uint32_t kind = missing == kNodeKindCount ? uint32_t{kindStockInt} : missing;
    uint32_t a = b.node(static_cast<uint8_t>(kind), {x});
    b.objective(a);
    DagFixedFields& g = b.close();
    if (missing != kNodeKindCount) {
        expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                          std::string("The node class ") + nodeKindClassName(missing) + " of kind " +
                              nodeKindName(missing) + " (" + std::to_string(missing) + ") for node " +
                              std::to_string(a) + " is not available.");
    }
    // Written directly into the closed graph. The same graph can be used again after the failed
    // construction above, as nothing in it has to be rebuilt.
    g.kind[a] = 105;
    expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                      "Unknown type (105) for node " + std::to_string(a));
}

TEST(DagTest, AnUnclosedGraphIsRefused) {
    // Uses the bare graph instead of ModelBuilder, whose close would already have closed it.
    DagFixedFields g;
    uint32_t x = g.addNode(kindBoolean, {}, {});
    g.addObjective(x, 0);
    expectKernelError([&] { Dag dag(g, nullptr); }, QZ_ERROR_INTERNAL,
                      "The model must be closed before it is evaluated.");
}

// --- Pools ---

TEST(DagTest, PoolsHandOutSlotsFromGrowingChunks) {
    ModelBuilder b;
    b.objective(b.boolDecision());
    Dag dag(b.close(), nullptr);
    // Requests for zero bytes share one address instead of using up slots.
    void* zero = dag.allocateNode(0);
    EXPECT_EQ(dag.allocateNode(0), zero);

    const size_t size = 120;  // no node class of this size
    // The counts below hold only if no node of this model has already taken slots of that size.
    ASSERT_EQ(dag.poolChunkCount(size), 0u);
    std::vector<char*> slots;
    for (int k = 0; k < 128; ++k) slots.push_back(static_cast<char*>(dag.allocateNode(size)));
    EXPECT_EQ(dag.poolChunkCount(size), 1u);
    slots.push_back(static_cast<char*>(dag.allocateNode(size)));
    EXPECT_EQ(dag.poolChunkCount(size), 2u);
    // The first chunk holds 128 slots and the 129th opened the second. These 255 more bring the
    // total to 384 = 128 + 256, which fills both exactly, so the next request needs a third chunk.
    for (int k = 129; k < 384; ++k) dag.allocateNode(size);
    EXPECT_EQ(dag.poolChunkCount(size), 2u);  // the second chunk holds 256
    dag.allocateNode(size);
    EXPECT_EQ(dag.poolChunkCount(size), 3u);
    // Slots never overlap: the first chunk is used from its end.
    std::sort(slots.begin(), slots.end());
    // After sorting, comparing neighbours is enough to rule out an overlap between any two of the
    // 129 slots. One of them comes from the second chunk.
    for (size_t k = 1; k < slots.size(); ++k) EXPECT_GE(slots[k] - slots[k - 1], static_cast<long>(size));
    // A size beyond the reserved records extends them.
    dag.allocateNode(300);
    EXPECT_EQ(dag.poolChunkCount(300), 1u);
}

// --- Initial values ---

TEST(DagTest, DecisionsStartAtZeroClampedIntoTheirBounds) {
    ModelBuilder b;
    uint32_t a = b.intDecision(3, 7);
    uint32_t c = b.intDecision(-5, -2);
    uint32_t d = b.intDecision(-1, 4);
    uint32_t f = b.floatDecision(0.5, 2.0);
    uint32_t h = b.floatDecision(-3.0, -1.25);
    uint32_t k = b.doubleConstant(0.1);
    uint32_t z = b.boolDecision();
    b.objective(b.sum({a, c, d, z}));
    b.objective(b.binary(kindDoubleLeq, f, h));
    b.objective(b.binary(kindDoubleLeq, k, f));
    Dag dag(b.close(), nullptr);
    // The start value is the one closest to zero within the bounds: 3..7 gives 3, -5..-2 gives -2,
    // and -1..4 contains zero and keeps it. Floats follow the same rule.
    EXPECT_EQ(dag.value(a), 3);
    EXPECT_EQ(dag.value(c), -2);
    EXPECT_EQ(dag.value(d), 0);
    EXPECT_EQ(dag.value(z), 0);
    EXPECT_EQ(dag.doubleValue(f), 0.5);
    EXPECT_EQ(dag.doubleValue(h), -1.25);
    // Double constants are stored truncated, so the comparison is with truncate(0.1) and not with
    // the literal.
    EXPECT_EQ(dag.doubleValue(k), truncate(0.1));
    EXPECT_EQ(dag.value(k), dag.tValue(k));
    EXPECT_TRUE(dag.isCorrectlyCommitted());

    // An integer decision above its upper bound is not correctly committed.
    dag.setValue(a, 8);
    dag.setTValue(a, 8);
    EXPECT_FALSE(dag.node(a).isCorrectlyCommitted(dag, a));
}

// --- Texts ---

TEST(DagTest, StateText) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t c = b.binary(kindLeq, x, b.constant(4));
    b.constraint(c);
    b.objective(b.sum({x}, 3));
    b.objective(b.doubleConstant(2.5), 1);
    Dag dag(b.close(), nullptr);
    // x starts at 0, so the first objective is 0 + 3; both objectives appear in the order they
    // were added.
    EXPECT_EQ(dag.toString(), "obj = (3, 2.5)");
    dag.setDecisionValue(x, 6);
    // x = 6 breaks x <= 4. The text already reflects the propagated move without a commit, and the
    // objectives give way to the count of violations.
    dag.propagate(-1);
    EXPECT_EQ(dag.toString(), "infeas :    1 violated expression");
    dag.rollback();
    // While only feasibility is optimised the state reads as its violations.
    dag.propagation().setLevelLimit(0);
    EXPECT_EQ(dag.toString(), "infeas :    0 violated expressions");

    ViolationCounter counter;
    // The count is padded to four characters, and the noun is singular for exactly one.
    counter.nbViolatedExpressions = 12;
    EXPECT_EQ(counter.toString(), "  12 violated expressions");
    counter.nbViolatedExpressions = 1;
    EXPECT_EQ(counter.toString(), "   1 violated expression");
}

TEST(DagTest, NodeDumpsLabelEveryLine) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    // Both operands start at 0, which leaves the constant: 2 * 0 - 1 * 0 + 5 = 5.
    uint32_t s = b.scalarSum({x, b.boolDecision()}, {2, -1}, 5);
    b.objective(s);
    Dag dag(b.close(), nullptr);
    std::ostringstream captured;
    dag.node(s).print(dag, s, captured);
    std::ostringstream expected;
    // The two position lists depend on the signs. x at its lower bound with coefficient 2
    // contributes its minimum, so position 0 is listed as not at maximum; the boolean at 0 with
    // coefficient -1 contributes its maximum, so position 1 is listed as not at minimum. The
    // constant follows the coefficients as data[2].
    expected << "\n\nId= " << s << "\nOperator= scalar_sum\nisCorrectlyCommitted=1\nvalue=5\ntValue=5\n"
             << "computeTValue=5\nnotMinPositionsCorrectlyCommitted=1\nnotMaxPositionsCorrectlyCommitted=1\n"
             << "notMinPositions= 1\nnotMaxPositions= 0\ndata\ndata[0]=2 \ndata[1]=-1 \ndata[2]=5 \n\n";
    EXPECT_EQ(captured.str(), expected.str());
}

// --- Bounds ---

TEST(DagTest, BoundQueries) {
    ModelBuilder b;
    uint32_t x = b.intDecision(2, 6);
    uint32_t f = b.floatDecision(0.0, 1.0);
    uint32_t s = b.sum({x}, 0);
    b.objective(b.sum({s, b.node(kindNot, {b.binary(kindDoubleLeq, f, b.doubleConstant(0.5))})}));
    DagFixedFields& g = b.close();
    Dag dag(g, nullptr);
    // x starts at its lower bound 2, the value in 2..6 closest to zero.
    EXPECT_TRUE(dag.isAtLowerBoundDefined(x));
    EXPECT_TRUE(dag.isAtLowerBound(x));
    EXPECT_FALSE(dag.isAtUpperBoundDefined(x));
    EXPECT_FALSE(dag.isFixed(x));
    dag.setDecisionValue(x, 3);
    dag.commit();
    EXPECT_FALSE(dag.isAtLowerBoundDefined(x));
    dag.setDecisionValue(x, 6);
    dag.commit();
    EXPECT_TRUE(dag.isAtUpperBoundDefined(x));
    EXPECT_TRUE(dag.isAtLowerBound(f));
    EXPECT_FALSE(dag.isAtUpperBound(f));
    // Float decisions are set through their word form, like any double value here.
    dag.setDecisionValue(f, doubleToWord(0.9999999));
    dag.commit();
    EXPECT_TRUE(dag.isAtUpperBound(f));  // within the tolerance
    // The sum has no bounds: never out of them, even at the extremes.
    EXPECT_FALSE(dag.isOutOfBounds(s, kIntPlusInfinity));
    // An undefined value counts as out of bounds as long as x has a lower bound; the last check
    // shows this changes once that bound is removed.
    EXPECT_TRUE(dag.isOutOfBounds(x, kIntUndefined));
    // Without a lower bound nothing is at it, and nothing is below it.
    g.lowerBound[x] = kIntUndefined;
    EXPECT_FALSE(dag.isAtLowerBoundDefined(x));
    EXPECT_FALSE(dag.isFixed(x));
    EXPECT_FALSE(dag.isOutOfBounds(x, kIntUndefined));
}

// expected is the distance to the bound that is missed: 14 against an upper bound of 10 gives 4,
// and -3 against a lower bound of 0 gives 3. kIntUndefined as lower or upper means that side is
// open, while as value it costs a flat 1.
struct IntViolationCase {
    int64_t lower;
    int64_t upper;
    int64_t value;
    int64_t expected;
};

TEST(DagTest, IntegerBoundViolation) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 10);
    uint32_t s = b.sum({x});
    b.constraint(b.binary(kindGeq, s, b.constant(0)));
    b.objective(s);
    DagFixedFields& g = b.close();
    Dag dag(g, nullptr);
    // In the last row the lower bound is 2 * 2^61 and the value -3 * 2^61, so the distance is 5 *
    // 2^61, beyond the 4 * 2^61 = 2^63 at which int64_t ends. The result has to saturate at
    // kIntPlusInfinity; a wrapped difference would be negative and could pass for no violation.
    const std::vector<IntViolationCase> cases = {
        {0, 10, 5, 0},
        {0, 10, -3, 3},
        {0, 10, 14, 4},
        {0, 10, kIntUndefined, 1},
        {kIntUndefined, 10, -1000, 0},      // no lower bound
        {0, kIntUndefined, 1000, 0},        // no upper bound
        {0, 10, kIntMinusInfinity, kIntPlusInfinity},
        // A span wider than the integers is still a violation.
        {int64_t{1} << 62, kIntPlusInfinity, -(int64_t{3} << 61), kIntPlusInfinity},
    };
    for (const IntViolationCase& c : cases) {
        g.lowerBound[s] = c.lower;
        g.upperBound[s] = c.upper;
        EXPECT_EQ(dag.intBoundViolation(s, c.value), c.expected) << c.lower << " " << c.upper << " " << c.value;
        // Both queries must agree on every row: a value is out of bounds exactly when its
        // violation is not zero.
        EXPECT_EQ(dag.isOutOfBounds(s, c.value), c.expected != 0);
    }
}

TEST(DagTest, UndefinedValuesInsideConditionalBranchesAreTolerated) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 10);
    uint32_t s = b.sum({x});
    b.objective(s);
    DagFixedFields& g = b.close();
    Dag dag(g, nullptr);
    EXPECT_EQ(dag.intBoundViolation(s, kIntUndefined), 1);
    EXPECT_EQ(dag.doubleBoundViolation(s, std::nan("")), 1.0);
    // Marking the node as conditional turns the cost of an undefined value from 1 to 0, for the
    // integer and the double query alike.
    g.conditionalNodes.set(s);
    EXPECT_EQ(dag.intBoundViolation(s, kIntUndefined), 0);
    EXPECT_EQ(dag.doubleBoundViolation(s, std::nan("")), 0.0);
}

// --- Queries of the search ---

// A constraint over x (level 0) and an objective over many comparisons of y
// (level 1, enough nodes to keep the level).
struct LevelModel {
    ModelBuilder b;
    uint32_t x;
    uint32_t y;
    uint32_t w;
    std::vector<uint32_t> comparisons;
    LevelModel() {
        x = b.intDecision(0, 5);
        b.constraint(b.binary(kindLeq, x, b.constant(3)));
        y = b.intDecision(0, 5);
        // The weighted sum 3x - 2y is there for the coefficient queries; it reads decisions of
        // both levels.
        w = b.scalarSum({x, y}, {3, -2}, 0);
        // The constants run through 0 to 5 repeatedly, so comparisons[5] is y >= 5, which fails at
        // the start value y = 0.
        for (int k = 0; k < 120; ++k) comparisons.push_back(b.binary(kindGeq, y, b.constant(k % 6)));
        b.objective(b.sum({x}), 0);
        b.objective(b.sum(comparisons), 1);
        b.objective(w, 0);
    }
};

TEST(DagTest, DecisionCountsFollowTheLevelLimit) {
    LevelModel m;
    DagFixedFields& g = m.b.close(true);
    // The counts below rest on this split: x on level 0, y above it.
    ASSERT_EQ(g.priority[m.x], 0u);
    ASSERT_GT(g.priority[m.y], 0u);
    Dag dag(g, nullptr);
    EXPECT_EQ(dag.nbIntDecisions(), 2u);
    dag.propagation().setLevelLimit(0);
    // y drops out because its priority lies above the limit; lifting the restriction further down
    // brings it back into the count.
    EXPECT_EQ(dag.nbIntDecisions(), 1u);
    EXPECT_EQ(dag.nbScalarDecisions(), 1u);
    EXPECT_EQ(dag.nbBoolDecisions(), 0u);
    dag.propagation().setRestricted(false);
    EXPECT_EQ(dag.nbIntDecisions(), 2u);
    EXPECT_EQ(dag.nbFloatDecisions(), 0u);

    EXPECT_EQ(dag.operandCoefficient(m.w, 0), 3.0);
    EXPECT_EQ(dag.operandCoefficient(m.w, 1), -2.0);
    // A plain sum has no coefficients of its own and answers 1 for its operand.
    EXPECT_EQ(dag.operandCoefficient(g.objectives[0], 0), 1.0);

    // A violated node above level 0 is not counted.
    uint32_t c = m.comparisons[5];  // y >= 5 fails at 0
    // A lower bound of 1 requires the comparison to be true. The node itself then reports a
    // violation, whereas the query on the Dag also takes the level into account and does not.
    g.lowerBound[c] = 1;
    EXPECT_TRUE(dag.node(c).isTValueViolated(dag, c));
    EXPECT_FALSE(dag.isTViolated(c));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

TEST(DagTest, ConsistencyChecksNameWhatDisagrees) {
    testing::ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t c = b.binary(kindGeq, x, b.constant(4));
    b.constraint(c);
    b.objective(b.sum({x}));
    Dag dag(b.close(), nullptr);
    // x starts at 0, so x >= 4 is violated from the beginning; the consistency check that follows
    // must accept this state before anything is tampered with.
    ASSERT_EQ(dag.committedViolations().nbViolatedExpressions, 1u);
    dag.propagation().checkViolations(dag);

    // A copy, so the wrong totals below do not disturb the counter kept by the Dag.
    ViolationCounter counter = dag.committedViolations();
    counter.nbViolatedExpressions = 0;
    testing::expectKernelError([&] { counter.check(dag); }, QZ_ERROR_INTERNAL,
                               "Check failed: considered as feasible whereas some nodes are violated.");
    counter.nbViolatedExpressions = 5;
    testing::expectKernelError([&] { counter.check(dag); }, QZ_ERROR_INTERNAL,
                               "Check failed : number of violated nodes incorrect: 5 computed but 1 found.");
    // A node whose committed value changed behind the propagation's back.
    dag.setValue(c, 1);
    dag.setTValue(c, 1);
    // The total is adjusted to fit the altered value, so the totals agree and the failure must
    // come from the check of the single node.
    dag.committedViolations().nbViolatedExpressions = 0;
    testing::expectKernelError([&] { dag.propagation().checkViolations(dag); }, QZ_ERROR_INTERNAL,
                               "Incoherent violation state for node " + std::to_string(c));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

TEST(NodeBaseTest, NaNIsCorrectlyCommittedOnlyAgainstNaN) {
    testing::ModelBuilder b;
    uint32_t k = b.doubleConstant(std::nan(""));
    b.objective(b.binary(kindDoubleLeq, k, b.doubleConstant(1)));
    Dag dag(b.close(), nullptr);
    // NaN differs from itself under ==, so a plain comparison of the stored and computed values
    // would reject this constant.
    EXPECT_TRUE(dag.node(k).isCorrectlyCommitted(dag, k));
    // Changes value alone; tValue remains NaN, and a number against NaN must be refused.
    dag.setValue(k, doubleToWord(1.0));
    EXPECT_FALSE(dag.node(k).isCorrectlyCommitted(dag, k));
}

TEST(NodeBaseTest, ANaNDoubleStillTellsItsParents) {
    testing::ModelBuilder b;
    uint32_t f = b.floatDecision(0, 1);
    uint32_t c = b.binary(kindDoubleLeq, f, b.doubleConstant(1));
    b.objective(c);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(f, doubleToWord(std::nan("")));
    dag.commit();
    EXPECT_EQ(dag.value(c), kIntUndefined);
    // Writes the same NaN that is already committed. It still has to count as a change, so the
    // comparison above it is scheduled; an equal number would give no such reason.
    dag.setDecisionValue(f, doubleToWord(std::nan("")));
    dag.propagate(-1);
    EXPECT_TRUE(dag.propagation().isScheduled(c));
    dag.rollback();
}

TEST(NodeBaseTest, ViolationDeltasCountConstraintsOnlyForConstraints) {
    testing::ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t constraint = b.binary(kindLeq, x, b.constant(3));
    uint32_t required = b.binary(kindLeq, x, b.constant(5));  // required true, but no constraint
    b.constraint(constraint);
    b.objective(b.sum({x, required}));
    DagFixedFields& g = b.close();
    // Set before the Dag is constructed, so the initial count of violations already treats this
    // node as required.
    g.lowerBound[required] = 1;
    Dag dag(g, nullptr);
    // x = 7 breaks both x <= 3 and x <= 5: two expressions, of which one is a constraint. At 4
    // only x <= 3 still fails, and at 2 neither does, so each commit must lower the totals by
    // exactly what was repaired.
    dag.setDecisionValue(x, 7);
    dag.commit();
    EXPECT_EQ(dag.committedViolations().nbViolatedExpressions, 2u);
    EXPECT_EQ(dag.committedViolations().nbViolatedConstraints, 1u);
    dag.setDecisionValue(x, 4);  // satisfies the required node only
    dag.commit();
    EXPECT_EQ(dag.committedViolations().nbViolatedExpressions, 1u);
    EXPECT_EQ(dag.committedViolations().nbViolatedConstraints, 1u);
    dag.setDecisionValue(x, 2);
    dag.commit();
    EXPECT_EQ(dag.committedViolations().nbViolatedExpressions, 0u);
    EXPECT_EQ(dag.committedViolations().nbViolatedConstraints, 0u);
    // The summed amount of violation must return to zero as well, without a remainder from the
    // earlier commits.
    EXPECT_EQ(dag.committedViolations().intViolation, 0);
}

}  // namespace
}  // namespace tarvek
