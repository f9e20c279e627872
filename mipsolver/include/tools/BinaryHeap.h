#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"
#include "tools/BinaryHeapElem.h"

namespace mipsolver {

// The priority queue of the LP/MIP solver: items are small ids with a key,
// kept in an array-based binary heap, and a handle array maps every id to the
// element that holds it (null while the id is absent). Both arrays are blocks
// of the environment's work-array pools of one category, so ids run from 0 to
// that category's dimension minus one, and a heap takes no fresh memory once
// the pools are warm.
//
// The key type is int, double or void*; a void* key points to an object whose
// first eight bytes are its signed 64-bit ordering value, read afresh at every
// comparison. Every operation exists in min order (smallest key at the root)
// and max order (largest); a heap is used in one order throughout. Elements
// move only when strictly better than the one they pass, and the sift steps
// are written out, so the order of equal keys is fixed: on equal children the
// right one is taken. Ids are not range-checked. Used by one thread at a time.
template <class T>
class BinaryHeap {
public:
    using Elem = BinaryHeapElem<T>;
    static constexpr const char* kFile = "src/tools/binheap";

    // An empty heap without arrays; takes no memory.
    BinaryHeap(Env& env, int32_t category) : env_(&env), category_(category) {}
    // Gives the arrays back (after emptying the handles), as Destroy does.
    ~BinaryHeap() { Destroy(); }
    BinaryHeap(const BinaryHeap&) = delete;
    BinaryHeap& operator=(const BinaryHeap&) = delete;

    // Takes the item array and the (all null) handle array from the pools.
    // Called once between two Destroy calls.
    void Allocate() {
        Guarded([&] {
            MemPools& pools = *env_->GetMemory();
            items_ = pools.Get<Elem>(category_, kFile, 72);
            handles_ = pools.Get<void*>(category_, kFile, 73);
        });
    }

    // count 0; gives the item array, then the handle array back, each when
    // present. The handle array must be all null (Clear first).
    void Free() {
        count_ = 0;
        MemPools& pools = *env_->GetMemory();
        if (items_) pools.Put<Elem>(items_, category_, kFile, 0);
        if (handles_) pools.Put<void*>(handles_, category_, kFile, 0);
        items_ = nullptr;
        handles_ = nullptr;
    }

    // Clear, then Free: the next heap that takes the blocks starts empty.
    void Destroy() {
        Clear();
        Free();
    }

    int32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Contains(int32_t id) const { return handles_[id] != nullptr; }
    // The root's id and key (only while the heap is not empty).
    int32_t TopId() const { return idOf(items_[0]); }
    T TopKey() const { return items_[0].key; }
    // The key of a present id.
    T KeyOf(int32_t id) const { return static_cast<const Elem*>(handles_[id])->key; }
    // The position of a present id in the item array.
    int32_t PositionOf(int32_t id) const { return static_cast<int32_t>(static_cast<Elem*>(handles_[id]) - items_); }
    const Elem* Items() const { return items_; }
    void* const* Handles() const { return handles_; }

    // Inserts id with key; a present id has its key changed as by Update.
    void PushMin(int32_t id, T key) { push<false>(id, key); }
    void PushMax(int32_t id, T key) { push<true>(id, key); }
    // Changes the key of id; an absent id is inserted as by Push.
    void UpdateMin(int32_t id, T key) { update<false>(id, key); }
    void UpdateMax(int32_t id, T key) { update<true>(id, key); }
    // Removes the root and returns its id and key; id -1 and a zero key when
    // the heap is empty.
    int32_t PopMin(T* key = nullptr) { return pop<false>(key); }
    int32_t PopMax(T* key = nullptr) { return pop<true>(key); }
    // Removes id when present.
    void RemoveMin(int32_t id) { remove<false>(id); }
    void RemoveMax(int32_t id) { remove<true>(id); }
    // Removes every element; their handle entries become null, the others are
    // not touched.
    void ClearMin() { Clear(); }
    void ClearMax() { Clear(); }
    void Clear() {
        // Repeated pops in either order null exactly the handles held.
        while (count_ > 0) pop<false>(nullptr);
    }

    // Every element whose id is k takes the id map[k]; positions and keys
    // stay. The map sends the present ids to distinct ids of the category.
    void Renumber(const int32_t* map) {
        Guarded([&] {
            SmartPtr<int32_t> work(*env_, category_, kFile, 89);
            for (int32_t i = 0; i < count_; ++i) {
                const int32_t k = idOf(items_[i]);
                work[i] = map[k];
                handles_[k] = nullptr;
            }
            for (int32_t i = 0; i < count_; ++i) {
                items_[i].handle = &handles_[work[i]];
                handles_[work[i]] = &items_[i];
            }
        });
    }

private:
    static auto value(T key) {
        if constexpr (std::is_pointer_v<T>)
            return *static_cast<const int64_t*>(key);
        else
            return key;
    }
    // Strictly better in the order: smaller in min order, larger in max order.
    template <bool Max>
    static bool better(T a, T b) {
        if constexpr (Max)
            return value(a) > value(b);
        else
            return value(a) < value(b);
    }

    int32_t idOf(const Elem& e) const { return static_cast<int32_t>(e.handle - handles_); }

    // Writes e at position p and points its handle there.
    void place(int32_t p, const Elem& e) {
        items_[p] = e;
        *e.handle = &items_[p];
    }

    template <bool Max>
    void siftUp(Elem e, int32_t p) {
        while (p > 0) {
            const int32_t q = (p - 1) / 2;
            if (!better<Max>(e.key, items_[q].key)) break;
            place(p, items_[q]);
            p = q;
        }
        place(p, e);
    }

    template <bool Max>
    void siftDown(Elem e, int32_t p) {
        for (;;) {
            int32_t c = 2 * p + 1;
            if (c >= count_) break;
            // Equal children: the right one.
            if (c + 1 < count_ && !better<Max>(items_[c].key, items_[c + 1].key)) ++c;
            if (!better<Max>(items_[c].key, e.key)) break;
            place(p, items_[c]);
            p = c;
        }
        place(p, e);
    }

    template <bool Max>
    void push(int32_t id, T key) {
        assert(id >= 0);
        if (handles_[id]) {
            update<Max>(id, key);
            return;
        }
        const Elem e{key, &handles_[id]};
        ++count_;
        siftUp<Max>(e, count_ - 1);
    }

    template <bool Max>
    void update(int32_t id, T key) {
        if (!handles_[id]) {
            push<Max>(id, key);
            return;
        }
        // Adjust: the new key at the element's position, then up or down.
        const int32_t p = PositionOf(id);
        items_[p].key = key;
        const Elem e = items_[p];
        if (p > 0 && better<Max>(key, items_[(p - 1) / 2].key))
            siftUp<Max>(e, p);
        else
            siftDown<Max>(e, p);
    }

    // Moves the root to the last position and re-places the last element: the
    // hole descends to a leaf along the better child (the right one on equal
    // keys) without comparing the last element, which then climbs.
    template <bool Max>
    void moveLastToRoot() {
        const int32_t n = count_;
        if (n < 2) return;
        const Elem last = items_[n - 1];
        place(n - 1, items_[0]);
        const int32_t b = n - 1;
        int32_t h = 0;
        int32_t c = 2;
        while (c < b) {
            if (better<Max>(items_[c - 1].key, items_[c].key)) --c;
            place(h, items_[c]);
            h = c;
            c = 2 * h + 2;
        }
        if (c == b) {
            place(h, items_[b - 1]);
            h = b - 1;
        }
        siftUp<Max>(last, h);
    }

    template <bool Max>
    int32_t pop(T* key) {
        if (count_ == 0) {
            if (key) *key = T();
            return -1;
        }
        moveLastToRoot<Max>();
        --count_;
        const Elem& e = items_[count_];
        const int32_t id = idOf(e);
        if (key) *key = e.key;
        handles_[id] = nullptr;
        return id;
    }

    template <bool Max>
    void remove(int32_t id) {
        if (!handles_[id] || count_ <= 0) return;
        if (count_ == 1) {
            pop<Max>(nullptr);
            return;
        }
        // The element takes the root's key, climbs no further than below an
        // equal key, and the pop takes the root: when that is another item
        // of the same key, the two swap identities.
        update<Max>(id, items_[0].key);
        const int32_t r = pop<Max>(nullptr);
        if (r == id) return;
        Elem* e = static_cast<Elem*>(handles_[id]);
        handles_[r] = e;
        e->handle = &handles_[r];
        handles_[id] = nullptr;
    }

    Env* env_;
    int32_t count_ = 0;
    int32_t category_;
    void** handles_ = nullptr;
    Elem* items_ = nullptr;
};

}  // namespace mipsolver
