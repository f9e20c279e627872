// Forward bound rules of arrays, array access and piecewise functions. An
// array is bounded by the hull of all its scalars, an access by the hull of
// the elements its indices can reach.
#include <algorithm>
#include <cmath>
#include <limits>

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
        const ArrayRangeCache::Entry range = arrayRangeDouble(a, e, 1);
        const double minimum = wordToDouble(range.minimum);
        const double maximum = wordToDouble(range.maximum);
        if (minimum > maximum) store_.setUndefined(e);
        else store_.intersectDouble(e, minimum, maximum);
        return;
    }
    const ArrayRangeCache::Entry range = arrayRangeInt(a, e, 1);
    if (range.minimum > range.maximum) store_.setUndefined(e);
    else store_.intersectInt(e, range.minimum, range.maximum);
}

ArrayRangeCache::Entry ForwardBoundRules::arrayRangeInt(uint32_t array, uint32_t e, uint32_t p) {
    const uint32_t index = model_.operand(e, p);
    const auto n = static_cast<int64_t>(model_.operandCount(array));
    const int64_t lo = std::max<int64_t>(store_.lower(index), 0);
    const int64_t hi = std::min<int64_t>(store_.upper(index), n - 1);
    const bool last = p + 1 == model_.operandCount(e);
    if (last) {
        if (const ArrayRangeCache::Entry* cached = cache_.find(array, lo, hi)) return *cached;
    }
    if (lo == 0 && hi == n - 1) return {0, hi, store_.lower(array), store_.upper(array)};
    int64_t minimum = kIntPlusInfinity;
    int64_t maximum = kIntMinusInfinity;
    bool allFixed = last;
    for (int64_t k = lo; k <= hi; ++k) {
        const uint32_t element = model_.operand(array, static_cast<uint32_t>(k));
        if (isEmptyArray(model_, element)) continue;
        int64_t l = 0;
        int64_t u = 0;
        if (last) {
            if (store_.isUndefined(element)) continue;
            l = store_.lower(element);
            u = store_.upper(element);
        } else {
            const uint8_t type = model_.record(element).elementType;
            if (type != kTypeBool && type != kTypeInt) continue;
            if (model_.record(element).op == QZ_OP_ARRAY) {
                const ArrayRangeCache::Entry inner = arrayRangeInt(element, e, p + 1);
                l = inner.minimum;
                u = inner.maximum;
            } else {
                l = store_.lower(element);
                u = store_.upper(element);
            }
        }
        if (allFixed) allFixed = l == u;
        minimum = std::min(minimum, l);
        maximum = std::max(maximum, u);
    }
    const ArrayRangeCache::Entry range{lo, hi, minimum, maximum};
    if (allFixed) cache_.store(array, range);
    return range;
}

ArrayRangeCache::Entry ForwardBoundRules::arrayRangeDouble(uint32_t array, uint32_t e, uint32_t p) {
    const uint32_t index = model_.operand(e, p);
    const auto n = static_cast<int64_t>(model_.operandCount(array));
    const int64_t lo = std::max<int64_t>(store_.lower(index), 0);
    const int64_t hi = std::min<int64_t>(store_.upper(index), n - 1);
    const bool last = p + 1 == model_.operandCount(e);
    if (last) {
        if (const ArrayRangeCache::Entry* cached = cache_.find(array, lo, hi)) return *cached;
    }
    if (lo == 0 && hi == n - 1)
        return {0, hi, doubleToWord(store_.lowerAsDouble(array)), doubleToWord(store_.upperAsDouble(array))};
    double minimum = kInf;
    double maximum = -kInf;
    bool allFixed = last;
    for (int64_t k = lo; k <= hi; ++k) {
        const uint32_t element = model_.operand(array, static_cast<uint32_t>(k));
        if (isEmptyArray(model_, element)) continue;
        double l = 0;
        double u = 0;
        if (last) {
            l = store_.lowerAsDouble(element);
            u = store_.upperAsDouble(element);
        } else {
            const uint8_t type = model_.record(element).elementType;
            const bool inner = model_.record(element).op == QZ_OP_ARRAY;
            if (type == kTypeDouble && inner) {
                const ArrayRangeCache::Entry range = arrayRangeDouble(element, e, p + 1);
                l = wordToDouble(range.minimum);
                u = wordToDouble(range.maximum);
            } else if ((type == kTypeBool || type == kTypeInt) && inner) {
                const ArrayRangeCache::Entry range = arrayRangeInt(element, e, p + 1);
                l = int64ToDouble(range.minimum);
                u = int64ToDouble(range.maximum);
            } else if (type == kTypeBool || type == kTypeInt || type == kTypeDouble) {
                l = store_.lowerAsDouble(element);
                u = store_.upperAsDouble(element);
            } else {
                continue;
            }
        }
        if (allFixed) allFixed = approxEqual(l, u, kTolerance);
        // A NaN bound falls out of both comparisons.
        if (l < minimum) minimum = l;
        if (u > maximum) maximum = u;
    }
    const ArrayRangeCache::Entry range{lo, hi, doubleToWord(minimum), doubleToWord(maximum)};
    if (allFixed) cache_.store(array, range);
    return range;
}

// piecewise(X, Y, x): the hull of the values; when the expression must be
// defined, its argument lies between the first and the last breakpoint.
void ForwardBoundRules::piecewise(uint32_t e) {
    const uint32_t breakpoints = model_.operand(e, 0);
    const uint32_t values = model_.operand(e, 1);
    const uint32_t x = model_.operand(e, 2);
    const uint32_t m = model_.operandCount(values);
    if (model_.record(breakpoints).op != QZ_OP_ARRAY || model_.record(values).op != QZ_OP_ARRAY || m == 0 ||
        model_.operandCount(breakpoints) < m)
        return;
    if (!store_.active(e))
        store_.intersectDoubleRange(x, store_.lowerAsDouble(model_.operand(breakpoints, 0)),
                                    store_.upperAsDouble(model_.operand(breakpoints, m - 1)));
    double lo = kInf;
    double hi = -kInf;
    for (uint32_t k = 0; k < m; ++k) {
        const uint32_t v = model_.operand(values, k);
        const double l = store_.lowerAsDouble(v);
        const double u = store_.upperAsDouble(v);
        if (l < lo) lo = l;
        if (u > hi) hi = u;
    }
    if (lo <= hi) store_.intersectDoubleRange(e, lo, hi);
}

}  // namespace tarvek
