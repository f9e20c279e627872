/*
 * Keeps a permutation of 0 .. n-1 and its inverse in one block, followed by class starts when a
 * partition is asked for. Initialising replaces the block; reclassifying afterwards only swaps
 * places and shifts boundaries, so both arrays stay inverse to each other.
 */
#include "search/IndexedSet.h"

#include <cassert>

namespace tarvek {

void IndexedSet::allocate(uint32_t n, uint32_t m) {
    release();
    block_ = std::make_unique<uint32_t[]>(2 * static_cast<size_t>(n) + m);
    items_ = block_.get();
    positions_ = items_ + n;
    start_ = m > 0 ? positions_ + n : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        items_[i] = i;
        positions_[i] = i;
    }
    for (uint32_t c = 0; c < m; ++c) start_[c] = 0;
    n_ = n;
    m_ = m;
    top_ = 0;
}

void IndexedSet::init(uint32_t n) { allocate(n, 0); }

void IndexedSet::initClasses(uint32_t n, uint32_t m) {
    assert(m >= 1);
    allocate(n, m);
}

void IndexedSet::release() {
    block_.reset();
    items_ = positions_ = start_ = nullptr;
    top_ = n_ = m_ = 0;
}

// Scans class ends from the front, which steps over empty classes; the last end is n, so a valid i
// stops the loop.
uint32_t IndexedSet::classOf(uint32_t i) const {
    uint32_t p = positions_[i];
    uint32_t c = 0;
    while (p >= classEnd(c)) ++c;
    return c;
}

void IndexedSet::setClass(uint32_t i, uint32_t c) {
    assert(c < m_);
    uint32_t a = classOf(i);
    if (a < c) {
        // Towards a later class: i becomes the last place of each class it
        // leaves, then the boundary moves down past it.
        for (uint32_t b = a + 1; b <= c; ++b) {
            uint32_t last = start_[b] - 1;
            if (positions_[i] != last) swapPlaces(positions_[i], last);
            --start_[b];
        }
    } else if (c < a) {
        // With n = 4, m = 3 and starts 0, 0, 0, setClass(1, 0) swaps index 1 to place 0, then
        // raises start_[2] and start_[1] to 1.
        for (uint32_t b = a; b > c; --b) {
            uint32_t first = start_[b];
            if (positions_[i] != first) swapPlaces(positions_[i], first);
            ++start_[b];
        }
    }
}

}  // namespace tarvek
