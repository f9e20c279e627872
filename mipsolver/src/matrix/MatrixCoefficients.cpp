// Single coefficients of the sparse matrix, immediate or deferred, the merge of
// pending insertions, capacities, and the extraction of whole vectors with
// their pending insertions applied.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// ---- Coefficients ----------------------------------------------------------

void Matrix::SetCoefficient(int32_t i, int32_t j, double x, bool deferred) {
    // A deferred write only queues the value in the cache; an immediate one goes to the storage,
    // where a zero removes the entry.
    Guarded([&] {
        checkCache();
        int32_t m, r;
        locate(i, j, m, r);
        // A deferred insertion outside the matrix would corrupt later sweeps
        // and merges: it is refused at once, like an immediate write.
        if (m < 0 || m >= vecnum_ || r < 0 || r >= vecdim_) ThrowInternalError();
        if (cache_.IsSweepDue()) {
            SweepPending();
            // Merge when released nodes, garbage in the pool, dominate.
            const int64_t released = cache_.GetNodesFreed();
            const int64_t pending = cache_.GetNumPending();
            // With 50000 pending, the merge needs more than 25000 released nodes; with 4000
            // pending, the floor of 10000 applies.
            if (released > std::max<int64_t>(10000, static_cast<int64_t>(0.5 * static_cast<double>(pending))))
                FlushPending();
        }
        sizeWork(vecdim_, false);
        if (deferred) {
            cache_.AddPending(r, m, x, true, nullptr, nullptr);
        } else {
            StoreCoefficient(i, j, x, false);
            // No older insertion may override the value just written.
            cache_.DropPosition(m, r);
        }
        checkCache();
    });
}

// Works on the storage alone, so a caller such as SetCoefficient must drop older insertions at the
// same position. The first entry with index r is overwritten or, for a zero without keepZero, cut
// out; an absent index is inserted.
void Matrix::StoreCoefficient(int32_t i, int32_t j, double x, bool keepZero) {
    Guarded([&] {
        int32_t m, r;
        locate(i, j, m, r);
        if (m < 0 || m >= vecnum_ || r < 0 || r >= vecdim_) ThrowInternalError();
        const int64_t start = begin_[m];
        const int64_t end = start + size_[m];
        const bool remove = x == 0.0 && !keepZero;
        for (int64_t p = start; p < end; ++p) {
            if (idx_[p] != r) continue;
            if (remove) {
                std::memmove(idx_ + p, idx_ + p + 1, static_cast<size_t>(end - p - 1) * sizeof(int32_t));
                std::memmove(val_ + p, val_ + p + 1, static_cast<size_t>(end - p - 1) * sizeof(double));
                --size_[m];
                --nz_;
            } else {
                val_[p] = x;
            }
            return;
        }
        if (remove) return;
        // A vector is full when its end meets the start of the next one; begin_[vecnum_] plays
        // that part for the last vector.
        if (end >= begin_[m + 1]) {
            SmartArray<int32_t> more(*env_, module_, static_cast<uint64_t>(vecnum_), kFile, 120);
            more[m] = 1;
            RegrowVectors(more.Get());
        }
        // Inserted in ascending index order behind the entries below r.
        int64_t q = begin_[m] + size_[m];
        // q starts from begin_[m] read afresh, since RegrowVectors may have moved the vector.
        // Inserting 6 into 2, 5, 9 shifts 9 up and stores 6 in the third place; a vector that is
        // not sorted stays unsorted.
        while (q > begin_[m] && idx_[q - 1] >= r) {
            idx_[q] = idx_[q - 1];
            val_[q] = val_[q - 1];
            --q;
        }
        idx_[q] = r;
        val_[q] = x;
        ++size_[m];
        ++nz_;
    });
}

double Matrix::GetCoefficient(int32_t i, int32_t j) const {
    return Guarded([&] {
        checkCache();
        double x = GetStoredCoefficient(i, j);
        int32_t m, r;
        locate(i, j, m, r);
        const PendingNode* nodes = cache_.Nodes();
        // The walk runs from newest to oldest, so the first match is the valid one: with 1.0
        // stored and 2.0, then 3.0 pending, the result is 3.0. A pending zero counts as a match
        // and hides the stored value.
        for (uint32_t node = cache_.GetList(m).tail; node != kListEnd; node = nodes[node].prev) {
            if (nodes[node].index == r) {
                x = nodes[node].value;
                break;
            }
        }
        checkCache();
        return x;
    });
}

int64_t Matrix::GetNumNonzeros() {
    return Guarded([&] {
        // Pending insertions can add, overwrite or remove entries, so nz_ is the true count only
        // after the merge.
        FlushPending();
        return nz_;
    });
}

// ---- Sweeping and merging ----------------------------------------------------

void Matrix::SweepPending() {
    Guarded([&] {
        sizeWork(vecdim_, false);
        cache_.SweepAll(worklist_.data(), workmark_.data());
    });
}

// Builds the merged matrix in t, vector by vector, and then exchanges contents with it. Vectors
// without insertions are appended straight from the old storage; the others pass through
// ApplyPending and the work arrays.
void Matrix::FlushPending() {
    Guarded([&] {
        checkCache();
        if (cache_.GetNumPending() == 0) return;
        Matrix t(env_, module_);
        t.vecspare_ = vecspare_;
        t.totalspare_ = totalspare_;
        // Room for the append slot of every vector, so that the storage is
        // laid out once: entries plus pending insertions would leave the last
        // vectors without room and re-lay everything once more.
        const int64_t entries = nz_ + cache_.GetNumPending();
        // With vecspare_ at 0.25, 1000 entries and insertions together, and 50 vectors, this
        // reserves 1250 + 50 = 1300.
        t.Reserve(maxvec_, static_cast<int64_t>(std::ceil((1.0 + vecspare_) * static_cast<double>(entries))) +
                               int64_t{vecnum_});
        t.ExtendDimensions(vecdim_, -1, true);
        sizeWork(vecdim_, true);
        // The lists of the dirty vectors are gathered a batch at a time, so
        // that walking them overlaps their cache misses.
        int32_t batch[MatrixCache::kGatherLists];
        int32_t batchSize = 0;
        int32_t slot = 0;
        for (int32_t k = 0; k < vecnum_; ++k) {
            const int64_t pending = cache_.GetList(k).count;
            if (pending == 0) {
                t.AppendMajor(size_[k], idx_ + begin_[k], val_ + begin_[k], false);
                continue;
            }
            // The batch is used up, or none exists yet. The next one takes vectors with insertions
            // in ascending order from k on, the order in which the outer loop meets them, so slot
            // stays in step with k. The first is taken however long its list is.
            if (slot == batchSize) {
                batchSize = 0;
                int64_t nodes = 0;
                for (int32_t v = k; v < vecnum_ && batchSize < MatrixCache::kGatherLists; ++v) {
                    const int64_t count = cache_.GetList(v).count;
                    if (count == 0) continue;
                    if (batchSize > 0 && nodes + count > MatrixCache::kGatherNodes) break;
                    batch[batchSize++] = v;
                    nodes += count;
                }
                cache_.GatherLists(batch, batchSize);
                slot = 0;
            }
            // Stored entries repeating an index could make the merged vector
            // longer than the minor dimension.
            sizeWork(std::max<int64_t>(vecdim_, size_[k] + pending), true);
            int32_t stored = size_[k];
            int32_t merged;
            // Passing the slot keeps ApplyPending from gathering by itself, which would overwrite
            // the other segments of the batch. Only the local stored is shortened, as t replaces
            // this storage anyway.
            cache_.ApplyPending(k, worklist_.data(), workmark_.data(), stored, idx_ + begin_[k], val_ + begin_[k],
                                merged, workidx_.data(), workval_.data(), slot++);
            t.AppendMajor(merged, workidx_.data(), workval_.data(), false);
        }
        t.colwise_ = colwise_;
        cache_.Reset();
        if (cache_.GetNumPending() != 0 || t.cache_.GetNumPending() != 0) ThrowInternalError();
        // Exchanged twice: this matrix keeps its own emptied cache.
        cache_.Swap(t.cache_);
        SwapContents(t);
        checkCache();
    });
}

void Matrix::ReleaseCache() {
    Guarded([&] {
        // The merge comes first because ReserveNodes with keep false discards whatever is pending.
        FlushPending();
        cache_.ReserveNodes(0, false, nullptr, nullptr);
    });
}

// ---- Capacities --------------------------------------------------------------------

void Matrix::Reserve(int32_t v, int64_t n) {
    Guarded([&] {
        if (maxvec_ < v) {
            int64_t* begins;
            int32_t* sizes;
            allocTables(v, begins, sizes);
            begins[0] = 0;
            if (vecnum_ > 0) {
                std::copy(size_, size_ + vecnum_, sizes);
                std::copy(begin_, begin_ + vecnum_ + 1, begins);
            }
            freeArray(begin_, 100);
            freeArray(size_, 101);
            begin_ = begins;
            size_ = sizes;
            maxvec_ = v;
        }
        if (maxnz_ < n) {
            int32_t* idx = allocArray<int32_t>(n, 102);
            double* val;
            try {
                val = allocArray<double>(n, 103);
            } catch (...) {
                memory().Deallocate(idx, kFile, 102, module_);
                throw;
            }
            // Each vector goes to the same offset as before, so begin_ stays valid and the free
            // room between vectors is kept.
            for (int32_t k = vecnum_ - 1; k >= 0; --k) {
                std::copy(idx_ + begin_[k], idx_ + begin_[k] + size_[k], idx + begin_[k]);
                std::copy(val_ + begin_[k], val_ + begin_[k] + size_[k], val + begin_[k]);
            }
            freeArray(idx_, 102);
            freeArray(val_, 103);
            idx_ = idx;
            val_ = val;
            maxnz_ = n;
        }
    });
}

void Matrix::ReserveNonzeros(int64_t n) {
    Guarded([&] {
        FlushPending();
        // For 50 vectors and n = 1000 this asks for 201 nodes; for 500 vectors it asks for 501.
        // The insertions were merged just before, so discarding them in ReserveNodes loses
        // nothing.
        const int64_t nodes = std::max<int64_t>(int64_t{vecnum_} + 1, 1 + static_cast<int64_t>(0.2 * static_cast<double>(n)));
        cache_.ReserveNodes(nodes, false, nullptr, nullptr);
        ReserveEntries(n);
    });
}

// ---- Vector extraction and orientation on demand --------------------------------------

void Matrix::GetMajorVector(int32_t j, int32_t& length, int32_t* indices, double* values) {
    Guarded([&] {
        if (j < 0 || j >= vecnum_) ThrowInternalError();
        sizeWork(vecdim_, false);
        // Extraction changes the storage: dropped zeros and cancelled entries shorten the vector,
        // so its old length leaves nz_ and the new one is added. The output arrays need room for
        // the peak, not just the result: 2 stored entries and the new insertions 8:3, 9:1, 8:0
        // reach 4 before ending at 3.
        nz_ -= size_[j];
        int32_t stored = size_[j];
        cache_.ApplyPending(j, worklist_.data(), workmark_.data(), stored, idx_ + begin_[j], val_ + begin_[j],
                            length, indices, values);
        size_[j] = stored;
        nz_ += stored;
    });
}

// When the matrix is already column-wise, only the insertions of column j are applied; those of
// other columns stay pending.
void Matrix::GetColumn(int32_t j, int32_t& length, int32_t* rows, double* values) {
    Guarded([&] {
        checkCache();
        if (!colwise_) SwitchOrientation();
        GetMajorVector(j, length, rows, values);
        checkCache();
    });
}

void Matrix::GetRow(int32_t i, int32_t& length, int32_t* columns, double* values) {
    Guarded([&] {
        checkCache();
        if (colwise_) SwitchOrientation();
        GetMajorVector(i, length, columns, values);
        checkCache();
    });
}

int32_t Matrix::GetColumnLength(int32_t j) {
    return Guarded([&] {
        // size_ leaves out pending insertions, hence the merge. j is checked only after the
        // switch, when vecnum_ counts columns.
        FlushPending();
        if (!colwise_) SwitchOrientation();
        if (j < 0 || j >= vecnum_) ThrowInternalError();
        return size_[j];
    });
}

int32_t Matrix::GetRowLength(int32_t i) {
    return Guarded([&] {
        checkCache();
        FlushPending();
        if (colwise_) SwitchOrientation();
        checkCache();
        if (i < 0 || i >= vecnum_) ThrowInternalError();
        return size_[i];
    });
}

// The merge runs even when the orientation already fits, so callers get column-wise storage with
// nothing pending.
void Matrix::MakeColumnMajor() {
    Guarded([&] {
        checkCache();
        FlushPending();
        if (!colwise_) SwitchOrientation();
        checkCache();
    });
}

void Matrix::MakeRowMajor() {
    Guarded([&] {
        checkCache();
        FlushPending();
        if (colwise_) SwitchOrientation();
        checkCache();
    });
}

}  // namespace mipsolver
