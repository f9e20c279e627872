#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

namespace tarvek {

// A set of indices 0 .. n-1 with constant-time membership, insertion, removal
// and uniform choice, kept as a permutation (items) and its inverse
// (positions). It has two forms, chosen by the initialiser:
// - one member region: the members are items[0 .. count()-1];
// - a partition into m consecutive classes: class c occupies
//   items[classStart(c) .. classEnd(c)-1].
// Both arrays (and the class starts) live in one block allocated at init; no
// other operation allocates.
class IndexedSet {
public:
    IndexedSet() = default;
    IndexedSet(const IndexedSet&) = delete;
    IndexedSet& operator=(const IndexedSet&) = delete;
    IndexedSet(IndexedSet&&) noexcept = default;
    IndexedSet& operator=(IndexedSet&&) noexcept = default;

    // One member region over 0 .. n-1, empty. Replaces any previous content.
    void init(uint32_t n);
    // Partition of 0 .. n-1 into m classes, every index in the last class.
    void initClasses(uint32_t n, uint32_t m);
    // Frees the block; the set is then empty over an empty range.
    void release();

    uint32_t capacity() const { return n_; }

    // --- One member region ---
    uint32_t count() const { return top_; }
    bool empty() const { return top_ == 0; }
    bool contains(uint32_t i) const { return positions_[i] < top_; }
    // Member at place k of the member region (k < count()).
    uint32_t member(uint32_t k) const { return items_[k]; }
    const uint32_t* begin() const { return items_; }
    const uint32_t* end() const { return items_ + top_; }
    // Makes i a member; nothing when it already is.
    void insert(uint32_t i) {
        uint32_t p = positions_[i];
        if (p < top_) return;
        if (p > top_) swapPlaces(p, top_);
        ++top_;
    }
    // Makes i a non-member; nothing when it is not a member.
    void remove(uint32_t i) {
        uint32_t p = positions_[i];
        if (p >= top_) return;
        --top_;
        if (p < top_) swapPlaces(p, top_);
    }
    // Removes every member.
    void clear() { top_ = 0; }

    // --- Partition ---
    uint32_t classCount() const { return m_; }
    uint32_t classStart(uint32_t c) const { return start_[c]; }
    uint32_t classEnd(uint32_t c) const { return c + 1 < m_ ? start_[c + 1] : n_; }
    uint32_t classSize(uint32_t c) const { return classEnd(c) - start_[c]; }
    uint32_t classOf(uint32_t i) const;
    // The index at place p of the item permutation.
    uint32_t item(uint32_t p) const { return items_[p]; }
    // Moves index i to class c, crossing one class boundary per swap.
    void setClass(uint32_t i, uint32_t c);
    // Moves the boundary in front of class c (0 < c) to place p, which must
    // lie between the starts of classes c - 1 and c + 1: whole runs of items
    // change class at once, each keeping its place.
    void setClassStart(uint32_t c, uint32_t p) {
        assert(c > 0 && c < m_ && p >= start_[c - 1] && p <= classEnd(c));
        start_[c] = p;
    }

    // Place of index i in the item permutation.
    uint32_t positionOf(uint32_t i) const { return positions_[i]; }

private:
    void allocate(uint32_t n, uint32_t m);
    void swapPlaces(uint32_t a, uint32_t b) {
        uint32_t ia = items_[a];
        uint32_t ib = items_[b];
        items_[a] = ib;
        items_[b] = ia;
        positions_[ib] = a;
        positions_[ia] = b;
    }

    std::unique_ptr<uint32_t[]> block_;
    uint32_t* items_ = nullptr;
    uint32_t* positions_ = nullptr;
    uint32_t* start_ = nullptr;
    uint32_t top_ = 0;
    uint32_t n_ = 0;
    uint32_t m_ = 0;
};

}  // namespace tarvek
