#pragma once

#include <cstdint>
#include <optional>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// A scoped work array of count entries for the knapsack routines: a pooled
// array of category 2 when the category's arrays are long enough, else a
// counted array of the memory manager, so that a problem longer than the
// pools are sized for never writes past its array.
template <class T>
class KnapsackWorkArray {
public:
    KnapsackWorkArray(Env& env, uint64_t count, const char* file, int32_t line) : counted_(env, MemModuleMipCuts) {
        if (env.GetMemory()->GetDimension(PoolRowsAndColumns) >= count)
            pooled_.emplace(env, PoolRowsAndColumns, file, line);
        else
            counted_.Allocate(count, file, line);
    }

    T* Get() const { return pooled_ ? pooled_->Get() : counted_.Get(); }
    T& operator[](size_t i) const { return Get()[i]; }

private:
    SmartArray<T> counted_;
    std::optional<SmartPtr<T>> pooled_;
};

}  // namespace mipsolver
