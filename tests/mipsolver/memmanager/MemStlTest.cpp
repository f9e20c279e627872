/*
 * Checks that standard containers using MemStl draw their storage from a MemManager and are
 * counted under the module given to their allocator. Most tests build containers or raw allocators
 * on the fixture's manager and compare its current counts, which must return to zero in total once
 * the storage is released. The rest cover a missing manager, swaps between modules, zero filling
 * and shrinkOversizedVector.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "memmanager/MemStl.h"

namespace mipsolver {
namespace {

class MemStlTest : public ::testing::Test {
protected:
    int64_t bytes(MemModule module) const { return manager.Statistics().CurBytes(module); }
    int64_t requests(MemModule module) const { return manager.Statistics().CurAllocs(module); }

    // Containers are locals of the test bodies, so they release their storage before this manager
    // is destroyed.
    MemManager manager{nullptr};
};

TEST_F(MemStlTest, ContainersAreCountedUnderTheirModule) {
    {
        MemVector<int> v(MemStl<int>(&manager, MemModuleMipCuts));
        for (int k = 0; k < 100; ++k) v.push_back(k);
        // Growth replaced the buffer several times, but these are current counts: just the last
        // buffer remains.
        EXPECT_EQ(requests(MemModuleMipCuts), 1);
        EXPECT_EQ(bytes(MemModuleMipCuts), static_cast<int64_t>(v.capacity() * sizeof(int) + 8));
        std::map<int, double, std::less<int>, MemStl<std::pair<const int, double>>> m(
            MemStl<std::pair<const int, double>>(&manager, MemModuleNames));
        for (int k = 0; k < 10; ++k) m[k] = k;
        // One request per map node; the allocator is rebound from the pair to the node type.
        EXPECT_EQ(requests(MemModuleNames), 10);
    }
    EXPECT_EQ(requests(MemModuleTotal), 0);
    EXPECT_EQ(bytes(MemModuleTotal), 0);
}

TEST_F(MemStlTest, ZeroCountsAndNullReleasesDoNothing) {
    MemStl<double> allocator(&manager, 3);
    EXPECT_EQ(allocator.allocate(0), nullptr);
    // If this were counted as a release, the total below would be -1.
    allocator.deallocate(nullptr, 0);
    EXPECT_EQ(requests(MemModuleTotal), 0);
}

TEST_F(MemStlTest, AnAllocatorWithoutManagerIsAnInternalError) {
    // Default construction succeeds; the error comes with the first request. The default MemVector
    // below behaves alike and throws on its first push_back.
    MemStl<int> none;
    try {
        none.allocate(1);
        ADD_FAILURE() << "allocated without a manager";
    } catch (const Exc& error) {
        EXPECT_EQ(error.code, VnlRetPosBug);
        EXPECT_EQ(TraceRecordCount(&error), 1u);
    }
    MemVector<int> v;
    EXPECT_THROW(v.push_back(1), Exc);
}

TEST_F(MemStlTest, SwapsExchangeStorageAndKeepModules) {
    MemVector<int> a(50, 1, MemStl<int>(&manager, 1));
    MemVector<int> b(MemStl<int>(&manager, 2));
    // Allocators of one manager compare equal even when their modules differ. The swap needs this,
    // because it exchanges the buffers while the allocators stay where they are.
    EXPECT_TRUE(a.get_allocator() == b.get_allocator());
    const int* storage = a.data();
    a.swap(b);
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b.get_allocator().Module(), 2);
    EXPECT_EQ(a.get_allocator().Module(), 1);
    // Charged to module 1, counted out of module 2 that frees it.
    b = MemVector<int>(MemStl<int>(&manager, 2));
    // Drops capacity the assignment may have kept, so the counts below do not depend on how it was
    // done.
    b.shrink_to_fit();
    EXPECT_EQ(requests(1), 1);
    // A release is subtracted from the module of the allocator that makes it. Counts per module
    // can thus go negative after a swap, while the total stays right.
    EXPECT_EQ(requests(2), -1);
    EXPECT_EQ(requests(MemModuleTotal), 0);
}

TEST_F(MemStlTest, RequestsBeyondTheLargestSizeAreLengthErrors) {
    MemVector<double> v(MemStl<double>(&manager, 0));
    // The vector itself refuses this size before asking the allocator.
    EXPECT_THROW(v.reserve(v.max_size() + 1), std::length_error);
}

TEST_F(MemStlTest, TheZeroFillingAllocatorHandsOutZeros) {
    MemStlZero<int> allocator(&manager, 0);
    int* p = allocator.allocate(7);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p[k], 0);
    p[3] = 9;
    allocator.deallocate(p, 7);
    // The manager may return the memory that held the 9, so zeros must be written on every
    // allocation, not just on fresh memory.
    int* again = allocator.allocate(7);
    EXPECT_EQ(again[3], 0);
    allocator.deallocate(again, 7);
    EXPECT_EQ(requests(MemModuleTotal), 0);
}

TEST_F(MemStlTest, ShrinkOversizedVector) {
    struct Case {
        const char* name;
        size_t size;
        size_t capacity;
        int32_t n;
        size_t expectedSize;
        size_t expectedCapacity;
    };
    const Case cases[] = {
        {"n 0 releases everything", 30, 30, 0, 0, 0},
        {"empty and without storage", 0, 0, 0, 0, 0},
        {"capacity at the trigger", 100, 120, 100, 100, 120},
        {"capacity above the trigger", 100, 121, 100, 100, 105},
        {"small n fits exactly", 10, 40, 10, 10, 10},
        {"shorter vector, shrunk", 50, 200, 100, 100, 105},
        {"shorter vector, kept", 50, 110, 100, 50, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemVector<int> v(MemStl<int>(&manager, 0));
        v.reserve(c.capacity);
        for (size_t k = 0; k < c.size; ++k) v.push_back(static_cast<int>(k) + 1);
        // Shrinks only when the capacity exceeds 1.2 * n, then to 1.05 * n cut to an integer: for
        // n = 100, 120 stays and 121 becomes 105; for n = 10, 10.5 becomes 10. Shrinking also
        // lengthens a shorter vector to n with zeros, whereas a kept one retains its size of 50.
        shrinkOversizedVector(v, c.n, 1.2, 1.05);
        EXPECT_EQ(v.size(), c.expectedSize);
        EXPECT_EQ(v.capacity(), c.expectedCapacity);
        for (size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k], k < c.size ? static_cast<int>(k) + 1 : 0);
    }
    EXPECT_EQ(requests(MemModuleTotal), 0);
}

TEST_F(MemStlTest, ShrinkWithAFillValue) {
    MemVector<double> v(MemStl<double>(&manager, 0));
    v.reserve(100);
    v.assign(10, 2.0);
    // Capacity 100 is above 1.0 * 20, so it becomes 1.5 * 20 = 30 and the size 20. The fill value
    // does not reach the new elements 10 to 19, which are zero.
    shrinkOversizedVector(v, 20, 1.0, 1.5, -1.0);
    EXPECT_EQ(v.size(), 20u);
    EXPECT_EQ(v.capacity(), 30u);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], 2.0);
    for (int k = 10; k < 20; ++k) EXPECT_EQ(v[k], 0.0);
    // The spare slots beyond the size hold the fill value.
    for (int k = 20; k < 30; ++k) EXPECT_EQ(v.data()[k], -1.0);
}

}  // namespace
}  // namespace mipsolver
