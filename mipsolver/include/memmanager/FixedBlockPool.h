#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "memmanager/SystemHeap.h"

namespace mipsolver {

// One size class of the memory manager: blocks of one fixed size carved out of
// chunks taken from the C heap, handed out and taken back in constant time,
// reused last released first out. A block is a 64-bit word holding the id of
// its chunk, followed by the payload that the pool hands out. A new chunk is
// carved on demand from its last block down. Chunks that have become empty go
// back to the C heap once they are more than a tenth of at least three chunk
// slots; the blocks out of each chunk are counted from the third slot on, since
// fewer slots never release a chunk.
class FixedBlockPool {
public:
    FixedBlockPool() = default;
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // The heap that chunks come from (the C heap unless set).
    void UseHeap(const SystemHeap& heap) { heap_ = &heap; }

    // Frees every chunk and sets the sizes; VnlRetSpaceLeak while a block is
    // handed out, and then nothing changes.
    void Init(uint64_t payloadSize, uint64_t blocksPerChunk);

    // A payload address, or null while the pool has no sizes. A chunk the heap
    // refuses raises VnlRetSpace and leaves the pool unchanged.
    void* Alloc() {
        char* block;
        if (freeCount_ > 0) {
            block = freeBlocks_[--freeCount_];
            if (counting_) {
                const uint64_t chunk = *reinterpret_cast<const uint64_t*>(block);
                if (useCounts_[chunk]++ == 0) --emptyChunks_;
            }
        } else {
            block = Carve();
            if (!block) return nullptr;
        }
        return block + 8;
    }

    // Takes a payload back; null does nothing. Takes no memory.
    void Free(void* payload) {
        if (!payload) return;
        char* block = static_cast<char*>(payload) - 8;
        freeBlocks_[freeCount_++] = block;  // the free list holds room for every block carved
        if (counting_) {
            const uint64_t chunk = *reinterpret_cast<const uint64_t*>(block);
            if (--useCounts_[chunk] == 0) {
                ++emptyChunks_;
                ReleaseIfManyEmpty();
            }
        }
    }

    // Frees every chunk, handed-out blocks included, and forgets every block;
    // the sizes stay.
    void Clear();

    uint64_t BlockSize() const { return blockSize_; }
    uint64_t BlocksPerChunk() const { return blocksPerChunk_; }
    uint64_t BlocksOut() const { return ChunksHeld() * blocksPerChunk_ - carveLeft_ - freeCount_; }
    // Chunk slots, released ones included; the table never shrinks.
    uint64_t ChunkSlots() const { return chunks_.size(); }
    // Chunks held now.
    uint64_t ChunksHeld() const { return chunks_.size() - freeChunkIds_.size(); }

private:
    // The next block of the chunk being carved, taking a chunk when none is
    // left; null while the pool has no sizes.
    char* Carve();
    void Grow();
    void StartCounting();
    void ReleaseIfManyEmpty();
    void ReleaseEmptyChunks();

    const SystemHeap* heap_ = &CHeap();
    std::vector<char*> chunks_;             // by chunk id; null once released
    std::vector<uint64_t> freeChunkIds_;    // ids of released chunks, reused last first
    bool counting_ = false;                 // from the third chunk slot on:
    std::vector<uint64_t> useCounts_;       // blocks handed out, per chunk id
    uint64_t emptyChunks_ = 0;              // chunks held with no block out
    uint64_t blockSize_ = 0;                // payload + 8
    uint64_t blocksPerChunk_ = 0;
    uint64_t chunkBytes_ = 0;
    // The free list: the free blocks, the one handed out next on top. It has
    // room for every block carved, so Free never allocates.
    std::unique_ptr<char*[]> freeBlocks_;
    uint64_t freeCount_ = 0;
    uint64_t freeCapacity_ = 0;
    // The chunk being carved, the last one taken (every other chunk held is
    // carved whole): its id, its start and the blocks not carved yet.
    uint64_t carveChunk_ = 0;
    char* carveStart_ = nullptr;
    uint64_t carveLeft_ = 0;
};

}  // namespace mipsolver
