#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"

namespace mipsolver {

// The key index of a cover graph: (cover key, slot) entries, several per key
// allowed, in one open-addressing table with linear probing. Keys are hashes
// already; a multiplicative step spreads them over the table, whose size is a
// power of two kept at least twice the entries and tombstones, so that a
// lookup, hit or miss, reads one or two neighbouring entries as a rule.
class CoverKeyIndex {
public:
    explicit CoverKeyIndex(const MemStl<uint64_t>& allocator)
        : keys_(allocator), slots_(MemStl<int32_t>(allocator.Manager(), allocator.Module())) {}

    int64_t Size() const { return size_; }

    // Calls visit(slot) for every entry of the key until it returns true;
    // whether one did.
    template <class Visit>
    bool ForEach(uint64_t key, Visit&& visit) const {
        if (size_ == 0) return false;
        for (uint64_t i = start(key);; i = (i + 1) & mask_) {
            const int32_t slot = slots_[i];
            if (slot == kEmpty) return false;
            if (slot >= 0 && keys_[i] == key && visit(slot)) return true;
        }
    }

    bool Contains(uint64_t key, int32_t slot) const {
        return ForEach(key, [&](int32_t s) { return s == slot; });
    }

    void Insert(uint64_t key, int32_t slot) {
        if (2 * (size_ + deleted_ + 1) > static_cast<int64_t>(slots_.size())) rehash();
        uint64_t i = start(key);
        while (slots_[i] >= 0) i = (i + 1) & mask_;
        if (slots_[i] == kDeleted) --deleted_;
        keys_[i] = key;
        slots_[i] = slot;
        ++size_;
    }

    // Removes the entry (key, slot); whether it was there.
    bool Erase(uint64_t key, int32_t slot) {
        if (size_ == 0) return false;
        for (uint64_t i = start(key);; i = (i + 1) & mask_) {
            if (slots_[i] == kEmpty) return false;
            if (slots_[i] == slot && keys_[i] == key) {
                slots_[i] = kDeleted;
                --size_;
                ++deleted_;
                return true;
            }
        }
    }

    // No entry, and the table's storage given back.
    void Clear() {
        MemVector<uint64_t>(keys_.get_allocator()).swap(keys_);
        MemVector<int32_t>(slots_.get_allocator()).swap(slots_);
        size_ = deleted_ = 0;
        mask_ = 0;
        bits_ = 0;
    }

private:
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kDeleted = -2;

    uint64_t start(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ULL) >> (64 - bits_); }

    // Doubles the table when it is more than a quarter full of entries,
    // otherwise rebuilds it at its size to drop the tombstones.
    void rehash() {
        MemVector<uint64_t> oldKeys(keys_.get_allocator());
        MemVector<int32_t> oldSlots(slots_.get_allocator());
        oldKeys.swap(keys_);
        oldSlots.swap(slots_);
        int32_t bits = bits_ < 4 ? 4 : bits_;
        while (4 * (size_ + 1) > (int64_t{1} << bits)) ++bits;
        bits_ = bits;
        mask_ = (uint64_t{1} << bits) - 1;
        keys_.assign(size_t{1} << bits, 0);
        slots_.assign(size_t{1} << bits, kEmpty);
        deleted_ = 0;
        for (size_t k = 0; k < oldSlots.size(); ++k) {
            if (oldSlots[k] < 0) continue;
            uint64_t i = start(oldKeys[k]);
            while (slots_[i] != kEmpty) i = (i + 1) & mask_;
            keys_[i] = oldKeys[k];
            slots_[i] = oldSlots[k];
        }
    }

    MemVector<uint64_t> keys_;
    MemVector<int32_t> slots_;
    int64_t size_ = 0;
    int64_t deleted_ = 0;
    uint64_t mask_ = 0;
    int32_t bits_ = 0;
};

}  // namespace mipsolver
