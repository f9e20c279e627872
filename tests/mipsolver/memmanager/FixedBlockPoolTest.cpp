#include <gtest/gtest.h>

#include <vector>

#include "ExcCapture.h"
#include "AllocationFailure.h"
#include "memmanager/FixedBlockPool.h"
#include "model/Exc.h"

namespace mipsolver {
namespace {

using test::CountingHeap;

// The chunk id that a block keeps in its first word, before the payload.
uint64_t chunkIdOf(const void* payload) {
    return *reinterpret_cast<const uint64_t*>(static_cast<const char*>(payload) - 8);
}

using test::CodeOf;

class FixedBlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountingHeap::Reset();
        pool.UseHeap(CountingHeap::Heap());
    }
    void TearDown() override { CountingHeap::Reset(); }

    // Takes `chunks` chunks of two blocks; allocation k (from 0) lies in chunk k / 2.
    std::vector<void*> fill(uint64_t chunks) {
        pool.Init(8, 2);
        std::vector<void*> payloads;
        for (uint64_t k = 0; k < 2 * chunks; ++k) payloads.push_back(pool.Alloc());
        return payloads;
    }

    FixedBlockPool pool;
};

TEST_F(FixedBlockPoolTest, APoolWithoutSizesHandsOutNothing) {
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(CountingHeap::Allocations(), 0u);
    pool.Free(nullptr);
    EXPECT_EQ(pool.BlocksOut(), 0u);
}

TEST_F(FixedBlockPoolTest, ANewChunkIsHandedOutFromItsLastBlockDown) {
    pool.Init(16, 4);
    EXPECT_EQ(pool.BlockSize(), 24u);
    char* previous = static_cast<char*>(pool.Alloc());
    for (int k = 1; k < 4; ++k) {
        char* next = static_cast<char*>(pool.Alloc());
        EXPECT_EQ(next, previous - 24);
        previous = next;
    }
    EXPECT_EQ(CountingHeap::Allocations(), 1u);
    pool.Alloc();
    EXPECT_EQ(CountingHeap::Allocations(), 2u);
    EXPECT_EQ(pool.BlocksOut(), 5u);
}

TEST_F(FixedBlockPoolTest, BlocksAreReusedLastReleasedFirst) {
    pool.Init(8, 10);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
}

TEST_F(FixedBlockPoolTest, EmptyChunksGoBackByTheTenPercentRule) {
    {
        // Two slots: never released.
        std::vector<void*> p = fill(2);
        for (void* payload : p) pool.Free(payload);
        EXPECT_EQ(pool.ChunksHeld(), 2u);
    }
    {
        // Three slots: one empty chunk is released at the free that empties it.
        std::vector<void*> p = fill(3);
        pool.Free(p[0]);
        EXPECT_EQ(pool.ChunksHeld(), 3u);
        pool.Free(p[1]);
        EXPECT_EQ(pool.ChunksHeld(), 2u);
        EXPECT_EQ(pool.ChunkSlots(), 3u);
        for (size_t k = 2; k < p.size(); ++k) pool.Free(p[k]);
    }
    {
        // Ten slots: the first empty chunk stays, the second releases both.
        std::vector<void*> p = fill(10);
        pool.Free(p[0]);
        pool.Free(p[1]);
        EXPECT_EQ(pool.ChunksHeld(), 10u);
        const uint64_t releases = CountingHeap::Releases();
        pool.Free(p[2]);
        pool.Free(p[3]);
        EXPECT_EQ(pool.ChunksHeld(), 8u);
        EXPECT_EQ(CountingHeap::Releases(), releases + 2);
        EXPECT_EQ(pool.ChunkSlots(), 10u);
        // Every chunk in use: the next block needs a chunk, which takes the id
        // released last.
        void* fresh = pool.Alloc();
        EXPECT_EQ(chunkIdOf(fresh), 1u);
        EXPECT_EQ(pool.ChunkSlots(), 10u);
        // The freed blocks of released chunks are never handed out again.
        EXPECT_EQ(chunkIdOf(pool.Alloc()), 1u);
        EXPECT_EQ(chunkIdOf(pool.Alloc()), 0u);
        for (size_t k = 4; k < p.size(); ++k) pool.Free(p[k]);
    }
}

TEST_F(FixedBlockPoolTest, InitWhileABlockIsOutIsALeak) {
    pool.Init(8, 4);
    void* out = pool.Alloc();
    try {
        pool.Init(16, 4);
        ADD_FAILURE() << "Init accepted a block still out";
    } catch (const Exc& error) {
        EXPECT_EQ(error.code, VnlRetSpaceLeak);
        EXPECT_EQ(TraceRecordCount(&error), 2u);
    }
    EXPECT_EQ(pool.BlockSize(), 16u);
    EXPECT_EQ(pool.BlocksOut(), 1u);
    pool.Free(out);
}

TEST_F(FixedBlockPoolTest, ARefusedChunkLeavesThePoolUnchanged) {
    pool.Init(8, 2);
    void* first = pool.Alloc();
    void* second = pool.Alloc();
    // Growing the bookkeeping fails before the chunk is taken.
    EXPECT_EQ(CodeOf([&] {
                  test::FailNewAfter(0);
                  pool.Alloc();
              }),
              VnlRetSpace);
    test::DisarmNewFailure();
    EXPECT_TRUE(test::NewFailed());
    CountingHeap::Refuse(0);
    EXPECT_EQ(CodeOf([&] { pool.Alloc(); }), VnlRetSpace);
    EXPECT_EQ(pool.BlocksOut(), 2u);
    EXPECT_EQ(pool.ChunksHeld(), 1u);
    EXPECT_EQ(CountingHeap::Allocations(), 2u);  // the chunk held and the refused call
    EXPECT_EQ(CountingHeap::Releases(), 0u);
    pool.Free(second);
    pool.Free(first);
    EXPECT_EQ(pool.Alloc(), first);
}

}  // namespace
}  // namespace mipsolver
