#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vector/MarkArray.h"

namespace mipsolver {

// Orders the entries [0, n) by value, smallest first, equal values keeping
// their order: the one order std::stable_sort gives, but with the caller's
// scratch array (room for n entries) as the merge buffer instead of a heap
// buffer taken at every call, so that routines run at every node can sort
// in their pooled work arrays. Runs of a few entries are sorted by insertion,
// then merged bottom up; the values must be ordered (no NaN).
template <class T>
void StableSortByValue(IdxPair<T>* items, int32_t n, IdxPair<T>* scratch) {
    constexpr int32_t kRun = 16;
    for (int32_t begin = 0; begin < n; begin += kRun) {
        const int32_t end = std::min(n, begin + kRun);
        for (int32_t i = begin + 1; i < end; ++i) {
            const IdxPair<T> x = items[i];
            int32_t j = i;
            for (; j > begin && x.value < items[j - 1].value; --j) items[j] = items[j - 1];
            items[j] = x;
        }
    }
    IdxPair<T>* from = items;
    IdxPair<T>* to = scratch;
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(n, lo + width);
            const int32_t hi = std::min(n, lo + 2 * width);
            int32_t a = lo, b = mid, out = lo;
            // The right run's entry goes first only when strictly smaller.
            while (a < mid && b < hi) to[out++] = from[b].value < from[a].value ? from[b++] : from[a++];
            while (a < mid) to[out++] = from[a++];
            while (b < hi) to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + n, items);
}

}  // namespace mipsolver
