#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

// The value of a collection-typed expression (a list decision) in a solution:
// distinct integers of [0, n - 1] in insertion order, the order being part of
// the value.
//
// Membership is a bit per possible element, so adding n elements costs O(n),
// not the O(n^2) of scanning the elements on every add. The bits are allocated
// on the first add: most collections of a large model are never filled
// through this object.
class BCollection {
public:
    // An empty collection over [0, bound - 1]; a bound of 0 or less accepts nothing.
    explicit BCollection(int64_t bound);

    // Appends v; throws MODEL when v lies outside [0, n - 1] or is already in.
    // A refused value leaves the collection unchanged.
    void add(int64_t v);

    // Removes every element; the bound stays.
    void clear();

    // Number of elements.
    uint32_t count() const { return static_cast<uint32_t>(values_.size()); }

    // Element at a position; throws MODEL at or beyond the count.
    int64_t get(uint32_t position) const;

    // True when v is an element (constant time).
    bool contains(int64_t v) const;

    // "{ 3, 0, 2 }"; an empty collection gives "{  }".
    std::string toString() const;

    // Verifies the whole content (range and uniqueness); throws MODEL on the
    // first offending element, changes nothing.
    void check() const;

    int64_t bound() const { return bound_; }
    const std::vector<int64_t>& values() const { return values_; }

private:
    bool marked(int64_t v) const {
        return (marks_[static_cast<uint64_t>(v) >> 6] >> (static_cast<uint64_t>(v) & 63)) & 1;
    }

    std::vector<int64_t> values_;
    int64_t bound_;
    // One bit per possible element, set while the element is in; empty until
    // the first add.
    std::vector<uint64_t> marks_;
};

}  // namespace tarvek
