#pragma once

#include <cstdint>

namespace mipsolver {

// One element of a binary heap's item array: the key and a back reference.
template <class T>
struct BinaryHeapElem {
    T key;
    uint64_t back;
};

}  // namespace mipsolver
