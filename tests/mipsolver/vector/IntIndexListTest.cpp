/*
 * Checks a list of distinct indices against hand-written contents: adding, removing by position,
 * clearing and shuffling. Each test builds its list over the fixture's environment and runs once
 * per bool parameter, which goes to the list's last constructor argument. The shuffle tests also
 * watch the environment's random state, since the number and order of draws are part of what is
 * checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vector/SparseVector.h"

namespace mipsolver {
namespace {

class IntIndexListTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { env.GetMemory()->Resize(100, 50, 150); }

    static std::vector<int32_t> items(const IntIndexList& list) {
        return std::vector<int32_t>(list.Items(), list.Items() + list.Nnz());
    }
    // Looks only from entry to position, so an index that should be gone needs its own PositionOf
    // check for -1.
    static void expectConsistent(const IntIndexList& list) {
        for (int32_t p = 0; p < list.Nnz(); ++p) EXPECT_EQ(list.PositionOf(list.Items()[p]), p);
    }

    Env env{nullptr};
};

INSTANTIATE_TEST_SUITE_P(PooledAndHeap, IntIndexListTest, ::testing::Bool());

TEST_P(IntIndexListTest, AddRemoveAndClear) {
    IntIndexList list(env, 50, 1, GetParam());
    for (int32_t index : {5, 9, 5, 2, 7}) list.Add(index);
    EXPECT_EQ(items(list), (std::vector<int32_t>{5, 9, 2, 7}));
    list.RemoveAt(0);  // the last entry fills the hole
    EXPECT_EQ(items(list), (std::vector<int32_t>{7, 9, 2}));
    EXPECT_EQ(list.PositionOf(5), -1);
    list.RemoveAt(2);
    EXPECT_EQ(items(list), (std::vector<int32_t>{7, 9}));
    expectConsistent(list);
    list.Clear();
    EXPECT_EQ(list.Nnz(), 0);
    EXPECT_EQ(list.PositionOf(7), -1);
    list.Add(7);
    EXPECT_EQ(list.PositionOf(7), 0);
    list.Free();
    EXPECT_EQ(list.Items(), nullptr);
}

TEST_P(IntIndexListTest, ShuffleDrawsFromTheEnvironment) {
    IntIndexList list(env, 100, 0, GetParam());
    for (int32_t k = 0; k < 30; ++k) list.Add(k * 3);
    // Saved before the shuffle so that the same draws can be replayed on a plain vector.
    const uint32_t before = env.GetRandom().State();
    list.Shuffle();
    std::vector<int32_t> shuffled = items(list);
    expectConsistent(list);
    // A Fisher-Yates shuffle from the last position down with the same draws.
    env.GetRandom().SetSeed(before);
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < 30; ++k) expected.push_back(k * 3);
    // Position i swaps with a draw from i + 1 values, so 30 entries take 29 draws, the first from
    // 30 values.
    for (int32_t i = 29; i >= 1; --i) std::swap(expected[i], expected[env.RandomInt(i + 1)]);
    EXPECT_EQ(shuffled, expected);
    std::sort(shuffled.begin(), shuffled.end());
    for (int32_t k = 0; k < 30; ++k) EXPECT_EQ(shuffled[k], k * 3);
}

TEST_P(IntIndexListTest, ShufflingFewerThanTwoEntriesDrawsNothing) {
    IntIndexList list(env, 100, 0, GetParam());
    const uint32_t before = env.GetRandom().State();
    list.Shuffle();
    list.Add(4);
    list.Shuffle();
    EXPECT_EQ(env.GetRandom().State(), before);
    EXPECT_EQ(list.PositionOf(4), 0);
}

}  // namespace
}  // namespace mipsolver
