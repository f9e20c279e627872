#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <vector>

#include "memmanager/MemManager.h"
#include "tools/BinaryHeapElem.h"

namespace mipsolver {

// What a block pool does to a block of T when it hands it out (Prepare) and
// when it takes it back (Destroy): nothing, unless a type says otherwise.
template <class T>
struct BlockPoolTraits {
    static void Prepare(T*) {}
    static void Destroy(T*) {}
};

// A heap's first element starts with key 0 and no handle.
template <class T>
struct BlockPoolTraits<BinaryHeapElem<T>> {
    static void Prepare(BinaryHeapElem<T>* block) { *block = BinaryHeapElem<T>{T(), nullptr}; }
    static void Destroy(BinaryHeapElem<T>*) {}
};

// A pool of blocks of elemsPerBlock elements of T, carved from chunks of
// blocksPerChunk blocks that it takes from a memory manager (module "Static
// Memory Pools") and gives back only all together. Blocks are reused last in,
// first out; a fresh chunk is handed out from its last block to its first.
template <class T>
class Memblockpool {
public:
    static constexpr const char* kFile = "src/memmanager/memblockpool";

    Memblockpool() = default;
    ~Memblockpool() { Clear(); }
    Memblockpool(const Memblockpool&) = delete;
    Memblockpool& operator=(const Memblockpool&) = delete;

    // Binds the pool to its memory manager; with zeroInit its chunks arrive
    // zero-filled. Chunks already taken are not touched.
    void Init(MemManager* memManager, bool zeroInit) {
        memManager_ = memManager;
        zeroInit_ = zeroInit;
    }

    // Blocks carved so far, free or handed out.
    uint64_t Size() const { return chunks_.size() * blocksPerChunk_; }

    // Block i of 0 .. Size() - 1; names every block exactly once only while no
    // block is handed out.
    T* GetBlock(uint64_t i) const {
        assert(i < freeBlocks_.size());
        return freeBlocks_[i];
    }

    // Whether a block is handed out.
    bool InUse() const { return blocksOut_ > 0; }

    uint64_t ElemsPerBlock() const { return elemsPerBlock_; }
    uint64_t BlocksPerChunk() const { return blocksPerChunk_; }

    // One block, or null while the sizes are 0. A chunk that cannot be taken
    // raises VnlRetSpace and leaves the pool unchanged.
    T* Alloc() {
        if (freeBlocks_.empty()) {
            if (elemsPerBlock_ == 0 || blocksPerChunk_ == 0) return nullptr;
            // The guard of Alloc around the guard of Grow.
            Guarded([&] { Guarded([&] { Grow(); }); });
        }
        T* block = freeBlocks_.back();
        freeBlocks_.pop_back();
        ++blocksOut_;
        BlockPoolTraits<T>::Prepare(block);
        return block;
    }

    // Gives a block of this pool back; null is ignored. Takes no memory.
    void Free(T* block) {
        if (!block) return;
        assert(blocksOut_ > 0);
        BlockPoolTraits<T>::Destroy(block);
        freeBlocks_.push_back(block);  // within the capacity that Grow secured
        --blocksOut_;
    }

    // Gives every chunk back to the memory manager and forgets every block,
    // handed-out ones included; the sizes and the binding stay.
    void Clear() {
        for (T* chunk : chunks_) FreeChunk(chunk);
        chunks_.clear();
        freeBlocks_.clear();
        blocksOut_ = 0;
    }

    // Sets the sizes after giving every chunk back; VnlRetSpaceLeak while a
    // block is handed out, and then nothing changes. The next Alloc takes the
    // first chunk under the new sizes.
    void Reset(uint64_t elemsPerBlock, uint64_t blocksPerChunk) {
        Guarded([&] {
            if (InUse()) ThrowExc(VnlRetSpaceLeak);
            Clear();
            elemsPerBlock_ = elemsPerBlock;
            blocksPerChunk_ = blocksPerChunk;
        });
    }

private:
    void Grow() {
        uint64_t elements;
        if (__builtin_mul_overflow(elemsPerBlock_, blocksPerChunk_, &elements)) throw std::bad_alloc();
        // Room for the chunk's address and for its blocks on the free list
        // first, so that nothing has changed if either fails.
        const uint64_t blocks = Size() + blocksPerChunk_;
        if (freeBlocks_.capacity() < blocks)
            freeBlocks_.reserve(std::max<uint64_t>(blocks, 2 * freeBlocks_.capacity()));
        // The chunk list grows geometrically, so that growing the pool by a
        // block takes one allocation, the chunk's, as a rule.
        if (chunks_.size() == chunks_.capacity()) chunks_.reserve(std::max<size_t>(8, 2 * chunks_.size()));
        T* chunk = zeroInit_ ? memManager_->AllocateZero<T>(elements, kFile, 338, MemModuleStaticMemoryPools)
                             : memManager_->Allocate<T>(elements, kFile, 344, MemModuleStaticMemoryPools);
        chunks_.push_back(chunk);
        for (uint64_t k = 0; k < blocksPerChunk_; ++k) freeBlocks_.push_back(chunk + k * elemsPerBlock_);
    }

    void FreeChunk(T* chunk) {
        if (zeroInit_)
            memManager_->DeallocateZero<T>(chunk, kFile, 311, MemModuleStaticMemoryPools);
        else
            memManager_->Deallocate<T>(chunk, kFile, 317, MemModuleStaticMemoryPools);
    }

    MemManager* memManager_ = nullptr;
    std::vector<T*> chunks_;
    uint64_t elemsPerBlock_ = 0;
    uint64_t blocksPerChunk_ = 0;
    bool zeroInit_ = false;
    // The free list: the free blocks, the one handed out next on top. Its
    // capacity covers every block carved, so Free never allocates.
    std::vector<T*> freeBlocks_;
    uint64_t blocksOut_ = 0;
};

}  // namespace mipsolver
