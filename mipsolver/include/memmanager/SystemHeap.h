#pragma once

#include <cstddef>

namespace mipsolver {

// The C heap as the memory manager reaches it: chunks of the size classes and
// requests too large for them. A benchmark or a test may hand a memory manager
// a heap of its own (to count calls or to refuse one); the solver uses CHeap().
struct SystemHeap {
    void* (*allocate)(std::size_t bytes);  // null when the request is refused
    void (*release)(void* block);
};

// std::malloc and std::free.
const SystemHeap& CHeap();

}  // namespace mipsolver
