/*
 * Lets a test plan one allocation failure, either in a C heap handed out as a table of two
 * functions or in the global operator new. Each has its own countdown, negative while disarmed,
 * and both end in malloc and free. The heap's counters are plain globals, while the state of
 * operator new is atomic because any thread may allocate.
 */
#include "AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace mipsolver::test {
namespace {

std::atomic<int64_t> gNewCountdown{-1};
std::atomic<bool> gNewFailed{false};

uint64_t gHeapAllocations = 0;
uint64_t gHeapReleases = 0;
int64_t gHeapCountdown = -1;

void* countingAllocate(std::size_t bytes) {
    ++gHeapAllocations;
    // The decrement runs only while armed: after Refuse(2) the calls find 2, 1 and 0, and the
    // third returns null and leaves -1. The refused call is counted too.
    if (gHeapCountdown >= 0 && gHeapCountdown-- == 0) return nullptr;
    return std::malloc(bytes);
}

void countingRelease(void* block) {
    ++gHeapReleases;
    std::free(block);
}

}  // namespace

const SystemHeap& CountingHeap::Heap() {
    static const SystemHeap heap{&countingAllocate, &countingRelease};
    return heap;
}
uint64_t CountingHeap::Allocations() { return gHeapAllocations; }
uint64_t CountingHeap::Releases() { return gHeapReleases; }
void CountingHeap::Refuse(int64_t afterAllocations) { gHeapCountdown = afterAllocations; }
void CountingHeap::Reset() {
    gHeapAllocations = 0;
    gHeapReleases = 0;
    gHeapCountdown = -1;
}

void FailNewAfter(int64_t calls) {
    // Cleared before arming, so that a failure on another thread right after arming is not wiped
    // out.
    gNewFailed = false;
    gNewCountdown = calls;
}
void DisarmNewFailure() { gNewCountdown = -1; }
bool NewFailed() { return gNewFailed; }

}  // namespace mipsolver::test

// Every operator new of the test program passes here; the replacements pair
// malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    using namespace mipsolver::test;
    int64_t left = gNewCountdown.load();
    // A failed exchange reloads left and the test repeats; on success left keeps the value before
    // the decrement, so only one thread sees 0.
    while (left >= 0 && !gNewCountdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        gNewFailed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
