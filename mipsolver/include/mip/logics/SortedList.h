#pragma once

#include <algorithm>
#include <cstdint>

#include "memmanager/MemStl.h"

namespace mipsolver {

// The position of the first entry of an ascending index list that is not
// less than j, or -1 when every entry is less (or the list is empty). The
// implication and variable-bound lists keep their entries sorted by the other
// variable's index so that this binary search finds a partner.
inline int32_t PositionNotBelow(const MemVector<int32_t>& indices, int32_t j) {
    const auto it = std::lower_bound(indices.begin(), indices.end(), j);
    return it == indices.end() ? -1 : static_cast<int32_t>(it - indices.begin());
}

// The index of variable p of a store of otherRows rows in a store of rows +
// columns variables, when no map is given: a row both stores have stays, a
// column shifts behind this store's rows; -1 when p has no counterpart (a row
// this store lacks, or an index past its variables).
inline int32_t TranslateVariable(int32_t p, int32_t rows, int32_t columns, int32_t otherRows) {
    int64_t t;
    if (p >= otherRows)
        t = static_cast<int64_t>(p) - otherRows + rows;
    else if (p < rows)
        t = p;
    else
        return -1;
    return t < static_cast<int64_t>(rows) + columns ? static_cast<int32_t>(t) : -1;
}

// Empties a vector and gives its storage back to the memory manager.
template <class T>
void ReleaseStorage(MemVector<T>& v) {
    MemVector<T>(v.get_allocator()).swap(v);
}

}  // namespace mipsolver
