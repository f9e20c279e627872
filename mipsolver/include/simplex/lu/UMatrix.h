#pragma once

#include <cstdint>

#include "tools/IntrusiveList.h"

namespace mipsolver {

class Env;

// One orientation of the U factor: n sparse vectors in one shared pool of
// slots (parallel index and value arrays; the value array is touched only by
// operations asked to carry values). Vector i holds its entries in the slots
// start[i] .. start[i] + length[i] - 1 and owns them up to start[i] + room[i]
// - 1. The vectors that own slots are kept in storage order (increasing
// start), so that the last one grows in place, any other moves to the end of
// the pool leaving its slots to its predecessor, and gaps are closed by
// compaction. The cell at index n of start, length and room is spare: room[n]
// collects slots freed at the front of the pool. The pool holds fewer than
// 2^31 slots. Arrays are booked under memory module "LU Factor".
class ULineStore {
public:
    using Node = VnlListHook<int32_t>;

    // The result of BestPivotInVector: the index, its offset within the
    // vector, its magnitude and its count; (-1, -1, -1.0, n + 1) for none.
    struct Pivot {
        int32_t index;
        int32_t offset;
        double magnitude;
        int32_t count;
    };

    explicit ULineStore(Env* env);
    ~ULineStore();
    ULineStore(const ULineStore&) = delete;
    ULineStore& operator=(const ULineStore&) = delete;

    void SetGrowthFactor(double x) { growthFactor_ = x < 1.0 ? 1.0 : x; }
    double GrowthFactor() const { return growthFactor_; }
    // Sizes the store for n vectors (nothing when n is the current one) and
    // clears it.
    void Init(int32_t n);
    // Every vector empty and out of the storage order; used and nonzeros 0.
    // Capacities and arrays stay.
    void Clear();
    // The index array (and with withValues the value array first) grows to
    // the capacity, contents kept; nothing when it is that large already. A
    // capacity beyond 2^31 - 1 slots raises VnlRetSpace.
    void Reserve(int64_t capacity, bool withValues);
    // Resizes the value array to the capacity, contents kept.
    void ReserveValues(int64_t capacity);
    // Closes every gap: each vector's room becomes its length and the free
    // slots form the tail of the pool.
    void Compact(bool withValues);
    // Gives vector i room for k entries (k above its room, else internal
    // error). The last vector grows in place; any other moves to the end.
    // The pool grows only after a compaction, to 2 x used + request, when
    // fewer than (growthFactor - 1) x used slots would stay free.
    void MakeRoom(int32_t i, int32_t k, bool withValues);
    void MakeRoomWithValues(int32_t i, int32_t k) { MakeRoom(i, k, true); }
    // An exact copy of other (a store that carries values), storage order
    // included.
    void CopyFrom(const ULineStore& other);
    // Every stored index j becomes map[j].
    void RemapIndices(const int32_t* map);
    // Frees every array and gives the nodes back; unless final, one-entry
    // start, length and room arrays holding 0 stay (an empty store stays
    // readable).
    void Release(bool final);

    // Appends vector i to the storage order (it must not be in it).
    void AppendToStorageOrder(int32_t i) { storageOrder_.PushBack(nodes_[i]); }
    // Empties the storage order.
    void ClearStorageOrder() { storageOrder_.Clear(); }
    bool IsLastInStorageOrder(int32_t i) const { return storageOrder_.Back() == &nodes_[i]; }
    // The vector numbers in storage order, from first to last (for checks).
    const IntrusiveList<Node>& StorageOrder() const { return storageOrder_; }

    // The largest magnitude of vector i (which holds an entry), with the
    // index of the entry that replaced the first one (-1 when the first entry
    // is the largest).
    double MaxAbsInVector(int32_t i, int32_t* index) const;
    // The same, an entry replacing the best only when counts[its index] is at
    // most countLimit.
    double MaxAbsInVectorBounded(int32_t i, int32_t countLimit, const int32_t* counts, int32_t* index) const;
    // Among the entries of vector i with a finite magnitude of at least the
    // threshold (a NaN never qualifies), the one whose index has the smallest
    // count; on equal counts a strictly larger magnitude wins.
    Pivot BestPivotInVector(int32_t i, double threshold, const int32_t* counts) const;

    // The new capacity of a grown pool: 2 x used + request, in 64 bits; past
    // 2^31 - 1 slots VnlRetSpace.
    static int64_t GrownCapacity(int64_t used, int64_t request);

    int32_t Size() const { return n_; }
    int64_t Used() const { return used_; }
    void SetUsed(int64_t used) { used_ = used; }
    int64_t IndexCapacity() const { return indexCapacity_; }
    int64_t ValueCapacity() const { return valueCapacity_; }
    int64_t Nonzeros() const { return nonzeros_; }
    void SetNonzeros(int64_t v) { nonzeros_ = v; }
    void AddNonzeros(int64_t v) { nonzeros_ += v; }

    int32_t* Index() { return index_; }
    const int32_t* Index() const { return index_; }
    double* Value() { return value_; }
    const double* Value() const { return value_; }
    int64_t* Start() { return start_; }
    const int64_t* Start() const { return start_; }
    int32_t* Length() { return length_; }
    const int32_t* Length() const { return length_; }
    int32_t* Room() { return room_; }
    const int32_t* Room() const { return room_; }

private:
    // Grows the pool after a compaction when the request would leave too
    // little free.
    void growFor(int64_t request, bool withValues);
    void releaseNodes();

    Env* env_;
    int32_t n_ = -1;
    int64_t used_ = 0;
    int64_t indexCapacity_ = 0;
    int64_t nonzeros_ = 0;
    int64_t valueCapacity_ = 0;
    int32_t* index_ = nullptr;
    double* value_ = nullptr;
    int64_t* start_ = nullptr;
    int32_t* length_ = nullptr;
    int32_t* room_ = nullptr;
    IntrusiveList<Node> storageOrder_;
    Node* nodes_ = nullptr;
    double growthFactor_ = 1.2;
};

// The U factor as two line stores holding the same off-diagonal entries: the
// column store (vector j: entries (i, u_ij)) and the row store (vector i:
// entries (j, u_ij)). Both nonzero counters count the stored entries plus the
// dimension (the diagonal, kept by the owner as reciprocals).
class UMatrix {
public:
    explicit UMatrix(Env* env) : env_(env), columnStore_(env), rowStore_(env) {}
    ~UMatrix() { Release(); }
    UMatrix(const UMatrix&) = delete;
    UMatrix& operator=(const UMatrix&) = delete;

    void Init(int32_t n) {
        columnStore_.Init(n);
        rowStore_.Init(n);
        dim_ = n;
    }
    void Clear() {
        columnStore_.Clear();
        rowStore_.Clear();
        factorNonzeros_ = 0;
    }
    void Release() {
        columnStore_.Release(false);
        rowStore_.Release(false);
        dim_ = 0;
    }
    void CopyFrom(const UMatrix& other) {
        Clear();
        Init(other.dim_);
        columnStore_.CopyFrom(other.columnStore_);
        rowStore_.CopyFrom(other.rowStore_);
        factorNonzeros_ = other.factorNonzeros_;
    }

    int32_t Dimension() const { return dim_; }
    int64_t FactorNonzeros() const { return factorNonzeros_; }
    void SetFactorNonzeros(int64_t v) { factorNonzeros_ = v; }
    ULineStore& ColumnStore() { return columnStore_; }
    ULineStore& RowStore() { return rowStore_; }
    const ULineStore& ColumnStore() const { return columnStore_; }
    const ULineStore& RowStore() const { return rowStore_; }

private:
    [[maybe_unused]] Env* env_;
    int32_t dim_ = 0;
    int64_t factorNonzeros_ = 0;
    ULineStore columnStore_;
    ULineStore rowStore_;
};

}  // namespace mipsolver
