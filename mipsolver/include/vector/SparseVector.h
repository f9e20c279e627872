#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"
#include "vector/MarkArray.h"

namespace mipsolver {

// The structure shared by sparse work vectors and index lists: entries in the
// order they were appended, and a MarkArray that gives each index's position,
// so that lookup, insertion and removal take constant time and clearing is an
// advance of the stamp. The arrays come from the environment's work-array pools
// (sized to a category's dimension, handed from user to user without being
// cleared) or from the plain heap. Invariants: the mark of the index at
// position p is stamp + p; absent indices have marks below stamp; next is
// stamp + nnz. Indices and positions are not checked.
template <class Item>
class StampedList {
public:
    StampedList(const StampedList&) = delete;
    StampedList& operator=(const StampedList&) = delete;

    int32_t Nnz() const { return nnz_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Category() const { return category_; }
    bool Pooled() const { return pooled_; }
    Item* Items() const { return items_; }
    const MarkArray* Map() const { return map_; }
    Env& GetEnv() const { return *env_; }

    // The position of an index, or -1 when it is absent.
    int32_t PositionOf(int32_t index) const {
        const int32_t p = map_->marks[index] - map_->stamp;
        return p >= 0 ? p : -1;
    }

    // Every entry's index k becomes map[k], in place and in order; the map
    // sends the present indices to distinct ones.
    void Relabel(const int32_t* map) {
        for (int32_t p = 0; p < nnz_; ++p) SetIndex(items_[p], map[IndexOf(items_[p])]);
        Remark(nnz_ + 1);
    }

    // Advances the stamp by n and restarts next at it; nnz is the caller's.
    void AdvanceStamp(int32_t n) {
        map_->Advance(n);
        next_ = map_->stamp;
    }

    // The heap arrays of an emptied list, kept for a later list: items and a
    // map whose marks all lie below its stamp, both of the given length.
    struct Storage {
        Item* items = nullptr;
        MarkArray* map = nullptr;
        int32_t length = 0;
    };
    static void FreeStorage(Storage& kept) {
        delete[] kept.items;
        if (kept.map) delete[] kept.map->marks;
        delete kept.map;
        kept = Storage{};
    }

protected:
    struct PoolLines {
        int32_t takeItems, takeMap, giveItems, giveMap;
    };
    static constexpr const char* kFile = "src/vector/vectors";

    // With capacity 0 or less no array is taken. A pooled list needs its
    // category sized to at least the capacity: otherwise the internal error.
    StampedList(Env& env, int32_t capacity, int32_t category, bool pooled, PoolLines lines)
        : env_(&env), capacity_(capacity), category_(category), pooled_(pooled), lines_(lines) {
        if (capacity <= 0) return;
        if (pooled)
            takePooled();
        else
            takeHeap();
        next_ = map_->stamp;
    }

    // A heap list that takes the kept arrays when they are long enough (and
    // leaves kept empty), or new ones.
    StampedList(Env& env, int32_t capacity, int32_t category, Storage& kept, PoolLines lines)
        : env_(&env), capacity_(capacity), category_(category), pooled_(false), lines_(lines) {
        if (capacity <= 0) return;
        if (kept.items && kept.map && kept.length >= capacity) {
            items_ = kept.items;
            map_ = kept.map;
            length_ = kept.length;
            kept = Storage{};
        } else {
            takeHeap();
        }
        next_ = map_->stamp;
    }

    // Empties a heap list and hands its arrays to kept, whose own arrays are
    // freed first; a pooled list or one without arrays keeps them.
    void KeepStorage(Storage& kept) {
        ClearEntries();
        if (pooled_ || !items_ || !map_) return;
        FreeStorage(kept);
        kept = Storage{items_, map_, length_};
        items_ = nullptr;
        map_ = nullptr;
    }

    ~StampedList() {
        if (nnz_ > 0 && map_) AdvanceStamp(nnz_ + 1);
        nnz_ = 0;
        giveBack();
    }

    static int32_t IndexOf(int32_t item) { return item; }
    static void SetIndex(int32_t& item, int32_t index) { item = index; }
    template <class T>
    static void SetIndex(IdxPair<T>& item, int32_t index) {
        item.index = index;
    }
    template <class T>
    static int32_t IndexOf(const IdxPair<T>& item) {
        return item.index;
    }

    // Empties the list by advancing the stamp past every mark written.
    void ClearEntries() {
        if (nnz_ > 0) AdvanceStamp(nnz_ + 1);
        nnz_ = 0;
    }

    void Append(const Item& item) {
        map_->marks[IndexOf(item)] = next_++;
        items_[nnz_++] = item;
    }

    // Exchanges the entries at two positions and their marks.
    void Exchange(int32_t p, int32_t q) {
        std::swap(map_->marks[IndexOf(items_[p])], map_->marks[IndexOf(items_[q])]);
        std::swap(items_[p], items_[q]);
    }

    // Drops the last entry.
    void DropLast() {
        --nnz_;
        map_->marks[IndexOf(items_[nnz_])] = -1;
        --next_;
    }

    // Gives every entry the mark of its position under a stamp advanced by n.
    void Remark(int32_t n) {
        AdvanceStamp(n);
        for (int32_t p = 0; p < nnz_; ++p) map_->marks[IndexOf(items_[p])] = next_++;
    }

    // Gives the arrays back without touching the stamp.
    void giveBack() {
        if (!items_ && !map_) return;
        if (pooled_) {
            MemPools& pools = *env_->GetMemory();
            pools.Put<Item>(items_, category_, kFile, lines_.giveItems);
            pools.Put<MarkArray>(map_, category_, kFile, lines_.giveMap);
        } else {
            delete[] items_;
            if (map_) delete[] map_->marks;
            delete map_;
        }
        items_ = nullptr;
        map_ = nullptr;
    }

    Env* env_;
    int32_t nnz_ = 0;
    int32_t capacity_;
    int32_t category_;
    Item* items_ = nullptr;
    MarkArray* map_ = nullptr;
    int32_t next_ = 0;
    bool pooled_;

private:
    void takePooled() {
        MemPools& pools = *env_->GetMemory();
        // Arrays shorter than the capacity would be written past their end.
        if (pools.GetDimension(category_) < static_cast<uint64_t>(capacity_)) ThrowInternalError();
        items_ = pools.Get<Item>(category_, kFile, lines_.takeItems);
        try {
            map_ = pools.Get<MarkArray>(category_, kFile, lines_.takeMap);
        } catch (...) {
            giveBack();
            throw;
        }
        if (!items_ || !map_ || !map_->marks) {
            giveBack();
            ThrowInternalError();
        }
    }

    void takeHeap() {
        auto items = std::make_unique<Item[]>(capacity_);
        auto marks = std::make_unique<int32_t[]>(capacity_);
        map_ = new MarkArray{marks.release(), 1, capacity_};
        items_ = items.release();
        length_ = capacity_;
    }

    PoolLines lines_;
    // The length of heap arrays (at least the capacity when kept ones are
    // reused).
    int32_t length_ = 0;
};

// A sparse work vector: (index, value) entries with a MarkArray giving each
// index's position.
template <class T>
class SparseVector : public StampedList<IdxPair<T>> {
    using Base = StampedList<IdxPair<T>>;

public:
    // A vector of indices 0 to capacity - 1, its arrays from the pools of the
    // category or from the heap.
    SparseVector(Env& env, int32_t capacity, int32_t category, bool pooled)
        : Base(env, capacity, category, pooled, {106, 109, 144, 149}) {}

    // Gives the arrays back; the stamp of an empty vector's map stays as it
    // is. Entries still held are cleared first, so that the next user of the
    // map finds no index.
    void Release() {
        this->ClearEntries();
        this->giveBack();
    }

    void Clear() { this->ClearEntries(); }

    // The value stored for the index, or 0.
    T GetValue(int32_t index) const {
        const int32_t p = this->PositionOf(index);
        return p >= 0 ? this->items_[p].value : T();
    }

    // Appends (index, value), or overwrites the stored value.
    void Set(int32_t index, T value) {
        const int32_t p = this->PositionOf(index);
        if (p >= 0)
            this->items_[p].value = value;
        else
            this->Append({index, value});
    }

    // Appends (index, value) without looking for the index, which the caller
    // knows to be absent.
    void AppendNew(int32_t index, T value) { this->Append({index, value}); }

    // AppendNew for a loop of many appends: the item and mark arrays and the
    // counters are copied into the appender, so that they stay in registers
    // instead of being reloaded after every store (which the compiler must
    // assume could have changed them). Finish records the appended entries
    // in the vector; until then nothing else may read or change it, except
    // lookups of values and positions through its arrays, which see every
    // append at once.
    class Appender {
    public:
        explicit Appender(SparseVector& vector)
            : vector_(vector), items_(vector.items_), marks_(vector.map_->marks), next_(vector.next_),
              nnz_(vector.nnz_) {}
        Appender(const Appender&) = delete;
        Appender& operator=(const Appender&) = delete;

        void Append(int32_t index, T value) {
            marks_[index] = next_++;
            items_[nnz_++] = {index, value};
        }
        void Finish() {
            vector_.nnz_ = nnz_;
            vector_.next_ = next_;
        }

    private:
        SparseVector& vector_;
        IdxPair<T>* items_;
        int32_t* marks_;
        int32_t next_;
        int32_t nnz_;
    };

    // Adds value to the index's entry. An entry whose magnitude falls below
    // the tolerance is removed; an absent index whose value is below it is not
    // stored. A magnitude equal to the tolerance stays.
    void Add(int32_t index, T value, T tolerance) {
        const int32_t p = this->PositionOf(index);
        if (p >= 0) {
            AddAtPosition(p, value, tolerance);
        } else if (!(tolerance > magnitude(value))) {
            this->Append({index, value});
        }
    }

    // Add for an index present at a known position.
    void AddAtPosition(int32_t position, T value, T tolerance) {
        IdxPair<T>& entry = this->items_[position];
        entry.value += value;
        if (tolerance > magnitude(entry.value)) removeAt(position);
    }

    // Exchanges the entry at the position with the last one.
    void SwapWithLast(int32_t position) {
        if (position != this->nnz_ - 1) this->Exchange(position, this->nnz_ - 1);
    }

    // Removes the index's entry; the last entry fills its place.
    void Remove(int32_t index) {
        const int32_t p = this->PositionOf(index);
        if (p >= 0) removeAt(p);
    }

    // Orders the entries by value (or by magnitude), largest first; equal keys
    // keep their order.
    void Sort(bool byMagnitude) {
        IdxPair<T>* items = this->items_;
        if (byMagnitude)
            std::stable_sort(items, items + this->nnz_, [](const IdxPair<T>& a, const IdxPair<T>& b) {
                return magnitude(a.value) > magnitude(b.value);
            });
        else
            std::stable_sort(items, items + this->nnz_,
                             [](const IdxPair<T>& a, const IdxPair<T>& b) { return a.value > b.value; });
        this->Remark(this->nnz_);
    }

    // Entry i becomes the old entry at position order[i]; a null order does
    // nothing.
    void Permute(const int32_t* order) {
        if (!order || this->nnz_ == 0) return;
        const int32_t n = this->nnz_;
        auto reorder = [&](IdxPair<T>* scratch) {
            std::copy(this->items_, this->items_ + n, scratch);
            for (int32_t i = 0; i < n; ++i) this->items_[i] = scratch[order[i]];
        };
        if (this->pooled_) {
            SmartPtr<IdxPair<T>> scratch(*this->env_, this->category_, "mipsolver/include/vector/vectors", 858);
            reorder(scratch.Get());
        } else {
            reorder(std::make_unique<IdxPair<T>[]>(n).get());
        }
        this->Remark(n + 1);
    }

    // The value stored for the index by a linear search over the entries (the
    // first entry of the index), or 0.
    T FindValue(int32_t index) const {
        for (int32_t p = 0; p < this->nnz_; ++p)
            if (this->items_[p].index == index) return this->items_[p].value;
        return T();
    }

    // Appends the pairs in order, each recorded in the map, without looking
    // for indices already present.
    void AppendPairs(int32_t count, const int32_t* indices, const T* values) {
        for (int32_t k = 0; k < count; ++k) this->Append({indices[k], values[k]});
    }

    // The sum of the squares, and the sum, of the stored values.
    T SquaredNorm() const {
        T sum = T();
        for (int32_t p = 0; p < this->nnz_; ++p) sum += this->items_[p].value * this->items_[p].value;
        return sum;
    }
    T Sum() const {
        T sum = T();
        for (int32_t p = 0; p < this->nnz_; ++p) sum += this->items_[p].value;
        return sum;
    }

    // Takes the given item array (a block of this vector's pool group and
    // category) holding count entries of distinct indices in place of its
    // own, which it returns for the caller to give back; every position is
    // recorded in the map.
    IdxPair<T>* AdoptItems(IdxPair<T>* items, int32_t count) {
        this->ClearEntries();
        IdxPair<T>* old = this->items_;
        this->items_ = items;
        this->nnz_ = count;
        for (int32_t p = 0; p < count; ++p) this->map_->marks[items[p].index] = this->next_++;
        return old;
    }

    // Holds the source's entries whose magnitude is at least the tolerance.
    void CopyFrom(const SparseVector& source, T tolerance) {
        this->ClearEntries();
        for (int32_t p = 0; p < source.nnz_; ++p)
            if (!(tolerance > magnitude(source.items_[p].value))) this->Append(source.items_[p]);
    }

private:
    static T magnitude(T x) { return x < T() ? -x : x; }

    void removeAt(int32_t position) {
        SwapWithLast(position);
        this->DropLast();
    }
};

// A set of indices with their positions, as a SparseVector without values.
class IntIndexList : public StampedList<int32_t> {
public:
    IntIndexList(Env& env, int32_t capacity, int32_t category, bool pooled)
        : StampedList(env, capacity, category, pooled, {383, 386, 419, 424}) {}
    // A heap list on the kept arrays when they are long enough.
    IntIndexList(Env& env, int32_t capacity, int32_t category, Storage& kept)
        : StampedList(env, capacity, category, kept, {383, 386, 419, 424}) {}

    // Empties the list and hands its heap arrays to kept for a later list.
    void Keep(Storage& kept) { KeepStorage(kept); }

    // Empties the list and gives its arrays back.
    void Free() {
        ClearEntries();
        giveBack();
    }

    void Clear() { ClearEntries(); }

    // Appends an absent index; a present one is left alone.
    void Add(int32_t index) {
        if (PositionOf(index) < 0) Append(index);
    }

    // Removes the entry at the position; the last entry fills its place.
    void RemoveAt(int32_t position) {
        if (position != nnz_ - 1) Exchange(position, nnz_ - 1);
        DropLast();
    }

    // Removes the index when it is a member; nothing happens otherwise.
    void Remove(int32_t index) {
        const int32_t p = PositionOf(index);
        if (p >= 0) RemoveAt(p);
    }

    // Puts the indices in a random order drawn from the environment's
    // generator (Fisher-Yates from the last position down); draws nothing for
    // fewer than two entries.
    void Shuffle();
};

}  // namespace mipsolver
