#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kernel/Numeric.h"
#include "nodes/ListDelta.h"
#include "nodes/NodeList.h"

namespace tarvek {

// The state of a list whose length changes during the search: the committed
// elements, the tentative length and, during a move, the change record of
// the positions the move touched. Moves write the tentative state through
// setTValue, setTSize and pushBack, mark the node changed in the propagation,
// and the move ends with commit or rollback. A long long list holds element
// numbers 0 .. n-1 of its domain and -1 where a position holds none; a double
// list holds -1.0 there and NaN as its undefined value.
//
// Evaluation is left to the derived class (a list decision never evaluates,
// a function array computes its elements).
template <typename T>
class NodeResizableList : public NodeList<T> {
public:
    // The element answered where a position holds none.
    static constexpr T kNoElement = static_cast<T>(-1);

    int64_t size(Dag&, uint32_t) override { return static_cast<int64_t>(committed.size()); }
    int64_t tSize(Dag&, uint32_t) override { return tSize_; }
    const std::vector<uint32_t>* modifiedIndices(Dag&, uint32_t) override { return &delta.changedPositions; }
    T value(Dag&, uint32_t, int64_t p) override { return committedAt(p); }
    T tValue(Dag&, uint32_t, int64_t p) override { return tentativeAt(p); }

    // Writes the committed element at position p (below the committed size).
    virtual void setValue(uint32_t p, T v) { committed[p] = v; }
    // Resizes the committed sequence; new positions hold kNoElement.
    virtual void resize(uint32_t n) { committed.resize(n, kNoElement); }

    // Sets the tentative element at position p.
    void setTValue(uint32_t p, T v) {
        delta.forgetDescription();
        const uint32_t r = delta.recordOf(p);
        if (r == ListDelta<T>::kNoRecord) {
            // Also when v is the committed element: the position is then
            // listed as modified although it did not change.
            delta.addChange(p, v);
        } else if (sameElement(v, committedAt(p))) {
            delta.removeChange(p);
        } else {
            delta.changedValues[r] = v;
        }
    }
    // Sets the tentative element at position p unless it holds v already
    // (no record is then made); one look-up of the record.
    void setTValueIfChanged(uint32_t p, T v) {
        const uint32_t r = delta.recordOf(p);
        if (r == ListDelta<T>::kNoRecord) {
            if (sameElement(v, committedAt(p))) return;
            delta.forgetDescription();
            delta.addChange(p, v);
        } else if (!sameElement(v, delta.changedValues[r])) {
            delta.forgetDescription();
            if (sameElement(v, committedAt(p))) delta.removeChange(p);
            else delta.changedValues[r] = v;
        }
    }
    // Sets the tentative length: positions between the old and the new
    // length read kNoElement tentatively.
    void setTSize(uint32_t n);
    // Tentative append.
    void pushBack(T v);
    // The two primitives of the change record.
    void addChange(uint32_t p, T v) {
        delta.forgetDescription();
        delta.addChange(p, v);
    }
    void removeChange(uint32_t p) {
        delta.forgetDescription();
        delta.removeChange(p);
    }

    // Applies the tentative length and the records to the committed sequence
    // through the virtual setters, so that a derived class keeps its own maps
    // in step, then empties the record.
    void commit(Dag& dag, uint32_t i) override;
    // Forgets the move.
    void rollback(Dag& dag, uint32_t i) override;
    // Settled: no record, and the tentative length equal to the committed one.
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;

    uint32_t tentativeSize() const { return tSize_; }
    uint32_t committedSize() const { return static_cast<uint32_t>(committed.size()); }
    // The committed element at p as value() answers it. Defined here: list
    // moves and their readers call these once per touched position.
    T committedAt(int64_t p) const {
        if (p == kIntUndefined) return undefinedElement();
        if (p < 0 || p >= static_cast<int64_t>(committed.size())) return kNoElement;
        return committed[static_cast<size_t>(p)];
    }
    // The tentative element at p as tValue() answers it.
    T tentativeAt(int64_t p) const {
        if (p == kIntUndefined) return undefinedElement();
        if (p < 0) return kNoElement;
        if (p <= static_cast<int64_t>(UINT32_MAX)) {
            const uint32_t r = delta.recordOf(static_cast<uint32_t>(p));
            if (r != ListDelta<T>::kNoRecord) return delta.changedValues[r];
        }
        if (p < static_cast<int64_t>(committed.size())) return committed[static_cast<size_t>(p)];
        return kNoElement;
    }

    uint32_t tSize_ = 0;
    std::vector<T> committed;
    ListDelta<T> delta;

private:
    static bool sameElement(T a, T b) {
        if constexpr (std::is_same_v<T, double>) return !std::isnan(a) && !std::isnan(b) && a == b;
        else return a == b;
    }
    // The element read at an undefined position.
    static constexpr T undefinedElement() {
        if constexpr (std::is_same_v<T, double>) return std::numeric_limits<double>::quiet_NaN();
        else return kIntUndefined;
    }
};

extern template class NodeResizableList<long long>;
extern template class NodeResizableList<double>;

}  // namespace tarvek
