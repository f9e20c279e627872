// The knapsack moves: names, the draws they make, what they flip and what a
// rollback restores.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel/KernelError.h"
#include "moves/MoveKnapsack.h"
#include "search/Random.h"
#include "../nodes/KnapsackModel.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// n free boolean items of weight 1 and profit 1 under a capacity of 10.
template <typename T>
std::vector<ItemSpec<T>> freeItems(uint32_t n) {
    // The tests below ask for at most 6 items, so the total weight stays at 6 or less and no
    // choice of items can exceed the capacity of 10.
    return std::vector<ItemSpec<T>>(n, ItemSpec<T>{T{1}, 1.0});
}

// Reads the tentative flags, so a snapshot taken between perform and recordOutcome shows the flips
// of the pending move, and one taken after a rejection shows the restored state.
template <typename T>
std::vector<bool> exclusions(NodeKnapsack<T>& node) {
    std::vector<bool> flags;
    for (uint32_t p = 0; p < node.itemCount(); ++p) flags.push_back(node.tExcluded(p));
    return flags;
}

TEST(MoveKnapsackTest, NamesBySizeAndType) {
    KnapsackModel<long long> ints(freeItems<long long>(3), 0, 10);
    KnapsackModel<double> doubles(freeItems<double>(3), 0.0, 10.0);
    uint32_t seed = 1;
    const std::vector<uint32_t> intList = {ints.knapsack};
    const std::vector<uint32_t> doubleList = {doubles.knapsack};
    KnapsackMoveContext<long long> intContext(ints.dag.get(), intList, nullptr, &seed);
    KnapsackMoveContext<double> doubleContext(doubles.dag.get(), doubleList, nullptr, &seed);
    // The size leads the name. The integer type adds no word, while double puts "Double" before
    // "Knapsack".
    EXPECT_EQ(MoveKnapsack<long long>(2, &intContext).name(), "2-Knapsack");
    EXPECT_EQ(MoveKnapsack<double>(4, &doubleContext).name(), "4-DoubleKnapsack");
    EXPECT_FALSE(MoveKnapsack<long long>(1, &intContext).allowsApproximateEvaluation());
}

TEST(MoveKnapsackTest, TooFewItemsChangeNothing) {
    KnapsackModel<long long> m(freeItems<long long>(3), 0, 10);
    uint32_t seed = 17;
    const std::vector<uint32_t> list = {m.knapsack};
    KnapsackMoveContext<long long> context(m.dag.get(), list, nullptr, &seed);
    MoveKnapsack<long long> move(4, &context);
    EXPECT_FALSE(move.perform());
    // Asking for 4 of 3 items is refused before anything is drawn, so the random sequence stays
    // where it was.
    EXPECT_EQ(seed, 17u);
    EXPECT_EQ(exclusions(m.node()), std::vector<bool>(3, false));
    EXPECT_FALSE(m.dag->propagation().isScheduled(m.knapsack));
}

// With a single knapsack in the list, no draw is spent on choosing one: the seed must end exactly
// where one sample of 2 out of 6 leaves it.
TEST(MoveKnapsackTest, OneKnapsackDrawsOnlyTheItems) {
    KnapsackModel<long long> m(freeItems<long long>(6), 0, 10);
    uint32_t seed = 12345;
    const std::vector<uint32_t> list = {m.knapsack};
    KnapsackMoveContext<long long> context(m.dag.get(), list, nullptr, &seed);
    MoveKnapsack<long long> move(2, &context);
    // The same sample drawn by hand from the same state.
    uint32_t expectedSeed = 12345;
    uint32_t drawn[2];
    randomSample(expectedSeed, 6, 2, drawn);
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(seed, expectedSeed);
    std::vector<bool> expected(6, false);
    // The sample holds positions in the free item list, which have to be mapped to item positions
    // before they can be compared with the flags.
    for (uint32_t p : drawn) expected[static_cast<uint32_t>(m.structure->freeItems[p])] = true;
    EXPECT_EQ(exclusions(m.node()), expected);
    // perform flips the flags and schedules the node, but the propagation itself has not run yet.
    EXPECT_TRUE(m.dag->propagation().isScheduled(m.knapsack));
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST(MoveKnapsackTest, SizeOneFlipsOneItemAndRollbackRestoresIt) {
    KnapsackModel<double> m(freeItems<double>(5), 0.0, 10.0);
    uint32_t seed = 99;
    const std::vector<uint32_t> list = {m.knapsack};
    KnapsackMoveContext<double> context(m.dag.get(), list, nullptr, &seed);
    MoveKnapsack<double> move(1, &context);
    // Commit one flip so that both directions (out and back in) are seen.
    ASSERT_TRUE(move.perform());
    ASSERT_TRUE(move.propagate(0));
    move.recordOutcome(MoveOutcome::Accepted);
    const std::vector<bool> committed = exclusions(m.node());
    // Every item starts included, so the first flip can only exclude one.
    EXPECT_EQ(std::count(committed.begin(), committed.end(), true), 1);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint32_t before = seed;
        ASSERT_TRUE(move.perform());
        std::vector<bool> flags = exclusions(m.node());
        int changed = 0;
        // Counts a difference in either direction: drawing the item already out brings it back in,
        // drawing one of the other four takes a second one out.
        for (uint32_t p = 0; p < flags.size(); ++p) changed += flags[p] != committed[p];
        EXPECT_EQ(changed, 1);
        ASSERT_TRUE(move.propagate(0));
        // This rejection follows a propagation, the one further down comes straight after perform.
        // The rollback has to restore the flags in both cases.
        move.recordOutcome(MoveOutcome::Rejected);
        EXPECT_EQ(exclusions(m.node()), committed);
        // The same draw again, after the rollback, flips the same item.
        seed = before;
        ASSERT_TRUE(move.perform());
        EXPECT_EQ(exclusions(m.node()), flags);
        move.recordOutcome(MoveOutcome::Rejected);
        EXPECT_EQ(exclusions(m.node()), committed);
        EXPECT_TRUE(m.dag->isCorrectlyCommitted());
    }
}

TEST(MoveKnapsackTest, ContextsTakeOnlyKnapsacksOfTheirType) {
    KnapsackModel<long long> m(freeItems<long long>(2), 0, 10);
    uint32_t seed = 1;
    const std::vector<uint32_t> list = {m.knapsack};
    try {
        KnapsackMoveContext<double> context(m.dag.get(), list, nullptr, &seed);
        ADD_FAILURE() << "a double context took an integer knapsack";
    } catch (const KernelError& error) {
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    }
    // The same Dag and list are accepted with the matching type, so the refusal above comes from
    // the value type alone.
    KnapsackMoveContext<long long> context(m.dag.get(), list, nullptr, &seed);
    EXPECT_EQ(context.nodes.size(), 1u);
}

}  // namespace
}  // namespace tarvek
