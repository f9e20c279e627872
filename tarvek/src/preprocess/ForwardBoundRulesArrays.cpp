// Forward bound rules of arrays, array access and piecewise functions. An
// array is bounded by the hull of all its scalars, an access by the hull of
// the elements its indices can reach.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/ForwardBoundRules.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isEmptyArray(const BModel& model, uint32_t e) {
    return model.record(e).op == QZ_OP_ARRAY && model.operandCount(e) == 0;
}

}  // namespace

void ForwardBoundRules::array(uint32_t e) {
    const uint8_t elementType = model_.record(e).elementType;
    const bool doubles = elementType == kTypeDouble;
    if (!doubles && elementType != kTypeBool && elementType != kTypeInt) return;
    if (store_.iteratesRange(e)) return;
    const uint32_t n = model_.operandCount(e);
    if (n == 0) return;
    const uint32_t* elements = model_.operands(e);
    int64_t lo = kIntPlusInfinity;
    int64_t hi = kIntMinusInfinity;
    double dlo = kInf;
    double dhi = -kInf;
    bool mayBeUndefined = false;
    bool contributed = false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t element = elements[k];
        if (isEmptyArray(model_, element)) continue;
        mayBeUndefined |= store_.active(element);
        if (store_.isUndefined(element)) continue;
        contributed = true;
        if (doubles) {
            dlo = std::min(dlo, store_.lowerAsDouble(element));
            dhi = std::max(dhi, store_.upperAsDouble(element));
        } else {
            lo = std::min(lo, store_.lower(element));
            hi = std::max(hi, store_.upper(element));
        }
    }
    // An array whose every element is an empty array has no scalar to
    // bound it: its value is valid, nothing is narrowed.
    if (contributed) {
        if (doubles) {
            store_.intersectDoubleQuiet(e, dlo, dhi);
        } else {
            const int64_t lower = std::max(store_.lower(e), lo);
            const int64_t upper = std::min(store_.upper(e), hi);
            if (upper < lower) {
                store_.emptied.push_back(e);
            } else {
                store_.lowerBounds[e] = lower;
                store_.upperBounds[e] = upper;
            }
        }
    }
    if (!mayBeUndefined) {
        store_.activeBits.reset(e);
        if (store_.isUndefined(e)) store_.emptied.push_back(e);
    }
}

void ForwardBoundRules::at(uint32_t e) {
    const uint32_t a = model_.operand(e, 0);
    const uint32_t index = model_.operand(e, 1);
    const uint8_t arrayOp = model_.record(a).op;
    if (store_.iteratesRange(a)) return;
    if (arrayOp == QZ_OP_LIST) return listIndex(e, a, index);
    if (arrayOp != QZ_OP_ARRAY) {
        // An array computed by another expression: its own bounds are the
        // hull of everything it can hold.
        if (store_.isDoubleStored(e)) store_.intersectDouble(e, store_.lowerAsDouble(a), store_.upperAsDouble(a));
        else if (!store_.isDoubleStored(a)) store_.intersectInt(e, store_.lower(a), store_.upper(a));
        return;
    }
    if (store_.upper(index) < 0 || store_.lower(index) >= static_cast<int64_t>(model_.operandCount(a))) {
        store_.setUndefined(e);
        return;
    }
    if (store_.isDoubleStored(e)) {
        const ArrayRangeCache::Entry range = arrayRange<double>(a, e, 1);
        const double minimum = wordToDouble(range.minimum);
        const double maximum = wordToDouble(range.maximum);
        if (minimum > maximum) store_.setUndefined(e);
        else store_.intersectDouble(e, minimum, maximum);
        return;
    }
    const ArrayRangeCache::Entry range = arrayRange<int64_t>(a, e, 1);
    if (range.minimum > range.maximum) store_.setUndefined(e);
    else store_.intersectInt(e, range.minimum, range.maximum);
}

// The element range for the index at position p of e, as integer words or
// as doubles by T. At the last index the elements are scalars; before it they
// are the arrays of the next level, whose own ranges are taken.
template <typename T>
ArrayRangeCache::Entry ForwardBoundRules::arrayRange(uint32_t array, uint32_t e, uint32_t p) {
    constexpr bool kDoubles = std::is_same_v<T, double>;
    auto word = [](T v) { return kDoubles ? doubleToWord(static_cast<double>(v)) : static_cast<int64_t>(v); };
    auto lowerOf = [this](uint32_t x) { return kDoubles ? T(store_.lowerAsDouble(x)) : T(store_.lower(x)); };
    auto upperOf = [this](uint32_t x) { return kDoubles ? T(store_.upperAsDouble(x)) : T(store_.upper(x)); };
    const uint32_t index = model_.operand(e, p);
    const auto n = static_cast<int64_t>(model_.operandCount(array));
    const int64_t lo = std::max<int64_t>(store_.lower(index), 0);
    const int64_t hi = std::min<int64_t>(store_.upper(index), n - 1);
    const bool last = p + 1 == model_.operandCount(e);
    if (last) {
        if (const ArrayRangeCache::Entry* cached = cache_.find(array, lo, hi)) return *cached;
    }
    if (lo == 0 && hi == n - 1) return {0, hi, word(lowerOf(array)), word(upperOf(array))};
    T minimum = kDoubles ? T(kInf) : T(kIntPlusInfinity);
    T maximum = kDoubles ? T(-kInf) : T(kIntMinusInfinity);
    bool allFixed = last;
    for (int64_t k = lo; k <= hi; ++k) {
        const uint32_t element = model_.operand(array, static_cast<uint32_t>(k));
        if (isEmptyArray(model_, element)) continue;
        T l{};
        T u{};
        const uint8_t type = model_.record(element).elementType;
        const bool innerArray = !last && model_.record(element).op == QZ_OP_ARRAY;
        if (last) {
            if (!kDoubles && store_.isUndefined(element)) continue;
            l = lowerOf(element);
            u = upperOf(element);
        } else if (innerArray && (type == kTypeBool || type == kTypeInt)) {
            const ArrayRangeCache::Entry inner = arrayRange<int64_t>(element, e, p + 1);
            l = kDoubles ? T(lowerBoundToDouble(inner.minimum)) : T(inner.minimum);
            u = kDoubles ? T(upperBoundToDouble(inner.maximum)) : T(inner.maximum);
        } else if (kDoubles && innerArray && type == kTypeDouble) {
            const ArrayRangeCache::Entry inner = arrayRange<double>(element, e, p + 1);
            l = T(wordToDouble(inner.minimum));
            u = T(wordToDouble(inner.maximum));
        } else if (type == kTypeBool || type == kTypeInt || (kDoubles && type == kTypeDouble)) {
            l = lowerOf(element);  // an array computed by another expression: its own hull
            u = upperOf(element);
        } else {
            continue;
        }
        if (allFixed) allFixed = kDoubles ? approxEqual(double(l), double(u), kTolerance) : l == u;
        // A NaN bound falls out of both comparisons.
        if (l < minimum) minimum = l;
        if (u > maximum) maximum = u;
    }
    const ArrayRangeCache::Entry range{lo, hi, word(minimum), word(maximum)};
    if (allFixed) cache_.store(array, range);
    return range;
}

// piecewise(X, Y, x): the hull of the values; when the expression must be
// defined, its argument lies between the first and the last breakpoint.
void ForwardBoundRules::piecewise(uint32_t e) {
    uint32_t first = 0;
    uint32_t last = 0;
    if (!store_.breakpoints(e, first, last)) return;
    if (!store_.active(e))
        store_.intersectDoubleRange(model_.operand(e, 2), store_.lowerAsDouble(first), store_.upperAsDouble(last));
    const uint32_t values = model_.operand(e, 1);
    double lo = kInf;
    double hi = -kInf;
    for (uint32_t k = 0; k < model_.operandCount(values); ++k) {
        const uint32_t v = model_.operand(values, k);
        const double l = store_.lowerAsDouble(v);
        const double u = store_.upperAsDouble(v);
        if (l < lo) lo = l;
        if (u > hi) hi = u;
    }
    if (lo <= hi) store_.intersectDoubleRange(e, lo, hi);
}

}  // namespace tarvek
