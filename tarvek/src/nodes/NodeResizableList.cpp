#include "nodes/NodeResizableList.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "kernel/Numeric.h"

namespace tarvek {

namespace {

template <typename T>
constexpr T undefinedElement() {
    if constexpr (std::is_same_v<T, double>) return std::numeric_limits<double>::quiet_NaN();
    else return kIntUndefined;
}

}  // namespace

template <typename T>
bool NodeResizableList<T>::sameElement(T a, T b) {
    if constexpr (std::is_same_v<T, double>) return !std::isnan(a) && !std::isnan(b) && a == b;
    else return a == b;
}

template <typename T>
T NodeResizableList<T>::committedAt(int64_t p) const {
    if (p == kIntUndefined) return undefinedElement<T>();
    if (p < 0 || p >= static_cast<int64_t>(committed.size())) return kNoElement;
    return committed[static_cast<size_t>(p)];
}

template <typename T>
T NodeResizableList<T>::tentativeAt(int64_t p) const {
    if (p == kIntUndefined) return undefinedElement<T>();
    if (p < 0) return kNoElement;
    if (p <= static_cast<int64_t>(UINT32_MAX)) {
        const uint32_t r = delta.recordOf(static_cast<uint32_t>(p));
        if (r != ListDelta<T>::kNoRecord) return delta.changedValues[r];
    }
    if (p < static_cast<int64_t>(committed.size())) return committed[static_cast<size_t>(p)];
    return kNoElement;
}

template <typename T>
void NodeResizableList<T>::setTValue(uint32_t p, T v) {
    const uint32_t r = delta.recordOf(p);
    if (r == ListDelta<T>::kNoRecord) {
        // Also when v is the committed element: the position is then listed
        // as modified although it did not change.
        delta.addChange(p, v);
    } else if (sameElement(v, committedAt(p))) {
        delta.removeChange(p);
    } else {
        delta.changedValues[r] = v;
    }
}

template <typename T>
void NodeResizableList<T>::setTSize(uint32_t n) {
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
    resize(tSize_);
    for (uint32_t r = 0; r < delta.recordCount(); ++r) {
        const uint32_t p = delta.changedPositions[r];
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
