#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"

namespace mipsolver {

// The position of the first entry of an ascending index list that is not
// less than j, or -1 when every entry is less (or the list is empty). The
// implication and variable-bound lists keep their entries sorted by the other
// variable's index so that this binary search finds a partner.
inline int32_t PositionNotBelow(std::span<const int32_t> indices, int32_t j) {
    const auto it = std::lower_bound(indices.begin(), indices.end(), j);
    return it == indices.end() ? -1 : static_cast<int32_t>(it - indices.begin());
}

// The arrays of the implication and variable-bound lists: plain arrays from
// the environment's memory manager under memory module 11 ("MIP Tree
// Workers"), so that an empty list costs a few words.
template <class T>
T* NewListArray(Env* env, int32_t capacity) {
    return env->GetMemory()->Manager().Allocate<T>(static_cast<uint64_t>(capacity), "src/mip/logics", 1,
                                                   MemModuleMipTreeWorkers);
}

template <class T>
void FreeListArray(Env* env, T* array) {
    if (array) env->GetMemory()->Manager().Deallocate<T>(array, "src/mip/logics", 2, MemModuleMipTreeWorkers);
}

// A new array of the capacity holding the first count entries of the old
// one, which is freed.
template <class T>
T* GrowListArray(Env* env, T* old, int32_t count, int32_t capacity) {
    T* grown = NewListArray<T>(env, capacity);
    if (count > 0) std::memcpy(grown, old, static_cast<size_t>(count) * sizeof(T));
    FreeListArray(env, old);
    return grown;
}

// Opens a hole at position p of an array of count entries (room for one more
// is there).
template <class T>
void OpenAt(T* array, int32_t count, int32_t p) {
    std::memmove(array + p + 1, array + p, static_cast<size_t>(count - p) * sizeof(T));
}

// Closes the hole at position p of an array of count entries.
template <class T>
void CloseAt(T* array, int32_t count, int32_t p) {
    std::memmove(array + p, array + p + 1, static_cast<size_t>(count - p - 1) * sizeof(T));
}

// The capacity after growing from the given one.
inline int32_t GrownCapacity(int32_t capacity) { return capacity < 4 ? 4 : 2 * capacity; }

// The lists of a table over n variables, kept only for the variables that
// have had one: a slot per variable (made at the first list) and the lists
// in the order they were made. A variable without a list reads as empty;
// a clear empties the lists but keeps them.
// Making a list may move the others (their entry arrays stay in place).
template <class Elem>
class ListSlots {
public:
    explicit ListSlots(Env* env)
        : env_(env),
          slotOf_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers)),
          lists_(MemStl<Elem>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers)) {}

    const Elem* Find(int32_t i) const {
        if (slotOf_.empty() || slotOf_[i] < 0) return nullptr;
        return &lists_[slotOf_[i]];
    }
    Elem* Find(int32_t i) {
        if (slotOf_.empty() || slotOf_[i] < 0) return nullptr;
        return &lists_[slotOf_[i]];
    }
    // The list of variable i of n, made when missing.
    Elem& Make(int32_t i, int32_t n) {
        if (slotOf_.empty()) slotOf_.assign(static_cast<size_t>(n), -1);
        if (slotOf_[i] < 0) {
            lists_.emplace_back(env_);
            slotOf_[i] = static_cast<int32_t>(lists_.size() - 1);
        }
        return lists_[slotOf_[i]];
    }
    // Every list emptied. The slots and the lists' arrays stay: a node's
    // store is cleared and filled again at every node, mostly for the same
    // variables, and would otherwise allocate them all anew each time.
    void Clear() {
        for (Elem& l : lists_) l.Empty();
    }

private:
    Env* env_;
    MemVector<int32_t> slotOf_;
    MemVector<Elem> lists_;
};

// The index of variable p of a store of otherRows rows in a store of rows +
// columns variables, when no map is given: a row both stores have stays, a
// column shifts behind this store's rows; -1 when p has no counterpart (a row
// this store lacks, or an index past its variables).
inline int32_t TranslateVariable(int32_t p, int32_t rows, int32_t columns, int32_t otherRows) {
    int64_t t;
    if (p >= otherRows)
        t = static_cast<int64_t>(p) - otherRows + rows;
    else if (p < rows)
        t = p;
    else
        return -1;
    return t < static_cast<int64_t>(rows) + columns ? static_cast<int32_t>(t) : -1;
}

}  // namespace mipsolver
