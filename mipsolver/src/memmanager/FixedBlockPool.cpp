#include "memmanager/FixedBlockPool.h"

#include <cstdlib>
#include <new>

#include "model/Exc.h"

namespace mipsolver {

const SystemHeap& CHeap() {
    static const SystemHeap heap{&std::malloc, &std::free};
    return heap;
}

FixedBlockPool::~FixedBlockPool() { Clear(); }

void FixedBlockPool::Init(uint64_t payloadSize, uint64_t blocksPerChunk) {
    Guarded([&] {
        if (blocksOut_ > 0) ThrowExc(VnlRetSpaceLeak);
        Clear();
        blockSize_ = payloadSize + 8;
        blocksPerChunk_ = blocksPerChunk;
        if (__builtin_mul_overflow(blockSize_, blocksPerChunk_, &chunkBytes_)) throw std::bad_alloc();
    });
}

void FixedBlockPool::Clear() {
    for (char* chunk : chunks_)
        if (chunk) heap_->release(chunk);
    std::vector<char*>().swap(chunks_);
    std::vector<uint64_t>().swap(freeChunkIds_);
    std::vector<uint64_t>().swap(useCounts_);
    std::vector<char*>().swap(freeBlocks_);
    emptyChunks_ = 0;
    blocksOut_ = 0;
}

void FixedBlockPool::GrowGuarded() {
    // The guard of the allocation around the guard of the growth, as every
    // routine of the solver guards its own body.
    Guarded([&] { Guarded([&] { Grow(); }); });
}

void FixedBlockPool::Grow() {
    // Everything that can fail comes before the pool changes.
    const uint64_t blocksHeld = blocksOut_ + freeBlocks_.size();
    if (freeBlocks_.capacity() < blocksHeld + blocksPerChunk_)
        freeBlocks_.reserve(std::max<uint64_t>(blocksHeld + blocksPerChunk_, 2 * freeBlocks_.capacity()));
    const bool reuseId = !freeChunkIds_.empty();
    if (!reuseId) {
        chunks_.reserve(chunks_.size() + 1);
        useCounts_.reserve(chunks_.size() + 1);
    }
    char* chunk = static_cast<char*>(heap_->allocate(chunkBytes_));
    if (!chunk) throw std::bad_alloc();

    uint64_t id;
    if (reuseId) {
        id = freeChunkIds_.back();
        freeChunkIds_.pop_back();
        chunks_[id] = chunk;
    } else {
        id = chunks_.size();
        chunks_.push_back(chunk);
        useCounts_.push_back(0);
    }
    // A block keeps its chunk for good, so its id word is written once. The
    // last block goes on top of the free list and is handed out first.
    for (uint64_t k = 0; k < blocksPerChunk_; ++k) {
        char* block = chunk + k * blockSize_;
        *reinterpret_cast<uint64_t*>(block) = id;
        freeBlocks_.push_back(block);
    }
    ++emptyChunks_;
}

void FixedBlockPool::ReleaseEmptyChunks() {
    // Room for the released ids first; without it the chunks are kept until a
    // later release, so that giving a block back never fails.
    try {
        freeChunkIds_.reserve(freeChunkIds_.size() + emptyChunks_);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Drop the free blocks of the chunks that go, keeping the order of the
    // others, while those chunks are still there to be read.
    size_t kept = 0;
    for (char* block : freeBlocks_) {
        const uint64_t chunk = *reinterpret_cast<const uint64_t*>(block);
        if (useCounts_[chunk] != 0) freeBlocks_[kept++] = block;
    }
    freeBlocks_.resize(kept);
    for (uint64_t id = 0; id < chunks_.size(); ++id) {
        if (useCounts_[id] == 0 && chunks_[id]) {
            freeChunkIds_.push_back(id);
            heap_->release(chunks_[id]);
            chunks_[id] = nullptr;
        }
    }
    emptyChunks_ = 0;
}

}  // namespace mipsolver
