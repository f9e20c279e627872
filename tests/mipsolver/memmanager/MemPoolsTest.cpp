/*
 * Checks how MemPools sizes, hands out and takes back arrays kept by category and element type.
 * Resize turns three needs into dimensions; Get and GetZero lend arrays, and Put and PutZero
 * return them, which must happen before a category can be rebuilt. Block lengths are derived from
 * the growth of the memory manager's byte count. The last test runs on an Env with a counting
 * heap, to follow one refused allocation through to the final balance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExcCapture.h"
#include "AllocationFailure.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

using test::CountingHeap;

using test::CodeOf;

constexpr const char* kHere = "MemPoolsTest";

class MemPoolsTest : public ::testing::Test {
protected:
    uint64_t dim(int32_t category) const { return pools.GetDimension(category); }
    // The element count of the blocks that category c hands out now.
    template <class T>
    uint64_t blockLength(int32_t c) {
        // Works only while category c has no free block of type T: a request served from a free
        // block leaves the byte count alone and gives 0. The tests therefore measure a type once
        // after its category is built.
        const int64_t before = pools.Manager().Statistics().CurBytes(MemModuleStaticMemoryPools);
        T* array = pools.Get<T>(c, kHere, 1);
        const int64_t after = pools.Manager().Statistics().CurBytes(MemModuleStaticMemoryPools);
        pools.Put<T>(array, c, kHere, 2);
        if (after == before) return 0;
        const int64_t bytes = after - before - 8;
        // Takes the whole chunk as one block. 110 doubles add 888 bytes, and 880 / 8 = 110. 30
        // int32_t leave 120 plus kClassOverhead after the 8 are gone; as a small request, it loses
        // the overhead before the division by 4.
        return static_cast<uint64_t>(bytes > 160 ? bytes : bytes - MemManager::kClassOverhead) / sizeof(T);
    }

    MemPools pools{nullptr};
};

TEST_F(MemPoolsTest, ANewObjectHandsOutNothing) {
    // Categories 3 and -1 answer 0 instead of failing, and 3 still does so after a Resize.
    for (int32_t c : {0, 1, 2, 3, -1}) EXPECT_EQ(dim(c), 0u);
    EXPECT_EQ(pools.Get<double>(0, kHere, 1), nullptr);
    EXPECT_EQ(pools.Get<MarkArray>(1, kHere, 1), nullptr);
    EXPECT_EQ(pools.GetZero<int32_t>(2, kHere, 1), nullptr);
}

TEST_F(MemPoolsTest, ResizeKeepsTenPercentOfRoom) {
    // Dimensions 0 and 1 are the need plus a tenth; dimension 2 is their sum, 110 + 55 = 165. That
    // equals 150 plus a tenth here, but the rebuild for 99 below tells the two apart.
    pools.Resize(100, 50, 150);
    EXPECT_EQ(dim(0), 110u);
    EXPECT_EQ(dim(1), 55u);
    EXPECT_EQ(dim(2), 165u);
    EXPECT_EQ(dim(3), 0u);
    EXPECT_EQ(blockLength<double>(0), 110u);
    EXPECT_EQ(blockLength<double>(1), 55u);
    EXPECT_EQ(blockLength<double>(2), 165u);

    // Within the band nothing is rebuilt, even with arrays of every category out.
    double* out[3];
    for (int32_t c = 0; c < 3; ++c) out[c] = pools.Get<double>(c, kHere, 1);
    pools.Resize(105, 50, 150);
    EXPECT_EQ(dim(0), 110u);
    for (int32_t c = 0; c < 3; ++c) pools.Put(out[c], c, kHere, 2);

    // A need below the band rebuilds category 0, and with it category 2.
    pools.Resize(99, 50, 150);
    // 99 plus a tenth is 108.9, cut to 108, and dimension 2 follows as 108 + 55 = 163 although its
    // own need is still 150.
    EXPECT_EQ(dim(0), 108u);
    EXPECT_EQ(dim(2), 163u);
    EXPECT_EQ(blockLength<double>(2), 163u);
}

TEST_F(MemPoolsTest, CategoryTwoMayHoldMoreThanItsDimension) {
    // Blocks of category 2 are as long as the larger of the sum and the need: 11 + 11 = 22 is less
    // than 30, so they hold 30 while the dimension stays 22.
    pools.Resize(10, 10, 30);
    EXPECT_EQ(dim(0), 11u);
    EXPECT_EQ(dim(1), 11u);
    EXPECT_EQ(dim(2), 22u);
    EXPECT_EQ(blockLength<int32_t>(2), 30u);
}

TEST_F(MemPoolsTest, SmallNeedsGetNoRoomAndZeroEmptiesACategory) {
    // A tenth more gives 1.1 and 9.9, which are cut back to 1 and 9.
    pools.Resize(1, 9, 10);
    EXPECT_EQ(dim(0), 1u);
    EXPECT_EQ(dim(1), 9u);
    pools.Resize(100, 50, 150);
    pools.Resize(0, 50, 150);
    EXPECT_EQ(dim(0), 0u);
    EXPECT_EQ(pools.Get<double>(0, kHere, 1), nullptr);
    // Unlike on a new object, a sized category of dimension 0 does hand out a MarkArray, but one
    // with null marks and size 0. Callers must test marks, not just the pointer.
    MarkArray* map = pools.Get<MarkArray>(0, kHere, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->marks, nullptr);
    EXPECT_EQ(map->size, 0);
    pools.Put(map, 0, kHere, 2);
}

TEST_F(MemPoolsTest, AResizeThatFindsAnArrayOutChangesNothing) {
    pools.Resize(100, 50, 150);
    // This one array in category 1 blocks the whole Resize below, so the dimensions never end up
    // partly old and partly new.
    double* columns = pools.Get<double>(1, kHere, 1);
    size_t records = 0;
    // Category 0 must be rebuilt too: it is not, since category 1 refuses.
    EXPECT_EQ(CodeOf([&] { pools.Resize(200, 100, 300); }, &records), VnlRetPosBug);
    EXPECT_EQ(records, 2u);
    EXPECT_EQ(dim(0), 110u);
    EXPECT_EQ(dim(1), 55u);
    EXPECT_EQ(blockLength<double>(2), 165u);
    pools.Put(columns, 1, kHere, 2);

    // A MarkArray out refuses its category's rebuild as well.
    MarkArray* map = pools.Get<MarkArray>(2, kHere, 1);
    EXPECT_EQ(CodeOf([&] { pools.Resize(100, 50, 1000); }), VnlRetPosBug);
    EXPECT_TRUE(pools.CheckInUse(2, false));
    // The flag chooses the answer: false returns whether something is out, true throws instead.
    EXPECT_EQ(CodeOf([&] { pools.CheckInUse(2, true); }), VnlRetPosBug);
    pools.Put(map, 2, kHere, 2);
    EXPECT_FALSE(pools.CheckInUse(2, false));
    pools.Resize(100, 50, 1000);
    EXPECT_EQ(blockLength<double>(2), 1000u);
}

TEST_F(MemPoolsTest, MarkArraysKeepTheirMarksBetweenUsers) {
    pools.Resize(100, 50, 150);
    MarkArray* map = pools.Get<MarkArray>(0, kHere, 1);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->marks, nullptr);
    EXPECT_EQ(map->size, 110);
    EXPECT_EQ(map->stamp, 1);
    for (int k = 0; k < 110; ++k) EXPECT_FALSE(map->IsPresent(k));
    int32_t* marks = map->marks;
    map->marks[7] = 1;
    // The entry just written equals the old stamp 1; moving the stamp to 2 makes it stale without
    // touching the array. The next user gets that stamp along with the same marks.
    map->Advance(1);
    pools.Put(map, 0, kHere, 2);
    MarkArray* again = pools.Get<MarkArray>(0, kHere, 3);
    EXPECT_EQ(again, map);
    EXPECT_EQ(again->marks, marks);
    EXPECT_EQ(again->stamp, 2);
    pools.Put(again, 0, kHere, 4);

    // A rebuild detaches and zeroes the marks arrays.
    pools.Resize(300, 50, 350);
    MarkArray* rebuilt = pools.Get<MarkArray>(0, kHere, 5);
    EXPECT_EQ(rebuilt->size, 330);
    EXPECT_EQ(rebuilt->stamp, 1);
    // The stamp starts again at 1, so an old entry of 1 left in the marks would equal it.
    for (int k = 0; k < 330; ++k) EXPECT_EQ(rebuilt->marks[k], 0);
    pools.Put(rebuilt, 0, kHere, 6);
}

TEST_F(MemPoolsTest, EveryElementTypeHasItsPools) {
    pools.Resize(20, 30, 50);
    // The argument serves only to name the type. The second Get must return the same array, which
    // shows that Put gave it back to the pool of that type.
    auto roundTrip = [&](auto sample) {
        using T = decltype(sample);
        T* array = pools.Get<T>(1, kHere, 1);
        EXPECT_NE(array, nullptr);
        pools.Put(array, 1, kHere, 2);
        EXPECT_EQ(pools.Get<T>(1, kHere, 3), array);
        pools.Put(array, 1, kHere, 4);
    };
    roundTrip(int32_t{});
    roundTrip(int64_t{});
    roundTrip(double{});
    roundTrip(char{});
    roundTrip(IdxPair<int32_t>{});
    roundTrip(IdxPair<char>{});
    roundTrip(IdxPair<uint64_t>{});
    roundTrip(IdxPair<int64_t>{});
    roundTrip(IdxPair<double>{});
    roundTrip(IdxTriplet<double>{});
    roundTrip(IdxFivelet<double>{});
    roundTrip(RowColElem{});
    roundTrip(static_cast<void*>(nullptr));
    roundTrip(BinaryHeapElem<int32_t>{});
    roundTrip(BinaryHeapElem<double>{});
    roundTrip(BinaryHeapElem<void*>{});

    // Plain Get already yields null pointers here. Category 2 has not served this type before, so
    // the block is a fresh one.
    void** pointers = pools.Get<void*>(2, kHere, 1);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(pointers[k], nullptr);
    pools.Put(pointers, 2, kHere, 2);
    double* zeros = pools.GetZero<double>(0, kHere, 1);
    for (int k = 0; k < 22; ++k) EXPECT_EQ(zeros[k], 0.0);
    pools.PutZero(zeros, 0, kHere, 2);
}

TEST(MemPoolsFailureTest, AnAllocationFailingThreeRoutinesDeepIsOutOfMemory) {
    CountingHeap::Reset();
    {
        Env env(nullptr, CountingHeap::Heap());
        MemPools& pools = *env.GetMemory();
        pools.Resize(100000, 10, 100010);
        // Resize came first because it allocates no arrays itself; the refusal therefore hits the
        // first Get.
        CountingHeap::Refuse(0);
        size_t records = 0;
        // The memory manager, the pool's growth and the pool's allocation.
        EXPECT_EQ(CodeOf([&] { pools.Get<double>(0, kHere, 1); }, &records), VnlRetSpace);
        EXPECT_EQ(records, 3u);
        const MemStatistics& statistics = pools.Manager().Statistics();
        // A failed request must leave no trace in the counts, not even in the maximum.
        EXPECT_EQ(statistics.CurAllocs(MemModuleTotal), 0);
        EXPECT_EQ(statistics.MaxAllocs(MemModuleTotal), 0);
        EXPECT_FALSE(pools.CheckInUse(0, false));
        // Everything works on afterwards: a resize, a request, a release.
        pools.Resize(50, 10, 60);
        double* array = pools.Get<double>(0, kHere, 2);
        ASSERT_NE(array, nullptr);
        // The last element: a need of 50 gives dimension 55.
        array[54] = 1.0;
        pools.Put(array, 0, kHere, 3);
        EXPECT_FALSE(pools.CheckInUse(0, false));
    }
    // Compared after the inner scope, when the Env has been destroyed and has returned its memory.
    EXPECT_EQ(CountingHeap::Allocations() - 1, CountingHeap::Releases());  // all but the refused one
    CountingHeap::Reset();
}

}  // namespace
}  // namespace mipsolver
