/*
 * Manages two equal-length int32_t arrays, forward_ and inverse_, drawn from the environment's
 * memory manager. Resize replaces both without filling them, so new entries need Reset or CopyFrom
 * before they are read.
 */
#include "simplex/lu/LuPerm.h"

#include <algorithm>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {
constexpr const char* kFile = "src/simplex/lu/luperm";
}

void LuPerm::Resize(int32_t n) {
    // An unchanged size keeps both the buffers and their old contents.
    if (n == n_) return;
    Guarded([&] {
        Release();
        if (n > 0) {
            MemManager& memory = env_->GetMemory()->Manager();
            forward_ = memory.Allocate<int32_t>(static_cast<uint64_t>(n), kFile, 31, MemModuleLuFactor);
            inverse_ = memory.Allocate<int32_t>(static_cast<uint64_t>(n), kFile, 32, MemModuleLuFactor);
        }
        // Set last: if an allocation throws, the size stays 0 from Release, so retrying with the
        // same n allocates again.
        n_ = n;
    });
}

void LuPerm::Reset() {
    std::fill(forward_, forward_ + n_, -1);
    std::fill(inverse_, inverse_ + n_, -1);
}

void LuPerm::CopyFrom(const LuPerm& other) {
    Resize(other.n_);
    std::copy(other.forward_, other.forward_ + n_, forward_);
    std::copy(other.inverse_, other.inverse_ + n_, inverse_);
}

void LuPerm::Release() {
    MemManager& memory = env_->GetMemory()->Manager();
    int32_t* forward = forward_;
    int32_t* inverse = inverse_;
    // Members are emptied before the memory goes back, so they never hold freed pointers.
    forward_ = inverse_ = nullptr;
    n_ = 0;
    memory.Deallocate<int32_t>(forward, kFile, 45, MemModuleLuFactor);
    memory.Deallocate<int32_t>(inverse, kFile, 46, MemModuleLuFactor);
}

}  // namespace mipsolver
