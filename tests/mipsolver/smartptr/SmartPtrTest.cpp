/*
 * Checks that holders take arrays from the memory of an environment and give them back when they
 * end, also when an exception ends them. Most tests see this from outside: they ask the same
 * category again and compare pointers, or ask whether anything is still in use. SmartArray is
 * checked through the allocation statistics and the trace of the memory manager instead.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "AllocationFailure.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {
namespace {

constexpr const char* kHere = "SmartPtrTest";

class SmartPtrTest : public ::testing::Test {
protected:
    // The arrays are a tenth longer than the dimension: category 1 with 50 has 55 entries, and
    // category 0 with 100 is read up to entry 109 below.
    void SetUp() override { env.GetMemory()->Resize(100, 50, 150); }
    // True while an array of category 0, 1 or 2 is still out.
    bool anyOut() {
        for (int32_t c = 0; c < 3; ++c)
            if (env.GetMemory()->CheckInUse(c, false)) return true;
        return false;
    }

    Env env{nullptr};
};

TEST_F(SmartPtrTest, AHolderGivesItsArrayBackWhenItEnds) {
    double* first;
    {
        SmartPtr<double> holder(env, 1, kHere, 1);
        first = holder.Get();
        ASSERT_NE(first, nullptr);
        // The last of the 55 entries.
        holder[54] = 3.0;
        EXPECT_TRUE(anyOut());
    }
    EXPECT_FALSE(anyOut());
    SmartPtr<double> next(env, 1, kHere, 2);
    EXPECT_EQ(next.Get(), first);
}

TEST_F(SmartPtrTest, AnErrorPassingThroughGivesTheArrayBack) {
    try {
        SmartPtr<int32_t> holder(env, 0, kHere, 1);
        // Unwinding the stack destroys the holder before the handler runs; the handler is empty
        // because only the returned array matters.
        ThrowExc(VnlRetNan);
    } catch (const Exc&) {
    }
    EXPECT_FALSE(anyOut());
}

TEST_F(SmartPtrTest, ACategoryOfDimensionZeroHoldsNull) {
    // A new environment that was never resized, since the one of the fixture has nonzero
    // dimensions.
    Env empty(nullptr);
    SmartPtr<int32_t> holder(empty, 0, kHere, 1);
    EXPECT_EQ(holder.Get(), nullptr);
}

TEST_F(SmartPtrTest, NestedHoldersGoBackLastTakenFirst) {
    int32_t* outer;
    int32_t* inner;
    {
        SmartPtr<int32_t> a(env, 2, kHere, 1);
        outer = a.Get();
        {
            SmartPtr<int32_t> b(env, 2, kHere, 2);
            inner = b.Get();
        }
        // The array of b went back last while a still holds its own, so c gets that one.
        SmartPtr<int32_t> c(env, 2, kHere, 3);
        EXPECT_EQ(c.Get(), inner);
    }
    // c ended before a, in reverse order of declaration, so the array of a was returned last and
    // comes out first.
    SmartPtr<int32_t> d(env, 2, kHere, 4);
    EXPECT_EQ(d.Get(), outer);
}

TEST_F(SmartPtrTest, ZeroHoldersReadZero) {
    {
        SmartPtrZero<double> holder(env, 0, kHere, 1);
        // Covers the whole array. A zero holder relies on its users to leave zeros behind, as the
        // two writes below do.
        for (int k = 0; k < 110; ++k) EXPECT_EQ(holder[k], 0.0);
        holder[5] = 2.0;
        holder[5] = 0.0;  // its user clears what it set
    }
    SmartPtrZero<double> again(env, 0, kHere, 2);
    for (int k = 0; k < 110; ++k) EXPECT_EQ(again[k], 0.0);
}

TEST_F(SmartPtrTest, AdoptExchangesArraysOfOnePool) {
    // Taken without a holder, so the test itself must put it back unless a holder adopts it.
    IdxPair<double>* kept = env.GetMemory()->Get<IdxPair<double>>(0, kHere, 1);
    IdxPair<double>* first;
    {
        SmartPtr<IdxPair<double>> holder(env, 0, kHere, 2);
        first = holder.Get();
        holder.Adopt(kept);
    }
    // The holder gave back the adopted array; its first one stays with us.
    EXPECT_TRUE(env.GetMemory()->CheckInUse(0, false));
    EXPECT_EQ(env.GetMemory()->Get<IdxPair<double>>(0, kHere, 3), kept);
    env.GetMemory()->Put(kept, 0, kHere, 4);
    env.GetMemory()->Put(first, 0, kHere, 5);
    EXPECT_FALSE(anyOut());
}

TEST_F(SmartPtrTest, MarkArrayHolders) {
    MarkArray* map;
    int32_t* marks;
    {
        SmartPtr<MarkArray> holder(env, 1, kHere, 1);
        map = holder.Get();
        marks = holder->marks;
        EXPECT_EQ(holder->size, 55);
        holder->Advance(3);
    }
    // The stamp survives the return to the pool, so a new holder must not expect a fresh one.
    SmartPtr<MarkArray> again(env, 1, kHere, 2);
    EXPECT_EQ(again.Get(), map);
    EXPECT_EQ(again->marks, marks);
    EXPECT_EQ(again->stamp, 4);
}

TEST_F(SmartPtrTest, CountedArrays) {
    std::ostringstream trace;
    MemManager& manager = env.GetMemory()->Manager();
    {
        SmartArray<int32_t> ints(env, MemModuleApi, 5, kHere, 1);
        EXPECT_EQ(ints.Count(), 5u);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(ints[k], 0);
        EXPECT_EQ(manager.Statistics().CurAllocs(MemModuleApi), 1);
        // The trace is on for this one call only, so the text holds a single release and a single
        // allocation.
        manager.SetTrace(&trace);
        ints.Allocate(7, kHere, 2);  // the old array goes first
        manager.SetTrace(nullptr);
        EXPECT_EQ(ints.Count(), 7u);
        SmartArray<IdxPair<double>> pairs(env, MemModuleApi, 5, kHere, 3);
        EXPECT_EQ(pairs.Count(), 5u);
        SmartArray<double> empty(env, MemModuleApi);
        EXPECT_EQ(empty.Get(), nullptr);
        EXPECT_EQ(empty.Count(), 0u);
        empty.Allocate(0, kHere, 4);
        EXPECT_EQ(empty.Get(), nullptr);
        empty.Free();
        EXPECT_EQ(empty.Count(), 0u);
    }
    EXPECT_EQ(manager.Statistics().CurAllocs(MemModuleApi), 0);
    const std::string text = trace.str();
    // The search is case sensitive and includes the padding, so the second pattern cannot match
    // inside the first.
    const size_t release = text.find("Deallocate : ");
    const size_t allocate = text.find("Allocate     : ");
    ASSERT_NE(release, std::string::npos);
    ASSERT_NE(allocate, std::string::npos);
    EXPECT_LT(release, allocate);
    EXPECT_NE(text.find("filename = src/smartptr/smartptr line = 65"), std::string::npos);
    EXPECT_NE(text.find("filename = SmartPtrTest line = 2"), std::string::npos);
}

TEST(SmartPtrFailureTest, AHolderWhoseArrayCannotBeTakenHoldsNothing) {
    test::CountingHeap::Reset();
    Env env(nullptr, test::CountingHeap::Heap());
    env.GetMemory()->Resize(1000, 10, 1010);
    // Set after the environment is built and sized, so that the refusal meets the array of the
    // holder and not the setup.
    test::CountingHeap::Refuse(0);
    try {
        SmartPtr<double> holder(env, 0, kHere, 1);
        ADD_FAILURE() << "the holder was built";
    } catch (const Exc& error) {
        EXPECT_EQ(error.code, VnlRetSpace);
        // One record more than for the SmartArray below.
        EXPECT_EQ(TraceRecordCount(&error), 3u);
    }
    EXPECT_FALSE(env.GetMemory()->CheckInUse(0, false));
    test::CountingHeap::Refuse(0);
    try {
        SmartArray<double> array(env, MemModuleApi, 1000, kHere, 1);
        ADD_FAILURE() << "the array was built";
    } catch (const Exc& error) {
        EXPECT_EQ(error.code, VnlRetSpace);
        EXPECT_EQ(TraceRecordCount(&error), 2u);
    }
    EXPECT_EQ(env.GetMemory()->Manager().Statistics().CurAllocs(MemModuleTotal), 0);
    // The heap is controlled through static calls, so its state would otherwise reach other tests.
    test::CountingHeap::Reset();
}

}  // namespace
}  // namespace mipsolver
