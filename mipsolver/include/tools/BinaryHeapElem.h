#pragma once

#include <cstdint>

namespace mipsolver {

// One element of a binary heap's item array: the key, and the address of the
// entry of the heap's handle array that belongs to the element's item (the
// item's id is that entry's index).
template <class T>
struct BinaryHeapElem {
    T key;
    void** handle;
};

}  // namespace mipsolver
