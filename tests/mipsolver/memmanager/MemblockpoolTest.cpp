/*
 * Checks Memblockpool, which cuts chunks from a MemManager into blocks of equal length and keeps
 * freed blocks for reuse. A pool needs Init and then Reset, with the elements per block and the
 * blocks per chunk, before Alloc returns anything but null. The tests watch chunks through the
 * manager's counts and blocks through their addresses. They also cover growth, clearing, a refused
 * Reset and a chunk that cannot be recorded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "ExcCapture.h"
#include "AllocationFailure.h"
#include "memmanager/Memblockpool.h"

namespace mipsolver {
namespace {

using test::CodeOf;

class MemblockpoolTest : public ::testing::Test {
protected:
    int64_t poolBytes() const { return manager.Statistics().CurBytes(MemModuleStaticMemoryPools); }
    int64_t poolChunks() const { return manager.Statistics().CurAllocs(MemModuleStaticMemoryPools); }

    // Pools are locals of the test bodies, so they are gone before the manager they draw from.
    MemManager manager{nullptr};
};

TEST_F(MemblockpoolTest, AnUnsizedPoolHandsOutNothing) {
    Memblockpool<int> pool;
    pool.Init(&manager, false);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_FALSE(pool.InUse());
    EXPECT_EQ(poolChunks(), 0);
    // A block length of 0 counts as unsized, whatever the number of blocks per chunk.
    pool.Reset(0, 5);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST_F(MemblockpoolTest, BlocksComeFromTheEndOfAChunkAndAreReusedLastInFirstOut) {
    Memblockpool<double> pool;
    pool.Init(&manager, false);
    // A chunk holds 4 blocks of 3 doubles, 12 in all. Blocks are handed out from offset 9 down to
    // 0, so the fourth one is the start of the chunk and the fifth needs a second chunk.
    pool.Reset(3, 4);
    double* blocks[4];
    for (double*& block : blocks) block = pool.Alloc();
    EXPECT_EQ(poolChunks(), 1);
    EXPECT_EQ(poolBytes(), static_cast<int64_t>(12 * sizeof(double) + 8 + MemManager::kClassOverhead));
    const double* chunk = blocks[3];
    EXPECT_EQ(blocks[0], chunk + 9);
    EXPECT_EQ(blocks[1], chunk + 6);
    EXPECT_EQ(blocks[2], chunk + 3);
    double* fifth = pool.Alloc();
    EXPECT_EQ(poolChunks(), 2);
    // Size counts the blocks of both chunks, including the three not handed out yet.
    EXPECT_EQ(pool.Size(), 8u);

    pool.Free(blocks[1]);
    EXPECT_EQ(pool.Alloc(), blocks[1]);
    pool.Free(blocks[1]);
    pool.Free(fifth);
    EXPECT_EQ(pool.Alloc(), fifth);
    EXPECT_EQ(pool.Alloc(), blocks[1]);
    // Freeing null is ignored and must not put a null block on the free list.
    pool.Free(nullptr);
    EXPECT_TRUE(pool.InUse());
}

TEST_F(MemblockpoolTest, WithNoBlockOutEveryBlockIsNamedOnce) {
    Memblockpool<int> pool;
    pool.Init(&manager, false);
    pool.Reset(2, 3);
    std::vector<int*> out;
    for (int k = 0; k < 7; ++k) out.push_back(pool.Alloc());  // three chunks, the last one in part
    // GetBlock is used only after all blocks are back. It must then also name the two blocks of
    // the third chunk that were never handed out: 3 * 3 = 9.
    for (int* block : out) pool.Free(block);
    EXPECT_FALSE(pool.InUse());
    ASSERT_EQ(pool.Size(), 9u);
    std::set<int*> named;
    for (uint64_t i = 0; i < pool.Size(); ++i) named.insert(pool.GetBlock(i));
    EXPECT_EQ(named.size(), 9u);
    for (int* block : out) EXPECT_EQ(named.count(block), 1u);
}

TEST_F(MemblockpoolTest, HeapElementsStartWithAnEmptyFirstElement) {
    Memblockpool<BinaryHeapElem<double>> pool;
    pool.Init(&manager, false);
    pool.Reset(10, 1);
    BinaryHeapElem<double>* block = pool.Alloc();
    void* handles[10];
    for (int k = 0; k < 10; ++k) block[k] = {k + 0.5, &handles[k]};
    pool.Free(block);
    ASSERT_EQ(pool.Alloc(), block);
    // Only element 0 is emptied when a block is reused; elements 1 to 9 keep what the last user
    // wrote, so callers cannot expect a cleared block.
    EXPECT_EQ(block[0].key, 0.0);
    EXPECT_EQ(block[0].handle, nullptr);
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(block[k].key, k + 0.5);
        EXPECT_EQ(block[k].handle, &handles[k]);
    }
}

TEST_F(MemblockpoolTest, ZeroFilledChunksAndTheirSourceLines) {
    std::ostringstream trace;
    manager.SetTrace(&trace);
    {
        // The inner scope destroys both pools while the trace is still attached, so their releases
        // are in the text as well.
        Memblockpool<int> zero;
        zero.Init(&manager, true);
        zero.Reset(4, 2);
        int* block = zero.Alloc();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(block[k], 0);
        zero.Free(block);
        Memblockpool<int> plain;
        plain.Init(&manager, false);
        plain.Reset(4, 2);
        plain.Free(plain.Alloc());
    }
    // The manager outlives the local stream and must not keep a pointer to it.
    manager.SetTrace(nullptr);
    const std::string text = trace.str();
    // File names and line numbers are compared as literal text, so changing what the pool reports
    // to the manager breaks these checks.
    EXPECT_NE(text.find("filename = src/memmanager/memblockpool line = 338"), std::string::npos);
    EXPECT_NE(text.find("filename = src/memmanager/memblockpool line = 311"), std::string::npos);
    EXPECT_NE(text.find("filename = src/memmanager/memblockpool line = 344"), std::string::npos);
    EXPECT_NE(text.find("filename = src/memmanager/memblockpool line = 317"), std::string::npos);
    EXPECT_NE(text.find("stat = 18"), std::string::npos);
}

TEST_F(MemblockpoolTest, GrowingWhileBlocksAreOutKeepsEveryBlockAccountedFor) {
    Memblockpool<char> pool;
    pool.Init(&manager, false);
    // One block per chunk, so 40 requests make 40 chunks.
    pool.Reset(8, 1);
    std::vector<char*> out;
    for (int k = 0; k < 40; ++k) out.push_back(pool.Alloc());  // the free list grows many times
    std::set<char*> distinct(out.begin(), out.end());
    EXPECT_EQ(distinct.size(), 40u);
    for (size_t k = 0; k < out.size(); k += 2) pool.Free(out[k]);
    // All 20 must come from the blocks just freed, without a new chunk. A block lost while the
    // free list grew would show here or in the chunk count.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(distinct.count(pool.Alloc()), 1u);
    EXPECT_EQ(poolChunks(), 40);
    // Forty blocks are out at this point: Clear releases the chunks regardless, where Reset would
    // throw. Pointers into them are invalid afterwards.
    pool.Clear();
    EXPECT_EQ(poolChunks(), 0);
}

TEST_F(MemblockpoolTest, ResetRefusesWhileABlockIsOutAndReleasesEveryChunkOtherwise) {
    Memblockpool<int> pool;
    pool.Init(&manager, false);
    pool.Reset(5, 2);
    int* block = pool.Alloc();
    size_t records = 0;
    // The refusal comes before any change: block length and chunk stay as they were, and the block
    // can still be freed.
    EXPECT_EQ(CodeOf([&] { pool.Reset(7, 1); }, &records), VnlRetSpaceLeak);
    EXPECT_EQ(records, 2u);
    EXPECT_EQ(pool.ElemsPerBlock(), 5u);
    EXPECT_EQ(poolChunks(), 1);
    pool.Free(block);

    pool.Reset(5, 2);  // the same sizes still release every chunk
    EXPECT_EQ(poolChunks(), 0);
    EXPECT_EQ(pool.Size(), 0u);
    pool.Reset(7, 1);
    pool.Alloc();
    EXPECT_EQ(poolBytes(), static_cast<int64_t>(7 * sizeof(int) + 8 + MemManager::kClassOverhead));
    pool.Clear();
    // Clear keeps the sizes, so Alloc works again without a Reset.
    EXPECT_EQ(pool.ElemsPerBlock(), 7u);
    EXPECT_EQ(poolChunks(), 0);
    EXPECT_NE(pool.Alloc(), nullptr);
}

TEST_F(MemblockpoolTest, AChunkThatCannotBeRecordedLeavesNothingBehind) {
    Memblockpool<double> pool;
    pool.Init(&manager, false);
    // With one block per chunk, the second Alloc has to fetch a chunk and record it, which is
    // where the failure strikes.
    pool.Reset(100, 1);
    double* first = pool.Alloc();
    test::FailNewAfter(0);
    size_t records = 0;
    EXPECT_EQ(CodeOf([&] { pool.Alloc(); }, &records), VnlRetSpace);
    // Disarmed before the checks, so that nothing else that uses new can run into the failure.
    test::DisarmNewFailure();
    EXPECT_TRUE(test::NewFailed());
    EXPECT_EQ(records, 2u);
    // The chunk without a record went back to the manager, and Size does not count it; the next
    // Alloc starts from a consistent pool.
    EXPECT_EQ(poolChunks(), 1);
    EXPECT_EQ(pool.Size(), 1u);
    double* second = pool.Alloc();
    EXPECT_NE(second, nullptr);
    pool.Free(second);
    pool.Free(first);
    EXPECT_FALSE(pool.InUse());
}

}  // namespace
}  // namespace mipsolver
