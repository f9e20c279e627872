#pragma once

#include <cstdint>

#include "vector/SparseVector.h"

namespace mipsolver {

// The bound changes of a tree node: parallel arrays of indices, bound keys
// (VnlBnd), lower and upper bounds, and for columns variable types
// (VnlVarType); count entries, with room for those a merge appends. A list
// holds each index once, and so does a batch.
struct BoundChangeList {
    int32_t& count;
    int32_t* indices;
    uint8_t* types;  // null for an untyped list
    uint8_t* keys;
    double* lowers;
    double* uppers;
};

// A batch of new changes in the same form.
struct BoundChangeBatch {
    int32_t count;
    const int32_t* indices;
    const uint8_t* types;  // null for an untyped batch
    const uint8_t* keys;
    const double* lowers;
    const double* uppers;
};

// Merges a batch into a list: a listed index takes the intersection of its
// bounds with the new ones (narrowBoundsByKey) and turns fixed when a range
// closes within tol; an index not listed is appended. The work vector, over
// the list's index range, maps a batch index to its batch position; it is
// cleared first and left holding the batch indices that were appended.
void MergeBoundChanges(BoundChangeList list, const BoundChangeBatch& batch, SparseVector<int32_t>& work,
                       double tol);

// The same for typed lists: a merged entry of integer type is rounded inward
// within tol, and an appended entry takes the batch's type.
void MergeTypedBoundChanges(BoundChangeList list, const BoundChangeBatch& batch, SparseVector<int32_t>& work,
                            double tol);

// The base bounds of every index of a list's range, by index.
struct BaseBounds {
    const uint8_t* types;
    const uint8_t* keys;
    const double* lowers;
    const double* uppers;
};

// Merges changes given as sparse vectors over the batch's index space (new
// keys; new lower and upper bounds, 0 where absent) into a typed list over
// the index space map leads to. A listed index merges as in
// MergeTypedBoundChanges; another one is appended, built from its base
// bounds: a side the key change names replaces the base side when the base
// has none or the change is tighter (the tighter bound stays otherwise). A
// key naming a side the batch holds no value for is VnlRetPosBug. Returns
// false.
bool MergeSparseBoundChanges(const BaseBounds& base, const int32_t* map, BoundChangeList list,
                             const SparseVector<char>& newKeys, const SparseVector<double>& newLowers,
                             const SparseVector<double>& newUppers, SparseVector<int32_t>& work, double tol);

}  // namespace mipsolver
