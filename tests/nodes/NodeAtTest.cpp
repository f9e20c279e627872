/*
 * Exercises reads through at and double_at nodes, the array nodes under them, and the picks that
 * propose a decision to move. Each test builds a small model, wraps it in an Evaluation, then
 * moves decisions and compares the results, in places setting committed values against the
 * tentative ones read by the T variants. An undefined or out-of-range index gives an undefined
 * integer or a NaN instead of an error. The pick tests arm Probe operands first, then tell from
 * the chosen decision which way the operand was asked to move.
 */
#include "nodes/NodeAt.h"

#include <gtest/gtest.h>

#include "nodes/NodeArray.h"
#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

constexpr int64_t U = kIntUndefined;

TEST(NodeAtTest, ValuesOutOfRangeAndUndefinedIndexes) {
    ModelBuilder b;
    const uint32_t i = b.intDecision(-1, 5);
    const uint32_t ints = b.node(kindIntConstArray, {}, {10, 20, 30});
    const uint32_t doubles = b.node(kindDoubleConstArray, {}, {doubleToWord(0.5), doubleToWord(1.5)});
    const uint32_t x = b.intDecision(0, 9);
    const uint32_t values = b.node(kindIntArray, {x, b.constant(7)});
    const uint32_t atInts = b.node(kindAt, {ints, i});
    const uint32_t atDoubles = b.node(kindDoubleAt, {doubles, i});
    const uint32_t atValues = b.node(kindAt, {values, i});
    // A modulo by zero is undefined whatever i holds, which gives an index that stays undefined
    // through all the cases.
    const uint32_t undefinedIndex = b.node(kindModulo, {i, b.constant(0)});
    const uint32_t atUndefined = b.node(kindAt, {ints, undefinedIndex});
    const uint32_t doubleAtUndefined = b.node(kindDoubleAt, {doubles, undefinedIndex});
    for (uint32_t n : {atInts, atDoubles, atValues, atUndefined, doubleAtUndefined}) b.objective(n);
    Evaluation e(b);
    struct Case {
        int64_t index;
        int64_t ints;
        double doubles;
        int64_t values;
    };
    // x is set once, before the loop. The loop's own calls name only i, so x keeps the value 4
    // that the values column expects at index 0.
    e.set({{x, 4}});
    // The three arrays differ in length, so index 2 is still valid for the three integers but
    // already past the end of the two doubles and the two operands.
    const std::vector<Case> cases = {
        {-1, U, kNaN, U}, {0, 10, 0.5, 4}, {1, 20, 1.5, 7}, {2, 30, kNaN, U}, {3, U, kNaN, U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        e.set({{i, c.index}});
        EXPECT_EQ(e.value(atInts), c.ints);
        // NaN never compares equal to itself, so the expected NaN has to be tested apart from the
        // ordinary values.
        if (std::isnan(c.doubles)) {
            EXPECT_TRUE(std::isnan(e.doubleValue(atDoubles)));
        } else {
            EXPECT_EQ(e.doubleValue(atDoubles), c.doubles);
        }
        EXPECT_EQ(e.value(atValues), c.values);
        EXPECT_EQ(e.value(atUndefined), U);
        EXPECT_TRUE(std::isnan(e.doubleValue(doubleAtUndefined)));
    }
}

TEST(NodeAtTest, NestedArraysResolveThroughEveryIndexButTheLast) {
    ModelBuilder b;
    const uint32_t i = b.intDecision(-1, 5);
    const uint32_t j = b.intDecision(0, 3);
    const uint32_t row0 = b.node(kindIntConstArray, {}, {1, 2, 3});
    const uint32_t row1 = b.node(kindIntConstArray, {}, {4, 5});
    const uint32_t row2 = b.node(kindDoubleConstArray, {}, {doubleToWord(7.5), doubleToWord(8.5)});
    const uint32_t aa = b.node(kindArrayOfArrays, {row0, row1, row2});
    // The first index selects a row of aa and the last one an element in that row, so i = 1, j = 1
    // reads row1[1] = 5.
    const uint32_t at = b.node(kindAt, {aa, i, j});
    const uint32_t dat = b.node(kindDoubleAt, {aa, i, j});
    b.objective(at);
    b.objective(dat);
    Evaluation e(b);
    Dag& dag = e.dag();
    // Each row gives both indexes, the row that either kind of resolution should find, and the
    // values that at and double_at should then read. The rows differ in length and type on
    // purpose.
    struct Case {
        int64_t i, j;
        uint32_t intArray;   // resolveIntArray
        uint32_t anyArray;   // resolveArray
        int64_t value;
        double doubleValue;
    };
    const uint32_t none = Dag::kNoArray;
    const std::vector<Case> cases = {
        {1, 1, row1, row1, 5, 5.0},
        {0, 2, row0, row0, 3, 3.0},
        {1, 2, row1, row1, U, kNaN},         // beyond the row
        {2, 1, none, row2, U, 8.5},          // a double row under an integer at
        {3, 0, none, none, U, kNaN},         // beyond the array of arrays
        {-1, 0, none, none, U, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
        e.set({{i, c.i}, {j, c.j}});
        // An integer at accepts only integer rows, so i = 2 resolves to no array here, while
        // resolveArray on the double_at still finds row2. A j past the end does not matter to
        // either one, since the last index takes no part in resolving.
        EXPECT_EQ(dag.resolveIntArray(at), c.intArray);
        EXPECT_EQ(dag.resolveIntArrayT(at), c.intArray);
        EXPECT_EQ(dag.resolveArray(dat), c.anyArray);
        EXPECT_EQ(e.value(at), c.value);
        if (std::isnan(c.doubleValue)) {
            EXPECT_TRUE(std::isnan(e.doubleValue(dat)));
        } else {
            EXPECT_EQ(e.doubleValue(dat), c.doubleValue);
        }
    }
    // The tentative resolution follows a move before it is committed.
    e.set({{i, 0}});
    // The move is left uncommitted and is not propagated, so the committed reading stays on row0
    // while the T reading already sees row1. The rollback below drops the move.
    dag.setDecisionValue(i, 1);
    EXPECT_EQ(dag.resolveIntArray(at), row0);
    EXPECT_EQ(dag.resolveIntArrayT(at), row1);
    dag.rollback();
}

TEST(NodeAtTest, ElementReadsAndIndexValidity) {
    ModelBuilder b;
    const uint32_t ints = b.node(kindIntConstArray, {}, {3, -4});
    const uint32_t doubles = b.node(kindDoubleConstArray, {}, {doubleToWord(2.5)});
    const uint32_t x = b.intDecision(0, 9);
    const uint32_t values = b.node(kindIntArray, {x});
    const uint32_t i = b.intDecision(0, 1);
    b.objective(b.node(kindAt, {ints, i}));
    b.objective(b.node(kindDoubleAt, {doubles, i}));
    b.objective(b.node(kindAt, {values, i}));
    Evaluation e(b);
    const DagFixedFields& g = e.graph();
    Dag& dag = e.dag();
    // Valid indexes run from 0 to the element count minus 1. The undefined code must be refused as
    // well, since it is an ordinary int64_t as far as the type goes.
    EXPECT_TRUE(g.isValidIndex(ints, 1));
    EXPECT_FALSE(g.isValidIndex(ints, 2));  // the element count itself
    EXPECT_FALSE(g.isValidIndex(ints, -1));
    EXPECT_FALSE(g.isValidIndex(ints, U));
    // An array of operands obeys the same bound: values has one element, so only index 0 passes.
    EXPECT_TRUE(g.isValidIndex(values, 0));
    EXPECT_FALSE(g.isValidIndex(values, 1));
    EXPECT_EQ(dag.intArrayElementTValue(ints, 1), -4);
    // Reading integers as doubles converts them, whereas the opposite direction below yields
    // undefined and does not round.
    EXPECT_EQ(dag.arrayElementDoubleTValue(ints, 1), -4.0);
    // A double array has no integer elements.
    EXPECT_EQ(dag.intArrayElementTValue(doubles, 0), U);
    EXPECT_EQ(dag.arrayElementDoubleTValue(doubles, 0), 2.5);
    EXPECT_TRUE(std::isnan(dag.arrayElementDoubleTValue(doubles, 1)));
    dag.setDecisionValue(x, 6);
    // The element is read from the operand's tentative value, so it shows 6 straight after the
    // move, without a propagate or a commit.
    EXPECT_EQ(dag.intArrayElementTValue(values, 0), 6);
    dag.rollback();
}

// Builds wrongly typed operand lists and compares the full message text, so any change to the
// wording of a check has to be repeated here.
TEST(NodeAtTest, OperandChecks) {
    struct Case {
        int shape;
        uint8_t kind;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, kindAt, "Node at must have at least two children."},
        {1, kindAt, "Child #2 of at be an integer."},
        {2, kindAt, "Child #3 of at be an integer."},
        {3, kindAt, "Child #1 of at with two children must be an array of integers."},
        {4, kindDoubleAt, "Child #1 of double_at with 3 children or more must be an array of arrays."},
        {5, kindAt, "Child #1 of at be an array."},
    };
    for (const Case& c : cases) {
        // A fresh builder for each case keeps a rejected node from affecting the next one.
        ModelBuilder b;
        const uint32_t ints = b.node(kindIntConstArray, {}, {1, 2});
        const uint32_t doubles = b.node(kindDoubleConstArray, {}, {doubleToWord(1.0)});
        const uint32_t aa = b.node(kindArrayOfArrays, {ints});
        const uint32_t zero = b.constant(0);
        const uint32_t half = b.doubleConstant(0.5);
        std::vector<uint32_t> ops;
        // Each shape breaks one rule. Shape 2 has a valid first index and a double as its second,
        // hence child #3. Shape 3 puts a double array under an integer at, shape 4 gives two
        // indexes to a flat array, and shape 5 uses a scalar where the array belongs.
        switch (c.shape) {
            case 0: ops = {ints}; break;
            case 1: ops = {ints, half}; break;
            case 2: ops = {aa, zero, half}; break;
            case 3: ops = {doubles, zero}; break;
            case 4: ops = {ints, zero, zero}; break;
            case 5: ops = {zero, zero}; break;
        }
        EXPECT_EQ(checkMessage(b, b.node(c.kind, ops)), c.expected);
    }
}

// Checks that a directed pick on a constant array turns the wish for a smaller or larger element
// into a direction for the index, based on how the elements rise and fall.
TEST(NodeAtPickTest, ConstantArrayShapesSteerTheIndex) {
    struct Case {
        std::vector<int64_t> elements;
        int64_t index;
        Asked decrease;
        Asked increase;
    };
    // In a rising array the index moves the same way as the value, and in a falling one the
    // opposite way. For {5, 3, 1, 4} at index 1, a smaller value lies to the right, so the index
    // is asked to increase. Larger values lie on both sides (5 and 4), so just a change is asked.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 1, Asked::decrease, Asked::increase},
        {{4, 3, 2, 1}, 1, Asked::increase, Asked::decrease},
        // Fall then rise, minimum at index 2: at the minimum any change.
        {{5, 3, 1, 4}, 2, Asked::change, Asked::change},
        {{5, 3, 1, 4}, 1, Asked::increase, Asked::change},
        {{5, 3, 1, 4}, 3, Asked::decrease, Asked::change},
        // Rise then fall, maximum at index 1.
        {{1, 6, 2, 0}, 3, Asked::change, Asked::decrease},
        {{1, 6, 2, 0}, 0, Asked::change, Asked::increase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ModelBuilder b;
        // An armed probe evaluates to one more than the number passed here, so index - 1 makes the
        // probe equal to the index under test.
        const Probe p = Probe::make(b, c.index - 1);
        const uint32_t n = b.node(kindAt, {b.node(kindIntConstArray, {}, c.elements), p.node});
        b.objective(n);
        Evaluation e(b);
        p.arm(e);
        EXPECT_EQ(askedDecrease(e.dag(), n, p), c.decrease);
        EXPECT_EQ(askedIncrease(e.dag(), n, p), c.increase);
        // A plain change has no direction to translate, so it reaches the index as a change for
        // every shape.
        EXPECT_EQ(askedChange(e.dag(), n, p), Asked::change);
    }
}

TEST(NodeAtPickTest, WithTwoIndexesTheFirstIsChosenAboutHalfTheTime) {
    ModelBuilder b;
    const Probe first = Probe::make(b, -1);   // 0
    const Probe second = Probe::make(b, 0);   // 1
    const uint32_t row = b.node(kindIntConstArray, {}, {1, 2, 3});
    const uint32_t aa = b.node(kindArrayOfArrays, {row, row});
    const uint32_t n = b.node(kindAt, {aa, first.node, second.node});
    b.objective(n);
    Evaluation e(b);
    first.arm(e);
    second.arm(e);
    // Row 0, element 1 of {1, 2, 3}. Both rows are the same node, so moving the first index cannot
    // alter the value.
    ASSERT_EQ(e.value(n), 2);
    uint32_t firstCount = 0;
    const uint32_t draws = 400;
    for (uint32_t s = 1; s <= draws; ++s) {
        // The multiplication, which wraps in 32 bits, spreads the consecutive s over the whole
        // seed range, so that the draws do not all start from small, similar seeds.
        uint32_t seed = s * 2654435761u;
        uint32_t d = UINT32_MAX;
        if (!e.dag().pickDecrease(n, d, seed)) continue;
        // The first index only selects a row, which has no order to follow, so either of its
        // decisions is a fair answer.
        if (d == first.down || d == first.up) ++firstCount;
        // The last index of an increasing row is asked to decrease.
        else EXPECT_EQ(d, second.down);
    }
    // The bounds are wide, 100 and 300 out of 400, so the test checks that both indexes are chosen
    // often without depending on exact counts. Picks that fail still count as draws.
    EXPECT_GT(firstCount, draws / 4);
    EXPECT_LT(firstCount, 3 * draws / 4);
}

TEST(NodeAtPickTest, AnOperandArrayMovesTheSelectedElementOnAClearTopBit) {
    ModelBuilder b;
    const Probe element = Probe::make(b, 3);  // 4
    const Probe index = Probe::make(b, -1);   // 0
    const uint32_t array = b.node(kindIntArray, {element.node, b.constant(9)});
    const uint32_t n = b.node(kindAt, {array, index.node});
    b.objective(n);
    Evaluation e(b);
    element.arm(e);
    index.arm(e);
    ASSERT_EQ(e.value(n), 4);
    for (uint32_t s = 1; s <= 64; ++s) {
        uint32_t seed = s * 2654435761u;
        // Repeats the first draw of the generator to predict the branch, so the constants must
        // match those used by the pick. It is computed before the call because seed is passed by
        // reference and may be advanced.
        const bool topBit = (seed * 1664525u + 1013904223u) >> 31;
        uint32_t d = UINT32_MAX;
        const bool ok = e.dag().pickDecrease(n, d, seed);
        if (!topBit) {
            ASSERT_TRUE(ok);
            // The selected element is 4, an operand that can itself move, so lowering the at means
            // asking that operand to decrease.
            EXPECT_EQ(d, element.down);
        } else if (ok) {
            // With the top bit set the index is asked instead. It may give no answer, so a failed
            // pick is accepted on this side only.
            EXPECT_TRUE(d == index.down || d == index.up);
        }
    }
}

TEST(NodeAtPickTest, AnUndefinedAtAnswersNoDirectedPick) {
    ModelBuilder b;
    const Probe index = Probe::make(b, 5);  // beyond the array
    const uint32_t n = b.node(kindAt, {b.node(kindIntConstArray, {}, {1, 2}), index.node});
    b.objective(n);
    Evaluation e(b);
    index.arm(e);
    // Without a current value there is nothing to go below or above, so directed picks fail. A
    // change still goes to the index, which could bring it back into range.
    EXPECT_EQ(askedDecrease(e.dag(), n, index), Asked::fail);
    EXPECT_EQ(askedIncrease(e.dag(), n, index), Asked::fail);
    EXPECT_EQ(askedChange(e.dag(), n, index), Asked::change);
}

TEST(NodeArrayTest, ArraysAnswerTheListInterface) {
    ModelBuilder b;
    const uint32_t x = b.intDecision(0, 9);
    const uint32_t y = b.floatDecision(-1.0, 1.0);
    const uint32_t ints = b.node(kindIntConstArray, {}, {7, 8, 9});
    const uint32_t doubles = b.node(kindDoubleConstArray, {}, {doubleToWord(0.25)});
    const uint32_t values = b.node(kindIntArray, {x, b.constant(3)});
    const uint32_t doubleValues = b.node(kindDoubleArray, {y, x});
    const uint32_t aa = b.node(kindArrayOfArrays, {ints, values});
    const uint32_t i = b.intDecision(0, 1);
    b.objective(b.node(kindAt, {aa, i, i}));
    b.objective(b.node(kindDoubleAt, {doubles, i}));
    b.objective(b.node(kindDoubleAt, {doubleValues, i}));
    Evaluation e(b);
    Dag& dag = e.dag();
    e.set({{x, 5}});

    NodeList<long long>& c = asList<long long>(dag.node(ints));
    EXPECT_EQ(c.size(dag, ints), 3);
    EXPECT_EQ(c.tSize(dag, ints), 3);
    EXPECT_EQ(c.value(dag, ints, 2), 9);
    // A constant array can never be modified and answers with a null pointer, not an empty list,
    // so callers must test the pointer before reading it.
    EXPECT_EQ(c.modifiedIndices(dag, ints), nullptr);
    std::vector<long long> seen;
    // The loop header has no step because next both returns an element and advances. The position
    // is kept by the list, and begin resets it.
    for (c.begin(dag, ints); c.hasNext(dag, ints);) seen.push_back(c.next(dag, ints));
    EXPECT_EQ(seen, (std::vector<long long>{7, 8, 9}));
    EXPECT_EQ(asList<double>(dag.node(doubles)).value(dag, doubles, 0), 0.25);

    NodeList<unsigned int>& a = asList<unsigned int>(dag.node(aa));
    EXPECT_EQ(a.size(dag, aa), 2);
    // The elements of an array of arrays are node indexes, so position 1 yields the index of
    // values and not its contents.
    EXPECT_EQ(a.value(dag, aa, 1), values);

    // A value array records the positions whose operand changed, once per
    // report, until the move ends.
    NodeList<long long>& v = asList<long long>(dag.node(values));
    NodeList<double>& dv = asList<double>(dag.node(doubleValues));
    dag.setDecisionValue(x, 6);
    // Propagation delivers the change to the arrays and fills their modified lists, so it has to
    // run before the lists are read.
    dag.propagate(-1);
    EXPECT_EQ(v.value(dag, values, 0), 5);
    EXPECT_EQ(v.tValue(dag, values, 0), 6);
    EXPECT_EQ(dv.tValue(dag, doubleValues, 1), 6.0);
    EXPECT_EQ(*v.modifiedIndices(dag, values), (std::vector<uint32_t>{0}));
    // A pending modified position means the move has not ended, so the node must not count as
    // correctly committed yet.
    EXPECT_FALSE(dag.node(values).isCorrectlyCommitted(dag, values));
    dag.rollback();
    EXPECT_TRUE(v.modifiedIndices(dag, values)->empty());
    EXPECT_EQ(v.tValue(dag, values, 0), 5);

    // The same operand at two positions is reported at both.
    dag.setDecisionValue(x, 1);
    dag.propagate(-1);
    // x is the second operand of doubleValues but the first of values, so the same move is
    // recorded as position 1 here and was position 0 above.
    EXPECT_EQ(*dv.modifiedIndices(dag, doubleValues), (std::vector<uint32_t>{1}));
    dag.commit();
    // A commit empties the list just as the rollback did, so the next move starts without old
    // positions.
    EXPECT_TRUE(dv.modifiedIndices(dag, doubleValues)->empty());
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

TEST(NodeArrayTest, APositionReportedTwiceIsListedTwice) {
    ModelBuilder b;
    const uint32_t x = b.intDecision(0, 9);
    const uint32_t values = b.node(kindIntArray, {x, x});
    b.objective(b.node(kindAt, {values, b.constant(0)}));
    Evaluation e(b);
    Dag& dag = e.dag();
    NodeList<long long>& v = asList<long long>(dag.node(values));
    // Reports arrive through childChanged; two reports of one position stay two.
    dag.node(values).childChanged(dag, values, 1, x);
    dag.node(values).childChanged(dag, values, 1, x);
    // The list is not deduplicated, so whoever reads it must cope with the same position appearing
    // more than once.
    EXPECT_EQ(*v.modifiedIndices(dag, values), (std::vector<uint32_t>{1, 1}));
    dag.node(values).commit(dag, values);
    EXPECT_TRUE(v.modifiedIndices(dag, values)->empty());
}

}  // namespace
}  // namespace tarvek
