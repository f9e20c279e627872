/*
 * Checks the level that nodes receive when seedPriorities sets the starting levels and
 * spreadPriorities then carries them down to operands. Constraints and kept nodes start at 0, a
 * marked objective i at i + 1 capped at the last level L, and an unmarked objective at 0. An
 * operand shared by several users ends at the lowest of their levels.
 */
#include "structures/Priorities.h"

#include <gtest/gtest.h>

#include "StructuresTestSupport.h"

namespace tarvek {
namespace {

using testing::GraphBuilder;

// Levels straight from the two steps, before the kernel folds small upper
// levels into level 0.
std::vector<uint32_t> levelsOf(DagFixedFields& graph, std::initializer_list<uint32_t> marked) {
    // Marks must be set before seeding, since an unmarked objective is put at level 0. Filling
    // with L first gives nodes that nothing uses their final level.
    for (uint32_t i : marked) graph.objectiveLevelMask.set(i);
    std::vector<uint32_t> priorities(graph.nodeCount, graph.lastPriority);
    seedPriorities(graph, priorities);
    spreadPriorities(graph, priorities);
    return priorities;
}

TEST(PrioritiesTest, ObjectivesConstraintsAndSharedNodes) {
    GraphBuilder b;
    const uint32_t x = b.integer();
    const uint32_t y = b.integer();
    const uint32_t z = b.integer();
    const uint32_t unused = b.integer();
    const uint32_t first = b.sum({x, y});
    const uint32_t second = b.sum({y, z});
    const uint32_t limit = b.constant(5);
    const uint32_t c = b.node(kindLeq, {x, limit});
    b.constraint(c);
    b.objective(first);
    b.objective(second, 1);
    DagFixedFields& g = *b.graph;
    g.closeGraph(8);
    ASSERT_EQ(g.lastPriority, 2u);

    const std::vector<uint32_t> levels = levelsOf(g, {0, 1});
    EXPECT_EQ(levels[c], 0u);
    EXPECT_EQ(levels[x], 0u);  // shared with the constraint
    EXPECT_EQ(levels[limit], 0u);
    EXPECT_EQ(levels[first], 1u);
    EXPECT_EQ(levels[y], 1u);  // first objective wins over the second
    EXPECT_EQ(levels[second], 2u);
    EXPECT_EQ(levels[z], 2u);
    EXPECT_EQ(levels[unused], 2u);  // used by nothing: L
}

TEST(PrioritiesTest, UnmarkedObjectiveAndLevelsBeyondMaxPriority) {
    struct Case {
        int32_t maxPriority;
        std::vector<uint32_t> marked;
        std::vector<uint32_t> expected;  // levels of the three objective nodes
    };
    // In the last row L is 2, so objectives 1 and 2 share a level: min(1 + 1, 2) and min(2 + 1, 2)
    // are both 2.
    const std::vector<Case> cases = {
        {1, {0, 1, 2}, {1, 1, 1}},  // i >= L gives L
        {8, {0, 1, 2}, {1, 2, 3}},
        {8, {0, 2}, {1, 0, 3}},  // the unmarked objective is at level 0
        {2, {1, 2}, {0, 2, 2}},
    };
    for (const Case& c : cases) {
        GraphBuilder b;
        std::vector<uint32_t> objectives;
        for (int i = 0; i < 3; ++i) {
            const uint32_t d = b.integer();
            // Each objective has a decision of its own, so the level found below it can come from
            // no other user.
            objectives.push_back(b.sum({d}));
            b.objective(objectives.back());
        }
        DagFixedFields& g = *b.graph;
        g.closeGraph(c.maxPriority);
        for (uint32_t i : c.marked) g.objectiveLevelMask.set(i);
        std::vector<uint32_t> levels(g.nodeCount, g.lastPriority);
        seedPriorities(g, levels);
        spreadPriorities(g, levels);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(levels[objectives[i]], c.expected[i]) << "maxPriority " << c.maxPriority << " objective " << i;
            // The decision below follows its objective.
            EXPECT_EQ(levels[g.operandsOf(objectives[i])[0]], c.expected[i]);
        }
    }
}

TEST(PrioritiesTest, KeptNodesAreAtLevelZeroWithTheirCone) {
    GraphBuilder b;
    const uint32_t x = b.integer();
    const uint32_t y = b.integer();
    const uint32_t kept = b.sum({x});
    const uint32_t objective = b.sum({x, y});
    // The kept node is in no objective or constraint. x is shared with the objective at level 1
    // but takes 0 from kept, while y, used by the objective alone, stays at 1.
    b.graph->auxiliaryRoots = {kept};
    b.objective(objective);
    DagFixedFields& g = *b.graph;
    g.closeGraph(8);
    const std::vector<uint32_t> levels = levelsOf(g, {0});
    EXPECT_EQ(levels[kept], 0u);
    EXPECT_EQ(levels[x], 0u);
    EXPECT_EQ(levels[y], 1u);
    EXPECT_EQ(levels[objective], 1u);
}

}  // namespace
}  // namespace tarvek
