#pragma once

#include <cstdint>
#include <unordered_map>

#include "kernel/Bitset.h"
#include "preprocess/ValueTypeOperations.h"

namespace tarvek {

class BModel;
class BoundStore;

// The element ranges last computed for accesses into arrays whose reachable
// elements were all fixed: repeated propagation over a table of constants
// then costs one lookup. An entry stays valid while bounds only narrow; it
// must be dropped when bounds are put back to an earlier, wider state.
class ArrayRangeCache {
public:
    // Positions first .. last of an array and the hull of their bounds
    // (integer words, or the bits of doubles by the array's element type).
    struct Entry {
        int64_t first;
        int64_t last;
        int64_t minimum;
        int64_t maximum;
    };

    // The entry of the array when it covers exactly first .. last.
    const Entry* find(uint32_t array, int64_t first, int64_t last) const {
        auto it = entries_.find(array);
        return it != entries_.end() && it->second.first == first && it->second.last == last ? &it->second : nullptr;
    }
    // Replaces the array's entry.
    void store(uint32_t array, const Entry& entry) { entries_[array] = entry; }
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    std::unordered_map<uint32_t, Entry> entries_;
};

// The forward bound rules: the bounds of an expression computed from the
// current bounds of its operands, narrowed into the store. A rule returns
// nothing: it narrows through the store, which records an emptied domain and
// tells its listener of every narrowing. The model is never changed.
class ForwardBoundRules {
public:
    explicit ForwardBoundRules(BoundStore& store);

    // Applies the forward rule of e, after making e undefined when an
    // operand decides so. An expression local to a function body is left
    // alone. Throws KernelError INTERNAL for an operator code outside 0..47.
    void apply(uint32_t e);
    // For an expression whose active bit is set, decides from its operands
    // whether it may be undefined, and clears the bit when it cannot.
    void inferUndefined(uint32_t e);
    // Whether e may be undefined, decided from its operands' bounds and from
    // which of its operands may be undefined (their bits in undefinable).
    bool mayBeUndefined(uint32_t e, const Bitset& undefinable) const;

    // Drops the cached array ranges; the owner does so whenever it puts
    // wider bounds back.
    void clearCache() { cache_.clear(); }
    const ArrayRangeCache& arrayRangeCache() const { return cache_; }

private:
    bool takenAsUndefined(uint32_t e) const;
    void applyRule(uint32_t e);

    bool isDoubleRule(uint32_t e) const;
    void sum(uint32_t e);
    void sub(uint32_t e);
    void extreme(uint32_t e, bool maximum);
    void comparison(uint32_t e);
    void iif(uint32_t e);
    void logical(uint32_t e);
    void abs(uint32_t e);
    void rounding(uint32_t e);
    void mathFunction(uint32_t e);
    void listIndex(uint32_t e, uint32_t list, uint32_t index);

    // Products, distance, division, modulo and power.
    void product(uint32_t e);
    void power(uint32_t e, double coefficient, uint32_t x, int32_t exponent);
    void integerProduct(uint32_t e);
    void doubleProduct(uint32_t e);
    void scalar(uint32_t e);
    void distance(uint32_t e);
    void divide(uint32_t e);
    void modulo(uint32_t e);
    void pow(uint32_t e);

    // Arrays, array access and piecewise functions.
    void array(uint32_t e);
    void at(uint32_t e);
    void piecewise(uint32_t e);
    // Hull of the elements of array that the index operand at position p of
    // the access e can reach (operand p + 1 of e indexing the next level),
    // as integer words (T = int64_t) or doubles (T = double).
    template <typename T>
    ArrayRangeCache::Entry arrayRange(uint32_t array, uint32_t e, uint32_t p);

    BoundStore& store_;
    const BModel& model_;
    ProductDecomposition decomposition_;
    ArrayRangeCache cache_;
};

}  // namespace tarvek
