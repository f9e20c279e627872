/*
 * Tests the lists of pending insertions that MatrixCache keeps per vector, as nodes of one shared
 * pool. Resize comes before the first insertion, because a new cache serves no vector. AddPending
 * then appends a node and marks the vector dirty, a sweep releases the older insertions of a
 * repeated position, and ApplyPending merges a list with the vector's stored entries, keeping just
 * positions not yet stored pending. Sweeping and merging work in two scratch arrays lent by the
 * caller, and the marks must be all zero again afterwards. Calls with a vector index outside the
 * cache are expected to fail with VnlRetPosBug.
 */
#include "matrix/MatrixCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExcCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

using Entry = std::pair<int32_t, double>;

// Holds the environment and scratch arrays the tests share. The caches are locals of the test
// bodies, so they are destroyed before the environment they point to.
class MatrixCacheTest : public ::testing::Test {
protected:
    // List k, oldest first.
    std::vector<Entry> list(const MatrixCache& c, int32_t k) const {
        std::vector<Entry> out;
        // Nodes are linked from newest to oldest through prev, so the walk starts at the tail and
        // the result is reversed below.
        for (uint32_t node = c.GetList(k).tail; node != kListEnd; node = c.Nodes()[node].prev)
            out.emplace_back(c.Nodes()[node].index, c.Nodes()[node].value);
        std::reverse(out.begin(), out.end());
        // Compares the list's own count with the nodes reached, so each use of this helper also
        // checks that links and count agree.
        EXPECT_EQ(out.size(), c.GetList(k).count);
        return out;
    }
    // Entries are (position, value) pairs, while AddPending takes the position before the vector
    // j. Zeros are recorded too, because the flag is true.
    void add(MatrixCache& c, int32_t j, std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) c.AddPending(e.first, j, e.second, true, nullptr, nullptr);
    }

    Env env{nullptr};
    // Both arrays have 64 slots, so positions swept or merged through them must stay below 64. A
    // test with larger positions needs its own arrays.
    std::vector<int32_t> worklist = std::vector<int32_t>(64, 0);
    std::vector<int32_t> marks = std::vector<int32_t>(64, 0);
};

TEST_F(MatrixCacheTest, ANewCacheServesNoVectorWithItsInitialCapacities) {
    MatrixCache c(&env, MemModuleMatrix);
    EXPECT_EQ(c.GetNumVectors(), 0);
    EXPECT_EQ(c.GetMaxLists(), 75);
    EXPECT_EQ(c.GetMaxNodes(), 450);
    EXPECT_EQ(c.GetNumPending(), 0);
    // The memory must be charged to the module given to the constructor: more than 450 * 16 = 7200
    // bytes.
    EXPECT_GT(env.GetMemory()->Manager().Statistics().CurBytes(MemModuleMatrix), 450 * 16);
}

TEST_F(MatrixCacheTest, PoolGrowthKeepsEveryInsertionInOrder) {
    struct Case {
        int64_t reserved;   // pool size set first (-1: the initial 450)
        int32_t vectors;
        int64_t inserted;   // insertions before the one that grows the pool
        int64_t grownTo;
    };
    const Case cases[] = {
        {-1, 10, 450, 1012},  // request max(451, 675, 20) = 675, times 1.5
        {0, 10, 0, 30},       // request max(1, 0, 20) = 20, times 1.5
    };
    for (const Case& k : cases) {
        MatrixCache c(&env, MemModuleMatrix);
        c.Resize(k.vectors);
        // A reservation below the initial 450 shrinks the pool, so with 0 the very first insertion
        // has to grow it.
        if (k.reserved >= 0) c.ReserveNodes(k.reserved, false, nullptr, nullptr);
        for (int64_t t = 0; t < k.inserted; ++t)
            c.AddPending(int32_t(t % 7), int32_t(t % k.vectors), double(t + 1), true, nullptr, nullptr);
        EXPECT_EQ(c.GetNodesUsed(), k.inserted);
        // The pool is exactly full here, so this insertion triggers the growth. It goes to vector
        // 0 as its newest entry.
        c.AddPending(3, 0, -1.0, true, nullptr, nullptr);
        EXPECT_EQ(c.GetMaxNodes(), k.grownTo);
        // Positions repeat within a vector, yet growth must not merge them: 450 insertions plus
        // this one stay 451 pending.
        EXPECT_EQ(c.GetNumPending(), k.inserted + 1);
        // Each vector's insertions survive in their order, now consecutive.
        for (int32_t j = 0; j < k.vectors; ++j) {
            std::vector<Entry> expected;
            // Vector j received insertions j, j + 10, j + 20 and so on. Vector 0 therefore starts
            // with (0, 1), (3, 11), (6, 21).
            for (int64_t t = j; t < k.inserted; t += k.vectors) expected.emplace_back(int32_t(t % 7), double(t + 1));
            if (j == 0) expected.emplace_back(3, -1.0);
            EXPECT_EQ(list(c, j), expected) << "vector " << j;
        }
    }
}

TEST_F(MatrixCacheTest, ReleasedNodesAreReusedBeforeThePoolGrows) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(2);
    c.ReserveNodes(4, false, nullptr, nullptr);  // 4 < 450: exactly 4 nodes
    EXPECT_EQ(c.GetMaxNodes(), 4);
    add(c, 0, {{1, 1.0}, {1, 2.0}, {1, 3.0}, {2, 4.0}});
    // Position 1 was inserted three times, so the sweep releases two nodes and keeps (1, 3.0) and
    // (2, 4.0).
    EXPECT_EQ(c.SweepVector(0, worklist.data(), marks.data()), 2);
    EXPECT_EQ(c.GetNodesFreed(), 2);
    // Two live nodes and two released ones fill the pool of 4. These insertions fit only if the
    // released nodes are taken first.
    add(c, 1, {{5, 5.0}, {6, 6.0}});
    EXPECT_EQ(c.GetMaxNodes(), 4);
    EXPECT_EQ(c.GetNodesFreed(), 0);
    EXPECT_EQ(list(c, 1), (std::vector<Entry>{{5, 5.0}, {6, 6.0}}));
}

TEST_F(MatrixCacheTest, ZerosAreRecordedOnlyWhenAsked) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(1);
    c.AddPending(2, 0, 0.0, false, nullptr, nullptr);
    EXPECT_EQ(c.GetNumPending(), 0);
    EXPECT_FALSE(c.IsDirty(0));
    // A recorded zero has a meaning of its own: ApplyPending uses it to delete a stored entry, so
    // it must survive as a node and make the vector dirty.
    c.AddPending(2, 0, 0.0, true, nullptr, nullptr);
    EXPECT_EQ(list(c, 0), (std::vector<Entry>{{2, 0.0}}));
    EXPECT_TRUE(c.IsDirty(0));
}

TEST_F(MatrixCacheTest, SweepKeepsTheNewestInsertionOfEachPosition) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(1);
    add(c, 0, {{3, 1.0}, {5, 2.0}, {3, 4.0}});
    EXPECT_EQ(c.SweepVector(0, worklist.data(), marks.data()), 1);
    // The survivor of position 3 is its last insertion, so it follows position 5 although 3 was
    // first seen earlier.
    EXPECT_EQ(list(c, 0), (std::vector<Entry>{{5, 2.0}, {3, 4.0}}));
    EXPECT_EQ(c.GetNumPending(), 2);
    EXPECT_TRUE(c.IsDirty(0));
    for (int32_t mark : marks) EXPECT_EQ(mark, 0);
}

TEST_F(MatrixCacheTest, SweepIsDueAfterTenInsertionsPerVector) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(10);
    for (int t = 0; t < 100; ++t) c.AddPending(t % 5, t % 10, 1.0, true, nullptr, nullptr);
    EXPECT_FALSE(c.IsSweepDue());
    // Ten vectors allow 10 * 10 = 100 insertions; the limit itself is not yet due, the 101st is.
    c.AddPending(0, 0, 1.0, true, nullptr, nullptr);
    EXPECT_TRUE(c.IsSweepDue());
    c.SweepAll(worklist.data(), marks.data());
    EXPECT_EQ(c.GetAddsSinceSweep(), 0);
    EXPECT_FALSE(c.IsSweepDue());
}

TEST_F(MatrixCacheTest, SweepsWaitForHalfThePendingCount) {
    // Few vectors, many distinct positions: sweeping every 10 x (vectors)
    // insertions would walk all of them again and again.
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(1);
    // Positions run up to 3999 here, far beyond the 64 slots of the fixture's arrays.
    std::vector<int32_t> wl(4000, 0), mk(4000, 0);
    int64_t sweeps = 0;
    for (int32_t t = 0; t < 4000; ++t) {
        if (c.IsSweepDue()) {
            c.SweepAll(wl.data(), mk.data());
            ++sweeps;
        }
        c.AddPending(t, 0, 1.0, true, nullptr, nullptr);
    }
    // Sweeps at 11, 22, 44, ... insertions: each after as many more as were pending.
    EXPECT_LE(sweeps, 10);
    // Doubling from 11 gives 11, 22, 44, up to 2816, which is nine sweeps in 4000 insertions. A
    // sweep every 11 insertions would give about 363. The bounds leave one sweep of slack either
    // way.
    EXPECT_GE(sweeps, 8);
}

TEST_F(MatrixCacheTest, ResizeDropsTheInsertionsOfVectorsItRemoves) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(10);
    for (int32_t j = 0; j < 10; ++j) add(c, j, {{j, 1.0}, {j + 1, 2.0}});
    c.Resize(4);
    // Vectors 0 to 3 keep two insertions each; the other twelve must leave the pending count, and
    // their vectors the dirty list.
    EXPECT_EQ(c.GetNumPending(), 8);
    EXPECT_EQ(c.GetDirtyList().count, 4);
    // Growing again brings indices 4 to 9 back, and they must start empty instead of showing their
    // former lists.
    c.Resize(10);
    for (int32_t j = 4; j < 10; ++j) {
        EXPECT_TRUE(list(c, j).empty());
        EXPECT_FALSE(c.IsDirty(j));
    }
    EXPECT_EQ(list(c, 3), (std::vector<Entry>{{3, 1.0}, {4, 2.0}}));
}

TEST_F(MatrixCacheTest, ListCapacityGrowsAndKeepsPendingInsertions) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(70);
    add(c, 69, {{1, 9.0}});
    add(c, 2, {{4, 8.0}});
    c.Resize(200);
    // Growth takes half as much again as requested: 200 gives 300. The earlier 70 fitted the
    // initial 75.
    EXPECT_EQ(c.GetMaxLists(), 300);
    EXPECT_EQ(list(c, 69), (std::vector<Entry>{{1, 9.0}}));
    EXPECT_EQ(list(c, 2), (std::vector<Entry>{{4, 8.0}}));
    EXPECT_EQ(c.GetDirtyList().count, 2);
    add(c, 199, {{0, 1.0}});
    EXPECT_TRUE(c.IsDirty(199));
}

TEST_F(MatrixCacheTest, DropPendingOfACleanVectorOrAnIndexOutside) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(3);
    c.DropPending(1, true);  // clean: nothing
    // With three vectors the valid indices are 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(CodeOf([&] { c.DropPending(3, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { c.RemoveDirty(1); }), VnlRetPosBug);  // not on the dirty list
    add(c, 1, {{0, 1.0}, {2, 2.0}});
    c.DropPending(1, true);
    EXPECT_EQ(c.GetNumPending(), 0);
    EXPECT_EQ(c.GetNodesFreed(), 2);
    EXPECT_FALSE(c.IsDirty(1));
}

// ApplyPending on one vector: stored entries and list in, merged vector,
// changed storage and remaining list out.
TEST_F(MatrixCacheTest, ApplyPendingCases) {
    // The merged vector is the stored entries after the call followed by the pending nonzeros.
    // Existing positions are updated in storage, whereas new ones stay in the list.
    struct Case {
        const char* name;
        std::vector<Entry> stored;
        std::vector<Entry> pending;
        std::vector<Entry> merged;
        std::vector<Entry> storedAfter;
        std::vector<Entry> pendingAfter;
    };
    const std::vector<Case> cases = {
        {"a pending value overwrites a stored one", {{0, 5.0}}, {{0, 7.0}}, {{0, 7.0}}, {{0, 7.0}}, {}},
        {"stored zeros go, new positions stay pending",
         {{1, 0.0}, {2, 3.0}},
         {{6, 1.0}},
         {{2, 3.0}, {6, 1.0}},
         {{2, 3.0}},
         {{6, 1.0}}},
        {"a pending zero for a position never set is released", {{1, 2.0}}, {{4, 0.0}}, {{1, 2.0}}, {{1, 2.0}}, {}},
        {"a pending zero deletes: the last entry takes its place",
         {{1, 1.0}, {2, 2.0}, {3, 3.0}},
         {{1, 0.0}},
         {{3, 3.0}, {2, 2.0}},
         {{3, 3.0}, {2, 2.0}},
         {}},
        {"the newest insertion of a new position wins; repeats are swept",
         {{1, 1.0}, {4, 4.0}},
         {{4, 0.0}, {2, 2.0}, {2, 3.0}},
         {{1, 1.0}, {2, 3.0}},
         {{1, 1.0}},
         {{2, 3.0}}},
        {"a new position set and then deleted; the repeat is swept",
         {},
         {{5, 1.0}, {6, 2.0}, {5, 0.0}},
         {{6, 2.0}},
         {},
         {{6, 2.0}, {5, 0.0}}},
        {"a NaN is not zero", {{1, 0.0}}, {{2, NAN}}, {{2, NAN}}, {}, {{2, NAN}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MatrixCache c(&env, MemModuleMatrix);
        c.Resize(2);
        for (const Entry& e : k.pending) c.AddPending(e.first, 1, e.second, true, nullptr, nullptr);
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (const Entry& e : k.stored) idx.push_back(e.first), val.push_back(e.second);
        int32_t L = int32_t(idx.size());
        // Starts at -1 so that a call which never sets it is noticed: no pairs would be read, and
        // no case expects an empty merged vector.
        int32_t M = -1;
        std::vector<int32_t> outIdx(16);
        std::vector<double> outVal(16);
        c.ApplyPending(1, worklist.data(), marks.data(), L, idx.data(), val.data(), M, outIdx.data(), outVal.data());
        auto pairs = [](const int32_t* i, const double* v, int32_t n) {
            std::vector<Entry> out;
            for (int32_t p = 0; p < n; ++p) out.emplace_back(i[p], v[p]);
            return out;
        };
        // Plain vector equality would reject the NaN case, since NaN differs from itself; here two
        // NaNs count as equal.
        auto same = [](const std::vector<Entry>& a, const std::vector<Entry>& b) {
            if (a.size() != b.size()) return false;
            for (size_t p = 0; p < a.size(); ++p)
                if (a[p].first != b[p].first || !(a[p].second == b[p].second || (a[p].second != a[p].second &&
                                                                                   b[p].second != b[p].second)))
                    return false;
            return true;
        };
        EXPECT_TRUE(same(pairs(outIdx.data(), outVal.data(), M), k.merged));
        EXPECT_TRUE(same(pairs(idx.data(), val.data(), L), k.storedAfter));
        EXPECT_TRUE(same(list(c, 1), k.pendingAfter));
        // The vector stays dirty as long as a node remains, even a zero such as (5, 0.0) in the
        // set-then-deleted case.
        EXPECT_EQ(c.IsDirty(1), !k.pendingAfter.empty());
        for (int32_t mark : marks) EXPECT_EQ(mark, 0);
    }
}

TEST_F(MatrixCacheTest, ApplyPendingBeyondTheVectorsIsAnInternalError) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(2);
    int32_t L = 0, M = 0;
    EXPECT_EQ(CodeOf([&] {
                  c.ApplyPending(2, worklist.data(), marks.data(), L, nullptr, nullptr, M, nullptr, nullptr);
              }),
              VnlRetPosBug);
}

TEST_F(MatrixCacheTest, ResetKeepsThePoolAndTheListCapacity) {
    MatrixCache c(&env, MemModuleMatrix);
    c.Resize(100);
    // 600 insertions exceed the initial 450 nodes, so the pool size compared after Reset is a
    // grown one.
    for (int32_t t = 0; t < 600; ++t) c.AddPending(t % 9, t % 100, 1.0, true, nullptr, nullptr);
    const int64_t pool = c.GetMaxNodes();
    c.Reset();
    EXPECT_EQ(c.GetNumPending(), 0);
    EXPECT_EQ(c.GetMaxNodes(), pool);
    EXPECT_EQ(c.GetMaxLists(), 150);
    EXPECT_EQ(c.GetNumVectors(), 100);
    EXPECT_EQ(c.GetDirtyList().count, 0);
    add(c, 5, {{1, 2.0}});
    EXPECT_EQ(list(c, 5), (std::vector<Entry>{{1, 2.0}}));
}

TEST_F(MatrixCacheTest, SwapExchangesEverythingButTheEnvironment) {
    MatrixCache a(&env, MemModuleMatrix);
    MatrixCache b(&env, MemModuleOther);
    a.Resize(3);
    add(a, 2, {{1, 5.0}});
    a.Swap(b);
    EXPECT_EQ(a.GetNumVectors(), 0);
    // The memory module travels with the contents, so a now reports the one b was created with.
    EXPECT_EQ(a.GetModule(), MemModuleOther);
    EXPECT_EQ(b.GetNumVectors(), 3);
    EXPECT_EQ(list(b, 2), (std::vector<Entry>{{1, 5.0}}));
}

TEST_F(MatrixCacheTest, AnOversizedListCapacityIsAnInternalError) {
    MatrixCache c(&env, MemModuleMatrix);
    // The request fits an int32_t, but half as much again would be 3000000000, which does not. The
    // failed call must leave the capacity unchanged.
    EXPECT_EQ(CodeOf([&] { c.ReserveLists(2000000000); }), VnlRetPosBug);
    EXPECT_EQ(c.GetMaxLists(), 75);
}

}  // namespace
}  // namespace mipsolver::test
