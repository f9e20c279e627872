/*
 * Exercises a node graph from its first appended node to the closed form with its search data.
 * Nodes, constraints and objectives are appended first; closeGraph then sorts operands and derives
 * successors, ranks, value types, bounds and conditional nodes. closeSearchData runs second: it
 * assigns priority levels, sorts the nodes into classes and collects function bodies. A node is
 * named by its index in order of creation, and per-node arrays are read with that index. Cases
 * that concern the first step call closeGraph alone, and one sets a flag between the two steps.
 */
#include "kernel/DagFixedFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/KernelError.h"
#include "kernel/Logger.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"

namespace tarvek {
namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

// Copies the span because std::span has no equality operator; vectors can be compared and, on a
// failure, printed.
std::vector<uint32_t> toVector(std::span<const uint32_t> s) { return {s.begin(), s.end()}; }
std::vector<int64_t> toVector(std::span<const int64_t> s) { return {s.begin(), s.end()}; }

// closeGraph has to come first: it completes the successors, ranks and level limit of the graph on
// which closeSearchData works.
void closeAll(DagFixedFields& graph, int32_t maxPriority = 8) {
    graph.closeGraph(maxPriority);
    graph.closeSearchData();
}

// Returns the caught error by value so that the caller can check its code and message. An
// exception of an unrelated type passes through to the test framework. If nothing is thrown, the
// failure is recorded and a dummy error with code -1 comes back, so the caller's own checks can
// still run.
template <typename F>
KernelError expectKernelError(F&& f) {
    try {
        f();
    } catch (const KernelError& error) {
        return error;
    }
    ADD_FAILURE() << "no KernelError";
    return KernelError(-1, "");
}

// --- kind table ---

TEST(NodeKindTest, NamesAndUnknownKinds) {
    EXPECT_STREQ(nodeKindName(kindBoolean), "boolean");
    EXPECT_STREQ(nodeKindName(kindDoubleScalarSum), "double_scalar_sum");
    EXPECT_STREQ(nodeKindName(kindExternalEval), "externaleval");
    EXPECT_STREQ(nodeKindName(kindBoolFunArray), "bool_fun_array");
    EXPECT_STREQ(nodeKindName(104), "double_fun_call");
    // Kind 104 has a name and 105 has none, so the two checks together pin the end of the name
    // table.
    for (uint32_t bad : {105u, 200u, 255u}) {
        KernelError error = expectKernelError([&] { nodeKindName(bad); });
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(error.message(), "Unknown node type " + std::to_string(bad));
    }
}

TEST(DagFixedFieldsTest, UnknownKindFailsWhenValueTypesAreComputed) {
    DagFixedFields graph;
    // addNode stores the kind unchecked. The error appears when closeGraph needs a value type for
    // the node, far from the call that added it.
    graph.addNode(130, {}, {});
    graph.addObjective(0, 0);
    KernelError error = expectKernelError([&] { graph.closeGraph(8); });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "Unknown node type 130");
}

// --- appending ---

TEST(DagFixedFieldsTest, AppendingFillsCompressedRows) {
    DagFixedFields graph;
    EXPECT_EQ(graph.operandStart, (std::vector<int32_t>{0}));
    EXPECT_EQ(graph.coefficientStart, (std::vector<int32_t>{0}));
    EXPECT_EQ(graph.lastPriority, 1u);
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    const uint32_t c = graph.addIntConstant(7);
    const uint32_t d = graph.addDoubleConstant(0.1);
    // Two operands but three coefficients: 2 and 3 belong to x and c, and the last one, 4, belongs
    // to no operand.
    const uint32_t s = graph.addNode(kindScalarSum, {x, c}, {2, 3, 4});
    const uint32_t n = graph.addUnaryNode(kindNot, s);
    EXPECT_EQ((std::vector<uint32_t>{x, c, d, s, n}), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(graph.nodeCount, 5u);
    EXPECT_EQ(toVector(graph.operandsOf(s)), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(toVector(graph.coefficientsOf(s)), (std::vector<int64_t>{2, 3, 4}));
    EXPECT_EQ(toVector(graph.operandsOf(n)), (std::vector<uint32_t>{3}));
    EXPECT_EQ(toVector(graph.coefficientsOf(c)), (std::vector<int64_t>{7}));
    // Double constants are stored truncated: 0.1 has low mantissa bits set.
    EXPECT_NE(truncate(0.1), 0.1);
    // The coefficient row holds 64-bit integers, so a double is kept there as its bit pattern and
    // has to be decoded before the comparison.
    EXPECT_EQ(wordToDouble(graph.coefficientsOf(d)[0]), truncate(0.1));
    // Each start array has one more entry than there are nodes, and row n runs from entry n up to
    // but not including entry n + 1. The scalar sum, node 3, has operands 0 and 1 and coefficients
    // 2 to 4 of the flat arrays; node 0 has two equal entries and thus empty rows.
    EXPECT_EQ(graph.operandStart, (std::vector<int32_t>{0, 0, 0, 0, 2, 3}));
    EXPECT_EQ(graph.coefficientStart, (std::vector<int32_t>{0, 0, 1, 2, 5, 5}));
}

TEST(DagFixedFieldsTest, StructuresAreIndexedByTheirNodesFirstCoefficient) {
    // Counts through pointers to variables of the test, because the objects are gone by the time
    // the deletes are checked.
    struct Counting : NodeStructure {
        explicit Counting(int* closes, int* deletes) : closes(closes), deletes(deletes) {}
        ~Counting() override { ++*deletes; }
        void close(const DagFixedFields&) override { ++*closes; }
        int* closes;
        int* deletes;
    };
    int closes = 0, deletes = 0;
    {
        DagFixedFields graph;
        std::vector<int64_t> first, second;
        Counting* a = new Counting(&closes, &deletes);
        Counting* b = new Counting(&closes, &deletes);
        // addStructure appends the structure's index to the vector it is given. The node must then
        // be created with that vector, since structureOf finds the structure through the first
        // coefficient. The graph takes ownership here, which is why the test creates with new and
        // has no delete of its own.
        graph.addStructure(a, first);
        graph.addStructure(b, second);
        EXPECT_EQ(first, (std::vector<int64_t>{0}));
        EXPECT_EQ(second, (std::vector<int64_t>{1}));
        const uint32_t list1 = graph.addNode(kindList, {}, first);
        const uint32_t list2 = graph.addNode(kindList, {}, second);
        EXPECT_EQ(graph.structureOf(list1), a);
        EXPECT_EQ(graph.structureOf(list2), b);
        graph.addObjective(graph.addUnaryNode(kindCount, list2), 0);
        closeAll(graph);
        // Both structures are closed, although just list2 lies below the objective. They are
        // deleted with the graph at the end of the inner scope, not by closing.
        EXPECT_EQ(closes, 2);
        EXPECT_EQ(deletes, 0);
    }
    EXPECT_EQ(deletes, 2);
}

// --- closeGraph ---

TEST(DagFixedFieldsTest, PriorityLevelsAreLimitedByObjectivesAndMaxPriority) {
    struct Case {
        int objectives;
        int32_t maxPriority;
        uint32_t lastPriority;
    };
    // The number of levels is the smaller of the two inputs: 3 objectives with a limit of 2 give 2
    // levels, and 12 with a limit of 8 give 8.
    for (const Case& c : std::vector<Case>{{1, 8, 1}, {3, 8, 3}, {3, 2, 2}, {12, 8, 8}}) {
        DagFixedFields graph;
        const uint32_t x = graph.addNode(kindInteger, {}, {});
        for (int i = 0; i < c.objectives; ++i) graph.addObjective(x, 0);
        graph.closeGraph(c.maxPriority);
        EXPECT_EQ(graph.lastPriority, c.lastPriority) << c.objectives << " " << c.maxPriority;
    }
}

TEST(DagFixedFieldsTest, NonPositiveMaxPriorityIsRefused) {
    for (int32_t value : {0, -4}) {
        DagFixedFields graph;
        graph.addObjective(graph.addNode(kindInteger, {}, {}), 0);
        KernelError error = expectKernelError([&] { graph.closeGraph(value); });
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(error.message(), "Invalid value (" + std::to_string(value) +
                                       ") for advanced parameter maxPriority : must be strictly positive.");
        // The limit is checked before anything is derived, so after the refusal these arrays are
        // still empty.
        EXPECT_TRUE(graph.kindCount.empty());
        EXPECT_TRUE(graph.successors.empty());
    }
}

TEST(DagFixedFieldsTest, KindCountsAndConstraintPositions) {
    DagFixedFields graph;
    const uint32_t a = graph.addNode(kindBoolean, {}, {});
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    const uint32_t o = graph.addNode(kindOr, {a, b}, {});
    // Constraints are numbered in the order of this list: o, node 2, is constraint 0 and a, node
    // 0, is constraint 1. Indexed by node, the positions therefore read 1, -1, 0, where -1 marks a
    // node that is no constraint.
    graph.constraints = {o, a};
    graph.addObjective(b, 1);
    graph.closeGraph(8);
    EXPECT_EQ(graph.kindCount.size(), 19u);
    EXPECT_EQ(graph.kindCount[kindBoolean], 2);
    EXPECT_EQ(graph.kindCount[kindOr], 1);
    EXPECT_EQ(graph.constraintIndex, (std::vector<int32_t>{1, -1, 0}));
}

TEST(DagFixedFieldsTest, NodeAddedTwiceAsConstraintIsRefused) {
    DagFixedFields graph;
    const uint32_t a = graph.addNode(kindBoolean, {}, {});
    // constraintIndex has a single slot per node, so a second position for the same node could not
    // be stored.
    graph.constraints = {a, a};
    graph.addObjective(a, 0);
    KernelError error = expectKernelError([&] { graph.closeGraph(8); });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "This node is already a constraint.");
}

TEST(DagFixedFieldsTest, OperandsOfCommutativeAggregatesAreSortedWithTheirCoefficients) {
    DagFixedFields graph;
    for (int i = 0; i < 8; ++i) graph.addNode(kindInteger, {}, {});
    const uint32_t sum = graph.addNode(kindSum, {7, 3, 5}, {0});
    // Coefficient 2 belongs to operand 7 and coefficient 9 to operand 3. Sorting the operands
    // without moving these along would change the value of the sum. The 11 has no operand and must
    // stay last.
    const uint32_t scalar = graph.addNode(kindScalarSum, {7, 3}, {2, 9, 11});
    const uint32_t duplicate = graph.addNode(kindDoubleScalarMin, {6, 2, 6}, {1, 2, 3, 4});
    const uint32_t xorNode = graph.addNode(kindXor, {5, 1}, {0});
    const uint32_t distance = graph.addNode(kindDistance, {4, 2}, {});
    graph.addObjective(graph.addNode(kindSum, {sum, scalar, duplicate, xorNode, distance}, {0}), 0);
    graph.closeGraph(8);
    EXPECT_EQ(toVector(graph.operandsOf(sum)), (std::vector<uint32_t>{3, 5, 7}));
    EXPECT_EQ(toVector(graph.operandsOf(scalar)), (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(toVector(graph.coefficientsOf(scalar)), (std::vector<int64_t>{9, 2, 11}));
    // Stable: the two entries of operand 6 keep their order.
    EXPECT_EQ(toVector(graph.operandsOf(duplicate)), (std::vector<uint32_t>{2, 6, 6}));
    EXPECT_EQ(toVector(graph.coefficientsOf(duplicate)), (std::vector<int64_t>{2, 1, 3, 4}));
    // Rows of xor and distance nodes are left out of the sort and keep the order they were given.
    EXPECT_EQ(toVector(graph.operandsOf(xorNode)), (std::vector<uint32_t>{5, 1}));
    EXPECT_EQ(toVector(graph.operandsOf(distance)), (std::vector<uint32_t>{4, 2}));
}

TEST(DagFixedFieldsTest, SuccessorsAreTheReverseOfOperandRows) {
    DagFixedFields graph;
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    const uint32_t y = graph.addNode(kindInteger, {}, {});
    // x is used twice by the same node, so it gets two successor entries for that user, told apart
    // by the operand positions 0 and 1. Merging them would lose one of the places where x is read.
    const uint32_t twice = graph.addNode(kindSum, {x, x}, {0});
    const uint32_t diff = graph.addNode(kindDistance, {y, x}, {});
    graph.addObjective(graph.addNode(kindSum, {twice, diff}, {0}), 0);
    graph.closeGraph(8);
    EXPECT_EQ(toVector(graph.successorsOf(x)), (std::vector<uint32_t>{twice, twice, diff}));
    EXPECT_EQ(toVector(graph.successorPositionsOf(x)), (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(toVector(graph.successorsOf(y)), (std::vector<uint32_t>{diff}));
    EXPECT_EQ(toVector(graph.successorPositionsOf(y)), (std::vector<uint32_t>{0}));
    // Node 4 is the sum used as the objective; being an objective adds no successor entry.
    EXPECT_EQ(graph.successorsOf(4).size(), 0u);
    EXPECT_EQ(graph.successorCountAt(x, graph.lastPriority), 3);
}

TEST(DagFixedFieldsTest, RanksPlaceEveryOperandBelowItsUsers) {
    DagFixedFields graph;
    const uint32_t lo = graph.addIntConstant(0);
    const uint32_t hi = graph.addIntConstant(9);
    const uint32_t x = graph.addNode(kindInteger, {lo, hi}, {});  // a decision keeps its bound constants
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    const uint32_t n = graph.addUnaryNode(kindNot, b);
    const uint32_t s = graph.addNode(kindSum, {x, n, x}, {0});
    const uint32_t a = graph.addNode(kindIntConstArray, {}, {4, 5});
    const uint32_t at = graph.addNode(kindAt, {a, s}, {});
    graph.addObjective(at, 0);
    graph.closeGraph(8);
    // An expression ranks one above its highest operand: n is 1, s is 1 + max(0, 1) = 2 and at is
    // 1 + max(0, 2) = 3. Constants, decisions and the constant array have rank 0, even x, which
    // has operands.
    EXPECT_EQ(graph.rank, (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 0, 3}));
    ASSERT_EQ(graph.rankCount(), 4u);
    EXPECT_EQ(toVector(graph.nodesOfRank(0)), (std::vector<uint32_t>{lo, hi, x, b, a}));
    EXPECT_EQ(toVector(graph.nodesOfRank(1)), (std::vector<uint32_t>{n}));
    EXPECT_EQ(toVector(graph.nodesOfRank(3)), (std::vector<uint32_t>{at}));
    for (uint32_t node = 0; node < graph.nodeCount; ++node) {
        // Decisions are skipped because x and its bound constants share rank 0, so the strict
        // order does not hold between them.
        if (!graph.isExpressionNode(node)) continue;
        for (uint32_t operand : graph.operandsOf(node)) EXPECT_LT(graph.rank[operand], graph.rank[node]);
    }
}

// A graph whose sum comes before one of its operands takes the walk from
// the leaves instead of the pass in index order: the same ranks.
TEST(DagFixedFieldsTest, RanksDoNotDependOnOperandsComingFirst) {
    DagFixedFields graph;
    const uint32_t lo = graph.addIntConstant(0);
    const uint32_t hi = graph.addIntConstant(9);
    const uint32_t x = graph.addNode(kindInteger, {lo, hi}, {});
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    // The sum gets an operand index that does not exist yet, which addNode accepts. The assertion
    // below makes sure that the negation really receives the index predicted here.
    const uint32_t n = b + 2;  // made after the sum
    const uint32_t s = graph.addNode(kindSum, {x, n, x}, {0});
    ASSERT_EQ(graph.addUnaryNode(kindNot, b), n);
    const uint32_t a = graph.addNode(kindIntConstArray, {}, {4, 5});
    const uint32_t at = graph.addNode(kindAt, {a, s}, {});
    graph.addObjective(at, 0);
    graph.closeGraph(8);
    EXPECT_EQ(graph.rank[x], 0u);
    EXPECT_EQ(graph.rank[n], 1u);
    EXPECT_EQ(graph.rank[s], 2u);
    EXPECT_EQ(graph.rank[a], 0u);
    EXPECT_EQ(graph.rank[at], 3u);
}

TEST(DagFixedFieldsTest, CycleIsReportedAtItsLowestNode) {
    struct Case {
        bool constraint;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {false, "The operator 1 (sum) is not accessible from the variables and constants."},
             {true, "The operator 1 (Constraint:eq) is not accessible from the variables and constants."}}) {
        DagFixedFields graph;
        const uint32_t x = graph.addNode(kindInteger, {}, {});
        // Nodes 1 and 2 use each other: they can never be ranked.
        graph.addNode(c.constraint ? kindEq : kindSum, {x, 2}, {0});
        graph.addNode(kindSum, {1}, {0});
        // The objective does not reach the cycle, which is reported all the same, so ranking
        // covers the whole graph. Node 2 cannot be ranked either, but the message names the lower
        // index.
        graph.addObjective(x, 0);
        if (c.constraint) graph.constraints = {1};
        KernelError error = expectKernelError([&] { graph.closeGraph(8); });
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(error.message(), c.text);
    }
}

TEST(DagFixedFieldsTest, ValueTypesFollowKindsAndRules) {
    DagFixedFields graph;
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    const uint32_t i = graph.addNode(kindInteger, {}, {});
    const uint32_t zero = graph.addIntConstant(0);
    const uint32_t one = graph.addIntConstant(1);
    const uint32_t five = graph.addIntConstant(5);
    // The type of an if follows both branches. The constants 0 and 1 count as boolean, so b and
    // one give a boolean, while five turns the next node into an integer.
    const uint32_t ifBool = graph.addNode(kindIf, {b, b, one}, {});
    const uint32_t ifInt = graph.addNode(kindIf, {b, b, five}, {});
    const uint32_t boolArray = graph.addNode(kindBooleanArray, {b, b}, {});
    const uint32_t boolConstArray = graph.addNode(kindBooleanConstArray, {}, {0, 1});
    const uint32_t intArray = graph.addNode(kindIntArray, {i, i}, {});
    // An element access takes its type from the elements of the array: boolean for both kinds of
    // boolean array, integer for the integer array.
    const uint32_t at1 = graph.addNode(kindAt, {boolArray, i}, {});
    const uint32_t at2 = graph.addNode(kindAt, {boolConstArray, i}, {});
    const uint32_t at3 = graph.addNode(kindAt, {intArray, i}, {});
    const uint32_t list = graph.addNode(kindList, {}, {});
    const uint32_t listAt = graph.addNode(kindListAt, {list, i}, {});
    const uint32_t external = graph.addNode(kindExternal, {}, {});
    const uint32_t range = graph.addNode(kindRange, {zero, five}, {});
    graph.addObjective(i, 0);
    graph.closeGraph(8);
    struct Expect {
        uint32_t node;
        uint8_t type;
    };
    for (const Expect& e : std::vector<Expect>{{zero, valueBoolean},
                                               {one, valueBoolean},
                                               {five, valueInteger},
                                               {ifBool, valueBoolean},
                                               {ifInt, valueInteger},
                                               {at1, valueBoolean},
                                               {at2, valueBoolean},
                                               {at3, valueInteger},
                                               {listAt, valueInteger},
                                               {list, valueList},
                                               {external, valueNative},
                                               {range, valueRange},
                                               {intArray, valueArray}})
        EXPECT_EQ(graph.valueType[e.node], e.type) << "node " << e.node;
}

TEST(DagFixedFieldsTest, InitialBoundsByTypeConstantAndConstraint) {
    DagFixedFields graph;
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    const uint32_t i = graph.addNode(kindInteger, {}, {});
    const uint32_t f = graph.addNode(kindFloat, {}, {});
    const uint32_t c = graph.addIntConstant(-12);
    const uint32_t d = graph.addDoubleConstant(2.5);
    const uint32_t array = graph.addNode(kindIntArray, {i, c}, {});
    const uint32_t sum = graph.addNode(kindSum, {i, c}, {0});  // an integer node used as a constraint
    // A constraint has to hold, so its bounds become 1 and 1 in place of the unlimited range that
    // an integer node starts with.
    graph.constraints = {sum};
    graph.addObjective(f, 0);
    graph.closeGraph(8);
    EXPECT_EQ(graph.lowerBound[b], 0);
    EXPECT_EQ(graph.upperBound[b], 1);
    EXPECT_EQ(graph.lowerBound[i], kIntMinusInfinity);
    EXPECT_EQ(graph.upperBound[i], kIntPlusInfinity);
    EXPECT_EQ(graph.doubleLowerBound(f), -kInfinity);
    EXPECT_EQ(graph.doubleUpperBound(f), kInfinity);
    EXPECT_EQ(graph.lowerBound[c], -12);
    EXPECT_EQ(graph.upperBound[c], -12);
    EXPECT_EQ(graph.doubleLowerBound(d), 2.5);
    // The integer infinity code reads as a real infinity through the double accessor, not as a
    // large finite number.
    EXPECT_EQ(graph.doubleUpperBound(i), kInfinity);
    // An array has no single value to bound; both of its entries stay at 0.
    EXPECT_EQ(graph.lowerBound[array], 0);
    EXPECT_EQ(graph.upperBound[array], 0);
    EXPECT_EQ(graph.lowerBound[sum], 1);
    EXPECT_EQ(graph.upperBound[sum], 1);
}

TEST(DagFixedFieldsTest, BranchesOfIfAndArraysOfAtAreConditional) {
    DagFixedFields graph;
    const uint32_t c = graph.addNode(kindBoolean, {}, {});
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    const uint32_t y = graph.addNode(kindInteger, {}, {});
    const uint32_t branch = graph.addNode(kindAbs, {x}, {});
    const uint32_t ifNode = graph.addNode(kindIf, {c, branch, y}, {});
    const uint32_t element = graph.addNode(kindAbs, {y}, {});
    const uint32_t array = graph.addNode(kindIntArray, {element, x}, {});
    const uint32_t index = graph.addNode(kindInteger, {}, {});
    const uint32_t at = graph.addNode(kindAt, {array, index}, {});
    const uint32_t unused = graph.addNode(kindInteger, {}, {});
    const uint32_t seven = graph.addIntConstant(7);
    // A node is unconditional when the objective reaches it without passing through a branch of an
    // if or the array of an access, as with the condition c and the index. x and y are each used
    // twice, but each time behind a branch or an array, so they stay conditional. The node without
    // users counts as conditional as well, the unused constant does not.
    graph.addObjective(graph.addNode(kindSum, {ifNode, at}, {0}), 0);
    graph.closeGraph(8);
    for (uint32_t n : {branch, x, y, element, array, unused}) EXPECT_TRUE(graph.conditionalNodes.test(n)) << n;
    for (uint32_t n : {c, ifNode, index, at, seven}) EXPECT_FALSE(graph.conditionalNodes.test(n)) << n;
    // The mask has one bit per objective, and the bit is clear after closeGraph. A caller that
    // wants an objective on its own level sets it afterwards.
    EXPECT_EQ(graph.objectiveLevelMask.size(), 1u);
    EXPECT_FALSE(graph.objectiveLevelMask.test(0));
}

TEST(DagFixedFieldsTest, TightenBoundsByValueType) {
    DagFixedFields graph;
    const uint32_t i = graph.addNode(kindInteger, {}, {});
    const uint32_t f = graph.addNode(kindFloat, {}, {});
    const uint32_t list = graph.addNode(kindList, {}, {});
    graph.addObjective(i, 0);
    graph.closeGraph(8);

    graph.tightenBounds(i, 2, 10);
    graph.tightenBounds(i, kIntUndefined, 5);  // undefined: ignored
    // New bounds are intersected with the present ones: -3 lies below 2 and changes nothing, while
    // 8 replaces 10. The 5 of the call above was dropped together with its undefined partner,
    // otherwise the upper bound would end at 5.
    graph.tightenBounds(i, -3, 8);
    EXPECT_EQ(graph.lowerBound[i], 2);
    EXPECT_EQ(graph.upperBound[i], 8);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An infinite or NaN side tightens nothing; the other side still does.
    graph.tightenBounds(f, doubleToWord(-kInfinity), doubleToWord(kInfinity));
    graph.tightenBounds(f, doubleToWord(nan), doubleToWord(nan));
    EXPECT_EQ(graph.doubleLowerBound(f), -kInfinity);
    EXPECT_EQ(graph.doubleUpperBound(f), kInfinity);
    graph.tightenBounds(f, doubleToWord(-kInfinity), doubleToWord(6.0));
    graph.tightenBounds(f, doubleToWord(0.5), doubleToWord(kInfinity));
    EXPECT_EQ(graph.doubleLowerBound(f), 0.5);
    EXPECT_EQ(graph.doubleUpperBound(f), 6.0);
    graph.tightenBounds(f, doubleToWord(1.5), doubleToWord(4.0));
    graph.tightenBounds(f, doubleToWord(1.0), doubleToWord(5.0));  // wider: no change
    EXPECT_EQ(graph.doubleLowerBound(f), 1.5);
    EXPECT_EQ(graph.doubleUpperBound(f), 4.0);
    // The two sides differ by 0.0000004, which is close enough to count as equal. The upper bound
    // is then made the same word as the lower one, so an exact comparison sees a single value.
    graph.tightenBounds(f, doubleToWord(1.5), doubleToWord(1.5000004));
    EXPECT_EQ(graph.lowerBound[f], graph.upperBound[f]);
    EXPECT_EQ(graph.doubleUpperBound(f), 1.5);

    // A list has no numeric value, so the call has no effect and both bounds stay at 0.
    graph.tightenBounds(list, 3, 4);
    EXPECT_EQ(graph.lowerBound[list], 0);
    EXPECT_EQ(graph.upperBound[list], 0);
}

// --- closeSearchData ---

TEST(DagFixedFieldsTest, PrioritiesFollowObjectiveLevels) {
    // Objective 0 receives its own level; the nodes below it only are on that
    // level, the nodes shared with objective 1 are on level 0.
    for (int extra : {98, 99}) {
        DagFixedFields graph;
        std::vector<uint32_t> decisions;
        // With 99 of these decisions, level 1 holds them and the sum, 100 nodes, and is kept. With
        // 98 it would hold 99 nodes and is folded into level 0. The shared decision does not
        // count, because the other objective needs it on level 0.
        for (int i = 0; i < extra; ++i) decisions.push_back(graph.addNode(kindBoolean, {}, {}));
        const uint32_t shared = graph.addNode(kindBoolean, {}, {});
        decisions.push_back(shared);
        const uint32_t top = graph.addNode(kindSum, decisions, std::vector<int64_t>{0});
        const uint32_t other = graph.addUnaryNode(kindNot, shared);
        graph.addObjective(top, 0);
        graph.addObjective(other, 1);
        graph.closeGraph(8);
        // The bit has to be set between the two steps: closeGraph gives the mask its size, and
        // closeSearchData assigns the levels from it.
        graph.objectiveLevelMask.set(0);
        graph.closeSearchData();
        ASSERT_EQ(graph.lastPriority, 2u);
        if (extra == 98) {
            // 98 decisions and the sum: 99 nodes above level 0 are folded into it.
            EXPECT_EQ(graph.priorityCount, (std::vector<int32_t>{101, 0, 0}));
            // Both levels still exist in lastPriority but hold no node; lastUsedPriority is the
            // highest level that does.
            EXPECT_EQ(graph.lastUsedPriority, 0u);
        } else {
            EXPECT_EQ(graph.priorityCount, (std::vector<int32_t>{2, 100, 0}));
            EXPECT_EQ(graph.priority[top], 1u);
            EXPECT_EQ(graph.priority[shared], 0u);
            EXPECT_EQ(graph.priority[other], 0u);
            EXPECT_EQ(graph.lastUsedPriority, 1u);
            // The shared decision's successors: the level-0 user comes first.
            EXPECT_EQ(toVector(graph.successorsOf(shared)), (std::vector<uint32_t>{other, top}));
            // The counts are cumulative over levels: 1 successor up to level 0, 2 up to level 1
            // and still 2 up to level 2. This works because the row is sorted by level, so the
            // users up to a given level form its first part.
            EXPECT_EQ(graph.successorCountAt(shared, 0), 1);
            EXPECT_EQ(graph.successorCountAt(shared, 1), 2);
            EXPECT_EQ(graph.successorCountAt(shared, 2), 2);
            // Positions move along with their successors: the shared decision is operand 0 of the
            // negation and, behind 99 other decisions, operand 99 of the sum.
            EXPECT_EQ(toVector(graph.successorPositionsOf(shared)), (std::vector<uint32_t>{0, 99}));
            // Decisions sorted by level inside their class.
            EXPECT_EQ(graph.booleanDecisions.size(0), 1);
            EXPECT_EQ(graph.booleanDecisions.node(0), shared);
            EXPECT_EQ(graph.decisionClasses.count(-1), 100);
        }
    }
}

TEST(DagFixedFieldsTest, ClassificationTakesEachNodeIntoItsFirstClass) {
    DagFixedFields graph;
    const uint32_t b = graph.addNode(kindBoolean, {}, {});
    const uint32_t i = graph.addNode(kindInteger, {}, {});
    const uint32_t f = graph.addNode(kindFloat, {}, {});
    const uint32_t c = graph.addIntConstant(3);
    const uint32_t constArray = graph.addNode(kindIntConstArray, {}, {1, 2});
    const uint32_t array = graph.addNode(kindIntArray, {i, c}, {});
    const uint32_t list = graph.addNode(kindList, {}, {0});
    const uint32_t count = graph.addUnaryNode(kindCount, list);
    const uint32_t at1 = graph.addNode(kindAt, {constArray, i}, {});
    const uint32_t at2 = graph.addNode(kindAt, {array, i}, {});
    // This sum is not below the objective; it enters the graph as an auxiliary root, and that
    // class takes it before the ordinary expressions can.
    const uint32_t aux = graph.addNode(kindSum, {b, i}, {0});
    const uint32_t top = graph.addNode(kindDoubleSum, {f, count, at1, at2}, {0});
    graph.auxiliaryRoots = {aux};
    graph.addObjective(top, 0);
    closeAll(graph);

    // One objective gives lastPriority 1, so a size taken at level 1 covers the whole class.
    EXPECT_EQ(graph.booleanDecisions.size(1), 1);
    EXPECT_EQ(graph.integerDecisions.node(0), i);
    EXPECT_EQ(graph.floatDecisions.node(0), f);
    EXPECT_EQ(graph.listDecisions.node(0), list);
    EXPECT_EQ(graph.functions.size(1), 0);
    EXPECT_EQ(graph.constantArrays.node(0), constArray);
    EXPECT_EQ(graph.arrays.size(1), 1);
    EXPECT_EQ(graph.arrays.node(0), array);
    EXPECT_TRUE(graph.isAuxiliaryNode(aux));
    EXPECT_FALSE(graph.expressions.contains(aux));
    std::vector<uint32_t> expressions;
    for (int32_t k = 0; k < graph.expressions.size(1); ++k) expressions.push_back(graph.expressions.node(k));
    EXPECT_EQ(expressions, (std::vector<uint32_t>{count, at1, at2, top}));
    // A constant belongs to no class. The absence reads as -1 here, but as UINT32_MAX from the
    // positionOf of a class group.
    EXPECT_EQ(graph.classification.positionOf[c], -1);
    // A class group numbers several classes in one run: b, i, f and list take positions 0 to 3.
    // The scalar group leaves the list out and so counts 3.
    EXPECT_EQ(graph.decisionClasses.count(-1), 4);
    EXPECT_EQ(graph.scalarDecisionClasses.count(-1), 3);
    // Auxiliary nodes come before the ordinary expressions in this group, so the first expression,
    // count, is at position 1.
    EXPECT_EQ(graph.expressionClasses.positionOf(aux), 0u);
    EXPECT_EQ(graph.expressionClasses.positionOf(count), 1u);
    EXPECT_EQ(graph.decisionClasses.positionOf(list), 3u);
    EXPECT_EQ(graph.decisionClasses.positionOf(c), UINT32_MAX);
}

TEST(DagFixedFieldsTest, FunctionBodiesHoldTheNodesThatDependOnTheArguments) {
    DagFixedFields graph;
    const uint32_t a = graph.addNode(kindIntFunArg, {}, {});
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    const uint32_t inner = graph.addNode(kindAbs, {x}, {});        // independent of a
    const uint32_t body = graph.addNode(kindSum, {a, inner}, {0});  // depends on a
    const uint32_t square = graph.addNode(kindProduct, {body, body}, {1});
    const uint32_t function = graph.addNode(kindIntFunction, {a, square}, {});
    const uint32_t call = graph.addNode(kindIntFunCall, {function, x}, {});
    graph.addObjective(call, 0);
    closeAll(graph);

    ASSERT_EQ(graph.functions.size(graph.lastPriority), 1);
    // The body holds the nodes whose value depends on the argument, operands before users and the
    // function last. body is used twice by square but is listed once. inner reads x alone and
    // stays out; call uses the function but does not depend on the argument, so it stays out too.
    EXPECT_EQ(toVector(graph.functionBody(0)), (std::vector<uint32_t>{a, body, square, function}));
    for (uint32_t n : {a, body, square, function}) EXPECT_TRUE(graph.argumentDependent.test(n)) << n;
    for (uint32_t n : {x, inner, call}) EXPECT_FALSE(graph.argumentDependent.test(n)) << n;
}

TEST(DagFixedFieldsTest, NestedFunctionsEachKeepTheirOwnArguments) {
    DagFixedFields graph;
    const uint32_t a = graph.addNode(kindIntFunArg, {}, {});       // outer argument
    const uint32_t b = graph.addNode(kindIntFunArg, {}, {});       // inner argument
    const uint32_t both = graph.addNode(kindSum, {a, b}, {0});
    const uint32_t inner = graph.addNode(kindIntFunction, {b, both}, {});
    // This call reads a, so it belongs to the outer body. The node both reads a as well as b, yet
    // it is listed under the inner function alone, and the inner function itself is not part of
    // the outer body.
    const uint32_t call = graph.addNode(kindIntFunCall, {inner, a}, {});
    const uint32_t outer = graph.addNode(kindIntFunction, {a, call}, {});
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    graph.addObjective(graph.addNode(kindIntFunCall, {outer, x}, {}), 0);
    closeAll(graph);

    ASSERT_EQ(graph.functions.size(graph.lastPriority), 2);
    // functionBody takes a position in the functions class, not a node index, so the order has to
    // be known before the bodies are compared.
    ASSERT_EQ(graph.functions.node(0), inner);
    EXPECT_EQ(toVector(graph.functionBody(0)), (std::vector<uint32_t>{b, both, inner}));
    EXPECT_EQ(toVector(graph.functionBody(1)), (std::vector<uint32_t>{a, call, outer}));
}

TEST(DagFixedFieldsTest, BuildRulesChecksItsSize) {
    DagFixedFields graph;
    // 1 is the edge case: 0 and 2 on either side of it are accepted, so a plain check for negative
    // sizes would not be enough.
    for (int32_t bad : {-2, 1}) {
        KernelError error = expectKernelError([&] { graph.buildRules(bad); });
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(error.message(), "Invalid value (" + std::to_string(bad) +
                                       ") for advanced parameter rulesSize : must be 0 or strictly larger than 1.");
    }
    EXPECT_NO_THROW(graph.buildRules(0));
    EXPECT_NO_THROW(graph.buildRules(2));
}

// --- texts ---

TEST(DagFixedFieldsTest, StatisticsText) {
    DagFixedFields graph;
    const uint32_t x = graph.addNode(kindInteger, {}, {});
    const uint32_t y = graph.addNode(kindInteger, {}, {});
    const uint32_t c = graph.addIntConstant(4);
    const uint32_t sum = graph.addNode(kindSum, {x, y}, {0});
    const uint32_t leq = graph.addNode(kindLeq, {sum, c}, {});
    graph.constraints = {leq};
    graph.addObjective(graph.addNode(kindScalarSum, {x, y}, {2, 3, 0}), 1);
    closeAll(graph);
    // The three nodes with operands have 2 each, which gives 6, and the path x, sum, leq gives the
    // maximum rank 2. Kinds appear here by falling count and, for equal counts, by name. The last
    // line has an entry for level 0 and for level 1, even though level 1 is empty.
    EXPECT_EQ(graph.statisticsText(),
              "Kernel dag statistics :\n"
              "  nodes=6\n"
              "  variables=2\n"
              "  constraints=1\n"
              "  objectives=1\n"
              "  maxRank=2\n"
              "  nbOperands=6\n"
              "  integer=2\n"
              "  constant=1\n"
              "  leq=1\n"
              "  scalar_sum=1\n"
              "  sum=1\n"
              "Nodes by priority: 6, 0, \n");
    // The Constraint prefix is added when one node is printed; the counts above use the plain name
    // of the kind.
    EXPECT_EQ(graph.nodeToString(leq), "Constraint:leq");
    EXPECT_EQ(graph.nodeToString(sum), "sum");
}

TEST(DagFixedFieldsTest, ProgressMessagesAtVerbosityOneOnly) {
    for (int32_t verbosity : {0, 1}) {
        // Declared before the graph, which is given a pointer to it, so that it is destroyed after
        // the graph.
        Logger logger;
        logger.setVerbosity(verbosity);
        DagFixedFields graph;
        graph.logger = &logger;
        graph.addObjective(graph.addNode(kindInteger, {}, {}), 0);
        // Capturing starts just before closing, so the expected text holds what the two closing
        // steps print and nothing else.
        testing::internal::CaptureStdout();
        closeAll(graph);
        const std::string out = testing::internal::GetCapturedStdout();
        if (verbosity == 0) {
            EXPECT_EQ(out, "");
        } else {
            // Each message starts with a carriage return and so overwrites the one before on a
            // terminal. The single newline at the end leaves the finished line standing.
            EXPECT_EQ(out,
                      "\rClose model 0% ...\rClose model 9% ...\rClose model 18% ...\rClose model 27% ..."
                      "\rClose model 36% ...\rClose model 45% ...\rClose model 54% ...\rClose model 63% ..."
                      "\rClose model 70% ...\rClose model 79% ...\rClose model 81% ...\rClose model 83% ..."
                      "\rClose model 86% ...\rClose model 95% ...\rClose model 100% ...\n");
        }
    }
}

TEST(DagFixedFieldsTest, LongChainClosesWithoutRecursion) {
    DagFixedFields graph;
    uint32_t node = graph.addNode(kindBoolean, {}, {});
    // A pass that used one nested call per node would exhaust the call stack on a chain this long,
    // so the passes have to be iterative. Each negation ranks one above its operand: the ranks run
    // from 0 to 1000000 and hold one node each, which makes 1000001 ranks.
    const uint32_t depth = 1000000;
    for (uint32_t i = 0; i < depth; ++i) node = graph.addUnaryNode(kindNot, node);
    graph.addObjective(node, 0);
    closeAll(graph);
    EXPECT_EQ(graph.rank[node], depth);
    EXPECT_EQ(graph.rankCount(), depth + 1);
    EXPECT_EQ(graph.priorityCount[0], static_cast<int32_t>(depth + 1));
}

}  // namespace
}  // namespace tarvek
