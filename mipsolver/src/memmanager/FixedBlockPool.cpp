#include "memmanager/FixedBlockPool.h"

#include <algorithm>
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
        if (BlocksOut() > 0) ThrowExc(VnlRetSpaceLeak);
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
    counting_ = false;
    freeBlocks_.reset();
    freeCount_ = 0;
    freeCapacity_ = 0;
    emptyChunks_ = 0;
    carveStart_ = nullptr;
    carveLeft_ = 0;
}

char* FixedBlockPool::Carve() {
    if (carveLeft_ == 0) {
        if (chunkBytes_ == 0) return nullptr;
        // The guard of the allocation around the guard of the growth, as every
        // routine of the solver guards its own body.
        Guarded([&] { Guarded([&] { Grow(); }); });
    }
    char* block = carveStart_ + --carveLeft_ * blockSize_;
    // A block keeps its chunk for good: its id word is written once.
    *reinterpret_cast<uint64_t*>(block) = carveChunk_;
    if (counting_ && useCounts_[carveChunk_]++ == 0) --emptyChunks_;
    return block;
}

void FixedBlockPool::Grow() {
    // Everything that can fail comes before the pool changes. The free list
    // gets room for every block of the new chunk.
    const uint64_t carved = ChunksHeld() * blocksPerChunk_;
    if (freeCapacity_ < carved + blocksPerChunk_) {
        const uint64_t capacity = std::max<uint64_t>(carved + blocksPerChunk_, 2 * freeCapacity_);
        std::unique_ptr<char*[]> larger(new char*[capacity]);
        std::copy(freeBlocks_.get(), freeBlocks_.get() + freeCount_, larger.get());
        freeBlocks_ = std::move(larger);
        freeCapacity_ = capacity;
    }
    const bool reuseId = !freeChunkIds_.empty();
    if (!reuseId) {
        chunks_.reserve(chunks_.size() + 1);
        useCounts_.reserve(chunks_.size() + 1);
        if (!counting_ && chunks_.size() + 1 >= 3) StartCounting();
    }
    char* chunk = static_cast<char*>(heap_->allocate(chunkBytes_));
    if (!chunk) throw std::bad_alloc();

    if (reuseId) {
        carveChunk_ = freeChunkIds_.back();
        freeChunkIds_.pop_back();
        chunks_[carveChunk_] = chunk;
    } else {
        carveChunk_ = chunks_.size();
        chunks_.push_back(chunk);
        useCounts_.push_back(0);
    }
    carveStart_ = chunk;
    carveLeft_ = blocksPerChunk_;
    if (counting_) ++emptyChunks_;
}

void FixedBlockPool::StartCounting() {
    // Every chunk held is carved whole but the last, whose carved blocks end
    // at its start; the blocks out are those carved and not on the free list.
    useCounts_.assign(chunks_.size(), blocksPerChunk_);
    if (!useCounts_.empty()) useCounts_.back() -= carveLeft_;
    for (uint64_t k = 0; k < freeCount_; ++k) --useCounts_[*reinterpret_cast<const uint64_t*>(freeBlocks_[k])];
    emptyChunks_ = static_cast<uint64_t>(std::count(useCounts_.begin(), useCounts_.end(), uint64_t{0}));
    counting_ = true;
}

void FixedBlockPool::ReleaseIfManyEmpty() {
    const double slots = static_cast<double>(chunks_.size());
    if (static_cast<double>(emptyChunks_) > 0.1 * slots) ReleaseEmptyChunks();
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
    uint64_t kept = 0;
    for (uint64_t k = 0; k < freeCount_; ++k) {
        char* block = freeBlocks_[k];
        if (useCounts_[*reinterpret_cast<const uint64_t*>(block)] != 0) freeBlocks_[kept++] = block;
    }
    freeCount_ = kept;
    for (uint64_t id = 0; id < chunks_.size(); ++id) {
        if (useCounts_[id] == 0 && chunks_[id]) {
            if (id == carveChunk_) carveLeft_ = 0;
            freeChunkIds_.push_back(id);
            heap_->release(chunks_[id]);
            chunks_[id] = nullptr;
        }
    }
    emptyChunks_ = 0;
}

}  // namespace mipsolver
