#pragma once

#include <cstdint>

#include "memmanager/SystemHeap.h"

namespace mipsolver::test {

// A C heap that counts its calls and can refuse one: after Refuse(k) the
// (k + 1)-th allocation from then on returns null, once.
class CountingHeap {
public:
    static const SystemHeap& Heap();
    static uint64_t Allocations();
    static uint64_t Releases();
    static void Refuse(int64_t afterAllocations);
    static void Reset();
};

// Makes the (k + 1)-th call of the global operator new from now on throw
// std::bad_alloc, once; while armed, no other failure is planned.
void FailNewAfter(int64_t calls);
// Disarms a planned failure that has not happened.
void DisarmNewFailure();
// Whether the planned failure happened since it was armed.
bool NewFailed();

}  // namespace mipsolver::test
