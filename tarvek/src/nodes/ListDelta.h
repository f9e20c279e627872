#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

// The change record of a list-valued node during a move: the positions the
// move touched and their tentative elements, with constant-time lookup by
// position, constant-time removal (the last record fills the hole) and no
// allocation once the vectors have grown to the move's size. Records are
// dense: record r holds changedPositions[r] and changedValues[r], and
// changeSlot[p] is r for the position p of record r and kNoRecord elsewhere
// (changeSlot may be shorter than the list: positions beyond it have none).
template <typename T>
class ListDelta {
public:
    static constexpr uint32_t kNoRecord = UINT32_MAX;

    // A block of the tentative list that holds a block of the committed one,
    // in order or reversed: tentative positions start .. start + length - 1
    // hold the committed elements of from .. from + length - 1 (reversed:
    // from + length - 1 down to from).
    struct Piece {
        uint32_t start = 0;
        uint32_t length = 0;
        uint32_t from = 0;
        bool reversed = false;
    };
    static constexpr uint32_t kMostPieces = 4;

    // Index of p's record, kNoRecord when it has none.
    uint32_t recordOf(uint32_t p) const { return p < changeSlot.size() ? changeSlot[p] : kNoRecord; }
    bool hasRecord(uint32_t p) const { return recordOf(p) != kNoRecord; }
    uint32_t recordCount() const { return static_cast<uint32_t>(changedPositions.size()); }
    bool empty() const { return changedPositions.empty(); }

    // The whole move as blocks of the committed list (pieces() empty when the
    // move is not known to be one): set by a move that reverses or rotates
    // one block of a list it found unchanged, so that readers of consecutive
    // positions can follow the blocks instead of every position. Any other
    // change forgets it.
    void describe(std::span<const Piece> blocks) {
        pieceCount_ = 0;
        if (blocks.size() > kMostPieces) return;
        for (const Piece& b : blocks) pieces_[pieceCount_++] = b;
    }
    void forgetDescription() { pieceCount_ = 0; }
    std::span<const Piece> pieces() const { return {pieces_, pieceCount_}; }

    // Adds a record for p, which must have none.
    void addChange(uint32_t p, T v) {
        assert(!hasRecord(p));
        const uint32_t r = recordCount();
        changedPositions.push_back(p);
        changedValues.push_back(v);
        if (changeSlot.size() <= p) changeSlot.resize(static_cast<size_t>(p) + 1, kNoRecord);
        changeSlot[p] = r;
        lowest_ = std::min(lowest_, p);
        highest_ = std::max(highest_, p);
    }

    // Adds a record for every position start + k (k < n) where values[k]
    // differs from committed[k], in ascending order; none of these positions
    // may have a record.
    void addChangedRun(uint32_t start, const T* values, const T* committed, uint32_t n) {
        const size_t end = static_cast<size_t>(start) + n;
        if (changeSlot.size() < end) changeSlot.resize(end, kNoRecord);
        // Room for the whole run at once (growing as push_back would), then
        // cut back to the records made.
        const uint32_t first = recordCount();
        const size_t needed = static_cast<size_t>(first) + n;
        if (changedPositions.capacity() < needed)
            changedPositions.reserve(std::max(needed, 2 * changedPositions.capacity()));
        if (changedValues.capacity() < needed) changedValues.reserve(std::max(needed, 2 * changedValues.capacity()));
        changedPositions.resize(needed);
        changedValues.resize(needed);
        uint32_t* positions = changedPositions.data();
        T* stored = changedValues.data();
        uint32_t r = first;
        for (uint32_t k = 0; k < n; ++k) {
            if (values[k] == committed[k]) continue;
            assert(!hasRecord(start + k));
            positions[r] = start + k;
            stored[r] = values[k];
            changeSlot[start + k] = r++;
        }
        changedPositions.resize(r);
        changedValues.resize(r);
        if (r > first) {
            lowest_ = std::min(lowest_, positions[first]);
            highest_ = std::max(highest_, positions[r - 1]);
        }
    }

    // Removes p's record, which must exist; the last record moves into its slot.
    void removeChange(uint32_t p) {
        const uint32_t r = recordOf(p);
        assert(r != kNoRecord);
        const uint32_t last = recordCount() - 1;
        if (r < last) {
            const uint32_t moved = changedPositions[last];
            changeSlot[moved] = r;
            changedPositions[r] = moved;
            changedValues[r] = changedValues[last];
        }
        changedPositions.pop_back();
        changedValues.pop_back();
        changeSlot[p] = kNoRecord;
    }

    // Empties the record in time proportional to its size: only the touched
    // slots are reset, and the storage stays for the next move. Records
    // packed into a range (a reversal, a rotation) reset the whole range at
    // once: a slot without a record already holds kNoRecord.
    void clear() {
        if (!changedPositions.empty() && highest_ - lowest_ < 2 * changedPositions.size()) {
            std::fill(changeSlot.begin() + lowest_, changeSlot.begin() + highest_ + 1, kNoRecord);
        } else {
            for (uint32_t p : changedPositions) changeSlot[p] = kNoRecord;
        }
        changedPositions.clear();
        changedValues.clear();
        pieceCount_ = 0;
        lowest_ = UINT32_MAX;
        highest_ = 0;
    }

    // True when the invariants between the three vectors hold.
    bool isConsistent() const {
        if (changedPositions.size() != changedValues.size()) return false;
        uint32_t slots = 0;
        for (uint32_t p = 0; p < changeSlot.size(); ++p) {
            const uint32_t r = changeSlot[p];
            if (r == kNoRecord) continue;
            ++slots;
            if (r >= recordCount() || changedPositions[r] != p) return false;
        }
        return slots == recordCount();
    }

    std::vector<uint32_t> changeSlot;
    std::vector<uint32_t> changedPositions;
    std::vector<T> changedValues;

private:
    Piece pieces_[kMostPieces];
    uint32_t pieceCount_ = 0;
    // Bounds of the positions recorded since the last clear (a removed
    // record may leave them wider than the records).
    uint32_t lowest_ = UINT32_MAX;
    uint32_t highest_ = 0;
};

}  // namespace tarvek
