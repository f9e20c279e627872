#pragma once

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

}  // namespace mipsolver
