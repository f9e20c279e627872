// Whole-matrix operations of the sparse matrix: orientation, transposition,
// copies, exchange, clearing, compaction and the stacking of rows.
#include <algorithm>
#include <cstring>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// ---- Public operations ------------------------------------------------------

void Matrix::SwitchOrientation() {
    Guarded([&] {
        checkCache();
        // The transposition reads the arrays and not the cache, so pending entries have to be
        // merged first or they would be missing from the result.
        FlushPending();
        // With false the orientation flag flips along with the arrays, so the matrix stays the
        // same and just its storage order changes.
        TransposeInPlace(false);
        SyncCacheSize();
        checkCache();
    });
}

void Matrix::SetOrientationFlag(bool colwise) {
    Guarded([&] {
        checkCache();
        // The arrays are left as they are and read the other way, so the matrix turns into its
        // transpose: 3 rows by 5 columns, stored by column, becomes 5 rows by 3 columns, stored by
        // row. If the flag already matches, not even the pending entries are merged.
        if (colwise != colwise_) {
            FlushPending();
            colwise_ = colwise;
            SyncCacheSize();
        }
        checkCache();
    });
}

void Matrix::Swap(Matrix& other) {
    Guarded([&] {
        checkCache();
        other.checkCache();
        FlushPending();
        other.FlushPending();
        SwapContents(other);
        checkCache();
        other.checkCache();
    });
}

void Matrix::AppendTransposeOf(Matrix& other) {
    Guarded([&] {
        checkCache();
        other.checkCache();
        FlushPending();
        other.FlushPending();
        // The transpose's rows are other's columns: checked before other is
        // touched, so a mismatch leaves both matrices as they were.
        if (GetNumCols() != other.GetNumRows()) ThrowInternalError();
        // A row-major source is brought to column-major first, so that the
        // in-place transposition below yields its transpose in either case.
        if (!other.colwise_) {
            // On row-major storage this call keeps the matrix and makes it column-major. On
            // column-major storage the same call yields the transpose, because the flag ends up
            // true in both cases.
            other.TransposeInPlace(true);
            other.SyncCacheSize();
        }
        other.TransposeInPlace(true);
        other.SyncCacheSize();
        AppendRowsOf(other);
        // A second transposition gives other its contents back. If it came in row-major, it is
        // left column-major.
        other.TransposeInPlace(true);
        other.SyncCacheSize();
        SyncCacheSize();
        checkCache();
        other.checkCache();
    });
}

void Matrix::MakeTranspose(Matrix& source, bool colwise) {
    Guarded([&] {
        checkCache();
        source.checkCache();
        // The source is merged before cache_ is reset. If both are the same matrix, its pending
        // entries thus reach the arrays instead of being discarded.
        source.FlushPending();
        cache_.Reset();
        MakeTransposeOf(source, colwise);
        SyncCacheSize();
        checkCache();
        source.checkCache();
    });
}

void Matrix::CopyFrom(Matrix& source) {
    Guarded([&] {
        checkCache();
        source.checkCache();
        source.FlushPending();
        AssignStorage(source);
        SyncCacheSize();
        checkCache();
        source.checkCache();
    });
}

// A const source cannot be merged here, and just its stored arrays are read. Callers must have
// merged its pending entries; CopyFrom does so itself.
void Matrix::Assign(const Matrix& source) {
    Guarded([&] {
        checkCache();
        AssignStorage(source);
        SyncCacheSize();
        checkCache();
    });
}

void Matrix::Clear() {
    Guarded([&] {
        // A cache still at the capacities of a new one is emptied and kept:
        // a model cleared before every small LP would otherwise pay a new
        // cache's arrays and the old one's release for two matrices.
        const bool keep = keepsCache();
        Matrix fresh(env_, module_, !keep);
        // The spare settings outlive the clearing: they are put into the empty matrix, which then
        // trades contents with this one. The old contents leave with fresh at the end of the
        // scope.
        fresh.vecspare_ = vecspare_;
        fresh.totalspare_ = totalspare_;
        if (keep) lendEmptiedCache(fresh);
        SwapContents(fresh);
    });
}

// ---- Transposition ------------------------------------------------------------

void Matrix::MakeTransposeOf(const Matrix& s, bool colwise) {
    Guarded([&] {
        // The code below overwrites arrays it still reads from, so a matrix cannot be its own
        // source. TransposeInPlace builds into a temporary and calls back with two different
        // objects.
        if (&s == this) {
            TransposeInPlace(colwise);
            return;
        }
        // True forces a column-major result; false takes the opposite of the source's orientation,
        // which leaves the matrix itself unchanged.
        colwise_ = colwise ? true : !s.colwise_;
        vecnum_ = s.vecdim_;
        vecdim_ = s.vecnum_;
        nz_ = s.nz_;
        if (nz_ == 0) {
            // Empty vectors with empty slots, the vector table exactly sized.
            maxvec_ = vecnum_;
            freeArray(begin_, 100);
            freeArray(size_, 101);
            freeArray(idx_, 102);
            freeArray(val_, 103);
            begin_ = allocBegins(int64_t{maxvec_} + 1);
            std::fill(begin_, begin_ + maxvec_ + 1, 0);
            if (maxvec_ > 0) {
                size_ = allocArray<int32_t>(maxvec_, 101);
                std::fill(size_, size_ + maxvec_, 0);
            }
            idx_ = allocArray<int32_t>(maxnz_, 102);
            val_ = allocArray<double>(maxnz_, 103);
            return;
        }
        // Capacities are not reduced here: the larger of the present one and the one wanted for
        // the new vector count is used.
        const int32_t wanted = std::max(maxvec_, vectorCapacity(vecnum_));
        // A failed allocation of an earlier call can leave either array of a
        // pair missing.
        if (wanted > maxvec_ || !size_ || !begin_) {
            freeArray(begin_, 100);
            freeArray(size_, 101);
            maxvec_ = wanted;
            begin_ = allocBegins(int64_t{maxvec_} + 1);
            size_ = allocArray<int32_t>(maxvec_, 101);
        }
        // size_ first receives the number of entries of each new vector, from which the slots are
        // laid out. The count also rejects indices out of range, so the cursors below stay within
        // the tables.
        s.countMinorEntries(size_);
        layoutSlots(begin_, size_, vecnum_);
        const int64_t entries = std::max(maxnz_, entryCapacity(begin_[vecnum_]));
        if (entries > maxnz_ || !idx_ || !val_) {
            freeArray(idx_, 102);
            freeArray(val_, 103);
            maxnz_ = entries;
            idx_ = allocArray<int32_t>(maxnz_, 102);
            val_ = allocArray<double>(maxnz_, 103);
        }
        // Counting sort: walking the source's vectors in order leaves every
        // new vector sorted by its minor index.
        int64_t* const next = begin_;
        for (int32_t m = 0; m < s.vecnum_; ++m) {
            const int64_t end = s.begin_[m] + s.size_[m];
            for (int64_t p = s.begin_[m]; p < end; ++p) {
                // begin_ serves as the write cursor of each vector, which saves a separate array
                // but shifts every start by the entries written.
                const int64_t q = next[s.idx_[p]]++;
                idx_[q] = m;
                val_[q] = s.val_[p];
            }
        }
        // Takes the shift back. With starts {0, 4} and sizes {2, 3} the cursors end at {2, 7}, and
        // subtracting the sizes restores {0, 4}.
        for (int32_t k = 0; k < vecnum_; ++k) begin_[k] -= size_[k];
    });
}

void Matrix::TransposeInPlace(bool colwise) {
    Guarded([&] {
        // The matrix takes the new cache of the transpose; one still at the
        // capacities of a new cache is emptied and kept instead, and the
        // transpose reserves none of its own.
        const bool keep = keepsCache();
        Matrix t(env_, module_, !keep);
        t.vecspare_ = vecspare_;
        t.totalspare_ = totalspare_;
        // The transpose is built aside from a const view of this matrix, so an exception during
        // the build leaves this matrix as it was. The cache is lent after the build has succeeded.
        t.MakeTransposeOf(*this, colwise);
        if (keep) lendEmptiedCache(t);
        SwapContents(t);
    });
}

void Matrix::AssignStorage(const Matrix& s) {
    Guarded([&] {
        // Releasing the storage would destroy the source if both were the same matrix.
        if (&s == this) return;
        ReleaseStorage(false);
        vecspare_ = s.vecspare_;
        vecextra_ = s.vecextra_;
        totalspare_ = s.totalspare_;
        MakeCopyEq(s.colwise_, s.vecdim_, s.vecnum_, s.nz_, s.val_, s.idx_, s.begin_, s.size_);
    });
}

// ---- Stacking rows ---------------------------------------------------------------

void Matrix::AppendRowsOf(const Matrix& o) {
    Guarded([&] {
        if (colwise_)
            appendRowsColumnMajor(o);
        else
            appendRowsRowMajor(o);
    });
}

// This matrix column-major: each of o's rows adds one row index to the columns.
void Matrix::appendRowsColumnMajor(const Matrix& o) {
    // The old row count is the offset of the new rows: with 4 rows present, row 0 of o becomes row
    // 4. It is also above every index already stored, so appending keeps sorted columns sorted.
    const int32_t R = vecdim_;
    if (o.colwise_) {
        if (vecnum_ != o.vecnum_) ThrowInternalError();
        if (o.vecdim_ <= 0) return;
        // One column without enough room is enough to regrow them all. A slot from 0 to 5 holding
        // 3 entries cannot take 3 more, since 6 is past its end.
        bool full = false;
        for (int32_t k = 0; k < vecnum_ && !full; ++k)
            full = begin_[k] + size_[k] + o.size_[k] > begin_[k + 1];
        if (full) RegrowVectors(o.size_);
        for (int32_t k = 0; k < vecnum_; ++k) {
            int64_t q = begin_[k] + size_[k];
            for (int64_t p = o.begin_[k]; p < o.begin_[k] + o.size_[k]; ++p, ++q) {
                idx_[q] = o.idx_[p] + R;
                val_[q] = o.val_[p];
            }
            size_[k] += o.size_[k];
        }
        vecdim_ += o.vecdim_;
        nz_ += o.nz_;
        return;
    }
    if (o.vecdim_ != vecnum_) ThrowInternalError();
    if (o.vecnum_ <= 0) return;
    // With no columns there can be no entries to place, so the counts are skipped and just vecdim_
    // grows.
    if (vecnum_ > 0) {
        SmartArray<int32_t> counts(*env_, module_, static_cast<uint64_t>(vecnum_), kFile, 110);
        o.countMinorEntries(counts.Get());
        bool full = false;
        for (int32_t k = 0; k < vecnum_ && !full; ++k) full = begin_[k] + size_[k] + counts[k] > begin_[k + 1];
        if (full) RegrowVectors(counts.Get());
    }
    for (int32_t i = 0; i < o.vecnum_; ++i) {
        for (int64_t p = o.begin_[i]; p < o.begin_[i] + o.size_[i]; ++p) {
            const int32_t c = o.idx_[p];
            // The size doubles as the write cursor. Since o's rows are visited in ascending order,
            // each column receives its new row indices in ascending order too.
            const int64_t q = begin_[c] + size_[c]++;
            idx_[q] = R + i;
            val_[q] = o.val_[p];
        }
    }
    vecdim_ += o.vecnum_;
    nz_ += o.nz_;
}

// This matrix row-major: o's rows become new major vectors.
void Matrix::appendRowsRowMajor(const Matrix& o) {
    if (!o.colwise_) {
        if (o.vecdim_ != vecdim_) ThrowInternalError();
        if (o.vecnum_ <= 0) return;
        const int64_t room = o.begin_[o.vecnum_];
        // The room needed includes the spare places between o's rows, because the slots are taken
        // over at full width. With begin_[vecnum_] = 10 and o's starts {0, 4, 9}, the new starts
        // are 10, 14 and 19.
        if (maxvec_ >= vecnum_ + o.vecnum_ && maxnz_ >= begin_[vecnum_] + room) {
            // In place, each row with the slot it has in o.
            for (int32_t i = 0; i < o.vecnum_; ++i) {
                const int32_t v = vecnum_ + i;
                size_[v] = o.size_[i];
                begin_[v + 1] = begin_[v] + (o.begin_[i + 1] - o.begin_[i]);
            }
        } else {
            RegrowMajor(o.vecnum_, o.size_, false);
        }
        for (int32_t i = 0; i < o.vecnum_; ++i) {
            const int64_t start = begin_[vecnum_ + i];
            std::copy(o.idx_ + o.begin_[i], o.idx_ + o.begin_[i] + o.size_[i], idx_ + start);
            std::copy(o.val_ + o.begin_[i], o.val_ + o.begin_[i] + o.size_[i], val_ + start);
        }
        vecnum_ += o.vecnum_;
        nz_ += o.nz_;
        return;
    }
    if (o.vecnum_ != vecdim_) ThrowInternalError();
    if (o.vecdim_ <= 0) return;
    const int32_t k = o.vecdim_;
    SmartArray<int32_t> counts(*env_, module_, static_cast<uint64_t>(k), kFile, 111);
    o.countMinorEntries(counts.Get());
    // The vector capacity is tested first because the trial layout is written straight into
    // begin_. It touches entries past begin_[vecnum_], so the existing rows remain intact if the
    // storage proves too small and is regrown.
    bool regrow = maxvec_ < vecnum_ + k;
    if (!regrow) {
        for (int32_t i = 0; i < k; ++i)
            begin_[vecnum_ + i + 1] = begin_[vecnum_ + i] + appendRoom(counts[i]);
        regrow = begin_[vecnum_ + k] > maxnz_;
    }
    if (regrow) RegrowMajor(k, counts.Get(), false);
    // The sizes are set to zero whichever way the slots were made, as they count up again while
    // the entries are placed.
    for (int32_t i = 0; i < k; ++i) size_[vecnum_ + i] = 0;
    for (int32_t j = 0; j < o.vecnum_; ++j) {
        for (int64_t p = o.begin_[j]; p < o.begin_[j] + o.size_[j]; ++p) {
            const int32_t row = vecnum_ + o.idx_[p];
            const int64_t q = begin_[row] + size_[row]++;
            idx_[q] = j;
            val_[q] = o.val_[p];
        }
    }
    vecnum_ += k;
    nz_ += o.nz_;
}

// ---- Compaction and counting -------------------------------------------------------

void Matrix::Compact() {
    Guarded([&] {
        if (nz_ > begin_[vecnum_]) ThrowInternalError();
        // The first loop passes over vectors that are already packed. With starts {0, 3, 8} and
        // sizes {3, 2, 2} it stops at vector 2 with end = 5; the second loop moves that vector
        // from 8 to 5, and the final end is 7.
        int64_t end = 0;
        int32_t k = 0;
        while (k < vecnum_ && begin_[k] <= end) end = begin_[k] + size_[k], ++k;
        for (; k < vecnum_; ++k) {
            if (begin_[k] != end) {
                std::memmove(idx_ + end, idx_ + begin_[k], static_cast<size_t>(size_[k]) * sizeof(int32_t));
                std::memmove(val_ + end, val_ + begin_[k], static_cast<size_t>(size_[k]) * sizeof(double));
                begin_[k] = end;
            }
            end += size_[k];
        }
        // With no gaps left, the end equals the entry count. countMinorEntries recognises this
        // state and then scans the entries in one run; the price is that no vector has append
        // room.
        begin_[vecnum_] = nz_;
    });
}

void Matrix::countMinorEntries(int32_t* counts) const {
    std::fill(counts, counts + vecdim_, 0);
    auto count = [&](int64_t from, int64_t to) {
        for (int64_t p = from; p < to; ++p) {
            const int32_t i = idx_[p];
            // Guards the counter array, and also callers that use the same indices to address
            // slots after counting.
            if (i < 0 || i >= vecdim_) ThrowInternalError();
            ++counts[i];
        }
    };
    if (begin_[vecnum_] == nz_)
        count(0, nz_);
    else
        for (int32_t k = 0; k < vecnum_; ++k) count(begin_[k], begin_[k] + size_[k]);
}

// The caller owns the returned array of vecdim_ counts and hands it back through ReleaseCounts,
// which passes the same tag and module as the allocation. If counting throws, the array is
// released here.
int32_t* Matrix::CountMinorEntries() const {
    return Guarded([&] {
        int32_t* counts = allocArray<int32_t>(vecdim_, 112);
        try {
            countMinorEntries(counts);
        } catch (...) {
            memory().Deallocate(counts, kFile, 112, module_);
            throw;
        }
        return counts;
    });
}

void Matrix::ReleaseCounts(int32_t* counts) const { memory().Deallocate(counts, kFile, 112, module_); }

}  // namespace mipsolver
