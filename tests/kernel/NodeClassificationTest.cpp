/*
 * Checks how NodeClassification splits the nodes of a graph into classes and numbers them. The
 * tests fill a bare DagFixedFields, add classes by predicate or by list, and call close with the
 * graph before they read positions, counts or members. Classes claim nodes in the order they were
 * added, so a node that several would accept goes to the earliest. The classes share the arrays
 * nodeAt and positionOf, where each class is one run sorted by priority.
 */
#include "kernel/NodeClassification.h"

#include <gtest/gtest.h>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"

namespace tarvek {
namespace {

// A graph reduced to what the classification reads: node count and priorities.
void setPriorities(DagFixedFields& graph, std::vector<uint32_t> priorities, uint32_t lastPriority) {
    // The count has to be taken before the vector is moved from in the next statement.
    graph.nodeCount = static_cast<uint32_t>(priorities.size());
    graph.priority = std::move(priorities);
    graph.lastPriority = lastPriority;
    // Ends as the largest priority present, which can lie below lastPriority: priorities {0, 0}
    // with a last priority of 1 give 0.
    graph.lastUsedPriority = 0;
    for (uint32_t p : graph.priority) graph.lastUsedPriority = std::max(graph.lastUsedPriority, p);
}

// Reads a class back through size and node. Passing the graph's last priority makes size cover the
// whole class.
std::vector<uint32_t> members(const NodeClass& c, uint32_t lastPriority) {
    std::vector<uint32_t> nodes;
    for (int32_t i = 0; i < c.size(lastPriority); ++i) nodes.push_back(c.node(static_cast<uint32_t>(i)));
    return nodes;
}

TEST(NodeClassificationTest, NodesAreGroupedByPriorityThenIndexAndCountedPerLevel) {
    DagFixedFields graph;
    //                node: 0  1  2  3  4  5
    setPriorities(graph, {2, 0, 2, 1, 0, 3}, 3);
    NodeClassification classification;
    NodeClass even = classification.addClass([](uint32_t n) { return n % 2 == 0; });
    // Accepts every node but receives only 1, 3 and 5, because "even" was added first and has
    // taken 0, 2 and 4.
    NodeClass all = classification.addClass([](uint32_t) { return true; });
    classification.close(&graph);

    // Node 4 leads with priority 0; nodes 0 and 2 share priority 2 and keep their index order.
    EXPECT_EQ(members(even, 3), (std::vector<uint32_t>{4, 0, 2}));
    EXPECT_EQ(members(all, 3), (std::vector<uint32_t>{1, 3, 5}));
    // Level 1 holds nothing of "even": its count repeats the count of level 0.
    EXPECT_EQ(classification.classCounts[even.index], (std::vector<int32_t>{1, 1, 3, 3}));
    // Counts are cumulative per level: nodes 1, 3 and 5 have priorities 0, 1 and 3, so level 2
    // repeats the 2 of level 1.
    EXPECT_EQ(classification.classCounts[all.index], (std::vector<int32_t>{1, 2, 2, 3}));
    EXPECT_EQ(classification.classStart, (std::vector<int32_t>{0, 3}));
    for (uint32_t n = 0; n < graph.nodeCount; ++n)
        EXPECT_EQ(classification.nodeAt[classification.positionOf[n]], static_cast<int32_t>(n));
    EXPECT_TRUE(even.contains(2));
    EXPECT_FALSE(even.contains(3));
    // indexOf counts from the start of the class, not of nodeAt: node 5 sits at position 5, and
    // with the class starting at 3 its index is 2.
    EXPECT_EQ(even.indexOf(2), 2);
    EXPECT_EQ(all.indexOf(5), 2);
}

TEST(NodeClassificationTest, ListClassKeepsListOrderAndSkipsNodesTakenEarlier) {
    DagFixedFields graph;
    setPriorities(graph, {0, 0, 0, 0, 1}, 1);
    const std::vector<uint32_t> list = {4, 3, 0, 1, 3};
    NodeClassification classification;
    NodeClass first = classification.addClass([](uint32_t n) { return n == 0; });
    NodeClass listed = classification.addListClass(&list);
    classification.close(&graph);

    EXPECT_EQ(members(first, 1), (std::vector<uint32_t>{0}));
    // Priority 0 first (3 then 1 in list order), then 4; node 0 already taken,
    // the repeated 3 counted once.
    EXPECT_EQ(members(listed, 1), (std::vector<uint32_t>{3, 1, 4}));
    // Node 2 belongs to neither class and so has no position. Four of the five nodes are placed,
    // which leaves the last slot of nodeAt at -1.
    EXPECT_EQ(classification.positionOf[2], -1);
    EXPECT_EQ(classification.nodeAt[4], -1);
}

TEST(NodeClassificationTest, ClassListCountsAndNumbersAcrossItsClasses) {
    DagFixedFields graph;
    setPriorities(graph, {0, 1, 0, 1, 0, 0}, 1);
    NodeClassification classification;
    NodeClass low = classification.addClass([](uint32_t n) { return n < 2; });
    NodeClass middle = classification.addClass([](uint32_t n) { return n < 4; });
    NodeClass high = classification.addClass([](uint32_t n) { return n == 4; });
    classification.close(&graph);

    // The order of this list decides the numbering, not the order of addClass: "high" takes
    // position 0 with node 4, and "low" goes on at 1 with nodes 0 and 1.
    NodeClassList list{&high, &low};
    EXPECT_EQ(list.count(0), 2);
    EXPECT_EQ(list.count(1), 3);
    // Level -1 gives the same count as the last priority.
    EXPECT_EQ(list.count(-1), list.count(1));
    EXPECT_EQ(list.positionOf(4), 0u);
    EXPECT_EQ(list.positionOf(0), 1u);
    EXPECT_EQ(list.positionOf(1), 2u);
    EXPECT_EQ(list.positionOf(2), UINT32_MAX);  // in "middle", which the list leaves out
    EXPECT_EQ(list.positionOf(5), UINT32_MAX);  // in no class
    EXPECT_EQ(members(middle, 1), (std::vector<uint32_t>{2, 3}));
}

TEST(NodeClassificationTest, AddingAClassAfterCloseFailsAndChangesNothing) {
    DagFixedFields graph;
    setPriorities(graph, {0, 0}, 1);
    NodeClassification classification;
    classification.addClass([](uint32_t) { return true; });
    classification.close(&graph);
    const std::vector<uint32_t> list = {0};
    // The first pass tries a predicate class, the second a list class.
    for (int listClass = 0; listClass < 2; ++listClass) {
        try {
            if (listClass) classification.addListClass(&list);
            else classification.addClass([](uint32_t) { return true; });
            FAIL() << "no error";
        } catch (const KernelError& error) {
            EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
            EXPECT_EQ(error.message(), "NodeClassification is closed.");
        }
    }
    EXPECT_EQ(classification.classCount(), 1u);
    // A refused list must not be stored, so the closed state has to be tested before the list is
    // recorded.
    EXPECT_TRUE(classification.lists.empty());
}

}  // namespace
}  // namespace tarvek
