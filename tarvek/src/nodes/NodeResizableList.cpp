/*
 * Resizes, extends and settles a list during a move. Tentative edits go only to tSize_ and the
 * delta record, so rollback merely resets those two, while commit replays them into the committed
 * elements.
 */
#include "nodes/NodeResizableList.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "kernel/Numeric.h"

namespace tarvek {

template <typename T>
void NodeResizableList<T>::setTSize(uint32_t n) {
    delta.forgetDescription();
    // Clears position p tentatively: a record that would only restore an
    // empty committed position is dropped.
    auto clear = [this](uint32_t p) {
        const uint32_t r = delta.recordOf(p);
        if (r == ListDelta<T>::kNoRecord) {
            delta.addChange(p, kNoElement);
        } else if (!sameElement(committedAt(p), kNoElement)) {
            delta.changedValues[r] = kNoElement;
        } else {
            delta.removeChange(p);
        }
    };
    if (n > tSize_) {
        for (uint32_t p = tSize_; p < n; ++p) clear(p);
    } else {
        // Committed [5, 6, 7] cut to length 1 records -1 at positions 1 and 2; positions already
        // empty get no record.
        for (uint32_t p = n; p < tSize_; ++p) {
            if (!sameElement(tentativeAt(p), kNoElement)) clear(p);
        }
    }
    tSize_ = n;
}

template <typename T>
void NodeResizableList<T>::pushBack(T v) {
    const uint32_t p = tSize_;
    ++tSize_;
    setTValue(p, v);
}

template <typename T>
void NodeResizableList<T>::commit(Dag&, uint32_t) {
    // Resizing comes first because setValue needs p below the committed size.
    resize(tSize_);
    for (uint32_t r = 0; r < delta.recordCount(); ++r) {
        const uint32_t p = delta.changedPositions[r];
        // Records past the end, such as those a cut to length 1 leaves at positions 1 and 2, have
        // no element to write.
        if (p < tSize_) setValue(p, delta.changedValues[r]);
    }
    delta.clear();
}

template <typename T>
void NodeResizableList<T>::rollback(Dag&, uint32_t) {
    tSize_ = static_cast<uint32_t>(committed.size());
    delta.clear();
}

template <typename T>
bool NodeResizableList<T>::isCorrectlyCommitted(Dag&, uint32_t) {
    return delta.empty() && tSize_ == committed.size();
}

template class NodeResizableList<long long>;
template class NodeResizableList<double>;

}  // namespace tarvek
