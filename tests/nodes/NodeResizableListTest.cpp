/*
 * Drives a resizable list through tentative writes, commits and rollbacks, and compares both of
 * its views with the expected elements. Size changes, writes and appends are held as records over
 * the committed vector, so tentative reads see them at once while committed reads do not. A commit
 * folds the records into the vector and a rollback drops them; either ends the move. Fixed
 * scenarios pin down which positions keep a record, and a seeded random test then holds the same
 * operations to a plain vector.
 */
#include "nodes/NodeResizableList.h"

#include <gtest/gtest.h>

#include <random>

#include "nodes/Dag.h"

namespace tarvek {
namespace {

// The list state on its own: no operation used here reads the Dag.
template <typename T>
class TestList final : public NodeResizableList<T> {
public:
    // Does nothing, so the list changes through the test's own calls alone.
    void evaluate(Dag&, uint32_t) override {}
};

// Never read: a place to bind the Dag argument to.
Dag& noDag() {
    // No Dag is constructed here. The static bytes have its size and alignment, enough to form a
    // reference; an operation that did read it would find zero bytes instead of a Dag.
    alignas(Dag) static unsigned char storage[sizeof(Dag)];
    return *reinterpret_cast<Dag*>(storage);
}

// Commits a sequence: tentative writes then commit.
template <typename T>
void commitSequence(TestList<T>& l, const std::vector<T>& elements) {
    // The size goes first, so that each position written afterwards lies inside the tentative
    // length and no old tail survives the commit.
    l.setTSize(static_cast<uint32_t>(elements.size()));
    for (uint32_t p = 0; p < elements.size(); ++p) l.setTValue(p, elements[p]);
    l.commit(noDag(), 0);
}

template <typename T>
std::vector<T> tentative(TestList<T>& l) {
    std::vector<T> out;
    // The cursor lives in the list itself, and begin resets it, so two traversals of one list
    // cannot be nested.
    for (l.begin(noDag(), 0); l.hasNext(noDag(), 0);) out.push_back(l.next(noDag(), 0));
    return out;
}

// With (4, 7, 2) committed, writing 9 at position 1 creates a record; writing 7 there again makes
// it pointless, and it is removed.
TEST(NodeResizableListTest, SettingAPositionBackToItsCommittedElementDropsItsRecord) {
    TestList<long long> l;
    commitSequence<long long>(l, {4, 7, 2});
    l.setTValue(1, 9);
    EXPECT_EQ(*l.modifiedIndices(noDag(), 0), (std::vector<uint32_t>{1}));
    EXPECT_EQ(l.tValue(noDag(), 0, 1), 9);
    EXPECT_EQ(l.value(noDag(), 0, 1), 7);
    l.setTValue(1, 7);
    EXPECT_TRUE(l.modifiedIndices(noDag(), 0)->empty());
    // A position without a record set to its committed element gets one.
    l.setTValue(0, 4);
    // A listed index therefore does not prove that the element differs: position 0 is listed with
    // its committed 4.
    EXPECT_EQ(*l.modifiedIndices(noDag(), 0), (std::vector<uint32_t>{0}));
    // The rollback also clears the record that changes nothing.
    l.rollback(noDag(), 0);
    EXPECT_TRUE(l.isCorrectlyCommitted(noDag(), 0));
}

// The committed length is 2. Growing to 4 and shrinking back leaves the length unchanged, yet
// positions 2 and 3 stay listed and read -1, so a reader of the modified indices must expect
// positions past the end.
TEST(NodeResizableListTest, GrowThenShrinkWithinAMoveLeavesRecordsOfNoElement) {
    TestList<long long> l;
    commitSequence<long long>(l, {3, 1});
    l.setTSize(4);
    EXPECT_EQ(l.tSize(noDag(), 0), 4);
    EXPECT_EQ(l.tValue(noDag(), 0, 2), -1);
    l.setTSize(2);
    EXPECT_EQ(l.tValue(noDag(), 0, 2), -1);
    EXPECT_EQ(l.tValue(noDag(), 0, 3), -1);
    std::vector<uint32_t> listed = *l.modifiedIndices(noDag(), 0);
    // Sorted because the order of the modified indices is not part of what is tested.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{2, 3}));
    // Records of no element beyond the committed size are dropped, not
    // rewritten, when the positions are cleared again.
    l.setTSize(4);
    // Position 2 now holds a real element in its record. The second shrink must clear that as
    // well: 5 may not show past the end or reach the commit.
    l.setTValue(2, 5);
    l.setTSize(2);
    EXPECT_TRUE(l.modifiedIndices(noDag(), 0)->empty());
    EXPECT_EQ(l.tValue(noDag(), 0, 2), -1);
    l.commit(noDag(), 0);
    EXPECT_EQ(l.size(noDag(), 0), 2);
    EXPECT_EQ(l.committed, (std::vector<long long>{3, 1}));
    EXPECT_TRUE(l.isCorrectlyCommitted(noDag(), 0));
}

// Until the commit the two views differ: position 3 reads -1 tentatively and 3 as committed.
TEST(NodeResizableListTest, ShrinkingHidesElementsTentativelyUntilTheCommit) {
    TestList<long long> l;
    commitSequence<long long>(l, {0, 1, 2, 3});
    l.setTSize(2);
    EXPECT_EQ(l.tValue(noDag(), 0, 3), -1);
    EXPECT_EQ(l.value(noDag(), 0, 3), 3);
    EXPECT_EQ(tentative(l), (std::vector<long long>{0, 1}));
    l.commit(noDag(), 0);
    EXPECT_EQ(l.committed, (std::vector<long long>{0, 1}));
    EXPECT_EQ(l.value(noDag(), 0, 3), -1);
    // Growing back within the next move reads no element at the new places.
    l.setTSize(3);
    // The old element 2 was removed by the commit and must not come back when its place is
    // reopened.
    EXPECT_EQ(tentative(l), (std::vector<long long>{0, 1, -1}));
    l.rollback(noDag(), 0);
    EXPECT_EQ(l.tSize(noDag(), 0), 2);
    EXPECT_TRUE(l.modifiedIndices(noDag(), 0)->empty());
}

// A position past either end reads -1, but an undefined position gives an undefined element, which
// is NaN in a list of doubles.
TEST(NodeResizableListTest, OutOfRangeAndUndefinedPositions) {
    TestList<long long> l;
    commitSequence<long long>(l, {6});
    EXPECT_EQ(l.tValue(noDag(), 0, -1), -1);
    EXPECT_EQ(l.value(noDag(), 0, -5), -1);
    EXPECT_EQ(l.tValue(noDag(), 0, 1), -1);
    EXPECT_EQ(l.value(noDag(), 0, kIntUndefined), kIntUndefined);
    EXPECT_EQ(l.tValue(noDag(), 0, kIntUndefined), kIntUndefined);
    // 2^40 cut down to 32 bits would be 0 and return the 6 stored there, so the position must be
    // compared at full width.
    EXPECT_EQ(l.tValue(noDag(), 0, int64_t{1} << 40), -1);
    TestList<double> d;
    commitSequence<double>(d, {2.5});
    EXPECT_EQ(d.tValue(noDag(), 0, 3), -1.0);
    EXPECT_TRUE(std::isnan(d.tValue(noDag(), 0, kIntUndefined)));
    EXPECT_TRUE(std::isnan(d.value(noDag(), 0, kIntUndefined)));
}

TEST(NodeResizableListTest, PushBackAppendsTentatively) {
    TestList<double> l;
    EXPECT_TRUE(tentative(l).empty());
    l.pushBack(1.5);
    l.pushBack(-2.0);
    EXPECT_EQ(l.tSize(noDag(), 0), 2);
    // The appends raise the tentative length to 2 while the committed list stays empty.
    EXPECT_EQ(l.size(noDag(), 0), 0);
    EXPECT_EQ(tentative(l), (std::vector<double>{1.5, -2.0}));
    l.commit(noDag(), 0);
    EXPECT_EQ(l.committed, (std::vector<double>{1.5, -2.0}));
    // A NaN is never equal to the committed element: its record stays.
    l.setTValue(0, std::nan(""));
    l.setTValue(0, std::nan(""));
    // Writing NaN twice reuses the position's record instead of adding a second one.
    EXPECT_EQ(l.modifiedIndices(noDag(), 0)->size(), 1u);
    l.setTValue(0, 1.5);
    EXPECT_TRUE(l.modifiedIndices(noDag(), 0)->empty());
}

// Random moves against a plain vector model of the tentative list.
class NodeResizableListRandomTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NodeResizableListRandomTest, AgreesWithAVectorModel) {
    std::mt19937 rng(GetParam());
    TestList<long long> l;
    std::vector<long long> committed;
    for (int move = 0; move < 300; ++move) {
        std::vector<long long> t = committed;
        // Longest length reached within the move. A list grown from 3 to 9 and cut to 2 may still
        // hold a record at 7, so the final length would be too strict a bound for the check after
        // the operations.
        size_t longest = committed.size();
        const int ops = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < ops; ++k) {
            const int what = static_cast<int>(rng() % 3);
            if (what == 0) {
                const uint32_t n = rng() % 12;
                l.setTSize(n);
                // Places opened by growth hold -1 in the model, the value the list reads where it
                // has no element.
                t.resize(n, -1);
            } else if (what == 1 && !t.empty()) {
                // A write needs an existing position: on an empty list the choice falls through to
                // an append, which also keeps this remainder from dividing by zero.
                const uint32_t p = rng() % t.size();
                // Values run from -1 to 3. The narrow range makes writes often repeat a committed
                // element, and it includes -1, which also means no element.
                const long long v = static_cast<long long>(rng() % 5) - 1;
                l.setTValue(p, v);
                t[p] = v;
            } else {
                const long long v = static_cast<long long>(rng() % 5);
                l.pushBack(v);
                t.push_back(v);
            }
            longest = std::max(longest, t.size());
            // Both views are checked after each operation, not just at the end of the move, so a
            // failure points at the operation that caused it.
            ASSERT_TRUE(l.delta.isConsistent());
            ASSERT_EQ(tentative(l), t);
            for (uint32_t p = 0; p < 14; ++p) {
                // Committed reads must ignore the move in progress, and give -1 past the committed
                // length.
                ASSERT_EQ(l.value(noDag(), 0, p), p < committed.size() ? committed[p] : -1);
            }
        }
        // Records exist only for positions the move's lengths reached.
        for (uint32_t p : *l.modifiedIndices(noDag(), 0)) ASSERT_LT(p, longest);
        if (rng() % 2) {
            l.commit(noDag(), 0);
            // The model takes over the tentative vector on a commit alone; after a rollback the
            // next move starts again from the old one.
            committed = t;
        } else {
            l.rollback(noDag(), 0);
        }
        ASSERT_TRUE(l.isCorrectlyCommitted(noDag(), 0));
        ASSERT_EQ(l.committed, committed);
    }
}

// Fixed seeds make a failing sequence repeatable.
INSTANTIATE_TEST_SUITE_P(Seeds, NodeResizableListRandomTest, ::testing::Values(11u, 12u, 13u, 14u));

}  // namespace
}  // namespace tarvek
