#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "memmanager/MemManager.h"

namespace mipsolver {

// The allocator of every container of the LP/MIP solver: each block goes
// through a memory manager and is counted under the container's memory
// module; with Zero set the blocks arrive zero-filled. Two allocators are equal
// when they share the manager, whatever their modules, so containers of one
// environment swap storage in constant time while each keeps its module.
template <class T, bool Zero>
class BasicMemStl {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = BasicMemStl<U, Zero>;
    };

    static constexpr const char* kFile = "mipsolver/include/memmanager/memstl";

    // An allocator without a manager: its first request is an internal error.
    BasicMemStl() noexcept = default;
    BasicMemStl(MemManager* manager, MemModule module) noexcept : alloc_(manager), module_(module) {}
    template <class U>
    BasicMemStl(const BasicMemStl<U, Zero>& other) noexcept : alloc_(other.Manager()), module_(other.Module()) {}

    T* allocate(size_t n) {
        MIP_CHECK(alloc_ != nullptr);
        if constexpr (Zero)
            return alloc_->AllocateZero<T>(n, kFile, 259, module_);
        else
            return alloc_->Allocate<T>(n, kFile, 127, module_);
    }

    void deallocate(T* p, size_t) {
        MIP_CHECK(alloc_ != nullptr);
        if constexpr (Zero)
            alloc_->DeallocateZero<T>(p, kFile, 287, module_);
        else
            alloc_->Deallocate<T>(p, kFile, 155, module_);
    }

    size_t max_size() const noexcept { return (std::numeric_limits<size_t>::max() - 8) / sizeof(T); }

    MemManager* Manager() const noexcept { return alloc_; }
    MemModule Module() const noexcept { return module_; }

    template <class U>
    bool operator==(const BasicMemStl<U, Zero>& other) const noexcept {
        return alloc_ == other.Manager();
    }

private:
    MemManager* alloc_ = nullptr;
    MemModule module_ = 0;
};

template <class T>
using MemStl = BasicMemStl<T, false>;
template <class T>
using MemStlZero = BasicMemStl<T, true>;

template <class T>
using MemVector = std::vector<T, MemStl<T>>;

namespace detail {

template <class T, class Allocator>
void shrinkOversizedVector(std::vector<T, Allocator>& v, int32_t n, double trigger, double target, const T* fill) {
    const int32_t capacity = static_cast<int32_t>(v.capacity());
    if (capacity <= static_cast<int32_t>(n * trigger)) return;
    const int32_t m = static_cast<int32_t>(n * target);
    if (capacity <= m) return;
    v.resize(m);
    if (fill)
        for (int32_t k = n; k < m; ++k) v[k] = *fill;
    // A copy holds exactly its elements (none for an empty vector).
    std::vector<T, Allocator>(v.begin(), v.end(), v.get_allocator()).swap(v);
    v.resize(n);
}

}  // namespace detail

// Gives the spare capacity of an oversized vector back: when its capacity
// exceeds n * trigger (truncated), the vector is rebuilt with a capacity of
// n * target (truncated) and left with n elements, those beyond its old size
// value-initialised.
template <class T, class Allocator>
void shrinkOversizedVector(std::vector<T, Allocator>& v, int32_t n, double trigger, double target) {
    detail::shrinkOversizedVector<T>(v, n, trigger, target, nullptr);
}

// The same, with the slots from n to the new capacity set to fill.
template <class T, class Allocator>
void shrinkOversizedVector(std::vector<T, Allocator>& v, int32_t n, double trigger, double target, const T& fill) {
    detail::shrinkOversizedVector<T>(v, n, trigger, target, &fill);
}

}  // namespace mipsolver
