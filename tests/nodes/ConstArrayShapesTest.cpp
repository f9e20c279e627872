/*
 * Builds small graphs by hand, closes them and checks what ConstArrayShapes derives from their
 * array nodes. One test runs computeAll and compares monotonicity and turning points with a table
 * of expected rows; the other two run computeDecisionTerms and look at which nodes land in its two
 * bit sets. Node ids are collected while the graph is still open and remain valid after closing,
 * so they can be used to query the results.
 */
#include "nodes/ConstArrayShapes.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"

namespace tarvek {
namespace {

// Called after the last addNode and addObjective of a test and before ConstArrayShapes is
// constructed; closeGraph runs first, closeSearchData second.
void closeAll(DagFixedFields& graph) {
    graph.closeGraph(8);
    graph.closeSearchData();
}

uint32_t addIntArray(DagFixedFields& graph, const std::vector<int64_t>& elements) {
    return graph.addNode(kindIntConstArray, std::span<const uint32_t>(), std::span<const int64_t>(elements));
}

uint32_t addDoubleArray(DagFixedFields& graph, const std::vector<double>& elements) {
    std::vector<int64_t> words;
    // Node data is held in int64_t words, so each double is stored in its word form; a plain
    // conversion to integer would turn 0.25 into 0.
    for (double x : elements) words.push_back(doubleToWord(x));
    return graph.addNode(kindDoubleConstArray, std::span<const uint32_t>(), std::span<const int64_t>(words));
}

struct ShapeCase {
    std::vector<double> elements;
    bool asDoubles;
    bool increasing;
    bool decreasing;
    // -1 means no turning point. In {5, 3, 1, 4, 6} the values fall until index 2 and rise
    // afterwards, so minimum is 2 and maximum stays -1. A monotone row has -1 in both.
    int32_t minimum;
    int32_t maximum;
};

TEST(ConstArrayShapesTest, MonotonicityAndTurningPoints) {
    // Monotonicity is not strict: {1, 2, 2, 5} still counts as increasing. A plateau at the turn
    // reports its last index: in {4, 4, 1, 1, 8} the lowest value sits at 2 and 3, and 3 is
    // expected.
    const std::vector<ShapeCase> cases = {
        {{1, 2, 2, 5}, false, true, false, -1, -1},
        {{5, 3, 1, 4, 6}, false, false, false, 2, -1},
        {{1, 4, 2, 5}, false, false, false, -1, -1},    // rise, fall, rise again: not unimodal
        {{7, 7, 7}, false, false, false, -1, -1},       // equal elements: no shape at all
        {{9, 4, 4, 1}, false, false, true, -1, -1},
        {{1, 3, 3, 2, 2, 0}, false, false, false, -1, 2},  // plateau before the turn: last index before the fall
        {{0, 1, 0, 1}, false, false, false, -1, -1},
        {{4, 4, 1, 1, 8}, false, false, false, 3, -1},
        {{5}, false, false, false, -1, -1},              // a single element is never shaped
        {{0.5, 0.25, 0.75}, true, false, false, 1, -1},
        {{0.5, 0.75, 0.7}, true, false, false, -1, 1},
        {{-1.5, 2.5}, true, true, false, -1, -1},
    };
    DagFixedFields graph;
    std::vector<uint32_t> nodes;
    for (const ShapeCase& c : cases) {
        if (c.asDoubles) {
            nodes.push_back(addDoubleArray(graph, c.elements));
        } else {
            // Rows with asDoubles false hold whole numbers, so this conversion loses nothing.
            std::vector<int64_t> ints(c.elements.begin(), c.elements.end());
            nodes.push_back(addIntArray(graph, ints));
        }
    }
    // Gives the graph its objective and also serves as the node that is no array, queried after
    // the loop.
    const uint32_t x = graph.addNode(kindInteger, {graph.addIntConstant(0), graph.addIntConstant(3)});
    graph.addObjective(x, 0);
    closeAll(graph);

    ConstArrayShapes shapes(graph);
    shapes.computeAll();
    ASSERT_EQ(shapes.positionCount(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const uint32_t a = nodes[k];
        const int32_t p = shapes.position(a);
        // Stops the test before a position of -1 could index the tables below.
        ASSERT_GE(p, 0);
        EXPECT_EQ(shapes.isIncreasing.test(p), cases[k].increasing);
        EXPECT_EQ(shapes.isDecreasing.test(p), cases[k].decreasing);
        EXPECT_EQ(shapes.minimumIndex[p], cases[k].minimum);
        EXPECT_EQ(shapes.maximumIndex[p], cases[k].maximum);
        // These accessors take the node id instead of the position and must agree with the tables
        // read just above.
        EXPECT_EQ(shapes.isMonotone(a), cases[k].increasing || cases[k].decreasing);
        EXPECT_EQ(shapes.minimumIndexOf(a), cases[k].minimum);
        EXPECT_EQ(shapes.maximumIndexOf(a), cases[k].maximum);
    }
    EXPECT_EQ(shapes.position(x), -1);
    EXPECT_FALSE(shapes.isMonotone(x));
    EXPECT_EQ(shapes.minimumIndexOf(x), -1);
}

TEST(ConstArrayShapesTest, DecisionArraysAndTerms) {
    DagFixedFields graph;
    const uint32_t lo = graph.addIntConstant(0);
    const uint32_t hi = graph.addIntConstant(9);
    const uint32_t b = graph.addNode(kindBoolean, {});
    const uint32_t x = graph.addNode(kindInteger, {lo, hi});
    const uint32_t y = graph.addNode(kindInteger, {lo, hi});
    const uint32_t f = graph.addNode(kindFloat, {graph.addDoubleConstant(0.0), graph.addDoubleConstant(1.0)});
    const uint32_t constArray = addIntArray(graph, {3, 1, 2});
    const uint32_t decisionArray = graph.addNode(kindIntArray, {x, lo, y});
    const uint32_t sum = graph.addNode(kindSum, {x, y});
    // One operand that is an expression, here the sum, is enough to keep the whole array out of
    // decisionArrays.
    const uint32_t mixedArray = graph.addNode(kindIntArray, {x, sum});
    const uint32_t doubleArray = graph.addNode(kindDoubleArray, {f, graph.addDoubleConstant(2.5)});

    const uint32_t atConst = graph.addNode(kindAt, {constArray, x});
    const uint32_t atDecisions = graph.addNode(kindAt, {decisionArray, b});
    const uint32_t atMixed = graph.addNode(kindAt, {mixedArray, x});
    // The constant array qualifies, so the index being an expression is the sole reason this node
    // is no term; atMixed is the reverse case, with a plain decision as index but an unsuitable
    // array.
    const uint32_t atByExpression = graph.addNode(kindAt, {constArray, sum});
    const uint32_t atDouble = graph.addNode(kindDoubleAt, {doubleArray, y});
    const uint32_t intByBool = graph.addNode(kindProduct, {x, b}, {1});
    const uint32_t intByInt = graph.addNode(kindProduct, {x, y}, {1});
    const uint32_t floatByBool = graph.addNode(kindDoubleProduct, {b, f}, {std::bit_cast<int64_t>(1.0)});
    // Contains a boolean factor like intByBool, yet is no term because it has three factors
    // instead of two.
    const uint32_t threeFactors = graph.addNode(kindProduct, {b, x, y}, {1});
    const uint32_t all = graph.addNode(kindSum, {atConst, atDecisions, atMixed, atByExpression, intByBool, intByInt,
                                                 threeFactors});
    const uint32_t doubles = graph.addNode(kindDoubleSum, {all, atDouble, floatByBool});
    graph.addObjective(doubles, 0);
    closeAll(graph);

    ConstArrayShapes shapes(graph);
    // Fills both decisionArrays and decisionTerms; no earlier computeAll is needed.
    shapes.computeDecisionTerms();
    EXPECT_TRUE(shapes.decisionArrays.test(constArray));
    EXPECT_TRUE(shapes.decisionArrays.test(decisionArray));
    EXPECT_TRUE(shapes.decisionArrays.test(doubleArray));
    EXPECT_FALSE(shapes.decisionArrays.test(mixedArray));
    EXPECT_FALSE(shapes.decisionArrays.test(x));

    EXPECT_TRUE(shapes.decisionTerms.test(atConst));
    EXPECT_TRUE(shapes.decisionTerms.test(atDecisions));
    EXPECT_FALSE(shapes.decisionTerms.test(atMixed));
    EXPECT_FALSE(shapes.decisionTerms.test(atByExpression));
    EXPECT_TRUE(shapes.decisionTerms.test(atDouble));
    EXPECT_TRUE(shapes.decisionTerms.test(intByBool));
    EXPECT_FALSE(shapes.decisionTerms.test(intByInt));
    EXPECT_TRUE(shapes.decisionTerms.test(floatByBool));
    EXPECT_FALSE(shapes.decisionTerms.test(threeFactors));
    EXPECT_FALSE(shapes.decisionTerms.test(sum));
}

TEST(ConstArrayShapesTest, AnAtIndexedByAFloatDecisionIsNoTerm) {
    DagFixedFields graph;
    const uint32_t f = graph.addNode(kindFloat, {graph.addDoubleConstant(0.0), graph.addDoubleConstant(2.0)});
    const uint32_t a = addIntArray(graph, {1, 2, 3});
    // The array is constant and would qualify, so the outcome rests on the index alone. The
    // previous test accepts the same node kind with an integer index.
    const uint32_t at = graph.addNode(kindDoubleAt, {a, f});
    graph.addObjective(at, 0);
    closeAll(graph);
    ConstArrayShapes shapes(graph);
    shapes.computeDecisionTerms();
    EXPECT_FALSE(shapes.decisionTerms.test(at));
}

}  // namespace
}  // namespace tarvek
