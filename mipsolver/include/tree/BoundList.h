#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "tree/BoundChangeMerge.h"

namespace mipsolver {

// A list of complete bound settings of rows or of columns (never both): per
// entry the row or column index, the type (VnlVarType), the key (VnlBnd) and
// the bounds the key has. Its arrays are sized once for the largest list it
// will hold and kept, so filling it again allocates nothing.
struct BoundList {
    int32_t count = 0;
    MemVector<int32_t> index;
    MemVector<uint8_t> type;
    MemVector<uint8_t> key;
    MemVector<double> lower;
    MemVector<double> upper;

    BoundList() = default;
    BoundList(MemManager* manager, MemModule module)
        : index(MemStl<int32_t>(manager, module)),
          type(MemStl<uint8_t>(manager, module)),
          key(MemStl<uint8_t>(manager, module)),
          lower(MemStl<double>(manager, module)),
          upper(MemStl<double>(manager, module)) {}

    // Room for n entries; the count is kept.
    void Reserve(int32_t n) {
        if (static_cast<int32_t>(index.size()) >= n) return;
        const size_t s = static_cast<size_t>(n);
        index.resize(s);
        type.resize(s);
        key.resize(s);
        lower.resize(s);
        upper.resize(s);
    }
    int32_t Capacity() const { return static_cast<int32_t>(index.size()); }
    void Append(int32_t i, uint8_t t, uint8_t k, double l, double u) {
        const size_t c = static_cast<size_t>(count++);
        index[c] = i;
        type[c] = t;
        key[c] = k;
        lower[c] = l;
        upper[c] = u;
    }
    // The list as the bound-change merges take it, and as a batch.
    BoundChangeList AsList() { return {count, index.data(), type.data(), key.data(), lower.data(), upper.data()}; }
    BoundChangeBatch AsBatch() const {
        return {count, index.data(), type.data(), key.data(), lower.data(), upper.data()};
    }
};

}  // namespace mipsolver
