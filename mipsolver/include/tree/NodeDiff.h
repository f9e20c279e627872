#pragma once

// The difference record of a processed node: every change the node made to a
// tree worker's state besides its own branching (bounds, types, basis
// statuses, edge weights, cut slots, cut activations and the cuts generated
// at the node). A worker entering the node applies the record after the
// branching; one leaving it reverts the record, newest change first, and then
// the branching.
//
// Apply and Revert drive any worker type W that offers the worker's node
// services: GetNumRows, GetNumCols, SetLocalBound (position, key, lower,
// upper, five switches), SetVarType (position, type, three switches),
// SetBasisStatus (position, status, value, dual), GetEdgeWeightArray,
// AddNodeCuts and RemoveNodeCuts (kind, pool), ActivateCut and DeactivateCut
// (id, record) and SetCutSlot (slot, previous id, id).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "memmanager/MemManager.h"
#include "model/Exc.h"

namespace mipsolver {

class CutPool;
class Env;
class TreeWorker;

// Parallel lists of one record kind in one block of the memory manager under
// the given module: the I-th list holds elements of the I-th type. Elements
// are trivially copyable. Records are small and many, so the capacity grows
// by half (4, 7, 11, 17, ...) rather than doubling.
template <MemModule Module, class... Ts>
class DiffColumns {
    static_assert((std::is_trivially_copyable_v<Ts> && ...));
    template <size_t I>
    using T = std::tuple_element_t<I, std::tuple<Ts...>>;
    static constexpr size_t kLists = sizeof...(Ts);

public:
    explicit DiffColumns(MemManager* manager) : manager_(manager) {}
    ~DiffColumns() { Clear(); }
    DiffColumns(const DiffColumns&) = delete;
    DiffColumns& operator=(const DiffColumns&) = delete;

    int64_t Size() const { return count_; }
    int64_t Capacity() const { return capacity_; }
    MemManager* Manager() const { return manager_; }
    bool Empty() const { return count_ == 0; }

    template <size_t I>
    T<I>* Data() {
        return reinterpret_cast<T<I>*>(static_cast<char*>(block_) + offset<I>(capacity_));
    }
    template <size_t I>
    const T<I>* Data() const {
        return reinterpret_cast<const T<I>*>(static_cast<const char*>(block_) + offset<I>(capacity_));
    }

    void PushBack(const Ts&... values) {
        if (count_ == capacity_) reallocate(capacity_ < 4 ? 4 : capacity_ + capacity_ / 2 + 1);
        store<0>(count_, values...);
        ++count_;
    }
    // Grows to n entries, the new ones zero.
    void Resize(int64_t n) {
        if (n > capacity_) reallocate(n);
        if (n > count_) zeroFrom<0>(count_, n);
        count_ = n;
    }
    void Reserve(int64_t n) {
        if (n > capacity_) reallocate(n);
    }
    // Keeps the first n entries (n not above the count).
    void Truncate(int64_t n) { count_ = n; }
    void ShrinkToFit() {
        if (capacity_ > count_) reallocate(count_);
    }
    // Empties the lists and returns their storage.
    void Clear() {
        if (block_) manager_->Deallocate<uint64_t>(static_cast<uint64_t*>(block_), kFile, __LINE__, Module);
        block_ = nullptr;
        count_ = capacity_ = 0;
    }

private:
    static constexpr const char* kFile = "src/tree/nodediff";

    template <size_t I>
    static constexpr size_t offset(int64_t capacity) {
        if constexpr (I == 0) {
            return 0;
        } else {
            const size_t end = offset<I - 1>(capacity) + static_cast<size_t>(capacity) * sizeof(T<I - 1>);
            const size_t a = alignof(T<I>);
            return (end + a - 1) / a * a;
        }
    }
    static size_t bytes(int64_t capacity) {
        return offset<kLists - 1>(capacity) + static_cast<size_t>(capacity) * sizeof(T<kLists - 1>);
    }
    template <size_t I, class V, class... Rest>
    void store(int64_t at, const V& v, const Rest&... rest) {
        Data<I>()[at] = v;
        if constexpr (sizeof...(Rest) > 0) store<I + 1>(at, rest...);
    }
    template <size_t I>
    void zeroFrom(int64_t from, int64_t to) {
        std::memset(static_cast<void*>(Data<I>() + from), 0, static_cast<size_t>(to - from) * sizeof(T<I>));
        if constexpr (I + 1 < kLists) zeroFrom<I + 1>(from, to);
    }
    template <size_t I>
    void copyTo(void* block, int64_t capacity) const {
        if (count_ > 0)
            std::memcpy(static_cast<char*>(block) + offset<I>(capacity), Data<I>(),
                        static_cast<size_t>(count_) * sizeof(T<I>));
        if constexpr (I + 1 < kLists) copyTo<I + 1>(block, capacity);
    }
    void reallocate(int64_t capacity) {
        void* block = nullptr;
        if (capacity > 0) {
            block = manager_->Allocate<uint64_t>((bytes(capacity) + 7) / 8, kFile, __LINE__, Module);
            if (block_) copyTo<0>(block, capacity);
        }
        if (block_) manager_->Deallocate<uint64_t>(static_cast<uint64_t*>(block_), kFile, __LINE__, Module);
        block_ = block;
        capacity_ = capacity;
    }

    MemManager* manager_;
    void* block_ = nullptr;
    int64_t count_ = 0;
    int64_t capacity_ = 0;
};

// Bound changes of rows or of columns: index, old and new key, old and new
// lower, old and new upper, and the solution value when recorded (kept and
// merged, never applied).
class BoundDiffList {
public:
    explicit BoundDiffList(MemManager* manager) : lists_(manager) {}

    void Add(int32_t index, uint8_t oldKey, uint8_t newKey, double oldLower, double newLower, double oldUpper,
             double newUpper, double value) {
        lists_.PushBack(index, oldKey, newKey, oldLower, newLower, oldUpper, newUpper, value);
    }
    int64_t Size() const { return lists_.Size(); }
    int64_t Capacity() const { return lists_.Capacity(); }
    // Room for n entries in all, so that a record whose length is known
    // takes one block of exactly its size.
    void Reserve(int64_t n) { lists_.Reserve(n); }
    const int32_t* Indices() const { return lists_.Data<0>(); }
    const uint8_t* OldKeys() const { return lists_.Data<1>(); }
    const uint8_t* NewKeys() const { return lists_.Data<2>(); }
    const double* OldLowers() const { return lists_.Data<3>(); }
    const double* NewLowers() const { return lists_.Data<4>(); }
    const double* OldUppers() const { return lists_.Data<5>(); }
    const double* NewUppers() const { return lists_.Data<6>(); }
    const double* Values() const { return lists_.Data<7>(); }

    // First entry to last, at position offset + index.
    template <class W>
    void Apply(W& w, int32_t offset) const {
        for (int64_t k = 0; k < Size(); ++k)
            w.SetLocalBound(offset + Indices()[k], NewKeys()[k], NewLowers()[k], NewUppers()[k], false, true, true,
                            true, true);
    }
    // Last entry to first, with the old values.
    template <class W>
    void Revert(W& w, int32_t offset) const {
        for (int64_t k = Size() - 1; k >= 0; --k)
            w.SetLocalBound(offset + Indices()[k], OldKeys()[k], OldLowers()[k], OldUppers()[k], false, true, true,
                            true, true);
    }
    // Merges repeated indices (below size) into one entry each, in the order
    // of first occurrence, from the first entry's old values to the last
    // entry's new ones; the storage shrinks when the list lost more than 5%.
    void Compress(bool isRowList, int32_t size);
    void Clear() { lists_.Clear(); }

private:
    DiffColumns<MemModuleMipTreeNodeDiffBound, int32_t, uint8_t, uint8_t, double, double, double, double, double>
        lists_;
};

// Type changes of rows or of columns: index, old type, new type.
class TypeDiffList {
public:
    explicit TypeDiffList(MemManager* manager) : lists_(manager) {}

    void Add(int32_t index, uint8_t oldType, uint8_t newType) { lists_.PushBack(index, oldType, newType); }
    int64_t Size() const { return lists_.Size(); }
    const int32_t* Indices() const { return lists_.Data<0>(); }
    const uint8_t* OldTypes() const { return lists_.Data<1>(); }
    const uint8_t* NewTypes() const { return lists_.Data<2>(); }

    template <class W>
    void Apply(W& w, int32_t offset) const {
        for (int64_t k = 0; k < Size(); ++k) w.SetVarType(offset + Indices()[k], NewTypes()[k], false, true, true);
    }
    template <class W>
    void Revert(W& w, int32_t offset) const {
        for (int64_t k = Size() - 1; k >= 0; --k)
            w.SetVarType(offset + Indices()[k], OldTypes()[k], false, true, true);
    }
    void Clear() { lists_.Clear(); }

private:
    DiffColumns<MemModuleMipTreeNodeDiff, int32_t, uint8_t, uint8_t> lists_;
};

// Basis-status and edge-weight changes. A status takes 3 bits: the k-th
// recorded position owns code entries 2k (old) and 2k+1 (new), entry e at
// bits 3e to 3e+2 of a packed word store.
class SolDiff {
public:
    // Weights never fall below this on apply or revert.
    static constexpr double kWeightFloor = 1e-10;

    explicit SolDiff(MemManager* manager) : weights_(manager), positions_(manager), words_(manager) {}

    // VnlRetPosBug for a status outside 0 to 5.
    void AddStatus(int32_t position, int8_t oldStatus, int8_t newStatus);
    void AddWeight(int32_t position, double delta) { weights_.PushBack(position, delta); }

    int64_t GetNumStatuses() const { return positions_.Size(); }
    int32_t GetStatusPosition(int64_t k) const { return positions_.Data<0>()[k]; }
    // The old (newSide false) or new status of change k; VnlRetPosBug for an
    // invalid code.
    int8_t GetStatus(int64_t k, bool newSide) const { return decode(2 * k + (newSide ? 1 : 0)); }
    int64_t GetBitCount() const { return bits_; }
    int64_t GetNumWords() const { return words_.Size(); }
    int64_t GetNumWeights() const { return weights_.Size(); }
    int32_t GetWeightPosition(int64_t k) const { return weights_.Data<0>()[k]; }
    double GetWeightDelta(int64_t k) const { return weights_.Data<1>()[k]; }
    int64_t GetWeightCapacity() const { return weights_.Capacity(); }
    int64_t GetStatusCapacity() const { return positions_.Capacity(); }

    template <class W>
    void ApplyStatuses(W& w) const {
        // Both entries of a change are decoded, so a broken code fails
        // whichever way the record is read.
        for (int64_t k = 0; k < GetNumStatuses(); ++k) {
            GetStatus(k, false);
            w.SetBasisStatus(GetStatusPosition(k), GetStatus(k, true), 0.0, 0.0);
        }
    }
    template <class W>
    void RevertStatuses(W& w) const {
        for (int64_t k = GetNumStatuses() - 1; k >= 0; --k) {
            GetStatus(k, true);
            w.SetBasisStatus(GetStatusPosition(k), GetStatus(k, false), 0.0, 0.0);
        }
    }
    void ApplyWeights(double* weights) const {
        for (int64_t k = 0; k < GetNumWeights(); ++k) floored(weights[GetWeightPosition(k)], -GetWeightDelta(k));
    }
    void RevertWeights(double* weights) const {
        for (int64_t k = GetNumWeights() - 1; k >= 0; --k)
            floored(weights[GetWeightPosition(k)], GetWeightDelta(k));
    }
    // Returns the spare room of the weight and status-position lists.
    void ShrinkToFit() {
        weights_.ShrinkToFit();
        positions_.ShrinkToFit();
    }
    void Clear() {
        weights_.Clear();
        positions_.Clear();
        words_.Clear();
        bits_ = 0;
    }

private:
    static void floored(double& w, double change) {
        w += change;
        if (!(w > kWeightFloor)) w = kWeightFloor;
    }
    int8_t decode(int64_t entry) const;
    void encode(int64_t entry, int8_t status);

    DiffColumns<MemModuleMipTreeNodeDiffWei, int32_t, double> weights_;
    DiffColumns<MemModuleMipTreeNodeDiffSol, int32_t> positions_;
    DiffColumns<MemModuleMipTreeNodeDiffSol, uint32_t> words_;
    int64_t bits_ = 0;
};

// One cut-slot change: the node-LP cut row and the ids before and after.
struct OrderVecElement {
    int32_t slot;
    uint64_t oldId;
    uint64_t newId;
};

// One cut activation (tag > 0) or deactivation (tag <= 0) at the node.
struct CutActivation {
    int32_t tag;
    uint64_t id;
};

class NodeDiff {
public:
    using CutSlotList = DiffColumns<MemModuleMipTreeNodeDiff, OrderVecElement>;
    using CutActivationList = DiffColumns<MemModuleMipTreeNodeDiff, CutActivation>;

    NodeDiff(Env* env, int32_t rows, int32_t columns);
    ~NodeDiff();
    NodeDiff(const NodeDiff&) = delete;
    NodeDiff& operator=(const NodeDiff&) = delete;

    // Recording.
    void AddRowBound(int32_t row, uint8_t oldKey, uint8_t newKey, double oldLower, double newLower, double oldUpper,
                     double newUpper, double value) {
        rowBounds_.Add(row, oldKey, newKey, oldLower, newLower, oldUpper, newUpper, value);
    }
    void AddColBound(int32_t column, uint8_t oldKey, uint8_t newKey, double oldLower, double newLower,
                     double oldUpper, double newUpper, double value) {
        colBounds_.Add(column, oldKey, newKey, oldLower, newLower, oldUpper, newUpper, value);
    }
    // Room for rows more row and columns more column bound changes.
    void ReserveBounds(int64_t rows, int64_t columns) {
        if (rows > 0) rowBounds_.Reserve(rowBounds_.Size() + rows);
        if (columns > 0) colBounds_.Reserve(colBounds_.Size() + columns);
    }
    void AddRowType(int32_t row, uint8_t oldType, uint8_t newType) { rowTypes_.Add(row, oldType, newType); }
    void AddColType(int32_t column, uint8_t oldType, uint8_t newType) { colTypes_.Add(column, oldType, newType); }
    void AddStatus(int32_t position, int8_t oldStatus, int8_t newStatus) {
        sol_.AddStatus(position, oldStatus, newStatus);
    }
    void AddWeight(int32_t position, double delta) { sol_.AddWeight(position, delta); }
    void AddCutSlot(int32_t slot, uint64_t oldId, uint64_t newId);
    void AddCutActivated(int32_t kind, uint64_t id);
    void AddCutDeactivated(int32_t kind, uint64_t id);
    // Stores a cut of kind 2 or 3 generated at the node in that kind's pool
    // (made on first need, with the node's sequence number as its id base);
    // false for any other kind or when the pool refuses the cut.
    bool AddCut(int64_t nodeSequence, int32_t columns, int32_t kind, int32_t cutMethod, uint64_t id, uint8_t sense,
                double lower, double upper, int32_t nnz, const int32_t* indices, const double* values);
    // Merges repeated bound changes of one row or column and returns spare
    // storage.
    void Compress(int32_t rows, int32_t columns);

    // Entering the node: the branching (one change, or n list entries when
    // indices is given), then the record's changes in recording order.
    template <class W>
    void ApplyTo(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n, const int32_t* indices,
                 const uint8_t* keys, const double* lowers, const double* uppers) const;
    // Leaving it: the record's changes newest first, then the branching's old
    // bounds in the same two forms.
    template <class W>
    void RevertTo(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                  const int32_t* indices, const uint8_t* keys, const double* lowers, const double* uppers) const;
    // The same on a tree worker.
    void Apply(TreeWorker& worker, int32_t position, uint8_t key, double lower, double upper, int32_t n,
               const int32_t* indices, const uint8_t* keys, const double* lowers, const double* uppers) const;
    void Revert(TreeWorker& worker, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                const int32_t* indices, const uint8_t* keys, const double* lowers, const double* uppers) const;

    const BoundDiffList& GetRowBounds() const { return rowBounds_; }
    const BoundDiffList& GetColBounds() const { return colBounds_; }
    const TypeDiffList& GetRowTypes() const { return rowTypes_; }
    const TypeDiffList& GetColTypes() const { return colTypes_; }
    const SolDiff& GetSolDiff() const { return sol_; }
    bool HasCutPool2() const { return pool2_ != nullptr; }
    bool HasCutPool3() const { return pool3_ != nullptr; }
    bool HasCutSlots() const { return cutSlots_ != nullptr; }
    bool HasCutActivations() const { return activations_ != nullptr; }
    // VnlRetPosBug while the object does not exist.
    CutPool& GetCutPool2() const;
    CutPool& GetCutPool3() const;
    const CutSlotList& GetCutSlots() const;
    const CutActivationList& GetCutActivations() const;

private:
    template <class W>
    static void setBranching(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                             const int32_t* indices, const uint8_t* keys, const double* lowers,
                             const double* uppers);
    template <class L>
    L* make();
    template <class L>
    void destroy(L*& list);

    Env* env_;
    BoundDiffList rowBounds_;
    BoundDiffList colBounds_;
    TypeDiffList rowTypes_;
    TypeDiffList colTypes_;
    SolDiff sol_;
    CutSlotList* cutSlots_ = nullptr;
    CutActivationList* activations_ = nullptr;
    CutPool* pool2_ = nullptr;
    CutPool* pool3_ = nullptr;
};

template <class W>
void NodeDiff::setBranching(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                            const int32_t* indices, const uint8_t* keys, const double* lowers,
                            const double* uppers) {
    const int64_t positions = static_cast<int64_t>(w.GetNumRows()) + w.GetNumCols();
    if (!indices) {
        if (position < 0 || position >= positions) ThrowInternalError();
        w.SetLocalBound(position, key, lower, upper, false, true, true, true, true);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (indices[i] < 0 || indices[i] >= positions) ThrowInternalError();
        w.SetLocalBound(indices[i], keys[i], lowers[i], uppers[i], false, true, true, true, true);
    }
}

template <class W>
void NodeDiff::ApplyTo(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                       const int32_t* indices, const uint8_t* keys, const double* lowers,
                       const double* uppers) const {
    setBranching(w, position, key, lower, upper, n, indices, keys, lowers, uppers);
    const int32_t rows = w.GetNumRows();
    rowBounds_.Apply(w, 0);
    colBounds_.Apply(w, rows);
    rowTypes_.Apply(w, 0);
    colTypes_.Apply(w, rows);
    sol_.ApplyStatuses(w);
    if (sol_.GetNumWeights() > 0) sol_.ApplyWeights(w.GetEdgeWeightArray());
    if (pool2_) w.AddNodeCuts(2, *pool2_);
    if (pool3_) w.AddNodeCuts(3, *pool3_);
    if (activations_) {
        const CutActivation* a = activations_->Data<0>();
        for (int64_t k = 0; k < activations_->Size(); ++k) {
            if (a[k].tag > 0)
                w.ActivateCut(a[k].id, false);
            else
                w.DeactivateCut(a[k].id, false);
        }
    }
    if (cutSlots_) {
        const OrderVecElement* s = cutSlots_->Data<0>();
        for (int64_t k = 0; k < cutSlots_->Size(); ++k) w.SetCutSlot(s[k].slot, s[k].oldId, s[k].newId);
    }
}

template <class W>
void NodeDiff::RevertTo(W& w, int32_t position, uint8_t key, double lower, double upper, int32_t n,
                        const int32_t* indices, const uint8_t* keys, const double* lowers,
                        const double* uppers) const {
    const int32_t rows = w.GetNumRows();
    rowBounds_.Revert(w, 0);
    colBounds_.Revert(w, rows);
    rowTypes_.Revert(w, 0);
    colTypes_.Revert(w, rows);
    sol_.RevertStatuses(w);
    if (sol_.GetNumWeights() > 0) sol_.RevertWeights(w.GetEdgeWeightArray());
    if (activations_) {
        const CutActivation* a = activations_->Data<0>();
        for (int64_t k = activations_->Size() - 1; k >= 0; --k) {
            if (a[k].tag <= 0)
                w.ActivateCut(a[k].id, false);
            else
                w.DeactivateCut(a[k].id, false);
        }
    }
    if (pool2_) w.RemoveNodeCuts(2, *pool2_);
    if (pool3_) w.RemoveNodeCuts(3, *pool3_);
    if (cutSlots_) {
        const OrderVecElement* s = cutSlots_->Data<0>();
        for (int64_t k = cutSlots_->Size() - 1; k >= 0; --k) w.SetCutSlot(s[k].slot, s[k].newId, s[k].oldId);
    }
    setBranching(w, position, key, lower, upper, n, indices, keys, lowers, uppers);
}

}  // namespace mipsolver
