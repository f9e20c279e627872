#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernel/Numeric.h"
#include "moves/TargetArithmetic.h"

namespace tarvek::stock {

// The arithmetic of the stock moves over one value type: integers on the
// extended domain (undefined propagates, results beyond the finite range
// saturate to the infinities, an integer division by 0 is undefined),
// doubles as they are (NaN propagates through the minimum and maximum).

template <typename T>
inline constexpr bool kIsInteger = std::is_same_v<T, long long>;

template <typename T>
bool isUndefined(T x) {
    if constexpr (kIsInteger<T>) return x == kIntUndefined;
    else return std::isnan(x);
}

template <typename T>
bool isFinite(T x) {
    if constexpr (kIsInteger<T>) return target::isFinite(x);
    else return std::isfinite(x);
}

template <typename T>
T add(T a, T b) {
    if constexpr (kIsInteger<T>) return target::add(a, b);
    else return a + b;
}

template <typename T>
T sub(T a, T b) {
    if constexpr (kIsInteger<T>) return target::sub(a, b);
    else return a - b;
}

template <typename T>
T mul(T a, T b) {
    if constexpr (kIsInteger<T>) return target::mul(a, b);
    else return a * b;
}

// a / b, truncated toward zero for integers.
template <typename T>
T divide(T a, T b) {
    if constexpr (kIsInteger<T>) {
        if (!target::isFinite(a) || !target::isFinite(b) || b == 0) return target::divide(a, b, false);
        return target::saturate(static_cast<__int128>(a) / b);
    } else {
        return a / b;
    }
}

template <typename T>
T min(T a, T b) {
    if constexpr (kIsInteger<T>) return (a == kIntUndefined || b == kIntUndefined) ? kIntUndefined : std::min(a, b);
    else return doubleMin(a, b);
}

template <typename T>
T max(T a, T b) {
    if constexpr (kIsInteger<T>) return (a == kIntUndefined || b == kIntUndefined) ? kIntUndefined : std::max(a, b);
    else return doubleMax(a, b);
}

template <typename T>
bool isZero(T x) {
    if constexpr (kIsInteger<T>) return x == 0;
    else return approxEqual(x, 0.0, kTolerance);
}

template <typename T>
bool same(T a, T b) {
    if constexpr (kIsInteger<T>) return a == b;
    else return approxEqual(a, b, kTolerance);
}

template <typename T>
T plusInfinity() {
    if constexpr (kIsInteger<T>) return kIntPlusInfinity;
    else return std::numeric_limits<double>::infinity();
}

template <typename T>
double toDouble(T x) {
    if constexpr (kIsInteger<T>) return int64ToDouble(x);
    else return x;
}

// A double brought to T: truncated toward zero for integers.
template <typename T>
T fromDouble(double x) {
    if constexpr (kIsInteger<T>) return target::fromDouble(x);
    else return x;
}

}  // namespace tarvek::stock
