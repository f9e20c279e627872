/*
 * Sets up the presolve work arrays, empty and drawing on the environment's memory manager, and
 * releases the index list storages at the end.
 */
#include "presolve/PresolveScratch.h"

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

namespace {

template <class T, size_t N>
std::array<MemVector<T>, N> presolveArrays(Env* env) {
    const MemStl<T> allocator(&env->GetMemory()->Manager(), MemModulePresolve);
    return [&]<size_t... K>(std::index_sequence<K...>) {
        // The comma expression discards the index and builds one empty vector for each K, all with
        // the same allocator.
        return std::array<MemVector<T>, N>{((void)K, MemVector<T>(allocator))...};
    }(std::make_index_sequence<N>{});
}

}  // namespace

PresolveScratch::PresolveScratch(Env* env)
    : doubles(presolveArrays<double, kDoubleArrays>(env)), ints(presolveArrays<int32_t, kIntArrays>(env)), env_(env) {}

PresolveScratch::~PresolveScratch() {
    for (IntIndexList::Storage& kept : lists) IntIndexList::FreeStorage(kept);
}

}  // namespace mipsolver
