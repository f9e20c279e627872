#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>

#include "memmanager/FixedBlockPool.h"
#include "memmanager/SystemHeap.h"
#include "model/Exc.h"

namespace mipsolver {

class Env;

// The memory module a request is charged to: 0 to 22 for callers; 23 is the
// total, kept by the statistics themselves.
using MemModule = int32_t;

enum : MemModule {
    MemModuleMatrix = 0,
    MemModuleRowColData = 1,
    MemModuleSimplex = 2,
    MemModulePresolve = 3,
    MemModuleLuFactor = 4,
    MemModuleMipTree = 5,
    MemModuleMipTreeNode = 6,
    MemModuleMipTreeNodeDiff = 7,
    MemModuleMipTreeNodeDiffBound = 8,
    MemModuleMipTreeNodeDiffSol = 9,
    MemModuleMipTreeNodeDiffWei = 10,
    MemModuleMipTreeWorkers = 11,
    MemModuleMipCuts = 12,
    MemModuleMipHeuristics = 13,
    MemModuleMipNodeQueue = 14,
    MemModuleMipBranch = 15,
    MemModuleMipBranchCut = 16,
    MemModuleMemoryPools = 17,
    MemModuleStaticMemoryPools = 18,
    MemModuleApi = 19,
    MemModuleSolutions = 20,
    MemModuleNames = 21,
    MemModuleOther = 22,
    MemModuleTotal = 23,
};
inline constexpr int32_t kMemModuleCount = 24;

// The module's name in the statistics report ("Matrix", ..., "Memory Total").
const char* MemModuleName(MemModule module);

// Per module and for all modules together (MemModuleTotal): the requests and
// bytes charged and not yet released, and the highest values they reached.
class MemStatistics {
public:
    explicit MemStatistics(Env* env) : env_(env) {}

    // Charges one request of the bytes; a count of 2^63 or more is VnlRetPosBug.
    void Add(MemModule module, uint64_t bytes) {
        const int64_t b = toSigned(bytes);
        curAllocs_[module] += 1;
        curAllocs_[MemModuleTotal] += 1;
        curBytes_[module] += b;
        curBytes_[MemModuleTotal] += b;
        raise(module);
        raise(MemModuleTotal);
    }

    // Releases one request of the bytes; the maxima stay.
    void Remove(MemModule module, uint64_t bytes) {
        const int64_t b = toSigned(bytes);
        curAllocs_[module] -= 1;
        curAllocs_[MemModuleTotal] -= 1;
        curBytes_[module] -= b;
        curBytes_[MemModuleTotal] -= b;
    }

    int64_t CurAllocs(MemModule module) const { return curAllocs_[module]; }
    int64_t MaxAllocs(MemModule module) const { return maxAllocs_[module]; }
    int64_t CurBytes(MemModule module) const { return curBytes_[module]; }
    int64_t MaxBytes(MemModule module) const { return maxBytes_[module]; }

    // The module's current or highest byte count as "G GB M MB K KB B B".
    void PrintCurUsage(std::ostream& stream, MemModule module) const;
    void PrintMaxUsage(std::ostream& stream, MemModule module) const;

    Env* GetEnv() const { return env_; }

private:
    static int64_t toSigned(uint64_t bytes) {
        if (bytes > static_cast<uint64_t>(INT64_MAX)) ThrowInternalError();
        return static_cast<int64_t>(bytes);
    }
    void raise(MemModule module) {
        if (maxAllocs_[module] < curAllocs_[module]) maxAllocs_[module] = curAllocs_[module];
        if (maxBytes_[module] < curBytes_[module]) maxBytes_[module] = curBytes_[module];
    }

    Env* env_;
    int64_t maxAllocs_[kMemModuleCount] = {};
    int64_t curAllocs_[kMemModuleCount] = {};
    int64_t maxBytes_[kMemModuleCount] = {};
    int64_t curBytes_[kMemModuleCount] = {};
};

// The memory manager of one environment. A request of n elements of T carries
// a 64-bit count word in front of the elements; requests of at most 160 bytes,
// count word included, come from 20 size classes of 8 to 160 bytes, larger ones
// straight from the C heap. Every request is charged to a memory module. A
// request is released with the element type it was made with. Used by one
// thread at a time; nothing is locked.
class MemManager {
public:
    static constexpr uint64_t kLargestClassBytes = 160;
    static constexpr uint64_t kBlocksPerChunk = 5000;
    // Bytes charged to the statistics for a size-class request beyond its size.
    static constexpr uint64_t kClassOverhead = 10;

    explicit MemManager(Env* env, const SystemHeap& heap = CHeap());
    // Writes the statistics report to the trace stream when tracing; frees
    // every chunk, whatever is still handed out.
    ~MemManager();
    MemManager(const MemManager&) = delete;
    MemManager& operator=(const MemManager&) = delete;

    // n uninitialised elements, or null when n is 0. A size that does not fit
    // in 64 bits, or a refused request, raises VnlRetSpace.
    template <class T>
    T* Allocate(uint64_t n, const char* file, int32_t line, MemModule module) {
        return static_cast<T*>(AllocateBytes(n, sizeof(T), file, line, module));
    }

    // Releases a request of Allocate<T>; null does nothing.
    template <class T>
    void Deallocate(T* p, const char* file, int32_t line, MemModule module) {
        DeallocateBytes(p, sizeof(T), file, line, module);
    }

    // Allocate<T> with the n elements' bytes set to 0.
    template <class T>
    T* AllocateZero(uint64_t n, const char* file, int32_t line, MemModule module) {
        if (n == 0) return nullptr;
        return Guarded([&] {
            T* p = Allocate<T>(n, file, line, module);
            if (p) std::memset(static_cast<void*>(p), 0, n * sizeof(T));
            return p;
        });
    }

    // The release that pairs with AllocateZero<T>.
    template <class T>
    void DeallocateZero(T* p, const char* file, int32_t line, MemModule module) {
        if (!p) return;
        Guarded([&] { Deallocate<T>(p, file, line, module); });
    }

    // n elements built by their default constructors (arithmetic elements are
    // 0, others keep what their constructor leaves), or null when n is 0.
    template <class T>
    T* NewArray(uint64_t n, const char* file, int32_t line, MemModule module) {
        static_assert(std::is_trivially_destructible_v<T>);
        if (n == 0) return nullptr;
        return Guarded([&] {
            T* p = Allocate<T>(n, file, line, module);
            if constexpr (std::is_arithmetic_v<T>)
                std::uninitialized_value_construct_n(p, n);
            else
                std::uninitialized_default_construct_n(p, n);
            return p;
        });
    }

    // Releases an array of NewArray<T>; null does nothing.
    template <class T>
    void DeleteArray(T* p, const char* file, int32_t line, MemModule module) {
        if (!p) return;
        Guarded([&] { Deallocate<T>(p, file, line, module); });
    }

    // Resizes an array of Allocate<T> from oldCount to newCount elements: the
    // first min(oldCount, newCount) are kept, the rest of the new array is
    // zeroed, and the old array is released. A new count of 0 releases and
    // returns null; no old array with a positive old count is VnlRetPosBug. A
    // refused allocation leaves the old array with its owner, unchanged.
    template <class T>
    T* Reallocate(T* old, uint64_t oldCount, uint64_t newCount, const char* file, int32_t line,
                  MemModule module) {
        static_assert(std::is_trivially_copyable_v<T>);
        return Guarded([&]() -> T* {
            if (newCount == 0) {
                Deallocate<T>(old, file, line, module);
                return nullptr;
            }
            if (!old && oldCount > 0) ThrowInternalError();
            T* fresh = Allocate<T>(newCount, file, line, module);
            const uint64_t kept = old ? std::min(oldCount, newCount) : 0;
            if (kept > 0) std::memcpy(static_cast<void*>(fresh), old, kept * sizeof(T));
            std::memset(static_cast<void*>(fresh + kept), 0, (newCount - kept) * sizeof(T));
            Deallocate<T>(old, file, line, module);
            return fresh;
        });
    }

    // The statistics report, one line at a time, each flushed.
    void WriteReport(std::ostream& stream) const;

    const MemStatistics& Statistics() const { return statistics_; }

    // While a stream is set, every request and release writes a trace line to
    // it, and the destructor writes the statistics report. The stream must
    // outlive the manager or be unset first.
    void SetTrace(std::ostream* stream) { trace_ = stream; }

    // The size class serving payloads of 8 * (k + 1) bytes.
    const FixedBlockPool& SizeClass(int k) const { return sizeClasses_[k]; }

    Env* GetEnv() const { return env_; }

private:
    static constexpr int kSizeClasses = 20;

    void* AllocateBytes(uint64_t n, uint64_t s, const char* file, int32_t line, MemModule module) {
        if (n == 0) return nullptr;
        try {
            uint64_t d;
            if (__builtin_mul_overflow(n, s, &d) || __builtin_add_overflow(d, 8, &d)) throw std::bad_alloc();
            char* base;
            uint64_t charged;
            if (d > kLargestClassBytes) {
                base = static_cast<char*>(heap_->allocate(d));
                charged = d;
            } else {
                base = static_cast<char*>(sizeClasses_[(d - 1) / 8].Alloc());
                charged = d + kClassOverhead;
            }
            if (!base) throw std::bad_alloc();
            *reinterpret_cast<uint64_t*>(base) = n;
            if (trace_) traceAllocate(base, n, s, file, line, module);
            statistics_.Add(module, charged);
            return base + 8;
        } catch (...) {
            RaiseGuarded();
        }
    }

    void DeallocateBytes(void* p, uint64_t s, const char* file, int32_t line, MemModule module) {
        if (!p) return;
        try {
            char* base = static_cast<char*>(p) - 8;
            const uint64_t d = *reinterpret_cast<const uint64_t*>(base) * s + 8;
            uint64_t charged;
            if (d > kLargestClassBytes) {
                heap_->release(base);
                charged = d;
            } else {
                sizeClasses_[(d - 1) / 8].Free(base);
                charged = d + kClassOverhead;
            }
            statistics_.Remove(module, charged);
            if (trace_) traceDeallocate(base, s, d, file, line, module);
        } catch (...) {
            RaiseGuarded();
        }
    }

    void traceAllocate(const void* base, uint64_t n, uint64_t s, const char* file, int32_t line,
                       MemModule module) const;
    void traceDeallocate(const void* base, uint64_t s, uint64_t d, const char* file, int32_t line,
                         MemModule module) const;

    Env* env_;
    const SystemHeap* heap_;
    FixedBlockPool sizeClasses_[kSizeClasses];
    MemStatistics statistics_;
    std::ostream* trace_ = nullptr;
};

}  // namespace mipsolver
