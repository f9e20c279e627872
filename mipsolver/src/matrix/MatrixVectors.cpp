// Rows and columns of the sparse matrix as a whole: adding, appending,
// deleting and replacing them.
#include <algorithm>
#include <cstring>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// ---- Adding and appending ----------------------------------------------------

void Matrix::AddRows(int32_t n) {
    Guarded([&] {
        checkCache();
        // The first argument is the new row total, not the increment, and -1 takes the place of
        // the column count. With 4 rows and n = 3 the call asks for 7.
        ExtendDimensions(GetNumRows() + n, -1, true);
        SyncCacheSize();
        checkCache();
    });
}

void Matrix::AddColumns(int32_t n) {
    Guarded([&] {
        checkCache();
        if (!colwise_) FlushPending();
        ExtendDimensions(-1, GetNumCols() + n, true);
        SyncCacheSize();
        checkCache();
    });
}

void Matrix::ReserveMajor(int32_t n) {
    Guarded([&] {
        checkCache();
        FlushPending();
        if (maxvec_ < n) Reserve(n, maxnz_);
        checkCache();
    });
}

void Matrix::ReserveRows(int32_t n) {
    Guarded([&] {
        checkCache();
        FlushPending();
        // Row-major storage has one table entry per row, so the vector capacity is what grows. In
        // column-major storage rows are just index values and nothing is reserved, though pending
        // entries have been merged by then.
        if (!colwise_ && maxvec_ < n) Reserve(n, maxnz_);
        checkCache();
    });
}

void Matrix::AppendColumn(int32_t length, const int32_t* rows, const double* values, bool merge) {
    Guarded([&] {
        checkCache();
        if (!colwise_) {
            FlushPending();
            SwitchOrientation();
        }
        // The cache is widened for the coming vector while vecnum_ still holds the old count: with
        // 4 columns stored it is sized to 5, and the new column gets number 4.
        cache_.Resize(vecnum_ + 1);
        AppendMajor(length, rows, values, merge);
        checkCache();
    });
}

void Matrix::AppendRow(int32_t length, const int32_t* columns, const double* values, bool merge) {
    Guarded([&] {
        checkCache();
        FlushPending();
        if (colwise_) SwitchOrientation();
        cache_.Resize(vecnum_ + 1);
        AppendMajor(length, columns, values, merge);
        checkCache();
    });
}

void Matrix::AppendRows(int32_t n, const int64_t* starts, const int32_t* columns, const double* values,
                        bool merge) {
    Guarded([&] {
        checkCache();
        if (colwise_) {
            FlushPending();
            SwitchOrientation();
        }
        // A negative n counts as 0 here, so the cache is not shrunk below the vectors already
        // stored.
        cache_.Resize(vecnum_ + std::max(n, 0));
        AppendMajors(n, starts, columns, values, merge);
        checkCache();
    });
}

// ---- Deleting -------------------------------------------------------------------

// The pattern of the public deletions: merged first, so that no pending
// insertion names a deleted or renumbered vector or index.
template <class Step>
static void deletion(Matrix& matrix, Step&& step) {
    Guarded([&] {
        if (matrix.GetCache().GetNumVectors() != matrix.GetNumVectors()) ThrowInternalError();
        matrix.FlushPending();
        step();
        // The step shrinks the matrix's tables but leaves the cache alone, so the cache is brought
        // to the new vector count before the closing comparison.
        matrix.SyncCacheSize();
        if (matrix.GetCache().GetNumVectors() != matrix.GetNumVectors()) ThrowInternalError();
    });
}

// Columns are major vectors in column-major storage, where dropping the last ones touches just the
// tables. In row-major storage they are minor indices, and the entries of each row have to be
// swept.
void Matrix::DeleteLastColumns(int32_t n) {
    deletion(*this, [&] { colwise_ ? DeleteLastMajor(n) : DeleteLastMinor(n); });
}

void Matrix::DeleteColumns(int32_t n, const int32_t* list) {
    deletion(*this, [&] { colwise_ ? DeleteMajorList(n, list) : DeleteMinorList(n, list); });
}

void Matrix::DeleteLastRows(int32_t n) {
    deletion(*this, [&] { colwise_ ? DeleteLastMinor(n) : DeleteLastMajor(n); });
}

void Matrix::DeleteRows(int32_t n, const int32_t* list) {
    deletion(*this, [&] { colwise_ ? DeleteMinorList(n, list) : DeleteMajorList(n, list); });
}

// Leaves a matrix without major vectors or storage; vecdim_ keeps its value, so the other
// dimension survives.
void Matrix::resetMajorSide() {
    nz_ = 0;
    vecnum_ = 0;
    maxvec_ = 0;
    freeArray(size_, 101);
    freeArray(begin_, 100);
    // begin_ holds one entry more than there are vectors, the last being the end of the final
    // slot. Even with no vectors begin_[0] must exist, since code such as Compact reads
    // begin_[vecnum_].
    begin_ = allocBegins(1);
    begin_[0] = 0;
    freeArray(idx_, 102);
    freeArray(val_, 103);
    maxnz_ = 0;
}

// Keeps the vectors but empties them. Every begin becomes 0, which gives slots of zero width and
// matches the released entry arrays and maxnz_ = 0.
void Matrix::resetMinorSide() {
    vecdim_ = 0;
    nz_ = 0;
    if (vecnum_ > 0) std::fill(size_, size_ + vecnum_, 0);
    std::fill(begin_, begin_ + vecnum_ + 1, 0);
    freeArray(idx_, 102);
    freeArray(val_, 103);
    maxnz_ = 0;
}

void Matrix::DeleteLastMajor(int32_t n) {
    Guarded([&] {
        if (n <= 0) return;
        if (n > vecnum_) ThrowInternalError();
        // Removing everything is handled apart because the code below reads the vector at vecnum_
        // - 1 after the deletion, which would then be index -1.
        if (n == vecnum_) {
            resetMajorSide();
            return;
        }
        int64_t removed = 0;
        // Entries are summed from size_, not from differences of begin_, because a slot may be
        // wider than its contents. With 5 vectors and n = 2 this adds size_[3] and size_[4], and
        // begin_[3] then becomes the end of the last slot.
        for (int32_t k = vecnum_ - n; k < vecnum_; ++k) removed += size_[k];
        vecnum_ -= n;
        // The new last vector's slot becomes its append room; no entry moves.
        begin_[vecnum_] = std::min(begin_[vecnum_ - 1] + appendRoom(size_[vecnum_ - 1]), maxnz_);
        nz_ -= removed;
    });
}

// The list may come in any order but must name each vector once, since n is later subtracted from
// vecnum_ as the number of vectors removed.
void Matrix::DeleteMajorList(int32_t n, const int32_t* list) {
    Guarded([&] {
        if (n <= 0) return;
        // The whole list is checked before any table changes, so a bad index leaves the matrix as
        // it was.
        for (int32_t t = 0; t < n; ++t)
            if (list[t] < 0 || list[t] >= vecnum_) ThrowInternalError();
        if (isSortedAscending(list, n)) {
            deleteMajorList(n, list);
        } else {
            // The walk over the gaps needs ascending numbers, and the caller's list is const, so a
            // copy is sorted.
            SmartArray<int32_t> sorted(*env_, module_, static_cast<uint64_t>(n), kFile, 140);
            std::copy(list, list + n, sorted.Get());
            std::sort(sorted.Get(), sorted.Get() + n);
            deleteMajorList(n, sorted.Get());
        }
    });
}

void Matrix::deleteMajorList(int32_t n, const int32_t* sorted) {
    if (n == vecnum_) {
        resetMajorSide();
        return;
    }
    // The tables of the survivors move down; a deleted vector's slot joins the
    // slot of the survivor before it.
    int64_t removed = 0;
    // w is the next table position to fill; vectors before the first deleted one stay put. With 6
    // vectors and sorted = {1, 3}, vector 2 moves to 1, then 4 and 5 move to 2 and 3, leaving 4
    // vectors.
    int32_t w = sorted[0];
    for (int32_t t = 0; t < n; ++t) {
        removed += size_[sorted[t]];
        const int32_t next = t + 1 < n ? sorted[t + 1] : vecnum_;
        for (int32_t v = sorted[t] + 1; v < next; ++v, ++w) {
            begin_[w] = begin_[v];
            size_[w] = size_[v];
        }
    }
    vecnum_ -= n;
    begin_[vecnum_] = std::min(begin_[vecnum_ - 1] + appendRoom(size_[vecnum_ - 1]), maxnz_);
    nz_ -= removed;
    // When vector 0 goes, no survivor stands before it to take over its slot. The new first
    // vector's entries are therefore moved to the front; memmove is needed because the old and new
    // ranges can overlap.
    if (sorted[0] == 0 && begin_[0] != 0) {
        // The storage starts at position 0.
        std::memmove(idx_, idx_ + begin_[0], static_cast<size_t>(size_[0]) * sizeof(int32_t));
        std::memmove(val_, val_ + begin_[0], static_cast<size_t>(size_[0]) * sizeof(double));
        begin_[0] = 0;
    }
}

// Rewrites the minor indices in place: map returns the new index, or a negative number to drop the
// entry. The write position w cannot pass the read position p, so nothing unread is overwritten
// and the order within a vector is kept. Slots stay where they are, and dropped entries become
// spare room. The caller adjusts vecdim_ afterwards.
template <class Map>
void Matrix::renumberMinor(Map&& map) {
    int64_t dropped = 0;
    for (int32_t k = 0; k < vecnum_; ++k) {
        int64_t w = begin_[k];
        const int64_t end = begin_[k] + size_[k];
        for (int64_t p = begin_[k]; p < end; ++p) {
            const int32_t mapped = map(idx_[p]);
            if (mapped < 0) continue;
            idx_[w] = mapped;
            val_[w] = val_[p];
            ++w;
        }
        dropped += end - w;
        size_[k] = static_cast<int32_t>(w - begin_[k]);
    }
    nz_ -= dropped;
}

void Matrix::DeleteLastMinor(int32_t n) {
    Guarded([&] {
        if (n <= 0) return;
        if (n > vecdim_) ThrowInternalError();
        if (n == vecdim_) {
            resetMinorSide();
            return;
        }
        const int32_t kept = vecdim_ - n;
        // With vecdim_ = 10 and n = 3, kept is 7: indices 0 to 6 stay as they are and 7 to 9 are
        // dropped.
        renumberMinor([kept](int32_t i) { return i < kept ? i : -1; });
        vecdim_ = kept;
    });
}

void Matrix::DeleteMinorList(int32_t n, const int32_t* list) {
    Guarded([&] {
        if (n <= 0) return;
        // The loop below reads map before writing to it, so it relies on the array starting out as
        // zeros: 0 marks a kept index, -1 a deleted one.
        SmartArray<int32_t> map(*env_, module_, static_cast<uint64_t>(std::max(vecdim_, 0)), kFile, 142);
        int32_t deleted = 0;
        for (int32_t t = 0; t < n; ++t) {
            const int32_t i = list[t];
            if (i < 0 || i >= vecdim_) ThrowInternalError();
            // A repeated index is counted once: the list {2, 2, 5} gives deleted = 2, which keeps
            // the final subtraction from vecdim_ right.
            if (map[i] == 0) ++deleted;
            map[i] = -1;
        }
        if (deleted == vecdim_) {
            resetMinorSide();
            return;
        }
        // Kept indices are numbered consecutively in their old order. With vecdim_ = 6 and indices
        // 2 and 5 deleted, map becomes 0, 1, -1, 2, 3, -1.
        int32_t next = 0;
        for (int32_t i = 0; i < vecdim_; ++i)
            if (map[i] == 0) map[i] = next++;
        const int32_t* mapped = map.Get();
        renumberMinor([mapped](int32_t i) { return mapped[i]; });
        vecdim_ -= deleted;
    });
}

// ---- Replacing ----------------------------------------------------------------------

int64_t Matrix::pendingThreshold() const {
    // The limit grows with the matrix but does not fall below 1000: 10 rows and 5 columns give
    // 750, hence 1000, while 100 rows and 200 columns give 15000. The sum is formed in 64 bits so
    // that large dimensions cannot overflow it.
    return std::max<int64_t>(1000, int64_t{50} * (int64_t{GetNumRows()} + GetNumCols()));
}

void Matrix::SetColumn(int32_t j, int32_t length, const int32_t* rows, const double* values, bool merge) {
    setVector(true, j, length, rows, values, merge);
}

void Matrix::SetRow(int32_t i, int32_t length, const int32_t* columns, const double* values, bool merge) {
    setVector(false, i, length, columns, values, merge);
}

void Matrix::setVector(bool columns, int32_t j, int32_t length, const int32_t* indices, const double* values,
                       bool merge) {
    Guarded([&] {
        checkCache();
        if (colwise_ != columns) SwitchOrientation();
        if (cache_.GetNumPending() > pendingThreshold()) FlushPending();
        // The range is checked after any switch of orientation, because vecnum_ then counts
        // vectors of the requested kind.
        if (j < 0 || j >= vecnum_) ThrowInternalError();
        // Entries still parked for the old vector must go first, or a later merge would mix them
        // into the new contents.
        cache_.DropPending(j, true);
        ReplaceMajor(j, length, indices, values, merge);
        checkCache();
    });
}

void Matrix::SetColumns(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* rows,
                        const double* values, const int32_t* lengths, bool merge) {
    Guarded([&] {
        checkCache();
        if (!colwise_) SwitchOrientation();
        replaceList(n, list, starts, rows, values, lengths, merge);
        checkCache();
    });
}

void Matrix::SetRows(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* columns,
                     const double* values, bool merge) {
    Guarded([&] {
        checkCache();
        if (colwise_) SwitchOrientation();
        replaceList(n, list, starts, columns, values, nullptr, merge);
        checkCache();
    });
}

// Without lengths, each length is the difference of neighbouring starts, so starts needs n + 1
// elements; with lengths, n are enough.
void Matrix::replaceList(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* indices,
                         const double* values, const int32_t* lengths, bool merge) {
    int64_t growth = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t j = list[k];
        if (j < 0 || j >= vecnum_) ThrowInternalError();
        cache_.DropPending(j, true);
        const int64_t length = lengths ? lengths[k] : starts[k + 1] - starts[k];
        growth += length - size_[j];
    }
    // Storage grows ahead of the batch when arrays and cache together fall short. With maxnz_ =
    // 100, GetMaxNodes() = 20, nz_ = 90 and growth = 40, 120 is below 130 and room for 130 is
    // requested. Zeros and repeats still count in growth.
    if (cache_.GetMaxNodes() + maxnz_ < nz_ + growth) ReserveNonzeros(nz_ + growth);
    // ReplaceMajors does not test the threshold between vectors, so it is tested before and after
    // the batch.
    if (cache_.GetNumPending() > pendingThreshold()) FlushPending();
    ReplaceMajors(n, list, starts, indices, values, lengths, merge);
    if (cache_.GetNumPending() > pendingThreshold()) FlushPending();
}

void Matrix::ReplaceMajors(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* indices,
                           const double* values, const int32_t* lengths, bool merge) {
    Guarded([&] {
        for (int32_t k = 0; k < n; ++k) {
            const int32_t length = lengths ? lengths[k] : static_cast<int32_t>(starts[k + 1] - starts[k]);
            ReplaceMajor(list[k], length, indices + starts[k], values + starts[k], merge);
        }
    });
}

void Matrix::ReplaceMajor(int32_t j, int32_t length, const int32_t* indices, const double* values, bool merge) {
    Guarded([&] {
        if (j < 0 || j >= vecnum_) ThrowInternalError();
        // Replacing never raises vecdim_: an index outside would be stored, or
        // parked, where no later sweep, merge or transpose can hold it.
        for (int32_t p = 0; p < length; ++p)
            if (indices[p] < 0 || indices[p] >= vecdim_) ThrowInternalError();
        int32_t L = length;
        if (merge && mergeRepeats(length, indices, values, vecdim_, L)) {
            indices = workidx_.data();
            values = workval_.data();
        }
        // What fits goes into the vector's own slot, and the rest is parked in the cache, so
        // neighbouring vectors need not move. With room for 3 and 5 nonzero values, the last two
        // are parked.
        const int32_t used = RewriteMajorInPlace(j, L, indices, values);
        for (int32_t p = used; p < L; ++p) cache_.AddPending(indices[p], j, values[p], false, nullptr, nullptr);
    });
}

int32_t Matrix::RewriteMajorInPlace(int32_t j, int32_t length, const int32_t* indices, const double* values) {
    return Guarded([&] {
        const int64_t room = begin_[j + 1] - begin_[j];
        nz_ -= size_[j];
        const int64_t limit = std::min<int64_t>(room, length);
        int64_t written = 0;
        int32_t p = 0;
        // Returns how many input entries were consumed, which can exceed the number stored because
        // zeros are skipped. With room 2 and values {5, 0, 7, 9}, 5 and 7 are stored and 3 is
        // returned, so the caller goes on at 9. With no room it returns 0.
        for (; p < length && written < limit; ++p) {
            if (values[p] == 0.0) continue;
            idx_[begin_[j] + written] = indices[p];
            val_[begin_[j] + written] = values[p];
            ++written;
        }
        size_[j] = static_cast<int32_t>(written);
        nz_ += written;
        return p;
    });
}

}  // namespace mipsolver
