#pragma once

#include <algorithm>
#include <cstdint>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

// The factor's own arrays: taken from the environment's memory manager and
// booked under the "LU Factor" module with the source file and line of each
// call. Release and reallocation leave the caller's pointer updated (null
// after a release).

inline MemManager& luManager(Env* env) { return env->GetMemory()->Manager(); }

template <class T>
T* luAllocate(const char* file, Env* env, int64_t count, int32_t line) {
    return luManager(env).Allocate<T>(static_cast<uint64_t>(count), file, line, MemModuleLuFactor);
}

// Zero-filled.
template <class T>
T* luAllocateZero(const char* file, Env* env, int64_t count, int32_t line) {
    return luManager(env).Reallocate<T>(nullptr, 0, static_cast<uint64_t>(count), file, line, MemModuleLuFactor);
}

template <class T>
void luRelease(const char* file, Env* env, T*& array, int32_t line) {
    T* p = array;
    array = nullptr;
    luManager(env).Deallocate<T>(p, file, line, MemModuleLuFactor);
}

// Keeps the first min(oldCount, newCount) entries and zeroes the rest.
template <class T>
void luReallocate(const char* file, Env* env, T*& array, int64_t oldCount, int64_t newCount, int32_t line) {
    array = luManager(env).Reallocate<T>(array, static_cast<uint64_t>(oldCount), static_cast<uint64_t>(newCount),
                                         file, line, MemModuleLuFactor);
}

// The capacity to take when an array of the given capacity must hold need
// entries: need itself when it fits, else at least twice the old capacity
// (up to limit, unless need is larger). A factor whose fill creeps up over a
// run then reallocates a few times and keeps what it took: the arrays are
// only ever reused while the dimension stays.
inline int64_t luGrownCapacity(int64_t need, int64_t capacity, int64_t limit = INT64_MAX / 2) {
    if (need <= capacity) return need;
    return std::max(need, std::min(2 * capacity, limit));
}

// w[index[e]] -= x * value[e] for e below length, each cell updated in entry
// order exactly as the plain loop does. Four entries a step: the products do
// not wait for the stores, and the loop's own overhead is shared.
inline void luScatterSubtract(double* w, const int32_t* index, const double* value, int64_t length, double x) {
    int64_t e = 0;
    for (; e + 4 <= length; e += 4) {
        const int32_t j0 = index[e], j1 = index[e + 1], j2 = index[e + 2], j3 = index[e + 3];
        const double a0 = x * value[e], a1 = x * value[e + 1], a2 = x * value[e + 2], a3 = x * value[e + 3];
        w[j0] -= a0;
        w[j1] -= a1;
        w[j2] -= a2;
        w[j3] -= a3;
    }
    for (; e < length; ++e) w[index[e]] -= x * value[e];
}

// y[i] -= x * a[i] for i below length, the dense block's column and row
// runs; y and a do not overlap. Each cell takes the same product and
// difference as the plain loop (no fused multiply-add), so the widths the
// processor offers give the same bits.
void luSubtractMultiple(double* y, const double* a, int64_t length, double x);

}  // namespace mipsolver
