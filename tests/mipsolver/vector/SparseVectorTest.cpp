/*
 * Checks a sparse vector whose entries lie packed in an array while a stamped mark map finds the
 * position of an index. Small cases pin down the order of entries after removal, sorting,
 * permuting and relabelling, and a long random run compares the vector with a std::map. The
 * parameterized tests run once per storage choice; the later ones ask for pooled storage and
 * follow the arrays as one vector hands them back and the next receives them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "vector/SparseVector.h"

namespace mipsolver {
namespace {

class SparseVectorTest : public ::testing::TestWithParam<bool> {
protected:
    // The pools must be sized before a test builds a pooled vector. The tests that build on this
    // environment ask for up to 100 entries in category 0, 50 in category 1 and 150 in category 2,
    // apart from one deliberate excess.
    void SetUp() override { env.GetMemory()->Resize(100, 50, 150); }
    bool pooled() const { return GetParam(); }

    // Every entry is found at its position and nothing else is present.
    template <class T>
    void expectConsistent(const SparseVector<T>& v, int32_t capacity) {
        // Counting over the whole capacity also catches stale marks: an index that was removed but
        // still seems present either fails the index comparison or makes the count exceed Nnz.
        int32_t present = 0;
        for (int32_t index = 0; index < capacity; ++index) {
            const int32_t p = v.PositionOf(index);
            if (p < 0) continue;
            ++present;
            ASSERT_LT(p, v.Nnz());
            EXPECT_EQ(v.Items()[p].index, index);
        }
        EXPECT_EQ(present, v.Nnz());
    }

    // As a fixture member it outlives the vectors, which are locals of the test bodies.
    Env env{nullptr};
};

INSTANTIATE_TEST_SUITE_P(PooledAndHeap, SparseVectorTest, ::testing::Bool());

TEST_P(SparseVectorTest, ANewVectorHoldsNothing) {
    SparseVector<double> v(env, 100, 0, pooled());
    EXPECT_EQ(v.Nnz(), 0);
    for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(v.GetValue(k), 0.0);
}

TEST_P(SparseVectorTest, AddWithADropTolerance) {
    SparseVector<double> v(env, 100, 0, pooled());
    v.Add(3, 1e-12, 1e-10);  // below the tolerance: not stored
    EXPECT_EQ(v.Nnz(), 0);
    v.Add(3, 1e-10, 1e-10);  // equal to the tolerance: stored
    EXPECT_EQ(v.Nnz(), 1);
    v.Add(5, 2.0, 1e-10);
    v.Add(7, -4.0, 1e-10);
    v.Add(5, -2.0, 1e-10);  // to exactly 0: removed, the last entry fills its place
    EXPECT_EQ(v.Nnz(), 2);
    EXPECT_EQ(v.GetValue(5), 0.0);
    EXPECT_EQ(v.Items()[1].index, 7);
    v.Add(9, NAN, 1e-10);  // a NaN stays: the comparison is false
    EXPECT_EQ(v.Nnz(), 3);
    // Index 7 moved to position 1 when 5 was removed, so the position is looked up afresh; -4.0 +
    // 1.0 gives -3.0.
    v.AddAtPosition(v.PositionOf(7), 1.0, 1e-10);
    EXPECT_EQ(v.GetValue(7), -3.0);
    expectConsistent(v, 100);
}

TEST_P(SparseVectorTest, SetRemoveAndClear) {
    SparseVector<int32_t> v(env, 50, 1, pooled());
    v.Set(4, 8);
    v.Set(6, 9);
    v.Set(4, 10);
    EXPECT_EQ(v.Nnz(), 2);
    EXPECT_EQ(v.GetValue(4), 10);
    v.Remove(30);  // absent: nothing changes
    EXPECT_EQ(v.Nnz(), 2);
    v.Remove(6);  // the last entry: nothing moves
    EXPECT_EQ(v.Items()[0].index, 4);
    EXPECT_EQ(v.Nnz(), 1);
    const int32_t stamp = v.Map()->stamp;
    v.Clear();
    EXPECT_EQ(v.Nnz(), 0);
    EXPECT_GT(v.Map()->stamp, stamp);
    EXPECT_EQ(v.GetValue(4), 0);
    const int32_t emptied = v.Map()->stamp;
    v.Clear();  // empty: the stamp stays
    EXPECT_EQ(v.Map()->stamp, emptied);
}

TEST_P(SparseVectorTest, SortIsStableAndKeepsPositions) {
    SparseVector<double> v(env, 100, 0, pooled());
    const double values[] = {1.0, -5.0, 3.0, 1.0, 5.0, -3.0};
    for (int32_t k = 0; k < 6; ++k) v.Set(10 * k, values[k]);
    v.Sort(false);
    // Descending by signed value: 5, 3, 1, 1, -3, -5. The two ones keep their order of insertion,
    // 0 before 30.
    const int32_t byValue[] = {40, 20, 0, 30, 50, 10};
    for (int32_t p = 0; p < 6; ++p) EXPECT_EQ(v.Items()[p].index, byValue[p]);
    v.Sort(true);
    // Ties are broken by the order the first sort left, not by insertion: 40 (5.0) stood before 10
    // (-5.0), and 20 (3.0) before 50 (-3.0).
    const int32_t byMagnitude[] = {40, 10, 20, 50, 0, 30};
    for (int32_t p = 0; p < 6; ++p) EXPECT_EQ(v.Items()[p].index, byMagnitude[p]);
    expectConsistent(v, 100);
}

TEST_P(SparseVectorTest, PermuteAndCopy) {
    SparseVector<double> v(env, 100, 2, pooled());
    for (int32_t k = 0; k < 5; ++k) v.Set(k * 3, k + 1.0);
    // Each element names the old position that moves here: order[0] is 4, so the fifth entry,
    // index 12 with value 5.0, comes first.
    const int32_t order[] = {4, 2, 0, 1, 3};
    v.Permute(order);
    const int32_t indices[] = {12, 6, 0, 3, 9};
    for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(v.Items()[p].index, indices[p]);
    EXPECT_EQ(v.GetValue(12), 5.0);
    // A null order leaves the entries where they are.
    v.Permute(nullptr);
    EXPECT_EQ(v.Items()[0].index, 12);
    expectConsistent(v, 100);

    SparseVector<double> copy(env, 100, 2, pooled());
    // This entry must vanish, because copying replaces the old contents instead of merging with
    // them.
    copy.Set(99, 1.0);
    // Below the copy's tolerance of 1e-9, so five of the six entries arrive.
    v.Set(50, 1e-12);
    copy.CopyFrom(v, 1e-9);
    EXPECT_EQ(copy.Nnz(), 5);
    EXPECT_EQ(copy.GetValue(99), 0.0);
    EXPECT_EQ(copy.GetValue(50), 0.0);
    EXPECT_EQ(copy.GetValue(6), 3.0);
    expectConsistent(copy, 100);
}

// Relabelling renames the indices in place: order and values stay, the old
// indices are gone (also one that a renamed entry takes over).
TEST_P(SparseVectorTest, RelabelRenamesInPlace) {
    SparseVector<double> v(env, 100, 2, pooled());
    v.Set(7, 1.0);
    v.Set(2, 2.0);
    v.Set(5, 3.0);
    std::vector<int32_t> map(100);
    for (int32_t k = 0; k < 100; ++k) map[k] = 99 - k;
    // Index 7 takes over the name 2 while the old 2 becomes 40. If the mark of each old index were
    // cleared after the new names were set, the renamed entry at 2 would be lost.
    map[7] = 2;
    map[2] = 40;
    v.Relabel(map.data());
    const int32_t indices[] = {2, 40, 94};
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(v.Items()[p].index, indices[p]);
    EXPECT_EQ(v.GetValue(2), 1.0);
    EXPECT_EQ(v.GetValue(40), 2.0);
    EXPECT_EQ(v.GetValue(94), 3.0);
    EXPECT_EQ(v.PositionOf(7), -1);
    EXPECT_EQ(v.PositionOf(5), -1);
    expectConsistent(v, 100);
}

// An appender continues after the entries already held: its lookups through
// the map see every append at once, Finish hands the count over, and later
// operations on the vector carry on from there as after AppendNew.
TEST_P(SparseVectorTest, AnAppenderContinuesTheVector) {
    SparseVector<double> v(env, 100, 2, pooled());
    SparseVector<double> plain(env, 100, 2, pooled());
    v.Set(40, -1.0);
    plain.Set(40, -1.0);
    {
        SparseVector<double>::Appender append(v);
        for (int32_t k = 0; k < 6; ++k) {
            append.Append(7 * k + 1, k + 0.5);
            plain.AppendNew(7 * k + 1, k + 0.5);
            // Index 40 already holds position 0, so append k lands at position k + 1.
            EXPECT_EQ(v.PositionOf(7 * k + 1), k + 1);
        }
        EXPECT_EQ(v.Nnz(), 1);  // the count waits for Finish
        append.Finish();
    }
    ASSERT_EQ(v.Nnz(), 7);
    for (int32_t p = 0; p < 7; ++p) {
        EXPECT_EQ(v.Items()[p].index, plain.Items()[p].index);
        EXPECT_EQ(v.Items()[p].value, plain.Items()[p].value);
    }
    // Appends, removals and clearing after Finish keep every mark apart.
    v.Set(99, 2.0);
    v.Remove(8);
    EXPECT_EQ(v.Nnz(), 7);
    EXPECT_EQ(v.GetValue(99), 2.0);
    EXPECT_EQ(v.GetValue(8), 0.0);
    EXPECT_EQ(v.GetValue(36), 5.5);
    expectConsistent(v, 100);
    v.Clear();
    for (int32_t index = 0; index < 100; ++index) EXPECT_EQ(v.PositionOf(index), -1);
    {
        SparseVector<double>::Appender append(v);
        append.Append(3, 1.0);
        append.Finish();
    }
    EXPECT_EQ(v.Nnz(), 1);
    EXPECT_EQ(v.GetValue(3), 1.0);
    expectConsistent(v, 100);
}

TEST_P(SparseVectorTest, RandomOperationsMatchAMap) {
    std::mt19937 random(17);
    SparseVector<double> v(env, 150, 2, pooled());
    std::map<int32_t, double> reference;
    for (int step = 0; step < 20000; ++step) {
        const int32_t index = static_cast<int32_t>(random() % 150);
        // Values are whole numbers from -3 to 3, so the sums are exact and the tolerance of 0.5
        // drops only zeros. This allows the exact comparison at the end.
        const double value = static_cast<double>(random() % 7) - 3.0;
        switch (random() % 6) {
            case 0:
            case 1: {
                v.Add(index, value, 0.5);
                auto it = reference.find(index);
                if (it != reference.end()) {
                    it->second += value;
                    if (std::fabs(it->second) < 0.5) reference.erase(it);
                } else if (std::fabs(value) >= 0.5) {
                    reference[index] = value;
                }
                break;
            }
            case 2:
                // Set stores a zero as an entry, unlike Add, so the reference keeps it too and the
                // counts agree.
                v.Set(index, value);
                reference[index] = value;
                break;
            case 3:
                v.Remove(index);
                reference.erase(index);
                break;
            case 4:
                // Clearing is made rare so that the vector has time to fill between two clears.
                if (random() % 50 == 0) {
                    v.Clear();
                    reference.clear();
                }
                break;
            default:
                // Sorting changes positions but not contents, so the reference needs no step.
                if (random() % 20 == 0) v.Sort(random() % 2 == 0);
        }
        ASSERT_EQ(v.Nnz(), static_cast<int32_t>(reference.size()));
    }
    for (int32_t index = 0; index < 150; ++index) {
        auto it = reference.find(index);
        EXPECT_EQ(v.GetValue(index), it == reference.end() ? 0.0 : it->second);
    }
    expectConsistent(v, 150);
}

// The tests from here on use TEST_F, run once and must not call pooled(), as they have no
// parameter.
TEST_F(SparseVectorTest, AGivenBackMapShowsNoIndex) {
    MarkArray* map;
    {
        SparseVector<double> v(env, 100, 0, true);
        for (int32_t k = 0; k < 40; ++k) v.Set(k, 1.0);
        // Only the address is kept past the scope, to show that the next vector receives the same
        // map with its 40 old marks hidden.
        map = const_cast<MarkArray*>(v.Map());
    }
    SparseVector<double> next(env, 100, 0, true);
    EXPECT_EQ(next.Map(), map);
    for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(next.PositionOf(k), -1);
    EXPECT_EQ(next.GetValue(3), 0.0);
}

TEST_F(SparseVectorTest, APooledVectorNeedsItsCategorySized) {
    Env unsized(nullptr);
    for (bool sized : {false, true}) {
        Env& owner = sized ? env : unsized;
        // One more than the category holds, or any positive capacity where nothing was sized: both
        // must throw.
        const int32_t capacity = sized ? 111 : 10;  // category 0 holds 110
        try {
            SparseVector<double> v(owner, capacity, 0, true);
            ADD_FAILURE() << "built without arrays of its capacity";
        } catch (const Exc& error) {
            EXPECT_EQ(error.code, VnlRetPosBug);
        }
        // The failed constructor must not leave an array checked out.
        EXPECT_FALSE(owner.GetMemory()->CheckInUse(0, false));
    }
    SparseVector<double> none(unsized, 0, 0, true);  // no capacity, no arrays
    EXPECT_EQ(none.Items(), nullptr);
    none.Clear();
    none.Release();
}

TEST_F(SparseVectorTest, ReleaseGivesTheArraysBackWithTheirStamp) {
    SparseVector<char> v(env, 20, 1, true);
    v.Set(3, 'a');
    v.Clear();
    const MarkArray* map = v.Map();
    // Read after Clear, so the next vector must continue from the advanced stamp. Starting lower
    // could make old marks count as present again.
    const int32_t stamp = map->stamp;
    v.Release();
    EXPECT_EQ(v.Items(), nullptr);
    EXPECT_EQ(v.Map(), nullptr);
    EXPECT_FALSE(env.GetMemory()->CheckInUse(1, false));
    SparseVector<char> next(env, 20, 1, true);
    EXPECT_EQ(next.Map(), map);
    EXPECT_EQ(next.Map()->stamp, stamp);
    // A vector released with entries hands its map on with none present.
    next.Set(4, 'b');
    next.Release();
    SparseVector<char> third(env, 20, 1, true);
    EXPECT_EQ(third.PositionOf(4), -1);
}

TEST_F(SparseVectorTest, SixtyFourBitEntries) {
    SparseVector<int64_t> signedEntries(env, 50, 1, true);
    signedEntries.Set(2, int64_t{1} << 40);
    // Advancing by more than the number of entries lifts the stamp past every mark in use, which
    // hides index 2 without a call to Clear.
    signedEntries.AdvanceStamp(signedEntries.Nnz() + 1);
    EXPECT_EQ(signedEntries.PositionOf(2), -1);
    SparseVector<uint64_t> unsignedEntries(env, 50, 1, true);
    // All 64 bits are set, so a detour through a narrower type or a double would change the value.
    unsignedEntries.Set(2, ~uint64_t{0});
    EXPECT_EQ(unsignedEntries.GetValue(2), ~uint64_t{0});
}

}  // namespace
}  // namespace mipsolver
