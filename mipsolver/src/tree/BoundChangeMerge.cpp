/*
 * Merges a batch of bound changes into a list of changes that holds bounds by index. The entry
 * points share one scheme: the work vector maps each incoming index to its place in the batch,
 * entries already listed are intersected and struck from work, and what remains in work is
 * appended. Dense batches go through mergeBatch, while the sparse variant translates indices with
 * a map and starts new entries from the base bounds. The list's arrays are written in place, so
 * they need room for the entries that get appended.
 */
#include "tree/BoundChangeMerge.h"

#include <cmath>

#include "model/BoundKey.h"
#include "numeric/Numeric.h"

namespace mipsolver {

namespace {

// Intersects listed entry j with a change; an integer entry is rounded
// inward, and a range closed within tol becomes fixed.
void mergeEntry(BoundChangeList& list, int32_t j, uint8_t key, double lower, double upper, double tol) {
    // These are references into the list, so the narrowing, rounding and fixing below change the
    // stored entry directly.
    uint8_t& k = list.keys[j];
    double& lo = list.lowers[j];
    double& up = list.uppers[j];
    narrowBoundsByKey(k, lo, up, key, lower, upper, tol);
    if (list.types && IsIntegerType(list.types[j])) {
        // The tolerance keeps values that are integral up to noise: with tol 1e-6 an upper bound
        // of 3.7 becomes 3, but 2.9999999 becomes 3 rather than 2. The lower side mirrors this, so
        // 1.2 becomes 2.
        if (HasUpperBound(k)) up = std::floor(up + tol);
        if (HasLowerBound(k)) lo = std::ceil(lo - tol);
    }
    if (k == VnlBndRa && std::fabs(up - lo) < tol) k = VnlBndFx;
}

// Writes at the old count and then has it raised by one. There is no capacity check, so the caller
// must have sized the arrays for it.
void append(BoundChangeList& list, int32_t index, uint8_t type, uint8_t key, double lower, double upper) {
    const int32_t j = list.count++;
    list.indices[j] = index;
    if (list.types) list.types[j] = type;
    list.keys[j] = key;
    list.lowers[j] = lower;
    list.uppers[j] = upper;
}

// For a list with indices 4 and 7 and a batch with 7 and 9, entry 7 is intersected and removed
// from work, and 9 is then appended as it stands in the batch. Appended entries are not rounded;
// only mergeEntry does that.
void mergeBatch(BoundChangeList& list, const BoundChangeBatch& batch, SparseVector<int32_t>& work, double tol) {
    work.Clear();
    for (int32_t i = 0; i < batch.count; ++i) work.AppendNew(batch.indices[i], i);
    for (int32_t j = 0; j < list.count; ++j) {
        const int32_t index = list.indices[j];
        const int32_t at = work.PositionOf(index);
        if (at < 0) continue;
        const int32_t p = work.Items()[at].value;
        mergeEntry(list, j, batch.keys[p], batch.lowers[p], batch.uppers[p], tol);
        work.Remove(index);
    }
    // Matched indices were removed: what is left is appended, in batch order.
    for (int32_t i = 0; i < batch.count; ++i)
        if (work.PositionOf(batch.indices[i]) >= 0)
            append(list, batch.indices[i], batch.types ? batch.types[i] : uint8_t{VnlVarTypeCont}, batch.keys[i],
                   batch.lowers[i], batch.uppers[i]);
}

}  // namespace

void MergeBoundChanges(BoundChangeList list, const BoundChangeBatch& batch, SparseVector<int32_t>& work,
                       double tol) {
    // With types null, mergeEntry does no integer rounding and append stores no type.
    list.types = nullptr;
    mergeBatch(list, batch, work, tol);
}

// Keeps the list's types, so integer entries are rounded inward on a match. A batch without types
// has its new entries recorded as continuous.
void MergeTypedBoundChanges(BoundChangeList list, const BoundChangeBatch& batch, SparseVector<int32_t>& work,
                            double tol) {
    mergeBatch(list, batch, work, tol);
}

// Changes carry their own index o, while the list and the base arrays use map[o]. The new bound
// values are therefore looked up by o, and the base bounds and types by the mapped index.
bool MergeSparseBoundChanges(const BaseBounds& base, const int32_t* map, BoundChangeList list,
                             const SparseVector<char>& newKeys, const SparseVector<double>& newLowers,
                             const SparseVector<double>& newUppers, SparseVector<int32_t>& work, double tol) {
    work.Clear();
    const int32_t n = newKeys.Nnz();
    if (n == 0) return false;
    const IdxPair<char>* changes = newKeys.Items();
    for (int32_t i = 0; i < n; ++i) work.AppendNew(map[changes[i].index], i);
    for (int32_t j = 0; j < list.count; ++j) {
        const int32_t index = list.indices[j];
        const int32_t at = work.PositionOf(index);
        if (at < 0) continue;
        const IdxPair<char>& change = changes[work.Items()[at].value];
        mergeEntry(list, j, static_cast<uint8_t>(change.value), newLowers.GetValue(change.index),
                   newUppers.GetValue(change.index), tol);
        // Removal marks the change as handled, so the second loop does not append it again.
        work.Remove(index);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t o = changes[i].index;
        const int32_t m = map[o];
        if (work.PositionOf(m) < 0) continue;
        const auto change = static_cast<uint8_t>(changes[i].value);
        // The list has no entry yet, so the change is combined with the base bounds. A base range
        // [0, 10] with new bounds 3 and 12 is appended as [3, 10].
        uint8_t key = base.keys[m];
        double lo = base.lowers[m];
        double up = base.uppers[m];
        // A change that does not tighten a base side leaves the base bound.
        if (HasLowerBound(change)) {
            const int32_t p = newLowers.PositionOf(o);
            // A key that announces a lower bound must come with a value in newLowers; the same
            // holds for the upper side below.
            if (p < 0) ThrowInternalError();
            const double g = newLowers.Items()[p].value;
            if (!HasLowerBound(key)) {
                lo = g;
                // A side that was open takes the new value outright and the key gains that side:
                // upper only becomes a range, and a free entry becomes lower only.
                key = key == VnlBndUp ? VnlBndRa : VnlBndLo;
            } else if (g > lo) {
                lo = g;
            }
        }
        if (HasUpperBound(change)) {
            const int32_t p = newUppers.PositionOf(o);
            if (p < 0) ThrowInternalError();
            const double g = newUppers.Items()[p].value;
            if (!HasUpperBound(key)) {
                up = g;
                key = key == VnlBndLo ? VnlBndRa : VnlBndUp;
            } else if (g < up) {
                up = g;
            }
            if (key == VnlBndRa && std::fabs(up - lo) < tol) {
                key = VnlBndFx;
                // Both sides are made equal so that a fixed entry holds one value rather than two
                // that differ by less than tol.
                lo = up;
            }
        }
        append(list, m, base.types[m], key, lo, up);
    }
    return false;
}

}  // namespace mipsolver
