/*
 * Checks IndexedSet in its two uses: as a set whose members fill the first count() places of a
 * permutation, and as a partition whose classes are consecutive runs of places. Both uses move an
 * item by swapping places, so the tests look at item(), positionOf() and the counts or class
 * starts together. Small cases pin down exact layouts, while seeded random runs compare the
 * structure with a plain reference container.
 */
#include "search/IndexedSet.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "search/Random.h"

namespace tarvek {
namespace {

// Members come out in place order, not sorted, so exact comparisons depend on the order of inserts
// and removes.
std::vector<uint32_t> members(const IndexedSet& s) { return {s.begin(), s.end()}; }

// The permutation and its inverse must agree at every index.
void expectConsistent(const IndexedSet& s) {
    for (uint32_t i = 0; i < s.capacity(); ++i) {
        // One direction is enough: if each index is found again at its own position, no two
        // indices share a position. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_EQ(s.item(s.positionOf(i)), i) << "index " << i;
    }
}

TEST(IndexedSetTest, InsertAndRemoveKeepMembersContiguous) {
    IndexedSet s;
    s.init(10);
    EXPECT_EQ(s.count(), 0u);
    s.insert(3);
    s.insert(5);
    EXPECT_EQ(members(s), (std::vector<uint32_t>{3, 5}));
    // 3 is at place 0 and 5 at place 1, so 5 has to move into place 0 to close the gap.
    s.remove(3);
    EXPECT_EQ(members(s), (std::vector<uint32_t>{5}));
    EXPECT_FALSE(s.contains(3));
    EXPECT_TRUE(s.contains(5));
    expectConsistent(s);
}

TEST(IndexedSetTest, IdempotentOperationsLeaveArraysUnchanged) {
    IndexedSet s;
    s.init(6);
    s.insert(4);
    s.insert(1);
    std::vector<uint32_t> before;
    // Reads all 6 places, beyond the 2 members, so a needless swap among the non-members would
    // show too.
    for (uint32_t p = 0; p < 6; ++p) before.push_back(s.item(p));
    s.insert(4);  // already a member
    s.remove(2);  // not a member
    for (uint32_t p = 0; p < 6; ++p) EXPECT_EQ(s.item(p), before[p]);
    EXPECT_EQ(s.count(), 2u);
    // Removing the member at the last place only lowers the count.
    s.remove(1);
    // 1 was inserted second and stays at place 1, now just past the count.
    EXPECT_EQ(s.item(1), 1u);
    EXPECT_EQ(s.count(), 1u);
}

TEST(IndexedSetTest, InitResetsAndReleaseEmpties) {
    IndexedSet s;
    s.init(4);
    s.insert(2);
    s.init(7);
    EXPECT_EQ(s.capacity(), 7u);
    EXPECT_EQ(s.count(), 0u);
    // The earlier insert had moved 2 to the front; init must bring back the identity order.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(s.positionOf(i), i);
    s.release();
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.count(), 0u);
}

class IndexedSetRandomTest : public ::testing::TestWithParam<uint32_t> {};

// Random inserts and removes against std::set.
TEST_P(IndexedSetRandomTest, MatchesReferenceSet) {
    uint32_t seed = GetParam();
    const uint32_t n = 50;
    IndexedSet s;
    s.init(n);
    std::set<uint32_t> reference;
    for (int step = 0; step < 2000; ++step) {
        uint32_t i = randomBelow(seed, n);
        if (randomCoin(seed)) {
            s.insert(i);
            reference.insert(i);
        } else {
            s.remove(i);
            reference.erase(i);
        }
        ASSERT_EQ(s.count(), reference.size());
        for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(s.contains(k), reference.count(k) == 1);
    }
    expectConsistent(s);
    std::vector<uint32_t> got = members(s);
    // Swaps leave the members in no useful order, while std::set iterates in ascending order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, std::vector<uint32_t>(reference.begin(), reference.end()));
}

// Applies to both TEST_P bodies of this fixture, including the one further down.
INSTANTIATE_TEST_SUITE_P(Seeds, IndexedSetRandomTest, ::testing::Values(1u, 7u, 12345u));

TEST(IndexedSetTest, PartitionStartsWithEverythingInTheLastClass) {
    IndexedSet p;
    p.initClasses(5, 3);
    EXPECT_EQ(p.classSize(0), 0u);
    EXPECT_EQ(p.classSize(1), 0u);
    EXPECT_EQ(p.classSize(2), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(p.classOf(i), 2u);
}

// Whole runs change class by their boundaries; a single move then crosses
// one boundary per swap: with classes [x, a], [b, c], [d], moving x to the
// last class gives a, c, b, x, d with starts 0, 1, 3.
TEST(IndexedSetTest, ClassStartsSetDirectlyAndAMoveAcrossTwoBoundaries) {
    enum : uint32_t { x, a, b, c, d };
    IndexedSet p;
    p.initClasses(5, 3);
    // The later boundary goes first: starts run 0,0,0, then 0,0,4, then 0,2,4. In the other order
    // class 1 would for a moment start at 2, after class 2 at 0.
    p.setClassStart(2, 4);
    p.setClassStart(1, 2);
    EXPECT_EQ(p.classOf(x), 0u);
    EXPECT_EQ(p.classOf(c), 1u);
    EXPECT_EQ(p.classOf(d), 2u);
    // x first swaps with a, the last of class 0 (a, x, b, c, d; class 1 starts at 1), then with c,
    // the last of class 1 (class 2 starts at 3).
    p.setClass(x, 2);
    std::vector<uint32_t> items;
    for (uint32_t q = 0; q < 5; ++q) items.push_back(p.item(q));
    EXPECT_EQ(items, (std::vector<uint32_t>{a, c, b, x, d}));
    EXPECT_EQ(p.classStart(0), 0u);
    EXPECT_EQ(p.classStart(1), 1u);
    EXPECT_EQ(p.classStart(2), 3u);
    expectConsistent(p);
    // Emptying a class by its boundary keeps every item in place.
    p.setClassStart(2, p.classStart(1));
    EXPECT_EQ(p.classSize(1), 0u);
    EXPECT_EQ(p.classOf(c), 2u);
    EXPECT_EQ(p.item(1), c);
}

TEST(IndexedSetTest, PartitionMovesAcrossSeveralBoundaries) {
    IndexedSet p;
    p.initClasses(8, 3);
    p.setClass(1, 1);
    p.setClass(6, 1);
    p.setClass(4, 0);
    // Item 4 passed through class 1 on its way to class 0, leaving 1 and 6 there; the starts are
    // now 0, 1, 3.
    ASSERT_EQ(p.classSize(0), 1u);
    ASSERT_EQ(p.classSize(1), 2u);
    ASSERT_EQ(p.classSize(2), 5u);
    // From class 2 to class 0: class 1 keeps its size.
    p.setClass(3, 0);
    EXPECT_EQ(p.classSize(0), 2u);
    EXPECT_EQ(p.classSize(1), 2u);
    EXPECT_EQ(p.classSize(2), 4u);
    EXPECT_EQ(p.classOf(3), 0u);
    EXPECT_EQ(p.classOf(1), 1u);
    EXPECT_EQ(p.classOf(6), 1u);
    expectConsistent(p);
    // Back again restores the sizes.
    p.setClass(3, 2);
    EXPECT_EQ(p.classSize(0), 1u);
    EXPECT_EQ(p.classSize(1), 2u);
    EXPECT_EQ(p.classSize(2), 5u);
    EXPECT_EQ(p.classOf(3), 2u);
    // To the current class: nothing moves.
    std::vector<uint32_t> before;
    for (uint32_t q = 0; q < 8; ++q) before.push_back(p.item(q));
    p.setClass(6, 1);
    // Comparing places is stricter than comparing classes: a swap inside class 1 would keep the
    // sizes but fail here.
    for (uint32_t q = 0; q < 8; ++q) EXPECT_EQ(p.item(q), before[q]);
}

TEST_P(IndexedSetRandomTest, PartitionMatchesReferenceClasses) {
    uint32_t seed = GetParam();
    const uint32_t n = 40;
    const uint32_t m = 4;
    IndexedSet p;
    p.initClasses(n, m);
    // Matches initClasses, which puts each item in the last class, here 3.
    std::vector<uint32_t> reference(n, m - 1);
    for (int step = 0; step < 2000; ++step) {
        uint32_t i = randomBelow(seed, n);
        // The draw can hit the item's current class, so moves that change nothing are mixed in.
        uint32_t c = randomBelow(seed, m);
        p.setClass(i, c);
        reference[i] = c;
    }
    expectConsistent(p);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(p.classOf(i), reference[i]);
    for (uint32_t c = 0; c < m; ++c) {
        uint32_t expected = static_cast<uint32_t>(std::count(reference.begin(), reference.end(), c));
        EXPECT_EQ(p.classSize(c), expected);
        // With the size equal to the reference count and no item repeated, this makes the run
        // exactly the members of class c.
        for (uint32_t q = p.classStart(c); q < p.classEnd(c); ++q) EXPECT_EQ(reference[p.item(q)], c);
    }
}

}  // namespace
}  // namespace tarvek
